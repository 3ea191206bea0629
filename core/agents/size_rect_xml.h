#pragma once
// Size and rectangle child elements of the core's XML records: a child of a given name with
// "width" and "height", or the child "rROI" with "left", "top", "right", "bottom" (signed
// decimal).
#include <cstdint>
#include <string_view>

#include "platform/xml/xml_dom.h"

namespace LWRunTimeEnvironement {

struct SLWSize {
  int32_t width = 0;
  int32_t height = 0;
};
struct SLWRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Appends the child with its attributes; the element made, or an empty handle.
lwos::xml::Node WriteSizeElement(lwos::xml::Node parent, std::string_view name,
                                 const SLWSize& size);
lwos::xml::Node WriteRectElement(lwos::xml::Node parent, const SLWRect& rect);
// 1 when the child exists (a missing attribute leaves its field as it was); 0 without it.
int ReadSizeElement(const lwos::xml::Node& parent, std::string_view name, SLWSize* size);
int ReadRectElement(const lwos::xml::Node& parent, SLWRect* rect);

}  // namespace LWRunTimeEnvironement
