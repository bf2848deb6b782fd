// Start-up archives: on a runtime that makes them, the VM keeps what it
// learnt about the package's classes in one file of the user's cache,
// made at the end of the first run and mapped by every later one. One
// file per package content and runtime; a run that finds none, or one it
// cannot use, lets the VM write a new one beside the entries and publishes
// it once the VM has ended.
#pragma once

#include <cstdint>

// How the VM keeps its archive: none, a dynamic class-data archive
// (feature 17 on), or the ahead-of-time cache (feature 25 on), recorded by
// a first run and assembled after it by a detached copy of the launcher.
enum ArchiveScheme { ARCHIVE_NONE, ARCHIVE_DYNAMIC, ARCHIVE_AOT };

// The scheme for a runtime of `feature` (0 when unknown) under the setting
// startup.archive (NULL: not given): "off" none, "dynamic" the class-data
// archive even where the ahead-of-time cache is known; otherwise the
// ahead-of-time cache on 25 and later.
ArchiveScheme archive_scheme(int32_t feature, const char16_t* setting16);

// The feature of the runtime whose library is `jvm_path` (17 for 17.0.2),
// read from its home's release file; 0 when it cannot be told.
int32_t runtime_feature(const char16_t* jvm_path16);

// True when every element of the class path is a file that outlives the
// run: the VM refuses to archive a class path with a directory on it (and
// then ends the run with an error), and an archive of files in the run's
// own directory would never be used again.
bool archivable_class_path(const char16_t* class_path16, const char16_t* resource_dir16);

// Whether the package's jvm.options (NULL: none) hold an option that says
// how the VM shares its class data, or that rules an archive out: each
// option is judged whole, as the launcher splits the text for the VM, so a
// path such as /usr/share in a property's value rules nothing out.
bool options_rule_out_archive(const char16_t* options16);

// "archive-" and 32 hex digits of a 128-bit hash of `identity`.
char16_t* archive_entry_name(const char16_t* identity16);

// The options of the file beside the executable, which the plan weighs as
// it weighs the package's jvm.options: given before it (not copied; they
// live as long as the run).
void set_beside_options(char16_t* const* options16, int32_t count);

// Before the VM: whether this run maps an archive or has the VM write one, and
// the options that tell the VM so (set for VM creation, before the
// package's own jvm.options, which may override them). Traced; never an
// error: whatever stands in the way, the run goes on without.
void plan_startup_archive(const char* settings8, const char16_t* jvm_path16, const char16_t* class_path16,
                          const char16_t* jar_dir16, const char16_t* resource_dir16);

// Once the VM has ended (its exit hook, or after DestroyJavaVM): the
// archive it wrote becomes the cache's; a configuration it recorded
// becomes the entry's, and a detached copy of this program is started to
// assemble the ahead-of-time cache from it, which the user's run does not
// wait for. Nothing when the VM was not asked to write.
void publish_startup_archive();

// True for a text the VM gives the vfprintf hook that is its report on the
// configuration it records (it names the file): the hook drops it, as a run
// under java prints no such line. `text` is NUL-ended, `n` bytes long.
bool vm_archive_report(const char* text8, int32_t n);
