// --extract: a package's content written back out.
#pragma once

#include <string>
#include <vector>

namespace hullpack {

// --extract: writes the package's settings, files, data and classes (as a
// jar) into `dir`, which must not exist or be empty. Refuses (EXIT_INSPECT)
// a package the launcher would refuse, and names that would leave `dir`.
// Returns what it wrote, one line per output, for the user.
std::vector<std::string> extract(const std::string& package, const std::string& dir);

}  // namespace hullpack
