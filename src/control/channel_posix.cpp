// POSIX names, the serving lock, the mutex and the waits. The serving lock
// is an open-file-description lock: the kernel drops it whenever its
// holder ends, a kill included, and it is refused to a second descriptor
// even within the same process, so a second channel thread of the same
// RunName sees the first one as live.

#include "control/channel_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/memory.h"

namespace {

constexpr mode_t OWNER_ONLY = 0600;
constexpr off_t MUTEX_BYTES = off_t(sizeof(pthread_mutex_t));

struct flock whole_block(short type) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

// The end of a wait of `timeout_ms` on the monotonic clock, so a change of
// the wall clock neither cuts nor stretches it.
struct timespec deadline_after(uint32_t timeout_ms) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += timeout_ms / 1000;
  t.tv_nsec += long(timeout_ms % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

pthread_mutex_t* map_mutex(int fd) {
  void* view = mmap(nullptr, size_t(MUTEX_BYTES), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return view == MAP_FAILED ? nullptr : static_cast<pthread_mutex_t*>(view);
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

namespace {

constexpr mode_t OTHERS_ACCESS = 077;

bool private_status(const struct stat& s) { return s.st_uid == geteuid() && (s.st_mode & OTHERS_ACCESS) == 0; }

}  // namespace

bool object_is_private(int fd) {
  struct stat s;
  return fstat(fd, &s) == 0 && private_status(s);
}

// The C library keeps shared memory objects in /dev/shm under their name,
// and named semaphores there with "sem." in front of it.
bool named_object_is_private(ChannelObject object, const char* name8) {
  bool semaphore = object == CHANNEL_REQUEST_EVENT || object == CHANNEL_ANSWER_EVENT;
  char path[CHANNEL_NAME_BYTES + 16];
  snprintf(path, sizeof path, "/dev/shm/%s%s", semaphore ? "sem." : "", name8 + 1);
  struct stat s;
  if (lstat(path, &s) != 0) return errno == ENOENT;
  return S_ISREG(s.st_mode) && private_status(s);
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

// With the block ours, an object of the mutex's name can only be left from
// an earlier holder: it is made afresh.
pthread_mutex_t* make_channel_mutex(const char* name8) {
  shm_unlink(name8);
  int fd = shm_open(name8, O_RDWR | O_CREAT | O_EXCL, OWNER_ONLY);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, MUTEX_BYTES) != 0) {
    close(fd);
    return nullptr;
  }
  pthread_mutex_t* mutex = map_mutex(fd);
  if (mutex == nullptr) return nullptr;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  int made = pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return made == 0 ? mutex : nullptr;
}

// An object not yet grown to its size could not be read: none.
pthread_mutex_t* open_channel_mutex(const char* name8) {
  int fd = shm_open(name8, O_RDWR, 0);
  if (fd < 0) return nullptr;
  struct stat s;
  if (fstat(fd, &s) != 0 || s.st_size < MUTEX_BYTES) {
    close(fd);
    return nullptr;
  }
  return map_mutex(fd);
}

void close_channel_mutex(pthread_mutex_t* mutex) { munmap(mutex, size_t(MUTEX_BYTES)); }

// A holder that died leaves the mutex to the next taker, who makes it
// usable again: what it guards is rewritten whole by every request.
bool take_channel_mutex(pthread_mutex_t* mutex, uint32_t timeout_ms) {
  int got;
  if (timeout_ms == WAIT_FOREVER) {
    got = pthread_mutex_lock(mutex);
  } else {
    struct timespec deadline = deadline_after(timeout_ms);
    got = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
  }
  if (got == EOWNERDEAD) got = pthread_mutex_consistent(mutex);
  return got == 0;
}

bool wait_event(sem_t* event, uint32_t timeout_ms) {
  struct timespec deadline = deadline_after(timeout_ms == WAIT_FOREVER ? 0 : timeout_ms);
  for (;;) {
    int got = timeout_ms == WAIT_FOREVER ? sem_wait(event) : sem_clockwait(event, CLOCK_MONOTONIC, &deadline);
    if (got == 0) return true;
    if (errno != EINTR) return false;
  }
}
