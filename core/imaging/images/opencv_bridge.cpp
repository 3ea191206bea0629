#include "core/imaging/images/opencv_bridge.h"

#include <cstring>

#include "core/imaging/images/pixel_formats.h"

namespace lw {

int IplHeaderFromImageDesc(SLWIplHeader* header, const SLWImageDesc* desc) {
  if (header == nullptr || !IsValidImageDesc(desc)) return 0;
  std::memset(static_cast<void*>(header), 0, sizeof *header);
  const char* model = nullptr;
  const char* sequence = nullptr;
  switch (desc->tImage) {
    case LW_PF_BGR24:
    case LW_PF_FLOAT_RGB:
      model = "RGB";
      sequence = "BGR";
      break;
    case LW_PF_BGRA32:
    case LW_PF_FLOAT_RGBA:
      model = "RGBA";
      sequence = "BGRA";
      break;
    case LW_PF_GREY8:
    case LW_PF_FLOAT_GREY:
      model = "GRAY";
      sequence = "GRAY";
      break;
    default:
      return 0;
  }
  std::memcpy(header->colorModel, model, std::strlen(model));
  std::memcpy(header->channelSeq, sequence, std::strlen(sequence));
  header->depth = desc->tChannel == LW_CH_FLOAT ? kIplDepth32F : kIplDepth8U;
  header->nSize = kIplHeaderSize;
  header->align = 4;
  header->nChannels = desc->ChnPerPx;
  header->width = desc->Width;
  header->height = desc->Height;
  header->imageSize = desc->BytPerBm;
  header->widthStep = desc->BytPerLn;
  header->origin = desc->tOrientate == 1 ? 1 : 0;
  return 1;
}

int AttachBufferToIplHeader(const SLWImageBuffer* buffer, SLWIplHeader* header) {
  if (buffer == nullptr || header == nullptr || buffer->data == nullptr || buffer->size == 0 ||
      buffer->size != static_cast<uint32_t>(header->imageSize)) {
    return 0;
  }
  header->imageData = buffer->data;
  header->imageDataOrigin = buffer->data;
  return 1;
}

int AttachDataToIplHeader(uint8_t* data, SLWIplHeader* header) {
  if (data == nullptr || header == nullptr) return 0;
  header->imageData = data;
  header->imageDataOrigin = data;
  return 1;
}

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
      constexpr int32_t kFormats[5] = {-1, LW_PF_GREY8, -1, LW_PF_BGR24, LW_PF_BGRA32};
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
    case LW_PF_RGB555:
    case LW_PF_RGB565:
      return CV_8UC2;
    default:
      return -1;
  }
}

}  // namespace lw
