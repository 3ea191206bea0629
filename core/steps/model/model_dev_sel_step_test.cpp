// The selection step of the 3D-model sessions on real threads through its creator, with the real
// GUI relay: the measurement setup and device lists of a calibration, the calibration set and the
// model of a treatment, the checks on Next and the messages they show.
#include "core/steps/model/model_dev_sel_step.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/steps/frame/step_test_support.h"
#include "core/steps/helper/calib_helper_step.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

// SessionSet picks the data set the step works on; the helpers play the front end towards the
// step's thread and read the outcome back from sessionSet. The using declarations are needed
// because a template does not look up unqualified names in a dependent base class.
template <typename SessionSet>
class ModelDevSelFixture : public step_testing::StepFixture<SessionSet> {
 protected:
  using Base = step_testing::StepFixture<SessionSet>;
  using Base::frontend;
  using Base::frontendLog;
  using Base::runtime;
  using Base::session;
  using Base::sessionSet;

  void SetUp() override {
    ASSERT_EQ(RegisterStepClasses(), 1);
    Base::SetUp();
  }
  void TearDown() override {
    // The step threads end first, while the session and the front end they work with still exist;
    // the class names go last, when no step made from them runs any more.
    session->processAgents.StopAll(kWait);
    Base::TearDown();
    runtime.frontend.markers.Release();
    // The registrations made in SetUp outlast the fixture object, so they are taken back here and
    // the next test can register the same names again.
    for (const char* name : {"CLWPA_CalibHelper", "CLWPA_CalibDevSel", "CLWPA_3DCalibDevSel"}) {
      UnregisterAgentClass(name);
    }
  }
  // The step in a mode; the second data set the session names is its own one here.
  CLWAgent* Start(int32_t mode, int32_t idGui) {
    // The same entity id is passed twice, so pSecondSet and the session's own set are one object
    // here and a change has a single place to show up.
    return this->StartStepMadeBy([&](CLWAgent** step, int* error) {
      return session->Create3DCalibDevSelAgent("PA_CALIBDEVSEL_3DC", mode, sessionSet->entityId,
                                               sessionSet->entityId, idGui, step, error);
    });
  }
  // Ids run from 1 to count. Only the number of markers matters to these tests: it is the upper
  // limit of the marker count in the setup.
  void DefineMarkers(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      lw::SLW3DMarker marker;
      marker.id = i + 1;
      ASSERT_EQ(runtime.frontend.markers.markers.PushBack(marker), 1);
    }
  }
  template <typename Init>
  void ChangeInit(int32_t member, int32_t type, const Init& init) {
    lw::SLWUMA_GUICtrlData block;
    // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
    // without the change having been sent.
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, type, &init, sizeof init), 1);
    this->ChangeMember(member, &block);
    block.Free();
  }
  // Waits, member update by member update, until the session holds what check expects.
  template <typename Check>
  bool WaitForStored(int32_t interaction, int32_t member, Check check) {
    // The front end is told about a member by one word, the interaction in the upper 16 bits and
    // the member below: interaction 23, member 1 gives 23 * 65536 + 1 = 1507329.
    const int64_t word = (interaction << 16) | member;
    // Updates already logged are counted first, so that each wait asks for one more than before
    // and an older update cannot satisfy it.
    size_t seen = frontendLog.Count(lw::WM_LW_INTERACTION_DATA, word);
    // The check comes before the wait, so a value already stored returns at once. A wait that
    // times out ends the loop, as do 20 updates; the check after the loop then decides the result.
    for (int i = 0; i < 20 && !check(); ++i) {
      if (!frontendLog.WaitFor(lw::WM_LW_INTERACTION_DATA, ++seen, word)) break;
    }
    return check();
  }
  template <typename T>
  T Channel(LWDataSetChannel channel) {
    // The value is copied out under a hold because the step's thread may write the set meanwhile.
    // The read's result is not looked at: if it fails, the caller gets the value-initialised T.
    T value{};
    SLWDataSetHold hold(sessionSet, false, frontend.get(), kWait);
    sessionSet->ReadLocked(frontend.get(), channel, &value);
    return value;
  }
  int SessionMessages(int32_t code) {
    int count = 0;
    for (const auto& e : session->log.Entries()) count += e.code == code;
    return count;
  }
};

// --- the calibration's devices and setup ---------------------------------------------------------

class ModelCalibSelTest : public ModelDevSelFixture<CLWDS_3DModelCalib> {
 protected:
  void SetUp() override {
    ModelDevSelFixture::SetUp();
    // Displays 1 and 2, cameras 9 and 10, none used yet.
    for (int32_t id : {1, 2}) sessionSet->devices.AddNew()->device.resID = id;
    for (int32_t id : {9, 10}) sessionSet->outputs.AddNew()->iWords[4] = id;
  }
  // Displays and cameras carry their mark in different fields: iWord1 of a device, iWords[3] of an
  // output whose id is in iWords[4]. The ids 1, 2, 9 and 10 do not overlap, so one lookup serves
  // both lists; an unknown id counts as unused.
  bool Used(int32_t id) {
    SLWDataSetHold hold(sessionSet, false, frontend.get(), kWait);
    for (int32_t i = 0; i < sessionSet->devices.count; ++i) {
      if (sessionSet->devices[i].device.resID == id) return sessionSet->devices[i].iWord1 != 0;
    }
    for (int32_t i = 0; i < sessionSet->outputs.count; ++i) {
      if (sessionSet->outputs[i].iWords[4] == id) return sessionSet->outputs[i].iWords[3] != 0;
    }
    return false;
  }
  static constexpr int32_t kDialog = CLWPA_3DCalibDevSel::kInteractionCalib;
};

// An idGui of -1 starts the step without a GUI. No user can press Next then, so the step has to
// end as done by itself and must not open an interaction.
TEST_F(ModelCalibSelTest, WithoutAGuiTheSetupIsReadAndTheStepEnds) {
  DefineMarkers(6);
  CLWAgent* step = Start(0, -1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_EQ(frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN), 0u);
}

// A GUI is given this time, so the empty marker list is what ends the step, and it does so before
// the dialog opens.
TEST_F(ModelCalibSelTest, WithoutDefinedMarkersTheStepFails) {
  CLWAgent* step = Start(0, GuiId());
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN), 0u);
}

// Mode 3 is the first value past kModeModel. The refusal comes at creation, so no step is handed
// out and there is no end message to wait for.
TEST_F(ModelCalibSelTest, AModeOutsideTheThreeIsRefused) {
  CLWAgent* step = nullptr;
  int error = 0;
  EXPECT_NE(session->Create3DCalibDevSelAgent("PA_CALIBDEVSEL_3DC", 3, sessionSet->entityId,
                                              sessionSet->entityId, GuiId(), &step, &error),
            1);
  EXPECT_EQ(step, nullptr);
}

// The marker count is kept within 4 and the markers the file defines; the front end is told to
// read the corrected setup.
TEST_F(ModelCalibSelTest, TheMarkerCountIsKeptWithinItsLimits) {
  DefineMarkers(6);
  CLWAgent* step = Start(0, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kDialog));
  // With 6 markers defined the size must lie in 4 to 6: 2 is raised to 4, 9 is lowered to 6, and 5
  // stays. In the last case the mode 7 and the count -1 both fall to 0. Each case needs some
  // correction, because the wait below depends on the update that a correction sends.
  const struct {
    lw::SLWUMA_ModeSizeInit typed;
    lw::SLW3DCalibSetup stored;
  } cases[] = {{{1, 2, 2}, {1, 2, 4}}, {{0, 3, 9}, {0, 3, 6}}, {{7, -1, 5}, {0, 0, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.size);
    ChangeInit(1, 39, c.typed);
    // The front end is told to read the corrected setup.
    EXPECT_TRUE(WaitForStored(kDialog, 1, [&] {
      const auto stored = Channel<lw::SLW3DCalibSetup>(kChannelModeSize);
      return stored.mode == c.stored.mode && stored.count == c.stored.count &&
             stored.size == c.stored.size;
    }));
  }
  FrontendWrites(LW_NOTIFY_ABORT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
}

// Every camera unchecked: Next shows message 2, Back opens the dialog again, and a complete
// choice then ends the step; an incomplete one accepted on the message ends it too.
TEST_F(ModelCalibSelTest, AnIncompleteChoiceShowsItsMessage) {
  DefineMarkers(4);
  CLWAgent* step = Start(0, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kDialog));
  // Member 2 is the display list and member 0 the camera list. Both displays are named although
  // only one is chosen, since a list has to match the session's in length.
  ChangeList(2, {{1, true}, {2, false}});
  FrontendWrites(LW_NOTIFY_NEXT);
  // Interaction 9 is the message dialog in this mode. The log counts from the start of the test,
  // which is why the later waits ask for the second dialog and the second message.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 9));
  EXPECT_EQ(SessionCommand().code, CLWPA_3DCalibDevSel::kMessageNoCamera);
  FrontendWrites(LW_NOTIFY_BACK);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2, kDialog));
  EXPECT_TRUE(Used(1)) << "the selection so far is kept";
  // The choice is turned round: one camera is in and no display, so the camera check passes and
  // the display message comes instead.
  ChangeList(0, {{9, true}, {10, false}});
  ChangeList(2, {{1, false}, {2, false}});
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2, 9));
  EXPECT_EQ(SessionCommand().code, CLWPA_3DCalibDevSel::kMessageNoDisplay);
  // Next on the message accepts the incomplete choice: the step ends as done and the marks stay as
  // they were set.
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_TRUE(Used(9));
  EXPECT_FALSE(Used(1));
}

TEST_F(ModelCalibSelTest, WithoutDisplaysAMeasurementModeOtherThanTheFirstIsComplete) {
  DefineMarkers(4);
  // Written before the step exists, so no hold is needed. The size 4 equals the number of markers
  // and needs no correction; mode 1 is what makes the empty display selection acceptable.
  sessionSet->modeSize = lw::SLW3DCalibSetup{1, 1, 4};
  CLWAgent* step = Start(0, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kDialog));
  ChangeList(0, {{9, false}, {10, true}});
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_TRUE(Used(10));
  EXPECT_EQ(frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN, 9), 0u);
}

// A camera list of another length changes nothing but makes the front end read the session's.
TEST_F(ModelCalibSelTest, AListOfAnotherLengthChangesNothing) {
  DefineMarkers(4);
  CLWAgent* step = Start(0, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kDialog));
  // The session holds two cameras and the list names one, so the whole list is dropped, including
  // its valid entry for camera 9.
  ChangeList(0, {{9, true}});
  // The update also shows that the step has dealt with the list; without this wait the next check
  // could pass merely because nothing had been handled yet.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_DATA, 1, (kDialog << 16) | 0));
  EXPECT_FALSE(Used(9));
  FrontendWrites(LW_NOTIFY_BACK);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
}

// --- the treatment's calibration set and model ---------------------------------------------------

class ModelTreatSelTest : public ModelDevSelFixture<CLWDS_3DModelTreatingData> {
 protected:
  // The space goes into the runtime's front end, not into the session; the step has to copy it
  // into the session's list when it starts in mode 2.
  void AddContentSpace(const char* name) {
    lw::SLWContentSpace space;
    space.header.width = 64;
    space.header.height = 32;
    space.header.kind = 1;
    std::snprintf(space.header.name, sizeof space.header.name, "%s", name);
    ASSERT_EQ(runtime.frontend.SetContentSpace(space, kWait), 1);
  }
  // Runs for each test of the class, also those that never added the space, so the outcome of the
  // deletion is ignored. It comes before the base teardown.
  void TearDown() override {
    int error = 0;
    runtime.frontend.DeleteCustomContentSpace("dome", &error, kWait);
    ModelDevSelFixture::TearDown();
  }
  lw::SLW3DModelTreatParam TreatParam() {
    return Channel<lw::SLW3DModelTreatParam>(kChannelModelTreatParam);
  }
};

TEST_F(ModelTreatSelTest, TheCalibrationSetPathIsChecked) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_model_sel_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // A set file stands for the folder of the same name without its extension. The folder exists for
  // the first path, whose upper-case extension is accepted, and is absent for the "_missing" one.
  // The ".txt" path also has its folder, so there only the extension can be at fault.
  const struct {
    std::string path;
    int32_t message;  // 0: done without a message
  } cases[] = {{folder.string() + ".LWS", 0},
               {folder.string() + "_missing.lws", CLWPA_3DCalibDevSel::kMessageNoFolder},
               {folder.string() + ".txt", CLWPA_3DCalibDevSel::kMessageBadExtension},
               {"", 0}};
  // The front end's log is not cleared between the cases, so both counters run on through the loop
  // and each wait asks for a dialog newer than the last.
  size_t dialogs = 0;
  size_t messages = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CLWAgent* step = Start(1, GuiId());
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, ++dialogs,
                                    CLWPA_3DCalibDevSel::kInteractionCalibSet));
    lw::SLWUMA_ModelFileSelInit43 init{};
    init.firstKind = 1;
    std::snprintf(init.firstPath, sizeof init.firstPath, "%s", c.path.c_str());
    ChangeInit(0, 43, init);
    FrontendWrites(LW_NOTIFY_NEXT);
    if (c.message != 0) {
      ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, ++messages, 40));
      EXPECT_EQ(SessionCommand().code, c.message);
      FrontendWrites(LW_NOTIFY_ABORT);
      EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
    } else {
      EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
    }
    // The path is in the session even when the check refused it and the step was aborted: the
    // change is stored when it is made, the check only comes with Next.
    EXPECT_STREQ(TreatParam().firstPath, c.path.c_str());
    EXPECT_EQ(TreatParam().firstKind, 1);
    // The finished step is stopped before the session's log is emptied, so it can add nothing to
    // the log the next case starts with.
    session->processAgents.StopAll(kWait);
    session->log.Clear();
  }
  std::filesystem::remove_all(folder);
}

// The model's options are corrected into their ranges; a view option out of range is neither
// kept nor told to the session, a valid one is both; Back goes back.
TEST_F(ModelTreatSelTest, TheModelOptionsAndTheViewOption) {
  AddContentSpace("dome");
  CLWAgent* step = Start(2, GuiId());
  ASSERT_NE(step, nullptr);
  constexpr int32_t kDialog = CLWPA_3DCalibDevSel::kInteractionModel;
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kDialog));
  {
    // The dialog is open by now, so the list must already be filled: the step copies the content
    // spaces before it begins the interaction.
    SLWDataSetHold hold(sessionSet, false, frontend.get(), kWait);
    ASSERT_EQ(sessionSet->contentSpaces.entries.count, 1);
    EXPECT_STREQ(sessionSet->contentSpaces.entries[0].name, "dome");
  }
  lw::SLWUMA_ModelFileSelInit44 model{};
  // Each number lies outside its range: 0xFFFF keeps only its low nine bits, 0x1FF; 3 is raised to
  // 8; -2 and 0 both become 1. The path is stored unchanged.
  std::snprintf(model.secondPath, sizeof model.secondPath, "%s", "dome.obj");
  model.options = 1;
  model.fFlags = 0xFFFF;
  model.atLeast8 = 3;
  model.atLeast1 = -2;
  model.notZero = 0;
  // The bad view option is sent ahead of the model. The test relies on changes being handled in
  // that order: once the corrected model is seen, the option has been dealt with too, and the
  // checks that it was neither kept nor told are not made too early.
  ChangeInit(1, 45, int32_t{5});
  ChangeInit(0, 44, model);
  // The front end is told to read the corrected options.
  ASSERT_TRUE(
      WaitForStored(kDialog, 0, [&] { return TreatParam().model.maxSmallHoleContourQ == 8; }));
  const lw::SLW3DModelTreatParam stored = TreatParam();
  EXPECT_STREQ(stored.secondPath, "dome.obj");
  EXPECT_EQ(stored.fFlags, 0x1FFu);
  EXPECT_EQ(stored.model.maxSmallHoleContourQ, 8);
  EXPECT_EQ(stored.model.smallHoleDetectAngle, 1);
  EXPECT_EQ(stored.model.smallHoleSearchSz, 1);
  EXPECT_EQ(Channel<int32_t>(kChannelModelMode), 0);
  EXPECT_EQ(SessionMessages(AM_VIEW_OPTION_CHANGED), 0);
  ChangeInit(1, 45, int32_t{2});
  // The session's message is awaited before the value is read, so the step has to store the option
  // before it tells the session.
  ASSERT_TRUE(session->log.WaitForEntry(
      [](const loop_testing::Handled& e) { return e.code == AM_VIEW_OPTION_CHANGED; }));
  EXPECT_EQ(Channel<int32_t>(kChannelModelMode), 2);
  FrontendWrites(LW_NOTIFY_BACK);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
}

// No space is added here, and TearDown removes "dome" after each test, so the list is empty
// whatever ran before. The step must fail rather than open a dialog with nothing to choose from.
TEST_F(ModelTreatSelTest, WithoutContentSpacesTheModelSelectionFails) {
  CLWAgent* step = Start(2, GuiId());
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
