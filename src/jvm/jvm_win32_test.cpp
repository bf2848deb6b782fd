// VM creation, the packaged classes and the entry call against the stand-in
// JVM library, loaded from a fresh <runtime>\bin\client\jvm.dll per VM: what
// reached the VM is read back from the stand-in's call log.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/memory.h"
#include "base/switches.h"
#include "base/text.h"
#include "base/trace.h"
#include "base/wine_test_support.h"
#include "format/file_blocks_for_tests.h"
#include "jvm/entry_call.h"
#include "jvm/payload_classes.h"
#include "jvm/vm_create.h"
#include "jvm/vm_options.h"
#include "jvm/vm_state.h"

namespace fs = std::filesystem;

namespace {

// The caller's hooks, which create_vm passes on as they are: the launch's
// lead out of the process, these only as far as a VM here calls them.
void HULL_STDCALL test_exit_hook(int32_t status) { exit(status); }
void HULL_STDCALL test_abort_hook() { abort(); }
int32_t HULL_STDCALL test_vfprintf_hook(void*, const char* format8, va_list args) { return vprintf(format8, args); }

std::u16string text(const char16_t* s) { return s ? std::u16string(s) : u"(null)"; }

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) h += std::string{digits[c >> 4], digits[c & 15]};
  return h;
}

std::string pointer_text(const void* p) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%08llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return buffer;
}

class Vm : public testing::Test {
 protected:
  std::u16string dir_, log_;
  std::vector<std::u16string> libraries_;
  char16_t* saved_heap_ = nullptr;

  void SetUp() override {
    dir_ = fresh_temp_dir("vm");
    ASSERT_FALSE(dir_.empty());
    log_ = dir_ + u"\\standin.log";
    SetEnvironmentVariableW(L"HULL_STANDIN_LOG", w(log_));
    SetEnvironmentVariableW(L"HULL_STANDIN_SCRIPT", nullptr);
    saved_heap_ = heap_size_text;
    heap_size_text = copy_text(u"256");
  }
  void TearDown() override {
    java_vm = nullptr;
    main_env = nullptr;
    thread_dump_entry = nullptr;
    resource_registry = nullptr;
    trace_flag = 0;
    forwarded_flag = 0;
    heap_size_text = saved_heap_;
    for (const std::u16string& lib : libraries_)
      if (HMODULE m = GetModuleHandleW(w(lib))) FreeLibrary(m);
    SetEnvironmentVariableW(L"HULL_STANDIN_LOG", nullptr);
    SetEnvironmentVariableW(L"HULL_STANDIN_SCRIPT", nullptr);
    std::error_code ignored;
    fs::remove_all(fs::path(w(dir_)), ignored);
  }

  // A fresh copy of the stand-in as <dir>\<name>\bin\client\jvm.dll: each
  // copy is a module of its own, with no VM made yet.
  std::u16string runtime(const std::u16string& name) {
    fs::path client = fs::path(w(dir_)) / w(name) / "bin" / "client";
    fs::create_directories(client);
    fs::copy_file(fs::path(w(helper_dir())) / "tests" / "standin" / "jvm.dll", client / "jvm.dll");
    libraries_.push_back((client / "jvm.dll").u16string());
    return libraries_.back();
  }
  void script(const char* s) { SetEnvironmentVariableA("HULL_STANDIN_SCRIPT", s); }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::string all = read_all(log_), line;
    for (char c : all) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
  // The logged lines that start with one of the words.
  std::vector<std::string> logged(std::initializer_list<const char*> words) {
    std::vector<std::string> hits;
    for (const std::string& l : log_lines())
      for (const char* word : words)
        if (l.rfind(word, 0) == 0) hits.push_back(l);
    return hits;
  }
  // The option texts the VM was given, in order.
  std::vector<std::string> option_texts() {
    std::vector<std::string> texts;
    for (const std::string& l : logged({"option "})) texts.push_back(l.substr(l.find(" text=") + 6));
    return texts;
  }

  char16_t* create(const std::u16string& lib, const char16_t* extra = nullptr) {
    return create_vm(lib.c_str(), u"C:\\app\\a.jar", u"C:\\app\\lib", extra, u"C:\\My App", u"C:\\res",
                     {&test_exit_hook, &test_abort_hook, &test_vfprintf_hook});
  }
};

// The entry as the launch makes and calls it, without the control channel
// the launch starts between the two steps.
char16_t* run_entry(int32_t argc, char16_t** argv, const char16_t* lib, const char* settings8,
                    const char16_t* z_list16, const char16_t* module_path16, const char16_t* resource_dir16) {
  EntryCall call;
  char16_t* error = prepare_entry(argc, argv, lib, settings8, z_list16, module_path16, resource_dir16, &call);
  return error ? error : call_entry(call, lib);
}

std::u16string current_directory() {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

TEST_F(Vm, SixOptionsInTheirOrderAndTheLibraryLoadedFromItsBinDirectory) {
  std::u16string lib = runtime(u"rt");
  std::u16string bin = lib.substr(0, lib.rfind(u"\\client\\"));
  std::u16string before = current_directory();
  heap_size_text = copy_text(u"512");
  ASSERT_EQ(text(create(lib)), u"(null)");

  EXPECT_EQ(option_texts(), (std::vector<std::string>{"-Djava.class.path=C:\\app\\a.jar",
                                                      "-Djava.library.path=C:\\app\\lib", "exit", "abort",
                                                      "vfprintf", "-Xmx512m"}));
  std::vector<std::string> created = logged({"JNI_CreateJavaVM version"});
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].find("JNI_CreateJavaVM version=0x10002 options=6 ignoreUnrecognized=1 current_dir=" +
                            to_8(before)),
            0u);
  // The hooks are the caller's (here the test's own), and the stand-in
  // calls them stdcall.
  EXPECT_EQ(logged({"hooks "}), (std::vector<std::string>{"hooks exit=" + pointer_text(reinterpret_cast<void*>(&test_exit_hook)) +
                                                          " abort=" + pointer_text(reinterpret_cast<void*>(&test_abort_hook)) +
                                                          " vfprintf=" + pointer_text(reinterpret_cast<void*>(&test_vfprintf_hook))}));
  // Both directories were the bin directory while it loaded, and are back.
  EXPECT_EQ(logged({"loaded with"}),
            (std::vector<std::string>{"loaded with current_dir=" + to_8(bin) + " dll_dir=" + to_8(bin)}));
  EXPECT_EQ(current_directory(), before);
  wchar_t dll_dir[MAX_PATH];
  EXPECT_EQ(GetDllDirectoryW(MAX_PATH, dll_dir), 0u);

  EXPECT_NE(java_vm, nullptr);
  EXPECT_NE(main_env, nullptr);
  HMODULE module = GetModuleHandleW(w(lib));
  EXPECT_EQ(reinterpret_cast<void*>(thread_dump_entry),
            reinterpret_cast<void*>(GetProcAddress(module, DUMP_EXPORT_NAME)));
}

// Without a library path the option is left out, not passed empty: the
// JDK would read an empty one as the current directory.
TEST_F(Vm, AnEmptyLibraryPathIsNoOption) {
  const char16_t* empty_paths[] = {u"", nullptr};
  for (const char16_t* b : empty_paths) {
    DeleteFileW(w(log_));
    java_vm = nullptr;
    heap_size_text = copy_text(u"64");
    std::u16string lib = runtime(b ? u"rt_empty" : u"rt_none");
    ASSERT_EQ(text(create_vm(lib.c_str(), u"C:\\app\\a.jar", b, u"-Dx=1", u"C:\\My App", u"C:\\res",
                                   {&test_exit_hook, &test_abort_hook, &test_vfprintf_hook})), u"(null)");
    EXPECT_EQ(option_texts(), (std::vector<std::string>{"-Djava.class.path=C:\\app\\a.jar", "exit", "abort",
                                                        "vfprintf", "-Xmx64m", "-Dx=1"}))
        << (b ? "empty" : "none");
    EXPECT_EQ(logged({"JNI_CreateJavaVM version=0x10002 options=6 "}).size(), 1u);
  }
}

// Tokens are replaced before the text is split: a directory with a blank
// stays one option only inside quotes.
TEST_F(Vm, ExtraOptionsAreSplitAfterTheirTokensAreReplaced) {
  std::u16string lib = runtime(u"Rt");
  std::u16string home = lib.substr(0, lib.rfind(u"\\bin\\"));
  ASSERT_EQ(text(create(lib, u"-Da=\"x y\"  -Dq=\\\"q\\\" \"-De=%EXEDIR%\\e\" -Dr=%RESDIR%%RESDIR% "
                             u"-Dh=%JAVAHOME%\\lib -Dsplit=%EXEDIR%")),
            u"(null)");
  std::vector<std::string> texts = option_texts();
  ASSERT_EQ(texts.size(), 13u);
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 6, texts.end()),
            (std::vector<std::string>{"-Da=x y", "-Dq=\"q\"", "-De=C:\\My App\\e", "-Dr=C:\\resC:\\res",
                                      "-Dh=" + to_8(home) + "\\lib", "-Dsplit=C:\\My", "App"}));
  EXPECT_NE(logged({"JNI_CreateJavaVM version=0x10002 options=13 "}).size(), 0u);
}

// A module option written as java's users write it, its value the next
// word, reaches the VM joined by '=', as java passes it; -p is
// --module-path. One already joined, or last with no value, stays as it is.
TEST_F(Vm, ModuleOptionsTakeTheNextWordAsTheirValue) {
  ASSERT_EQ(text(create(runtime(u"rtm"), u"--module-path C:\\fx\\lib --add-modules javafx.controls,javafx.fxml "
                                         u"-p C:\\m --add-opens=a/b=ALL-UNNAMED -Dx=1 --add-exports")),
            u"(null)");
  std::vector<std::string> texts = option_texts();
  ASSERT_EQ(texts.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 6, texts.end()),
            (std::vector<std::string>{"--module-path=C:\\fx\\lib", "--add-modules=javafx.controls,javafx.fxml",
                                      "--module-path=C:\\m", "--add-opens=a/b=ALL-UNNAMED", "-Dx=1",
                                      "--add-exports"}));
}

TEST_F(Vm, MoreThan94ExtraOptionsAreRefusedBeforeTheLibraryLoads) {
  std::u16string many;
  for (int i = 0; i < 94; ++i) many += u"-Dk" + u16(std::to_string(i)) + u"=v ";
  ASSERT_EQ(text(create(runtime(u"rt94"), many.c_str())), u"(null)");
  EXPECT_EQ(option_texts().size(), 100u);
  EXPECT_EQ(option_texts().back(), "-Dk93=v");

  DeleteFileW(w(log_));
  java_vm = nullptr;
  std::u16string more = many + u"-Dlast=v";
  EXPECT_EQ(text(create(runtime(u"rt95"), more.c_str())),
            u"98 The package is badly assembled: its settings give 95 JVM options, and at most 94 are accepted.");
  EXPECT_EQ(GetFileAttributesW(w(log_)), INVALID_FILE_ATTRIBUTES) << "the library was loaded";
}

TEST_F(Vm, EachFailureHasItsMessage) {
  std::u16string missing = dir_ + u"\\none\\bin\\client\\jvm.dll";
  // A library that loads and is no JVM.
  fs::path other = fs::path(w(dir_)) / "other" / "bin" / "client";
  fs::create_directories(other);
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  fs::copy_file(fs::path(system) / "version.dll", other / "jvm.dll");
  std::u16string not_a_vm = (other / "jvm.dll").u16string();
  libraries_.push_back(not_a_vm);

  EXPECT_EQ(text(create(u"C:\\jvm.dll")),
            u"30 The Java runtime library C:\\jvm.dll does not lie in a runtime's bin directory, so it cannot be used.");
  EXPECT_EQ(text(create(u"\\bin\\jvm.dll")).substr(0, 3), u"30 ");
  EXPECT_EQ(text(create(missing)),
            u"31 The Java runtime library " + missing + u" could not be loaded, or it is not a Java VM.");
  EXPECT_EQ(text(create(not_a_vm)),
            u"31 The Java runtime library " + not_a_vm + u" could not be loaded, or it is not a Java VM.");
  EXPECT_TRUE(log_lines().empty()) << "nothing reached a stand-in so far";

  script("create=-6");
  std::u16string lib = runtime(u"rt");
  EXPECT_EQ(text(create(lib)), u"40 The Java VM could not be created (error -6) with " + lib + u".");
  EXPECT_EQ(java_vm, nullptr);
  // A heap beyond what a 32-bit process holds is named as the likely cause
  // there; a 64-bit VM, or a share of memory, has no such bound.
  for (const char16_t* heap : {u"4096", u"1537", u"1536", u"90%"}) {
    heap_size_text = copy_text(heap);
    const bool named = sizeof(void*) == 4 && (heap == std::u16string(u"4096") || heap == std::u16string(u"1537"));
    EXPECT_EQ(text(create(lib)), u"40 The Java VM could not be created (error -6) with " + lib + u"." +
                                     (named ? u" It was asked for a heap of " + std::u16string(heap) +
                                                  u" MiB, and a 32-bit Java VM can have at most about 1536 MiB: give "
                                                  u"--hull-heap= (or the heap.mb setting) less."
                                            : u""))
        << std::string(heap, heap + std::char_traits<char16_t>::length(heap));
  }
  EXPECT_NE(thread_dump_entry, nullptr) << "looked up before the creation";
}

// The code page of this Wine prefix is 1252: the euro sign has a byte of
// its own there (0x80), where the low byte of its unit (0xAC) is another
// letter; Cyrillic has none, so a path in it goes in its short form.
TEST_F(Vm, OptionTextsReachTheVmInTheSystemCodePage) {
  ASSERT_EQ(GetACP(), 1252u);
  const auto bytes = [](const std::u16string& option) {
    char* t = vm_option_text(option.c_str());
    std::string b = t;
    tracked_free(t, __LINE__);
    return b;
  };
  EXPECT_EQ(hex_of(bytes(u"-Dx=\u20ac\u00e9")), "2d44783d80e9");

  std::u16string cyrillic = dir_ + u"\\\u0414\u043c\u0438\u0442\u0440\u0438\u0439 P";
  ASSERT_TRUE(CreateDirectoryW(w(cyrillic), nullptr));
  std::string option = bytes(u"-Djava.class.path=" + cyrillic + u"\\lib\\a.jar;C:\\plain;" + cyrillic);
  std::string element = option.substr(option.rfind(';') + 1);
  EXPECT_EQ(option.find('?'), std::string::npos) << option;
  EXPECT_EQ(option, "-Djava.class.path=" + element + "\\lib\\a.jar;C:\\plain;" + element);
  // The short form names the same directory.
  wchar_t long_form[MAX_PATH];
  std::u16string short16 = u16(element);
  ASSERT_GT(GetLongPathNameW(w(short16), long_form, MAX_PATH), 0u) << element;
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(long_form)), cyrillic);

  // A path that does not exist has no short form: the default character.
  EXPECT_EQ(bytes(u"-Dp=C:\\no\\\u0416"), "-Dp=C:\\no\\?");
}

const char16_t EXE[] = u"C:\\app\\App.exe";

// The classes and resources of the blocks, in table order, through the
// Java side's loader (told the executable, its classes' code source) and
// registry.
TEST_F(Vm, ClassesAndResourcesReachTheVmInTableOrder) {
  std::vector<std::vector<uint8_t>> blocks = {
      file_block('F', u"conf/app.properties", {0}),
      file_block('B', u"demo/Main.class", {0xCA, 0xFE, 0xBA}),
      file_block('b', u"img/logo.png", {9, 8}),
      file_block('b', u"demo/Res.class", {4}),
      file_block('B', u"notes.txt", {5}),
      file_block('b', u".class", {6}),
      file_block('b', u"a.CLASS", {7}),
      file_block('b', u"p/\u00dcn\u20ac.class", {8}),
      block_of('Z', {1, 2, 3}),
      file_block('b', u"img/logo.png", {10}),
  };
  std::u16string lib = runtime(u"rt");
  ASSERT_EQ(text(create(lib)), u"(null)");
  ASSERT_EQ(text(define_payload(table_of(blocks).data(), int32_t(blocks.size()), lib.c_str(), EXE)), u"(null)");
  const std::string loader = "loader=other:java/lang/ClassLoader";
  const std::string registry = "resource object:hull/boot/Resources string:";
  EXPECT_EQ(logged({"define ", "DefineClass", "resource", "FindClass", "GetStaticMethodID", "loader for",
                    "GetMethodID class:java/lang/ClassLoader", "NewObject"}),
            (std::vector<std::string>{
                "FindClass hull/boot/Loader",
                "GetStaticMethodID class:hull/boot/Loader loader (Ljava/lang/String;)Ljava/lang/ClassLoader;",
                "loader for string:C:\\app\\App.exe",
                "GetMethodID class:java/lang/ClassLoader define (Ljava/lang/String;[B)Ljava/lang/Class;",
                "FindClass hull/boot/Resources",
                "NewObject class:hull/boot/Resources <init> ()V",
                "define demo/Main " + loader + " length=3 bytes=cafeba",
                registry + "img/logo.png length=2 bytes=0908",
                "define demo/Res " + loader + " length=1 bytes=04",
                "define  " + loader + " length=1 bytes=06",
                registry + "a.CLASS length=1 bytes=07",
                "define p/\xc3\x9cn\xe2\x82\xac " + loader + " length=1 bytes=08",
                registry + "img/logo.png length=1 bytes=0a",
            }));
  EXPECT_NE(resource_registry, nullptr);
}

TEST_F(Vm, WithoutALoaderNoClassIsDefined) {
  std::vector<std::vector<uint8_t>> blocks = {file_block('B', u"demo/Main.class", {1})};
  for (const char* s : {"no_loader", "missing=hull/boot/Loader"}) {
    script(s);
    java_vm = nullptr;
    std::u16string lib = runtime(u16(s).substr(0, 7));
    ASSERT_EQ(text(create(lib)), u"(null)") << s;
    EXPECT_EQ(text(define_payload(table_of(blocks).data(), 1, lib.c_str(), EXE)),
              u"97 The package is badly assembled: its Java class loader cannot be found.")
        << s;
  }
  EXPECT_TRUE(logged({"define ", "FindClass hull/boot/Resources"}).empty());
  // The failed look-up's exception is described, not left pending.
  EXPECT_EQ(logged({"ExceptionDescribe"}),
            (std::vector<std::string>{"ExceptionDescribe other:java/lang/NoClassDefFoundError"}));
}

// A refused class is described and named, and nothing runs after it with
// its exception pending (the stand-in would end the process with 71).
TEST_F(Vm, ARefusedClassIsDescribedAndNamed) {
  script("define_fail=demo/Bad");
  std::vector<std::vector<uint8_t>> blocks = {file_block('B', u"demo/Good.class", {1}),
                                              file_block('B', u"demo/Bad.class", {2}),
                                              file_block('B', u"demo/Later.class", {3})};
  std::u16string lib = runtime(u"rt");
  ASSERT_EQ(text(create(lib)), u"(null)");
  EXPECT_EQ(text(define_payload(table_of(blocks).data(), 3, lib.c_str(), EXE)),
            u"32 The Java runtime " + lib +
                u" cannot load the application's class demo.Bad; the application may need a newer Java runtime.");
  std::vector<std::string> calls = logged({"define ", "ExceptionDescribe"});
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].find("define demo/Bad "), 0u);
  EXPECT_EQ(calls[2], "ExceptionDescribe other:java/lang/ClassFormatError");
}

// A class whose supertype is missing (JavaFX's, without its modules) is
// said to be so, described above the message: no newer runtime would help.
TEST_F(Vm, AClassWithoutItsSupertypeIsNoRuntimeProblem) {
  script("no_super=demo/Fx");
  std::vector<std::vector<uint8_t>> blocks = {file_block('B', u"demo/Fx.class", {1})};
  std::u16string lib = runtime(u"rt");
  ASSERT_EQ(text(create(lib)), u"(null)");
  EXPECT_EQ(text(define_payload(table_of(blocks).data(), 1, lib.c_str(), EXE)),
            u"52 The application's class demo.Fx cannot be defined: a class it extends or implements is missing "
            u"(above). A JavaFX application needs JavaFX's modules, given in jvm.options "
            u"(--module-path DIR --add-modules javafx.controls).");
  EXPECT_EQ(logged({"ExceptionDescribe"}), std::vector<std::string>{"ExceptionDescribe other:java/lang/NoClassDefFoundError"});
}

TEST_F(Vm, WithoutARegistryResourcesAreNotRegistered) {
  script("missing=hull/boot/Resources");
  std::vector<std::vector<uint8_t>> blocks = {file_block('b', u"a.txt", {1}), file_block('b', u"A.class", {2})};
  std::u16string lib = runtime(u"rt");
  ASSERT_EQ(text(create(lib)), u"(null)");
  EXPECT_EQ(text(define_payload(table_of(blocks).data(), 2, lib.c_str(), EXE)), u"(null)");
  EXPECT_EQ(resource_registry, nullptr);
  EXPECT_TRUE(logged({"resource", "GetObjectClass object:"}).empty());
  EXPECT_EQ(logged({"define "}).size(), 1u);
}

// Each scripted end of the entry method and of main, on a VM of its own.
// A clean end and an uncaught exception end as java ends: the main thread
// detaches (which hands the exception to its handler), then the VM is
// destroyed; a returned text leaves the VM as it is.
TEST_F(Vm, EachEndOfTheEntryGivesItsResult) {
  const std::u16string uncaught = u"50 The application ended with an uncaught Java exception (Java runtime LIB).";
  const struct {
    const char* script;
    std::u16string result;
    bool destroyed;
    bool main_called;
  } cases[] = {
      {"entry=text:77 Custom failure", u"77 Custom failure", false, false},
      {"entry=text:", u"", false, false},
      {"entry=null", u"(null)", true, false},
      {"", u"(null)", true, false},
      {"entry=throw", uncaught, true, false},
      // The exception wins over a returned text, which is not read.
      {"entry=text:12 x|throw", uncaught, true, false},
      {"missing=hull/boot/Main", u"33 The Java runtime LIB cannot find the application's start class or its entry method.", false, false},
      // The array is never made without its element class.
      {"missing=java/lang/Object", u"33 The Java runtime LIB cannot find the application's start class or its entry method.", false, false},
      // The entry names the main class: the launcher calls its main.
      {"entry=main:demo/Main", u"(null)", true, true},
      {"entry=main:demo/Main;main=throw:java/lang/IllegalStateException", uncaught, true, true},
  };
  int serial = 0;
  for (const auto& c : cases) {
    DeleteFileW(w(log_));
    script(c.script);
    java_vm = nullptr;
    std::u16string lib = runtime(u"rt" + u16(std::to_string(++serial)));
    ASSERT_EQ(text(create(lib)), u"(null)") << c.script;
    ASSERT_EQ(text(define_payload(nullptr, 0, lib.c_str(), EXE)), u"(null)") << c.script;
    std::u16string expected = c.result;
    size_t at = expected.find(u"LIB");
    if (at != std::u16string::npos) expected.replace(at, 3, lib);
    EXPECT_EQ(text(run_entry(0, nullptr, lib.c_str(), "k=v\n", u"", u"C:\\app\\App.exe", u"C:\\res")), expected)
        << c.script;
    const std::vector<std::string> none, ended = {"DetachCurrentThread", "DestroyJavaVM"};
    EXPECT_EQ(logged({"DetachCurrentThread", "DestroyJavaVM"}), c.destroyed ? ended : none) << c.script;
    if (c.destroyed) {
      EXPECT_EQ(java_vm, nullptr) << c.script;
    }
    EXPECT_EQ(logged({"GetStringChars"}).size(), 0u);
    const std::vector<std::string> main_call = {"CallStaticVoidMethod class:demo/Main main ([Ljava/lang/String;)V"};
    EXPECT_EQ(logged({"CallStaticVoidMethod"}), c.main_called ? main_call : none) << c.script;
    EXPECT_EQ(logged({"uncaught"}).size(), c.result == uncaught ? 1u : 0u) << c.script;
  }
}

// The entry's mainType() names the form of main, and main is called in it
// as java calls it: static or on an instance made by the constructor
// without arguments, with the user's arguments or none; or java's JavaFX
// helper's, once told the main class.
TEST_F(Vm, TheEntrysMainTypeNamesHowMainIsCalled) {
  const std::string ask = "CallStaticIntMethod class:hull/boot/Main mainType ()I";
  const struct {
    int type;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {ask, "CallStaticVoidMethod class:demo/Main main ([Ljava/lang/String;)V", "main argument 0 string:one"}},
      {1, {ask, "CallStaticVoidMethod class:demo/Main main ()V"}},
      {2, {ask, "NewObject class:demo/Main <init> ()V", "CallVoidMethod object:demo/Main main ([Ljava/lang/String;)V",
           "main argument 0 string:one"}},
      {3, {ask, "NewObject class:demo/Main <init> ()V", "CallVoidMethod object:demo/Main main ()V"}},
      // A JavaFX application: java's helper is told its class, then its main runs.
      {4, {ask, "CallStaticVoidMethod class:sun/launcher/LauncherHelper$FXHelper setFXLaunchParameters "
                "(Ljava/lang/String;I)V", "with string:demo.Main 1",
           "CallStaticVoidMethod class:sun/launcher/LauncherHelper$FXHelper main ([Ljava/lang/String;)V",
           "main argument 0 string:one"}},
  };
  int serial = 0;
  for (const auto& c : cases) {
    DeleteFileW(w(log_));
    script(("entry=main:demo/Main;main=print:main ran;main_type=" + std::to_string(c.type)).c_str());
    java_vm = nullptr;
    std::u16string lib = runtime(u"mt" + u16(std::to_string(++serial)));
    ASSERT_EQ(text(create(lib)), u"(null)");
    ASSERT_EQ(text(define_payload(nullptr, 0, lib.c_str(), EXE)), u"(null)");
    char16_t one[] = u"one";
    char16_t* argv[] = {one};
    EXPECT_EQ(text(run_entry(1, argv, lib.c_str(), "\nmain.class=demo.Main\n", u"", u"C:\\app\\App.exe", u"C:\\res")),
              u"(null)")
        << c.type;
    EXPECT_EQ(logged({"CallStaticIntMethod", "NewObject class:demo", "CallVoidMethod", "CallStaticVoidMethod",
                      "main argument", "with "}),
              c.calls)
        << c.type;
    EXPECT_EQ(logged({"main step"}).size(), 1u) << c.type;
  }
}

// Elements 0 to 5 and the user's arguments; the flags give D before V.
// main gets the user's arguments alone.
TEST_F(Vm, TheArgumentArrayDescribesTheLaunch) {
  script("entry=main:app/Main");
  const struct {
    uint8_t trace, forward;
    const char* flags;
  } flags[] = {{0, 0, ""}, {1, 0, "D"}, {0, 1, "V"}, {1, 1, "DV"}};
  char16_t one[] = u"one", two[] = u"two words", three[] = u"\u00e9\u20ac";
  char16_t* argv[] = {one, two, three};
  int serial = 0;
  for (const auto& f : flags) {
    DeleteFileW(w(log_));
    java_vm = nullptr;
    std::u16string lib = runtime(u"rt" + u16(std::to_string(++serial)));
    ASSERT_EQ(text(create(lib)), u"(null)");
    ASSERT_EQ(text(define_payload(nullptr, 0, lib.c_str(), EXE)), u"(null)");
    trace_flag = f.trace;
    forwarded_flag = f.forward;
    // Settings bytes above 0x7F are Latin-1 to the launcher: é is 0xE9.
    char16_t* r = run_entry(3, argv, lib.c_str(), "app.tag=caf\xe9", u"4096,8192", u"C:\\app\\App.exe", u"C:\\res");
    trace_flag = 0;
    forwarded_flag = 0;
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(logged({"NewObjectArray", "argument"}),
              (std::vector<std::string>{"NewObjectArray 9 class:java/lang/Object", std::string("argument 0 string:") + f.flags,
                                        "argument 1 string:C:\\app\\App.exe", "argument 2 string:C:\\res",
                                        "argument 3 string:app.tag=caf\xc3\xa9", "argument 4 string:4096,8192",
                                        "argument 5 object:hull/boot/Resources", "argument 6 string:one",
                                        "argument 7 string:two words", "argument 8 string:\xc3\xa9\xe2\x82\xac",
                                        "NewObjectArray 3 class:java/lang/String"}))
        << f.flags;
    EXPECT_EQ(logged({"main argument"}),
              (std::vector<std::string>{"main argument 0 string:one", "main argument 1 string:two words",
                                        "main argument 2 string:\xc3\xa9\xe2\x82\xac"}))
        << f.flags;
  }
}

}  // namespace
