// The default rig behind the core: after LWInit the displays in "MANAGE_RESOURCE" (filled from
// "DEVINFO_OUT") are the rig's two projectors with their modes and EDID identities; an output
// agent on the second presents its background colour, which the rig's camera sees on the right
// part of the wall, with black-level light elsewhere; the camera streams through the capture
// interface; LWTerminate leaves no thread behind, the graphics driver's and the vision library's
// included.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "core/agents/agent.h"
#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/interface_agent_params.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_output_window.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/runtime/process/library_startup.h"
#include "platform/capture/capture_device.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_camera.h"
#include "tests/core_library_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kWait = 20000;  // ms; only reached when something is broken

using lw::testing_support::ThreadCount;
using lw::testing_support::ThreadNames;

std::u16string Field(const char16_t* text, size_t n) {
  size_t i = 0;
  while (i < n && text[i] != 0) ++i;
  return std::u16string(text, i);
}

TEST(RigThroughTheCore, DisplaysOutputAndCameraOfTheDefaultRig) {
  lwos::rig::RigModel model = lwos::rig::DefaultRig();
  model.camera.readNoise = model.camera.shotNoise = 0;
  std::string why;
  std::shared_ptr<lwos::rig::VirtualRig> rig = lwos::rig::VirtualRig::Create(model, &why);
  ASSERT_NE(rig, nullptr) << why;
  lwos::rig::ActivateRig(rig);
  lwos::gfx::InstallX11Windows();
  setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
  lw::InitLibraryState();
  ASSERT_EQ(lw::RegisterOutputDataSetClasses(), 1);
  int error = -1;
  ASSERT_EQ(RegisterDxDisplayAgent(&error), 1) << error;
  lw::SLWCoreRuntime* runtime = lw::GlobalCoreRuntime;
  ASSERT_NE(runtime, nullptr);
  char pattern[] = "/tmp/lw-rig-core-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string data = std::string(pattern) + "/data/";
  std::filesystem::create_directories(data);
  // The front end's window; the first top-level window also starts the process's broadcast
  // receiver, which lives as long as the process.
  lwos::WNDCLASS wc{};
  wc.lpfnWndProc = &lwos::DefWindowProc;
  wc.hInstance = lwos::GetModuleHandle(nullptr);
  wc.lpszClassName = "LWRigTestFrontend";
  ASSERT_NE(lwos::RegisterClass(&wc), 0);
  lwos::HWND frontend = lwos::CreateWindowEx(0, wc.lpszClassName, "front end", 0, 0, 0, 0, 0,
                                             nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(frontend, nullptr);
  const size_t threadsBefore = ThreadCount();
  const std::string namesBefore = ThreadNames();

  SLWAppFrontendData start = lw::testing_support::FrontendStart(frontend, data);
  ASSERT_EQ(LWInit(&start), 0);
  CLWAgent* idle = runtime->agentRegistry.FindByName("IDLE", kWait, nullptr);
  ASSERT_NE(idle, nullptr);
  CLWDataSet* resources = nullptr;
  runtime->dataSetRegistry.FindByName(kDataSetNameLimitedResources, &resources, kWait, nullptr);
  ASSERT_NE(resources, nullptr);

  // The two projectors, from the OS-information agent's device list.
  SLWDeviceInfoArray displays;
  displays.Init();
  ASSERT_EQ(resources->Lock(false, idle, kWait), 1);
  ASSERT_EQ(resources->ReadLocked(idle, kChannelDisplayResources, &displays), 1);
  CLWDataSet::UnlockAndNotify(idle, resources, nullptr, false);
  ASSERT_EQ(displays.count, 2);
  const std::u16string monitorClass = u"\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\";
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const lw::SLWDeviceInfo& d = displays.data[i];
    const std::u16string n = i == 0 ? u"1" : u"2";
    const std::u16string hardware = i == 0 ? u"LWR5200" : u"LWR5201";
    EXPECT_EQ(Field(d.descStr, 128), u"D" + n + u" Rig proj " + n + u" (" + hardware + u")");
    EXPECT_EQ(Field(d.uidStr, 260), u"MONITOR\\" + hardware + monitorClass + u"0000");
    EXPECT_EQ(d.rDimX, 1920 * i);
    EXPECT_EQ(d.rDimW, 1920);
    EXPECT_EQ(d.rDimH, 1080);
  }

  // An output agent on the second projector presents its background colour into the rig.
  CLWIAP_DxDisplay p;
  p.view.fFlags = lw::kViewClaimDisplay;
  p.view.tMode = static_cast<int32_t>(lw::kShowVisible | lw::kShowMeasureRefresh);
  p.view.iDisplay = displays.data[1].resID;
  p.dxParam.bgColorPacked = 0xFF336699u;
  int32_t id = -2;
  ASSERT_EQ(idle->CreateDxDisplayAgent(&p, resources, false, &id, &error), 1) << error;
  ASSERT_GE(rig->PresentCount(1), 1u);
  EXPECT_EQ(rig->PresentCount(0), 0u);
  EXPECT_EQ(rig->LastPresented(1).at<cv::Vec4b>(540, 960), cv::Vec4b(0x99, 0x66, 0x33, 0xFF));

  // The camera through the capture interface: its frames show the colour on the right part of
  // the wall and the black level elsewhere.
  std::unique_ptr<lwos::capture::CaptureDevice> camera =
      lwos::capture::OpenCaptureDevice(lwos::rig::RigCameraPath());
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->Formats().size(), 1u);
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::vector<uint8_t>> frames;
  ASSERT_EQ(camera->Start([&](const lwos::capture::CaptureFrame& f) {
    std::lock_guard<std::mutex> lock(mutex);
    frames.emplace_back(f.data, f.data + f.size);
    arrived.notify_all();
  }),
            lwos::capture::kCaptureOk);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return frames.size() >= model.camera.latencyFrames + 2; }));
  }
  EXPECT_EQ(camera->Stop(), lwos::capture::kCaptureOk);
  const cv::Mat frame(1080, 1920, CV_8UC3, frames.back().data());
  const auto& lookups = rig->geometry().lookups();
  const std::vector<cv::Vec3b> shown = {{0, 0, 0}, {0x99, 0x66, 0x33}};
  int right = 0, elsewhere = 0;
  for (int y = 0; y < 1080; y += 31) {
    for (int x = 0; x < 1920; x += 31) {
      const bool first = lookups[0].light.at<float>(y, x) > 0;
      const bool second = lookups[1].light.at<float>(y, x) > 0;
      if (first == second) continue;
      const cv::Vec3d want = rig->renderer().PredictCode(shown, rig->Settings(), {x, y});
      const cv::Vec3b got = frame.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1.0) << x << "," << y;
      if (second) {
        ++right;
        EXPECT_GT(got[0], got[2] + 30) << "blue above red on the right";
      } else {
        ++elsewhere;
        EXPECT_LE(got[0], 2) << "black level on the left";
      }
    }
  }
  EXPECT_GT(right, 300);
  EXPECT_GT(elsewhere, 300);
  camera.reset();

  LWTerminate(0xFFFFFFFFu);
  lwos::rig::DeactivateRig();
  EXPECT_TRUE(lw::testing_support::WaitForThreadsAtMost(threadsBefore, 10000))
      << "LWTerminate leaves no thread: before " << namesBefore << "\nafter " << ThreadNames();
  lwos::DestroyWindow(frontend);
  lwos::UnregisterClass("LWRigTestFrontend", wc.hInstance);
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
