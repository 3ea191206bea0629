/*
 * Turns a display's estimated pose into a text report and stores it as one file. The write entry
 * settles the path first, so a refused name costs no formatting, and then hands the finished text
 * to the file writer in one piece. The same two helpers format the pose twice, the second time
 * from a local copy with exchanged axes.
 */
#include "core/export/writers/pose_report.h"

#include <algorithm>
#include <cmath>

#include "core/export/writers/export_files.h"
#include "core/formats/model_pose_xml.h"
#include "platform/os/utf_text.h"
#include "platform/xml/xml_text_buffer.h"

namespace lw {
namespace {

// Wraps the single pose in a list because the XML writer takes lists. If a step fails the result
// is empty, and the report keeps its other sections.
std::string PoseXml(const SLWPoseRecord* pose) {
  PoseList list;
  XmlTextBuffer text;
  if (list.PushBack(*pose) != 1 || lwos::xml::InitXmlText(&text, 0) != 1 ||
      WriteModelPoseParameter3D(&text, &list, 0, 0) != 1) {
    return {};
  }
  return WithCrLf(std::string_view(text.data, static_cast<size_t>(text.count)));
}

// The open angles and the ratio of a pose; the degree sign is the single byte 0xB0.
std::string AnglesText(const SLWPoseRecord* pose) {
  double ratio = 1.0, x = 0.0, y = 0.0;
  SLWPoseRecord::OpenAngleX(pose, &ratio, &x);
  SLWPoseRecord::OpenAngleY(pose, &y);
  return ExportFormatted(
      " open angle X = %10.4f\260\r\n open angle Y = %10.4f\260\r\n ratio        = %10.4f\r\n\r\n",
      x, y, ratio);
}

// A name of the file's own: no separator.
bool PlainPart(const std::string& text) {
  return text.find('/') == std::string::npos;
}

}  // namespace

std::string PoseDataReportName(const char* folder, const char* hostName,
                               const char16_t* displayName) {
  if (folder == nullptr || folder[0] == '\0') return {};
  std::string display;
  // Null and empty names skip the conversion and become "unknown" below; a name that fails to
  // convert refuses the report instead.
  if (displayName != nullptr && displayName[0] != u'\0' &&
      !lwos::Utf16ToUtf8Strict(std::u16string_view(displayName), &display)) {
    return {};
  }
  if (display.empty()) display = "unknown";
  const std::string host = hostName != nullptr && hostName[0] != '\0' ? hostName : "local";
  if (!PlainPart(display) || !PlainPart(host)) return {};
  // Nothing is put between folder and name, so folder must end in its own separator: "/x/" gives
  // "/x/_PoseData3D_[P]_local.txt".
  return std::string(folder) + "_PoseData3D_[" + display + "]_" + host + ".txt";
}

std::string PoseDataReportText(const float* eyePoint, const SLWPoseRecord* pose,
                               const float* minimum, const float* maximum) {
  std::string text;
  // One bound alone prints no range block.
  if (minimum != nullptr && maximum != nullptr) {
    text += ExportFormatted(
        " minX = %10.4f\t maxX = %10.4f\r\n minY = %10.4f\t maxY = %10.4f\r\n minZ = %10.4f\t "
        "maxZ = %10.4f\r\n\r\n\r\n",
        minimum[0], maximum[0], minimum[1], maximum[1], minimum[2], maximum[2]);
  }
  if (SLWPoseRecord::IsValid(pose) != 1) return text + " Could not estimate pose.\r\n";
  if (eyePoint != nullptr) {
    text += ExportFormatted(" Pose estimation for eye point: ( %10.4f, %10.4f, %10.4f )\r\n\r\n",
                            eyePoint[0], eyePoint[1], eyePoint[2]);
  }
  text += AnglesText(pose);
  text += PoseXml(pose);
  // The caller's pose is const and SwapAxes works in place, hence the copy.
  SLWPoseRecord swapped = *pose;
  SLWPoseRecord::SwapAxes(&swapped);
  text += "\r\n\r\n --------------------------\r\n switched x <-> y axis \r\n\r\n";
  text += AnglesText(&swapped);
  text += PoseXml(&swapped);
  return text;
}

int WritePoseDataReport(const char* folder, const char* hostName, const float* eyePoint,
                        const SLWPoseRecord* pose, const char16_t* displayName,
                        const float* minimum, const float* maximum) {
  // A null pose writes no file, while an unusable one still gets a report saying so.
  if (pose == nullptr) return 0;
  const std::string path = PoseDataReportName(folder, hostName, displayName);
  if (path.empty()) return 0;
  return WriteWholeExportFile(path, PoseDataReportText(eyePoint, pose, minimum, maximum)) ? 1 : 0;
}

}  // namespace lw
