// A JVM library of our own for the tests: at its boundary it looks like a
// real Windows jvm.dll of its build's bitness (same exports, stdcall on
// 32 bits, the function tables of jni.h), inside it only records what it is
// asked and plays a script.
//
// Log: every call, one line, appended to the file named by HULL_STANDIN_LOG.
// Script: HULL_STANDIN_SCRIPT, or else standin.txt beside the DLL, as
// "key=value" items separated by ';' (docs/testing.md, "The stand-in JVM library").
#include <jni.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "standin_call.h"

namespace {

// ---- log -----------------------------------------------------------------

CRITICAL_SECTION log_lock;
// An empty path switches logging off. standin_create_vm fills it from the environment, so nothing
// logged before that call reaches a file.
char log_path[MAX_PATH];

// Opens, appends and closes for each line, so that every line is already in the file if the
// process ends right after it, as fail does. The lock keeps lines from different threads whole;
// DllMain must have initialised it first.
void log_line(const char* format, ...) {
  if (!log_path[0]) return;
  char line[8192];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(line, sizeof line - 2, format, ap);
  va_end(ap);
  // vsnprintf returns the length the whole text would have had, or a negative number on error.
  // Either way n is cut to 8190, so that the newline and the n + 1 bytes written stay inside the
  // 8192-byte buffer.
  if (n < 0 || n > static_cast<int>(sizeof line) - 2) n = sizeof line - 2;
  line[n] = '\n';
  EnterCriticalSection(&log_lock);
  if (FILE* f = fopen(log_path, "ab")) {
    fwrite(line, 1, n + 1, f);
    fclose(f);
  }
  LeaveCriticalSection(&log_lock);
}

// Ends the whole process, so callers write no code for the case after it. The message goes to the
// log and to standard error, which means a test without a log still sees the reason.
[[noreturn]] void fail(const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  log_line("FAIL %s", text);
  fprintf(stderr, "standin jvm: %s\n", text);
  fflush(stderr);
  // A distinct code, so that a test sees the stand-in refused, not a crash.
  ExitProcess(71);
}

// Hooks the VM calls must pop their own arguments, as the JNI declares them.
StackWord checked_stdcall(const void* fn, const StackWord* args, int n, const char* what) {
  StackWord result;
  if (!stdcall_balanced(fn, args, n, &result))
    fail("the %s left the stack unbalanced: declared without JNICALL (cdecl instead of stdcall)?", what);
  return result;
}

// Only made when there is a log to write it to: a timing run has none.
std::string hex(const void* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  if (!log_path[0]) return s;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    // High half of the byte first: 0xCA becomes "ca".
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// ---- script --------------------------------------------------------------

struct Script {
  int create_result = 0;
  std::vector<std::string> entry;       // steps of the entry call
  std::vector<std::string> main;        // steps of main, when the entry names a main class
  std::vector<std::string> agent;       // steps of java.instrument's loadAgent, the main jar's agent
  std::string version = "1.8.0_standin";  // the java.version it reports
  std::vector<std::string> define_fail; // classes whose DefineClass fails
  std::vector<std::string> too_new;     // classes DefineClass refuses as for a newer Java
  std::vector<std::string> no_super;    // classes DefineClass refuses for a missing supertype
  std::vector<std::string> missing;     // classes FindClass does not find
  bool no_loader = false;               // the loader provider's method returns null
  int main_type = 0;                    // what the entry's mainType() answers
  long default_stack = 0;               // the stack size the 1.1 defaults answer (HotSpot's 0 on Windows)
};
// Replaced as a whole at each creation call, so no setting survives from an earlier one.
Script script;

// Keeps empty parts: "a;;b" gives "a", "" and "b", and an empty text gives one empty part. Hence
// "entry=" is not an empty list but one empty step, which play refuses as unknown.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(sep, start);
    // For the last part end is npos, and substr cuts the huge count down to what is left of the
    // text.
    parts.push_back(s.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The environment variable wins over the file. An empty result means no script, and then the
// defaults of Script hold.
std::string script_text(HMODULE self) {
  char buffer[4096];
  DWORD n = GetEnvironmentVariableA("HULL_STANDIN_SCRIPT", buffer, sizeof buffer);
  // The call returns 0 for a variable that is unset or empty, and the size it needs when the
  // buffer is too small. In both cases the buffer holds no usable text and the search goes on to
  // the file.
  if (n > 0 && n < sizeof buffer) return buffer;
  char path[MAX_PATH];
  n = GetModuleFileNameA(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "";
  char* slash = strrchr(path, '\\');
  if (!slash) return "";
  // Overwrites the DLL's own file name after the last backslash, which leaves its directory in
  // front.
  strcpy(slash + 1, "standin.txt");
  std::string text;
  if (FILE* f = fopen(path, "rb")) {
    size_t got = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    text.assign(buffer, got);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void read_script(HMODULE self) {
  script = Script();
  std::string text = script_text(self);
  if (text.empty()) return;
  for (const std::string& item : split(text, ';')) {
    size_t eq = item.find('=');
    std::string key = item.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (key == "create") script.create_result = atoi(value.c_str());
    else if (key == "default_stack") script.default_stack = atol(value.c_str());
    else if (key == "entry") script.entry = split(value, '|');
    else if (key == "main") script.main = split(value, '|');
    else if (key == "agent") script.agent = split(value, '|');
    else if (key == "version") script.version = value;
    else if (key == "define_fail") script.define_fail = split(value, ',');
    else if (key == "too_new") script.too_new = split(value, ',');
    else if (key == "no_super") script.no_super = split(value, ',');
    else if (key == "missing") script.missing = split(value, ',');
    else if (key == "no_loader") script.no_loader = true;
    else if (key == "main_type") script.main_type = atoi(value.c_str());
    else if (!key.empty()) fail("unknown script key '%s'", key.c_str());
  }
}

// ---- objects -------------------------------------------------------------

enum class Kind { class_, string, object_array, byte_array, object, throwable, loader };

// The address of an Object is the jobject handed to the caller, and kind tells which of the other
// fields are in use. Objects are never deleted, so a handle stays usable for the life of the
// process, whatever references the caller releases.
struct Object {
  Kind kind;
  std::string name;               // class name, or the class of an object
  std::u16string units;           // string
  std::vector<jobject> elements;  // object array
  std::vector<jbyte> bytes;       // byte array
  // Kept in the object so that the pointer GetStringUTFChars returns outlives the call. The next
  // such call for the same string replaces it.
  std::string utf;                // modified UTF-8 copy handed out
};

// The address of a Method is the jmethodID. The call functions choose what to do by its signature
// and name, so both must be stored exactly as the caller gave them.
struct Method {
  std::string class_name, name, signature;
  bool is_static;
};

// Only a cast: it passes null through and cannot detect a foreign pointer, so callers test for
// null first where null is a legal argument.
Object* object(jobject o) { return reinterpret_cast<Object*>(o); }

jobject make(Kind kind, const std::string& name) {
  Object* o = new Object();
  o->kind = kind;
  o->name = name;
  return reinterpret_cast<jobject>(o);
}

// Modified UTF-8 of a UTF-16 text, as the log shows strings.
std::string utf8_of(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    // Zero is left out here and falls to the two-byte form C0 80, so the result never contains a
    // zero byte and can be handed out as a C string. In the two-byte form 0xE9 becomes C3 A9.
    if (c >= 1 && c <= 0x7F) {
      out += static_cast<char>(c);
    } else if (c <= 0x7FF) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Each UTF-16 unit is encoded alone, so half of a surrogate pair takes three bytes of its
      // own: 0xD83D becomes ED A0 BD. This is what sets modified UTF-8 apart from standard UTF-8,
      // which uses four bytes for the pair.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The one form in which objects appear in the log and in messages; tests that compare log lines
// depend on these prefixes. Null is allowed. Arrays, throwables and loaders share "other:".
std::string describe(jobject o) {
  if (!o) return "null";
  Object* p = object(o);
  switch (p->kind) {
    case Kind::string: return "string:" + utf8_of(p->units);
    case Kind::object: return "object:" + p->name;
    case Kind::class_: return "class:" + p->name;
    default: return "other:" + p->name;
  }
}

// ---- VM state ------------------------------------------------------------

JNINativeInterface_ env_table;
JNIInvokeInterface_ vm_table;
JNIEnv_ env_value;
JavaVM_ vm_value;
// Set by standin_create_vm and cleared by DestroyJavaVM. While it is false, attaching and GetEnv
// are refused.
bool vm_exists;
// As in a real VM, an exception is pending on the thread that caused it: a
// dump on the control thread must not see the main thread's.
thread_local jobject pending = nullptr;
// Addresses from the "exit", "abort" and "vfprintf" options of the latest creation call; null when
// the option was not given.
void* exit_hook;
void* abort_hook;
void* vfprintf_hook;
// Stored by DllMain, because script_text needs it to find the directory of this DLL and not that
// of the executable.
HMODULE self_module;

// The JNI forbids nearly every call while an exception is pending; a real VM
// goes on in undefined ways, the stand-in stops.
void require_no_pending(const char* function) {
  if (pending) fail("%s called with an exception pending (%s)", function, describe(pending).c_str());
}

// Prints through the VM's vfprintf hook, as a real VM prints its
// diagnostics; without the hook, to standard error.
void vm_print(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  if (vfprintf_hook) {
    // The hook gets the three arguments of vfprintf, one stack word each; va_list is a plain
    // pointer on Windows and fits. The hook reads from ap, so va_end has to wait until it has
    // returned.
    StackWord args[3] = {reinterpret_cast<StackWord>(stderr), reinterpret_cast<StackWord>(format),
                         reinterpret_cast<StackWord>(ap)};
    checked_stdcall(vfprintf_hook, args, 3, "vfprintf hook");
  } else {
    vfprintf(stderr, format, ap);
  }
  va_end(ap);
}

// ---- traps ---------------------------------------------------------------

[[noreturn]] void trap(const char* table, int slot) {
  fail("%s function slot %d is not implemented by the stand-in", table, slot);
}

// The slot number is part of the function itself, since the table passes no hint of which entry
// was called. The trap declares none of the slot's parameters, and so could not pop them in a
// 32-bit stdcall; that does not matter because trap does not return.
template <int N>
void JNICALL env_trap() { trap("JNIEnv", N); }
template <int N>
void JNICALL vm_trap() { trap("JavaVM", N); }

// Builds one trap per index and copies the array over the table, treating the struct as the row of
// pointers it is. The sequence must be exactly as long as the table, which the slot constants
// ensure.
template <int... N>
void fill_traps(void** slots, std::integer_sequence<int, N...>) {
  void* traps[] = {reinterpret_cast<void*>(&env_trap<N>)...};
  memcpy(slots, traps, sizeof traps);
}
template <int... N>
void fill_vm_traps(void** slots, std::integer_sequence<int, N...>) {
  void* traps[] = {reinterpret_cast<void*>(&vm_trap<N>)...};
  memcpy(slots, traps, sizeof traps);
}

// Taken from the jni.h of the build, so the number of traps follows that header's table, its
// reserved slots included.
constexpr int env_slots = sizeof(JNINativeInterface_) / sizeof(void*);
constexpr int vm_slots = sizeof(JNIInvokeInterface_) / sizeof(void*);

// ---- JNIEnv functions ----------------------------------------------------

jint JNICALL GetVersion(JNIEnv*) { return JNI_VERSION_1_8; }

// Every call makes a new object, even for the same name. Two classes are therefore compared by
// name and not by handle, as IsInstanceOf does.
jclass JNICALL FindClass(JNIEnv*, const char* name) {
  require_no_pending("FindClass");
  log_line("FindClass %s", name);
  // Names must match exactly, in the slash form the caller passes. The miss is reported as the JNI
  // does it, by a null result together with a pending exception, so the caller has to clear that
  // exception before its next lookup.
  for (const std::string& m : script.missing)
    if (m == name) {
      pending = make(Kind::throwable, "java/lang/NoClassDefFoundError");
      return nullptr;
    }
  return static_cast<jclass>(make(Kind::class_, name));
}

// The JNI's DefineClass and the loader's own define method: a class of
// the name, unless the script fails it.
jclass define_class(const char* how, const char* name, jobject loader, const jbyte* bytes, jsize length) {
  log_line("%s %s loader=%s length=%ld bytes=%s", how, name ? name : "(null)", describe(loader).c_str(),
           static_cast<long>(length), hex(bytes, length > 0 ? length : 0).c_str());
  for (const std::string& f : script.define_fail)
    if (name && f == name) {
      pending = make(Kind::throwable, "java/lang/ClassFormatError");
      return nullptr;
    }
  for (const std::string& f : script.too_new)
    if (name && f == name) {
      pending = make(Kind::throwable, "java/lang/UnsupportedClassVersionError");
      return nullptr;
    }
  for (const std::string& f : script.no_super)
    if (name && f == name) {
      pending = make(Kind::throwable, "java/lang/NoClassDefFoundError");
      return nullptr;
    }
  return static_cast<jclass>(make(Kind::class_, name ? name : ""));
}

jclass JNICALL DefineClass(JNIEnv*, const char* name, jobject loader, const jbyte* bytes, jsize length) {
  require_no_pending("DefineClass");
  return define_class("DefineClass", name, loader, bytes, length);
}

jclass JNICALL GetObjectClass(JNIEnv*, jobject o) {
  require_no_pending("GetObjectClass");
  log_line("GetObjectClass %s", describe(o).c_str());
  // For an object the name field already holds its class, so a string gives java/lang/String.
  return o ? static_cast<jclass>(make(Kind::class_, object(o)->name)) : nullptr;
}

// Succeeds for any name and signature, so no lookup here leaves a NoSuchMethodError. A null class
// gives an empty class name.
jmethodID method(jclass c, const char* name, const char* signature, bool is_static) {
  Method* m = new Method{c ? object(c)->name : "", name, signature, is_static};
  return reinterpret_cast<jmethodID>(m);
}

jmethodID JNICALL GetMethodID(JNIEnv*, jclass c, const char* name, const char* signature) {
  require_no_pending("GetMethodID");
  log_line("GetMethodID %s %s %s", describe(c).c_str(), name, signature);
  return method(c, name, signature, false);
}

jmethodID JNICALL GetStaticMethodID(JNIEnv*, jclass c, const char* name, const char* signature) {
  require_no_pending("GetStaticMethodID");
  log_line("GetStaticMethodID %s %s %s", describe(c).c_str(), name, signature);
  return method(c, name, signature, true);
}

Method* method_of(jmethodID m) { return reinterpret_cast<Method*>(m); }

// Plays the thread on which the exit hook runs. The code travels inside the thread's pointer
// parameter, which avoids sharing memory with the thread that waits.
DWORD WINAPI exit_from_other_thread(void* code) {
  log_line("exit hook called from another thread with %d", static_cast<int>(reinterpret_cast<intptr_t>(code)));
  // Going through uint32_t keeps the sign from spreading into a wider word: exit code -1 is passed
  // as 0xFFFFFFFF.
  StackWord args[1] = {static_cast<StackWord>(static_cast<uint32_t>(reinterpret_cast<intptr_t>(code)))};
  checked_stdcall(exit_hook, args, 1, "exit hook");
  fail("the exit hook returned");
}

// Anything but an object array, null included, is passed over without a line, so callers need not
// test first.
void log_elements(const char* what, jobject array) {
  if (!array || object(array)->kind != Kind::object_array) return;
  const std::vector<jobject>& e = object(array)->elements;
  for (size_t i = 0; i < e.size(); ++i) log_line("%s %u %s", what, static_cast<unsigned>(i), describe(e[i]).c_str());
}

// The entry call and main play the script's steps; for the entry the last
// step decides the result.
jobject play(const char* what, const std::vector<std::string>& steps) {
  jobject result = nullptr;
  for (const std::string& step : steps) {
    // Only the first colon separates, so "print:a:b" prints "a:b". Without a colon the whole step
    // is the verb and the value is empty.
    size_t colon = step.find(':');
    std::string verb = step.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
    log_line("%s step %s", what, step.c_str());
    if (verb == "main") {
      result = make(Kind::class_, value);
    } else if (verb == "text") {
      result = make(Kind::string, "java/lang/String");
      // One byte becomes one UTF-16 unit. The cast stops a char above 0x7F from being
      // sign-extended: the byte 0xE9 gives 0x00E9 and not 0xFFE9.
      for (char c : value) object(result)->units += static_cast<unsigned char>(c);
    } else if (verb == "null") {
      result = nullptr;
    } else if (verb == "throw") {
      // Only marks the exception as pending on this thread; later steps still run and an earlier
      // result is kept. The caller finds it afterwards through ExceptionCheck or
      // ExceptionOccurred.
      pending = make(Kind::throwable, value.empty() ? "java/lang/RuntimeException" : value);
    } else if (verb == "print") {
      vm_print("%s\n", value.c_str());
    } else if (verb == "sleep") {
      // The value is in milliseconds.
      Sleep(atoi(value.c_str()));
    } else if (verb == "exit") {
      if (!exit_hook) fail("entry step exit without an exit hook");
      intptr_t code = atoi(value.c_str());
      // The hook is called from a second thread while this one stays inside the entry call or
      // main, so the hook has to end the process without waiting for this thread to come back.
      HANDLE t = CreateThread(nullptr, 0, exit_from_other_thread, reinterpret_cast<void*>(code), 0, nullptr);
      if (!t) fail("no thread for the exit hook");
      // System.exit does not return to its caller.
      Sleep(INFINITE);
    } else if (verb == "abort") {
      if (!abort_hook) fail("entry step abort without an abort hook");
      // Runs on the calling thread and takes no arguments. A hook that comes back is an error, as
      // the exit hook's return is.
      checked_stdcall(abort_hook, nullptr, 0, "abort hook");
      fail("the abort hook returned");
    } else {
      fail("unknown %s step '%s'", what, step.c_str());
    }
  }
  return result;
}

// Arguments are logged before the first step, so they are in the log even when a step ends the
// process.
jobject play_entry(jobject array) {
  log_elements("argument", array);
  return play("entry", script.entry);
}

jobject call_static_object(jclass c, jmethodID id, va_list ap) {
  require_no_pending("CallStaticObjectMethod");
  Method* m = method_of(id);
  log_line("CallStaticObjectMethod %s %s %s", describe(c).c_str(), m->name.c_str(), m->signature.c_str());
  const std::string loader_result = ")Ljava/lang/ClassLoader;";
  if (m->signature.size() > loader_result.size() &&
      m->signature.compare(m->signature.size() - loader_result.size(), loader_result.size(), loader_result) == 0) {
    // The loader provider's method, told the executable's path when it takes an argument.
    if (m->signature.rfind("()", 0) != 0) log_line("loader for %s", describe(va_arg(ap, jobject)).c_str());
    return script.no_loader ? nullptr : make(Kind::loader, "java/lang/ClassLoader");
  }
  if (m->name == "getProperty") {
    // A system property: the stand-in's version, whatever is asked.
    jobject s = make(Kind::string, "java/lang/String");
    for (char c : script.version) object(s)->units += static_cast<unsigned char>(c);
    return s;
  }
  // The boot layer, for the main jar's Add-Exports and Add-Opens.
  if (m->signature == "()Ljava/lang/ModuleLayer;") return make(Kind::object, "java/lang/ModuleLayer");
  return play_entry(va_arg(ap, jobject));
}

// The variadic form and the V form fill two different slots of the table. Both lead to the same
// function, so the log does not depend on which one the caller's code goes through.
jobject JNICALL CallStaticObjectMethod(JNIEnv*, jclass c, jmethodID m, ...) {
  va_list ap;
  va_start(ap, m);
  jobject r = call_static_object(c, m, ap);
  va_end(ap);
  return r;
}
jobject JNICALL CallStaticObjectMethodV(JNIEnv*, jclass c, jmethodID m, va_list ap) {
  return call_static_object(c, m, ap);
}

jobject call_object(jobject o, jmethodID id, va_list ap) {
  require_no_pending("CallObjectMethod");
  Method* m = method_of(id);
  if (o && object(o)->kind == Kind::loader && m->signature.find("[B)Ljava/lang/Class;") != std::string::npos) {
    jobject name = va_arg(ap, jobject);
    jobject bytes = va_arg(ap, jobject);
    std::string name8 = name ? utf8_of(object(name)->units) : "(null)";
    const std::vector<jbyte>* b = bytes ? &object(bytes)->bytes : nullptr;
    return define_class("define", name8.c_str(), o, b ? b->data() : nullptr, b ? static_cast<jsize>(b->size()) : 0);
  }
  if (m->signature.find("Ljava/lang/String;[B") != std::string::npos) {
    jobject name = va_arg(ap, jobject);
    jobject bytes = va_arg(ap, jobject);
    const std::vector<jbyte>* b = bytes ? &object(bytes)->bytes : nullptr;
    log_line("resource %s %s length=%u bytes=%s", describe(o).c_str(), describe(name).c_str(),
             b ? static_cast<unsigned>(b->size()) : 0u, b ? hex(b->data(), b->size()).c_str() : "");
    return nullptr;
  }
  // The boot layer holds every module: its Optional, the module and its
  // packages each carry the module's name.
  if (m->name == "findModule" || m->name == "orElse" || m->name == "getPackages") {
    const char* made = m->name == "findModule" ? "java/util/Optional" : m->name == "orElse" ? "java/lang/Module" : "java/util/Set";
    jobject r = make(Kind::object, made);
    if (m->name == "findModule") {
      jobject name = va_arg(ap, jobject);
      object(r)->units = name ? object(name)->units : u"";
      log_line("findModule %s", describe(name).c_str());
    } else {
      object(r)->units = object(o)->units;
    }
    return r;
  }
  log_line("CallObjectMethod %s %s %s", describe(o).c_str(), m->name.c_str(), m->signature.c_str());
  return nullptr;
}

// Set.contains of a module's packages: every module holds every package.
jboolean call_boolean(jobject o, jmethodID id, va_list ap) {
  require_no_pending("CallBooleanMethod");
  Method* m = method_of(id);
  jobject item = va_arg(ap, jobject);
  log_line("CallBooleanMethod %s %s module %s %s", describe(o).c_str(), m->name.c_str(),
           o ? utf8_of(object(o)->units).c_str() : "", describe(item).c_str());
  return JNI_TRUE;
}
jboolean JNICALL CallBooleanMethod(JNIEnv*, jobject o, jmethodID m, ...) {
  va_list ap;
  va_start(ap, m);
  jboolean r = call_boolean(o, m, ap);
  va_end(ap);
  return r;
}
jboolean JNICALL CallBooleanMethodV(JNIEnv*, jobject o, jmethodID m, va_list ap) { return call_boolean(o, m, ap); }

jobject JNICALL CallObjectMethod(JNIEnv*, jobject o, jmethodID m, ...) {
  va_list ap;
  va_start(ap, m);
  jobject r = call_object(o, m, ap);
  va_end(ap);
  return r;
}
jobject JNICALL CallObjectMethodV(JNIEnv*, jobject o, jmethodID m, va_list ap) { return call_object(o, m, ap); }

// main of the class the entry named: the launcher's call, as java makes it.
void call_static_void(jclass c, jmethodID id, va_list ap) {
  require_no_pending("CallStaticVoidMethod");
  Method* m = method_of(id);
  log_line("CallStaticVoidMethod %s %s %s", describe(c).c_str(), m->name.c_str(), m->signature.c_str());
  // Beside main, the launcher calls only java.instrument's loadAgent(String).
  // The JDK's own entries for the main jar's Add-Exports, Add-Opens and
  // Enable-Native-Access.
  if (m->name == "addExportsToAllUnnamed" || m->name == "addOpensToAllUnnamed") {
    jobject module = va_arg(ap, jobject);
    jobject package = va_arg(ap, jobject);
    log_line("module access %s %s/%s", m->name.c_str(), module ? utf8_of(object(module)->units).c_str() : "(null)",
             package ? utf8_of(object(package)->units).c_str() : "(null)");
    return;
  }
  if (m->name == "addEnableNativeAccessToAllUnnamed") {
    log_line("native access for all unnamed modules");
    return;
  }
  if (m->name == "loadAgent") {
    log_line("agent jar %s", describe(va_arg(ap, jobject)).c_str());
    play("agent", script.agent);
    return;
  }
  if (m->name != "main") {
    if (m->signature == "(Ljava/lang/String;I)V") {
      jobject name = va_arg(ap, jobject);
      log_line("with %s %d", describe(name).c_str(), va_arg(ap, int));
    }
    return;
  }
  log_elements("main argument", m->signature.rfind("()", 0) == 0 ? nullptr : va_arg(ap, jobject));
  play("main", script.main);
}

void JNICALL CallStaticVoidMethod(JNIEnv*, jclass c, jmethodID m, ...) {
  va_list ap;
  va_start(ap, m);
  call_static_void(c, m, ap);
  va_end(ap);
}
void JNICALL CallStaticVoidMethodV(JNIEnv*, jclass c, jmethodID m, va_list ap) { call_static_void(c, m, ap); }

// There is no class hierarchy here: apart from java/lang/Object, only the exact class matches. A
// test that expects a superclass or interface to match gets false.
jboolean JNICALL IsInstanceOf(JNIEnv*, jobject o, jclass c) {
  require_no_pending("IsInstanceOf");
  log_line("IsInstanceOf %s %s", describe(o).c_str(), describe(c).c_str());
  // The JNI lets null be cast to any class, and so answers true.
  if (!o) return JNI_TRUE;
  const std::string& name = c ? object(c)->name : std::string();
  if (name == "java/lang/Object") return JNI_TRUE;
  // For a class object the name field is the class it stands for, not java/lang/Class, so the kind
  // has to decide.
  if (name == "java/lang/Class") return object(o)->kind == Kind::class_ ? JNI_TRUE : JNI_FALSE;
  if (name == "java/lang/String") return object(o)->kind == Kind::string ? JNI_TRUE : JNI_FALSE;
  return object(o)->name == name ? JNI_TRUE : JNI_FALSE;
}

// An instance's main plays the script's main steps, as a static one does.
void call_void(jobject o, jmethodID id, va_list ap) {
  require_no_pending("CallVoidMethod");
  Method* m = method_of(id);
  log_line("CallVoidMethod %s %s %s", describe(o).c_str(), m->name.c_str(), m->signature.c_str());
  if (m->name != "main") return;
  log_elements("main argument", m->signature.rfind("()", 0) == 0 ? nullptr : va_arg(ap, jobject));
  play("main", script.main);
}

void JNICALL CallVoidMethod(JNIEnv*, jobject o, jmethodID m, ...) {
  va_list ap;
  va_start(ap, m);
  call_void(o, m, ap);
  va_end(ap);
}
void JNICALL CallVoidMethodV(JNIEnv*, jobject o, jmethodID m, va_list ap) { call_void(o, m, ap); }

// The entry's mainType(): the script's form of main.
jint call_static_int(jclass c, jmethodID id) {
  require_no_pending("CallStaticIntMethod");
  log_line("CallStaticIntMethod %s %s %s", describe(c).c_str(), method_of(id)->name.c_str(),
           method_of(id)->signature.c_str());
  return script.main_type;
}
jint JNICALL CallStaticIntMethod(JNIEnv*, jclass c, jmethodID m, ...) { return call_static_int(c, m); }
jint JNICALL CallStaticIntMethodV(JNIEnv*, jclass c, jmethodID m, va_list) { return call_static_int(c, m); }

jobject new_object(jclass c, jmethodID id) {
  require_no_pending("NewObject");
  log_line("NewObject %s %s %s", describe(c).c_str(), method_of(id)->name.c_str(), method_of(id)->signature.c_str());
  // Constructor arguments are not read; the new object knows only its class name.
  return c ? make(Kind::object, object(c)->name) : nullptr;
}
jobject JNICALL NewObject(JNIEnv*, jclass c, jmethodID m, ...) { return new_object(c, m); }
jobject JNICALL NewObjectV(JNIEnv*, jclass c, jmethodID m, va_list) { return new_object(c, m); }

jobjectArray JNICALL NewObjectArray(JNIEnv*, jsize length, jclass element, jobject initial) {
  require_no_pending("NewObjectArray");
  log_line("NewObjectArray %ld %s", static_cast<long>(length), describe(element).c_str());
  if (length < 0) fail("NewObjectArray with length %ld", static_cast<long>(length));
  jobject a = make(Kind::object_array, "[Ljava/lang/Object;");
  // All elements start as the same handle, not as copies of the initial object.
  object(a)->elements.assign(length, initial);
  return static_cast<jobjectArray>(a);
}

void JNICALL SetObjectArrayElement(JNIEnv*, jobjectArray a, jsize index, jobject value) {
  require_no_pending("SetObjectArrayElement");
  if (!a || index < 0 || static_cast<size_t>(index) >= object(a)->elements.size())
    fail("SetObjectArrayElement index %ld out of bounds", static_cast<long>(index));
  // Not logged here. The content shows up when the array is passed to the entry call or main,
  // through log_elements.
  object(a)->elements[index] = value;
}

jobject JNICALL GetObjectArrayElement(JNIEnv*, jobjectArray a, jsize index) {
  require_no_pending("GetObjectArrayElement");
  if (!a || index < 0 || static_cast<size_t>(index) >= object(a)->elements.size())
    fail("GetObjectArrayElement index %ld out of bounds", static_cast<long>(index));
  return object(a)->elements[index];
}

jsize JNICALL GetArrayLength(JNIEnv*, jarray a) {
  require_no_pending("GetArrayLength");
  Object* o = object(a);
  // The two kinds of array keep their elements in different vectors, so the kind selects which
  // size counts.
  return static_cast<jsize>(o->kind == Kind::byte_array ? o->bytes.size() : o->elements.size());
}

jstring JNICALL NewString(JNIEnv*, const jchar* units, jsize length) {
  require_no_pending("NewString");
  jobject s = make(Kind::string, "java/lang/String");
  // The length is explicit and the units are taken unchanged, so embedded zeros and single
  // surrogates survive.
  object(s)->units.assign(reinterpret_cast<const char16_t*>(units), length);
  return static_cast<jstring>(s);
}

jstring JNICALL NewStringUTF(JNIEnv*, const char* bytes) {
  require_no_pending("NewStringUTF");
  // Decodes modified UTF-8 and refuses what a real VM would misread.
  std::u16string units;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  // The tests in the loop look at a following byte only when the one before it fitted, and a zero
  // byte never passes as a continuation byte. Text cut off in the middle of a sequence therefore
  // ends in the failure below, without a read past its terminator.
  while (*p) {
    if (*p < 0x80) {
      units += *p++;
    } else if ((*p & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
      // Joins five and six bits: C3 A9 gives (3 << 6) | 0x29, which is 0xE9.
      units += static_cast<char16_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if ((*p & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      units += static_cast<char16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else {
      // Standard four-byte UTF-8 ends here too: F0 9F 98 80 is refused at its first byte, because
      // modified UTF-8 wants such a character as two surrogates of three bytes each.
      fail("NewStringUTF given bytes that are not modified UTF-8 at offset %u",
           static_cast<unsigned>(p - reinterpret_cast<const unsigned char*>(bytes)));
    }
  }
  jobject s = make(Kind::string, "java/lang/String");
  object(s)->units = units;
  return static_cast<jstring>(s);
}

jsize JNICALL GetStringLength(JNIEnv*, jstring s) {
  require_no_pending("GetStringLength");
  return static_cast<jsize>(object(s)->units.size());
}

const jchar* JNICALL GetStringChars(JNIEnv*, jstring s, jboolean* is_copy) {
  require_no_pending("GetStringChars");
  if (is_copy) *is_copy = JNI_FALSE;
  // Points straight into the object's own text, which ends with a zero unit. It stays valid
  // because objects are not deleted, and this is why the release function has nothing to do.
  return reinterpret_cast<const jchar*>(object(s)->units.c_str());
}
void JNICALL ReleaseStringChars(JNIEnv*, jstring, const jchar*) {}

jsize JNICALL GetStringUTFLength(JNIEnv*, jstring s) {
  require_no_pending("GetStringUTFLength");
  // Counts bytes without the terminator: a string of the single unit 0xE9 has length 2 here and 1
  // in GetStringLength.
  return static_cast<jsize>(utf8_of(object(s)->units).size());
}
const char* JNICALL GetStringUTFChars(JNIEnv*, jstring s, jboolean* is_copy) {
  require_no_pending("GetStringUTFChars");
  if (is_copy) *is_copy = JNI_FALSE;
  object(s)->utf = utf8_of(object(s)->units);
  return object(s)->utf.c_str();
}
void JNICALL ReleaseStringUTFChars(JNIEnv*, jstring, const char*) {}

jbyteArray JNICALL NewByteArray(JNIEnv*, jsize length) {
  require_no_pending("NewByteArray");
  if (length < 0) fail("NewByteArray with length %ld", static_cast<long>(length));
  jobject a = make(Kind::byte_array, "[B");
  // Filled with zeros, as Java defines a new array.
  object(a)->bytes.assign(length, 0);
  return static_cast<jbyteArray>(a);
}

void JNICALL SetByteArrayRegion(JNIEnv*, jbyteArray a, jsize start, jsize length, const jbyte* bytes) {
  require_no_pending("SetByteArrayRegion");
  std::vector<jbyte>& b = object(a)->bytes;
  // Negative values are ruled out first, then the sum is made in size_t. Two jsize values of
  // 2147483647 add up to 4294967294, which still fits in 32 unsigned bits, so the sum cannot wrap
  // past the check.
  if (start < 0 || length < 0 || static_cast<size_t>(start) + length > b.size())
    fail("SetByteArrayRegion %ld+%ld past an array of %u", static_cast<long>(start), static_cast<long>(length),
         static_cast<unsigned>(b.size()));
  // With length 0 the source pointer may be null, which memcpy must not be given.
  if (length) memcpy(b.data() + start, bytes, length);
}

// The exception functions do not call require_no_pending, since they are what a caller uses while
// one is pending. This one leaves no line in the log.
jboolean JNICALL ExceptionCheck(JNIEnv*) { return pending ? JNI_TRUE : JNI_FALSE; }
// Leaves the exception pending; the caller has to clear it before most other calls.
jthrowable JNICALL ExceptionOccurred(JNIEnv*) {
  log_line("ExceptionOccurred %s", describe(pending).c_str());
  return static_cast<jthrowable>(pending);
}
void JNICALL ExceptionDescribe(JNIEnv*) {
  log_line("ExceptionDescribe %s", describe(pending).c_str());
  if (pending) {
    // Classes are stored in the slash form, while Java prints dots: java/lang/RuntimeException
    // comes out as java.lang.RuntimeException.
    std::string name = object(pending)->name;
    for (char& c : name)
      if (c == '/') c = '.';
    vm_print("Exception in thread \"main\" %s: scripted by the stand-in\n", name.c_str());
  }
  // As the JNI defines: describing also clears the exception.
  pending = nullptr;
}
void JNICALL ExceptionClear(JNIEnv*) {
  log_line("ExceptionClear");
  pending = nullptr;
}

jint JNICALL Throw(JNIEnv*, jthrowable t) {
  log_line("Throw %s", describe(t).c_str());
  // Replaces whatever was pending. A throwable saved with ExceptionOccurred can be thrown again
  // after ExceptionClear, as its handle stays valid.
  pending = t;
  return 0;
}

// Local and global references are the same handle. As objects are not deleted, there is nothing to
// count or release.
void JNICALL DeleteLocalRef(JNIEnv*, jobject) {}
jobject JNICALL NewGlobalRef(JNIEnv*, jobject o) { return o; }
void JNICALL DeleteGlobalRef(JNIEnv*, jobject) {}

// ---- JavaVM functions ----------------------------------------------------

jint JNICALL DestroyJavaVM(JavaVM*) {
  log_line("DestroyJavaVM");
  // From here attaching and GetEnv are refused, and a new creation call can succeed. The function
  // tables stay filled, so calls through the old JavaVM pointer still arrive here.
  vm_exists = false;
  return JNI_OK;
}

// Logs before it checks for the VM, so a refused attempt is visible as well. On refusal penv is
// left untouched.
jint attach(void** penv, void* args, const char* how) {
  JavaVMAttachArgs* a = static_cast<JavaVMAttachArgs*>(args);
  if (a)
    log_line("%s version=0x%lx name=%s group=%s", how, static_cast<long>(a->version), a->name ? a->name : "(null)",
             a->group ? "set" : "null");
  else
    log_line("%s without arguments", how);
  if (!vm_exists) return JNI_EDETACHED;
  *penv = &env_value;
  return JNI_OK;
}
jint JNICALL AttachCurrentThread(JavaVM*, void** penv, void* args) { return attach(penv, args, "AttachCurrentThread"); }
jint JNICALL AttachCurrentThreadAsDaemon(JavaVM*, void** penv, void* args) {
  return attach(penv, args, "AttachCurrentThreadAsDaemon");
}
// As HotSpot does, an exception pending on the thread goes to its
// uncaught-exception handler, which prints it through System.err: the
// process's standard error, not the VM's print hook.
jint JNICALL DetachCurrentThread(JavaVM*) {
  log_line("DetachCurrentThread");
  // pending belongs to the thread, so only an exception of the detaching thread is reported here.
  if (pending) {
    log_line("uncaught %s", describe(pending).c_str());
    std::string name = object(pending)->name;
    for (char& c : name)
      if (c == '/') c = '.';
    fprintf(stderr, "Exception in thread \"main\" %s: scripted by the stand-in\n", name.c_str());
    fflush(stderr);
    // Cleared so that the thread starts without an exception if it attaches again.
    pending = nullptr;
  }
  return JNI_OK;
}
jint JNICALL GetEnv(JavaVM*, void** penv, jint version) {
  log_line("GetEnv 0x%lx", static_cast<long>(version));
  // No list of attached threads is kept: once the VM exists, any thread gets the environment.
  if (!vm_exists) return JNI_EDETACHED;
  *penv = &env_value;
  return JNI_OK;
}

void build_tables() {
  fill_traps(reinterpret_cast<void**>(&env_table), std::make_integer_sequence<int, env_slots>());
  fill_vm_traps(reinterpret_cast<void**>(&vm_table), std::make_integer_sequence<int, vm_slots>());
  // Assigned by name: the compiler checks each function against the slot's
  // type in jni.h, calling convention included.
  JNINativeInterface_& e = env_table;
  e.GetVersion = GetVersion;
  e.DefineClass = DefineClass;
  e.FindClass = FindClass;
  e.ExceptionOccurred = ExceptionOccurred;
  e.ExceptionDescribe = ExceptionDescribe;
  e.ExceptionClear = ExceptionClear;
  e.ExceptionCheck = ExceptionCheck;
  e.IsInstanceOf = IsInstanceOf;
  e.Throw = Throw;
  e.NewGlobalRef = NewGlobalRef;
  e.DeleteGlobalRef = DeleteGlobalRef;
  e.DeleteLocalRef = DeleteLocalRef;
  e.NewObject = NewObject;
  e.NewObjectV = NewObjectV;
  e.GetObjectClass = GetObjectClass;
  e.GetMethodID = GetMethodID;
  e.CallObjectMethod = CallObjectMethod;
  e.CallObjectMethodV = CallObjectMethodV;
  e.CallVoidMethod = CallVoidMethod;
  e.CallBooleanMethod = CallBooleanMethod;
  e.CallBooleanMethodV = CallBooleanMethodV;
  e.CallVoidMethodV = CallVoidMethodV;
  e.CallStaticVoidMethod = CallStaticVoidMethod;
  e.CallStaticIntMethod = CallStaticIntMethod;
  e.CallStaticIntMethodV = CallStaticIntMethodV;
  e.CallStaticVoidMethodV = CallStaticVoidMethodV;
  e.GetStaticMethodID = GetStaticMethodID;
  e.CallStaticObjectMethod = CallStaticObjectMethod;
  e.CallStaticObjectMethodV = CallStaticObjectMethodV;
  e.NewString = NewString;
  e.GetStringLength = GetStringLength;
  e.GetStringChars = GetStringChars;
  e.ReleaseStringChars = ReleaseStringChars;
  e.NewStringUTF = NewStringUTF;
  e.GetStringUTFLength = GetStringUTFLength;
  e.GetStringUTFChars = GetStringUTFChars;
  e.ReleaseStringUTFChars = ReleaseStringUTFChars;
  e.GetArrayLength = GetArrayLength;
  e.NewObjectArray = NewObjectArray;
  e.GetObjectArrayElement = GetObjectArrayElement;
  e.SetObjectArrayElement = SetObjectArrayElement;
  e.NewByteArray = NewByteArray;
  e.SetByteArrayRegion = SetByteArrayRegion;
  JNIInvokeInterface_& v = vm_table;
  v.DestroyJavaVM = DestroyJavaVM;
  v.AttachCurrentThread = AttachCurrentThread;
  v.DetachCurrentThread = DetachCurrentThread;
  v.GetEnv = GetEnv;
  v.AttachCurrentThreadAsDaemon = AttachCurrentThreadAsDaemon;
  env_value.functions = &env_table;
  vm_value.functions = &vm_table;
}

}  // namespace

// Declared ahead of their definitions near the end, because the creation call logs them. DllMain
// fills them at load time.
extern char load_dir[MAX_PATH];
extern char load_dll_dir[MAX_PATH];

// ---- exports -------------------------------------------------------------
// Named in standin_jvm.def (standin_jvm64.def) as a real jvm.dll of the
// same bitness names them: JNI_CreateJavaVM undecorated, the stack dump with
// its stdcall decoration on 32 bits and undecorated on 64.

unsigned long long pointer_value(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

void open_log() {
  DWORD n = GetEnvironmentVariableA("HULL_STANDIN_LOG", log_path, sizeof log_path);
  if (n == 0 || n >= sizeof log_path) log_path[0] = 0;
  read_script(self_module);
}

// The stack reserved for the calling thread: every region of the
// allocation that holds this frame.
unsigned long long thread_stack_reserve() {
  MEMORY_BASIC_INFORMATION m;
  int here = 0;
  if (VirtualQuery(&here, &m, sizeof m) == 0) return 0;
  void* base = m.AllocationBase;
  unsigned long long total = 0;
  for (const char* at = static_cast<const char*>(base);
       VirtualQuery(at, &m, sizeof m) != 0 && m.AllocationBase == base; at += m.RegionSize)
    total += m.RegionSize;
  return total;
}

// The Invocation API's 1.1 arguments as far as HotSpot's answer goes: the
// version it reads and writes, and the stack size it writes.
struct InitArgs11 {
  jint version;
  void* properties;
  jint check_source;
  jint native_stack_size;
  jint java_stack_size;
};

extern "C" jint JNICALL standin_default_args(void* args) {
  open_log();
  InitArgs11* a = static_cast<InitArgs11*>(args);
  log_line("JNI_GetDefaultJavaVMInitArgs version=0x%lx", static_cast<long>(a->version));
  if (a->version != 0x00010001) return JNI_EVERSION;
  a->version = JNI_VERSION_1_2;
  a->java_stack_size = static_cast<jint>(script.default_stack);
  return JNI_OK;
}

extern "C" jint JNICALL standin_create_vm(JavaVM** pvm, void** penv, void* args) {
  open_log();
  JavaVMInitArgs* a = static_cast<JavaVMInitArgs*>(args);
  char dir[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, dir);
  log_line("JNI_CreateJavaVM version=0x%lx options=%ld ignoreUnrecognized=%d current_dir=%s", static_cast<long>(a->version),
           static_cast<long>(a->nOptions), a->ignoreUnrecognized, dir);
  log_line("loaded with current_dir=%s dll_dir=%s", load_dir, load_dll_dir);
  exit_hook = abort_hook = vfprintf_hook = nullptr;
  for (jint i = 0; i < a->nOptions; ++i) {
    const char* s = a->options[i].optionString;
    void* extra = a->options[i].extraInfo;
    log_line("option %ld hex=%s extraInfo=%s text=%s", static_cast<long>(i), hex(s, strlen(s)).c_str(),
             extra ? "set" : "null", s);
    if (strcmp(s, "exit") == 0) exit_hook = extra;
    if (strcmp(s, "abort") == 0) abort_hook = extra;
    if (strcmp(s, "vfprintf") == 0) vfprintf_hook = extra;
  }
  // Widened to 64 bits for the format: a long is 32 bits on 64-bit Windows too.
  log_line("hooks exit=0x%08llx abort=0x%08llx vfprintf=0x%08llx", pointer_value(exit_hook), pointer_value(abort_hook),
           pointer_value(vfprintf_hook));
  // As HotSpot refuses a heap size it cannot read: its text through the
  // print hook, naming the option, and JNI_EINVAL.
  for (jint i = 0; i < a->nOptions; ++i) {
    const char* s = a->options[i].optionString;
    if (strncmp(s, "-Xmx", 4) != 0) continue;
    size_t digits = strspn(s + 4, "0123456789");
    const char* unit = s + 4 + digits;
    if (digits > 0 && (*unit == 0 || (strchr("kKmMgGtT", *unit) && unit[1] == 0))) continue;
    vm_print("Invalid maximum heap size: %s\n", s);
    log_line("JNI_CreateJavaVM returns %d", JNI_EINVAL);
    return JNI_EINVAL;
  }
  if (script.create_result != 0) {
    log_line("JNI_CreateJavaVM returns %d", script.create_result);
    log_line("thread stack reserve=%llu", thread_stack_reserve());
    return script.create_result;
  }
  if (vm_exists) return JNI_EEXIST;
  build_tables();
  vm_exists = true;
  pending = nullptr;
  *pvm = &vm_value;
  *penv = &env_value;
  log_line("JNI_CreateJavaVM returns 0");
  log_line("thread stack reserve=%llu", thread_stack_reserve());
  return JNI_OK;
}

extern "C" void JNICALL standin_dump_all_stacks(JNIEnv* env, jclass unused) {
  // env is compared but not used, so the log can tell whether the caller passed the JNIEnv handed
  // out here. No check for a pending exception is made.
  log_line("JVM_DumpAllStacks env=%s class=%s", env == &env_value ? "attached" : "foreign", unused ? "set" : "null");
  vm_print("Full thread dump (stand-in JVM):\n\n\"main\" prio=5 in the entry call\n");
}

// The exports must carry exactly the types of jni.h.
static_assert(std::is_same<decltype(&standin_create_vm), decltype(&JNI_CreateJavaVM)>::value, "JNI_CreateJavaVM's type");
static_assert(std::is_same<decltype(&standin_default_args), decltype(&JNI_GetDefaultJavaVMInitArgs)>::value,
              "JNI_GetDefaultJavaVMInitArgs's type");

// Where the library was loaded from: a real JVM library finds the DLLs it
// depends on through the current directory and the DLL directory then.
char load_dir[MAX_PATH] = "?";
// "?" in the log means that the directory could not be determined.
char load_dll_dir[MAX_PATH] = "?";

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  // Runs before any export can be called, so the lock and self_module are ready by then. Thread
  // notifications and unloading need no work.
  if (reason == DLL_PROCESS_ATTACH) {
    self_module = instance;
    InitializeCriticalSection(&log_lock);
    // Taken now because the caller may change its directory between loading and creating the VM;
    // the creation call logs both values. Nothing can be logged here, as the log path is not known
    // yet.
    DWORD n = GetCurrentDirectoryA(MAX_PATH, load_dir);
    if (n == 0 || n >= MAX_PATH) strcpy(load_dir, "?");
    using get_dll_directory = DWORD(WINAPI*)(DWORD, char*);
    // Looked up at run time, so the library does not depend on kernel32 exporting it.
    auto get = reinterpret_cast<get_dll_directory>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDllDirectoryA")));
    // A missing function is treated like a path that is too long: MAX_PATH leads to "?". Unlike
    // for the current directory, 0 is not taken as a failure.
    n = get ? get(MAX_PATH, load_dll_dir) : MAX_PATH;
    if (n >= MAX_PATH) strcpy(load_dll_dir, "?");
  }
  return TRUE;
}
