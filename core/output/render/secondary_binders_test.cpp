// The binders of the secondary passes: each one's textures on the constants' units with their
// sampler states and its vectors read back from the program, and the refusals that send a job
// to the dispatcher's fallback.
#include "core/output/render/secondary_binders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "core/output/render/binder_test_support.h"
#include "core/output/render/correction_binders.h"
#include "core/output/render/render_job_dispatch.h"

namespace lw {
namespace {

// Compiles the programs of the six passes on top of the base fixture and adds helpers that work
// out expected values from the job's own textures, so the tests do not depend on fixed texture
// sizes.
class SecondaryBindersTest : public output_testing::BindersTest {
 protected:
  void SetUp() override {
    BindersTest::SetUp();
    for (SLWShaderSlot slot : {kShaderBicubicCam, kShaderSmoothBorderPass, kShaderCanvasWarp,
                               kShaderCamMatrix, kShaderAugmentOverlay, kShaderLensDistortionVS}) {
      // A program that does not compile ends SetUp, and the test body is then skipped.
      ASSERT_EQ(set.CompileProgram(slot), 1) << slot;
    }
  }
  // The vector of the slot's constant i, or empty when the program does not use it.
  std::vector<float> Vector(SLWShaderSlot slot, int i, int n = 4) {
    // A GLSL compiler may drop a uniform that nothing reads, which leaves a negative handle. The
    // empty result fails a comparison with expected values, but code that indexes it must know
    // that the constant is in use.
    if (set.Handle(slot, i) < 0) return {};
    return Uniform(slot, i, n);
  }
  // Stores the bits of the float, not its converted value, to match how the binders read the
  // words.
  void SetPassParam(int32_t i, float value) { std::memcpy(&job.passParams[i], &value, 4); }
  // The texel counts of render texture k.
  std::vector<float> Texels(int k) {
    const SLWRenderTexture* rt = job.Texture(k);
    // The content's size divided by its share of the texture is the full texture size: 1920 /
    // 0.9375 = 2048. The scales must not be zero.
    return {rt->contentWidth / rt->scaleU, rt->contentHeight / rt->scaleV};
  }
};

TEST_F(SecondaryBindersTest, TheCameraMatrixPassTakesItsSlotsMatrixAndFilter) {
  // The pass reads slots up to 6, the blend, so seven textures fill them all.
  AddTextures(7);
  job.tKind = 27;
  job.tSubMode = 3;
  EXPECT_EQ(BindCamMatrix(&set, &job), 0) << "only sub-mode 4";
  job.tSubMode = 4;
  SLWRenderJob::ResetColorFactors(&job);
  job.colorFactors.green = 0.5f;
  const float ext[4] = {2.0f, 3.0f, 0.0f, 1.0f};
  std::memcpy(job.param1, ext, sizeof ext);
  const float def[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  std::copy(def, def + 4, job.finalScale);
  job.bCamMatrix = 1;
  // Sixteen different values, so that a transposed or shifted upload cannot go unnoticed.
  for (int i = 0; i < 16; ++i) job.camMatrix[i] = static_cast<float>(i) + 0.5f;
  SetPassParam(1, 3.0f);  // point filtering for kind 27
  constexpr SLWShaderSlot slot = kShaderCamMatrix;
  ASSERT_EQ(BindCamMatrix(&set, &job), 1);
  // Constant index -> render texture slot.
  for (const auto& [constant, k] : {std::pair{0, 0}, {1, 3}, {2, 6}, {3, 4}, {4, 1}}) {
    // Constants that the program does not use have no unit to look at and are passed over.
    if (set.Handle(slot, constant) < 0) continue;
    EXPECT_EQ(BoundAt(slot, constant).texture, static_cast<GLint>(Name(k))) << constant;
  }
  EXPECT_EQ(BoundAt(slot, 0).filter, GL_NEAREST);
  EXPECT_EQ(BoundAt(slot, 0).wrap, GL_CLAMP_TO_EDGE);
  const SLWRenderTexture* content = job.Texture(0);
  EXPECT_EQ(Vector(slot, 6),
            (std::vector<float>{content->scaleU, content->scaleV, Texels(0)[0], Texels(0)[1]}));
  const SLWRenderTexture* blend = job.Texture(6);
  EXPECT_EQ(Vector(slot, 8), (std::vector<float>{blend->scaleU, blend->scaleV, 1.0f, 0.0f}))
      << "the blend's extent is the one left";
  EXPECT_EQ(Vector(slot, 7)[0], job.Texture(4)->scaleU);
  EXPECT_EQ(Vector(slot, 10), (std::vector<float>(ext, ext + 4)));
  // Component 1 of $vAdjust is the green factor set above.
  EXPECT_EQ(Vector(slot, 9)[1], 0.5f);
  EXPECT_EQ(Vector(slot, 14), (std::vector<float>(def, def + 4)));
  EXPECT_EQ(Vector(slot, 11, 16), (std::vector<float>(job.camMatrix, job.camMatrix + 16)));
  job.bCamMatrix = 0;
  ASSERT_EQ(BindCamMatrix(&set, &job), 1);
  // Element 5 lies on the diagonal and element 1 beside it. The job's own matrix would have left
  // 5.5 and 1.5 there.
  EXPECT_EQ(Vector(slot, 11, 16)[5], 1.0f) << "the identity without a matrix";
  EXPECT_EQ(Vector(slot, 11, 16)[1], 0.0f);
  UnbindSamplers(&set, slot);
}

TEST_F(SecondaryBindersTest, TheBicubicCameraPassPicksItsMapsByTheFlags) {
  // Slots 0 to 6 have to be filled, because the flags can move the two maps from slots 1 and 2 to
  // 5 and 6.
  AddTextures(8);
  job.tKind = 26;
  job.tSubMode = 2;
  constexpr SLWShaderSlot slot = kShaderBicubicCam;
  EXPECT_EQ(BindBicubicCam(&set, &job, 0), 0) << "only sub-mode 3";
  job.tSubMode = 3;
  SetPassParam(0, 0.75f);
  SetPassParam(1, 3.0f);
  ASSERT_EQ(BindBicubicCam(&set, &job, 0), 1);
  EXPECT_EQ(BoundAt(slot, 1).texture, static_cast<GLint>(Name(1)));
  EXPECT_EQ(BoundAt(slot, 2).texture, static_cast<GLint>(Name(2)));
  EXPECT_EQ(BoundAt(slot, 0).filter, GL_NEAREST) << "filter mode 3: point for the bicubic pass";
  // The second component is 1 because the filter mode is 3. The first passes parameter 0 through.
  EXPECT_EQ(Vector(slot, 9), (std::vector<float>{0.75f, 1.0f, 0.0f, 0.0f}));
  const float sx = Texels(0)[0], sy = Texels(0)[1];
  EXPECT_EQ(Vector(slot, 10), (std::vector<float>{1 / (2 * sx), 1 / (2 * sy), 1 / sx, 1 / sy}));
  EXPECT_EQ(Vector(slot, 11), (std::vector<float>{2 / sx, 2 / sy, sx, sy}));
  EXPECT_EQ(Vector(slot, 7),
            (std::vector<float>{job.Texture(1)->scaleU, job.Texture(1)->scaleV, 1.0f, 0.0f}));
  // Both flag bits at once, so each map has to leave its usual slot.
  ASSERT_EQ(BindBicubicCam(&set, &job, 3), 1);
  EXPECT_EQ(BoundAt(slot, 1).texture, static_cast<GLint>(Name(5))) << "flag bit 1";
  EXPECT_EQ(BoundAt(slot, 2).texture, static_cast<GLint>(Name(6))) << "flag bit 0";
  EXPECT_EQ(Vector(slot, 6)[0], job.Texture(6)->scaleU);
  UnbindSamplers(&set, slot);
  // Drops the bicubic program, so the draw below does not start with it current.
  glUseProgram(0);
  // Another sub-mode draws the dispatcher's fallback (1) instead.
  job.tSubMode = 1;
  SLWQuadTexCoords quad{0, 0, 8, 4, 1, 1};
  // Binding alone needs no geometry, but this draw does, hence the quad.
  ASSERT_EQ(BuildQuadVertexBuffer(&job.vertexBuffer, &job.vbDesc, &quad), 1);
  EXPECT_EQ(DrawRenderJob(&set, &job), 1);
}

TEST_F(SecondaryBindersTest, TheSmoothingStepsFollowTheKernelAndTheHalfStep) {
  AddTextures(1);
  job.tKind = 25;
  constexpr SLWShaderSlot slot = kShaderSmoothBorderPass;
  const float sx = Texels(0)[0], sy = Texels(0)[1];
  // Kernel size, half-step switch -> step factor f and first offset g.
  for (const auto& [n, half, f, g] : {std::tuple{5.0f, 0.0f, 1.0f, 2.0f},
                                      {3.0f, 0.0f, 1.0f, 2.0f},
                                      {7.0f, 0.0f, 1.0f, 3.0f},
                                      {5.0f, 1.0f, 2.0f, 2.0f}}) {
    SetPassParam(1, 3.0f);  // linear for kind 25
    // Values on either side of the 0.5 threshold: 0 keeps the full step and 1 halves it.
    SetPassParam(2, half);
    // Sizes 3 and 5 stay below the limit of 6 and keep an offset of two steps, while 7 passes it
    // and gets three.
    SetPassParam(3, n);
    ASSERT_EQ(BindSmoothBorderPass(&set, &job), 1);
    EXPECT_EQ(Vector(slot, 2), (std::vector<float>{0, 0, n, n * n}));
    EXPECT_EQ(Vector(slot, 3),
              (std::vector<float>{1 / (sx * f), 1 / (sy * f), g / (sx * f), g / (sy * f)}))
        << n << " " << half;
  }
  // Checked once after the loop, since each round sets the same filter mode.
  EXPECT_EQ(BoundAt(slot, 0).filter, GL_LINEAR);
  EXPECT_EQ(Vector(slot, 4), (std::vector<float>{0, 0, 0, 0}));
  UnbindSamplers(&set, slot);
}

TEST_F(SecondaryBindersTest, TheCanvasWarpTellsAWideMaskAndTheCanvasRegion) {
  // The first three textures take slots 0 to 2, so the one added next lands in slot 3, the mask's.
  AddTextures(3);
  AddTextures(1, 7);  // a float mask in slot 3
  job.tKind = 13;
  SLWRenderTexture* canvas = job.Texture(2);
  // As corner and size this is 0.6 - 0.1 = 0.5 wide and 0.9 - 0.2 = 0.7 high, the two numbers
  // checked further down.
  const float region[4] = {0.1f, 0.2f, 0.6f, 0.9f};
  std::copy(region, region + 4, canvas->subRect);
  job.finalScale[0] = 0.25f;
  SLWRenderJob::ResetColorFactors(&job);
  job.colorFactors.primGreen = 0.5f;
  constexpr SLWShaderSlot slot = kShaderCanvasWarp;
  ASSERT_EQ(BindCanvasWarp(&set, &job), 1);
  // The constants do not follow the slot order: constant 1 is the canvas in slot 2, constant 2 the
  // mask in slot 3 and constant 3 the gamma texture in slot 1.
  EXPECT_EQ(BoundAt(slot, 1).texture, static_cast<GLint>(Name(2)));
  EXPECT_EQ(BoundAt(slot, 1).wrap, GL_CLAMP_TO_BORDER);
  EXPECT_EQ(BoundAt(slot, 2).texture, static_cast<GLint>(Name(3)));
  EXPECT_EQ(BoundAt(slot, 3).texture, static_cast<GLint>(Name(1)));
  EXPECT_EQ(Vector(slot, 5), (std::vector<float>{canvas->scaleU, canvas->scaleV, canvas->halfTexelU,
                                                 canvas->halfTexelV}));
  if (const std::vector<float> relVC = Vector(slot, 10);
      !relVC.empty()) {  // when the text reads it
    EXPECT_FLOAT_EQ(relVC[2], 0.5f);
    EXPECT_FLOAT_EQ(relVC[3], 0.7f);
  }
  // The first component is finalScale[0]. The second is 0 because the mask has more than 8 bits.
  EXPECT_EQ(Vector(slot, 8), (std::vector<float>{0.25f, 0.0f, 0.0f, 0.0f})) << "a float mask";
  EXPECT_EQ(Vector(slot, 12)[1], 0.5f);
  EXPECT_EQ(Vector(slot, 11), (std::vector<float>(set.defaultColor, set.defaultColor + 4)));
  // Emptied first, so that slot 3 is filled anew with an 8-bit mask instead of keeping the float
  // one.
  SLWRenderJob::Clear(&job);
  AddTextures(4);  // an 8-bit mask
  ASSERT_EQ(BindCanvasWarp(&set, &job), 1);
  EXPECT_EQ(Vector(slot, 8)[1], 1.0f);
  UnbindSamplers(&set, slot);
}

TEST_F(SecondaryBindersTest, TheAugmentationOverlayPlacesBothRectanglesAgainstTheDrawnArea) {
  AddTextures(2);
  job.tKind = 31;
  // The area is 0.6 wide and 0.4 high, the numerators of the scales below.
  const float drawn[4] = {0.2f, 0.1f, 0.8f, 0.5f};  // J: left, top, right, bottom
  std::copy(drawn, drawn + 4, job.finalScale);
  const float augRect[4] = {0.0f, 0.0f, 0.5f, 0.25f};
  // Set before the bind, because the binder turns the rectangle into uniforms at once.
  std::copy(augRect, augRect + 4, job.Texture(1)->subRect);
  constexpr SLWShaderSlot slot = kShaderAugmentOverlay;
  ASSERT_EQ(BindAugmentOverlay(&set, &job), 1);
  const std::vector<float> cnt = Vector(slot, 4), aug = Vector(slot, 5);
  // Vector may return nothing, so the sizes are settled before any element is read.
  ASSERT_EQ(cnt.size(), 4u);
  ASSERT_EQ(aug.size(), 4u);
  // Content over its whole extent (0, 0, 1, 1): scale by J's size, offset by J's corner.
  EXPECT_FLOAT_EQ(cnt[0], 0.6f);
  EXPECT_FLOAT_EQ(cnt[1], 0.4f);
  EXPECT_FLOAT_EQ(cnt[2], 0.2f);
  EXPECT_FLOAT_EQ(cnt[3], 0.1f);
  // The rectangle starts at the origin, so the offsets are J's corner over its size: 0.2 / 0.5 and
  // 0.1 / 0.25.
  EXPECT_FLOAT_EQ(aug[0], 0.6f / 0.5f);
  EXPECT_FLOAT_EQ(aug[1], 0.4f / 0.25f);
  EXPECT_FLOAT_EQ(aug[2], 0.2f / 0.5f);
  EXPECT_FLOAT_EQ(aug[3], 0.1f / 0.25f);
  EXPECT_EQ(BoundAt(slot, 1).wrap, GL_CLAMP_TO_BORDER);
  UnbindSamplers(&set, slot);
}

TEST_F(SecondaryBindersTest, TheLensModelOnTheVerticesTakesItsTermsAndTheProjection) {
  // No textures are added, as this binder reads none.
  job.tKind = 9;
  const float focal[4] = {100, 90, 32, 16}, radial[4] = {0.1f, -0.02f, 0.003f, 0};
  const float tangential[4] = {0.001f, -0.002f, 0, 0};
  std::memcpy(job.param1, focal, 16);
  // The radial terms are written from extAdjust0 onwards, the same 16 bytes that the binder copies
  // out.
  std::memcpy(&job.extAdjust0, radial, 16);
  std::memcpy(job.param3, tangential, 16);
  constexpr SLWShaderSlot slot = kShaderLensDistortionVS;
  ASSERT_EQ(BindLensDistortionVS(&set, &job), 1);
  EXPECT_EQ(Vector(slot, 1), (std::vector<float>(focal, focal + 4)));
  EXPECT_EQ(Vector(slot, 2), (std::vector<float>(radial, radial + 4)));
  EXPECT_EQ(Vector(slot, 3)[1], tangential[1]);
  // Only the presence of the projection is checked. Its values depend on which source the binder
  // chose.
  ASSERT_EQ(Vector(slot, 0, 16).size(), 16u);
  // With no samplers bound, putting the program back is all there is to undo.
  glUseProgram(0);
}

}  // namespace
}  // namespace lw
