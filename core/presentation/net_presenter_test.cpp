// The network presenter's answers to a master's messages that need no running core: a create
// parameter of another kind, presentation messages refused whole, link requests for compounds
// served from the queue, and a queue that does not grow without bound.
#include "core/presentation/net_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/agents/scheduler_params.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/events.h"

namespace LWRunTimeEnvironement {
namespace {

std::vector<uint8_t> LinkMessage(const std::vector<SLWNetLinkRequest>& links, uint32_t count) {
  std::vector<uint8_t> bytes(16, 0);
  const int32_t code = kNetPresenterRequestCode;
  std::memcpy(bytes.data(), &code, 4);
  std::memcpy(bytes.data() + 8, &count, 4);
  for (const SLWNetLinkRequest& l : links) {
    const auto* p = reinterpret_cast<const uint8_t*>(&l);
    bytes.insert(bytes.end(), p, p + sizeof(l));
  }
  return bytes;
}

SLWNetLinkRequest Link(int32_t number, int32_t kind, int32_t link) {
  SLWNetLinkRequest r{};
  r.number = number;
  r.kind = kind;
  r.operation = 1;
  r.bLink = link;
  return r;
}

class NetPresenter : public ::testing::Test {
 protected:
  void SetUp() override {
    lw::SLWDeviceInfo d;
    d.resID = 0;
    d.bPresent = 1;
    ASSERT_EQ(presenter.vDisplays.PushBack(d), 1);
    auto c = std::make_unique<lw::SLWCalibCompound>();
    c->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
    c->compoundID = 4;
    c->uidCompoundDS = 700;
    c->ScatterCalibInfo[0].bSuitable = 1;
    c->ScatterCalibInfo[0].srcPrjInfo.resID = 0;
    ASSERT_EQ(presenter.vCompounds.PushBack(*c), 1);
    presenter.RebuildDisplayList();
    presenter.StoreStep(1);
  }
  // Message 37 as the network receiver sends it.
  int Send(std::vector<uint8_t> bytes, int32_t* result, int* error) {
    lw::SLWCompletion completion;
    completion.payload = bytes.data();
    completion.payloadSize = static_cast<uint32_t>(bytes.size());
    *result = -7;
    return presenter.HandleMessage(error, result, 0, kNetPresenterMsgPresentation,
                                   reinterpret_cast<intptr_t>(&completion));
  }
  CLWSA_NetPresenter presenter;
};

TEST_F(NetPresenter, ACreateParameterOfAnotherKindIsRefused) {
  CLWSA_NetPresenter other;
  CLWSAP_Presenter local;
  EXPECT_EQ(other.OnCreate(&local), -1);
  EXPECT_EQ(local.error, lw::kErrWrongParameterType);
  EXPECT_EQ(other.linkResource, nullptr);
}

TEST_F(NetPresenter, LinksACompoundAndUnlinksIt) {
  int32_t result = 0;
  int error = 0;
  ASSERT_EQ(Send(LinkMessage({Link(4, kNetDisplayCompound, 1), Link(9, kNetDisplayCompound, 1)}, 2),
                 &result, &error),
            1);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(presenter.linkQueue.size(), 2u);
  EXPECT_EQ(presenter.ServeLinkQueue(&error), 1);
  ASSERT_EQ(presenter.content.clients.size(), 1u);
  EXPECT_EQ(presenter.content.clients[0].state, kNetClientActive);
  EXPECT_EQ(presenter.content.clients[0].idCompoundDataSet, 700);
  ASSERT_EQ(presenter.displayList.size(), 2u);
  EXPECT_EQ(presenter.displayList[1].bLinked, 1);
  EXPECT_EQ(presenter.displayList[1].linkState, kNetClientActive);
  // No compound 9: the request fails and leaves no client.
  EXPECT_EQ(presenter.ServeLinkQueue(&error), -1);
  EXPECT_EQ(error, kErrNetNoDevice);
  EXPECT_EQ(presenter.content.clients.size(), 1u);

  // Linking it again leaves the client as it is; unlinking removes it.
  presenter.content.clients[0].dirty = kNetDirtyView;
  presenter.linkQueue.push_back(Link(4, kNetDisplayCompound, 1));
  EXPECT_EQ(presenter.ServeLinkQueue(&error), 1);
  EXPECT_EQ(presenter.content.clients[0].dirty, kNetDirtyView);
  presenter.linkQueue.push_back(Link(4, kNetDisplayCompound, 0));
  EXPECT_EQ(presenter.ServeLinkQueue(&error), 1);
  EXPECT_TRUE(presenter.content.clients.empty());
  EXPECT_EQ(presenter.displayList[1].bLinked, 0);
}

TEST_F(NetPresenter, AThisPcDisplayInOutputModeOneIsRefused) {
  presenter.tOutputMode = 1;
  presenter.linkQueue.push_back(Link(0, kNetDisplayOwn, 1));
  // The view mode the master named while the link waited goes with the failed link.
  presenter.content.awaitedViewModes[0] = 4;
  int error = 0;
  EXPECT_EQ(presenter.ServeLinkQueue(&error), -1);
  EXPECT_EQ(error, kErrNetNoOutput);
  EXPECT_TRUE(presenter.content.clients.empty());
  EXPECT_TRUE(presenter.content.awaitedViewModes.empty());
  EXPECT_EQ(presenter.displayList[0].bLinked, 0);
}

TEST_F(NetPresenter, MessagesPastTheirSizeOrTheQueueBoundAreRefusedWhole) {
  int32_t result = 0;
  int error = 0;
  EXPECT_EQ(Send(LinkMessage({Link(4, kNetDisplayCompound, 1)}, 0x7FFFFFFF), &result, &error),
            1);
  EXPECT_EQ(error, lw::kErrArrayGrowFailed);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(presenter.linkQueue.empty());

  // A master that sends faster than links are served meets the bound.
  std::vector<SLWNetLinkRequest> many(CLWSA_NetPresenter::kMaxQueuedLinks - 1,
                                      Link(4, kNetDisplayCompound, 1));
  EXPECT_EQ(Send(LinkMessage(many, static_cast<uint32_t>(many.size())), &result, &error), 1);
  EXPECT_EQ(Send(LinkMessage({Link(4, 3, 1), Link(4, 3, 1)}, 2), &result, &error), 1);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, lw::kErrArrayGrowFailed);
  EXPECT_EQ(presenter.linkQueue.size(), CLWSA_NetPresenter::kMaxQueuedLinks - 1);
  EXPECT_EQ(Send(LinkMessage({Link(4, 3, 1)}, 1), &result, &error), 1);

  // No payload: result 0.
  lw::SLWCompletion empty;
  EXPECT_EQ(presenter.HandleMessage(&error, &result, 0, kNetPresenterMsgPresentation,
                                    reinterpret_cast<intptr_t>(&empty)),
            1);
  EXPECT_EQ(result, 0);
}

TEST_F(NetPresenter, ADisplayThatGoesAwayTakesItsClientAlong) {
  presenter.linkQueue.push_back(Link(4, kNetDisplayCompound, 1));
  int error = 0;
  ASSERT_EQ(presenter.ServeLinkQueue(&error), 1);
  ASSERT_EQ(presenter.content.clients.size(), 1u);
  presenter.vCompounds.count = 0;
  EXPECT_TRUE(presenter.RebuildDisplayList());
  EXPECT_TRUE(presenter.content.clients.empty());
  EXPECT_EQ(presenter.displayList.size(), 1u);
}

// A display of this PC whose output agent is a peer with id 31, as the link step leaves it.
SLWNetDisplayClient ActiveOutput(int32_t number, int32_t agentId) {
  SLWNetDisplayClient c;
  c.number = number;
  c.kind = kNetDisplayOwn;
  c.state = kNetClientActive;
  c.idOutputAgent = agentId;
  return c;
}

// The presenter as before any link: nothing queued or linked again, no level waiting.
void ForgetLinks(CLWSA_NetPresenter* presenter) {
  presenter->linkQueue.clear();
  presenter->relinkedDisplays.clear();
  presenter->content.awaitedViewModes.clear();
}

// The client of display 0 is gone, and its link is queued again or not.
void ExpectDisplayZeroLinkedAgain(const CLWSA_NetPresenter& presenter, bool linkedAgain) {
  EXPECT_TRUE(presenter.content.clients.empty());
  ASSERT_EQ(presenter.linkQueue.size(), linkedAgain ? 1u : 0u);
  if (!linkedAgain) return;
  const SLWNetLinkRequest& again = presenter.linkQueue.front();
  EXPECT_EQ(again.number, 0);
  EXPECT_EQ(again.kind, kNetDisplayOwn);
  EXPECT_EQ(again.operation, 1);
  EXPECT_EQ(again.bLink, 1);
}

// A client of display 0 whose output agent 31 is at the given state of its link.
SLWNetDisplayClient& AddOutputClient(CLWSA_NetPresenter* presenter, int32_t state) {
  SLWNetDisplayClient client = ActiveOutput(0, 31);
  client.state = state;
  presenter->content.clients.push_back(std::move(client));
  return presenter->content.clients.back();
}

TEST_F(NetPresenter, AnOutputIsLentOnlyFromAnActiveClientAndItsEndRemovesTheClient) {
  presenter.content.clients.push_back(ActiveOutput(0, 31));
  int error = 0;
  EXPECT_EQ(presenter.OnClientLinkRequest(nullptr, 32, &error), -1);
  EXPECT_EQ(error, kErrNetLinkRefused);
  EXPECT_EQ(presenter.OnClientLinkRequest(nullptr, 31, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(presenter.content.clients[0].state, kNetClientLinked);
  EXPECT_EQ(presenter.displayList[0].linkState, kNetClientLinked);
  // Lent already: not twice.
  EXPECT_EQ(presenter.OnClientLinkRequest(nullptr, 31, &error), -1);

  // Before the start nothing is lent.
  presenter.content.clients[0].state = kNetClientActive;
  presenter.StoreStep(0);
  EXPECT_EQ(presenter.OnClientLinkRequest(nullptr, 31, &error), -1);
  presenter.StoreStep(1);

  // The output agent is gone (message 59): its client goes, the list shows the entry unlinked.
  int32_t result = 0;
  ASSERT_EQ(presenter.HandleMessage(&error, &result, 0, kNetPresenterMsgPeerGone, 32), 1);
  EXPECT_EQ(presenter.content.clients.size(), 1u);
  ASSERT_EQ(presenter.HandleMessage(&error, &result, 0, kNetPresenterMsgPeerGone, 31), 1);
  EXPECT_TRUE(presenter.content.clients.empty());
  EXPECT_EQ(presenter.displayList[0].bLinked, 0);
}

// The output of a display the master linked and never let go ends under the presenter (it was
// being handed over from a scheduler that stops, or was handed over already): the link is
// served again, and the new output opens at the master's level, the one still waiting for the
// output first. A display handed on to another scheduler is that one's; a display is linked
// again a bounded number of times.
TEST_F(NetPresenter, ADisplayWhoseOutputEndsUnderItIsLinkedAgainAtItsLevel) {
  CLWSA_NetPresenter output;  // stands for the output agent: only its id is read
  output.entityId = 31;
  struct Case {
    int32_t state;
    int32_t awaited;  // -1: none
    bool linkedAgain;
    int32_t level;  // the mode kept for the next output, -1 none
  };
  const Case cases[] = {
      {kNetClientAnnounced, 4, true, 4},
      {kNetClientConfirmed, -1, true, 3},
      {kNetClientActive, -1, true, 3},
      {kNetClientActive, 4, true, 4},
      {kNetClientLinked, -1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ForgetLinks(&presenter);
    AddOutputClient(&presenter, c.state).view.iWords[4] = 3;
    if (c.awaited >= 0) presenter.content.AwaitViewMode(0, c.awaited);
    EXPECT_EQ(presenter.OnLinkedAgentEnded(&output), 1);
    ExpectDisplayZeroLinkedAgain(presenter, c.linkedAgain);
    EXPECT_EQ(presenter.content.TakeAwaitedViewMode(0), c.level);
  }

  ForgetLinks(&presenter);
  for (int32_t i = 0; i <= CLWSA_NetPresenter::kMaxOutputTries; ++i) {
    AddOutputClient(&presenter, kNetClientActive);
    presenter.OnLinkedAgentEnded(&output);
  }
  EXPECT_EQ(presenter.linkQueue.size(), static_cast<size_t>(CLWSA_NetPresenter::kMaxOutputTries));
}

// A hand-over that does not come through while the output is still another scheduler's, as when
// that output ends with the scheduler being stopped that held it: the root scheduler refuses it
// (message 59), or the output handed over cannot be set up (message 60, the check fails). A
// display whose hand-over was announced or confirmed is linked again at the master's level, so
// that its new output shows the master's picture. A display whose output this presenter had and
// lost (active, or handed on) is not.
TEST_F(NetPresenter, ADisplayWhoseHandOverFailsIsLinkedAgainAtItsLevel) {
  struct Case {
    int32_t state;
    bool linkedAgain;
  };
  const Case cases[] = {
      {kNetClientAnnounced, true},
      {kNetClientConfirmed, true},
      {kNetClientActive, false},
      {kNetClientLinked, false},
  };
  for (const int32_t message : {kNetPresenterMsgPeerGone, kNetPresenterMsgPeerReady}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "message " << message << " state " << c.state);
      ForgetLinks(&presenter);
      // No output agent to set up: the check fails.
      AddOutputClient(&presenter, c.state);
      // The master's level came while the hand-over was on its way.
      presenter.content.AwaitViewMode(0, 4);
      int error = 0;
      int32_t result = 0;
      ASSERT_EQ(presenter.HandleMessage(&error, &result, 0, message, 31), 1);
      ExpectDisplayZeroLinkedAgain(presenter, c.linkedAgain);
      // The new output opens at the master's level.
      EXPECT_EQ(presenter.content.TakeAwaitedViewMode(0), c.linkedAgain ? 4 : -1);
    }
  }

  // Refused again and again (the output never goes): the display is let go after a bounded
  // number of links.
  ForgetLinks(&presenter);
  for (int32_t i = 0; i <= CLWSA_NetPresenter::kMaxOutputTries; ++i) {
    AddOutputClient(&presenter, kNetClientAnnounced);
    int error = 0;
    int32_t result = 0;
    presenter.HandleMessage(&error, &result, 0, kNetPresenterMsgPeerGone, 31);
  }
  EXPECT_EQ(presenter.linkQueue.size(), static_cast<size_t>(CLWSA_NetPresenter::kMaxOutputTries));
  EXPECT_TRUE(presenter.content.clients.empty());
}

TEST_F(NetPresenter, ContentInformationComesOnlyFromActiveOutputsAfterTheStart) {
  // A compound client has no output agent of its own to ask.
  presenter.linkQueue.push_back(Link(4, kNetDisplayCompound, 1));
  int error = 0;
  ASSERT_EQ(presenter.ServeLinkQueue(&error), 1);
  lw::SLWDisplayContentEntryArray target;
  lw::SLWCompletion asked;
  asked.payload = &target;
  int32_t result = -7;
  ASSERT_EQ(presenter.HandleMessage(&error, &result, 0, kNetPresenterMsgContentInfo,
                                    reinterpret_cast<intptr_t>(&asked)),
            1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(target.count, 0);
  presenter.StoreStep(0);
  result = -7;
  ASSERT_EQ(presenter.HandleMessage(&error, &result, 0, kNetPresenterMsgContentInfo,
                                    reinterpret_cast<intptr_t>(&asked)),
            1);
  EXPECT_EQ(result, 0);
  result = -7;
  ASSERT_EQ(presenter.HandleMessage(&error, &result, 0, kNetPresenterMsgContentInfo, 0), 1);
  EXPECT_EQ(result, 0) << "without a target";
}

TEST_F(NetPresenter, AnOutputThatFailsItsCheckTakesItsClientAlong) {
  // Confirmed (message 61) first; the output check then finds no output agent to set up.
  presenter.content.clients.push_back(ActiveOutput(0, 31));
  presenter.content.clients[0].state = kNetClientAnnounced;
  int error = 0;
  int32_t result = 0;
  ASSERT_EQ(presenter.HandleMessage(&error, &result, 0, kNetPresenterMsgPeerConfirmed, 31), 1);
  // Not in the peer list: the client goes.
  EXPECT_TRUE(presenter.content.clients.empty());
  presenter.content.clients.push_back(ActiveOutput(0, 31));
  ASSERT_EQ(presenter.HandleMessage(&error, &result, 0, kNetPresenterMsgPeerReady, 31), 1);
  EXPECT_TRUE(presenter.content.clients.empty());
  EXPECT_EQ(presenter.displayList[0].bLinked, 0);
}

TEST(NetPictures, TheCheckerboardStartsLitAndAlternatesEvery32Pixels) {
  lw::SLWImage image;
  ASSERT_EQ(RenderCheckerboard(&image, 0.5f), 1);
  ASSERT_EQ(image.desc.Width, 512);
  ASSERT_EQ(image.desc.ChnPerPx, 1);
  const uint8_t* p = lw::SLWImage::GetFirstPlane(&image)->data;
  const auto at = [&](int x, int y) { return p[y * image.desc.BytPerLn + x]; };
  EXPECT_EQ(at(0, 0), 127);
  EXPECT_EQ(at(31, 31), 127);
  EXPECT_EQ(at(32, 0), 0);
  EXPECT_EQ(at(0, 32), 0);
  EXPECT_EQ(at(32, 32), 127);
  EXPECT_EQ(at(511, 511), 127);
}

TEST(NetPictures, TheNumberIsDrawnLightOnBlackAroundTheCentre) {
  lw::SLWImage image;
  ASSERT_EQ(RenderNumberPicture(&image, 47), 1);
  ASSERT_EQ(image.desc.Width, 512);
  ASSERT_EQ(image.desc.ChnPerPx, 3);
  const uint8_t* p = lw::SLWImage::GetFirstPlane(&image)->data;
  double sumX = 0, sumY = 0, lit = 0;
  int brightest = 0;
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      const uint8_t v = p[y * image.desc.BytPerLn + x * 3 + 1];
      brightest = std::max<int>(brightest, v);
      if (v > 128) {
        sumX += x;
        sumY += y;
        ++lit;
      }
    }
  }
  EXPECT_EQ(brightest, 0xE6);
  ASSERT_GT(lit, 512 * 512 / 50) << "hardly anything drawn";
  EXPECT_NEAR(sumX / lit, 256, 48);
  EXPECT_NEAR(sumY / lit, 256, 64);
  EXPECT_EQ(p[1], 0);  // the corners stay black
  EXPECT_EQ(p[511 * image.desc.BytPerLn + 511 * 3], 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
