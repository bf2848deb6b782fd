// The client's half of the control channel, for hullctl and the tests: it
// opens the objects a launcher made, never makes them itself, since a
// block made first by a client would keep the launcher from serving.
#pragma once

#include <cstdint>

#include "control/control.h"

enum AskResult {
  ASK_ANSWERED,
  ASK_NOT_SERVED,  // an object of the channel does not exist
  ASK_NO_ANSWER,   // the launcher did not answer within the time limit
  ASK_TOO_LONG,    // the request does not fit the block; nothing was sent
};

// Requests of up to this many units fit, with their terminator.
constexpr int32_t MAX_REQUEST_UNITS = CONTROL_TEXT_UNITS - 1;

// Sends `request16` to the launcher serving `run_name16` and copies its
// answer into `answer16`, CONTROL_TEXT_UNITS units, always terminated.
AskResult ask_launcher(const char16_t* run_name16, const char16_t* request16, char16_t* answer16,
                       uint32_t timeout_ms);

// The system's half, under ask_launcher: one exchange with a channel that
// exists, the request already checked to fit.
AskResult ask_channel(const char16_t* run_name16, const char16_t* request16, char16_t* answer16,
                      uint32_t timeout_ms);
// The block's two halves, read and written under the channel's mutex.
void put_request(char16_t* block, const char16_t* request16);
void take_answer(const char16_t* block, char16_t* answer16);
