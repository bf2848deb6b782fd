#include "control/control.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/dump_output.h"
#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/wine_test_support.h"
#include "control/client.h"
#include "control/control_texts.h"
#include "environment/run_dir.h"
#include "jvm/vm_state.h"
#include "support/fake_vm.h"
#include "support/sddl_win32.h"

namespace fs = std::filesystem;

namespace {

std::u16string plain16(const char* stored) { return u16(unscramble_text(stored)); }

using namespace hull_test;

FakeVmCalls& calls = fake_vm_calls;
const char dump_text[] = "Full thread dump (stand-in):\n\"main\" prio=5\n";

// When set, the dump starts this thread and looks whether it ends while
// the dump is still attached.
LPTHREAD_START_ROUTINE during_dump;
DWORD during_dump_wait = WAIT_FAILED;

// The dump prints its text through a hook that writes as the launcher's
// vfprintf hook does while a dump is written (the hook's own tests are
// the launch's).
void stand_in_dump(JNIEnv* env, jclass cls) {
  if (during_dump) {
    HANDLE t = CreateThread(nullptr, 0, during_dump, nullptr, 0, nullptr);
    during_dump_wait = WaitForSingleObject(t, 300);
    CloseHandle(t);
  }
  calls.dump_saw_attached_env = env == fake_env;
  calls.dump_saw_no_class = cls == nullptr;
  print_through_hook("Full thread dump %s:\n\"%s\" prio=%d\n", "(stand-in)", "main", 5);
}

void install_stand_in_vm() {
  install_fake_vm();
  fake_dump_body = stand_in_dump;
  during_dump = nullptr;
}

// A RunName of the test's own for each channel: the objects of a channel
// live as long as this process.
std::u16string fresh_run_name() { return hull_test::fresh_run_name(100); }

HANDLE start_server(const std::u16string& name) {
  run_name = const_cast<char16_t*>((new std::u16string(name))->c_str());
  return static_cast<HANDLE>(start_thread(control_thread, nullptr));
}

std::u16string ask(const std::u16string& name, const std::u16string& request,
                   AskResult expected = ASK_ANSWERED) {
  char16_t answer[CONTROL_TEXT_UNITS];
  EXPECT_EQ(expected, ask_launcher(name.c_str(), request.c_str(), answer, 10000)) << to_8(request);
  return answer;
}

// The channel exists once the thread has made its last object.
void wait_until_serving(const std::u16string& name) {
  char* event = channel_object_name(CHANNEL_ANSWER_EVENT, name.c_str());
  for (int i = 0; i < 1000; ++i) {
    HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, event);
    if (h != nullptr) {
      CloseHandle(h);
      return;
    }
    Sleep(10);
  }
  FAIL() << "the channel of " << to_8(name) << " never appeared";
}

std::u16string identity_answer() {
  return std::u16string(built_in_exe_name()) + u" [PID=" + u16(std::to_string(GetCurrentProcessId())) + u"]";
}

// What the launcher makes its objects with: the user's own, nobody else's.
const char USER_ONLY[] = "O:%UD:P(A;;GA;;;%U)";

// The four objects of a channel that nobody serves, each with its
// descriptor (NULL: the system's default).
std::vector<HANDLE> make_channel_objects(const std::u16string& run, PSECURITY_DESCRIPTOR sd[4]) {
  SECURITY_ATTRIBUTES a[4];
  for (int i = 0; i < 4; ++i) a[i] = {sizeof(SECURITY_ATTRIBUTES), sd[i], FALSE};
  return {
      CreateFileMappingA(INVALID_HANDLE_VALUE, sd[0] ? &a[0] : nullptr, PAGE_READWRITE, 0, 4096,
                         channel_object_name(CHANNEL_BLOCK, run.c_str())),
      CreateMutexA(sd[1] ? &a[1] : nullptr, FALSE, channel_object_name(CHANNEL_MUTEX, run.c_str())),
      CreateEventA(sd[2] ? &a[2] : nullptr, FALSE, FALSE, channel_object_name(CHANNEL_REQUEST_EVENT, run.c_str())),
      CreateEventA(sd[3] ? &a[3] : nullptr, FALSE, FALSE, channel_object_name(CHANNEL_ANSWER_EVENT, run.c_str())),
  };
}

class Control : public testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    dir_ = reinterpret_cast<const char16_t*>(temp);
    dir_ += u16("hull control " + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial));
    ASSERT_TRUE(CreateDirectoryW(w(dir_), nullptr));
    install_stand_in_vm();
    name_ = fresh_run_name();
    server_ = start_server(name_);
    wait_until_serving(name_);
  }
  void TearDown() override {
    remove_fake_vm();
    std::error_code ignored;
    fs::remove_all(fs::path(w(dir_)), ignored);
  }

  std::u16string dir_, name_;
  HANDLE server_ = nullptr;
};

TEST_F(Control, IdentityAnswersWithTheBuiltInNameAndProcessId) {
  EXPECT_EQ(identity_answer(), ask(name_, plain16(control_texts::identity_word.bytes)));
}

// The path has blanks and is quoted in the request; a file already there
// is replaced. The VM is used only between attach and detach.
TEST_F(Control, DumpWritesWhatTheVmPrintsIntoTheNamedFile) {
  std::u16string sub = dir_ + u"\\dump dir";
  ASSERT_TRUE(CreateDirectoryW(w(sub), nullptr));
  std::u16string file = sub + u"\\stacks of app.txt";
  std::ofstream(fs::path(w(file))) << std::string(500, 'x');
  EXPECT_EQ(u"OK", ask(name_, plain16(control_texts::dump_word.bytes) + u" \"" + file + u"\""));
  EXPECT_EQ(dump_text, read_all(file));
  EXPECT_EQ(1, calls.attaches);
  EXPECT_EQ(JNI_VERSION_1_2, calls.version);
  EXPECT_EQ(unscramble_text(control_texts::thread_name.bytes), calls.thread_name);
  EXPECT_FALSE(calls.group_given);
  EXPECT_TRUE(calls.dump_saw_attached_env);
  EXPECT_TRUE(calls.dump_saw_no_class);
  EXPECT_EQ(1, calls.detaches);
  EXPECT_EQ(HULL_INVALID_HANDLE, dump_output_handle);
}

// Requests that get the empty answer, and create nothing.
TEST_F(Control, UnknownOrIncompleteRequestsGetTheEmptyAnswer) {
  std::u16string dump = plain16(control_texts::dump_word.bytes);
  std::u16string identity = plain16(control_texts::identity_word.bytes);
  std::u16string upper = identity;
  for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? c - 32 : c;
  std::u16string missing_dir = dir_ + u"\\no such dir\\out.txt";
  struct Case {
    std::u16string request;
    int dumps;
  } cases[] = {
      {u"", 0},
      {u"   ", 0},
      {u"hello world", 0},
      {upper, 0},
      {identity + u"x", 0},
      {dump, 0},                                     // no path: attached, nothing opened
      {dump + u" \"" + missing_dir + u"\"", 0},      // a directory that does not exist
  };
  for (const Case& c : cases) {
    calls = FakeVmCalls{};
    EXPECT_EQ(u"", ask(name_, c.request)) << to_8(c.request);
    EXPECT_EQ(c.dumps, calls.dumps) << to_8(c.request);
    EXPECT_EQ(calls.attaches, calls.detaches) << to_8(c.request);
  }
  EXPECT_FALSE(fs::exists(fs::path(w(dir_ + u"\\no such dir"))));
  // A pipe whose server never reads, and a directory: refused before the
  // dump is asked for, so nothing is written and the channel answers.
  std::u16string pipe = u"\\\\.\\pipe\\hull-dump-" + u16(std::to_string(GetCurrentProcessId()));
  HANDLE server = CreateNamedPipeW(w(pipe), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 0, 0, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, server);
  for (const std::u16string& target : {pipe, dir_}) {
    calls = FakeVmCalls{};
    EXPECT_EQ(u"", ask(name_, dump + u" \"" + target + u"\"")) << to_8(target);
    EXPECT_EQ(0, calls.dumps) << to_8(target);
  }
  CloseHandle(server);
  // A path that ends in a backslash reaches the launcher as typed: here it
  // names no file the launcher can make, and no "stacks\"" appears.
  char16_t* request = dump_request(dump.c_str(), (dir_ + u"\\stacks\\").c_str());
  EXPECT_EQ(u"", ask(name_, request));
  tracked_free(request, __LINE__);
  EXPECT_FALSE(fs::exists(fs::path(w(dir_ + u"\\stacks\""))));
  // Further tokens after the identity word are ignored.
  EXPECT_EQ(identity_answer(), ask(name_, identity + u" and more"));
}

// A request that fills its half of the block without a terminator is read
// as its 1024 units: what follows in the answer half is not part of it.
TEST_F(Control, ARequestEndsAtItsLastUnit) {
  std::u16string identity = plain16(control_texts::identity_word.bytes);
  // One unit more, 0, so a reader that runs past the block stops there.
  char16_t block[CONTROL_BLOCK_BYTES / 2 + 1] = {};
  std::u16string request = std::u16string(CONTROL_TEXT_UNITS - identity.size(), u' ') + identity;
  std::copy(request.begin(), request.end(), block);
  std::fill(block + ANSWER_OFFSET_UNITS, block + 2 * CONTROL_TEXT_UNITS, u'z');
  serve_request(block);
  EXPECT_EQ(identity_answer(), std::u16string(block + ANSWER_OFFSET_UNITS));
  // The client refuses what does not fit rather than cut it.
  ask(name_, std::u16string(MAX_REQUEST_UNITS + 1, u'a'), ASK_TOO_LONG);
}

// Only one launcher serves a RunName: a second one, or one that finds the
// block made by someone else, ends its thread and leaves the first serving.
TEST_F(Control, ASecondServerOfTheSameNameDoesNotServe) {
  HANDLE second = start_server(name_);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 10000)) << "the second server ended";
  CloseHandle(second);
  EXPECT_EQ(identity_answer(), ask(name_, plain16(control_texts::identity_word.bytes)));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(server_, 0)) << "the first still serves";

  std::u16string taken = fresh_run_name();
  char* block = channel_object_name(CHANNEL_BLOCK, taken.c_str());
  HANDLE squatter = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, block);
  ASSERT_NE(nullptr, squatter);
  HANDLE refused = start_server(taken);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(refused, 10000));
  CloseHandle(refused);
  // The client refuses it too: it is open to all.
  ask(taken, plain16(control_texts::identity_word.bytes), ASK_FOREIGN);
  CloseHandle(squatter);
}

// Once the VM pointer is withdrawn, as before the VM is destroyed, a dump
// gets the empty answer and writes nothing; identity is still answered.
TEST_F(Control, AfterTheVmIsWithdrawnOnlyIdentityIsAnswered) {
  EXPECT_EQ(&fake_vm, withdraw_java_vm());
  EXPECT_EQ(nullptr, java_vm);
  std::u16string file = dir_ + u"\\late dump.txt";
  EXPECT_EQ(u"", ask(name_, plain16(control_texts::dump_word.bytes) + u" \"" + file + u"\""));
  EXPECT_EQ(0, calls.attaches);
  EXPECT_FALSE(fs::exists(fs::path(w(file))));
  EXPECT_EQ(identity_answer(), ask(name_, plain16(control_texts::identity_word.bytes)));
}

std::atomic<JavaVM*> withdrawn;
DWORD WINAPI withdraw_now(void*) {
  withdrawn = withdraw_java_vm();
  return 0;
}

// The destroy path's withdrawal waits while a dump is attached, so the VM
// is never destroyed under it; the next dump finds no VM.
TEST_F(Control, WithdrawingTheVmWaitsForADumpUnderWay) {
  during_dump = withdraw_now;
  withdrawn = nullptr;
  std::u16string file = dir_ + u"\\dump.txt";
  EXPECT_EQ(u"OK", ask(name_, plain16(control_texts::dump_word.bytes) + u" \"" + file + u"\""));
  EXPECT_EQ(DWORD(WAIT_TIMEOUT), during_dump_wait) << "the withdrawal did not wait for the detach";
  EXPECT_EQ(1, calls.detaches);
  for (int i = 0; i < 1000 && withdrawn == nullptr; ++i) Sleep(10);
  EXPECT_EQ(&fake_vm, withdrawn.load());
  EXPECT_EQ(u"", ask(name_, plain16(control_texts::dump_word.bytes) + u" \"" + file + u"\""));
  EXPECT_EQ(1, calls.dumps);
}

// The real boundary: a VM made by the stand-in JVM library with a vfprintf
// hook that writes as the launcher's does, its exported dump entry called with the stdcall
// convention, and its attach and detach through the JavaVM table. Then the
// destroy path: withdrawn, destroyed, and no dump after it.
TEST_F(Control, DumpsThroughTheStandInJvmLibrary) {
  fs::path client = fs::path(w(dir_)) / "runtime" / "bin" / "client";
  fs::create_directories(client);
  fs::copy_file(fs::path(w(helper_dir())) / "tests" / "standin" / "jvm.dll", client / "jvm.dll");
  std::u16string log = dir_ + u"\\standin.log";
  SetEnvironmentVariableW(L"HULL_STANDIN_LOG", w(log));
  HMODULE lib = LoadLibraryW((client / "jvm.dll").wstring().c_str());
  ASSERT_NE(nullptr, lib);
  auto create = reinterpret_cast<decltype(&JNI_CreateJavaVM)>(as_plain_function(GetProcAddress(lib, "JNI_CreateJavaVM")));
  ASSERT_NE(nullptr, create);
  JavaVMOption options[] = {{const_cast<char*>("vfprintf"), reinterpret_cast<void*>(print_as_hook)}};
  JavaVMInitArgs args = {JNI_VERSION_1_2, 1, options, JNI_TRUE};
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  ASSERT_EQ(JNI_OK, create(&vm, reinterpret_cast<void**>(&env), &args));
  java_vm = vm;
  thread_dump_entry = reinterpret_cast<ThreadDumpEntry>(as_plain_function(GetProcAddress(lib, DUMP_EXPORT_NAME)));
  ASSERT_NE(nullptr, thread_dump_entry);

  std::u16string file = dir_ + u"\\stand in dump.txt";
  EXPECT_EQ(u"OK", ask(name_, plain16(control_texts::dump_word.bytes) + u" \"" + file + u"\""));
  EXPECT_EQ("Full thread dump (stand-in JVM):\n\n\"main\" prio=5 in the entry call\n", read_all(file));
  std::string seen = read_all(log);
  size_t attach = seen.find("AttachCurrentThread version=0x10002 name=" +
                            std::string(unscramble_text(control_texts::thread_name.bytes)) + " group=null");
  size_t dump = seen.find("JVM_DumpAllStacks env=attached class=null");
  size_t detach = seen.find("DetachCurrentThread");
  EXPECT_LT(attach, dump) << seen;
  EXPECT_LT(dump, detach) << seen;
  EXPECT_NE(std::string::npos, detach) << seen;
  EXPECT_EQ(std::string::npos, seen.find("FAIL")) << seen;

  JavaVM* ending = withdraw_java_vm();
  ASSERT_EQ(vm, ending);
  EXPECT_EQ(JNI_OK, ending->DestroyJavaVM());
  std::u16string late = dir_ + u"\\late.txt";
  EXPECT_EQ(u"", ask(name_, plain16(control_texts::dump_word.bytes) + u" \"" + late + u"\""));
  EXPECT_FALSE(fs::exists(fs::path(w(late))));
  EXPECT_EQ(identity_answer(), ask(name_, plain16(control_texts::identity_word.bytes)));
  EXPECT_EQ(std::string::npos, read_all(log).find("AttachCurrentThread", detach))
      << "no attach after the VM was withdrawn";
  SetEnvironmentVariableW(L"HULL_STANDIN_LOG", nullptr);
  thread_dump_entry = nullptr;
  FreeLibrary(lib);
}

// The launcher's objects are owned by the user, whose one entry is the
// only one in their protected access list.
TEST_F(Control, TheLaunchersObjectsAreTheUsersOwn) {
  HANDLE objects[] = {
      OpenFileMappingA(READ_CONTROL, FALSE, channel_object_name(CHANNEL_BLOCK, name_.c_str())),
      OpenMutexA(READ_CONTROL, FALSE, channel_object_name(CHANNEL_MUTEX, name_.c_str())),
      OpenEventA(READ_CONTROL, FALSE, channel_object_name(CHANNEL_REQUEST_EVENT, name_.c_str())),
      OpenEventA(READ_CONTROL, FALSE, channel_object_name(CHANNEL_ANSWER_EVENT, name_.c_str())),
  };
  PSECURITY_DESCRIPTOR expected = descriptor(USER_ONLY);
  char* expected_text = nullptr;
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  ConvertSecurityDescriptorToStringSecurityDescriptorA(expected, SDDL_REVISION_1, what, &expected_text, nullptr);
  for (HANDLE h : objects) {
    ASSERT_NE(nullptr, h);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(DWORD(ERROR_SUCCESS),
              GetSecurityInfo(h, SE_KERNEL_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &sd));
    char* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, what, &text, nullptr);
    EXPECT_STREQ(expected_text, text);
    CloseHandle(h);
  }
}

// Objects of a run's names made first by someone else, to answer in the
// launcher's name: with the system's default (no access list under Wine,
// so open to all), open to everyone, owned by another (SYSTEM), or one
// object of four open to everyone. Each is refused before anything is
// sent, by its name.
TEST_F(Control, ASquattersObjectsAreRefusedByName) {
  PSECURITY_DESCRIPTOR own = descriptor(USER_ONLY);
  PSECURITY_DESCRIPTOR everyone = descriptor("O:%UD:(A;;GA;;;WD)");
  PSECURITY_DESCRIPTOR system_owned = descriptor("O:SYD:P(A;;GA;;;%U)");
  struct Case {
    PSECURITY_DESCRIPTOR sd[4];
    ChannelObject refused;
  } cases[] = {
      {{nullptr, nullptr, nullptr, nullptr}, CHANNEL_BLOCK},
      {{everyone, everyone, everyone, everyone}, CHANNEL_BLOCK},
      {{system_owned, own, own, own}, CHANNEL_BLOCK},
      {{own, own, own, everyone}, CHANNEL_ANSWER_EVENT},
  };
  for (Case& c : cases) {
    std::u16string run = fresh_run_name();
    std::vector<HANDLE> objects = make_channel_objects(run, c.sd);
    char16_t answer[CONTROL_TEXT_UNITS];
    ChannelObject refused = CHANNEL_MUTEX;
    EXPECT_EQ(ASK_FOREIGN, ask_launcher(run.c_str(), u"whoami", answer, 300, &refused)) << to_8(run);
    EXPECT_EQ(c.refused, refused) << to_8(run);
    for (HANDLE h : objects) CloseHandle(h);
  }
}

}  // namespace
