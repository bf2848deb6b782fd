// Stored texts of the runtime foundation, in one table.
#pragma once

#include "base/stored.h"

namespace base_texts {

// Printed when the heap cannot supply a block; the number is the exit code.
STORED_TEXT(out_of_memory, "998 Out of memory: the launcher could not allocate a block.\r\n");
// Shown when a required system entry could not be bound.
STORED_TEXT(missing_entry, "999 A required system function is missing.");

}  // namespace base_texts
