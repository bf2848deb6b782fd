// Stored texts of the options file beside the executable: its name's
// suffix, its messages and trace formats.
#pragma once

#include "base/stored.h"

namespace options_file_texts {

STORED_TEXT(suffix, ".options");
STORED_TEXT(setting_off, "off");

// "%d" the line, "%s" the file, "%S" why (one of the reasons below). The
// VM would pass over most of these silently, or never see the line whole.
STORED_TEXT(line_refused,
            "84 Line %d of the options file %s cannot be given to the Java VM: %S. Correct or remove that line, "
            "and start again.");
STORED_TEXT(reason_too_long, "it is longer than 4096 bytes");
STORED_TEXT(reason_not_utf8, "it holds bytes that are not UTF-8 text");
STORED_TEXT(reason_no_dash,
            "a JVM option begins with \"-\" (one option a line, such as -Xmx2g), and the VM would pass over this one");
STORED_TEXT(reason_too_many, "the launcher passes at most 64 options from the file, and this is one more");
STORED_TEXT(reason_file_too_long, "the file goes on past 262144 bytes, the most the launcher reads");
// "%d" the line, "%s" the file, "%s" the option as the line gave it.
STORED_TEXT(vm_refused,
            "85 The Java VM refused the option on line %d of the options file %s: %s. Correct or remove that line, "
            "and start again.");
// "%s" the file, "%S" the VM's last line: a VM that gave up while it
// started (HotSpot's "Error occurred during initialization of VM").
STORED_TEXT(vm_gave_up,
            "87 The Java VM could not start with the options of the options file %s: %S. Check its lines, and "
            "start again.");
// "%s" the file, "%s" the system's reason.
STORED_TEXT(unreadable, "86 The options file %s cannot be read: %s");

// What the VM names a -XX: option by in its refusals: the option's text
// after these, in single quotes.
STORED_TEXT(xx_prefix, "-XX:");

STORED_TEXT(trace_file, "options file=%s");
STORED_TEXT(trace_none, "options file: none");
STORED_TEXT(trace_off, "options file: off (options.file=off)");
STORED_TEXT(trace_option, "options file line %d: %s");

}  // namespace options_file_texts
