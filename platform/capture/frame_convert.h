#pragma once
// Frames of the capture devices into the packed RGB a grabber asks for: 24-bit (blue, green,
// red) or 32-bit (blue, green, red, alpha 255) pixels, top-down or bottom-up (as the platform's
// RGB bitmaps lie). Every format of the layer's list converts: the YUV formats, grey, RGB565 and
// the RGB orders that differ from the target's through libyuv, MJPG through libjpeg-turbo, and a
// source already in the target's layout is copied (an unused fourth byte becoming opaque).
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

// Whether the layer converts frames of that V4L2 pixel format.
bool IsConvertibleFormat(uint32_t fourcc);
// The bytes of one row of the frame's format at that width, of its first plane for the 4:2:0
// formats (0 for MJPG, which has no rows, and for a format the layer does not convert).
uint32_t PackedRowBytes(uint32_t fourcc, uint32_t width);
// The bytes of a whole frame of that height whose first plane has rows of stride bytes, its
// chroma planes included (0 for MJPG and a format the layer does not convert).
uint64_t FrameBytes(uint32_t fourcc, uint32_t stride, uint32_t height);

}  // namespace lwos::capture
