/*
 * Writes and reads sizes and rectangles as child elements of an XML record. The writers append a
 * child and set its attributes, handing back the handle; the readers look the child up and fill
 * the caller's struct. Both sides must use the same element and attribute names, or a written
 * record no longer reads back.
 */
#include "core/agents/size_rect_xml.h"

#include "core/runtime/files/record_xml.h"

namespace LWRunTimeEnvironement {

lwos::xml::Node WriteSizeElement(lwos::xml::Node parent, std::string_view name,
                                 const SLWSize& size) {
  lwos::xml::Node element = parent.AppendElement(name);
  // No attributes are set on an empty handle; the caller gets it back and can test it.
  if (!element) return element;
  element.SetAttribute("width", size.width);
  element.SetAttribute("height", size.height);
  return element;
}

lwos::xml::Node WriteRectElement(lwos::xml::Node parent, const SLWRect& rect) {
  lwos::xml::Node element = parent.AppendElement("rROI");
  if (!element) return element;
  element.SetAttribute("left", rect.left);
  element.SetAttribute("top", rect.top);
  element.SetAttribute("right", rect.right);
  element.SetAttribute("bottom", rect.bottom);
  return element;
}

int ReadSizeElement(const lwos::xml::Node& parent, std::string_view name, SLWSize* size) {
  const lwos::xml::Node element = lw::FindRecordChild(parent, name);
  if (!element) return 0;
  // The result of the attribute reads is not looked at: 1 tells that the child exists, not that
  // both values were found.
  lw::ReadRecordAttribute(element, "width", &size->width);
  lw::ReadRecordAttribute(element, "height", &size->height);
  return 1;
}

int ReadRectElement(const lwos::xml::Node& parent, SLWRect* rect) {
  const lwos::xml::Node element = lw::FindRecordChild(parent, "rROI");
  if (!element) return 0;
  lw::ReadRecordAttribute(element, "left", &rect->left);
  lw::ReadRecordAttribute(element, "top", &rect->top);
  lw::ReadRecordAttribute(element, "right", &rect->right);
  lw::ReadRecordAttribute(element, "bottom", &rect->bottom);
  return 1;
}

}  // namespace LWRunTimeEnvironement
