#pragma once
// The pose report of a display: a readable text in the data exchange folder with the range of
// the display's 3D positions, the open angles of its estimated pose and the pose as the core's
// ModelPoseParameter3D text, once as estimated and once with its x and y axes exchanged.
//
// Writer entry (the automatic pose and the pseudo-3D conversions call it per display):
//   int WritePoseDataReport(const char* folder, const char* hostName, const float* eyePoint,
//                           const SLWPoseRecord* pose, const char16_t* displayName,
//                           const float* minimum, const float* maximum);
#include <string>

#include "core/runtime/records/pose_record.h"

namespace lw {

// "<folder>_PoseData3D_[<display name>]_<host>.txt" ("unknown" and "local" for empty names);
// empty when a name holds a separator or the folder is empty.
std::string PoseDataReportName(const char* folder, const char* hostName,
                               const char16_t* displayName);

// The report's text (CR LF line ends). eyePoint, minimum and maximum (three floats each) may be
// null.
std::string PoseDataReportText(const float* eyePoint, const SLWPoseRecord* pose,
                               const float* minimum, const float* maximum);

// Writes the report through the atomic writer. 1; 0 when the name is refused or the file
// cannot be written (the old report then stays).
int WritePoseDataReport(const char* folder, const char* hostName, const float* eyePoint,
                        const SLWPoseRecord* pose, const char16_t* displayName,
                        const float* minimum, const float* maximum);

}  // namespace lw
