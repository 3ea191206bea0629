/*
 * Connects image records with OpenCV by translating pixel layouts into element types and laying
 * matrix headers over plane bytes. PlaneAsMat checks the plane first and then asks
 * AnalysisMatType, so a refusal by either gives an empty matrix. Image creation and the layout
 * test work on the descriptor alone or with one plane.
 */
#include "core/imaging/analysis/analysis_images.h"

#include <opencv2/core.hpp>

#include "core/imaging/images/pixel_formats.h"

namespace lw {

int AnalysisMatType(const SLWImageDesc& desc) {
  if (desc.ChnPerPx < 1 || desc.ChnPerPx > CV_CN_MAX) return -1;
  switch (desc.tChannel) {
    case LW_CH_BYTE:
      // The bits must be exactly filled by the channels: three byte channels need 24, and a 32-bit
      // pixel with three channels is refused because OpenCV would step through it wrongly.
      return desc.BitPerPx == 8 * desc.ChnPerPx ? CV_MAKETYPE(CV_8U, desc.ChnPerPx) : -1;
    case LW_CH_FLOAT:
      return desc.BitPerPx == 32 * desc.ChnPerPx ? CV_MAKETYPE(CV_32F, desc.ChnPerPx) : -1;
    case LW_CH_INT32:
      return desc.BitPerPx == 32 * desc.ChnPerPx ? CV_MAKETYPE(CV_32S, desc.ChnPerPx) : -1;
    default:
      return -1;
  }
}

cv::Mat PlaneAsMat(const SLWImage* image, int32_t index) {
  if (image == nullptr) return {};
  const SLWImageBuffer* plane = SLWImage::GetPlane(image, index);
  if (plane == nullptr || !PlaneMatchesDesc(image->desc, plane)) return {};
  const int type = AnalysisMatType(image->desc);
  if (type < 0) return {};
  // The header does not own the bytes, so the image must outlive it, and writes through it change
  // the image even though the parameter is const.
  return cv::Mat(image->desc.Height, image->desc.Width, type, plane->data,
                 static_cast<size_t>(image->desc.BytPerLn));
}

int MakeAnalysisImage(SLWImage* image, int32_t width, int32_t height, int32_t format,
                      int32_t planeCount, int zero) {
  if (image == nullptr) return 0;
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, width, height, format, planeCount, 0, 0, 0) != 1) return 0;
  return SLWImage::Create(image, &desc, zero) == 1 ? 1 : 0;
}

bool HasPlaneOfLayout(const SLWImage* image, int32_t index, int32_t width, int32_t height,
                      int32_t format) {
  return image != nullptr && image->desc.Width == width && image->desc.Height == height &&
         image->desc.tImage == format && SLWImage::GetPlane(image, index) != nullptr &&
         PlaneMatchesDesc(image->desc, SLWImage::GetPlane(image, index));
}

}  // namespace lw
