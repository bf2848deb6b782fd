// Serving one request: the command word picks the answer, which is written
// into the block's second half; anything unknown leaves it empty.
#include "control/control.h"

#include <cstdarg>

#include "base/dump_output.h"
#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/tokenize.h"
#include "control/control_texts.h"
#include "environment/run_dir.h"
#include "jvm/vm_state.h"

namespace {


bool is_word(const char16_t* token, const char* stored) {
  char* word = unscramble_text(stored);
  bool hit = equals_8_16(word, token);
  tracked_free(word, __LINE__);
  return hit;
}

void set_answer(char16_t* block, const char* fmt8, ...) {
  va_list args;
  va_start(args, fmt8);
  format_into(block + ANSWER_OFFSET_UNITS, CONTROL_TEXT_UNITS, fmt8, args);
  va_end(args);
}

// Runs the library's dump with the dump output handle on the file; the VM
// prints the stacks through the vfprintf hook, which writes them there.
void write_dump(JNIEnv* env, const char16_t* path16, char16_t* block) {
  if (path16 == nullptr) return;
  Handle file = open_dump_file(path16);
  if (file == HULL_INVALID_HANDLE) return;
  dump_output_handle = file;
  thread_dump_entry(env, nullptr);
  dump_output_handle = HULL_INVALID_HANDLE;
  close_dump_file(file);
  set_answer(block, "OK");
}

}  // namespace

// The request is split in a copy on the stack: the channel serves for the
// life of the process, and a copy kept per request would grow it without
// end.
void serve_request(char16_t* block) {
  // Also ends the request at its last unit when the client wrote no NUL.
  block[ANSWER_OFFSET_UNITS] = 0;
  char16_t request[CONTROL_TEXT_UNITS + 1];
  int32_t length = 0;
  for (; length < CONTROL_TEXT_UNITS && block[length] != 0; ++length) request[length] = block[length];
  request[length] = 0;
  char16_t* tokens[TOKEN_SLOTS];
  int32_t n = tokenize_in_place(request, tokens);
  if (n == 0) return;
  if (is_word(tokens[0], control_texts::dump_word.bytes)) {
    dump_threads(block, n > 1 ? tokens[1] : nullptr);
  } else if (is_word(tokens[0], control_texts::identity_word.bytes)) {
    answer_identity(block);
  }
}

// The VM lock is held from the look at the pointer until the detach, so
// the VM cannot be destroyed under an attached dump.
void dump_threads(char16_t* block, const char16_t* path16) {
  lock_vm();
  JavaVM* vm = java_vm;
  if (vm != nullptr && thread_dump_entry != nullptr) {
    char* name = unscramble_text(control_texts::thread_name.bytes);
    JavaVMAttachArgs attach = {JNI_VERSION_1_2, name, nullptr};
    JNIEnv* env = nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &attach) == JNI_OK) {
      write_dump(env, path16, block);
      vm->DetachCurrentThread();
    }
    tracked_free(name, __LINE__);
  }
  unlock_vm();
}

void answer_identity(char16_t* block) {
  set_answer(block, "%s [PID=%u]", built_in_exe_name(), current_process_id());
}
