// The client's hold on a launcher's channel on Windows: the mapping's
// view, the mutex and the two auto-reset events. Only objects that are the
// user's own, as the launcher makes them, are asked.
#include <windows.h>
#include <aclapi.h>

#include "base/memory.h"
#include "control/client.h"

struct ClientChannel {
  HANDLE mapping, mutex, request, answer;
  char16_t* block;
};

namespace {

// READ_CONTROL: each object's owner and access list are looked at.
HANDLE open_object(ChannelObject object, const char16_t* run_name16) {
  char* name = channel_object_name(object, run_name16);
  HANDLE h = nullptr;
  switch (object) {
    case CHANNEL_BLOCK:
      h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
      break;
    case CHANNEL_MUTEX:
      h = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE, name);
      break;
    case CHANNEL_REQUEST_EVENT:
    case CHANNEL_ANSWER_EVENT:
      h = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE | READ_CONTROL, FALSE, name);
      break;
  }
  tracked_free(name, __LINE__);
  return h;
}

// The process user's SID, in `buffer`; NULL when it cannot be read.
PSID user_sid(DWORD* buffer, DWORD bytes) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD n = 0;
  BOOL got = GetTokenInformation(token, TokenUser, buffer, bytes, &n);
  CloseHandle(token);
  return got ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid : nullptr;
}

// Every entry of the access list that grants anything names the user.
bool grants_only(PACL dacl, PSID user) {
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    const ACE_HEADER* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    if (!EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, user)) return false;
  }
  return true;
}

// What the launcher makes: owned by the user, with an access list that
// lets nobody else in. An object without one (open to all) or owned by
// another is refused.
bool object_is_private(HANDLE h, PSID user) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(h, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    return false;
  }
  bool ours = owner != nullptr && EqualSid(owner, user) && dacl != nullptr && grants_only(dacl, user);
  LocalFree(sd);
  return ours;
}

// ASK_ANSWERED when the four objects are open, the launcher's, and may be
// asked.
}  // namespace

const int32_t CLIENT_CHANNEL_BYTES = int32_t(sizeof(ClientChannel));

AskResult open_client_channel(ClientChannel* c, const char16_t* run_name16, ChannelObject* foreign) {
  *c = ClientChannel{nullptr, nullptr, nullptr, nullptr, nullptr};
  HANDLE* handles[] = {&c->mapping, &c->mutex, &c->request, &c->answer};
  for (int object = CHANNEL_BLOCK; object <= CHANNEL_ANSWER_EVENT; ++object)
    *handles[object] = open_object(ChannelObject(object), run_name16);
  DWORD buffer[128];
  PSID user = user_sid(buffer, sizeof buffer);
  for (int object = CHANNEL_BLOCK; object <= CHANNEL_ANSWER_EVENT; ++object) {
    if (*handles[object] == nullptr) continue;
    if (user == nullptr || !object_is_private(*handles[object], user)) {
      *foreign = ChannelObject(object);
      return ASK_FOREIGN;
    }
  }
  if (c->mapping != nullptr) {
    c->block = static_cast<char16_t*>(
        MapViewOfFile(c->mapping, FILE_MAP_ALL_ACCESS, 0, 0, CONTROL_BLOCK_BYTES));
  }
  bool open = c->block != nullptr && c->mutex != nullptr && c->request != nullptr && c->answer != nullptr;
  return open ? ASK_ANSWERED : ASK_NOT_SERVED;
}

void close_client_channel(ClientChannel* c) {
  if (c->block != nullptr) UnmapViewOfFile(c->block);
  HANDLE handles[] = {c->mapping, c->mutex, c->request, c->answer};
  for (HANDLE h : handles) {
    if (h != nullptr) CloseHandle(h);
  }
}

char16_t* client_block(ClientChannel* c) { return c->block; }

// An abandoned mutex (a client that died holding it) is taken all the same.
bool lock_client_channel(ClientChannel* c, uint32_t timeout_ms) {
  DWORD got = WaitForSingleObject(c->mutex, timeout_ms);
  return got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
}

void unlock_client_channel(ClientChannel* c) { ReleaseMutex(c->mutex); }

void signal_request(ClientChannel* c) {
  ResetEvent(c->answer);
  SetEvent(c->request);
}

bool wait_for_answer(ClientChannel* c, uint32_t timeout_ms) {
  return WaitForSingleObject(c->answer, timeout_ms) == WAIT_OBJECT_0;
}
