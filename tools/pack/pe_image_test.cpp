// The PE facts the packager reads and changes, checked on the real stubs:
// the 32-bit launcher and a 64-bit program, both as their linker made them.
#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "pack.h"
#include "test_support.h"

using namespace hullpack;
using namespace hullpack_test;

namespace {

struct Stub {
  const char* path;
  bool plus;
  uint16_t machine;
};
const Stub STUBS[] = {{HULL_WIN32_DIR "/hull.exe", false, 0x014C}, {HULL_WIN32_DIR "/tiny_stub64.exe", true, 0x8664}};

PeImage pe_of(const Bytes& image) {
  PeImage pe;
  std::string why;
  EXPECT_TRUE(read_pe(image.data(), image.size(), &pe, &why)) << why;
  return pe;
}

}  // namespace

TEST(PeImage, ReadsTheHeadersOfBothKindsOfStub) {
  for (const Stub& s : STUBS) {
    Bytes image = read_file(s.path);
    ASSERT_FALSE(image.empty()) << s.path;
    PeImage pe = pe_of(image);
    EXPECT_EQ(pe.plus, s.plus) << s.path;
    EXPECT_EQ(pe.machine, s.machine) << s.path;
    EXPECT_EQ(pe.directory_count, 16u) << s.path;
    ASSERT_FALSE(pe.sections.empty()) << s.path;
    EXPECT_EQ(pe.sections[0].name, ".text") << s.path;
    // A stripped image ends with its last section.
    EXPECT_EQ(pe.raw_end(), image.size()) << s.path;
  }
}

TEST(PeImage, NoImageIsTakenForOne) {
  Bytes hull = read_file(STUBS[0].path);
  const std::string cases[] = {
      fake_stub(),                                                  // MZ and no PE header
      "\x7F" "ELF" + std::string(200, '\0'),                        // another format
      std::string(hull.begin(), hull.begin() + 0x100),              // cut inside the headers
  };
  for (const std::string& c : cases) {
    PeImage pe;
    std::string why;
    EXPECT_FALSE(read_pe(reinterpret_cast<const uint8_t*>(c.data()), c.size(), &pe, &why)) << c.size();
    EXPECT_FALSE(why.empty());
  }
}

// The linker writes the image checksum; the packager's sum, fed in uneven
// pieces at odd offsets, must give the same.
TEST(PeImage, ChecksumIsTheLinkers) {
  for (const Stub& s : STUBS) {
    Bytes image = read_file(s.path);
    PeImage pe = pe_of(image);
    const uint32_t linked = get_le32(image.data() + pe.checksum_at());
    ASSERT_NE(linked, 0u) << s.path;
    std::memset(image.data() + pe.checksum_at(), 0, 4);
    PeChecksum whole, pieces;
    pe_checksum_add(whole, image.data(), image.size(), 0);
    for (size_t at = 0, step = 1; at < image.size(); at += step, step = step * 3 % 1000 + 1)
      pe_checksum_add(pieces, image.data() + at, std::min(step, image.size() - at), int64_t(at));
    EXPECT_EQ(pe_checksum_finish(whole, int64_t(image.size())), linked) << s.path;
    EXPECT_EQ(pe_checksum_finish(pieces, int64_t(image.size())), linked) << s.path;
  }
}

// A signing tool appends the table after the image, padded to 8 bytes,
// and points the security directory at it.
TEST(PeImage, CertificateTableIsDroppedOnlyFromTheEnd) {
  const Bytes bare = read_file(STUBS[0].path);
  const PeImage pe = pe_of(bare);
  const auto signed_image = [&](uint32_t at, uint32_t size, const std::string& after) {
    Bytes image = bare;
    image.resize(std::max<size_t>(image.size(), at + size), 0x30);
    image.insert(image.end(), after.begin(), after.end());
    set_le32(image.data() + pe.directory_at(PE_DIRECTORY_SECURITY), at);
    set_le32(image.data() + pe.directory_at(PE_DIRECTORY_SECURITY) + 4, size);
    return image;
  };
  const uint32_t end = static_cast<uint32_t>(bare.size());
  const struct {
    const char* name;
    Bytes image;
    bool ok;
    bool dropped;
  } cases[] = {
      {"unsigned", bare, true, false},
      {"at the end", signed_image(end, 1480, ""), true, true},
      {"padded after", signed_image(end, 1484, std::string(4, '\0')), true, true},
      {"data after", signed_image(end, 1480, "more"), false, false},
      {"inside the image", signed_image(end - 4096, 1480, ""), false, false},
      {"past the end", signed_image(end, 1480, "") /* resized below */, false, false},
  };
  for (const auto& c : cases) {
    Bytes image = c.image;
    if (std::string(c.name) == "past the end") image.resize(image.size() - 8);
    bool dropped = true;
    std::string why;
    EXPECT_EQ(drop_certificate_table(image, pe, &dropped, &why), c.ok) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
    if (c.dropped) {
      EXPECT_EQ(image, bare) << c.name << ": the image is the unsigned one again";
    }
    if (!c.ok) {
      EXPECT_NE(why.find("not at the end"), std::string::npos) << c.name << ": " << why;
    }
  }
}

// A package carries a checksum that covers all of it, and a stub's own
// signature is left out, with a warning, so the package can be signed.
TEST(PeImage, PackagesCarryTheirChecksumAndNoSignatureOfTheStub) {
  fs::path dir = make_temp_dir("hullpack_pe");
  Bytes stub = read_file(STUBS[0].path);
  const PeImage pe = pe_of(stub);
  const size_t bare_size = stub.size();
  // As a signing tool leaves it: the table after the image.
  set_le32(stub.data() + pe.directory_at(PE_DIRECTORY_SECURITY), static_cast<uint32_t>(stub.size()));
  set_le32(stub.data() + pe.directory_at(PE_DIRECTORY_SECURITY) + 4, 1024);
  stub.resize(stub.size() + 1024, 0x5A);
  write_file(dir / "signed.exe", std::string(stub.begin(), stub.end()));
  write_file(dir / "a.txt", "alpha");
  for (const char* name : {"hull.exe", "signed.exe"}) {
    PackOptions o;
    o.stub = name == std::string("hull.exe") ? STUBS[0].path : (dir / name).string();
    o.out = (dir / "App.exe").string();
    o.display_name = "App";
    o.files = {{"a.txt", (dir / "a.txt").string()}};
    PackResult r = pack(o);
    const bool was_signed = name == std::string("signed.exe");
    ASSERT_EQ(r.warnings.size(), was_signed ? 1u : 0u) << name;
    if (was_signed) {
      EXPECT_NE(r.warnings[0].find("sign the package after packaging"), std::string::npos) << r.warnings[0];
    }
    Bytes out = read_file(dir / "App.exe");
    const uint32_t written = get_le32(out.data() + pe.checksum_at());
    std::memset(out.data() + pe.checksum_at(), 0, 4);
    PeChecksum sum;
    pe_checksum_add(sum, out.data(), out.size(), 0);
    EXPECT_EQ(written, pe_checksum_finish(sum, int64_t(out.size()))) << name;
    EXPECT_EQ(get_le32(out.data() + pe.directory_at(PE_DIRECTORY_SECURITY) + 4), 0u) << name;
    EXPECT_EQ(std::search(out.begin(), out.end(), stub.end() - 64, stub.end()), out.end()) << name << ": the table stayed";
    EXPECT_LT(out.size(), bare_size + 200) << name;
  }
  fs::remove_all(dir);
}

// --inspect names a certificate table after the blocks as the signature,
// and says of one elsewhere (a signed stub packaged as it was) that it
// cannot hold.
TEST(PeImage, InspectTellsASignatureFromAStaleOne) {
  fs::path dir = make_temp_dir("hullpack_pe_inspect");
  write_file(dir / "a.txt", "alpha");
  PackOptions o;
  o.stub = STUBS[0].path;
  o.out = (dir / "App.exe").string();
  o.display_name = "App";
  o.files = {{"a.txt", (dir / "a.txt").string()}};
  pack(o);
  const Bytes packaged = read_file(dir / "App.exe");
  const PeImage pe = pe_of(packaged);
  const auto with_table = [&](uint32_t at, size_t padding) {
    Bytes image = packaged;
    image.resize(image.size() + padding, 0);
    set_le32(image.data() + pe.directory_at(PE_DIRECTORY_SECURITY), at);
    set_le32(image.data() + pe.directory_at(PE_DIRECTORY_SECURITY) + 4, 1024);
    image.resize(std::max<size_t>(image.size(), at + 1024), 0x30);
    write_file(dir / "Signed.exe", std::string(image.begin(), image.end()));
    return list_package((dir / "Signed.exe").string());
  };
  const uint32_t end = static_cast<uint32_t>(packaged.size());
  Listing after = with_table(end + 6, 6);
  EXPECT_EQ(after.signature_at, end + 6);
  EXPECT_EQ(after.signature_size, 1024);
  EXPECT_EQ(after.trailing, 1030);
  EXPECT_TRUE(after.notes.empty());
  EXPECT_TRUE(after.problems.empty());
  std::ostringstream json;
  inspect((dir / "Signed.exe").string(), json, true);
  EXPECT_NE(json.str().find("\"signature\": {\"offset\": " + std::to_string(end + 6) + ", \"length\": 1024}"),
            std::string::npos)
      << json.str();

  Listing stale = with_table(0x1000, 0);
  EXPECT_EQ(stale.signature_size, 0);
  ASSERT_EQ(stale.notes.size(), 1u);
  EXPECT_NE(stale.notes[0].find("does not follow the payload: the signature cannot hold"), std::string::npos)
      << stale.notes[0];
  fs::remove_all(dir);
}
