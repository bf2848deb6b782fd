// How large a package the launchers can start: the 32-bit stubs hold their
// whole file and a copy of each record they read in one address space; no
// package reaches 2 GiB or more blocks than the launcher counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hullpack {

struct Block;

// The 32-bit launcher maps its whole file into its address space at start
// and copies each record it reads (files, classes, the settings) whole
// beside the mapping. Under Wine, with the stub large-address-aware, the
// mapping alone reaches 1883 MiB; this limit, on the file and its largest
// copied record together, leaves room for a JVM's default heap and its
// libraries in the same address space.
constexpr int64_t WIN32_PACKAGE_LIMIT = int64_t(1536) << 20;
constexpr uint16_t PE_MACHINE_I386 = 0x014C;
constexpr uint16_t PE_MACHINE_X64 = 0x8664;
// Only a known 64-bit stub escapes the 32-bit limit; a stub that is not a
// PE image at all is held to it.
bool stub_is_32bit(uint16_t machine);
// What the launcher holds at once: the whole file, plus a copy of its
// largest record of a type it copies.
bool copied_at_start(char type);
// "12.3 MiB", rounded down.
std::string size_in_mib(int64_t bytes);

// The size of the package of `blocks` after a stub image of `image_size`
// bytes; throws Failure (EXIT_TOO_LARGE) when the launcher could not take
// it: too many blocks, 2 GiB or more, or, for a `small` (32-bit) stub, more
// than it can hold.
int64_t check_package_size(int64_t image_size, const std::vector<Block>& blocks, bool small);

}  // namespace hullpack
