#pragma once
// The network calibration session under test on real threads: a recording IDLE, the real GUI
// relays, the real request queue "NETWORK_CONFIG" and a stand-in controller that answers each
// request as the network controller does, with the cores' mirrors and presenters it reports.
// Include after GoogleTest.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/progress_log_data_set.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/process_kinds.h"
#include "core/agents/scheduler_params.h"
#include "core/api/exports/process_interface.h"
#include "core/api/frontend_messages.h"
#include "core/api/startup/display_content.h"
#include "core/formats/device_param_lists.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/display_table.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/network_controller.h"
#include "core/network/link/nci_payloads.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/process/core_files.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/sessions/frame/session_test_support.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_end_states.h"
#include "core/sessions/network/network_calib_outputs.h"
#include "core/sessions/network/network_calib_prepare.h"
#include "core/sessions/network/network_calib_runs.h"
#include "core/sessions/network/network_calib_saving.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_controller_test_support.h"
#include "core/sessions/network/network_extern_params.h"
#include "core/sessions/network/network_remote_commands.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/devices/remote_core_sel_step.h"
#include "core/steps/frame/display_levels.h"

namespace LWRunTimeEnvironement::session_testing {

// Two present output displays of 320 x 180 side by side written into the PC's display list as
// writer (the list's owner; bounded by wait).
inline void WriteTwoOutputs(lw::SLWCoreRuntime* runtime, CLWAgent* writer, uint32_t wait) {
  CLWDataSet* resources = nullptr;
  ASSERT_EQ(
      runtime->dataSetRegistry.FindByName(kDataSetNameLimitedResources, &resources, wait, nullptr),
      1);
  SLWDataSetHold hold(resources, true, writer, wait);
  ASSERT_TRUE(hold.IsHeld());
  SLWDisplayResourceList list;
  for (int i = 0; i < 2; ++i) {
    auto* node = new SLWOutputWindowDef();
    const std::u16string path = u"DISPLAY" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    std::memcpy(node->uidStr, path.data(), path.size() * 2);
    node->bPresent = 1;
    node->tDevClass = 1;
    node->rDimX = i * 320;
    node->rDimW = 320;
    node->rDimH = 180;
    list.PushBack(node);
  }
  ASSERT_EQ(resources->WriteLocked(writer, kChannelDisplayResources, &list), 1);
}

class NetCalibSessionTest : public SessionRuntimeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterSessionClasses(), 1);
    // Only the step class the session starts: the other suites register stand-ins of theirs.
    ASSERT_EQ(RegisterRemoteCoreSelClass(), 1);
    StartRuntime();
    AddShared<CLWDS_LimitedResources>(kDataSetNameLimitedResources);
    AddShared<CLWDS_AbstractResources>(kDataSetNameAbstractResources);
    AddShared<testing::TestDataSet>(kDataSetNameInternManage);
    queue = AddShared<CLWDS_NetworkConfig>(kDataSetNameNetworkConfig);
    NewController();
  }
  // A new stand-in controller (the last one's requests forgotten).
  void NewController() {
    controller = std::make_unique<StandInController>(queue, idle);
    // As a remote core answers a network presenter asked for: the presenter's start (with the
    // request that asked for it) and its display-list interaction reach the core's mirror; a
    // presenter asked to stop ends there.
    controller->React([this](const std::string& core, int32_t command,
                             const std::vector<uint8_t>& payload) {
      if (command == 14) ListSuperCompound(core, payload);
      if (command == kNetCtrlForwardRequest2) EndStoppedPresenter(core, payload);
      if (command != 2 || payload.size() < kWireRequestSize || !presenterAnswers) return;
      const SLWUMA_BehaviourRequest asked = BehaviourRequestFromWire(payload.data());
      if (asked.category != 2 || asked.code != kPresenterKind) return;
      CLWDS_RemoteCoreFeature* feature = FeatureOf(core);
      if (feature == nullptr) return;
      TellStarted(feature, idle, kPresenterNumber, kPresenterKind, asked.idRequester);
      SLWRemoteCoreEvent opened;
      opened.code = kFeatureInteractionBegin;
      opened.agentNumber = kPresenterNumber;
      opened.number = kPresenterInteraction;
      opened.type = 32;
      opened.count = 2;
      SLWDataSetHold hold(feature, true, idle, kWait);
      EXPECT_EQ(feature->WriteLocked(idle, kChannelFeatureEvent, &opened), 1);
    });
  }
  // As a core stops the presenter a stop request (category 3) names: its end reaches the core's
  // mirror, which lists it no more.
  void EndStoppedPresenter(const std::string& core, const std::vector<uint8_t>& payload) {
    int32_t words[3] = {};
    if (payload.size() < sizeof words) return;
    std::memcpy(words, payload.data(), sizeof words);
    if (words[0] != 3 || words[1] != kPresenterKind || words[2] != kPresenterNumber) return;
    CLWDS_RemoteCoreFeature* feature = FeatureOf(core);
    if (feature == nullptr) return;
    SLWRemoteCoreEvent ended;
    ended.code = kFeatureAgentEnded;
    ended.agentNumber = kPresenterNumber;
    ended.type = kPresenterKind;
    SLWDataSetHold hold(feature, true, idle, kWait);
    EXPECT_EQ(feature->WriteLocked(idle, kChannelFeatureEvent, &ended), 1);
  }
  // As a core takes a super compound sent to it (data kind 12): its presenter lists it from
  // then on as a calibration stamped with its creation time.
  void ListSuperCompound(const std::string& core, const std::vector<uint8_t>& payload) {
    constexpr size_t kCompoundAt = sizeof(SLWRemoteEntry);
    // A header alone (kind 17) sets the super compound it names aside: no longer listed.
    if (payload.size() == sizeof(SLWRemoteEntry)) {
      SLWRemoteEntry aside;
      std::memcpy(&aside, payload.data(), sizeof aside);
      if (aside.iKind == 17) controller->RemoveDisplay(core, aside.iEntry, lw::kRemoteEntryCalibration);
      return;
    }
    if (!coresTakeSuperCompound || payload.size() < kCompoundAt + sizeof(lw::SLWCalibCompound)) {
      return;
    }
    SLWRemoteEntry head;
    std::memcpy(&head, payload.data(), sizeof head);
    if (head.iKind != 12) return;
    ++superCompoundsTaken;
    lwos::SYSTEMTIME created{};
    std::memcpy(&created, payload.data() + kCompoundAt + offsetof(lw::SLWCalibCompound, tmCreated),
                sizeof created);
    controller->AddDisplay(core, SuperCompoundEntry(created));
  }
  // The entry a core's presenter lists for a super compound it holds, stamped with its time.
  static lw::SLWRemoteDisplayEntry SuperCompoundEntry(const lwos::SYSTEMTIME& created) {
    lw::SLWRemoteDisplayEntry entry;
    entry.resID = 70;
    entry.tKind = lw::kRemoteEntryCalibration;
    entry.processKind = kPresenterKind;
    entry.iIndex = kPresenterNumber;
    lw::SetRemoteEntryTimeStamp(&entry, created);
    return entry;
  }
  // A core that calibrated n displays before: its presenter lists them and its first compound
  // is a flat display compound over them (number compoundId, a 64 x 48 camera image, the
  // colour factors of each display its `factor`), which the run takes (chosen before the run)
  // instead of calibrating them again. The run goes from the collection straight to the super
  // compound.
  CoreScript Calibrated(const std::string& core, int32_t n, int32_t compoundId = 5,
                        float factor = 1.0f) {
    CoreScript script{{}, 1};
    script.displays = Displays(core, n);
    // Chosen there already: the run's choice of them changes nothing on the core.
    for (lw::SLWRemoteDisplayEntry& display : script.displays) display.bSelected = 1;
    script.records = {CoveringCompound(n, compoundId, factor)};
    chosenCompounds = {0};
    straightToSuperCompound = true;
    return script;
  }
  // A core whose run calibrates its first n displays: it holds their compound once it ran.
  CoreScript Calibrates(CoreScript script, int32_t n, int32_t compoundId = 6) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < n; ++i) ids.push_back(i);
    return Calibrates(std::move(script), ids, compoundId);
  }
  // The same for the displays of those ids.
  CoreScript Calibrates(CoreScript script, const std::vector<int32_t>& ids,
                        int32_t compoundId = 6) {
    lw::SLWCalibCompound compound = CoveringCompound(static_cast<int32_t>(ids.size()), compoundId, 1.0f);
    for (size_t i = 0; i < ids.size(); ++i) compound.ScatterCalibInfo[i].srcPrjInfo.resID = ids[i];
    script.recordsAfterRun = {compound};
    straightToSuperCompound = true;
    return script;
  }
  static lw::SLWCalibCompound CoveringCompound(int32_t n, int32_t compoundId, float factor) {
    lw::SLWCalibCompound compound;
    compound.MethDesc.tCorrGeom = 2;
    compound.MethDesc.fExtCalib = kCalibFlagFlat | lw::kExtCalibDisplayCompound;
    compound.compoundID = compoundId;
    EXPECT_EQ(lw::SLWImageDesc::Set(&compound.CamBmp, "cam", 64, 48, lw::LW_PF_FLOAT_RGBA, 1, 0,
                                    0, 0),
              1);
    for (int32_t i = 0; i < n; ++i) {
      compound.ScatterCalibInfo[i].bSuitable = 1;
      compound.ScatterCalibInfo[i].srcPrjInfo.resID = i;
      compound.ScatterCalibInfo[i].timeStamp = 1000 + static_cast<uint64_t>(i);
      for (int k = 0; k < 3; ++k) compound.ScatterCalibInfo[i].primColor[k] = factor;
    }
    return compound;
  }
  // A core's mirror of its agents, made the first time it is asked for.
  CLWDS_RemoteCoreFeature* Feature(const std::string& core) {
    std::lock_guard<std::mutex> lock(featuresMutex);
    auto& made = features[core];
    if (made == nullptr) made = AddShared<CLWDS_RemoteCoreFeature>((core + "_RCFEAT").c_str());
    return made;
  }
  CLWDS_RemoteCoreFeature* FeatureOf(const std::string& core) {
    std::lock_guard<std::mutex> lock(featuresMutex);
    const auto found = features.find(core);
    return found != features.end() ? found->second : nullptr;
  }
  // The record an agent keeps in a core's mirror (the caller holds the mirror); null none.
  static const SLWFeatureWatcher* WatcherOf(const CLWDS_RemoteCoreFeature* mirror,
                                            const CLWAgent* agent) {
    const SLWFeatureWatcher* own = mirror->watchers.head;
    while (own != nullptr && own->pAgent != agent) own = own->next;
    return own;
  }
  // The start of an agent a request of the session asked for, as the core reports it: the
  // request's origin (a network peer named as this core) and its requester with it.
  void TellStarted(CLWDataSet* feature, CLWAgent* writer, int32_t number, int32_t type,
                   int32_t requester) {
    SLWUMA_BehaviourRequest request;
    request.origin = 2;
    char own[72] = {};
    int err = 0;
    runtime.frontend.GetNetworkInterfaceName(own, sizeof own, &err, kWait);
    std::memcpy(request.originName, own, sizeof request.originName);
    request.idRequester = requester;
    std::vector<uint8_t> bytes(sizeof(SLWRemoteCoreEventPayload) + kWireRequestSize);
    SLWRemoteCoreEventPayload head;
    head.event.code = kFeatureAgentStarted;
    head.event.agentNumber = number;
    head.event.type = type;
    head.event.flag = 1;
    head.payloadSize = kWireRequestSize;
    std::memcpy(bytes.data(), &head, sizeof head);
    BehaviourRequestToWire(request, bytes.data() + sizeof head);
    SLWDataSetHold hold(feature, true, writer, kWait);
    EXPECT_EQ(feature->WriteLocked(writer, kChannelFeatureEventWithPayload, bytes.data()), 1);
  }
  // n displays of a core as its presenter lists them.
  static std::vector<lw::SLWRemoteDisplayEntry> Displays(const std::string& core, int32_t n) {
    std::vector<lw::SLWRemoteDisplayEntry> list(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      list[i].resID = i;
      list[i].iDeviceWord0 = 500 + i;
      list[i].tKind = 0;
      list[i].processKind = kPresenterKind;
      list[i].iIndex = kPresenterNumber;
      std::snprintf(list[i].szName, sizeof list[i].szName, "%s", core.c_str());
    }
    return list;
  }
  static constexpr int32_t kPresenterKind = kProcessKindNetPresenter;
  static constexpr int32_t kPresenterNumber = 40;
  static constexpr int32_t kPresenterInteraction = 41;
  void TearDown() override {
    RemoveSession();
    controller.reset();
    StopRuntime();
    UnregisterAgentClass("CLWPA_RemoteCoreSel");
  }
  // A descriptor for each core, with the set file coreFiles names for it.
  void AddDescriptors(lw::SLWNetCalibParam* net, const std::vector<std::string>& cores) {
    net->cores.Reserve(static_cast<int32_t>(cores.size()), false);
    for (const auto& core : cores) {
      lw::SLWNetCalibCore entry{};
      std::strncpy(entry.szName, core.c_str(), sizeof entry.szName - 1);
      const auto file = coreFiles.find(core);
      if (file != coreFiles.end()) {
        std::strncpy(entry.szCalibSet, file->second.c_str(), sizeof entry.szCalibSet - 1);
      }
      net->cores.data[net->cores.count++] = entry;
    }
  }
  CLWSA_NetCalib* Start(const std::vector<std::string>& cores, int32_t runFlags = kRunFrontend) {
    CLWSAP_NetCalib param;
    param.fRunFlags = runFlags;
    return StartSessionAgent<CLWSA_NetCalib>(
        &param,
        [this, &cores](CLWSA_NetCalib* made) {
          starting = made;
          for (const auto& core : cores) Feature(core);
          lw::SLWNetCalibParam net;
          AddDescriptors(&net, cores);
          if (saveSuperSet || !superSet.empty()) {
            net.block.fValid |= lw::kNetCalibPathFlag;
            std::strncpy(net.block.szSuperSet, superSet.c_str(), sizeof net.block.szSuperSet - 1);
          }
          SLWDataSetHold hold(made->pOwnDs, true, frontend.get(), kWait);
          ASSERT_EQ(made->pOwnDs->WriteLocked(frontend.get(), kChannelNetCalibParam, &net), 1);
          if (!chosenCompounds.empty()) WriteChosenCompounds(made);
          if (saveReportBound != 0) made->tmWaitSaveReport = saveReportBound;
          if (calibType >= 0) made->geoParam.fields[kNetGeoFieldCalibType] = calibType;
          if (runStartBound != 0) made->tmWaitRunStart = runStartBound;
          if (watchPause != 0) made->tmWatchCores = watchPause;
          TakeStraightRoad(made);
        },
        "SA_NETCALIB");
  }
  // The user's choice of cores in the remote-core selection (the nth shown), confirmed with next.
  void ChooseCores(CLWSA_NetCalib* session, const std::vector<std::string>& cores,
                   size_t nth = 1) {
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, nth, 29));
    lw::SLWNetCalibParam chosen;
    chosen.cores.Reserve(static_cast<int32_t>(cores.size()), false);
    for (const auto& core : cores) {
      lw::SLWNetCalibCore entry{};
      std::strncpy(entry.szName, core.c_str(), sizeof entry.szName - 1);
      chosen.cores.data[chosen.cores.count++] = entry;
    }
    if (calibType >= 0) lw::SetNetCalibValue(&chosen.block, kNetGeoFieldCalibType, calibType);
    ChooseParams(session, chosen);
  }
  // The front end's whole record (its cores and values) confirmed with next.
  // The road without blending across cores: the super compound at once (the run's parameters
  // take the method's value 9 with its flag).
  void TakeStraightRoad(CLWSA_NetCalib* made) const {
    if (!straightToSuperCompound) return;
    made->geoParam.fields[9] = 1;
    made->geoParam.fFlags |= lw::kNetCalibValueFlags[9];
  }
  void ChooseParams(CLWSA_NetCalib* session, lw::SLWNetCalibParam& chosen) {
    // The user keeps the road without blending across cores.
    if (straightToSuperCompound) lw::SetNetCalibValue(&chosen.block, 9, 1);
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 30, nullptr, 0), 1);
    ASSERT_EQ(chosen.ToControlData(&block), 1);
    AnswerWithMember(session, 0, &block);
  }
  // The front end's member of the open dialog written (the block freed), confirmed with next.
  void AnswerWithMember(CLWSA_NetCalib* session, int32_t member, lw::SLWUMA_GUICtrlData* block) {
    CLWDataSet* gui = nullptr;
    ASSERT_EQ(runtime.dataSetRegistry.FindByName(session->agentGui->name, &gui, kWait, nullptr), 1);
    {
      SLWDataSetHold hold(gui, true, frontend.get(), kWait);
      SLWGuiMemberAccess access{member, block, kOriginFrontend};
      EXPECT_EQ(gui->WriteLocked(frontend.get(), kChannelGuiMember, &access), 1);
    }
    block->Free();
    Answer(session->agentGui, LW_NOTIFY_NEXT);
  }
  // The user's display choice (the dialog after the cores were connected) confirmed with next.
  void ConfirmDisplays(CLWSA_NetCalib* session, size_t nth = 1) {
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, nth, 32));
    Answer(session->agentGui, LW_NOTIFY_NEXT);
  }
  // The compounds the user chose (a type-6 block of {use, index} entries), under the caller's
  // hold of the session's data set.
  void WriteChosenCompounds(CLWSA_NetCalib* session) {
    lw::SLWUMA_GUICtrlData block;
    ChosenBlock(chosenCompounds, &block);
    EXPECT_EQ(session->pOwnDs->WriteLocked(frontend.get(), kChannelNetMemberCtrlData, &block), 1);
    block.Free();
  }
  static void ChosenBlock(const std::vector<int32_t>& chosen, lw::SLWUMA_GUICtrlData* block) {
    const int32_t init[2] = {1, static_cast<int32_t>(chosen.size())};
    std::vector<int32_t> entries;
    for (const int32_t index : chosen) entries.insert(entries.end(), {1, index});
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(block, 6, init, sizeof init), 1);
    if (entries.empty()) return;
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(entries.size() * 4),
                                          entries.data()),
              1);
  }
  // The user's choice of the nth core's calibration (the dialog before its runs): its compounds
  // at these positions (the compounds the test chose before the run unless given), confirmed
  // with next.
  void ChooseCoreCalibration(CLWSA_NetCalib* session, size_t nth = 1,
                             std::optional<std::vector<int32_t>> chosen = std::nullopt) {
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, nth, kCoreCalibInteraction));
    lw::SLWUMA_GUICtrlData block;
    ChosenBlock(chosen.value_or(chosenCompounds), &block);
    AnswerWithMember(session, 1, &block);
  }
  static constexpr int64_t kCoreCalibInteraction = 31;
  // The requests of a command a core was sent, once the first arrived (bounded).
  std::vector<std::vector<uint8_t>> AwaitPayloads(const std::string& core, int32_t command) {
    auto payloads = controller->Payloads(core, command);
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
         payloads.empty() && std::chrono::steady_clock::now() < until;
         payloads = controller->Payloads(core, command)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return payloads;
  }
  // Each core's presenter was asked once what it shows: a device-parameter block (request 23)
  // of the content kind addressed to the core's presenter.
  void ExpectContentAsked(const std::vector<std::string>& cores) {
    for (const std::string& core : cores) {
      SCOPED_TRACE(core);
      const auto asked = AwaitPayloads(core, 23);
      ASSERT_EQ(asked.size(), 1u);
      ASSERT_EQ(asked[0].size(), kDeviceParamBlockSize);
      int32_t kind = 0;
      int32_t agent = 0;
      std::memcpy(&kind, asked[0].data(), sizeof kind);
      std::memcpy(&agent, asked[0].data() + kDeviceParamAgentAt, sizeof agent);
      EXPECT_EQ(kind, kDeviceParamContent);
      EXPECT_EQ(agent, kPresenterNumber) << "the core's presenter";
    }
  }
  // The state pair the session left on channel 2.
  SLWCommandPair StatePair() { return ReadOwn<SLWCommandPair>(kChannelCommandKind); }
  // The front end writes a member of the standard interaction (its relay's data set).
  void WriteStandardMember(CLWSA_NetCalib* session, int32_t index, lw::SLWUMA_GUICtrlData* block) {
    CLWDataSet* gui = nullptr;
    ASSERT_EQ(runtime.dataSetRegistry.FindByName(session->agentGuiStd->name, &gui, kWait, nullptr),
              1);
    SLWDataSetHold hold(gui, true, frontend.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    SLWGuiMemberAccess access{index, block, kOriginFrontend};
    ASSERT_EQ(gui->WriteLocked(frontend.get(), kChannelGuiMember, &access), 1);
    hold.Unlock(true);
  }
  // The user's decision (member 4): back (4) or finish (2).
  void Decide(CLWSA_NetCalib* session, int32_t decision) {
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 22, &decision, sizeof decision), 1);
    WriteStandardMember(session, 4, &block);
    block.Free();
  }
  // Whether the session reported its end to IDLE (not waited for).
  bool EndReported() {
    const auto param = reinterpret_cast<intptr_t>(static_cast<CLWAgent*>(starting.load()));
    for (const auto& e : idle->log.Entries()) {
      if ((e.code == kReportSchedulerEnded || e.code == kReportSchedulerFailed) &&
          e.parameter == param) {
        return true;
      }
    }
    return false;
  }
  // Whether the state pair is an end report: kind 3 (an end the user may go on from, also an
  // interactive run that went well) or kind 5 (an error).
  static bool IsEndReport(const SLWCommandPair& pair) {
    return pair.kind == kNetStateUserEnd || pair.kind == kNetStateErrorEnd;
  }
  // The codes an end report of a failed run names its end with: the preparation failed (2), a
  // core refused the connection (9), refused a request or gave an answer that could not be
  // used (11), gave an invalid remote index (13), failed request 2 (14), failed its save (15),
  // the set selection was aborted (17), the user aborted while the cores were added (18), no
  // display to collect (19), cameras that differ (20), a display in no chosen set (21), a later
  // abort or a missing item (22), any other failure (23), the local output (24), task displays
  // that match nothing (25).
  static bool IsEndCode(int32_t code) {
    for (int32_t known : {2, 9, 11, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
      if (code == known) return true;
    }
    return false;
  }
  // The end report of a run (its kind and, after a failure, the code of its end), which the
  // session shows while it rests in its end state for the user's answer; waited for within the
  // bound unless the session ended first. False when none came.
  bool WaitForEndReport() {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(loop_testing::kGenerous);
    while (std::chrono::steady_clock::now() < until && !EndReported()) {
      if (IsEndReport(StatePair())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // The session's end. A run that failed rests in its end state with its end report shown until
  // the user answers it: the user finishes there, the session ends normally with the run's error
  // as its exit code, and the end is told as the run's failure (kReportSchedulerFailed), as a
  // session that no front end follows reports it. An interactive run that went well rests at
  // step 0 with its report {10, kind 3} for a further run: the user finishes there too, and the
  // session ends normally with exit code 0. A session that ends by itself is told as it
  // reports. -1 when no end came within the bound.
  int32_t WaitForEnd() {
    CLWSA_NetCalib* session = starting.load();
    if (session == nullptr || !WaitForEndReport()) return SessionRuntimeTest::WaitForEnd();
    const SLWCommandPair report = StatePair();
    const bool finished = session->LoadStep() == 0;
    if (finished) {
      EXPECT_EQ(report.kind, kNetStateUserEnd) << "a run that went well";
      EXPECT_EQ(report.code, kNetEndCodeFinished);
    } else {
      EXPECT_TRUE(IsEndCode(report.code)) << report.code << ": the report names its end";
    }
    const int32_t runError = session->iEndError;
    Decide(session, LW_NOTIFY_NEXT);
    const int32_t ended = SessionRuntimeTest::WaitForEnd();
    EXPECT_EQ(ended, kReportSchedulerEnded) << "the user's finish ends the session normally";
    EXPECT_EQ(session->exitCode, finished ? 0 : runError)
        << "the run's error is the session's exit code";
    if (finished) return ended;
    return ended == kReportSchedulerEnded ? kReportSchedulerFailed : ended;
  }
  // After WaitForEnd: the code the failed run's end report named its end with and the error the
  // user's finish ended the session with.
  void ExpectEnded(CLWSA_NetCalib* session, int32_t code, int32_t error) {
    EXPECT_EQ(StatePair().code, code) << "the report's code of the end";
    EXPECT_EQ(session->exitCode, error) << "the run's error, the session's exit code";
  }
  // The session's workflow step once it reached step (or the bound passed).
  static int32_t WaitForStep(CLWSA_NetCalib* session, int32_t step) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (session->LoadStep() != step && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return session->LoadStep();
  }
  // The name of the progress log's current row (a core's row is named after the core).
  std::string CurrentProgressRowName(CLWSA_NetCalib* session) {
    SLWDataSetHold hold(session->dsProgressLog, false, frontend.get(), kWait);
    lw::SLWBehaviourLog* log = nullptr;
    if (!hold.IsHeld() ||
        session->dsProgressLog->ReadLocked(frontend.get(), kChannelProgressLog, &log) != 1 ||
        log == nullptr || log->current == nullptr) {
      return "";
    }
    std::string name;
    for (char16_t c : log->current->name) {
      if (c == 0) break;
      name.push_back(static_cast<char>(c));
    }
    return name;
  }

  CLWDataSet* queue = nullptr;
  std::unique_ptr<StandInController> controller;
  // The set file each core's descriptor names, and the run's super set (saving it when set).
  std::map<std::string, std::string> coreFiles;
  std::string superSet;
  bool saveSuperSet = false;
  std::vector<int32_t> chosenCompounds;
  // Whether the cores answer a presenter asked for (its start and interaction reach the mirror).
  std::atomic<bool> presenterAnswers{true};
  std::mutex featuresMutex;
  std::map<std::string, CLWDS_RemoteCoreFeature*> features;
  uint32_t saveReportBound = 0;  // the session's bound on a save's report (ms); 0 its own
  uint32_t runStartBound = 0;    // the session's bound on a run's start on a core (ms); 0 its own
  uint32_t watchPause = 0;       // the session's pause before it asks the cores it waits for (ms)
  int32_t calibType = -1;        // the run's calibration type; -1 the session's own
  std::atomic<CLWSA_NetCalib*> starting{nullptr};  // the session last made, before it starts
  bool straightToSuperCompound = false;  // the run builds its super compound after collecting
  std::atomic<bool> coresTakeSuperCompound{true};  // the cores list a super compound sent them
  std::atomic<int> superCompoundsTaken{0};
};

// A network session of type S made on the test's thread and started with a front end, as the
// tests through the real controller drive it; *made is set first, so that a failed check still
// leaves it to the test's end.
template <typename S>
void StartSessionOnTestThread(lw::SLWCoreRuntime* runtime, const char* name, uint32_t waitMs,
                              S** made) {
  *made = new S();
  CLWSAP_NetCalib param;
  param.fRunFlags = kRunFrontend;
  ASSERT_TRUE(testing_support::PrepareParam(&param, runtime, name, waitMs));
  ASSERT_EQ((*made)->Create(&param), 1) << param.error;
  ASSERT_EQ((*made)->Start(nullptr), 1);
}

}  // namespace LWRunTimeEnvironement::session_testing
