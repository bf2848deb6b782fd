// hullctl as a user meets it: the built program run with a table of
// arguments and environments against channels this test serves, with
// its exit code, what it prints and the files it has written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/dump_output.h"
#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "control/client.h"
#include "control/control.h"
#include "control/control_texts.h"
#include "ctl_test.h"
#include "environment/run_dir.h"
#include "jvm/vm_state.h"
#include "support/fake_vm.h"

namespace fs = std::filesystem;
using namespace ctl_test;

namespace {

using hull_test::fake_vm;
using hull_test::install_fake_vm;
const char* const dump_text = hull_test::fake_dump_text;

// A RunName of the test's own: Linux's names are machine-wide, and under
// Wine the channel tests share this process.
std::u16string fresh_run_name() { return hull_test::fresh_run_name(300); }

// Serves `run` for the rest of the process, once it answers.
void serve(const std::u16string& run) {
  run_name = const_cast<char16_t*>((new std::u16string(run))->c_str());
  std::thread([] { control_thread(nullptr); }).detach();
  char* word = unscramble_text(control_texts::identity_word.bytes);
  std::u16string identity = utf16(word);
  tracked_free(word, __LINE__);
  char16_t answer[CONTROL_TEXT_UNITS];
  for (int i = 0; i < 500; ++i) {
    if (ask_launcher(run.c_str(), identity.c_str(), answer, 1000) == ASK_ANSWERED) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FAIL() << "the channel of " << utf8(run) << " never answered";
}

std::string read_all(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `text` is `pattern`, where each '*' stands for any text.
bool matches(const std::string& pattern, const std::string& text) {
  size_t star = pattern.find('*');
  if (star == std::string::npos) return pattern == text;
  if (text.compare(0, star, pattern, 0, star) != 0) return false;
  for (size_t at = star; at <= text.size(); ++at)
    if (matches(pattern.substr(star + 1), text.substr(at))) return true;
  return false;
}

void replace_all(std::string* s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s->find(from, at)) != std::string::npos; at += to.size()) s->replace(at, from.size(), to);
}

// What {run} names in a row.
enum Channel : int {
  SERVED,         // served by this test, with its VM
  SERVED_NO_VM,   // the same, the VM gone (as before it is destroyed)
  SILENT,         // the four objects made, nobody answers
  SQUAT,          // made first by a squatter; SQUAT + n is the n-th way
};

struct Case {
  const char* system;  // "posix", "win32", or "" for both
  Channel channel;
  std::vector<std::string> environment;  // "NAME=value" sets, "NAME" unsets, "cd=DIR" the current directory
  std::vector<std::string> arguments;
  int exit;
  std::string out, err;  // all that is printed; '*' is any text
  std::string dumped = "";  // a file that then holds the dump
  std::string absent = "";  // a path that then does not exist
};

const std::string long_a = std::string(1100, 'a');
std::string long_e() {
  std::string s;
  for (int i = 0; i < 1100; ++i) s += "\xC3\xA9";  // é: one UTF-16 unit, two bytes
  return s;
}
const char refused[] =
    " is another user's or open to others, so it is not the launcher's: nothing was asked";

// {run}, {dir} and {/} (the separator) in every column; {id} is the
// served launcher's identity, {object} the object a squat makes hullctl
// refuse. The requests' room: 1023 units, less the dump word's 13 and
// the quotes and blank around the path.
std::vector<Case> cases() {
  const std::string e5 = "hullctl: error 5: the launcher of {run} wrote no dump: ";
  const std::string no_vm = e5 + "no Java VM is running, or it cannot create ";
  const std::string usage = "usage: hullctl [--timeout=MS] COMMAND\n*";
  const std::string too_long = "hullctl: error 2: the file's path is too long for a request: at most 1007 characters\n";
  return {
      {"", SERVED, {}, {"identity", "{run}"}, 0, "{id}\n", ""},
      // A file there is replaced; the path's blanks reach the launcher.
      {"", SERVED, {}, {"dump", "{run}", "{dir}{/}sub dir{/}stacks of app.txt"}, 0,
       "thread dump written to {dir}{/}sub dir{/}stacks of app.txt\n", "", "{dir}{/}sub dir{/}stacks of app.txt"},
      // A relative path is made absolute from hullctl's directory.
      {"", SERVED, {"cd={dir}{/}work dir"}, {"dump", "{run}", "stacks 1.txt"}, 0,
       "thread dump written to {dir}{/}work dir{/}stacks 1.txt\n", "", "{dir}{/}work dir{/}stacks 1.txt"},
      {"", SERVED, {}, {"dump", "{run}", "{dir}{/}missing{/}x"}, 5, "", no_vm + "{dir}{/}missing{/}x\n", "",
       "{dir}{/}missing"},
      {"", SERVED_NO_VM, {}, {"dump", "{run}", "{dir}{/}late.txt"}, 5, "", no_vm + "{dir}{/}late.txt\n", "",
       "{dir}{/}late.txt"},
      {"posix", SERVED, {}, {"dump", "{run}", "{dir}/sub dir"}, 5, "",
       e5 + "{dir}/sub dir is a directory, not a regular file; nothing was written\n"},
      {"win32", SERVED, {}, {"dump", "{run}", "{dir}\\sub dir"}, 5, "",
       e5 + "{dir}\\sub dir is not a regular file; nothing was written\n"},
      {"posix", SERVED, {}, {"dump", "{run}", "{dir}/fifo"}, 5, "",
       e5 + "{dir}/fifo is a FIFO, not a regular file; nothing was written\n"},
      // A trailing backslash is the file's own on Linux, written as typed;
      // on Windows it names a directory, which the launcher cannot create.
      {"posix", SERVED, {"cd={dir}/work dir"}, {"dump", "{run}", "stacks\\"}, 0,
       "thread dump written to {dir}/work dir/stacks\\\n", "", "{dir}/work dir/stacks\\", "{dir}/work dir/stacks\""},
      {"win32", SERVED, {}, {"dump", "{run}", "{dir}\\stacks\\"}, 5, "", no_vm + "{dir}\\stacks\\\n", "",
       "{dir}\\stacks\""},
      {"", SERVED, {}, {"dump", "{run}", "a\"b"}, 2, "", "hullctl: error 2: not a usable file path: a\"b\n"},
      // Refused, never cut; the room is counted in the request's units.
      {"", SERVED, {}, {"dump", "{run}", "{dir}{/}" + long_a}, 2, "", too_long},
      {"", SERVED, {}, {"dump", "{run}", "{dir}{/}" + long_e()}, 2, "", too_long},

      {"", SERVED, {}, {"identity", "r9-999999999"}, 3, "",
       "hullctl: error 3: no launcher serves the RunName r9-999999999\n"},
      {"", SERVED, {}, {"dump", "r1-4000000000", "out.txt"}, 3, "",
       "hullctl: error 3: no launcher serves the RunName r1-4000000000\n"},
      {"", SILENT, {}, {"--timeout=300", "identity", "{run}"}, 4, "",
       "hullctl: error 4: the launcher of {run} did not answer within 300 ms\n"},
      {"", Channel(SQUAT + 0), {}, {"--timeout=300", "identity", "{run}"}, 7, "",
       "hullctl: error 7: the channel object {object} of {run}" + std::string(refused) + "\n"},
      {"", Channel(SQUAT + 1), {}, {"--timeout=300", "identity", "{run}"}, 7, "",
       "hullctl: error 7: the channel object {object} of {run}" + std::string(refused) + "\n"},
      {"", Channel(SQUAT + 2), {}, {"--timeout=300", "dump", "{run}", "{dir}{/}x"}, 7, "",
       "hullctl: error 7: the channel object {object} of {run}" + std::string(refused) + "\n", "", "{dir}{/}x"},
      {"", Channel(SQUAT + 3), {}, {"--timeout=300", "identity", "{run}"}, 7, "",
       "hullctl: error 7: the channel object {object} of {run}" + std::string(refused) + "\n"},

      {"", SERVED, {}, {"identity", "not-a-run"}, 2, "", "hullctl: error 2: not a RunName (r<digits>-<digits>): not-a-run\n"},
      {"", SERVED, {}, {"--timeout=x", "identity", "{run}"}, 2, "",
       "hullctl: error 2: --timeout= takes a number of milliseconds up to 3600000\n"},
      {"", SERVED, {}, {"--timeout=3600001", "identity", "{run}"}, 2, "",
       "hullctl: error 2: --timeout= takes a number of milliseconds up to 3600000\n"},
      {"", SERVED, {}, {"--verbose", "identity", "{run}"}, 2, "", "hullctl: error 2: unknown option --verbose\n"},
      {"", SERVED, {}, {}, 2, "", usage + "hullctl: error 2: no command given\n"},
      {"", SERVED, {}, {"identity"}, 2, "", usage + "hullctl: error 2: unknown command or wrong arguments: identity\n"},
      {"", SERVED, {}, {"frobnicate", "{run}"}, 2, "",
       usage + "hullctl: error 2: unknown command or wrong arguments: frobnicate\n"},
      {"posix", SERVED, {}, {"--help"}, 0, usage + "$XDG_CACHE_HOME*", ""},
      {"win32", SERVED, {}, {"--help"}, 0, usage + "%LOCALAPPDATA%*", ""},

      // The base directory holds {run}, r1-1 (a directory nothing serves),
      // not-a-run and the file r2-2: only {run} is listed. Each row has a
      // fallback of its own (TMPDIR), empty unless it says otherwise.
      {"posix", SERVED, {"XDG_CACHE_HOME={dir}/cache", "TMPDIR={dir}/none"}, {"list"}, 0, "{run}  {id}\n", ""},
      {"posix", SERVED, {"XDG_CACHE_HOME=relative", "HOME={dir}/home", "TMPDIR={dir}/none"}, {"list"}, 0,
       "{run}  {id}\n", ""},
      {"posix", SILENT, {"XDG_CACHE_HOME={dir}/cache", "TMPDIR={dir}/none"}, {"--timeout=300", "list"}, 0,
       "{run}  (no answer)\n", ""},
      {"posix", Channel(SQUAT + 1), {"XDG_CACHE_HOME={dir}/cache", "TMPDIR={dir}/none"}, {"--timeout=300", "list"}, 0,
       "{run}  (refused: the channel object {object} of {run}" + std::string(refused) + ")\n", ""},
      // The run in the fallback the launcher takes without a base
      // (${TMPDIR}/.hull-runs-UID), listed once where both hold it; not
      // where the fallback is open to others, which the launcher refuses.
      {"posix", SERVED, {"XDG_CACHE_HOME", "HOME=relative", "TMPDIR={dir}/tmp"}, {"list"}, 0, "{run}  {id}\n", ""},
      {"posix", SERVED, {"XDG_CACHE_HOME={dir}/nothing", "TMPDIR={dir}/tmp"}, {"list"}, 0, "{run}  {id}\n", ""},
      {"posix", SERVED, {"XDG_CACHE_HOME={dir}/cache", "TMPDIR={dir}/tmp"}, {"list"}, 0, "{run}  {id}\n", ""},
      {"posix", SERVED, {"XDG_CACHE_HOME={dir}/nothing", "TMPDIR={dir}/open"}, {"list"}, 0, "", ""},
      {"win32", SERVED, {"LOCALAPPDATA={dir}\\local"}, {"list"}, 0, "{run}  {id}\n", ""},
      {"win32", SILENT, {"LOCALAPPDATA={dir}\\local"}, {"--timeout=300", "list"}, 0, "{run}  (no answer)\n", ""},
      {"win32", Channel(SQUAT + 1), {"LOCALAPPDATA={dir}\\local"}, {"--timeout=300", "list"}, 0,
       "{run}  (refused: the channel object {object} of {run}" + std::string(refused) + ")\n", ""},
      {"win32", SERVED, {"LOCALAPPDATA"}, {"list"}, 6, "",
       "hullctl: error 6: the base directory is unknown: LOCALAPPDATA is not an absolute path\n"},
  };
}

class Hullctl : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_test_directory();
    ASSERT_FALSE(dir_.empty());
    for (const char* sub : {"work dir", "sub dir"}) fs::create_directories(path(sub));
    make_special_files(dir_);
    install_fake_vm();
    served_ = fresh_run_name();
    serve(served_);
  }
  void TearDown() override {
    java_vm = nullptr;
    thread_dump_entry = nullptr;
    forget_channel(served_);
    std::error_code ignored;
    fs::remove_all(fs::u8path(dir_), ignored);
  }
  fs::path path(const std::string& leaf) const { return fs::u8path(dir_) / fs::u8path(leaf); }

  // The run directories of the three bases and of the fallbacks (one the
  // user's alone, one open to others), {run} among them.
  void make_bases(const std::u16string& run) {
    const std::string uid = std::string(SYSTEM) == "win32" ? "0" : std::to_string(user_id());
    for (std::string base : {"cache/.hull-runs", "home/.cache/.hull-runs", "local/HullRuns", "tmp/.hull-runs-",
                             "open/.hull-runs-"}) {
      if (base.back() == '-') base += uid;
      fs::path b = path(base);
      for (const std::string& leaf : {utf8(run), std::string("r1-1"), std::string("not-a-run")}) fs::create_directories(b / leaf);
      std::ofstream(b / "r2-2").put('x');
      fs::permissions(b, base.rfind("open", 0) == 0 ? fs::perms::all : fs::perms::owner_all);
    }
  }

  void check(const Case& c);

  std::string dir_;
  std::u16string served_;
};

void Hullctl::check(const Case& c) {
  std::u16string run = served_;
  std::function<void()> take_away = [] {};
  ChannelObject refused_object = CHANNEL_BLOCK;
  if (c.channel >= SILENT) run = fresh_run_name();
  if (c.channel == SILENT) take_away = make_silent_channel(run);
  if (c.channel >= SQUAT) take_away = make_squat(c.channel - SQUAT, run, &refused_object);
  java_vm = c.channel == SERVED_NO_VM ? nullptr : &fake_vm;
  make_bases(run);
  std::ofstream(path("sub dir/stacks of app.txt")) << "an older and much longer content than the dump itself has, to be replaced";
  const std::string separator = std::string(SYSTEM) == "win32" ? "\\" : "/";
  auto expand = [&](std::string s) {
    replace_all(&s, "{run}", utf8(run));
    replace_all(&s, "{dir}", dir_);
    replace_all(&s, "{/}", separator);
    replace_all(&s, "{id}", utf8(std::u16string(built_in_exe_name()) + u" [PID=") + std::to_string(current_process_id()) + "]");
    replace_all(&s, "{object}", shown_object_name(refused_object, run));
    return s;
  };
  std::vector<std::string> arguments, environment;
  std::string cwd;
  for (const std::string& a : c.arguments) arguments.push_back(expand(a));
  for (const std::string& e : c.environment) {
    if (e.rfind("cd=", 0) == 0) {
      cwd = expand(e.substr(3));
    } else {
      environment.push_back(expand(e));
    }
  }
  std::string out, err;
  EXPECT_EQ(c.exit, run_hullctl(arguments, environment, cwd, dir_, &out, &err));
  EXPECT_TRUE(matches(expand(c.out), out)) << out;
  EXPECT_TRUE(matches(expand(c.err), err)) << err;
  if (!c.dumped.empty()) {
    EXPECT_EQ(dump_text, read_all(expand(c.dumped)));
  }
  if (!c.absent.empty()) {
    EXPECT_FALSE(fs::exists(fs::u8path(expand(c.absent)))) << expand(c.absent);
  }
  take_away();
  for (const char* base : {"cache", "home", "local", "tmp", "open"}) fs::remove_all(path(base));
}

TEST_F(Hullctl, CommandsExitCodesAndWhatTheyPrint) {
  for (const Case& c : cases()) {
    if (c.system[0] != 0 && std::string(c.system) != SYSTEM) continue;
    std::string line;
    for (const std::string& a : c.arguments) line += " " + a.substr(0, 60);
    SCOPED_TRACE("hullctl" + line);
    check(c);
  }
}

}  // namespace
