// Stored texts of the runtime foundation, in one table.
#pragma once

#include "base/stored.h"

namespace base_texts {

// Printed when the heap cannot supply a block; the number is the exit code.
STORED_TEXT(out_of_memory, "998 Out of memory: the launcher could not allocate a block.\r\n");
// Shown when a required system entry could not be bound.
STORED_TEXT(missing_entry, "999 A required system function is missing.");

// The three libraries, in load order.
STORED_TEXT(library_base, "kernel32.dll");
STORED_TEXT(library_user, "user32.dll");
STORED_TEXT(library_advanced, "advapi32.dll");

// The fifteen entries, in table order.
STORED_TEXT(entry_get_environment_8, "GetEnvironmentVariableA");
STORED_TEXT(entry_get_environment_16, "GetEnvironmentVariableW");
STORED_TEXT(entry_set_environment_8, "SetEnvironmentVariableA");
STORED_TEXT(entry_set_environment_16, "SetEnvironmentVariableW");
STORED_TEXT(entry_query_counter, "QueryPerformanceCounter");
STORED_TEXT(entry_query_frequency, "QueryPerformanceFrequency");
STORED_TEXT(entry_create_thread, "CreateThread");
STORED_TEXT(entry_sleep, "Sleep");
STORED_TEXT(entry_tick, "GetTickCount");
STORED_TEXT(entry_set_dll_directory, "SetDllDirectoryW");
STORED_TEXT(entry_message_box, "MessageBoxW");
STORED_TEXT(entry_reg_close_key, "RegCloseKey");
STORED_TEXT(entry_reg_query_value, "RegQueryValueExA");
STORED_TEXT(entry_reg_open_key, "RegOpenKeyExA");
STORED_TEXT(entry_reg_enum_key, "RegEnumKeyExA");

}  // namespace base_texts
