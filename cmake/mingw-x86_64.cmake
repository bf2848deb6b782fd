# Cross build for the 64-bit Windows target (x64).
set(HULL_MINGW_TARGET x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
