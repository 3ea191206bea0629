/*
 * Exercises a data set as agents use it: creation, channel reads and writes, shared and exclusive
 * holds, and the messages subscribers get when a hold is given back. The usual path is Start, then
 * Lock, then ReadLocked or WriteLocked, then UnlockAndNotify, which posts AM_DATASET_CHANGED to
 * the subscribers whose mask selects the change. A notified link owns a share from that moment, so
 * it must call Unlock before the next writer can get in. The expected results depend on the life
 * state (created, started, empty), so the order of calls within a test is part of what it checks.
 */
#include "core/agents/data_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement::testing {
namespace {

using DataSetChannels = DataSetTest;

// The order of the three Create calls matters: the refused one must leave the object empty for the
// second to succeed, and the second must succeed for the third to meet an object already created.
// The results also separate the refusals: -1 for a bad parameter, 0 for the wrong life state, with
// the reason in the parameter's error field.
TEST_F(DataSetChannels, CreationRefusesWrongKindInvalidParameterAndSecondCreate) {
  auto owner = MakeAgent("OWNER");
  {
    TestDataSet dataSet;
    CLWDataSetCreateParam param;
    param.SetName("DS");
    param.core = &core;
    param.pOwner = owner.get();  // id still -1
    EXPECT_EQ(dataSet.Create(&param), -1);
    EXPECT_EQ(param.error, 13);
    EXPECT_EQ(dataSet.lifeState, kLifeEmpty);
    // Nothing else in the parameter changes between the two calls, so the different result comes
    // from the id alone.
    param.entityId = 7;
    EXPECT_EQ(dataSet.Create(&param), 1) << "an invalid parameter leaves the entity reusable";
    EXPECT_EQ(dataSet.lifeState, kLifeCreated);
    EXPECT_EQ(dataSet.Create(&param), 0);
    EXPECT_EQ(param.error, 9);
  }
  {
    // A new, still empty object, so the refusal below comes from the parameter's kind and not from
    // the life state.
    TestDataSet dataSet;
    CLWInterObCreateParam linkParam;  // a parameter of another kind
    linkParam.entityId = 8;
    linkParam.core = &core;
    linkParam.bHaltEvent = 1;
    EXPECT_EQ(dataSet.Create(&linkParam), -1);
    EXPECT_EQ(linkParam.error, 3);
    EXPECT_EQ(dataSet.lifeState, kLifeEmpty);
  }
}

// Takes one data set through created, started and empty, and repeats the same calls in each state.
// Lock on a set that is not started tells the states apart: -1 when created, -2 when empty.
TEST_F(DataSetChannels, ChannelResultsFollowTheClassAndTheLifeState) {
  auto owner = MakeAgent("OWNER");
  auto dataSet = MakeDataSet(owner.get(), "DS");
  TestAgent* agent = owner.get();
  int32_t value = 5;
  int32_t out = 0;

  // Created: written and read without a lock (initial values); locking fails at once.
  EXPECT_EQ(dataSet->WriteLocked(agent, kWordChannel, &value), 1);
  EXPECT_EQ(dataSet->ReadLocked(agent, kWordChannel, &out), 1);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(dataSet->Lock(true, agent, kTestTimeout), -1);

  // Each row makes one read and then one write on the same channel. With useBuffer false both
  // calls get a null pointer, which the read refuses with 0 and the write accepts with 1.
  struct Case {
    const char* what;
    LWDataSetChannel channel;
    bool useBuffer;
    int expectedRead;
    int expectedWrite;
  };
  // The row without a buffer stands last because its write changes the word from 5 to 0, and the
  // check after the loop relies on that being the final write.
  const Case cases[] = {
      {"unknown channel", 999, true, -1, -1},
      {"channel call throws", kThrowingChannel, true, -1, -1},
      {"missing buffer", kWordChannel, false, 0, 1},  // a write without data resets
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dataSet->ReadLocked(agent, c.channel, c.useBuffer ? &out : nullptr), c.expectedRead)
        << c.what;
    EXPECT_EQ(dataSet->WriteLocked(agent, c.channel, c.useBuffer ? &value : nullptr),
              c.expectedWrite)
        << c.what;
  }
  EXPECT_EQ(dataSet->word, 0) << "a write without data resets the channel";
  // Calls the class's own channel function directly. The same null buffer gave 0 through
  // ReadLocked above and gives -1 here, so the two levels report it differently.
  EXPECT_EQ(dataSet->ReadChannel(kWordChannel, nullptr, agent), -1) << "class: missing buffer";
  EXPECT_EQ(dataSet->ReadLocked(nullptr, kWordChannel, &out), 0) << "missing agent";

  // Started: nothing is read or written without a hold.
  ASSERT_EQ(dataSet->Start(nullptr), 1);
  EXPECT_EQ(dataSet->Start(nullptr), 0) << "wrong life state";
  EXPECT_EQ(dataSet->ReadLocked(agent, kWordChannel, &out), 0);
  EXPECT_EQ(dataSet->WriteLocked(agent, kWordChannel, &value), 0);
  // A share opens the word channel for reading only: the read turns from 0 to 1 while the write
  // stays at 0.
  ASSERT_EQ(dataSet->Lock(false, agent, kTestTimeout), 1);
  EXPECT_EQ(dataSet->ReadLocked(agent, kWordChannel, &out), 1);
  EXPECT_EQ(dataSet->WriteLocked(agent, kWordChannel, &value), 0) << "a share does not write";
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(agent, dataSet.get(), nullptr, false), 1);
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(agent, dataSet.get(), nullptr, false), -2) << "not held";

  // Empty: every call refused.
  dataSet->Halt(kTestTimeout);
  // Halt comes first because the data set is still started; Release then takes it to the empty
  // state that the calls below expect.
  dataSet->Release();
  EXPECT_EQ(dataSet->Lock(false, agent, kTestTimeout), -2);
  EXPECT_EQ(dataSet->WriteLocked(agent, kWordChannel, &value), 0);
  EXPECT_EQ(dataSet->ReadLocked(agent, kWordChannel, &out), 0);
  int error = 0;
  EXPECT_EQ(dataSet->AddSubscriber(nullptr, &error), -1);
  EXPECT_EQ(error, 5);
}

// The owner writes first and the other agent reads afterwards, so each side is seen shutting the
// other out and then letting it in after the release.
TEST_F(DataSetChannels, ReadersAndWritersExcludeEachOther) {
  auto owner = MakeAgent("OWNER");
  auto other = MakeAgent("OTHER");
  auto dataSet = MakeDataSet(owner.get(), "DS");
  ASSERT_EQ(dataSet->Start(nullptr), 1);
  int32_t out = 0;
  ASSERT_EQ(dataSet->Lock(true, owner.get(), kTestTimeout), 1);
  // While the exclusive hold lasts, pWriter names the agent that has it; it must be null again
  // after the release. The writer itself may also read, as the owner's call below shows.
  EXPECT_EQ(dataSet->pWriter.load(), owner.get());
  EXPECT_EQ(dataSet->ReadLocked(other.get(), kWordChannel, &out), 0) << "another agent writes";
  EXPECT_EQ(dataSet->ReadLocked(owner.get(), kWordChannel, &out), 1);
  // The cache channel needs no hold, but it is still refused while a different agent is the
  // writer.
  EXPECT_EQ(dataSet->WriteCacheChannel(other.get(), &out), 0);
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(other.get(), dataSet.get(), nullptr, true), -2)
      << "another agent cannot release the writer's hold";
  // With a time-out of 0 the call does not wait, and the result 0 means the hold was not free. A
  // refusal that waiting could not cure has a negative result instead.
  EXPECT_EQ(dataSet->Lock(false, other.get(), 0), 0) << "time-out while written";
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true), 1);
  EXPECT_EQ(dataSet->pWriter.load(), nullptr);
  ASSERT_EQ(dataSet->Lock(false, other.get(), 0), 1);
  // The owner has no hold here, yet its read succeeds because the other agent's share already
  // keeps writers out. A started set that nobody holds refuses the same read.
  EXPECT_EQ(dataSet->ReadLocked(owner.get(), kWordChannel, &out), 1)
      << "a reader need not hold the share itself";
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(other.get(), dataSet.get(), nullptr, true), 1);
}

TEST_F(DataSetChannels, OwnerOnlyDataSetRefusesForeignWritesButSharesReads) {
  auto owner = MakeAgent("OWNER");
  auto other = MakeAgent("OTHER");
  // The last argument, 1, makes the data set owner-only. Where it is left out, other agents may
  // take the exclusive hold too.
  auto dataSet = MakeDataSet(owner.get(), "DS", 1);
  int32_t value = 3;
  int32_t out = 0;
  EXPECT_EQ(dataSet->WriteLocked(other.get(), kWordChannel, &value), 0) << "also when created";
  ASSERT_EQ(dataSet->Start(nullptr), 1);
  // The answer is -2 and not the time-out result 0, because no amount of waiting would let this
  // agent write.
  EXPECT_EQ(dataSet->Lock(true, other.get(), kTestTimeout), -2);
  ASSERT_EQ(dataSet->Lock(false, other.get(), kTestTimeout), 1);
  EXPECT_EQ(dataSet->ReadLocked(other.get(), kWordChannel, &out), 1);
  // Both reads happen under the other agent's share, so the hold is the same for both and only the
  // identity of the caller decides.
  EXPECT_EQ(dataSet->ReadLocked(other.get(), kOwnerReadChannel, &out), 0) << "owner's channel";
  EXPECT_EQ(dataSet->ReadLocked(owner.get(), kOwnerReadChannel, &out), 1);
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(other.get(), dataSet.get(), nullptr, false), 1);
  // Possible only because the other agent gave its share back on the line before; a share still
  // out would keep the owner waiting until the time-out.
  ASSERT_EQ(dataSet->Lock(true, owner.get(), kTestTimeout), 1);
  EXPECT_EQ(dataSet->WriteLocked(owner.get(), kWordChannel, &value), 1);
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, false), 1);
}

// Which change codes reach which subscriber: each agent subscribes with one mask and counts the
// notifications it got for one release.
TEST_F(DataSetChannels, ChangeCodesReachEverySubscriberWhoseMaskSelectsThem) {
  auto owner = MakeAgent("OWNER");
  auto other = MakeAgent("OTHER");
  // Selection is a bitwise AND of mask and change code, so the subscriber with mask 0 must stay
  // silent in all rounds.
  const uint32_t masks[] = {
      kChangeOtherReleased, kChangeOtherWrote, kChangeOwnerReleased, kChangeOwnerWrote, 0, 0xF};
  constexpr int kSubscribers = 6;
  std::vector<std::unique_ptr<TestAgent>> agents;
  for (int i = 0; i < kSubscribers; ++i) agents.push_back(MakeAgent("SUB"));
  auto dataSet = MakeDataSet(owner.get(), "DS");
  ASSERT_EQ(dataSet->Start(nullptr), 1);
  // Locals are destroyed in reverse order, so the links go before the data set and the agents they
  // were set up with. Holding them by unique_ptr keeps their addresses fixed while the vector
  // grows.
  std::vector<std::unique_ptr<SLWAgentLinks>> links;
  std::vector<CLWInterOb*> subscriberLinks;
  for (int i = 0; i < kSubscribers; ++i) {
    links.push_back(std::make_unique<SLWAgentLinks>());
    links.back()->Init(agents[i].get());
    subscriberLinks.push_back(Subscribe(*links.back(), dataSet.get(), masks[i]));
    ASSERT_NE(subscriberLinks.back(), nullptr);
  }

  // One round of the test: who takes the hold, in which mode, and the code that its release is
  // expected to send. A share counts as a release without a write, an exclusive hold as a write.
  struct Release {
    const char* what;
    CLWAgent* agent;
    bool exclusive;
    uint32_t code;
  };
  const Release releases[] = {
      {"owner writes", owner.get(), true, kChangeCodeOwnerWrite},
      {"other agent writes", other.get(), true, kChangeCodeOtherWrite},
      {"owner releases a share", owner.get(), false, kChangeOwnerReleased},
      {"other agent releases a share", other.get(), false, kChangeOtherReleased},
  };
  // Each round must end with no holders, otherwise the shares left by its notifications would
  // block the exclusive Lock of a later round.
  for (const Release& r : releases) {
    ASSERT_EQ(dataSet->Lock(r.exclusive, r.agent, kTestTimeout), 1) << r.what;
    ASSERT_EQ(CLWDataSet::UnlockAndNotify(r.agent, dataSet.get(), nullptr, true), 1) << r.what;
    int32_t expectedHolders = 0;
    for (int i = 0; i < kSubscribers; ++i) {
      // The expectation is computed from mask and code, so a subscriber with several bits set is
      // still expected to get one message per release, not one per matching bit.
      const bool selected = (masks[i] & r.code) != 0;
      expectedHolders += selected ? 1 : 0;
      EXPECT_EQ(CountChanged(agents[i].get(), subscriberLinks[i]), selected ? 1 : 0)
          << r.what << ", mask " << masks[i];
      EXPECT_EQ(subscriberLinks[i]->IsNotified(), selected) << r.what << ", mask " << masks[i];
    }
    // Starts at -1 so that a call which never stores a count cannot pass for a count of 0.
    int32_t holders = -1;
    ASSERT_EQ(dataSet->GetHolderCount(kTestTimeout, &holders), 1);
    EXPECT_EQ(holders, expectedHolders) << r.what << ": one share per notified subscriber";
    // Only notified links were given a share, so only those are unlocked. The holder count must
    // then fall from expectedHolders to 0.
    for (CLWInterOb* link : subscriberLinks) {
      if (link->IsNotified()) {
        EXPECT_EQ(link->Unlock(), 1);
      }
    }
    ASSERT_EQ(dataSet->GetHolderCount(kTestTimeout, &holders), 1);
    EXPECT_EQ(holders, 0) << r.what;
  }
}

// An owner, a third agent and two readers A and B subscribed to the owner's started data set
// for the owner's writes.
class TwoNotifiedReaders : public DataSetTest {
 protected:
  // The agents and the data set already exist here, since member initialisers run in the
  // constructor. Both links stay null until Subscribe has run, and a fatal failure in this
  // function keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(dataSet->Start(nullptr), 1);
    linksA.Init(readerA.get());
    linksB.Init(readerB.get());
    linkA = Subscribe(linksA, dataSet.get(), kChangeOwnerWrote);
    linkB = Subscribe(linksB, dataSet.get(), kChangeOwnerWrote);
  }

  std::unique_ptr<TestAgent> owner = MakeAgent("OWNER");
  std::unique_ptr<TestAgent> third = MakeAgent("THIRD");
  std::unique_ptr<TestAgent> readerA = MakeAgent("A");
  std::unique_ptr<TestAgent> readerB = MakeAgent("B");
  // Members are initialised in declaration order, so the owner must be declared above the data set
  // that takes its pointer. The links declared below are destroyed before the data set and the
  // agents.
  std::unique_ptr<TestDataSet> dataSet = MakeDataSet(owner.get(), "DS");
  SLWAgentLinks linksA;
  SLWAgentLinks linksB;
  CLWInterOb* linkA = nullptr;
  CLWInterOb* linkB = nullptr;
};

// One write by the owner becomes two shares, one for each reader. The third agent asks for the
// exclusive hold after 0, 1 and 2 of them have been returned, and gets it only the last time.
TEST_F(TwoNotifiedReaders, NotifiedReadersHoldTheDataSetUntilTheyRelease) {

  TestBlock block{};
  block.words[0] = 42;
  ASSERT_EQ(dataSet->Lock(true, owner.get(), kTestTimeout), 1);
  ASSERT_EQ(dataSet->WriteLocked(owner.get(), kBlockChannel, &block), 1);
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true), 1);

  // This call is expected to use up its whole time-out, so the value is kept small.
  EXPECT_EQ(dataSet->Lock(true, third.get(), 20), 0) << "no writer before the readers released";
  TestBlock seen{};
  // The link reads without a Lock of its own, because the notification already gave it the share.
  EXPECT_EQ(linkA->Read(kBlockChannel, &seen), 1);
  EXPECT_EQ(seen.words[0], 42);
  EXPECT_EQ(linkA->Unlock(), 1);
  EXPECT_EQ(dataSet->Lock(true, third.get(), 20), 0) << "B still holds its share";
  EXPECT_EQ(linkB->Unlock(), 1);
  EXPECT_EQ(dataSet->Lock(true, third.get(), kTestTimeout), 1);
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(third.get(), dataSet.get(), nullptr, false), 1);
}

// The writer is held up inside its notification loop (the second subscriber's queue lock is
// taken) after it has told the first subscriber. That subscriber reads and gives its share back
// without waiting for the writer; the writer's hand-over then leaves only the second share.
TEST_F(TwoNotifiedReaders, ANotifiedReaderReleasesWhileTheWriterStillNotifiesOthers) {
  linkB->timeout = lw::kInfiniteTimeout;  // the post to B waits for its queue lock

  // Must be taken before the writer thread starts, or the writer could post to B and finish before
  // anything held it up. With B's infinite time-out the writer stays blocked until this lock is
  // set again.
  ASSERT_EQ(readerB->queueLock.Wait(kTestTimeout), 1);
  std::atomic<bool> writerDone{false};
  std::thread writer([&] {
    const int32_t value = 77;
    EXPECT_EQ(dataSet->Lock(true, owner.get(), kTestTimeout), 1);
    EXPECT_EQ(dataSet->WriteLocked(owner.get(), kWordChannel, &value), 1);
    // Blocks inside this call while B's queue lock is taken, so writerDone can become true only
    // after that lock is given back.
    EXPECT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true), 1);
    writerDone = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int32_t code = 0;
  intptr_t parameter = 0;
  uint32_t cycle = 0;
  // Polls A's queue, since the message arrives while the writer is still inside its release. The
  // deadline turns a lost message into a failed check instead of an endless loop.
  while (CLWAgent::Dequeue(readerA.get(), &code, &parameter, &cycle) != 1 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(code, AM_DATASET_CHANGED) << "A was never notified";
  EXPECT_EQ(parameter, reinterpret_cast<intptr_t>(linkA));

  int32_t seen = 0;
  EXPECT_EQ(linkA->Read(kWordChannel, &seen), 1);
  EXPECT_EQ(seen, 77);
  // Runs on a thread of its own so that a release which waits for the writer shows up as an
  // expired wait_for, not as a hung test.
  auto released = std::async(std::launch::async, [&] { return linkA->Unlock(); });
  const bool returned = released.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "A's release waited for the writer to finish notifying";
  EXPECT_FALSE(writerDone.load()) << "the writer cannot have finished: B's queue lock is taken";
  // Must come before both the join and released.get(): the writer cannot finish until B's queue
  // lock is free, and a release that wrongly waited for the writer could not finish either.
  readerB->queueLock.Set();
  writer.join();
  EXPECT_EQ(released.get(), 1);

  int32_t holders = -1;
  ASSERT_EQ(dataSet->GetHolderCount(kTestTimeout, &holders), 1);
  // Two subscribers were notified and A has already returned its share, so 2 - 1 = 1. A hand-over
  // that ignored A's early release would leave 2.
  EXPECT_EQ(holders, 1) << "only B's share is left";
  EXPECT_EQ(dataSet->Lock(true, third.get(), 20), 0) << "B still holds its share";
  EXPECT_EQ(CountChanged(readerB.get(), linkB), 1);
  EXPECT_EQ(linkB->Unlock(), 1);
  // A time-out of 0 is enough here, because B's share was the last hold.
  EXPECT_EQ(dataSet->Lock(true, third.get(), 0), 1);
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(third.get(), dataSet.get(), nullptr, false), 1);
}

// Halts while a share is still out. Halt then reports -1, but it still drops the subscribers and
// puts the data set back to created, so the caller must not read -1 as "nothing happened".
TEST_F(DataSetChannels, HaltDropsSubscribersAndBlocksLocksUntilStart) {
  auto owner = MakeAgent("OWNER");
  auto reader = MakeAgent("READER");
  auto dataSet = MakeDataSet(owner.get(), "DS");
  ASSERT_EQ(dataSet->Start(nullptr), 1);
  SLWAgentLinks links;
  links.Init(reader.get());
  CLWInterOb* link = Subscribe(links, dataSet.get(), 0xF);
  ASSERT_EQ(dataSet->Lock(false, reader.get(), kTestTimeout), 1);  // a hold left behind

  EXPECT_EQ(dataSet->Halt(20), -1) << "the exclusive hold could not be had in time";
  EXPECT_EQ(dataSet->lifeState, kLifeCreated);
  EXPECT_EQ(link->GetDataSet(), nullptr);
  // The link loses its data set but is not released itself; it stays created.
  EXPECT_EQ(link->lifeState, kLifeCreated);
  int32_t code = 0;
  intptr_t parameter = 0;
  uint32_t cycle = 0;
  ASSERT_EQ(CLWAgent::Dequeue(reader.get(), &code, &parameter, &cycle), 1);
  EXPECT_EQ(code, AM_DATASET_CLOSED);
  // The closing message carries the link's entity id, whereas AM_DATASET_CHANGED carries the
  // link's address. A receiver must look at the code before it interprets the parameter.
  EXPECT_EQ(parameter, link->entityId);
  EXPECT_EQ(dataSet->vSubscribers.count, 0);
  EXPECT_EQ(dataSet->Lock(false, reader.get(), kTestTimeout), -1) << "halted: refused at once";

  ASSERT_EQ(dataSet->Start(nullptr), 1);
  int32_t holders = -1;
  ASSERT_EQ(dataSet->GetHolderCount(kTestTimeout, &holders), 1);
  EXPECT_EQ(holders, 0) << "Start gives back the holds left behind";
  // An exclusive hold needs every other hold gone, so this also proves that the reader's old share
  // did not survive Start.
  EXPECT_EQ(dataSet->Lock(true, owner.get(), kTestTimeout), 1);
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true), 1);
  // The same call that gave -1 above gives 1 now, because no hold is outstanding.
  EXPECT_EQ(dataSet->Halt(kTestTimeout), 1);
}

// Two subscribers with different roles show that being listed and being counted as active are
// separate things: the interface agent is collected but does not make HasActiveSubscriber true.
TEST_F(DataSetChannels, SubscriberQueriesAndTheCacheChannel) {
  auto owner = MakeAgent("OWNER");
  auto device = MakeAgent("IA_DEV", kRoleInterfaceAgent);
  auto process = MakeAgent("PA", kRoleProcessAgent);
  auto dataSet = MakeDataSet(owner.get(), "DS", 1);
  ASSERT_EQ(dataSet->Start(nullptr), 1);
  SLWAgentLinks deviceLinks;
  SLWAgentLinks processLinks;
  deviceLinks.Init(device.get());
  processLinks.Init(process.get());
  Subscribe(deviceLinks, dataSet.get(), 0xF);
  EXPECT_FALSE(dataSet->HasActiveSubscriber()) << "an interface agent does not count";
  CLWInterOb* processLink = Subscribe(processLinks, dataSet.get(), 0xF);
  EXPECT_TRUE(dataSet->HasActiveSubscriber());

  AgentPointerArray agents;
  EXPECT_EQ(dataSet->CollectSubscriberAgents(&agents), 1);
  ASSERT_EQ(agents.count, 2);
  // The agents come back in the order in which they subscribed.
  EXPECT_EQ(agents.data[0], device.get());
  EXPECT_EQ(agents.data[1], process.get());

  // The cache channel bypasses the lock but not the owner rule or a foreign writer.
  const int32_t value = 11;
  EXPECT_EQ(dataSet->WriteCacheChannel(device.get(), &value), 0) << "owner-only data set";
  EXPECT_EQ(dataSet->WriteCacheChannel(owner.get(), &value), 1);
  EXPECT_EQ(dataSet->cacheWord, 11);

  EXPECT_EQ(dataSet->RemoveSubscriber(nullptr), -1);
  // Taking and releasing a share is used here only to cause a notification: the owner's release
  // matches mask 0xF, so both links end up with a share.
  ASSERT_EQ(dataSet->Lock(false, owner.get(), kTestTimeout), 1);
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true), 1);
  ASSERT_TRUE(processLink->IsNotified());
  // Removal is refused while the link holds access, works once after Unlock, and then fails again
  // because the link has left the list. Both failures give -1.
  EXPECT_EQ(dataSet->RemoveSubscriber(processLink), -1) << "the link still holds access";
  EXPECT_EQ(processLink->Unlock(), 1);
  EXPECT_EQ(dataSet->RemoveSubscriber(processLink), 1);
  EXPECT_EQ(dataSet->RemoveSubscriber(processLink), -1) << "not listed any more";
  // The device is still subscribed, but as an interface agent it does not count.
  EXPECT_FALSE(dataSet->HasActiveSubscriber());
  // The device's notified share is released with its links.
}

// A writer releases while a subscriber waits for the data-set lock: the notification takes the
// subscriber link's entity lock, which the waiting subscriber must not hold.
TEST_F(DataSetChannels, NotifyingDoesNotDeadlockWithASubscriberWaitingForTheLock) {
  auto owner = MakeAgent("OWNER");
  auto reader = MakeAgent("READER");
  auto dataSet = MakeDataSet(owner.get(), "DS");
  ASSERT_EQ(dataSet->Start(nullptr), 1);
  SLWAgentLinks links;
  links.Init(reader.get());
  CLWInterOb* link = Subscribe(links, dataSet.get(), 0xF);
  ASSERT_EQ(dataSet->Lock(true, owner.get(), kTestTimeout), 1);

  // Starts at a value that is not the expected result, so a thread that never stored its result
  // cannot pass the check for 1.
  std::atomic<int> lockResult{99};
  std::thread subscriber([&] { lockResult = link->Lock(kModeRead, kTestTimeout); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // IsLocked becomes true while the link is still waiting for the data set, which the owner holds
  // exclusively. Waiting for it makes sure the release below meets a subscriber that is already
  // inside Lock.
  while (!link->IsLocked() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(link->IsLocked()) << "the subscriber never started waiting";
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true), 1);
  subscriber.join();
  EXPECT_EQ(lockResult.load(), 1);
  // The mask 0xF would select this write, but the link is already locked for its own access, so it
  // gets that access through Lock and no message is posted.
  EXPECT_EQ(CountChanged(reader.get(), link), 0) << "a link holding access is not notified";
  EXPECT_EQ(link->Unlock(), 1);
}

// Owner thread writes many blocks; subscriber threads stand in for agents, waiting for message
// 53 on their queues. Every subscriber must see every write, in order, and never a mixed block.
TEST_F(DataSetChannels, ManyWritesReachEverySubscriberWholeAndInOrder) {
  // No write can be skipped, because each release hands every subscriber a share and the next Lock
  // waits until all six are returned. Writer and subscribers therefore move in step through the
  // 400 writes.
  constexpr int kSubscribers = 6;
  constexpr int32_t kWrites = 400;
  auto owner = MakeAgent("OWNER");
  auto dataSet = MakeDataSet(owner.get(), "DS");
  ASSERT_EQ(dataSet->Start(nullptr), 1);
  std::vector<std::unique_ptr<TestAgent>> agents;
  std::vector<std::unique_ptr<SLWAgentLinks>> links;
  std::vector<CLWInterOb*> subscriberLinks;
  for (int i = 0; i < kSubscribers; ++i) {
    agents.push_back(MakeAgent("SUB"));
    links.push_back(std::make_unique<SLWAgentLinks>());
    links.back()->Init(agents.back().get());
    // Half hear only the owner's writes, half every change.
    subscriberLinks.push_back(
        Subscribe(*links.back(), dataSet.get(), i % 2 == 0 ? kChangeOwnerWrote : 0xF));
  }

  // Each thread changes only its own element, and the vector has its full size before the threads
  // start, so the references stay valid and no lock is needed. The main thread reads the results
  // after the joins.
  struct Outcome {
    int32_t seen = 0;
    int32_t outOfOrder = 0;
    int32_t mixed = 0;
    int32_t timedOut = 0;
  };
  std::vector<Outcome> outcomes(kSubscribers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSubscribers; ++i) {
    threads.emplace_back([&, i] {
      TestAgent* agent = agents[i].get();
      Outcome& outcome = outcomes[i];
      int32_t last = 0;
      // Ends when block 400 has been read. If a message or a write is missing, the wait times out
      // and the thread returns, so the joins below still complete.
      while (last < kWrites) {
        SLWAgentMessage message;
        int error = 0;
        if (agent->WaitForMessage(false, kTestTimeout, &message, &error) != 1) {
          ++outcome.timedOut;
          return;
        }
        if (message.code != AM_DATASET_CHANGED) continue;
        auto* link = reinterpret_cast<CLWInterOb*>(message.parameter);
        TestBlock block{};
        if (link->Read(kBlockChannel, &block) == 1) {
          // The writer fills all words of a block with the same number, so a word that differs
          // from the first shows parts of two writes.
          for (int32_t w = 1; w < kBlockWords; ++w) {
            if (block.words[w] != block.words[0]) ++outcome.mixed;
          }
          // Block numbers must rise by one. If last is 6 and block 8 arrives, that counts as one
          // error, and last becomes 8 so that block 9 is in order again.
          if (block.words[0] != last + 1) ++outcome.outOfOrder;
          last = block.words[0];
          ++outcome.seen;
        }
        // Called even if the read failed: a share kept here would make the writer's next Lock time
        // out.
        link->Unlock();
      }
    });
  }

  int32_t failedWrites = 0;
  for (int32_t n = 1; n <= kWrites; ++n) {
    TestBlock block;
    for (int32_t& word : block.words) word = n;
    // Fails if a subscriber keeps its share beyond the time-out. Writing then stops, and the
    // subscribers end through their own time-outs.
    if (dataSet->Lock(true, owner.get(), kTestTimeout) != 1) {
      ++failedWrites;
      break;
    }
    dataSet->WriteLocked(owner.get(), kBlockChannel, &block);
    CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true);
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failedWrites, 0);
  for (int i = 0; i < kSubscribers; ++i) {
    EXPECT_EQ(outcomes[i].seen, kWrites) << "subscriber " << i << " missed changes";
    EXPECT_EQ(outcomes[i].outOfOrder, 0) << "subscriber " << i;
    EXPECT_EQ(outcomes[i].mixed, 0) << "subscriber " << i << " saw a half-written block";
    EXPECT_EQ(outcomes[i].timedOut, 0) << "subscriber " << i;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
