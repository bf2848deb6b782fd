// The PE facts the packager reads and changes, checked on the real stubs:
// the 32-bit launcher and a 64-bit program, both as their linker made them.
#include "pe_image.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ico_fixture.h"
#include "listing.h"
#include "pack.h"
#include "test_support.h"

using namespace hullpack;
using namespace hullpack_test;

namespace {

// A stub on disk with the format and machine its headers must show.
struct Stub {
  const char* path;
  bool plus;
  uint16_t machine;
};
// The order matters: tests that need only one stub take the first entry and rely on it being the
// 32-bit one.
const Stub STUBS[] = {{HULL_WIN32_DIR "/hull.exe", false, 0x014C}, {HULL_WIN32_DIR "/tiny_stub64.exe", true, 0x8664}};

// Uses EXPECT because a gtest ASSERT cannot return from a function with a result. When reading
// fails the caller gets an empty PeImage, with no sections and all offsets 0.
PeImage pe_of(const Bytes& image) {
  PeImage pe;
  std::string why;
  EXPECT_TRUE(read_pe(image.data(), image.size(), &pe, &why)) << why;
  return pe;
}

// Returns the code of the Failure that f throws, with its message in what, or 0 when f returns
// normally; what is then left as it was. Any other exception passes through and fails the test.
int failure_code(const std::function<void()>& f, std::string* what) {
  try {
    f();
  } catch (const Failure& e) {
    *what = e.what();
    return e.code;
  }
  return 0;
}

}  // namespace

TEST(PeImage, ReadsTheHeadersOfBothKindsOfStub) {
  for (const Stub& s : STUBS) {
    Bytes image = read_file(s.path);
    // Stops here when the stub could not be read, since the checks below would only repeat that
    // failure.
    ASSERT_FALSE(image.empty()) << s.path;
    PeImage pe = pe_of(image);
    EXPECT_EQ(pe.plus, s.plus) << s.path;
    EXPECT_EQ(pe.machine, s.machine) << s.path;
    EXPECT_EQ(pe.directory_count, 16u) << s.path;
    // An ASSERT, because the next line reads the first section.
    ASSERT_FALSE(pe.sections.empty()) << s.path;
    EXPECT_EQ(pe.sections[0].name, ".text") << s.path;
    // A stripped image ends with its last section.
    EXPECT_EQ(pe.raw_end(), image.size()) << s.path;
  }
}

TEST(PeImage, NoImageIsTakenForOne) {
  Bytes hull = read_file(STUBS[0].path);
  // Kept as std::string because the contents include NUL bytes. The literal "\x7F" is apart from
  // "ELF" since the E would otherwise be read as another hex digit of the escape.
  const std::string cases[] = {
      fake_stub(),                                                  // MZ and no PE header
      "\x7F" "ELF" + std::string(200, '\0'),                        // another format
      std::string(hull.begin(), hull.begin() + 0x100),              // cut inside the headers
  };
  for (const std::string& c : cases) {
    PeImage pe;
    std::string why;
    EXPECT_FALSE(read_pe(reinterpret_cast<const uint8_t*>(c.data()), c.size(), &pe, &why)) << c.size();
    // A refusal must also give its reason, whatever it says.
    EXPECT_FALSE(why.empty());
  }
}

// The linker writes the image checksum; the packager's sum, fed in uneven
// pieces at odd offsets, must give the same.
TEST(PeImage, ChecksumIsTheLinkers) {
  for (const Stub& s : STUBS) {
    Bytes image = read_file(s.path);
    PeImage pe = pe_of(image);
    // The linker's value is saved before the field is zeroed, as the sum is defined over a file
    // whose checksum field is zero.
    const uint32_t linked = read_le32(image.data() + pe.checksum_at());
    // A stub linked without a checksum would hold 0 here and leave nothing to compare with.
    ASSERT_NE(linked, 0u) << s.path;
    std::memset(image.data() + pe.checksum_at(), 0, 4);
    PeChecksum whole, pieces;
    pe_checksum_add(whole, image.data(), image.size(), 0);
    // The pieces are 1, 4, 13, 40, 121, 364 and then 93 bytes long, so they start at 0, 1, 5, 18
    // and 58. Both even and odd offsets and lengths occur, which exercises the split words at both
    // ends of a piece.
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
  // Builds the stub with a security entry for the given range, growing the file only if the range
  // passes its end, and then appends the bytes in after. The caller's at need not be the end of
  // the image.
  const auto signed_image = [&](uint32_t at, uint32_t size, const std::string& after) {
    Bytes image = bare;
    image.resize(std::max<size_t>(image.size(), at + size), 0x30);
    image.insert(image.end(), after.begin(), after.end());
    write_le32(image.data() + pe.directory_at(PE_DIRECTORY_SECURITY), at);
    write_le32(image.data() + pe.directory_at(PE_DIRECTORY_SECURITY) + 4, size);
    return image;
  };
  const uint32_t end = static_cast<uint32_t>(bare.size());
  // The accepted padding is 4 zero bytes after a table of 1484, below the limit of 8. "more" is as
  // short but not zero, and the table 4096 bytes before the end starts ahead of the end of the
  // section data.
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
    // Cutting 8 bytes off makes the directory entry claim more than the file holds.
    if (std::string(c.name) == "past the end") image.resize(image.size() - 8);
    // Starts as true, so the cases that expect false show that the function resets it, also when
    // it refuses.
    bool dropped = true;
    std::string why;
    EXPECT_EQ(drop_certificate_table(image, pe, &dropped, &why), c.ok) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
    if (c.dropped) {
      // Equality with the bare stub covers both the cut and the cleared directory entry.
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
  write_le32(stub.data() + pe.directory_at(PE_DIRECTORY_SECURITY), static_cast<uint32_t>(stub.size()));
  write_le32(stub.data() + pe.directory_at(PE_DIRECTORY_SECURITY) + 4, 1024);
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
    const uint32_t written = read_le32(out.data() + pe.checksum_at());
    std::memset(out.data() + pe.checksum_at(), 0, 4);
    PeChecksum sum;
    pe_checksum_add(sum, out.data(), out.size(), 0);
    EXPECT_EQ(written, pe_checksum_finish(sum, int64_t(out.size()))) << name;
    EXPECT_EQ(read_le32(out.data() + pe.directory_at(PE_DIRECTORY_SECURITY) + 4), 0u) << name;
    EXPECT_EQ(std::search(out.begin(), out.end(), stub.end() - 64, stub.end()), out.end()) << name << ": the table stayed";
    // The payload, and the resource section of the default manifest.
    EXPECT_LT(out.size(), bare_size + 200 + 4096) << name;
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
  // Writes a copy of the package whose security entry points at 1024 bytes from at on, and lists
  // it. The padding is added first, and the file is then extended only if the table would pass its
  // end.
  const auto with_table = [&](uint32_t at, size_t padding) {
    Bytes image = packaged;
    image.resize(image.size() + padding, 0);
    write_le32(image.data() + pe.directory_at(PE_DIRECTORY_SECURITY), at);
    write_le32(image.data() + pe.directory_at(PE_DIRECTORY_SECURITY) + 4, 1024);
    image.resize(std::max<size_t>(image.size(), at + 1024), 0x30);
    write_file(dir / "Signed.exe", std::string(image.begin(), image.end()));
    return list_package((dir / "Signed.exe").string());
  };
  const uint32_t end = static_cast<uint32_t>(packaged.size());
  // Six bytes of padding and the table of 1024 make the 1030 trailing bytes expected below.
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

  // Offset 0x1000 lies inside the image, so nothing is appended and the entry covers bytes that
  // belong to the stub.
  Listing stale = with_table(0x1000, 0);
  EXPECT_EQ(stale.signature_size, 0);
  ASSERT_EQ(stale.notes.size(), 1u);
  EXPECT_NE(stale.notes[0].find("does not follow the payload: the signature cannot hold"), std::string::npos)
      << stale.notes[0];
  fs::remove_all(dir);
}

// Guards the check against being too strict: stubs as they were linked must pass, or every package
// made from them would be refused.
TEST(PeImage, EveryStubHasALayoutWindowsLoads) {
  for (const char* path : {HULL_WIN32_DIR "/hull.exe", HULL_WIN32_DIR "/hullc.exe", HULL_WIN32_DIR "/tiny_stub64.exe"}) {
    const Bytes image = read_file(path);
    std::string why;
    EXPECT_TRUE(check_pe_layout(image.data(), pe_of(image), image.size(), &why)) << path << ": " << why;
  }
}

// A stub's layout is checked before anything is written into it or after
// it: each field the packager computes with, as a damaged or hostile stub
// gives it, is refused (6) with its reason, with --icon and without.
TEST(PeImage, ALayoutWindowsCannotLoadIsRefused) {
  fs::path dir = make_temp_dir("hullpack_pe_layout");
  write_file(dir / "a.txt", "alpha");
  write_file(dir / "app.ico", sample_icon());
  const Bytes bare = read_file(STUBS[0].path);
  const PeImage pe = pe_of(bare);
  const size_t last = pe.sections.size() - 1;
  const auto section = [&](size_t i, uint32_t field) { return pe.section_table_at + 40 * i + field; };
  const uint32_t opt = pe.optional_at;
  // The last section moved to end on the last page below 4 GiB at the
  // image base 0x400000, whatever its size as the launcher grows.
  const uint32_t top = 0xFFC00000 - (pe.sections[last].virtual_size + 0xFFF) / 0x1000 * 0x1000;
  ASSERT_EQ(pe.image_base, 0x400000u);
  // The layout of the stub as it is built now: the first two sections and
  // the end of the image move as the launcher grows.
  const auto hex = [](uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return std::string(b);
  };
  const uint32_t data_rva = pe.sections[1].virtual_address, data_raw = pe.sections[1].raw_offset;
  const uint32_t image_size = pe.size_of_image;
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> set;  // offset, 32-bit value
    std::string says;                                 // empty: accepted
  } cases[] = {
      {"file alignment near 4 GiB", {{opt + 36, 0xFFFFBE00}}, "FileAlignment 0xFFFFBE00 is not a power of two from 512"},
      {"file alignment 3", {{opt + 36, 3}}, "FileAlignment 0x3 is not"},
      {"file alignment 0", {{opt + 36, 0}}, "FileAlignment 0x0 is not"},
      {"section alignment 0", {{opt + 32, 0}}, "SectionAlignment 0x0 is not"},
      {"file alignment 256", {{opt + 36, 256}, {opt + 32, 256}}, "FileAlignment 0x100 is not"},
      {"file alignment 128 KiB", {{opt + 36, 0x20000}, {opt + 32, 0x20000}}, "FileAlignment 0x20000 is not"},
      {"section alignment below the file's", {{opt + 32, 0x100}}, "SectionAlignment 0x100 is not a power of two of at least"},
      {"section alignment of no power of two", {{opt + 32, 0x3000}}, "SectionAlignment 0x3000 is not"},
      {"section alignment below the page", {{opt + 32, 0x400}}, "below the page size"},
      {"last section reaching past 4 GiB", {{section(last, 12), 0xFFFF6FFF}, {section(last, 8), 0xFFFFF920}},
       "starts at RVA 0xFFFF6FFF, not on its SectionAlignment"},
      {"the same on its alignment", {{section(last, 12), 0xFFFF7000}, {section(last, 8), 0xFFFFF920}},
       "ends at RVA 0x1FFFF7000, past SizeOfImage"},
      {"a section named with an escape, off its alignment", {{section(0, 0), 0x4A325B1B}, {section(0, 12), 0x1001}},
       "section 1 (\"\\x1B[2Jt\") starts at RVA 0x1001, not on its SectionAlignment"},
      {"sections out of order", {{section(1, 12), 0x1000}}, "section 2 (\".data\") starts at RVA 0x1000, inside"},
      {"sections overlapping in memory", {{section(0, 8), data_rva - pe.sections[0].virtual_address + 1}},
       "section 2 (\".data\") starts at RVA " + hex(data_rva) + ", inside"},
      {"section data overlapping", {{section(1, 20), data_raw - 0xA00}},
       "data at " + hex(data_raw - 0xA00) + " lies inside the headers or the section"},
      {"section data off the file alignment", {{section(1, 20), data_raw - 0x7FF}},
       "data starts at " + hex(data_raw - 0x7FF) + ", not on its FileAlignment"},
      {"section data past the file", {{section(last, 16), 0x10000}}, "past the end of the file"},
      {"headers short of the section table", {{opt + 60, 0x100}}, "SizeOfHeaders 0x100 does not cover"},
      {"image short of its sections", {{opt + 56, image_size - 0x1000}}, "past SizeOfImage " + hex(image_size - 0x1000)},
      {"image past 4 GiB at its base", {{opt + 56, 0xFFC01000}}, "SizeOfImage 0xFFC01000 is not on its SectionAlignment or "
                                                                 "does not fit at its base 0x400000"},
      {"a data directory outside the image", {{pe.directory_at(1), image_size - 0x100}, {pe.directory_at(1) + 4, 0x200}},
       "data directory 1 (" + hex(image_size - 0x100) + ", 512 bytes) lies outside the image"},
      {"the last page below 4 GiB taken", {{section(last, 12), top}, {opt + 56, 0xFFC00000}}, ""},
  };
  for (const auto& c : cases) {
    Bytes image = bare;
    for (const auto& [at, value] : c.set) write_le32(image.data() + at, value);
    write_file(dir / "stub.exe", std::string(image.begin(), image.end()));
    PeImage damaged;
    std::string why;
    ASSERT_TRUE(read_pe(image.data(), image.size(), &damaged, &why)) << c.name << ": " << why;
    EXPECT_EQ(check_pe_layout(image.data(), damaged, image.size(), &why), c.says.empty()) << c.name << ": " << why;
    if (!c.says.empty()) {
      EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    }
    for (bool icon : {true, false}) {
      PackOptions o;
      o.stub = (dir / "stub.exe").string();
      o.out = (dir / "App.exe").string();
      o.display_name = "App";
      o.files = {{"a.txt", (dir / "a.txt").string()}};
      if (icon) o.icon = (dir / "app.ico").string();
      std::string what;
      const int code = failure_code([&] { pack(o); }, &what);
      if (c.says.empty()) {
        // Sound, but a resource section, which the manifest of every
        // Windows package needs, would have to start at 4 GiB.
        EXPECT_NE(what.find("would pass the end of the address space"), std::string::npos) << what;
        EXPECT_EQ(code, EXIT_STUB) << c.name;
      } else {
        EXPECT_EQ(code, EXIT_STUB) << c.name << (icon ? " with --icon" : "");
        EXPECT_NE(what.find("is not an image Windows loads: "), std::string::npos) << c.name << ": " << what;
        EXPECT_NE(what.find(c.says), std::string::npos) << c.name << ": " << what;
        EXPECT_FALSE(fs::exists(dir / "App.exe")) << c.name;
      }
      fs::remove(dir / "App.exe");
    }
  }
  fs::remove_all(dir);
}

// A package whose image Windows would refuse is no package the launcher
// accepts, whatever its blocks hold.
TEST(PeImage, InspectRefusesALayoutWindowsCannotLoad) {
  fs::path dir = make_temp_dir("hullpack_pe_inspect_layout");
  write_file(dir / "a.txt", "alpha");
  PackOptions o;
  o.stub = STUBS[0].path;
  o.out = (dir / "App.exe").string();
  o.display_name = "App";
  o.files = {{"a.txt", (dir / "a.txt").string()}};
  pack(o);
  Bytes image = read_file(dir / "App.exe");
  // The untouched package lists without a problem, so the one found later comes from the changed
  // field alone.
  EXPECT_TRUE(list_package((dir / "App.exe").string()).problems.empty());
  // Offset 36 of the optional header is FileAlignment, and 3 is no power of two.
  write_le32(image.data() + pe_of(image).optional_at + 36, 3);
  write_file(dir / "App.exe", std::string(image.begin(), image.end()));
  Listing l = list_package((dir / "App.exe").string());
  // Exactly one problem is expected, and the ASSERT protects the access to the first entry below.
  ASSERT_EQ(l.problems.size(), 1u);
  EXPECT_EQ(l.problems[0], "Windows would not start it: its FileAlignment 0x3 is not a power of two from 512 to 65536");
  fs::remove_all(dir);
}
