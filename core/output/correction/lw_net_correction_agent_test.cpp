// The network correction agent on real threads: made by its scheduler with a presenter's control
// data set holding the display correction (two remote displays and one without display
// entries), a file loader as its source and "NETWORK_CONFIG". The test plays the network
// controller: it takes the requests out of the queue as the data set's owner and passes them
// through a socket pair, as the controller sends them to the remote cores, and the far end reads
// each message byte for byte.
#include "core/output/correction/lw_net_correction_agent.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/registry_test_support.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/color_adjust_ctrl_data.h"
#include "core/imaging/records/correction_changes_test_support.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/edge_blend_ctrl_data.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/correction/lw_correction_test_support.h"
#include "core/output/render/stand_in_device_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using correction_testing::SolidFrame;
using output_testing::kWait;

// One request as the far end of the controller's connection reads it.
struct Delivery {
  std::string core;
  int32_t command = 0;
  int32_t wantsResult = 0;
  int32_t sender = 0;
  int32_t role = 0;
  int32_t slot = 0;
  std::vector<uint8_t> message;

  int32_t Word(size_t offset) const {
    int32_t w = 0;
    if (offset + 4 <= message.size()) std::memcpy(&w, message.data() + offset, 4);
    return w;
  }
  // A word of state i (after the 16-byte header).
  int32_t State(size_t i, size_t offset) const { return Word(16 + 428 * i + offset); }
  float StateFloat(size_t i, size_t offset) const {
    float f = 0;
    std::memcpy(&f, message.data() + 16 + 428 * i + offset, 4);
    return f;
  }
  std::string StateName(size_t i) const {
    return std::string(reinterpret_cast<const char*>(message.data() + 16 + 428 * i + 8));
  }
  // The bytes after the header and n states.
  std::vector<uint8_t> Payload(size_t n) const {
    return std::vector<uint8_t>(message.begin() + static_cast<ptrdiff_t>(16 + 428 * n),
                                message.end());
  }
};

// The display entry the open and close messages address (id, linked, active there), or one that
// they skip (not linked).
lw::SLWDisplayDesc Entry(int32_t id, bool enabled) {
  lw::SLWDisplayDesc entry;
  entry.resID = id;
  entry.iDeviceWord0 = 0;
  entry.bSelected = enabled ? 1 : 0;
  entry.tKind = 0;
  entry.iFurther = 4;
  return entry;
}

void AddRemote(lw::SLWDisplayCorrection* correction, const char* name, int32_t core,
               int32_t display, int32_t first, int32_t second,
               std::initializer_list<lw::SLWDisplayDesc> entries) {
  auto* remote = new lw::SLWRemoteCoreDisplays();
  std::strncpy(remote->coreName, name, sizeof(remote->coreName) - 1);
  RemoteCoreIndex(*remote) = core;
  RemoteDisplayIndex(*remote) = display;
  RemoteFirstTarget(*remote) = first;
  RemoteSecondTarget(*remote) = second;
  for (const lw::SLWDisplayDesc& e : entries) ASSERT_EQ(remote->displays.PushBack(e), 1);
  correction->remoteCores.PushBack(remote);
}

class NetCorrectionTest : public output_testing::DxDisplayAgentTest {
 protected:
  void SetUp() override {
    DxDisplayAgentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int error = -1;
    ASSERT_EQ(RegisterNetCorrectionAgent(&error), 1) << error;
    runtime.frontend.SetFrontendWindow(frontendLog.Handle(), &error, kWait);
    AddDataSet(&network, kDataSetNameNetworkConfig);
    AddDataSet(&control, "PRESENTER_TEST");
    AddDataSet(&source, "FILELOADER_TEST");
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, wire), 0);
    // The correction the network calibration hands over: render flags 0x13 of which 0x11 are
    // in force, red at 0.8, a 3 x 3 grid, an edge blend in use.
    lw::SLWCorrectionRenderParam& p = correction.renderParam;
    p.fFeatures = 0x13;
    p.fFeaturesAvail = 0x11;
    p.colorFactors.red = 0.8f;
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&correction.grid, 1.0f, lw::kGridTopoRegular, 0, 3, 3),
              1);
    correction.compound.EdgeBlend = lw::SLWEdgeBlend{1, 0.4f, 0.3f, 0.6f};
    ASSERT_NO_FATAL_FAILURE(
        AddRemote(&correction, "CORE_A", 1, 0, 11, 21, {Entry(5, true), Entry(6, false)}));
    ASSERT_NO_FATAL_FAILURE(AddRemote(&correction, "CORE_B", 2, 1, 12, 22, {Entry(7, true)}));
    ASSERT_NO_FATAL_FAILURE(AddRemote(&correction, "CORE_C", 3, 0, 13, 23, {}));
    // Per-display entries of both displays of CORE_A and of CORE_B's, and a mask layer of the
    // kind that CORE_A's second target word names.
    for (const auto& [id, core] : {std::pair{5, "CORE_A"}, {6, "CORE_A"}, {7, "CORE_B"}}) {
      auto* entry = new lw::SLWMaskLayer();
      entry->displayId = id;
      std::strncpy(entry->coreName, core, sizeof(entry->coreName) - 1);
      correction.corrections.PushBack(entry);
    }
    auto* mask = new lw::SLWMaskLayer();
    mask->displayId = 9;
    mask->kind = 21;
    ASSERT_EQ(lw::SLWMask::Init(&mask->mask, 160, 120, 1, 1), 1);
    correction.secondCorrections.PushBack(mask);
  }
  void TearDown() override {
    if (scheduler) scheduler->processAgents.StopAll(kWait);
    for (CLWDataSet* set :
         {static_cast<CLWDataSet*>(&network), static_cast<CLWDataSet*>(&control),
          static_cast<CLWDataSet*>(&source), static_cast<CLWDataSet*>(cache.get())}) {
      CLWDataSet* removed = nullptr;
      int error = 0;
      if (set != nullptr && set->entityId >= 0)
        runtime.dataSetRegistry.RemoveById(set->entityId, &removed, kWait, &error);
    }
    UnregisterAgentClass("CLWPA_LWNetCorrection");
    for (int fd : wire) {
      if (fd >= 0) close(fd);
    }
    lw::SLWDisplayCorrection::Clear(&correction);
    DxDisplayAgentTest::TearDown();
  }

  // The control data set as the network calibration writes it.
  void WriteControl(int32_t sourceId) {
    SLWDataSetHold hold(&control, true, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_EQ(control.WriteLocked(owner.get(), kChannelDisplayCorrection, &correction), 1);
    ASSERT_EQ(control.WriteLocked(owner.get(), kChannelContentSource, &sourceId), 1);
    hold.Unlock(true);
  }

  // An agent made as the network calibration makes it ("PA_LWCORR_SC", test-image mode), then
  // activated; null when the activation failed.
  CLWPA_LWNetCorrection* Start(int32_t level, int32_t sourceId, int* error) {
    WriteControl(sourceId);
    CLWPAP_LWNetCorrection p;
    p.vOptions[kNetOptUseGui] = 1;
    p.vOptions[kNetOptTestImage] = 1;
    p.vOptions[kNetOptRemoteLevel] = level;
    p.idRemoteSet = control.entityId;
    p.idSessionSet = network.entityId;
    p.iGeomOption = 1;
    CLWAgent* agent = nullptr;
    if (scheduler->CreateNetCorrectionAgent("PA_LWCORR_SC", &p, &agent, error) != 1) {
      return nullptr;
    }
    if (scheduler->processAgents.StartAll(kWait) != 1) return nullptr;
    auto* net = static_cast<CLWPA_LWNetCorrection*>(agent);
    Settle(net);
    return net;
  }

  // The agent made with a real GUI relay and started with its first step, which opens the
  // adjustment (interaction type 35 in test-image mode, as the network calibration makes it;
  // 1 as the presenter makes it); null when something failed.
  CLWPA_LWNetCorrection* StartWithRelay(bool testImage, CLWIA_GUITransceiver** relay) {
    WriteControl(-1);
    // The scheduler runs its loop, so that it hears the agent end.
    if (scheduler->LoadActivity() != kActivityActive &&
        ActivateWait(scheduler.get(), AM_ACTIVATE_WAIT) != 1) {
      return nullptr;
    }
    int error = 0;
    *relay = correction_testing::MakeGuiRelay(scheduler.get(), &runtime);
    if (*relay == nullptr) return nullptr;
    CLWPAP_LWNetCorrection p;
    p.vOptions[kNetOptUseGui] = 1;
    p.vOptions[kNetOptTestImage] = testImage ? 1 : 0;
    p.vOptions[kNetOptRemoteLevel] = 4;
    p.idGuiDS = (*relay)->pGuiData->entityId;
    p.idRemoteSet = control.entityId;
    p.idSessionSet = network.entityId;
    p.iGeomOption = 1;
    CLWAgent* agent = nullptr;
    if (scheduler->CreateNetCorrectionAgent(testImage ? "PA_LWCORR_SC" : "PA_LWNETCORR_PRESENT", &p,
                                            &agent, &error) != 1) {
      return nullptr;
    }
    const SLWAgentLinkEntry start{scheduler.get(), agent, scheduler.get(), 2, AM_TICK, 0, 1};
    EXPECT_EQ(scheduler->processAgents.startMessages.PushBack(start), 1);
    if (scheduler->processAgents.StartAll(kWait) != 1) return nullptr;
    if (!frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, testImage ? 35 : 1)) return nullptr;
    auto* net = static_cast<CLWPA_LWNetCorrection*>(agent);
    Settle(net);
    return net;
  }

  // The front end's writes of adjustment members and its answers, as the relay takes them.
  void WriteMembers(CLWIA_GUITransceiver* relay,
                    std::initializer_list<std::pair<int32_t, lw::SLWUMA_GUICtrlData*>> members) {
    CLWDS_GUIData* gui = relay->pGuiData;
    ASSERT_EQ(gui->Lock(true, owner.get(), kWait), 1);
    for (const auto& [member, block] : members) {
      SLWGuiMemberAccess access{member, block, kOriginFrontend};
      EXPECT_EQ(gui->WriteChannel(kChannelGuiMember, &access, owner.get()), 1) << member;
    }
    CLWDataSet::UnlockAndNotify(owner.get(), gui, nullptr, true);
  }
  void Answer(CLWIA_GUITransceiver* relay, int32_t notify) {
    CLWDS_GUIData* gui = relay->pGuiData;
    ASSERT_EQ(gui->Lock(true, owner.get(), kWait), 1);
    EXPECT_EQ(gui->WriteChannel(kChannelGuiNotify, &notify, owner.get()), 1);
    const int32_t origin = kOriginFrontend;
    gui->WriteChannel(kChannelGuiReply, &origin, owner.get());
    CLWDataSet::UnlockAndNotify(owner.get(), gui, nullptr, true);
  }
  // The scheduler heard the agent end with code (44 done, 45 failed).
  bool Ended(CLWAgent* agent, int32_t code) {
    return scheduler->log.WaitForEntry([&](const loop_testing::Handled& e) {
      return e.code == code && e.parameter == reinterpret_cast<intptr_t>(agent);
    });
  }

  // Everything posted to the agent so far was handled: the write-back's answer (1 written or
  // nothing to write, 0 refused).
  static int32_t Settle(CLWAgent* agent) { return correction_testing::SettleCorrection(agent); }

  // The controller's part: the queued requests, sent through the wire and read at its far end.
  std::vector<Delivery> Deliveries() {
    std::vector<Delivery> read;
    SLWDataSetHold hold(&network, true, owner.get(), kWait);
    EXPECT_TRUE(hold.IsHeld());
    for (;;) {
      lw::SLWNetCtrlRequest* request = nullptr;
      if (network.ReadLocked(owner.get(), kChannelNetRequest, &request) != 1) break;
      EXPECT_EQ(request->pRequester, scheduler.get()) << "the agent's parent";
      const int32_t words[6] = {request->command,  request->bWantsResult, request->words[0],
                                request->words[1], request->words[2],     request->payload.count};
      EXPECT_EQ(write(wire[0], request->remoteCore, sizeof(request->remoteCore)),
                static_cast<ssize_t>(sizeof(request->remoteCore)));
      EXPECT_EQ(write(wire[0], words, sizeof(words)), static_cast<ssize_t>(sizeof(words)));
      EXPECT_EQ(write(wire[0], request->payload.data, request->payload.count),
                static_cast<ssize_t>(request->payload.count));
      request->Release();
      delete request;
      read.push_back(ReadOne());
    }
    return read;
  }
  Delivery ReadOne() {
    Delivery d;
    char name[lw::kRemoteCoreNameLength] = {};
    int32_t words[6] = {};
    EXPECT_TRUE(ReadAll(name, sizeof(name)));
    EXPECT_TRUE(ReadAll(words, sizeof(words)));
    d.core = std::string(name, strnlen(name, sizeof(name)));
    d.command = words[0];
    d.wantsResult = words[1];
    d.sender = words[2];
    d.role = words[3];
    d.slot = words[4];
    d.message.resize(static_cast<size_t>(words[5]));
    EXPECT_TRUE(ReadAll(d.message.data(), d.message.size()));
    return d;
  }
  bool ReadAll(void* to, size_t size) {
    auto* p = static_cast<uint8_t*>(to);
    while (size > 0) {
      const ssize_t n = read(wire[1], p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  void PublishFrame(uint8_t r, uint8_t g, uint8_t b) {
    correction_testing::PublishSolidFrame(&source, owner.get(), r, g, b);
  }

  // The header and the state's target of a message to remote A or B.
  static void ExpectAimedAt(const Delivery& d, bool a, int32_t kind, int32_t subKind,
                            int32_t states = 1) {
    EXPECT_EQ(d.core, a ? "CORE_A" : "CORE_B");
    EXPECT_EQ(d.command, 20);
    EXPECT_EQ(d.wantsResult, 1);
    EXPECT_EQ(d.role, 2);
    EXPECT_EQ(d.Word(0), a ? 1 : 2) << "core index";
    EXPECT_EQ(d.Word(4), a ? 0 : 1) << "display index";
    EXPECT_EQ(d.Word(8), 0);
    EXPECT_EQ(d.Word(12), states);
    EXPECT_EQ(d.State(0, 0), a ? 1 : 2);
    EXPECT_EQ(d.State(0, 4), a ? 0 : 1);
    EXPECT_EQ(d.StateName(0), d.core);
    EXPECT_EQ(d.State(0, 80), kind);
    EXPECT_EQ(d.State(0, 84), subKind);
  }

  registry_testing::MessageLog frontendLog;
  CLWDS_NetworkConfig network;
  CLWDS_PresenterInOut control;
  CLWDS_FileLoader source;
  std::unique_ptr<CLWDS_ContentCache> cache;  // made by the test that uses it
  lw::SLWDisplayCorrection correction;
  int wire[2] = {-1, -1};
};

// Activation opens both remote displays that have entries (one state per valid entry, the level
// of the creator), sends the grid and the edge blend, and the first render sends the render
// state; the remote display without entries gets nothing. Closing sends per valid entry a 1 / 0
// and a level-0 state.
TEST_F(NetCorrectionTest, OpenGridBlendRenderStateAndCloseAreSentByteForByte) {
  int error = 0;
  CLWPA_LWNetCorrection* agent = Start(4, -1, &error);
  ASSERT_NE(agent, nullptr) << error;
  std::vector<Delivery> sent = Deliveries();
  ASSERT_EQ(sent.size(), 8u);
  for (const Delivery& d : sent) {
    EXPECT_EQ(d.sender, agent->entityId);
    EXPECT_EQ(d.slot, -1);
  }
  for (int i = 0; i < 2; ++i) {
    const Delivery& open = sent[i];
    ExpectAimedAt(open, i == 0, 4, 0);
    EXPECT_EQ(open.message.size(), 16u + 428u);
    EXPECT_EQ(open.State(0, 348), 0) << "entry states carry no second target word";
    EXPECT_EQ(open.State(0, 352), i == 0 ? 5 : 7) << "the entry's id";
    EXPECT_EQ(open.State(0, 356), 4) << "the level";
    EXPECT_FLOAT_EQ(open.StateFloat(0, 368), 1.0f) << "default colour factors";
  }
  lw::SLWWarpGrid published;
  {
    CLWDataSet* own = agent->pOwnLink->pDataSet;
    SLWDataSetHold hold(own, false, owner.get(), kWait);
    ASSERT_EQ(own->ReadLocked(owner.get(), kChannelWarpGrid, &published), 1);
  }
  ASSERT_EQ(published.points.count, 9);
  std::vector<uint8_t> grid(lw::WarpGridTransferSize(&published));
  uint8_t* cursor = grid.data();
  ASSERT_EQ(lw::WarpGridToMemory(&cursor, grid.data() + grid.size(), &published), 1);
  for (int i = 0; i < 2; ++i) {
    const Delivery& d = sent[2 + i];
    ExpectAimedAt(d, i == 0, 3, 0);
    EXPECT_EQ(d.State(0, 348), i == 0 ? 21 : 22);
    EXPECT_EQ(d.State(0, 352), i == 0 ? 11 : 12);
    EXPECT_EQ(d.State(0, 424), static_cast<int32_t>(grid.size()));
    EXPECT_EQ(d.Payload(1), grid) << "the grid as the own data set has it";
  }
  for (int i = 0; i < 2; ++i) {
    const Delivery& d = sent[4 + i];
    ExpectAimedAt(d, i == 0, 6, 0);
    EXPECT_EQ(d.State(0, 424), 16);
    const std::vector<uint8_t> blend = d.Payload(1);
    ASSERT_EQ(blend.size(), 16u);
    lw::SLWEdgeBlend got{};
    std::memcpy(&got, blend.data(), 16);
    EXPECT_EQ(got.bAvailable, 1);
    EXPECT_FLOAT_EQ(got.gradient, 0.3f);
  }
  for (int i = 0; i < 2; ++i) {
    const Delivery& d = sent[6 + i];
    ExpectAimedAt(d, i == 0, 1, 4);
    EXPECT_EQ(d.message.size(), 16u + 428u);
    EXPECT_EQ(d.State(0, 360), 0x11) << "the render flags in force";
    EXPECT_EQ(d.State(0, 364), 1) << "keep-ratio";
    EXPECT_FLOAT_EQ(d.StateFloat(0, 368), 0.8f);
  }

  ASSERT_EQ(scheduler->processAgents.StopAll(kWait), 1);
  sent = Deliveries();
  ASSERT_EQ(sent.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const Delivery& close = sent[i];
    ExpectAimedAt(close, i == 0, 1, 0, 2);
    EXPECT_EQ(close.message.size(), 16u + 856u);
    EXPECT_EQ(close.State(0, 352), i == 0 ? 5 : 7);
    EXPECT_EQ(close.State(1, 80), 4);
    EXPECT_EQ(close.State(1, 352), i == 0 ? 5 : 7);
    EXPECT_EQ(close.State(1, 356), 0) << "level 0 closes";
  }
}

// Each frame goes to both remote displays in a free send slot (1 / 6, its descriptor and bytes);
// with both slots busy the newest frame waits until message 90 frees a slot.
TEST_F(NetCorrectionTest, FramesGoOutInTwoSendSlotsFreedByMessage90) {
  int error = 0;
  CLWPA_LWNetCorrection* agent = Start(3, source.entityId, &error);
  ASSERT_NE(agent, nullptr) << error;
  ASSERT_EQ(Deliveries().size(), 8u) << "open, grid, blend, render state";
  // Slots that were never used, and a frame whose plane is shorter than its descriptor says.
  for (const intptr_t slot : {0, 1, 7, -1}) {
    ASSERT_EQ(CLWAgent::PostMessage(agent, kNetCorrMsgSlotDone, slot, nullptr, kWait), 1);
  }
  {
    SLWDataSetHold hold(&source, true, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    SolidFrame(&source.image, 0x66, 0x66, 0x66);
    source.image.desc.Height = 48;
    hold.Unlock(true);
  }
  Settle(agent);
  EXPECT_TRUE(Deliveries().empty());
  EXPECT_EQ(agent->sendSlots[0] + agent->sendSlots[1], 0);
  struct Step {
    uint8_t red;
    int32_t slot;  // -1: nothing sent
  };
  for (const Step& step : {Step{0x10, 0}, Step{0x20, 1}, Step{0x30, -1}}) {
    PublishFrame(step.red, 0x40, 0x50);
    Settle(agent);
    const std::vector<Delivery> sent = Deliveries();
    if (step.slot < 0) {
      EXPECT_TRUE(sent.empty()) << "both slots are busy";
      continue;
    }
    ASSERT_EQ(sent.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      const Delivery& d = sent[i];
      ExpectAimedAt(d, i == 0, 1, 6);
      EXPECT_EQ(d.slot, step.slot);
      EXPECT_EQ(d.State(0, 360), 0x11);
      EXPECT_EQ(d.State(0, 412), 0) << "tShow";
      EXPECT_EQ(d.State(0, 424), 128 + 32 * 24 * 4);
      const std::vector<uint8_t> payload = d.Payload(1);
      ASSERT_EQ(payload.size(), 128u + 32u * 24u * 4u);
      lw::SLWImageDesc desc;
      std::memcpy(&desc, payload.data(), sizeof(desc));
      EXPECT_EQ(desc.Width, 32);
      EXPECT_EQ(desc.Height, 24);
      EXPECT_EQ(payload[128 + 2], step.red) << "the frame's bytes (BGRA)";
    }
    EXPECT_EQ(agent->sendSlots[step.slot], 2) << "one per message";
  }
  // The controller handled slot 0's two requests: the waiting frame goes out in it.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(CLWAgent::PostMessage(agent, kNetCorrMsgSlotDone, 0, nullptr, kWait), 1);
    Settle(agent);
    const std::vector<Delivery> sent = Deliveries();
    if (i == 0) {
      EXPECT_TRUE(sent.empty()) << "one request of the slot is still out";
      continue;
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].slot, 0);
    EXPECT_EQ(sent[0].Payload(1)[128 + 2], 0x30);
  }
  EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_PRESENTER_SOURCE, 3)) << "one per notified frame";
}

// With the content cache as the source, its frame due on the stopwatch goes out when the cache
// tells of a new frame (message 72).
TEST_F(NetCorrectionTest, TheContentCachesFrameGoesOut) {
  ASSERT_EQ(lw::RegisterContentCacheStore(), 1);
  cache = std::make_unique<CLWDS_ContentCache>();
  AddDataSet(cache.get(), kDataSetNameContentCache);
  ASSERT_NO_FATAL_FAILURE(
      correction_testing::PlantCacheEntry(cache.get(), &control, owner.get(), 7));
  int error = 0;
  CLWPA_LWNetCorrection* agent = Start(4, cache->entityId, &error);
  ASSERT_NE(agent, nullptr) << error;
  EXPECT_EQ(agent->bCacheRegistered, 1);
  ASSERT_EQ(Deliveries().size(), 8u);
  lw::SLWStopwatch stopwatch;
  int64_t now = 0;
  stopwatch.Read(&now);
  lw::SLWImage frame;
  for (const uint8_t red : {0x21, 0x42}) {
    SolidFrame(&frame, red, 0, 0);
    const int64_t age = red == 0x21 ? 20'000'000 : 10'000'000;
    ASSERT_NO_FATAL_FAILURE(correction_testing::WriteCacheFrame(cache.get(), owner.get(), 7, &frame,
                                                                static_cast<uint64_t>(now - age)));
  }
  Settle(agent);
  const std::vector<Delivery> sent = Deliveries();
  ASSERT_GE(sent.size(), 2u);
  const Delivery& last = sent.back();
  ExpectAimedAt(last, false, 1, 6);
  EXPECT_EQ(last.Payload(1)[128 + 2], 0x42) << "the newer frame is the one due";
}

// A control change of the flags and tShow sends kind 5 to both remote displays and the render
// state after the re-render; the change is written back into the control data set.
TEST_F(NetCorrectionTest, AControlChangeSendsTheFlagsAndIsWrittenBack) {
  int error = 0;
  CLWPA_LWNetCorrection* agent = Start(4, -1, &error);
  ASSERT_NE(agent, nullptr) << error;
  Deliveries();
  lw::SLWCorrectionRenderParam param = correction.renderParam;
  param.fFeatures = 0x13;
  param.fFeaturesAvail = 0x13;
  param.tMode = 3;
  {
    SLWDataSetHold hold(&control, true, owner.get(), kWait);
    ASSERT_EQ(control.WriteLocked(owner.get(), kChannelRenderParam, &param), 1);
    hold.Unlock(true);
  }
  // The change asks for a render (message 72), queued behind the first round trip.
  Settle(agent);
  Settle(agent);
  const std::vector<Delivery> sent = Deliveries();
  ASSERT_EQ(sent.size(), 4u) << "kind 5, then the re-render's state";
  for (int i = 0; i < 2; ++i) {
    ExpectAimedAt(sent[i], i == 0, 5, 0);
    EXPECT_EQ(sent[i].State(0, 360), 0x13) << "the new mask";
    EXPECT_EQ(sent[i].State(0, 412), 3);
    ExpectAimedAt(sent[2 + i], i == 0, 1, 4);
  }
  EXPECT_EQ(agent->correction.grid.bPrjAlignedWS, 1) << "0x02 came into force";
  EXPECT_EQ(Settle(agent), 1);
  lw::SLWDisplayCorrection stored;
  {
    SLWDataSetHold hold(&control, false, owner.get(), kWait);
    ASSERT_EQ(control.ReadLocked(owner.get(), kChannelDisplayCorrection, &stored), 1);
  }
  EXPECT_NE(stored.iWord0 & kNetChangedFlags, 0);
  EXPECT_EQ(stored.renderParam.fFeaturesAvail, 0x13u);
  EXPECT_EQ(stored.grid.bPrjAlignedWS, 1);
  lw::SLWDisplayCorrection::Clear(&stored);
}

// Activation refuses: no remote displays, a level other than 0, 3 and 4, a source that is not
// there. Nothing reaches the controller.
TEST_F(NetCorrectionTest, ActivationRefusesWhatItCannotSendAndSendsNothing) {
  struct Case {
    const char* what;
    int32_t level;
    int32_t sourceId;
    bool remotes;
  };
  const Case cases[] = {{"level 2", 2, -1, true},
                        {"level 5", 5, -1, true},
                        {"a source that is not there", 3, 99999, true},
                        {"no remote displays", 4, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.remotes) lw::SLWDisplayCorrection::Clear(&correction);
    int error = 0;
    EXPECT_EQ(Start(c.level, c.sourceId, &error), nullptr);
    EXPECT_TRUE(Deliveries().empty());
    ASSERT_EQ(scheduler->processAgents.StopAll(kWait), 1);
    EXPECT_TRUE(Deliveries().empty()) << "nothing to close";
  }
  // Without a network data set nothing is made.
  CLWPAP_LWNetCorrection p;
  p.idRemoteSet = control.entityId;
  CLWAgent* agent = nullptr;
  int error = 0;
  EXPECT_NE(scheduler->CreateNetCorrectionAgent("PA_LWCORR_SC", &p, &agent, &error), 1);
  EXPECT_EQ(error, kErrNetBadRequest);
}

// Entries in memory form, read back one after the other.
std::vector<int32_t> EntryIds(const std::vector<uint8_t>& payload, std::vector<float>* reds) {
  std::vector<int32_t> ids;
  const uint8_t* cursor = payload.data();
  const uint8_t* end = payload.data() + payload.size();
  while (cursor < end) {
    lw::SLWMaskLayer entry;
    if (lw::ReadCorrectionEntry(&cursor, end, &entry) != 1) break;
    ids.push_back(entry.displayId);
    if (reds != nullptr) reds->push_back(entry.color[0]);
  }
  return ids;
}

// The network calibration's adjustment (test-image mode, interaction type 35) on real threads:
// each member the front end changes goes to the remote displays as its message, byte for byte,
// and marks the change word; next ends the agent done with the display correction written back.
TEST_F(NetCorrectionTest, TheAdjustmentsMembersGoToTheRemoteDisplaysAndAreWrittenBack) {
  CLWIA_GUITransceiver* relay = nullptr;
  CLWPA_LWNetCorrection* agent = StartWithRelay(true, &relay);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->LoadStep(), 2) << "the adjustment is open";
  ASSERT_EQ(Deliveries().size(), 8u) << "open, grid, blend, render state";

  // Member 0: the centre point moved. Kind 3 to both remote displays with the grid the own data
  // set now publishes.
  lw::SLWWarpGrid edited;
  lw::SLWWarpGrid::Assign(&edited, &agent->correction.grid);
  edited.points.data[4].Position.X = 0.2f;
  lw::SLWUMA_GUICtrlData gridBlock;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&gridBlock, 7, nullptr, 0), 1);
  ASSERT_EQ(lw::WarpGridToCtrlData(&gridBlock, &edited), 1);
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, {{0, &gridBlock}}));
  Settle(agent);
  gridBlock.Free();
  lw::SLWWarpGrid published;
  {
    CLWDataSet* own = agent->pOwnLink->pDataSet;
    SLWDataSetHold hold(own, false, owner.get(), kWait);
    ASSERT_EQ(own->ReadLocked(owner.get(), kChannelWarpGrid, &published), 1);
  }
  EXPECT_NEAR(published.points.data[4].Position.X, 0.2f, 1e-5);
  EXPECT_EQ(published.bVolatileState, 1) << "a GUI edit is in progress";
  std::vector<uint8_t> grid(lw::WarpGridTransferSize(&published));
  uint8_t* cursor = grid.data();
  ASSERT_EQ(lw::WarpGridToMemory(&cursor, grid.data() + grid.size(), &published), 1);
  std::vector<Delivery> sent = Deliveries();
  ASSERT_EQ(sent.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    ExpectAimedAt(sent[i], i == 0, 3, 0);
    EXPECT_EQ(sent[i].Payload(1), grid);
  }

  // Members 2 and 3: the colour sliders (kind 5 with the new red) and the blend (kind 6).
  lw::SLWCorrectionRenderParam sliders = agent->correction.renderParam;
  sliders.colorFactors.red = 0.5f;
  lw::SLWUMA_GUICtrlData colour;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&colour, lw::kColorSliderCtrlType, nullptr, 0), 1);
  ASSERT_EQ(lw::ColorAdjustToCtrlData(&sliders, &colour), 1);
  lw::SLWUMA_GUICtrlData blend;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&blend, 17, nullptr, 0), 1);
  const lw::SLWEdgeBlend wanted{1, 0.3f, 1.0f, 2.0f};
  ASSERT_EQ(lw::EdgeBlendToCtrlData(&blend, &wanted), 1);
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, {{2, &colour}, {3, &blend}}));
  Settle(agent);
  colour.Free();
  blend.Free();
  sent = Deliveries();
  ASSERT_EQ(sent.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    ExpectAimedAt(sent[i], i == 0, 5, 0);
    EXPECT_NEAR(sent[i].StateFloat(0, 368), 0.5f, 1e-3) << "red";
    ExpectAimedAt(sent[2 + i], i == 0, 6, 0);
    lw::SLWEdgeBlend got{};
    ASSERT_EQ(sent[2 + i].Payload(1).size(), 16u);
    std::memcpy(&got, sent[2 + i].Payload(1).data(), 16);
    EXPECT_NEAR(got.plateau, 0.3f, 1e-5);
    EXPECT_NEAR(got.gamma, 2.0f, 1e-5);
  }

  // Member 4: both of CORE_A's entries change colour. One message to CORE_A with a state per
  // entry (aimed at the entry) and both entries in memory form; CORE_B's entry is unchanged.
  namespace ct = lw::correction_testing;
  ct::ChangeBlock entries({{5, "CORE_A", lw::kLayerChangedColor, {0.25f, 1, 1, 1}, 0, {}},
                           {6, "CORE_A", lw::kLayerChangedColor, {0.75f, 1, 1, 1}, 0, {}}});
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, {{4, entries.get()}}));
  Settle(agent);
  sent = Deliveries();
  ASSERT_EQ(sent.size(), 1u) << "grouped by remote display";
  const Delivery& d = sent[0];
  EXPECT_EQ(d.core, "CORE_A");
  ASSERT_EQ(d.Word(12), 2) << "one state per entry";
  std::vector<float> reds;
  EXPECT_EQ(EntryIds(d.Payload(2), &reds), (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(reds, (std::vector<float>{0.25f, 0.75f}));
  int32_t sizes = 0;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(d.State(i, 80), 7);
    EXPECT_EQ(d.State(i, 348), 0) << "aimed at the entry";
    EXPECT_EQ(d.State(i, 352), 5 + i);
    sizes += d.State(i, 424);
  }
  EXPECT_EQ(sizes, static_cast<int32_t>(d.Payload(2).size()));
  EXPECT_EQ(agent->correction.corrections.head->changeBits, 0u) << "committed";

  // Member 5 holds the render switches in test-image mode: 0x02 switched on runs the control
  // change (kind 5 with the new mask).
  lw::SLWCorrectionRenderParam switches = agent->correction.renderParam;
  switches.fFeaturesAvail = 0x13;
  lw::SLWUMA_GUICtrlData flags;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&flags, lw::kColorSwitchCtrlType, nullptr, 0), 1);
  ASSERT_EQ(lw::ColorAdjustToCtrlData(&switches, &flags), 1);
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, {{5, &flags}}));
  Settle(agent);
  flags.Free();
  sent = Deliveries();
  ASSERT_EQ(sent.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    ExpectAimedAt(sent[i], i == 0, 5, 0);
    EXPECT_EQ(sent[i].State(0, 360), 0x13);
  }
  EXPECT_EQ(agent->correction.grid.bPrjAlignedWS, 1) << "0x02 came into force";

  // Next ends the agent done (44), the display correction with every change in the control
  // data set.
  ASSERT_NO_FATAL_FAILURE(Answer(relay, LW_NOTIFY_NEXT));
  ASSERT_TRUE(Ended(agent, 44));
  lw::SLWDisplayCorrection stored;
  {
    SLWDataSetHold hold(&control, false, owner.get(), kWait);
    ASSERT_EQ(control.ReadLocked(owner.get(), kChannelDisplayCorrection, &stored), 1);
  }
  EXPECT_EQ(stored.iWord0, kNetChangedGrid | kNetChangedFlags | kNetChangedColour |
                               kNetChangedBlend | kNetChangedEntries);
  EXPECT_NEAR(stored.grid.points.data[4].Position.X, 0.2f, 1e-5);
  EXPECT_NEAR(stored.renderParam.colorFactors.red, 0.5f, 1e-3);
  EXPECT_NEAR(stored.compound.EdgeBlend.plateau, 0.3f, 1e-5);
  ASSERT_NE(stored.corrections.head, nullptr);
  EXPECT_EQ(stored.corrections.head->color[0], 0.25f);
  lw::SLWDisplayCorrection::Clear(&stored);
}

// As the presenter makes it (no test image) member 5 holds the mask layers: a drawn mask goes to
// the remote displays of the entry's kind (kind 8, the entry in memory form with its mask) and
// into the big-data list; back in the adjustment ends the agent failed.
TEST_F(NetCorrectionTest, AMaskLayerGoesToTheRemoteDisplaysOfItsKind) {
  CLWIA_GUITransceiver* relay = nullptr;
  CLWPA_LWNetCorrection* agent = StartWithRelay(false, &relay);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(Deliveries().size(), 8u);
  namespace ct = lw::correction_testing;
  const ct::Bytes dib = ct::MakeDib(16, 8, 3);
  ct::ChangeBlock mask({{9,
                         "",
                         lw::kLayerChangedMask,
                         {1, 1, 1, 1},
                         0,
                         ct::MaskBlob(lw::kMaskCtrlData, 0, dib, {})}});
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, {{5, mask.get()}}));
  Settle(agent);
  const std::vector<Delivery> sent = Deliveries();
  ASSERT_EQ(sent.size(), 1u) << "CORE_A's second target word is the entry's kind";
  ExpectAimedAt(sent[0], true, 8, 0);
  EXPECT_EQ(sent[0].State(0, 348), 21);
  const std::vector<uint8_t> payload = sent[0].Payload(1);
  EXPECT_EQ(sent[0].State(0, 424), static_cast<int32_t>(payload.size()));
  lw::SLWMaskLayer entry;
  const uint8_t* cursor = payload.data();
  ASSERT_EQ(lw::ReadCorrectionEntry(&cursor, payload.data() + payload.size(), &entry), 1);
  EXPECT_EQ(entry.displayId, 9);
  EXPECT_EQ(entry.mask.MaskBmp.desc.Width, 16) << "the drawn mask";
  EXPECT_NE(agent->correction.iWord0 & kNetChangedMask, 0);
  {
    CLWDataSet* big = agent->pBigDataLink->pDataSet;
    SLWDataSetHold hold(big, false, owner.get(), kWait);
    lw::SLWMaskLayerList* list = nullptr;
    ASSERT_EQ(big->ReadLocked(owner.get(), kChannelBigDataEntriesAddress, &list), 1);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->head, nullptr);
    EXPECT_EQ(list->head->mask.MaskBmp.desc.Width, 16);
  }
  ASSERT_NO_FATAL_FAILURE(Answer(relay, LW_NOTIFY_BACK));
  EXPECT_TRUE(Ended(agent, 45));
  EXPECT_EQ(agent->exitCode, kErrInteractionBack) << "back at step 2";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
