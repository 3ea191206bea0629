/*
 * Builds the shader set on an offscreen GL context and checks which programs exist, what masks and
 * flags are reported, and how the format converter is created and released. Every test gets its
 * own context and set from the fixture. Failures are provoked by replacing a program's source text
 * with one that does not compile; that replacement is stored outside the set and outlasts
 * ReleaseAll, so it has to be undone with a null text. Results are mostly compared as lists of
 * filled slots.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_context_test_support.h"
#include "core/output/render/shader_programs.h"
#include "core/output/render/shader_set.h"

namespace lw {
namespace {

// Assigning to an undeclared name is a compile error in a vertex and in a fragment stage alike, so
// the one text can break any slot.
constexpr const char* kBroken = "#version 330 core\nvoid main() { undeclared = 1.0; }\n";

class ShaderSetBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside the helper is passed on to SetUp, and gtest then skips the test body
    // instead of running it without a context.
    ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context, 64, 32));
  }
  void TearDown() override {
    // Null puts each slot's own text back, even when a test stopped early with a replacement in
    // place.
    for (int i = 0; i < kShaderSlotCount; ++i) {
      SetShaderProgramSource(static_cast<SLWShaderSlot>(i), nullptr);
    }
    // The GL objects have to go while their context still exists, so the set is released before
    // the context.
    SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }
  // The slots whose program the set holds.
  std::vector<int> Built() const {
    std::vector<int> out;
    for (int i = 0; i < kShaderSlotCount; ++i) {
      if (set.programs[i] != 0) out.push_back(i);
    }
    return out;
  }
  SLWDxRenderContext context;
  SLWShaderSet set;
};

// The 21 slots Build fills out of 25; the four left out are compiled on demand elsewhere. The list
// ascends like the result of Built(), so the two can be compared directly.
const std::vector<int> kAllBuilt = [] {
  std::vector<int> all;
  for (int i = 0; i < kShaderSlotCount; ++i) {
    if (i != kShaderCoordTexVS && i != kShaderCoordToColor && i != kShaderMeshLookup &&
        i != kShaderMeshCopy) {
      all.push_back(i);
    }
  }
  return all;
}();

TEST_F(ShaderSetBuildTest, EveryProgramCompilesWithItsConstantsAndASecondBuildCompilesNothing) {
  ASSERT_EQ(context.featureMask, 0x7FFFFu);
  const float bg[4] = {0.25f, 0.5f, 1.5f, 1.0f};
  ASSERT_EQ(set.Build(&context, bg), 1);
  EXPECT_EQ(Built(), kAllBuilt);
  // The context offers 0x7FFFF and the set accepts 0x7F0BE of it; with no failure, nothing more is
  // taken away.
  EXPECT_EQ(set.builtMask, 0x7F0BEu);
  EXPECT_EQ(set.correctionLevel, 2);
  EXPECT_EQ(set.bGammaContent, 1);
  EXPECT_EQ(set.capsWordA, 16);
  EXPECT_EQ(set.capsWordB, 4);
  // 0.25 x 255 is 63.75, truncated to 0x3F; 0.5 gives 127.5 and so 0x7F; 1.5 is first clamped to 1
  // and gives 0xFF.
  EXPECT_EQ(set.borderColor, 0xFF3F7FFFu);
  EXPECT_FLOAT_EQ(set.defaultColor[2], 1.0f);
  EXPECT_EQ(set.device, context.pDevice);
  EXPECT_EQ(set.declPosTex, context.pDeclPosTex);
  // Handles in the program table's order; a constant a program does not use has none.
  EXPECT_EQ(set.Handle(kShaderWarpBlendMask, 0),
            glGetUniformLocation(set.programs[kShaderWarpBlendMask], "texCnt"));
  EXPECT_EQ(set.Handle(kShaderWarpBlendMask, 13),
            glGetUniformLocation(set.programs[kShaderWarpBlendMask], "vDefColor"));
  // The comparison above would also hold if both sides were -1, so this makes sure the constant
  // really has a location.
  EXPECT_GE(set.Handle(kShaderWarpBlendMask, 13), 0);
  EXPECT_EQ(set.Handle(kShaderCanvasWarp, 10), -1) << "vRelVCPos is declared but unused";
  EXPECT_EQ(set.Handle(kShaderCoordTexVS, 0), -1) << "not built";
  // Samplers take the units of their order among the constants.
  GLint unit = -1;
  glGetUniformiv(set.programs[kShaderCamBlendMaskCC], set.Handle(kShaderCamBlendMaskCC, 7), &unit);
  // Index and unit agree because the seven constants before this one are samplers too, each taking
  // a unit.
  EXPECT_EQ(unit, 7) << "texGamma";
  SLWRenderCaps caps{};
  set.PublishCaps(&caps);
  EXPECT_EQ(caps.correctionLevel, 2);
  EXPECT_EQ(caps.bGammaContent, 1);
  EXPECT_EQ(caps.capsWordA, 16);
  EXPECT_EQ(caps.capsWordB, 4);
  set.PublishCaps(nullptr);

  std::vector<uint32_t> names(set.programs, set.programs + kShaderSlotCount);
  ASSERT_EQ(set.Build(&context, nullptr), 1);
  // Unchanged GL names show that nothing was compiled again, while the default colour is still
  // taken anew on each build.
  EXPECT_EQ(std::vector<uint32_t>(set.programs, set.programs + kShaderSlotCount), names);
  EXPECT_EQ(set.borderColor, 0xFF000000u) << "no colour: opaque black";
  EXPECT_FLOAT_EQ(set.defaultColor[3], 1.0f);
}

TEST_F(ShaderSetBuildTest, FailuresTakeTheirGroupsDownAndCountAsTheyShould) {
  // result is what Build returns, mask the builtMask afterwards, and missing the slots absent
  // compared with kAllBuilt.
  struct Case {
    SLWShaderSlot broken;
    int result;
    uint32_t mask;
    std::vector<int> missing;
  };
  const std::vector<int> correction = {kShaderCamBlendMask, kShaderCamBlendMaskCC,
                                       kShaderCamBlendMaskCCAlt, kShaderWarpBlendMask,
                                       kShaderWarpBlendMaskCC};
  const std::vector<int> mapping = {kShaderCoordPassThrough, kShaderFisheyeViews,
                                    kShaderTranslateMap, kShaderLensDistortionMap};
  std::vector<int> withLensVS = mapping;
  withLensVS.push_back(kShaderLensDistortionVS);
  std::vector<int> both = correction;
  both.insert(both.end(), mapping.begin(), mapping.end());
  // The masks are 0x7F0BE less the bits that failed: without 0x4 and 0x8 it is 0x7F0B2, without
  // 0x8 0x7F0B6, without 0x10 0x7F0AE, without 0x20000 0x5F0BE. Cases with result 1 are the
  // programs whose failure is not counted.
  const std::vector<Case> cases = {
      {kShaderWarpBlendMask, 0, 0x7F0B2u, both},
      {kShaderCamBlendMaskCC, 0, 0x7F0B2u, both},
      // The lens model on the vertices is linked with CoordPassThrough's pixel stage.
      {kShaderCoordPassThrough, 0, 0x7F0B6u, withLensVS},
      {kShaderLensDistortionMap, 0, 0x7F0BEu, {kShaderLensDistortionMap}},
      {kShaderAugmentOverlay, 1, 0x7F0BEu, {kShaderAugmentOverlay}},
      {kShaderFisheyeViews, 1, 0x7F0BEu, {kShaderFisheyeViews}},
      {kShaderTranslateMap, 1, 0x7F0BEu, {kShaderTranslateMap}},
      {kShaderGammaContent, 0, 0x7F0AEu, {kShaderGammaContent}},
      {kShaderCamMatrix, 0, 0x5F0BEu, {kShaderCamMatrix}},
  };
  for (const Case& c : cases) {
    // Shows that the texts restored after the previous case compile again before the next one is
    // broken.
    ASSERT_EQ(set.Build(&context, nullptr), 1);
    SetShaderProgramSource(c.broken, kBroken);
    // A program that fails stays failed on rebuilds; the first build after the break releases
    // the groups that depend on it.
    SLWShaderSet::ReleaseAll(&set);
    EXPECT_EQ(set.Build(&context, nullptr), c.result) << ShaderProgramInfo(c.broken).name;
    EXPECT_EQ(set.builtMask, c.mask) << ShaderProgramInfo(c.broken).name;
    std::vector<int> expected;
    for (int slot : kAllBuilt) {
      if (std::find(c.missing.begin(), c.missing.end(), slot) == c.missing.end()) {
        expected.push_back(slot);
      }
    }
    EXPECT_EQ(Built(), expected) << ShaderProgramInfo(c.broken).name;
    const bool correctionOk = c.mask & 0x4;
    EXPECT_EQ(set.correctionLevel, correctionOk ? 2 : 0);
    EXPECT_EQ(set.bGammaContent, c.broken == kShaderGammaContent ? 0 : 1);
    SetShaderProgramSource(c.broken, nullptr);
    SLWShaderSet::ReleaseAll(&set);
  }
  // An empty text fails like a broken one.
  SetShaderProgramSource(kShaderCanvasWarp, "");
  EXPECT_EQ(set.Build(&context, nullptr), 0);
  EXPECT_FALSE(set.HasProgram(kShaderCanvasWarp));
}

TEST_F(ShaderSetBuildTest, TheContextDecidesWhatIsBuiltAndABusySetIsNotRebuilt) {
  // Without hardware vertex processing the pixel programs exist, neither vertex program does.
  context.bHwVertexProcessing = 0;
  // Leaving out the vertex programs is a choice, not a failure, so the result is still 1.
  ASSERT_EQ(set.Build(&context, nullptr), 1);
  EXPECT_FALSE(set.HasProgram(kShaderTransformVS));
  EXPECT_FALSE(set.HasProgram(kShaderLensDistortionVS));
  EXPECT_TRUE(set.HasProgram(kShaderWarpBlendMask));
  // Changing the flag alone would do nothing: builtMask already holds pixel bits, and Build makes
  // vertex programs only when it holds none.
  SLWShaderSet::ReleaseAll(&set);
  context.bHwVertexProcessing = 1;
  ASSERT_EQ(set.Build(&context, nullptr), 1);
  EXPECT_TRUE(set.HasProgram(kShaderTransformVS));
  EXPECT_EQ(set.bVertexShaders, 1);

  // A drawing into a texture is under way: nothing changes.
  const std::vector<uint32_t> names(set.programs, set.programs + kShaderSlotCount);
  for (int32_t state : {1, 2, 3, 4}) {
    set.targetState = state;
    // A mask of 0 would release every program if Build went on, so the unchanged names prove that
    // it returned first.
    context.featureMask = 0;
    EXPECT_EQ(set.Build(&context, nullptr), 0) << state;
    EXPECT_EQ(std::vector<uint32_t>(set.programs, set.programs + kShaderSlotCount), names);
    EXPECT_EQ(set.builtMask, 0x7F0BEu);
  }
  set.targetState = kTargetIdle;

  // Only the CanvasWarp bit: every other program goes, the vertex programs stay.
  context.featureMask = 0x20;
  // Bit 0x20 lies within kShaderVertexBits, which is why the vertex programs outlive the other
  // groups.
  ASSERT_EQ(set.Build(&context, nullptr), 1);
  EXPECT_EQ(Built(),
            (std::vector<int>{kShaderTransformVS, kShaderLensDistortionVS, kShaderCanvasWarp}));
  EXPECT_EQ(set.correctionLevel, 0);
  EXPECT_EQ(set.bGammaContent, 0);
  EXPECT_EQ(set.builtMask, 0x20u);
  // A context that is not created accepts nothing: everything goes.
  context.bCreated = 0;
  // Accepting nothing is no failure either, so the result is 1 even though every program is
  // released.
  ASSERT_EQ(set.Build(&context, nullptr), 1);
  EXPECT_TRUE(Built().empty());
  EXPECT_EQ(set.builtMask, 0u);
  // Cleared by ReleaseProgram along with TransformVS, not by Build itself.
  EXPECT_EQ(set.bVertexShaders, 0);
  context.bCreated = 1;
}

TEST_F(ShaderSetBuildTest, TheFormatConverterIsCreatedOnce) {
  SLWFormatConverter converter;
  EXPECT_EQ(converter.Create(nullptr), 0);
  ASSERT_EQ(converter.Create(context.pDevice), 1);
  EXPECT_EQ(converter.bCreated, 1);
  EXPECT_NE(converter.shader, 0u);
  EXPECT_GE(converter.hTexIn, 0);
  EXPECT_GE(converter.hCorrX, 0);
  EXPECT_EQ(converter.quadDesc.qVertices, 4u);
  EXPECT_EQ(converter.quadDesc.vertexSize, 24u);
  // Four vertices of 24 bytes each make 96.
  EXPECT_EQ(converter.quadDesc.bufferSize, 96u);
  // 0 says that nothing was attempted, as with the null device above; -1 further down says that an
  // attempt failed.
  EXPECT_EQ(converter.Create(context.pDevice), 0) << "already created";
  converter.Release();
  EXPECT_EQ(converter.bCreated, 0);
  SetUnpack24Source(kBroken);
  // Release has made the converter ready for another attempt. When that fails, no shader or vertex
  // buffer name may remain, which the checks below confirm.
  EXPECT_EQ(converter.Create(context.pDevice), -1);
  EXPECT_EQ(converter.bCreated, 0);
  EXPECT_EQ(converter.shader, 0u);
  EXPECT_EQ(converter.quad.glName, 0u);
  // The loop in TearDown resets only the shader set's slots, so this text has to be put back here.
  SetUnpack24Source(nullptr);
}

}  // namespace
}  // namespace lw
