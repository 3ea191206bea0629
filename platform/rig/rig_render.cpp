/*
 * Computes camera frames from what the projectors show. The constructor turns responses, noise and
 * camera gamma into tables; Render first warps each projector's frame into camera pixels, then
 * works through the rows in parallel, where AddProjector sums light and the row loop applies
 * scale, noise and quantisation. The warped buffers are written before the parallel part and only
 * read in it. PredictCode reaches a pixel's value by another way, casting a ray and evaluating the
 * formulas directly.
 */
#include "platform/rig/rig_render.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace lwos::rig {
namespace {

// Must stay a power of two: Render picks a variate by masking the generator's state with
// kNormalCount - 1.
constexpr size_t kNormalCount = 1 << 16;
constexpr int kResponseSteps = 4096;
constexpr int kSigmaSteps = 1024;

// Scrambles a counter so that neighbouring inputs, such as consecutive rows, give unrelated
// results. The unsigned arithmetic is meant to wrap.
uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

// The model is copied and the geometry shared; both must describe the same projectors, since one
// index is used for both.
RigRenderer::RigRenderer(const RigModel& model, std::shared_ptr<const RigGeometry> geometry)
    : model_(model), geometry_(std::move(geometry)) {
  for (const ProjectorModel& p : model_.projectors) {
    std::array<std::array<float, 256>, 3> table{};
    for (int k = 0; k < 3; ++k) {
      const ChannelResponse& r = p.response[static_cast<size_t>(k)];
      for (int v = 0; v < 256; ++v) {
        // Value 0 gives black and 255 gives peak. With the default response, 128 gives 0.003 +
        // 0.997 * 0.2195, about 0.222.
        table[static_cast<size_t>(k)][static_cast<size_t>(v)] =
            static_cast<float>(r.black + (r.peak - r.black) * std::pow(v / 255.0, r.gamma));
      }
    }
    lut_.push_back(table);
    // Remembered so that AddProjector can skip the matrix for an identity mixing.
    mixes_.push_back(cv::norm(p.mixing - cv::Matx33d::eye()) > 1e-12);
  }
  remapped_.resize(model_.projectors.size());
  reduced_.resize(model_.projectors.size());
  if (model_.camera.readNoise > 0 || model_.camera.shotNoise > 0) {
    cv::Mat normals(1, static_cast<int>(kNormalCount), CV_32F);
    cv::RNG rng(model_.camera.seed);
    rng.fill(normals, cv::RNG::NORMAL, 0.0, 1.0);
    normals_.assign(normals.ptr<float>(), normals.ptr<float>() + kNormalCount);
    // The noise's standard deviation by signal: read noise and shot noise.
    const double read = model_.camera.readNoise / 255.0, shot = model_.camera.shotNoise / 255.0;
    // Entry i stands for signal i / 1023. The variances add, so read noise 1.5 and shot noise 2
    // give 1.5 codes in the dark and sqrt(2.25 + 4) = 2.5 at full scale.
    for (int i = 0; i < kSigmaSteps; ++i) {
      const double signal = static_cast<double>(i) / (kSigmaSteps - 1);
      sigma_.push_back(static_cast<float>(std::sqrt(read * read + shot * shot * signal)));
    }
  }
  // With gamma 1 the table stays empty, which tells Render to quantise directly. The extra entry
  // holds signal 1. For gamma 2, step 1024 is signal 0.25 and gives 127.5, rounded to 128.
  if (model_.camera.gamma != 1.0) {
    response_.resize(kResponseSteps + 1);
    for (int i = 0; i <= kResponseSteps; ++i) {
      response_[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(
          255 * std::pow(static_cast<double>(i) / kResponseSteps, 1 / model_.camera.gamma)));
    }
  }
}

double RigRenderer::PrimaryLight(size_t projector, int primary, int value) const {
  const ChannelResponse& r = model_.projectors[projector].response[static_cast<size_t>(primary)];
  return r.black + (r.peak - r.black) * std::pow(value / 255.0, r.gamma);
}

double RigRenderer::SignalScale(const CameraSettings& s) const {
  return s.exposureMs / 10.0 * s.gain * model_.camera.sensitivity;
}

// Clamps before the power, as a negative base would give NaN, and leaves the code unrounded:
// signal 0.25 at gamma 2 is 127.5.
double RigRenderer::ResponseCode(double signal) const {
  return 255 * std::pow(std::clamp(signal, 0.0, 1.0), 1 / model_.camera.gamma);
}

void RigRenderer::Render(const std::vector<cv::Mat>& frames, const CameraSettings& settings,
                         uint64_t frameNumber, cv::Mat* out) {
  const RigGeometry& g = *geometry_;
  const Intrinsics& ci = model_.camera.intrinsics;
  out->create(ci.height, ci.width, CV_8UC3);
  const size_t count = g.projectorCount();
  // One remap per projector, of the camera pixels it reaches only.
  std::vector<const cv::Mat*> shown(count, nullptr);
  for (size_t p = 0; p < count; ++p) {
    const Intrinsics& pi = model_.projectors[p].intrinsics;
    const ProjectorLookup& l = g.lookups()[p];
    // An empty frame fails the type test. A skipped projector keeps its null pointer, which
    // AddProjector takes as nothing presented.
    if (p >= frames.size() || frames[p].type() != CV_8UC4 || frames[p].cols != pi.width ||
        frames[p].rows != pi.height || l.reach.empty()) {
      continue;
    }
    const cv::Mat* source = &frames[p];
    reduced_[p].resize(static_cast<size_t>(l.level));
    // Each pass smooths and halves the last result, so two levels turn 1920 x 1080 into 480 x 270.
    // The linear remap reads only 2 x 2 pixels per sample and would otherwise skip detail. At
    // level 0 the source is the frame itself.
    for (int k = 0; k < l.level; ++k) {
      cv::pyrDown(*source, reduced_[p][static_cast<size_t>(k)]);
      source = &reduced_[p][static_cast<size_t>(k)];
    }
    // The result is as large as the reach rectangle, so its first pixel belongs to camera pixel
    // (reach.x, reach.y).
    cv::remap(*source, remapped_[p], l.mapXY(l.reach), l.mapFrac(l.reach), cv::INTER_LINEAR,
              cv::BORDER_REPLICATE);
    shown[p] = &remapped_[p];
  }
  const float scale = static_cast<float>(SignalScale(settings));
  const float ambient = static_cast<float>(model_.ambient);
  const bool noisy = !normals_.empty();
  const uint64_t seed = model_.camera.seed;
  cv::parallel_for_(cv::Range(0, ci.height), [&](const cv::Range& rows) {
    // Each worker has its own accumulator and writes only its own output rows, so the rows need no
    // lock.
    std::vector<float> acc(static_cast<size_t>(ci.width) * 3);
    for (int y = rows.start; y < rows.end; ++y) {
      const uint8_t* mask = g.screenMask().ptr<uint8_t>(y);
      for (int x = 0; x < ci.width; ++x) {
        const float a = mask[x] != 0 ? ambient : 0.0f;
        acc[3 * x] = acc[3 * x + 1] = acc[3 * x + 2] = a;  // blue, green, red
      }
      for (size_t p = 0; p < count; ++p) AddProjector(p, y, shown[p], acc.data());
      uint8_t* o = out->ptr<uint8_t>(y);
      // The state depends on seed, frame and row, not on how rows are shared among threads. The
      // factor 65536 keeps frames apart, as rows stay below it. The lowest bit is set because the
      // xorshift below would stay at zero forever.
      uint32_t state = static_cast<uint32_t>(SplitMix(
                           seed ^ SplitMix(frameNumber * 65536 + static_cast<uint64_t>(y)))) |
                       1;
      for (int i = 0; i < ci.width * 3; ++i) {
        float v = acc[static_cast<size_t>(i)] * scale;
        if (noisy) {
          state ^= state << 13;
          state ^= state >> 17;
          state ^= state << 5;
          // Only the table index is clamped here. The signal keeps its excess, so an overexposed
          // 1.5 still reads full scale after a little negative noise.
          const int step = static_cast<int>(std::clamp(v, 0.0f, 1.0f) * (kSigmaSteps - 1));
          v += sigma_[static_cast<size_t>(step)] * normals_[state & (kNormalCount - 1)];
        }
        v = std::clamp(v, 0.0f, 1.0f);
        // Adding 0.5 rounds to nearest: signal 1 gives 255.5, cut to 255, or table index 4096, the
        // last entry.
        o[i] = response_.empty() ? static_cast<uint8_t>(v * 255.0f + 0.5f)
                                 : response_[static_cast<size_t>(v * kResponseSteps + 0.5f)];
      }
    }
  });
}

void RigRenderer::AddProjector(size_t p, int y, const cv::Mat* shown, float* acc) const {
  const ProjectorLookup& l = geometry_->lookups()[p];
  if (y < l.reach.y || y >= l.reach.y + l.reach.height) return;
  // The light map is indexed by whole camera coordinates, the warped frame by coordinates within
  // the reach.
  const float* light = l.light.ptr<float>(y);
  const auto& t = lut_[p];
  const int x0 = l.reach.x, x1 = l.reach.x + l.reach.width;
  if (shown == nullptr) {
    // Nothing presented: the projector shows black, its black-level light.
    for (int x = x0; x < x1; ++x) {
      acc[3 * x] += light[x] * t[2][0];
      acc[3 * x + 1] += light[x] * t[1][0];
      acc[3 * x + 2] += light[x] * t[0][0];
    }
    return;
  }
  // Shifted back by x0 pixels of 4 bytes so that camera column x indexes it directly: with x0 =
  // 100, px[400] is the first byte of the warped row.
  const uint8_t* px = shown->ptr<uint8_t>(y - l.reach.y) - 4 * x0;
  if (!mixes_[p]) {
    for (int x = x0; x < x1; ++x) {
      const float f = light[x];
      acc[3 * x] += f * t[2][px[4 * x]];
      acc[3 * x + 1] += f * t[1][px[4 * x + 1]];
      acc[3 * x + 2] += f * t[0][px[4 * x + 2]];
    }
    return;
  }
  const cv::Matx33d& m = model_.projectors[p].mixing;
  for (int x = x0; x < x1; ++x) {
    const float f = light[x];
    // Pixels and accumulators run blue, green, red, but tables and matrix run red, green, blue;
    // hence table 2 for byte 0 and matrix row 2 for the blue sum.
    const double lb = t[2][px[4 * x]], lg = t[1][px[4 * x + 1]], lr = t[0][px[4 * x + 2]];
    acc[3 * x] += f * static_cast<float>(m(2, 0) * lr + m(2, 1) * lg + m(2, 2) * lb);
    acc[3 * x + 1] += f * static_cast<float>(m(1, 0) * lr + m(1, 1) * lg + m(1, 2) * lb);
    acc[3 * x + 2] += f * static_cast<float>(m(0, 0) * lr + m(0, 1) * lg + m(0, 2) * lb);
  }
}

cv::Vec3d RigRenderer::PredictCode(const std::vector<cv::Vec3b>& flat, const CameraSettings& s,
                                   const cv::Point& pixel) const {
  const RigGeometry& g = *geometry_;
  const cv::Vec3d d = g.camera().Ray(pixel);
  double t = 0;
  cv::Vec3d normal;
  // A ray that misses the screen reads 0, without ambient light.
  if (!g.screen().Intersect(g.camera().position(), d, 0, &t, &normal)) return {0, 0, 0};
  const cv::Vec3d point = g.camera().position() + d * t;
  cv::Vec3d rgb(model_.ambient, model_.ambient, model_.ambient);
  for (size_t p = 0; p < g.projectorCount(); ++p) {
    cv::Point2d at;
    if (!g.SurfaceToProjector(p, point, &at)) continue;
    // A projector without an entry in flat counts as showing value 0.
    const cv::Vec3b bgr = p < flat.size() ? flat[p] : cv::Vec3b(0, 0, 0);
    const cv::Vec3d primaries(PrimaryLight(p, 0, bgr[2]), PrimaryLight(p, 1, bgr[1]),
                              PrimaryLight(p, 2, bgr[0]));
    rgb += (model_.projectors[p].mixing * primaries) * g.LightFactor(p, point, normal);
  }
  const double scale = SignalScale(s);
  return {ResponseCode(rgb[2] * scale), ResponseCode(rgb[1] * scale), ResponseCode(rgb[0] * scale)};
}

}  // namespace lwos::rig
