// The single calibration on real threads: a recording IDLE, the real resource and calibration
// stores, the real GUI relays, stand-in step agents registered under the step classes (each ends
// with the code the test chose; the geometry stand-in leaves maps as the geometry step does) and
// stand-in display output and camera agents with the output and camera data sets.
#include "core/sessions/single/single_calib_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_test_support.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/maps/correction_cpu_maps.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/sessions/frame/session_test_support.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

class SingleCalibTest : public CalibSessionTest {
 protected:
  // The defaults give the common case, an own display output and a normal start; tests change only
  // what they are about.
  void StartSession(int32_t runFlags, int32_t outputMode = 2, int32_t startMode = 0) {
    CLWSAP_SingleCalib param;
    param.fRunFlags = runFlags;
    param.tOutputMode = outputMode;
    param.tStartMode = startMode;
    session = StartSessionAgent<CLWSA_SingleCalib>(
        &param, [this](CLWSA_SingleCalib* made) { script.session = made->pOwnDs; });
    ASSERT_NE(session, nullptr);
  }
  void RemoveSession() {
    SessionRuntimeTest::RemoveSession();
    // The base class has removed the agent by now, so the pointer is cleared to keep a later check
    // from using it.
    session = nullptr;
  }
  // The visits of each workflow step, for failure messages.
  std::string Visits() {
    std::string text;
    for (int32_t count : session->stepCounters) text += std::to_string(count) + " ";
    return text;
  }
  CLWSA_SingleCalib* session = nullptr;
};

TEST_F(SingleCalibTest, AWholeRunWithoutFrontEndStoresOneRecordOfTheSelectedDevices) {
  StartSession(0);
  // Printing the exit code and the visits shows at which step a stuck or failed run ended.
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 0);
  // Without the user's steps neither device selection, pre-calibration nor preview ran.
  EXPECT_EQ(script.Runs("PA_CALIBDEVSEL_SC"), 0);
  EXPECT_EQ(script.Runs("PA_CALIBHELPER_SC"), 0);
  EXPECT_EQ(script.Runs("PA_LWCORR_SC"), 0);
  for (const char* step : {"PA_DEVCONC_SC", "PA_AUTOBRIGHT_SC", "PA_THRESHOLD_SC",
                           "PA_GEOMETRICS_SC", "PA_COLOR_SC"}) {
    EXPECT_EQ(script.Runs(step), 1) << step;
  }
  EXPECT_EQ(session->displayRect[2], kDisplayW);
  EXPECT_EQ(session->displayRect[3], kDisplayH);
  // The number starts at -1, so zero or more shows that the store step filled it in.
  ASSERT_GE(session->compoundNumber, 0);
  EXPECT_EQ(Stored().size(), 1u);
  const auto render = ReadOwn<lw::SLWCorrectionRenderParam>(kChannelRenderParam);
  EXPECT_EQ(render.fFeatures, 55u);
  // This value is copied from the method's fDefRenderFeature, while the 55 above is the constant
  // the store step sets.
  EXPECT_EQ(render.fFeaturesAvail, 83u);
  EXPECT_EQ(render.iWord2, 1);
  EXPECT_EQ(render.iCalibSet, session->compoundNumber);
  // The maps were laid out by the camera image and the output rectangle.
  const auto cameraMap = ReadOwn<lw::SLWImageDesc>(ImageSlotChannelNumber(2, 2));
  EXPECT_EQ(cameraMap.Width, kCameraW);
  EXPECT_EQ(cameraMap.tDesired, 4);
  const auto projectorMap = ReadOwn<lw::SLWImageDesc>(ImageSlotChannelNumber(3, 2));
  EXPECT_EQ(projectorMap.Width, kDisplayW);
  // Three planes, not five: the hypothesis conditions in PrepareMaps do not all hold with the
  // default options.
  EXPECT_EQ(projectorMap.tDesired, 3);
  const std::vector<lw::SLWCalibCompound> records = Stored();
  ASSERT_EQ(records.size(), 1u);
  const lw::SLWCalibCompound& stored = records[0];
  EXPECT_EQ(stored.PrjInfo.resID, 0) << "the first usable display by default";
  EXPECT_EQ(stored.CamInfo.resID, 2) << "the first usable camera";
  EXPECT_EQ(stored.MethDesc.tCorrGeom, 2) << "the homography was found";
  EXPECT_EQ(stored.PrjBmp.Width, kDisplayW);
  EXPECT_EQ(stored.CamBmp.tDesired, 4);
  // The record keeps the projector map as its displacement from the homography's mapping: the
  // output composes the two back into the measured map.
  SLWDataSetHold hold(compounds, false, frontend.get(), kWait);
  SLWCalibEntryAccess entry;
  // The index is the input of this read and pRecord its output. The pointer leads into the store,
  // so the hold must last until the checks below are done.
  entry.index = 0;
  ASSERT_EQ(compounds->ReadLocked(frontend.get(), kChannelCalibEntryAddress, &entry), 1);
  ASSERT_NE(entry.pRecord, nullptr);
  const lw::SLWImage& map = entry.pRecord->PrjBmp;
  lw::SLWImage composed;
  ASSERT_TRUE(lw::ComposeSecondMapping(map, lw::SLWImage::GetPlane(&map, 0), nullptr,
                                       entry.pRecord->LoD0Plane, &composed));
  const lw::SLWImageBuffer* out = lw::SLWImage::GetFirstPlane(&composed);
  // Two opposite corners and one point inside are enough to catch a shift, a wrong scale or
  // swapped axes.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kDisplayW / 2, kDisplayH / 3},
                             std::pair{kDisplayW - 1, kDisplayH - 1}}) {
    // Rows are stepped in bytes by BytPerLn, pixels in floats by four, so the cast has to come
    // after the row offset.
    const auto* p =
        reinterpret_cast<const float*>(out->data + size_t(y) * composed.desc.BytPerLn) + 4 * x;
    // The expected map is a straight ramp: at x = kDisplayW / 2 the first value is 0.1 + 0.8 * 0.5
    // = 0.5. The tolerance covers the rounding of splitting and recomposing.
    EXPECT_NEAR(p[0], 0.1f + 0.8f * x / kDisplayW, 1e-4) << x << ", " << y;
    EXPECT_NEAR(p[1], 0.1f + 0.8f * y / kDisplayH, 1e-4) << x << ", " << y;
    EXPECT_EQ(p[2], 1.0f);
  }
}

// A process-interface task of the host in the runtime's interface, as the interface's worker
// leaves it once it has read the host's buffer: one member of control type 49 whose display
// entries name a monitor and a core each.
class SingleCalibTaskTest : public SingleCalibTest {
 protected:
  // The task is taken out of the runtime's interface before the base tears down, so that no later
  // test starts with it.
  void TearDown() override {
    lw::SLWProcessInterface& task = runtime.processInterface;
    task.bConnected = 0;
    task.currentTask = 0;
    task.payload.clear();
    SingleCalibTest::TearDown();
  }
  struct TaskDisplay {
    uint32_t monitor;
    const char* core;
  };
  void PlantTask(const std::vector<TaskDisplay>& displays, const char* hostName) {
    constexpr uint32_t kInit = 284, kEntry = 360;
    // With two displays the member is 284 + 2 * 360 = 1004 bytes, and the payload 1016 with the
    // 12-byte table in front.
    const auto size = static_cast<uint32_t>(kInit + kEntry * displays.size());
    std::vector<uint8_t> payload(12 + size, 0);
    const uint32_t table[3] = {1, size, static_cast<uint32_t>(lw::kIpcMemberOutputRequest)};
    std::memcpy(payload.data(), table, sizeof table);
    for (size_t i = 0; i < displays.size(); ++i) {
      // The second entry of such a payload starts at 12 + 284 + 360 = 656.
      uint8_t* entry = payload.data() + 12 + kInit + kEntry * i;
      std::memcpy(entry, &displays[i].monitor, 4);
      // Only the characters are copied; the zero-filled payload ends the name, which therefore has
      // to stay shorter than the 328 bytes left in the entry.
      std::memcpy(entry + 32, displays[i].core, std::strlen(displays[i].core));
    }
    lw::SLWProcessInterface& task = runtime.processInterface;
    task.payload = std::move(payload);
    task.currentTask = lw::kIpcTaskCalibrateOnePc;
    // Set after the payload and the task number, so the interface does not appear connected while
    // it is half filled.
    task.bConnected = 1;
    std::snprintf(runtime.networkServices.hostName, sizeof runtime.networkServices.hostName, "%s",
                  hostName);
  }
};

constexpr int32_t kFirstMonitor = 11;

TEST_F(SingleCalibTaskTest, StartedByATaskItCalibratesTheDisplayTheTaskListsForThisCore) {
  // Three displays get the monitors 11, 12 and 13. The entry for monitor 99 names this core too
  // but matches no display, so it must be passed over without failing the run.
  FillResources(3, 1, kFirstMonitor);
  // Monitor 12 is the second display; the first is listed for another core only.
  PlantTask({{kFirstMonitor, "HALL-2"}, {kFirstMonitor + 1, "HALL-1"}, {99, "HALL-1"}}, "HALL-1");
  StartSession(0, 2, kStartModeProcessInterface);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 0);
  const std::vector<lw::SLWCalibCompound> records = Stored();
  ASSERT_EQ(records.size(), 1u);
  // Resource ids count from 0, so monitor 12 is display 1.
  EXPECT_EQ(records[0].PrjInfo.resID, 1) << "the display the task named";
  const auto start = ReadOwn<lw::SLWSessionStart>(kChannelSessionStart);
  EXPECT_EQ(start.tOrigin, kStartModeProcessInterface);
  EXPECT_EQ(session->vPiMemberTypes, (std::vector<int32_t>{lw::kIpcMemberOutputRequest}));
}

TEST_F(SingleCalibTaskTest, ACoreWithoutNameTakesEveryListedDisplayAndTheFirstIsCalibrated) {
  FillResources(3, 1, kFirstMonitor);
  // The task names monitor 13 before 12, yet 12 is expected: the order of the session's display
  // list decides, not the order of the task's entries.
  PlantTask({{kFirstMonitor + 2, "HALL-2"}, {kFirstMonitor + 1, "HALL-1"}}, "");
  StartSession(0, 2, kStartModeProcessInterface);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  const std::vector<lw::SLWCalibCompound> records = Stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].PrjInfo.resID, 1) << "the first selected display of the list";
}

TEST_F(SingleCalibTaskTest, ATaskThatNamesNoDisplayOfThisCoreStoresNothing) {
  FillResources(2, 1, kFirstMonitor);
  // Three ways to end with nothing selected: the monitor belongs to another core, monitor 7 is not
  // among the displays, or the task has no entries.
  for (const std::vector<TaskDisplay>& listed :
       {std::vector<TaskDisplay>{{kFirstMonitor, "HALL-2"}},
        std::vector<TaskDisplay>{{7, "HALL-1"}}, std::vector<TaskDisplay>{}}) {
    PlantTask(listed, "HALL-1");
    StartSession(0, 2, kStartModeProcessInterface);
    // The selection is empty: the session fails with its error.
    ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << session->exitCode << " " << Visits();
    // The empty selection is found at step 2, before any device is asked for, and its error
    // becomes the session's exit code.
    EXPECT_EQ(session->exitCode, lw::kErrBadRequest);
    EXPECT_EQ(script.Runs("PA_DEVCONC_SC"), 0) << "no measuring step ran";
    EXPECT_TRUE(Stored().empty());
    // Each round needs a session of its own, since the selection is made from the task that was
    // planted before the start.
    RemoveSession();
  }
}

TEST_F(SingleCalibTest, ACameraNoLongerListedIsStoredUnderThePlaceholderId) {
  // The resources are replaced after the geometry step, with two displays and no camera. The
  // display is still found when the record is built, the camera is not.
  script.afterGeometry = [this] { FillResources(2, 0); };
  StartSession(0);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  const std::vector<lw::SLWCalibCompound> records = Stored();
  ASSERT_EQ(records.size(), 1u);
  const lw::SLWCalibCompound& stored = records[0];
  EXPECT_EQ(stored.PrjInfo.resID, 0);
  EXPECT_EQ(stored.CamInfo.resID, CLWSA_SingleCalib::kMissingCameraId);
}

TEST_F(SingleCalibTest, OutputModeOneMakesNoDisplayOutputSoTheCaptureStartFails) {
  StartSession(kRunFrontend | kRunInteractive, 1);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionMessage));
  // Step 2 lets the run go on without an output, so the failure shows up at step 6. Code 4 instead
  // of 6 proves that the capture start failed and not the concordance agent.
  EXPECT_EQ(ReadOwn<SLWCommandPair>(kChannelCommandCode).code, 4);
  EXPECT_EQ(session->agentDisplay, nullptr);
  EXPECT_EQ(script.Runs("PA_DEVCONC_SC"), 0);
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  // Closing the dialog after a message is a normal end, so the scheduler reports ended and not
  // failed.
  EXPECT_EQ(WaitForEnd(), kReportSchedulerEnded);
  EXPECT_TRUE(Stored().empty());
}

// Where the ends of the step agents lead, with the front end taking part.
struct Route {
  const char* what;
  int32_t flags;
  // The codes are used up run by run, and a run beyond the list ends normally. One kErrStepBack
  // therefore means back once, then success.
  std::map<std::string, std::vector<int32_t>> outcomes;
  std::map<std::string, int> runs;  // the steps whose run counts are checked
  int32_t message;                  // the session message shown, -1 for a run to its end
};

const int32_t kFront = kRunFrontend | kRunInteractive;
// The run counts show the path taken. Back from the threshold goes through step 9, which does
// nothing without the manual flag, so the threshold runs twice and brightness once. A linked agent
// ending at the colour step leads to step 1, so the device selection runs twice.
const Route kRoutes[] = {
    {"a plain interactive run",
     kFront,
     {},
     {{"PA_CALIBDEVSEL_SC", 1},
      {"PA_CALIBHELPER_SC", 1},
      {"PA_AUTOBRIGHT_SC", 1},
      {"PA_LWCORR_SC", 1}},
     -1},
    {"by hand the brightness agent runs a second pass",
     kFront | kRunManualFine,
     {},
     {{"PA_AUTOBRIGHT_SC", 2}, {"PA_THRESHOLD_SC", 1}},
     -1},
    {"the first brightness pass may fail",
     kFront,
     {{"PA_AUTOBRIGHT_SC", {kErrStepAborted}}},
     {{"PA_AUTOBRIGHT_SC", 1}, {"PA_THRESHOLD_SC", 1}},
     -1},
    {"back from the threshold repeats it",
     kFront,
     {{"PA_THRESHOLD_SC", {kErrStepBack}}},
     {{"PA_DEVCONC_SC", 1}, {"PA_AUTOBRIGHT_SC", 1}, {"PA_THRESHOLD_SC", 2}},
     -1},
    {"back from the geometry leads to the concordance",
     kFront,
     {{"PA_GEOMETRICS_SC", {kErrStepBack}}},
     {{"PA_DEVCONC_SC", 2}, {"PA_GEOMETRICS_SC", 2}},
     -1},
    {"back from the geometry by hand leads to the threshold",
     kFront | kRunManualFine,
     {{"PA_GEOMETRICS_SC", {kErrStepBack}}},
     {{"PA_DEVCONC_SC", 1}, {"PA_THRESHOLD_SC", 2}},
     -1},
    {"a linked agent ending restarts the run",
     kFront,
     {{"PA_COLOR_SC", {kErrStepLinkedAgentEnded}}},
     {{"PA_CALIBDEVSEL_SC", 2}, {"PA_COLOR_SC", 2}},
     -1},
    {"back from the preview measures again and replaces the record",
     kFront,
     {{"PA_LWCORR_SC", {kErrStepBack}}},
     {{"PA_DEVCONC_SC", 2}, {"PA_LWCORR_SC", 2}},
     -1},
    {"a failed colour step shows its message",
     kFront,
     {{"PA_COLOR_SC", {kErrStepAborted}}},
     {{"PA_LWCORR_SC", 0}},
     10},
    {"back from the device selection shows its message",
     kFront,
     {{"PA_CALIBDEVSEL_SC", {kErrStepBack}}},
     {{"PA_DEVCONC_SC", 0}},
     3},
};

TEST_F(SingleCalibTest, TheEndsOfTheStepAgentsLeadWhereTheStepTableSays) {
  // The front end's log is not cleared between routes, so the test waits for the next occurrence
  // and counts both kinds of interaction across the whole table.
  size_t standardDialogs = 0;
  size_t messages = 0;
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.what);
    {
      std::lock_guard<std::mutex> lock(script.mutex);
      script.outcomes = route.outcomes;
      script.runs.clear();
    }
    StartSession(route.flags);
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, ++standardDialogs,
                                    kInteractionSessionStandard));
    if (route.message >= 0) {
      // Only routes with a message count here; a run to its end must not move the counter.
      ASSERT_TRUE(
          frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, ++messages, kInteractionMessage));
      const auto message = ReadOwn<SLWCommandPair>(kChannelCommandCode);
      EXPECT_EQ(message.code, route.message);
      EXPECT_EQ(message.kind, 5);
      // The front end closes the session's dialog: the session ends, nothing stored.
      Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
    }
    // Routes with a message end the same way as complete runs; what tells them apart is whether a
    // record was stored.
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    for (const auto& [step, runs] : route.runs) EXPECT_EQ(script.Runs(step), runs) << step;
    if (route.message < 0) {
      const std::vector<lw::SLWCalibCompound> records = Stored();
      // The route back from the preview stores twice, and the count stays 1 because both records
      // carry the display's name.
      ASSERT_EQ(records.size(), 1u) << "a record replaces the display's earlier one";
      EXPECT_EQ(records[0].PrjInfo.resID, 1) << "the second display, as the device selection chose";
    } else {
      EXPECT_TRUE(Stored().empty());
    }
    RemoveSession();
    // Without this the record of one route would still be there for the next, and the routes that
    // expect an empty store would fail.
    ClearRecords();
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
