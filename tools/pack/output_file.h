// The output: checked before anything is read, written to a temporary file
// beside it and renamed over it only when complete. The temporary file goes
// on failure and on SIGINT, SIGTERM, SIGHUP and SIGQUIT; only SIGKILL can
// leave it.
#pragma once

#include <csignal>
#include <cstdint>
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

// What the output's own thread writes, while the packager reads, scrambles
// and hashes the next bytes; defined in output_file.cpp.
struct OutputWriter;

// The temporary file beside the output; removed unless committed, also
// when the run is interrupted or terminated, so a failed run leaves nothing
// half-written behind. Bytes gather in buffers of the output's own, which
// a second thread writes in turn: an input is read straight into its place
// there, and the package's copy goes through memory once.
class Output {
 public:
  Output(const OutputTarget& target, const std::string& final_path);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int64_t position() const { return pos_; }
  void write(const void* bytes, size_t n);
  // The buffer's room at the position, at least one byte: the caller puts
  // up to *n bytes there and then moves the position on by advance.
  uint8_t* room(size_t* n);
  void advance(size_t n);
  // Puts bytes written before (a header's placeholder) in their place.
  void patch(int64_t at, const void* bytes, size_t n);
  // A Windows image's checksum covers the whole file. Every byte written
  // from here on is summed as it passes; a placeholder written first as
  // zeros and then patched counts once, with its final bytes.
  void sum_pe_checksum() { summing_ = true; }
  // Patches the checksum of everything written into the field at `at`,
  // which was written as zeros.
  void put_pe_checksum(int64_t at);
  // The output is checked once more right before it is replaced: what
  // stands there now must still be a regular file.
  void commit(mode_t mode);

 private:
  [[noreturn]] void broken(int error);
  void hand_on();
  void finish_writing();
  void forget_temp(bool remove);
  void install_handlers();
  void restore_handlers();

  std::string final_;
  std::string temp_;
  int fd_ = -1;
  OutputWriter* writer_ = nullptr;
  uint8_t* buf_ = nullptr;  // the buffer being filled, which starts at buf_at_
  int64_t buf_at_ = 0;
  int64_t pos_ = 0;
  bool committed_ = false;
  bool summing_ = false;
  PeChecksum sum_;
  struct sigaction old_[CLEANUP_SIGNAL_COUNT] = {};
};

}  // namespace hullpack
