#include "class_order.h"

#include <cstdint>
#include <map>
#include <set>

#include "names.h"
#include "failure.h"

namespace hullpack {

namespace {

constexpr uint16_t ACC_MODULE = 0x8000;

[[noreturn]] void broken(const std::string& shown, const std::string& why) {
  throw Failure(EXIT_CLASSES, "the class file " + shown + " " + why);
}

std::string shown_name(const std::u16string& name) { return "\"" + printable(name) + "\""; }

struct Input {
  std::istream& in;
  const std::string& shown;

  // Big-endian, for n up to 4, since a fifth byte would shift the first out of v: the bytes 00 34
  // give 52.
  uint32_t bytes(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      int c = in.get();
      if (c == std::char_traits<char>::eof()) broken(shown, "ends inside its header");
      v = v << 8 | static_cast<uint8_t>(c);
    }
    return v;
  }
  uint16_t u2() { return static_cast<uint16_t>(bytes(2)); }
  void skip(uint32_t n) {
    // A stream that ends early makes ignore pass fewer bytes, so gcount is what tells a cut file.
    in.ignore(n);
    if (static_cast<uint32_t>(in.gcount()) != n) broken(shown, "ends inside its header");
  }
};

}  // namespace

// Appends to out; when the result is false, out still holds the units decoded before the bad byte.
bool decode_modified_utf8(const std::string& s, std::u16string* out) {
  for (size_t i = 0; i < s.size();) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    if (b(i) != 0 && b(i) < 0x80) {
      out->push_back(b(i));
      i += 1;
    } else if ((b(i) & 0xE0) == 0xC0 && i + 1 < s.size() && (b(i + 1) & 0xC0) == 0x80) {
      // C3 A9 gives 3 << 6 | 0x29 = 0xE9. C0 80 gives the unit 0, which is how this form writes
      // NUL without a zero byte.
      out->push_back(static_cast<char16_t>((b(i) & 0x1F) << 6 | (b(i + 1) & 0x3F)));
      i += 2;
    } else if ((b(i) & 0xF0) == 0xE0 && i + 2 < s.size() && (b(i + 1) & 0xC0) == 0x80 && (b(i + 2) & 0xC0) == 0x80) {
      // ED A0 BD gives 0xD83D, half of a surrogate pair; the other half follows as three bytes of
      // its own.
      out->push_back(static_cast<char16_t>((b(i) & 0x0F) << 12 | (b(i + 1) & 0x3F) << 6 | (b(i + 2) & 0x3F)));
      i += 3;
    } else {
      // A zero byte, a stray continuation byte, a four-byte lead and a sequence cut by the end of
      // the text all end up here.
      return false;
    }
  }
  return true;
}

namespace {

struct Pool {
  std::vector<uint8_t> tags;
  std::map<uint16_t, std::u16string> texts;  // Utf8 entries
  std::map<uint16_t, uint16_t> classes;      // Class entries: their name's index
};

// The texts of one constant pool that are kept while its header is read.
// A class file's pool can hold 4 GiB of text; real ones hold well under a
// MiB, and this keeps a crafted one from taking the run's memory.
constexpr size_t MAX_POOL_TEXT = 16 << 20;

Pool read_pool(Input& in) {
  Pool pool;
  size_t kept = 0;
  uint16_t count = in.u2();
  // The count is one above the highest index, as entries start at 1, so even a pool without
  // entries has the count 1.
  if (count == 0) broken(in.shown, "has an empty constant pool");
  pool.tags.assign(count, 0);
  for (uint16_t i = 1; i < count; ++i) {
    uint8_t tag = static_cast<uint8_t>(in.bytes(1));
    pool.tags[i] = tag;
    switch (tag) {
      case 1: {  // Utf8
        uint16_t n = in.u2();
        std::string bytes(n, '\0');
        in.in.read(&bytes[0], n);
        if (in.in.gcount() != n) broken(in.shown, "ends inside its header");
        // Counts encoded bytes. Each UTF-16 unit comes from at least one of them, so the limit
        // bounds the decoded texts too.
        kept += n;
        if (kept > MAX_POOL_TEXT)
          broken(in.shown, "holds more than " + std::to_string(MAX_POOL_TEXT >> 20) +
                               " MiB of constant pool text, more than hullpack reads of a class header");
        std::u16string text;
        if (!decode_modified_utf8(bytes, &text)) broken(in.shown, "holds a text that is not modified UTF-8");
        pool.texts[i] = text;
        break;
      }
      case 7:  // Class
        // The name may stand later in the pool, so only its index is kept here and class_name
        // resolves it afterwards.
        pool.classes[i] = in.u2();
        break;
      case 8: case 16: case 19: case 20:  // String, MethodType, Module, Package
        in.skip(2);
        break;
      case 15:  // MethodHandle
        in.skip(3);
        break;
      case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18:
        in.skip(4);
        break;
      case 5: case 6:  // Long and Double take two entries
        in.skip(8);
        // After a Long at index 2 the next entry is 4. Without this step the later entries would
        // be filed one index too low.
        ++i;
        break;
      default:
        broken(in.shown, "holds an unknown constant pool entry (tag " + std::to_string(tag) + ")");
    }
  }
  return pool;
}

// Goes from the Class entry to its Utf8 entry to the text. An index that leads to another kind of
// entry, or to an empty text, is refused; `what` only words the message.
std::u16string class_name(const Pool& pool, uint16_t index, const Input& in, const char* what) {
  auto c = pool.classes.find(index);
  if (c == pool.classes.end()) broken(in.shown, std::string("names its ") + what + " by a wrong constant pool entry");
  auto t = pool.texts.find(c->second);
  if (t == pool.texts.end() || t->second.empty())
    broken(in.shown, std::string("names its ") + what + " by a wrong constant pool entry");
  return t->second;
}

}  // namespace

ClassHeader read_class_header(std::istream& stream, const std::string& shown) {
  Input in{stream, shown};
  if (in.bytes(4) != 0xCAFEBABE) broken(shown, "does not start as a class file (0xCAFEBABE)");
  in.skip(2);  // the minor version
  // Kept for the package's minimum Java version; the VM judges it.
  const uint16_t major = in.u2();
  Pool pool = read_pool(in);
  uint16_t access = in.u2();
  // Checked before the names: a module descriptor has no superclass, and the refusal for that
  // would hide the real reason.
  if (access & ACC_MODULE)
    broken(shown, "is a module descriptor, which no class loader defines; leave it out of --classes");
  ClassHeader h;
  h.major = major;
  h.name = class_name(pool, in.u2(), in, "own class");
  uint16_t super_index = in.u2();
  if (super_index != 0) {
    h.super_name = class_name(pool, super_index, in, "superclass");
  } else if (h.name != u"java/lang/Object") {
    broken(shown, "names no superclass");
  }
  uint16_t n = in.u2();
  // Each interface once, as the VM requires: the names kept then stay
  // within the pool's text, however many entries repeat one.
  std::set<uint16_t> seen;
  for (uint16_t i = 0; i < n; ++i) {
    uint16_t index = in.u2();
    h.interfaces.push_back(class_name(pool, index, in, "interface"));
    // The key is the name's index, not the Class entry's, so two Class entries that share one text
    // count as a repeat. class_name has just found this index, so at() does not throw.
    if (!seen.insert(pool.classes.at(index)).second) broken(shown, "names one interface twice");
  }
  return h;
}

bool is_jdk_class(const std::u16string& name) {
  // JavaFX among them: the runtime brings it, as modules its options name.
  static const char16_t* const prefixes[] = {u"java/", u"javax/", u"jdk/", u"sun/", u"com/sun/",
                                              u"org/w3c/", u"org/xml/", u"org/ietf/", u"org/omg/", u"javafx/"};
  for (const char16_t* p : prefixes) {
    if (name.compare(0, std::char_traits<char16_t>::length(p), p) == 0) return true;
  }
  return false;
}

std::vector<size_t> order_classes(const std::vector<ClassHeader>& classes) {
  std::map<std::u16string, size_t> index;
  for (size_t i = 0; i < classes.size(); ++i) index.emplace(classes[i].name, i);

  // Each class's packaged supertypes, superclass first.
  std::vector<std::vector<size_t>> needs(classes.size());
  for (size_t i = 0; i < classes.size(); ++i) {
    std::vector<const std::u16string*> supers;
    if (!classes[i].super_name.empty()) supers.push_back(&classes[i].super_name);
    for (const std::u16string& s : classes[i].interfaces) supers.push_back(&s);
    for (const std::u16string* s : supers) {
      auto found = index.find(*s);
      if (found != index.end()) {
        // The package is searched before the JDK prefixes are tried, so a packaged class under
        // such a prefix is ordered too. A supertype left to the VM adds nothing to needs.
        needs[i].push_back(found->second);
      } else if (!is_jdk_class(*s)) {
        throw Failure(EXIT_CLASSES, "the class " + shown_name(classes[i].name) + " extends or implements " +
                                        shown_name(*s) + ", which is neither in the package nor a class of the " +
                                        "JDK; package it with --classes too");
      }
    }
  }

  // Depth first, without recursion: a chain of thousands of classes must
  // not run out of stack.
  enum State : uint8_t { FRESH, OPEN, DONE };
  std::vector<State> state(classes.size(), FRESH);
  std::vector<size_t> order;
  order.reserve(classes.size());
  struct Frame {
    size_t cls;
    size_t next;
  };
  std::vector<Frame> stack;
  for (size_t start = 0; start < classes.size(); ++start) {
    if (state[start] != FRESH) continue;
    state[start] = OPEN;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == needs[top.cls].size()) {
        state[top.cls] = DONE;
        order.push_back(top.cls);
        stack.pop_back();
        continue;
      }
      // Copied and advanced before the push below, which may move the frames and leave top
      // dangling. Once this frame is on top again it goes on with its next supertype.
      size_t need = needs[top.cls][top.next++];
      if (state[need] == OPEN) {
        std::string cycle;
        // OPEN is set just when a class is pushed and ends when it is popped, so the search finds
        // it on the stack. A class that names itself is caught this way as well.
        size_t from = 0;
        while (stack[from].cls != need) ++from;
        for (size_t k = from; k < stack.size(); ++k) cycle += shown_name(classes[stack[k].cls].name) + " -> ";
        throw Failure(EXIT_CLASSES, "the classes " + cycle + shown_name(classes[need].name) +
                                        " are each other's supertypes; no order can define them");
      }
      if (state[need] == FRESH) {
        state[need] = OPEN;
        stack.push_back({need, 0});
      }
    }
  }
  return order;
}

}  // namespace hullpack
