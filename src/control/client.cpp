// The client's portable half: the request's check, and the copies into and
// out of the shared block.
#include "control/client.h"

#include "base/text.h"

AskResult ask_launcher(const char16_t* run_name16, const char16_t* request16, char16_t* answer16,
                       uint32_t timeout_ms, ChannelObject* foreign) {
  answer16[0] = 0;
  if (length_16(request16) > MAX_REQUEST_UNITS) return ASK_TOO_LONG;
  ChannelObject ignored = CHANNEL_BLOCK;
  return ask_channel(run_name16, request16, answer16, timeout_ms, foreign ? foreign : &ignored);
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
