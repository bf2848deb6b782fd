// hullctl's system half (main_posix.cpp, main_win32.cpp): what differs
// between Linux and Windows. main.cpp is the rest, the same on both.
#pragma once

#include <string>
#include <vector>

#include "control/control.h"

namespace hullctl {

typedef std::u16string Text;

// The whole of hullctl after the system's entry point has decoded its
// arguments (the program's name left out).
int run(const std::vector<Text>& arguments);

// The base directory of the runs in the help, and when it is unknown: in
// the help and in the message of exit 6.
extern const char BASE_IN_HELP[];
extern const char NO_BASE_IN_HELP[];
extern const char16_t NO_BASE_MESSAGE[];

// The bytes a text is written out as (UTF-8).
std::string output_bytes(const Text& text);
// A dump file's path made absolute from the current directory, since the
// launcher opens it in its own; false when it cannot be.
bool absolute_path(const Text& file, Text* path);
// What lies at the path of a refused dump when it is no regular file
// ("a FIFO, not a regular file"); empty for a regular file or none.
Text not_a_regular_file(const Text& path);
// A channel object's name as the system shows it to the user.
Text shown_object_name(ChannelObject object, const Text& run_name);
// The names of the directories under the base directory of the runs, in
// order; false when the base directory is unknown.
bool run_directories(std::vector<Text>* names);

}  // namespace hullctl
