#pragma once
// The displays of the precalibration parameter steps of both wizards: the list of the displays
// that take part, each with its mask (cleared, loaded from a bitmap, or drawn) and its
// identification on the projection. All traffic goes through the step's member 0, a per-display
// change block of type 18: the identification flags are sent in it with change flags 2, a mask
// operation is sent as a one-entry copy of the selected display whose data is a mask request.
#include <QObject>
#include <QString>
#include <cstdint>

#include "desk/shell/agent_control.h"

class QBoxLayout;
class QCheckBox;
class QListWidget;
class QPushButton;
class QWidget;

namespace lumadesk {

class CPrecalibDisplays : public QObject {
  Q_OBJECT
 public:
  // The controls added to layout of page, working on control's member 0; editorText names the
  // mask editor's button.
  CPrecalibDisplays(QWidget* page, LWAgentControl& control, QBoxLayout* layout,
                    const QString& editorText);

  // The list from member 0, keeping the selection; unchanged while an entry carries changes.
  void RefreshList();
  // The identification flags from the check box and the selection, sent when one changed.
  void UpdateIdentification();
  void UpdateButtons();
  void ClearMask();
  void LoadMaskFromFile();

  // The line of an entry: " core | display | ( w x h )", or without a core name " display |
  // ( w x h )".
  static QString EntryLine(const uint8_t* entry);

 private:
  bool ValidBlock() const;
  uint32_t EntryCount() const;
  uint8_t* Entry(uint32_t index) const;
  // The selected entry when the selection matches the block's entries; else null.
  uint8_t* SelectedEntry() const;
  int SendMaskRequest(uint32_t bits, const QByteArray& bitmap);

  QWidget* page_;
  LWAgentControl& control_;
  QListWidget* lstDisplays = nullptr;
  QPushButton* btnFromFile = nullptr;
  QPushButton* btnClearMask = nullptr;
  QPushButton* btnEditMask = nullptr;
  QCheckBox* chkIdentify = nullptr;
};

}  // namespace lumadesk
