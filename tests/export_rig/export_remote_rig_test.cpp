// The export of a super compound whose displays live on another core: the core linked into the
// test with the default rig active, its NCI server and network controller on loopback, and the
// super compound's display table naming the core at 127.0.0.1 (this same core, reached over the
// network like any other). A silent export with "all to master" links that core through the
// controller, lists its compounds, adds its displays of the super compound, fetches their maps
// as calibration items and writes them into a file of their own named after that core, before
// this core's displays go into the plain file; the link is let go when the task ends.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_registry.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/export/task/export_scheduler.h"
#include "core/export/task/remote_export_steps.h"
#include "core/export/writers/warp_blend_reader_test_support.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/network/controller/network_controller.h"
#include "core/network/services/net_test_support.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/messages.h"
#include "tests/export_rig/export_requester.h"
#include "tests/single_calibration/rig_calibration.h"

namespace LWRunTimeEnvironement {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWait = 60'000;  // only reached when something is broken
constexpr int32_t kSuper = 5;
constexpr int32_t kDisplayId = 20;
constexpr int32_t kW = 160, kH = 100;
constexpr uint32_t kSilent = 0x1;
constexpr uint32_t kNoVC = 0x2;
constexpr uint32_t kAllToMaster = 0x1000;
constexpr int32_t kFormatLbx = 2;
constexpr int32_t kTargetSuperCompound = 4;
constexpr const char* kRemoteCore = "127.0.0.1";
constexpr lwos::SYSTEMTIME kCreated{2026, 12, 0, 30, 7, 40, 0, 0};

// The display's warp map: content positions over the map and an invalid column.
float Warp(int32_t c, int32_t r, int k) {
  if (k == 2) return c % 37 == 5 ? 0.0f : 1.0f;
  return k == 0 ? 0.05f + 0.9f * (c + 0.5f) / kW : 0.1f + 0.8f * (r + 0.5f) / kH;
}

void FillMap(lw::SLWImage* image, int32_t planes, const std::function<float(int, int, int)>& v) {
  testing_support::FillFloatMap(image, kW, kH, planes, v);
}

// The super compound's display table: one used entry per core name.
void MakeDisplayTable(lw::SLWImage* table, const std::vector<const char*>& cores) {
  table->desc.tImage = lw::LW_PF_RECORD596;
  table->desc.Width = 1;
  table->desc.Height = static_cast<int32_t>(cores.size());
  auto* plane = new lw::SLWImageBuffer();
  const auto size = static_cast<uint32_t>(lw::kDisplayTableHead +
                                          cores.size() * lw::kDisplayTableEntrySize);
  ASSERT_EQ(lw::SLWImageBuffer::Alloc(plane, size, 1, 1), 1);
  std::memset(plane->data, 0, size);
  for (size_t i = 0; i < cores.size(); ++i) {
    lw::SLWDisplayTableEntry entry{};
    std::snprintf(entry.szCalibSet, sizeof entry.szCalibSet, "/sets/%s.lws", cores[i]);
    std::snprintf(entry.szCore, sizeof entry.szCore, "%s", cores[i]);
    entry.bUsed = 1;
    std::memcpy(plane->data + lw::kDisplayTableHead + i * lw::kDisplayTableEntrySize, &entry,
                sizeof entry);
  }
  plane->state = 1;
  table->planes.PushBack(plane);
}

// The display of the super compound and the super compound itself (its display table naming
// the given cores, its blend entry for the display).
std::vector<std::unique_ptr<lw::SLWCalibData>> SuperCompoundRecords(
    const std::vector<const char*>& cores) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records;
  auto display = std::make_unique<lw::SLWCalibData>();
  display->MethDesc.tCorrGeom = 1;
  display->MethDesc.tCorrColor = 0;
  display->PrjInfo.resID = kDisplayId;
  display->PrjInfo.rDimW = kW;
  display->PrjInfo.rDimH = kH;
  const std::u16string uid = u"RIG\\PROJECTOR\\0";
  std::copy(uid.begin(), uid.end(), display->PrjInfo.uidStr);
  const std::u16string name = u"Wall display";
  std::copy(name.begin(), name.end(), display->PrjInfo.descStr);
  std::copy(name.begin(), name.end(), display->name);
  display->superCompoundID = kSuper;
  display->tmCreated = kCreated;
  FillMap(&display->PrjBmp, 1, Warp);
  FillMap(&display->CamBmp, 1, [](int, int, int) { return 0.5f; });
  lw::SLWWarpGrid::InitRegular(&display->VCDef, static_cast<float>(kW) / kH, 2, 0, 3, 3);

  auto super = std::make_unique<lw::SLWCalibData>();
  super->MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  super->superCompoundID = kSuper;
  super->tmCreated = kCreated;
  lw::SLWWarpGrid::InitRegular(&super->VCDef, static_cast<float>(kW) / kH, 2, 0, 3, 3);
  auto* node = new lw::SLWCalibDisplayNode;
  node->srcPrjInfo.resID = kDisplayId;
  node->tileID = 0;
  FillMap(&node->calibBMP, 2, [](int, int, int) { return 1.0f; });
  super->ScatterCalib.PushBack(node);
  MakeDisplayTable(&super->Map3DBmp, cores);
  records.push_back(std::move(display));
  records.push_back(std::move(super));
  return records;
}

class ExportAcrossCores : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    rig_ = StartRigCore(&why);
    ASSERT_NE(rig_, nullptr) << why;
    char pattern[] = "/tmp/lw-export-cores-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    out_ = base_ + "/out/";
    fs::create_directories(base_ + "/data/");
    fs::create_directories(out_);
    ASSERT_NE(host_.hwnd, nullptr);
    savedNci_ = lw::GlobalNciParam;
    lw::GlobalNciParam.uidCore = 0;
    lw::GlobalNciParam.tmWaitNetwork = 5000;
    SLWAppFrontendData start =
        lw::testing_support::FrontendStart(host_.hwnd, base_ + "/data/");
    start.bUseNci = 1;
    start.portNci = lw::nettest::FreePort(SOCK_STREAM);
    start.portNii = lw::nettest::FreePort(SOCK_STREAM);
    std::snprintf(start.strNciIp, sizeof start.strNciIp, "%s", kRemoteCore);
    ASSERT_EQ(LWInit(&start), 0);
    started_ = true;
    runtime_ = lw::GlobalCoreRuntime;
    ASSERT_NE(runtime_, nullptr);
    SLWUMA_BehaviourRequest begin;
    begin.category = 1;
    begin.code = 1;
    int err = 0;
    ASSERT_EQ(LWBehaviourRequest(begin, &err, 1, kWait), 1) << err;
    ASSERT_TRUE(ControllerReady()) << "the network controller did not come through its start";
    ASSERT_EQ(runtime_->frontend.SetNetworkInterfaceName("MASTER", 7, &err, kWait), 1) << err;
    requester_ = testing_support::StartExportRequester(runtime_, "TEST_EXPORT_ACROSS", kWait);
    ASSERT_NE(requester_, nullptr);
  }
  void TearDown() override {
    if (requester_ != nullptr) {
      int error = 0;
      runtime_->agentRegistry.Remove(requester_.get(), kWait, &error);
    }
    // The root scheduler may still be telling every agent that the requester left: the requester
    // goes only after the core's agents have ended.
    if (started_) LWTerminate(0xFFFFFFFFu);
    requester_.reset();
    lw::GlobalNciParam = savedNci_;
    lw::GlobalRuntimeOptions.bUseNci = 0;
    lwos::rig::DeactivateRig();
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  bool ControllerReady() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (std::chrono::steady_clock::now() < deadline) {
      auto* controller = static_cast<CLWSA_NetworkController*>(
          runtime_->agentRegistry.FindByType(kNetworkControllerAgentType, kWait, nullptr));
      if (controller != nullptr && controller->LoadStep() == 1) return true;
      std::this_thread::yield();
    }
    return false;
  }
  int32_t Controllers() {
    if (runtime_->networkServices.lock.Lock(false, kWait) != 1) return -1;
    const int32_t count = runtime_->networkServices.controllers.count;
    runtime_->networkServices.lock.Unlock();
    return count;
  }
  bool ControllersBecome(int32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Controllers() == count) return true;
      std::this_thread::yield();
    }
    return false;
  }

  void Store(std::vector<std::unique_ptr<lw::SLWCalibData>> records) {
    testing_support::StoreCalibRecords(runtime_, records, kWait);
  }

  // The export answers (AM_EXPORT_DONE), after waiting until count came; export dialogs that
  // open (a failed silent export) are closed as a front end would.
  std::vector<intptr_t> Answers(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    std::vector<intptr_t> found;
    while (std::chrono::steady_clock::now() < deadline) {
      lwos::MSG msg{};
      while (lwos::PeekMessage(&msg, host_.hwnd, 0, 0, lwos::PM_REMOVE)) {
        if (msg.message == lw::WM_LW_INTERACTION_BEGIN &&
            msg.wParam == lw::kInteractionExport) {
          ++dialogs_;
          int err = 0;
          LWSetInteractNotify(static_cast<int32_t>(msg.lParam & 0xFFFF), LW_NOTIFY_ABORT, &err,
                              kWait);
        }
      }
      found.clear();
      for (const testing_support::SeenMessage& m : requester_->Seen()) {
        if (m.code == AM_EXPORT_DONE) found.push_back(m.parameter);
      }
      if (found.size() >= count) return found;
      requester_->WaitForSeen(requester_->Seen().size() + 1, 20);
    }
    return found;
  }

  std::optional<lw::testing::LbxFile> Written(const std::string& name) {
    return lw::testing::ReadLbx(testing_support::FileContents(out_ + name));
  }

  // The warp points of a block against the display's map: the number off by more than 1e-4.
  static size_t WarpOff(const lw::testing::LbxBlock& block) {
    if (block.width != static_cast<uint32_t>(kW) || block.height != static_cast<uint32_t>(kH)) {
      return static_cast<size_t>(kW) * kH;
    }
    size_t off = 0;
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) {
        const float* p = &block.points[(static_cast<size_t>(r) * kW + c) * 4];
        for (int k = 0; k < 3; ++k) off += std::fabs(p[k] - Warp(c, r, k)) > 1e-4f;
      }
    }
    return off;
  }

  std::shared_ptr<lwos::rig::VirtualRig> rig_;
  lw::testing_support::HostWindow host_{"LWExportAcrossCores"};
  lw::SLWCoreRuntime* runtime_ = nullptr;
  std::unique_ptr<testing_support::TestAgent> requester_;
  lw::SLWNciParam savedNci_;
  std::string base_, out_;
  bool started_ = false;
  int dialogs_ = 0;
};

TEST_F(ExportAcrossCores, AnotherCoresDisplaysAreFetchedThroughTheControllerAndWrittenUnderItsName) {
  ASSERT_NO_FATAL_FAILURE(Store(SuperCompoundRecords({"MASTER", kRemoteCore})));
  ASSERT_EQ(testing_support::RequestExport(*requester_, kTargetSuperCompound, kSuper,
                                           out_ + "wall.lbx", kSilent | kNoVC | kAllToMaster,
                                           kFormatLbx, kWait),
            1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  EXPECT_EQ(dialogs_, 0) << "the silent export did not fall back to its dialog";

  // The other core's display, its map asked for over the network, in the file named after it.
  const std::optional<lw::testing::LbxFile> remote = Written("wall_" + std::string(kRemoteCore) +
                                                             ".lbx");
  ASSERT_TRUE(remote.has_value()) << "no warp/blend file for the other core";
  ASSERT_EQ(remote->blocks.size(), 1u);
  EXPECT_EQ(WarpOff(remote->blocks[0]), 0u) << "the fetched map differs from the stored one";
  EXPECT_TRUE(remote->blocks[0].blend.empty()) << "the other core sent no blend map";

  // This core's display in the plain file, with its blend image.
  const std::optional<lw::testing::LbxFile> local = Written("wall.lbx");
  ASSERT_TRUE(local.has_value()) << "no warp/blend file for this core";
  ASSERT_EQ(local->blocks.size(), 1u);
  EXPECT_EQ(WarpOff(local->blocks[0]), 0u);
  EXPECT_FALSE(local->blocks[0].blend.empty());

  // The task let go of its link: the controller keeps none.
  EXPECT_TRUE(ControllersBecome(0)) << "the link to the other core outlived the export";
}

// Without "all to master" the super compound's other cores are not asked: this core's display
// alone is written, and no link is made.
TEST_F(ExportAcrossCores, WithoutAllToMasterOnlyThisCoresDisplaysAreWritten) {
  ASSERT_NO_FATAL_FAILURE(Store(SuperCompoundRecords({"MASTER", kRemoteCore})));
  ASSERT_EQ(testing_support::RequestExport(*requester_, kTargetSuperCompound, kSuper,
                                           out_ + "wall.lbx", kSilent | kNoVC, kFormatLbx, kWait),
            1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  EXPECT_FALSE(fs::exists(out_ + "wall_" + std::string(kRemoteCore) + ".lbx"));
  const std::optional<lw::testing::LbxFile> local = Written("wall.lbx");
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->blocks.size(), 1u);
  EXPECT_EQ(Controllers(), 0);
}

// A display table that names a core nobody answers for: the connect fails, the silent export
// falls back to its dialog (closed by the front end) and is answered as failed, writing nothing.
TEST_F(ExportAcrossCores, ACoreThatCannotBeReachedFailsTheExportAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(Store(SuperCompoundRecords({"MASTER", "127.0.0.9"})));
  ASSERT_EQ(testing_support::RequestExport(*requester_, kTargetSuperCompound, kSuper,
                                           out_ + "wall.lbx", kSilent | kNoVC | kAllToMaster,
                                           kFormatLbx, kWait),
            1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{-1}));
  EXPECT_EQ(dialogs_, 1);
  EXPECT_FALSE(fs::exists(out_ + "wall.lbx"));
  EXPECT_TRUE(ControllersBecome(0));
}

}  // namespace
}  // namespace LWRunTimeEnvironement
