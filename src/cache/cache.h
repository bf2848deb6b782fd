// The per-user cache: content that does not change between runs, made
// available as files once and used by every later run. Each entry is a
// directory of the user's cache root named by a hash of its content; it is
// written beside the others, completed by a record written last, and
// published by one rename, so a run sees an entry whole or not at all.
#pragma once

#include <cstdint>

#include "base/platform.h"

// A file of an entry: its name (one component, or a relative path whose
// directories are made as it is written, as a runtime image's are), the
// bytes it holds, and whether it is a program (made executable, and so
// named in the record). A link's bytes are its target, a relative path
// that stays inside the entry; links are written after every file, so no
// file is ever written through one.
struct CacheFile {
  const char16_t* name;
  const uint8_t* bytes;
  int32_t size;
  bool program;
  bool link = false;
};

// Entries unused for this long go, one at a time, with later starts.
constexpr int32_t CACHE_UNUSED_DAYS = 30;
// A start looks at no more names of the root than this, and removes at most
// one entry or leftover, so pruning costs every start about the same.
constexpr int32_t CACHE_PRUNE_LOOKS = 16;

// How the packager made an entry's name from its files (format/content_name.h):
// the cache writes nothing under a name that is not its content's.
enum EntryContent { CONTENT_UNCHECKED, CONTENT_JARS, CONTENT_TREE };

// True when `name` is the name the packager gives `files` hashed as `kind`
// (a tree's names with "/" between their parts, as the packager wrote them).
bool entry_named_by(const char16_t* name16, const CacheFile* files, int32_t count, EntryContent kind);

// The entry `name` ("sha256-" and hex digits) with exactly `files`: used as
// it is when its record and every file's size agree with them, written
// afresh otherwise (a missing, half-written or damaged entry), also when
// another run writes it at the same time (the one published first is
// used). The run holds the entry for its life, so no prune removes it.
// Returns the entry's directory, or NULL when the cache cannot be used;
// `*why` then says what stood in the way. Before it writes, the files are
// hashed as `kind` says: when they are not what `name` was made from
// (another package's entry named by a hand-altered one), nothing is
// written, NULL comes back and `*misnamed` is set.
char16_t* cache_provide(const char16_t* name16, const CacheFile* files, int32_t count, char16_t** why16,
                        EntryContent kind = CONTENT_UNCHECKED, bool* misnamed = nullptr);

// The same files and their record written into `dir`, a new directory of
// the run's own: this run's copy when the cache cannot be used. False, with
// `*why`, when a file cannot be written.
bool cache_write_files(const char16_t* dir16, const CacheFile* files, int32_t count, char16_t** why16);
// Entries of one file that the VM writes itself at its end, such as a
// start-up archive: the content is not the launcher's to write, so a run
// first gets a directory beside the entries for the VM to write into, held
// until the run ends so no prune takes it, and at the end publishes it
// under the entry's name, its record last, in place of what is there.
// The path of `file` in the entry `name` when the record names it at its
// size; the run then holds the entry. NULL when there is none whole.
char16_t* cache_find_file(const char16_t* name16, const char16_t* file16);
// A new directory beside the entries, held by this run; NULL with `*why`.
char16_t* cache_begin_file(char16_t** why16);
// `temp/file`, as written, becomes the entry `name`: the record last, one
// rename, and an entry already there moved aside first (the newest wins).
// False, with `temp` removed, when the file is not there or the rename
// cannot be made. The run's hold on `temp` goes first: on Windows a
// directory with an open file in it cannot be renamed, nor the file
// removed.
bool cache_publish_file(const char16_t* temp16, const char16_t* name16, const char16_t* file16);
// `temp` removed unpublished (the VM wrote nothing), its hold let go first.
void cache_drop_file(const char16_t* temp16);
// The entry `name` of such a file moved aside and removed: the VM refused
// its file, or a run that used it aborted.
void cache_drop_file_entry(const char16_t* name16);
// True for the name of such an entry: "archive-" and 32 lowercase hex digits.
bool is_file_entry_name(const char16_t* name16);

// True for an entry name of the hash's shape: "sha256-" and 32 lowercase
// hex digits.
bool is_entry_name(const char16_t* name16);

// The record an entry of `files` ends with: one "SIZE NAME" line per file,
// "SIZEx NAME" for a program, "SIZEl NAME" for a link.
char* entry_record(const CacheFile* files, int32_t count);

// Looks at up to CACHE_PRUNE_LOOKS names in the root and removes the first
// entry no run holds whose record is older than CACHE_UNUSED_DAYS, or a
// temporary directory of a run that ended before it published (older than
// an hour); never `keep`.
void cache_prune(const char16_t* root16, const char16_t* keep16);

// --- the system's part (cache_posix.cpp, cache_win32.cpp) ---
// The root: "hull" in the user's cache directory. NULL without one.
char16_t* cache_root();
// Renames the directory `from` to `to`, never over an existing non-empty
// directory; false when it did not happen.
bool rename_dir(const char16_t* from16, const char16_t* to16);
// The size of a plain file (no link, no directory), or -1.
int64_t plain_file_size(const char16_t* path16);
// A symbolic link at `path` to the `n` bytes of `target`; false when it
// cannot be made (Windows: never asked, the packager carries files there).
bool make_link(const char16_t* path16, const uint8_t* target, int32_t n);
// True when `path` is a symbolic link to exactly `target`.
bool link_reads(const char16_t* path16, const uint8_t* target, int32_t n);
// The file's bytes, at most `most`, NUL-ended; NULL when it cannot be read.
char* read_small_file(const char16_t* path16, int32_t most, int32_t* n);
// Holds the entry whose record is `record` for the rest of the run; false
// when a prune holds it.
bool hold_entry(const char16_t* record16);
// The same hold, until let_go: HULL_INVALID_HANDLE when it cannot be had.
Handle hold_until_let_go(const char16_t* record16);
void let_go(Handle hold);
// The file's size and modification time as a text, through links (what a
// program that opens it gets); NULL when it cannot be told.
char16_t* file_stamp(const char16_t* path16);
// Hours since the file was last changed; -1 when it cannot be told.
int32_t file_age_hours(const char16_t* path16);
// True when this process maps the file at `path` (Linux: a line of
// /proc/self/maps names it). Windows cannot tell this way: true.
bool file_mapped_here(const char16_t* path16);
// Sets the file's change time to now: the entry was used.
void mark_used(const char16_t* path16);
// True when no run holds the entry of `record` (a prune may take it).
bool entry_unheld(const char16_t* record16);
// Removes a directory of plain files and directories; links in it are
// removed, not followed.
bool remove_entry_dir(const char16_t* dir16);
// Up to `most` names in `dir` (without "." and ".."), each a new text.
int32_t list_names(const char16_t* dir16, char16_t** names16, int32_t most);
