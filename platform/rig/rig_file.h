#pragma once
// The rig file: an XML description of projectors, screen and camera (platform/xml).
//
//   <rig lengthUnit="mm" imageUnit="px" ambient="0.002">
//     <content width="3456" height="960"/>
//     <screen kind="plane" centre="0 0 0" right="1 0 0" up="0 1 0" width="3600" height="1000"/>
//     <projector name="..." width="1920" height="1080" refresh="60" fx="2880" fy="2880"
//                shiftX="0" shiftY="0" distortion="k1 k2 p1 p2 k3" vignetting="0.1">
//       <pose position="-850 0 3000" target="-850 0 0" up="0 1 0"/>
//       <response channel="all|red|green|blue" gamma="2.2" peak="1" black="0.003"/>
//       <mixing matrix="1 0 0  0 1 0  0 0 1"/>
//     </projector>
//     <camera name="..." width="1920" height="1080" fps="30" fx="1700" fy="1700"
//             distortion="..." exposure="10" gain="1" sensitivity="0.8" gamma="1"
//             readNoise="0" shotNoise="0" seed="1" latency="1">
//       <pose .../>
//     </camera>
//   </rig>
//
// Screen kinds: plane (centre, right, up, width, height), cylinder (centre, up, right, radius,
// begin, end, height), sphere (centre, up, right, radius, begin, end, elevationBegin,
// elevationEnd), mesh (file, relative to the rig file's folder; scale, centre). Lengths are
// millimetres and image sizes pixels: the root element states both units, and other units are
// refused. Unknown elements and attributes are refused too, so that a misspelt name is not
// silently a default.
#include <string>

#include "platform/rig/rig_model.h"

namespace lwos::rig {

// Reads and checks a rig file (at most 4 MiB, a regular file). False with a message that names
// the element and its line when the file is malformed or describes an unusable rig; the model
// is then untouched.
bool LoadRigFile(const std::string& path, RigModel* model, std::string* error);
// The same from a text; mesh files are found relative to folder.
bool ParseRigText(const std::string& text, const std::string& folder, RigModel* model,
                  std::string* error);

}  // namespace lwos::rig
