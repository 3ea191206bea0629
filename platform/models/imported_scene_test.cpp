// The scene form between the importer and its callers, and the importer run as a child process
// on model files and on files that make the import library crash, hang or fail.
#include "platform/models/imported_scene.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace lwos::models {
namespace {

// Tests the scene form and the importer child process, from bytes in memory up to whole imports.
// The form is tested by writing a small two-node scene to memory and reading it back, first whole,
// then cut short, then with indices that break its rules. The import tests write model files or
// shell scripts into a temporary folder made for each test and pass them to ImportModelScene or
// detail::RunImporter. A refusal is mostly checked by its error text as well as by the false
// result, so that a time-out, a crash and oversized output are told apart.
class ImportedSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "lw_models_XXXXXX";
    // mkdtemp overwrites the XXXXXX in place, so it needs the string's writable buffer; afterwards
    // pattern holds the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes, bool program = false) {
    const std::string path = dir_ + "/" + name;
    // The unnamed stream is flushed and closed at the end of this statement. A script must no
    // longer be open for writing when it is started, or Linux refuses to execute it.
    std::ofstream(path, std::ios::binary) << bytes;
    if (program) chmod(path.c_str(), 0755);
    return path;
  }
  std::string dir_;
};

ImportedScene TwoNodeScene() {
  ImportedScene s;
  ImportedMesh m;
  m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.uv = {0, 0, 1, 0, 0, 1};
  m.triangles = {0, 1, 2};
  s.meshes.push_back(m);
  s.nodes.resize(2);
  s.nodes[0].name = "root";
  s.nodes[0].children = {1};
  s.nodes[1].name = "child";
  s.nodes[1].meshes = {0};
  // Element 3 ends the first row, which with column vectors is the x translation: the child sits 5
  // units along x from the root.
  s.nodes[1].transform[3] = 5.0f;
  return s;
}

std::vector<uint8_t> Bytes(const ImportedScene& scene) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  EXPECT_TRUE(WriteImportedScene(scene, out));
  // Closing the stream brings buffer and size up to date, so the copy is made only after it; the
  // buffer then belongs to the caller, who frees it.
  std::fclose(out);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

TEST_F(ImportedSceneTest, TheFormRoundTripsAndRefusesWhatIsNotWhole) {
  const std::vector<uint8_t> bytes = Bytes(TwoNodeScene());
  ImportedScene back;
  ASSERT_TRUE(ReadImportedScene(bytes.data(), bytes.size(), &back, nullptr));
  ASSERT_EQ(back.meshes.size(), 1u);
  EXPECT_EQ(back.meshes[0].triangles, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(back.meshes[0].uv.size(), 6u);
  ASSERT_EQ(back.nodes.size(), 2u);
  EXPECT_EQ(back.nodes[1].name, "child");
  EXPECT_EQ(back.nodes[1].transform[3], 5.0f);
  // Each proper prefix, from no bytes to all but the last, must be refused.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(ReadImportedScene(bytes.data(), n, &back, nullptr)) << n;
  }
  // Indices the scene does not hold, and a node that is its own descendant.
  ImportedScene bad = TwoNodeScene();
  // The mesh has 9 / 3 = 3 vertices, so 2 is the highest valid index and 3 is the first one out of
  // range.
  bad.meshes[0].triangles[2] = 3;
  std::vector<uint8_t> b = Bytes(bad);
  EXPECT_FALSE(ReadImportedScene(b.data(), b.size(), &back, nullptr));
  bad = TwoNodeScene();
  // Node 0 already lists node 1, so this closes a loop; it breaks the rule that a child's index is
  // above its parent's.
  bad.nodes[1].children = {0};
  b = Bytes(bad);
  EXPECT_FALSE(ReadImportedScene(b.data(), b.size(), &back, nullptr));
  bad = TwoNodeScene();
  bad.nodes[0].meshes = {7};
  b = Bytes(bad);
  EXPECT_FALSE(ReadImportedScene(b.data(), b.size(), &back, nullptr));
}

TEST_F(ImportedSceneTest, AModelFileComesBackAsItsTriangles) {
  const std::string obj =
      Write("square.obj", "o square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  ImportedScene scene;
  std::string error;
  ASSERT_TRUE(ImportModelScene(obj, kTriangulate | kJoinIdenticalVertices, &scene, &error))
      << error;
  size_t triangles = 0;
  for (const ImportedMesh& m : scene.meshes) triangles += m.triangles.size() / 3;
  // The one face has four corners, which triangulation splits into two triangles, or 6 indices /
  // 3.
  EXPECT_EQ(triangles, 2u);
  EXPECT_FALSE(
      ImportModelScene(Write("text.ply", "this is no model\n"), kTriangulate, &scene, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ImportModelScene(dir_ + "/missing.obj", kTriangulate, &scene, &error));
  // A FIFO named like a model file is refused at once.
  const std::string fifo = dir_ + "/fifo.obj";
  // Nobody writes to the FIFO, so a plain blocking open for reading would wait; the 10 s bound
  // below is far under the default limit of 120 s.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ImportModelScene(fifo, kTriangulate, &scene, &error));
  EXPECT_NE(error.find("no regular file"), std::string::npos) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A 37-byte PLY header on which the import library runs without end: the import fails in time
// and this process goes on.
TEST_F(ImportedSceneTest, AFileThatHangsTheLibraryOnlyFailsTheImport) {
  ImportLimits limits;
  limits.seconds = 3;
  ImportedScene scene;
  std::string error;
  const std::string ply = Write("hang.ply", "ply\nformat ascii 1.0\nelement vertex 1\n");
  EXPECT_FALSE(ImportModelScene(ply, kTriangulate, &scene, &error, limits));
  EXPECT_NE(error.find("longer than 3 s"), std::string::npos) << error;
}

// The child ends within its limits, whatever the program does.
TEST_F(ImportedSceneTest, AChildThatHangsOrCrashesIsEndedAndRefused) {
  ImportLimits limits;
  limits.seconds = 2;
  ImportedScene scene;
  std::string error;
  const std::string any = Write("any.obj", "v 0 0 0\n");
  const auto start = std::chrono::steady_clock::now();
  // The loop uses only shell built-ins and writes nothing, so only the time limit can end it.
  EXPECT_FALSE(detail::RunImporter(Write("hang.sh", "#!/bin/sh\nwhile :; do :; done\n", true), any,
                                   0, &scene, &error, limits));
  EXPECT_NE(error.find("longer than 2 s"), std::string::npos) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // $$ is the shell's own process id, so the child dies by a signal instead of exiting with a
  // status.
  EXPECT_FALSE(detail::RunImporter(Write("crash.sh", "#!/bin/sh\nkill -SEGV $$\n", true), any, 0,
                                   &scene, &error, limits));
  EXPECT_NE(error.find("abnormally"), std::string::npos) << error;
  // Output without end is cut at the scene limit.
  limits.sceneBytes = 1 << 20;
  // exec replaces the shell with cat, so the process that floods the output is the child itself,
  // with no shell in between.
  EXPECT_FALSE(detail::RunImporter(Write("flood.sh", "#!/bin/sh\nexec cat /dev/zero\n", true), any,
                                   0, &scene, &error, limits));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

}  // namespace
}  // namespace lwos::models
