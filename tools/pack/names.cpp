#include "names.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include <locale.h>
#include <wctype.h>

#include "format/build_constants.h"
#include "failure.h"
#include "format/records.h"
#include "utf.h"

namespace hullpack {

namespace {

// Every name refusal ends with the remedy, which is the same for all.
[[noreturn]] void refuse(const std::string& what) { throw Failure(EXIT_NAME, what + "; rename it"); }

bool is_separator(char16_t c) { return c == u'/' || c == u'\\'; }

std::string hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<unsigned>(v));
  return buf;
}

std::string quoted(const std::u16string& u) { return "\"" + printable(u) + "\""; }

// A name that is not UTF-8 at all: every byte that is not printable ASCII
// is shown as \xNN, which also shows where the bad bytes are.
std::string quoted_bytes(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) out += c < 0x20 || c >= 0x7F ? "\\x" + hex(c, 2) : std::string(1, static_cast<char>(c));
  return out + "\"";
}

// For a message: "'<'", or "a control character (\x07)".
std::string character(char16_t c) {
  if (c < 0x20) return "a control character (\\x" + hex(c, 2) + ")";
  return "'" + std::string(1, static_cast<char>(c)) + "'";
}

// Windows opens a device, not a file, for these names in any directory and
// with any extension; spaces before the extension do not count ("NUL .txt"
// is NUL too). Recent Windows releases let a few of them through with an
// extension; the launcher runs on the older ones as well. COM0 and LPT0 are
// ordinary names, but the superscript digits are taken as COM1 to COM3.
// Returns the device, or nothing for an ordinary name.
std::u16string reserved_device(const std::u16string& part) {
  std::u16string stem = part.substr(0, part.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  for (char16_t& c : stem)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
    if (stem == device) return stem;
  if (stem.size() == 4 && (stem.compare(0, 3, u"COM") == 0 || stem.compare(0, 3, u"LPT") == 0)) {
    char16_t d = stem[3];
    if ((d >= u'1' && d <= u'9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3') return stem;
  }
  return {};
}

// One component between separators; `who` opens the message.
void check_component(const std::u16string& part, const std::string& who) {
  if (part.empty()) refuse(who + "has an empty path component");
  if (part == u"." || part == u"..")
    refuse(who + "has a \"" + printable(part) + "\" component; names must stay inside the directory they are extracted to");
  if (part.back() == u'.' || part.back() == u' ')
    refuse(who + "has " + quoted(part) + " ending in " + (part.back() == u'.' ? "a dot" : "a space") +
           ", which Windows drops from names, so the file would get another one");
  if (part.size() > static_cast<size_t>(COMPONENT_UNITS))
    refuse(who + "has a component of " + std::to_string(part.size()) + " UTF-16 units; Windows allows at most " +
           std::to_string(COMPONENT_UNITS));
  std::u16string device = reserved_device(part);
  if (!device.empty())
    refuse(who + "has " + quoted(part) + ", which Windows takes for the device " + utf16_to_utf8(device) +
           " whatever extension follows");
}

// The rules shared by paths and single names. The message reads
// `before` "name" `after` reason.
std::u16string check_name(const std::string& name, const std::string& before, const std::string& after,
                          bool paths, int32_t max_units) {
  std::u16string u;
  try {
    u = utf8_to_utf16(name, EXIT_NAME);
  } catch (const Failure&) {
    refuse(before + quoted_bytes(name) + after + " is not valid UTF-8");
  }
  const std::string who = before + quoted(u) + after + " ";
  if (u.empty()) refuse(who + "is empty");
  if (paths && is_separator(u[0]))
    refuse(who + "is absolute; it must be relative to the directory it is extracted to");
  if (u.size() >= 2 && u[1] == u':' && ((u[0] | 0x20) >= u'a' && (u[0] | 0x20) <= u'z'))
    refuse(who + "starts with a drive letter");
  for (char16_t c : u) {
    if (c == u':') refuse(who + "holds ':', which Windows reads as a drive or a stream of a file");
    if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
      refuse(who + "holds " + character(c) + ", which Windows does not allow in file names");
    if (!paths && is_separator(c)) refuse(who + "holds " + character(c) + "; it must be a name without directories");
  }
  if (u.size() > static_cast<size_t>(max_units))
    refuse(who + "is " + std::to_string(u.size()) + " UTF-16 units long; at most " + std::to_string(max_units) +
           " fit" + (paths ? " below the launcher's resource directory" : ""));
  for (size_t start = 0;;) {
    size_t end = start;
    while (end < u.size() && !is_separator(u[end])) ++end;
    check_component(u.substr(start, end - start), who);
    if (end == u.size()) break;
    start = end + 1;
  }
  return u;
}

// Windows compares names by upper-casing each UTF-16 unit through a table
// of the BMP (on NTFS, the volume's $UpCase); the units of a surrogate pair
// map to themselves, so letters beyond the BMP keep their case. The table
// is the simple uppercase mapping, but only where the uppercase letter maps
// back: 'ı', 'ſ', 'ς', 'µ' and the titlecase digraphs stay apart from 'I',
// 'S', 'Σ', 'Μ' and 'Ǆ', and 'ß' stays 'ß'. Built so from glibc's C.UTF-8,
// this is the table Wine uses, and a superset of what mkntfs writes (which
// lacks letters of later Unicode versions): where they differ, a collision
// is found that an old volume would not have, never the other way round.
const std::vector<char16_t>& upcase_table() {
  static const std::vector<char16_t> table = [] {
    // Not built into glibc: Debian's essential libc-bin ships it.
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (loc == locale_t(0))
      throw std::runtime_error("cannot load the C.UTF-8 locale, which hullpack needs to compare names as Windows does");
    std::vector<char16_t> t(0x10000);
    for (uint32_t c = 0; c < 0x10000; ++c) {
      t[c] = static_cast<char16_t>(c);
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      wint_t up = towupper_l(static_cast<wint_t>(c), loc);
      if (up != c && up < 0x10000 && towlower_l(up, loc) == static_cast<wint_t>(c)) t[c] = static_cast<char16_t>(up);
    }
    freelocale(loc);
    return t;
  }();
  return table;
}

// Windows also drops trailing dots and spaces before it compares ("a." is
// "a"); check_extract_name refuses such names, so the key need not.
std::u16string name_key(const std::u16string& u) {
  const std::vector<char16_t>& up = upcase_table();
  std::u16string k = u;
  for (char16_t& c : k) c = c == u'\\' ? u'/' : up[c];
  return k;
}

std::string named(const NameSet::Entry& e) { return quoted(utf8_to_utf16(e.name, EXIT_NAME)) + " (" + e.origin + ")"; }

}  // namespace

std::u16string check_extract_name(const std::string& name, const std::string& origin) {
  return check_name(name, "the file name ", " (" + origin + ")", true, EXTRACT_NAME_UNITS);
}

std::u16string check_file_name(const std::string& name, const std::string& what, int32_t max_units) {
  return check_name(name, what + " ", "", false, max_units);
}

std::u16string add_extract_name(NameSet& set, const std::string& name, const std::string& origin) {
  std::u16string u = check_extract_name(name, origin);
  std::u16string key = name_key(u);
  const std::string who = "the file name " + named({name, origin});
  auto same = set.files.find(key);
  if (same != set.files.end())
    refuse(who + " would be extracted onto " + named(same->second) + ": Windows takes both for the same name");
  auto below = set.dirs.find(key);
  if (below != set.dirs.end())
    refuse(who + " would be a file where " + named(below->second) + " needs a directory");
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] != u'/') continue;
    auto file = set.files.find(key.substr(0, i));
    if (file != set.files.end())
      refuse(who + " needs a directory " + quoted(u.substr(0, i)) + " where " + named(file->second) + " is a file");
  }
  set.files.emplace(key, NameSet::Entry{name, origin});
  for (size_t i = 0; i < key.size(); ++i)
    if (key[i] == u'/') set.dirs.emplace(key.substr(0, i), NameSet::Entry{name, origin});
  return u;
}

std::string printable(const std::u16string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      out += "\\x" + hex(c, 2);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      out += utf16_to_utf8(name.substr(i, 2));
      ++i;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      out += "\\u{" + hex(c, 4) + "}";
    } else {
      out += utf16_to_utf8(std::u16string(1, c));
    }
  }
  return out;
}

std::string printable(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const size_t at = i;
    const int32_t cp = next_code_point(utf8, i);
    if (cp < 0) {
      out += "\\x" + hex(static_cast<uint8_t>(utf8[at]), 2);
      i = at + 1;
    } else if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else {
      out += printable(utf8_to_utf16(utf8.substr(at, i - at), EXIT_NAME));
    }
  }
  return out;
}

std::string in_quotes(const std::string& utf8) { return "\"" + printable(utf8) + "\""; }

std::u16string check_display_name(const std::string& name, const char* what) {
  std::u16string u = utf8_to_utf16(name, EXIT_NAME);
  if (u.empty()) fail(EXIT_NAME, std::string("the ") + what + " is empty; give it a name");
  if (u.size() > static_cast<size_t>(NAME_FIELD_UNITS - 1))
    fail(EXIT_NAME, std::string("the ") + what + " " + in_quotes(name) + " is " + std::to_string(u.size()) +
                        " UTF-16 units long; at most " + std::to_string(NAME_FIELD_UNITS - 1) + " fit: shorten it");
  if (u.find(u'\0') != std::u16string::npos) fail(EXIT_NAME, std::string("the ") + what + " holds a NUL; remove it");
  return u;
}

// Class and resource names only travel to the VM, never to the disk: the
// launcher's name buffer is their only limit.
std::u16string check_record_name(const std::string& name, const std::string& origin) {
  if (name.empty()) fail(EXIT_NAME, "an empty record name (" + origin + ")");
  std::u16string u = utf8_to_utf16(name, EXIT_NAME);
  if (u.find(u'\0') != std::u16string::npos) fail(EXIT_NAME, "the name " + in_quotes(name) + " holds a NUL");
  if (u.size() + 1 > static_cast<size_t>(RECORD_NAME_UNITS))
    fail(EXIT_NAME, "the name " + in_quotes(name) + " (" + origin + ") is " + std::to_string(u.size()) +
                        " UTF-16 units long; at most " + std::to_string(RECORD_NAME_UNITS - 1) + " fit: shorten its path");
  return u;
}

bool same_ascii_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace hullpack
