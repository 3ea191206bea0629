/*
 * Hands out fixed pictures and the progress picture's layout and colours, taking each from an
 * entry of GlobalLWCommonRes when that exists and succeeds, otherwise from a built-in replacement.
 * The built-in pictures are global BuiltInPicture objects, each painted once by its painter
 * function into a buffer laid out like a library image, so callers treat both sources alike.
 * LoadImage makes the choice for the plain pictures; the progress logo and the bar colours have
 * entries with further outputs and choose for themselves. Pointers to built-in pictures lead into
 * those globals and stay valid until these are destroyed at program exit.
 */
#include "core/imaging/images/resource_pictures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/process/common_res.h"

namespace lw {
namespace {

// A built-in picture in the resource library's layout: the descriptor, then the pixels.
class BuiltInPicture {
 public:
  using Painter = void (*)(const SLWImageDesc& desc, uint8_t* pixels);

  // Only stores its arguments, so setting up the globals paints nothing. The name is kept as a
  // pointer and must outlive the object, as a string literal does.
  BuiltInPicture(const char* name, int32_t width, int32_t height, int32_t format, Painter painter)
      : name_(name), width_(width), height_(height), format_(format), painter_(painter) {}

  // The pictures are drawn on first use rather than stored in the library: they are only
  // needed when the resource library does not provide them.
  void Get(const SLWImageDesc** desc, const uint8_t** pixels) {
    // Threads that arrive during the first call wait until the picture is painted. The buffer is
    // not resized afterwards, so pointers handed out earlier stay good.
    std::call_once(once_, [this] {
      SLWImageDesc layout;
      SLWImageDesc::Set(&layout, name_, width_, height_, format_, 1, 0, 0, 0);
      // One block for descriptor and pixels. The zero fill also covers bytes a painter does not
      // write, such as padding at the end of a row.
      storage_.assign(sizeof(SLWImageDesc) + static_cast<size_t>(layout.BytPerBm), 0);
      std::memcpy(storage_.data(), &layout, sizeof layout);
      painter_(layout, storage_.data() + sizeof(SLWImageDesc));
    });
    *desc = reinterpret_cast<const SLWImageDesc*>(storage_.data());
    *pixels = storage_.data() + sizeof(SLWImageDesc);
  }

 private:
  const char* name_;
  int32_t width_;
  int32_t height_;
  int32_t format_;
  Painter painter_;
  std::once_flag once_;
  std::vector<uint8_t> storage_;
};

// Steps between rows by BytPerLn, so row padding is passed over. There is no range check: x and y
// must lie inside the picture.
void PutBgr(const SLWImageDesc& d, uint8_t* pixels, int x, int y, uint8_t b, uint8_t g, uint8_t r) {
  uint8_t* p = pixels + static_cast<size_t>(y) * d.BytPerLn + static_cast<size_t>(x) * 3;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

// Colour bars with a white grid every 64 pixels.
void PaintTestPattern(const SLWImageDesc& d, uint8_t* pixels) {
  // Each triple is blue, green, red, so {0, 255, 255} is yellow.
  static constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0},
                                          {0, 255, 0},     {255, 0, 255}, {0, 0, 255},
                                          {255, 0, 0},     {0, 0, 0}};
  for (int y = 0; y < d.Height; ++y) {
    for (int x = 0; x < d.Width; ++x) {
      // Eight equal bars: at width 1024 each is 128 pixels wide, and x = 1023 gives index 7, the
      // last one.
      const uint8_t* c = kBars[x * 8 / d.Width];
      // The last column and row are added because the 64-pixel raster would miss them: 1023 and
      // 767 are not multiples of 64. The lines are written as mid grey, 128.
      const bool grid = x % 64 == 0 || y % 64 == 0 || x == d.Width - 1 || y == d.Height - 1;
      if (grid) {
        PutBgr(d, pixels, x, y, 128, 128, 128);
      } else {
        PutBgr(d, pixels, x, y, c[0], c[1], c[2]);
      }
    }
  }
}

// A plain dark plate with a light band: the maker's logo is not part of the core.
void PaintLogo(const SLWImageDesc& d, uint8_t* pixels) {
  for (int y = 0; y < d.Height; ++y) {
    // Both limits are exclusive: at height 215 the band covers rows 72 to 142.
    const bool band = y > d.Height / 3 && y < 2 * d.Height / 3;
    for (int x = 0; x < d.Width; ++x) {
      const uint8_t v = band ? 200 : 40;
      PutBgr(d, pixels, x, y, v, v, v);
    }
  }
}

// Dark red with a white cross.
void PaintDeviceLost(const SLWImageDesc& d, uint8_t* pixels) {
  for (int y = 0; y < d.Height; ++y) {
    for (int x = 0; x < d.Width; ++x) {
      // Two diagonals, each 11 pixels wide in a row where it is not cut off by the edge. They meet
      // the corners only because the picture is square.
      const bool cross = std::abs(x - y) < 6 || std::abs(x + y - d.Width) < 6;
      if (cross) {
        PutBgr(d, pixels, x, y, 255, 255, 255);
      } else {
        PutBgr(d, pixels, x, y, 0, 0, 120);
      }
    }
  }
}

bool InsideMarker(const SLWImageDesc& d, int x, int y) {
  // With an even size the centre falls between two pixels, 70.5 at width 142, which keeps the disc
  // symmetric. The radius there is 56.8.
  const double cx = (d.Width - 1) / 2.0;
  const double cy = (d.Height - 1) / 2.0;
  const double r = d.Width * 0.4;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

void PaintMarkerRgba(const SLWImageDesc& d, uint8_t* pixels) {
  for (int y = 0; y < d.Height; ++y) {
    for (int x = 0; x < d.Width; ++x) {
      uint8_t* p = pixels + static_cast<size_t>(y) * d.BytPerLn + static_cast<size_t>(x) * 4;
      const uint8_t v = InsideMarker(d, x, y) ? 255 : 0;
      // The colour is white everywhere and the disc exists only in the alpha channel, so the
      // marker shows only where alpha is taken into account.
      p[0] = p[1] = p[2] = 255;
      p[3] = v;
    }
  }
}

// The inversion is a template argument so that each variant is a plain function that fits the
// Painter pointer. Without it the disc is white on black, with it black on white.
template <bool kInverse>
void PaintMarkerRgb(const SLWImageDesc& d, uint8_t* pixels) {
  for (int y = 0; y < d.Height; ++y) {
    for (int x = 0; x < d.Width; ++x) {
      const uint8_t v = InsideMarker(d, x, y) != kInverse ? 255 : 0;
      PutBgr(d, pixels, x, y, v, v, v);
    }
  }
}

BuiltInPicture g_testPattern("StdTestPattern", 1024, 768, LW_PF_BGR24, PaintTestPattern);
BuiltInPicture g_testPatternWide("StdTestPatternWide", 1920, 1080, LW_PF_BGR24, PaintTestPattern);
// Also the fallback of LoadProgressNotifyLogo, so both loaders share one painted buffer.
BuiltInPicture g_logo("CompanyLogo", 862, 215, LW_PF_BGR24, PaintLogo);
BuiltInPicture g_deviceLost("DeviceLost", 512, 512, LW_PF_BGR24, PaintDeviceLost);
BuiltInPicture g_markerRgba("PointMarkerRGBA", 142, 142, LW_PF_BGRA32, PaintMarkerRgba);
BuiltInPicture g_marker32("PointMarkerRGB32", 32, 32, LW_PF_BGR24, PaintMarkerRgb<false>);
BuiltInPicture g_marker32Inverse("PointMarkerRGB32I", 32, 32, LW_PF_BGR24, PaintMarkerRgb<true>);
BuiltInPicture g_marker64("PointMarkerRGB64", 64, 64, LW_PF_BGR24, PaintMarkerRgb<false>);
BuiltInPicture g_marker64Inverse("PointMarkerRGB64I", 64, 64, LW_PF_BGR24, PaintMarkerRgb<true>);

// The library's picture when its entry exists and succeeds, otherwise the built-in one.
int LoadImage(LWCommonResTable::ImageEntry entry, BuiltInPicture& builtIn,
              const SLWImageDesc** desc, const uint8_t** pixels) {
  if (!desc || !pixels) return 0;
  SLWImageDesc* fromLibrary = nullptr;
  // The entry must be present, report success and actually have set the pointer; if one of these
  // fails, the built-in picture is used.
  if (entry && entry(&fromLibrary, 0) != 0 && fromLibrary) {
    *desc = fromLibrary;
    *pixels = reinterpret_cast<const uint8_t*>(fromLibrary) + sizeof(SLWImageDesc);
    return 1;
  }
  builtIn.Get(desc, pixels);
  return 1;
}

}  // namespace

// The table is read at each call, so this wrapper and those below follow a change of its entries,
// and two calls may return different pictures.
int LoadStdTestPattern(const SLWImageDesc** desc, const uint8_t** pixels) {
  return LoadImage(GlobalLWCommonRes.LWGetStdTestPatternRGB, g_testPattern, desc, pixels);
}
int LoadStdTestPatternWide(const SLWImageDesc** desc, const uint8_t** pixels) {
  return LoadImage(GlobalLWCommonRes.LWGetStdTestPatternRGB_Wide, g_testPatternWide, desc, pixels);
}
int LoadCompanyLogo(const SLWImageDesc** desc, const uint8_t** pixels) {
  return LoadImage(GlobalLWCommonRes.LWGetCompanyLogoImgRGB, g_logo, desc, pixels);
}
int LoadDeviceLostImage(const SLWImageDesc** desc, const uint8_t** pixels) {
  return LoadImage(GlobalLWCommonRes.LWGetDeviceLostImgRGB, g_deviceLost, desc, pixels);
}
int LoadPointMarkerRGBA(const SLWImageDesc** desc, const uint8_t** pixels) {
  return LoadImage(GlobalLWCommonRes.LWGetPointMarkerImgRGBA, g_markerRgba, desc, pixels);
}
int LoadPointMarkerRGB32(const SLWImageDesc** desc, const uint8_t** pixels) {
  return LoadImage(GlobalLWCommonRes.LWGetPointMarkerImgRGB_32, g_marker32, desc, pixels);
}
int LoadPointMarkerRGB32Inverse(const SLWImageDesc** desc, const uint8_t** pixels) {
  return LoadImage(GlobalLWCommonRes.LWGetPointMarkerImgRGB_32I, g_marker32Inverse, desc, pixels);
}
int LoadPointMarkerRGB64(const SLWImageDesc** desc, const uint8_t** pixels) {
  return LoadImage(GlobalLWCommonRes.LWGetPointMarkerImgRGB_64, g_marker64, desc, pixels);
}
int LoadPointMarkerRGB64Inverse(const SLWImageDesc** desc, const uint8_t** pixels) {
  return LoadImage(GlobalLWCommonRes.LWGetPointMarkerImgRGB_64I, g_marker64Inverse, desc, pixels);
}

// RenderProgressNotifyImage uses the last output as the bar's inset from each side of the logo and
// takes the bar's height from the picture height.
int LoadProgressNotifyLogo(const SLWImageDesc** desc, float* scale, const uint8_t** pixels,
                           int32_t* gap, int32_t* barHeight) {
  if (!desc || !pixels) return 0;
  const auto entry = GlobalLWCommonRes.LWGetCompanyLogoStdProgressNotifyImgParam;
  SLWImageDesc* fromLibrary = nullptr;
  if (entry && entry(&fromLibrary, scale, gap, barHeight, 0) != 0 && fromLibrary) {
    *desc = fromLibrary;
    *pixels = reinterpret_cast<const uint8_t*>(fromLibrary) + sizeof(SLWImageDesc);
    return 1;
  }
  g_logo.Get(desc, pixels);
  // Replaces anything a failed entry may already have written, so logo and layout come from the
  // same source.
  if (scale) *scale = 0.5f;
  if (gap) *gap = 25;
  if (barHeight) *barHeight = 40;
  return 1;
}

int GetProgressBarColors(uint32_t* frameColor, uint32_t* barColor) {
  // Read as 0x00BBGGRR, the bar colour is blue 0x64, green 0xBE, red 0xC8.
  uint32_t frame = 0xE6E6E6, bar = 0x64BEC8;
  const auto entry = GlobalLWCommonRes.LWGetStdProgressBarColorParam;
  // The entry writes into locals, so values left by a failed call do not reach the caller.
  uint32_t libraryFrame = 0, libraryBar = 0;
  if (entry && entry(&libraryFrame, &libraryBar, 0) != 0) {
    frame = libraryFrame;
    bar = libraryBar;
  }
  if (frameColor) *frameColor = frame;
  if (barColor) *barColor = bar;
  return 1;
}

}  // namespace lw
