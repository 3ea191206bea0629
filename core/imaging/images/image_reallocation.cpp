/*
 * Both entry points share one helper that either keeps a work image or rebuilds it, and they
 * differ only in whether newly allocated storage is zeroed.
 */
#include "core/imaging/images/image_reallocation.h"

namespace lw {

namespace {

int Ensure(SLWImage* image, int32_t format, int32_t width, int32_t height, int zero) {
  if (image == nullptr) return 0;
  const SLWImageDesc& d = image->desc;
  // A kept image retains its own size and pixels: 64x48 asked for 32x48 still has Width 64, and
  // EnsureImageSize does not clear it.
  if (SLWImage::GetFirstPlane(image) != nullptr && d.tImage == format && d.Width >= width &&
      d.Height >= height) {
    return 1;
  }
  SLWImage::Reset(image);
  image->currentPlane = -1;
  SLWImageDesc desc;
  if (!SLWImageDesc::Set(&desc, nullptr, width, height, format, 1, 0, 0, 0)) return 0;
  return SLWImage::Create(image, &desc, zero) == 1 ? 1 : -1;
}

}  // namespace

int EnsureFormatAndSize(SLWImage* image, int32_t format, int32_t width, int32_t height) {
  return Ensure(image, format, width, height, 0);
}

int EnsureImageSize(SLWImage* image, int32_t format, int32_t width, int32_t height) {
  return Ensure(image, format, width, height, 1);
}

}  // namespace lw
