// Kept in base so that both the hooks and the control channel reach it.
#include "base/dump_output.h"

Handle dump_output_handle = HULL_INVALID_HANDLE;
