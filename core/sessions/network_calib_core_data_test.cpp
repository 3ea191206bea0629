// Each core's calibration data before its runs through the whole network calibration: the core
// asked for its compounds once more (what it holds by then is what its runs are checked against)
// and, with the user, the choice of which of them stand for its displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/imaging/records/session_data_sets.h"
#include "core/sessions/network_calib_session_test_support.h"
#include "core/sessions/network_step_agents.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

constexpr int32_t kListCompounds = 12;
constexpr int32_t kDisplayList = 18;

// The behaviour requests (2) that ask a core for a calibration run (code 6).
size_t RunsAsked(StandInController* controller, const std::string& core) {
  const auto asked = controller->Payloads(core, 2);
  return static_cast<size_t>(std::count_if(asked.begin(), asked.end(), [](const auto& p) {
    int32_t code = 0;
    if (p.size() >= 8) std::memcpy(&code, p.data() + 4, sizeof code);
    return code == 6;
  }));
}

using NetCalibCoreDataTest = NetCalibSessionTest;

// A core that calibrated its displays only after the run listed its compounds (at its start) is
// not calibrated again: the compounds it holds when its turn comes decide.
TEST_F(NetCalibCoreDataTest, TheCompoundsACoreHoldsWhenItsTurnComesSpareItsDisplays) {
  CoreScript before = Calibrated("PC-A", 2);
  CoreScript after = before;
  before.records.clear();
  before.compounds = 0;
  // Its display list's answer waits: the core calibrates meanwhile.
  before.lateCommands = {kDisplayList};
  controller->Script("PC-A", before);
  CoreScript none{{}, 0};
  none.displays = {};
  controller->Script("PC-B", none);
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(controller->Sent("PC-A", 4), (std::vector<int32_t>{0, kListCompounds, 2, kDisplayList}));
  controller->Script("PC-A", after);
  controller->Release("PC-A");
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(RunsAsked(controller.get(), "PC-A"), 0u);
  // Asked at the start, before its turn (15), and for the results (45); the core without chosen
  // displays neither before its turn nor for the results.
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 12, 12, 14, 18, 12, kSaveSetCommand, 3, 1}));
  // Asked again only once the super compound was sent.
  EXPECT_EQ(controller->SentUntilLast("PC-B", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 14, 18, 12, kSaveSetCommand, 3, 1}));
}

// A core that refuses its compounds when its turn comes ends the run before it calibrates; the
// run may start again at the choice of the cores.
TEST_F(NetCalibCoreDataTest, ACoreRefusingItsCompoundsBeforeItsRunsEndsTheRun) {
  CoreScript refusing = Calibrates(CoreScript{{}, 0}, 2);
  refusing.displays = Displays("PC-A", 2);
  refusing.laterErrors[kListCompounds] = 13;
  controller->Script("PC-A", refusing);
  auto* session = Start({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  EXPECT_EQ(session->endState, 89);
  EXPECT_EQ(StatePair().code, 13);
  EXPECT_EQ(session->strFailedCore, "PC-A");
  EXPECT_EQ(RunsAsked(controller.get(), "PC-A"), 0u);
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 20, 12, 3, 1}));
}

// With the user, the core's compounds are offered before its runs (its one compound over both
// displays) and the user's choice of them made: the session then waits at the core's check.
class NetCalibCoreChoiceTest : public NetCalibSessionTest {
 protected:
  CLWSA_NetCalib* OfferAndChoose(const std::vector<int32_t>& chosen) {
    calibType = kNetGeoDefaultCalibType;  // the kind of the compounds the core holds
    controller->Script("PC-A", Calibrated("PC-A", 2));
    chosenCompounds.clear();
    auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
    EXPECT_NE(session, nullptr);
    if (session == nullptr) return nullptr;
    ChooseCores(session, {"PC-A"});
    ConfirmDisplays(session);
    EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kCoreCalibInteraction));
    EXPECT_EQ(session->LoadStep(), 16);
    lw::SLWUMA_GUICtrlData offered;
    {
      SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
      EXPECT_EQ(session->pOwnDs->ReadLocked(frontend.get(), kChannelNetMemberCtrlData, &offered),
                1);
    }
    EXPECT_EQ(offered.type, kCompoundListType);
    int32_t init[3] = {};
    if (offered.initSize >= sizeof init) std::memcpy(init, offered.initBuffer, sizeof init);
    EXPECT_EQ(init[1], 1) << "the compound the core holds";
    EXPECT_EQ(init[2], static_cast<int32_t>(kCompoundListEntrySize));
    EXPECT_EQ(offered.workSize, kCompoundListEntrySize);
    if (offered.workSize >= kCompoundListEntrySize) {
      const auto* text = reinterpret_cast<const char16_t*>(offered.workBuffer + 8);
      EXPECT_EQ(std::u16string(text, text + 7), u"(PC-A) ") << "named after its core";
    }
    offered.Free();
    ChooseCoreCalibration(session, 1, chosen);
    return session;
  }
};

TEST_F(NetCalibCoreChoiceTest, TheChosenCompoundSparesTheCoresDisplays) {
  auto* session = OfferAndChoose({0});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(RunsAsked(controller.get(), "PC-A"), 0u) << "the chosen compound covers both";
}

TEST_F(NetCalibCoreChoiceTest, WithNoCompoundChosenTheCoresDisplaysAreCalibrated) {
  auto* session = OfferAndChoose({});
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(WaitForStep(session, CLWSA_NetCalib::kRunStep), CLWSA_NetCalib::kRunStep);
  // Asked for its compounds before its turn (12), then followed (4) and asked for a run (2).
  EXPECT_EQ(controller->Sent("PC-A", 13),
            (std::vector<int32_t>{0, 12, 2, 20, 18, 20, 18, 20, 20, 20, 12, 4, 2}));
  EXPECT_EQ(RunsAsked(controller.get(), "PC-A"), 1u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
