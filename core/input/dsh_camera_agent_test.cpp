// The camera agent made by the agent factory for a stand-in session that owns "MANAGE_RESOURCE"
// (with the rig's camera listed) and the "%s_IMGCTRL" media-control data set: activation and
// its refusals, capture bursts into the own image and frames into the content cache, the stored
// properties on the first run, the control commands, the publication retried while the target
// is held, the camera unplugged and plugged in again, and an abort.
#include "core/input/dsh_camera_agent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_access.h"
#include "core/agents/resource_access.h"
#include "core/api/core_runtime.h"
#include "core/api/displays/os_info_agent.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/input/dsh_camera_test_support.h"
#include "core/input/image_source_test_support.h"
#include "platform/capture/v4l2_device.h"
#include "platform/capture/v4l2_recorded_test_support.h"
#include "platform/os/messages.h"
#include "platform/rig/rig_camera.h"
#include "platform/rig/rig_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using input_testing::ChangeWatcher;
using input_testing::kGenerous;
using testing::SmallRig;

double MeanOf(const uint8_t* data, size_t size) {
  return size == 0 ? 0.0 : std::accumulate(data, data + size, 0.0) / static_cast<double>(size);
}

class CameraAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten frames a second: the statistics that tell a test frames flow come every 11 frames.
    lwos::rig::RigModel model = SmallRig();
    model.camera.fps = 10;
    rig = lwos::rig::test::MakeRig(model);
    ASSERT_NE(rig, nullptr);
    backend = MakeBackend();
    lwos::capture::RegisterCaptureBackend(backend);
    runtime.frontend.instanceHandle = reinterpret_cast<lwos::HINSTANCE>(1);
    int error = -1;
    ASSERT_EQ(RegisterDSHCameraAgent(&error), 1) << error;
    session = std::make_unique<loop_testing::TestScheduler>(12);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_SESSION", kGenerous));
    ASSERT_EQ(session->Create(&param), 1) << param.error;
    ASSERT_EQ(runtime.agentRegistry.Add(session.get(), 0, kGenerous, &error), 1) << error;
    AddDataSet(&resources, kLimitedResourcesName);
    AddDataSet(&mediaCtrl, "SA_SESSION_IMGCTRL");
    ListRigCamera();
  }
  void TearDown() override {
    int error = -1;
    EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kGenerous, &error), 1);
    frames.reset();
    records.reset();
    EXPECT_EQ(runtime.agentRegistry.Remove(session.get(), kGenerous, &error), 1) << error;
    session.reset();
    for (const char* name :
         {kLimitedResourcesName, "SA_SESSION_IMGCTRL", kDataSetNameContentCache}) {
      CLWDataSet* removed = nullptr;
      runtime.dataSetRegistry.RemoveByName(name, &removed, kGenerous, &error);
    }
    UnregisterAgentClass("CLWIA_DSHCamera");
    if (backend) lwos::capture::UnregisterCaptureBackend(backend.get());
  }

  // The capture back-end whose first device the session lists: the rig's camera.
  virtual std::shared_ptr<lwos::capture::CaptureBackend> MakeBackend() {
    return std::make_shared<lwos::rig::RigCameraBackend>(rig);
  }

  void AddDataSet(CLWDataSet* dataSet, const char* name) {
    CLWDataSetCreateParam param;
    ASSERT_EQ(CLWAgent::InitDataSetParam(name, &param, session.get()), 1);
    ASSERT_EQ(dataSet->Create(&param), 1) << param.error;
    int error = -1;
    ASSERT_EQ(runtime.dataSetRegistry.Add(dataSet, kGenerous, &error), 1) << error;
  }

  // The rig's camera as the root scheduler lists it (as a device of another class when given),
  // with its resource number.
  void ListRigCamera(int32_t deviceClass = -1) {
    lw::SLWCameraDeviceDesc desc;
    DescribeCaptureDevice(backend->Devices()[0], 0, &desc);
    SLWCaptureResourceList nodes;
    auto node = std::make_unique<SLWCaptureResource>();
    std::memcpy(node->plain.devicePath, desc.path, sizeof node->plain.devicePath);
    node->plain.iSysEnum = desc.index;
    node->plain.tDevClass = deviceClass >= 0 ? deviceClass : desc.deviceClass;
    node->plain.iWords[0] = desc.bus;
    node->plain.iWords[1] = desc.kind;
    node->plain.bPresent = 1;
    node->plain.props = desc.props;
    node->device.info = desc.info;
    ASSERT_EQ(node->modes.Assign(desc.modes), 1);
    nodes.PushBack(node.release());
    SLWDataSetHold hold(&resources, true, session.get(), kGenerous);
    ASSERT_EQ(resources.WriteLocked(session.get(), kChannelCaptureResources, &nodes), 1);
    SLWDeviceInfoArray listed;
    ASSERT_EQ(resources.ReadLocked(session.get(), kChannelCaptureResources, &listed), 1);
    ASSERT_EQ(listed.count, 1);
    deviceId = listed.data[0].resID;
  }

  // Who holds the rig's camera: its id, -1 when free.
  int32_t Holder() {
    SLWDataSetHold hold(&resources, false, session.get(), kGenerous);
    SLWResourceAccess query;
    query.bAnswer = 1;
    query.tOperation = kResourceQueryHolder;
    query.iResource = deviceId;
    query.agent = session.get();
    resources.ReadLocked(session.get(), kChannelCaptureResource, &query);
    return query.idHolder;
  }

  void UseContentCache() {
    ASSERT_EQ(lw::RegisterContentCacheStore(), 1);
    cache = std::make_unique<CLWDS_ContentCache>();
    AddDataSet(cache.get(), kDataSetNameContentCache);
  }

  // The camera from the factory, activated, with watchers on its image and its records.
  CLWIA_DSHCamera* StartCamera(CLWIAP_DSHCamera* p, int* error) {
    p->bReuseExisting = 0;
    p->idImageCtrlSet = mediaCtrl.entityId;
    if (p->vDevices.IsEmpty()) {
      lw::SLWCaptureDevice* d = p->vDevices.AddNew();
      d->iDeviceId = deviceId;
    }
    int32_t id = -2;
    if (session->CreateDSHCameraAgent(p, &resources, &id, error) != 1) return nullptr;
    auto* camera =
        static_cast<CLWIA_DSHCamera*>(runtime.deviceAgentRegistry.FindById(id, kGenerous, error));
    if (camera == nullptr) return nullptr;
    records = std::make_unique<ChangeWatcher>(
        &runtime, &mediaCtrl, "PA_RECORDS", [this](CLWInterOb* link) {
          lw::SLWImgMediaCtrl* record = nullptr;
          if (link->Read(kChannelImgMediaCtrlAddress, &record) == 1 && record != nullptr) {
            seenRecords.push_back(record->header);
          }
        });
    frames = std::make_unique<ChangeWatcher>(
        &runtime, camera->links.FindOwnDataSetByName(camera->name), "PA_FRAMES",
        [this](CLWInterOb* link) {
          lw::SLWImage* image = nullptr;
          if (link->Read(kChannelImageAddress, &image) != 1 || image == nullptr) return;
          const lw::SLWImageBuffer* plane = lw::SLWImage::GetCurrentPlane(image);
          if (plane == nullptr || plane->data == nullptr) return;
          lastPlane.assign(plane->data, plane->data + plane->size);
          ++frameCount;
        },
        kChangeCodeOwnerWrite);
    return camera;
  }
  CLWIA_DSHCamera* StartCamera(int* error) {
    CLWIAP_DSHCamera p;
    return StartCamera(&p, error);
  }

  // The session's start of a burst: the request, no viewer, the media-control data set as
  // target, then a step.
  int Capture(CLWIA_DSHCamera* camera, int64_t planes, int32_t toCache, int32_t viewerId = -1,
              int32_t targetId = -2) {
    CLWDataSet* own = camera->links.FindOwnDataSetByName(camera->name);
    {
      SLWDataSetHold hold(own, true, session.get(), kGenerous);
      lw::SLWCaptureRequest request;
      request.iWords[0] = planes;
      request.bCapture = toCache;
      const int32_t target = targetId == -2 ? mediaCtrl.entityId : targetId;
      own->WriteLocked(session.get(), kChannelCaptureRequest, &request);
      own->WriteLocked(session.get(), kChannelCameraWordA, &viewerId);
      own->WriteLocked(session.get(), kChannelCameraWordB, &target);
      hold.Unlock(true);
    }
    return loop_testing::Send(camera, AM_STEP);
  }

  // Waits for a record the camera published that satisfies done; the record in seen.
  template <typename Done>
  bool RecordWhen(Done done) {
    return records->WaitFor([&] {
      for (const lw::SLWImgMediaCtrlHeader& r : seenRecords) {
        if (done(r)) {
          seen = r;
          return true;
        }
      }
      return false;
    });
  }
  void SendCommand(int32_t code, int32_t sequence, int32_t mode = -1, const char* name = "") {
    lw::SLWCameraCtrlParam command;
    command.code = code;
    command.targetId = sequence;
    command.formatIndex = mode;
    std::snprintf(command.setName, sizeof command.setName, "%s", name);
    ASSERT_EQ(mediaCtrl.Lock(true, session.get(), kGenerous), 1);
    ASSERT_EQ(mediaCtrl.WriteLocked(session.get(), kChannelCameraCtrl, &command), 1);
    CLWDataSet::UnlockAndNotify(session.get(), &mediaCtrl, nullptr, true);
  }
  // The newest frame of the camera's cache entry; empty when there is none.
  std::vector<uint8_t> NewestCached(int32_t cameraId) {
    lw::SLWCaptureFormatParam request;
    request.tOp = lw::kCacheReadImage;
    request.idSource = cameraId;
    request.tTransfer = lw::kTransferCopy;
    request.timeout = kGenerous;
    lw::SLWImage image;
    request.pImage = &image;
    SLWDataSetHold hold(cache.get(), false, session.get(), kGenerous);
    if (cache->ReadLocked(session.get(), kChannelContentCacheEntry, &request) != 1 ||
        request.err != 0) {
      return {};
    }
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image, 0);
    if (plane == nullptr) return {};
    return std::vector<uint8_t>(plane->data, plane->data + plane->size);
  }
  std::vector<uint8_t> RigFrame() {
    const cv::Mat frame = lwos::rig::test::Capture(*rig, {});
    return std::vector<uint8_t>(frame.datastart, frame.dataend);
  }

  std::shared_ptr<lwos::rig::VirtualRig> rig;
  std::shared_ptr<lwos::capture::CaptureBackend> backend;
  lw::SLWCoreRuntime runtime;
  lw::RuntimeRegistryAccess access{&runtime};
  lw::RuntimeAgentPlacement placement{&runtime};
  std::unique_ptr<loop_testing::TestScheduler> session;
  CLWDS_LimitedResources resources;
  CLWDS_ImgMediaCtrl mediaCtrl;
  std::unique_ptr<CLWDS_ContentCache> cache;
  std::unique_ptr<ChangeWatcher> records;
  std::unique_ptr<ChangeWatcher> frames;
  int32_t deviceId = -1;
  // The watchers' findings, read under their locks.
  std::vector<lw::SLWImgMediaCtrlHeader> seenRecords;
  std::vector<uint8_t> lastPlane;
  size_t frameCount = 0;
  lw::SLWImgMediaCtrlHeader seen{};
};

// Whether agent saw a message of that code (with that parameter unless it is 0), waiting for
// each further message it sees until then.
bool SawMessage(testing_support::TestAgent* agent, int32_t code, intptr_t parameter = 0) {
  const auto seen = [&] {
    for (const testing_support::SeenMessage& m : agent->Seen()) {
      if (m.code == code && (parameter == 0 || m.parameter == parameter)) return true;
    }
    return false;
  };
  for (size_t n = 1; !seen() && agent->WaitForSeen(n, kGenerous); ++n) {
  }
  return seen();
}

TEST_F(CameraAgentTest, ActivationReservesTheDeviceAndPublishesAndASecondCameraIsRefused) {
  int error = -1;
  CLWIA_DSHCamera* camera = StartCamera(&error);
  ASSERT_NE(camera, nullptr) << error;
  EXPECT_EQ(std::string(camera->name), "IA_DSH_CAM_" + std::to_string(camera->entityId));
  EXPECT_EQ(Holder(), camera->entityId);
  EXPECT_EQ(camera->GetIdleInterval(), 1000) << "the camera's largest frame interval so far";
  lw::SLWCaptureDeviceInfo info;
  EXPECT_EQ(loop_testing::Send(camera, AM_COPY_DEVICE_INFO, &info), 1);
  EXPECT_EQ(info.iMode, -5) << "the mode value asked for, kept";
  EXPECT_EQ(info.mode.tImage, camera->device.modes.data[0].tImage);
  EXPECT_EQ(loop_testing::Send(camera, AM_COPY_DEVICE_INFO), 0) << "no buffer";
  {
    SLWDataSetHold hold(&mediaCtrl, false, session.get(), kGenerous);
    EXPECT_EQ(mediaCtrl.mediaCtrl.header.kind, 2);
    EXPECT_EQ(mediaCtrl.mediaCtrl.header.width, 160);
    EXPECT_EQ(mediaCtrl.mediaCtrl.header.itemId, -1) << "no state numbered before a burst";
  }

  // Another agent on the same device: refused, the reservation stays the first camera's.
  CLWIAP_DSHCamera second;
  int32_t id = -2;
  second.bReuseExisting = 0;
  second.vDevices.AddNew()->iDeviceId = deviceId;
  EXPECT_EQ(session->CreateDSHCameraAgent(&second, &resources, &id, &error), -1);
  EXPECT_EQ(Holder(), camera->entityId);
  // Asked for reuse, the same device's camera is shared.
  second.bReuseExisting = 1;
  EXPECT_EQ(session->CreateDSHCameraAgent(&second, &resources, &id, &error), 0) << error;
  EXPECT_EQ(id, camera->entityId);

  // Deactivating releases the device; twice is harmless.
  EXPECT_EQ(loop_testing::Send(camera, AM_DEACTIVATE_WAIT), 1);
  EXPECT_EQ(Holder(), -1);
  EXPECT_EQ(loop_testing::Send(camera, AM_DEACTIVATE_WAIT), 1);
  {
    SLWDataSetHold hold(&mediaCtrl, false, session.get(), kGenerous);
    EXPECT_EQ(mediaCtrl.mediaCtrl.header.kind, 0) << "the published state is cleared";
  }
}

TEST_F(CameraAgentTest, ACaptureCardFailsTheActivationWithoutADriverAndReservesNothing) {
  ListRigCamera(1);
  CLWIAP_DSHCamera p;
  int error = -1;
  EXPECT_EQ(StartCamera(&p, &error), nullptr);
  // The activation fails with the card driver's 39; the creator reports the failed activation.
  EXPECT_EQ(error, 52);
  EXPECT_EQ(Holder(), -1);
}

TEST_F(CameraAgentTest, TheViewerHearsTheBurstsFramesAndIsLetGoWhenItEnds) {
  auto viewer = std::make_unique<testing_support::TestAgent>(kRoleProcessAgent, 32);
  CLWAgentCreateParam param;
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "PA_VIEWER", kGenerous));
  ASSERT_EQ(viewer->Create(&param), 1) << param.error;
  viewer->handler = [](int*, int32_t*, int32_t code, intptr_t parameter) {
    if (code == AM_DATASET_CHANGED) reinterpret_cast<CLWInterOb*>(parameter)->Unlock();
    return 1;
  };
  int error = -1;
  ASSERT_EQ(runtime.agentRegistry.Add(viewer.get(), 0, kGenerous, &error), 1) << error;
  ASSERT_EQ(loop_testing::Send(viewer.get(), AM_ACTIVATE_WAIT), 1);
  CLWIAP_DSHCamera p;
  p.idViewAgent = viewer->entityId;
  CLWIA_DSHCamera* camera = StartCamera(&p, &error);
  ASSERT_NE(camera, nullptr) << error;
  ASSERT_EQ(Capture(camera, 1, 0, viewer->entityId), 1);
  EXPECT_TRUE(SawMessage(viewer.get(), AM_DATASET_CHANGED)) << "a frame of the own image";
  EXPECT_TRUE(SawMessage(viewer.get(), AM_UNSUBSCRIBE)) << "let go when the burst is done";
  EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kGenerous, &error), 1);
  EXPECT_EQ(runtime.agentRegistry.Remove(viewer.get(), kGenerous, &error), 1) << error;
  CLWAgent::Stop(viewer.get(), kGenerous, &error);
  viewer->Release();
}

TEST(CameraAgentCreation, RefusesAnotherParameterTypeAndAnEmptyDeviceList) {
  CLWIA_DSHCamera camera;
  CLWIAP_FileLoader other;
  EXPECT_EQ(camera.OnCreate(&other), -1);
  EXPECT_EQ(other.error, 3);
  EXPECT_EQ(camera.links.links.count, 0) << "refused before anything is made";
  int error = 0;
  EXPECT_EQ(camera.OnActivate(&error), -1);
  EXPECT_EQ(error, 7) << "no device asked for";
  // Commands outside the published state or of no known code.
  camera.command.code = 21;
  camera.command.targetId = 4;
  EXPECT_EQ(camera.ExecuteCommand(&error), 1);
  EXPECT_EQ(error, 79) << "an old sequence number is ignored";
  camera.command.targetId = -1;
  camera.command.code = 77;
  EXPECT_EQ(camera.ExecuteCommand(&error), 0);
  EXPECT_EQ(error, 79);
  for (int32_t code : {8, 12, 13, 16, 19}) {
    camera.command.code = code;
    camera.command.argument = 12345;  // no window: the pages would open over the front end's
    EXPECT_EQ(camera.ExecuteCommand(&error), 1) << code;
    EXPECT_EQ(error, 0) << code;
  }
}

TEST_F(CameraAgentTest, ABurstFillsThePlanesWithTheRigsFramesAndIsPublishedWhenDone) {
  int error = -1;
  CLWIA_DSHCamera* camera = StartCamera(&error);
  ASSERT_NE(camera, nullptr) << error;
  // A million planes: refused before anything is allocated.
  EXPECT_EQ(Capture(camera, 1000000, 0), -1);
  ASSERT_EQ(Capture(camera, 3, 0), 1);
  ASSERT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) {
    return r.stateA == 1 && r.values[2] == 3.0 && r.values[1] == 3.0;
  })) << "a stopped camera after three frames of three planes";
  EXPECT_GE(seen.itemId, 0) << "the state is numbered";
  ASSERT_TRUE(frames->WaitFor([&] { return frameCount >= 3; }));
  const std::vector<uint8_t> expected = RigFrame();
  frames->Locked([&] { EXPECT_TRUE(lastPlane == expected) << "top-down, as the rig took it"; });
}

TEST_F(CameraAgentTest, WithTheCacheFlagFramesStreamIntoTheContentCache) {
  UseContentCache();
  int error = -1;
  CLWIAP_DSHCamera p;
  p.iCaptureOption = 1;  // statistics as the frames flow
  CLWIA_DSHCamera* camera = StartCamera(&p, &error);
  ASSERT_NE(camera, nullptr) << error;
  ASSERT_EQ(Capture(camera, 1, 1), 1);
  ASSERT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) {
    return r.stateA == 4 && r.values[2] >= 2.0;
  })) << "running, frames counted";
  EXPECT_TRUE(NewestCached(camera->entityId) == RigFrame());
  EXPECT_EQ(loop_testing::Send(camera, AM_CAPTURE_STOP), 1);
  EXPECT_EQ(loop_testing::Send(camera, AM_DEACTIVATE_WAIT), 1);
  EXPECT_TRUE(NewestCached(camera->entityId).empty()) << "unregistered";
}

TEST_F(CameraAgentTest, ANewTargetGetsTheStateAndTheOldOneIsCleared) {
  int error = -1;
  CLWIA_DSHCamera* camera = StartCamera(&error);
  ASSERT_NE(camera, nullptr) << error;
  CLWDS_ImgMediaCtrl other;
  AddDataSet(&other, "SA_OTHER_IMGCTRL");
  lw::SLWImgMediaCtrlHeader last{};  // what the camera wrote into the other target last
  ChangeWatcher otherRecords(&runtime, &other, "PA_OTHER", [&](CLWInterOb* link) {
    lw::SLWImgMediaCtrl* record = nullptr;
    if (link->Read(kChannelImgMediaCtrlAddress, &record) == 1 && record != nullptr) {
      last = record->header;
    }
  });
  ASSERT_EQ(Capture(camera, 1, 0, -1, other.entityId), 1);
  ASSERT_TRUE(otherRecords.WaitFor([&] { return last.kind == 2 && last.stateA == 1; }))
      << "the burst's state, published when it is done";
  {
    SLWDataSetHold hold(&mediaCtrl, false, session.get(), kGenerous);
    EXPECT_EQ(mediaCtrl.mediaCtrl.header.kind, 0) << "the old target is cleared";
  }
  // No target at all: the other one is cleared too.
  ASSERT_EQ(Capture(camera, 1, 0, -1, -1), 1);
  EXPECT_TRUE(otherRecords.WaitFor([&] { return last.kind == 0; }));
  EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kGenerous, &error), 1);
  CLWDataSet* removed = nullptr;
  runtime.dataSetRegistry.RemoveByName("SA_OTHER_IMGCTRL", &removed, kGenerous, &error);
}

TEST_F(CameraAgentTest, StoredExposureAndGainReachTheRigOnTheFirstRunAndTheFramesFollow) {
  int error = -1;
  const std::vector<uint8_t> plain = RigFrame();
  CLWIAP_DSHCamera p;
  lw::SLWCaptureDevice* d = p.vDevices.AddNew();
  d->iDeviceId = deviceId;
  d->bDeviceInfoValid = 1;
  d->info.dsh.bFilled = 1;
  d->info.dsh.procAmp[0] = {1, 9, 300, 100, 2};  // gain 3.0, manual
  d->info.dsh.camCtrl[0] = {1, 4, -5, -7, 2};    // exposure 2^-5 s, manual
  CLWIA_DSHCamera* camera = StartCamera(&p, &error);
  ASSERT_NE(camera, nullptr) << error;
  ASSERT_EQ(Capture(camera, 1, 0), 1);
  ASSERT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) { return r.stateA == 1; }));
  EXPECT_DOUBLE_EQ(rig->Settings().gain, 3.0);
  EXPECT_NEAR(rig->Settings().exposureMs, 31.25, 0.1);
  // The next burst is taken at the new gain.
  const int32_t first = seen.itemId;
  ASSERT_EQ(Capture(camera, 1, 0), 1);
  ASSERT_TRUE(RecordWhen(
      [&](const lw::SLWImgMediaCtrlHeader& r) { return r.stateA == 1 && r.itemId > first; }));
  ASSERT_TRUE(frames->WaitFor([&] { return frameCount >= 2; }));
  frames->Locked([&] {
    ASSERT_EQ(lastPlane.size(), plain.size());
    EXPECT_GT(MeanOf(lastPlane.data(), lastPlane.size()), 1.5 * MeanOf(plain.data(), plain.size()));
  });
}

TEST_F(CameraAgentTest, CommandsQuoteTheStateAndAHeldTargetGetsTheLatestRecordLater) {
  UseContentCache();
  int error = -1;
  CLWIA_DSHCamera* camera = StartCamera(&error);
  ASSERT_NE(camera, nullptr) << error;
  ASSERT_EQ(Capture(camera, 1, 1), 1);
  ASSERT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) { return r.itemId >= 0; }));
  const int32_t sequence = seen.itemId;
  // A stale command changes nothing; the current one names the undistortion set.
  SendCommand(21, sequence - 1, -1, "stale");
  SendCommand(21, sequence, -1, "lens");
  ASSERT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) {
    return std::strcmp(r.currentSetName, "lens") == 0;
  }));
  records->Locked([&] {
    for (const lw::SLWImgMediaCtrlHeader& r : seenRecords) {
      EXPECT_STRNE(r.currentSetName, "stale");
    }
  });
  // Another mode: the camera stops, sets it, starts again and publishes the same state number.
  SendCommand(9, sequence, 5);
  ASSERT_TRUE(RecordWhen([&](const lw::SLWImgMediaCtrlHeader& r) {
    return r.itemId == sequence && r.currentMode == 0 && r.stateA == 4 &&
           std::strcmp(r.currentSetName, "lens") != 0;
  }));
  // The mode in use: nothing is published for it, only for the name that follows.
  const size_t published = records->Count();
  SendCommand(9, sequence, 0);
  SendCommand(21, sequence, -1, "next");
  ASSERT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) {
    return std::strcmp(r.currentSetName, "next") == 0;
  }));
  EXPECT_EQ(records->Count(), published + 1);

  // While the session holds its data set the record waits; then the latest one arrives. A
  // command the session wrote meanwhile without its notification is found then and carried out.
  const size_t before = records->Count();
  {
    SLWDataSetHold hold(&mediaCtrl, true, session.get(), kGenerous);
    int postError = 0;
    CLWAgent::PostMessage(camera, AM_CAPTURE_STATS, 0, &postError, kGenerous);
    EXPECT_EQ(loop_testing::Send(camera, AM_STORE_DEVICE_INFO), 1);
    EXPECT_EQ(records->Count(), before);
    lw::SLWCameraCtrlParam command;
    command.code = 21;
    command.targetId = sequence;
    std::snprintf(command.setName, sizeof command.setName, "%s", "unheard");
    ASSERT_EQ(mediaCtrl.WriteLocked(session.get(), kChannelCameraCtrl, &command), 1);
    hold.Unlock(false);
  }
  EXPECT_TRUE(records->WaitFor([&] { return records->CountLocked() > before; }));
  EXPECT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) {
    return std::strcmp(r.currentSetName, "unheard") == 0;
  }));
}

TEST_F(CameraAgentTest, AnUnpluggedCameraIsRebuiltWhenItReturnsAndAnAbortEndsIt) {
  UseContentCache();
  int error = -1;
  CLWIAP_DSHCamera p;
  p.iCaptureOption = 1;
  CLWIA_DSHCamera* camera = StartCamera(&p, &error);
  ASSERT_NE(camera, nullptr) << error;
  ASSERT_EQ(Capture(camera, 1, 1), 1);
  ASSERT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) { return r.values[2] >= 2.0; }));
  const int32_t before = seen.itemId;

  // Unplugged: nothing happens until it is back; then a new graph and capturing again, without
  // a new request.
  std::static_pointer_cast<lwos::rig::RigCameraBackend>(backend)->RemoveCamera();
  lwos::capture::UnregisterCaptureBackend(backend.get());
  backend = std::make_shared<lwos::rig::RigCameraBackend>(rig);
  lwos::capture::RegisterCaptureBackend(backend);
  ASSERT_TRUE(RecordWhen([&](const lw::SLWImgMediaCtrlHeader& r) {
    return r.itemId > before && r.stateA == 4 && r.values[2] >= 2.0;
  })) << "a new burst numbered after the old one";
  EXPECT_EQ(Holder(), camera->entityId);

  // An aborting device is announced to the agents linked to the camera with exit code 7.
  lwos::PostMessage(camera->notifyWindow.hWnd, kGraphNotifyMessage, kGraphEventErrorAbort, -5);
  ASSERT_TRUE(SawMessage(frames->agent.get(), AM_OWNER_ENDING, camera->entityId));
  EXPECT_EQ(camera->exitCode, kCameraAbortExit);
}

// The session's camera on recorded V4L2 answers: a YUY2 device grabbed as 24-bit frames, a
// device lost in the middle of a stream, and its return.
class RecordedCameraAgentTest : public CameraAgentTest {
 protected:
  static lwos::capture::CaptureDeviceInfo Node() {
    lwos::capture::CaptureDeviceInfo info;
    info.path = u"@device:pnp:\\\\?\\usb#vid_046d&pid_0825#agent#{65e8773d}\\global";
    info.friendlyName = "Recorded camera";
    info.node = "/dev/video-recorded";
    info.backend = lwos::capture::kV4l2Backend;
    return info;
  }
  std::shared_ptr<lwos::capture::CaptureBackend> MakeBackend() override {
    driver.formats = {{lwos::capture::kFormatYuyv, {{320, 240, {{1, 30}}}}}};
    return std::make_shared<lwos::capture::V4l2Backend>(driver.Calls(), std::vector{Node()});
  }
  void PushFrames(int count, uint8_t fill) {
    for (int i = 0; i < count; ++i) {
      driver.Push({0, static_cast<uint32_t>(i % 4), 320 * 2 * 240, fill});
    }
  }

  lwos::capture::testing::RecordedV4l2 driver;
};

TEST_F(RecordedCameraAgentTest, ALostDeviceChangesNothingUntilItReturnsAndIsRebuilt) {
  int error = -1;
  // The fourth frame finds every plane used and ends the burst.
  PushFrames(4, 0x80);
  CLWIA_DSHCamera* camera = StartCamera(&error);
  ASSERT_NE(camera, nullptr) << error;
  ASSERT_EQ(Capture(camera, 3, 0), 1);
  ASSERT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) {
    return r.stateA == 1 && r.values[2] == 3.0 && r.width == 320;
  }));
  const int32_t first = seen.itemId;
  ASSERT_TRUE(frames->WaitFor([&] { return frameCount >= 3; }));
  frames->Locked([&] { EXPECT_EQ(lastPlane.size(), 320u * 3 * 240) << "grabbed as 24-bit"; });

  // Lost in the middle of the next burst: the camera waits, still holding its device.
  std::mutex lossMutex;
  std::condition_variable lossSeen;
  bool lost = false;
  const int32_t listener = lwos::capture::AddCaptureDeviceListener(
      [&](const lwos::capture::CaptureDeviceInfo& device, bool arrived) {
        if (arrived || device.path != Node().path) return;
        std::lock_guard<std::mutex> lock(lossMutex);
        lost = true;
        lossSeen.notify_all();
      });
  driver.Push({ENODEV, 0, 0, 0});
  ASSERT_EQ(Capture(camera, 1, 0), 1);
  {
    std::unique_lock<std::mutex> lock(lossMutex);
    EXPECT_TRUE(
        lossSeen.wait_for(lock, std::chrono::milliseconds(kGenerous), [&] { return lost; }));
  }
  lwos::capture::RemoveCaptureDeviceListener(listener);
  EXPECT_EQ(loop_testing::Send(camera, AM_STORE_DEVICE_INFO), 1);
  EXPECT_EQ(Holder(), camera->entityId);
  // Back: a new graph, and the next cycle captures again without a new request.
  PushFrames(1, 0x40);
  lwos::capture::NotifyCaptureDevice(Node(), true);
  ASSERT_TRUE(RecordWhen([&](const lw::SLWImgMediaCtrlHeader& r) {
    return r.itemId > first + 1 && r.stateA == 1 && r.values[2] == 1.0;
  }));
}

// The end of a capture is posted from the device's thread without waiting for the camera's
// queue: held then (as a busy machine holds it), the end is lost. The camera's next cycle still
// ends that capture and starts the next one, which takes the next frame.
TEST_F(RecordedCameraAgentTest, ACaptureWhoseEndWasLostIsEndedByTheNextCycle) {
  int error = -1;
  CLWIA_DSHCamera* camera = StartCamera(&error);
  ASSERT_NE(camera, nullptr) << error;
  const std::chrono::milliseconds limit(kGenerous);
  const auto streamStarts = [&](int count) {
    return driver.WaitUntil([&] { return driver.streamOns >= count; }, limit);
  };
  const int before = driver.streamOns;
  // A first frame, then the capture of the next cycle runs.
  PushFrames(1, 0x80);
  ASSERT_EQ(Capture(camera, 1, 0), 1);
  ASSERT_TRUE(frames->WaitFor([&] { return frameCount >= 1; }));
  ASSERT_TRUE(streamStarts(before + 2));
  ASSERT_EQ(camera->queueLock.Wait(kGenerous), 1);
  // The second frame is dequeued once the first one's callback, and its post, are over.
  PushFrames(2, 0x40);
  const bool delivered = driver.WaitUntil([&] { return driver.script.empty(); }, limit);
  camera->queueLock.Set();
  ASSERT_TRUE(delivered);
  ASSERT_TRUE(frames->WaitFor([&] { return frameCount >= 2; }));
  ASSERT_TRUE(streamStarts(before + 3)) << "the camera runs on without capturing";
  PushFrames(1, 0x20);
  EXPECT_TRUE(frames->WaitFor([&] { return frameCount >= 3; }));
}

}  // namespace
}  // namespace LWRunTimeEnvironement
