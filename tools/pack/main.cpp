// hullpack's command line.
#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "boot_jar.h"
#include "names.h"
#include "pack.h"
#include "stubs.h"

namespace {

constexpr const char* VERSION = "1.0";

// The manual: every section in its usual order, WIN32_LIMIT_TEXT filled in
// from the limit the packager checks.
constexpr const char* HELP =
    "NAME\n"
    "  hullpack - package a Java application into one executable\n"
    "\n"
    "SYNOPSIS\n"
    "  hullpack [--stub STUB | [--console] [--x64] | --linux] --out APP --name \"Display Name\" [options]\n"
    "  hullpack --inspect APP.EXE [--json]\n"
    "  hullpack --extract DIR APP.EXE\n"
    "  hullpack --help | --version\n"
    "\n"
    "DESCRIPTION\n"
    "  Packages a Java application into a copy of a launcher stub. The stub\n"
    "  itself is not modified. The stubs:\n"
    "    hull.exe     32-bit Windows, GUI (no console; failures in a message box)\n"
    "    hullc.exe    32-bit Windows, console (output and exit code reach the\n"
    "                 console or script that started it; failures also as a line\n"
    "                 on standard error, never in a box)\n"
    "    hull64.exe   64-bit Windows (x64), GUI: for a 64-bit Java runtime\n"
    "    hullc64.exe  64-bit Windows (x64), console\n"
    "    hull         Linux x86-64\n"
    "  A stub loads a Java runtime of its own bitness only. Without --stub,\n"
    "  hullpack takes hull.exe, or hullc.exe with --console, hull64.exe with\n"
    "  --x64, hullc64.exe with both, hull with --linux, from the first of: the\n"
    "  directory named by the environment variable HULLPACK_STUBS (only there,\n"
    "  when it is set); the directory of the hullpack binary; ../lib/hull beside\n"
    "  it (an installation); the build's own trees (hullpack --version lists\n"
    "  what it finds). A Windows stub written to an --out without .exe gets a\n"
    "  warning: on Linux, --linux packages the Linux launcher.\n"
    "\n"
    "  A package with classes also carries the Java runtime side, as the class\n"
    "  files of a directory hull-boot (or --runtime-side's jar as hull-boot.jar):\n"
    "  it is extracted at start and put first on the class path (class.path\n"
    "  becomes %RESDIR%\\hull-boot;... for a Windows stub, %RESDIR%/hull-boot:...\n"
    "  for a Linux one). Files of those names are refused. Every supertype of a\n"
    "  class defined from a class record must be packaged too, or be a class of\n"
    "  the JDK.\n"
    "\n"
    "  Jars are read as java -cp reads them: a manifest's Class-Path is followed\n"
    "  relative to the jar, right after it (a missing jar there is a warning),\n"
    "  each jar once; of two classes of the same name the first on the path is\n"
    "  packaged, resources of the same name all are, in path order (so\n"
    "  ServiceLoader sees every jar's providers). The manifest and signature\n"
    "  files (META-INF/*.SF, .RSA, .DSA, .EC, SIG-*) are left out; module-info\n"
    "  is a resource. A multi-release jar keeps its versions for the VM to\n"
    "  choose; with --eager-jars it is refused (10). Refused (3): a damaged jar,\n"
    "  an entry named absolute or with \"..\", one neither stored nor deflated\n"
    "  (the JDK reads no other), a manifest or service file of over 16 MiB, a\n"
    "  Class-Path of more than 10000 jars or a chain of over 100. Jar entries are\n"
    "  read a piece at a time, never whole. Every class has its header checked\n"
    "  (it parses, and holds the class its path names: 10); with --classes\n"
    "  alone or --eager-jars its supertypes must be packaged or the JDK's too,\n"
    "  while a class in the package's jar finds them as under java -cp, when\n"
    "  the VM loads it.\n"
    "\n"
    "  Extracted names (--files, --file, the installer) must be names Windows can\n"
    "  create below a directory: relative, no \"..\", no reserved device name\n"
    "  (CON, NUL, COM1, LPT1, ... with or without an extension), no component\n"
    "  ending in a dot or a space, no two names that Windows takes for one file\n"
    "  (case is ignored, beyond ASCII too; \"d\" and \"d/x\" clash). They take at\n"
    "  most 160 UTF-16 units: the launcher writes ResourceDir\\name, Windows opens\n"
    "  plain paths of up to 259 units, and the ResourceDir under the user's local\n"
    "  application data takes up to about 90. Class and resource names take 359.\n"
    "  For the 32-bit stubs, the package and its largest file, class or settings\n"
    "  record together take at most WIN32_LIMIT_TEXT: the stub maps its whole file\n"
    "  and copies each such record beside it in one 32-bit address space. The\n"
    "  64-bit stubs have the room; any package stays below 2 GiB, which the\n"
    "  format's 32-bit sizes describe.\n"
    "\n"
    "  Settings keys: 1 to 97 characters, no \"=\" or line feed. Keys and values\n"
    "  are read as UTF-8; a Windows stub stores them as Latin-1 (characters above\n"
    "  U+00FF are refused), the Linux one as UTF-8. A key given twice is a\n"
    "  warning: the launcher reads the first value. Without java.min, a package\n"
    "  with classes gets the one its classes' highest class file version needs\n"
    "  (major 65: java.min=21); a lower java.min is a warning. heap.mb takes MiB\n"
    "  or a share of the memory (50%). The same inputs always give the same bytes.\n"
    "\n"
    "  Inputs must be regular files; --out must not exist, or be a regular file\n"
    "  that is none of the inputs. It is written beside itself and renamed when\n"
    "  complete; an interrupted run removes the temporary file. When standard\n"
    "  error is a terminal, a run that takes more than a second shows its\n"
    "  progress there on one updating line; otherwise it shows none.\n"
    "\n"
    "OPTIONS\n"
    "  Every option also takes the form --option=VALUE, for a value that begins\n"
    "  with --.\n"
    "\n"
    "  Required for packaging:\n"
    "  --stub FILE          the launcher stub to start from (not modified); any of\n"
    "                       the stubs above (default: see DESCRIPTION)\n"
    "  --console            without --stub: the console stub (hullc.exe, hullc64.exe)\n"
    "  --x64                without --stub: the 64-bit stub (hull64.exe, hullc64.exe)\n"
    "  --linux              without --stub: the Linux launcher (hull)\n"
    "  --out FILE           the executable to write; replaced only on success\n"
    "  --name TEXT          display name shown in captions and messages\n"
    "                       (UTF-8, at most 65 UTF-16 units)\n"
    "\n"
    "  Packaging:\n"
    "  --exe-name NAME      built-in executable name (default: the file name of --out;\n"
    "                       at most 65 UTF-16 units, a name Windows can create)\n"
    "  --settings FILE      launch settings: key=value lines; blank lines and lines\n"
    "                       starting with # are skipped, a trailing CR is dropped\n"
    "  --set KEY=VALUE      one more setting, after those of --settings (repeatable)\n"
    "  --classes DIR        classes and resources: *.class files become class records,\n"
    "                       every other file a resource, named by relative path; each\n"
    "                       class is written after its superclass and interfaces\n"
    "  --jar JAR|DIR        a jar, or every *.jar of a directory in name order\n"
    "                       (repeatable, in class path order, after --classes): its\n"
    "                       classes and resources go in as --classes' files do;\n"
    "                       see DESCRIPTION\n"
    "  --eager-jars         the jars' classes as class records, defined before the\n"
    "                       entry, as --classes' are; by default a package with\n"
    "                       jars carries them (after the --classes files) as one\n"
    "                       jar in the last block, which the VM reads from the\n"
    "                       executable as it needs each class (faster to start for\n"
    "                       a large application)\n"
    "  --main-class NAME    the class whose main(String[]) starts the application, a\n"
    "                       dotted name (demo.Main); sets main.class, which a package\n"
    "                       with classes needs (default: the first jar's Main-Class)\n"
    "  --runtime-side JAR   a Java runtime side of your own (hull.boot.Loader,\n"
    "                       Resources, Main) in place of the built-in hull-boot.jar\n"
    "  --files DIR          files to extract at start, named by relative path;\n"
    "                       symbolic links are followed only inside DIR\n"
    "  --file NAME=PATH     one more file to extract, under NAME (repeatable)\n"
    "  --installer PATH     a Java runtime installer, extracted under its file name\n"
    "  --data PATH          raw data for the Java side, stored as is (repeatable)\n"
    "\n"
    "  Windows resources (a Windows stub only), written into the stub's image\n"
    "  before the payload, so the launcher's checks and a signature made after\n"
    "  packaging both hold:\n"
    "  --icon FILE.ico      the executable's icon, in place of any the stub has: a\n"
    "                       Windows icon file of PNG or bitmap images\n"
    "  --version-info KEY=VALUE\n"
    "                       version information shown in the file's properties\n"
    "                       (repeatable, each key once, each value one line of\n"
    "                       printable text): product (ProductName),\n"
    "                       version (FileVersion and ProductVersion: 1 to 4 numbers\n"
    "                       such as 2.1.0.7, text after them allowed: 2.1-beta),\n"
    "                       company (CompanyName), description (FileDescription),\n"
    "                       copyright (LegalCopyright); OriginalFilename and\n"
    "                       InternalName are the executable name\n"
    "\n"
    "  Looking inside a package:\n"
    "  --inspect FILE       list the blocks of a packaged executable and check them\n"
    "                       the way the launcher does at start: the build constants,\n"
    "                       a table of the blocks (offset, type, kind, length, name\n"
    "                       and size), what they hold, the settings as key = value\n"
    "                       lines, the problems and the verdict\n"
    "  --json               with --inspect: the same as one JSON object\n"
    "  --extract DIR FILE   write the content of a package the launcher accepts\n"
    "                       into DIR, which is made (or must be empty):\n"
    "                       settings.txt (for --settings), files/ (for --files),\n"
    "                       classes.jar (the classes and resources, stored),\n"
    "                       runtime-side/, installer/, data/1, data/2, ...\n"
    "  --help               this manual\n"
    "  --version            the version, the stubs it packages (and where it finds\n"
    "                       the default ones) and its Java side\n"
    "\n"
    "EXIT STATUS\n"
    "  0  success (--inspect: the launcher accepts the file)\n"
    "  1  unexpected internal failure\n"
    "  2  usage error: unknown option, missing value, repeated single option,\n"
    "     --out the same file as an input, --console or --x64 with --stub,\n"
    "     --linux with --stub, --console or --x64\n"
    "  3  an input is missing, unreadable or not a regular file (also the\n"
    "     default stub, when no --stub is given); a damaged jar, a jar entry\n"
    "     named absolute or with \"..\" or neither stored nor deflated, a\n"
    "     manifest or service file over 16 MiB, a Class-Path past 10000 jars or\n"
    "     100 deep\n"
    "  4  a name is empty, too long, not UTF-8 or not allowed (--extract: a\n"
    "     class or resource name that is absolute or has \"..\")\n"
    "  5  a settings key or value the launcher cannot use\n"
    "  6  the stub holds the build constants marker not exactly once,\n"
    "     or already carries payload blocks; a Windows stub whose layout\n"
    "     Windows would not load (alignments, sections, sizes), whose signature\n"
    "     is not at its end, or that cannot take --icon and --version-info\n"
    "  7  the output could not be written, or is not a regular file\n"
    "     (--extract: DIR exists and is not an empty directory)\n"
    "  8  the package would be larger than the stub can start, or hold more\n"
    "     than 100000 blocks\n"
    "  9  --inspect, --extract: the launcher would refuse the file\n"
    "  10 the classes cannot be started: a class file that does not parse or\n"
    "     whose class is not named as its path, a supertype neither packaged\n"
    "     nor the JDK's, classes that extend each other, no main class or one\n"
    "     that is not packaged, a multi-release jar with --eager-jars\n"
    "  11 --icon is not a valid .ico file (a PNG image is checked up to its\n"
    "     end, its size against the directory's), or a --version-info item is\n"
    "     unknown, repeated, empty, longer than 256 UTF-16 units, holds a\n"
    "     control character, or is a version that is not 1 to 4 numbers\n"
    "\n"
    "EXAMPLES\n"
    "  hullpack --stub hull.exe --out App.exe --name \"My App\" \\\n"
    "      --classes classes/ --main-class demo.Main --settings app.cfg --files files/\n"
    "  hullpack --console --x64 --out tool.exe --name Tool --jar tool.jar\n"
    "  hullpack --stub hull --out app --name \"My App\" --jar app.jar --jar lib/\n"
    "  hullpack --stub hull.exe --out App.exe --name \"My App\" --jar app.jar \\\n"
    "      --icon app.ico --version-info product=\"My App\" --version-info version=2.1.0\n"
    "  osslsigncode sign -certs cert.pem -key key.pem -n \"My App\" -in App.exe -out App-signed.exe\n"
    "      (sign after packaging; the launcher and --inspect accept the signed file)\n"
    "  hullpack --inspect App.exe\n"
    "  hullpack --inspect App.exe --json | python3 -m json.tool\n"
    "  hullpack --extract shipped/ App.exe && java -cp shipped/classes.jar demo.Main\n";

struct Usage {
  std::string what;
};

void usage_error(const std::string& what) { throw Usage{what}; }

bool ends_with_exe(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

struct Args {
  std::map<std::string, std::string> single;
  std::vector<std::string> sets;
  std::vector<std::string> files;
  std::vector<std::string> data;
  std::vector<std::string> jars;
  std::vector<std::string> version_info;
};

const char* const SINGLE[] = {"--stub", "--out", "--name", "--exe-name", "--settings",
                              "--classes", "--main-class", "--runtime-side", "--files", "--installer",
                              "--inspect"};

Args parse(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    // "--opt=value" carries a value that may itself begin with "--".
    std::string value;
    bool joined = false;
    size_t eq = opt.find('=');
    if (opt.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = opt.substr(eq + 1);
      opt.resize(eq);
      joined = true;
    }
    bool single = false;
    for (const char* s : SINGLE) single = single || opt == s;
    single = single || opt == "--icon";
    bool repeated = opt == "--set" || opt == "--file" || opt == "--data" || opt == "--jar";
    repeated = repeated || opt == "--version-info";
    if (!single && !repeated) {
      if (opt.rfind("-", 0) == 0) usage_error("unknown option " + opt);
      usage_error("unexpected argument \"" + opt + "\"");
    }
    if (!joined) {
      // A value that looks like an option is a forgotten value, not a name.
      if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0)
        usage_error(opt + " needs a value (write " + opt + "=VALUE for one that begins with --)");
      value = argv[++i];
    }
    // Empty names are refused with their own message; an empty path is a
    // missing value.
    if (value.empty() && opt != "--name" && opt != "--exe-name" && opt != "--set")
      usage_error(opt + " needs a value");
    if (single) {
      if (!args.single.emplace(opt, value).second) usage_error(opt + " given twice");
    } else if (opt == "--set") {
      args.sets.push_back(value);
    } else if (opt == "--file") {
      args.files.push_back(value);
    } else if (opt == "--jar") {
      args.jars.push_back(value);
    } else if (opt == "--version-info") {
      args.version_info.push_back(value);
    } else {
      args.data.push_back(value);
    }
  }
  return args;
}

std::string take(Args& args, const std::string& opt) {
  auto it = args.single.find(opt);
  if (it == args.single.end()) return "";
  std::string v = it->second;
  args.single.erase(it);
  return v;
}

// The class file version of the built-in Java side, as the Java release
// that reads it first.
std::string java_side_version() {
  if (hullpack::BOOT_CLASS_COUNT == 0 || hullpack::BOOT_CLASSES[0].size < 8) return "none";
  const unsigned char* c = hullpack::BOOT_CLASSES[0].bytes;
  int major = c[6] << 8 | c[7];
  return "class file version " + std::to_string(major) + " (Java " +
         (major >= 53 ? std::to_string(major - 44) : "1." + std::to_string(major - 44)) + " and later)";
}

// Each stub, what picks it, and where the default one is found now.
void print_stubs() {
  struct Row {
    const char* what;
    bool console, x64;
    const char* picked_by;
  } rows[] = {{"32-bit Windows, GUI, PE32 i386", false, false, "by default"},
              {"32-bit Windows, console, PE32 i386", true, false, "--console"},
              {"64-bit Windows, GUI, PE32+ x86-64", false, true, "--x64"},
              {"64-bit Windows, console, PE32+ x86-64", true, true, "--console --x64"}};
  std::cout << "stubs:\n";
  for (const Row& row : rows) {
    std::string name = hullpack::default_stub_name(row.console, row.x64), found;
    try {
      found = hullpack::find_default_stub(name);
    } catch (const hullpack::Failure&) {
      found = "not found";
    }
    std::cout << "  " << name << " (" << row.what << "), " << row.picked_by << ": " << hullpack::printable(found) << "\n";
  }
  std::string linux_stub;
  try {
    linux_stub = hullpack::find_default_stub(hullpack::default_stub_name(false, false, true));
  } catch (const hullpack::Failure&) {
    linux_stub = "not found";
  }
  std::cout << "  hull (Linux, ELF x86-64), --linux: " << hullpack::printable(linux_stub) << "\n"
            << "default stubs from:";
  for (const std::string& dir : hullpack::default_stub_dirs()) std::cout << " " << hullpack::printable(dir);
  std::cout << "\n";
}

void print_version() {
  std::cout << "hullpack " << VERSION << "\n";
  print_stubs();
  std::cout << "packages: classes and resources (--classes), files (--files, --file), an installer,\n"
            << "  launch settings, data for the Java side (--data)\n"
            << "Java runtime side: hull.boot, " << hullpack::BOOT_CLASS_COUNT << " classes, "
            << java_side_version() << "\n";
}

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      if (argc != 2) usage_error(a + " takes no other arguments");
      std::string help = HELP;
      const std::string limit = std::to_string(hullpack::WIN32_PACKAGE_LIMIT >> 20) + " MiB";
      help.replace(help.find("WIN32_LIMIT_TEXT"), 16, limit);
      std::cout << help;
      return 0;
    }
    if (a == "--version") {
      if (argc != 2) usage_error(a + " takes no other arguments");
      print_version();
      return 0;
    }
    if (a == "--extract" || a.rfind("--extract=", 0) == 0) {
      if (i != 1 || argc != (a == "--extract" ? 4 : 3))
        usage_error("--extract takes a directory and a package and nothing else: hullpack --extract DIR APP.EXE");
      std::string dir = a == "--extract" ? argv[2] : a.substr(10);
      std::string package = argv[argc - 1];
      if (dir.empty() || package.empty()) usage_error("--extract needs a directory and a package");
      for (const std::string& line : hullpack::extract(package, dir))
        std::cout << "hullpack: wrote " << hullpack::printable(dir + "/" + line) << "\n";
      return 0;
    }
  }
  if (argc < 2) usage_error("nothing to do");
  // --json and --eager-jars are flags, not options with a value.
  std::vector<char*> rest;
  bool as_json = false, eager_jars = false, console = false, x64 = false, linux_launcher = false;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string(argv[i]) == "--json") as_json = true;
    else if (i > 0 && std::string(argv[i]) == "--eager-jars") eager_jars = true;
    else if (i > 0 && std::string(argv[i]) == "--console") console = true;
    else if (i > 0 && std::string(argv[i]) == "--x64") x64 = true;
    else if (i > 0 && std::string(argv[i]) == "--linux") linux_launcher = true;
    else rest.push_back(argv[i]);
  }
  Args args = parse(static_cast<int>(rest.size()), rest.data());

  bool inspecting = args.single.count("--inspect") != 0;
  std::string inspect = take(args, "--inspect");
  if (as_json && !inspecting) usage_error("--json goes with --inspect FILE");
  if (inspecting && !args.version_info.empty()) usage_error("--inspect takes no other options than --json");
  if (inspecting) {
    if (!args.single.empty() || !args.sets.empty() || !args.files.empty() || !args.data.empty() ||
        !args.jars.empty() || console || x64 || linux_launcher)
      usage_error("--inspect takes no other options than --json");
    return hullpack::inspect(inspect, std::cout, as_json);
  }

  hullpack::PackOptions o;
  bool named = args.single.count("--name") != 0;
  o.exe_name_given = args.single.count("--exe-name") != 0;
  o.stub = take(args, "--stub");
  o.out = take(args, "--out");
  o.display_name = take(args, "--name");
  if (!o.stub.empty() && (console || x64))
    usage_error("--console and --x64 pick a stub when --stub is not given; give either --stub or them");
  if (linux_launcher && (!o.stub.empty() || console || x64))
    usage_error("--linux picks the Linux launcher when --stub is not given; it goes with neither --stub, --console nor --x64");
  if (o.out.empty()) usage_error("--out is required");
  if (!named) usage_error("--name is required");
  if (o.stub.empty()) o.stub = hullpack::find_default_stub(hullpack::default_stub_name(console, x64, linux_launcher));
  o.exe_name = take(args, "--exe-name");
  bool args_had_settings = args.single.count("--settings") != 0;
  std::string settings_file = take(args, "--settings");
  o.classes_dir = take(args, "--classes");
  o.main_class = take(args, "--main-class");
  o.runtime_side = take(args, "--runtime-side");
  o.files_dir = take(args, "--files");
  o.installer = take(args, "--installer");
  o.icon = take(args, "--icon");
  for (const std::string& item : args.version_info) {
    size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0) usage_error("--version-info needs KEY=VALUE, not \"" + item + "\"");
    o.version_info.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }

  if (args_had_settings) {
    o.settings = hullpack::read_settings_file(settings_file);
    o.settings_file = settings_file;
  }
  for (const std::string& s : args.sets) o.settings.push_back(hullpack::parse_setting(s, "--set"));
  for (const std::string& f : args.files) {
    size_t eq = f.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == f.size()) usage_error("--file needs NAME=PATH, not \"" + f + "\"");
    o.files.push_back({f.substr(0, eq), f.substr(eq + 1)});
  }
  o.data = args.data;
  o.jars = args.jars;
  o.eager_jars = eager_jars;
  // Progress is for a person watching, never for a script or a log.
  o.progress = ::isatty(2) == 1;

  hullpack::PackResult r = hullpack::pack(o);
  if (hullpack::is_windows_stub(o.stub) && !ends_with_exe(o.out))
    r.warnings.push_back(o.out + " is a Windows executable (the stub " + o.stub +
                         "), though its name has no .exe; for a Linux package give --linux instead");
  for (const std::string& w : r.warnings) std::cerr << "hullpack: warning: " << hullpack::printable(w) << "\n";
  std::cout << "hullpack: wrote " << hullpack::printable(o.out) << ": " << r.block_count << " blocks, " << r.file_size << " bytes\n";
  return 0;
}

}  // namespace

// Messages quote names, paths and values from the input, each through
// printable(); the whole line passes it once more on its way out, so that
// nothing a jar, a file name or an argument holds can drive the terminal.
int main(int argc, char** argv) {
  using hullpack::printable;
  try {
    return run(argc, argv);
  } catch (const Usage& u) {
    std::cerr << "hullpack: error " << hullpack::EXIT_USAGE << ": " << printable(u.what) << "\n"
              << "Run hullpack --help for the options.\n";
    return hullpack::EXIT_USAGE;
  } catch (const hullpack::Failure& f) {
    std::cerr << "hullpack: error " << f.code << ": " << printable(f.what()) << "\n";
    return f.code;
  } catch (const std::exception& e) {
    std::cerr << "hullpack: error 1: " << printable(e.what()) << "\n";
    return 1;
  }
}
