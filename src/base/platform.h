// Windows facts that portable code needs. A port changes them here and
// nowhere else; portable files never spell a separator of their own.
#pragma once

#include <cstdint>

constexpr char16_t PATH_SEPARATOR = u'\\';
constexpr char16_t SEARCH_PATH_SEPARATOR = u';';
constexpr char16_t PATH_SEPARATOR_TEXT[] = u"\\";
constexpr char16_t FALLBACK_TEMP_DIR[] = u"C:\\temp";
constexpr char16_t FALLBACK_CURRENT_DIR[] = u".";

// The system entries are called with the system's own calling convention.
#if defined(_WIN32)
#define HULL_STDCALL __stdcall
#else
#define HULL_STDCALL
#endif

// Handles travel through portable code as plain pointers.
typedef void* Handle;
#define HULL_INVALID_HANDLE (reinterpret_cast<Handle>(static_cast<intptr_t>(-1)))
