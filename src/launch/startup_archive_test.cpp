// Which jvm.options rule a start-up archive out: whole options, never a
// word inside one.
#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"
#include "base/text.h"
#include "launch/startup_archive.h"

namespace {

TEST(StartupArchive, OnlyWholeOptionsRuleAnArchiveOut) {
  const struct {
    const char* options;
    bool ruled_out;
  } cases[] = {
      {"", false},
      {"-Xmx512m -Dx=/usr/share/foo", false},
      {"-Dclojure.home=/usr/share/clojure -Dshare=Share", false},
      {"\"-Dname=Archive AOT -javaagent:x.jar\"", false},
      {"-Dagent=-javaagent:x.jar -XX:+UseG1GC -XX:MaxRAMPercentage=50", false},
      {"-XX:+UseCompressedOops -XX:SharedArchiveFileX=1 -XX:AOTx", true},
      {"-XX:SharedArchiveFileX=1 -XX:+PrintSharedArchiveAndExit", false},
      {"-Xshare:off", true},
      {"-Xmx1g -Xshare:auto", true},
      {"-XX:SharedArchiveFile=/tmp/a.jsa", true},
      {"-XX:ArchiveClassesAtExit=/tmp/a.jsa", true},
      {"-XX:+AutoCreateSharedArchive", true},
      {"-XX:+RecordDynamicDumpInfo", true},
      {"-XX:AOTCache=app.aot", true},
      {"-XX:AOTMode=off", true},
      {"-XX:+AOTClassLinking", true},
      {"-javaagent:/opt/agent.jar=opts", true},
      {"-agentlib:jdwp=transport=dt_socket", true},
      {"-agentpath:/opt/libagent.so", true},
      {"--patch-module=java.base=/tmp/p", true},
      {"--upgrade-module-path=/tmp/m", true},
      {"--limit-modules=java.base", true},
      {"-XX:-UseCompressedClassPointers", true},
      {"-XX:ObjectAlignmentInBytes=16", true},
      {"-Dx=1 \"-Xshare:off\"", true},
  };
  for (const auto& c : cases) {
    char16_t* options = utf16_text(c.options);
    EXPECT_EQ(options_rule_out_archive(options), c.ruled_out) << c.options;
    tracked_free(options, __LINE__);
  }
  EXPECT_FALSE(options_rule_out_archive(nullptr));
}

}  // namespace
