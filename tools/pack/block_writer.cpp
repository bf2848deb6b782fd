#include "block_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>

#include <unistd.h>

#include "format/build_constants.h"
#include "failure.h"
#include "inputs.h"
#include "names.h"
#include "format/blocks.h"
#include "format/little_endian.h"
#include "format/record_head.h"
#include "format/records.h"
#include "scrambler.h"

namespace hullpack {

namespace {

// The planned bytes of an input, from its start, read straight into the
// output's buffer and taken there.
void copy_bytes(int fd, const std::string& path, int64_t size, Output& out,
                const std::function<void(uint8_t*, size_t)>& take) {
  int64_t left = size;
  while (left > 0) {
    size_t room;
    uint8_t* to = out.room(&room);
    size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(room)));
    ssize_t got = ::read(fd, to, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) fail(EXIT_INPUT, in_quotes(path) + " changed or could not be read while packaging; run again once nothing writes it");
    take(to, static_cast<size_t>(got));
    left -= got;
  }
}

}  // namespace

int64_t align(int64_t pos) { return (pos + BLOCK_ALIGNMENT - 1) / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT; }

std::string record_header(const std::u16string& name, int32_t data_length) {
  const int32_t units = static_cast<int32_t>(name.size());
  std::string h(static_cast<size_t>(record_head_size(units)), '\0');
  write_record_head(reinterpret_cast<uint8_t*>(&h[0]), name.data(), units, data_length);
  return h;
}

void write_constants(std::vector<uint8_t>& image, int64_t marker, int32_t count, int32_t size,
                     const std::u16string& display, const std::u16string& exe) {
  uint8_t* constants = image.data() + marker;
  std::memset(constants + BUILD_MARKER_SIZE, 0, sizeof(BuildConstants) - BUILD_MARKER_SIZE);
  write_le32(constants + offsetof(BuildConstants, expected_block_count), static_cast<uint32_t>(count));
  write_le32(constants + offsetof(BuildConstants, expected_file_size), static_cast<uint32_t>(size));
  const struct {
    const std::u16string* text;
    size_t at;
  } names[] = {{&display, offsetof(BuildConstants, display_name)}, {&exe, offsetof(BuildConstants, built_in_exe_name)}};
  for (const auto& n : names) {
    for (size_t i = 0; i < n.text->size(); ++i) write_le16(constants + n.at + 2 * i, (*n.text)[i]);
  }
}

// Scrambles and hashes the payload in the output's buffer as it streams
// past; the header is written as a placeholder first and patched once the
// hash is known.
void write_block(Output& out, const Block& b, Progress& progress, OpenJars& jars) {
  static const uint8_t filler[BLOCK_ALIGNMENT] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  out.write(filler, static_cast<size_t>(align(out.position()) - out.position()));
  int64_t header_at = out.position();
  uint8_t header[BLOCK_HEADER_SIZE] = {};
  out.write(header, sizeof header);

  uint8_t state = uint8_t(PAYLOAD_SEED);
  uint64_t hash = 0;
  int32_t offset = 0;
  // The n bytes just put at the output's position, hashed a piece at a
  // time right after it is scrambled, while it is in the cache.
  auto take = [&](uint8_t* bytes, size_t n) {
    constexpr size_t PIECE = 16384;
    for (size_t at = 0; at < n; at += PIECE) {
      const size_t k = std::min(PIECE, n - at);
      if (b.scrambled) scramble_fast(bytes + at, k, &state);
      hash = payload_hash_add(hash, bytes + at, static_cast<int32_t>(k), offset);
      offset += static_cast<int32_t>(k);
    }
    out.advance(n);
    show_progress(progress, out.position(), false);
  };
  const auto held = [&](const uint8_t* bytes, size_t n) {
    while (n > 0) {
      size_t room;
      uint8_t* to = out.room(&room);
      size_t k = std::min(room, n);
      std::memcpy(to, bytes, k);
      take(to, k);
      bytes += k;
      n -= k;
    }
  };
  const auto held_text = [&](const std::string& bytes) { held(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); };
  held_text(b.prefix);
  for (const Piece& p : b.pieces) {
    if (p.jar == nullptr) held_text(p.bytes);
    else read_entry(jars, *p.jar, *p.entry, p.as_stored, held);
  }
  if (!b.path.empty()) {
    // Opened once: by the plan when it read the file already, else now.
    std::shared_ptr<const KeptInput> file = b.opened;
    if (file == nullptr) file = open_kept(b.path, b.id, b.data_size);
    copy_bytes(file->fd, b.path, b.data_size, out, take);
  }

  make_block_header(header, b.type, hash | 1, static_cast<int32_t>(b.payload_size()));
  out.patch(header_at, header, sizeof header);
}

}  // namespace hullpack
