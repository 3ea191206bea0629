/*
 * Edits a mask of shapes, drawn as a bitmap of the projector's size, and shows it live on the
 * projection while the window is open. Mouse, keys and tool buttons change mask_; RenderMask then
 * redraws bitmap_ and sends a quarter-size preview, and a timer follows with the full-size one.
 * Sending is possible once the window has been shown and the deferred start check has set
 * started_. Undo works on snapshots, so an edit is committed once, after it is complete. Closing
 * goes through done(), which withdraws the preview before the dialog ends.
 */
#include "desk/adjust/display_mask_editor.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <cstring>

#include "desk/adjust/mask_bitmaps.h"
#include "desk/adjust/mask_document.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

constexpr int kToolCount = 14;
// Corner and smooth are two table entries that share one button slot; which of them shows depends
// on the selected point.
constexpr int kToolCorner = 7;
constexpr int kToolSmooth = 8;
constexpr int kToolCancel = 12;
constexpr int kToolApply = 13;
constexpr int kButtonSize = 20;
constexpr int kButtonPitch = 22;
constexpr int kHandle = 7;
// Limits what an entry can make the editor allocate: at 32 bits per pixel, 16384 x 16384 already
// takes 1 GiB.
constexpr int kMaxBitmapSide = 16384;

struct ToolEntry {
  const char* tip;
  const char* glyph;  // what the drawn icon shows
  int command;
};
// The order is fixed: the kTool constants and the undo test in PaintButtons address entries by
// their index here.
constexpr ToolEntry kTools[kToolCount] = {
    {"maximize window (Ctrl+F)", "[ ]", kMaskCmdMaximize},
    {"undo (Ctrl+Z)", "<-", kMaskCmdUndo},
    {"add shape (Ctrl+Ins)", "+S", kMaskCmdAddShape},
    {"delete shape (Ctrl+Del)", "-S", kMaskCmdDeleteShape},
    {"toggle shape (Ctrl+Page Up)", "B/W", kMaskCmdToggleShape},
    {"add point (Ins)", "+P", kMaskCmdAddPoint},
    {"delete control point (Del)", "-P", kMaskCmdDeletePoint},
    {"toggle corner/smooth (Page Up)", "/\\", kMaskCmdCorner},
    {"toggle corner/smooth (Page Up)", "~", kMaskCmdSmooth},
    {"save image (Ctrl+Shift+S)", "BMP", kMaskCmdSaveImage},
    {"save mask (Ctrl+S)", "Sv", kMaskCmdSaveMask},
    {"load mask (Ctrl+L)", "Ld", kMaskCmdLoadMask},
    {"cancel and discard changes", "X", kMaskCmdCancel},
    {"apply (Ctrl+Enter)", "OK", kMaskCmdApply},
};

// The 20 x 20 icon of a tool entry (32 bits per pixel); disabled: every byte halved.
QImage ToolIcon(int entry, bool disabled) {
  QImage icon(kButtonSize, kButtonSize, QImage::Format_RGB32);
  icon.fill(QColor(90, 90, 110));
  {
    // The inner block ends the painter before the loop below writes to the pixels directly.
    QPainter p(&icon);
    p.setPen(QColor(220, 220, 220));
    p.drawRect(0, 0, kButtonSize - 1, kButtonSize - 1);
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    p.drawText(icon.rect(), Qt::AlignCenter, QString::fromLatin1(kTools[entry].glyph));
  }
  if (disabled) {
    // The background of 90, 90, 110 becomes 45, 45, 55, for example.
    for (int y = 0; y < icon.height(); ++y) {
      uchar* line = icon.scanLine(y);
      for (qsizetype i = 0; i < icon.bytesPerLine(); ++i) line[i] = static_cast<uchar>(line[i] / 2);
    }
  }
  return icon;
}

// Description and pattern alternate, separated by bars; QtFileFilter turns this into the form the
// file dialog takes.
constexpr const char* kXmlFilter = "xml files (*.xml)|*.xml|all files (*.*)|*.*|";
constexpr const char* kBitmapFilter = "bitmap files (*.bmp)|*.bmp|all files (*.*)|*.*|";

// The save prompt; the overwrite question is asked here. Empty when cancelled.
QString AskSavePath(QWidget* parent, const char* filter, const QString& extension) {
  QString path;
  if (PickFileName(&path, false, parent, QtFileFilter(QString::fromLatin1(filter)), extension,
                   QString(), 1) != 1) {
    return {};
  }
  if (QFileInfo::exists(path) &&
      QMessageBox::question(parent, QString(),
                            QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                .arg(QFileInfo(path).fileName())) != QMessageBox::Yes) {
    return {};
  }
  return path;
}

}  // namespace

// The core is looked up when the returned function runs, not here, so an editor can be constructed
// before the core is loaded. The call is given kInfinite as its wait.
CtrlDataSender CoreSender() {
  return [](int32_t id, int32_t member, SLWUMA_GUICtrlData& block) {
    return Core().SetInteractData(id, member, block, nullptr, kInfinite);
  };
}

// The entry may be null: entry_ then stays all zero, its bHasData is 0, and OnDeferredStart ends
// the window with kMaskEditorStartFailed. The entry and the text are copied, so the caller's
// buffers are not needed afterwards.
CLumacoreClientCreateDisplayMask::CLumacoreClientCreateDisplayMask(
    const SLWAdjustEntry* entry, int32_t interactionId, int32_t memberIndex, const uint8_t* data,
    uint32_t dataSize, const QIcon& icon, QWidget* parent)
    : QDialog(parent), interactionId_(interactionId), memberIndex_(memberIndex), icon_(icon) {
  setObjectName(QStringLiteral("55139"));
  setWindowTitle(QStringLiteral("Create individual display mask"));
  setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent has to fill the whole window itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizeGripEnabled(false);
  resize(DialogUnitsToPixels(this, 289, 317));
  std::memset(&entry_, 0, sizeof entry_);
  if (entry != nullptr) {
    std::memcpy(&entry_, entry, sizeof entry_);
    // A size outside 1 to kMaxBitmapSide leaves bitmap_ null, and SendMask, SaveImage and OnKey
    // then do nothing.
    if (entry_.width > 0 && entry_.height > 0 && entry_.width <= kMaxBitmapSide &&
        entry_.height <= kMaxBitmapSide) {
      bitmap_ = QImage(entry_.width, entry_.height, QImage::Format_RGB32);
      bitmap_.fill(Qt::white);
    }
  }
  // Strictly greater, because a request without at least one byte after it carries no text.
  if (data != nullptr && dataSize > sizeof(SLWMaskRequest)) {
    SLWMaskRequest request{};
    // Copied rather than cast, since the byte pointer need not be aligned for the structure.
    std::memcpy(&request, data, sizeof request);
    const uint32_t room = dataSize - sizeof request;
    if (request.textBytes > 0) {
      // The text ends at its zero or where the data ends, whichever comes first.
      const uint32_t bytes = std::min(static_cast<uint32_t>(request.textBytes), room);
      // An odd last byte is dropped: textBytes 9 with 20 bytes of room gives 4 characters, and 8
      // bytes are copied.
      std::u16string text(bytes / 2, u'\0');
      std::memcpy(text.data(), data + sizeof request, text.size() * 2);
      // The string's own terminator stops the search when the data holds no zero.
      text.resize(std::char_traits<char16_t>::length(text.c_str()));
      // No rendering yet; that follows from the resize and from the deferred start. A text that is
      // refused does not stop the editor from opening.
      LoadMaskText(QString::fromStdU16String(text), false);
    }
  }
  previewTimer_.setInterval(kMaskPreviewTimerMs);
  connect(&previewTimer_, &QTimer::timeout, this, [this] { OnTimer(); });
  sender_ = CoreSender();
}

// The block's memory belongs to the core, so it can be released only while the core is loaded.
CLumacoreClientCreateDisplayMask::~CLumacoreClientCreateDisplayMask() {
  if (IsCoreLoaded()) Core().Destroy(block_);
}

// Runs again whenever ToggleMaximize shows the window anew. The running timer marks the time
// between the first show and the deferred start, started_ the time after it; without this guard a
// later show would add a snapshot and reset the selection.
void CLumacoreClientCreateDisplayMask::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_ || previewTimer_.isActive()) return;
  if (!icon_.isNull()) setWindowIcon(icon_);
  // The opening state becomes the first history entry, which is why closeEvent takes fewer than
  // two entries as nothing changed.
  mask_.CommitSnapshot();
  // Selects the last shape, or -1 when there is none.
  mask_.selectedShape = static_cast<int32_t>(mask_.shapes.size()) - 1;
  mask_.selectedPoint = 0;
  previewTimer_.start();
  // Queued, so that a failed check calls done() after the show event has finished and not from
  // within it.
  QMetaObject::invokeMethod(
      this, [this] { OnDeferredStart(); }, Qt::QueuedConnection);
}

void CLumacoreClientCreateDisplayMask::OnDeferredStart() {
  // The block is made last, only after the cheaper checks have passed. On failure started_ is
  // still false, so the Withdraw in done() sends nothing.
  if (memberIndex_ < 0 || interactionId_ < 0 || entry_.displayId < 0 || entry_.bHasData == 0 ||
      !IsCoreLoaded() || MakeSingleEntryBlock(&block_, 0) != 1) {
    previewTimer_.stop();
    done(kMaskEditorStartFailed);
    return;
  }
  started_ = true;
  // The projection shows the mask as it opens.
  RenderMask(true);
}

int32_t CLumacoreClientCreateDisplayMask::Send(SLWUMA_GUICtrlData& block) {
  return sender_ ? sender_(interactionId_, memberIndex_, block) : 0;
}

// Sends the mask image, scaled, and for the final one also the shapes as XML. Returns true only
// when the core answered 1. started_ stays set after Withdraw, so a final send still passes the
// check once the window has ended.
bool CLumacoreClientCreateDisplayMask::SendMask(float scale, bool final) {
  // Nothing reaches the core before the start check passed.
  if (!started_ || entry_.width == 0 || bitmap_.isNull()) return false;
  // The bitmap normally carries the editing overlay, which must not be part of the final mask.
  if (final) RenderMask(false);
  QImage scaled = bitmap_;
  if (scale != 1.0f) {
    // A scale of 0.25 makes 480 x 270 of 1920 x 1080. A side of 3 pixels would become 0, and
    // nothing is sent.
    const int w = static_cast<int>(scale * static_cast<float>(bitmap_.width()));
    const int h = static_cast<int>(scale * static_cast<float>(bitmap_.height()));
    if (w <= 0 || h <= 0) return false;
    scaled = bitmap_.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  const QByteArray data =
      final ? FinalMaskData(scaled, WriteMaskXml(mask_.shapes)) : PreviewMaskData(scaled);
  if (data.isEmpty()) return false;
  const auto size = static_cast<uint32_t>(data.size());
  // The block holds the entry and, directly behind it, the image data; dataOffset is therefore the
  // size of the entry.
  if (MakeSingleEntryBlock(&block_, kAdjustEntrySize + size) != 1) return false;
  // Works on a copy, so that entry_ keeps the opener's values for the next send and for Withdraw.
  SLWAdjustEntry sent = entry_;
  sent.dataOffset = static_cast<int32_t>(kAdjustEntrySize);
  sent.dataSize = static_cast<int32_t>(size);
  sent.fChanged = final ? kAdjustChangedMaskRequest : kAdjustChangedMaskImage;
  std::memcpy(block_.workBuffer, &sent, sizeof sent);
  std::memcpy(block_.workBuffer + kAdjustEntrySize, data.constData(), size);
  return Send(block_) == 1;
}

// Redraws bitmap_ and refreshes outline_, which HitShape tests against. With the overlay it also
// restarts the preview; without it, as for a saved or final image, the projection is left alone.
void CLumacoreClientCreateDisplayMask::RenderMask(bool overlay) {
  // Bitmap pixels per window pixel: a 1920 wide bitmap shown 480 wide gives 4. It lets the overlay
  // be drawn to suit the size on screen.
  const QPointF scale(
      imageRect_.width() > 0 ? double(bitmap_.width()) / imageRect_.width() : 1.0,
      imageRect_.height() > 0 ? double(bitmap_.height()) / imageRect_.height() : 1.0);
  RenderMaskBitmap(&bitmap_, mask_, overlay, scale, &outline_);
  if (!overlay) return;
  // Reset before the send, so that a refused send leaves state 0 and the timer tries again.
  previewState_ = 0;
  update(imageRect_);
  if (SendMask(0.25f, false)) previewState_ = 1;
}

// State 0 means the small preview is still due, 1 that the full-size one is due, 2 that both are
// out. One step is tried per tick, and a failed one is repeated at the next. The full image has 16
// times the pixels, so it is left to the timer instead of going out with each redraw.
void CLumacoreClientCreateDisplayMask::OnTimer() {
  if (previewState_ == 0) {
    if (SendMask(0.25f, false)) previewState_ = 1;
  } else if (previewState_ == 1) {
    if (SendMask(1.0f, false)) previewState_ = 2;
  }
}

void CLumacoreClientCreateDisplayMask::CommitSnapshot() {
  mask_.CommitSnapshot();
  // The undo button's look follows the history.
  update();
}

// Sends the entry marked as a changed mask image but with no data. withdrawn_ limits this to one
// attempt, and the timer is stopped first so that no later tick puts a preview back.
void CLumacoreClientCreateDisplayMask::Withdraw() {
  if (!started_ || withdrawn_) return;
  withdrawn_ = true;
  previewTimer_.stop();
  if (Core().CreateWorkBuffer(block_, kAdjustEntrySize, nullptr) != 1) return;
  SLWAdjustEntry sent = entry_;
  sent.fChanged = kAdjustChangedMaskImage;
  sent.dataOffset = 0;
  sent.dataSize = 0;
  std::memcpy(block_.workBuffer, &sent, sizeof sent);
  Send(block_);
}

void CLumacoreClientCreateDisplayMask::done(int result) {
  // The preview leaves the projection as the window goes; the opener's final mask comes after.
  Withdraw();
  QDialog::done(result);
}

// The event is refused and the window ends through done() instead, so that the result is set and
// the preview withdrawn.
void CLumacoreClientCreateDisplayMask::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (mask_.history.size() < 2) {
    done(lwos::IDCANCEL);
    return;
  }
  QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("Apply mask?"),
                  QMessageBox::NoButton, this);
  // The box and its buttons are named by their Windows command numbers, by which they can be found
  // as child objects.
  box.setObjectName(QStringLiteral("MessageBox"));
  box.addButton(QMessageBox::Yes)->setObjectName(QString::number(lwos::IDYES));
  box.addButton(QMessageBox::No)->setObjectName(QString::number(lwos::IDNO));
  box.addButton(QMessageBox::Cancel)->setObjectName(QString::number(lwos::IDCANCEL));
  box.exec();
  // Cancel matches neither branch below, so the editor stays open.
  const QMessageBox::StandardButton answer = box.standardButton(box.clickedButton());
  if (answer == QMessageBox::Yes) {
    done(lwos::IDOK);
  } else if (answer == QMessageBox::No) {
    done(lwos::IDCANCEL);
  }
}

// Parses into a local list first, so a refused document leaves mask_ as it was. Returns false when
// the text was not taken.
bool CLumacoreClientCreateDisplayMask::LoadMaskText(const QString& text, bool render) {
  std::vector<SMaskShape> shapes;
  const MaskDocumentRead parsed = ParseMaskXml(text, &shapes);
  if (parsed == MaskDocumentRead::kRefused) return false;
  if (!ReadMaskXml(parsed, std::move(shapes), &mask_)) return false;
  if (render) {
    RenderMask(true);
    update();
  }
  return true;
}

void CLumacoreClientCreateDisplayMask::SaveMask() {
  const QString path = AskSavePath(this, kXmlFilter, QStringLiteral("xml"));
  if (!path.isEmpty()) SaveMaskFile(path, mask_.shapes);
}

void CLumacoreClientCreateDisplayMask::LoadMask() {
  QString path;
  if (PickFileName(&path, true, this, QtFileFilter(QString::fromLatin1(kXmlFilter)),
                   QStringLiteral("xml"), QString(), 1) != 1) {
    return;
  }
  QByteArray bytes;
  std::vector<SMaskShape> shapes;
  if (!ReadMaskFile(path, &bytes)) return;
  const MaskDocumentRead parsed = ParseMaskXml(bytes, &shapes);
  // A file that does not load changes nothing; a loaded one starts a new history.
  if (parsed == MaskDocumentRead::kRefused) return;
  ReadMaskXml(parsed, std::move(shapes), &mask_);
  mask_.ClearHistory();
  RenderMask(true);
  update();
}

void CLumacoreClientCreateDisplayMask::SaveImage() {
  if (bitmap_.isNull()) return;
  const QString path = AskSavePath(this, kBitmapFilter, QStringLiteral("bmp"));
  if (path.isEmpty()) return;
  // The file gets the mask without the overlay; the render after the save brings the overlay back
  // and restarts the preview.
  RenderMask(false);
  // Writes to a temporary file that replaces the target only on commit, so a failed save keeps the
  // existing file.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && bitmap_.save(&file, "BMP")) file.commit();
  RenderMask(true);
}

// Commands that edit the mask break out to the shared end, which commits and redraws; the others
// return. An edit that mask_ refuses also returns, so no empty step enters the history.
void CLumacoreClientCreateDisplayMask::OnCommand(int command) {
  bool deletedShape = false;
  switch (command) {
    case kMaskCmdMaximize:
      ToggleMaximize();
      return;
    case kMaskCmdUndo:
      // No snapshot here: stepping back must not itself become a new step.
      if (mask_.Undo()) {
        RenderMask(true);
        update();
      }
      return;
    case kMaskCmdAddShape:
      mask_.AddShape();
      break;
    case kMaskCmdDeleteShape:
      if (!mask_.DeleteShape()) return;
      break;
    case kMaskCmdToggleShape:
      if (!mask_.ToggleShapeMaskIn()) return;
      break;
    case kMaskCmdAddPoint:
      if (!mask_.AddPoint()) return;
      break;
    case kMaskCmdDeletePoint:
      if (!mask_.DeletePoint(&deletedShape)) return;
      break;
    case kMaskCmdCorner:
    case kMaskCmdSmooth:
      if (!mask_.TogglePointSmooth()) return;
      break;
    case kMaskCmdSaveMask:
      SaveMask();
      return;
    case kMaskCmdSaveImage:
      SaveImage();
      return;
    case kMaskCmdLoadMask:
      LoadMask();
      return;
    case kMaskCmdApply:
      done(lwos::IDOK);
      return;
    case kMaskCmdCancel:
      done(lwos::IDCANCEL);
      return;
    default:
      return;
  }
  CommitSnapshot();
  RenderMask(true);
  update();
}

void CLumacoreClientCreateDisplayMask::ToggleMaximize() {
  if (!maximized_) {
    // Set before the geometry changes, because resizeEvent and moveEvent would otherwise overwrite
    // savedGeometry_ with the full-screen one.
    maximized_ = true;
    setWindowFlag(Qt::FramelessWindowHint, true);
    QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (on != nullptr) setGeometry(on->geometry());
    // Changing a window flag hides the window, so it has to be shown again.
    show();
  } else {
    maximized_ = false;
    setWindowFlag(Qt::FramelessWindowHint, false);
    setGeometry(savedGeometry_);
    show();
  }
  RenderMask(true);
}

void CLumacoreClientCreateDisplayMask::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int cw = width(), ch = height();
  // Leaves 36 pixels at the left and below, and 10 at the top and right: a 400 x 300 window gives
  // a 354 x 254 image. The minimum of 1 keeps the divisions in Normalised away from zero.
  imageRect_ = QRect(36, 10, std::max(cw - 46, 1), std::max(ch - 46, 1));
  if (!maximized_) savedGeometry_ = geometry();
  RenderMask(true);
  update();
}

void CLumacoreClientCreateDisplayMask::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (!maximized_) savedGeometry_ = geometry();
}

QRect CLumacoreClientCreateDisplayMask::ToolButtonRect(int entry) const {
  if (entry == kToolCancel) return QRect(width() - 46, height() - 24, kButtonSize, kButtonSize);
  if (entry == kToolApply) return QRect(width() - 24, height() - 24, kButtonSize, kButtonSize);
  if (entry < 0 || entry >= kToolCount) return {};
  // Entries after smooth move up by one because it shares the corner slot. Entry 9 takes slot 8,
  // which puts its top at 2 + 22 * 8 = 178.
  const int slot = entry <= kToolCorner ? entry : entry == kToolSmooth ? kToolCorner : entry - 1;
  return QRect(2, 2 + kButtonPitch * slot, kButtonSize, kButtonSize);
}

// Maps the shared slot to the entry that shows now: smooth when the selected point is smooth,
// corner otherwise and when no point can be edited.
int CLumacoreClientCreateDisplayMask::VisibleToolEntry(int entry) const {
  if (entry != kToolCorner && entry != kToolSmooth) return entry;
  const bool smooth =
      mask_.HasEditablePoint() && mask_.shapes[static_cast<size_t>(mask_.selectedShape)]
                                          .points[static_cast<size_t>(mask_.selectedPoint)]
                                          .smooth != 0;
  return smooth ? kToolSmooth : kToolCorner;
}

// Empty for fewer than two shapes, so HitTab finds nothing then. With a width of 372 and 3 shapes,
// g is 100 and the first two tabs span 24 to 121 and 124 to 221.
QRect CLumacoreClientCreateDisplayMask::TabRect(int index) const {
  const int n = static_cast<int>(mask_.shapes.size());
  if (n < 2 || index < 0 || index >= n) return {};
  const int g = (width() - 72) / n;
  return QRect(QPoint(24 + index * g, height() - 24),
               QPoint(24 + (index + 1) * g - 3, height() - 5));
}

int CLumacoreClientCreateDisplayMask::HitToolButton(QPoint p) const {
  for (int entry = 0; entry < kToolCancel; ++entry) {
    // The corner entry already covers this slot, and the result is mapped to the entry on show, so
    // tooltip and command fit the drawn icon.
    if (entry == kToolSmooth) continue;
    if (ToolButtonRect(entry).contains(p)) return VisibleToolEntry(entry);
  }
  const int cw = width(), ch = height();
  // The two areas adjoin, ending at cw - 25 and starting at cw - 24, so there is no dead gap
  // between the buttons.
  if (QRect(QPoint(cw - 46, ch - 22), QPoint(cw - 25, ch - 3)).contains(p)) return kToolCancel;
  if (QRect(QPoint(cw - 24, ch - 22), QPoint(cw - 3, ch - 3)).contains(p)) return kToolApply;
  return -1;
}

int CLumacoreClientCreateDisplayMask::HitTab(QPoint p) const {
  for (int i = 0; i < static_cast<int>(mask_.shapes.size()); ++i) {
    if (TabRect(i).contains(p)) return i;
  }
  return -1;
}

// Tests the points of the selected shape only; where handles overlap, the lowest index wins. A
// point at x 0.5 in an image 354 wide from 36 lies at 213 and is hit from 210 to 216.
int CLumacoreClientCreateDisplayMask::HitHandle(QPoint p) const {
  if (!mask_.HasEditablePoint()) return -1;
  const std::vector<SMaskPoint>& points =
      mask_.shapes[static_cast<size_t>(mask_.selectedShape)].points;
  for (size_t i = 0; i < points.size(); ++i) {
    const int x = imageRect_.left() + static_cast<int>(points[i].x * imageRect_.width());
    const int y = imageRect_.top() + static_cast<int>(points[i].y * imageRect_.height());
    if (QRect(x - 3, y - 3, kHandle, kHandle).contains(p)) return static_cast<int>(i);
  }
  return -1;
}

// Window position as a fraction of the image. Positions outside the image give values below 0 or
// above 1, which mouseMoveEvent limits during a drag.
QPointF CLumacoreClientCreateDisplayMask::Normalised(QPointF client) const {
  return QPointF((client.x() - imageRect_.left()) / imageRect_.width(),
                 (client.y() - imageRect_.top()) / imageRect_.height());
}

bool CLumacoreClientCreateDisplayMask::HitShape(QPoint p) const {
  const QPointF n = Normalised(p);
  // outline_ is in bitmap pixels, hence the second conversion.
  return outline_.contains(QPointF(n.x() * bitmap_.width(), n.y() * bitmap_.height()));
}

// Modes are 0 nothing, 1 selected shape, 2 handle, 3 tool, 4 tab. The order of the tests is the
// priority: handles come before the shape, or one lying over it could not be grabbed. hoverIndex_
// has a meaning only in modes 2 to 4.
void CLumacoreClientCreateDisplayMask::UpdateHover(QPoint p) {
  if (const int tool = HitToolButton(p); tool >= 0) {
    setCursor(Qt::PointingHandCursor);
    hoverMode_ = 3;
    hoverIndex_ = tool;
  } else if (const int tab = HitTab(p); tab >= 0) {
    setCursor(Qt::PointingHandCursor);
    hoverMode_ = 4;
    hoverIndex_ = tab;
  } else if (const int handle = HitHandle(p); handle >= 0) {
    setCursor(Qt::PointingHandCursor);
    hoverMode_ = 2;
    hoverIndex_ = handle;
  } else if (HitShape(p)) {
    setCursor(Qt::SizeAllCursor);
    hoverMode_ = 1;
  } else {
    setCursor(Qt::ArrowCursor);
    hoverMode_ = 0;
  }
}

void CLumacoreClientCreateDisplayMask::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (!dragging_) {
    UpdateHover(p);
    return;
  }
  // The number of points can change during a drag, as keys still work; the move is then skipped,
  // since the reference no longer matches.
  if (!mask_.HasEditablePoint() || dragReference_.empty()) return;
  const QPointF n = Normalised(event->position());
  // Start minus current position, so the new place is the reference minus this difference. Working
  // from the reference keeps rounding from adding up over many moves.
  float dx = static_cast<float>(dragStart_.x() - n.x());
  float dy = static_cast<float>(dragStart_.y() - n.y());
  std::vector<SMaskPoint>& points = mask_.shapes[static_cast<size_t>(mask_.selectedShape)].points;
  if (points.size() != dragReference_.size()) return;
  // Shortens the shared difference until this point stays within 0 to 1: a reference x of 0.25
  // with dx 0.5 would land at -0.25, so dx becomes 0.25 and the point stops at 0.
  auto clamp = [&](const SMaskPoint& r) {
    if (r.x - dx < 0) dx = r.x;
    if (r.x - dx > 1) dx = r.x - 1;
    if (r.y - dy < 0) dy = r.y;
    if (r.y - dy > 1) dy = r.y - 1;
  };
  if (hoverMode_ == 1) {
    // All points limit the difference before any is moved, so the shape stops at the edge as a
    // whole and keeps its form.
    for (const SMaskPoint& r : dragReference_) clamp(r);
    for (size_t i = 0; i < points.size(); ++i) {
      points[i].x = dragReference_[i].x - dx;
      points[i].y = dragReference_[i].y - dy;
    }
  } else if (hoverMode_ == 2) {
    const auto i = static_cast<size_t>(mask_.selectedPoint);
    clamp(dragReference_[i]);
    points[i].x = dragReference_[i].x - dx;
    points[i].y = dragReference_[i].y - dy;
  }
  RenderMask(true);
}

void CLumacoreClientCreateDisplayMask::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  // A press may come without a move before it, so the target is determined afresh.
  if (!dragging_) UpdateHover(p);
  if (hoverMode_ == 3) {
    OnCommand(kTools[hoverIndex_].command);
  } else if (hoverMode_ == 4) {
    mask_.selectedShape = hoverIndex_;
    RenderMask(true);
    update();
  } else if (hoverMode_ == 1 || hoverMode_ == 2) {
    // Keeps the moves and the release coming here when the pointer leaves the window.
    grabMouse();
    dragging_ = true;
    dragStart_ = Normalised(event->position());
    if (hoverMode_ == 2) {
      mask_.selectedPoint = hoverIndex_;
      update();
    }
    // The points as they were when the drag began; mouseMoveEvent measures from them.
    dragReference_ = mask_.shapes[static_cast<size_t>(mask_.selectedShape)].points;
  }
}

void CLumacoreClientCreateDisplayMask::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  releaseMouse();
  dragging_ = false;
  const QPointF n = Normalised(event->position());
  // A whole drag becomes one undo step. A click that did not move adds none, but may have selected
  // another point, so the overlay is redrawn.
  if (n != dragStart_) {
    CommitSnapshot();
  } else {
    RenderMask(true);
  }
  UpdateHover(event->position().toPoint());
}

void CLumacoreClientCreateDisplayMask::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only where nothing else was hit; a double click on a tool, tab, handle or the selected shape
  // does not change the selection.
  if (event->button() != Qt::LeftButton || hoverMode_ != 0 || mask_.shapes.size() < 2) return;
  const QPointF n = Normalised(event->position());
  const QPointF at(n.x() * bitmap_.width(), n.y() * bitmap_.height());
  // From the last shape to the first, so the later one wins where shapes overlap. The search ends
  // at the first hit even if that shape is already selected.
  for (int i = static_cast<int>(mask_.shapes.size()) - 1; i >= 0; --i) {
    if (!BuildShapePath(mask_.shapes[static_cast<size_t>(i)], bitmap_.width(), bitmap_.height())
             .contains(at)) {
      continue;
    }
    if (i != mask_.selectedShape) {
      mask_.selectedShape = i;
      RenderMask(true);
      update();
    }
    return;
  }
}

bool CLumacoreClientCreateDisplayMask::event(QEvent* event) {
  // Keys come to the editor itself: Tab, Enter and Esc never reach the dialog's navigation.
  if (event->type() == QEvent::KeyPress) {
    OnKey(static_cast<QKeyEvent*>(event));
    return true;
  }
  // Accepting this makes Qt deliver the key as a normal key press instead of triggering a
  // shortcut.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // The hover state may be older than the help position, so the button's rectangle is checked
    // again.
    if (hoverMode_ == 3 && !dragging_ && hoverIndex_ >= 0 &&
        ToolButtonRect(hoverIndex_).contains(help->pos())) {
      QToolTip::showText(help->globalPos(), QString::fromLatin1(kTools[hoverIndex_].tip), this,
                         ToolButtonRect(hoverIndex_));
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QDialog::event(event);
}

void CLumacoreClientCreateDisplayMask::OnKey(QKeyEvent* event) {
  // The arrow keys divide by the bitmap's size below.
  if (bitmap_.isNull()) return;
  const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
  const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
  const int key = event->key();
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      const bool back = shift || key == Qt::Key_Backtab;
      if (ctrl) {
        const int n = static_cast<int>(mask_.shapes.size());
        if (n < 2) return;
        // The remainder of a negative number is negative in C++, so n is added: going back from 0
        // of 3 gives -1, then 2.
        mask_.selectedShape = ((mask_.selectedShape + (back ? -1 : 1)) % n + n) % n;
        mask_.selectedPoint = 0;
      } else {
        if (!mask_.HasSelectedShape()) return;
        const int n =
            static_cast<int>(mask_.shapes[static_cast<size_t>(mask_.selectedShape)].points.size());
        if (n < 2) return;
        mask_.selectedPoint = ((mask_.selectedPoint + (back ? -1 : 1)) % n + n) % n;
      }
      RenderMask(true);
      update();
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Plain Enter is swallowed, so it cannot end the editor by accident.
      if (ctrl) done(lwos::IDOK);
      return;
    case Qt::Key_Escape:
      // The first Esc only leaves full screen; the next one discards.
      if (maximized_) {
        ToggleMaximize();
      } else {
        done(lwos::IDCANCEL);
      }
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      OnCommand(ctrl ? kMaskCmdToggleShape : kMaskCmdCorner);
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      if (!mask_.HasEditablePoint()) return;
      // Steps are counted in bitmap pixels and then turned into fractions: 10 pixels of 1920 are
      // about 0.0052.
      const float step = shift ? 10.0f : 1.0f;
      float dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0.0f;
      float dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0.0f;
      dx /= static_cast<float>(bitmap_.width());
      dy /= static_cast<float>(bitmap_.height());
      if (!mask_.MovePoints(dx, dy, ctrl)) return;
      RenderMask(true);
      // Each key press that moves something is an undo step of its own, unlike a drag.
      CommitSnapshot();
      return;
    }
    case Qt::Key_Insert:
      // Without a shape there is nothing to add a point to, so plain Insert creates the first
      // shape.
      OnCommand(ctrl || mask_.shapes.empty() ? kMaskCmdAddShape : kMaskCmdAddPoint);
      return;
    case Qt::Key_Delete:
      OnCommand(ctrl ? kMaskCmdDeleteShape : kMaskCmdDeletePoint);
      return;
    default:
      break;
  }
  if (!ctrl) return;
  switch (key) {
    case Qt::Key_F:
      ToggleMaximize();
      return;
    case Qt::Key_L:
      LoadMask();
      return;
    case Qt::Key_S:
      if (shift) {
        SaveImage();
      } else {
        SaveMask();
      }
      return;
    case Qt::Key_Y:
      // Redo is reached by this key only; it has no tool entry.
      if (mask_.Redo()) {
        RenderMask(true);
        update();
      }
      return;
    case Qt::Key_Z:
      OnCommand(kMaskCmdUndo);
      return;
    default:
      return;
  }
}

void CLumacoreClientCreateDisplayMask::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Covers the whole window first, as the opaque paint attribute demands.
  painter.fillRect(rect(), Qt::black);
  const int w = imageRect_.width(), h = imageRect_.height();
  const QColor band(60, 60, 60);
  painter.fillRect(QRect(24, 0, w + 21, 10), band);
  painter.fillRect(QRect(24, h + 10, w + 21, 10), band);
  painter.fillRect(QRect(24, 0, 11, h + 20), band);
  painter.fillRect(QRect(w + 35, 0, 10, h + 20), band);
  painter.setPen(QColor(128, 128, 128));
  // The line runs one pixel outside the image, so the bitmap drawn next does not cover it.
  painter.drawRect(imageRect_.left() - 1, imageRect_.top() - 1, w + 1, h + 1);
  if (!bitmap_.isNull()) painter.drawImage(imageRect_, bitmap_);
  PaintButtons(painter);
  PaintTabs(painter);
}

void CLumacoreClientCreateDisplayMask::PaintButtons(QPainter& painter) {
  for (int entry = 0; entry < kToolCount; ++entry) {
    if (entry == kToolSmooth) continue;
    const int shown = VisibleToolEntry(entry);
    // Entry 1 is undo, the only tool that is ever drawn disabled.
    const bool disabled = shown == 1 && !mask_.IsUndoEnabled();
    painter.drawImage(ToolButtonRect(shown), ToolIcon(shown, disabled));
  }
}

void CLumacoreClientCreateDisplayMask::PaintTabs(QPainter& painter) {
  // Ends at width - 49, just short of the cancel button at width - 46, since the buttons are
  // painted before the tabs.
  const QRect strip(QPoint(24, height() - 24), QPoint(width() - 49, height() - 5));
  painter.fillRect(strip, Qt::black);
  const int n = static_cast<int>(mask_.shapes.size());
  if (n < 2) return;
  for (int i = 0; i < n; ++i) {
    const QRect tab = TabRect(i);
    painter.fillRect(tab, QColor(40, 40, 40));
    painter.setPen(i == mask_.selectedShape ? QColor(80, 255, 80) : QColor(80, 80, 80));
    // Qt's outline reaches one pixel beyond the rectangle's width and height, so it is shrunk to
    // stay inside the tab.
    painter.drawRect(tab.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.setBackground(Qt::black);
    painter.drawText(tab.adjusted(2, 2, -2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     QString::number(i + 1));
  }
}

}  // namespace lumadesk
