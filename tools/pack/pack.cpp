// Packaging, step by step. Every refusal comes before the output is
// opened: the names, the output, the stub, the jars and the settings, the
// plan of the blocks and its size; only then is the package written, to a
// temporary file renamed over the output when complete.
#include "pack.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

#include "format/block_types.h"
#include "format/build_constants.h"
#include "format/settings_keys.h"
#include "app_dir.h"
#include "block_plan.h"
#include "block_writer.h"
#include "class_path_jar.h"
#include "class_path_settings.h"
#include "class_versions.h"
#include "jar_blocks.h"
#include "jars.h"
#include "manifest_settings.h"
#include "names.h"
#include "output_file.h"
#include "package_limits.h"
#include "progress.h"
#include "runtime_image.h"
#include "splash.h"
#include "stub_image.h"

namespace fs = std::filesystem;

namespace hullpack {

namespace {

// The names the build constants carry.
struct ConstantNames {
  std::u16string display;
  std::u16string exe;
};

ConstantNames constant_names(const PackOptions& o) {
  ConstantNames names;
  names.display = check_display_name(o.display_name, "display name");
  std::string exe_name = o.exe_name_given ? o.exe_name : fs::path(o.out).filename().string();
  names.exe = check_file_name(exe_name, "the executable name", NAME_FIELD_UNITS - 1);
  return names;
}

// The main class and the class path settings, and the options that need
// classes or jars to mean anything. Returns the main class as demo/Main.
std::string class_settings(PackOptions& o, const Stub& stub, const CarriedJars& carried) {
  const bool with_classes = !o.classes_dir.empty() || !o.jars.empty();
  std::string main_class;
  if (with_classes) main_class = settings_for_classes(o, stub.head.data(), stub.head.size(), &o.settings, carried);
  else if (!o.main_class.empty()) fail(EXIT_USAGE, "--main-class needs --classes or --jar: there are no classes to start");
  if (o.eager_jars && o.jars.empty()) fail(EXIT_USAGE, "--eager-jars needs --jar: there are no jars to define");
  if (!o.runtime_side.empty() && !with_classes)
    fail(EXIT_USAGE, "--runtime-side needs --classes or --jar: a package without classes carries no Java runtime side");
  return main_class;
}

// hullpack never writes over what it reads: every input is compared with
// the output by identity, so another spelling or a hard link is caught.
void refuse_output_as_input(Plan& plan, const PackOptions& o, const Stub& stub, const OutputTarget& target) {
  plan.inputs.emplace_back(stub.id, o.stub);
  if (!o.icon.empty()) plan.inputs.emplace_back(input_file(o.icon, "the icon").id, o.icon);
  if (!o.manifest.empty()) plan.inputs.emplace_back(input_file(o.manifest, "the manifest").id, o.manifest);
  if (!o.settings_file.empty()) {
    struct stat st {};
    if (::stat(o.settings_file.c_str(), &st) == 0) plan.inputs.emplace_back(id_of(st), o.settings_file);
  }
  if (!target.exists) return;
  for (const auto& [id, path] : plan.inputs) {
    if (id == target.id)
      fail(EXIT_USAGE, "the output " + in_quotes(o.out) + " is the input " + in_quotes(path) +
                           "; hullpack never writes over what it reads");
  }
}

void write_package(const PackOptions& o, const OutputTarget& target, Stub& stub, const ConstantNames& names,
                   const Plan& plan, int64_t size, Progress& progress) {
  const int32_t count = static_cast<int32_t>(plan.blocks.size());
  Output out(target, o.out);
  write_constants(stub.image, stub.marker, count, static_cast<int32_t>(size), names.display, names.exe);
  if (stub.windows) out.sum_pe_checksum();
  out.write(stub.image.data(), stub.image.size());
  std::vector<uint8_t>().swap(stub.image);
  progress.on = o.progress;
  progress.total = size;
  progress.blocks = count;
  OpenJars open_jars;
  for (const Block& b : plan.blocks) {
    write_block(out, b, progress, open_jars);
    ++progress.blocks_done;
  }
  show_progress(progress, out.position(), true);
  if (stub.windows) out.put_pe_checksum(stub.pe.checksum_at());
  if (out.position() != size) fail(EXIT_WRITE, "internal: wrote " + std::to_string(out.position()) + " bytes, planned " +
                                                  std::to_string(size));
  out.commit(stub.mode);
}

void add_warnings(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The jars whole, for the user's cache: the --classes directory first, as
// a jar, then the jars in class path order; the settings name the entry.
CarriedJars carried_jars(PackOptions& o, const OutputTarget& target, JarPath& jars, const AppDir& app) {
  Jar classes;
  if (!o.classes_dir.empty()) classes = classes_dir_jar(o, target, &jars.warnings);
  CarriedJars carried = carry_jars(jars.jars, o.classes_dir.empty() ? "" : jar_of_held_entries(classes),
                                   o.runtime_side.empty(), &app);
  // Its classes are checked with the jars', first as on the class path.
  if (!o.classes_dir.empty()) jars.jars.insert(jars.jars.begin(), std::move(classes));
  refuse_entry_setting(o.settings);
  o.settings.push_back(Setting{JARS_ENTRY_KEY, carried.entry});
  return carried;
}

// The application's directory, whole: its entry named in the settings, and
// each link it carries as the file it names listed for the user.
AppDir carried_app_dir(PackOptions& o, const Stub& stub, PackResult& result) {
  if (o.eager_jars)
    fail(EXIT_USAGE, "--eager-jars defines the jars' classes from records; with --app-dir the jars run from their "
                     "place in the carried directory, so give one of them");
  for (const Setting& s : o.settings) {
    if (s.key == APP_ENTRY_KEY)
      fail(EXIT_SETTINGS, std::string("the setting ") + APP_ENTRY_KEY + " is hullpack's own: it names the application " +
                              "directory's entry in the user's cache; leave it out of the settings");
  }
  AppDir app = read_app_dir(o.app_dir, !stub.windows);
  for (const std::string& c : app.copied) result.notes.push_back("carried as what it names: " + c);
  for (const std::string& s : app.skipped)
    result.warnings.push_back("the link " + in_quotes(s) + " of the application directory leads nowhere; left out");
  o.settings.push_back(Setting{APP_ENTRY_KEY, app.entry});
  return app;
}

// %APPDIR% means nothing without a directory to name.
void check_app_dir_token(const PackOptions& o, std::vector<std::string>* warnings) {
  if (!o.app_dir.empty()) return;
  for (const Setting& s : o.settings) {
    if (s.value.find(APP_DIR_TOKEN) != std::string::npos)
      warnings->push_back("the setting " + in_quotes(s.key) + " names " + APP_DIR_TOKEN + ", which only a package " +
                          "with --app-dir replaces; the launcher leaves it as it is");
  }
}

// The directory --jlink links into, removed with it when packaging ends.
struct LinkedImage {
  std::string dir;
  ~LinkedImage() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(fs::path(dir).parent_path(), ec);
  }
};

// The runtime image the package carries: --runtime's, or one --jlink makes
// for the Linux launcher from the application's jars and classes.
RuntimeImage carried_runtime(PackOptions& o, const Stub& stub, LinkedImage& linked, std::vector<std::string>* warnings) {
  if (o.jlink && !o.runtime_dir.empty()) fail(EXIT_USAGE, "--jlink makes the runtime image that --runtime gives; give one of them");
  if (!o.add_modules.empty() && !o.jlink) fail(EXIT_USAGE, "--add-modules goes with --jlink");
  if (o.jlink) {
    if (stub.windows)
      fail(EXIT_USAGE, "--jlink links a runtime for the Linux launcher; for a Windows stub, link one from a Windows "
                       "JDK's jmods (jlink --module-path JDK/jmods ...) and give it with --runtime");
    if (o.jars.empty() && o.classes_dir.empty()) fail(EXIT_USAGE, "--jlink needs --jar or --classes: it links what they need");
    std::string pattern = (fs::temp_directory_path() / "hullpack-jlink-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail(EXIT_WRITE, "cannot make a directory for jlink: " + system_error());
    linked.dir = pattern + "/image";
    std::vector<std::string> inputs = o.jars;
    if (!o.classes_dir.empty()) inputs.insert(inputs.begin(), o.classes_dir);
    {
      StepProgress step(o.progress, "linking a Java runtime with jdeps and jlink");
      jlink_image(inputs, o.add_modules, linked.dir);
    }
    o.runtime_dir = linked.dir;
  }
  StepProgress step(o.progress, "reading the runtime image " + o.runtime_dir);
  RuntimeImage image = read_runtime_image(o.runtime_dir, stub);
  // An image of hullpack's own making is no one's to fix; one given is.
  if (!o.jlink) {
    for (const std::string& l : image.outside_links)
      warnings->push_back("the runtime image's link " + l + " leads out of the image; carried as the file it names "
                          "(give a copy made with cp -rL to carry it so without this warning)");
  }
  runtime_settings(image, &o.settings, warnings);
  return image;
}

// The Java side alone, for a package whose classes are records: a jar in
// the user's cache rather than files written anew by every run, and no
// directory on the class path, which the VM's start-up archive refuses.
// Its entry's name goes after the main class, where a package packed again
// from its extracted settings puts it too.
CarriedJars carried_java_side(PackOptions& o) {
  refuse_entry_setting(o.settings);
  return carry_jars({}, "", true);
}

// The VM keeps no start-up archive with a directory on its class path, a
// manifest's Class-Path included: asked to, it ends the run instead. A
// package whose jars, carried whole, name one gets none, unless its
// settings say otherwise.
void no_archive_with_directories(const PackOptions& o, const JarPath& jars, std::vector<Setting>* settings,
                                 std::vector<std::string>* warnings) {
  // Jars defined from their blocks put no manifest before the VM.
  if (!jars.names_directory || !lazy_jars(o)) return;
  for (const Setting& s : *settings) {
    if (s.key == settings_keys::startup_archive) return;
  }
  settings->push_back(Setting{settings_keys::startup_archive, "off"});
  warnings->push_back("start-up archives are off for this package (startup.archive=off): a manifest's Class-Path "
                      "names a directory, and with one on its class path the VM makes no archive and ends the run");
}

// As the class path's separators are told: a PE image's first bytes.
bool windows_stub_head(const Stub& stub) { return stub.head.size() >= 2 && stub.head[0] == 'M' && stub.head[1] == 'Z'; }

// The manifest of the jar java -jar would run, the one whose Main-Class the
// package starts (one that may start the whole first), as java -jar reads
// it for the VM. Its agent starts from the jar as the class path names it;
// jars defined from their blocks are in no cache. `jars` are in the
// carried files' order (the --classes jar first).
void apply_main_manifest(PackOptions& o, const Stub& stub, const std::vector<Jar>& jars, const CarriedJars& carried,
                         const std::string& main_class, std::vector<std::string>* warnings) {
  std::string dotted = main_class;
  std::replace(dotted.begin(), dotted.end(), '/', '.');
  size_t at = jars.size();
  for (size_t i = 0; i < jars.size(); ++i) {
    if (jars[i].manifest.main_class != dotted) continue;
    if (at == jars.size() || (jars[i].starts && !jars[at].starts)) at = i;
    if (jars[at].starts) break;
  }
  if (at == jars.size()) return;
  std::string agent_jar;
  if (lazy_jars(o) && carried.files.size() > at) {
    CarriedJars one;
    one.files.push_back(carried.files[at]);
    const std::string separator = windows_stub_head(stub) ? "\\" : "/";
    agent_jar = carried_class_path(one, separator, separator);
  }
  add_manifest_settings(jars[at].manifest, jars[at].path, dotted, agent_jar, &o.settings, warnings);
}

}  // namespace

PackResult pack(const PackOptions& options) {
  // The second before progress shows counts from here: reading a large
  // tree takes time too.
  Progress progress;
  PackOptions o = options;
  const ConstantNames names = constant_names(o);
  const OutputTarget target = check_output(o.out);
  Stub stub = read_stub(o, names.exe);
  LinkedImage linked;
  std::vector<std::string> runtime_warnings;
  RuntimeImage runtime;
  if (!o.runtime_dir.empty() || o.jlink || !o.add_modules.empty()) runtime = carried_runtime(o, stub, linked, &runtime_warnings);
  PackResult result{0, 0, stub.warnings, {}};
  AppDir app;
  if (!o.app_dir.empty()) {
    StepProgress step(o.progress, "reading the application directory " + o.app_dir);
    app = carried_app_dir(o, stub, result);
  }
  JarPath jars;
  refuse_manifest_settings(o.settings);
  CarriedJars carried;
  {
    StepProgress step(o.progress, "reading the jars");
    if (!o.jars.empty()) jars = read_jar_path(o.jars, !lazy_jars(o));
    if (!jars.jars.empty()) o.main_class = default_main_class(o, jars.jars);
    if (lazy_jars(o)) carried = carried_jars(o, target, jars, app);
    else if (carries_java_side(o)) carried = carried_java_side(o);
  }
  const std::string main_class = class_settings(o, stub, carried);
  std::vector<std::string> manifest_warnings;
  if (!jars.jars.empty()) apply_main_manifest(o, stub, jars.jars, carried, main_class, &manifest_warnings);
  const bool with_classes = !o.classes_dir.empty() || !o.jars.empty();
  add_warnings(result.warnings, settings_warnings(o.settings));
  check_app_dir_token(o, &result.warnings);
  add_warnings(result.warnings, jars.warnings);
  add_warnings(result.warnings, manifest_warnings);
  no_archive_with_directories(o, jars, &o.settings, &result.warnings);
  add_warnings(result.warnings, runtime_warnings);
  // The runtime the classes need, before the settings are written.
  if (with_classes) apply_classes_need(classes_need(o.classes_dir, jars.jars), &o.settings, &result.warnings);
  // After what hullpack adds from the classes, where a package packed again
  // from its extracted settings puts it too.
  if (carries_java_side(o)) o.settings.push_back(Setting{JARS_ENTRY_KEY, carried.entry});
  // Only a Linux launcher reads UTF-8; any other stub, as Windows' do, Latin-1.
  const bool elf = stub.head.size() >= 4 && std::memcmp(stub.head.data(), "\x7F" "ELF", 4) == 0;
  const Splash splash = find_splash(o, jars.jars, carried, elf, &result.warnings);
  add_splash_settings(splash, &o.settings);
  settings_for_stub(&o.settings, !elf);

  Plan plan = plan_blocks(o, jars.jars, target, main_class, carried, splash);
  add_runtime_blocks(plan, runtime);
  add_tree_blocks(plan, app.files, BLOCK_APP);
  refuse_output_as_input(plan, o, stub, target);
  add_warnings(result.warnings, plan.warnings);
  const int64_t size = check_package_size(static_cast<int64_t>(stub.image.size()), plan.blocks, stub.small);
  // After the size checks, as it reads the main class and its superclasses
  // whole. A Java side of the user's own starts the main class its own way.
  if (with_classes && o.runtime_side.empty())
    check_main_method(o.classes_dir, jars.jars, main_class, o.settings, &result.warnings);

  write_package(o, target, stub, names, plan, size, progress);
  result.block_count = static_cast<int32_t>(plan.blocks.size());
  result.file_size = size;
  return result;
}

}  // namespace hullpack
