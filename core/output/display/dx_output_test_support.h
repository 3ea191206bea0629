#pragma once
// The runtime a display output agent runs in for the output tests: the windows on the test's X
// server, the agent class, an owner agent, the three data sets an output links (the limited
// resources holding the displays given), a scheduler that makes outputs, and a device maker of
// the test's; stopping gives all of it back. Include after GoogleTest.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_access.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/output/display/content_board_data_set.h"
#include "core/output/display/dx_display_agent.h"
#include "platform/gfx/x11_window.h"

namespace LWRunTimeEnvironement::output_testing {

class DxOutputTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kStartWait = 5000;

  // Skips without an X server; the displays of list go into the limited resources.
  void StartOutputs(lw::DxOutputDeviceMaker maker, SLWDisplayResourceList* list) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) GTEST_SKIP() << "no X server (DISPLAY)";
    XCloseDisplay(d);
    lwos::gfx::InstallX11Windows();
    previousMaker = lw::SetDxOutputDeviceMaker(maker);
    int error = -1;
    ASSERT_EQ(RegisterDxDisplayAgent(&error), 1) << error;
    owner = std::make_unique<testing_support::TestAgent>(kRoleScheduler, kRootSchedulerType);
    CLWAgentCreateParam ownerParam;
    ASSERT_TRUE(testing_support::PrepareParam(&ownerParam, &runtime, "OWNER", kStartWait));
    ASSERT_EQ(owner->Create(&ownerParam), 1);
    AddDataSet(&resources, kDataSetNameLimitedResources);
    AddDataSet(&compounds, kDataSetNameAbstractResources);
    AddDataSet(&board, kDataSetNameImgCntBoard);
    ASSERT_EQ(resources.Lock(true, owner.get(), kStartWait), 1);
    ASSERT_EQ(resources.WriteLocked(owner.get(), kChannelDisplayResources, list), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), &resources, nullptr, false);
    scheduler = std::make_unique<loop_testing::TestScheduler>(23);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_MULTICALIB", kStartWait));
    ASSERT_EQ(scheduler->Create(&param), 1) << param.error;
    ASSERT_EQ(runtime.agentRegistry.Add(scheduler.get(), 0, kStartWait, &error), 1) << error;
  }

  // Stops every output and gives the runtime back; false when nothing was started. The check
  // after the scheduler went, if any, runs before the data sets go.
  template <typename AfterScheduler>
  bool StopOutputs(AfterScheduler afterScheduler) {
    if (!scheduler) return false;
    int error = -1;
    EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kStartWait, &error), 1);
    EXPECT_EQ(runtime.agentRegistry.Remove(scheduler.get(), kStartWait, &error), 1) << error;
    scheduler.reset();
    afterScheduler();
    for (const char* name :
         {kDataSetNameImgCntBoard, kDataSetNameAbstractResources, kDataSetNameLimitedResources}) {
      CLWDataSet* removed = nullptr;
      runtime.dataSetRegistry.RemoveByName(name, &removed, kStartWait, &error);
    }
    UnregisterAgentClass("CLWIA_DxDisplay");
    lw::SetDxOutputDeviceMaker(previousMaker);
    return true;
  }
  bool StopOutputs() {
    return StopOutputs([] {});
  }

  // A viewer (the owner) follows the content of display displayId on the board, which then keeps
  // a slot for it.
  void FollowDisplayContent(int32_t displayId) {
    SLWContentSelection follow;
    follow.operation = kContentSubscribe;
    follow.idContent = 77;
    follow.pAgent = owner.get();
    ASSERT_EQ(follow.vIds.PushBack(displayId), 1);
    ASSERT_EQ(board.Lock(true, owner.get(), kStartWait), 1);
    ASSERT_EQ(board.WriteLocked(owner.get(), kChannelContentSelection, &follow), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), &board, nullptr, false);
  }

  void AddDataSet(CLWDataSet* dataSet, const char* name) {
    CLWDataSetCreateParam param;
    ASSERT_EQ(CLWAgent::InitDataSetParam(name, &param, owner.get()), 1);
    ASSERT_EQ(dataSet->Create(&param), 1) << param.error;
    int error = -1;
    ASSERT_EQ(runtime.dataSetRegistry.Add(dataSet, kStartWait, &error), 1) << error;
  }

  lw::SLWCoreRuntime runtime;
  lw::RuntimeRegistryAccess access{&runtime};
  lw::RuntimeAgentPlacement placement{&runtime};
  std::unique_ptr<testing_support::TestAgent> owner;
  CLWDS_LimitedResources resources;
  CLWDS_AbstractResources compounds;  // "MANAGE_ABSRESOURCE", empty unless a test fills it
  CLWDS_ImgCntBoard board;            // "CURRENT_IMGCNTBOARD"
  std::unique_ptr<loop_testing::TestScheduler> scheduler;
  lw::DxOutputDeviceMaker previousMaker = nullptr;
};

}  // namespace LWRunTimeEnvironement::output_testing
