#pragma once
// The display pose files of a network calibration against a 3D model: for every display of the
// received compounds, the pose record its core computed, with the display's blend image and its
// camera-to-projector mapping appended, becomes "DisplayPose<position>.dpp" in the pose folder,
// and its pose becomes a projector pose file beside it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/runtime/records/pose_file_request.h"
#include "core/sessions/network/compound/network_compound_collect.h"

namespace LWRunTimeEnvironement {

// File offsets inside the record that the writer reads or replaces.
inline constexpr size_t kPoseRecordCoreNameAt = 20;
inline constexpr size_t kPoseRecordTitleAt = 96;
inline constexpr size_t kPoseRecordTitleEnd = 608;
inline constexpr size_t kPoseRecordDisplayIndexAt = 1420;
inline constexpr size_t kPoseRecordPoseAt = 1544;
inline constexpr size_t kPoseRecordIntrinsicsAt = 2024;
inline constexpr size_t kPoseRecordImage1At = 2632;
inline constexpr size_t kPoseRecordImage2At = 2760;

// The PoseFile options (ProcessOptions/Model3D/PoseFile).
struct SLWNetPoseFileOptions {
  std::string rootName = "Orvane";
  std::string fileExtension = "cal";
  int32_t bWithIntrinsic = 1;
  int32_t bSymmetricFrustrum = 0;
  int32_t bClearedDistorsion = 0;
  int32_t bTransposed = 1;
};

// folder + "DisplayPose<position>.dpp"; a '/' is put between them when the folder ends in none.
std::string DisplayPoseFileName(const std::string& folder, size_t position);
// folder + "Pose_[<title>]_[<core>].<extension>" from the record's wide title and core name,
// each '/' in them written as '_', so that a remote core names a file in the folder and nowhere
// else; empty when the buffer is shorter than a record.
std::string ProjectorPoseFileName(const std::string& folder, const std::vector<uint8_t>& record,
                                  const std::string& extension);

// Appends the image's first plane to the record and copies its 128-byte descriptor over the
// record at descriptorAt, when the image is a usable one (width and height above 0, channel
// type 3, more than two channels, a plane that matches its descriptor). 1 appended, 0 nothing to
// append, -1 out of memory. The buffer must hold a whole record.
int AppendPoseImage(std::vector<uint8_t>* buffer, size_t descriptorAt, const lw::SLWImage* image);

struct SLWNetPoseFileRequest {
  std::string folder;                     // the pose folder
  size_t position = 0;                    // the display's position in vCompounds
  const lw::SLWImage* mapping = nullptr;  // the display's mapping from the correction entry
  SLWNetPoseFileOptions options;
};

// Writes the display's pose buffer, with its blend image (freed afterwards) and the mapping
// appended, as one display pose file that replaces an older one only once written whole, then
// the projector pose file (its failure is not reported). 1 with err 0; -1 with err 81 (no
// display, no compound, no calibration, no folder or a pose buffer shorter than a record), 43
// (memory) or 16 (the file not written).
int WriteDisplayPoseFile(const SLWNetPoseFileRequest& request, SLWNetDisplayNode* display,
                         int* err);

}  // namespace LWRunTimeEnvironement
