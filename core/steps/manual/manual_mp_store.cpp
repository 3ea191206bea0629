/*
 * Turns the grids of a manual adjustment into the contents of a calibration record and repaints
 * the images that depend on them. StoreAdjustedDisplay handles one display: it takes the rectangle
 * path or the grid image path and sets the time stamp last, so a record gets its new stamp only
 * after the other writes succeeded. CheckAdjustedCompoundStamp only compares a compound's stamp
 * and writes nothing. PaintCoveragePreview and ResetBlendMaps share UsableCoverage as their test
 * of an image. New images are built in a local one and copied to the caller's at the end.
 */
#include "core/steps/manual/manual_mp_store.h"

#include <algorithm>
#include <cstring>

#include "core/imaging/images/pixel_formats.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kTopLeft = lw::kGridEdgeTop | lw::kGridEdgeLeft;
constexpr int32_t kBottomRight = lw::kGridEdgeBottom | lw::kGridEdgeRight;

// Compares the whole flag word, so a point on the top edge alone is no match for top-left. The
// first match wins, and the pointer leads into the grid's own points.
const lw::SLWGridEntry* PointWithEdges(const lw::SLWWarpGrid& grid, int32_t edges) {
  for (int32_t i = 0; i < grid.points.count; ++i) {
    if (grid.points.data[i].fPos == edges) return &grid.points.data[i];
  }
  return nullptr;
}

int32_t GridImageContent(int32_t interpolate) {
  if (interpolate == 1) return 16;
  if (interpolate == 2) return 17;
  return 18;
}

// The header words of a grid, its points left alone.
void CopyGridHeader(lw::SLWWarpGrid* to, const lw::SLWWarpGrid& from) {
  to->bKeepRatio = from.bKeepRatio;
  to->bCWOrientate = from.bCWOrientate;
  to->bDummyVC = from.bDummyVC;
  to->bAsGUIDefault = from.bAsGUIDefault;
  to->bPrjAlignedWS = from.bPrjAlignedWS;
  to->bVolatileState = from.bVolatileState;
  to->viewRatio = from.viewRatio;
  to->prjRatio = from.prjRatio;
  to->tPtTopo = from.tPtTopo;
  to->tPtInterpolate = from.tPtInterpolate;
  to->tPtExtrapolate = from.tPtExtrapolate;
  to->qPtRows = from.qPtRows;
  to->qPtCols = from.qPtCols;
  to->camModel = from.camModel;
}

// A float RGB image whose plane 0 holds its lines.
bool UsableCoverage(const lw::SLWImage* image) {
  // The null test must come first, since the later terms read the descriptor.
  if (image == nullptr || lw::SLWImage::IsValid(image) != 1 ||
      image->desc.tImage != lw::LW_PF_FLOAT_RGB || image->desc.Width < 1 ||
      image->desc.Height < 1) {
    return false;
  }
  // Lines may be longer than their pixels but not shorter: at 12 bytes a pixel, a width of 5 needs
  // at least 60 bytes per line.
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, 0);
  return plane != nullptr && plane->data != nullptr && plane->rows != nullptr &&
         plane->rowCount >= image->desc.Height &&
         static_cast<size_t>(image->desc.BytPerLn) >= sizeof(float) * 3 * image->desc.Width;
}

}  // namespace

void ContentRectangleFromGrid(const lw::SLWWarpGrid& grid, lw::SLWPartCntInfo* part) {
  // Set before the checks, so each early return leaves the whole content with bAvailable 0.
  part->SetDefaults();
  if (grid.points.count < 4 || grid.points.data == nullptr) return;
  const lw::SLWGridEntry* tl = PointWithEdges(grid, kTopLeft);
  const lw::SLWGridEntry* br = PointWithEdges(grid, kBottomRight);
  // Grid positions are centred with Y pointing up, while the rectangle counts from the top left
  // with Y pointing down. A top-left point at (-0.4, 0.3) gives left 0.1 and top 0.2.
  if (tl == nullptr || br == nullptr) return;
  *part = lw::SLWPartCntInfo{1, tl->Position.X + 0.5f, 0.5f - tl->Position.Y,
                             br->Position.X + 0.5f, 0.5f - br->Position.Y};
}

int WarpGridToGridImage(const lw::SLWWarpGrid& grid, uint64_t stamp, lw::SLWImage* image) {
  const uint32_t rows = grid.qPtRows;
  const uint32_t columns = grid.qPtCols;
  // The product is taken in 64 bits and must equal the point count exactly, because the copy below
  // reads rows x columns points: a 4 x 5 grid needs 20.
  if (grid.tPtTopo != lw::kGridTopoRegular || rows == 0 || columns == 0 || rows > 4096 ||
      columns > 4096 || grid.points.data == nullptr ||
      static_cast<uint64_t>(grid.points.count) != static_cast<uint64_t>(rows) * columns) {
    return 0;
  }
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "manual grid", static_cast<int32_t>(columns),
                            static_cast<int32_t>(rows), lw::LW_PF_WARP_GRID, 1, stamp, 0,
                            0) != 1) {
    return 0;
  }
  desc.tContent = GridImageContent(grid.tPtInterpolate);
  // Built apart from the caller's image, which stays as it was when a step before CopyFrom fails.
  lw::SLWImage made;
  if (lw::SLWImage::Create(&made, &desc, 1) != 1) return -1;
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&made, 0);
  const size_t line = sizeof(lw::SLWGridEntry) * columns;
  if (plane == nullptr || static_cast<size_t>(desc.BytPerLn) < line) {
    lw::SLWImage::Reset(&made);
    return -1;
  }
  for (uint32_t r = 0; r < rows; ++r) {
    std::memcpy(plane->rows[r], &grid.points.data[static_cast<size_t>(r) * columns], line);
  }
  plane->state = 1;
  const bool copied = image->CopyFrom(made);
  lw::SLWImage::Reset(&made);
  return copied ? 1 : -1;
}

int StoreAdjustedDisplay(lw::SLWCalibData* record, const lw::SLWWarpGrid& content,
                         const lw::SLWWarpGrid* warp, bool rectangleMode, uint64_t stamp) {
  if (record == nullptr) return 0;
  if (rectangleMode) {
    // Tested before the rectangle is written, so a missing warp grid leaves the record untouched.
    if (warp == nullptr) return 0;
    ContentRectangleFromGrid(content, &record->PartCntInfo);
    if (lw::SLWWarpGrid::CopyFrom(&record->VCDef, warp) != 1) return -1;
  } else {
    // The image comes first: when the grid is refused, the header in VCDef keeps describing the
    // image the record already has.
    const int made = WarpGridToGridImage(content, stamp, &record->CamBmp);
    if (made != 1) return made;
    CopyGridHeader(&record->VCDef, content);
  }
  record->timeStamp = stamp;
  return 1;
}

int CheckAdjustedCompoundStamp(const lw::SLWCalibCompoundArray& compounds, int32_t compoundID,
                               uint64_t stamp) {
  constexpr int kErrNotFound = 7;
  constexpr int kErrChanged = 8;
  int32_t index = -1;
  // The lookup asks for the kind as well as the number, since a set of another kind may carry the
  // same compoundID.
  if (lw::FindCalibSet(&index, &compounds, compoundID, lw::kCalibKindDisplayCompound) != 1)
    return kErrNotFound;
  // Tests equality and not age, so an older stamp counts as changed too.
  return compounds[index].timeStamp == stamp ? 0 : kErrChanged;
}

int PaintCoveragePreview(lw::SLWImage* preview,
                         const std::vector<const lw::SLWImage*>& coverages) {
  // The first usable render sets the size, and later ones must match it to be painted.
  const auto first = std::find_if(coverages.begin(), coverages.end(), UsableCoverage);
  if (preview == nullptr || first == coverages.end()) return 0;
  const int32_t width = (*first)->desc.Width;
  const int32_t height = (*first)->desc.Height;
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "coverage preview", width, height, lw::LW_PF_FLOAT_RGB, 1, 0,
                            0, 0) != 1) {
    return -1;
  }
  lw::SLWImage painted;
  if (lw::SLWImage::Create(&painted, &desc, 1) != 1) return -1;
  lw::SLWImageBuffer* out = lw::SLWImage::GetPlane(&painted, 0);
  if (out == nullptr || out->rows == nullptr) {
    lw::SLWImage::Reset(&painted);
    return -1;
  }
  constexpr float kBackground[3] = {32.0f / 255.0f, 128.0f / 255.0f, 164.0f / 255.0f};
  constexpr float kCovered = 0.9f;
  // The comparison is strict, so a value of exactly 0.5 stays background.
  constexpr float kCoveredAbove = 0.5f;
  for (int32_t y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<float*>(out->rows[y]);
    for (int32_t x = 0; x < width; ++x) std::copy(kBackground, kBackground + 3, line + 3 * x);
  }
  for (const lw::SLWImage* coverage : coverages) {
    if (!UsableCoverage(coverage) || coverage->desc.Width != width ||
        coverage->desc.Height != height) {
      continue;
    }
    const lw::SLWImageBuffer* in = lw::SLWImage::GetPlane(coverage, 0);
    for (int32_t y = 0; y < height; ++y) {
      const auto* source = reinterpret_cast<const float*>(in->rows[y]);
      auto* line = reinterpret_cast<float*>(out->rows[y]);
      for (int32_t x = 0; x < width; ++x) {
        // Covered pixels are only ever set, so overlapping displays and their order in the list
        // make no difference. Pixel 4 is judged by value 14 of its line.
        if (source[3 * x + 2] > kCoveredAbove) std::fill(line + 3 * x, line + 3 * x + 3, kCovered);
      }
    }
  }
  out->state = 1;
  const bool copied = preview->CopyFrom(painted);
  lw::SLWImage::Reset(&painted);
  return copied ? 1 : -1;
}

int ResetBlendMaps(lw::SLWCalibData* compound) {
  if (compound == nullptr) return 0;
  int reset = 0;
  for (lw::SLWCalibDisplayNode* node = compound->ScatterCalib.head; node != nullptr;
       node = node->next) {
    lw::SLWImage& map = node->calibBMP;
    // UsableCoverage has already vetted plane 0, so weight needs no check of its own.
    if (!UsableCoverage(&map) || map.planes.count < 2) continue;
    lw::SLWImageBuffer* weight = lw::SLWImage::GetPlane(&map, 0);
    lw::SLWImageBuffer* attenuation = lw::SLWImage::GetPlane(&map, 1);
    // Plane 1 needs its own check because UsableCoverage looks at plane 0 alone.
    if (attenuation == nullptr || attenuation->rows == nullptr ||
        attenuation->rowCount < map.desc.Height) {
      continue;
    }
    // Counts floats, not bytes: a width of 5 gives 15 per line, and any padding behind them is
    // left as it is.
    const size_t values = static_cast<size_t>(map.desc.Width) * 3;
    for (int32_t y = 0; y < map.desc.Height; ++y) {
      auto* w = reinterpret_cast<float*>(weight->rows[y]);
      auto* a = reinterpret_cast<float*>(attenuation->rows[y]);
      std::fill(w, w + values, 1.0f);
      std::fill(a, a + values, 0.0f);
    }
    weight->state = 1;
    attenuation->state = 1;
    ++reset;
  }
  return reset;
}

}  // namespace LWRunTimeEnvironement
