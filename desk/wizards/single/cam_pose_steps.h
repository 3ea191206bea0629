#pragma once
// The steps of the "Intrinsics and Poses" session: the task with its camera, display and
// markers (CCalibCamPoseDevSel, interaction type 23), the camera pose measured with a chosen
// set of intrinsics (CCalibCamPoseMeasure, type 24), and the projector intrinsics from the
// camera's picture of a shown pattern (CCalibCamPoseProjector, type 25). Each choice goes to the
// core at once; Next or Finish only confirms. The task "Camera intrinsics" needs no session:
// the first step computes it from a folder of snapshots and then offers to abort.
#include "desk/wizards/frame/calib_dialog.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace lumadesk {

class CCalibCamPoseDevSel : public CCalibDialog {
  Q_OBJECT
 public:
  CCalibCamPoseDevSel(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  ~CCalibCamPoseDevSel() override;
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  void Refresh();

  LWCalibCamPoseDevSel stepCtrl;

 protected:
  bool OnInitDialog() override;

 private:
  void OnTask(int index);
  void OnListSelection(int member, QListWidget* list);
  void OnMarkerEdit(int word, QLineEdit* edit);
  // Fills list from member's entries; the index of the selected one (entry 0 chosen and sent
  // when none is), -1 for none.
  int FillList(int member, QListWidget* list);
  void OnNext();
  void CalculateCameraIntrinsics();
  QComboBox* cbTask = nullptr;
  QListWidget* lbCameras = nullptr;
  QListWidget* lbDisplays = nullptr;
  QLineEdit* edFirstMarker = nullptr;
  QLineEdit* edMarkerCount = nullptr;
  QPushButton* btnNext = nullptr;
};

class CCalibCamPoseMeasure : public CCalibDialog {
  Q_OBJECT
 public:
  CCalibCamPoseMeasure(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  void Refresh();

  LWCalibCamPoseMeasure stepCtrl;

 protected:
  bool OnInitDialog() override;

 private:
  void OnCommand(int32_t command);
  void OnIntrinsic(int index);
  QPlainTextEdit* edInfo = nullptr;
  QComboBox* cbIntrinsic = nullptr;
  QPushButton* btnNext = nullptr;
};

class CCalibCamPoseProjector : public CCalibDialog {
  Q_OBJECT
 public:
  CCalibCamPoseProjector(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  void Refresh();

  LWCalibCamPoseProjector stepCtrl;
  QRect rcImage;

 protected:
  bool OnInitDialog() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnCommand(int32_t command);
  QWidget* picture_ = nullptr;  // the placeholder whose place the picture takes
  QPlainTextEdit* edInfo = nullptr;
  QPushButton* btnShowPattern = nullptr;
  QPushButton* btnNext = nullptr;
};

}  // namespace lumadesk
