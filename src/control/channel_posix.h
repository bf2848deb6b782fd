// What the launcher and its clients share on Linux: the objects' POSIX
// names and the lock by which a live launcher's block is told from one a
// dead launcher left behind. POSIX names outlive their process; the lock,
// held on the block for the launcher's whole life, does not.
#pragma once

#include <cstdint>

#include "control/control.h"

// Room for a POSIX object name: "/" and the name, which may hold no
// other slash.
constexpr int32_t CHANNEL_NAME_BYTES = 240;

// The POSIX name of a channel object of the run; false when the RunName
// would give no valid name (a slash in it, or too long).
bool posix_object_name(ChannelObject object, const char16_t* run_name16, char* out8);

// Takes the serving lock on the block's descriptor without waiting; false
// when a live launcher holds it.
bool take_serving_lock(int block_fd);
// True when a live launcher holds the serving lock on the block (also when
// the system cannot tell, so a client then asks and waits as usual).
bool block_is_served(int block_fd);
