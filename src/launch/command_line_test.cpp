#include "launch/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/trace.h"
#include "environment/environment.h"
#include "launch/launch_texts.h"

namespace {

// `first` points into the local slots, so the remaining tokens are copied into strings before the
// function returns.
int32_t consume(const char16_t* text, std::vector<std::u16string>* rest) {
  char16_t* slots[TOKEN_SLOTS];
  int32_t n = tokenize(text, slots);
  char16_t** first;
  int32_t argc = consume_switches(n, slots, &first);
  rest->clear();
  for (int32_t i = 0; i < argc; ++i) rest->push_back(first[i]);
  return argc;
}

// A null pointer means the switch was not given; a switch given with an empty value leaves an
// empty string instead.
void reset_switches() {
  trace_flag = quiet_flag = merged_error_stream_flag = forwarded_flag = 0;
  jvm_path_switch = nullptr;
  heap_size_text = nullptr;
}

}  // namespace

TEST(Switches, HeapSizeIsRaisedTo128) {
  // Digits count up to the first other character: x9 gives 0 and so the minimum, 300mb gives 300.
  // A repeated switch overwrites the earlier value, so 700 replaces 200.
  const struct {
    const char16_t* line;
    const char16_t* heap;
  } cases[] = {
      {u"p --hull-heap=64", u"128"},   {u"p --hull-heap=128", u"128"}, {u"p --hull-heap=129", u"129"},
      {u"p --hull-heap=512", u"512"},  {u"p --hull-heap=", u"128"},    {u"p --hull-heap=x9", u"128"},
      {u"p --hull-heap=300mb", u"300"}, {u"p --hull-heap=200 --hull-heap=700", u"700"},
      // Beyond 31 bits the number is unreadable, whatever it wraps to.
      {u"p --hull-heap=2147483647", u"2147483647"}, {u"p --hull-heap=2147483648", u"128"},
      {u"p --hull-heap=4294967295", u"128"},        {u"p --hull-heap=4294967296", u"128"},
      {u"p --hull-heap=4294967808", u"128"},        {u"p --hull-heap=99999999999", u"128"},
      {u"p --hull-heap=0000000000000512", u"512"},
  };
  std::vector<std::u16string> rest;
  for (const auto& c : cases) {
    reset_switches();
    EXPECT_EQ(consume(c.line, &rest), 0);
    ASSERT_NE(heap_size_text, nullptr);
    EXPECT_EQ(std::u16string(heap_size_text), c.heap) << testing::PrintToString(std::u16string(c.line));
  }
}

// A switch is a whole token or, for the value switches, a token that begins
// with the word; one that merely contains it is the application's.
TEST(Switches, AWordInsideATokenIsNoSwitch) {
  // The first token after p is no switch, so consumption stops there. The --hull-trace behind it
  // stays unread, which leaves two tokens and a clear trace_flag.
  const char16_t* lines[] = {
      u"p -Dx=--hull-heap=512 --hull-trace",
      u"p -Dj=--hull-jvm=C:\\j\\jvm.dll --hull-trace",
      u"p x--hull-trace --hull-trace",
      u"p \"x --hull-quiet\" --hull-trace",
  };
  std::vector<std::u16string> rest;
  for (const char16_t* line : lines) {
    reset_switches();
    EXPECT_EQ(consume(line, &rest), 2) << testing::PrintToString(std::u16string(line));
    EXPECT_EQ(heap_size_text, nullptr);
    EXPECT_EQ(jvm_path_switch, nullptr);
    EXPECT_EQ(trace_flag, 0);
    EXPECT_EQ(quiet_flag, 0);
  }
  reset_switches();
}

TEST(Switches, AreConsumedOnlyBeforeTheFirstArgument) {
  reset_switches();
  std::vector<std::u16string> rest;
  // Three switches are consumed, then app ends the loop, so --hull-verbose goes to the application
  // and forwarded_flag stays 0.
  EXPECT_EQ(consume(u"prog --hull-trace --hull-quiet --hull-jvm=C:\\j\\jvm.dll app --hull-verbose x", &rest), 3);
  EXPECT_EQ(rest, (std::vector<std::u16string>{u"app", u"--hull-verbose", u"x"}));
  EXPECT_EQ(trace_flag, 1);
  EXPECT_EQ(quiet_flag, 1);
  EXPECT_EQ(forwarded_flag, 0);
  ASSERT_NE(jvm_path_switch, nullptr);
  EXPECT_EQ(std::u16string(jvm_path_switch), u"C:\\j\\jvm.dll");
  reset_switches();
}

TEST(Switches, FlagsAndValuesTable) {
  std::vector<std::u16string> rest;
  reset_switches();
  EXPECT_EQ(consume(u"prog --hull-merge-stderr --hull-verbose --hull-jvm=", &rest), 0);
  EXPECT_EQ(merged_error_stream_flag, 1);
  EXPECT_EQ(forwarded_flag, 1);
  ASSERT_NE(jvm_path_switch, nullptr);
  EXPECT_EQ(std::u16string(jvm_path_switch), u"");  // present but empty
  // Whole-token words do not match a longer token; case matters.
  reset_switches();
  EXPECT_EQ(consume(u"prog --hull-tracex --HULL-TRACE", &rest), 2);
  EXPECT_EQ(trace_flag, 0);
  reset_switches();
}

TEST(Switches, OnlyTheProgramGivesNoArguments) {
  std::vector<std::u16string> rest;
  reset_switches();
  // The program slot is not counted: one token gives 1 - 1 = 0.
  EXPECT_EQ(consume(u"prog", &rest), 0);
  EXPECT_EQ(consume(u"", &rest), 0);
  EXPECT_EQ(consume(u"\"C:\\Program Files\\App.exe\" \"\"", &rest), 1);
  EXPECT_EQ(rest, std::vector<std::u16string>{u""});
}

// A copy's switch typed by anyone (no ticket, or a secret of one's own in
// the environment) is the application's: nothing ends, no flag is set, and
// the whole line reaches the application, switch words after it included.
TEST(Switches, ACopysSwitchWithoutItsTicketIsTheApplications) {
  const char16_t* lines[] = {
      u"p --hull-cleanup",
      u"p --hull-cleanup d r",
      u"p --hull-cleanup d r x",
      u"p --hull-cleanup /tmp/.hull-runs/r1-2 r1-2 0000000000000801-00000000000a1b2c",
      u"p --hull-assemble-archive archive-0123456789abcdef0123456789abcdef --hull-trace",
      u"p --hull-assemble-archive x y",
  };
  for (const char16_t* secret : {static_cast<const char16_t*>(nullptr), u"0123456789abcdef0123456789abcdef"}) {
    for (const char16_t* line : lines) {
      SCOPED_TRACE(testing::PrintToString(std::u16string(line)));
      reset_switches();
      assemble_flag = 0;
      env_set_stored(launch_texts::ticket_name.bytes, secret);
      char16_t* slots[TOKEN_SLOTS];
      int32_t n = tokenize(line, slots);
      EXPECT_EQ(copy_switch(n - 1, slots + 1), 0);
      EXPECT_EQ(assemble_flag, 0);
      std::vector<std::u16string> rest;
      EXPECT_EQ(consume(line, &rest), n - 1);
      EXPECT_EQ(rest[0], std::u16string(slots[1]));
      EXPECT_EQ(trace_flag, 0);
    }
  }
  env_set_stored(launch_texts::ticket_name.bytes, nullptr);
}

// With the package's switches off every argument is the application's,
// the switch words too.
TEST(Switches, OffLeavesEveryArgumentToTheApplication) {
  reset_switches();
  char16_t* slots[TOKEN_SLOTS];
  int32_t n = tokenize(u"p --hull-trace --hull-jvm=/evil --hull-quiet x", slots);
  char16_t** first;
  EXPECT_EQ(consume_switches(n, slots, &first, false), 4);
  EXPECT_EQ(std::u16string(first[0]), u"--hull-trace");
  EXPECT_EQ(trace_flag, 0);
  EXPECT_EQ(jvm_path_switch, nullptr);
  EXPECT_EQ(quiet_flag, 0);
}
