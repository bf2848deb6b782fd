// Stored texts of the runtime foundation, in one table.
#pragma once

#include "base/stored.h"

namespace base_texts {

// Printed when the heap cannot supply a block; the number is the exit code.
STORED_TEXT(out_of_memory, "998 Out of memory: the launcher could not allocate a block.\r\n");
// Shown when a required system entry could not be bound.
STORED_TEXT(missing_entry, "999 A required system function is missing.");

// The system's source of secrets on Windows: bound when first asked, as
// a system without it still runs every launch that needs none.
STORED_TEXT(random_library, "advapi32.dll");
STORED_TEXT(random_entry, "SystemFunction036");

}  // namespace base_texts
