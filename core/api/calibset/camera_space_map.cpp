// Loading the map image of a camera-space conversion: the map file is found through the
// front-end object's file search unless its name is an absolute path.
#include <unistd.h>

#include "core/api/startup/frontend_object.h"
#include "core/formats/camera_space_convert.h"
#include "core/formats/device_text.h"
#include "core/imaging/images/image_files.h"

namespace lw {

int SLWCameraSpaceConversion::LoadMapImage(SLWFrontendObject* frontend) {
  if (IsValidConvertParam(&entry) == 0) return 0;
  const std::string name(FieldView(entry.szMapFile));
  std::string path;
  if (name.front() == '/') {
    if (::access(name.c_str(), R_OK) != 0) return 0;
    path = name;
  } else {
    if (frontend == nullptr) return 0;
    char found[260] = {};
    int err = 0;
    if (frontend->FindFileA(found, name.c_str(), &err, kInfiniteTimeout) != kStatusDone) return 0;
    path = found;
  }
  if (ReadImageFile(path.c_str(), &map) != 1) return 0;
  return IsReady();
}

}  // namespace lw
