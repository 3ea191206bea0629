#pragma once
// Frames of the capture devices into the packed RGB a grabber asks for: 24-bit (blue, green,
// red) or 32-bit (blue, green, red, alpha 255) pixels, top-down or bottom-up (as the platform's
// RGB bitmaps lie). YUY2 and UYVY go through libyuv, MJPG through libjpeg-turbo; BGR3, BGR4 and
// GREY are copied or widened.
#include <cstddef>
#include <cstdint>

#include "platform/capture/capture_device.h"

namespace lwos::capture {

struct RgbTarget {
  uint8_t* pixels = nullptr;
  size_t size = 0;             // bytes at pixels
  uint32_t stride = 0;         // bytes per row, at least width x bytesPerPixel
  uint32_t bytesPerPixel = 3;  // 3 or 4
  bool bottomUp = false;       // the first row in memory is the image's last
};

// Converts one frame of frame.format's size into target. 0; kCaptureBadArgument for a format
// the layer does not convert, a frame shorter than its rows, a JPEG of another size or a
// damaged one, or a target too small.
int32_t ConvertFrameToRgb(const CaptureFrame& frame, const RgbTarget& target);

// The bytes of one row of the frame's format at that width (0 for MJPG, which has no rows).
uint32_t PackedRowBytes(uint32_t fourcc, uint32_t width);

}  // namespace lwos::capture
