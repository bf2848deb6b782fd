// A VM as far as the control channel uses one, for the channel's tests and
// hullctl's: attach and detach are counted, and the dump writes into the
// dump output file, as a VM's printing through the vfprintf hook does.
// Test equipment only.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace hull_test {

struct FakeVmCalls {
  int attaches = 0, detaches = 0, dumps = 0;
  jint version = 0;
  std::string thread_name;  // "<none>" when the attach gave none
  bool group_given = true;
  bool dump_saw_attached_env = false, dump_saw_no_class = false;
};
extern FakeVmCalls fake_vm_calls;
// The environment the fake attach hands out.
extern JNIEnv* const fake_env;
extern JavaVM fake_vm;
// What the dump writes when it is given the attached environment.
extern const char fake_dump_text[];
// When set, the dump runs this after counting in place of writing
// fake_dump_text.
extern void (*fake_dump_body)(JNIEnv* env, jclass cls);

// The fake VM as the running one, its calls counted from 0, no dump body.
void install_fake_vm();
// Takes the VM and its dump entry away again.
void remove_fake_vm();

// A RunName of the test's own, "r<first + n>-<pid>": POSIX names are
// machine-wide, and under Wine the channel tests share one process.
std::u16string fresh_run_name(int first);

// Writes the text into the dump output file, as the launcher's vfprintf
// hook does while a dump is written; to `stream` otherwise.
jint JNICALL print_as_hook(FILE* stream, const char* format, va_list args);
// The same with the arguments given here.
void print_through_hook(const char* format, ...);

}  // namespace hull_test
