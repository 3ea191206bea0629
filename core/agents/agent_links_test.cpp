/*
 * Drives the link bookkeeping directly, without an agent loop: the fixture binds it to one agent,
 * while a second agent supplies two data sets to link to. The tests connect links, take them
 * through start, activation and halt, and drop them singly, by agent or together with their data
 * set. After a step they read the counts, states and error numbers that the bookkeeping leaves
 * behind. The fixture clears the links before the data sets they point to are destroyed.
 */
#include "core/agents/agent_links.h"

#include <gtest/gtest.h>

#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement::testing {
namespace {

class AgentLinks : public DataSetTest {
 protected:
  void SetUp() override {
    agent = MakeAgent("AGENT");
    producer = MakeAgent("PRODUCER");
    first = MakeDataSet(producer.get(), "FIRST");
    second = MakeDataSet(producer.get(), "SECOND");
    links.Init(agent.get());
  }
  void TearDown() override { links.Clear(); }

  std::unique_ptr<TestAgent> agent;
  std::unique_ptr<TestAgent> producer;
  std::unique_ptr<TestDataSet> first;
  std::unique_ptr<TestDataSet> second;
  SLWAgentLinks links;
};

TEST_F(AgentLinks, ConnectRefusesDuplicatesAndBadInput) {
  int error = 0;
  SLWAgentLinks unbound;
  EXPECT_EQ(unbound.Connect(&error, first.get(), nullptr, kLinkPlain), 0);
  EXPECT_EQ(error, 12);

  ASSERT_EQ(links.Connect(&error, first.get(), nullptr, kLinkPlain), 1);
  EXPECT_EQ(links.Connect(&error, first.get(), nullptr, kLinkPlain), -1);
  EXPECT_EQ(error, 77);
  EXPECT_EQ(links.links.Count(), 1);
  EXPECT_EQ(links.Connect(&error, nullptr, nullptr, kLinkPlain), -1);
  EXPECT_EQ(error, 5);

  SLWNotifyParam badReserved;
  badReserved.reserved = 2;
  EXPECT_EQ(links.Connect(&error, second.get(), &badReserved, kLinkPlain), -1);
  EXPECT_EQ(error, 13);

  // Constructed but not created, so it is not live: 11, as opposed to 5 for no data set at all.
  auto empty = std::make_unique<TestDataSet>();
  EXPECT_EQ(links.Connect(&error, empty.get(), nullptr, kLinkPlain), -1);
  EXPECT_EQ(error, 11);

  CLWInterOb* link = links.links.head;
  EXPECT_STREQ(link->name, "FIRST");
  EXPECT_EQ(links.FindLinkById(link->entityId), link);
  EXPECT_EQ(links.FindLinkById(-1), nullptr);
}

TEST_F(AgentLinks, OwnDataSetsAndOwnerAgentsAreRecordedOnce) {
  int error = 0;
  ASSERT_EQ(links.Connect(&error, first.get(), nullptr, kLinkPlain), 1);
  ASSERT_EQ(links.Connect(&error, second.get(), nullptr, kLinkPlain), 1);
  EXPECT_EQ(links.ownerAgents.count, 1) << "one owner however many of its data sets";
  EXPECT_EQ(links.ownDataSets.count, 0);

  auto* own = MakeDataSet(agent.get(), "OWN").release();  // the links own it from now on
  // Connecting to a data set of the bound agent itself also enters it in ownDataSets, which stayed
  // empty for the two foreign ones.
  ASSERT_EQ(links.Connect(&error, own, nullptr, kLinkTimed), 1);
  EXPECT_EQ(links.FindOwnDataSetByName("OWN"), own);
  EXPECT_EQ(links.FindOwnDataSetById(own->entityId), own);

  // Removing one of two links keeps the owner agent, removing the last forgets it.
  CLWInterOb* link = links.links.head;
  ASSERT_EQ(links.RemoveLink(&link, kTestTimeout, &error), 1);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(links.ownerAgents.count, 1);
  // The new head is the remaining link to a PRODUCER data set; the link to OWN stays listed but
  // does not count for ownerAgents.
  link = links.links.head;
  ASSERT_EQ(links.RemoveLink(&link, kTestTimeout, &error), 1);
  EXPECT_EQ(links.ownerAgents.count, 0);
  EXPECT_EQ(links.RemoveLink(&link, kTestTimeout, &error), 0);
  EXPECT_EQ(error, 5);
}

TEST_F(AgentLinks, LinksStartActivateAndHaltTogether) {
  int error = 0;
  ASSERT_EQ(first->Start(nullptr), 1);
  ASSERT_EQ(links.Connect(&error, first.get(), nullptr, kLinkPlain), 1);
  ASSERT_EQ(links.Connect(&error, second.get(), nullptr, kLinkPlain), 1);  // not started
  // Starting accepts SECOND although it is not started; activating does not, and that one failing
  // link takes FIRST back to held as well.
  ASSERT_EQ(links.StartLinks(&error), 1);
  EXPECT_EQ(first->vSubscribers.count, 1);
  EXPECT_EQ(links.ActivateLinks(&error), -1) << "a data set that is not started";
  EXPECT_EQ(error, 58);
  EXPECT_EQ(links.links.head->activity, kAccessHeld) << "every link deactivated again";

  ASSERT_EQ(second->Start(nullptr), 1);
  EXPECT_EQ(links.ActivateLinks(&error), 1);
  EXPECT_EQ(links.links.head->activity, kAccessIdle);
  EXPECT_EQ(links.HaltLinks(kTestTimeout), 1);
  EXPECT_EQ(first->vSubscribers.count, 0);
  EXPECT_EQ(links.links.head->lifeState, kLifeCreated);
}

TEST_F(AgentLinks, OwnDataSetsAreStartedAndHaltedWithoutARegistry) {
  int error = 0;
  auto* own = MakeDataSet(agent.get(), "OWN").release();
  ASSERT_EQ(links.Connect(&error, own, nullptr, kLinkTimed), 1);
  // Precondition of the test: with a registry installed, the calls below would go through it
  // instead of starting and halting OWN directly.
  ASSERT_EQ(lw::GetDataSetRegistryAccess(), nullptr);
  ASSERT_EQ(links.RegisterOwnDataSets(&error), 1);
  EXPECT_EQ(own->lifeState, kLifeStarted);
  EXPECT_EQ(links.UnregisterOwnDataSets(kTestTimeout), 1);
  EXPECT_EQ(own->lifeState, kLifeCreated);
  // Deletes OWN, whose id is read before the call; own must not be followed afterwards.
  EXPECT_EQ(links.DestroyDataSet(own->entityId, kTestTimeout, &error), 1);
  EXPECT_EQ(links.FindOwnDataSetByName("OWN"), nullptr);
  EXPECT_EQ(links.links.Count(), 0) << "the owner's link went with its data set";
  EXPECT_EQ(links.DestroyDataSet(12345, kTestTimeout, &error), -1);
  EXPECT_EQ(error, 23);
}

TEST_F(AgentLinks, UnsubscribeAndForgetAgentDropTheLinksToThatAgentsDataSets) {
  int error = 0;
  // These locals are destroyed before TearDown clears the links, so the link to THIRD has to be
  // dropped within the test.
  auto other = MakeAgent("OTHER");
  auto third = MakeDataSet(other.get(), "THIRD");
  ASSERT_EQ(links.Connect(&error, first.get(), nullptr, kLinkPlain), 1);
  ASSERT_EQ(links.Connect(&error, second.get(), nullptr, kLinkPlain), 1);
  ASSERT_EQ(links.Connect(&error, third.get(), nullptr, kLinkPlain), 1);
  EXPECT_EQ(links.Unsubscribe(other.get(), kTestTimeout), 1);
  EXPECT_EQ(links.links.Count(), 2);
  EXPECT_EQ(links.Unsubscribe(other.get(), kTestTimeout), 1) << "nothing linked any more";
  EXPECT_EQ(links.ForgetAgent(agent.get(), kTestTimeout), 0) << "never the owner itself";
  // Both links to PRODUCER go in one call: the count runs 3, 2 after OTHER, then 0.
  EXPECT_EQ(links.ForgetAgent(producer.get(), kTestTimeout), 1);
  EXPECT_EQ(links.links.Count(), 0);
  EXPECT_EQ(links.ownerAgents.count, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
