// Blend weights of a display compound on a full camera frame: two displays side by side,
// 1920 x 1080 coverage images and point maps, ramps by distance (kind 1). The reference does the
// same maths with plain OpenCV calls on whole images: masks by matrix operations, the exact L2
// distance transform on the border mask, the 33 x 33 masked mean as two box filters, and remap
// through the point maps. Both are checked to agree away from the coverage edges before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/imaging/analysis/compound_blend_weights.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"

namespace {

// Builds one synthetic scene of two displays and times two ways of turning it into weights and
// attenuation. SharedRig holds the inputs for both benchmarks, and ComputeBlendWeightMaps writes
// its results into that rig's display nodes, while Reference keeps its own. The reference
// benchmark runs both once and goes on to the timed loop only if Disagreement stays under the
// limit. Masks and ramps are worked out in camera pixels; the remap at the end goes over to
// projector pixels.
constexpr int kWidth = 1920, kHeight = 1080;
// Camera columns and rows lit by each display (its projector pixels spread over them).
constexpr int kLeft[2] = {0, 820};
constexpr int kLitWidth = 1100, kTop = 40, kLitHeight = 1000;

cv::Mat PlaneMat(lw::SLWImage* image, int i) {
  return lw::AnalysisPlaneMat(image, i);
}

struct Rig {
  std::vector<std::unique_ptr<lw::SLWImage>> images;
  lw::SLWImageList coverages, pointMaps;
  lw::SLWCalibData compound;

  lw::SLWImage* Make(int format) {
    images.push_back(std::make_unique<lw::SLWImage>());
    lw::CreateAnalysisImage(images.back().get(), kWidth, kHeight, format, 1, 1);
    return images.back().get();
  }

  Rig() {
    for (int d = 0; d < 2; ++d) {
      lw::SLWImage* c = Make(lw::LW_PF_FLOAT_RGB);
      lw::SLWImage* p = Make(lw::LW_PF_FLOAT_RGB);
      coverages.PushBack(c);
      pointMaps.PushBack(p);
      compound.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
      cv::Mat cm = PlaneMat(c, 0), pm = PlaneMat(p, 0);
      // A soft-edged coverage: 1 inside, falling off over the outer four pixels.
      for (int y = kTop; y < kTop + kLitHeight; ++y) {
        auto* row = cm.ptr<cv::Vec3f>(y);
        for (int x = kLeft[d]; x < kLeft[d] + kLitWidth; ++x) {
          // Counts pixels to the nearest lit border, 0 on the outermost one: 0 to 3 give 0.2, 0.4,
          // 0.6 and 0.8, and from 4 on the coverage is 1.
          const int edge = std::min(
              {x - kLeft[d], kLeft[d] + kLitWidth - 1 - x, y - kTop, kTop + kLitHeight - 1 - y});
          row[x][2] = edge >= 4 ? 1.0f : 0.2f * static_cast<float>(edge + 1);
        }
      }
      for (int y = 0; y < kHeight; ++y) {
        auto* row = pm.ptr<cv::Vec3f>(y);
        for (int x = 0; x < kWidth; ++x) {
          // The pixel centre is spread over the lit area and then divided by the frame size: x = 0
          // of display 1 lands at 820 + 0.5 * 1100 / 1920 = 820.29. Run and Disagreement multiply
          // by the frame size again.
          const float cx = kLeft[d] + (x + 0.5f) * kLitWidth / kWidth;
          const float cy = kTop + (y + 0.5f) * kLitHeight / kHeight;
          row[x] = {cx / kWidth, cy / kHeight, 1.0f};
        }
      }
    }
  }
};

// The reference: the same weights through whole-image OpenCV calls.
struct Reference {
  cv::Mat weights[2], attenuation[2];

  void Run(Rig& rig) {
    cv::Mat t[2], covered[2];
    for (int d = 0; d < 2; ++d) {
      cv::Mat c;
      cv::extractChannel(PlaneMat(rig.coverages.data[d], 0), c, 2);
      // Only full coverage passes, as the soft edge stops at 0.8, so display 0 keeps columns 4 to
      // 1095 and display 1 columns 824 to 1915. The mask holds 255, hence the scale to 1.0 below.
      cv::compare(c, 0.85, covered[d], cv::CMP_GT);
      covered[d].convertTo(t[d], CV_32F, 1.0 / 255.0);
    }
    cv::Mat overlap = covered[0] & covered[1];
    cv::Mat near;
    // An empty kernel means 3 x 3, so this grows the overlap by one pixel and lets the border
    // below pick just the pixels that touch it.
    cv::dilate(overlap, near, cv::Mat());
    cv::Mat overlapWeight;
    overlap.convertTo(overlapWeight, CV_32F, 1.0 / 255.0);
    cv::Mat counts;
    cv::boxFilter(overlapWeight, counts, CV_32F, cv::Size(33, 33), cv::Point(-1, -1), false,
                  cv::BORDER_CONSTANT);
    cv::Mat r[2], sum;
    for (int d = 0; d < 2; ++d) {
      // The border lies where this display ends inside the other one's light: column 1096 for
      // display 0. Its distance is 1 at column 1095 and rises to 272 at column 824, so the weight
      // fades towards the display's own end.
      const cv::Mat border = covered[1 - d] & ~covered[d] & near;
      cv::Mat distance;
      cv::distanceTransform(~border, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
      cv::Mat ramp(kHeight, kWidth, CV_32F, cv::Scalar(1.0));
      distance.copyTo(ramp, overlap);
      cv::Mat sums;
      cv::boxFilter(ramp.mul(overlapWeight), sums, CV_32F, cv::Size(33, 33), cv::Point(-1, -1),
                    false, cv::BORDER_CONSTANT);
      cv::Mat mean = sums / counts;
      // The mean may only lower the ramp: for display 0 at column 824 the window averages 272 down
      // to 256, so 264 replaces 272, while at column 1095 the mean of 9 is above 1 and the ramp
      // stays.
      cv::Mat lower = overlap & (counts > 3.5) & (mean < ramp);
      mean.copyTo(ramp, lower);
      r[d] = t[d].mul(ramp);
    }
    sum = r[0] + r[1];
    cv::Mat n = t[0] + t[1];
    cv::Mat a(kHeight, kWidth, CV_32F, cv::Scalar(0));
    // n counts the displays on a pixel, so the attenuation is 1 where one covers it, 0 where both
    // do, and stays 0 where none does.
    cv::Mat(2.0f - n).copyTo(a, n > 0.5);
    for (int d = 0; d < 2; ++d) {
      cv::Mat channels[3];
      cv::split(PlaneMat(rig.pointMaps.data[d], 0), channels);
      cv::Mat mapX = channels[0] * kWidth, mapY = channels[1] * kHeight;
      cv::Mat rs, ss, as;
      cv::remap(r[d], rs, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      cv::remap(sum, ss, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      cv::remap(a, as, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      cv::Mat w;
      // Dividing by the sum makes the two displays' weights add up to 1 at one camera position: at
      // column 960 the ramps are 136 and 137, so display 0 gets 136 / 273, about 0.498.
      cv::divide(rs, ss, w);
      const cv::Mat three[3] = {w, w, w}, att[3] = {as, as, as};
      cv::merge(three, 3, weights[d]);
      cv::merge(att, 3, attenuation[d]);
    }
  }
};

// Largest difference of the weights at projector pixels that land 6 or more camera pixels from
// every coverage edge.
double Disagreement(Rig& rig, Reference& ref) {
  double worst = 0;
  lw::SLWCalibDisplayNode* node = rig.compound.ScatterCalib.head;
  for (int d = 0; d < 2; ++d, node = node->next) {
    const cv::Mat ours = PlaneMat(&node->calibBMP, 0), oursA = PlaneMat(&node->calibBMP, 1);
    const cv::Mat pm = PlaneMat(rig.pointMaps.data[d], 0);
    for (int y = 0; y < kHeight; y += 3) {
      for (int x = 0; x < kWidth; x += 3) {
        const cv::Vec3f p = pm.at<cv::Vec3f>(y, x);
        const float cx = p[0] * kWidth, cy = p[1] * kHeight;
        bool clear = true;
        for (int e = 0; e < 2; ++e) {
          // Both displays' edges count, since the end of the other one changes the weights here
          // too.
          const float dx =
              std::min(std::fabs(cx - kLeft[e]), std::fabs(cx - (kLeft[e] + kLitWidth)));
          if (dx < 6) clear = false;
        }
        if (cy < kTop + 6 || cy > kTop + kLitHeight - 6 || !clear) continue;
        worst = std::max(worst, std::fabs(static_cast<double>(ours.at<cv::Vec3f>(y, x)[0]) -
                                          ref.weights[d].at<cv::Vec3f>(y, x)[0]));
        worst = std::max(worst, std::fabs(static_cast<double>(oursA.at<cv::Vec3f>(y, x)[1]) -
                                          ref.attenuation[d].at<cv::Vec3f>(y, x)[1]));
      }
    }
  }
  return worst;
}

Rig& SharedRig() {
  static Rig rig;
  return rig;
}

void BlendWeightsOurs(benchmark::State& state) {
  Rig& rig = SharedRig();
  for (auto _ : state) {
    if (lw::ComputeBlendWeightMaps(&rig.pointMaps, nullptr, &rig.compound, &rig.coverages, 1, 0,
                                   0.0f) != 1) {
      state.SkipWithError("ComputeBlendWeightMaps failed");
      break;
    }
    benchmark::ClobberMemory();
  }
}

void BlendWeightsRef(benchmark::State& state) {
  Rig& rig = SharedRig();
  Reference ref;
  ref.Run(rig);
  // Computed here again so that the check does not depend on the other benchmark having run first.
  if (lw::ComputeBlendWeightMaps(&rig.pointMaps, nullptr, &rig.compound, &rig.coverages, 1, 0,
                                 0.0f) != 1) {
    state.SkipWithError("ComputeBlendWeightMaps failed");
    return;
  }
  const double worst = Disagreement(rig, ref);
  if (!(worst < 2e-3)) {
    state.SkipWithError(("the reference disagrees by " + std::to_string(worst)).c_str());
    return;
  }
  for (auto _ : state) {
    ref.Run(rig);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BlendWeightsOurs)
    ->Name("BlendWeights/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BlendWeightsRef)->Name("BlendWeights/ref")->Unit(benchmark::kMillisecond)->UseRealTime();

LW_BENCHMARK_MAIN();
