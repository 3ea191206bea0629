/*
 * Resizes, scales down, corrects, combines and undistorts image planes. Most of the OpenCV work
 * follows one path: a descriptor becomes an IPL header, the header gets a data pointer, and a
 * matrix over the same memory is handed to OpenCV, so results land in the caller's plane without a
 * copy. OpenCV reallocates a target whose size or type does not fit, so resizing and remapping
 * check that the pointer stayed the same. Functions that replace an image's planes build the
 * result in a temporary image and swap it in at the end, which leaves the original as it was on
 * failure. In general 1 is success and 0 a refusal, and some functions return -1 when storage
 * cannot be had.
 */
#include "core/imaging/images/image_operations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/pixel_operations.h"

namespace lw {
namespace {

// Matrix header over bytes laid out as desc says (formats 0, 1, 2, 6, 7, 8); empty otherwise.
cv::Mat MatOver(const SLWImageDesc* desc, const uint8_t* data) {
  // Callers test the result with empty(). The const_cast is needed because the header stores a
  // writable pointer; the matrix is meant to be read from, and it is valid only as long as data
  // is.
  SLWIplHeader header{};
  if (data == nullptr || !IsConsistentImageDesc(desc) || IplHeaderFromImageDesc(&header, desc) != 1)
    return {};
  AttachDataToIplHeader(const_cast<uint8_t*>(data), &header);
  return MatFromIplHeader(header);
}

// The channel bytes of an 8-bit plane as a one-channel matrix (line padding left out).
cv::Mat ByteElements(const SLWImageDesc& desc, SLWImageBuffer* plane) {
  // Treating channels as columns lets one call handle any channel count: 5 BGR pixels become 15
  // columns with a step of 16 bytes.
  return cv::Mat(desc.Height, desc.Width * desc.ChnPerPx, CV_8UC1, plane->data,
                 static_cast<size_t>(desc.BytPerLn));
}

// Walks the elements of a plane: for 8-bit planes the channel bytes of every line (padding
// skipped), for float planes every float. fn(element index, value) with the value as a float
// on the plane's own scale (0..255 for bytes).
template <typename Fn>
void ForEachElement(const SLWImageDesc& desc, const SLWImageBuffer* plane, Fn&& fn) {
  // The index counts elements without padding: with 5 BGR pixels per line the second line starts
  // at index 15, though its bytes start at 16. The other branch reads floats whatever the channel
  // type is, so callers must have ruled out further types.
  if (desc.tChannel == LW_CH_BYTE) {
    const int32_t lineElements = desc.Width * desc.ChnPerPx;
    size_t index = 0;
    for (int32_t y = 0; y < desc.Height; ++y) {
      const uint8_t* line = plane->data + static_cast<size_t>(y) * desc.BytPerLn;
      for (int32_t i = 0; i < lineElements; ++i) fn(index++, static_cast<float>(line[i]));
    }
  } else {
    const float* values = reinterpret_cast<const float*>(plane->data);
    const size_t n = plane->size / sizeof(float);
    for (size_t i = 0; i < n; ++i) fn(i, values[i]);
  }
}

}  // namespace

// The headers carry bare data pointers, so they are cleared together with the images; left in
// place they could point at released planes. bReady at 0 makes both undistort functions refuse the
// record.
void SLWUndistortMaps::Reset(SLWUndistortMaps* record) {
  if (record == nullptr) return;
  SLWImage::Reset(&record->imgOutput);
  SLWImage::Reset(&record->imgMaps);
  record->bReady = 0;
  record->width = 0;
  record->height = 0;
  for (SLWIplHeader* h : {&record->hdrOutput, &record->hdrMapX, &record->hdrMapY, &record->hdrInput,
                          &record->hdrDest})
    *h = SLWIplHeader{};
}

// Scales srcBytes to the size of dstDesc, converting the format first if it differs. The aspect
// ratio is not kept: the picture fills the destination.
int ResizeImageBuffer(const SLWImageDesc* srcDesc, SLWImageBuffer* dstBuffer,
                      const SLWImageDesc* dstDesc, const uint8_t* srcBytes) {
  if (dstBuffer == nullptr || dstBuffer->data == nullptr || srcDesc == nullptr ||
      dstDesc == nullptr || srcBytes == nullptr || srcDesc->Width < 1 || srcDesc->Height < 1 ||
      dstDesc->Width < 1 || dstDesc->Height < 1)
    return 0;
  // Equal sizes need no scaling, so the conversion writes straight into the destination.
  if (srcDesc->Width == dstDesc->Width && srcDesc->Height == dstDesc->Height)
    return ConvertImage(dstDesc, dstBuffer, srcBytes, srcDesc);
  // The destination header describes exactly the destination buffer.
  SLWIplHeader dstHeader{};
  if (!IsConsistentImageDesc(dstDesc) || IplHeaderFromImageDesc(&dstHeader, dstDesc) != 1 ||
      AttachBufferToIplHeader(dstBuffer, &dstHeader) != 1)
    return 0;
  cv::Mat target = MatFromIplHeader(dstHeader);
  cv::Mat source;
  SLWImage converted;  // the source in the destination's format, when they differ
  if (srcDesc->tImage == dstDesc->tImage) {
    source = MatOver(srcDesc, srcBytes);
    if (source.empty()) return 0;
  } else {
    // Conversion happens at the source's size, so the resize that follows has the same pixel type
    // on both sides. converted is declared outside this block because source merely points into
    // its plane.
    SLWImageDesc desc;
    if (SLWImageDesc::Set(&desc, nullptr, srcDesc->Width, srcDesc->Height, dstDesc->tImage, 1, 0, 0,
                          0) != 1 ||
        SLWImage::Create(&converted, &desc, 0) != 1)
      return 0;
    SLWImageBuffer* plane = SLWImage::GetFirstPlane(&converted);
    if (ConvertImage(&converted.desc, plane, srcBytes, srcDesc) != 1) return 0;
    source = MatOver(&converted.desc, plane->data);
    if (source.empty()) return 0;
  }
  try {
    // INTER_AREA averages the source pixels under each target pixel, which avoids patterns when
    // shrinking. The zero factors make OpenCV derive the scale from the two sizes.
    cv::resize(source, target, target.size(), 0, 0, cv::INTER_AREA);
  } catch (const cv::Exception&) {
    return 0;
  }
  // A different pointer would mean that OpenCV put the result in a buffer of its own, and the
  // plane must not be marked as filled then.
  if (target.data != dstBuffer->data) return 0;
  dstBuffer->state = 1;
  return 1;
}

int ResizeImagePlane(const SLWImageBuffer* srcPlane, SLWImageBuffer* dstPlane,
                     const SLWImageDesc* dstDesc, const SLWImageDesc* srcDesc) {
  // ResizeImageBuffer receives a bare pointer and cannot see the plane's length, so it is checked
  // here. std::max keeps a negative BytPerBm from becoming a huge unsigned number.
  if (srcPlane == nullptr || srcPlane->data == nullptr || srcDesc == nullptr ||
      srcPlane->size < static_cast<uint32_t>(std::max(srcDesc->BytPerBm, 0)))
    return 0;
  return ResizeImageBuffer(srcDesc, dstPlane, dstDesc, srcPlane->data);
}

// Takes images of exactly one plane. A size that already fits returns 1 without touching anything.
int ResizeImage(SLWImage* image, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || !SLWImage::IsValid(image) || image->planes.count != 1) return 0;
  if (image->desc.Width == width && image->desc.Height == height) return 1;
  SLWImageDesc desc;
  SLWImage resized;
  if (SLWImageDesc::Set(&desc, nullptr, width, height, image->desc.tImage, 1, 0, 0, 0) != 1 ||
      SLWImage::Create(&resized, &desc, 0) != 1)
    return 0;
  if (ResizeImagePlane(SLWImage::GetFirstPlane(image), SLWImage::GetFirstPlane(&resized),
                       &resized.desc, &image->desc) != 1)
    return 0;
  // The resized plane moves into the image; the old one leaves with the temporary image.
  image->planes.Swap(resized.planes);
  // Planes and descriptor have to change together, or the image would describe its new plane with
  // the old size.
  CopyImageDesc(&image->desc, &resized.desc);
  return 1;
}

// Shrinks all planes to a common preview size. 0 also means that there was nothing to do because
// the image already fits; -1 is a failure while building a plane. The image is unchanged in both
// cases.
int MakePreviewImage(SLWImage* image, int32_t maxWidth, int32_t maxHeight) {
  if (image == nullptr) return 0;
  // This is a reference into the image, so it shows the new values once CopyImageDesc has run at
  // the end.
  const SLWImageDesc& sd = image->desc;
  if (sd.Width < 1 || sd.Height < 1 || sd.tImage == 33 || sd.tImage == LW_PF_WARP_GRID ||
      sd.tImage == LW_PF_RECORD596)
    return 0;
  int32_t width = 0, height = 0;
  // Limits below 1 fall back to 400 x 300, each side for itself.
  if (ComputePreviewSize(sd.Width, sd.Height, maxWidth < 1 ? 400 : maxWidth,
                         maxHeight < 1 ? 300 : maxHeight, &width, &height) != 1 ||
      (width == sd.Width && height == sd.Height))
    return 0;
  SLWImageDesc desc;
  SLWImage preview;
  // The plane count of -1 is there because the loop below appends one entry per source plane; the
  // real tDesired is put back right after Create.
  if (SLWImageDesc::Set(&desc, sd.Name, width, height, sd.tImage, -1, sd.TmPerBm, sd.tOrientate,
                        0) != 1 ||
      SLWImage::Create(&preview, &desc, 0) != 1)
    return 0;
  preview.desc.tDesired = sd.tDesired;
  for (int32_t i = 0; i < image->planes.count; ++i) {
    const SLWImageBuffer* plane = image->planes.data[i];
    SLWImageBuffer* node = nullptr;
    try {
      // A missing plane is appended as a null entry, so plane numbers stay the same in the
      // preview.
      if (plane != nullptr) {
        node = new SLWImageBuffer();
        if (SLWImageBuffer::Alloc(node, static_cast<uint32_t>(preview.desc.BytPerBm), height, 0) !=
                1 ||
            CopyImageScaledDown(node->data, &preview.desc, &sd, plane) != 1) {
          SLWImageBuffer::Delete(node);
          return -1;
        }
        node->state = plane->state;
      }
      // Once PushBack succeeds, preview owns the buffer. Until then this function does and has to
      // delete it on each way out, a thrown bad_alloc included.
      if (preview.planes.PushBack(node) != 1) {
        SLWImageBuffer::Delete(node);
        return -1;
      }
    } catch (const std::bad_alloc&) {
      SLWImageBuffer::Delete(node);
      return -1;
    }
  }
  image->planes.Swap(preview.planes);
  CopyImageDesc(&image->desc, &preview.desc);
  return 1;
}

// Shrinks rect (x, y, width, height) to the aspect of width : height and centres it in its old
// area. For 16:9 in 0, 0, 800, 600 the height is 449.99..., cut to 449, and y moves by 151 >> 1 =
// 75.
int FitRectToAspect(int32_t width, int32_t height, int32_t* rect) {
  if (rect == nullptr || width < 1 || height < 1 || rect[2] < 1 || rect[3] < 1) return 0;
  // The ratio is held in single precision and applied in double (800 / 1.7777778f is 449.99...).
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  // Both helpers change rect only when the result fits, so after a failed try the next one starts
  // from the original values.
  auto fullHeight = [&]() {
    const int32_t w = static_cast<int32_t>(static_cast<double>(aspect) * rect[3]);
    if (w > rect[2]) return false;
    rect[0] += (rect[2] - w) >> 1;
    rect[2] = w;
    return true;
  };
  auto fullWidth = [&]() {
    const int32_t h = static_cast<int32_t>(rect[2] / static_cast<double>(aspect));
    if (h > rect[3]) return false;
    rect[1] += (rect[3] - h) >> 1;
    rect[3] = h;
    return true;
  };
  // Portrait shapes try the full height first: 1:2 in 800 x 600 gives a width of 300 and x moves
  // by 250. A square fails at full width (800 > 600) and then takes 600 x 600 with x moved by 100.
  if (aspect < 1.0f && fullHeight()) return 1;
  // One of the two always fits; the second height try only guards against rounding.
  return fullWidth() || fullHeight() ? 1 : 0;
}

int ApplyGamma(SLWImage* image, int32_t plane, float gamma) {
  if (image == nullptr || plane < 0 || plane >= image->planes.count || gamma < 0.0f) return 0;
  SLWImageBuffer* buf = SLWImage::GetPlane(image, plane);
  if (!PlaneMatchesDesc(image->desc, buf)) return 0;
  if (image->desc.tChannel == LW_CH_FLOAT) {
    float* values = reinterpret_cast<float*>(buf->data);
    const size_t n = buf->size / sizeof(float);
    for (size_t i = 0; i < n; ++i) values[i] = std::pow(values[i], gamma);
    return 1;
  }
  if (image->desc.tChannel != LW_CH_BYTE) return 0;
  cv::Mat lut(1, 256, CV_8UC1);
  // A byte has 256 values, so pow runs once per value instead of once per pixel. Results are cut,
  // not rounded: 128 with gamma 2 gives 64.25 and is stored as 64.
  for (int v = 0; v < 256; ++v) {
    const double g = std::pow(static_cast<double>(v) / 255.0, static_cast<double>(gamma));
    lut.at<uint8_t>(v) = static_cast<uint8_t>(std::clamp(std::trunc(g * 255.0), 0.0, 255.0));
  }
  cv::Mat elements = ByteElements(image->desc, buf);
  try {
    // Source and target are the same matrix, so the plane is changed in place; its line padding
    // lies outside the columns and is not touched.
    cv::LUT(elements, lut, elements);
  } catch (const cv::Exception&) {
    return 0;
  }
  return 1;
}

// Limits float planes to 0..1. Planes of another channel type return 1 unchanged, so callers need
// not tell them apart.
int ClampPlaneToUnit(SLWImageBuffer* plane, const SLWImageDesc* desc) {
  if (desc == nullptr || !PlaneMatchesDesc(*desc, plane)) return 0;
  if (desc->tChannel != LW_CH_FLOAT) return 1;
  // One pass in place; OpenCV would need two (max with 0, then min with 1).
  float* values = reinterpret_cast<float*>(plane->data);
  const size_t n = plane->size / sizeof(float);
  for (size_t i = 0; i < n; ++i) values[i] = std::min(std::max(values[i], 0.0f), 1.0f);
  return 1;
}

// Combines the planes element by element into a float image: mode 1 is the mean, 2 the mean with
// deviation, 3 the maximum, 4 the maximum with the deviation from it. The deviation goes to plane
// 1. Byte sources end up on 0..1: for 100 and 200, mode 1 gives 300 / 510 = 0.588.
int ComputePlaneStatistics(const SLWImage* src, SLWImage* dst, int32_t mode) {
  if (src == nullptr || dst == nullptr || src->planes.count <= 0 || mode < 1 || mode > 4) return 0;
  const SLWImageDesc& sd = src->desc;
  const int32_t n = src->planes.count;
  for (int32_t i = 0; i < n; ++i)
    if (!PlaneMatchesDesc(sd, src->planes.data[i])) return 0;
  const int32_t floatFormat = GetFloatFormat(sd.tImage);
  if (floatFormat == kNoPixelFormat) return 0;
  const bool withDeviation = mode == 2 || mode == 4;
  SLWImageDesc dd;
  if (SLWImageDesc::Set(&dd, nullptr, sd.Width, sd.Height, floatFormat, withDeviation ? 2 : 1,
                        sd.TmPerBm, sd.tOrientate, 0) != 1)
    return 0;
  // A destination that already has the right descriptor is reused, which saves an allocation when
  // called repeatedly.
  if (!SLWImage::IsValid(dst) || SLWImageDesc::Differs(&dst->desc, &dd)) {
    if (SLWImage::Create(dst, &dd, 0) != 1) return -1;
  }
  SLWImageBuffer* p0 = SLWImage::GetPlane(dst, 0);
  SLWImageBuffer* p1 = withDeviation ? SLWImage::GetPlane(dst, 1) : nullptr;
  if (p0 == nullptr || (withDeviation && p1 == nullptr)) return -1;
  // The sums and squared differences are added onto what the planes hold, so a reused destination
  // must start from zero.
  SLWImage::ZeroPlanes(dst);
  dst->desc.tContent = mode;
  p0->state = 1;
  if (sd.tChannel != LW_CH_BYTE && sd.tChannel != LW_CH_FLOAT) return 0;
  // The float result holds as many elements as the source has channel values.
  const size_t elements = static_cast<size_t>(sd.Width) * sd.Height * sd.ChnPerPx;
  if (p0->size / sizeof(float) < elements) return 0;

  float* center = reinterpret_cast<float*>(p0->data);
  const bool bytes = sd.tChannel == LW_CH_BYTE;
  const float count = static_cast<float>(n);
  if (mode >= 3) {
    ForEachElement(sd, src->planes.data[0], [&](size_t i, float v) { center[i] = v; });
    for (int32_t k = 1; k < n; ++k)
      ForEachElement(sd, src->planes.data[k],
                     [&](size_t i, float v) { center[i] = std::max(center[i], v); });
  } else {
    // The element sums are OpenCV's accumulation into the float plane (exact for bytes).
    cv::Mat sum(sd.Height, sd.Width * sd.ChnPerPx, CV_32FC1, center);
    try {
      for (int32_t k = 0; k < n; ++k) {
        SLWImageBuffer* plane = src->planes.data[k];
        const cv::Mat values = bytes ? ByteElements(sd, plane)
                                     : cv::Mat(sd.Height, sd.Width * sd.ChnPerPx, CV_32FC1,
                                               plane->data, static_cast<size_t>(sd.BytPerLn));
        cv::accumulate(values, sum);
      }
      // Bytes stay on 0..255 while a deviation is still to be taken from them.
      const double divisor = bytes && mode == 1 ? n * 255.0 : n;
      sum.convertTo(sum, CV_32F, 1.0 / divisor);
    } catch (const cv::Exception&) {
      return 0;
    }
  }
  if (withDeviation) {
    p1->state = 1;
    // With one plane the divisor n - 1 would be 0, so the deviation stays at the zeros set above.
    if (n > 1) {
      float* deviation = reinterpret_cast<float*>(p1->data);
      for (int32_t k = 0; k < n; ++k)
        ForEachElement(sd, src->planes.data[k], [&](size_t i, float v) {
          const float d = v - center[i];
          deviation[i] += d * d;
        });
      // 65025 is 255 squared and brings byte deviations to 0..1. For 100 and 200 in mode 2 the
      // mean is 150, the squares add up to 5000, and sqrt(5000 / 65025) is 0.277.
      const float scale = bytes ? (count - 1.0f) * 65025.0f : count - 1.0f;
      for (size_t i = 0; i < elements; ++i) deviation[i] = std::sqrt(deviation[i] / scale);
    }
  }
  // Comes after the deviation because that needs the centre on the same 0..255 scale as the bytes.
  // Mode 1 has already divided by 255.
  if (bytes && mode != 1)
    for (size_t i = 0; i < elements; ++i) center[i] /= 255.0f;
  return 1;
}

namespace {

// Compares byte size and line count, not pixel formats; the caller's descriptor has to apply to
// both planes.
bool SameLayout(const SLWImageBuffer* a, const SLWImageBuffer* b) {
  return a != nullptr && b != nullptr && a->size == b->size && a->rowCount == b->rowCount;
}

int RunImageOperation(const SLWImageDesc* desc, SLWImageBuffer* dst, int32_t mode,
                      const SLWImageBuffer* src, const SLWImageBuffer* ref, float parameter) {
  const bool needsRef = mode == 5 || mode == 7 || mode == 8;
  if (needsRef && (!SameLayout(ref, src) || ref->data == nullptr)) return 0;
  // These modes write a whole new plane, so a destination of another layout may be freed and
  // allocated again. Mode 9 changes what is already in dst and therefore demands a matching plane.
  if (needsRef || mode == 10 || mode == 11) {
    if (SLWImageBuffer::IsValid(dst) && !SameLayout(dst, src)) SLWImageBuffer::Free(dst);
    if (!SLWImageBuffer::IsValid(dst) &&
        SLWImageBuffer::Alloc(dst, static_cast<uint32_t>(desc->BytPerBm), desc->Height, 0) != 1)
      return 0;
  } else if (mode == 9) {
    if (!PlaneMatchesDesc(*desc, dst)) return 0;
  } else {
    return 0;
  }
  const float* reference = nullptr;
  // The reference is optional for modes 10 and 11. If given, it must hold one float per pixel
  // whatever the channel count: 40 bytes for 5 x 2 pixels. The 64-bit product cannot wrap for
  // large images.
  if ((mode == 10 || mode == 11) && ref != nullptr && ref->data != nullptr) {
    // One float per pixel.
    const uint64_t needed = uint64_t{sizeof(float)} * desc->Width * desc->Height;
    if (ref->size < needed) return 0;
    reference = reinterpret_cast<const float*>(ref->data);
  }
  const float level = std::clamp(parameter, 0.0f, 1.0f);
  switch (mode) {
    case 5:
      return AddImages(dst->data, src->data, ref->data, desc);
    case 7:
      return AbsDiffImages(dst->data, src->data, ref->data, desc);
    case 8:
      return SubtractImagesClamped(dst->data, src->data, ref->data, desc);
    case 9:
      // Here src is the mask, and the unclamped parameter serves as a switch: above 1e-7 it passes
      // 1, otherwise 0.
      return ApplyMaskPlane(desc, dst->data, src->data, parameter > 1e-7f ? 1 : 0);
    case 10:
      return ThresholdToLevel(desc, dst->data, src->data, level, reference);
    default:
      return NormalizeToLevel(desc, dst->data, src->data, level, reference);
  }
}

}  // namespace

// Runs one operation on a plane and creates the destination buffer if the slot is null. After a
// failure a buffer made here is deleted and the slot is null again, while a buffer of the caller
// stays in its slot.
int ApplyImageOperation(const SLWImageDesc* desc, SLWImageBuffer** dstSlot, int32_t mode,
                        const SLWImageBuffer* src, const SLWImageBuffer* ref, float parameter) {
  if (dstSlot == nullptr || desc == nullptr || !PlaneMatchesDesc(*desc, src)) return 0;
  const bool fresh = *dstSlot == nullptr;
  if (fresh) {
    *dstSlot = new (std::nothrow) SLWImageBuffer();
    if (*dstSlot == nullptr) return 0;
  }
  const int result = RunImageOperation(desc, *dstSlot, mode, src, ref, parameter);
  if (result != 1 && fresh) {
    SLWImageBuffer::Delete(*dstSlot);
    *dstSlot = nullptr;
  }
  return result;
}

namespace {

// Remaps the picture of `in` through the record's maps into the picture of `out`. Both must
// have the maps' size and the same type, so that OpenCV writes into the given bytes and never
// reallocates.
int RemapThroughMaps(SLWUndistortMaps* record, const SLWIplHeader& in, const SLWIplHeader& out) {
  const cv::Mat source = MatFromIplHeader(in);
  cv::Mat target = MatFromIplHeader(out);
  const cv::Mat mx = MatFromIplHeader(record->hdrMapX);
  const cv::Mat my = MatFromIplHeader(record->hdrMapY);
  // cv::remap gives its target the size of the maps and the type of the source. Checking both
  // beforehand keeps it from allocating a new target. The maps hold one float coordinate per
  // target pixel.
  if (source.empty() || target.empty() || mx.empty() || my.empty() || mx.type() != CV_32FC1 ||
      my.type() != CV_32FC1 || mx.size() != my.size() || target.size() != mx.size() ||
      target.type() != source.type())
    return 0;
  uint8_t* const bytes = target.data;
  try {
    // Target pixels whose coordinates fall outside the source are filled with zero.
    cv::remap(source, target, mx, my, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
  } catch (const cv::Exception&) {
    return 0;
  }
  return target.data == bytes ? 1 : 0;
}

}  // namespace

// src must hold a picture laid out as hdrInput describes, since its length cannot be checked here.
// The pointer is stored in the record, so two threads must not use the same record at once.
int UndistortImage(SLWUndistortMaps* record, const uint8_t* src) {
  if (record == nullptr || record->bReady == 0 || src == nullptr) return 0;
  AttachDataToIplHeader(const_cast<uint8_t*>(src), &record->hdrInput);
  return RemapThroughMaps(record, record->hdrInput, record->hdrOutput);
}

// Works like UndistortImage but writes to dst, which must have room for the picture hdrDest
// describes. The record's own output image is left alone.
int UndistortImageInto(const uint8_t* src, SLWUndistortMaps* record, uint8_t* dst) {
  if (record == nullptr || record->bReady == 0 || src == nullptr || dst == nullptr) return 0;
  AttachDataToIplHeader(const_cast<uint8_t*>(src), &record->hdrInput);
  AttachDataToIplHeader(dst, &record->hdrDest);
  return RemapThroughMaps(record, record->hdrInput, record->hdrDest);
}

int CombineImagePlanes(const SLWImage* src, SLWImage* dst, int32_t kind) {
  return ComputePlaneStatistics(src, dst, kind);
}

int ApplyImageOp(const SLWImageDesc* desc, SLWImageBuffer** dstSlot, int32_t operation,
                 const SLWImageBuffer* src, const SLWImageBuffer* ref, float value) {
  // The per-pixel form insists on a reference and then runs as mode 10, which by itself also
  // accepts a null one and uses the single level.
  if (operation == kImageOpThresholdPerPixel) {
    if (ref == nullptr) return 0;
    operation = 10;
  }
  return ApplyImageOperation(desc, dstSlot, operation, src, ref, value);
}

// Takes bare pointers, so both blocks must be as large as desc says; ApplyImageOperation with mode
// 9 is the form that checks the planes first.
int MaskImage(const SLWImageDesc* desc, uint8_t* dst, const uint8_t* mask, int scale) {
  return ApplyMaskPlane(desc, dst, mask, scale);
}

int SLWImage::PowPlane(SLWImage* image, int32_t plane, float exponent) {
  return ApplyGamma(image, plane, exponent);
}

}  // namespace lw
