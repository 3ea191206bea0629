// The presenter's start parameters on the default rig, as the network receiver's requests use
// them: a presenter asked to store them (message 33) leaves a record of what it presents in the
// process descriptions, and a record posted back to it (message 85) selects another display and
// restarts the run there.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/agents/agent_registry.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/input/desktop_grab_agent.h"
#include "core/input/file_loader_agent.h"
#include "core/presentation/presenter.h"
#include "core/runtime/events.h"
#include "core/runtime/resource_param.h"
#include "tests/single_calibration/rig_calibration_test.h"

namespace LWRunTimeEnvironement {
namespace {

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

}  // namespace
}  // namespace LWRunTimeEnvironement
