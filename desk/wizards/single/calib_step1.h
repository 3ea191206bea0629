#pragma once
// The first step of the single-client wizard (interaction type 12), two pages on one
// interaction: CCalibStep1 "Select display(s) and camera" (the displays, the camera, the setup
// method, the calibration's name) and CCalibStep1_1 "Additional options" (the display
// arrangement, the file to save the result to). Every choice goes to the core at once; only the
// second page's Next answers the interaction (the first page's, for the manual setup). The
// choices of a finished first step are kept per user and offered again at the next calibration.
#include <QString>

#include "desk/wizards/frame/calib_dialog.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace lumadesk {

class CClickPicture;
class CLumacoreClientDispSplitAdjust;
class CLWMFC_MDLG_ExtCalibOptions;

// The per-user key of the first step's choices, and its values.
inline constexpr const char* kSingleClientChoicesKey =
    "Software\\Orvane\\Orvane Lumadesk\\Calibration\\SC";

// The ids ("%i;" each) of a type-6 list's selected entries with an id of 0 or more.
QString SelectedIds(const SLWUMA_GUICtrlData& list);
// The ids a stored selection names: the pieces before each ";" that are not empty, read as
// decimal numbers (their leading part); text after the last ";" is ignored.
std::vector<int32_t> ParseSelectedIds(const QString& text);

class CCalibStep1 : public CCalibDialog {
  Q_OBJECT
 public:
  CCalibStep1(LWProgressControl* session, const SLWInteractMsg& msg, LWCommonServiceControl* common,
              QWidget* parent);
  ~CCalibStep1() override;
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  void done(int result) override;
  void Refresh();

  LWCalibrationDeviceControl stepCtrl;
  LWCommonServiceControl* pCommonCtrl;
  SLWUMA_GUICtrlDataT calibInfo{21, true};
  // The display split window while it runs, else null.
  CLumacoreClientDispSplitAdjust* pSplitDlg = nullptr;

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool SetupValid();
  int32_t* SetupWord(int word);
  void RestoreChoices();
  void SaveChoices();
  void OnDisplaySelection();
  void SelectAll(bool select);
  void OnCameraSelection();
  void OnSetupKind(int32_t kind);
  void UpdateSplitButton();
  void OnDisplaySplit();
  void ShowName();
  void CommitName();
  void OnNext();
  bool HasEarlierCalibration(int32_t displayId) const;

  QListWidget* lstDisplays = nullptr;
  QComboBox* cboCamera = nullptr;
  QRadioButton* radioKind[10] = {};
  CClickPicture* pictKind[10] = {};
  QPushButton* btnNext = nullptr;
  QPushButton* btnSelectAll = nullptr;
  QPushButton* btnDeselectAll = nullptr;
  QPushButton* btnDisplaySplit = nullptr;
  QLineEdit* edtName = nullptr;
  QPushButton* btnSetName = nullptr;
  bool refreshing_ = false;
};

class CCalibStep1_1 : public CCalibDialog {
  Q_OBJECT
 public:
  CCalibStep1_1(LWProgressControl* session, const SLWInteractMsg& msg, int32_t extOptions,
                QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  void done(int result) override;
  void Refresh();

  LWCalibrationDeviceControl stepCtrl;
  int32_t fExtOptions;

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool SetupValid();
  int32_t* SetupWord(int word);
  void RestoreArrangement();
  void OnArrangement(int32_t arrangement, bool fromPicture);
  void CommitFile();
  void OnNext();
  void OnBack();
  void OnExtOptions();

  QRadioButton* radioArrangement[4] = {};
  CClickPicture* pictArrangement[4] = {};
  QPushButton* btnSetFile = nullptr;
  QLineEdit* edtFile = nullptr;
  QLabel* lblSaveTo = nullptr;
  QLabel* lblFileName = nullptr;
  QPushButton* btnExtOptions = nullptr;
  // The extended options while they are open over the page (null otherwise).
  CLWMFC_MDLG_ExtCalibOptions* pExtOptionsDlg = nullptr;
  bool refreshing_ = false;
};

// Copies the step's set-up block (member 3) into the session's member 5, where the later steps
// read the arrangement.
void CopySetupToSession(LWCalibrationDeviceControl& step, LWProgressControl* session);

}  // namespace lumadesk
