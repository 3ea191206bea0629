#include "core/imaging/analysis/net_blend_variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/imaging/analysis/analysis_test_support.h"

namespace lw {
namespace {

using analysis_test::FloatAt;
using analysis_test::ImageList;
using analysis_test::MakeImage;

constexpr int kWidth = 60, kHeight = 4;

// Cores whose blend measure (plane 1) varies by column only; a point map with one projector
// pixel on each camera column (row 1) and a base result of weights 1.
struct Rig1D {
  ImageList cores;
  SLWImage map, result;
  SLWFloatList brightness;

  Rig1D() {
    MakeImage(&map, kWidth, 1, LW_PF_FLOAT_RGB);
    MakeImage(&result, kWidth, 1, LW_PF_FLOAT_RGB, 2);
    for (int x = 0; x < kWidth; ++x) {
      float* p = FloatAt(&map, 0, x, 0);
      p[0] = static_cast<float>(x) / kWidth;  // on the camera column (no interpolation)
      p[1] = 1.0f / kHeight;
      p[2] = 1.0f;
      for (int k = 0; k < 3; ++k) FloatAt(&result, 0, x, 0)[k] = 1.0f;
    }
  }
  void AddCore(const std::function<float(int)>& measure, float bright) {
    SLWImage* c = cores.Add(kWidth, kHeight, LW_PF_FLOAT_GREY, 2);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) FloatAt(c, 1, x, y)[0] = measure(x);
    }
    brightness.PushBack(bright);
  }
  float Weight(int x) { return FloatAt(&result, 0, x, 0, 1); }
};

std::function<float(int)> Span(int from, int to, float value) {
  return [=](int x) { return x >= from && x < to ? value : 0.0f; };
}

// The factor of every camera column smoothed as the variants do: the mean over the window of
// columns x - 5 .. x + 5 whose own measure is positive (all rows alike).
std::vector<float> Smoothed(const std::vector<float>& t, const std::function<float(int)>& own) {
  std::vector<float> out(t);
  for (int x = 0; x < kWidth; ++x) {
    if (!(own(x) > 1e-7f)) continue;
    double sum = 0;
    int n = 0;
    for (int k = std::max(0, x - 5); k <= std::min(kWidth - 1, x + 5); ++k) {
      if (own(k) > 1e-7f) {
        sum += t[k];
        ++n;
      }
    }
    out[x] = static_cast<float>(sum / n);
  }
  return out;
}

TEST(NetBlendVariants, RatioAndBrightnessMix) {
  struct Case {
    float f0, f1;
    bool mix;
    float j;
  };
  for (const Case& k :
       {Case{1, 1, false, 0}, Case{1, 0.5f, true, 1.0f}, Case{0.5f, 1, true, 0.5f}}) {
    Rig1D s;
    s.AddCore(Span(0, 40, 1.0f), k.f0);
    s.AddCore(Span(20, 60, 3.0f), k.f1);
    s.AddCore(Span(25, 60, 2.0f), k.f1);  // the smallest positive other measure wins
    ASSERT_EQ(1, k.mix ? ApplyNetBlendBrightnessMix(&s.map, &s.result, &s.cores.list, &s.brightness)
                       : ApplyNetBlendRatio(&s.map, &s.result, &s.cores.list, nullptr));
    std::vector<float> t(kWidth);
    for (int x = 0; x < kWidth; ++x) {
      const float other = x >= 25 ? 2.0f : x >= 20 ? 3.0f : 0.0f;
      t[x] = x < 40 ? 1.0f / (other + 1.0f) : 0.0f;
    }
    t = Smoothed(t, Span(0, 40, 1.0f));
    for (int x = 0; x < kWidth; ++x) {
      // Columns beyond the own coverage are not sampled and keep their weight.
      const float f = t[x];
      const float expected = x >= 40 ? 1.0f : k.mix ? f + f * (1 - f) * k.j : f;
      EXPECT_NEAR(expected, s.Weight(x), 1e-5f) << x;
    }
  }
}

TEST(NetBlendVariants, PairRampByBrightness) {
  for (const bool brighter : {true, false}) {
    Rig1D s;
    s.AddCore(Span(0, 40, 3.0f), brighter ? 1.0f : 0.5f);
    s.AddCore(Span(20, 60, 1.0f), brighter ? 0.5f : 1.0f);
    ASSERT_EQ(1, ApplyNetBlendPairRamp(&s.map, &s.result, &s.cores.list, &s.brightness));
    // T0 = 3 / 4 in the overlap; brighter: (0.75 - 0.5) / 0.5 = 0.5; else 0.75.
    std::vector<float> t(kWidth, 0.0f);
    for (int x = 20; x < 40; ++x) t[x] = brighter ? 0.5f : 0.75f;
    t = Smoothed(t, Span(0, 40, 1.0f));
    for (int x = 0; x < 40; ++x) EXPECT_NEAR(std::pow(t[x], 1.3f), s.Weight(x), 1e-5f) << x;
    EXPECT_EQ(1.0f, s.Weight(50));
  }
  // A dark or non-overlapping second-group core is skipped: the factor stays 0.
  for (const auto& other :
       {std::make_pair(Span(20, 60, 1.0f), 0.0f), std::make_pair(Span(40, 60, 1.0f), 1.0f)}) {
    Rig1D s;
    s.AddCore(Span(0, 40, 3.0f), 1.0f);
    s.AddCore(other.first, other.second);
    ASSERT_EQ(1, ApplyNetBlendPairRamp(&s.map, &s.result, &s.cores.list, &s.brightness));
    EXPECT_EQ(0.0f, s.Weight(30));
    EXPECT_EQ(1.0f, s.Weight(45));
  }
}

TEST(NetBlendVariants, DistanceRampByBrightness) {
  const auto own = [](int x) { return x < 40 ? static_cast<float>(x + 1) : 0.0f; };
  for (const bool darker : {false, true}) {
    Rig1D s;
    s.AddCore(own, 1.0f);
    s.AddCore(Span(20, 60, 1.0f), darker ? 0.5f : 1.0f);
    ASSERT_EQ(1, ApplyNetBlendDistanceRamp(&s.map, &s.result, &s.cores.list, &s.brightness, 2.0f));
    // Overlap 20..39: lo 21, hi 40, Q = 19 (factor kept at 1).
    std::vector<float> t(kWidth, 1.0f);
    for (int x = 20; x < 40; ++x) {
      const float g = (own(x) - 21.0f) / 19.0f;
      t[x] = darker ? (std::min(1.0f, g) > 0.5f ? (std::min(1.0f, g) - 0.5f) / 0.5f : 0.0f) : g;
    }
    t = Smoothed(t, own);
    for (int x = 0; x < 40; ++x) EXPECT_NEAR(std::pow(t[x], 1.3f), s.Weight(x), 1e-5f) << x;
  }
  // Own values spanning less than 1: Q is 1. A dark core is skipped: weights unchanged.
  Rig1D s;
  s.AddCore([](int x) { return x < 40 ? 1.0f + x / 100.0f : 0.0f; }, 1.0f);
  s.AddCore(Span(20, 60, 1.0f), 0.0f);
  ASSERT_EQ(1, ApplyNetBlendDistanceRamp(&s.map, &s.result, &s.cores.list, &s.brightness, 0.95f));
  for (int x = 0; x < kWidth; ++x) EXPECT_NEAR(1.0f, s.Weight(x), 1e-6f);
  Rig1D q;
  const auto narrow = [](int x) { return x < 40 ? 1.0f + x / 100.0f : 0.0f; };
  q.AddCore(narrow, 1.0f);
  q.AddCore(Span(30, 60, 1.0f), 1.0f);
  ASSERT_EQ(1, ApplyNetBlendDistanceRamp(&q.map, &q.result, &q.cores.list, &q.brightness, 0.95f));
  std::vector<float> t(kWidth, 1.0f);
  for (int x = 30; x < 40; ++x) t[x] = narrow(x) - narrow(30);  // g = own - lo
  t = Smoothed(t, narrow);
  for (int x = 0; x < 40; ++x) EXPECT_NEAR(std::pow(t[x], 1.3f), q.Weight(x), 1e-5f) << x;
}

TEST(NetBlendVariants, SingleEntryInvalidPointsAndRefusals) {
  Rig1D s;
  s.AddCore(Span(0, 40, 1.0f), 1.0f);
  const std::function<int(Rig1D&)> variants[] = {
      [](Rig1D& v) {
        return ApplyNetBlendPairRamp(&v.map, &v.result, &v.cores.list, &v.brightness);
      },
      [](Rig1D& v) {
        return ApplyNetBlendDistanceRamp(&v.map, &v.result, &v.cores.list, &v.brightness, 0.95f);
      },
      [](Rig1D& v) { return ApplyNetBlendRatio(&v.map, &v.result, &v.cores.list, nullptr); },
      [](Rig1D& v) {
        return ApplyNetBlendBrightnessMix(&v.map, &v.result, &v.cores.list, &v.brightness);
      },
  };
  for (const auto& run : variants) {
    EXPECT_EQ(1, run(s));
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(1.0f, s.Weight(x));
  }
  // Invalid points and points outside the camera keep their weights.
  Rig1D t;
  t.AddCore(Span(0, 40, 1.0f), 1.0f);
  t.AddCore(Span(0, 60, 1.0f), 1.0f);
  FloatAt(&t.map, 0, 10, 0)[2] = 0.0f;
  FloatAt(&t.map, 0, 11, 0)[0] = 1.0f;
  ASSERT_EQ(1, ApplyNetBlendRatio(&t.map, &t.result, &t.cores.list, nullptr));
  EXPECT_FLOAT_EQ(0.5f, t.Weight(12));
  EXPECT_EQ(1.0f, t.Weight(10));
  EXPECT_EQ(1.0f, t.Weight(11));
  // Refusals: a brightness list of another length or a dark own core, a core of another size or
  // with one plane, a result of another size.
  Rig1D r;
  r.AddCore(Span(0, 40, 1.0f), 1.0f);
  r.AddCore(Span(20, 60, 1.0f), 1.0f);
  r.brightness.count = 1;
  EXPECT_EQ(0, variants[0](r));
  EXPECT_EQ(1, variants[2](r));  // the ratio takes no brightness list
  r.brightness.count = 2;
  r.brightness.data[0] = 0.0f;
  EXPECT_EQ(0, variants[3](r));
  r.brightness.data[0] = 1.0f;
  r.cores.Add(kWidth + 1, kHeight, LW_PF_FLOAT_GREY, 2);
  r.brightness.PushBack(1.0f);
  EXPECT_EQ(0, variants[1](r));
  r.cores.list.count = 2;
  r.brightness.count = 2;
  r.cores.Add(kWidth, kHeight, LW_PF_FLOAT_GREY, 1);
  r.cores.list.data[1] = r.cores[3];
  EXPECT_EQ(0, variants[2](r));
  Rig1D z;
  z.AddCore(Span(0, 40, 1.0f), 1.0f);
  z.AddCore(Span(20, 60, 1.0f), 1.0f);
  SLWImage small;
  MakeImage(&small, kWidth - 1, 1, LW_PF_FLOAT_RGB);
  EXPECT_EQ(0, ApplyNetBlendRatio(&z.map, &small, &z.cores.list, nullptr));
}

// The option value picks the variant; a value that names none takes the ratio.
TEST(MergeBlendGroup, TheModeChoosesTheVariant) {
  using Variant = std::function<int(Rig1D&)>;
  const Variant pair = [](Rig1D& v) {
    return ApplyNetBlendPairRamp(&v.map, &v.result, &v.cores.list, &v.brightness);
  };
  const Variant distance = [](Rig1D& v) {
    return ApplyNetBlendDistanceRamp(&v.map, &v.result, &v.cores.list, &v.brightness, 0.5f);
  };
  const Variant ratio = [](Rig1D& v) {
    return ApplyNetBlendRatio(&v.map, &v.result, &v.cores.list, nullptr);
  };
  const Variant mix = [](Rig1D& v) {
    return ApplyNetBlendBrightnessMix(&v.map, &v.result, &v.cores.list, &v.brightness);
  };
  const struct {
    int mode;
    Variant variant;
  } rows[] = {{1, pair}, {2, distance}, {3, ratio}, {4, mix}, {0, ratio}, {7, ratio}};
  for (const auto& row : rows) {
    Rig1D merged, direct;
    for (Rig1D* v : {&merged, &direct}) {
      v->AddCore(Span(0, 40, 1.0f), 1.0f);
      v->AddCore(Span(20, 60, 2.0f), 0.4f);
    }
    ASSERT_EQ(1, MergeBlendGroup(row.mode, &merged.map, &merged.result, &merged.cores.list,
                                 &merged.brightness, 0.5f));
    ASSERT_EQ(1, row.variant(direct));
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(direct.Weight(x), merged.Weight(x)) << row.mode;
  }
}

}  // namespace
}  // namespace lw
