/*
 * Describes a plane to the vision library: the header is first filled from an image descriptor and
 * then pointed at bytes that stay the caller's. Filling clears the data pointers, so attaching has
 * to come second and be repeated after each refill.
 */
#include "core/imaging/images/ipl_header.h"

#include <cstring>

#include "core/imaging/images/pixel_formats.h"

namespace lw {

int IplHeaderFromImageDesc(SLWIplHeader* header, const SLWImageDesc* desc) {
  if (header == nullptr || !IsValidImageDesc(desc)) return 0;
  // Comes before the format is checked, so an unsupported format returns 0 with a cleared header,
  // while an invalid descriptor leaves it as it was.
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
  // Copies no terminator: "RGBA" fills the four bytes, and after "RGB" the zero from the memset
  // remains.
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

}  // namespace lw
