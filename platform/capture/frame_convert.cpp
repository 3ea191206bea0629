#include "platform/capture/frame_convert.h"

#include <libyuv.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace lwos::capture {
namespace {

// Rows converted to 32 bits per pass before they are narrowed to 24, small enough to stay in
// the cache.
constexpr int kBlockRows = 8;

using PackedToArgb = int (*)(const uint8_t*, int, uint8_t*, int, int, int);

// A packed source through libyuv's converter into ARGB, narrowed to 24 bits block by block
// when the target asks for them. Bottom-up targets are written from their last row.
int32_t ConvertPacked(const CaptureFrame& frame, const RgbTarget& target, PackedToArgb toArgb) {
  const int width = static_cast<int>(frame.format.width);
  const int height = static_cast<int>(frame.format.height);
  uint8_t* first = target.pixels;
  int step = static_cast<int>(target.stride);
  if (target.bottomUp) {
    first = target.pixels + static_cast<size_t>(target.stride) * (height - 1);
    step = -step;
  }
  if (target.bytesPerPixel == 4) {
    return toArgb(frame.data, static_cast<int>(frame.stride), first, step, width, height) == 0
               ? kCaptureOk
               : kCaptureBadArgument;
  }
  thread_local std::vector<uint8_t> block;
  const size_t blockStride = static_cast<size_t>(width) * 4;
  block.resize(blockStride * kBlockRows);
  for (int row = 0; row < height; row += kBlockRows) {
    const int rows = std::min(kBlockRows, height - row);
    if (toArgb(frame.data + static_cast<size_t>(frame.stride) * row, static_cast<int>(frame.stride),
               block.data(), static_cast<int>(blockStride), width, rows) != 0 ||
        libyuv::ARGBToRGB24(block.data(), static_cast<int>(blockStride), first + step * row, step,
                            width, rows) != 0) {
      return kCaptureBadArgument;
    }
  }
  return kCaptureOk;
}

int GreyToArgb(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width,
               int height) {
  return libyuv::J400ToARGB(src, srcStride, dst, dstStride, width, height);
}

int Bgr24ToArgb(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width,
                int height) {
  return libyuv::RGB24ToARGB(src, srcStride, dst, dstStride, width, height);
}

int Bgr32ToArgb(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width,
                int height) {
  return libyuv::ARGBCopy(src, srcStride, dst, dstStride, width, height);
}

// Copies rows of a source already in the target's layout.
int32_t CopyRows(const CaptureFrame& frame, const RgbTarget& target) {
  const size_t row = static_cast<size_t>(frame.format.width) * target.bytesPerPixel;
  const uint32_t height = frame.format.height;
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t to = target.bottomUp ? height - 1 - y : y;
    std::memcpy(target.pixels + static_cast<size_t>(target.stride) * to,
                frame.data + static_cast<size_t>(frame.stride) * y, row);
  }
  return kCaptureOk;
}

struct JpegHandle {
  tjhandle handle = tjInitDecompress();
  ~JpegHandle() {
    if (handle != nullptr) tjDestroy(handle);
  }
};

int32_t DecodeJpeg(const CaptureFrame& frame, const RgbTarget& target) {
  thread_local JpegHandle jpeg;
  if (jpeg.handle == nullptr || frame.size > static_cast<size_t>(UINT32_MAX)) {
    return kCaptureBadArgument;
  }
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourspace = 0;
  const unsigned long size = static_cast<unsigned long>(frame.size);
  if (tjDecompressHeader3(jpeg.handle, frame.data, size, &width, &height, &subsampling,
                          &colourspace) != 0 ||
      width != static_cast<int>(frame.format.width) ||
      height != static_cast<int>(frame.format.height)) {
    return kCaptureBadArgument;
  }
  const int pixelFormat = target.bytesPerPixel == 4 ? TJPF_BGRX : TJPF_BGR;
  const int flags = TJFLAG_FASTDCT | (target.bottomUp ? TJFLAG_BOTTOMUP : 0);
  if (tjDecompress2(jpeg.handle, frame.data, size, target.pixels, width,
                    static_cast<int>(target.stride), height, pixelFormat, flags) != 0) {
    return kCaptureBadArgument;
  }
  if (target.bytesPerPixel == 4) {
    // The fourth byte of BGRX is not written as opaque alpha.
    for (int y = 0; y < height; ++y) {
      uint8_t* p = target.pixels + static_cast<size_t>(target.stride) * y + 3;
      for (int x = 0; x < width; ++x, p += 4) *p = 0xFF;
    }
  }
  return kCaptureOk;
}

}  // namespace

uint32_t PackedRowBytes(uint32_t fourcc, uint32_t width) {
  if (fourcc == kFormatYuyv || fourcc == kFormatUyvy) return width * 2;
  if (fourcc == kFormatBgr24) return width * 3;
  if (fourcc == kFormatBgr32) return width * 4;
  if (fourcc == kFormatGrey) return width;
  return 0;
}

int32_t ConvertFrameToRgb(const CaptureFrame& frame, const RgbTarget& target) {
  const uint32_t width = frame.format.width;
  const uint32_t height = frame.format.height;
  if (frame.data == nullptr || target.pixels == nullptr || width == 0 || height == 0 ||
      (target.bytesPerPixel != 3 && target.bytesPerPixel != 4) ||
      target.stride < static_cast<uint64_t>(width) * target.bytesPerPixel ||
      target.size < static_cast<uint64_t>(target.stride) * height) {
    return kCaptureBadArgument;
  }
  const uint32_t fourcc = frame.format.fourcc;
  if (fourcc == kFormatMjpeg) return DecodeJpeg(frame, target);
  const uint32_t row = PackedRowBytes(fourcc, width);
  // The last row needs only its own bytes, not a whole stride.
  if (row == 0 || frame.stride < row ||
      frame.size < static_cast<uint64_t>(frame.stride) * (height - 1) + row) {
    return kCaptureBadArgument;
  }
  if (fourcc == kFormatYuyv) return ConvertPacked(frame, target, libyuv::YUY2ToARGB);
  if (fourcc == kFormatUyvy) return ConvertPacked(frame, target, libyuv::UYVYToARGB);
  if (fourcc == kFormatGrey) return ConvertPacked(frame, target, GreyToArgb);
  if (fourcc == kFormatBgr24) {
    return target.bytesPerPixel == 3 ? CopyRows(frame, target)
                                     : ConvertPacked(frame, target, Bgr24ToArgb);
  }
  return target.bytesPerPixel == 4 ? CopyRows(frame, target)
                                   : ConvertPacked(frame, target, Bgr32ToArgb);
}

}  // namespace lwos::capture
