// Cleanup mode on Windows: the 8-bit directory calls of the pass, and the
// check that keeps the pass to a directory this launcher made.
#include <windows.h>

#include <cstdlib>

#include "base/entries.h"
#include "base/memory.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "environment/run_dir.h"
#include "launch/cleanup.h"
#include "launch/command_line.h"

namespace {

// The budget is shared: once the pass has waited 30 s in all, every later
// file gets exactly one attempt.
bool delete_with_retries(const char* path8) {
  bool deleted = DeleteFileA(path8) != 0;
  while (!deleted && retry_after_pause()) deleted = DeleteFileA(path8) != 0;
  return deleted;
}

int32_t clean_entry(const char* dir8, const WIN32_FIND_DATAA& entry, const char* pattern8) {
  if (is_dot_entry(entry.cFileName)) return 0;
  char full[CLEANUP_PATH_BYTES];
  if (!join_path_8(full, dir8, entry.cFileName)) return 0;
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A link to a directory elsewhere goes as a link: its target is not
    // the run's to delete.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryA(full) ? 1 : 0;
    return cleanup_pass(full, pattern8);
  }
  if (find_8(full, pattern8) < 0) return 0;
  return delete_with_retries(full) ? 1 : 0;
}

}  // namespace

int32_t cleanup_pass(const char* dir8, const char* pattern8) {
  int32_t count = 0;
  char search[CLEANUP_PATH_BYTES];
  if (join_path_8(search, dir8, "*")) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(search, &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        count += clean_entry(dir8, entry, pattern8);
      } while (FindNextFileA(find, &entry));
      FindClose(find);
    }
  }
  if (RemoveDirectoryA(dir8)) count += 1;
  return count;
}

char* system_path8(const char16_t* path16) {
  return path16 ? narrow(path16) : nullptr;
}

bool remove_empty_dir8(const char* dir8) {
  return RemoveDirectoryA(dir8) != 0;
}

// The directory as this run made it: no link, and the same volume and
// file number. Held without delete sharing while the pass runs, so it
// cannot be renamed or swapped for another meanwhile; NULL otherwise.
static HANDLE open_recorded_dir(const char* dir8, const char* identity8) {
  HANDLE h = CreateFileA(dir8, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  bool same = false;
  if (GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    uint64_t file = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    char16_t* seen16 = identity_text(info.dwVolumeSerialNumber, file);
    same = equals_8_16(identity8, seen16);
    tracked_free(seen16, __LINE__);
  }
  if (!same) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

// Ends with 0 whatever it found, and never through the exit procedure, so
// a cleanup copy never starts another. A directory this launcher did not
// make for this run, or one that is not the directory it made (another
// volume or file number: swapped since), is left exactly as it is.
void cleanup_mode(int32_t remaining, char16_t** tokens) {
  if (remaining == 4) {
    char* dir8 = narrow(tokens[1]);
    char* name8 = narrow(tokens[2]);
    char* identity8 = narrow(tokens[3]);
    HANDLE held = is_resource_dir(dir8, name8) ? open_recorded_dir(dir8, identity8) : nullptr;
    if (held) {
      cleanup_pass(dir8, name8);
      // The pass could not remove the directory while it was held.
      CloseHandle(held);
      RemoveDirectoryA(dir8);
      remove_base_directory();
    }
  }
  exit(0);
}
