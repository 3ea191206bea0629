// The direct-render scheduler on real threads: made by its parent, with real display outputs
// that render into a host's lent GL device, real GUI relays and correction agents, and the
// real resource and calibration data sets. Configurations and removals go through the exports.
#include "core/api/requests/direct_renderer.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/registry_test_support.h"
#include "core/agents/scheduler_params.h"
#include "core/api/requests/direct_render_test_support.h"
#include "core/api/requests/gui_relay.h"
#include "core/calibset_xml/dummy_camera_calib.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/display/input_surfaces.h"
#include "core/output/render/device_texture.h"
#include "core/output/render/gl_device.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "core/runtime/base/fixed_text.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

using output_testing::kWait;

// These two numbers become the first word of the display records, which is what iDisplayDevice of
// a configuration is matched against; 103 in the refusal table therefore names no display.
constexpr int32_t kFirstDevice = 101;
constexpr int32_t kSecondDevice = 102;
constexpr int32_t kSuper = 7;
constexpr int32_t kW = 160;
constexpr int32_t kH = 120;
// White content comes through the colour path (black expansion, gamma 1) as it is; the outputs
// clear to black.
constexpr uint32_t kContentColour = 0xFFFFFFFFu;  // ARGB

// Two displays, two host devices and one scheduler made by its parent are built here for each
// test. Records are planted straight into the data sets under a hold, while configurations and
// requests take the exported path and are answered on other threads. A GL context is current on
// one thread at a time, so the test thread takes the host device just for its own GL work and
// gives it back before the next export call.
class DirectRendererTest : public output_testing::DxOutputTest {
 protected:
  void SetUp() override {
    SLWDisplayResourceList list;
    for (int32_t i = 0; i < 2; ++i) {
      SLWOutputWindowDef* node =
          output_testing::DisplayNode("\\\\.\\DISPLAY" + std::to_string(i + 1), kW * i, 0, kW, kH);
      node->firstWord = i == 0 ? kFirstDevice : kSecondDevice;
      list.PushBack(node);
    }
    StartOutputs(nullptr, &list);  // the render context on the lent device
    // A skip or fatal failure inside StartOutputs leaves that function alone, so SetUp has to look
    // for it and stop. TearDown still runs then, which is why it tests its pointers for null.
    if (IsSkipped() || HasFatalFailure()) return;
    int error = -1;
    ASSERT_EQ(RegisterCorrectionAgent(&error), 1) << error;
    ASSERT_EQ(RegisterGuiRelayClass(), 1);
    ASSERT_EQ(RegisterDirectRendererClass(), 1);
    lw::InstallInputSurfaceOps();
    AddDataSet(&intern, kDataSetNameInternManage);
    runtime.frontend.SetFrontendWindow(frontendLog.Handle(), &error, kWait);
    // The exports take no runtime argument, so the global pointer has to name the fixture's
    // runtime before the first of them is called; the earlier value is kept for TearDown.
    previousRuntime = lw::GlobalCoreRuntime;
    lw::GlobalCoreRuntime = &runtime;
    // The host's devices draw into windows of its own, side by side.
    hostDevices[0] =
        std::make_unique<direct_render_testing::HostDevice>("LWDIRECTHOST", 0, 0, kW, kH);
    // This window starts at x 320, past both displays and clear of the first host window at 0 to
    // 159, so it cannot cover the pixel HostCentre reads.
    hostDevices[1] =
        std::make_unique<direct_render_testing::HostDevice>("LWDIRECTOTHER", 2 * kW, 0, kW, kH);
    for (const auto& made : hostDevices) ASSERT_NE(made->device, nullptr);
    // Both raw pointers borrow from hostDevices and are good until TearDown resets those.
    host = hostDevices[0]->device.get();
    stranger = hostDevices[1]->device.get();
    // The host's content, made while its device is current on this thread.
    host->Take();
    texture = lw::SLWDeviceTexture::Create(kW, kH, lw::kD3DFmtA8R8G8B8, lw::kPoolDefault, 0);
    const std::vector<uint32_t> pixels(kW * kH, kContentColour);
    // The outcome is kept in a variable and asserted after Give: an assertion that returned here
    // would leave the context current on the test thread. One row is 160 * 4 = 640 bytes.
    const bool written = texture != nullptr && texture->WriteRows(pixels.data(), kW * 4);
    host->Give();
    ASSERT_TRUE(written);
    // OnCreate accepts no other parameter class than this one.
    CLWSAP_DirectRenderer param;
    CLWAgent* created = nullptr;
    ASSERT_EQ(CreateAgent(SLWAgentSelector{"CLWSA_DirectRenderer", -1}, nullptr, &param,
                          scheduler.get(), kWait, &created, nullptr, &error),
              1)
        << error;
    renderer = static_cast<CLWSA_DirectRenderer*>(created);
  }
  // The order matters: the scheduler goes first, then the display outputs, then the host's
  // texture, and the devices last, since outputs render into the devices and the texture needs its
  // device to be released.
  void TearDown() override {
    int error = 0;
    if (renderer != nullptr) {
      // The registry has to let go of the scheduler before the object is destroyed; the renderer
      // is null when SetUp stopped early.
      EXPECT_EQ(runtime.agentRegistry.Remove(renderer, kWait, &error), 1) << error;
      CLWAgent::Destroy(renderer);
    }
    // The outputs it let go run until their devices are taken from them, before the host's
    // devices go.
    EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kWait, &error), 1);
    if (host != nullptr && texture != nullptr) {
      // The texture is a GL object of the host's context, so that context must be current here
      // while it is released.
      host->Take();
      texture->Release();
      host->Give();
    }
    hostDevices[0].reset();
    hostDevices[1].reset();
    lw::GlobalCoreRuntime = previousRuntime;
    UnregisterAgentClass("CLWPA_LWCorrection");
    UnregisterAgentClass("CLWSA_DirectRenderer");
    // The intern data set was added by this fixture, so it is taken out here by name, once the
    // outputs have stopped.
    if (StopOutputs()) {
      CLWDataSet* removed = nullptr;
      runtime.dataSetRegistry.RemoveByName(kDataSetNameInternManage, &removed, kWait, &error);
    }
  }

  // The out fields and the error word start at -1, so a 0 or a valid id found afterwards was
  // written by the call. tTargetMode stays 0 from the value initialisation.
  SLWUMA_GUIDirectRenderConfig Config(int32_t device, int32_t target, int32_t mode,
                                      int32_t correction = 1) const {
    SLWUMA_GUIDirectRenderConfig c{};
    c.tKind = kDirectRenderConfigure;
    c.iTargetWord = target;
    c.idScheduler = renderer->entityId;
    c.idRelayDataSet = c.idDisplayAgent = -1;
    c.iDisplayDevice = device;
    c.bCorrection = correction;
    c.tCalibMode = mode;
    c.error = -1;
    return c;
  }
  // Works on a copy of the answered configuration, whose ids and target word name the row to
  // remove. The original stays as it was, so a test can build the same removal twice.
  static SLWUMA_GUIDirectRenderConfig Removal(const SLWUMA_GUIDirectRenderConfig& made) {
    SLWUMA_GUIDirectRenderConfig c = made;
    c.tKind = kDirectRenderRemove;
    c.error = -1;
    return c;
  }
  // The configuration holds the handle in a signed word and the request in an unsigned one; the
  // cast keeps the 32 bits the same.
  int32_t HostHandle() const { return static_cast<int32_t>(host->Handle()); }

  // The resID of the display with that first word, -1 when none.
  int32_t DisplayIndex(int32_t device) {
    SLWDeviceInfoArray displays;
    // ReadLocked is called with the data set held; the second argument is false for reading and
    // true in Store, which writes. The hold ends with the scope.
    SLWDataSetHold hold(&resources, false, owner.get(), kWait);
    resources.ReadLocked(owner.get(), kChannelDisplayResources, &displays);
    for (const lw::SLWDeviceInfo& d : displays) {
      if (d.iWord0 == device) return d.resID;
    }
    return -1;
  }
  // The display's record as the scheduler reads it.
  lw::SLWDeviceInfo DisplayRecord(int32_t device) {
    SLWDeviceInfoArray displays;
    SLWDataSetHold hold(&resources, false, owner.get(), kWait);
    resources.ReadLocked(owner.get(), kChannelDisplayResources, &displays);
    for (const lw::SLWDeviceInfo& d : displays) {
      if (d.iWord0 == device) return d;
    }
    return lw::SLWDeviceInfo();
  }
  // The list is replaced on each read, not added to: a test that reads one record and later two
  // finds a count of 2 in the same array.
  void Calibrations(lw::SLWCalibCompoundArray* list) {
    SLWDataSetHold hold(&compounds, false, owner.get(), kWait);
    compounds.ReadLocked(owner.get(), kChannelCalibCompounds, list);
  }
  // A generated calibration of the display, a member of super compound kSuper; and the super
  // compound over both displays.
  void PlantSuperCompound() {
    // Store is called three times: the first display's member, the compound entry, then the second
    // display's member.
    for (int32_t device : {kFirstDevice, kSecondDevice}) {
      const lw::SLWDeviceInfo display = DisplayRecord(device);
      auto record = std::make_unique<lw::SLWCalibData>();
      ASSERT_EQ(lw::MakeDummyCameraCalib(&display, record.get(), 1, kW, kH, 0), 1);
      lw::CopyFixedField(record->name, display.uidStr);
      record->MethDesc.fExtCalib |= 0x1;
      // The shared id is what ties both members to the compound; without it a configuration in
      // mode 4 finds no super compound for the display.
      record->superCompoundID = kSuper;
      Store(record.get());
      // The compound entry reuses the first display's record with its flag word replaced, not
      // or-ed, so the member bit set above is gone from it. It is stored for one display only, so
      // there is a single compound entry.
      if (device == kFirstDevice) {
        record->MethDesc.fExtCalib = 0x800;
        Store(record.get());
      }
    }
  }
  // The second display's own calibration, a camera map.
  void PlantCameraCalibration() {
    lw::SLWCalibData record;
    // A fatal failure in the helper returns from the helper alone; the wrapper makes this function
    // stop too, before a half-filled record is stored.
    ASSERT_NO_FATAL_FAILURE(direct_render_testing::MakeCameraCalibration(
        DisplayRecord(kSecondDevice), kW, kH, &record));
    Store(&record);
  }
  // The assertions return from Store only, so a caller that must not go on wraps its planting call
  // in ASSERT_NO_FATAL_FAILURE.
  void Store(lw::SLWCalibData* record) {
    SLWDataSetHold hold(&compounds, true, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, record), 0);
  }
  // The process agents of the scheduler, counted on its own thread: the answer to a removal that
  // finds no row comes after everything posted before it.
  int32_t CorrectionAgents() {
    SLWUMA_GUIDirectRenderConfig none = Config(0, 0, 0);
    none.tKind = kDirectRenderRemove;
    none.iTargetWord = 0x5EED;
    // The ids must match no row. The -1 that Config puts there would not do, because it also
    // stands for "none" in a row without a display output or relay.
    none.idDisplayAgent = none.idRelayDataSet = -77;
    LWDirectRenderConfig(&none, kWait);
    // The scheduler's own threads may change the list, so it is read under the shared lock. A
    // failed lock gives -1, which no expected count equals, not even 0.
    if (renderer->processAgents.lock.Lock(false, kWait) != 1) return -1;
    const int32_t count = renderer->processAgents.agents.count;
    renderer->processAgents.lock.Unlock();
    return count;
  }
  SLWUMA_GUIDirectRenderRequest Request(int32_t agentId, uint32_t device) const {
    SLWUMA_GUIDirectRenderRequest r{};
    r.agentId = agentId;
    r.contentTexture = texture->glName();
    r.device = device;
    // The error word starts at -1, so a 0 read later shows that the request was answered without
    // error.
    SetDirectRenderWord(&r, kDirectRenderErrorOffset, -1);
    return r;
  }
  // What the host's window shows at its centre (0xRRGGBB) once the host presented the frame.
  uint32_t HostCentre() {
    host->Take();
    // The result is kept until the context has been given back, so the early return below does not
    // leave it current on this thread.
    const bool presented = host->Present();
    host->Give();
    // The small values 2 and 3 mark a failed present and a failed X connection; neither equals the
    // white 0xFFFFFF a test expects, and a failure message shows which it was.
    if (!presented) return 2;
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return 3;
    // The host window starts at the screen's origin, so its centre (80, 60) is also the screen
    // position.
    const uint32_t pixel =
        output_testing::ScreenPixelOnce(x, kW / 2, kH / 2, kContentColour & 0xFFFFFF);
    XCloseDisplay(x);
    return pixel;
  }

  registry_testing::MessageLog frontendLog;
  CLWDS_InternManage intern;
  lw::SLWCoreRuntime* previousRuntime = nullptr;
  std::unique_ptr<direct_render_testing::HostDevice> hostDevices[2];
  lw::SLWGlDevice* host = nullptr;
  lw::SLWGlDevice* stranger = nullptr;
  lw::SLWDeviceTexture* texture = nullptr;
  CLWSA_DirectRenderer* renderer = nullptr;
};

TEST_F(DirectRendererTest, ConfigurationsBeforeTheFirstStepAndBadArgumentsAreRefused) {
  // This object was never created as an agent nor run its first step, and Configure is called on
  // it directly on the test thread. The scheduler id in the configuration plays no part here.
  CLWSA_DirectRenderer unstarted;
  SLWUMA_GUIDirectRenderConfig early = Config(kFirstDevice, HostHandle(), kCalibModeOwn);
  EXPECT_EQ(unstarted.Configure(&early), 0);
  EXPECT_EQ(early.error, 10);

  // Each change spoils one valid configuration; the lambdas capture nothing and so convert to
  // plain function pointers.
  struct Case {
    const char* what;
    void (*change)(SLWUMA_GUIDirectRenderConfig* c);
    int result;
    int error;
  };
  const Case cases[] = {
      {"another kind", [](SLWUMA_GUIDirectRenderConfig* c) { c->tKind = 2; }, 0, 13},
      {"no scheduler id", [](SLWUMA_GUIDirectRenderConfig* c) { c->idScheduler = -1; }, 0, 13},
      {"no such scheduler", [](SLWUMA_GUIDirectRenderConfig* c) { c->idScheduler = 99999; }, -1,
       22},
      {"target word 0", [](SLWUMA_GUIDirectRenderConfig* c) { c->iTargetWord = 0; }, 0, 5},
      {"no such display", [](SLWUMA_GUIDirectRenderConfig* c) { c->iDisplayDevice = 103; }, -1, 7},
      {"another mode", [](SLWUMA_GUIDirectRenderConfig* c) { c->tCalibMode = 2; }, -1, 79},
      {"a super compound the display is not in",
       [](SLWUMA_GUIDirectRenderConfig* c) { c->tCalibMode = 4; }, -1, 13},
      {"a handle that names no device",
       [](SLWUMA_GUIDirectRenderConfig* c) { c->iTargetWord ^= 0x10; }, -1, 29},
      {"compound only without correction",
       [](SLWUMA_GUIDirectRenderConfig* c) { c->iDisplayDevice = 0; }, -1, 13},
      {"compound only in mode 0",
       [](SLWUMA_GUIDirectRenderConfig* c) {
         // The correction is switched on so that the check of the case before passes and the mode
         // is what gets refused. The next case sets mode 4 as well and so reaches the search for a
         // compound: 13, then 79, then 7.
         c->iDisplayDevice = 0;
         c->bCorrection = 1;
       },
       -1, 79},
      {"compound only without super compound",
       [](SLWUMA_GUIDirectRenderConfig* c) {
         c->iDisplayDevice = 0;
         c->bCorrection = 1;
         c->tCalibMode = 4;
       },
       -1, 7},
      {"removal without rows", [](SLWUMA_GUIDirectRenderConfig* c) { c->tKind = 1; }, 0, 22},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh configuration that is valid as it stands: first display, host
    // device, own calibration, no correction.
    SLWUMA_GUIDirectRenderConfig config = Config(kFirstDevice, HostHandle(), kCalibModeOwn, 0);
    c.change(&config);
    EXPECT_EQ(LWDirectRenderConfig(&config, kWait), c.result) << c.what;
    EXPECT_EQ(config.error, c.error) << c.what;
  }
  // The display has no calibration, and a successful mode 0 configuration would generate one. An
  // empty list shows that a refused configuration leaves none behind.
  lw::SLWCalibCompoundArray stored;
  Calibrations(&stored);
  EXPECT_EQ(stored.count, 0) << "nothing made";
  EXPECT_EQ(CorrectionAgents(), 0);

  SLWUMA_GUIDirectRenderRequest request = Request(-1, host->Handle());
  EXPECT_EQ(LWDirectRenderRequest(&request, kWait), 0);
  EXPECT_EQ(DirectRenderWord(request, kDirectRenderErrorOffset), 13);
  // A negative id is refused with 0 before any agent is looked for; an id that is valid in form
  // but names no agent gives -1.
  request = Request(99999, host->Handle());
  EXPECT_EQ(LWDirectRenderRequest(&request, kWait), -1);
  EXPECT_EQ(DirectRenderWord(request, kDirectRenderErrorOffset), 22);
}

TEST_F(DirectRendererTest, ADisplayWithoutCalibrationGetsAGeneratedOne) {
  SLWUMA_GUIDirectRenderConfig config = Config(kFirstDevice, HostHandle(), kCalibModeOwn);
  ASSERT_EQ(LWDirectRenderConfig(&config, kWait), 1) << config.error;
  EXPECT_EQ(config.error, 0);
  EXPECT_GE(config.idDisplayAgent, 0);
  EXPECT_GE(config.idRelayDataSet, 0) << "with correction";
  lw::SLWCalibCompoundArray stored;
  Calibrations(&stored);
  // Fatal, because the next lines read the first element.
  ASSERT_EQ(stored.count, 1);
  EXPECT_EQ(stored[0].PrjInfo.resID, DisplayIndex(kFirstDevice));
  EXPECT_EQ(stored[0].CamInfo.resID, lw::kDummyCameraResId);
  EXPECT_EQ(CorrectionAgents(), 1);
  SLWUMA_GUIDirectRenderRequest request = Request(config.idDisplayAgent, host->Handle());
  EXPECT_EQ(LWDirectRenderRequest(&request, kWait), 1);
  EXPECT_EQ(DirectRenderWord(request, kDirectRenderErrorOffset), 0);

  // The other display without calibration gets its own, beside the first one's.
  SLWUMA_GUIDirectRenderConfig other =
      Config(kSecondDevice, static_cast<int32_t>(stranger->Handle()), kCalibModeOwn, 0);
  // The second target uses the other host device, since a target word that already has a row is
  // refused with 41.
  ASSERT_EQ(LWDirectRenderConfig(&other, kWait), 1) << other.error;
  EXPECT_EQ(other.idRelayDataSet, -1) << "without correction";
  Calibrations(&stored);
  EXPECT_EQ(stored.count, 2);
  // Still one, because the second target was configured without correction.
  EXPECT_EQ(CorrectionAgents(), 1);
}

TEST_F(DirectRendererTest, ATargetDrawsTheHostsTextureThroughItsCalibrationUntilRemoved) {
  ASSERT_NO_FATAL_FAILURE(PlantCameraCalibration());
  SLWUMA_GUIDirectRenderConfig config = Config(kSecondDevice, HostHandle(), kCalibModeOwn);
  ASSERT_EQ(LWDirectRenderConfig(&config, kWait), 1) << config.error;
  ASSERT_GE(config.idDisplayAgent, 0);
  lw::SLWCalibCompoundArray stored;
  Calibrations(&stored);
  EXPECT_EQ(stored.count, 1) << "the display's own calibration is used";

  // The display differs and only the target word is the same, yet the answer is 41: a row is told
  // by its device handle, not by its display.
  SLWUMA_GUIDirectRenderConfig again = Config(kFirstDevice, HostHandle(), kCalibModeOwn);
  EXPECT_EQ(LWDirectRenderConfig(&again, kWait), 0);
  EXPECT_EQ(again.error, 41) << "the same target twice";

  SLWUMA_GUIDirectRenderRequest request = Request(config.idDisplayAgent, host->Handle());
  EXPECT_EQ(LWDirectRenderRequest(&request, kWait), 1);
  EXPECT_EQ(DirectRenderWord(request, kDirectRenderErrorOffset), 0);
  EXPECT_EQ(HostCentre(), kContentColour & 0xFFFFFFu) << "the content through the camera map";
  // The stranger is a real device of the host, but this output was configured with the other one,
  // so the output itself refuses it with 8.
  request = Request(config.idDisplayAgent, stranger->Handle());
  EXPECT_EQ(LWDirectRenderRequest(&request, kWait), -1);
  EXPECT_EQ(DirectRenderWord(request, kDirectRenderErrorOffset), 8) << "another device";

  int error = 0;
  // Looked up while the row exists, to be examined after the removal. The pointer stays good
  // because outputs that were let go run on until TearDown stops them.
  CLWAgent* output = runtime.deviceAgentRegistry.FindById(config.idDisplayAgent, kWait, &error);
  ASSERT_NE(output, nullptr);
  SLWUMA_GUIDirectRenderConfig removal = Removal(config);
  EXPECT_EQ(LWDirectRenderConfig(&removal, kWait), 1);
  EXPECT_EQ(removal.error, 0);
  EXPECT_EQ(CorrectionAgents(), 0);
  EXPECT_EQ(output->parent, nullptr) << "the display output was let go";
  // The ids are the same as before, but the row is gone, so the second removal finds nothing and
  // answers 0 with 22.
  removal = Removal(config);
  EXPECT_EQ(LWDirectRenderConfig(&removal, kWait), 0);
  EXPECT_EQ(removal.error, 22);
}

TEST_F(DirectRendererTest, DisplaysOfOneSuperCompoundShareOneCorrectionAgent) {
  ASSERT_NO_FATAL_FAILURE(PlantSuperCompound());
  // The planted records belong to a super compound only, so mode 3 is refused while mode 4
  // succeeds for the same display and device below.
  SLWUMA_GUIDirectRenderConfig displayCompound =
      Config(kFirstDevice, HostHandle(), kCalibModeDisplayCompound);
  EXPECT_EQ(LWDirectRenderConfig(&displayCompound, kWait), -1);
  EXPECT_EQ(displayCompound.error, 13) << "no display compound";
  SLWUMA_GUIDirectRenderConfig first = Config(kFirstDevice, HostHandle(), kCalibModeSuperCompound);
  ASSERT_EQ(LWDirectRenderConfig(&first, kWait), 1) << first.error;
  SLWUMA_GUIDirectRenderConfig second =
      Config(kSecondDevice, static_cast<int32_t>(stranger->Handle()), kCalibModeSuperCompound);
  ASSERT_EQ(LWDirectRenderConfig(&second, kWait), 1) << second.error;
  EXPECT_GE(first.idRelayDataSet, 0);
  // The second configuration asks for correction too, but is handed the existing relay's data set
  // instead of a new one.
  EXPECT_EQ(second.idRelayDataSet, first.idRelayDataSet) << "one relay for the compound";
  EXPECT_EQ(CorrectionAgents(), 1);
  EXPECT_EQ(CLWAgent::SendRequest(renderer, kAgentMsgWriteBackCorrections, nullptr, kWait), 1)
      << "the shared correction written back";
  // With display 0 the target word may be 0 as well; together with a display the same word is
  // refused with 5.
  SLWUMA_GUIDirectRenderConfig compoundOnly = Config(0, 0, kCalibModeSuperCompound);
  EXPECT_EQ(LWDirectRenderConfig(&compoundOnly, kWait), 0);
  EXPECT_EQ(compoundOnly.error, 41) << "the compound's correction exists";

  // The shared agent is released with its last user: the count stays 1 after the first removal and
  // falls to 0 after the second.
  SLWUMA_GUIDirectRenderConfig removal = Removal(first);
  ASSERT_EQ(LWDirectRenderConfig(&removal, kWait), 1);
  EXPECT_EQ(CorrectionAgents(), 1) << "the second display still uses it";
  removal = Removal(second);
  ASSERT_EQ(LWDirectRenderConfig(&removal, kWait), 1);
  EXPECT_EQ(CorrectionAgents(), 0);

  // The compound alone: its correction, no display output.
  compoundOnly = Config(0, 0, kCalibModeSuperCompound);
  ASSERT_EQ(LWDirectRenderConfig(&compoundOnly, kWait), 1) << compoundOnly.error;
  EXPECT_EQ(compoundOnly.idDisplayAgent, -1);
  EXPECT_GE(compoundOnly.idRelayDataSet, 0);
  EXPECT_EQ(CorrectionAgents(), 1);
  // This row has no display output and target word 0, so the relay's data set id is what sets the
  // removal apart.
  removal = Removal(compoundOnly);
  ASSERT_EQ(LWDirectRenderConfig(&removal, kWait), 1);
  EXPECT_EQ(CorrectionAgents(), 0);
}

// A correction agent that ends alone leaves its row with the display output. (A display output
// that ends takes its row along once the root scheduler has stopped it: the host test.)
TEST_F(DirectRendererTest, ARowStaysWithItsDisplayOutputWhenItsCorrectionEnds) {
  ASSERT_NO_FATAL_FAILURE(PlantCameraCalibration());
  SLWUMA_GUIDirectRenderConfig config = Config(kSecondDevice, HostHandle(), kCalibModeOwn);
  ASSERT_EQ(LWDirectRenderConfig(&config, kWait), 1) << config.error;
  ASSERT_EQ(CorrectionAgents(), 1);
  // Whether the row of the host's device is there: a configuration of it in an unknown mode is
  // refused with 41 while it is, with 79 (and nothing made) once it is gone.
  const auto rowKept = [&] {
    SLWUMA_GUIDirectRenderConfig probe = Config(kSecondDevice, HostHandle(), 2);
    LWDirectRenderConfig(&probe, kWait);
    return probe.error == 41;
  };
  // Polls until the condition holds or kWait has passed, then asks once more, and that last answer
  // counts. The condition must therefore stay true once reached. A single call may itself wait on
  // the scheduler, so the whole can take longer than kWait.
  const auto within = [](auto done) {
    const uint64_t deadline = lwos::GetTickCount64() + kWait;
    while (!done() && lwos::GetTickCount64() < deadline) sched_yield();
    return done();
  };

  CLWAgent* correction = nullptr;
  ASSERT_EQ(renderer->processAgents.lock.Lock(false, kWait), 1);
  // The count was just asserted to be 1, so the head is this target's correction agent. The lock
  // is released before the assertion on the pointer, which could otherwise return with it held.
  correction = renderer->processAgents.agents.head;
  renderer->processAgents.lock.Unlock();
  ASSERT_NE(correction, nullptr);
  // The message is only posted, and the agent ends later on its own thread, hence the polling
  // below.
  ASSERT_EQ(CLWAgent::PostMessage(correction, AM_OWNER_ENDING, 0, nullptr, kWait), 1);
  EXPECT_TRUE(within([&] { return CorrectionAgents() == 0; })) << "the correction ended";
  EXPECT_TRUE(rowKept()) << "the row stays with its display output";
  // The display output still answers requests after its correction agent has ended.
  SLWUMA_GUIDirectRenderRequest request = Request(config.idDisplayAgent, host->Handle());
  EXPECT_EQ(LWDirectRenderRequest(&request, kWait), 1);

  // The configuration still carries the id of the relay made for the ended correction; the row is
  // found and removed all the same.
  SLWUMA_GUIDirectRenderConfig removal = Removal(config);
  EXPECT_EQ(LWDirectRenderConfig(&removal, kWait), 1);
  EXPECT_FALSE(rowKept());
}

}  // namespace
}  // namespace LWRunTimeEnvironement
