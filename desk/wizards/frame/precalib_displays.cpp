#include "desk/wizards/frame/precalib_displays.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstring>

#include "desk/adjust/content_mask_request.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"

namespace lumadesk {
namespace {

constexpr size_t kEntryName = 4, kEntryDescription = 76, kEntryWidth = 332, kEntryHeight = 336,
                 kEntryIdentify = 380;
constexpr int32_t kChangedIdentify = 2;

}  // namespace

CPrecalibDisplays::CPrecalibDisplays(QWidget* page, LWAgentControl& control, QBoxLayout* layout,
                                     const QString& editorText)
    : QObject(page), page_(page), control_(control) {
  auto* label = new QLabel(QObject::tr("avalibale displays:"));
  label->setObjectName(ControlName(57149));
  layout->addWidget(label);
  lstDisplays = new QListWidget;
  lstDisplays->setObjectName(ControlName(57148));
  lstDisplays->setEnabled(false);
  layout->addWidget(lstDisplays, 1);
  auto* masks = new QGroupBox(QObject::tr("mask options:"));
  auto* maskRow = new QHBoxLayout(masks);
  const auto button = [](int id, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(ControlName(id));
    b->setAutoDefault(false);
    b->setEnabled(false);
    return b;
  };
  btnClearMask = button(57011, QObject::tr("clear mask"));
  btnFromFile = button(57013, QObject::tr("from file"));
  btnEditMask = button(57012, editorText);
  maskRow->addWidget(btnClearMask);
  maskRow->addWidget(btnFromFile);
  maskRow->addStretch(1);
  maskRow->addWidget(btnEditMask);
  layout->addWidget(masks);
  auto* special = new QGroupBox(QObject::tr("special:"));
  special->setObjectName(ControlName(57226));
  auto* specialRow = new QHBoxLayout(special);
  chkIdentify = new QCheckBox(QObject::tr("&Show display identification"));
  chkIdentify->setObjectName(ControlName(57115));
  chkIdentify->setEnabled(false);
  specialRow->addWidget(chkIdentify);
  layout->addWidget(special);
  connect(lstDisplays, &QListWidget::currentRowChanged, this, [this] {
    if (!ValidBlock()) {
      RefreshList();
      return;
    }
    UpdateIdentification();
    UpdateButtons();
  });
  connect(chkIdentify, &QCheckBox::clicked, this, [this] { UpdateIdentification(); });
  connect(btnClearMask, &QPushButton::clicked, this, [this] { ClearMask(); });
  connect(btnFromFile, &QPushButton::clicked, this, [this] { LoadMaskFromFile(); });
}

bool CPrecalibDisplays::ValidBlock() const {
  const SLWUMA_GUICtrlData& block = control_.Member(0);
  return block.IsOfType(18, true) && block.initSize >= 16;
}

uint32_t CPrecalibDisplays::EntryCount() const {
  if (!ValidBlock()) return 0;
  const SLWUMA_GUICtrlData& block = control_.Member(0);
  const int32_t count = BufferInt(block.initBuffer, 12);
  const uint32_t room = block.workSize / kAdjustEntrySize;
  return count <= 0 ? 0 : std::min(static_cast<uint32_t>(count), room);
}

uint8_t* CPrecalibDisplays::Entry(uint32_t index) const {
  return control_.Member(0).GetWorkItem(kAdjustEntrySize, index);
}

QString CPrecalibDisplays::EntryLine(const uint8_t* entry) {
  size_t n = 0;
  const char* name = reinterpret_cast<const char*>(entry + kEntryName);
  while (n < 72 && name[n] != 0) ++n;
  const QString core = QString::fromLatin1(name, static_cast<qsizetype>(n));
  char16_t wide[128] = {};
  std::memcpy(wide, entry + kEntryDescription, sizeof wide);
  size_t w = 0;
  while (w < 128 && wide[w] != 0) ++w;
  const QString display = QString::fromUtf16(wide, static_cast<qsizetype>(w));
  const QString size = QString::asprintf("( %i x %i )", BufferInt(entry, kEntryWidth),
                                         BufferInt(entry, kEntryHeight));
  if (core.isEmpty()) return QStringLiteral(" %1 | %2").arg(display, size);
  return QStringLiteral(" %1 | %2 | %3").arg(core, display, size);
}

void CPrecalibDisplays::RefreshList() {
  if (control_.IsBound() && ValidBlock()) {
    const int remembered = lstDisplays->currentRow();
    const uint32_t count = EntryCount();
    for (uint32_t i = 0; i < count; ++i) {
      // The core has not taken a change yet: the page waits for its answer.
      if (BufferInt(Entry(i), kEntryChangeFlags) != 0) return;
    }
    const QSignalBlocker blocker(lstDisplays);
    lstDisplays->clear();
    for (uint32_t i = 0; i < count; ++i) lstDisplays->addItem(EntryLine(Entry(i)));
    if (count > 0) {
      lstDisplays->setCurrentRow(
          remembered >= 0 && static_cast<uint32_t>(remembered) < count ? remembered : 0);
    }
    lstDisplays->setEnabled(true);
    chkIdentify->setEnabled(true);
  } else {
    lstDisplays->setEnabled(false);
    const QSignalBlocker blocker(lstDisplays);
    lstDisplays->clear();
    chkIdentify->setEnabled(false);
  }
  UpdateIdentification();
  UpdateButtons();
}

uint8_t* CPrecalibDisplays::SelectedEntry() const {
  const int row = lstDisplays->currentRow();
  if (!ValidBlock() || row < 0 || row >= lstDisplays->count()) return nullptr;
  const SLWUMA_GUICtrlData& block = control_.Member(0);
  if (BufferInt(block.initBuffer, 12) != lstDisplays->count() ||
      EntryCount() != static_cast<uint32_t>(lstDisplays->count())) {
    return nullptr;
  }
  return Entry(static_cast<uint32_t>(row));
}

void CPrecalibDisplays::UpdateIdentification() {
  if (!ValidBlock()) return;
  const uint32_t count = EntryCount();
  const uint32_t listed = static_cast<uint32_t>(lstDisplays->count());
  const int row = lstDisplays->currentRow();
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = Entry(i);
    const bool shown = BufferInt(entry, kEntryIdentify) != 0;
    const bool wanted = chkIdentify->isChecked() && i < listed && static_cast<int>(i) == row;
    if (shown == wanted) continue;
    PutBufferInt(entry, kEntryIdentify, wanted ? 1 : 0);
    PutBufferInt(entry, kEntryChangeFlags, kChangedIdentify);
    changed = true;
  }
  if (!changed) return;
  control_.SendMember(0);
  for (uint32_t i = 0; i < count; ++i) PutBufferInt(Entry(i), kEntryChangeFlags, 0);
}

void CPrecalibDisplays::UpdateButtons() {
  const uint8_t* entry = SelectedEntry();
  const bool masks = entry != nullptr && BufferInt(entry, kEntryHasData) != 0;
  btnFromFile->setEnabled(masks);
  btnClearMask->setEnabled(masks);
  // The display mask editor is not part of this build.
  btnEditMask->setEnabled(false);
}

int CPrecalibDisplays::SendMaskRequest(uint32_t bits, const QByteArray& bitmap) {
  const uint8_t* entry = SelectedEntry();
  if (!control_.IsBound() || entry == nullptr || BufferInt(entry, kEntryHasData) == 0) return 0;
  SLWUMA_GUICtrlDataT block(18, true);
  if (BuildEntryMaskRequest(entry, bits, 0, bitmap, &block) != 1) return -1;
  return Core().SetInteractData(control_.GetInteractionId(), 0, block, nullptr, -1) == 1 ? 1 : -1;
}

void CPrecalibDisplays::ClearMask() {
  const uint8_t* entry = SelectedEntry();
  if (!control_.IsBound() || entry == nullptr || BufferInt(entry, kEntryHasData) == 0) return;
  if (SendMaskRequest(kMaskClear, QByteArray()) != 1) {
    QMessageBox::critical(page_, QObject::tr("Error"),
                          QObject::tr("Failed to clear display mask."));
  }
}

void CPrecalibDisplays::LoadMaskFromFile() {
  const uint8_t* entry = SelectedEntry();
  if (!control_.IsBound() || entry == nullptr || BufferInt(entry, kEntryHasData) == 0) return;
  QString path;
  if (PickFileName(&path, true, page_, QObject::tr("Bitmap (*.bmp);;all files (*)"), QString(),
                   QObject::tr("Select calibration display mask file"), 0) != 1) {
    return;
  }
  const QByteArray bitmap = MaskBitmapBytes(QImage(path));
  if (bitmap.isEmpty() || SendMaskRequest(kMaskBitmap, bitmap) != 1) {
    QMessageBox::critical(page_, QObject::tr("Error"), QObject::tr("Failed to load display mask."));
  }
}

}  // namespace lumadesk
