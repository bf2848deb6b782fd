#include "jvm/vm_create.h"

#include <jni.h>

#include "base/entries.h"
#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/switches.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/tokenize.h"
#include "base/trace.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"
#include "jvm/jvm_texts.h"
#include "jvm/stack_size.h"
#include "jvm/vm_options.h"
#include "jvm/vm_state.h"

namespace {

// Kept for the life of the process, as the VM may read them at any time.
JavaVMOption options[VM_OPTION_SLOTS];
char* java_command;
char* launcher_options[LAUNCHER_VM_OPTIONS];
char* file_options[MAX_FILE_VM_OPTIONS];
int32_t file_option_count;

char* formatted_option(const char* stored_format8, const char16_t* value16) {
  char16_t* text = format_stored(stored_format8, value16);
  char* option = vm_option_text(text);
  tracked_free(text, __LINE__);
  return option;
}

// MiB, or a share of the memory ("50%"), which runtimes before Java 10
// (and 8u191) do not know and skip, as the VM ignores options it does not
// recognise: they size the heap themselves.
char* heap_option(const char16_t* heap16) {
  int32_t n = length_16(heap16);
  if (heap16[n - 1] != u'%') return formatted_option(jvm_texts::heap_format.bytes, heap16);
  char16_t* share = format_text("%*.*s", n - 1, n - 1, heap16);
  char* option = formatted_option(jvm_texts::heap_share_format.bytes, share);
  tracked_free(share, __LINE__);
  return option;
}

void set_hook(int32_t slot, const char* stored_name8, void* hook) {
  options[slot].optionString = unscramble_text(stored_name8);
  options[slot].extraInfo = hook;
}

// One of java's module options that takes its value as the next word.
bool spaced_module_option(const char16_t* token16) {
  char16_t* list = format_stored(jvm_texts::spaced_module_options.bytes);
  char16_t* word = format_text(" %s ", token16);
  const bool found = find_16(list, word) >= 0;
  tracked_free(list, __LINE__);
  tracked_free(word, __LINE__);
  return found;
}

// The option and its value as one, as java passes them to the VM.
char16_t* joined_module_option(const char16_t* option16, const char16_t* value16) {
  char16_t* short_form = format_stored(jvm_texts::short_module_path.bytes);
  char16_t* name = equals_16(option16, short_form) ? format_stored(jvm_texts::long_module_path.bytes)
                                                   : copy_text(option16);
  char16_t* joined = format_stored(jvm_texts::joined_option_format.bytes, name, value16);
  tracked_free(short_form, __LINE__);
  tracked_free(name, __LINE__);
  return joined;
}

// Fills the options from `first` on with the extra ones; the count of all
// options, or -1 with `*error` set when there are more than the table holds.
int32_t add_extra_options(int32_t first, const char16_t* extra16, const char16_t* exe_dir16,
                          const char16_t* resource_dir16, const char16_t* home16, char16_t** error) {
  TRACE_STORED(jvm_texts::trace_extra.bytes, extra16);
  char16_t* e = expand_stored(copy_text(extra16), environment_texts::token_exe_dir.bytes, exe_dir16);
  e = expand_stored(e, environment_texts::token_resource_dir.bytes, resource_dir16);
  e = expand_stored(e, jvm_texts::token_runtime_home.bytes, home16);
  char16_t* tokens[TOKEN_SLOTS];
  int32_t k = tokenize(e, tokens);
  tracked_free(e, __LINE__);
  // The tokenizer stops at 99, so more than 94 shows as more than 94.
  if (k > MAX_EXTRA_VM_OPTIONS) {
    *error = format_stored(jvm_texts::too_many_options.bytes, k);
    return -1;
  }
  // A module option and its value, written as java's users write them
  // ("--module-path DIR"), make one option.
  int32_t n = first;
  for (int32_t i = 0; i < k; ++i, ++n) {
    char16_t* joined = i + 1 < k && spaced_module_option(tokens[i]) ? joined_module_option(tokens[i], tokens[i + 1]) : nullptr;
    if (joined != nullptr) ++i;
    options[n].optionString = vm_option_text(joined != nullptr ? joined : tokens[i]);
    options[n].extraInfo = nullptr;
    if (joined != nullptr) tracked_free(joined, __LINE__);
    TRACE_STORED(jvm_texts::trace_extra_option.bytes, n - first, options[n].optionString);
  }
  return n;
}

// The fixed options; their count. An empty library path is left out: the
// JDK reads "-Djava.library.path=" as the current directory, so a library
// would load from wherever the user stands, where java itself finds none.
int32_t add_fixed_options(const char16_t* class_path16, const char16_t* library_path16, const VmHooks& hooks) {
  int32_t n = 0;
  options[n++] = {formatted_option(jvm_texts::class_path_format.bytes, class_path16), nullptr};
  if (library_path16 != nullptr && library_path16[0] != 0) {
    options[n++] = {formatted_option(jvm_texts::library_path_format.bytes, library_path16), nullptr};
  }
  set_hook(n++, jvm_texts::hook_exit.bytes, reinterpret_cast<void*>(hooks.exit));
  set_hook(n++, jvm_texts::hook_abort.bytes, reinterpret_cast<void*>(hooks.abort));
  set_hook(n++, jvm_texts::hook_vfprintf.bytes, reinterpret_cast<void*>(hooks.vfprintf));
  const char16_t* heap = heap_size_text ? heap_size_text : u"";
  TRACE_STORED(jvm_texts::trace_heap.bytes, heap);
  if (heap[0] != 0) options[n++] = {heap_option(heap), nullptr};
  return n;
}

// The library's dependencies lie beside it in the bin directory: it loads
// while that is both the current and the DLL directory, reset right after.
Handle load_from_bin_dir(const char16_t* jvm_path16, const char16_t* home16) {
  char16_t* saved = current_dir();
  char16_t* bin = format_stored(platform_texts::bin_dir_format.bytes, home16);
  if (trace_flag) trace("java.bin.dir=%s", bin);
  set_current_dir(bin);
  set_dll_directory(bin);
  Handle library = load_library(jvm_path16);
  set_dll_directory(nullptr);
  set_current_dir(saved);
  // `saved` is not freed: when the directory cannot be read it is the
  // static fallback text, which is no block to free.
  tracked_free(bin, __LINE__);
  return library;
}

// A 32-bit process holds at most this much heap in one piece beside the
// VM, its libraries and the mapped package.
constexpr int32_t MAX_32BIT_HEAP_MB = 1536;

// The creation's failure; on 32 bits a heap asked for beyond what the
// address space can give is the likely reason, and is named.
char16_t* creation_failure(int error, const char16_t* jvm_path16) {
  const char16_t* heap = heap_size_text ? heap_size_text : u"";
  int32_t mb = 0;
  for (int32_t i = 0; heap[i] >= u'0' && heap[i] <= u'9' && mb <= MAX_32BIT_HEAP_MB; ++i) mb = mb * 10 + (heap[i] - u'0');
  const bool percent = heap[0] != 0 && heap[length_16(heap) - 1] == u'%';
  if (sizeof(void*) == 4 && !percent && mb > MAX_32BIT_HEAP_MB)
    return format_stored(jvm_texts::creation_failed_heap.bytes, error, jvm_path16, heap, MAX_32BIT_HEAP_MB);
  return format_stored(jvm_texts::creation_failed.bytes, error, jvm_path16);
}

void* export_of(Handle library, const char* stored_name8) {
  if (library == nullptr) return nullptr;
  char* name = unscramble_text(stored_name8);
  void* entry = library_entry(library, name);
  tracked_free(name, __LINE__);
  return entry;
}

// The Invocation API's arguments of version 1.1, which HotSpot still
// answers with the stack of a Java thread: it reads the version and writes
// the version and the stack size; the rest is room it never touches.
struct InitArgs11 {
  jint version;
  void* properties;
  jint check_source;
  jint native_stack_size;
  jint java_stack_size;
  void* room[16];
};

constexpr jint JNI_VERSION_11 = 0x00010001;

void (*before_creation)();

}  // namespace

void set_before_creation(void (*hook)()) { before_creation = hook; }

int64_t vm_default_stack_bytes(const char16_t* jvm_path16) {
  char16_t* home = library_dir(jvm_path16);
  if (home == nullptr) return 0;
  Handle library = load_from_bin_dir(jvm_path16, home);
  tracked_free(home, __LINE__);
  auto defaults = reinterpret_cast<jint(JNICALL*)(void*)>(export_of(library, jvm_texts::defaults_export.bytes));
  if (defaults == nullptr) return 0;
  InitArgs11 args = {};
  args.version = JNI_VERSION_11;
  defaults(&args);
  return args.java_stack_size > 0 ? args.java_stack_size : 0;
}

void set_launcher_options(const char16_t* const* given16, int32_t count) {
  bool ended = false;
  for (int32_t i = 0; i < LAUNCHER_VM_OPTIONS; ++i) {
    ended = ended || i >= count || given16[i] == nullptr;
    tracked_free(launcher_options[i], __LINE__);
    launcher_options[i] = ended ? nullptr : vm_option_text(given16[i]);
  }
}

void set_file_options(const char16_t* const* given16, int32_t count) {
  for (int32_t i = 0; i < file_option_count; ++i) tracked_free(file_options[i], __LINE__);
  file_option_count = count < MAX_FILE_VM_OPTIONS ? count : MAX_FILE_VM_OPTIONS;
  for (int32_t i = 0; i < file_option_count; ++i) file_options[i] = vm_option_text(given16[i]);
}

void set_java_command(const char16_t* main_class16, int32_t argc, char16_t** argv) {
  char16_t* head = format_stored(jvm_texts::java_command_format.bytes, main_class16);
  // Measured first and copied once: every argument may come, thousands of them.
  int64_t units = length_16(head);
  for (int32_t i = 0; i < argc; ++i) units += 1 + length_16(argv[i]);
  char16_t* text = static_cast<char16_t*>(tracked_alloc(units < INT32_MAX / 2 ? int32_t(2 * units + 2) : -1));
  int32_t at = length_16(head);
  copy_bytes(text, head, 2 * at);
  tracked_free(head, __LINE__);
  for (int32_t i = 0; i < argc; ++i) {
    text[at++] = u' ';
    int32_t n = length_16(argv[i]);
    copy_bytes(text + at, argv[i], 2 * n);
    at += n;
  }
  text[at] = 0;
  bool lossy = false;
  tracked_free(java_command, __LINE__);
  java_command = code_page_text(text, &lossy);
  tracked_free(text, __LINE__);
}

char16_t* create_vm(const char16_t* jvm_path16, const char16_t* class_path16, const char16_t* library_path16,
                    const char16_t* extra_options16, const char16_t* exe_dir16, const char16_t* resource_dir16,
                    const VmHooks& hooks) {
  char16_t* home = library_dir(jvm_path16);
  if (home == nullptr) return format_stored(platform_texts::path_unusable.bytes, jvm_path16);
  TRACE_STORED(jvm_texts::trace_jvm_path.bytes, jvm_path16);
  TRACE_STORED(jvm_texts::trace_runtime_home.bytes, home);
  TRACE_STORED(jvm_texts::trace_class_path_option.bytes, class_path16);
  TRACE_STORED(jvm_texts::trace_library_path_option.bytes, library_path16);

  int32_t n = add_fixed_options(class_path16, library_path16, hooks);
  for (int32_t i = 0; i < LAUNCHER_VM_OPTIONS && launcher_options[i] != nullptr; ++i) {
    TRACE_STORED(jvm_texts::trace_launcher_option.bytes, launcher_options[i]);
    options[n++] = {launcher_options[i], nullptr};
  }
  if (extra_options16 != nullptr) {
    char16_t* error = nullptr;
    n = add_extra_options(n, extra_options16, exe_dir16, resource_dir16, home, &error);
    if (n < 0) return error;
  }
  for (int32_t i = 0; i < file_option_count; ++i) {
    TRACE_STORED(jvm_texts::trace_file_option.bytes, i, file_options[i]);
    options[n++] = {file_options[i], nullptr};
  }
  if (java_command != nullptr) {
    TRACE_STORED(jvm_texts::trace_java_command.bytes, java_command);
    options[n++] = {java_command, nullptr};
  }
  JavaVMInitArgs args;
  args.version = JNI_VERSION_1_2;
  args.nOptions = n;
  args.options = options;
  args.ignoreUnrecognized = JNI_TRUE;

  Handle library = load_from_bin_dir(jvm_path16, home);
  // Looked up even when creation fails below: nothing else needs it then.
  thread_dump_entry = reinterpret_cast<ThreadDumpEntry>(export_of(library, platform_texts::dump_export.bytes));
  auto create = reinterpret_cast<decltype(&JNI_CreateJavaVM)>(export_of(library, jvm_texts::create_export.bytes));
  if (create == nullptr) return format_stored(jvm_texts::missing_export.bytes, jvm_path16);
  if (before_creation != nullptr) before_creation();
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  jint r = create(&vm, reinterpret_cast<void**>(&env), &args);
  if (r < 0) return creation_failure(int(r), jvm_path16);
  java_vm = vm;
  main_env = env;
  // Beyond the creation's own trace lines: with it the trace tells the VM's
  // time from the launcher's before and after it.
  TRACE_STORED(jvm_texts::trace_vm_created.bytes);
  return nullptr;
}
