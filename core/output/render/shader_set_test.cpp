/*
 * Checks the shader set from its colour defaults up to full teardown, with the render tests
 * drawing through a real GL context and reading pixels or GL state back. The fixture creates a
 * context and lends its device to one shared set. A render test adopts a texture, begins rendering
 * into it, looks at the state while the target is open, then ends, which may copy the picture to a
 * destination. The target state seen is 0 before the first begin, 4 while open and 5 after an end.
 * Begin and end must alternate: a second begin or a second end is refused with 0.
 */
#include "core/output/render/shader_set.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/gl_test_support.h"
#include "core/output/render/render_job.h"
#include "core/runtime/display/view_plane.h"

namespace lw {
namespace {

// Components are clamped to 0..1 and packed as ARGB with the fraction cut off: 1.5 becomes 1.0 and
// FF, 0.5 becomes 127.5 and so 7F, -1.0 becomes 0.0 and 00. With alpha 0.5 that gives 0x7FFF7F00.
TEST(ShaderSet, DefaultColourAndClear) {
  SLWShaderSet set;
  EXPECT_EQ(set.borderColor, 0xFF000000u);
  const float colour[4] = {1.5f, 0.5f, -1.0f, 0.5f};
  set.SetDefaultColor(colour);
  EXPECT_EQ(set.defaultColor[0], 1.0f);
  EXPECT_EQ(set.defaultColor[2], 0.0f);
  EXPECT_EQ(set.borderColor, 0x7FFF7F00u);
  // A null colour means opaque black, not "keep the current one".
  set.SetDefaultColor(nullptr);
  EXPECT_EQ(set.borderColor, 0xFF000000u);
  EXPECT_EQ(set.defaultColor[3], 1.0f);
  // State and colour are first moved off their defaults, so that the checks after Clear cannot
  // pass by accident.
  set.targetState = 5;
  set.SetDefaultColor(colour);
  set.Clear();
  EXPECT_EQ(set.targetState, 0);
  EXPECT_EQ(set.borderColor, 0xFF000000u);
  EXPECT_EQ(set.defaultColor[0], 0.0f);
}

// A failed assertion in SetUp skips the test body but not TearDown, so the cleanup also has to
// cope with a context that was never fully created.
class RenderToTexture : public ::testing::Test {
 protected:
  // The variables must be set before the context is created, because the GL driver reads them when
  // it loads. The last argument 0 keeps a value that the environment already has.
  void SetUp() override {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    InitViewPlaneParams(&context.param.viewParams);
    context.param.outputWidth = 16;
    context.param.outputHeight = 16;
    ASSERT_EQ(context.Create(nullptr, nullptr, 0, nullptr, nullptr), 1);
    set.device = context.pDevice;
  }
  void TearDown() override {
    // The surface goes first, since its GL objects can only be deleted while the context still
    // exists.
    SLWShaderSet::ReleaseRenderToSurface(&set);
    context.Release();
  }
  // A render texture of w x h in ARGB words.
  void Make(SLWRenderTexture* rt, int32_t w, int32_t h, uint32_t usage) {
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on
    // after it.
    ASSERT_EQ(SLWRenderTexture::Adopt(
                  rt, 4, SLWDeviceTexture::Create(w, h, kD3DFmtA8R8G8B8, kPoolDefault, usage)),
              1);
  }
  SLWDxRenderContext context;
  SLWShaderSet set;
};

TEST_F(RenderToTexture, ClearedTargetCopiesIntoSystemMemory) {
  SLWRenderTexture rt;
  Make(&rt, 4, 2, kUsageRenderTarget);
  float projection[16] = {};
  projection[0] = 3.0f;
  ASSERT_EQ(SLWShaderSet::BeginRenderToTexture(0, &set, &rt, 1, projection, nullptr, 0xFF204080u),
            1);
  EXPECT_EQ(set.targetState, 4);
  EXPECT_EQ(context.pDevice->projection[0], 3.0f);
  // A second begin before the end changes nothing.
  SLWRenderTexture other;
  Make(&other, 4, 2, kUsageRenderTarget);
  // The refusal must leave the open target alone, so the state and the surface are compared with
  // those of the first begin.
  EXPECT_EQ(SLWShaderSet::BeginRenderToTexture(0, &set, &other, 1, nullptr, nullptr, 0), 0);
  EXPECT_EQ(set.targetState, 4);
  EXPECT_EQ(set.targetSurface, rt.texture);

  SLWDeviceTexture* memory = SLWDeviceTexture::Create(4, 2, kD3DFmtA8R8G8B8, kPoolSystemMemory, 0);
  ASSERT_EQ(SLWShaderSet::EndRenderToTexture(&set, memory, 1, 1), 1);
  EXPECT_EQ(set.targetState, 5);
  EXPECT_EQ(set.targetSurface, nullptr);
  EXPECT_FLOAT_EQ(context.pDevice->projection[0], context.projection[0]) << "projection restored";
  std::vector<uint32_t> pixels(8);
  // 4 x 2 pixels of 4 bytes are 32 bytes, which reads the rows as tightly packed.
  std::memcpy(pixels.data(), memory->memory().data(), 32);
  for (uint32_t p : pixels) EXPECT_EQ(p, 0xFF204080u);
  memory->Release();
  EXPECT_EQ(SLWShaderSet::EndRenderToTexture(&set, nullptr, 0, 0), 0) << "nothing to end";
}

// A job's target is begun only for a plain (kind-2) job with a render texture: its first one,
// cleared to the colour asked for, within the viewport when one is given.
TEST_F(RenderToTexture, AJobTargetBeginsOnlyForAPlainJobWithATexture) {
  SLWRenderJob job;
  job.tKind = 2;
  EXPECT_EQ(BeginRenderJobTarget(&job, 0xFF000000u, &set, 1, nullptr, 0), 0) << "no texture";
  // Two textures are added so that the later check on Texture(0) shows which one was chosen.
  Make(job.AddTexture(), 4, 2, kUsageRenderTarget);
  Make(job.AddTexture(), 4, 2, kUsageRenderTarget);
  job.tKind = 25;
  EXPECT_EQ(BeginRenderJobTarget(&job, 0xFF000000u, &set, 1, nullptr, 0), 0) << "kind 25";
  EXPECT_EQ(set.targetState, 0);
  job.tKind = 2;
  float projection[16] = {};
  projection[0] = 2.0f;
  ASSERT_EQ(BeginRenderJobTarget(&job, 0xFF102030u, &set, 1, projection, 0), 1);
  EXPECT_EQ(set.targetSurface, job.Texture(0)->texture);
  EXPECT_EQ(context.pDevice->projection[0], 2.0f);
  // The target has to be ended here, or the next begin would be refused as a second one.
  ASSERT_EQ(SLWShaderSet::EndRenderToTexture(&set, nullptr, 1, 1), 1);
  // Without clearing, in the viewport of the right half: the picture stays, the viewport is set.
  const SLWViewport right{2, 0, 2, 2, 0.0f, 1.0f};
  // The colour passed differs from the 0xFF102030 already in the texture, so an unwanted clear
  // would show up in the pixels read below.
  ASSERT_EQ(BeginRenderJobTarget(&job, 0xFF000000u, &set, 0, nullptr, 0, &right), 1);
  GLint viewport[4] = {};
  // The viewport is read while the target is still open, before the end can change it.
  glGetIntegerv(GL_VIEWPORT, viewport);
  ASSERT_EQ(SLWShaderSet::EndRenderToTexture(&set, nullptr, 1, 1), 1);
  EXPECT_EQ(viewport[0], 2);
  EXPECT_EQ(viewport[2], 2);
  uint32_t back[8] = {};
  // The pitch is 16 bytes: 4 pixels of 4 bytes in each of the 2 rows.
  ASSERT_TRUE(job.Texture(0)->texture->ReadRows(back, 16));
  for (uint32_t p : back) EXPECT_EQ(p, 0xFF102030u);
}

// The source rows are 4 x 4 = 16 bytes and the wide destination's are 8 x 4 = 32, so the copy
// fails with -1. The end still lets the target go, which is what allows the next begin on the same
// set.
TEST_F(RenderToTexture, WiderDestinationPitchFailsAndReturnsToIdle) {
  SLWRenderTexture rt;
  Make(&rt, 4, 2, 0);
  ASSERT_EQ(SLWShaderSet::BeginRenderToTexture(0, &set, &rt, 1, nullptr, nullptr, 0xFF000000u), 1);
  SLWDeviceTexture* wide = SLWDeviceTexture::Create(8, 2, kD3DFmtA8R8G8B8, kPoolDefault, 0);
  EXPECT_EQ(SLWShaderSet::EndRenderToTexture(&set, wide, 0, 0), -1);
  EXPECT_EQ(set.targetState, 5);
  EXPECT_EQ(set.targetSurface, nullptr);
  wide->Release();

  // A narrower plain destination takes the rows of its own pitch.
  ASSERT_EQ(SLWShaderSet::BeginRenderToTexture(0, &set, &rt, 1, nullptr, nullptr, 0xFF00FF00u), 1);
  // Its rows are 2 x 4 = 8 bytes, so the left half of each source row is taken.
  SLWDeviceTexture* narrow = SLWDeviceTexture::Create(2, 2, kD3DFmtA8R8G8B8, kPoolDefault, 0);
  ASSERT_EQ(SLWShaderSet::EndRenderToTexture(&set, narrow, 0, 0), 1);
  uint32_t back[4] = {};
  ASSERT_TRUE(narrow->ReadRows(back, 8));
  for (uint32_t p : back) EXPECT_EQ(p, 0xFF00FF00u);
  narrow->Release();
}

TEST_F(RenderToTexture, RefusedWithoutATextureAndDepthFollowsTheFormat) {
  SLWRenderTexture empty;
  EXPECT_EQ(SLWShaderSet::BeginRenderToTexture(0, &set, &empty, 1, nullptr, nullptr, 0), 0);
  SLWRenderTexture memory;
  ASSERT_EQ(SLWRenderTexture::Adopt(
                &memory, 4, SLWDeviceTexture::Create(4, 4, kD3DFmtA8R8G8B8, kPoolSystemMemory, 0)),
            1);
  EXPECT_EQ(SLWShaderSet::BeginRenderToTexture(0, &set, &memory, 1, nullptr, nullptr, 0), 0)
      << "system memory cannot be drawn into";
  EXPECT_EQ(set.targetState, 0);

  SLWRenderTexture rt;
  Make(&rt, 4, 4, kUsageRenderTarget);
  // Depth testing is switched off first, so that both its switching on by the begin and its return
  // to off after the end can be seen.
  glDisable(GL_DEPTH_TEST);
  ASSERT_EQ(SLWShaderSet::BeginRenderToTexture(kD3DFmtD24X8, &set, &rt, 1, nullptr, nullptr, 0), 1);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_NE(set.rtsDepthBuffer, 0u);
  // The surface cannot be released between begin and end; the same call succeeds once the target
  // is ended.
  EXPECT_EQ(SLWShaderSet::ReleaseRenderToSurface(&set), 0) << "in use";
  ASSERT_EQ(SLWShaderSet::EndRenderToTexture(&set, nullptr, 0, 0), 1);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "depth test restored";
  EXPECT_EQ(SLWShaderSet::ReleaseRenderToSurface(&set), 1);
  EXPECT_EQ(set.renderToSurface, 0u);
}

// The value at row 0, column 1 (index 1) must arrive at row 1, column 0 (index 4). This happens
// only while bVertexShaders is set.
TEST_F(RenderToTexture, VertexProgramsTakeTheProjectionTransposed) {
  set.bVertexShaders = 1;
  float m[16] = {};
  m[1] = 2.0f;  // row 0, column 1
  SLWRenderTexture rt;
  Make(&rt, 2, 2, kUsageRenderTarget);
  ASSERT_EQ(SLWShaderSet::BeginRenderToTexture(0, &set, &rt, 1, m, nullptr, 0), 1);
  EXPECT_EQ(set.projection[4], 2.0f);
  EXPECT_EQ(set.projection[1], 0.0f);
  ASSERT_EQ(SLWShaderSet::EndRenderToTexture(&set, nullptr, 1, 0), 1);
  EXPECT_EQ(set.projection[4], 0.0f) << "the saved matrix is back";
  set.bVertexShaders = 0;
  // Without vertex shaders there is no shader matrix to put back, and the call reports 0.
  EXPECT_EQ(SLWShaderSet::RestoreShaderMatrix(&set), 0);
}

TEST_F(RenderToTexture, CoordTexProjectionReachesTheVertexProgram) {
  EXPECT_EQ(SLWShaderSet::SetCoordTexProjection(&set), 0) << "no program";
  const auto link = [](const char* vs) {
    return LinkTestProgram(vs, "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
  };
  set.programs[kShaderCoordTexVS] = link(
      "#version 330 core\nlayout(location = 0) in vec3 p;\n"
      "void main() { gl_Position = vec4(p, 1.0); }\n");
  EXPECT_EQ(SLWShaderSet::SetCoordTexProjection(&set), 0) << "no matProj in the program";
  // The slot holds the only name of the first program, so it is released before a new one is
  // stored there.
  SLWShaderSet::ReleaseCoordTexVS(&set);
  set.programs[kShaderCoordTexVS] = link(
      "#version 330 core\nlayout(location = 0) in vec3 p;\nuniform mat4 matProj;\n"
      "void main() { gl_Position = matProj * vec4(p, 1.0); }\n");
  // Sixteen different values make a swapped row and column visible.
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
  set.SetProjection(m);
  glUseProgram(0);
  ASSERT_EQ(SLWShaderSet::SetCoordTexProjection(&set), 1);
  const GLuint program = set.programs[kShaderCoordTexVS];
  float back[16] = {};
  glGetUniformfv(program, glGetUniformLocation(program, "matProj"), back);
  // GL gives the matrix column by column: the stored rows are the program's rows.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], set.projection[(i % 4) * 4 + i / 4]) << i;
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0) << "the bound program is left as it was";
  SLWShaderSet::ReleaseCoordTexVS(&set);
}

// Unlinked programs are enough here, since only their names and lifetimes are tested.
TEST_F(RenderToTexture, ReleasingTheProgramSlotsAndTheWholeSet) {
  set.programs[kShaderCoordTexVS] = glCreateProgram();
  set.programs[kShaderCoordToColor] = glCreateProgram();
  set.programs[kShaderGammaContent] = glCreateProgram();
  SLWShaderSet::ReleaseCoordTexVS(&set);
  EXPECT_EQ(set.programs[kShaderCoordTexVS], 0u);
  EXPECT_NE(set.programs[kShaderCoordToColor], 0u);
  SLWShaderSet::ReleaseCoordToColor(&set);
  EXPECT_EQ(set.programs[kShaderCoordToColor], 0u);
  SLWRenderTexture rt;
  Make(&rt, 2, 2, kUsageRenderTarget);
  ASSERT_EQ(SLWShaderSet::BeginRenderToTexture(0, &set, &rt, 1, nullptr, nullptr, 0), 1);
  ASSERT_EQ(SLWShaderSet::EndRenderToTexture(&set, nullptr, 1, 0), 1);
  // The name is kept aside because ReleaseAll zeroes the slot, and GL is then asked whether the
  // program itself is gone.
  const uint32_t gamma = set.programs[kShaderGammaContent];
  SLWShaderSet::ReleaseAll(&set);
  EXPECT_EQ(glIsProgram(gamma), GL_FALSE);
  EXPECT_EQ(set.renderToSurface, 0u);
  EXPECT_EQ(set.programs[kShaderGammaContent], 0u);
  // TearDown therefore releases the surface of a set that has no device any more.
  EXPECT_EQ(set.device, nullptr) << "the set starts over";
}

}  // namespace
}  // namespace lw
