/*
 * Pairs the records' pixel formats with OpenCV element types, in both directions. Matrices made
 * here are headers over bytes that the caller owns: writes through them reach the record, and they
 * must not outlive it. The opposite direction only describes a decoded matrix and takes no pixels
 * from it. Input that has no counterpart gives an empty matrix, 0 or -1, which callers have to
 * test.
 */
#include "core/imaging/images/opencv_bridge.h"

#include "core/imaging/images/pixel_formats.h"

namespace lw {

cv::Mat MatFromIplHeader(const SLWIplHeader& header) {
  if (header.imageData == nullptr || header.width <= 0 || header.height <= 0 ||
      header.nChannels < 1 || header.nChannels > 4) {
    return {};
  }
  const int depth = header.depth == kIplDepth32F ? CV_32F : CV_8U;
  return cv::Mat(header.height, header.width, CV_MAKETYPE(depth, header.nChannels),
                 header.imageData, static_cast<size_t>(header.widthStep));
}

int ImageDescFromIplImage(const cv::Mat* image, SLWImageDesc* desc) {
  if (image == nullptr || desc == nullptr || image->dims != 2 || image->empty()) return 0;
  const int channels = image->channels();
  int32_t format = -1;
  switch (image->depth()) {
    case CV_8U:
    case CV_8S: {
      // Indexed by channel count: 3 gives LW_PF_BGR24, while 2 gives -1 and ends in the refusal
      // below.
      constexpr int32_t kFormats[5] = {-1, LW_PF_GREY8, -1, LW_PF_BGR24, LW_PF_BGRA32};
      // OpenCV allows more than four channels; the test keeps the index inside the table.
      if (channels <= 4) format = kFormats[channels];
      break;
    }
    case CV_16U:
    case CV_16S: {
      constexpr int32_t kFormats[5] = {-1, LW_PF_INT16x1, LW_PF_INT16x2, LW_PF_INT16x3,
                                       LW_PF_INT16x4};
      if (channels <= 4) format = kFormats[channels];
      break;
    }
    case CV_32F: {
      constexpr int32_t kFormats[5] = {-1, LW_PF_FLOAT_GREY, -1, LW_PF_FLOAT_RGB, LW_PF_FLOAT_RGBA};
      if (channels <= 4) format = kFormats[channels];
      break;
    }
    case CV_32S: {
      constexpr int32_t kFormats[5] = {-1, LW_PF_INT32x1, LW_PF_INT32x2, LW_PF_INT32x3,
                                       LW_PF_INT32x4};
      if (channels <= 4) format = kFormats[channels];
      break;
    }
    default:
      break;
  }
  if (format < 0) return 0;
  // The matrix's own row step is not passed on, so pixels must be copied with each side's own
  // stride.
  return SLWImageDesc::Set(desc, nullptr, image->cols, image->rows, format, 1, 0, 0, 0);
}

int CvTypeOfPixelFormat(int32_t format) {
  switch (format) {
    case LW_PF_BGR24:
      return CV_8UC3;
    case LW_PF_BGRA32:
      return CV_8UC4;
    case LW_PF_GREY8:
      return CV_8UC1;
    case LW_PF_FLOAT_RGB:
      return CV_32FC3;
    case LW_PF_FLOAT_RGBA:
      return CV_32FC4;
    case LW_PF_FLOAT_GREY:
      return CV_32FC1;
    // Packed 16-bit words go in as two byte channels, the form OpenCV's 555 and 565 conversions
    // expect.
    case LW_PF_RGB555:
    case LW_PF_RGB565:
      return CV_8UC2;
    default:
      return -1;
  }
}

cv::Mat PlaneMat(const SLWImage* image, int32_t index) {
  if (image == nullptr || index < 0 || index >= image->planes.count) return {};
  const SLWImageBuffer* plane = image->planes.data[index];
  if (!PlaneMatchesDesc(image->desc, plane)) return {};
  int type = CvTypeOfPixelFormat(image->desc.tImage);
  // CvTypeOfPixelFormat answers -1 for this format, so single-channel integer images, such as
  // overlap counts, are admitted here.
  if (image->desc.tImage == LW_PF_INT32x1) type = CV_32SC1;
  if (type < 0) return {};
  return cv::Mat(image->desc.Height, image->desc.Width, type, plane->data,
                 static_cast<size_t>(image->desc.BytPerLn));
}

}  // namespace lw
