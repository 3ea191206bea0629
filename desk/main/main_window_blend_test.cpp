// The colour and blending window against a running core on the virtual rig: opened from the main
// window's "Color && &Blending" while the core process presents, the values its sliders and
// edits send read back from the core, Cancel sending back what was there, OK keeping what was
// sent, a refused send putting the control back, a second window refused, and the window ending
// with the presentation.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>

#include "desk/adjust/calib_blend_adjust.h"
#include "desk/main/main_window.h"
#include "desk/main/main_window_test_support.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;
constexpr int kRed = 1121, kRedEdit = 1122, kGreen = 1124, kPlateau = 57206, kPlateauEdit = 57207;

// Member index of the calibration-adjust interaction as the core holds it now.
struct ReadBack {
  SLWUMA_GUICtrlDataT block;
  ReadBack(CPresenterContext& context, int member) : block(member == 2 ? 9 : 17, true) {
    ok = Core().GetInteractData(block, context.AdjustId(), member, nullptr, -1) == 1;
  }
  float Float(uint32_t index) const { return *block.GetWorkFloat(index); }
  bool ok = false;
};

// The core takes a sent block at once but applies it to its data set on its own thread: what it
// reads back is waited for.
bool CoreHolds(CPresenterContext& context, uint32_t index, float value) {
  return WaitUntil(
      [&] {
        const ReadBack now(context, 2);
        return now.ok && std::fabs(now.Float(index) - value) <= 1e-6f;
      },
      kWaitMs);
}

// The main window presenting on the rig, with the calibration-adjust binding of its core
// process bound and its colour and blending blocks fetched.
struct Presenting {
  MainWindowRun run;
  CLumacoreClientDlg window{run.app};
  CPresenterContext* context = nullptr;
  bool Start() {
    testing_support::ShowUntilReady(window);
    if (!WaitUntil([&] { return window.Presenters().GetCurrentContext() != nullptr; }, kWaitMs)) {
      return false;
    }
    context = window.Presenters().GetCurrentContext();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return false;
    QTest::keyClick(&window, Qt::Key_F5);
    const bool ready = WaitUntil(
        [&] {
          return context->HasAdjustBinding() && context->adjust.Member(2).IsOfType(9, true) &&
                 context->adjust.Member(3).IsOfType(17, false);
        },
        kWaitMs);
    EXPECT_TRUE(ready) << "presenting " << window.IsPresenting(*context) << ", bound "
                       << context->HasAdjustBinding() << ", colour type "
                       << context->adjust.Member(2).type << " size "
                       << context->adjust.Member(2).workSize << ", blending type "
                       << context->adjust.Member(3).type << " size "
                       << context->adjust.Member(3).workSize;
    return ready;
  }
  QPushButton* ColorBlending() {
    return window.findChild<QPushButton*>(ControlName(kCommandColorBlending));
  }
  // Clicks "Color && &Blending" and runs drive inside the window's modal loop once it is filled;
  // the window is ended with Cancel if drive left it open. The window's result, -1 none.
  int Run(const std::function<void(CCalibBlendAdjustBase&)>& drive) {
    int result = -1;
    QTimer::singleShot(0, &window, [&] {
      CCalibBlendAdjustBase* dialog = nullptr;
      const bool shown = WaitUntil(
          [&] {
            dialog = qobject_cast<CCalibBlendAdjustBase*>(
                context->AdjustDialog(CPresenterContext::kSlotBlend));
            return dialog != nullptr && dialog->isVisible() &&
                   dialog->findChild<QSlider*>(ControlName(kRed))->isEnabled();
          },
          kWaitMs);
      EXPECT_TRUE(shown);
      if (dialog == nullptr) return;
      QObject::connect(dialog, &QDialog::finished, &window, [&](int r) { result = r; });
      if (shown) drive(*dialog);
      if (context->AdjustDialog(CPresenterContext::kSlotBlend) == dialog && dialog->isVisible()) {
        dialog->done(lwos::IDCANCEL);
      }
    });
    QTest::mouseClick(ColorBlending(), Qt::LeftButton);
    return result;
  }
};

template <typename W>
W* Control(QWidget& dialog, int id) {
  return dialog.findChild<W*>(ControlName(id));
}

// A slider moved and a number typed above the range reach the core; Cancel sends the colour
// block back as it was when the window opened. The rig's single display has no blending block
// to edit: its trios stay disabled.
TEST(MainWindowBlend, SliderAndEditValuesReachTheCoreAndCancelRestoresThem) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Presenting rig;
  ASSERT_TRUE(rig.Start());
  ASSERT_TRUE(rig.ColorBlending()->isEnabled());
  const ReadBack before(*rig.context, 2);
  ASSERT_TRUE(before.ok);
  const int result = rig.Run([&](CCalibBlendAdjustBase& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Adjust color and blending"));
    auto* red = Control<QSlider>(dialog, kRed);
    auto* redEdit = Control<QLineEdit>(dialog, kRedEdit);
    ASSERT_GT(red->maximum(), red->minimum());
    const int half = (red->maximum() + red->minimum()) / 2;
    red->setValue(half);
    EXPECT_TRUE(CoreHolds(*rig.context, 6,
                          static_cast<float>(half - red->minimum()) /
                              static_cast<float>(red->maximum() - red->minimum())));
    EXPECT_EQ(redEdit->text(), QString::number(half));
    EXPECT_EQ(dialog.bColorChanged, 1);
    // A number above the range is shown and applied as the maximum; Enter does not close.
    testing_support::TypeOver(redEdit, QStringLiteral("99999"));
    EXPECT_EQ(redEdit->text(), QString::number(red->maximum()));
    EXPECT_EQ(red->value(), red->maximum());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(CoreHolds(*rig.context, 6, 1.0f));
    EXPECT_FALSE(Control<QSlider>(dialog, kPlateau)->isEnabled()) << "no blending block";
    EXPECT_FALSE(Control<QLineEdit>(dialog, kPlateauEdit)->isEnabled());
    SaveScreenshot(&dialog, "color_and_blending_window");
    QTest::mouseClick(Control<QPushButton>(dialog, lwos::IDCANCEL), Qt::LeftButton);
  });
  EXPECT_EQ(result, lwos::IDCANCEL);
  EXPECT_TRUE(CoreHolds(*rig.context, 6, before.Float(6)));
  const ReadBack after(*rig.context, 2);
  ASSERT_TRUE(after.ok);
  for (uint32_t i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(after.Float(i), before.Float(i)) << i;
  testing_support::CloseFrontend(rig.window);
}

// OK keeps what was sent; the next window shows it.
TEST(MainWindowBlend, OkKeepsTheSentValueAndTheNextWindowShowsIt) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Presenting rig;
  ASSERT_TRUE(rig.Start());
  int chosen = 0;
  float expected = -1;
  const int first = rig.Run([&](CCalibBlendAdjustBase& dialog) {
    auto* green = Control<QSlider>(dialog, kGreen);
    ASSERT_TRUE(green->isEnabled());
    chosen = green->minimum() + (green->maximum() - green->minimum()) / 4;
    green->setValue(chosen);
    expected = static_cast<float>(chosen - green->minimum()) /
               static_cast<float>(green->maximum() - green->minimum());
    QTest::mouseClick(Control<QPushButton>(dialog, lwos::IDOK), Qt::LeftButton);
  });
  EXPECT_EQ(first, lwos::IDOK);
  EXPECT_TRUE(CoreHolds(*rig.context, 7, expected));
  rig.Run([&](CCalibBlendAdjustBase& dialog) {
    EXPECT_EQ(Control<QSlider>(dialog, kGreen)->value(), chosen);
  });
  testing_support::CloseFrontend(rig.window);
}

// A send the core refuses leaves the stored value, puts the slider back and disables its trio;
// a second window is refused while one runs.
TEST(MainWindowBlend, ARefusedSendPutsTheSliderBackAndASecondWindowIsRefused) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Presenting rig;
  ASSERT_TRUE(rig.Start());
  rig.Run([&](CCalibBlendAdjustBase& dialog) {
    int error = 0;
    EXPECT_EQ(rig.context->OpenWarpBlendAdjust(&rig.window, &error), 0);
    EXPECT_EQ(error, 41);
    auto* red = Control<QSlider>(dialog, kRed);
    const int before = red->value();
    const float stored = *rig.context->adjust.Member(2).GetWorkFloat(6);
    const int32_t id = rig.context->adjust.interactionId;
    rig.context->adjust.interactionId = id + 1000;  // an interaction the core does not have
    red->setValue(before == red->minimum() ? red->maximum() : red->minimum());
    rig.context->adjust.interactionId = id;
    EXPECT_EQ(red->value(), before);
    EXPECT_FALSE(red->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, kRedEdit)->isEnabled());
    EXPECT_FLOAT_EQ(*rig.context->adjust.Member(2).GetWorkFloat(6), stored);
    EXPECT_EQ(dialog.bColorChanged, 0);
  });
  testing_support::CloseFrontend(rig.window);
}

// The end of the presentation ends the window with it (result 0: nothing sent back).
TEST(MainWindowBlend, TheWindowEndsWithThePresentation) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Presenting rig;
  ASSERT_TRUE(rig.Start());
  const int result = rig.Run([&](CCalibBlendAdjustBase& dialog) {
    QPointer<CCalibBlendAdjustBase> watched(&dialog);
    rig.window.OnCommand(kCommandToggleShowMode);
    EXPECT_TRUE(WaitUntil([&] { return watched.isNull() || !watched->isVisible(); }, kWaitMs));
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(rig.context->AdjustDialog(CPresenterContext::kSlotBlend), nullptr);
  testing_support::CloseFrontend(rig.window);
}

}  // namespace
}  // namespace lumadesk
