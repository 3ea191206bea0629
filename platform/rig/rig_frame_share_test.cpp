// One rig served by two processes: the frames one process's projector presents reach the
// camera of the other through the shared directory, and the camera sees the same frame as a
// rig that presents everything itself.
#include "platform/rig/rig_frame_share.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/display/display_backend.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_test_support.h"

namespace lwos::rig {
namespace {

namespace fs = std::filesystem;

class RigShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lw-rig-share-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A rig of the default model whose projectors listed in serves this process presents.
  std::shared_ptr<VirtualRig> SharedRig(std::vector<bool> serves) {
    std::shared_ptr<VirtualRig> rig = test::MakeRig(DefaultRig());
    if (rig != nullptr) rig->ShareFrames(std::make_shared<RigFrameShare>(dir_, serves));
    return rig;
  }

  std::string dir_;
};

cv::Mat CameraFrame(VirtualRig& rig) {
  cv::Mat out;
  for (uint32_t i = 0; i <= rig.model().camera.latencyFrames; ++i) rig.TakeFrame(&out);
  return out;
}

TEST_F(RigShareTest, AFramePresentedInOneProcessIsSeenByTheOthersCameraAsIfPresentedThere) {
  std::shared_ptr<VirtualRig> camera = SharedRig({false, true});
  std::shared_ptr<VirtualRig> remote = SharedRig({true, false});
  std::shared_ptr<VirtualRig> whole = test::MakeRig(DefaultRig());
  ASSERT_TRUE(camera && remote && whole);
  const ProjectorModel& first = whole->model().projectors[0];
  const cv::Mat board = test::Checkerboard(first, 60);
  const cv::Mat grey = test::Flat(whole->model().projectors[1], {90, 90, 90});

  // Before anything was handed over the remote projector is black.
  const cv::Mat dark = CameraFrame(*camera);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    remote->Present(0, board);
    std::_Exit(fs::exists(dir_ + "/projector-1.frame") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  camera->Present(1, grey);
  const cv::Mat split = CameraFrame(*camera);

  cv::Mat unshared;
  whole->TakeFrame(&unshared);  // the same frame numbers, so the same noise
  test::Capture(*whole, {board, grey}).copyTo(unshared);
  EXPECT_GT(cv::sum(split)[0], cv::sum(dark)[0] * 1.5);
  EXPECT_EQ(cv::norm(split, unshared, cv::NORM_INF), 0.0);
  // Each process hands over what its own projectors present, for any other camera.
  EXPECT_TRUE(fs::exists(dir_ + "/projector-2.frame"));
}

TEST_F(RigShareTest, ANewFrameReplacesTheLastAndAnUnusableFileIsPassedOver) {
  RigFrameShare presenter(dir_, {true, false});
  RigFrameShare viewer(dir_, {false, true});
  const ProjectorModel p = DefaultRig().projectors[0];
  cv::Mat frame;
  EXPECT_FALSE(viewer.TakeNew(0, p.intrinsics.width, p.intrinsics.height, &frame));
  ASSERT_TRUE(presenter.Publish(0, test::Flat(p, {10, 20, 30}), nullptr));
  ASSERT_TRUE(viewer.TakeNew(0, p.intrinsics.width, p.intrinsics.height, &frame));
  EXPECT_EQ(frame.at<cv::Vec4b>(5, 5), cv::Vec4b(10, 20, 30, 255));
  // Read once: the same frame is not new again.
  EXPECT_FALSE(viewer.TakeNew(0, p.intrinsics.width, p.intrinsics.height, &frame));
  ASSERT_TRUE(presenter.Publish(0, test::Flat(p, {40, 50, 60}), nullptr));
  ASSERT_TRUE(viewer.TakeNew(0, p.intrinsics.width, p.intrinsics.height, &frame));
  EXPECT_EQ(frame.at<cv::Vec4b>(5, 5), cv::Vec4b(40, 50, 60, 255));
  // Something else put there: passed over, once.
  const std::string path = dir_ + "/projector-1.frame";
  fs::remove(path);
  std::ofstream(path) << "not a frame";
  cv::Mat kept = frame;
  EXPECT_FALSE(viewer.TakeNew(0, p.intrinsics.width, p.intrinsics.height, &frame));
  EXPECT_EQ(frame.data, kept.data);
  // A share made again (a restarted process) writes under another mark: its first frame is new.
  RigFrameShare restarted(dir_, {true, false});
  ASSERT_TRUE(restarted.Publish(0, test::Flat(p, {70, 80, 90}), nullptr));
  ASSERT_TRUE(viewer.TakeNew(0, p.intrinsics.width, p.intrinsics.height, &frame));
  EXPECT_EQ(frame.at<cv::Vec4b>(5, 5), cv::Vec4b(70, 80, 90, 255));
  kept = frame;
  // A frame of another size is not this projector's.
  ASSERT_TRUE(presenter.Publish(0, cv::Mat(10, 10, CV_8UC4, cv::Scalar::all(1)), nullptr));
  EXPECT_FALSE(viewer.TakeNew(0, p.intrinsics.width, p.intrinsics.height, &frame));
  // Neither side hands over or takes the projector it does not own.
  EXPECT_FALSE(viewer.Publish(0, test::Flat(p, {1, 1, 1}), nullptr));
  EXPECT_FALSE(presenter.TakeNew(0, p.intrinsics.width, p.intrinsics.height, &frame));
  // A directory that is gone: the failure is told.
  RigFrameShare lost(dir_ + "/gone", {true});
  std::string error;
  EXPECT_FALSE(lost.Publish(0, test::Flat(p, {1, 1, 1}), &error));
  EXPECT_NE(error.find("gone"), std::string::npos);
  // No temporary file is left behind.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(RigFrameFile, OnlyAWholeFrameOfTheExpectedSizeIsRead) {
  const cv::Mat m(3, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  const std::vector<uint8_t> bytes = EncodeRigFrame(m, {7, 9});
  ASSERT_EQ(bytes.size(), kRigFrameHeaderSize + 24);
  RigFrameStamp stamp;
  ASSERT_TRUE(ReadRigFrameStamp(bytes.data(), kRigFrameHeaderSize, &stamp));
  EXPECT_EQ(stamp, (RigFrameStamp{7, 9}));
  EXPECT_FALSE(ReadRigFrameStamp(bytes.data(), kRigFrameHeaderSize - 1, &stamp));
  cv::Mat frame;
  ASSERT_TRUE(DecodeRigFrame(bytes.data(), bytes.size(), 2, 3, &frame));
  EXPECT_EQ(cv::norm(frame, m, cv::NORM_INF), 0.0);
  struct Case {
    const char* what;
    size_t size;
    int width, height;
    size_t changeAt;
  };
  const Case cases[] = {
      {"short by a byte", bytes.size() - 1, 2, 3, 0},
      {"a byte too many", bytes.size() + 1, 2, 3, 0},
      {"another width", bytes.size(), 3, 3, 0},
      {"another height", bytes.size(), 2, 2, 0},
      {"the header alone", kRigFrameHeaderSize, 2, 3, 0},
      {"another mark", bytes.size(), 2, 3, 1},
      {"another version", bytes.size(), 2, 3, 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = bytes;
    b.resize(c.size, 0);
    if (c.changeAt != 0) b[c.changeAt] ^= 0x40;
    cv::Mat untouched;
    EXPECT_FALSE(DecodeRigFrame(b.data(), b.size(), c.width, c.height, &untouched)) << c.what;
    EXPECT_TRUE(untouched.empty()) << c.what;
  }
  EXPECT_TRUE(EncodeRigFrame(cv::Mat(2, 2, CV_8UC3), {}).empty());
}

TEST(RigServedProjectors, TheListNamesProjectorsFromOne) {
  struct Case {
    const char* list;
    bool ok;
    std::vector<bool> served;
  };
  const Case cases[] = {
      {"1,3", true, {true, false, true}}, {"", true, {false, false, false}},
      {"2", true, {false, true, false}},  {"3,1,3", true, {true, false, true}},
      {"0", false, {}},                   {"4", false, {}},
      {"1,,2", false, {}},                {"1,", false, {}},
      {",1", false, {}},                  {"a", false, {}},
      {"-1", false, {}},                  {"1 ", false, {}},
      {"99999999999", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<bool> served;
    EXPECT_EQ(ParseServedProjectors(c.list, 3, &served), c.ok) << c.list;
    if (c.ok) {
      EXPECT_EQ(served, c.served) << c.list;
    }
  }
}

TEST_F(RigShareTest, OnlyTheServedProjectorsAreTheProcesssDisplays) {
  std::shared_ptr<VirtualRig> rig = SharedRig({false, true});
  ASSERT_NE(rig, nullptr);
  const auto backend = MakeRigDisplays(rig);
  const display::DisplaySnapshot s = backend->Read();
  ASSERT_EQ(s.devices.size(), 1u);
  const display::DisplayDevice& d = s.devices[0];
  EXPECT_EQ(d.number, 1u);
  EXPECT_TRUE(d.primary);
  EXPECT_EQ(d.bounds.left, 0);
  EXPECT_EQ(d.edidInfo.modelName, "Rig proj 2");
  EXPECT_EQ(s.screenWidth, 1920);
  std::vector<uint32_t> argb(1920 * 1080, 0xFF336699u);
  EXPECT_TRUE(backend->Present(1, argb.data(), 1920, 1080));
  EXPECT_FALSE(backend->Present(2, argb.data(), 1920, 1080));
  EXPECT_EQ(rig->PresentCount(1), 1u);
  EXPECT_EQ(rig->PresentCount(0), 0u);
  EXPECT_TRUE(fs::exists(dir_ + "/projector-2.frame"));
  // A frame the others cannot be handed is a failed present (this process's rig still has it).
  fs::remove_all(dir_);
  EXPECT_FALSE(backend->Present(1, argb.data(), 1920, 1080));
  EXPECT_EQ(rig->PresentCount(1), 2u);
}

TEST_F(RigShareTest, TheSettingsNameTheDirectoryAndTheServedProjectors) {
  std::shared_ptr<RigFrameShare> share;
  std::string error;
  ASSERT_TRUE(RigShareOfSettings(nullptr, "1", 2, &share, &error));
  EXPECT_EQ(share, nullptr);
  ASSERT_TRUE(RigShareOfSettings(dir_.c_str(), nullptr, 2, &share, &error));
  ASSERT_NE(share, nullptr);
  EXPECT_TRUE(share->Serves(0) && share->Serves(1));
  ASSERT_TRUE(RigShareOfSettings(dir_.c_str(), "", 2, &share, &error));
  EXPECT_FALSE(share->Serves(0) || share->Serves(1));
  EXPECT_FALSE(RigShareOfSettings(dir_.c_str(), "3", 2, &share, &error));
  EXPECT_NE(error.find("LW_RIG_SERVES"), std::string::npos);
  EXPECT_FALSE(RigShareOfSettings((dir_ + "/none").c_str(), "1", 2, &share, &error));
  EXPECT_NE(error.find("LW_RIG_SHARE"), std::string::npos);
}

}  // namespace
}  // namespace lwos::rig
