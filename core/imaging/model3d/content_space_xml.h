#pragma once
// The text form of content spaces in the content-spaces file: the "Model3D" element of a
// space's model file use with its reader, and one "ContentSpace" element per space (read back
// by the record readers, core/calibset_xml/content_space_record.h). Names and paths are written with
// '&', '<' and '"' as entities, so that any name reads back as it was.
#include <string>
#include <string_view>

#include "core/imaging/model3d/content_space.h"
#include "core/imaging/model3d/model_desc.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Appends the "Model3D" element to a zero-terminated text in a character array (growing it by
// 2048 characters, or by the piece when larger), after normalising the model's placement. A
// sub-mesh name that is empty or holds '<' or '>' is written as an empty string. 1; 0 nothing
// written for an empty model file name; -1 the array could not grow (the text written so far
// stays).
int WriteModel3DXmlText(SLWModel3D* model, SLWArray<char>* text);
// Fills model (cleared first) from a "Model3D" element: 1; -1 for a missing or too long name,
// a too long transform name or node, or no memory.
int ReadModel3DXml(const lwos::xml::Node& element, SLWModel3D* model);

// Appends the "ContentSpace" element of one space, or of every space in list order; the model
// placement is written normalised.
void WriteContentSpaceXml(std::string* out, const SLWContentSpace& space);
// The same into a zero-terminated text in a character array (growing by 1024 characters, or by
// the piece when larger), normalising the space's model placement: 1, or -1 when the array
// could not grow.
int WriteContentSpaceXmlText(SLWArray<char>* text, SLWContentSpace* space);
void WriteContentSpacesXml(std::string* out, const SLWContentSpaceList& list);
// Every space of the list into the character array: 1, or -1 at the first space that could not
// be written.
int ContentSpacesToXml(SLWContentSpaceList* list, SLWArray<char>* text);

// Appends piece to the zero-terminated text in a character array; when it does not fit the array
// grows by step characters, or by the piece's length + 1 when larger. 1, or -1 when it cannot
// grow.
int AppendTextPiece(SLWArray<char>* text, std::string_view piece, uint32_t step);

}  // namespace lw
