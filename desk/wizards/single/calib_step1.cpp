/*
 * Runs the first two pages of the single-client wizard: CCalibStep1 takes displays, set-up kind,
 * camera and name, CCalibStep1_1 the display arrangement and the file. The blocks in stepCtrl hold
 * the choices; handlers write a block and send it to the core, and Refresh rebuilds the widgets
 * from the blocks. A change message from the core fetches one member again and ends in Refresh
 * too. On opening, remembered registry values are merged in before the first Refresh; on closing,
 * done copies the set-up block to the session and, after Next, stores the choices.
 */
#include "desk/wizards/single/calib_step1.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>

#include "desk/adjust/disp_split_adjust.h"
#include "desk/dialogs/ext_calib_options.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/wizards/single/calib_select.h"
#include "desk/wizards/single/setup_kind.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

constexpr int32_t kStepInteraction = 12;
// Member numbers of the step's control, the same numbers that arrive in msg.member.
constexpr int kDisplays = 1, kCameras = 2, kSetup = 3, kNames = 4;
// Words of the set-up block.
constexpr int kMethodWord = 0, kFlagsWord = 6, kLockWord = 36, kArrangementWord = 37,
              kNoRememberWord = 38;
// Bits of the word at kLockWord; a set bit means that the user may not change that choice.
constexpr int32_t kLockDisplays = 0x1, kLockMethod = 0x2, kLockArrangement = 0x4;
// The part of the flags word that a set-up kind decides. OnSetupKind replaces these bits and keeps
// the others.
constexpr int32_t kVariantBits = kVariantFlat | kVariantCurved;
// The name-and-file block (type 38): what may be edited, what was changed, the path, the name.
constexpr int32_t kEditFile = 0x1, kEditName = 0x4;
// Offsets and kPathBytes are in bytes, kNameChars in two-byte units: the path ends at 8 + 260 =
// 268, where the name begins, and the name ends at 268 + 256 = 524.
constexpr size_t kPathOffset = 8, kPathBytes = 260, kNameOffset = 268, kNameChars = 128;
// A type-6 list entry.
constexpr size_t kEntrySelected = 0, kEntryId = 4, kEntryText = 8, kEntryNoHistory = 528;
// In two-byte units: the text runs from byte 8 to 8 + 520 = 528, where kEntryNoHistory begins.
constexpr size_t kEntryTextChars = 260;

// Copying the bytes avoids the alignment and aliasing rules that a cast pointer would have to
// meet.
int32_t Int(const uint8_t* p, size_t offset) {
  int32_t v = 0;
  std::memcpy(&v, p + offset, 4);
  return v;
}

void SetInt(uint8_t* p, size_t offset, int32_t v) {
  std::memcpy(p + offset, &v, 4);
}

// The entries of a valid type-6 list with its work buffer (none otherwise).
uint32_t ListCount(const SLWUMA_GUICtrlData& list) {
  // The count is the second word, hence the 8 bytes. It is cut to the entries that the work buffer
  // can hold, so loops up to this result stay inside it: a count of 5 with room for 3 gives 3, a
  // negative count gives 0.
  if (!list.IsOfType(6, true) || list.initSize < 8) return 0;
  const int32_t count = Int(list.initBuffer, 4);
  const uint32_t room = list.workSize / SLWUMA_GUICtrlData::kListItemSize;
  return count <= 0 ? 0 : std::min(static_cast<uint32_t>(count), room);
}

// Ends at the first zero or after 260 units, so a text that fills its field needs no terminator.
QString EntryText(const uint8_t* entry) {
  const auto* text = reinterpret_cast<const char16_t*>(entry + kEntryText);
  size_t n = 0;
  while (n < kEntryTextChars && text[n] != 0) ++n;
  return QString::fromUtf16(text, static_cast<qsizetype>(n));
}

// The last word used is 38, so the block needs (38 + 1) * 4 = 156 bytes. SetupWord checks nothing
// itself and relies on this test having passed.
bool ValidSetup(const SLWUMA_GUICtrlData& block) {
  return block.IsOfType(16, false) && block.initSize >= (kNoRememberWord + 1) * 4;
}

bool ValidNames(const SLWUMA_GUICtrlData& block) {
  return block.IsOfType(38, false) && block.initSize >= kNameOffset + kNameChars * 2;
}

QString StoredName(const SLWUMA_GUICtrlData& names) {
  const auto* text = reinterpret_cast<const char16_t*>(names.initBuffer + kNameOffset);
  size_t n = 0;
  while (n < kNameChars && text[n] != 0) ++n;
  return QString::fromUtf16(text, static_cast<qsizetype>(n));
}

// The path is a byte string in the local 8-bit encoding, unlike the UTF-16 name; strnlen keeps the
// read inside the field when no zero ends it.
QByteArray StoredPath(const SLWUMA_GUICtrlData& names) {
  const auto* text = reinterpret_cast<const char*>(names.initBuffer + kPathOffset);
  return QByteArray(text, static_cast<qsizetype>(strnlen(text, kPathBytes)));
}

// A picture that stands for a choice, with the hand over it while it may be clicked.
CClickPicture* ChoicePicture(int id, const QString& label) {
  // Made without a parent: the layout that the caller adds it to takes it into the page, which
  // then owns it.
  auto* picture = new CClickPicture;
  picture->setObjectName(ControlName(id));
  picture->setText(label);
  picture->setFrameShape(QFrame::Box);
  picture->setAlignment(Qt::AlignCenter);
  picture->setMinimumSize(90, 48);
  return picture;
}

void SetPictureEnabled(CClickPicture* picture, bool enabled) {
  // CCalibStep1::Refresh walks ten kinds, and those without a picture arrive here as null.
  if (picture == nullptr) return;
  picture->setEnabled(enabled);
  picture->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString Key() {
  return QLatin1String(kSingleClientChoicesKey);
}

// Enter in an edit commits it (the key is consumed, Next is not pressed).
bool IsEnter(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// Writes the ids of the selected entries in the form that ParseSelectedIds reads: selected ids 3
// and 7 give "3;7;". Entries with a negative id are left out.
QString SelectedIds(const SLWUMA_GUICtrlData& list) {
  QString text;
  const uint32_t count = ListCount(list);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = list.GetListItem(i);
    if (Int(entry, kEntrySelected) == 0 || Int(entry, kEntryId) < 0) continue;
    const QString piece = QStringLiteral("%1;").arg(Int(entry, kEntryId));
    // The whole at most 1023 characters: the first piece that does not fit ends the list.
    if (text.size() + piece.size() > 1023) break;
    text += piece;
  }
  return text;
}

// Reads back the text of SelectedIds. "3;7;" splits into "3", "7" and an empty last piece, which
// is dropped; "3;7" therefore gives only 3, as the 7 has no ";" after it. Empty pieces in between
// are skipped.
std::vector<int32_t> ParseSelectedIds(const QString& text) {
  std::vector<int32_t> ids;
  const QStringList pieces = text.split(QLatin1Char(';'));
  // The last piece follows the last ";" (or is the whole text without one).
  for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
    const QString& piece = pieces[i];
    if (piece.isEmpty()) continue;
    qsizetype end = 0;
    while (end < piece.size() && (piece[end].isDigit() || (end == 0 && piece[end] == u'-'))) {
      ++end;
    }
    // Only the leading number counts: "12ab" gives 12. A piece without one gives 0, and so does a
    // number too large for int, because toInt returns 0 when it fails.
    ids.push_back(end == 0 ? 0 : piece.left(end).toInt());
  }
  return ids;
}

// Both pages call this from done, whatever the result, so the session's member 5 gets the set-up
// block as it was when the page ended. Without a bound session or a valid block the session is
// left as it is.
void CopySetupToSession(LWCalibrationDeviceControl& step, LWProgressControl* session) {
  if (session == nullptr || !session->IsBound() || !ValidSetup(step.Member(kSetup))) return;
  session->Member(5).CopyFrom(step.Member(kSetup));
}

// --- CCalibStep1 ---------------------------------------------------------------------------------

CCalibStep1::CCalibStep1(LWProgressControl* session, const SLWInteractMsg& msg,
                         LWCommonServiceControl* common, QWidget* parent)
    : CCalibDialog(session, 55118, parent), pCommonCtrl(common) {
  showArrangement_ = false;
  setWindowTitle(tr("Select display(s) and camera"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Select display(s) to calibrate:")));
  lstDisplays = new QListWidget;
  lstDisplays->setObjectName(ControlName(57068));
  lstDisplays->setSelectionMode(QAbstractItemView::MultiSelection);
  layout->addWidget(lstDisplays);
  auto* listButtons = new QHBoxLayout;
  btnDisplaySplit = new QPushButton(tr("display split"));
  btnDisplaySplit->setObjectName(ControlName(56002));
  btnSelectAll = new QPushButton(tr("select all"));
  btnSelectAll->setObjectName(ControlName(56001));
  btnDeselectAll = new QPushButton(tr("deselect all"));
  btnDeselectAll->setObjectName(ControlName(56003));
  for (QPushButton* b : {btnDisplaySplit, btnSelectAll, btnDeselectAll}) {
    b->setAutoDefault(false);
    listButtons->addWidget(b);
  }
  layout->addLayout(listButtons);
  layout->addWidget(new QLabel(tr("Setup method:")));
  auto* kinds = new QGridLayout;
  // The kind is the index into radioKind and pictKind, and the order of the rows is the order on
  // the page. Kind 6 has no row, so no button is checked while the block holds it.
  const struct {
    int32_t kind;
    int radio, picture;
    const char* label;
  } setups[] = {{3, 1225, 1265, "flat screen"},
                {4, 1226, 1266, "curved screen/\n        dome"},
                {2, 1228, 1268, "any surface"},
                {8, 1229, 1269, "preceeding\n calibration"},
                {7, 1230, 1270, "manual setup"}};
  int column = 0;
  for (const auto& s : setups) {
    radioKind[s.kind] = new QRadioButton;
    radioKind[s.kind]->setObjectName(ControlName(s.radio));
    // Qt does not let the checked button of an exclusive group be unchecked by setChecked(false).
    // Refresh needs just that when the stored kind changes to one without a button, so it sets
    // every check itself.
    radioKind[s.kind]->setAutoExclusive(false);
    pictKind[s.kind] = ChoicePicture(s.picture, tr(s.label));
    kinds->addWidget(pictKind[s.kind], 0, column, Qt::AlignCenter);
    kinds->addWidget(radioKind[s.kind], 1, column, Qt::AlignCenter);
    const int32_t kind = s.kind;
    connect(radioKind[kind], &QRadioButton::clicked, this, [this, kind] { OnSetupKind(kind); });
    connect(pictKind[kind], &CClickPicture::clicked, this, [this, kind] { OnSetupKind(kind); });
    ++column;
  }
  layout->addLayout(kinds);
  layout->addWidget(new QLabel(tr("Camera for autosetup:")));
  cboCamera = new QComboBox;
  cboCamera->setObjectName(ControlName(57045));
  layout->addWidget(cboCamera);
  layout->addWidget(new QLabel(tr("Calibration name (optional):")));
  auto* nameRow = new QHBoxLayout;
  edtName = new QLineEdit;
  edtName->setObjectName(ControlName(1727));
  // One less than the 128 units of the field, so a zero always follows the name.
  edtName->setMaxLength(127);
  edtName->setEnabled(false);
  btnSetName = new QPushButton(tr("&Set"));
  btnSetName->setObjectName(ControlName(1728));
  btnSetName->setAutoDefault(false);
  btnSetName->setEnabled(false);
  nameRow->addWidget(edtName);
  nameRow->addWidget(btnSetName);
  layout->addLayout(nameRow);
  // No Back on the first page.
  AddStepButtons(
      layout, [this] { OnNext(); }, nullptr);
  if (auto* back = findChild<QPushButton*>(ControlName(kIdBack))) back->hide();
  btnNext = findChild<QPushButton*>(ControlName(kIdNext));

  // Handled once the list is done with the click that changed it (the page is refilled then).
  connect(
      lstDisplays, &QListWidget::itemSelectionChanged, this,
      [this] {
        if (!refreshing_) OnDisplaySelection();
      },
      Qt::QueuedConnection);
  connect(btnSelectAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(btnDeselectAll, &QPushButton::clicked, this, [this] { SelectAll(false); });
  connect(cboCamera, &QComboBox::activated, this, [this] { OnCameraSelection(); });
  // textEdited reports typing but not setText, so filling the edit from the block does not enable
  // Set. Typing the stored name again disables the button.
  connect(edtName, &QLineEdit::textEdited, this, [this] {
    const SLWUMA_GUICtrlData& names = stepCtrl.Member(kNames);
    const bool editable =
        stepCtrl.IsBound() && ValidNames(names) && (Int(names.initBuffer, 0) & kEditName) != 0;
    btnSetName->setEnabled(editable && edtName->text() != StoredName(names));
  });
  connect(edtName, &QLineEdit::editingFinished, this, [this] { CommitName(); });
  // The button has no command of its own: taking the focus from the edit commits it.
  btnSetName->setFocusPolicy(Qt::StrongFocus);
  connect(btnSetName, &QPushButton::pressed, this, [this] { btnSetName->setFocus(); });
  connect(btnDisplaySplit, &QPushButton::clicked, this, [this] { OnDisplaySplit(); });

  if (tInitResult != 3) {
    tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
  }
  // Refresh looks up each display's earlier calibration in this data, so it is read before the
  // page is first shown.
  if (tInitResult == 1) Core().GetCalibrationInfo(calibInfo, nullptr, kInfinite);
}

CCalibStep1::~CCalibStep1() = default;

bool CCalibStep1::SetupValid() {
  return stepCtrl.IsBound() && ValidSetup(stepCtrl.Member(kSetup));
}

// Points into the block itself: a write through it changes the page's data at once, but the core
// learns of it only through SendMember(kSetup). Call it only after SetupValid returned true, since
// neither the buffer nor its size is checked here.
int32_t* CCalibStep1::SetupWord(int word) {
  return reinterpret_cast<int32_t*>(stepCtrl.Member(kSetup).initBuffer) + word;
}

bool CCalibStep1::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  edtName->installEventFilter(this);
  // Comes before Refresh, so that the widgets are filled from blocks that already contain the
  // remembered choices.
  RestoreChoices();
  Refresh();
  UpdateSplitButton();
  ShowName();
  return true;
}

bool CCalibStep1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtName && IsEnter(event)) {
    CommitName();
    return true;
  }
  return CCalibDialog::eventFilter(watched, event);
}

// Looks for an entry whose word 208 is the display's id and whose word 218 is 1, 2 or 5. The count
// lies at byte 8, hence the 12 bytes, and the loop also stops at the number of entries that fit in
// the work buffer. Without data the answer is false: the display gets no star and, when selected,
// keeps Next disabled for kind 8.
bool CCalibStep1::HasEarlierCalibration(int32_t displayId) const {
  if (!calibInfo.HasData(true) || calibInfo.initSize < 12) return false;
  const int32_t count = Int(calibInfo.initBuffer, 8);
  const uint32_t room = calibInfo.workSize / SLWUMA_GUICtrlData::kCalibInfoItemSize;
  for (int32_t i = 0; i < count && static_cast<uint32_t>(i) < room; ++i) {
    const uint8_t* entry = calibInfo.GetCalibInfoItem(static_cast<uint32_t>(i));
    const int32_t state = Int(entry, 218 * 4);
    if (Int(entry, 208 * 4) == displayId && (state == 1 || state == 2 || state == 5)) return true;
  }
  return false;
}

// Merges the method and cameras stored by SaveChoices into the blocks and sends only those that
// really changed. Nothing is restored inside a network calibration or when the block's
// kNoRememberWord is set. A locked method keeps its value, but the cameras are still restored.
void CCalibStep1::RestoreChoices() {
  if (Session() == nullptr || Session()->words[LWProgressControl::kPartOfNetCalib] != 0 ||
      !SetupValid() || *SetupWord(kNoRememberWord) != 0) {
    return;
  }
  const int32_t current = SetupKindFromMethod(*SetupWord(kMethodWord), *SetupWord(kFlagsWord));
  bool methodChanged = false;
  // 10 lies outside the kinds and means that none was read. It differs from 6, so the camera part
  // below still runs.
  uint32_t stored = 10;
  if ((*SetupWord(kLockWord) & kLockMethod) == 0 &&
      ReadRegistryDword(Key(), QStringLiteral("tGeomCorr"), &stored) == 1) {
    if (static_cast<int32_t>(stored) != current && stored != 6) {
      methodChanged = MethodFromSetupKind(SetupWord(kMethodWord), SetupWord(kFlagsWord),
                                          static_cast<int32_t>(stored)) == 1;
    }
  } else {
    // Discards whatever a failed read may have left in the variable.
    stored = 10;
  }
  bool cameraChanged = false;
  SLWUMA_GUICtrlData& cameras = stepCtrl.Member(kCameras);
  // Holds the 1023 characters that SelectedIds writes at most, and the terminating zero.
  char16_t text[1024] = {};
  if (stored != 6 && ListCount(cameras) > 0 &&
      ReadRegistryString(Key(), QStringLiteral("cameraSelection"), text, 1024) == 1) {
    const uint32_t count = ListCount(cameras);
    // Keeps only the remembered ids that are still in the list. With "5;9;" stored and cameras 5
    // and 6 present, 5 becomes selected and 6 deselected; with "9;" stored nothing matches, and
    // the present selection stays.
    std::vector<int32_t> wanted;
    for (const int32_t id : ParseSelectedIds(QString::fromUtf16(text))) {
      if (id < 0) continue;
      for (uint32_t i = 0; i < count; ++i) {
        if (Int(cameras.GetListItem(i), kEntryId) == id) wanted.push_back(id);
      }
    }
    if (!wanted.empty()) {
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t* entry = cameras.GetListItem(i);
        const int32_t select =
            std::find(wanted.begin(), wanted.end(), Int(entry, kEntryId)) != wanted.end() ? 1 : 0;
        // Compared as yes or no, because any nonzero word counts as selected; a stored 2 is not a
        // change from 1.
        if ((Int(entry, kEntrySelected) != 0) != (select != 0)) {
          SetInt(entry, kEntrySelected, select);
          cameraChanged = true;
        }
      }
    }
  }
  if (methodChanged) stepCtrl.SendMember(kSetup);
  if (cameraChanged) stepCtrl.SendMember(kCameras);
}

// Called by done when the page ends with Next. Method and flags are stored as one set-up kind,
// which RestoreChoices splits again. Like the restoring, this is skipped inside a network
// calibration, so such a run does not overwrite the remembered single-client choices.
void CCalibStep1::SaveChoices() {
  if (Session() == nullptr || Session()->words[LWProgressControl::kPartOfNetCalib] != 0 ||
      !SetupValid()) {
    return;
  }
  WriteRegistryDword(
      Key(), QStringLiteral("tGeomCorr"),
      static_cast<uint32_t>(SetupKindFromMethod(*SetupWord(kMethodWord), *SetupWord(kFlagsWord))));
  if (stepCtrl.Member(kCameras).IsOfType(6, false)) {
    WriteRegistryString(Key(), QStringLiteral("cameraSelection"),
                        SelectedIds(stepCtrl.Member(kCameras)));
  }
  if (stepCtrl.Member(kDisplays).IsOfType(6, false)) {
    WriteRegistryString(Key(), QStringLiteral("displaySelection"),
                        SelectedIds(stepCtrl.Member(kDisplays)));
  }
}

// Rebuilds the page from the blocks alone, so a handler must write its change into a block before
// calling this. Rows are added in the order of the entries, and the handlers rely on row i being
// entry i.
void CCalibStep1::Refresh() {
  refreshing_ = true;
  const bool ready = SetupValid();
  if (ready) {
    const int32_t locks = *SetupWord(kLockWord);
    lstDisplays->setEnabled((locks & kLockDisplays) == 0);
    // clear() loses the current row. It is set again below with NoUpdate, which moves the caret
    // without touching the selection just filled in; OnDisplaySelection reads this caret for
    // method 4.
    const int top = lstDisplays->currentRow();
    lstDisplays->clear();
    const SLWUMA_GUICtrlData& displays = stepCtrl.Member(kDisplays);
    const uint32_t count = ListCount(displays);
    int selected = 0;
    bool allCalibrated = true;
    for (uint32_t j = 0; j < count; ++j) {
      const uint8_t* entry = displays.GetListItem(j);
      const int32_t id = Int(entry, kEntryId);
      const bool earlier = id >= 0 && Int(entry, kEntryNoHistory) == 0 && HasEarlierCalibration(id);
      // Numbers start at 1 and are padded to three places. The first display reads "  1: " and its
      // text, with " *" behind it if it has an earlier calibration.
      QString text = QString::asprintf("%3.d: ", static_cast<int>(j + 1)) + EntryText(entry);
      if (earlier) text += QStringLiteral(" *");
      auto* item = new QListWidgetItem(text, lstDisplays);
      if (Int(entry, kEntrySelected) != 0) {
        item->setSelected(true);
        ++selected;
        // One selected display without an earlier calibration is enough to make this false. With
        // none selected it stays true, which is why the test for kind 8 also asks for selected >
        // 0.
        if (!earlier) allCalibrated = false;
      }
    }
    if (top >= 0 && top < lstDisplays->count()) {
      lstDisplays->setCurrentRow(top, QItemSelectionModel::NoUpdate);
    }
    btnSelectAll->setEnabled(count > 0);
    btnDeselectAll->setEnabled(count > 0);
    cboCamera->clear();
    const SLWUMA_GUICtrlData& cameras = stepCtrl.Member(kCameras);
    const uint32_t cameraCount = ListCount(cameras);
    int current = -1;
    for (uint32_t j = 0; j < cameraCount; ++j) {
      const uint8_t* entry = cameras.GetListItem(j);
      cboCamera->addItem(QStringLiteral("Camera %1: %2").arg(j + 1).arg(EntryText(entry)));
      // The block may mark several cameras but the box shows one, so the first marked entry wins.
      if (current < 0 && Int(entry, kEntrySelected) != 0) current = static_cast<int>(j);
    }
    // Qt makes the first item added to an empty box current, so the index is set after filling; -1
    // then shows no camera. The connected signal, activated, follows user choices only, so
    // OnCameraSelection does not run here.
    cboCamera->setCurrentIndex(current);
    const int32_t kind = SetupKindFromMethod(*SetupWord(kMethodWord), *SetupWord(kFlagsWord));
    for (int k = 0; k < 10; ++k) {
      if (radioKind[k] == nullptr) continue;
      radioKind[k]->setEnabled((locks & kLockMethod) == 0);
      SetPictureEnabled(pictKind[k], (locks & kLockMethod) == 0);
      radioKind[k]->setChecked(k == kind);
    }
    // What Next needs depends on the kind. With two displays selected, one of them without an
    // earlier calibration, kind 8 keeps Next disabled, kind 7 enables it, and kind 3 enables it
    // once a camera is chosen.
    if (kind == 8) {
      cboCamera->setEnabled(false);
      btnNext->setEnabled(selected > 0 && allCalibrated);
    } else if (kind == 6 || kind == 7) {
      cboCamera->setEnabled(false);
      btnNext->setEnabled(selected > 0);
    } else {
      cboCamera->setEnabled(true);
      btnNext->setEnabled(selected > 0 && cboCamera->currentIndex() >= 0);
    }
  }
  // Stands after the normal filling, so that it overrides what was enabled there. An unattended
  // page still shows its data but takes no input, and even Cancel is disabled.
  if (!ready || Unattended()) {
    for (QWidget* w : std::initializer_list<QWidget*>{cboCamera, lstDisplays, btnNext, btnSelectAll,
                                                      btnDeselectAll}) {
      w->setEnabled(false);
    }
    for (int k = 0; k < 10; ++k) {
      if (radioKind[k] != nullptr) radioKind[k]->setEnabled(false);
      SetPictureEnabled(pictKind[k], false);
    }
    if (Unattended()) {
      if (auto* cancel = findChild<QPushButton*>(ControlName(kIdCancel))) cancel->setEnabled(false);
    }
  }
  refreshing_ = false;
}

// Carries the selection of the list into the displays block, sends the block and refreshes. A list
// disabled by Refresh, because of a lock or an unattended run, changes nothing.
void CCalibStep1::OnDisplaySelection() {
  SLWUMA_GUICtrlData& displays = stepCtrl.Member(kDisplays);
  if (!lstDisplays->isEnabled() || !SetupValid() || !displays.IsOfType(6, true)) return;
  const uint32_t count = ListCount(displays);
  bool changed = false;
  if (*SetupWord(kMethodWord) == 4) {
    // This method calibrates one display: the one at the caret.
    const int caret = lstDisplays->currentRow();
    for (uint32_t i = 0; i < count; ++i) {
      SetInt(displays.GetListItem(i), kEntrySelected, static_cast<int>(i) == caret ? 1 : 0);
    }
    changed = count > 0;
  } else {
    // Row i belongs to entry i. The second limit matters when the block was fetched again and now
    // has more entries than the list has rows.
    for (uint32_t i = 0; i < count && static_cast<int>(i) < lstDisplays->count(); ++i) {
      uint8_t* entry = displays.GetListItem(i);
      const int32_t select = lstDisplays->item(static_cast<int>(i))->isSelected() ? 1 : 0;
      if ((Int(entry, kEntrySelected) != 0) != (select != 0)) {
        SetInt(entry, kEntrySelected, select);
        changed = true;
      }
    }
  }
  if (!changed) return;
  stepCtrl.SendMember(kDisplays);
  Refresh();
}

// Sets the rows first and hands the result over at the end; if every row was already as wanted,
// there is nothing to hand over.
void CCalibStep1::SelectAll(bool select) {
  bool changed = false;
  refreshing_ = true;
  for (int i = 0; i < lstDisplays->count(); ++i) {
    QListWidgetItem* item = lstDisplays->item(i);
    if (item->isSelected() != select) {
      item->setSelected(select);
      changed = true;
    }
  }
  refreshing_ = false;
  if (changed) OnDisplaySelection();
}

// Leaves exactly the entry at the box's index selected, so several marked cameras become one.
// Refresh then decides whether Next may be pressed with it.
void CCalibStep1::OnCameraSelection() {
  SLWUMA_GUICtrlData& cameras = stepCtrl.Member(kCameras);
  if (!stepCtrl.IsBound() || !cameras.IsOfType(6, true)) return;
  const uint32_t count = ListCount(cameras);
  for (uint32_t i = 0; i < count; ++i) {
    SetInt(cameras.GetListItem(i), kEntrySelected,
           static_cast<int>(i) == cboCamera->currentIndex() ? 1 : 0);
  }
  stepCtrl.SendMember(kCameras);
  Refresh();
}

// Turns a set-up kind into a method and variant bits, adjusts the camera to it and sends what
// changed. A locked method, or a kind that the block already holds, sends nothing.
void CCalibStep1::OnSetupKind(int32_t kind) {
  if (SetupValid() && (*SetupWord(kLockWord) & kLockMethod) == 0) {
    // Filled as local values first, so that they can be compared with the block before anything in
    // it is changed.
    int32_t method = 0;
    int32_t variants = 0;
    MethodFromSetupKind(&method, &variants, kind);
    if (method != *SetupWord(kMethodWord) ||
        (variants & kVariantBits) != (*SetupWord(kFlagsWord) & kVariantBits)) {
      SLWUMA_GUICtrlData& cameras = stepCtrl.Member(kCameras);
      const uint32_t count = ListCount(cameras);
      if (kind == 7 || kind == 8) {
        // These kinds use no camera.
        if (cboCamera->currentIndex() >= 0) {
          cboCamera->setCurrentIndex(-1);
          for (uint32_t i = 0; i < count; ++i) SetInt(cameras.GetListItem(i), kEntrySelected, 0);
          stepCtrl.SendMember(kCameras);
        }
      } else if (cboCamera->currentIndex() < 0 && count > 0) {
        cboCamera->setCurrentIndex(0);
        for (uint32_t i = 0; i < count; ++i) {
          SetInt(cameras.GetListItem(i), kEntrySelected, i == 0 ? 1 : 0);
        }
        stepCtrl.SendMember(kCameras);
      }
      *SetupWord(kMethodWord) = method;
      *SetupWord(kFlagsWord) = (*SetupWord(kFlagsWord) & ~kVariantBits) | (variants & kVariantBits);
      // A refused method is not undone: the page shows it until the core's data is read again.
      stepCtrl.SendMember(kSetup);
    }
  }
  // Needed even when nothing was sent: the radio buttons are not exclusive, so a click on the
  // checked one has switched it off, and this checks it again.
  Refresh();
}

// The split dialog works on the common service's data, so the button needs that control bound and
// its member 0 valid. Called on opening and again whenever a message for that control arrives.
void CCalibStep1::UpdateSplitButton() {
  btnDisplaySplit->setEnabled(pCommonCtrl != nullptr && pCommonCtrl->IsBound() &&
                              pCommonCtrl->Member(0).IsOfType(13, true) && SetupValid() &&
                              Session() != nullptr &&
                              Session()->words[LWProgressControl::kPartOfNetCalib] == 0);
}

void CCalibStep1::OnDisplaySplit() {
  if (!btnDisplaySplit->isEnabled() || pSplitDlg != nullptr) return;
  CLumacoreClientDispSplitAdjust split(pCommonCtrl, this);
  // exec runs its own event loop, so core messages and done can arrive while the dialog is open.
  // They reach it through this pointer, which also bars a second dialog. It is cleared before the
  // local object goes out of scope.
  pSplitDlg = &split;
  split.exec();
  pSplitDlg = nullptr;
}

// Replaces the text in the edit by the stored name, so it runs on opening and when the names block
// itself changes. Without the kEditName bit the edit is disabled and its text left alone.
void CCalibStep1::ShowName() {
  const SLWUMA_GUICtrlData& names = stepCtrl.Member(kNames);
  const bool editable =
      stepCtrl.IsBound() && ValidNames(names) && (Int(names.initBuffer, 0) & kEditName) != 0;
  if (editable) edtName->setText(StoredName(names));
  edtName->setEnabled(editable);
  btnSetName->setEnabled(false);
}

// Reached by Enter, by the edit losing the focus and by Next. The text is compared with the stored
// name first, so a repeated call with nothing new sends nothing.
void CCalibStep1::CommitName() {
  SLWUMA_GUICtrlData& names = stepCtrl.Member(kNames);
  if (stepCtrl.IsBound() && ValidNames(names) && (Int(names.initBuffer, 0) & kEditName) != 0) {
    const QString old = StoredName(names);
    const QString wanted = edtName->text().left(127);
    if (wanted != old) {
      auto* field = reinterpret_cast<char16_t*>(names.initBuffer + kNameOffset);
      // Clears all 256 bytes first, so no tail of a longer name remains after a shorter one. A new
      // name has at most 127 units and keeps a zero at the end; an old one of 128 units still fits
      // when it is put back.
      const auto put = [field](const QString& text) {
        std::memset(field, 0, kNameChars * 2);
        std::memcpy(field, text.utf16(), static_cast<size_t>(text.size()) * 2);
      };
      put(wanted);
      // Tells the core which field of the block was changed. If the core refuses, name, mark and
      // edit all go back to their former state.
      SetInt(names.initBuffer, 4, kEditName);
      if (stepCtrl.SendMember(kNames) != 1) {
        put(old);
        SetInt(names.initBuffer, 4, Int(names.initBuffer, 4) & ~kEditName);
        edtName->setText(old);
      }
    }
  }
  btnSetName->setEnabled(false);
}

void CCalibStep1::OnNext() {
  if (!stepCtrl.IsBound()) {
    Cancel();
    return;
  }
  // Takes over a name that is still only in the edit before the page ends.
  CommitName();
  if (!SetupValid() || *SetupWord(kMethodWord) != 5) {
    // The second page follows; nothing is answered yet.
    done(kResultNext);
    return;
  }
  // The manual setup has no second page.
  if (Core().SetInteractNotify(stepCtrl.GetInteractionId(), kNotifyNext, nullptr, kInfinite) == 1) {
    done(5);
  } else {
    Cancel();
  }
}

void CCalibStep1::done(int result) {
  // The split dialog runs inside this page and uses it as its parent, so it has to end first.
  if (pSplitDlg != nullptr) pSplitDlg->done(lwos::IDCANCEL);
  CopySetupToSession(stepCtrl, Session());
  if (result == kResultNext) SaveChoices();
  CCalibDialog::done(result);
}

int CCalibStep1::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  if (!msg.IsValid()) return 0;
  if (msg.type == 2 && pCommonCtrl != nullptr && msg.id == pCommonCtrl->GetInteractionId()) {
    UpdateSplitButton();
    if (pSplitDlg != nullptr) pSplitDlg->OnDisplayConfigChanged(msg);
    return 1;
  }
  // The fetch stands last in the condition, so it happens only for a message about this step with
  // a member from 0 to 4. A failed fetch counts as not handled.
  if (msg.type != kStepInteraction || msg.id != stepCtrl.GetInteractionId() || msg.member < 0 ||
      msg.member > 4 || stepCtrl.FetchMember(msg.member) != 1) {
    return 0;
  }
  // While the page is hidden only the data is renewed. ShowName is kept to changes of the names
  // block, since it would otherwise overwrite a name being typed whenever a display or camera
  // changes.
  if (isVisible()) {
    Refresh();
    if (msg.member == kNames) ShowName();
  }
  return 1;
}

// --- CCalibStep1_1 -------------------------------------------------------------------------------

CCalibStep1_1::CCalibStep1_1(LWProgressControl* session, const SLWInteractMsg& msg,
                             int32_t extOptions, QWidget* parent)
    : CCalibDialog(session, 55120, parent), fExtOptions(extOptions) {
  showArrangement_ = false;
  setWindowTitle(tr("Additional options"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Display arrangement:")));
  auto* grid = new QGridLayout;
  // The index is the arrangement's value in the block, 1 to 3; entry 0 only fills the gap.
  const struct {
    int radio, picture;
    const char* label;
  } arrangements[] = {{0, 0, nullptr},
                      {1465, 1505, "Grid/ Arbitrary"},
                      {1466, 1506, "Horizontal strip"},
                      {1467, 1507, "Vertical strip"}};
  for (int a = 1; a <= 3; ++a) {
    radioArrangement[a] = new QRadioButton;
    radioArrangement[a]->setObjectName(ControlName(arrangements[a].radio));
    // Not exclusive, as on the first page: OnArrangement and Refresh set all three checks from the
    // block.
    radioArrangement[a]->setAutoExclusive(false);
    pictArrangement[a] = ChoicePicture(arrangements[a].picture, tr(arrangements[a].label));
    grid->addWidget(pictArrangement[a], 0, a - 1, Qt::AlignCenter);
    grid->addWidget(radioArrangement[a], 1, a - 1, Qt::AlignCenter);
    connect(radioArrangement[a], &QRadioButton::clicked, this,
            [this, a] { OnArrangement(a, false); });
    connect(pictArrangement[a], &CClickPicture::clicked, this,
            [this, a] { OnArrangement(a, true); });
  }
  layout->addLayout(grid);
  lblSaveTo = new QLabel(tr("Save to:"));
  lblSaveTo->setObjectName(ControlName(1605));
  layout->addWidget(lblSaveTo);
  auto* fileRow = new QHBoxLayout;
  lblFileName = new QLabel(tr("file name:"));
  lblFileName->setObjectName(ControlName(57165));
  edtFile = new QLineEdit;
  edtFile->setObjectName(ControlName(57052));
  edtFile->setEnabled(false);
  btnSetFile = new QPushButton(tr("&Set"));
  btnSetFile->setObjectName(ControlName(57025));
  btnSetFile->setAutoDefault(false);
  btnSetFile->setEnabled(false);
  fileRow->addWidget(lblFileName);
  fileRow->addWidget(edtFile);
  fileRow->addWidget(btnSetFile);
  layout->addLayout(fileRow);
  btnExtOptions = new QPushButton(tr("&Extended Options"));
  btnExtOptions->setObjectName(ControlName(1460));
  btnExtOptions->setAutoDefault(false);
  btnExtOptions->hide();
  layout->addWidget(btnExtOptions, 0, Qt::AlignLeft);
  connect(btnExtOptions, &QPushButton::clicked, this, [this] { OnExtOptions(); });
  AddStepButtons(
      layout, [this] { OnNext(); }, nullptr);
  // This page's Back (56009) goes back to the first page without answering.
  if (auto* back = findChild<QPushButton*>(ControlName(kIdBack))) {
    back->setObjectName(ControlName(56009));
    // Removes the button's earlier connections to this page before OnBack is connected.
    back->disconnect(this);
    connect(back, &QPushButton::clicked, this, [this] { OnBack(); });
  }
  connect(edtFile, &QLineEdit::textEdited, this, [this] { btnSetFile->setEnabled(true); });
  // Leaving the edit and pressing Set both lead to CommitFile. It compares with the stored path,
  // so a second call for the same text sends nothing.
  connect(edtFile, &QLineEdit::editingFinished, this, [this] { CommitFile(); });
  connect(btnSetFile, &QPushButton::clicked, this, [this] { CommitFile(); });
  if (tInitResult != 3) {
    tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
  }
}

bool CCalibStep1_1::SetupValid() {
  return stepCtrl.IsBound() && ValidSetup(stepCtrl.Member(kSetup));
}

// As on the first page, an unchecked pointer into the block, to be used only after SetupValid.
int32_t* CCalibStep1_1::SetupWord(int word) {
  return reinterpret_cast<int32_t*>(stepCtrl.Member(kSetup).initBuffer) + word;
}

bool CCalibStep1_1::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  edtFile->installEventFilter(this);
  RestoreArrangement();
  Refresh();
  // The extended options are offered when the start configuration asks for them.
  if ((fExtOptions & 0x1) != 0) btnExtOptions->show();
  return true;
}

bool CCalibStep1_1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtFile && IsEnter(event)) {
    CommitFile();
    return true;
  }
  return CCalibDialog::eventFilter(watched, event);
}

// Puts the arrangement stored by done into the block, before the first Refresh shows it. It is
// skipped inside a network calibration, when remembering is off, for kind 6 and while the
// arrangement is locked.
void CCalibStep1_1::RestoreArrangement() {
  if (Session() == nullptr || Session()->words[LWProgressControl::kPartOfNetCalib] != 0 ||
      !SetupValid() || *SetupWord(kNoRememberWord) != 0 ||
      SetupKindFromMethod(*SetupWord(kMethodWord), *SetupWord(kFlagsWord)) == 6 ||
      (*SetupWord(kLockWord) & kLockArrangement) != 0) {
    return;
  }
  uint32_t stored = 0;
  if (ReadRegistryDword(Key(), QStringLiteral("tDisplayArrangement"), &stored) != 1) return;
  // Anything outside 1 to 3 falls back to 1, so a stored 0 or 7 is taken as 1. The block is sent
  // only if the result differs from its present value.
  if (stored < 1 || stored > 3) stored = 1;
  if (static_cast<int32_t>(stored) != *SetupWord(kArrangementWord)) {
    *SetupWord(kArrangementWord) = static_cast<int32_t>(stored);
    stepCtrl.SendMember(kSetup);
  }
}

void CCalibStep1_1::Refresh() {
  refreshing_ = true;
  const bool ready = SetupValid();
  if (ready) {
    const SLWUMA_GUICtrlData& displays = stepCtrl.Member(kDisplays);
    const uint32_t count = ListCount(displays);
    int selected = 0;
    for (uint32_t j = 0; j < count; ++j) {
      if (Int(displays.GetListItem(j), kEntrySelected) != 0) ++selected;
    }
    // A reference into the block, so the assignment below changes the block itself. An arrangement
    // outside 1 to 3 is replaced by 1 and sent, which means that this Refresh can write to the
    // core as well as read.
    int32_t& arrangement = *SetupWord(kArrangementWord);
    if (arrangement < 1 || arrangement > 3) {
      arrangement = 1;
      stepCtrl.SendMember(kSetup);
    }
    const int32_t kind = SetupKindFromMethod(*SetupWord(kMethodWord), *SetupWord(kFlagsWord));
    // An arrangement needs at least two displays, and bit 0 of the flags word must be set. With
    // one display selected the buttons are disabled but still show the stored value.
    const bool arrangeable =
        kind != 6 && kind != 7 && (*SetupWord(kFlagsWord) & 0x1) != 0 && selected >= 2;
    for (int a = 1; a <= 3; ++a) {
      radioArrangement[a]->setChecked(a == arrangement);
      radioArrangement[a]->setEnabled(arrangeable);
      SetPictureEnabled(pictArrangement[a], arrangeable);
    }
    const SLWUMA_GUICtrlData& names = stepCtrl.Member(kNames);
    // The file row exists for the user only if the block allows the path to be edited; otherwise
    // its widgets are hidden.
    const bool file = ValidNames(names) && (Int(names.initBuffer, 0) & kEditFile) != 0;
    if (file) {
      edtFile->setText(QString::fromLocal8Bit(StoredPath(names)));
    } else {
      edtFile->clear();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{edtFile, lblFileName}) {
      w->setVisible(file);
      w->setEnabled(file);
    }
    lblSaveTo->setVisible(file);
    btnSetFile->setVisible(file);
    // The edit has just been given the stored path, so there is nothing to set yet.
    btnSetFile->setEnabled(false);
  }
  if (!ready || Unattended()) {
    for (int a = 1; a <= 3; ++a) {
      radioArrangement[a]->setEnabled(false);
      SetPictureEnabled(pictArrangement[a], false);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{edtFile, btnSetFile, lblFileName}) {
      w->setEnabled(false);
    }
    if (Unattended()) {
      if (auto* cancel = findChild<QPushButton*>(ControlName(kIdCancel))) cancel->setEnabled(false);
    }
  }
  refreshing_ = false;
}

// Sends a new arrangement and makes the buttons follow the outcome. Nothing happens while the
// arrangement is locked or when the clicked picture is disabled.
void CCalibStep1_1::OnArrangement(int32_t arrangement, bool fromPicture) {
  if (!SetupValid() || (*SetupWord(kLockWord) & kLockArrangement) != 0) return;
  if (fromPicture && !pictArrangement[arrangement]->isEnabled()) return;
  if (arrangement == *SetupWord(kArrangementWord)) {
    // The click has switched the checked button off, because the buttons are not exclusive; the
    // value is unchanged, so only the check is put back.
    radioArrangement[arrangement]->setChecked(true);
    return;
  }
  if (SendField(stepCtrl, kSetup, SetupWord(kArrangementWord), arrangement)) {
    for (int a = 1; a <= 3; ++a) radioArrangement[a]->setChecked(a == arrangement);
  } else {
    // Refused: the old value is back in the block, and on the buttons.
    const int32_t kept = *SetupWord(kArrangementWord);
    for (int a = 1; a <= 3; ++a) radioArrangement[a]->setChecked(a == kept);
  }
}

// Works like CommitName, but on the path: it writes the field, marks it as changed, sends the
// block and puts everything back if the core refuses. If the path may not be edited, the file
// widgets are disabled instead.
void CCalibStep1_1::CommitFile() {
  SLWUMA_GUICtrlData& names = stepCtrl.Member(kNames);
  if (!stepCtrl.IsBound() || !ValidNames(names) || (Int(names.initBuffer, 0) & kEditFile) == 0) {
    for (QWidget* w : std::initializer_list<QWidget*>{edtFile, btnSetFile, lblFileName}) {
      w->setEnabled(false);
    }
    return;
  }
  QByteArray wanted = edtFile->text().toLocal8Bit();
  // The limit is in encoded bytes, not characters, and leaves one of the 260 for the zero. A
  // longer path is not cut but replaced by an empty one, so 300 bytes count as no path.
  if (wanted.size() > 259) wanted.clear();
  const QByteArray old = StoredPath(names);
  if (wanted != old) {
    auto* field = reinterpret_cast<char*>(names.initBuffer + kPathOffset);
    const auto put = [field](const QByteArray& text) {
      std::memset(field, 0, kPathBytes);
      std::memcpy(field, text.constData(), static_cast<size_t>(text.size()));
    };
    put(wanted);
    SetInt(names.initBuffer, 4, kEditFile);
    if (stepCtrl.SendMember(kNames) != 1) {
      put(old);
      SetInt(names.initBuffer, 4, Int(names.initBuffer, 4) & ~kEditFile);
      edtFile->setText(QString::fromLocal8Bit(old));
    }
  }
  btnSetFile->setEnabled(false);
}

void CCalibStep1_1::OnNext() {
  // Comes before the answer, so that the core has the path from the edit when it is told to go on.
  CommitFile();
  StepNext(stepCtrl);
}

void CCalibStep1_1::OnExtOptions() {
  if (pExtOptionsDlg != nullptr) return;
  const int32_t restriction =
      Session() != nullptr ? Session()->words[LWProgressControl::kPartOfNetCalib] : 0;
  CLWMFC_MDLG_ExtCalibOptions dialog(&stepCtrl, restriction, this);
  // As with the split dialog, the pointer lets messages and done reach the dialog while exec is
  // running, and blocks a second one. The dialog gets this page's own stepCtrl, so both work on
  // the same blocks.
  pExtOptionsDlg = &dialog;
  dialog.exec();
  pExtOptionsDlg = nullptr;
}

void CCalibStep1_1::OnBack() {
  if (stepCtrl.IsBound()) {
    done(kResultBack);
  } else {
    Cancel();
  }
}

void CCalibStep1_1::done(int result) {
  // The page's end ends the extended options opened over it.
  if (pExtOptionsDlg != nullptr) pExtOptionsDlg->done(0);
  CopySetupToSession(stepCtrl, Session());
  // Only Next stores the arrangement for RestoreArrangement, and a network calibration leaves the
  // stored value alone.
  if (result == kResultNext && Session() != nullptr &&
      Session()->words[LWProgressControl::kPartOfNetCalib] == 0 && SetupValid()) {
    WriteRegistryDword(Key(), QStringLiteral("tDisplayArrangement"),
                       static_cast<uint32_t>(*SetupWord(kArrangementWord)));
  }
  CCalibDialog::done(result);
}

int CCalibStep1_1::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  if (!msg.IsValid() || msg.type != kStepInteraction || msg.id != stepCtrl.GetInteractionId() ||
      msg.member < 0 || msg.member > 4 || stepCtrl.FetchMember(msg.member) != 1) {
    return 0;
  }
  if (isVisible()) Refresh();
  // The options dialog shows the same blocks, so it is told which member was just fetched, whether
  // or not the page itself is visible.
  if (pExtOptionsDlg != nullptr) pExtOptionsDlg->Refresh(kStepInteraction, msg.member);
  return 1;
}

}  // namespace lumadesk
