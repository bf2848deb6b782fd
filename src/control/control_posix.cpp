// The channel's objects on Linux and the serving loop: a POSIX shared
// memory object as the block, a robust mutex in another as the mutex, and
// two named semaphores as the events (starting at 0). Made for
// the launcher's user alone (0600). Nothing is released while the process
// lives; its names are removed when it exits, since POSIX names outlive
// their process. What a kill leaves, the serving lock shows as stale.

#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/text.h"
#include "control/channel_posix.h"
#include "control/control.h"
#include "environment/run_dir.h"

namespace {

constexpr mode_t OWNER_ONLY = 0600;

// The names of the one channel this process made, and the process that
// made them: a forked child that exits must not take its parent's names.
char made_names[4][CHANNEL_NAME_BYTES];
pid_t made_by = 0;
bool removal_registered = false;

// All but the block, whose name is removed by whoever holds it.
void remove_others(char names[][CHANNEL_NAME_BYTES]) {
  shm_unlink(names[CHANNEL_MUTEX]);
  sem_unlink(names[CHANNEL_REQUEST_EVENT]);
  sem_unlink(names[CHANNEL_ANSWER_EVENT]);
}

void remove_names_at_exit() {
  if (getpid() != made_by) return;
  shm_unlink(made_names[CHANNEL_BLOCK]);
  remove_others(made_names);
}

// Every way out of the launcher ends in exit(), which runs this.
void remove_at_exit(char names[][CHANNEL_NAME_BYTES]) {
  if (made_by == getpid()) return;
  memcpy(made_names, names, sizeof made_names);
  made_by = getpid();
  if (!removal_registered) atexit(remove_names_at_exit);
  removal_registered = true;
}

// A block left by a launcher that was killed before it could remove its
// names: the serving lock is free, so its four names are removed. False
// when the block is live or is not ours to remove.
bool remove_stale_channel(char names[][CHANNEL_NAME_BYTES]) {
  int fd = shm_open(names[CHANNEL_BLOCK], O_RDWR, 0);
  if (fd < 0) return false;
  bool stale = take_serving_lock(fd) && shm_unlink(names[CHANNEL_BLOCK]) == 0;
  if (stale) remove_others(names);
  close(fd);
  return stale;
}

// The block made under its name and locked as served, or -1. A live block
// of that name (another launcher of this RunName, or another thread of
// this one) is left to its holder; a stale one is replaced once.
int make_block(char names[][CHANNEL_NAME_BYTES]) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = shm_open(names[CHANNEL_BLOCK], O_RDWR | O_CREAT | O_EXCL, OWNER_ONLY);
    if (fd >= 0) {
      if (take_serving_lock(fd) && ftruncate(fd, CONTROL_BLOCK_BYTES) == 0) return fd;
      shm_unlink(names[CHANNEL_BLOCK]);
      close(fd);
      return -1;
    }
    if (errno != EEXIST || attempt > 0 || !remove_stale_channel(names)) return -1;
  }
  return -1;
}

// With the block ours, a semaphore of the same name can only be left from
// an earlier holder, whose count means nothing now: it is made afresh.
sem_t* make_semaphore(const char* name8) {
  sem_unlink(name8);
  return sem_open(name8, O_CREAT | O_EXCL, OWNER_ONLY, 0);
}

}  // namespace

void remove_stale_channel_of(const char16_t* run_name16) {
  char names[4][CHANNEL_NAME_BYTES];
  for (int object = CHANNEL_BLOCK; object <= CHANNEL_ANSWER_EVENT; ++object) {
    if (!posix_object_name(ChannelObject(object), run_name16, names[object])) return;
  }
  remove_stale_channel(names);
}

// Any object that cannot be made, or a wait that fails, ends the thread:
// it never spins on a failed wait. A client that died holding the mutex
// leaves it to the thread, as an abandoned mutex.
uint32_t HULL_STDCALL control_thread(void*) {
  char names[4][CHANNEL_NAME_BYTES];
  for (int object = CHANNEL_BLOCK; object <= CHANNEL_ANSWER_EVENT; ++object) {
    if (!posix_object_name(ChannelObject(object), run_name, names[object])) return 0;
  }
  int fd = make_block(names);
  if (fd < 0) return 0;
  remove_at_exit(names);
  void* view = mmap(nullptr, CONTROL_BLOCK_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return 0;
  pthread_mutex_t* mutex = make_channel_mutex(names[CHANNEL_MUTEX]);
  sem_t* request = make_semaphore(names[CHANNEL_REQUEST_EVENT]);
  sem_t* answer = make_semaphore(names[CHANNEL_ANSWER_EVENT]);
  if (mutex == nullptr || request == SEM_FAILED || answer == SEM_FAILED) return 0;
  char16_t* block = static_cast<char16_t*>(view);
  for (;;) {
    if (!wait_event(request, WAIT_FOREVER) || !take_channel_mutex(mutex, WAIT_FOREVER)) return 0;
    serve_request(block);
    pthread_mutex_unlock(mutex);
    sem_post(answer);
  }
}

// A path that names anything but a regular file is not even opened, since
// opening a device can do something of its own; what is opened is looked at
// once more, as the name may have changed in between. O_NONBLOCK: the open
// of a FIFO without a reader fails instead of waiting for one.
Handle open_dump_file(const char16_t* path16) {
  char* path8 = utf8_text(path16);
  struct stat s;
  int fd = -1;
  if (lstat(path8, &s) != 0 || S_ISREG(s.st_mode)) {
    fd = open(path8, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, OWNER_ONLY);
  }
  tracked_free(path8, __LINE__);
  if (fd < 0) return HULL_INVALID_HANDLE;
  if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || ftruncate(fd, 0) != 0) {
    close(fd);
    return HULL_INVALID_HANDLE;
  }
  return reinterpret_cast<Handle>(intptr_t(fd));
}

void close_dump_file(Handle file) { close(int(reinterpret_cast<intptr_t>(file))); }
