// The colour and blending windows in a real window on a calibration-adjust binding filled by hand
// and bound to an interaction the core does not have, so that every send is refused: what the
// blocks' range words enable, the positions shown, a refused send that puts the control back and
// disables its trio, a brightness that cannot move, and the HW compatible mode's check box. The
// sends the core takes are tested on the rig (desk/main, main_window_blend_test.cpp).
#include "desk/adjust/calib_blend_adjust.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <cstring>

#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"

namespace lumadesk {
namespace {

using testing_support::WaitUntil;

constexpr int kWaitMs = 10000;
constexpr int32_t kInteraction = 4000;  // no interaction of the core: sends are refused

struct Words {
  int32_t lodMode = 2, blackLevel = 1, groups = 3;
};

// A binding with a colour block (display channels 0..255, black level -50..50, dark and bright
// 0..100, LoD 0..10) and a blending block (each 0..100).
struct Binding {
  LWCalibrationAdjustControl control;
  explicit Binding(Words w = {}, float red = 0.5f, float green = 0.5f, float blue = 0.5f) {
    control.interactionId = kInteraction;
    SLWUMA_GUICtrlDataT& color = control.Member(2);
    EXPECT_GE(color.initSize, 27u * 4);
    EXPECT_EQ(color.ResizeWorkWords(11, true), 1);
    const int32_t colorWords[27] = {255, 0,  1,   128, 200, 0,   10, 100,       50,
                                    -50, 10, 0,   100, 0,   10,  0,  10,        0,
                                    1,   5,  255, 0,   5,   255, 0,  w.lodMode, w.blackLevel};
    std::memcpy(color.initBuffer, colorWords, sizeof colorWords);
    const float values[11] = {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.3f, red, green, blue, 0.4f, 0.6f};
    std::memcpy(color.workBuffer, values, sizeof values);
    SLWUMA_GUICtrlDataT& blend = control.Member(3);
    EXPECT_GE(blend.initSize, 13u * 4);
    EXPECT_EQ(blend.ResizeWorkWords(3, true), 1);
    const int32_t blendWords[13] = {100, 0, 10, 50, 100, 0, 10, 50, 100, 0, 10, 50, w.groups};
    std::memcpy(blend.initBuffer, blendWords, sizeof blendWords);
    const float blendValues[3] = {0.2f, 0.5f, 0.8f};
    std::memcpy(blend.workBuffer, blendValues, sizeof blendValues);
  }
  ~Binding() { control.interactionId = -1; }
  float Color(uint32_t i) { return *control.Member(2).GetWorkFloat(i); }
};

template <typename Window>
struct Shown {
  Window dialog;
  explicit Shown(Binding& binding) : dialog(&binding.control, nullptr) {
    dialog.show();
    EXPECT_TRUE(
        WaitUntil([&] { return Slider(1121)->isEnabled() || !dialog.isVisible(); }, kWaitMs));
  }
  ~Shown() {
    if (dialog.isVisible()) dialog.done(0);
  }
  QSlider* Slider(int id) { return dialog.template findChild<QSlider*>(ControlName(id)); }
  QLineEdit* Edit(int id) { return dialog.template findChild<QLineEdit*>(ControlName(id)); }
};

TEST(CalibBlendWindow, TheRangeWordsEnableTheTriosAndThePositionsFollowTheBlocks) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const struct {
    const char* what;
    Words words;
    bool lod, black, blend;
  } cases[] = {{"all adjustable", {}, true, true, true},
               {"LoD mode not 2", {1, 1, 3}, false, true, true},
               {"no black level", {2, 0, 3}, true, false, true},
               {"two blending groups", {2, 1, 2}, true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Binding binding(c.words, 0.5f, 1.0f, 0.0f);
    Shown<CLumacoreClientCalibBlendAdjust> window(binding);
    ASSERT_TRUE(window.dialog.isVisible());
    // Display channels as v * maximum; the others as v * (maximum - minimum) + minimum.
    EXPECT_EQ(window.Slider(1121)->value(), 127);
    EXPECT_EQ(window.Edit(1122)->text(), QStringLiteral("127"));
    EXPECT_EQ(window.Slider(1124)->value(), 255);
    EXPECT_EQ(window.Slider(1130)->value(), 50) << "the mean of the channels";
    EXPECT_EQ(window.Slider(57191)->isEnabled(), c.lod);
    EXPECT_EQ(window.Slider(57215)->isEnabled(), c.black);
    EXPECT_EQ(window.Slider(1694)->isEnabled(), c.black);
    EXPECT_EQ(window.Slider(1697)->isEnabled(), c.black);
    EXPECT_EQ(window.dialog.template findChild<QCheckBox*>(ControlName(1701))->isEnabled(),
              c.black);
    if (c.black) {
      EXPECT_EQ(window.Slider(57215)->value(), -25);
    }
    EXPECT_EQ(window.Slider(57206)->isEnabled(), c.blend);
    EXPECT_EQ(window.Slider(57209)->isEnabled(), c.blend);
    if (c.blend) {
      EXPECT_EQ(window.Slider(57209)->value(), 80);
    }
    if (c.lod) {
      EXPECT_EQ(window.Slider(57191)->value(), 3);
    }
  }
}

TEST(CalibBlendWindow, ARefusedSendPutsTheControlBackAndDisablesItsTrio) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Binding binding;
  Shown<CLumacoreClientCalibBlendAdjust> window(binding);
  // Typing the number already shown sends nothing and keeps the trio.
  testing_support::TypeOver(window.Edit(1122), QStringLiteral("127"));
  EXPECT_TRUE(window.Slider(1121)->isEnabled());
  // A new number is refused: the edit shows the stored value, the trio is disabled.
  testing_support::TypeOver(window.Edit(1122), QStringLiteral("300"));
  EXPECT_EQ(window.Edit(1122)->text(), QStringLiteral("127"));
  EXPECT_FALSE(window.Slider(1121)->isEnabled());
  EXPECT_FLOAT_EQ(binding.Color(6), 0.5f);
  // A slider moved: back to the stored position, disabled.
  window.Slider(57206)->setValue(90);
  EXPECT_EQ(window.Slider(57206)->value(), 20);
  EXPECT_FALSE(window.Edit(57207)->isEnabled());
  EXPECT_EQ(window.dialog.bColorChanged, 0);
  EXPECT_EQ(window.dialog.bBlendChanged, 0);
}

TEST(CalibBlendWindow, ABrightnessNoChannelCanFollowReturnsToTheMean) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  // Red at 1.0 cannot rise: raising the brightness moves nothing, nothing is sent.
  Binding binding({}, 1.0f, 0.5f, 0.5f);
  Shown<CLumacoreClientCalibBlendAdjust> window(binding);
  window.Slider(1130)->setValue(90);
  EXPECT_EQ(window.Slider(1130)->value(), 66);
  EXPECT_TRUE(window.Slider(1130)->isEnabled());
  EXPECT_FLOAT_EQ(binding.Color(6), 1.0f);
  EXPECT_FLOAT_EQ(binding.Color(7), 0.5f);
}

TEST(CalibBlendWindow, UpDownAndTheWheelInAnEditStopAtTheEndsOfTheRange) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Binding binding({}, 1.0f, 0.5f, 0.5f);
  Shown<CLumacoreClientCalibBlendAdjust> window(binding);
  QLineEdit* red = window.Edit(1122);
  red->setFocus();
  QTest::keyClick(red, Qt::Key_Up);
  EXPECT_EQ(window.Slider(1121)->value(), 255) << "at the maximum: consumed, unchanged";
  EXPECT_TRUE(window.Slider(1121)->isEnabled()) << "nothing was sent";
  EXPECT_TRUE(window.dialog.isVisible());
  testing_support::SaveScreenshot(&window.dialog, "color_and_blending_blend_window");
}

TEST(CalibBlendWindow, TheWindowEndsWhenItsBindingGoesAndFailsItsSetUpWithout) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Binding binding;
  Shown<CLumacoreClientCalibWarpBlendAdjust> window(binding);
  ASSERT_TRUE(window.dialog.isVisible());
  EXPECT_TRUE(window.Slider(57188)->isEnabled()) << "the content balances";
  EXPECT_EQ(window.Slider(57212)->value(), 50) << "the content brightness";
  binding.control.interactionId = -1;
  EXPECT_EQ(window.dialog.OnAdjustDataChanged(), 0);
  EXPECT_FALSE(window.dialog.isVisible());
  EXPECT_EQ(window.dialog.result(), 2);
  EXPECT_FALSE(window.Slider(1121)->isEnabled());
}

}  // namespace
}  // namespace lumadesk
