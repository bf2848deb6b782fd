/*
 * Stands in for a running JVM by pointing java_vm and thread_dump_entry at functions that record
 * their calls in fake_vm_calls. install_fake_vm() must run before the code under test attaches,
 * and remove_fake_vm() sets both pointers back to null. Dump text, whether from the fake dump or
 * from print_as_hook(), goes to whatever dump_output_handle holds at that moment.
 */
#include "fake_vm.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "base/dump_output.h"
#include "base/entries.h"
#include "environment/run_dir.h"
#include "jvm/vm_state.h"

namespace hull_test {

FakeVmCalls fake_vm_calls;
// Not a real object: it may be compared but never dereferenced.
JNIEnv* const fake_env = reinterpret_cast<JNIEnv*>(0x1234);
JavaVM fake_vm;
const char fake_dump_text[] = "Full thread dump (fake):\n\"main\" prio=5\n";
void (*fake_dump_body)(JNIEnv* env, jclass cls) = nullptr;

namespace {

JNIInvokeInterface_ fake_functions;

void write_dump(const char* bytes, int n) {
  Handle file = dump_output_handle;
  if (file == HULL_INVALID_HANDLE) return;
#ifdef _WIN32
  DWORD written = 0;
  WriteFile(file, bytes, DWORD(n), &written, nullptr);
#else
  ssize_t ignored = write(int(intptr_t(file)), bytes, size_t(n));
  (void)ignored;
#endif
}

jint JNICALL fake_attach(JavaVM*, void** env, void* args) {
  JavaVMAttachArgs* a = static_cast<JavaVMAttachArgs*>(args);
  ++fake_vm_calls.attaches;
  if (a) {
    fake_vm_calls.version = a->version;
    fake_vm_calls.thread_name = a->name ? a->name : "<none>";
    fake_vm_calls.group_given = a->group != nullptr;
  }
  *env = fake_env;
  return JNI_OK;
}

jint JNICALL fake_detach(JavaVM*) {
  ++fake_vm_calls.detaches;
  return JNI_OK;
}

void JNICALL fake_dump(JNIEnv* env, jclass cls) {
  ++fake_vm_calls.dumps;
  // A body set by the test replaces the rest, so the two dump_saw fields keep their earlier
  // values.
  if (fake_dump_body) return fake_dump_body(env, cls);
  fake_vm_calls.dump_saw_attached_env = env == fake_env;
  fake_vm_calls.dump_saw_no_class = cls == nullptr;
  if (env == fake_env) write_dump(fake_dump_text, int(sizeof fake_dump_text - 1));
}

}  // namespace

void install_fake_vm() {
  // Slots other than attach and detach stay null, so calling one would crash.
  fake_functions = JNIInvokeInterface_{};
  fake_functions.AttachCurrentThread = fake_attach;
  fake_functions.DetachCurrentThread = fake_detach;
  fake_vm.functions = &fake_functions;
  java_vm = &fake_vm;
  thread_dump_entry = fake_dump;
  fake_vm_calls = FakeVmCalls{};
  fake_dump_body = nullptr;
}

void remove_fake_vm() {
  java_vm = nullptr;
  thread_dump_entry = nullptr;
}

std::u16string fresh_run_name(int first) {
  static int serial = 0;
  // The serial is raised before use: with first 100, the process's first call gives r101.
  std::string name = "r" + std::to_string(first + ++serial) + "-" + std::to_string(current_process_id());
  return std::u16string(name.begin(), name.end());
}

jint JNICALL print_as_hook(FILE* stream, const char* format, va_list args) {
  char text[16384];
  int n = vsnprintf(text, sizeof text, format, args);
  if (n <= 0) return n;
  // vsnprintf returns the untruncated length, so it is limited to the 16383 characters that the
  // buffer holds.
  n = n < int(sizeof text) ? n : int(sizeof text) - 1;
  if (dump_output_handle != HULL_INVALID_HANDLE) {
    write_dump(text, n);
  } else if (stream) {
    fwrite(text, 1, size_t(n), stream);
  }
  return n;
}

void print_through_hook(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // With no stream, the text is dropped unless a dump output is open.
  print_as_hook(nullptr, format, args);
  va_end(args);
}

}  // namespace hull_test
