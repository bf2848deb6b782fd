// Stored texts of the payload subsystem: messages, trace formats, settings
// keys and their defaults. Messages lead with their number, which is the
// exit code; class 9 (90-99) is a damaged or badly assembled package.
#pragma once

#include "base/stored.h"

namespace payload_texts {

// Formatted with format_text: "%s" UTF-16, "%S" 8-bit.
STORED_TEXT(open_failure, "82 %s cannot be opened for reading: %s");
STORED_TEXT(incomplete_file,
            "90 %s is incomplete: the file is shorter than it was packaged. Copy or download it again.");
STORED_TEXT(damaged_block, "%d The application data inside the executable is damaged. Copy or download it again.");
STORED_TEXT(count_mismatch, "92 The package should hold %d data blocks, but %s holds %d.");
STORED_TEXT(missing_settings, "93 The package carries no launch settings.");
STORED_TEXT(block_count, "94 The package is badly assembled: its block count %d is out of range.");
STORED_TEXT(damaged_record, "95 A data record inside %s is damaged.");

// Trace formats, for trace(): "%s" 8-bit, "%S" UTF-16.
STORED_TEXT(trace_file_size, "executable size=%d");

// Settings keys and their defaults.
STORED_TEXT(key_traced, "app.tag");
STORED_TEXT(key_heap, "heap.mb");
STORED_TEXT(default_heap, "256");
STORED_TEXT(key_option_a, "class.path");
STORED_TEXT(key_option_b, "library.path");
STORED_TEXT(key_abort_quiet, "abort.quiet");
STORED_TEXT(key_working_dir, "chdir");
STORED_TEXT(key_min_version, "java.min");
STORED_TEXT(default_min_version, "1.8");
STORED_TEXT(key_max_version, "java.max");
STORED_TEXT(default_max_version, "9999");
STORED_TEXT(key_private_runtime, "jre.path");
STORED_TEXT(key_extra_options, "jvm.options");
STORED_TEXT(key_main_class, "main.class");
// The cache entry of the jars a package carries whole: "sha256-" and the
// hash of their content, written by hullpack.
STORED_TEXT(key_jars_entry, "jars.entry");
// The cache entry of the runtime image a package carries (R blocks).
STORED_TEXT(key_runtime_entry, "runtime.entry");

}  // namespace payload_texts
