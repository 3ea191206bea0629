// The correction preview of an interactive network calibration, on the session's real threads
// with the stand-in controller: every core shows the new super compound while the user looks at
// it and lets it go again; what the user changed there goes to every core; a core that never
// shows it, or refuses what the preview changed, ends the run.
#include <gtest/gtest.h>

#include <array>

#include "core/sessions/network/network_calib_session_test_support.h"

#include "core/network/link/nci_correction_items.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// The session whose preview the stand-in correction agent changes.
std::atomic<CLWSA_NetCalib*> gPreviewed{nullptr};
// What the user does in the preview: changes the colour (kChangeColour), goes back the first
// time it shows (kBackOnce), or has the front end ask what the cores show (kAskContent); and the
// times it showed.
enum PreviewUse { kChangeColour, kBackOnce, kAskContent };
std::atomic<int> gPreviewUse{kChangeColour};
std::atomic<int> gPreviewsShown{0};

// The correction agent of the preview as far as the session meets it: it changes the colour
// factors of the display-correction record, as a user in the preview does, and is done.
class PreviewStandIn : public CLWStepAgent {
 public:
  PreviewStandIn() : CLWStepAgent(30) {}
  static CLWAgent* Make() { return new PreviewStandIn; }
  int OnCreate(CLWParam*) override {
    BeginCycles();
    return 1;
  }

 protected:
  int OnCycle(int* error) override {
    CLWSA_NetCalib* session = gPreviewed.load();
    if (session == nullptr) return 0;
    const int shown = ++gPreviewsShown;
    if (gPreviewUse == kBackOnce) {
      if (shown > 1) return 0;
      *error = kErrStepBack;
      return -1;
    }
    if (gPreviewUse == kAskContent) {
      // As the front end asks while the preview shows; the preview ends after it.
      CLWAgent::PostMessage(session, kNetMsgDisplayContent, 0, nullptr, kWait);
      return 0;
    }
    SLWDataSetHold hold(session->pOwnDs, true, this, kWait);
    lw::SLWDisplayCorrection* record = nullptr;
    if (hold.IsHeld() &&
        session->pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) == 1 &&
        record != nullptr) {
      record->iWord0 |= lw::kCorrectionPartColour;
      record->renderParam.colorFactors.red = 0.75f;
    }
    return 0;
  }
};

class NetCalibPreviewTest : public NetCalibSessionTest {
 protected:
  void TearDown() override {
    NetCalibSessionTest::TearDown();
    UnregisterAgentClass("CLWPA_LWNetCorrection");
    gPreviewed = nullptr;
    gPreviewUse = kChangeColour;
    gPreviewsShown = 0;
  }
  // The user shows the preview: the stand-in correction agent changes the colour factors.
  void ShowPreview() {
    int error = 0;
    ASSERT_EQ(
        RegisterAgentConstructor("CLWPA_LWNetCorrection", &PreviewStandIn::Make, nullptr, &error),
        1);
  }
  // An interactive run over cores that calibrated their displays (one each unless told), through
  // the choices of the cores and the displays.
  CLWSA_NetCalib* Run(const std::vector<std::string>& cores, uint32_t selectionBound = 0,
                      int32_t displays = 1) {
    calibType = kNetGeoDefaultCalibType;
    for (const std::string& core : cores) {
      Feature(core);
      controller->Script(core, Calibrated(core, displays));
    }
    CLWSA_NetCalib* session = Start(cores, kRunFrontend | kRunInteractive);
    if (session == nullptr) return nullptr;
    gPreviewed = session;
    if (selectionBound != 0) {
      session->tmWaitPreviewSelection = selectionBound;
      session->tmSaveProbePause = 10;
    }
    ChooseCores(session, cores);
    ConfirmDisplays(session);
    for (size_t nth = 1; nth <= cores.size(); ++nth) ChooseCoreCalibration(session, nth);
    return session;
  }
  // The display-selection lists a core was sent for the super compound's entry (kind 4), each
  // as {display, wish}.
  std::vector<std::pair<int32_t, int32_t>> CalibrationSelections(const std::string& core) {
    std::vector<std::pair<int32_t, int32_t>> wishes;
    for (const std::vector<uint8_t>& list : controller->Payloads(core, 20)) {
      for (size_t at = 16; at + 100 <= list.size(); at += 100) {
        int32_t words[3] = {};
        int32_t wish = 0;
        std::memcpy(words, list.data() + at, sizeof words);
        std::memcpy(&wish, list.data() + at + 96, sizeof wish);
        if (words[2] == lw::kRemoteEntryCalibration) wishes.emplace_back(words[0], wish);
      }
    }
    return wishes;
  }
  // The correction records (request 14, data kind 16) a core was sent: their headers.
  std::vector<SLWRemoteEntry> CorrectionRecords(const std::string& core) {
    std::vector<SLWRemoteEntry> records;
    for (const std::vector<uint8_t>& block : controller->Payloads(core, 14)) {
      SLWRemoteEntry head;
      if (block.size() <= sizeof head) continue;
      std::memcpy(&head, block.data(), sizeof head);
      if (head.iKind == 16) records.push_back(head);
    }
    return records;
  }
  // What a core of a run through the preview was sent: its compounds read again before its
  // check (12); after the compounds refreshed (12) the
  // super compound's entry selected (20), the list read (18), the entry let go (20), the list
  // read (18), the preview's changes when there are any (14), then the save.
  void ExpectPreviewed(const std::string& core, bool changed) {
    std::vector<int32_t> sent{0,  12, 2,  20, 18, 20, 18, 20, 20, 20,
                              12, 12, 14, 18, 12, 20, 18, 20, 18};
    if (changed) sent.push_back(14);
    sent.insert(sent.end(), {kSaveSetCommand, 3, 1});
    EXPECT_EQ(controller->SentUntilLast(core, 1), sent);
    EXPECT_EQ(CalibrationSelections(core),
              (std::vector<std::pair<int32_t, int32_t>>{{kSuperEntry, 1}, {kSuperEntry, 0}}));
  }
  // After going back from the preview once: the choice of that core's calibration is offered
  // again for its chosen displays (the core's record the choice reads), and the run that follows
  // shows the preview once more and ends.
  void ExpectChoiceAgain(CLWSA_NetCalib* session, const std::string& core, int32_t displays) {
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2, kCoreCalibInteraction));
    const auto record = ReadOwn<std::array<int32_t, 21>>(kChannelRemoteCoreSelection);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), core);
    EXPECT_EQ(record[18], displays) << "the core's chosen displays";
    ChooseCoreCalibration(session, 2);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
    EXPECT_EQ(gPreviewsShown, 2);
  }
  // The super compound's entry as the stand-in cores list it.
  static constexpr int32_t kSuperEntry = 70;
};

// Without a correction agent to show it, the preview does not start and the run goes on: each
// core is asked to select the super compound's entry, its list read until it shows it, then
// asked to let it go and read again until it no longer does; nothing changed goes to no core.
TEST_F(NetCalibPreviewTest, EveryCoreShowsTheSuperCompoundAndLetsItGoBeforeItSaves) {
  auto* session = Run({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  for (const char* core : {"PC-A", "PC-B"}) {
    SCOPED_TRACE(core);
    ExpectPreviewed(core, false);
    EXPECT_TRUE(CorrectionRecords(core).empty()) << "the preview changed nothing";
  }
}

// What the user changed in the preview goes to every core, addressed to that core's entry of
// the super compound, once the cores let the preview go; the run then saves.
TEST_F(NetCalibPreviewTest, ThePreviewsChangesGoToEveryCoresSuperCompound) {
  ASSERT_NO_FATAL_FAILURE(ShowPreview());
  auto* session = Run({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  for (const char* core : {"PC-A", "PC-B"}) {
    SCOPED_TRACE(core);
    ExpectPreviewed(core, true);
    const std::vector<SLWRemoteEntry> records = CorrectionRecords(core);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].tAddressing, 4) << "by its time-stamp entry";
    EXPECT_EQ(records[0].iEntry, kSuperEntry);
    const std::vector<uint8_t> block = controller->Payload(core, 14);
    int32_t parts[2] = {};
    ASSERT_GE(block.size(), sizeof(SLWRemoteEntry) + sizeof parts);
    std::memcpy(parts, block.data() + sizeof(SLWRemoteEntry), sizeof parts);
    EXPECT_EQ(parts[0], lw::kTransferKindCorrectionResult);
    EXPECT_EQ(parts[1], lw::kCorrectionPartColour) << "the part the user changed";
  }
}

// A preview the user goes back from has the cores let the super compound's entry go before the
// run goes back to the core's choice; the run's next preview selects and releases it again.
TEST_F(NetCalibPreviewTest, GoingBackFromThePreviewLetsTheCoresReleaseTheSuperCompound) {
  gPreviewUse = kBackOnce;
  ASSERT_NO_FATAL_FAILURE(ShowPreview());
  auto* session = Run({"PC-A"});
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2, kCoreCalibInteraction));
  EXPECT_EQ(CalibrationSelections("PC-A"),
            (std::vector<std::pair<int32_t, int32_t>>{{kSuperEntry, 1}, {kSuperEntry, 0}}))
      << "let go before the choice again";
  ChooseCoreCalibration(session, 2);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(gPreviewsShown, 2);
  EXPECT_EQ(CalibrationSelections("PC-A"),
            (std::vector<std::pair<int32_t, int32_t>>{
                {kSuperEntry, 1}, {kSuperEntry, 0}, {kSuperEntry, 1}, {kSuperEntry, 0}}));
}

// After going back from the preview, the further pass works on the displays chosen for the run,
// not on the super compound's entry the preview selected: the core's choice names its two.
TEST_F(NetCalibPreviewTest, GoingBackFromThePreviewLeavesTheChosenDisplaysForTheNextPass) {
  gPreviewUse = kBackOnce;
  ASSERT_NO_FATAL_FAILURE(ShowPreview());
  auto* session = Run({"PC-A"}, 0, 2);
  ASSERT_NE(session, nullptr);
  ExpectChoiceAgain(session, "PC-A", 2);
}

// A core without chosen displays that showed the preview takes no part in the further pass: the
// choice is offered again for the last core that chose displays.
TEST_F(NetCalibPreviewTest, GoingBackFromThePreviewOffersTheChoiceOfTheLastCoreWithDisplays) {
  gPreviewUse = kBackOnce;
  ASSERT_NO_FATAL_FAILURE(ShowPreview());
  calibType = kNetGeoDefaultCalibType;
  Feature("PC-A");
  Feature("PC-B");
  controller->Script("PC-A", Calibrated("PC-A", 1));
  CoreScript none{{}, 0};
  none.displays = {};
  controller->Script("PC-B", none);
  CLWSA_NetCalib* session = Start({"PC-A", "PC-B"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  gPreviewed = session;
  ChooseCores(session, {"PC-A", "PC-B"});
  ConfirmDisplays(session);
  ChooseCoreCalibration(session, 1);
  ExpectChoiceAgain(session, "PC-A", 1);
}

// While the preview shows on the cores' displays, the front end asking what they show has each
// core's presenter asked (a device-parameter request of the content kind to its presenter).
TEST_F(NetCalibPreviewTest, WhileThePreviewShowsTheCoresPresentersAreAskedWhatTheyShow) {
  gPreviewUse = kAskContent;
  ASSERT_NO_FATAL_FAILURE(ShowPreview());
  auto* session = Run({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(gPreviewsShown, 1);
  ExpectContentAsked({"PC-A", "PC-B"});
}

// A core whose presenter never shows the super compound is waited for within the bound, its
// list read again after each pause; then the run ends (any other failure, 23) with error 9 and
// lets the cores go
// without saving.
TEST_F(NetCalibPreviewTest, ACoreThatNeverShowsTheSuperCompoundEndsTheRunWithinTheBound) {
  controller->holdSelections = true;
  auto* session = Run({"PC-A"}, 200);
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  EXPECT_EQ(session->endState, kNetEndFatal);
  const std::vector<int32_t> sent = controller->SentUntilLast("PC-A", 1);
  ExpectEnded(session, 23, 9);
  EXPECT_EQ(StatePair().kind, kNetStateErrorEnd);
  const std::vector<int32_t> before{0, 12, 2, 20, 18, 20, 18, 20, 20, 20, 12, 12, 14, 18, 12, 20};
  ASSERT_GT(sent.size(), before.size() + 2);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), sent.begin()));
  const auto reads =
      std::count(sent.begin() + static_cast<std::ptrdiff_t>(before.size()), sent.end(), 18);
  EXPECT_GE(reads, 2) << "read again after a pause";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kSaveSetCommand), 0);
  EXPECT_EQ(sent.back(), 1) << "the core let go";
}

// A core that refuses the preview's changes ends the run at the choice of the cores (89) as a
// core's refusal (11) with its error; no core saves.
TEST_F(NetCalibPreviewTest, ACoreThatRefusesThePreviewsChangesEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(ShowPreview());
  CoreScript script = Calibrated("PC-A", 1);
  script.change = [](const std::vector<uint8_t>& block, int32_t* error) {
    SLWRemoteEntry head;
    std::memcpy(&head, block.data(), std::min(block.size(), sizeof head));
    if (block.size() > sizeof head && head.iKind == 16) *error = 22;
    return block;
  };
  calibType = kNetGeoDefaultCalibType;
  Feature("PC-A");
  controller->Script("PC-A", script);
  auto* session = Start({"PC-A"}, kRunFrontend | kRunInteractive);
  ASSERT_NE(session, nullptr);
  gPreviewed = session;
  ChooseCores(session, {"PC-A"});
  ConfirmDisplays(session);
  ChooseCoreCalibration(session);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  EXPECT_EQ(session->endState, kNetEndRestart);
  const std::vector<int32_t> sent = controller->SentUntilLast("PC-A", 1);
  ExpectEnded(session, 11, 22);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kSaveSetCommand), 0);
  EXPECT_EQ(CorrectionRecords("PC-A").size(), 1u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
