// A display pose record as a remote core returns it, written as a display pose file and a
// projector pose file into a folder of the fuzzer's own.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/runtime/records/display_pose_record.h"
#include "core/sessions/network/network_pose_files.h"

namespace {

// A plain array, so that the folder's name outlives every exit handler.
char folderName[] = "/tmp/fuzz_net_display_pose_XXXXXX";

const std::string& Folder() {
  static const std::string folder = [] {
    if (mkdtemp(folderName) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folderName, ignored);
    });
    return std::string(folderName);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace LWRunTimeEnvironement;
  SLWNetCompoundNode compound;
  SLWNetDisplayNode display;
  display.compound = &compound;
  display.calibrationStamp = 1;
  display.poseBuffer.assign(data, data + size);
  SLWNetPoseFileRequest request;
  request.folder = Folder();
  int err = -1;
  const int written = WriteDisplayPoseFile(request, &display, &err);
  const bool whole = size >= static_cast<size_t>(lw::kDisplayPoseSize);
  if ((written == 1) != whole || (!whole && err != 81)) std::abort();
  if (written == 1 && std::filesystem::file_size(DisplayPoseFileName(request.folder, 0)) != size)
    std::abort();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(request.folder, ignored))
    std::filesystem::remove(entry.path(), ignored);
  return 0;
}
