#pragma once
// The 3D markers of LW3DMarkerDef.ini: points with known model coordinates that calibrations
// against a 3D model look up by id. The file's frame (root "Orvane", its "File" element) is the
// caller's; this reads the "Marker" children of the node handed in.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "platform/xml/xml_dom.h"

namespace lw {

struct SLW3DMarker {
  int32_t id = 0;  // 0 or more
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;  // homogeneous coordinate, always 1
};
static_assert(sizeof(SLW3DMarker) == 20);

using SLW3DMarkerArray = SLWArray<SLW3DMarker>;

struct SLW3DMarkerList {
  int32_t leadingWord = 0;
  SLW3DMarkerArray markers;

  // Frees the array storage (count 0).
  void Release() { markers.Reserve(0, false); }
};

// Empties the list, then appends {id, X, Y, Z, 1} for every "Marker" child of parent in document
// order. A marker without a usable id (missing, not a number, negative) is skipped silently; one
// whose X, Y or Z is missing or not a number is skipped and makes the result -1. 1 all read
// (also none); -1 as said or when the array cannot grow; 0 for an empty node.
int ReadMarkerElements(const lwos::xml::Node& parent, SLW3DMarkerList* list);
// The index of the first marker with that id: 1; 0 with *index -1 for a negative id, an empty
// list or an absent id.
int FindMarkerIndex(int32_t* index, const SLW3DMarkerList& list, int32_t id);
// Copies into target (emptied first) the marker of firstId and those after it in source while
// their ids go on firstId + 1, firstId + 2, ...; 1 only when n were copied. 0 at once for a
// negative firstId, n 0, an empty source, or no room for n markers.
int CopyMarkerRun(SLW3DMarkerArray* target, const SLW3DMarkerArray& source, int32_t firstId,
                  uint32_t n);

}  // namespace lw
