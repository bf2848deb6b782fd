#include "app_manifest.h"

#include <cstring>

#include "failure.h"
#include "names.h"
#include "utf.h"

namespace hullpack {

namespace {

// What java.exe declares, so that a VM hosted by a package is the process
// Windows makes of java.exe: Common Controls 6 (themed message boxes and
// dialogs), no elevation and no installer detection (asInvoker), drawn at
// the monitor's own DPI (per monitor v2 where Windows 10 1703 and later
// have it, per monitor from 8.1, system-wide before; true/PM for the
// versions that read only dpiAware), and the Windows versions it was made
// for, so no compatibility shims are applied. Windows 10 and 11 share one
// entry, which java.exe leaves out. No assemblyIdentity of its own: an
// application manifest needs none, and a wrong one stops the process.
const char DEFAULT_MANIFEST[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
    "  <dependency>\n"
    "    <dependentAssembly>\n"
    "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"\n"
    "                        processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n"
    "    </dependentAssembly>\n"
    "  </dependency>\n"
    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
    "    <security>\n"
    "      <requestedPrivileges>\n"
    "        <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\n"
    "      </requestedPrivileges>\n"
    "    </security>\n"
    "  </trustInfo>\n"
    "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
    "    <windowsSettings>\n"
    "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/PM</dpiAware>\n"
    "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor, "
    "system</dpiAwareness>\n"
    "    </windowsSettings>\n"
    "  </application>\n"
    "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\n"
    "    <application>\n"
    "      <!-- Windows Vista, 7, 8, 8.1, and 10 and 11 -->\n"
    "      <supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>\n"
    "      <supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>\n"
    "      <supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>\n"
    "      <supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>\n"
    "      <supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\n"
    "    </application>\n"
    "  </compatibility>\n"
    "</assembly>\n";

// --- a well-formedness check --------------------------------------------

struct Parser {
  const std::string& s;
  size_t at = 0;
  std::string why;

  bool done() const { return at >= s.size(); }
  bool starts(const char* t) const { return s.compare(at, std::strlen(t), t) == 0; }
  bool fail(const std::string& what) {
    if (why.empty()) {
      size_t line = 1;
      for (size_t i = 0; i < at && i < s.size(); ++i) line += s[i] == '\n';
      why = what + " (line " + std::to_string(line) + ")";
    }
    return false;
  }
  void skip_space() {
    while (!done() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
  }
};

bool name_start(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? true : c == '_' || c == ':' || c >= 0x80; }
bool name_char(unsigned char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool read_name(Parser& p, std::string* name) {
  if (p.done() || !name_start(static_cast<unsigned char>(p.s[p.at]))) return p.fail("a name was expected");
  size_t start = p.at;
  while (!p.done() && name_char(static_cast<unsigned char>(p.s[p.at]))) ++p.at;
  *name = p.s.substr(start, p.at - start);
  return true;
}

void put_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// After "&": a named or numeric reference, up to its ";".
bool read_reference(Parser& p, std::string* out) {
  size_t end = p.s.find(';', p.at);
  if (end == std::string::npos || end - p.at > 12) return p.fail("an \"&\" that starts no reference (write &amp;)");
  const std::string ref = p.s.substr(p.at, end - p.at);
  static const struct {
    const char* name;
    char c;
  } named[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  bool known = false;
  for (const auto& n : named) {
    if (ref == n.name) *out += n.c, known = true;
  }
  if (!known && ref.size() > 1 && ref[0] == '#') {
    const bool hex = ref[1] == 'x';
    const std::string digits = ref.substr(hex ? 2 : 1);
    uint32_t c = 0;
    bool ok = !digits.empty() && digits.size() <= 6;
    for (char d : digits) {
      int v = d >= '0' && d <= '9' ? d - '0' : hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f' ? (d | 0x20) - 'a' + 10 : -1;
      if (v < 0) ok = false;
      else c = c * (hex ? 16 : 10) + uint32_t(v);
    }
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                         (c >= 0x10000 && c <= 0x10FFFF);
    if (ok && allowed) put_utf8(*out, c), known = true;
  }
  if (!known) return p.fail("the reference &" + ref + "; is not one XML knows");
  p.at = end + 1;
  return true;
}

// A comment or processing instruction where it starts ("<!--", "<?").
bool read_misc(Parser& p) {
  if (p.starts("<!--")) {
    size_t end = p.s.find("--", p.at + 4);
    if (end == std::string::npos) return p.fail("a comment is not closed");
    if (p.s.compare(end, 3, "-->") != 0) return p.fail("a comment holds \"--\"");
    p.at = end + 3;
    return true;
  }
  p.at += 2;
  std::string target;
  if (!read_name(p, &target)) return false;
  if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
    return p.fail("an XML declaration stands elsewhere than at the very start");
  size_t end = p.s.find("?>", p.at);
  if (end == std::string::npos) return p.fail("a processing instruction is not closed");
  p.at = end + 2;
  return true;
}

bool read_attribute_value(Parser& p, std::string* value) {
  if (p.done() || (p.s[p.at] != '"' && p.s[p.at] != '\'')) return p.fail("an attribute's value is not quoted");
  const char quote = p.s[p.at++];
  for (;;) {
    if (p.done()) return p.fail("an attribute's value is not closed");
    const char c = p.s[p.at];
    if (c == quote) break;
    if (c == '<') return p.fail("an attribute's value holds \"<\"");
    ++p.at;
    if (c == '&') {
      if (!read_reference(p, value)) return false;
    } else {
      *value += c;
    }
  }
  ++p.at;
  return true;
}

bool read_element(Parser& p, XmlElement* e, int depth);

// What an element holds up to its end tag.
bool read_content(Parser& p, XmlElement* e, int depth) {
  for (;;) {
    if (p.done()) return p.fail("the element <" + e->name + "> is not closed");
    if (p.starts("</")) {
      p.at += 2;
      std::string name;
      if (!read_name(p, &name)) return false;
      if (name != e->name) return p.fail("</" + name + "> closes <" + e->name + ">");
      p.skip_space();
      if (p.done() || p.s[p.at] != '>') return p.fail("the end tag </" + name + "> is not closed");
      ++p.at;
      return true;
    }
    if (p.starts("<![CDATA[")) {
      size_t end = p.s.find("]]>", p.at + 9);
      if (end == std::string::npos) return p.fail("a CDATA section is not closed");
      e->text += p.s.substr(p.at + 9, end - p.at - 9);
      p.at = end + 3;
    } else if (p.starts("<!--") || p.starts("<?")) {
      if (!read_misc(p)) return false;
    } else if (p.s[p.at] == '<') {
      e->children.emplace_back();
      if (!read_element(p, &e->children.back(), depth + 1)) return false;
    } else if (p.s[p.at] == '&') {
      ++p.at;
      if (!read_reference(p, &e->text)) return false;
    } else {
      if (p.starts("]]>")) return p.fail("text holds \"]]>\"");
      e->text += p.s[p.at++];
    }
  }
}

bool read_element(Parser& p, XmlElement* e, int depth) {
  // Deeper than any manifest goes; it keeps the recursion bounded.
  if (depth > 64) return p.fail("elements are nested more than 64 deep");
  ++p.at;  // "<"
  if (!read_name(p, &e->name)) return false;
  for (;;) {
    const size_t before = p.at;
    p.skip_space();
    if (p.done()) return p.fail("the start tag <" + e->name + "> is not closed");
    if (p.starts("/>")) {
      p.at += 2;
      return true;
    }
    if (p.s[p.at] == '>') {
      ++p.at;
      return read_content(p, e, depth);
    }
    if (p.at == before) return p.fail("the start tag <" + e->name + "> needs a space before an attribute");
    std::string name, value;
    if (!read_name(p, &name)) return false;
    p.skip_space();
    if (p.done() || p.s[p.at] != '=') return p.fail("the attribute " + name + " has no \"=\"");
    ++p.at;
    p.skip_space();
    if (!read_attribute_value(p, &value)) return false;
    if (xml_attribute(*e, name) != nullptr) return p.fail("the attribute " + name + " is given twice");
    e->attributes.emplace_back(name, value);
  }
}

// The namespace a prefix (empty: the default one) stands for at `e`, from
// the declarations on the way to it; `chain` runs from the root to `e`.
std::string namespace_of(const std::vector<const XmlElement*>& chain, const std::string& prefix) {
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (const std::string* v = xml_attribute(**it, attribute)) return *v;
  }
  return "";
}

}  // namespace

const std::string& default_manifest() {
  static const std::string text = DEFAULT_MANIFEST;
  return text;
}

const std::string* xml_attribute(const XmlElement& e, const std::string& name) {
  for (const auto& a : e.attributes) {
    if (a.first == name) return &a.second;
  }
  return nullptr;
}

bool parse_xml(const std::string& text, XmlElement* root, std::string* why) {
  Parser p{text, 0, {}};
  for (; p.at < text.size(); ++p.at) {
    const unsigned char c = static_cast<unsigned char>(text[p.at]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
      return p.fail("it holds the control character " + std::to_string(c) + ", which XML does not allow"), *why = p.why, false;
  }
  p.at = 0;
  if (p.starts("\xEF\xBB\xBF")) p.at = 3;
  if (p.starts("<?xml") && p.at + 5 < text.size() && (text[p.at + 5] == ' ' || text[p.at + 5] == '\t' ||
                                                      text[p.at + 5] == '\r' || text[p.at + 5] == '\n')) {
    size_t end = text.find("?>", p.at);
    if (end == std::string::npos) return *why = "the XML declaration is not closed", false;
    p.at = end + 2;
  }
  bool have_root = false;
  for (;;) {
    p.skip_space();
    if (p.done()) break;
    if (p.starts("<!DOCTYPE")) return p.fail("it has a document type (<!DOCTYPE), which Windows does not read"), *why = p.why, false;
    if (p.starts("<!--") || p.starts("<?")) {
      if (!read_misc(p)) return *why = p.why, false;
      continue;
    }
    if (p.s[p.at] != '<') return p.fail("text stands outside the root element"), *why = p.why, false;
    if (have_root) return p.fail("a second element follows the root element"), *why = p.why, false;
    if (!read_element(p, root, 0)) return *why = p.why, false;
    have_root = true;
  }
  if (!have_root) return *why = "it holds no element", false;
  return true;
}

Resource manifest_resource(const std::string& xml, const std::string& path) {
  const auto bad = [&](const std::string& why) {
    fail(EXIT_RESOURCE, "the manifest " + in_quotes(path) + " is not one Windows starts a program with: " + why +
                            "; give an application manifest, UTF-8 XML whose root is <assembly xmlns=\"urn:schemas-"
                            "microsoft-com:asm.v1\" manifestVersion=\"1.0\">");
  };
  try {
    utf8_to_utf16(xml, EXIT_RESOURCE);
  } catch (const Failure&) {
    bad("it is not UTF-8 text");
  }
  XmlElement root;
  std::string why;
  if (!parse_xml(xml, &root, &why)) bad("it is not well-formed XML: " + why);
  const size_t colon = root.name.find(':');
  const std::string local = colon == std::string::npos ? root.name : root.name.substr(colon + 1);
  const std::string prefix = colon == std::string::npos ? "" : root.name.substr(0, colon);
  if (local != "assembly") bad("its root element is <" + root.name + ">, not <assembly>");
  if (namespace_of({&root}, prefix) != "urn:schemas-microsoft-com:asm.v1")
    bad("its <assembly> is not of the namespace urn:schemas-microsoft-com:asm.v1");
  const std::string* version = xml_attribute(root, "manifestVersion");
  if (version == nullptr || *version != "1.0") bad("its <assembly> does not say manifestVersion=\"1.0\"");
  return Resource{ResourceId{RT_MANIFEST_TYPE, {}}, ResourceId{PROCESS_MANIFEST_ID, {}}, RESOURCE_LANGUAGE, 0, xml};
}

}  // namespace hullpack
