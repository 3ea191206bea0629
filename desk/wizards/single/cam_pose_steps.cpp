/*
 * Runs the three dialogs of the camera and projector calibration session on blocks of memory
 * shared with the core. Each dialog binds its stepCtrl in the constructor, fetches the blocks and
 * first shows them in OnInitDialog. A user's choice is written into a block and sent with
 * SendMember; a change from the core arrives in OnInteractDataChanged, which fetches the one
 * member named and shows it. Refresh derives the widgets from the blocks and decides whether Next
 * or Finish is enabled. Block sizes are checked before fixed offsets are read or written.
 */
#include "desk/wizards/single/cam_pose_steps.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "desk/shell/camera_intrinsics_text.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/wizards/single/step_picture.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

// Interaction types: a dialog handles a message of its own type only, and the type must come with
// the id that its stepCtrl is bound to.
constexpr int kDevSelInteraction = 23;
constexpr int kMeasureInteraction = 24;
constexpr int kProjectorInteraction = 25;

// The device selection's members and the task block's words.
constexpr int kCameras = 0, kTask = 1, kDisplays = 2;
// Indexes of 32-bit words, multiplied by 4 for the byte offset: the marker count, word 2, lies at
// bytes 8 to 11, so a usable task block has at least 12 bytes.
constexpr int kTaskWord = 0, kFirstMarkerWord = 1, kMarkerCountWord = 2;
// The values are also the rows of cbTask, so the order of its items must match. The first three
// are written to the task block; kTaskCamera is handled in the dialog and not written.
constexpr int kTaskManualPose = 0, kTaskAutomaticPose = 1, kTaskProjector = 2, kTaskCamera = 3;
// A list entry: selected flag, id, wide text.
constexpr size_t kEntrySelected = 0, kEntryText = 8, kEntryTextChars = 260;

// The measure step's members and the blocks' offsets.
constexpr int kMeasureCommand = 0, kPoseResult = 1, kIntrinsicSets = 2, kSelection = 3;
// Byte offsets in the init buffer of the intrinsic sets: a value that OnIntrinsic hands back with
// its request, and the name of the current set. A name field takes 72 bytes.
constexpr size_t kSetValue = 200, kSetName = 216, kNameBytes = 72;
constexpr int32_t kSelectIntrinsic = 21;

// The projector step's members.
constexpr int kProjectorCommand = 0, kProjectorInfo = 1, kProjectorPicture = 2;

// Reads beyond the end of the block give 0, so a short block looks like one with the field unset.
// InitDouble and InitFloat keep the same rule.
int32_t InitInt(const SLWUMA_GUICtrlData& block, size_t offset) {
  return offset + 4 <= block.initSize ? BufferInt(block.initBuffer, offset) : 0;
}

// Copied with memcpy because the buffer is plain bytes and the offset need not be aligned for a
// double.
double InitDouble(const SLWUMA_GUICtrlData& block, size_t offset) {
  double v = 0;
  if (offset + 8 <= block.initSize) std::memcpy(&v, block.initBuffer + offset, 8);
  return v;
}

float InitFloat(const SLWUMA_GUICtrlData& block, size_t offset) {
  float v = 0;
  if (offset + 4 <= block.initSize) std::memcpy(&v, block.initBuffer + offset, 4);
  return v;
}

// The number of entries that may be read: the count stated at byte 4, limited to the whole entries
// the work buffer holds. With a stated count of 5 and room for 3 the result is 3; a negative count
// gives 0. Loops over GetListItem rely on this limit.
uint32_t ListCount(const SLWUMA_GUICtrlData& list) {
  if (!list.HasData(true) || list.initSize < 8) return 0;
  const int32_t count = BufferInt(list.initBuffer, 4);
  if (count <= 0) return 0;
  return std::min(static_cast<uint32_t>(count), list.workSize / SLWUMA_GUICtrlData::kListItemSize);
}

// Stops at the first zero or after 260 characters, so a text that fills its field without a
// terminator does not run into the next entry.
QString EntryText(const uint8_t* entry) {
  const auto* text = reinterpret_cast<const char16_t*>(entry + kEntryText);
  size_t n = 0;
  while (n < kEntryTextChars && text[n] != 0) ++n;
  return QString::fromUtf16(text, static_cast<qsizetype>(n));
}

// A zero-terminated multibyte name of at most 72 bytes.
QByteArray Name(const uint8_t* at) {
  return QByteArray(reinterpret_cast<const char*>(at),
                    static_cast<qsizetype>(strnlen(reinterpret_cast<const char*>(at), kNameBytes)));
}

// A text of the core's forms for a multi-line edit (its lines end with CR LF).
QString EditText(const QString& text) {
  QString lines = text;
  return lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The leading digits of an edit's text as a decimal number; 0 when there are none.
int32_t LeadingNumber(const QLineEdit* edit) {
  const QByteArray text = edit->text().trimmed().toLatin1();
  int64_t v = 0;
  qsizetype i = 0;
  const bool negative = !text.isEmpty() && text[0] == '-';
  if (negative || (!text.isEmpty() && text[0] == '+')) ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Limiting after each digit keeps v * 10 + 9 well inside 64 bits however long the text is:
    // "99999999999" ends as 2147483647.
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(negative ? -v : v);
}

// Finds a button by the object name derived from its id. AddStepButtons must have created the step
// buttons first; before that the result is null.
QPushButton* Button(QWidget* page, int id) {
  return page->findChild<QPushButton*>(ControlName(id));
}

}  // namespace

// --- CCalibCamPoseDevSel ------------------------------------------------------------------------

CCalibCamPoseDevSel::~CCalibCamPoseDevSel() {
  // Done here because stepCtrl still exists in this body. The child widgets are deleted later, by
  // the QWidget destructor, when a signal from one of them would run a lambda on members already
  // destroyed.
  QuietChildren(this);
}

CCalibCamPoseDevSel::CCalibCamPoseDevSel(LWProgressControl* session, const SLWInteractMsg& msg,
                                         QWidget* parent)
    : CCalibDialog(session, 1702, parent) {
  setWindowTitle(tr("Intrinsics and Poses"));
  auto* layout = new QVBoxLayout(this);
  cbTask = new QComboBox;
  cbTask->setObjectName(ControlName(1702));
  cbTask->addItems({tr("Manual camera pose"), tr("Automatic camera pose"),
                    tr("Projector intrinsics"), tr("Camera intrinsics")});
  lbCameras = new QListWidget;
  lbCameras->setObjectName(ControlName(1704));
  lbDisplays = new QListWidget;
  lbDisplays->setObjectName(ControlName(1703));
  edFirstMarker = new QLineEdit;
  edFirstMarker->setObjectName(ControlName(1705));
  edMarkerCount = new QLineEdit;
  edMarkerCount->setObjectName(ControlName(57165));
  layout->addWidget(new QLabel(tr("Select task")));
  layout->addWidget(cbTask);
  layout->addWidget(new QLabel(tr("Select camera")));
  layout->addWidget(lbCameras);
  layout->addWidget(new QLabel(tr("Select display")));
  layout->addWidget(lbDisplays);
  auto* markers = new QHBoxLayout;
  markers->addWidget(new QLabel(tr("First Marker")));
  markers->addWidget(edFirstMarker);
  markers->addWidget(new QLabel(tr("Number of Markers")));
  markers->addWidget(edMarkerCount);
  markers->addStretch(1);
  layout->addLayout(markers);
  AddStepButtons(
      layout, [this] { OnNext(); }, nullptr);
  // The task selection has no way back.
  Button(this, kIdBack)->hide();
  btnNext = Button(this, kIdNext);
  // QComboBox::activated is emitted for the user's choice only, so Refresh can set the current
  // index without sending the task back to the core.
  connect(cbTask, &QComboBox::activated, this, [this](int index) { OnTask(index); });
  // Unlike activated, currentRowChanged is also emitted when code changes the row; FillList and
  // Refresh therefore block the list's signals while they rebuild it.
  connect(lbCameras, &QListWidget::currentRowChanged, this,
          [this] { OnListSelection(kCameras, lbCameras); });
  connect(lbDisplays, &QListWidget::currentRowChanged, this,
          [this] { OnListSelection(kDisplays, lbDisplays); });
  // Emitted on Enter or when the edit loses the focus, so a half-typed number is not sent.
  connect(edFirstMarker, &QLineEdit::editingFinished, this,
          [this] { OnMarkerEdit(kFirstMarkerWord, edFirstMarker); });
  connect(edMarkerCount, &QLineEdit::editingFinished, this,
          [this] { OnMarkerEdit(kMarkerCountWord, edMarkerCount); });
  // A 3 already set by the base class is kept. Otherwise the result is 1 only if both binding and
  // fetching succeed; FetchAll is not tried on a control that failed to bind.
  if (tInitResult != 3) {
    tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
    bMouseSnap = bHideWhileBusy;
  }
}

bool CCalibCamPoseDevSel::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  Refresh();
  return true;
}

int CCalibCamPoseDevSel::FillList(int member, QListWidget* list) {
  SLWUMA_GUICtrlDataT& block = stepCtrl.Member(member);
  // Without this, clearing and filling would call OnListSelection, which would overwrite the
  // selected flags in the block before they are read below.
  const QSignalBlocker quiet(list);
  list->clear();
  const uint32_t count = ListCount(block);
  int selected = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = block.GetListItem(i);
    list->addItem(EntryText(entry));
    // The first marked entry wins if several are marked.
    if (selected < 0 && BufferInt(entry, kEntrySelected) != 0) selected = static_cast<int>(i);
  }
  if (selected < 0 && count > 0) {
    // None chosen yet: the first entry, and the core hears of it.
    selected = 0;
    // Writes every flag, not just the first, so that the block sent holds exactly one choice.
    for (uint32_t i = 0; i < count; ++i) {
      PutBufferInt(block.GetListItem(i), kEntrySelected, i == 0 ? 1 : 0);
    }
    stepCtrl.SendMember(member);
  }
  list->setCurrentRow(selected);
  if (selected < 0) list->clearSelection();
  return selected;
}

// Order matters: the task is read first because it enables or disables the display list, and that
// state decides below whether the displays are filled. Next comes last, since it needs the rows
// found in both lists.
void CCalibCamPoseDevSel::Refresh() {
  if (!stepCtrl.IsBound()) {
    for (QWidget* w : std::initializer_list<QWidget*>{cbTask, btnNext, lbCameras, lbDisplays,
                                                      edFirstMarker, edMarkerCount}) {
      w->setEnabled(false);
    }
    return;
  }
  // These stay -1 when a list has no data or is not filled, which keeps Next disabled for the
  // tasks that need it.
  int cam = -1, disp = -1;
  const SLWUMA_GUICtrlDataT& task = stepCtrl.Member(kTask);
  const bool hasTask = task.initBuffer != nullptr && task.initSize >= 12;
  // Without a task block the word is -1, which matches no task.
  const int32_t taskWord = hasTask ? BufferInt(task.initBuffer, kTaskWord * 4) : -1;
  if (hasTask) {
    // A word outside the combo's rows clears the selection instead of showing a wrong task.
    cbTask->setCurrentIndex(taskWord >= 0 && taskWord < cbTask->count() ? taskWord : -1);
    const bool manual = taskWord == kTaskManualPose;
    edFirstMarker->setEnabled(manual);
    edMarkerCount->setEnabled(manual);
    if (manual) {
      edFirstMarker->setText(QString::number(BufferInt(task.initBuffer, kFirstMarkerWord * 4)));
      edMarkerCount->setText(QString::number(BufferInt(task.initBuffer, kMarkerCountWord * 4)));
    }
    lbDisplays->setEnabled(taskWord != kTaskAutomaticPose);
  } else {
    lbDisplays->setEnabled(false);
  }
  if (stepCtrl.Member(kCameras).HasData(true)) {
    lbCameras->setEnabled(true);
    cam = FillList(kCameras, lbCameras);
  } else {
    lbCameras->setEnabled(false);
  }
  if (stepCtrl.Member(kDisplays).HasData(true)) {
    const QSignalBlocker quiet(lbDisplays);
    // For the automatic pose the list is left empty. Skipping FillList also means that no first
    // display is chosen and sent for a task that uses none.
    lbDisplays->clear();
    if (lbDisplays->isEnabled()) disp = FillList(kDisplays, lbDisplays);
  } else {
    lbDisplays->setEnabled(false);
  }
  const int32_t markers = hasTask ? BufferInt(task.initBuffer, kMarkerCountWord * 4) : 0;
  // The automatic pose needs a camera, the projector a camera and a display, and the manual pose
  // both of these and markers: camera 0, display 1 and 0 markers leave Next disabled, 4 markers
  // enable it. The camera intrinsics are not listed, because OnTask enables Next for them itself.
  btnNext->setEnabled(hasTask &&
                      ((taskWord == kTaskAutomaticPose && cam >= 0) ||
                       (taskWord == kTaskManualPose && cam >= 0 && disp >= 0 && markers != 0) ||
                       (taskWord == kTaskProjector && cam >= 0 && disp >= 0)));
}

// For the first three tasks the row becomes the task word and is sent. For camera intrinsics the
// block keeps its earlier task, so OnNext has to look at the combo and not at the block.
void CCalibCamPoseDevSel::OnTask(int index) {
  SLWUMA_GUICtrlDataT& task = stepCtrl.Member(kTask);
  if (!stepCtrl.IsBound() || task.initBuffer == nullptr || task.initSize < 12) return;
  if (index == kTaskCamera) {
    // Computed here from snapshots, without the session: nothing goes to the core.
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbCameras, lbDisplays, edFirstMarker, edMarkerCount}) {
      w->setEnabled(false);
    }
    btnNext->setEnabled(true);
    return;
  }
  if (index < 0 || index > kTaskProjector) return;
  PutBufferInt(task.initBuffer, kTaskWord * 4, index);
  stepCtrl.SendMember(kTask);
  // Starts again with everything enabled, as the camera intrinsics task may have disabled it all;
  // Refresh then disables what the new task does not use.
  for (QWidget* w :
       std::initializer_list<QWidget*>{lbCameras, lbDisplays, edFirstMarker, edMarkerCount}) {
    w->setEnabled(true);
  }
  Refresh();
}

// Marks the entry of the current row and clears the others, then sends the whole member. With no
// current row (-1) all flags become 0.
void CCalibCamPoseDevSel::OnListSelection(int member, QListWidget* list) {
  SLWUMA_GUICtrlDataT& block = stepCtrl.Member(member);
  if (!stepCtrl.IsBound() || !block.HasData(true)) return;
  const int row = list->currentRow();
  const uint32_t count = ListCount(block);
  for (uint32_t i = 0; i < count; ++i) {
    PutBufferInt(block.GetListItem(i), kEntrySelected, static_cast<int>(i) == row ? 1 : 0);
  }
  stepCtrl.SendMember(member);
}

void CCalibCamPoseDevSel::OnMarkerEdit(int word, QLineEdit* edit) {
  SLWUMA_GUICtrlDataT& task = stepCtrl.Member(kTask);
  if (!stepCtrl.IsBound() || task.initBuffer == nullptr || task.initSize < 12) return;
  PutBufferInt(task.initBuffer, static_cast<size_t>(word) * 4, LeadingNumber(edit));
  stepCtrl.SendMember(kTask);
  // Puts the number as parsed back into the edit, so "12abc" turns into 12 in a manual pose, and
  // re-evaluates Next, which depends on the marker count.
  Refresh();
}

void CCalibCamPoseDevSel::OnNext() {
  if (cbTask->currentIndex() == kTaskCamera) {
    CalculateCameraIntrinsics();
    return;
  }
  StepNext(stepCtrl);
}

void CCalibCamPoseDevSel::CalculateCameraIntrinsics() {
  BrowseFolderParam param{};
  const std::u16string title = u"Select directory with pattern snapshots:\n";
  // The copy brings no terminator; the zeros from param{} end the title.
  std::copy(title.begin(), title.end(), param.title);
  QString folder;
  // A cancelled folder dialog skips the calculation but still goes on to Cancel() below.
  if (BrowseFolder(param, this, &folder) == 1 && !folder.isEmpty()) {
    QString text;
    const int result = CalculateCameraIntrinsicsText(folder, &text);
    ShowMessageBox(this, text, windowTitle(),
                   lwos::MB_OK | (result == 1 ? lwos::MB_ICONINFORMATION : lwos::MB_ICONERROR));
  }
  // The session has nothing to do with the result: the user may end it here.
  Cancel();
}

// Returns 1 when the message was handled, by the base class or here, and 0 otherwise. FetchMember
// stands last in the condition so that only a message for this step and a member from 0 to 2
// causes a fetch.
int CCalibCamPoseDevSel::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  if (msg.type != kDevSelInteraction || msg.id != stepCtrl.GetInteractionId() || msg.member < 0 ||
      msg.member > 2 || stepCtrl.FetchMember(msg.member) != 1) {
    return 0;
  }
  Refresh();
  return 1;
}

// --- CCalibCamPoseMeasure -----------------------------------------------------------------------

CCalibCamPoseMeasure::CCalibCamPoseMeasure(LWProgressControl* session, const SLWInteractMsg& msg,
                                           QWidget* parent)
    : CCalibDialog(session, 1706, parent) {
  setWindowTitle(tr("Intrinsics and Poses"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  cbIntrinsic = new QComboBox;
  cbIntrinsic->setObjectName(ControlName(1709));
  edInfo = new QPlainTextEdit;
  edInfo->setObjectName(ControlName(1706));
  edInfo->setReadOnly(true);
  edInfo->setFont(QFont(QStringLiteral("Monospace")));
  edInfo->setMinimumSize(480, 220);
  auto* calculate = new QPushButton(tr("&Calculate Pose"));
  calculate->setObjectName(ControlName(1707));
  calculate->setAutoDefault(false);
  auto* snapshot = new QPushButton(tr("&Save snapshot"));
  snapshot->setObjectName(ControlName(1708));
  snapshot->setAutoDefault(false);
  grid->addWidget(new QLabel(tr("Intrinsic parameter")), 0, 0);
  grid->addWidget(cbIntrinsic, 1, 0);
  grid->addWidget(new QLabel(tr("Information")), 2, 0);
  grid->addWidget(edInfo, 3, 0, 3, 1);
  grid->addWidget(calculate, 3, 1);
  grid->addWidget(snapshot, 4, 1);
  layout->addLayout(grid);
  AddStepButtons(
      layout, [this] { StepNext(stepCtrl); }, [this] { StepBack(stepCtrl); });
  // The button exists only after AddStepButtons; this last step of its task relabels it.
  btnNext = Button(this, kIdNext);
  btnNext->setText(tr("&Finish"));
  connect(calculate, &QPushButton::clicked, this, [this] { OnCommand(1); });
  connect(snapshot, &QPushButton::clicked, this, [this] { OnCommand(2); });
  connect(cbIntrinsic, &QComboBox::activated, this, [this](int index) { OnIntrinsic(index); });
  if (tInitResult != 3) {
    tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
    bMouseSnap = bHideWhileBusy;
  }
}

bool CCalibCamPoseMeasure::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  Refresh();
  return true;
}

// Finish needs all three: a command block, a valid pose and at least one named intrinsic set. Each
// part that is missing sets ok to false while the others are still shown.
void CCalibCamPoseMeasure::Refresh() {
  if (!stepCtrl.IsBound()) {
    btnNext->setEnabled(false);
    edInfo->clear();
    return;
  }
  bool ok = stepCtrl.Member(kMeasureCommand).initBuffer != nullptr;
  const SLWUMA_GUICtrlDataT& pose = stepCtrl.Member(kPoseResult);
  // 272 bytes cover the last value read, the 8-byte error at offset 264. The first word is the
  // valid flag; while it is 0 the numbers are not shown.
  if (pose.initBuffer != nullptr && pose.initSize >= 272 && InitInt(pose, 0) != 0) {
    // Each direction or point is three doubles, and the groups start 32 bytes apart: 24, 56, 88
    // and 120. The 8 bytes after each triple are not read.
    const auto d = [&pose](size_t offset) { return InitDouble(pose, offset); };
    edInfo->setPlainText(EditText(QString::asprintf(
        "    pixel size: ( %.0f x %.0f )\r\n     eye point: ( %8.2f, %8.2f, %8.2f )\r\n"
        "      view dir: ( %8.2f, %8.2f, %8.2f )\r\n      devX dir: ( %8.2f, %8.2f, %8.2f )\r\n"
        "      devY dir: ( %8.2f, %8.2f, %8.2f )\r\n     view size: ( %7.4f, %7.4f )\r\n"
        "     center pt: ( %7.4f, %7.4f )\r\n\r\n         error: %0.8f",
        d(8), d(16), d(24), d(32), d(40), d(56), d(64), d(72), d(88), d(96), d(104), d(120), d(128),
        d(136), d(152), d(160), d(168), d(176), d(264))));
  } else {
    edInfo->clear();
    ok = false;
  }
  const SLWUMA_GUICtrlDataT& sets = stepCtrl.Member(kIntrinsicSets);
  // 300 bytes reach to the end of the name count, the 32-bit word at offset 296.
  if (sets.HasData(true) && sets.initSize >= 300) {
    const QSignalBlocker quiet(cbIntrinsic);
    cbIntrinsic->clear();
    cbIntrinsic->addItem(tr("Intrinsic parameter not used"));
    const QByteArray current = Name(sets.initBuffer + kSetName);
    int selection = 0;
    const int32_t names = std::max(InitInt(sets, 296), 0);
    for (int32_t i = 0; i < names; ++i) {
      const uint8_t* item = sets.GetTailItem(static_cast<uint32_t>(i));
      // Ends the list early if the block holds fewer names than it states.
      if (item == nullptr) break;
      const QByteArray name = Name(item);
      cbIntrinsic->addItem(QString::fromLocal8Bit(name));
      // Row 0 is "not used", so name i stands in row i + 1: a current name equal to the second one
      // selects row 2, and a name not found leaves 0. The raw bytes are compared, so the
      // conversion for display has no influence on the match.
      if (selection == 0 && name == current) selection = i + 1;
    }
    cbIntrinsic->setCurrentIndex(selection);
    cbIntrinsic->setEnabled(names != 0);
    if (names == 0) ok = false;
  } else {
    cbIntrinsic->setEnabled(false);
    ok = false;
  }
  btnNext->setEnabled(ok);
}

// Puts the command into the block's first word and sends it: 1 calculates the pose, 2 saves a
// snapshot. It does not wait for a result; that is shown when the core reports a changed member.
void CCalibCamPoseMeasure::OnCommand(int32_t command) {
  SLWUMA_GUICtrlDataT& block = stepCtrl.Member(kMeasureCommand);
  if (!stepCtrl.IsBound() || block.initBuffer == nullptr || block.initSize < 4) return;
  PutBufferInt(block.initBuffer, 0, command);
  stepCtrl.SendMember(kMeasureCommand);
}

// Builds the selection request: the command at byte 0, the value of the sets block at 4, this
// window's handle at 8 to 15, hence the minimum of 16 bytes, and the chosen name in the work
// buffer.
void CCalibCamPoseMeasure::OnIntrinsic(int index) {
  const SLWUMA_GUICtrlDataT& sets = stepCtrl.Member(kIntrinsicSets);
  SLWUMA_GUICtrlDataT& selection = stepCtrl.Member(kSelection);
  if (!stepCtrl.IsBound() || !sets.HasData(true) || sets.initSize < 300 ||
      selection.initBuffer == nullptr || selection.initSize < 16) {
    return;
  }
  PutBufferInt(selection.initBuffer, 0, kSelectIntrinsic);
  PutBufferInt(selection.initBuffer, 4, InitInt(sets, kSetValue));
  const auto handle = static_cast<int64_t>(winId());
  std::memcpy(selection.initBuffer + 8, &handle, sizeof handle);
  if (selection.ResizeWork(kNameBytes, true) != 1) return;
  // Item 0 is "not used": an empty name.
  const uint8_t* item = index > 0 ? sets.GetTailItem(static_cast<uint32_t>(index - 1)) : nullptr;
  if (item != nullptr) {
    const QByteArray name = Name(item);
    // Copies at most 71 of the 72 bytes, so that a name filling its whole field does not take the
    // place of the terminator.
    std::memcpy(selection.workBuffer, name.constData(),
                std::min<size_t>(static_cast<size_t>(name.size()), kNameBytes - 1));
  }
  stepCtrl.SendMember(kSelection);
}

// Same checks as in the device selection, but with members 0 to 3, since this step also has the
// selection request.
int CCalibCamPoseMeasure::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  if (msg.type != kMeasureInteraction || msg.id != stepCtrl.GetInteractionId() || msg.member < 0 ||
      msg.member > 3 || stepCtrl.FetchMember(msg.member) != 1) {
    return 0;
  }
  Refresh();
  return 1;
}

// --- CCalibCamPoseProjector ---------------------------------------------------------------------

CCalibCamPoseProjector::CCalibCamPoseProjector(LWProgressControl* session,
                                               const SLWInteractMsg& msg, QWidget* parent)
    : CCalibDialog(session, 1709, parent) {
  setWindowTitle(tr("Intrinsics and Poses"));
  auto* layout = new QVBoxLayout(this);
  picture_ = new QWidget;
  picture_->setObjectName(ControlName(57098));
  picture_->setMinimumSize(640, 400);
  // The stretch factor gives the picture the extra height when the window grows.
  layout->addWidget(picture_, 1);
  auto* grid = new QGridLayout;
  edInfo = new QPlainTextEdit;
  edInfo->setObjectName(ControlName(1706));
  edInfo->setReadOnly(true);
  edInfo->setFont(QFont(QStringLiteral("Monospace")));
  btnShowPattern = new QPushButton(tr("&Show pattern"));
  btnShowPattern->setObjectName(ControlName(1710));
  btnShowPattern->setAutoDefault(false);
  auto* calculate = new QPushButton(tr("&Calculate"));
  calculate->setObjectName(ControlName(1707));
  calculate->setAutoDefault(false);
  grid->addWidget(new QLabel(tr("Information")), 0, 0);
  grid->addWidget(edInfo, 1, 0, 2, 1);
  grid->addWidget(btnShowPattern, 1, 1);
  grid->addWidget(calculate, 2, 1);
  layout->addLayout(grid);
  AddStepButtons(
      layout, [this] { StepNext(stepCtrl); }, [this] { StepBack(stepCtrl); });
  btnNext = Button(this, kIdNext);
  btnNext->setText(tr("&Finish"));
  connect(btnShowPattern, &QPushButton::clicked, this, [this] { OnCommand(1); });
  connect(calculate, &QPushButton::clicked, this, [this] { OnCommand(2); });
  if (tInitResult != 3) {
    tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
    bMouseSnap = bHideWhileBusy;
  }
}

bool CCalibCamPoseProjector::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  Refresh();
  return true;
}

// The picture is painted on the dialog itself, in the area that the empty placeholder keeps free
// in the layout. rcImage is kept because OnInteractDataChanged repaints just that area.
void CCalibCamPoseProjector::paintEvent(QPaintEvent* event) {
  CCalibDialog::paintEvent(event);
  // The placeholder's place, taken once the layout has placed it.
  rcImage = picture_->geometry();
  QPainter painter(this);
  PaintCameraPicture(painter, stepCtrl.Member(kProjectorPicture), rcImage);
}

// Finish depends on a result being present. The busy flag affects only the Show pattern button and
// the first line of the text.
void CCalibCamPoseProjector::Refresh() {
  if (!stepCtrl.IsBound()) {
    btnNext->setEnabled(false);
    edInfo->clear();
    return;
  }
  bool ok = true;
  const SLWUMA_GUICtrlDataT& info = stepCtrl.Member(kProjectorInfo);
  // 128 bytes reach to the end of the error, a double at offset 120.
  if (info.initBuffer != nullptr && info.initSize >= 128) {
    const bool busy = InitInt(info, 0) != 0;
    QString text = QString::asprintf("busy: %s\r\nvalid Pattern: %u\r\n", busy ? "YES" : "NO",
                                     static_cast<uint32_t>(InitInt(info, 4)));
    // Both words must be positive for a result to count, for example 1920 and 1080. Until then the
    // text has only the busy and pattern lines, and Finish stays disabled.
    if (InitInt(info, 72) > 0 && InitInt(info, 76) > 0) {
      text += QString::asprintf(
          "Focal: fx= %8.3f fy= %8.3f\r\nPrincipal: cx= %8.3f cy= %8.3f\r\nError: %.6f\r\n",
          static_cast<double>(InitFloat(info, 80)), static_cast<double>(InitFloat(info, 84)),
          static_cast<double>(InitFloat(info, 88)), static_cast<double>(InitFloat(info, 92)),
          InitDouble(info, 120));
    } else {
      ok = false;
    }
    edInfo->setPlainText(EditText(text));
    btnShowPattern->setEnabled(!busy);
  } else {
    edInfo->clear();
    btnShowPattern->setEnabled(false);
    ok = false;
  }
  btnNext->setEnabled(ok);
}

// Here 1 shows the pattern and 2 calculates; the numbers differ in meaning from those of the
// measure step.
void CCalibCamPoseProjector::OnCommand(int32_t command) {
  SLWUMA_GUICtrlDataT& block = stepCtrl.Member(kProjectorCommand);
  if (!stepCtrl.IsBound() || block.initBuffer == nullptr || block.initSize < 4) return;
  PutBufferInt(block.initBuffer, 0, command);
  stepCtrl.SendMember(kProjectorCommand);
}

int CCalibCamPoseProjector::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  if (msg.type != kProjectorInteraction || msg.id != stepCtrl.GetInteractionId() ||
      msg.member < 0 || msg.member > 2 || stepCtrl.FetchMember(msg.member) != 1) {
    return 0;
  }
  // A new picture repaints its area without rebuilding the text, and new information leaves the
  // picture alone. A change of the command member is fetched and handled but alters nothing on the
  // screen.
  if (msg.member == kProjectorInfo) Refresh();
  if (msg.member == kProjectorPicture) update(rcImage);
  return 1;
}

}  // namespace lumadesk
