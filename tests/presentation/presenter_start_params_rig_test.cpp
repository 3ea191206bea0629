// The presenter's start parameters on the default rig, as the network receiver's requests use
// them: a presenter asked to store them (message 33) leaves a record of what it presents in the
// process descriptions, and a record posted back to it (message 85) selects another display and
// restarts the run there.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/agent_registry.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/custom_resource_list.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/input/desktop_grab_agent.h"
#include "core/input/file_loader_agent.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/rw_lock_hold.h"
#include "core/runtime/records/present_start_ctrl_data.h"
#include "core/runtime/records/resource_param.h"
#include "platform/ipc/host_process.h"
#include "platform/ipc/ipc_host_test_support.h"
#include "platform/ipc/named_event.h"
#include "platform/ipc/shared_mapping.h"
#include "platform/os/sync.h"
#include "platform/os/wait_until_test_support.h"
#include "tests/presentation/presenter_rig_support.h"
#include "tests/single_calibration/rig_calibration_test.h"

namespace LWRunTimeEnvironement {
namespace {

using presenter_rig::AskPresenterToStart;

constexpr uint32_t kWait = 20'000;  // ms; only reached when something is broken

bool IsProgress(const lwos::MSG& m, uint32_t kind) {
  return m.message == lw::WM_LW_PROGRESS && (m.wParam & 0xFFFF) == kind &&
         (m.wParam >> 16) != 0xFFFF;
}

// The used mode entry of an entry kind (0 sources, 1 outputs); null when none is used.
const lw::ResourceParam* UsedEntry(const lw::SLWResourceParam& record, int32_t entryKind) {
  for (const lw::ResourceParam& e : record.entries) {
    if (e.bUsed != 0 && e.tResource == entryKind) return &e;
  }
  return nullptr;
}

class PresenterStartParams : public RigCalibrationTest {
 protected:
  void SetUp() override {
    int error = 0;
    ASSERT_EQ(RegisterPresenterClass(), 1);
    RegisterFileLoaderAgent(&error);
    RegisterDesktopGrabAgent(&error);
    ASSERT_NO_FATAL_FAILURE(StartOn(lwos::rig::DefaultRig()));
    runtime_ = lw::GlobalCoreRuntime;
    idle_ = runtime_->agentRegistry.FindByName("IDLE", kWait, nullptr);
    ASSERT_NE(idle_, nullptr);
    runtime_->dataSetRegistry.FindByName("MANAGE_INTERN_PROCDESC", &procDesc_, kWait, nullptr);
    ASSERT_NE(procDesc_, nullptr);
  }

  // A presenter asked for as a front end asks for it; its id once its first run is up.
  int32_t StartPresenter() {
    SLWUMA_BehaviourRequest request;
    request.category = 2;
    request.code = 14;
    request.params[3] = 1;  // with the presenter interaction
    int err = 0;
    EXPECT_GE(LWBehaviourRequest(request, &err, 1, kWait), 0) << err;
    if (AskPresenterToStart(kWait) == nullptr) {
      ADD_FAILURE() << "the presenter did not rest at step 1";
      return -1;
    }
    lwos::MSG msg{};
    if (!lw::testing_support::WaitForMessage(
            host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 2); }, &msg, kWait)) {
      ADD_FAILURE() << "no presentation started";
      return -1;
    }
    return static_cast<int32_t>(msg.wParam >> 16);
  }

  // Message 33 as the root scheduler sends it: synchronous, answered with the store's result.
  int32_t Store(int32_t presenterId) {
    CLWAgent* presenter = runtime_->agentRegistry.FindById(presenterId, kWait, nullptr);
    if (presenter == nullptr) return -100;
    lw::SLWCompletion completion;
    if (completion.Create(nullptr) != 1) return -101;
    completion.timeout = kWait;
    int error = 0;
    if (CLWAgent::PostMessage(presenter, kPresenterMsgStoreParams,
                              reinterpret_cast<intptr_t>(&completion), &error, kWait) != 1) {
      return -102;
    }
    return completion.result;
  }

  // The record stored under the presenter's id: 1 found.
  int Stored(int32_t presenterId, lw::SLWResourceParam* record) {
    SLWDataSetHold hold(procDesc_, false, idle_, kWait);
    if (!hold.IsHeld()) return -1;
    lw::SLWResourceParamList* list = nullptr;
    if (procDesc_->ReadLocked(idle_, kChannelRegisteredProcDescsAddress, &list) != 1 ||
        list == nullptr) {
      return -1;
    }
    for (const lw::SLWResourceParam* n = list->head; n != nullptr; n = n->next) {
      if (n->fixed.uidPipe == presenterId) return lw::SLWResourceParam::Assign(n, record);
    }
    return 0;
  }

  // Posts record for its presenter as the network receiver's write does, then message 85.
  void Post(const lw::SLWResourceParam& record) {
    auto* node = new lw::SLWResourceParam;
    ASSERT_EQ(lw::SLWResourceParam::Assign(&record, node), 1);
    lw::SLWResourceParamList list;
    ASSERT_TRUE(list.PushBack(node));
    {
      SLWDataSetHold hold(procDesc_, true, idle_, kWait);
      ASSERT_TRUE(hold.IsHeld());
      ASSERT_EQ(procDesc_->WriteLocked(idle_, kChannelPostProcDescs, &list), 1);
    }
    CLWAgent* presenter = runtime_->agentRegistry.FindById(record.fixed.uidPipe, kWait, nullptr);
    ASSERT_NE(presenter, nullptr);
    ASSERT_EQ(CLWAgent::PostMessage(presenter, kPresenterMsgStartParamsChanged, 0, nullptr, kWait),
              1);
  }

  std::vector<int32_t> Displays() {
    std::vector<int32_t> ids;
    CLWDataSet* resources = nullptr;
    runtime_->dataSetRegistry.FindByName(kDataSetNameLimitedResources, &resources, kWait, nullptr);
    if (resources == nullptr) return ids;
    SLWDeviceInfoArray listed;
    SLWDataSetHold hold(resources, false, idle_, kWait);
    if (!hold.IsHeld() || resources->ReadLocked(idle_, kChannelDisplayResources, &listed) != 1) {
      return ids;
    }
    for (int32_t i = 0; i < listed.count; ++i) ids.push_back(listed.data[i].resID);
    return ids;
  }

  lw::SLWCoreRuntime* runtime_ = nullptr;
  CLWAgent* idle_ = nullptr;
  CLWDataSet* procDesc_ = nullptr;
};

TEST_F(PresenterStartParams, AStoredRecordNamesTheRunAndAPostedOneMovesItToAnotherDisplay) {
  const std::vector<int32_t> displays = Displays();
  ASSERT_EQ(displays.size(), 2u);
  const int32_t presenterId = StartPresenter();
  ASSERT_GE(presenterId, 0);

  ASSERT_EQ(Store(presenterId), 1);
  lw::SLWResourceParam stored;
  ASSERT_EQ(Stored(presenterId, &stored), 1) << "nothing stored under the presenter's id";
  EXPECT_EQ(stored.fixed.bStartOutput, 1) << "the record says a run was up";
  const lw::ResourceParam* source = UsedEntry(stored, lw::kResourceInput);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->tDevice, kSourcePlaylist);
  const lw::ResourceParam* output = UsedEntry(stored, lw::kResourceOutput);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->tDevice, kOutputSingle);
  // The front end's window is on the first display, so the run shows on the other one.
  EXPECT_EQ(output->uid, displays[1]);

  // The same record back, naming the first display, with a restart asked for.
  for (lw::ResourceParam& e : stored.entries) {
    if (e.tResource == lw::kResourceOutput) e.bUsed = 0;
  }
  lw::ResourceParam other = *output;
  other.uid = displays[0];
  other.bUsed = 1;
  ASSERT_EQ(stored.entries.PushBack(other), 1);
  stored.fixed.bRestart = 1;
  ASSERT_NO_FATAL_FAILURE(Post(stored));
  lwos::MSG msg{};
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 3); }, &msg, kWait))
      << "the run was not taken down";
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 2); }, &msg, kWait))
      << "the run did not start again";

  ASSERT_EQ(Store(presenterId), 1);
  lw::SLWResourceParam again;
  ASSERT_EQ(Stored(presenterId, &again), 1);
  output = UsedEntry(again, lw::kResourceOutput);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->uid, displays[0]) << "the run moved to the display the record names";
  int used = 0;
  for (const lw::ResourceParam& e : again.entries) used += e.bUsed != 0 && e.tResource == 1;
  EXPECT_EQ(used, 1) << "one output";
}

// Waits until holds() is true; false after the generous bound.
template <typename Holds>
bool WaitUntil(Holds holds) {
  return lwos::testing_support::WaitUntil(holds, std::chrono::milliseconds(kWait));
}

std::vector<std::string> SetFiles(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("LWSet_XML_", 0) == 0 && entry.path().extension() == ".lws") {
      found.push_back(name);
    }
  }
  return found;
}

// End actions switched on through the start parameters: the stop saves the calibration set
// under a name from the local time in the data folder, once; a stop that ends the presenter's
// work (code 51) saves nothing.
TEST_F(PresenterStartParams, EndActionsSaveTheSetOnceWhenTheRunStops) {
  const int32_t presenterId = StartPresenter();
  ASSERT_GE(presenterId, 0);
  CLWAgent* presenter = runtime_->agentRegistry.FindById(presenterId, kWait, nullptr);
  ASSERT_NE(presenter, nullptr);
  ASSERT_EQ(Store(presenterId), 1);
  lw::SLWResourceParam record;
  ASSERT_EQ(Stored(presenterId, &record), 1);
  const std::string data = base_ + "/data";

  // Code 51 ends the run without end actions, even with them on.
  record.fixed.iRunWord1 = 1;
  record.fixed.iRunWord2 = 3;
  record.fixed.bStartOutput = 0;
  ASSERT_NO_FATAL_FAILURE(Post(record));
  ASSERT_EQ(CLWAgent::PostMessage(presenter, 51, 0, nullptr, kWait), 1);
  ASSERT_TRUE(WaitUntil([&] { return presenter->LoadStep() == kStepEvaluate; }));
  ASSERT_EQ(Store(presenterId), 1) << "the stop was handled";
  EXPECT_TRUE(SetFiles(data).empty()) << "a stop with code 51 saved the set";

  // A new run; its stop with code 50 saves.
  ASSERT_EQ(CLWAgent::PostMessage(presenter, AM_TICK, 0, nullptr, kWait), 1);
  ASSERT_TRUE(WaitUntil([&] { return presenter->LoadStep() == kStepPresenting; }));
  ASSERT_NO_FATAL_FAILURE(Post(record));
  ASSERT_EQ(CLWAgent::PostMessage(presenter, kPresenterMsgStop, 0, nullptr, kWait), 1);
  ASSERT_TRUE(WaitUntil([&] { return !SetFiles(data).empty(); })) << "no set saved";
  ASSERT_TRUE(WaitUntil([&] { return presenter->LoadStep() == kStepEvaluate; }));
  const std::vector<std::string> saved = SetFiles(data);
  ASSERT_EQ(saved.size(), 1u);
  // LWSet_XML_yymmdd_hhmmss_mmm.lws
  EXPECT_EQ(saved[0].size(), std::string("LWSet_XML_240305_140709_042.lws").size()) << saved[0];

  // The end actions ran once: the next run's stop saves nothing more.
  ASSERT_EQ(CLWAgent::PostMessage(presenter, AM_TICK, 0, nullptr, kWait), 1);
  ASSERT_TRUE(WaitUntil([&] { return presenter->LoadStep() == kStepPresenting; }));
  ASSERT_EQ(CLWAgent::PostMessage(presenter, kPresenterMsgStop, 0, nullptr, kWait), 1);
  ASSERT_TRUE(WaitUntil([&] { return presenter->LoadStep() == kStepEvaluate; }));
  ASSERT_EQ(Store(presenterId), 1);
  EXPECT_EQ(SetFiles(data), saved);
}

TEST(PresenterSetFile, IsNamedAfterTheLocalTime) {
  lwos::SYSTEMTIME at{};
  at.wYear = 2024;
  at.wMonth = 3;
  at.wDay = 5;
  at.wHour = 14;
  at.wMinute = 7;
  at.wSecond = 9;
  at.wMilliseconds = 42;
  char name[260] = {};
  FormatSetFileName(name, at);
  EXPECT_STREQ(name, "LWSet_XML_240305_140709_042.lws");
}

// The root scheduler's broadcasts after a device or compound change that leaves the presenter's
// display and calibration as they were: the run goes on untouched.
TEST_F(PresenterStartParams, ChangesThatKeepTheSelectionLeaveTheRunAlone) {
  const int32_t presenterId = StartPresenter();
  ASSERT_GE(presenterId, 0);
  CLWAgent* presenter = runtime_->agentRegistry.FindById(presenterId, kWait, nullptr);
  ASSERT_NE(presenter, nullptr);
  ASSERT_EQ(Store(presenterId), 1);
  lw::SLWResourceParam before;
  ASSERT_EQ(Stored(presenterId, &before), 1);
  for (const int32_t code : {kPresenterMsgDevicesChanged, kPresenterMsgCompoundsChanged, 84}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(CLWAgent::PostMessage(presenter, code, 0, nullptr, kWait), 1);
    ASSERT_EQ(Store(presenterId), 1) << "the change was handled";
    EXPECT_EQ(presenter->LoadStep(), kStepPresenting);
    lw::SLWResourceParam after;
    ASSERT_EQ(Stored(presenterId, &after), 1);
    const lw::ResourceParam* output = UsedEntry(after, lw::kResourceOutput);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->uid, UsedEntry(before, lw::kResourceOutput)->uid);
  }
  lwos::MSG msg{};
  EXPECT_FALSE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 3); }, &msg, 200))
      << "the run was taken down";
}

// The root scheduler's reset of the present resources (message 78) clears the change marks of
// the record's entries: they are the front end's, in the items of the published record, so the
// presenter publishes the record again (member 6 of its interaction), its items without marks.
TEST_F(PresenterStartParams, AResetOfThePresentResourcesPublishesTheRecordAgain) {
  const int32_t presenterId = StartPresenter();
  ASSERT_GE(presenterId, 0);
  CLWAgent* presenter = runtime_->agentRegistry.FindById(presenterId, kWait, nullptr);
  ASSERT_NE(presenter, nullptr);
  ASSERT_EQ(Store(presenterId), 1) << "the run's own publications are through by now";
  constexpr int32_t kStartParamsMember = 6;
  const auto recordPublished = [](const lwos::MSG& m) {
    return m.message == lw::WM_LW_INTERACTION_DATA &&
           (m.wParam & 0xFFFF) == static_cast<lwos::WPARAM>(kStartParamsMember);
  };
  // What the window holds so far is read first.
  constexpr uint32_t kMarker = lwos::WM_USER + 78;
  lwos::PostMessage(host_.hwnd, kMarker, 0, 0);
  lwos::MSG msg{};
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return m.message == kMarker; }, &msg, kWait));
  ASSERT_EQ(CLWAgent::PostMessage(presenter, kPresenterMsgResetChangeMarks, 0, nullptr, kWait), 1);
  ASSERT_TRUE(lw::testing_support::WaitForMessage(host_.hwnd, recordPublished, &msg, kWait))
      << "the record was not published again";
  lw::SLWUMA_GUICtrlData block{};
  int err = 0;
  ASSERT_EQ(LWGetInteractData(block, static_cast<int32_t>(msg.lParam), kStartParamsMember, &err,
                              kWait),
            1)
      << err;
  ASSERT_GE(block.initSize, 364u);
  int32_t items = 0;
  std::memcpy(&items, block.initBuffer + 360, sizeof items);
  ASSERT_EQ(block.workSize, static_cast<uint32_t>(items) * sizeof(lw::SLWUMA_PresentStartItem));
  for (int32_t i = 0; i < items; ++i) {
    lw::SLWUMA_PresentStartItem item;
    std::memcpy(&item, block.workBuffer + i * sizeof item, sizeof item);
    EXPECT_EQ(item.fChanged, 0) << i;
  }
  lw::FreeGUICtrlData(&block);
  EXPECT_EQ(presenter->LoadStep(), kStepPresenting) << "the run goes on";
}

// Names the front end gives through the GUI service reach the presenter's record with message
// 73: its own label and the label of the display it shows.
TEST_F(PresenterStartParams, NamesGivenThroughTheGuiServiceReachTheRecord) {
  const std::vector<int32_t> displays = Displays();
  ASSERT_EQ(displays.size(), 2u);
  const int32_t presenterId = StartPresenter();
  ASSERT_GE(presenterId, 0);
  CLWAgent* presenter = runtime_->agentRegistry.FindById(presenterId, kWait, nullptr);
  ASSERT_NE(presenter, nullptr);
  ASSERT_EQ(Store(presenterId), 1) << "the presenter's own record is there by now";
  CLWDataSet* service = nullptr;
  runtime_->dataSetRegistry.FindByName("SA_GUIService", &service, kWait, nullptr);
  ASSERT_NE(service, nullptr);
  auto name = [](SLWCustomResourceList* list, int32_t kind, int32_t uid, const char16_t* text) {
    int32_t index = -1;
    ASSERT_EQ(list->FindOrAdd(kind, &index, uid), 1);
    SLWCustomResource& entry = list->vEntries.data[index];
    entry.fParam |= kCustomResourceName;
    std::fill(std::begin(entry.strDesc), std::end(entry.strDesc), u'\0');
    std::u16string(text).copy(entry.strDesc, 127);
  };
  {
    SLWDataSetHold hold(service, true, idle_, kWait);
    ASSERT_TRUE(hold.IsHeld());
    SLWCustomResourceList* list = nullptr;
    ASSERT_EQ(service->ReadLocked(idle_, kChannelCustomResourcesAddress, &list), 1);
    ASSERT_NE(list, nullptr);
    ASSERT_NO_FATAL_FAILURE(name(list, kCustomKindAgent, presenterId, u"Foyer"));
    ASSERT_NO_FATAL_FAILURE(name(list, kCustomKindDisplay, displays[1], u"Left wall"));
  }
  ASSERT_EQ(CLWAgent::PostMessage(presenter, kPresenterMsgNamesChanged, 0, nullptr, kWait), 1);
  ASSERT_EQ(Store(presenterId), 1);
  lw::SLWResourceParam record;
  ASSERT_EQ(Stored(presenterId, &record), 1);
  EXPECT_EQ(std::u16string(record.fixed.Common_Desc), u"Foyer");
  const lw::ResourceParam* output = UsedEntry(record, lw::kResourceOutput);
  ASSERT_NE(output, nullptr);
  ASSERT_EQ(output->uid, displays[1]);
  EXPECT_EQ(std::u16string(output->desc), u"Left wall");
}

// An outside host's task (type 9, a file list presented) with end actions: the stop saves the
// set and the host's task ends with the end actions' outcome after the last progress step.
class PresenterHostTask : public PresenterStartParams {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PresenterStartParams::SetUp());
    name_ = "lwpres" + std::to_string(getpid());
    view_ = lwos::CreateSharedMapping(name_.c_str(), sizeof(lw::ProcessInterfaceHeader));
    ASSERT_NE(view_.data, nullptr);
    header_ = static_cast<lw::ProcessInterfaceHeader*>(view_.data);
    header_->size = lw::kProcessInterfaceHeaderSize;
    header_->hostProcessId = static_cast<int32_t>(lwos::GetCurrentProcessId());
    char* fields[5] = {header_->headerLockEventName, header_->requestEventName,
                       header_->doneEventName, header_->progressEventName, header_->stopEventName};
    for (int i = 0; i < 5; ++i) {
      const std::string event = name_ + lwos::testing::kIpcHostEventSuffixes[i];
      events_[i] = lwos::CreateNamedEvent(event.c_str());
      ASSERT_NE(events_[i], nullptr);
      std::strcpy(fields[i], event.c_str());
    }
    lwos::SetEvent(events_[0]);
    int err = 0;
    ASSERT_EQ(runtime_->processInterface.Connect(name_.c_str(), host_.hwnd, &err, kWait), 1) << err;
  }
  void TearDown() override {
    RigCalibrationTest::TearDown();
    for (int i = 0; i < 5; ++i) {
      lwos::RemoveNamedEvent((name_ + lwos::testing::kIpcHostEventSuffixes[i]).c_str());
      if (events_[i] != nullptr) lwos::CloseHandle(events_[i]);
    }
    lwos::UnmapSharedView(&view_);
    lwos::RemoveSharedMapping(name_.c_str());
  }
  // The core's record of a running task, written as its own threads write it.
  void StandInTask(int32_t task) {
    lw::SLWRWLockHold hold(runtime_->processInterface.lock, true, kWait);
    ASSERT_TRUE(hold.Held());
    header_->task = task;  // as the host wrote it
    runtime_->processInterface.currentTask = task;
  }

  std::string name_;
  lwos::SharedView view_;
  lw::ProcessInterfaceHeader* header_ = nullptr;
  lwos::HANDLE events_[5] = {};
};

TEST_F(PresenterHostTask, TheSetSaveAtTheStopEndsTheHostsTask) {
  const int32_t presenterId = StartPresenter();
  ASSERT_GE(presenterId, 0);
  CLWAgent* presenter = runtime_->agentRegistry.FindById(presenterId, kWait, nullptr);
  ASSERT_NE(presenter, nullptr);
  ASSERT_EQ(Store(presenterId), 1);
  lw::SLWResourceParam record;
  ASSERT_EQ(Stored(presenterId, &record), 1);
  ASSERT_NO_FATAL_FAILURE(StandInTask(lw::kIpcTaskPresentFileList));

  record.fixed.iRunWord1 = 1;
  record.fixed.iRunWord2 = 3;
  record.fixed.bStartOutput = 0;
  ASSERT_NO_FATAL_FAILURE(Post(record));
  ASSERT_EQ(Store(presenterId), 1) << "the record was taken";
  EXPECT_EQ(header_->step, 1) << "end actions on: the host's progress begins at step 1";
  EXPECT_EQ(header_->percent, 0);

  ASSERT_EQ(CLWAgent::PostMessage(presenter, kPresenterMsgStop, 0, nullptr, kWait), 1);
  ASSERT_EQ(lwos::WaitForSingleObject(events_[2], kWait), lwos::WAIT_OBJECT_0)
      << "the host's task was not finished";
  EXPECT_EQ(header_->result, 0) << "the end actions ran";
  EXPECT_EQ(header_->step, 7);
  EXPECT_EQ(header_->percent, 100);
  EXPECT_EQ(SetFiles(base_ + "/data").size(), 1u) << "the set was saved";
  ASSERT_TRUE(WaitUntil([&] { return presenter->LoadStep() == kStepEvaluate; }));
}

// A final action the host waits for but that is not answered (its file is not there) is given up
// by the next stop: the host's task ends with the failed action's result.
TEST_F(PresenterHostTask, AStopGivesUpAnUnansweredFinalAction) {
  const int32_t presenterId = StartPresenter();
  ASSERT_GE(presenterId, 0);
  CLWAgent* presenter = runtime_->agentRegistry.FindById(presenterId, kWait, nullptr);
  ASSERT_NE(presenter, nullptr);
  ASSERT_EQ(Store(presenterId), 1);
  lw::SLWResourceParam record;
  ASSERT_EQ(Stored(presenterId, &record), 1);
  ASSERT_NO_FATAL_FAILURE(StandInTask(lw::kIpcTaskPresentFileList));
  record.fixed.iRunWord1 = 1;
  record.fixed.iRunWord2 = 3;
  record.fixed.bStartOutput = 0;
  std::snprintf(reinterpret_cast<char*>(record.fixed.reserved), 260, "%s", "no-such-action.xml");
  ASSERT_NO_FATAL_FAILURE(Post(record));
  ASSERT_EQ(CLWAgent::PostMessage(presenter, kPresenterMsgStop, 0, nullptr, kWait), 1);
  // Waiting for the final action's answer, or done with it when it was refused at once.
  bool finished = false;
  ASSERT_TRUE(WaitUntil([&] {
    finished = finished || lwos::WaitForSingleObject(events_[2], 0) == lwos::WAIT_OBJECT_0;
    return finished || presenter->LoadStep() == kStepFinalActing;
  }));
  if (!finished) {
    ASSERT_EQ(CLWAgent::PostMessage(presenter, kPresenterMsgStop, 0, nullptr, kWait), 1);
    ASSERT_EQ(lwos::WaitForSingleObject(events_[2], kWait), lwos::WAIT_OBJECT_0)
        << "the host's task was not finished";
  }
  EXPECT_EQ(header_->result, 108) << "the final action failed";
  EXPECT_EQ(header_->step, 7);
  EXPECT_EQ(header_->percent, 100);
  ASSERT_TRUE(WaitUntil([&] { return presenter->LoadStep() == kStepEvaluate; }));
  EXPECT_EQ(SetFiles(base_ + "/data").size(), 1u) << "the set was saved before";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
