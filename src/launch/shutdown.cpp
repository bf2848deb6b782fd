// The exit procedure and the JNI hooks. Every way out of a launch ends in
// exit_procedure, on whichever thread gets there first.
#include "launch/shutdown.h"

#include <cstdio>
#include <cstdlib>

#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "errors/report.h"
#include "launch/command_line.h"
#include "launch/launch.h"
#include "launch/launch_texts.h"
#include "launch/shutdown_texts.h"
#include "launch/stages.h"
#include "launch/startup_archive.h"
#include "launch/ticket.h"

namespace {

// Every format here takes at most two numbers; spare ones are never read.
void trace_stored(const char* stored8, int32_t a = 0, int32_t b = 0) {
  TRACE_STORED(stored8, a, b);
}

// Neither waited for nor closed, and a failed start is not reported: this
// process is about to end, and the copy has to outlive it, in a session of
// its own, so a terminal's Ctrl-C to our group does not end it too. Without
// its ticket the copy would run as the application: none starts then, and
// the sweep of a later run takes the directory.
void start_cleanup_copy() {
  char16_t* base = parent_of(resource_dir);
  char16_t* ticket = issue_ticket(base, run_name);
  char16_t* line = cleanup_command_line(module_path_text, resource_dir, run_name, resource_dir_identity);
  if (ticket != nullptr && start_process(line, ticket, true) == nullptr) void_ticket(base, run_name);
  tracked_free(line, __LINE__);
  tracked_free(ticket, __LINE__);
  tracked_free(base, __LINE__);
}

// Set once the exit procedure runs: what it does is then not done again
// at the process's end.
bool exit_entered;

// The VM of the copy that assembles an ahead-of-time cache ends the process
// itself, through exit and past the exit hook: the publication and the
// cleanup copy come then.
void end_with_process() {
  if (exit_entered) return;
  trace_stored(shutdown_texts::trace_exit.bytes);
  publish_startup_archive();
  if (resource_dir != nullptr && module_path_text != nullptr) start_cleanup_copy();
}

bool keeping_vm_text;
char vm_text[VM_TEXT_KEPT];
int32_t vm_text_length;

void keep_text(const char* text, int32_t n) {
  int32_t room = VM_TEXT_KEPT - 1 - vm_text_length;
  if (!keeping_vm_text || room <= 0) return;
  int32_t take = n < room ? n : room;
  for (int32_t i = 0; i < take; ++i) vm_text[vm_text_length + i] = text[i];
  vm_text_length += take;
  vm_text[vm_text_length] = 0;
}

}  // namespace

void keep_vm_text(bool on) {
  keeping_vm_text = on;
  if (on) vm_text_length = 0, vm_text[0] = 0;
}

const char* kept_vm_text() { return vm_text; }

void publish_at_process_end() { atexit(end_with_process); }

char16_t* cleanup_command_line(const char16_t* program16, const char16_t* dir16, const char16_t* name16,
                               const char16_t* identity16) {
  return format_stored(shutdown_texts::cleanup_format.bytes, program16, dir16, name16,
                       identity16 ? identity16 : u"-");
}

namespace {

// The exit procedure up to the process's end. The streams are closed before
// the cleanup copy starts, which then gets none of them: a pipe the user
// reads ends with this process.
void end_run(int32_t status) {
  enter_exit_lock();
  exit_entered = true;
  trace_stored(shutdown_texts::trace_exit.bytes);
  trace_stored(shutdown_texts::trace_exit_status.bytes, status, live_bytes.load());
  fflush(stdout);
  fflush(stderr);
  fclose(stdout);
  fclose(stderr);
  if (resource_dir != nullptr && module_path_text != nullptr) start_cleanup_copy();
  sleep_ms(0);
}

}  // namespace

bool vm_has_spoken;

void exit_procedure(int32_t status) {
  end_run(status);
  exit(status);
}

void HULL_STDCALL exit_hook(int32_t status) {
  trace_stored(shutdown_texts::trace_exit_hook.bytes, status);
  // The VM has written what it was asked to at its end by now.
  publish_startup_archive();
  exit_procedure(status);
}

char16_t* (*abort_while_kept)(const char* vm_text8);

void HULL_STDCALL abort_hook() {
  // However the run ends from here, an archive never turns a run into an
  // abort twice, nor leaves what the VM half wrote.
  abandon_startup_archive();
  // A start that the options file beside the executable made fail: its
  // file and line are what to fix, on every system.
  char16_t* instead = keeping_vm_text && abort_while_kept ? abort_while_kept(vm_text) : nullptr;
  if (instead != nullptr) {
    trace_stored(shutdown_texts::trace_abort_hook.bytes);
    present_error(instead, nullptr);
    exit_procedure(leading_number(instead));
  }
  // The VM ends the process itself once the hook returns: status 1 after
  // a start that failed, its own abort after a crash, as under java.
  if (ENDS_AS_JAVA) {
    trace_stored(shutdown_texts::trace_abort_hook.bytes);
    end_run(JAVA_FAILURE_EXIT);
    return;
  }
  // The trace's line starts on a line of its own after whatever the VM
  // left unended; without the trace standard output is the application's
  // alone, and nothing is added to it.
  if (trace_flag) printf("\r\n");
  trace_stored(shutdown_texts::trace_abort_hook.bytes);
  if (!quiet_flag && !abort_quiet_flag) {
    show_message(nullptr, unscramble_text16(shutdown_texts::abort_message.bytes), BOX_ERROR);
  }
  exit_procedure(ABORT_EXIT);
}

// The VM's messages have no length limit of their own: what does not fit
// the stack buffer is formatted a second time into a block that fits it.
int32_t HULL_STDCALL vfprintf_hook(void* stream, const char* format8, va_list args) {
  char buffer[HOOK_BUFFER_BYTES];
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(buffer, sizeof(buffer), format8, args);
  char* text = buffer;
  if (n >= HOOK_BUFFER_BYTES) {
    // A text of 2 GiB cannot be held: that is the out-of-memory exit.
    text = static_cast<char*>(tracked_alloc(n < INT32_MAX ? n + 1 : -1));
    vsnprintf(text, size_t(n) + 1, format8, again);
  }
  va_end(again);
  if (n > 0) keep_text(text, n);
  if (n > 0) vm_has_spoken = true;
  if (n > 0 && !vm_archive_report(text, n)) {
    // Read once: the control channel may reset it while this runs.
    Handle dump = dump_output_handle;
    if (dump != HULL_INVALID_HANDLE) {
      write_to_handle(dump, text, n);
    } else if (!write_to_vm_stream(stream, text, n)) {
      fwrite(text, 1, size_t(n), stdout);
    }
  }
  if (text != buffer) tracked_free(text, __LINE__);
  return n < 0 ? 0 : n;
}
