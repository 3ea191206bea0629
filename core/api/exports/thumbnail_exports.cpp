// The thumbnail store of the front-end object.
#include "core/api/exports/thumbnail_exports.h"

#include <cstdlib>
#include <cstring>

#include "core/api/core_runtime.h"
#include "core/api/startup/export_guard.h"
#include "core/api/startup/frontend_hold.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {
namespace {

// Converts between the caller's bitmaps and the images in the front end's thumbnail cache. Storing
// runs through ImageOf, which copies the pixels into a new image; fetching runs through
// FillBitmap, which copies them out into a buffer of their own. The cache is touched only under a
// FrontendHold, taken with false for a lookup and true for a change. Without an initialised
// runtime the exports return 0.
SLWFrontendObject* Initialised() {
  return GlobalCoreRuntime != nullptr && GlobalCoreRuntime->frontend.initialised == 1
             ? &GlobalCoreRuntime->frontend
             : nullptr;
}

// The image a bitmap is stored as; false for a bitmap that cannot be read.
bool ImageOf(const BITMAP& b, SLWImage* image) {
  if (b.bmWidth <= 0 || b.bmHeight == 0 || b.bmBits == nullptr ||
      (b.bmBitsPixel != 24 && b.bmBitsPixel != 32)) {
    return false;
  }
  const int64_t pixelBytes = int64_t{b.bmWidth} * (b.bmBitsPixel / 8);
  // Lines may be padded but not short: 3 pixels at 24 bits need 9 bytes, and a line of 12 is
  // accepted.
  if (b.bmWidthBytes < pixelBytes) return false;
  SLWImageDesc desc;
  const int32_t height = std::abs(b.bmHeight);
  // The image keeps a positive height and records the sign in its orientation, from which
  // FillBitmap restores it.
  if (SLWImageDesc::Set(&desc, nullptr, b.bmWidth, height,
                        b.bmBitsPixel == 24 ? LW_PF_BGR24 : LW_PF_BGRA32, 1, 0,
                        b.bmHeight > 0 ? 1 : 0, -1) != 1 ||
      SLWImage::Create(image, &desc, 1) != 1) {
    return false;
  }
  SLWImageBuffer* plane = SLWImage::GetPlane(image, 0);
  if (plane == nullptr) return false;
  const auto* bits = static_cast<const uint8_t*>(b.bmBits);
  for (int32_t y = 0; y < height; ++y) {
    // Rows are copied in memory order without flipping, and the source's padding is left out.
    std::memcpy(plane->rows[y], bits + int64_t{b.bmWidthBytes} * y,
                static_cast<size_t>(pixelBytes));
  }
  plane->state = 1;
  return true;
}

int FillBitmap(const SLWImage& image, BITMAP* bitmap) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(&image, 0);
  if (plane == nullptr || plane->data == nullptr || plane->size == 0) return 0;
  // A null bitmap only asks whether a usable thumbnail exists, so nothing is allocated.
  if (bitmap == nullptr) return 1;
  uint8_t* bits = AllocCtrlDataBuffer(plane->size);
  if (bits == nullptr) return -1;
  std::memcpy(bits, plane->data, plane->size);
  bitmap->bmType = 0;
  bitmap->bmWidth = image.desc.Width;
  bitmap->bmHeight = image.desc.tOrientate == 1 ? image.desc.Height : -image.desc.Height;
  // The whole plane was copied, so the line length is the image's own and may differ from that of
  // the bitmap once stored.
  bitmap->bmWidthBytes = image.desc.BytPerLn;
  bitmap->bmPlanes = 1;
  bitmap->bmBitsPixel = static_cast<uint16_t>(image.desc.BitPerPx);
  bitmap->bmBits = bits;
  return 1;
}

}  // namespace
}  // namespace lw

LW_API int LWGetThumbnail(lw::BITMAP* bitmap, const lw::SLWThumbnailKey& key, uint32_t timeout) {
  return lw::GuardExport(nullptr, -1, [&] {
    lw::SLWFrontendObject* f = lw::Initialised();
    if (f == nullptr) return 0;
    lw::FrontendHold hold(f, false, timeout, nullptr);
    if (!hold.Held()) return -1;
    // The pointer leads into the cache, so the pixels must be copied while the hold lasts.
    const lw::SLWImage* image = f->thumbnailCache.Find(key);
    return image == nullptr ? 0 : lw::FillBitmap(*image, bitmap);
  });
}

LW_API int LWSetThumbnail(const lw::SLWThumbnailKey& key, const lw::BITMAP* bitmap,
                          uint32_t timeout) {
  return lw::GuardExport(nullptr, -1, [&] {
    lw::SLWFrontendObject* f = lw::Initialised();
    if (f == nullptr || bitmap == nullptr) return 0;
    lw::SLWImage image;
    // Converted before the hold is taken, so other users of the front end do not wait for the
    // pixel copy.
    if (!lw::ImageOf(*bitmap, &image)) return 0;
    lw::FrontendHold hold(f, true, timeout, nullptr);
    if (!hold.Held()) return -1;
    if (f->thumbnailCache.Insert(key, image) != 1) {
      // After a failed insert nothing stays under the key, not even an earlier thumbnail.
      f->thumbnailCache.Erase(key);
      return -1;
    }
    return 1;
  });
}

LW_API int LWRemoveThumbnail(const lw::SLWThumbnailKey& key, uint32_t timeout) {
  return lw::GuardExport(nullptr, -1, [&] {
    lw::SLWFrontendObject* f = lw::Initialised();
    if (f == nullptr) return 0;
    lw::FrontendHold hold(f, true, timeout, nullptr);
    if (!hold.Held()) return -1;
    // A key without a thumbnail also gives 1, since the outcome of the erase is not looked at.
    f->thumbnailCache.Erase(key);
    return 1;
  });
}
