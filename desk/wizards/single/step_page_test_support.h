#pragma once
// A step of the single-client wizard in a real window, bound to interaction numbers the core
// does not have: every send and answer is refused, so what the step would send stays in its
// blocks for the test to read.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "desk/shell/agent_control.h"
#include "desk/shell/dialog_bases.h"

namespace lumadesk::testing_support {

template <typename Step>
struct StepPage {
  LWProgressControl session;
  std::unique_ptr<Step> step;
  explicit StepPage(int32_t type) {
    session.interactionId = 4001;
    step = std::make_unique<Step>(&session, SLWInteractMsg{4000, 0, type}, nullptr);
    EXPECT_EQ(step->InitResult(), 3) << "the core has no such interaction";
    step->stepCtrl.interactionId = 4000;
  }
  ~StepPage() {
    step->stepCtrl.interactionId = -1;
    session.interactionId = -1;
  }
  SLWUMA_GUICtrlDataT& Block(int member = 0) { return step->stepCtrl.Member(member); }
  template <typename W>
  W* Find(int id) {
    return step->template findChild<W*>(ControlName(id));
  }
  void Show() {
    step->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(step.get()));
  }
};

}  // namespace lumadesk::testing_support
