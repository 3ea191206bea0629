// A remote core that goes away while nothing is asked of it, through the real network controller
// of a started core (over loopback): what the network session's watch and its lost-core end rely
// on. A scripted remote core on 127.0.0.7 answers the connect as a core with nothing to list, then
// ends: its connection is closed as a killed core's system closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::BareCore;
using controller_test::ControllerCore;
constexpr const char* kDying = "127.0.0.7";
constexpr const char* kDyingMirror = "127.0.0.7_RCFEAT";

class LostCoreThroughController : public ControllerCore {
 protected:
  int32_t MirrorId() {
    int32_t id = -1;
    int err = 0;
    runtime->dataSetRegistry.GetIdByName(kDyingMirror, &id, controller_test::kControllerWaitMs,
                                         &err);
    return id;
  }
  // The requester follows the core's mirror as the session does: its record there.
  void Follow(controller_test::Requester* follower) {
    CLWDataSet* mirror = nullptr;
    int err = 0;
    ASSERT_EQ(runtime->dataSetRegistry.LockByName(kDyingMirror, &follower->agent, true, &mirror,
                                                  controller_test::kControllerWaitMs, &err),
              1)
        << err;
    auto* record = new SLWFeatureWatcher;
    record->pAgent = &follower->agent;
    record->fFlags = kWatchAgentTypes;
    record->types.PushBack(6);
    SLWFeatureQuery query;
    query.operation = kFeatureQueryWatcher;
    query.bufferSize = sizeof record;
    query.pBuffer = &record;
    const int registered = mirror->WriteLocked(&follower->agent, kChannelFeatureQuery, &query);
    CLWDataSet::UnlockAndNotify(&follower->agent, mirror, nullptr, false);
    if (registered != 1) delete record;
    ASSERT_EQ(registered, 1);
  }
  // The user connects the core; the other requester follows its mirror (*mirror its id).
  void ConnectAndFollow(int32_t* mirror) {
    ASSERT_EQ(Error(&user, kNetCtrlConnect, kDying), 0);
    *mirror = MirrorId();
    ASSERT_GE(*mirror, 0);
    ASSERT_NO_FATAL_FAILURE(Follow(&other));
  }
  // Whether a message of that code and parameter reached the thread-less requester (bounded).
  static bool Heard(controller_test::Requester* follower, int32_t code, intptr_t parameter) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      int32_t got = 0;
      intptr_t with = 0;
      uint32_t cycle = 0;
      if (CLWAgent::Dequeue(&follower->agent, &got, &with, &cycle) == 1) {
        if (got == code && with == parameter) return true;
        continue;
      }
      std::this_thread::yield();
    }
    return false;
  }
};

// The core ended while nothing was asked of it: the controller still lists it with its mirror
// (nobody who follows the mirror hears anything), so only a question tells the loss. The
// question the session's watch asks (the exchange folder's list) fails, and so does every one
// after it; the core is not asked to do anything meanwhile.
TEST_F(LostCoreThroughController, ACoreThatEndedFailsTheNextQuestionAndEveryOneAfter) {
  BareCore remote(data.portNci, 7);
  int32_t mirror = -1;
  ASSERT_NO_FATAL_FAILURE(ConnectAndFollow(&mirror));
  EXPECT_EQ(Error(&user, kNetCtrlListExchangeFiles, kDying), 0) << "a live core answers";
  remote.End();
  EXPECT_EQ(MirrorId(), mirror) << "the mirror outlives the core";
  EXPECT_EQ(RemoteCores(), (std::vector<std::pair<std::string, int32_t>>{{kDying, 1}}));
  for (int question = 0; question < 3; ++question) {
    EXPECT_NE(Error(&user, kNetCtrlListExchangeFiles, kDying), 0) << "question " << question;
  }
  int32_t code = 0;
  intptr_t parameter = 0;
  uint32_t cycle = 0;
  EXPECT_NE(CLWAgent::Dequeue(&other.agent, &code, &parameter, &cycle), 1)
      << "nothing told the mirror's follower";
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, kDying), 0);
}

// The controller closes a core's link (here its last user lets it go): whoever follows the
// core's mirror hears of it with the mirror's id, and the mirror is gone from the registry
// afterwards, as the session's lost-core end takes it.
TEST_F(LostCoreThroughController, AClosedLinkTellsTheMirrorsFollowersAndTheMirrorGoes) {
  BareCore remote(data.portNci, 7);
  int32_t mirror = -1;
  ASSERT_NO_FATAL_FAILURE(ConnectAndFollow(&mirror));
  ASSERT_EQ(Error(&user, kNetCtrlDisconnect, kDying), 0);
  EXPECT_TRUE(Heard(&other, AM_FEATURE_BROADCAST, mirror));
  CLWDataSet* found = nullptr;
  int err = 0;
  runtime->dataSetRegistry.FindById(mirror, &found, controller_test::kControllerWaitMs, &err);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(err, lw::kErrDataSetNotFound);
  EXPECT_EQ(Error(&user, kNetCtrlListExchangeFiles, kDying), kNetCtrlErrNoLink);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
