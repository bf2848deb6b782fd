// The one way out of a launch, and the JVM hooks that lead there.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/dump_output.h"
#include "base/platform.h"

// Exit code after the VM aborted, where the launcher reports it.
constexpr int32_t ABORT_EXIT = 666;
// java's status after an uncaught exception or a VM that would not start.
constexpr int32_t JAVA_FAILURE_EXIT = 1;
// Set once the VM has printed anything through the vfprintf hook.
extern bool vm_has_spoken;
// The hook formats into this much stack; longer text gets a block of its own.
constexpr int32_t HOOK_BUFFER_BYTES = 16384;

// Enters the exit lock and never leaves it: the last trace lines, the
// standard streams flushed and closed, the cleanup copy started when the
// run made a ResourceDir, then the process ends with `status`. A second
// caller blocks until the process has gone.
[[noreturn]] void exit_procedure(int32_t status);

// Publishes the start-up archive and starts the cleanup copy when the
// process ends other than through the exit procedure (the assembling
// copy's VM calls exit itself).
void publish_at_process_end();

// The JNI hooks, in the JNI calling convention, for VM creation to register.
void HULL_STDCALL exit_hook(int32_t status);
void HULL_STDCALL abort_hook();
// Writes the whole formatted text, however long; returns its length in bytes.
int32_t HULL_STDCALL vfprintf_hook(void* stream, const char* format8, va_list args);

// While on, the hook also keeps the first VM_TEXT_KEPT - 1 bytes the VM
// writes, so that a refusal to start can be traced to the option it names.
// Turning it on empties what was kept.
constexpr int32_t VM_TEXT_KEPT = 4096;
void keep_vm_text(bool on);
// What was kept, NUL-ended.
const char* kept_vm_text();
// While the text is kept, the VM's abort asks this for the message to end
// with instead of the abort's own (NULL: the abort's); set by the caller.
extern char16_t* (*abort_while_kept)(const char* vm_text8);

// The cleanup copy's command line: `program` run with the cleanup switch,
// `dir`, `name` and the directory's `identity` ("-" when there is none),
// and the trace switch first while the trace is on.
char16_t* cleanup_command_line(const char16_t* program16, const char16_t* dir16, const char16_t* name16,
                               const char16_t* identity16);

// Writes `n` bytes to a file handle in one call.
void write_to_handle(Handle file, const char* bytes, int32_t n);

// Writes the VM's text to the stream the VM gave the vfprintf hook when
// that stream is a file of the VM's own (a log file it opened), or, where
// the VM shares the launcher's C library, standard error; false when it
// did not (the text then goes to standard output).
bool write_to_vm_stream(void* stream, const char* bytes, int32_t n);
