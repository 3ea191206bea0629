#include "core/runtime/records/step_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/records/gui_ctrl_data_test_support.h"

namespace lw {
namespace {

std::u16string NameOf(const char16_t (&name)[72]) {
  size_t n = 0;
  while (n < 72 && name[n] != 0) ++n;
  return std::u16string(name, n);
}

std::vector<SLWStepNode*> Nodes(const SLWBehaviourLog& tree) {
  std::vector<SLWStepNode*> nodes;
  for (SLWStepNode* n = tree.nodes.head; n != nullptr; n = n->next) nodes.push_back(n);
  return nodes;
}

// A tree of the given kind holding the build of each listed row of table 2 to depth -1.
struct Tree : SLWBehaviourLog {
  explicit Tree(int32_t treeKind, std::initializer_list<int32_t> rows = {3}) {
    EXPECT_EQ(SetBehaviourLogKind(this, treeKind), 1);
    const SLWStepTable table = GetStepTable(2);
    for (int32_t row : rows) {
      SLWStepNode* out = nullptr;
      EXPECT_EQ(BuildStepNode(this, &out, row, &table, -1), 1);
    }
  }
  SLWStepNode* At(int32_t i) const { return nodes.GetAt(i); }
};

TEST(StepTree, BuiltInTablesAndTheirTopRows) {
  struct Case {
    int32_t t;
    int32_t rows;
    int32_t top;
  };
  for (const Case& c : {Case{1, 2, 2}, Case{2, 12, 6}, Case{3, 12, 6}}) {
    const SLWStepTable table = GetStepTable(c.t);
    ASSERT_NE(table.rows, nullptr) << c.t;
    EXPECT_EQ(table.rowCount, c.rows) << c.t;
    EXPECT_EQ(table.topRowCount, c.top) << c.t;
  }
  EXPECT_EQ(GetStepTable(2).rows[5].childCount, -1);
  EXPECT_EQ(GetStepTable(3).rows[3].kind, 1);
  for (int32_t t : {0, 4, -1, -2147483647 - 1}) EXPECT_EQ(GetStepTable(t).rows, nullptr) << t;
}

TEST(StepTree, RowThreeOfTableTwoGivesFiveNodes) {
  SLWBehaviourLog tree;
  ASSERT_EQ(SetBehaviourLogKind(&tree, 2), 1);
  const SLWStepTable table = GetStepTable(2);
  SLWStepNode* out = nullptr;
  ASSERT_EQ(BuildStepNode(&tree, &out, 3, &table, -1), 1);
  const std::vector<SLWStepNode*> n = Nodes(tree);
  ASSERT_EQ(n.size(), 5u);
  ASSERT_EQ(tree.nodes.count, 5);
  EXPECT_EQ(out, n[0]);
  struct Want {
    int32_t kind, depth, tableKind, tableIndex, parent, root, children;
  };
  const Want want[] = {{2, 0, 2, 3, -1, -1, 2},
                       {0, 1, 2, 4, 0, 0, 0},
                       {1, 1, 2, 5, 0, 0, 2},
                       {0, 2, 1, 0, 2, 0, 0},
                       {0, 2, 1, 1, 2, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(n[i]->id, i);
    EXPECT_EQ(n[i]->kind, want[i].kind);
    EXPECT_EQ(n[i]->depth, want[i].depth);
    EXPECT_EQ(n[i]->tableKind, want[i].tableKind);
    EXPECT_EQ(n[i]->tableIndex, want[i].tableIndex);
    EXPECT_EQ(n[i]->parent, want[i].parent < 0 ? nullptr : n[want[i].parent]);
    EXPECT_EQ(n[i]->root, want[i].root < 0 ? nullptr : n[want[i].root]);
    ASSERT_EQ(n[i]->children.count, want[i].children);
    EXPECT_EQ(n[i]->tAttach, -1);
    EXPECT_EQ(n[i]->onPath | n[i]->expanded | n[i]->spare, 0);
    EXPECT_EQ(NameOf(n[i]->name), want[i].kind == 2 ? u" ... " : u"");
  }
  EXPECT_EQ(n[0]->children[0], n[1]);
  EXPECT_EQ(n[0]->children[1], n[2]);
  EXPECT_EQ(n[2]->children[0], n[3]);
  EXPECT_EQ(n[2]->children[1], n[4]);
  EXPECT_EQ(tree.current, nullptr);

  // A second build appends and renumbers the whole list.
  ASSERT_EQ(BuildStepNode(&tree, &out, 6, &table, 1), 1);
  ASSERT_EQ(tree.nodes.count, 10);
  EXPECT_EQ(out->id, 5);
  EXPECT_EQ(tree.nodes.GetAt(9)->id, 9);
  EXPECT_EQ(tree.nodes.GetAt(9)->tableIndex, 10);
}

TEST(StepTree, BuildDepthLimitsTheExpansion) {
  struct Case {
    int32_t row, depth, nodes;
  };
  for (const Case& c : {Case{3, 0, 1}, Case{3, 1, 3}, Case{3, 2, 5}, Case{6, -1, 5},
                        Case{11, -1, 1}, Case{5, 1, 3}}) {
    SLWBehaviourLog tree;
    SetBehaviourLogKind(&tree, 3);
    const SLWStepTable table = GetStepTable(2);
    SLWStepNode* out = nullptr;
    EXPECT_EQ(BuildStepNode(&tree, &out, c.row, &table, c.depth), 1) << c.row << " " << c.depth;
    EXPECT_EQ(tree.nodes.count, c.nodes) << c.row << " " << c.depth;
    EXPECT_EQ(out, tree.nodes.head);
    EXPECT_EQ(out->tableKind, 3);
  }
}

TEST(StepTree, BuildRefusals) {
  const SLWStepTable table = GetStepTable(2);
  const SLWStepTable none{};
  struct Case {
    const char* what;
    int32_t treeKind;
    int32_t row;
    const SLWStepTable* table;
  };
  for (const Case& c : {Case{"tree kind 0", 0, 3, &table}, Case{"tree kind 4", 4, 3, &table},
                        Case{"tree kind -1", -1, 3, &table}, Case{"no table", 2, 3, nullptr},
                        Case{"table without rows", 2, 0, &none}, Case{"row -1", 2, -1, &table},
                        Case{"row past the end", 2, 12, &table}}) {
    SLWBehaviourLog tree;
    tree.kind = c.treeKind;
    SLWStepNode dummy;
    SLWStepNode* out = &dummy;
    EXPECT_EQ(BuildStepNode(&tree, &out, c.row, c.table, -1), 0) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    EXPECT_EQ(tree.nodes.count, 0) << c.what;
  }
  SLWBehaviourLog tree;
  SetBehaviourLogKind(&tree, 2);
  EXPECT_EQ(BuildStepNode(&tree, nullptr, 3, &table, -1), 0);
  EXPECT_EQ(tree.nodes.count, 0);

  // A scheduler's own table whose rows promise children past its end, or take them from a table
  // that does not exist: the row's node stays, its children are refused, nothing is read past
  // the table (exactly sized for the address sanitizer).
  const std::vector<SLWStepTableRow> tooFew = {{0, 0, 0}, {0, 3, 1}, {1, 0, 0}};
  const std::vector<SLWStepTableRow> noTable = {{0, -4, 1}, {0, -2147483647 - 1, 1}};
  const SLWStepTable own1{tooFew.data(), 3, 2};
  const SLWStepTable own2{noTable.data(), 2, 2};
  struct Bad {
    const SLWStepTable* table;
    int32_t row;
  };
  for (const Bad& b : {Bad{&own1, 1}, Bad{&own2, 0}, Bad{&own2, 1}}) {
    SLWBehaviourLog t;
    SetBehaviourLogKind(&t, 2);
    SLWStepNode* out = nullptr;
    EXPECT_EQ(BuildStepNode(&t, &out, b.row, b.table, -1), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(t.nodes.count, 1);
    EXPECT_EQ(out->children.count, 0);
  }
}

TEST(StepTree, TreeKindClearAndNodeReset) {
  SLWBehaviourLog tree;
  EXPECT_EQ(tree.kind, 0);
  EXPECT_EQ(tree.current, nullptr);
  EXPECT_EQ(tree.headerSize, 12);
  for (int32_t kind : {4, 5, 2147483647}) EXPECT_EQ(SetBehaviourLogKind(&tree, kind), 0) << kind;
  EXPECT_EQ(tree.kind, 0);
  EXPECT_EQ(SetBehaviourLogKind(&tree, 3), 1);
  EXPECT_EQ(tree.kind, 3);

  Tree built(2);
  SelectStepNode(built.At(3), &built);
  SLWBehaviourLog::Clear(&built);
  EXPECT_EQ(built.nodes.count, 0);
  EXPECT_EQ(built.nodes.head, nullptr);
  EXPECT_EQ(built.kind | static_cast<int32_t>(built.tick), 0);
  EXPECT_EQ(built.current, nullptr);

  SLWStepNode node;
  EXPECT_EQ(node.payloadSize, 196);
  EXPECT_EQ(node.tAttach, -1);
  EXPECT_EQ(node.children.count, 0);
  node.kind = 5;
  node.fAttach = 1;
  node.tAttach = 15;
  node.name[0] = u'x';
  node.parent = &node;
  node.ClearPayload();
  EXPECT_EQ(node.kind | node.fAttach, 0);
  EXPECT_EQ(node.tAttach, -1);
  EXPECT_EQ(node.name[0], 0);
  EXPECT_EQ(node.parent, nullptr);
}

TEST(StepTree, NodeStateMarksAndCollapses) {
  Tree tree(2);
  SLWStepNode* top = tree.At(0);
  SLWStepNode* sideChild = tree.At(1);
  SLWStepNode* mid = tree.At(2);
  SLWStepNode* leaf = tree.At(3);

  SetStepNodeState(1, leaf, &tree, 1);
  EXPECT_EQ(tree.current, leaf);
  EXPECT_EQ(leaf->onPath, 1);
  EXPECT_EQ(leaf->expanded, 0);
  for (SLWStepNode* a : {mid, top}) EXPECT_EQ(a->onPath + a->expanded, 2);
  EXPECT_EQ(sideChild->onPath, 0);

  // Without ancestors only the node changes.
  SetStepNodeState(0, leaf, &tree, 0);
  EXPECT_EQ(leaf->onPath, 0);
  EXPECT_EQ(tree.current, leaf);
  for (SLWStepNode* a : {mid, top}) EXPECT_EQ(a->onPath + a->expanded, 2);

  // Switching off an expanded node collapses every child on the path, recursively; children
  // off the path keep their marks.
  leaf->onPath = 1;
  sideChild->expanded = 7;
  SetStepNodeState(0, top, &tree, 0);
  EXPECT_EQ(top->onPath + top->expanded, 0);
  EXPECT_EQ(mid->onPath + mid->expanded, 0);
  EXPECT_EQ(leaf->onPath, 0);
  EXPECT_EQ(sideChild->expanded, 7);

  // An unexpanded node switched off keeps its children's marks.
  leaf->onPath = 1;
  SetStepNodeState(0, mid, &tree, 0);
  EXPECT_EQ(leaf->onPath, 1);
}

TEST(StepTree, SelectStepNodeAndSiblingMoves) {
  Tree tree(2);
  SLWStepNode* top = tree.At(0);
  SLWStepNode* mid = tree.At(2);
  SLWStepNode* leafA = tree.At(3);
  SLWStepNode* leafB = tree.At(4);

  SLWStepNode foreign;
  EXPECT_EQ(SelectStepNode(&foreign, &tree), 0);
  EXPECT_EQ(SelectStepNode(nullptr, &tree), 0);
  EXPECT_EQ(tree.current, nullptr);

  ASSERT_EQ(SelectStepNode(leafA, &tree), 1);
  EXPECT_EQ(tree.current, leafA);
  EXPECT_EQ(mid->onPath + mid->expanded + top->onPath + top->expanded, 4);

  // A sibling by index: the old node goes off, the shared parent's marks stay as they were.
  mid->expanded = 7;
  top->expanded = 7;
  ASSERT_EQ(SelectStepByIndex(1, 1, &tree), 1);
  EXPECT_EQ(tree.current, leafB);
  EXPECT_EQ(leafA->onPath, 0);
  EXPECT_EQ(leafB->onPath, 1);
  EXPECT_EQ(mid->expanded, 7);
  EXPECT_EQ(top->expanded, 7);
  EXPECT_EQ(SelectStepByIndex(1, 1, &tree), 0);  // already current

  // Another parent: the old path goes off and the new one on.
  ASSERT_EQ(SelectStepByIndex(4, 2, &tree), 1);
  EXPECT_EQ(tree.current, tree.At(1));
  EXPECT_EQ(leafB->onPath, 0);
  EXPECT_EQ(mid->onPath + mid->expanded, 0);
  EXPECT_EQ(top->onPath + top->expanded, 2);

  // SelectStepNode switches with ancestors even between siblings.
  top->expanded = 7;
  ASSERT_EQ(SelectStepNode(mid, &tree), 1);
  EXPECT_EQ(tree.current, mid);
  EXPECT_EQ(tree.At(1)->onPath, 0);
  EXPECT_EQ(mid->onPath, 1);
  EXPECT_EQ(mid->expanded, 0);
  EXPECT_EQ(top->onPath, 1);
  EXPECT_EQ(top->expanded, 1);
}

TEST(StepTree, SelectStepByIndexRefusals) {
  Tree tree(2);
  struct Case {
    int32_t row, tableKind;
  };
  for (const Case& c : {Case{1, 0}, Case{1, 4}, Case{1, -1}, Case{-1, 1}, Case{7, 1}, Case{0, 2}}) {
    EXPECT_EQ(SelectStepByIndex(c.row, c.tableKind, &tree), 0) << c.row << " " << c.tableKind;
  }
  EXPECT_EQ(tree.current, nullptr);
  // A node with its spare word set is passed over.
  tree.At(3)->spare = 1;
  EXPECT_EQ(SelectStepByIndex(0, 1, &tree), 0);
  SLWBehaviourLog empty;
  EXPECT_EQ(SelectStepByIndex(0, 1, &empty), 0);
  EXPECT_EQ(SelectNextStep(&empty), 0);
  EXPECT_EQ(SelectNextInList(&empty), 0);
  EXPECT_EQ(SelectStepByAttachment(&tree, &empty), 0);
}

TEST(StepTree, SelectNextStepFollowsTheTableKindOneRun) {
  // Nodes 0-2 of table kind 2, 3-4 of table kind 1 (rows of table 1), 5-9 of table kind 2.
  Tree tree(2, {3, 6});
  ASSERT_EQ(tree.nodes.count, 10);
  ASSERT_EQ(SelectNextStep(&tree), 1);  // no current node: the first of table kind 1
  EXPECT_EQ(tree.current, tree.At(3));
  EXPECT_EQ(SelectNextStep(&tree), 0);  // already the first of its run
  ASSERT_EQ(SelectStepNode(tree.At(4), &tree), 1);
  ASSERT_EQ(SelectNextStep(&tree), 1);  // back to the start of the run
  EXPECT_EQ(tree.current, tree.At(3));
  ASSERT_EQ(SelectStepNode(tree.At(1), &tree), 1);
  ASSERT_EQ(SelectNextStep(&tree), 1);  // the first later node of table kind 1
  EXPECT_EQ(tree.current, tree.At(3));
  ASSERT_EQ(SelectStepNode(tree.At(5), &tree), 1);
  EXPECT_EQ(SelectNextStep(&tree), 0);  // none later
  EXPECT_EQ(tree.current, tree.At(5));

  // A run that starts at the head has no node before it: no move.
  Tree headRun(2);
  for (SLWStepNode* n : Nodes(headRun)) n->tableKind = 1;
  ASSERT_EQ(SelectStepNode(headRun.At(2), &headRun), 1);
  EXPECT_EQ(SelectNextStep(&headRun), 0);
  EXPECT_EQ(headRun.current, headRun.At(2));

  // Tree kind 1 always goes to the first node.
  Tree kindOne(1);
  ASSERT_EQ(SelectStepNode(kindOne.At(4), &kindOne), 1);
  ASSERT_EQ(SelectNextStep(&kindOne), 1);
  EXPECT_EQ(kindOne.current, kindOne.At(0));
  EXPECT_EQ(SelectNextStep(&kindOne), 0);
}

TEST(StepTree, SelectStepByAttachment) {
  Tree tree(2, {3, 6});
  int remoteCore = 0;
  int other = 0;
  SLWStepNode* target = tree.At(7);
  target->fAttach = 3;
  target->tAttach = kStepAttachRemoteCore;
  target->attachment = &remoteCore;
  // Look-alikes before it that miss one condition each.
  tree.At(5)->fAttach = 2;
  tree.At(5)->tAttach = kStepAttachRemoteCore;
  tree.At(5)->attachment = &remoteCore;
  tree.At(6)->fAttach = 1;
  tree.At(6)->tAttach = 14;
  tree.At(6)->attachment = &remoteCore;
  EXPECT_EQ(SelectStepByAttachment(nullptr, &tree), 0);
  EXPECT_EQ(SelectStepByAttachment(&other, &tree), 0);
  ASSERT_EQ(SelectStepByAttachment(&remoteCore, &tree), 1);
  EXPECT_EQ(tree.current, target);
  EXPECT_EQ(tree.At(5)->onPath + tree.At(5)->expanded, 2);  // its parent, switched on
  EXPECT_EQ(SelectStepByAttachment(&remoteCore, &tree), 0);
}

TEST(StepTree, SelectNextInListWalksAndEndsSwitchedOff) {
  Tree tree(2);
  ASSERT_EQ(SelectNextInList(&tree), 1);  // nothing current: the first node
  EXPECT_EQ(tree.current, tree.At(0));
  EXPECT_EQ(tree.At(0)->onPath, 1);
  for (int i = 1; i < 5; ++i) {
    ASSERT_EQ(SelectNextInList(&tree), 1);
    EXPECT_EQ(tree.current, tree.At(i));
    EXPECT_EQ(tree.At(i - 1)->onPath, i - 1 == 0 || i - 1 == 2 ? 1 : 0) << i;
  }
  // At the last node: it goes off with its ancestors, nothing is selected, still 1.
  ASSERT_EQ(SelectNextInList(&tree), 1);
  for (SLWStepNode* n : Nodes(tree)) EXPECT_EQ(n->onPath + n->expanded, 0) << n->id;
}

TEST(StepTree, AssignKeepsCurrentPositionAndOwnLinks) {
  auto source = std::make_unique<Tree>(2, std::initializer_list<int32_t>{3, 6});
  ASSERT_EQ(SelectStepNode(source->At(4), source.get()), 1);
  source->At(4)->name[0] = u'A';
  SLWBehaviourLog copy;
  {
    // A copy over a longer tree: surplus nodes go.
    Tree longer(3, {6, 6, 6});
    ASSERT_EQ(SLWBehaviourLog::Assign(&copy, &longer), 1);
    EXPECT_EQ(copy.nodes.count, 15);
  }
  ASSERT_EQ(SLWBehaviourLog::Assign(&copy, source.get()), 1);
  EXPECT_EQ(copy.kind, 2);
  EXPECT_EQ(copy.tick, source->tick);
  ASSERT_EQ(copy.nodes.count, 10);
  EXPECT_EQ(copy.current, copy.nodes.GetAt(4));
  EXPECT_EQ(copy.current->name[0], u'A');
  const std::vector<SLWStepNode*> n = Nodes(copy);
  for (SLWStepNode* node : n) {
    EXPECT_NE(node, source->At(node->id));
  }
  EXPECT_EQ(n[4]->parent, n[2]);
  EXPECT_EQ(n[4]->root, n[0]);
  EXPECT_EQ(n[2]->children[1], n[4]);
  EXPECT_EQ(n[5]->children[3], n[9]);

  // The copy stands on its own once the source is gone.
  source.reset();
  ASSERT_EQ(SelectStepByIndex(0, 1, &copy), 1);
  EXPECT_EQ(n[2]->expanded, 1);
  ASSERT_EQ(SelectStepNode(n[9], &copy), 1);
  EXPECT_EQ(n[2]->onPath + n[2]->expanded + n[0]->onPath, 0);
  EXPECT_EQ(n[5]->onPath, 1);

  // Without a current node the copy has none; a null source clears.
  Tree plain(3);
  ASSERT_EQ(SLWBehaviourLog::Assign(&copy, &plain), 1);
  EXPECT_EQ(copy.current, nullptr);
  EXPECT_EQ(copy.kind, 3);
  ASSERT_EQ(SLWBehaviourLog::Assign(&copy, nullptr), 1);
  EXPECT_EQ(copy.nodes.count, 0);
  EXPECT_EQ(copy.kind, 0);
  EXPECT_EQ(SLWBehaviourLog::Assign(&copy, &copy), 1);
}

using Block = testing::CtrlBlock;

TEST(StepTree, ToCtrlDataWritesOneItemPerNode) {
  Tree tree(2);
  ASSERT_EQ(SelectStepNode(tree.At(3), &tree), 1);
  tree.At(3)->spare = 9;
  tree.At(3)->name[71] = u'z';  // a name filled to its last unit
  Block block(kGUICtrlTypeStepTree);
  ASSERT_EQ(block.initSize, 16u);
  // A work buffer too short for the items is replaced, not written past.
  const uint8_t few[10] = {};
  block.SetWork(few, sizeof(few));
  ASSERT_EQ(BehaviourLogToCtrlData(&block, &tree), 1);
  const auto init = block.Init<SLWUMA_StepTreeInit>();
  EXPECT_EQ(init.kind, 2);
  EXPECT_EQ(init.tick, tree.tick);
  EXPECT_EQ(init.currentId, 3);
  EXPECT_EQ(init.nodeCount, 5);
  ASSERT_EQ(block.workSize, 5u * 188u);
  struct Want {
    int32_t kind, onPath, expanded, parent, root, children;
  };
  const Want want[] = {{2, 1, 1, -1, -1, 2},
                       {0, 0, 0, 0, 0, 0},
                       {1, 1, 1, 0, 0, 2},
                       {0, 1, 0, 2, 0, 0},
                       {0, 0, 0, 2, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    SLWUMA_StepNodeItem item;
    std::memcpy(&item, block.workBuffer + i * 188, sizeof(item));
    EXPECT_EQ(item.id, i);
    EXPECT_EQ(item.kind, want[i].kind);
    EXPECT_EQ(item.onPath, want[i].onPath);
    EXPECT_EQ(item.expanded, want[i].expanded);
    EXPECT_EQ(item.parentId, want[i].parent);
    EXPECT_EQ(item.rootId, want[i].root);
    EXPECT_EQ(item.childCount, want[i].children);
    EXPECT_EQ(item.depth, tree.At(i)->depth);
    EXPECT_EQ(item.tableKind, tree.At(i)->tableKind);
    EXPECT_EQ(item.tableIndex, tree.At(i)->tableIndex);
    EXPECT_EQ(std::memcmp(item.name, tree.At(i)->name, sizeof(item.name)), 0);
  }
  SLWUMA_StepNodeItem third;
  std::memcpy(&third, block.workBuffer + 3 * 188, sizeof(third));
  EXPECT_EQ(third.spare, 9);
  EXPECT_EQ(third.name[71], u'z');

  // A smaller tree keeps the larger buffer; an empty tree frees it.
  SLWBehaviourLog one;
  SetBehaviourLogKind(&one, 3);
  SLWStepNode* out = nullptr;
  const SLWStepTable table = GetStepTable(3);
  ASSERT_EQ(BuildStepNode(&one, &out, 0, &table, 0), 1);
  ASSERT_EQ(BehaviourLogToCtrlData(&block, &one), 1);
  EXPECT_EQ(block.Init<SLWUMA_StepTreeInit>().currentId, -1);
  EXPECT_EQ(block.Init<SLWUMA_StepTreeInit>().nodeCount, 1);
  EXPECT_EQ(block.workSize, 5u * 188u);
  SLWBehaviourLog empty;
  ASSERT_EQ(BehaviourLogToCtrlData(&block, &empty), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);
  EXPECT_EQ(block.Init<SLWUMA_StepTreeInit>().nodeCount, 0);
}

TEST(StepTree, ToCtrlDataRefusals) {
  Tree tree(2);
  EXPECT_EQ(BehaviourLogToCtrlData(nullptr, &tree), 0);
  Block noInit;
  noInit.type = kGUICtrlTypeStepTree;
  EXPECT_EQ(BehaviourLogToCtrlData(&noInit, &tree), 0);
  Block ok(kGUICtrlTypeStepTree);
  EXPECT_EQ(BehaviourLogToCtrlData(&ok, nullptr), 0);
  Block wrong(37);
  EXPECT_EQ(BehaviourLogToCtrlData(&wrong, &tree), -1);
  EXPECT_EQ(wrong.workBuffer, nullptr);
  // An init buffer shorter than the four words: refused, nothing written past it.
  Block shortInit(kGUICtrlTypeStepTree);
  shortInit.ShortenInit(12);
  EXPECT_EQ(BehaviourLogToCtrlData(&shortInit, &tree), -1);
  EXPECT_EQ(shortInit.workBuffer, nullptr);
}

}  // namespace
}  // namespace lw
