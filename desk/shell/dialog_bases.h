#pragma once
// The small windows the main window and the other dialogs share: the dialog base with tool tips
// from the string table, the start splash, the capture and device options of a live input, the
// screen-split dialog, the owner-drawn button, and the close of a modeless dialog. Controls carry
// their ids as object names ("1080"), OK and Cancel the ids 1 and 2.
#include <QDialog>
#include <QPixmap>
#include <QPushButton>
#include <cstdint>

#include "core/runtime/records/display_enumeration.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;

namespace lumadesk {

struct SLWUMA_GUICtrlData;

// The object name of a control id.
QString ControlName(int id);
// The control of that id among the widget's children; null when there is none.
template <typename W>
W* FindControl(QWidget* parent, int id) {
  return parent->findChild<W*>(ControlName(id));
}

class CToolTipDialog : public QDialog {
  Q_OBJECT
 public:
  CToolTipDialog(int templateId, QWidget* parent);
  int TemplateId() const { return templateId_; }
  // The tip shown for a control id: its string, cut to the 4096-character buffer; empty for
  // none.
  QString TipText(int id);

 protected:
  // Runs once, before the dialog is first shown: tool tips on. Derived dialogs put their
  // fields into the controls here.
  virtual bool OnInitDialog();
  // Runs OnInitDialog unless it ran: for a dialog whose run begins hidden, which sets itself up
  // before anything shows it.
  void InitialiseOnce();
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // An OK and a Cancel button (ids 1 and 2) under the layout's content.
  void AddOkCancel(QBoxLayout* layout);

 private:
  int templateId_;
  bool initialised_ = false;
  char16_t tipBuffer_[4096] = {};
};

class CLWStartSplashDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CLWStartSplashDlg(QWidget* owner);
  // The line under the version (empty: none).
  void SetSecondText(const QString& text);
  const QString& VersionText() const { return version_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString version_;
  QString second_;
  QPixmap background_;
  bool haveBackground_ = false;
};

// The capture settings of a live input (template 141): camera block (type 11), camera-control
// block (type 12) and the selected capture mode.
class CVRGBSettings : public CToolTipDialog {
  Q_OBJECT
 public:
  CVRGBSettings(SLWUMA_GUICtrlData* camera, SLWUMA_GUICtrlData* cameraControl, int modeIndex,
                QWidget* parent);
  // "%dx%d %.1fHz %s" of the camera block's init record and the mode's pixel format.
  static QString ModeText(const SLWUMA_GUICtrlData* camera, int modeIndex);
  int width = 0, height = 0;
  int pixelFormat = 0, scale = 0;

 protected:
  bool OnInitDialog() override;

 private:
  SLWUMA_GUICtrlData* camera_;
  SLWUMA_GUICtrlData* cameraControl_;
  int modeIndex_;
};

// The device options of a live input (template 142): the device block (type 23).
class CStartOptions : public CToolTipDialog {
  Q_OBJECT
 public:
  CStartOptions(SLWUMA_GUICtrlData* device, QWidget* parent);
  int width = 0, height = 0;
  int pixelFormat = 0, scale = 0;

 protected:
  bool OnInitDialog() override;
  void accept() override;

 private:
  SLWUMA_GUICtrlData* device_;
};

// The screen-split parameters of one display as the split dialog edits them: the display's item
// of the core's display list. A new record is empty but for the three words an empty list entry
// of the core holds: no OS display (-1), then 2 and 10.
struct ScreenSplitRecord : lw::SLWUMA_GUIDisplayModeItem {
  ScreenSplitRecord();
  explicit ScreenSplitRecord(const lw::SLWUMA_GUIDisplayModeItem& item)
      : lw::SLWUMA_GUIDisplayModeItem(item) {}
};

// The screen split of a display (template 149): parts across (1080) and down (1081), stored
// in the display's item minus one.
class CSplitDlg : public CToolTipDialog {
  Q_OBJECT
 public:
  CSplitDlg(lw::SLWUMA_GUIDisplayModeItem* split, QWidget* parent);
  ~CSplitDlg() override;

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  lw::SLWUMA_GUIDisplayModeItem* split_;
  QLineEdit* horizontal_ = nullptr;
  QLineEdit* vertical_ = nullptr;
};

// The owner-drawn button: bitmaps for its states, or a framed face in its colours.
class CLWButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CLWButton(const QString& text, QWidget* parent = nullptr);
  // normal: a bitmap id (its image ":/lumadesk/bitmaps/<id>.png"); icon 0 removes the icon,
  // -1 keeps it, any other id replaces it.
  void SetBitmaps(int normal, int icon);
  QPixmap normalBitmap, selectedBitmap, focusBitmap, disabledBitmap, hoverBitmap, iconBitmap;
  QColor faceColour, hoverFaceColour, disabledFaceColour, textColour;
  bool hovered = false;
  int styleOverride = -1;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// Ends a modeless dialog and forgets it; 1 when there was none or it was closed.
int CloseModelessDialog(QDialog** dialog);

// The program's version as the splash and the about box show it.
inline constexpr const char* kProgramVersion = "1.6.0";
inline constexpr const char* kProgramBuild = "6227";

}  // namespace lumadesk
