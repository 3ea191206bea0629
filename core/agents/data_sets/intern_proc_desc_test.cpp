// The process-description data set: catalogue number, served channels, posted descriptions taken
// once by their agent, the owner's registered list, dropping an agent, bad input.
#include "core/agents/data_sets/intern_proc_desc.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::ResourceParam;
using lw::SLWResourceParam;
using lw::SLWResourceParamList;
using testing::DataSetTest;
using testing::TestAgent;

// A description for agent with a marker in its delay and one entry per marker value.
SLWResourceParam* MakeDesc(int32_t agent, int32_t delay, int32_t entryCount = 1) {
  // The caller owns the node. Delay 100 with two entries gives the uids 100 and 101, so a copy can
  // be traced to its source by either value.
  auto* node = new SLWResourceParam();
  node->fixed.bUsed = 1;
  node->fixed.uidPipe = agent;
  node->fixed.tmDelay = delay;
  for (int32_t i = 0; i < entryCount; ++i) {
    ResourceParam* entry = node->entries.AddNew();
    lw::InitResourceParamEntry(entry);
    entry->bUsed = 1;
    entry->uid = delay + i;
  }
  return node;
}

class InternProcDescTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("IDLE");
  std::unique_ptr<TestAgent> agentA = MakeAgent("SA_A");
  std::unique_ptr<TestAgent> agentB = MakeAgent("SA_B");
  // Declared after the agents and therefore destroyed before them, while the owner it was created
  // with still exists.
  CLWDS_InternProcDesc procDesc;

  void SetUp() override {
    CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner.get(), kDataSetNameInternProcDesc);
    ASSERT_EQ(procDesc.Create(&param), 1) << "error " << param.error;
  }

  // The nodes pass to a local list that ends with the call, so whatever the tests find in posted
  // afterwards is the data set's own copy.
  int Post(std::initializer_list<SLWResourceParam*> nodes) {
    SLWResourceParamList list;
    for (SLWResourceParam* n : nodes) list.PushBack(n);
    return procDesc.WriteChannel(kChannelPostProcDescs, &list, owner.get());
  }
  // The reader decides which description is taken; out needs no agent number beforehand.
  int Take(CLWAgent* reader, SLWResourceParam* out) {
    return procDesc.ReadChannel(kChannelPostedProcDesc, out, reader);
  }
};

TEST_F(InternProcDescTest, HasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  const SLWDataSetClassInfo* info = FindDataSetClass(procDesc.type);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(procDesc.type, 10);
  EXPECT_STREQ(info->className, "CLWDS_InternProcDesc");
  EXPECT_STREQ(info->registeredName, "MANAGE_INTERN_PROCDESC");
  // Channels served in one direction only, such as 149 for reads and 150 for writes, are left out
  // of the loop in both directions.
  const std::set<LWDataSetChannel> served = {117, 121, 149, 150, 151, 152, 153};
  // Served channels would cast this buffer to a list, a description or an agent, which zeroed
  // bytes are not; the loop must skip them.
  alignas(8) uint8_t buffer[4096] = {};
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (served.count(channel) != 0) continue;
    EXPECT_EQ(procDesc.ReadChannel(channel, buffer, owner.get()), -1) << "read " << channel;
    EXPECT_EQ(procDesc.WriteChannel(channel, buffer, owner.get()), -1) << "write " << channel;
  }
}

TEST_F(InternProcDescTest, NewNodeHasTheClearedFixedPartAndCopiesDeeply) {
  SLWResourceParam empty;
  EXPECT_EQ(empty.fixed.uidPipe, -1);
  EXPECT_EQ(empty.fixed.iRunWord1, 0);
  // The cleared state is not all zero bytes: this word starts at 4 and the agent number at -1.
  EXPECT_EQ(empty.fixed.iRunWord2, 4);
  EXPECT_EQ(empty.fixed.iRunIndex, -1);
  EXPECT_EQ(empty.dataSize, 660);
  EXPECT_EQ(empty.entries.elementSize, 1056);

  std::unique_ptr<SLWResourceParam> source(MakeDesc(7, 100, 2));
  SLWResourceParam copy;
  ASSERT_EQ(SLWResourceParam::Assign(source.get(), &copy), 1);
  // Changed after the copy: shared entry storage would show 555 in the copy as well.
  source->entries[0].uid = 555;
  EXPECT_EQ(copy.fixed.uidPipe, 7);
  ASSERT_EQ(copy.entries.count, 2);
  EXPECT_EQ(copy.entries[0].uid, 100) << "the entries are copied, not shared";
  // Assigning from no source resets the target to the state of a new node, so nothing of agent 7
  // is left behind.
  ASSERT_EQ(SLWResourceParam::Assign(nullptr, &copy), 1);
  EXPECT_EQ(copy.entries.count, 0);
  EXPECT_EQ(copy.fixed.uidPipe, -1);
  EXPECT_EQ(copy.fixed.iRunWord2, 4);
}

TEST_F(InternProcDescTest, PostedDescriptionIsTakenOnceByItsAgent) {
  EXPECT_EQ(Post({MakeDesc(agentA->entityId, 100), MakeDesc(agentB->entityId, 200)}), 1);
  // A second post for A replaces A's description; one for a new agent is appended.
  EXPECT_EQ(Post({MakeDesc(agentA->entityId, 300, 3), MakeDesc(99, 400)}), 1);
  // A with delay 300, B with 200 and agent 99 with 400: the second post merged into the list and
  // did not replace it.
  EXPECT_EQ(procDesc.posted.count, 3);

  SLWResourceParam out;
  EXPECT_EQ(Take(agentA.get(), &out), 1);
  EXPECT_EQ(out.fixed.tmDelay, 300);
  // Three entries where the first post had one: the entries were replaced together with the fixed
  // part.
  EXPECT_EQ(out.entries.count, 3);
  EXPECT_EQ(Take(agentA.get(), &out), 0) << "the second read finds nothing";
  EXPECT_EQ(Take(agentB.get(), &out), 1);
  EXPECT_EQ(out.fixed.tmDelay, 200);
  // Agent 99's description remains, as nobody has read under that number.
  EXPECT_EQ(procDesc.posted.count, 1);

  // An empty list and a missing one differ: the first answers 0 and changes nothing, the second
  // clears.
  EXPECT_EQ(Post({}), 0) << "an empty list";
  EXPECT_EQ(procDesc.WriteChannel(kChannelPostProcDescs, nullptr, agentA.get()), 1);
  EXPECT_TRUE(procDesc.posted.IsEmpty()) << "no source clears the posted list";
}

TEST_F(InternProcDescTest, RegisteredDescriptionsAreTheOwners) {
  std::unique_ptr<SLWResourceParam> a(MakeDesc(agentA->entityId, 10));
  std::unique_ptr<SLWResourceParam> a2(MakeDesc(agentA->entityId, 20));
  std::unique_ptr<SLWResourceParam> b(MakeDesc(agentB->entityId, 30));
  EXPECT_EQ(procDesc.WriteChannel(kChannelRegisteredProcDesc, a.get(), agentA.get()), 1);
  EXPECT_EQ(procDesc.WriteChannel(kChannelRegisteredProcDesc, b.get(), agentB.get()), 1);
  // Same agent number as the first write, so A's node is updated in place and stays at the head,
  // which the check on the head's delay further down relies on.
  EXPECT_EQ(procDesc.WriteChannel(kChannelRegisteredProcDesc, a2.get(), agentA.get()), 1);
  ASSERT_EQ(procDesc.registered.count, 2);

  SLWResourceParam out;
  out.fixed.uidPipe = agentA->entityId;
  // The refused read leaves out untouched, so its agent number still serves for the owner's read
  // that follows.
  EXPECT_EQ(procDesc.ReadChannel(kChannelRegisteredProcDesc, &out, agentA.get()), 0)
      << "owner only";
  EXPECT_EQ(procDesc.ReadChannel(kChannelRegisteredProcDesc, &out, owner.get()), 1);
  EXPECT_EQ(out.fixed.tmDelay, 20);
  // A successful read overwrites all of out, the number included, so each query sets it anew. -1
  // is turned down without a search, while 12345 is searched for and not found.
  out.fixed.uidPipe = -1;
  EXPECT_EQ(procDesc.ReadChannel(kChannelRegisteredProcDesc, &out, owner.get()), 0);
  out.fixed.uidPipe = 12345;
  EXPECT_EQ(procDesc.ReadChannel(kChannelRegisteredProcDesc, &out, owner.get()), 0);

  SLWResourceParamList* address = nullptr;
  // Unlike the two other registered reads, this one is open to an agent that is not the owner, and
  // it copies no nodes.
  EXPECT_EQ(procDesc.ReadChannel(kChannelRegisteredProcDescsAddress, &address, agentB.get()), 1);
  EXPECT_EQ(address, &procDesc.registered);

  // Channel 152: the owner takes the list (it is emptied) and writes a deep copy back.
  SLWResourceParamList taken;
  EXPECT_EQ(procDesc.ReadChannel(kChannelRegisteredProcDescs, &taken, agentA.get()), 0);
  EXPECT_EQ(procDesc.ReadChannel(kChannelRegisteredProcDescs, &taken, owner.get()), 1);
  // Both nodes are still there to take, so the refused read before it did not empty the list.
  EXPECT_EQ(taken.count, 2);
  EXPECT_TRUE(procDesc.registered.IsEmpty());
  EXPECT_EQ(procDesc.WriteChannel(kChannelRegisteredProcDescs, &taken, agentA.get()), 0);
  EXPECT_EQ(procDesc.WriteChannel(kChannelRegisteredProcDescs, &taken, owner.get()), 1);
  // Changes the caller's node after the write; the registered one must keep the 20 that came from
  // a2.
  taken.head->fixed.tmDelay = -5;
  ASSERT_EQ(procDesc.registered.count, 2);
  EXPECT_EQ(procDesc.registered.head->fixed.tmDelay, 20) << "a copy, not the caller's nodes";
  EXPECT_EQ(procDesc.WriteChannel(kChannelRegisteredProcDescs, nullptr, owner.get()), 1);
  EXPECT_TRUE(procDesc.registered.IsEmpty());
}

TEST_F(InternProcDescTest, DroppingAnAgentRemovesItsDescriptionsFromBothLists) {
  Post({MakeDesc(agentA->entityId, 1), MakeDesc(agentB->entityId, 2)});
  std::unique_ptr<SLWResourceParam> a(MakeDesc(agentA->entityId, 3));
  procDesc.WriteChannel(kChannelRegisteredProcDesc, a.get(), owner.get());
  // Had this refused call removed anything, the owner's call after it would find less to drop and
  // the counts would not tell who did it.
  EXPECT_EQ(procDesc.WriteChannel(kChannelDropAgent, agentA.get(), agentB.get()), 0)
      << "owner only";
  EXPECT_EQ(procDesc.WriteChannel(kChannelDropAgent, agentA.get(), owner.get()), 1);
  // B's posted description is the one left; the drop goes by agent number and spares the others.
  EXPECT_EQ(procDesc.posted.count, 1);
  EXPECT_TRUE(procDesc.registered.IsEmpty());
  EXPECT_EQ(procDesc.WriteChannel(kChannelDropAgent, nullptr, owner.get()), 0);
}

TEST_F(InternProcDescTest, StatusWordAndRelease) {
  // Any value other than 0 will do, so that the check after OnRelease proves a reset.
  const int32_t value = 0x5;
  int32_t status = -1;
  EXPECT_EQ(procDesc.WriteChannel(kChannelStatus, &value, agentA.get()), 0);
  EXPECT_EQ(procDesc.WriteChannel(kChannelStatus, &value, owner.get()), 1);
  EXPECT_EQ(procDesc.ReadChannel(kChannelStatus, &status, agentA.get()), 1);
  EXPECT_EQ(status, 5);
  // One description goes into each list before the release, otherwise the emptiness checks would
  // hold without it.
  Post({MakeDesc(agentA->entityId, 1)});
  std::unique_ptr<SLWResourceParam> a(MakeDesc(agentA->entityId, 3));
  procDesc.WriteChannel(kChannelRegisteredProcDesc, a.get(), owner.get());
  procDesc.OnRelease();
  EXPECT_TRUE(procDesc.posted.IsEmpty());
  EXPECT_TRUE(procDesc.registered.IsEmpty());
  EXPECT_EQ(procDesc.fStatus, 0);
}

TEST_F(InternProcDescTest, BadInputGivesTheChannelCodes) {
  Post({MakeDesc(agentA->entityId, 1)});
  // Reads as the owner, because 151 and 152 test ownership before the destination and would answer
  // 0 to anyone else. Channel 150 is absent as it has no read side.
  for (LWDataSetChannel channel : {117, 149, 151, 152, 153}) {
    EXPECT_EQ(procDesc.ReadChannel(channel, nullptr, owner.get()), -1) << "read " << channel;
  }
  EXPECT_EQ(procDesc.WriteChannel(kChannelRegisteredProcDesc, nullptr, owner.get()), -1);
  SLWResourceParam out;
  EXPECT_EQ(Take(nullptr, &out), 0) << "no reader, no description";
  EXPECT_EQ(procDesc.posted.count, 1) << "the posted description stays";

  // A destination whose entries have another element size cannot take the copy: -1, kept.
  out.entries.elementSize = 4;
  // The description matches the reader, so the -1 comes from the copy, and the count after it
  // shows that removal waits for a successful one.
  EXPECT_EQ(Take(agentA.get(), &out), -1);
  EXPECT_EQ(procDesc.posted.count, 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
