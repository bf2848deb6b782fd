# Cross build for the 32-bit Windows target.
set(HULL_MINGW_TARGET i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
