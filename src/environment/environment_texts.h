// Stored texts of the working environment: the names it reads and removes,
// its tokens, messages and trace formats.
#pragma once

#include "base/stored.h"
#include "format/settings_keys.h"

namespace environment_texts {

// The per-user root of the base directory, and the base's one fixed name
// below it. The cleanup copy finds the base through the same two texts.
STORED_TEXT(variable_profile_root, "LOCALAPPDATA");
STORED_TEXT(base_leaf, "HullRuns");
// On Linux: the user's cache directory, else the home's ".cache", and the
// base as a dot-directory in it.
STORED_TEXT(variable_cache_root, "XDG_CACHE_HOME");
STORED_TEXT(variable_home, "HOME");
STORED_TEXT(cache_leaf, ".cache");
STORED_TEXT(hidden_base_leaf, ".hull-runs");
// On Linux the fallback in the temporary directory: one directory per user
// id, made by that user alone.
STORED_TEXT(temp_base_leaf, ".hull-runs-%u");
// A directory's identity ("%08x" 32-bit halves): device, then file number.
STORED_TEXT(identity_format, "%08x%08x-%08x%08x");

// RunName: "r", the uptime second (16 bits), "-", the process id.
STORED_TEXT(run_name_format, "r%u-%u");

// The removed variables, the first one first: its value, read before it
// goes, feeds option text A. Each would change how the hosted VM behaves or
// carry the user's own Java set-up into the application.
STORED_TEXT(variable_class_path, "CLASSPATH");             // the VM's class path when none is given
STORED_TEXT(variable_tool_options, "JAVA_TOOL_OPTIONS");   // options and agents the VM library reads
STORED_TEXT(variable_vm_options, "_JAVA_OPTIONS");         // options the HotSpot VM library reads
STORED_TEXT(variable_jdk_options, "JDK_JAVA_OPTIONS");     // options of any java the application starts
STORED_TEXT(variable_ibm_options, "IBM_JAVA_OPTIONS");     // options the J9 VM library reads
STORED_TEXT(variable_openj9_options, "OPENJ9_JAVA_OPTIONS");
STORED_TEXT(variable_java_home, "JAVA_HOME");              // points started tools at another runtime
// The library search path; on Windows rebuilt as ResourceDir;exe_dir;old
// value, on Linux left as it is. Its old value feeds option text B.
STORED_TEXT(variable_search_path, "PATH");

// Tokens of the option texts; the first two also serve the extra options.
STORED_TEXT(token_resource_dir, setting_tokens::resource_dir);
STORED_TEXT(token_exe_dir, setting_tokens::exe_dir);
STORED_TEXT(token_environment, setting_tokens::environment);
// The executable's own path, in the class path only: a package whose
// classes travel as a jar in its last block names itself there.
STORED_TEXT(token_exe_path, setting_tokens::exe_path);
STORED_TEXT(token_old_path, setting_tokens::old_path);
// The directory of the jars a package carries whole: their cache entry.
STORED_TEXT(token_jar_dir, setting_tokens::jar_dir);
// The carried application directory's place in the user's cache.
STORED_TEXT(token_app_dir, setting_tokens::app_dir);

// Messages ("%s" UTF-16). Class 2: the run's files could not be prepared;
// class 9: the package is damaged or badly assembled.
STORED_TEXT(resource_dir_failure, "20 The folder for the program's files could not be made:\r\n%s\r\n");
STORED_TEXT(path_failure, "21 The search path for the program's libraries could not be set:\r\n%s\r\n");
STORED_TEXT(write_failure, "22 A file of the program could not be written:\r\n%s\r\n");
STORED_TEXT(temp_not_own,
            "24 The temporary folder for the program's files is not the user's own:\r\n%s\r\n");
STORED_TEXT(path_too_long,
            "23 The file %s cannot be written: its path below\r\n%s\r\nis longer than 359 characters.");
STORED_TEXT(name_outside,
            "96 The package holds a file named \"%s\" that would be written outside its directory.");

// Trace formats ("%s" UTF-16).
STORED_TEXT(trace_extracted, "file %s len=%d");
STORED_TEXT(trace_name_taken, "taken %s");
STORED_TEXT(trace_new_path, "new PATH=%s");
STORED_TEXT(trace_class_path_option, "option A=%s");
STORED_TEXT(trace_library_path_option, "option B=%s");
STORED_TEXT(trace_abort_quiet, "abort box off");
STORED_TEXT(trace_current_dir, "cwd=%s");

}  // namespace environment_texts
