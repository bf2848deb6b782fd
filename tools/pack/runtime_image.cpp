#include "runtime_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "boot_jar.h"
#include "failure.h"
#include "inputs.h"
#include "names.h"
#include "settings.h"
#include "stub_image.h"
#include "stubs.h"
#include "utf.h"

namespace fs = std::filesystem;

namespace hullpack {

namespace {

// A path in the image below the cache entry: about 60 units of root and 40
// of entry name leave this much of Windows' 259 for the image's own.
constexpr int32_t IMAGE_PATH_UNITS = 150;
constexpr uint16_t ELF_X86_64 = 62;

std::string read_head(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string head(n, '\0');
  in.read(head.data(), static_cast<std::streamsize>(n));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

uint16_t le16(const std::string& s, size_t at) {
  return at + 2 <= s.size() ? static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8) : 0;
}

// "64-bit x86-64" and the like, for the message that names both sides.
std::string pe_machine(uint16_t machine) {
  switch (machine) {
    case 0x14C: return "32-bit Windows (i386)";
    case 0x8664: return "64-bit Windows (x86-64)";
    case 0xAA64: return "64-bit Windows (ARM64)";
    case 0: return "no Windows library";
    default: return "Windows machine 0x" + [&] { char b[8]; std::snprintf(b, sizeof b, "%X", machine); return std::string(b); }();
  }
}

std::string elf_machine(const std::string& head) {
  if (head.size() < 20 || head.compare(0, 4, "\x7F" "ELF") != 0) return "no Linux library";
  const std::string bits = head[4] == 2 ? "64-bit" : head[4] == 1 ? "32-bit" : "unknown-class";
  const uint16_t m = le16(head, 18);
  return bits + " Linux (" + (m == ELF_X86_64 ? std::string("x86-64") : m == 3 ? std::string("i386") :
                                                      "machine " + std::to_string(m)) + ")";
}

// Every file below `dir` in name order.
std::vector<RuntimeFile> image_files(const std::string& dir, std::vector<std::string>* outside_links) {
  std::error_code ec;
  const fs::path real_dir = fs::canonical(dir, ec);
  if (!fs::is_directory(dir, ec))
    fail(EXIT_INPUT, "the runtime image " + in_quotes(dir) + " is not a directory");
  std::vector<RuntimeFile> files;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = it->path().string();
    // Lexically: a link names its own place in the image, not its target's.
    const std::string name = it->path().lexically_relative(dir).generic_string();
    const bool link = it->is_symlink();
    if (!link && it->is_directory()) continue;
    // A link to a file (a jlink of Debian's links its legal notices) is
    // carried as that file, as cp -L copies it; one to a directory is not
    // followed, since it may lead back up.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      fail(EXIT_INPUT, "the runtime image's " + in_quotes(path) + " is no plain file" +
                           (link ? " but a link to a directory or to nothing; give a copy made with cp -rL" : ""));
    if (link) {
      std::error_code lec;
      const fs::path target = fs::canonical(it->path(), lec);
      const fs::path rel = target.lexically_relative(real_dir);
      if (!lec && (rel.empty() || *rel.begin() == ".."))
        outside_links->push_back(name + " -> " + target.string());
    }
    check_file_name(fs::path(name).filename().string(), "the file name of " + in_quotes(path), IMAGE_PATH_UNITS);
    if (utf8_to_utf16(name, EXIT_NAME).size() > static_cast<size_t>(IMAGE_PATH_UNITS))
      fail(EXIT_NAME, "the path " + in_quotes(name) + " in the runtime image is longer than " +
                          std::to_string(IMAGE_PATH_UNITS) + " characters, too long below the user's cache on Windows");
    files.push_back(RuntimeFile{name, path, static_cast<int64_t>(input_file(path, "the runtime's file").size),
                                (st.st_mode & S_IXUSR) != 0});
  }
  if (ec) fail(EXIT_INPUT, "cannot read the runtime image " + in_quotes(dir) + ": " + ec.message());
  std::sort(files.begin(), files.end(), [](const RuntimeFile& a, const RuntimeFile& b) { return a.name < b.name; });
  return files;
}

void add_le64(EVP_MD_CTX* md, uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  EVP_DigestUpdate(md, b, sizeof b);
}

}  // namespace

std::string tree_entry(const std::vector<RuntimeFile>& files) {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1) fail(1, "internal: no SHA-256 from libcrypto");
  add_le64(md.get(), files.size());
  std::vector<char> buf(1 << 16);
  for (const RuntimeFile& f : files) {
    add_le64(md.get(), f.name.size());
    EVP_DigestUpdate(md.get(), f.name.data(), f.name.size());
    add_le64(md.get(), f.program ? 1 : 0);
    if (!f.link.empty()) {
      // A link hashes as the flag the launcher reads and its target.
      add_le64(md.get(), 2);
      add_le64(md.get(), f.link.size());
      EVP_DigestUpdate(md.get(), f.link.data(), f.link.size());
      continue;
    }
    add_le64(md.get(), static_cast<uint64_t>(f.size));
    std::ifstream in(f.path, std::ios::binary);
    int64_t read = 0;
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
      EVP_DigestUpdate(md.get(), buf.data(), static_cast<size_t>(in.gcount()));
      read += in.gcount();
    }
    if (read != f.size) fail(EXIT_INPUT, "the file " + in_quotes(f.path) + " changed or could not be read while packaging");
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(md.get(), digest, &n);
  std::string entry = cache_names::entry_prefix;
  for (unsigned int i = 0; i < 16 && i < n; ++i) {
    entry += "0123456789abcdef"[digest[i] >> 4];
    entry += "0123456789abcdef"[digest[i] & 15];
  }
  return entry;
}

namespace {

// The library the stub's launcher loads, checked against the stub's own
// machine: a library of another cannot be loaded into its process.
std::string checked_library(const std::string& dir, const Stub& stub) {
  const std::vector<std::string> layouts =
      stub.windows ? std::vector<std::string>{"bin/server/jvm.dll", "bin/client/jvm.dll"}
                   : std::vector<std::string>{"lib/server/libjvm.so"};
  std::string library;
  for (const std::string& l : layouts) {
    std::error_code ec;
    if (library.empty() && fs::is_regular_file(fs::path(dir) / l, ec)) library = l;
  }
  const std::string stub_side = stub.windows ? pe_machine(stub.pe.machine) : elf_machine(std::string(stub.head.begin(), stub.head.end()));
  if (library.empty())
    fail(EXIT_RUNTIME, "the runtime image " + in_quotes(dir) + " has no " +
                           (stub.windows ? "bin/server/jvm.dll or bin/client/jvm.dll" : "lib/server/libjvm.so") +
                           ", so it is no runtime for the stub, " + stub_side);
  const std::string head = read_head((fs::path(dir) / library).string(), 4096);
  std::string image_side;
  bool suits;
  if (stub.windows) {
    const StubKind kind = stub_kind(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    image_side = pe_machine(kind.machine);
    suits = kind.machine == stub.pe.machine;
  } else {
    image_side = elf_machine(head);
    suits = image_side == stub_side;
  }
  if (!suits)
    fail(EXIT_RUNTIME, "the runtime image's " + library + " is a library for " + image_side + ", the stub is " +
                           stub_side + "; the launcher cannot load it: give a runtime image of the stub's kind");
  return library;
}

}  // namespace

std::string release_value(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string v = line.substr(key.size() + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  return "";
}

RuntimeImage read_runtime_image(const std::string& dir, const Stub& stub) {
  RuntimeImage image;
  image.dir = dir;
  image.files = image_files(dir, &image.outside_links);
  const fs::path release = fs::path(dir) / "release";
  std::error_code ec;
  if (!fs::is_regular_file(release, ec))
    fail(EXIT_RUNTIME, "the runtime image " + in_quotes(dir) + " has no release file, so its version is unknown; "
                       "give the directory jlink made (it writes one)");
  const std::string text = read_whole(release.string(), "the runtime's release file");
  image.version = release_value(text, "JAVA_VERSION");
  image.vendor = release_value(text, "IMPLEMENTOR");
  if (image.version.empty())
    fail(EXIT_RUNTIME, "the runtime image's release file " + in_quotes(release.string()) + " names no JAVA_VERSION");
  image.library = checked_library(dir, stub);
  for (const RuntimeFile& f : image.files) image.size += f.size;
  image.entry = tree_entry(image.files);
  return image;
}

void runtime_settings(const RuntimeImage& image, std::vector<Setting>* settings, std::vector<std::string>* warnings) {
  for (const Setting& s : *settings) {
    if (s.key == RUNTIME_ENTRY_KEY)
      fail(EXIT_SETTINGS, std::string("the setting ") + RUNTIME_ENTRY_KEY + " is hullpack's own: it names the runtime " +
                              "image's entry in the user's cache; leave it out of the settings");
  }
  settings->push_back(Setting{RUNTIME_ENTRY_KEY, image.entry});
  for (const char* key : {"java.min", "java.max"}) {
    const auto given = std::find_if(settings->begin(), settings->end(), [&](const Setting& s) { return s.key == key; });
    if (given == settings->end() || given->value.empty()) settings->push_back(Setting{key, image.version});
    else
      warnings->push_back(std::string("the settings give ") + key + "=" + given->value +
                          "; the package carries Java " + image.version + ", which it uses whatever that range says");
  }
}

namespace {

// Runs `argv` and returns its standard output; standard error passes
// through. Fails with `what` when it cannot run or ends otherwise than 0.
std::string run_tool(const std::vector<std::string>& argv, const std::string& what) {
  int out[2];
  if (::pipe(out) != 0) fail(EXIT_RUNTIME, "cannot run " + what + ": " + system_error());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::_Exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail(EXIT_RUNTIME, what + " (" + argv[0] + ") failed" +
                           (WIFEXITED(status) ? " with exit code " + std::to_string(WEXITSTATUS(status)) : std::string()));
  return text;
}

// The JDK hullpack runs with: JAVA_HOME, else where the `java` of PATH
// leads, links resolved; it must have jlink, jdeps and its jmods.
std::string linking_jdk() {
  std::string home;
  const char* java_home = std::getenv("JAVA_HOME");
  std::error_code ec;
  if (java_home != nullptr && *java_home != 0 && fs::exists(fs::path(java_home) / "bin/jlink", ec)) home = java_home;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string d; home.empty() && std::getline(dirs, d, ':');) {
    const fs::path java = fs::path(d) / "java";
    if (d.empty() || ::access(java.c_str(), X_OK) != 0) continue;
    home = fs::canonical(java, ec).parent_path().parent_path().string();
  }
  if (home.empty() || !fs::exists(fs::path(home) / "bin/jlink", ec))
    fail(EXIT_RUNTIME, "--jlink needs a JDK with jlink: set JAVA_HOME to one, or put its java on PATH" +
                           (home.empty() ? std::string() : " (" + home + " has no bin/jlink)"));
  // From 24 on a JDK built for it links from its own run-time image
  // (Temurin 25 has no jmods); jlink says so itself when it cannot.
  const std::string feature = fs::exists(fs::path(home) / "release", ec)
                                  ? release_value(read_whole(home + "/release", "the JDK's release file"), "JAVA_VERSION")
                                  : std::string();
  if (!fs::exists(fs::path(home) / "jmods/java.base.jmod", ec) && std::atoi(feature.c_str()) < 24)
    fail(EXIT_RUNTIME, "the JDK " + in_quotes(home) + " has no jmods/java.base.jmod, which jlink links from; install "
                       "its jmods (on Debian: openjdk-N-jmods)");
  return home;
}

}  // namespace

void jlink_image(const std::vector<std::string>& inputs, const std::vector<std::string>& add_modules,
                 const std::string& into) {
  const std::string jdk = linking_jdk();
  const std::string feature = release_value(read_whole(jdk + "/release", "the JDK's release file"), "JAVA_VERSION");
  const int major = std::atoi(feature.c_str());
  // The Java side is one of the inputs: what it needs is linked too.
  const std::string side = into + ".hull-boot.jar";
  std::ofstream(side, std::ios::binary).write(reinterpret_cast<const char*>(BOOT_JAR), static_cast<std::streamsize>(BOOT_JAR_SIZE));
  std::vector<std::string> jdeps = {jdk + "/bin/jdeps", "--print-module-deps", "--ignore-missing-deps",
                                    "--multi-release", std::to_string(major), side};
  jdeps.insert(jdeps.end(), inputs.begin(), inputs.end());
  std::string found;
  try {
    found = run_tool(jdeps, "jdeps");
  } catch (const Failure&) {
    fs::remove(side);
    throw;
  }
  fs::remove(side);
  while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
  std::string modules = "java.base";
  if (!found.empty()) modules += "," + found;
  for (const std::string& m : add_modules) modules += "," + m;
  // jlink 21 names the levels; 17 takes a number.
  const std::string compress = major >= 21 ? "--compress=zip-6" : "--compress=2";
  std::vector<std::string> jlink = {jdk + "/bin/jlink", "--add-modules", modules, "--strip-debug", "--no-man-pages",
                                    "--no-header-files", compress, "--output", into};
  // The image's own class-data archive (jlink 17 on): a runtime without
  // one starts its JDK classes without sharing. Its lines go to standard
  // output, which run_tool keeps from the user.
  if (major >= 17) jlink.insert(jlink.end() - 2, "--generate-cds-archive");
  run_tool(jlink, "jlink");
}

}  // namespace hullpack
