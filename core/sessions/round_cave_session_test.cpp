// The round-cave calibration on real threads: a recording IDLE, the real resource and calibration
// stores, the real GUI relays and the real round-cave steps, a stand-in device selection and a
// stand-in display output. The front end enters the geometry and the adjustment through the
// steps' dialogs; the session stores them as the display's compound and keeps them in the
// round-cave file. The file's writer and reader on their own.
#include "core/sessions/round_cave_session.h"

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
#include "core/sessions/calib_session_test_support.h"
#include "core/sessions/round_cave_file.h"
#include "core/steps/round_cave_steps.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// A record whose values all print exactly with six decimals.
lw::SLWRoundCaveRecord Entered() {
  // The fractions are halves, quarters, eighths and sixteenths, which a float holds exactly, so a
  // trip through the file's text gives back the same bits.
  lw::SLWRoundCaveRecord r;
  lw::RoundCaveDefaults(&r);
  r.geometry.Radius = 3500.5f;
  r.geometry.HeightCenter85 = 2500.0f;
  r.geometry.Height85 = 2200.25f;
  r.geometry.ChordWidth = 4000.0f;
  r.geometry.Angle = -12.5f;
  r.geometry.AxisY = 1400.0f;
  r.geometry.ProjectorY = 250.0f;
  r.geometry.ProjectorZ = 5200.0f;
  r.geometry.TrackerPort = 901;
  r.geometry.RightEye = 1;
  r.geometry.DefaultX = 100.0f;
  r.geometry.DefaultY = 1650.0f;
  r.geometry.DefaultZ = -300.0f;
  // Differs from the default 0, so a test can tell a value read from the file from one left at its
  // default.
  r.geometry.Portrait = 1;
  r.adjust.HPos = 0.25f;
  r.adjust.VTrapezoid = -0.5f;
  r.adjust.Rotation = 0.125f;
  r.adjust.Blacklevel = 0.0625f;
  r.adjust.LeftEdge = 0.5f;
  return r;
}

bool Same(const lw::SLWRoundCaveRecord& a, const lw::SLWRoundCaveRecord& b) {
  // Compares bytes, so a difference in the last bit of one float is enough to make two records
  // unequal.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class TempFile {
 public:
  TempFile() {
    char pattern[] = "/tmp/lw_roundcave_XXXXXX";
    // mkstemp creates the file, so it exists but is empty until something is written. A session
    // started on it reads no record and begins with the defaults.
    const int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    path = pattern;
  }
  ~TempFile() {
    std::remove(path.c_str());
    // remove just fails on a missing file, so neither path needs a check first.
    std::remove((path + ".tmp").c_str());
  }
  void Write(const std::string& text) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  std::string Read() const {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty text as an empty one; the callers'
    // comparisons then fail on the content.
    if (file == nullptr) return text;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
  }
  std::string path;
};

TEST(RoundCaveFile, TheWrittenFileReadsBackAndCarriesTheDerivedView) {
  TempFile file;
  const lw::SLWRoundCaveRecord written = Entered();
  ASSERT_EQ(lw::WriteRoundCaveFile(file.path.c_str(), written), 1);
  const std::string text = file.Read();
  // rfind with position 0 looks only at the start of the text, so this checks a prefix. Name and
  // value are separated by a tab and lines end in CR LF.
  EXPECT_EQ(text.rfind("Radius\t3500.500000\r\nHeightCenter85\t2500.000000\r\n", 0), 0u);
  // The derived view follows directly after Portrait, the last value of the record.
  EXPECT_NE(text.find("\r\nPortrait\t1\r\nLT\t["), std::string::npos);
  EXPECT_NE(text.find("\r\nangleBottom\t"), std::string::npos);
  lw::SLWRoundCaveRecord read;
  ASSERT_EQ(lw::ReadRoundCaveFile(file.path.c_str(), &read), 1);
  // The derived lines after the record do not disturb the reader: all values come back bit for
  // bit.
  EXPECT_TRUE(Same(read, written));
}

TEST(RoundCaveFile, TheViewUsesTheSmallerHeightAndTheChordsDistance) {
  lw::SLWRoundCaveRecord r;
  lw::RoundCaveDefaults(&r);
  // Without an angle the chord lies square to the z axis, so its ends are at x = -900 and 900 and
  // share one z.
  r.geometry.Angle = 0.0f;
  // Radius 3000, chord 1800: the chord lies sqrt(3000^2 - 900^2) from the axis.
  const lw::SLWRoundCaveView v = lw::DeriveRoundCaveView(r);
  // sqrt(9000000 - 810000) is about 2861.8, the z of both corners.
  const double d0 = std::sqrt(3000.0 * 3000.0 - 900.0 * 900.0);
  // 2700 / 0.7 / 2 is about 1928.6, so around the centre 1500 the top lies near 3428.6 and the
  // bottom near -428.6.
  const double halfH = 2700.0 / 0.7 / 2;  // Height85 is the smaller of the two
  EXPECT_NEAR(v.lt[0], -900.0, 1e-3);
  EXPECT_NEAR(v.lt[2], d0, 1e-2);
  EXPECT_NEAR(v.lt[1], 1500.0 + halfH, 1e-2);
  EXPECT_NEAR(v.rb[1], 1500.0 - halfH, 1e-2);
  EXPECT_NEAR(v.aspect, 900.0 / halfH, 1e-5);
  EXPECT_NEAR(v.shiftY, 200.0, 1e-3);
  // 57.29578 turns radians into degrees: the half angle is about 17.46, the whole field about
  // 34.9.
  EXPECT_NEAR(v.fovH, 2 * 57.29578 * std::atan2(900.0, d0), 1e-3);
  EXPECT_NEAR(v.angleLeft, v.angleRight, 1e-4) << "the eye on the axis sees a symmetric frustum";
}

TEST(RoundCaveFile, DamagedFilesLeaveTheDefaultsAndValuesAreBroughtIntoTheirLimits) {
  TempFile file;
  lw::SLWRoundCaveRecord defaults;
  lw::RoundCaveDefaults(&defaults);
  lw::SLWRoundCaveRecord read;
  // Missing, empty, cut after 27 values, a value that is no number.
  EXPECT_EQ(lw::ReadRoundCaveFile("/nonexistent/roundcave.lwx", &read), -1);
  EXPECT_TRUE(Same(read, defaults));
  std::string text = lw::RoundCaveFileText(Entered());
  // Keeps the text in front of the given name. LeftEdge is the 28th value, so cutting there leaves
  // 27, one too few.
  const auto cut = [&](const char* before) { return text.substr(0, text.find(before)); };
  // The nan case replaces just the first line and keeps the rest whole, so the single bad value is
  // what makes the read fail. The size in the failure message tells the cases apart; the empty
  // text shows 0.
  for (const std::string& damaged :
       {std::string(), cut("LeftEdge"),
        std::string("Radius\tnan\r\n") + text.substr(text.find("\r\n") + 2),
        std::string("Radius\t\x01\x02\r\n")}) {
    file.Write(damaged);
    EXPECT_EQ(lw::ReadRoundCaveFile(file.path.c_str(), &read), -1) << damaged.size();
    EXPECT_TRUE(Same(read, defaults));
  }
  // 28 values (no portrait word) are enough; the adjustment and geometry come back within
  // their limits.
  lw::SLWRoundCaveRecord wild = Entered();
  // Each of the three lies outside its range: 90000 comes back as 20000, 7 as 1 and -2 as 0. An
  // edge ends at 0, while other adjustments may be negative, as VTrapezoid's -0.5 shows in the
  // round trip.
  wild.geometry.Radius = 90000.0f;
  wild.adjust.HPos = 7.0f;
  wild.adjust.RightEdge = -2.0f;
  text = lw::RoundCaveFileText(wild);
  // Cutting at Portrait drops the derived view too, so the reader needs neither. The record had
  // Portrait 1, so the 0 found below can come only from the defaults.
  file.Write(text.substr(0, text.find("Portrait")));
  ASSERT_EQ(lw::ReadRoundCaveFile(file.path.c_str(), &read), 1);
  EXPECT_EQ(read.geometry.Radius, 20000.0f);
  EXPECT_EQ(read.adjust.HPos, 1.0f);
  EXPECT_EQ(read.adjust.RightEdge, 0.0f);
  EXPECT_EQ(read.geometry.Portrait, 0) << "the default where the file stops";
}

class RoundCaveSessionTest : public CalibSessionTest {
 protected:
  // Both step classes are registered under their names before a test starts a session, so that the
  // session's steps can be created by name.
  void SetUp() override {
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
    // The base is torn down first, so the step classes are still registered while it ends what the
    // test left running.
    CalibSessionTest::TearDown();
    UnregisterAgentClass("CLWPA_CalibRoundCaveMeasure");
    UnregisterAgentClass("CLWPA_CalibRoundCaveAdjust");
  }
  void StartSession(int32_t runFlags, const lw::SLWRoundCaveRecord* preset = nullptr) {
    CLWSAP_RoundCaveCalib param;
    param.fRunFlags = runFlags;
    param.tOutputMode = 2;
    // The callback gets the session as made, because the session member is assigned only after
    // StartSessionAgent returns. File name and preset are set there, in time for the activation
    // that chooses between file and record.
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
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, type, &ranges, sizeof ranges), 1);
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, sizeof values, &values), 1);
    CLWDataSet* gui = nullptr;
    // The relay is looked up by name in the registry, the way a separate front end reaches it.
    ASSERT_EQ(runtime.dataSetRegistry.FindByName(session->agentGui->name, &gui, kWait, nullptr), 1);
    SLWDataSetHold hold(gui, true, frontend.get(), kWait);
    // The access only points to the block, so the block has to live until the write is done and is
    // freed last.
    SLWGuiMemberAccess access{0, &block, kOriginFrontend};
    EXPECT_EQ(gui->WriteLocked(frontend.get(), kChannelGuiMember, &access), 1);
    const int32_t open = LW_NOTIFY_OPEN;
    // The member is written before the open notice and under the same hold, so whoever reacts to
    // the notice finds the new values.
    gui->WriteLocked(frontend.get(), kChannelGuiNotify, &open);
    hold.Unlock(true);
    block.Free();
  }
  lw::SLWRoundCaveRecord StoredRecord() {
    // The entry read below is a pointer into the store, so the record is converted while the hold
    // lasts and returned by value.
    SLWDataSetHold hold(compounds, false, frontend.get(), kWait);
    SLWCalibEntryAccess entry;
    entry.index = 0;
    // Starts zeroed, so a failed read returns a blank record rather than leftover values.
    lw::SLWRoundCaveRecord inside{};
    EXPECT_EQ(compounds->ReadLocked(frontend.get(), kChannelCalibEntryAddress, &entry), 1);
    if (entry.pRecord != nullptr) EXPECT_TRUE(RoundCaveOfCalib(*entry.pRecord, &inside));
    return inside;
  }

  TempFile file;
  CLWSA_RoundCaveCalib* session = nullptr;
};

TEST_F(RoundCaveSessionTest, TheEnteredGeometryAndAdjustmentBecomeTheCompoundAndTheFile) {
  StartSession(kRunFrontend | kRunInteractive);
  const lw::SLWRoundCaveRecord entered = Entered();
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  // The values go in before NEXT, which ends the dialog; the wait above makes sure that the dialog
  // is open.
  Enter(CLWPA_CalibRoundCaveMeasure::kCtrlType, entered.geometry);
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveAdjust::kInteraction));
  // The measured geometry was stored before the adjustment began, and written to the file.
  ASSERT_EQ(Stored().size(), 1u);
  lw::SLWRoundCaveRecord measured = StoredRecord();
  // Pairing each geometry with an empty adjustment limits the comparison to the geometry, as the
  // adjustment has not been entered yet.
  EXPECT_TRUE(Same({measured.geometry, {}}, {entered.geometry, {}}));
  lw::SLWRoundCaveRecord fromFile;
  ASSERT_EQ(lw::ReadRoundCaveFile(file.path.c_str(), &fromFile), 1);
  EXPECT_EQ(fromFile.geometry.Radius, entered.geometry.Radius);
  Enter(CLWPA_CalibRoundCaveAdjust::kCtrlType, entered.adjust);
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  // The final message, then the front end closes the session's dialog: a normal end.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionMessage));
  EXPECT_EQ(ReadOwn<SLWCommandPair>(kChannelCommandCode).code, 11);
  // The closing message is answered on agentGuiStd, a different relay from the agentGui the two
  // steps use.
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  const std::vector<lw::SLWCalibCompound> stored = Stored();
  ASSERT_EQ(stored.size(), 1u) << "the adjustment replaced the display's compound";
  EXPECT_EQ(stored[0].MethDesc.tCorrGeom, 4);
  EXPECT_EQ(stored[0].MethDesc.tCorrColor, 3);
  EXPECT_EQ(stored[0].CamInfo.resID, kRoundCaveNoCamera);
  EXPECT_TRUE(Same(StoredRecord(), entered));
  // The session is removed before the file is read again, because the final write happens as it
  // ends.
  RemoveSession();
  ASSERT_EQ(lw::ReadRoundCaveFile(file.path.c_str(), &fromFile), 1);
  EXPECT_TRUE(Same(fromFile, entered)) << "written again as the session ended";
}

TEST_F(RoundCaveSessionTest, ActivationTakesTheFileUnlessTheRecordWasSetBefore) {
  const lw::SLWRoundCaveRecord entered = Entered();
  ASSERT_EQ(lw::WriteRoundCaveFile(file.path.c_str(), entered), 1);
  StartSession(kRunFrontend | kRunInteractive);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  EXPECT_TRUE(Same(ReadOwn<lw::SLWRoundCaveRecord>(kChannelRoundCave), entered));
  RemoveSession();
  lw::SLWRoundCaveRecord preset;
  // The preset differs from the file's record in its radius (4321 against 3500.5), among other
  // values, so the check below shows which of the two was taken.
  lw::RoundCaveDefaults(&preset);
  preset.geometry.Radius = 4321.0f;
  StartSession(kRunFrontend | kRunInteractive, &preset);
  // The log still holds the first session's message, so the second session's measurement is the
  // 2nd.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  EXPECT_TRUE(Same(ReadOwn<lw::SLWRoundCaveRecord>(kChannelRoundCave), preset));
}

TEST_F(RoundCaveSessionTest, WithoutInteractiveStepsTheMeasurementFailsAndMessage6Shows) {
  // Without kRunInteractive the measurement cannot ask for its values; the session goes straight
  // to its message and stores no compound.
  StartSession(kRunFrontend);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionMessage));
  EXPECT_EQ(ReadOwn<SLWCommandPair>(kChannelCommandCode).code, 6);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(RoundCaveSessionTest, BackFromTheAdjustmentMeasuresAgain) {
  StartSession(kRunFrontend | kRunInteractive);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  // NEXT without entered values accepts the geometry as it stands, which is enough to reach the
  // adjustment.
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveAdjust::kInteraction));
  Answer(session->agentGui, LW_NOTIFY_BACK);
  // Waiting for the 2nd begin matters: the first measurement's message is already in the log and
  // would satisfy a count of 1.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 2,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  EXPECT_EQ(session->LoadStep(), 3);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
