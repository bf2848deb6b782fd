// The client's portable half: the request's check, the exchange as the
// launcher serves it (the request written under the mutex, the request
// signalled, the answer read under the mutex once it is signalled), and
// the copies into and out of the shared block.
#include "control/client.h"

#include "base/memory.h"
#include "base/text.h"

namespace {

AskResult exchange(ClientChannel* c, const char16_t* request16, char16_t* answer16, uint32_t timeout_ms) {
  if (!lock_client_channel(c, timeout_ms)) return ASK_NO_ANSWER;
  put_request(client_block(c), request16);
  unlock_client_channel(c);
  signal_request(c);
  if (!wait_for_answer(c, timeout_ms)) return ASK_NO_ANSWER;
  if (!lock_client_channel(c, timeout_ms)) return ASK_NO_ANSWER;
  take_answer(client_block(c), answer16);
  unlock_client_channel(c);
  return ASK_ANSWERED;
}

}  // namespace

AskResult ask_launcher(const char16_t* run_name16, const char16_t* request16, char16_t* answer16,
                       uint32_t timeout_ms, ChannelObject* foreign) {
  answer16[0] = 0;
  if (length_16(request16) > MAX_REQUEST_UNITS) return ASK_TOO_LONG;
  ChannelObject ignored = CHANNEL_BLOCK;
  ClientChannel* c = static_cast<ClientChannel*>(tracked_alloc(CLIENT_CHANNEL_BYTES));
  AskResult result = open_client_channel(c, run_name16, foreign ? foreign : &ignored);
  if (result == ASK_ANSWERED) result = exchange(c, request16, answer16, timeout_ms);
  close_client_channel(c);
  tracked_free(c, __LINE__);
  return result;
}

char16_t* dump_request(const char16_t* dump_word16, const char16_t* path16) {
  int32_t quoted = length_16(path16);
  while (quoted > 0 && path16[quoted - 1] == u'\\') --quoted;
  return format_text("%s \"%*.*s\"%s", dump_word16, quoted, quoted, path16, path16 + quoted);
}

void put_request(char16_t* block, const char16_t* request16) {
  int32_t n = length_16(request16);
  for (int32_t i = 0; i < n; ++i) block[i] = request16[i];
  block[n] = 0;
}

// The answer is cut at its last unit when the launcher wrote no NUL.
void take_answer(const char16_t* block, char16_t* answer16) {
  const char16_t* answer = block + ANSWER_OFFSET_UNITS;
  int32_t i = 0;
  for (; i < CONTROL_TEXT_UNITS - 1 && answer[i] != 0; ++i) answer16[i] = answer[i];
  answer16[i] = 0;
}
