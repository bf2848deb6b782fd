// One request through a launcher's channel on Linux, as the launcher
// serves it: the request written under the mutex, the request event
// posted, the answer read under the mutex once the answer event is.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"
#include "control/channel_posix.h"
#include "control/client.h"

namespace {

struct Channel {
  int fd;
  char16_t* block;
  pthread_mutex_t* mutex;
  sem_t* request;
  sem_t* answer;
};

void close_channel(Channel* c) {
  if (c->block != nullptr) munmap(c->block, CONTROL_BLOCK_BYTES);
  if (c->fd >= 0) close(c->fd);
  if (c->mutex != nullptr) close_channel_mutex(c->mutex);
  if (c->request != SEM_FAILED) sem_close(c->request);
  if (c->answer != SEM_FAILED) sem_close(c->answer);
}

sem_t* open_event(ChannelObject object, const char16_t* run_name16) {
  char name[CHANNEL_NAME_BYTES];
  if (!posix_object_name(object, run_name16, name)) return SEM_FAILED;
  return sem_open(name, 0);
}

// The first of the four objects that is not the user's alone; false when
// all of them are (or are not there). The block is looked at once more on
// the descriptor that is used.
bool find_foreign(const char16_t* run_name16, ChannelObject* foreign) {
  for (int object = CHANNEL_BLOCK; object <= CHANNEL_ANSWER_EVENT; ++object) {
    char name[CHANNEL_NAME_BYTES];
    if (!posix_object_name(ChannelObject(object), run_name16, name)) return false;
    if (!named_object_is_private(ChannelObject(object), name)) {
      *foreign = ChannelObject(object);
      return true;
    }
  }
  return false;
}

// Opens what a live launcher made: ASK_ANSWERED when it may be asked. A
// block whose launcher has ended is not served, and neither is one not
// yet grown to its size, which could not be read.
AskResult open_channel(Channel* c, const char16_t* run_name16, ChannelObject* foreign) {
  *c = Channel{-1, nullptr, nullptr, SEM_FAILED, SEM_FAILED};
  if (find_foreign(run_name16, foreign)) return ASK_FOREIGN;
  char name[CHANNEL_NAME_BYTES];
  if (!posix_object_name(CHANNEL_BLOCK, run_name16, name)) return ASK_NOT_SERVED;
  c->fd = shm_open(name, O_RDWR | O_NOFOLLOW, 0);
  if (c->fd >= 0 && !object_is_private(c->fd)) {
    *foreign = CHANNEL_BLOCK;
    return ASK_FOREIGN;
  }
  struct stat s;
  if (c->fd < 0 || !block_is_served(c->fd) || fstat(c->fd, &s) != 0 || s.st_size < CONTROL_BLOCK_BYTES) {
    return ASK_NOT_SERVED;
  }
  void* view = mmap(nullptr, CONTROL_BLOCK_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, c->fd, 0);
  if (view == MAP_FAILED) return ASK_NOT_SERVED;
  c->block = static_cast<char16_t*>(view);
  if (!posix_object_name(CHANNEL_MUTEX, run_name16, name)) return ASK_NOT_SERVED;
  c->mutex = open_channel_mutex(name);
  c->request = open_event(CHANNEL_REQUEST_EVENT, run_name16);
  c->answer = open_event(CHANNEL_ANSWER_EVENT, run_name16);
  bool open = c->mutex != nullptr && c->request != SEM_FAILED && c->answer != SEM_FAILED;
  return open ? ASK_ANSWERED : ASK_NOT_SERVED;
}

AskResult exchange(Channel* c, const char16_t* request16, char16_t* answer16, uint32_t timeout_ms) {
  if (!take_channel_mutex(c->mutex, timeout_ms)) return ASK_NO_ANSWER;
  put_request(c->block, request16);
  pthread_mutex_unlock(c->mutex);
  // An answer posted for an earlier client that gave up must not pass for
  // ours: the count is taken down to nothing first.
  while (sem_trywait(c->answer) == 0) {
  }
  sem_post(c->request);
  if (!wait_event(c->answer, timeout_ms)) return ASK_NO_ANSWER;
  if (!take_channel_mutex(c->mutex, timeout_ms)) return ASK_NO_ANSWER;
  take_answer(c->block, answer16);
  pthread_mutex_unlock(c->mutex);
  return ASK_ANSWERED;
}

}  // namespace

AskResult ask_channel(const char16_t* run_name16, const char16_t* request16, char16_t* answer16,
                      uint32_t timeout_ms, ChannelObject* foreign) {
  Channel c;
  AskResult result = open_channel(&c, run_name16, foreign);
  if (result == ASK_ANSWERED) result = exchange(&c, request16, answer16, timeout_ms);
  close_channel(&c);
  return result;
}
