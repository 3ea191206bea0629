/*
 * Builds a tree of steps from static row tables, moves the current step through it and flattens it
 * for the front end. The tree's list holds the nodes in build order, while parent, root and child
 * pointers lay the hierarchy over the same nodes. A tree needs a kind from 1 to 3 before
 * BuildStepNode accepts it; building appends nodes and renumbers the list. The selection functions
 * differ in how they find a target, but all of them change the marks through SetStepNodeState.
 * Export refers to nodes by id, so it relies on that numbering.
 */
#include "core/runtime/records/step_tree.h"

#include <cstring>
#include <new>
#include <unordered_map>

#include "core/runtime/records/gui_converters.h"
#include "platform/os/clock.h"

namespace lw {

namespace {

constexpr SLWStepTableRow kTable1[] = {{0, 0, 0}, {0, 0, 0}};
// Row 3 owns rows 4 and 5, row 5 takes its children from table 1, and row 6 owns rows 7 to 10.
// Moving a row therefore means checking the counts of the rows before it.
constexpr SLWStepTableRow kTable2[] = {{0, 0, 0}, {0, 0, 0},  {0, 0, 0}, {0, 2, 2},
                                       {1, 0, 0}, {1, -1, 1}, {0, 4, 1}, {1, 0, 0},
                                       {1, 0, 0}, {1, 0, 0},  {1, 0, 0}, {0, 0, 0}};
constexpr SLWStepTableRow kTable3[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 2, 1},
                                       {1, 0, 0}, {1, 0, 0}, {0, 4, 1}, {1, 0, 0},
                                       {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}};

template <size_t N>
constexpr SLWStepTable MakeTable(const SLWStepTableRow (&rows)[N]) {
  // Counts the rows whose child flag is 0: for kTable2 these are rows 0, 1, 2, 3, 6 and 11, so top
  // is 6.
  int32_t top = 0;
  for (const SLWStepTableRow& row : rows) top += row.bChildRow == 0 ? 1 : 0;
  return SLWStepTable{rows, static_cast<int32_t>(N), top};
}

constexpr char16_t kPlaceholderName[] = u" ... ";

bool IsTreeKind(int32_t kind) {
  // The unsigned subtraction turns 0 and negative kinds into huge values, so one comparison checks
  // both ends: 0 becomes 4294967295, which is not below 3.
  return static_cast<uint32_t>(kind) - 1 < kStepTableCount;
}

// A fresh node for row index of a table of the given table kind; null when memory runs out.
SLWStepNode* NewRowNode(const SLWStepTableRow& row, int32_t index, int32_t tableKind) {
  // The new node is in no list yet, so the caller must link it or delete it. Its id stays 0 until
  // Renumber runs.
  SLWStepNode* node = new (std::nothrow) SLWStepNode();
  if (node == nullptr) return nullptr;
  node->kind = row.kind;
  node->tableKind = tableKind;
  node->tableIndex = index;
  if (row.kind == kStepKindPlaceholder) {
    std::memcpy(node->name, kPlaceholderName, sizeof(kPlaceholderName));
  }
  return node;
}

// Adds the children of node (built from row index of table, of table kind tableKind) down to
// depth levels. 1; 0 when memory runs out or the rows lie outside their table.
int ExpandStepNode(SLWBehaviourLog* tree, SLWStepNode* node, const SLWStepTable& table,
                   int32_t index, int32_t tableKind, int32_t depth) {
  const int32_t childCount = table.rows[index].childCount;
  // A depth of -1 only moves further from 0 and so never stops the descent. It still ends, because
  // child rows lie behind their parent and the built-in tables link only to table 1, which has no
  // children.
  if (depth == 0 || childCount == 0) return 1;
  SLWStepTable childTable = table;
  int32_t first = index + 1;
  int32_t n = childCount;
  int32_t childTableKind = tableKind;
  if (childCount < 0) {
    // The negation is done in 64 bits because -INT32_MIN does not fit in 32. A number above 3
    // becomes table 0, which has no rows and ends in the refusal below.
    const int32_t t = -static_cast<int64_t>(childCount) > kStepTableCount ? 0 : -childCount;
    childTable = GetStepTable(t);
    if (childTable.rows == nullptr) return 0;
    // For row 5 of table 2 the count is -1, so the children are rows 0 and 1 of table 1, and they
    // carry table kind 1.
    first = 0;
    n = childTable.topRowCount;
    childTableKind = t;
  }
  // Added in 64 bits so that a huge child count cannot wrap around and pass the check.
  if (static_cast<int64_t>(first) + n > childTable.rowCount) return 0;
  // A top node has a null root, so its direct children take the node itself as root and deeper
  // ones inherit it.
  SLWStepNode* root = node->root != nullptr ? node->root : node;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t childIndex = first + k;
    const SLWStepTableRow& row = childTable.rows[childIndex];
    SLWStepNode* child = NewRowNode(row, childIndex, childTableKind);
    if (child == nullptr) return 0;
    child->depth = node->depth + 1;
    child->parent = node;
    child->root = root;
    int joined = 0;
    try {
      joined = node->children.PushBack(child);
    } catch (const std::bad_alloc&) {
      joined = 0;
    }
    if (joined != 1) {
      // The child has not reached the tree's list yet, so clearing the tree would not free it.
      delete child;
      return 0;
    }
    // Joining the list before the descent puts a node ahead of its own children, and those ahead
    // of its next sibling.
    tree->nodes.PushBack(child);
    if (row.childCount != 0 &&
        ExpandStepNode(tree, child, childTable, childIndex, childTableKind, depth - 1) != 1) {
      return 0;
    }
  }
  return 1;
}

// Walks the whole list, so an id equals the node's position, counted from 0.
void Renumber(SLWBehaviourLog* tree) {
  int32_t id = 0;
  for (SLWStepNode* n = tree->nodes.head; n != nullptr; n = n->next) n->id = id++;
}

void Collapse(SLWStepNode* node) {
  node->expanded = 0;
  for (SLWStepNode* child : node->children) {
    // Follows only children on the path; a child off the path keeps its expanded mark and its
    // subtree is not visited.
    if (child != nullptr && child->onPath != 0) {
      child->onPath = 0;
      Collapse(child);
    }
  }
}

// The step all selection moves share.
int SelectTarget(SLWBehaviourLog* tree, SLWStepNode* target) {
  if (target == nullptr || target == tree->current) return 0;
  SLWStepNode* current = tree->current;
  // Siblings share all their ancestors, whose marks can then stay as they are. Without a current
  // node the ancestors still have to be marked.
  const bool parentChanged = current == nullptr || target->parent != current->parent;
  // The old node must be switched off first: in the other order, clearing its ancestors would also
  // unmark those it shares with the target.
  if (current != nullptr) SetStepNodeState(0, current, tree, parentChanged ? 1 : 0);
  SetStepNodeState(1, target, tree, parentChanged ? 1 : 0);
  return 1;
}

}  // namespace

SLWStepTable GetStepTable(int32_t t) {
  static constexpr SLWStepTable kTables[] = {MakeTable(kTable1), MakeTable(kTable2),
                                             MakeTable(kTable3)};
  return IsTreeKind(t) ? kTables[t - 1] : SLWStepTable{};
}

SLWStepNode::SLWStepNode() {
  children.Init();
}

void SLWStepNode::ClearPayload() {
  kind = id = depth = onPath = expanded = spare = tableKind = tableIndex = 0;
  std::memset(name, 0, sizeof(name));
  fAttach = 0;
  tAttach = -1;
  attachment = nullptr;
  parent = nullptr;
  root = nullptr;
}

bool SLWStepNode::CopyFrom(const SLWStepNode& source) {
  if (&source == this) return true;
  kind = source.kind;
  id = source.id;
  depth = source.depth;
  onPath = source.onPath;
  expanded = source.expanded;
  spare = source.spare;
  tableKind = source.tableKind;
  tableIndex = source.tableIndex;
  std::memcpy(name, source.name, sizeof(name));
  fAttach = source.fAttach;
  tAttach = source.tAttach;
  // The pointers are copied as they are, so attachment, parent, root and the children still refer
  // to the source's objects. SLWBehaviourLog::Assign redirects the node links afterwards.
  attachment = source.attachment;
  parent = source.parent;
  root = source.root;
  return children.Assign(source.children) == 1;
}

void SLWBehaviourLog::Clear(SLWBehaviourLog* tree) {
  if (tree == nullptr) return;
  tree->nodes.Clear();
  tree->kind = 0;
  tree->tick = 0;
  // The node it pointed to went with the list.
  tree->current = nullptr;
}

int SLWBehaviourLog::Assign(SLWBehaviourLog* tree, const SLWBehaviourLog* source) {
  if (tree == nullptr) return 0;
  if (source == tree) return 1;
  if (source == nullptr) {
    Clear(tree);
    return 1;
  }
  // Dropped first because the assignment below replaces the nodes it may point to.
  tree->current = nullptr;
  try {
    if (!tree->nodes.Assign(source->nodes)) {
      Clear(tree);
      return 0;
    }
    // The copied links still point at the source's nodes: move them to the copies at the same
    // list positions (a link to a node outside the source's list becomes null).
    std::unordered_map<const SLWStepNode*, SLWStepNode*> copyOf;
    const SLWStepNode* s = source->nodes.head;
    // Both lists are walked in step, which pairs the third source node with the third copy, and so
    // on.
    for (SLWStepNode* d = tree->nodes.head; d != nullptr && s != nullptr;
         d = d->next, s = s->next) {
      copyOf.emplace(s, d);
    }
    auto mapped = [&copyOf](const SLWStepNode* node) -> SLWStepNode* {
      // A null link is not in the map either, so the parent and root of a top node stay null.
      const auto found = copyOf.find(node);
      return found != copyOf.end() ? found->second : nullptr;
    };
    for (SLWStepNode* d = tree->nodes.head; d != nullptr; d = d->next) {
      d->parent = mapped(d->parent);
      d->root = mapped(d->root);
      for (SLWStepNode*& child : d->children) child = mapped(child);
    }
    tree->current = source->current != nullptr ? mapped(source->current) : nullptr;
  } catch (const std::bad_alloc&) {
    // Some links may still lead into the source at this point, so the partial copy is not kept.
    Clear(tree);
    return 0;
  }
  tree->kind = source->kind;
  tree->tick = source->tick;
  return 1;
}

int SetBehaviourLogKind(SLWBehaviourLog* tree, int32_t kind) {
  // Zero and negative kinds are stored too, but BuildStepNode refuses to build while one is set.
  if (tree == nullptr || kind >= 4) return 0;
  tree->kind = kind;
  tree->tick = lwos::GetTickCount();
  return 1;
}

int BuildStepNode(SLWBehaviourLog* tree, SLWStepNode** out, int32_t rowIndex,
                  const SLWStepTable* table, int32_t depth) {
  if (out != nullptr) *out = nullptr;
  if (tree == nullptr || out == nullptr || !IsTreeKind(tree->kind) || table == nullptr ||
      table->rows == nullptr || rowIndex < 0 || rowIndex >= table->rowCount) {
    return 0;
  }
  int result = 1;
  try {
    // The node records the tree's kind as its table, even when the caller passes a table of its
    // own.
    SLWStepNode* node = NewRowNode(table->rows[rowIndex], rowIndex, tree->kind);
    if (node == nullptr) return 0;
    tree->nodes.PushBack(node);
    *out = node;
    // With an empty tree of kind 2, row 3 of table 2 and depth -1 give five nodes: row 3 (id 0),
    // rows 4 and 5 (ids 1 and 2), then the two rows of table 1 (ids 3 and 4). Depth 1 stops after
    // the first three. *out is already set, so it is not null when the expansion fails.
    if (depth != 0) result = ExpandStepNode(tree, node, *table, rowIndex, tree->kind, depth);
  } catch (const std::bad_alloc&) {
    result = 0;
  }
  // Also needed after a failed expansion, because the nodes built so far stay in the list and need
  // their ids.
  Renumber(tree);
  tree->tick = lwos::GetTickCount();
  return result;
}

void SetStepNodeState(int32_t on, SLWStepNode* node, SLWBehaviourLog* tree, int32_t withAncestors) {
  if (node == nullptr) return;
  node->onPath = on;
  if (withAncestors != 0) {
    for (SLWStepNode* p = node->parent; p != nullptr; p = p->parent) {
      p->onPath = on;
      // Only ancestors get the expanded mark here; switching a node on leaves its own as it was.
      p->expanded = on;
    }
  }
  if (on != 0) {
    // Switching off does not write tree->current, and a null tree is accepted when only the marks
    // matter.
    if (tree != nullptr) tree->current = node;
  } else if (node->expanded != 0) {
    Collapse(node);
  }
}

int SelectNextStep(SLWBehaviourLog* tree) {
  if (tree == nullptr || tree->nodes.head == nullptr) return 0;
  // In a tree of kind 1 the target is the first node, so the call returns 0 once that node is
  // current.
  if (tree->kind == 1) return SelectTarget(tree, tree->nodes.head);
  SLWStepNode* current = tree->current;
  SLWStepNode* target = nullptr;
  if (current == nullptr) {
    for (SLWStepNode* n = tree->nodes.head; n != nullptr && target == nullptr; n = n->next) {
      if (n->tableKind == 1) target = n;
    }
  } else if (current->tableKind == 1) {
    // Goes back to the start of the current run of table 1 nodes. In the five-node example of
    // BuildStepNode, node 4 passes node 3, stops at node 2 and selects node 3; from node 3 itself
    // nothing moves.
    for (SLWStepNode* n = current->previous; n != nullptr; n = n->previous) {
      if (n->tableKind != 1) {
        target = n->next;
        break;
      }
    }
  } else {
    // From a node of another table, the next table 1 node further down the list is taken; if there
    // is none, the selection stays.
    for (SLWStepNode* n = current->next; n != nullptr && target == nullptr; n = n->next) {
      if (n->tableKind == 1) target = n;
    }
  }
  return SelectTarget(tree, target);
}

int SelectStepByIndex(int32_t rowIndex, int32_t tableKind, SLWBehaviourLog* tree) {
  if (tree == nullptr || tree->nodes.head == nullptr || rowIndex < 0 || !IsTreeKind(tableKind)) {
    return 0;
  }
  for (SLWStepNode* n = tree->nodes.head; n != nullptr; n = n->next) {
    if (n->spare == 0 && n->tableIndex == rowIndex && n->tableKind == tableKind) {
      // The first match in list order decides, so the result is 0 when that node is already
      // current, even if a later node matches too.
      return SelectTarget(tree, n);
    }
  }
  return 0;
}

int SelectStepByAttachment(const void* object, SLWBehaviourLog* tree) {
  if (tree == nullptr || tree->nodes.head == nullptr || object == nullptr) return 0;
  for (SLWStepNode* n = tree->nodes.head; n != nullptr; n = n->next) {
    // The object is compared by address only and never accessed.
    if ((n->fAttach & 1) != 0 && n->tAttach == kStepAttachRemoteCore && n->attachment == object) {
      return SelectTarget(tree, n);
    }
  }
  return 0;
}

int SelectNextInList(SLWBehaviourLog* tree) {
  if (tree == nullptr || tree->nodes.head == nullptr) return 0;
  SLWStepNode* current = tree->current;
  SLWStepNode* target = current != nullptr ? current->next : tree->nodes.head;
  // SelectTarget would return early on a missing target, but here the last node and its ancestors
  // must still be switched off.
  const bool parentChanged =
      current == nullptr || target == nullptr || target->parent != current->parent;
  if (current != nullptr) SetStepNodeState(0, current, tree, parentChanged ? 1 : 0);
  if (target == nullptr) return 1;
  SetStepNodeState(1, target, tree, parentChanged ? 1 : 0);
  return 1;
}

int SelectStepNode(SLWStepNode* node, SLWBehaviourLog* tree) {
  if (tree == nullptr || !tree->nodes.Contains(node)) return 0;
  // When node is already current, nothing is switched off; its path is marked again and the result
  // is 1, unlike in the other moves.
  if (tree->current != nullptr && tree->current != node) {
    SetStepNodeState(0, tree->current, tree, 1);
  }
  SetStepNodeState(1, node, tree, 1);
  return 1;
}

int BehaviourLogToCtrlData(SLWUMA_GUICtrlData* block, const SLWBehaviourLog* tree) {
  const int check = CheckConverterBlock(block, kGUICtrlTypeStepTree);
  if (check != 1) return check;
  if (tree == nullptr) return 0;
  if (block->initSize < sizeof(SLWUMA_StepTreeInit)) return -1;
  const int32_t count = tree->nodes.count > 0 ? tree->nodes.count : 0;
  const SLWUMA_StepTreeInit init{tree->kind, tree->tick,
                                 tree->current != nullptr ? tree->current->id : -1, count};
  // Written before the work buffer is created, so the init data is already new if the call then
  // fails with -1.
  WriteCtrlInit(block, init);
  if (count == 0) {
    DestroyGUICtrlWorkBuffer(block);
    return 1;
  }
  // Calculated in 64 bits: five nodes need 940 bytes, and above 22,845,570 nodes the size no
  // longer fits the 32-bit parameter.
  const uint64_t bytes = uint64_t{sizeof(SLWUMA_StepNodeItem)} * static_cast<uint32_t>(count);
  if (bytes > UINT32_MAX ||
      CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(bytes), nullptr) != 1) {
    DestroyGUICtrlWorkBuffer(block);
    return -1;
  }
  uint8_t* cursor = block->workBuffer;
  int32_t written = 0;
  // The limit on written keeps the copy inside the buffer, which was sized from count and not from
  // the links.
  for (const SLWStepNode* n = tree->nodes.head; n != nullptr && written < count; n = n->next) {
    SLWUMA_StepNodeItem item{};
    item.kind = n->kind;
    item.id = n->id;
    item.depth = n->depth;
    item.onPath = n->onPath;
    item.expanded = n->expanded;
    item.spare = n->spare;
    item.tableKind = n->tableKind;
    item.tableIndex = n->tableIndex;
    std::memcpy(item.name, n->name, sizeof(item.name));
    // Pointers become ids, which are also item positions, so a reader can find the parent at index
    // parentId.
    item.parentId = n->parent != nullptr ? n->parent->id : -1;
    item.rootId = n->root != nullptr ? n->root->id : -1;
    item.childCount = n->children.count > 0 ? n->children.count : 0;
    std::memcpy(cursor, &item, sizeof(item));
    cursor += sizeof(item);
    ++written;
  }
  return 1;
}

}  // namespace lw
