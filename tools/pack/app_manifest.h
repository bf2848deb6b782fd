// The application manifest of a Windows package: what Windows reads from
// the executable before its process runs, for the look of its controls,
// the execution level UAC gives it, its DPI awareness and the Windows
// versions it was made for. Every package gets the default one, which
// declares what the JDK's own java.exe declares, unless --manifest gives
// the user's own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pe_resources.h"

namespace hullpack {

// CREATEPROCESS_MANIFEST_RESOURCE_ID: the manifest the loader reads for an
// executable.
constexpr uint16_t PROCESS_MANIFEST_ID = 1;

// The default manifest, UTF-8.
const std::string& default_manifest();

// An element of a parsed XML document: its qualified name, attributes in
// document order, the text directly inside it (references resolved), and
// its child elements.
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<XmlElement> children;
};

// Parses a UTF-8 XML document (an optional byte order mark and declaration,
// comments, processing instructions, CDATA, the five named and numeric
// references; no document type, which Windows does not read). False, with
// the reason and where, when it is not well-formed.
bool parse_xml(const std::string& text, XmlElement* root, std::string* why);

// The value of an attribute, or nullptr.
const std::string* xml_attribute(const XmlElement& e, const std::string& name);

// The RT_MANIFEST resource for a manifest read from `path`. Throws Failure
// (EXIT_RESOURCE) naming the file when it is not well-formed UTF-8 XML whose
// root is an assembly of the asm.v1 namespace with manifestVersion 1.0:
// Windows refuses to start an executable whose manifest is otherwise.
Resource manifest_resource(const std::string& xml, const std::string& path);

}  // namespace hullpack
