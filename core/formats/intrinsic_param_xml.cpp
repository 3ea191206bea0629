#include "core/formats/intrinsic_param_xml.h"

#include <new>
#include <string>

#include "core/formats/resolution_entries.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/text_template.h"

namespace lw {

namespace xml = lwos::xml;
using xml::Node;

namespace {

constexpr std::string_view kOpening = "\n        <IntrinsicParameter>\n\n";
constexpr std::string_view kClosing = "\n        </IntrinsicParameter>\n";
constexpr std::string_view kBlock =
    "          <Resolution width=\"%i\" height=\"%i\" >\n"
    "            <FocalLength    X=\"%.6f\" Y=\"%.6f\" />\n"
    "            <PrincipalPoint X=\"%.6f\" Y=\"%.6f\" />\n"
    "            <RadialDistorsion     K1=\"%.6f\" K2=\"%.6f\" K3=\"%.6f\" />\n"
    "            <TangentialDistorsion P1=\"%.6f\" P2=\"%.6f\" />\n"
    "          </Resolution>\n";

constexpr float kMinFocalLength = 0.001f;

bool HasPositiveSize(const SLWIntrinsicParameter& entry) {
  return entry.width > 0 && entry.height > 0;
}

// Reads the attributes of a child into fields; all of them required when mandatory.
bool ReadFloats(const Node& parent, const char* child, std::initializer_list<const char*> names,
                float* fields, bool mandatory) {
  const Node element = FindRecordChild(parent, child);
  if (!element) return !mandatory;
  for (const char* name : names) {
    if (!ReadRecordAttribute(element, name, fields) && mandatory) return false;
    ++fields;
  }
  return true;
}

}  // namespace

int WriteIntrinsicParameter(XmlTextBuffer* text, const IntrinsicList* list) {
  if (text == nullptr || list == nullptr || list->count <= 0) return 0;
  if (xml::AppendXmlText(text, kOpening) != 1) return -1;
  std::string piece;
  for (const SLWIntrinsicParameter& e : *list) {
    if (!HasPositiveSize(e)) continue;
    piece.clear();
    xml::AppendTemplate(
        piece, kBlock,
        {e.width, e.height, e.vFocalLength[0], e.vFocalLength[1], e.vPrincipalPoint[0],
         e.vPrincipalPoint[1], e.vRadialDistorsion[0], e.vRadialDistorsion[1],
         e.vRadialDistorsion[2], e.vTangentialDistorsion[0], e.vTangentialDistorsion[1]});
    if (xml::AppendXmlText(text, piece) != 1) return -1;
  }
  return xml::AppendXmlText(text, kClosing) == 1 ? 1 : -1;
}

int AppendIntrinsicParameter(Node node, const IntrinsicList* list) {
  if (!node || list == nullptr || list->count <= 0) return 0;
  if (!node.OwnerDocument()) return -1;
  const Node element = AppendRecordElement(node, "IntrinsicParameter");
  for (const SLWIntrinsicParameter& e : *list) {
    if (!HasPositiveSize(e)) continue;
    const Node resolution = AppendRecordElement(element, "Resolution");
    SetRecordAttribute(resolution, "width", RecordValue::I4(e.width));
    SetRecordAttribute(resolution, "height", RecordValue::I4(e.height));
    const auto child = [&resolution](const char* name, std::initializer_list<const char*> names,
                                     const float* values) {
      const Node c = AppendRecordElement(resolution, name);
      for (const char* attribute : names) {
        SetRecordAttribute(c, attribute, RecordValue::Float(*values++));
      }
    };
    child("FocalLength", {"X", "Y"}, e.vFocalLength);
    child("PrincipalPoint", {"X", "Y"}, e.vPrincipalPoint);
    child("RadialDistorsion", {"K1", "K2", "K3"}, e.vRadialDistorsion);
    child("TangentialDistorsion", {"P1", "P2"}, e.vTangentialDistorsion);
  }
  return 1;
}

int ReadIntrinsicParameter(IntrinsicList* list, const Node& node) {
  if (list == nullptr) return 0;
  list->Reserve(0, false);
  if (!node) return 0;
  const Node element = FindRecordChild(node, "IntrinsicParameter");
  if (!element) return 0;
  const xml::NodeList resolutions = FindRecordChildren(element, "Resolution");
  if (resolutions.empty()) return 0;
  try {
    if (resolutions.size() > static_cast<size_t>(INT32_MAX) ||
        list->Extend(static_cast<int32_t>(resolutions.size())) != 1) {
      return -1;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  list->count = 0;
  for (const Node& resolution : resolutions) {
    SLWIntrinsicParameter e{};
    if (!ReadRecordAttribute(resolution, "width", &e.width) ||
        !ReadRecordAttribute(resolution, "height", &e.height) || !HasPositiveSize(e)) {
      continue;
    }
    if (!ReadFloats(resolution, "FocalLength", {"X", "Y"}, e.vFocalLength, true)) continue;
    for (float& f : e.vFocalLength) {
      if (!(f >= kMinFocalLength)) f = kMinFocalLength;
    }
    if (!ReadFloats(resolution, "PrincipalPoint", {"X", "Y"}, e.vPrincipalPoint, true)) continue;
    ReadFloats(resolution, "RadialDistorsion", {"K1", "K2", "K3"}, e.vRadialDistorsion, false);
    ReadFloats(resolution, "TangentialDistorsion", {"P1", "P2"}, e.vTangentialDistorsion, false);
    if (SLWIntrinsicParameter::HasResolution(&e) == 0) continue;
    // An entry that finds no room is left out.
    StoreResolutionEntry(list, e);
  }
  return list->count > 0 ? 1 : 0;
}

}  // namespace lw
