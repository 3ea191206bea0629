#pragma once
// The step navigation tree of a session scheduler whose user moves between its steps: nodes
// built from a static step table, one of which is the current step. The tree is held by the
// behaviour-progress data set, travels through channel 3 and reaches the front end as control
// type 36. The tree takes no lock: its holder guards it.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/list.h"

namespace lw {

// Control type of the tree's block.
inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypeStepTree = 36;
// Step kind of a placeholder row; its node is named " ... ".
inline constexpr int32_t kStepKindPlaceholder = 2;
// Attachment kind of a node that stands for a remote core.
inline constexpr int32_t kStepAttachRemoteCore = 15;
// Tree kinds and table numbers run from 1 to this.
inline constexpr int32_t kStepTableCount = 3;

// One row of a step table.
struct SLWStepTableRow {
  int32_t bChildRow;   // 1 when the row is a child of an earlier row
  int32_t childCount;  // the number of rows that follow as its children, or -t: the top rows of
                       // table t are its children
  int32_t kind;
};
static_assert(sizeof(SLWStepTableRow) == 12);

// A step table with its length (a scheduler may pass one of its own) and the number of its rows
// whose child-row flag is 0.
struct SLWStepTable {
  const SLWStepTableRow* rows = nullptr;
  int32_t rowCount = 0;
  int32_t topRowCount = 0;
};

// The built-in table t (1..3); a table without rows for any other t.
SLWStepTable GetStepTable(int32_t t);

// The payload size word holds the payload's size in the 32-bit build's layout in every build
// (the value the holders of the tree know).
inline constexpr int32_t kStepNodePayloadBytes = 196;

struct SLWStepNode;
using SLWStepNodePtrArray = SLWArray<SLWStepNode*, ZeroFilledValues<SLWStepNode*>>;

struct SLWStepNode {
  // The payload.
  int32_t kind = 0;        // the step kind of the row
  int32_t id = 0;          // position in the tree's list, renumbered after each build
  int32_t depth = 0;       // 0 for a top node
  int32_t onPath = 0;      // 1: the current node or one of its ancestors
  int32_t expanded = 0;    // 1: its children are shown
  int32_t spare = 0;       // index searches take only nodes with 0 here
  int32_t tableKind = 0;   // the table (1..3) the row came from
  int32_t tableIndex = 0;  // the row index in that table
  char16_t name[72] = {};  // " ... " for placeholder rows, otherwise set by the scheduler
  int32_t fAttach = 0;     // bit 0: an object is attached
  int32_t tAttach = -1;    // -1 none, 15 remote core
  void* attachment = nullptr;
  SLWStepNode* parent = nullptr;  // null for top nodes
  SLWStepNode* root = nullptr;    // the top node above it; null for top nodes
  // End of the payload.
  int32_t payloadSize = kStepNodePayloadBytes;
  SLWStepNodePtrArray children;
  SLWStepNode* next = nullptr;
  SLWStepNode* previous = nullptr;

  SLWStepNode();
  SLWStepNode(const SLWStepNode&) = delete;
  SLWStepNode& operator=(const SLWStepNode&) = delete;

  // Zeroes the payload (attachment kind -1); the child array stays.
  void ClearPayload();
  // Copies the payload and assigns the child array; the links stay. False when the child array
  // cannot be copied.
  bool CopyFrom(const SLWStepNode& source);
};
static_assert(sizeof(void*) != 4 || offsetof(SLWStepNode, payloadSize) == kStepNodePayloadBytes);
static_assert(offsetof(SLWStepNode, name) == 32);
static_assert(offsetof(SLWStepNode, fAttach) == 176);

using SLWStepNodeList = SLWList<SLWStepNode>;

// As with the node's payload size: the 32-bit build's size of the three header words.
inline constexpr int32_t kBehaviourLogHeaderBytes = 12;

struct SLWBehaviourLog {
  int32_t kind = 0;   // 1..3, the scheduler's table family
  uint32_t tick = 0;  // tick count of the last build
  SLWStepNode* current = nullptr;
  int32_t headerSize = kBehaviourLogHeaderBytes;  // the size of the three words above
  SLWStepNodeList nodes;                          // in build order

  SLWBehaviourLog() = default;
  SLWBehaviourLog(const SLWBehaviourLog&) = delete;
  SLWBehaviourLog& operator=(const SLWBehaviourLog&) = delete;

  // Frees every node; kind, tick and current node 0.
  static void Clear(SLWBehaviourLog* tree);
  // Makes tree a copy of source (a null source clears it): kind, tick, the nodes in order with
  // their parent, root and child links pointing into the copy, and the current node at the
  // source's current position. 1; 0 when memory runs out (tree then cleared).
  static int Assign(SLWBehaviourLog* tree, const SLWBehaviourLog* source);
};
static_assert(sizeof(void*) != 4 ||
              offsetof(SLWBehaviourLog, headerSize) == kBehaviourLogHeaderBytes);

// Stores a tree kind below 4 with the current tick count: 1; 0 for other kinds.
int SetBehaviourLogKind(SLWBehaviourLog* tree, int32_t kind);

// Adds row rowIndex of table and, down to depth levels (-1 without limit), its children; *out
// is the new node. 1 built; 0 refused (tree kind outside 1..3, no table, a row index outside the
// table; *out null) or when memory ran out or a row's children lie outside their table (the
// nodes built so far stay).
int BuildStepNode(SLWBehaviourLog* tree, SLWStepNode** out, int32_t rowIndex,
                  const SLWStepTable* table, int32_t depth);

// Marks (on 1) or unmarks the node: its on-path mark takes on; with ancestors every ancestor's
// on-path and expanded marks take it as well. Switching on makes it the current node; switching
// off an expanded node collapses it and, recursively, each child on the path.
void SetStepNodeState(int32_t on, SLWStepNode* node, SLWBehaviourLog* tree, int32_t withAncestors);

// Selection moves: 1 when the selection moved, 0 when not (target missing or already current).
int SelectNextStep(SLWBehaviourLog* tree);
int SelectStepByIndex(int32_t rowIndex, int32_t tableKind, SLWBehaviourLog* tree);
int SelectStepByAttachment(const void* object, SLWBehaviourLog* tree);
// The node after the current one (the first when none is current); 1 also when the last node
// was current (it is switched off, nothing is selected); 0 for an empty tree.
int SelectNextInList(SLWBehaviourLog* tree);
// 0 when node is not in the tree's list.
int SelectStepNode(SLWStepNode* node, SLWBehaviourLog* tree);

// Type 36. Init: {tree kind, tick, current node's id or -1, node count}; work: one 188-byte item
// per node in list order. An empty tree frees the work buffer. 1; 0 for a null block, a block
// without init buffer or a null tree; -1 for another type, a short init buffer or exhausted
// memory.
struct SLWUMA_StepTreeInit {
  int32_t kind;
  uint32_t tick;
  int32_t currentId;
  int32_t nodeCount;
};
static_assert(sizeof(SLWUMA_StepTreeInit) == 16);

struct SLWUMA_StepNodeItem {
  int32_t kind, id, depth, onPath, expanded, spare, tableKind, tableIndex;
  char16_t name[72];
  int32_t parentId;  // -1 none
  int32_t rootId;    // -1 none
  int32_t childCount;
};
static_assert(sizeof(SLWUMA_StepNodeItem) == 188);
static_assert(offsetof(SLWUMA_StepNodeItem, name) == 32);
static_assert(offsetof(SLWUMA_StepNodeItem, parentId) == 176);

int BehaviourLogToCtrlData(SLWUMA_GUICtrlData* block, const SLWBehaviourLog* tree);

}  // namespace lw
