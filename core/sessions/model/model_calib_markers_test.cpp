// The markers of the 3D-model calibration: the run the selection chooses from the core's marker
// list, and a camera's marker file as the measurement writes it, taken over with the markers'
// positions only when it observed exactly the chosen markers; a file with a missing marker, a
// marker not chosen, a cut file or a name that leaves the folder resets the observations.
#include "core/sessions/model/model_calib_markers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/imaging/grid/warp_grid.h"

namespace LWRunTimeEnvironement {
namespace {

// Positions are multiples of the id, so a test can work out what a marker must carry: id 5 lies at
// (50, -25, 10). A failed assertion leaves only this helper, not the test that called it.
void FillMarkers(const std::vector<int32_t>& ids, lw::SLW3DMarkerArray* markers) {
  for (const int32_t id : ids) {
    lw::SLW3DMarker m;
    m.id = id;
    m.x = 10.0f * static_cast<float>(id);
    m.y = -5.0f * static_cast<float>(id);
    m.z = 2.0f * static_cast<float>(id);
    ASSERT_EQ(markers->PushBack(m), 1);
  }
}

std::vector<int32_t> Ids(const std::vector<lw::SLWMarkerPoint>& run) {
  std::vector<int32_t> ids;
  for (const lw::SLWMarkerPoint& p : run) ids.push_back(p.index);
  return ids;
}

TEST(CalibMarkers, TheSelectionsRun) {
  lw::SLW3DMarkerArray markers;
  // The list has two breaks: 7 is missing after 6, and 12 is followed by 1. The all case passes
  // first id 99 and count 0 to show that both are ignored in that mode.
  FillMarkers({3, 4, 5, 6, 8, 9, 10, 11, 12, 1}, &markers);
  struct Case {
    const char* what;
    int32_t mode, first, count;
    std::vector<int32_t> ids;
  } cases[] = {
      {"all", kMarkersAll, 99, 0, {3, 4, 5, 6, 8, 9, 10, 11, 12, 1}},
      {"up to the gap", kMarkersRun, 3, 10, {3, 4, 5, 6}},
      {"after the gap, cut to the count", kMarkersRun, 8, 4, {8, 9, 10, 11}},
      {"to the end of the list", kMarkersRun, 9, 10, {9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<lw::SLWMarkerPoint> run;
    int error = 0;
    ASSERT_EQ(SelectCalibMarkers(markers, c.mode, c.first, c.count, &run, &error), 1);
    EXPECT_EQ(Ids(run), c.ids);
    // The last point is checked because a position taken from the wrong list entry would show
    // there, after the run's start offset has been applied.
    EXPECT_FLOAT_EQ(run.back().x, 10.0f * static_cast<float>(c.ids.back()));
    EXPECT_FLOAT_EQ(run.back().z, 2.0f * static_cast<float>(c.ids.back()));
  }
  const struct {
    const char* what;
    int32_t first, count;
  } few[] = {{"three before the gap", 4, 10}, {"a first id not listed", 7, 10}, {"count 3", 8, 3}};
  // Four markers are the least accepted. From 4 the run is 4, 5, 6; id 7 is not in the list; count
  // 3 from 8 gives 8, 9, 10.
  for (const auto& c : few) {
    SCOPED_TRACE(c.what);
    std::vector<lw::SLWMarkerPoint> run;
    int error = 0;
    EXPECT_EQ(SelectCalibMarkers(markers, kMarkersRun, c.first, c.count, &run, &error), -1);
    EXPECT_EQ(error, kErrTooFewMarkers);
    EXPECT_TRUE(run.empty());
  }
}

class CameraMarkerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder, so the tests of this fixture don't meet each other's
    // files. The closing slash is needed because TakeCameraMarkers joins folder and name without
    // adding one.
    folder =
        (std::filesystem::temp_directory_path() /
         ("lw_calib_markers_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
          "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
            .string() +
        "/";
    std::filesystem::create_directories(folder);
    FillMarkers({1, 2, 3, 4, 5}, &markers);
    int error = 0;
    // The run of all five markers is what every file in these tests is held against.
    ASSERT_EQ(SelectCalibMarkers(markers, kMarkersAll, 0, 0, &run, &error), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // The camera's file as the measurement writes it: observations of these marker ids at image
  // positions, with 3D positions of their own (the file's, not the list's).
  void WriteFile(const std::vector<int32_t>& ids, const char* name = "Camera A") {
    lw::SLW3DMeasureRecord written;
    NameCamera(&written, name);
    ASSERT_EQ(written.grid.points.Resize(static_cast<int32_t>(ids.size())), 1);
    for (size_t i = 0; i < ids.size(); ++i) {
      lw::SLWGridEntry& e = written.grid.points.data[i];
      lw::InitGridEntry(&e);
      e.fPos = ids[i];
      e.Position = {0.1f * static_cast<float>(i), -0.1f * static_cast<float>(i), 0.0f};
      // No marker of the list lies at (-1, -1, -1), so a position that was not replaced is easy to
      // tell.
      e.Texture = {-1.0f, -1.0f, -1.0f};
    }
    written.grid.tPtTopo = 6;
    ASSERT_EQ(lw::SLW3DMeasureRecord::WriteGridFile(&written, folder.c_str()), 1);
  }
  static void NameCamera(lw::SLW3DMeasureRecord* r, const char* name) {
    r->id = 0;
    r->kind = 2;
    std::snprintf(r->name, sizeof r->name, "%s", name);
  }
  static void ExpectReset(const lw::SLW3DMeasureRecord& r) {
    EXPECT_EQ(r.grid.points.count, 0);
    EXPECT_EQ(r.grid.tPtTopo, 7);
    EXPECT_FLOAT_EQ(r.grid.viewRatio, 1.0f);
    EXPECT_FLOAT_EQ(r.grid.prjRatio, 1.0f);
  }

  std::string folder;
  lw::SLW3DMarkerArray markers;
  std::vector<lw::SLWMarkerPoint> run;
};

TEST_F(CameraMarkerFileTest, AllChosenMarkersTakeTheListsPositions) {
  // Written in reverse order, so that matching by place in the list instead of by id would give
  // the first point marker 1's position.
  WriteFile({5, 4, 3, 2, 1});
  lw::SLW3DMeasureRecord camera;
  NameCamera(&camera, "Camera A");
  ASSERT_EQ(TakeCameraMarkers(&camera, folder.c_str(), run), 1);
  ASSERT_EQ(camera.grid.points.count, 5);
  const lw::SLWGridEntry& first = camera.grid.points.data[0];
  EXPECT_EQ(first.fPos, 5);
  EXPECT_FLOAT_EQ(first.Texture.X, 50.0f);
  EXPECT_FLOAT_EQ(first.Texture.Y, -25.0f);
  EXPECT_FLOAT_EQ(first.Texture.Z, 10.0f);
  // The fifth point was written with image x 0.1 * 4; taking over the 3D position must not touch
  // it.
  EXPECT_FLOAT_EQ(camera.grid.points.data[4].Position.X, 0.4f) << "the observation stays";
}

TEST_F(CameraMarkerFileTest, AFileThatDoesNotFitResetsTheObservations) {
  const std::string path = folder + "Camera A.dat";
  // The files with marker 9 and with marker 4 twice hold five points, as many as the run, so a
  // comparison of counts alone would accept them. The last two cases cut the file to 6 and 3
  // bytes.
  const struct Case {
    const char* what;
    std::vector<int32_t> ids;
    size_t cutTo;  // 0: the whole file
  } cases[] = {
      {"a missing marker", {1, 2, 3, 4}, 0},
      {"a marker not chosen", {1, 2, 3, 4, 9}, 0},
      {"a marker twice", {1, 2, 3, 4, 4}, 0},
      {"cut after the length word", {1, 2, 3, 4, 5}, 6},
      {"only part of a length word", {1, 2, 3, 4, 5}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew in each round, so a case does not start from the file the previous one cut.
    WriteFile(c.ids);
    if (c.cutTo != 0) std::filesystem::resize_file(path, c.cutTo);
    // A new record per case keeps the result of one file from reaching the next check.
    lw::SLW3DMeasureRecord camera;
    NameCamera(&camera, "Camera A");
    EXPECT_EQ(TakeCameraMarkers(&camera, folder.c_str(), run), 0);
    ExpectReset(camera);
  }
}

TEST_F(CameraMarkerFileTest, NoFileOrANameOutsideTheFolderReadsNothing) {
  // A file one folder up that a name with a separator would reach.
  WriteFile({1, 2, 3, 4, 5}, "Camera A");
  const std::string inner = folder + "inner/";
  std::filesystem::create_directories(inner);
  // Read from the inner folder, "../Camera A" would lead to the valid file written above and
  // return 1 if separators were let through. "Camera B" is a plain name without a file, and ".."
  // is refused as a name.
  for (const char* name : {"Camera B", "../Camera A", ".."}) {
    SCOPED_TRACE(name);
    lw::SLW3DMeasureRecord camera;
    NameCamera(&camera, name);
    EXPECT_EQ(TakeCameraMarkers(&camera, inner.c_str(), run), 0);
    ExpectReset(camera);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
