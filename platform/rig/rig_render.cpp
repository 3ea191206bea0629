#include "platform/rig/rig_render.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace lwos::rig {
namespace {

constexpr size_t kNormalCount = 1 << 16;
constexpr int kResponseSteps = 4096;

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

RigRenderer::RigRenderer(const RigModel& model, std::shared_ptr<const RigGeometry> geometry)
    : model_(model), geometry_(std::move(geometry)) {
  for (const ProjectorModel& p : model_.projectors) {
    std::array<std::array<float, 256>, 3> table{};
    for (int k = 0; k < 3; ++k) {
      const ChannelResponse& r = p.response[static_cast<size_t>(k)];
      for (int v = 0; v < 256; ++v) {
        table[static_cast<size_t>(k)][static_cast<size_t>(v)] =
            static_cast<float>(r.black + (r.peak - r.black) * std::pow(v / 255.0, r.gamma));
      }
    }
    lut_.push_back(table);
    mixes_.push_back(cv::norm(p.mixing - cv::Matx33d::eye()) > 1e-12);
  }
  remapped_.resize(model_.projectors.size());
  reduced_.resize(model_.projectors.size());
  if (model_.camera.readNoise > 0 || model_.camera.shotNoise > 0) {
    cv::Mat normals(1, static_cast<int>(kNormalCount), CV_32F);
    cv::RNG rng(model_.camera.seed);
    rng.fill(normals, cv::RNG::NORMAL, 0.0, 1.0);
    normals_.assign(normals.ptr<float>(), normals.ptr<float>() + kNormalCount);
  }
  if (model_.camera.gamma != 1.0) {
    response_.resize(kResponseSteps + 1);
    for (int i = 0; i <= kResponseSteps; ++i) {
      response_[static_cast<size_t>(i)] = static_cast<uint8_t>(
          std::lround(255 * std::pow(static_cast<double>(i) / kResponseSteps, 1 / model_.camera.gamma)));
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

double RigRenderer::ResponseCode(double signal) const {
  return 255 * std::pow(std::clamp(signal, 0.0, 1.0), 1 / model_.camera.gamma);
}

void RigRenderer::Render(const std::vector<cv::Mat>& frames, const CameraSettings& settings,
                         uint64_t frameNumber, cv::Mat* out) {
  const RigGeometry& g = *geometry_;
  const Intrinsics& ci = model_.camera.intrinsics;
  out->create(ci.height, ci.width, CV_8UC3);
  const size_t count = g.projectorCount();
  std::vector<const cv::Mat*> shown(count, nullptr);
  for (size_t p = 0; p < count; ++p) {
    const Intrinsics& pi = model_.projectors[p].intrinsics;
    if (p >= frames.size() || frames[p].type() != CV_8UC4 || frames[p].cols != pi.width ||
        frames[p].rows != pi.height) {
      continue;
    }
    const ProjectorLookup& l = g.lookups()[p];
    const cv::Mat* source = &frames[p];
    reduced_[p].resize(static_cast<size_t>(l.level));
    for (int k = 0; k < l.level; ++k) {
      cv::pyrDown(*source, reduced_[p][static_cast<size_t>(k)]);
      source = &reduced_[p][static_cast<size_t>(k)];
    }
    cv::remap(*source, remapped_[p], l.mapXY, l.mapFrac, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    shown[p] = &remapped_[p];
  }
  const float scale = static_cast<float>(SignalScale(settings));
  const float ambient = static_cast<float>(model_.ambient);
  const double read = model_.camera.readNoise / 255.0, shot = model_.camera.shotNoise / 255.0;
  const bool noisy = !normals_.empty();
  const uint64_t seed = model_.camera.seed;
  cv::parallel_for_(cv::Range(0, ci.height), [&](const cv::Range& rows) {
    std::vector<const float*> light(count);
    std::vector<const uint8_t*> pixels(count);
    for (int y = rows.start; y < rows.end; ++y) {
      for (size_t p = 0; p < count; ++p) {
        light[p] = g.lookups()[p].light.ptr<float>(y);
        pixels[p] = shown[p] != nullptr ? shown[p]->ptr<uint8_t>(y) : nullptr;
      }
      const uint8_t* mask = g.screenMask().ptr<uint8_t>(y);
      uint8_t* o = out->ptr<uint8_t>(y);
      uint32_t state = static_cast<uint32_t>(SplitMix(seed ^ SplitMix(frameNumber * 65536 + y))) | 1;
      for (int x = 0; x < ci.width; ++x) {
        float b = 0, gr = 0, r = 0;
        if (mask[x] != 0) b = gr = r = ambient;
        for (size_t p = 0; p < count; ++p) {
          const float f = light[p][x];
          if (f <= 0) continue;
          const auto& t = lut_[p];
          const uint8_t* px = pixels[p] != nullptr ? pixels[p] + 4 * x : nullptr;
          const float lr = t[0][px != nullptr ? px[2] : 0];
          const float lg = t[1][px != nullptr ? px[1] : 0];
          const float lb = t[2][px != nullptr ? px[0] : 0];
          if (mixes_[p]) {
            const cv::Matx33d& m = model_.projectors[p].mixing;
            r += f * static_cast<float>(m(0, 0) * lr + m(0, 1) * lg + m(0, 2) * lb);
            gr += f * static_cast<float>(m(1, 0) * lr + m(1, 1) * lg + m(1, 2) * lb);
            b += f * static_cast<float>(m(2, 0) * lr + m(2, 1) * lg + m(2, 2) * lb);
          } else {
            r += f * lr;
            gr += f * lg;
            b += f * lb;
          }
        }
        const float signal[3] = {b * scale, gr * scale, r * scale};
        for (int c = 0; c < 3; ++c) {
          float s = signal[c];
          if (noisy) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double sigma = std::sqrt(read * read + shot * shot * std::max(s, 0.0f));
            s += static_cast<float>(sigma) * normals_[state & (kNormalCount - 1)];
          }
          s = std::clamp(s, 0.0f, 1.0f);
          o[3 * x + c] = response_.empty()
                             ? static_cast<uint8_t>(s * 255.0f + 0.5f)
                             : response_[static_cast<size_t>(s * kResponseSteps + 0.5f)];
        }
      }
    }
  });
}

cv::Vec3d RigRenderer::PredictCode(const std::vector<cv::Vec3b>& flat, const CameraSettings& s,
                                   const cv::Point& pixel) const {
  const RigGeometry& g = *geometry_;
  const cv::Vec3d d = g.camera().Ray(pixel);
  double t = 0;
  cv::Vec3d normal;
  if (!g.screen().Intersect(g.camera().position(), d, 0, &t, &normal)) return {0, 0, 0};
  const cv::Vec3d point = g.camera().position() + d * t;
  cv::Vec3d rgb(model_.ambient, model_.ambient, model_.ambient);
  for (size_t p = 0; p < g.projectorCount(); ++p) {
    cv::Point2d at;
    if (!g.SurfaceToProjector(p, point, &at)) continue;
    const cv::Vec3b bgr = p < flat.size() ? flat[p] : cv::Vec3b(0, 0, 0);
    const cv::Vec3d primaries(PrimaryLight(p, 0, bgr[2]), PrimaryLight(p, 1, bgr[1]),
                              PrimaryLight(p, 2, bgr[0]));
    rgb += (model_.projectors[p].mixing * primaries) * g.LightFactor(p, point, normal);
  }
  const double scale = SignalScale(s);
  return {ResponseCode(rgb[2] * scale), ResponseCode(rgb[1] * scale), ResponseCode(rgb[0] * scale)};
}

}  // namespace lwos::rig
