#include "launch/startup_archive.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/switches.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/tokenize.h"
#include "base/trace.h"
#include "cache/cache.h"
#include "discovery/image.h"
#include "discovery/version.h"
#include "environment/extract.h"
#include "environment/run_dir.h"
#include "jvm/vm_create.h"
#include "jvm/vm_options.h"
#include "launch/launch.h"
#include "launch/launch_texts.h"
#include "launch/shutdown.h"
#include "launch/ticket.h"
#include "format/format_texts.h"
#include "format/records.h"

namespace {

constexpr int32_t FIRST_DYNAMIC = 17;
constexpr int32_t FIRST_AOT = 25;
constexpr int32_t RELEASE_BYTES = 16384;
constexpr int64_t FEATURE_UNIT = 1000000000000;  // four groups of four digits
// Every archive HotSpot writes begins with one of its magic numbers, 0xf00baba0 to 0xf00babaf;
// the configuration a recording run writes, with this one.
constexpr uint32_t MAGIC_FAMILY = 0xf00baba0u;
constexpr uint32_t MAGIC_RECORDED = 0xcafea07cu;
// A recorded configuration younger than this is being assembled by the
// copy its run started; an older one is taken for an assembly that failed.
constexpr int32_t ASSEMBLY_HOURS = 1;
// A class list with no archive made from it yet is being assembled, or its
// assembly failed (no room, say): runs go without until it is this old, so
// a failing assembly is tried once a day, not at every run.
constexpr int32_t LIST_RETRY_HOURS = 24;

// What the VM of this run writes: an archive (at its end, or the copy's
// dump), a recorded configuration, or the list of the classes it loads.
enum Writing { WRITES_ARCHIVE, WRITES_RECORD, WRITES_LIST };

// The directory the VM writes into until the run publishes it, the entry
// it becomes, and which file it holds.
char16_t* writing_dir;
char16_t* writing_name;
ArchiveScheme writing_scheme;
Writing writing_what;
// The runtime's library, for the copy that assembles.
char16_t* planned_jvm_path;
// The recording VM's report names its file, as the VM was given it: that
// line is the VM's own, never the application's (the hook drops it).
char* recorded_path8;
bool newline_owed;
// The archive this run maps, its entry, and whether the VM checks it on
// this first use (then the run sees whether the VM took it).
char16_t* used_path;
char16_t* used_name;
bool checking;

bool stored_equals(const char16_t* text16, const char* stored8) {
  char16_t* word = format_stored(stored8);
  bool same = text16 != nullptr && equals_16(text16, word);
  tracked_free(word, __LINE__);
  return same;
}

const char* leaf_of(ArchiveScheme s) {
  return s == ARCHIVE_AOT ? launch_texts::archive_leaf_aot.bytes : launch_texts::archive_leaf_dynamic.bytes;
}

const char* written_leaf() {
  if (writing_what == WRITES_LIST) return launch_texts::archive_leaf_list.bytes;
  return writing_what == WRITES_RECORD ? launch_texts::archive_leaf_recorded.bytes : leaf_of(writing_scheme);
}

// Whether the `n` units at `text` are a word of the blank-separated `list`:
// equal to it, or, where the word ends in '*' (or `heads` says every word
// is a head), beginning with the rest of it.
bool in_word_list(const char16_t* text16, int32_t n, const char* list8, bool heads) {
  char16_t* words = format_stored(list8);
  bool found = false;
  for (int32_t from = 0, at = 0; !found && at >= 0; from = at + 1) {
    at = find_16(words, u" ", from);
    int32_t length = (at < 0 ? length_16(words) : at) - from;
    bool head = heads || (length > 0 && words[from + length - 1] == u'*');
    if (!heads && head) --length;
    bool fits = head ? n >= length : n == length;
    for (int32_t i = 0; fits && i < length; ++i) fits = text16[i] == words[from + i];
    found = fits && length > 0;
  }
  tracked_free(words, __LINE__);
  return found;
}

// Whether one whole option names sharing itself, or what the VM refuses to
// write an archive under (an agent, a changed module graph) or to map its
// own archive with (17 then ends the run before main). A flag's name lies
// between "-XX:" with its '+' or '-' and a '='.
bool option_rules_out(const char16_t* option16) {
  char16_t* flag = format_stored(launch_texts::flag_head.bytes);
  int32_t head = length_16(flag);
  bool is_flag = find_16(option16, flag) == 0;
  tracked_free(flag, __LINE__);
  if (!is_flag) return in_word_list(option16, length_16(option16), launch_texts::sharing_option_heads.bytes, true);
  const char16_t* name = option16 + head;
  if (*name == u'+' || *name == u'-') ++name;
  int32_t n = find_16(name, u"=");
  return in_word_list(name, n < 0 ? length_16(name) : n, launch_texts::sharing_flags.bytes, false);
}

}  // namespace

bool options_rule_out_archive(const char16_t* options16) {
  if (options16 == nullptr) return false;
  // A text that is ours: the tokens point into it, and it goes with them.
  char16_t* text = copy_text(options16);
  char16_t* tokens[TOKEN_SLOTS];
  int32_t n = tokenize_in_place(text, tokens);
  bool ruled_out = false;
  for (int32_t i = 0; !ruled_out && i < n; ++i) ruled_out = option_rules_out(tokens[i]);
  tracked_free(text, __LINE__);
  return ruled_out;
}

namespace {

char16_t* const* beside_options;
int32_t beside_count;

// The package's own jvm.options, or the options file beside the
// executable (one option a line), say how the VM shares its class data,
// or rule an archive out. (The variables the VM reads options from are
// gone from the environment before it starts.)
bool options_share(const char* settings8) {
  char16_t* extra = stored_setting(settings8, format_texts::key_extra_options.bytes, nullptr);
  bool shares = options_rule_out_archive(extra);
  tracked_free(extra, __LINE__);
  for (int32_t i = 0; !shares && i < beside_count; ++i) shares = option_rules_out(beside_options[i]);
  return shares;
}

// The runtime's own class-data archives, beside its library: without the
// one the VM takes (classes.jsa, or classes_nocoops.jsa for a large heap)
// it cannot write ours, and 17 then ends the run before main.
bool runtime_archives_present(const char16_t* jvm_path16) {
  char16_t* dir = replace_unit(jvm_path16, ALTERNATE_PATH_SEPARATOR, PATH_SEPARATOR);
  const char16_t separator[] = {PATH_SEPARATOR, 0};
  int32_t at = find_last_16(dir, separator);
  bool present = at > 0;
  if (present) dir[at] = 0;
  const char* const leaves[] = {launch_texts::runtime_archive.bytes, launch_texts::runtime_archive_nocoops.bytes};
  for (const char* leaf : leaves) {
    if (!present) break;
    char16_t* name = format_stored(leaf);
    char16_t* path = join_path(dir, name);
    char16_t* stamp = file_stamp(path);
    present = stamp != nullptr;
    tracked_free(stamp, __LINE__);
    tracked_free(path, __LINE__);
    tracked_free(name, __LINE__);
  }
  tracked_free(dir, __LINE__);
  return present;
}

// A file that begins as HotSpot's archives do: anything else (an empty,
// overwritten or foreign file) would make the VM give up class-data
// sharing altogether, the JDK's own archive with it.
bool looks_like_archive(const char16_t* path16, bool recorded = false) {
  int32_t n = 0;
  char* head = read_small_file(path16, 4, &n);
  uint32_t magic = 0;
  for (int32_t i = n == 4 ? 3 : -1; i >= 0; --i) magic = (magic << 8) | uint8_t(head[i]);
  tracked_free(head, __LINE__);
  if (recorded) return n == 4 && magic == MAGIC_RECORDED;
  return n == 4 && (magic & 0xfffffff0u) == MAGIC_FAMILY;
}

// What the archive's validity rests on besides the jars' own sizes and
// times, which the VM checks: the settings, the heap, the class path and
// its entry's identity, the runtime's library and its stamp.
char16_t* identity_of(const char* settings8, const char16_t* jvm_path16, const char16_t* class_path16,
                      const char16_t* jar_dir16, ArchiveScheme s) {
  char16_t* settings = widen(settings8);
  char16_t* stamp = file_stamp(jvm_path16);
  char16_t* jars = jar_dir16 ? dir_identity(jar_dir16) : nullptr;
  char16_t* text = format_text("%d\n%s\n%s\n%s\n%s\n%s\n%s", int32_t(s), settings, heap_size_text ? heap_size_text : u"",
                               class_path16, jars ? jars : u"", jvm_path16, stamp ? stamp : u"");
  tracked_free(jars, __LINE__);
  tracked_free(stamp, __LINE__);
  tracked_free(settings, __LINE__);
  return text;
}

char16_t* why_text(const char* stored8) { return format_stored(stored8); }

// Why this run has no archive, or NULL when it may have one.
char16_t* reason_against(const char* settings8, const char16_t* jvm_path16, const char16_t* class_path16,
                         const char16_t* resource_dir16, ArchiveScheme s) {
  if (no_archive_flag) return why_text(launch_texts::why_switch.bytes);
  if (s == ARCHIVE_NONE) {
    char16_t* setting = stored_setting(settings8, launch_texts::key_archive.bytes, nullptr);
    bool off = stored_equals(setting, launch_texts::archive_off.bytes);
    tracked_free(setting, __LINE__);
    return why_text(off ? launch_texts::why_setting.bytes : launch_texts::why_runtime.bytes);
  }
  if (!archivable_class_path(class_path16, resource_dir16)) return why_text(launch_texts::why_class_path.bytes);
  if (options_share(settings8)) return why_text(launch_texts::why_options.bytes);
  // The static archive holds the JDK's classes too and needs none of the runtime's.
  if (s == ARCHIVE_DYNAMIC && !runtime_archives_present(jvm_path16)) return why_text(launch_texts::why_no_base.bytes);
  return nullptr;
}

// The quiet option first, then the scheme's: `format` with `path`, and
// for the ahead-of-time cache's two steps their mode and the configuration.
void set_options(ArchiveScheme s, const char* format8, const char16_t* path16, const char* mode8 = nullptr,
                 const char16_t* configuration16 = nullptr) {
  char16_t* given[LAUNCHER_VM_OPTIONS] = {
      format_stored(s == ARCHIVE_AOT ? launch_texts::option_quiet_aot.bytes : launch_texts::option_quiet_dynamic.bytes),
      mode8 ? format_stored(mode8) : nullptr,
      configuration16 ? format_stored(launch_texts::option_configuration.bytes, configuration16) : nullptr,
      format8 ? format_stored(format8, path16) : nullptr};
  const char16_t* shown[LAUNCHER_VM_OPTIONS];
  int32_t n = 0;
  for (char16_t* option : given) {
    if (option != nullptr) shown[n++] = option;
  }
  set_launcher_options(shown, n);
  for (char16_t* option : given) tracked_free(option, __LINE__);
}

// The quiet option first, then up to three of the static archive's, each
// taken over (NULL ones left out).
void set_static_options(char16_t* a16, char16_t* b16 = nullptr, char16_t* c16 = nullptr) {
  char16_t* given[LAUNCHER_VM_OPTIONS] = {format_stored(launch_texts::option_quiet_dynamic.bytes), a16, b16, c16};
  const char16_t* shown[LAUNCHER_VM_OPTIONS];
  int32_t n = 0;
  for (char16_t* option : given) {
    if (option != nullptr) shown[n++] = option;
  }
  set_launcher_options(shown, n);
  for (char16_t* option : given) tracked_free(option, __LINE__);
}

// The file `leaf` beside `path` in its entry.
char16_t* beside(const char16_t* path16, const char* leaf8) {
  char16_t* dir = parent_of(path16);
  char16_t* path = join_stored(dir ? dir : u"", leaf8);
  tracked_free(dir, __LINE__);
  return path;
}

// Whether the VM took this archive before, as it is now: the entry's
// `verified` holds the archive's size and modification time of then, so an
// archive changed in place since is checked again.
bool verified_before(const char16_t* archive16) {
  char16_t* mark = beside(archive16, launch_texts::archive_leaf_verified.bytes);
  char16_t* stamp = file_stamp(archive16);
  int32_t n = 0;
  char* text = read_small_file(mark, 256, &n);
  char16_t* was = text ? widen(text) : nullptr;
  bool same = stamp != nullptr && was != nullptr && equals_16(stamp, was);
  tracked_free(was, __LINE__);
  tracked_free(text, __LINE__);
  tracked_free(stamp, __LINE__);
  tracked_free(mark, __LINE__);
  return same;
}

void mark_verified(const char16_t* archive16) {
  char16_t* mark = beside(archive16, launch_texts::archive_leaf_verified.bytes);
  char16_t* stamp = file_stamp(archive16);
  char* text = stamp ? vm_option_text(stamp) : nullptr;
  remove_own_file(mark);
  if (text != nullptr) write_whole_file(mark, reinterpret_cast<const uint8_t*>(text), length_8(text), false);
  tracked_free(text, __LINE__);
  tracked_free(stamp, __LINE__);
  tracked_free(mark, __LINE__);
}

// A static archive to map: on its first use (or after it changed) the VM
// checks its content as it maps it, and refuses a damaged one, which it
// would otherwise map and crash on.
void use_static(const char16_t* found16, const char16_t* name16) {
  checking = !verified_before(found16);
  set_static_options(format_stored(launch_texts::option_use_dynamic.bytes, found16),
                     checking ? format_stored(launch_texts::option_verify.bytes) : nullptr);
  used_path = copy_text(found16);
  used_name = copy_text(name16);
  TRACE_STORED(checking ? launch_texts::trace_archive_checking.bytes : launch_texts::trace_archive_used.bytes, found16);
}

// A run of the static scheme with no archive to map: the VM lists the
// classes it loads, which costs the run nothing it would notice, and a
// detached copy dumps the archive from the list after it. A list younger
// than a day in the entry is being assembled, or failed to be: none then.
void list_or_wait(const char16_t* name16, char16_t** why16) {
  char16_t* leaf = format_stored(launch_texts::archive_leaf_list.bytes);
  char16_t* listed = cache_find_file(name16, leaf);
  int32_t age = listed ? file_age_hours(listed) : -1;
  tracked_free(listed, __LINE__);
  if (age >= 0 && age < LIST_RETRY_HOURS) {
    *why16 = why_text(launch_texts::why_listed.bytes);
  } else if ((writing_dir = cache_begin_file(why16)) != nullptr) {
    char16_t* path = join_path(writing_dir, leaf);
    set_static_options(format_stored(launch_texts::option_write_list.bytes, path));
    writing_what = WRITES_LIST;
    TRACE_STORED(launch_texts::trace_archive_listing.bytes, path);
    tracked_free(path, __LINE__);
  }
  tracked_free(leaf, __LINE__);
}

// The list without the classes a loader of the launcher's own defined from
// the executable (the lines that name a `source:`): the VM would read that
// source as a jar, which it is not, and 25 then ends the dump. Written
// into the copy's own directory; NULL when it cannot be.
char16_t* archivable_list(const char16_t* listed16, const char16_t* dir16) {
  int64_t size = plain_file_size(listed16);
  int32_t n = 0;
  char* text = size > 0 && size < INT32_MAX ? read_small_file(listed16, int32_t(size), &n) : nullptr;
  char* kept = text ? static_cast<char*>(tracked_alloc(n + 1)) : nullptr;
  int32_t k = 0;
  for (int32_t from = 0, end; text != nullptr && from < n; from = end + 1) {
    for (end = from; end < n && text[end] != '\n';) ++end;
    text[end < n ? end : n] = 0;
    if (find_8(text + from, " source: ") >= 0) continue;
    copy_bytes(kept + k, text + from, end - from);
    k += end - from;
    kept[k++] = '\n';
  }
  char16_t* leaf = format_stored(launch_texts::archive_leaf_list.bytes);
  char16_t* path = join_path(dir16, leaf);
  bool written = kept != nullptr && write_whole_file(path, reinterpret_cast<const uint8_t*>(kept), k, false);
  tracked_free(leaf, __LINE__);
  tracked_free(kept, __LINE__);
  tracked_free(text, __LINE__);
  if (written) return path;
  tracked_free(path, __LINE__);
  return nullptr;
}

// The detached copy of the static scheme: the VM dumps the archive from the
// entry's class list, with the class path of the run, runs no application
// code and ends the process; the process's end publishes the archive in
// place of the list. A dump that fails (no room) aborts, the abort hook
// drops what it wrote, and the list stays as the record of the failure.
void dump_static(const char16_t* name16, char16_t** why16) {
  char16_t* leaf = format_stored(launch_texts::archive_leaf_list.bytes);
  char16_t* listed = cache_find_file(name16, leaf);
  char16_t* kept = nullptr;
  if (listed == nullptr) {
    *why16 = why_text(launch_texts::why_nothing_listed.bytes);
  } else if ((writing_dir = cache_begin_file(why16)) != nullptr &&
             (kept = archivable_list(listed, writing_dir)) != nullptr) {
    char16_t* jsa = format_stored(launch_texts::archive_leaf_dynamic.bytes);
    char16_t* path = join_path(writing_dir, jsa);
    set_static_options(format_stored(launch_texts::option_dump_mode.bytes),
                       format_stored(launch_texts::option_list.bytes, kept),
                       format_stored(launch_texts::option_use_dynamic.bytes, path));
    writing_what = WRITES_ARCHIVE;
    TRACE_STORED(launch_texts::trace_archive_assembling.bytes, listed);
    TRACE_STORED(launch_texts::trace_archive_writing.bytes, path);
    publish_at_process_end();
    tracked_free(path, __LINE__);
    tracked_free(jsa, __LINE__);
  } else if (writing_dir != nullptr) {
    cache_drop_file(writing_dir);
    tracked_free(writing_dir, __LINE__);
    writing_dir = nullptr;
  }
  tracked_free(kept, __LINE__);
  tracked_free(listed, __LINE__);
  tracked_free(leaf, __LINE__);
}

// A run of the ahead-of-time scheme with no cache to map: the VM records
// what the run loads into the entry's configuration, unless a configuration
// recorded within the hour is being assembled now.
void record_or_wait(const char16_t* name16, char16_t** why16) {
  char16_t* leaf = format_stored(launch_texts::archive_leaf_recorded.bytes);
  char16_t* recorded = cache_find_file(name16, leaf);
  int32_t age = recorded && looks_like_archive(recorded, true) ? file_age_hours(recorded) : -1;
  tracked_free(recorded, __LINE__);
  if (age >= 0 && age < ASSEMBLY_HOURS) {
    *why16 = why_text(launch_texts::why_assembling.bytes);
  } else if ((writing_dir = cache_begin_file(why16)) != nullptr) {
    char16_t* path = join_path(writing_dir, leaf);
    set_options(ARCHIVE_AOT, nullptr, nullptr, launch_texts::option_record_mode.bytes, path);
    recorded_path8 = vm_option_text(path);
    writing_what = WRITES_RECORD;
    TRACE_STORED(launch_texts::trace_archive_recording.bytes, path);
    tracked_free(path, __LINE__);
  }
  tracked_free(leaf, __LINE__);
}

// The detached copy: the VM makes the cache from the entry's configuration
// and ends the process itself, past the exit hook; the process's end
// publishes it.
void assemble(const char16_t* name16, char16_t** why16) {
  char16_t* leaf = format_stored(launch_texts::archive_leaf_recorded.bytes);
  char16_t* recorded = cache_find_file(name16, leaf);
  if (recorded == nullptr || !looks_like_archive(recorded, true)) {
    *why16 = why_text(launch_texts::why_nothing_recorded.bytes);
  } else if ((writing_dir = cache_begin_file(why16)) != nullptr) {
    char16_t* aot = format_stored(launch_texts::archive_leaf_aot.bytes);
    char16_t* path = join_path(writing_dir, aot);
    set_options(ARCHIVE_AOT, launch_texts::option_use_aot.bytes, path, launch_texts::option_create_mode.bytes,
                recorded);
    writing_what = WRITES_ARCHIVE;
    TRACE_STORED(launch_texts::trace_archive_assembling.bytes, recorded);
    TRACE_STORED(launch_texts::trace_archive_writing.bytes, path);
    publish_at_process_end();
    tracked_free(path, __LINE__);
    tracked_free(aot, __LINE__);
  }
  tracked_free(recorded, __LINE__);
  tracked_free(leaf, __LINE__);
}

// What the run does about the entry `name` of scheme `s`: map it, have the
// VM write it (or record it), or, for the copy, assemble it.
void plan_entry(ArchiveScheme s, const char16_t* name16, char16_t** why16) {
  if (assemble_flag) return s == ARCHIVE_AOT ? assemble(name16, why16) : dump_static(name16, why16);
  char16_t* leaf = format_stored(leaf_of(s));
  char16_t* found = cache_find_file(name16, leaf);
  if (found != nullptr && looks_like_archive(found) && s == ARCHIVE_STATIC) {
    use_static(found, name16);
  } else if (found != nullptr && looks_like_archive(found)) {
    set_options(s, s == ARCHIVE_AOT ? launch_texts::option_use_aot.bytes : launch_texts::option_use_dynamic.bytes,
                found);
    TRACE_STORED(launch_texts::trace_archive_used.bytes, found);
  } else if (s == ARCHIVE_AOT) {
    record_or_wait(name16, why16);
  } else if (s == ARCHIVE_STATIC) {
    list_or_wait(name16, why16);
  } else if ((writing_dir = cache_begin_file(why16)) != nullptr) {
    char16_t* path = join_path(writing_dir, leaf);
    set_options(s, launch_texts::option_write_dynamic.bytes, path);
    writing_what = WRITES_ARCHIVE;
    TRACE_STORED(launch_texts::trace_archive_writing.bytes, path);
    tracked_free(path, __LINE__);
  }
  tracked_free(found, __LINE__);
  tracked_free(leaf, __LINE__);
}

// The copy that assembles the cache: this program with the runtime and the
// heap this run had, so its entry's name comes out the same; its output
// goes into the entry beside the configuration.
// A text that stays one word between the copy's double quotes: no quote
// of its own, and no backslash at its end to escape the closing one.
bool quotable(const char16_t* text16) {
  int32_t n = text16 ? length_16(text16) : 0;
  return find_16(text16 ? text16 : u"", u"\"") < 0 && (n == 0 || text16[n - 1] != u'\\');
}

void start_assembly(const char16_t* name16) {
  // Otherwise the copy's words would not be the run's: no copy then.
  if (!quotable(module_path_text) || !quotable(planned_jvm_path) || (heap_switch_flag && !quotable(heap_size_text)))
    return;
  char16_t* trace_word = copy_text(u"");
  if (trace_flag) {
    tracked_free(trace_word, __LINE__);
    trace_word = format_stored(launch_texts::switch_trace.bytes);
  }
  char16_t* heap = heap_switch_flag ? format_stored(launch_texts::heap_switch_format.bytes, heap_size_text)
                                    : copy_text(u"");
  char16_t* line = format_stored(launch_texts::assemble_format.bytes, module_path_text, name16, trace_word,
                                 planned_jvm_path, heap);
  char16_t* root = cache_root();
  char16_t* entry = root ? join_path(root, name16) : nullptr;
  char16_t* log_leaf = format_stored(launch_texts::assembly_log_leaf.bytes);
  char16_t* log = entry ? join_path(entry, log_leaf) : nullptr;
  tracked_free(log_leaf, __LINE__);
  // Without its ticket the copy would run as the application: none then,
  // also while another run's copy of the same entry is starting.
  char16_t* ticket = log ? issue_ticket(root, name16, true) : nullptr;
  if (ticket != nullptr && start_detached(line, log, ticket)) TRACE_STORED(launch_texts::trace_assembly_started.bytes, log);
  else if (ticket != nullptr) void_ticket(root, name16);
  tracked_free(ticket, __LINE__);
  tracked_free(log, __LINE__);
  tracked_free(entry, __LINE__);
  tracked_free(root, __LINE__);
  tracked_free(line, __LINE__);
  tracked_free(heap, __LINE__);
  tracked_free(trace_word, __LINE__);
}

}  // namespace

ArchiveScheme archive_scheme(int32_t feature, const char16_t* setting16) {
  if (stored_equals(setting16, launch_texts::archive_off.bytes) || feature < FIRST_DYNAMIC) return ARCHIVE_NONE;
  // The other two write in the user's run: the dynamic archive at its end,
  // the ahead-of-time cache's recording all through it (3 and 12 times a
  // small application's run). The static archive's run only lists classes.
  if (stored_equals(setting16, launch_texts::archive_dynamic.bytes)) return ARCHIVE_DYNAMIC;
  if (stored_equals(setting16, launch_texts::archive_aot.bytes) && feature >= FIRST_AOT) return ARCHIVE_AOT;
  return ARCHIVE_STATIC;
}

int32_t runtime_feature(const char16_t* jvm_path16) {
  char16_t* home = library_dir(jvm_path16);
  if (home == nullptr) return 0;
  char16_t* leaf = format_stored(launch_texts::release_leaf.bytes);
  char16_t* release = join_path(home, leaf);
  int32_t n = 0;
  char* text = read_small_file(release, RELEASE_BYTES, &n);
  char16_t* version = text ? (text[n] = 0, release_version(text)) : nullptr;
  int64_t folded = version ? java_version(version, 0) : 0;
  tracked_free(version, __LINE__);
  tracked_free(text, __LINE__);
  tracked_free(release, __LINE__);
  tracked_free(leaf, __LINE__);
  tracked_free(home, __LINE__);
  return int32_t(folded / FEATURE_UNIT);
}

bool archivable_class_path(const char16_t* class_path16, const char16_t* resource_dir16) {
  const char16_t separator[] = {SEARCH_PATH_SEPARATOR, 0};
  bool archivable = true;
  int32_t run_dir_length = resource_dir16 ? length_16(resource_dir16) : 0;
  for (int32_t from = 0, at = 0; archivable && at >= 0; from = at + 1) {
    at = find_16(class_path16, separator, from);
    int32_t to = at < 0 ? length_16(class_path16) : at;
    char16_t* element = format_text("%*.*s", to - from, to - from, class_path16 + from);
    bool in_run = run_dir_length > 0 && to - from > run_dir_length &&
                  find_16(element, resource_dir16) == 0 && element[run_dir_length] == PATH_SEPARATOR;
    archivable = element[0] == 0 || (!in_run && !is_directory(element));
    tracked_free(element, __LINE__);
  }
  return archivable;
}

char16_t* archive_entry_name(const char16_t* identity16) {
  // Two 64-bit FNV-1a sums from different starts: a name for content, in
  // the user's own cache, not a defence against anyone.
  uint64_t a = 0xcbf29ce484222325ull;
  uint64_t b = 0x84222325cbf29ce4ull;
  for (const char16_t* c = identity16; *c != 0; ++c) {
    a = (a ^ *c) * 0x100000001b3ull;
    b = (b ^ (*c + 0x9e37u)) * 0x100000001b3ull;
  }
  return format_text("archive-%08x%08x%08x%08x", uint32_t(a >> 32), uint32_t(a), uint32_t(b >> 32), uint32_t(b));
}

void set_beside_options(char16_t* const* options16, int32_t count) {
  beside_options = options16;
  beside_count = count;
}

void plan_startup_archive(const char* settings8, const char16_t* jvm_path16, const char16_t* class_path16,
                          const char16_t* jar_dir16, const char16_t* resource_dir16) {
  char16_t* setting = stored_setting(settings8, launch_texts::key_archive.bytes, nullptr);
  ArchiveScheme s = no_archive_flag ? ARCHIVE_NONE : archive_scheme(runtime_feature(jvm_path16), setting);
  tracked_free(setting, __LINE__);
  // The copy is started for the two schemes that assemble after the run.
  if (assemble_flag && s != ARCHIVE_AOT && s != ARCHIVE_STATIC) s = ARCHIVE_NONE;
  char16_t* why = reason_against(settings8, jvm_path16, class_path16, resource_dir16, s);
  char16_t* name = nullptr;
  if (why == nullptr) {
    char16_t* identity = identity_of(settings8, jvm_path16, class_path16, jar_dir16, s);
    name = archive_entry_name(identity);
    tracked_free(identity, __LINE__);
    plan_entry(s, name, &why);
  }
  if (why != nullptr) TRACE_STORED(launch_texts::trace_archive_off.bytes, why);
  tracked_free(why, __LINE__);
  if (writing_dir != nullptr) {
    writing_name = name;
    writing_scheme = s;
    planned_jvm_path = copy_text(jvm_path16);
  } else {
    tracked_free(name, __LINE__);
  }
}

void publish_startup_archive() {
  if (writing_dir == nullptr) return;
  char16_t* leaf = format_stored(written_leaf());
  char16_t* path = join_path(writing_dir, leaf);
  // A VM that ended before it wrote (a launch failure) leaves nothing to publish.
  bool whole = writing_what == WRITES_LIST ? plain_file_size(path) > 0
                                           : looks_like_archive(path, writing_what == WRITES_RECORD);
  bool published = whole && cache_publish_file(writing_dir, writing_name, leaf);
  if (!whole) cache_drop_file(writing_dir);
  if (published && writing_what != WRITES_ARCHIVE) start_assembly(writing_name);
  tracked_free(path, __LINE__);
  tracked_free(leaf, __LINE__);
  tracked_free(writing_dir, __LINE__);
  writing_dir = nullptr;
  tracked_free(recorded_path8, __LINE__);
  recorded_path8 = nullptr;
}

void confirm_startup_archive() {
  if (!checking) return;
  checking = false;
  if (file_mapped_here(used_path)) {
    mark_verified(used_path);
    TRACE_STORED(launch_texts::trace_archive_checked.bytes, used_path);
    return;
  }
  // Damaged, or another package's: made anew by a later run.
  TRACE_STORED(launch_texts::trace_archive_refused.bytes, used_path);
  cache_drop_file_entry(used_name);
  tracked_free(used_name, __LINE__);
  used_name = nullptr;
}

void abandon_startup_archive() {
  if (writing_dir != nullptr) cache_drop_file(writing_dir);
  tracked_free(writing_dir, __LINE__);
  writing_dir = nullptr;
  if (used_name == nullptr) return;
  TRACE_STORED(launch_texts::trace_archive_dropped.bytes, used_path);
  cache_drop_file_entry(used_name);
  tracked_free(used_name, __LINE__);
  used_name = nullptr;
}

bool vm_archive_report(const char* text8, int32_t n) {
  if (recorded_path8 == nullptr || n <= 0) return false;
  if (newline_owed) {
    newline_owed = false;
    if (n == 1 && text8[0] == '\n') return true;
  }
  if (find_8(text8, recorded_path8) < 0) return false;
  newline_owed = text8[n - 1] != '\n';
  return true;
}
