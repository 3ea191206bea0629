// The 3D-model calibration on real threads: a recording IDLE, the real resource store, the core's
// marker table and device store, stand-in display outputs and camera, and stand-in steps
// registered under the step classes' names (the device selection leaves the choice a test gives,
// the marker measurement a pose for every camera). The camera modes store each camera's pose and
// write the devices file; the projector mode runs brightness and intrinsics per display.
#include "core/sessions/model/model_calib_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/scheduler_params.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_service.h"
#include "core/imaging/records/calib_set_queries.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/records/pose_record.h"
#include "core/sessions/frame/calib_session_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

const char* const kModelStepClasses[] = {"CLWPA_3DCalibDevSel", "CLWPA_CalibDevConc",
                                         "CLWPA_3DModelMeasure", "CLWPA_AutoBright",
                                         "CLWPA_IntrinsicPrjCalib"};

// What the stand-in device selection chooses (positions in the session's lists) and what the
// stand-in measurement saw of each camera record it was given.
struct ModelScript {
  // The defaults describe the smallest run: the first camera, the first display, and markers 1 to
  // 4 in marker-run mode. A test changes what it needs before Start, because the steps read these
  // members from their own threads.
  std::vector<int> cameras{0};
  std::vector<int> displays{0};
  lw::SLW3DCalibSetup selection{0, 1, 4};
  struct Seen {
    int32_t id, points, topology;
    float firstZ;
    int32_t captureMode;
  };
  // Grows by one entry per camera record and measurement, not per measurement: two cameras
  // measured in turn leave four entries, the first two from the first measurement.
  std::vector<Seen> measured;
};
ModelScript* gModel = nullptr;

// Plays the user's part in the selection. The channels hand out addresses of the session's lists,
// so the marks are set in place and the write lock must be held until the last one. If either list
// is absent, nothing is chosen and the setup channel keeps its old value.
void SelectInLists(CLWDataSet* session, CLWAgent* step) {
  SLWDataSetHold hold(session, true, step, kWait);
  lw::SLWSessionDeviceArray* displays = nullptr;
  lw::SLWSessionOutputArray* cameras = nullptr;
  session->ReadLocked(step, kChannelDeviceEntriesAddress, &displays);
  session->ReadLocked(step, kChannelOutputEntriesAddress, &cameras);
  if (displays == nullptr || cameras == nullptr) return;
  for (int i : gModel->displays) {
    // A position past the end is passed over, so a script may name more devices than the session
    // lists.
    if (i < displays->count) (*displays)[i].iWord1 = 1;
  }
  for (int i : gModel->cameras) {
    if (i < cameras->count) (*cameras)[i].iWords[session_devices::kCameraSelected] = 1;
  }
  // The setup goes out under the same lock as the marks, so the session cannot read a new mode
  // together with an old choice of devices.
  session->WriteLocked(step, kChannelModeSize, &gModel->selection);
}

// The measurement: what the camera records hold, then a pose for each.
void MeasureCameras(CLWDataSet* session, CLWAgent* step) {
  // The lock is taken for writing although much of the work is reading, because the poses below go
  // straight into the session's records.
  SLWDataSetHold hold(session, true, step, kWait);
  lw::SLW3DMeasureList* store = nullptr;
  session->ReadLocked(step, kChannel3DMeasureListAddress, &store);
  if (store == nullptr) return;
  for (lw::SLW3DMeasureRecord* r = store->records.head; r != nullptr; r = r->next) {
    if (r->kind != 2) continue;
    const lw::SLWWarpGrid& grid = r->grid;
    // Recorded before the pose is written, so the entry shows what the session prepared. A depth
    // of -1 stands for a record without points.
    gModel->measured.push_back({r->id, grid.points.count, grid.tPtTopo,
                                grid.points.count > 0 ? grid.points.data[0].Texture.Z : -1.0f,
                                r->device.iMode});
    lw::SLWPoseRecord pose;
    // The pose is made for the same image size that HasPose asks for; with another size the stored
    // pose would not be the one looked up.
    lw::SLWPoseRecord::InitDefault(&pose, kCameraW, kCameraH);
    std::memcpy(r->pose, &pose, sizeof pose);
  }
}

// One class serves all five step names and tells them apart by its agent name at run time. The
// constructor and destructor keep the live count of the test support in balance.
class ModelStep : public CLWStepAgent {
 public:
  ModelStep() : CLWStepAgent(30) { ++gLiveSteps; }
  ~ModelStep() override { --gLiveSteps; }
  static CLWAgent* Make() { return new ModelStep; }
  int OnCreate(CLWParam*) override {
    BeginCycles();
    return 1;
  }

 protected:
  int OnCycle(int* error) override {
    // An agent name that continues after a known name is cut back to that name, so the script
    // counts its runs together. None of the five names is the start of another, so the order of
    // the list does not matter.
    std::string base = name;
    for (const char* known : {"PA_CALIBDEVSEL_3DC", "PA_DEVCONC_3DC", "PA_GEOMETRICS_3DC",
                              "PA_AUTOBRIGHT_3DC", "PA_INTRINSICCALIB_3DC"}) {
      if (base.rfind(known, 0) == 0) base = known;
    }
    // Taken once per cycle, as this uses up one scripted outcome. Once a step's list has run out
    // it succeeds, which the route table relies on: one scripted "back" is followed by ordinary
    // runs.
    const int32_t outcome = gScript->Take(base);
    // The lists are touched on success alone. A selection scripted to fail leaves no choice
    // behind, and a failed measurement leaves no pose to store.
    if (outcome == 0 && base == "PA_CALIBDEVSEL_3DC") SelectInLists(gScript->session, this);
    if (outcome == 0 && base == "PA_GEOMETRICS_3DC") MeasureCameras(gScript->session, this);
    if (outcome == 0) return 0;
    *error = outcome;
    return -1;
  }
};

class ModelCalibSessionTest : public CalibSessionTest {
 protected:
  // The base fixture comes first because the resource store, the idle agent and the runtime used
  // here are its members. The steps must be registered before any session starts, since the
  // session creates them by class name.
  void SetUp() override {
    CalibSessionTest::SetUp();
    gModel = &model;
    int error = 0;
    for (const char* step : kModelStepClasses) {
      // Frees the name first, in case a class is already registered under it.
      UnregisterAgentClass(step);
      ASSERT_EQ(RegisterAgentConstructor(step, &ModelStep::Make, nullptr, &error), 1) << step;
    }
    FillCameras(2);
    {
      SLWDataSetHold hold(resources, false, idle, kWait);
      SLWDeviceInfoArray cameras;
      ASSERT_EQ(resources->ReadLocked(idle, kChannelCaptureResources, &cameras), 1);
      ASSERT_EQ(cameras.count, 2);
      // The number is read back from the store, not assumed, because custom resources are keyed by
      // it.
      camera = cameras[0].resID;
    }
    char pattern[] = "/tmp/model_calib_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The slash at the end is needed: the tests append file names to this string directly.
    folder = std::string(pattern) + "/";
    // The devices file is expected in this folder, so each test writes to a directory of its own
    // that TearDown deletes.
    std::snprintf(runtime.frontend.hostFolder, sizeof runtime.frontend.hostFolder, "%s",
                  folder.c_str());
    DefineMarkers(1, 6);
  }
  void TearDown() override {
    RemoveSession();
    CalibSessionTest::TearDown();
    for (const char* step : kModelStepClasses) UnregisterAgentClass(step);
    runtime.frontend.markers.Release();
    std::filesystem::remove_all(folder);
    gModel = nullptr;
  }
  // Replaces the whole table, so a test can call it again after SetUp. The depth encodes the id:
  // marker 2 lies at (200, 50, 20), and a depth of 20 in a record therefore shows that marker 2's
  // position was used.
  void DefineMarkers(int32_t first, int32_t last) {
    runtime.frontend.markers.Release();
    for (int32_t id = first; id <= last; ++id) {
      lw::SLW3DMarker m;
      m.id = id;
      m.x = static_cast<float>(100 * id);
      m.y = 50.0f;
      m.z = static_cast<float>(10 * id);
      ASSERT_EQ(runtime.frontend.markers.markers.PushBack(m), 1);
    }
  }
  // Cameras named Cam0, Cam1, .. (the names their store records and marker files take); named
  // false: the device entries carry their path alone, without a display name.
  void FillCameras(int count, bool named = true) {
    SLWDataSetHold hold(resources, true, idle, kWait);
    SLWCaptureResourceList cameras;
    for (int i = 0; i < count; ++i) {
      auto* camera = new SLWCaptureResource();
      // One digit is appended by character arithmetic, so this holds for up to ten cameras.
      const std::u16string name = u"Cam" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      // Copies the characters without a terminator, 8 bytes for "Cam0", and relies on the fresh
      // resource's array being zero behind them.
      std::memcpy(camera->plain.devicePath, name.data(), name.size() * 2);
      if (named) {
        std::memcpy(camera->plain.displayName, name.data(), name.size() * 2);
        std::memcpy(camera->plain.name, name.data(), name.size() * 2);
      }
      camera->plain.bPresent = 1;
      camera->plain.tDevClass = 2;
      cameras.PushBack(camera);
    }
    // Writing the channel replaces the camera list, so a later call in a test body overrides the
    // two cameras of SetUp.
    ASSERT_EQ(resources->WriteLocked(idle, kChannelCaptureResources, &cameras), 1);
  }
  // A marker file of observations of these marker ids for the camera of that name.
  void WriteMarkerFile(const char* camera, std::initializer_list<int32_t> ids) {
    lw::SLW3DMeasureRecord record;
    record.id = 0;
    record.kind = 2;
    std::snprintf(record.name, sizeof record.name, "%s", camera);
    ASSERT_EQ(record.grid.points.Resize(static_cast<int32_t>(ids.size())), 1);
    int32_t i = 0;
    for (int32_t id : ids) {
      lw::SLWGridEntry& e = record.grid.points.data[i++];
      lw::InitGridEntry(&e);
      e.fPos = id;
      // The coordinates are deliberately useless. A test that later finds a real position in the
      // record knows that the session took it from the marker table and not from this file.
      e.Texture = {-1.0f, -1.0f, -1.0f};
    }
    record.grid.tPtTopo = lw::kGridTopoMarkers;
    ASSERT_EQ(lw::SLW3DMeasureRecord::WriteGridFile(&record, folder.c_str()), 1);
  }
  void Start(int32_t flags) {
    CLWSAP_3DModelCalib param;
    param.fRunFlags = flags;
    param.tOutputMode = 2;
    session = StartSessionAgent<CLWSA_3DModelCalib>(
        &param,
        [this](CLWSA_3DModelCalib* made) {
          script.session = made->pOwnDs;
          made->markerFolder = folder;
        },
        "SA_3DMODELCALIB");
    ASSERT_NE(session, nullptr);
  }
  // Must give the same names as FillCameras, since poses and marker files are found by them.
  std::string CameraName(int i) { return "Cam" + std::to_string(i); }
  // Where a run that did not end stands: its step, its error and the message it shows.
  std::string Where() {
    const auto shown = ReadOwn<SLWCommandPair>(kChannelCommandCode);
    return "step " + std::to_string(session->LoadStep()) + " exit " +
           std::to_string(session->exitCode) + " message " + std::to_string(shown.code) + "/" +
           std::to_string(shown.kind);
  }
  // Demands both that a pose is found for this name and image size and that it is valid, so an
  // empty record does not count as a result.
  bool HasPose(const std::string& camera) {
    lw::SLWPoseRecord pose{};
    int err = 0;
    return runtime.frontend.GetDevicePose(&pose, 2, kCameraW, kCameraH, camera.c_str(), nullptr,
                                          &err, kWait) == 1 &&
           lw::SLWPoseRecord::IsValid(&pose) == 1;
  }

  ModelScript model;
  int32_t camera = -1;  // the first camera's resource number
  std::string folder;
  CLWSA_3DModelCalib* session = nullptr;
  static constexpr int32_t kInteractive = kRunInteractive;
};

// Compares the constructor as well as the name, so another class registered under this name would
// fail the test.
TEST(ModelCalibSessionSetup, TheRootSchedulersSessionClassesIncludeThe3DModelCalibration) {
  ASSERT_EQ(RegisterSessionClasses(), 1);
  SLWAgentClass registered{};
  ASSERT_TRUE(FindAgentClass("CLWSA_3DModelCalib", &registered));
  EXPECT_EQ(registered.construct, &CLWSA_3DModelCalib::Make);
}

TEST_F(ModelCalibSessionTest, ACoreWithoutMarkersCannotCreateTheSession) {
  runtime.frontend.markers.Release();
  CLWSAP_3DModelCalib param;
  param.fRunFlags = kInteractive;
  auto made = std::make_unique<CLWSA_3DModelCalib>();
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_3DMODELCALIB", kWait));
  // Create is called directly, without a scheduler: the refusal has to come from creation itself,
  // before any step runs, and its code is returned in the parameter block.
  EXPECT_NE(made->Create(&param), 1);
  EXPECT_EQ(param.error, 81);
}

TEST_F(ModelCalibSessionTest, EachSelectedCameraIsMeasuredAndItsPoseStoredWithTheDevicesFile) {
  model.cameras = {0, 1};
  model.selection = {CLWSA_3DModelCalib::kModeAllMarkers, 1, 6};
  Start(kInteractive);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
  EXPECT_EQ(script.Runs("PA_CALIBDEVSEL_3DC"), 1);
  // Concordance and measurement lie inside the camera loop and run once per camera, while the
  // selection before the loop runs once for both.
  EXPECT_EQ(script.Runs("PA_DEVCONC_3DC"), 2);
  EXPECT_EQ(script.Runs("PA_GEOMETRICS_3DC"), 2);
  EXPECT_EQ(script.Runs("PA_AUTOBRIGHT_3DC"), 0);
  // Mode 1 opens no display output before the camera loop.
  EXPECT_TRUE(session->vDisplays.empty());
  EXPECT_TRUE(HasPose(CameraName(0)));
  EXPECT_TRUE(HasPose(CameraName(1)));
  // The file is written after at least one pose was stored, so its presence also shows that the
  // store step went through to its end.
  EXPECT_TRUE(std::filesystem::exists(folder + "LWDevices.ini"));
}

TEST_F(ModelCalibSessionTest, ACameraWithoutADisplayNameIsStoredUnderItsDevicePath) {
  // Replaces the two named cameras of SetUp with a single one that has a path and no names.
  FillCameras(1, false);
  model.cameras = {0};
  model.selection = {CLWSA_3DModelCalib::kModeAllMarkers, 1, 6};
  Start(kInteractive);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
  ASSERT_EQ(session->vCameras.size(), 1u);
  EXPECT_EQ(std::string(session->vCameras.front().name), CameraName(0));
  // The pose is where a later calibration looks for it (by the description, else the path).
  EXPECT_TRUE(HasPose(CameraName(0)));
  EXPECT_TRUE(std::filesystem::exists(folder + "LWDevices.ini"));
}

TEST_F(ModelCalibSessionTest, AMarkerFileWithMissingMarkersIsResetAndACompleteOneKept) {
  // Markers 1..6, the run 2..5: Cam0 observed all four, Cam1 missed marker 5.
  WriteMarkerFile("Cam0", {2, 3, 4, 5});
  WriteMarkerFile("Cam1", {2, 3, 4});
  model.cameras = {0, 1};
  model.selection = {CLWSA_3DModelCalib::kModeMarkerRun, 2, 4};
  Start(kInteractive);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
  // Both records as the first measurement found them (each measurement sees every camera).
  ASSERT_EQ(model.measured.size(), 4u);
  // Entry 0 is Cam0 and entry 1 is Cam1, both from the first measurement; entries 2 and 3 come
  // from the second.
  EXPECT_EQ(model.measured[0].points, 4);
  EXPECT_EQ(model.measured[0].topology, lw::kGridTopoMarkers);
  EXPECT_FLOAT_EQ(model.measured[0].firstZ, 20.0f);  // marker 2's position
  // The incomplete file is not used in part: its three observations are dropped and the
  // measurement starts from an empty grid.
  EXPECT_EQ(model.measured[1].points, 0);
  EXPECT_EQ(model.measured[1].topology, 7);
}

TEST_F(ModelCalibSessionTest, ACameraMetForTheFirstTimeTakesTheCaptureSettingsOfItsResource) {
  auto* service = AddShared<CLWDS_GUIService>(kGuiServiceName);
  {
    SLWDataSetHold hold(service, true, idle, kWait);
    SLWCustomResourceList* custom = nullptr;
    ASSERT_EQ(service->ReadLocked(idle, kChannelCustomResourcesAddress, &custom), 1);
    int32_t index = -1;
    ASSERT_EQ(custom->FindOrAdd(0, &index, camera), 1);
    // These are the two members StoreResults fills as well: the settings, and the bit 0x2 set
    // along with them. The mode 3 is what the measurement must later find in the camera's record.
    custom->vEntries[index].info.iMode = 3;
    custom->vEntries[index].fParam |= 0x2;
  }
  model.selection = {CLWSA_3DModelCalib::kModeAllMarkers, 1, 6};
  Start(kInteractive);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
  ASSERT_EQ(model.measured.size(), 1u);
  EXPECT_EQ(model.measured[0].captureMode, 3);
}

TEST_F(ModelCalibSessionTest, ARunShorterThanFourMarkersReturnsToTheDeviceSelection) {
  DefineMarkers(1, 10);
  // A run of four from marker 9 would need 9 to 12, but the table ends at 10, which leaves two
  // markers.
  model.selection = {CLWSA_3DModelCalib::kModeMarkerRun, 9, 4};
  // The first selection succeeds and is turned down by the session. The second one aborts, as the
  // same short run would otherwise be chosen again and again.
  script.outcomes["PA_CALIBDEVSEL_3DC"] = {0, kErrStepAborted};
  Start(kInteractive);
  EXPECT_EQ(WaitForEnd(), kReportSchedulerFailed) << Where();
  EXPECT_EQ(script.Runs("PA_CALIBDEVSEL_3DC"), 2);
  EXPECT_EQ(script.Runs("PA_GEOMETRICS_3DC"), 0);
}

TEST_F(ModelCalibSessionTest, ANonInteractiveSessionWithoutChoiceEndsWithoutMeasuring) {
  // Without flags there is nobody to choose devices. The session must fail before it launches even
  // the selection, which the zero counts confirm.
  Start(0);
  EXPECT_EQ(WaitForEnd(), kReportSchedulerFailed) << Where();
  EXPECT_EQ(script.Runs("PA_CALIBDEVSEL_3DC"), 0);
  EXPECT_EQ(script.Runs("PA_GEOMETRICS_3DC"), 0);
}

// Where the ends of the step agents lead: back to an earlier step, or the error dialog with its
// code, which the session shows until the user closes the session's dialog.
struct ModelRoute {
  const char* what;
  // Outcomes by step name, used up in order; a step that is not named succeeds each time.
  std::map<std::string, std::vector<int32_t>> outcomes;
  // Run counts expected at the end. Steps left out of the map are not checked.
  std::map<std::string, int> runs;
  int32_t message;  // the code shown, -1 for a run to its end
};

// The counts assume two cameras. One "back" from the measurement gives concordance and measurement
// twice for the first camera and once for the second, so 3 each. A lost agent restarts at the
// selection: one measurement lost plus two good ones makes 3, with 2 selections.
const ModelRoute kModelRoutes[] = {
    {"the measurement fails", {{"PA_GEOMETRICS_3DC", {13}}}, {{"PA_GEOMETRICS_3DC", 1}}, 6},
    {"back from the measurement repeats the concordance",
     {{"PA_GEOMETRICS_3DC", {kErrStepBack}}},
     {{"PA_DEVCONC_3DC", 3}, {"PA_GEOMETRICS_3DC", 3}},
     -1},
    {"a lost agent in the measurement returns to the selection",
     {{"PA_GEOMETRICS_3DC", {kErrStepLinkedAgentEnded}}},
     {{"PA_CALIBDEVSEL_3DC", 2}, {"PA_GEOMETRICS_3DC", 3}},
     -1},
    {"back from the concordance returns to the selection",
     {{"PA_DEVCONC_3DC", {kErrStepBack}}},
     {{"PA_CALIBDEVSEL_3DC", 2}, {"PA_GEOMETRICS_3DC", 2}},
     -1},
    {"the concordance fails", {{"PA_DEVCONC_3DC", {13}}}, {{"PA_GEOMETRICS_3DC", 0}}, 6},
    {"the selection fails", {{"PA_CALIBDEVSEL_3DC", {13}}}, {{"PA_DEVCONC_3DC", 0}}, 1},
};

TEST_F(ModelCalibSessionTest, TheEndsOfTheStepAgentsLeadWhereTheStepTableSays) {
  // Counts on across the routes, because the log keeps the messages of earlier ones: the second
  // failing route has to wait for the second message, not find the first again.
  size_t messages = 0;
  model.cameras = {0, 1};
  model.selection = {CLWSA_3DModelCalib::kModeAllMarkers, 1, 6};
  for (const ModelRoute& route : kModelRoutes) {
    SCOPED_TRACE(route.what);
    script.outcomes = route.outcomes;
    script.runs.clear();
    Start(kRunFrontend | kInteractive);
    if (route.message >= 0) {
      ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, ++messages, kInteractionMessage))
          << Where();
      const auto message = ReadOwn<SLWCommandPair>(kChannelCommandCode);
      EXPECT_EQ(message.code, route.message);
      EXPECT_EQ(message.kind, 5);
      // The session waits in its dialog until this answer arrives. After it, even a failed route
      // finishes with the ordinary end report checked below.
      Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
    }
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
    for (const auto& [step, runs] : route.runs) EXPECT_EQ(script.Runs(step), runs) << step;
    // The second camera is the stricter witness: its pose exists only if the loop went through
    // both cameras and the results were stored.
    EXPECT_EQ(HasPose(CameraName(1)), route.message < 0);
    RemoveSession();
    session = nullptr;
    int err = 0;
    // Empties the core's device store, otherwise a pose from one route would satisfy or spoil the
    // check of the next.
    runtime.frontend.ReplaceInputDeviceList(lw::SLWInputDeviceParamList{}, &err, kWait);
  }
}

// Adds what the projector mode needs: a lens stored for the first camera at exactly the image size
// it delivers. The second camera is selected but gets no lens, so a run that tried to prepare it
// would fail.
class ModelProjectorTest : public ModelCalibSessionTest {
 protected:
  void SetUp() override {
    ModelCalibSessionTest::SetUp();
    lw::SLWIntrinsicParameter lens{};
    lens.width = kCameraW;
    lens.height = kCameraH;
    lens.vFocalLength[0] = lens.vFocalLength[1] = 100.0f;
    ASSERT_EQ(runtime.frontend.SetDeviceIntrinsics(lens, "Cam0", 2, nullptr, kWait), 1);
    model.cameras = {0, 1};
    model.displays = {0, 1};
    model.selection = {CLWSA_3DModelCalib::kModeProjectors, 1, 6};
  }
};

TEST_F(ModelProjectorTest, EveryDisplayGetsBrightnessAndIntrinsicsWithTheFirstCameraOnly) {
  // Each flag opens a part of the loop: the manual one lets the second brightness pass run, and
  // the front end one lets the projector intrinsics run.
  Start(kRunFrontend | kRunInteractive | kRunManualFine);
  // The session dialog opens first; the front end's relay answers it itself.
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
  EXPECT_EQ(script.Runs("PA_DEVCONC_3DC"), 1);  // the first display only
  // Two displays with two brightness passes each make 4 passes and 2 intrinsic runs, while the
  // concordance is skipped from the second display on.
  EXPECT_EQ(script.Runs("PA_AUTOBRIGHT_3DC"), 4);
  EXPECT_EQ(script.Runs("PA_INTRINSICCALIB_3DC"), 2);
  EXPECT_EQ(script.Runs("PA_GEOMETRICS_3DC"), 0);
  EXPECT_FALSE(HasPose(CameraName(0)));  // no store step in this mode
}

TEST_F(ModelProjectorTest, RepeatFromTheSecondBrightnessPassRunsTheFirstAgain) {
  // The first pass succeeds and the second ends with 85, which leads back to the first. With one
  // display that makes first, second, first, second: 4 runs, then a single intrinsic run.
  script.outcomes["PA_AUTOBRIGHT_3DC"] = {0, 85};
  model.displays = {0};
  Start(kRunFrontend | kRunInteractive | kRunManualFine);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
  EXPECT_EQ(script.Runs("PA_AUTOBRIGHT_3DC"), 4);
  EXPECT_EQ(script.Runs("PA_INTRINSICCALIB_3DC"), 1);
}

TEST_F(ModelProjectorTest, ACameraWithoutALensForItsImageSizeGoesBackToTheSelection) {
  lw::SLWIntrinsicParameter other{};
  other.width = 2 * kCameraW;
  other.height = 2 * kCameraH;
  other.vFocalLength[0] = other.vFocalLength[1] = 100.0f;
  int err = 0;
  // The lens from SetUp has to go first; it fits the camera's images and would let the preparation
  // succeed.
  ASSERT_EQ(runtime.frontend.ReplaceInputDeviceList(lw::SLWInputDeviceParamList{}, &err, kWait), 1);
  ASSERT_EQ(runtime.frontend.SetDeviceIntrinsics(other, "Cam0", 2, nullptr, kWait), 1);
  // The second selection aborts so that the run ends there; with the same lens the preparation
  // would fail again.
  script.outcomes["PA_CALIBDEVSEL_3DC"] = {0, kErrStepAborted};
  Start(kInteractive);
  EXPECT_EQ(WaitForEnd(), kReportSchedulerFailed) << Where();
  EXPECT_EQ(script.Runs("PA_CALIBDEVSEL_3DC"), 2);
  // The pass reached the display's preparation, not its brightness.
  EXPECT_EQ(script.Runs("PA_DEVCONC_3DC"), 1);
  EXPECT_EQ(script.Runs("PA_AUTOBRIGHT_3DC"), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
