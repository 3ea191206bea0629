// A frame another process's projector handed over to the virtual rig (its file in the rig's
// shared directory): read as the size its header claims, it must come back as those bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/rig/rig_frame_share.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t width = 0, height = 0;
  if (size >= lwos::rig::kRigFrameHeaderSize) {
    std::memcpy(&width, data + 8, 4);
    std::memcpy(&height, data + 12, 4);
  }
  // The expected size as a projector's, within what a projector has.
  const int w = static_cast<int>(width % 20000), h = static_cast<int>(height % 20000);
  cv::Mat frame;
  if (!lwos::rig::DecodeRigFrame(data, size, w, h, &frame)) {
    if (!frame.empty()) std::abort();
    return 0;
  }
  if (frame.cols != w || frame.rows != h || frame.type() != CV_8UC4) std::abort();
  lwos::rig::RigFrameStamp stamp;
  if (!lwos::rig::ReadRigFrameStamp(data, size, &stamp) ||
      lwos::rig::EncodeRigFrame(frame, stamp) != std::vector<uint8_t>(data, data + size)) {
    std::abort();
  }
  return 0;
}
