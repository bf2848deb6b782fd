// Packages signed after packaging, as a vendor signs them (osslsigncode,
// with a certificate the test makes itself): the signature verifies, the
// package still starts on the stand-in JVM under Wine and passes
// --inspect, and a byte changed after signing is still refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "class_file_fixture.h"
#include "e2e_harness.h"
#include "ico_fixture.h"
#include "format/blocks.h"

namespace {

// Runs a shell command; its exit code, with what it printed in `out`.
int sh(const std::string& command, std::string* out = nullptr) {
  std::string text;
  // The redirection is glued to the end of the text, so in a list or pipeline it would cover the
  // last command only. Every caller here passes a single command, whose error output therefore
  // lands in `out` too.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t got;
  while (p && (got = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, got);
  // The loop above must reach end of file first, since closing the pipe early could kill a command
  // that is still printing. A failed popen leaves -1, which WIFEXITED does not take for a normal
  // exit, so it returns -1 just as a shell ended by a signal does.
  int status = p ? pclose(p) : -1;
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Holds paths, not contents: both files must stay in place for as long as sign and verify are
// called with it.
struct Signer {
  std::string cert, key;
};

// A self-signed certificate and its key, made in `dir`.
Signer make_signer(const std::string& dir) {
  Signer s{dir + "/cert.pem", dir + "/key.pem"};
  std::string out;
  // The key is left unencrypted (-nodes) so that signing never stops to ask for a passphrase.
  // EXPECT is used because ASSERT cannot return from a function with a result; a failure is
  // recorded and the test goes on.
  EXPECT_EQ(0, sh("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Hull Test Signer' -keyout " +
                      shell_quote(s.key) + " -out " + shell_quote(s.cert),
                  &out))
      << out;
  return s;
}

std::string sign(const Signer& s, const std::string& in) {
  // Cuts the last four characters, so `in` must end in an extension of that length: App.exe
  // becomes App-signed.exe beside it. The unsigned input stays, which lets the jar test compare
  // the two sizes.
  std::string out_path = in.substr(0, in.size() - 4) + "-signed.exe", out;
  EXPECT_EQ(0, sh("osslsigncode sign -certs " + shell_quote(s.cert) + " -key " + shell_quote(s.key) +
                      " -n 'Signed App' -in " + shell_quote(in) + " -out " + shell_quote(out_path),
                  &out))
      << out;
  return out_path;
}

int verify(const Signer& s, const std::string& file, std::string* out) {
  // The certificate is self-signed, so it serves as its own root here. The exit code is returned
  // unchecked because one test needs verification to fail.
  return sh("osslsigncode verify -CAfile " + shell_quote(s.cert) + " -in " + shell_quote(file), out);
}

int inspect(const std::string& file, std::string* out) {
  return sh(std::string(HULLPACK_PATH) + " --inspect " + shell_quote(file), out);
}

// A package with classes, which the stand-in's log shows being defined.
std::string package_classes(const std::string& dir, const std::string& stub, const std::string& options = "") {
  // Creates `dir` itself along the way, so it has to come before the files written below.
  std::system(("mkdir -p " + shell_quote(dir + "/classes/demo")).c_str());
  write_text(dir + "/classes/demo/Main.class", hullpack_test::class_file("demo/Main"));
  write_text(dir + "/readme.txt", "read me\n");
  std::string exe = dir + "/App.exe", err;
  // `options` is appended unquoted so that it can carry several arguments; the caller quotes any
  // path inside it.
  EXPECT_EQ(0, run_hullpack("--stub " + shell_quote(stub) + " --out " + shell_quote(exe) + " --name 'Signed App'" +
                                " --main-class demo.Main --classes " + shell_quote(dir + "/classes") +
                                " --file readme.txt=" + shell_quote(dir + "/readme.txt") + " " + options,
                            &err))
      << err;
  return exe;
}

std::string standin_log(const std::string& exe, const std::vector<std::string>& args, RunResult* r) {
  std::string log = exe + ".log";
  // A log left by an earlier run would otherwise pass for this one's if the program never got as
  // far as writing.
  unlink(log.c_str());
  *r = run_exe(exe, args, "HULL_STANDIN_LOG=" + shell_quote(windows_path(log)));
  // A log that cannot be read counts as empty, so the caller's search fails and shows its own
  // message instead of an exception ending the test.
  try {
    Bytes b = read_file(log);
    return std::string(b.begin(), b.end());
  } catch (...) {
    return "";
  }
}

}  // namespace

TEST(Signing, ASignedPackageVerifiesStartsAndPassesInspect) {
  const std::string base = make_work_dir("signed");
  const Signer signer = make_signer(base);
  write_text(base + "/app.ico", hullpack_test::sample_icon());
  const struct {
    const char* name;
    std::string options;
  } cases[] = {
      {"plain", ""},
      {"with resources", "--icon " + shell_quote(base + "/app.ico") + " --version-info product=Signed"},
  };
  for (const auto& c : cases) {
    // The case name is also the directory name, so the second case puts a space into every path
    // handed to the tools.
    const std::string dir = base + "/" + c.name;
    std::string exe = package_classes(dir, stub_path(), c.options), out;
    std::string signed_exe = sign(signer, exe);
    EXPECT_EQ(verify(signer, signed_exe, &out), 0) << c.name << "\n" << out;
    // The printed verdict is checked as well as the exit code, and no digest may be reported as
    // differing.
    EXPECT_NE(out.find("Signature verification: ok"), std::string::npos) << out;
    EXPECT_EQ(out.find("MISMATCH"), std::string::npos) << out;

    EXPECT_EQ(inspect(signed_exe, &out), 0) << c.name << "\n" << out;
    EXPECT_NE(out.find("signature: a certificate table of "), std::string::npos) << out;
    EXPECT_NE(out.find("ok: the launcher accepts this file"), std::string::npos) << out;
    EXPECT_EQ(sh(std::string(HULLPACK_PATH) + " --extract " + shell_quote(dir + "/shipped") + " " + shell_quote(signed_exe), &out), 0)
        << out;
    // Extraction reads the signed file, so this shows that the payload is still found and
    // unchanged with a signature present.
    EXPECT_EQ(read_file(dir + "/shipped/files/readme.txt"), read_file(dir + "/readme.txt")) << c.name;

    RunResult r;
    std::string log = standin_log(signed_exe, {"--hull-trace"}, &r);
    EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.out;
    EXPECT_NE(log.find("define demo/Main "), std::string::npos) << c.name << "\n" << log;
    // Eight is the byte count of "read me" and its newline, as package_classes wrote it.
    EXPECT_NE(r.out.find("!file readme.txt len=8 ["), std::string::npos) << r.out;
  }
}

TEST(Signing, AByteChangedAfterSigningIsStillRefused) {
  const std::string dir = make_work_dir("signed then changed");
  const Signer signer = make_signer(dir);
  std::string signed_exe = sign(signer, package_classes(dir, stub_path())), out;
  Bytes image = read_file(signed_exe);
  std::vector<size_t> blocks = block_offsets(image);
  // Stops the test here if there is no second block, since the next line indexes it.
  ASSERT_GE(blocks.size(), 2u);
  // Flips one bit in the sixth byte after the second block's header. XOR with a nonzero value
  // always changes the byte (0x41 would become 0x61), while the file's size and every offset stay
  // the same.
  image[blocks[1] + BLOCK_HEADER_SIZE + 5] ^= 0x20;
  write_file(signed_exe, image);
  EXPECT_NE(verify(signer, signed_exe, &out), 0) << out;
  // The packager and the launcher each refuse the file with a code of their own, 9 here and 91
  // from the run below, so a crash or another failure does not pass for the refusal.
  EXPECT_EQ(inspect(signed_exe, &out), 9) << out;
  RunResult r = run_exe(signed_exe, {"--hull-quiet"});
  EXPECT_EQ(r.exit_code, 91) << r.out;
}

// A stub that was signed itself loses that signature in the package (it
// covered the bare stub), so the package can be signed and verified.
TEST(Signing, ASignedStubIsPackagedWithoutItsSignature) {
  const std::string dir = make_work_dir("signed stub");
  const Signer signer = make_signer(dir);
  std::string stub = dir + "/hull.exe", out, err;
  // Works on a copy, so the signed stub is written into this test's directory and not beside the
  // shared one.
  ASSERT_EQ(0, sh("cp " + shell_quote(stub_path()) + " " + shell_quote(stub)));
  std::string signed_stub = sign(signer, stub);
  std::string exe = dir + "/App.exe";
  write_text(dir + "/readme.txt", "read me\n");
  ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(signed_stub) + " --out " + shell_quote(exe) +
                                " --name App --file readme.txt=" + shell_quote(dir + "/readme.txt"),
                            &err))
      << err;
  EXPECT_NE(err.find("was signed; its signature covers the bare stub only"), std::string::npos) << err;
  EXPECT_EQ(inspect(exe, &out), 0) << out;
  // The package must be unsigned at this point, or the signing below would not start from a bare
  // file.
  EXPECT_EQ(out.find("certificate table"), std::string::npos) << out;
  std::string signed_exe = sign(signer, exe);
  EXPECT_EQ(verify(signer, signed_exe, &out), 0) << out;
  EXPECT_EQ(out.find("Ignoring PE signature"), std::string::npos) << out;
  EXPECT_EQ(run_exe(signed_exe).exit_code, 0);
}

// A package of jars carries each jar whole inside its blocks; signing
// appends the certificate table after them, and the package still starts
// and gives back its jar as it was.
TEST(Signing, ASignedPackageOfJarsStillRunsAndKeepsItsJar) {
  const std::string dir = make_work_dir("signed jar");
  const Signer signer = make_signer(dir);
  const std::string java = HULL_JAVA_BIN;
  std::system(("mkdir -p " + shell_quote(dir + "/src/demo")).c_str());
  write_text(dir + "/src/demo/Hello.java",
             "package demo;\npublic class Hello {\n  public static void main(String[] a) {\n"
             "    System.out.println(\"hello from the signed jar\");\n  }\n}\n");
  std::string out;
  // For Java 8, the version the stand-in is registered as: hullpack asks
  // for the runtime the classes need.
  ASSERT_EQ(0, sh(java + "/javac --release 8 -d " + shell_quote(dir + "/classes") + " " +
                      shell_quote(dir + "/src/demo/Hello.java"), &out))
      << out;
  // The e flag records demo.Hello as the jar's main class, and -C makes the entries relative to
  // the classes directory, so the package needs no main class option.
  ASSERT_EQ(0, sh(java + "/jar cfe " + shell_quote(dir + "/hello.jar") + " demo.Hello -C " + shell_quote(dir + "/classes") +
                      " .",
                  &out))
      << out;
  std::string exe = dir + "/Jars.exe";
  ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(exe) + " --name Jars --jar " +
                                shell_quote(dir + "/hello.jar"),
                            &out))
      << out;
  std::string signed_exe = sign(signer, exe);
  EXPECT_EQ(verify(signer, signed_exe, &out), 0) << out;
  // The signature adds to the file, so the signed copy must be larger than the package it came
  // from.
  EXPECT_GT(read_file(signed_exe).size(), read_file(exe).size());
  EXPECT_EQ(inspect(signed_exe, &out), 0) << out;
  EXPECT_EQ(out.find("note:"), std::string::npos) << out;
  EXPECT_EQ(run_exe(signed_exe).exit_code, 0);
  EXPECT_EQ(run_hullpack("--extract " + shell_quote(dir + "/x") + " " + shell_quote(signed_exe), &out), 0) << out;
  // Compares whole files, so a jar repacked with the same entries but different bytes would fail.
  EXPECT_EQ(read_file(dir + "/x/jars/hello.jar"), read_file(dir + "/hello.jar"));
}
