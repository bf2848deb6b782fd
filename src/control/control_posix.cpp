// The channel's objects on Linux and the serving loop: a POSIX shared
// memory object as the block, and three named semaphores, one as the
// mutex (starting at 1) and two as the events (starting at 0). Made for
// the launcher's user alone (0600). Nothing is ever released: the channel
// lives as long as the process.
#if !defined(_WIN32)

#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control/channel_posix.h"
#include "control/control.h"
#include "environment/run_dir.h"

namespace {

constexpr mode_t OWNER_ONLY = 0600;

// Block left by a launcher that ended without a chance to remove its
// names: the serving lock is free, so its four names are removed. False
// when the block is live or is not ours to remove.
bool remove_stale_channel(char names[][CHANNEL_NAME_BYTES]) {
  int fd = shm_open(names[CHANNEL_BLOCK], O_RDWR, 0);
  if (fd < 0) return false;
  bool stale = take_serving_lock(fd);
  if (stale) {
    stale = shm_unlink(names[CHANNEL_BLOCK]) == 0;
    for (int object = CHANNEL_MUTEX; object <= CHANNEL_ANSWER_EVENT; ++object) sem_unlink(names[object]);
  }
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
      close(fd);
      return -1;
    }
    if (errno != EEXIST || attempt > 0 || !remove_stale_channel(names)) return -1;
  }
  return -1;
}

// With the block ours, a semaphore of the same name can only be left from
// an earlier holder, whose count means nothing now: it is made afresh.
sem_t* make_semaphore(const char* name8, unsigned value) {
  sem_unlink(name8);
  return sem_open(name8, O_CREAT | O_EXCL, OWNER_ONLY, value);
}

// A signal ends a wait early without its semaphore; any other failure
// ends the thread.
bool wait_for(sem_t* s) {
  while (sem_wait(s) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

// Any object that cannot be made, or a wait that fails, ends the thread:
// it never spins on a failed wait.
uint32_t HULL_STDCALL control_thread(void*) {
  char names[4][CHANNEL_NAME_BYTES];
  for (int object = CHANNEL_BLOCK; object <= CHANNEL_ANSWER_EVENT; ++object) {
    if (!posix_object_name(ChannelObject(object), run_name, names[object])) return 0;
  }
  int fd = make_block(names);
  if (fd < 0) return 0;
  void* view = mmap(nullptr, CONTROL_BLOCK_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return 0;
  sem_t* mutex = make_semaphore(names[CHANNEL_MUTEX], 1);
  sem_t* request = make_semaphore(names[CHANNEL_REQUEST_EVENT], 0);
  sem_t* answer = make_semaphore(names[CHANNEL_ANSWER_EVENT], 0);
  if (mutex == SEM_FAILED || request == SEM_FAILED || answer == SEM_FAILED) return 0;
  char16_t* block = static_cast<char16_t*>(view);
  for (;;) {
    if (!wait_for(request) || !wait_for(mutex)) return 0;
    serve_request(block);
    sem_post(mutex);
    sem_post(answer);
  }
}

// The dump file as the system call layer opened it: its descriptor.
void close_dump_file(Handle file) { close(int(reinterpret_cast<intptr_t>(file))); }

#endif
