// hullctl's tests on Linux: hullctl beside the test program, run by fork
// and exec; the channel's objects under their POSIX names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/channel_posix.h"
#include "ctl_test.h"
#include "support/shell.h"

namespace fs = std::filesystem;

namespace ctl_test {

const char SYSTEM[] = "posix";
unsigned user_id() { return unsigned(geteuid()); }

namespace {

std::string object_name(ChannelObject object, const std::u16string& run) {
  char name[CHANNEL_NAME_BYTES];
  EXPECT_TRUE(posix_object_name(object, run.c_str(), name));
  return name;
}

bool is_event(int object) { return object == CHANNEL_REQUEST_EVENT || object == CHANNEL_ANSWER_EVENT; }

// One object of `run`'s, made afresh with `mode`; the block and the mutex
// of their size.
void make_object(ChannelObject o, const std::u16string& run, mode_t mode) {
  std::string name = object_name(o, run);
  if (is_event(o)) {
    sem_t* s = sem_open(name.c_str(), O_CREAT | O_EXCL, mode, 0);
    ASSERT_NE(SEM_FAILED, s) << name;
    sem_close(s);
    chmod(("/dev/shm/sem." + name.substr(1)).c_str(), mode);
    return;
  }
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(0, fchmod(fd, mode));
  ASSERT_EQ(0, ftruncate(fd, o == CHANNEL_BLOCK ? CONTROL_BLOCK_BYTES : off_t(sizeof(pthread_mutex_t))));
  close(fd);
}

// The block held as served, as a live launcher holds it: its descriptor,
// to close.
int hold_as_served(const std::u16string& run) {
  int fd = shm_open(object_name(CHANNEL_BLOCK, run).c_str(), O_RDWR, 0);
  EXPECT_TRUE(fd >= 0 && take_serving_lock(fd));
  return fd;
}

std::string read_all(const fs::path& p) { return hull_test::read_file_text(p.string()); }

}  // namespace

std::string make_test_directory() {
  std::string pattern = (fs::temp_directory_path() / "hull ctl-XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : "";
}

// Everything is made before the fork: the child of a process with threads
// calls only what is safe there.
int run_hullctl(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                const std::string& cwd, const std::string& dir, std::string* out, std::string* err) {
  std::string program = fs::read_symlink("/proc/self/exe").parent_path() / "hullctl";
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) variables.push_back(*v);
  for (const std::string& change : environment) {
    std::string name = change.substr(0, change.find('=')) + "=";
    variables.erase(std::remove_if(variables.begin(), variables.end(),
                                   [&](const std::string& v) { return v.rfind(name, 0) == 0; }),
                    variables.end());
    if (change.find('=') != std::string::npos) variables.push_back(change);
  }
  std::vector<char*> argv = {program.data()}, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  for (std::string& v : variables) envp.push_back(v.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  fs::path o = fs::path(dir) / "hullctl.out", e = fs::path(dir) / "hullctl.err";
  int out_fd = open(o.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err_fd = open(e.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t child = out_fd < 0 || err_fd < 0 ? -1 : fork();
  if (child == 0) {
    if (dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 || (!cwd.empty() && chdir(cwd.c_str()) != 0)) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out_fd);
  close(err_fd);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 1000;
  *out = read_all(o);
  *err = read_all(e);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
}

void make_special_files(const std::string& dir) {
  ASSERT_EQ(0, mkfifo((fs::path(dir) / "fifo").c_str(), 0600));
}

std::function<void()> make_silent_channel(const std::u16string& run) {
  make_object(CHANNEL_BLOCK, run, 0600);
  int fd = hold_as_served(run);
  pthread_mutex_t* mutex = make_channel_mutex(object_name(CHANNEL_MUTEX, run).c_str());
  EXPECT_NE(nullptr, mutex);
  make_object(CHANNEL_REQUEST_EVENT, run, 0600);
  make_object(CHANNEL_ANSWER_EVENT, run, 0600);
  return [=] {
    if (mutex != nullptr) close_channel_mutex(mutex);
    close(fd);
    forget_channel(run);
  };
}

// Way n: object n open to others (0666, even this user's own), the rest
// the user's alone, the block held as served.
std::function<void()> make_squat(int kind, const std::u16string& run, ChannelObject* refused) {
  for (int o = CHANNEL_BLOCK; o <= CHANNEL_ANSWER_EVENT; ++o) make_object(ChannelObject(o), run, o == kind ? 0666 : 0600);
  *refused = ChannelObject(kind);
  int fd = hold_as_served(run);
  return [=] {
    close(fd);
    forget_channel(run);
  };
}

// Where the system keeps the object.
std::string shown_object_name(ChannelObject object, const std::u16string& run) {
  return "/dev/shm/" + std::string(is_event(object) ? "sem." : "") + object_name(object, run).substr(1);
}

void forget_channel(const std::u16string& run) {
  shm_unlink(object_name(CHANNEL_BLOCK, run).c_str());
  shm_unlink(object_name(CHANNEL_MUTEX, run).c_str());
  sem_unlink(object_name(CHANNEL_REQUEST_EVENT, run).c_str());
  sem_unlink(object_name(CHANNEL_ANSWER_EVENT, run).c_str());
}

}  // namespace ctl_test
