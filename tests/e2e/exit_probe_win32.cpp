// Test helper built on the launcher's own exit code path.
//
//   exit_probe temp                       prints the temporary directory
//   exit_probe race N DIR|- NAME TRACE    N threads call exit_procedure(100+i)
//                                         at once; the cleanup copy it starts
//                                         is this program again
//   exit_probe abort QUIET ABORT_QUIET [TRACE]
//                                         calls the abort hook with the quiet
//                                         switch and the abort.quiet flag as
//                                         given (0 or 1), the trace on unless
//                                         TRACE is 0
//   exit_probe appdata DIR EXE ARGS...    runs EXE with LOCALAPPDATA = DIR, so
//                                         its base directory is the caller's
//                                         own, and ends with its exit code
//   exit_probe hold STUB NAME MS          makes a ResourceDir NAME in the
//                                         temporary directory, holds one file
//                                         of it without delete sharing, starts
//                                         STUB as the cleanup copy, releases
//                                         the file after MS and waits for it
//
// Started as a cleanup copy (its command line holds the cleanup switch), it
// appends its tokens, joined by '|', and "ticket" when it found the one its
// parent left, as one line to the file named by HULL_PROBE_RECORD.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <string>

#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "environment/run_dir.h"
#include "launch/command_line.h"
#include "launch/launch.h"
#include "launch/launch_texts.h"
#include "launch/shutdown.h"
#include "launch/ticket.h"

namespace {

char16_t* tokens[TOKEN_SLOTS];
int32_t count;

std::string arg(int32_t i) {
  char* s = narrow(tokens[i]);
  return s;
}

bool is_cleanup_copy() {
  char* word = unscramble_text(launch_texts::switch_cleanup.bytes);
  for (int32_t i = 1; i < count; ++i)
    if (equals_8_16(word, tokens[i])) return true;
  return false;
}

// The line, and "ticket" when the parent left this copy its ticket.
int record() {
  std::string line;
  for (int32_t i = 0; i < count; ++i) line += (i ? "|" : "") + arg(i);
  if (count == 5) {
    char16_t* parent = parent_of(tokens[2]);
    if (take_ticket(parent, tokens[3])) line += "|ticket";
  }
  line += "\n";
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("HULL_PROBE_RECORD", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  HANDLE f = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return 3;
  DWORD written;
  WriteFile(f, line.data(), DWORD(line.size()), &written, nullptr);
  CloseHandle(f);
  return 0;
}

HANDLE go;

DWORD WINAPI exit_at_once(void* status) {
  WaitForSingleObject(go, INFINITE);
  exit_procedure(int32_t(reinterpret_cast<intptr_t>(status)));
}

int race() {
  int n = atoi(arg(2).c_str());
  module_path_text = module_path(nullptr);
  if (arg(3) != "-") resource_dir = copy_text(tokens[3]);
  run_name = copy_text(tokens[4]);
  resource_dir_identity = copy_text(u"0000000000000001-0000000000000002");
  trace_flag = arg(5) == "1";
  trace_start = counter_now();
  go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  for (int i = 0; i < n; ++i)
    CreateThread(nullptr, 0, exit_at_once, reinterpret_cast<void*>(intptr_t(100 + i)), 0, nullptr);
  SetEvent(go);
  // One of the threads ends the process; this only bounds a broken run.
  Sleep(20000);
  return 1;
}

void make_file(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(f, "data", 4, &written, nullptr);
  CloseHandle(f);
}

int hold() {
  std::string dir = std::string(narrow(temp_dir())) + arg(3);
  int ms = atoi(arg(4).c_str());
  CreateDirectoryA(dir.c_str(), nullptr);
  CreateDirectoryA((dir + "\\lib").c_str(), nullptr);
  CreateDirectoryA((dir + "\\lib\\x").c_str(), nullptr);
  make_file(dir + "\\a.txt");
  make_file(dir + "\\lib\\x\\held.dll");
  HANDLE held = CreateFileA((dir + "\\lib\\x\\held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 2;
  char16_t* dir16 = widen(dir.c_str());
  char16_t* line = cleanup_command_line(tokens[2], dir16, tokens[3], dir_identity(dir16));
  char16_t* ticket = issue_ticket(parent_of(dir16), tokens[3]);
  if (ticket == nullptr) return 4;
  DWORD start = GetTickCount();
  HANDLE copy = static_cast<HANDLE>(start_process(line, ticket));
  if (copy == nullptr) return 3;
  Sleep(DWORD(ms));
  bool deleted_while_held = GetFileAttributesA((dir + "\\lib\\x\\held.dll").c_str()) == INVALID_FILE_ATTRIBUTES;
  CloseHandle(held);
  DWORD released = GetTickCount();
  DWORD waited = WaitForSingleObject(copy, 60000);
  DWORD ended = GetTickCount();
  DWORD code = 9999;
  GetExitCodeProcess(copy, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(copy, 1);
  bool left = GetFileAttributesA(dir.c_str()) != INVALID_FILE_ATTRIBUTES;
  printf("copy exit=%lu ran=%lu after release=%lu left=%d deleted while held=%d\n", code, ended - start,
         ended - released, int(left), int(deleted_while_held));
  return 0;
}

int abort_now() {
  quiet_flag = arg(2) == "1";
  abort_quiet_flag = arg(3) == "1";
  trace_flag = count > 4 && arg(4) == "0" ? 0 : 1;
  trace_start = counter_now();
  abort_hook();
  return 1;
}

// EXE and ARGS are quoted again one by one; none may hold a double quote.
int appdata() {
  SetEnvironmentVariableW(L"LOCALAPPDATA", reinterpret_cast<const wchar_t*>(tokens[2]));
  std::u16string line;
  for (int32_t i = 3; i < count; ++i) line += (i > 3 ? u" \"" : u"\"") + std::u16string(tokens[i]) + u"\"";
  HANDLE child = static_cast<HANDLE>(start_process(line.c_str()));
  if (child == nullptr) return 3;
  WaitForSingleObject(child, INFINITE);
  DWORD code = 9999;
  GetExitCodeProcess(child, &code);
  return int(code);
}

}  // namespace

int main() {
  // As the launcher's entry does: CR LF reaches the file unchanged.
  _setmode(_fileno(stdout), _O_BINARY);
  count = tokenize(reinterpret_cast<const char16_t*>(GetCommandLineW()), tokens);
  if (is_cleanup_copy()) return record();
  std::string mode = count > 1 ? arg(1) : "";
  if (mode == "temp" && count == 2) {
    printf("%s\n", narrow(temp_dir()));
    return 0;
  }
  if (mode == "race" && count == 6) return race();
  if (mode == "hold" && count == 5) return hold();
  if (mode == "appdata" && count >= 4) return appdata();
  if (mode == "abort" && (count == 4 || count == 5)) return abort_now();
  fprintf(stderr, "exit_probe: bad arguments\n");
  return 2;
}
