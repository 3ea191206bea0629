/*
 * Checks the correction binders by binding a program and then comparing the textures, sampler
 * states and uniforms that result. The shader set and the render job come from the fixture: a test
 * adds textures, fills in the job's fields, calls a binder and looks up what it left by program
 * slot and constant index. UnbindSamplers runs between binders, so that what one program left on
 * the texture units cannot pass for the work of the next. The last test covers the refusal when
 * the programs are gone.
 */
#include "core/output/render/correction_binders.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/output/render/binder_test_support.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_context_test_support.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/render/shader_programs.h"

namespace lw {
namespace {

using CorrectionBindersTest = output_testing::BindersTest;

TEST_F(CorrectionBindersTest, BindSamplerSetsTheStatesOnTheUnitTheHandleNames) {
  constexpr SLWShaderSlot slot = kShaderWarpBlendMask;
  const uint32_t program = set.programs[slot];
  // A uniform that the program lacks has the handle -1, so a negative handle must be refused
  // rather than used to look up a texture unit.
  EXPECT_EQ(BindSampler(program, -1, &set, 0, 1, kAddressClamp), 0);
  // The border colour is ARGB: 0x80FF0000 has alpha 0x80 and red 0xFF, hence the expected
  // border[0] of 1 and border[3] of 128/255, about 0.502.
  ASSERT_EQ(BindSampler(program, set.Handle(slot, 4), &set, 0x80FF0000u, 1, kAddressMirror), 1);
  const Bound b = BoundAt(slot, 4);
  EXPECT_EQ(b.unit, 4) << "texGamma";
  EXPECT_EQ(b.wrap, GL_MIRRORED_REPEAT);
  EXPECT_EQ(b.filter, GL_NEAREST);
  EXPECT_FLOAT_EQ(b.border[0], 1.0f);
  EXPECT_NEAR(b.border[3], 128.0f / 255.0f, 1e-6);
  // Binding the same handle again must replace the earlier states, here mirror and point by border
  // and linear.
  ASSERT_EQ(BindSampler(program, set.Handle(slot, 4), &set, 0, 2, kAddressBorder), 1);
  EXPECT_EQ(BoundAt(slot, 4).wrap, GL_CLAMP_TO_BORDER);
  EXPECT_EQ(BoundAt(slot, 4).filter, GL_LINEAR);
  UnbindSamplers(&set, slot);
  EXPECT_EQ(BoundAt(slot, 4).texture, 0);
}

TEST_F(CorrectionBindersTest, TheWarpFamilyBindsItsSlotsAndConstants) {
  AddTextures(7);
  job.tKind = 5;
  SLWRenderJob::ResetColorFactors(&job);
  job.colorFactors.red = 0.7f;
  job.colorFactors.blacklevel = 0.09f;
  job.colorFactors.blDarkMaintain = 0.5f;
  job.colorFactors.blBrightMaintain = 0.4f;
  // The four scales are not all equal, so a binder that passed on only one of them would fail the
  // vFinalScale check.
  const float fs[4] = {1.0f, 0.5f, 0.75f, 1.0f};
  std::copy(fs, fs + 4, job.finalScale);
  job.extAdjust0 = 0.75f;
  job.maskParam = 1.0f;
  constexpr SLWShaderSlot slot = kShaderWarpBlendMaskCC;
  ASSERT_EQ(BindWarpBlendMaskCC(&set, &job), 1);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(static_cast<GLuint>(current), set.programs[slot]);
  // Constant index -> render texture slot, address mode.
  const struct {
    int constant, slot;
    GLint wrap;
  } samplers[] = {{0, 0, GL_CLAMP_TO_BORDER}, {1, 4, GL_CLAMP_TO_EDGE}, {2, 5, GL_CLAMP_TO_EDGE},
                  {3, 1, GL_CLAMP_TO_EDGE},   {4, 2, GL_CLAMP_TO_EDGE}, {5, 6, GL_CLAMP_TO_EDGE},
                  {6, 3, GL_CLAMP_TO_EDGE}};
  // The filter belongs to the render texture and not to the constant: the loop expects point
  // filtering for odd slots and linear for even ones. Constant 1 reads slot 4 and must be linear,
  // while constant 3 reads slot 1 and must be point.
  for (const auto& s : samplers) {
    const Bound b = BoundAt(slot, s.constant);
    EXPECT_EQ(static_cast<GLuint>(b.texture), Name(s.slot)) << s.constant;
    EXPECT_EQ(b.wrap, s.wrap) << s.constant;
    EXPECT_EQ(b.filter, s.slot % 2 == 1 ? GL_NEAREST : GL_LINEAR) << s.constant;
  }
  // Two different blue values tell the border sources apart: 153 for the content at constant 0, 12
  // for the map at constant 3.
  EXPECT_NEAR(BoundAt(slot, 0).border[2], 153.0f / 255.0f, 1e-6) << "the set's border colour";
  EXPECT_NEAR(BoundAt(slot, 3).border[2], 12.0f / 255.0f, 1e-6) << "the map's own border";
  // The size pairs differ from slot to slot, so a pair taken from the wrong texture shows: 0.51
  // and 0.26 go with the map in slot 1, 0.56 and 0.31 with the mask in slot 6.
  EXPECT_EQ(Uniform(slot, 8), (std::vector<float>{0.51f, 0.26f, 0.0f, 0.0f})) << "dimPrj";
  EXPECT_EQ(Uniform(slot, 9), (std::vector<float>{0.56f, 0.31f, 1.0f, 0.0f})) << "dimMsk";
  EXPECT_EQ(Uniform(slot, 10), (std::vector<float>{0.7f, 1.0f, 1.0f, 1.0f})) << "vAdjust";
  const std::vector<float> ext = Uniform(slot, 11);
  EXPECT_FLOAT_EQ(ext[0], 0.75f);
  // With the job's 0.75 and black level 0.09 this is the square root of 0.0675, about 0.26.
  EXPECT_FLOAT_EQ(ext[1], std::sqrt(0.75f * 0.09f));
  EXPECT_EQ(Uniform(slot, 12), (std::vector<float>{0.5f, 0.2f, 0.0f, 0.0f})) << "vExtAdjust2";
  EXPECT_EQ(Uniform(slot, 13), std::vector<float>(fs, fs + 4)) << "vFinalScale";
  EXPECT_EQ(Uniform(slot, 15), std::vector<float>(kBackground, kBackground + 4));
  UnbindSamplers(&set, slot);

  // A program without texMsk sets neither the mask nor dimMsk; the rest is set.
  SetShaderProgramSource(kShaderWarpBlendMask,
                         "#version 330 core\nuniform sampler2D texCnt;\nuniform vec4 dimMsk;\n"
                         "uniform vec4 vAdjust;\nin vec3 vTex;\nout vec4 o;\n"
                         "void main() { o = texture(texCnt, vTex.xy) + dimMsk + vAdjust; }\n");
  // The program has to be released and compiled again for the replaced source to take effect; the
  // handles are then looked up anew, and the one for the absent texMsk becomes -1.
  set.ReleaseProgram(kShaderWarpBlendMask);
  ASSERT_EQ(set.CompileProgram(kShaderWarpBlendMask), 1);
  ASSERT_EQ(set.Handle(kShaderWarpBlendMask, 3), -1);
  ASSERT_EQ(BindWarpBlendMask(&set, &job), 1);
  // OpenGL sets uniforms to zero when a program is linked, so four zeros show that nothing was
  // written to dimMsk although the program declares it.
  EXPECT_EQ(Uniform(kShaderWarpBlendMask, 7), std::vector<float>(4, 0.0f)) << "dimMsk untouched";
  EXPECT_EQ(Uniform(kShaderWarpBlendMask, 8), (std::vector<float>{0.7f, 1.0f, 1.0f, 1.0f}));
  UnbindSamplers(&set, kShaderWarpBlendMask);
}

TEST_F(CorrectionBindersTest, TheCameraFamilyMirrorsOnlyForCamBlendMaskInMode1) {
  AddTextures(14);
  job.tKind = 4;
  job.tMode = 1;
  // The canvas region runs from (0.25, 0.125) to (0.75, 0.625). Its origin is expected in the last
  // two words of dimPrj, its size, 0.5 by 0.5, in the last two words of constant 11. These
  // fractions are exact in binary, so they survive exact comparison.
  job.Texture(7)->subRect[0] = 0.25f;
  job.Texture(7)->subRect[1] = 0.125f;
  job.Texture(7)->subRect[2] = 0.75f;
  job.Texture(7)->subRect[3] = 0.625f;
  SLWRenderJob::ResetColorFactors(&job);
  std::fill(job.finalScale, job.finalScale + 4, 1.0f);
  ASSERT_EQ(BindCamBlendMask(&set, &job, 1, 1), 1);
  constexpr SLWShaderSlot cam = kShaderCamBlendMask;
  EXPECT_EQ(static_cast<GLuint>(BoundAt(cam, 1).texture), Name(4)) << "the alternative map";
  EXPECT_EQ(BoundAt(cam, 1).wrap, GL_MIRRORED_REPEAT);
  EXPECT_EQ(static_cast<GLuint>(BoundAt(cam, 2).texture), Name(7)) << "the canvas map";
  EXPECT_EQ(BoundAt(cam, 2).wrap, GL_CLAMP_TO_BORDER);
  EXPECT_FLOAT_EQ(BoundAt(cam, 2).border[3], 0.0f) << "a zero border";
  EXPECT_EQ(BoundAt(cam, 3).wrap, GL_MIRRORED_REPEAT) << "blend";
  EXPECT_EQ(BoundAt(cam, 4).wrap, GL_MIRRORED_REPEAT) << "mask";
  EXPECT_EQ(Uniform(cam, 8), (std::vector<float>{0.54f, 0.29f, 0.25f, 0.125f})) << "dimPrj";
  const std::vector<float> dimVC = Uniform(cam, 7);
  // Half a texel in texture coordinates is 0.5 / 8 = 0.0625.
  EXPECT_FLOAT_EQ(dimVC[2], 1.0f / 16.0f) << "half a texel of the 8-texel canvas map";
  EXPECT_EQ(Uniform(cam, 9)[3], 1.0f) << "an 8-bit mask";
  const std::vector<float> ext = Uniform(cam, 11);
  EXPECT_FLOAT_EQ(ext[2], 0.5f);
  EXPECT_FLOAT_EQ(ext[3], 0.5f);
  UnbindSamplers(&set, cam);
  // Job and mode stay as they were, so the change from mirroring to clamping comes from the
  // program family alone.
  ASSERT_EQ(BindCamBlendMaskCC(&set, &job, 0), 1);
  constexpr SLWShaderSlot cc = kShaderCamBlendMaskCC;
  EXPECT_EQ(static_cast<GLuint>(BoundAt(cc, 3).texture), Name(1));
  EXPECT_EQ(BoundAt(cc, 3).wrap, GL_CLAMP_TO_EDGE) << "CC programs keep clamping";
  EXPECT_EQ(static_cast<GLuint>(BoundAt(cc, 4).texture), Name(2)) << "no canvas map: slot 2";
  EXPECT_EQ(Uniform(cc, 10)[2], 0.0f) << "no canvas region";
  UnbindSamplers(&set, cc);
  ASSERT_EQ(BindCamBlendMaskCCAlt(&set, &job, 0), 1);
  // The alternative program takes constant 3 from slot 4, where the plain CC program above took it
  // from slot 1.
  EXPECT_EQ(static_cast<GLuint>(BoundAt(kShaderCamBlendMaskCCAlt, 3).texture), Name(4));
  UnbindSamplers(&set, kShaderCamBlendMaskCCAlt);
}

TEST_F(CorrectionBindersTest, AFloatMaskGivesZeroAndTheDomeAndGreyCurveBindersFillTheirConstants) {
  // Nine, one and four textures fill slots 0 to 13. The order of the calls matters, since it puts
  // the float mask in slot 9.
  AddTextures(9);
  AddTextures(1, 7);  // slot 9: a float mask
  AddTextures(4);
  job.tKind = 4;
  SLWRenderJob::ResetColorFactors(&job);
  ASSERT_EQ(BindCamBlendMask(&set, &job, 0, 0), 1);
  EXPECT_EQ(Uniform(kShaderCamBlendMask, 9)[3], 0.0f);
  UnbindSamplers(&set, kShaderCamBlendMask);

  const float fs[4] = {0.5f, 1.0f, 2.0f, 0.0f};
  std::copy(fs, fs + 4, job.finalScale);
  ASSERT_EQ(BindPureGammaCurve(&set, &job), 1);
  const std::vector<float> adjust = Uniform(kShaderPureGammaCurve, 2);
  // The second word is expected as an exponential, e to the power 1 or about 2.718, while the
  // third keeps its value 2.
  EXPECT_FLOAT_EQ(adjust[1], std::exp(1.0f));
  EXPECT_FLOAT_EQ(adjust[2], 2.0f);
  EXPECT_EQ(BoundAt(kShaderPureGammaCurve, 0).wrap, GL_CLAMP_TO_EDGE);
  UnbindSamplers(&set, kShaderPureGammaCurve);

  // View 0 straight ahead with 90 degrees; view 1 with 180 degrees gets the zero matrix.
  const float views[8] = {0, 0, 90, 1, 0, 0, 180, 1};
  // The first view travels in finalScale and the second in the first parameter block, four floats
  // or 16 bytes each.
  std::copy(views, views + 4, job.finalScale);
  std::memcpy(job.param1, views + 4, 16);
  ASSERT_EQ(BindFisheyeViews(&set, &job), 1);
  const std::vector<float> vp0 = Uniform(kShaderFisheyeViews, 1, 16);
  const std::vector<float> vp1 = Uniform(kShaderFisheyeViews, 2, 16);
  EXPECT_NE(vp0, std::vector<float>(16, 0.0f));
  // Half of 180 degrees is 90, where the tangent that a perspective projection divides by has no
  // finite value, so no usable matrix exists.
  EXPECT_EQ(vp1, std::vector<float>(16, 0.0f));
}

TEST_F(CorrectionBindersTest, WithoutTheProgramNothingIsBound) {
  AddTextures(14);
  job.tKind = 4;
  SLWShaderSet::ReleaseAll(&set);
  // Textures are present and no program is current, so a binder that returned 0 but had already
  // bound something would show up in the final check.
  glUseProgram(0);
  EXPECT_EQ(BindWarpBlendMask(&set, &job), 0);
  EXPECT_EQ(BindWarpBlendMaskCC(&set, &job), 0);
  EXPECT_EQ(BindCamBlendMask(&set, &job, 1, 1), 0);
  EXPECT_EQ(BindCamBlendMaskCC(&set, &job, 1), 0);
  EXPECT_EQ(BindCamBlendMaskCCAlt(&set, &job, 1), 0);
  EXPECT_EQ(BindPureGammaCurve(&set, &job), 0);
  EXPECT_EQ(BindFisheyeViews(&set, &job), 0);
  testing_support::ExpectNothingBound("without programs");
}

}  // namespace
}  // namespace lw
