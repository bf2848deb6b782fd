// Stored texts of the working environment: the names it reads and removes,
// its tokens, messages and trace formats.
#pragma once

#include "base/stored.h"

namespace environment_texts {

// The per-user root of the base directory, and the base's one fixed name
// below it. The cleanup copy finds the base through the same two texts.
STORED_TEXT(variable_profile_root, "LOCALAPPDATA");
STORED_TEXT(base_leaf, "HullRuns");

// RunName: "r", the uptime second (16 bits), "-", the process id.
STORED_TEXT(run_name_format, "r%u-%u");

}  // namespace environment_texts
