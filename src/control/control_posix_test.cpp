#include "control/control.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "base/dump_output.h"
#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "base/tokenize.h"
#include "control/channel_posix.h"
#include "control/client.h"
#include "control/control_texts.h"
#include "environment/run_dir.h"
#include "jvm/vm_state.h"
#include "support/fake_vm.h"

namespace fs = std::filesystem;

namespace {

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string u8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += char(c);
  return out;
}
std::u16string plain16(const char* stored) { return u16(unscramble_text(stored)); }

using namespace hull_test;

// The fake VM's calls and dump text by this file's names.
FakeVmCalls& calls = fake_vm_calls;
const char* const dump_text = fake_dump_text;

// A RunName of the test's own: POSIX names are machine-wide.
std::u16string fresh_run_name() { return hull_test::fresh_run_name(200); }

std::string object_name(ChannelObject object, const std::u16string& run) {
  char name[CHANNEL_NAME_BYTES];
  EXPECT_TRUE(posix_object_name(object, run.c_str(), name));
  return name;
}

void remove_names(const std::u16string& run) {
  shm_unlink(object_name(CHANNEL_BLOCK, run).c_str());
  shm_unlink(object_name(CHANNEL_MUTEX, run).c_str());
  sem_unlink(object_name(CHANNEL_REQUEST_EVENT, run).c_str());
  sem_unlink(object_name(CHANNEL_ANSWER_EVENT, run).c_str());
}

// The channel thread of `run`; it serves for the rest of the test process.
std::thread* start_server(const std::u16string& run) {
  run_name = const_cast<char16_t*>((new std::u16string(run))->c_str());
  return new std::thread([] { control_thread(nullptr); });
}

std::u16string ask(const std::u16string& run, const std::u16string& request, AskResult expected = ASK_ANSWERED,
                   uint32_t timeout_ms = 10000) {
  char16_t answer[CONTROL_TEXT_UNITS];
  EXPECT_EQ(expected, ask_launcher(run.c_str(), request.c_str(), answer, timeout_ms)) << u8(request);
  return answer;
}

// Asked until it answers: the thread makes its objects after it starts.
void wait_until_serving(const std::u16string& run) {
  char16_t answer[CONTROL_TEXT_UNITS];
  std::u16string identity = plain16(control_texts::identity_word.bytes);
  for (int i = 0; i < 500; ++i) {
    if (ask_launcher(run.c_str(), identity.c_str(), answer, 1000) == ASK_ANSWERED) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FAIL() << "the channel of " << u8(run) << " never answered";
}

std::u16string identity_answer() {
  return std::u16string(built_in_exe_name()) + u" [PID=" + u16(std::to_string(getpid())) + u"]";
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PosixControl : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hull control-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
    install_fake_vm();
    run_ = fresh_run_name();
  }
  void TearDown() override {
    remove_fake_vm();
    remove_names(run_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void serve() {
    start_server(run_)->detach();
    wait_until_serving(run_);
  }

  fs::path dir_;
  std::u16string run_;
};

// The requests of the protocol and their answers through the POSIX
// objects: the dump into a quoted path with a blank, replacing a file
// there; no path, a directory that does not exist, a word in other case
// and an unknown word get the empty answer; without a VM the dump is
// refused and identity still answered.
TEST_F(PosixControl, RequestsAndAnswers) {
  serve();
  std::u16string dump = plain16(control_texts::dump_word.bytes);
  std::u16string identity = plain16(control_texts::identity_word.bytes);
  EXPECT_EQ(identity_answer(), ask(run_, identity + u" extra tokens"));

  fs::path file = dir_ / "stacks of app.txt";
  std::ofstream(file) << "an older and much longer content than the dump itself has, to be replaced............";
  EXPECT_EQ(u"OK", ask(run_, dump + u" \"" + u16(file.string()) + u"\""));
  EXPECT_EQ(dump_text, read_all(file));
  EXPECT_EQ(1, calls.attaches);
  EXPECT_EQ(1, calls.detaches);
  EXPECT_EQ(plain16(control_texts::thread_name.bytes), u16(calls.thread_name));

  EXPECT_EQ(u"", ask(run_, dump));
  EXPECT_EQ(u"", ask(run_, dump + u" \"" + u16((dir_ / "missing" / "x.txt").string()) + u"\""));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  std::u16string upper = identity;
  upper[0] = char16_t(upper[0] - 32);
  EXPECT_EQ(u"", ask(run_, upper));
  EXPECT_EQ(u"", ask(run_, u"no-such-command"));
  EXPECT_EQ(u"", ask(run_, u""));
  EXPECT_EQ(1, calls.dumps);

  java_vm = nullptr;
  EXPECT_EQ(u"", ask(run_, dump + u" \"" + u16(file.string()) + u"\""));
  EXPECT_EQ(identity_answer(), ask(run_, identity));
}

// Only a regular file takes a dump, and no path can hold the channel: a
// FIFO with no reader (whose open would wait for one), a FIFO whose reader
// never reads (whose write would wait at the VM's safepoint), a link to a
// file and a directory are all answered at once with the empty answer,
// and nothing reaches them. A dump into a file still works afterwards.
TEST_F(PosixControl, DumpsOnlyIntoARegularFile) {
  serve();
  std::u16string dump = plain16(control_texts::dump_word.bytes);
  fs::path target = dir_ / "target.txt";
  std::ofstream(target) << "kept";
  fs::create_directories(dir_ / "a directory");
  ASSERT_EQ(0, mkfifo((dir_ / "fifo alone").c_str(), 0600));
  ASSERT_EQ(0, mkfifo((dir_ / "fifo read by nobody").c_str(), 0600));
  int reader = open((dir_ / "fifo read by nobody").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::create_symlink(target, dir_ / "link");
  for (const char* name : {"fifo alone", "fifo read by nobody", "link", "a directory"}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(u"", ask(run_, dump + u" \"" + u16((dir_ / name).string()) + u"\"", ASK_ANSWERED, 5000)) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << name;
  }
  char byte;
  EXPECT_GE(0, read(reader, &byte, 1)) << "the FIFO got the dump";
  close(reader);
  EXPECT_EQ("kept", read_all(target));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(0, calls.dumps);
  EXPECT_EQ(u"OK", ask(run_, dump + u" \"" + u16((dir_ / "after.txt").string()) + u"\""));
  EXPECT_EQ(dump_text, read_all(dir_ / "after.txt"));
  struct stat made;
  ASSERT_EQ(0, stat((dir_ / "after.txt").c_str(), &made));
  EXPECT_EQ(0600u, made.st_mode & 0777);
}

// A path reaches the launcher as typed: quoted for its blanks, with a run
// of backslashes that ends it after the closing quote, where it cannot
// turn into a double quote. Read back by the launcher's tokenizer, and
// served into the file of that very name.
TEST_F(PosixControl, ADumpPathReachesTheLauncherAsTyped) {
  std::u16string dump = plain16(control_texts::dump_word.bytes);
  for (const char16_t* path : {u"stacks\\", u"/a b/stacks\\\\", u"/plain", u"/d\\ir/s", u"\\"}) {
    char16_t* request = dump_request(dump.c_str(), path);
    char16_t* tokens[TOKEN_SLOTS];
    ASSERT_EQ(2, tokenize(request, tokens)) << u8(request);
    EXPECT_EQ(std::u16string(path), std::u16string(tokens[1])) << u8(request);
    tracked_free(request, __LINE__);
  }
  serve();
  fs::path file = dir_ / "stacks\\";
  char16_t* request = dump_request(dump.c_str(), u16(file.string()).c_str());
  EXPECT_EQ(u"OK", ask(run_, request));
  tracked_free(request, __LINE__);
  EXPECT_EQ(dump_text, read_all(file));
  EXPECT_FALSE(fs::exists(dir_ / "stacks\""));
}

// The resident set in bytes.
long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Serving keeps nothing: after 100,000 requests of every kind the
// launcher's tracked memory holds what it held before, to the byte, and
// the process has not grown (a 2 KB copy per request would be 200 MB).
TEST_F(PosixControl, RequestsLeaveNoMemoryBehind) {
  serve();
  std::u16string identity = plain16(control_texts::identity_word.bytes);
  std::u16string dump = plain16(control_texts::dump_word.bytes);
  std::u16string missing = dump + u" \"" + u16((dir_ / "missing" / "x").string()) + u"\"";
  const std::u16string requests[] = {identity + u" " + std::u16string(900, u'x'), missing, u"unknown words", u""};
  ask(run_, identity);
  int32_t live_before = live_bytes.load();
  long resident_before = resident_bytes();
  for (int i = 0; i < 100000; ++i) {
    char16_t answer[CONTROL_TEXT_UNITS];
    const std::u16string& r = requests[i % 4];
    ASSERT_EQ(ASK_ANSWERED, ask_launcher(run_.c_str(), r.c_str(), answer, 10000)) << i;
  }
  EXPECT_EQ(live_before, live_bytes.load());
  long grown = resident_bytes() - resident_before;
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks in quarantine, which grows the set.
  EXPECT_LT(grown, 8L << 20) << "resident set grew by " << grown << " bytes";
#endif
  printf("100000 requests: tracked live bytes %d -> %d, resident set %ld -> %ld bytes\n", live_before,
         live_bytes.load(), resident_before, resident_bytes());
}

// Objects of a run's names made by someone else first, as a squatter
// would, to answer in the launcher's name: one open to others (0666 or
// 0640, even this user's own), something other than the object (a FIFO) or
// one of another user is refused before anything
// is sent, and names the object it refuses.
void make_object_as(ChannelObject o, const std::u16string& run, mode_t mode) {
  std::string name = object_name(o, run);
  if (o == CHANNEL_BLOCK || o == CHANNEL_MUTEX) {
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(0, fchmod(fd, mode));
    off_t size = o == CHANNEL_BLOCK ? off_t(CONTROL_BLOCK_BYTES) : off_t(sizeof(pthread_mutex_t));
    ASSERT_EQ(0, ftruncate(fd, size));
    close(fd);
  } else {
    sem_t* s = sem_open(name.c_str(), O_CREAT | O_EXCL, mode, 0);
    ASSERT_NE(SEM_FAILED, s) << name;
    sem_close(s);
    chmod(("/dev/shm/sem." + name.substr(1)).c_str(), mode);
  }
}

TEST_F(PosixControl, ASquattersObjectsAreRefusedByName) {
  const struct {
    const char* what;
    mode_t mode;
    bool fifo;
  } kinds[] = {{"open to others", 0666, false}, {"open to its group", 0640, false}, {"a FIFO of its own", 0600, true}};
  for (const auto& k : kinds) {
    for (int foreign = CHANNEL_BLOCK; foreign <= CHANNEL_ANSWER_EVENT; ++foreign) {
      std::u16string run = fresh_run_name();
      for (int o = CHANNEL_BLOCK; o <= CHANNEL_ANSWER_EVENT; ++o) {
        if (o == foreign && k.fifo) {
          bool semaphore = o == CHANNEL_REQUEST_EVENT || o == CHANNEL_ANSWER_EVENT;
          std::string path = "/dev/shm/" + std::string(semaphore ? "sem." : "") + object_name(ChannelObject(o), run).substr(1);
          ASSERT_EQ(0, mkfifo(path.c_str(), 0600)) << path;
        } else {
          make_object_as(ChannelObject(o), run, o == foreign ? k.mode : 0600);
        }
      }
      // A squatter that holds the block as served, as a live launcher does.
      int fd = -1;
      if (!(k.fifo && foreign == CHANNEL_BLOCK)) {
        fd = shm_open(object_name(CHANNEL_BLOCK, run).c_str(), O_RDWR, 0);
        ASSERT_TRUE(take_serving_lock(fd));
      }
      char16_t answer[CONTROL_TEXT_UNITS];
      ChannelObject refused = CHANNEL_ANSWER_EVENT;
      EXPECT_EQ(ASK_FOREIGN, ask_launcher(run.c_str(), u"whoami", answer, 200, &refused)) << k.what << " " << foreign;
      EXPECT_EQ(foreign, refused) << k.what;
      if (fd >= 0) close(fd);
      remove_names(run);
    }
  }
  // Another user's objects, as only root can make them here: 0600 and
  // owned by nobody.
  if (geteuid() != 0) GTEST_SKIP() << "another user's objects need root to make";
  pid_t child = fork();
  if (child == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    umask(077);
    for (int o = CHANNEL_BLOCK; o <= CHANNEL_ANSWER_EVENT; ++o) make_object_as(ChannelObject(o), run_, 0600);
    _exit(testing::Test::HasFailure() ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  char16_t answer[CONTROL_TEXT_UNITS];
  ChannelObject refused = CHANNEL_ANSWER_EVENT;
  EXPECT_EQ(ASK_FOREIGN, ask_launcher(run_.c_str(), u"whoami", answer, 200, &refused));
  EXPECT_EQ(CHANNEL_BLOCK, refused);
}

// The objects are the user's alone, and carry the RunName after one
// leading slash.
TEST_F(PosixControl, ObjectsAreTheOwnersOnly) {
  serve();
  std::string block = object_name(CHANNEL_BLOCK, run_);
  EXPECT_EQ("/Hull.Ctl.SharedMem." + u8(run_), block);
  int fd = shm_open(block.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat s;
  ASSERT_EQ(0, fstat(fd, &s));
  close(fd);
  EXPECT_EQ(0600u, s.st_mode & 0777);
  EXPECT_EQ(CONTROL_BLOCK_BYTES, s.st_size);
  // The others where the system keeps them, read only.
  for (ChannelObject o : {CHANNEL_MUTEX, CHANNEL_REQUEST_EVENT, CHANNEL_ANSWER_EVENT}) {
    std::string file = "/dev/shm/" + std::string(o == CHANNEL_MUTEX ? "" : "sem.") + object_name(o, run_).substr(1);
    ASSERT_EQ(0, stat(file.c_str(), &s)) << file;
    EXPECT_EQ(0600u, s.st_mode & 0777) << file;
  }
  char name[CHANNEL_NAME_BYTES];
  EXPECT_FALSE(posix_object_name(CHANNEL_BLOCK, u"r1/../x", name));
  ask(u"r1/2", u"whoami", ASK_NOT_SERVED, 100);
}

// A second channel thread of the same RunName, in the same process as a
// second launcher would be in its own, ends at once; the first serves on.
TEST_F(PosixControl, OneServerPerRunName) {
  serve();
  std::thread* second = start_server(run_);
  second->join();
  EXPECT_EQ(identity_answer(), ask(run_, plain16(control_texts::identity_word.bytes)));
}

// Objects left by a launcher that died (no serving lock held, a mutex
// object of garbage): a client is told at once that nothing serves, and a
// new launcher of that RunName replaces them and serves.
TEST_F(PosixControl, StaleObjectsOfADeadLauncher) {
  for (ChannelObject o : {CHANNEL_BLOCK, CHANNEL_MUTEX}) {
    int fd = shm_open(object_name(o, run_).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    std::string garbage(CONTROL_BLOCK_BYTES, '\xFF');
    ASSERT_EQ(ssize_t(garbage.size()), write(fd, garbage.data(), garbage.size()));
    close(fd);
  }
  for (ChannelObject o : {CHANNEL_REQUEST_EVENT, CHANNEL_ANSWER_EVENT}) {
    sem_t* s = sem_open(object_name(o, run_).c_str(), O_CREAT | O_EXCL, 0600, 5);
    ASSERT_NE(SEM_FAILED, s);
    sem_close(s);
  }
  auto start = std::chrono::steady_clock::now();
  ask(run_, u"whoami", ASK_NOT_SERVED, 5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "told without waiting";
  serve();
  EXPECT_EQ(identity_answer(), ask(run_, plain16(control_texts::identity_word.bytes)));
}

// A client that dies holding the mutex leaves it to the next taker, as an
// abandoned mutex; one that lives and holds it makes the next client give
// up in its time.
TEST_F(PosixControl, MutexOfAClientThatDied) {
  serve();
  pthread_mutex_t* mutex = open_channel_mutex(object_name(CHANNEL_MUTEX, run_).c_str());
  ASSERT_NE(nullptr, mutex);
  pid_t child = fork();
  if (child == 0) _exit(take_channel_mutex(mutex, 1000) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(identity_answer(), ask(run_, plain16(control_texts::identity_word.bytes)));

  ASSERT_TRUE(take_channel_mutex(mutex, 1000));
  ask(run_, u"whoami", ASK_NO_ANSWER, 100);
  pthread_mutex_unlock(mutex);
  EXPECT_EQ(identity_answer(), ask(run_, plain16(control_texts::identity_word.bytes)));
  close_channel_mutex(mutex);
}

// A launcher in a child process: serves, tells the parent so through the
// pipe, then exits normally or waits to be killed.
pid_t start_child_launcher(const std::u16string& run, bool exit_when_serving) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    start_server(run)->detach();
    char16_t answer[CONTROL_TEXT_UNITS];
    for (int i = 0; i < 500 && ask_launcher(run.c_str(), u"whoami", answer, 1000) != ASK_ANSWERED; ++i) usleep(10000);
    if (write(ready[1], "x", 1) != 1) _exit(3);
    if (exit_when_serving) exit(0);
    pause();
    _exit(4);
  }
  close(ready[1]);
  char x = 0;
  EXPECT_EQ(1, read(ready[0], &x, 1)) << "the child launcher never served";
  close(ready[0]);
  return child;
}

bool block_exists(const std::u16string& run) {
  int fd = shm_open(object_name(CHANNEL_BLOCK, run).c_str(), O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// A launcher that exits takes its names with it; one that is killed leaves
// them, a client is then told at once that nothing serves, and the next
// launcher of that RunName serves.
TEST_F(PosixControl, NamesEndWithTheLauncher) {
  pid_t child = start_child_launcher(run_, true);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(block_exists(run_));
  EXPECT_EQ(nullptr, open_channel_mutex(object_name(CHANNEL_MUTEX, run_).c_str()));
  for (ChannelObject o : {CHANNEL_REQUEST_EVENT, CHANNEL_ANSWER_EVENT}) {
    EXPECT_EQ(SEM_FAILED, sem_open(object_name(o, run_).c_str(), 0)) << object_name(o, run_);
  }

  child = start_child_launcher(run_, false);
  kill(child, SIGKILL);
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(block_exists(run_));
  auto start = std::chrono::steady_clock::now();
  ask(run_, u"whoami", ASK_NOT_SERVED, 5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "told without waiting";
  serve();
  EXPECT_EQ(identity_answer(), ask(run_, plain16(control_texts::identity_word.bytes)));
}

// No objects: not served. A live block whose holder never answers: no
// answer once the time is up. A request that does not fit is never sent.
TEST_F(PosixControl, ClientResults) {
  ask(run_, u"whoami", ASK_NOT_SERVED);
  int fd = shm_open(object_name(CHANNEL_BLOCK, run_).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(take_serving_lock(fd));
  ASSERT_EQ(0, ftruncate(fd, CONTROL_BLOCK_BYTES));
  pthread_mutex_t* mutex = make_channel_mutex(object_name(CHANNEL_MUTEX, run_).c_str());
  ASSERT_NE(nullptr, mutex);
  for (ChannelObject o : {CHANNEL_REQUEST_EVENT, CHANNEL_ANSWER_EVENT}) {
    sem_t* s = sem_open(object_name(o, run_).c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(SEM_FAILED, s);
    sem_close(s);
  }
  ask(run_, u"whoami", ASK_NO_ANSWER, 200);
  ask(run_, std::u16string(MAX_REQUEST_UNITS + 1, u'x'), ASK_TOO_LONG);
  close_channel_mutex(mutex);
  close(fd);
}

// The machine's own HotSpot (the library of the `java` on the path when the
// build was configured), in this process:
// a dump attaches the channel thread under its name, and the
// library's dump export writes every thread's stack into the file.
TEST_F(PosixControl, DumpOfARealHotSpotVm) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "HotSpot's own signal handling does not run under AddressSanitizer";
#endif
  std::string library = HULL_HOST_JVM;
  if (library.empty()) GTEST_SKIP() << "no Java runtime on this machine";
  void* jvm = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(nullptr, jvm) << dlerror();
  typedef jint (*CreateVm)(JavaVM**, void**, void*);
  CreateVm create = reinterpret_cast<CreateVm>(dlsym(jvm, "JNI_CreateJavaVM"));
  ThreadDumpEntry dump_entry = reinterpret_cast<ThreadDumpEntry>(dlsym(jvm, "JVM_DumpAllStacks"));
  ASSERT_NE(nullptr, create);
  ASSERT_NE(nullptr, dump_entry);
  JavaVMOption options[] = {{const_cast<char*>("vfprintf"), reinterpret_cast<void*>(print_as_hook)},
                            {const_cast<char*>("-Xmx64m"), nullptr}};
  JavaVMInitArgs args = {JNI_VERSION_1_8, 2, options, JNI_TRUE};
  // One VM a process: a repeated run of the test takes the one it made.
  static JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (vm == nullptr) {
    ASSERT_EQ(JNI_OK, create(&vm, reinterpret_cast<void**>(&env), &args));
  }
  java_vm = vm;
  thread_dump_entry = dump_entry;
  serve();

  fs::path file = dir_ / "hotspot stacks.txt";
  std::u16string dump = plain16(control_texts::dump_word.bytes);
  char16_t* request = dump_request(dump.c_str(), u16(file.string()).c_str());
  EXPECT_EQ(u"OK", ask(run_, request));
  std::string stacks = read_all(file);
  EXPECT_NE(std::string::npos, stacks.find("Full thread dump")) << stacks.substr(0, 400);
  EXPECT_NE(std::string::npos, stacks.find("\"main\"")) << "the thread that made the VM";
  EXPECT_NE(std::string::npos, stacks.find("\"" + u8(plain16(control_texts::thread_name.bytes)) + "\""))
      << "the channel thread, attached under its name";
  EXPECT_NE(std::string::npos, stacks.find("\"Reference Handler\""));
  // Detached again: a second dump attaches anew.
  EXPECT_EQ(u"OK", ask(run_, request));
  EXPECT_NE(std::string::npos, read_all(file).find("Full thread dump"));
  tracked_free(request, __LINE__);
}

}  // namespace
