#pragma once
// The choice between a single-client calibration (one PC) and a multi-client one (several PCs
// over the network), before the main window asks the core for it (CCalibSelect). One click on a
// kind's picture or its radio button chooses it and closes the dialog; the multi-client kind is
// offered only when the core has a network calibration host.
#include <QLabel>

#include "desk/shell/dialog_bases.h"

class QRadioButton;

namespace lumadesk {

// A picture that reports a click (a notifying static control).
class CClickPicture : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class CCalibSelect : public QDialog {
  Q_OBJECT
 public:
  enum Kind { kSingleClient = 1, kMultiClient = 2 };
  explicit CCalibSelect(QWidget* parent);
  ~CCalibSelect() override;

  // The chosen kind: 1 single client (initially), 2 multi client.
  int32_t nSelKind = kSingleClient;
  bool Available(int kind) const { return kind >= 1 && kind <= 2 && entries_[kind].available; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Entry {
    bool available = false;
    QRadioButton* radio = nullptr;
    CClickPicture* picture = nullptr;
    QLabel* text = nullptr;
  };
  void OnInitDialog();
  void Choose(int kind, bool fromPicture);
  Entry entries_[3];
  bool initialised_ = false;
};

}  // namespace lumadesk
