// The Linux cleanup pass over an open directory, which the sweep of runs
// that are over shares with the cleanup copy.
#pragma once

#include <cstdint>

// Deletes what the directory `dir_fd` holds by the cleanup copy's rules
// (no link followed, only paths holding `pattern`, none longer than the
// pass's buffers), `path` naming it for those rules; the directory itself
// stays. Returns how many entries went.
int32_t clean_dir_at(int dir_fd, const char* path8, const char* pattern8);
// Opens a directory for the pass, never through a link: -1 otherwise.
int open_dir_no_link(int parent_fd, const char* name8);
