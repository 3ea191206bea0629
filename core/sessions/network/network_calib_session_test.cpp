// The network calibration's frame on real threads: a recording IDLE, the real GUI relays, the
// real request queue "NETWORK_CONFIG" and a stand-in controller that owns it and answers each
// request as the network controller does (the command and core name back, the error word set,
// the reply in place of the payload).
#include "core/sessions/network/network_calib_session.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/scheduler_params.h"
#include "core/agents/session_start_ctrl_data.h"
#include "core/network/controller/network_controller.h"
#include "core/network/link/nci_payloads.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_outputs.h"
#include "core/sessions/network/network_calib_prepare.h"
#include "core/sessions/network/network_calib_runs.h"
#include "core/sessions/network/network_calib_saving.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_extern_params.h"
#include "core/sessions/network/network_remote_commands.h"

#include <gtest/gtest.h>


#include <optional>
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
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/progress_log_data_set.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/exports/process_interface.h"
#include "core/api/frontend_messages.h"
#include "core/api/startup/display_content.h"
#include "core/formats/device_param_lists.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/display_table.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/rw_lock_hold.h"
#include "core/runtime/process/core_files.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/sessions/frame/session_test_support.h"
#include "core/sessions/network/network_calib_session_test_support.h"
#include "core/sessions/network/network_controller_test_support.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/devices/remote_core_sel_step.h"
#include "core/steps/frame/display_levels.h"
#include "platform/ipc/ipc_host_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// The network controller's record of a linked core with that many displays.
void AddLinkedCore(CLWDS_NetworkController* controllerSet, CLWAgent* writer, const char* name,
                   int32_t displays) {
  SLWDataSetHold hold(controllerSet, true, writer, kWait);
  auto* info = new lw::SLWRemoteCoreInfo;
  std::strcpy(info->name, name);
  info->bConnected = 1;
  for (int32_t i = 0; i < displays; ++i) {
    lw::SLWDeviceInfo display;
    display.resID = 100 + i;
    ASSERT_EQ(info->outputs.PushBack(display), 1);
  }
  controllerSet->remoteCores.cores.PushBack(info);
}

TEST(NetCalibProgressRows, MapsStepsForTheTwoLogKinds) {
  const struct {
    int32_t step, kind, row;
  } cases[] = {{-3, 2, 0}, {0, 2, 0}, {1, 3, 0},  {2, 2, 1},   {9, 3, 1},  {10, 2, 2},
               {17, 2, 2}, {18, 2, -1}, {35, 2, -1}, {35, 3, 4}, {44, 2, 6}, {45, 3, 7},
               {87, 2, 11}, {88, 2, -1}, {0, 1, -1}, {44, 4, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(MapStepToProgressRow(c.step, c.kind), c.row) << c.step << " " << c.kind;
  }
}

TEST_F(NetCalibSessionTest, ConnectsEveryCoreListsItsCompoundsAndReleasesIt) {
  controller->Script("PC-A", CoreScript{{}, 2});
  controller->Script("PC-B", CoreScript{{}, 0});
  auto* session = Start({"PC-A", "PC-B", "PC-A"});
  ASSERT_NE(session, nullptr);
  // Neither core shows a display: the run has nothing to collect and ends there, nothing saved.
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  ASSERT_EQ(session->remoteCores.size(), 2u);  // a core named twice takes part once
  EXPECT_EQ(session->remoteCores[0].qCompounds, 2);
  EXPECT_EQ(session->remoteCores[1].qCompounds, 0);
  for (const char* core : {"PC-A", "PC-B"}) {
    // Connected, its compounds listed, a presenter asked for and its (empty) display list read;
    // at the end the presenter stopped and the link let go.
    EXPECT_EQ(controller->SentUntilLast(core, 1), (std::vector<int32_t>{0, 12, 2, 18, 20, 3, 1}))
        << core;
  }
  const SLWCommandPair pair = StatePair();
  EXPECT_EQ(pair.kind, kNetStateUserEnd) << "the display choice may follow";
  ExpectEnded(session, 19, 1);  // no display to collect
  EXPECT_EQ(session->endState, kNetEndResumeDisplays);
}

// The cores of the last network calibration stored: the newest super compound's table rows,
// each once, without this core; records that are no stored super compound do not count.
TEST(NetCalibSetNames, TheLastStoredSuperCompoundNamesTheCoresOfTheNextRun) {
  using session_testing::MakeStoredSuperCompound;
  lw::SLWCalibDataList calibs;
  calibs.PushBack(MakeStoredSuperCompound({"OLD"}, {2025, 1, 0, 1, 10, 0, 0, 0}));
  calibs.PushBack(
      MakeStoredSuperCompound({"MASTER", "PC-A", "PC-B", "PC-A"}, {2025, 6, 0, 1, 10, 0, 0, 0}));
  // Newer, but not stored under a compound id, or not a super compound.
  calibs.PushBack(MakeStoredSuperCompound({"UNSTORED"}, {2025, 7, 0, 1, 10, 0, 0, 0}, -1));
  lw::SLWCalibData* plain = MakeStoredSuperCompound({"PLAIN"}, {2025, 8, 0, 1, 10, 0, 0, 0});
  plain->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  calibs.PushBack(plain);
  // As new as the newest: the one found first stays.
  calibs.PushBack(MakeStoredSuperCompound({"TIE"}, {2025, 6, 0, 1, 10, 0, 0, 0}));
  EXPECT_EQ(NewestSuperCompoundCores(calibs, "MASTER"), (std::vector<std::string>{"PC-A", "PC-B"}));
  lw::SLWCalibDataList none;
  EXPECT_TRUE(NewestSuperCompoundCores(none, "MASTER").empty());
  calibs.Clear();
}

// A task that names a stored calibration by its time: the cores of the super compound created
// then, not those of the newest; a time that names no stored super compound names no core.
TEST(NetCalibSetNames, ATimeStampNamesTheCoresOfTheSuperCompoundCreatedThen) {
  using session_testing::MakeStoredSuperCompound;
  const lwos::SYSTEMTIME older{2025, 1, 0, 1, 10, 0, 0, 0}, newer{2025, 6, 0, 1, 10, 0, 0, 0},
      unstored{2025, 7, 0, 1, 10, 0, 0, 0}, plainTime{2025, 8, 0, 1, 10, 0, 0, 0},
      never{2024, 2, 0, 3, 4, 5, 6, 7};
  lw::SLWCalibDataList calibs;
  calibs.PushBack(MakeStoredSuperCompound({"MASTER", "PC-OLD", "PC-A"}, older));
  calibs.PushBack(MakeStoredSuperCompound({"PC-NEW"}, newer));
  calibs.PushBack(MakeStoredSuperCompound({"UNSTORED"}, unstored, -1));
  lw::SLWCalibData* plain = MakeStoredSuperCompound({"PLAIN"}, plainTime);
  plain->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  calibs.PushBack(plain);
  const auto at = [](const lwos::SYSTEMTIME& time) {
    lwos::FILETIME stamp{};
    EXPECT_TRUE(lwos::SystemTimeToFileTime(&time, &stamp));
    return stamp;
  };
  const struct {
    const char* what;
    lwos::FILETIME stamp;
    std::vector<std::string> named;
  } cases[] = {
      {"the older compound, this core left out", at(older), {"PC-OLD", "PC-A"}},
      {"the newer compound", at(newer), {"PC-NEW"}},
      {"not stored under a compound id", at(unstored), {}},
      {"no super compound", at(plainTime), {}},
      {"no record of that time", at(never), {}},
      {"no time", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StampedSuperCompoundCores(calibs, c.stamp, "MASTER"), c.named);
  }
  calibs.Clear();
}

// A core's part of a super compound: a super-compound entry created at created over displays.
lw::SLWCalibCompound CorePart(const lwos::SYSTEMTIME& created, std::vector<int32_t> displays) {
  lw::SLWCalibCompound part{};
  part.MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  part.tmCreated = created;
  for (size_t i = 0; i < displays.size(); ++i) {
    part.ScatterCalibInfo[i].bSuitable = 1;
    part.ScatterCalibInfo[i].srcPrjInfo.resID = displays[i];
  }
  return part;
}

// The run starts from the newest stored super compound that has exactly its cores and of which
// each core still holds its part over the displays chosen of it.
TEST(NetCalibSetNames, ARunStartsFromTheNewestSuperCompoundItsCoresStillHold) {
  using session_testing::MakeStoredSuperCompound;
  const lwos::SYSTEMTIME older{2025, 1, 0, 1, 10, 0, 0, 0};
  const lwos::SYSTEMTIME newer{2025, 6, 0, 1, 10, 0, 0, 0};
  const lwos::SYSTEMTIME newest{2025, 9, 0, 1, 10, 0, 0, 0};
  lw::SLWCalibDataList calibs;
  calibs.PushBack(MakeStoredSuperCompound({"PC-A", "PC-B"}, older));
  calibs.PushBack(MakeStoredSuperCompound({"PC-B", "PC-A"}, newer));
  // Newest, but with a third core not in the run.
  calibs.PushBack(MakeStoredSuperCompound({"PC-A", "PC-B", "PC-C"}, newest));
  const std::vector<lw::SLWCalibCompound> aBoth{CorePart(older, {0, 1}), CorePart(newer, {0, 1})};
  const std::vector<lw::SLWCalibCompound> aOlder{CorePart(older, {0, 1}), CorePart(newer, {0})};
  const std::vector<lw::SLWCalibCompound> bBoth{CorePart(older, {2}), CorePart(newer, {2})};
  const std::vector<lw::SLWCalibCompound> none;
  const struct {
    const char* what;
    std::vector<SLWPreviousCoreView> cores;
    int32_t type;
    const lwos::SYSTEMTIME* found;  // null: none
  } cases[] = {
      {"both parts held: the newer", {{"PC-A", &aBoth, {0, 1}}, {"PC-B", &bBoth, {2}}}, -1,
       &newer},
      {"the newer part misses a chosen display: the older",
       {{"PC-A", &aOlder, {0, 1}}, {"PC-B", &bBoth, {2}}}, -1, &older},
      {"fewer displays chosen fit the newer", {{"PC-A", &aOlder, {0}}, {"PC-B", &bBoth, {2}}}, -1,
       &newer},
      {"a core holding no part", {{"PC-A", &aBoth, {0, 1}}, {"PC-B", &none, {2}}}, -1, nullptr},
      {"one core only fits no table of two rows", {{"PC-A", &aBoth, {0, 1}}}, -1, nullptr},
      {"another calibration type's compounds do not count",
       {{"PC-A", &aBoth, {0, 1}}, {"PC-B", &bBoth, {2}}}, 4, nullptr},
      {"no core", {}, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const lw::SLWCalibData* found = FindPreviousSuperCompoundRecord(calibs, c.cores, c.type);
    if (c.found == nullptr) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->tmCreated.wMonth, c.found->wMonth);
  }
  calibs.Clear();
}

// Without cores named before the run, the run goes over the cores of the last network
// calibration stored (its super compound's display table), not over every linked core.
TEST_F(NetCalibSessionTest, ARunWithoutNamedCoresTakesThoseOfTheLastStoredSuperCompound) {
  CLWDataSet* found = nullptr;
  ASSERT_EQ(runtime.dataSetRegistry.FindByName(kDataSetNameAbstractResources, &found, kWait,
                                               nullptr),
            1);
  auto* store = static_cast<CLWDS_AbstractResources*>(found);
  {
    SLWDataSetHold hold(store, true, idle, kWait);
    store->calibs.PushBack(MakeStoredSuperCompound({"PC-A", "PC-B"}, {2025, 3, 0, 2, 14, 5, 9, 7}));
  }
  auto* remote = AddShared<CLWDS_NetworkController>("SA_NetworkController");
  AddLinkedCore(remote, idle, "PC-LINKED", 0);
  for (const char* core : {"PC-A", "PC-B", "PC-LINKED"}) {
    controller->Script(core, Calibrated(core, 1));
    Feature(core);
  }
  auto* session = Start({});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  ASSERT_EQ(session->remoteCores.size(), 2u);
  EXPECT_EQ(session->remoteCores[0].name, "PC-A");
  EXPECT_EQ(session->remoteCores[1].name, "PC-B");
  EXPECT_TRUE(controller->Sent("PC-LINKED").empty());
}

// This core takes part in a run over the cores the last calibration names (also when its table
// names only the others): first, linked and asked as every other core.
TEST_F(NetCalibSessionTest, ThisCoreTakesPartInARunOverTheLastCalibrationsCores) {
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetNetworkInterfaceName("MASTER", 7, &err, kWait), 1);
  CLWDataSet* found = nullptr;
  ASSERT_EQ(runtime.dataSetRegistry.FindByName(kDataSetNameAbstractResources, &found, kWait,
                                               nullptr),
            1);
  {
    SLWDataSetHold hold(found, true, idle, kWait);
    static_cast<CLWDS_AbstractResources*>(found)->calibs.PushBack(
        MakeStoredSuperCompound({"PC-A"}, {2025, 3, 0, 2, 14, 5, 9, 7}));
  }
  for (const char* core : {"MASTER", "PC-A"}) {
    CoreScript script = Calibrated(core, 1);
    script.lateCommands = {12};
    controller->Script(core, script);
    Feature(core);
  }
  auto* session = Start({});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("MASTER", 2), (std::vector<int32_t>{0, 12}));
  {
    // This core's mirror of itself shows the session among its calibration sessions: it is not
    // stopped.
    SLWRemoteCoreEvent itself;
    itself.code = kFeatureAgentStarted;
    itself.agentNumber = session->entityId;
    itself.type = 9;
    itself.flag = 1;
    CLWDataSet* mirror = Feature("MASTER");
    SLWDataSetHold hold(mirror, true, idle, kWait);
    ASSERT_EQ(mirror->WriteLocked(idle, kChannelFeatureEvent, &itself), 1);
  }
  controller->Release("MASTER");
  controller->Release("PC-A");
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  ASSERT_EQ(session->remoteCores.size(), 2u);
  EXPECT_EQ(session->remoteCores[0].name, "MASTER");
  EXPECT_EQ(session->remoteCores[1].name, "PC-A");
  for (const char* core : {"MASTER", "PC-A"}) {
    EXPECT_EQ(controller->SentUntilLast(core, 1),
              (std::vector<int32_t>{0, 12, 2, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand, 3, 1}))
        << core;
  }
}

// A core's calibration session reports to the session's mirror of the core.
void TellCoreRun(CLWDataSet* feature, CLWAgent* writer, int32_t code, int32_t agentNumber) {
  SLWRemoteCoreEvent event;
  event.code = code;
  event.agentNumber = agentNumber;
  event.type = 6;
  event.flag = 1;
  SLWDataSetHold hold(feature, true, writer, kWait);
  ASSERT_EQ(feature->WriteLocked(writer, kChannelFeatureEvent, &event), 1);
}

// The words of a request-20 selection list: its header, then {display, select} per entry.
std::vector<int32_t> SelectionWords(const std::vector<uint8_t>& payload) {
  std::vector<int32_t> words;
  if (payload.size() < 16) return words;
  int32_t head[4];
  std::memcpy(head, payload.data(), sizeof head);
  words.assign(head, head + 4);
  for (size_t at = 16; at + 100 <= payload.size(); at += 100) {
    int32_t display = 0, select = 0;
    std::memcpy(&display, payload.data() + at, 4);
    std::memcpy(&select, payload.data() + at + 96, 4);
    words.insert(words.end(), {display, select});
  }
  return words;
}

// The display ids a run's request (its wire form) asks the core to calibrate.
// The start block of a run's request (default when the request is cut short).
SLWCalibRequestOptions RunBlock(const std::vector<uint8_t>& wire) {
  SLWCalibRequestOptions block;
  if (wire.size() < kWireRequestSize) return block;
  const SLWUMA_BehaviourRequest read = BehaviourRequestFromWire(wire.data());
  std::memcpy(&block, read.path, sizeof block);
  return block;
}

std::vector<int32_t> RunDisplays(const std::vector<uint8_t>& wire) {
  if (wire.size() < kWireRequestSize) return {};
  const SLWUMA_BehaviourRequest read = BehaviourRequestFromWire(wire.data());
  SLWCalibRequestOptions block;
  std::memcpy(&block, read.path, sizeof block);
  std::vector<int32_t> ids(static_cast<size_t>(std::max(block.qIds, 0)));
  std::memcpy(ids.data(), read.path + offsetof(SLWCalibRequestOptions, idFirst),
              ids.size() * sizeof(int32_t));
  return ids;
}

// A process-interface task that calibrates several PCs: its member of control type 49 lists
// display entries, each with the name of the core that drives it.
class NetCalibTaskTest : public NetCalibSessionTest {
 protected:
  void TearDown() override {
    RemoveSession();
    lw::SLWProcessInterface& task = runtime.processInterface;
    task.bConnected = 0;
    task.currentTask = 0;
    task.payload.clear();
    NetCalibSessionTest::TearDown();
  }
  void PlantTask(const std::vector<std::string>& entryCores, lwos::FILETIME timeStamp = {},
                 const std::vector<int32_t>& handles = {},
                 const std::vector<std::u16string>& names = {}) {
    constexpr uint32_t kInit = 284, kEntry = 360;
    const auto size = static_cast<uint32_t>(kInit + kEntry * entryCores.size());
    std::vector<uint8_t> payload(12 + size, 0);
    const uint32_t table[3] = {1, size, static_cast<uint32_t>(lw::kIpcMemberOutputRequest)};
    std::memcpy(payload.data(), table, sizeof table);
    std::memcpy(payload.data() + 12 + 264, &timeStamp.dwLowDateTime, 4);
    std::memcpy(payload.data() + 12 + 268, &timeStamp.dwHighDateTime, 4);
    for (size_t i = 0; i < entryCores.size(); ++i) {
      std::memcpy(payload.data() + 12 + kInit + kEntry * i + 32, entryCores[i].c_str(),
                  entryCores[i].size());
      // The display's handle (the entries' monitor word); split position -1: the whole display.
      const int32_t element[6] = {i < handles.size() ? handles[i] : 0, 0, -1, -1, 0, 0};
      std::memcpy(payload.data() + 12 + kInit + kEntry * i, element, sizeof element);
      if (i < names.size()) {
        std::memcpy(payload.data() + 12 + kInit + kEntry * i + 104, names[i].data(),
                    std::min<size_t>(names[i].size(), 127) * sizeof(char16_t));
      }
    }
    lw::SLWProcessInterface& task = runtime.processInterface;
    task.payload = std::move(payload);
    task.currentTask = lw::kIpcTaskCalibrateSeveralPcs;
    task.bConnected = 1;
  }
  // The task's run over the master alone, whose one display is calibrated and whose set is
  // saved, to its end (*session the run's session).
  void RunMastersTask(CLWSA_NetCalib** session) {
    auto* feature = Feature("MASTER");
    CoreScript script{{}, 0};
    script.displays = Displays("MASTER", 2);
    controller->Script("MASTER", Calibrates(script, std::vector<int32_t>{1}));
    *session = StartTask({"MASTER"});
    ASSERT_NE(*session, nullptr);
    ASSERT_EQ(controller->Sent("MASTER", 10).size(), 10u);
    TellStarted(feature, idle, 7, 6, (*session)->entityId);
    TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << (*session)->exitCode;
  }
  // named: the cores the front end named before the task started the run (none: the task's).
  CLWSA_NetCalib* StartTask(const std::vector<std::string>& named = {}) {
    CLWSAP_NetCalib param;
    param.fRunFlags = kRunFrontend;
    param.tStartMode = kStartModeProcessInterface;
    return StartSessionAgent<CLWSA_NetCalib>(
        &param,
        [this, &named](CLWSA_NetCalib* made) {
          starting = made;
          if (!named.empty()) {
            lw::SLWNetCalibParam net;
            AddDescriptors(&net, named);
            SLWDataSetHold hold(made->pOwnDs, true, frontend.get(), kWait);
            ASSERT_EQ(made->pOwnDs->WriteLocked(frontend.get(), kChannelNetCalibParam, &net), 1);
          }
          TakeStraightRoad(made);
        },
        "SA_NETCALIB");
  }
};

// The task names the cores: each core of its display list once, in list order, without a choice.
TEST_F(NetCalibTaskTest, TheCoresOfTheTasksDisplayListTakePart) {
  for (const char* core : {"PC-A", "PC-B"}) {
    controller->Script(core, CoreScript{{}, 0});
    Feature(core);
  }
  PlantTask({"PC-B", "", "PC-A", "PC-B"});
  auto* session = StartTask();
  ASSERT_NE(session, nullptr);
  // The task's displays are none of theirs: nothing is collected, and nothing saved.
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << session->exitCode;
  ASSERT_EQ(session->remoteCores.size(), 2u);
  EXPECT_EQ(session->remoteCores[0].name, "PC-B");
  EXPECT_EQ(session->remoteCores[1].name, "PC-A");
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 3, 1}));
}

// The task's display list chooses the displays: each element the display of its core with its
// handle; an element no display of its core matches ends the run (5).
TEST_F(NetCalibTaskTest, TheTasksDisplayListChoosesTheDisplaysOfItsCores) {
  auto* feature = Feature("PC-A");
  CoreScript script{{}, 0};
  script.displays = Displays("PC-A", 2);
  controller->Script("PC-A", Calibrates(script, std::vector<int32_t>{1}));
  PlantTask({"PC-A"}, {}, {501});
  auto* session = StartTask();
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 10), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  EXPECT_EQ(SelectionWords(controller->Payloads("PC-A", 20).at(0)),
            (std::vector<int32_t>{22, kPresenterNumber, 1, 0, 1, 1}));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), std::vector<int32_t>{1});
  TellStarted(feature, idle, 7, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2, 5, 12, 14, 18, 12, kSaveSetCommand,
                                  kPresentWarpFilesCommand, 3, 1}))
      << "a task's run has the cores present their warp/blend files after the save";
  RemoveSession();

  NewController();
  controller->Script("PC-A", Calibrates(script, std::vector<int32_t>{1}));
  PlantTask({"PC-A"}, {}, {999});
  session = StartTask();
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  const SLWCommandPair pair = StatePair();
  EXPECT_EQ(pair.kind, kNetStateErrorEnd);
  ExpectEnded(session, 23, kErrChoiceNoDisplay);
  EXPECT_EQ(controller->Sent("PC-A", 6), (std::vector<int32_t>{0, 12, 2, 18, 3, 1}))
      << "no run; the presenter stopped and the core let go";
}

// A task that names a display differently from its core renames it there: the names go to the
// core's GUI service (request 19), one entry per renamed display.
TEST_F(NetCalibTaskTest, ATaskNamingADisplayDifferentlyRenamesItOnItsCore) {
  auto* feature = Feature("PC-A");
  {
    // The core's GUI service and its interaction, as the core reported them.
    SLWRemoteCoreEvent service;
    service.code = kFeatureAgentStarted;
    service.agentNumber = 60;
    service.type = 23;
    service.flag = 1;
    SLWRemoteCoreEvent names;
    names.code = kFeatureInteractionBegin;
    names.agentNumber = 60;
    names.number = 61;
    names.type = 2;
    names.count = 3;
    SLWDataSetHold hold(feature, true, idle, kWait);
    ASSERT_EQ(feature->WriteLocked(idle, kChannelFeatureEvent, &service), 1);
    ASSERT_EQ(feature->WriteLocked(idle, kChannelFeatureEvent, &names), 1);
  }
  CoreScript script{{}, 0};
  script.displays = Displays("PC-A", 2);
  controller->Script("PC-A", Calibrates(script, 2));
  PlantTask({"PC-A", "PC-A"}, {}, {500, 501}, {u"", u"Left wall"});
  auto* session = StartTask();
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 11),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 19, 18, 20, 12, 4, 2}));
  const std::vector<uint8_t> renamed = controller->Payload("PC-A", 19);
  ASSERT_EQ(renamed.size(), 132u + 1068u) << "one display renamed";
  int32_t words[7];
  std::memcpy(words, renamed.data(), sizeof words);
  EXPECT_EQ(words[1], 61) << "the interaction";
  EXPECT_EQ(words[2], 60) << "the GUI service";
  EXPECT_EQ(words[6], 2) << "the names' member";
  int32_t display = -1;
  std::memcpy(&display, renamed.data() + 132 + 16, sizeof display);
  EXPECT_EQ(display, 1);
  std::u16string title(reinterpret_cast<const char16_t*>(renamed.data() + 132 + 808), 9);
  EXPECT_EQ(title, u"Left wall");
  TellStarted(feature, idle, 7, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
}

// The task names a stored super compound by its creation time: the cores of its display table
// take part, not those the task's display list names nor those of a newer super compound.
TEST_F(NetCalibTaskTest, TheCoresOfTheSuperCompoundTheTaskNamesByItsTimeTakePart) {
  CLWDataSet* found = nullptr;
  ASSERT_EQ(runtime.dataSetRegistry.FindByName(kDataSetNameAbstractResources, &found, kWait,
                                               nullptr),
            1);
  auto* store = static_cast<CLWDS_AbstractResources*>(found);
  const lwos::SYSTEMTIME named{2025, 3, 0, 2, 14, 5, 9, 7};
  {
    SLWDataSetHold hold(store, true, idle, kWait);
    store->calibs.PushBack(MakeStoredSuperCompound({"PC-B", "PC-A"}, named));
    store->calibs.PushBack(MakeStoredSuperCompound({"PC-NEWER"}, {2025, 9, 0, 2, 14, 5, 9, 7}));
  }
  for (const char* core : {"PC-A", "PC-B", "PC-LISTED", "PC-NEWER"}) {
    controller->Script(core, CoreScript{{}, 0});
    Feature(core);
  }
  lwos::FILETIME stamp{};
  ASSERT_TRUE(lwos::SystemTimeToFileTime(&named, &stamp));
  PlantTask({"PC-LISTED"}, stamp);
  auto* session = StartTask();
  ASSERT_NE(session, nullptr);
  // The cores show no display: the run ends with nothing collected.
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << session->exitCode;
  ASSERT_EQ(session->remoteCores.size(), 2u);
  EXPECT_EQ(session->remoteCores[0].name, "PC-B");
  EXPECT_EQ(session->remoteCores[1].name, "PC-A");
  EXPECT_TRUE(controller->Sent("PC-LISTED").empty());
  EXPECT_TRUE(controller->Sent("PC-NEWER").empty());
}

// Nothing names the cores (no stored super compound, no task): a run the front end follows asks
// the user to choose them rather than taking every linked core.
TEST_F(NetCalibSessionTest, AFrontEndRunWithoutNamedCoresLetsTheUserChoose) {
  calibType = kNetGeoDefaultCalibType;  // the kind of the compounds the cores hold
  auto* remote = AddShared<CLWDS_NetworkController>("SA_NetworkController");
  AddLinkedCore(remote, idle, "PC-LINKED", 0);
  controller->Script("PC-A", Calibrated("PC-A", 1));
  controller->Script("PC-LINKED", Calibrated("PC-LINKED", 1));
  Feature("PC-A");
  auto* session = Start({});
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {"PC-A"});
  ConfirmDisplays(session);
  ChooseCoreCalibration(session);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_NE(ReadOwn<SLWNetCalibState>(kChannelSessionStart).fRunFlags & kRunInteractive, 0);
  ASSERT_EQ(session->remoteCores.size(), 1u);
  EXPECT_EQ(session->remoteCores[0].name, "PC-A");
  EXPECT_TRUE(controller->Sent("PC-LINKED").empty());
}

// The progress log as the front end reads it: the fixed rows, a row for each core that took part
// (named after it), and at the end the last row current.
TEST_F(NetCalibSessionTest, TheProgressLogShowsARowForEveryCoreAndEndsOnItsLastRow) {
  controller->Script("PC-A", Calibrated("PC-A", 1));
  controller->Script("PC-B", Calibrated("PC-B", 1));
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  SLWDataSetHold hold(session->dsProgressLog, false, frontend.get(), kWait);
  ASSERT_TRUE(hold.IsHeld());
  lw::SLWBehaviourLog* log = nullptr;
  ASSERT_EQ(session->dsProgressLog->ReadLocked(frontend.get(), kChannelProgressLog, &log), 1);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->kind, 2);
  std::vector<std::pair<int32_t, std::string>> top;
  for (const lw::SLWStepNode* node = log->nodes.head; node != nullptr; node = node->next) {
    if (node->parent != nullptr) continue;
    std::string name;
    for (char16_t c : node->name) {
      if (c == 0) break;
      name.push_back(static_cast<char>(c));
    }
    top.emplace_back(node->tableIndex, node->tableIndex == kProgressRowCore ? name : "");
  }
  EXPECT_EQ(top, (std::vector<std::pair<int32_t, std::string>>{
                     {0, ""}, {1, ""}, {2, ""}, {3, "PC-A"}, {3, "PC-B"}, {6, ""}, {11, ""}}));
  ASSERT_NE(log->current, nullptr);
  EXPECT_EQ(log->current->tableIndex, kProgressRowLast);
}

// The run's percentage grows with its stages: a whole run ends at 100 (a failing run keeps what
// it reached: ARunTheCoreRefusesEndsTheSession).
TEST_F(NetCalibSessionTest, TheRunsProgressGrowsWithItsStagesToItsEnd) {
  controller->Script("PC-A", Calibrated("PC-A", 1));
  controller->Script("PC-B", Calibrated("PC-B", 1));
  ASSERT_NE(Start({"PC-A", "PC-B"}), nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  EXPECT_EQ(ReadOwn<lw::SLWSessionProgress>(kChannelProgress).position, 100);
}


// A core with displays calibrates them in a run of its own: the master follows the core's
// calibration sessions, asks for the run, waits until the core reports that its session ended
// and lets the core go.
TEST_F(NetCalibSessionTest, ACoreWithDisplaysRunsItsCalibrationAndIsWaitedFor) {
  auto* feature = Feature("PC-A");
  CoreScript withDisplays{{}, 0};
  withDisplays.displays = Displays("PC-A", 2);
  controller->Script("PC-A", Calibrates(withDisplays, 2));
  controller->Script("PC-B", Calibrated("PC-B", 1));
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  // Connect, compounds, the presenter and its display list, both displays selected there,
  // follow the calibration sessions, the run.
  ASSERT_EQ(controller->Sent("PC-A", 10), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), (std::vector<int32_t>{0, 1}));
  TellStarted(feature, idle, 7, 6, session->entityId);
  {
    // The core's calibration opens its dialog: the progress log moves to the core's first stage.
    SLWRemoteCoreEvent dialog;
    dialog.code = kFeatureInteractionBegin;
    dialog.agentNumber = 7;
    dialog.number = 3;
    dialog.type = 12;
    SLWDataSetHold hold(feature, true, idle, kWait);
    ASSERT_EQ(feature->WriteLocked(idle, kChannelFeatureEvent, &dialog), 1);
  }
  auto currentKind = [&] {
    SLWDataSetHold hold(session->dsProgressLog, false, frontend.get(), kWait);
    lw::SLWBehaviourLog* log = nullptr;
    session->dsProgressLog->ReadLocked(frontend.get(), kChannelProgressLog, &log);
    return log != nullptr && log->current != nullptr ? log->current->tableKind : -1;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (currentKind() != 1 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(currentKind(), 1) << "a row of the core's calibration stages";
  EXPECT_EQ(WaitForStep(session, CLWSA_NetCalib::kRunWaitStep), CLWSA_NetCalib::kRunWaitStep)
      << "the core's session runs";
  // Still running: the core without displays waits, nothing is released.
  EXPECT_EQ(controller->Sent("PC-B", 5), (std::vector<int32_t>{0, 12, 2, 18, 20}));
  EXPECT_EQ(controller->Sent("PC-A").size(), 10u);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2, 5, 12, 14, 18, 12, kSaveSetCommand, 3, 1}));
  EXPECT_EQ(controller->SentUntilLast("PC-B", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand, 3, 1}))
      << "no run: no display";
  EXPECT_EQ(session->remoteCores[0].bRunStarted, 1);
}

// The master's option of one display per compound, read at the run's start: a core with two
// displays runs two calibrations, one display each, and is followed once.
TEST_F(NetCalibSessionTest, TheSingleDisplayOptionRunsEachDisplayOfACoreOnItsOwn) {
  auto* feature = Feature("PC-A");
  CoreScript withDisplays{{}, 0};
  withDisplays.displays = Displays("PC-A", 2);
  controller->Script("PC-A", Calibrates(withDisplays, 2));
  // The process's options, put back however the test ends.
  const std::unique_ptr<lw::SLWMultiClientOptions, void (*)(lw::SLWMultiClientOptions*)> kept(
      new lw::SLWMultiClientOptions(lw::GlobalMultiClientOptions),
      [](lw::SLWMultiClientOptions* saved) {
        lw::GlobalMultiClientOptions = *saved;
        delete saved;
      });
  lw::GlobalMultiClientOptions.bSingleDisplayCompounds = 1;
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 10), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), std::vector<int32_t>{0});
  TellStarted(feature, idle, 7, 6, session->entityId);
  // The next run of the same core waits for the last one's session to let the camera go.
  const auto firstEnded = std::chrono::steady_clock::now();
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(controller->Sent("PC-A", 11, 4 * kWait),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2, 2}));
  EXPECT_GE(std::chrono::steady_clock::now() - firstEnded,
            std::chrono::milliseconds(kPauseBetweenRunsMs));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), std::vector<int32_t>{1});
  TellStarted(feature, idle, 8, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 8);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2, 2, 5, 12, 14, 18, 12, kSaveSetCommand, 3, 1}));
}

// A core whose displays were calibrated in sets before (a compound of two of its three displays,
// not chosen to stand for them) calibrates that set together again, then the display left.
TEST_F(NetCalibSessionTest, ACoresDisplaysCalibratedTogetherBeforeRunTogetherAgain) {
  auto* feature = Feature("PC-A");
  CoreScript before{{}, 0};
  before.displays = Displays("PC-A", 3);
  before.records = {CoveringCompound(2, 5, 1.0f)};
  controller->Script("PC-A", Calibrates(before, 3));
  chosenCompounds.clear();
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 10), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), (std::vector<int32_t>{0, 1}))
      << "the set of the earlier compound";
  TellStarted(feature, idle, 7, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(controller->Sent("PC-A", 11, 4 * kWait),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2, 2}));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), std::vector<int32_t>{2});
  TellStarted(feature, idle, 8, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 8);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
}

TEST(NetCalibRuns, TheCameraIsWaitedForOnlyBeforeAnotherCoreOfARunWithoutTheUser) {
  const struct {
    uint32_t wait;
    int32_t runFlags;
    bool another;
    bool waits;
  } cases[] = {
      {500, kRunFrontend, true, true},
      {0, kRunFrontend, true, false},
      {500, kRunFrontend, false, false},  // after the last core
      {500, kRunFrontend | kRunInteractive, true, false},
      {500, kRunManualFine, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WaitsForCameraRelease(c.wait, c.runFlags, c.another), c.waits)
        << c.wait << " " << c.runFlags << " " << c.another;
  }
}

// The compounds the user chose spare their displays a new run only when they are of the run's
// calibration type (flat by default): a curved one is calibrated again.
TEST_F(NetCalibSessionTest, AChosenCompoundSparesItsDisplaysOnlyWhenOfTheRunsType) {
  const struct {
    const char* what;
    uint32_t form;
    std::vector<int32_t> sent;
  } cases[] = {
      {"flat", kCalibFlagFlat, {0, 12, 2, 18, 20, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand, 3, 1}},
      {"curved", kCalibFlagCurved, {0, 12, 2, 18, 20, 18, 20, 12, 4, 2}},
  };
  auto* feature = Feature("PC-A");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewController();
    lw::SLWCalibCompound compound;
    compound.MethDesc.tCorrGeom = 2;
    compound.MethDesc.fExtCalib = c.form | lw::kExtCalibDisplayCompound;
    compound.compoundID = 0;
    ASSERT_EQ(lw::SLWImageDesc::Set(&compound.CamBmp, "cam", 64, 48, lw::LW_PF_FLOAT_RGBA, 1, 0,
                                    0, 0),
              1);
    for (int32_t i = 0; i < 2; ++i) {
      compound.ScatterCalibInfo[i].bSuitable = 1;
      compound.ScatterCalibInfo[i].srcPrjInfo.resID = i;
    }
    CoreScript script{{}, 1};
    script.records = {compound};
    script.displays = Displays("PC-A", 2);
    // The curved compound is kept beside the new one the run makes: only the new one is taken.
    script.recordsAfterRun = {compound, CoveringCompound(2, 6, 1.0f)};
    straightToSuperCompound = true;
    controller->Script("PC-A", script);
    // The compounds chosen before the run (on channel 81, where the displays are offered later).
    chosenCompounds = {0};
    auto* session = Start({"PC-A"});
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(controller->Sent("PC-A", c.sent.size()), c.sent);
    if (c.form == kCalibFlagCurved) {
      // The run on the core ends: its session reports started and ended.
      TellStarted(feature, idle, 7, 6, session->entityId);
      TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
    }
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
    ASSERT_EQ(session->receivedSets.size(), 1u);
    EXPECT_EQ(session->receivedSets.front().compound.compoundID,
              c.form == kCalibFlagCurved ? 6 : 0)
        << "the compound of the run's geometry";
    RemoveSession();
  }
}

TEST_F(NetCalibSessionTest, ARunTheCoreRefusesEndsTheSession) {
  Feature("PC-A");
  CoreScript refusing{{}, 0};
  refusing.displays = Displays("PC-A", 1);
  refusing.requestErrors[6] = 13;  // the calibration run the core is asked for
  controller->Script("PC-A", refusing);
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  const SLWCommandPair pair = StatePair();
  EXPECT_EQ(pair.kind, kNetStateErrorEnd);
  ExpectEnded(session, 23, 13);
  EXPECT_EQ(session->endState, kNetEndFatal) << "the end state of a failed run";
  // The progress stays where the display choice took it.
  EXPECT_EQ(ReadOwn<lw::SLWSessionProgress>(kChannelProgress).position, 20);
  // The core is no longer followed, its presenter stopped and it is let go.
  EXPECT_EQ(controller->Sent("PC-A", 13), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2, 5, 3, 1}));
}

// A core that takes the run's request but never begins a calibration session (it has none to
// make) fails the run within the bound, is asked meanwhile whether it still answers, and is let
// go; before, the session waited for the session's start without end.
TEST_F(NetCalibSessionTest, ACoreWhoseCalibrationNeverBeginsFailsTheRunWithinItsBound) {
  Feature("PC-A");
  CoreScript silent{{}, 0};
  silent.displays = Displays("PC-A", 1);
  controller->Script("PC-A", silent);
  runStartBound = 2500;
  const auto asked = std::chrono::steady_clock::now();
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(runStartBound));
  const SLWCommandPair pair = StatePair();
  EXPECT_EQ(pair.kind, kNetStateErrorEnd);
  ExpectEnded(session, 23, 14);
  // The release's requests reach the controller after the end report.
  std::vector<int32_t> sent = controller->Sent("PC-A");
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
       (sent.empty() || sent.back() != 1) && std::chrono::steady_clock::now() < until;
       sent = controller->Sent("PC-A")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(sent.size(), 14u) << ::testing::PrintToString(sent);
  EXPECT_EQ(std::vector<int32_t>(sent.begin(), sent.begin() + 10),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  EXPECT_EQ(sent[10], 15) << "asked whether it still answers";
  // Not followed any more, its presenter stopped, let go; nothing saved.
  EXPECT_EQ(std::vector<int32_t>(sent.end() - 3, sent.end()), (std::vector<int32_t>{5, 3, 1}));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kSaveSetCommand), 0);
}

TEST_F(NetCalibSessionTest, ALateCoreIsWaitedForBeforeTheRunGoesOn) {
  CoreScript late = Calibrated("PC-LATE", 1);
  late.late = true;
  controller->Script("PC-LATE", late);
  controller->Script("PC-FAST", Calibrated("PC-FAST", 1));
  ASSERT_NE(Start({"PC-FAST", "PC-LATE"}), nullptr);
  ASSERT_EQ(controller->Sent("PC-LATE", 1), std::vector<int32_t>{0});
  // The fast core's connect was answered, but no core is asked for its compounds before the
  // late one answered too.
  EXPECT_EQ(controller->Sent("PC-FAST", 1), std::vector<int32_t>{0});
  controller->Release("PC-LATE");
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  for (const char* core : {"PC-LATE", "PC-FAST"}) {
    EXPECT_EQ(controller->SentUntilLast(core, 1),
              (std::vector<int32_t>{0, 12, 2, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand, 3, 1}))
        << core;
  }
}

// A client link that drops (or a linked agent that goes away) while the run waits on its cores
// starts the run again at the choice of the cores: what the run had is let go, the cores are
// asked again.
TEST_F(NetCalibSessionTest, ADroppedLinkStartsTheRunAgainAtTheChoiceOfTheCores) {
  for (const int32_t message : {kNetMsgClientDropped, kNetMsgLinkedAgentGone}) {
    SCOPED_TRACE(message);
    NewController();
    CoreScript late = Calibrated("PC-LATE", 1);
    late.late = true;
    controller->Script("PC-LATE", late);
    controller->Script("PC-FAST", Calibrated("PC-FAST", 1));
    auto* session = Start({"PC-FAST", "PC-LATE"});
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(controller->Sent("PC-LATE", 1), std::vector<int32_t>{0});
    ASSERT_EQ(controller->Sent("PC-FAST", 1), std::vector<int32_t>{0});
    ASSERT_EQ(CLWAgent::PostMessage(session, message, 0, nullptr, kWait), 1);
    // The fast core's link is let go and asked for again; the late one was never linked.
    ASSERT_EQ(controller->Sent("PC-FAST", 3), (std::vector<int32_t>{0, 1, 0}));
    ASSERT_EQ(controller->Sent("PC-LATE", 2), (std::vector<int32_t>{0, 0}));
    controller->Release("PC-LATE");
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
    EXPECT_EQ(controller->SentUntilLast("PC-FAST", 1),
              (std::vector<int32_t>{0, 1, 0, 12, 2, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand, 3, 1}));
    EXPECT_EQ(controller->SentUntilLast("PC-LATE", 1),
              (std::vector<int32_t>{0, 0, 12, 2, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand, 3, 1}));
    RemoveSession();
  }
}

TEST_F(NetCalibSessionTest, ARefusingOrLostCoreEndsTheRunAndReleasesTheOthers) {
  const struct {
    const char* what;
    int32_t command, error;
    std::vector<int32_t> otherSent;
    int32_t endStep;  // the end state: the session ends, or the cores may be chosen again
    int32_t kind;     // the report's: an error, or an end the user may go on from
    int32_t code;     // the report's: the connection refused (9), a core's refusal (11)
  } cases[] = {
      {"refuses the link", 0, 21, {0, 1}, kNetEndRestart, kNetStateUserEnd, 9},
      {"lost before its compounds", 12, 75, {0, 12, 1}, kNetEndRestart, kNetStateUserEnd, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewController();
    CoreScript failing;
    failing.errors[c.command] = c.error;
    controller->Script("PC-BAD", failing);
    controller->Script("PC-GOOD", CoreScript{{}, 1});
    auto* session = Start({"PC-GOOD", "PC-BAD"});
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
    const SLWCommandPair pair = StatePair();
    EXPECT_EQ(pair.kind, c.kind);
    ExpectEnded(session, c.code, c.error);
    EXPECT_EQ(session->endState, c.endStep);
    // The good core was let go; the bad one is not disconnected when its link never came.
    EXPECT_EQ(controller->Sent("PC-GOOD", c.otherSent.size()), c.otherSent);
    RemoveSession();
  }
}

TEST_F(NetCalibSessionTest, TheUserChoosesTheCoresBeforeAnyIsConnected) {
  calibType = kNetGeoDefaultCalibType;  // the kind of the compounds the cores hold
  controller->Script("PC-A", Calibrated("PC-A", 1));
  controller->Script("PC-B", Calibrated("PC-B", 1));
  Feature("PC-A");
  // The session's parameters name PC-B; the user chooses PC-A instead.
  auto* session = Start({"PC-B"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {"PC-A"});
  ConfirmDisplays(session);
  ChooseCoreCalibration(session);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  // The display list read again after the user's display choice.
  // Its presenter is told of the display choice (20) when it starts and when the choice does;
  // the preview selects the super compound's entry there and lets it go (20), each time read
  // again until its list shows it (18).
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 2, 20, 18, 20, 18, 20, 20, 20, 12, 12, 14, 18, 12, 20, 18,
                                  20, 18, kSaveSetCommand, 3, 1}));
  EXPECT_TRUE(controller->Sent("PC-B").empty());
  ASSERT_EQ(session->remoteCores.size(), 1u);
  EXPECT_EQ(session->remoteCores[0].qCompounds, 1);
}

// The session's progress window on this PC: made on an output display (the last without a
// front-end monitor), showing the progress picture for the run's stages, moved on a stage, let
// go with its picture kept and taken up again at its stage by the next window, blanked.
// Two output displays of 320 x 180 side by side on this PC, shown through stand-in outputs.
void AddLocalDisplays(lw::SLWCoreRuntime* runtime, CLWAgent* writer) {
  int err = 0;
  // A core started earlier in this process leaves the real output's class registered.
  UnregisterAgentClass("CLWIA_DxDisplay");
  ASSERT_EQ(RegisterAgentConstructor("CLWIA_DxDisplay", &DisplayStandIn::Make, nullptr, &err), 1);
  ASSERT_NO_FATAL_FAILURE(WriteTwoOutputs(runtime, writer, kWait));
}

// The picture an output shows: its size (-1 without one).
void ShownSize(CLWDataSet* output, CLWAgent* reader, int32_t* width, int32_t* height) {
  SLWDataSetHold hold(output, true, reader, kWait);
  SLWDisplayContentRecord* content = DisplayContentOf(output, reader);
  *width = content != nullptr ? content->image.desc.Width : -1;
  *height = content != nullptr ? content->image.desc.Height : -1;
}

TEST_F(NetCalibSessionTest, TheProgressWindowShowsTheRunsStagesAndKeepsItsPictureAcrossOutputs) {
  int err = 0;
  AddLocalDisplays(&runtime, idle);
  controller->Script("PC-A", CoreScript{{}, 0});
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  // The run waits for the user's choice of the cores: the session's thread is idle.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 29));
  auto shown = [&](int32_t* width, int32_t* height) {
    ShownSize(session->vDisplayDataSets.at(0), idle, width, height);
  };
  // Placed at the run's start among the two displays.
  EXPECT_EQ(session->outputRect.fFlags, 3u);
  EXPECT_EQ(session->outputRect.iWords[2], kLocalOutputWidth);
  ASSERT_EQ(session->CreateLocalOutput(&err), 1) << err;
  ASSERT_EQ(session->vDisplayAgents.size(), 1u);
  EXPECT_EQ(session->vDisplayRecords[0].rDimX, 320) << "the last display";
  // No core yet and two display nodes: 2 x 2 + 3 stages.
  ASSERT_EQ(session->ShowProgressImages("saving remote settings", false, 2), 1);
  int32_t width = 0, height = 0;
  shown(&width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 180);
  ASSERT_EQ(session->vProgressImages.size(), 1u);
  EXPECT_EQ(session->vProgressImages[0].stepCount, 7);
  ASSERT_EQ(session->AdvanceProgressImages(nullptr), 1);
  EXPECT_EQ(session->vProgressImages[0].stepsDone, 1);
  ASSERT_EQ(session->ReleaseDisplayAgents(true), 1);
  EXPECT_TRUE(session->vDisplayAgents.empty());
  ASSERT_EQ(session->vProgressAux.size(), 1u);
  ASSERT_EQ(session->CreateLocalOutput(&err), 1) << err;
  ASSERT_EQ(session->ShowProgressImages("Optimizing", false, 2), 1);
  EXPECT_EQ(session->vProgressImages.at(0).stepsDone, 1) << "taken up at its stage";
  EXPECT_TRUE(session->vProgressAux.empty());
  ASSERT_EQ(session->BlankDisplayOutputs(), 1);
  shown(&width, &height);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 64);
  ASSERT_EQ(session->ReleaseDisplayAgents(false), 1);
  EXPECT_TRUE(session->vProgressAux.empty());
  EXPECT_EQ(session->AdvanceProgressImages(nullptr), 0) << "no picture left";
  Answer(session->agentGui, LW_NOTIFY_BACK);
  WaitForEnd();
  RemoveSession();
  UnregisterAgentClass("CLWIA_DxDisplay");
}

// A run shows its progress window on this PC's last output from the collection of the results
// on: the picture counts the run's stages (no core with displays, no display node: 3), moves on
// as the stages end (the remote data, the remote settings, the saving the run waits for) and the
// window is let go at the end. The window shows pictures as they are (black, the unit view).
TEST_F(NetCalibSessionTest, TheRunShowsItsProgressOnThisPcsOutputUntilTheCoresSaved) {
  AddLocalDisplays(&runtime, idle);
  Feature("PC-A");
  constexpr int32_t kProbe = 15;
  CoreScript saving = Calibrated("PC-A", 1);
  // The save is answered when the test lets it, and written when the test reports it; the
  // question whether the core still answers waits for the test too.
  saving.lateCommands = {kSaveSetCommand, kProbe};
  saving.savedResult.reset();
  controller->Script("PC-A", saving);
  superSet = "hall.lws";
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 11).size(), 11u) << "asked to save";
  EXPECT_EQ(WaitForStep(session, CLWSA_NetCalib::kSaveStep), CLWSA_NetCalib::kSaveStep);
  ASSERT_EQ(session->vDisplayAgents.size(), 1u);
  EXPECT_EQ(session->vDisplayRecords.at(0).rDimX, 320) << "the last display";
  ASSERT_EQ(session->vProgressImages.size(), 1u);
  EXPECT_EQ(session->vProgressImages[0].stepCount, 6) << "a core, a display and the stages around them";
  EXPECT_EQ(session->vProgressImages[0].stepsDone, 1) << "the remote settings";
  controller->Release("PC-A");
  ASSERT_EQ(controller->Sent("PC-A", 12).back(), kProbe) << "the written set waited for";
  EXPECT_EQ(session->LoadStep(), CLWSA_NetCalib::kSaveLoopStep);
  EXPECT_EQ(session->vProgressImages[0].stepsDone, 2) << "the saving the run waits for";
  // The window is looked at while the run still waits for the written set: once the core
  // reports it, the run ends and lets the window go.
  int32_t width = 0, height = 0;
  ShownSize(session->vDisplayDataSets.at(0), idle, &width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 180);
  EXPECT_EQ(session->dxParam.opaqueColor, 0xFF000000u);
  EXPECT_EQ(session->dxParam.bgColorPacked, 0u);
  CoreScript written = saving;
  written.savedResult = 1;
  controller->ReportSave("PC-A", controller->Payload("PC-A", kSaveSetCommand), written);
  controller->Release("PC-A");
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_TRUE(session->vDisplayAgents.empty()) << "let go at the end";
  EXPECT_TRUE(session->vProgressImages.empty());
  RemoveSession();
  UnregisterAgentClass("CLWIA_DxDisplay");
}

// An output another agent held is configured once granted: its view record's two request words
// cleared and the window's placement bits taken over, the render parameters handed over. The
// grant ends the run at a step that waits for no output.
TEST_F(NetCalibSessionTest, AGrantedOutputTakesTheWindowsPlacementAndRenderParameters) {
  int err = 0;
  AddLocalDisplays(&runtime, idle);
  controller->Script("PC-A", Calibrated("PC-A", 1));
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 29));
  EXPECT_EQ(session->ConfigureLocalOutput(), 0) << "no output yet";
  ASSERT_EQ(session->CreateLocalOutput(&err), 1) << err;
  CLWDataSet* output = session->vDisplayDataSets.at(0);
  {
    SLWDataSetHold hold(output, true, idle, kWait);
    SLWDisplayViewRecord view;
    ASSERT_EQ(output->ReadLocked(idle, kChannelDisplayView, &view), 1);
    view.initial.iWords[4] = 7;
    view.initial.iWords[5] = 9;
    view.initial.tMode = 0x5;
    view.initial.fFlags = 0x1;
    ASSERT_EQ(output->WriteLocked(idle, kChannelDisplayView, &view), 1);
  }
  session->outputRect.tMode = 0xA;
  session->outputRect.fFlags = 0x2;
  session->dxParam.qIntervalWindow = 77;
  ASSERT_EQ(session->ConfigureLocalOutput(), 1);
  {
    SLWDataSetHold hold(output, true, idle, kWait);
    SLWDisplayViewRecord view;
    ASSERT_EQ(output->ReadLocked(idle, kChannelDisplayView, &view), 1);
    EXPECT_EQ(view.initial.iWords[4], 0);
    EXPECT_EQ(view.initial.iWords[5], 0);
    EXPECT_EQ(view.initial.tMode, 0xF);
    EXPECT_EQ(view.initial.fFlags, 0x3u);
    lw::SLWDxDisplayParam taken;
    ASSERT_EQ(output->ReadLocked(idle, kChannelDxDisplayParam, &taken), 1);
    EXPECT_EQ(taken.qIntervalWindow, 77);
  }
  // At the choice of the cores no output is waited for: the grant fails the run.
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_DEVICE_GRANTED, 0, nullptr, kWait), 1);
  EXPECT_EQ(WaitForEnd(), kReportSchedulerFailed);
  RemoveSession();
  UnregisterAgentClass("CLWIA_DxDisplay");
}

// The network-correction state a core's presenter is told: the presenter's kind and number,
// then a reset correction state carrying command 1 and the state; a state above 8, or no
// presenter, is told nothing.
TEST(NetCalibCorrectionState, TheMessageAddressesThePresenterAndCarriesTheState) {
  const struct {
    int32_t presenter, state;
    bool made;
  } cases[] = {{40, 0, true}, {40, 2, true}, {7, 8, true}, {40, 9, false}, {40, -1, false},
               {-1, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.presenter << " " << c.state);
    const std::vector<uint8_t> message = CorrectionStateRecord(c.presenter, c.state);
    if (!c.made) {
      EXPECT_TRUE(message.empty());
      continue;
    }
    ASSERT_EQ(message.size(), kCorrectionStateRecordSize);
    int32_t head[4];
    std::memcpy(head, message.data(), sizeof head);
    EXPECT_EQ(std::vector<int32_t>(head, head + 4), (std::vector<int32_t>{22, c.presenter, 0, 1}));
    lw::SLWNetCorrectionState state;
    std::memcpy(&state, message.data() + 16, sizeof state);
    EXPECT_EQ(state.tCommand, 1);
    EXPECT_EQ(state.iCommandParam, c.state);
    lw::SLWNetCorrectionState reset;
    reset.tCommand = 1;
    reset.iCommandParam = c.state;
    EXPECT_EQ(std::memcmp(&state, &reset, sizeof state), 0) << "otherwise a reset state";
  }
}

// The state goes to every core in turn: one that cannot be told (not connected, or no presenter
// of the session there) makes the whole call report 0 and the cores after it are told still.
TEST_F(NetCalibSessionTest, AStateToldToEveryCoreGoesOnAfterACoreThatCannotBeTold) {
  CLWSA_NetCalib calib;
  calib.core = &runtime;
  calib.timeout = kWait;
  calib.dsNetworkConfig = queue;
  const struct {
    const char* name;
    int32_t connected, presenter;
  } cores[] = {{"PC-A", 1, 40}, {"PC-B", 1, -1}, {"PC-C", 0, 42}, {"PC-D", 1, 43}};
  for (const auto& c : cores) {
    controller->Script(c.name, CoreScript{{}, 0});
    SLWNetCalibCoreNode& node = calib.remoteCores.emplace_back();
    node.name = c.name;
    node.bConnected = c.connected;
    node.idPresenter = c.presenter;
  }
  EXPECT_EQ(calib.BroadcastCorrectionState(kLastCorrectionState + 1), 0);  // no such state
  EXPECT_EQ(calib.BroadcastCorrectionState(kCorrectionPreparing), 0);
  EXPECT_EQ(controller->Sent("PC-D", 1), std::vector<int32_t>{20});
  EXPECT_EQ(controller->Payload("PC-D", 20), CorrectionStateRecord(43, kCorrectionPreparing));
  EXPECT_EQ(controller->Sent("PC-A", 1), std::vector<int32_t>{20});
  EXPECT_EQ(controller->Payload("PC-A", 20), CorrectionStateRecord(40, kCorrectionPreparing));
  EXPECT_TRUE(controller->Sent("PC-B").empty());
  EXPECT_TRUE(controller->Sent("PC-C").empty());
  calib.remoteCores.erase(calib.remoteCores.begin() + 1, calib.remoteCores.begin() + 3);
  EXPECT_EQ(calib.BroadcastCorrectionState(kCorrectionChoosingDisplays), 1);
  EXPECT_EQ(controller->Sent("PC-D", 2), (std::vector<int32_t>{20, 20}));
  // The answers the controller wrote back are the session's to take; this one never runs.
  lw::SLWNetCtrlRequest* answer = nullptr;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  for (int taken = 0; taken < 4 && std::chrono::steady_clock::now() < bound;) {
    SLWDataSetHold hold(queue, true, &calib, kWait);
    ASSERT_TRUE(hold.IsHeld());
    if (queue->ReadLocked(&calib, kChannelNetReply, &answer) == 1 && answer != nullptr) {
      answer->Release();
      delete answer;
      answer = nullptr;
      ++taken;
    } else {
      hold.Unlock(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

// In an interactive run every core's presenter shows that the displays are being chosen: told
// when it starts and again when the user's choice begins; once the displays are taken, every
// presenter shows that the calibration is prepared (in a run without the user as well).
TEST_F(NetCalibSessionTest, EveryCoresPresenterIsToldTheDisplayChoiceOfAnInteractiveRun) {
  calibType = kNetGeoDefaultCalibType;  // the kind of the compounds the cores hold
  for (const char* core : {"PC-A", "PC-B"}) {
    Feature(core);
    controller->Script(core, Calibrated(core, 1));
  }
  auto* session = Start({"PC-A", "PC-B"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {"PC-A", "PC-B"});
  ConfirmDisplays(session);
  ChooseCoreCalibration(session);
  ChooseCoreCalibration(session, 2);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  const std::vector<uint8_t> choosing = CorrectionStateRecord(kPresenterNumber, 2);
  const std::vector<uint8_t> preparing = CorrectionStateRecord(kPresenterNumber, 0);
  for (const char* core : {"PC-A", "PC-B"}) {
    controller->Sent(core, 11);
    // Between the choice and the preparation the chosen display is let go by the presenter.
    const std::vector<std::vector<uint8_t>> told = controller->Payloads(core, 20);
    ASSERT_GE(told.size(), 3u) << core;
    EXPECT_EQ(std::vector<std::vector<uint8_t>>(told.begin(), told.begin() + 2),
              (std::vector<std::vector<uint8_t>>{choosing, choosing}))
        << core;
    // The preview's display-selection lists follow the last state told.
    const auto state = std::find_if(told.rbegin(), told.rend(), [&](const std::vector<uint8_t>& p) {
      return p.size() == preparing.size();
    });
    ASSERT_NE(state, told.rend()) << core;
    EXPECT_EQ(*state, preparing) << core;
  }
}

// The memory form of a display's mask as a core answers it (request 13, command 10) behind the
// entry it was asked with: with mapping data (a bitmap) or without.
std::vector<uint8_t> MaskAnswer(int32_t display, bool mapped) {
  lw::SLWMask mask;
  EXPECT_EQ(lw::SLWMask::Init(&mask, 8, 4, 1, mapped ? 1 : 0), 1);
  std::vector<uint8_t> bytes(sizeof(SLWRemoteEntry) +
                             static_cast<size_t>(lw::SLWMask::MemorySize(&mask)));
  const SLWRemoteEntry head = RemoteCommandEntry(0, display, -1, kNetDataMask);
  std::memcpy(bytes.data(), &head, sizeof head);
  uint8_t* cursor = bytes.data() + sizeof head;
  EXPECT_EQ(lw::SLWMask::WriteToMemory(&mask, &cursor, bytes.data() + bytes.size()), 1);
  return bytes;
}

// The mapping marks of a core's displays in the session's display-correction record.
std::vector<int32_t> CorrectionMarks(lw::SLWDisplayCorrection* record, const std::string& core) {
  std::vector<int32_t> marks;
  for (auto* entry = record != nullptr ? record->remoteCores.head : nullptr; entry != nullptr;
       entry = entry->next) {
    if (core != entry->coreName) continue;
    for (int32_t i = 0; i < entry->displays.count; ++i) {
      marks.push_back(entry->displays.data[i].iFurther & kCorrectionEntryMapped);
    }
  }
  return marks;
}

// A core's answer to a data block as its receiver gives it: a compound made of the master's
// compound (data kind 14) named by the selector echoed {3, -1, its number, ...}; any other block
// back as it was sent.
std::vector<uint8_t> MadeCompoundAnswer(const std::vector<uint8_t>& block, int32_t number) {
  std::vector<uint8_t> answer = block;
  SLWRemoteEntry head;
  if (answer.size() < sizeof head) return answer;
  std::memcpy(&head, answer.data(), sizeof head);
  if (head.iKind != kRemoteKindExternCompound) return answer;
  head.tAddressing = 3;
  head.iCompound = number;
  std::memcpy(answer.data(), &head, sizeof head);
  return answer;
}

// The kinds of the data blocks (command 14) a core was sent, in order.
std::vector<int32_t> BlockKinds(const std::vector<std::vector<uint8_t>>& blocks,
                                std::vector<int32_t>* displays = nullptr) {
  std::vector<int32_t> kinds;
  for (const auto& block : blocks) {
    SLWRemoteEntry head;
    if (block.size() < sizeof head) continue;
    std::memcpy(&head, block.data(), sizeof head);
    kinds.push_back(head.iKind);
    if (displays != nullptr) displays->push_back(head.iDisplay);
  }
  return kinds;
}

// A displacement file of a 12 x 10 display in a folder of the test's own; with a hole, pixel
// (1, 1) has no value.
std::string DisplacementFile(const std::string& name, bool isX, bool hole = false) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_net_extern_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::string text = "12\n10\n";
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 12; ++c) {
      text += hole && r == 1 && c == 1 ? std::string("-1")
                                       : std::to_string(isX ? (c + 0.5) / 12 : (r + 0.5) / 10);
      text += " ";
    }
    text += "\n";
  }
  const std::string path = (folder / name).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A type-9 run over PC-A with displays 0 and 1 (1 has a camera-to-projector mapping) and PC-B
// with display 0; each display named "<core>-<index>", 12 x 10. Each core answers a compound with
// the number 100 + its count so far. The front end's device list names displacement files for
// PC-A-0 (both) and PC-B-0 (X only); PC-A-1 has none.
class NetCalibExternRoadTest : public NetCalibSessionTest {
 protected:
  void ScriptCores(const std::function<void(const std::string&, CoreScript*)>& adjust = {},
                   bool holes = false) {
    for (const char* core : {"PC-A", "PC-B"}) {
      Feature(core);
      CoreScript withDisplays{{}, 0};
      withDisplays.displays = Displays(core, core == std::string("PC-A") ? 2 : 1);
      for (auto& display : withDisplays.displays) {
        const std::string name = std::string(core) + "-" + std::to_string(display.resID);
        std::copy(name.begin(), name.end(), display.descStr);
        display.width = 12;
        display.height = 10;
      }
      withDisplays.item = [](int32_t display) { return MaskAnswer(display, display == 1); };
      auto made = std::make_shared<int32_t>(100);
      withDisplays.change = [made](const std::vector<uint8_t>& block, int32_t*) {
        return MadeCompoundAnswer(block, (*made)++);
      };
      if (adjust) adjust(core, &withDisplays);
      controller->Script(core, withDisplays);
    }
    lw::SLWOutputDeviceParamList devices;
    const struct {
      const char* name;
      const char* core;
      bool x, y;
    } listed[] = {{"PC-A-0", "PC-A", true, true}, {"PC-A-1", "PC-A", false, false},
                  {"PC-B-0", "PC-B", true, false}};
    for (const auto& d : listed) {
      auto* node = new lw::SLWOutputDeviceParam();
      std::snprintf(node->name, sizeof node->name, "%s", d.name);
      std::snprintf(node->coreName, sizeof node->coreName, "%s", d.core);
      if (d.x) {
        std::snprintf(node->externParam.strDisplacementFileX, 260, "%s",
                      DisplacementFile(std::string(d.name) + "_X.txt", true, holes).c_str());
      }
      if (d.y) {
        std::snprintf(node->externParam.strDisplacementFileY, 260, "%s",
                      DisplacementFile(std::string(d.name) + "_Y.txt", false, holes).c_str());
      }
      devices.list.PushBack(node);
    }
    int err = 0;
    ASSERT_EQ(runtime.frontend.ReplaceOutputDeviceList(devices, &err, kWait), 1) << err;
    calibType = kNetTypeExternalModel;
  }
  void TearDown() override {
    NetCalibSessionTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(
        std::filesystem::temp_directory_path() / ("lw_net_extern_" + std::to_string(::getpid())),
        ignored);
  }
  // The commands of steps 0-27 of a type-9 run for a core with that many displays.
  static std::vector<int32_t> BeforeTheSends(int32_t displays) {
    std::vector<int32_t> sent{0, 12, 2, 18, 20, 18, 20};
    sent.insert(sent.end(), static_cast<size_t>(displays), 13);
    return sent;
  }
};

// A calibration against an external 3D model takes the displays' external parameters instead of
// calibrating on the cores: each chosen display of each core is asked for them in turn, and the
// masks the core answers mark the displays that have a camera-to-projector mapping; the chosen
// displays are then offered for their parameters. Then each core is sent, core after core, one
// compound over its chosen displays (the core makes its display compound of it and names it),
// the front end's output devices, each display's displacement image (a display without
// displacement files none) and each mapped display's mapping; no core is asked for a
// calibration run, and the run goes on with the collection of the results.
TEST_F(NetCalibExternRoadTest, AnExternalModelRunSendsEachCoreWhatItsDisplaysNeed) {
  ASSERT_NO_FATAL_FAILURE(ScriptCores());
  // The step each request of the road and the first after it were sent at.
  std::mutex stepsMutex;
  std::vector<std::pair<std::string, int32_t>> steps;
  controller->Observe([&](const std::string& core, int32_t command) {
    CLWSA_NetCalib* at = starting.load();
    if (at == nullptr) return;
    std::lock_guard<std::mutex> lock(stepsMutex);
    const int32_t step = at->LoadStep();
    if (step >= CLWSA_NetCalib::kExternCompoundStep) {
      steps.emplace_back(core + " " + std::to_string(command), step);
    }
  });
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  WaitForEnd();
  controller->Observe(nullptr);
  {
    std::lock_guard<std::mutex> lock(stepsMutex);
    using Sent = std::vector<std::pair<std::string, int32_t>>;
    const Sent road = {{"PC-A 14", 28}, {"PC-A 23", 30}, {"PC-A 14", 31}, {"PC-A 14", 32},
                       {"PC-B 14", 28}, {"PC-B 23", 30}, {"PC-B 14", 31}};
    ASSERT_GT(steps.size(), road.size());
    const Sent first(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(road.size()));
    EXPECT_EQ(first, road);
    EXPECT_GE(steps[road.size()].second, CLWSA_NetCalib::kCollectStep)
        << "after the last core the results are collected: " << steps[road.size()].first;
  }
  std::vector<int32_t> expectedA = BeforeTheSends(2);
  expectedA.insert(expectedA.end(), {14, 23, 14, 14});
  std::vector<int32_t> sentA = controller->SentUntilLast("PC-A", 1);
  ASSERT_GE(sentA.size(), expectedA.size());
  EXPECT_EQ(std::vector<int32_t>(sentA.begin(), sentA.begin() + expectedA.size()), expectedA);
  std::vector<int32_t> expectedB = BeforeTheSends(1);
  expectedB.insert(expectedB.end(), {14, 23, 14});
  std::vector<int32_t> sentB = controller->SentUntilLast("PC-B", 1);
  ASSERT_GE(sentB.size(), expectedB.size());
  EXPECT_EQ(std::vector<int32_t>(sentB.begin(), sentB.begin() + expectedB.size()), expectedB);
  // PC-A's sends came before PC-B's: the cores are gone through one after the other.
  for (const auto& sent : {sentA, sentB}) {
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 23), 1) << "the device list once";
  }
  const std::vector<std::vector<uint8_t>> asked = controller->Payloads("PC-A", 13);
  ASSERT_EQ(asked.size(), 2u);
  for (int32_t display = 0; display < 2; ++display) {
    ASSERT_EQ(asked[display].size(), sizeof(SLWRemoteEntry));
    SLWRemoteEntry entry;
    std::memcpy(&entry, asked[display].data(), sizeof entry);
    EXPECT_EQ(entry.tAddressing, 0);
    EXPECT_EQ(entry.iDisplay, display);
    EXPECT_EQ(entry.iKind, kRemoteCommandExternParams);
  }
  // The chosen displays were offered for their parameters: PC-A's two, then PC-B's one, each
  // with what the device list holds of it.
  lw::SLWUMA_GUICtrlData* offered =
      ReadOwn<lw::SLWUMA_GUICtrlData*>(kChannelNetMemberCtrlDataAddress);
  ASSERT_NE(offered, nullptr);
  EXPECT_EQ(offered->type, kCtrlTypeDisplayParams);
  ASSERT_EQ(offered->initSize, 20u);
  int32_t init[5];
  std::memcpy(init, offered->initBuffer, sizeof init);
  EXPECT_EQ(std::vector<int32_t>(init, init + 5), (std::vector<int32_t>{1, 0, 1920, 1200, 3}));
  ASSERT_EQ(offered->workSize, 3 * sizeof(SLWExternDisplayEntry));
  std::vector<std::string> owners;
  std::vector<int32_t> options;
  for (int i = 0; i < 3; ++i) {
    SLWExternDisplayEntry entry;
    std::memcpy(&entry, offered->workBuffer + i * sizeof entry, sizeof entry);
    owners.emplace_back(entry.coreName);
    options.push_back(entry.options);
  }
  EXPECT_EQ(owners, (std::vector<std::string>{"PC-A", "PC-A", "PC-B"}));
  using lw::kExternPartValid, lw::kExternPresentDisplacementX, lw::kExternPresentDisplacementY;
  EXPECT_EQ(options, (std::vector<int32_t>{
                         kExternPartValid | kExternPresentDisplacementX | kExternPresentDisplacementY,
                         kExternPartValid, kExternPartValid | kExternPresentDisplacementX}));
  // PC-A: one compound over both displays on the parameters' canvas, the device list, display
  // 0's displacement image, display 1's mapping.
  std::vector<int32_t> displays;
  const std::vector<std::vector<uint8_t>> blocksA = controller->Payloads("PC-A", 14);
  EXPECT_EQ(BlockKinds(blocksA, &displays),
            (std::vector<int32_t>{kRemoteKindExternCompound, kRemoteKindDisplacement,
                                  kRemoteKindMapping}));
  EXPECT_EQ(displays, (std::vector<int32_t>{-1, 0, 1}));
  ASSERT_EQ(blocksA[0].size(), 48u + 4u + sizeof(lw::SLWCalibCompound));
  lw::SLWNciCompoundChange change;
  ASSERT_TRUE(lw::ReadNciCompoundFromCompound(blocksA[0].data() + 48,
                                              static_cast<uint32_t>(blocksA[0].size() - 48),
                                              &change));
  EXPECT_EQ(CompoundDisplays(change.compound), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(change.compound.CamBmp.Width, 1920);
  EXPECT_EQ(change.compound.CamBmp.Height, 1200);
  lw::SLWImageDesc head;
  const uint8_t* plane = nullptr;
  EXPECT_TRUE(lw::ReadNciDisplacementItem(blocksA[1].data() + 48,
                                          static_cast<uint32_t>(blocksA[1].size() - 48), &head,
                                          &plane));
  EXPECT_EQ(head.Width, 12);
  EXPECT_EQ(controller->Payload("PC-A", 23), session->auxBuffer);
  int32_t kind = 0;
  ASSERT_GE(session->auxBuffer.size(), kDeviceParamBlockSize);
  std::memcpy(&kind, session->auxBuffer.data(), sizeof kind);
  EXPECT_EQ(kind, kDeviceParamOutputDevices);
  // PC-B: its compound and display 0's displacement image (from its X file alone).
  displays.clear();
  EXPECT_EQ(BlockKinds(controller->Payloads("PC-B", 14), &displays),
            (std::vector<int32_t>{kRemoteKindExternCompound, kRemoteKindDisplacement}));
  EXPECT_EQ(displays, (std::vector<int32_t>{-1, 0}));
  // The compounds the cores made are the run's.
  ASSERT_EQ(session->remoteCores.size(), 2u);
  EXPECT_EQ(session->remoteCores[0].receivedIds, std::vector<int32_t>{100});
  EXPECT_EQ(session->remoteCores[1].receivedIds, std::vector<int32_t>{100});
  EXPECT_EQ(CorrectionMarks(ReadOwn<lw::SLWDisplayCorrection*>(kChannelDisplayCorrectionAddress),
                            "PC-A"),
            (std::vector<int32_t>{0, kCorrectionEntryMapped}))
      << "only the display whose mask holds a mapping";
  for (const SLWNetCalibCoreNode& node : session->remoteCores) EXPECT_EQ(node.bRunStarted, 0);
}

// With single-display compounds each chosen display is sent a compound of its own.
TEST_F(NetCalibExternRoadTest, WithSingleDisplayCompoundsEachDisplayGetsACompound) {
  ASSERT_NO_FATAL_FAILURE(ScriptCores());
  const int32_t saved = lw::GlobalMultiClientOptions.bSingleDisplayCompounds;
  lw::GlobalMultiClientOptions.bSingleDisplayCompounds = 1;
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  WaitForEnd();
  lw::GlobalMultiClientOptions.bSingleDisplayCompounds = saved;
  std::vector<int32_t> expected = BeforeTheSends(2);
  expected.insert(expected.end(), {14, 14, 23, 14, 14});
  const std::vector<int32_t> sent = controller->SentUntilLast("PC-A", 1);
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(std::vector<int32_t>(sent.begin(), sent.begin() + expected.size()), expected);
  std::vector<int32_t> shown;
  for (const auto& block : controller->Payloads("PC-A", 14)) {
    lw::SLWNciCompoundChange change;
    if (lw::ReadNciCompoundFromCompound(block.data() + 48, static_cast<uint32_t>(block.size() - 48),
                                        &change)) {
      const std::vector<int32_t> own = CompoundDisplays(change.compound);
      shown.insert(shown.end(), own.begin(), own.end());
    }
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(session->remoteCores[0].receivedIds, (std::vector<int32_t>{100, 101}));
}

// The options' bFillAbsentDisplValues (on by default) fills what a display's displacement files
// lack from the values around it before the image is sent; off, the hole travels as it is.
TEST_F(NetCalibExternRoadTest, AbsentDisplacementValuesAreFilledUnlessTheOptionsSayNot) {
  const int32_t saved = lw::GlobalModel3DOptions.bFillAbsentDisplValues;
  for (const int32_t fill : {1, 0}) {
    SCOPED_TRACE(fill);
    NewController();
    ASSERT_NO_FATAL_FAILURE(ScriptCores({}, true));
    lw::GlobalModel3DOptions.bFillAbsentDisplValues = fill;
    auto* session = Start({"PC-A"});
    ASSERT_NE(session, nullptr);
    WaitForEnd();
    lw::GlobalModel3DOptions.bFillAbsentDisplValues = saved;
    const std::vector<std::vector<uint8_t>> blocks = controller->Payloads("PC-A", 14);
    ASSERT_GE(blocks.size(), 2u);
    lw::SLWImageDesc head;
    const uint8_t* plane = nullptr;
    ASSERT_TRUE(lw::ReadNciDisplacementItem(blocks[1].data() + 48,
                                            static_cast<uint32_t>(blocks[1].size() - 48), &head,
                                            &plane));
    float hole[3];
    std::memcpy(hole, plane + head.BytPerLn + 12, sizeof hole);
    if (fill != 0) {
      EXPECT_NEAR(hole[0], 0.5f, 1e-3f) << "from the pixels around it";
      EXPECT_NEAR(hole[1], 0.5f, 1e-3f);
      EXPECT_EQ(hole[2], kDisplacementFillLevel);
    } else {
      EXPECT_EQ(hole[2], 0.0f) << "no value";
    }
    RemoveSession();
  }
}

// A core that refuses what it is sent, or whose answer names no compound, ends the run at once:
// nothing after it is sent, and every core is let go. A refusal lets the cores be chosen again;
// an answer that names no compound resumes at the display choice.
TEST_F(NetCalibExternRoadTest, ARefusedSendEndsTheRun) {
  const auto refuseKind = [](int32_t kind) {
    return [kind](const std::vector<uint8_t>& block, int32_t* error) {
      SLWRemoteEntry head;
      std::memcpy(&head, block.data(), sizeof head);
      if (head.iKind == kind) *error = 74;
      return MadeCompoundAnswer(block, 7);
    };
  };
  const struct {
    const char* what;
    std::function<void(CoreScript*)> adjust;
    std::vector<int32_t> sends;  // PC-A's after steps 0-27
    int code;
    int32_t endState;
  } cases[] = {
      {"the compound refused", [&](CoreScript* s) { s->change = refuseKind(14); }, {14}, 74,
       kNetEndRestart},
      {"the compound not named",
       [](CoreScript* s) {
         s->change = [](const std::vector<uint8_t>& block, int32_t*) { return block; };
       },
       {14}, kErrNetDataMalformed, kNetEndResumeDisplays},
      {"the device list refused", [](CoreScript* s) { s->errors[23] = 12; }, {14, 23}, 12,
       kNetEndRestart},
      {"the displacement image refused", [&](CoreScript* s) { s->change = refuseKind(7); },
       {14, 23, 14}, 74, kNetEndRestart},
      {"the mapping refused", [&](CoreScript* s) { s->change = refuseKind(10); },
       {14, 23, 14, 14}, 74, kNetEndRestart},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewController();
    ASSERT_NO_FATAL_FAILURE(ScriptCores([&](const std::string& core, CoreScript* script) {
      if (core == "PC-A") c.adjust(script);
    }));
    auto* session = Start({"PC-A", "PC-B"});
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << session->exitCode;
    const SLWCommandPair pair = StatePair();
    EXPECT_EQ(pair.kind, kNetStateUserEnd) << "a core's answer: the run may go on";
    // A header naming no compound: an invalid remote index (13); else a core's refusal (11).
    ExpectEnded(session, c.code == kErrNetDataMalformed ? 13 : 11, c.code);
    EXPECT_EQ(session->endState, c.endState);
    std::vector<int32_t> expected = BeforeTheSends(2);
    expected.insert(expected.end(), c.sends.begin(), c.sends.end());
    expected.insert(expected.end(), {3, 1});
    EXPECT_EQ(controller->SentUntilLast("PC-A", 1), expected);
    std::vector<int32_t> other = BeforeTheSends(1);
    other.insert(other.end(), {3, 1});
    EXPECT_EQ(controller->SentUntilLast("PC-B", 1), other) << "nothing sent to the next core";
    RemoveSession();
  }
}

// A core that refuses to give a display's parameters aborts the run at once (the cores may be
// chosen again): the displays after it are not asked for, and the core is let go. An answer
// whose mask does not read leaves that display without a mask: the next display is asked and the
// run goes on to the sends (the compound, 14).
TEST_F(NetCalibSessionTest, AnExternalParameterAnswerRefusedEndsTheRunOneThatDoesNotReadGoesOn) {
  const struct {
    const char* what;
    int32_t refusal;
    std::function<std::vector<uint8_t>(int32_t)> item;
  } cases[] = {
      {"refused", 75, nullptr},
      {"no data behind the entry", 0,
       [](int32_t display) {
         std::vector<uint8_t> head(sizeof(SLWRemoteEntry));
         const SLWRemoteEntry entry = RemoteCommandEntry(0, display, -1, kNetDataMask);
         std::memcpy(head.data(), &entry, sizeof entry);
         return head;
       }},
      {"a mask cut short", 0,
       [](int32_t display) {
         std::vector<uint8_t> bytes = MaskAnswer(display, true);
         bytes.pop_back();
         return bytes;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewController();
    Feature("PC-A");
    CoreScript withDisplays{{}, 0};
    withDisplays.displays = Displays("PC-A", 2);
    if (c.refusal != 0) withDisplays.errors[13] = c.refusal;
    withDisplays.item = c.item;
    controller->Script("PC-A", withDisplays);
    calibType = kNetTypeExternalModel;
    auto* session = Start({"PC-A"});
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << session->exitCode;
    const std::vector<int32_t> sent = controller->SentUntilLast("PC-A", 1);
    if (c.refusal != 0) {
      const SLWCommandPair pair = StatePair();
      EXPECT_EQ(pair.kind, kNetStateUserEnd) << "the cores may be chosen again";
      ExpectEnded(session, 11, c.refusal);
      EXPECT_EQ(session->endState, kNetEndRestart);
      EXPECT_EQ(sent, (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 13, 3, 1}));
    } else {
      const std::vector<int32_t> asked{0, 12, 2, 18, 20, 18, 20, 13, 13, kNetRequestDataBlock};
      ASSERT_GE(sent.size(), asked.size());
      EXPECT_EQ(std::vector<int32_t>(sent.begin(), sent.begin() + asked.size()), asked);
    }
    RemoveSession();
  }
}

// In an interactive run against an external 3D model the presenters show the display choice,
// that the calibration is prepared, the correction's choice, and that the calibration is prepared
// again when the user comes to the displays' external parameters. Cores that list no displays
// offer none to give parameters for: the user's choice of them ends with its code, and every
// core is let go.
TEST_F(NetCalibSessionTest, AnInteractiveExternalModelRunTellsThePresentersEachStage) {
  for (const char* core : {"PC-A", "PC-B"}) {
    Feature(core);
    controller->Script(core, CoreScript{{}, 1});
  }
  calibType = kNetTypeExternalModel;
  auto* session = Start({"PC-A", "PC-B"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {"PC-A", "PC-B"});
  ConfirmDisplays(session);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 37)) << "the correction's choice";
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 36)) << "the parameters' choice";
  EXPECT_EQ(session->LoadStep(), 26);
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << session->exitCode;
  const SLWCommandPair pair = StatePair();
  EXPECT_EQ(pair.kind, kNetStateErrorEnd);
  ExpectEnded(session, 23, CLWPA_RemoteCoreSel::kErrNoParams);
  EXPECT_EQ(session->endState, kNetEndFatal);
  const std::vector<uint8_t> choosing = CorrectionStateRecord(kPresenterNumber, 2);
  const std::vector<uint8_t> preparing = CorrectionStateRecord(kPresenterNumber, 0);
  const std::vector<uint8_t> correcting = CorrectionStateRecord(kPresenterNumber, 1);
  for (const char* core : {"PC-A", "PC-B"}) {
    const std::vector<int32_t> sent = controller->SentUntilLast(core, 1);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), 1) << core << ": let go";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kSaveSetCommand), 0) << core;
    EXPECT_EQ(controller->Payloads(core, 20),
              (std::vector<std::vector<uint8_t>>{choosing, choosing, preparing, correcting,
                                                 preparing}))
        << core;
  }
}

TEST_F(NetCalibSessionTest, AChoiceOfNoCoreFailsWithoutFallingBackToTheLinkedCores) {
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  const SLWCommandPair pair = StatePair();
  EXPECT_EQ(pair.kind, kNetStateUserEnd) << "the cores may be chosen again";
  ExpectEnded(session, 18, kErrNetNoCore);
  EXPECT_EQ(session->endState, kNetEndRestart);
}

// Started for a process-interface task that does not carry the network calibration's member:
// the session is not made.
TEST_F(NetCalibSessionTest, ATaskWithoutItsMemberIsRefusedAtCreation) {
  CLWSA_NetCalib session;
  CLWSAP_NetCalib param;
  param.fRunFlags = kRunFrontend;
  param.tStartMode = kStartModeProcessInterface;
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_NETCALIB", kWait));
  EXPECT_EQ(session.Create(&param), -1);
  EXPECT_EQ(param.error, kErrNetNoTaskMember);
}

// Back from the first choice has nowhere to go: the run ends with the step's code, no core asked.
TEST_F(NetCalibSessionTest, BackFromTheCoreChoiceEndsTheRunWithItsCode) {
  controller->Script("PC-A", CoreScript{{}, 1});
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 29));
  Answer(session->agentGui, LW_NOTIFY_BACK);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  const SLWCommandPair pair = StatePair();
  EXPECT_EQ(pair.kind, kNetStateErrorEnd);
  ExpectEnded(session, 23, 86);
  EXPECT_TRUE(controller->Sent("PC-A").empty());
}

// The session's dialog cannot be shown (no front-end window): the run never starts, no core is
// contacted, and the session ends with the refusal as its exit code.
TEST_F(NetCalibSessionTest, ADeclinedDialogEndsTheSessionBeforeAnyCoreIsAsked) {
  controller->Script("PC-A", CoreScript{{}, 1});
  int error = 0;
  runtime.frontend.SetFrontendWindow(nullptr, &error, kWait);
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  EXPECT_EQ(session->exitCode, kErrNetDeclined);
  EXPECT_TRUE(session->remoteCores.empty());
  EXPECT_TRUE(controller->Sent("PC-A").empty());
}

TEST_F(NetCalibSessionTest, ASelectionOfNoCoreFailsAndTheFrontEndLearnsTheEnd) {
  auto* session = Start({});
  ASSERT_NE(session, nullptr);
  const auto id = static_cast<uint32_t>(session->entityId);
  // Nothing names the cores: the user is asked and chooses none.
  ChooseCores(session, {});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  const SLWCommandPair pair = StatePair();
  EXPECT_EQ(pair.kind, kNetStateUserEnd) << "the cores may be chosen again";
  ExpectEnded(session, 18, kErrNetNoCore);
  EXPECT_EQ(session->endState, kNetEndRestart);
  EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_PROGRESS, 1, (id << 16) | 4));
  RemoveSession();
  // The end notice comes at deactivation, also after a failure.
  EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_PROGRESS, 1, (id << 16) | 5));
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

TEST(NetCalibRuns, MapsEachCalibrationTypeToItsMethodAndForm) {
  const struct {
    int32_t type, method;
    uint32_t form;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 2, kCalibFlagFlat}, {4, 2, kCalibFlagCurved},
               {5, 3, 0}, {6, 4, 0}, {7, 5, 0}, {8, 6, 0}, {9, 7, 0}};
  for (const auto& c : cases) {
    uint32_t flags = 0x10 | kCalibFlagFlat | kCalibFlagCurved;  // other bits stay
    int32_t method = -1;
    ASSERT_EQ(MapCalibTypeToMethod(c.type, &flags, &method), 1) << c.type;
    EXPECT_EQ(method, c.method) << c.type;
    EXPECT_EQ(flags, 0x10 | c.form) << c.type;
  }
  for (int32_t type : {-1, 10}) {
    uint32_t flags = 0x8004;
    int32_t method = 99;
    EXPECT_EQ(MapCalibTypeToMethod(type, &flags, &method), 0);
    EXPECT_EQ(flags, 0x8004u);
    EXPECT_EQ(method, 99);
  }
  // A flat calibration takes only flat compounds of method 2.
  EXPECT_TRUE(CompoundMatchesCalibType(3, 2, kCalibFlagFlat | 0x2));
  EXPECT_FALSE(CompoundMatchesCalibType(3, 2, kCalibFlagFlat | kCalibFlagCurved));
  EXPECT_FALSE(CompoundMatchesCalibType(3, 2, 0));
  EXPECT_FALSE(CompoundMatchesCalibType(3, 1, kCalibFlagFlat));
}

// A stored method description gives the run's record what its flags select; a method no
// calibration type makes leaves the type as it was.
TEST(NetCalibRuns, AStoredMethodGivesTheRunTheFieldsItsRecordSelects) {
  const struct {
    const char* what;
    int32_t method;
    uint32_t form;
    uint32_t flags;  // of the run's record
    int applied;
    int32_t type, arrangement;
    float ratio;
  } cases[] = {
      {"curved, every field selected", 2, kCalibFlagCurved, kNetGeoCreationFlags, 1, 4, 3, 1.6f},
      {"the manual road", 5, 0, kNetGeoCreationFlags, 1, 7, 3, 1.6f},
      {"a method no type makes", 9, 0, kNetGeoCreationFlags, 0, 3, 3, 1.6f},
      {"only the type selected", 2, 0, 0x2, 1, 2, 1, 4.0f / 3.0f},
      {"nothing selected", 2, kCalibFlagCurved, 0, 1, 3, 1, 4.0f / 3.0f},
  };
  for (const auto& c : cases) {
    SLWNetGeoMethod geo;
    geo.SetCreationDefaults();
    geo.fFlags = c.flags;
    lw::SLWMethDesc method;
    method.tCorrGeom = c.method;
    method.fExtCalib = c.form | 0x2;
    method.tDisplayArrangement = 3;
    method.defCntRatio = 1.6f;
    method.fGeomCorrAreaSz = 2.5f;
    EXPECT_EQ(ApplyMethodToGeoMethod(method, &geo), c.applied) << c.what;
    EXPECT_EQ(geo.fields[kNetGeoFieldCalibType], c.type) << c.what;
    EXPECT_EQ(geo.fields[kNetGeoFieldBlend], c.arrangement) << c.what;
    EXPECT_FLOAT_EQ(geo.FloatField(kNetGeoFieldAspect, 0.0f), (c.flags & 0x8) != 0 ? c.ratio : 0.0f)
        << c.what;
    EXPECT_FLOAT_EQ(geo.FloatField(kNetGeoFieldFactor, 0.0f), (c.flags & 0x10) != 0 ? 2.5f : 0.0f)
        << c.what;
  }
  EXPECT_EQ(MapMethodToCalibType(2, kCalibFlagFlat | 0x2), 3);
  EXPECT_EQ(MapMethodToCalibType(2, kCalibFlagFlat | kCalibFlagCurved), -1);
}

lw::SLWCalibCompound CompoundOf(std::vector<int32_t> displays) {
  lw::SLWCalibCompound compound;
  for (size_t i = 0; i < displays.size(); ++i) {
    compound.ScatterCalibInfo[i].bSuitable = 1;
    compound.ScatterCalibInfo[i].srcPrjInfo.resID = displays[i];
  }
  return compound;
}

TEST(NetCalibRuns, ChosenCompoundsCoverOnlyDisplaysOfTheCore) {
  const auto both = std::make_unique<lw::SLWCalibCompound>(CompoundOf({0, 1}));
  const auto foreign = std::make_unique<lw::SLWCalibCompound>(CompoundOf({2, 5}));
  const auto third = std::make_unique<lw::SLWCalibCompound>(CompoundOf({2}));
  std::vector<int32_t> remote{0, 1, 2};
  EXPECT_EQ(CoverWithChosenCompounds(&remote, {both.get(), foreign.get()}), 1);
  EXPECT_EQ(remote, (std::vector<int32_t>{-1, -1, 2})) << "display 5 is not the core's";
  EXPECT_EQ(CoverWithChosenCompounds(&remote, {third.get()}), 1);
  EXPECT_EQ(remote, (std::vector<int32_t>{-1, -1, -1}));
  EXPECT_TRUE(TakeRunDisplays(&remote, 0, false).empty()) << "nothing left to run";
}

TEST(NetCalibRuns, ARunTakesOneDisplayOrEveryDisplayLeft) {
  std::vector<int32_t> remote{4, -1, 6, 7};
  EXPECT_EQ(TakeRunDisplays(&remote, 0, true), std::vector<int32_t>{4});
  EXPECT_EQ(TakeRunDisplays(&remote, 0, true), std::vector<int32_t>{6});
  EXPECT_EQ(remote, (std::vector<int32_t>{-1, -1, -1, 7}));
  std::vector<int32_t> all{4, -1, 6, 7};
  EXPECT_EQ(TakeRunDisplays(&all, 1, false), (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(all, (std::vector<int32_t>{4, -1, -1, -1}));
}

TEST(NetCalibRuns, ARunRequestCarriesItsDisplaysAsTheCoreReadsThem) {
  SLWCoreRunSpec spec;
  spec.fRunFlags = 0x13;
  spec.displayChanged = 1;
  spec.masterName = "MASTER";
  spec.idSession = 77;
  std::vector<int32_t> displays;
  for (int32_t i = 0; i < 60; ++i) displays.push_back(i + 100);
  SLWUMA_BehaviourRequest request;
  // More than fit: the first 52 go now, the rest wait for a second run.
  ASSERT_EQ(BuildCoreRunRequest(spec, &displays, &request), kMaxRunDisplays);
  ASSERT_EQ(displays.size(), 8u);
  EXPECT_EQ(displays.front(), 152);
  uint8_t wire[kWireRequestSize];
  BehaviourRequestToWire(request, wire);
  const SLWUMA_BehaviourRequest read = BehaviourRequestFromWire(wire);
  EXPECT_EQ(read.category, 2);
  EXPECT_EQ(read.code, 6);
  EXPECT_EQ(read.params[3], 0x13);
  EXPECT_EQ(read.origin, 2);
  EXPECT_STREQ(read.originName, "MASTER");
  EXPECT_EQ(read.idRequester, 77);
  SLWCalibRequestOptions block;
  std::memcpy(&block, read.path, sizeof block);
  EXPECT_EQ(block.fFlags, 0x201u);
  EXPECT_EQ(block.iWords1[0], 1);
  EXPECT_FLOAT_EQ(block.fDefCntRatio, 4.0f / 3.0f);
  EXPECT_EQ(block.qIds, kMaxRunDisplays);
  // The ids as the multi-projector session's creation reads them: from the block's 14th word.
  for (int32_t i = 0; i < kMaxRunDisplays; ++i) {
    int32_t id = -1;
    std::memcpy(&id, read.path + (13 + i) * 4, sizeof id);
    ASSERT_EQ(id, 100 + i) << i;
  }
  ASSERT_EQ(BuildCoreRunRequest(spec, &displays, &request), 8);
  EXPECT_TRUE(displays.empty());
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

// The name, target, wait and word of a save's file record as the core reads them.
struct SaveRecordSeen {
  std::string name;
  int32_t target = 0, wait = -1, word = 0;
};
SaveRecordSeen ReadSaveRecord(const std::vector<uint8_t>& record) {
  SaveRecordSeen seen;
  if (record.size() != kSaveSetRecordSize) return seen;
  seen.name.assign(reinterpret_cast<const char*>(record.data()),
                   strnlen(reinterpret_cast<const char*>(record.data()), 260));
  std::memcpy(&seen.target, record.data() + 260, 4);
  std::memcpy(&seen.wait, record.data() + 264, 4);
  std::memcpy(&seen.word, record.data() + 268, 4);
  return seen;
}

// In a task's run the set this core saves and the warp/blend files made from it are what the
// task gets back, and the cores present those files.
TEST_F(NetCalibTaskTest, TheSetThisCoreSavesNamesTheTasksAnswerAndThePresentedFiles) {
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetNetworkInterfaceName("MASTER", 7, &err, kWait), 1);
  PlantTask({"MASTER"}, {}, {501});
  CLWSA_NetCalib* session = nullptr;
  ASSERT_NO_FATAL_FAILURE(RunMastersTask(&session));
  const SaveRecordSeen saved = ReadSaveRecord(controller->Payload("MASTER", kSaveSetCommand));
  ASSERT_FALSE(saved.name.empty());
  EXPECT_EQ(session->ipcResult.savedSet, saved.name);
  EXPECT_EQ(session->ipcResult.warpBlendFile, WarpBlendBaseName(saved.name));
  const std::vector<uint8_t> present = controller->Payload("MASTER", kPresentWarpFilesCommand);
  ASSERT_EQ(present.size(), static_cast<size_t>(kWireRequestSize));
  EXPECT_EQ(BehaviourRequestFromWire(present.data()).path, WarpBlendBaseName(saved.name));
}

// The task's end through the real process interface, its host a process of its own: the set this
// core saved and its warp/blend name handed back into the host's answer member (control type 50)
// and the task finished with 0; a host without an answer member learns 77 (the super compound
// made, the record not handed over).
TEST_F(NetCalibTaskTest, TheTasksHostGetsTheSavedSetInItsAnswerMemberAndTheTasksResult) {
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetNetworkInterfaceName("MASTER", 7, &err, kWait), 1);
  const struct {
    const char* what;
    bool answerMember;
    int32_t result;
  } cases[] = {{"with an answer member", true, 0}, {"without one", false, 77}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (n > 0) NewController();
    const std::string name = "lwnetpi" + std::to_string(getpid()) + "_" + std::to_string(n++);
    lwos::testing::IpcHostProgram host;
    // The host asks for the task before the core connects: the core takes it up at connection.
    ASSERT_TRUE(host.Start(LW_IPC_HOST_PATH, name, lw::kIpcTaskCalibrateSeveralPcs));
    // The task's display list names the master's display 501; behind it the answer's member.
    constexpr uint32_t kInit = 284, kEntry = 360, kAnswer = 536;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> members = {
        {lw::kIpcMemberOutputRequest, std::vector<uint8_t>(kInit + kEntry, 0)}};
    const int32_t element[4] = {501, 0, -1, -1};
    std::memcpy(members[0].second.data() + kInit, element, sizeof element);
    std::memcpy(members[0].second.data() + kInit + 32, "MASTER", 6);
    if (c.answerMember) members.emplace_back(50, std::vector<uint8_t>(kAnswer, 0));
    for (size_t m = 0; m < members.size(); ++m) {
      ASSERT_EQ(host.Send("member " + std::to_string(members[m].first) + " " +
                          std::to_string(members[m].second.size())),
                "ok");
    }
    for (int w = 0; w < 4; ++w) {
      ASSERT_EQ(host.Send("word 0 " + std::to_string(kInit + 4 * w) + " " +
                          std::to_string(element[w])),
                "ok");
    }
    ASSERT_EQ(host.Send("text 0 " + std::to_string(kInit + 32) + " MASTER"), "ok");
    // The task buffer as the host lays it out: a count and {size, type} per member, then each.
    const auto count = static_cast<uint32_t>(members.size());
    std::vector<uint8_t> payload(count <= 1 ? 12 : 4 + 8 * count, 0);
    std::memcpy(payload.data(), &count, 4);
    for (uint32_t m = 0; m < count; ++m) {
      const auto size = static_cast<uint32_t>(members[m].second.size());
      std::memcpy(payload.data() + 4 + 8 * m, &size, 4);
      std::memcpy(payload.data() + 8 + 8 * m, &members[m].first, 4);
      payload.insert(payload.end(), members[m].second.begin(), members[m].second.end());
    }
    ASSERT_EQ(host.Send("buffer"), "buffer " + std::to_string(payload.size()));
    lw::SLWProcessInterface& task = runtime.processInterface;
    ASSERT_EQ(task.Connect(name.c_str(), nullptr, &err, kWait), 1) << err;
    {
      // The task's members as the core copies them from the host.
      lw::SLWRWLockHold hold(task.lock, true, kWait);
      ASSERT_TRUE(hold.Held());
      ASSERT_EQ(task.currentTask, lw::kIpcTaskCalibrateSeveralPcs);
      task.payload = payload;
    }
    CLWSA_NetCalib* session = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunMastersTask(&session));
    const SaveRecordSeen saved = ReadSaveRecord(controller->Payload("MASTER", kSaveSetCommand));
    ASSERT_FALSE(saved.name.empty());
    const std::string done = host.Send("wait " + std::to_string(kWait));
    EXPECT_EQ(done.substr(0, done.find(' ', 5)), "done " + std::to_string(c.result)) << done;
    if (c.answerMember) {
      const std::string dump = host.Send("dump 1");
      ASSERT_EQ(dump.size(), 5 + 2 * kAnswer) << dump;
      std::vector<char> record(kAnswer);
      for (uint32_t i = 0; i < kAnswer; ++i) {
        record[i] = static_cast<char>(std::stoi(dump.substr(5 + 2 * i, 2), nullptr, 16));
      }
      EXPECT_EQ(std::string(record.data()), saved.name) << "the set saved";
      EXPECT_EQ(std::string(record.data() + 260), WarpBlendBaseName(saved.name));
      uint32_t created[2] = {};
      std::memcpy(created, record.data() + 528, sizeof created);
      EXPECT_TRUE(created[0] != 0 || created[1] != 0) << "the super compound's creation time";
    }
    EXPECT_EQ(task.Close(kWait), 1);
    RemoveSession();
  }
}

TEST(NetCalibSaving, TheWarpBlendBaseNameFollowsTheSetFile) {
  const struct {
    const char* set;
    const char* base;
  } cases[] = {{"hall.lws", "hall.lbx"}, {"HALL.LWS", "HALL.lbx"}, {"hall", "hall.lbx"},
               {"hall.lws.bak", "hall.lws.bak.lbx"}, {".lws", ".lbx"}};
  for (const auto& c : cases) EXPECT_EQ(WarpBlendBaseName(c.set), c.base) << c.set;
}

TEST(NetCalibSaving, ASaveRecordCarriesOnlyANameThatFits) {
  uint8_t record[kSaveSetRecordSize];
  ASSERT_EQ(BuildSaveSetRecord("hall.lws", record), 1);
  const SaveRecordSeen seen = ReadSaveRecord({record, record + sizeof record});
  EXPECT_EQ(seen.name, "hall.lws");
  EXPECT_EQ(seen.target, kSaveSetTarget);
  EXPECT_EQ(seen.wait, 0);
  EXPECT_EQ(seen.word, 1);
  EXPECT_EQ(BuildSaveSetRecord("", record), 0);
  // A name the field cannot hold with its terminator would save under a cut name.
  EXPECT_EQ(BuildSaveSetRecord(std::string(259, 'a'), record), 1);
  EXPECT_EQ(BuildSaveSetRecord(std::string(260, 'a'), record), 0);
  EXPECT_EQ(SaveSetFileName("", "hall.lws"), "hall.lws");
  EXPECT_EQ(SaveSetFileName("own.lws", "hall.lws"), "own.lws");
}

TEST_F(NetCalibSessionTest, EveryCoreSavesUnderItsOwnFileOrTheSuperSetsName) {
  controller->Script("PC-A", Calibrated("PC-A", 1));
  controller->Script("PC-B", Calibrated("PC-B", 1));
  coreFiles["PC-A"] = "stage-left.lws";
  superSet = "hall.lws";
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  for (const char* core : {"PC-A", "PC-B"}) {
    EXPECT_EQ(controller->SentUntilLast(core, 1),
              (std::vector<int32_t>{0, 12, 2, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand, 3, 1}))
        << core;
  }
  EXPECT_EQ(ReadSaveRecord(controller->Payload("PC-A", kSaveSetCommand)).name, "stage-left.lws");
  const SaveRecordSeen b = ReadSaveRecord(controller->Payload("PC-B", kSaveSetCommand));
  EXPECT_EQ(b.name, "hall.lws");
  EXPECT_EQ(b.target, kSaveSetTarget);
  EXPECT_EQ(b.word, 1);
  EXPECT_EQ(session->CountSavingCores(), 0);  // every save was answered
  EXPECT_FALSE(IsEndReport(StatePair())) << "a run without dialogs of its own ends with no report";
}

// The cores are asked to save one after the other, each once the one before answered; the front
// end shows the saving meanwhile.
TEST_F(NetCalibSessionTest, TheCoresAreAskedToSaveOneAfterTheOther) {
  CoreScript first = Calibrated("PC-A", 1);
  first.lateCommands = {kSaveSetCommand};
  controller->Script("PC-A", first);
  controller->Script("PC-B", Calibrated("PC-B", 1));
  superSet = "hall.lws";
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  const std::vector<int32_t> before{0, 12, 2, 18, 20, 12, 12, 14, 18, 12};
  std::vector<int32_t> asked = before;
  asked.push_back(kSaveSetCommand);
  ASSERT_EQ(controller->Sent("PC-A", asked.size()), asked);
  EXPECT_EQ(WaitForStep(session, CLWSA_NetCalib::kSaveStep), CLWSA_NetCalib::kSaveStep);
  EXPECT_EQ(controller->Sent("PC-B"), before) << "not asked while PC-A's answer is awaited";
  const SLWCommandPair mode = StatePair();
  EXPECT_EQ(mode.kind, kNetStateGuiMode);
  EXPECT_EQ(mode.code, 19);
  controller->Release("PC-A");
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  asked.insert(asked.end(), {3, 1});
  for (const char* core : {"PC-A", "PC-B"}) {
    EXPECT_EQ(controller->SentUntilLast(core, 1), asked) << core;
  }
}

// A core that refuses its save ends the run at once, and the cores may be chosen again (89):
// the core is named, the cores after it are not asked, and every core is let go.
TEST_F(NetCalibSessionTest, ACoreThatRefusesToSaveEndsTheRunAndIsNamed) {
  for (const bool badFirst : {true, false}) {
    for (const int32_t error : {13, 75}) {
      SCOPED_TRACE(::testing::Message() << (badFirst ? "first " : "second ") << error);
      NewController();
      CoreScript failing = Calibrated("PC-BAD", 1);
      failing.errors[kSaveSetCommand] = error;
      controller->Script("PC-BAD", failing);
      controller->Script("PC-GOOD", Calibrated("PC-GOOD", 1));
      superSet = "hall.lws";
      auto* session = Start(badFirst ? std::vector<std::string>{"PC-BAD", "PC-GOOD"}
                                     : std::vector<std::string>{"PC-GOOD", "PC-BAD"});
      ASSERT_NE(session, nullptr);
      ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
      EXPECT_EQ(session->strFailedCore, "PC-BAD");
      EXPECT_EQ(CurrentProgressRowName(session), "PC-BAD") << "the user sees which core failed";
      EXPECT_EQ(session->endState, kNetEndRestart);
      EXPECT_EQ(session->CountSavingCores(), 0);
      const SLWCommandPair pair = StatePair();
      EXPECT_EQ(pair.kind, kNetStateUserEnd) << "the cores may be chosen again";
      ExpectEnded(session, 11, error);
      const std::vector<int32_t> asked{0, 12, 2, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand, 3, 1};
      const std::vector<int32_t> notAsked{0, 12, 2, 18, 20, 12, 12, 14, 18, 12, 3, 1};
      EXPECT_EQ(controller->SentUntilLast("PC-BAD", 1), asked);
      EXPECT_EQ(controller->SentUntilLast("PC-GOOD", 1), badFirst ? notAsked : asked);
      RemoveSession();
    }
  }
}

// A core answers its save before it writes the set: the save counts only once the core reports
// it served through its mirror. A core that reports a failed save, stops answering before it
// reports (ended in the middle of its save), or never reports, ends the run and is named; the
// other cores' saves are reported done.
TEST_F(NetCalibSessionTest, ASaveIsDoneOnlyWhenTheCoreReportsItWritten) {
  constexpr int32_t kProbe = 15;
  // The cores' mirrors, which the fixture's controller also reports presenters through.
  Feature("PC-A");
  Feature("PC-B");
  const struct {
    const char* what;
    std::optional<int32_t> reported;  // PC-B's report of its save; unset none
    int32_t probeError;               // PC-B's answer when asked whether it still answers
    uint32_t bound;
    int32_t end;
    int32_t error;
  } cases[] = {
      {"both written", 1, 0, 0, kReportSchedulerEnded, 0},
      {"nothing written", 0, 0, 0, kReportSchedulerFailed, lw::kErrFileWriteFailed},
      {"failed to write", -1, 0, 0, kReportSchedulerFailed, lw::kErrFileWriteFailed},
      {"ended while saving", std::nullopt, 21, 0, kReportSchedulerFailed, 21},
      {"answers but never reports", std::nullopt, 0, 1500, kReportSchedulerFailed,
       lw::kErrRequestTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewController();
    controller->Script("PC-A", Calibrated("PC-A", 1));
    CoreScript b{{}, 1};
    b.savedResult = c.reported;
    if (c.probeError != 0) b.errors[kProbe] = c.probeError;
    controller->Script("PC-B", b);
    superSet = "hall.lws";
    saveReportBound = c.bound;
    auto* session = Start({"PC-A", "PC-B"});
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(WaitForEnd(), c.end) << session->exitCode;
    EXPECT_EQ(session->CountSavingCores(), 0);
    if (c.error == 0) {
      EXPECT_FALSE(IsEndReport(StatePair())) << "a run without dialogs of its own: no report";
    } else {
      EXPECT_EQ(StatePair().kind, kNetStateUserEnd) << "a failed save: the run may go on";
      ExpectEnded(session, 15, c.error);  // a remote save failed
      EXPECT_EQ(session->strFailedCore, "PC-B");
      EXPECT_EQ(CurrentProgressRowName(session), "PC-B");
      // A save that failed: the run may go on from the display choice.
      EXPECT_EQ(session->endState, kNetEndResumeDisplays);
    }
    // The reported core is not asked again; the other is asked until the loss or the bound.
    const std::vector<int32_t> a = controller->Sent("PC-A");
    EXPECT_EQ(std::count(a.begin(), a.end(), kProbe), 0);
    const std::vector<int32_t> sentB = controller->Sent("PC-B");
    EXPECT_EQ(std::count(sentB.begin(), sentB.end(), kProbe) > 0, !c.reported.has_value());
    for (const char* core : {"PC-A", "PC-B"}) {
      CLWDS_RemoteCoreFeature* mirror = Feature(core);
      SLWDataSetHold hold(mirror, true, idle, kWait);
      EXPECT_EQ(WatcherOf(mirror, session), nullptr) << core << ": still watched";
    }
    RemoveSession();
  }
}

// The session's record in a core's mirror collects the agents it started there and, while the
// core saves, its save reports. A presenter of the session that ends while the save is waited
// for is no longer the session's: the core is not asked to stop it when the run lets it go,
// and its report and its end are both heard whatever order they come in.
TEST_F(NetCalibSessionTest, APresenterEndingWhileTheCoreSavesIsNotStoppedAgainAtTheRelease) {
  auto* featureB = Feature("PC-B");
  Feature("PC-A");
  controller->Script("PC-A", Calibrated("PC-A", 1));
  CoreScript b = Calibrated("PC-B", 1);
  b.lateCommands = {kSaveSetCommand};  // its save is answered only when the test lets it
  controller->Script("PC-B", b);
  superSet = "hall.lws";
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-B", 11),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand}));
  {
    SLWRemoteCoreEvent ended;
    ended.code = kFeatureAgentEnded;
    ended.agentNumber = kPresenterNumber;
    SLWDataSetHold hold(featureB, true, idle, kWait);
    ASSERT_EQ(featureB->WriteLocked(idle, kChannelFeatureEvent, &ended), 1);
  }
  // The session has read its record once nothing it collected waits for it any more.
  const auto readBound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  bool read = false;
  while (!read && std::chrono::steady_clock::now() < readBound) {
    {
      SLWDataSetHold hold(featureB, true, idle, kWait);
      const SLWFeatureWatcher* own = WatcherOf(featureB, session);
      read = own != nullptr && own->bPosted == 0;
    }
    if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(read) << "the presenter's end was never read";
  controller->Release("PC-B");
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  EXPECT_EQ(session->CountSavingCores(), 0);
  // Both let go (their disconnection the last command each is sent).
  ASSERT_EQ(controller->SentUntilLast("PC-A", 1).back(), 1);
  ASSERT_EQ(controller->SentUntilLast("PC-B", 1).back(), 1);
  auto stoppedPresenters = [this](const char* core) {
    int32_t stops = 0;
    for (const std::vector<uint8_t>& payload : controller->Payloads(core, 3)) {
      const SLWUMA_BehaviourRequest request = BehaviourRequestFromWire(payload.data());
      stops += request.code == kPresenterKind && request.target == kPresenterNumber ? 1 : 0;
    }
    return stops;
  };
  EXPECT_EQ(stoppedPresenters("PC-B"), 0);
  EXPECT_EQ(stoppedPresenters("PC-A"), 1);  // its presenter still ran
}

// A display choice that changes what the cores calibrate names the super set after the set this
// core last loaded or saved (reduced to its file name with the set extension); a choice that
// changes nothing, or nothing noted, keeps the run's super-set name.
TEST_F(NetCalibSessionTest, AChangedChoiceNamesTheSuperSetAfterTheSetLastLoadedHere) {
  const lw::SLWCoreFiles kept = lw::GlobalCoreFiles;
  const struct {
    const char* what;
    const char* core;  // a core of its own each (its mirror fresh)
    const char* noted;  // nullptr: none noted
    bool selectedThere;   // the core holds its display selected already
    const char* saved;
  } cases[] = {
      {"a changed choice", "PC-A", "C:\\sets\\foyer", false, "foyer.lws"},
      {"a choice that changes nothing", "PC-B", "C:\\sets\\foyer", true, "hall.lws"},
      {"nothing noted", "PC-C", nullptr, false, "hall.lws"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewController();
    auto* feature = Feature(c.core);
    CoreScript script{{}, 0};
    script.displays = Displays(c.core, 1);
    script.displays[0].bSelected = c.selectedThere ? 1 : 0;
    controller->Script(c.core, Calibrates(script, 1));
    ASSERT_EQ(lw::SLWLogFile::Lock(kWait, &lw::GlobalCoreFiles, this), 1);
    lw::GlobalCoreFiles.bCurrentSet = c.noted != nullptr ? 1 : 0;
    std::snprintf(lw::GlobalCoreFiles.strCurrentSetPath,
                  sizeof lw::GlobalCoreFiles.strCurrentSetPath, "%s",
                  c.noted != nullptr ? c.noted : "");
    lw::SLWLogFile::Unlock(&lw::GlobalCoreFiles, this);
    superSet = "hall.lws";
    auto* session = Start({c.core});
    ASSERT_NE(session, nullptr);
    // The run is asked for after the follow request, once the core holds the choice (the
    // choice's request 20 and the broadcast of the run's state).
    const std::vector<int32_t> sent = controller->Sent(c.core, c.selectedThere ? 8 : 10);
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent.back(), 2) << "the run asked for: " << ::testing::PrintToString(sent);
    TellStarted(feature, idle, 7, 6, session->entityId);
    TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
    EXPECT_EQ(ReadSaveRecord(controller->Payload(c.core, kSaveSetCommand)).name, c.saved);
    lw::SLWNetCalibParam published;
    {
      SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
      ASSERT_EQ(session->pOwnDs->ReadLocked(frontend.get(), kChannelNetCalibParam, &published), 1);
    }
    EXPECT_STREQ(published.block.szSuperSet, c.saved);
    RemoveSession();
  }
  ASSERT_EQ(lw::SLWLogFile::Lock(kWait, &lw::GlobalCoreFiles, this), 1);
  lw::GlobalCoreFiles.bCurrentSet = kept.bCurrentSet;
  std::memcpy(lw::GlobalCoreFiles.strCurrentSetPath, kept.strCurrentSetPath,
              sizeof kept.strCurrentSetPath);
  lw::SLWLogFile::Unlock(&lw::GlobalCoreFiles, this);
}

// The result is saved as a super set in every run: a super-set path or core file the parameters
// name is reduced to its file name with the set extension; without a usable one the super set is
// named after the run's start.
TEST_F(NetCalibSessionTest, EverySaveGoesUnderAUsableSetNameOrOneMadeFromTheRunsStart) {
  const struct {
    const char* superSet;
    const char* coreFile;
    const char* coreSaves;  // nullptr: the name made from the start time
  } cases[] = {
      {"", "", nullptr},
      {"C:\\sets\\hall", "", "hall.lws"},
      {"hall.lws", "D:\\stage\\Left.LWS", "Left.LWS"},
      {"C:\\sets\\", "nested\\", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.superSet);
    NewController();
    controller->Script("PC-A", Calibrated("PC-A", 1));
    superSet = c.superSet;
    coreFiles["PC-A"] = c.coreFile;
    saveSuperSet = true;
    auto* session = Start({"PC-A"});
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
    const std::string saved = ReadSaveRecord(controller->Payload("PC-A", kSaveSetCommand)).name;
    if (c.coreSaves != nullptr) {
      EXPECT_EQ(saved, c.coreSaves);
    } else {
      char expected[kSetFileNameSize];
      ASSERT_EQ(MakeSuperSetName(&session->startTime, expected, sizeof expected), 1);
      EXPECT_EQ(saved, expected);
      EXPECT_EQ(saved.rfind("LWSuperSet_", 0), 0u) << saved;
    }
    RemoveSession();
  }
}

// What the front end sees of the parameters when it is asked to choose the cores: the method's
// validity word (so the super-set path is its to change), the run's start and a super-set name.
TEST_F(NetCalibSessionTest, TheParametersTheFrontEndEditsSayWhatItMayChange) {
  calibType = kNetGeoDefaultCalibType;  // the kind of the compounds the cores hold
  controller->Script("PC-A", Calibrated("PC-A", 1));
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 29));
  lw::SLWNetCalibParam seen;
  {
    SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
    ASSERT_EQ(session->pOwnDs->ReadLocked(frontend.get(), kChannelNetCalibParam, &seen), 1);
  }
  EXPECT_EQ(seen.block.fValid, kNetGeoCreationFlags);
  EXPECT_NE(seen.block.fValid & lw::kNetCalibPathFlag, 0u);
  EXPECT_EQ(lw::NetCalibValue(seen.block, kNetGeoFieldCalibType), kNetGeoDefaultCalibType);
  EXPECT_EQ(seen.block.contentAspect, 4.0f / 3.0f);
  const lwos::SYSTEMTIME start = NetParamStartTime(seen.block);
  EXPECT_EQ(std::memcmp(&start, &session->startTime, sizeof start), 0);
  char expected[kSetFileNameSize];
  ASSERT_EQ(MakeSuperSetName(&start, expected, sizeof expected), 1);
  EXPECT_STREQ(seen.block.szSuperSet, expected);
  ASSERT_EQ(seen.cores.count, 1);  // the descriptors written before the run are kept
  EXPECT_STREQ(seen.cores.data[0].szName, "PC-A");
  // The path the front end names with the chosen core is the one the cores save under.
  lw::SLWNetCalibParam chosen;
  chosen.block.fValid = lw::kNetCalibPathFlag | lw::kNetCalibValueFlags[kNetGeoFieldCalibType];
  lw::SetNetCalibValue(&chosen.block, kNetGeoFieldCalibType, kNetGeoDefaultCalibType);
  std::strcpy(chosen.block.szSuperSet, "C:\\sets\\foyer");
  chosen.cores.Reserve(1, false);
  lw::SLWNetCalibCore entry{};
  std::strcpy(entry.szName, "PC-A");
  chosen.cores.data[chosen.cores.count++] = entry;
  ChooseParams(session, chosen);
  ConfirmDisplays(session);
  ChooseCoreCalibration(session);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(ReadSaveRecord(controller->Payload("PC-A", kSaveSetCommand)).name, "foyer.lws");
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// The displays every core's presenter lists are offered to the front end (channel 81, type 34)
// in core and list order, without the entries that are no display of a core; each core is told
// through its presenter which of its displays take part, and runs them.
TEST_F(NetCalibSessionTest, TheCoresDisplaysAreOfferedAndEachCoreToldWhichTakePart) {
  auto* featureA = Feature("PC-A");
  auto* featureB = Feature("PC-B");
  CoreScript a{{}, 0};
  a.displays = Displays("PC-A", 2);
  lw::SLWRemoteDisplayEntry unusable = a.displays[0];
  unusable.resID = -1;
  lw::SLWRemoteDisplayEntry stamp = a.displays[0];
  stamp.tKind = 4;  // the entry of a calibration's time stamp
  a.displays.insert(a.displays.begin() + 1, {unusable, stamp});
  controller->Script("PC-A", Calibrates(a, 2));
  CoreScript b{{}, 0};
  b.displays = Displays("PC-B", 1);
  controller->Script("PC-B", Calibrates(b, 1));
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 10), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  EXPECT_EQ(SelectionWords(controller->Payloads("PC-A", 20).at(0)),
            (std::vector<int32_t>{22, kPresenterNumber, 2, 0, 0, 1, 1, 1}));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), (std::vector<int32_t>{0, 1}));
  TellStarted(featureA, idle, 7, 6, session->entityId);
  TellCoreRun(featureA, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(controller->Sent("PC-B", 10, 4 * kWait),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  EXPECT_EQ(SelectionWords(controller->Payloads("PC-B", 20).at(0)),
            (std::vector<int32_t>{22, kPresenterNumber, 1, 0, 0, 1}));
  TellStarted(featureB, idle, 8, 6, session->entityId);
  TellCoreRun(featureB, idle, kFeatureAgentEnded, 8);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  lw::SLWUMA_GUICtrlData offered;
  {
    SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
    ASSERT_EQ(session->pOwnDs->ReadLocked(frontend.get(), kChannelNetMemberCtrlData, &offered), 1);
  }
  ASSERT_EQ(offered.type, lw::kGUICtrlTypeRemoteDisplays);
  ASSERT_EQ(offered.initSize, 8u);
  int32_t init[2];
  std::memcpy(init, offered.initBuffer, sizeof init);
  EXPECT_EQ(init[0], 0) << "not a process-interface task";
  EXPECT_EQ(init[1], 3);
  ASSERT_EQ(offered.workSize, 3 * sizeof(lw::SLWRemoteDisplayEntry));
  std::vector<std::pair<std::string, int32_t>> listed;
  for (uint32_t i = 0; i < 3; ++i) {
    lw::SLWRemoteDisplayEntry entry;
    std::memcpy(&entry, offered.workBuffer + i * sizeof entry, sizeof entry);
    listed.emplace_back(entry.szName, entry.resID);
  }
  offered.Free();
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, int32_t>>{
                        {"PC-A", 0}, {"PC-A", 1}, {"PC-B", 0}}));
}

// Before the session registers at a core, a calibration session running there is stopped; a
// network presenter another master started there is not this session's: it asks for its own,
// and stops it when it lets the core go.
TEST_F(NetCalibSessionTest, ACoresOtherSessionIsStoppedAndAnotherMastersPresenterNotUsed) {
  auto* feature = Feature("PC-A");
  SLWRemoteCoreEvent running;
  running.code = kFeatureAgentStarted;
  running.agentNumber = 33;
  running.type = 6;
  running.flag = 1;
  {
    SLWDataSetHold hold(feature, true, idle, kWait);
    ASSERT_EQ(feature->WriteLocked(idle, kChannelFeatureEvent, &running), 1);
  }
  TellStarted(feature, idle, 50, kPresenterKind, 4711);  // another master's presenter
  controller->Script("PC-A", Calibrated("PC-A", 1));
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 3, 2, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand, 3, 1}));
  const std::vector<std::vector<uint8_t>> stops = controller->Payloads("PC-A", 3);
  ASSERT_EQ(stops.size(), 2u);
  const auto words = [](const std::vector<uint8_t>& payload) {
    const SLWUMA_BehaviourRequest request = BehaviourRequestFromWire(payload.data());
    return std::vector<int32_t>{request.category, request.code, request.target};
  };
  EXPECT_EQ(words(stops[0]), (std::vector<int32_t>{3, 39, 33})) << "the core's other session";
  EXPECT_EQ(words(stops[1]), (std::vector<int32_t>{3, kPresenterKind, kPresenterNumber}))
      << "this session's presenter, at the end";
  const SLWUMA_BehaviourRequest asked =
      BehaviourRequestFromWire(controller->Payloads("PC-A", 2)[0].data());
  EXPECT_EQ(asked.category, 2);
  EXPECT_EQ(asked.code, kPresenterKind);
  EXPECT_EQ(asked.idRequester, session->entityId);
}

// A calibration session that appears on a core between two runs of this session (it is not this
// session's) keeps the core from being asked for another: the core is done.
TEST_F(NetCalibSessionTest, ACoreAlreadyCalibratingIsNotAskedForAnotherRun) {
  auto* feature = Feature("PC-A");
  CoreScript withDisplays{{}, 0};
  withDisplays.displays = Displays("PC-A", 2);
  controller->Script("PC-A", Calibrates(withDisplays, 2));
  const std::unique_ptr<lw::SLWMultiClientOptions, void (*)(lw::SLWMultiClientOptions*)> kept(
      new lw::SLWMultiClientOptions(lw::GlobalMultiClientOptions),
      [](lw::SLWMultiClientOptions* saved) {
        lw::GlobalMultiClientOptions = *saved;
        delete saved;
      });
  lw::GlobalMultiClientOptions.bSingleDisplayCompounds = 1;
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 10), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  TellStarted(feature, idle, 7, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentStarted, 9);  // started there by someone else
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2, 5, 12, 14, 18, 12, kSaveSetCommand, 3, 1}));
}

// The stored super compound over the run's cores chooses again the displays it calibrated: the
// displays of the display compounds its part on each core references.
TEST_F(NetCalibSessionTest, TheStoredSuperCompoundChoosesTheDisplaysItCalibrated) {
  const lwos::SYSTEMTIME created{2025, 4, 0, 2, 9, 30, 0, 0};
  CLWDataSet* found = nullptr;
  ASSERT_EQ(runtime.dataSetRegistry.FindByName(kDataSetNameAbstractResources, &found, kWait,
                                               nullptr),
            1);
  {
    lw::SLWCalibData* stored = MakeStoredSuperCompound({"PC-A"}, created);
    stored->MethDesc.tCorrGeom = 2;
    stored->MethDesc.fExtCalib |= kCalibFlagFlat;
    stored->MethDesc.defCntRatio = 1.6f;  // the run without the user calibrates as it did
    SLWDataSetHold hold(found, true, idle, kWait);
    static_cast<CLWDS_AbstractResources*>(found)->calibs.PushBack(stored);
  }
  lw::SLWCalibCompound part;
  part.MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  part.compoundID = 5;
  part.tmCreated = created;
  part.ScatterCalibInfo[0].bSuitable = 1;
  part.ScatterCalibInfo[0].tScatterCorr = 2;
  part.ScatterCalibInfo[0].tileID = 9;
  lw::SLWCalibCompound member;
  member.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | kCalibFlagFlat;
  member.MethDesc.tCorrGeom = 2;
  member.compoundID = 9;
  member.ScatterCalibInfo[0].bSuitable = 1;
  member.ScatterCalibInfo[0].srcPrjInfo.resID = 1;
  ASSERT_EQ(lw::SLWImageDesc::Set(&member.CamBmp, "cam", 64, 48, lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0),
            1);
  auto* feature = Feature("PC-A");
  CoreScript script{{}, 2};
  script.records = {part, member};
  script.displays = Displays("PC-A", 3);
  {
    // The core lists the previous super compound it holds, stamped with its creation time.
    lw::SLWRemoteDisplayEntry previousEntry;
    previousEntry.resID = 33;
    previousEntry.tKind = lw::kRemoteEntryCalibration;
    previousEntry.processKind = kPresenterKind;
    previousEntry.iIndex = kPresenterNumber;
    lw::SetRemoteEntryTimeStamp(&previousEntry, created);
    script.displays.push_back(previousEntry);
  }
  straightToSuperCompound = true;
  controller->Script("PC-A", script);
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 10), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  EXPECT_EQ(SelectionWords(controller->Payloads("PC-A", 20).at(0)),
            (std::vector<int32_t>{22, kPresenterNumber, 1, 0, 1, 1}));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), std::vector<int32_t>{1});
  EXPECT_FLOAT_EQ(RunBlock(controller->Payload("PC-A", 2)).fDefCntRatio, 1.6f);
  TellStarted(feature, idle, 7, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  // The parameters the front end sees show the method the run took and its core taking part.
  lw::SLWNetCalibParam shown;
  {
    SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
    ASSERT_EQ(session->pOwnDs->ReadLocked(frontend.get(), kChannelNetCalibParam, &shown), 1);
  }
  EXPECT_FLOAT_EQ(shown.block.contentAspect, 1.6f);
  ASSERT_EQ(shown.cores.count, 1);
  EXPECT_EQ(shown.cores.data[0].iWord, 1);
  // The run continues the stored record: a copy of it, with one node for the core's part (its
  // super-compound entry 5 there, no stamped entry matched yet).
  const lw::SLWCalibData& previous = session->extCompound;
  EXPECT_EQ(std::memcmp(&previous.tmCreated, &created, sizeof created), 0);
  EXPECT_EQ(previous.MethDesc.fExtCalib & lw::kExtCalibSuperCompound, lw::kExtCalibSuperCompound);
  EXPECT_EQ(lw::DisplayTableEntryCount(&previous.Map3DBmp), 1);
  ASSERT_EQ(previous.ScatterCalib.count, 1);
  const lw::SLWCalibDisplayNode& node = *previous.ScatterCalib.head;
  EXPECT_EQ(node.tScatterCorr, kPreviousPartNodeKind);
  EXPECT_EQ(node.tileID, 5);
  EXPECT_EQ(PreviousPartCore(node), "PC-A");
  EXPECT_EQ(node.srcPrjInfo.resID, -1);
  // Once the core listed the new super compound, the previous one was set aside there (a header
  // alone naming its entry) and the run waited until the core no longer listed it.
  const std::vector<std::vector<uint8_t>> blocks = controller->Payloads("PC-A", 14);
  ASSERT_EQ(blocks.size(), 2u);
  ASSERT_EQ(blocks[1].size(), sizeof(SLWRemoteEntry));
  SLWRemoteEntry aside;
  std::memcpy(&aside, blocks[1].data(), sizeof aside);
  EXPECT_EQ(aside.tAddressing, 4);
  EXPECT_EQ(aside.iEntry, 33);
  EXPECT_EQ(aside.iKind, 17);
  const std::vector<int32_t> sent = controller->SentUntilLast("PC-A", 1);
  // The super compound, the list that shows it, the previous one set aside, the list that no
  // longer shows it, the compounds asked for again, the save, the release.
  EXPECT_EQ(sent, (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2, 5, 12, 14, 18, 14, 18, 12,
                                        kSaveSetCommand, 3, 1}));
}

// A core's part node of a previous super compound keeps the core's whole name (any byte) and the
// part's compound id, and is found by both; a name longer than a core's is refused.
TEST(NetCalibPreviousParts, APartNodeIsFoundByItsCoreAndCompound) {
  lw::SLWCalibData record;
  const std::string odd = std::string("pc-\xe9") + std::string(67, 'x');  // 71 characters
  EXPECT_EQ(AppendPreviousPartNode(&record, "PC-A", 5), 1);
  EXPECT_EQ(AppendPreviousPartNode(&record, odd, 5), 1);
  EXPECT_EQ(AppendPreviousPartNode(&record, "PC-A", 6), 1);
  EXPECT_EQ(AppendPreviousPartNode(&record, odd + "y", 7), 0);
  EXPECT_EQ(AppendPreviousPartNode(&record, "", 7), 0);
  ASSERT_EQ(record.ScatterCalib.count, 3);
  EXPECT_EQ(FindPreviousPartNode(&record, odd, 5), record.ScatterCalib.head->next);
  EXPECT_EQ(PreviousPartCore(*record.ScatterCalib.head->next), odd);
  EXPECT_EQ(FindPreviousPartNode(&record, "PC-A", 6), record.ScatterCalib.tail);
  EXPECT_EQ(FindPreviousPartNode(&record, "PC-B", 5), nullptr);
  record.ScatterCalib.head->tScatterCorr = 2;  // a member compound's node stands for no core
  EXPECT_EQ(FindPreviousPartNode(&record, "PC-A", 5), nullptr);
  lw::SLWCalibData::Clear(&record);
}

// Only an agent the session's own request started counts as its own: started for a network
// peer of this core's name, with this session as the requester.
TEST(NetCalibOwnership, AnAgentCountsWhenThisSessionsRequestStartedItHere) {
  lw::SLWTaskEntry entry;
  entry.state = 2;
  entry.finalId = 17;
  std::snprintf(entry.name, sizeof entry.name, "%s", "MASTER");
  const struct {
    const char* what;
    int32_t origin, requester;
    const char* name;
    bool ours;
  } cases[] = {
      {"this session's request", 2, 17, "MASTER", true},
      {"another agent of this core", 2, 18, "MASTER", false},
      {"another master", 2, 17, "OTHER", false},
      {"not asked for over the network", 1, 17, "MASTER", false},
  };
  for (const auto& c : cases) {
    lw::SLWTaskEntry seen = entry;
    seen.state = c.origin;
    seen.finalId = c.requester;
    std::snprintf(seen.name, sizeof seen.name, "%s", c.name);
    EXPECT_EQ(IsTaskStartedBy(seen, 17, "MASTER"), c.ours) << c.what;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// The front end asks what the cores show (message 99) while the user chooses the cores: no core
// is asked yet, and the front end hears of the session's content at once.
TEST_F(NetCalibSessionTest, TheFrontEndAskingForTheDisplayContentHearsOfTheSessionsContent) {
  controller->Script("PC-A", CoreScript{{}, 0});
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 29));
  ASSERT_EQ(CLWAgent::PostMessage(session, kNetMsgDisplayContent, 0, nullptr, kWait), 1);
  const int64_t contentChanged = (static_cast<int64_t>(session->entityId) << 16) + 6;
  EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_PROGRESS, 1, contentChanged));
  EXPECT_TRUE(controller->Sent("PC-A").empty());
  Answer(session->agentGui, LW_NOTIFY_BACK);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// A core that goes away while another core calibrates: the run is given up, and what the
// session started on the other core (its presenter, the calibration under way) is stopped
// before the core is let go.
TEST_F(NetCalibSessionTest, ACoreLostMidRunStopsTheOtherCoresCalibration) {
  auto* featureA = Feature("PC-A");
  Feature("PC-B");
  CoreScript a{{}, 0};
  a.displays = Displays("PC-A", 1);
  controller->Script("PC-A", a);
  CoreScript b{{}, 0};
  b.displays = Displays("PC-B", 1);
  controller->Script("PC-B", b);
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 10), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  TellStarted(featureA, idle, 7, 6, session->entityId);
  ASSERT_EQ(CLWAgent::PostMessage(session, kNetMsgLinkedAgentGone, 0, nullptr, kWait), 1);
  const std::vector<int32_t> sent = controller->Sent("PC-A", 14);
  ASSERT_GE(sent.size(), 14u) << ::testing::PrintToString(sent);
  EXPECT_EQ(std::vector<int32_t>(sent.begin(), sent.begin() + 14),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2, 5, 3, 3, 1}));
  const std::vector<std::vector<uint8_t>> stops = controller->Payloads("PC-A", 3);
  ASSERT_GE(stops.size(), 2u);
  std::vector<std::vector<int32_t>> stopped;
  for (size_t i = 0; i < 2; ++i) {
    const SLWUMA_BehaviourRequest request = BehaviourRequestFromWire(stops[i].data());
    stopped.push_back({request.category, request.code, request.target});
  }
  EXPECT_EQ(stopped, (std::vector<std::vector<int32_t>>{{3, kPresenterKind, kPresenterNumber},
                                                        {3, 6, 7}}));
  const std::vector<int32_t> other = controller->Sent("PC-B", 9);
  ASSERT_GE(other.size(), 9u);
  EXPECT_EQ(std::vector<int32_t>(other.begin(), other.begin() + 9),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 3, 1}));
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// A core whose display entries carry another name for it than the one it is linked by: its
// displays are still its own (they came from its presenter), chosen, told to it and run there.
TEST_F(NetCalibSessionTest, ACoreNamingItselfDifferentlyStillRunsItsDisplays) {
  auto* feature = Feature("PC-A");
  CoreScript script{{}, 0};
  script.displays = Displays("pc-a.local", 1);
  controller->Script("PC-A", Calibrates(script, 1));
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 10), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
  EXPECT_TRUE(controller->Sent("pc-a.local").empty());
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), std::vector<int32_t>{0});
  TellStarted(feature, idle, 7, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// After the user's choice the cores' lists hold no display selected (the user chose none, or
// the cores did not take the choice): the run calibrates nothing, so it fails with the error the
// front end shows, saves nothing and lets the core go. Before, it ended as a success.
TEST_F(NetCalibSessionTest, AChoiceTheCoresHoldNoDisplayOfFailsTheRun) {
  Feature("PC-A");
  CoreScript script{{}, 0};
  script.displays = Displays("PC-A", 2);
  controller->Script("PC-A", script);
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {"PC-A"});
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 32));
  for (auto& display : script.displays) display.bSelected = 0;
  controller->Script("PC-A", script);
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << session->exitCode;
  const SLWCommandPair pair = StatePair();
  EXPECT_EQ(pair.kind, kNetStateErrorEnd);
  ExpectEnded(session, 23, kErrNoDisplayTakesPart);
  std::vector<int32_t> sent = controller->Sent("PC-A");
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
       (sent.empty() || sent.back() != 1) && std::chrono::steady_clock::now() < until;
       sent = controller->Sent("PC-A")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), 1) << "let go";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 2), 1) << "only the presenter was asked for";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kSaveSetCommand), 0);
}

// In an interactive run the user chooses the displays after the cores were connected; the cores
// hear of each change through their presenters, and the run calibrates what the cores then hold
// selected.
TEST_F(NetCalibSessionTest, TheUserChoosesTheDisplaysTheCoresThenHoldSelected) {
  calibType = kNetGeoDefaultCalibType;  // the kind of the compounds the cores hold
  auto* feature = Feature("PC-A");
  CoreScript script{{}, 0};
  script.displays = Displays("PC-A", 3);
  controller->Script("PC-A", Calibrates(script, std::vector<int32_t>{2}));
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {"PC-A"});
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 32));
  // The user keeps display 2 alone: the core's presenter lists it selected.
  for (int32_t i = 0; i < 3; ++i) script.displays[i].bSelected = i == 2 ? 1 : 0;
  controller->Script("PC-A", Calibrates(script, std::vector<int32_t>{2}));
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ChooseCoreCalibration(session);
  // Before the run the presenter lets go of the chosen display (a message, then one it answers
  // once served): the core's calibration takes only free displays.
  ASSERT_EQ(controller->Sent("PC-A", 15),
            (std::vector<int32_t>{0, 12, 2, 20, 18, 20, 18, 20, 18, 20, 20, 20, 12, 4, 2}));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), std::vector<int32_t>{2});
  TellStarted(feature, idle, 7, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
}

// A core's presenter takes the displays chosen for it some time after it was told (it links an
// output for each): the choice is offered only once it lists them selected, so that a user who
// confirms at once still has the core calibrate every display chosen.
TEST_F(NetCalibSessionTest, TheChoiceWaitsUntilThePresenterTookEveryChosenDisplay) {
  calibType = kNetGeoDefaultCalibType;  // the kind of the compounds the cores hold
  straightToSuperCompound = true;
  auto* feature = Feature("PC-A");
  CoreScript script{{}, 0};
  script.displays = Displays("PC-A", 2);
  script.holdsSelections = true;
  controller->Script("PC-A", Calibrates(script, 2));
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {"PC-A"});
  ASSERT_EQ(WaitForStep(session, CLWSA_NetCalib::kConfirmStep), CLWSA_NetCalib::kConfirmStep);
  ASSERT_EQ(controller->Sent("PC-A", 6), (std::vector<int32_t>{0, 12, 2, 20, 18, 20}));
  controller->TakeHeldSelections("PC-A");
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 32));
  // Offered once the list was read again; the presenter may be told of the open choice already.
  const std::vector<int32_t> offered = controller->Sent("PC-A", 7);
  ASSERT_GE(offered.size(), 7u);
  EXPECT_EQ(std::vector<int32_t>(offered.begin(), offered.begin() + 7),
            (std::vector<int32_t>{0, 12, 2, 20, 18, 20, 18}));
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ChooseCoreCalibration(session);
  ASSERT_EQ(controller->Sent("PC-A", 15),
            (std::vector<int32_t>{0, 12, 2, 20, 18, 20, 18, 20, 18, 20, 20, 20, 12, 4, 2}));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), (std::vector<int32_t>{0, 1}));
  TellStarted(feature, idle, 7, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// Back from the display choice leads to the choice of the cores again: what the run had of the
// cores (the presenter it started, the link) is let go first.
TEST_F(NetCalibSessionTest, BackFromTheDisplayChoiceLeadsToTheChoiceOfTheCoresAgain) {
  controller->Script("PC-A", CoreScript{{}, 0});
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {"PC-A"});
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 32));
  Answer(session->agentGui, LW_NOTIFY_BACK);
  EXPECT_EQ(controller->Sent("PC-A", 8), (std::vector<int32_t>{0, 12, 2, 20, 18, 20, 3, 1}));
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2, 29));
  Answer(session->agentGui, LW_NOTIFY_BACK);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// A core that refuses the presenter (the session's registration there) or its display list ends
// the run with its error; the cores are let go (the one whose presenter did start has it stopped
// first). A refused registration is a core's failed request 2 (14): the cores may be chosen
// again; a display list refused is any other failure (23).
TEST_F(NetCalibSessionTest, ACoreRefusingItsPresenterOrDisplayListEndsTheRun) {
  const struct {
    const char* what;
    bool presenter;  // the presenter refused, else the display list
    int32_t error;
    std::vector<int32_t> sent;
    int32_t endStep, kind, code;
  } cases[] = {
      {"the presenter refused", true, 13, {0, 12, 2, 1}, kNetEndRestart, kNetStateUserEnd, 14},
      {"the display list lost", false, 75, {0, 12, 2, 18, 3, 1}, kNetEndFatal, kNetStateErrorEnd,
       23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewController();
    CoreScript refusing{{}, 0};
    if (c.presenter) {
      refusing.requestErrors[kPresenterKind] = c.error;
    } else {
      refusing.errors[18] = c.error;
    }
    controller->Script("PC-A", refusing);
    // A refused presenter does not start: the core reports nothing of it.
    presenterAnswers = !c.presenter;
    auto* session = Start({"PC-A"});
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
    EXPECT_EQ(StatePair().kind, c.kind);
    ExpectEnded(session, c.code, c.error);
    EXPECT_EQ(session->endState, c.endStep);
    EXPECT_EQ(controller->Sent("PC-A", c.sent.size()), c.sent);
    RemoveSession();
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// A presenter's answer to what its displays show: a 296-byte device-parameter header (kind,
// the presenter asked, the data's length) followed by the data, whose entries count sits 100
// bytes in and whose 512-byte entries start 104 bytes in.
std::vector<uint8_t> ContentAnswer(int32_t kind, int32_t presenter, int32_t count, size_t carried) {
  std::vector<uint8_t> payload(kContentEntriesAt + carried * lw::kDisplayContentRecordSize);
  for (size_t i = 0; i < carried; ++i) {
    payload[kContentEntriesAt + i * lw::kDisplayContentRecordSize] = static_cast<uint8_t>(i + 1);
  }
  const int32_t length = static_cast<int32_t>(payload.size() - kDeviceParamBlockSize);
  std::memcpy(payload.data(), &kind, sizeof kind);
  std::memcpy(payload.data() + kDeviceParamAgentAt, &presenter, sizeof presenter);
  std::memcpy(payload.data() + kDeviceParamLengthAt, &length, sizeof length);
  std::memcpy(payload.data() + kContentCountAt, &count, sizeof count);
  return payload;
}

// A core's answer carrying its output-device list (kind 6): the header, then the list in its
// transfer form.
std::vector<uint8_t> DeviceListAnswer(const std::vector<std::pair<const char*, const char*>>& displays,
                                      int32_t replace, size_t cut = 0) {
  lw::SLWOutputDeviceParamList list;
  for (const auto& [name, coreName] : displays) {
    auto* node = new lw::SLWOutputDeviceParam();
    std::snprintf(node->name, sizeof node->name, "%s", name);
    std::snprintf(node->coreName, sizeof node->coreName, "%s", coreName);
    list.list.PushBack(node);
  }
  std::vector<uint8_t> payload(kDeviceParamBlockSize + list.GetSerializedSize(0));
  uint8_t* cursor = payload.data() + kDeviceParamBlockSize;
  EXPECT_EQ(list.Serialize(&cursor, payload.data() + payload.size(), 0), 1);
  payload.resize(payload.size() - cut);
  const int32_t kind = kDeviceParamDeviceList;
  const auto length = static_cast<int32_t>(payload.size() - kDeviceParamBlockSize);
  std::memcpy(payload.data(), &kind, sizeof kind);
  std::memcpy(payload.data() + 276, &replace, sizeof replace);
  std::memcpy(payload.data() + kDeviceParamLengthAt, &length, sizeof length);
  return payload;
}

// The front end's displays as {name, core name}, in list order.
std::vector<std::pair<std::string, std::string>> FrontendDisplays(lw::SLWFrontendObject& frontend) {
  lw::SLWOutputDeviceParamList list;
  int err = 0;
  EXPECT_EQ(frontend.CopyOutputDeviceList(&list, &err, kWait), 1);
  std::vector<std::pair<std::string, std::string>> displays;
  for (const auto* node = list.list.head; node != nullptr; node = node->next) {
    displays.emplace_back(node->name, node->coreName);
  }
  return displays;
}

// A core's output-device list joins the front end's displays under that core's name (whatever
// name it carried there): merged, or with the replace word in place of that core's displays
// alone; this core's own and the other cores' displays stay. An unreadable list, an empty one
// or a failed answer changes nothing.
TEST_F(NetCalibSessionTest, ACoresDeviceListJoinsTheFrontEndsDisplaysUnderItsName) {
  CLWSA_NetCalib calib;
  calib.core = &runtime;
  calib.entityId = 4712;
  calib.timeout = kWait;
  {
    lw::SLWOutputDeviceParamList start;
    for (const auto& [name, coreName] :
         std::vector<std::pair<const char*, const char*>>{{"LOCAL", ""}, {"OLD", "PC-A"}, {"X", "PC-B"}}) {
      auto* node = new lw::SLWOutputDeviceParam();
      std::snprintf(node->name, sizeof node->name, "%s", name);
      std::snprintf(node->coreName, sizeof node->coreName, "%s", coreName);
      start.list.PushBack(node);
    }
    int err = 0;
    ASSERT_EQ(runtime.frontend.ReplaceOutputDeviceList(start, &err, kWait), 1);
  }
  using Displays = std::vector<std::pair<std::string, std::string>>;
  const Displays merged{{"LOCAL", ""}, {"OLD", "PC-A"}, {"X", "PC-B"}, {"D1", "PC-A"}};
  const struct {
    const char* what;
    std::vector<uint8_t> payload;
    int32_t result;
    int expected, error;
    Displays after;
  } cases[] = {
      {"merged under the core's name", DeviceListAnswer({{"D1", "elsewhere"}}, 0), 0, 1, 0, merged},
      {"a list cut short", DeviceListAnswer({{"D9", ""}}, 1, 10), 0, -1, 75, merged},
      {"an empty list", DeviceListAnswer({}, 1), 0, 0, 1, merged},
      {"an answer that failed", DeviceListAnswer({{"D9", ""}}, 1), 21, 0, 1, merged},
      {"that core's displays replaced", DeviceListAnswer({{"D2", ""}, {"D3", "PC-A"}}, 1), 0, 1, 0,
       Displays{{"LOCAL", ""}, {"X", "PC-B"}, {"D2", "PC-A"}, {"D3", "PC-A"}}},
  };
  for (const auto& c : cases) {
    int error = -1;
    EXPECT_EQ(calib.ApplyDeviceAnswer("PC-A", c.payload.data(),
                                      static_cast<uint32_t>(c.payload.size()), c.result, &error),
              c.expected)
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(FrontendDisplays(runtime.frontend), c.after) << c.what;
  }
}

// The cores' presenters answer what they show: each answer waited for adds its entries to the
// session's content (only as many as it carries), and the front end hears of it once the last
// core waited for has answered; answers not waited for, of no such core or claiming more than
// they carry change nothing.
TEST_F(NetCalibSessionTest, TheCoresContentAnswersReachTheFrontEndOnceNoneIsWaitedFor) {
  CLWSA_NetCalib calib;
  calib.core = &runtime;
  calib.entityId = 4711;
  calib.timeout = kWait;
  for (const char* name : {"PC-A", "PC-B", "PC-C"}) {
    SLWNetCalibCoreNode& node = calib.remoteCores.emplace_back();
    node.name = name;
    node.idPresenter = static_cast<int32_t>(calib.remoteCores.size()) + 4;
    node.bContentSent = 1;
  }
  lw::SLWContentNotifyTarget target;
  target.enabled = 1;
  target.mode = 1;
  ASSERT_EQ(runtime.frontend.SetDisplayContentSource(calib.entityId, nullptr, &target, kWait), 1);
  std::vector<uint8_t> claimsMore = ContentAnswer(8, 5, 1, 1);
  claimsMore.pop_back();
  const struct {
    const char* what;
    const char* core;
    std::vector<uint8_t> payload;
    int32_t result;
    int expected, error;
    uint32_t entries;  // the session's content entries afterwards
  } cases[] = {
      {"a header cut short", "PC-A", std::vector<uint8_t>(100), 0, 0, 1, 0},
      {"no core named", "", ContentAnswer(8, 5, 1, 1), 0, 0, 1, 0},
      {"data shorter than it claims", "PC-A", claimsMore, 0, -1, 5, 0},
      {"a core not in the run", "PC-X", ContentAnswer(8, 5, 1, 1), 0, -1, 21, 0},
      {"device data of another kind", "PC-A", ContentAnswer(4, 5, 1, 1), 0, 1, 0, 0},
      {"the first presenter's two entries", "PC-A", ContentAnswer(8, 5, 2, 2), 0, 1, 0, 2},
      {"the same core again", "PC-A", ContentAnswer(8, 5, 1, 1), 0, 0, 1, 2},
      {"another agent's answer", "PC-B", ContentAnswer(8, 99, 1, 1), 0, 1, 0, 2},
      {"a count beyond the entries carried", "PC-C", ContentAnswer(8, 7, 3, 1), 0, 1, 0, 3},
  };
  for (const auto& c : cases) {
    int error = -1;
    EXPECT_EQ(calib.ApplyDeviceAnswer(c.core, c.payload.data(),
                                      static_cast<uint32_t>(c.payload.size()), c.result, &error),
              c.expected)
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    lw::SLWUMA_GUICtrlData content;
    int err = 0;
    ASSERT_EQ(runtime.frontend.GetDisplayContentInfo(&content, calib.entityId, &err, kWait), 1)
        << err;
    EXPECT_EQ(content.workSize, c.entries * lw::kDisplayContentRecordSize) << c.what;
    if (content.workSize == 3 * lw::kDisplayContentRecordSize) {
      EXPECT_EQ(content.workBuffer[2 * lw::kDisplayContentRecordSize], 1) << c.what;
    }
    content.Free();
  }
  const int64_t contentChanged = (static_cast<int64_t>(calib.entityId) << 16) + 6;
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_PROGRESS, 1, contentChanged));
  EXPECT_EQ(frontendLog.Count(lw::WM_LW_PROGRESS, contentChanged), 1u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// A display a core gains while the user chooses is offered too: the core's presenter tells its
// list changed, the session reads it again and offers every display anew, leaving the choice
// (and the cores' selections) to the user.
TEST_F(NetCalibSessionTest, ADisplayACoreGainsWhileTheUserChoosesIsOfferedToo) {
  calibType = kNetGeoDefaultCalibType;  // the kind of the compounds the cores hold
  straightToSuperCompound = true;  // the core calibrates the display the user takes
  auto* feature = Feature("PC-A");
  CoreScript script{{}, 0};
  script.displays = Displays("PC-A", 2);
  controller->Script("PC-A", script);
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {"PC-A"});
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 32));
  ASSERT_EQ(controller->Sent("PC-A", 8), (std::vector<int32_t>{0, 12, 2, 20, 18, 20, 18, 20}));
  // The core gains a third display, which the user takes alone.
  script.displays = Displays("PC-A", 3);
  for (int32_t i = 0; i < 3; ++i) script.displays[i].bSelected = i == 2 ? 1 : 0;
  controller->Script("PC-A", Calibrates(script, std::vector<int32_t>{2}));
  {
    SLWRemoteCoreEvent changed;
    changed.code = kFeatureMemberChanged;
    changed.agentNumber = kPresenterNumber;
    changed.number = kPresenterInteraction;
    changed.member = 1;
    SLWDataSetHold hold(feature, true, idle, kWait);
    ASSERT_EQ(feature->WriteLocked(idle, kChannelFeatureEvent, &changed), 1);
  }
  ASSERT_EQ(controller->Sent("PC-A", 9), (std::vector<int32_t>{0, 12, 2, 20, 18, 20, 18, 20, 18}));
  // The session takes the list's answer before this message: the front end hearing of the
  // session's content tells it was taken.
  ASSERT_EQ(CLWAgent::PostMessage(session, kNetMsgDisplayContent, 0, nullptr, kWait), 1);
  const int64_t contentChanged = (static_cast<int64_t>(session->entityId) << 16) + 6;
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_PROGRESS, 1, contentChanged));
  {
    lw::SLWUMA_GUICtrlData offered;
    SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
    ASSERT_EQ(session->pOwnDs->ReadLocked(frontend.get(), kChannelNetMemberCtrlData, &offered), 1);
    EXPECT_EQ(offered.type, lw::kGUICtrlTypeRemoteDisplays);
    EXPECT_EQ(offered.workSize, 3 * sizeof(lw::SLWRemoteDisplayEntry));
    offered.Free();
  }
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ChooseCoreCalibration(session);
  ASSERT_EQ(controller->Sent("PC-A", 16),
            (std::vector<int32_t>{0, 12, 2, 20, 18, 20, 18, 20, 18, 18, 20, 20, 20, 12, 4, 2}));
  EXPECT_EQ(RunDisplays(controller->Payload("PC-A", 2)), std::vector<int32_t>{2});
  TellStarted(feature, idle, 7, 6, session->entityId);
  TellCoreRun(feature, idle, kFeatureAgentEnded, 7);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
}

// --- the results collected, the super compound built, sent and saved ----------------------------

// The words of a command list as a string, for the failure message.
std::string Commands(const std::vector<int32_t>& sent) {
  std::string text;
  for (int32_t c : sent) text += std::to_string(c) + " ";
  return text;
}

// Two cores whose displays the compounds they hold calibrated: the run asks each for its
// compounds again, takes the chosen ones (three displays with their colour factors brought to a
// common scale), builds one super compound over both (its table names each core and the compound
// it gave), sends it to each core, waits until each lists it, asks for the compounds once more
// and has each core save its set.
TEST_F(NetCalibSessionTest, TheCoresCompoundsBecomeOneSuperCompoundThatEveryCoreTakesAndSaves) {
  controller->Script("PC-A", Calibrated("PC-A", 2, 5, 0.5f));
  controller->Script("PC-B", Calibrated("PC-B", 1, 8, 0.25f));
  coreFiles["PC-A"] = "stage-left.lws";
  superSet = "hall.lws";
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(session->endState, -1);
  // No previous super compound to let go (step 68 leads on to 70): the run still ends well.
  EXPECT_EQ(session->exitCode, 0);
  for (const char* core : {"PC-A", "PC-B"}) {
    const std::vector<int32_t> sent = controller->SentUntilLast(core, 1);
    // Connected, compounds, presenter, display list, the selection; then the results: the
    // compounds again (45), the super compound (65), the display list read until it lists it
    // (67), the compounds once more (70), the save, the release.
    const std::vector<int32_t> results{12, 14, 18, 12, kSaveSetCommand, 3, 1};
    ASSERT_GE(sent.size(), results.size()) << Commands(sent);
    EXPECT_EQ(std::vector<int32_t>(sent.end() - static_cast<long>(results.size()), sent.end()),
              results)
        << core << ": " << Commands(sent);
  }
  ASSERT_EQ(session->receivedSets.size(), 2u);
  EXPECT_STREQ(session->receivedSets.front().coreName, "PC-A");
  EXPECT_EQ(session->receivedSets.front().compound.compoundID, 5);
  ASSERT_EQ(session->workingSet.vCompounds.size(), 3u);
  std::vector<int32_t> indices;
  for (const SLWNetDisplayNode* display : session->workingSet.vCompounds) {
    indices.push_back(display->displayIndex);
    EXPECT_EQ(display->factorsNormalised, 1);
  }
  EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_FLOAT_EQ(session->workingSet.vCompounds[0]->colourFactors[0], 1.0f) << "the brightest";
  EXPECT_FLOAT_EQ(session->workingSet.vCompounds[2]->colourFactors[0], 0.5f);
  // The super compound: the table's rows name each core with its set and its compound.
  const lw::SLWCalibData& super = session->superCompound;
  EXPECT_NE(super.MethDesc.fExtCalib & lw::kExtCalibSuperCompound, 0u);
  EXPECT_EQ(super.CamBmp.desc.Width, 64);
  ASSERT_EQ(super.Map3DBmp.desc.Width * super.Map3DBmp.desc.Height, 2);
  ASSERT_GT(super.Map3DBmp.planes.count, 0);
  const uint8_t* rows = super.Map3DBmp.planes[0]->data;
  EXPECT_STREQ(reinterpret_cast<const char*>(rows + kSuperTableCoreNameAt), "PC-A");
  EXPECT_STREQ(reinterpret_cast<const char*>(rows + kSuperTableSetPathAt), "stage-left.lws");
  EXPECT_STREQ(reinterpret_cast<const char*>(rows + kSuperTableRowSize + kSuperTableCoreNameAt),
               "PC-B");
  EXPECT_EQ(reinterpret_cast<const char*>(rows + kSuperTableRowSize + kSuperTableSetPathAt),
            session->strSuperSetFile);
  int32_t reference = 0;
  std::memcpy(&reference, rows + kSuperTableRowSize + kSuperTableReferencesAt, 4);
  EXPECT_EQ(reference, 8);
  EXPECT_EQ(super.tmCreated.wYear, session->startTime.wYear) << "created at the run's start";
  EXPECT_EQ(session->superStamp.state, kNetSuperStampState);
  // Each core was sent the same message: the super compound (data kind 12) behind its entry.
  for (const char* core : {"PC-A", "PC-B"}) {
    const std::vector<uint8_t> sent = controller->Payload(core, 14);
    EXPECT_EQ(sent, session->sendBuffer) << core;
    ASSERT_GE(sent.size(), sizeof(SLWRemoteEntry));
    SLWRemoteEntry head;
    std::memcpy(&head, sent.data(), sizeof head);
    EXPECT_EQ(head.iKind, 12);
    EXPECT_EQ(head.bPayload, 1);
    // The word 1, the compound record and the serialised compound; one spare byte after them.
    EXPECT_EQ(static_cast<size_t>(head.qPayloadSize), sent.size() - sizeof head - 1) << core;
  }
  EXPECT_EQ(ReadSaveRecord(controller->Payload("PC-A", kSaveSetCommand)).name, "stage-left.lws");
  // The super set's name (after the set last loaded here: the choice changed the selections).
  EXPECT_EQ(ReadSaveRecord(controller->Payload("PC-B", kSaveSetCommand)).name,
            session->strSuperSetFile);
  EXPECT_EQ(ReadOwn<lw::SLWSessionProgress>(kChannelProgress).position, 100);
}

// Compounds that do not fit together end the run at the collection, in the end state from which
// the user may choose the displays again: nothing is built, sent or saved, every core let go.
TEST_F(NetCalibSessionTest, CompoundsThatDoNotFitTogetherEndTheRunBeforeTheSuperCompound) {
  const struct {
    const char* what;
    std::function<void(lw::SLWCalibCompound*)> change;  // of PC-B's compound
    int32_t error;
    int32_t code;  // the report's
  } cases[] = {
      {"a chosen display that no display compound takes",
       [](lw::SLWCalibCompound* c) { c->MethDesc.fExtCalib &= ~lw::kExtCalibDisplayCompound; }, 5,
       21},
      {"cameras of different sizes",
       [](lw::SLWCalibCompound* c) {
         ASSERT_EQ(lw::SLWImageDesc::Set(&c->CamBmp, "cam", 32, 24, lw::LW_PF_FLOAT_RGBA, 1, 0,
                                         0, 0),
                   1);
       },
       13, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewController();
    superCompoundsTaken = 0;
    controller->Script("PC-A", Calibrated("PC-A", 1));
    CoreScript b = Calibrated("PC-B", 1);
    c.change(&b.records[0]);
    controller->Script("PC-B", b);
    superSet = "hall.lws";
    auto* session = Start({"PC-A", "PC-B"});
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
    ExpectEnded(session, c.code, c.error);
    EXPECT_EQ(session->endState, kNetEndResumeDisplays);
    for (const char* core : {"PC-A", "PC-B"}) {
      const std::vector<int32_t> sent = controller->SentUntilLast(core, 1);
      EXPECT_EQ(std::count(sent.begin(), sent.end(), kSaveSetCommand), 0) << core;
      EXPECT_EQ(std::count(sent.begin(), sent.end(), 14), 0) << core;
      EXPECT_EQ(sent.back(), 1) << core << ": let go";
    }
    EXPECT_EQ(superCompoundsTaken, 0);
    RemoveSession();
  }
}

// A core that goes away while the run collects the compounds (its answer to the request for them
// is the lost link's error) ends the run with that error: the other core is let go, nothing is
// built or saved.
TEST_F(NetCalibSessionTest, ACoreThatVanishesWhileTheCompoundsAreCollectedEndsTheRun) {
  controller->Script("PC-A", Calibrated("PC-A", 1));
  CoreScript vanishing = Calibrated("PC-B", 1);
  vanishing.laterErrors[12] = lw::kErrNotFound;
  controller->Script("PC-B", vanishing);
  superSet = "hall.lws";
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  EXPECT_EQ(StatePair().kind, kNetStateUserEnd) << "a core's refusal: the run may go on";
  ExpectEnded(session, 11, lw::kErrNotFound);
  EXPECT_EQ(session->strFailedCore, "PC-B");
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 12, 3, 1}))
      << "asked for its compounds again, then let go";
  EXPECT_EQ(controller->SentUntilLast("PC-B", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 12, 3, 1}));
  EXPECT_TRUE(session->receivedSets.empty());
  EXPECT_EQ(superCompoundsTaken, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// A core that goes away while the run waits for the core itself, not for an answer: its
// calibration session running (19), its display lists to show the super compound (67).
class NetCalibLostCoreTest : public NetCalibSessionTest {
 protected:
  // How a core goes: the network controller closes its link (later requests find no link, the
  // agents that follow its mirror hear of it, then the mirror goes); only its mirror goes, an
  // event of it posted before is read after; or it just stops answering (its mirror stays,
  // nothing tells the session but a question).
  enum class Gone { kLinkClosed, kMirrorGone, kSilent };
  void LoseCore(CLWSA_NetCalib* session, const std::string& core, Gone how) {
    controller->Lose(core);
    if (how == Gone::kSilent) return;
    CLWDS_RemoteCoreFeature* mirror = nullptr;
    {
      std::lock_guard<std::mutex> lock(featuresMutex);
      mirror = features[core];
      features.erase(core);
    }
    ASSERT_NE(mirror, nullptr);
    const int32_t id = mirror->entityId;
    if (how == Gone::kLinkClosed) {
      SLWDataSetHold hold(mirror, true, idle, kWait);
      SLWFeatureQuery query;
      query.operation = kFeatureQueryBroadcast;
      ASSERT_EQ(mirror->WriteLocked(idle, kChannelFeatureQuery, &query), 1);
    }
    CLWDataSet* removed = nullptr;
    int error = 0;
    ASSERT_EQ(runtime.dataSetRegistry.RemoveById(id, &removed, kWait, &error), 1) << error;
    delete removed;
    if (how == Gone::kMirrorGone) {
      ASSERT_EQ(CLWAgent::PostMessage(session, AM_FEATURE_EVENT, id, nullptr, kWait), 1);
    }
  }
  // The cores' mirrors of an earlier case let go: the next start makes them anew.
  void ForgetMirrors() {
    std::lock_guard<std::mutex> lock(featuresMutex);
    for (auto& [core, mirror] : features) {
      CLWDataSet* removed = nullptr;
      int error = 0;
      runtime.dataSetRegistry.RemoveById(mirror->entityId, &removed, kWait, &error);
      delete removed;
    }
    features.clear();
  }
  // Two cores whose runs calibrate one display each; the run waits at 19 for the first.
  CLWSA_NetCalib* StartRunsOnBoth() {
    for (const char* core : {"PC-A", "PC-B"}) {
      CoreScript script{{}, 0};
      script.displays = Displays(core, 1);
      controller->Script(core, Calibrates(script, 1));
    }
    auto* session = Start({"PC-A", "PC-B"});
    if (session == nullptr) return nullptr;
    EXPECT_EQ(controller->Sent("PC-A", 10), (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 4, 2}));
    TellStarted(Feature("PC-A"), idle, 7, 6, session->entityId);
    EXPECT_EQ(WaitForStep(session, CLWSA_NetCalib::kRunWaitStep), CLWSA_NetCalib::kRunWaitStep);
    return session;
  }
  // Two calibrated cores that never list the super compound sent them: the run waits at 67.
  CLWSA_NetCalib* StartWaitingForTheSuperCompound() {
    coresTakeSuperCompound = false;
    for (const char* core : {"PC-A", "PC-B"}) {
      Feature(core);
      controller->Script(core, Calibrated(core, 1));
    }
    superSet = "hall.lws";
    auto* session = Start({"PC-A", "PC-B"});
    if (session == nullptr) return nullptr;
    EXPECT_EQ(WaitForStep(session, 67), 67);
    // The lists read at 67 answered: the watch's first question (it asks only then) came.
    const auto lists = [&] { return CountOf(controller->Sent("PC-B"), 18); };
    const size_t read = lists();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (lists() < read + 2 && std::chrono::steady_clock::now() < until) {
      controller->Sent("PC-B", controller->Sent("PC-B").size() + 1, 50);
    }
    EXPECT_GE(lists(), read + 2);
    return session;
  }
  static size_t CountOf(const std::vector<int32_t>& sent, int32_t command) {
    return static_cast<size_t>(std::count(sent.begin(), sent.end(), command));
  }
};

// The run ends as for a core that refused an answer (it may start again at the choice of the
// cores), naming the lost core with the controller's error for it; nothing more is asked of
// the lost core; what the session started on the other (its presenter, a calibration under
// way) is stopped and that core let go; nothing is saved.
TEST_F(NetCalibLostCoreTest, ACoreLostWhileTheRunWaitsForItEndsTheRun) {
  const struct {
    const char* what;
    bool runs;  // the run waits at 19 (else at 67)
    const char* lost;
    Gone how;
  } cases[] = {
      {"the core whose session runs", true, "PC-A", Gone::kLinkClosed},
      {"another core while one's session runs", true, "PC-B", Gone::kLinkClosed},
      {"the running core's mirror gone, its event read after", true, "PC-A", Gone::kMirrorGone},
      {"the running core stops answering", true, "PC-A", Gone::kSilent},
      {"another core stops answering while one's session runs", true, "PC-B", Gone::kSilent},
      {"a core that never lists the super compound", false, "PC-B", Gone::kLinkClosed},
      {"a core that never lists it stops answering", false, "PC-B", Gone::kSilent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewController();
    ForgetMirrors();
    coresTakeSuperCompound = true;
    // Only a silent core needs the session to ask; the wait at 67 is known through its asking.
    watchPause = c.how == Gone::kSilent || !c.runs ? 30 : 600000;
    auto* session = c.runs ? StartRunsOnBoth() : StartWaitingForTheSuperCompound();
    ASSERT_NE(session, nullptr);
    const int32_t waitedAt = session->LoadStep();
    const std::string other = std::string(c.lost) == "PC-A" ? "PC-B" : "PC-A";
    ASSERT_NO_FATAL_FAILURE(LoseCore(session, c.lost, c.how));
    const size_t sentAtLoss = controller->Sent(c.lost).size();
    ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << "waited at " << waitedAt;
    EXPECT_EQ(session->endState, kNetEndRestart);
    EXPECT_EQ(StatePair().kind, kNetStateUserEnd) << "the cores may be chosen again";
    ExpectEnded(session, 11, kNetCtrlErrNoLink);
    EXPECT_EQ(session->strFailedCore, c.lost);
    // At most the one question whether it still answers (one on its way may meet the loss):
    // nothing else is asked of the lost core, nor is it let go.
    const std::vector<int32_t> lost = controller->Sent(c.lost);
    ASSERT_LE(lost.size(), sentAtLoss + 1);
    for (size_t i = sentAtLoss; i < lost.size(); ++i) {
      EXPECT_TRUE(lost[i] == 15 || lost[i] == 18) << lost[i];
    }
    const std::vector<int32_t> sent = controller->SentUntilLast(other, 1);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.back(), 1) << "let go";
    EXPECT_EQ(sent[sent.size() - 2], 3) << "what the session started there stopped first";
    if (c.runs && other == "PC-A") {
      std::vector<std::vector<int32_t>> stopped;
      for (const auto& stop : controller->Payloads("PC-A", 3)) {
        const SLWUMA_BehaviourRequest request = BehaviourRequestFromWire(stop.data());
        stopped.push_back({request.category, request.code, request.target});
      }
      EXPECT_NE(std::find(stopped.begin(), stopped.end(), std::vector<int32_t>{3, 6, 7}),
                stopped.end())
          << "its calibration under way stopped";
    }
    for (const char* core : {"PC-A", "PC-B"}) {
      EXPECT_EQ(CountOf(controller->Sent(core), kSaveSetCommand), 0u) << core;
    }
    RemoveSession();
  }
}

// The front end's answers on the session's standard interaction, through the real relay: the
// user's decision and the user's run options, while the session waits for the user's choice of
// the cores.
class NetCalibGuiAnswerTest : public NetCalibSessionTest {
 protected:
  // A run whose cores the user chooses: the choice is open.
  CLWSA_NetCalib* StartAtTheChoiceOfTheCores() {
    auto* session = Start({}, kRunFrontend | kRunInteractive);
    if (session == nullptr) return nullptr;
    EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 29));
    EXPECT_EQ(WaitForStep(session, 1), 1);
    return session;
  }
};

// Finish ends the session normally; back at the choice of the cores offers it again, however
// often the user goes back (the choice shown is stopped and a new one opens on the same relay,
// which may take the stopped one's end only after the new one looked); the front end closing
// the session's dialog ends the session normally.
TEST_F(NetCalibGuiAnswerTest, TheUsersDecisionFinishesOrGoesBackAndAClosedDialogEndsTheSession) {
  {
    SCOPED_TRACE("finish");
    auto* session = StartAtTheChoiceOfTheCores();
    ASSERT_NE(session, nullptr);
    Decide(session, LW_NOTIFY_NEXT);
    EXPECT_EQ(WaitForEnd(), kReportSchedulerEnded);
    RemoveSession();
  }
  {
    SCOPED_TRACE("back, then the dialog closed");
    // The first session's choice opened once; this session's opens a second time, and again
    // after each back.
    constexpr size_t kBacks = 5;
    auto* session = StartAtTheChoiceOfTheCores();
    ASSERT_NE(session, nullptr);
    for (size_t back = 0; back < kBacks; ++back) {
      ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2 + back, 29))
          << "offered again after " << back << " backs; step " << session->LoadStep();
      Decide(session, LW_NOTIFY_BACK);
    }
    EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2 + kBacks, 29))
        << "offered again after the last back";
    EXPECT_EQ(session->LoadStep(), 1);
    Answer(session->agentGuiStd, LW_NOTIFY_ABORT);
    EXPECT_EQ(WaitForEnd(), kReportSchedulerEnded);
    RemoveSession();
  }
}

// The user's run options (member 2, the state record) become the run's flags (the low five bits
// the record lets the front end change) and the state record is published with them.
TEST_F(NetCalibGuiAnswerTest, TheUsersRunOptionsBecomeTheRunsFlagsAndArePublished) {
  auto* session = StartAtTheChoiceOfTheCores();
  ASSERT_NE(session, nullptr);
  const SLWNetCalibState before = ReadOwn<SLWNetCalibState>(kChannelSessionStart);
  EXPECT_EQ(before.fRunFlags & kNetRunSkipsPreview, 0);
  lw::SLWSessionStart record{before.agentId, before.kind, before.startMode, before.word,
                             before.fRunFlags, before.displayChanged};
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 37, nullptr, 0), 1);
  ASSERT_EQ(lw::SessionStartToCtrlData(&block, &record), 1);
  lw::SLWUMA_SessionStartInit init;
  std::memcpy(&init, block.initBuffer, sizeof init);
  init.requestedMask = 0x1;  // new options
  init.permittedMask = 0x1;
  init.fOptions = (before.fRunFlags | kNetRunSkipsPreview) & 0x1F;
  std::memcpy(block.initBuffer, &init, sizeof init);
  WriteStandardMember(session, 2, &block);
  block.Free();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  SLWNetCalibState after = before;
  while ((after.fRunFlags & kNetRunSkipsPreview) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    after = ReadOwn<SLWNetCalibState>(kChannelSessionStart);
  }
  EXPECT_EQ(after.fRunFlags, before.fRunFlags | kNetRunSkipsPreview);
  EXPECT_EQ(session->LoadStep(), 1) << "options alone move no step";
}

// Cores that still answer are waited for as long as they take: while a core's session runs it
// is asked after each pause whether it still answers, and the run goes on when the session
// ends; while the cores do not list the super compound their lists are read again after each
// pause, and a list that shows it without an event of the core lets the run go on.
TEST_F(NetCalibLostCoreTest, LiveCoresAreWaitedForAndAskedAgainAfterEachPause) {
  watchPause = 20;
  {
    SCOPED_TRACE("a core's session runs");
    auto* session = StartRunsOnBoth();
    ASSERT_NE(session, nullptr);
    const auto asked = [&] { return CountOf(controller->Sent("PC-A"), 15); };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (asked() < 3 && std::chrono::steady_clock::now() < until) {
      controller->Sent("PC-A", controller->Sent("PC-A").size() + 1, 50);
    }
    EXPECT_GE(asked(), 3u);
    EXPECT_EQ(session->LoadStep(), CLWSA_NetCalib::kRunWaitStep);
    EXPECT_GE(CountOf(controller->Sent("PC-B"), 15), 1u) << "the core next in turn too";
    // The runs go on to the next core and the run ends well.
    TellCoreRun(Feature("PC-A"), idle, kFeatureAgentEnded, 7);
    const auto runAsked = [&] { return CountOf(controller->Sent("PC-B"), 4); };
    const auto until2 = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (runAsked() == 0 && std::chrono::steady_clock::now() < until2) {
      controller->Sent("PC-B", controller->Sent("PC-B").size() + 1, 50);
    }
    ASSERT_EQ(runAsked(), 1u) << "the next core's run asked for";
    TellStarted(Feature("PC-B"), idle, 8, 6, session->entityId);
    TellCoreRun(Feature("PC-B"), idle, kFeatureAgentEnded, 8);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
    RemoveSession();
  }
  {
    SCOPED_TRACE("the cores do not list the super compound");
    NewController();
    ForgetMirrors();
    auto* session = StartWaitingForTheSuperCompound();
    ASSERT_NE(session, nullptr);
    const size_t lists = CountOf(controller->Sent("PC-B"), 18);
    controller->Sent("PC-B", controller->Sent("PC-B").size() + 2);
    EXPECT_GE(CountOf(controller->Sent("PC-B"), 18), lists + 2) << "read again after each pause";
    EXPECT_EQ(session->LoadStep(), 67);
    const lwos::SYSTEMTIME created = session->superCompound.tmCreated;
    for (const char* core : {"PC-A", "PC-B"}) controller->AddDisplay(core, SuperCompoundEntry(created));
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
    for (const char* core : {"PC-A", "PC-B"}) {
      EXPECT_EQ(CountOf(controller->Sent(core), kSaveSetCommand), 1u) << core;
    }
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
