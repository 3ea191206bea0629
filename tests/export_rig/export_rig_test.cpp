// The export end to end, as a front end and a requesting agent drive it: the core linked into the
// test with the default rig active and started for a front-end window, calibration records put
// into the calibration store (a single display of the rig's size, and a display compound of two
// displays with their blend images), and silent exports asked for through LWBehaviourRequest
// (category 21, code 26) with an agent of the test as the requester. The export scheduler starts
// one task per request; the written .lbx files are taken apart with the reader written from the
// format alone and compared with the stored records. A failed export reopens its dialog, which
// the test closes as a front end would (abort), and is answered with -1.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/agents/agent_registry.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/ctrl_data_exports.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/startup/log_writers.h"
#include "core/export/task/export_scheduler.h"
#include "core/export/writers/conversion_compute.h"
#include "core/export/writers/warp_blend_reader_test_support.h"
#include "core/formats/view_pose_from_point_map.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/output/display/dx_display_round_cave.h"
#include "core/runtime/display/projection_surfaces.h"
#include "core/runtime/records/round_cave_record.h"
#include "core/scripting/script_host.h"
#include "core/scripting/script_host_test_support.h"
#include "platform/os/message_box.h"
#include "platform/os/messages.h"
#include "tests/export_rig/export_requester.h"
#include "tests/single_calibration/rig_calibration.h"

namespace LWRunTimeEnvironement {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWait = 60'000;  // only reached when something is broken
constexpr int32_t kCompound = 7;
// The single display has the size of the rig's projectors; the compound's displays are smaller.
constexpr int32_t kSingleW = 1920, kSingleH = 1080;
constexpr int32_t kMemberW = 160, kMemberH = 100;
constexpr uint32_t kSilent = 0x1;
constexpr uint32_t kNoVC = 0x2;
constexpr uint32_t kKeepName = 0x100;
constexpr int32_t kFormatLbx = 2;
constexpr int32_t kTargetDisplay = 0;
constexpr int32_t kTargetDisplayCompound = 3;

// The warp map of display d: content positions over the map and an invalid column.
float Warp(int d, int32_t w, int32_t h, int c, int r, int k) {
  if (k == 2) return c % 37 == 5 ? 0.0f : 1.0f;
  const float x = (c + 0.5f) / w, y = (r + 0.5f) / h;
  return k == 0 ? 0.05f + 0.9f * x * (0.5f + 0.25f * d) : 0.1f + 0.8f * y;
}
// The blend source of display d, varying across and down so that a flip shows.
float BlendSource(int d, int32_t w, int32_t h, int c, int r) {
  return std::clamp(0.1f * d + 0.8f * c / (w - 1) * (0.75f + 0.25f * r / (h - 1)), 0.0f, 1.0f);
}
// The blend value the export writes for a source value (default curve 0.5, 0.2, 0.5).
float Blended(float v) {
  const float a = 0.5f, p = 0.2f, g = 0.5f;
  const float e = std::exp(p);
  const float s = v < 0.5f ? a * std::pow(2 * v, e) : 1 - (1 - a) * std::pow(2 * (1 - v), e);
  return std::pow(s, g);
}

// A single display's record: its warp map (unless left out), a camera image and a warp grid.
std::unique_ptr<lw::SLWCalibData> DisplayRecord(int d, int32_t resId, int32_t w, int32_t h,
                                                bool withMap = true) {
  auto record = std::make_unique<lw::SLWCalibData>();
  record->MethDesc.tCorrGeom = 1;
  record->MethDesc.tCorrColor = 0;
  record->PrjInfo.resID = resId;
  record->PrjInfo.iSysEnum = d;  // the display's place in the enumeration: its number
  record->PrjInfo.rDimW = w;
  record->PrjInfo.rDimH = h;
  const std::u16string uid = u"RIG\\PROJECTOR\\" + std::u16string(1, char16_t(u'0' + d));
  std::copy(uid.begin(), uid.end(), record->PrjInfo.uidStr);
  const std::u16string name = u"Export display " + std::u16string(1, char16_t(u'0' + d));
  std::copy(name.begin(), name.end(), record->PrjInfo.descStr);
  std::copy(name.begin(), name.end(), record->name);
  testing_support::FillFloatMap(&record->PrjBmp, w, h, 1,
                                [&](int c, int r, int k) { return Warp(d, w, h, c, r, k); });
  if (!withMap) lw::SLWImage::GetPlane(&record->PrjBmp, 0)->state = 0;
  testing_support::FillFloatMap(&record->CamBmp, 8, 8, 1, [](int, int, int) { return 0.5f; });
  lw::SLWWarpGrid::InitRegular(&record->VCDef, static_cast<float>(w) / h, 2, 0, 3, 3);
  return record;
}

// The compound of two displays (ids 10 and 11) and its members.
std::vector<std::unique_ptr<lw::SLWCalibData>> CompoundRecords(bool withMembers = true) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records;
  auto compound = std::make_unique<lw::SLWCalibData>();
  compound->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  compound->compoundID = kCompound;
  lw::SLWWarpGrid::InitRegular(&compound->VCDef, 2.0f * kMemberW / kMemberH, 2, 0, 3, 3);
  for (int d = 0; d < 2; ++d) {
    auto* node = new lw::SLWCalibDisplayNode;
    node->srcPrjInfo.resID = 10 + d;
    testing_support::FillFloatMap(&node->calibBMP, kMemberW, kMemberH, 2, [d](int c, int r, int) {
      return BlendSource(d, kMemberW, kMemberH, c, r);
    });
    compound->ScatterCalib.PushBack(node);
    if (!withMembers) continue;
    auto member = DisplayRecord(d, 10 + d, kMemberW, kMemberH);
    member->MethDesc.fExtCalib = lw::kExtCalibCompoundMember;
    member->compoundID = kCompound;
    records.push_back(std::move(member));
  }
  records.push_back(std::move(compound));
  return records;
}

// The warp points of a block against display d's map, all of them within 1e-4.
void ExpectWarp(const lw::testing::LbxBlock& block, int d, int32_t w, int32_t h) {
  ASSERT_EQ(block.width, static_cast<uint32_t>(w));
  ASSERT_EQ(block.height, static_cast<uint32_t>(h));
  size_t off = 0;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const float* p = &block.points[(static_cast<size_t>(r) * w + c) * 4];
      for (int k = 0; k < 3; ++k) off += std::fabs(p[k] - Warp(d, w, h, c, r, k)) > 1e-4f;
    }
  }
  EXPECT_EQ(off, 0u) << "warp values of display " << d << " off by more than 1e-4";
}

// The blend image of a block (BMP, 24 bits) against display d's blend within 1/255.
void ExpectBlend(const lw::testing::LbxBlock& block, int d) {
  const std::vector<uint8_t>& bmp = block.blend;
  ASSERT_GE(bmp.size(), 54u);
  const uint32_t pixels = lw::testing::ValueAt<uint32_t>(bmp, 10);
  const int32_t height = lw::testing::ValueAt<int32_t>(bmp, 22);
  const uint16_t bits = lw::testing::ValueAt<uint16_t>(bmp, 28);
  ASSERT_EQ(lw::testing::ValueAt<int32_t>(bmp, 18), kMemberW);
  ASSERT_EQ(std::abs(height), kMemberH);
  ASSERT_EQ(bits, 24);
  const size_t stride = (static_cast<size_t>(kMemberW) * 3 + 3) & ~size_t{3};
  ASSERT_GE(bmp.size(), pixels + stride * kMemberH);
  size_t off = 0;
  for (int r = 0; r < kMemberH; ++r) {
    const int line = height > 0 ? kMemberH - 1 - r : r;
    for (int c = 0; c < kMemberW; ++c) {
      const float expected = Blended(BlendSource(d, kMemberW, kMemberH, c, r));
      for (int k = 0; k < 3; ++k) {
        const float got = bmp[pixels + line * stride + c * 3 + k] / 255.0f;
        off += std::fabs(got - expected) > 1.0f / 255.0f + 1e-6f;
      }
    }
  }
  EXPECT_EQ(off, 0u) << "blend values of display " << d << " off by more than 1/255";
}

class ExportOnTheRig : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    rig_ = StartRigCore(&why);
    ASSERT_NE(rig_, nullptr) << why;
    ASSERT_EQ(RegisterExportClasses(), 1);
    char pattern[] = "/tmp/lw-export-rig-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    out_ = base_ + "/out/";
    fs::create_directories(base_ + "/data/");
    fs::create_directories(out_);
    ASSERT_NE(host_.hwnd, nullptr);
    ASSERT_EQ(InitCore(host_.hwnd, base_ + "/data/"), 0);
    started_ = true;
    runtime_ = lw::GlobalCoreRuntime;
    ASSERT_NE(runtime_, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartRequester());
  }
  void TearDown() override {
    for (auto& requester : requesters_) {
      int error = 0;
      runtime_->agentRegistry.Remove(requester.get(), kWait, &error);
      requester.reset();
    }
    if (started_) LWTerminate(0xFFFFFFFFu);
    lwos::rig::DeactivateRig();
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  // An agent that asks for exports and hears their answers (AM_EXPORT_DONE) and the end of the
  // scheduler it watches. The agents' queues fold equal messages that follow each other, so
  // each concurrent request has a requester of its own.
  void StartRequester() {
    const std::string name = "TEST_EXPORT_REQUESTER_" + std::to_string(requesters_.size() + 1);
    auto requester = testing_support::StartExportRequester(runtime_, name, kWait);
    ASSERT_NE(requester, nullptr);
    requesters_.push_back(std::move(requester));
  }

  // Records into the calibration store, as a load puts them there.
  void Store(std::vector<std::unique_ptr<lw::SLWCalibData>> records) {
    testing_support::StoreCalibRecords(runtime_, records, kWait);
  }

  // A silent export of one target to path, asked for by the requester. The request's result.
  int Export(int32_t kind, int32_t id, const std::string& path, uint32_t flags = kSilent | kNoVC,
             size_t requester = 0, int32_t format = kFormatLbx) {
    return testing_support::RequestExport(*requesters_[requester], kind, id, path, flags, format,
                                          kWait);
  }

  // The pseudo-3D plane conversion (without the virtual canvas) of a plane width x height mm at
  // distance mm, answered with success.
  void ConvertToPseudo3DPlane(float width, float height, float distance) {
    HandBackConversion([=](lw::SLWExportOpDef* task) {
      task->fCommonParam |= kNoVC;
      const float params[4] = {width, 0.0f, height, 0.0f};
      std::copy(params, params + 4, task->vParam0);
      task->vParam1[0] = distance;
    });
    ASSERT_EQ(testing_support::RequestConversion(*requesters_[0], 14, 0, kWait), 1);
    EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  }

  // The export file written into the output folder under name, taken apart.
  std::optional<lw::testing::LbxFile> Written(const std::string& name) {
    return lw::testing::ReadLbx(testing_support::FileContents(out_ + name));
  }

  int32_t SchedulerId() {
    int error = 0;
    CLWAgent* agent = runtime_->agentRegistry.FindByType(kExportSchedulerAgentType, kWait, &error);
    return agent != nullptr ? agent->entityId : -1;
  }

  // The requester watches the scheduler's removal from the registry.
  void WatchScheduler(int32_t id) {
    lw::SLWStatusWatcher watcher;
    watcher.eventMask = kWatchRemoved;
    watcher.watchedId = id;
    watcher.target.kind = 1;
    watcher.target.form = 0;
    watcher.target.agentId = requesters_[0]->entityId;
    lw::SLWAgentStatusSummary summary;
    int error = 0;
    ASSERT_EQ(runtime_->agentRegistry.AddWatcher(watcher, &summary, kWait, &error), 1) << error;
  }

  // The requesters' messages of that code, after waiting (while the window's messages are
  // taken as a front end takes them, export dialogs closed with abort) until count came.
  std::vector<intptr_t> WaitFor(int32_t code, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    std::vector<intptr_t> found;
    while (std::chrono::steady_clock::now() < deadline) {
      lwos::MSG msg{};
      while (lwos::PeekMessage(&msg, host_.hwnd, 0, 0, lwos::PM_REMOVE)) {
        if (msg.message == lw::WM_LW_INTERACTION_BEGIN &&
            (msg.wParam == lw::kInteractionExport || msg.wParam == lw::kInteractionConvert)) {
          ++dialogs_;
          const auto id = static_cast<int32_t>(msg.lParam & 0xFFFF);
          if (onDialog) {
            onDialog(id);
          } else {
            int err = 0;
            LWSetInteractNotify(id, LW_NOTIFY_ABORT, &err, kWait);
          }
        } else if (msg.message == lw::WM_LW_INTERACTION_DATA && onData) {
          onData(static_cast<int32_t>(msg.lParam & 0xFFFF),
                 static_cast<int32_t>(msg.wParam & 0xFFFF));
        }
      }
      found.clear();
      for (const auto& requester : requesters_) {
        for (const testing_support::SeenMessage& m : requester->Seen()) {
          if (m.code == code) found.push_back(m.parameter);
        }
      }
      if (found.size() >= count) return found;
      requesters_.back()->WaitForSeen(requesters_.back()->Seen().size() + 1, 20);
    }
    return found;
  }
  std::vector<intptr_t> Answers(size_t count) { return WaitFor(AM_EXPORT_DONE, count); }

  // The front end answers a dialog by handing its task back changed (and started: kind 3), then
  // reads the open dialog further where then is given.
  void HandBackConversion(std::function<void(lw::SLWExportOpDef*)> change,
                          std::function<void(int32_t)> then = nullptr) {
    onDialog = [change, then](int32_t id) {
      lw::SLWUMA_GUICtrlData block;
      int err = 0;
      ASSERT_EQ(LWGetInteractData(block, id, 1, &err, kWait), 1) << err;
      ASSERT_GE(block.initSize, sizeof(lw::SLWExportOpDef));
      auto* task = reinterpret_cast<lw::SLWExportOpDef*>(block.initBuffer);
      task->iCategory = 3;
      change(task);
      EXPECT_EQ(LWSetInteractData(id, 1, block, &err, kWait), 1) << err;
      LWDestroy(block);
      if (then) then(id);
    };
  }

  // Requester 0 asks for the conversion of format, its dialog handed back with the content space
  // "flat"; the conversion is done.
  void ConvertIntoFlatSpace(int32_t format) {
    HandBackConversion([](lw::SLWExportOpDef* task) {
      std::snprintf(task->customCntSpaceName, sizeof task->customCntSpaceName, "flat");
    });
    ASSERT_EQ(testing_support::RequestConversion(*requesters_[0], format, 0, kWait), 1);
    EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  }

  std::shared_ptr<lwos::rig::VirtualRig> rig_;
  lw::testing_support::HostWindow host_{"LWExportRigFrontend"};
  lw::SLWCoreRuntime* runtime_ = nullptr;
  // The manual conversion of the stored compound (a selection request of rows x columns), run
  // to the end of its scheduler; the messages it showed go into shown.
  void ManualConversion(int32_t rows, int32_t columns, std::vector<std::string>* shown) {
    static std::vector<std::string>* seen = nullptr;
    seen = shown;
    const auto previous = lwos::SetMessageBoxHandler(
        [](lwos::HWND, const std::string& text, const std::string& caption, uint32_t) {
          seen->push_back(caption + ": " + text);
          return 1;
        });
    SLWUMA_BehaviourRequest request;
    request.category = 21;
    request.code = 32;
    request.extra[0] = rows | (columns << 16);
    request.idRequester = requesters_[0]->entityId;
    int err = 0;
    const int requested = LWBehaviourRequest(request, &err, 1, kWait);
    const int32_t scheduler = requested == 1 ? SchedulerId() : -1;
    if (scheduler >= 0) WatchScheduler(scheduler);
    const std::vector<intptr_t> ended =
        scheduler >= 0 ? WaitFor(AM_WATCHED_AGENT_REMOVED, 1) : std::vector<intptr_t>{};
    lwos::SetMessageBoxHandler(previous);
    ASSERT_EQ(requested, 1) << err;
    ASSERT_GE(scheduler, 0);
    EXPECT_EQ(ended, (std::vector<intptr_t>{scheduler}));
  }

  std::vector<std::unique_ptr<testing_support::TestAgent>> requesters_;
  std::string base_, out_;
  bool started_ = false;
  int dialogs_ = 0;
  // What the front end does with an export dialog; unset, it aborts it.
  std::function<void(int32_t)> onDialog;
  // What the front end does when a member (index) of an open dialog changed.
  std::function<void(int32_t, int32_t)> onData;
};

TEST_F(ExportOnTheRig, ASingleDisplayIsWrittenAsOneWarpBlockWithItsMapUnchanged) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records;
  records.push_back(DisplayRecord(0, 3, kSingleW, kSingleH));
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  ASSERT_EQ(Export(kTargetDisplay, 3, out_ + "single.lbx"), 1);
  const int32_t scheduler = SchedulerId();
  ASSERT_GE(scheduler, 0);
  WatchScheduler(scheduler);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  // The scheduler ends with its last task, and the root scheduler deletes it.
  EXPECT_EQ(WaitFor(AM_WATCHED_AGENT_REMOVED, 1), (std::vector<intptr_t>{scheduler}));
  EXPECT_EQ(SchedulerId(), -1);
  EXPECT_EQ(dialogs_, 0);

  const std::optional<lw::testing::LbxFile> file = Written("single.lbx");
  ASSERT_TRUE(file.has_value()) << "not a warp/blend file";
  EXPECT_TRUE(file->combined);
  ASSERT_EQ(file->blocks.size(), 1u);
  EXPECT_EQ(file->blockCount, 1u) << "a single display has no blend image";
  EXPECT_TRUE(file->blocks[0].blend.empty());
  ExpectWarp(file->blocks[0], 0, kSingleW, kSingleH);

  // The map covers 0.45 of the content across 1920 columns: its coverage (16 floats at 4484)
  // holds the valid range, the spacing per pixel, the count and the content bounds.
  const lw::testing::LbxBlock& block = file->blocks[0];
  EXPECT_EQ(block.At(4484), 0.0f) << "first column";
  EXPECT_EQ(block.At(4488), 0.0f) << "first row";
  EXPECT_EQ(block.At(4492), kSingleW - 1.0f) << "last column";
  EXPECT_EQ(block.At(4496), kSingleH - 1.0f) << "last row";
  const float stepX = 0.45f / kSingleW, stepY = 0.8f / kSingleH;
  EXPECT_NEAR(block.At(4500), stepX, 1e-7) << "spacing across";
  EXPECT_NEAR(block.At(4504), stepY, 1e-7) << "spacing down";
  int invalidColumns = 0;
  for (int c = 0; c < kSingleW; ++c) invalidColumns += Warp(0, kSingleW, kSingleH, c, 0, 2) == 0.0f;
  EXPECT_EQ(block.At(4508), float((kSingleW - invalidColumns) * kSingleH)) << "valid points";
  EXPECT_NEAR(block.At(4512), Warp(0, kSingleW, kSingleH, 0, 0, 0), 1e-6) << "smallest x";
  EXPECT_NEAR(block.At(4516), Warp(0, kSingleW, kSingleH, 0, 0, 1), 1e-6) << "smallest y";
  EXPECT_NEAR(block.At(4520), Warp(0, kSingleW, kSingleH, kSingleW - 1, 0, 0) + stepX, 1e-6);
  EXPECT_NEAR(block.At(4524), Warp(0, kSingleW, kSingleH, 0, kSingleH - 1, 1) + stepY, 1e-6);
  // And the display's device path at 4868 (256 wide characters).
  std::u16string path;
  for (size_t k = 4868; k + 1 < block.header.size(); k += 2) {
    const char16_t c = lw::testing::ValueAt<char16_t>(block.header, k);
    if (c == u'\0') break;
    path += c;
  }
  EXPECT_EQ(path, u"RIG\\PROJECTOR\\0");
}

// A round cave: its geometry is entered, not measured, and the file holds the curved screen's
// map its round-cave record gives, the map the display output draws the content through, and
// the soft edge of the record's edge zones as its blend.
TEST_F(ExportOnTheRig, ARoundCaveIsWrittenWithTheCurvedScreensMapOfItsRecord) {
  constexpr int32_t kW = 320, kH = 200;
  std::unique_ptr<lw::SLWCalibData> record = DisplayRecord(0, 3, kW, kH);
  record->MethDesc.tCorrGeom = lw::kCorrGeomRoundCave;
  record->MethDesc.tCorrColor = 3;
  lw::SLWRoundCaveRecord cave;
  lw::RoundCaveDefaults(&cave);
  testing_support::FillFloatMap(&record->CamBmp, 10, 1, 1, [&](int c, int, int k) {
    const auto* words = reinterpret_cast<const float*>(&cave);
    const int i = c * 3 + k;
    return i < lw::kCurvedScreenParamWords ? words[i] : 0.0f;
  });
  float params[lw::kCurvedScreenParamWords];
  ASSERT_TRUE(lw::RoundCaveParamsOf(*record, params));
  std::vector<float> screen;
  ASSERT_TRUE(lw::CurvedScreenWarpMap(params, kW, kH, &screen));
  std::vector<std::unique_ptr<lw::SLWCalibData>> records;
  records.push_back(std::move(record));
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  ASSERT_EQ(Export(kTargetDisplay, 3, out_ + "cave.lbx"), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  const std::optional<lw::testing::LbxFile> file = Written("cave.lbx");
  ASSERT_TRUE(file.has_value()) << "not a warp/blend file";
  ASSERT_EQ(file->blocks.size(), 1u);
  const lw::testing::LbxBlock& block = file->blocks[0];
  ASSERT_EQ(block.width, static_cast<uint32_t>(kW));
  ASSERT_EQ(block.height, static_cast<uint32_t>(kH));
  size_t off = 0, shown = 0;
  for (size_t i = 0; i < screen.size(); i += 4) {
    shown += screen[i + 2] > 0.5f;
    for (int k = 0; k < 3; ++k) off += std::fabs(block.points[i + k] - screen[i + k]) > 1e-6f;
  }
  EXPECT_GT(shown, static_cast<size_t>(kW) * kH / 4) << "the screen shows content";
  EXPECT_EQ(off, 0u) << "values off the curved screen's map";
  // The edge zones (0.3 of the side at either end, along the columns): the blend rises over the
  // first 0.15 of the width and falls over the last 0.15, white between.
  ASSERT_EQ(params[6], 0.0f) << "the defaults ramp along the columns";
  const int32_t rise = static_cast<int32_t>(params[27] * 0.5f * kW);
  const int32_t fall = static_cast<int32_t>((1.0f - params[28] * 0.5f) * kW);
  ASSERT_GT(rise, 10);
  ASSERT_LT(fall, kW - 10);
  const std::vector<uint8_t>& bmp = block.blend;
  ASSERT_GE(bmp.size(), 54u) << "no blend image";
  ASSERT_EQ(lw::testing::ValueAt<int32_t>(bmp, 18), kW);
  ASSERT_EQ(std::abs(lw::testing::ValueAt<int32_t>(bmp, 22)), kH);
  ASSERT_EQ(lw::testing::ValueAt<uint16_t>(bmp, 28), 24);
  const uint32_t pixels = lw::testing::ValueAt<uint32_t>(bmp, 10);
  const size_t stride = (static_cast<size_t>(kW) * 3 + 3) & ~size_t{3};
  ASSERT_GE(bmp.size(), pixels + stride * kH);
  size_t blendOff = 0;
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      const float expected = c < rise   ? (c + 1.0f) / (rise + 1.0f)
                             : c > fall ? static_cast<float>(kW - c) / (kW - fall)
                                        : 1.0f;
      for (int k = 0; k < 3; ++k) {
        const float got = bmp[pixels + r * stride + c * 3 + k] / 255.0f;
        blendOff += std::fabs(got - expected) > 1.0f / 255.0f + 1e-6f;
      }
    }
  }
  EXPECT_EQ(blendOff, 0u) << "blend values off the soft edge by more than 1/255";
}

TEST_F(ExportOnTheRig, ACompoundOfTwoDisplaysCarriesBothWarpMapsAndTheirBlendImages) {
  ASSERT_NO_FATAL_FAILURE(Store(CompoundRecords()));
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "wall.lbx"), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  const std::optional<lw::testing::LbxFile> file = Written("wall.lbx");
  ASSERT_TRUE(file.has_value()) << "not a warp/blend file";
  ASSERT_EQ(file->blocks.size(), 2u);
  EXPECT_EQ(file->blockCount, 4u);
  for (int d = 0; d < 2; ++d) {
    ExpectWarp(file->blocks[d], d, kMemberW, kMemberH);
    ExpectBlend(file->blocks[d], d);
  }
}

// The exchange formats run through the same request: each writes its files into the target's
// folder (their contents are checked by the writers' own readers).
TEST_F(ExportOnTheRig, TheExchangeFormatsWriteTheCompoundThroughTheSameRequest) {
  ASSERT_NO_FATAL_FAILURE(Store(CompoundRecords()));
  struct Case {
    int32_t format;
    const char* name;
    const char* extension;  // of a file that must appear
  };
  const Case cases[] = {
      {4, "mesh", ".x"}, {5, "grid", ".txt"}, {6, "mips", ".xml"}, {7, "wall", ".mpcdi"}};
  // One requester each: equal answers that follow each other are folded in one queue.
  while (requesters_.size() < std::size(cases)) ASSERT_NO_FATAL_FAILURE(StartRequester());
  size_t answered = 0;
  for (const Case& c : cases) {
    const std::string folder = out_ + "format" + std::to_string(c.format) + "/";
    fs::create_directories(folder);
    ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, folder + c.name, kSilent | kNoVC, answered,
                     c.format),
              1)
        << c.format;
    const std::vector<intptr_t> answers = Answers(++answered);
    ASSERT_EQ(answers.size(), answered) << "format " << c.format << " was not answered";
    EXPECT_EQ(std::count(answers.begin(), answers.end(), 1), static_cast<long>(answered))
        << "format " << c.format << " failed";
    bool found = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
      found = found || entry.path().extension() == c.extension;
    }
    EXPECT_TRUE(found) << "format " << c.format << " wrote no " << c.extension << " file";
  }
  const std::vector<uint8_t> package = testing_support::FileContents(out_ + "format7/wall.mpcdi");
  ASSERT_GE(package.size(), 4u);
  EXPECT_EQ(std::string(package.begin(), package.begin() + 2), "PK") << "not a zip package";
}

TEST_F(ExportOnTheRig, SeveralRequestsAtOnceShareOneSchedulerAndEveryRequesterIsAnswered) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  records.push_back(DisplayRecord(2, 3, kSingleW / 4, kSingleH / 4));
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(StartRequester());
  const uint32_t flags = kSilent | kNoVC;
  // A request whose target is not stored fails alone: its task waits in the dialog it opened
  // (the test answers dialogs only once every request is out), the others go on meanwhile.
  ASSERT_EQ(Export(kTargetDisplay, 99, out_ + "d.lbx", flags, 3), 1);
  const int32_t scheduler = SchedulerId();
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "a.lbx", flags, 0), 1);
  ASSERT_EQ(Export(kTargetDisplay, 3, out_ + "b.lbx", flags, 1), 1);
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "c.lbx", flags, 2), 1);
  EXPECT_EQ(SchedulerId(), scheduler) << "one scheduler serves every request";
  std::vector<intptr_t> answers = Answers(4);
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<intptr_t>{-1, 1, 1, 1}));
  for (const char* name : {"a.lbx", "c.lbx"}) {
    const std::optional<lw::testing::LbxFile> file = Written(name);
    ASSERT_TRUE(file.has_value()) << name;
    ASSERT_EQ(file->blocks.size(), 2u) << name;
    ExpectWarp(file->blocks[1], 1, kMemberW, kMemberH);
  }
  const std::optional<lw::testing::LbxFile> single = Written("b.lbx");
  ASSERT_TRUE(single.has_value());
  ExpectWarp(single->blocks[0], 2, kSingleW / 4, kSingleH / 4);
  EXPECT_FALSE(fs::exists(out_ + "d.lbx"));
}

// Without the silent flag the task asks the front end: its dialog shows the task, and the
// front end starts the run by handing the task back with kind 1 (export). The export is written
// as a silent one would be, and the requester is answered when the run is done.
TEST_F(ExportOnTheRig, TheDialogStartsTheExportWithTheTaskTheFrontEndHandsBack) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records;
  records.push_back(DisplayRecord(0, 3, 320, 200));
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  int32_t shownKind = -1;
  int handedBack = 0;
  onDialog = [&](int32_t id) {
    lw::SLWUMA_GUICtrlData block;
    int err = 0;
    ASSERT_EQ(LWGetInteractData(block, id, 1, &err, kWait), 1) << err;
    ASSERT_EQ(block.type, 35);
    ASSERT_GE(block.initSize, sizeof(lw::SLWExportOpDef));
    auto* task = reinterpret_cast<lw::SLWExportOpDef*>(block.initBuffer);
    shownKind = task->iCategory;  // the dialog waits for the front end: kind 0
    task->iCategory = 1;
    handedBack = LWSetInteractData(id, 1, block, &err, kWait);
    LWDestroy(block);
  };
  ASSERT_EQ(Export(kTargetDisplay, 3, out_ + "asked.lbx", kNoVC), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(shownKind, 0);
  EXPECT_EQ(handedBack, 1);
  const std::optional<lw::testing::LbxFile> file = Written("asked.lbx");
  ASSERT_TRUE(file.has_value());
  ExpectWarp(file->blocks[0], 0, 320, 200);
}

// An export that takes its task from the operation definitions file (flag 0x8000): the file's
// main task gives the settings, and its transfer of this core's displays writes the display
// once more into the data exchange folder and copies that file over the transfer's target,
// which takes the export's extension. A silent export whose definitions file is of another
// kind opens its dialog instead (closed here with abort), fails and writes nothing.
TEST_F(ExportOnTheRig, TheDefinitionsFilesTransferCopiesTheExportOverItsTarget) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records;
  records.push_back(DisplayRecord(0, 3, 320, 200));
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  char folder[260] = {};
  ASSERT_EQ(runtime_->frontend.GetDataFolder(folder, sizeof folder, nullptr, kWait), 1);
  const auto definitions = [&](const char* kind, const std::string& target) {
    std::ofstream(std::string(folder) + "LWExtCalibCommOpDef.ini")
        << "<?xml version=\"1.0\"?>\n<Orvane>\n  <File version=\"1\" />\n"
        << "  <CalibCommerceTask Typ=\"" << kind << "\" Format=\"lbx\">\n"
        << "    <CommonParam bSilent=\"1\" bNoVC=\"1\" />\n"
        << "    <TransferTask Format=\"lbx\"><Destination FileName=\"" << target
        << "\" /></TransferTask>\n  </CalibCommerceTask>\n</Orvane>\n";
  };
  constexpr uint32_t kFromDefinitions = 0x8000;
  definitions("export", out_ + "copied");
  ASSERT_EQ(Export(kTargetDisplay, 3, out_ + "main.lbx", kSilent | kNoVC | kFromDefinitions), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  EXPECT_EQ(dialogs_, 0);
  const std::vector<uint8_t> written = testing_support::FileContents(out_ + "main.lbx");
  const std::vector<uint8_t> copied = testing_support::FileContents(out_ + "copied.lbx");
  ASSERT_FALSE(written.empty()) << "the main task wrote no file";
  EXPECT_EQ(copied, written) << "the transfer's copy is not the display's file";
  const std::optional<lw::testing::LbxFile> file = lw::testing::ReadLbx(copied);
  ASSERT_TRUE(file.has_value());
  ExpectWarp(file->blocks[0], 0, 320, 200);
  size_t generated = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    generated += entry.path().filename().string().rfind("__", 0) == 0;
  }
  EXPECT_EQ(generated, 1u) << "the transfer's file in the exchange folder";

  definitions("convert", out_ + "refused");
  ASSERT_EQ(Export(kTargetDisplay, 3, out_ + "other.lbx", kSilent | kNoVC | kFromDefinitions), 1);
  EXPECT_EQ(Answers(2), (std::vector<intptr_t>{1, -1}));
  EXPECT_EQ(dialogs_, 1) << "the silent task asked the front end instead";
  EXPECT_FALSE(fs::exists(out_ + "other.lbx"));
  EXPECT_FALSE(fs::exists(out_ + "refused.lbx"));
}

// Exports that cannot be written: each is answered with -1 after its dialog was closed, and
// leaves the old file (or none) and nothing beside it.
TEST_F(ExportOnTheRig, RefusedExportsAnswerFailureAndLeaveTheOldFile) {
  lw::SetLogFileLevel(1);
  lw::OpenCoreLog(&runtime_->frontend);
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  records.push_back(DisplayRecord(0, 3, 64, 40));
  records.push_back(DisplayRecord(1, 4, 64, 40, false));
  // A compound whose displays are not stored.
  auto empty = CompoundRecords(false);
  empty.back()->compoundID = 8;
  for (auto& r : empty) records.push_back(std::move(r));
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  const std::string old = out_ + "kept.lbx";
  std::ofstream(old, std::ios::binary) << "the old file";
  struct Case {
    const char* what;
    int32_t kind, id;
    std::string path;
    uint32_t flags = kSilent | kNoVC;
  };
  const Case cases[] = {
      {"a compound with no display", kTargetDisplayCompound, 8, old},
      {"a display without a warp map", kTargetDisplay, 4, old},
      {"a folder that does not exist", kTargetDisplay, 3, out_ + "missing/kept.lbx"},
      {"a folder that cannot be written", kTargetDisplay, 3, "/proc/kept.lbx"},
      // The path's last part is its name; kept exactly, ".." would name the folder above.
      {"a name that leaves the folder", kTargetDisplay, 3, out_ + "..",
       kSilent | kNoVC | kKeepName},
  };
  size_t answered = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(Export(c.kind, c.id, c.path, c.flags), 1) << c.what;
    const std::vector<intptr_t> answers = Answers(++answered);
    ASSERT_EQ(answers.size(), answered) << c.what;
    EXPECT_EQ(answers.back(), -1) << c.what;
    EXPECT_EQ(lw::testing_support::FileBytes(old), "the old file") << c.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), {}), 1) << c.what;
  }
  EXPECT_EQ(dialogs_, static_cast<int>(std::size(cases))) << "each failure reopened the dialog";
  EXPECT_FALSE(fs::exists(out_ + "missing"));
  // Each failed run says so in the log, the missing folder by its name.
  const std::vector<uint8_t> bytes = testing_support::FileContents(base_ + "/data/Lumacore.log");
  const std::string log(bytes.begin(), bytes.end());
  EXPECT_NE(log.find("failed (error "), std::string::npos) << log;
  EXPECT_NE(log.find("the folder \"" + out_ + "missing/\" does not exist"), std::string::npos)
      << log;
  lw::SetLogFileLevel(0);
}

// A script's export into a relative folder writes behind the core's data folder, as the
// script's other relative paths do, not behind the host process's working folder.
TEST_F(ExportOnTheRig, AScriptsExportIntoARelativeFolderWritesBehindTheDataFolder) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records;
  records.push_back(DisplayRecord(0, 3, 64, 40));
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  ASSERT_EQ(RegisterScriptingClasses(), 1);
  fs::create_directories(base_ + "/data/relative");
  const std::string object = "type=\"behaviour\" subtype=\"export\" name=\"display\"";
  const std::string script = base_ + "/export.xml";
  std::ofstream(script) << lw::testing_support::ScriptHostDriver::Script(
      "<task " + object + " action=\"create\"/>\n<task " + object +
      " state=\"interact.export\" action=\"wait\"/>\n<task " + object +
      " state=\"exportconfig\" action=\"configure\"><param tConvert=\"lbx\" path=\"relative\" "
      "name=\"display\"/><display tDevice=\"sd\" name=\"Export display 0\"/></task>\n<task " +
      object + " action=\"start\"/>\n<task " + object + " state=\"finished\" action=\"wait\"/>\n");
  // Nobody answers the export's dialog but the script: the front end's window is not read.
  lw::testing_support::ScriptHostDriver driver;
  ASSERT_NE(driver.StartHost(script), nullptr);
  ASSERT_TRUE(driver.WaitForFinish()) << driver.Describe();
  EXPECT_EQ(driver.Progress().code, 0) << driver.Describe();
  const std::optional<lw::testing::LbxFile> file =
      lw::testing::ReadLbx(testing_support::FileContents(base_ + "/data/relative/display.lbx"));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->blocks.size(), 1u);
}

// A script's export into a folder that does not exist: nobody sits at its dialog, so the run's
// failure ends the export, the log names it, the script's wait for the export's end ends and
// the script goes on with its next task (here a second export that writes its file).
TEST_F(ExportOnTheRig, AScriptsFailedExportEndsItsWaitAndTheScriptGoesOn) {
  lw::SetLogFileLevel(1);
  lw::OpenCoreLog(&runtime_->frontend);
  std::vector<std::unique_ptr<lw::SLWCalibData>> records;
  records.push_back(DisplayRecord(0, 3, 64, 40));
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  ASSERT_EQ(RegisterScriptingClasses(), 1);
  const auto exportTo = [](const std::string& name, const std::string& folder) {
    const std::string object = "type=\"behaviour\" subtype=\"export\" name=\"" + name + "\"";
    return "<task " + object + " action=\"create\"/>\n<task " + object +
           " state=\"interact.export\" action=\"wait\"/>\n<task " + object +
           " state=\"exportconfig\" action=\"configure\"><param tConvert=\"lbx\" path=\"" + folder +
           "\" name=\"display\"/><display tDevice=\"sd\" name=\"Export display 0\"/>" +
           "</task>\n<task " + object + " action=\"start\"/>\n<task " + object +
           " state=\"finished\" action=\"wait\"/>\n";
  };
  const std::string script = base_ + "/export.xml";
  std::ofstream(script) << lw::testing_support::ScriptHostDriver::Script(
      exportTo("missing", out_ + "missing") + exportTo("written", out_));
  lw::testing_support::ScriptHostDriver driver;
  ASSERT_NE(driver.StartHost(script), nullptr);
  ASSERT_TRUE(driver.WaitForFinish()) << driver.Describe();
  EXPECT_FALSE(fs::exists(out_ + "missing"));
  const std::optional<lw::testing::LbxFile> file =
      lw::testing::ReadLbx(testing_support::FileContents(out_ + "display.lbx"));
  ASSERT_TRUE(file.has_value()) << "the task after the failed export did not run";
  EXPECT_EQ(file->blocks.size(), 1u);
  const std::vector<uint8_t> bytes = testing_support::FileContents(base_ + "/data/Lumacore.log");
  const std::string log(bytes.begin(), bytes.end());
  EXPECT_NE(log.find("the folder \"" + out_ + "missing/\" does not exist"), std::string::npos)
      << log;
  // The script's wait ended with the export's error, which the script's own line names.
  EXPECT_NE(log.find("the export \"missing\" failed (error "), std::string::npos) << log;
  EXPECT_EQ(log.find("the export \"written\" failed"), std::string::npos) << log;
  lw::SetLogFileLevel(0);
}

// A disk that fills up while the file is written (the file-size limit stands in for it): the
// export is answered with -1 and the old file stays whole, with nothing beside it.
TEST_F(ExportOnTheRig, AFullDiskAnswersFailureAndLeavesNoPartialFile) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records;
  records.push_back(DisplayRecord(0, 3, 512, 256));
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  const std::string path = out_ + "wall.lbx";
  std::ofstream(path, std::ios::binary) << "the old file";
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  limited.rlim_cur = 256 * 1024;
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int requested = Export(kTargetDisplay, 3, path);
  const std::vector<intptr_t> answers = Answers(1);
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  ASSERT_EQ(requested, 1);
  EXPECT_EQ(answers, (std::vector<intptr_t>{-1}));
  EXPECT_EQ(lw::testing_support::FileBytes(path), "the old file");
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), {}), 1);
}

// The records of the store, copied out under its lock.
std::vector<std::unique_ptr<lw::SLWCalibData>> StoredRecords(lw::SLWCoreRuntime* runtime) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> copies;
  CLWDataSet* set = nullptr;
  runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &set, kWait, nullptr);
  auto* store = dynamic_cast<CLWDS_AbstractResources*>(set);
  CLWAgent* idle = runtime->agentRegistry.FindByName("IDLE", kWait, nullptr);
  if (store == nullptr || idle == nullptr) return copies;
  SLWDataSetHold hold;
  if (hold.Lock(store, false, idle, kWait) != 1) return copies;
  for (const lw::SLWCalibData* r = store->calibs.head; r != nullptr; r = r->next) {
    copies.push_back(std::make_unique<lw::SLWCalibData>());
    copies.back()->CopyFrom(*r);
  }
  hold.Unlock(false);
  return copies;
}

// Display d's warp map smoothed with radius 1 and the uniform kernel: what the conversion must
// store.
lw::SLWImage SmoothedWarp(int d) {
  lw::SLWImage image;
  testing_support::FillFloatMap(&image, kMemberW, kMemberH, 1, [d](int c, int r, int k) {
    return Warp(d, kMemberW, kMemberH, c, r, k);
  });
  lw::SLWImage::GetPlane(&image, 0)->userWord = 1;
  int32_t error = 0;
  EXPECT_EQ(lw::SmoothPointMap(&image, 1, lw::kSmoothUniform, &error), 1) << error;
  return image;
}

// How many values of a point map (three floats a pixel) differ from the expected one by more
// than the tolerance; points invalid in both count as equal.
size_t PointsOff(const float* got, size_t stride, const lw::SLWImage& expected, float tolerance) {
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&expected, 0);
  const auto* want = reinterpret_cast<const float*>(plane->data);
  size_t off = 0;
  for (size_t i = 0; i < static_cast<size_t>(kMemberW) * kMemberH; ++i) {
    const float* g = got + i * stride;
    const float* w = want + i * 3;
    if (g[2] <= 0.5f && w[2] <= 0.5f) continue;
    for (int k = 0; k < 3; ++k) off += std::fabs(g[k] - w[k]) > tolerance;
  }
  return off;
}

// A smoothing conversion of the compound, started from its dialog as a front end starts it: each
// display's smoothed map goes back into its record (the one with a second mapping refitted as a
// displacement against a homography), the records are stamped anew, and an export afterwards
// writes the smoothed maps.
TEST_F(ExportOnTheRig, ASmoothingConversionStoresTheSmoothedMapsInTheRecords) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  records[1]->MethDesc.tCorrGeom = 2;
  records.back()->MethDesc.tCorrGeom = 1;
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  const std::vector<std::unique_ptr<lw::SLWCalibData>> before = StoredRecords(runtime_);
  ASSERT_EQ(before.size(), 3u);
  int shownFormat = -1;
  HandBackConversion([&](lw::SLWExportOpDef* task) {
    shownFormat = task->tFormat;
    task->vParam1[0] = 1.0f;
    task->vParam1[1] = static_cast<float>(lw::kSmoothUniform);
  });
  constexpr int32_t kSmoothFormat = 22;
  ASSERT_EQ(testing_support::RequestConversion(*requesters_[0], kSmoothFormat, 0, kWait), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  EXPECT_EQ(shownFormat, kSmoothFormat);

  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), before.size());
  for (int d = 0; d < 2; ++d) {
    const lw::SLWCalibData& record = *after[d];
    EXPECT_GT(record.timeStamp, before[d]->timeStamp) << "display " << d << " was not stamped";
    const lw::SLWImageBuffer* p2c = lw::SLWImage::GetPlane(&record.PrjBmp, 0);
    ASSERT_NE(p2c, nullptr);
    EXPECT_EQ(p2c->userWord, 1);
    EXPECT_LT(record.MethDesc.vP2CMapBoundR, 1.01f);
    EXPECT_GT(record.MethDesc.vP2CMapBoundR, record.MethDesc.vP2CMapBoundL);
  }
  EXPECT_GT(after[2]->timeStamp, before[2]->timeStamp) << "the compound was not stamped";
  // The plain map holds the smoothed map itself.
  const lw::SLWImage smoothed[2] = {SmoothedWarp(0), SmoothedWarp(1)};
  EXPECT_EQ(
      PointsOff(reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&after[0]->PrjBmp, 0)->data),
                3, smoothed[0], 1e-5f),
      0u);
  // The second mapping holds a displacement field against its new homography. The smoothed map
  // is as affine as the stored one, so the homography predicts it and the field is only the
  // float residue.
  EXPECT_EQ(after[1]->MethDesc.tCorrGeom, 2);
  EXPECT_NE(after[1]->LoD0Plane.bFilled, 0);
  const auto* field =
      reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&after[1]->PrjBmp, 0)->data);
  float longest = 0.0f;
  for (size_t i = 0; i < static_cast<size_t>(kMemberW) * kMemberH; ++i) {
    longest = std::max(longest, field[3 * i + 2]);
  }
  EXPECT_LT(longest, 1e-4f) << "the homography does not predict the map";

  // Exported, both records give their smoothed maps back.
  ASSERT_NO_FATAL_FAILURE(StartRequester());
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "smoothed.lbx", kSilent | kNoVC, 1),
            1);
  EXPECT_EQ(Answers(2), (std::vector<intptr_t>{1, 1}));
  const std::optional<lw::testing::LbxFile> file = Written("smoothed.lbx");
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->blocks.size(), 2u);
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(PointsOff(file->blocks[d].points.data(), 4, smoothed[d], 1e-4f), 0u)
        << "display " << d;
  }
}

// The manual conversion (code 32, its grid size in the request): the display compound becomes a
// manual calibration, each display keeping its map as a regular grid of the asked size in its
// second image (one grid point a pixel), and the front end is told. A manual conversion answers
// no requester: its end shows as the end of its scheduler.
TEST_F(ExportOnTheRig, TheManualConversionStoresEachMapAsARegularGridOfTheAskedSize) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  records.back()->MethDesc.tCorrGeom = 1;
  records.back()->uidCompoundDS = 0;
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  constexpr int32_t kRows = 5, kColumns = 9;
  std::vector<std::string> shown;
  ASSERT_NO_FATAL_FAILURE(ManualConversion(kRows, kColumns, &shown));
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Debug Information: Manual calibration conversion\nwas successful."}));

  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2]->MethDesc.tCorrGeom, 5);
  EXPECT_EQ(after[2]->MethDesc.tCorrColor, 3);
  for (int d = 0; d < 2; ++d) {
    const lw::SLWCalibData& record = *after[d];
    EXPECT_EQ(record.MethDesc.tCorrGeom, 5);
    EXPECT_EQ(record.MethDesc.tCorrColor, 3);
    EXPECT_EQ(record.CamInfo.resID, 0x7FFFFFFD);
    ASSERT_EQ(record.CamBmp.desc.Width, kColumns);
    ASSERT_EQ(record.CamBmp.desc.Height, kRows);
    EXPECT_EQ(record.CamBmp.desc.tImage, lw::LW_PF_WARP_GRID);
    lw::SLWImage map;
    testing_support::FillFloatMap(&map, kMemberW, kMemberH, 1, [d](int c, int r, int k) {
      return Warp(d, kMemberW, kMemberH, c, r, k);
    });
    lw::SLWWarpGrid expected;
    ASSERT_EQ(lw::BuildManualGridFromMap(&map, &expected, kMemberW, kMemberH, kRows, kColumns), 1);
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&record.CamBmp, 0);
    ASSERT_NE(plane, nullptr);
    size_t off = 0;
    for (int r = 0; r < kRows; ++r) {
      const auto* got = reinterpret_cast<const lw::SLWGridEntry*>(plane->rows[r]);
      for (int c = 0; c < kColumns; ++c) {
        off += std::memcmp(&got[c], &expected.points.data[r * kColumns + c],
                           sizeof(lw::SLWGridEntry)) != 0;
      }
    }
    EXPECT_EQ(off, 0u) << "grid points of display " << d;
  }
}

// A compound adjusted by hand (the manual conversion of the measured one) is exported with the
// maps its displays' grids give on the display output: the content positions the measured maps
// held, up to what a grid of 9 x 5 points and the pixels' centres take away.
TEST_F(ExportOnTheRig, ACompoundAdjustedByHandIsExportedWithTheMapsOfItsGrids) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  records.back()->MethDesc.tCorrGeom = 1;
  records.back()->uidCompoundDS = 0;
  // Every point valid: the grid's points all sample the map.
  for (int d = 0; d < 2; ++d) {
    testing_support::FillFloatMap(
        &records[d]->PrjBmp, kMemberW, kMemberH, 1,
        [d](int c, int r, int k) { return k == 2 ? 1.0f : Warp(d, kMemberW, kMemberH, c, r, k); });
  }
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  std::vector<std::string> shown;
  ASSERT_NO_FATAL_FAILURE(ManualConversion(5, 9, &shown));
  // With the compound's canvas too: the conversion left it a plain grid over the content.
  // One export at a time: the second is asked for once the first has answered.
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "manual.lbx"), 1);
  ASSERT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "canvas.lbx", kSilent), 1);
  EXPECT_EQ(Answers(2), (std::vector<intptr_t>{1, 1}));
  const float tolerance = 2.0f / kMemberW;
  for (const char* name : {"manual.lbx", "canvas.lbx"}) {
    SCOPED_TRACE(name);
    const std::optional<lw::testing::LbxFile> file = Written(name);
    ASSERT_TRUE(file.has_value()) << "not a warp/blend file";
    ASSERT_EQ(file->blocks.size(), 2u);
    for (int d = 0; d < 2; ++d) {
      const lw::testing::LbxBlock& block = file->blocks[d];
      ASSERT_EQ(block.width, static_cast<uint32_t>(kMemberW));
      size_t inside = 0, off = 0;
      float worst = 0.0f;
      for (int r = 2; r < kMemberH - 2; ++r) {
        for (int c = 2; c < kMemberW - 2; ++c) {
          const float* got = &block.points[(static_cast<size_t>(r) * kMemberW + c) * 4];
          ++inside;
          const float e = std::max(std::fabs(got[0] - Warp(d, kMemberW, kMemberH, c, r, 0)),
                                   std::fabs(got[1] - Warp(d, kMemberW, kMemberH, c, r, 1)));
          worst = std::max(worst, e);
          off += got[2] < 0.5f || e > tolerance;
        }
      }
      EXPECT_EQ(off, 0u) << "display " << d << ": worst " << worst;
      std::printf("[ %s, display %d ] %zu points drawn from its grid, worst %.3f content px\n",
                  name, d, inside, worst * kMemberW);
    }
  }
}

// A compound made by hand whose displays each fill their part of the content (the left and the
// right half) with a map of their own: each display's grid, drawn on the display output, gives
// the content positions of its part, and its blend falls on the display's pixels through it.
TEST_F(ExportOnTheRig, ADisplayThatFillsItsPartIsExportedThroughItsGridIntoThatPart) {
  constexpr float kShrink = 0.8f;
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  for (int d = 0; d < 2; ++d) {
    lw::SLWCalibData& member = *records[d];
    member.MethDesc.tCorrGeom = 5;
    member.MethDesc.tCorrColor = 3;
    member.MethDesc.fExtCalib |= lw::kExtCalibCompleteCompound;
    member.PartCntInfo = {1, 0.5f * d, 0.0f, 0.5f + 0.5f * d, 1.0f};
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&member.VCDef, 1.0f, lw::kGridTopoRegular, 0, 5, 5), 1);
    for (int32_t i = 0; i < member.VCDef.points.count; ++i) {
      member.VCDef.points.data[i].Position.X *= kShrink;
      member.VCDef.points.data[i].Position.Y *= kShrink;
    }
  }
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "parts.lbx", kSilent), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  const std::optional<lw::testing::LbxFile> file = Written("parts.lbx");
  ASSERT_TRUE(file.has_value()) << "not a warp/blend file";
  ASSERT_EQ(file->blocks.size(), 2u);
  // The blend the export gives a display's pixel of the blend source: linear between texels.
  const auto blendAt = [](int d, float x, float y) {
    const int c = std::clamp(static_cast<int>(std::floor(x)), 0, kMemberW - 2);
    const int r = std::clamp(static_cast<int>(std::floor(y)), 0, kMemberH - 2);
    const float fx = x - c, fy = y - r;
    const auto at = [d](int cc, int rr) {
      return Blended(BlendSource(d, kMemberW, kMemberH, cc, rr));
    };
    return (at(c, r) * (1 - fx) + at(c + 1, r) * fx) * (1 - fy) +
           (at(c, r + 1) * (1 - fx) + at(c + 1, r + 1) * fx) * fy;
  };
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    const lw::testing::LbxBlock& block = file->blocks[d];
    ASSERT_EQ(block.width, static_cast<uint32_t>(kMemberW));
    ASSERT_EQ(block.height, static_cast<uint32_t>(kMemberH));
    const std::vector<uint8_t>& bmp = block.blend;
    ASSERT_GE(bmp.size(), 54u) << "no blend image";
    const uint32_t pixels = lw::testing::ValueAt<uint32_t>(bmp, 10);
    const int32_t height = lw::testing::ValueAt<int32_t>(bmp, 22);
    const size_t stride = (static_cast<size_t>(kMemberW) * 3 + 3) & ~size_t{3};
    ASSERT_GE(bmp.size(), pixels + stride * kMemberH);
    size_t inside = 0, outside = 0, warpOff = 0, blendOff = 0, lit = 0;
    float worst = 0.0f, worstBlend = 0.0f;
    for (int r = 0; r < kMemberH; ++r) {
      for (int c = 0; c < kMemberW; ++c) {
        const float* got = &block.points[(static_cast<size_t>(r) * kMemberW + c) * 4];
        // The grid's map holds at each pixel the value at its top-left corner, as the output
        // draws it; the blend is drawn at the pixel's centre.
        const float u = static_cast<float>(c) / kMemberW - 0.5f;
        const float v = static_cast<float>(r) / kMemberH - 0.5f;
        const float bu = (c + 0.5f) / kMemberW - 0.5f, bv = (r + 0.5f) / kMemberH - 0.5f;
        const float edge = std::max({std::fabs(u), std::fabs(v), std::fabs(bu), std::fabs(bv)});
        const int line = height > 0 ? kMemberH - 1 - r : r;
        const uint8_t* shown = &bmp[pixels + line * stride + c * 3];
        if (edge > kShrink / 2 + 1.5f / kMemberH) {
          ++outside;
          warpOff += got[2] > 0.5f;
          lit += shown[0] + shown[1] + shown[2] != 0;
          continue;
        }
        if (edge > kShrink / 2 - 1.5f / kMemberH) continue;
        ++inside;
        const float s = u / kShrink + 0.5f, t = v / kShrink + 0.5f;
        const float e = std::max(std::fabs(got[0] - (0.5f * d + 0.5f * s)), std::fabs(got[1] - t));
        worst = std::max(worst, e);
        warpOff += got[2] < 0.5f || e > 1e-3f;
        const float want = blendAt(d, (bu / kShrink + 0.5f) * kMemberW - 0.5f,
                                   (bv / kShrink + 0.5f) * kMemberH - 0.5f);
        for (int k = 0; k < 3; ++k) {
          const float b = std::fabs(shown[k] / 255.0f - want);
          worstBlend = std::max(worstBlend, b);
          blendOff += b > 2.0f / 255.0f;
        }
      }
    }
    EXPECT_GT(inside, static_cast<size_t>(kMemberW) * kMemberH / 2);
    EXPECT_GT(outside, 0u);
    EXPECT_EQ(warpOff, 0u) << "warp points off their part, worst " << worst;
    EXPECT_EQ(blendOff, 0u) << "blend values off, worst " << worstBlend * 255 << "/255";
    EXPECT_EQ(lit, 0u) << "blend outside the grid";
    std::printf(
        "[ display %d ] %zu points inside its grid, worst %.5f content px, blend %.2f/255\n", d,
        inside, worst * kMemberW * 2, worstBlend * 255);
  }
}

// A second display compound (8) of two displays (12 and 13) with the maps of displays 0 and 1.
std::vector<std::unique_ptr<lw::SLWCalibData>> SecondCompoundRecords() {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  for (int d = 0; d < 2; ++d) {
    lw::SLWCalibData& member = *records[d];
    member.PrjInfo.resID = 12 + d;
    member.compoundID = 8;
    const std::u16string name = u"Second display " + std::u16string(1, char16_t(u'0' + d));
    std::fill(std::begin(member.name), std::end(member.name), u'\0');
    std::copy(name.begin(), name.end(), member.name);
  }
  records.back()->compoundID = 8;
  int d = 0;
  for (lw::SLWCalibDisplayNode* n = records.back()->ScatterCalib.head; n != nullptr; n = n->next) {
    n->srcPrjInfo.resID = 12 + d++;
  }
  return records;
}

// A silent merge of the display compounds (a selection request): the second compound's displays
// move into the first, which then exports all four, and the emptied compound goes.
TEST_F(ExportOnTheRig, MergingTwoDisplayCompoundsMovesTheDisplaysIntoTheFirst) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  for (auto& r : SecondCompoundRecords()) records.push_back(std::move(r));
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  SLWUMA_BehaviourRequest request;
  request.category = 21;
  request.code = 33;
  request.extra[0] = static_cast<int32_t>(kSilent);
  request.extra[1] = 17;  // merge calibration, over the selection of display compounds
  request.extra[2] = kTargetDisplayCompound;
  request.origin = 0;
  request.idRequester = requesters_[0]->entityId;
  int err = 0;
  ASSERT_EQ(LWBehaviourRequest(request, &err, 1, kWait), 1) << err;
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  EXPECT_EQ(dialogs_, 0);
  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  // The emptied compound is marked removed, and the core's compound bookkeeping drops it.
  ASSERT_GE(after.size(), 5u);
  EXPECT_EQ(after[2]->ScatterCalib.count, 4);
  EXPECT_EQ(after[3]->compoundID, kCompound);
  EXPECT_EQ(after[4]->compoundID, kCompound);
  for (size_t i = 5; i < after.size(); ++i) {
    EXPECT_NE(after[i]->MethDesc.fExtCalib & lw::kExtCalibNotListed, 0u) << "not marked removed";
    EXPECT_EQ(after[i]->ScatterCalib.count, 0);
  }

  ASSERT_NO_FATAL_FAILURE(StartRequester());
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "merged.lbx", kSilent | kNoVC, 1), 1);
  EXPECT_EQ(Answers(2), (std::vector<intptr_t>{1, 1}));
  const std::optional<lw::testing::LbxFile> file = Written("merged.lbx");
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->blocks.size(), 4u);
  for (int b = 0; b < 4; ++b) {
    ExpectWarp(file->blocks[b], b % 2, kMemberW, kMemberH);
    ExpectBlend(file->blocks[b], b % 2);
  }
}

// Cloning the display compound from its dialog: its two displays are copied onto placeholder
// displays (" CLONE" after their names, a device path no output has) in a new display compound
// named after its new number, and the clone exports the original's maps.
TEST_F(ExportOnTheRig, CloningADisplayCompoundAddsItsDisplaysOnPlaceholdersInANewCompound) {
  ASSERT_NO_FATAL_FAILURE(Store(CompoundRecords()));
  HandBackConversion([](lw::SLWExportOpDef*) {});
  ASSERT_EQ(testing_support::RequestConversion(*requesters_[0], 19, 0, kWait), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 6u);
  const lw::SLWCalibData& compound = *after[5];
  ASSERT_NE(compound.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound, 0u);
  ASSERT_GE(compound.compoundID, 0);
  EXPECT_NE(compound.compoundID, kCompound);
  const std::u16string name = u"Display Compound " + [](int n) {
    std::u16string t;
    for (char ch : std::to_string(n)) t.push_back(char16_t(ch));
    return t;
  }(compound.compoundID) + u" CLONE";
  EXPECT_TRUE(std::u16string(compound.name) == name);
  std::vector<int32_t> clones;
  for (int d = 0; d < 2; ++d) {
    const lw::SLWCalibData& clone = *after[3 + d];
    EXPECT_GE(clone.PrjInfo.resID, 0x7FFFFF00);
    EXPECT_EQ(clone.compoundID, compound.compoundID);
    const std::u16string desc(clone.PrjInfo.descStr);
    EXPECT_EQ(desc.substr(desc.size() - 6), u" CLONE");
    const std::u16string path(clone.PrjInfo.orgDescStr);
    EXPECT_TRUE(path.size() >= 10 && path.substr(path.size() - 10) == u"\\DUMMY\\000");
    clones.push_back(clone.PrjInfo.resID);
  }
  std::vector<int32_t> nodes;
  for (const lw::SLWCalibDisplayNode* n = compound.ScatterCalib.head; n != nullptr; n = n->next) {
    nodes.push_back(n->srcPrjInfo.resID);
  }
  EXPECT_EQ(nodes, clones);
  // The originals stay as they were.
  EXPECT_EQ(after[0]->PrjInfo.resID, 10);
  EXPECT_EQ(after[2]->compoundID, kCompound);

  ASSERT_NO_FATAL_FAILURE(StartRequester());
  ASSERT_EQ(
      Export(kTargetDisplayCompound, compound.compoundID, out_ + "clone.lbx", kSilent | kNoVC, 1),
      1);
  EXPECT_EQ(Answers(2), (std::vector<intptr_t>{1, 1}));
  const std::optional<lw::testing::LbxFile> file = Written("clone.lbx");
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->blocks.size(), 2u);
  for (int d = 0; d < 2; ++d) {
    ExpectWarp(file->blocks[d], d, kMemberW, kMemberH);
    ExpectBlend(file->blocks[d], d);
  }
}

// The 3D position of a display's pixel: a plane in front of the observer, wider than its view.
void Position(int c, int r, float* p) {
  p[0] = (static_cast<float>(c) / (kMemberW - 1) - 0.5f) * 600.0f;
  p[1] = (static_cast<float>(r) / (kMemberH - 1) - 0.5f) * 400.0f;
  p[2] = 0.0f;
}

// Display d's warp map of the compound's size with its pixels' 3D positions in plane plane.
lw::SLWImageBuffer* PositionedMap(lw::SLWImage* map, int d, int32_t planes, int32_t plane) {
  testing_support::FillFloatMap(map, kMemberW, kMemberH, planes, [d](int c, int r, int k) {
    return Warp(d, kMemberW, kMemberH, c, r, k);
  });
  lw::SLWImageBuffer* positions = lw::SLWImage::GetPlane(map, plane);
  for (int r = 0; r < kMemberH; ++r) {
    for (int c = 0; c < kMemberW; ++c) {
      Position(c, r, reinterpret_cast<float*>(positions->rows[r]) + 3 * c);
    }
  }
  positions->state = 1;
  return positions;
}

// The compound whose displays' maps carry their 3D positions (plane 4).
std::vector<std::unique_ptr<lw::SLWCalibData>> PositionedCompoundRecords() {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  for (int d = 0; d < 2; ++d) PositionedMap(&records[d]->PrjBmp, d, 5, 4)->userWord = 4;
  records.back()->MethDesc.tCorrGeom = 1;
  return records;
}

// An observer conversion of the compound through a content space's pose, started from its
// dialog (which lists the core's content spaces and offers the one with a pose): each display's 3D
// positions are projected as the observer sees them into its stored map (points outside the view
// made invalid), its grid takes the pose's view ratio, and the compound's grid becomes a regular
// one of that ratio.
TEST_F(ExportOnTheRig, AnObserverConversionProjectsEachDisplayThroughTheContentSpacesPose) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = PositionedCompoundRecords();
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  auto space = std::make_unique<lw::SLWContentSpace>();
  space->header.width = 1000;
  space->header.height = 1000;
  space->header.kind = lw::kContentSpacePose;
  std::snprintf(space->header.name, sizeof space->header.name, "observer");
  lw::SLWPoseRecord pose;
  ASSERT_EQ(lw::SLWPoseRecord::InitDefault(&pose, 1000, 1000), 1);
  ASSERT_EQ(space->poses.PushBack(pose), 1);
  ASSERT_EQ(runtime_->frontend.SetContentSpace(*space, kWait), 1);
  // The core's content spaces outlive its end: the test takes its own away again.
  struct Forget {
    lw::SLWFrontendObject* frontend;
    ~Forget() {
      int err = 0;
      frontend->DeleteCustomContentSpace("observer", &err, kWait);
    }
  } forget{&runtime_->frontend};
  std::string shownSpace;
  size_t listedSpaces = 0;
  HandBackConversion(
      [&](lw::SLWExportOpDef* task) {
        const float params[4] = {1.0f, 0.0f, 1.0f, 0.0f};
        std::copy(params, params + 4, task->vParam0);
        // The task comes with the first content space an observer conversion can use.
        shownSpace = task->customCntSpaceName;
      },
      [&](int32_t id) {
        lw::SLWUMA_GUICtrlData spaces;
        int err = 0;
        ASSERT_EQ(LWGetInteractData(spaces, id, 3, &err, kWait), 1) << err;
        listedSpaces = spaces.workSize / sizeof(lw::SLWContentSpaceEntry);
        LWDestroy(spaces);
      });
  ASSERT_EQ(testing_support::RequestConversion(*requesters_[0], 10, 0, kWait), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  EXPECT_EQ(shownSpace, "observer");
  EXPECT_EQ(listedSpaces, 1u) << "the dialog lists the core's content spaces";

  double ratio = 0.0, angle = 0.0;
  ASSERT_EQ(lw::SLWPoseRecord::OpenAngleX(&pose, &ratio, &angle), 1);
  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 3u);
  for (int d = 0; d < 2; ++d) {
    // What the projection gives for the display's map and positions.
    lw::SLWImage expected;
    ASSERT_NO_FATAL_FAILURE(PositionedMap(&expected, d, 4, 3));
    int32_t error = 0;
    ASSERT_EQ(lw::ProjectMapThroughPose(&expected, 0, &pose, 3, 1, 0, 1, 0, &error), 1);
    const auto* got =
        reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&after[d]->PrjBmp, 0)->data);
    EXPECT_EQ(PointsOff(got, 3, expected, 1e-6f), 0u) << "display " << d;
    size_t valid = 0;
    for (size_t i = 0; i < static_cast<size_t>(kMemberW) * kMemberH; ++i)
      valid += got[3 * i + 2] > 0.5f;
    EXPECT_GT(valid, 0u);
    EXPECT_LT(valid, static_cast<size_t>(kMemberW) * kMemberH) << "points outside the view stay";
    EXPECT_FLOAT_EQ(after[d]->VCDef.viewRatio, static_cast<float>(ratio));
  }
  EXPECT_FLOAT_EQ(after[2]->VCDef.viewRatio, static_cast<float>(ratio));
  EXPECT_EQ(after[2]->VCDef.points.count, 4);
}

// The names of the pose reports in a folder, in order.
std::vector<std::string> PoseReports(const std::string& folder) {
  std::vector<std::string> reports;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("_PoseData3D_", 0) == 0) reports.push_back(name);
  }
  std::sort(reports.begin(), reports.end());
  return reports;
}

// A pseudo-3D conversion onto a flat screen (1600 x 900 at 1000), started from its dialog: each
// display's content positions are placed on the screen and stored as its 3D plane, its map
// stays as it was, and a pose report is written for each display.
TEST_F(ExportOnTheRig, APseudo3DPlaneConversionStoresTheScreenPositionsOfEachDisplay) {
  ASSERT_NO_FATAL_FAILURE(Store(CompoundRecords()));
  constexpr float kWidth = 1600, kHeight = 900, kDistance = 1000;
  ASSERT_NO_FATAL_FAILURE(ConvertToPseudo3DPlane(kWidth, kHeight, kDistance));

  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 3u);
  for (int d = 0; d < 2; ++d) {
    const lw::SLWImageBuffer* positions = lw::SLWImage::GetPlane(&after[d]->PrjBmp, 4);
    ASSERT_NE(positions, nullptr) << "display " << d << " has no 3D plane";
    EXPECT_EQ(positions->state, 1);
    const auto* got = reinterpret_cast<const float*>(positions->data);
    const auto* map =
        reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&after[d]->PrjBmp, 0)->data);
    size_t off = 0, placed = 0;
    for (int r = 0; r < kMemberH; ++r) {
      for (int c = 0; c < kMemberW; ++c) {
        const size_t i = (static_cast<size_t>(r) * kMemberW + c) * 3;
        for (int k = 0; k < 3; ++k)
          off += std::fabs(map[i + k] - Warp(d, kMemberW, kMemberH, c, r, k)) > 1e-6f;
        if (Warp(d, kMemberW, kMemberH, c, r, 2) <= 0.5f) continue;
        float expected[3];
        ASSERT_EQ(lw::ProjectCurvedPlane(Warp(d, kMemberW, kMemberH, c, r, 0),
                                         Warp(d, kMemberW, kMemberH, c, r, 1), kWidth, kDistance,
                                         kHeight, 0.0f, 0.0f, expected),
                  1);
        for (int k = 0; k < 3; ++k) off += std::fabs(got[i + k] - expected[k]) > 1e-3f;
        ++placed;
      }
    }
    EXPECT_GT(placed, 0u);
    EXPECT_EQ(off, 0u) << "display " << d;
  }
  char folder[260] = {};
  ASSERT_EQ(runtime_->frontend.GetDataFolder(folder, sizeof folder, nullptr, kWait), 1);
  EXPECT_EQ(PoseReports(folder).size(), 2u);
}

// The same conversion for displays calibrated by their grid alone (no projector-to-content map):
// their screen positions go into the second plane of their map image, and the points the screen
// holds become their mask (all of them on a flat screen).
TEST_F(ExportOnTheRig, APseudo3DPlaneConversionGivesGridOnlyDisplaysTheirPositionsAndAMask) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  for (int d = 0; d < 2; ++d) records[d]->MethDesc.tCorrColor = 3;
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  constexpr float kWidth = 1600, kHeight = 900, kDistance = 1000;
  ASSERT_NO_FATAL_FAILURE(ConvertToPseudo3DPlane(kWidth, kHeight, kDistance));

  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 3u);
  for (int d = 0; d < 2; ++d) {
    const lw::SLWImageBuffer* positions = lw::SLWImage::GetPlane(&after[d]->PrjBmp, 1);
    ASSERT_NE(positions, nullptr) << "display " << d << " has no 3D plane";
    const auto* got = reinterpret_cast<const float*>(positions->data);
    size_t off = 0;
    for (int r = 0; r < kMemberH; ++r) {
      for (int c = 0; c < kMemberW; ++c) {
        // Without a map the display shows the content one to one.
        float expected[3];
        ASSERT_EQ(lw::ProjectCurvedPlane(static_cast<float>(c) / kMemberW,
                                         static_cast<float>(r) / kMemberH, kWidth, kDistance,
                                         kHeight, 0.0f, 0.0f, expected),
                  1);
        const size_t i = (static_cast<size_t>(r) * kMemberW + c) * 3;
        for (int k = 0; k < 3; ++k) off += std::fabs(got[i + k] - expected[k]) > 1e-3f;
      }
    }
    EXPECT_EQ(off, 0u) << "display " << d;
    const lw::SLWMask& mask = after[d]->PrjMask;
    ASSERT_EQ(lw::SLWMask::HasBitmap(&mask), 1) << "display " << d << " has no mask";
    EXPECT_EQ(mask.MaskBmp.desc.Width, kMemberW);
    EXPECT_EQ(mask.MaskBmp.desc.Height, kMemberH);
    EXPECT_EQ(mask._fKindOf & 1, 0) << "the mask is in the display's own pixels";
    const lw::SLWImageBuffer* bits = lw::SLWImage::GetPlane(&mask.MaskBmp, 0);
    size_t set = 0;
    for (int r = 0; r < kMemberH; ++r) {
      for (int c = 0; c < kMemberW; ++c) set += bits->rows[r][c] == 255;
    }
    EXPECT_EQ(set, static_cast<size_t>(kMemberW) * kMemberH) << "display " << d;
  }
}

// The automatic pose of the compound, started from its dialog: each display's view from the eye
// point is kept as the pose of a content space named after the display and its host, the content
// spaces are saved, and a pose report is written for each display.
// A file as it was, put back (or removed again) when the keeper goes.
// The export saves the content spaces into the file the core's search finds first, beside the
// program when none is found. That file would be shared by every test process of the build, so
// an empty list in the test's own data folder is there to be found and written instead.
std::string ContentSpacesFileOfTheTest(lw::SLWFrontendObject* frontend, const std::string& data) {
  const std::string beside = std::string(frontend->hostFolder) + "LWContentSpaces.ini";
  EXPECT_FALSE(fs::exists(beside)) << beside << " would take the export's content spaces";
  const std::string path = data + "LWContentSpaces.ini";
  std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\"?>\r\n<Orvane>\r\n</Orvane>\r\n";
  return path;
}

TEST_F(ExportOnTheRig, TheAutomaticPoseKeepsEachDisplaysViewAsAContentSpace) {
  ASSERT_NO_FATAL_FAILURE(Store(PositionedCompoundRecords()));
  const std::string saved = ContentSpacesFileOfTheTest(&runtime_->frontend, base_ + "/data/");
  const float eye[3] = {0.0f, 0.0f, 1000.0f};
  HandBackConversion([&](lw::SLWExportOpDef* task) { std::copy(eye, eye + 3, task->vEyePoint); });
  ASSERT_EQ(testing_support::RequestConversion(*requesters_[0], 18, 0, kWait), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));

  char folder[260] = {};
  ASSERT_EQ(runtime_->frontend.GetDataFolder(folder, sizeof folder, nullptr, kWait), 1);
  for (int d = 0; d < 2; ++d) {
    lw::SLWImage map;
    ASSERT_NO_FATAL_FAILURE(PositionedMap(&map, d, 4, 3));
    lw::SLWPoseRecord expected{};
    float lowest[3], highest[3];
    ASSERT_EQ(lw::EstimateViewPoseFromPointMap(0, &map, &expected, 3, eye, lowest, highest), 1);
    const std::string name = "Export display " + std::to_string(d) + " @ local";
    auto space = std::make_unique<lw::SLWContentSpace>();
    int err = 0;
    const int found = runtime_->frontend.GetContentSpace(name.c_str(), space.get(), &err, kWait);
    // The core's content spaces outlive its end: the test takes its own away again.
    int ignored = 0;
    runtime_->frontend.DeleteCustomContentSpace(name.c_str(), &ignored, kWait);
    ASSERT_EQ(found, 1) << name << ": " << err;
    EXPECT_EQ(space->header.kind, lw::kContentSpacePose);
    EXPECT_EQ(space->header.width, kMemberW);
    ASSERT_EQ(space->poses.count, 1);
    EXPECT_EQ(std::memcmp(&space->poses.data[0], &expected, sizeof expected), 0) << name;
    EXPECT_TRUE(fs::exists(std::string(folder) + "_PoseData3D_[Export display " +
                           std::to_string(d) + "]_local.txt"));
  }
  const std::vector<uint8_t> after = testing_support::FileContents(saved);
  const std::string text(after.begin(), after.end());
  EXPECT_NE(text.find("Export display 1 @ local"), std::string::npos) << "content spaces not saved";
}

// The automatic pose with 3D: besides the content spaces, the views go into the image
// generator's view file the task names, one channel per display's content space, placed against
// the view the task gives; without 3D no view file is written.
TEST_F(ExportOnTheRig, TheAutomaticPoseWith3DExportsTheViewsOfItsContentSpaces) {
  ASSERT_NO_FATAL_FAILURE(Store(PositionedCompoundRecords()));
  ContentSpacesFileOfTheTest(&runtime_->frontend, base_ + "/data/");
  struct Forget {
    lw::SLWFrontendObject* frontend;
    ~Forget() {
      int err = 0;
      for (int d = 0; d < 2; ++d) {
        const std::string name = "Export display " + std::to_string(d) + " @ local";
        frontend->DeleteCustomContentSpace(name.c_str(), &err, kWait);
      }
    }
  } forget{&runtime_->frontend};
  constexpr uint32_t kUse3D = 0x800;
  const float eye[3] = {0.0f, 0.0f, 1000.0f};
  for (const bool with3D : {false, true}) {
    const std::string file = with3D ? "views3d.ini" : "views.ini";
    HandBackConversion([&](lw::SLWExportOpDef* task) {
      std::copy(eye, eye + 3, task->vEyePoint);
      std::snprintf(task->szFolder, sizeof task->szFolder, "%s", out_.c_str());
      std::snprintf(task->szFileName, sizeof task->szFileName, "%s", file.c_str());
      // Seen from 2 m in front of the wall, looking at it.
      const float position[3] = {0.0f, 0.0f, 2000.0f}, direction[3] = {0.0f, 0.0f, -1.0f};
      std::copy(position, position + 3, task->vParam0);
      std::copy(direction, direction + 3, task->vParam1);
      if (with3D) task->fCommonParam |= kUse3D;
    });
    ASSERT_EQ(testing_support::RequestConversion(*requesters_[0], 18, 0, kWait), 1);
    EXPECT_EQ(Answers(with3D ? 2 : 1).size(), with3D ? 2u : 1u);
    const std::vector<uint8_t> bytes = testing_support::FileContents(out_ + file);
    if (!with3D) {
      EXPECT_FALSE(fs::exists(out_ + file)) << "a view file without 3D";
      continue;
    }
    const std::string text(bytes.begin(), bytes.end());
    for (int d = 0; d < 2; ++d) {
      EXPECT_NE(text.find("[Export display " + std::to_string(d) + " @ local]"), std::string::npos)
          << text;
    }
    // Each display is seen straight from the eye point in front of the wall, as the base view
    // looks: neither turned nor tilted against it.
    const auto count = [&text](const std::string& what) {
      size_t n = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("yaw=0.00000\n"), 2u) << text;
    EXPECT_EQ(count("pitch=0.00000\n"), 2u) << text;
  }
  EXPECT_EQ(WaitFor(AM_EXPORT_DONE, 2), (std::vector<intptr_t>{1, 1}));
}

// An export whose definitions add an extended pseudo-3D task for one display: the task writes
// that display's pose report, and the export still writes both displays' maps and blends as
// they are stored (the extended task's changes to the maps are put back).
TEST_F(ExportOnTheRig, TheDefinitionsExtendedTaskRunsForItsDisplayAndLeavesTheExportAsItWas) {
  ASSERT_NO_FATAL_FAILURE(Store(CompoundRecords()));
  char folder[260] = {};
  ASSERT_EQ(runtime_->frontend.GetDataFolder(folder, sizeof folder, nullptr, kWait), 1);
  std::ofstream(std::string(folder) + "LWExtCalibCommOpDef.ini")
      << "<?xml version=\"1.0\"?>\n<Orvane>\n  <File version=\"1\" />\n"
      << "  <CalibCommerceTask Typ=\"export\" Format=\"lbx\">\n"
      << "    <CommonParam bSilent=\"1\" bNoVC=\"1\" />\n"
      << "    <Task Typ=\"convert\" Format=\"pseudo 3D plane\" Device=\"Export display 0\">\n"
      << "      <SpecialParam vParam0_X=\"1600\" vParam0_Z=\"900\" vParam1_X=\"1000\" "
         "vEyePoint_Z=\"2000\" />\n"
      << "    </Task>\n  </CalibCommerceTask>\n</Orvane>\n";
  constexpr uint32_t kFromDefinitions = 0x8000;
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "extended.lbx",
                   kSilent | kNoVC | kFromDefinitions),
            1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  EXPECT_EQ(dialogs_, 0);
  const std::optional<lw::testing::LbxFile> file = Written("extended.lbx");
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->blocks.size(), 2u);
  for (int d = 0; d < 2; ++d) {
    ExpectWarp(file->blocks[d], d, kMemberW, kMemberH);
    ExpectBlend(file->blocks[d], d);
  }
  EXPECT_EQ(PoseReports(folder),
            (std::vector<std::string>{"_PoseData3D_[Export display 0]_local.txt"}));
}

// The definitions with one extended "apply vc" task: its device and the WarpGrid file named in
// its common parameters (a name alone is looked for in the main task's folder, the export's).
void WriteApplyVcDefinitions(const std::string& folder, const std::string& device,
                             const std::string& gridFile) {
  std::ofstream(folder + "LWExtCalibCommOpDef.ini")
      << "<?xml version=\"1.0\"?>\n<Orvane>\n  <File version=\"1\" />\n"
      << "  <CalibCommerceTask Typ=\"export\" Format=\"lbx\">\n"
      << "    <CommonParam bSilent=\"1\" bNoVC=\"1\" />\n"
      << "    <Task Typ=\"convert\" Format=\"apply vc\" Device=\"" << device << "\">\n"
      << "      <CommonParam FileName=\"" << gridFile << "\" />\n"
      << "    </Task>\n  </CalibCommerceTask>\n</Orvane>\n";
}

// An export whose definitions apply a virtual canvas from a WarpGrid file to a display: the grid
// is read and composed into the display's map on the output, and the export still writes the
// stored maps (the extended task's changes are put back). A missing file, or a grid the output
// cannot draw (a point list reads back without points), fails the export; a task for another
// display reads nothing.
TEST_F(ExportOnTheRig, AnApplyVcTaskReadsItsGridFileAndFailsTheExportWhenTheGridCannotBeApplied) {
  ASSERT_NO_FATAL_FAILURE(Store(CompoundRecords()));
  char folder[260] = {};
  ASSERT_EQ(runtime_->frontend.GetDataFolder(folder, sizeof folder, nullptr, kWait), 1);
  lw::SLWWarpGrid grid;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.6f, lw::kGridTopoRegular, 0, 5, 5), 1);
  for (int32_t i = 0; i < grid.points.count; ++i) {
    grid.points.data[i].Position.X *= 0.8f;
    grid.points.data[i].Position.Y *= 0.8f;
  }
  ASSERT_EQ(lw::WriteWarpGridXml(&grid, (out_ + "vc.xml").c_str()), 1);
  std::ofstream(out_ + "list.xml") << "<?xml version=\"1.0\"?>\n"
                                   << "<WarpGrid Width=\"3\" Height=\"3\" Topology=\"4\" />\n";
  struct Case {
    const char* what;
    std::string device, gridFile;
    intptr_t answer;
  };
  const Case cases[] = {
      {"a grid for display 0 beside the export", "Export display 0", "vc.xml", 1},
      {"a grid for every display, named with its folder", "", out_ + "vc.xml", 1},
      {"a grid file that is not there", "Export display 0", "absent.xml", -1},
      {"a grid without points", "Export display 1", "list.xml", -1},
      {"a task for a display the compound does not have", "Export display 9", "absent.xml", 1},
  };
  constexpr uint32_t kFromDefinitions = 0x8000;
  size_t answered = 0;
  int failed = 0;
  for (const Case& c : cases) {
    WriteApplyVcDefinitions(folder, c.device, c.gridFile);
    const std::string name = "applied" + std::to_string(answered) + ".lbx";
    ASSERT_EQ(
        Export(kTargetDisplayCompound, kCompound, out_ + name, kSilent | kNoVC | kFromDefinitions),
        1)
        << c.what;
    const std::vector<intptr_t> answers = Answers(++answered);
    ASSERT_EQ(answers.size(), answered) << c.what;
    EXPECT_EQ(answers.back(), c.answer) << c.what;
    if (c.answer != 1) {
      ++failed;
      EXPECT_FALSE(fs::exists(out_ + name)) << c.what;
      continue;
    }
    const std::optional<lw::testing::LbxFile> file = Written(name);
    ASSERT_TRUE(file.has_value()) << c.what;
    ASSERT_EQ(file->blocks.size(), 2u) << c.what;
    for (int d = 0; d < 2; ++d) {
      ExpectWarp(file->blocks[d], d, kMemberW, kMemberH);
      ExpectBlend(file->blocks[d], d);
    }
  }
  EXPECT_EQ(dialogs_, failed) << "each failed export reopened its dialog";
}

// A failed silent run that the front end starts again from its dialog, failing again: the
// dialog stays open with the task shown back (kind 0) until the front end closes it, and the
// requester is answered with failure, not as done.
TEST_F(ExportOnTheRig, ARunStartedFromTheDialogThatFailsAgainKeepsTheDialogAndAnswersFailure) {
  ASSERT_NO_FATAL_FAILURE(Store(CompoundRecords()));
  char folder[260] = {};
  ASSERT_EQ(runtime_->frontend.GetDataFolder(folder, sizeof folder, nullptr, kWait), 1);
  WriteApplyVcDefinitions(folder, "Export display 0", "absent.xml");
  int32_t dialog = -1;
  int handedBack = 0, shownAgain = 0;
  onDialog = [&](int32_t id) {
    dialog = id;
    lw::SLWUMA_GUICtrlData block;
    int err = 0;
    ASSERT_EQ(LWGetInteractData(block, id, 1, &err, kWait), 1) << err;
    ASSERT_GE(block.initSize, sizeof(lw::SLWExportOpDef));
    reinterpret_cast<lw::SLWExportOpDef*>(block.initBuffer)->iCategory = 1;
    handedBack = LWSetInteractData(id, 1, block, &err, kWait);
    LWDestroy(block);
  };
  onData = [&](int32_t id, int32_t member) {
    if (id != dialog || member != 1) return;
    lw::SLWUMA_GUICtrlData block;
    int err = 0;
    if (LWGetInteractData(block, id, 1, &err, kWait) != 1) return;
    const auto* task = reinterpret_cast<const lw::SLWExportOpDef*>(block.initBuffer);
    const bool waiting = block.initSize >= sizeof(lw::SLWExportOpDef) && task->iCategory == 0;
    LWDestroy(block);
    if (!waiting) return;
    ++shownAgain;
    LWSetInteractNotify(id, LW_NOTIFY_ABORT, &err, kWait);
  };
  constexpr uint32_t kFromDefinitions = 0x8000;
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "again.lbx",
                   kSilent | kNoVC | kFromDefinitions),
            1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{-1}));
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(handedBack, 1);
  EXPECT_GE(shownAgain, 1) << "the dialog did not show the task back";
  EXPECT_FALSE(fs::exists(out_ + "again.lbx"));
}

// Conversions the start refuses, each started from its dialog: the run ends without changing a
// record (the dialog shows the task back with kind 0, and the front end then aborts it), and the
// requester is answered with failure.
TEST_F(ExportOnTheRig, RefusedConversionsChangeNoRecord) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  for (auto& r : records) r->timeStamp = 77;
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  struct Case {
    const char* what;
    int32_t format;
    const char* space;  // the content space the dialog names, or null
  };
  const Case cases[] = {
      // The Setup's parameters are the dome's, which a flat screen refuses.
      {"a flat screen with the dome's parameters", 14, nullptr},
      {"smoothing a compound whose geometry is no map", 22, nullptr},
      {"an observer through a content space the core does not have", 10, "missing"},
  };
  while (requesters_.size() < std::size(cases)) ASSERT_NO_FATAL_FAILURE(StartRequester());
  size_t answered = 0;
  for (const Case& c : cases) {
    bool handedBack = false;
    onDialog = [&](int32_t id) {
      lw::SLWUMA_GUICtrlData block;
      int err = 0;
      ASSERT_EQ(LWGetInteractData(block, id, 1, &err, kWait), 1) << err;
      auto* task = reinterpret_cast<lw::SLWExportOpDef*>(block.initBuffer);
      task->iCategory = 3;
      if (c.space != nullptr) {
        std::snprintf(task->customCntSpaceName, sizeof task->customCntSpaceName, "%s", c.space);
      }
      handedBack = LWSetInteractData(id, 1, block, &err, kWait) == 1;
      LWDestroy(block);
    };
    onData = [&](int32_t id, int32_t member) {
      if (!handedBack || member != 1) return;
      lw::SLWUMA_GUICtrlData block;
      int err = 0;
      if (LWGetInteractData(block, id, 1, &err, kWait) != 1) return;
      const bool ended = reinterpret_cast<lw::SLWExportOpDef*>(block.initBuffer)->iCategory == 0;
      LWDestroy(block);
      if (ended) LWSetInteractNotify(id, LW_NOTIFY_ABORT, &err, kWait);
    };
    ASSERT_EQ(testing_support::RequestConversion(*requesters_[answered], c.format, 0, kWait), 1)
        << c.what;
    const std::vector<intptr_t> answers = Answers(++answered);
    ASSERT_EQ(answers.size(), answered) << c.what;
    EXPECT_EQ(answers.back(), -1) << c.what;
    EXPECT_TRUE(handedBack) << c.what;
    for (const auto& record : StoredRecords(runtime_)) {
      EXPECT_EQ(record->timeStamp, 77u) << c.what;
    }
  }
}

// An outlier removal of the compound: a point of display 0 far off its neighbours is moved back
// among them in the stored map, as the outlier filter moves it, and the rest stays.
TEST_F(ExportOnTheRig, AnOutlierConversionStoresTheRepairedMap) {
  constexpr int kSpikeC = 40, kSpikeR = 30;
  const auto spiked = [](int c, int r, int k) {
    const float v = Warp(0, kMemberW, kMemberH, c, r, k);
    return c == kSpikeC && r == kSpikeR && k < 2 ? v + 0.3f : v;
  };
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  testing_support::FillFloatMap(&records[0]->PrjBmp, kMemberW, kMemberH, 1, spiked);
  records.back()->MethDesc.tCorrGeom = 1;
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  HandBackConversion([](lw::SLWExportOpDef* task) {
    task->vParam1[0] = 3.0f;
    task->vParam1[1] = 0.0f;
  });
  ASSERT_EQ(testing_support::RequestConversion(*requesters_[0], 21, 0, kWait), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));

  lw::SLWImage expected;
  testing_support::FillFloatMap(&expected, kMemberW, kMemberH, 1, spiked);
  lw::SLWImage::GetPlane(&expected, 0)->userWord = 1;
  int32_t error = 0;
  ASSERT_EQ(lw::RemovePointMapOutliers(&expected, 3, 0, &error), 1) << error;
  const auto* want = reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&expected, 0)->data);
  const size_t spike = (static_cast<size_t>(kSpikeR) * kMemberW + kSpikeC) * 3;
  ASSERT_LT(std::fabs(want[spike] - Warp(0, kMemberW, kMemberH, kSpikeC, kSpikeR, 0)), 0.05f)
      << "the filter leaves the spike";
  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(
      PointsOff(reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&after[0]->PrjBmp, 0)->data),
                3, expected, 1e-6f),
      0u);
}

// Adding the virtual canvas to the display geometry, started from the dialog: the compound's grid
// covers the camera's middle 0.8, so each display's map must come back as the content position
// the grid gives for its camera position, (p - 0.5) / 0.8 + 0.5, and invalid where the grid does
// not reach; the compound's grid becomes a plain 2 x 2 grid of the same view ratio.
TEST_F(ExportOnTheRig, AddingTheCanvasToTheGeometryStoresContentPositionsAndAPlainGrid) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  records.back()->MethDesc.tCorrGeom = 1;
  lw::SLWWarpGrid& grid = records.back()->VCDef;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.0f, lw::kGridTopoRegular, 0, 5, 5), 1);
  for (int32_t i = 0; i < grid.points.count; ++i) {
    grid.points.data[i].Position.X *= 0.8f;
    grid.points.data[i].Position.Y *= 0.8f;
  }
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  const std::vector<std::unique_ptr<lw::SLWCalibData>> before = StoredRecords(runtime_);
  HandBackConversion([](lw::SLWExportOpDef*) {});
  constexpr int32_t kAddVcFormat = 12;
  ASSERT_EQ(testing_support::RequestConversion(*requesters_[0], kAddVcFormat, 0, kWait), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));

  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 3u);
  // The output composes at the pixels' centres: the positions are exact up to its float maths.
  const float tolerance = 1e-3f;
  for (int d = 0; d < 2; ++d) {
    EXPECT_GT(after[d]->timeStamp, before[d]->timeStamp) << "display " << d;
    const lw::SLWImageBuffer* p2c = lw::SLWImage::GetPlane(&after[d]->PrjBmp, 0);
    ASSERT_NE(p2c, nullptr);
    const auto* map = reinterpret_cast<const float*>(p2c->data);
    size_t inside = 0, off = 0, outsideValid = 0, lostInvalid = 0;
    float worst = 0.0f;
    for (int r = 0; r < kMemberH; ++r) {
      for (int c = 0; c < kMemberW; ++c) {
        const float* got = map + (static_cast<size_t>(r) * kMemberW + c) * 3;
        const float u = Warp(d, kMemberW, kMemberH, c, r, 0);
        const float v = Warp(d, kMemberW, kMemberH, c, r, 1);
        if (Warp(d, kMemberW, kMemberH, c, r, 2) < 0.5f) {
          lostInvalid += got[2] > 0.5f;
          continue;
        }
        // The output samples the map between pixels: beside a hole a point may go invalid.
        if ((c > 0 && Warp(d, kMemberW, kMemberH, c - 1, r, 2) < 0.5f) ||
            (c + 1 < kMemberW && Warp(d, kMemberW, kMemberH, c + 1, r, 2) < 0.5f)) {
          continue;
        }
        const float margin = 1.5f / kMemberH;
        if (u > 0.1f + margin && u < 0.9f - margin && v > 0.1f + margin && v < 0.9f - margin) {
          ++inside;
          const float e = std::max(std::fabs(got[0] - ((u - 0.5f) / 0.8f + 0.5f)),
                                   std::fabs(got[1] - ((v - 0.5f) / 0.8f + 0.5f)));
          worst = std::max(worst, e);
          off += got[2] < 0.5f || e > tolerance;
        } else if (u < 0.1f - margin || v < 0.1f - margin || v > 0.9f + margin) {
          outsideValid += got[2] > 0.5f;
        }
      }
    }
    EXPECT_GT(inside, 1000u) << "display " << d;
    EXPECT_EQ(off, 0u) << "display " << d << ": worst " << worst;
    EXPECT_EQ(outsideValid, 0u) << "display " << d << ": points beyond the canvas stay invalid";
    EXPECT_EQ(lostInvalid, 0u) << "display " << d << ": an invalid point stays invalid";
    std::printf("[ display %d ] %zu content positions, worst %.5f content px\n", d, inside,
                worst * kMemberW);
  }
  const lw::SLWWarpGrid& plain = after[2]->VCDef;
  EXPECT_EQ(plain.points.count, 4) << "the compound's grid is a plain 2 x 2 grid";
  EXPECT_FLOAT_EQ(plain.viewRatio, 1.0f);
  EXPECT_GT(after[2]->timeStamp, before[2]->timeStamp);
}

// An export that applies the virtual canvas (no bNoVC): the displays' measured maps are
// composed with the compound's canvas grid on the display output, so the file holds content
// positions, as the output shows the displays; without the canvas it holds the stored maps.
TEST_F(ExportOnTheRig, AnExportWithTheCanvasWritesTheContentPositionsOfTheMeasuredMaps) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  lw::SLWWarpGrid& grid = records.back()->VCDef;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.0f, lw::kGridTopoRegular, 0, 5, 5), 1);
  for (int32_t i = 0; i < grid.points.count; ++i) {
    grid.points.data[i].Position.X *= 0.8f;
    grid.points.data[i].Position.Y *= 0.8f;
  }
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  ASSERT_EQ(Export(kTargetDisplayCompound, kCompound, out_ + "canvas.lbx", kSilent), 1);
  EXPECT_EQ(Answers(1), (std::vector<intptr_t>{1}));
  const std::optional<lw::testing::LbxFile> file = Written("canvas.lbx");
  ASSERT_TRUE(file.has_value()) << "not a warp/blend file";
  ASSERT_EQ(file->blocks.size(), 2u);
  // The output composes at the pixels' centres: the positions are exact up to its float maths.
  const float tolerance = 1e-3f;
  for (int d = 0; d < 2; ++d) {
    const lw::testing::LbxBlock& block = file->blocks[d];
    ASSERT_EQ(block.width, static_cast<uint32_t>(kMemberW));
    ASSERT_EQ(block.height, static_cast<uint32_t>(kMemberH));
    size_t inside = 0, off = 0, lostInvalid = 0;
    float worst = 0.0f;
    for (int r = 0; r < kMemberH; ++r) {
      for (int c = 0; c < kMemberW; ++c) {
        const float* got = &block.points[(static_cast<size_t>(r) * kMemberW + c) * 4];
        const float u = Warp(d, kMemberW, kMemberH, c, r, 0);
        const float v = Warp(d, kMemberW, kMemberH, c, r, 1);
        if (Warp(d, kMemberW, kMemberH, c, r, 2) < 0.5f) {
          lostInvalid += got[2] > 0.5f;
          continue;
        }
        // The output samples the map between pixels: beside a hole a point may go invalid.
        if ((c > 0 && Warp(d, kMemberW, kMemberH, c - 1, r, 2) < 0.5f) ||
            (c + 1 < kMemberW && Warp(d, kMemberW, kMemberH, c + 1, r, 2) < 0.5f)) {
          continue;
        }
        const float margin = 1.5f / kMemberH;
        if (u > 0.1f + margin && u < 0.9f - margin && v > 0.1f + margin && v < 0.9f - margin) {
          ++inside;
          const float e = std::max(std::fabs(got[0] - ((u - 0.5f) / 0.8f + 0.5f)),
                                   std::fabs(got[1] - ((v - 0.5f) / 0.8f + 0.5f)));
          worst = std::max(worst, e);
          off += got[2] < 0.5f || e > tolerance;
        }
      }
    }
    EXPECT_GT(inside, 1000u) << "display " << d;
    EXPECT_EQ(off, 0u) << "display " << d << ": worst " << worst;
    EXPECT_EQ(lostInvalid, 0u) << "display " << d << ": an invalid point stays invalid";
    ExpectBlend(block, d);
    std::printf("[ display %d ] %zu content positions through the canvas, worst %.5f content px\n",
                d, inside, worst * kMemberW);
  }
}

// The camera of the content-space conversions: a 64 x 48 image whose default pose looks at the
// flat model of a kind-1 content space without model file (a grid over (-1000, 1000) ..
// (1000, -1000) at z = 0), 500 units across: camera position (x, y) sees the texture
// coordinate (0.5 + (x - 0.5) / 4, 0.5 + (y - 0.5) 0.1875).
constexpr int32_t kCameraW = 64, kCameraH = 48;
constexpr int32_t kSpaceW = 1024, kSpaceH = 768;
float CameraTextureX(float x) {
  return 0.5f + (x - 0.5f) * 0.25f;
}
float CameraTextureY(float y) {
  return 0.5f + (y - 0.5f) * 0.1875f;
}

// The compound's records seen by the rig camera (its name and image size on the compound),
// whose default pose the core's input devices hold, and the flat content space "flat"; the
// space is taken away again when the returned guard ends.
struct CameraContentSpace {
  lw::SLWFrontendObject* frontend;
  ~CameraContentSpace() {
    int err = 0;
    frontend->DeleteCustomContentSpace("flat", &err, kWait);
  }
};
void SeenByTheCamera(lw::SLWCalibData* compound) {
  compound->MethDesc.tCorrGeom = 1;
  const std::u16string camera = u"Rig camera";
  std::copy(camera.begin(), camera.end(), compound->CamInfo.descStr);
  testing_support::FillFloatMap(&compound->CamBmp, kCameraW, kCameraH, 1,
                                [](int, int, int) { return 0.5f; });
}
void AddCameraAndSpace(lw::SLWFrontendObject* frontend) {
  lw::SLWInputDeviceParamList devices;
  int err = 0;
  ASSERT_EQ(frontend->CopyInputDeviceList(&devices, &err, kWait), 1) << err;
  lw::SLWPoseRecord pose;
  ASSERT_EQ(lw::SLWPoseRecord::InitDefault(&pose, kCameraW, kCameraH), 1);
  ASSERT_EQ(devices.StorePoseRecord("Rig camera", pose, &err), 1) << err;
  ASSERT_EQ(frontend->ReplaceInputDeviceList(devices, &err, kWait), 1) << err;
  auto space = std::make_unique<lw::SLWContentSpace>();
  space->header.width = kSpaceW;
  space->header.height = kSpaceH;
  space->header.kind = lw::kContentSpaceTexture;
  std::snprintf(space->header.name, sizeof space->header.name, "flat");
  ASSERT_EQ(frontend->SetContentSpace(*space, kWait), 1);
}

// The camera content-space translation: the compound's record keeps, per camera pixel, the flat
// model's position and texture coordinate as the camera sees them, with the content space's
// size; its grid becomes the plain grid of the camera-space kind.
TEST_F(ExportOnTheRig, TheCameraTranslationStoresTheModelAsTheCameraSeesIt) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  SeenByTheCamera(records.back().get());
  records.back()->MethDesc.fDefRenderFeature = 0x10 | 0x40;
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  ASSERT_NO_FATAL_FAILURE(AddCameraAndSpace(&runtime_->frontend));
  CameraContentSpace forget{&runtime_->frontend};
  constexpr int32_t kCameraSpaceFormat = 13;
  ASSERT_NO_FATAL_FAILURE(ConvertIntoFlatSpace(kCameraSpaceFormat));

  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 3u);
  const lw::SLWContentSpace3DConvert& convert = after[2]->cntSpace3DConvert;
  EXPECT_EQ(convert.cntSpaceW, kSpaceW);
  EXPECT_EQ(convert.cntSpaceH, kSpaceH);
  ASSERT_EQ(convert.CamBm.desc.Width, kCameraW);
  ASSERT_EQ(convert.CamBm.desc.Height, kCameraH);
  ASSERT_EQ(lw::SLWImage::PlaneCount(&convert.CamBm), 2);
  const auto pixel = [&](int32_t plane, int32_t x, int32_t y) {
    return reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&convert.CamBm, plane)->data +
                                          static_cast<size_t>(y) * convert.CamBm.desc.BytPerLn) +
           4 * x;
  };
  double worstTexture = 0, worstPosition = 0;
  for (int32_t y = 0; y < kCameraH; ++y) {
    for (int32_t x = 0; x < kCameraW; ++x) {
      const float cx = x / float{kCameraW}, cy = y / float{kCameraH};
      const float* position = pixel(0, x, y);
      const float* texture = pixel(1, x, y);
      ASSERT_EQ(position[3], 1.0f) << "the model covers the whole view at " << x << " " << y;
      worstTexture = std::max({worstTexture, double{std::fabs(texture[0] - CameraTextureX(cx))},
                               double{std::fabs(texture[1] - CameraTextureY(cy))}});
      worstPosition =
          std::max({worstPosition, std::fabs(position[0] - (cx - 0.5) * 500),
                    std::fabs(position[1] - (0.5 - cy) * 375), std::fabs(double{position[2]})});
    }
  }
  EXPECT_LT(worstTexture, 1e-3) << "over " << kCameraW * kCameraH << " camera pixels";
  EXPECT_LT(worstPosition, 0.5);
  EXPECT_EQ(after[2]->VCDef.tPtTopo, 5);
  EXPECT_EQ(after[2]->VCDef.points.count, 4);
  EXPECT_EQ(after[2]->MethDesc.fDefRenderFeature, 0x40u) << "drawn without the model feature";
}

// The custom content-space conversion: each display's camera map becomes a map into the flat
// model's texture coordinates (invalid points stay invalid), and the grids take the content
// space's view ratio.
TEST_F(ExportOnTheRig, TheContentSpaceConversionMapsEachDisplayIntoTheModelsTexture) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  SeenByTheCamera(records.back().get());
  // The displays' second images have the auxiliary plane that keeps the content-space result.
  for (int d = 0; d < 2; ++d) {
    testing_support::FillFloatMap(&records[d]->CamBmp, 8, 8, 4, [](int, int, int) { return 0.5f; });
  }
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  ASSERT_NO_FATAL_FAILURE(AddCameraAndSpace(&runtime_->frontend));
  CameraContentSpace forget{&runtime_->frontend};
  const std::vector<std::unique_ptr<lw::SLWCalibData>> before = StoredRecords(runtime_);
  constexpr int32_t kContentSpaceFormat = 9;
  ASSERT_NO_FATAL_FAILURE(ConvertIntoFlatSpace(kContentSpaceFormat));

  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 3u);
  const float ratio = static_cast<float>(kSpaceW) / kSpaceH;
  for (int d = 0; d < 2; ++d) {
    EXPECT_GT(after[d]->timeStamp, before[d]->timeStamp) << "display " << d;
    const auto* map =
        reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&after[d]->PrjBmp, 0)->data);
    size_t compared = 0, keptInvalid = 0;
    double worst = 0;
    for (int r = 0; r < kMemberH; ++r) {
      for (int c = 0; c < kMemberW; ++c) {
        const float* got = map + (static_cast<size_t>(r) * kMemberW + c) * 3;
        if (Warp(d, kMemberW, kMemberH, c, r, 2) == 0.0f) {
          keptInvalid += got[2] <= 0.5f;
          continue;
        }
        ASSERT_GT(got[2], 0.5f) << c << " " << r;
        const float u = CameraTextureX(Warp(d, kMemberW, kMemberH, c, r, 0));
        const float v = CameraTextureY(Warp(d, kMemberW, kMemberH, c, r, 1));
        worst = std::max({worst, double{std::fabs(got[0] - u)}, double{std::fabs(got[1] - v)}});
        ++compared;
      }
    }
    EXPECT_GT(compared, 15000u) << "display " << d;
    EXPECT_LT(worst, 1e-3) << "display " << d << " over " << compared << " points";
    EXPECT_EQ(keptInvalid, static_cast<size_t>(5 * kMemberH)) << "display " << d;
    EXPECT_FLOAT_EQ(after[d]->VCDef.viewRatio, ratio);
    EXPECT_FLOAT_EQ(after[d]->VCDef.prjRatio, static_cast<float>(kMemberW) / kMemberH);
    // The second image at the content space's size: its auxiliary plane holds per content pixel
    // the display position that shows it, its plane 1 the display's coverage.
    const lw::SLWImage& second = after[d]->CamBmp;
    ASSERT_EQ(second.desc.Width, kSpaceW);
    ASSERT_EQ(second.desc.Height, kSpaceH);
    ASSERT_EQ(lw::SLWImage::PlaneCount(&second), 4);
    const auto at = [&](int32_t plane, int32_t x, int32_t y) {
      return reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&second, plane)->data +
                                            static_cast<size_t>(y) * second.desc.BytPerLn) +
             3 * x;
    };
    EXPECT_EQ(at(3, 0, 0)[2], 0.0f) << "a content pixel the camera does not see";
    EXPECT_NEAR(at(1, 0, 0)[0], 0.3f, 1e-6f) << "no coverage";
  }
  // Content pixel (512, 384) is the camera's centre, which display 1 shows at column
  // 0.45 / 0.675 and row 0.5 of its map (less half a pixel: the map's values are its pixels').
  const lw::SLWImage& second = after[1]->CamBmp;
  const auto* middle = reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&second, 3)->data +
                                                      384 * second.desc.BytPerLn) +
                       3 * 512;
  EXPECT_EQ(middle[2], 1.0f);
  EXPECT_NEAR(middle[0], 0.45f / 0.675f - 0.5f / kMemberW, 3e-3f);
  EXPECT_NEAR(middle[1], 0.5f - 0.5f / kMemberH, 3e-3f);
  EXPECT_FLOAT_EQ(after[2]->VCDef.viewRatio, ratio);
  EXPECT_EQ(after[2]->VCDef.points.count, 4);
  EXPECT_EQ(after[2]->CamBmp.desc.Width, kSpaceW) << "the compound's coverage picture";
  EXPECT_EQ(lw::SLWImage::PlaneCount(&after[2]->CamBmp), 1);
  EXPECT_GT(after[2]->timeStamp, before[2]->timeStamp);
}

// Display 0's map as a second mapping: a base (its record's plane 3) that the displacement field
// of plane 0 moves onto the display's warp map by (0.02, -0.01) camera units.
constexpr float kBaseShiftX = 0.02f, kBaseShiftY = -0.01f;
void AsSecondMapping(lw::SLWCalibData* record) {
  record->MethDesc.tCorrGeom = 2;
  const float length = std::hypot(kBaseShiftX, kBaseShiftY);
  testing_support::FillFloatMap(&record->PrjBmp, kMemberW, kMemberH, 4, [&](int, int, int k) {
    return k == 0 ? kBaseShiftX / length : k == 1 ? kBaseShiftY / length : length;
  });
  lw::SLWImageBuffer* base = lw::SLWImage::GetPlane(&record->PrjBmp, 3);
  for (int r = 0; r < kMemberH; ++r) {
    auto* row = reinterpret_cast<float*>(base->rows[r]);
    for (int c = 0; c < kMemberW; ++c) {
      row[3 * c] = Warp(0, kMemberW, kMemberH, c, r, 0) - kBaseShiftX;
      row[3 * c + 1] = Warp(0, kMemberW, kMemberH, c, r, 1) - kBaseShiftY;
      row[3 * c + 2] = Warp(0, kMemberW, kMemberH, c, r, 2);
    }
  }
  base->state = 1;
}

// The custom content-space conversion of a display whose geometry is a second mapping: its
// base is converted beside its map and kept as the record's auxiliary plane, the field is
// rebuilt against it and the homography refitted to the converted map. Every display's record
// takes the flat model's positions its map points at as its 3D plane.
TEST_F(ExportOnTheRig, TheContentSpaceConversionKeepsASecondMappingsBaseAndTheModelPositions) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  SeenByTheCamera(records.back().get());
  AsSecondMapping(records[0].get());
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  ASSERT_NO_FATAL_FAILURE(AddCameraAndSpace(&runtime_->frontend));
  CameraContentSpace forget{&runtime_->frontend};
  constexpr int32_t kContentSpaceFormat = 9;
  ASSERT_NO_FATAL_FAILURE(ConvertIntoFlatSpace(kContentSpaceFormat));

  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 3u);
  const auto at = [](const lw::SLWImage& image, int32_t plane, int c, int r) {
    return reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&image, plane)->rows[r]) + 3 * c;
  };
  const lw::SLWCalibData& second = *after[0];
  EXPECT_EQ(second.MethDesc.tCorrGeom, 2) << "the second mapping is kept";
  ASSERT_EQ(lw::SLWImage::PlaneCount(&second.PrjBmp), 5);
  EXPECT_EQ(second.LoD0Plane.bFilled, 1) << "the homography of the converted map";
  double worstBase = 0, worstMoved = 0, worstPrediction = 0;
  size_t compared = 0, keptInvalid = 0;
  for (int r = 0; r < kMemberH; ++r) {
    for (int c = 0; c < kMemberW; ++c) {
      const float* base = at(second.PrjBmp, 3, c, r);
      const float* field = at(second.PrjBmp, 0, c, r);
      if (Warp(0, kMemberW, kMemberH, c, r, 2) == 0.0f) {
        keptInvalid += base[2] <= 0.5f && field[2] == 0.0f;
        continue;
      }
      ASSERT_GT(base[2], 0.5f) << c << " " << r;
      const float mx = Warp(0, kMemberW, kMemberH, c, r, 0);
      const float my = Warp(0, kMemberW, kMemberH, c, r, 1);
      const float u = CameraTextureX(mx), v = CameraTextureY(my);
      worstBase =
          std::max({worstBase, double{std::fabs(base[0] - CameraTextureX(mx - kBaseShiftX))},
                    double{std::fabs(base[1] - CameraTextureY(my - kBaseShiftY))}});
      worstMoved = std::max({worstMoved, double{std::fabs(base[0] + field[2] * field[0] - u)},
                             double{std::fabs(base[1] + field[2] * field[1] - v)}});
      const float in[3] = {static_cast<float>(c) / kMemberW, static_cast<float>(r) / kMemberH, 1};
      float predicted[3];
      if (lw::SLWHomography::MapPoint(&second.LoD0Plane, in, predicted) == 1) {
        worstPrediction = std::max({worstPrediction, double{std::fabs(predicted[0] - u)},
                                    double{std::fabs(predicted[1] - v)}});
      } else {
        worstPrediction = 1;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 15000u);
  EXPECT_EQ(keptInvalid, static_cast<size_t>(5 * kMemberH));
  EXPECT_LT(worstBase, 1e-4) << "the converted base";
  EXPECT_LT(worstMoved, 1e-4) << "the base moved by the rebuilt field onto the converted map";
  EXPECT_LT(worstPrediction, 1e-3) << "the refitted homography";
  std::printf("[ display 0 ] %zu points: base %.2e, moved %.2e, homography %.2e texture units\n",
              compared, worstBase, worstMoved, worstPrediction);
  // The flat model spans (-1000, 1000) .. (1000, -1000) at z = 0 over its texture.
  for (int d = 0; d < 2; ++d) {
    const lw::SLWImage& map = after[d]->PrjBmp;
    ASSERT_EQ(lw::SLWImage::PlaneCount(&map), 5) << "display " << d;
    ASSERT_NE(lw::SLWImage::GetPlane(&map, 4)->state, 0) << "display " << d;
    double worst = 0;
    for (int r = 0; r < kMemberH; ++r) {
      for (int c = 0; c < kMemberW; ++c) {
        if (Warp(d, kMemberW, kMemberH, c, r, 2) == 0.0f) continue;
        const float* p = at(map, 4, c, r);
        const float u = CameraTextureX(Warp(d, kMemberW, kMemberH, c, r, 0));
        const float v = CameraTextureY(Warp(d, kMemberW, kMemberH, c, r, 1));
        worst = std::max({worst, std::fabs(p[0] - (u - 0.5) * 2000),
                          std::fabs(p[1] - (0.5 - v) * 2000), std::fabs(double{p[2]})});
      }
    }
    EXPECT_LT(worst, 0.5) << "display " << d << ": model positions";
    std::printf("[ display %d ] model positions within %.3f units of 2000\n", d, worst);
  }
}

// A camera without a pose for its image size: the compound is left out and nothing changes.
TEST_F(ExportOnTheRig, ACameraWithoutAPoseLeavesTheCompoundAsItWas) {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records = CompoundRecords();
  SeenByTheCamera(records.back().get());
  const std::u16string other = u"Other camera";
  std::copy(other.begin(), other.end(), records.back()->CamInfo.descStr);
  ASSERT_NO_FATAL_FAILURE(Store(std::move(records)));
  ASSERT_NO_FATAL_FAILURE(AddCameraAndSpace(&runtime_->frontend));
  CameraContentSpace forget{&runtime_->frontend};
  const std::vector<std::unique_ptr<lw::SLWCalibData>> before = StoredRecords(runtime_);
  constexpr int32_t kCameraSpaceFormat = 13;
  ASSERT_NO_FATAL_FAILURE(ConvertIntoFlatSpace(kCameraSpaceFormat));
  const std::vector<std::unique_ptr<lw::SLWCalibData>> after = StoredRecords(runtime_);
  ASSERT_EQ(after.size(), 3u);
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i]->timeStamp, before[i]->timeStamp) << "record " << i;
  }
  EXPECT_EQ(after[2]->cntSpace3DConvert.cntSpaceW, 0);
  EXPECT_EQ(lw::SLWImage::PlaneCount(&after[2]->cntSpace3DConvert.CamBm), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
