/*
 * Shows the calibration parameters of a binding's set-up block in two lists and thirteen check
 * boxes, and writes each user change straight back into that block. Refresh carries values from
 * the block to the controls. The click and list handlers go the other way: they check that the
 * block is usable, change one 4-byte field in place and pass its old value to SendOrRestore, which
 * sends the member and, on a refusal, undoes the change and refreshes. The dialog keeps no copy of
 * the values, so the binding must outlive it.
 */
#include "desk/dialogs/ext_calib_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "desk/dialogs/calib_option_lists.h"
#include "desk/shell/agent_control.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/string_table.h"

namespace lumadesk {
namespace {

constexpr int kDisplays = 1, kSetup = 3;
constexpr int32_t kSetupType = 16;
// The fields of the set-up block this dialog edits; every other byte is passed through.
constexpr size_t kModeOffset = 0, kSlaveMapOffset = 16, kFlagsOffset = 24, kAspectOffset = 44,
                 kScanSizeOffset = 116;
// The smallest block accepted. The last field used starts at 116 and ends at 120, so the size
// check covers all the offsets above.
constexpr uint32_t kSetupBytes = 156;
constexpr int32_t kFlagA = 0x1, kFlagFlat = 0x4, kFlagCurved = 0x8000;
// Must equal kSlaveMap: the boxes below this index show flag bits, while this one shows a word of
// its own.
constexpr int kSlaveMapBox = 12;
constexpr int kScanSizeList = 57067, kAspectList = 57046;
// The flags' first fill, and the step's re-read of its set-up block.
constexpr int32_t kFirstFill = 44, kStepType = 12;

// Indexes into kFlagBoxes, boxes_ and the enabled table in Refresh, so all of them must keep this
// order.
enum Box {
  kLineScan,
  kBeyondView,
  kDisplayPose,
  kContourBlend,
  kExtendedLod0,
  kMissingDots,
  kRepairLines,
  kLowResolution,
  kOutliers,
  kAutosave,
  kMask,
  kAutoConvert,
  kSlaveMap
};

}  // namespace

// The row number also places the box in the two-column grid: index 3 goes to row 3 / 2 = 1, column
// 3 % 2 = 1.
const CLWMFC_MDLG_ExtCalibOptions::FlagBox CLWMFC_MDLG_ExtCalibOptions::kFlagBoxes[13] = {
    {1410, "additional line scanning", 0x20},
    {1411, "beyond camera view", 0x40},
    {1412, "calc display pose", 0x10000},
    {1413, "contour blending", 0x10},
    {1414, "extended LoD0", 0x2000},
    {1415, "compute missing dots", 0x80},
    {1416, "repair scanlines", 0x200},
    {1417, "improve low camera resolution", 0x8},
    {1418, "remove outliers", 0x4000},
    {1419, "autosave calibration progress", 0x20000},
    {1420, "set display calibration mask", 0x40000},
    {1421, "auto content space convert", 0x100000},
    {1726, "create slave camera map", 0}};

// Builds and connects the controls but reads nothing from the binding. The handlers hang on
// clicked and activated, which Qt emits for user actions and not for setChecked or
// setCurrentIndex, so a refill from Refresh does not come back as a change.
CLWMFC_MDLG_ExtCalibOptions::CLWMFC_MDLG_ExtCalibOptions(LWAgentControl* binding,
                                                         int32_t restriction, QWidget* parent)
    : CToolTipDialog(1408, parent), binding_(binding), restriction_(restriction) {
  setObjectName(ControlName(1408));
  setWindowTitle(tr("extended calibration options"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Initial scan pattern size:")));
  scanSize_ = new QComboBox;
  scanSize_->setObjectName(ControlName(kScanSizeList));
  layout->addWidget(scanSize_);
  layout->addWidget(new QLabel(tr("Initial content aspect ratio:")));
  aspect_ = new QComboBox;
  aspect_->setObjectName(ControlName(kAspectList));
  layout->addWidget(aspect_);
  layout->addWidget(new QLabel(tr("Options:")));
  auto* grid = new QGridLayout;
  for (int i = 0; i < 13; ++i) {
    boxes_[i] = new QCheckBox(tr(kFlagBoxes[i].text));
    boxes_[i]->setObjectName(ControlName(kFlagBoxes[i].id));
    grid->addWidget(boxes_[i], i / 2, i % 2);
    connect(boxes_[i], &QCheckBox::clicked, this, [this, i] { OnFlagBox(i); });
  }
  layout->addLayout(grid);
  auto* close = new QPushButton(tr("&Close"));
  close->setObjectName(ControlName(1));
  close->setDefault(true);
  layout->addWidget(close, 0, Qt::AlignRight);
  connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(scanSize_, &QComboBox::activated, this, [this](int at) { OnScanSize(at); });
  connect(aspect_, &QComboBox::activated, this, [this](int at) { OnAspectRatio(at); });
}

// Works on tenths: 1.298 gives 12.98, whose remainder 0.98 is below the threshold, so it is cut to
// 12 and shown as 1.2.
QString CLWMFC_MDLG_ExtCalibOptions::ScanSizeText(float size) {
  return QString::asprintf("%2.1f", RoundWithThreshold(10.0 * size, 0.999) / 10.0);
}

bool CLWMFC_MDLG_ExtCalibOptions::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  // The item data is the size in tenths (12 for 1.2), so Refresh can find an item by an integer
  // instead of comparing floats.
  for (const CalibListItem& item : kScanPatternSizes) {
    scanSize_->addItem(LoadString(item.stringId), item.data);
  }
  // An item's position is used as the index into kAspectRatios, so both tables must keep the same
  // order.
  for (const int id : kAspectRatioTextIds) aspect_->addItem(LoadString(id));
  // The first fill comes once the box is on screen, as the step's re-reads do.
  QMetaObject::invokeMethod(
      this, [this] { Refresh(kFirstFill, -1); }, Qt::QueuedConnection);
  return true;
}

// The order of the tests matters: the binding must exist, be bound and have more than three
// members before member 3 is fetched. Refresh and the handlers ask again each time, since the
// binding can change while the dialog is open.
bool CLWMFC_MDLG_ExtCalibOptions::SetupUsable() const {
  if (binding_ == nullptr || !binding_->IsBound() || binding_->MemberCount() <= kSetup) {
    return false;
  }
  const SLWUMA_GUICtrlData& setup = binding_->Member(kSetup);
  return setup.IsOfType(kSetupType, false) && setup.initSize >= kSetupBytes;
}

// Points into the live block, with the offset in bytes, and checks nothing itself: call it only
// after SetupUsable has returned true.
int32_t* CLWMFC_MDLG_ExtCalibOptions::Field(size_t offset) const {
  return reinterpret_cast<int32_t*>(binding_->Member(kSetup).initBuffer + offset);
}

float* CLWMFC_MDLG_ExtCalibOptions::FloatField(size_t offset) const {
  return reinterpret_cast<float*>(binding_->Member(kSetup).initBuffer + offset);
}

// Counts the list items whose first word is not 0. A missing, mistyped or too short list counts as
// no selection, which only disables boxes.
int CLWMFC_MDLG_ExtCalibOptions::SelectedDisplays() const {
  if (binding_->MemberCount() <= kDisplays) return 0;
  const SLWUMA_GUICtrlData& list = binding_->Member(kDisplays);
  if (!list.IsOfType(6, true) || list.initSize < 8) return 0;
  const int32_t count = BufferInt(list.initBuffer, 4);
  const uint32_t room = list.workSize / SLWUMA_GUICtrlData::kListItemSize;
  // The stored count is not relied on alone: a count of 3 with room for 2 items reads 2. A
  // negative count must become 0 before the cast, or it would turn into a huge unsigned number.
  const uint32_t n = count <= 0 ? 0 : std::min(static_cast<uint32_t>(count), room);
  int selected = 0;
  for (uint32_t j = 0; j < n; ++j) {
    if (BufferInt(list.GetListItem(j), 0) != 0) ++selected;
  }
  return selected;
}

// Usability is tested before the type filter, so even a re-read of some other member ends the
// dialog once the block can no longer be shown.
void CLWMFC_MDLG_ExtCalibOptions::Refresh(int32_t type, int32_t member) {
  if (!SetupUsable()) {
    done(3);
    return;
  }
  if (type != kFirstFill && !(type == kStepType && member == kSetup)) return;
  refreshing_ = true;
  const int32_t mode = *Field(kModeOffset);
  const int32_t flags = *Field(kFlagsOffset);
  // The last two conditions hold in mode 2 only. There, flags 0x5 set a and c, and 0x8001 set a
  // and d; in mode 1 the same flags leave just a.
  const bool a = (flags & kFlagA) != 0;
  const bool b = mode == 2;
  const bool c = b && (flags & kFlagFlat) != 0;
  const bool d = b && (flags & kFlagCurved) != 0;
  const int s = SelectedDisplays();

  // The scan size's item by its tenths; a size of its own gets an item of its own.
  const int32_t target = RoundToInt(10.0 * *FloatField(kScanSizeOffset));
  // A stored 1.25 gives 13, which no standard item has, so an item reading "1.2" with data 13 is
  // appended. The next refresh finds it by that data and adds no second one.
  int at = scanSize_->findData(target);
  if (at < 0) {
    scanSize_->addItem(ScanSizeText(*FloatField(kScanSizeOffset)), target);
    at = scanSize_->count() - 1;
  }
  scanSize_->setCurrentIndex(at);
  // The aspect ratio: free below 0.01, else the first ratio within 0.01, else none.
  const float ratio = *FloatField(kAspectOffset);
  int ratioAt = -1;
  if (ratio < 0.01f) {
    ratioAt = 0;
  } else {
    // Starts at 1 because entry 0 is the free ratio handled above. A ratio of 1.3333 selects entry
    // 3; 1.5 matches none and leaves -1, which clears the selection.
    for (int i = 1; i < static_cast<int>(kAspectRatios.size()); ++i) {
      if (std::fabs(kAspectRatios[static_cast<size_t>(i)] - ratio) < 0.01f) {
        ratioAt = i;
        break;
      }
    }
  }
  aspect_->setCurrentIndex(ratioAt);

  if (mode == 4 || mode == 5 || mode == 6) {
    // These modes leave at most the calibration mask to choose; the other boxes keep their
    // states.
    scanSize_->setEnabled(false);
    aspect_->setEnabled(false);
    for (QCheckBox* box : boxes_) box->setEnabled(false);
    if (mode == 5) {
      boxes_[kMask]->setChecked((flags & kFlagBoxes[kMask].bit) != 0);
      boxes_[kMask]->setEnabled(true);
    }
  } else {
    scanSize_->setEnabled(true);
    aspect_->setEnabled(true);
    for (int i = 0; i < kSlaveMapBox; ++i) {
      boxes_[i]->setChecked((flags & kFlagBoxes[i].bit) != 0);
    }
    boxes_[kSlaveMap]->setChecked(*Field(kSlaveMapOffset) == 1);
    // Listed in the order of Box. Mode 2 with flags 0x5 and three selected displays enables all
    // but "extended LoD0" and "remove outliers"; with one display, "contour blending" and "improve
    // low camera resolution" are disabled too.
    const bool enabled[13] = {c || d,                  // additional line scanning
                              c,                       // beyond camera view
                              restriction_ == 0,       // calc display pose
                              c && a && s > 1,         // contour blending
                              b && !c && !d,           // extended LoD0
                              c,                       // compute missing dots
                              b,                       // repair scanlines
                              (c || d) && a && s > 1,  // improve low camera resolution
                              b && !c && !d,           // remove outliers
                              true,                    // autosave calibration progress
                              true,                    // set display calibration mask
                              a,                       // auto content space convert
                              true};                   // create slave camera map
    for (int i = 0; i < 13; ++i) boxes_[i]->setEnabled(enabled[i]);
  }
  refreshing_ = false;
}

// Qt has already toggled the box when this runs, so isChecked is the wanted state. Ticking 0x20
// over flags 0x5 writes 0x25 and leaves the other bits alone; the slave map word is replaced as a
// whole by 0 or 1.
void CLWMFC_MDLG_ExtCalibOptions::OnFlagBox(int index) {
  QCheckBox* box = boxes_[index];
  if (refreshing_ || !box->isEnabled() || !SetupUsable()) return;
  const bool checked = box->isChecked();
  const bool slaveMap = index == kSlaveMap;
  int32_t* field = Field(slaveMap ? kSlaveMapOffset : kFlagsOffset);
  const int32_t old = *field;
  const int32_t bit = kFlagBoxes[index].bit;
  if (!slaveMap && ((old & bit) != 0) == checked) return;
  const int32_t wanted = slaveMap ? (checked ? 1 : 0) : (checked ? (old | bit) : (old & ~bit));
  if (wanted == old) return;
  *field = wanted;
  SendOrRestore(slaveMap ? kSlaveMapOffset : kFlagsOffset, &old);
}

// Only a return of 1 counts as accepted. The caller has already written the new value, so old must
// point to the 4 bytes read before that write. Refresh gets the first-fill type because its filter
// would drop other values.
void CLWMFC_MDLG_ExtCalibOptions::SendOrRestore(size_t offset, const void* old) {
  if (binding_->SendMember(kSetup) == 1) return;
  // Refused: the core keeps the old value, and so do the block and the controls.
  std::memcpy(binding_->Member(kSetup).initBuffer + offset, old, 4);
  Refresh(kFirstFill, -1);
}

// Turns the item's tenths back into a size, 12 into 1.2. Choosing the size already stored differs
// by no more than 1e-7 and sends nothing.
void CLWMFC_MDLG_ExtCalibOptions::OnScanSize(int at) {
  if (refreshing_ || !scanSize_->isEnabled() || !SetupUsable() || at < 0) return;
  float* field = FloatField(kScanSizeOffset);
  const float old = *field;
  const float size = static_cast<float>(scanSize_->itemData(at).toInt() / 10.0);
  if (std::fabs(size - old) <= 1e-7f) return;
  *field = size;
  SendOrRestore(kScanSizeOffset, &old);
}

// The list position indexes kAspectRatios directly, hence the upper bound test as well as the one
// for -1.
void CLWMFC_MDLG_ExtCalibOptions::OnAspectRatio(int at) {
  if (refreshing_ || !aspect_->isEnabled() || !SetupUsable() || at < 0 ||
      at >= static_cast<int>(kAspectRatios.size())) {
    return;
  }
  float* field = FloatField(kAspectOffset);
  const float old = *field;
  const float ratio = kAspectRatios[static_cast<size_t>(at)];
  if (std::fabs(ratio - old) <= 1e-7f) return;
  *field = ratio;
  SendOrRestore(kAspectOffset, &old);
}

}  // namespace lumadesk
