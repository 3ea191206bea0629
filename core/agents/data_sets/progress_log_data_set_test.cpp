// The progress-log data set: its catalogue line and single channel, the address handed out, the
// owner-only copy in (a deep copy the source may outlive), clearing, and what release and halt
// leave.
#include "core/agents/data_sets/progress_log_data_set.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::TestAgent;

// Gives each test an owner, a second agent that does not own the data set, and the data set
// created for that owner. The members are built in declaration order, so owner must stay above
// dataSet.
class ProgressLogDataSetTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("SA_NetCalib");
  std::unique_ptr<TestAgent> other = MakeAgent("IDLE");
  std::unique_ptr<CLWDS_BehaviourProgressLog> dataSet =
      MakeDataSet<CLWDS_BehaviourProgressLog>(owner.get(), "SA_NetCalib_PROGRESSLOG");

  // A tree of row 3 of table 2 with its second node current.
  static std::unique_ptr<lw::SLWBehaviourLog> MakeTree() {
    // The kind is set before the nodes are built, and the step table is fetched for the same
    // number 2, so tree and table agree.
    auto tree = std::make_unique<lw::SLWBehaviourLog>();
    EXPECT_EQ(lw::SetBehaviourLogKind(tree.get(), 2), 1);
    const lw::SLWStepTable table = lw::GetStepTable(2);
    lw::SLWStepNode* top = nullptr;
    EXPECT_EQ(lw::BuildStepNode(tree.get(), &top, 3, &table, -1), 1);
    // Points current at a node inside the tree, which lets the copy test see whether that pointer
    // is moved over to the copy's own node.
    tree->current = tree->nodes.GetAt(1);
    return tree;
  }

  int Write(const lw::SLWBehaviourLog* tree, CLWAgent* writer) {
    // The channel expects a pointer to a tree pointer, so the address of the parameter is passed.
    // A null tree therefore still arrives as a non-null source.
    return dataSet->WriteChannel(kChannelProgressLog, &tree, writer);
  }
};

TEST_F(ProgressLogDataSetTest, ClassNumberAndChannelsNotServedAnswerMinusOne) {
  const SLWDataSetClassInfo* info = FindDataSetClass(dataSet->type);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->className, "CLWDS_BehaviourProgressLog");
  // Room and alignment for a pointer-sized result, in case a channel did write into it.
  alignas(8) uint8_t buffer[64] = {};
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (channel == kChannelProgressLog) continue;
    EXPECT_EQ(dataSet->ReadChannel(channel, buffer, owner.get()), -1) << "read " << channel;
    EXPECT_EQ(dataSet->WriteChannel(channel, buffer, owner.get()), -1) << "write " << channel;
  }
  // Even the served channel refuses a null destination.
  EXPECT_EQ(dataSet->ReadChannel(kChannelProgressLog, nullptr, owner.get()), -1);
}

TEST_F(ProgressLogDataSetTest, ReadingHandsOutTheTreeItself) {
  lw::SLWBehaviourLog* address = nullptr;
  // The reader here is not the owner: ownership restricts writing, not reading.
  ASSERT_EQ(dataSet->ReadChannel(kChannelProgressLog, &address, other.get()), 1);
  EXPECT_EQ(address, &dataSet->log);
}

TEST_F(ProgressLogDataSetTest, TheOwnerCopiesATreeInThatOutlivesItsSource) {
  auto source = MakeTree();
  const int32_t count = source->nodes.count;
  ASSERT_GT(count, 1);
  // A write by another agent answers 0, not -1, and the next line checks that the tree stayed
  // empty.
  EXPECT_EQ(Write(source.get(), other.get()), 0);
  EXPECT_EQ(dataSet->log.nodes.count, 0);
  ASSERT_EQ(Write(source.get(), owner.get()), 1);
  const uint32_t tick = source->tick;
  // The source is destroyed before the copy is looked at, so the checks below run on a tree that
  // has to stand alone.
  source.reset();
  const lw::SLWBehaviourLog& log = dataSet->log;
  EXPECT_EQ(log.kind, 2);
  EXPECT_EQ(log.tick, tick);
  ASSERT_EQ(log.nodes.count, count);
  // The copied current must be the node at the same position in the copy, not the address of the
  // source's node.
  EXPECT_EQ(log.current, log.nodes.GetAt(1));
  // Tells whether a node belongs to the copy by comparing addresses, so a parent pointer left
  // aimed at the source tree is found.
  auto inCopy = [&](const lw::SLWStepNode* node) {
    for (int32_t i = 0; i < log.nodes.count; ++i) {
      if (log.nodes.GetAt(i) == node) return true;
    }
    return false;
  };
  for (int32_t i = 0; i < log.nodes.count; ++i) {
    const lw::SLWStepNode* node = log.nodes.GetAt(i);
    if (node->parent != nullptr) {
      EXPECT_TRUE(inCopy(node->parent)) << i;
    }
  }
  // Writing the tree onto itself keeps it.
  EXPECT_EQ(Write(&dataSet->log, owner.get()), 1);
  // An assignment that cleared its target first would have lost the nodes here.
  EXPECT_EQ(dataSet->log.nodes.count, count);
}

TEST_F(ProgressLogDataSetTest, NoTreeOrNoSourceClearsAndReleaseClearsButHaltKeeps) {
  auto source = MakeTree();
  ASSERT_EQ(Write(source.get(), owner.get()), 1);
  // Here the source is valid but the tree pointer in it is null; further down the source itself is
  // null. Both must clear the tree.
  EXPECT_EQ(Write(nullptr, owner.get()), 1);
  EXPECT_EQ(dataSet->log.nodes.count, 0);
  EXPECT_EQ(dataSet->log.kind, 0);
  EXPECT_EQ(dataSet->log.current, nullptr);

  ASSERT_EQ(Write(source.get(), owner.get()), 1);
  EXPECT_EQ(dataSet->WriteChannel(kChannelProgressLog, nullptr, owner.get()), 1);
  EXPECT_EQ(dataSet->log.nodes.count, 0);

  ASSERT_EQ(Write(source.get(), owner.get()), 1);
  // Halt comes before release on the same filled tree, so the kept nodes and the later clearing
  // are seen on one copy.
  EXPECT_EQ(dataSet->OnHalt(0), 1);
  EXPECT_EQ(dataSet->log.nodes.count, source->nodes.count);
  EXPECT_EQ(dataSet->OnRelease(), 1);
  EXPECT_EQ(dataSet->log.nodes.count, 0);
  EXPECT_EQ(dataSet->log.kind, 0);
}

TEST_F(ProgressLogDataSetTest, ExhaustedMemoryGivesMinusOneAndAnEmptyTree) {
  auto source = MakeTree();
  int result = 0;
  {
    // The inner scope limits the failing allocations to the write, so the expectations below can
    // allocate again.
    lw::testing_support::ScopedAllocationFailure failing;
    result = Write(source.get(), owner.get());
  }
  EXPECT_EQ(result, -1);
  // A failed copy must not leave part of a tree behind, nor a current node.
  EXPECT_EQ(dataSet->log.nodes.count, 0);
  EXPECT_EQ(dataSet->log.current, nullptr);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
