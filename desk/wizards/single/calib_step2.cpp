/*
 * Shows two choices held as 32-bit words 0 and 1 of member 0's work block, and sends each new
 * choice to the core at once. The constructor binds and fetches the block, OnInitDialog fills the
 * boxes from it, and a message for member 0 fetches and fills again. Refresh and OnSelection both
 * reach the block through Word, so they must handle its null result.
 */
#include "desk/wizards/single/calib_step2.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumadesk {
namespace {

constexpr int kStepInteraction = 13;

}  // namespace

CCalibStep2::CCalibStep2(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent)
    : CCalibDialog(session, 55122, parent) {
  setWindowTitle(tr("clearfit (tm) settings"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  cboAmbientLight = new QComboBox;
  cboAmbientLight->setObjectName(ControlName(57044));
  cboAmbientColor = new QComboBox;
  cboAmbientColor->setObjectName(ControlName(57045));
  form->addRow(tr("select ambient light"), cboAmbientLight);
  form->addRow(tr("select ambient color"), cboAmbientColor);
  layout->addLayout(form);
  layout->addStretch(1);
  AddStepButtons(
      layout, [this] { StepNext(stepCtrl); }, [this] { StepBack(stepCtrl); });
  btnNext = findChild<QPushButton*>(ControlName(kIdNext));
  // QComboBox emits activated for a user's choice only, so Refresh can clear and fill the boxes
  // without sending anything back.
  connect(cboAmbientLight, &QComboBox::activated, this,
          [this] { OnSelection(0, cboAmbientLight); });
  connect(cboAmbientColor, &QComboBox::activated, this,
          [this] { OnSelection(1, cboAmbientColor); });
  if (tInitResult != 3) {
    // A block of another type holds no choices this page could show.
    tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 &&
                          stepCtrl.Member(0).IsOfType(8, false)
                      ? 1
                      : 3;
  }
}

bool CCalibStep2::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  Refresh();
  return true;
}

// Null when the block is absent or ends before the word: word 1 needs at least 8 bytes. The
// pointer leads into the block itself and must not be kept across a fetch.
int32_t* CCalibStep2::Word(int word) {
  SLWUMA_GUICtrlData& block = stepCtrl.Member(0);
  if (block.workBuffer == nullptr || block.workSize < static_cast<uint32_t>(word + 1) * 4) {
    return nullptr;
  }
  return reinterpret_cast<int32_t*>(block.workBuffer) + word;
}

void CCalibStep2::Refresh() {
  const auto fill = [this](QComboBox* box, const QStringList& items, int word) {
    box->setEnabled(true);
    box->clear();
    box->addItems(items);
    const int32_t* value = Word(word);
    // A value outside the list leaves the box without a current item.
    box->setCurrentIndex(value != nullptr && *value >= 0 && *value < items.size() ? *value : -1);
  };
  if (stepCtrl.IsBound() && !Unattended()) {
    // The row number is the stored value, so the order of the items must stay: "semidark" is 1 in
    // word 0 and "blue" is 3 in word 1. A stored 3 in word 0 is out of range and selects nothing,
    // which also keeps Next disabled.
    fill(cboAmbientLight, {tr("dark"), tr("semidark"), tr("bright")}, 0);
    fill(cboAmbientColor, {tr("white"), tr("red"), tr("green"), tr("blue")}, 1);
    btnNext->setEnabled(cboAmbientLight->currentIndex() >= 0 &&
                        cboAmbientColor->currentIndex() >= 0);
    return;
  }
  cboAmbientLight->setEnabled(false);
  cboAmbientColor->setEnabled(false);
  btnNext->setEnabled(false);
  if (auto* back = findChild<QPushButton*>(ControlName(kIdBack))) back->setEnabled(false);
  // Cancel is disabled only in an unattended run; a step that is merely not bound leaves it as it
  // was.
  if (Unattended()) {
    if (auto* cancel = findChild<QPushButton*>(ControlName(kIdCancel))) cancel->setEnabled(false);
  }
}

void CCalibStep2::OnSelection(int word, QComboBox* box) {
  int32_t* field = Word(word);
  if (field == nullptr || !box->isEnabled()) return;
  if (!SendField(stepCtrl, 0, field, static_cast<int32_t>(box->currentIndex()))) {
    // Refused: the box shows what the block holds.
    Refresh();
  }
}

int CCalibStep2::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  if (!msg.IsValid() || msg.type != kStepInteraction || msg.id != stepCtrl.GetInteractionId() ||
      msg.member != 0 || stepCtrl.FetchMember(0) != 1) {
    return 0;
  }
  // The block is fetched even while the page is hidden; OnInitDialog fills the boxes from it
  // later.
  if (isVisible()) Refresh();
  return 1;
}

}  // namespace lumadesk
