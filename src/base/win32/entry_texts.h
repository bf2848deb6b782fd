// The names the Windows entry table is bound by: its three libraries and
// fifteen entries, kept scrambled like every other stored text.
#pragma once

#include "base/stored.h"

namespace entry_texts {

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

}  // namespace entry_texts
