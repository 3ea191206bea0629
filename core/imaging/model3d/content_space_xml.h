#pragma once
// The text form of content spaces in the content-spaces file: the "Model3D" element of a
// space's model file use with its reader, and one "ContentSpace" element per space (read back
// by the record readers, core/records/content_space_record.h). Names and paths are written with
// '&', '<' and '"' as entities, so that any name reads back as it was.
#include <string>

#include "core/imaging/model3d/content_space.h"
#include "core/imaging/model3d/model_desc.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Appends the "Model3D" element; nothing when the model file name is empty. A sub-mesh name
// that is empty or holds '<' or '>' is written as an empty string.
void WriteModel3DXml(std::string* out, const SLWModel3D& model);
// Fills model (cleared first) from a "Model3D" element: 1; -1 for a missing or too long name,
// a too long transform name or node, or no memory.
int ReadModel3DXml(const lwos::xml::Node& element, SLWModel3D* model);

// Appends the "ContentSpace" element of one space, or of every space in list order.
void WriteContentSpaceXml(std::string* out, const SLWContentSpace& space);
void WriteContentSpacesXml(std::string* out, const SLWContentSpaceList& list);

}  // namespace lw
