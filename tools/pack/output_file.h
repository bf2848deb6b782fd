// The output: checked before anything is read, written to a temporary file
// beside it and renamed over it only when complete. The temporary file goes
// on failure and on SIGINT, SIGTERM, SIGHUP and SIGQUIT; only SIGKILL can
// leave it.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "inputs.h"
#include "pe_image.h"

namespace hullpack {

// The output as it stands before the run: it may only be a regular file,
// and its identity keeps it out of the inputs.
struct OutputTarget {
  bool exists = false;
  FileId id;
  std::string dir;          // where the temporary file goes
  FileId dir_id;            // that directory, when it exists
  std::string temp_prefix;  // the temporary file's name up to its random part
};

// Throws Failure (EXIT_WRITE) when `path` exists and is no regular file.
OutputTarget check_output(const std::string& path);

constexpr size_t CLEANUP_SIGNAL_COUNT = 4;

// The temporary file beside the output; removed unless committed, also
// when the run is interrupted or terminated, so a failed run leaves nothing
// half-written behind.
class Output {
 public:
  Output(const OutputTarget& target, const std::string& final_path);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int64_t position() const { return pos_; }
  void write(const void* bytes, size_t n);
  // A Windows image's checksum covers the whole file. Every byte written
  // from here on is summed as it passes; a placeholder written first as
  // zeros and then filled in counts once, with its final bytes.
  void sum_pe_checksum() { summing_ = true; }
  // Writes the checksum of everything written into the field at `at`,
  // which was written as zeros.
  void put_pe_checksum(int64_t at);
  void seek(int64_t pos);
  // The output is checked once more right before it is replaced: what
  // stands there now must still be a regular file.
  void commit(mode_t mode);

 private:
  [[noreturn]] void broken();
  void forget_temp(bool remove);
  void install_handlers();
  void restore_handlers();

  std::string final_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  int64_t pos_ = 0;
  bool committed_ = false;
  bool summing_ = false;
  PeChecksum sum_;
  struct sigaction old_[CLEANUP_SIGNAL_COUNT] = {};
};

}  // namespace hullpack
