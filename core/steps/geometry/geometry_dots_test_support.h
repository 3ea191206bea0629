#pragma once
// The dot method's test scenes: a measurement state with strips over the projector, the strip
// indices of every camera pixel from a known camera-to-projector mapping, and step services
// whose camera turns the shown pattern into a binarised frame through a camera model the test
// gives (a homography, or the virtual rig).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/images/pixel_formats.h"
#include "core/steps/geometry/geometry_dots.h"
#include "core/steps/geometry/geometry_measure.h"
#include "core/steps/geometry/strip_partition.h"

namespace lw::dots_testing {

// Distances measured against a truth: their RMS and the largest.
struct Distances {
  double sum = 0, worst = 0;
  int64_t n = 0;
  void Add(double d) {
    sum += d * d;
    worst = std::max(worst, d);
    ++n;
  }
  double Rms() const { return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : INFINITY; }
};

// The strips of one axis as the coarse sweeps list them (entry 0 empty).
inline void FillStrips(SLWArray<SLWStripEntry>* list, int32_t length, bool xAxis, int32_t margin) {
  const LWRunTimeEnvironement::SLWStripPartition part =
      LWRunTimeEnvironement::ComputeStripPartition(length, 1.0f);
  list->Init();
  list->PushBack(SLWStripEntry{});
  float start = 0;
  for (int32_t k = 0; k < part.count; ++k) {
    const float width = static_cast<float>(part.width + (k < part.remainder ? 1 : 0));
    SLWStripEntry e;
    (xAxis ? e.x : e.y) = start;
    e.innerStart = std::min(start + margin, static_cast<float>(length - 1));
    e.innerEnd = std::max(0.0f, start + width - margin);
    list->PushBack(e);
    start += width;
  }
}

// The strip (1-based) holding projector coordinate v; 0 outside.
inline int32_t StripOf(const SLWArray<SLWStripEntry>& list, bool xAxis, double v) {
  for (int32_t k = list.count - 1; k >= 1; --k) {
    if (v >= (xAxis ? list.data[k].x : list.data[k].y)) return k;
  }
  return 0;
}

inline void MakeImage(SLWImage* image, int32_t w, int32_t h, int32_t format, int32_t planes = 1) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "test", w, h, format, planes, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
}

inline cv::Mat Plane(SLWImage* image, int type, int32_t plane = 0) {
  SLWImageBuffer* p = SLWImage::GetPlane(image, plane);
  return cv::Mat(image->desc.Height, image->desc.Width, type, p->data, image->desc.BytPerLn);
}

// A measurement state over a projector and a camera; toProjector gives the projector position
// a camera pixel sees (false: none).
using CameraToProjector = std::function<bool(double x, double y, cv::Point2d* p)>;
inline void PrepareMeasure(SLWGeomMeasure* m, int32_t pw, int32_t ph, int32_t cw, int32_t ch,
                           const CameraToProjector& toProjector, int32_t margin = 3) {
  m->projectorWidth = pw;
  m->projectorHeight = ph;
  m->cameraWidth = cw;
  m->cameraHeight = ch;
  m->geomParam.SetDefaults();
  m->bDotGridAnalysis = 1;
  FillStrips(&m->stripsX, pw, true, margin);
  FillStrips(&m->stripsY, ph, false, margin);
  const size_t pixels = static_cast<size_t>(cw) * ch;
  m->stripIndexX.assign(pixels, SLWStripIndex{});
  m->stripIndexY.assign(pixels, SLWStripIndex{});
  m->accumulators.assign(pixels, SLWGeomAccumulator{});
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      cv::Point2d p;
      if (!toProjector(x, y, &p) || p.x < 0 || p.y < 0 || p.x >= pw || p.y >= ph) continue;
      const size_t i = static_cast<size_t>(y) * cw + x;
      m->stripIndexX[i].strip = StripOf(m->stripsX, true, p.x);
      m->stripIndexY[i].strip = StripOf(m->stripsY, false, p.y);
      // The fine sweeps' sums as an exact measurement would leave them.
      m->accumulators[i] = {0.0f, static_cast<float>(p.y), static_cast<float>(p.x), 1.0f, 1.0f};
    }
  }
  MakeImage(&m->cameraToProjector, cw, ch, LW_PF_FLOAT_RGB);
  MakeImage(&m->projectorToCamera, pw, ph, LW_PF_FLOAT_RGB);
}

// Step services with a test camera: Capture turns the shown pattern (8-bit, projector size)
// into the camera's float grey frame; the frame is binarised at half its lit level.
class TestServices : public IGeomStepServices {
 public:
  using Capture = std::function<cv::Mat(const cv::Mat& pattern)>;
  using Renderer = std::function<int(SLWMapRenderRequest*)>;
  TestServices(SLWGeomMeasure* measure, Capture capture) : m_(measure), capture_(capture) {}

  int ShowPatternImage() override {
    ++shown;
    return failShow ? 0 : 1;
  }
  int ShowGrey(int32_t level) override {
    lastGrey = level;
    return 1;
  }
  int ShowProgressPicture() override {
    ++progressPictures;
    return 1;
  }
  int UpdateProgressPicture(int32_t done, int32_t total) override {
    progressDone = done;
    progressTotal = total;
    return 1;
  }
  int CaptureFrame(GeomCapture kind, int*) override {
    EXPECT_EQ(kind, GeomCapture::kDots);
    cv::Mat pattern = Plane(&m_->pattern, CV_8UC1);
    const cv::Mat frame = capture_(pattern);  // 0..1 float
    MakeImage(&m_->averaged, frame.cols, frame.rows, LW_PF_FLOAT_GREY);
    frame.copyTo(Plane(&m_->averaged, CV_32FC1));
    MakeImage(&m_->binarised, frame.cols, frame.rows, LW_PF_FLOAT_GREY);
    cv::Mat bin = Plane(&m_->binarised, CV_32FC1);
    cv::Mat lit = frame >= threshold;
    lit.convertTo(bin, CV_32F, 1.0 / 255.0);
    ++captures;
    return 1;
  }
  int ArmCameraSettle() override {
    ++settles;
    return 1;
  }
  void StopCamera() override { ++stops; }
  int RenderCalibMap(SLWMapRenderRequest* request) override {
    ++renders;
    kinds.push_back(request->kind);
    return renderer ? renderer(request) : 1;
  }
  int RaiseProgress(int32_t) override { return 1; }
  int WriteEndStatus() override {
    ++endStatus;
    return 1;
  }
  LWRunTimeEnvironement::CLWInterOb* SessionLink() override { return link; }
  void AdvanceWorkflowStep() override { ++advanced; }

  // Runs the dot phase until it reports done (1), the next workflow step (0 after an advance)
  // or a failure.
  int RunPhase(int* error) {
    for (int i = 0; i < 10; ++i) {
      const int r = RunDotPhase(m_, this, error);
      if (r != 0 || advanced > 0) return r;
    }
    return -2;
  }

  float threshold = 0.5f;
  bool failShow = false;
  Renderer renderer;
  LWRunTimeEnvironement::CLWInterOb* link = nullptr;
  int shown = 0, captures = 0, settles = 0, stops = 0, renders = 0, endStatus = 0, advanced = 0;
  int progressPictures = 0, progressDone = 0, progressTotal = 0;
  int32_t lastGrey = -1;
  std::vector<int32_t> kinds;

 private:
  SLWGeomMeasure* m_;
  Capture capture_;
};

}  // namespace lw::dots_testing
