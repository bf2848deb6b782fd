// Facts that portable code needs about the system it runs on. The system's
// own values live in base/<system>/platform_system.h, whose directory the
// build puts on the include path; portable files never spell a separator
// of their own.
#pragma once

#include <cstdint>

#include "platform_system.h"

constexpr char16_t FALLBACK_CURRENT_DIR[] = u".";

// Handles travel through portable code as plain pointers.
typedef void* Handle;
#define HULL_INVALID_HANDLE (reinterpret_cast<Handle>(static_cast<intptr_t>(-1)))
