// One request through a launcher's channel on Linux, as the launcher
// serves it: the request written under the mutex, the request semaphore
// posted, the answer read under the mutex once the answer semaphore is.
#if !defined(_WIN32)

#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/text.h"
#include "control/channel_posix.h"
#include "control/client.h"

namespace {

struct Channel {
  int fd;
  char16_t* block;
  sem_t* semaphores[3];  // mutex, request, answer
};

enum { MUTEX, REQUEST, ANSWER };

void close_channel(Channel* c) {
  if (c->block != nullptr) munmap(c->block, CONTROL_BLOCK_BYTES);
  if (c->fd >= 0) close(c->fd);
  for (sem_t* s : c->semaphores) {
    if (s != SEM_FAILED) sem_close(s);
  }
}

// Opens what a live launcher made. A block whose launcher has ended is not
// served, and neither is one not yet grown to its size, which could not
// be read.
bool open_channel(Channel* c, const char16_t* run_name16) {
  c->fd = -1;
  c->block = nullptr;
  for (sem_t*& s : c->semaphores) s = SEM_FAILED;
  char name[CHANNEL_NAME_BYTES];
  if (!posix_object_name(CHANNEL_BLOCK, run_name16, name)) return false;
  c->fd = shm_open(name, O_RDWR, 0);
  struct stat s;
  if (c->fd < 0 || !block_is_served(c->fd) || fstat(c->fd, &s) != 0 || s.st_size < CONTROL_BLOCK_BYTES) {
    return false;
  }
  void* view = mmap(nullptr, CONTROL_BLOCK_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, c->fd, 0);
  if (view == MAP_FAILED) return false;
  c->block = static_cast<char16_t*>(view);
  for (int i = 0; i < 3; ++i) {
    if (!posix_object_name(ChannelObject(CHANNEL_MUTEX + i), run_name16, name)) return false;
    c->semaphores[i] = sem_open(name, 0);
    if (c->semaphores[i] == SEM_FAILED) return false;
  }
  return true;
}

// Waits at most `timeout_ms` on the monotonic clock, so a change of the
// wall clock neither cuts nor stretches the wait.
bool take(sem_t* s, uint32_t timeout_ms) {
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeout_ms / 1000;
  deadline.tv_nsec += long(timeout_ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (sem_clockwait(s, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

AskResult exchange(Channel* c, const char16_t* request16, char16_t* answer16, uint32_t timeout_ms) {
  if (!take(c->semaphores[MUTEX], timeout_ms)) return ASK_NO_ANSWER;
  int32_t n = length_16(request16);
  for (int32_t i = 0; i < n; ++i) c->block[i] = request16[i];
  c->block[n] = 0;
  sem_post(c->semaphores[MUTEX]);
  // An answer posted for an earlier client that gave up must not pass for
  // ours: the count is taken down to nothing first.
  while (sem_trywait(c->semaphores[ANSWER]) == 0) {
  }
  sem_post(c->semaphores[REQUEST]);
  if (!take(c->semaphores[ANSWER], timeout_ms)) return ASK_NO_ANSWER;
  if (!take(c->semaphores[MUTEX], timeout_ms)) return ASK_NO_ANSWER;
  const char16_t* answer = c->block + ANSWER_OFFSET_UNITS;
  int32_t i = 0;
  for (; i < CONTROL_TEXT_UNITS - 1 && answer[i] != 0; ++i) answer16[i] = answer[i];
  answer16[i] = 0;
  sem_post(c->semaphores[MUTEX]);
  return ASK_ANSWERED;
}

}  // namespace

AskResult ask_launcher(const char16_t* run_name16, const char16_t* request16, char16_t* answer16,
                       uint32_t timeout_ms) {
  answer16[0] = 0;
  if (length_16(request16) > MAX_REQUEST_UNITS) return ASK_TOO_LONG;
  Channel c;
  AskResult result = ASK_NOT_SERVED;
  if (open_channel(&c, run_name16)) result = exchange(&c, request16, answer16, timeout_ms);
  close_channel(&c);
  return result;
}

#endif
