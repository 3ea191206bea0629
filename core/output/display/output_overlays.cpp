/*
 * Turns warp grids, warp meshes, captions and frame figures into what an overlay draws, without a
 * device. Positions are projected to pixels and written to two arrays that belong together: the
 * points, and strips that are given only a point count and a flag. No start index is stored, so
 * points must lie in strip order and the counts must add up to the number of points. The
 * straight-line builders replace a job's arrays, while the mesh builder appends to those it is
 * given. The marker pictures are painted once and shared; their black is turned into transparency
 * by the keying step.
 */
#include "core/output/display/output_overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/imaging/images/pixel_formats.h"
#include "core/output/warp/warp_mesh.h"
#include "core/output/warp/warp_mesh_cell.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

// The depth is passed apart from p so that a caller can flatten the point, as the quad outline
// does with 0. Null means the array could not grow.
SLWLinePoint* AddPoint(SLWArray<SLWLinePoint>* points, const float viewProj[16], float hw, float hh,
                       const SLWVCVector& p, float z) {
  SLWLinePoint* slot = points->AddNew();
  if (slot != nullptr) PlaceOnScreen(viewProj, hw, hh, p.X, p.Y, z, &slot->x, &slot->y);
  return slot;
}

int AddStrip(SLWArray<SLWLineStrip>* strips, int32_t count, int32_t flag) {
  SLWLineStrip* strip = strips->AddNew();
  if (strip == nullptr) return -1;
  *strip = SLWLineStrip{count, flag};
  return 1;
}

// One edge of a cell: samples + 1 points from sample(t), t from 0 to 1, as one strip.
template <typename Sample>
int AppendEdge(SLWArray<SLWLinePoint>* vertices, SLWArray<SLWLineStrip>* strips,
               const float viewProj[16], float hw, float hh, int32_t samples, int32_t flag,
               Sample sample) {
  // At least one step, since the loop divides by samples; n steps give n + 1 points because both
  // ends are included.
  samples = std::clamp(samples, 1, kMaxCellSubdivision);
  const int32_t firstVertex = vertices->count;
  // The strip goes in first with its full count, so a failure below has to take back both the
  // strip and the points already added.
  if (AddStrip(strips, samples + 1, flag) != 1) return -1;
  for (int32_t i = 0; i <= samples; ++i) {
    SLWVCPoint point;
    if (sample(static_cast<float>(i) / static_cast<float>(samples), &point) != 1 ||
        AddPoint(vertices, viewProj, hw, hh, point.Position, point.Position.Z) == nullptr) {
      // Cutting the count drops this edge's points, and the strip just added is the last one.
      // Edges appended earlier stay valid.
      vertices->count = firstVertex;
      strips->RemoveAt(strips->count - 1);
      return -1;
    }
  }
  return 1;
}

// The pictures are the output's own: a cross for a point not in use, a ring around a dot for
// a used one; square corners for grids of other topologies. White on black (transparent).
void PaintGridMarker(SLWImage* image, bool regular, int32_t used) {
  SLWImageDesc desc{};
  SLWImageDesc::Set(&desc, "GridMarker", kMarkerPictureSize, kMarkerPictureSize, LW_PF_BGR24, 1, 0,
                    0, 0);
  if (SLWImage::Create(image, &desc, 1) != 1) return;
  uint8_t* pixels = SLWImage::GetFirstPlane(image)->data;
  // The size is even, so the centre is 31.5, between two pixels, and distances along an axis are
  // 0.5, 1.5 and so on. A limit of 1.0 in the cross therefore gives arms two pixels thick (31 and
  // 32), and 8.0 gives a length of 16.
  const double c = (kMarkerPictureSize - 1) / 2.0;
  for (int y = 0; y < kMarkerPictureSize; ++y) {
    for (int x = 0; x < kMarkerPictureSize; ++x) {
      const double dx = x - c, dy = y - c, r = std::sqrt(dx * dx + dy * dy);
      bool on = false;
      if (regular) {
        on = used != 0 ? (r >= 9.0 && r <= 12.0) || r <= 3.0
                       : (std::abs(dx) <= 1.0 && std::abs(dy) <= 8.0) ||
                             (std::abs(dy) <= 1.0 && std::abs(dx) <= 8.0);
      } else {
        // The larger of the two distances makes squares instead of circles. A used point is a
        // filled square of 20 x 20 pixels (distances up to 9.5), an unused one a frame two pixels
        // thick, 22 pixels across (9.5 and 10.5).
        const double box = std::max(std::abs(dx), std::abs(dy));
        on = used != 0 ? box <= 10.0 : box >= 9.0 && box <= 11.0;
      }
      // Rows are stepped by the descriptor's line length, which may be longer than width x 3.
      uint8_t* p = pixels + static_cast<size_t>(y) * desc.BytPerLn + static_cast<size_t>(x) * 3;
      p[0] = p[1] = p[2] = on ? 255 : 0;
    }
  }
}

}  // namespace

// The y axis turns over, as screen rows count downwards: with hh 50, a projected vy of -0.5 lands
// at 50 + 25 = 75. hw and hh are half the screen's width and height, so -1..1 covers it fully.
void PlaceOnScreen(const float m[16], float hw, float hh, float x, float y, float z, float* sx,
                   float* sy) {
  const float vx = x * m[0] + y * m[4] + z * m[8] + m[12];
  const float vy = x * m[1] + y * m[5] + z * m[9] + m[13];
  const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
  // A w of 0 would divide by zero; the undivided values are used then.
  const float inv = w != 0.0f ? 1.0f / w : 1.0f;
  *sx = vx * inv * hw + hw;
  *sy = hh - vy * inv * hh;
}

void SetOverlayLineParams(SLWRenderJob* job, float lineSize) {
  job->lineAntialias = 1;  // the enabled word
  // NaN passes through a clamp because its comparisons are false, so it is caught first. An
  // infinite size gives 3.0 too, not the upper limit.
  job->lineWidth = std::isfinite(lineSize) ? std::clamp(lineSize, 0.1f, 101.0f) : 3.0f;
  job->param2Rest[0] = -1;  // the pattern word
  job->lineColor = kOverlayLineColour;
  // Strips whose flag word is set (the curved cell edges) are drawn in the second colour, which
  // nothing else gives: without it they would be drawn transparent.
  job->lineColorAlt = kOverlayLineColour;
}

// A grid without rows or columns, or with fewer points than rows x columns, returns 1 before the
// job is touched, so the lines it held before remain.
int BuildStraightGridLines(SLWRenderJob* job, const SLWWarpGrid& grid, const float viewProj[16],
                           float hw, float hh) {
  const auto cols = static_cast<int32_t>(grid.qPtCols), rows = static_cast<int32_t>(grid.qPtRows);
  const int32_t n = grid.points.count;
  // The product is taken in 64 bits so that large dimensions cannot wrap round and pass the test.
  // A dimension that turns negative in the cast fails the < 1 test.
  if (cols < 1 || rows < 1 || static_cast<int64_t>(cols) * rows > n) return 1;
  job->linePoints.count = job->lineStrips.count = 0;
  if (job->linePoints.Resize(2 * cols * rows) != 1 || job->lineStrips.Resize(cols + rows) != 1) {
    return -1;
  }
  std::fill_n(job->linePoints.data, job->linePoints.count, SLWLinePoint{0, 0});
  // The loops below set only the point counts; the flag words get their 0 here.
  std::fill_n(job->lineStrips.data, job->lineStrips.count, SLWLineStrip{0, 0});
  SLWLinePoint* out = job->linePoints.data;
  // Grid points are stored row by row, so point (r, c) is at r * cols + c for both the row and the
  // column strips.
  const auto place = [&](int32_t r, int32_t c, SLWLinePoint* p) {
    const SLWVCVector& v = grid.points.data[r * cols + c].Position;
    PlaceOnScreen(viewProj, hw, hh, v.X, v.Y, v.Z, &p->x, &p->y);
  };
  // s and out run on through both loops, which keeps points and strips in step. A grid of 2 rows
  // and 3 columns gives strips 0 and 1 with 3 points each, then strips 2 to 4 with 2 each: 6 + 6 =
  // 12 points.
  int32_t s = 0;
  for (int32_t r = 0; r < rows; ++r, ++s) {
    job->lineStrips.data[s].pointCount = cols;
    for (int32_t c = 0; c < cols; ++c) place(r, c, out++);
  }
  for (int32_t c = 0; c < cols; ++c, ++s) {
    job->lineStrips.data[s].pointCount = rows;
    for (int32_t r = 0; r < rows; ++r) place(r, c, out++);
  }
  return 1;
}

// The arrays are emptied before the point count is looked at, so a grid with fewer than four
// points leaves no lines and still returns 1.
int BuildQuadOutline(SLWRenderJob* job, const SLWWarpGrid& grid, const float viewProj[16], float hw,
                     float hh) {
  job->linePoints.count = job->lineStrips.count = 0;
  if (grid.points.count < 4) return 1;
  // The fifth round takes point 4 % 4 = 0 again, which closes the outline.
  for (int32_t i = 0; i <= 4; ++i) {
    if (AddPoint(&job->linePoints, viewProj, hw, hh, grid.points.data[i % 4].Position, 0.0f) ==
        nullptr) {
      return -1;
    }
  }
  return AddStrip(&job->lineStrips, 5, 0);
}

// Each drawn cell gives its top and left edge, so an edge between two drawn cells appears once,
// from the cell to its right or below. Edges appended before a failure stay in the arrays.
int BuildCellEdgeStrips(const SLWWarpMesh* mesh, SLWArray<SLWLinePoint>* vertices,
                        SLWArray<SLWLineStrip>* strips, const float viewProj[16], float hw,
                        float hh) {
  if (mesh == nullptr || vertices == nullptr || strips == nullptr || mesh->state > 2) return 0;
  // The last row must be known before the main loop, since only its cells add a bottom edge.
  int32_t lastRow = 0;
  for (const SLWWarpMeshCell* cell = mesh->cells.head; cell != nullptr; cell = cell->next) {
    lastRow = std::max(lastRow, cell->cellRow);
  }
  for (SLWWarpMeshCell* cell = mesh->cells.head; cell != nullptr; cell = cell->next) {
    if (cell->tInterp != kInterpCubic && cell->tInterp != kInterpPerspective) continue;
    const auto edge = [&](int32_t samples, int32_t flag, auto sample) {
      return AppendEdge(vertices, strips, viewProj, hw, hh, samples, flag, sample);
    };
    // A cell ends its row when the list ends or the next cell has another row number. This relies
    // on the cells of a row standing together in the list, left to right.
    const bool right = cell->next == nullptr || cell->next->cellRow != cell->cellRow;
    const auto top = [cell](float t, SLWVCPoint* p) { return EdgePointTop(cell, t, p); };
    const auto bottom = [cell](float t, SLWVCPoint* p) { return EdgePointBottom(cell, t, p); };
    const auto left = [cell](float t, SLWVCPoint* p) { return EdgePointSide(cell, p, t, 1); };
    const auto rightSide = [cell](float t, SLWVCPoint* p) { return EdgePointSide(cell, p, t, 0); };
    if (edge(cell->qTop, kGridEdgeTop, top) != 1) return -1;
    // The side is built on the cell before it is sampled; the order of the two calls in this
    // condition matters.
    if (SLWWarpMeshCell::BuildLeftSide(cell) != 1 || edge(cell->qLeft, kGridEdgeLeft, left) != 1) {
      return -1;
    }
    if (right && (SLWWarpMeshCell::BuildRightSide(cell) != 1 ||
                  edge(cell->qRight, kGridEdgeRight, rightSide) != 1)) {
      return -1;
    }
    if (cell->cellRow == lastRow && edge(cell->qBottom, kGridEdgeBottom, bottom) != 1) return -1;
  }
  return 1;
}

// For a back buffer of 600 x 400 and a text of 700 x 30 the box is 640 x 480: left 0, right 640,
// height 60, top (480 - 60) / 2 = 210. A text exactly as wide as the box still counts as one line.
lwos::RECT CaptionRect(int32_t backWidth, int32_t backHeight, int32_t textWidth,
                       int32_t textHeight) {
  const int32_t boxW = std::max(640, backWidth), boxH = std::max(480, backHeight);
  lwos::RECT r{};
  r.left = textWidth <= boxW ? (boxW - textWidth) / 2 : 0;
  r.right = r.left + std::min(boxW, textWidth);
  const int32_t height = textWidth > boxW ? 2 * textHeight : textHeight;
  r.top = (boxH - height) / 2;
  r.bottom = r.top + height;
  return r;
}

std::string CaptionText(const char* prefix, const char16_t* caption, int32_t displayNumber) {
  const bool hasPrefix = prefix != nullptr && *prefix != '\0';
  std::string text = hasPrefix ? std::string(prefix) + "\n" : std::string();
  if (caption != nullptr && *caption != u'\0') {
    // At most 72 UTF-16 units are read, so a caption without a terminator among them is cut there.
    const char16_t* end = std::find(caption, caption + 72, u'\0');
    return text +
           lwos::Utf16ToUtf8(std::u16string_view(caption, static_cast<size_t>(end - caption)));
  }
  return text + "Display " + std::to_string(displayNumber);
}

std::string StatisticsText(const SLWStatisticsFigures& f) {
  char buffer[1024];
  std::string text;
  const auto append = [&](int written) {
    // snprintf returns the length the full text would have had, which can exceed the buffer; only
    // what was stored is appended. A negative result is an error and adds nothing.
    if (written > 0)
      text.append(buffer, std::min<size_t>(static_cast<size_t>(written), sizeof buffer - 1));
  };
  const double fps = f.secondsPerFrame != 0.0 ? 1.0 / f.secondsPerFrame : 0.0;
  if (f.bInputBuffer != 0) {
    append(std::snprintf(buffer, sizeof buffer, " %5.2f <> %ix%i <> IB %3.1f%%", fps,
                         f.contentWidth, f.contentHeight, 0.99999998));
  } else {
    append(std::snprintf(buffer, sizeof buffer, "% 5.2f <> %ix%i", fps, f.contentWidth,
                         f.contentHeight));
  }
  if (f.bTimeSync != 0) text += " <> CC";
  if (f.bAntiAlias != 0) {
    append(std::snprintf(buffer, sizeof buffer, " <> AA %ix%i %s", f.aaFactor, f.aaFactor,
                         f.bAaHalf != 0 ? "Half" : ""));
  }
  double ms[3];
  for (int i = 0; i < 3; ++i) {
    // Without a frequency the divisor 1000 cancels the factor 1000, so a figure of 3.0 is shown as
    // 3.00 ms. With 1e6 counts per second, 2000 counts are 2.00 ms. Negative figures are shown as
    // 0.
    const double divisor = f.counterFrequency != 0.0 ? f.counterFrequency : 1000.0;
    ms[i] = std::max(0.0, f.fill[i] / divisor * 1000.0);
  }
  append(std::snprintf(buffer, sizeof buffer, "\r\n%5.2f ( %5.2f, %5.2f ) ms fill time  %s", ms[0],
                       ms[1], ms[2], f.formatName != nullptr ? f.formatName : ""));
  if (f.bMapping != 0) {
    const float rw = f.contentRect[2] - f.contentRect[0], rh = f.contentRect[3] - f.contentRect[1];
    // The content size is divided by the part of it that is shown: a span of 2, width 100 and a
    // rectangle 0.5 wide give 400. An empty rectangle gives 0 instead of a division by zero.
    const double perX = rw > 1e-7f ? f.spanX * static_cast<double>(f.contentWidth) / rw : 0.0;
    const double perY = rh > 1e-7f ? f.spanY * static_cast<double>(f.contentHeight) / rh : 0.0;
    // Both edges belong to the rectangle, hence the + 1: 0 to 99 is 100 pixels.
    const auto usedW = static_cast<int32_t>(f.usedRect[2] - f.usedRect[0] + 1.0f);
    const auto usedH = static_cast<int32_t>(f.usedRect[3] - f.usedRect[1] + 1.0f);
    const double area = static_cast<double>(f.outputWidth) * f.outputHeight;
    const double share = area > 0.0 ? f.usedPixels * 100.0 / area : 0.0;
    append(std::snprintf(buffer, sizeof buffer,
                         "\r\n ~ %4.3f x %4.3f content px per display px\r\n %i x %i px <> %u px "
                         "real used (%4.3f %%)",
                         perX, perY, usedW, usedH, f.usedPixels, share));
  }
  return text;
}

// The first caller paints all four pictures, and call_once makes callers on other threads wait
// until they are done. The pictures are static, so the reference stays valid after the call. The
// index here must match the painting order: regular 0 and 1, others 2 and 3, used ones odd.
const SLWImage& GridMarkerPicture(bool regular, int32_t used) {
  static SLWImage pictures[4];
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < 4; ++i) PaintGridMarker(&pictures[i], i < 2, i & 1);
  });
  return pictures[(regular ? 0 : 2) + (used != 0 ? 1 : 0)];
}

// A wrong format or a null pointer returns 0 before out is touched. pixels must hold Height rows
// of desc.BytPerLn bytes.
int KeyOutBlack(const SLWImageDesc& desc, const uint8_t* pixels, SLWImage* out) {
  if (desc.tImage != LW_PF_BGR24 || pixels == nullptr || out == nullptr) return 0;
  SLWImageDesc keyed{};
  if (SLWImageDesc::Set(&keyed, "Keyed", desc.Width, desc.Height, LW_PF_BGRA32, 1, 0, 0, 0) != 1 ||
      SLWImage::Create(out, &keyed, 0) != 1) {
    return -1;
  }
  uint8_t* target = SLWImage::GetFirstPlane(out)->data;
  // 1/170 of full scale: a channel value of at most 1.5.
  constexpr int kTolerance = 1;
  for (int32_t y = 0; y < desc.Height; ++y) {
    // Source and target rows have different lengths (3 and 4 bytes a pixel), so each is stepped by
    // its own descriptor.
    const uint8_t* s = pixels + static_cast<size_t>(y) * desc.BytPerLn;
    uint8_t* t = target + static_cast<size_t>(y) * keyed.BytPerLn;
    for (int32_t x = 0; x < desc.Width; ++x, s += 3, t += 4) {
      t[0] = s[0];
      t[1] = s[1];
      t[2] = s[2];
      // All three channels must be near black: (1, 1, 1) becomes transparent, (2, 0, 0) stays
      // opaque. The colour bytes are kept either way.
      t[3] = s[0] <= kTolerance && s[1] <= kTolerance && s[2] <= kTolerance ? 0 : 255;
    }
  }
  return 1;
}

}  // namespace lw
