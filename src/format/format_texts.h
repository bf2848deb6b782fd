// Stored texts of the package format: messages, trace formats, settings
// keys and their defaults. Messages lead with their number, which is the
// exit code; class 9 (90-99) is a damaged or badly assembled package.
#pragma once

#include "base/stored.h"
#include "format/settings_keys.h"

namespace format_texts {

// Formatted with format_text: "%s" UTF-16, "%S" 8-bit.
STORED_TEXT(open_failure, "82 %s cannot be opened for reading: %s");
STORED_TEXT(incomplete_file,
            "90 %s is incomplete: the file is shorter than it was packaged. Copy or download it again.");
// A renamed copy: the name it has now, then the one it was packaged as.
STORED_TEXT(incomplete_renamed_file,
            "90 %s (packaged as %s) is incomplete: the file is shorter than it was packaged. Copy or download it "
            "again.");
STORED_TEXT(damaged_block, "%d The application data inside the executable is damaged. Copy or download it again.");
STORED_TEXT(count_mismatch, "92 The package should hold %d data blocks, but %s holds %d.");
STORED_TEXT(missing_settings, "93 The package carries no launch settings.");
STORED_TEXT(block_count, "94 The package is badly assembled: its block count %d is out of range.");
STORED_TEXT(damaged_record, "95 A data record inside %s is damaged.");

// Trace formats, for trace(): "%s" UTF-16, "%S" 8-bit.
STORED_TEXT(trace_file_size, "executable size=%d");

// Settings keys and their defaults, scrambled from their one spelling.
STORED_TEXT(key_traced, settings_keys::app_tag);
STORED_TEXT(key_heap, settings_keys::heap_mb);
STORED_TEXT(default_heap, settings_keys::heap_mb_default);
STORED_TEXT(key_class_path, settings_keys::class_path);
STORED_TEXT(key_library_path, settings_keys::library_path);
STORED_TEXT(key_abort_quiet, settings_keys::abort_quiet);
STORED_TEXT(key_working_dir, settings_keys::working_dir);
STORED_TEXT(key_min_version, settings_keys::java_min);
STORED_TEXT(default_min_version, settings_keys::java_min_default);
STORED_TEXT(key_max_version, settings_keys::java_max);
STORED_TEXT(default_max_version, settings_keys::java_max_default);
STORED_TEXT(key_private_runtime, settings_keys::private_runtime);
STORED_TEXT(key_extra_options, settings_keys::jvm_options);
STORED_TEXT(key_main_class, settings_keys::main_class);
STORED_TEXT(key_splash_image, settings_keys::splash_image);
STORED_TEXT(key_splash_jar, settings_keys::splash_jar);
STORED_TEXT(key_jars_entry, settings_keys::jars_entry);
STORED_TEXT(key_runtime_entry, settings_keys::runtime_entry);
STORED_TEXT(key_app_entry, settings_keys::app_entry);
STORED_TEXT(key_options_file, settings_keys::options_file);
STORED_TEXT(key_manifest_exports, settings_keys::manifest_exports);
STORED_TEXT(key_manifest_opens, settings_keys::manifest_opens);
STORED_TEXT(key_manifest_native_access, settings_keys::manifest_native_access);
STORED_TEXT(key_manifest_agent, settings_keys::manifest_agent);

// The variable in which Windows gives every process its processor count.
STORED_TEXT(processor_variable, "NUMBER_OF_PROCESSORS");

}  // namespace format_texts
