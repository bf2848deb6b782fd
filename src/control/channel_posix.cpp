// POSIX names and the serving lock. The lock is an open-file-description
// lock: the kernel drops it whenever its holder ends, a kill included, and
// it is refused to a second descriptor even within the same process, so a
// second channel thread of the same RunName sees the first one as live.
#if !defined(_WIN32)

#include "control/channel_posix.h"

#include <fcntl.h>
#include <string.h>

#include "base/memory.h"

namespace {

struct flock whole_block(short type) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

bool posix_object_name(ChannelObject object, const char16_t* run_name16, char* out8) {
  char* name = channel_object_name(object, run_name16);
  size_t n = strlen(name);
  bool valid = n > 0 && n + 2 <= size_t(CHANNEL_NAME_BYTES) && strchr(name, '/') == nullptr;
  if (valid) {
    out8[0] = '/';
    memcpy(out8 + 1, name, n + 1);
  }
  tracked_free(name, __LINE__);
  return valid;
}

bool take_serving_lock(int block_fd) {
  struct flock lock = whole_block(F_WRLCK);
  return fcntl(block_fd, F_OFD_SETLK, &lock) == 0;
}

bool block_is_served(int block_fd) {
  struct flock lock = whole_block(F_WRLCK);
  if (fcntl(block_fd, F_OFD_GETLK, &lock) != 0) return true;
  return lock.l_type != F_UNLCK;
}

#endif
