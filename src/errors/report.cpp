#include "errors/report.h"

#include <cstdio>

#include "base/entries.h"
#include "base/memory.h"
#include "base/text.h"
#include "launch/command_line.h"

// Error style of the message box: the error icon with one OK button.
constexpr uint32_t BOX_ERROR = 16;

void present_error(const char16_t* error16) {
  if (quiet_flag) return;
  char* line = narrow(error16);
  printf("%s\r\n\r\n", line);
  fflush(stdout);
  tracked_free(line, __LINE__);
  show_message(nullptr, error16, BOX_ERROR);
}
