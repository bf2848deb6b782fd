// The system call layer on Linux. Names cross the boundary as UTF-8; file
// descriptors and process ids travel as Handles.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <pthread.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/tokenize.h"

extern char** environ;

// Linux names are UTF-8 throughout; there is no narrow form to fall back to.
WideMode wide_mode_cache = WIDE_YES;

namespace {

// A system call on a UTF-8 copy of the path.
template <typename Call>
int call_on_path(const char16_t* path16, Call call) {
  char* path8 = utf8_text(path16);
  int r = call(path8);
  int error = errno;
  tracked_free(path8, __LINE__);
  errno = error;
  return r;
}

char16_t* absolute_variable(const char* name8) {
  const char* value = getenv(name8);
  return value != nullptr && value[0] == '/' ? utf16_text(value) : nullptr;
}

}  // namespace

bool wide_mode() { return true; }

// Global and resolved at once, as the JDK's own tools load it: the VM's
// libraries look up its symbols, and a missing one fails here, not later.
Handle load_library(const char16_t* path16) {
  char* path8 = utf8_text(path16);
  void* library = dlopen(path8, RTLD_NOW | RTLD_GLOBAL);
  tracked_free(path8, __LINE__);
  return library;
}

void* library_entry(Handle library, const char* name8) {
  if (library == nullptr) return nullptr;
  return dlsym(library, name8);
}

// A JVM on Linux reads its options as UTF-8: every text has a form there.
char* code_page_text(const char16_t* text16, bool* lossy) {
  *lossy = false;
  return utf8_text(text16);
}

// The locale the VM will take (it sets the environment's own), asked
// without changing the launcher's.
bool locale_can_name(const char16_t* path16) {
  char* bytes = utf8_text(path16);
  bool ascii = true;
  for (const char* p = bytes; *p != 0; ++p) ascii = ascii && uint8_t(*p) < 0x80;
  bool named = ascii;
  locale_t user = ascii ? locale_t(0) : newlocale(LC_CTYPE_MASK, "", locale_t(0));
  if (user != locale_t(0)) {
    locale_t before = uselocale(user);
    named = mbstowcs(nullptr, bytes, 0) != size_t(-1);
    uselocale(before);
    freelocale(user);
  }
  tracked_free(bytes, __LINE__);
  return named;
}

// Linux file systems keep no second, shorter name.
char16_t* short_path(const char16_t*) { return nullptr; }

// The kernel's own link to the running program, whatever its path holds.
char16_t* executable_alias(const char16_t*) { return copy_text(u"/proc/self/exe"); }

char16_t* temp_dir() {
  char16_t* dir = absolute_variable("TMPDIR");
  return dir ? dir : const_cast<char16_t*>(FALLBACK_TEMP_DIR);
}

// The kernel's link to the running image; `module` is always this process.
char16_t* module_path(Handle) {
  char buffer[SYSCALL_BUFFER_UNITS];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer));
  if (n <= 0 || n >= ssize_t(sizeof(buffer))) return nullptr;
  buffer[n] = 0;
  return utf16_text(buffer);
}

char16_t* current_dir() {
  char buffer[SYSCALL_BUFFER_UNITS];
  if (getcwd(buffer, sizeof(buffer)) == nullptr) return const_cast<char16_t*>(FALLBACK_CURRENT_DIR);
  return utf16_text(buffer);
}

int32_t set_current_dir(const char16_t* path16) {
  return call_on_path(path16, [](const char* p) { return chdir(p); }) == 0 ? 1 : 0;
}

// The user's own: a run's directories are nobody else's to read.
int32_t create_dir(const char16_t* path16) {
  return call_on_path(path16, [](const char* p) { return mkdir(p, 0700); }) == 0 ? 1 : 0;
}

// Hidden is a name's property here (a leading dot), not an attribute, so
// only the path's existence decides.
int32_t set_attributes(const char16_t* path16, uint32_t) { return path_exists(path16) ? 1 : 0; }

uint32_t get_attributes(const char16_t* path16) {
  struct stat s;
  if (call_on_path(path16, [&s](const char* p) { return stat(p, &s); }) != 0) return NO_ATTRIBUTES;
  constexpr uint32_t ATTRIBUTE_NORMAL = 0x80;
  uint32_t attributes = S_ISDIR(s.st_mode) ? ATTRIBUTE_DIRECTORY : ATTRIBUTE_NORMAL;
  int32_t last = find_last_16(path16, PATH_SEPARATOR_TEXT);
  if (path16[last + 1] == u'.') attributes |= ATTRIBUTE_HIDDEN;
  return attributes;
}

// Descriptors of the launcher's own files are not handed to the processes
// it starts.
Handle open_file(const char16_t* path16, FileUse use) {
  int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
  mode_t mode = use == FILE_CREATE_OWN_PROGRAM ? 0700 : 0600;
  if (use == FILE_READ_EXISTING) flags = O_RDONLY;
  if (use == FILE_WRITE_NEW) flags = O_RDWR | O_CREAT | O_TRUNC;
  int fd = call_on_path(path16, [flags, mode](const char* p) { return open(p, flags | O_CLOEXEC, mode); });
  return fd < 0 ? HULL_INVALID_HANDLE : reinterpret_cast<Handle>(intptr_t(fd));
}

// The command line split as the launcher splits its own on Windows, so one
// text serves both systems: `argv`, of TOKEN_SLOTS + 1, NULL-ended, its
// words new texts; returns their count.
int32_t command_words(const char16_t* command_line16, char** argv) {
  char16_t* tokens16[TOKEN_SLOTS];
  int32_t n = tokenize(command_line16, tokens16);
  if (n < 0) n = 0;
  for (int32_t i = 0; i < n; ++i) argv[i] = utf8_text(tokens16[i]);
  argv[n] = nullptr;
  return n;
}

void free_words(char** argv, int32_t n) {
  for (int32_t i = 0; i < n; ++i) tracked_free(argv[i], __LINE__);
}

// Our environment for a child, with `variable` ("NAME=value") added in
// place of any of its name: a new NULL-ended array whose texts are ours,
// but for the added one (`*added`, freed by the caller). Without a
// variable, the environment itself.
char** child_environment(const char16_t* variable16, char** added) {
  *added = nullptr;
  if (variable16 == nullptr) return environ;
  *added = utf8_text(variable16);
  int32_t name = find_8(*added, "=") + 1;
  int32_t n = 0;
  while (environ[n] != nullptr) ++n;
  char** env = static_cast<char**>(tracked_alloc(int32_t(sizeof(char*)) * (n + 2)));
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (name <= 0 || strncmp(environ[i], *added, size_t(name)) != 0) env[k++] = environ[i];
  }
  env[k++] = *added;
  env[k] = nullptr;
  return env;
}

void free_environment(char** env, char* added) {
  if (env != environ) tracked_free(env, __LINE__);
  tracked_free(added, __LINE__);
}

// The child gets our environment and our standard streams; a stream this
// process has already closed is given to it as /dev/null, so its first
// file cannot land on descriptor 1 or 2.
Handle start_process(const char16_t* command_line16, const char16_t* variable16, bool own_session) {
  char* argv[TOKEN_SLOTS + 1];
  int32_t n = command_words(command_line16, argv);
  if (n < 1) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0)
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_session) {
    // A signal sent to our group while the child still belongs to it (before
    // its setsid) would be delivered once it runs: it starts with those a
    // terminal or a harness sends blocked, so none can end it.
    sigset_t blocked;
    sigemptyset(&blocked);
    const int kept_off[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int signal : kept_off) sigaddset(&blocked, signal);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  }
  pid_t pid = 0;
  char* added = nullptr;
  char** env = child_environment(variable16, &added);
  int r = posix_spawn(&pid, argv[0], &actions, &attributes, argv, env);
  free_environment(env, added);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  free_words(argv, n);
  if (r != 0) {
    errno = r;
    return nullptr;
  }
  return reinterpret_cast<Handle>(intptr_t(pid));
}

namespace {
constexpr int DETACHED_NICENESS = 10;
}  // namespace

bool start_detached(const char16_t* command_line16, const char16_t* output16, const char16_t* variable16) {
  char* argv[TOKEN_SLOTS + 1];
  int32_t n = command_words(command_line16, argv);
  if (n < 1) return false;
  char* output8 = utf8_text(output16);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output8, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  char* added = nullptr;
  char** env = child_environment(variable16, &added);
  int r = posix_spawn(&pid, argv[0], &actions, &attributes, argv, env);
  free_environment(env, added);
  // Work in the background: a run the user starts meanwhile comes first.
  if (r == 0) setpriority(PRIO_PROCESS, id_t(pid), DETACHED_NICENESS);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  tracked_free(output8, __LINE__);
  free_words(argv, n);
  if (r != 0) errno = r;
  return r == 0;
}

bool random_bytes(uint8_t* out, int32_t n) {
  while (n > 0) {
    ssize_t got = getrandom(out, size_t(n), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= int32_t(got);
  }
  return true;
}

char16_t* system_error_text() {
  int code = errno;
  char16_t* description16 = utf16_text(strerror(code));
  char16_t* text16 = format_text("0x%08x: %s", unsigned(code), description16);
  tracked_free(description16, __LINE__);
  return text16;
}

namespace {

struct ThreadBody {
  void (*body)(void*);
  void* argument;
};

void* run_body(void* start) {
  ThreadBody* b = static_cast<ThreadBody*>(start);
  b->body(b->argument);
  return nullptr;
}

}  // namespace

// As java starts the thread it creates the VM on: the size as asked (a
// size the library refuses leaves its default), and no guard page of the
// library's, since HotSpot lays its own guard zones over a Java thread's
// stack.
bool run_on_new_thread(void (*body)(void* argument), void* argument, int64_t stack_bytes) {
  ThreadBody start = {body, argument};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (stack_bytes > 0 && uint64_t(stack_bytes) <= SIZE_MAX) pthread_attr_setstacksize(&attributes, size_t(stack_bytes));
  pthread_attr_setguardsize(&attributes, 0);
  pthread_t thread;
  int r = pthread_create(&thread, &attributes, run_body, &start);
  pthread_attr_destroy(&attributes);
  if (r != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}
