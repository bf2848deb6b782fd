#include "launch/command_line.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// With standard output sent to a file, the merge sends standard error there
// too, both the system handle and the run time's stream, and leaves
// standard output where it was: a swap of the two would fail here.
TEST(MergeErrorStream, ErrorOutputLandsWhereStandardOutputGoes) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  std::string path = std::string(temp) + "hull_merge_" + std::to_string(GetCurrentProcessId()) + ".txt";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  fflush(stdout);
  fflush(stderr);
  HANDLE saved_out = GetStdHandle(STD_OUTPUT_HANDLE), saved_err = GetStdHandle(STD_ERROR_HANDLE);
  int saved_out_fd = _dup(_fileno(stdout)), saved_err_fd = _dup(_fileno(stderr));
  int file_fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
  _dup2(file_fd, _fileno(stdout));
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));

  merge_error_stream();
  printf("out ");
  fflush(stdout);
  fprintf(stderr, "stream ");
  fflush(stderr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), "handle", 6, &written, nullptr);

  _dup2(saved_out_fd, _fileno(stdout));
  _dup2(saved_err_fd, _fileno(stderr));
  _close(saved_out_fd);
  _close(saved_err_fd);
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out);
  SetStdHandle(STD_ERROR_HANDLE, saved_err);
  _close(file_fd);

  HANDLE in = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  char back[64] = {};
  DWORD read = 0;
  ReadFile(in, back, sizeof back - 1, &read, nullptr);
  CloseHandle(in);
  DeleteFileA(path.c_str());
  EXPECT_EQ(std::string(back, read), "out stream handle");
}

}  // namespace
