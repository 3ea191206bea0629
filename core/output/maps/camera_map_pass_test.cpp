// The camera map re-rendered from its base and delta maps into its own slot, and the jobs it
// leaves alone.
#include "core/output/maps/camera_map_pass.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_context_test_support.h"
#include "core/output/render/shader_set.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {
namespace {

constexpr int32_t kW = 8;
constexpr int32_t kH = 4;

// Gives each test a job that the pass accepts as it stands, so a test changes just the one
// property it is about. The render targets, shader set and vertex buffer all belong to the
// offscreen context made first in SetUp.
class CameraMapPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context, kW, kH));
    ASSERT_EQ(set.Build(&context, nullptr), 1);
    d3d::ToFloats(d3d::OrthoOffCenterLH(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0), projection);
    // Slots 0 to 12 are all filled, because the pass looks its maps up by slot index and the
    // highest one it needs is 12.
    for (int32_t slot = 0; slot <= kDeltaMapSlot; ++slot) {
      SLWRenderTexture* rt = job.AddTexture();
      ASSERT_EQ(SLWRenderTexture::Adopt(rt, 4,
                                        SLWDeviceTexture::Create(kW, kH, kD3DFmtA8R8G8B8,
                                                                 kPoolDefault, kUsageRenderTarget)),
                1);
    }
    job.tKind = 4;
    const SLWQuadTexCoords block = QuadTexCoordsOf(*job.Texture(0));
    ASSERT_EQ(BuildQuadVertexBuffer(&job.vertexBuffer, &job.vbDesc, &block), 1);
    // Pixels are alpha, red, green, blue from the top byte down. Blue is 0xFF in both maps: it
    // marks the base as valid and gives the delta its full weight.
    Fill(kBaseMapSlot, 0xFF4020FFu);
    Fill(kDeltaMapSlot, 0xFF6633FFu);
    Fill(kCameraMapSlot, 0xFF000000u);
  }
  void TearDown() override {
    // The job and the shader set are released while their context still exists.
    SLWRenderJob::Clear(&job);
    SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }
  void Fill(int32_t slot, uint32_t pixel) {
    const std::vector<uint32_t> rows(kW * kH, pixel);
    ASSERT_TRUE(job.Texture(slot)->texture->WriteRows(rows.data(), kW * 4));
  }
  uint32_t MapPixel() {
    std::vector<uint32_t> rows(kW * kH);
    EXPECT_TRUE(job.Texture(kCameraMapSlot)->texture->ReadRows(rows.data(), kW * 4));
    // Index 8 * 4 / 2 + 3 = 19 is column 3 of row 2, a pixel away from the edges.
    return rows[kW * kH / 2 + 3];
  }
  SLWDxRenderContext context;
  SLWShaderSet set;
  SLWRenderJob job;
  float projection[16];
};

TEST_F(CameraMapPassTest, TheMapBecomesTheBaseMovedByTheFullDelta) {
  const uint32_t buffer = job.vertexBuffer.glName;
  ASSERT_EQ(RerenderCameraMapJob(&set, &job, projection), 1);
  const uint32_t p = MapPixel();
  const auto channel = [p](int shift) { return static_cast<int>(p >> shift & 0xFF); };
  // Red is 64 + 102 = 166 and green 32 + 51 = 83; the tolerance leaves room for one step of 8-bit
  // rounding.
  EXPECT_NEAR(channel(16), 0x40 + 0x66, 1.5) << "base + delta x weight 1 x scale 1";
  EXPECT_NEAR(channel(8), 0x20 + 0x33, 1.5);
  EXPECT_EQ(channel(0), 255);
  EXPECT_EQ(job.vertexBuffer.glName, buffer) << "the job keeps its buffer";
  EXPECT_NE(job.Texture(kBaseMapSlot)->texture, nullptr) << "and its textures";
}

TEST_F(CameraMapPassTest, OtherJobsAndSubKindsAreLeftAlone) {
  job.tSubMode = 2;
  EXPECT_EQ(RerenderCameraMapJob(&set, &job, projection), 0);
  job.tSubMode = 0;
  job.Texture(kCameraMapSlot)->bPixelCoords = 1;
  EXPECT_EQ(RerenderCameraMapJob(&set, &job, projection), 0);
  // Earlier changes are undone first, so the wrong kind is the sole reason for this refusal.
  job.Texture(kCameraMapSlot)->bPixelCoords = 0;
  job.tKind = 5;
  EXPECT_EQ(RerenderCameraMapJob(&set, &job, projection), 0);
  // The mask drops alpha, leaving the black that SetUp filled in.
  EXPECT_EQ(MapPixel() & 0xFFFFFFu, 0u) << "nothing drawn";
}

}  // namespace
}  // namespace lw
