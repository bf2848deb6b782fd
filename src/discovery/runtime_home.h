// Windows: what the runtime sources share. A runtime below its home (its
// library, bitness and release file's version), how a source offers what
// it found, and the sources of the start-up environment.
#pragma once

#include <cstdint>

#include "discovery/discovery.h"

// A 32-bit process on 64-bit Windows sees the 32-bit view unless it asks;
// a 32-bit Windows has one view and ignores both flags.
constexpr uint32_t VIEW_32 = 0x200;
constexpr uint32_t VIEW_64 = 0x100;
constexpr uint32_t OWN_VIEW = OWN_BITNESS == 64 ? VIEW_64 : VIEW_32;
constexpr uint32_t OTHER_VIEW = OWN_BITNESS == 64 ? VIEW_32 : VIEW_64;

// 32 or 64 from the library's header; 0 when the header says nothing, and
// VM creation then finds out.
int32_t library_bitness(const char16_t* library16);
// The release file's version; a home that ends in \jre without one reads
// its parent's, as a JDK 8 keeps its runtime there. NULL when none.
char16_t* home_version(const char16_t* home16);
// The home without the separators it may end in, as installers write it.
char16_t* plain_home(const char16_t* home16);
// The library below a home: server, then client, then a JDK 8's own
// runtime's; NULL when none exists.
char16_t* library_in_home(const char16_t* home16);

// Where the runtimes offered go, and which registry view they come from
// (the own one for JAVA_HOME and the search path).
struct Offer {
  RuntimeVisitor visit;
  void* context;
  uint32_t view;
};
// Where a runtime was found, for the message that may name it: a key of
// the offer's view, JAVA_HOME's home, or a java.exe of the search path.
enum PlaceKind { PLACE_REGISTRY, PLACE_JAVA_HOME, PLACE_SEARCH_PATH };
struct Place {
  PlaceKind kind;
  const char* key8;
  const char16_t* path16;
};
// A library of the own view is taken unless its header names the other
// bitness; one of the other view is set aside unless it names the own.
void offer(const Offer& offer, const char16_t* version16, char16_t* library16, const Place& place);
// A runtime whose home is given, its version from its release file.
void offer_home(const Offer& o, const char16_t* home16, const Place& place);

// The runtime of JAVA_HOME as the process started with it.
void offer_java_home(const Offer& o);
// The runtime of every java.exe on the start-up search path, in its order.
void each_launcher_runtime(const Offer& o);
// The first java.exe's runtime: its version, and its library or NULL.
char16_t* first_launcher_runtime(char16_t** library16);
// The lines of the no-runtime message for JAVA_HOME and the search path.
char16_t* environment_places();
