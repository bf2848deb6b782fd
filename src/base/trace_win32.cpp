// Trace messages are formatted by the system's 8-bit formatter, so "%S"
// narrows a UTF-16 argument the way the trace formats expect.
#include <windows.h>

#include "base/trace.h"

void format_trace(char* out, const char* format8, va_list args) { wvsprintfA(out, format8, args); }
