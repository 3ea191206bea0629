/*
 * Drives subscription links against one data set, with an owner agent that writes and a reader
 * agent that subscribes, and checks the access state and the posted messages after each step. On
 * the usual path OwnerWrites locks, writes and releases with notification, the release reaches an
 * idle link, and the link takes a shared access and posts AM_DATASET_CHANGED to its agent.
 * CountChanged takes the messages it counts out of the queue, so a later count covers new ones
 * only. A notified access blocks the next write until it is given back.
 */
#include "core/agents/subscription_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/agents/data_set_test_support.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement::testing {
namespace {

class SubscriptionLink : public DataSetTest {
 protected:
  void SetUp() override {
    owner = MakeAgent("OWNER");
    reader = MakeAgent("READER");
    dataSet = MakeDataSet(owner.get(), "DS");
    // Links can only start on a live data set (error 11 otherwise), so it is started before any
    // test subscribes.
    ASSERT_EQ(dataSet->Start(nullptr), 1);
    links.Init(reader.get());
  }
  // Runs before the fixture's members are destroyed, so the links go while their agent and data
  // set still exist.
  void TearDown() override { links.Clear(); }

  // One write by the owner, released with notification.
  void OwnerWrites(int32_t value) {
    // Waits for readers to leave: a test whose link still holds an access must give it back before
    // calling this on the same thread.
    ASSERT_EQ(dataSet->Lock(true, owner.get(), kTestTimeout), 1);
    ASSERT_EQ(dataSet->WriteLocked(owner.get(), kWordChannel, &value), 1);
    ASSERT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true), 1);
  }

  // OwnerWrites for another thread: 1 when the write and its release went through.
  int WriteOnce(int32_t value) {
    // Reports by return value because a failed ASSERT would only leave this function; the test
    // checks the result after the join.
    if (dataSet->Lock(true, owner.get(), kTestTimeout) != 1) return 0;
    const int wrote = dataSet->WriteLocked(owner.get(), kWordChannel, &value);
    // Released even when the write failed, so the lock is never left held.
    const int released = CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true);
    return wrote == 1 && released == 1 ? 1 : 0;
  }

  std::unique_ptr<TestAgent> owner;
  std::unique_ptr<TestAgent> reader;
  std::unique_ptr<TestDataSet> dataSet;
  SLWAgentLinks links;
};

TEST_F(SubscriptionLink, CreationAndStartRefuseBadParametersAndMissingPartners) {
  CLWIO_Subscribe link;
  CLWDataSetCreateParam wrongKind;
  wrongKind.entityId = 1;
  wrongKind.core = &core;
  EXPECT_EQ(link.Create(&wrongKind), -1);
  EXPECT_EQ(wrongKind.error, 3);

  CLWInterObCreateParam param;
  param.entityId = 2;
  param.core = &core;
  param.pAgent = reader.get();  // no data set
  EXPECT_EQ(link.Create(&param), -1);
  EXPECT_EQ(param.error, 13);
  // A refused Create leaves the link empty, which is why the same object can be tried again below.
  EXPECT_EQ(link.lifeState, kLifeEmpty);

  param.pDataSet = dataSet.get();
  param.tKind = 3;
  EXPECT_EQ(link.Create(&param), -1) << "kind out of range";
  param.tKind = kLinkPlain;
  ASSERT_EQ(link.Create(&param), 1);
  // GetAgent gives the data set's owner, not the subscribing agent passed as pAgent.
  EXPECT_EQ(link.GetAgent(), owner.get());

  auto dead = MakeDataSet(owner.get(), "DEAD");
  dead->Release();
  CLWIO_Subscribe orphan;
  param.pDataSet = dead.get();
  // Create accepts a released data set because it only needs the pointer; Start is what demands a
  // live one.
  ASSERT_EQ(orphan.Create(&param), 1);
  int error = 0;
  EXPECT_EQ(orphan.Start(&error), -1);
  EXPECT_EQ(error, 11);
  link.Release();
}

TEST_F(SubscriptionLink, IdleLinkIsNotifiedOnceUntilItGivesTheAccessBack) {
  CLWInterOb* link = Subscribe(links, dataSet.get(), kChangeOwnerWrote);
  OwnerWrites(1);
  EXPECT_TRUE(link->IsNotified());
  int32_t out = 0;
  EXPECT_EQ(link->Read(kWordChannel, &out), 1);
  EXPECT_EQ(out, 1);
  // Read mode is 1 and the write bit is 2, so 1 & 2 leaves nothing and the write is refused.
  EXPECT_EQ(link->Write(kWordChannel, &out), 0) << "a notification grants read access only";
  EXPECT_EQ(link->Lock(kModeRead, kTestTimeout), -2) << "access already held";
  EXPECT_EQ(CountChanged(reader.get(), link), 1);
  EXPECT_EQ(link->Unlock(), 1);
  EXPECT_EQ(link->Unlock(), -2) << "no access left";
  OwnerWrites(2);
  EXPECT_EQ(CountChanged(reader.get(), link), 1) << "idle again: the next write is offered";
  EXPECT_EQ(link->Unlock(), 1);
}

TEST_F(SubscriptionLink, AChangeMetDuringTheAgentsOwnAccessIsDeliveredWhenItGivesItBack) {
  CLWInterOb* link = Subscribe(links, dataSet.get(), kChangeOwnerReleased | kChangeOwnerWrote);
  // An access of the link's own makes it not idle, so a change arriving now is remembered as
  // missed instead of accepted.
  ASSERT_EQ(link->Lock(kModeRead, kTestTimeout), 1);
  // The owner reads beside the reader and lets go with notification while the link holds an
  // access of its own: the link cannot take the change then.
  ASSERT_EQ(dataSet->Lock(false, owner.get(), kTestTimeout), 1);
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true), 1);
  EXPECT_FALSE(link->IsNotified());
  EXPECT_EQ(CountChanged(reader.get(), link), 0);
  ASSERT_EQ(link->Unlock(), 1);
  EXPECT_TRUE(link->IsNotified()) << "delivered once the own access was given back";
  EXPECT_EQ(CountChanged(reader.get(), link), 1);
  ASSERT_EQ(link->Unlock(), 1);
  EXPECT_FALSE(link->IsNotified()) << "delivered once";
  EXPECT_EQ(CountChanged(reader.get(), link), 0);
}

TEST_F(SubscriptionLink, ThresholdAndArmingGateNotifications) {
  CLWInterOb* link = Subscribe(links, dataSet.get(), 0xF);
  const uint32_t now = lwos::GetTickCount();
  link->notify.tmThreshold = now + 100000;
  EXPECT_EQ(link->Notify(kChangeCodeOwnerWrite, now), 0) << "tick below the threshold";
  // The link also stays disarmed for the rest of the test: it takes no share of the writes below,
  // which would otherwise keep the second one waiting.
  link->notify.tmThreshold = kThresholdDisarmed;
  // 0xFFFFFFFE is one below the all-ones threshold, so the ordinary tick comparison refuses it.
  EXPECT_EQ(link->Notify(kChangeCodeOwnerWrite, 0xFFFFFFFEu), 0) << "disarmed";

  // A trigger link that waits to be armed: refuses until the producer arms it, and is disarmed
  // again after the consumer's cycle.
  SLWAgentLinks consumerLinks;
  auto consumer = MakeAgent("CONSUMER");
  consumerLinks.Init(consumer.get());
  CLWInterOb* armed =
      Subscribe(consumerLinks, dataSet.get(), 0xF, kLinkTrigger, kNotifyWaitToBeArmed);
  EXPECT_EQ(dataSet->qArmedSubscribers, 1);
  EXPECT_EQ(armed->notify.tmThreshold, kThresholdDisarmed);
  OwnerWrites(1);
  EXPECT_FALSE(armed->IsNotified());
  EXPECT_EQ(dataSet->ArmSubscribers(lwos::GetTickCount()), 1);
  OwnerWrites(2);
  EXPECT_TRUE(armed->IsNotified());
  // Requested before the cycle ends; the link's wait-to-be-armed flag then turns the threshold
  // back to all ones.
  EXPECT_EQ(armed->RequestRearm(), 1);
  EXPECT_EQ(armed->EndCycle(0), 1);
  EXPECT_FALSE(armed->IsNotified()) << "the cycle's end gives the share back";
  EXPECT_EQ(armed->notify.tmThreshold, kThresholdDisarmed);
  // Cleared by hand because consumer is declared after consumerLinks and would be destroyed first.
  consumerLinks.Clear();
}

TEST_F(SubscriptionLink, LockForWriteConvertsANotifiedReadAccess) {
  CLWInterOb* link = Subscribe(links, dataSet.get(), kChangeOwnerWrote);
  OwnerWrites(1);
  ASSERT_TRUE(link->IsNotified());
  int32_t converted = 0;
  ASSERT_EQ(link->LockForWrite(&converted, kTestTimeout), 1);
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(dataSet->pWriter.load(), reader.get());
  const int32_t value = 9;
  EXPECT_EQ(link->Write(kWordChannel, &value), 1);
  EXPECT_EQ(link->LockForWrite(&converted, kTestTimeout), -2) << "already writing";

  // Another subscriber hears the reader's write as a foreign write (code 3).
  auto watcher = MakeAgent("WATCHER");
  SLWAgentLinks watcherLinks;
  watcherLinks.Init(watcher.get());
  CLWInterOb* watching = Subscribe(watcherLinks, dataSet.get(), kChangeOtherWrote);
  EXPECT_EQ(link->Unlock(), 1);
  EXPECT_EQ(CountChanged(watcher.get(), watching), 1);
  // The one message is from the owner's first write, still queued since the conversion leaves its
  // removal to the caller; a second would mean the link heard its own write.
  EXPECT_EQ(CountChanged(reader.get(), link), 1) << "the writer's link is skipped";
  EXPECT_EQ(watching->Unlock(), 1);
  watcherLinks.Clear();
}

// The reader holds a notified access while the owner waits to write again; converting the access
// lets the owner in before the reader's write lock, and the owner's change reaches the reader
// once it gives the write access back.
TEST_F(SubscriptionLink, AChangeThatSlipsInWhileANotifiedAccessIsConvertedIsDelivered) {
  CLWInterOb* link = Subscribe(links, dataSet.get(), kChangeOwnerWrote);
  OwnerWrites(1);
  ASSERT_TRUE(link->IsNotified());
  int ownerResult = 0;
  // Needs its own thread: the write lock cannot be had until the reader's share is given up in the
  // conversion.
  std::thread second([&] { ownerResult = WriteOnce(2); });
  // The owner's write has closed the lock's gate and waits for the reader's share.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTestTimeout);
  // Converting before the owner is queued could let the reader's write lock win, and the read
  // below would give 1 instead of 2. The deadline keeps a failure from hanging the test.
  while ((dataSet->lock.state.bits.load() & lw::SLWRWLockWord::kGateClosed) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  int32_t converted = 0;
  ASSERT_EQ(link->LockForWrite(&converted, kTestTimeout), 1);
  // Joined before ownerResult is read, as it is a plain int written by the other thread.
  second.join();
  EXPECT_EQ(ownerResult, 1);
  EXPECT_EQ(converted, 1);
  int32_t out = 0;
  EXPECT_EQ(link->Read(kWordChannel, &out), 1);
  EXPECT_EQ(out, 2) << "the owner wrote before the reader's write lock";
  EXPECT_EQ(CountChanged(reader.get(), link), 1) << "only the first change so far";
  // This release skips the link itself, so the notification that follows can only be the owner's
  // remembered change.
  ASSERT_EQ(link->Unlock(), 1);
  EXPECT_TRUE(link->IsNotified()) << "the second change is delivered";
  EXPECT_EQ(CountChanged(reader.get(), link), 1);
  EXPECT_EQ(link->Unlock(), 1);
}

TEST_F(SubscriptionLink, ReadThroughLinkKeepsANotifiedAccessAndReleasesItsOwn) {
  CLWInterOb* link = Subscribe(links, dataSet.get(), kChangeOwnerWrote);
  int32_t out = 0;
  EXPECT_EQ(ReadThroughLink(link, kWordChannel, &out), 1);
  EXPECT_FALSE(link->IsLocked()) << "the lock it took is given back";
  EXPECT_EQ(ReadThroughLink(link, kWordChannel, nullptr), -1);
  OwnerWrites(4);
  // The link already holds the notified access, so the read uses it; a second Lock would return
  // -2.
  EXPECT_EQ(ReadThroughLink(link, kWordChannel, &out), 1);
  EXPECT_EQ(out, 4);
  EXPECT_TRUE(link->IsNotified()) << "a notified access stays held";
  EXPECT_EQ(link->Unlock(), 1);
}

TEST_F(SubscriptionLink, TriggerLinkEndCycleKeepsOrReleasesTheNotifiedAccess) {
  CLWInterOb* link = Subscribe(links, dataSet.get(), kChangeOwnerWrote, kLinkTrigger);
  EXPECT_FALSE(link->IsReadyForCycle());
  OwnerWrites(1);
  CountChanged(reader.get(), link);
  int32_t trigger = 0;
  EXPECT_EQ(link->CheckNotified(&trigger), 1);
  EXPECT_EQ(trigger, 1);
  EXPECT_TRUE(link->IsReadyForCycle());
  // A fresh access that was not kept is released at once, even when asked to keep.
  EXPECT_EQ(link->EndCycle(1), 1);
  // The cycle's start was not marked with MarkCycleAccess, so EndCycle gave back the notified
  // access it found.
  EXPECT_FALSE(link->IsNotified());
  OwnerWrites(2);
  // Empties the queue, so the message counted after EndCycle can only be the one posted again.
  CountChanged(reader.get(), link);
  EXPECT_EQ(link->RequestRenotify(), 1) << "kept from the previous cycle";
  EXPECT_EQ(link->EndCycle(0), 1);
  EXPECT_TRUE(link->IsNotified()) << "the kept access stays, the message is posted again";
  EXPECT_EQ(CountChanged(reader.get(), link), 1);
  // The renotify request lasts for one cycle end; without a new one the access is released.
  EXPECT_EQ(link->EndCycle(0), 1);
  EXPECT_FALSE(link->IsNotified());
}

TEST_F(SubscriptionLink, DeactivatedLinkHearsNothingAndGivesItsAccessBack) {
  CLWInterOb* link = Subscribe(links, dataSet.get(), kChangeOwnerWrote);
  OwnerWrites(1);
  int32_t wasHeld = 0;
  EXPECT_EQ(link->Deactivate(&wasHeld), 1);
  EXPECT_EQ(wasHeld, 1);
  // Starts at -1 so that a 0 shows the count was really filled in.
  int32_t holders = -1;
  dataSet->GetHolderCount(kTestTimeout, &holders);
  EXPECT_EQ(holders, 0);
  // Removes any message left from the first write, so the 0 below speaks for the second write
  // alone.
  CountChanged(reader.get(), link);
  OwnerWrites(2);
  EXPECT_EQ(CountChanged(reader.get(), link), 0) << "blocked while inactive";
  int32_t trigger = 0;
  EXPECT_EQ(link->CheckNotified(&trigger), 0);
  EXPECT_EQ(link->Activate(), 1);
  OwnerWrites(3);
  EXPECT_EQ(CountChanged(reader.get(), link), 1);
  EXPECT_EQ(link->DiscardNotify(), 1);
  EXPECT_EQ(link->Unlock(), 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
