/*
 * Shrinks an image in place by a whole factor, taking one source pixel for each reduced pixel.
 * ScaleImageForTransport gets the new size from TransportImageSize, fills a separate image plane
 * by plane and then copies it over the caller's. The caller's descriptor and planes are only read
 * until that last copy, so a failure before it leaves them as they were.
 */
#include "core/imaging/images/transport_scaling.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>

#include "core/imaging/images/opencv_bridge.h"

namespace lw {

void TransportImageSize(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight,
                        int32_t* scaledWidth, int32_t* scaledHeight) {
  // The defaults also keep the divisors below above zero.
  if (minWidth <= 0) minWidth = 400;
  if (minHeight <= 0) minHeight = 300;
  // The tighter direction decides: 1920 x 1080 with a minimum of 640 x 480 gives min(3, 2) = 2,
  // hence 960 x 540. An image smaller than the minimum gives 0, which is raised to 1 and keeps its
  // size.
  const int32_t factor = std::max<int32_t>(1, std::min(width / minWidth, height / minHeight));
  *scaledWidth = width / factor;
  *scaledHeight = height / factor;
}

int ScaleImageForTransport(SLWImage* image, int32_t minWidth, int32_t minHeight) {
  if (image == nullptr) return -1;
  const SLWImageDesc& d = image->desc;
  if (d.Width <= 0 || d.Height <= 0 || (d.tImage >= 33 && d.tImage <= 35)) return 0;
  int32_t w = 0;
  int32_t h = 0;
  TransportImageSize(d.Width, d.Height, minWidth, minHeight, &w, &h);
  if (w == d.Width && h == d.Height) return 0;
  const int type = CvTypeOfPixelFormat(d.tImage);
  if (type < 0) return -1;
  const int32_t planes = std::max<int32_t>(image->planes.count, 0);
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, d.Name, w, h, d.tImage, std::max<int32_t>(planes, 1), d.TmPerBm,
                        d.tOrientate, 0) != 1) {
    return -1;
  }
  desc.tContent = d.tContent;
  SLWImage scaled;
  try {
    // The descriptor asks for at least one plane, so for an image without planes the count is
    // brought back to 0 here.
    if (SLWImage::Create(&scaled, &desc, 1) != 1 ||
        (planes == 0 && SLWImage::SetPlaneCount(&scaled, 0) != 1)) {
      return -1;
    }
    for (int32_t i = 0; i < planes && i < scaled.planes.count; ++i) {
      const SLWImageBuffer* source = image->planes.data[i];
      SLWImageBuffer* target = scaled.planes.data[i];
      if (target == nullptr) return -1;
      if (source == nullptr || source->data == nullptr ||
          source->size < static_cast<uint32_t>(d.BytPerBm)) {
        continue;
      }
      // Pixel (x, y) of the reduced plane is pixel (e x, e y) of the original: a sample, not
      // the mean of its block.
      const int32_t factor = std::min(d.Width / w, d.Height / h);
      const auto pixel = static_cast<size_t>(CV_ELEM_SIZE(type));
      // factor times w never exceeds the original width, nor factor times h the height, so the
      // last sample stays inside: a width of 400 gives w 133, factor 3 and last column 396.
      for (int32_t y = 0; y < h; ++y) {
        // Source and target each step by their own line length, which need not be the same
        // multiple of the width.
        const uint8_t* from = source->data + static_cast<size_t>(factor) * y * d.BytPerLn;
        uint8_t* to = target->data + static_cast<size_t>(y) * desc.BytPerLn;
        for (int32_t x = 0; x < w; ++x) {
          std::memcpy(to + x * pixel, from + static_cast<size_t>(factor) * x * pixel, pixel);
        }
      }
      target->state = source->state;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const cv::Exception&) {
    return -1;
  }
  // Only exhausted memory in this last copy can leave the image part way.
  return image->CopyFrom(scaled) ? 1 : -1;
}

}  // namespace lw
