// The network wizard's precalibration parameter step in a real window, on a change block filled
// by hand and bound to an interaction the core does not have: its displays listed, its mask
// editor button named for the network page, no snapping hint, and the identification of the
// selected display. The shared list and masks are tested with the single-client step.
#include "desk/wizards/network/net_calib_step8.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "desk/adjust/content_mask_request.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

TEST(NetPrecalibStep, ListsTheDisplaysAndShowsTheSelectedOnesIdentification) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  LWNetInteractControl session;
  session.interactionId = 4001;
  CNetCalibStep8 step(&session, SLWInteractMsg{4000, 0, 37}, nullptr);
  EXPECT_EQ(step.InitResult(), 3) << "the core has no such interaction";
  step.stepCtrl.interactionId = 4000;
  SLWUMA_GUICtrlDataT& block = step.stepCtrl.Member(0);
  ASSERT_EQ(block.ResizeWorkItems(2, kAdjustEntrySize, true), 1);
  PutBufferInt(block.initBuffer, 12, 2);
  for (uint32_t i = 0; i < 2; ++i) {
    uint8_t* e = block.GetWorkItem(kAdjustEntrySize, i);
    std::memcpy(e + 4, i == 0 ? "host-1" : "host-2", 7);
    const char16_t name[] = u"Wall";
    std::memcpy(e + 76, name, 8);
    PutBufferInt(e, 332, 1024);
    PutBufferInt(e, 336, 768);
    PutBufferInt(e, kEntryHasData, 1);
  }
  step.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&step));
  auto* list = step.findChild<QListWidget*>(ControlName(57148));
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral(" host-2 | Wall | ( 1024 x 768 )"));
  EXPECT_EQ(step.findChild<QPushButton*>(ControlName(57012))->text(),
            QStringLiteral("new/edit mask"));
  EXPECT_EQ(step.findChild<QLabel*>(ControlName(1134)), nullptr) << "no snapping hint";
  EXPECT_TRUE(step.findChild<QPushButton*>(ControlName(57011))->isEnabled());
  auto* identify = step.findChild<QCheckBox*>(ControlName(57115));
  QTest::mouseClick(identify, Qt::LeftButton, {}, QPoint(4, identify->height() / 2));
  EXPECT_EQ(BufferInt(block.GetWorkItem(kAdjustEntrySize, 0), 380), 1);
  list->setCurrentRow(1);
  EXPECT_EQ(BufferInt(block.GetWorkItem(kAdjustEntrySize, 0), 380), 0);
  EXPECT_EQ(BufferInt(block.GetWorkItem(kAdjustEntrySize, 1), 380), 1);
  testing_support::SaveScreenshot(&step, "wizard_network_precalibration_step");
  step.stepCtrl.interactionId = -1;
  session.interactionId = -1;
}

}  // namespace
}  // namespace lumadesk
