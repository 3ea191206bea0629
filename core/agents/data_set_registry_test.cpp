/*
 * Exercises the registry of the fixture's core with real locks and, where waiting matters, real
 * threads. Most data sets belong to the fixture through Keep, while the registry only links them,
 * so a test takes them out again before it ends. The teardown test does the opposite and leaves
 * its data sets to a local registry. The last two tests go through an agent's links instead of
 * calling Add and Remove themselves. Short time-outs are used where a wait should fail,
 * kTestTimeout where it should succeed.
 */
#include "core/agents/data_set_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_links.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/registry_access.h"

namespace LWRunTimeEnvironement::testing {
namespace {

// A time-out for waits that are meant to run out.
constexpr uint32_t kShortWait = 50;

// Records how many holds the registry's lock had while the data set started and halted, so
// that a test sees which of the two ran under the registry lock.
class WatchingDataSet : public TestDataSet {
 public:
  // Left null, the hooks record nothing and both counts stay at -1, which cannot be mistaken for a
  // measured 0.
  lw::SLWRWLock* registryLock = nullptr;
  int32_t holdsAtStart = -1;
  int32_t holdsAtHalt = -1;

  int OnStart(int* error) override {
    // Read before the base class does its part, from inside the call that the registry makes.
    if (registryLock != nullptr) registryLock->GetHolderCount(kTestTimeout, &holdsAtStart);
    return TestDataSet::OnStart(error);
  }
  int OnHalt(uint32_t timeout) override {
    if (registryLock != nullptr) registryLock->GetHolderCount(kTestTimeout, &holdsAtHalt);
    return TestDataSet::OnHalt(timeout);
  }
};

class DataSetRegistryTest : public DataSetTest {
 protected:
  // The core's own registry, so that data sets registered through an agent's links are seen here
  // too.
  SLWDataSetRegistry& registry = core.dataSetRegistry;
  std::unique_ptr<TestAgent> owner;
  std::unique_ptr<TestAgent> other;
  // The tests own their data sets; the registry only links them.
  std::vector<std::unique_ptr<TestDataSet>> dataSets;

  void SetUp() override {
    owner = MakeAgent("OWNER");
    other = MakeAgent("OTHER");
  }
  // Runs before the fixture's members are destroyed, so the data sets being unlinked are still
  // alive.
  void TearDown() override {
    // Whatever a failed test left registered is unlinked, so that the registry's teardown does
    // not delete data sets the test owns.
    while (registry.dataSets.PopBack() != nullptr) {
    }
  }

  // The returned pointer stays valid when the vector grows, because only the unique_ptr moves and
  // not the data set.
  TestDataSet* Keep(std::unique_ptr<TestDataSet> dataSet) {
    dataSets.push_back(std::move(dataSet));
    return dataSets.back().get();
  }
  // Uses EXPECT, so a failed registration is reported with its error number and the test still
  // gets the pointer.
  TestDataSet* Registered(const char* name) {
    TestDataSet* dataSet = Keep(MakeDataSet(owner.get(), name));
    int error = -1;
    EXPECT_EQ(registry.Add(dataSet, kTestTimeout, &error), 1) << name << ": error " << error;
    return dataSet;
  }
};

TEST_F(DataSetRegistryTest, AddStartsUnderTheLockAndRefusesASecondOfTheSameName) {
  // Built step by step because the hooks of WatchingDataSet are needed; the fields set are those
  // that a data set is created from here.
  auto watched = std::make_unique<WatchingDataSet>();
  watched->registryLock = &registry.lock;
  CLWDataSetCreateParam param;
  param.SetName("FIRST");
  param.entityId = nextId++;
  param.core = &core;
  param.pOwner = owner.get();
  ASSERT_EQ(watched->Create(&param), 1) << "error " << param.error;
  // Taken before the move below, after which watched is empty.
  WatchingDataSet* first = watched.get();
  Keep(std::move(watched));

  int error = -1;
  ASSERT_EQ(registry.Add(first, kTestTimeout, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(first->lifeState, kLifeStarted);
  // The one hold is the exclusive lock taken by Add itself.
  EXPECT_EQ(first->holdsAtStart, 1) << "a data set starts while the registry lock is held";

  // Belongs to another agent: a name is unique in the whole registry, not per owner.
  TestDataSet* twin = Keep(MakeDataSet(other.get(), "FIRST"));
  EXPECT_EQ(registry.Add(twin, kTestTimeout, &error), -2);
  EXPECT_EQ(error, 77);
  EXPECT_EQ(twin->lifeState, kLifeCreated) << "a refused data set is not started";
  // Gives 5 and not 77, because the life state is checked before the name.
  EXPECT_EQ(registry.Add(first, kTestTimeout, &error), -2) << "a started data set again";
  EXPECT_EQ(error, 5);
  TestDataSet* second = Registered("SECOND");
  EXPECT_EQ(registry.dataSets.count, 2);
  EXPECT_EQ(registry.dataSets.head, first);
  EXPECT_EQ(registry.dataSets.tail, second) << "kept in registration order";

  CLWDataSet* found = nullptr;
  EXPECT_EQ(registry.FindByName("FIRST", &found, kTestTimeout, &error), 1);
  EXPECT_EQ(found, first) << "the first of the name is kept";
  EXPECT_EQ(registry.FindById(second->entityId, &found, kTestTimeout, &error), 1);
  EXPECT_EQ(found, second);
  EXPECT_EQ(registry.Contains(second, kTestTimeout, &error), 1);
  // twin has the name of a registered data set but is not listed itself, so Contains must go by
  // the object and not by the name.
  EXPECT_EQ(registry.Contains(twin, kTestTimeout, &error), -2);
  EXPECT_EQ(error, 23);
  int32_t id = -7;
  EXPECT_EQ(registry.GetIdByName("SECOND", &id, kTestTimeout, &error), 1);
  EXPECT_EQ(id, second->entityId);

  // Removal hands the data set back halted, and halts it only after the lock was released.
  EXPECT_EQ(registry.RemoveById(first->entityId, &found, kTestTimeout, &error), 1);
  EXPECT_EQ(found, first);
  EXPECT_EQ(first->lifeState, kLifeCreated);
  // 0 rather than the initial -1 also proves that the halt did take place.
  EXPECT_EQ(first->holdsAtHalt, 0) << "a removed data set is halted outside the registry lock";
  EXPECT_EQ(registry.FindById(first->entityId, &found, kTestTimeout, &error), -2);
  // found still pointed at first before this look-up, so null shows that a failure clears it.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(error, 23);
  EXPECT_EQ(registry.Add(twin, kTestTimeout, &error), 1) << "the name is free again";
  EXPECT_EQ(registry.RemoveByName("SECOND", &found, kTestTimeout, &error), 1);
  EXPECT_EQ(found, second);
  EXPECT_EQ(second->lifeState, kLifeCreated);
  // Without an out-parameter the data set is still unlinked and halted; the caller then needs a
  // pointer of its own to delete it.
  EXPECT_EQ(registry.RemoveByName("FIRST", nullptr, kTestTimeout, &error), 1);
  EXPECT_EQ(twin->lifeState, kLifeCreated);
  EXPECT_TRUE(registry.dataSets.IsEmpty());
}

TEST_F(DataSetRegistryTest, LockByIdTimesOutWhileAnotherAgentHoldsTheDataSet) {
  TestDataSet* dataSet = Registered("SHARED");
  // An exclusive hold by another agent blocks shared and exclusive requests alike, so both rounds
  // of the loop must time out.
  ASSERT_EQ(dataSet->Lock(true, other.get(), kTestTimeout), 1);

  for (const bool exclusive : {false, true}) {
    // Starts as non-null, so that the null expected below can only come from the call.
    CLWDataSet* locked = dataSet;
    int error = -1;
    // kShortWait is no longer than one slice of the look-up, so the first pass uses up all the
    // time and its time-out result 0 is returned without a retry.
    EXPECT_EQ(
        registry.LockById(dataSet->entityId, owner.get(), exclusive, &locked, kShortWait, &error),
        0)
        << "the data-set lock result (time-out), exclusive " << exclusive;
    EXPECT_EQ(error, 18);
    EXPECT_EQ(locked, nullptr);
    locked = dataSet;
    EXPECT_EQ(registry.LockByName("SHARED", owner.get(), exclusive, &locked, kShortWait, &error),
              0);
    EXPECT_EQ(error, 18);
    EXPECT_EQ(locked, nullptr);
  }
  int32_t word = 0;
  int error = -1;
  // The same busy data set gives -2 here and not 0: a read does not pass on the lock result, only
  // error 18.
  EXPECT_EQ(
      registry.ReadById(dataSet->entityId, owner.get(), kWordChannel, &word, kShortWait, &error),
      -2);
  EXPECT_EQ(error, 18);

  // Until other lets go, the exclusive request below could not succeed.
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(other.get(), dataSet, nullptr, false), 1);
  CLWDataSet* locked = nullptr;
  ASSERT_EQ(registry.LockById(dataSet->entityId, owner.get(), true, &locked, kTestTimeout, &error),
            1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(locked, dataSet);
  EXPECT_EQ(dataSet->pWriter.load(), owner.get()) << "handed back locked for the caller";
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet, nullptr, false), 1);

  // The registry lock itself held elsewhere: every look-up gives up with 17.
  ASSERT_EQ(registry.lock.Lock(true, kTestTimeout), 1);
  // This thread holds the lock itself and still times out, so code that already has the registry
  // lock must not call a public look-up.
  EXPECT_EQ(registry.FindById(dataSet->entityId, &locked, kShortWait, &error), 0);
  EXPECT_EQ(error, 17);
  EXPECT_EQ(registry.LockById(dataSet->entityId, owner.get(), false, &locked, kShortWait, &error),
            0);
  EXPECT_EQ(error, 17);
  EXPECT_EQ(locked, nullptr);
  ASSERT_EQ(registry.lock.Unlock(), 1);
  // Works without the data set's lock; it also keeps the fixture's teardown from finding anything
  // left.
  EXPECT_EQ(registry.RemoveById(dataSet->entityId, nullptr, kTestTimeout, &error), 1);
}

// An agent that holds a data set and then adds another one is not kept waiting by a look-up
// that waits for the held data set: the look-up lets the registry's lock go while it waits.
TEST_F(DataSetRegistryTest, AHolderAddsAnotherDataSetWhileALookUpWaitsForTheHeldOne) {
  TestDataSet* held = Registered("STORE");
  // Held as other, while the look-up below asks as owner, so the look-up has to wait.
  ASSERT_EQ(held->Lock(true, other.get(), kTestTimeout), 1);
  // -3 is not a result the registry returns, so it marks a look-up that has not finished.
  std::atomic<int> looked{-3};
  std::thread lookUp([&] {
    CLWDataSet* locked = nullptr;
    int error = 0;
    const int result = registry.LockByName("STORE", owner.get(), false, &locked, kTestTimeout,
                                           &error);
    // Given back before the result is published, so no hold is left once the thread is joined.
    if (result == 1) CLWDataSet::UnlockAndNotify(owner.get(), locked, nullptr, false);
    looked = result;
  });
  // The look-up is given the time to wait for the data set (only then can the fault show; the
  // outcome holds in either order).
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  TestDataSet* added = Keep(MakeDataSet(other.get(), "ADDED"));
  int error = -1;
  // Half the look-up's time-out is the point of the test. A look-up that kept the shared registry
  // lock for its whole wait would outlast this Add, which needs the lock exclusively, and Add
  // would fail with error 17.
  EXPECT_EQ(registry.Add(added, kTestTimeout / 2, &error), 1) << "error " << error;
  // Released only after the Add, so the look-up cannot have ended its wait early and made the Add
  // succeed for that reason.
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(other.get(), held, nullptr, false), 1);
  lookUp.join();
  EXPECT_EQ(looked.load(), 1) << "the look-up had the data set once it was let go";
}

TEST_F(DataSetRegistryTest, ReadByIdReadsOneChannelAndReleasesTheDataSet) {
  TestDataSet* dataSet = Registered("VALUES");
  const int32_t value = 4711;
  ASSERT_EQ(dataSet->Lock(true, owner.get(), kTestTimeout), 1);
  // Writing needs the exclusive hold taken above; the registry offers a single-call read but no
  // such write.
  ASSERT_EQ(dataSet->WriteLocked(owner.get(), kWordChannel, &value), 1);
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), dataSet, nullptr, false), 1);

  int32_t word = 0;
  int error = -1;
  ASSERT_EQ(
      registry.ReadById(dataSet->entityId, other.get(), kWordChannel, &word, kTestTimeout, &error),
      1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(word, value);
  int32_t holders = -1;
  ASSERT_EQ(dataSet->GetHolderCount(kTestTimeout, &holders), 1);
  // A hold left behind would block the next exclusive request for this data set.
  EXPECT_EQ(holders, 0) << "the read gives its hold back";

  // destination is a flag, not a pointer, so the loop can choose between the address of word and
  // null.
  struct Case {
    const char* what;
    int32_t id;
    LWDataSetChannel channel;
    bool destination;
    int error;
  };
  // The first two rows fail before any lock is taken, the third in the search, the last two in the
  // read itself. The registry catches no exceptions, so the throwing channel must come back from
  // the data set as an ordinary failure.
  const Case cases[] = {
      {"negative id", -1, kWordChannel, true, 13},
      {"no destination", dataSet->entityId, kWordChannel, false, 13},
      {"unknown id", 987654, kWordChannel, true, 23},
      {"channel not served", dataSet->entityId, 99, true, 75},
      {"channel throws", dataSet->entityId, kThrowingChannel, true, 75},
  };
  for (const Case& c : cases) {
    // Set anew for each row, so that a number from the row before cannot pass for this one's.
    error = -1;
    EXPECT_EQ(registry.ReadById(c.id, other.get(), c.channel, c.destination ? &word : nullptr,
                                kTestTimeout, &error),
              -2)
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  ASSERT_EQ(dataSet->GetHolderCount(kTestTimeout, &holders), 1);
  EXPECT_EQ(holders, 0) << "a failed read gives its hold back too";
  EXPECT_EQ(registry.ReadAbsResource(other.get(), &word, kTestTimeout, &error), -2);
  EXPECT_EQ(error, 23) << "no resource-management data set registered";
  EXPECT_EQ(registry.RemoveById(dataSet->entityId, nullptr, kTestTimeout, &error), 1);
}

TEST_F(DataSetRegistryTest, BadInputIsRefusedWithItsErrorNumber) {
  TestDataSet* dataSet = Registered("PRESENT");
  // Never passed through Create, so its life state is not the one that Add requires.
  TestDataSet empty;
  CLWDataSet* out = nullptr;
  int32_t id = 0;

  struct Case {
    const char* what;
    int result;
    int error;
    int expectedResult;
    int expectedError;
  };
  // One variable per call, since all 18 calls are made while the table is built and each error has
  // to be kept apart. The -1 also shows where a call wrote no number at all.
  int e[18];
  for (int& x : e) x = -1;
  // Items in braces are evaluated from left to right, so e[0] is read after the call that sets it.
  // Swapping the two columns would record the old value.
  const Case cases[] = {
      {"add null", registry.Add(nullptr, kTestTimeout, &e[0]), e[0], -2, 5},
      {"add not created", registry.Add(&empty, kTestTimeout, &e[1]), e[1], -2, 5},
      {"remove negative id", registry.RemoveById(-1, &out, kTestTimeout, &e[2]), e[2], -2, 5},
      {"remove unknown id", registry.RemoveById(987654, &out, kTestTimeout, &e[3]), e[3], -2, 23},
      {"remove null name", registry.RemoveByName(nullptr, &out, kTestTimeout, &e[4]), e[4], -2, 5},
      {"remove empty name", registry.RemoveByName("", &out, kTestTimeout, &e[5]), e[5], -2, 5},
      {"remove unknown name", registry.RemoveByName("NOPE", &out, kTestTimeout, &e[6]), e[6], -2,
       23},
      {"find negative id", registry.FindById(-1, &out, kTestTimeout, &e[7]), e[7], -2, 5},
      {"find without out", registry.FindById(dataSet->entityId, nullptr, kTestTimeout, &e[8]), e[8],
       -2, 5},
      {"find null name", registry.FindByName(nullptr, &out, kTestTimeout, &e[9]), e[9], -2, 5},
      {"find unknown name", registry.FindByName("NOPE", &out, kTestTimeout, &e[10]), e[10], -2, 23},
      {"contains null", registry.Contains(nullptr, kTestTimeout, &e[11]), e[11], -2, 5},
      {"id of unknown name", registry.GetIdByName("NOPE", &id, kTestTimeout, &e[12]), e[12], -2,
       23},
      {"id without out", registry.GetIdByName("PRESENT", nullptr, kTestTimeout, &e[13]), e[13], -2,
       5},
      {"lock negative id", registry.LockById(-1, owner.get(), false, &out, kTestTimeout, &e[14]),
       e[14], -2, 5},
      {"lock unknown id", registry.LockById(987654, owner.get(), false, &out, kTestTimeout, &e[15]),
       e[15], -2, 23},
      {"lock null name",
       registry.LockByName(nullptr, owner.get(), false, &out, kTestTimeout, &e[16]), e[16], -2, 5},
      // Absent by name: -2 and no error number.
      {"lock unknown name",
       registry.LockByName("NOPE", owner.get(), false, &out, kTestTimeout, &e[17]), e[17], -2, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, c.expectedResult) << c.what;
    EXPECT_EQ(c.error, c.expectedError) << c.what;
  }
  EXPECT_EQ(out, nullptr);
  // id started at 0, so the unknown name did write its -1; the call without an out-parameter could
  // not.
  EXPECT_EQ(id, -1);
  EXPECT_EQ(registry.dataSets.count, 1) << "nothing refused changed the list";

  SLWDataSetRegistry broken;
  // Stands for a registry whose lock could not be created. The real lock exists and is closed as
  // usual by the destructor.
  broken.bInitialised = 0;
  int error = -1;
  // The arguments are valid, which leaves the missing initialisation as the only reason to refuse.
  EXPECT_EQ(broken.Add(dataSet, kTestTimeout, &error), -2);
  EXPECT_EQ(error, 10);
  EXPECT_EQ(broken.FindById(dataSet->entityId, &out, kTestTimeout, &error), -2);
  EXPECT_EQ(error, 10);
  EXPECT_EQ(registry.RemoveById(dataSet->entityId, nullptr, kTestTimeout, &error), 1);
}

TEST_F(DataSetRegistryTest, ConcurrentOwnersRegisterFindAndRemoveTheirDataSets) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  // Created here and not in the threads, because Keep and the vector behind it have no lock.
  std::vector<TestDataSet*> mine;
  for (int i = 0; i < kThreads; ++i) {
    const std::string name = "CONCURRENT_" + std::to_string(i);
    mine.push_back(Keep(MakeDataSet(owner.get(), name.c_str())));
  }
  // A waiter that is released by another thread gets the data set.
  TestDataSet* held = Registered("HELD");
  ASSERT_EQ(held->Lock(true, other.get(), kTestTimeout), 1);
  int waiterResult = -9;
  // The waiter may ask before or after the release further down; the result is 1 in both cases, so
  // no sleep is needed.
  std::thread waiter([&] {
    CLWDataSet* locked = nullptr;
    int error = -1;
    waiterResult =
        registry.LockById(held->entityId, owner.get(), false, &locked, kTestTimeout, &error);
    // Has to give its shared hold back, or the data set would still be locked when it is removed
    // at the end.
    if (waiterResult == 1) CLWDataSet::UnlockAndNotify(owner.get(), held, nullptr, false);
  });

  std::vector<std::thread> threads;
  // Each thread writes only its own element and the main thread reads after the joins, so plain
  // ints are enough.
  std::vector<int> failures(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      TestDataSet* dataSet = mine[i];
      // Every round registers the same object again. That works because removal halts it back to
      // kLifeCreated, the state Add asks for; in all there are 4 * 50 = 200 registrations.
      for (int round = 0; round < kRounds; ++round) {
        int error = -1;
        CLWDataSet* found = nullptr;
        if (registry.Add(dataSet, kTestTimeout, &error) != 1) ++failures[i];
        if (registry.FindById(dataSet->entityId, &found, kTestTimeout, &error) != 1 ||
            found != dataSet) {
          ++failures[i];
        }
        int32_t word = 0;
        // The four threads read as the same agent, each from its own data set.
        if (registry.ReadById(dataSet->entityId, other.get(), kWordChannel, &word, kTestTimeout,
                              &error) != 1) {
          ++failures[i];
        }
        if (registry.RemoveByName(dataSet->name, &found, kTestTimeout, &error) != 1 ||
            found != dataSet) {
          ++failures[i];
        }
      }
    });
  }
  // Done while the threads are at work, so the waiting look-up competes with their exclusive
  // requests for the registry lock.
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(other.get(), held, nullptr, false), 1);
  for (std::thread& thread : threads) thread.join();
  waiter.join();
  EXPECT_EQ(waiterResult, 1) << "the waiter got the data set once it was released";
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(failures[i], 0) << "owner " << i;
  int error = -1;
  EXPECT_EQ(registry.RemoveById(held->entityId, nullptr, kTestTimeout, &error), 1);
  EXPECT_TRUE(registry.dataSets.IsEmpty());
}

// A data set that tells when it is deleted.
class CountedDataSet : public TestDataSet {
 public:
  // The counter must outlive the data set, as the destructor writes through this pointer.
  explicit CountedDataSet(int* deletions) : deletions_(deletions) {}
  ~CountedDataSet() override { ++*deletions_; }

 private:
  int* deletions_;
};

TEST_F(DataSetRegistryTest, TeardownDeletesTheDataSetsStillRegistered) {
  int deletions = 0;
  {
    // A registry of its own, whose lifetime ends with the inner block, so the deletions are
    // complete before they are counted.
    SLWDataSetRegistry local;
    for (const char* name : {"LEFT_OVER_A", "LEFT_OVER_B"}) {
      // A plain new and no Keep: the registry's destructor deletes what is still listed, and a
      // second owner would delete it twice.
      auto* dataSet = new CountedDataSet(&deletions);
      CLWDataSetCreateParam param;
      param.SetName(name);
      param.entityId = nextId++;
      param.core = &core;
      param.pOwner = owner.get();
      ASSERT_EQ(dataSet->Create(&param), 1) << "error " << param.error;
      int error = -1;
      // Both have to be registered, since the registry only deletes data sets that are in its
      // list.
      ASSERT_EQ(local.Add(dataSet, kTestTimeout, &error), 1) << "error " << error;
    }
  }
  EXPECT_EQ(deletions, 2);
}

// An owner registers its own data sets when it starts and takes them out when it stops; the
// registry connected through the runtime access holds nothing afterwards.
TEST_F(DataSetRegistryTest, AnOwnersDataSetsLeaveTheRegistryWhenItStops) {
  lw::RuntimeRegistryAccess access{&core};
  SLWAgentLinks links;
  ASSERT_EQ(links.Init(owner.get()), 1);
  int error = 0;
  // Released from the unique_ptr, so the fixture holds no claim to them; from here they belong
  // with links.
  auto* own = MakeDataSet(owner.get(), "OWN_A").release();
  auto* more = MakeDataSet(owner.get(), "OWN_B").release();
  ASSERT_EQ(links.Connect(&error, own, nullptr, kLinkPlain), 1);
  ASSERT_EQ(links.Connect(&error, more, nullptr, kLinkPlain), 1);

  // A single call registers both connected data sets, which the count of 2 confirms.
  ASSERT_EQ(links.RegisterOwnDataSets(&error), 1) << "error " << error;
  EXPECT_EQ(registry.dataSets.count, 2);
  CLWDataSet* found = nullptr;
  EXPECT_EQ(registry.FindByName("OWN_B", &found, kTestTimeout, &error), 1);
  EXPECT_EQ(found, more);
  EXPECT_EQ(own->lifeState, kLifeStarted);

  EXPECT_EQ(links.UnregisterOwnDataSets(kTestTimeout), 1);
  EXPECT_TRUE(registry.dataSets.IsEmpty());
  // Unregistering halts the data sets without deleting them, so their fields can still be read
  // here.
  EXPECT_EQ(own->lifeState, kLifeCreated);
  EXPECT_EQ(more->lifeState, kLifeCreated);
  EXPECT_EQ(registry.FindById(own->entityId, &found, kTestTimeout, &error), -2);
  EXPECT_EQ(error, 23);
  links.Clear();
}

// An owner deleted while it is still started is halted by its destructor: its data set leaves
// the registry and drops its subscribers (message 57), so nothing keeps a pointer to it.
TEST_F(DataSetRegistryTest, AStartedOwnerDeletedWithoutAStopTakesItsDataSetsAlong) {
  lw::RuntimeRegistryAccess access{&core};
  auto doomed = MakeAgent("DOOMED");
  auto reader = MakeAgent("READER");
  // The reader's links are separate from the links of the agent to be deleted, so the subscription
  // outlives that agent.
  int error = 0;
  auto* own = MakeDataSet(doomed.get(), "DOOMED_OWN").release();
  ASSERT_EQ(doomed->links.Connect(&error, own, nullptr, kLinkPlain), 1) << "error " << error;
  ASSERT_EQ(doomed->links.RegisterOwnDataSets(&error), 1) << "error " << error;
  SLWAgentLinks readerLinks;
  ASSERT_EQ(readerLinks.Init(reader.get()), 1);
  CLWInterOb* link = Subscribe(readerLinks, own, kChangeOwnerWrote);
  ASSERT_NE(link, nullptr);
  ASSERT_EQ(own->vSubscribers.count, 1);
  // The closing message is looked for by this id, which ties it to this one subscription.
  const int32_t linkId = link->entityId;
  // Takes out what subscribing may have queued, so the single message counted below comes from the
  // deletion.
  TakeMessages(reader.get(), 0, 0);

  // No Unregister call comes first: the agent's destructor alone has to do it. own is not used
  // after this line, and the look-up goes by name.
  doomed.reset();
  CLWDataSet* found = nullptr;
  EXPECT_EQ(registry.FindByName("DOOMED_OWN", &found, kTestTimeout, &error), -2);
  EXPECT_EQ(error, 23);
  EXPECT_TRUE(registry.dataSets.IsEmpty());
  EXPECT_EQ(TakeMessages(reader.get(), AM_DATASET_CLOSED, linkId), 1);
  // The link itself survives, as it belongs to the reader; only its pointer to the data set is
  // gone.
  EXPECT_EQ(link->GetDataSet(), nullptr) << "the subscriber no longer points at the data set";
  readerLinks.Clear();
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
