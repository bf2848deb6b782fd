// Stored texts of the per-user cache: its names and trace formats.
#pragma once

#include "base/stored.h"
#include "format/settings_keys.h"

namespace cache_texts {

// The root's name in the user's cache directory.
STORED_TEXT(root_leaf, "hull");
// An entry's name: the hash's name and its digits.
STORED_TEXT(entry_prefix, cache_names::entry_prefix);
// The record written last: "SIZE NAME" lines, "SIZEx NAME" for a program.
STORED_TEXT(record_name, cache_names::record);
STORED_TEXT(record_line, "%d%s %s\n");
// An entry of one file the VM writes at its end (a start-up archive), and
// the file a run holds in its directory while the VM may still write there.
STORED_TEXT(file_prefix, "archive-");
STORED_TEXT(hold_name, ".hull-hold");
// A run's directory before it is published, and an entry moved aside to
// be removed: ".tmp-<process>-<try>", ".old-<process>-<try>".
STORED_TEXT(temp_format, ".tmp-%u-%u");
STORED_TEXT(old_format, ".old-%u-%u");
STORED_TEXT(temp_prefix, ".tmp-");
STORED_TEXT(old_prefix, ".old-");

STORED_TEXT(trace_used, "cache: %s");
STORED_TEXT(trace_written, "cache: wrote %s");
STORED_TEXT(trace_raced, "cache: %s was published by another run");
STORED_TEXT(trace_replaced, "cache: %s was damaged and is replaced");
STORED_TEXT(trace_file_written, "cache: wrote %s");
STORED_TEXT(trace_pruned, "cache: pruned %s");
// Why the cache cannot be used, for the trace of the fallback.
STORED_TEXT(root_not_own, "%s is not a directory of the user's alone");
STORED_TEXT(not_written, "%s cannot be written: %s");
STORED_TEXT(misnamed, "the files are not the content the name %s was made from");

}  // namespace cache_texts
