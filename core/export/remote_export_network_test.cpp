// The remote-core steps of an export through the network controller of a started core, which
// controls that same core over loopback: connect, the compound list, an item, the release.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/agents/subscription_link.h"
#include "core/export/remote_export_displays.h"
#include "core/export/remote_export_steps.h"
#include "core/network/net_controller_test_support.h"
#include "core/network/net_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::ControllerCore;
constexpr uint32_t kWaitMs = controller_test::kControllerWaitMs;

// Opens a plain link from the user's agent to the network configuration data set and hands it to
// the state as its sender. Each step below then issues a request on the state, and NextResult
// takes the answer from the same link.
class RemoteExportThroughController : public ControllerCore {
 protected:
  void SetUp() override {
    // A fatal assertion in the base SetUp just returns from that function, so without this wrapper
    // the code below would run on a core that did not start.
    ASSERT_NO_FATAL_FAILURE(ControllerCore::SetUp());
    CLWDataSet* config = nullptr;
    int err = 0;
    ASSERT_EQ(
        runtime->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &config, kWaitMs, &err), 1);
    ASSERT_EQ(user.agent.links.Connect(&err, config, nullptr, kLinkPlain), 1) << err;
    // Connect reports success but not the link, so the link is read as the tail of the agent's
    // list before another can be added.
    link = user.agent.links.links.tail;
    ASSERT_EQ(link->Start(&err), 1) << err;
    state.networked = true;
    state.send = lw::LinkSender(link, &user.agent, kWaitMs);
  }
  // The task's next result from the controller (waited for, bounded), or null.
  std::unique_ptr<lw::SLWNetCtrlRequest> NextResult() {
    if (!lw::nettest::AwaitNetQueue(&user.agent, 20)) return nullptr;
    lw::SLWNetCtrlRequest* result = nullptr;
    int32_t error = 0;
    // The return value and the error are dropped here: a take that yields nothing leaves the null
    // result, which the callers assert against.
    lw::TakeNetCtrlResult(link, &result, &error, kWaitMs);
    return std::unique_ptr<lw::SLWNetCtrlRequest>(result);
  }

  CLWInterOb* link = nullptr;
  lw::SLWRemoteExportState state;
};

TEST_F(RemoteExportThroughController, ARemoteCoreIsConnectedListedAndReleased) {
  auto* node = new lw::SLWRemoteCore();
  node->header.bValid = 1;
  node->header.bWantsCompounds = 1;
  std::strcpy(node->header.szName, "127.0.0.1");
  state.remoteCores.PushBack(node);

  int32_t error = -1;
  ASSERT_EQ(lw::ConnectRemoteCore(&state, &error), 0);
  auto connected = NextResult();
  ASSERT_NE(connected, nullptr);
  EXPECT_EQ(connected->error, 0);
  // The number 3 goes into the call and into the expected value, and the list step uses 4, so a
  // result built from a fixed number would fail one of the two.
  EXPECT_EQ(lw::TakeNetResult(&state, *connected, 3, runtime, nullptr, false, kWaitMs),
            lw::NetResultFor(lw::kNetCmdConnect, 3, true, true));
  EXPECT_GE(node->header.idFeatureDataSet, 0) << "the remote core's feature data set is known";

  ASSERT_EQ(lw::ListRemoteCompounds(&state, &error), 0);
  auto listed = NextResult();
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->error, 0);
  EXPECT_EQ(lw::TakeNetResult(&state, *listed, 4, runtime, nullptr, false, kWaitMs),
            lw::NetResultFor(lw::kNetCmdListCompounds, 4, true, true));
  EXPECT_EQ(node->header.bWantsCompounds, 0) << "the list was taken";
  EXPECT_EQ(node->compounds.count, 0) << "a core without calibrations lists none";

  // A display item of a calibration the remote core does not hold.
  lw::SLWRemoteDisplayView view;
  view.bRemote = 1;
  // The listing above returned no compounds, so an arbitrary display number is enough to make the
  // remote side answer with an error.
  view.displayId = 5;
  view.core = "127.0.0.1";
  ASSERT_EQ(lw::RequestRemoteItem(&state, &view, 1, lw::kItemWarpMap, 0, &error), 0);
  auto item = NextResult();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->error, 21) << "no such display on the remote core";

  // The node is not read after this call, since the release ends the state's use of its remote
  // cores.
  EXPECT_EQ(lw::ReleaseRemoteCores(&state, runtime, &user.agent, kWaitMs), 1);
  EXPECT_TRUE(ControllersBecome(0)) << "the task was the link's only user";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
