#pragma once
// The ModelPoseParameter3D element: a device's poses, one Resolution per image size, as XML
// text (decimals or 64-bit bit patterns, as each pose asks), as DOM nodes (bit patterns only)
// and read back from the DOM (vector or angle form). Numbers never depend on the process locale.
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/runtime/base/array.h"
#include "core/runtime/records/pose_record.h"
#include "platform/xml/xml_dom.h"

namespace lw {

using PoseList = SLWArray<SLWPoseRecord>;

// Appends the element as text, indented by depth spaces (0 to 32), with blank lines around the
// poses when blankLines is set. 1; 0 for an empty list (nothing written); -1 when the text
// cannot grow (what was appended stays). Poses without bValid are skipped.
int WriteModelPoseParameter3D(XmlTextBuffer* text, const PoseList* list, int depth, int blankLines);
// Appends the element under node with the usable poses. 1; 0 for an empty list or no node; -1
// when the node has no owner document.
int AppendModelPoseParameter3D(lwos::xml::Node node, const PoseList* list);
// Reads the node's first ModelPoseParameter3D child. With Resolution children the list's
// earlier poses are discarded and each readable pose stored (a later one of the same size
// replaces the earlier in place); without them the list stays. 1 when the list holds a pose,
// 0 when not or without the element (list untouched), -1 when no room could be made.
int ReadModelPoseParameter3D(PoseList* list, const lwos::xml::Node& node);

}  // namespace lw
