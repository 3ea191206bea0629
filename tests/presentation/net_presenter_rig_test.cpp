// The network presenter with the core linked in and the default rig active: asked for through
// a behaviour request as a master's link asks for it, then fed presentation messages as the
// network receiver hands them over (synchronous message 37, answered once applied).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <opencv2/core.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_agent.h"
#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/display_table.h"
#include "core/network/link/nci_compound_changes.h"
#include "core/network/services/net_test_support.h"
#include "core/network/services/network_services.h"
#include "core/presentation/net_presenter.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "tests/core_library_test_support.h"
#include "tests/single_calibration/rig_calibration_test.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kWait = 20'000;  // ms; only reached when something is broken

class NetPresenterOnTheRig : public RigCalibrationTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterNetPresenterClass(), 1);
    StartOn(lwos::rig::DefaultRig());
    ASSERT_NO_FATAL_FAILURE(agent_ = AskForPresenter());
  }

  // A network presenter asked for as a master's link asks for it: one whose id is none of
  // excluded (waited for while the root scheduler still serves a request before it). The ids
  // are taken while their presenters live: the root scheduler destroys a presenter it stops, and
  // the next one may be made at the same address.
  CLWAgent* AskForPresenter(std::initializer_list<int32_t> excluded = {}) {
    SLWUMA_BehaviourRequest request;
    request.category = 2;
    request.code = kNetPresenterRequestCode;
    int err = 0;
    EXPECT_GE(LWBehaviourRequest(request, &err, 1, kWait), 0) << err;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    do {
      AgentIdArray ids;
      EXPECT_EQ(lw::GlobalCoreRuntime->agentRegistry.ListByType(kNetPresenterAgentType, &ids,
                                                                 kWait, &err),
                1)
          << err;
      for (int32_t i = 0; i < ids.count; ++i) {
        if (std::find(excluded.begin(), excluded.end(), ids.data[i]) != excluded.end()) continue;
        CLWAgent* agent = lw::GlobalCoreRuntime->agentRegistry.FindById(ids.data[i], kWait, &err);
        if (agent != nullptr) return agent;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "no network presenter";
    return nullptr;
  }

  // The stop of a presenter (category 3), posted and not waited for, as a master's link posts
  // it; the request's result.
  static int PostStop(int32_t id) {
    SLWUMA_BehaviourRequest stop;
    stop.category = 3;
    stop.code = kNetPresenterRequestCode;
    stop.target = id;
    int err = 0;
    const int posted = LWBehaviourRequest(stop, &err, 0, kWait);
    EXPECT_EQ(err, 0);
    return posted;
  }

  // One message 37 as the network receiver sends it; the completion's result.
  int32_t Send(std::vector<uint8_t> bytes) { return SendTo(agent_, std::move(bytes)); }
  int32_t SendTo(CLWAgent* agent, std::vector<uint8_t> bytes) {
    lw::SLWCompletion completion;
    EXPECT_EQ(completion.Create(nullptr), 1);
    completion.payload = bytes.data();
    completion.payloadSize = static_cast<uint32_t>(bytes.size());
    completion.timeout = kWait;
    int err = 0;
    EXPECT_EQ(CLWAgent::PostMessage(agent, kNetPresenterMsgPresentation,
                                    reinterpret_cast<intptr_t>(&completion), &err, kWait),
              1)
        << err;
    return completion.result;
  }

  static std::vector<uint8_t> LinkMessage(const std::vector<std::pair<int32_t, int32_t>>& links) {
    std::vector<uint8_t> bytes = Header(static_cast<uint32_t>(links.size()), 0);
    for (const auto& [number, link] : links) {
      SLWNetLinkRequest request{};
      request.number = number;
      request.kind = kNetDisplayOwn;
      request.operation = 1;
      request.bLink = link;
      const auto* p = reinterpret_cast<const uint8_t*>(&request);
      bytes.insert(bytes.end(), p, p + sizeof(request));
    }
    return bytes;
  }

  // A content record for this PC's displays (number -1: every one).
  static lw::SLWNetCorrectionState Record(int32_t type, int32_t number) {
    lw::SLWNetCorrectionState r;
    r.tCommand = type;
    r.iValue1 = kNetDisplayOwn;
    r.iValue2 = number;
    return r;
  }
  static lw::SLWNetCorrectionState SlotRecord(int32_t number, int32_t contentKind) {
    lw::SLWNetCorrectionState r = Record(kNetRecordSlot, number);
    r.iCommandParam = contentKind;
    return r;
  }
  static std::vector<uint8_t> RecordMessage(const std::vector<lw::SLWNetCorrectionState>& records) {
    std::vector<uint8_t> bytes = Header(0, static_cast<uint32_t>(records.size()));
    for (const lw::SLWNetCorrectionState& r : records) {
      const auto* p = reinterpret_cast<const uint8_t*>(&r);
      bytes.insert(bytes.end(), p, p + sizeof(r));
    }
    return bytes;
  }

  // Links the displays, each served with its own message 75 before the next message 37 is
  // answered.
  void LinkDisplays(const std::vector<std::pair<int32_t, int32_t>>& links,
                    CLWAgent* agent = nullptr) {
    if (agent == nullptr) agent = agent_;
    ASSERT_EQ(SendTo(agent, LinkMessage(links)), 1);
    for (size_t i = 0; i < links.size(); ++i) ASSERT_EQ(SendTo(agent, Header(0, 0)), 1);
  }

  const SLWDisplayDesc* Entry(int32_t number) const {
    for (const SLWDisplayDesc& d : Presenter()->displayList) {
      if (d.number == number && d.kind == kNetDisplayOwn) return &d;
    }
    return nullptr;
  }
  CLWSA_NetPresenter* Presenter() const { return static_cast<CLWSA_NetPresenter*>(agent_); }

  // Member 1 of the interaction as a front end or a remote core reads it.
  std::vector<SLWDisplayDesc> PublishedList() {
    lw::SLWUMA_GUICtrlData block{};
    int err = 0;
    EXPECT_EQ(LWGetInteractData(block, Presenter()->iInteraction, 1, &err, kWait), 1) << err;
    std::vector<SLWDisplayDesc> list;
    int32_t init[2] = {-1, -1};
    if (block.initBuffer != nullptr && block.initSize >= sizeof(init)) {
      std::memcpy(init, block.initBuffer, sizeof(init));
    }
    EXPECT_EQ(block.type, 34);
    EXPECT_EQ(static_cast<size_t>(init[1]) * sizeof(SLWDisplayDesc), block.workSize);
    if (block.workBuffer != nullptr) {
      list.resize(block.workSize / sizeof(SLWDisplayDesc));
      std::memcpy(list.data(), block.workBuffer, list.size() * sizeof(SLWDisplayDesc));
    }
    lw::FreeGUICtrlData(&block);
    return list;
  }

  // The projector's next frame that shows() accepts; empty when none came within the wait.
  cv::Mat WaitFor(size_t projector, const std::function<bool(const cv::Mat&)>& shows) {
    return rig_->WaitForPresented(projector, shows, std::chrono::milliseconds(kWait));
  }

  static std::vector<uint8_t> Header(uint32_t links, uint32_t records) {
    std::vector<uint8_t> bytes(16, 0);
    const int32_t code = kNetPresenterRequestCode;
    std::memcpy(bytes.data(), &code, 4);
    std::memcpy(bytes.data() + 8, &links, 4);
    std::memcpy(bytes.data() + 12, &records, 4);
    return bytes;
  }

  // Whether the presenter lists the super compound (read as the interaction publishes it: the
  // presenter's own list is its thread's), asked again until it does or the wait ends. The root
  // scheduler tells the presenter of new compounds.
  bool ListsSuperCompound(int32_t super) {
    const auto listed = [&] {
      for (const SLWDisplayDesc& d : PublishedList()) {
        if (d.kind == kNetDisplaySuperCompound && d.number == super) return true;
      }
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (Send(Header(0, 0)) == 1 && !listed() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return listed();
  }
  // As the master's presenter assigns them: the displays and the super compound in one message.
  static std::vector<uint8_t> SuperCompoundLinks(const std::vector<int32_t>& displays,
                                                 int32_t super) {
    std::vector<uint8_t> links = LinkMessage({{displays[0], 1}, {displays[1], 1}});
    SLWNetLinkRequest compound{};
    compound.number = super;
    compound.kind = kNetDisplaySuperCompound;
    compound.operation = 1;
    compound.bLink = 1;
    const auto* l = reinterpret_cast<const uint8_t*>(&compound);
    links.insert(links.end(), l, l + sizeof compound);
    const uint32_t count = 3;
    std::memcpy(links.data() + 8, &count, 4);
    return links;
  }
  // The displays opened in the super compound's content (view mode 4): the records, the message.
  static std::vector<lw::SLWNetCorrectionState> SuperContentLevels(
      const std::vector<int32_t>& displays) {
    std::vector<lw::SLWNetCorrectionState> open;
    for (const int32_t number : displays) {
      lw::SLWNetCorrectionState level = Record(kNetRecordViewMode, number);
      level.iValue3 = 4;
      open.push_back(level);
    }
    return open;
  }
  static std::vector<uint8_t> OpenInSuperContent(const std::vector<int32_t>& displays) {
    return RecordMessage(SuperContentLevels(displays));
  }
  // A 64 x 18 picture of one grey level behind its descriptor, and the super compound's record
  // that carries it inline.
  static std::vector<uint8_t> Picture(uint8_t level) {
    lw::SLWImageDesc desc;
    EXPECT_EQ(lw::SLWImageDesc::Set(&desc, "", 64, 18, 0, 1, 0, 0, 0), 1);
    std::vector<uint8_t> picture(sizeof(desc) + static_cast<size_t>(desc.BytPerBm), level);
    std::memcpy(picture.data(), &desc, sizeof(desc));
    return picture;
  }
  static lw::SLWNetCorrectionState PictureRecord(int32_t super, size_t size) {
    lw::SLWNetCorrectionState frame = SlotRecord(super, kNetContentInline);
    frame.iValue1 = kNetDisplaySuperCompound;
    frame.iWord424 = static_cast<int32_t>(size);
    return frame;
  }
  static std::vector<uint8_t> PictureMessage(int32_t super, uint8_t level) {
    const std::vector<uint8_t> picture = Picture(level);
    std::vector<uint8_t> message = RecordMessage({PictureRecord(super, picture.size())});
    message.insert(message.end(), picture.begin(), picture.end());
    return message;
  }

  CLWAgent* agent_ = nullptr;
};

TEST_F(NetPresenterOnTheRig, OffersTheRigsDisplaysAndAnswersEveryMessageOnceApplied) {
  // The answer to an empty message comes after the start: the list is built by then.
  EXPECT_EQ(Send(Header(0, 0)), 1);
  auto* presenter = static_cast<CLWSA_NetPresenter*>(agent_);
  EXPECT_EQ(presenter->LoadStep(), 1) << "starts " << presenter->starts;
  ASSERT_FALSE(presenter->displayList.empty());
  for (const SLWDisplayDesc& d : presenter->displayList) {
    EXPECT_EQ(d.requestCode, kNetPresenterRequestCode);
    EXPECT_EQ(d.agentId, presenter->entityId);
    EXPECT_EQ(d.kind, kNetDisplayOwn);
    EXPECT_GT(d.width, 0);
  }

  // The interaction carries the list as member 1.
  const std::vector<SLWDisplayDesc> published = PublishedList();
  ASSERT_EQ(published.size(), presenter->displayList.size());
  for (size_t i = 0; i < published.size(); ++i) {
    EXPECT_EQ(std::memcmp(&published[i], &presenter->displayList[i], sizeof(SLWDisplayDesc)), 0);
  }

  // A count past the payload is refused whole.
  EXPECT_EQ(Send(Header(0, 1000)), -1);
  EXPECT_EQ(Send(Header(0, 0)), 1);
}

// The green level of a frame's centre, or of the point at (fx, fy) of its size.
int GreenAt(const cv::Mat& frame, double fx = 0.5, double fy = 0.5) {
  return frame.at<cv::Vec4b>(static_cast<int>(frame.rows * fy), static_cast<int>(frame.cols * fx))[1];
}
bool ShowsWhite(const cv::Mat& frame) {
  return GreenAt(frame) > 240 && GreenAt(frame, 0.1, 0.1) > 240;
}
bool ShowsBlack(const cv::Mat& frame) {
  return GreenAt(frame) < 16 && GreenAt(frame, 0.1, 0.1) < 16;
}
// The checkerboard: 16 squares a side, the top-left one lit, so the square to its right is dark.
bool ShowsCheckerboard(const cv::Mat& frame) {
  const double square = 1.0 / 16;
  return GreenAt(frame, square / 2, square / 2) > 240 &&
         GreenAt(frame, square * 1.5, square / 2) < 16 &&
         GreenAt(frame, square * 1.5, square * 1.5) > 240;
}

TEST_F(NetPresenterOnTheRig, LinkedDisplaysShowTheMastersPicturesUntilUnlinked) {
  ASSERT_EQ(Send(Header(0, 0)), 1);
  CLWSA_NetPresenter* presenter = Presenter();
  ASSERT_EQ(presenter->displayList.size(), 2u);
  const int32_t first = presenter->displayList[0].number;
  const int32_t second = presenter->displayList[1].number;
  LinkDisplays({{first, 1}, {second, 1}});
  for (const int32_t number : {first, second}) {
    const SLWDisplayDesc* entry = Entry(number);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bLinked, 1) << number;
    EXPECT_EQ(entry->linkState, kNetClientActive) << number;
  }
  ASSERT_EQ(presenter->content.clients.size(), 2u);
  for (const SLWDisplayDesc& d : PublishedList()) {
    EXPECT_EQ(d.bLinked, 1);
    EXPECT_EQ(d.linkState, kNetClientActive);
  }
  const int32_t outputAgent = presenter->content.clients[1].idOutputAgent;
  EXPECT_GE(outputAgent, 0);
  EXPECT_NE(outputAgent, presenter->content.clients[0].idOutputAgent);

  // What the outputs show, one entry for each, as the network receiver asks for it.
  lw::SLWDisplayContentEntryArray info;
  lw::SLWCompletion asked;
  ASSERT_EQ(asked.Create(nullptr), 1);
  asked.payload = &info;
  asked.timeout = kWait;
  ASSERT_EQ(CLWAgent::PostMessage(agent_, kNetPresenterMsgContentInfo,
                                  reinterpret_cast<intptr_t>(&asked), nullptr, kWait),
            1);
  EXPECT_EQ(asked.result, 1);
  EXPECT_EQ(info.count, 2);

  // One picture for every display of this PC; until then they show nothing.
  EXPECT_FALSE(WaitFor(1, ShowsBlack).empty()) << "a picture before the master sent one";
  ASSERT_EQ(Send(RecordMessage({SlotRecord(-1, kNetContentWhite)})), 1);
  EXPECT_FALSE(WaitFor(0, ShowsWhite).empty()) << "the first display shows no white";
  EXPECT_FALSE(WaitFor(1, ShowsWhite).empty()) << "the second display shows no white";

  // A picture for one display leaves the other as it was.
  ASSERT_EQ(Send(RecordMessage({SlotRecord(second, kNetContentCheckerboard)})), 1);
  EXPECT_FALSE(WaitFor(1, ShowsCheckerboard).empty()) << "no checkerboard";
  EXPECT_TRUE(ShowsWhite(rig_->LastPresented(0)));

  // A picture sent inline, in the order the master's pixels come: blue, green, red.
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "", 32, 16, 0, 1, 0, 0, 0), 1);
  std::vector<uint8_t> picture(sizeof(desc) + static_cast<size_t>(desc.BytPerBm), 0);
  std::memcpy(picture.data(), &desc, sizeof(desc));
  for (int32_t y = 0; y < desc.Height; ++y) {
    for (int32_t x = 0; x < desc.Width; ++x) {
      picture[sizeof(desc) + static_cast<size_t>(y) * desc.BytPerLn + x * 3 + 2] = 255;
    }
  }
  lw::SLWNetCorrectionState sent = SlotRecord(second, kNetContentInline);
  sent.iWord424 = static_cast<int32_t>(picture.size());
  std::vector<uint8_t> message = RecordMessage({sent});
  message.insert(message.end(), picture.begin(), picture.end());
  ASSERT_EQ(Send(message), 1);
  const cv::Mat red = WaitFor(1, [](const cv::Mat& frame) {
    const cv::Vec4b centre = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2);
    return centre[2] > 240 && centre[1] < 16 && centre[0] < 16;
  });
  EXPECT_FALSE(red.empty()) << "the inline picture is not shown";
  EXPECT_EQ(presenter->content.cache.size(), 1u);

  // Display mode 1 shows nothing on that display, whatever its slot holds.
  lw::SLWNetCorrectionState nothing = Record(kNetRecordColour, second);
  nothing.iWord412 = kNetModeNothing;
  ASSERT_EQ(Send(RecordMessage({nothing})), 1);
  EXPECT_FALSE(WaitFor(1, ShowsBlack).empty()) << "display mode 1 still shows a picture";

  // A view mode goes straight into the output's view record; a mode it does not know is left.
  lw::SLWNetCorrectionState mode = Record(kNetRecordViewMode, second);
  mode.iValue3 = 3;
  lw::SLWNetCorrectionState unknown = mode;
  unknown.iValue3 = 7;
  ASSERT_EQ(Send(RecordMessage({mode, unknown})), 1);
  EXPECT_EQ(presenter->content.clients[1].ViewMode(), 3);
  EXPECT_EQ(presenter->content.clients[0].ViewMode(), 0);

  // A mask layer for the output's own corrections, under the display's number; one that names
  // another display is left unused.
  lw::SLWMaskLayer layer;
  layer.displayId = second;
  layer.changeBits = lw::kLayerChangedMask;
  ASSERT_EQ(lw::SLWMask::Init(&layer.mask, 64, 32, 1, 1), 1);
  const auto sendLayer = [&] {
    std::vector<uint8_t> bytes(lw::CorrectionEntryMemorySize(&layer));
    uint8_t* at = bytes.data();
    EXPECT_EQ(lw::CorrectionEntryToMemory(&at, bytes.data() + bytes.size(), &layer), 1);
    lw::SLWNetCorrectionState maskRecord = Record(kNetRecordOutputMask, second);
    maskRecord.iWord424 = static_cast<int32_t>(bytes.size());
    std::vector<uint8_t> message = RecordMessage({maskRecord});
    message.insert(message.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(Send(message), 1);
  };
  sendLayer();
  const auto readLayer = [&](uint32_t* bits, int32_t* viewWidth) {
    lwbench::BenchAgent reader;
    CLWAgentCreateParam param;
    param.SetName("NET-PRESENTER-TEST-READER");
    param.entityId = 9902;
    param.core = lw::GlobalCoreRuntime;
    param.timeout = kWait;
    ASSERT_EQ(reader.Create(&param), 1);
    ASSERT_EQ(reader.Start(nullptr), 1);
    CLWDataSet* output = presenter->content.clients[1].pOutputDataSet;
    SLWDataSetHold hold(output, false, &reader, kWait);
    ASSERT_TRUE(hold.IsHeld());
    lw::SLWMaskLayerList* layers = nullptr;
    ASSERT_EQ(output->ReadLocked(&reader, kChannelCorrectionEntriesAddress, &layers), 1);
    ASSERT_NE(layers, nullptr);
    const lw::SLWMaskLayer* taken = nullptr;
    for (const lw::SLWMaskLayer* l = layers->head; l != nullptr; l = l->next) {
      if (l->displayId == second) taken = l;
    }
    ASSERT_NE(taken, nullptr) << "the output holds no layer for the display";
    *bits = taken->changeBits;
    *viewWidth = taken->mask._ViewW;
  };
  uint32_t bits = 0;
  int32_t viewWidth = 0;
  ASSERT_NO_FATAL_FAILURE(readLayer(&bits, &viewWidth));
  EXPECT_EQ(bits, lw::kLayerChangedMask);
  EXPECT_EQ(viewWidth, 64);
  layer.displayId = second + 1;
  sendLayer();
  ASSERT_NO_FATAL_FAILURE(readLayer(&bits, &viewWidth));
  EXPECT_EQ(bits, 0u);

  // Linking it again changes nothing; unlinking removes its client and its output.
  LinkDisplays({{second, 1}});
  EXPECT_EQ(presenter->content.clients.size(), 2u);
  EXPECT_EQ(presenter->content.clients[1].idOutputAgent, outputAgent);
  LinkDisplays({{second, 0}});
  ASSERT_EQ(presenter->content.clients.size(), 1u);
  EXPECT_EQ(presenter->content.clients[0].number, first);
  EXPECT_EQ(Entry(second)->bLinked, 0);
  EXPECT_EQ(Entry(second)->linkState, 0);
  int32_t index = -1;
  EXPECT_FALSE(presenter->peers.FindPeer(outputAgent, &index));
  const std::vector<SLWDisplayDesc> published = PublishedList();
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[1].bLinked, 0);
}

// This core's part of a super compound as a network calibration leaves it: a display compound
// over the rig's displays (code 17 sub-kind 14) and the super compound that takes it in
// (sub-kind 12), whose content its displays show in view mode 4. The super compound's number.
int32_t StoreSuperCompoundPart(const std::vector<int32_t>& displays) {
  constexpr const char* kCore = "RIG-CORE";
  // The receiver of those requests, whose changes the root scheduler hears of.
  lwbench::BenchAgent receiver;
  CLWAgentCreateParam param;
  param.SetName("NET-PRESENTER-TEST-RECEIVER");
  param.entityId = 9903;
  param.core = lw::GlobalCoreRuntime;
  param.timeout = kWait;
  if (receiver.Create(&param) != 1 || receiver.Start(nullptr) != 1) return -1;
  lw::SLWNciCompoundContext context;
  context.runtime = lw::GlobalCoreRuntime;
  context.identity = &receiver;
  context.ownName = kCore;
  context.wait = kWait;
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  compound->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  compound->MethDesc.tCorrGeom = 5;
  compound->CamBmp.Width = 1920;
  compound->CamBmp.Height = 540;
  for (size_t i = 0; i < displays.size(); ++i) {
    lw::SLWScatterCalibInfo& e = compound->ScatterCalibInfo[i];
    e.Reset();
    e.bSuitable = 1;
    e.tScatterCorr = 1;
    e.srcPrjInfo.resID = displays[i];
  }
  lw::SLWNciSelector in;
  in.data = reinterpret_cast<const uint8_t*>(compound.get());
  in.dataSize = sizeof *compound;
  int32_t member = -1;
  if (lw::CreateCompoundFromCompound(context, in, &member) != 0 || member < 0) return -1;

  lw::SLWCalibData super;
  super.MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  super.tmCreated = {2026, 12, 3, 30, 18, 0, 0, 0};
  if (lw::SLWWarpGrid::InitRegular(&super.VCDef, 3.5f, lw::kGridTopoRegular, 1, 3, 3) != 1) {
    return -1;
  }
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, "coverage", 8, 4, 6, 1, 0, 0, 0);
  lw::SLWImage::Create(&super.CamBmp, &desc, 1);
  lw::SLWImageDesc::Set(&desc, "display table", 1, 1, lw::LW_PF_RECORD596, 1, 0, 0, 0);
  lw::SLWImage::Create(&super.Map3DBmp, &desc, 1);
  lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&super.Map3DBmp);
  if (plane == nullptr || plane->data == nullptr) return -1;
  lw::SLWDisplayTableEntry row{};
  std::snprintf(row.szCore, sizeof row.szCore, "%s", kCore);
  row.bUsed = 1;
  row.references[0][0] = member;
  row.references[0][1] = -1;
  std::memcpy(plane->data + 4, &row, sizeof row);
  plane->state = 1;
  auto head = std::make_unique<lw::SLWCalibCompound>();
  lw::MakeCalibCompound(&super, head.get());
  const uint64_t size = lw::CalibDataMemorySize(&super);
  std::vector<uint8_t> data(sizeof *head + 4 + size);
  std::memcpy(data.data(), static_cast<const void*>(head.get()), sizeof *head);
  const auto word = static_cast<uint32_t>(size);
  std::memcpy(data.data() + sizeof *head, &word, 4);
  uint8_t* cursor = data.data() + sizeof *head + 4;
  if (lw::CalibDataToMemory(&cursor, data.data() + data.size(), &super) != 1) return -1;
  in.data = data.data();
  in.dataSize = static_cast<uint32_t>(data.size());
  int32_t number = -1;
  return lw::AddSuperCompound(context, in, &number) == 0 ? number : -1;
}

// A master presenting a super compound on this core links its displays and the super compound,
// opens the displays in the super compound's content (view mode 4) at once, before the links
// are served, and sends its pictures to the super compound: both displays show them, each
// through its own record of the compound.
TEST_F(NetPresenterOnTheRig, TheSuperCompoundsPictureShowsOnTheDisplaysOfItsMemberCompound) {
  ASSERT_EQ(Send(Header(0, 0)), 1);
  CLWSA_NetPresenter* presenter = Presenter();
  ASSERT_EQ(presenter->displayList.size(), 2u);
  const std::vector<int32_t> displays{presenter->displayList[0].number,
                                      presenter->displayList[1].number};
  const int32_t super = StoreSuperCompoundPart(displays);
  ASSERT_GE(super, 0);
  ASSERT_TRUE(ListsSuperCompound(super));

  ASSERT_EQ(Send(SuperCompoundLinks(displays, super)), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Send(Header(0, 0)), 1);
  const std::vector<uint8_t> picture = Picture(255);
  const lw::SLWNetCorrectionState frame = PictureRecord(super, picture.size());
  // The master's grid of the super compound comes with its picture.
  lw::SLWWarpGrid grid;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 16.0f / 9.0f, lw::kGridTopoRegular, 1, 2, 2), 1);
  std::vector<uint8_t> gridBytes(lw::WarpGridTransferSize(&grid));
  uint8_t* at = gridBytes.data();
  ASSERT_EQ(lw::WarpGridToMemory(&at, gridBytes.data() + gridBytes.size(), &grid), 1);
  lw::SLWNetCorrectionState gridRecord = Record(kNetRecordGridB, super);
  gridRecord.iValue1 = kNetDisplaySuperCompound;
  gridRecord.iWord424 = static_cast<int32_t>(gridBytes.size());
  std::vector<uint8_t> message = RecordMessage({gridRecord, frame});
  message.insert(message.end(), gridBytes.begin(), gridBytes.end());
  message.insert(message.end(), picture.begin(), picture.end());
  ASSERT_EQ(Send(message), 1);
  // The picture is in the super compound's data set before its displays show that content.
  ASSERT_EQ(Send(Header(0, 0)), 1);
  ASSERT_EQ(Send(OpenInSuperContent(displays)), 1);

  for (size_t projector : {0u, 1u}) {
    EXPECT_FALSE(WaitFor(projector, [](const cv::Mat& f) { return GreenAt(f) > 200; }).empty())
        << "projector " << projector << " does not show the super compound's picture";
  }
}

// A master presenting a super compound through a second presenter, where a first presenter
// showed one of its displays: that display is handed over, opened in the super compound's
// content, and shows the master's picture as the other display does.
TEST_F(NetPresenterOnTheRig, ADisplayHandedOverShowsTheSuperCompoundsPicture) {
  ASSERT_EQ(Send(Header(0, 0)), 1);
  CLWSA_NetPresenter* first = Presenter();
  ASSERT_EQ(first->displayList.size(), 2u);
  const std::vector<int32_t> displays{first->displayList[0].number, first->displayList[1].number};
  LinkDisplays({{displays[1], 1}});
  ASSERT_EQ(Send(RecordMessage({SlotRecord(displays[1], kNetContentWhite)})), 1);
  ASSERT_FALSE(WaitFor(1, ShowsWhite).empty());
  const int32_t super = StoreSuperCompoundPart(displays);
  ASSERT_GE(super, 0);
  // A master's set-up that took both displays and ended without a presentation: its presenter
  // is told to stop (the request posted, as the master's link posts it), and the presenter of
  // the presentation is asked for at once, while that one may still be stopping.
  CLWAgent* earlier = nullptr;
  ASSERT_NO_FATAL_FAILURE(earlier = AskForPresenter({agent_->entityId}));
  ASSERT_NE(earlier, nullptr);
  const int32_t earlierId = earlier->entityId;
  ASSERT_EQ(SendTo(earlier, Header(0, 0)), 1);
  LinkDisplays({{displays[0], 1}, {displays[1], 1}}, earlier);
  ASSERT_EQ(SendTo(earlier, Header(0, 0)), 1);
  EXPECT_GE(PostStop(earlierId), 0);

  CLWAgent* agent = nullptr;
  ASSERT_NO_FATAL_FAILURE(agent = AskForPresenter({agent_->entityId, earlierId}));
  ASSERT_NE(agent, nullptr);
  agent_ = agent;
  ASSERT_TRUE(ListsSuperCompound(super));
  // As the master's presenter assigns them: the displays and the super compound in one message,
  // the displays opened in its content at once, then its frames.
  ASSERT_EQ(Send(SuperCompoundLinks(displays, super)), 1);
  ASSERT_EQ(Send(OpenInSuperContent(displays)), 1);
  // Black first, so that the white the first presenter left is not taken for the master's.
  ASSERT_EQ(Send(PictureMessage(super, 0)), 1);
  for (size_t projector : {0u, 1u}) {
    EXPECT_FALSE(WaitFor(projector, [](const cv::Mat& f) { return GreenAt(f) < 50; }).empty())
        << "projector " << projector << " does not show the master's black";
  }
  // The master's white frames, sent as a master sends them, one after the other.
  const std::vector<uint8_t> message = PictureMessage(super, 255);
  const auto white = [](const cv::Mat& f) { return GreenAt(f) > 200; };
  for (size_t projector : {0u, 1u}) {
    bool shown = false;
    for (int frames = 0; frames < 100 && !shown; ++frames) {
      ASSERT_EQ(Send(message), 1);
      shown = !rig_->WaitForPresented(projector, white, std::chrono::milliseconds(200)).empty();
    }
    EXPECT_TRUE(shown) << "projector " << projector << " does not show the master's picture";
  }
}

// A still picture, sent once: the master links the displays (one of them a first presenter's,
// so handed over) and the super compound, then at once opens the displays in its content and
// brings the picture, which the super compound holds before the handed-over display is this
// presenter's. Each display shows it once its output opens that content; nothing the
// presenter writes into a display as it takes it may cover the picture, which comes only once.
TEST_F(NetPresenterOnTheRig, AStillPictureSentWithTheLinksShowsOnEveryDisplay) {
  ASSERT_EQ(Send(Header(0, 0)), 1);
  CLWSA_NetPresenter* first = Presenter();
  ASSERT_EQ(first->displayList.size(), 2u);
  const std::vector<int32_t> displays{first->displayList[0].number, first->displayList[1].number};
  // Linked by the first presenter, which shows nothing on it: its output is that presenter's.
  LinkDisplays({{displays[1], 1}});
  const int32_t super = StoreSuperCompoundPart(displays);
  ASSERT_GE(super, 0);

  CLWAgent* agent = nullptr;
  ASSERT_NO_FATAL_FAILURE(agent = AskForPresenter({agent_->entityId}));
  ASSERT_NE(agent, nullptr);
  agent_ = agent;
  ASSERT_TRUE(ListsSuperCompound(super));
  ASSERT_EQ(Send(SuperCompoundLinks(displays, super)), 1);
  // The levels and the picture in the next message, before the links are all served.
  std::vector<lw::SLWNetCorrectionState> records = SuperContentLevels(displays);
  const std::vector<uint8_t> picture = Picture(255);
  records.push_back(PictureRecord(super, picture.size()));
  std::vector<uint8_t> message = RecordMessage(records);
  message.insert(message.end(), picture.begin(), picture.end());
  ASSERT_EQ(Send(message), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Send(Header(0, 0)), 1);

  for (size_t projector : {0u, 1u}) {
    EXPECT_FALSE(WaitFor(projector, [](const cv::Mat& f) { return GreenAt(f) > 200; }).empty())
        << "projector " << projector << " does not show the master's still picture";
  }
}

// A core told to end while a master presents on it, its frames coming as fast as they are
// applied: the core ends, its last frames refused, and leaves no thread of its own.
TEST_F(NetPresenterOnTheRig, ACoreToldToEndWhileAMasterPresentsEnds) {
  ASSERT_EQ(Send(Header(0, 0)), 1);
  CLWSA_NetPresenter* presenter = Presenter();
  ASSERT_EQ(presenter->displayList.size(), 2u);
  const std::vector<int32_t> displays{presenter->displayList[0].number,
                                      presenter->displayList[1].number};
  const int32_t super = StoreSuperCompoundPart(displays);
  ASSERT_GE(super, 0);
  ASSERT_TRUE(ListsSuperCompound(super));
  ASSERT_EQ(Send(SuperCompoundLinks(displays, super)), 1);
  ASSERT_EQ(Send(OpenInSuperContent(displays)), 1);
  const std::vector<uint8_t> message = PictureMessage(super, 255);
  ASSERT_EQ(Send(message), 1);
  ASSERT_FALSE(WaitFor(1, [](const cv::Mat& f) { return GreenAt(f) > 200; }).empty());

  // The master's frames, each sent once the one before was applied, until one is refused.
  const int threadsBefore = lw::nettest::Threads();
  std::atomic<int> sent{0};
  std::thread master([&] {
    while (true) {
      lw::SLWCompletion completion;
      if (completion.Create(nullptr) != 1) return;
      std::vector<uint8_t> bytes = message;
      completion.payload = bytes.data();
      completion.payloadSize = static_cast<uint32_t>(bytes.size());
      completion.timeout = kWait;
      int err = 0;
      if (CLWAgent::PostMessage(agent_, kNetPresenterMsgPresentation,
                                reinterpret_cast<intptr_t>(&completion), &err, kWait) != 1) {
        return;
      }
      ++sent;
    }
  });
  while (sent.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::promise<int> ended;
  std::future<int> result = ended.get_future();
  std::thread stopper([&] { ended.set_value(LWTerminate(0xFFFFFFFFu)); });
  const bool stopped = result.wait_for(std::chrono::milliseconds(4 * kWait)) ==
                       std::future_status::ready;
  if (!stopped) {
    std::fprintf(stderr, "the core did not end while the master presented\n");
    std::abort();
  }
  stopper.join();
  master.join();
  started_ = false;
  EXPECT_EQ(result.get(), 0);
  EXPECT_LE(lw::nettest::SettledThreads(threadsBefore), threadsBefore - 1) << "a thread is left";
}

// The ids of the network presenters the registry lists now (none when it lists none).
std::vector<int32_t> PresenterIds() {
  AgentIdArray ids;
  int err = 0;
  lw::GlobalCoreRuntime->agentRegistry.ListByType(kNetPresenterAgentType, &ids, kWait, &err);
  return std::vector<int32_t>(ids.data, ids.data + ids.count);
}

// A master that ends one presentation and at once asks for the presenter of the next, again and
// again: each stop is posted and not waited for, the start after it is waited for while the
// stopped presenter (holding a display) may still be ending. A start answered as served has made
// a presenter that is listed at once and lives on once the stopped one is gone.
TEST_F(NetPresenterOnTheRig, APresenterAskedForWhileTheLastOneStopsIsMadeAndStays) {
  ASSERT_EQ(Send(Header(0, 0)), 1);
  const int32_t display = Presenter()->displayList.at(1).number;
  int32_t current = agent_->entityId;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    CLWAgent* stopping = lw::GlobalCoreRuntime->agentRegistry.FindById(current, kWait, nullptr);
    ASSERT_NE(stopping, nullptr);
    LinkDisplays({{display, 1}}, stopping);
    ASSERT_EQ(PostStop(current), 1);

    const std::vector<int32_t> before = PresenterIds();
    SLWUMA_BehaviourRequest start;
    start.category = 2;
    start.code = kNetPresenterRequestCode;
    int err = 0;
    ASSERT_EQ(LWBehaviourRequest(start, &err, 1, kWait), 1) << err;
    int32_t made = -1;
    for (const int32_t id : PresenterIds()) {
      if (std::find(before.begin(), before.end(), id) == before.end()) made = id;
    }
    ASSERT_GE(made, 0) << "a start answered as served made no presenter";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (lw::GlobalCoreRuntime->agentRegistry.FindById(current, kWait, nullptr) != nullptr &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(lw::GlobalCoreRuntime->agentRegistry.FindById(current, kWait, nullptr), nullptr)
        << "the stopped presenter stays";
    CLWAgent* next = lw::GlobalCoreRuntime->agentRegistry.FindById(made, kWait, nullptr);
    ASSERT_NE(next, nullptr) << "the new presenter went with the stopped one";
    ASSERT_EQ(SendTo(next, Header(0, 0)), 1);
    EXPECT_EQ(PresenterIds(), std::vector<int32_t>{made});
    current = made;
  }
  agent_ = lw::GlobalCoreRuntime->agentRegistry.FindById(current, kWait, nullptr);
}

// A display one presenter shows is handed over to a second one that links it: through the root
// scheduler, the first lets it go and the second shows its own pictures on the same output.
TEST_F(NetPresenterOnTheRig, ASecondPresenterIsHandedALinkedDisplay) {
  ASSERT_EQ(Send(Header(0, 0)), 1);
  CLWSA_NetPresenter* first = Presenter();
  ASSERT_EQ(first->displayList.size(), 2u);
  const int32_t number = first->displayList[1].number;
  LinkDisplays({{number, 1}});
  ASSERT_EQ(Send(RecordMessage({SlotRecord(number, kNetContentWhite)})), 1);
  ASSERT_FALSE(WaitFor(1, ShowsWhite).empty());
  const int32_t output = first->content.clients[0].idOutputAgent;

  CLWAgent* agent = nullptr;
  ASSERT_NO_FATAL_FAILURE(agent = AskForPresenter({agent_->entityId}));
  auto* second = static_cast<CLWSA_NetPresenter*>(agent);
  ASSERT_EQ(SendTo(agent, Header(0, 0)), 1);
  // The picture is asked for before the output is handed over; it shows once it is.
  LinkDisplays({{number, 1}}, agent);
  ASSERT_EQ(SendTo(agent, RecordMessage({SlotRecord(number, kNetContentCheckerboard)})), 1);
  EXPECT_FALSE(WaitFor(1, ShowsCheckerboard).empty()) << "the second presenter shows nothing";
  // Both messages after the hand-over are answered once it is through on either side.
  ASSERT_EQ(SendTo(agent, Header(0, 0)), 1);
  ASSERT_EQ(Send(Header(0, 0)), 1);
  ASSERT_EQ(second->content.clients.size(), 1u);
  EXPECT_EQ(second->content.clients[0].idOutputAgent, output);
  EXPECT_EQ(second->content.clients[0].state, kNetClientActive);
  EXPECT_EQ(first->content.clients[0].state, kNetClientLinked);
  EXPECT_EQ(first->displayList[1].linkState, kNetClientLinked);
}

// A push that finds the output's data set held by someone else comes again instead of waiting
// long or dropping the change, each time waiting a little for the holder: the picture shows once
// the holder lets go, and the pushes while it holds are few.
TEST_F(NetPresenterOnTheRig, APushThatMeetsABusyOutputShowsOnceTheOutputIsFree) {
  ASSERT_EQ(Send(Header(0, 0)), 1);
  CLWSA_NetPresenter* presenter = Presenter();
  ASSERT_EQ(presenter->displayList.size(), 2u);
  const int32_t number = presenter->displayList[1].number;
  LinkDisplays({{number, 1}});
  ASSERT_EQ(Send(RecordMessage({SlotRecord(number, kNetContentWhite)})), 1);
  ASSERT_FALSE(WaitFor(1, ShowsWhite).empty());
  ASSERT_EQ(presenter->content.clients.size(), 1u);
  CLWDataSet* output = presenter->content.clients[0].pOutputDataSet;
  ASSERT_NE(output, nullptr);
  CLWAgent* holder = lw::GlobalCoreRuntime->agentRegistry.FindByName("IDLE", kWait, nullptr);
  ASSERT_NE(holder, nullptr);
  const uint64_t busyBefore = presenter->busyPushes;
  const auto begin = std::chrono::steady_clock::now();
  {
    SLWDataSetHold hold(output, true, holder, kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_EQ(Send(RecordMessage({SlotRecord(number, kNetContentCheckerboard)})), 1);
    // The push was queued by that message; this one is answered after the push met the hold.
    ASSERT_EQ(Send(Header(0, 0)), 1);
    EXPECT_TRUE(ShowsWhite(rig_->LastPresented(1)));
    // The hold kept a while: the time over which the pushes that come again are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_FALSE(WaitFor(1, ShowsCheckerboard).empty()) << "the change was dropped while busy";
  // Answered after the presenter's last push: its count is read after that.
  ASSERT_EQ(Send(Header(0, 0)), 1);
  const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - begin)
                        .count();
  // Each push that comes again waits for the output (half the wait allowed for a wait that ends
  // early): not one push after the other as fast as the queue turns.
  const uint64_t bound = static_cast<uint64_t>(held) / (CLWSA_NetPresenter::kBusyPushWaitMs / 2) + 3;
  EXPECT_GE(presenter->busyPushes - busyBefore, 1u) << "no push met the hold";
  EXPECT_LE(presenter->busyPushes - busyBefore, bound) << "over " << held << " ms";
}

// The interaction goes to the core's hidden network window only: that window mirrors it while
// the presenter lives and drops it when the presenter ends; the front end hears nothing of it.
TEST_F(NetPresenterOnTheRig, ItsInteractionIsAnnouncedToTheNetworkWindowOnly) {
  ASSERT_EQ(Send(Header(0, 0)), 1);
  const int32_t interaction = Presenter()->iInteraction;
  const int32_t id = agent_->entityId;
  lw::SLWNetworkServices& services = lw::GlobalCoreRuntime->networkServices;
  auto mirrored = [&] {
    lw::SLWArray<lw::SLWMessageRecord> records;
    int err = 0;
    if (services.GetInteractionReplay(&records, &err, kWait) != 1) return false;
    for (const lw::SLWMessageRecord& r : records) {
      if (r.message == static_cast<int32_t>(lw::WM_LW_INTERACTION_BEGIN) &&
          r.wParam == kNetPresenterInteraction && r.lParam == ((id << 16) | interaction)) {
        return true;
      }
    }
    return false;
  };
  auto within = [](const std::function<bool()>& holds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (!holds()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  };
  ASSERT_TRUE(within(mirrored)) << "the network window did not hear of the interaction";
  // Whatever the presenter posted is in the front end's queue by now.
  lwos::MSG msg{};
  EXPECT_FALSE(lw::testing_support::WaitForMessage(
      host_.hwnd,
      [](const lwos::MSG& m) {
        return (m.message == lw::WM_LW_INTERACTION_BEGIN ||
                m.message == lw::WM_LW_INTERACTION_DATA ||
                m.message == lw::WM_LW_INTERACTION_END) &&
               (m.wParam == kNetPresenterInteraction || (m.wParam >> 16) == 32);
      },
      &msg, 200))
      << "the front end was told of the network presenter's interaction";

  SLWUMA_BehaviourRequest stop;
  stop.category = 3;
  stop.code = 0;
  stop.target = id;
  int err = 0;
  ASSERT_EQ(lw::GlobalCoreRuntime->frontend.PostBehaviourRequest(&stop, &err, true, kWait), 1)
      << err;
  EXPECT_TRUE(within([&] { return !mirrored(); })) << "the interaction's end was not announced";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
