/*
 * Runs one page over the members of a single interaction: picture, camera state, command and mask.
 * OnInteractDataChanged fetches the member a message names and passes it on, the picture and the
 * mask to UpdatePicture, the rest to Refresh. A choice by the user goes the other way: a handler
 * checks it against the latest camera state, fills the command block and sends it, and the next
 * state block sets the controls. The stencil is made in OnInitDialog, after the constructor has
 * bound the step, so methods that use it first test it for null. The painted mask is sent in
 * OnNext, before the step moves on.
 */
#include "desk/wizards/single/calib_step3.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cstring>

#include "desk/canvas/camera_stencil_ctrl.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

constexpr int kStepInteraction = 14;
// Resizing must use the same fraction as opening, or the picture would jump at the first resize.
constexpr double kPictureFraction = 0.775;
// Words and bytes of the camera state (member 1).
constexpr uint32_t kWordState = 0, kWordFlags = 35, kWordCamera = 50, kWordChanged = 51,
                   kWordFormat = 52, kWordFormats = 72, kWordIntrinsics = 74;
// A byte offset, unlike the word numbers above. The name fills bytes 216 to 287 and so ends where
// word 72, the number of formats, begins.
constexpr uint32_t kNameInUse = 216;
// Also the stride of the names in the work buffer and the size of the name sent back with a
// command.
constexpr uint32_t kNameChars = 72;
// Format entries lie at the start of the work buffer and the names of the intrinsic sets follow
// them: with 3 formats the names begin at byte 144.
constexpr uint32_t kFormatSize = 48;
// Commands go out while word 0 of the camera state has this value; in other states the handlers
// return without sending.
constexpr int32_t kCameraReady = 2;
// The session's member 4 keeps the path of the last stencil file.
constexpr int kSessionPaths = 4;
// With the 260 bytes of the path the session's block must hold at least 420 bytes, or no path is
// kept.
constexpr uint32_t kMaskPathAt = 160;
constexpr uint32_t kMaskPathChars = 260;

QString Latin(const uint8_t* text, uint32_t capacity) {
  // The length is bounded by the field, so a name that fills it without a closing zero is not read
  // past its end.
  return QString::fromLatin1(
      reinterpret_cast<const char*>(text),
      static_cast<qsizetype>(strnlen(reinterpret_cast<const char*>(text), capacity)));
}

// The name of the intrinsic set in use, empty for none.
QString NameInUse(const SLWUMA_GUICtrlData& state) {
  // A block shorter than 288 bytes cannot hold the whole name and counts as having none.
  if (state.initBuffer == nullptr || state.initSize < kNameInUse + kNameChars) return {};
  return Latin(state.initBuffer + kNameInUse, kNameChars);
}

// How many entries of itemSize the work buffer holds from offset, at most count.
int32_t Fitting(const SLWUMA_GUICtrlData& block, uint64_t offset, uint32_t itemSize,
                int32_t count) {
  // The offset is tested first because the subtraction below is unsigned and would wrap to a huge
  // size.
  if (block.workBuffer == nullptr || count <= 0 || offset >= block.workSize) return 0;
  // A 100-byte buffer read from 0 in entries of 48 holds 2 whole ones, so a count of 5 becomes 2.
  const uint64_t fit = (block.workSize - offset) / itemSize;
  return static_cast<int32_t>(std::min<uint64_t>(fit, static_cast<uint64_t>(count)));
}

// Used before a list is cleared, so that it is not emptied while it hangs open in front of the
// user.
void CloseDropDown(QComboBox* box) {
  if (box->view() != nullptr && box->view()->isVisible()) box->hidePopup();
}

// Tells the fill methods to leave the selection alone while the user is still choosing.
bool DropDownOpen(QComboBox* box) {
  return box->view() != nullptr && box->view()->isVisible();
}

}  // namespace

// Builds the controls, connects them and binds the step last. No stencil exists yet, so a Refresh
// or UpdatePicture before OnInitDialog does nothing.
CCalibStep3::CCalibStep3(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent)
    : CCalibDialog(session, 55124, parent) {
  setWindowTitle(tr("Adjust camera"));
  resize(DialogUnitsToPixels(this, 600, 415));
  auto* layout = new QVBoxLayout(this);
  // An empty widget that keeps room in the layout. The stencil is placed over it by hand, and its
  // height must follow rcStencil.
  pictureSpace_ = new QWidget;
  layout->addWidget(pictureSpace_);
  auto* row = new QHBoxLayout;
  cboFormat = new QComboBox;
  cboFormat->setObjectName(ControlName(57044));
  cboFormat->setMinimumContentsLength(28);
  btnOptions = new QPushButton(tr("&Options"));
  btnOptions->setObjectName(ControlName(57026));
  btnFormat = new QPushButton(tr("&Format"));
  btnFormat->setObjectName(ControlName(57027));
  btnSave = new QPushButton(tr("&Save Mask"));
  btnSave->setObjectName(ControlName(57028));
  btnLoad = new QPushButton(tr("&Load Mask"));
  btnLoad->setObjectName(ControlName(57029));
  cboIntrinsic = new QComboBox;
  cboIntrinsic->setObjectName(ControlName(57045));
  cboIntrinsic->setMinimumContentsLength(20);
  // Off until a state block reports intrinsic sets. Refresh also reads the enabled state to know
  // whether there is a list to clear.
  cboIntrinsic->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{cboFormat, btnOptions, btnFormat, btnSave,
                                                    btnLoad, cboIntrinsic}) {
    row->addWidget(w);
  }
  // Qt makes buttons in a dialog auto-default, and Enter could then press one of these instead of
  // Next.
  for (QPushButton* b : {btnOptions, btnFormat, btnSave, btnLoad}) b->setAutoDefault(false);
  layout->addLayout(row);
  snapHint_ = AddSnapHint(layout);
  layout->addStretch(1);
  AddStepButtons(
      layout, [this] { OnNext(); }, [this] { StepBack(stepCtrl); });
  // The lookup by name needs the button to be a child of the dialog already, so it follows
  // AddStepButtons.
  btnNext = findChild<QPushButton*>(ControlName(kIdNext));
  // Qt emits activated for a choice by the user and not for setCurrentIndex, so filling a box from
  // the core's state sends no command back.
  connect(cboFormat, &QComboBox::activated, this, [this] { OnFormatChosen(); });
  connect(cboIntrinsic, &QComboBox::activated, this, [this] { OnIntrinsicChosen(); });
  connect(btnOptions, &QPushButton::clicked, this,
          [this] { SendCommand(kCmdOptions, kHasOptions); });
  connect(btnFormat, &QPushButton::clicked, this,
          [this] { SendCommand(kCmdFormatDialog, kHasFormatDialog); });
  connect(btnSave, &QPushButton::clicked, this, [this] { OnSaveMask(); });
  connect(btnLoad, &QPushButton::clicked, this, [this] { OnLoadMask(); });
  BindStep(stepCtrl, msg.id);
  bMouseSnap = bHideWhileBusy;
}

// The stencil must exist before UpdatePicture and Refresh are called, as both return at once
// without it.
bool CCalibStep3::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  rcStencil = PictureArea(this, kPictureFraction, 1, 1);
  // The dialog is its parent and deletes it. It is not in the layout, so geometry is set here and
  // in resizeEvent.
  stencil = new CCameraStencilCtrl(this);
  stencil->setObjectName(ControlName(57098));
  stencil->setGeometry(rcStencil);
  // QRect's bottom is the last row inside the rectangle: a top of 1 and a height of 300 give 300,
  // and the space needs 301.
  pictureSpace_->setFixedHeight(rcStencil.bottom() + 1);
  stencil->show();
  if (bMouseSnap != 0) snapHint_->show();
  // Shows what the members already hold, without waiting for a first message.
  UpdatePicture();
  Refresh();
  return true;
}

void CCalibStep3::resizeEvent(QResizeEvent* event) {
  CCalibDialog::resizeEvent(event);
  // A resize can come before OnInitDialog has made the stencil.
  if (stencil == nullptr) return;
  rcStencil = PictureArea(this, kPictureFraction, 1, 1);
  stencil->setGeometry(rcStencil);
  pictureSpace_->setFixedHeight(rcStencil.bottom() + 1);
  // The stencil follows the picture's new place on the screen.
  if (stencil->HasStencil()) {
    // An empty block is attached here and not the core's mask, which UpdatePicture attaches while
    // there is no stencil yet.
    SLWUMA_GUICtrlDataT empty(5, true);
    stencil->AttachStencil(empty);
  }
}

// Rebuilds the list when the core marks it as changed and otherwise moves the selection alone, so
// that frequent state messages do not disturb the box.
void CCalibStep3::FillFormats(const SLWUMA_GUICtrlData& state, bool changed) {
  // The announced number is cut to what the buffer holds: 10 formats announced in 240 bytes give 5
  // entries.
  const int32_t formats = Fitting(state, 0, kFormatSize, InitBufferWord(state, kWordFormats));
  if (changed) {
    CloseDropDown(cboFormat);
    cboFormat->clear();
    for (int32_t i = 0; i < formats; ++i) {
      // An entry has the width at byte 0, the height at 4, the rate as a float at 12 and a 32-byte
      // name from 16 to its end at 48.
      const uint8_t* entry = state.GetWorkItem(kFormatSize, static_cast<uint32_t>(i));
      int32_t width = 0, height = 0;
      float fps = 0;
      std::memcpy(&width, entry, 4);
      std::memcpy(&height, entry + 4, 4);
      std::memcpy(&fps, entry + 12, 4);
      const QString name = Latin(entry + 16, 32);
      // The television formats are named by their lines alone.
      if (name.startsWith(QLatin1String("1080")) || name.startsWith(QLatin1String("720"))) {
        cboFormat->addItem(QStringLiteral(" %1  [%2x%3]").arg(name).arg(width).arg(height));
      } else {
        // A format "XGA" of 1024 by 768 at 30 reads " XGA  [1024x768]  30.00 Fps".
        cboFormat->addItem(QStringLiteral(" %1  [%2x%3]  %4 Fps")
                               .arg(name)
                               .arg(width)
                               .arg(height)
                               .arg(static_cast<double>(fps), 4, 'f', 2));
      }
    }
  }
  // A list the user holds open keeps its selection; after a rebuild it has been closed above and
  // is set here.
  if (!DropDownOpen(cboFormat)) {
    const int32_t current = InitBufferWord(state, kWordFormat);
    const int32_t count = InitBufferWord(state, kWordFormats);
    // The index must lie within the announced number and within the list, which may be shorter.
    // Otherwise -1 shows no format at all.
    cboFormat->setCurrentIndex(
        current >= 0 && current < count && current < cboFormat->count() ? current : -1);
  }
  // Also ends the wait begun in OnFormatChosen, which disables the box once a format is asked for.
  cboFormat->setEnabled(true);
}

void CCalibStep3::FillIntrinsics(const SLWUMA_GUICtrlData& state, bool changed) {
  // A negative number would turn into an enormous offset in the unsigned product below.
  const int32_t formats = std::max(0, InitBufferWord(state, kWordFormats));
  // The names start behind the announced formats, even if fewer fit: 10 formats put them at byte
  // 480. In a shorter buffer Fitting then finds no sets.
  const uint64_t namesAt = static_cast<uint64_t>(formats) * kFormatSize;
  const int32_t sets = Fitting(state, namesAt, kNameChars, InitBufferWord(state, kWordIntrinsics));
  const QString inUse = NameInUse(state);
  if (changed) {
    CloseDropDown(cboIntrinsic);
    cboIntrinsic->clear();
    // The item data is the number of the set, with -1 for none, so set 0 stands at index 1.
    // OnIntrinsicChosen reads this data and not the index.
    cboIntrinsic->addItem(tr("intrinsic parameter not used"), -1);
    for (int32_t i = 0; i < sets; ++i) {
      cboIntrinsic->addItem(
          Latin(state.workBuffer + namesAt + uint64_t{kNameChars} * i, kNameChars), i);
    }
  }
  if (changed || !DropDownOpen(cboIntrinsic)) {
    // Index 0, no set, remains when no name is in use or the name is not in the list. Of equal
    // names the last one is selected.
    int current = 0;
    for (int i = 1; i < cboIntrinsic->count(); ++i) {
      if (!inUse.isEmpty() && cboIntrinsic->itemText(i) == inUse) current = i;
    }
    cboIntrinsic->setCurrentIndex(current);
  }
  cboIntrinsic->setEnabled(true);
}

// Sets the controls from the camera state. A step that is not bound, a missing block or a negative
// camera number takes the last branch, which switches the camera's controls and Next off.
void CCalibStep3::Refresh() {
  if (stencil == nullptr) return;
  const SLWUMA_GUICtrlData& state = stepCtrl.Member(kCameraState);
  if (stepCtrl.IsBound() && state.initBuffer != nullptr &&
      InitBufferWord(state, kWordCamera) >= 0) {
    const int32_t flags = InitBufferWord(state, kWordFlags);
    // Without this mark the lists keep their entries and just the selection is brought up to date.
    const bool changed = InitBufferWord(state, kWordChanged) != 0;
    if (pSessionCtrl != nullptr && pSessionCtrl->hostAddress[0] != 0) {
      // The driver's dialogs and the intrinsic sets live on the remote core's machine.
      btnOptions->setEnabled(false);
      btnFormat->setEnabled(false);
      cboIntrinsic->setEnabled(false);
    } else {
      // Flags of 0x60, for example, enable Options and the format list but leave the Format button
      // off.
      btnOptions->setEnabled((flags & kHasOptions) != 0);
      btnFormat->setEnabled((flags & kHasFormatDialog) != 0);
      if ((flags & kHasIntrinsics) != 0) {
        FillIntrinsics(state, changed);
      } else if (cboIntrinsic->isEnabled()) {
        // Done once: the box is disabled here, so later refreshes skip this branch.
        CloseDropDown(cboIntrinsic);
        cboIntrinsic->clear();
        cboIntrinsic->setEnabled(false);
      }
    }
    // Outside the test for a remote host, as a format is chosen by a command to the core and needs
    // no dialog on its machine.
    if ((flags & kHasFormats) != 0) {
      FillFormats(state, changed);
    } else if (cboFormat->isEnabled()) {
      CloseDropDown(cboFormat);
      cboFormat->clear();
      cboFormat->setEnabled(false);
    }
    btnNext->setEnabled(true);
  } else {
    // Save and Load are left out: they depend on the picture, which their handlers check when
    // clicked.
    for (QWidget* w : std::initializer_list<QWidget*>{btnNext, cboFormat, btnOptions, btnFormat}) {
      w->setEnabled(false);
    }
  }
  // Comes last because it must override the Next button enabled above.
  if (Unattended()) {
    for (QPushButton* b : {btnNext, btnSave, btnLoad}) b->setEnabled(false);
    for (int id : {kIdBack, kIdCancel}) {
      if (auto* b = findChild<QPushButton*>(ControlName(id))) b->setEnabled(false);
    }
  }
}

// Gathers every reason to start the stencil anew in one flag and attaches it once at the end.
void CCalibStep3::UpdatePicture() {
  if (stencil == nullptr) return;
  const SLWUMA_GUICtrlData& picture = stepCtrl.Member(kPicture);
  bool changed = false;
  if (picture.HasData(true)) {
    const bool keep = InitBufferWord(picture, 0) != 0;
    if (stencil->GetKeepAspect() != keep) {
      stencil->SetKeepAspect(keep);
      changed = true;
    }
    const lwos::BITMAPINFOHEADER* header = picture.GetImageHeader();
    const int width = header != nullptr ? header->biWidth : 0;
    // A bitmap stored from the top down has a negative height, so the sign is dropped.
    const int height = header != nullptr ? std::abs(header->biHeight) : 0;
    // Compared before SetCameraImage below, while the stencil still has the size of the previous
    // picture.
    if (stencil->GetImageWidth() != width || stencil->GetImageHeight() != height) changed = true;
    if (!stencil->IsEditing()) {
      // Painting is possible from the first picture on.
      stencil->SetEditing(true);
      changed = true;
    }
    stencil->SetCameraImage(picture.workBuffer, picture.workSize);
  }
  if (!stencil->HasStencil()) {
    // The core's mask is taken while there is no stencil. Later mask messages reach this method
    // too but do not replace what the user has painted.
    stencil->AttachStencil(stepCtrl.Member(kMask));
  } else if (changed) {
    // A new picture size or layout starts over with the painting scaled to it.
    SLWUMA_GUICtrlDataT empty(5, true);
    stencil->AttachStencil(empty);
  }
}

// Asks the core for another format. The command block carries the code in word 0, the camera in
// word 1 and the index of the format in its work buffer.
void CCalibStep3::OnFormatChosen() {
  SLWUMA_GUICtrlData& state = stepCtrl.Member(kCameraState);
  SLWUMA_GUICtrlData& command = stepCtrl.Member(kCommand);
  if (!stepCtrl.IsBound() || state.initBuffer == nullptr || command.initBuffer == nullptr) return;
  const int32_t camera = InitBufferWord(state, kWordCamera);
  const int chosen = cboFormat->currentIndex();
  // Choosing the current format again sends nothing, nor does a choice made while the camera is
  // not ready.
  if (camera < 0 || chosen < 0 || chosen >= InitBufferWord(state, kWordFormats) ||
      chosen == InitBufferWord(state, kWordFormat) ||
      (InitBufferWord(state, kWordFlags) & kHasFormats) == 0 || command.ResizeWork(4, true) != 1 ||
      InitBufferWord(state, kWordState) != kCameraReady) {
    return;
  }
  SetInitWord(command, 0, kCmdSelectFormat);
  SetInitWord(command, 1, camera);
  const int32_t index = chosen;
  std::memcpy(command.workBuffer, &index, 4);
  // Until the core reports the new format.
  cboFormat->setEnabled(false);
  stepCtrl.SendMember(kCommand);
}

// Serves the Options and Format buttons. The flag is checked again here, since the state may have
// changed after the button was enabled.
void CCalibStep3::SendCommand(int32_t code, uint32_t flag) {
  SLWUMA_GUICtrlData& state = stepCtrl.Member(kCameraState);
  SLWUMA_GUICtrlData& command = stepCtrl.Member(kCommand);
  if (!stepCtrl.IsBound() || state.initBuffer == nullptr || command.initBuffer == nullptr) return;
  const int32_t camera = InitBufferWord(state, kWordCamera);
  if (camera < 0 || (InitBufferWord(state, kWordFlags) & static_cast<int32_t>(flag)) == 0 ||
      InitBufferWord(state, kWordState) != kCameraReady) {
    return;
  }
  SetInitWord(command, 0, code);
  SetInitWord(command, 1, camera);
  // The window that is to own the driver's dialog.
  const uint64_t window = static_cast<uint64_t>(winId());
  // The handle takes bytes 8 to 15, behind the two command words; a shorter block goes out without
  // it.
  if (command.initSize >= 16) std::memcpy(command.initBuffer + 8, &window, 8);
  stepCtrl.SendMember(kCommand);
}

void CCalibStep3::OnIntrinsicChosen() {
  SLWUMA_GUICtrlData& state = stepCtrl.Member(kCameraState);
  SLWUMA_GUICtrlData& command = stepCtrl.Member(kCommand);
  if (!stepCtrl.IsBound() || !command.IsOfType(12, false) || !state.IsOfType(11, true) ||
      (InitBufferWord(state, kWordFlags) & kHasIntrinsics) == 0) {
    // The box stays off until a Refresh finds the capability again.
    cboIntrinsic->setEnabled(false);
    return;
  }
  const int chosen = cboIntrinsic->currentIndex();
  const int32_t set = chosen >= 0 ? cboIntrinsic->itemData(chosen).toInt() : -1;
  const QString inUse = NameInUse(state);
  QString name;
  if (set >= 0 && set < InitBufferWord(state, kWordIntrinsics))
    name = cboIntrinsic->itemText(chosen);
  // With "wide" in use, the first entry has set -1 and an empty name, which is a change, and 72
  // zero bytes are sent. Choosing "wide" again sends nothing.
  const bool change = set >= 0 ? name != inUse : !inUse.isEmpty();
  if (!change || InitBufferWord(state, kWordCamera) < 0 ||
      InitBufferWord(state, kWordState) != kCameraReady ||
      command.ResizeWork(kNameChars, true) != 1) {
    return;
  }
  SetInitWord(command, 0, kCmdIntrinsic);
  SetInitWord(command, 1, InitBufferWord(state, kWordCamera));
  const uint64_t window = static_cast<uint64_t>(winId());
  if (command.initSize >= 16) std::memcpy(command.initBuffer + 8, &window, 8);
  std::memset(command.workBuffer, 0, kNameChars);
  // At most 71 bytes are copied into the zeroed field, so a closing zero remains.
  const QByteArray bytes = name.toLatin1().left(kNameChars - 1);
  std::memcpy(command.workBuffer, bytes.constData(), static_cast<size_t>(bytes.size()));
  stepCtrl.SendMember(kCommand);
}

// Returns quietly if the session has no room for the path; the mask has been saved or loaded all
// the same.
void CCalibStep3::RememberMaskPath(const QString& path) {
  if (pSessionCtrl == nullptr || pSessionCtrl->MemberCount() <= kSessionPaths) return;
  SLWUMA_GUICtrlDataT& paths = pSessionCtrl->Member(kSessionPaths);
  if (paths.initBuffer == nullptr && paths.Init() != 1) return;
  if (paths.initSize < kMaskPathAt + kMaskPathChars) return;
  // The whole field is cleared so that no tail of a longer earlier path remains. The new one is
  // cut to 259 bytes, which leaves its closing zero.
  std::memset(paths.initBuffer + kMaskPathAt, 0, kMaskPathChars);
  const QByteArray bytes = path.toLocal8Bit().left(kMaskPathChars - 1);
  std::memcpy(paths.initBuffer + kMaskPathAt, bytes.constData(), static_cast<size_t>(bytes.size()));
}

int CCalibStep3::SaveMaskTo(const QString& path) {
  if (stencil == nullptr || stencil->SaveMask(path.toLocal8Bit().toStdString()) != 1) return 0;
  // Reached after a successful save alone, so a failed one leaves the earlier path in place.
  RememberMaskPath(path);
  return 1;
}

int CCalibStep3::LoadMaskFrom(const QString& path) {
  // A mask needs the picture it is laid over.
  if (stencil == nullptr || stencil->GetImageWidth() <= 0 ||
      stencil->LoadMask(path.toLocal8Bit().toStdString(), 0) != 1) {
    return 0;
  }
  RememberMaskPath(path);
  return 1;
}

void CCalibStep3::OnSaveMask() {
  if (!stepCtrl.IsBound() || stepCtrl.Member(kPicture).initBuffer == nullptr) return;
  QString path = QStringLiteral("mask");
  if (PickFileName(&path, false, this,
                   tr("Common Image files (*.bmp *.jpg *.jpeg *.png *.gif);;All files (*)"),
                   QStringLiteral("bmp"), tr("Save a mask image file"), 1) != 1) {
    return;
  }
  // Any answer but Yes gives up the save without asking for another name.
  if (QFileInfo::exists(path) &&
      ShowMessageBox(this, tr("%1 already exists.\nDo you want to replace it?").arg(path),
                     tr("Save a mask image file"),
                     lwos::MB_YESNO | lwos::MB_ICONWARNING) != lwos::IDYES) {
    return;
  }
  if (SaveMaskTo(path) != 1) {
    ShowMessageBox(this, tr("Could not save mask to file."), windowTitle(), lwos::MB_ICONERROR);
  }
}

// A cancelled file choice ends silently. The message also appears when there is no picture yet,
// because LoadMaskFrom refuses that case.
void CCalibStep3::OnLoadMask() {
  if (!stepCtrl.IsBound() || stepCtrl.Member(kPicture).initBuffer == nullptr) return;
  QString path;
  if (PickFileName(&path, true, this,
                   tr("Common Image files (*.bmp *.jpg *.jpeg *.png *.gif);;All files (*)"),
                   QStringLiteral("bmp"), tr("Load a mask image file"), 1) != 1) {
    return;
  }
  if (LoadMaskFrom(path) != 1) {
    ShowMessageBox(this, tr("Could not open mask file."), windowTitle(), lwos::MB_ICONERROR);
  }
}

void CCalibStep3::OnNext() {
  if (!stepCtrl.IsBound()) {
    // Without a bound interaction there is no step to advance, so the page ends as cancelled.
    Cancel();
    return;
  }
  const SLWUMA_GUICtrlData& picture = stepCtrl.Member(kPicture);
  if (picture.initBuffer != nullptr && stencil != nullptr && stencil->HasStencil()) {
    // The mask at the size the core asked for with its picture.
    if (stencil->ExportMask(stepCtrl.Member(kMask), InitBufferWord(picture, 2),
                            InitBufferWord(picture, 3)) == 1) {
      // Sent before StepNext, so that the core has the mask when it goes on. If nothing could be
      // exported the step still advances.
      stepCtrl.SendMember(kMask);
    }
  }
  StepNext(stepCtrl);
}

int CCalibStep3::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  // FetchMember stands last, so a message for another type, interaction or member fetches nothing.
  // A result of 0 leaves the message to others.
  if (!msg.IsValid() || msg.type != kStepInteraction || msg.id != stepCtrl.GetInteractionId() ||
      msg.member < 0 || msg.member > kMask || stepCtrl.FetchMember(msg.member) != 1) {
    return 0;
  }
  if (msg.member == kPicture || msg.member == kMask) {
    UpdatePicture();
  } else {
    Refresh();
  }
  return 1;
}

}  // namespace lumadesk
