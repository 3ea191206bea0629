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
// the cache. Even, so that every pass of a 4:2:0 source starts on a chroma row.
constexpr int kBlockRows = 8;

enum class Planes : uint8_t {
  kPacked,
  kInterleavedChroma,  // NV12: one plane of blue and red pairs, rows of the luma's stride
  kSeparateChroma,     // YU12, YV12: two planes, rows of half the luma's stride (rounded up)
  kCompressed,
};

struct Layout {
  uint32_t fourcc;
  uint32_t bytesPerPixel;  // of the first plane's rows
  Planes planes;
};

constexpr Layout kLayouts[] = {
    {kFormatYuyv, 2, Planes::kPacked},
    {kFormatUyvy, 2, Planes::kPacked},
    {kFormatMjpeg, 0, Planes::kCompressed},
    {kFormatBgr24, 3, Planes::kPacked},
    {kFormatRgb24, 3, Planes::kPacked},
    {kFormatBgr32, 4, Planes::kPacked},
    {kFormatXbgr32, 4, Planes::kPacked},
    {kFormatAbgr32, 4, Planes::kPacked},
    {kFormatRgb565, 2, Planes::kPacked},
    {kFormatGrey, 1, Planes::kPacked},
    {kFormatNv12, 1, Planes::kInterleavedChroma},
    {kFormatYuv420, 1, Planes::kSeparateChroma},
    {kFormatYvu420, 1, Planes::kSeparateChroma},
};

const Layout* FindLayout(uint32_t fourcc) {
  for (const Layout& layout : kLayouts) {
    if (layout.fourcc == fourcc) return &layout;
  }
  return nullptr;
}

uint32_t ChromaStride(uint32_t stride) {
  return stride / 2 + stride % 2;
}

// The first row in memory of the target and the step from one image row to the next.
uint8_t* FirstRow(const RgbTarget& target, uint32_t height, int* step) {
  *step = static_cast<int>(target.stride);
  if (!target.bottomUp) return target.pixels;
  *step = -*step;
  return target.pixels + static_cast<size_t>(target.stride) * (height - 1);
}

// A source through a libyuv converter into ARGB, narrowed to 24 bits block by block when the
// target asks for them. toArgb (first row, rows, destination, destination stride) converts that
// many image rows. Bottom-up targets are written from their last row.
template <typename ToArgb>
int32_t ConvertRows(const CaptureFrame& frame, const RgbTarget& target, ToArgb toArgb) {
  const int width = static_cast<int>(frame.format.width);
  const int height = static_cast<int>(frame.format.height);
  int step = 0;
  uint8_t* first = FirstRow(target, frame.format.height, &step);
  if (target.bytesPerPixel == 4) {
    return toArgb(0, height, first, step) == 0 ? kCaptureOk : kCaptureBadArgument;
  }
  thread_local std::vector<uint8_t> block;
  const size_t blockStride = static_cast<size_t>(width) * 4;
  block.resize(blockStride * kBlockRows);
  for (int row = 0; row < height; row += kBlockRows) {
    const int rows = std::min(kBlockRows, height - row);
    if (toArgb(row, rows, block.data(), static_cast<int>(blockStride)) != 0 ||
        libyuv::ARGBToRGB24(block.data(), static_cast<int>(blockStride), first + step * row, step,
                            width, rows) != 0) {
      return kCaptureBadArgument;
    }
  }
  return kCaptureOk;
}

using PackedToArgb = int (*)(const uint8_t*, int, uint8_t*, int, int, int);

int32_t ConvertPacked(const CaptureFrame& frame, const RgbTarget& target, PackedToArgb toArgb) {
  return ConvertRows(frame, target, [&](int row, int rows, uint8_t* to, int toStride) {
    return toArgb(frame.data + static_cast<size_t>(frame.stride) * row,
                  static_cast<int>(frame.stride), to, toStride,
                  static_cast<int>(frame.format.width), rows);
  });
}

int32_t ConvertNv12(const CaptureFrame& frame, const RgbTarget& target) {
  const size_t stride = frame.stride;
  const uint8_t* chroma = frame.data + stride * frame.format.height;
  return ConvertRows(frame, target, [&](int row, int rows, uint8_t* to, int toStride) {
    return libyuv::NV12ToARGB(frame.data + stride * row, static_cast<int>(stride),
                              chroma + stride * (row / 2), static_cast<int>(stride), to, toStride,
                              static_cast<int>(frame.format.width), rows);
  });
}

// YU12 has its blue plane first, YV12 its red plane.
int32_t ConvertPlanar420(const CaptureFrame& frame, const RgbTarget& target, bool blueFirst) {
  const size_t stride = frame.stride;
  const size_t chromaStride = ChromaStride(frame.stride);
  const uint8_t* firstChroma = frame.data + stride * frame.format.height;
  const uint8_t* secondChroma = firstChroma + chromaStride * ((frame.format.height + 1) / 2);
  const uint8_t* blue = blueFirst ? firstChroma : secondChroma;
  const uint8_t* red = blueFirst ? secondChroma : firstChroma;
  return ConvertRows(frame, target, [&](int row, int rows, uint8_t* to, int toStride) {
    const size_t at = chromaStride * static_cast<size_t>(row / 2);
    return libyuv::I420ToARGB(frame.data + stride * row, static_cast<int>(stride), blue + at,
                              static_cast<int>(chromaStride), red + at,
                              static_cast<int>(chromaStride), to, toStride,
                              static_cast<int>(frame.format.width), rows);
  });
}

int GreyToArgb(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width,
               int height) {
  return libyuv::J400ToARGB(src, srcStride, dst, dstStride, width, height);
}

// A packed source narrowed or reordered into the target's rows in one libyuv call.
int32_t Reorder(const CaptureFrame& frame, const RgbTarget& target, PackedToArgb reorder) {
  int step = 0;
  uint8_t* first = FirstRow(target, frame.format.height, &step);
  return reorder(frame.data, static_cast<int>(frame.stride), first, step,
                 static_cast<int>(frame.format.width), static_cast<int>(frame.format.height)) == 0
             ? kCaptureOk
             : kCaptureBadArgument;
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

// Sets the fourth byte of every pixel of a 32-bit target: alpha 255.
void MakeOpaque(const RgbTarget& target, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* p = target.pixels + static_cast<size_t>(target.stride) * y + 3;
    for (uint32_t x = 0; x < width; ++x, p += 4) *p = 0xFF;
  }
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
  // The fourth byte of BGRX is not written as opaque alpha.
  if (target.bytesPerPixel == 4) MakeOpaque(target, frame.format.width, frame.format.height);
  return kCaptureOk;
}

}  // namespace

bool IsConvertibleFormat(uint32_t fourcc) {
  return FindLayout(fourcc) != nullptr;
}

uint32_t PackedRowBytes(uint32_t fourcc, uint32_t width) {
  const Layout* layout = FindLayout(fourcc);
  return layout != nullptr ? width * layout->bytesPerPixel : 0;
}

uint64_t FrameBytes(uint32_t fourcc, uint32_t stride, uint32_t height) {
  const Layout* layout = FindLayout(fourcc);
  if (layout == nullptr) return 0;
  const uint64_t luma = static_cast<uint64_t>(stride) * height;
  const uint64_t chromaRows = (height + 1) / 2;
  switch (layout->planes) {
    case Planes::kPacked:
      return luma;
    case Planes::kInterleavedChroma:
      return luma + static_cast<uint64_t>(stride) * chromaRows;
    case Planes::kSeparateChroma:
      return luma + 2 * static_cast<uint64_t>(ChromaStride(stride)) * chromaRows;
    case Planes::kCompressed:
      break;
  }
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
  const Layout* layout = FindLayout(fourcc);
  if (layout == nullptr) return kCaptureBadArgument;
  if (layout->planes == Planes::kCompressed) return DecodeJpeg(frame, target);
  const uint64_t row = static_cast<uint64_t>(width) * layout->bytesPerPixel;
  // A packed frame's last row needs only its own bytes, not a whole stride; planes of chroma
  // follow the luma's last row whole.
  const uint64_t needed = layout->planes == Planes::kPacked
                              ? static_cast<uint64_t>(frame.stride) * (height - 1) + row
                              : FrameBytes(fourcc, frame.stride, height);
  if (frame.stride < row || frame.size < needed) return kCaptureBadArgument;
  const bool wide = target.bytesPerPixel == 4;
  switch (fourcc) {
    case kFormatYuyv:
      return ConvertPacked(frame, target, libyuv::YUY2ToARGB);
    case kFormatUyvy:
      return ConvertPacked(frame, target, libyuv::UYVYToARGB);
    case kFormatGrey:
      return ConvertPacked(frame, target, GreyToArgb);
    case kFormatRgb565:
      return ConvertPacked(frame, target, libyuv::RGB565ToARGB);
    case kFormatNv12:
      return ConvertNv12(frame, target);
    case kFormatYuv420:
    case kFormatYvu420:
      return ConvertPlanar420(frame, target, fourcc == kFormatYuv420);
    case kFormatBgr24:
      return wide ? Reorder(frame, target, libyuv::RGB24ToARGB) : CopyRows(frame, target);
    case kFormatRgb24:
      return Reorder(frame, target, wide ? libyuv::RAWToARGB : libyuv::RAWToRGB24);
    case kFormatAbgr32:
      return wide ? CopyRows(frame, target) : Reorder(frame, target, libyuv::ARGBToRGB24);
    default:  // BGR4 and XR24: the fourth byte carries nothing
      if (!wide) return Reorder(frame, target, libyuv::ARGBToRGB24);
      CopyRows(frame, target);
      MakeOpaque(target, width, height);
      return kCaptureOk;
  }
}

}  // namespace lwos::capture
