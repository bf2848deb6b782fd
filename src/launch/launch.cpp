// The launch sequence. Each stage that can fail runs only while `error` is
// empty, so the first failure wins; the stages marked "always" also run
// after one, so the trace shows the state and the mapping is released.
// The stages, in the order launch() at the end runs them:
//   1   the start's facts in the trace (always)
//   2   the module path (always)
//   3   the executable's directory and name
//   4   the image mapped and its size checked
//   5   the table of block headers
//   6   the blocks collected from the image
//   7   the settings, the first V block
//   8   the launch settings read
//   9   the run's directory, then the leftovers of ended runs swept
//   9a  the carried runtime image made available
//   9b  the carried jars made available
//   10-15 the environment, each step under its own condition
//   16  the payload's files checked and written
//   17  the runtime: the carried one's library, or the runtime search with
//       the installer; then the locale's check of the paths
//   17a the options file beside the executable read
//   17b the start-up archive planned, weighing the file's options too
//   17c the thread of the VM and the entry started, with the stack the
//       options ask for (then 18 to 22 run there)
//   18  the VM created (the splash screen shown once its library is
//       loaded, as java shows it) and the packaged classes defined
//   19  the image released (always)
//   20  the main jar's manifest applied, then the entry call
//   20a the start-up archive published (always)
//   21  the error reported, save where the run ends as java's
//   22  the exit procedure (always)
#include "launch/launch.h"

#include <cstdio>
#include <cstdlib>

#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/switches.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "control/control.h"
#include "discovery/discovery.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"
#include "environment/extract.h"
#include "environment/run_dir.h"
#include "errors/report.h"
#include "jvm/entry_call.h"
#include "jvm/payload_classes.h"
#include "jvm/stack_size.h"
#include "jvm/vm_create.h"
#include "jvm/vm_state.h"
#include "launch/carried_jars.h"
#include "launch/carried_runtime.h"
#include "launch/carried_tree.h"
#include "launch/command_line.h"
#include "launch/launch_texts.h"
#include "launch/main_manifest.h"
#include "jvm/launcher_agent.h"
#include "launch/options_file.h"
#include "launch/options_file_texts.h"
#include "launch/shutdown.h"
#include "launch/splash.h"
#include "launch/startup_archive.h"
#include "launch/stages.h"
#include "launch/sweep.h"
#include "format/blocks.h"
#include "format/format_texts.h"
#include "format/package.h"
#include "format/records.h"

char16_t* module_path_text;
char16_t* exe_dir = const_cast<char16_t*>(FALLBACK_CURRENT_DIR);
char16_t* resource_dir;
char16_t* resource_dir_identity;
uint8_t abort_quiet_flag;

static char16_t* error;

// Values of the sequence, kept here so each stage is a short function.
static char16_t* exe_name;
static const uint8_t* image;
static int32_t image_size;
static const uint8_t** block_table;
static int32_t found;
static char* settings;
static char16_t* z_list;
static char16_t* class_path_option;
static char16_t* library_path_option;
static char16_t* jvm_path;
static char16_t* jar_dir;
// The carried application directory: none without A blocks.
static char16_t* app_dir;
// The carried runtime image's home: none without R blocks or with the switch.
static char16_t* runtime_home;
// The extracted installer: none until a J block was written.
static char16_t* installer_path;
// The options beside the executable: no path when the package says off.
static OptionsFile options_file;

static void trace_start_facts(int32_t argc, char16_t** argv) {
  TRACE_STORED(launch_texts::trace_display_name.bytes, display_name());
  TRACE_STORED(launch_texts::trace_built_in_name.bytes, built_in_exe_name());
  for (int32_t i = 0; i < argc; ++i) TRACE_STORED(launch_texts::trace_argument.bytes, i, argv[i]);
}

// The system's error text is read before the trace line, whose own calls
// would replace the failed call's error code.
static void find_module_path() {
  module_path_text = module_path(nullptr);
  if (!module_path_text) error = format_stored(launch_texts::module_path_failure.bytes, system_error_text());
}

static void name_executable() {
  exe_name = const_cast<char16_t*>(built_in_exe_name());
  if (!error) split_module_path(module_path_text, &exe_dir, &exe_name);
}

static bool image_mapped;

static void map_image() {
  image_size = map_executable(module_path_text, &image);
  image_mapped = true;
  if (image_size < 0) error = format_stored(format_texts::open_failure.bytes, exe_name, system_error_text());
  if (image_size >= 0) error = check_file_size(image_size, exe_name);
}

// The package read: its stages run once, before the command line's
// switches when it must know the settings first, else in the launch.
static bool package_read;

static void read_package() {
  if (package_read) return;
  package_read = true;
  find_module_path();
  name_executable();
  if (!error) map_image();
  if (!error) error = make_block_table(&block_table);
  if (!error) error = collect_blocks(image, image_size, block_table, &found, exe_name);
  if (!error) error = read_settings(block_table, found, &settings);
}

// What the reading found, traced once the switches are known.
static void trace_package() {
  TRACE_STORED(launch_texts::trace_module_path.bytes, module_path_text ? module_path_text : u"");
  TRACE_STORED(launch_texts::trace_exe_dir.bytes, exe_dir);
  TRACE_STORED(launch_texts::trace_exe_name.bytes, exe_name);
  if (image_mapped) TRACE_STORED(format_texts::trace_file_size.bytes, image_size);
}

bool package_allows_switches() {
  read_package();
  char16_t* setting = settings ? stored_setting(settings, launch_texts::key_switches.bytes, nullptr) : nullptr;
  char16_t* off = unscramble_text16(launch_texts::switches_off.bytes);
  bool allowed = setting == nullptr || !equals_16(setting, off);
  tracked_free(off, __LINE__);
  tracked_free(setting, __LINE__);
  return allowed;
}

static void read_launch_settings() {
  char16_t* traced = nullptr;
  if (trace_flag) traced = stored_setting(settings, format_texts::key_traced.bytes, "");
  TRACE_STORED(launch_texts::trace_traced_key.bytes, traced);
  // A 32-bit process needs a cap its address space can give; a 64-bit
  // VM sizes its heap from the machine's memory, as under java.
  const char* fallback = sizeof(void*) == 4 ? format_texts::default_heap.bytes : nullptr;
  if (!heap_size_text) heap_size_text = stored_setting(settings, format_texts::key_heap.bytes, fallback);
}

// The run's directory. The RunName is the one the directory took, so the channel's
// objects and the cleanup copy follow it; the leftovers of runs that are
// over go once this run has a directory of its own.
static void make_run_dir() {
  RunDir made = make_resource_dir(make_run_name());
  error = made.error;
  if (made.dir == nullptr) return;
  run_name = made.name;
  resource_dir = made.dir;
  resource_dir_identity = made.identity;
  if (trace_flag) trace("RESDIR=%s", resource_dir);
  if (made.in_base) sweep_leftover_runs(made.name);
}

// The environment, each step under its own condition.
static void shape_environment() {
  PreparedEnvironment prepared;
  prepare_environment(settings, resource_dir, exe_dir, module_path_text, {jar_dir, app_dir}, &error, &prepared);
  class_path_option = prepared.class_path_option;
  library_path_option = prepared.library_path_option;
  if (prepared.abort_quiet) abort_quiet_flag = 1;
}

static void prepare_payload_files() {
  z_list = build_z_list(block_table, found, image);
  // Every record is checked before the first file is written.
  error = check_file_records(block_table, found, exe_name, resource_dir);
  if (!error) error = extract_files(block_table, found, resource_dir, &installer_path);
}

char16_t* find_runtime(const char* settings8, const char16_t* exe_dir16, const char16_t* exe_name16,
                       char16_t* jvm_path_switch16, char16_t** installer16, char16_t** error) {
  *error = nullptr;
  RuntimeSearch search;
  char16_t* path = find_jvm(settings8, exe_dir16, jvm_path_switch16, &search);
  if (path != nullptr) return path;
  // A switch directory without a library is the user's mistake, not a
  // missing runtime: no installer for it.
  bool ran = search.switch_home == nullptr && run_installer(*installer16, true);
  if (ran) path = search_again(&search);
  if (path != nullptr) return path;
  // The report then offers the download page, not the same installer.
  if (ran) *installer16 = nullptr;
  *error = no_runtime_message(&search, exe_name16, ran);
  return nullptr;
}

// Before the VM: the class path names the executable and the run's
// directory, which the VM decodes in the locale's character set.
static void check_locale() {
  const char16_t* paths[] = {module_path_text, resource_dir};
  for (const char16_t* path : paths) {
    if (error == nullptr && path != nullptr && !locale_can_name(path))
      error = format_stored(launch_texts::locale_cannot_name.bytes, path);
  }
}

static void show_package_splash() { show_splash(settings, jvm_path, resource_dir, jar_dir); }

// Unless the package says no, the administrator's options, after its own.
static void read_beside_options() {
  char16_t* setting = stored_setting(settings, format_texts::key_options_file.bytes, nullptr);
  char* off = unscramble_text(options_file_texts::setting_off.bytes);
  bool is_off = setting != nullptr && equals_8_16(off, setting);
  tracked_free(off, __LINE__);
  tracked_free(setting, __LINE__);
  if (is_off) {
    TRACE_STORED(options_file_texts::trace_off.bytes);
    return;
  }
  options_file.path = options_file_path(exe_dir, exe_name);
  error = read_options_file(&options_file, {exe_dir, app_dir, resource_dir});
  if (!error) set_file_options(options_file.options, options_file.count);
  set_beside_options(options_file.options, options_file.count);
}

// A VM that refused to start and named an option of the file: the
// administrator's line, not the runtime, is what to fix.
static void name_refused_line() {
  int32_t i = refused_option(options_file, kept_vm_text());
  if (i < 0) return;
  tracked_free(error, __LINE__);
  error = format_stored(options_file_texts::vm_refused.bytes, options_file.lines[i], options_file.path,
                        options_file.options[i]);
}

// A VM that gave up while it started (a heap too small to start with): the
// line it names, or the file and the VM's last line.
static char16_t* abort_with_file_options(const char* vm_text8) {
  int32_t i = refused_option(options_file, vm_text8);
  if (i >= 0)
    return format_stored(options_file_texts::vm_refused.bytes, options_file.lines[i], options_file.path,
                         options_file.options[i]);
  char* last = last_line(vm_text8);
  char16_t* message = format_stored(options_file_texts::vm_gave_up.bytes, options_file.path, last);
  tracked_free(last, __LINE__);
  return message;
}

// The VM, named after the application as java names it, then
// the packaged classes while the image is mapped.
static void start_vm(int32_t argc, char16_t** argv) {
  char16_t* extra = stored_setting(settings, format_texts::key_extra_options.bytes, nullptr);
  if (extra && app_dir) extra = expand_stored(extra, environment_texts::token_app_dir.bytes, app_dir);
  char16_t* main_class = stored_setting(settings, format_texts::key_main_class.bytes, nullptr);
  if (main_class) set_java_command(main_class, argc, argv);
  tracked_free(main_class, __LINE__);
  // The copy that assembles a start-up archive shows no window.
  if (!assemble_flag) set_before_creation(show_package_splash);
  keep_vm_text(options_file.count > 0);
  abort_while_kept = &abort_with_file_options;
  error = create_vm(jvm_path, class_path_option, library_path_option, extra, exe_dir, resource_dir,
                    {&exit_hook, &abort_hook, &vfprintf_hook});
  keep_vm_text(false);
  if (error && options_file.count > 0) name_refused_line();
  if (!error) error = define_payload(block_table, found, jvm_path, module_path_text);
}

// The entry call, with the control channel serving beside it.
static void call_application(int32_t argc, char16_t** argv) {
  // What the main jar's manifest asks, before its main class even loads, as under java.
  error = apply_main_manifest(settings, jar_dir, app_dir);
  EntryCall call;
  if (!error) error = prepare_entry(argc, argv, jvm_path, settings, z_list, module_path_text, resource_dir, &call);
  if (!error) {
    start_thread(control_thread);
    error = call_entry(call, jvm_path);
  }
  withdraw_java_vm();
}

static void release_image() {
  tracked_free(block_table, __LINE__);
  block_table = nullptr;
  unmap_executable();
}

// Where a run ends as java's (ENDS_AS_JAVA): after an uncaught exception,
// whose trace the thread's handler printed, an agent that failed, whose
// line java's words were, and a VM that would not start and said why,
// java's status and no report.
static bool ended_as_java() {
  int32_t number = leading_number(error);
  return ENDS_AS_JAVA && (number == UNCAUGHT_NUMBER || number == AGENT_FAILED_NUMBER ||
                          (number == NOT_CREATED_NUMBER && vm_has_spoken));
}

// The user's arguments, for the stages on the VM's thread.
static int32_t user_argc;
static char16_t** user_argv;

// Stages 18 to 22.
[[noreturn]] static void finish_launch(void*) {
  if (jvm_path && !error) start_vm(user_argc, user_argv);
  if (jvm_path && !error) confirm_startup_archive();
  release_image();
  // The assembling copy's VM ends the process; one that returns runs nothing.
  if (!error && !assemble_flag) call_application(user_argc, user_argv);
  publish_startup_archive();
  int32_t status = ended_as_java() ? JAVA_FAILURE_EXIT : leading_number(error);
  if (error && !ended_as_java()) present_error(error, installer_path);
  exit_procedure(status);
}

// The VM's main thread takes the stack it runs on as it finds it, so the
// VM is created and main called on a thread of the size java would give
// (-Xss, else the VM's default); where none starts, here.
static void start_vm_thread() {
  char16_t* extra = stored_setting(settings, format_texts::key_extra_options.bytes, nullptr);
  // The options file's come after jvm.options, so its -Xss is the last.
  for (int32_t i = 0; i < options_file.count; ++i) {
    if (asked_stack_bytes(options_file.options[i]) == 0) continue;
    char16_t* joined = format_text("%s \"%s\"", extra ? extra : u"", options_file.options[i]);
    tracked_free(extra, __LINE__);
    extra = joined;
  }
  int64_t stack = main_stack_bytes(jvm_path, extra);
  tracked_free(extra, __LINE__);
  if (!run_on_new_thread(finish_launch, nullptr, stack)) finish_launch(nullptr);
}

void launch(int32_t argc, char16_t** argv) {
  trace_start_facts(argc, argv);
  read_package();
  trace_package();
  if (settings) read_launch_settings();
  if (settings) make_run_dir();
  // The switch comes before the carried runtime, which is then not written.
  if (!error && !jvm_path_switch)
    runtime_home = provide_runtime(block_table, found, settings, resource_dir, exe_name, &error);
  if (!error) jar_dir = provide_jars(block_table, found, settings, resource_dir, exe_name, &error);
  if (!error) app_dir = provide_app(block_table, found, settings, resource_dir, exe_name, &error);
  shape_environment();
  if (!error) prepare_payload_files();
  if (!error && runtime_home) jvm_path = carried_runtime_library(runtime_home, &error);
  else if (!error) jvm_path = find_runtime(settings, exe_dir, exe_name, jvm_path_switch, &installer_path, &error);
  if (jvm_path) check_locale();
  if (jvm_path && !error) read_beside_options();
  if (jvm_path && !error) plan_startup_archive(settings, jvm_path, class_path_option, jar_dir ? jar_dir : app_dir, resource_dir);
  user_argc = argc;
  user_argv = argv;
  if (jvm_path && !error) start_vm_thread();
  finish_launch(nullptr);
}
