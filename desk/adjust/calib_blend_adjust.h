#pragma once
// The colour and blending adjustment windows "Adjust color and blending": while a core process
// presents through its calibration, the user tunes its display correction live (display red,
// green, blue and their brightness, black level with dark and bright value maintenance, the
// level of detail, the edge-blending plateau, gradient and gamma, and the content mask). They
// edit members 2 (colour, type 9), 3 (blending, type 17) and 5 (content mask, type 18) of the
// presenter context's calibration-adjust binding, which they never own; every change is sent at
// once, OK keeps it, Cancel sends the colour and blending blocks back as they were at set-up.
// The blend window adds the HW compatible mode; the warp-and-blend window (the file player's)
// adds the content adjustment group (contrast, content brightness, three colour balances).
#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "desk/shell/agent_control.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace lumadesk {

class CCalibBlendAdjustBase : public QDialog {
  Q_OBJECT
 public:
  ~CCalibBlendAdjustBase() override;

  // Fills and enables or disables every control from members 2, 3 and 5; 0 when the binding is
  // gone (every control then disabled), else 1.
  int RefreshControls();
  // The presenter context re-read member 2, 3 or 5: refresh; 0 (and the window ends with
  // Cancel) when the binding is gone.
  int OnAdjustDataChanged();
  // Position p of a slider of range minimum..maximum into colour float index (edit: shows p on
  // success): 1 done or unchanged, 0 not possible, -1 the core refused (the value kept).
  int ApplyColorValue(int p, int minimum, int maximum, int index, QLineEdit* edit);
  int ApplyBlendValue(int p, int minimum, int maximum, int index, QLineEdit* edit);

  // The context menu's commands.
  void ResetAll();
  void ResetBlending();
  void ResetDisplayColor();
  void ResetSpecial();
  void ResetBlackLevel();
  void ResetContentColor();

  // The content mask options.
  void ClearMask();
  void LoadMaskFromFile();
  void SetContentBased();

  int32_t bColorChanged = 0;
  int32_t bBlendChanged = 0;
  LWCalibrationAdjustControl* pAdjustControl;
  SLWUMA_GUICtrlDataT colorBackup{9, true};
  SLWUMA_GUICtrlDataT blendBackup{17, true};

  void done(int result) override;

 protected:
  CCalibBlendAdjustBase(LWCalibrationAdjustControl* adjust, QWidget* parent, bool warp);
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  // What a trio edits.
  enum Kind { kColor, kBlend, kDisplayBrightness, kContentBrightness };
  struct Trio {
    Kind kind;
    int index;     // the float of the block
    int group;     // the range group of the block's init buffer
    bool channel;  // shown as v * maximum
    QSlider* slider = nullptr;
    QLineEdit* edit = nullptr;
    QSpinBox* upDown = nullptr;
  };
  Trio* AddTrio(Kind kind, int index, int group, bool channel, int sliderId, int editId,
                int upDownId);
  QWidget* TrioRow(Trio* trio, const QString& label);
  void BuildWindow();
  virtual void DeferredStart();

  bool ColorUsable() const;
  bool BlendUsable() const;
  bool MaskGroupUsable() const;
  int32_t ColorWord(int word) const;
  int32_t BlendWord(int word) const;
  void FillTrio(Trio& trio, int minimum, int maximum, int step, int position);
  void FillFromBlock(Trio& trio);
  void EnableTrio(Trio& trio, bool enabled);
  // The range group (maximum, minimum, step, default) of the trio's block.
  std::array<int32_t, 4> GroupOf(const Trio& trio) const;
  int StoredPosition(const Trio& trio) const;  // plain truncation
  void OnRelease(Trio& trio);
  void OnCommit(Trio& trio);
  void OnBrightness(Trio& trio, bool fromEdit);
  // Position p as the block's float index, sent: 2 sent, 1 unchanged, -1 refused (kept).
  int StoreAndSend(int member, int p, int minimum, int maximum, int index, QLineEdit* edit);
  int SendColor();
  int SendBlend();
  void SyncBrightness(Trio* target, int first);
  int SendMaskRequest(uint32_t bits, uint32_t flags, const QByteArray& bitmap);

  bool warp_;
  bool started_ = false;
  int filling_ = 0;
  std::vector<Trio*> trios_;
  Trio* displayBrightness_ = nullptr;
  Trio* contentBrightness_ = nullptr;
  Trio* darkMaintain_ = nullptr;
  QPushButton* btnClearMask = nullptr;
  QPushButton* btnFromFile = nullptr;
  QPushButton* btnEditMask = nullptr;
  QCheckBox* chkContentBased = nullptr;
  QCheckBox* chkHwCompatible = nullptr;
};

// The blend window of the "Standard" and "extern 3D model" profiles.
class CLumacoreClientCalibBlendAdjust : public CCalibBlendAdjustBase {
  Q_OBJECT
 public:
  CLumacoreClientCalibBlendAdjust(LWCalibrationAdjustControl* adjust, QWidget* parent);
  // Check box 1701: dark value maintain held at its maximum while checked.
  void ApplyHWCompatibleMode();
  int32_t darkMaintainSaved = 0;

 protected:
  void DeferredStart() override;
};

// The warp-and-blend window of the "file player" profile.
class CLumacoreClientCalibWarpBlendAdjust : public CCalibBlendAdjustBase {
  Q_OBJECT
 public:
  CLumacoreClientCalibWarpBlendAdjust(LWCalibrationAdjustControl* adjust, QWidget* parent);
};

}  // namespace lumadesk
