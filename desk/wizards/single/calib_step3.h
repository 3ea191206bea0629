#pragma once
// The camera adjustment step (CCalibStep3, interaction type 14): while the core shows the live
// camera picture, the user chooses the camera's format, opens the driver's option and format
// dialogs, picks a set of intrinsic parameters and paints over the picture a stencil of what
// calibration must ignore, which can be saved to and loaded from an 8-bit image file and goes
// to the core at Next.
#include <QRect>

#include "desk/wizards/frame/calib_dialog.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace lumadesk {

class CCameraStencilCtrl;

class CCalibStep3 : public CCalibDialog {
  Q_OBJECT
 public:
  // The members of the step's interaction, and the camera commands of member 2.
  static constexpr int kPicture = 0, kCameraState = 1, kCommand = 2, kMask = 3;
  static constexpr int32_t kCmdOptions = 8, kCmdSelectFormat = 9, kCmdFormatDialog = 10,
                           kCmdIntrinsic = 21;
  // Capability flags of the camera state.
  static constexpr int32_t kHasOptions = 0x20, kHasFormats = 0x40, kHasFormatDialog = 0x80,
                           kHasIntrinsics = 0x20000;

  CCalibStep3(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  // The controls from member 1.
  void Refresh();
  // The picture and the stencil from members 0 and 3.
  void UpdatePicture();
  // The stencil into a file and from one; 1 done (the path kept in the session's member 4).
  int SaveMaskTo(const QString& path);
  int LoadMaskFrom(const QString& path);
  void OnNext();

  LWCalibrationCameraAdjustControl stepCtrl;
  QRect rcStencil;
  CCameraStencilCtrl* stencil = nullptr;

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnFormatChosen();
  void OnIntrinsicChosen();
  void SendCommand(int32_t command, uint32_t flag);
  void OnSaveMask();
  void OnLoadMask();
  void RememberMaskPath(const QString& path);
  void FillFormats(const SLWUMA_GUICtrlData& state, bool changed);
  void FillIntrinsics(const SLWUMA_GUICtrlData& state, bool changed);
  QWidget* pictureSpace_ = nullptr;
  QPushButton* btnNext = nullptr;
  QComboBox* cboFormat = nullptr;
  QComboBox* cboIntrinsic = nullptr;
  QPushButton* btnOptions = nullptr;
  QPushButton* btnFormat = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnLoad = nullptr;
  QLabel* snapHint_ = nullptr;
};

}  // namespace lumadesk
