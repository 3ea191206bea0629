/*
 * Renders a warp grid as a picture: straight lines for its rows and columns, with a marker on each
 * selected point. DrawGridPicture first checks the grid and loads the marker, then obtains a
 * background, and then writes through a Canvas laid over the image's first plane. The background
 * is the caller's own image, a standard test pattern or a newly created blank BGRA picture. A grid
 * that can't be drawn, or a marker that can't be used, yields a checkerboard instead.
 */
#include "core/output/correction/lw_correction_grid_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/resource_pictures.h"

namespace lw {
namespace {

constexpr int32_t kCheckerSize = 512;
constexpr int32_t kCheckerSquare = 32;
constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
constexpr uint8_t kHighlight[4] = {64, 51, 231, 255};

// An image made from a resource picture (descriptor and pixels), one plane.
bool ImageFromPicture(const SLWImageDesc* desc, const uint8_t* pixels, SLWImage* image) {
  if (desc == nullptr || pixels == nullptr || IsConsistentImageDesc(desc) != 1) return false;
  SLWImageDesc one = *desc;
  // The copy below fills a single plane, so the descriptor is cut to one whatever the resource
  // asks for.
  one.tDesired = 1;
  if (SLWImage::Create(image, &one, 0) != 1) return false;
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  if (plane == nullptr) return false;
  std::memcpy(plane->data, pixels, static_cast<size_t>(one.BytPerBm));
  plane->state = 1;
  return true;
}

// A view of pixels owned by an image, which must outlive it. The const methods still write, since
// only the pointer is const. Rows are stepped by line, in bytes, which may exceed width * bytes.
struct Canvas {
  uint8_t* data;
  int32_t width;
  int32_t height;
  int32_t line;
  int32_t bytes;  // per pixel

  // Both corners are inclusive. A rectangle wholly outside the picture ends up with its start past
  // its end after clipping, so nothing is drawn.
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* colour) const {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = data + static_cast<size_t>(y) * line + static_cast<size_t>(x0) * bytes;
      for (int32_t x = x0; x <= x1; ++x, p += bytes) std::memcpy(p, colour, bytes);
    }
  }
  // The marker (4 bytes a pixel) centred on (cx, cy), clipped.
  void Stamp(const SLWImageDesc& marker, const uint8_t* pixels, int32_t cx, int32_t cy) const {
    const int32_t left = cx - marker.Width / 2;
    const int32_t top = cy - marker.Height / 2;
    for (int32_t my = 0; my < marker.Height; ++my) {
      const int32_t y = top + my;
      if (y < 0 || y >= height) continue;
      const uint8_t* src = pixels + static_cast<size_t>(my) * marker.BytPerLn;
      for (int32_t mx = 0; mx < marker.Width; ++mx) {
        const int32_t x = left + mx;
        if (x < 0 || x >= width) continue;
        // Pixels are overwritten without blending; on a 3-byte canvas the marker's fourth byte is
        // dropped.
        std::memcpy(data + static_cast<size_t>(y) * line + static_cast<size_t>(x) * bytes,
                    src + mx * 4, bytes);
      }
    }
  }
};

bool Drawable(const SLWWarpGrid& grid) {
  // A line segment needs two neighbouring points, hence at least 2 x 2. The product is taken in 64
  // bits so that large counts can't wrap and pass the check guarding the point lookups.
  return grid.tPtTopo == kGridTopoRegular && grid.qPtRows > 1 && grid.qPtCols > 1 &&
         static_cast<uint64_t>(grid.points.count) >=
             static_cast<uint64_t>(grid.qPtRows) * grid.qPtCols;
}

// The background the grid is drawn on; false when it cannot be made.
bool PrepareBackground(int32_t width, int32_t height, bool overContent, SLWImage* image) {
  // Here image is input as well as output: a usable 8-bit picture of three or more channels is
  // kept and drawn on. Otherwise width and height only select the pattern, which keeps its own
  // size.
  if (overContent) {
    const SLWImageDesc& d = image->desc;
    const bool usable = d.Width > 0 && d.Height > 0 && d.ChnPerPx >= 3 &&
                        d.BitPerPx == 8 * d.ChnPerPx &&
                        PlaneMatchesDesc(d, SLWImage::GetFirstPlane(image));
    if (usable) return true;
    const SLWImageDesc* desc = nullptr;
    const uint8_t* pixels = nullptr;
    const bool wide = IsWideOutput(width, height);
    if ((wide ? LoadStdTestPatternWide(&desc, &pixels) : LoadStdTestPattern(&desc, &pixels)) != 1) {
      return false;
    }
    return ImageFromPicture(desc, pixels, image);
  }
  if (width <= 0 || height <= 0) {
    width = 1920;
    height = 1080;
  }
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, width, height, LW_PF_BGRA32, 1, 0, 0, 0) != 1) return false;
  return SLWImage::Create(image, &desc, 1) == 1;
}

}  // namespace

bool IsWideOutput(int32_t width, int32_t height) {
  if (height < 1) return true;
  const double ratio = static_cast<double>(width) / height;
  // The nearer of 16:9 and 4:3 wins, with the divide near 1.556: 1920 x 1200 (1.6) is wide, 1280 x
  // 1024 (1.25) is not.
  return std::fabs(ratio - 1.7777778) < std::fabs(ratio - 1.3333334);
}

int MakeCheckerboard(SLWImage* image) {
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, kCheckerSize, kCheckerSize, LW_PF_BGR24, 1, 0, 0, 0) != 1 ||
      SLWImage::Create(image, &desc, 0) != 1) {
    return 0;
  }
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  for (int32_t y = 0; y < kCheckerSize; ++y) {
    uint8_t* row = plane->data + static_cast<size_t>(y) * desc.BytPerLn;
    for (int32_t x = 0; x < kCheckerSize; ++x) {
      // Gives 16 x 16 squares with white at the top left; pixel (40, 10) has indices 1 + 0, odd,
      // so it is black.
      const bool white = ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 == 0;
      std::memset(row + x * 3, white ? 255 : 0, 3);
    }
  }
  plane->state = 1;
  return 1;
}

int DrawGridPicture(const SLWWarpGrid& grid, int32_t width, int32_t height, bool overContent,
                    SLWImage* image) {
  if (image == nullptr) return 0;
  const SLWImageDesc* marker = nullptr;
  const uint8_t* markerPixels = nullptr;
  const bool haveMarker = LoadPointMarkerRGBA(&marker, &markerPixels) == 1 && marker != nullptr &&
                          marker->ChnPerPx == 4 && marker->BitPerPx == 32;
  // Callers can tell the results apart: 1 is a drawn grid, 2 the checkerboard, 0 a failure. The
  // checkerboard replaces the image even when drawing over content was requested.
  if (!Drawable(grid) || !haveMarker) return MakeCheckerboard(image) == 1 ? 2 : 0;
  if (!PrepareBackground(width, height, overContent, image)) return 0;
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  const SLWImageDesc& d = image->desc;
  const Canvas canvas{plane->data, d.Width, d.Height, d.BytPerLn, d.ChnPerPx >= 4 ? 4 : 3};
  const auto rows = static_cast<int32_t>(grid.qPtRows);
  const auto cols = static_cast<int32_t>(grid.qPtCols);
  const auto at = [&](int32_t r, int32_t c) -> const SLWGridEntry& {
    return grid.points.data[r * cols + c];
  };
  // Row positions from each row's first point, column positions from the first row.
  const auto rowY = [&](int32_t r) {
    // Scaling by height - 1 keeps 1.0 inside the picture: 1079 for a height of 1080. Other points
    // of the row are ignored, so lines stay straight however the grid is bent.
    return static_cast<int32_t>(at(r, 0).Texture.Y * static_cast<float>(d.Height - 1));
  };
  const auto colX = [&](int32_t c) {
    return static_cast<int32_t>(at(0, c).Texture.X * static_cast<float>(d.Width - 1));
  };
  // Markers go first, so the lines are painted across them.
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      if ((at(r, c).fUse & kGridPointSelected) != 0) {
        canvas.Stamp(*marker, markerPixels, colX(c), rowY(r));
      }
    }
  }
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t y = rowY(r);
    for (int32_t c = 0; c + 1 < cols; ++c) {
      const uint8_t* colour = (at(r, c).fUse & kGridRowHighlight) != 0 ? kHighlight : kWhite;
      // Five pixels thick, or three when y is 0 because of clipping. Column positions may descend,
      // and Fill draws nothing for reversed corners, hence min and max.
      canvas.Fill(std::min(colX(c), colX(c + 1)), y - 2, std::max(colX(c), colX(c + 1)), y + 2,
                  colour);
    }
  }
  for (int32_t c = 0; c < cols; ++c) {
    const int32_t x = colX(c);
    for (int32_t r = 0; r + 1 < rows; ++r) {
      // The segment takes its colour from its upper point, so the last row's flag has no effect
      // here. Columns are painted after rows and cover them at crossings.
      const uint8_t* colour = (at(r, c).fUse & kGridColumnHighlight) != 0 ? kHighlight : kWhite;
      canvas.Fill(x - 2, std::min(rowY(r), rowY(r + 1)), x + 2, std::max(rowY(r), rowY(r + 1)),
                  colour);
    }
  }
  plane->state = 1;
  return 1;
}

}  // namespace lw
