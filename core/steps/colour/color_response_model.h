#pragma once
// The multi-level colour response of the colour step: the grey levels it projects, and from the
// averaged camera captures of every level a linear response per camera pixel and channel between
// two well separated levels, a common target brightness (the colour cut), and per display pixel
// the projector level that reaches the target and an ambient factor.
//
// Images: level means and deviations, the camera-sample image and the display map hold three
// float channels per pixel (pixel format 6); the camera-to-display map is plane 3 of the camera
// map (display x, y in 0..1 and validity).
#include <cstdint>
#include <functional>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/runtime/base/array.h"

namespace lw {

// The response of one camera pixel's channel (28 bytes).
struct SLWColorSample {
  int32_t kind = 0;      // 0 none, 1 zero slope, 3 slope valid (bits 0 and 1 are tested)
  int32_t reserved = 0;  // 0
  float slope = 1.0f;    // projector level per camera unit between the two fitted levels
  float signalDiff = 0.0f;
  float dimMean = 0.0f;
  float dimLevel = 0.0f;
  int32_t flags = 0;
};
static_assert(sizeof(SLWColorSample) == 28);

// Sample flags.
inline constexpr int32_t kColorBlackOnly = 0x1;      // bright level not distinguishable from black
inline constexpr int32_t kColorSaturated = 0x2;      // no unsaturated level
inline constexpr int32_t kColorNoDimLevel = 0x8;     // no usable dim level
inline constexpr int32_t kColorOutsideMap = 0x10;    // outside the camera-to-display map
inline constexpr int32_t kColorSomeUnusable = 0x20;  // some channels of the pixel unusable
inline constexpr int32_t kColorAllUnusable = 0x40;   // all channels unusable

// The grey levels of the multi-level method, brightest first, from the projector level b, the
// level step s (brightDlt) and the count below b (qImgToB); *bIndex is b's place. 1; 0 when s is
// below 1e-7 (levels emptied); -1 without memory.
int BuildColorLevels(float b, float s, int32_t q, SLWArray<float>* levels, int32_t* bIndex);

struct SLWColorModelParams {
  float minCamCtrlDiff = 10.0f / 255.0f;  // smallest camera difference between the fitted levels
  float fCamColorCut = 2.0f;
  float fPrjKell = 1.0f;
  int32_t tCorrAmb = 4;  // the ambient model, 1..4
};

struct SLWColorModelStats {
  float meanSlope = 1.0f;
  float meanMaxDark = 0.0f;
  float meanMeanDark = 0.0f;
  float minValueMean = 0.0f;  // m_w
  float minValueDev = 0.0f;   // s_w
};

class SLWColorResponseModel {
 public:
  static constexpr int32_t kChannels = 3;
  // Planes of the camera-sample image.
  static constexpr int32_t kMapPlane = 0;
  static constexpr int32_t kLevelPlane = 1;
  static constexpr int32_t kValuePlane = 2;
  static constexpr int32_t kDarkPlane = 3;

  SLWColorModelParams params;
  SLWColorModelStats stats;
  std::vector<SLWColorSample> samples;  // pixel-then-channel order
  SLWImage sampleImage;                 // camera size, four planes
  SLWImage displayMap;                  // display size: level means, ambient factors, flags

  // Fits every camera pixel and channel (the per-sample fit and the channel completion) from the
  // level means and deviations (one one-plane image each, brightest level first) and the
  // camera-to-display map plane. bIndex is the projector level's place in levels. 1; -1 when an
  // image does not match the first mean or memory runs out.
  int FitSamples(const SLWArray<float>& levels, int32_t bIndex,
                 const std::vector<const SLWImage*>& means,
                 const std::vector<const SLWImage*>& deviations, const SLWImage* cameraMap,
                 int32_t mapPlane);
  // Brings every usable pixel to the common target brightness and raises the level plane to
  // fPrjKell. 1, or 0 before FitSamples.
  int ApplyColorCut();
  // Accumulates the level plane and the ambient factor per display pixel into the display map
  // (width x height). 1; -1 when no pixel gives a positive ambient factor or memory runs out.
  int AccumulateDisplayMap(int32_t width, int32_t height);
  // Has the display output complete planes 0 and 1 of the display map (complete returns 1 on
  // success); a failed first completion clamps both planes to 0..1, a failed second plane 1.
  // progress runs between the two. 1.
  int CompleteDisplayMap(const std::function<int(int32_t plane)>& complete,
                         const std::function<void()>& progress);

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  void CompletePixelChannels(int64_t pixel);
};

}  // namespace lw
