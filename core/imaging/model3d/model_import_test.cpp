// Model files written with the import library's own exporter and read back into meshes: the
// build flags (baked, per-part matrices, pre-transformed), placement, texture normalisation,
// sub-mesh selection, the mesh-matches-model test, and files that are missing, not models or
// carry faces past their vertices.
#include "core/imaging/model3d/model_import.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <assimp/Exporter.hpp>

#include <cmath>
#include <cstring>
#include <string>

#include "core/formats/temp_folder_test_support.h"
#include "platform/models/imported_scene.h"

namespace lw {
namespace {

// Builds a mesh whose arrays come from new[], as aiMesh's destructor deletes them. uv is empty or
// has an entry for each position. Faces have 1 or 3 indices: any size other than 1 is marked as a
// triangle.
aiMesh* MakeMesh(std::initializer_list<aiVector3D> positions, std::initializer_list<aiVector3D> uv,
                 std::initializer_list<std::initializer_list<unsigned>> faces) {
  aiMesh* m = new aiMesh;
  m->mNumVertices = static_cast<unsigned>(positions.size());
  m->mVertices = new aiVector3D[positions.size()];
  std::copy(positions.begin(), positions.end(), m->mVertices);
  if (uv.size() > 0) {
    m->mTextureCoords[0] = new aiVector3D[uv.size()];
    m->mNumUVComponents[0] = 2;
    std::copy(uv.begin(), uv.end(), m->mTextureCoords[0]);
  }
  m->mNumFaces = static_cast<unsigned>(faces.size());
  m->mFaces = new aiFace[faces.size()];
  unsigned f = 0;
  for (const auto& face : faces) {
    m->mFaces[f].mNumIndices = static_cast<unsigned>(face.size());
    m->mFaces[f].mIndices = new unsigned[face.size()];
    std::copy(face.begin(), face.end(), m->mFaces[f].mIndices);
    m->mPrimitiveTypes |= face.size() == 1 ? aiPrimitiveType_POINT : aiPrimitiveType_TRIANGLE;
    ++f;
  }
  return m;
}

// A negative mesh number makes a node without meshes. The node belongs to the scene or parent it
// is attached to, which deletes it.
aiNode* MakeNode(const char* name, const aiMatrix4x4& transform, int mesh) {
  aiNode* node = new aiNode(name);
  node->mTransformation = transform;
  if (mesh >= 0) {
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{static_cast<unsigned>(mesh)};
  }
  return node;
}

aiMatrix4x4 Translation(float x, float y, float z) {
  aiMatrix4x4 m;
  aiMatrix4x4::Translation(aiVector3D(x, y, z), m);
  return m;
}

// Root (moved 5 along z) with "left" (moved 10 along x; a unit quad, u and v 0..0.5), "right"
// (scaled 2; a triangle whose u is constant) and "dots" (three points only).
struct TestScene {
  aiScene scene;
  explicit TestScene(const char* rightName = "right", bool badIndex = false) {
    scene.mNumMaterials = 1;
    // The meshes keep material index 0, so the scene needs this one entry.
    scene.mMaterials = new aiMaterial* [1] { new aiMaterial };
    scene.mNumMeshes = 3;
    scene.mMeshes = new aiMesh*[3];
    scene.mMeshes[0] =
        MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                 {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f, 0.5f, 0}}, {{0, 1, 3}, {0, 3, 2}});
    // u is 0.3 throughout, which makes the range test in AdjustTexture stop. badIndex names vertex
    // 7 in a mesh of 3 vertices.
    scene.mMeshes[1] =
        MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0.3f, 0, 0}, {0.3f, 0.5f, 0}, {0.3f, 1, 0}},
                 {{0, 1, badIndex ? 7u : 2u}});
    // Three vertices are enough for Usable, so this mesh is left out for its faces and not for its
    // size.
    scene.mMeshes[2] = MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {}, {{0}, {1}, {2}});
    scene.mRootNode = MakeNode("root", Translation(0, 0, 5), -1);
    aiMatrix4x4 scale;
    aiMatrix4x4::Scaling(aiVector3D(2, 2, 2), scale);
    aiNode* children[3] = {MakeNode("left", Translation(10, 0, 0), 0),
                           MakeNode(rightName, scale, 1), MakeNode("dots", aiMatrix4x4(), 2)};
    scene.mRootNode->addChildren(3, children);
  }
};

class ModelImportTest : public TempFolderTest {
 protected:
  // ASSERT_EQ needs a void function, so a failed export is recorded with EXPECT_EQ and the path is
  // returned all the same.
  std::string Export(const aiScene& scene, const char* format, const char* name) {
    const std::string path = PathOf(name);
    Assimp::Exporter exporter;
    EXPECT_EQ(exporter.Export(&scene, format, path), aiReturn_SUCCESS) << exporter.GetErrorString();
    return path;
  }
  std::string Hierarchy() {
    TestScene s;
    // The assbin format stores the node tree with its transforms, which the tests on baking and
    // part matrices need.
    return Export(s.scene, "assbin", "model.assbin");
  }
  // Starts from the placement of a fresh mesh, so a test changes just the fields it is about.
  static SLWModelPlacement Placement(int32_t flags) {
    SLWModelMesh defaults;
    SLWModelPlacement p = defaults.header.placement;
    p.fCreateMesh = flags;
    return p;
  }
  // The pointer goes into the mesh's own array and must not be used after another import into that
  // mesh.
  static const SLWModelMeshPart* PartNamed(const SLWModelMesh& mesh, const char* name) {
    for (int32_t i = 0; i < mesh.parts.count; ++i) {
      if (std::strcmp(mesh.parts[i].name, name) == 0) return &mesh.parts[i];
    }
    return nullptr;
  }
  // k counts from the part's first vertex, not from the start of the mesh.
  static const SLWModelVertex& VertexOf(const SLWModelMesh& mesh, const SLWModelMeshPart& part,
                                        int k) {
    return mesh.vertices[part.firstVertex + k];
  }
};

TEST_F(ModelImportTest, DefaultFlagsBakeNodeTransformsWithoutTheRootAndNormaliseTextures) {
  SLWModelMesh mesh;
  int err = -1;
  const std::string path = Hierarchy();
  // A null placement means flags 7: node transforms baked, the root's skipped. Cull mode 7 lies
  // above the range and becomes 3.
  ASSERT_EQ(ImportModelFile(&mesh, path.c_str(), nullptr, 7, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(mesh.header.cullMode, 3) << "clamped";
  EXPECT_STREQ(mesh.header.path, path.c_str());
  ASSERT_EQ(mesh.parts.count, 2) << "the points-only mesh is left out";
  EXPECT_TRUE(mesh.RangesValid());
  const SLWModelMeshPart* left = PartNamed(mesh, "left");
  const SLWModelMeshPart* right = PartNamed(mesh, "right");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->bFromModelFile, 1);
  EXPECT_EQ(left->vertexCount, 4);
  EXPECT_EQ(left->indexCount, 6);
  EXPECT_EQ(left->vertexBuffer.value2, 2u);
  EXPECT_EQ(left->matrix[12], 0.0f) << "baked: the part matrix stays identity";
  // Ranges are compared rather than single vertices, so the order in which the importer leaves
  // them does not matter. x is 0..1 plus the node's 10, and u 0..0.5 is stretched to 0..1; z would
  // be 5 if the root counted.
  float minX = 1e9f, maxX = -1e9f, maxU = 0, maxZ = -1e9f;
  for (int k = 0; k < 4; ++k) {
    const SLWModelVertex& v = VertexOf(mesh, *left, k);
    minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    maxU = std::max(maxU, v.u), maxZ = std::max(maxZ, v.z);
    EXPECT_EQ(v.w, 1.0f);
  }
  EXPECT_FLOAT_EQ(minX, 10.0f);
  EXPECT_FLOAT_EQ(maxX, 11.0f);
  EXPECT_FLOAT_EQ(maxZ, 0.0f) << "the root's own move is not used";
  EXPECT_FLOAT_EQ(maxU, 1.0f) << "texture normalised to 0..1";
  EXPECT_EQ(left->bTexCoords, 1);
  EXPECT_EQ(left->bounds.bValid, 1);
  EXPECT_FLOAT_EQ(left->bounds.minX, 10.0f);
  EXPECT_EQ(right->bTexCoords, 0) << "u is constant";
  EXPECT_FLOAT_EQ(VertexOf(mesh, *right, 0).u, 0.3f) << "kept as read";
  // The mesh's bounds join both parts: x comes from left with 10 + 1, y from right with 1 * 2.
  EXPECT_FLOAT_EQ(mesh.header.bounds.maxX, 11.0f);
  EXPECT_FLOAT_EQ(mesh.header.bounds.maxY, 2.0f) << "right scaled by 2";
  // Indices count from the start of the whole vertex array, so none may fall below the part's
  // first vertex.
  for (int32_t i = 0; i < left->indexCount; ++i) {
    EXPECT_GE(mesh.indices[left->firstIndex + i], left->firstVertex);
  }
}

TEST_F(ModelImportTest, Flags4KeepNodeTransformsInPartMatricesAndFlags1PreTransforms) {
  SLWModelMesh mesh;
  int err = -1;
  const std::string path = Hierarchy();
  // Flag 4 alone sets neither the pre-transform nor the root-skip bit, so the vertices are just
  // scaled and the transforms go to the part matrices.
  SLWModelPlacement p = Placement(4);
  p.scale[0] = 3.0f;
  ASSERT_EQ(ImportModelFile(&mesh, path.c_str(), &p, 0, &err), 1);
  const SLWModelMeshPart* left = PartNamed(mesh, "left");
  ASSERT_NE(left, nullptr);
  EXPECT_FLOAT_EQ(VertexOf(mesh, *left, 1).x, 3.0f) << "only scaled";
  // Row-vector matrix: translation in the fourth row, the root's 5 along z included.
  EXPECT_FLOAT_EQ(left->matrix[12], 10.0f);
  EXPECT_FLOAT_EQ(left->matrix[14], 5.0f);
  // Without the transposition in ImportMesh the 10 would stand here.
  EXPECT_FLOAT_EQ(left->matrix[3], 0.0f);

  // Flags 1 leave the transforms to the importer, root included: x reaches 10 + 1 and z 0 + 5.
  // This import empties the mesh first, so left is no longer valid.
  ASSERT_EQ(ImportModelFile(&mesh, path.c_str(), &(p = Placement(1)), 0, &err), 1);
  ASSERT_GE(mesh.parts.count, 1);
  float maxX = -1e9f, maxZ = -1e9f;
  for (int32_t i = 0; i < mesh.vertices.count; ++i) {
    maxX = std::max(maxX, mesh.vertices[i].x), maxZ = std::max(maxZ, mesh.vertices[i].z);
  }
  EXPECT_FLOAT_EQ(maxX, 11.0f) << "pre-transformed by the importer";
  EXPECT_FLOAT_EQ(maxZ, 5.0f) << "root included";
  for (int32_t i = 0; i < mesh.parts.count; ++i) EXPECT_EQ(mesh.parts[i].matrix[12], 0.0f);
}

TEST_F(ModelImportTest, PlacementRotationScaleAndBasePoint) {
  const std::string path = Hierarchy();
  SLWModelMesh a, b;
  int err = -1;
  SLWModelPlacement p = Placement(7);
  // The mesh's copy is normalised from 370 to 10 degrees while p keeps 370, so p is set to 10 by
  // hand for the second import. Both must give the same vertices.
  p.rotation[1] = 370.0f;
  ASSERT_EQ(ImportModelFile(&a, path.c_str(), &p, 0, &err), 1);
  EXPECT_FLOAT_EQ(a.header.placement.rotation[1], 10.0f);
  p.rotation[1] = 10.0f;
  ASSERT_EQ(ImportModelFile(&b, path.c_str(), &p, 0, &err), 1);
  ASSERT_EQ(a.vertices.count, b.vertices.count);
  for (int32_t i = 0; i < a.vertices.count; ++i) EXPECT_FLOAT_EQ(a.vertices[i].x, b.vertices[i].x);
  // With the root skipped, both meshes lie in the plane z = 0, and a turn about y takes points
  // with x other than 0 out of it.
  EXPECT_NE(a.header.bounds.minZ, 0.0f) << "turned about y";

  p = Placement(7);
  // A scale of 0 is raised to 0.001, which gives 11 * 0.001 = 0.011 for the largest x. In y the
  // matrix holds 100 / 2 = 50, so the range 0..2 becomes (50 + 0) * 2 = 100 to (50 + 2) * 2 = 104.
  p.scale[0] = 0.0f;
  p.scale[1] = 2.0f;
  p.basePoint[1] = 100.0f;
  ASSERT_EQ(ImportModelFile(&a, path.c_str(), &p, 0, &err), 1);
  EXPECT_FLOAT_EQ(a.header.placement.scale[0], 0.001f);
  EXPECT_FLOAT_EQ(a.header.bounds.maxX, 0.011f);
  EXPECT_FLOAT_EQ(a.header.bounds.minY, 100.0f) << "the base point is not scaled";
  EXPECT_FLOAT_EQ(a.header.bounds.maxY, 104.0f);

  // If the base point were used, the smallest x would be 50 instead of 0.
  p = Placement(7 | 32);
  p.basePoint[0] = 50.0f;
  ASSERT_EQ(ImportModelFile(&a, path.c_str(), &p, 0, &err), 1);
  EXPECT_FLOAT_EQ(a.header.bounds.minX, 0.0f) << "placement ignored";
  EXPECT_EQ(a.header.placement.fCreateMesh, 7) << "the ignore bit is cleared in the mesh";
}

TEST_F(ModelImportTest, ObjAndPlyFilesAndLongNodeNames) {
  // Longer than the 71 characters a part's name can hold; the last import in this test checks the
  // cut.
  const std::string longName(90, 'n');
  TestScene s(longName.c_str());
  SLWModelMesh mesh;
  int err = -1;
  const std::string obj = Export(s.scene, "obj", "model.obj");
  ASSERT_EQ(ImportModelFile(&mesh, obj.c_str(), nullptr, 0, &err), 1) << err;
  // Triangles are summed over the parts, so it does not matter how the format splits the meshes:
  // two come from the quad and one from the other mesh.
  int triangles = 0;
  for (int32_t i = 0; i < mesh.parts.count; ++i) triangles += mesh.parts[i].indexCount / 3;
  EXPECT_EQ(triangles, 3) << "the points are left out";
  EXPECT_TRUE(mesh.RangesValid());

  const std::string ply = Export(s.scene, "ply", "model.ply");
  ASSERT_EQ(ImportModelFile(&mesh, ply.c_str(), nullptr, 0, &err), 1) << err;
  EXPECT_GE(mesh.parts.count, 1);
  EXPECT_TRUE(mesh.RangesValid());

  const std::string bin = Export(s.scene, "assbin", "long.assbin");
  ASSERT_EQ(ImportModelFile(&mesh, bin.c_str(), nullptr, 0, &err), 1);
  const SLWModelMeshPart* cut = PartNamed(mesh, longName.substr(0, 71).c_str());
  ASSERT_NE(cut, nullptr) << "a long node name is cut to its field";
  EXPECT_EQ(cut->name[71], 0);
}

TEST_F(ModelImportTest, MissingBadAndFaultyFiles) {
  SLWModelMesh mesh;
  // Geometry put in beforehand shows the difference between a mesh left alone and one that was
  // emptied.
  mesh.vertices.PushBack({});
  mesh.parts.AddNew();
  int err = -1;
  EXPECT_EQ(ImportModelFile(&mesh, "", nullptr, 0, &err), 0);
  EXPECT_EQ(err, 13);
  EXPECT_TRUE(mesh.HasGeometry()) << "no path: the mesh is not touched";
  // The empty path returned before Clear; a missing file fails after it, so the geometry is gone
  // and the storage released.
  EXPECT_EQ(ImportModelFile(&mesh, PathOf("none.obj").c_str(), nullptr, 0, &err), 0);
  EXPECT_EQ(err, 109);
  EXPECT_FALSE(mesh.HasGeometry());
  EXPECT_EQ(mesh.vertices.data, nullptr) << "freed";
  const std::string text = Write("text.ply", "this is no model\n");
  EXPECT_EQ(ImportModelFile(&mesh, text.c_str(), nullptr, 0, &err), 0);
  EXPECT_EQ(err, 109);
  // The file itself can be read, so the error is 21 for a result without parts and not 109.
  const std::string points = Write("points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n");
  EXPECT_EQ(ImportModelFile(&mesh, points.c_str(), nullptr, 0, &err), 0);
  EXPECT_EQ(err, 21) << "points only";

  // A face naming a vertex its mesh lacks: that mesh is dropped, the others stay.
  TestScene bad("right", true);
  const std::string faulty = Export(bad.scene, "assbin", "bad.assbin");
  // right is lost to its index 7 and dots to its points, which leaves left.
  ASSERT_EQ(ImportModelFile(&mesh, faulty.c_str(), nullptr, 0, &err), 1);
  EXPECT_EQ(mesh.parts.count, 1);
  EXPECT_NE(PartNamed(mesh, "left"), nullptr);
  // A node whose transform gives every vertex w = 0: its mesh is dropped when baking.
  TestScene flat;
  // d4 is the lower right element, and the rest of that row is 0 in a scaling matrix, so w is 0
  // for each vertex of right.
  flat.scene.mRootNode->mChildren[1]->mTransformation.d4 = 0.0f;
  const std::string projective = Export(flat.scene, "assbin", "w0.assbin");
  ASSERT_EQ(ImportModelFile(&mesh, projective.c_str(), nullptr, 0, &err), 1);
  EXPECT_EQ(mesh.parts.count, 1);
  EXPECT_EQ(PartNamed(mesh, "right"), nullptr);
  // right is rolled back after the arrays were extended for it, and the ranges must still fit the
  // shortened arrays.
  EXPECT_TRUE(mesh.RangesValid());
  const std::string ply = Write("bad.ply",
                                "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                "property float y\nproperty float z\nelement face 1\n"
                                "property list uchar int vertex_indices\nend_header\n0 0 0\n"
                                "1 0 0\n0 1 0\n3 0 1 900000\n");
  // The face names vertex 900000 out of 3. The error code is left open; the import must fail and
  // leave no geometry.
  EXPECT_EQ(ImportModelFile(&mesh, ply.c_str(), nullptr, 0, &err), 0);
  EXPECT_FALSE(mesh.HasGeometry());
}

// A model file on which the import library runs without end: the import fails with 109 once
// its time is up, and the caller's process goes on. The import runs in a forked process of the
// test, so that a failing test ends too.
TEST_F(ModelImportTest, AFileThatHangsTheImporterFailsInTime) {
  // The header breaks off before end_header.
  const std::string ply = Write("hang.ply", "ply\nformat ascii 1.0\nelement vertex 1\n");
  lwos::models::ImportLimits limits;
  limits.seconds = 3;
  // Set before fork, so that the child process inherits the 3 seconds.
  lwos::models::SetDefaultImportLimits(limits);
  // Text still held in the stdio buffers would be copied into the child and could be printed
  // twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SLWModelMesh mesh;
    int err = 0;
    // _exit skips destructors and exit handlers, so the child does not run the fixture's clean-up
    // or the remaining tests. Status 0 stands for the expected outcome, a failed import with 109.
    _exit(ImportModelFile(&mesh, ply.c_str(), nullptr, 0, &err) == 0 && err == 109 ? 0 : 1);
  }
  // The child has its own copy of the limits, so the parent can reset them at once for the tests
  // that follow.
  lwos::models::SetDefaultImportLimits({});
  int status = 0;
  // A pidfd becomes readable when its process ends, so poll can wait for that with a time limit,
  // which waitpid does not offer.
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  ASSERT_GE(handle, 0);
  pollfd ended{handle, POLLIN, 0};
  // The 60 seconds leave ample room above the import's 3, so a slow machine does not fail the
  // test.
  const bool inTime = poll(&ended, 1, 60000) == 1;
  close(handle);
  if (!inTime) {
    // Killed and then waited for, so that neither a running process nor a zombie stays behind.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the import did not end";
  }
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ModelImportTest, ModelDescriptionTransformFileSubMeshesAndMatching) {
  SLWModel3D model;
  const std::string path = Hierarchy();
  std::strcpy(model.name, path.c_str());
  // Below the range, so the mesh gets cull mode 0.
  model.tForceCullMode = -4;
  model.bUseTransMat = 1;
  const std::string matrix = Write("place.xml",
                                   "<Root><M m11=\"1\" m12=\"0\" m13=\"0\" m14=\"7\" m21=\"0\" "
                                   "m22=\"1\" m23=\"0\" m24=\"0\" m31=\"0\" m32=\"0\" m33=\"1\" "
                                   "m34=\"0\" m41=\"0\" m42=\"0\" m43=\"0\" m44=\"1\" /></Root>");
  std::strcpy(model.transMatName, matrix.c_str());
  std::strcpy(model.transMatNode, "/Root/M");
  // m14 is at index 3 of the matrix, and bit 128 brings it to index 12, the x translation for row
  // vectors. At scale 1 it stays 7, and the smallest x, 0 from right, becomes 7.
  model.placement.fCreateMesh = 7 | 128;  // transposed: the 7 becomes a move along x
  SLWModelMesh mesh;
  int err = -1;
  ASSERT_EQ(BuildModel3DMesh(&model, &mesh, &err), 1);
  EXPECT_EQ(model.placement.bUseMatrix, 1);
  EXPECT_EQ(mesh.header.cullMode, 0);
  EXPECT_FLOAT_EQ(mesh.header.bounds.minX, 7.0f);
  EXPECT_EQ(IsMeshOfModel3D(&mesh, &model), 1);
  EXPECT_EQ(Model3DDiffersFromMesh(&mesh, &model), 0);
  // The mesh holds its own copy of the placement, so a change in the model alone ends the match.
  model.placement.matrix[13] = 1.0f;
  EXPECT_EQ(IsMeshOfModel3D(&mesh, &model), 0);
  model.name[1] = 'X';
  EXPECT_EQ(Model3DDiffersFromMesh(&mesh, &model), 1);
  // Put back so that the next build finds the file again.
  model.name[1] = path[1];

  // The matrix file has no such node: the read fails and bUseMatrix goes from 1 to 0, but the
  // build still succeeds.
  std::strcpy(model.transMatNode, "/Root/Missing");
  SLWSubMeshRef ref;
  // Index 5 is past the 2 parts and the name is empty, so the selection matches nothing and all
  // parts go out of use.
  ref.index = 5;
  model.subMeshes.PushBack(ref);
  ASSERT_EQ(BuildModel3DMesh(&model, &mesh, &err), 1);
  EXPECT_EQ(model.placement.bUseMatrix, 0) << "no matrix read";
  for (int32_t i = 0; i < mesh.parts.count; ++i) EXPECT_EQ(mesh.parts[i].bUse, 0) << i;
  // Index 5 is still out of range, so this entry is matched by its name. The first entry stays in
  // the list and adds nothing.
  std::strcpy(ref.name, "right");
  model.subMeshes.PushBack(ref);
  ASSERT_EQ(BuildModel3DMesh(&model, &mesh, &err), 1);
  EXPECT_EQ(PartNamed(mesh, "right")->bUse, 1);
  EXPECT_EQ(PartNamed(mesh, "left")->bUse, 0);
  // Clears the name as well, so that index 0 alone selects the part.
  ref = SLWSubMeshRef{};
  ref.index = 0;
  model.subMeshes.PushBack(ref);
  ASSERT_EQ(BuildModel3DMesh(&model, &mesh, &err), 1);
  EXPECT_EQ(mesh.parts[0].bUse, 1);

  // The import's error code must come through BuildModel3DMesh unchanged.
  std::strcpy(model.name, PathOf("gone.obj").c_str());
  EXPECT_EQ(BuildModel3DMesh(&model, &mesh, &err), 0);
  EXPECT_EQ(err, 109);
}

}  // namespace
}  // namespace lw
