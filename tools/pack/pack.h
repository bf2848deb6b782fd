// hullpack: turns a launcher stub and an application into one executable,
// and inspects what it made. The block format itself lives in
// src/payload; this side only assembles and explains it.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace hullpack {

// Exit codes, one per class of failure, so that scripts can tell them apart.
enum ExitCode : int {
  EXIT_OK = 0,
  EXIT_USAGE = 2,       // bad command line
  EXIT_INPUT = 3,       // an input is missing, unreadable or not a file
  EXIT_NAME = 4,        // a name is too long, empty or not allowed
  EXIT_SETTINGS = 5,    // a settings key or value the launcher cannot use
  EXIT_STUB = 6,        // the stub has no single marker, or already carries blocks
  EXIT_WRITE = 7,       // the output could not be written
  EXIT_TOO_LARGE = 8,   // the package would pass the 32-bit size or the block limit
  EXIT_INSPECT = 9,     // --inspect: the launcher would refuse the file
  EXIT_CLASSES = 10,    // the classes cannot be started: a broken class file, a missing
                        // supertype, a cycle, no main class
  EXIT_RESOURCE = 11,   // --icon or --version-info: not an icon file, a value Windows cannot show
};

struct Failure : std::runtime_error {
  Failure(int code, const std::string& what) : std::runtime_error(what), code(code) {}
  int code;
};

// Text conversions. UTF-8 that is malformed, or holds a character the
// target cannot carry, throws Failure with `code`.
std::u16string utf8_to_utf16(const std::string& s, int code);
std::string utf16_to_utf8(const std::u16string& s);
std::string utf8_to_latin1(const std::string& s, int code);
// Decodes one code point of strict UTF-8 at s[i], advancing i; -1 (and i
// unmoved) when the bytes there are malformed, overlong, a surrogate or
// beyond U+10FFFF.
int32_t next_code_point(const std::string& s, size_t& i);

// One launch setting, in UTF-8 until the stub is known: a Linux launcher
// reads its settings as UTF-8, a Windows one as Latin-1 (settings_for_stub).
struct Setting {
  std::string key;
  std::string value;
  std::string where = "";  // the origin, for a message: "--set", "app.cfg:3"
};

// Checks a key and value given in UTF-8; `where` names the origin in the
// message ("--set", "app.cfg:3").
Setting make_setting(const std::string& key, const std::string& value, const std::string& where);
// The settings in the stub's encoding: Latin-1 for a Windows stub (`latin1`),
// whose options reach the VM in the system's code page (a character beyond
// U+00FF is refused, EXIT_SETTINGS, naming its origin); UTF-8 as given for
// a Linux one.
void settings_for_stub(std::vector<Setting>* settings, bool latin1);
// "key=value" split at the first "=".
Setting parse_setting(const std::string& line, const std::string& where);
// A settings file: key=value lines, blank lines and '#' comments ignored,
// a trailing CR dropped, a leading UTF-8 byte order mark skipped.
std::vector<Setting> read_settings_file(const std::string& path);
// The V payload: LF, then "key=value" LF per setting, then NUL.
std::string settings_text(const std::vector<Setting>& settings);
// Keys given more than once (the launcher reads the first), each once, in
// order of their second appearance.
std::vector<std::string> duplicate_keys(const std::vector<Setting>& settings);
// What the launcher will make of the settings that a user may not expect:
// repeated keys, empty values (taken as absent), a heap size it cannot use.
std::vector<std::string> settings_warnings(const std::vector<Setting>& settings);

struct NamedFile {
  std::string name;  // UTF-8, '/' separated
  std::string path;
};

struct PackOptions {
  std::string stub;
  std::string out;
  std::string display_name;     // UTF-8
  std::string exe_name;         // UTF-8
  bool exe_name_given = false;  // otherwise the output's file name
  std::vector<Setting> settings;
  std::string settings_file;    // where `settings` came from, if a file: never the output
  std::string classes_dir;      // empty: none
  std::vector<std::string> jars; // --jar, jars or directories of jars, in class path order
  std::string main_class;       // --main-class, dotted (demo.Main); empty: none
  bool eager_jars = false;      // --eager-jars: jar classes as records even without --classes
  std::string runtime_side;     // --runtime-side JAR in place of the built-in one; empty: none
  std::string files_dir;        // empty: none
  std::vector<NamedFile> files; // --file NAME=PATH
  std::string installer;        // empty: none
  std::vector<std::string> data;
  bool progress = false;        // show progress on standard error (a terminal) after a second
  std::string icon;             // --icon FILE.ico; empty: the stub's own
  std::vector<std::pair<std::string, std::string>> version_info;  // --version-info KEY=VALUE
};

struct PackResult {
  int32_t block_count;
  int64_t file_size;
  std::vector<std::string> warnings;
};

// The settings key of the main class, which the Java side reads.
constexpr const char* MAIN_CLASS_KEY = "main.class";
constexpr const char* CLASS_PATH_KEY = "class.path";
// The launcher replaces it in the class path with the executable's own path.
constexpr const char* EXE_PATH_TOKEN = "%EXEPATH%";

// The settings a package with classes gets: the main class (from
// --main-class or the settings; refused when missing or when the two
// differ) and hull-boot.jar first on the class path, written with the
// separators of the stub's system, told from its first bytes (PE: "\\" and
// ";", ELF: "/" and ":"). Returns the main class in the class file's form
// (demo/Main). Throws Failure.
std::string settings_for_classes(const PackOptions& options, const uint8_t* stub_head, size_t n,
                                 std::vector<Setting>* settings);

// Writes the package; throws Failure. On failure no output file is left
// behind and an existing one is untouched.
PackResult pack(const PackOptions& options);

// Lists a packaged executable on `out` and explains on `out` what the
// launcher would refuse. Returns EXIT_OK when it would accept the file,
// EXIT_INSPECT when not; throws Failure (EXIT_INPUT) when the file is not a
// regular file or cannot be read.
// With `as_json`, the same as one JSON object.
int inspect(const std::string& path, std::ostream& out, bool as_json = false);

// What --inspect found, before it is printed. Names are as stored.
struct ListedBlock {
  int64_t offset = 0;
  char type = 0;
  int32_t length = 0;
  std::string kind;       // settings, class, resource, file, runtime, installer, data, unknown
  bool named = false;     // a record whose fields were read: name and data_size are set
  std::u16string name;
  int32_t data_size = 0;
  bool bad = false;       // damaged, or refused by the launcher
  std::string content;    // the text column of the listing
};
struct ListedSetting {
  std::u16string key;     // Latin-1, widened
  std::u16string value;
  bool has_value;         // the line holds "="
};
struct Listing {
  std::string path;
  int64_t size = 0;
  std::string stub;
  std::string java_range;  // the runtimes the launcher takes: "21 or later (java.min)"
  bool have_constants = false;
  int64_t constants_at = 0;
  std::u16string display_name, exe_name;
  int32_t expected_blocks = 0, expected_size = 0;
  std::vector<ListedBlock> blocks;
  int64_t trailing = 0;   // bytes after the last block
  int64_t signature_at = 0, signature_size = 0;  // a certificate table after the blocks; size 0: none
  std::vector<ListedSetting> settings;  // of the first V block, which the launcher reads
  std::vector<std::string> notes;
  std::vector<std::string> problems;    // empty: the launcher accepts the file
};
// Throws Failure (EXIT_INPUT) as inspect does.
Listing list_package(const std::string& path);

// --extract: writes the package's settings, files, data and classes (as a
// jar) into `dir`, which must not exist or be empty. Refuses (EXIT_INSPECT)
// a package the launcher would refuse, and names that would leave `dir`.
// Returns what it wrote, one line per output, for the user.
std::vector<std::string> extract(const std::string& package, const std::string& dir);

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

// Opens a file for reading once it is known to be a regular file (never a
// FIFO or a device, which would be read forever); throws Failure with
// EXIT_INPUT. `what` names it in the message ("the stub").
int open_input_file(const std::string& path, const std::string& what, struct stat* st);

// Exposed for the tests and the inspector.
std::string record_header(const std::u16string& name, int32_t data_length);
// The position of every occurrence of the marker in a file.
std::vector<int64_t> find_marker(const std::string& path);

}  // namespace hullpack
