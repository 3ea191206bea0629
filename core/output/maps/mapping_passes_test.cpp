// The mapping passes drawn on llvmpipe into a float target and read back against their maths:
// the camera-to-canvas composition, the canvas lookup with its marking of invalid pixels, the
// translate map, the lens-distortion map, the grey curve, the augmentation overlay and the lens
// model on the vertices of the coordinate pass and the dome views.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/shader_set.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {
namespace {

constexpr int32_t kSize = 16;
using Texel = std::array<float, 4>;
using Field = std::function<Texel(float u, float v)>;

class MappingPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    context.param.outputWidth = kSize;
    context.param.outputHeight = kSize;
    ASSERT_EQ(context.Create(nullptr, nullptr, 0, nullptr, nullptr), 1);
    ASSERT_EQ(set.Build(&context, nullptr), 1);
    d3d::ToFloats(d3d::OrthoOffCenterLH(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0), projection);
    target.tKind = 2;
    AddFloat(&target, kSize, kSize, nullptr, kUsageRenderTarget);
  }
  void TearDown() override {
    SLWRenderJob::Clear(&job);
    SLWRenderJob::Clear(&target);
    SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }
  // A float RGBA texture of w x h at the end of j's textures, texel (x, y) = f at its centre,
  // linearly filtered: a linear f is then read back exactly between the outer texels' centres.
  void AddFloat(SLWRenderJob* j, int32_t w, int32_t h, const Field& f, uint32_t usage = 0) {
    SLWRenderTexture* rt = j->AddTexture();
    ASSERT_EQ(SLWRenderTexture::Adopt(
                  rt, 4, SLWDeviceTexture::Create(w, h, kD3DFmtA32B32G32R32F, kPoolDefault, usage)),
              1);
    rt->desc.filter = 2;
    if (!f) return;
    std::vector<Texel> texels(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        texels[y * w + x] = f((x + 0.5f) / w, (y + 0.5f) / h);
      }
    }
    ASSERT_TRUE(rt->texture->WriteRows(texels.data(), w * 16));
  }
  // Draws the job over the whole target and gives texel (x, y) of the result.
  std::vector<Texel> Draw(int32_t kind) {
    job.tKind = kind;
    const SLWQuadTexCoords block{0, 0, kSize, kSize, 1.0f, 1.0f};
    EXPECT_EQ(BuildQuadVertexBuffer(&job.vertexBuffer, &job.vbDesc, &block), 1);
    EXPECT_EQ(RenderJobIntoTarget(&target, &set, &job, projection), 1);
    std::vector<Texel> out(kSize * kSize);
    EXPECT_TRUE(target.Texture(0)->texture->ReadRows(out.data(), kSize * 16));
    return out;
  }
  static void ExpectTexel(const Texel& got, const Texel& want, const char* what, int32_t x,
                          int32_t y) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(got[c], want[c], 1e-4f) << what << " at " << x << "," << y << " channel " << c;
    }
  }

  SLWDxRenderContext context;
  SLWShaderSet set;
  SLWRenderJob job, target;
  float projection[16];
};

TEST_F(MappingPassTest, CameraToCanvasComposesTheTwoMaps) {
  // Projector map: camera position (u, v) scaled into 0.2..0.8, valid; canvas map over the camera
  // region (0.2, 0.2)..(0.8, 0.8): canvas (1 - u, v), valid.
  AddFloat(&job, kSize, kSize, [](float u, float v) {
    return Texel{0.2f + 0.6f * u, 0.2f + 0.6f * v, 1.0f, 0.0f};
  });
  AddFloat(&job, kSize, kSize, [](float u, float v) { return Texel{1 - u, v, 1.0f, 0.0f}; });
  const float region[4] = {0.2f, 0.2f, 0.8f, 0.8f};
  std::copy(region, region + 4, job.Texture(1)->subRect);
  const std::vector<Texel> out = Draw(23);
  // Pixel (x, y) is drawn at (x / W, y / H); inside the outer texel centres both maps are exact.
  for (int32_t y = 1; y < kSize - 1; ++y) {
    for (int32_t x = 1; x < kSize - 1; ++x) {
      const float u = float(x) / kSize, v = float(y) / kSize;
      ExpectTexel(out[y * kSize + x], {1 - u, v, 1, 0}, "composed", x, y);
    }
  }
  // A camera position outside the canvas map's coverage is invalid: (0, 0, 0, 0).
  job.Texture(1)->subRect[2] = job.Texture(1)->subRect[3] = 0.3f;
  const std::vector<Texel> outside = Draw(23);
  ExpectTexel(outside[12 * kSize + 12], {0, 0, 0, 0}, "outside the coverage", 12, 12);
}

TEST_F(MappingPassTest, CanvasLookupAdjustsAndMarksInvalidPixels) {
  // Content: a colour per position; canvas map: the mirrored position, invalid in the left half.
  AddFloat(&job, kSize, kSize, [](float u, float v) { return Texel{u, v, 0.5f, 1.0f}; });
  AddFloat(&job, kSize, kSize, [](float u, float v) {
    return Texel{1 - u, v, u > 0.5f ? 1.f : 0.f, 0};
  });
  job.colorFactors = SLWColorFactors::Defaults();
  job.colorFactors.red = 0.5f;
  job.colorFactors.blacklevel = 1.0f;  // mark invalid pixels
  const std::vector<Texel> out = Draw(17);
  for (int32_t y = 2; y < kSize - 2; ++y) {
    for (int32_t x = 2; x < kSize - 2; ++x) {
      if (x == kSize / 2) continue;  // the validity blends across the middle
      const float u = float(x) / kSize, v = float(y) / kSize;
      const Texel want =
          x < kSize / 2 ? Texel{0.45f, 0.75f, 0.5f, 0.0f} : Texel{0.5f * (1 - u), v, 0.5f, 1.0f};
      ExpectTexel(out[y * kSize + x], want, "lookup", x, y);
    }
  }
  job.colorFactors.blacklevel = 0.0f;
  ExpectTexel(Draw(17)[3 * kSize + 3], {0, 0, 0, 0}, "unmarked invalid", 3, 3);
}

TEST_F(MappingPassTest, TranslateAndLensDistortionMaps) {
  AddFloat(&job, kSize, kSize, [](float u, float v) { return Texel{v, u, 0.25f, 7.0f}; });
  job.finalScale[0] = 0.0f;
  const std::vector<Texel> moved = Draw(8);
  ExpectTexel(moved[3 * kSize + 9], {3.0f / kSize, 9.0f / kSize, 0.25f, 1.0f}, "translated", 9, 3);
  // The lens model of the radial-tangential camera calibration.
  SLWRenderJob::Clear(&job);
  const float focal[4] = {0.8f, 0.9f, 0.45f, 0.55f}, radial[4] = {0.1f, -0.05f, 0.02f, 9.0f};
  const float tangential[4] = {0.01f, -0.02f, 9.0f, 9.0f};
  std::memcpy(job.param1, focal, sizeof focal);
  std::memcpy(&job.extAdjust0, radial, sizeof radial);
  std::memcpy(job.param3, tangential, sizeof tangential);
  const std::vector<Texel> lens = Draw(10);
  for (int32_t y = 0; y < kSize; y += 5) {
    for (int32_t x = 0; x < kSize; x += 5) {
      const float pu = float(x) / kSize, pv = float(y) / kSize;
      const float a = (pu - focal[2]) / focal[0], b = (pv - focal[3]) / focal[1];
      const float r2 = a * a + b * b;
      const float f = 1 + ((radial[2] * r2 + radial[1]) * r2 + radial[0]) * r2;
      const float xd = f * a + 2 * tangential[0] * a * b + tangential[1] * (r2 + 2 * a * a);
      const float yd = f * b + tangential[0] * (r2 + 2 * b * b) + 2 * tangential[1] * a * b;
      ExpectTexel(lens[y * kSize + x], {xd * focal[0] + focal[2], yd * focal[1] + focal[3], 1, 0},
                  "distorted", x, y);
    }
  }
  // All coefficients 0 give the position back.
  const float zero[4] = {};
  std::memcpy(&job.extAdjust0, zero, sizeof zero);
  std::memcpy(job.param3, zero, sizeof zero);
  ExpectTexel(Draw(10)[2 * kSize + 7], {7.0f / kSize, 2.0f / kSize, 1, 0}, "undistorted", 7, 2);
}

TEST_F(MappingPassTest, TheGreyCurveReshapesTheRedLevelAroundItsPivot) {
  AddFloat(&job, kSize, kSize, [](float u, float) { return Texel{u, 0.9f, 0.1f, 0.5f}; });
  // Pivot, exponent (as its logarithm), gamma -> the curve of the red level r.
  for (const auto& [p, logE, g] : {std::tuple{0.5f, 0.0f, 1.0f}, {0.3f, std::log(2.0f), 0.8f}}) {
    job.finalScale[0] = p, job.finalScale[1] = logE, job.finalScale[2] = g;
    const std::vector<Texel> out = Draw(22);
    for (int32_t x = 1; x < kSize - 1; ++x) {
      const float r = float(x) / kSize, e = std::exp(logE);
      const float v = r < 0.5f ? p * std::pow(2 * r, e) : 1 - (1 - p) * std::pow(2 * (1 - r), e);
      const float c = std::pow(v, g);
      ExpectTexel(out[5 * kSize + x], {c, c, c, 0.5f}, "curve", x, 5);
    }
  }
}

TEST_F(MappingPassTest, TheAugmentationLiesOverTheContentByItsAlpha) {
  // Content: a colour per position; augmentation over the right half of the drawn area: green
  // with alpha 0.25.
  AddFloat(&job, kSize, kSize, [](float u, float v) { return Texel{u, v, 0.5f, 1.0f}; });
  AddFloat(&job, kSize, kSize, [](float, float) { return Texel{0, 1, 0, 0.25f}; });
  const float drawn[4] = {0, 0, 1, 1};
  std::copy(drawn, drawn + 4, job.finalScale);
  const float right[4] = {0.5f, 0.0f, 1.5f, 1.0f};  // the augmentation's rectangle
  std::copy(right, right + 4, job.Texture(1)->subRect);
  const std::vector<Texel> out = Draw(31);
  for (int32_t y = 1; y < kSize - 1; y += 3) {
    for (int32_t x = 1; x < kSize - 1; ++x) {
      if (x == kSize / 2) continue;  // the augmentation's edge
      const float u = float(x) / kSize, v = float(y) / kSize;
      const Texel want =
          x < kSize / 2 ? Texel{u, v, 0.5f, 1} : Texel{0.75f * u, 0.75f * v + 0.25f, 0.375f, 1};
      ExpectTexel(out[y * kSize + x], want, "overlay", x, y);
    }
  }
}

TEST_F(MappingPassTest, TheLensModelMovesTheVerticesOfTheCoordinatePass) {
  // Without coefficients kind 9 is the coordinate pass; with k1 = -0.5 the corners of the quad
  // (radius^2 0.5 around the centre) come in to 0.75 of their distance.
  const float focal[4] = {1, 1, 0, 0};
  std::memcpy(job.param1, focal, sizeof focal);
  const std::vector<Texel> plain = Draw(9);
  const float w = plain[0][2];  // the quad's third texture coordinate
  ExpectTexel(plain[3 * kSize + 11], {11.0f / kSize, 3.0f / kSize, w, 1}, "undistorted", 11, 3);
  job.extAdjust0 = -0.5f;
  const std::vector<Texel> pulled = Draw(9);
  // The quad now spans 0.125 .. 0.875 of the target (pixels 2 .. 13), linearly between the
  // corners.
  ExpectTexel(pulled[1 * kSize + 1], {0, 0, 0, 1}, "outside the pulled-in quad", 1, 1);
  ExpectTexel(pulled[14 * kSize + 14], {0, 0, 0, 1}, "outside", 14, 14);
  ExpectTexel(pulled[8 * kSize + 4], {1.0f / 6, 0.5f, w, 1}, "inside", 4, 8);
}

TEST_F(MappingPassTest, TheDomeViewsFindTheViewThatHoldsEachDirection) {
  // One view straight along the dome's axis (pitch 90), 90 degrees wide, from the origin.
  const float view[4] = {0.0f, 90.0f, 90.0f, 1.0f}, eye[4] = {1, 0, 0, 0};
  std::copy(view, view + 4, job.finalScale);
  std::copy(eye, eye + 4, job.param4);
  const std::vector<Texel> out = Draw(7);
  ExpectTexel(out[(kSize / 2) * kSize + kSize / 2], {0.5f, 0.5f, 1, 1}, "the axis", 8, 8);
  ExpectTexel(out[0], {0, 0, 0, 1}, "outside the unit circle", 0, 0);
  // Near the rim the direction lies almost in the horizon, outside the 90-degree view.
  ExpectTexel(out[(kSize / 2) * kSize + 1], {0, 0, 0, 1}, "no view holds it", 1, 8);
  // At pixel 6, a quarter of the radius out, the direction is 22.5 degrees from the axis towards
  // -x, which is the view's up: it lands tan(22.5) / tan(45) of the half-height above the view's
  // centre.
  const float up = std::tan(22.5f * 3.14159265f / 180.0f);
  ExpectTexel(out[(kSize / 2) * kSize + 6], {0.5f, (1.0f - up) / 2, 1, 1}, "off the axis", 6, 8);
}

}  // namespace
}  // namespace lw
