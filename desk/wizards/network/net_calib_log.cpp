/*
 * Turns the packed step list of a network session into a tree widget and keeps the highlighted
 * step fixed against clicks and keys. The constructor builds the widgets and settles whether the
 * window can open; OnInitDialog and each accepted message for the step list then go through
 * FillStepTree, which discards the old tree and rebuilds it from the session's buffers. The
 * selection handler and the rebuild share filling_, which mutes the handler while code changes the
 * tree, and selected_, which must point into the current tree or be null.
 */
#include "desk/wizards/network/net_calib_log.h"

#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>
#include <vector>

#include "core/runtime/records/step_tree.h"
#include "desk/shell/string_table.h"

namespace lumadesk {
namespace {

constexpr int kStepListMember = 3;
constexpr int32_t kTextKindFormat = 2;
constexpr int32_t kClientSteps = 2;
constexpr int32_t kSessionSteps = 3;
constexpr int kStepEntryBytes = static_cast<int>(sizeof(lw::SLWUMA_StepNodeItem));
// The literal offsets used below depend on this layout: the name fills bytes 32 to 175 (72 units
// of 2 bytes), so word 44, at byte 176, is the first one after it.
static_assert(kStepEntryBytes == 188);

int32_t EntryWord(const uint8_t* entry, int word) {
  int32_t value = 0;
  std::memcpy(&value, entry + word * 4, 4);
  return value;
}

// The number of entries the list's init buffer names, bounded by its work buffer.
uint32_t EntryCount(const SLWUMA_GUICtrlData& list) {
  // The count occupies bytes 12 to 15, hence the minimum of 16.
  if (list.initBuffer == nullptr || list.initSize < 16 || list.workBuffer == nullptr) return 0;
  int32_t count = 0;
  std::memcpy(&count, list.initBuffer + 12, 4);
  if (count <= 0) return 0;
  // Whole entries only: a work buffer of 400 bytes holds 2, whatever larger count is claimed.
  const uint32_t fits = list.workSize / kStepEntryBytes;
  return std::min(static_cast<uint32_t>(count), fits);
}

}  // namespace

QString StepEntryText(int32_t textKind, int32_t table, uint32_t step, const QString& name) {
  int id = 0;
  // Table 3 with step 1 gives 55246, and step 12 or above gives the fallback 55257. As step is
  // unsigned, a negative number from the entry becomes huge and also lands on the fallback.
  if (table == kSessionSteps) {
    id = step < 12 ? 55245 + static_cast<int>(step) : 55257;
  } else if (table == kClientSteps) {
    id = step < 12 ? 55258 + static_cast<int>(step) : 55270;
  } else {
    id = step < 2 ? 55210 + static_cast<int>(step) : 55212;
  }
  QString text = LoadString(id);
  if (textKind == kTextKindFormat) {
    // Replaces the first marker only, so a "%s" inside the name itself is left as it is.
    const qsizetype at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0) text.replace(at, 2, name);
  }
  return text;
}

CNetCalibLog::CNetCalibLog(LWNetInteractControl* session, QWidget* parent)
    : CNetCalibDialog(session, 55143, parent, kNetworkLogPlacement) {
  setWindowTitle(tr("Calibration progress"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 6, 0, 0);
  ctrlTree = new QTreeWidget;
  ctrlTree->setObjectName(ControlName(kIdStepTree));
  ctrlTree->setHeaderHidden(true);
  ctrlTree->setSelectionMode(QAbstractItemView::SingleSelection);
  ctrlTree->setDragDropMode(QAbstractItemView::NoDragDrop);
  layout->addWidget(ctrlTree);
  ctrlProgress = new QProgressBar(this);
  ctrlProgress->setObjectName(ControlName(kIdProgress));
  ctrlProgress->setVisible(false);
  resize(320, 420);
  // A click or a key does not move the selection: the step list's stays.
  connect(ctrlTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    // clearSelection and setCurrentItem raise this signal again; without the guard the handler
    // would call itself.
    if (filling_) return;
    filling_ = true;
    ctrlTree->clearSelection();
    if (selected_ != nullptr) {
      ctrlTree->setCurrentItem(selected_);
      selected_->setSelected(true);
    }
    filling_ = false;
  });
  // A result of 3 from the base class stands, and the session's member is then not touched. A
  // missing work buffer does not stop the window; its tree is just empty.
  if (tInitResult != 3) {
    const SLWUMA_GUICtrlData& list = session->Member(kStepListMember);
    tInitResult = list.IsValid() && list.initBuffer != nullptr ? 1 : 3;
  }
}

CNetCalibLog::~CNetCalibLog() = default;

bool CNetCalibLog::OnInitDialog() {
  CNetCalibDialog::OnInitDialog();
  FillStepTree();
  return false;
}

// A message the base turns down ends here with 0. Member 0 is accepted without touching the tree,
// and members other than the step list return 0.
int CNetCalibLog::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (CNetCalibDialog::OnInteractDataChanged(msg) == 0) return 0;
  if (msg.member == 0) return 1;
  if (msg.member == kStepListMember) {
    FillStepTree();
    return 1;
  }
  return 0;
}

void CNetCalibLog::FillStepTree() {
  // Set before clear(), which deletes the items selected_ may still point to. Each way out must
  // reset it, or the handler would stop restoring the selection.
  filling_ = true;
  ctrlTree->clear();
  selected_ = nullptr;
  const SLWUMA_GUICtrlData* list = pSessionCtrl != nullptr && pSessionCtrl->IsBound()
                                       ? &pSessionCtrl->Member(kStepListMember)
                                       : nullptr;
  if (list == nullptr || !list->HasData(true)) {
    filling_ = false;
    return;
  }
  const uint32_t count = EntryCount(*list);
  // The walk: the current parent (the root at first) and the last inserted item, each with its
  // entry index.
  QTreeWidgetItem* parent = nullptr;
  int32_t parentIndex = -1;
  QTreeWidgetItem* last = nullptr;
  int32_t lastIndex = -1;
  std::vector<QTreeWidgetItem*> expanded;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = list->workBuffer + static_cast<size_t>(i) * kStepEntryBytes;
    char16_t name[72] = {};
    std::memcpy(name, entry + 32, sizeof name);
    // fromUtf16 reads up to a terminator, so one is forced in case the name fills the field.
    name[71] = 0;
    const QString text =
        StepEntryText(EntryWord(entry, 0), EntryWord(entry, 6),
                      static_cast<uint32_t>(EntryWord(entry, 7)), QString::fromUtf16(name));
    const int32_t parentOf = EntryWord(entry, 44);
    // Parents -1, 0, 1, 2, 0, 9 trace as follows: entry 0 is at the top, entries 1 to 3 each go
    // under the one before, entry 4 climbs from 2 through 1 to 0, and entry 5 finds no 9 and ends
    // at the top.
    if (parentOf != parentIndex) {
      if (parentOf == lastIndex && last != nullptr) {
        parent = last;
        parentIndex = lastIndex;
      } else {
        // Up to the ancestor it names; an index that is none of them ends at the top level.
        while (parent != nullptr && parentIndex != parentOf) {
          parent = parent->parent();
          parentIndex = parent != nullptr ? parent->data(0, Qt::UserRole).toInt() : -1;
        }
      }
    }
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent, {text})
                                   : new QTreeWidgetItem(ctrlTree, {text});
    // The climb above reads this index back to recognise an ancestor.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    if (EntryWord(entry, 3) != 0) {
      QFont font = item->font(0);
      font.setBold(true);
      item->setFont(0, font);
      expanded.push_back(item);
      // If several reached entries have a zero here, the last one wins.
      if (EntryWord(entry, 4) == 0) selected_ = item;
    }
    last = item;
    lastIndex = static_cast<int32_t>(i);
  }
  // Done after the loop, when the children are in place.
  for (QTreeWidgetItem* item : expanded) item->setExpanded(true);
  if (selected_ != nullptr) {
    ctrlTree->setCurrentItem(selected_);
    selected_->setSelected(true);
    ctrlTree->scrollToItem(selected_);
  }
  filling_ = false;
}

}  // namespace lumadesk
