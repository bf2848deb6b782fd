// Stored texts of the way out: the exit trace, the cleanup command line,
// the hooks' trace lines and the abort message.
#pragma once

#include "base/stored.h"

namespace shutdown_texts {

// Trace formats, for trace() ("%s" UTF-16, "%S" 8-bit).
STORED_TEXT(trace_exit, "shut down");
STORED_TEXT(trace_exit_status, "status=%d live=%d");
STORED_TEXT(trace_exit_hook, "exit hook %d");
STORED_TEXT(trace_abort_hook, "VM abort hook");

// The cleanup copy's command line, for format_text: program, ResourceDir,
// RunName, the ResourceDir's identity. The copy's tokenizer must find the
// program, the cleanup switch word first after it, the directory, the name
// and the identity: the paths are quoted.
STORED_TEXT(cleanup_format, "\"%s\" --hull-cleanup \"%s\" %s %s");

// Shown in a box when the VM aborts; the exit code is its number.
STORED_TEXT(abort_message, "666 The Java VM has aborted.");

}  // namespace shutdown_texts
