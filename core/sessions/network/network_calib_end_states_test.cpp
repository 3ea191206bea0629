// The network calibration's end states through the real relays and the stand-in controller: a
// failed run lets its cores go, shows its end report and rests in its end state until the user
// answers the report on the session's standard interaction.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "core/network/controller/network_controller.h"
#include "core/sessions/network/network_calib_end_states.h"
#include "core/sessions/network/network_calib_session_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// How one core leads a run to each end state: it shows no display, so the run collects nothing
// (88, reported as no display to collect, 19; error 1); it refuses to list its compounds (89, a
// core's refusal, 11; the refusal's 75); it refuses its display list (90, any other failure, 23;
// the refusal's 21). The first two are ends the user may go on from (report kind 3), the last an
// error (kind 5). The report names the end; the error is the session's exit code.
struct SLWFailure {
  const char* what;
  std::map<int32_t, int32_t> errors;
  int32_t endStep;
  int32_t code;
  int32_t kind;
  int32_t error;
};
const SLWFailure kNoDisplay{"no display", {}, kNetEndResumeDisplays, 19, kNetStateUserEnd, 1};
const SLWFailure kCompoundsRefused{"compounds refused", {{12, 75}}, kNetEndRestart, 11,
                                   kNetStateUserEnd, 75};
const SLWFailure kListRefused{"display list refused", {{18, 21}}, kNetEndFatal, 23,
                              kNetStateErrorEnd, 21};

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
  // The count a dialog of that interaction type reaches when it opens next.
  size_t NextDialog(int64_t type) {
    return frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN, type) + 1;
  }
  // The controller closes the core's link: it tells those who follow the core's mirror.
  void LoseCore(const std::string& core) {
    controller->Lose(core);
    CLWDS_RemoteCoreFeature* mirror = FeatureOf(core);
    ASSERT_NE(mirror, nullptr);
    SLWDataSetHold hold(mirror, true, idle, kWait);
    SLWFeatureQuery query;
    query.operation = kFeatureQueryBroadcast;
    ASSERT_EQ(mirror->WriteLocked(idle, kChannelFeatureQuery, &query), 1);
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

// At every end state the session shows its report (its kind with the code of its end), lets the
// cores go and waits for the user; the user's finish, or a dialog the front end closes, ends the
// session normally with the run's error as its exit code, and no further run is made.
TEST_F(NetCalibEndStateTest, TheReportWaitsForTheUserWhoseFinishOrCloseEndsTheSessionWithTheError) {
  for (const SLWFailure& failure : {kNoDisplay, kCompoundsRefused, kListRefused}) {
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
      EXPECT_EQ(session->exitCode, failure.error) << "the run's error kept";
      EXPECT_TRUE(ToldTheEnd(session, failure.error));
      EXPECT_EQ(ConnectsSoFar(), 1u) << "no further run";
      if (failure.endStep != kNetEndFatal) {
        EXPECT_EQ(controller->SentUntilLast("PC-A", 1).back(), 1) << "the link let go";
      }
      RemoveSession();
    }
  }
}

// Each kind of end names itself in its report's code, and the user's finish there ends the
// session with the run's error as its exit code: a core's refused answer (89, 11), a core lost
// (89, 11, the lost link's error), a save that wrote nothing (88, 15), any other failure (90,
// 23), a run that went well (0, 10, exit code 0).
TEST_F(NetCalibEndStateTest, EachEndReportsItsCodeAndTheFinishKeepsTheRunsError) {
  const struct {
    const char* what;
    std::function<CLWSA_NetCalib*()> lead;  // the run led to its end
    int32_t endStep;
    int32_t kind;
    int32_t code;
    int32_t error;
  } cases[] = {
      {"a refused answer", [&] { return Fail(kCompoundsRefused); }, kNetEndRestart,
       kNetStateUserEnd, 11, 75},
      {"a lost core",
       [&] {
         NewController();
         CoreScript script{{}, 0};
         script.displays = Displays("PC-A", 1);
         controller->Script("PC-A", script);
         const size_t displayChoice = NextDialog(32);
         auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
         if (session == nullptr) return session;
         ChooseCores(session, {"PC-A"}, NextDialog(29));
         EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, displayChoice, 32));
         LoseCore("PC-A");
         return session;
       },
       kNetEndRestart, kNetStateUserEnd, 11, kNetCtrlErrNoLink},
      {"a save that wrote nothing",
       [&] {
         NewController();
         Feature("PC-A");
         CoreScript script = Calibrated("PC-A", 1);
         script.savedResult = 0;
         controller->Script("PC-A", script);
         superSet = "hall.lws";
         return Start({"PC-A"});
       },
       kNetEndResumeDisplays, kNetStateUserEnd, 15, lw::kErrFileWriteFailed},
      {"any other failure", [&] { return Fail(kListRefused); }, kNetEndFatal, kNetStateErrorEnd,
       23, 21},
      {"a run that went well",
       [&] {
         NewController();
         auto* session = StartGoingWell();
         if (session == nullptr) return session;
         ChooseCores(session, {"PC-A"}, NextDialog(29));
         ConfirmDisplays(session, NextDialog(32));
         ChooseCoreCalibration(session, NextDialog(kCoreCalibInteraction));
         return session;
       },
       0, kNetStateUserEnd, kNetEndCodeFinished, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLWSA_NetCalib* session = c.lead();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(RestsAt(session, c.endStep)) << "step " << session->LoadStep();
    const SLWCommandPair report = StatePair();
    EXPECT_EQ(report.kind, c.kind);
    EXPECT_EQ(report.code, c.code) << "the report names the end";
    EXPECT_EQ(session->iEndError, c.error) << "the run's error kept for the finish";
    FinishEndsWith(session, c.error);
    RemoveSession();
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
    FinishEndsWith(session, kNoDisplay.error);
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
    FinishEndsWith(session, kCompoundsRefused.error);
    RemoveSession();
  }
  {
    SCOPED_TRACE("back from 90");
    auto* session = Resting(kListRefused);
    ASSERT_NE(session, nullptr);
    Decide(session, LW_NOTIFY_BACK);
    EXPECT_EQ(SessionRuntimeTest::WaitForEnd(), kReportSchedulerFailed);
    EXPECT_EQ(session->exitCode, kListRefused.error);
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
  LoseCore("PC-A");
  ASSERT_TRUE(RestsAt(session, kNetEndRestart)) << "step " << session->LoadStep();
  EXPECT_EQ(StatePair().code, 11) << "a core lost";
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
  FinishEndsWith(session, kCompoundsRefused.error);
  EXPECT_EQ(ConnectsSoFar(), 1u) << "no further run";
  EXPECT_EQ(StatePair().kind, kCompoundsRefused.kind) << "the report as it was";
}

// A run started without the session's own dialog (the front end's run flag clear): nobody can
// answer a report, so the failure ends the session at once.
TEST_F(NetCalibEndStateTest, WithoutTheSessionsDialogAFailureEndsTheSessionAtOnce) {
  for (const SLWFailure& failure : {kNoDisplay, kCompoundsRefused, kListRefused}) {
    SCOPED_TRACE(failure.what);
    auto* session = Fail(failure, 0);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(SessionRuntimeTest::WaitForEnd(), kReportSchedulerFailed);
    EXPECT_EQ(session->exitCode, failure.error);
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
