// The images of a display pose file for the 3D-model computation: the descriptors taken from
// the record where the pose file reader finds them, then the displacement map and the user's
// mask read for a small display and for the size the displacement's descriptor names (bounded),
// and the second map at its recorded size.
#include <cstring>
#include <string>

#include "core/runtime/records/display_pose_record.h"
#include "core/steps/model/model_pose_file_images.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kDescriptorsAt = 2504;
  lw::SLWImageDesc images[3];
  if (size < kDescriptorsAt + sizeof images) return 0;
  std::memcpy(static_cast<void*>(images), data + kDescriptorsAt, sizeof images);
  const std::string path = lw::fuzz::InputFilePath(data, size);
  using LWRunTimeEnvironement::ReadPoseFileDisplacement;
  using LWRunTimeEnvironement::ReadPoseFileUserMask;
  lw::SLWImage map, mask;
  if (ReadPoseFileDisplacement(path.c_str(), images, 16, 8, &map) == 1) lw::fuzz::UseImage(&map);
  if (ReadPoseFileUserMask(path.c_str(), images, 16, 8, &mask) == 1) lw::fuzz::UseImage(&mask);
  lw::SLWImage second;
  if (LWRunTimeEnvironement::ReadPoseFileSecondMap(path.c_str(), images, &second) == 1)
    lw::fuzz::UseImage(&second);
  const int64_t w = int64_t{images[0].Width} - 1, h = int64_t{images[0].Height} - 1;
  if (w > 0 && h > 0 && w <= 1024 && h <= 1024) {
    lw::SLWImage sized, sizedMask;
    const auto sw = static_cast<int32_t>(w), sh = static_cast<int32_t>(h);
    if (ReadPoseFileDisplacement(path.c_str(), images, sw, sh, &sized) == 1)
      lw::fuzz::UseImage(&sized);
    if (ReadPoseFileUserMask(path.c_str(), images, sw, sh, &sizedMask) == 1) {
      LWRunTimeEnvironement::ApplyUserMask(&sized, sizedMask);
      lw::fuzz::UseImage(&sizedMask);
    }
  }
  return 0;
}
