// Presentation of a numbered message: the report, its box and the remedy
// for a missing or unsuitable Java runtime.
#pragma once

#include <cstdint>

// Box styles: the error icon, and the information icon, each with one OK.
constexpr uint32_t BOX_ERROR = 16;
constexpr uint32_t BOX_INFORMATION = 64;

// The explanation of number `n`, or NULL when its class has none; a
// runtime explanation says whether the package has an installer at hand
// (`installer` not NULL).
char16_t* explanation(int32_t n, const char16_t* installer16);
// Prints the report on standard output and shows it in a box (a console
// program's box, one line on standard error, is all it shows), then runs
// the remedy of classes 1 and 3: the installer when there is one, else the
// download page; does nothing under the quiet switch. Returns to the caller.
void present_error(const char16_t* error16, const char16_t* installer16);
// Runs the installer and waits for it; `ask` shows the notice box first.
// False when there is no installer file (or `path` is NULL), true
// otherwise, also when its process could not be started.
bool run_installer(const char16_t* path, bool ask);
