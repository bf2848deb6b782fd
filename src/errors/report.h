// Presentation of a numbered message: the report, its box and the remedy
// for a missing or unsuitable Java runtime.
#pragma once

#include <cstdint>

// Box styles: the error icon, and the information icon, each with one OK.
constexpr uint32_t BOX_ERROR = 16;
constexpr uint32_t BOX_INFORMATION = 64;

// The explanation of number `n`, or NULL when its class has none, its
// sentences joined by `joint`; a runtime explanation says what the remedy
// does: the package's installer is set up (`installer` not NULL), the
// download page has opened (`page_opened`), or where to get one.
char16_t* explanation(int32_t n, const char16_t* installer16, bool page_opened, const char16_t* joint16);
// For classes 1 and 3 without an installer, first asks the shell to open
// the download page; then prints the report on standard output and shows
// it in a box (a console program's box, lines on standard error, is all it
// shows), then runs the installer of classes 1 and 3 when there is one;
// does nothing under the quiet switch. Returns to the caller.
void present_error(const char16_t* error16, const char16_t* installer16);
// Runs the installer and waits for it; `ask` shows the notice box first.
// False when there is no installer file (or `path` is NULL), true
// otherwise, also when its process could not be started.
bool run_installer(const char16_t* path, bool ask);
