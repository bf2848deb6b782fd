// The stand-in JVM library, loaded as a launcher loads a JVM library: from
// <runtime>\bin\client\jvm.dll, through its exports by name, called through
// the types of jni.h.
#include <gtest/gtest.h>
#include <jni.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "standin_call.h"

namespace fs = std::filesystem;

namespace {

// The hooks are plain function pointers without a context argument, so what they see goes into
// these globals, where the tests read it.
std::string printed;
jint exit_code = -1;
DWORD hook_thread;
bool aborted;
HANDLE hook_called;

// Appends, so the pieces of several calls add up to one text. Output that does not fit the buffer
// is cut, yet the full length is returned, as vfprintf would report it.
jint JNICALL record_vfprintf(FILE*, const char* format, va_list args) {
  char text[2048];
  int n = vsnprintf(text, sizeof text, format, args);
  printed += text;
  return n;
}
// The exit and abort hooks of a launcher never return; these end the
// calling thread instead, so that the test goes on.
void JNICALL record_exit(jint code) {
  exit_code = code;
  hook_thread = GetCurrentThreadId();
  // Signalled after the code and the thread id are stored, because the waiting test reads them as
  // soon as its wait ends.
  SetEvent(hook_called);
  ExitThread(0);
}
void JNICALL record_abort() {
  aborted = true;
  hook_thread = GetCurrentThreadId();
  SetEvent(hook_called);
  ExitThread(0);
}
// A hook declared without JNICALL: the stand-in must refuse it.
jint record_vfprintf_cdecl(FILE*, const char*, va_list) { return 0; }
// The 42 lets the test see that the check hands on the callee's result.
jint JNICALL answer_stdcall(FILE*, const char*, va_list) { return 42; }

using create_vm_fn = decltype(&JNI_CreateJavaVM);
using dump_fn = void(JNICALL*)(JNIEnv*, jclass);

// Gives each test a freshly loaded copy of the library in a directory of its own, with its own log
// and no script. A test sets a script if it needs one, calls create_vm(), which fills vm and env,
// and then compares the calls' results and the log. Tests with several cases call TearDown() and
// SetUp() between them, so the pair must work repeatedly on one object.
class Standin : public testing::Test {
 protected:
  fs::path root, dir, log, bin, start_dir;
  // True only in the process that named the root, which is also the one that removes it.
  bool owns_root = false;
  HMODULE lib = nullptr;
  create_vm_fn create = nullptr;
  dump_fn dump = nullptr;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;

  void SetUp() override {
    printed.clear();
    exit_code = -1;
    aborted = false;
    // Manual reset: once a hook has fired the event stays set, even if that happened before the
    // test began to wait.
    hook_called = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wchar_t self[MAX_PATH], temp[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // A death test's child runs SetUp too but never TearDown: its files go
    // below the root of the process that started it, which removes them.
    wchar_t inherited[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"HULL_STANDIN_TEST_ROOT", inherited, MAX_PATH);
    // 0 means that no root was handed down; MAX_PATH or more means that the value did not fit, so
    // the buffer holds no usable path.
    owns_root = n == 0 || n >= MAX_PATH;
    root = owns_root ? fs::path(temp) / ("hull-standin-" + std::to_string(GetCurrentProcessId())) : fs::path(inherited);
    // Child processes inherit the environment, which is how a death test's child learns the root.
    if (owns_root) SetEnvironmentVariableW(L"HULL_STANDIN_TEST_ROOT", root.wstring().c_str());
    static int serial;
    // The process id keeps a child apart from its parent, and the serial keeps repeated SetUp()
    // calls apart: process 1234 uses 1234-1, then 1234-2.
    dir = root / (std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
    fs::path client = dir / "rt" / "bin" / "client";
    fs::create_directories(client);
    fs::copy_file(fs::path(self).parent_path() / "jvm.dll", client / "jvm.dll");
    log = dir / "standin.log";
    SetEnvironmentVariableW(L"HULL_STANDIN_LOG", log.wstring().c_str());
    // A null value removes the variable, so a test has to call script() after SetUp() and not
    // before.
    SetEnvironmentVariableW(L"HULL_STANDIN_SCRIPT", nullptr);
    // Loaded as a launcher loads it: the bin directory current and the DLL
    // directory while it loads, both reset right after.
    bin = client.parent_path();
    wchar_t saved[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    start_dir = saved;
    ASSERT_TRUE(SetCurrentDirectoryW(bin.wstring().c_str()));
    ASSERT_TRUE(SetDllDirectoryW(bin.wstring().c_str()));
    lib = LoadLibraryW((client / "jvm.dll").wstring().c_str());
    // Both resets come before the check of the load, so a failed load does not leave the process
    // with changed directories. Null brings back the default DLL search order.
    SetDllDirectoryW(nullptr);
    SetCurrentDirectoryW(saved);
    ASSERT_NE(lib, nullptr);
    create = reinterpret_cast<create_vm_fn>(reinterpret_cast<void*>(GetProcAddress(lib, "JNI_CreateJavaVM")));
    dump = reinterpret_cast<dump_fn>(reinterpret_cast<void*>(GetProcAddress(lib, STANDIN_DUMP_EXPORT)));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(dump, nullptr);
  }
  void TearDown() override {
    // TearDown() also runs after a failed assertion in SetUp(), when there may be no library yet.
    // Freeing comes before the removal of the directory, since Windows does not delete the file of
    // a loaded DLL.
    if (lib) FreeLibrary(lib);
    SetEnvironmentVariableW(L"HULL_STANDIN_LOG", nullptr);
    SetEnvironmentVariableW(L"HULL_STANDIN_SCRIPT", nullptr);
    CloseHandle(hook_called);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (owns_root) {
      fs::remove_all(root, ignored);
      SetEnvironmentVariableW(L"HULL_STANDIN_TEST_ROOT", nullptr);
    }
  }

  void script(const char* text) { SetEnvironmentVariableA("HULL_STANDIN_SCRIPT", text); }

  // Creates the VM with the launcher's kind of option list; the call goes
  // through the stack check, so a stand-in that pops wrongly fails here.
  jint create_vm(void* vfprintf_hook = reinterpret_cast<void*>(&record_vfprintf)) {
    // A lone 0xE9 is an accented e in Windows-1252 but not valid UTF-8, so a conversion on the way
    // would show in the log. The texts are writable arrays because optionString is a plain char*.
    static char a[] = "-Djava.class.path=C:\\app\\caf\xE9";
    static char b[] = "-Djava.library.path=C:\\app";
    static char e[] = "exit", ab[] = "abort", v[] = "vfprintf", heap[] = "-Xmx256m";
    JavaVMOption options[6] = {{a, nullptr},
                               {b, nullptr},
                               {e, reinterpret_cast<void*>(&record_exit)},
                               {ab, reinterpret_cast<void*>(&record_abort)},
                               {v, vfprintf_hook},
                               {heap, nullptr}};
    JavaVMInitArgs init = {JNI_VERSION_1_2, 6, options, JNI_TRUE};
    // One word for each argument, in the order of the declaration. The first two point at members,
    // so a successful call leaves vm and env ready for the rest of the test.
    StackWord args[3] = {reinterpret_cast<StackWord>(&vm), reinterpret_cast<StackWord>(&env),
                         reinterpret_cast<StackWord>(&init)};
    StackWord result = 0;
    EXPECT_TRUE(stdcall_balanced(reinterpret_cast<const void*>(create), args, 3, &result));
    // Only the low 32 bits are the jint, and narrowing to them brings back a negative code such as
    // -6.
    return static_cast<jint>(result);
  }

  // The entry call as the launcher makes it: bootstrap class, static
  // method, an object array of strings and a null.
  jobject call_entry() {
    // Uses env, so create_vm() must have succeeded before.
    jclass boot = env->FindClass("app/Boot");
    jmethodID m = env->GetStaticMethodID(boot, "main", "([Ljava/lang/Object;)Ljava/lang/String;");
    // The elements start as null; 0 and 1 are filled below and 2 stays the null that the log must
    // show.
    jobjectArray array = env->NewObjectArray(3, env->FindClass("java/lang/Object"), nullptr);
    const jchar flags[] = {u'D', u'V'};
    env->SetObjectArrayElement(array, 0, env->NewString(flags, 2));
    env->SetObjectArrayElement(array, 1, env->NewStringUTF("k=caf\xC3\xA9"));
    return env->CallStaticObjectMethod(boot, m, array);
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    // Binary mode keeps the bytes as written. The file is read anew on each call, and one that
    // cannot be opened gives no lines.
    std::ifstream in(log, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Compares whole lines, so a line with anything added does not count.
  bool logged(const std::string& line) {
    for (const std::string& l : log_lines())
      if (l == line) return true;
    return false;
  }
};

TEST(StdcallCheck, TellsTheCalleePopsConventionFromCdecl) {
  StackWord args[3] = {0, 0, 0};
  // Starts at a value other than 42, so the comparison below proves that the result was written.
  StackWord result = 1;
  EXPECT_TRUE(stdcall_balanced(reinterpret_cast<const void*>(&answer_stdcall), args, 3, &result));
  EXPECT_EQ(result, 42u);
#if defined(__i386__)
  // A cdecl callee leaves the three argument words on the stack, which the check must report.
  EXPECT_FALSE(stdcall_balanced(reinterpret_cast<const void*>(&record_vfprintf_cdecl), args, 3, &result));
#else
  (void)&record_vfprintf_cdecl;  // one convention on 64 bits: nothing to tell apart
#endif
}

// On 32-bit Windows a stdcall name is decorated with the size of its arguments: three pointers of
// 4 bytes make the @12.
TEST_F(Standin, ExportsOnlyTheUndecoratedCreationAndTheDecoratedDump) {
  EXPECT_EQ(GetProcAddress(lib, "JNI_CreateJavaVM@12"), nullptr);
  EXPECT_EQ(GetProcAddress(lib, "_JNI_CreateJavaVM@12"), nullptr);
  EXPECT_EQ(GetProcAddress(lib, STANDIN_FOREIGN_DUMP_EXPORT), nullptr);
}

TEST_F(Standin, RecordsTheOptionsBytesAndHooksAndHandsOutTheTables) {
  ASSERT_EQ(create_vm(), JNI_OK);
  ASSERT_NE(vm, nullptr);
  ASSERT_NE(env, nullptr);
  // The VM reports its own version, 1.8, although the creation asked for 1.2.
  EXPECT_EQ(env->GetVersion(), JNI_VERSION_1_8);
  std::vector<std::string> lines = log_lines();
  // The checks below reach index 8, so fewer than 9 lines must stop the test here.
  ASSERT_GE(lines.size(), 9u);
  // The creation runs after SetUp() has put the directory back, while the load recorded in the
  // next line ran inside bin.
  EXPECT_EQ(lines[0], "JNI_CreateJavaVM version=0x10002 options=6 ignoreUnrecognized=1 current_dir=" +
                          start_dir.string());
  EXPECT_EQ(lines[1], "loaded with current_dir=" + bin.string() + " dll_dir=" + bin.string());
  // Without the load line, option i stands at index i + 1: option 0 at 1, option 5 at 6.
  lines.erase(lines.begin() + 1);
  // The option texts arrive byte for byte: the 0xE9 of a code page stays one byte.
  EXPECT_EQ(lines[1],
            "option 0 hex=2d446a6176612e636c6173732e706174683d433a5c6170705c636166e9 extraInfo=null "
            "text=-Djava.class.path=C:\\app\\caf\xE9");
  EXPECT_EQ(lines[3], "option 2 hex=65786974 extraInfo=set text=exit");
  EXPECT_EQ(lines[5], "option 4 hex=76667072696e7466 extraInfo=set text=vfprintf");
  EXPECT_EQ(lines[6], "option 5 hex=2d586d783235366d extraInfo=null text=-Xmx256m");
  // Only the start is compared, because the hooks' addresses are not fixed.
  EXPECT_EQ(lines[7].find("hooks exit=0x"), 0u);
  EXPECT_EQ(lines[8], "JNI_CreateJavaVM returns 0");
}

TEST_F(Standin, FailsCreationWithTheScriptedCode) {
  script("create=-6");
  EXPECT_EQ(create_vm(), -6);
  EXPECT_TRUE(logged("JNI_CreateJavaVM returns -6"));
}

TEST_F(Standin, ReadsItsScriptFromBesideTheLibraryWithoutTheVariable) {
  // The temporary stream is closed at the end of the statement, so the script is on disk before
  // the VM is created.
  std::ofstream(dir / "rt" / "bin" / "client" / "standin.txt") << "create=-4\n";
  EXPECT_EQ(create_vm(), -4);
}

// Each scripted result of the entry call as the launcher sees it.
TEST_F(Standin, EntryCallReturnsTextNullOrThrows) {
  struct Case {
    const char* script;
    const char* text;  // returned string, or nullptr for null
    bool thrown;
    const char* printed;  // through the vfprintf hook
  } cases[] = {
      {"entry=text:12 Broken", "12 Broken", false, ""},
      {"entry=text:", "", false, ""},
      {"entry=null", nullptr, false, ""},
      {"entry=print:working|sleep:1|text:3 Late", "3 Late", false, "working\n"},
      {"entry=throw:java/lang/IllegalStateException", nullptr, true,
       "Exception in thread \"main\" java.lang.IllegalStateException: scripted by the stand-in\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The fixture is already set up when the loop starts, so each case first takes down the
    // previous state and gets a new log, library and empty printed text.
    TearDown();
    SetUp();
    script(c.script);
    ASSERT_EQ(create_vm(), JNI_OK);
    jobject r = call_entry();
    EXPECT_EQ(env->ExceptionCheck() == JNI_TRUE, c.thrown);
    if (c.thrown) {
      EXPECT_NE(env->ExceptionOccurred(), nullptr);
      // Prints the exception through the vfprintf hook and clears it, which the next line checks.
      // The comparison of the printed text has to come after this.
      env->ExceptionDescribe();
      EXPECT_EQ(env->ExceptionOccurred(), nullptr);
    }
    EXPECT_EQ(printed, c.printed);
    if (!c.text) {
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      jstring s = static_cast<jstring>(r);
      const jchar* units = env->GetStringChars(s, nullptr);
      // Narrows each UTF-16 unit to a char, which is enough for the ASCII texts of the cases.
      std::string got(units, units + env->GetStringLength(s));
      env->ReleaseStringChars(s, units);
      EXPECT_EQ(got, c.text);
    }
    EXPECT_EQ(vm->DestroyJavaVM(), JNI_OK);
    // Read after DestroyJavaVM so that its record can be the last line.
    std::vector<std::string> lines = log_lines();
    EXPECT_TRUE(logged("CallStaticObjectMethod class:app/Boot main ([Ljava/lang/Object;)Ljava/lang/String;"));
    // The argument array's elements, decoded as the VM reads them.
    EXPECT_TRUE(logged("argument 0 string:DV"));
    EXPECT_TRUE(logged("argument 1 string:k=caf\xC3\xA9"));
    EXPECT_TRUE(logged("argument 2 null"));
    EXPECT_EQ(lines.back(), "DestroyJavaVM");
  }
}

// Ends on a thread of its own, as the hooks of a launcher end the process.
DWORD WINAPI run_entry_thread(void* p) {
  JNIEnv* env = static_cast<JNIEnv*>(p);
  jclass boot = env->FindClass("app/Boot");
  jmethodID m = env->GetStaticMethodID(boot, "main", "([Ljava/lang/Object;)Ljava/lang/String;");
  // An empty argument array is enough here, since this test looks only at how the call ends.
  env->CallStaticObjectMethod(boot, m, env->NewObjectArray(0, env->FindClass("java/lang/Object"), nullptr));
  return 0;
}

TEST_F(Standin, EntryCallEndsThroughTheExitHookFromAnotherThreadOrTheAbortHook) {
  const char* scripts[] = {"entry=print:leaving|exit:37", "entry=abort"};
  for (const char* text : scripts) {
    SCOPED_TRACE(text);
    TearDown();
    SetUp();
    script(text);
    ASSERT_EQ(create_vm(), JNI_OK);
    DWORD entry_id = 0;
    // The hooks end the thread that calls them, so the entry call must not run on the test's own
    // thread.
    HANDLE entry = CreateThread(nullptr, 0, run_entry_thread, env, 0, &entry_id);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(WaitForSingleObject(hook_called, INFINITE), WAIT_OBJECT_0);
    // "entry=" takes indexes 0 to 5, so index 6 is the 'p' of print or the 'a' of abort.
    if (text[6] == 'p') {
      EXPECT_EQ(exit_code, 37);
      EXPECT_NE(hook_thread, entry_id);
      EXPECT_EQ(printed, "leaving\n");
      // The entry thread stays in System.exit, as in a real VM.
      TerminateThread(entry, 0);
    } else {
      EXPECT_TRUE(aborted);
      EXPECT_EQ(hook_thread, entry_id);
    }
    // TerminateThread does not wait for the end, and the next TearDown() unloads the library, so
    // the thread must be gone first.
    WaitForSingleObject(entry, INFINITE);
    CloseHandle(entry);
  }
}

TEST_F(Standin, DumpsThroughTheVfprintfHookOnAnAttachedThread) {
  ASSERT_EQ(create_vm(), JNI_OK);
  JNIEnv* own = nullptr;
  char name[] = "Control";
  JavaVMAttachArgs attach = {JNI_VERSION_1_2, name, nullptr};
  ASSERT_EQ(vm->AttachCurrentThread(reinterpret_cast<void**>(&own), &attach), JNI_OK);
  // The dump takes two words, the attached environment and a null class.
  StackWord args[2] = {reinterpret_cast<StackWord>(own), 0};
  StackWord ignored;
  EXPECT_TRUE(stdcall_balanced(reinterpret_cast<const void*>(dump), args, 2, &ignored));
  EXPECT_EQ(vm->DetachCurrentThread(), JNI_OK);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(printed.rfind("Full thread dump", 0), 0u);
  EXPECT_TRUE(logged("AttachCurrentThread version=0x10002 name=Control group=null"));
  EXPECT_TRUE(logged("JVM_DumpAllStacks env=attached class=null"));
}

TEST_F(Standin, RecordsDefinedClassesAndRegisteredResources) {
  script("define_fail=app/Bad");
  ASSERT_EQ(create_vm(), JNI_OK);
  jclass provider = env->FindClass("app/Loader");
  jobject loader = env->CallStaticObjectMethod(
      provider, env->GetStaticMethodID(provider, "loader", "()Ljava/lang/ClassLoader;"));
  ASSERT_NE(loader, nullptr);
  const jbyte bytes[] = {static_cast<jbyte>(0xCA), static_cast<jbyte>(0xFE), 0, 7};
  EXPECT_NE(env->DefineClass("app/caf\xC3\xA9", loader, bytes, 4), nullptr);
  // The scripted failure returns null and leaves an exception pending, which must be cleared
  // before the next FindClass.
  EXPECT_EQ(env->DefineClass("app/Bad", loader, bytes, 2), nullptr);
  EXPECT_TRUE(env->ExceptionCheck());
  env->ExceptionClear();
  jclass rc = env->FindClass("app/Resources");
  jobject registry = env->NewObject(rc, env->GetMethodID(rc, "<init>", "()V"));
  jbyteArray data = env->NewByteArray(3);
  // Copies the first three of the four bytes, hence cafe00 in the log and not cafe0007.
  env->SetByteArrayRegion(data, 0, 3, bytes);
  // The single UTF-16 unit 0xE9 appears in the log as the two UTF-8 bytes C3 A9.
  const jchar name[] = {u'a', u'/', u'x', 0xE9};
  env->CallObjectMethod(registry, env->GetMethodID(env->GetObjectClass(registry), "put",
                                                   "(Ljava/lang/String;[B)Ljava/lang/Object;"),
                        env->NewString(name, 4), data);
  EXPECT_TRUE(logged("DefineClass app/caf\xC3\xA9 loader=other:java/lang/ClassLoader length=4 bytes=cafe0007"));
  EXPECT_TRUE(logged("resource object:app/Resources string:a/x\xC3\xA9 length=3 bytes=cafe00"));
}

// What the stand-in refuses ends the process with 71 and says why: a slot
// it does not implement, a call while an exception is pending, and a hook
// declared without JNICALL.
TEST_F(Standin, RefusesMisuseLoudly) {
  script("define_fail=app/Bad");
  ASSERT_EQ(create_vm(), JNI_OK);
  // The statement runs in a child process, and the text is matched against what the child writes
  // to stderr. GetSuperclass is entry 10 of the JNI function table, counted from 0.
  EXPECT_EXIT(env->GetSuperclass(nullptr), testing::ExitedWithCode(71), "JNIEnv function slot 10 is not implemented");
  EXPECT_EXIT(
      {
        env->DefineClass("app/Bad", nullptr, nullptr, 0);
        env->FindClass("app/Next");
      },
      testing::ExitedWithCode(71), "FindClass called with an exception pending");
}

TEST_F(Standin, RefusesACdeclHook) {
#if !defined(__i386__)
  GTEST_SKIP() << "x64 has one calling convention: a hook cannot be declared in the wrong one";
#endif
  // The scripted print makes the entry call use the hook; creation alone succeeds even with the
  // wrong convention.
  script("entry=print:x");
  ASSERT_EQ(create_vm(reinterpret_cast<void*>(&record_vfprintf_cdecl)), JNI_OK);
  EXPECT_EXIT(call_entry(), testing::ExitedWithCode(71), "vfprintf hook left the stack unbalanced");
}

}  // namespace
