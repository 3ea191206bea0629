// The content-board data set: requests on channel 133, the claim's picture, picture updates and
// the removal of an agent.
#include "core/output/display/content_board_data_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>

#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::TestAgent;

// A board owned by root, a viewer that subscribes and a provider that claims. The tests call the
// channels directly on one thread. boardSet is declared last because MakeBoard needs root to exist
// already; for the same reason it is destroyed before the agents it points to.
class ImgCntBoardTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> root = MakeAgent("IDLE");
  std::unique_ptr<TestAgent> viewer = MakeAgent("SA_VIEWER");
  std::unique_ptr<TestAgent> provider = MakeAgent("IA_PROVIDER");
  std::unique_ptr<CLWDS_ImgCntBoard> boardSet = MakeBoard();

  std::unique_ptr<CLWDS_ImgCntBoard> MakeBoard() {
    CLWDataSetCreateParam param;
    param.SetName(kDataSetNameImgCntBoard);
    param.entityId = nextId++;
    param.core = &core;
    param.timeout = testing::kTestTimeout;
    // Makes root the one agent that may drop others and whose read takes back the request bit.
    param.pOwner = root.get();
    auto dataSet = std::make_unique<CLWDS_ImgCntBoard>();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to return
    // the data set.
    EXPECT_EQ(dataSet->Create(&param), 1) << "error " << param.error;
    return dataSet;
  }

  // The agent is both the subject of the request and the writer of the channel. Passing null for
  // it gives a malformed request.
  int Request(int32_t operation, CLWAgent* agent, int32_t id,
              std::initializer_list<int32_t> ids = {}) {
    SLWContentSelection selection;
    selection.operation = operation;
    selection.idContent = id;
    selection.pAgent = agent;
    for (int32_t v : ids) selection.vIds.PushBack(v);
    return boardSet->WriteChannel(kChannelContentSelection, &selection, agent);
  }

  uint32_t Status() {
    // A start value that is neither 0 nor the request bit, so a read that wrote nothing cannot
    // pass for a right answer.
    uint32_t status = 0xdeadbeef;
    EXPECT_EQ(boardSet->ReadChannel(kChannelStatus, &status, nullptr), 1);
    return status;
  }

  // Takes every queued message of agent and counts the board's notifications.
  int32_t Notifications(CLWAgent* agent) {
    int32_t code = 0;
    intptr_t value = 0;
    uint32_t cycle = 0;
    int32_t found = 0;
    // The queue is empty afterwards, so the next call counts only what arrived in between.
    // Messages with another code or another data set's id are taken out as well, but not counted.
    while (CLWAgent::Dequeue(agent, &code, &value, &cycle) == 1) {
      if (code == AM_CONTENT_BOARD_CHANGED && value == boardSet->entityId) ++found;
    }
    return found;
  }
};

TEST_F(ImgCntBoardTest, HasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  const SLWDataSetClassInfo* info = FindDataSetClass(boardSet->type);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->className, "CLWDS_ImgCntBoard");
  EXPECT_EQ(boardSet->type, 14);
  const auto served = ImgCntBoardChannels();
  const std::set<LWDataSetChannel> set(served.begin(), served.end());
  alignas(8) uint8_t buffer[1024] = {};
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    // What remains are the channel numbers the list does not name. A channel that is served but
    // missing from the list would fail here.
    if (set.count(channel) != 0) continue;
    EXPECT_EQ(boardSet->ReadChannel(channel, buffer, root.get()), -1) << channel;
    // root owns the board, so the -1 cannot come from a lack of rights.
    EXPECT_EQ(boardSet->WriteChannel(channel, buffer, root.get()), -1) << channel;
  }
}

TEST_F(ImgCntBoardTest, AClaimMakesTheRgbPictureAndTellsTheSubscribers) {
  // The subscription has to come first: it puts content 7 on the board, and a claim of a content
  // without a slot gives 0.
  ASSERT_EQ(Request(kContentSubscribe, viewer.get(), 1, {7}), 1);
  EXPECT_EQ(Notifications(viewer.get()), 0) << "nobody provides content 7 yet";
  EXPECT_EQ(Status(), kBoardRequestDone);

  ASSERT_EQ(Request(kContentClaim, provider.get(), 7), 1);
  ASSERT_EQ(boardSet->vSlots.Count(), 1);
  // This reference is used again further down. It stays valid because the refused claims in
  // between end before they touch vSlots.
  const SLWContentImageSlot& slot = boardSet->vSlots[0];
  EXPECT_EQ(slot.idAgent, provider->entityId);
  EXPECT_EQ(slot.parameter, 7);
  ASSERT_NE(slot.pImage, nullptr);
  const lw::SLWImageDesc& desc = slot.pImage->desc;
  EXPECT_EQ(desc.Width, 256);
  EXPECT_EQ(desc.Height, 256);
  EXPECT_EQ(desc.ChnPerPx, 3);
  EXPECT_EQ(desc.BitPerPx, 24);
  EXPECT_EQ(desc.BytPerLn, 768);
  EXPECT_EQ(desc.BytPerBm, 196608);
  EXPECT_EQ(desc.tImage, 0);
  ASSERT_EQ(slot.pImage->planes.Count(), 1);
  EXPECT_EQ(boardSet->images.count, 1);
  EXPECT_EQ(Notifications(viewer.get()), 1) << "the claim tells who waits for content 7";

  // The last request reads back; the owner's read clears its bit.
  SLWContentSelection last;
  // Read as root, the board's owner; a read by the viewer would leave the status bit set.
  ASSERT_EQ(boardSet->ReadChannel(kChannelContentSelection, &last, root.get()), 1);
  EXPECT_EQ(last.operation, kContentClaim);
  EXPECT_EQ(last.pAgent, provider.get());
  EXPECT_EQ(Status(), 0u);

  // A second claim by the same agent, or of an owned content, is refused and forgets the request.
  EXPECT_EQ(Request(kContentClaim, provider.get(), 7), 0);
  EXPECT_EQ(Request(kContentClaim, viewer.get(), 7), 0);
  EXPECT_EQ(Request(kContentClaim, viewer.get(), 99), 0) << "no slot for content 99";
  ASSERT_EQ(boardSet->ReadChannel(kChannelContentSelection, &last, root.get()), 1);
  // The refusals have emptied the request, though the claim before them had succeeded.
  EXPECT_EQ(last.operation, kContentNoOperation);
  EXPECT_EQ(last.pAgent, nullptr);
  EXPECT_EQ(Request(5, viewer.get(), 7), 0) << "an unknown operation";
  // -1 and not 0: without an agent the request is malformed and never reaches Execute.
  EXPECT_EQ(Request(kContentSubscribe, nullptr, 1, {7}), -1);

  // A later subscriber hears at once of the provided content.
  std::unique_ptr<TestAgent> late = MakeAgent("SA_LATE");
  // Of the two contents 7 has an owner and 8 has none, so one message is due.
  ASSERT_EQ(Request(kContentSubscribe, late.get(), 2, {7, 8}), 1);
  EXPECT_EQ(Notifications(late.get()), 1);

  // The owner's picture update copies the picture and tells the subscribers.
  lw::SLWImage picture;
  // Taking the description of the board's own picture gives a source of the same size and layout.
  const lw::SLWImageDesc pictureDesc = slot.pImage->desc;
  ASSERT_EQ(lw::SLWImage::Create(&picture, &pictureDesc, 1), 1);
  std::memset(picture.planes[0]->data, 0x5a, 16);
  ASSERT_EQ(boardSet->WriteChannel(kChannelContentImage, &picture, provider.get()), 1);
  // Byte 3 lies within the 16 bytes filled above, so it shows that the pixels reached the board's
  // picture.
  EXPECT_EQ(static_cast<const uint8_t*>(boardSet->vSlots[0].pImage->planes[0]->data)[3], 0x5a);
  EXPECT_EQ(Notifications(viewer.get()), 1);
  // An agent without a picture gets 0, while a missing image is an error and gives -1.
  EXPECT_EQ(boardSet->WriteChannel(kChannelContentImage, &picture, viewer.get()), 0)
      << "no image slot";
  EXPECT_EQ(boardSet->WriteChannel(kChannelContentImage, nullptr, provider.get()), -1);

  ContentImageSlotArray slots;
  ASSERT_EQ(boardSet->ReadChannel(kChannelContentImageSlots, &slots, viewer.get()), 1);
  EXPECT_EQ(slots.Count(), 1);

  // Release: the subscribers hear of it, the slot loses its owner and its picture.
  ASSERT_EQ(Request(kContentRelease, provider.get(), 0), 1);
  EXPECT_EQ(Notifications(viewer.get()), 1);
  EXPECT_EQ(boardSet->vSlots.Count(), 0);
  // Entry and picture sit in separate containers, so both counts are checked: a picture left
  // behind would show only here.
  EXPECT_EQ(boardSet->images.count, 0);
  EXPECT_EQ(Request(kContentRelease, provider.get(), 0), 0);
}

TEST_F(ImgCntBoardTest, RemovingAnAgentDropsItsPictureRequestAndOwnership) {
  ASSERT_EQ(Request(kContentSubscribe, viewer.get(), 1, {7}), 1);
  SLWContentBoardSlot* slot = nullptr;
  // The pointer is kept across the drop. The viewer's subscription keeps slot 7 on the board, so
  // only its owner changes.
  ASSERT_EQ(FindContentBoardSlotById(&boardSet->board, 7, &slot), 1);
  ASSERT_EQ(Request(kContentClaim, provider.get(), 7), 1);
  // Takes out the message of the claim, so that the count below holds that of the drop alone.
  Notifications(viewer.get());
  // The viewer does not own the board, so it gets 0 and the provider keeps its claim for the next
  // step.
  EXPECT_EQ(boardSet->WriteChannel(kChannelDropAgent, provider.get(), viewer.get()), 0);
  ASSERT_EQ(boardSet->WriteChannel(kChannelDropAgent, provider.get(), root.get()), 1);
  EXPECT_EQ(boardSet->vSlots.Count(), 0);
  EXPECT_EQ(boardSet->images.count, 0);
  EXPECT_EQ(slot->pOwner, nullptr);
  EXPECT_EQ(Notifications(viewer.get()), 1);
  // The provider's claim was the last request kept, so the drop clears it together with its bit,
  // without a read by root.
  EXPECT_EQ(Status(), 0u) << "the dropped agent's request is forgotten";
  EXPECT_EQ(boardSet->Release(), 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
