// Camera intrinsics from folders of chessboard photographs rendered through a known camera,
// and the survey of the devices whose intrinsics are known.
#include "core/api/exports/camera_intrinsics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/core_start_test_support.h"
#include "core/api/exports/device_reference.h"
#include "core/api/startup/frontend_folders_test_support.h"
#include "core/imaging/images/hostile_image_test_support.h"
#include "core/imaging/records/chessboard_photos_test_support.h"

namespace lw {
namespace {

// Runs the exported calls end to end against rendered photographs. The fixture uses the
// process-wide core without really starting it: it marks the front end initialised, points its
// folders at a temporary tree and empties the device lists before and after each test. The tests
// cover a successful calibration with its stored results, inputs that give none, and the survey
// with and without a size. The last test does without the fixture, because it needs a core that is
// really started and stopped while a calculation runs.
constexpr uint32_t kWait = 5000;
namespace fs = std::filesystem;

class CameraIntrinsicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The core may already exist from an earlier test in the same program and is then reused,
    // which is why its state is reset below.
    if (GlobalCoreRuntime == nullptr) CreateCoreRuntime();
    ASSERT_NE(GlobalCoreRuntime, nullptr);
    // These tests stand for a started core, whatever stop ran before them in this program.
    AllowCameraIntrinsics();
    f().initialised = 1;
    root_ = testing_support::PrepareFrontendFolders("lw_camintr_", &f());
    // The check pictures are written here, and imwrite does not create missing folders.
    fs::create_directories(root_ / "data/Temp");
    f().inputDevices.Clear();
    f().outputDevices.Clear();
  }
  void TearDown() override {
    // Some tests clear this flag to provoke error 12; it is set again so that later tests do not
    // inherit the refusal.
    f().initialised = 1;
    f().inputDevices.Clear();
    f().outputDevices.Clear();
    // Called once the tests are done with the temporary tree, which is deleted right after.
    f().InitFolders();
    fs::remove_all(root_);
  }
  SLWFrontendObject& f() { return GlobalCoreRuntime->frontend; }
  static std::u16string Wide(const fs::path& p) {
    const std::string s = p.string();
    // Widens byte by byte, which is correct only for ASCII paths.
    return std::u16string(s.begin(), s.end());
  }
  // The photographs of a board set folder.
  void Photograph(const fs::path& folder, int n1, int n2, int count) {
    fs::create_directories(folder);
    ChessboardPhotographs photos(n1, n2);
    photos.folder = folder.string();
    for (int i = 0; i < count; ++i) {
      // Tilt, shift and distance change with the index, because views of a board in a single pose
      // could not fix the focal lengths and the centre. The distance runs from 560 to 672 over 15
      // photographs.
      const double a = 0.35 * std::sin(i * 1.3), b = 0.35 * std::cos(i * 0.9);
      // Each third picture is a jpg and the others are png, so more than one file mask has to find
      // something.
      photos.Render(i, a, b, 15.0 * std::sin(i * 2.1), 10.0 * std::cos(i * 1.7), 560 + 8 * i,
                    i % 3 == 0 ? "jpg" : "png");
    }
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
};

TEST_F(CameraIntrinsicsTest, PhotographsOfAKnownCameraGiveItBackAndAreStored) {
  const fs::path camera = root_ / "CamA";
  Photograph(camera / "9x7_30", 9, 7, 15);
  // Ignored: a folder without square size, a hidden one, and a file where a set would be.
  Photograph(camera / "9x7", 9, 7, 1);
  Photograph(camera / ".9x7_30", 9, 7, 1);
  // The name parses as a board set, so only the directory check keeps this one out.
  std::ofstream(camera / "5x5_10") << "not a folder";
  SLWUMA_IntrinsicPrjCalibInfoInit info;
  // Starting from zero is what makes the later check for values above 0 prove that the six figures
  // were written.
  std::memset(static_cast<void*>(&info), 0, sizeof info);
  int err = -1;
  ASSERT_EQ(LWCalculateCameraIntrinsics(Wide(camera).c_str(), info, &err, kWait), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(info.iWord0, 0);
  // Leaves room for two photographs in which the board is not found.
  EXPECT_GE(info.qViews, 13);
  EXPECT_LE(info.qViews, 15);
  const SLWIntrinsicParameter& k = *IntrinsicsOf(&info);
  EXPECT_EQ(k.width, 640);
  EXPECT_EQ(k.height, 480);
  // Half a percent of 620 is a tolerance of 3.1 pixels.
  EXPECT_NEAR(k.vFocalLength[0], 620.0, 620.0 * 0.005);
  EXPECT_NEAR(k.vFocalLength[1], 615.0, 615.0 * 0.005);
  EXPECT_NEAR(k.vPrincipalPoint[0], 328.0, 2.0);
  EXPECT_NEAR(k.vPrincipalPoint[1], 236.0, 2.0);
  EXPECT_EQ(info.ranges.groups[0].maximum, 300);  // the ranges at their defaults
  EXPECT_LT(info.backProjectionError, 0.5);
  // The six check values: small, and not left as passed.
  for (double v : {info.reprojectionRms, info.reprojectionMax, info.detectedGridRms,
                   info.detectedGridMax, info.projectedGridRms, info.projectedGridMax}) {
    EXPECT_GT(v, 0.0);
    EXPECT_LT(v, 2.0);
  }
  // The figures against the camera the photographs were rendered through, for the record.
  RecordProperty("fx", std::to_string(k.vFocalLength[0]));
  RecordProperty("fy", std::to_string(k.vFocalLength[1]));
  RecordProperty("cx", std::to_string(k.vPrincipalPoint[0]));
  RecordProperty("cy", std::to_string(k.vPrincipalPoint[1]));
  RecordProperty("k1", std::to_string(k.vRadialDistorsion[0]));
  RecordProperty("rms", std::to_string(info.backProjectionError));
  RecordProperty("reprojection", std::to_string(info.reprojectionRms));
  RecordProperty("detectedGrid", std::to_string(info.detectedGridRms));
  EXPECT_LE(info.reprojectionRms, info.reprojectionMax);
  EXPECT_LE(info.detectedGridRms, info.detectedGridMax);
  // The projection keeps straight lines straight, so only rounding is left, part of it from the
  // line fit working in single precision.
  EXPECT_LT(info.projectedGridRms, 1e-3);  // projected points of a plane lie on straight lines

  // Stored for the camera named after the folder, and written into the devices file.
  SLWIntrinsicParameter stored{};
  ASSERT_EQ(f().inputDevices.GetIntrinsics("CamA", 640, 480, &stored, &err), 1);
  // Compared byte for byte: the stored record must be the returned one, not merely close to it.
  EXPECT_EQ(std::memcmp(&stored, &k, sizeof k), 0);
  std::string devices;
  for (const auto& e : fs::recursive_directory_iterator(root_)) {
    if (e.path().filename() == "LWDevices.ini") devices = Read(e.path());
  }
  EXPECT_NE(devices.find("CamA"), std::string::npos);
  // Check pictures in the temporary folder.
  int pictures = 0;
  for (const auto& e : fs::directory_iterator(root_ / "data/Temp")) {
    // The name starts with an underscore because the check puts one between the folder and the
    // picture name. The comparison counts as 1 or 0.
    pictures += e.path().filename().string().rfind("_9x7_30-", 0) == 0;
  }
  EXPECT_EQ(pictures, info.qViews);
}

TEST_F(CameraIntrinsicsTest, OtherSizesAndBadFoldersAreNoCalibration) {
  const fs::path camera = root_ / "CamB";
  // The first loadable photograph fixes the size, even without a board: the rest are ignored.
  fs::create_directories(camera / "9x7_30");
  // A bitmap because that mask is listed first, so this 300 x 200 picture is read before the
  // rendered ones and sets a size they do not have.
  cv::imwrite((camera / "9x7_30/a.bmp").string(), cv::Mat(200, 300, CV_8UC1, cv::Scalar(128)));
  Photograph(camera / "9x7_30", 9, 7, 3);
  std::ofstream(camera / "9x7_30/broken.png") << "not a picture";
  SLWUMA_IntrinsicPrjCalibInfoInit info;
  // A recognisable fill instead of zero, so the test can tell figures that were left alone from
  // figures set to 0.
  std::memset(static_cast<void*>(&info), 0x11, sizeof info);
  int err = -1;
  EXPECT_EQ(LWCalculateCameraIntrinsics(Wide(camera).c_str(), info, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, 107);
  // The count is overwritten even on failure, whereas the six check figures keep the caller's
  // bytes.
  EXPECT_EQ(info.qViews, 0);
  double untouched;
  std::memset(&untouched, 0x11, sizeof untouched);
  EXPECT_EQ(std::memcmp(&info.reprojectionRms, &untouched, 8), 0);
  // A failed calibration must not leave an entry for the camera in the device list.
  EXPECT_EQ(f().inputDevices.Find("CamB"), nullptr);

  EXPECT_EQ(LWCalculateCameraIntrinsics(Wide(root_ / "missing").c_str(), info, &err, kWait),
            kStatusFailed);
  EXPECT_EQ(err, 107);
  f().initialised = 0;
  EXPECT_EQ(LWCalculateCameraIntrinsics(Wide(camera).c_str(), info, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, 12);
}

TEST_F(CameraIntrinsicsTest, AFifoNamedLikeAPhotographIsSkippedAtOnce) {
  const fs::path set = root_ / "CamF" / "9x7_30";
  fs::create_directories(set);
  SLWUMA_IntrinsicPrjCalibInfoInit info{};
  int err = -1, result = 0;
  // Opening a FIFO for reading normally blocks until something writes to it, and the calculation
  // would then hang while holding the front-end lock.
  EXPECT_TRUE(test::ReturnsWithoutFifoWriter((set / "a.png").string(), [&] {
    result = LWCalculateCameraIntrinsics(Wide(root_ / "CamF").c_str(), info, &err, kWait);
  }));
  EXPECT_EQ(result, kStatusFailed);
  EXPECT_EQ(err, 107);
}

std::vector<std::string> Survey(int32_t w, int32_t h) {
  SLWUMA_GUICtrlData block;
  int err = -1;
  EXPECT_EQ(LWGetIntrinsicParamSurvey(block, w, h, &err, kWait), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(block.type, 63);
  int32_t count = -1;
  std::memcpy(&count, block.initBuffer, 4);
  // Entries are 148 bytes each, so two matches make 296 bytes and no match leaves the size at 0.
  EXPECT_EQ(block.workSize, uint32_t(count) * 148u);
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    SLWDeviceReference r;
    std::memcpy(&r, block.workBuffer + 148 * i, sizeof r);
    // Joined as kind, name and core name, so "0:D1:core B" is a display and "2:CamA:" a camera,
    // whose core name stays empty.
    names.push_back(std::to_string(r.kind) + ":" + r.name + ":" + r.coreName);
  }
  block.Free();
  return names;
}

TEST_F(CameraIntrinsicsTest, SurveyWithAndWithoutASize) {
  SLWIntrinsicParameter k{1920, 1080, {1000, 1000}, {960, 540}, {0, 0, 0}, {0, 0}};
  ASSERT_EQ(f().inputDevices.StoreIntrinsics("CamA", k), 1);
  k.width = 640;
  k.height = 480;
  ASSERT_EQ(f().inputDevices.StoreIntrinsics("CamB", k), 1);
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 1920, 1080);
  // Creates a device entry without any intrinsics: it appears in the survey without a size and in
  // none of the sized ones.
  ASSERT_EQ(f().inputDevices.StorePoseRecord("CamC", pose, nullptr), 1);  // no intrinsics
  k.width = 1920;
  k.height = 1080;
  ASSERT_EQ(f().outputDevices.StoreIntrinsics("D1", "core B", k), 1);
  EXPECT_EQ(Survey(0, 0),
            (std::vector<std::string>{"2:CamA:", "2:CamB:", "2:CamC:", "0:D1:core B"}));
  EXPECT_EQ(Survey(1920, 1080), (std::vector<std::string>{"2:CamA:", "0:D1:core B"}));
  EXPECT_EQ(Survey(640, 480), (std::vector<std::string>{"2:CamB:"}));
  // A size nobody has is still a success, with a count of 0.
  EXPECT_EQ(Survey(800, 600), std::vector<std::string>{});

  SLWUMA_GUICtrlData block;
  CreateGUICtrlInitBuffer(&block, 63, nullptr, 0);
  // The block starts with contents, so that the checks below show the failing call freed it.
  CreateGUICtrlWorkBuffer(&block, 1000, nullptr);
  f().initialised = 0;
  int err = -1;
  EXPECT_EQ(LWGetIntrinsicParamSurvey(block, 0, 0, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, 12);
  EXPECT_EQ(block.type, 0);  // freed and zeroed
  EXPECT_EQ(block.workBuffer, nullptr);
}

// A calculation running on a host's thread when the core stops: it stops there, instead of going
// on inside the stopped core and storing its result there.
TEST(CameraIntrinsicsStop, TheCoresStopEndsARunningCalculation) {
  std::string base;
  LWRunTimeEnvironement::SLWAppFrontendData data;
  ASSERT_NO_FATAL_FAILURE(
      testing_support::PrepareStaticCoreStart("lw-intrinsics-stop", &base, &data));
  ASSERT_EQ(LWInit(&data), 0);
  // Enough photographs to keep the calculation busy well past the stop.
  const fs::path set = fs::path(base) / "CamS" / "9x7_30";
  fs::create_directories(set);
  ChessboardPhotographs photos(9, 7);
  photos.folder = set.string();
  const std::string first = photos.Render(0, 0.2, 0.1, 0.0, 0.0, 600.0);
  // Copying one rendered photograph 59 times gives 60 files to detect without the cost of
  // rendering each of them.
  for (int i = 1; i < 60; ++i) fs::copy_file(first, set / ("copy" + std::to_string(i) + ".png"));
  // Polled by the main thread while the calculation runs, hence atomic; result and err are plain
  // and are read only after the join.
  std::atomic<bool> returned{false};
  int result = 0, err = -1;
  std::thread calculation([&] {
    SLWUMA_IntrinsicPrjCalibInfoInit info{};
    const std::string folder = (fs::path(base) / "CamS").string();
    result = LWCalculateCameraIntrinsics(std::u16string(folder.begin(), folder.end()).c_str(), info,
                                         &err, 0xFFFFFFFFu);
    returned = true;
  });
  // Running: it holds the front-end lock, which the survey then cannot take.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int surveyErr = 0;
  while (!returned && std::chrono::steady_clock::now() < deadline) {
    SLWUMA_GUICtrlData block;
    // A timeout of 0 does not wait for the lock, so the first survey that fails shows the
    // calculation is inside it. Succeeding surveys mean it has not got that far, and the loop
    // tries again.
    const int surveyed = LWGetIntrinsicParamSurvey(block, 0, 0, &surveyErr, 0);
    block.Free();
    if (surveyed != 1) break;
    std::this_thread::yield();
  }
  // Guards the meaning of the test: had the calculation already finished, the stop below would
  // have nothing to interrupt.
  EXPECT_FALSE(returned) << "the calculation ended before it was seen running";
  LWTerminate(0xFFFFFFFFu);
  EXPECT_TRUE(returned) << "the stop returned before the calculation";
  calculation.join();
  // A stopped calculation reports the same failure and number as one called on a core that is not
  // initialised.
  EXPECT_EQ(result, kStatusFailed);
  EXPECT_EQ(err, 12);
  EXPECT_EQ(GlobalCoreRuntime->frontend.inputDevices.Find("CamS"), nullptr) << "nothing stored";
  std::error_code ignored;
  // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
  fs::remove_all(base, ignored);
}

}  // namespace
}  // namespace lw
