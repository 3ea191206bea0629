/*
 * Splits the projector image into sectors along the lines of a warp grid, fits a homography to
 * each inner sector and renders the result as a dense map of camera coordinates.
 * BuildLocalHomographyMesh lays out the sector rectangles, runs FitSector on the inner ones and
 * may then drop sectors whose plane normal deviates from their neighbours.
 * LocalHomographyMeshToMap needs such a finished mesh and blends the nearby homographies with
 * Gaussian weights for each pixel. The sector table is one raw buffer whose records own their
 * matrices through plain pointers, so it has to be released through FreeLocalHomographyMesh or the
 * destructor.
 */
#include "core/imaging/geometry/local_homography_mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/geometry/homography_fit.h"
#include "core/imaging/geometry/plane_normal.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

// Sector records live in a byte buffer and are cleared with memset, without constructors or
// destructors running. A member with its own copy logic would break that.
static_assert(std::is_trivially_copyable_v<SLWMeshSector>);

namespace {

constexpr uint32_t kEntryBytes = sizeof(SLWGridEntry);
constexpr double kDegreesToRadians = 0.01745329238474369;

// The grid image's entries, checked once: plane 0 with a row table holding height rows of at
// least width entries.
struct GridView {
  uint8_t* const* rows = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // No range check: r and c must lie inside the width and height that ViewGridImage accepted.
  const SLWGridEntry& At(int32_t r, int32_t c) const {
    return *reinterpret_cast<const SLWGridEntry*>(rows[r] + static_cast<size_t>(c) * kEntryBytes);
  }
  bool Used(int32_t r, int32_t c) const { return (At(r, c).fUse & 1) != 0; }
};

bool ViewGridImage(const SLWImage* image, GridView* view) {
  if (image == nullptr || !IsValidImageDesc(&image->desc)) return false;
  const SLWImageDesc& d = image->desc;
  // At least 2 x 2 entries are needed because the sector boundaries are read from row 1 and column
  // 1.
  if (d.tChannel != LW_CH_WARP_GRID || d.Width < 2 || d.Height < 2) return false;
  if (image->planes.count < 1 || image->planes.data == nullptr) return false;
  const SLWImageBuffer* plane = image->planes.data[0];
  if (plane == nullptr || plane->data == nullptr || plane->rows == nullptr || plane->state < 0 ||
      plane->rowCount < d.Height || plane->rowCount <= 0) {
    return false;
  }
  // The bytes available per row, taken from the real buffer and not from the descriptor, so a
  // descriptor wider than its plane is refused.
  const uint64_t line = plane->size / static_cast<uint32_t>(plane->rowCount);
  if (line < uint64_t{static_cast<uint32_t>(d.Width)} * kEntryBytes) return false;
  view->rows = plane->rows;
  view->width = d.Width;
  view->height = d.Height;
  return true;
}

// The sector table's rows.
uint8_t* const* SectorRows(const SLWLocalHomographyMesh* mesh) {
  return mesh->sectors.rows;
}
SLWMeshSector* SectorAt(uint8_t* const* rows, int32_t r, int32_t c) {
  return reinterpret_cast<SLWMeshSector*>(rows[r]) + c;
}

// A pixel boundary: the rounded (halves away from zero) product, kept inside 0..limit.
int32_t Boundary(double value, int32_t limit) {
  // NaN and infinity become 0. Otherwise 100.5 gives 101, -3 gives 0 and 2000 with limit 1920
  // gives 1920.
  if (!std::isfinite(value)) return 0;
  const double rounded = std::round(value);
  if (rounded < 0.0) return 0;
  return rounded > limit ? limit : static_cast<int32_t>(rounded);
}

struct Mapped {
  double x, y;
};
// (X, Y, W) = H (x, y, 1) divided by W; false when W is exactly 0.
bool MapThrough(const cv::Mat& h, double x, double y, Mapped* out) {
  // All nine values are read through the first row's pointer, so h must be a continuous 3 x 3
  // float matrix.
  const float* m = h.ptr<float>(0);
  const double w = m[6] * x + m[7] * y + m[8];
  if (w == 0.0) return false;
  out->x = (m[0] * x + m[1] * y + m[2]) / w;
  out->y = (m[3] * x + m[4] * y + m[5]) / w;
  // A very small w passes the zero test but can overflow the division, which is caught here.
  return std::isfinite(out->x) && std::isfinite(out->y);
}

double Distance(Mapped a, Mapped b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// One hypothesis of a sector: its points' matrices and its fitted homography.
struct Hypothesis {
  // The matrices are kept from sector to sector, so memory is allocated again only when the number
  // of points changes.
  cv::Mat source;
  cv::Mat target;
  cv::Mat homography;
  bool fitted = false;
};

// Error of a hypothesis against the target quadrilateral (camera pixels): centre, edges and
// centre-to-corner distances. Corners: TL 0, TR 1, BL 2, BR 3.
double QuadError(const Mapped mapped[4], const Mapped target[4]) {
  auto centre = [](const Mapped q[4]) {
    return Mapped{0.25 * (q[0].x + q[1].x + q[2].x + q[3].x),
                  0.25 * (q[0].y + q[1].y + q[2].y + q[3].y)};
  };
  const Mapped mc = centre(mapped);
  const Mapped tc = centre(target);
  // The centre offset weighs as much as the eight length terms below together. A quadrilateral
  // that is merely shifted by 2 pixels scores 8 * 2 = 16, since its edges and centre distances
  // still agree.
  double error = 8.0 * Distance(mc, tc);
  // Top, left, bottom and right edge, as pairs of corner indices.
  static constexpr int kEdges[4][2] = {{0, 1}, {0, 2}, {2, 3}, {1, 3}};
  for (const auto& e : kEdges) {
    error += std::fabs(Distance(mapped[e[0]], mapped[e[1]]) - Distance(target[e[0]], target[e[1]]));
  }
  for (int k = 0; k < 4; ++k) {
    error += std::fabs(Distance(mc, mapped[k]) - Distance(tc, target[k]));
  }
  return error;
}

void ReportOne(SLWMeshProgress* progress) {
  if (progress != nullptr && progress->IsActive()) progress->ReportSteps(1);
}

// Fits the inner sector (r, c). false only when memory ran out.
bool FitSector(const GridView& grid, int32_t r, int32_t c, const SLWGeometricCorrectionParam& p,
               double camW, double camH, float prjAspect, float camAspect,
               std::vector<const SLWGridEntry*>* list, std::vector<Hypothesis>* hypotheses,
               SLWImageBuffer* scratch, SLWMeshSector* sector) {
  const SLWGridEntry* corners[4] = {&grid.At(r, c), &grid.At(r, c + 1), &grid.At(r + 1, c),
                                    &grid.At(r + 1, c + 1)};
  for (const SLWGridEntry* e : corners) {
    // A sector with an unused corner is left as it is, with valid still 0. Returning true lets the
    // build go on, because this is not an error.
    if ((e->fUse & 1) == 0) return true;
  }
  const int32_t count = static_cast<int32_t>(hypotheses->size());
  for (int32_t h = 0; h < count; ++h) {
    Hypothesis& hyp = (*hypotheses)[static_cast<size_t>(h)];
    hyp.fitted = false;
    list->clear();
    // Hypothesis h uses h more rings than the first. With qStagePerSector 2 and three hypotheses
    // the fits cover 2, 3 and 4 rings of points.
    if (CollectSectorPoints(list, p.qStagePerSector + h, grid.rows, r, r + 1, c, c + 1,
                            grid.height - 1, grid.width - 1) != 1) {
      return true;  // the sector is skipped
    }
    const int32_t n = static_cast<int32_t>(list->size());
    // A homography needs four point pairs. The hypothesis stays unfitted, but one with more rings
    // may still reach four.
    if (n < 4) continue;
    // The matrices must have exactly n rows, because the fit takes whole matrices and leftover
    // rows from another sector would count as points.
    if (hyp.source.rows != n) {
      hyp.source.create(n, 2, CV_32F);
      hyp.target.create(n, 2, CV_32F);
    }
    int32_t row = 0;
    FillPointPairMatrices(&hyp.source, &hyp.target, &row, list->data(), n);
    hyp.fitted = FitHomographyPairs(hyp.source, hyp.target, &hyp.homography);
  }
  int32_t chosen = -1;
  Mapped quad[4];
  // A single hypothesis has no rival, so no error is computed. Its mapped corners are needed only
  // for the plane normal.
  if (count == 1) {
    if ((*hypotheses)[0].fitted) chosen = 0;
    if (chosen == 0 && p.bEraseBadSector != 0) {
      for (int k = 0; k < 4; ++k) {
        if (!MapThrough((*hypotheses)[0].homography, corners[k]->Position.X, corners[k]->Position.Y,
                        &quad[k])) {
          return true;
        }
      }
    }
  } else {
    Mapped target[4];
    for (int k = 0; k < 4; ++k) {
      // Texture coordinates are fractions of the camera image. Scaling them to pixels weighs x and
      // y errors by the real image size.
      target[k] = {corners[k]->Texture.X * camW, corners[k]->Texture.Y * camH};
    }
    double best = 0.0;
    bool chosenFinite = false;
    for (int32_t h = 0; h < count; ++h) {
      const Hypothesis& hyp = (*hypotheses)[static_cast<size_t>(h)];
      if (!hyp.fitted) continue;
      Mapped mapped[4];
      bool finite = true;
      for (int k = 0; k < 4 && finite; ++k) {
        finite =
            MapThrough(hyp.homography, corners[k]->Position.X, corners[k]->Position.Y, &mapped[k]);
        mapped[k] = {mapped[k].x * camW, mapped[k].y * camH};
      }
      // A hypothesis that cannot map all corners gets the fixed error camW + camH. It can still
      // win against worse ones, and the check after the loop then leaves the sector invalid.
      const double error = finite ? QuadError(mapped, target) : camW + camH;
      // The strict comparison keeps the earlier hypothesis, the one with fewer rings, on a tie.
      if (chosen < 0 || error < best) {
        chosen = h;
        best = error;
        chosenFinite = finite;
        // Back from pixels to fractions, the units in which the plane normal step below takes its
        // corners.
        for (int k = 0; finite && k < 4; ++k) quad[k] = {mapped[k].x / camW, mapped[k].y / camH};
      }
    }
    // A chosen homography that sends a corner to infinity leaves the sector invalid.
    if (!chosenFinite) return true;
  }
  if (chosen < 0) return true;
  if (p.bEraseBadSector != 0) {
    const SLWGeometricCorrectionParam defaults;
    float prjQuad[4][2];
    float camQuad[4][2];
    for (int k = 0; k < 4; ++k) {
      prjQuad[k][0] = corners[k]->Position.X;
      prjQuad[k][1] = corners[k]->Position.Y;
      camQuad[k][0] = static_cast<float>(quad[k].x);
      camQuad[k][1] = static_cast<float>(quad[k].y);
    }
    if (EstimateQuadPlaneNormal(&defaults, scratch, prjQuad, camQuad, prjAspect, camAspect,
                                sector->normal) != 1) {
      // If no normal can be estimated, the sector gets the unit vector (0, 0, 1), so the later
      // angle comparison still has a direction to work with.
      sector->normal[0] = 0.0f;
      sector->normal[1] = 0.0f;
      sector->normal[2] = 1.0f;
    }
  }
  float cx = 0.0f;
  float cy = 0.0f;
  for (const SLWGridEntry* e : corners) {
    cx += e->Position.X;
    cy += e->Position.Y;
  }
  cx *= 0.25f;
  cy *= 0.25f;
  // The distance from the centre to the top-left corner alone. It sets the scale in which the
  // renderer measures distance from this sector.
  const float radius = std::hypot(corners[0]->Position.X - cx, corners[0]->Position.Y - cy);
  // Rendering divides by the radius, so zero or a non-finite value cannot stay in a valid sector.
  // The memset also clears the sector's rectangle; no matrix is attached yet, so none is lost.
  if (!(radius != 0.0f) || !std::isfinite(radius)) {
    std::memset(static_cast<void*>(sector), 0, sizeof(*sector));
    return true;
  }
  // The sector owns this object through a raw pointer, and ReleaseCellHomographies deletes it.
  sector->homography = new (std::nothrow) cv::Mat();
  if (sector->homography == nullptr) return false;
  // The chosen hypothesis gives its matrix up; it is refitted into a fresh one next time.
  *sector->homography = (*hypotheses)[static_cast<size_t>(chosen)].homography;
  (*hypotheses)[static_cast<size_t>(chosen)].homography = cv::Mat();
  sector->hypothesis = chosen;
  sector->centreX = cx;
  sector->centreY = cy;
  sector->radius = radius;
  sector->valid = 1;
  return true;
}

// One gathered sector of the map: its homography, centre and 1 / radius.
struct Gathered {
  float h[9];
  float cx, cy, inverseRadius;
};

// Adds one sector's weighted positions for the pixels x0 .. x0 + span - 1 of a pixel row:
// p = H (x / width, vy, 1) divided by its third coordinate (skipped where that is exactly 0),
// weighted norm x exp(k d^2) with d the distance from the sector's centre in radii. Along the
// row H's products grow linearly and the Gaussian's exponent quadratically, so both are stepped
// instead of recomputed per pixel; where the weight at the row's start is too small to step
// from, every pixel's weight is computed on its own.
void AccumulateRow(const Gathered& g, int32_t x0, int32_t span, double vy, double invW, double norm,
                   double k, double* sumW, double* sumX, double* sumY) {
  const double step = invW;
  // Pixel x becomes the fraction x / width, the same unit as the grid positions and the sector
  // centres.
  const double vx0 = x0 * invW;
  double X = g.h[0] * vx0 + g.h[1] * vy + g.h[2];
  double Y = g.h[3] * vx0 + g.h[4] * vy + g.h[5];
  double W = g.h[6] * vx0 + g.h[7] * vy + g.h[8];
  const double dX = g.h[0] * step;
  const double dY = g.h[3] * step;
  const double dW = g.h[6] * step;
  const double ir2 = double{g.inverseRadius} * g.inverseRadius;
  const double ex = vx0 - g.cx;
  const double ey = vy - g.cy;
  // The weight of the row's first pixel, from its squared distance to the centre in radii.
  double weight = norm * std::exp(k * (ex * ex + ey * ey) * ir2);
  // The factor from the first weight to the second, because (ex + step)^2 - ex^2 = 2 ex step +
  // step^2. With ex = -3 and step = 1 the squares run 9, 4, 1, 0, and the first difference is -5.
  double ratio = std::exp(k * (2.0 * ex * step + step * step) * ir2);
  // The differences themselves grow by 2 step^2 per pixel (-5, -3, -1 in that example), so
  // multiplying ratio by this constant keeps it exact up to rounding.
  const double ratioStep = std::exp(2.0 * k * step * step * ir2);
  // A start weight that has underflowed to zero would stay zero under multiplication, even if the
  // row runs towards the sector's centre. Such rows take the direct formula instead.
  const bool stepped = weight > 1e-280 && std::isfinite(ratio) && ratio > 0.0;
  for (int32_t i = 0; i < span; ++i) {
    if (!stepped) {
      const double dx = (x0 + i) * invW - g.cx;
      weight = norm * std::exp(k * (dx * dx + ey * ey) * ir2);
    }
    // Where W is exactly 0 the sector adds neither position nor weight, so the mean of the others
    // is not disturbed.
    if (W != 0.0) {
      const double inverse = 1.0 / W;
      sumW[i] += weight;
      sumX[i] += weight * X * inverse;
      sumY[i] += weight * Y * inverse;
    }
    X += dX;
    Y += dY;
    W += dW;
    weight *= ratio;
    ratio *= ratioStep;
  }
}

// Progress steps reached once `rows` sector rows are done: a fraction above 0.8 counts whole.
int64_t StepsReachedAfter(int32_t rows, double rowsPerStep) {
  // With 12 rows and 5 steps a step is 2.4 rows. Two rows give 0.83 and count as one step, while
  // four give 1.67 and still count as one.
  const double position = rows / rowsPerStep;
  int64_t whole = static_cast<int64_t>(position);
  if (position - static_cast<double>(whole) > 0.8) ++whole;
  return whole;
}

// The dense map of LocalHomographyMeshToMap, one sector's rectangle at a time: the Gaussian-
// weighted mean of the homographies of the valid sectors within n sectors around it.
class MapRenderer {
 public:
  // norm_ is 1 / (2 pi sigma^2) and k_ is -1 / (2 sigma^2). With sigma 0.5, k_ is -2, so a
  // sector's weight falls to exp(-2), about 0.135 of its peak, at one radius from its centre. The
  // renderer keeps pointers to the mesh and the pixels, so both must outlive it.
  MapRenderer(const SLWLocalHomographyMesh* mesh, int32_t n, float sigma, bool clip,
              uint8_t* pixels, uint64_t line, int32_t channels)
      : mesh_(mesh),
        rows_(SectorRows(mesh)),
        n_(n),
        norm_(1.0f / (2.0f * sigma * sigma * 3.1415927f)),
        k_(-1.0f / (2.0f * sigma * sigma)),
        clip_(clip),
        pixels_(pixels),
        line_(line),
        channels_(channels),
        invW_(1.0 / mesh->prjW),
        invH_(1.0 / mesh->prjH) {}

  // Renders the sectors of rows first .. last - 1 on OpenCV's threads; false when a thread's
  // scratch cannot be had.
  bool RenderRows(int32_t first, int32_t last) const {
    // Shared by all worker threads, hence atomic. It only ever changes from false to true.
    std::atomic<bool> failed{false};
    const int32_t columns = mesh_->columns;
    // Sectors are numbered row by row. With first = 2 and 5 columns, unit 7 is row 2 + 7 / 5 = 3
    // and column 7 % 5 = 2.
    const int32_t units = (last - first) * columns;
    cv::parallel_for_(cv::Range(0, units), [&](const cv::Range& range) {
      try {
        // One scratch per range keeps the sums private to a thread and reuses them for all sectors
        // of that range.
        Scratch scratch(mesh_->prjW, n_, mesh_->sectorCount);
        for (int32_t u = range.start; u < range.end; ++u) {
          RenderSector(first + u / columns, u % columns, &scratch);
        }
      } catch (const std::exception&) {
        // Allocation failures are turned into a flag here, so they do not travel out of the worker
        // body. RenderRows reports them once the parallel loop has returned.
        failed.store(true, std::memory_order_relaxed);
      }
    });
    return !failed.load(std::memory_order_relaxed);
  }

 private:
  struct Scratch {
    Scratch(int32_t width, int32_t n, int32_t sectorCount)
        : sumW(static_cast<size_t>(width)),
          sumX(static_cast<size_t>(width)),
          sumY(static_cast<size_t>(width)) {
      // The window is 2n + 1 sectors wide, so n = 2 gathers at most 25. The count is limited to
      // the sectors that exist, which keeps a large n from reserving too much.
      const uint64_t side = 2 * uint64_t{static_cast<uint32_t>(n)} + 1;
      gathered.reserve(
          static_cast<size_t>(std::min<uint64_t>(side * side, static_cast<uint64_t>(sectorCount))));
    }
    std::vector<Gathered> gathered;
    std::vector<double> sumW, sumX, sumY;
  };

  void Gather(int32_t r, int32_t c, std::vector<Gathered>* gathered) const {
    gathered->clear();
    // The window is cut off at the edges of the mesh, so border sectors blend fewer homographies.
    for (int32_t rr = std::max(r - n_, 0); rr <= std::min(r + n_, mesh_->rows - 1); ++rr) {
      for (int32_t cc = std::max(c - n_, 0); cc <= std::min(c + n_, mesh_->columns - 1); ++cc) {
        const SLWMeshSector* s = SectorAt(rows_, rr, cc);
        // Border sectors are never fitted and others may have been erased. They contribute
        // nothing, but their pixels are still rendered from valid neighbours.
        if (s->valid == 0 || s->homography == nullptr || s->homography->total() != 9) continue;
        Gathered g;
        const cv::Mat& h = *s->homography;
        for (int e = 0; e < 9; ++e) g.h[e] = h.at<float>(e / 3, e % 3);
        g.cx = s->centreX;
        g.cy = s->centreY;
        // FitSector marks no sector valid with a zero or non-finite radius, so this division has a
        // usable divisor.
        g.inverseRadius = 1.0f / s->radius;
        gathered->push_back(g);
      }
    }
  }

  void RenderSector(int32_t r, int32_t c, Scratch* scratch) const {
    const SLWMeshSector* sector = SectorAt(rows_, r, c);
    // Clamping to the projector size keeps the writes inside the map, whose width and height the
    // caller has matched to the mesh.
    const int32_t x0 = std::clamp(sector->x0, 0, mesh_->prjW);
    const int32_t x1 = std::clamp(sector->x1, 0, mesh_->prjW);
    const int32_t y0 = std::clamp(sector->y0, 0, mesh_->prjH);
    const int32_t y1 = std::clamp(sector->y1, 0, mesh_->prjH);
    // Grid lines out of order (a damaged grid) give empty rectangles.
    const int32_t span = x1 - x0;
    if (span <= 0 || y1 <= y0) return;
    Gather(r, c, &scratch->gathered);
    double* sumW = scratch->sumW.data();
    double* sumX = scratch->sumX.data();
    double* sumY = scratch->sumY.data();
    for (int32_t y = y0; y < y1; ++y) {
      const double vy = y * invH_;
      // The sums belong to one pixel row. Only the first span elements are used, so only these are
      // cleared.
      std::fill(sumW, sumW + span, 0.0);
      std::fill(sumX, sumX + span, 0.0);
      std::fill(sumY, sumY + span, 0.0);
      for (const Gathered& g : scratch->gathered) {
        AccumulateRow(g, x0, span, vy, invW_, norm_, k_, sumW, sumX, sumY);
      }
      float* out = reinterpret_cast<float*>(pixels_ + static_cast<uint64_t>(y) * line_) +
                   static_cast<int64_t>(x0) * channels_;
      for (int32_t i = 0; i < span; ++i, out += channels_) {
        float rx = 0.0f;
        float ry = 0.0f;
        float rv = 0.0f;
        // sumW stays 0 where no gathered sector contributed or all weights underflowed. The pixel
        // is then written as (0, 0, 0), which also marks it invalid.
        if (sumW[i] != 0.0 && std::isfinite(sumX[i]) && std::isfinite(sumY[i])) {
          rx = static_cast<float>(sumX[i] / sumW[i]);
          ry = static_cast<float>(sumY[i] / sumW[i]);
          rv = 1.0f;
          // Valid positions are those from 0 up to but not including 1. With clipping on, a result
          // such as (1.0, 0.4) becomes an invalid zero pixel.
          if (clip_ && (rx < 0.0f || rx >= 1.0f || ry < 0.0f || ry >= 1.0f)) rx = ry = rv = 0.0f;
        }
        // Channels after the third, if the map has more, keep their old contents.
        out[0] = rx;
        out[1] = ry;
        out[2] = rv;
      }
    }
  }

  const SLWLocalHomographyMesh* mesh_;
  uint8_t* const* rows_;
  int32_t n_;
  float norm_;
  float k_;
  bool clip_;
  uint8_t* pixels_;
  uint64_t line_;
  int32_t channels_;
  double invW_;
  double invH_;
};

}  // namespace

SLWLocalHomographyMesh::~SLWLocalHomographyMesh() {
  FreeLocalHomographyMesh(this);
}

// Returns null for an index outside the mesh and for a mesh without a sector table, so callers
// must test the result.
SLWMeshSector* SLWLocalHomographyMesh::Sector(int32_t r, int32_t c) const {
  if (sectors.rows == nullptr || r < 0 || c < 0 || r >= rows || c >= columns ||
      r >= sectors.rowCount) {
    return nullptr;
  }
  return SectorAt(sectors.rows, r, c);
}

// Collects the used entries of a growing rectangle. Each pass scans its outline and then moves
// each side outward by one. Starting from one sector, pass one adds its 4 corners and pass two the
// 12 entries around them, so away from the edges k rings hold (2k)^2 points. The list is appended
// to and not cleared, so callers clear it first.
int CollectSectorPoints(std::vector<const SLWGridEntry*>* list, int32_t rings,
                        uint8_t* const* gridRows, int32_t top, int32_t bottom, int32_t left,
                        int32_t right, int32_t lastRow, int32_t lastCol) {
  if (list == nullptr || gridRows == nullptr) return 0;
  auto entry = [gridRows](int32_t r, int32_t c) {
    return reinterpret_cast<const SLWGridEntry*>(gridRows[r] +
                                                 static_cast<size_t>(c) * kEntryBytes);
  };
  bool topOn = true;
  bool bottomOn = true;
  bool leftOn = true;
  bool rightOn = true;
  try {
    auto add = [&](int32_t r, int32_t c) {
      const SLWGridEntry* e = entry(r, c);
      if ((e->fUse & 1) != 0) list->push_back(e);
    };
    for (int32_t pass = 0; pass < rings; ++pass) {
      // Once all four sides have reached their limits there is nothing new to scan, however many
      // rings were asked for.
      if (!topOn && !bottomOn && !leftOn && !rightOn) break;
      // The state before the moves is kept because the top and bottom scans change top and bottom,
      // while the side scans still need the rows of this pass.
      const bool topScanned = topOn;
      const bool bottomScanned = bottomOn;
      const int32_t topRow = top;
      const int32_t bottomRow = bottom;
      if (topOn) {
        for (int32_t c = left; c <= right; ++c) add(top, c);
        // The top stops at row 1, as left stops at column 1, so growth never reaches the grid's
        // first row or column. Bottom and right may go up to lastRow and lastCol.
        if (top > 1)
          --top;
        else
          topOn = false;
      }
      if (bottomOn) {
        for (int32_t c = left; c <= right; ++c) add(bottom, c);
        if (bottom < lastRow)
          ++bottom;
        else
          bottomOn = false;
      }
      // The top and bottom scans already included the corners, so the sides skip those rows to
      // avoid adding points twice. If a side was not scanned in this pass, its row is included,
      // since the new outer column has an entry there.
      const int32_t from = topScanned ? topRow + 1 : topRow;
      const int32_t to = bottomScanned ? bottomRow - 1 : bottomRow;
      if (leftOn) {
        for (int32_t r = from; r <= to; ++r) add(r, left);
        if (left > 1)
          --left;
        else
          leftOn = false;
      }
      if (rightOn) {
        for (int32_t r = from; r <= to; ++r) add(r, right);
        if (right < lastCol)
          ++right;
        else
          rightOn = false;
      }
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// Writes one point pair per row, Position to source and Texture to destination, starting at *row.
// Since *row moves on, several calls can fill the same matrices one after the other.
int FillPointPairMatrices(cv::Mat* source, cv::Mat* destination, int32_t* row,
                          const SLWGridEntry* const* entries, int32_t count) {
  if (source == nullptr || destination == nullptr || row == nullptr || entries == nullptr ||
      count < 0 || *row < 0) {
    return 0;
  }
  for (const cv::Mat* m : {source, destination}) {
    // All sizes are checked before the first write, so a refusal leaves both matrices and *row
    // unchanged.
    if (m->type() != CV_32F || m->cols < 2 || m->rows - *row < count) return 0;
  }
  for (int32_t k = 0; k < count; ++k) {
    const SLWGridEntry* e = entries[k];
    float* s = source->ptr<float>(*row);
    float* d = destination->ptr<float>(*row);
    s[0] = e->Position.X;
    s[1] = e->Position.Y;
    d[0] = e->Texture.X;
    d[1] = e->Texture.Y;
    ++*row;
  }
  return 1;
}

int CompareNeighbourNormals(int32_t lastColumn, float* maxAngle, float* meanAngle, int32_t column,
                            int32_t row, uint8_t* const* sectorRows, int32_t lastRow) {
  // The results are zeroed before the arguments are checked, so a caller that ignores the return
  // value reads 0 and not an old angle.
  if (maxAngle != nullptr) *maxAngle = 0.0f;
  if (meanAngle != nullptr) *meanAngle = 0.0f;
  if (sectorRows == nullptr || maxAngle == nullptr || meanAngle == nullptr || row < 0 ||
      column < 0 || row > lastRow || column > lastColumn) {
    return 0;
  }
  const SLWMeshSector* self = SectorAt(sectorRows, row, column);
  double largest = 0.0;
  double sum = 0.0;
  int count = 0;
  auto compare = [&](int32_t r, int32_t c) {
    const SLWMeshSector* other = SectorAt(sectorRows, r, c);
    // Only the neighbours are tested for validity. The caller has to make sure that the sector
    // itself is valid and has a normal.
    if (other->valid == 0) return;
    const double dot = double{self->normal[0]} * other->normal[0] +
                       double{self->normal[1]} * other->normal[1] +
                       double{self->normal[2]} * other->normal[2];
    // Rounding can push the dot product of two equal unit vectors slightly above 1, for which acos
    // returns NaN. The angle is in radians.
    const double angle = std::acos(std::clamp(dot, -1.0, 1.0));
    largest = std::max(largest, angle);
    sum += angle;
    ++count;
  };
  const int32_t c0 = std::max(column - 1, 0);
  const int32_t c1 = std::min(column + 1, lastColumn);
  // Three neighbours above and three below, then the two beside the sector. At a corner of the
  // mesh only three remain.
  for (int32_t r : {row - 1, row + 1}) {
    if (r < 0 || r > lastRow) continue;
    for (int32_t c = c0; c <= c1; ++c) compare(r, c);
  }
  if (column > 0) compare(row, column - 1);
  if (column < lastColumn) compare(row, column + 1);
  // Without a valid neighbour both angles stay 0. EraseBadSectors therefore keeps an isolated
  // sector.
  if (count == 0) return 0;
  *maxAngle = static_cast<float>(largest);
  *meanAngle = static_cast<float>(sum / count);
  return 1;
}

int EraseBadSectors(float maxAngleDegrees, SLWLocalHomographyMesh* mesh) {
  // The negated comparison refuses NaN as well as negative limits.
  if (mesh == nullptr || mesh->valid == 0 || !(maxAngleDegrees >= 0.0f) ||
      SectorRows(mesh) == nullptr) {
    return 0;
  }
  const double limit = maxAngleDegrees * kDegreesToRadians;
  uint8_t* const* rows = SectorRows(mesh);
  // All angles are measured before any sector is dropped. Erasing in the same pass would remove
  // neighbours from later means and make the result depend on the scan order.
  for (int32_t r = 0; r < mesh->rows; ++r) {
    for (int32_t c = 0; c < mesh->columns; ++c) {
      SLWMeshSector* s = SectorAt(rows, r, c);
      if (s->valid == 0) {
        s->mark = 0;
        continue;
      }
      s->mark = 255;
      CompareNeighbourNormals(mesh->columns - 1, &s->maxAngle, &s->meanAngle, c, r, rows,
                              mesh->rows - 1);
    }
  }
  for (int32_t r = 0; r < mesh->rows; ++r) {
    for (int32_t c = 0; c < mesh->columns; ++c) {
      SLWMeshSector* s = SectorAt(rows, r, c);
      // The mean decides, not the maximum. Neighbour angles of 2, 4 and 30 degrees have a mean of
      // 12: a limit of 10 erases the sector, a limit of 15 keeps it. An erased sector still owns
      // its matrix until the mesh is freed.
      if (s->valid != 0 && s->meanAngle > limit) s->valid = 0;
    }
  }
  return 1;
}

int BuildLocalHomographyMesh(SLWLocalHomographyMesh* mesh, const SLWImage* gridImage, int32_t prjW,
                             int32_t prjH, float camW, float camH, SLWMeshProgress* progress,
                             SLWGeometricCorrectionParam param) {
  GridView grid;
  if (mesh == nullptr || prjW <= 0 || prjH <= 0 || param.qHomoHypothesis <= 0 ||
      param.qStagePerSector <= 0 || !ViewGridImage(gridImage, &grid)) {
    return 0;
  }
  // An unusable camera size is replaced by 1 x 1. Errors are then measured in fractions of the
  // image instead of pixels, and the camera aspect becomes 1.
  if (!(camW > 1e-7f) || !(camH > 1e-7f) || !std::isfinite(camW) || !std::isfinite(camH)) {
    camW = 1.0f;
    camH = 1.0f;
  }
  const float prjAspect = static_cast<float>(prjW) / static_cast<float>(prjH);
  const float camAspect = camW / camH;
  const int32_t width = grid.width;
  const int32_t height = grid.height;

  // Any earlier contents are released here, after the argument checks: a call that returns 0
  // leaves the old mesh intact, while one that returns -1 leaves it empty.
  FreeLocalHomographyMesh(mesh);
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) *
                         sizeof(SLWMeshSector);
  // The buffer size is passed as 32 bits, so a larger product must be refused before the cast
  // would cut it off.
  if (bytes > std::numeric_limits<uint32_t>::max()) return -1;
  std::vector<int32_t> L;
  std::vector<int32_t> M;
  std::vector<const SLWGridEntry*> list;
  std::vector<Hypothesis> hypotheses;
  SLWImageBuffer scratch;
  bool ok = SLWImageBuffer::Alloc(&mesh->sectors, static_cast<uint32_t>(bytes), height, 1) == 1;
  try {
    if (ok) {
      // An upper bound for the points of the widest hypothesis. With 3 hypotheses and 2 rings it
      // is 2 * 5 = 10, so 100 entries are reserved; the widest fit uses 4 rings and at most 64.
      const uint64_t ring = 2 * (uint64_t{static_cast<uint32_t>(param.qHomoHypothesis)} +
                                 static_cast<uint32_t>(param.qStagePerSector));
      list.reserve(static_cast<size_t>(
          std::min<uint64_t>(ring * ring, uint64_t{static_cast<uint32_t>(width)} * height)));
      hypotheses.resize(static_cast<size_t>(param.qHomoHypothesis));
      // One more boundary than columns, so that L[c + 1] exists for the last sector.
      L.resize(static_cast<size_t>(width) + 1);
      M.resize(static_cast<size_t>(height) + 1);
    }
    if (ok) {
      L[0] = 0;
      M[0] = 0;
      // Inner boundaries follow the grid, while the outer two are fixed to the image edges so that
      // the sectors reach across the whole width. With prjW 100 and X values 0.3, 0.6 and 0.9 in
      // columns 1 to 3, L is 0, 30, 60, 90, 100.
      for (int32_t j = 1; j < width; ++j) {
        L[j] = Boundary(double{static_cast<float>(prjW) * grid.At(1, j).Position.X}, prjW);
      }
      for (int32_t i = 1; i < height; ++i) {
        M[i] = Boundary(double{static_cast<float>(prjH) * grid.At(i, 1).Position.Y}, prjH);
      }
      L[width] = prjW;
      M[height] = prjH;
      uint8_t* const* rows = SectorRows(mesh);
      for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
          SLWMeshSector* s = SectorAt(rows, r, c);
          s->x0 = L[c];
          s->x1 = L[c + 1];
          s->y0 = M[r];
          s->y1 = M[r + 1];
        }
      }
      // Sectors in the first and last row or column get a rectangle but no fit; rendering fills
      // them from their neighbours. A grid with fewer than three rows or columns has no inner
      // sector at all.
      for (int32_t r = 1; ok && r <= height - 2; ++r) {
        for (int32_t c = 1; ok && c <= width - 2; ++c) {
          ok = FitSector(grid, r, c, param, camW, camH, prjAspect, camAspect, &list, &hypotheses,
                         &scratch, SectorAt(rows, r, c));
        }
      }
    }
  } catch (const std::exception&) {
    // Vector growth and OpenCV calls can throw. Both end in the same cleanup as a failed
    // allocation.
    ok = false;
  }
  SLWImageBuffer::Free(&scratch);
  if (!ok) {
    mesh->columns = width;
    mesh->rows = height;
    FreeLocalHomographyMesh(mesh);
    return -1;
  }
  // Must be set before EraseBadSectors, which refuses a mesh that is not valid and also needs
  // columns and rows.
  mesh->valid = 1;
  mesh->columns = width;
  mesh->rows = height;
  mesh->sectorCount = width * height;
  mesh->prjW = prjW;
  mesh->prjH = prjH;
  mesh->hypotheses = param.qHomoHypothesis;
  if (param.bEraseBadSector != 0) EraseBadSectors(param.maxAngleDiff, mesh);
  ReportOne(progress);
  return 1;
}

// Returns 0 when the arguments or the map do not fit the mesh, -1 when rendering runs out of
// memory and 1 on success. The map must already exist with the mesh's projector size and at least
// three float channels.
int LocalHomographyMeshToMap(SLWImage* map, const SLWLocalHomographyMesh* mesh, int32_t n,
                             float sigma, int clip, SLWMeshProgress* progress) {
  if (map == nullptr || mesh == nullptr || mesh->valid == 0 || n < 1 || !(sigma > 1e-7f) ||
      !std::isfinite(sigma) || SectorRows(mesh) == nullptr) {
    return 0;
  }
  const SLWImageDesc& d = map->desc;
  if (!IsValidImageDesc(&d) || d.tChannel != LW_CH_FLOAT || d.ChnPerPx < 3 ||
      d.Width != mesh->prjW || d.Height != mesh->prjH || map->planes.count < 1 ||
      map->planes.data == nullptr) {
    return 0;
  }
  SLWImageBuffer* plane = map->planes.data[0];
  const uint64_t line = static_cast<uint32_t>(d.BytPerLn);
  if (plane == nullptr || plane->data == nullptr ||
      line < uint64_t{static_cast<uint32_t>(d.Width)} * d.ChnPerPx * sizeof(float) ||
      plane->size < line * static_cast<uint32_t>(d.Height)) {
    return 0;
  }
  const MapRenderer renderer{mesh, n, sigma, clip != 0, plane->data, line, d.ChnPerPx};
  // The sectors' rectangles do not overlap, so sectors render in parallel; progress is reported
  // from the calling thread after each band of sector rows.
  const int32_t steps = progress != nullptr && progress->IsActive() ? progress->StepCount() : 0;
  const double rowsPerStep = steps >= 1 ? static_cast<double>(mesh->rows) / steps : 0.0;
  const bool reports = rowsPerStep >= 1e-7;
  int64_t reported = 0;
  for (int32_t first = 0; first < mesh->rows;) {
    // Without progress one band holds every row; with it, a band ends at each row that reports.
    int32_t last = mesh->rows;
    if (reports) {
      last = first + 1;
      // Extends the band until its last row completes a new step. With 12 rows and 5 steps the
      // bands end after rows 2, 5, 7, 10 and 12.
      while (last < mesh->rows &&
             StepsReachedAfter(last, rowsPerStep) == StepsReachedAfter(first, rowsPerStep)) {
        ++last;
      }
    }
    // Bands rendered before the failure stay in the map, so its contents are only partly new after
    // -1.
    if (!renderer.RenderRows(first, last)) return -1;
    first = last;
    if (reports) {
      const int64_t whole = StepsReachedAfter(last, rowsPerStep);
      if (whole > reported) {
        // One row can complete several steps. With 4 rows and 8 steps each band is a single row
        // and reports 2.
        progress->ReportSteps(static_cast<int32_t>(whole - reported));
        reported = whole;
      }
    }
  }
  return 1;
}

void ReleaseCellHomographies(SLWLocalHomographyMesh* mesh) {
  if (mesh == nullptr) return;
  SLWImageBuffer& buffer = mesh->sectors;
  if (buffer.data != nullptr) {
    // The count comes from the buffer size and not from rows and columns, because a build that
    // failed halfway has matrices to delete before its sector count is set.
    const uint32_t count = buffer.size / sizeof(SLWMeshSector);
    auto* sectors = reinterpret_cast<SLWMeshSector*>(buffer.data);
    for (uint32_t i = 0; i < count; ++i) {
      // Done for all sectors whatever their valid flag, since erased ones still own a matrix.
      // Deleting a null pointer does nothing.
      delete sectors[i].homography;
    }
    std::memset(buffer.data, 0, buffer.size);
  }
  SLWImageBuffer::Free(&buffer);
  mesh->valid = 0;
  mesh->columns = 0;
  mesh->rows = 0;
  mesh->sectorCount = 0;
  mesh->prjW = 0;
  mesh->prjH = 0;
  mesh->hypotheses = 0;
}

void FreeLocalHomographyMesh(SLWLocalHomographyMesh* mesh) {
  ReleaseCellHomographies(mesh);
}

}  // namespace lw
