// The channel's objects and its serving loop. Nothing here is ever
// released: the channel lives as long as the process.
#include <windows.h>
#include <sddl.h>

#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "control/control.h"
#include "control/control_texts.h"
#include "environment/run_dir.h"

namespace {

typedef BOOL(WINAPI* OpenTokenEntry)(HANDLE, DWORD, HANDLE*);
typedef BOOL(WINAPI* TokenInformationEntry)(HANDLE, TOKEN_INFORMATION_CLASS, void*, DWORD, DWORD*);
typedef BOOL(WINAPI* SidTextEntry)(PSID, LPWSTR*);
typedef BOOL(WINAPI* DescriptorEntry)(LPCWSTR, DWORD, PSECURITY_DESCRIPTOR*, ULONG*);

void* security_entry(HMODULE library, const char* stored_name8) {
  char* name = unscramble_text(stored_name8);
  void* entry = reinterpret_cast<void*>(GetProcAddress(library, name));
  tracked_free(name, __LINE__);
  return entry;
}

// The process user's SID as text (LocalFree), or NULL.
LPWSTR user_sid_text(HMODULE library) {
  auto open_token = reinterpret_cast<OpenTokenEntry>(security_entry(library, control_texts::entry_open_token.bytes));
  auto information =
      reinterpret_cast<TokenInformationEntry>(security_entry(library, control_texts::entry_token_information.bytes));
  auto sid_text = reinterpret_cast<SidTextEntry>(security_entry(library, control_texts::entry_sid_text.bytes));
  HANDLE token = nullptr;
  if (!open_token || !information || !sid_text || !open_token(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return nullptr;
  }
  DWORD user[128];  // a TOKEN_USER and its SID, aligned
  DWORD n = 0;
  LPWSTR text = nullptr;
  if (!information(token, TokenUser, user, sizeof user, &n) ||
      !sid_text(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text)) {
    text = nullptr;
  }
  CloseHandle(token);
  return text;
}

// Owned by the user, with the user alone in its protected access list:
// a client then knows the objects for the launcher's, and nobody else
// can open them. Made once; NULL (the system's default) when the entries
// are missing.
SECURITY_ATTRIBUTES* owner_only_attributes() {
  static SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  if (attributes.lpSecurityDescriptor != nullptr) return &attributes;
  char* library_name = unscramble_text(control_texts::security_library.bytes);
  HMODULE library = LoadLibraryA(library_name);
  tracked_free(library_name, __LINE__);
  auto descriptor = library ? reinterpret_cast<DescriptorEntry>(security_entry(library, control_texts::entry_descriptor.bytes))
                            : nullptr;
  LPWSTR sid = library ? user_sid_text(library) : nullptr;
  if (descriptor == nullptr || sid == nullptr) return nullptr;
  const char16_t* sid16 = reinterpret_cast<const char16_t*>(sid);
  char16_t* text = format_stored(control_texts::owner_only_descriptor.bytes, sid16, sid16);
  if (!descriptor(reinterpret_cast<LPCWSTR>(text), SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr)) {
    attributes.lpSecurityDescriptor = nullptr;
  }
  tracked_free(text, __LINE__);
  LocalFree(sid);
  return attributes.lpSecurityDescriptor ? &attributes : nullptr;
}

HANDLE make_object(ChannelObject object) {
  char* name = channel_object_name(object, run_name);
  SECURITY_ATTRIBUTES* security = owner_only_attributes();
  HANDLE h = nullptr;
  switch (object) {
    case CHANNEL_BLOCK:
      h = CreateFileMappingA(INVALID_HANDLE_VALUE, security, PAGE_READWRITE, 0, CONTROL_BLOCK_BYTES,
                             name);
      // Another launcher of this RunName serves already, or a client made
      // the block first: the names are left to that holder.
      if (h != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) h = nullptr;
      break;
    case CHANNEL_MUTEX:
      h = CreateMutexA(security, FALSE, name);
      break;
    case CHANNEL_REQUEST_EVENT:
    case CHANNEL_ANSWER_EVENT:
      h = CreateEventA(security, FALSE, FALSE, name);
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

namespace {

HANDLE open_for_dump(const char16_t* path16) {
  const DWORD access = GENERIC_READ | GENERIC_WRITE, share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // A link is opened as itself, and then refused, never followed.
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT;
  if (wide_mode()) {
    return CreateFileW(reinterpret_cast<LPCWSTR>(path16), access, share, nullptr, OPEN_ALWAYS, flags, nullptr);
  }
  char* path8 = narrow(path16);
  HANDLE file = CreateFileA(path8, access, share, nullptr, OPEN_ALWAYS, flags, nullptr);
  tracked_free(path8, __LINE__);
  return file;
}

bool is_regular_file(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  const DWORD not_regular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & not_regular) == 0;
}

}  // namespace

// A pipe, a console or another device is opened without waiting (their
// opens do not wait) and refused by its type before a byte is written: a
// write into a pipe nobody reads would hold the VM at its safepoint. The
// file is emptied only once it is known to be one.
void remove_stale_channel_of(const char16_t*) {}

Handle open_dump_file(const char16_t* path16) {
  HANDLE file = open_for_dump(path16);
  if (file == INVALID_HANDLE_VALUE) return HULL_INVALID_HANDLE;
  if (!is_regular_file(file) || !SetEndOfFile(file)) {
    CloseHandle(file);
    return HULL_INVALID_HANDLE;
  }
  return file;
}

void close_dump_file(Handle file) { CloseHandle(static_cast<HANDLE>(file)); }
