#pragma once
// The IntrinsicParameter element: a camera's or display's intrinsic models, one Resolution per
// image size, as XML text (inside the devices file's entries, at eight spaces), as DOM nodes and
// read back from the DOM. Numbers never depend on the process locale.
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/runtime/base/array.h"
#include "core/runtime/records/pose_record.h"
#include "platform/xml/xml_dom.h"

namespace lw {

using IntrinsicList = SLWArray<SLWIntrinsicParameter>;

// Appends the element as text. 1; 0 for an empty list (nothing written); -1 when the text
// cannot grow (what was appended stays). Entries without a positive size are skipped.
int WriteIntrinsicParameter(XmlTextBuffer* text, const IntrinsicList* list);
// Appends the element under node. 1; 0 for an empty list or no node; -1 when the node has no
// owner document.
int AppendIntrinsicParameter(lwos::xml::Node node, const IntrinsicList* list);
// Empties the list, then reads the node's first IntrinsicParameter child: entries with a
// positive size, a FocalLength and a PrincipalPoint (focal lengths raised to 0.001), the
// distortion optional; a later entry of the same size replaces the earlier one in place. 1 when
// the list holds an entry afterwards, 0 when not, -1 when no room could be made.
int ReadIntrinsicParameter(IntrinsicList* list, const lwos::xml::Node& node);

}  // namespace lw
