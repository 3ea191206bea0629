// The network presenter with the core linked in and the default rig active: asked for through
// a behaviour request as a master's link asks for it, then fed presentation messages as the
// network receiver hands them over (synchronous message 37, answered once applied).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/presentation/net_presenter.h"
#include "core/runtime/events.h"
#include "tests/single_calibration/rig_calibration_test.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kWait = 20'000;  // ms; only reached when something is broken

class NetPresenterOnTheRig : public RigCalibrationTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterNetPresenterClass(), 1);
    StartOn(lwos::rig::DefaultRig());
    SLWUMA_BehaviourRequest request;
    request.category = 2;
    request.code = kNetPresenterRequestCode;
    int err = 0;
    ASSERT_GE(LWBehaviourRequest(request, &err, 1, kWait), 0) << err;
    agent_ = lw::GlobalCoreRuntime->agentRegistry.FindByType(kNetPresenterAgentType, kWait, &err);
    ASSERT_NE(agent_, nullptr) << err;
  }

  // One message 37 as the network receiver sends it; the completion's result.
  int32_t Send(std::vector<uint8_t> bytes) {
    lw::SLWCompletion completion;
    EXPECT_EQ(completion.Create(nullptr), 1);
    completion.payload = bytes.data();
    completion.payloadSize = static_cast<uint32_t>(bytes.size());
    completion.timeout = kWait;
    int err = 0;
    EXPECT_EQ(CLWAgent::PostMessage(agent_, kNetPresenterMsgPresentation,
                                    reinterpret_cast<intptr_t>(&completion), &err, kWait),
              1)
        << err;
    return completion.result;
  }

  static std::vector<uint8_t> Header(uint32_t links, uint32_t records) {
    std::vector<uint8_t> bytes(16, 0);
    const int32_t code = kNetPresenterRequestCode;
    std::memcpy(bytes.data(), &code, 4);
    std::memcpy(bytes.data() + 8, &links, 4);
    std::memcpy(bytes.data() + 12, &records, 4);
    return bytes;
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

  // A link request is queued and served before the next message is answered; without output
  // agents for this PC's displays it is refused and leaves the entry unlinked.
  std::vector<uint8_t> link = Header(1, 0);
  SLWNetLinkRequest request{};
  request.number = presenter->displayList[0].number;
  request.operation = 1;
  request.bLink = 1;
  const auto* p = reinterpret_cast<const uint8_t*>(&request);
  link.insert(link.end(), p, p + sizeof(request));
  EXPECT_EQ(Send(link), 1);
  EXPECT_EQ(Send(Header(0, 0)), 1);
  EXPECT_TRUE(presenter->linkQueue.empty());
  EXPECT_EQ(presenter->displayList[0].bLinked, 0);

  // A count past the payload is refused whole.
  EXPECT_EQ(Send(Header(0, 1000)), -1);
  EXPECT_EQ(Send(Header(0, 0)), 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
