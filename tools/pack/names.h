// Names of the files a package extracts on Windows. The launcher only
// joins them to its resource directory and creates them; every name it
// could not create, or that would land on another file, is refused here,
// where the user can still rename the file.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace hullpack {

// F and J names: at most this many UTF-16 units. The launcher's target path
// "<ResourceDir>\<name>" must fit 360 units with its NUL, and Windows opens plain
// paths of at most 259 units; a ResourceDir under the user's local application data
// takes up to about 90 units, so 160 for the name leaves 98 for the directory.
constexpr int32_t EXTRACT_NAME_UNITS = 160;
// One component of a path, as NTFS and FAT store it.
constexpr int32_t COMPONENT_UNITS = 255;

// Refuses (throws Failure(EXIT_NAME, ...)) a name Windows cannot extract below a
// directory. `name` is UTF-8 with '/' separators ('\' separates too, as it will on
// Windows); `origin` says where it came from (a path or an option). Every message
// names the file, quoted through printable(), and the reason. Returns the name as
// UTF-16, unchanged otherwise.
std::u16string check_extract_name(const std::string& name, const std::string& origin);

// The same rules for a single file name without separators (--exe-name, the
// installer's name). `what` starts the message ("the executable name");
// `max_units` is the field's limit in UTF-16 units (65 for the executable name).
std::u16string check_file_name(const std::string& name, const std::string& what, int32_t max_units);

// The extracted names of one package, keyed as Windows compares them: each
// UTF-16 unit upper-cased with Windows' table, '\' taken as '/'.
struct NameSet {
  struct Entry {
    std::string name;  // as given, UTF-8
    std::string origin;
  };
  std::map<std::u16string, Entry> files;  // every name added
  std::map<std::u16string, Entry> dirs;   // every directory they need, with the first name below it
};

// Checks `name` as check_extract_name does, then refuses it when Windows would
// take it for a name already in `set`: the same name but for case, or a file
// standing where the other needs a directory ("d" and "d/x", in either order).
// Adds it otherwise and returns it as UTF-16.
std::u16string add_extract_name(NameSet& set, const std::string& name, const std::string& origin);

// A name for a terminal, in UTF-8: C0 and C1 control characters and DEL as
// \xNN, bidirectional overrides and isolates and lone surrogates as \u{NNNN},
// so that a packaged name can neither send escape sequences nor reorder the
// line it is shown in.
std::string printable(const std::u16string& name);
// The same for a text from input in UTF-8 (a path, a jar entry, a manifest
// value, a message that quotes them): every byte that is not part of valid
// UTF-8 is shown as \xNN too. Text that is already printable passes as it
// is, so a message escaped twice reads the same. Every name, path and value
// that hullpack prints goes through one of the two.
std::string printable(const std::string& utf8);
// printable(utf8) between double quotes, as messages name their inputs.
std::string in_quotes(const std::string& utf8);

// The display name or another name of the build constants: UTF-8, not
// empty, no NUL, within the field. `what` names it ("display name").
std::u16string check_display_name(const std::string& name, const char* what);
// A class or resource record's name. These only travel to the VM, never to
// the disk: the launcher's name buffer is their only limit.
std::u16string check_record_name(const std::string& name, const std::string& origin);
// The same name but for ASCII case.
bool same_ascii_name(const std::string& a, const std::string& b);

}  // namespace hullpack
