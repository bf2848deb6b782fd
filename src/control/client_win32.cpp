// One request through a launcher's channel, as the launcher serves it:
// the request written under the mutex, the request event set, the answer
// read under the mutex once the answer event is set.
#include <windows.h>

#include "base/memory.h"
#include "base/text.h"
#include "control/client.h"

namespace {

struct Channel {
  HANDLE mapping, mutex, request, answer;
  char16_t* block;
};

HANDLE open_object(ChannelObject object, const char16_t* run_name16) {
  char* name = channel_object_name(object, run_name16);
  HANDLE h = nullptr;
  switch (object) {
    case CHANNEL_BLOCK:
      h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
      break;
    case CHANNEL_MUTEX:
      h = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
      break;
    case CHANNEL_REQUEST_EVENT:
    case CHANNEL_ANSWER_EVENT:
      h = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name);
      break;
  }
  tracked_free(name, __LINE__);
  return h;
}

void close_channel(Channel* c) {
  if (c->block != nullptr) UnmapViewOfFile(c->block);
  HANDLE handles[] = {c->mapping, c->mutex, c->request, c->answer};
  for (HANDLE h : handles) {
    if (h != nullptr) CloseHandle(h);
  }
}

bool open_channel(Channel* c, const char16_t* run_name16) {
  c->mapping = open_object(CHANNEL_BLOCK, run_name16);
  c->mutex = open_object(CHANNEL_MUTEX, run_name16);
  c->request = open_object(CHANNEL_REQUEST_EVENT, run_name16);
  c->answer = open_object(CHANNEL_ANSWER_EVENT, run_name16);
  c->block = nullptr;
  if (c->mapping != nullptr) {
    c->block = static_cast<char16_t*>(
        MapViewOfFile(c->mapping, FILE_MAP_ALL_ACCESS, 0, 0, CONTROL_BLOCK_BYTES));
  }
  return c->block != nullptr && c->mutex != nullptr && c->request != nullptr &&
         c->answer != nullptr;
}

bool take_mutex(HANDLE mutex, uint32_t timeout_ms) {
  DWORD got = WaitForSingleObject(mutex, timeout_ms);
  return got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
}

AskResult exchange(Channel* c, const char16_t* request16, char16_t* answer16, uint32_t timeout_ms) {
  if (!take_mutex(c->mutex, timeout_ms)) return ASK_NO_ANSWER;
  put_request(c->block, request16);
  ReleaseMutex(c->mutex);
  // A signal left by an earlier client that gave up must not pass for ours.
  ResetEvent(c->answer);
  SetEvent(c->request);
  if (WaitForSingleObject(c->answer, timeout_ms) != WAIT_OBJECT_0) return ASK_NO_ANSWER;
  if (!take_mutex(c->mutex, timeout_ms)) return ASK_NO_ANSWER;
  take_answer(c->block, answer16);
  ReleaseMutex(c->mutex);
  return ASK_ANSWERED;
}

}  // namespace

AskResult ask_channel(const char16_t* run_name16, const char16_t* request16, char16_t* answer16,
                      uint32_t timeout_ms) {
  Channel c;
  AskResult result = ASK_NOT_SERVED;
  if (open_channel(&c, run_name16)) result = exchange(&c, request16, answer16, timeout_ms);
  close_channel(&c);
  return result;
}
