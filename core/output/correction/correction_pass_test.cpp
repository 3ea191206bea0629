// The correction passes drawn on llvmpipe against the same maths on the CPU: a 1920 x 1080
// content image through a smooth warp (or camera and canvas maps) with an invalid border, a blend
// ramp, a mask and a gamma curve, read back and compared per pixel.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_context_test_support.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/render_texture_upload.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {
namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;
constexpr int32_t kBorder = 24;  // invalid map border in pixels
constexpr float kGamma = 2.2f;

struct Rgb {
  float r, g, b;
};

class CorrectionPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context, kW, kH));
    ASSERT_EQ(context.bNonPow2Textures, 1);
    ASSERT_EQ(set.Build(&context, kBackground), 1);
    d3d::ToFloats(d3d::OrthoOffCenterLH(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0), projection);
    content = cv::Mat(kH, kW, CV_8UC4);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        content.at<cv::Vec4b>(y, x) =
            cv::Vec4b(static_cast<uint8_t>(128 + 100 * std::sin(x / 53.0 + y / 97.0)),
                      static_cast<uint8_t>(128 + 110 * std::cos(y / 41.0)),
                      static_cast<uint8_t>(128 + 120 * std::sin(x / 71.0)), 255);
      }
    }
    target.tKind = 2;
    SLWTextureDesc desc;
    desc.Reset();
    ASSERT_EQ(SLWTextureDesc::Describe(1, &desc, 1, 4, 0, nullptr, 1), 1);
    ASSERT_EQ(CreateRenderTexture(&context, &desc, kW, kH, 0, target.AddTexture()), 1);
  }
  void TearDown() override {
    SLWRenderJob::Clear(&job);
    SLWRenderJob::Clear(&target);
    SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }

  // A render texture of job in slot order from rows of format tImage.
  void AddTexture(int32_t tImage, int32_t w, int32_t h, const void* rows, int32_t pitch,
                  bool point) {
    SLWTextureDesc desc;
    desc.Reset();
    ASSERT_EQ(SLWTextureDesc::Describe(0, &desc, tImage, 4, point ? 1 : 0, nullptr, tImage), 1);
    SLWRenderTexture* rt = job.AddTexture();
    ASSERT_EQ(CreateRenderTexture(&context, &desc, w, h, 0, rt), 1);
    ASSERT_EQ(LoadSurfaceFromImage(nullptr, rt, &context, rows, tImage, pitch), 1);
  }
  void AddContent() { AddTexture(1, kW, kH, content.data, kW * 4, false); }
  // A float RGBA map of w x h from f(x, y).
  void AddMap(int32_t w, int32_t h, const std::function<cv::Vec4f(int, int)>& f, bool point) {
    cv::Mat map(h, w, CV_32FC4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) map.at<cv::Vec4f>(y, x) = f(x, y);
    }
    AddTexture(7, w, h, map.data, w * 16, point);
  }
  void AddGamma() {
    SLWTextureDesc desc;
    desc.Reset();
    ASSERT_EQ(SLWTextureDesc::Describe(0, &desc, 8, 4, 0, nullptr, 8), 1);
    SLWRenderTexture* rt = job.AddTexture();
    ASSERT_EQ(CreateRenderTexture(&context, &desc, 256, 1, 1, rt), 1);
    ASSERT_EQ(FillGammaCurve(rt, kGamma), 1);
  }
  void AddBlend() {
    AddMap(
        kW, kH,
        [](int x, int) {
          const float s = std::clamp(static_cast<float>(x) / 400.0f, 0.0f, 1.0f);
          return cv::Vec4f(s, s, s, 1.0f);
        },
        false);
  }
  void AddMask() {
    cv::Mat mask(kH, kW, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    cv::rectangle(mask, cv::Rect(900, 300, 500, 400), cv::Scalar(60, 140, 200, 255), cv::FILLED);
    masks = mask;
    AddTexture(1, kW, kH, mask.data, kW * 4, false);
  }
  void AddFiller(int n) {
    const uint32_t pixel = 0xFF808080u;
    for (int i = 0; i < n; ++i) AddTexture(1, 1, 1, &pixel, 4, true);
  }
  void SetFactors() {
    SLWRenderJob::ResetColorFactors(&job);
    job.colorFactors.red = 0.8f;
    job.colorFactors.green = 1.3f;
    job.colorFactors.blacklevel = 0.04f;
    job.colorFactors.blDarkMaintain = 0.5f;
    job.colorFactors.blBrightMaintain = 0.5f;
    std::fill(job.finalScale, job.finalScale + 4, 1.0f);
  }
  void BuildQuad() {
    const SLWQuadTexCoords block{0, 1, kW, kH, 1.0f, 1.0f};
    ASSERT_EQ(BuildQuadVertexBuffer(&job.vertexBuffer, &job.vbDesc, &block), 1);
  }
  cv::Mat Draw() {
    EXPECT_EQ(RenderJobIntoTarget(&target, &set, &job, projection), 1);
    testing_support::ExpectNothingBound("after the pass");
    SLWImage image;
    EXPECT_EQ(ReadRenderTexture(&image, &context, target.Texture(0)), 1);
    cv::Mat out(kH, kW, CV_8UC4);
    const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
    if (plane == nullptr) return out;
    for (int y = 0; y < kH; ++y) {
      std::memcpy(out.ptr(y), plane->data + static_cast<size_t>(y) * image.desc.BytPerLn, kW * 4);
    }
    return out;
  }

  // The content (0..1, red green blue) at pixel positions (mx, my) by cv::remap.
  cv::Mat Remapped(const cv::Mat& mapX, const cv::Mat& mapY) const {
    cv::Mat f, out;
    content.convertTo(f, CV_32FC4, 1.0 / 255.0);
    cv::remap(f, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar(kBackground[2], kBackground[1], kBackground[0], 1));
    return out;
  }
  static float A(float c, float k) { return k <= 1.0f ? k * c : (k - 1.0f) * (1.0f - c) + c; }
  static float E(float c) { return std::max(1.0627f * c - 0.0627f, 0.0f); }
  // The 256-texel gamma texture read with linear filtering at c + 0.00197.
  static float G(float c) {
    const float u = (c + 0.00197f) * 256.0f - 0.5f;
    const int i = static_cast<int>(std::floor(u));
    const float f = u - static_cast<float>(i);
    const auto at = [](int k) {
      return std::pow(static_cast<float>(std::clamp(k, 0, 255)) / 255.0f, kGamma);
    };
    return at(i) * (1.0f - f) + at(i + 1) * f;
  }
  // The lift with the job's terms (0.5, 0.25) under the blend b.
  static float L(float x, float b) {
    return std::min(std::max(0.5f * b + (1 - 0.25f * b) * x, b), 1.0f);
  }

  // Compares out with the expected colour of every pixel: within 2 code values where valid.
  // lastInside: the last column and row are compared too (else they are where the content
  // coordinate lands on 1.0 itself and rounding decides whether it is inside).
  template <typename Expected>
  void Compare(const cv::Mat& out, Expected expected, bool lastInside = true) {
    int bad = 0, worst = 0;
    const int w = lastInside ? kW : kW - 1, h = lastInside ? kH : kH - 1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Rgb e = expected(x, y);
        const cv::Vec4b got = out.at<cv::Vec4b>(y, x);
        const int d = std::max({std::abs(got[2] - static_cast<int>(std::lround(e.r * 255))),
                                std::abs(got[1] - static_cast<int>(std::lround(e.g * 255))),
                                std::abs(got[0] - static_cast<int>(std::lround(e.b * 255)))});
        worst = std::max(worst, d);
        if (d > 2 && ++bad <= 5) {
          ADD_FAILURE() << "pixel " << x << ", " << y << " off by " << d;
        }
      }
    }
    EXPECT_EQ(bad, 0) << "worst difference " << worst;
    RecordProperty("worst_difference", worst);
  }

  static constexpr float kBackground[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  SLWDxRenderContext context;
  SLWShaderSet set;
  SLWRenderJob job;
  SLWRenderJob target;
  float projection[16];
  cv::Mat content;
  cv::Mat masks;
};

// The warp of the kind-5 tests: content position p in 0..1, invalid near the border.
cv::Vec4f Warp(int x, int y) {
  const float px = (x + 12.0f * std::sin(2.0f * 3.14159265f * y / kH) + 30.0f) / (kW + 60.0f);
  const float py = (y + 9.0f * std::cos(2.0f * 3.14159265f * x / kW) + 20.0f) / (kH + 40.0f);
  const bool valid = x >= kBorder && y >= kBorder && x < kW - kBorder && y < kH - kBorder;
  return cv::Vec4f(px, py, valid ? 1.0f : 0.0f, 0.0f);
}

TEST_F(CorrectionPassTest, WarpBlendMaskAndItsColourCorrectedFormMatchTheCpu) {
  AddContent();
  AddMap(kW, kH, Warp, true);
  AddBlend();
  AddGamma();
  AddMap(
      kW, kH, [](int, int) { return cv::Vec4f(0.02f, 0.02f, 0.02f, 1.0f); }, true);  // CC0
  AddMap(
      kW, kH, [](int, int) { return cv::Vec4f(0.9f, 0.85f, 0.95f, 1.0f); }, true);  // CC1
  AddMask();
  job.tKind = 5;
  SetFactors();
  BuildQuad();
  ASSERT_EQ(SLWRenderJob::IsDrawable(&job), 1);

  cv::Mat mapX(kH, kW, CV_32F), mapY(kH, kW, CV_32F);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const cv::Vec4f p = Warp(x, y);
      mapX.at<float>(y, x) = p[0] * kW;  // t = p + half a texel: texel p * size
      mapY.at<float>(y, x) = p[1] * kH;
    }
  }
  const cv::Mat c = Remapped(mapX, mapY);
  const float s = std::sqrt(0.04f);
  const auto expected = [&](bool cc) {
    return [&, cc](int x, int y) {
      const cv::Vec4f& cv4 = c.at<cv::Vec4f>(y, x);
      const float S = std::clamp(static_cast<float>(x) / 400.0f, 0.0f, 1.0f);
      const cv::Vec4b m = masks.at<cv::Vec4b>(y, x);
      const float in[3] = {cv4[2], cv4[1], cv4[0]};
      const float k[3] = {0.8f, 1.3f, 1.0f};
      const float gain[3] = {0.9f, 0.85f, 0.95f};
      const float M[3] = {m[2] / 255.0f, m[1] / 255.0f, m[0] / 255.0f};
      const bool valid = Warp(x, y)[2] == 1.0f;
      float o[3];
      for (int i = 0; i < 3; ++i) {
        float X = cc ? (in[i] - 0.02f) / (k[i] * G(E(gain[i]))) * S * M[i]
                     : G(E(A(in[i], k[i]))) * S * M[i];
        if (!valid) X = kBackground[i];
        o[i] = L(X, S * s);
      }
      return Rgb{o[0], o[1], o[2]};
    };
  };
  Compare(Draw(), expected(false));
  job.flags = 4;
  Compare(Draw(), expected(true));
}

// Content half as wide as the output, one column lit, for the maps that put the output's pixel
// centres over the content's at that scale: the position in the content, in its own pixels
// (centres on whole numbers), of output column x.
constexpr int kHalfW = kW / 2;
constexpr int kLitColumn = 200;
float HalfWidthColumn(int x) {
  return (static_cast<float>(x) + 0.5f) * kHalfW / kW - 0.5f;
}

// The lit content column lands on the two output columns it covers, evenly: a quarter texel
// either side of it, not moved towards either neighbour.
void ExpectTheLitColumnInPlace(const cv::Mat& out) {
  const auto green = [&](int x) { return static_cast<int>(out.at<cv::Vec4b>(kH / 2, x)[1]); };
  const int x = 2 * kLitColumn;
  EXPECT_NEAR(green(x), green(x + 1), 1);
  EXPECT_NEAR(green(x - 1), green(x + 2), 1);
  EXPECT_GT(green(x), green(x - 1) + 32) << "the lit column is not drawn";
}

TEST_F(CorrectionPassTest, AWarpMapAtTwiceTheContentsScaleLeavesItsColumnsInPlace) {
  cv::Mat half(kH, kHalfW, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  half.col(kLitColumn).setTo(cv::Scalar(255, 255, 255, 255));
  AddTexture(1, kHalfW, kH, half.data, kHalfW * 4, false);
  AddMap(
      kW, kH,
      [](int x, int y) {
        return cv::Vec4f(HalfWidthColumn(x) / kHalfW, static_cast<float>(y) / kH, 1.0f, 0.0f);
      },
      true);
  const auto white = [](int, int) { return cv::Vec4f(1.0f, 1.0f, 1.0f, 1.0f); };
  AddMap(kW, kH, white, false);  // blend
  AddGamma();
  AddMap(kW, kH, white, true);   // CC0
  AddMap(kW, kH, white, true);   // CC1
  AddMap(kW, kH, white, false);  // mask
  job.tKind = 5;
  SLWRenderJob::ResetColorFactors(&job);
  std::fill(job.finalScale, job.finalScale + 4, 1.0f);
  BuildQuad();
  ASSERT_EQ(SLWRenderJob::IsDrawable(&job), 1);
  ExpectTheLitColumnInPlace(Draw());
}

// The camera maps of the kind-4 test: camera position of a projector pixel (invalid near the
// border) and a homogeneous canvas map of 640 x 480 (w = 2) that is affine in the camera.
cv::Vec4f Camera(int x, int y) {
  const float cx = 0.1f + 0.8f * (x + 0.5f) / kW + 0.01f * std::sin(y / 150.0f);
  const float cy = 0.12f + 0.75f * (y + 0.5f) / kH;
  const bool valid = x >= kBorder && y >= kBorder && x < kW - kBorder && y < kH - kBorder;
  return cv::Vec4f(cx, cy, valid ? 1.0f : 0.0f, 0.0f);
}
constexpr int kCanvasW = 640, kCanvasH = 480;
cv::Vec2f CanvasOf(float u, float v) {
  return cv::Vec2f(0.02f + 0.95f * u, 0.9f * v + 0.03f);
}

TEST_F(CorrectionPassTest, CamBlendMaskThroughTheCanvasMapMatchesTheCpu) {
  AddContent();                  // 0
  AddMap(kW, kH, Camera, true);  // 1 projector to camera
  AddFiller(1);                  // 2
  AddGamma();                    // 3
  AddFiller(3);                  // 4, 5, 6
  AddMap(
      kCanvasW, kCanvasH,
      [](int i, int j) {  // 7 camera to canvas
        const cv::Vec2f s =
            CanvasOf(static_cast<float>(i) / kCanvasW, static_cast<float>(j) / kCanvasH);
        return cv::Vec4f(2.0f * s[0], 2.0f * s[1], 2.0f, 0.0f);
      },
      false);
  AddBlend();    // 8
  AddMask();     // 9
  AddFiller(4);  // 10 .. 13
  job.tKind = 4;
  job.flags = 1;  // the canvas map of slot 7
  SetFactors();
  BuildQuad();
  ASSERT_EQ(SLWRenderJob::IsDrawable(&job), 1);

  cv::Mat mapX(kH, kW, CV_32F), mapY(kH, kW, CV_32F);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const cv::Vec4f cam = Camera(x, y);
      const cv::Vec2f s = CanvasOf(cam[0], cam[1]);
      mapX.at<float>(y, x) = s[0] * kW;
      mapY.at<float>(y, x) = s[1] * kH;
    }
  }
  const cv::Mat c = Remapped(mapX, mapY);
  const float s = std::sqrt(0.04f);
  Compare(Draw(), [&](int x, int y) {
    const cv::Vec4f& cv4 = c.at<cv::Vec4f>(y, x);
    const float S = std::clamp(static_cast<float>(x) / 400.0f, 0.0f, 1.0f);
    const cv::Vec4b m = masks.at<cv::Vec4b>(y, x);
    const float in[3] = {cv4[2], cv4[1], cv4[0]};
    const float k[3] = {0.8f, 1.3f, 1.0f};
    const float M[3] = {m[2] / 255.0f, m[1] / 255.0f, m[0] / 255.0f};
    const bool valid = Camera(x, y)[2] == 1.0f;
    float o[3];
    for (int i = 0; i < 3; ++i) {
      const float X = valid ? G(E(A(in[i], k[i]))) * S * M[i] : kBackground[i];
      o[i] = L(X, S * s);
    }
    return Rgb{o[0], o[1], o[2]};
  });
}

// The same content through a camera map that holds the content position of each output pixel
// and a canvas map that is the identity.
TEST_F(CorrectionPassTest, CameraMapsAtTwiceTheContentsScaleLeaveItsColumnsInPlace) {
  cv::Mat half(kH, kHalfW, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  half.col(kLitColumn).setTo(cv::Scalar(255, 255, 255, 255));
  AddTexture(1, kHalfW, kH, half.data, kHalfW * 4, false);  // 0
  AddMap(
      kW, kH,
      [](int x, int y) {  // 1 projector to camera
        return cv::Vec4f(HalfWidthColumn(x) / kHalfW, static_cast<float>(y) / kH, 1.0f, 0.0f);
      },
      true);
  AddFiller(1);  // 2
  AddGamma();    // 3
  AddFiller(3);  // 4, 5, 6
  AddMap(
      kCanvasW, kCanvasH,
      [](int i, int j) {  // 7 camera to canvas
        return cv::Vec4f(2.0f * i / kCanvasW, 2.0f * j / kCanvasH, 2.0f, 0.0f);
      },
      false);
  const auto white = [](int, int) { return cv::Vec4f(1.0f, 1.0f, 1.0f, 1.0f); };
  AddMap(kW, kH, white, false);  // 8 blend
  AddMap(kW, kH, white, false);  // 9 mask
  AddFiller(4);                  // 10 .. 13
  job.tKind = 4;
  job.flags = 1;
  SLWRenderJob::ResetColorFactors(&job);
  std::fill(job.finalScale, job.finalScale + 4, 1.0f);
  BuildQuad();
  ASSERT_EQ(SLWRenderJob::IsDrawable(&job), 1);
  ExpectTheLitColumnInPlace(Draw());
}

TEST_F(CorrectionPassTest, GammaContentMatchesTheCpu) {
  AddContent();
  AddGamma();
  job.tKind = 12;
  SetFactors();
  job.colorFactors.primRed = 0.9f;  // the final scale of this pass
  BuildQuad();
  ASSERT_EQ(SLWRenderJob::IsDrawable(&job), 1);
  cv::Mat mapX(kH, kW, CV_32F), mapY(kH, kW, CV_32F);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      mapX.at<float>(y, x) = x + 0.5f;  // half a texel further, as the placement says
      mapY.at<float>(y, x) = y + 0.5f;
    }
  }
  const cv::Mat c = Remapped(mapX, mapY);
  Compare(
      Draw(),
      [&](int x, int y) {
        const cv::Vec4f& cv4 = c.at<cv::Vec4f>(y, x);
        return Rgb{G(E(A(cv4[2], 0.8f))) * 0.9f, G(E(A(cv4[1], 1.3f))), G(E(A(cv4[0], 1.0f)))};
      },
      false);
}

}  // namespace
}  // namespace lw
