#include "core/formats/marker_defs.h"

#include "core/runtime/files/record_xml.h"

namespace lw {

int ReadMarkerElements(const lwos::xml::Node& parent, SLW3DMarkerList* list) {
  list->Release();
  if (!parent) return 0;
  const lwos::xml::NodeList elements = FindRecordChildren(parent, "Marker");
  if (elements.empty()) return 1;
  if (list->markers.Reserve(static_cast<uint32_t>(elements.size()), false) != 1) {
    list->Release();
    return -1;
  }
  int result = 1;
  for (const lwos::xml::Node& element : elements) {
    if (!element) {
      result = -1;
      continue;
    }
    SLW3DMarker marker;
    marker.id = -1;
    if (!ReadRecordAttribute(element, "id", &marker.id) || marker.id < 0) continue;
    if (!ReadRecordAttribute(element, "X", &marker.x) ||
        !ReadRecordAttribute(element, "Y", &marker.y) ||
        !ReadRecordAttribute(element, "Z", &marker.z)) {
      result = -1;
      continue;
    }
    marker.w = 1.0f;
    if (list->markers.PushBack(marker) != 1) result = -1;
  }
  return result;
}

int FindMarkerIndex(int32_t* index, const SLW3DMarkerList& list, int32_t id) {
  *index = -1;
  if (id < 0) return 0;
  for (int32_t i = 0; i < list.markers.count; ++i) {
    if (list.markers.data[i].id == id) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

int CopyMarkerRun(SLW3DMarkerArray* target, const SLW3DMarkerArray& source, int32_t firstId,
                  uint32_t n) {
  target->count = 0;
  if (firstId < 0 || n == 0 || source.count <= 0) return 0;
  if (target->Reserve(n, false) != 1) return 0;
  int32_t at = 0;
  while (at < source.count && source.data[at].id != firstId) ++at;
  uint32_t copied = 0;
  for (; at < source.count && copied < n; ++at, ++copied) {
    if (int64_t{source.data[at].id} != int64_t{firstId} + copied) break;
    target->PushBack(source.data[at]);
  }
  return copied == n ? 1 : 0;
}

}  // namespace lw
