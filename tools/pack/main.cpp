// hullpack's command line.
#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "boot_jar.h"
#include "format/settings_keys.h"
#include "names.h"
#include "options.h"
#include "extract.h"
#include "listing.h"
#include "pack.h"
#include "package_limits.h"
#include "stubs.h"
#include "format/settings_keys.h"

namespace {

using hullpack::CommandLine;
using hullpack::given;
using hullpack::list_of;
using hullpack::usage_error;
using hullpack::value_of;

// Turns the command line into one action: print the manual or the version, extract a package,
// inspect one, or build one. run() first lets run_command() handle the commands that take the
// whole line, then parses the options and goes to run_inspect(), or through pack_options() to
// pack(). Nothing is kept in shared state: the parsed CommandLine is passed down and read into a
// PackOptions. Errors travel up as exceptions to main(), which prints them on standard error and
// picks the exit status.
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
    "  A package with classes also carries the Java runtime side whole, as\n"
    "  hull-boot.jar of the user's cache (or --runtime-side's jar, extracted at\n"
    "  start): it is first on the class path (class.path becomes\n"
    "  %JARDIR%\\hull-boot.jar;... for a Windows stub, %JARDIR%/hull-boot.jar:...\n"
    "  for a Linux one). Files of those names are refused. Every supertype of a\n"
    "  class defined from a class record must be packaged too, or be a class of\n"
    "  the JDK.\n"
    "\n"
    "  Jars are read as java -cp reads them: a manifest's Class-Path is followed\n"
    "  relative to the jar, right after it (a missing jar there is a warning),\n"
    "  each jar once. Each jar travels whole, byte for byte (manifest, signature\n"
    "  files, services, multi-release versions), under its file name (a second\n"
    "  jar of one name gets -2, -3, ...), with the Java side as hull-boot.jar\n"
    "  after them; the launcher writes them once into the user's cache and the\n"
    "  class path names them there in that order (class.path becomes\n"
    "  %JARDIR%/a.jar:...; jars.entry names the entry, a hash of the jars), so\n"
    "  every class and resource is found as under java -cp, each class with its\n"
    "  own jar as code source. A --classes directory given too travels first,\n"
    "  as classes.jar. With --eager-jars the first class of a name becomes a\n"
    "  class record and every resource a resource record, in path order; the\n"
    "  manifest and signature files (META-INF/*.SF, .RSA, .DSA, .EC, SIG-*) are\n"
    "  left out, module-info is a resource, and a multi-release jar is refused\n"
    "  (10); no jar's manifest reaches the VM, and the classes' code source is\n"
    "  the executable. Refused (3): a damaged jar,\n"
    "  an entry named absolute or with \"..\", one neither stored nor deflated\n"
    "  (the JDK reads no other), a manifest or service file of over 16 MiB, a\n"
    "  Class-Path of more than 10000 jars or a chain of over 100. Jar entries are\n"
    "  read a piece at a time, never whole. A jar carried whole is checked as\n"
    "  java checks it: its zip structure, its manifest, the Class-Path walk, and\n"
    "  the main class (it must be there, parse and hold the class its path\n"
    "  names: 10); any other entry travels as it is, as java loads a class only\n"
    "  by its own path and an application's loader may read entries of its own\n"
    "  layout (Jython's Lib/, BOOT-INF/classes/, WEB-INF/classes/). Every class\n"
    "  of --classes and --eager-jars has its header checked (it parses, and\n"
    "  holds the class its path names: 10), and its supertypes must be packaged\n"
    "  or the JDK's too, while a class of a jar finds them as under java -cp.\n"
    "\n"
    "  The main class, without --main-class or a main.class setting, is the\n"
    "  Main-Class of the jars given: those --jar names (a jar, or each jar of a\n"
    "  directory) that no other jar's Class-Path reaches. A jar whose Class-Path\n"
    "  pulls the rest is java -jar's case; jars that name several main classes\n"
    "  are refused (10), never picked by their order.\n"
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
    "  progress there on one updating line: a step that takes more than a\n"
    "  second (--jlink's jdeps and jlink, reading the jars, an --app-dir or a\n"
    "  --runtime image) its name and seconds, writing the bytes and blocks\n"
    "  written; otherwise it shows none.\n"
    "\n"
    "OPTIONS\n"
    "  Every option also takes the form --option=VALUE, for a value that begins\n"
    "  with --.\n"
    "OPTIONS_TEXT"
    "\n"
    "SETTINGS\n"
    "  The keys the launcher reads (--settings, --set) and the tokens it\n"
    "  replaces in each; docs/settings.md has the rest.\n"
    "    key              what                           tokens replaced\n"
    "    main.class       the main class, dotted\n"
    "                     (--main-class)\n"
    "    class.path       class path entries after the   %RESDIR% %EXEDIR% %JARDIR%\n"
    "                     packaged ones                  %EXEPATH% %CLASSPATH%\n"
    "                                                    %APPDIR%\n"
    "    library.path     java.library.path              %RESDIR% %EXEDIR% %PATH%\n"
    "                                                    %APPDIR%\n"
    "    jvm.options      JVM options, split as a        %RESDIR% %EXEDIR% %JAVAHOME%\n"
    "                     command line (\"...\" keeps      %APPDIR%\n"
    "                     blanks; --java-options)\n"
    "    heap.mb          maximum heap: MiB, or a share\n"
    "                     of the memory (50%)\n"
    "    java.min         lowest Java accepted (8, 1.8,\n"
    "                     17); set from the classes\n"
    "    java.max         highest Java accepted\n"
    "    jre.path         a private runtime, relative to\n"
    "                     the executable's directory\n"
    "    chdir            any value: the executable's\n"
    "                     directory becomes current\n"
    "    abort.quiet      any value: no message box when\n"
    "                     the VM aborts\n"
    "    startup.archive  off, aot, dynamic or on (default):\n"
    "                     the start-up archive\n"
    "    options.file     off: no options file beside the\n"
    "                     executable (--no-options-file)\n"
    "    app.tag          shown in the trace\n"
    "    launcher.switches\n"
    "                     off: every argument is the\n"
    "                     application's, no launcher\n"
    "                     switch is taken\n"
    "                     (--no-launcher-switches)\n"
    "  hullpack writes jars.entry, runtime.entry and app.entry itself. %RESDIR% is the run's\n"
    "  directory of extracted files, %EXEDIR% the executable's directory,\n"
    "  %EXEPATH% the executable, %JARDIR% the carried jars' cache entry,\n"
    "  %JAVAHOME% the runtime's home, %CLASSPATH% and %PATH% the variables as the\n"
    "  launcher started, %APPDIR% the application's installation directory, for\n"
    "  a package of --app-dir. In jvm.options, quote an option whose token\n"
    "  may hold a blank: \"-Dapp.home=%EXEDIR%\".\n"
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
    "     is not at its end, or that cannot take its resources (the manifest,\n"
    "     --icon, --version-info)\n"
    "  7  the output could not be written, or is not a regular file\n"
    "     (--extract: DIR exists and is not an empty directory)\n"
    "  8  the package would be larger than the stub can start, or hold more\n"
    "     than 100000 blocks\n"
    "  9  --inspect, --extract: the launcher would refuse the file\n"
    "  10 the classes cannot be started: a class file that does not parse or\n"
    "     whose class is not named as its path (the main class of jars carried\n"
    "     whole; every class of --classes and --eager-jars), a supertype\n"
    "     neither packaged nor the JDK's, classes that extend each other, no\n"
    "     main class or one that is not packaged, jars that name several main\n"
    "     classes without --main-class, a multi-release jar with --eager-jars\n"
    "  11 --icon is not a valid .ico file (a PNG image is checked up to its\n"
    "     end, its size against the directory's), or a --version-info item is\n"
    "     unknown, repeated, empty, longer than 256 UTF-16 units, holds a\n"
    "     control character, or is a version that is not 1 to 4 numbers; the\n"
    "     --manifest file is not well-formed UTF-8 XML whose root is an\n"
    "     <assembly> of urn:schemas-microsoft-com:asm.v1, manifestVersion 1.0\n"
    "  12 --runtime names no runtime image for the stub (no release file or\n"
    "     version, no JVM library of the stub's system, or one of another\n"
    "     machine or bitness: the message names both), or --jlink found no\n"
    "     JDK with jlink and jmods, or jdeps or jlink failed\n"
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
    "  hullpack --linux --out app --name \"My App\" --jar app.jar --jlink\n"
    "      (one file that needs no installed Java: a runtime linked for it inside)\n"
    "  hullpack --x64 --out App.exe --name \"My App\" --jar app.jar --runtime win-image/\n"
    "  hullpack --inspect App.exe\n"
    "  hullpack --inspect App.exe --json | python3 -m json.tool\n"
    "  hullpack --extract shipped/ App.exe && java -cp shipped/classes.jar demo.Main\n";

// The length is checked first because size() is unsigned: for a path of three characters, size() -
// 4 would wrap to a huge position and substr would throw. Case is ignored, so App.EXE counts.
bool ends_with_exe(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  // tolower is defined for unsigned char values and EOF. A byte of a UTF-8 name can be negative as
  // a plain char, so it is cast first.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

// The class file version of the built-in Java side, as the Java release
// that reads it first.
std::string java_side_version() {
  // The version is taken from the first class alone. Eight bytes are the least that hold it: four
  // of magic number, two of minor version, two of major version.
  if (hullpack::BOOT_CLASS_COUNT == 0 || hullpack::BOOT_CLASSES[0].size < 8) return "none";
  const unsigned char* c = hullpack::BOOT_CLASSES[0].bytes;
  // Class files are big-endian, so byte 6 is the high half: bytes 0 and 65 give 65.
  int major = c[6] << 8 | c[7];
  // Major versions run 44 ahead of the Java release: 65 gives "21" and 53 gives "9", while 52 and
  // below take the old form, "1.8". The parentheses are needed, since + binds tighter than ?:
  // does.
  return "class file version " + std::to_string(major) + " (Java " +
         (major >= 53 ? std::to_string(major - 44) : "1." + std::to_string(major - 44)) + " and later)";
}

// Each stub, what picks it, and where the default one is found now.
void print_stubs() {
  // The three flags of a row are the arguments stub_of() passes to default_stub_name(), so the
  // list shows the same names that packaging would pick. A new stub needs a row here and a switch
  // there.
  struct Row {
    const char* what;
    bool console, x64, linux_launcher;
    const char* picked_by;
  } rows[] = {{"32-bit Windows, GUI, PE32 i386", false, false, false, "by default"},
              {"32-bit Windows, console, PE32 i386", true, false, false, "--console"},
              {"64-bit Windows, GUI, PE32+ x86-64", false, true, false, "--x64"},
              {"64-bit Windows, console, PE32+ x86-64", true, true, false, "--console --x64"},
              {"Linux, ELF x86-64", false, false, true, "--linux"}};
  std::cout << "stubs:\n";
  for (const Row& row : rows) {
    // The variable found is declared inside the loop, so each row starts with an empty one and
    // cannot show the path of the row before.
    std::string name = hullpack::default_stub_name(row.console, row.x64, row.linux_launcher), found;
    // The exception is caught for each row, so one missing stub shows as "not found" and the rest
    // of the version text still appears. Packaging lets the same exception through to main() and
    // ends there.
    try {
      found = hullpack::find_default_stub(name);
    } catch (const hullpack::Failure&) {
      found = "not found";
    }
    // The path can come from the environment variable HULLPACK_STUBS, so it is outside input and
    // passes printable() like an argument does.
    std::cout << "  " << name << " (" << row.what << "), " << row.picked_by << ": " << hullpack::printable(found) << "\n";
  }
  std::cout << "default stubs from:";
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

// The manual, with the option table's lines and the limit the packager
// checks filled in.
std::string manual() {
  // Works on a copy, as HELP is a constant. Each placeholder must stay in HELP exactly as spelled
  // here: if find() returned npos, replace() would throw std::out_of_range and --help would end
  // with error 1.
  std::string help = HELP;
  // 12 is the length of OPTIONS_TEXT, as 16 below is that of WIN32_LIMIT_TEXT; a renamed
  // placeholder needs its number changed as well.
  help.replace(help.find("OPTIONS_TEXT"), 12, hullpack::options_manual());
  // The shift by 20 divides bytes by 1048576 and rounds down, so a limit of 1610612736 bytes would
  // read "1536 MiB".
  const std::string limit = std::to_string(hullpack::WIN32_PACKAGE_LIMIT >> 20) + " MiB";
  // Replaces the first occurrence and no other. The one in HELP stands in the description, ahead
  // of the option table inserted above, so text in the table cannot be hit instead.
  help.replace(help.find("WIN32_LIMIT_TEXT"), 16, limit);
  return help;
}

// --help, --version and --extract are the whole command line; true when
// one was run.
bool run_command(int argc, char** argv) {
  // Looks at each argument in turn without knowing which are values of options. So "--name --help"
  // is not taken as a name: it ends in the usage error below, and such a value has to be written
  // --name=--help.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h" || a == "--version") {
      // argc counts the program name, so 2 means that this argument stands alone.
      if (argc != 2) usage_error(a + " takes no other arguments");
      if (a == "--version") print_version();
      else std::cout << manual();
      return true;
    }
    // rfind with position 0 can match at the start and nowhere else, which makes it a prefix test.
    if (a == "--extract" || a.rfind("--extract=", 0) == 0) {
      // "--extract DIR APP.EXE" makes argc 4 and "--extract=DIR APP.EXE" makes it 3. Requiring i
      // to be 1 also refuses the command after another option.
      if (i != 1 || argc != (a == "--extract" ? 4 : 3))
        usage_error("--extract takes a directory and a package and nothing else: hullpack --extract DIR APP.EXE");
      // 10 is the length of "--extract=", so the rest is the directory. It is empty for
      // "--extract=", which the check below refuses.
      std::string dir = a == "--extract" ? argv[2] : a.substr(10);
      std::string package = argv[argc - 1];
      if (dir.empty() || package.empty()) usage_error("--extract needs a directory and a package");
      // extract() returns before the loop prints its first line, so a failure that it throws
      // leaves no "wrote" lines on standard output.
      for (const std::string& line : hullpack::extract(package, dir))
        std::cout << "hullpack: wrote " << hullpack::printable(dir + "/" + line) << "\n";
      return true;
    }
  }
  return false;
}

int run_inspect(const CommandLine& c) {
  // A CommandLine keeps options in three places: values, flags and lists. All three are checked,
  // so that a packaging option beside --inspect is refused and not silently ignored. An option
  // kept in a fourth place would need its own check here.
  for (const auto& [name, value] : c.values) {
    if (name != "--inspect") usage_error("--inspect takes no other options than --json");
  }
  for (const std::string& flag : c.flags) {
    if (flag != "--json") usage_error("--inspect takes no other options than --json");
  }
  if (!c.lists.empty()) usage_error("--inspect takes no other options than --json");
  // The result becomes the exit status: a package the launcher would refuse is reported by the
  // returned code, not by an exception.
  return hullpack::inspect(value_of(c, "--inspect"), std::cout, given(c, "--json"));
}

// The stub: --stub, or the one --console, --x64 and --linux pick.
std::string stub_of(const CommandLine& c) {
  // An empty value counts as no --stub, both in the conflict checks and in the choice at the end.
  const std::string stub = value_of(c, "--stub");
  const bool console = given(c, "--console"), x64 = given(c, "--x64"), linux_launcher = given(c, "--linux");
  if (!stub.empty() && (console || x64))
    usage_error("--console and --x64 pick a stub when --stub is not given; give either --stub or them");
  if (linux_launcher && (!stub.empty() || console || x64))
    usage_error("--linux picks the Linux launcher when --stub is not given; it goes with neither --stub, --console nor --x64");
  // Both required options are checked before the default stub is searched for, so a forgotten
  // --out is reported as a usage error even on a machine without stubs.
  if (!given(c, "--out")) usage_error("--out is required");
  if (!given(c, "--name")) usage_error("--name is required");
  if (!stub.empty()) return stub;
  return hullpack::find_default_stub(hullpack::default_stub_name(console, x64, linux_launcher));
}

// KEY=VALUE of --version-info and NAME=PATH of --file, split at the first "=".
std::pair<std::string, std::string> split_item(const std::string& item, const std::string& what, bool value_needed) {
  size_t eq = item.find('=');
  // npos is tested first, as eq + 1 would wrap to 0 with it. An item such as "=x" has no key and
  // is refused in any case; "a.txt=" is refused when value_needed is set, and otherwise gives an
  // empty value.
  if (eq == std::string::npos || eq == 0 || (value_needed && eq + 1 == item.size()))
    usage_error(what + ", not \"" + item + "\"");
  // Later "=" signs stay in the value: "a=b=c" gives "a" and "b=c". With "=" as the last
  // character, substr starts at the very end, which is allowed and gives an empty string.
  return {item.substr(0, eq), item.substr(eq + 1)};
}

hullpack::PackOptions pack_options(const CommandLine& c) {
  hullpack::PackOptions o;
  o.stub = stub_of(c);
  o.out = value_of(c, "--out");
  o.display_name = value_of(c, "--name");
  o.exe_name_given = given(c, "--exe-name");
  o.exe_name = value_of(c, "--exe-name");
  o.classes_dir = value_of(c, "--classes");
  o.main_class = value_of(c, "--main-class");
  o.runtime_side = value_of(c, "--runtime-side");
  o.files_dir = value_of(c, "--files");
  o.installer = value_of(c, "--installer");
  o.splash = value_of(c, "--splash");
  o.icon = value_of(c, "--icon");
  o.manifest = value_of(c, "--manifest");
  for (const std::string& item : list_of(c, "--version-info"))
    o.version_info.push_back(split_item(item, "--version-info needs KEY=VALUE", false));
  if (given(c, "--settings")) {
    o.settings_file = value_of(c, "--settings");
    o.settings = hullpack::read_settings_file(o.settings_file);
  }
  for (const std::string& s : list_of(c, "--set")) o.settings.push_back(hullpack::parse_setting(s, "--set"));
  hullpack::append_jvm_options(&o.settings, list_of(c, "--java-options"));
  // First, so that it wins over a launcher.switches of the settings.
  if (given(c, "--no-launcher-switches"))
    o.settings.insert(o.settings.begin(), hullpack::Setting{settings_keys::launcher_switches, "off", "--no-launcher-switches"});
  if (given(c, "--no-options-file"))
    o.settings.push_back(hullpack::make_setting(settings_keys::options_file, "off", "--no-options-file"));
  for (const std::string& f : list_of(c, "--file")) {
    auto [name, path] = split_item(f, "--file needs NAME=PATH", true);
    o.files.push_back({name, path});
  }
  o.data = list_of(c, "--data");
  o.runtime_dir = value_of(c, "--runtime");
  o.app_dir = value_of(c, "--app-dir");
  o.jlink = given(c, "--jlink");
  o.add_modules = list_of(c, "--add-modules");
  o.jars = list_of(c, "--jar");
  o.eager_jars = given(c, "--eager-jars");
  // Progress is for a person watching, never for a script or a log.
  o.progress = ::isatty(2) == 1;
  return o;
}

int run(int argc, char** argv) {
  if (run_command(argc, argv)) return 0;
  if (argc < 2) usage_error("nothing to do");
  const CommandLine c = hullpack::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (given(c, "--json") && !given(c, "--inspect")) usage_error("--json goes with --inspect FILE");
  if (given(c, "--inspect")) return run_inspect(c);
  hullpack::PackOptions o = pack_options(c);
  hullpack::PackResult r = hullpack::pack(o);
  if (hullpack::is_windows_stub(o.stub) && !ends_with_exe(o.out))
    r.warnings.push_back(o.out + " is a Windows executable (the stub " + o.stub +
                         "), though its name has no .exe; for a Linux package give --linux instead");
  for (const std::string& w : r.warnings) std::cerr << "hullpack: warning: " << hullpack::printable(w) << "\n";
  for (const std::string& n : r.notes) std::cout << "hullpack: " << hullpack::printable(n) << "\n";
  std::cout << "hullpack: wrote " << hullpack::printable(o.out) << ": " << r.block_count << " blocks, " << r.file_size << " bytes\n";
  return 0;
}

}  // namespace

// Messages quote names, paths and values from the input, each through
// printable(); the whole line passes it once more on its way out, so that
// nothing a jar, a file name or an argument holds can drive the terminal.
int main(int argc, char** argv) {
  using hullpack::printable;
  // The first handler that matches takes the exception, so the two specific types stand before
  // std::exception; behind it, a type derived from it would lose its own exit status.
  try {
    return run(argc, argv);
  } catch (const hullpack::Usage& u) {
    std::cerr << "hullpack: error " << hullpack::EXIT_USAGE << ": " << printable(u.what) << "\n"
              << "Run hullpack --help for the options.\n";
    return hullpack::EXIT_USAGE;
  } catch (const hullpack::Failure& f) {
    // A Failure carries its exit status in code, and the same number is printed and returned, so
    // the message and the manual's table agree.
    std::cerr << "hullpack: error " << f.code << ": " << printable(f.what()) << "\n";
    return f.code;
  } catch (const std::exception& e) {
    // Whatever else the standard library throws, such as std::bad_alloc, ends here with status 1,
    // the manual's unexpected internal failure.
    std::cerr << "hullpack: error 1: " << printable(e.what()) << "\n";
    return 1;
  }
}
