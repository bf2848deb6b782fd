// The names the packager and the launcher share, spelled once: the keys
// of the launch settings and the launcher's defaults, the tokens it
// replaces in their values, and the names of the user's cache. Plain here
// for the packager, and scrambled from these same literals into the
// launcher's stored texts (format_texts.h, environment_texts.h,
// cache_texts.h, jvm_texts.h), which is all the stub holds of them.
#pragma once

namespace settings_keys {

inline constexpr char app_tag[] = "app.tag";
inline constexpr char heap_mb[] = "heap.mb";
inline constexpr char class_path[] = "class.path";
inline constexpr char library_path[] = "library.path";
inline constexpr char abort_quiet[] = "abort.quiet";
inline constexpr char working_dir[] = "chdir";
inline constexpr char java_min[] = "java.min";
inline constexpr char java_max[] = "java.max";
inline constexpr char private_runtime[] = "jre.path";
inline constexpr char jvm_options[] = "jvm.options";
inline constexpr char main_class[] = "main.class";
inline constexpr char startup_archive[] = "startup.archive";
// "off": the launcher reads no options file beside the executable, for a
// package whose JVM options must not be changed where it is installed.
inline constexpr char options_file[] = "options.file";
// The cache entry of the jars a package carries whole: "sha256-" and the
// hash of their content, written by hullpack.
inline constexpr char jars_entry[] = "jars.entry";
// The cache entry of the runtime image a package carries (BLOCK_RUNTIME).
inline constexpr char runtime_entry[] = "runtime.entry";
// The cache entry of the application's directory a package carries
// (BLOCK_APP), whose place the token %APPDIR% names.
inline constexpr char app_entry[] = "app.entry";
// "off": the launcher takes none of its switches from the command line,
// every argument is the application's.
inline constexpr char launcher_switches[] = "launcher.switches";
// What the main jar's manifest asks of the VM, as java -jar reads it,
// written by hullpack: the "module/package" pairs of Add-Exports and
// Add-Opens, Enable-Native-Access's value, and the jar whose
// Launcher-Agent-Class starts before main.
inline constexpr char manifest_exports[] = "jvm.manifest.exports";
inline constexpr char manifest_opens[] = "jvm.manifest.opens";
inline constexpr char manifest_native_access[] = "jvm.manifest.native.access";
inline constexpr char manifest_agent[] = "jvm.manifest.agent";
// The splash screen: the image, a file the package writes into the run
// directory under this name, and the jar it came from (a class path
// element, %JARDIR% and all), which names it as java names a jar's splash.
inline constexpr char splash_image[] = "splash.image";
inline constexpr char splash_jar[] = "splash.jar";

// What the launcher takes for a key that is absent or empty.
inline constexpr char heap_mb_default[] = "256";
inline constexpr char java_min_default[] = "1.8";
inline constexpr char java_max_default[] = "9999";

}  // namespace settings_keys

// The tokens the launcher replaces in class.path, library.path and
// jvm.options (docs/running.md says which where).
namespace setting_tokens {

inline constexpr char resource_dir[] = "%RESDIR%";
inline constexpr char exe_dir[] = "%EXEDIR%";
inline constexpr char exe_path[] = "%EXEPATH%";
inline constexpr char environment[] = "%CLASSPATH%";
inline constexpr char old_path[] = "%PATH%";
inline constexpr char jar_dir[] = "%JARDIR%";
inline constexpr char app_dir[] = "%APPDIR%";
inline constexpr char runtime_home[] = "%JAVAHOME%";

}  // namespace setting_tokens

// The user's cache: an entry is "sha256-" and 32 lowercase hex digits of
// its content's hash, and its record, written last, this file.
namespace cache_names {

inline constexpr char entry_prefix[] = "sha256-";
inline constexpr int entry_digits = 32;
inline constexpr char record[] = ".hull-entry";

}  // namespace cache_names
