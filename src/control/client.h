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
  ASK_FOREIGN,     // an object is another user's or open to others; nothing was sent
};

// Requests of up to this many units fit, with their terminator.
constexpr int32_t MAX_REQUEST_UNITS = CONTROL_TEXT_UNITS - 1;

// Sends `request16` to the launcher serving `run_name16` and copies its
// answer into `answer16`, CONTROL_TEXT_UNITS units, always terminated.
// Only objects that are the user's own, with no access for anyone else,
// are talked to: another's could answer in the launcher's name. On
// ASK_FOREIGN, `*foreign` (when given) is the first such object.
AskResult ask_launcher(const char16_t* run_name16, const char16_t* request16, char16_t* answer16,
                       uint32_t timeout_ms, ChannelObject* foreign = nullptr);

// The system's half, under ask_launcher: the client's hold on the four
// objects of a live launcher's channel, and the few steps of one exchange.
// Its room, CLIENT_CHANNEL_BYTES, is ask_launcher's.
struct ClientChannel;
extern const int32_t CLIENT_CHANNEL_BYTES;

// Opens the objects a live launcher made: ASK_ANSWERED when they may be
// asked; ASK_NOT_SERVED when one is missing or its launcher has ended;
// ASK_FOREIGN, with `*foreign`, when one is not the user's alone. Closed
// with close_client_channel in every case.
AskResult open_client_channel(ClientChannel* channel, const char16_t* run_name16, ChannelObject* foreign);
void close_client_channel(ClientChannel* channel);
// The shared block, CONTROL_BLOCK_BYTES / 2 units.
char16_t* client_block(ClientChannel* channel);
// False when the time ran out (or the mutex is broken).
bool lock_client_channel(ClientChannel* channel, uint32_t timeout_ms);
void unlock_client_channel(ClientChannel* channel);
// Takes back an answer signalled for an earlier client that gave up, so it
// does not pass for this one's, and signals the request.
void signal_request(ClientChannel* channel);
// False when no answer was signalled in the time.
bool wait_for_answer(ClientChannel* channel, uint32_t timeout_ms);

// The dump request for `path16` as the launcher's tokenizer reads it back
// whole: the path in double quotes, blanks and all, and a run of
// backslashes that ends it after the closing quote, where none of them
// can turn that quote into a character of the path. The path holds no
// double quote (no request could carry it as typed).
char16_t* dump_request(const char16_t* dump_word16, const char16_t* path16);
// The block's two halves, read and written under the channel's mutex.
void put_request(char16_t* block, const char16_t* request16);
void take_answer(const char16_t* block, char16_t* answer16);
