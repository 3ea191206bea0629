/*
 * Reads the images stored behind a pose file's record and applies a mask to an image. Each of the
 * three readers first checks its descriptor and the requested limits, then gets the raw bytes
 * through ReadImageBytes, which finds them by adding up the sizes of the images in front. The rows
 * then go into a local image that is padded, copied as it is, or converted and resized. The
 * caller's image is written last, so an earlier failure leaves it as it was. ApplyUserMask works
 * in memory only and takes a grey mask such as ReadPoseFileUserMask produces.
 */
#include "core/steps/model/model_pose_file_images.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/records/display_pose_record.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The largest display side the images are read for.
constexpr int32_t kMaxSide = 1 << 16;

bool Present(const lw::SLWImageDesc& desc) {
  return lw::IsConsistentImageDesc(&desc) == 1;
}

// The bytes of image index: their offset behind the record, false for an absent image.
bool ImageOffset(const lw::SLWImageDesc (&images)[3], int32_t index, uint64_t* offset) {
  if (!Present(images[index])) return false;
  // The sum is kept in 64 bits so that large image sizes cannot wrap it. With a first image of 72
  // bytes and no second one, the third starts 72 bytes behind the record.
  uint64_t at = lw::kDisplayPoseSize;
  for (int32_t k = 0; k < index; ++k) {
    if (Present(images[k])) at += static_cast<uint32_t>(images[k].BytPerBm);
  }
  *offset = at;
  return true;
}

// The image's bytes read whole from the file; empty when the file does not hold them.
std::vector<uint8_t> ReadImageBytes(const char* path, const lw::SLWImageDesc (&images)[3],
                                    int32_t index) {
  uint64_t offset = 0;
  if (path == nullptr || !ImageOffset(images, index, &offset)) return {};
  const auto size = static_cast<uint64_t>(images[index].BytPerBm);
  File file(lw::OpenForReading(path));
  if (!file || fseeko(file.get(), 0, SEEK_END) != 0) return {};
  const off_t length = ftello(file.get());
  // The length is compared before the buffer is allocated, so a descriptor claiming a gigabyte in
  // a small file costs no memory. Extra bytes behind the image are accepted.
  if (length < 0 || static_cast<uint64_t>(length) < offset + size ||
      fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
    return {};
  }
  std::vector<uint8_t> bytes(size);
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return {};
  return bytes;
}

}  // namespace

int ReadPoseFileDisplacement(const char* path, const lw::SLWImageDesc (&images)[3], int32_t w,
                             int32_t h, lw::SLWImage* M) {
  const lw::SLWImageDesc& stored = images[kPoseFileDisplacement];
  // w and h are bounded before 1 is added to them, so w + 1 and h + 1 cannot overflow.
  if (M == nullptr || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || !Present(stored) ||
      stored.tImage != lw::LW_PF_FLOAT_RGB || stored.Width > w + 1 || stored.Height > h + 1) {
    return 0;
  }
  const std::vector<uint8_t> bytes = ReadImageBytes(path, images, kPoseFileDisplacement);
  lw::SLWImage map;
  if (bytes.empty() || !MakeStepImage(&map, "displacement", w + 1, h + 1, lw::LW_PF_FLOAT_RGB, 1))
    return 0;
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&map, 0);
  constexpr size_t kPixel = 3 * sizeof(float);
  for (int32_t y = 0; y <= h; ++y) {
    // A stored 3 x 2 map for a 4 x 3 display becomes 5 x 4: rows 2 and 3 are read from row 1, and
    // columns 3 and 4 repeat column 2.
    const int32_t from = y < stored.Height ? y : stored.Height - 1;
    const uint8_t* source = bytes.data() + static_cast<size_t>(from) * stored.BytPerLn;
    // Source and target each step by their own BytPerLn, since the row lengths differ once the map
    // is widened.
    uint8_t* row = plane->data + static_cast<size_t>(y) * map.desc.BytPerLn;
    std::memcpy(row, source, static_cast<size_t>(stored.Width) * kPixel);
    for (int32_t x = stored.Width; x <= w; ++x)
      std::memcpy(row + x * kPixel, source + (stored.Width - 1) * kPixel, kPixel);
  }
  return lw::SLWImage::Create(M, &map.desc, 0) == 1 &&
                 lw::SLWImage::SetPlaneBytes(M, 0, plane->data) == 1
             ? 1
             : 0;
}

int ReadPoseFileSecondMap(const char* path, const lw::SLWImageDesc (&images)[3],
                          lw::SLWImage* image) {
  const lw::SLWImageDesc& stored = images[kPoseFileSecondMap];
  if (image == nullptr || !Present(stored) || stored.tImage != lw::LW_PF_FLOAT_RGB ||
      stored.Width < 1 || stored.Height < 1 || stored.Width > kMaxSide ||
      stored.Height > kMaxSide) {
    return 0;
  }
  const std::vector<uint8_t> bytes = ReadImageBytes(path, images, kPoseFileSecondMap);
  lw::SLWImage map;
  // From here a failure is -1 instead of 0: the descriptor does record a usable map, but it could
  // not be loaded.
  if (bytes.empty() ||
      !MakeStepImage(&map, "second map", stored.Width, stored.Height, lw::LW_PF_FLOAT_RGB, 1)) {
    return -1;
  }
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&map, 0);
  constexpr size_t kPixel = 3 * sizeof(float);
  for (int32_t y = 0; y < stored.Height; ++y) {
    std::memcpy(plane->data + static_cast<size_t>(y) * map.desc.BytPerLn,
                bytes.data() + static_cast<size_t>(y) * stored.BytPerLn,
                static_cast<size_t>(stored.Width) * kPixel);
  }
  // The caller's previous image is given up only once the new map is complete in memory.
  lw::SLWImage::Reset(image);
  return lw::SLWImage::Create(image, &map.desc, 0) == 1 &&
                 lw::SLWImage::SetPlaneBytes(image, 0, plane->data) == 1
             ? 1
             : -1;
}

int ReadPoseFileUserMask(const char* path, const lw::SLWImageDesc (&images)[3], int32_t w,
                         int32_t h, lw::SLWImage* N) {
  const lw::SLWImageDesc& stored = images[kPoseFileUserMask];
  if (N == nullptr || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || !Present(stored)) return 0;
  const std::vector<uint8_t> bytes = ReadImageBytes(path, images, kPoseFileUserMask);
  lw::SLWImage grey;
  if (bytes.empty() ||
      !MakeStepImage(&grey, "mask", stored.Width, stored.Height, lw::LW_PF_GREY8, 1))
    return 0;
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&grey, 0);
  if (lw::ConvertImage(&grey.desc, plane, bytes.data(), &stored) != 1) return 0;
  lw::SLWImage result;
  if (!MakeStepImage(&result, "user mask", w, h, lw::LW_PF_GREY8, 1)) return 0;
  try {
    // Both matrices wrap the image planes without copying, so grey and result must outlive them.
    const cv::Mat from(stored.Height, stored.Width, CV_8UC1, plane->data,
                       static_cast<size_t>(grey.desc.BytPerLn));
    cv::Mat to(h, w, CV_8UC1, lw::SLWImage::GetPlane(&result, 0)->data,
               static_cast<size_t>(result.desc.BytPerLn));
    cv::Mat sized;
    if (from.size() == to.size()) {
      sized = from;
    } else {
      cv::resize(from, sized, to.size(), 0, 0, cv::INTER_AREA);
    }
    // The matrix to already has the right size and type, so OpenCV writes straight into result's
    // plane instead of allocating a new one. A value of 128 becomes 0 and 129 becomes 255.
    cv::threshold(sized, to, 128, 255, cv::THRESH_BINARY);
  } catch (const cv::Exception&) {
    return 0;
  }
  return lw::SLWImage::Create(N, &result.desc, 0) == 1 &&
                 lw::SLWImage::SetPlaneBytes(N, 0, lw::SLWImage::GetPlane(&result, 0)->data) == 1
             ? 1
             : 0;
}

void ApplyUserMask(lw::SLWImage* image, const lw::SLWImage& mask) {
  const lw::SLWImageBuffer* m = lw::SLWImage::GetPlane(&mask, 0);
  lw::SLWImageBuffer* p = image != nullptr ? lw::SLWImage::GetPlane(image, 0) : nullptr;
  if (m == nullptr || p == nullptr || mask.desc.tImage != lw::LW_PF_GREY8) return;
  // Only the area common to both images is visited, which keeps pixels beyond the mask unchanged.
  const int32_t w = std::min(image->desc.Width, mask.desc.Width);
  const int32_t h = std::min(image->desc.Height, mask.desc.Height);
  const size_t pixel = static_cast<size_t>(image->desc.BitPerPx / 8);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* keep = m->data + static_cast<size_t>(y) * mask.desc.BytPerLn;
    uint8_t* row = p->data + static_cast<size_t>(y) * image->desc.BytPerLn;
    for (int32_t x = 0; x < w; ++x) {
      // Zeroing the bytes clears all channels of the pixel at once, and all-zero bytes are 0.0 for
      // a float. The bound of 128 matches the threshold in ReadPoseFileUserMask.
      if (keep[x] <= 128) std::memset(row + x * pixel, 0, pixel);
    }
  }
}

}  // namespace LWRunTimeEnvironement
