// The client's hold on a launcher's channel on Linux: the block mapped,
// the robust mutex, and the two events as named semaphores.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control/channel_posix.h"
#include "control/client.h"

struct ClientChannel {
  int fd;
  char16_t* block;
  pthread_mutex_t* mutex;
  sem_t* request;
  sem_t* answer;
};

namespace {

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
}  // namespace

const int32_t CLIENT_CHANNEL_BYTES = int32_t(sizeof(ClientChannel));

AskResult open_client_channel(ClientChannel* c, const char16_t* run_name16, ChannelObject* foreign) {
  *c = ClientChannel{-1, nullptr, nullptr, SEM_FAILED, SEM_FAILED};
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

void close_client_channel(ClientChannel* c) {
  if (c->block != nullptr) munmap(c->block, CONTROL_BLOCK_BYTES);
  if (c->fd >= 0) close(c->fd);
  if (c->mutex != nullptr) close_channel_mutex(c->mutex);
  if (c->request != SEM_FAILED) sem_close(c->request);
  if (c->answer != SEM_FAILED) sem_close(c->answer);
}

char16_t* client_block(ClientChannel* c) { return c->block; }

bool lock_client_channel(ClientChannel* c, uint32_t timeout_ms) { return take_channel_mutex(c->mutex, timeout_ms); }

void unlock_client_channel(ClientChannel* c) { pthread_mutex_unlock(c->mutex); }

// A semaphore's count is taken down to nothing first.
void signal_request(ClientChannel* c) {
  while (sem_trywait(c->answer) == 0) {
  }
  sem_post(c->request);
}

bool wait_for_answer(ClientChannel* c, uint32_t timeout_ms) { return wait_event(c->answer, timeout_ms); }
