// Current input-stream images as bitmaps in control-data blocks.
#include "core/api/input_images.h"

#include <cstring>
#include <memory>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/api/core_runtime.h"
#include "core/api/export_guard.h"
#include "core/api/frontend_object.h"
#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_source_data_sets.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWDataSet;
using LWRunTimeEnvironement::SLWDataSetHold;

constexpr int kErrNoMemory = 40;

// The header bytes are an array, so they need delete[]; with this deleter each early return in
// FillWork releases them.
struct HeaderFree {
  void operator()(uint8_t* p) const { delete[] p; }
};

// Formats 10 to 31 and 37 are converted to BGR24; others, such as 9 or 32, are copied as they are.
bool NeedsConversion(int32_t format) {
  return (format >= 10 && format <= 31) || format == 37;
}

// Header and rows of the image into the work buffer; the error number, 0 when done.
int FillWork(SLWUMA_GUICtrlData* block, const SLWImage& image, const SLWImageBuffer& plane) {
  // A working copy that describes the output. After a conversion is set up it differs from
  // image.desc, which is still needed as the source description.
  SLWImageDesc desc = image.desc;
  const bool convert = NeedsConversion(desc.tImage);
  if (convert) {
    // Orientations 0 and 1 are kept; any other value becomes 0.
    const int32_t orientation = desc.tOrientate == 0 || desc.tOrientate == 1 ? desc.tOrientate : 0;
    if (SLWImageDesc::Set(&desc, nullptr, image.desc.Width, image.desc.Height, LW_PF_BGR24, 1, 0,
                          orientation, -1) != 1) {
      return kErrDataSetWriteFailed;
    }
  }
  uint8_t* headerBytes = nullptr;
  uint32_t headerSize = 0;
  if (MakeBitmapInfoHeader(&desc, &headerBytes, &headerSize, 1) != 1) return kErrDataSetWriteFailed;
  std::unique_ptr<uint8_t, HeaderFree> header(headerBytes);
  // Summed in 64 bits so that an overflow shows instead of wrapping. A negative BytPerBm turns
  // into a huge unsigned value here, but the sign test on the next line rejects it.
  const uint64_t total = uint64_t{headerSize} + static_cast<uint32_t>(desc.BytPerBm);
  if (desc.BytPerBm < 0 || total > UINT32_MAX) return kErrNoMemory;
  // Needed for the direct copy alone, which reads BytPerBm bytes straight from the plane.
  if (!convert && plane.size < static_cast<uint32_t>(desc.BytPerBm)) return kErrCopyOrReadFailed;
  // A buffer that is too small is dropped before the create call; one that is large enough is left
  // in place for it.
  if (block->workSize < total) DestroyGUICtrlWorkBuffer(block);
  if (CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(total), nullptr) != 1) {
    return kErrNoMemory;
  }
  std::memcpy(block->workBuffer, header.get(), headerSize);
  uint8_t* rows = block->workBuffer + headerSize;
  if (!convert) {
    std::memcpy(rows, plane.data, static_cast<size_t>(desc.BytPerBm));
    return 0;
  }
  SLWImageBuffer converted;
  if (SLWImageBuffer::Alloc(&converted, static_cast<uint32_t>(desc.BytPerBm), desc.Height, 0) !=
      1) {
    return kErrNoMemory;
  }
  const int done = ConvertImage(&desc, &converted, plane.data, &image.desc);
  if (done == 1) std::memcpy(rows, converted.data, static_cast<size_t>(desc.BytPerBm));
  // Freed whether or not the conversion worked; the rows have been copied out by then.
  SLWImageBuffer::Free(&converted);
  return done == 1 ? 0 : kErrDataSetWriteFailed;
}

}  // namespace

int GetCurrentInputStreamImage(SLWFrontendObject& f, SLWUMA_GUICtrlData* block, int32_t dataSetId,
                               int* err, uint32_t timeout) {
  if (block == nullptr) return Fail(err, kErrBadRequest, 0);
  // A negative id also discards the block's work buffer before the request is refused.
  if (dataSetId < 0) {
    DestroyGUICtrlWorkBuffer(block);
    return Fail(err, kErrBadRequest, 0);
  }
  if (f.initialised != 1 || f.DataSetRegistry() == nullptr) {
    return Fail(err, kErrNotInitialised, kStatusReleased);
  }
  int32_t saved[4] = {};
  // The init words are saved only if the block already holds four of them for this control type,
  // because the create call below may replace them.
  const bool hadInit = block->type == kCtrlInputImage && block->initSize == sizeof saved &&
                       block->initBuffer != nullptr;
  if (hadInit) std::memcpy(saved, block->initBuffer, sizeof saved);
  if (CreateGUICtrlInitBuffer(block, kCtrlInputImage, nullptr, 0) != 1) {
    return Fail(err, kErrNoMemory, kStatusReleased);
  }
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (f.DataSetRegistry()->LockById(dataSetId, f.WriterIdentity(), false, &dataSet, timeout,
                                    &error) != kStatusDone) {
    return Fail(err, error != 0 ? error : kErrDataSetNotFound, kStatusReleased);
  }
  SLWDataSetHold hold;
  // Keeps the data set locked until the function returns. The channel yields the image's address
  // rather than a copy, so the image and its plane must not be used beyond this hold.
  hold.Adopt(dataSet, f.WriterIdentity());
  SLWImage* image = nullptr;
  dataSet->ReadLocked(f.WriterIdentity(), LWRunTimeEnvironement::kChannelImageAddress, &image);
  const SLWImageBuffer* plane = image != nullptr ? SLWImage::GetPlane(image, 0) : nullptr;
  if (plane == nullptr || plane->data == nullptr) {
    return Fail(err, kErrCopyOrReadFailed, kStatusReleased);
  }
  const int failed = FillWork(block, *image, *plane);
  if (failed != 0) {
    // A failed conversion leaves the init words as they were.
    if (hadInit) std::memcpy(block->initBuffer, saved, sizeof saved);
    return Fail(err, failed, kStatusReleased);
  }
  // Written only once the work buffer is complete. A 640 by 480 image with user word 7 gives 1, 7,
  // 640, 480.
  const int32_t words[4] = {1, plane->userWord, image->desc.Width, image->desc.Height};
  std::memcpy(block->initBuffer, words, sizeof words);
  return Fail(err, kErrNone, kStatusDone);
}

}  // namespace lw

// Returns -1 with the not-initialised error while there is no runtime; otherwise the inner
// function's status passes through.
LW_API int LWGetCurrentInputStreamImage(lw::SLWUMA_GUICtrlData* block, int32_t dataSetId, int* err,
                                        uint32_t timeout) {
  return lw::GuardExport(err, -1, [&] {
    if (lw::GlobalCoreRuntime == nullptr) {
      lw::SetError(err, lw::kErrNotInitialised);
      return -1;
    }
    return lw::GetCurrentInputStreamImage(lw::GlobalCoreRuntime->frontend, block, dataSetId, err,
                                          timeout);
  });
}
