// The mesh cache file: its bytes, a round trip, and every way a file can be cut or forged.
#include "core/imaging/model3d/mesh_cache_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/formats/temp_folder_test_support.h"

namespace lw {
namespace {

// The temporary folder and the helpers PathOf, Read and Write used below come from the base class.
class MeshCacheFileTest : public TempFolderTest {};

// Two indexed triangles over four vertices in one part, with a marked header.
void FillMesh(SLWModelMesh* mesh) {
  // The bits of k place the vertices on the corners of a unit square: k = 3 gives (1, 1) with u
  // 0.75. All four differ, so a swapped or shifted entry shows up in the byte comparison.
  for (int k = 0; k < 4; ++k) {
    mesh->vertices.PushBack({float(k & 1), float(k >> 1), 0.5f, 0.25f * k, 0.5f, 1.0f});
  }
  for (int32_t i : {0, 1, 3, 0, 3, 2}) mesh->indices.PushBack(i);
  SLWModelMeshPart part;
  part.vertexCount = 4;
  part.indexCount = 6;
  part.vertexBuffer.Set(4, 2, 4, 2);
  std::strcpy(part.name, "node");
  mesh->parts.PushBack(part);
  std::strcpy(mesh->header.path, "/models/a.obj");
  // Values unlike those of an empty mesh, so that a header that was not stored, or not cleared
  // after a failed read, is noticed.
  mesh->header.cullMode = 2;
  mesh->header.placement.rotation[1] = 30.0f;
  // The bounds are taken from the vertices, so this has to follow the loop that adds them.
  mesh->header.bounds.FromVertices(mesh->vertices);
}

TEST_F(MeshCacheFileTest, EmptyMeshIs417BytesAndReadsBackItsHeader) {
  SLWModelMesh mesh;
  mesh.header.cullMode = 3;
  std::strcpy(mesh.header.path, "/m/b.ply");
  const std::string path = PathOf("empty.mesh");
  ASSERT_EQ(WriteMeshCacheFile(&mesh, path.c_str()), 1);
  const std::string bytes = Read(path);
  // 5 bytes of tag, 400 of header and three counts of 4 bytes each.
  ASSERT_EQ(bytes.size(), 417u);
  // The length is given because the text would otherwise end at its first zero byte.
  EXPECT_EQ(bytes.substr(0, 5), std::string("x86\0\0", 5));
  EXPECT_EQ(std::memcmp(bytes.data() + 5, &mesh.header, 400), 0);
  EXPECT_EQ(bytes.substr(405), std::string(12, '\0'));

  SLWModelMesh back;
  int err = -1;
  ASSERT_EQ(ReadMeshCacheFile(&back, path.c_str(), &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(std::memcmp(&back.header, &mesh.header, 400), 0);
  EXPECT_FALSE(back.HasGeometry());
}

TEST_F(MeshCacheFileTest, MeshReadsBackEqualByteForByte) {
  SLWModelMesh mesh;
  FillMesh(&mesh);
  const std::string path = PathOf("full.mesh");
  ASSERT_EQ(WriteMeshCacheFile(&mesh, path.c_str()), 1);
  const std::string bytes = Read(path);
  // To the 417 bytes of an empty mesh come one part of 216, six indices of 4 and four vertices of
  // 24 bytes, 753 in all.
  ASSERT_EQ(bytes.size(), 417u + 216 + 6 * 4 + 4 * 24);
  // The part count stands at 5 + 400 = 405, so the first part entry begins at 409.
  EXPECT_EQ(std::memcmp(bytes.data() + 409, mesh.parts.data, 216), 0);

  SLWModelMesh back;
  int err = -1;
  ASSERT_EQ(ReadMeshCacheFile(&back, path.c_str(), &err), 1);
  EXPECT_EQ(std::memcmp(&back.header, &mesh.header, 400), 0);
  ASSERT_EQ(back.parts.count, 1);
  EXPECT_EQ(std::memcmp(back.parts.data, mesh.parts.data, 216), 0);
  ASSERT_EQ(back.indices.count, 6);
  EXPECT_EQ(std::memcmp(back.indices.data, mesh.indices.data, 24), 0);
  ASSERT_EQ(back.vertices.count, 4);
  EXPECT_EQ(std::memcmp(back.vertices.data, mesh.vertices.data, 96), 0);

  // Written again from what was read: the same bytes.
  const std::string again = PathOf("again.mesh");
  ASSERT_EQ(WriteMeshCacheFile(&back, again.c_str()), 1);
  EXPECT_EQ(Read(again), bytes);
}

// Each bad file fails with its error and leaves the mesh empty.
TEST_F(MeshCacheFileTest, CutForgedOrMissingFilesAreRefusedAndLeaveTheMeshEmpty) {
  SLWModelMesh mesh;
  FillMesh(&mesh);
  const std::string good = PathOf("good.mesh");
  ASSERT_EQ(WriteMeshCacheFile(&mesh, good.c_str()), 1);
  const std::string bytes = Read(good);

  // Each content is read into a mesh that already holds geometry and cull mode 2, so the zeros
  // checked afterwards show that the failed read cleared it.
  const auto expectRefused = [&](const std::string& content, int expected, const char* what) {
    const std::string path = Write("bad.mesh", content);
    SLWModelMesh target;
    FillMesh(&target);
    int err = 0;
    EXPECT_EQ(ReadMeshCacheFile(&target, path.c_str(), &err), 0) << what;
    EXPECT_EQ(err, expected) << what;
    EXPECT_EQ(target.parts.count + target.indices.count + target.vertices.count, 0) << what;
    EXPECT_EQ(target.header.cullMode, 0) << what;
    EXPECT_EQ(target.header.placement.fCreateMesh, 7) << what;
  };
  // Tries every proper prefix, so the cut falls once at each byte of the tag, header, counts and
  // entries. Even a cut tag must give 16 and not 13, since the tag is compared only when all five
  // bytes were read.
  for (size_t length = 0; length < bytes.size(); ++length) {
    expectRefused(bytes.substr(0, length), 16, "cut");
  }
  std::string tagged = bytes;
  tagged[1] = '6';
  tagged[2] = '4';
  expectRefused(tagged, 13, "x64");

  // Offsets in the file: part entry at 409, its first vertex at 409 + 172, vertex count at 176,
  // index count at 184; the indices follow the part and its count at 625 + 4.
  const auto forged = [&](size_t offset, int32_t value) {
    // Works on a copy, so each case has exactly one wrong number in an otherwise good file.
    std::string text = bytes;
    std::memcpy(text.data() + offset, &value, 4);
    return text;
  };
  // First vertex 1 with a count of 4 ends at 5, one past the four vertices.
  expectRefused(forged(409 + 172, 1), 16, "vertex range past the vertices");
  expectRefused(forged(409 + 176, -2), 16, "negative vertex count");
  expectRefused(forged(409 + 184, 7), 16, "index range past the indices");
  // The third index becomes 4, the first number past vertices 0 to 3; part ranges and counts all
  // still agree.
  expectRefused(forged(629 + 8, 4), 16, "index past the vertices");
  expectRefused(forged(405, 0x7FFFFFFF), 16, "a part count the file cannot hold");
  SLWModelMesh stray;
  FillMesh(&stray);
  // The part covers indices 0 to 5, so this seventh entry belongs to no part. It is still refused,
  // because the check covers the whole index array.
  ASSERT_EQ(stray.indices.PushBack(stray.vertices.count), 1);
  const std::string strayPath = PathOf("stray.mesh");
  ASSERT_EQ(WriteMeshCacheFile(&stray, strayPath.c_str()), 1);
  expectRefused(Read(strayPath), 16, "an index outside every part past the vertices");

  SLWModelMesh target;
  int err = 0;
  EXPECT_EQ(ReadMeshCacheFile(&target, PathOf("none.mesh").c_str(), &err), 0);
  EXPECT_EQ(err, 16);
  EXPECT_EQ(ReadMeshCacheFile(&target, "", &err), 0);
  EXPECT_EQ(err, 5);
  EXPECT_EQ(ReadMeshCacheFile(&target, nullptr, &err), 0);
  EXPECT_EQ(err, 5);
  // Whether opening the folder fails or only reading from it, the result is the same 16.
  EXPECT_EQ(ReadMeshCacheFile(&target, folder_.c_str(), &err), 0) << "a folder";
  EXPECT_EQ(err, 16);
}

TEST_F(MeshCacheFileTest, FailedWriteLeavesTheOldFileWhole) {
  SLWModelMesh mesh;
  FillMesh(&mesh);
  const std::string path = PathOf("kept.mesh");
  ASSERT_EQ(WriteMeshCacheFile(&mesh, path.c_str()), 1);
  const std::string before = Read(path);
  EXPECT_EQ(WriteMeshCacheFile(&mesh, ""), 0);
  EXPECT_EQ(WriteMeshCacheFile(&mesh, nullptr), 0);
  EXPECT_EQ(WriteMeshCacheFile(&mesh, PathOf("no/such/folder.mesh").c_str()), 0);
  // A folder that takes no temporary file: the write fails and the old file stays.
  std::filesystem::permissions(
      folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root may write despite the permissions; the write would then succeed, replace the file and
  // make the last comparison fail.
  if (::access(folder_.c_str(), W_OK) != 0) {  // not as root
    SLWModelMesh other;
    // An empty mesh would give a file of 417 bytes, so a replaced file could not pass for the old
    // one.
    EXPECT_EQ(WriteMeshCacheFile(&other, path.c_str()), 0);
  }
  // Rights are restored before the comparison and so that the folder's files can be deleted
  // afterwards.
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
  EXPECT_EQ(Read(path), before);
}

}  // namespace
}  // namespace lw
