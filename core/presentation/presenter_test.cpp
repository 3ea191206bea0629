// The presenter's answers that need no running core: a create parameter of another kind, a
// device it does not hold asked for, content information outside a presentation, and the start
// check without a complete selection, and the displays a super compound's run shows here.
#include "core/presentation/presenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/imaging/records/calib_records.h"

#include "core/agents/scheduler_params.h"
#include "core/runtime/base/error_numbers.h"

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

// A super compound's run shows on this core the displays of the member compounds this core
// holds; its entries name those compounds by their numbers (the entry's display is none), and a
// member this core does not hold is another core's.
TEST(Presenter, ASuperCompoundShowsTheDisplaysOfItsMemberCompoundsHeldHere) {
  CLWSA_Presenter presenter;
  for (const int32_t id : {0, 1, 2}) {
    lw::SLWDeviceInfo display;
    display.resID = id;
    display.bPresent = 1;
    ASSERT_EQ(presenter.vDisplays.PushBack(display), 1);
  }
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  compound->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  compound->compoundID = 4;
  compound->ScatterCalibInfo[0].bSuitable = 1;
  compound->ScatterCalibInfo[0].srcPrjInfo.resID = 2;
  compound->ScatterCalibInfo[1].bSuitable = 1;
  compound->ScatterCalibInfo[1].srcPrjInfo.resID = 0;
  ASSERT_EQ(presenter.vCompounds.PushBack(*compound), 1);
  auto super = std::make_unique<lw::SLWCalibCompound>();
  super->MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  super->superCompoundID = 9;
  for (int32_t i = 0; i < 2; ++i) {
    super->ScatterCalibInfo[i].bSuitable = 1;
    super->ScatterCalibInfo[i].tScatterCorr = 2;
    super->ScatterCalibInfo[i].srcPrjInfo.resID = -1;
  }
  super->ScatterCalibInfo[0].tileID = 6;  // another core's compound
  super->ScatterCalibInfo[1].tileID = 4;
  ASSERT_EQ(presenter.vCompounds.PushBack(*super), 1);
  SLWPresenterOutput output;
  output.tKind = kOutputSuperCompound;
  output.device.resID = 9;
  output.bSelected = 1;
  presenter.vOutputs = {output};
  presenter.tOutputMode = kOutputSuperCompound;

  ASSERT_EQ(presenter.PrepareOutputs(), 1);
  ASSERT_EQ(presenter.vOutputDisplays.count, 2);
  EXPECT_EQ(presenter.vOutputDisplays.data[0].resID, 2);
  EXPECT_EQ(presenter.vOutputDisplays.data[1].resID, 0);

  // A member compound here whose display is gone leaves nothing to show the compound on.
  presenter.vDisplays.data[0].bPresent = 0;
  EXPECT_EQ(presenter.PrepareOutputs(), -1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
