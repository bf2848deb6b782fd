// Applications as Debian installs them, packaged with their installation
// directory (hullpack --app-dir) and run against their own java command
// on the same JDK: what they print, and how they end, on the first run
// (which writes the cache) and on the next. Then a small tree that shows
// what the carried directory is: links kept or carried as files, written
// once, named by %APPDIR%.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "linux_test_support.h"
#include "support/suite_dir.h"

namespace {

const std::string JDK25 = "/usr/lib/jvm/temurin-25-jdk-amd64";

class AppDir : public testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { work = hull_test::make_suite_dir("hull-app-dir", &cache); }
  static void TearDownTestSuite() {
    if (!work.empty()) hull_test::remove_temp_dir(work);
  }
  void SetUp() override {
    ASSERT_FALSE(work.empty());
    newest = std::string(GetParam()) == "newest";
    if (newest && !exists(JDK25 + "/lib/server/libjvm.so")) GTEST_SKIP() << "no Java 25 at " << JDK25;
    home = newest ? JDK25 : JAVA_HOME_PATH;
  }

  // A shell command in the work directory, the user's home and cache there
  // and the runtime of the row first on PATH and in JAVA_HOME.
  static int sh(const std::string& command) {
    return hull_test::run_in(work, "LC_ALL=C.UTF-8 HOME=" + quote(work + "/home") + " XDG_CACHE_HOME=" + quote(cache) +
                                       " JAVA_HOME=" + quote(home) + " PATH=" + quote(home + "/bin:/usr/bin:/bin"),
                             "sh -c " + quote(command));
  }
  static std::string package(const std::string& name, const std::string& options) {
    const std::string out = work + "/" + name;
    EXPECT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(out) + " --name " +
                 name + " " + options + " >pack.txt 2>&1"),
              0)
        << read_text(work + "/pack.txt");
    return out;
  }
  // The carried tree's place in the output read as the installation's,
  // and the lines that tell the time left out.
  static std::string normal(std::string text, const std::string& installed) {
    text = std::regex_replace(text, std::regex(cache + "/hull/sha256-[0-9a-f]{32}"), installed);
    return std::regex_replace(text, std::regex("[^\n]*(Total time|Finished at)[^\n]*\n"), "");
  }

  static std::string work, cache, home;
  static bool newest;
};

std::string AppDir::work, AppDir::cache, AppDir::home;
bool AppDir::newest;

// Ant and Maven from their directories: each in one hullpack command, the
// same output and exit code as their own java command, first run and warm.
TEST_P(AppDir, InstalledApplicationsRunAsFromTheirInstallation) {
  const std::string ant = "/usr/share/ant", maven = "/usr/share/maven";
  ASSERT_TRUE(exists(ant + "/lib/ant-launcher.jar")) << "Ant (Debian's ant) is not installed; scripts/setup.sh installs it";
  ASSERT_TRUE(exists(maven + "/boot")) << "Maven (Debian's maven) is not installed; scripts/setup.sh installs it";
  ASSERT_EQ(sh("mkdir -p home proj/src/p mvnproj && rm -rf repo"), 0);
  write_text(work + "/proj/build.xml",
             "<project name=\"p\" default=\"jar\">\n"
             "  <target name=\"jar\">\n"
             "    <echo message=\"building ${ant.project.name}\"/>\n"
             "    <mkdir dir=\"out\"/>\n"
             "    <javac srcdir=\"src\" destdir=\"out\" includeantruntime=\"false\" release=\"8\"/>\n"
             "    <jar destfile=\"p.jar\" basedir=\"out\"/>\n"
             "  </target>\n"
             "  <target name=\"home\"><echo message=\"ant.home=${ant.home}\"/></target>\n"
             "</project>\n");
  write_text(work + "/proj/src/p/A.java", "package p; public class A { }\n");
  write_text(work + "/mvnproj/pom.xml",
             "<project xmlns=\"http://maven.apache.org/POM/4.0.0\">\n  <modelVersion>4.0.0</modelVersion>\n"
             "  <groupId>t</groupId><artifactId>small</artifactId><version>1</version><packaging>pom</packaging>\n"
             "</project>\n");
  const std::string ant_app = package("ant", "--app-dir " + ant + " --jar " + ant + "/lib/ant-launcher.jar" +
                                                 " --main-class org.apache.tools.ant.launch.Launcher");
  EXPECT_NE(read_text(work + "/pack.txt").find("carried as what it names: lib/ant.jar -> /usr/share/java/"),
            std::string::npos)
      << read_text(work + "/pack.txt");
  const std::string maven_app =
      package("mvn", "--app-dir " + maven + " --jar " + maven + "/boot/plexus-classworlds-2.x.jar" +
                         " --main-class org.codehaus.plexus.classworlds.launcher.Launcher --set " +
                         quote("jvm.options=-Dclassworlds.conf=%APPDIR%/bin/m2.conf -Dmaven.home=%APPDIR% "
                               "-Dmaven.multiModuleProjectDirectory=."));
  const std::string ant_java = "java -cp " + ant + "/lib/ant-launcher.jar org.apache.tools.ant.launch.Launcher";
  const std::string maven_java = "java -cp " + maven + "/boot/plexus-classworlds-2.x.jar -Dclassworlds.conf=" + maven +
                                 "/bin/m2.conf -Dmaven.home=" + maven +
                                 " -Dmaven.multiModuleProjectDirectory=. org.codehaus.plexus.classworlds.launcher.Launcher";
  const std::string repo = " -B -Dmaven.repo.local=" + quote(work + "/repo");
  const struct {
    const char* what;
    std::string app, java, installed, dir, args;
    const char* out_has;
  } cases[] = {
      {"ant -version", ant_app, ant_java, ant, ".", "-version", "Apache Ant(TM) version"},
      {"ant: echo, javac and jar", ant_app, ant_java, ant, "proj", "-f build.xml", "BUILD SUCCESSFUL"},
      {"ant: a target that fails", ant_app, ant_java, ant, "proj", "-f build.xml nosuchtarget", ""},
      {"mvn -v", maven_app, maven_java, maven, ".", "-v" + repo, "Apache Maven"},
      {"mvn -o validate", maven_app, maven_java, maven, "mvnproj", "-o validate" + repo, "BUILD SUCCESS"},
  };
  for (const auto& c : cases) {
    const std::string in = "cd " + c.dir + " && rm -rf out p.jar && ";
    const int java = sh(in + c.java + " " + c.args + " </dev/null >" + quote(work + "/java.out") + " 2>" + quote(work + "/java.err"));
    const std::string java_out = read_text(work + "/java.out"), java_err = read_text(work + "/java.err");
    EXPECT_NE(java_out.find(c.out_has), std::string::npos) << c.what << "\n" << java_out << java_err;
    for (const char* run : {"first", "warm"}) {
      if (std::string(run) == "first") sh("rm -rf " + quote(cache));
      const int hull = sh(in + quote(c.app) + " " + c.args + " </dev/null >" + quote(work + "/hull.out") + " 2>" +
                          quote(work + "/hull.err"));
      EXPECT_EQ(hull, java) << c.what << ", " << run << read_text(work + "/hull.err");
      EXPECT_EQ(normal(read_text(work + "/hull.out"), c.installed), normal(java_out, c.installed)) << c.what << ", " << run;
      EXPECT_EQ(normal(read_text(work + "/hull.err"), c.installed), normal(java_err, c.installed)) << c.what << ", " << run;
    }
  }
  // ant.home is where the package's tree lies, found from its jar's place.
  sh("cd proj && " + quote(ant_app) + " -f build.xml home >" + quote(work + "/home.out") + " 2>&1");
  EXPECT_TRUE(std::regex_search(read_text(work + "/home.out"), std::regex("ant.home=" + cache + "/hull/sha256-[0-9a-f]{32}\n")))
      << read_text(work + "/home.out");
}

// jEdit with its directory, under Xvfb: its window appears with its title
// and it closes with exit 0, where with its jar alone it finds no keymaps
// beside the jar and never shows a window. A startup script of jEdit's
// writes the windows it shows to a file and ends the editor.
TEST_P(AppDir, JEditOpensItsWindowFromItsDirectory) {
  const std::string jedit = "/usr/share/jedit";
  ASSERT_TRUE(exists(jedit + "/jedit.jar")) << "jEdit (Debian's jedit) is not installed; scripts/setup.sh installs it";
  if (sh("command -v xvfb-run >/dev/null && timeout 60 xvfb-run -a true >xvfb.txt 2>&1") != 0)
    GTEST_SKIP() << "no Xvfb display could be started: " << read_text(work + "/xvfb.txt");
  if (!exists(home + "/lib/libawt_xawt.so")) GTEST_SKIP() << "the JDK at " << home << " has no X11 toolkit";
  write_text(work + "/windows.bsh",
             "import javax.swing.Timer;\nimport java.awt.event.ActionListener;\n"
             "t = new Timer(1000, new ActionListener() {\n"
             "  public void actionPerformed(java.awt.event.ActionEvent e) {\n"
             "    out = new java.io.FileWriter(System.getProperty(\"user.dir\") + \"/windows.txt\");\n"
             "    for (java.awt.Window w : java.awt.Window.getWindows())\n"
             "      if (w.isShowing() && w instanceof java.awt.Frame) out.write(((java.awt.Frame) w).getTitle() + \"\\n\");\n"
             "    out.close();\n"
             "    jEdit.exit(null, true);\n"
             "  }\n});\nt.setRepeats(false);\nt.start();\n");
  const std::string app = package("jedit", "--app-dir " + jedit + " --jar " + jedit + "/jedit.jar");
  const std::string args = " -nosplash -noserver -run=" + quote(work + "/windows.bsh") + " -settings=";
  for (const std::string who : {"java", "first", "warm"}) {
    const std::string start = who == "java" ? "java -jar " + jedit + "/jedit.jar" : quote(app);
    sh("rm -rf windows.txt settings-" + who + (who == "first" ? " " + quote(cache) : ""));
    const int code = sh("timeout 120 xvfb-run -a " + start + args + quote(work + "/settings-" + who) + " >" + who +
                        ".out 2>" + who + ".err");
    EXPECT_EQ(code, 0) << who << read_text(work + "/" + who + ".err");
    const std::string windows = read_text(work + "/windows.txt");
    EXPECT_NE(windows.find("jEdit - Untitled-1\n"), std::string::npos) << who << ": " << windows;
    EXPECT_EQ(read_text(work + "/" + who + ".err").find("broken"), std::string::npos) << who;
  }
  EXPECT_EQ(read_text(work + "/first.out"), read_text(work + "/java.out"));
}

INSTANTIATE_TEST_SUITE_P(Runtimes, AppDir, testing::Values("default", "newest"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// A tree of the test's own: what the carried directory keeps of it, and
// that a run finds its files beside its jar, through %APPDIR% too.
class AppTree : public testing::Test {
 protected:
  void SetUp() override {
    work = hull_test::make_suite_dir("hull-app-tree", &cache);
    ASSERT_FALSE(work.empty());
  }
  void TearDown() override {
    if (!work.empty()) hull_test::remove_temp_dir(work);
  }
  int sh(const std::string& command) {
    return hull_test::run_in(work, "XDG_CACHE_HOME=" + quote(cache), "sh -c " + quote(command));
  }
  std::string work, cache;
};

TEST_F(AppTree, LinksInsideStayLinksAndTheTreeIsWrittenOnce) {
  ASSERT_EQ(sh("mkdir -p tree/conf tree/lib outside/data && cp " + quote(APPDIR_JAR) + " tree/ && "
               "echo hello >tree/conf/greeting.txt && ln -s greeting.txt tree/conf/current && "
               "echo from outside >outside/extra.txt && echo x >outside/data/x.txt && "
               "ln -s ../outside/extra.txt tree/extra.txt && ln -s " + quote(work + "/outside/data") + " tree/data && "
               "ln -s ../nothing tree/lib/dangling"),
            0);
  ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out app --name Tree --app-dir tree" +
               " --jar tree/home.jar --set library.path=%APPDIR%/lib --set jvm.options=-Dhome.dir=%APPDIR%" +
               " >pack.out 2>pack.err"),
            0)
      << read_text(work + "/pack.err");
  const std::string pack_out = read_text(work + "/pack.out"), pack_err = read_text(work + "/pack.err");
  EXPECT_NE(pack_out.find("carried as what it names: extra.txt -> " + work + "/outside/extra.txt\n"), std::string::npos)
      << pack_out;
  EXPECT_NE(pack_out.find("carried as what it names: data -> " + work + "/outside/data\n"), std::string::npos) << pack_out;
  EXPECT_NE(pack_err.find("\"lib/dangling\" of the application directory leads nowhere"), std::string::npos) << pack_err;
  const std::string expected =
      "conf/greeting.txt (file): hello\nconf/current (link): hello\nextra.txt (file): from outside\n"
      "data (directory): x.txt\nlibrary path has the home: true\nhome.dir is the home: true\n";
  const std::string args = " conf/greeting.txt conf/current extra.txt data";
  for (const char* run : {"first", "warm"}) {
    EXPECT_EQ(sh("./app --hull-trace" + args + " >run.out 2>run.err"), 0) << run << read_text(work + "/run.err");
    const std::string out = read_text(work + "/run.out");
    EXPECT_NE(out.find(expected), std::string::npos) << run << "\n" << out;
    // The first run writes the tree and the Java side into the cache, the
    // next only uses them.
    EXPECT_EQ(count_of(out, "cache: wrote " + cache + "/hull/sha256-"), std::string(run) == "first" ? 2u : 0u)
        << run << "\n" << out;
  }
  sh("readlink " + quote(cache) + "/hull/sha256-*/conf/current >link.txt");
  EXPECT_EQ(read_text(work + "/link.txt"), "greeting.txt\n");
  // The same tree for Windows carries the link as the file it names.
  ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --x64 --out app.exe --name Tree --app-dir tree --jar tree/home.jar >win.out 2>&1 && " +
               quote(HULLPACK_PATH) + " --inspect app.exe >inspect.txt"),
            0)
      << read_text(work + "/win.out");
  const std::string listing = read_text(work + "/inspect.txt");
  EXPECT_NE(listing.find("conf/current (6 bytes), of the application directory"), std::string::npos) << listing;
  EXPECT_NE(listing.find("class.path = %APPDIR%\\home.jar;%JARDIR%\\hull-boot.jar"), std::string::npos) << listing;
}

// What a tree cannot be: a loop of links, a path that is no directory, and
// a setting of the packager's own.
TEST_F(AppTree, WhatATreeCannotBeIsRefused) {
  ASSERT_EQ(sh("mkdir -p loop/a && ln -s .. loop/a/up && mkdir -p plain && echo x >plain/x && echo f >file"), 0);
  const struct {
    const char* options;
    int code;
    const char* says;
  } cases[] = {
      {"--x64 --app-dir loop", 3, "leads back into a directory it is in"},
      {"--linux --app-dir file", 3, "is not a directory"},
      {"--linux --app-dir plain --set app.entry=sha256-00000000000000000000000000000000", 5, "hullpack's own"},
      {"--linux --app-dir plain --jar tree.jar --eager-jars", 2, "--eager-jars"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sh(quote(HULLPACK_PATH) + " " + c.options + " --out app --name T >out.txt 2>&1"), c.code) << c.options;
    EXPECT_NE(read_text(work + "/out.txt").find(c.says), std::string::npos) << c.options << read_text(work + "/out.txt");
  }
  // On Linux the loop is a link inside the tree, and stays one.
  EXPECT_EQ(sh(quote(HULLPACK_PATH) + " --linux --app-dir loop --out app --name T >out.txt 2>&1 && " + quote(HULLPACK_PATH) +
               " --inspect app >out.txt"),
            0)
      << read_text(work + "/out.txt");
  EXPECT_NE(read_text(work + "/out.txt").find("a/up -> .. (a link), of the application directory"), std::string::npos)
      << read_text(work + "/out.txt");
}

}  // namespace
