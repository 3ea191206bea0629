#pragma once
// The "ModelPoseParameter3D" element of the core's text files (content spaces, devices): one
// "Resolution" block per valid pose record, written as decimals with five places or, for a pose
// whose readable flag is clear, as the decimal form of each double's bit pattern so that it
// reads back exactly.
#include <string>

#include "core/runtime/base/array.h"
#include "core/runtime/records/pose_record.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Appends the element for the poses with their valid flag set, each line preceded by indent
// blanks; blankLines puts an empty line before the opening and closing lines and after the
// opening one. Texts are numbers only, so nothing needs escaping.
void WriteModelPoseParameter3DXml(std::string* out, const SLWArray<SLWPoseRecord>& poses,
                                  int indent, bool blankLines);

// Replaces the poses by those of the element's "Resolution" children (both representations:
// typ 0 the vectors, typ 1 eye point, rotation and field of view, kept as read). 1; -1 for a
// block without its size, with an unknown typ, a vector missing or a value that does not
// convert (the poses read before it stay), or when memory runs out.
int ReadModelPoseParameter3DXml(const lwos::xml::Node& element, SLWArray<SLWPoseRecord>* poses);

}  // namespace lw
