#pragma once
// The "Please wait ..." box (CLW_MDLG_Wait): a modal box with a message and a progress bar, a
// determinate bar or a running marquee, that the user cannot close; its owner ends it when the
// long operation is done. On its first paint it can post WM_LW_WAIT_STEP to a window, so that the
// owner starts the operation only once the box is on screen.
#include <QDialog>
#include <cstdint>

#include "platform/os/types.h"
#include "platform/os/win_values.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumadesk {

struct SLWUMA_GUICtrlData;

// Posted by the wait box on its first paint: wParam the request word, lParam the step.
inline constexpr uint32_t WM_LW_WAIT_STEP = lwos::WM_USER + 48;

class CLW_MDLG_Wait : public QDialog {
  Q_OBJECT
 public:
  // target: the window the first-paint step is posted to (none: nothing is posted).
  explicit CLW_MDLG_Wait(QWidget* parent, lwos::HWND target = nullptr);

  // A type-3 block with a work buffer gives a determinate bar {position work word 0, 0 ..
  // init word 0, step init word 2}; anything else a marquee. Called before exec().
  void SetProgressFromCtrlData(const SLWUMA_GUICtrlData* block);
  // 0 before a mode was chosen; 1 otherwise (a marquee ignores the position; a determinate bar
  // clamps it into its range and moves only when it changed).
  int SetProgressPos(int position);

  QString messageText;
  int requestWord = 0;
  int firstPaintStep = 0;

  int Position() const { return position_; }
  bool Indeterminate() const { return indeterminate_ != 0; }
  // How often the bar was given a new position (the positions the box passed on).
  int BarUpdates() const { return barUpdates_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void reject() override;

 private:
  void OnInitDialog();

  lwos::HWND target_;
  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* abort_ = nullptr;
  bool initialised_ = false;
  int progressSet_ = 0;
  int indeterminate_ = 0;
  int position_ = 0, minimum_ = 0, maximum_ = 0, step_ = 0;
  int barUpdates_ = 0;
};

}  // namespace lumadesk
