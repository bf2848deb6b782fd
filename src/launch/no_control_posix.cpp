// The Linux launcher serves no control channel yet: its thread ends at
// once, and no dump file is ever opened for it.
#include <unistd.h>

#include "control/control.h"

uint32_t HULL_STDCALL control_thread(void*) { return 0; }

void close_dump_file(Handle file) { close(int(reinterpret_cast<intptr_t>(file))); }
