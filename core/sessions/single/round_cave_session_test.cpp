// The round-cave calibration on real threads: a recording IDLE, the real resource and calibration
// stores, the real GUI relays and the real round-cave steps, a stand-in device selection and a
// stand-in display output. The front end enters the geometry and the adjustment through the
// steps' dialogs; the session stores them as the display's compound and keeps them in the
// round-cave file.
#include "core/sessions/single/round_cave_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/scheduler_params.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/steps/round_cave/round_cave_file.h"
#include "core/steps/round_cave/round_cave_steps.h"
#include "core/steps/round_cave/round_cave_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

using lw::round_cave_testing::Entered;
using lw::round_cave_testing::Same;
using lw::round_cave_testing::TempFile;

// Fixture that adds the two round-cave step classes to the calibration session fixture and plays
// the front end towards them. Each test gets its own round-cave file, and StartSession hands its
// path to the session.
class RoundCaveSessionTest : public CalibSessionTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, and its fatal failures do not stop this function by
    // themselves; the two registrations are asserted separately.
    CalibSessionTest::SetUp();
    int error = 0;
    ASSERT_EQ(RegisterAgentConstructor("CLWPA_CalibRoundCaveMeasure",
                                       &CLWPA_CalibRoundCaveMeasure::Make, nullptr, &error),
              1);
    ASSERT_EQ(RegisterAgentConstructor("CLWPA_CalibRoundCaveAdjust",
                                       &CLWPA_CalibRoundCaveAdjust::Make, nullptr, &error),
              1);
  }
  void TearDown() override {
    // The base fixture goes down first, so the step classes stay registered until its teardown is
    // done.
    CalibSessionTest::TearDown();
    UnregisterAgentClass("CLWPA_CalibRoundCaveMeasure");
    UnregisterAgentClass("CLWPA_CalibRoundCaveAdjust");
  }
  void StartSession(int32_t runFlags, const lw::SLWRoundCaveRecord* preset = nullptr) {
    CLWSAP_RoundCaveCalib param;
    param.fRunFlags = runFlags;
    param.tOutputMode = 2;
    // The callback sets the file path and the preset on the new session before OnActivate uses
    // them. Without the path the session would read and write its default file in the current
    // folder. The session keeps only the pointer from c_str, so the path string must stay
    // unchanged and outlive it.
    session = StartSessionAgent<CLWSA_RoundCaveCalib>(
        &param,
        [this, preset](CLWSA_RoundCaveCalib* made) {
          script.session = made->pOwnDs;
          made->fileName = file.path.c_str();
          if (preset != nullptr) made->record = *preset;
        },
        "SA_ROUNDCAVECALIB");
    ASSERT_NE(session, nullptr);
  }
  // The front end changes member 0 of the open dialog of the step relay.
  template <typename Block>
  void Enter(int32_t type, const Block& values) {
    lw::SLWUMA_GUICtrlData block;
    lw::SLWViewParamRanges ranges;
    lw::SetViewParamRanges(&ranges);
    // The block has two parts: an initial buffer with the parameter ranges and a work buffer with
    // the entered values. The type has to be that of the step whose dialog is open.
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, type, &ranges, sizeof ranges), 1);
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, sizeof values, &values), 1);
    CLWDataSet* gui = nullptr;
    ASSERT_EQ(runtime.dataSetRegistry.FindByName(session->agentGui->name, &gui, kWait, nullptr), 1);
    // Values and open notification are written under one hold, so whoever locks the set next finds
    // both together.
    SLWDataSetHold hold(gui, true, frontend.get(), kWait);
    SLWGuiMemberAccess access{0, &block, kOriginFrontend};
    EXPECT_EQ(gui->WriteLocked(frontend.get(), kChannelGuiMember, &access), 1);
    const int32_t open = LW_NOTIFY_OPEN;
    gui->WriteLocked(frontend.get(), kChannelGuiNotify, &open);
    hold.Unlock(true);
    // Freed only after the write, because the access structure points to the block rather than
    // containing it.
    block.Free();
  }
  // Decodes the record from the first stored compound. The decoding happens while the hold is in
  // force, because the entry is handed out as an address. If there is no record at index 0, the
  // result stays zeroed.
  lw::SLWRoundCaveRecord StoredRecord() {
    SLWDataSetHold hold(compounds, false, frontend.get(), kWait);
    SLWCalibEntryAccess entry;
    entry.index = 0;
    lw::SLWRoundCaveRecord inside{};
    EXPECT_EQ(compounds->ReadLocked(frontend.get(), kChannelCalibEntryAddress, &entry), 1);
    if (entry.pRecord != nullptr) {
      EXPECT_TRUE(RoundCaveOfCalib(*entry.pRecord, &inside));
    }
    return inside;
  }

  // The fixture's displays listed again without their sizes.
  void ForgetDisplaySizes() {
    // Has to run before the session starts, so that the session finds no size in the list when it
    // stores.
    SLWDataSetHold hold(resources, true, idle, kWait);
    SLWDisplayResourceList displayList;
    for (int i = 0; i < 2; ++i) {
      auto* node = new SLWOutputWindowDef();
      const std::u16string path = u"DISPLAY" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      // The size counts 16-bit units: DISPLAY0 has 8 of them, so 16 bytes are copied.
      std::memcpy(node->uidStr, path.data(), path.size() * 2);
      node->bPresent = 1;
      node->tDevClass = 1;
      // Places the second display one display width to the right of the first. Width and height
      // are deliberately not filled in here, which is the condition the test needs.
      node->rDimX = i * kDisplayWidth;
      displayList.PushBack(node);
    }
    ASSERT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &displayList), 1);
  }

  // Its path is lent to the session as a raw pointer, so the file object belongs to the fixture
  // and not to StartSession.
  TempFile file;
  CLWSA_RoundCaveCalib* session = nullptr;
};

TEST_F(RoundCaveSessionTest, TheEnteredGeometryAndAdjustmentBecomeTheCompoundAndTheFile) {
  StartSession(kRunFrontend | kRunInteractive);
  const lw::SLWRoundCaveRecord entered = Entered();
  // The values may be entered only once the step has opened its dialog, so each Enter is preceded
  // by a wait for that step's interaction.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  Enter(CLWPA_CalibRoundCaveMeasure::kCtrlType, entered.geometry);
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveAdjust::kInteraction));
  // The measured geometry was stored before the adjustment began, and written to the file.
  ASSERT_EQ(Stored().size(), 1u);
  // The adjustment has not been entered yet, so only the geometry part is compared here; the whole
  // record is compared after the end of the run.
  lw::SLWRoundCaveRecord measured = StoredRecord();
  EXPECT_TRUE(std::memcmp(&measured.geometry, &entered.geometry, sizeof measured.geometry) == 0);
  lw::SLWRoundCaveRecord fromFile;
  ASSERT_EQ(lw::ReadRoundCaveFile(file.path.c_str(), &fromFile), 1);
  EXPECT_EQ(fromFile.geometry.Radius, entered.geometry.Radius);
  Enter(CLWPA_CalibRoundCaveAdjust::kCtrlType, entered.adjust);
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  // The final message, then the front end closes the session's dialog: a normal end.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionMessage));
  // Code 11 is the store message, which step 6 shows as the final one. The session stays in that
  // step until the answer below.
  EXPECT_EQ(ReadOwn<SLWCommandPair>(kChannelCommandCode).code, 11);
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  const std::vector<lw::SLWCalibCompound> stored = Stored();
  ASSERT_EQ(stored.size(), 1u) << "the adjustment replaced the display's compound";
  EXPECT_EQ(stored[0].MethDesc.tCorrGeom, 4);
  EXPECT_EQ(stored[0].MethDesc.tCorrColor, 3);
  EXPECT_EQ(stored[0].CamInfo.resID, kRoundCaveNoCamera);
  EXPECT_TRUE(Same(StoredRecord(), entered));
  // Removing the session completes its deactivation, which writes the file. Reading it earlier
  // could still show the state from the store step, without the adjustment.
  RemoveSession();
  ASSERT_EQ(lw::ReadRoundCaveFile(file.path.c_str(), &fromFile), 1);
  EXPECT_TRUE(Same(fromFile, entered)) << "written again as the session ended";
}

TEST_F(RoundCaveSessionTest, ActivationTakesTheFileUnlessTheRecordWasSetBefore) {
  const lw::SLWRoundCaveRecord entered = Entered();
  // The file must exist before the session starts, because it is read once, during activation.
  ASSERT_EQ(lw::WriteRoundCaveFile(file.path.c_str(), entered), 1);
  StartSession(kRunFrontend | kRunInteractive);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  EXPECT_TRUE(Same(ReadOwn<lw::SLWRoundCaveRecord>(kChannelRoundCave), entered));
  RemoveSession();
  lw::SLWRoundCaveRecord preset;
  lw::RoundCaveDefaults(&preset);
  // One field that differs from the defaults makes the record count as set, so the file, which
  // still holds the entered record, must not replace it.
  preset.geometry.Radius = 4321.0f;
  StartSession(kRunFrontend | kRunInteractive, &preset);
  // The log still holds the first session's interaction, so the second session's dialog is number
  // 2.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  EXPECT_TRUE(Same(ReadOwn<lw::SLWRoundCaveRecord>(kChannelRoundCave), preset));
}

TEST_F(RoundCaveSessionTest, WithoutInteractiveStepsTheMeasurementFailsAndMessage6Shows) {
  // Without the interactive flag the measurement step is given -1 instead of a GUI set. The
  // devices chosen by default carry the session to step 3, where the step's failure shows message
  // 6.
  StartSession(kRunFrontend);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionMessage));
  EXPECT_EQ(ReadOwn<SLWCommandPair>(kChannelCommandCode).code, 6);
  // The store is step 4, which is not reached when the measurement fails.
  EXPECT_TRUE(Stored().empty());
}

TEST_F(RoundCaveSessionTest, BackFromTheAdjustmentMeasuresAgain) {
  StartSession(kRunFrontend | kRunInteractive);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  // Answered without entering anything: the record the session started with is enough to pass the
  // measurement and the store.
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveAdjust::kInteraction));
  Answer(session->agentGui, LW_NOTIFY_BACK);
  // Back from step 5 leads to step 3, passing over the store, so the same dialog opens a second
  // time.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  EXPECT_EQ(session->LoadStep(), 3);
}

// A display the device list knows no size of: the compound's map takes the size its output
// answers.
TEST_F(RoundCaveSessionTest, ADisplayOfUnknownSizeGetsAMapOfItsOutputsSize) {
  // A fatal assertion inside a helper returns from the helper alone; the wrapper makes it stop the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(ForgetDisplaySizes());
  StartSession(kRunFrontend | kRunInteractive);
  const lw::SLWRoundCaveRecord entered = Entered();
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  Enter(CLWPA_CalibRoundCaveMeasure::kCtrlType, entered.geometry);
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveAdjust::kInteraction));
  std::vector<lw::SLWCalibCompound> stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  // With no width in the device list, the store step asks the display output for its size, and the
  // compound's map has to show that answer.
  EXPECT_EQ(stored[0].PrjBmp.Width, kDisplayW);
  EXPECT_EQ(stored[0].PrjBmp.Height, kDisplayH);
  Enter(CLWPA_CalibRoundCaveAdjust::kCtrlType, entered.adjust);
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionMessage));
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].PrjBmp.Width, kDisplayW) << "the adjustment's compound too";
  EXPECT_EQ(stored[0].PrjBmp.Height, kDisplayH);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
