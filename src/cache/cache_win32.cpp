// The cache's system calls on Windows: the UTF-16 calls where the system
// takes them (wide_mode), else the 8-bit ones, as the system call layer does.
#include <windows.h>

#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "cache/cache.h"
#include "cache/cache_texts.h"
#include "environment/run_dir.h"

namespace {

const wchar_t* w(const char16_t* s16) { return reinterpret_cast<const wchar_t*>(s16); }

// Opened as the entry itself, so a link is seen, never followed.
HANDLE open_plain(const char16_t* path16, DWORD access, DWORD share) {
  DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
  if (wide_mode()) return CreateFileW(w(path16), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  char* path8 = narrow(path16);
  HANDLE h = CreateFileA(path8, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  tracked_free(path8, __LINE__);
  return h;
}

bool info_of(const char16_t* path16, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE h = open_plain(path16, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(h, info) != 0;
  CloseHandle(h);
  return ok;
}

int64_t ticks_of(FILETIME t) { return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime); }

bool remove_one(const char16_t* path16, bool directory) {
  if (wide_mode()) return directory ? RemoveDirectoryW(w(path16)) != 0 : DeleteFileW(w(path16)) != 0;
  char* path8 = narrow(path16);
  bool ok = directory ? RemoveDirectoryA(path8) != 0 : DeleteFileA(path8) != 0;
  tracked_free(path8, __LINE__);
  return ok;
}

// Each name of `dir` in turn, "." and ".." left out; `use` returns false to stop.
template <typename Use>
void each_name(const char16_t* dir16, Use use) {
  char16_t* pattern = join_path(dir16, u"*");
  WIN32_FIND_DATAW wide;
  WIN32_FIND_DATAA narrow_data;
  char* pattern8 = wide_mode() ? nullptr : narrow(pattern);
  HANDLE find = wide_mode() ? FindFirstFileW(w(pattern), &wide) : FindFirstFileA(pattern8, &narrow_data);
  for (bool more = find != INVALID_HANDLE_VALUE; more;) {
    char16_t* name = wide_mode() ? copy_text(reinterpret_cast<const char16_t*>(wide.cFileName)) : widen(narrow_data.cFileName);
    DWORD attributes = wide_mode() ? wide.dwFileAttributes : narrow_data.dwFileAttributes;
    bool dots = name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
    bool go_on = dots || use(name, attributes);
    tracked_free(name, __LINE__);
    more = go_on && (wide_mode() ? FindNextFileW(find, &wide) : FindNextFileA(find, &narrow_data));
  }
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  tracked_free(pattern8, __LINE__);
  tracked_free(pattern, __LINE__);
}

}  // namespace

// MoveFile never replaces an existing name, and fails while a file of the
// directory is open without delete sharing: an entry a run holds.
bool rename_dir(const char16_t* from16, const char16_t* to16) {
  if (wide_mode()) return MoveFileW(w(from16), w(to16)) != 0;
  char* from8 = narrow(from16);
  char* to8 = narrow(to16);
  bool ok = MoveFileA(from8, to8) != 0;
  tracked_free(from8, __LINE__);
  tracked_free(to8, __LINE__);
  return ok;
}

int64_t plain_file_size(const char16_t* path16) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!info_of(path16, &info)) return -1;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return -1;
  return int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

// A package for Windows carries its links as the files they name: making
// a link there takes a right most users lack.
bool make_link(const char16_t*, const uint8_t*, int32_t) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

bool link_reads(const char16_t*, const uint8_t*, int32_t) { return false; }

char* read_small_file(const char16_t* path16, int32_t most, int32_t* n) {
  HANDLE h = open_plain(path16, GENERIC_READ, FILE_SHARE_READ);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  char* bytes = static_cast<char*>(tracked_alloc(most + 1));
  DWORD got = 0;
  *n = 0;
  while (*n < most && ReadFile(h, bytes + *n, DWORD(most - *n), &got, nullptr) && got > 0) *n += int32_t(got);
  CloseHandle(h);
  return bytes;
}

// Kept open for the life of the run, shared for reading only: no prune can
// delete the record or move the entry meanwhile.
bool hold_entry(const char16_t* record16) { return hold_until_let_go(record16) != HULL_INVALID_HANDLE; }

Handle hold_until_let_go(const char16_t* record16) {
  HANDLE h = open_plain(record16, GENERIC_READ, FILE_SHARE_READ);
  return h == INVALID_HANDLE_VALUE ? HULL_INVALID_HANDLE : static_cast<Handle>(h);
}

void let_go(Handle hold) {
  if (hold != HULL_INVALID_HANDLE) CloseHandle(static_cast<HANDLE>(hold));
}

// The prune's rename fails on an entry a run holds; nothing to take first.
bool entry_unheld(const char16_t*) { return true; }

// A runtime's library is no link on Windows; the entry itself is read.
char16_t* file_stamp(const char16_t* path16) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!info_of(path16, &info)) return nullptr;
  return format_text("%x.%x-%x.%x", unsigned(info.nFileSizeHigh), unsigned(info.nFileSizeLow),
                     unsigned(info.ftLastWriteTime.dwHighDateTime), unsigned(info.ftLastWriteTime.dwLowDateTime));
}

int32_t file_age_hours(const char16_t* path16) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!info_of(path16, &info)) return -1;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  int64_t age = ticks_of(now) - ticks_of(info.ftLastWriteTime);
  return age < 0 ? 0 : int32_t(age / (int64_t(10000000) * 3600));
}

void mark_used(const char16_t* path16) {
  HANDLE h = open_plain(path16, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (h == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SetFileTime(h, nullptr, nullptr, &now);
  CloseHandle(h);
}

// A link in the directory is removed as the link it is: DeleteFile and
// RemoveDirectory take a reparse point itself, never its target.
bool remove_entry_dir(const char16_t* dir16) {
  uint32_t attributes = get_attributes(dir16);
  if (attributes == NO_ATTRIBUTES) return false;
  // A link standing for an entry goes as a link.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return remove_one(dir16, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  each_name(dir16, [&](const char16_t* name16, DWORD a) {
    char16_t* path = join_path(dir16, name16);
    // A directory of a runtime image goes with its files; a link as a link.
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0 && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) remove_entry_dir(path);
    else remove_one(path, (a & FILE_ATTRIBUTE_DIRECTORY) != 0);
    tracked_free(path, __LINE__);
    return true;
  });
  return remove_one(dir16, true);
}

int32_t list_names(const char16_t* dir16, char16_t** names16, int32_t most) {
  int32_t n = 0;
  each_name(dir16, [&](const char16_t* name16, DWORD) {
    names16[n++] = copy_text(name16);
    return n < most;
  });
  return n;
}
