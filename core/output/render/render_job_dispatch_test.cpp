#include "core/output/render/render_job_dispatch.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/gl_test_support.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {
namespace {

constexpr int32_t kW = 8;
constexpr int32_t kH = 6;

// A test image whose every pixel differs from its neighbours in each channel.
std::vector<uint32_t> TestPattern() {
  std::vector<uint32_t> pixels(kW * kH);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      pixels[y * kW + x] = 0xFF000000u | static_cast<uint32_t>(x * 31 + 7) << 16 |
                           static_cast<uint32_t>(y * 41 + 3) << 8 |
                           static_cast<uint32_t>((x * 5 + y * 17) * 3 & 0xFF);
    }
  }
  return pixels;
}

class DrawRenderJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    context.param.outputWidth = kW;
    context.param.outputHeight = kH;
    ASSERT_EQ(context.Create(nullptr, nullptr, 0, nullptr, nullptr), 1);
    set.device = context.pDevice;
    set.declPosTex = context.pDeclPosTex;
    set.declPosColTex = context.pDeclPosColTex;
    d3d::ToFloats(d3d::OrthoOffCenterLH(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0), projection);
    std::copy(projection, projection + 16, set.device->projection);
  }
  void TearDown() override {
    SLWRenderJob::Clear(&job);
    SLWRenderJob::Clear(&target);
    SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }
  // A render texture of the test pattern (or of nothing) at the end of j's textures.
  void AddPattern(SLWRenderJob* j, bool filled, uint32_t usage = 0) {
    SLWRenderTexture* rt = j->AddTexture();
    ASSERT_EQ(SLWRenderTexture::Adopt(
                  rt, 4, SLWDeviceTexture::Create(kW, kH, kD3DFmtA8R8G8B8, kPoolDefault, usage)),
              1);
    if (filled) {
      ASSERT_TRUE(rt->texture->WriteRows(pattern.data(), kW * 4));
    }
  }
  // The full-output quad of the job, built for its first render texture.
  void BuildQuad(SLWRenderJob* j) {
    const SLWQuadTexCoords block = QuadTexCoordsOf(*j->Texture(0));
    ASSERT_EQ(BuildQuadVertexBuffer(&j->vertexBuffer, &j->vbDesc, &block), 1);
  }
  std::vector<uint32_t> BackBuffer() {
    SLWImage image;
    EXPECT_EQ(ReadBackBufferImage(&context, &image), 1);
    std::vector<uint32_t> out(kW * kH);
    const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
    if (plane == nullptr) return out;
    for (int32_t y = 0; y < kH; ++y) {
      std::memcpy(out.data() + y * kW, plane->data + y * image.desc.BytPerLn, kW * 4);
    }
    return out;
  }
  void ClearBlack() {
    context.param.bgColorPacked = 0xFF000000u;
    ASSERT_EQ(ClearAndBeginScene(&context), 1);
  }
  // No program but the stand-in of the fixed-function draws, no texture beyond its stage 0.
  void ExpectNothingLeft(const char* what) {
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_TRUE(program == 0 || static_cast<GLuint>(program) == set.fixedProgram) << what;
    for (GLenum unit = 1; unit < 16; ++unit) {
      GLint texture = -1;
      glActiveTexture(GL_TEXTURE0 + unit);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
      EXPECT_EQ(texture, 0) << what << " unit " << unit;
    }
    glActiveTexture(GL_TEXTURE0);
  }
  // No program at all and stage 0 empty: what a fallback draw leaves.
  void ExpectStagesEmpty(const char* what) {
    ExpectNothingLeft(what);
    GLint program = -1, texture = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(program, 0) << what;
    EXPECT_EQ(texture, 0) << what << " unit 0";
  }

  SLWDxRenderContext context;
  SLWShaderSet set;
  SLWRenderJob job;
  SLWRenderJob target;
  float projection[16];
  const std::vector<uint32_t> pattern = TestPattern();
};

TEST_F(DrawRenderJobTest, AHalfTexelQuadDrawnOneToOneGivesItsTextureExactly) {
  AddPattern(&job, true);
  job.tKind = 2;
  ASSERT_EQ(job.Texture(0)->bHalfTexel, 1);
  BuildQuad(&job);
  ClearBlack();
  ASSERT_EQ(DrawRenderJob(&set, &job), 1);
  ExpectNothingLeft("kind 2");
  EXPECT_EQ(BackBuffer(), pattern) << "on the back buffer";

  // Into a texture: the same pixels, the first row on top.
  target.tKind = 2;
  AddPattern(&target, false, kUsageRenderTarget);
  ASSERT_EQ(RenderJobIntoTarget(&target, &set, &job, projection), 1);
  EXPECT_EQ(set.targetState, kTargetIdle);
  std::vector<uint32_t> rows(kW * kH);
  ASSERT_TRUE(target.Texture(0)->texture->ReadRows(rows.data(), kW * 4));
  EXPECT_EQ(rows, pattern) << "in the target texture";

  // Without the half-texel offset the linear filter mixes neighbours: the exactness is the
  // offset's doing.
  job.Texture(0)->bHalfTexel = 0;
  BuildQuad(&job);
  ClearBlack();
  ASSERT_EQ(DrawRenderJob(&set, &job), 1);
  EXPECT_NE(BackBuffer(), pattern);
}

TEST_F(DrawRenderJobTest, WithEmptyProgramSlotsEachKindTakesItsFallbackOrIsNotDrawn) {
  // Fourteen textures (only the first filled), a quad and a sprite: drawable by every kind.
  for (int i = 0; i < 14; ++i) AddPattern(&job, i == 0);
  BuildQuad(&job);
  job.spriteItems.PushBack(SLWSpriteItem{0, {0, 0, 0}, 0, {}, {}, 0});
  const std::vector<uint32_t> black(kW * kH, 0xFF000000u);
  const std::vector<uint32_t> white(kW * kH, 0xFFFFFFFFu);
  for (int32_t kind = 1; kind <= 31; ++kind) {
    job.tKind = kind;
    ASSERT_EQ(SLWRenderJob::IsDrawable(&job), 1) << kind;
    ClearBlack();
    const int result = DrawRenderJob(&set, &job);
    const std::vector<uint32_t> shown = BackBuffer();
    ExpectNothingLeft(std::to_string(kind).c_str());
    switch (kind) {
      case 1:  // untextured geometry
        EXPECT_EQ(result, 1);
        EXPECT_EQ(shown, white) << kind;
        break;
      case 4:  // the fallback: its texture and the stand-in program are taken off again
      case 5:
      case 12:
      case 13:
      case 25:
      case 26:
      case 27:
        ExpectStagesEmpty(std::to_string(kind).c_str());
        EXPECT_EQ(result, 1) << kind;
        EXPECT_EQ(shown, pattern) << kind;
        break;
      case 2:
      case 3:
      case 14:  // modulated by the quad's white
      case 16:
        EXPECT_EQ(result, 1) << kind;
        EXPECT_EQ(shown, pattern) << kind;
        break;
      case 15:
      case 28:
      case 29:  // no line or sprite object in the set: nothing to draw
        EXPECT_EQ(result, 1) << kind;
        EXPECT_EQ(shown, black) << kind;
        break;
      default:
        EXPECT_EQ(result, 0) << kind;
        EXPECT_EQ(shown, black) << kind << " changed the target";
        break;
    }
  }
  // Outside 1..31, or not drawable, or without a device: not drawn.
  for (int32_t kind : {0, -1, 32}) {
    job.tKind = kind;
    EXPECT_EQ(DrawRenderJob(&set, &job), 0) << kind;
  }
  job.tKind = 2;
  SLWShaderSet noDevice;
  EXPECT_EQ(DrawRenderJob(&noDevice, &job), 0);
  SLWRenderJob empty;
  empty.tKind = 2;
  EXPECT_EQ(DrawRenderJob(&set, &empty), 0);
}

// The kinds that draw nothing leave the caller's program, texture on unit 0, vertex array and
// buffer bound.
TEST_F(DrawRenderJobTest, KindsThatDrawNothingLeaveTheCallersStateBound) {
  AddPattern(&job, true);
  BuildQuad(&job);
  const char* vs = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  const char* fs = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  const GLuint program = LinkTestProgram(vs, fs);
  GLuint array = 0, buffer = 0;
  glGenVertexArrays(1, &array);
  glGenBuffers(1, &buffer);
  for (int32_t kind : {18, 19, 20, 21, 30}) {
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, job.Texture(0)->texture->glName());
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    job.tKind = kind;
    EXPECT_EQ(DrawRenderJob(&set, &job), 0) << kind;
    GLint bound[4] = {};
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound[0]);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound[1]);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound[2]);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound[3]);
    EXPECT_EQ(static_cast<GLuint>(bound[0]), program) << kind;
    EXPECT_EQ(static_cast<GLuint>(bound[1]), job.Texture(0)->texture->glName()) << kind;
    EXPECT_EQ(static_cast<GLuint>(bound[2]), array) << kind;
    EXPECT_EQ(static_cast<GLuint>(bound[3]), buffer) << kind;
  }
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteVertexArrays(1, &array);
  glDeleteBuffers(1, &buffer);
  glDeleteProgram(program);
}

TEST_F(DrawRenderJobTest, AFallbackWithoutItsContentTextureDrawsNothingAndSucceeds) {
  // Kind 4 in the full set needs fourteen textures for its content slot: with one it has none.
  AddPattern(&job, true);
  BuildQuad(&job);
  job.tKind = 4;
  ClearBlack();
  EXPECT_EQ(DrawRenderJob(&set, &job), 1);
  EXPECT_EQ(BackBuffer(), std::vector<uint32_t>(kW * kH, 0xFF000000u));
  // The reduced set 0 takes slot 0 from one texture on.
  job.tMode = 3;
  ClearBlack();
  EXPECT_EQ(DrawRenderJob(&set, &job), 1);
  EXPECT_EQ(BackBuffer(), pattern);
}

TEST_F(DrawRenderJobTest, SpritesWithIndicesOutsideTheTexturesDrawNoSprite) {
  AddPattern(&job, true);
  AddPattern(&job, true);
  SLWOverlaySprite sprite;
  set.sprite = &sprite;
  job.tKind = 15;
  job.spriteItems.PushBack(SLWSpriteItem{2, {0, 0, 0}, 0, {}, {}, 0});
  job.spriteItems.PushBack(SLWSpriteItem{-1, {0, 0, 0}, 0, {}, {}, 0});
  ClearBlack();
  EXPECT_EQ(DrawRenderJob(&set, &job), 1);
  EXPECT_EQ(BackBuffer(), std::vector<uint32_t>(kW * kH, 0xFF000000u));
  // A valid index draws the texture at its place, at alpha 192 over the black.
  job.spriteItems.data[0].textureIndex = 1;
  ClearBlack();
  EXPECT_EQ(DrawRenderJob(&set, &job), 1);
  ExpectNothingLeft("sprites");
  const uint32_t shown = BackBuffer()[0];
  const uint32_t red = (pattern[0] >> 16) & 0xFF;
  EXPECT_NEAR(static_cast<int>((shown >> 16) & 0xFF), static_cast<int>(red * 192 / 255), 2);
}

TEST_F(DrawRenderJobTest, GeometryPartsTakeTheirTransformsAndVertexColours) {
  job.tKind = 1;
  EXPECT_EQ(DrawJobGeometry(&set, &job, 0, -1), 0) << "no geometry";
  SLWGeometryPart part{};
  constexpr float kHalf[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(kHalf, kHalf + 16, part.transform);
  ASSERT_EQ(BuildColourQuadVertexBuffer(&part.vbDesc, &part.vertexBuffer), 1);
  ASSERT_EQ(SetVertexColours(&part.vertexBuffer, 0xFF336699u, &part.vbDesc), 1);
  part.bTransform = 1;
  ASSERT_EQ(job.items.PushBack(part), 1);
  ClearBlack();
  ASSERT_EQ(DrawRenderJob(&set, &job), 1);
  ExpectNothingLeft("parts");
  const std::vector<uint32_t> shown = BackBuffer();
  // Half the size about the centre: columns 2..5 and rows 1.5..4.5 of the 8 x 6 target.
  EXPECT_EQ(shown[2 * kW + 3], 0xFF336699u);
  EXPECT_EQ(shown[3 * kW + 5], 0xFF336699u);
  EXPECT_EQ(shown[0], 0xFF000000u);
  EXPECT_EQ(shown[3 * kW + 1], 0xFF000000u);
  EXPECT_EQ(shown[3 * kW + 6], 0xFF000000u);
  // Only the colour layouts take a colour.
  SLWVertexBufferDesc textured{};
  textured.Set(4, 2, 5, 2);
  EXPECT_EQ(SetVertexColours(&job.items.data[0].vertexBuffer, 0xFF000000u, &textured), 0);
  EXPECT_EQ(SetVertexColours(nullptr, 0, &part.vbDesc), 0);
}

TEST_F(DrawRenderJobTest, RenderJobIntoTargetRefusals) {
  AddPattern(&job, true);
  BuildQuad(&job);
  job.tKind = 2;
  target.tKind = 3;
  AddPattern(&target, false, kUsageRenderTarget);
  EXPECT_EQ(RenderJobIntoTarget(&target, &set, &job, projection), 0) << "target not kind 2";
  target.tKind = 2;
  set.targetState = kTargetDrawing;
  EXPECT_EQ(RenderJobIntoTarget(&target, &set, &job, projection), 0) << "set busy";
  set.targetState = kTargetIdle;
  job.tKind = 18;  // drawable, but the dispatcher draws nothing for it
  EXPECT_EQ(RenderJobIntoTarget(&target, &set, &job, projection), 0);
  EXPECT_EQ(set.targetState, kTargetIdle);
  job.tKind = 40;
  EXPECT_EQ(RenderJobIntoTarget(&target, &set, &job, projection), 0) << "not drawable";
  SLWRenderJob noTexture;
  noTexture.tKind = 2;
  noTexture.AddTexture();
  job.tKind = 2;
  EXPECT_EQ(RenderJobIntoTarget(&noTexture, &set, &job, projection), 0);
}

// A program with two samplers; the second is set to unit 3, so a bind that ignores the uniform's
// value lands on the wrong unit.
TEST_F(DrawRenderJobTest, SetTextureByConstantBindsTheUnitTheSamplerNames) {
  const char* vs = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  const char* fs =
      "#version 330 core\nuniform sampler2D texA;\nuniform sampler2D texB;\nout vec4 c;\n"
      "void main() { c = texture(texA, vec2(0.5)) + texture(texB, vec2(0.5)); }\n";
  GLuint program = LinkTestProgram(vs, fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, 1);
  const GLint handle = glGetUniformLocation(program, "texB");
  ASSERT_GE(handle, 0);
  glUseProgram(program);
  glUniform1i(handle, 3);
  glUseProgram(0);
  AddPattern(&job, false);
  SLWDeviceTexture* texture = job.Texture(0)->texture;

  EXPECT_EQ(SetTextureByConstant(program, handle, set.device, texture), 1);
  GLint bound = 0, active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0) << "the active unit is left at 0";
  glActiveTexture(GL_TEXTURE3);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture->glName());
  EXPECT_EQ(SetTextureByConstant(program, handle, set.device, nullptr), 1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0) << "a null texture unbinds";
  glActiveTexture(GL_TEXTURE0);

  EXPECT_EQ(SetTextureByConstant(program, -1, set.device, texture), 0);
  EXPECT_EQ(SetTextureByConstant(program, handle, nullptr, texture), 0);
  EXPECT_EQ(SetTextureByConstant(0, handle, set.device, texture), 0);
  glDeleteProgram(program);
  ExpectNothingLeft("after the binds");
}

TEST_F(DrawRenderJobTest, CoordPassThroughAndBaseDeltaMapDrawWhatTheirBindersHandThem) {
  ASSERT_EQ(set.Build(&context, nullptr), 1);
  target.tKind = 2;
  AddPattern(&target, false, kUsageRenderTarget);
  const auto draw = [&] {
    std::vector<uint32_t> rows(kW * kH);
    EXPECT_EQ(RenderJobIntoTarget(&target, &set, &job, projection), 1);
    EXPECT_TRUE(target.Texture(0)->texture->ReadRows(rows.data(), kW * 4));
    return rows;
  };
  const auto channel = [](uint32_t pixel, int shift) {
    return static_cast<int>(pixel >> shift & 0xFF);
  };
  // Kind 6 draws the texture coordinate as colour (u in red, v in green, 1 in blue), taken where
  // the programs take it: at the pixel's corner.
  AddPattern(&job, true);
  job.Texture(0)->bHalfTexel = 0;
  job.tKind = 6;
  BuildQuad(&job);
  const std::vector<uint32_t> coords = draw();
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const uint32_t p = coords[y * kW + x];
      EXPECT_NEAR(channel(p, 16), x * 255.0 / kW, 2.0) << x << "," << y;
      EXPECT_NEAR(channel(p, 8), y * 255.0 / kH, 2.0) << x << "," << y;
      EXPECT_EQ(channel(p, 0), 255);
    }
  }
  // Kind 24: the base where it is valid (blue 1) moved by the delta times its weight and the
  // first adjustment word; an invalid base gives zero.
  SLWRenderJob::Clear(&job);
  AddPattern(&job, false);
  AddPattern(&job, false);
  std::vector<uint32_t> base(kW * kH, 0xFF4020FFu), delta(kW * kH, 0xFF6633FFu);
  base[0] = 0xFF402000u;  // blue 0: not valid
  ASSERT_TRUE(job.Texture(0)->texture->WriteRows(base.data(), kW * 4));
  ASSERT_TRUE(job.Texture(1)->texture->WriteRows(delta.data(), kW * 4));
  job.tKind = 24;
  job.finalScale[0] = 0.5f;
  BuildQuad(&job);
  const std::vector<uint32_t> moved = draw();
  EXPECT_EQ(moved[0] & 0xFFFFFFu, 0u);
  const uint32_t p = moved[kW * kH - 1];
  EXPECT_NEAR(channel(p, 16), 0x40 + 0x66 * 0.5, 1.5);
  EXPECT_NEAR(channel(p, 8), 0x20 + 0x33 * 0.5, 1.5);
  EXPECT_EQ(channel(p, 0), 255);
}

}  // namespace
}  // namespace lw
