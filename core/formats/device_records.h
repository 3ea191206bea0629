#pragma once
// The Camera and Display elements of the devices file: one per node of the input- and
// output-device lists, with the node's sub-records as children, as text (names and
// descriptions escaped for their attributes), as DOM nodes, and read back into the lists. The
// file's frame (root, version, the InputDevices and OutputDevices sections) is the caller's.
#include "core/formats/device_param_lists.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Text writers: 1, -1 when the text cannot grow.
int WriteCamera(const SLWInputDeviceParam* node, XmlTextBuffer* text);
int WriteCameras(const SLWInputDeviceParamList* list, XmlTextBuffer* text);
int WriteDisplay(const SLWOutputDeviceParam* node, XmlTextBuffer* text);
int WriteDisplays(const SLWOutputDeviceParamList* list, XmlTextBuffer* text);

// DOM writers: 1; 0 without a parent; -1 when a sub-record writer fails.
int AppendCamera(const SLWInputDeviceParam* node, lwos::xml::Node parent);
int AppendCameras(lwos::xml::Node parent, const SLWInputDeviceParamList* list);
int AppendDisplay(const SLWOutputDeviceParam* node, lwos::xml::Node parent);
int AppendDisplays(lwos::xml::Node parent, const SLWOutputDeviceParamList* list);

// Resets the node and reads the element: 1, or -1 for a refused element (a camera without a
// Name, a Name of 72 bytes or more, a sub-record reader's -1). A Desc of more than 71 units is
// cut.
int ReadCamera(SLWInputDeviceParam* node, const lwos::xml::Node& element);
int ReadDisplay(SLWOutputDeviceParam* node, const lwos::xml::Node& element);
// Clears the list and reads every child element (a later one of the same key replaces the
// earlier node). 0 without a section; 1; -1 when an element was refused (the others are read)
// or memory ran out.
int ReadCameras(const lwos::xml::Node& section, SLWInputDeviceParamList* list);
int ReadDisplays(const lwos::xml::Node& section, SLWOutputDeviceParamList* list);

}  // namespace lw
