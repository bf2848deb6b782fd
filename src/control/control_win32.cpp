// The channel's objects and its serving loop. Nothing here is ever
// released: the channel lives as long as the process.
#include <windows.h>

#include "base/memory.h"
#include "control/control.h"
#include "environment/run_dir.h"

namespace {

HANDLE make_object(ChannelObject object) {
  char* name = channel_object_name(object, run_name);
  HANDLE h = nullptr;
  switch (object) {
    case CHANNEL_BLOCK:
      h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, CONTROL_BLOCK_BYTES,
                             name);
      // Another launcher of this RunName serves already, or a client made
      // the block first: the names are left to that holder.
      if (h != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) h = nullptr;
      break;
    case CHANNEL_MUTEX:
      h = CreateMutexA(nullptr, FALSE, name);
      break;
    case CHANNEL_REQUEST_EVENT:
    case CHANNEL_ANSWER_EVENT:
      h = CreateEventA(nullptr, FALSE, FALSE, name);
      break;
  }
  tracked_free(name, __LINE__);
  return h;
}

}  // namespace

// Any object that cannot be made, or a wait that does not end with its
// object signalled, ends the thread: it never spins on a failed wait.
uint32_t HULL_STDCALL control_thread(void*) {
  HANDLE mapping = make_object(CHANNEL_BLOCK);
  if (mapping == nullptr) return 0;
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, CONTROL_BLOCK_BYTES);
  if (view == nullptr) return 0;
  HANDLE mutex = make_object(CHANNEL_MUTEX);
  HANDLE request = make_object(CHANNEL_REQUEST_EVENT);
  HANDLE answer = make_object(CHANNEL_ANSWER_EVENT);
  if (mutex == nullptr || request == nullptr || answer == nullptr) return 0;
  char16_t* block = static_cast<char16_t*>(view);
  for (;;) {
    if (WaitForSingleObject(request, INFINITE) != WAIT_OBJECT_0) return 0;
    DWORD got = WaitForSingleObject(mutex, INFINITE);
    // An abandoned mutex is owned all the same: its client died mid-request.
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) return 0;
    serve_request(block);
    ReleaseMutex(mutex);
    SetEvent(answer);
  }
}

void close_dump_file(Handle file) { CloseHandle(static_cast<HANDLE>(file)); }
