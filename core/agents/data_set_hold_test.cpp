/*
 * Checks that a hold is given back exactly once, however it ends: leaving scope, an exception, an
 * early Unlock, a move or an adoption. The tests watch this from outside, through the holder
 * count, the writer pointer and the notifications reaching one subscriber. A notified subscriber
 * gets a share of the lock itself, so a test that expects a notification collects it with
 * TakeNotification before it expects a count of zero.
 */
#include "core/agents/data_set_hold.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement::testing {
namespace {

// A copy would give the same hold back a second time, so both classes can only be moved.
static_assert(!std::is_copy_constructible_v<SLWDataSetHold> &&
              !std::is_copy_assignable_v<SLWDataSetHold>);
static_assert(std::is_nothrow_move_constructible_v<SLWDataSetHold> &&
              std::is_nothrow_move_assignable_v<SLWDataSetHold>);
static_assert(!std::is_copy_constructible_v<SLWLinkHold> &&
              !std::is_copy_assignable_v<SLWLinkHold>);
static_assert(std::is_nothrow_move_constructible_v<SLWLinkHold>);

// A started data set of OWNER with one subscriber (READER) that hears every change.
class DataSetHoldTest : public DataSetTest {
 protected:
  void SetUp() override {
    // A data set that is only created refuses its lock with -1, so it is started before any test
    // takes a hold.
    ASSERT_EQ(dataSet->Start(nullptr), 1);
    links.Init(reader.get());
    // Mask 0xF shares a bit with each change code: 1 and 4 for shared releases, 3 and 12 for
    // writes. A missing notification therefore means none was offered, not that the link filtered
    // it out.
    link = Subscribe(links, dataSet.get(), 0xF);
    ASSERT_NE(link, nullptr);
  }
  // Runs before the members are destroyed, so the links go while the agents and the data set still
  // exist.
  void TearDown() override { links.Clear(); }

  int32_t Holders() {
    // Starts at -1 so that a count that was never filled in cannot pass for zero holders.
    int32_t holders = -1;
    EXPECT_EQ(dataSet->GetHolderCount(kTestTimeout, &holders), 1);
    return holders;
  }
  // Whether the subscriber was notified since the last call; gives its share back.
  bool TakeNotification() {
    const bool notified = CountChanged(reader.get(), link) == 1;
    // Without this the reader's share would stay on the lock, adding one to Holders and blocking
    // the next exclusive hold.
    if (link->IsNotified()) link->Unlock();
    return notified;
  }

  std::unique_ptr<TestAgent> owner = MakeAgent("OWNER");
  std::unique_ptr<TestAgent> reader = MakeAgent("READER");
  std::unique_ptr<TestDataSet> dataSet = MakeDataSet(owner.get(), "DS");
  SLWAgentLinks links;
  CLWInterOb* link = nullptr;
};

TEST_F(DataSetHoldTest, LeavingScopeGivesTheHoldBackWithOrWithoutNotification) {
  struct Case {
    const char* what;
    bool exclusive;
    bool notify;
  };
  // All four cases share one data set, so each must leave it free for the next.
  for (const Case& c :
       {Case{"exclusive, silent", true, false}, Case{"shared, silent", false, false},
        Case{"exclusive, notifying", true, true}, Case{"shared, notifying", false, true}}) {
    {
      SLWDataSetHold hold(dataSet.get(), c.exclusive, owner.get(), kTestTimeout);
      ASSERT_TRUE(hold.IsHeld()) << c.what;
      EXPECT_EQ(hold.DataSet(), dataSet.get());
      EXPECT_EQ(Holders(), 1) << c.what;
      // Only an exclusive hold names a writer; a shared one leaves the pointer null.
      EXPECT_EQ(dataSet->pWriter.load(), c.exclusive ? owner.get() : nullptr) << c.what;
      hold.SetNotifyOnRelease(c.notify);
    }
    EXPECT_EQ(dataSet->pWriter.load(), nullptr) << c.what;
    // Comes before the holder count: after a notifying release the reader still has its share,
    // which this call gives back.
    EXPECT_EQ(TakeNotification(), c.notify) << c.what;
    EXPECT_EQ(Holders(), 0) << c.what;
  }
}

TEST_F(DataSetHoldTest, AnExceptionInsideTheScopeLeavesTheDataSetFree) {
  int32_t value = 5;
  EXPECT_THROW(
      {
        SLWDataSetHold hold;
        ASSERT_EQ(hold.Lock(dataSet.get(), true, owner.get(), kTestTimeout), 1);
        ASSERT_EQ(dataSet->WriteLocked(owner.get(), kWordChannel, &value), 1);
        throw std::runtime_error("writer failed");
      },
      std::runtime_error);
  EXPECT_EQ(Holders(), 0);
  EXPECT_FALSE(TakeNotification()) << "a hold left by an exception notifies nobody";
  // With a time-out of 0 the lock cannot be waited for, so success shows that the hold lost to the
  // exception is already gone.
  SLWDataSetHold next(dataSet.get(), true, reader.get(), 0);
  EXPECT_TRUE(next.IsHeld()) << "the next writer gets the lock at once";
}

TEST_F(DataSetHoldTest, AnEarlyReleaseReportsTheUnlockAndLeavesNothingForTheScope) {
  SLWDataSetHold hold(dataSet.get(), true, owner.get(), kTestTimeout);
  EXPECT_EQ(hold.Unlock(true), 1);
  EXPECT_FALSE(hold.IsHeld());
  EXPECT_TRUE(TakeNotification());
  EXPECT_EQ(hold.Unlock(true), -2) << "nothing is held any more";
  // The releasing link is skipped: the subscriber holds a share of its own, not notified.
  ASSERT_EQ(hold.Lock(dataSet.get(), false, reader.get(), kTestTimeout), 1);
  // The hold belongs to the reader, and passing its own link as skip keeps the change from being
  // offered back to it.
  EXPECT_EQ(hold.Unlock(true, link), 1);
  EXPECT_FALSE(TakeNotification());
  EXPECT_EQ(Holders(), 0);
}

TEST_F(DataSetHoldTest, AFailedLockHoldsNothing) {
  SLWDataSetHold hold;
  EXPECT_EQ(hold.Lock(nullptr, false, owner.get(), 0), -2);
  EXPECT_EQ(hold.Lock(dataSet.get(), false, nullptr, 0), -2);
  // Taken directly on the data set, not through a hold object, so the failed attempts below cannot
  // release it and it is given back by hand.
  ASSERT_EQ(dataSet->Lock(true, reader.get(), kTestTimeout), 1);
  EXPECT_EQ(hold.Lock(dataSet.get(), false, owner.get(), 0), 0) << "time-out while written";
  EXPECT_FALSE(hold.IsHeld());
  EXPECT_EQ(hold.Unlock(false), -2);
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(reader.get(), dataSet.get(), nullptr, false), 1);
  auto halted = MakeDataSet(owner.get(), "NOT STARTED");
  // This data set was created but never started, which gives -1 at once in spite of the time-out.
  EXPECT_EQ(hold.Lock(halted.get(), false, owner.get(), kTestTimeout), -1);
  EXPECT_FALSE(hold.IsHeld());
}

TEST_F(DataSetHoldTest, MovingHandsTheHoldOverAndAssigningReleasesTheOldOne) {
  auto second = MakeDataSet(owner.get(), "SECOND");
  ASSERT_EQ(second->Start(nullptr), 1);
  SLWDataSetHold moved;
  {
    SLWDataSetHold hold(dataSet.get(), true, owner.get(), kTestTimeout);
    hold.SetNotifyOnRelease(true);
    // The notify setting travels with the hold. At the end of this scope the destructor of the
    // emptied object releases nothing, so the exclusive hold survives.
    moved = std::move(hold);
    EXPECT_FALSE(hold.IsHeld());  // NOLINT(bugprone-use-after-move): a moved hold is empty
  }
  EXPECT_EQ(Holders(), 1) << "the moved-from hold gave nothing back";
  SLWDataSetHold other(second.get(), false, owner.get(), kTestTimeout);
  // Releases the exclusive hold on the first data set with notification, then takes over the
  // shared hold on the second with its silent setting.
  moved = std::move(other);
  EXPECT_TRUE(TakeNotification()) << "assigning gave the old hold back, notifying as set";
  EXPECT_EQ(Holders(), 0);
  int32_t secondHolders = -1;
  ASSERT_EQ(second->GetHolderCount(kTestTimeout, &secondHolders), 1);
  EXPECT_EQ(secondHolders, 1) << "the moved-in hold is kept";
  EXPECT_EQ(moved.DataSet(), second.get());
  SLWDataSetHold constructed(std::move(moved));
  // The hold has passed through three objects by now, and a result of 1 shows that none of them
  // released it on the way.
  EXPECT_EQ(constructed.Unlock(false), 1);
}

TEST_F(DataSetHoldTest, AnAdoptedHoldIsGivenBackLikeOneTakenHere) {
  ASSERT_EQ(dataSet->Lock(false, owner.get(), kTestTimeout), 1);
  {
    SLWDataSetHold hold;
    hold.Adopt(dataSet.get(), owner.get());
    EXPECT_TRUE(hold.IsHeld());
    // Adopting null still releases what was held, so the object ends up empty.
    hold.Adopt(nullptr, owner.get());
    EXPECT_FALSE(hold.IsHeld()) << "adopting nothing gave the first hold back";
    EXPECT_EQ(Holders(), 0);
    ASSERT_EQ(dataSet->Lock(false, owner.get(), kTestTimeout), 1);
    hold.Adopt(dataSet.get(), owner.get());
  }
  EXPECT_EQ(Holders(), 0);
}

TEST_F(DataSetHoldTest, ALinkHoldGivesTheLinksAccessBack) {
  {
    // Mode 3 is read (1) plus write (2), which makes the link's agent the writer of the data set.
    SLWLinkHold hold(link, 3, kTestTimeout);
    ASSERT_TRUE(hold.IsHeld());
    EXPECT_EQ(hold.Link(), link);
    EXPECT_EQ(dataSet->pWriter.load(), reader.get());
    SLWLinkHold second;
    // The refused object stays empty, so its destructor cannot give back the access that the first
    // one holds.
    EXPECT_EQ(second.Lock(link, 1, kTestTimeout), -2) << "the link already holds access";
    EXPECT_FALSE(second.IsHeld());
    // Of the three objects leaving this scope only this one still has the link, so the access is
    // given back once.
    SLWLinkHold moved(std::move(hold));
    EXPECT_TRUE(moved.IsHeld());
  }
  EXPECT_FALSE(link->IsLocked());
  EXPECT_EQ(Holders(), 0);
  EXPECT_THROW(
      {
        SLWLinkHold hold(link, 1, kTestTimeout);
        ASSERT_TRUE(link->IsLocked());
        throw std::runtime_error("reader failed");
      },
      std::runtime_error);
  EXPECT_FALSE(link->IsLocked());
  SLWLinkHold hold;
  EXPECT_EQ(hold.Lock(nullptr, 1, 0), -2);
  EXPECT_EQ(hold.Lock(link, 1, kTestTimeout), 1);
  EXPECT_EQ(hold.Unlock(), 1);
  EXPECT_EQ(hold.Unlock(), -2);
  // An access the agent took through its own helper is given back like one taken here.
  ASSERT_EQ(reader->LockLinkForWrite(link), 1);
  {
    SLWLinkHold adopted;
    // Nothing is locked here; the object only takes on the duty to unlock what LockLinkForWrite
    // obtained.
    adopted.Adopt(link);
    EXPECT_TRUE(adopted.IsHeld());
  }
  EXPECT_FALSE(link->IsLocked());
  EXPECT_EQ(Holders(), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
