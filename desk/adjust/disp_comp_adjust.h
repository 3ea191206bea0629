#pragma once
// The individual display adjustment window (CLumacoreClientDispCompAdjust, "Individual display
// adjustment"): the displays of a presenting calibration, one line each, with the red, green
// and blue gain of the selected display, the core's identification mark on its output, and its
// projector mask cleared, loaded from an image file or drawn in the mask editor. It works on its
// own copy of the opener's per-display block (a type-18 member of the calibration adjustment);
// every change goes to the core at once as the whole block, the entries' part flags naming what
// changed, and a refused gain change is taken back.
#include <QPointer>
#include <cstdint>

#include "desk/adjust/display_mask_editor.h"
#include "desk/shell/agent_control.h"
#include "desk/shell/ctrl_data.h"
#include "desk/shell/dialog_bases.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

namespace lumadesk {

class CLumacoreClientDispCompAdjust : public CToolTipDialog {
  Q_OBJECT
 public:
  explicit CLumacoreClientDispCompAdjust(QWidget* parent);
  ~CLumacoreClientDispCompAdjust() override;

  // The opener's part before the window runs: the interaction and member it sends to, its copy
  // of the member (1 copied), and whether "from file" shows.
  void SetInteraction(int32_t interactionId, int32_t memberIndex) {
    interactionId_ = interactionId;
    memberIndex_ = memberIndex;
  }
  int CopyAdjustData(const SLWUMA_GUICtrlDataT& member) { return adjust_.CopyFrom(member); }
  void SetShowFromFile(bool show) { showFromFile_ = show ? 1 : 0; }
  // How the window and its mask editor hand blocks to the core (the core unless replaced).
  void SetSender(CtrlDataSender sender) { sender_ = std::move(sender); }
  // A new version of the member while the window is open: 1 taken (the list refilled); 0 when
  // it is unusable, which ends the window with IDCANCEL.
  int SetAdjustData(const SLWUMA_GUICtrlData& block);

  bool DataValid() const { return dataValid_ != 0; }
  SLWUMA_GUICtrlDataT& AdjustBlock() { return adjust_; }
  SLWUMA_GUICtrlDataT& RequestBlock() { return request_; }
  // The mask editor while "new/edit mask" runs it, else null.
  CLumacoreClientCreateDisplayMask* MaskEditor() const { return editor_; }

  // The window's operations as its controls call them.
  void FillAdjustList();
  void ShowSelectedGains();
  void UpdateMaskButtons();
  void UpdateIdentification();
  void ClearIdentification();
  void OnTrackbarMoved(int controlId);
  void OnReset();
  void OnClearMask();
  void OnMaskFromFile();
  void OnEditMask();
  // Ends the window (the identification mark taken off the output first).
  void done(int result) override;

 protected:
  bool OnInitDialog() override;

 private:
  uint32_t EntryCount() const;
  SLWAdjustEntry* Entry(uint32_t index) const;
  bool IsBusy() const;
  int SelectedLine() const;
  bool HasUsableSelection() const;
  int32_t Word(int index) const;
  int32_t SendAdjust();
  void ResetPartFlags();
  // The entry's gains sent (part flags 1), saved put back when the core refuses them.
  void SendGains(SLWAdjustEntry* entry, const float* saved);
  void SetTrackbar(QSlider* slider, float gain);
  // The request block with the selected entry and its mask request followed by extra bytes.
  bool SendMaskRequest(int32_t requestBits, const QByteArray& image);

  int32_t showFromFile_ = 1;
  int32_t dataValid_ = 0;
  int32_t interactionId_ = -1;
  int32_t memberIndex_ = -1;
  SLWUMA_GUICtrlDataT adjust_;
  SLWUMA_GUICtrlDataT request_;
  CtrlDataSender sender_ = CoreSender();
  bool settingPositions_ = false;
  bool identificationCleared_ = false;

  QListWidget* list_ = nullptr;
  QSlider* sliders_[3] = {};          // red, green, blue: 57187, 57186, 57185
  QLabel* values_[3] = {};            // 57183, 57182, 57181
  QCheckBox* join_ = nullptr;         // 57104
  QPushButton* reset_ = nullptr;      // 57014
  QPushButton* clearMask_ = nullptr;  // 57011
  QPushButton* fromFile_ = nullptr;   // 57013
  QPushButton* editMask_ = nullptr;   // 57012
  QCheckBox* identify_ = nullptr;     // 57115
  QPointer<CLumacoreClientCreateDisplayMask> editor_;
};

// Opens the window modally on a calibration adjustment's binding (member 4, a type-18 block
// with its work buffer), as the opener of a core process does: 1 after it ran; 0 with *error 13
// (not bound, no such member), 41 (slot holds a window already) or 48 (the copy failed). The
// slot holds the window while it runs.
int OpenDisplayCompoundAdjust(LWAgentControl& binding, bool showFromFile, QWidget* parent,
                              QPointer<CLumacoreClientDispCompAdjust>* slot, int* error);

}  // namespace lumadesk
