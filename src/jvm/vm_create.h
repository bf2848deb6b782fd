// VM creation: loads the chosen JVM library and creates the one Java VM of
// the run, leaving it in vm_state.h for the later parts.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/platform.h"

// Six fixed options (five without a library path), the launcher's own,
// then room for the extra ones, those of the file beside the executable,
// then the command.
constexpr int32_t FIXED_VM_OPTIONS = 6;
constexpr int32_t MAX_EXTRA_VM_OPTIONS = 94;
constexpr int32_t LAUNCHER_VM_OPTIONS = 4;
constexpr int32_t MAX_FILE_VM_OPTIONS = 64;
constexpr int32_t VM_OPTION_SLOTS = FIXED_VM_OPTIONS + LAUNCHER_VM_OPTIONS + MAX_EXTRA_VM_OPTIONS + MAX_FILE_VM_OPTIONS + 1;

// The runtime's home: the path in front of the last "\bin\" (matched
// without regard to the case of A to Z), slashes turned into backslashes,
// in the path's own case. NULL when the marker is missing or at unit 0.
char16_t* library_dir(const char16_t* jvm_path16);

// The VM's exit, abort and vfprintf hooks, in the JNI calling convention:
// the caller's, since where they lead (the way out of the process) is not
// the VM's business.
struct VmHooks {
  void(HULL_STDCALL* exit)(int32_t status);
  void(HULL_STDCALL* abort)();
  int32_t(HULL_STDCALL* vfprintf)(void* stream, const char* format8, va_list args);
};

// The command the VM names the application by (`sun.java.command`, which
// jps and hs_err files show): the main class and the user's arguments,
// separated by blanks, as java -cp gives it. Given before create_vm, which
// passes it after the extra options, so it wins over one of theirs as
// java's own does; without it the VM gets none.
void set_java_command(const char16_t* main_class16, int32_t argc, char16_t** argv);

// The number of the report of a VM that could not be created.
constexpr int32_t NOT_CREATED_NUMBER = 40;

// Called by create_vm once the JVM library is loaded and before the VM is
// created, where java shows its splash screen (whose library needs the JVM
// library in the process); NULL for none.
void set_before_creation(void (*hook)());

// NULL on success, else a numbered message. The extra options may be NULL;
// their directory tokens take `exe_dir` and `resource_dir`.
char16_t* create_vm(const char16_t* jvm_path16, const char16_t* class_path16, const char16_t* library_path16,
                    const char16_t* extra_options16, const char16_t* exe_dir16, const char16_t* resource_dir16,
                    const VmHooks& hooks);

// Options of the launcher's own that go after the heap and before the
// package's jvm.options, so an option there wins: at most
// LAUNCHER_VM_OPTIONS (the start-up archive's). Copied; the first NULL ends them.
void set_launcher_options(const char16_t* const* given16, int32_t count);

// The options of the file beside the executable, their tokens already
// replaced: after the package's jvm.options, so that an administrator's
// -Xmx or -D wins over the package's. At most MAX_FILE_VM_OPTIONS (more
// are dropped; the caller refuses them first). Copied.
void set_file_options(const char16_t* const* given16, int32_t count);
