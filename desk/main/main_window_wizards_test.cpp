// The main window opens the wizard's windows for their commands and interactions, in real
// windows against a running core: the kind selection of the Calibration menu, chosen with one
// click or cancelled, and a step whose interaction holds no block of its kind, never shown and
// answered with abort.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "desk/adjust/disp_split_adjust.h"
#include "desk/adjust/h_list_box.h"
#include "desk/canvas/camera_stencil_ctrl.h"
#include "desk/dialogs/ext_calib_options.h"
#include "desk/main/main_window.h"
#include "desk/main/main_window_test_support.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/string_table.h"
#include "desk/wizards/single/calib_select.h"
#include "desk/wizards/single/calib_step1.h"
#include "desk/wizards/single/calib_step3.h"
#include "desk/wizards/single/calib_step4.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::OnNextModal;
using testing_support::TypeOver;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;

using testing_support::CloseFrontend;
using testing_support::ShowUntilReady;

// Without a network calibration host only the single-client kind is offered; a click on its
// picture chooses it, and the calibration is asked for. Cancel asks for nothing.
TEST(MainWindowWizards, TheKindSelectionOffersWhatTheCoreCanRunAndOneClickChooses) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  for (const bool choose : {false, true}) {
    SCOPED_TRACE(choose ? "chosen" : "cancelled");
    MainWindowRun run;
    CLumacoreClientDlg window(run.app);
    ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
    bool seen = false;
    OnNextModal([&](QWidget* modal) {
      auto* select = qobject_cast<CCalibSelect*>(modal);
      ASSERT_NE(select, nullptr);
      seen = true;
      ASSERT_TRUE(QTest::qWaitForWindowExposed(select));
      EXPECT_EQ(select->windowTitle(), QStringLiteral("Select kind of calibration"));
      auto* single = select->findChild<QLabel*>(ControlName(1565));
      auto* multi = select->findChild<QLabel*>(ControlName(1566));
      ASSERT_NE(single, nullptr);
      ASSERT_NE(multi, nullptr);
      EXPECT_TRUE(single->isVisible());
      EXPECT_FALSE(multi->isVisible()) << "no network calibration host";
      EXPECT_FALSE(select->findChild<QLabel*>(ControlName(1586))->isVisible());
      EXPECT_EQ(single->cursor().shape(), Qt::PointingHandCursor);
      if (choose) {
        testing_support::SaveScreenshot(select, "wizard_kind_selection");
        QTest::mouseClick(single, Qt::LeftButton, {}, single->rect().center());
      } else {
        QTest::mouseClick(select->findChild<QAbstractButton*>(ControlName(2)), Qt::LeftButton);
      }
    });
    EXPECT_EQ(window.OnCommand(kCommandStartCalibration), 1);
    EXPECT_TRUE(seen);
    EXPECT_EQ(window.CalibrationRequested(), choose);
    CloseFrontend(window);
  }
}

// A Clearfit step for an interaction whose member is not the step's block: never shown, and the
// core is told abort for it.
TEST(MainWindowWizards, AStepThatCannotBeBoundIsNeverShownAndAnsweredWithAbort) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
  // The open display configuration: its first member is the display list.
  const int32_t open = window.ServiceBinding().GetInteractionId();
  bool stepShown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == ControlName(55122) && w->isVisible()) stepShown = true;
    }
  });
  watch.start(5);
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_INTERACTION_BEGIN, 13, open);
  ASSERT_TRUE(WaitUntil([&] { return !window.Aborted().empty(); }, kWaitMs));
  EXPECT_EQ(window.Aborted().front(), (std::pair<int32_t, int32_t>{open, 13}));
  EXPECT_FALSE(stepShown);
  EXPECT_EQ(window.HeldWindow(CLumacoreClientDlg::kHeldSingleClientStep), nullptr);
  CloseFrontend(window);
}

// Acts on each new modal window by its object name, once per window, from the event loop.
class ModalDriver {
 public:
  std::map<QString, std::function<void(QWidget*)>> handlers;
  ModalDriver() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible() || modal == last_) return;
      auto found = handlers.find(modal->objectName());
      if (found == handlers.end()) return;
      last_ = modal;
      found->second(modal);
    });
    timer_.start(20);
  }

 private:
  QTimer timer_;
  QPointer<QWidget> last_;
};

// A member of the core's interaction, read back as the core holds it.
struct CoreMember {
  SLWUMA_GUICtrlDataT block{1, true};
  CoreMember(int32_t id, int32_t member) {
    EXPECT_EQ(Core().GetInteractData(block, id, member, nullptr, kInfinite), 1);
  }
  int32_t Word(size_t i) const {
    int32_t v = 0;
    if (block.initBuffer != nullptr && (i + 1) * 4 <= block.initSize) {
      std::memcpy(&v, block.initBuffer + i * 4, 4);
    }
    return v;
  }
  int Selected() const {
    int n = 0;
    for (uint32_t i = 0; i < block.workSize / SLWUMA_GUICtrlData::kListItemSize; ++i) {
      int32_t v = 0;
      std::memcpy(&v, block.GetListItem(i), 4);
      n += v != 0;
    }
    return n;
  }
};

float CoreFloat(int32_t id, int32_t member, size_t offset) {
  CoreMember block(id, member);
  float v = 0;
  if (block.block.initBuffer != nullptr && offset + 4 <= block.block.initSize) {
    std::memcpy(&v, block.block.initBuffer + offset, 4);
  }
  return v;
}

// The additional options page's Extended Options on a flat screen: boxes clicked and list items
// chosen as a person does reach the core's set-up block (read back), and Close ends the dialog.
void ChangeExtendedOptions(QWidget* page, int32_t stepId) {
  auto* extended = page->findChild<QPushButton*>(ControlName(1460));
  ASSERT_NE(extended, nullptr);
  ASSERT_TRUE(extended->isVisible()) << "the start configuration asks for the extended options";
  bool seen = false;
  OnNextModal([&](QWidget* modal) {
    auto* options = qobject_cast<CLWMFC_MDLG_ExtCalibOptions*>(modal);
    ASSERT_NE(options, nullptr);
    seen = true;
    // Whatever happens below, the dialog ends and the page goes on.
    QTimer::singleShot(60000, options, [options] { options->done(0); });
    auto* size = options->findChild<QComboBox*>(ControlName(57067));
    auto* ratio = options->findChild<QComboBox*>(ControlName(57046));
    ASSERT_TRUE(WaitUntil([&] { return size->currentIndex() >= 0 && size->isEnabled(); }, kWaitMs))
        << "the first fill";
    // A flat screen: its boxes are usable.
    const auto click = [&](int id, int32_t word, int32_t bit) {
      auto* box = options->findChild<QCheckBox*>(ControlName(id));
      ASSERT_TRUE(box->isEnabled()) << id;
      const bool checked = !box->isChecked();
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
      EXPECT_EQ(box->isChecked(), checked) << id;
      EXPECT_TRUE(WaitUntil(
          [&] {
            const int32_t value = CoreMember(stepId, 3).Word(word);
            return bit == 0 ? value == (checked ? 1 : 0) : ((value & bit) != 0) == checked;
          },
          kWaitMs))
          << id << " did not reach the core";
    };
    click(1411, 6, 0x40);     // beyond camera view
    click(1419, 6, 0x20000);  // autosave calibration progress
    click(1726, 4, 0);        // create slave camera map: the word at offset 16
    // " 2.0" and "16:10" chosen with the keys, one item at a time, each sent at once.
    size->setFocus();
    while (size->currentIndex() < 5) QTest::keyClick(size, Qt::Key_Down);
    while (size->currentIndex() > 5) QTest::keyClick(size, Qt::Key_Up);
    EXPECT_EQ(size->currentText(), LoadString(55288));
    EXPECT_TRUE(WaitUntil([&] { return CoreFloat(stepId, 3, 116) == 2.0f; }, kWaitMs))
        << "the scan size did not reach the core";
    ratio->setFocus();
    while (ratio->currentIndex() < 2) QTest::keyClick(ratio, Qt::Key_Down);
    while (ratio->currentIndex() > 2) QTest::keyClick(ratio, Qt::Key_Up);
    EXPECT_TRUE(WaitUntil([&] { return CoreFloat(stepId, 3, 44) == 1.6f; }, kWaitMs))
        << "the aspect ratio did not reach the core";
    testing_support::SaveScreenshot(options, "wizard_extended_calibration_options");
    QTest::mouseClick(options->findChild<QPushButton*>(ControlName(1)), Qt::LeftButton);
  });
  QTest::mouseClick(extended, Qt::LeftButton);
  EXPECT_TRUE(seen);
  // Closed, the page opens it again (one at a time).
  EXPECT_TRUE(extended->isEnabled());
}

// The first page on the rig: the rig's camera listed, all its projectors and the flat screen
// chosen (each reaching the core), then Next.
void ChooseAllDisplaysOnAFlatScreen(QWidget* page, int32_t* stepId, int* displays) {
  auto* step = static_cast<CCalibStep1*>(page);
  auto* camera = page->findChild<QComboBox*>(ControlName(57045));
  ASSERT_TRUE(WaitUntil([&] { return camera->count() > 0; }, kWaitMs)) << "the rig's camera";
  // The camera's whole name, as the core's list holds it and as the page shows it.
  EXPECT_EQ(camera->itemText(0).toStdString(), "Camera 1: Virtual rig camera");
  *stepId = step->stepCtrl.GetInteractionId();
  {
    CoreMember cameras(*stepId, 2);
    ASSERT_GE(cameras.block.workSize, SLWUMA_GUICtrlData::kListItemSize);
    const auto* text = reinterpret_cast<const char16_t*>(cameras.block.GetListItem(0) + 8);
    EXPECT_EQ(QString::fromUtf16(text).toStdString(), "Virtual rig camera");
  }
  auto* list = page->findChild<QListWidget*>(ControlName(57068));
  ASSERT_NE(list, nullptr);
  *displays = list->count();
  ASSERT_GT(*displays, 0) << "the rig's projectors";
  QTest::mouseClick(page->findChild<QPushButton*>(ControlName(56001)), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return CoreMember(*stepId, 1).Selected() == *displays; }, kWaitMs))
      << "select all reached the core";
  auto* flat = page->findChild<QLabel*>(ControlName(1265));
  QTest::mouseClick(flat, Qt::LeftButton, {}, flat->rect().center());
  ASSERT_TRUE(WaitUntil(
      [&] {
        CoreMember setup(*stepId, 3);
        return setup.Word(0) == 2 && (setup.Word(6) & 0x4) != 0;
      },
      kWaitMs))
      << "the flat screen reached the core";
  EXPECT_TRUE(page->findChild<QRadioButton*>(ControlName(1225))->isChecked());
  EXPECT_EQ(camera->currentIndex(), 0) << "the flat screen needs a camera";
  testing_support::SaveScreenshot(page, "wizard_display_and_camera");
  auto* next = page->findChild<QPushButton*>(ControlName(56010));
  ASSERT_TRUE(WaitUntil([&] { return next->isEnabled(); }, kWaitMs));
  QTest::mouseClick(next, Qt::LeftButton);
}

// Runs in a fresh process on the virtual rig. The Calibration menu's calibration opens the
// display and camera selection: the user's clicks reach the core at once, Next shows the
// additional options, whose extended options change the core's set-up block, and their Next
// answers the core, which goes on to its next step. The
// choices are kept per user and offered again at the next calibration.
TEST(MainWindowWizards, TheFirstStepOnTheRigReachesTheCoreAndIsOfferedAgain) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindowWizards.TheFirstStepOnTheRig*",
                                       {"LW_RIG=default"});
    return;
  }
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  run.WithCalibrationMethod(1);
  run.app.m_startupSettings.fCalibrationSet |= 0x400;
  run.app.m_startupSettings.fGUICalibCtrl = 1;  // the extended options are offered
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
  ModalDriver driver;
  int32_t stepId = -1;
  int firstPages = 0, secondPages = 0;
  int displays = 0;
  // A page the test could not finish ends the session rather than waiting for ever.
  const auto bound = [](QWidget* page) {
    QTimer::singleShot(60000, page, [page] { static_cast<CCalibDialog*>(page)->AbortSession(); });
  };
  driver.handlers[ControlName(55118)] = [&](QWidget* page) {
    bound(page);
    ++firstPages;
    ChooseAllDisplaysOnAFlatScreen(page, &stepId, &displays);
  };
  driver.handlers[ControlName(55120)] = [&](QWidget* page) {
    bound(page);
    ++secondPages;
    if (displays >= 2) {
      auto* horizontal = page->findChild<QRadioButton*>(ControlName(1466));
      if (horizontal->isEnabled()) {
        QTest::mouseClick(horizontal, Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([&] { return CoreMember(stepId, 3).Word(37) == 2; }, kWaitMs));
      }
    }
    testing_support::SaveScreenshot(page, "wizard_additional_options");
    ASSERT_NO_FATAL_FAILURE(ChangeExtendedOptions(page, stepId));
    QTest::mouseClick(page->findChild<QPushButton*>(ControlName(56010)), Qt::LeftButton);
  };
  // A confirmation page of a step after the first: reached; the session is ended there. (The
  // session's own page between its steps stays until the next step closes it.)
  bool confirmReached = false;
  driver.handlers[ControlName(55110)] = [&](QWidget* page) {
    auto* confirm = static_cast<CCalibDialog*>(page);
    if (confirm->StepInteractionId() < 0) return;
    confirmReached = true;
    confirm->AbortSession();
  };
  // The core's next step after the first: the camera step, shown and left with the session
  // aborted (or a step the program does not serve yet, aborted).
  bool cameraStep = false;
  driver.handlers[ControlName(55124)] = [&](QWidget* page) {
    cameraStep = true;
    static_cast<CCalibDialog*>(page)->AbortSession();
  };
  ASSERT_EQ(window.OnCommand(kCommandStartCalibration), 1);
  const auto nextStep = [&] {
    if (confirmReached) return true;
    for (const auto& [id, type] : window.Aborted()) {
      if (type != 12 && type >= 9 && type <= 26) return true;
    }
    return cameraStep;
  };
  ASSERT_TRUE(WaitUntil(nextStep, 120000)) << "Next did not reach the core's next step";
  EXPECT_EQ(firstPages, 1);
  EXPECT_EQ(secondPages, 1);
  for (const auto& [id, type] : window.Aborted()) EXPECT_NE(type, 12) << "the first step is served";

  const QString key = QLatin1String(kSingleClientChoicesKey);
  uint32_t kind = 0;
  ASSERT_EQ(ReadRegistryDword(key, QStringLiteral("tGeomCorr"), &kind), 1);
  EXPECT_EQ(kind, 3u) << "flat screen";
  char16_t text[1024] = {};
  ASSERT_EQ(ReadRegistryString(key, QStringLiteral("cameraSelection"), text, 1024), 1);
  EXPECT_TRUE(QString::fromUtf16(text).endsWith(QLatin1Char(';')));
  ASSERT_EQ(ReadRegistryString(key, QStringLiteral("displaySelection"), text, 1024), 1);
  EXPECT_EQ(QString::fromUtf16(text).count(QLatin1Char(';')), displays);
  uint32_t arrangement = 0;
  EXPECT_EQ(ReadRegistryDword(key, QStringLiteral("tDisplayArrangement"), &arrangement), 1);

  CloseFrontend(window);
}

// Runs in a fresh process on the virtual rig. Choices kept from an earlier calibration are
// offered again and reach the core; a stored camera that no longer exists leaves the core's
// choice. Cancel with Yes aborts the session.
TEST(MainWindowWizards, StoredChoicesAreOfferedAgainAndMissingCamerasAreLeftOut) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindowWizards.StoredChoicesAreOffered*",
                                       {"LW_RIG=default"});
    return;
  }
  ASSERT_TRUE(testing_support::LoadTestCore());
  const QString key = QLatin1String(kSingleClientChoicesKey);
  ASSERT_EQ(WriteRegistryDword(key, QStringLiteral("tGeomCorr"), 4), 1);  // curved screen
  ASSERT_EQ(WriteRegistryString(key, QStringLiteral("cameraSelection"), QStringLiteral("999;")), 1);
  MainWindowRun run;
  run.WithCalibrationMethod(1);
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
  ModalDriver driver;
  bool offered = false, seen = false, reached = false;
  int cameras = -1;
  driver.handlers[ControlName(55118)] = [&](QWidget* page) {
    QTimer::singleShot(60000, page, [page] { static_cast<CCalibDialog*>(page)->AbortSession(); });
    seen = true;
    auto* step = static_cast<CCalibStep1*>(page);
    const int32_t id = step->stepCtrl.GetInteractionId();
    offered = page->findChild<QRadioButton*>(ControlName(1226))->isChecked();
    reached = WaitUntil(
        [&] {
          CoreMember setup(id, 3);
          return setup.Word(0) == 2 && (setup.Word(6) & 0x8004) == 0x8000;
        },
        kWaitMs);
    // The camera the store names is not listed: the core's choice stays.
    cameras = CoreMember(id, 2).Selected();
    testing_support::OnNextModal([](QWidget* box) {
      if (auto* yes = box->findChild<QAbstractButton*>(ControlName(lwos::IDYES))) yes->click();
    });
    QTest::keyClick(page, Qt::Key_Escape);
  };
  ASSERT_EQ(window.OnCommand(kCommandStartCalibration), 1);
  ASSERT_TRUE(WaitUntil([&] { return seen; }, 120000));
  EXPECT_TRUE(offered) << "the stored curved screen was not offered";
  EXPECT_TRUE(reached) << "the restored method did not reach the core";
  EXPECT_LE(cameras, 1) << "at most the core's own camera";
  CloseFrontend(window);
}

// The split of a display as the core holds it in its display list: {parts across, parts down}
// minus one, or {-1, -1} when the list has no such display.
std::pair<int32_t, int32_t> CoreSplit(int32_t serviceId, int32_t display) {
  CoreMember list(serviceId, 0);
  for (uint32_t i = 0; i < CLumacoreClientDispSplitAdjust::EntryCount(list.block); ++i) {
    const lw::SLWUMA_GUIDisplayModeItem* e = CLumacoreClientDispSplitAdjust::Entry(list.block, i);
    if (e->iDisplay == display) return {e->qSplitHorizontal, e->qSplitVertical};
  }
  return {-1, -1};
}

// Runs in a fresh process on the virtual rig. The first step's "display split" opens the display
// split options on the core's display list: the parts chosen with the mouse, the keys and the
// up-downs reach the core on "&Apply" and "&Ok" (read back from the core), at least one part and
// beyond the up-downs' range; the core's answer refills the window.
TEST(MainWindowWizards, TheDisplaySplitOfTheFirstStepReachesTheCore) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindowWizards.TheDisplaySplitOfTheFirstStep*",
                                       {"LW_RIG=default"});
    return;
  }
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  run.WithCalibrationMethod(1);
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
  const int32_t serviceId = window.ServiceBinding().GetInteractionId();
  ModalDriver driver;
  QPointer<CCalibDialog> first;
  bool splitSeen = false, finished = false;
  std::pair<int32_t, int32_t> applied{-1, -1}, closed{-1, -1};
  QString answered;
  int result = -1;
  driver.handlers[ControlName(55118)] = [&](QWidget* page) {
    first = static_cast<CCalibDialog*>(page);
    QTimer::singleShot(90000, page, [page] { static_cast<CCalibDialog*>(page)->AbortSession(); });
    auto* button = page->findChild<QPushButton*>(ControlName(56002));
    ASSERT_TRUE(WaitUntil([&] { return button->isEnabled(); }, kWaitMs))
        << "the display split button with the core's display list";
    // Clicked once this handler is done: the window it opens runs its own modal loop.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
  };
  driver.handlers[ControlName(55140)] = [&](QWidget* modal) {
    splitSeen = true;
    auto* split = static_cast<CLumacoreClientDispSplitAdjust*>(modal);
    EXPECT_EQ(static_cast<CCalibStep1*>(first.data())->pSplitDlg, split);
    auto* list = split->findChild<CHListBox*>(ControlName(57148));
    auto* across = split->findChild<QLineEdit*>(ControlName(57160));
    auto* down = split->findChild<QLineEdit*>(ControlName(57161));
    auto* apply = split->findChild<QPushButton*>(ControlName(4));
    ASSERT_TRUE(WaitUntil([&] { return list->count() > 0; }, kWaitMs)) << "the rig's displays";
    split->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(split));
    testing_support::SaveScreenshot(split, "wizard_display_split_options");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    const int position = list->item(0)->data(Qt::UserRole).toInt();
    const int32_t display = CLumacoreClientDispSplitAdjust::Entry(window.ServiceBinding().Member(0),
                                                                  static_cast<uint32_t>(position))
                                ->iDisplay;
    ASSERT_EQ(CoreSplit(serviceId, display), (std::pair<int32_t, int32_t>{0, 0}));
    EXPECT_EQ(across->text(), QStringLiteral("1"));
    EXPECT_EQ(down->text(), QStringLiteral("1"));
    // No part is one part: nothing changes.
    TypeOver(across, QStringLiteral("0"));
    EXPECT_EQ(across->text(), QStringLiteral("1"));
    EXPECT_FALSE(apply->isEnabled());
    TypeOver(across, QStringLiteral("2"));
    QTest::keyClick(down, Qt::Key_Up);
    EXPECT_EQ(down->text(), QStringLiteral("2"));
    EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral("  Changed")));
    ASSERT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil(
        [&] {
          return CoreSplit(serviceId, display) == std::pair{1, 1};
        },
        kWaitMs));
    applied = CoreSplit(serviceId, display);
    // The core's answer: the line shows the split as the core has it, nothing pending.
    EXPECT_TRUE(WaitUntil(
        [&] {
          const QString line = list->item(0)->text();
          return line.endsWith(QStringLiteral("  2x2 parts"));
        },
        kWaitMs))
        << list->item(0)->text().toStdString();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(list->GetCurSel(), 0);
    // Beyond the up-downs' range, and the up-down of the other count; Ok sends and closes.
    TypeOver(across, QStringLiteral("5000"));
    EXPECT_EQ(across->text(), QStringLiteral("5000"));
    testing_support::ClickSpinUp(split->findChild<QSpinBox*>(ControlName(57273)));
    EXPECT_EQ(down->text(), QStringLiteral("3"));
    testing_support::SaveScreenshot(split, "wizard_display_split_options_changed");
    QTest::mouseClick(split->findChild<QPushButton*>(ControlName(1)), Qt::LeftButton);
    result = split->result();
    closed = CoreSplit(serviceId, display);
    // The first step is left with Cancel, which ends the session.
    QTimer::singleShot(0, first.data(), [&] {
      testing_support::OnNextModal([&](QWidget* box) {
        if (auto* yes = box->findChild<QAbstractButton*>(ControlName(lwos::IDYES))) yes->click();
      });
      QTest::keyClick(first.data(), Qt::Key_Escape);
      finished = true;
    });
  };
  ASSERT_EQ(window.OnCommand(kCommandStartCalibration), 1);
  ASSERT_TRUE(WaitUntil([&] { return finished; }, 120000));
  EXPECT_TRUE(splitSeen);
  EXPECT_EQ(applied, (std::pair<int32_t, int32_t>{1, 1})) << "Apply reached the core";
  EXPECT_EQ(result, lwos::IDOK);
  EXPECT_EQ(closed, (std::pair<int32_t, int32_t>{4999, 2})) << "Ok reached the core";
  CloseFrontend(window);
}

// The camera steps of a calibration on the rig, as the main window opens them for their
// interactions; what each page does is the test's own.
struct CameraStepRun {
  MainWindowRun run;
  std::unique_ptr<CLumacoreClientDlg> window;
  ModalDriver driver;
  int32_t stepId = -1;
  int displays = 0;
  std::vector<QString> opened;
  std::vector<QString> boxes;
  // A message box no page expects is answered (its text kept), so that the run goes on.
  QTimer boxTimer;
  void Start() {
    QObject::connect(&boxTimer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      boxes.push_back(box->text());
      for (int id : {lwos::IDYES, lwos::IDOK}) {
        if (auto* b = box->findChild<QAbstractButton*>(ControlName(id))) {
          b->click();
          return;
        }
      }
    });
    boxTimer.start(200);
    ASSERT_TRUE(testing_support::LoadTestCore());
    run.app.m_startupSettings.fCalibrationSet |= 0x2;
    run.app.m_startupSettings.tCalibMethod = 1;
    window = std::make_unique<CLumacoreClientDlg>(run.app);
    ASSERT_NO_FATAL_FAILURE(ShowUntilReady(*window));
    driver.handlers[ControlName(55118)] = [this](QWidget* page) {
      Bound(page);
      ChooseAllDisplaysOnAFlatScreen(page, &stepId, &displays);
    };
    driver.handlers[ControlName(55120)] = [this](QWidget* page) {
      Bound(page);
      QTest::mouseClick(page->findChild<QPushButton*>(ControlName(56010)), Qt::LeftButton);
    };
    ASSERT_EQ(window->OnCommand(kCommandStartCalibration), 1);
  }
  // A page the test could not finish ends the session rather than waiting for ever.
  void Bound(QWidget* page) {
    opened.push_back(page->objectName());
    QTimer::singleShot(90000, page, [page] { static_cast<CCalibDialog*>(page)->AbortSession(); });
  }
  bool Aborted(int32_t wanted) const {
    for (const auto& [id, type] : window->Aborted()) {
      if (type == wanted) return true;
    }
    return false;
  }
  ~CameraStepRun() {
    if (window != nullptr) CloseFrontend(*window);
  }
};

// The picture of a type-5 block, or null.
QImage BlockPicture(const SLWUMA_GUICtrlData& block) {
  uint32_t available = 0;
  const uint8_t* bits = block.GetImageBits(&available);
  if (block.GetImageHeader() == nullptr) return {};
  return DibImage(block.workBuffer, bits, available).copy();
}

// The mean grey difference of two pictures both shrunk to 40 x 30.
double MeanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.scaled(40, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_Grayscale8);
  const QImage y = b.scaled(40, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int r = 0; r < 30; ++r) {
    for (int c = 0; c < 40; ++c) sum += std::abs(x.pixelIndex(c, r) - y.pixelIndex(c, r));
  }
  return sum / (40 * 30);
}

// The mean grey of a picture.
double MeanGrey(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int r = 0; r < grey.height(); ++r) {
    const uchar* row = grey.constScanLine(r);
    for (int c = 0; c < grey.width(); ++c) sum += row[c];
  }
  return grey.isNull() ? 0 : sum / (static_cast<double>(grey.width()) * grey.height());
}

// The cursor away from the page, so that its picture shows whole rather than under the loupe.
void CursorAway(QWidget* page) {
  const QPoint away = page->frameGeometry().bottomRight() + QPoint(40, 40);
  QCursor::setPos(away);
  WaitUntil([&] { return QCursor::pos() == away; }, kWaitMs);
  page->update();
  QTest::qWait(50);
}

// Chooses path in the next file dialog once it shows.
void AnswerFileDialog(const QString& path) {
  auto* timer = new QTimer;
  auto* elapsed = new QElapsedTimer;
  elapsed->start();
  // Until a dialog took the path and went.
  QObject::connect(timer, &QTimer::timeout, [timer, elapsed, path] {
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) dialog = d;
    }
    if (dialog != nullptr) {
      // Typed as a user types a whole path, which does not wait for the file list.
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        edit->setText(path);
      }
      QMetaObject::invokeMethod(dialog, "accept");
      timer->setProperty("acted", true);
      return;
    }
    if (!timer->property("acted").toBool() && elapsed->elapsed() < kWaitMs) return;
    timer->stop();
    timer->deleteLater();
    delete elapsed;
  });
  timer->start(100);
}

// The camera step on the rig: the live picture drawn as the core delivered it, letter-boxed;
// a stencil painted with the mouse (a rectangle filled in a corner), saved as an 8-bit bitmap,
// unfilled, loaded again, and sent at Next.
void PaintSaveAndLoadTheStencil(QWidget* page, const std::string& folder) {
  auto* step = static_cast<CCalibStep3*>(page);
  CCameraStencilCtrl* stencil = step->stencil;
  ASSERT_NE(stencil, nullptr);
  ASSERT_TRUE(
      WaitUntil([&] { return stencil->GetImageWidth() > 0 && stencil->IsEditing(); }, kWaitMs))
      << "the rig's camera picture";
  const QRect area = stencil->ImageArea();
  // The projectors' checkerboard in view.
  EXPECT_TRUE(
      WaitUntil([&] { return MeanGrey(BlockPicture(step->stepCtrl.Member(0))) > 10.0; }, kWaitMs));
  {
    // Drawn now from the step's block, which is the core's last frame.
    const QImage shown = stencil->grab().toImage().copy(area.adjusted(1, 1, -1, -1));
    const QImage delivered = BlockPicture(step->stepCtrl.Member(0));
    ASSERT_FALSE(delivered.isNull());
    EXPECT_LT(MeanDifference(shown, delivered), 3.0) << "the drawn picture is the block's";
    const QImage current = BlockPicture(CoreMember(step->stepCtrl.GetInteractionId(), 0).block);
    EXPECT_LT(MeanDifference(shown, current), 8.0) << "and the camera's as the core holds it";
    if (stencil->GetKeepAspect() && area.left() > 30) {
      EXPECT_EQ(stencil->grab().toImage().pixelColor(area.left() - 3, area.center().y()),
                QColor(40, 40, 60))
          << "letter-boxed";
    }
  }
  testing_support::SaveScreenshot(page, "wizard_camera_step");
  // A rectangle in the picture's upper left corner, filled.
  const QRect corner(area.left() + 10, area.top() + 10, area.width() / 5, area.height() / 5);
  for (QPoint p : {corner.topLeft(), corner.topRight(), corner.bottomRight(), corner.bottomLeft(),
                   corner.topLeft()}) {
    QTest::mouseMove(stencil, p);
    QTest::mouseClick(stencil, Qt::LeftButton, {}, p);
  }
  QTest::mouseClick(stencil, Qt::RightButton, {}, corner.topLeft());
  QTest::mouseClick(stencil, Qt::LeftButton, {},
                    CCameraStencilCtrl::ToolButtonRect(2).center());  // fill
  ASSERT_TRUE(WaitUntil([&] { return stencil->ToolState(2) == 1; }, kWaitMs));
  QTest::mouseClick(stencil, Qt::LeftButton, {}, corner.center());
  testing_support::SaveScreenshot(page, "wizard_camera_step_stencil");
  const auto maskAt = [&](QPoint p) {
    SLWUMA_GUICtrlDataT mask(5);
    if (stencil->ExportMask(mask, area.width(), area.height()) != 1) return -1;
    const int stride = (area.width() + 3) / 4 * 4;
    return static_cast<int>(
        mask.workBuffer[1064 + (p.y() - area.top()) * stride + p.x() - area.left()]);
  };
  EXPECT_EQ(maskAt(corner.center()), 0) << "painted";
  EXPECT_EQ(maskAt(area.center()), 255);

  // The name the step offers, in a folder of the test's.
  const QString file = QString::fromStdString(folder + "/mask.bmp");
  AnswerFileDialog(file);
  QTest::mouseClick(page->findChild<QPushButton*>(ControlName(57028)), Qt::LeftButton);
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "saved";
  const QByteArray bytes = saved.readAll();
  ASSERT_GT(bytes.size(), 54);
  EXPECT_EQ(bytes.left(2), QByteArray("BM"));
  EXPECT_EQ(static_cast<int>(bytes[28]), 8) << "8 bits per pixel";
  // Unfilled with the right button, then loaded again.
  QTest::mouseClick(stencil, Qt::RightButton, {}, corner.center());
  EXPECT_EQ(maskAt(corner.center()), 255);
  AnswerFileDialog(file);
  QTest::mouseClick(page->findChild<QPushButton*>(ControlName(57029)), Qt::LeftButton);
  EXPECT_EQ(maskAt(corner.center()), 0) << "loaded";
  EXPECT_EQ(maskAt(area.center()), 255);
}

// Runs in a fresh process on the virtual rig. The main window opens the camera steps for the
// core's interactions: the camera step with its live picture and stencil, the scan pattern
// step; Back from it opens the noise filter step (whose threshold reaches the core) and Back
// from that the brightness step, whose slider changes what the projector shows as the camera
// sees it, and whose "Automatic" has the core choose the level and ask again.
TEST(MainWindowWizards, TheCameraStepsOnTheRigShowTheLivePictureAndReachTheCore) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindowWizards.TheCameraStepsOnTheRig*",
                                       {"LW_RIG=default"});
    return;
  }
  const std::string folder = testing_support::NewFolder("camera-steps");
  CameraStepRun r;
  std::map<QString, int> seen;
  bool done = false;
  const auto next = [](QWidget* page) {
    auto* button = page->findChild<QPushButton*>(ControlName(56010));
    ASSERT_TRUE(WaitUntil([&] { return button->isEnabled(); }, kWaitMs));
    QTest::mouseClick(button, Qt::LeftButton);
  };
  const auto back = [](QWidget* page) {
    QTest::mouseClick(page->findChild<QPushButton*>(ControlName(4)), Qt::LeftButton);
  };
  r.driver.handlers[ControlName(55124)] = [&](QWidget* page) {
    r.Bound(page);
    ++seen[page->objectName()];
    PaintSaveAndLoadTheStencil(page, folder);
    next(page);
  };
  r.driver.handlers[ControlName(55132)] = [&](QWidget* page) {
    r.Bound(page);
    auto* step = static_cast<CCalibStep7*>(page);
    ++seen[page->objectName()];
    EXPECT_TRUE(page->findChild<QSlider*>(ControlName(57077))->isEnabled());
    EXPECT_GT(InitBufferWord(step->stepCtrl.Member(0), 1), 0) << "the core's size range";
    CursorAway(page);
    testing_support::SaveScreenshot(page, "wizard_scan_pattern_step");
    back(page);
  };
  r.driver.handlers[ControlName(55128)] = [&](QWidget* page) {
    r.Bound(page);
    auto* step = static_cast<CCalibStep5*>(page);
    auto* threshold = page->findChild<QSlider*>(ControlName(57077));
    ASSERT_TRUE(WaitUntil([&] { return threshold->isEnabled(); }, kWaitMs));
    const int32_t id = step->stepCtrl.GetInteractionId();
    threshold->setFocus();
    QTest::keyClick(threshold,
                    threshold->value() < threshold->maximum() ? Qt::Key_Right : Qt::Key_Left);
    const float wanted =
        static_cast<float>(threshold->value()) / static_cast<float>(threshold->maximum());
    EXPECT_TRUE(WaitUntil(
        [&] {
          CoreMember block(id, 1);
          float v = -1;
          if (block.block.workSize >= 4) std::memcpy(&v, block.block.workBuffer, 4);
          return std::fabs(v - wanted) < 1e-4f;
        },
        kWaitMs))
        << "the threshold reached the core";
    CursorAway(page);
    testing_support::SaveScreenshot(page, "wizard_noise_filter_step");
    ++seen[page->objectName()];
    back(page);
  };
  r.driver.handlers[ControlName(55126)] = [&](QWidget* page) {
    r.Bound(page);
    auto* step = static_cast<CCalibStep4*>(page);
    if (++seen[page->objectName()] > 1) {
      // Asked again after the core chose the level itself.
      CursorAway(page);
      testing_support::SaveScreenshot(page, "wizard_brightness_step_after_automatic");
      done = true;
      step->AbortSession();
      return;
    }
    auto* slider = page->findChild<QSlider*>(ControlName(57077));
    ASSERT_TRUE(WaitUntil([&] { return slider->isEnabled(); }, kWaitMs));
    const int32_t id = step->stepCtrl.GetInteractionId();
    const auto seenGrey = [&] { return MeanGrey(BlockPicture(step->stepCtrl.Member(1))); };
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    double dark = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          dark = seenGrey();
          return CoreMember(id, 0).block.workSize >= 4 && dark < 40;
        },
        kWaitMs))
        << "black on the projector darkens the camera's picture (" << dark << ")";
    QTest::keyClick(slider, Qt::Key_End);
    double bright = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          bright = seenGrey();
          return bright > dark + 20;
        },
        kWaitMs))
        << "full brightness lights it (" << dark << " to " << bright << ")";
    {
      CoreMember block(id, 0);
      float v = -1;
      if (block.block.workSize >= 4) std::memcpy(&v, block.block.workBuffer, 4);
      EXPECT_FLOAT_EQ(v, 1.0f) << "the core holds the slider's value";
    }
    CursorAway(page);
    testing_support::SaveScreenshot(page, "wizard_brightness_step");
    QTest::mouseClick(page->findChild<QPushButton*>(ControlName(57026)), Qt::LeftButton);
  };
  ASSERT_NO_FATAL_FAILURE(r.Start());
  ASSERT_TRUE(WaitUntil([&] { return done; }, 150000))
      << "the steps did not all open; opened: " << r.opened.size();
  EXPECT_TRUE(r.boxes.empty()) << "a message box no page expected: " << r.boxes[0].toStdString();
  EXPECT_EQ(seen[ControlName(55124)], 1);
  EXPECT_EQ(seen[ControlName(55128)], 1);
  EXPECT_EQ(seen[ControlName(55132)], 1);
  EXPECT_EQ(seen[ControlName(55126)], 2) << "asked again after Automatic";
  for (int32_t type : {14, 17, 18, 19}) EXPECT_FALSE(r.Aborted(type)) << type;
}

// Runs in a fresh process on the virtual rig. A stencil over the whole camera picture, sent at
// Next, has the core's camera step ignore all of it: it finds no change between white and
// black projectors and reports the failure instead of going on.
TEST(MainWindowWizards, AStencilOverTheWholePictureHidesTheProjectorsFromTheCore) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindowWizards.AStencilOverTheWholePicture*",
                                       {"LW_RIG=default"});
    return;
  }
  CameraStepRun r;
  bool sent = false, scanPattern = false;
  r.driver.handlers[ControlName(55124)] = [&](QWidget* page) {
    r.Bound(page);
    auto* step = static_cast<CCalibStep3*>(page);
    CCameraStencilCtrl* stencil = step->stencil;
    ASSERT_TRUE(
        WaitUntil([&] { return stencil->GetImageWidth() > 0 && stencil->IsEditing(); }, kWaitMs));
    QTest::mouseClick(stencil, Qt::LeftButton, {}, CCameraStencilCtrl::ToolButtonRect(2).center());
    ASSERT_TRUE(WaitUntil([&] { return stencil->ToolState(2) == 1; }, kWaitMs));
    QTest::mouseClick(stencil, Qt::LeftButton, {}, stencil->ImageArea().center());
    testing_support::SaveScreenshot(page, "wizard_camera_step_whole_stencil");
    sent = true;
    QTest::mouseClick(page->findChild<QPushButton*>(ControlName(56010)), Qt::LeftButton);
  };
  r.driver.handlers[ControlName(55132)] = [&](QWidget* page) {
    scanPattern = true;
    static_cast<CCalibDialog*>(page)->AbortSession();
  };
  // The step's failure message, on a confirmation page: seen, and the session ended there.
  bool failureShown = false;
  r.driver.handlers[ControlName(55110)] = [&](QWidget* page) {
    auto* confirm = static_cast<CCalibDialog*>(page);
    if (confirm->StepInteractionId() < 0) return;
    failureShown = true;
    testing_support::SaveScreenshot(page, "wizard_camera_step_failure_message");
    confirm->AbortSession();
  };
  ASSERT_NO_FATAL_FAILURE(r.Start());
  ASSERT_TRUE(WaitUntil([&] { return failureShown || scanPattern; }, 240000));
  EXPECT_TRUE(sent);
  EXPECT_TRUE(failureShown) << "the camera step's failure message";
  EXPECT_FALSE(scanPattern) << "the core went on as if it had seen the projectors";
}

}  // namespace
}  // namespace lumadesk
