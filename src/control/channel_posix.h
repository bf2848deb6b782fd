// What the launcher and its clients share on Linux: the objects' POSIX
// names, the mutex, the waits, and the lock by which a live launcher's
// block is told from one a dead launcher left behind. POSIX names outlive
// their process; the lock, held on the block for the launcher's whole
// life, does not.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <cstdint>

#include "control/control.h"

// Room for a POSIX object name: "/" and the name, which may hold no
// other slash.
constexpr int32_t CHANNEL_NAME_BYTES = 240;
// A wait without a time limit.
constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFFu;

// The POSIX name of a channel object of the run; false when the RunName
// would give no valid name (a slash in it, or too long).
bool posix_object_name(ChannelObject object, const char16_t* run_name16, char* out8);

// True when the object open on `fd` is the user's own with no access for
// anyone else: what the launcher makes (0600). Another user's, or one
// open to others, may have been made first to answer in its name.
bool object_is_private(int fd);
// The same for an object by its POSIX name, where the C library keeps it;
// a name that is not there is no object of anyone's: true.
bool named_object_is_private(ChannelObject object, const char* name8);

// Takes the serving lock on the block's descriptor without waiting; false
// when a live launcher holds it.
bool take_serving_lock(int block_fd);
// True when a live launcher holds the serving lock on the block (also when
// the system cannot tell, so a client then asks and waits as usual).
bool block_is_served(int block_fd);

// The mutex is a robust process-shared mutex in a shared memory object of
// its own: one whose holder died is taken all the same, as an abandoned
// mutex is on Windows, where a semaphore would stay taken for good.
// Made (anew) by the launcher, opened by a client; NULL when it cannot be.
pthread_mutex_t* make_channel_mutex(const char* name8);
pthread_mutex_t* open_channel_mutex(const char* name8);
void close_channel_mutex(pthread_mutex_t* mutex);
// False when the time ran out or the mutex is broken.
bool take_channel_mutex(pthread_mutex_t* mutex, uint32_t timeout_ms);
// The events are named semaphores; false when the time ran out or the
// wait failed. A signal does not end the wait.
bool wait_event(sem_t* event, uint32_t timeout_ms);
