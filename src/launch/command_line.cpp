// Tokenizer and launcher switches. Everything from the first token that is
// not a switch on belongs to the application.
#include "launch/command_line.h"

#include <cstdlib>

#include "base/memory.h"
#include "base/text.h"
#include "base/trace.h"
#include "cache/cache.h"
#include "launch/launch.h"
#include "launch/launch_texts.h"
#include "launch/ticket.h"

// Answers whether `token` equals, or with `prefix` begins with, the word.
static bool matches_word(const char16_t* token, const char* stored, bool prefix) {
  char16_t* word = unscramble_text16(stored);
  bool hit = prefix ? find_16(token, word) == 0 : equals_16(token, word);
  tracked_free(word, __LINE__);
  return hit;
}

// The rest of `token` behind the unscrambled word's length.
static const char16_t* after_word(const char16_t* token, const char* stored) {
  return token + length_8(stored);
}

// leading_number wraps at 32 bits, so 4294967808 would read as 512. A
// number beyond 31 bits is no heap the launcher can ask for: like any
// unreadable value it gets the minimum.
static int32_t heap_megabytes(const char16_t* digits) {
  int64_t mb = 0;
  for (int32_t i = 0; digits[i] >= u'0' && digits[i] <= u'9'; ++i) {
    mb = mb * 10 + (digits[i] - u'0');
    if (mb > INT32_MAX) return MIN_HEAP_MB;
  }
  return mb > MIN_HEAP_MB ? int32_t(mb) : MIN_HEAP_MB;
}

bool handle_switch(int32_t remaining, char16_t** tokens) {
  (void)remaining;
  const char16_t* t = tokens[0];
  if (matches_word(t, launch_texts::switch_jvm_path.bytes, true)) {
    jvm_path_switch = copy_text(after_word(t, launch_texts::switch_jvm_path.bytes));
    return true;
  }
  if (matches_word(t, launch_texts::switch_heap.bytes, true)) {
    heap_size_text = format_text("%d", heap_megabytes(after_word(t, launch_texts::switch_heap.bytes)));
    heap_switch_flag = 1;
    return true;
  }
  struct FlagWord {
    const char* stored;
    uint8_t* flag;
  };
  const FlagWord flags[] = {
      {launch_texts::switch_trace.bytes, &trace_flag},
      {launch_texts::switch_quiet.bytes, &quiet_flag},
      {launch_texts::switch_merge_stderr.bytes, &merged_error_stream_flag},
      {launch_texts::switch_forward.bytes, &forwarded_flag},
      {launch_texts::switch_no_archive.bytes, &no_archive_flag},
  };
  for (const FlagWord& f : flags) {
    if (matches_word(t, f.stored, false)) {
      *f.flag = 1;
      return true;
    }
  }
  return false;
}

int32_t copy_switch(int32_t remaining, char16_t** tokens) {
  // The cleanup copy's line holds exactly its directory, run name and
  // identity; its ticket lies in the directory above the run's.
  if (remaining == 4 && matches_word(tokens[0], launch_texts::switch_cleanup.bytes, false)) {
    char16_t* parent = parent_of(tokens[1]);
    bool ticketed = take_ticket(parent, tokens[2]);
    tracked_free(parent, __LINE__);
    if (ticketed) cleanup_mode(remaining, tokens);
    return 0;
  }
  // The assembling copy's names its entry; its ticket lies in the cache.
  if (remaining >= 2 && matches_word(tokens[0], launch_texts::switch_assemble.bytes, false) &&
      is_file_entry_name(tokens[1])) {
    char16_t* root = cache_root();
    bool ticketed = take_ticket(root, tokens[1]);
    tracked_free(root, __LINE__);
    if (!ticketed) return 0;
    assemble_flag = 1;
    return 2;
  }
  return 0;
}

int32_t consume_switches(int32_t count, char16_t** tokens, char16_t*** first, bool allowed) {
  if (count < 1) {
    *first = tokens;
    return 0;
  }
  int32_t remaining = count - 1;
  char16_t** current = tokens + 1;
  while (allowed && remaining > 0 && handle_switch(remaining, current)) {
    --remaining;
    ++current;
  }
  *first = current;
  return remaining;
}

int32_t take_switches(int32_t count, char16_t** tokens, char16_t*** first) {
  int32_t taken = count > 1 ? copy_switch(count - 1, tokens + 1) : 0;
  // The copy's last token taken stands in the program's slot: the copy's
  // own switches follow, honoured whatever the package's settings say.
  if (taken > 0) return consume_switches(count - taken, tokens + taken, first, true);
  bool allowed = count < 2 || !matches_word(tokens[1], launch_texts::switch_prefix.bytes, true) ||
                 package_allows_switches();
  return consume_switches(count, tokens, first, allowed);
}
