// Tickets on Linux: the file a parent leaves and the secret its copy is
// handed agree once, for that copy alone.
#include "launch/ticket.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/memory.h"
#include "base/text.h"
#include "support/temp_dir.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Ticket : public hull_test::TempDirTest {
 protected:
  Ticket() : TempDirTest("hull-ticket") {}
  void TearDown() override {
    unsetenv("HULL_TICKET");
    TempDirTest::TearDown();
  }

  // The variable of the ticket issued for `name`, or "" for none.
  std::string issue_once(const std::string& name, bool one_at_a_time = true) {
    char16_t* dir16 = utf16_text(work.c_str());
    char16_t* name16 = utf16_text(name.c_str());
    char16_t* variable16 = issue_ticket(dir16, name16, one_at_a_time);
    std::string variable;
    if (variable16 != nullptr) {
      char* variable8 = utf8_text(variable16);
      variable = variable8;
      tracked_free(variable8, __LINE__);
    }
    tracked_free(variable16, __LINE__);
    tracked_free(name16, __LINE__);
    tracked_free(dir16, __LINE__);
    return variable;
  }
  // Issues the ticket for `name` and hands its variable to this process,
  // as the copy would find it; returns the secret.
  std::string issue(const std::string& name) {
    const std::string variable = issue_once(name, false);
    EXPECT_EQ(variable.rfind("HULL_TICKET=", 0), 0u) << variable;
    std::string secret = variable.substr(variable.find('=') + 1);
    setenv("HULL_TICKET", secret.c_str(), 1);
    return secret;
  }

  bool take(const std::string& name) {
    char16_t* dir16 = utf16_text(work.c_str());
    char16_t* name16 = utf16_text(name.c_str());
    bool taken = take_ticket(dir16, name16);
    tracked_free(name16, __LINE__);
    tracked_free(dir16, __LINE__);
    return taken;
  }


 public:
  using TempDirTest::work;
  std::string file(const std::string& name) { return work + "/.hull-ticket-" + name; }
};

// The copy takes it once: the file and the variable go, and the same
// ticket does not serve a second time. The file is the user's alone.
TEST_F(Ticket, TakenOnceByTheCopyItWasIssuedFor) {
  std::string secret = issue("r1-2");
  EXPECT_EQ(secret.size(), 32u);
  struct stat s;
  ASSERT_EQ(lstat(file("r1-2").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
  EXPECT_TRUE(take("r1-2"));
  EXPECT_EQ(getenv("HULL_TICKET"), nullptr) << "the copy's VM never sees it";
  EXPECT_NE(lstat(file("r1-2").c_str(), &s), 0);
  setenv("HULL_TICKET", secret.c_str(), 1);
  EXPECT_FALSE(take("r1-2"));
  EXPECT_NE(issue("r1-2"), secret) << "each ticket a fresh secret";
}

// Whatever does not agree is no ticket: the variable is gone after the
// look either way, and a ticket that did not agree stays for its copy.
TEST_F(Ticket, RefusedUnlessFileAndSecretAgree) {
  const struct {
    const char* what;
    void (*alter)(Ticket& t, const std::string& secret);
    const char* taken_as;
  } cases[] = {
      {"no secret", [](Ticket&, const std::string&) { unsetenv("HULL_TICKET"); }, "r1-2"},
      {"another secret",
       [](Ticket&, const std::string& secret) {
         std::string other = secret;
         other[0] = other[0] == 'a' ? 'b' : 'a';
         setenv("HULL_TICKET", other.c_str(), 1);
       },
       "r1-2"},
      {"a shorter secret", [](Ticket&, const std::string& s) { setenv("HULL_TICKET", s.substr(1).c_str(), 1); }, "r1-2"},
      {"another run's name", [](Ticket&, const std::string&) {}, "r1-3"},
      {"the file a link to one of the same text",
       [](Ticket& t, const std::string& secret) {
         std::ofstream(t.work + "/copy") << secret;
         unlink(t.file("r1-2").c_str());
         symlink((t.work + "/copy").c_str(), t.file("r1-2").c_str());
       },
       "r1-2"},
      {"the file longer", [](Ticket& t, const std::string& s) { std::ofstream(t.file("r1-2")) << s << "0"; }, "r1-2"},
  };
  for (const auto& c : cases) {
    std::string secret = issue("r1-2");
    c.alter(*this, secret);
    EXPECT_FALSE(take(c.taken_as)) << c.what;
    EXPECT_EQ(getenv("HULL_TICKET"), nullptr) << c.what;
    struct stat s;
    EXPECT_EQ(lstat(file("r1-2").c_str(), &s), 0) << c.what;
    unlink(file("r1-2").c_str());
  }
}

// The assembling copy's ticket is one at a time: while another run's copy
// of the same entry has not taken its ticket, a second run starts none (it
// would have overwritten the first's secret, and that copy would have run
// as the application); one left over two hours goes.
TEST_F(Ticket, OneAtATimeStandsWhileItsCopyStarts) {
  const std::string first = issue_once("archive-1");
  ASSERT_NE(first, "");
  EXPECT_EQ(issue_once("archive-1"), "");
  EXPECT_EQ(read_file(file("archive-1")), first.substr(first.find('=') + 1));
  EXPECT_NE(issue_once("archive-2"), "");
  struct timeval old[2] = {};
  old[0].tv_sec = old[1].tv_sec = time(nullptr) - 2 * 3600;
  ASSERT_EQ(lutimes(file("archive-1").c_str(), old), 0);
  const std::string again = issue_once("archive-1");
  ASSERT_NE(again, "");
  EXPECT_NE(again, first);
}

}  // namespace
