// Current input-stream images as bitmaps in control-data blocks.
#include "core/api/exports/input_images.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/export_guard.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWDataSet;
using LWRunTimeEnvironement::SLWDataSetHold;

// Also returned when the image size is negative or header and rows together pass 32 bits, not only
// when an allocation fails.
constexpr int kErrNoMemory = 40;

// The header arrives as a raw array, and the default deleter of unique_ptr<uint8_t> would call
// delete instead of delete[].
struct HeaderFree {
  void operator()(uint8_t* p) const { delete[] p; }
};

// The current image of an input data set, held shared for as long as this object lives.
struct CurrentImage {
  // image and plane point into the held data set, so they must not be used after this object is
  // gone.
  SLWDataSetHold hold;
  const SLWImage* image = nullptr;
  const SLWImageBuffer* plane = nullptr;

  // 0 when the data set is held and has an image with a first plane; else the error number.
  int Take(SLWFrontendObject& f, int32_t dataSetId, uint32_t timeout) {
    CLWDataSet* dataSet = nullptr;
    int error = 0;
    if (f.DataSetRegistry()->LockById(dataSetId, f.WriterIdentity(), false, &dataSet, timeout,
                                      &error) != kStatusDone) {
      // A look-up can fail without setting an error number; it is then reported as a missing data
      // set, because a 0 here would read as success to the caller.
      return error != 0 ? error : kErrDataSetNotFound;
    }
    // Adopted right after the lock succeeds, so the later return for a missing image also leaves
    // the release to the hold.
    hold.Adopt(dataSet, f.WriterIdentity());
    SLWImage* read = nullptr;
    dataSet->ReadLocked(f.WriterIdentity(), LWRunTimeEnvironement::kChannelImageAddress, &read);
    image = read;
    plane = read != nullptr ? SLWImage::GetPlane(read, 0) : nullptr;
    // A plane record without pixel memory counts as no image, which lets the callers use
    // plane->data unchecked.
    return plane != nullptr && plane->data != nullptr ? 0 : kErrCopyOrReadFailed;
  }
};

// Header and rows of the image into the work buffer; the error number, 0 when done.
int FillWork(SLWUMA_GUICtrlData* block, const SLWImage& image, const SLWImageBuffer& plane) {
  // Works on a copy, because the description may be rewritten for 24-bit colour below while the
  // image itself is only held shared.
  SLWImageDesc desc = image.desc;
  const bool convert = NeedsBgr24ForBitmap(desc.tImage);
  if (convert) {
    // Conversion keeps the row direction for the values 0 and 1; any other value is replaced by 0.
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
  // Summed in 64 bits so that it cannot wrap. A negative BytPerBm would become a huge unsigned
  // number here, so the next line rejects it before total is narrowed. A 101 x 2 image in 24-bit
  // colour has rows of 303 bytes padded to 304, hence 608 bytes plus the header.
  const uint64_t total = uint64_t{headerSize} + static_cast<uint32_t>(desc.BytPerBm);
  if (desc.BytPerBm < 0 || total > UINT32_MAX) return kErrNoMemory;
  // The direct copy below reads BytPerBm bytes from the plane, so a plane holding fewer is refused
  // before the block's work buffer is touched.
  if (!convert && plane.size < static_cast<uint32_t>(desc.BytPerBm)) return kErrCopyOrReadFailed;
  // Only a buffer that is too small is dropped first; one that is large enough goes into the
  // create call as it is.
  if (block->workSize < total) DestroyGUICtrlWorkBuffer(block);
  if (CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(total), nullptr) != 1) {
    return kErrNoMemory;
  }
  std::memcpy(block->workBuffer, header.get(), headerSize);
  // The rows start directly behind the header, and headerSize already counts the palette when
  // there is one.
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
  // The rows reach the block only after a complete conversion, while the temporary buffer is freed
  // on either outcome.
  if (done == 1) std::memcpy(rows, converted.data, static_cast<size_t>(desc.BytPerBm));
  SLWImageBuffer::Free(&converted);
  return done == 1 ? 0 : kErrDataSetWriteFailed;
}

}  // namespace

// Works in the order init buffer, data set, work buffer, init words. Bad requests return 0, later
// failures -1, and success 1 with error 0.
int GetCurrentInputStreamImage(SLWFrontendObject& f, SLWUMA_GUICtrlData* block, int32_t dataSetId,
                               int* err, uint32_t timeout) {
  if (block == nullptr) return Fail(err, kErrBadRequest, 0);
  // Tested before the initialised check, so a negative id frees the work buffer even when the
  // front-end object is not ready.
  if (dataSetId < 0) {
    DestroyGUICtrlWorkBuffer(block);
    return Fail(err, kErrBadRequest, 0);
  }
  if (f.initialised != 1 || f.DataSetRegistry() == nullptr) {
    return Fail(err, kErrNotInitialised, kStatusReleased);
  }
  int32_t saved[4] = {};
  // The old words are read only if the block already has this type and exactly 16 bytes of init
  // data, which keeps the copy within the buffer.
  const bool hadInit = block->type == kCtrlInputImage && block->initSize == sizeof saved &&
                       block->initBuffer != nullptr;
  if (hadInit) std::memcpy(saved, block->initBuffer, sizeof saved);
  // No data is passed, so the buffer made for this type has to hold the four words, 16 bytes,
  // copied into it at the end.
  if (CreateGUICtrlInitBuffer(block, kCtrlInputImage, nullptr, 0) != 1) {
    return Fail(err, kErrNoMemory, kStatusReleased);
  }
  // Lives until the function returns, so the data set stays held while the rows are copied and the
  // words are read from the image.
  CurrentImage current;
  if (const int error = current.Take(f, dataSetId, timeout); error != 0) {
    return Fail(err, error, kStatusReleased);
  }
  const SLWImage* image = current.image;
  const SLWImageBuffer* plane = current.plane;
  const int failed = FillWork(block, *image, *plane);
  if (failed != 0) {
    // A failed conversion leaves the init words as they were.
    if (hadInit) std::memcpy(block->initBuffer, saved, sizeof saved);
    return Fail(err, failed, kStatusReleased);
  }
  // Written last, once the work buffer is complete. Width and height come from the source image;
  // conversion does not change them.
  const int32_t words[4] = {1, plane->userWord, image->desc.Width, image->desc.Height};
  std::memcpy(block->initBuffer, words, sizeof words);
  return Fail(err, kErrNone, kStatusDone);
}

namespace {

// Null means that no display output has lent its surface functions, and requests then take the
// bitmap form.
std::atomic<const SLWInputSurfaceOps*> gSurfaceOps{nullptr};

// The layouts a surface holds the pixels in: as pixel formats of the image toolkit, or (16-bit
// images) half floats, channels in the image's order.
struct SurfaceForm {
  int32_t pixelFormat;
  int32_t d3dFormat;
  int32_t rowFormat;  // the layout of the surface's rows; kNoPixelFormat: half floats
  // Size of a pixel in the surface, not in the image: three 16-bit channels take 6 bytes in the
  // image but 8 here, since alpha is added.
  int32_t bytesPerPixel;
  int32_t channels;  // of the image, for the half floats
};
constexpr int32_t kHalves = kNoPixelFormat;
// Searched by the first column. A pixel format without a row has no surface form and goes to the
// bitmap form.
constexpr SurfaceForm kSurfaceForms[] = {
    {LW_PF_BGR24, 20, LW_PF_BGR24, 3, 3},
    {LW_PF_BGRA32, 21, LW_PF_BGRA32, 4, 4},
    {LW_PF_GREY8, 50, LW_PF_GREY8, 1, 1},
    {LW_PF_RGB16x3, 113, kHalves, 8, 3},
    {LW_PF_RGBA16x4, 113, kHalves, 8, 4},
    {LW_PF_GREY16, 111, kHalves, 2, 1},
    {LW_PF_FLOAT_RGB, 116, LW_PF_FLOAT_RGBA, 16, 3},
    {LW_PF_FLOAT_RGBA, 116, LW_PF_FLOAT_RGBA, 16, 4},
    {LW_PF_FLOAT_GREY, 114, LW_PF_FLOAT_GREY, 4, 1},
    {LW_PF_RGB555, 24, LW_PF_RGB555, 2, 3},
    {LW_PF_RGB565, 23, LW_PF_RGB565, 2, 3},
    {LW_PF_UYVY, 0x59565955, LW_PF_UYVY, 2, 2},
    {LW_PF_YUY2, 0x32595559, LW_PF_YUY2, 2, 2},
};

// Rows of 16-bit channels as half floats of value / 65535, four to a pixel with alpha 1 where
// the image has three (one stays one). strides may be negative.
bool SixteenBitsToHalves(const SurfaceForm& form, int32_t rowCount, uint8_t* dst, int32_t dstPitch,
                         const uint8_t* src, int32_t srcStride, int32_t width) {
  // A half float takes 2 bytes, so this is the number of channels written: 8 / 2 = 4, or 2 / 2 = 1
  // for grey.
  const int32_t out = form.bytesPerPixel / 2;
  const int32_t in = form.channels;
  // The stride must cover a whole row in either direction: 100 pixels of three channels need at
  // least 600 bytes. Widening first keeps abs defined for the smallest 32-bit value.
  if (std::abs(int64_t{srcStride}) < int64_t{width} * in * 2) return false;
  std::vector<uint16_t> values(static_cast<size_t>(width) * in);
  std::vector<float> floats(static_cast<size_t>(width) * out);
  for (int32_t y = 0; y < rowCount; ++y) {
    // Copying into a uint16_t buffer avoids any demand on the alignment of src. With a negative
    // stride, each step moves to a lower address.
    std::memcpy(values.data(), src + int64_t{srcStride} * y, values.size() * 2);
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < out; ++c) {
        // 65535 becomes 1.0 and 0 stays 0.0. For a three-channel image c = 3 has no source value
        // and becomes the opaque alpha.
        floats[static_cast<size_t>(x) * out + c] =
            c < in ? static_cast<float>(values[static_cast<size_t>(x) * in + c]) / 65535.0f : 1.0f;
      }
    }
    d3d::Float32To16Array(reinterpret_cast<uint16_t*>(dst + int64_t{dstPitch} * y), floats.data(),
                          floats.size());
  }
  return true;
}

const SurfaceForm* FormOf(int32_t pixelFormat) {
  for (const SurfaceForm& f : kSurfaceForms) {
    if (f.pixelFormat == pixelFormat) return &f;
  }
  return nullptr;
}

// The first pair with this format decides, and a format absent from the table counts as unusable.
// The pairs are read from behind the record, so formatCount must match what the caller placed
// there.
bool Usable(const SLWInputSurfaceDevices& devices, int32_t d3dFormat) {
  const SLWInputSurfaceFormat* formats = devices.Formats();
  for (int32_t i = 0; i < devices.formatCount; ++i) {
    if (formats[i].format == d3dFormat) return formats[i].usable != 0;
  }
  return false;
}

// Rounds up: 640 gives 1024, 512 stays 512, and 1 or less gives 1. The loop stops at 2^30 because
// one more shift would not fit the type.
int32_t PowerOfTwo(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

// The image into the caller's surface (created or replaced as needed): 0 done, else the error.
int FillSurface(const SLWInputSurfaceOps& ops, SLWUMA_GUIGetImageParam* param, void* device,
                const SurfaceForm& form, const SLWImage& image, const SLWImageBuffer& plane) {
  SLWInputSurfaceDesc* desc = param->desc;
  const int32_t w = image.desc.Width, h = image.desc.Height;
  // A surface is reused as long as image size and format match its description; otherwise it is
  // replaced. Pointer and description are cleared together, so a failed creation leaves no stale
  // description behind.
  if (*param->surface != nullptr &&
      (desc->imageWidth != w || desc->imageHeight != h || desc->format != form.d3dFormat)) {
    ops.release(device, *param->surface);
    *param->surface = nullptr;
    *desc = SLWInputSurfaceDesc{};
  }
  if (*param->surface == nullptr) {
    const bool round = param->devices->powerOfTwo != 0;
    // With the flag set, a 640 x 480 image gets a 1024 x 512 surface and fills only its top-left
    // part, which is why the description keeps both sizes.
    const int32_t sw = round ? PowerOfTwo(w) : w, sh = round ? PowerOfTwo(h) : h;
    *param->surface = ops.create(device, sw, sh, form.d3dFormat);
    if (*param->surface == nullptr) return kErrWindowOrThreadCreateFailed;
    *desc = SLWInputSurfaceDesc{sw, sh, form.d3dFormat,
                                w,  h,  static_cast<float>(w) / static_cast<float>(h)};
  }
  // Rows in the temporary buffer are packed without padding: 101 pixels of 3 bytes make 303,
  // whatever the image's own row length is.
  const int64_t pitch = int64_t{w} * form.bytesPerPixel;
  std::vector<uint8_t> rows(static_cast<size_t>(pitch * h));
  // The top row first, whatever the image's orientation.
  const bool bottomUp = image.desc.tOrientate == 1;
  // For bottom-up images the walk begins at the last stored row and goes backwards. With 480 rows
  // of 1920 bytes it starts at offset 919,680 with stride -1920 and ends at offset 0.
  const uint8_t* first = plane.data + (bottomUp ? int64_t{image.desc.BytPerLn} * (h - 1) : 0);
  const int32_t stride = bottomUp ? -image.desc.BytPerLn : image.desc.BytPerLn;
  const bool converted =
      form.rowFormat == kHalves
          ? SixteenBitsToHalves(form, h, rows.data(), static_cast<int32_t>(pitch), first, stride, w)
          : ConvertPixelRows(image.desc.tImage, h, rows.data(), form.rowFormat,
                             static_cast<int32_t>(pitch), first, stride, w, nullptr) == 1;
  // The surface is written only if every row was converted. After a failure it stays with the
  // caller, together with its description, and can be reused by the next call.
  if (!converted ||
      !ops.write(device, *param->surface, rows.data(), static_cast<int32_t>(pitch), w, h)) {
    return kErrDataSetWriteFailed;
  }
  return 0;
}

}  // namespace

// Only the pointer is kept, so the table must outlive every call that may have loaded it, even
// after it is replaced. Storing with release order makes the table's contents visible to the
// acquiring load in the reader.
void SetInputSurfaceOps(const SLWInputSurfaceOps* ops) {
  gSurfaceOps.store(ops, std::memory_order_release);
}

int32_t SurfaceFormatOf(int32_t pixelFormat) {
  const SurfaceForm* form = FormOf(pixelFormat);
  return form != nullptr ? form->d3dFormat : 0;
}

int GetCurrentInputStreamImageSurface(SLWFrontendObject& f, SLWUMA_GUIGetImageParam* param,
                                      int32_t dataSetId, int* err, uint32_t timeout) {
  if (param == nullptr) return Fail(err, kErrBadRequest, 0);
  // Cleared before any other check, so each failure and each fallback below leaves 0 and only a
  // written surface sets 1.
  param->outcome = 0;
  if (dataSetId < 0 || f.initialised != 1 || f.DataSetRegistry() == nullptr) {
    if (param->fallback != nullptr) FreeGUICtrlData(param->fallback);
    return dataSetId < 0 ? Fail(err, kErrBadRequest, 0)
                         : Fail(err, kErrNotInitialised, kStatusReleased);
  }
  const SLWInputSurfaceOps* ops = gSurfaceOps.load(std::memory_order_acquire);
  SLWInputSurfaceDevices* devices = param->devices;
  // The host lends the address of its device variable, so both that address and the device in it
  // may be null.
  void* device = devices != nullptr && devices->device != nullptr ? *devices->device : nullptr;
  // Shared by the two ways into the bitmap form. A null fallback block is answered there as a bad
  // request.
  const auto bitmapForm = [&] {
    return GetCurrentInputStreamImage(f, param->fallback, dataSetId, err, timeout);
  };
  if (ops == nullptr || devices == nullptr || param->surface == nullptr || param->desc == nullptr ||
      device == nullptr || devices->formatCount < 1) {
    return bitmapForm();
  }
  {
    // The inner scope ends the hold before bitmapForm runs, because that path locks the same data
    // set again for itself.
    CurrentImage current;
    if (const int error = current.Take(f, dataSetId, timeout); error != 0) {
      return Fail(err, error, kStatusReleased);
    }
    const SLWImage* image = current.image;
    const SLWImageBuffer* plane = current.plane;
    const SurfaceForm* form = FormOf(image->desc.tImage);
    // The plane must hold the full image before its rows are read; a shorter one is left to the
    // bitmap form to judge.
    if (form != nullptr && Usable(*devices, form->d3dFormat) &&
        plane->size >= static_cast<uint32_t>(image->desc.BytPerBm)) {
      const int failed = FillSurface(*ops, param, device, *form, *image, *plane);
      // An error while creating or writing the surface is returned as it is; the bitmap form is
      // not tried after it.
      if (failed != 0) return Fail(err, failed, kStatusReleased);
      param->outcome = 1;
      return Fail(err, kErrNone, kStatusDone);
    }
  }
  // No surface form, or one the device cannot use: the bitmap, once the data set is released.
  return bitmapForm();
}

}  // namespace lw

LW_API int LWGetCurrentInputStreamImageD3D9(lw::SLWUMA_GUIGetImageParam* param, int32_t dataSetId,
                                            int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&] {
    // Without a runtime the parameter record is not touched, so outcome keeps the caller's old
    // value and the return value has to be checked first.
    if (lw::GlobalCoreRuntime == nullptr) {
      lw::SetError(err, lw::kErrNotInitialised);
      return -1;
    }
    return lw::GetCurrentInputStreamImageSurface(lw::GlobalCoreRuntime->frontend, param, dataSetId,
                                                 err, timeout);
  });
}

LW_API int LWGetCurrentInputStreamImage(lw::SLWUMA_GUICtrlData* block, int32_t dataSetId, int* err,
                                        uint32_t timeout) {
  return lw::GuardExport(err, -1, [&] {
    // This return comes before the block is looked at, so even a negative id does not free the
    // work buffer here.
    if (lw::GlobalCoreRuntime == nullptr) {
      lw::SetError(err, lw::kErrNotInitialised);
      return -1;
    }
    return lw::GetCurrentInputStreamImage(lw::GlobalCoreRuntime->frontend, block, dataSetId, err,
                                          timeout);
  });
}
