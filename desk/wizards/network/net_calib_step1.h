#pragma once
// The core selection step of the network wizard (CNetCalibStep1, interaction type 29): the PCs
// whose cores take part, this one included, by address or host name. The list lives in the
// network-calibration parameter block (entry count at init byte 304, entries of 336 bytes with
// the address as multibyte text from byte 4); every Add and Delete sends the block at once, and
// Next lets the session connect the listed cores.
#include <cstdint>

#include "desk/wizards/network/net_calib_dialog.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace lumadesk {

inline constexpr int32_t kCoreSelectionType = 29;
inline constexpr uint32_t kCoreEntrySize = 336;
inline constexpr uint32_t kCoreCountOffset = 304;
inline constexpr uint32_t kCoreAddressOffset = 4;
inline constexpr int kCoreAddressBytes = 72;

class CNetCalibStep1 : public CNetCalibDialog {
  Q_OBJECT
 public:
  CNetCalibStep1(LWNetInteractControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  // The list from the block; Add and Delete disabled, Next while the list holds an entry.
  void RefreshControls();
  void OnAdd();
  void OnDelete();
  void OnNext();

  LWNCIRemotecoreSelControl stepCtrl;

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The entry count of the init buffer; 0 without one.
  uint64_t EntryCount() const;
  // The work buffer resized to the list's entries, rewritten from the list and sent.
  void WriteListAndSend();
  QLineEdit* editAddress = nullptr;
  QListWidget* lstCores = nullptr;
  QPushButton* btnNext = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnDelete = nullptr;
};

}  // namespace lumadesk
