// The diagnostic control channel: another process that knows the RunName
// asks, through a named shared block, for a dump of every Java thread's
// stack into a file, or for the launcher's identity.
#pragma once

#include <cstdint>

#include "base/platform.h"

// The shared block: a request of at most 1024 UTF-16 units, then the
// answer of as many.
constexpr int32_t CONTROL_BLOCK_BYTES = 4096;
constexpr int32_t CONTROL_TEXT_UNITS = 1024;
constexpr int32_t ANSWER_OFFSET_UNITS = CONTROL_TEXT_UNITS;

// The four objects of the channel, in the order they are made.
enum ChannelObject { CHANNEL_BLOCK, CHANNEL_MUTEX, CHANNEL_REQUEST_EVENT, CHANNEL_ANSWER_EVENT };

// The 8-bit name of a channel object of the run `run_name16`.
char* channel_object_name(ChannelObject object, const char16_t* run_name16);

// The thread routine: serves the channel of the process-wide RunName for
// the rest of the process's life. Ends at once, and serves nothing, when
// the block's name exists already or an object cannot be made.
uint32_t HULL_STDCALL control_thread(void* ignored);

// The channel names of a run that is over: POSIX names outlive a killed
// process, so the sweep, having found the run over, removes them, and only
// when the serving lock shows them stale. Nothing on Windows, where the
// objects went with the process.
void remove_stale_channel_of(const char16_t* run_name16);

// `block` is the shared block as CONTROL_BLOCK_BYTES / 2 units.
void serve_request(char16_t* block);
void dump_threads(char16_t* block, const char16_t* path16);
void answer_identity(char16_t* block);

// Opens the dump's file for writing, emptied, or HULL_INVALID_HANDLE. Only
// a regular file is taken, and the open never waits: a FIFO, a device or a
// link would hold the VM, which prints the dump at a safepoint, in a
// write that never ends.
Handle open_dump_file(const char16_t* path16);
// Closes a file the dump was written to.
void close_dump_file(Handle file);
