/*
 * Checks the DirectX mesh export by reading the written files back. ParseMesh walks the text with
 * a Cursor and demands the exact layout, filling an XMesh; ExpectMesh then maps the vertices back
 * to display pixels and compares their texture coordinates with the linear map the display was
 * built from. The tests cover a single display, two displays in a virtual content rectangle, the
 * mesh step, and the empty and failing cases.
 */
#include "core/export/writers/mesh_export.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/export/writers/export_writer_test_support.h"

namespace lw {
namespace {

using testing::LinearMap;

// Spelled out in full with CR LF rather than taken from the writer, so a change of the head or of
// the line ends shows up as a failure.
constexpr const char* kHead =
    "xof 0302txt 0032\r\nHeader {\r\n1;\r\n0;\r\n1;\r\n}\r\nFrame Plane {\r\n"
    "FrameTransformMatrix {\r\n1.0,0.0,0.0,0.0,\r\n0.0,1.0,0.0,0.0,\r\n0.0,0.0,1.0,0.0,\r\n"
    "0.0,0.0,0.0,1.0;;\r\n}\r\nMesh Plane {\r\n";

// A DirectX text mesh as the format describes it, read section by section.
struct XMesh {
  std::vector<std::array<double, 2>> positions, uvs;
  std::vector<std::array<int, 3>> faces, normalFaces;
  int normals = 0;
};

// Reads a text strictly from front to back. It keeps a reference, so the text must outlive the
// cursor.
class Cursor {
 public:
  explicit Cursor(const std::string& text) : text_(text) {}
  // A mismatch records a test failure but doesn't throw, and the position stays put; callers have
  // to return on false.
  bool Literal(const std::string& expected) {
    if (text_.compare(at_, expected.size(), expected) != 0) {
      ADD_FAILURE() << "expected \"" << expected << "\" at " << at_ << ": \""
                    << text_.substr(at_, 60) << "\"";
      return false;
    }
    at_ += expected.size();
    return true;
  }
  // strtod stops at the first character that can't belong to the number, such as the ";" after it.
  // Without a number it returns 0 and the position doesn't move, so the mismatch surfaces at the
  // next Literal.
  double Number() {
    char* end = nullptr;
    const double v = std::strtod(text_.c_str() + at_, &end);
    at_ = end - text_.c_str();
    return v;
  }
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

// Expects the cursor at the face count, with the ";" of the previous list already read, and leaves
// it before the ";" that ends the faces.
bool ParseFaces(Cursor* in, std::vector<std::array<int, 3>>* faces) {
  const int count = static_cast<int>(in->Number());
  if (!in->Literal("; // Amount of faces, followed by face list\r\n")) return false;
  for (int k = 0; k < count; ++k) {
    if (k > 0 && !in->Literal(",\r\n")) return false;
    if (!in->Literal("3;")) return false;
    std::array<int, 3> f{};
    for (int m = 0; m < 3; ++m) {
      f[m] = static_cast<int>(in->Number());
      if (!in->Literal(m < 2 ? "," : ";")) return false;
    }
    faces->push_back(f);
  }
  return true;
}

// The counts in the text drive the loops, so a count that disagrees with its list fails at the
// next literal. On false the mesh may be partly filled.
bool ParseMesh(const std::string& text, XMesh* mesh) {
  Cursor in(text);
  if (!in.Literal(kHead)) return false;
  const int vertices = static_cast<int>(in.Number());
  if (!in.Literal("; // Amount of vertices, followed by vertex list\r\n")) return false;
  for (int k = 0; k < vertices; ++k) {
    if (k > 0 && !in.Literal(",\r\n")) return false;
    const double x = in.Number();
    if (!in.Literal(";")) return false;
    const double y = in.Number();
    if (!in.Literal(";0.0;")) return false;
    mesh->positions.push_back({x, y});
  }
  if (!in.Literal(";\r\n") || !ParseFaces(&in, &mesh->faces)) return false;
  if (!in.Literal(";\r\nMeshNormals {\r\n")) return false;
  mesh->normals = static_cast<int>(in.Number());
  if (!in.Literal("; // Amount of vertex normals\r\n")) return false;
  for (int k = 0; k < mesh->normals; ++k) {
    if (!in.Literal(k == 0 ? "0.0;0.0;-1.0;" : ",\r\n0.0;0.0;-1.0;")) return false;
  }
  if (!in.Literal(";\r\n") || !ParseFaces(&in, &mesh->normalFaces)) return false;
  if (!in.Literal(";\r\n}\r\nMeshTextureCoords {\r\n")) return false;
  const int pairs = static_cast<int>(in.Number());
  if (!in.Literal("; // Amount of uv pairs\r\n")) return false;
  for (int k = 0; k < pairs; ++k) {
    if (k > 0 && !in.Literal(",\r\n")) return false;
    const double u = in.Number();
    if (!in.Literal(";")) return false;
    const double v = in.Number();
    if (!in.Literal(";")) return false;
    mesh->uvs.push_back({u, v});
  }
  // The last three braces close the texture coordinates, the mesh and the frame; nothing may
  // follow them.
  return in.Literal(";\r\n}\r\n}\r\n}\r\n") && in.AtEnd();
}

class DirectXMeshExport : public testing::ExportWriterTest {
 protected:
  int Export(int32_t* error) {
    return WriteDirectXMeshExport(&files, nullptr, &calib, &task, error, &counts);
  }

  // Every vertex back at a pixel of the display: (px, py) from the plane position, the uv the
  // map's content position there (in region coordinates), within 1e-4; faces index vertices.
  static void ExpectMesh(const XMesh& mesh, const SLWExportDisplay& display, const LinearMap& map,
                         const SLWExportRegion& region) {
    const int W = display.images[1].desc.Width, H = display.images[1].desc.Height;
    ASSERT_FALSE(mesh.positions.empty());
    ASSERT_EQ(mesh.uvs.size(), mesh.positions.size());
    EXPECT_EQ(mesh.normals, static_cast<int>(mesh.positions.size()));
    // The normals are indexed like the vertices, so both face lists must be identical.
    EXPECT_EQ(mesh.faces, mesh.normalFaces);
    std::vector<bool> used(mesh.positions.size(), false);
    // next is the lowest number not seen yet: a vertex met for the first time must carry exactly
    // this number. Faces (0, 1, 2) and (1, 2, 3) pass and leave next at 4.
    int next = 0;
    for (const auto& f : mesh.faces) {
      for (int v : f) {
        ASSERT_GE(v, 0);
        ASSERT_LT(v, static_cast<int>(mesh.positions.size()));
        if (!used[v]) {
          EXPECT_EQ(v, next++) << "numbered in the order the faces first use them";
          used[v] = true;
        }
      }
    }
    EXPECT_EQ(next, static_cast<int>(mesh.positions.size())) << "no unused vertex";
    for (size_t k = 0; k < mesh.positions.size(); ++k) {
      // Inverts the writer's scaling: at 48 x 27, x = -8 gives column 0 and y = 4.5 gives row 0.
      // Five printed decimals put the result slightly off a whole pixel, hence the tolerance
      // before rounding.
      const double px = (mesh.positions[k][0] + 8.0) * W / 16.0;
      const double py = (H * 8.0 / W - mesh.positions[k][1]) * W / 16.0;
      ASSERT_NEAR(px, std::round(px), 1e-3) << k;
      ASSERT_NEAR(py, std::round(py), 1e-3) << k;
      const int c = static_cast<int>(std::lround(px)), r = static_cast<int>(std::lround(py));
      ASSERT_NEAR(mesh.uvs[k][0], (map.X(static_cast<float>(c), W) - region.x) / region.xSize,
                  1e-4);
      ASSERT_NEAR(mesh.uvs[k][1], (map.Y(static_cast<float>(r), H) - region.y) / region.ySize,
                  1e-4);
    }
  }
};

TEST_F(DirectXMeshExport, MeshBitmapAndDefinitionOfOneDisplay) {
  const LinearMap map{0.1f, 0.9f, 0.0f, 1.0f};
  SLWExportDisplay* d = AddDisplay(1, 48, 27, map, true, 0, 0, LW_PF_FLOAT_RGB,
                                   [](int c, int r) { return c > 40 && r > 20; });
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  EXPECT_EQ(error, 0);
  // The mesh and the bitmap; the definition file is listed but not counted.
  EXPECT_EQ(counts.written, 2);
  EXPECT_EQ(files.count, 3) << "mesh, bitmap and definition";
  XMesh mesh;
  ASSERT_TRUE(ParseMesh(Read(PathOf("wall_SD_Display1.x")), &mesh));
  ExpectMesh(mesh, *d, map, SLWExportRegion{});
  // Pixel (0, 0) at (-8, 4.5) for a 16:9 display.
  bool origin = false;
  // Exact comparison works here because both values survive printing with five decimals unchanged.
  for (const auto& p : mesh.positions) origin |= p[0] == -8.0 && p[1] == 4.5;
  EXPECT_TRUE(origin);
  EXPECT_TRUE(std::filesystem::exists(PathOf("wall_SD_Display1.bmp")));
  // The content spans 0.8 of its width: 48 / 0.79 = 60, limited to the desktop's 48 x 27.
  EXPECT_EQ(Read(PathOf("wall_SD_Def.txt")), "Content rect dimension 48,27\r\n");
}

TEST_F(DirectXMeshExport, VirtualContentRectGivesRegionTexturesAndScanoutLines) {
  MakeDisplayCompound(2);
  task.fCommonParam |= kExportVirtualContentRect;
  const LinearMap left{0.0f, 0.6f, 0.0f, 1.0f}, right{0.4f, 1.0f, 0.0f, 1.0f};
  SLWExportDisplay* a = AddDisplay(1, 32, 18, left, false, 0, 0);
  SLWExportDisplay* b = AddDisplay(2, 32, 18, right, false, 32, 0);
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  SLWExportContentRect content;
  content.width = static_cast<int32_t>(32 / (left.X(31, 32) - left.X(0, 32)));
  content.height = 18;
  // The expected regions come from the same function the writer calls, so this test checks how
  // they are used, not how they are computed.
  const SLWExportRegion ra = ExportRegionOf(a, content, true),
                        rb = ExportRegionOf(b, content, true);
  EXPECT_EQ(
      Read(PathOf("wall_DC-2_Def.txt")),
      "Content rect dimension " + std::to_string(content.width) + ",18\r\n" +
          ExportFormatted("Scanout rect Display1: %i,0 %i,18\r\n", ra.rect[0], ra.rect[0] + 32) +
          ExportFormatted("Scanout rect Display2: %i,0 %i,18\r\n", rb.rect[0], rb.rect[0] + 32));
  XMesh mesh;
  // The second display is the telling one: its map starts at 0.4, so its texture coordinates
  // depend on the region's offset.
  ASSERT_TRUE(ParseMesh(Read(PathOf("wall_DC-2_Display2.x")), &mesh));
  ExpectMesh(mesh, *b, right, rb);
}

TEST_F(DirectXMeshExport, MeshStepFollowsTheGrid) {
  // 1920 x 1080 / 400 cells = 5184, the square of 72.
  EXPECT_EQ(MeshStepOf(&task, 1920, 1080), 72u);
  // A dimension of 1 would leave no cells to divide by, so the fixed step applies.
  task.qGridDimX = 1;
  EXPECT_EQ(MeshStepOf(&task, 1920, 1080), 50u);
  task.qGridDimX = 3;
  task.qGridDimY = 2;
  EXPECT_EQ(MeshStepOf(&task, 100, 50), 50u);  // sqrt(5000 / 2)
  // A step of 1 merges nothing: every cell two triangles.
  task.qGridDimX = 5;
  // 20 pixels over 4 x 3 = 12 cells give sqrt(1.67), about 1.29, cut to 1.
  task.qGridDimY = 4;
  AddDisplay(1, 5, 4, LinearMap{}, false);
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  XMesh mesh;
  ASSERT_TRUE(ParseMesh(Read(PathOf("wall_SD_Display1.x")), &mesh));
  EXPECT_EQ(mesh.faces.size(), 4u * 3u * 2u);
  // Each of the 5 x 4 pixels appears once, however many triangles share it.
  EXPECT_EQ(mesh.positions.size(), 20u);
}

TEST_F(DirectXMeshExport, NoTriangleLeavesAnEmptyMeshAndFailuresAreCounted) {
  // On a checkerboard, any 2 x 2 block has just two valid points, on a diagonal, which is too few
  // for a triangle.
  AddDisplay(1, 8, 8, LinearMap{}, false, 0, 0, LW_PF_FLOAT_RGB,
             [](int c, int r) { return (c + r) % 2 == 0; });
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  EXPECT_EQ(counts.written, 0);
  EXPECT_EQ(counts.failed, 0);
  EXPECT_EQ(Read(PathOf("wall_SD_Display1.x")), "");

  // A folder separator in the name gets it refused. With no blend map on the display, the mesh is
  // the one failure counted.
  std::snprintf(task.szFileName, sizeof task.szFileName, "a/b");
  EXPECT_EQ(Export(&error), 0);
  EXPECT_EQ(error, 16);
  EXPECT_EQ(counts.failed, 1);
  // The calibration still holds its display, so the error comes from the null task; counts may be
  // null as well.
  EXPECT_EQ(WriteDirectXMeshExport(&files, nullptr, &calib, nullptr, &error, nullptr), 0);
  EXPECT_EQ(error, 13);
}

}  // namespace
}  // namespace lw
