// --inspect: lists a packaged executable and explains what the launcher
// would refuse.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace hullpack {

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
  std::string kind;       // settings, class, resource, file, runtime, installer, data, java, app, unknown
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
// The runtime image a package carries (R blocks); `files` 0: none.
struct ListedRuntime {
  int32_t files = 0;
  int64_t size = 0;        // the image's bytes
  std::string version;     // JAVA_VERSION of its release file
  std::string vendor;      // IMPLEMENTOR of its release file
};
// The application directory a package carries (A blocks); `files` 0: none.
struct ListedApp {
  int32_t files = 0;
  int32_t links = 0;
  int64_t size = 0;
};
struct Listing {
  std::string path;
  int64_t size = 0;
  std::string stub;
  std::string java_range;  // the runtimes the launcher takes: "21 or later (java.min)"
  // A Windows package's application manifest: "default", "own" (the user's,
  // from --manifest), "none"; empty for a Linux one.
  std::string manifest;
  int64_t manifest_size = 0;
  bool have_constants = false;
  int64_t constants_at = 0;
  std::u16string display_name, exe_name;
  int32_t expected_blocks = 0, expected_size = 0;
  std::vector<ListedBlock> blocks;
  int64_t trailing = 0;   // bytes after the last block
  int64_t signature_at = 0, signature_size = 0;  // a certificate table after the blocks; size 0: none
  ListedRuntime runtime;
  ListedApp app;
  std::vector<ListedSetting> settings;  // of the first V block, which the launcher reads
  std::vector<std::string> notes;
  std::vector<std::string> problems;    // empty: the launcher accepts the file
};
// Throws Failure (EXIT_INPUT) as inspect does.
Listing list_package(const std::string& path);

}  // namespace hullpack
