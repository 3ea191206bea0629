/*
 * Computes reference answers from a virtual rig's known geometry and light response: the ideal
 * warp and blend for its projectors, and how far given warps and blends stray from perfect. Points
 * travel from content to the screen surface, on to projector pixels and back, through the rig's
 * geometry. The measures sample a common grid over the content; errors go through Accumulate and
 * then one Finish, and the light measures add up ProjectorLight over the projectors that reach a
 * point. The rig is read through const references, and the only state shared between threads is
 * the common level in IdealBlend.
 */
#include "platform/rig/rig_truth.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <opencv2/core/utility.hpp>

namespace lwos::rig {
namespace {

// Fallback when the model does not give both dimensions; it sets the grid's aspect and the scale
// that turns content coordinates into pixels.
cv::Size ContentSize(const RigModel& m) {
  if (m.contentWidth > 0 && m.contentHeight > 0) return {m.contentWidth, m.contentHeight};
  return {1920, 1080};
}

// A grid of content points: samples across, as many down as the content's aspect gives.
std::vector<cv::Point2d> ContentGrid(const RigModel& m, int32_t samples) {
  // The points include the borders 0 and 1. At 1920 x 1080, 16 samples give 16 across and
  // lround(16 * 1080 / 1920) = 9 down; at least 3 each way keep the centre region and the
  // divisions below covered.
  const cv::Size size = ContentSize(m);
  const int32_t across = std::max(samples, 3);
  const int32_t down = std::max(
      3, static_cast<int32_t>(std::lround(static_cast<double>(across) * size.height / size.width)));
  std::vector<cv::Point2d> points;
  for (int32_t j = 0; j < down; ++j) {
    for (int32_t i = 0; i < across; ++i) {
      points.emplace_back(static_cast<double>(i) / (across - 1),
                          static_cast<double>(j) / (down - 1));
    }
  }
  return points;
}

// The surface normal where the projector's ray meets the point.
cv::Vec3d NormalFrom(const RigGeometry& g, size_t p, const cv::Vec3d& point) {
  // The point must differ from the projector's position, or the direction cannot be normalised. If
  // the ray finds nothing, the preset normal (0, 0, 1) is returned.
  const cv::Vec3d towards = point - g.projector(p).position();
  double t = 0;
  cv::Vec3d n(0, 0, 1);
  g.screen().Intersect(g.projector(p).position(), towards / cv::norm(towards), 0, &t, &n);
  return n;
}

// Distance to the nearest image border, with pixel centres at whole numbers, so the image spans
// -0.5 to width - 0.5. Column 0 is thus 0.5 from the left border, and positions outside give 0.
double EdgeDistance(const Intrinsics& in, const cv::Point2d& px) {
  return std::max(
      0.0, std::min({px.x + 0.5, in.width - 0.5 - px.x, px.y + 0.5, in.height - 0.5 - px.y}));
}

// The light above black that a projector gives at full level at a point (green primary).
double Gain(const VirtualRig& rig, size_t p, const cv::Vec3d& point, const cv::Vec3d& normal) {
  // Black is subtracted because a projector emits it at level 0 too, so a blend map cannot scale
  // it.
  const ChannelResponse& r = rig.model().projectors[p].response[1];
  return rig.geometry().LightFactor(p, point, normal) * (r.peak - r.black);
}

// Expects a CV_32F map of at least 2 x 2 pixels. Positions beyond the outer pixel centres take the
// border value.
double Bilinear(const cv::Mat& m, const cv::Point2d& at) {
  const double x = std::clamp(at.x, 0.0, m.cols - 1.0), y = std::clamp(at.y, 0.0, m.rows - 1.0);
  // Stopping one short of the end keeps x0 + 1 inside the map: with 4 columns, x = 3 gives x0 = 2
  // and fx = 1, which is the last column exactly.
  const int x0 = std::min(static_cast<int>(x), m.cols - 2),
            y0 = std::min(static_cast<int>(y), m.rows - 2);
  const double fx = x - x0, fy = y - y0;
  const auto v = [&](int yy, int xx) { return static_cast<double>(m.at<float>(yy, xx)); };
  return (v(y0, x0) * (1 - fx) + v(y0, x0 + 1) * fx) * (1 - fy) +
         (v(y0 + 1, x0) * (1 - fx) + v(y0 + 1, x0 + 1) * fx) * fy;
}

// One byte channel of an 8-bit frame between its four pixels around a position.
double BilinearByte(const cv::Mat& m, const cv::Point2d& at, int channel) {
  const double x = std::clamp(at.x, 0.0, m.cols - 1.0), y = std::clamp(at.y, 0.0, m.rows - 1.0);
  const int x0 = std::min(static_cast<int>(x), std::max(m.cols - 2, 0)),
            y0 = std::min(static_cast<int>(y), std::max(m.rows - 2, 0));
  // In a frame one pixel wide or high both neighbours are the same pixel.
  const int x1 = std::min(x0 + 1, m.cols - 1), y1 = std::min(y0 + 1, m.rows - 1);
  const double fx = x - x0, fy = y - y0;
  const int n = m.channels();
  const auto v = [&](int yy, int xx) { return double(m.ptr<uint8_t>(yy)[xx * n + channel]); };
  return (v(y0, x0) * (1 - fx) + v(y0, x1) * fx) * (1 - fy) +
         (v(y1, x0) * (1 - fx) + v(y1, x1) * fx) * fy;
}

// The light a projector gives at a surface point for red, green and blue levels 0..1: its
// response per primary, mixing and light factor; luminance as the mean of the three colours.
double ProjectorLight(const VirtualRig& rig, size_t p, const cv::Vec3d& levels,
                      const cv::Vec3d& point) {
  const ProjectorModel& model = rig.model().projectors[p];
  cv::Vec3d primaries;
  for (int k = 0; k < 3; ++k) {
    const ChannelResponse& r = model.response[static_cast<size_t>(k)];
    // Level 0 still yields the black light and level 1 the peak; clamping keeps the power's base
    // in range.
    primaries[k] =
        r.black + (r.peak - r.black) * std::pow(std::clamp(levels[k], 0.0, 1.0), r.gamma);
  }
  const cv::Vec3d rgb = model.mixing * primaries;
  const RigGeometry& g = rig.geometry();
  return g.LightFactor(p, point, NormalFrom(g, p, point)) * (rgb[0] + rgb[1] + rgb[2]) / 3;
}

// Until Finish runs, the two rms fields hold sums of squares rather than means.
void Accumulate(LandingError* e, double pixels, double mm) {
  e->rmsPixels += pixels * pixels;
  e->rmsMm += mm * mm;
  e->maxPixels = std::max(e->maxPixels, pixels);
  e->maxMm = std::max(e->maxMm, mm);
  ++e->samples;
}

// Call it once, after the last Accumulate, since a second call would divide and take the root
// again. Without samples the fields stay as they are, so a caller should look at samples before
// reading a zero as a perfect result.
void Finish(LandingError* e) {
  if (e->samples == 0) return;
  e->rmsPixels = std::sqrt(e->rmsPixels / static_cast<double>(e->samples));
  e->rmsMm = std::sqrt(e->rmsMm / static_cast<double>(e->samples));
}

}  // namespace

bool ContentWarp::Sample(double u, double v, cv::Point2d* pixel) const {
  // The warp's fields can be set from outside, so the grid's shape is checked before indexing.
  if (columns < 2 || rows < 2 || pixels.size() != static_cast<size_t>(columns) * rows) return false;
  // Stated positively and negated, so that a NaN coordinate is refused too.
  if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return false;
  // With 3 columns, u = 0.75 gives x = 1.5: halfway between nodes 1 and 2. At u = 1 the cell index
  // is held at the last cell and fx becomes 1.
  const double x = u * (columns - 1), y = v * (rows - 1);
  const int i = std::min(static_cast<int>(x), columns - 2),
            j = std::min(static_cast<int>(y), rows - 2);
  const double fx = x - i, fy = y - j;
  const auto node = [&](int a, int b) { return pixels[static_cast<size_t>(b) * columns + a]; };
  const cv::Point2d n00 = node(i, j), n10 = node(i + 1, j), n01 = node(i, j + 1),
                    n11 = node(i + 1, j + 1);
  // One node without a pixel spoils the whole cell, even where its weight is 0, because NaN times
  // 0 is still NaN.
  for (const cv::Point2d& n : {n00, n10, n01, n11}) {
    if (!std::isfinite(n.x) || !std::isfinite(n.y)) return false;
  }
  *pixel = (n00 * (1 - fx) + n10 * fx) * (1 - fy) + (n01 * (1 - fx) + n11 * fx) * fy;
  return true;
}

// Nodes are stored row by row, the order in which ContentWarp::Sample reads them.
ContentWarp IdealWarp(const VirtualRig& rig, size_t projector, int32_t columns, int32_t rows) {
  ContentWarp warp;
  warp.columns = std::max(columns, 2);
  warp.rows = std::max(rows, 2);
  const RigGeometry& g = rig.geometry();
  for (int32_t j = 0; j < warp.rows; ++j) {
    for (int32_t i = 0; i < warp.columns; ++i) {
      cv::Vec3d point;
      cv::Point2d px(NAN, NAN);
      if (!g.screen().ContentPoint(static_cast<double>(i) / (warp.columns - 1),
                                   static_cast<double>(j) / (warp.rows - 1), &point) ||
          !g.SurfaceToProjector(projector, point, &px)) {
        // NaN marks a node the projector cannot serve, whatever the failed call left in px; Sample
        // then returns false for the cells around it.
        px = {NAN, NAN};
      }
      warp.pixels.push_back(px);
    }
  }
  return warp;
}

// A projector's drive is level * share / gain, so the shares, which add up to 1, add up to the
// same light everywhere. With gains 100 and 80 and equal shares, gain / share is 200 and 160; the
// level is 160 and the drives are 0.8 and 1, giving 80 + 80.
std::vector<BlendMap> IdealBlend(const VirtualRig& rig) {
  const RigGeometry& g = rig.geometry();
  const size_t count = rig.projectorCount();
  // First the share of each pixel's light divided by its projector's gain there; the level every
  // point of the content space reaches is the smallest gain / share there.
  std::vector<BlendMap> blends;
  double level = INFINITY;
  std::mutex levelMutex;
  for (size_t p = 0; p < count; ++p) {
    const Intrinsics& in = rig.model().projectors[p].intrinsics;
    // Pixels skipped below keep the ratio 0 and so end up black in the map.
    cv::Mat ratio(in.height, in.width, CV_32F, cv::Scalar(0));
    cv::parallel_for_(cv::Range(0, in.height), [&](const cv::Range& rowRange) {
      // Gathered per stripe of rows so that the mutex is taken once per stripe, not per pixel. The
      // rows written by different stripes do not overlap.
      double lowest = INFINITY;
      for (int y = rowRange.start; y < rowRange.end; ++y) {
        float* out = ratio.ptr<float>(y);
        for (int x = 0; x < in.width; ++x) {
          cv::Vec3d point;
          if (!g.ProjectorPixelToSurface(p, {double(x), double(y)}, &point)) continue;
          const cv::Vec2d uv = g.screen().ContentOf(point);
          const bool inContent = uv[0] >= 0 && uv[0] <= 1 && uv[1] >= 0 && uv[1] <= 1;
          double own = 0, total = 0;
          for (size_t q = 0; q < count; ++q) {
            cv::Point2d at;
            if (!g.SurfaceToProjector(q, point, &at)) continue;
            // Weighting by the distance to the border lets a projector's share fade to 0 at its
            // image edge, so overlaps have no visible step. Where one projector is alone its share
            // is 1.
            const double a = EdgeDistance(rig.model().projectors[q].intrinsics, at);
            total += a;
            if (q == p) own = a;
          }
          if (own <= 0 || total <= 0) continue;
          const double share = own / total;
          const double gain = Gain(rig, p, point, NormalFrom(g, p, point));
          if (gain <= 0) continue;
          out[x] = static_cast<float>(share / gain);
          // Light beside the content gets a ratio but must not pull down the level for the whole
          // picture.
          if (inContent) lowest = std::min(lowest, gain / share);
        }
      }
      std::lock_guard<std::mutex> lock(levelMutex);
      level = std::min(level, lowest);
    });
    blends.push_back(ratio);
  }
  // With no usable content pixel the level is still infinite, and infinity times a ratio of 0
  // would be NaN.
  if (!std::isfinite(level)) level = 0;
  for (size_t p = 0; p < count; ++p) {
    const double gamma = rig.model().projectors[p].response[1].gamma;
    cv::Mat& m = blends[p];
    for (int y = 0; y < m.rows; ++y) {
      float* row = m.ptr<float>(y);
      for (int x = 0; x < m.cols; ++x) {
        // The cap matters outside the content, where pixels did not take part in finding the
        // level. The power 1 / gamma turns the linear drive into a signal level, which the
        // projector's own gamma, taken from the green response, undoes.
        row[x] = static_cast<float>(std::pow(std::min(1.0, level * row[x]), 1 / gamma));
      }
    }
  }
  return blends;
}

// warps[p] belongs to projector p. The geometric error compares a landing with the wanted point;
// misregistration compares the landings of different projectors, so a shift common to all shows up
// in the first alone.
CalibrationMeasures MeasureGeometry(const VirtualRig& rig, const std::vector<ContentWarp>& warps,
                                    int32_t samples) {
  CalibrationMeasures m;
  const RigGeometry& g = rig.geometry();
  const cv::Size size = ContentSize(rig.model());
  for (const cv::Point2d& c : ContentGrid(rig.model(), samples)) {
    cv::Vec3d wanted;
    // Content points the screen does not have are left out, not counted as errors.
    if (!g.screen().ContentPoint(c.x, c.y, &wanted)) continue;
    std::vector<cv::Vec3d> landings;
    for (size_t p = 0; p < warps.size() && p < g.projectorCount(); ++p) {
      cv::Point2d px;
      cv::Vec3d landed;
      if (!warps[p].Sample(c.x, c.y, &px) || !g.projector(p).InImage(px) ||
          !g.ProjectorPixelToSurface(p, px, &landed)) {
        continue;
      }
      const cv::Vec2d uv = g.screen().ContentOf(landed);
      // Content coordinates are scaled to content pixels: an error of 0.001 in u at a width of
      // 1920 is 1.92 pixels.
      Accumulate(&m.geometric, std::hypot((uv[0] - c.x) * size.width, (uv[1] - c.y) * size.height),
                 cv::norm(landed - wanted));
      landings.push_back(landed);
    }
    // Takes unordered pairs once: three landings give three comparisons, one gives none.
    for (size_t a = 0; a < landings.size(); ++a) {
      for (size_t b = a + 1; b < landings.size(); ++b) {
        const cv::Vec2d ua = g.screen().ContentOf(landings[a]),
                        ub = g.screen().ContentOf(landings[b]);
        Accumulate(&m.misregistration,
                   std::hypot((ua[0] - ub[0]) * size.width, (ua[1] - ub[1]) * size.height),
                   cv::norm(landings[a] - landings[b]));
      }
    }
  }
  Finish(&m.geometric);
  Finish(&m.misregistration);
  return m;
}

// The screen's light at (u, v) for a full white picture, without the ambient light; 0 where the
// screen has no such point.
double WhiteLuminance(const VirtualRig& rig, const std::vector<BlendMap>& blends, double u,
                      double v) {
  const RigGeometry& g = rig.geometry();
  cv::Vec3d point;
  if (!g.screen().ContentPoint(u, v, &point)) return 0;
  double luminance = 0;
  for (size_t p = 0; p < g.projectorCount(); ++p) {
    cv::Point2d at;
    if (!g.SurfaceToProjector(p, point, &at)) continue;
    // A projector without a blend map shows white at full level. The map's value is a signal
    // level, so ProjectorLight applies the gamma to it.
    const double b = p < blends.size() && !blends[p].empty() ? Bilinear(blends[p], at) : 1.0;
    luminance += ProjectorLight(rig, p, cv::Vec3d::all(b), point);
  }
  return luminance;
}

// Unlike WhiteLuminance, this starts from the ambient light.
double ScreenLight(const VirtualRig& rig, const std::vector<cv::Mat>& frames,
                   const cv::Vec3d& point) {
  const RigGeometry& g = rig.geometry();
  double light = rig.model().ambient;
  for (size_t p = 0; p < g.projectorCount(); ++p) {
    cv::Point2d at;
    if (!g.SurfaceToProjector(p, point, &at)) continue;
    // Red, green and blue levels 0..1 of the frame's blue, green, red, alpha bytes.
    cv::Vec3d levels(0, 0, 0);
    // A missing or empty frame leaves the levels at 0, yet the projector still adds its black
    // light.
    if (p < frames.size() && !frames[p].empty()) {
      for (int k = 0; k < 3; ++k) levels[k] = BilinearByte(frames[p], at, 2 - k) / 255.0;
    }
    light += ProjectorLight(rig, p, levels, point);
  }
  return light;
}

// Finds the intensity-weighted mean position, in coordinates of the whole frame, not the window.
// Values 100 at x = 10 and 300 at x = 11 give 10.75.
bool LocateSpot(const cv::Mat& frame, const cv::Rect& window, cv::Point2d* centre, double* mass) {
  if (frame.empty() || frame.depth() != CV_8U) return false;
  // Clipping keeps the row access inside the frame; a window wholly outside becomes empty and the
  // sum stays 0.
  const cv::Rect area = window & cv::Rect(0, 0, frame.cols, frame.rows);
  const int channels = frame.channels(), green = channels >= 3 ? 1 : 0;
  double sum = 0, sx = 0, sy = 0;
  for (int y = area.y; y < area.y + area.height; ++y) {
    const uint8_t* row = frame.ptr<uint8_t>(y);
    for (int x = area.x; x < area.x + area.width; ++x) {
      const double v = row[x * channels + green];
      sum += v;
      sx += v * x;
      sy += v * y;
    }
  }
  // Written before the darkness test, so a caller also learns the mass of 0; an unusable frame
  // returns earlier and leaves it untouched.
  if (mass != nullptr) *mass = sum;
  if (sum <= 0) return false;
  *centre = cv::Point2d(sx / sum, sy / sum);
  return true;
}

// The largest deviation from the mean, in percent: 90, 100 and 110 give 10. A grid point the
// screen lacks counts as luminance 0, unlike in MeasureGeometry, and so pushes the result to 100
// or more.
double MeasureUniformity(const VirtualRig& rig, const std::vector<BlendMap>& blends,
                         int32_t samples) {
  std::vector<double> values;
  for (const cv::Point2d& c : ContentGrid(rig.model(), samples)) {
    values.push_back(WhiteLuminance(rig, blends, c.x, c.y));
  }
  if (values.empty()) return 0;
  double mean = 0;
  for (double v : values) mean += v;
  mean /= static_cast<double>(values.size());
  // A wholly dark screen has no mean to divide by and is reported as 100.
  if (mean <= 0) return 100;
  double worst = 0;
  for (double v : values) worst = std::max(worst, std::abs(v - mean) / mean * 100);
  return worst;
}

}  // namespace lwos::rig
