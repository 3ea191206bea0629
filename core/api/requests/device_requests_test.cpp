/*
 * Sends device requests straight to the scheduler's ServeDeviceRequest and checks the answers
 * together with the front end's device list and devices file. Each test has its own runtime object
 * and temporary host folder, so nothing carries over between tests. Most tests first store a
 * camera named "cam" from GUI values, then fetch it, refuse it or pass it through the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "core/api/core_runtime.h"
#include "core/api/displays/device_files.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/runtime/records/session_records.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

namespace fs = std::filesystem;

// The root scheduler's device requests against a runtime object of the test's own, whose host
// folder is a fresh temporary folder.
class DeviceRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("lw_devreq_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process number would otherwise bring in its
    // files.
    fs::remove_all(root_);
    fs::create_directories(root_);
    lw::SLWFrontendObject& f = core_->frontend;
    // Has to come before the two copies below, which replace the folders it sets up with the
    // test's own.
    f.InitFolders();
    std::strcpy(f.hostFolder, (root_.string() + "/").c_str());
    std::strcpy(f.dataFolder, (root_.string() + "/data/").c_str());
    // Without a core the scheduler answers -1 to each device request.
    idle_.core = core_.get();
    idle_.timeout = 5000;
  }
  void TearDown() override { fs::remove_all(root_); }

  int Request(int32_t code, lw::SLWAdjustRanges* ranges, const char* name, int32_t w = 0,
              int32_t h = 0) {
    // Width and height matter to the fetch alone; a store takes its size from the form's first two
    // words.
    SLWUMA_BehaviourRequest request;
    request.category = 24;
    request.code = code;
    request.pWidePath = ranges;
    std::strcpy(request.path, name);
    request.extra[0] = w;
    request.extra[1] = h;
    return idle_.ServeDeviceRequest(&request);
  }
  // GUI values of a model at 640 x 480.
  static lw::SLWAdjustRanges Gui(float focal, float principal) {
    lw::SLWAdjustRanges r;
    r.iWords[0] = 640;
    r.iWords[1] = 480;
    // Two focal lengths, two principal point coordinates, then five distinct values so that a
    // mix-up in their order would show.
    const float values[9] = {focal, focal, principal, principal, 0.25f, 0.5f, 0.75f, 0.3f, 0.6f};
    std::memcpy(r.values, values, sizeof values);
    return r;
  }

  fs::path root_;
  std::unique_ptr<lw::SLWCoreRuntime> core_ = std::make_unique<lw::SLWCoreRuntime>();
  // Declared after core_, so it is destroyed first and its plain pointer to the runtime does not
  // outlive the object.
  CLWSA_IdleScheduler idle_;
};

TEST_F(DeviceRequests, StoredGuiValuesComeBackFromTheFetch) {
  lw::SLWAdjustRanges stored = Gui(0.4f, 0.5f);
  ASSERT_EQ(Request(28, &stored, "cam"), 1);
  lw::SLWIntrinsicParameter pixels{};
  int err = 0;
  ASSERT_EQ(core_->frontend.GetDisplayIntrinsics(&pixels, 2, "cam", 640, 480, nullptr, &err, 100),
            1);
  EXPECT_FLOAT_EQ(pixels.vPrincipalPoint[0], 320.0f) << "GUI 0.5 is the image centre";
  EXPECT_FLOAT_EQ(pixels.vPrincipalPoint[1], 240.0f);
  // The form's focal 0.4 stands for 1.2 image widths, which is 768 pixels at 640.
  EXPECT_FLOAT_EQ(pixels.vFocalLength[0], 1.2f * 640);
  lw::SLWAdjustRanges fetched;
  ASSERT_EQ(Request(29, &fetched, "cam", 640, 480), 1);
  EXPECT_EQ(fetched.iWords[0], 640);
  EXPECT_EQ(fetched.iWords[1], 480);
  // Compared with a tolerance, because the values pass through float pixels and back.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(fetched.values[i], stored.values[i], 1e-6) << i;
  EXPECT_EQ(fetched.groups[0].maximum, 300) << "the ranges get their defaults";
}

TEST_F(DeviceRequests, MissingInputsAnswerZeroAndStoreNothing) {
  lw::SLWAdjustRanges zeroFocal = Gui(0.0f, 0.5f);
  EXPECT_EQ(Request(28, &zeroFocal, "cam"), 0);
  // The zero focal length was refused before the store, so no entry was made.
  EXPECT_EQ(core_->frontend.inputDevices.list.count, 0);
  lw::SLWAdjustRanges good = Gui(0.4f, 0.5f);
  EXPECT_EQ(Request(28, nullptr, "cam"), 0);
  EXPECT_EQ(Request(28, &good, ""), 0);
  good.iWords[0] = 0;
  EXPECT_EQ(Request(28, &good, "cam"), 0);
  good = Gui(0.4f, 0.5f);
  ASSERT_EQ(Request(28, &good, "cam"), 1);
  lw::SLWAdjustRanges fetched;
  // Parameters are kept for 640 x 480 and are not scaled to another size, so the lookup finds
  // nothing.
  EXPECT_EQ(Request(29, &fetched, "cam", 800, 600), 0) << "another resolution";
  EXPECT_EQ(Request(29, &fetched, "cam", 0, 480), 0);
  EXPECT_EQ(Request(27, &fetched, "cam"), 0);
  // The form is valid here, so -1 can come only from the flag; it is set back before the runtime
  // is destroyed.
  core_->frontend.initialised = 0;
  EXPECT_EQ(Request(28, &good, "cam"), -1);
  core_->frontend.initialised = 1;
}

TEST_F(DeviceRequests, TheDevicesFileIsWrittenAsTextOrThroughTheDomAndReadBack) {
  lw::SLWAdjustRanges good = Gui(0.4f, 0.5f);
  ASSERT_EQ(Request(28, &good, "cam"), 1);
  const fs::path file = root_ / lwos::Utf16ToUtf8(lw::kDevicesFileName);
  // Form 1 takes the text writer and form 2 the DOM writer; the one reader has to accept both.
  for (int32_t form : {1, 2}) {
    SLWUMA_BehaviourRequest write;
    write.category = 24;
    write.code = 30;
    write.extra[0] = form;
    ASSERT_EQ(idle_.ServeDeviceRequest(&write), 1) << form;
    EXPECT_TRUE(fs::exists(file));
    // Empties the list in memory, so the fetch below can succeed only with what the file gave
    // back.
    core_->frontend.inputDevices.Clear();
    EXPECT_EQ(Request(31, nullptr, ""), 1);
    lw::SLWAdjustRanges fetched;
    EXPECT_EQ(Request(29, &fetched, "cam", 640, 480), 1) << form;
  }
  // With the file gone the read is a failure, not an empty list.
  fs::remove(file);
  EXPECT_EQ(Request(31, nullptr, ""), -1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
