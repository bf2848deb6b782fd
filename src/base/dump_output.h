// Where the VM's printed text goes while a thread dump is written.
#pragma once

#include "base/platform.h"

// While a thread dump is written, the vfprintf hook writes into this file
// instead of standard output; HULL_INVALID_HANDLE otherwise. The control
// channel's thread is its only writer.
extern Handle dump_output_handle;
