#include "options.h"

#include <cstring>
#include <stdexcept>

namespace hullpack {

const Option OPTIONS[] = {
    {"--stub", "FILE", OptionKind::VALUE, false, "Required for packaging:",
     "the launcher stub to start from (not modified); any of\nthe stubs above (default: see DESCRIPTION)"},
    {"--console", nullptr, OptionKind::FLAG, false, nullptr, "without --stub: the console stub (hullc.exe, hullc64.exe)"},
    {"--x64", nullptr, OptionKind::FLAG, false, nullptr, "without --stub: the 64-bit stub (hull64.exe, hullc64.exe)"},
    {"--linux", nullptr, OptionKind::FLAG, false, nullptr, "without --stub: the Linux launcher (hull)"},
    {"--out", "FILE", OptionKind::VALUE, false, nullptr, "the executable to write; replaced only on success"},
    {"--name", "TEXT", OptionKind::VALUE, true, nullptr,
     "display name shown in captions and messages\n(UTF-8, at most 65 UTF-16 units)"},
    {"--exe-name", "NAME", OptionKind::VALUE, true, "Packaging:",
     "built-in executable name (default: the file name of --out;\nat most 65 UTF-16 units, a name Windows can create)"},
    {"--settings", "FILE", OptionKind::VALUE, false, nullptr,
     "launch settings: key=value lines; blank lines and lines\nstarting with # are skipped, a trailing CR is dropped"},
    {"--set", "KEY=VALUE", OptionKind::REPEATED, true, nullptr,
     "one more setting, after those of --settings (repeatable)"},
    {"--java-options", "TEXT", OptionKind::REPEATED, false, nullptr,
     "JVM options (-Dname=value -Xss2m), appended to the\njvm.options setting, a blank before each (repeatable, in\n"
     "order); split as that setting is: blanks separate,\n\"...\" keeps blanks; see SETTINGS"},
    {"--no-launcher-switches", nullptr, OptionKind::FLAG, false, nullptr,
     "every argument is the application's: the launcher takes\nnone of its own switches from the command line\n"
     "(sets launcher.switches=off); for a package run with\nmore rights than its caller's (sudo) or by a service\n"
     "that passes on others' input"},
    {"--no-options-file", nullptr, OptionKind::FLAG, false, nullptr,
     "the launcher reads no options file beside the\nexecutable (sets options.file=off): for a package whose\n"
     "JVM options must not be changed where it is installed"},
    {"--classes", "DIR", OptionKind::VALUE, false, nullptr,
     "classes and resources: *.class files become class records,\nevery other file a resource, named by relative path; each\n"
     "class is written after its superclass and interfaces"},
    {"--jar", "JAR|DIR", OptionKind::REPEATED, false, nullptr,
     "a jar, or every *.jar of a directory in name order\n(repeatable, in class path order, after --classes),\n"
     "carried whole and written once into the user's\ncache; see DESCRIPTION"},
    {"--eager-jars", nullptr, OptionKind::FLAG, false, nullptr,
     "the jars' classes and resources as records, defined\nbefore the entry, as --classes' are, instead of the\n"
     "jars whole; what is lost: each jar's manifest (no\nImplementation-Version, no code source but the\n"
     "executable's), its signature, multi-release jars\n(refused), and every class is defined at start"},
    {"--main-class", "NAME", OptionKind::VALUE, false, nullptr,
     "the class whose main starts the application, as java\nstarts it (from Java 25 on an instance or no-argument\n"
     "main too; a JavaFX Application needs none), a dotted\nname (demo.Main); sets main.class, which a package\n"
     "with classes needs (default: the jars' Main-Class, when\nthose given name one; see DESCRIPTION)"},
    {"--runtime-side", "JAR", OptionKind::VALUE, false, nullptr,
     "a Java runtime side of your own (hull.boot.Loader,\nResources, Main) in place of the built-in hull-boot.jar"},
    {"--app-dir", "DIR", OptionKind::VALUE, false, nullptr,
     "the application's installation directory, carried whole\n(jars, data, native libraries) and written once into\n"
     "the user's cache, where %APPDIR% names it; a --jar\ninside DIR runs from its place there, so the\n"
     "application finds its home beside its jar; a link\ninside DIR stays a link (Linux), one leading out is\n"
     "carried as what it names; nothing may be written there"},
    {"--files", "DIR", OptionKind::VALUE, false, nullptr,
     "files to extract at start, named by relative path;\nsymbolic links are followed only inside DIR"},
    {"--file", "NAME=PATH", OptionKind::REPEATED, false, nullptr, "one more file to extract, under NAME (repeatable)"},
    {"--installer", "PATH", OptionKind::VALUE, false, nullptr, "a Java runtime installer, extracted under its file name"},
    {"--splash", "IMAGE", OptionKind::VALUE, false, nullptr,
     "a splash screen (GIF, PNG or JPEG) shown before the\nVM starts, as java -splash:IMAGE shows it, until the\n"
     "first window opens (default: the first jar's\nSplashScreen-Image)"},
    {"--data", "PATH", OptionKind::REPEATED, false, nullptr, "raw data for the Java side, stored as is (repeatable)"},
    {"--runtime", "DIR", OptionKind::VALUE, false, "A Java runtime carried inside the package:",
     "a runtime image (a directory with release and the JVM\nlibrary of the stub's system and bitness:\n"
     "lib/server/libjvm.so, bin/server/jvm.dll or\nbin/client/jvm.dll), carried whole, written once into\n"
     "the user's cache and used before any installed Java;\nsets java.min and java.max to its version"},
    {"--jlink", nullptr, OptionKind::FLAG, false, nullptr,
     "with --linux: make that image with the jlink of the JDK\nhullpack runs with (JAVA_HOME, else java on PATH), of\n"
     "the modules jdeps finds in the jars or classes"},
    {"--add-modules", "M,...", OptionKind::REPEATED, false, nullptr,
     "with --jlink: more modules to link (repeatable), such as\nthose the application loads by reflection"},
    {"--icon", "FILE.ico", OptionKind::VALUE, false,
     "Windows resources (a Windows stub only), written into the stub's image\nbefore the payload, so the launcher's checks "
     "and a signature made after\npackaging both hold:",
     "the executable's icon, in place of any the stub has: a\nWindows icon file of PNG or bitmap images"},
    {"--version-info", "KEY=VALUE", OptionKind::REPEATED, false, nullptr,
     "version information shown in the file's properties\n(repeatable, each key once, each value one line of\n"
     "printable text): product (ProductName),\nversion (FileVersion and ProductVersion: 1 to 4 numbers\n"
     "such as 2.1.0.7, text after them allowed: 2.1-beta),\ncompany (CompanyName), description (FileDescription),\n"
     "copyright (LegalCopyright); OriginalFilename and\nInternalName are the executable name"},
    {"--manifest", "FILE", OptionKind::VALUE, false, nullptr,
     "the application manifest, in place of the default one\n(which every Windows package gets, declaring what\n"
     "java.exe declares: Common Controls 6, asInvoker,\nper-monitor DPI awareness, Windows Vista to 11):\n"
     "UTF-8 XML whose root is an <assembly> of\nurn:schemas-microsoft-com:asm.v1, manifestVersion 1.0"},
    {"--inspect", "FILE", OptionKind::VALUE, false, "Looking inside a package:",
     "list the blocks of a packaged executable and check them\nthe way the launcher does at start: the build constants,\n"
     "a table of the blocks (offset, type, kind, length, name\nand size), what they hold, the settings as key = value\n"
     "lines, the problems and the verdict"},
    {"--json", nullptr, OptionKind::FLAG, false, nullptr, "with --inspect: the same as one JSON object"},
    {"--extract", "DIR FILE", OptionKind::COMMAND, false, nullptr,
     "write the content of a package the launcher accepts\ninto DIR, which is made (or must be empty):\n"
     "settings.txt (for --settings), files/ (for --files),\nclasses.jar (the classes and resources, stored),\n"
     "jars/ (each jar carried whole, as it was),\njava-runtime/ (the carried runtime image, for --runtime),\nruntime-side/, installer/, data/1, data/2, ..."},
    {"--help", nullptr, OptionKind::COMMAND, false, nullptr, "this manual"},
    {"--version", nullptr, OptionKind::COMMAND, false, nullptr,
     "the version, the stubs it packages (and where it finds\nthe default ones) and its Java side"},
};
const size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

void usage_error(const std::string& what) { throw Usage{what}; }

namespace {

const Option* find_option(const std::string& name) {
  for (const Option& o : OPTIONS) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

const Option& known(const char* name) {
  const Option* o = find_option(name);
  if (o == nullptr) throw std::logic_error(std::string("internal: no option ") + name);
  return *o;
}

// The value of `opt` at args[*i]: after "=" when joined, else the next
// argument, which may not look like an option: that is a forgotten value.
std::string value_at(const std::vector<std::string>& args, size_t* i, const Option& o, const std::string& opt,
                     bool joined, const std::string& joined_value) {
  std::string value = joined_value;
  if (!joined) {
    if (*i + 1 >= args.size() || args[*i + 1].rfind("--", 0) == 0)
      usage_error(opt + " needs a value (write " + opt + "=VALUE for one that begins with --)");
    value = args[++*i];
  }
  // Empty names are refused with their own message; an empty path is a
  // missing value.
  if (value.empty() && !o.empty_value) usage_error(opt + " needs a value");
  return value;
}

}  // namespace

CommandLine parse_options(const std::vector<std::string>& given_args) {
  CommandLine c;
  // Flags are taken out first, wherever they stand: one between an option
  // and its value leaves the two together.
  std::vector<std::string> args;
  for (const std::string& a : given_args) {
    const Option* flag = find_option(a);
    if (flag != nullptr && flag->kind == OptionKind::FLAG) c.flags.insert(a);
    else args.push_back(a);
  }
  for (size_t i = 0; i < args.size(); ++i) {
    std::string opt = args[i];
    // "--opt=value" carries a value that may itself begin with "--".
    std::string joined_value;
    const size_t eq = opt.find('=');
    const bool joined = opt.rfind("--", 0) == 0 && eq != std::string::npos;
    if (joined) joined_value = opt.substr(eq + 1), opt.resize(eq);
    const Option* o = find_option(opt);
    if (o == nullptr || o->kind == OptionKind::FLAG || o->kind == OptionKind::COMMAND) {
      if (opt.rfind("-", 0) == 0) usage_error("unknown option " + opt);
      usage_error("unexpected argument \"" + opt + "\"");
    }
    const std::string value = value_at(args, &i, *o, opt, joined, joined_value);
    if (o->kind == OptionKind::REPEATED) c.lists[opt].push_back(value);
    else if (!c.values.emplace(opt, value).second) usage_error(opt + " given twice");
  }
  return c;
}

bool given(const CommandLine& c, const char* name) {
  switch (known(name).kind) {
    case OptionKind::FLAG: return c.flags.count(name) != 0;
    case OptionKind::REPEATED: return c.lists.count(name) != 0;
    default: return c.values.count(name) != 0;
  }
}

std::string value_of(const CommandLine& c, const char* name) {
  known(name);
  auto it = c.values.find(name);
  return it == c.values.end() ? "" : it->second;
}

std::vector<std::string> list_of(const CommandLine& c, const char* name) {
  known(name);
  auto it = c.lists.find(name);
  return it == c.lists.end() ? std::vector<std::string>{} : it->second;
}

namespace {

// Each line of `text` indented by `indent`, the first after `first`.
std::string indented(const std::string& first, const char* text, size_t indent) {
  std::string out = first;
  const char* line = text;
  for (bool at_first = true;; at_first = false) {
    const char* end = std::strchr(line, '\n');
    if (!at_first) out += std::string(indent, ' ');
    out.append(line, end == nullptr ? std::strlen(line) : static_cast<size_t>(end - line));
    out += '\n';
    if (end == nullptr) return out;
    line = end + 1;
  }
}

}  // namespace

// The help column starts at 23; an option whose name and value reach it
// has its help on the lines below.
std::string options_manual() {
  constexpr size_t HELP_COLUMN = 23;
  std::string out;
  for (const Option& o : OPTIONS) {
    if (o.group != nullptr) out += "\n" + indented("  ", o.group, 2);
    std::string head = std::string("  ") + o.name + (o.value != nullptr ? std::string(" ") + o.value : "");
    head = head.size() < HELP_COLUMN ? head + std::string(HELP_COLUMN - head.size(), ' ')
                                     : head + "\n" + std::string(HELP_COLUMN, ' ');
    out += indented(head, o.help, HELP_COLUMN);
  }
  return out;
}

}  // namespace hullpack
