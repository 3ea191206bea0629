#pragma once
// The test fixture of a calibration on a rig with the core linked in. Include after GoogleTest.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/api/core_start.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/virtual_rig.h"
#include "tests/core_library_test_support.h"
#include "tests/single_calibration/rig_calibration.h"

namespace LWRunTimeEnvironement {

// A calibration on a rig with the core linked in: StartOn makes and activates the rig, registers
// the core's classes and starts the core for a front end's window with a data folder of its own;
// the core and the rig go with the test.
class RigCalibrationTest : public ::testing::Test {
 protected:
  void StartOn(const lwos::rig::RigModel& model) {
    std::string why;
    rig_ = StartRigCore(&why, model);
    ASSERT_NE(rig_, nullptr) << why;
    char pattern[] = "/tmp/lw-calibration-accuracy-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    const std::string data = base_ + "/data/";
    std::filesystem::create_directories(data);
    ASSERT_NE(host_.hwnd, nullptr);
    ASSERT_EQ(InitCore(host_.hwnd, data), 0);
    started_ = true;
  }
  void TearDown() override {
    if (started_) LWTerminate(0xFFFFFFFFu);
    lwos::rig::DeactivateRig();
    std::error_code ignored;
    if (!base_.empty()) std::filesystem::remove_all(base_, ignored);
  }

  std::shared_ptr<lwos::rig::VirtualRig> rig_;
  lw::testing_support::HostWindow host_{"LWCalibrationAccuracyFrontend"};
  std::string base_;
  bool started_ = false;
};

}  // namespace LWRunTimeEnvironement
