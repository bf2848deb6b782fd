#include "output_file.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "failure.h"
#include "names.h"

namespace fs = std::filesystem;

namespace hullpack {

namespace {

// The temporary output, for the signal handler: it may only make
// async-signal-safe calls, so the path waits in a fixed buffer.
char pending_temp[PATH_MAX];
volatile sig_atomic_t have_pending_temp = 0;

const int CLEANUP_SIGNALS[CLEANUP_SIGNAL_COUNT] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_pending_temp(int sig) {
  if (have_pending_temp) ::unlink(pending_temp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Holds the cleanup signals back while the temporary file and the record
// of it change together.
struct SignalsHeld {
  sigset_t old;
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : CLEANUP_SIGNALS) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
};

// Buffers enough that the thread and the packager seldom wait for each
// other on a busy machine, small enough to keep memory near where it was
// with one piece of 1 MiB: six of 256 KiB, fewer or smaller were slower.
constexpr size_t OUT_BUF = 1 << 18;
constexpr size_t OUT_BUFS = 6;

// A buffer to write and give back, or bytes put over ones written before.
struct Job {
  uint8_t* buf;
  std::vector<uint8_t> patch;
  size_t n;
  int64_t at;
};

bool write_all(int fd, const uint8_t* p, size_t n, int64_t at, int* error) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      *error = w < 0 ? errno : ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

}  // namespace

// The jobs in their order, so that a patch lands after the bytes it
// replaces. After the first error nothing more is written; the packager
// meets it when it hands on the next buffer, or at the end.
// Each side is woken only when it waits: a wake-up is a system call.
struct OutputWriter {
  int fd = -1;
  std::mutex m;
  std::condition_variable work;   // the thread waits for a job
  std::condition_variable freed;  // the packager waits for a spare buffer
  bool thread_waits = false;
  bool packager_waits = false;
  std::deque<Job> jobs;
  std::vector<std::unique_ptr<uint8_t[]>> owned;
  std::vector<uint8_t*> spare;
  bool closing = false;
  int error = 0;
  std::thread thread;
};

namespace {

void run_writer(OutputWriter* w) {
  std::unique_lock<std::mutex> lock(w->m);
  for (;;) {
    while (w->jobs.empty() && !w->closing) {
      w->thread_waits = true;
      w->work.wait(lock);
      w->thread_waits = false;
    }
    if (w->jobs.empty()) return;
    Job job = std::move(w->jobs.front());
    w->jobs.pop_front();
    int error = w->error;
    lock.unlock();
    if (error == 0) write_all(w->fd, job.buf != nullptr ? job.buf : job.patch.data(), job.n, job.at, &error);
    lock.lock();
    if (w->error == 0) w->error = error;
    if (job.buf != nullptr) w->spare.push_back(job.buf);
    if (w->packager_waits) w->freed.notify_one();
  }
}

// The cleanup signals stay with the packager's thread.
void start_writer(OutputWriter* w) {
  for (size_t i = 0; i < OUT_BUFS; ++i) {
    w->owned.emplace_back(new uint8_t[OUT_BUF]);
    w->spare.push_back(w->owned.back().get());
  }
  sigset_t set, old;
  sigemptyset(&set);
  for (int s : CLEANUP_SIGNALS) sigaddset(&set, s);
  ::pthread_sigmask(SIG_BLOCK, &set, &old);
  try {
    w->thread = std::thread(run_writer, w);
  } catch (const std::system_error&) {
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

OutputTarget check_output(const std::string& path) {
  OutputTarget t;
  fs::path p(path);
  t.dir = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  t.temp_prefix = "." + p.filename().string() + ".hullpack-";
  struct stat st {};
  if (::stat(t.dir.c_str(), &st) == 0) t.dir_id = id_of(st);
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return t;
    fail(EXIT_WRITE, "cannot look at the output " + in_quotes(path) + ": " + system_error());
  }
  if (!S_ISREG(st.st_mode))
    fail(EXIT_WRITE, "the output " + in_quotes(path) + " exists and is " + kind_of(st.st_mode) +
                         "; hullpack replaces only a regular file");
  t.exists = true;
  t.id = id_of(st);
  return t;
}

Output::Output(const OutputTarget& target, const std::string& final_path) : final_(final_path) {
  std::string pattern = (fs::path(target.dir) / (target.temp_prefix + "XXXXXX")).string();
  if (pattern.size() >= sizeof pending_temp) fail(EXIT_WRITE, "the output path " + in_quotes(final_) + " is too long; choose a shorter one");
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  install_handlers();
  int fd = -1;
  {
    SignalsHeld held;
    fd = ::mkstemp(name.data());
    if (fd >= 0) {
      std::memcpy(pending_temp, name.data(), name.size());
      have_pending_temp = 1;
    }
  }
  if (fd < 0) {
    restore_handlers();
    fail(EXIT_WRITE, "cannot create a file in " + in_quotes(target.dir) + ": " + system_error() + "; the directory must exist and be writable");
  }
  temp_ = name.data();
  fd_ = fd;
  writer_ = new OutputWriter;
  writer_->fd = fd;
  start_writer(writer_);
  if (!writer_->thread.joinable()) {
    delete writer_;
    writer_ = nullptr;
    ::close(fd_);
    forget_temp(true);
    restore_handlers();
    fail(EXIT_WRITE, "cannot start a thread to write " + in_quotes(final_) + ": " + system_error());
  }
  buf_ = writer_->spare.back();
  writer_->spare.pop_back();
}

Output::~Output() {
  if (writer_ != nullptr) {
    {
      std::lock_guard<std::mutex> lock(writer_->m);
      if (writer_->error == 0) writer_->error = ECANCELED;  // what is left goes unwritten
      writer_->closing = true;
      writer_->work.notify_one();
    }
    writer_->thread.join();
    delete writer_;
  }
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) forget_temp(true);
  restore_handlers();
}

uint8_t* Output::room(size_t* n) {
  size_t used = static_cast<size_t>(pos_ - buf_at_);
  if (used == OUT_BUF) {
    hand_on();
    used = 0;
  }
  *n = OUT_BUF - used;
  return buf_ + used;
}

void Output::advance(size_t n) {
  if (summing_) pe_checksum_add(sum_, buf_ + (pos_ - buf_at_), n, pos_);
  pos_ += static_cast<int64_t>(n);
}

void Output::write(const void* bytes, size_t n) {
  const uint8_t* from = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    size_t free;
    uint8_t* to = room(&free);
    size_t k = n < free ? n : free;
    std::memcpy(to, from, k);
    advance(k);
    from += k;
    n -= k;
  }
}

// The full buffer goes to the thread, and the next spare one takes its
// place, once there is one.
void Output::hand_on() {
  int error;
  {
    std::unique_lock<std::mutex> lock(writer_->m);
    writer_->jobs.push_back(Job{buf_, {}, static_cast<size_t>(pos_ - buf_at_), buf_at_});
    if (writer_->thread_waits) writer_->work.notify_one();
    while (writer_->spare.empty() && writer_->error == 0) {
      writer_->packager_waits = true;
      writer_->freed.wait(lock);
      writer_->packager_waits = false;
    }
    error = writer_->error;
    buf_ = nullptr;
    if (error == 0) {
      buf_ = writer_->spare.back();
      writer_->spare.pop_back();
    }
  }
  if (error != 0) broken(error);
  buf_at_ = pos_;
}

// What is still in the buffer is put there; what the thread has already
// been given goes to it after those bytes.
void Output::patch(int64_t at, const void* bytes, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  if (summing_) pe_checksum_add(sum_, p, n, at);
  if (at < buf_at_) {
    const size_t before = static_cast<size_t>(std::min<int64_t>(buf_at_ - at, static_cast<int64_t>(n)));
    std::lock_guard<std::mutex> lock(writer_->m);
    writer_->jobs.push_back(Job{nullptr, std::vector<uint8_t>(p, p + before), before, at});
    if (writer_->thread_waits) writer_->work.notify_one();
    p += before;
    at += static_cast<int64_t>(before);
    n -= before;
  }
  if (n > 0) std::memcpy(buf_ + (at - buf_at_), p, n);
}

void Output::put_pe_checksum(int64_t at) {
  uint8_t field[4];
  write_le32(field, pe_checksum_finish(sum_, pos_));
  summing_ = false;
  patch(at, field, sizeof field);
}

// Everything handed on and written, the thread ended.
void Output::finish_writing() {
  int error;
  {
    std::lock_guard<std::mutex> lock(writer_->m);
    if (pos_ > buf_at_) writer_->jobs.push_back(Job{buf_, {}, static_cast<size_t>(pos_ - buf_at_), buf_at_});
    buf_ = nullptr;
    writer_->closing = true;
    writer_->work.notify_one();
  }
  writer_->thread.join();
  error = writer_->error;
  delete writer_;
  writer_ = nullptr;
  if (error != 0) broken(error);
}

void Output::commit(mode_t mode) {
  finish_writing();
  if (::fchmod(fd_, mode) != 0) broken(errno);
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) broken(errno);
  check_output(final_);
  SignalsHeld held;
  if (std::rename(temp_.c_str(), final_.c_str()) != 0)
    fail(EXIT_WRITE, "cannot move the package to " + in_quotes(final_) + ": " + system_error());
  have_pending_temp = 0;
  committed_ = true;
}

void Output::broken(int error) {
  errno = error;
  fail(EXIT_WRITE, "cannot write " + in_quotes(final_) + ": " + system_error());
}

void Output::forget_temp(bool remove) {
  SignalsHeld held;
  if (remove) ::unlink(temp_.empty() ? pending_temp : temp_.c_str());
  have_pending_temp = 0;
}

// A signal the caller ignores (nohup) stays ignored.
void Output::install_handlers() {
  for (size_t i = 0; i < CLEANUP_SIGNAL_COUNT; ++i) {
    struct sigaction act {};
    act.sa_handler = remove_pending_temp;
    sigemptyset(&act.sa_mask);
    ::sigaction(CLEANUP_SIGNALS[i], nullptr, &old_[i]);
    if (old_[i].sa_handler != SIG_IGN) ::sigaction(CLEANUP_SIGNALS[i], &act, nullptr);
  }
}

void Output::restore_handlers() {
  for (size_t i = 0; i < CLEANUP_SIGNAL_COUNT; ++i) ::sigaction(CLEANUP_SIGNALS[i], &old_[i], nullptr);
}

}  // namespace hullpack
