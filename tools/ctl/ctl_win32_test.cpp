// hullctl's tests on Windows (here under Wine): hullctl.exe beside the test
// program, started with a command line quoted as the C run time reads it
// back; squatters' objects with descriptors of their own.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "base/wine_test_support.h"
#include "ctl_test.h"
#include "support/sddl_win32.h"

namespace ctl_test {

const char SYSTEM[] = "win32";
unsigned user_id() { return 0; }

namespace {

using hull_test::descriptor;

// One argument of a command line: in quotes when it has a blank or a
// quote, or is empty; a quote inside and the backslashes before one, or
// before the closing quote, escaped.
std::u16string quoted(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) return argument;
  std::u16string q = u"\"";
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    q.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    backslashes = 0;
    q += c;
  }
  return q.append(2 * backslashes, u'\\') + u"\"";
}

// The variable's value, or none (false).
bool variable(const std::u16string& name, std::u16string* value) {
  static wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(w(name), buffer, 32768);
  *value = reinterpret_cast<const char16_t*>(buffer);
  return n > 0 && n < 32768;
}

void set_variable(const std::u16string& name, const std::u16string* value) {
  SetEnvironmentVariableW(w(name), value ? w(*value) : nullptr);
}

HANDLE output_file(const std::u16string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  return CreateFileW(w(path), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
}

// The four objects of `run`, each with its descriptor (NULL: the system's
// default); what closes them.
std::function<void()> make_objects(const std::u16string& run, PSECURITY_DESCRIPTOR sd[4]) {
  SECURITY_ATTRIBUTES a[4];
  for (int i = 0; i < 4; ++i) a[i] = {sizeof(SECURITY_ATTRIBUTES), sd[i], FALSE};
  std::vector<char*> names;
  for (int o = CHANNEL_BLOCK; o <= CHANNEL_ANSWER_EVENT; ++o) names.push_back(channel_object_name(ChannelObject(o), run.c_str()));
  std::vector<HANDLE> objects = {
      CreateFileMappingA(INVALID_HANDLE_VALUE, sd[0] ? &a[0] : nullptr, PAGE_READWRITE, 0, 4096, names[0]),
      CreateMutexA(sd[1] ? &a[1] : nullptr, FALSE, names[1]),
      CreateEventA(sd[2] ? &a[2] : nullptr, FALSE, FALSE, names[2]),
      CreateEventA(sd[3] ? &a[3] : nullptr, FALSE, FALSE, names[3]),
  };
  for (char* name : names) tracked_free(name, __LINE__);
  for (HANDLE h : objects) EXPECT_NE(nullptr, h);
  return [objects] {
    for (HANDLE h : objects) CloseHandle(h);
  };
}

// What the launcher makes its objects with: the user's own, nobody else's.
const char USER_ONLY[] = "O:%UD:P(A;;GA;;;%U)";

}  // namespace

// "hull ctl <process>_<serial>": a blank in every path the tests give
// hullctl.
std::string make_test_directory() {
  static int serial = 0;
  char16_t* temp = temp_dir();
  std::u16string dir = temp != nullptr ? temp : u"";
  tracked_free(temp, __LINE__);
  if (dir.empty() || dir.back() != u'\\') dir += u'\\';
  dir += u16("hull ctl " + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial));
  return CreateDirectoryW(w(dir), nullptr) ? utf8(dir) : "";
}

// The environment is this process's own while hullctl starts, changed and
// then put back: the tests of one program run one after the other.
int run_hullctl(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                const std::string& cwd, const std::string& dir, std::string* out, std::string* err) {
  std::u16string line = quoted(helper_dir() + u"\\hullctl.exe");
  for (const std::string& a : arguments) line += u" " + quoted(utf16(a));
  std::vector<std::pair<std::u16string, std::pair<bool, std::u16string>>> saved;
  for (const std::string& change : environment) {
    std::u16string c = utf16(change), name = c.substr(0, c.find(u'=')), value;
    bool had = variable(name, &value);
    saved.push_back({name, {had, value}});
    value = c.find(u'=') == std::u16string::npos ? u"" : c.substr(c.find(u'=') + 1);
    set_variable(name, c.find(u'=') == std::u16string::npos ? nullptr : &value);
  }
  std::u16string out_path = utf16(dir) + u"\\hullctl.out", err_path = utf16(dir) + u"\\hullctl.err";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = output_file(out_path);
  si.hStdError = output_file(err_path);
  PROCESS_INFORMATION pi;
  DWORD code = 1000;
  std::u16string directory = utf16(cwd);
  if (CreateProcessW(nullptr, const_cast<wchar_t*>(w(line)), nullptr, nullptr, TRUE, 0, nullptr,
                     cwd.empty() ? nullptr : w(directory), &si, &pi)) {
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1000);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(si.hStdOutput);
  CloseHandle(si.hStdError);
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) set_variable(it->first, it->second.first ? &it->second.second : nullptr);
  *out = read_all(out_path);
  *err = read_all(err_path);
  return int(code);
}

void make_special_files(const std::string&) {}

std::function<void()> make_silent_channel(const std::u16string& run) {
  PSECURITY_DESCRIPTOR own = descriptor(USER_ONLY);
  PSECURITY_DESCRIPTOR sd[4] = {own, own, own, own};
  std::function<void()> close_objects = make_objects(run, sd);
  LocalFree(own);
  return close_objects;
}

// The system's default (no access list under Wine, so open to all), open
// to everyone, the block owned by another (SYSTEM), one object of four
// open to everyone.
std::function<void()> make_squat(int kind, const std::u16string& run, ChannelObject* refused) {
  PSECURITY_DESCRIPTOR own = descriptor(USER_ONLY);
  PSECURITY_DESCRIPTOR everyone = descriptor("O:%UD:(A;;GA;;;WD)");
  PSECURITY_DESCRIPTOR system_owned = descriptor("O:SYD:P(A;;GA;;;%U)");
  PSECURITY_DESCRIPTOR ways[SQUATS][4] = {
      {nullptr, nullptr, nullptr, nullptr},
      {everyone, everyone, everyone, everyone},
      {system_owned, own, own, own},
      {own, own, own, everyone},
  };
  *refused = kind == 3 ? CHANNEL_ANSWER_EVENT : CHANNEL_BLOCK;
  std::function<void()> close_objects = make_objects(run, ways[kind]);
  for (PSECURITY_DESCRIPTOR sd : {own, everyone, system_owned}) LocalFree(sd);
  return close_objects;
}

std::string shown_object_name(ChannelObject object, const std::u16string& run) {
  char* name = channel_object_name(object, run.c_str());
  std::string shown = name;
  tracked_free(name, __LINE__);
  return shown;
}

// The names go with the last handle.
void forget_channel(const std::u16string&) {}

}  // namespace ctl_test
