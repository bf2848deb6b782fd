// The launcher stubs hullpack packages: what a stub's image header says it
// is, and where the default stub is found when --stub is not given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/pe_headers.h"

namespace hullpack {

// What the first bytes of an image say about it.
struct StubKind {
  uint16_t machine = 0;    // PE: the COFF machine field; 0 for no PE image
  uint16_t magic = 0;      // PE: the optional header's form, 0x10B (PE32) or 0x20B (PE32+)
  uint16_t subsystem = 0;  // PE: 2 GUI, 3 console
  bool elf = false;        // a Linux (ELF) image
};
constexpr uint16_t SUBSYSTEM_GUI = 2;
constexpr uint16_t SUBSYSTEM_CONSOLE = 3;

StubKind stub_kind(const uint8_t* head, size_t n);
// "32-bit Windows, GUI (PE32, i386)", "64-bit Windows, console (PE32+,
// x86-64)", "Linux (ELF)", "not a Windows executable".
std::string describe_stub(const StubKind& kind);

// True when the file at `path` begins with a Windows (PE) image header.
bool is_windows_stub(const std::string& path);

// The stub --console and --x64 pick: hull.exe, hullc.exe, hull64.exe or
// hullc64.exe; --linux picks the Linux launcher, hull.
std::string default_stub_name(bool console, bool x64, bool linux_launcher = false);

// Where default stubs are looked for, in order: the directory that the
// variable HULLPACK_STUBS names (alone, when it is set), else the directory
// of the hullpack binary, else ../lib/hull beside it (an installation), else
// the build's own trees.
std::vector<std::string> default_stub_dirs();
// The path of the default stub of that name: the first directory that
// holds it. Throws Failure (EXIT_INPUT) naming every place looked at.
std::string find_default_stub(const std::string& name);

}  // namespace hullpack
