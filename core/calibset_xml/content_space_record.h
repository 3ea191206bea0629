#pragma once
// The ContentSpace elements of the custom content-spaces file read back into content spaces:
// one entry, and the whole list under the file's root.
#include "core/imaging/model3d/content_space.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Clears the space, then reads it from a ContentSpace element: 1; 0 for an empty element
// handle; -1 when the name is absent or needs more than 71 bytes, Common is absent or gives a
// width or height below 1 or a kind other than 1 or 2, or the model or the pose list fails.
int ReadContentSpace(SLWContentSpace* space, const lwos::xml::Node& element);
// Empties the list (its first header word 0), then appends every ContentSpace child of the
// element that reads, in document order: 1; 0 for an empty element handle; -1 when a child
// failed (the others are in the list all the same) or memory ran out.
int ReadContentSpaceList(SLWContentSpaceList* list, const lwos::xml::Node& element);

}  // namespace lw
