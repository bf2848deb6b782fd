// The kept texts: the Java-side names the entry call and the packaged
// classes look up, unscrambled once at start-up and kept for the process.
#pragma once

enum KeptText {
  KEPT_LOADER_CLASS,
  KEPT_ARGUMENT_CLASS,
  KEPT_REGISTRY_CLASS,
  KEPT_ENTRY_METHOD,
  KEPT_LOADER_METHOD,
  KEPT_REGISTRY_CONSTRUCTOR,
  KEPT_REGISTRY_METHOD,
  KEPT_TEXT_COUNT
};
extern char* kept_texts[KEPT_TEXT_COUNT];

void unscramble_kept_texts();
