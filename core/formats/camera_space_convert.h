#pragma once
// The camera-space conversions of a camera: per source size, the destination size and the map
// file that turns the camera's images into the destination space. The devices file keeps them
// in a CameraSpaceConvertParameter element of the camera; the input-device list carries them in
// its transfer buffer, so the entry's layout is binding.
#include <cstdint>

#include "core/imaging/grid/warp_grid_xml.h"
#include "core/imaging/images/image.h"
#include "core/runtime/base/array.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Conversion kinds; only the conversion through a map file is stored.
enum ELWCameraSpaceConvertTyp : int32_t { kCameraSpaceConvertByMapFile = 1 };

struct SLWCameraSpaceConvertParam {
  int32_t tConvert;
  int32_t width;  // source size: the key
  int32_t height;
  int32_t widthDst;
  int32_t heightDst;
  char szDescDst[72];
  char szMapFile[260];  // an absolute path, or a bare name to be looked up
};
static_assert(sizeof(SLWCameraSpaceConvertParam) == 352);
static_assert(offsetof(SLWCameraSpaceConvertParam, szMapFile) == 92);

using CameraSpaceConvertList = SLWArray<SLWCameraSpaceConvertParam>;

// Kind 1, all four sizes positive and a map-file name; 1 or 0 (also for null).
int IsValidConvertParam(const SLWCameraSpaceConvertParam* entry);

// Appends the element as text (names escaped for their attributes). 1; 0 for an empty list;
// -1 when the text cannot grow. Invalid entries are skipped.
int WriteCameraSpaceConvertParameter(const CameraSpaceConvertList* list, XmlTextBuffer* text);
// Appends the element under parent. 1; 0 for an empty list or no parent.
int AppendCameraSpaceConvertParameter(lwos::xml::Node parent, const CameraSpaceConvertList* list);
// Empties the list, then reads the valid entries (a later one of the same source size replaces
// the earlier). 1 when the list holds an entry, 0 when not, -1 when no room could be made.
int ReadCameraSpaceConvertParameter(CameraSpaceConvertList* list, const lwos::xml::Node& parent);

struct SLWFrontendObject;

// The loaded conversion of one camera: its entry and the map image it names.
struct SLWCameraSpaceConversion {
  char szCameraName[72] = {};
  SLWCameraSpaceConvertParam entry = {};
  int32_t sizeWord = 424;  // bytes of name and entry
  SLWImage map;
  SLWCameraSpaceConversion* next = nullptr;
  SLWCameraSpaceConversion* previous = nullptr;

  SLWCameraSpaceConversion() = default;
  ~SLWCameraSpaceConversion() { Reset(); }
  SLWCameraSpaceConversion(const SLWCameraSpaceConversion&) = delete;
  SLWCameraSpaceConversion& operator=(const SLWCameraSpaceConversion&) = delete;

  // Frees the map's planes, clears its descriptor, the name and the entry.
  void Reset();
  // Loads the map image the entry names: an absolute name ("/...") as it stands when readable,
  // a bare one through the front-end object's file search. 1 when the record is then ready.
  // (Defined with the front-end object, core/api/calibset/camera_space_map.cpp.)
  int LoadMapImage(SLWFrontendObject* frontend);
  // A camera name, a valid entry, and a map of the source size in four 32-bit float channels
  // with its first plane.
  int IsReady() const;
};

}  // namespace lw
