// Each core's calibration data before its runs through the whole network calibration: the core
// asked for its compounds once more (what it holds by then is what its runs are checked against)
// and, with the user, the choice of which of them stand for its displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/sessions/network/network_calib_session_test_support.h"
#include "core/sessions/network/network_core_calib_sets.h"
#include "core/sessions/network/network_step_agents.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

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
  ExpectEnded(session, 11, 13);
  EXPECT_EQ(session->strFailedCore, "PC-A");
  EXPECT_EQ(RunsAsked(controller.get(), "PC-A"), 0u);
  EXPECT_EQ(controller->SentUntilLast("PC-A", 1),
            (std::vector<int32_t>{0, 12, 2, 18, 20, 18, 20, 12, 3, 1}));
}

// With the user, the core's compounds are offered before its runs (its one compound over both
// displays) and the user's choice of them made: the session then waits at the core's check.
class NetCalibCoreChoiceTest : public NetCalibSessionTest {
 protected:
  CLWSA_NetCalib* OfferAndChoose(const std::vector<int32_t>& chosen) {
    auto* session = Offer(Calibrated("PC-A", 2));
    if (session != nullptr) ChooseCoreCalibration(session, 1, chosen);
    return session;
  }
  // The run up to the choice of the core's calibration (16), the compounds of script offered.
  CLWSA_NetCalib* Offer(const CoreScript& script) {
    calibType = kNetGeoDefaultCalibType;  // the kind of the compounds the core holds
    controller->Script("PC-A", script);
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
    EXPECT_EQ(init[1], static_cast<int32_t>(script.records.size())) << "the compounds it holds";
    EXPECT_EQ(init[2], static_cast<int32_t>(kCompoundListEntrySize));
    EXPECT_EQ(offered.workSize, script.records.size() * kCompoundListEntrySize);
    if (offered.workSize >= kCompoundListEntrySize) {
      const auto* text = reinterpret_cast<const char16_t*>(offered.workBuffer + 8);
      EXPECT_EQ(std::u16string(text, text + 7), u"(PC-A) ") << "named after its core";
    }
    offered.Free();
    return session;
  }
  // The front end asks the core through the open choice (its member 2): code 15 the core's
  // files, 10 the file of that name loaded there.
  void AskCore(CLWSA_NetCalib* session, int32_t code, const std::string& file = "") {
    const auto init = RemoteCoreMember("PC-A", code);
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, kRemoteCoreMemberType, init.data(), 88), 1);
    if (!file.empty()) {
      std::vector<uint8_t> record(272, 0);
      std::memcpy(record.data(), file.data(), std::min<size_t>(file.size(), 259));
      ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, 272, record.data()), 1);
    }
    CLWDataSet* gui = nullptr;
    ASSERT_EQ(runtime.dataSetRegistry.FindByName(session->agentGui->name, &gui, kWait, nullptr), 1);
    SLWDataSetHold hold(gui, true, frontend.get(), kWait);
    SLWGuiMemberAccess access{2, &block, kOriginFrontend};
    EXPECT_EQ(gui->WriteLocked(frontend.get(), kChannelGuiMember, &access), 1);
    const int32_t open = LW_NOTIFY_OPEN;
    EXPECT_EQ(gui->WriteLocked(frontend.get(), kChannelGuiNotify, &open), 1);
    hold.Unlock(true);
    block.Free();
  }
  // A block of the session's data set once until says it is what the test waits for (bounded);
  // the caller frees it.
  lw::SLWUMA_GUICtrlData OwnBlockOnce(CLWSA_NetCalib* session, LWDataSetChannel channel,
                                      const std::function<bool(const lw::SLWUMA_GUICtrlData&)>& until) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    for (;;) {
      lw::SLWUMA_GUICtrlData block;
      {
        SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
        EXPECT_EQ(session->pOwnDs->ReadLocked(frontend.get(), channel, &block), 1);
      }
      if (until(block) || std::chrono::steady_clock::now() >= bound) return block;
      block.Free();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The relay's word telling the front end that a member of the open choice changed.
  static constexpr int64_t MemberData(int32_t member) {
    return (kCoreCalibInteraction << 16) | member;
  }
  static int32_t InitWord(const lw::SLWUMA_GUICtrlData& block, size_t word) {
    int32_t value = -1;
    if (block.initBuffer != nullptr && block.initSize >= (word + 1) * 4) {
      std::memcpy(&value, block.initBuffer + word * 4, sizeof value);
    }
    return value;
  }
  // A compound of the core over the displays of those ids.
  static lw::SLWCalibCompound Over(const std::vector<int32_t>& ids, int32_t compoundId) {
    lw::SLWCalibCompound compound =
        CoveringCompound(static_cast<int32_t>(ids.size()), compoundId, 1.0f);
    for (size_t i = 0; i < ids.size(); ++i) compound.ScatterCalibInfo[i].srcPrjInfo.resID = ids[i];
    return compound;
  }
};

// The core's files asked for while the user chooses: only its calibration files (".lws" and
// ".lwe", any case) are offered with its name and the count it listed; a list without one
// offers none; a list the core refuses leaves the offer as it was and the choice open.
TEST_F(NetCalibCoreChoiceTest, TheCoresCalibrationFilesAreOfferedWhileTheUserChooses) {
  auto* session = Offer(Calibrated("PC-A", 2));
  ASSERT_NE(session, nullptr);
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> offered;
    int32_t refusal;
  };
  const Case cases[] = {
      {{"a.lws", "B.LWE", "c.lwsx", "noext", "d.txt", "e.lw", "f.old.Lws", ".lwe"},
       {"a.lws", "B.LWE", "f.old.Lws", ".lwe"}, 0},
      {{"set.lwsbak", "lws", "x.lwx"}, {}, 0},
      {{"late.lws"}, {}, 21},
      {{"g.lwe", "h.LWS"}, {"g.lwe", "h.LWS"}, 0}};
  size_t asked = 0;
  for (const Case& c : cases) {
    CoreScript script = Calibrated("PC-A", 2);
    script.files = c.files;
    if (c.refusal != 0) script.errors[15] = c.refusal;
    controller->Script("PC-A", script);
    const size_t shown = frontendLog.Count(lw::WM_LW_INTERACTION_DATA, MemberData(2));
    AskCore(session, 15);
    // The ask reached the core before the next one is written over it (bounded).
    ++asked;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
         controller->Payloads("PC-A", 15).size() < asked &&
         std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(controller->Payloads("PC-A", 15).size(), asked);
    if (c.refusal != 0) continue;  // the next case's offer shows the refusal changed nothing
    // The offer reached the front end before its next ask is written into the same member.
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_DATA, shown + 1, MemberData(2)));
    const auto listed = static_cast<int32_t>(c.files.size());
    lw::SLWUMA_GUICtrlData block = OwnBlockOnce(session, kChannelNetCtrlData, [&](const auto& b) {
      return InitWord(b, 0) == listed && InitWord(b, 21) == static_cast<int32_t>(c.offered.size());
    });
    EXPECT_EQ(block.type, kRemoteCoreMemberType);
    EXPECT_EQ(InitWord(block, 0), listed);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.initBuffer + 4)), "PC-A");
    EXPECT_EQ(InitWord(block, 20), kCompoundKindWord);
    EXPECT_EQ(InitWord(block, 21), static_cast<int32_t>(c.offered.size()));
    ASSERT_EQ(block.workSize, c.offered.size() * 320);
    for (size_t i = 0; i < c.offered.size(); ++i) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.workBuffer + i * 320 + 44)),
                c.offered[i]);
    }
    block.Free();
  }
  EXPECT_EQ(session->LoadStep(), 16) << "the user still chooses";
  EXPECT_EQ(controller->Payloads("PC-A", 15).size(), 4u);
  ChooseCoreCalibration(session, 1, std::vector<int32_t>{0});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
}

// A file the user has the core load while choosing brings its compounds into the choice: the
// core is asked for them again and the loaded compound, chosen, spares both displays (before
// the load the core held one compound over its first display only).
TEST_F(NetCalibCoreChoiceTest, AFileTheCoreLoadsOffersItsCompoundsToChooseFrom) {
  CoreScript script = Calibrated("PC-A", 2);
  script.records = {Over({0}, 5)};
  script.recordsAfterLoad = {Over({0}, 5), Over({0, 1}, 8)};
  auto* session = Offer(script);
  ASSERT_NE(session, nullptr);
  const size_t shown = frontendLog.Count(lw::WM_LW_INTERACTION_DATA, MemberData(1));
  AskCore(session, 10, "Hall.lws");
  // The user chooses from what the front end was shown: the new offer copied into the choice's
  // member. A choice written before that copy is replaced by the offer, as the relay keeps the
  // member in step with the session's list.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_DATA, shown + 1, MemberData(1)));
  lw::SLWUMA_GUICtrlData offered = OwnBlockOnce(
      session, kChannelNetMemberCtrlData, [](const auto& b) { return InitWord(b, 1) == 2; });
  EXPECT_EQ(InitWord(offered, 1), 2) << "the loaded compound offered beside the first";
  EXPECT_EQ(offered.workSize, 2 * kCompoundListEntrySize);
  offered.Free();
  EXPECT_EQ(controller->Sent("PC-A").back(), kListCompounds);
  ChooseCoreCalibration(session, 1, std::vector<int32_t>{1});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(RunsAsked(controller.get(), "PC-A"), 0u) << "the loaded compound covers both";
}

// A core that refuses its compounds asked for again while the user chooses ends the run; the
// run may start again at the choice of the cores.
TEST_F(NetCalibCoreChoiceTest, ACoreRefusingItsCompoundsWhileTheUserChoosesEndsTheRun) {
  auto* session = Offer(Calibrated("PC-A", 2));
  ASSERT_NE(session, nullptr);
  CoreScript refusing = Calibrated("PC-A", 2);
  refusing.errors[kListCompounds] = 13;
  controller->Script("PC-A", refusing);
  AskCore(session, 10, "Hall.lws");
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
  EXPECT_EQ(session->endState, 89);
  ExpectEnded(session, 11, 13);
  EXPECT_EQ(session->strFailedCore, "PC-A");
  EXPECT_EQ(RunsAsked(controller.get(), "PC-A"), 0u);
}

// The compound the user chose for the core's displays is the one its results take, whatever
// its place in the core's list: an older compound over the first display listed before it does
// not make the second display one no compound takes.
TEST_F(NetCalibCoreChoiceTest, TheCompoundTheUserChoseIsTheOneTheResultsTake) {
  CoreScript script = Calibrated("PC-A", 2);
  script.records = {Over({0}, 5), Over({0, 1}, 6)};
  auto* session = Offer(script);
  ASSERT_NE(session, nullptr);
  ChooseCoreCalibration(session, 1, std::vector<int32_t>{1});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  EXPECT_EQ(session->endState, 0) << "the run went well and offered a further one";
  EXPECT_EQ(RunsAsked(controller.get(), "PC-A"), 0u);
}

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

// --- through the network controller and a started core over loopback ---------------------------

constexpr const char* kLoopbackCore = "127.0.0.1";
constexpr int32_t kStoredDisplay = 20;
constexpr int32_t kStoredCompound = 6;

// The session stops at the core's check (17), where its runs would begin, or at the core's
// choice (16) as while the user chooses.
class CoreDataSession : public CLWSA_NetCalib {
 protected:
  int RunStepAction(int32_t step, int* error) override {
    return step == stopAt ? 0 : CLWSA_NetCalib::RunStepAction(step, error);
  }

 public:
  using CLWSA_NetCalib::RunFrom;
  int32_t stopAt = kCheckStep;
};

// The session runs on the test's thread as on its own; its one core is the started core, which
// calibrated one display into a display compound before.
class CoreDataThroughController : public controller_test::ControllerCore {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerCore::SetUp());
    ASSERT_EQ(Error(&user, kNetCtrlConnect, kLoopbackCore), 0);
    ASSERT_NO_FATAL_FAILURE(StoreDisplayCompound(kStoredDisplay, kStoredCompound, lw::LW_PF_FLOAT_RGB));
    ASSERT_NO_FATAL_FAILURE(StartSessionOnTestThread(runtime, "SA_NETCALIB_COREDATA",
                                                     controller_test::kControllerWaitMs, &session_));
  }
  void TearDown() override {
    if (session_ != nullptr) {
      session_->Halt(controller_test::kControllerWaitMs);
      CLWAgent::Destroy(session_);
    }
    ControllerCore::TearDown();
  }
  SLWNetCalibCoreNode& AddCore(bool chosenDisplay) {
    SLWNetCalibCoreNode& node = session_->remoteCores.emplace_back();
    node.name = kLoopbackCore;
    node.bConnected = 1;
    if (chosenDisplay) {
      node.vDisplays = {kStoredDisplay};
      lw::SLWRemoteDisplayEntry& entry = node.selected.emplace_back();
      entry.resID = kStoredDisplay;
    }
    return node;
  }
  // The session's run from step 15 until it stops at the core's check or ends: the step it
  // stopped at, and the answers it handled.
  int32_t RunFromCoreData(int* answers) {
    int err = 0;
    int result = session_->RunFrom(15, &err);
    *answers = 0;
    while (result == 1 && session_->LoadStep() < CLWSA_NetCalib::kCheckStep) {
      if (!lw::nettest::AwaitNetQueue(session_, 60)) {
        ADD_FAILURE() << "no answer at step " << session_->LoadStep();
        break;
      }
      int32_t handled = 0;
      result = session_->HandleMessage(&err, &handled, 0, AM_NETQUEUE, 0);
      ++*answers;
    }
    return session_->LoadStep();
  }
  CoreDataSession* session_ = nullptr;
};

// A queue that another agent holds is not waited for: the request is dropped at once (waiting
// the session's whole time-out would outlast the bound below); once the hold is given back the
// next one goes through.
TEST_F(CoreDataThroughController, ARequestIsDroppedAtOnceWhileAnotherAgentHoldsTheQueue) {
  lwos::HANDLE held = lwos::CreateEvent(true, false);
  lwos::HANDLE release = lwos::CreateEvent(true, false);
  bool holding = false;
  std::thread holder([&] {
    CLWDataSet* config = nullptr;
    int err = 0;
    holding =
        runtime->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, &user.agent, true, &config,
                                            controller_test::kControllerWaitMs, &err) == 1;
    lwos::SetEvent(held);
    if (!holding) return;
    lwos::WaitForSingleObject(release, lwos::INFINITE);
    CLWDataSet::UnlockAndNotify(&user.agent, config, nullptr, false);
  });
  ASSERT_EQ(lwos::WaitForSingleObject(held, 60000), lwos::WAIT_OBJECT_0);
  session_->timeout = 40000;
  const auto start = std::chrono::steady_clock::now();
  const int sent = session_->SendRemoteRequest(kNetCtrlListCompounds, kLoopbackCore, 1, 0, nullptr);
  const auto took = std::chrono::steady_clock::now() - start;
  lwos::SetEvent(release);
  holder.join();
  lwos::CloseHandle(held);
  lwos::CloseHandle(release);
  ASSERT_TRUE(holding);
  EXPECT_EQ(sent, 0);
  EXPECT_LT(took, std::chrono::seconds(20)) << "dropped without waiting for the hold";

  ASSERT_EQ(session_->SendRemoteRequest(kNetCtrlListCompounds, kLoopbackCore, 1, 0, nullptr), 1);
  ASSERT_TRUE(lw::nettest::AwaitNetQueue(session_, 60));
  int err = 0;
  int32_t handled = 0;
  EXPECT_EQ(session_->HandleMessage(&err, &handled, 0, AM_NETQUEUE, 0), 1);
}

// The compounds the core holds replace what the session kept of it before (the core's wire form
// read into the core's node); the core's check follows.
TEST_F(CoreDataThroughController, TheCoresCompoundsAreReadAgainBeforeItsCheck) {
  SLWNetCalibCoreNode& node = AddCore(true);
  node.compounds.assign(3 * kCompoundRecord, 0xFF);  // what it listed at the run's start
  node.qCompounds = 3;
  int answers = 0;
  ASSERT_EQ(RunFromCoreData(&answers), CLWSA_NetCalib::kCheckStep);
  EXPECT_EQ(answers, 1);
  // Exactly the list the core gives anyone who asks, its display compound among them.
  const auto listed = Ask(&user, kNetCtrlListCompounds, kLoopbackCore);
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->error, 0);
  const std::vector<uint8_t> expected(listed->payload.data,
                                      listed->payload.data + listed->payload.count);
  EXPECT_EQ(node.compounds, expected);
  EXPECT_EQ(static_cast<size_t>(node.qCompounds) * kCompoundRecord, expected.size());
  bool found = false;
  for (size_t at = 0; at + kCompoundRecord <= node.compounds.size(); at += kCompoundRecord) {
    lw::SLWCalibCompound compound;
    std::memcpy(static_cast<void*>(&compound), node.compounds.data() + at, sizeof compound);
    found = found || ((compound.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 &&
                      compound.compoundID == kStoredCompound &&
                      compound.ScatterCalibInfo[0].srcPrjInfo.resID == kStoredDisplay);
  }
  EXPECT_TRUE(found) << "the display compound the core holds";
}

// The compounds the core answers before its runs (15) and for the results (45) rebuild its
// calibration sets from its display compounds over its chosen displays; its compounds answered
// where no step waits for them are kept, its sets left as they were.
TEST_F(CoreDataThroughController, TheCoresAnswersRebuildItsCalibrationSetsWhereTheyAreRead) {
  SLWNetCalibCoreNode& node = AddCore(true);
  int answers = 0;
  ASSERT_EQ(RunFromCoreData(&answers), CLWSA_NetCalib::kCheckStep);
  ASSERT_EQ(answers, 1);
  EXPECT_EQ(CalibSetDisplaysOf(node, kStoredDisplay), std::vector<int32_t>{kStoredDisplay})
      << "the display compound the core holds, before its runs";

  // While the user chooses (16): the compounds the choice asked for again.
  const auto before = node.calibSets;
  session_->stopAt = 16;
  int err = 0;
  ASSERT_EQ(session_->RunFrom(16, &err), 1);
  ASSERT_EQ(session_->SendRemoteRequest(kNetCtrlListCompounds, kLoopbackCore, 1, 0, nullptr), 1);
  ASSERT_TRUE(lw::nettest::AwaitNetQueue(session_, 60));
  int32_t handled = 0;
  EXPECT_EQ(session_->HandleMessage(&err, &handled, 0, AM_NETQUEUE, 0), 1);
  ASSERT_EQ(session_->LoadStep(), 16) << "the user goes on choosing";
  EXPECT_NE(node.calibSets, before) << "rebuilt";
  EXPECT_EQ(CalibSetDisplaysOf(node, kStoredDisplay), std::vector<int32_t>{kStoredDisplay});

  // For the results: a fresh list, rebuilt from the compounds answered then.
  const auto chosen = node.calibSets;
  session_->stopAt = 47;
  node.compounds.clear();
  int result = session_->RunFrom(45, &err);
  while (result == 1 && session_->LoadStep() < 47) {
    ASSERT_TRUE(lw::nettest::AwaitNetQueue(session_, 60)) << "at step " << session_->LoadStep();
    int32_t handled = 0;
    result = session_->HandleMessage(&err, &handled, 0, AM_NETQUEUE, 0);
  }
  ASSERT_EQ(session_->LoadStep(), 47) << err;
  EXPECT_NE(node.calibSets, chosen);
  EXPECT_EQ(CalibSetDisplaysOf(node, kStoredDisplay), std::vector<int32_t>{kStoredDisplay})
      << "the display compound the core holds, for the results";

  // Asked by no step (at 47): kept as the core's, the sets not rebuilt.
  const auto kept = node.calibSets;
  node.compounds.clear();
  node.qCompounds = 0;
  ASSERT_EQ(session_->SendRemoteRequest(kNetCtrlListCompounds, kLoopbackCore, 1, 0, nullptr), 1);
  ASSERT_TRUE(lw::nettest::AwaitNetQueue(session_, 60));
  EXPECT_EQ(session_->HandleMessage(&err, &handled, 0, AM_NETQUEUE, 0), 1);
  EXPECT_EQ(session_->LoadStep(), 47);
  EXPECT_GT(node.qCompounds, 0);
  EXPECT_EQ(node.compounds.size(), static_cast<size_t>(node.qCompounds) * kCompoundRecord);
  EXPECT_EQ(node.calibSets, kept);
}

// While the user chooses, the core's files as the core lists them (every entry of its exchange
// folder) are offered as its calibration files only: the count it listed, its name, and the
// entries of the ".lws" and ".lwe" files.
TEST_F(CoreDataThroughController, TheCoresCalibrationFilesAreOfferedAsItListsThem) {
  std::filesystem::create_directories(base + "/data");
  for (const char* file : {"Hall.lws", "Stage.LWE", "notes.txt", "plan.lwx", "old.lws.bak"}) {
    std::ofstream(base + "/data/" + file) << "x";
  }
  AddCore(true);
  session_->stopAt = 16;
  int err = 0;
  ASSERT_EQ(session_->RunFrom(16, &err), 1);
  ASSERT_EQ(session_->LoadStep(), 16);
  // As the choice asks the core for the session.
  ASSERT_EQ(session_->SendRemoteRequest(kNetCtrlListExchangeFiles, kLoopbackCore, 1, 0, nullptr), 1);
  ASSERT_TRUE(lw::nettest::AwaitNetQueue(session_, 60));
  int32_t handled = 0;
  EXPECT_EQ(session_->HandleMessage(&err, &handled, 0, AM_NETQUEUE, 0), 1);
  EXPECT_EQ(session_->LoadStep(), 16) << "the user goes on choosing";
  const auto listed = Ask(&user, kNetCtrlListExchangeFiles, kLoopbackCore);
  ASSERT_NE(listed, nullptr);
  ASSERT_GE(listed->payload.count, 4);
  int32_t count = 0;
  std::memcpy(&count, listed->payload.data, sizeof count);
  lw::SLWUMA_GUICtrlData offered;
  {
    SLWDataSetHold hold(session_->pOwnDs, false, session_, controller_test::kControllerWaitMs);
    ASSERT_EQ(session_->pOwnDs->ReadLocked(session_, kChannelNetCtrlData, &offered), 1);
  }
  ASSERT_EQ(offered.type, kRemoteCoreMemberType);
  ASSERT_GE(offered.initSize, 88u);
  int32_t words[22] = {};
  std::memcpy(words, offered.initBuffer, sizeof words);
  EXPECT_EQ(words[0], count) << "every entry the core listed";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(offered.initBuffer + 4)), kLoopbackCore);
  EXPECT_EQ(words[20], kCompoundKindWord);
  ASSERT_EQ(words[21], 2);
  ASSERT_EQ(offered.workSize, 2u * 320u);
  std::vector<std::string> names;
  for (size_t i = 0; i < 2; ++i) {
    names.emplace_back(reinterpret_cast<const char*>(offered.workBuffer + i * 320 + 44));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Hall.lws", "Stage.LWE"}));
  offered.Free();
}

// A core without a chosen display is not asked: the check follows at once.
TEST_F(CoreDataThroughController, ACoreWithoutAChosenDisplayIsNotAsked) {
  SLWNetCalibCoreNode& node = AddCore(false);
  node.qCompounds = 7;
  int answers = 0;
  ASSERT_EQ(RunFromCoreData(&answers), CLWSA_NetCalib::kCheckStep);
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(node.qCompounds, 7);
  EXPECT_EQ(session_->qPending, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
