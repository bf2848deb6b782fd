// Stored texts of the error report: explanations, the report's layout, the
// remedy's shell request, the installer notice and the installer's traces.
#pragma once

#include "base/stored.h"

namespace errors_texts {

// Availability text, the last argument of the runtime explanations: an
// installer, a download page that the shell opened, or one it could not
// open ("%S" its address).
STORED_TEXT(installer_present, "It comes with this program and will be set up now.");
STORED_TEXT(page_opened,
            "Its download page has been opened in your web browser: install the Java runtime from "
            "there, then start this program again.");
STORED_TEXT(page_address,
            "Install one from its download page, %S, then start this program again.");

// Explanations, chosen by the message's number ("%s" UTF-16); the "%s"
// between two sentences is what joins them: a blank in a box, a line
// break on standard error.
// The message itself says what was found, if anything.
STORED_TEXT(explain_10, "%s needs a Java runtime of a version that suits it.%s%s");
STORED_TEXT(explain_runtime,
            "%s needs a Java runtime that suits it, and the one found cannot be used: it is "
            "missing parts, it is built for the other bitness (32-bit or 64-bit), or its version is "
            "outside what the program accepts.%s%s");
STORED_TEXT(explain_class_2,
            "The program's own files could not be prepared on this computer.%sCheck that the disk "
            "has room and that you may write to your profile.");
STORED_TEXT(explain_class_4,
            "The Java runtime could not start the program.%sClose other programs to free memory, "
            "or reinstall the Java runtime, and try again.");
STORED_TEXT(explain_class_5, "%s stopped with an error of its own.%sIts documentation or support can help.");
STORED_TEXT(explain_class_9,
            "The file is damaged or incomplete.%sCopy or download %s again and start the new copy.");

// The message, then the explanation tail.
STORED_TEXT(report_format, "%s%s");
// Printed before the report through printf, so it holds no "%".
STORED_TEXT(separator_line,
            "\r\n======================================================================\r\n");

STORED_TEXT(shell_verb, "open");
STORED_TEXT(download_address, "https://www.java.com/download/");

STORED_TEXT(installer_notice, "%s will now set up the Java runtime it needs. Follow the installer's steps.");

// Trace formats ("%s" UTF-16).
STORED_TEXT(trace_installer_path, "installer=%s");
STORED_TEXT(trace_installer_process, "installer process=%u");
STORED_TEXT(trace_installer_finished, "installer ended");

}  // namespace errors_texts
