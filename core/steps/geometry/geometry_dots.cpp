/*
 * Finds projected dots in camera frames and drops the implausible ones. RunDotPhase is called
 * again and again: the first call builds the grid from the strip lists and shows pattern 1, and
 * later calls capture a frame, outline its lit spots, fit ellipses, store them at grid nodes and
 * show the next of four patterns. The state between calls lives in SLWGeomMeasure. A node keeps
 * the projector position in Position.X/Y, the camera centre in Texture.X/Y and the half axes in
 * Position.Z and Texture.Z. ValidateDotGrid follows once, after the last pattern, since it turns
 * pixel positions into normalised ones.
 */
#include "core/steps/geometry/geometry_dots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/geometry/ellipse_fit.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/process/library_startup.h"
#include "core/steps/geometry/geometry_extrapolation.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

constexpr double kPi = 3.14159265358979323846;
const cv::Scalar kContourColour(200, 0, 0);
const cv::Scalar kDotColour(0, 0, 200);

// The rows of plane 0 as a matrix (no copy).
cv::Mat PlaneMat(const SLWImage* image, int type) {
  SLWImageBuffer* plane = SLWImage::GetPlane(image, 0);
  // The matrix header takes size and stride from the descriptor, so a plane that does not match it
  // is refused. Callers recognise the failure by an empty matrix.
  if (plane == nullptr || plane->data == nullptr || !PlaneMatchesDesc(image->desc, plane)) {
    return {};
  }
  // The matrix borrows the plane's memory: the image must outlive it and must not be created anew
  // while it is in use.
  return cv::Mat(image->desc.Height, image->desc.Width, type, plane->data, image->desc.BytPerLn);
}

bool Found(const SLWGridEntry& node) {
  return (node.fUse & kDotFound) != 0;
}

// Centre and radius of every strip of a list (entry 0 stays zero).
void StripCentres(const SLWArray<SLWStripEntry>& strips, std::vector<int32_t>* centres,
                  std::vector<int32_t>* radii) {
  centres->assign(static_cast<size_t>(strips.count), 0);
  radii->assign(static_cast<size_t>(strips.count), 0);
  for (int32_t k = 1; k < strips.count; ++k) {
    const SLWStripEntry& s = strips.data[k];
    // Both values are cut to whole pixels, and the shorter side gives the radius so that it stays
    // within the strip: 10 to 21 gives centre 15 and radius min(6, 5) = 5.
    const float c = std::trunc(s.innerStart + (s.innerEnd - s.innerStart) * 0.5f);
    const float r = std::trunc(std::min(s.innerEnd - c, c - s.innerStart));
    (*centres)[k] = static_cast<int32_t>(c);
    (*radii)[k] = r > 0.0f ? static_cast<int32_t>(r) : 0;
  }
}

// The display-area mask has an unset pixel in the square (x - r, y - r) of side 2 r.
bool AreaMaskHasHole(const SLWImage& mask, int32_t x, int32_t y, int32_t r) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(&mask, 0);
  // A mask that is absent or has several channels counts as having no hole, so it holds back no
  // dot.
  if (plane == nullptr || plane->data == nullptr || mask.desc.ChnPerPx != 1) return false;
  const bool isFloat = mask.desc.tChannel == LW_CH_FLOAT;
  const int32_t x0 = std::max(0, x - r), y0 = std::max(0, y - r);
  // The right and bottom ends are exclusive: x = 20, r = 5 tests columns 15 to 24. A radius of 0
  // gives an empty square and therefore no hole.
  const int32_t x1 = std::min(mask.desc.Width, x + r), y1 = std::min(mask.desc.Height, y + r);
  for (int32_t j = y0; j < y1; ++j) {
    const uint8_t* row = plane->rows[j];
    for (int32_t i = x0; i < x1; ++i) {
      if (isFloat ? reinterpret_cast<const float*>(row)[i] <= 1e-7f : row[i] < 255) return true;
    }
  }
  return false;
}

bool EnsurePattern(SLWGeomMeasure* m) {
  const SLWImageDesc& d = m->pattern.desc;
  // An image of the right size and format is kept with its old content; DrawDotPattern blanks it
  // before drawing.
  if (SLWImage::GetPlane(&m->pattern, 0) != nullptr && d.Width == m->projectorWidth &&
      d.Height == m->projectorHeight && d.tImage == LW_PF_GREY8) {
    return true;
  }
  SLWImageDesc desc;
  return SLWImageDesc::Set(&desc, "pattern", m->projectorWidth, m->projectorHeight, LW_PF_GREY8, 1,
                           0, 0, 0) == 1 &&
         SLWImage::Create(&m->pattern, &desc, 1) == 1;
}

// The second reference plane is set (at least 1) over the box spanned by the axis ends.
bool ReferenceCoversBox(const SLWGeomMeasure& m, const cv::Point2f ends[4]) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(&m.reference, 1);
  // Unlike the area mask, a missing reference plane rejects: without it no dot counts as covered.
  if (plane == nullptr || plane->data == nullptr) return false;
  float minX = ends[0].x, maxX = ends[0].x, minY = ends[0].y, maxY = ends[0].y;
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, ends[i].x);
    maxX = std::max(maxX, ends[i].x);
    minY = std::min(minY, ends[i].y);
    maxY = std::max(maxY, ends[i].y);
  }
  // Rounding inwards tests only pixels within the box: 10.3 to 14.8 checks columns 11 to 14. A box
  // that contains no whole pixel of the image is not covered.
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::ceil(minX)));
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::ceil(minY)));
  const int32_t x1 = std::min(m.reference.desc.Width - 1, static_cast<int32_t>(std::floor(maxX)));
  const int32_t y1 = std::min(m.reference.desc.Height - 1, static_cast<int32_t>(std::floor(maxY)));
  if (x1 < x0 || y1 < y0) return false;
  const bool isFloat = m.reference.desc.tChannel == LW_CH_FLOAT;
  const int32_t channels = std::max(1, m.reference.desc.ChnPerPx);
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* row = plane->rows[y];
    for (int32_t x = x0; x <= x1; ++x) {
      // Only the first channel of each pixel is tested.
      const size_t i = static_cast<size_t>(x) * channels;
      if (isFloat ? reinterpret_cast<const float*>(row)[i] < 1.0f : row[i] < 255) return false;
    }
  }
  return true;
}

// Ends 0 and 1 lie on the a axis, ends 2 and 3 on the b axis at right angles to it. Centre (50,
// 40), a = 6, b = 4 and angle 0 give (56, 40), (44, 40), (50, 44) and (50, 36).
void AxisEnds(const SLWDotEllipse& e, cv::Point2f ends[4]) {
  const double t = e.angle * kPi / 180.0;
  const float c = static_cast<float>(std::cos(t)), s = static_cast<float>(std::sin(t));
  ends[0] = {e.cx + e.a * c, e.cy + e.a * s};
  ends[1] = {e.cx - e.a * c, e.cy - e.a * s};
  ends[2] = {e.cx - e.b * s, e.cy + e.b * c};
  ends[3] = {e.cx + e.b * s, e.cy - e.b * c};
}

void DrawDot(cv::Mat* image, float cx, float cy, float a, float b, float angle) {
  const cv::Point centre(static_cast<int>(cx), static_cast<int>(cy));
  cv::circle(*image, centre, 1, kDotColour, cv::FILLED);
  // RotatedRect wants full side lengths, hence the doubled half axes.
  cv::ellipse(*image, cv::RotatedRect({cx, cy}, {2 * a, 2 * b}, angle), kDotColour, 1);
}

bool PermitSaving() {
  return GlobalDebugOptions.PermitSaving != 0 && GlobalDefaultSavePath[0] != '\0';
}

// A BGR debug image of the camera's size wrapped in an SLWImage and written as a bitmap.
void SaveDebugBmp(const cv::Mat& bgr, const char* suffix, uint32_t stamp) {
  SLWImage image;
  SLWImageDesc desc;
  if (bgr.empty() ||
      SLWImageDesc::Set(&desc, "debug", bgr.cols, bgr.rows, LW_PF_BGR24, 1, 0, 0, 0) != 1 ||
      SLWImage::Create(&image, &desc, 0) != 1) {
    return;
  }
  // copyTo writes into the image's own memory only because size and type already match; otherwise
  // it would allocate a new matrix and leave the image as it was.
  bgr.copyTo(PlaneMat(&image, CV_8UC3));
  char path[512];
  std::snprintf(path, sizeof path, "%sBubbleStrips_%i%s.bmp", GlobalDefaultSavePath,
                static_cast<int>(stamp), suffix);
  SaveImagePlaneBmp(&image, 0, path, 0);
}

// The averaged frame as 8-bit BGR, the background of the detection's debug image.
cv::Mat DebugBackground(const SLWGeomMeasure& m) {
  cv::Mat averaged = PlaneMat(&m.averaged, CV_32FC1);
  // Without a float grey average the background is black, so the contours and dots can still be
  // drawn.
  if (averaged.empty() || m.averaged.desc.tImage != LW_PF_FLOAT_GREY) {
    return cv::Mat::zeros(m.cameraHeight, m.cameraWidth, CV_8UC3);
  }
  cv::Mat grey, bgr;
  averaged.convertTo(grey, CV_8U, 255.0);
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

// Takes the tick of the last non-null capture plane in list order, which need not be the largest
// one; 0 when there is none.
uint32_t LastCaptureStamp(const SLWGeomMeasure& m) {
  uint32_t stamp = 0;
  for (int32_t i = 0; i < m.capture.planes.count; ++i) {
    if (m.capture.planes[i] != nullptr) stamp = m.capture.planes[i]->fillTick;
  }
  return stamp;
}

}  // namespace

// Returns null for an index outside the grid or a grid without rows. Loops that stay within the
// descriptor's height and width use the result unchecked.
SLWGridEntry* DotGridNode(SLWImage* grid, int32_t row, int32_t column) {
  SLWImageBuffer* plane = SLWImage::GetPlane(grid, 0);
  if (plane == nullptr || plane->rows == nullptr || row < 0 || column < 0 ||
      row >= grid->desc.Height || column >= grid->desc.Width || row >= plane->rowCount) {
    return nullptr;
  }
  return reinterpret_cast<SLWGridEntry*>(plane->rows[row]) + column;
}

const SLWGridEntry* DotGridNode(const SLWImage* grid, int32_t row, int32_t column) {
  return DotGridNode(const_cast<SLWImage*>(grid), row, column);
}

int BuildDotGrid(SLWGeomMeasure* m) {
  // Entry 0 of a strip list is no strip, so a list needs two entries to yield one dot. Strips in X
  // become columns and strips in Y become rows.
  if (m == nullptr || m->stripsX.count < 2 || m->stripsY.count < 2) return 0;
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, "dot grid", m->stripsX.count, m->stripsY.count, LW_PF_WARP_GRID, 1,
                        0, 0, 0) != 1 ||
      SLWImage::Create(&m->dotGrid, &desc, 1) != 1) {
    return 0;
  }
  std::vector<int32_t> cx, rx, cy, ry;
  StripCentres(m->stripsX, &cx, &rx);
  StripCentres(m->stripsY, &cy, &ry);
  for (int32_t i = 0; i < m->stripsY.count; ++i) {
    for (int32_t k = 0; k < m->stripsX.count; ++k) {
      SLWGridEntry* node = DotGridNode(&m->dotGrid, i, k);
      *node = SLWGridEntry{};
      node->TangenteX = {0.0f, 0.0f};
      node->TangenteY = {0.0f, 0.0f};
      // Row 0 and column 0 stay zero, which lets strip numbers index the grid directly, with 0
      // meaning no strip.
      if (i == 0 || k == 0) continue;
      node->Position = {static_cast<float>(cx[k]), static_cast<float>(cy[i]), 0.0f};
      // The distances hold the largest radius that each strip direction allows, in projector
      // pixels; DrawDotPattern takes the smaller one.
      node->TangenteX.distance = static_cast<float>(rx[k]);
      node->TangenteY.distance = static_cast<float>(ry[i]);
    }
  }
  return 1;
}

int DrawDotPattern(SLWGeomMeasure* m, int32_t n, uint8_t grey) {
  if (m == nullptr || n < 1 || n > 4 || !EnsurePattern(m)) return 0;
  cv::Mat pattern = PlaneMat(&m->pattern, CV_8UC1);
  if (pattern.empty() || SLWImage::GetPlane(&m->dotGrid, 0) == nullptr) return 0;
  pattern.setTo(0);
  const bool masked = SLWImage::GetPlane(&m->areaMask, 0) != nullptr;
  // The four patterns share out the nodes so that each is drawn exactly once and direct neighbours
  // never appear together. Pattern 1 has row 1 with columns 1, 3, 5 and row 3 with columns 2, 4,
  // 6; pattern 2 swaps those columns. Patterns 3 and 4 do the same on rows 2, 4 and so on.
  int32_t phase = n % 2;
  for (int32_t i = n <= 2 ? 1 : 2; i < m->dotGrid.desc.Height; i += 2, phase ^= 1) {
    for (int32_t k = phase != 0 ? 1 : 2; k < m->dotGrid.desc.Width; k += 2) {
      const SLWGridEntry* node = DotGridNode(&m->dotGrid, i, k);
      const int32_t x = static_cast<int32_t>(node->Position.X);
      const int32_t y = static_cast<int32_t>(node->Position.Y);
      const int32_t r =
          static_cast<int32_t>(std::min(node->TangenteX.distance, node->TangenteY.distance));
      // A dot whose square touches an unset mask pixel is left out whole, never drawn in part.
      if (masked && AreaMaskHasHole(m->areaMask, x, y, r)) continue;
      cv::circle(pattern, {x, y}, r, cv::Scalar(grey), cv::FILLED, cv::LINE_8);
    }
  }
  SLWImage::GetPlane(&m->pattern, 0)->state = 1;
  return 1;
}

namespace {

constexpr int kRingBandRows = 64;
constexpr int kContourBandRows = 64;

// Rows [y0, y1) of the ring image in one pass with three rolling rows: lit pixels, and lit
// anywhere in a pixel's 1 x 3 row neighbourhood (clipped at the image's sides); a pixel is on the
// ring when it is not lit and the rows above, at and below it have a lit neighbour.
void RingRows(const cv::Mat& bin, int y0, int y1, cv::Mat* out) {
  const int w = bin.cols, h = bin.rows;
  // Row y lives in slot y % 3, so loading row y + 1 overwrites row y - 2, which is no longer
  // needed.
  std::vector<uint8_t> lit(static_cast<size_t>(w) * 3), across(static_cast<size_t>(w) * 3);
  const auto load = [&](int y) {
    uint8_t* l = lit.data() + static_cast<size_t>(y % 3) * w;
    uint8_t* a = across.data() + static_cast<size_t>(y % 3) * w;
    const float* row = bin.ptr<float>(y);
    for (int x = 0; x < w; ++x) l[x] = row[x] >= 0.5f ? 1 : 0;
    // The first and last columns are handled apart because they lack a neighbour; a one-pixel-wide
    // image has only itself.
    a[0] = static_cast<uint8_t>(l[0] | (w > 1 ? l[1] : 0));
    for (int x = 1; x < w - 1; ++x) a[x] = static_cast<uint8_t>(l[x - 1] | l[x] | l[x + 1]);
    if (w > 1) a[w - 1] = static_cast<uint8_t>(l[w - 2] | l[w - 1]);
  };
  // Stands for the rows above and below the image, which count as unlit.
  const std::vector<uint8_t> none(static_cast<size_t>(w), 0);
  // The row above belongs to the neighbouring band but is read here too, so the result does not
  // depend on where the bands are cut.
  if (y0 > 0) load(y0 - 1);
  load(y0);
  for (int y = y0; y < y1; ++y) {
    if (y + 1 < h) load(y + 1);
    const uint8_t* l = lit.data() + static_cast<size_t>(y % 3) * w;
    const uint8_t* above =
        y > 0 ? across.data() + static_cast<size_t>((y - 1) % 3) * w : none.data();
    const uint8_t* at = across.data() + static_cast<size_t>(y % 3) * w;
    const uint8_t* below =
        y + 1 < h ? across.data() + static_cast<size_t>((y + 1) % 3) * w : none.data();
    uint8_t* o = out->ptr<uint8_t>(y);
    for (int x = 0; x < w; ++x) {
      // The ring lies just outside the lit spot: a single lit pixel yields its eight neighbours at
      // 255 and stays 0 itself.
      o[x] = static_cast<uint8_t>(((above[x] | at[x] | below[x]) & (l[x] ^ 1)) * 255);
    }
  }
}

// Row bands of about equal height cut at rows without a set pixel; a band reaches from one cut
// to the next, both included, so that only blank rows lie on a band's edge. One band when the
// image has no such rows.
std::vector<cv::Range> ContourBands(const cv::Mat& image, int bands) {
  std::vector<cv::Range> out;
  const int h = image.rows, w = image.cols;
  // A contour is a connected run of pixels and cannot cross a blank row, so cutting there splits
  // none.
  const auto blank = [&](int y) {
    const uint8_t* row = image.ptr<uint8_t>(y);
    return std::all_of(row, row + w, [](uint8_t v) { return v == 0; });
  };
  int start = 0;
  for (int k = 1; k < bands && start < h; ++k) {
    // Searches downwards from the ideal cut to the next one. With 200 rows and 3 bands the first
    // search covers rows 66 to 132; if row 71 is the first blank one, the bands are [0, 72) and
    // one starting at 71.
    int cut = std::max(start + 1, h * k / bands);
    const int limit = std::min(h, h * (k + 1) / bands);
    while (cut < limit && !blank(cut)) ++cut;
    // No blank row was found, so this cut is dropped and the band runs on to a later one.
    if (cut >= limit) continue;
    out.emplace_back(start, cut + 1);
    start = cut;
  }
  out.emplace_back(start, h);
  return out;
}

}  // namespace

void FindOuterContours(const cv::Mat& image, std::vector<std::vector<cv::Point>>* contours) {
  contours->clear();
  // About one band per 64 rows, at least one and at most 16: 480 rows ask for 7, fewer than 128
  // rows for one.
  const std::vector<cv::Range> bands =
      ContourBands(image, std::max(1, std::min(image.rows / kContourBandRows, 16)));
  // Each band writes to its own list, so the parallel tasks need no lock.
  std::vector<std::vector<std::vector<cv::Point>>> found(bands.size());
  cv::parallel_for_(cv::Range(0, static_cast<int>(bands.size())), [&](const cv::Range& r) {
    for (int i = r.start; i < r.end; ++i) {
      // The offset moves the points from band rows back to image rows.
      cv::findContours(image.rowRange(bands[i]), found[i], cv::RETR_EXTERNAL,
                       cv::CHAIN_APPROX_SIMPLE, cv::Point(0, bands[i].start));
    }
  });
  // Joined in band order, so the result does not depend on which task finished first.
  for (auto& band : found) {
    for (auto& contour : band) contours->push_back(std::move(contour));
  }
}

int BuildRingImage(const SLWImage* binarised, SLWImage* ring) {
  if (binarised == nullptr || ring == nullptr || binarised->desc.tImage != LW_PF_FLOAT_GREY) {
    return 0;
  }
  const cv::Mat bin = PlaneMat(binarised, CV_32FC1);
  if (bin.empty()) return 0;
  const SLWImageDesc& d = ring->desc;
  // A ring image of the right size and format is used again; each of its pixels is rewritten
  // below.
  if (SLWImage::GetPlane(ring, 0) == nullptr || d.Width != bin.cols || d.Height != bin.rows ||
      d.tImage != LW_PF_GREY8) {
    SLWImageDesc desc;
    if (SLWImageDesc::Set(&desc, "ring", bin.cols, bin.rows, LW_PF_GREY8, 1, 0, 0, 0) != 1 ||
        SLWImage::Create(ring, &desc, 0) != 1) {
      return 0;
    }
  }
  cv::Mat out = PlaneMat(ring, CV_8UC1);
  // Bands of rows side by side: the frame is read once, as floats, which bounds the pass.
  try {
    // Each task writes only its own rows of the ring. The row buffers in RingRows are allocated
    // per task, which is where bad_alloc can come from.
    cv::parallel_for_(
        cv::Range(0, bin.rows),
        [&](const cv::Range& rows) { RingRows(bin, rows.start, rows.end, &out); },
        std::max(1, bin.rows / kRingBandRows));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  SLWImage::GetPlane(ring, 0)->state = 1;
  return 1;
}

bool FitDotEllipse(const std::vector<cv::Point>& contour, int32_t width, int32_t height,
                   float minDim, SLWDotEllipse* out) {
  // The count is of the points left after straight runs were shortened to their ends, not of the
  // outline's length.
  if (contour.size() < 7) return false;
  SLWEllipse fit;
  // The contour is passed on as plain x, y pairs of int32_t, which holds only while cv::Point has
  // no other content.
  static_assert(sizeof(cv::Point) == 2 * sizeof(int32_t));
  if (!FitEllipseToPoints(reinterpret_cast<const int32_t*>(contour.data()),
                          static_cast<int32_t>(contour.size()), &fit)) {
    return false;
  }
  SLWDotEllipse e{static_cast<float>(fit.cx), static_cast<float>(fit.cy), static_cast<float>(fit.a),
                  static_cast<float>(fit.b), static_cast<float>(fit.angle)};
  // Must come before the casts below: a float beyond the int32_t range has no defined conversion.
  if (std::abs(e.cx) > 1e9f || std::abs(e.cy) > 1e9f) return false;
  const int32_t x = static_cast<int32_t>(e.cx), y = static_cast<int32_t>(e.cy);
  // The centre has to keep clear of the border: at width 120, x may run from 5 to 114.
  if (!(4 < x && x < std::max(0, width - 5) && 4 < y && y < std::max(0, height - 5))) return false;
  // Written as a negated test so that a half axis that is not a number fails as well.
  if (!(minDim <= e.a && minDim <= e.b)) return false;
  cv::Point2f ends[4];
  // A dot whose axes reach beyond the image is refused, because its fit would rest on a partly
  // visible outline.
  AxisEnds(e, ends);
  for (const cv::Point2f& p : ends) {
    if (!(p.x >= 0.0f && p.x < width && p.y >= 0.0f && p.y < height)) return false;
  }
  *out = e;
  return true;
}

// Looks the camera pixel up in both strip maps: the Y strip gives the row, the X strip the column.
// On failure row and column stay untouched.
bool FindDotNode(const SLWGeomMeasure& m, int32_t x, int32_t y, int32_t* row, int32_t* column) {
  const int32_t w = m.cameraWidth, h = m.cameraHeight;
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (m.stripIndexX.size() < pixels || m.stripIndexY.size() < pixels) return false;
  const auto both = [&](int32_t px, int32_t py) {
    if (px < 0 || py < 0 || px >= w || py >= h) return false;
    const size_t i = static_cast<size_t>(py) * w + px;
    const int32_t sx = m.stripIndexX[i].strip, sy = m.stripIndexY[i].strip;
    // Both directions must be known at the same pixel; strip 0 means none.
    if (sx == 0 || sy == 0) return false;
    *row = sy;
    *column = sx;
    return true;
  };
  if (both(x, y)) return true;
  // The centre may fall on a pixel without strips, so the 3 x 3 block around it is tried row by
  // row and the first hit wins.
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      if (both(x + dx, y + dy)) return true;
    }
  }
  return false;
}

namespace {

// A contour's fitted ellipse and its node, when it has both.
struct ContourDot {
  bool ok = false;
  SLWDotEllipse e;
  int32_t row = 0, column = 0;
};

}  // namespace

// Returns the number of detections stored, or -1 with an error code. A dot that replaces an
// earlier one at the same node counts again, so the number can exceed that of the nodes found.
int DetectDots(SLWGeomMeasure* m, cv::Mat* debug, int* error) {
  cv::Mat ring = PlaneMat(&m->ring, CV_8UC1);
  if (ring.empty()) {
    if (error != nullptr) *error = 37;
    return -1;
  }
  std::vector<std::vector<cv::Point>> contours;
  std::vector<ContourDot> dots;
  const int32_t w = m->cameraWidth, h = m->cameraHeight;
  const float minDim = m->geomParam.minBubbleDimSz;
  try {
    FindOuterContours(ring, &contours);
    // The fits side by side; the nodes take them in the contours' order.
    dots.resize(contours.size());
    // Each task writes only its own entry of dots and merely reads the strip maps, so nothing is
    // shared for writing.
    cv::parallel_for_(cv::Range(0, static_cast<int>(contours.size())), [&](const cv::Range& r) {
      for (int i = r.start; i < r.end; ++i) {
        ContourDot& d = dots[static_cast<size_t>(i)];
        d.ok = FitDotEllipse(contours[static_cast<size_t>(i)], w, h, minDim, &d.e) &&
               FindDotNode(*m, static_cast<int32_t>(d.e.cx), static_cast<int32_t>(d.e.cy), &d.row,
                           &d.column);
      }
    });
  } catch (const std::bad_alloc&) {
    if (error != nullptr) *error = 43;
    return -1;
  } catch (const cv::Exception&) {
    if (error != nullptr) *error = 43;
    return -1;
  }
  int kept = 0;
  // Runs in sequence because several contours can belong to one node, and which of them stays
  // depends on comparing them in turn.
  for (size_t i = 0; i < contours.size(); ++i) {
    if (!dots[i].ok) continue;
    const std::vector<cv::Point>& contour = contours[i];
    const SLWDotEllipse& e = dots[i].e;
    const int32_t row = dots[i].row, column = dots[i].column;
    SLWGridEntry* node = DotGridNode(&m->dotGrid, row, column);
    if (node == nullptr || row == 0 || column == 0) continue;
    if (!Found(*node)) {
      // With a second reference in use, a node is first accepted only if that reference covers the
      // whole box around the ellipse's axes.
      if (m->bSecondReference != 0) {
        cv::Point2f ends[4];
        AxisEnds(e, ends);
        if (!ReferenceCoversBox(*m, ends)) continue;
      }
      node->fUse |= kDotFound;
    } else if (!(e.a * e.b > node->TangenteX.degree)) {
      continue;
    }
    node->Texture = {e.cx, e.cy, e.b};
    node->Position.Z = e.a;
    // From here on the degree fields hold a * b and the ellipse's angle; the distances still hold
    // the drawing radii.
    node->TangenteX.degree = e.a * e.b;
    node->TangenteY.degree = e.angle;
    ++kept;
    if (debug != nullptr && !debug->empty()) {
      cv::drawContours(*debug, std::vector<std::vector<cv::Point>>{contour}, 0, kContourColour);
      DrawDot(debug, e.cx, e.cy, e.a, e.b, e.angle);
    }
  }
  return kept;
}

// Picks the found dot nearest to each camera corner, then normalises the grid. Returns 0 with the
// grid still in pixels when no dot was found. A second call would divide the positions again.
int BuildCornerGridAndNormalise(SLWGeomMeasure* m) {
  const double w = m->cameraWidth, h = m->cameraHeight;
  const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  const SLWGridEntry* nearest[4] = {};
  double best[4];
  // Infinity lets the first found dot win every corner, so none of the four pointers is null once
  // found is above 0. One dot may serve several corners.
  std::fill(best, best + 4, std::numeric_limits<double>::infinity());
  int32_t found = 0;
  for (int32_t i = 1; i < m->dotGrid.desc.Height; ++i) {
    for (int32_t k = 1; k < m->dotGrid.desc.Width; ++k) {
      const SLWGridEntry* node = DotGridNode(&m->dotGrid, i, k);
      if (!Found(*node)) continue;
      ++found;
      for (int c = 0; c < 4; ++c) {
        const double dx = node->Texture.X - corners[c][0], dy = node->Texture.Y - corners[c][1];
        if (dx * dx + dy * dy < best[c]) {
          best[c] = dx * dx + dy * dy;
          nearest[c] = node;
        }
      }
    }
  }
  if (found == 0) return 0;
  SLWWarpGrid::Clear(&m->cornerGrid);
  m->cornerGrid.tPtTopo = kGridTopoFourCorners;
  m->cornerGrid.viewRatio = static_cast<float>(w / h);
  m->cornerGrid.prjRatio = static_cast<float>(m->projectorWidth) / m->projectorHeight;
  // The edge bits are top 2, left 4, right 8 and bottom 16, so the corners are 2 + 4, 2 + 8, 16 +
  // 4 and 16 + 8.
  const int32_t flags[4] = {6, 10, 20, 24};
  if (m->cornerGrid.points.Resize(4) != 1) return 0;
  for (int c = 0; c < 4; ++c) {
    SLWGridEntry& e = m->cornerGrid.points.data[c];
    InitGridEntry(&e);
    e.fPos = flags[c];
    // The roles are swapped against the dot grid: Position is the camera point in pixels, Texture
    // the normalised projector point. It has to be filled before the loop below, which changes the
    // nodes that nearest points to.
    e.Position = {nearest[c]->Texture.X, nearest[c]->Texture.Y, 0.0f};
    e.Texture = {nearest[c]->Position.X / m->projectorWidth,
                 nearest[c]->Position.Y / m->projectorHeight, 1.0f};
  }
  // Normalised positions from here on (every node, found or not).
  for (int32_t i = 0; i < m->dotGrid.desc.Height; ++i) {
    for (int32_t k = 0; k < m->dotGrid.desc.Width; ++k) {
      SLWGridEntry* node = DotGridNode(&m->dotGrid, i, k);
      // Only the positions are scaled, so projector x = 72 of 160 becomes 0.45; half axes and
      // radii remain in pixels.
      node->Position.X /= static_cast<float>(m->projectorWidth);
      node->Position.Y /= static_cast<float>(m->projectorHeight);
      node->Texture.X /= static_cast<float>(w);
      node->Texture.Y /= static_cast<float>(h);
    }
  }
  return 1;
}

namespace {

struct Direction {
  int32_t flags;  // the edge flags a node must carry to look this way
  int32_t dr, dc;
};
// Down from a top edge, up from a bottom edge, right from a left edge, left from a right edge,
// then the diagonals.
constexpr Direction kDirections[8] = {{2, 1, 0}, {16, -1, 0}, {4, 0, 1},   {8, 0, -1},
                                      {6, 1, 1}, {10, 1, -1}, {20, -1, 1}, {24, -1, -1}};

void SetEdgeFlags(SLWImage* grid) {
  const int32_t rows = grid->desc.Height, cols = grid->desc.Width;
  // Neighbours beyond the grid count as missing, so a found node at row 1, column 1 gets at least
  // 2 + 4 = 6.
  const auto missing = [&](int32_t r, int32_t c) {
    return r < 1 || c < 1 || r >= rows || c >= cols || !Found(*DotGridNode(grid, r, c));
  };
  for (int32_t i = 1; i < rows; ++i) {
    for (int32_t k = 1; k < cols; ++k) {
      SLWGridEntry* node = DotGridNode(grid, i, k);
      if (!Found(*node)) continue;
      node->fPos = (missing(i - 1, k) ? 2 : 0) | (missing(i + 1, k) ? 16 : 0) |
                   (missing(i, k - 1) ? 4 : 0) | (missing(i, k + 1) ? 8 : 0);
    }
  }
}

// Only inner dots serve as samples, and only edge dots are judged and erased. Erasing therefore
// never alters a later prediction, and the order of the scan does not matter.
bool Usable(const SLWGridEntry& node) {
  return Found(node) && node.fPos == 0;
}

// The predicted (a, b) at the node from the first direction with at least K usable samples.
bool PredictAlongDirection(SLWImage* grid, int32_t row, int32_t col, int32_t order, int32_t kMin,
                           int32_t mMax, double* a, double* b) {
  const SLWGridEntry* node = DotGridNode(grid, row, col);
  std::vector<double> xs, as, bs;
  for (const Direction& d : kDirections) {
    // All bits of a direction are needed: a node with 6 tries down, then right, then the diagonal,
    // while one with only 2 just looks down.
    if ((node->fPos & d.flags) != d.flags) continue;
    xs.clear();
    as.clear();
    bs.clear();
    for (int32_t s = 1; static_cast<int32_t>(xs.size()) < mMax; ++s) {
      const int32_t r = row + s * d.dr, c = col + s * d.dc;
      if (r < 1 || c < 1 || r >= grid->desc.Height || c >= grid->desc.Width) break;
      const SLWGridEntry* n = DotGridNode(grid, r, c);
      // An unusable node is skipped but its step still counts, so the samples keep their true
      // distances.
      if (!Usable(*n)) continue;
      xs.push_back(s);
      as.push_back(n->Position.Z);
      bs.push_back(n->Texture.Z);
    }
    if (static_cast<int32_t>(xs.size()) < kMin) continue;
    const int n = static_cast<int>(xs.size());
    // The node itself sits at distance 0: with order 1, half axes of 5.0 and 5.2 at steps 1 and 2
    // predict 4.8. Should the fit fail, no further direction is tried.
    return PolynomialAtZero(xs.data(), as.data(), n, order, a) &&
           PolynomialAtZero(xs.data(), bs.data(), n, order, b);
  }
  return false;
}

// The node being judged is an edge dot and so never enters its own mean. Returns false when the
// window holds no inner dot.
bool MeanAround(SLWImage* grid, int32_t row, int32_t col, int32_t radius, double* a, double* b) {
  const int32_t r0 = std::max(1, row - radius), r1 = std::min(grid->desc.Height - 1, row + radius);
  const int32_t c0 = std::max(1, col - radius), c1 = std::min(grid->desc.Width - 1, col + radius);
  double sa = 0, sb = 0;
  int32_t count = 0;
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      const SLWGridEntry* n = DotGridNode(grid, r, c);
      if (!Usable(*n)) continue;
      sa += n->Position.Z;
      sb += n->Texture.Z;
      ++count;
    }
  }
  if (count == 0) return false;
  *a = sa / count;
  *b = sb / count;
  return true;
}

void Erase(SLWGeomMeasure* m, SLWGridEntry* node, cv::Mat* erase) {
  // Only the found bit goes; the measured values stay in the node.
  node->fUse &= ~kDotFound;
  if (erase != nullptr && !erase->empty()) {
    // Texture.X/Y are scaled back to camera pixels, so this relies on the grid having been
    // normalised; the half axes already are in pixels.
    DrawDot(erase, node->Texture.X * m->cameraWidth, node->Texture.Y * m->cameraHeight,
            node->Position.Z, node->Texture.Z, node->TangenteY.degree);
  }
}

}  // namespace

int ValidateDotNeighbours(SLWGeomMeasure* m, cv::Mat* erase) {
  SLWImage* grid = &m->dotGrid;
  SetEdgeFlags(grid);
  const SLWGeometricCorrectionParam& p = m->geomParam;
  const int32_t order = std::max(0, p.validateBubblePolyOrder);
  // A polynomial needs one sample more than its order: order 1 asks for 2 to 6 samples, order 3
  // for 4 to 8.
  const int32_t kMin = order + 1, mMax = std::max(6, 2 * kMin);
  const double limit = p.validateBubbleDimDiffMax;
  int erased = 0;
  for (int32_t i = 1; i < grid->desc.Height; ++i) {
    for (int32_t k = 1; k < grid->desc.Width; ++k) {
      SLWGridEntry* node = DotGridNode(grid, i, k);
      if (!Found(*node) || node->fPos == 0) continue;
      double a = 0, b = 0;
      const bool directional = p.bValidateBubbleOneSide != 0 &&
                               PredictAlongDirection(grid, i, k, order, kMin, mMax, &a, &b);
      // The mean steps in when one-sided prediction is off or finds no answer, with the largest
      // sample count as its window radius.
      const bool have = directional || MeanAround(grid, i, k, mMax, &a, &b);
      // Both half axes must lie within the limit. A dot without any prediction is erased too.
      if (have && std::abs(node->Position.Z - a) <= limit &&
          std::abs(node->Texture.Z - b) <= limit) {
        continue;
      }
      Erase(m, node, erase);
      ++erased;
    }
  }
  // The edge bits serve this check only and are cleared on every node, erased ones included.
  for (int32_t i = 0; i < grid->desc.Height; ++i) {
    for (int32_t k = 0; k < grid->desc.Width; ++k) DotGridNode(grid, i, k)->fPos = 0;
  }
  return erased;
}

int ValidateDotSizes(SLWGeomMeasure* m, float factor, cv::Mat* erase) {
  SLWImage* grid = &m->dotGrid;
  double sa = 0, sb = 0;
  int32_t count = 0;
  for (int32_t i = 1; i < grid->desc.Height; ++i) {
    for (int32_t k = 1; k < grid->desc.Width; ++k) {
      const SLWGridEntry* n = DotGridNode(grid, i, k);
      if (!Found(*n)) continue;
      sa += n->Position.Z;
      sb += n->Texture.Z;
      ++count;
    }
  }
  if (count == 0) return 0;
  // The means are fixed before anything is erased, so the outcome does not depend on the scan
  // order.
  const double ma = sa / count, mb = sb / count;
  const auto outside = [&](double v, double mean) {
    // With factor 0.3 and mean 10, sizes from 7 to 13 stay. One half axis out of range is enough
    // to erase the dot.
    return v < mean * (1.0 - factor) || v > mean * (1.0 + factor);
  };
  int erased = 0;
  for (int32_t i = 1; i < grid->desc.Height; ++i) {
    for (int32_t k = 1; k < grid->desc.Width; ++k) {
      SLWGridEntry* n = DotGridNode(grid, i, k);
      if (!Found(*n) || !(outside(n->Position.Z, ma) || outside(n->Texture.Z, mb))) continue;
      Erase(m, n, erase);
      ++erased;
    }
  }
  return erased;
}

// Does one step per call. -1 is an error, 0 means a picture was put up, and 1 ends the phase
// without one; any capture result other than 1 is handed through.
int RunDotPhase(SLWGeomMeasure* m, IGeomStepServices* services, int* error) {
  // Scales to 0..255 with rounding: 0.5 becomes 128.
  const uint8_t grey = static_cast<uint8_t>(std::clamp(m->patternGrey, 0.0f, 1.0f) * 255.0f + 0.5f);
  if (m->dotPhase == 0) {
    if (m->methDesc.bAWBCamUsed != 0 && services->ArmCameraSettle() != 1) {
      *error = 37;
      return -1;
    }
    // From here dotPhase is the number of the pattern on display.
    m->dotPhase = 1;
    m->capturePlane = 0;
    // A fresh grid drops all dots of an earlier run.
    if (BuildDotGrid(m) != 1) {
      *error = 37;
      return -1;
    }
    if (DrawDotPattern(m, 1, grey) != 1 || services->ShowPatternImage() != 1) {
      *error = 42;
      return -1;
    }
    return 0;
  }
  const int captured = services->CaptureFrame(GeomCapture::kDots, error);
  // The phase has not moved, so the next call captures the same pattern again.
  if (captured != 1) return captured;
  if (BuildRingImage(&m->binarised, &m->ring) != 1) {
    *error = 37;
    return -1;
  }
  const bool saving = PermitSaving();
  cv::Mat debug = saving ? DebugBackground(*m) : cv::Mat();
  if (DetectDots(m, saving ? &debug : nullptr, error) < 0) return -1;
  if (saving) SaveDebugBmp(debug, "", LastCaptureStamp(*m));
  // Patterns 1 to 3 lead on to the next one; after the fourth the code below ends the phase.
  if (m->dotPhase <= 3) {
    ++m->dotPhase;
    m->capturePlane = 0;
    if (DrawDotPattern(m, m->dotPhase, grey) != 1 || services->ShowPatternImage() != 1) {
      *error = 42;
      return -1;
    }
    return 0;
  }
  // Back to 0, so that the next call starts a new run.
  m->dotPhase = 0;
  if (m->bDotGridAnalysis == 0 || m->geomParam.bWithLNSHyp != 0) return 1;
  services->AdvanceWorkflowStep();
  if (services->ShowProgressPicture() != 1) {
    *error = 42;
    return -1;
  }
  return 0;
}

// Has to follow the last pattern, as it needs all found dots still in pixels. Returns -1 when
// there are none.
int ValidateDotGrid(SLWGeomMeasure* m, IGeomStepServices* services, int* /*error*/) {
  if (m->bDotGridAnalysis != 0 && m->geomParam.bWithLNSHyp == 0) services->StopCamera();
  // Comes before the checks, because drawing erased dots expects normalised centres.
  if (BuildCornerGridAndNormalise(m) != 1) return -1;
  const bool saving = PermitSaving();
  cv::Mat erase = saving ? cv::Mat::zeros(m->cameraHeight, m->cameraWidth, CV_8UC3) : cv::Mat();
  const uint32_t started = lwos::GetTickCount();
  // One check at most runs: the neighbour comparison if either flag is set, otherwise the size
  // check if its factor is above zero. With neither, all dots stay and no debug image is written.
  if (m->bFixedSmallFilter != 0 || m->bExtraHypothesis != 0) {
    ValidateDotNeighbours(m, saving ? &erase : nullptr);
  } else if (m->geomParam.validBubbleSzFactor > 1e-7f) {
    ValidateDotSizes(m, m->geomParam.validBubbleSzFactor, saving ? &erase : nullptr);
  } else {
    return 1;
  }
  if (saving) SaveDebugBmp(erase, "_Erase", started);
  return 1;
}

}  // namespace lw
