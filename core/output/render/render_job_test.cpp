/*
 * Checks the static helpers of SLWRenderJob, and LevelsToColor, by comparing return values and job
 * fields. The larger tests walk a table of cases: Shape gives a job its kind, texture count and
 * quad, the test sets what else the helper reads, and one call is compared with the expected
 * result. Nothing is drawn, so vertex buffer names are plain numbers; SLWVertexBuffer::Release
 * deletes a name only under a current context and otherwise just sets it to zero.
 */
#include "core/output/render/render_job.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

// A job with n render textures (slot 0 holding no texture unless said) and, with quad, a vertex
// buffer of four vertices (a name only: nothing is drawn).
void Shape(SLWRenderJob* job, int32_t kind, int32_t n, bool quad) {
  // Only the textures, the kind and the quad are replaced. Modes, colour factors, parts, sprite
  // items and the mesh stay from the previous use, so a test that reuses a job has to set or drop
  // those itself.
  job->textures.clear();
  for (int32_t i = 0; i < n; ++i) job->AddTexture();
  job->tKind = kind;
  job->vertexBuffer.glName = quad ? 7 : 0;
  job->vbDesc.qVertices = quad ? 4 : 0;
}

TEST(RenderJob, DrawableByKind) {
  struct Case {
    int32_t kind;
    int32_t n;
    bool quad;
    int expected;
  };
  // Pairs of rows stand on both sides of a minimum: kind 5 is refused with 6 textures and accepted
  // with 7, kind 26 changes between 7 and 8. Kinds 0, 32 and -1 lie outside 1 to 31 and are
  // refused however many textures they have.
  const Case cases[] = {
      {1, 0, true, 1},  {1, 0, false, 0}, {6, 0, true, 1},   {4, 1, true, 1},   {4, 0, true, 0},
      {4, 1, false, 0}, {5, 6, true, 0},  {5, 7, true, 1},   {27, 7, true, 1},  {26, 7, true, 0},
      {26, 8, true, 1}, {18, 0, true, 1}, {18, 0, false, 0}, {17, 1, true, 0},  {17, 2, true, 1},
      {31, 2, true, 1}, {30, 2, true, 1}, {0, 14, true, 0},  {32, 14, true, 0}, {-1, 1, true, 0},
      {16, 1, true, 1}, {22, 1, true, 1}, {20, 0, true, 0},
  };
  SLWRenderJob job;
  for (const Case& c : cases) {
    Shape(&job, c.kind, c.n, c.quad);
    EXPECT_EQ(SLWRenderJob::IsDrawable(&job), c.expected)
        << "kind " << c.kind << " n " << c.n << " quad " << c.quad;
  }
  // Kind 19: its first colour factor is a level.
  for (auto [level, n, expected] :
       {std::tuple{0.4f, 0, 1}, {1.0f, 0, 0}, {1.0f, 1, 1}, {1.6f, 1, 0}, {1.6f, 2, 1}}) {
    // The texture count needed grows with the level: 0.4 draws with none, 1.0 needs one and 1.6
    // needs two.
    Shape(&job, 19, n, true);
    job.colorFactors.red = level;
    EXPECT_EQ(SLWRenderJob::IsDrawable(&job), expected) << level << " " << n;
  }
  // Kinds that need a texture in slot 0, the overlay kinds and the geometry alternatives.
  Shape(&job, 2, 1, true);
  EXPECT_EQ(SLWRenderJob::IsDrawable(&job), 0) << "slot 0 without texture";
  Shape(&job, 13, 1, true);
  EXPECT_EQ(SLWRenderJob::IsDrawable(&job), 0);
  Shape(&job, 29, 0, false);
  EXPECT_EQ(SLWRenderJob::IsDrawable(&job), 0);
  // With no quad in the job, the sprite item alone serves as the geometry of kind 29.
  job.spriteItems.PushBack(SLWSpriteItem{});
  EXPECT_EQ(SLWRenderJob::IsDrawable(&job), 1);
  // Just the kind changes here. The sprite item is still in the job, so it is the empty texture
  // list that gives 0.
  job.tKind = 15;
  EXPECT_EQ(SLWRenderJob::IsDrawable(&job), 0) << "kind 15 needs two textures";
  // Shape leaves the sprite item in place, and that item is the geometry which lets kind 15 draw
  // without a quad.
  Shape(&job, 15, 2, false);
  EXPECT_EQ(SLWRenderJob::IsDrawable(&job), 1);
  Shape(&job, 7, 0, false);
  job.items.PushBack(SLWGeometryPart{});
  EXPECT_EQ(SLWRenderJob::IsDrawable(&job), 1) << "parts are geometry";
  job.items.count = 0;
  SLWModelMesh mesh;
  job.modelMesh = &mesh;
  // The sprite item from above is still there as well, so this also shows that it does not stand
  // in for geometry with kind 7.
  EXPECT_EQ(SLWRenderJob::IsDrawable(&job), 0) << "an empty mesh";
  mesh.parts.PushBack(SLWModelMeshPart{});
  mesh.vertices.PushBack(SLWModelVertex{});
  EXPECT_EQ(SLWRenderJob::IsDrawable(&job), 1);
  // The mesh is a local declared after the job and is destroyed before it, so the job must not
  // keep pointing at it.
  job.modelMesh = nullptr;
  job.vertexBuffer.glName = 0;
  EXPECT_EQ(SLWRenderJob::IsDrawable(nullptr), 0);

  for (int32_t kind = 1; kind <= 31; ++kind) {
    job.tKind = kind;
    // The seven kinds named here are the exceptions; the other 24 of the 31 count as plain.
    const bool plain = kind != 4 && kind != 5 && kind != 12 && kind != 13 && kind != 16 &&
                       kind != 26 && kind != 27;
    EXPECT_EQ(SLWRenderJob::IsPlainKind(&job), plain ? 1 : 0) << kind;
  }
}

TEST(RenderJob, TextureSlotsNeedTheirMinimumCount) {
  using Selector = SLWRenderTexture* (*)(SLWRenderJob*);
  struct Case {
    const char* name;
    Selector select;
    int32_t kind, mode, subMode;
    int32_t slot, minimum;
  };
  // The minimum can be well above slot + 1: "content full" returns slot 0 but wants 14 textures,
  // and the same slot in mode 3, submode 0 wants one.
  const Case cases[] = {
      {"content kind 5", SLWRenderJob::ContentTexture, 5, 3, 4, 0, 7},
      {"content kind 25", SLWRenderJob::ContentTexture, 25, 0, 0, 0, 2},
      {"content full", SLWRenderJob::ContentTexture, 2, 1, 0, 0, 14},
      {"content 3/0", SLWRenderJob::ContentTexture, 2, 3, 0, 0, 1},
      {"content 3/3", SLWRenderJob::ContentTexture, 2, 3, 3, 0, 8},
      {"content 3/4", SLWRenderJob::ContentTexture, 2, 3, 4, 0, 7},
      {"content 3/5", SLWRenderJob::ContentTexture, 2, 3, 5, 0, 14},
      {"map full", SLWRenderJob::MapTexture, 4, 0, 0, 4, 14},
      {"map 3/3", SLWRenderJob::MapTexture, 4, 3, 3, 5, 6},
      {"map 3/4", SLWRenderJob::MapTexture, 4, 3, 4, 3, 4},
      {"second map full", SLWRenderJob::SecondMapTexture, 4, 1, 0, 7, 14},
      {"second map 3/0", SLWRenderJob::SecondMapTexture, 4, 3, 0, 2, 3},
      {"second map 3/3", SLWRenderJob::SecondMapTexture, 4, 3, 3, 6, 7},
      {"second map 3/4", SLWRenderJob::SecondMapTexture, 4, 3, 4, 4, 5},
      {"second map 3/5", SLWRenderJob::SecondMapTexture, 4, 3, 5, 7, 8},
      {"aux A full", SLWRenderJob::AuxTextureA, 4, 0, 0, 10, 14},
      {"aux A 3/4", SLWRenderJob::AuxTextureA, 4, 3, 4, 5, 7},
      {"aux B full", SLWRenderJob::AuxTextureB, 4, 0, 0, 8, 14},
      {"aux B 3/4", SLWRenderJob::AuxTextureB, 4, 3, 4, 6, 7},
      {"last", SLWRenderJob::LastTexture, 4, 0, 0, 13, 14},
      {"mask kind 4", SLWRenderJob::MaskTexture, 4, 3, 0, 9, 10},
      {"mask kind 5", SLWRenderJob::MaskTexture, 5, 0, 0, 6, 7},
      {"mask kind 13", SLWRenderJob::MaskTexture, 13, 0, 0, 3, 4},
      {"gamma kind 4", SLWRenderJob::GammaTexture, 4, 0, 0, 3, 4},
      {"gamma kind 26", SLWRenderJob::GammaTexture, 26, 3, 0, 3, 4},
      {"gamma kind 12", SLWRenderJob::GammaTexture, 12, 0, 0, 1, 2},
      {"gamma kind 27", SLWRenderJob::GammaTexture, 27, 0, 0, 1, 2},
  };
  SLWRenderJob job;
  for (const Case& c : cases) {
    // The job starts one texture short, so the single AddTexture below crosses the minimum
    // exactly.
    Shape(&job, c.kind, c.minimum - 1, true);
    job.tMode = c.mode;
    job.tSubMode = c.subMode;
    EXPECT_EQ(c.select(&job), nullptr) << c.name << " below its count";
    job.AddTexture();
    // Pointers are compared, because the added textures are alike and their contents would not
    // reveal a wrong slot.
    EXPECT_EQ(c.select(&job), job.Texture(c.slot)) << c.name;
  }
  // Modes without the slot.
  Shape(&job, 4, 14, true);
  // 14 textures meet the largest minimum in the table, so a null result from here on comes from
  // the mode or the kind, not from the count.
  job.tMode = 3;
  job.tSubMode = 0;
  EXPECT_EQ(SLWRenderJob::MapTexture(&job), nullptr);
  EXPECT_EQ(SLWRenderJob::LastTexture(&job), nullptr);
  EXPECT_EQ(SLWRenderJob::AuxTextureA(&job), nullptr);
  job.tKind = 2;
  EXPECT_EQ(SLWRenderJob::MaskTexture(&job), nullptr);
  EXPECT_EQ(SLWRenderJob::GammaTexture(&job), nullptr);
  EXPECT_EQ(SLWRenderJob::ContentTexture(nullptr), nullptr);
}

TEST(RenderJob, LevelsToColor) {
  struct Case {
    float levels[3];
    uint32_t expected;
  };
  // Results are opaque, with red in the second byte, and fractions are cut off: 0.5 * 255 = 127.5
  // gives 7F and 0.25 * 255 = 63.75 gives 3F.
  const Case cases[] = {
      {{1, 1, 1}, 0xFFFFFFFFu},
      {{0, 0, 0}, 0xFF000000u},
      {{0.5f, 1, 0.25f}, 0xFF7FFF3Fu},
      // Red above 1: full red, green and blue lowered to 2 - 1.5 = 0.5 of their level.
      {{1.5f, 1, 0.5f}, 0xFFFF7F3Fu},
      // Two above 1: each limits the other. Red: (1.5-1)(1-0.8)+0.8 = 0.9; green:
      // (1.2-1)(1-0.5)+0.5 = 0.6; blue: 1 * min(0.5, 0.8) = 0.5.
      {{1.5f, 1.2f, 1}, 0xFFE5997Fu},
      {{2, 2, 2}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LevelsToColor(c.levels), c.expected)
        << c.levels[0] << " " << c.levels[1] << " " << c.levels[2];
  }
  EXPECT_EQ(LevelsToColor(nullptr), 0xFF000000u);
}

TEST(RenderJob, TiltMatrixOfAPointSwapsItsAxesWithADistance) {
  struct Case {
    float distance, angle, height, x, y, z;
    float t, across, along;
  };
  // u = cos a x - sin a z, v = sin a x + cos a z, w = h - y, t = e - v; (u, w) without distance.
  const Case cases[] = {
      {0, 0, 0, 2, 3, 4, -4, 2, -3},
      {10, 0, 1, 2, 3, 4, 6, -2, 2},
      {10, 90, 0, 2, 3, 4, 8, -3, -4},
  };
  for (const Case& c : cases) {
    SLWRenderJob job;
    job.tiltDistance = c.distance;
    // The angle is in degrees: at 90 the third case has u = -4 and v = 2, hence t = 10 - 2 = 8.
    job.tiltAngle = c.angle;
    job.tiltHeight = c.height;
    ASSERT_EQ(SLWRenderJob::SetTiltMatrix(&job, c.x, c.y, c.z), 1);
    EXPECT_EQ(job.bTiltMatrixSet, 1);
    // Read in rows of four, t stands at entries 0, 5 and 15, the two offsets fill the third column
    // of the first two rows, and the third row is zero.
    const float expected[16] = {c.t, 0, c.across, 0, 0, c.t, c.along, 0, 0, 0, 0, 0, 0, 0, 1, c.t};
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(job.tiltMatrix[i], expected[i], 1e-5) << "angle " << c.angle << " entry " << i;
    }
  }
  EXPECT_EQ(SLWRenderJob::SetTiltMatrix(nullptr, 0, 0, 0), 0);
}

TEST(RenderJob, CopySettingsKeepsTheBuffersAndClearResetsEverything) {
  SLWRenderJob a, b;
  Shape(&a, 5, 3, true);
  a.tMode = 3;
  a.lineWidth = 2.5f;
  a.bPartCull = 1;
  SLWRenderJob::SetColorFactors(nullptr, &a);
  a.colorFactors.red = 0.25f;
  // These names differ from a's 7, so a copied buffer name would show up below.
  b.vertexBuffer.glName = 9;
  b.indexBuffer.glName = 11;
  ASSERT_EQ(SLWRenderJob::CopySettings(&b, &a), 1);
  EXPECT_EQ(b.tKind, 5);
  EXPECT_EQ(b.tMode, 3);
  EXPECT_EQ(b.lineWidth, 2.5f);
  EXPECT_EQ(b.bPartCull, 1);
  EXPECT_EQ(b.colorFactors.red, 0.25f);
  // The vertex description counts as a setting and is copied, although the buffer it describes is
  // not.
  EXPECT_EQ(b.vbDesc.qVertices, 4u);
  EXPECT_EQ(b.vertexBuffer.glName, 9u) << "its own vertex buffer";
  EXPECT_EQ(b.indexBuffer.glName, 11u);
  EXPECT_EQ(b.TextureCount(), 0) << "arrays are not settings";
  EXPECT_EQ(SLWRenderJob::CopySettings(nullptr, &a), 0);

  SLWRenderJob::ResetColorFactors(&a);
  EXPECT_EQ(a.colorFactors.red, 1.0f);
  EXPECT_EQ(a.colorFactors.blacklevel, 0.0f);
  a.items.PushBack(SLWGeometryPart{});
  // A value other than zero, so that the check after Clear can tell a reset part from an untouched
  // one.
  a.items.data[0].cullMode = 2;
  a.spriteItems.PushBack(SLWSpriteItem{});
  SLWRenderJob::Clear(&a);
  EXPECT_EQ(a.tKind, 0);
  EXPECT_EQ(a.lineWidth, 0.0f);
  EXPECT_EQ(a.vertexBuffer.glName, 0u);
  EXPECT_EQ(a.TextureCount(), 0);
  EXPECT_EQ(a.items.count, 0);
  EXPECT_EQ(a.spriteItems.count, 0);
  // The count is already 0 here; this looks at the storage behind it, where Clear has put the old
  // part back to its defaults.
  EXPECT_EQ(a.items.data[0].cullMode, 0) << "parts cleared";
  EXPECT_EQ(a.items.data[0].transform[0], 1.0f) << "with an identity transform";
}

}  // namespace
}  // namespace lw
