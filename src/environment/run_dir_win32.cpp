// The process id, the base directory below the user's local application
// data, the fallback in the temporary directory, and the run's own
// directories.
#include <windows.h>

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"
#include "environment/run_dir.h"

uint32_t current_process_id() {
  return GetCurrentProcessId();
}

namespace {

bool is_ascii_letter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// A drive path "X:\..." or a share "\\server\...": a relative root would put
// the base below whatever the current directory happens to be.
bool is_absolute_path(const char16_t* path16) {
  if (is_ascii_letter(path16[0]) && path16[1] == u':' && path16[2] == PATH_SEPARATOR) return true;
  return path16[0] == PATH_SEPARATOR && path16[1] == PATH_SEPARATOR && path16[2] != 0;
}

}  // namespace

char16_t* user_cache_directory() {
  char16_t* root = env_get_stored(environment_texts::variable_profile_root.bytes);
  if (root && is_absolute_path(root)) return root;
  tracked_free(root, __LINE__);
  return nullptr;
}

char16_t* base_directory() {
  char16_t* root = user_cache_directory();
  if (!root) return nullptr;
  char16_t* base = join_stored(root, environment_texts::base_leaf.bytes);
  tracked_free(root, __LINE__);
  return base;
}


// The user's own temporary directory, without the separator it is
// reported with: with one, a link there would be seen as its target.
char16_t* temp_base_directory() {
  char16_t* temp = copy_text(temp_dir());
  int32_t n = length_16(temp);
  if (n > 3 && temp[n - 1] == PATH_SEPARATOR) temp[n - 1] = 0;
  return temp;
}

DirMade make_own_dir(const char16_t* path16, char16_t** identity16) {
  if (!create_dir(path16)) return GetLastError() == ERROR_ALREADY_EXISTS ? DIR_TAKEN : DIR_FAILED;
  *identity16 = dir_identity(path16);
  return *identity16 ? DIR_MADE : DIR_FAILED;
}

// Opened as the entry itself, a link included, so a reparse point is seen
// and refused rather than followed.
char16_t* dir_identity(const char16_t* path16) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h;
  if (wide_mode()) {
    h = CreateFileW(reinterpret_cast<const wchar_t*>(path16), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                    flags, nullptr);
  } else {
    char* path8 = narrow(path16);
    h = CreateFileA(path8, FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING, flags, nullptr);
    tracked_free(path8, __LINE__);
  }
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  CloseHandle(h);
  if (!ok) return nullptr;
  uint64_t file = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return identity_text(info.dwVolumeSerialNumber, file);
}

// The user's local data and temporary directory are the user's own; what
// is refused is a link (a junction or symbolic link) standing for them.
bool is_users_own_dir(const char16_t* path16, bool) {
  uint32_t attributes = get_attributes(path16);
  return attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
