// Stored texts of launch control: switch words, messages and trace formats.
#pragma once

#include "base/stored.h"
#include "format/settings_keys.h"

namespace launch_texts {

// Launcher switches, tested in this order. The value switches take the rest
// of their token; the flag words must not begin with either value word.
STORED_TEXT(switch_cleanup, "--hull-cleanup");
STORED_TEXT(switch_jvm_path, "--hull-jvm=");
STORED_TEXT(switch_heap, "--hull-heap=");
STORED_TEXT(switch_trace, "--hull-trace");
STORED_TEXT(switch_quiet, "--hull-quiet");
STORED_TEXT(switch_merge_stderr, "--hull-merge-stderr");
STORED_TEXT(switch_forward, "--hull-verbose");
STORED_TEXT(switch_no_archive, "--hull-no-archive");
// Not for users: the detached copy a first run starts to assemble the
// ahead-of-time cache from what its VM recorded. Like the cleanup switch,
// honoured only with its ticket, and first on the copy's line.
STORED_TEXT(switch_assemble, "--hull-assemble-archive");
// Every launcher switch begins so: a first argument that does not is the
// application's without a look at the package's settings.
STORED_TEXT(switch_prefix, "--hull-");
// The copy's ticket: its file beside what the copy works on, its variable.
STORED_TEXT(ticket_leaf, ".hull-ticket-%s");
STORED_TEXT(ticket_name, "HULL_TICKET");
STORED_TEXT(ticket_variable, "HULL_TICKET=%S");
// launcher.switches=off: every argument is the application's.
STORED_TEXT(switches_off, "off");
STORED_TEXT(key_switches, settings_keys::launcher_switches);

// Messages, formatted with format_text ("%s" UTF-16, "%S" 8-bit).
STORED_TEXT(module_path_failure, "81 The launcher cannot find the path of its own file: %s");
// "%s": a path of the run the user's locale cannot write (the file is fine).
// "%s": the executable's name, then the entry its settings name. Nothing
// is written: the content would take the place of another package's.
STORED_TEXT(misnamed_entry,
            "99 The package %s is damaged: what it carries into the user's cache is not the content its "
            "entry %s was made from. Copy or download it again; never run a hand-altered package.");
STORED_TEXT(locale_cannot_name,
            "83 The path %s cannot be written in the character set of this session's locale, so the Java "
            "runtime cannot open it. Start the program with a UTF-8 locale (such as LANG=C.UTF-8), or from a "
            "folder whose name has only ASCII letters.");

// Trace formats, for trace() ("%s" UTF-16, "%S" 8-bit).
STORED_TEXT(trace_display_name, "name=%s");
STORED_TEXT(trace_built_in_name, "built-in exe name=%s");
STORED_TEXT(trace_argument, "arg[%d]=%s");
STORED_TEXT(trace_module_path, "module path=%s");
STORED_TEXT(trace_exe_dir, "exe dir=%s");
STORED_TEXT(trace_exe_name, "exe name=%s");
STORED_TEXT(trace_traced_key, "app.tag=%s");
STORED_TEXT(trace_no_stderr, "no stderr");
// The jars go into the run's own directory, and why.
STORED_TEXT(trace_cache_fallback, "jars in the run's directory: %s");
// The carried runtime: the library it gives, and why the image went into
// the run's own directory.
STORED_TEXT(trace_runtime_carried, "runtime source: carried, %s");
STORED_TEXT(trace_runtime_fallback, "runtime in the run's directory: %s");
STORED_TEXT(trace_app_fallback, "application directory in the run's directory: %s");
// Start-up archives: the setting, the runtime's release file, the file's
// name in its entry, the options each scheme gives the VM, and what the
// user's own jvm.options may say about sharing (then theirs alone counts).
STORED_TEXT(key_archive, settings_keys::startup_archive);
STORED_TEXT(archive_off, "off");
STORED_TEXT(archive_dynamic, "dynamic");
STORED_TEXT(archive_aot, "aot");
STORED_TEXT(release_leaf, "release");
STORED_TEXT(archive_leaf_dynamic, "archive.jsa");
STORED_TEXT(archive_leaf_aot, "archive.aot");
STORED_TEXT(archive_leaf_recorded, "archive.aotconf");
STORED_TEXT(archive_leaf_list, "classes.lst");
STORED_TEXT(archive_leaf_verified, "verified");
STORED_TEXT(assembly_log_leaf, "assembly.log");
STORED_TEXT(option_use_dynamic, "-XX:SharedArchiveFile=%s");
STORED_TEXT(option_write_dynamic, "-XX:ArchiveClassesAtExit=%s");
STORED_TEXT(option_write_list, "-XX:DumpLoadedClassList=%s");
STORED_TEXT(option_dump_mode, "-Xshare:dump");
STORED_TEXT(option_list, "-XX:SharedClassListFile=%s");
STORED_TEXT(option_verify, "-XX:+VerifySharedSpaces");
STORED_TEXT(option_use_aot, "-XX:AOTCache=%s");
STORED_TEXT(option_record_mode, "-XX:AOTMode=record");
STORED_TEXT(option_create_mode, "-XX:AOTMode=create");
STORED_TEXT(option_configuration, "-XX:AOTConfiguration=%s");
STORED_TEXT(option_quiet_dynamic, "-Xlog:cds*=off");
STORED_TEXT(option_quiet_aot, "-Xlog:aot*=off,cds*=off");
// What rules an archive out, matched against whole options as the launcher
// splits jvm.options: options that begin with one of these words, and the
// -XX flags (behind "-XX:", a '+' or a '-') of these names ('*' ends a
// name's leading part).
STORED_TEXT(sharing_option_heads,
            "-Xshare: -javaagent: -agentlib: -agentpath: --patch-module= --upgrade-module-path= --limit-modules=");
STORED_TEXT(flag_head, "-XX:");
STORED_TEXT(sharing_flags,
            "SharedArchiveFile ArchiveClassesAtExit AutoCreateSharedArchive RecordDynamicDumpInfo AOT* "
            "UseCompressedClassPointers ObjectAlignmentInBytes");
STORED_TEXT(runtime_archive, "classes.jsa");
STORED_TEXT(runtime_archive_nocoops, "classes_nocoops.jsa");
STORED_TEXT(trace_archive_off, "start-up archive: none (%s)");
STORED_TEXT(trace_archive_used, "start-up archive: %s");
STORED_TEXT(trace_archive_writing, "start-up archive: the VM writes %s");
STORED_TEXT(trace_archive_recording, "start-up archive: the VM records %s");
STORED_TEXT(trace_archive_listing, "start-up archive: the VM lists its classes in %s");
STORED_TEXT(trace_archive_checking, "start-up archive: %s, checked by the VM on this first use");
STORED_TEXT(trace_archive_checked, "start-up archive: the VM took %s");
STORED_TEXT(trace_archive_refused, "start-up archive: the VM refused %s, which is dropped");
STORED_TEXT(trace_archive_dropped, "start-up archive: the run aborted, %s is dropped");
STORED_TEXT(trace_archive_assembling, "start-up archive: assembled from %s");
STORED_TEXT(trace_assembly_started, "start-up archive: assembly started, its output in %s");
// The copy's command line: the program, the copy's switch and the entry
// its ticket is for, then the trace switch (or nothing), the runtime the
// first run had, its heap switch (or nothing).
STORED_TEXT(assemble_format, "\"%s\" --hull-assemble-archive %s %s \"--hull-jvm=%s\" %s");
STORED_TEXT(heap_switch_format, "\"--hull-heap=%s\"");
STORED_TEXT(why_assembling, "its ahead-of-time cache is being assembled");
STORED_TEXT(why_nothing_recorded, "no recorded configuration to assemble");
STORED_TEXT(why_nothing_listed, "no class list to assemble from");
STORED_TEXT(why_listed, "its archive is being assembled, or its assembly failed within the day");
STORED_TEXT(why_switch, "--hull-no-archive");
STORED_TEXT(why_setting, "startup.archive");
STORED_TEXT(why_runtime, "the runtime makes none, or its version is unknown");
STORED_TEXT(why_class_path, "a directory, or the run's own, on the class path");
STORED_TEXT(why_options, "jvm.options or the options file says how to share, or rules an archive out");
STORED_TEXT(why_no_base, "the runtime has no class-data archive of its own");
STORED_TEXT(why_cache, "no cache");
// The splash screen library's entries, as java's launcher calls them.
STORED_TEXT(splash_init, "SplashInit");
STORED_TEXT(splash_load_file, "SplashLoadFile");
STORED_TEXT(splash_set_names, "SplashSetFileJarName");
STORED_TEXT(splash_set_scale, "SplashSetScaleFactor");
STORED_TEXT(splash_scaled_length, "SplashGetScaledImgNameMaxPstfixLen");
STORED_TEXT(splash_scaled_name, "SplashGetScaledImageName");
STORED_TEXT(trace_splash, "splash %s from %s: %S");
STORED_TEXT(splash_shown, "shown");
STORED_TEXT(splash_no_library, "no library");
STORED_TEXT(splash_not_shown, "not shown");
// A leftover run directory the sweep removed, and how many entries went.
STORED_TEXT(trace_swept, "swept %S (%d)");

}  // namespace launch_texts
