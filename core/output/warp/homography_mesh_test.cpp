// The homography mesh on Mesa's software renderer: cell counts, vertex kinds and the vertices
// read back from the buffer against the homography's map.
#include "core/output/warp/homography_mesh.h"

#include <cstring>
#include <vector>

#include "core/output/render/gl_test_support.h"

namespace lw {
namespace {

SLWHomography Homography() {
  SLWHomography h{};
  h.bFilled = 1;
  const float m[9] = {0.9f, 0.05f, 0.02f, -0.03f, 1.1f, 0.01f, 0.05f, -0.02f, 1.0f};
  std::memcpy(h.HomoMat3x3, m, sizeof(m));
  return h;
}

SLWQuadTexCoords Quad(float w, float h, int32_t pixels = 0) {
  return {pixels, 0, w, h, 0.5f, 0.25f};
}

std::vector<float> ReadBack(const SLWRenderJob& job) {
  std::vector<float> words(job.vbDesc.bufferSize / 4);
  glBindBuffer(GL_ARRAY_BUFFER, job.vertexBuffer.glName);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(job.vbDesc.bufferSize),
                     words.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return words;
}

class HomographyMeshTest : public GlTest {
 protected:
  SLWRenderJob job;
  SLWHomographyMeshScratch scratch;
  SLWHomography h = Homography();
};

TEST_F(HomographyMeshTest, VerticesCarryTheHomographysMap) {
  const SLWQuadTexCoords quad = Quad(64, 96);  // 2 x 3 cells
  ASSERT_EQ(BuildHomographyMesh(&job, &h, &quad, &scratch), 1);
  EXPECT_EQ(job.vbDesc.qVertices, 36u);
  EXPECT_EQ(job.vbDesc.vertexSize, 24u);
  EXPECT_EQ(job.vbDesc.value1, 4u);  // a triangle list
  EXPECT_EQ(job.vbDesc.value2, 12u);
  const std::vector<float> words = ReadBack(job);
  ASSERT_EQ(words.size(), 36u * 6);
  for (size_t k = 0; k < 36; ++k) {
    const float* v = &words[k * 6];
    const float in[3] = {v[0] + 0.5f, 0.5f - v[1], 1.0f};
    float out[3];
    ASSERT_EQ(SLWHomography::MapPoint(&h, in, out), 1);
    EXPECT_NEAR(v[3], out[0] * 0.5f, 1e-6f) << k;
    EXPECT_NEAR(v[4], out[1] * 0.25f, 1e-6f) << k;
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[5], 1.0f);
  }
  // The first cell's triangles: (TL, TR, BR) and (TL, BR, BL).
  EXPECT_FLOAT_EQ(words[0], -0.5f);
  EXPECT_FLOAT_EQ(words[1], 0.5f);
  EXPECT_FLOAT_EQ(words[6], 0.0f);                 // TR of a 2-column mesh
  EXPECT_FLOAT_EQ(words[13], 0.5f - 1.0f / 3.0f);  // BR
  EXPECT_FLOAT_EQ(words[5 * 6 + 0], -0.5f);        // BL
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(job.quadParams[i], reinterpret_cast<const int32_t*>(&quad)[i]);
}

TEST_F(HomographyMeshTest, CellCountsKindsAndRefusals) {
  struct Case {
    float w, h;
    uint32_t vertices;
  };
  const Case cases[] = {{20, 20, 6}, {10000, 3000, 6u * 160 * 93}};
  for (const Case& c : cases) {
    const SLWQuadTexCoords quad = Quad(c.w, c.h, 1);
    ASSERT_EQ(BuildHomographyMesh(&job, &h, &quad, &scratch), 1);
    EXPECT_EQ(job.vbDesc.qVertices, c.vertices) << c.w;
  }
  // A job of kind 14 carries its colour in 28-byte vertices.
  job.tKind = 14;
  job.colorFactors.red = 1.0f, job.colorFactors.green = 0.0f, job.colorFactors.blue = 0.0f;
  const SLWQuadTexCoords quad = Quad(32, 32, 1);
  ASSERT_EQ(BuildHomographyMesh(&job, &h, &quad, &scratch), 1);
  EXPECT_EQ(job.vbDesc.vertexSize, 28u);
  const std::vector<float> words = ReadBack(job);
  uint32_t colour = 0;
  std::memcpy(&colour, &words[3], 4);
  EXPECT_EQ(colour, LevelsToColor(&job.colorFactors.red));
  // Pixel coordinates: the texture of (0, 0) is the map of the origin times the quad's size.
  EXPECT_NEAR(words[4], 0.02f * 32.0f, 1e-5f);

  // Refusals leave the job without a buffer.
  SLWHomography empty{};
  EXPECT_EQ(BuildHomographyMesh(&job, &empty, &quad, &scratch), 0);
  const SLWQuadTexCoords flat = Quad(0, 32);
  EXPECT_EQ(BuildHomographyMesh(&job, &h, &flat, &scratch), 0);
  SLWRenderJob fresh;
  EXPECT_EQ(BuildHomographyMesh(&fresh, &h, nullptr, &scratch), 0);  // its quad is all zero
  // A homography that sends a corner to infinity fails.
  SLWHomography singular = h;
  singular.HomoMat3x3[6] = 0.0f, singular.HomoMat3x3[7] = 0.0f, singular.HomoMat3x3[8] = 0.0f;
  EXPECT_EQ(BuildHomographyMesh(&job, &singular, &quad, &scratch), -1);
  EXPECT_EQ(job.vertexBuffer.glName, 0u);
}

}  // namespace
}  // namespace lw
