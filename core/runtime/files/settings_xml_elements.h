#pragma once
// The size and region elements of the settings files. Some settings files keep a size or a
// rectangle as a small element of its own instead of attributes of the element it belongs to:
//   <szDisplay width="1920" height="1080"/>            a size element, named by the caller
//   <rROI left="0" top="0" right="1920" bottom="1080"/>  the region element
// Values are the decimal text of signed 32-bit integers; names are compared exactly.
//
// Readers find the first child element of that name (the name is a query relative to the
// parent) and store each attribute that is there and converts to a signed 32-bit integer; every
// other field keeps the value the caller put there, so callers set their defaults first.
// Writers append a new element as the parent's last child (elements of the same name already
// there stay) and set its attributes in the order above.
//
// A failed DOM call (a name that is not an XML name, a query that does not compile, a parent
// that cannot take children) raises the XML layer's DomError and is not caught here; what was
// done before it stays. A selected node that is not an element has no attributes to read and
// raises DomError(E_POINTER), as does a missing name or record.
#include <cstdint>

#include "core/runtime/capture/capture_device_info.h"
#include "platform/os/types.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// 1 when the parent holds an element of that name (also when no attribute was stored); 0 for an
// empty parent handle or no such element (the size untouched).
int ReadSizeXml(const lwos::xml::Node& parent, const char* name, SLWSizeWords* size);
// As ReadSizeXml for the element "rROI" and its four attributes.
int ReadRoiXml(const lwos::xml::Node& parent, lwos::RECT* region);

// The new element; an empty handle when the parent handle is empty or the parent has no owner
// document (it is itself a document), and nothing is created then.
lwos::xml::Node WriteSizeXml(const lwos::xml::Node& parent, const char* name,
                             const SLWSizeWords* size);
lwos::xml::Node WriteRoiXml(const lwos::xml::Node& parent, const lwos::RECT* region);

}  // namespace lw
