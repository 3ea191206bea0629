#pragma once
// The calibrated output measured on the rig while the single calibration's preview shows it: a
// dot image as the user's test pattern, each dot located in what the output presents to the
// rig's projector and followed through the rig's truth onto the screen, against where the
// record's content rectangle puts that content pixel; and flat white through the record against
// the uncorrected projector's white at the same screen points.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/dx_content.h"
#include "core/output/maps/correction_cpu_maps.h"
#include "platform/rig/rig_truth.h"
#include "platform/rig/virtual_rig.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t kContentPixels = 1920;

// The share of the content rectangle's width and height that the output leaves black on each
// side when the content flags ask for a border (kContentBorder): the content image fills the
// rest.
inline constexpr double kContentBorderShare = 0.01;

// The record's content rectangle: where its grid (normalised, centred camera positions, y up)
// puts each content coordinate (u, v in 0..1) in the camera image, and how many content pixels
// (1920 across the rectangle) a camera pixel spans. With a border, the content image covers the
// rectangle less that border on each side, and its coordinates are placed there.
class ContentRectangle {
 public:
  ContentRectangle(const lw::SLWCalibData& record, const lwos::rig::Intrinsics& camera,
                   double border = 0)
      : border_(border) {
    const lw::SLWWarpGrid& grid = record.VCDef;
    columns_ = static_cast<int32_t>(grid.qPtCols);
    rows_ = static_cast<int32_t>(grid.qPtRows);
    if (columns_ < 2 || rows_ < 2 || grid.points.count < columns_ * rows_) return;
    double left = 1e9, right = -1e9;
    for (int32_t i = 0; i < columns_ * rows_; ++i) {
      const auto& p = grid.points[i].Position;
      // The grid's positions count from the camera image's corner, the rig's pixels from the
      // first pixel's centre.
      nodes_.emplace_back((p.X + 0.5) * camera.width - 0.5, (0.5 - p.Y) * camera.height - 0.5);
      left = std::min<double>(left, p.X);
      right = std::max<double>(right, p.X);
    }
    scale_ = right > left ? kContentPixels / ((right - left) * camera.width) : 0.0;
    // The outline of what the content covers, its edges in steps.
    constexpr int kSteps = 32;
    for (int k = 0; k < kSteps; ++k) outline_.emplace_back(CameraPixel(double(k) / kSteps, 0));
    for (int k = 0; k < kSteps; ++k) outline_.emplace_back(CameraPixel(1, double(k) / kSteps));
    for (int k = kSteps; k > 0; --k) outline_.emplace_back(CameraPixel(double(k) / kSteps, 1));
    for (int k = kSteps; k > 0; --k) outline_.emplace_back(CameraPixel(0, double(k) / kSteps));
  }

  bool valid() const { return scale_ > 0; }
  // Content pixels per camera pixel.
  double scale() const { return scale_; }
  // The camera pixel of a content coordinate, bilinearly between the grid's nodes.
  cv::Point2d CameraPixel(double u, double v) const {
    const double x = (border_ + (1 - 2 * border_) * std::clamp(u, 0.0, 1.0)) * (columns_ - 1),
                 y = (border_ + (1 - 2 * border_) * std::clamp(v, 0.0, 1.0)) * (rows_ - 1);
    const int i = std::min(static_cast<int>(x), columns_ - 2),
              j = std::min(static_cast<int>(y), rows_ - 2);
    const double fx = x - i, fy = y - j;
    return (Node(i, j) * (1 - fx) + Node(i + 1, j) * fx) * (1 - fy) +
           (Node(i, j + 1) * (1 - fx) + Node(i + 1, j + 1) * fx) * fy;
  }
  // Signed distance in camera pixels of a camera position to the outline of what the content
  // covers: positive inside.
  double Inside(const cv::Point2d& camera) const {
    return cv::pointPolygonTest(outline_, cv::Point2f(camera), true);
  }

 private:
  cv::Point2d Node(int32_t i, int32_t j) const {
    return nodes_[static_cast<size_t>(j * columns_ + i)];
  }

  double border_;
  int32_t columns_ = 0, rows_ = 0;
  std::vector<cv::Point2d> nodes_;
  std::vector<cv::Point2f> outline_;
  double scale_ = 0;
};

// The record's projector-to-camera map as the output draws it: per projector pixel the
// normalised camera position and 1 where valid (CV_32FC3). A camera-map record with a homography
// keeps in plane 0 of its projector image the displacement from the homography's mapping: the
// map is the two composed, as the output composes them; otherwise plane 0 is the map itself.
inline cv::Mat ProjectorMap(const lw::SLWCalibData& record) {
  const lw::SLWImage& map = record.PrjBmp;
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&map, 0);
  const int32_t w = map.desc.Width, h = map.desc.Height;
  if (plane == nullptr || w < 1 || h < 1 || map.desc.ChnPerPx < 3) return cv::Mat();
  cv::Mat out(h, w, CV_32FC3);
  if (record.MethDesc.tCorrGeom != 2 || record.LoD0Plane.bFilled == 0) {
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(out.ptr<float>(y), plane->data + size_t(y) * map.desc.BytPerLn,
                  size_t(w) * 3 * sizeof(float));
    }
    return out;
  }
  const lw::SLWImageBuffer* fourth =
      map.planes.count > 3 ? lw::SLWImage::GetPlane(&map, 3) : nullptr;
  lw::SLWImage composed;
  if (!lw::ComposeSecondMapping(map, plane,
                                fourth != nullptr && fourth->state == 1 ? fourth : nullptr,
                                record.LoD0Plane, &composed)) {
    return cv::Mat();
  }
  const auto* pixels = lw::SLWImage::GetFirstPlane(&composed)->data;
  const int32_t line = composed.desc.BytPerLn;
  for (int32_t y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const float*>(pixels + size_t(y) * line);
    auto* row = out.ptr<cv::Vec3f>(y);
    for (int32_t x = 0; x < w; ++x) row[x] = {in[4 * x], in[4 * x + 1], in[4 * x + 2]};
  }
  return out;
}

// Which projector pixels the map gives a camera position (CV_8U, 255 where valid).
inline cv::Mat MapValidity(const cv::Mat& map) {
  if (map.empty()) return cv::Mat();
  std::vector<cv::Mat> channels;
  cv::split(map, channels);
  return channels[2] > 0.5f;
}

// A test pattern of soft white dots on black, one every spacing content pixels, each a Gaussian
// of sigma pixels out to three sigma.
struct DotPattern {
  cv::Mat image;                  // 8-bit BGR
  std::vector<cv::Point2d> dots;  // centres in content pixels (the first pixel's centre 0, 0)
  int32_t spacing = 0;
  int32_t radius = 0;
};

inline DotPattern MakeDotPattern(int32_t width, int32_t height, int32_t spacing = 48,
                                 double sigma = 2.0) {
  DotPattern pattern;
  pattern.spacing = spacing;
  pattern.radius = static_cast<int32_t>(std::ceil(3 * sigma));
  pattern.image = cv::Mat(height, width, CV_8UC3, cv::Scalar::all(0));
  // The first dot lies nearer the top left corner than the last one to the bottom right, so
  // that a picture turned over does not show the dots where they belong.
  const int32_t first = spacing / 2 - 4;
  for (int32_t y = first; y < height; y += spacing) {
    for (int32_t x = first; x < width; x += spacing) {
      pattern.dots.emplace_back(x, y);
      for (int32_t dy = -pattern.radius; dy <= pattern.radius; ++dy) {
        for (int32_t dx = -pattern.radius; dx <= pattern.radius; ++dx) {
          if (x + dx < 0 || y + dy < 0 || x + dx >= width || y + dy >= height) continue;
          const double v = 255 * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
          pattern.image.at<cv::Vec3b>(y + dy, x + dx) =
              cv::Vec3b::all(cv::saturate_cast<uint8_t>(v));
        }
      }
    }
  }
  return pattern;
}

// Where the rig's truth puts each dot of the pattern in the projector's image, for the dots
// whose whole footprint the projector shows: through the record's content rectangle to the
// camera pixel it belongs at, the surface point the camera sees there and the projector pixel
// that lights it.
struct ExpectedDot {
  cv::Point2d wanted;     // camera pixel
  cv::Point2d projector;  // the projector pixel that belongs there
  cv::Point gap;          // a projector pixel between this dot and the next ones (dark)
  cv::Rect window;        // the dot's footprint in the projector's image, with a margin
  double area = 0;        // the footprint's area in projector pixels
};

inline std::vector<ExpectedDot> ExpectDots(const DotPattern& pattern, const ContentRectangle& rect,
                                           const lwos::rig::VirtualRig& rig, size_t projector) {
  const lwos::rig::RigGeometry& g = rig.geometry();
  const double w = pattern.image.cols, h = pattern.image.rows;
  const auto toProjector = [&](cv::Point2d content, cv::Point2d* camera, cv::Point2d* pixel) {
    *camera = rect.CameraPixel((content.x + 0.5) / w, (content.y + 0.5) / h);
    cv::Vec3d surface;
    return g.CameraPixelToSurface(*camera, &surface) &&
           g.SurfaceToProjector(projector, surface, pixel);
  };
  const cv::Rect frame(0, 0, rig.model().projectors[projector].intrinsics.width,
                       rig.model().projectors[projector].intrinsics.height);
  constexpr int32_t kMargin = 3;
  std::vector<ExpectedDot> expected;
  for (const cv::Point2d& dot : pattern.dots) {
    ExpectedDot e;
    cv::Point2d camera, corner;
    if (!toProjector(dot, &e.wanted, &e.projector)) continue;
    const double r = pattern.radius + 1, half = pattern.spacing / 2.0;
    cv::Point2d low = e.projector, high = e.projector;
    bool whole = true;
    for (const cv::Point2d& d :
         {cv::Point2d(-r, -r), cv::Point2d(r, -r), cv::Point2d(-r, r), cv::Point2d(r, r)}) {
      whole = whole && toProjector(dot + d, &camera, &corner);
      low = {std::min(low.x, corner.x), std::min(low.y, corner.y)};
      high = {std::max(high.x, corner.x), std::max(high.y, corner.y)};
    }
    const cv::Rect2d footprint(low, high);
    cv::Point2d gap;
    if (!whole || !toProjector(dot + cv::Point2d(half, half), &camera, &gap)) continue;
    e.gap = cv::Point(static_cast<int>(std::lround(gap.x)), static_cast<int>(std::lround(gap.y)));
    e.window = cv::Rect(cv::Point(static_cast<int>(std::floor(footprint.x)) - kMargin,
                                  static_cast<int>(std::floor(footprint.y)) - kMargin),
                        cv::Point(static_cast<int>(std::ceil(footprint.br().x)) + kMargin + 1,
                                  static_cast<int>(std::ceil(footprint.br().y)) + kMargin + 1));
    e.area = footprint.area();
    if ((e.window & frame) != e.window || !frame.contains(e.gap) || e.area <= 0) continue;
    expected.push_back(e);
  }
  return expected;
}

// True when a presented frame shows the pattern through the calibration (nine in ten dots lit
// at their place, the gaps between them dark), not whatever the output showed before.
inline bool ShowsDots(const cv::Mat& frame, const std::vector<ExpectedDot>& dots) {
  if (dots.empty() || frame.depth() != CV_8U || frame.channels() < 3) return false;
  size_t shown = 0;
  const int n = frame.channels();
  for (const ExpectedDot& d : dots) {
    const cv::Point at(static_cast<int>(std::lround(d.projector.x)),
                       static_cast<int>(std::lround(d.projector.y)));
    if (frame.ptr<uint8_t>(at.y)[at.x * n + 1] >= 96 &&
        frame.ptr<uint8_t>(d.gap.y)[d.gap.x * n + 1] <= 16) {
      ++shown;
    }
  }
  return shown * 10 >= dots.size() * 9;
}

struct OutputLandingError {
  double rms = 0, max = 0;  // content pixels
  cv::Point2d meanOffset;   // content pixels
  size_t samples = 0;
  size_t expected = 0;  // dots the projector shows whole
};

// Each expected dot located in the presented frame (the value-weighted centre of its window;
// dots whose light differs by more than 15% from the median, cut by the map's edge, are left
// out), followed through the rig's truth onto the screen and into the camera, against the
// camera pixel its content pixel belongs at; in content pixels.
inline OutputLandingError MeasureDotLandings(const cv::Mat& frame,
                                             const std::vector<ExpectedDot>& dots,
                                             const ContentRectangle& rect,
                                             const lwos::rig::VirtualRig& rig, size_t projector) {
  OutputLandingError e;
  e.expected = dots.size();
  const lwos::rig::RigGeometry& g = rig.geometry();
  struct Located {
    cv::Point2d offset;
    double lightPerArea;
  };
  std::vector<Located> located;
  for (const ExpectedDot& d : dots) {
    cv::Point2d centre, seen;
    cv::Vec3d surface;
    double mass = 0;
    if (!lwos::rig::LocateSpot(frame, d.window, &centre, &mass) ||
        !g.ProjectorPixelToSurface(projector, centre, &surface) ||
        !g.SurfaceToCamera(surface, &seen)) {
      continue;
    }
    located.push_back({(seen - d.wanted) * rect.scale(), mass / d.area});
  }
  if (located.empty()) return e;
  std::vector<double> light;
  for (const Located& l : located) light.push_back(l.lightPerArea);
  std::nth_element(light.begin(), light.begin() + light.size() / 2, light.end());
  const double median = light[light.size() / 2];
  double sum = 0;
  for (const Located& l : located) {
    if (std::fabs(l.lightPerArea - median) > 0.15 * median) continue;
    const double distance = std::hypot(l.offset.x, l.offset.y);
    sum += distance * distance;
    e.max = std::max(e.max, distance);
    e.meanOffset += l.offset;
    ++e.samples;
  }
  if (e.samples == 0) return e;
  e.rms = std::sqrt(sum / e.samples);
  e.meanOffset /= static_cast<double>(e.samples);
  return e;
}

struct FlatWhiteError {
  double meanInside = 0;          // the light inside the content as a share of uncorrected white
  double maxDeviationInside = 0;  // largest |share - 1|
  double maxOutside = 0;  // outside: the largest light above black, as a share of white less black
  size_t inside = 0, outside = 0;
};

// Flat white through the record, on every eighth projector pixel that lights the screen: the
// rig's noise-free light there against the same projector showing full white, the other
// projectors as they show now. Inside the content: the record's map is valid 8 pixels around
// and the camera sees the point 4 camera pixels inside the content rectangle; outside: the map
// is invalid 8 pixels around, or the point lies 4 camera pixels outside the rectangle or out of
// the camera's sight. Points between are left out (the output's edge is soft there).
inline FlatWhiteError MeasureFlatWhite(const cv::Mat& frame, const cv::Mat& validity,
                                       const ContentRectangle& rect,
                                       const lwos::rig::VirtualRig& rig, size_t projector) {
  FlatWhiteError e;
  constexpr int32_t kMapMargin = 8;
  constexpr double kCameraMargin = 4;
  const cv::Mat kernel =
      cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kMapMargin + 1, 2 * kMapMargin + 1));
  cv::Mat surelyValid, surelyInvalid;
  cv::erode(validity, surelyValid, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, 0);
  cv::dilate(validity, surelyInvalid, kernel);
  std::vector<cv::Mat> shown, white, black;
  for (size_t p = 0; p < rig.projectorCount(); ++p) shown.push_back(rig.LastPresented(p));
  shown[projector] = frame;
  white = black = shown;
  white[projector] = cv::Mat(frame.size(), frame.type(), cv::Scalar::all(255));
  black[projector] = cv::Mat(frame.size(), frame.type(), cv::Scalar::all(0));
  const lwos::rig::RigGeometry& g = rig.geometry();
  double sumInside = 0;
  for (int32_t y = 0; y < frame.rows; y += 8) {
    for (int32_t x = 0; x < frame.cols; x += 8) {
      cv::Vec3d surface;
      if (!g.ProjectorPixelToSurface(projector, cv::Point2d(x, y), &surface)) continue;
      cv::Point2d seen;
      const double depth = g.SurfaceToCamera(surface, &seen) ? rect.Inside(seen) : -1e9;
      const bool mapped = y < validity.rows && x < validity.cols;
      const bool in = mapped && surelyValid.at<uint8_t>(y, x) != 0 && depth >= kCameraMargin;
      const bool out = !mapped || surelyInvalid.at<uint8_t>(y, x) == 0 || depth <= -kCameraMargin;
      if (!in && !out) continue;
      const double light = lwos::rig::ScreenLight(rig, shown, surface);
      const double full = lwos::rig::ScreenLight(rig, white, surface);
      if (in) {
        const double share = light / full;
        sumInside += share;
        e.maxDeviationInside = std::max(e.maxDeviationInside, std::fabs(share - 1));
        ++e.inside;
      } else {
        const double dark = lwos::rig::ScreenLight(rig, black, surface);
        e.maxOutside = std::max(e.maxOutside, (light - dark) / (full - dark));
        ++e.outside;
      }
    }
  }
  if (e.inside > 0) e.meanInside = sumInside / e.inside;
  return e;
}

}  // namespace LWRunTimeEnvironement
