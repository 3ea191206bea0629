#include "core/runtime/files/settings_xml_elements.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/dom_error.h"
#include "platform/xml/variant.h"

namespace lw {
namespace {

namespace xml = lwos::xml;

constexpr const char* kRoiName = "rROI";

// The first element of that name below the parent, or an empty handle.
xml::Node FindElement(const xml::Node& parent, std::string_view name) {
  xml::Node element = parent.SelectSingleNode(name);
  if (!element.IsEmpty() && element.Kind() != xml::NodeKind::kElement) {
    // What was selected carries no attribute map.
    throw xml::DomError(xml::E_POINTER);
  }
  return element;
}

// Stores the attribute's value when it is there and is a signed 32-bit integer.
void ReadInt32(const xml::Node& element, std::string_view name, int32_t* field) {
  const std::optional<std::string> text = element.Attribute(name);
  if (!text) return;
  if (const std::optional<int32_t> value = xml::ToInt32(*text)) *field = *value;
}

// The new element appended under the parent, or an empty handle when the parent has no owner
// document.
xml::Node AppendToParent(const xml::Node& parent, std::string_view name) {
  if (parent.OwnerDocument().IsEmpty()) return {};
  return xml::Node(parent).AppendElement(name);
}

}  // namespace

int ReadSizeXml(const xml::Node& parent, const char* name, SLWSizeWords* size) {
  if (parent.IsEmpty()) return 0;
  if (name == nullptr || size == nullptr) throw xml::DomError(xml::E_POINTER);
  const xml::Node element = FindElement(parent, name);
  if (element.IsEmpty()) return 0;
  ReadInt32(element, "width", &size->cx);
  ReadInt32(element, "height", &size->cy);
  return 1;
}

int ReadRoiXml(const xml::Node& parent, lwos::RECT* region) {
  if (parent.IsEmpty()) return 0;
  if (region == nullptr) throw xml::DomError(xml::E_POINTER);
  const xml::Node element = FindElement(parent, kRoiName);
  if (element.IsEmpty()) return 0;
  ReadInt32(element, "left", &region->left);
  ReadInt32(element, "top", &region->top);
  ReadInt32(element, "right", &region->right);
  ReadInt32(element, "bottom", &region->bottom);
  return 1;
}

xml::Node WriteSizeXml(const xml::Node& parent, const char* name, const SLWSizeWords* size) {
  if (parent.IsEmpty()) return {};
  if (name == nullptr || size == nullptr) throw xml::DomError(xml::E_POINTER);
  xml::Node element = AppendToParent(parent, name);
  if (element.IsEmpty()) return {};
  element.SetAttribute("width", size->cx);
  element.SetAttribute("height", size->cy);
  return element;
}

xml::Node WriteRoiXml(const xml::Node& parent, const lwos::RECT* region) {
  if (parent.IsEmpty()) return {};
  if (region == nullptr) throw xml::DomError(xml::E_POINTER);
  xml::Node element = AppendToParent(parent, kRoiName);
  if (element.IsEmpty()) return {};
  element.SetAttribute("left", region->left);
  element.SetAttribute("top", region->top);
  element.SetAttribute("right", region->right);
  element.SetAttribute("bottom", region->bottom);
  return element;
}

}  // namespace lw
