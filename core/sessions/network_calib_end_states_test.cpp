// The network calibration's end states through the real relays and the stand-in controller: a
// failed run lets its cores go, shows its end report and rests in its end state until the user
// answers the report on the session's standard interaction.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/network/network_controller.h"
#include "core/sessions/network_calib_end_states.h"
#include "core/sessions/network_calib_session_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// How one core leads a run to each end state: it shows no display, so the run collects nothing
// (88, error 1); it refuses to list its compounds (89, the refusal's 75); it refuses the
// connection (90, 21). The first two are ends the user may go on from (report kind 3), the
// last an error (kind 5).
struct SLWFailure {
  const char* what;
  std::map<int32_t, int32_t> errors;
  int32_t endStep;
  int32_t code;
  int32_t kind;
};
const SLWFailure kNoDisplay{"no display", {}, kNetEndResumeDisplays, 1, kNetStateUserEnd};
const SLWFailure kCompoundsRefused{"compounds refused", {{12, 75}}, kNetEndRestart, 75,
                                   kNetStateUserEnd};
const SLWFailure kLinkRefused{"link refused", {{0, 21}}, kNetEndFatal, 21, kNetStateErrorEnd};

class NetCalibEndStateTest : public NetCalibSessionTest {
 protected:
  // A run over PC-A that fails as given.
  CLWSA_NetCalib* Fail(const SLWFailure& failure, int32_t runFlags = kRunFrontend) {
    NewController();
    CoreScript script{{}, 0};
    script.errors = failure.errors;
    controller->Script("PC-A", script);
    return Start({"PC-A"}, runFlags);
  }
  // The session rests at step with its end report shown (bounded).
  bool RestsAt(CLWSA_NetCalib* session, int32_t step) {
    return WaitForEndReport() && WaitForStep(session, step) == step;
  }
  // A run that failed as given, resting in its end state; null (a failure noted) when it does
  // not.
  CLWSA_NetCalib* Resting(const SLWFailure& failure) {
    auto* session = Fail(failure);
    if (session != nullptr && RestsAt(session, failure.endStep)) return session;
    ADD_FAILURE() << "not resting at " << failure.endStep;
    return nullptr;
  }
  // The user finishes at the end report: the session ends normally with the run's error.
  void FinishEndsWith(CLWSA_NetCalib* session, int32_t code) {
    Decide(session, LW_NOTIFY_NEXT);
    EXPECT_EQ(SessionRuntimeTest::WaitForEnd(), kReportSchedulerEnded);
    EXPECT_EQ(session->exitCode, code) << "the run's error kept";
  }
  // The connections asked of PC-A, once at least count came (bounded).
  size_t Connects(size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (ConnectsSoFar() < count && std::chrono::steady_clock::now() < until) {
      controller->Sent("PC-A", controller->Sent("PC-A").size() + 1, 50);
    }
    return ConnectsSoFar();
  }
  size_t ConnectsSoFar() {
    const std::vector<int32_t> sent = controller->Sent("PC-A");
    return static_cast<size_t>(std::count(sent.begin(), sent.end(), 0));
  }
  // The front end was told of the session's end with that exit code (WM_LW_PROGRESS kind 5).
  bool ToldTheEnd(CLWSA_NetCalib* session, int32_t code) {
    const auto wParam = (static_cast<uintptr_t>(session->entityId) << 16) | 5;
    return frontendLog.WaitUntil([&](const registry_testing::MessageLog::Entry& e) {
      return e.message == lw::WM_LW_PROGRESS && e.wParam == wParam && e.lParam == code;
    });
  }
  // An interactive run over PC-A, which calibrated its one display already: it saves and goes
  // well.
  CLWSA_NetCalib* StartGoingWell() {
    calibType = kNetGeoDefaultCalibType;
    controller->Script("PC-A", Calibrated("PC-A", 1));
    superSet = "hall.lws";
    return Start({"PC-A"}, kRunFrontend | kRunInteractive);
  }
  // The user leads the nth run through its choices: the cores, the displays, the core's
  // calibration.
  void LeadRun(CLWSA_NetCalib* session, size_t nth) {
    ChooseCores(session, {"PC-A"}, nth);
    ConfirmDisplays(session, nth);
    ChooseCoreCalibration(session, nth);
  }
  // The saves asked of PC-A, once at least count came (bounded).
  size_t Saves(size_t count) {
    auto saves = [this] {
      const std::vector<int32_t> sent = controller->Sent("PC-A");
      return static_cast<size_t>(std::count(sent.begin(), sent.end(), kSaveSetCommand));
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (saves() < count && std::chrono::steady_clock::now() < until) {
      controller->Sent("PC-A", controller->Sent("PC-A").size() + 1, 50);
    }
    return saves();
  }
  // The run went well and its report {10, kind 3} waits at step 0 for a further run.
  void ExpectFinishedReport(CLWSA_NetCalib* session) {
    const SLWCommandPair report = StatePair();
    EXPECT_EQ(report.kind, kNetStateUserEnd);
    EXPECT_EQ(report.code, kNetEndCodeFinished);
    EXPECT_EQ(session->endState, 0);
    EXPECT_FALSE(EndReported()) << "the session waits for the user's answer";
    EXPECT_EQ(controller->SentUntilLast("PC-A", 1).back(), 1) << "the core let go";
  }
  // The run goes on after the user's back: interactive from then on.
  bool Interactive() {
    return (ReadOwn<SLWNetCalibState>(kChannelSessionStart).fRunFlags & kRunInteractive) != 0;
  }
};

// At every end state the session shows its report (its kind with the failure's error), lets the
// cores go and waits for the user; the user's finish, or a dialog the front end closes, ends the
// session normally with the run's error as its exit code, and no further run is made.
TEST_F(NetCalibEndStateTest, TheReportWaitsForTheUserWhoseFinishOrCloseEndsTheSessionWithTheError) {
  for (const SLWFailure& failure : {kNoDisplay, kCompoundsRefused, kLinkRefused}) {
    for (const bool close : {false, true}) {
      SCOPED_TRACE(std::string(failure.what) + (close ? ", the dialog closed" : ", finish"));
      auto* session = Resting(failure);
      ASSERT_NE(session, nullptr);
      const SLWCommandPair report = StatePair();
      EXPECT_EQ(report.kind, failure.kind);
      EXPECT_EQ(report.code, failure.code);
      EXPECT_FALSE(EndReported()) << "the session waits for the user's answer";
      if (close) {
        Answer(session->agentGuiStd, LW_NOTIFY_ABORT);
      } else {
        Decide(session, LW_NOTIFY_NEXT);
      }
      EXPECT_EQ(SessionRuntimeTest::WaitForEnd(), kReportSchedulerEnded);
      EXPECT_EQ(session->exitCode, failure.code) << "the run's error kept";
      EXPECT_TRUE(ToldTheEnd(session, failure.code));
      EXPECT_EQ(ConnectsSoFar(), 1u) << "no further run";
      if (failure.endStep != kNetEndFatal) {
        EXPECT_EQ(controller->SentUntilLast("PC-A", 1).back(), 1) << "the link let go";
      }
      RemoveSession();
    }
  }
}

// The user's back: from 88 the cores are connected again and the display choice offered (not the
// choice of the cores), from 89 the choice of the cores is offered, and either run is interactive
// from then on and rests in its end state again when it fails again; from 90 the session ends.
TEST_F(NetCalibEndStateTest, BackGoesOnWhereTheEndStateAllows) {
  // The cases count the dialogs of the whole test: the first opens only the display choice, the
  // second only the choice of the cores.
  {
    SCOPED_TRACE("back from 88");
    auto* session = Resting(kNoDisplay);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(Interactive());
    Decide(session, LW_NOTIFY_BACK);
    EXPECT_EQ(Connects(2), 2u) << "the cores the end let go connected again";
    ConfirmDisplays(session);
    ASSERT_TRUE(RestsAt(session, kNetEndResumeDisplays)) << "step " << session->LoadStep();
    EXPECT_TRUE(Interactive());
    EXPECT_EQ(frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN, 29), 0u)
        << "the cores are not chosen again";
    EXPECT_EQ(controller->SentUntilLast("PC-A", 1).back(), 1) << "the core let go again";
    FinishEndsWith(session, kNoDisplay.code);
    RemoveSession();
  }
  {
    SCOPED_TRACE("back from 89");
    auto* session = Resting(kCompoundsRefused);
    ASSERT_NE(session, nullptr);
    Decide(session, LW_NOTIFY_BACK);
    ChooseCores(session, {"PC-A"});
    EXPECT_EQ(Connects(2), 2u);
    ASSERT_TRUE(RestsAt(session, kNetEndRestart)) << "step " << session->LoadStep();
    EXPECT_TRUE(Interactive());
    FinishEndsWith(session, kCompoundsRefused.code);
    RemoveSession();
  }
  {
    SCOPED_TRACE("back from 90");
    auto* session = Resting(kLinkRefused);
    ASSERT_NE(session, nullptr);
    Decide(session, LW_NOTIFY_BACK);
    EXPECT_EQ(SessionRuntimeTest::WaitForEnd(), kReportSchedulerFailed);
    EXPECT_EQ(session->exitCode, kLinkRefused.code);
    EXPECT_EQ(ConnectsSoFar(), 1u) << "no further run";
    RemoveSession();
  }
}

// A core lost while the user chooses the displays: the run ends at 89 with the lost link's error,
// the open choice closes with the run, and the report waits for the user as at any end.
TEST_F(NetCalibEndStateTest, TheDialogOpenWhenTheRunFailsClosesWithTheRun) {
  CoreScript script{{}, 0};
  script.displays = Displays("PC-A", 1);
  controller->Script("PC-A", script);
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  ChooseCores(session, {"PC-A"});
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 32)) << "the display choice";
  // The controller closes the core's link: it tells those who follow the core's mirror.
  controller->Lose("PC-A");
  {
    CLWDS_RemoteCoreFeature* mirror = FeatureOf("PC-A");
    ASSERT_NE(mirror, nullptr);
    SLWDataSetHold hold(mirror, true, idle, kWait);
    SLWFeatureQuery query;
    query.operation = kFeatureQueryBroadcast;
    ASSERT_EQ(mirror->WriteLocked(idle, kChannelFeatureQuery, &query), 1);
  }
  ASSERT_TRUE(RestsAt(session, kNetEndRestart)) << "step " << session->LoadStep();
  EXPECT_EQ(StatePair().code, kNetCtrlErrNoLink);
  EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_END, 1, 32)) << "the choice closed";
  FinishEndsWith(session, kNetCtrlErrNoLink);
}

// A client link that drops while the report waits starts no run of its own (elsewhere it sends
// the run back to the choice of the cores): the report stays for the user, whose finish, handled
// after it, ends the session with the run's error.
TEST_F(NetCalibEndStateTest, ALinkDroppedWhileTheReportWaitsStartsNoRun) {
  auto* session = Resting(kCompoundsRefused);
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(CLWAgent::PostMessage(session, kNetMsgClientDropped, 0, nullptr, kWait), 1);
  FinishEndsWith(session, kCompoundsRefused.code);
  EXPECT_EQ(ConnectsSoFar(), 1u) << "no further run";
  EXPECT_EQ(StatePair().kind, kCompoundsRefused.kind) << "the report as it was";
}

// A run started without the session's own dialog (the front end's run flag clear): nobody can
// answer a report, so the failure ends the session at once.
TEST_F(NetCalibEndStateTest, WithoutTheSessionsDialogAFailureEndsTheSessionAtOnce) {
  for (const SLWFailure& failure : {kNoDisplay, kCompoundsRefused, kLinkRefused}) {
    SCOPED_TRACE(failure.what);
    auto* session = Fail(failure, 0);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(SessionRuntimeTest::WaitForEnd(), kReportSchedulerFailed);
    EXPECT_EQ(session->exitCode, failure.code);
    EXPECT_EQ(session->endState, failure.endStep);
    RemoveSession();
  }
}

// An interactive run that went well saves, then shows its report {10, kind 3} and rests at step
// 0 instead of ending; the user's back there makes a further run from its beginning (the cores
// chosen and connected again, the displays and the calibration chosen, saved again), which rests
// there again; the user's finish then ends the session normally.
TEST_F(NetCalibEndStateTest, ARunThatWentWellStaysAtItsReportAndBackRunsItAgain) {
  auto* session = StartGoingWell();
  ASSERT_NE(session, nullptr);
  LeadRun(session, 1);
  ASSERT_EQ(Saves(1), 1u);
  ASSERT_TRUE(RestsAt(session, 0)) << "step " << session->LoadStep();
  ExpectFinishedReport(session);
  Decide(session, LW_NOTIFY_BACK);
  LeadRun(session, 2);
  EXPECT_EQ(Connects(2), 2u) << "the core connected again";
  ASSERT_EQ(Saves(2), 2u) << "the further run saved too";
  ASSERT_TRUE(RestsAt(session, 0)) << "step " << session->LoadStep();
  ExpectFinishedReport(session);
  FinishEndsWith(session, 0);
  EXPECT_TRUE(ToldTheEnd(session, 0));
  EXPECT_EQ(Saves(2), 2u) << "no third run";
}

// The user's finish at the report of a run that went well, or a dialog the front end closes
// there, ends the session normally with exit code 0; nothing runs again.
TEST_F(NetCalibEndStateTest, FinishOrCloseAtTheReportOfARunThatWentWellEndsTheSession) {
  size_t runs = 0;  // the dialogs of the whole test are counted
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "the dialog closed" : "finish");
    NewController();
    auto* session = StartGoingWell();
    ASSERT_NE(session, nullptr);
    LeadRun(session, ++runs);
    ASSERT_TRUE(RestsAt(session, 0)) << "step " << session->LoadStep();
    ExpectFinishedReport(session);
    if (close) {
      Answer(session->agentGuiStd, LW_NOTIFY_ABORT);
    } else {
      Decide(session, LW_NOTIFY_NEXT);
    }
    EXPECT_EQ(SessionRuntimeTest::WaitForEnd(), kReportSchedulerEnded);
    EXPECT_EQ(session->exitCode, 0);
    EXPECT_TRUE(ToldTheEnd(session, 0));
    EXPECT_EQ(ConnectsSoFar(), 1u) << "no further run";
    RemoveSession();
  }
}

TEST(NetCalibEndStates, BackFromAnEndStateConnectsTheCoresAgainOrChoosesThemOrEnds) {
  EXPECT_EQ(NetStepAfterEndBack(0), 0) << "after a run that went well: a further run";
  EXPECT_EQ(NetStepAfterEndBack(kNetEndResumeDisplays), CLWSA_NetCalib::kConnectStep);
  EXPECT_EQ(NetStepAfterEndBack(kNetEndRestart), 1);
  EXPECT_EQ(NetStepAfterEndBack(kNetEndFatal), -1);
  EXPECT_EQ(NetStepAfterEndBack(CLWSA_NetCalib::kChosenStep), 1) << "an aborted set selection";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
