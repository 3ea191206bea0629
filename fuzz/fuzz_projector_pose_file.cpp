// Projector pose and intrinsics files, as outside tools hand them back.
#include <string>

#include "core/formats/projector_pose_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = lw::fuzz::InputFilePath(data, size);
  lw::SLWPoseRecord pose;
  lw::ReadProjectorPoseFilePose(&pose, path.c_str(), 0, 0, nullptr);
  lw::SLWIntrinsicParameter intrinsics;
  lw::ReadProjectorPoseFileIntrinsics(&intrinsics, path.c_str(), 1280, 800);
  lw::ReadProjectorPoseFilePose(&pose, path.c_str(), 1280, 800, &intrinsics);
  return 0;
}
