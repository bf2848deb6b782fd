#include "launch/options_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "base/platform.h"

namespace {

std::string utf8(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += char(*s);  // the cases are ASCII
  return out;
}

struct Parsed {
  std::vector<std::string> options;
  std::vector<int32_t> lines;
  std::string error;
};

Parsed parse(const std::string& text, bool cut = false, const char16_t* app_dir = u"/app") {
  OptionsFile file{};
  file.path = const_cast<char16_t*>(u"/opt/App.options");
  char16_t* error = parse_options(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), cut,
                                  {u"/opt", app_dir, u"/run"}, &file);
  Parsed p;
  for (int32_t i = 0; i < file.count; ++i) {
    p.options.push_back(utf8(file.options[i]));
    p.lines.push_back(file.lines[i]);
    tracked_free(file.options[i], __LINE__);
  }
  if (error) p.error = utf8(error);
  tracked_free(error, __LINE__);
  return p;
}

}  // namespace

// One option a line, whole (blanks inside kept, none around it), comments and
// blank lines skipped, CRLF and a UTF-8 mark read as Notepad writes them,
// each token replaced, and each option with its own line number.
TEST(OptionsFile, EachLineIsOneOptionWithItsTokensReplaced) {
  Parsed p = parse("\xEF\xBB\xBF# memory\r\n-Xmx2g\r\n\r\n  \t-Dgreeting=hello world \t\n#-Dx=1\n"
                   "-Dhome=%EXEDIR%/%APPDIR%/%RESDIR%/%EXEDIR%\n-Dlast=no line feed");
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.options, (std::vector<std::string>{"-Xmx2g", "-Dgreeting=hello world", "-Dhome=/opt//app//run//opt",
                                                 "-Dlast=no line feed"}));
  EXPECT_EQ(p.lines, (std::vector<int32_t>{2, 4, 6, 7}));
  // Without an application directory its token stays as written.
  EXPECT_EQ(parse("-Da=%APPDIR%\n", false, nullptr).options, (std::vector<std::string>{"-Da=%APPDIR%"}));
  EXPECT_TRUE(parse("").options.empty());
}

// What the launcher can tell before the VM: each ends with a numbered
// message naming the file and the line, and nothing of the file is passed.
TEST(OptionsFile, ALineTheVmCannotBeGivenIsRefusedWithItsNumber) {
  std::string many;
  for (int i = 0; i < MAX_FILE_VM_OPTIONS; ++i) many += "-Dn" + std::to_string(i) + "=1\n";
  const struct {
    std::string text;
    bool cut;
    std::string expected;
  } cases[] = {
      {"-Xmx1g\nXmx2g\n", false, "84 Line 2 of the options file /opt/App.options cannot be given to the Java VM: a JVM option begins with"},
      {"-Dname=caf\xE9\n", false, "84 Line 1 of the options file /opt/App.options cannot be given to the Java VM: it holds bytes that are not UTF-8"},
      {"# ok\n-Da=b\x01" "c\n", false, "84 Line 2 of the options file /opt/App.options cannot be given to the Java VM: it holds bytes that are not UTF-8"},
      {std::string("-Da=") + std::string(OPTIONS_LINE_BYTES, 'x') + "\n", false, "84 Line 1 of the options file /opt/App.options cannot be given to the Java VM: it is longer than 4096 bytes"},
      {many + "# the next is one too many\n-Dmore=1\n", false, "84 Line 66 of the options file /opt/App.options cannot be given to the Java VM: the launcher passes at most 64"},
      {"-Da=1\n-Db=2", true, "84 Line 2 of the options file /opt/App.options cannot be given to the Java VM: the file goes on past 262144 bytes"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.text, c.cut);
    EXPECT_EQ(p.error.compare(0, c.expected.size(), c.expected), 0) << p.error;
    EXPECT_NE(p.error.find("Correct or remove that line"), std::string::npos) << p.error;
  }
  // A line of exactly the limit is taken; a long comment is no option.
  EXPECT_EQ(parse(std::string("-D") + std::string(OPTIONS_LINE_BYTES - 2, 'y')).error, "");
  EXPECT_EQ(parse("#" + std::string(OPTIONS_LINE_BYTES * 2, 'z') + "\n-Da=1").options.size(), 1u);
}

// HotSpot's refusals quote the option, or a -XX: option's text or name;
// text that names none of the file's options names no line.
TEST(OptionsFile, TheVmsRefusalNamesTheOptionItRefused) {
  OptionsFile file{};
  char16_t options[][32] = {u"-Dok=1", u"-Xmx1q", u"-XX:MaxHeapSize=abc", u"-XX:+MaxHeapSize", u"-XX:UseG1GC"};
  file.count = 5;
  for (int32_t i = 0; i < file.count; ++i) file.options[i] = options[i];
  const struct {
    const char* text;
    int32_t index;
  } cases[] = {
      {"Invalid maximum heap size: -Xmx1q\n", 1},
      {"Improperly specified VM option 'MaxHeapSize=abc'\n", 2},
      {"Unexpected +/- setting in VM option 'MaxHeapSize'\n", 2},
      {"Missing +/- setting for VM option 'UseG1GC'\n", 4},
      {"Error occurred during initialization of VM\nToo small maximum heap\n", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(refused_option(file, c.text), c.index) << c.text;
}

TEST(OptionsFile, IsNamedAfterTheExecutable) {
  const struct {
    const char16_t* name;
    const char16_t* file;
  } cases[] = {
#ifdef _WIN32
      {u"App.exe", u"App.options"}, {u"APP.EXE", u"APP.options"}, {u"tool", u"tool.options"}, {u"a.exe.exe", u"a.exe.options"},
#else
      {u"app", u"app.options"}, {u"app.exe", u"app.exe.options"},
#endif
  };
  for (const auto& c : cases) {
    char16_t* name = options_file_name(c.name);
    EXPECT_EQ(std::u16string(name), c.file);
    tracked_free(name, __LINE__);
  }
}

TEST(OptionsFile, TheVmsLastLineIsWhatItSaidLast) {
  const struct {
    const char* text;
    const char* last;
  } cases[] = {
      {"Error occurred during initialization of VM\nToo small maximum heap\n\n", "Too small maximum heap"},
      {"one line", "one line"},
      {"\r\n\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    char* line = last_line(c.text);
    EXPECT_STREQ(line, c.last) << c.text;
    tracked_free(line, __LINE__);
  }
}
