// The presenter's answers that need no running core: a create parameter of another kind, a
// device it does not hold asked for, content information outside a presentation, and the start
// check without a complete selection.
#include "core/presentation/presenter.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/agents/scheduler_params.h"
#include "core/runtime/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

TEST(Presenter, ACreateParameterOfAnotherKindIsRefused) {
  CLWSA_Presenter presenter;
  CLWSAP_NetPresenter other;
  EXPECT_EQ(presenter.OnCreate(&other), -1);
  EXPECT_EQ(other.error, lw::kErrWrongParameterType);
  EXPECT_EQ(presenter.pInOut, nullptr) << "no data set made";
}

// Another agent asks for a device the presenter does not hold, or asks before the presenter
// presents: refused with 49, and the presenter stays where it is.
TEST(Presenter, LendingADeviceItDoesNotHoldIsRefused) {
  for (const int32_t step : {kStepEvaluate, kStepFinish, kStepPresenting, kStepDevicesLent}) {
    SCOPED_TRACE(step);
    CLWSA_Presenter presenter;
    presenter.StoreStep(step);
    int32_t keep = 0;
    int error = 0;
    EXPECT_EQ(presenter.OnClientLinkRequest(&keep, 4711, &error), -1);
    EXPECT_EQ(error, kErrPresenterLinkRefused);
    EXPECT_EQ(keep, 0);
    EXPECT_EQ(presenter.LoadStep(), step);
  }
}

TEST(Presenter, ContentInformationOutsideAPresentationIsEmpty) {
  CLWSA_Presenter presenter;
  presenter.StoreStep(kStepEvaluate);
  lw::SLWDisplayContentEntryArray target;
  lw::SLWCompletion asked;
  asked.payload = &target;
  int error = 0;
  int32_t result = -7;
  EXPECT_EQ(presenter.HandleMessage(&error, &result, 0, kPresenterMsgContentInfo,
                                    reinterpret_cast<intptr_t>(&asked)),
            1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(target.count, 0);
  result = -7;
  EXPECT_EQ(presenter.HandleMessage(&error, &result, 0, kPresenterMsgContentInfo, 0), 1);
  EXPECT_EQ(result, 0) << "without a target";
}

// The start check waits for a source, an output and the correction set up for it; without any
// of them the presenter stays at step 1 and touches no device.
TEST(Presenter, WithoutACompleteSelectionNoRunStarts) {
  CLWSA_Presenter presenter;
  presenter.StoreStep(kStepEvaluate);
  presenter.previousStep = kStepEvaluate;
  SLWPresenterSource playlist;
  SLWPresenterOutput display;
  display.device.resID = 0;
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    presenter.vSources = {playlist};
    presenter.vOutputs = {display};
    presenter.vSources[0].bSelected = missing != 0;
    presenter.vOutputs[0].bSelected = missing != 1;
    presenter.correction.iWord2 = missing != 2 ? kCorrectionSetUp : 0;
    EXPECT_FALSE(presenter.ReadyToStart());
    int error = 0;
    EXPECT_EQ(presenter.EvaluateStart(AM_TICK, true, true, true, &error), 0);
    EXPECT_EQ(presenter.LoadStep(), kStepEvaluate);
    EXPECT_EQ(presenter.tOutputMode, kOutputNone);
  }
  presenter.vSources[0].bSelected = 1;
  presenter.vOutputs[0].bSelected = 1;
  presenter.correction.iWord2 = kCorrectionSetUp;
  EXPECT_TRUE(presenter.ReadyToStart());
}

}  // namespace
}  // namespace LWRunTimeEnvironement
