// The camera's capture side end to end on the rig's camera: a burst into a three-plane image
// takes three frames equal to the rig's and ends with message 50, a one-plane image ends each
// frame with 50, frames reach the content cache, statistics come every notifyPeriod frames,
// short samples are dropped unnotified, and the mode values choose as they should.
#include "core/input/dsh_camera.h"

#include "core/input/dsh_camera_test_support.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_test_support.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/images/undistort_maps.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "platform/os/clock.h"
#include "platform/rig/rig_camera.h"
#include "platform/rig/rig_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

namespace cap = lwos::capture;
using testing::DataSetTest;
using testing::kTestTimeout;
using testing::SmallRig;
using testing::TestAgent;

class RigCameraCapture : public testing::CameraOnDevice<DataSetTest> {
 protected:
  void SetUp() override {
    rig = lwos::rig::test::MakeRig(SmallRig());
    ASSERT_NE(rig, nullptr);
    agent = MakeAgent("CAMERA");
    owner = agent.get();
    image = MakeDataSet<CLWDS_DSHCamera>(agent.get(), "CAMERA");
    ASSERT_EQ(image->Start(nullptr), 1);
    Prepare(lwos::rig::RigCameraPath(), std::make_shared<lwos::rig::RigCameraBackend>(rig));
    desc.index = 0;
  }

  // The camera's image as the source's frames lie, with that many planes.
  void DescribeImage(int32_t planes) {
    lw::SLWImageDesc target = camera.sourceDesc;
    target.tDesired = planes;
    SLWDataSetHold hold(image.get(), true, agent.get(), kTestTimeout);
    ASSERT_EQ(image->WriteLocked(agent.get(), kChannelImageDescriptor, &target), 1);
  }

  // Waits on the agent's wake-up event until a message of that code is queued; counts the
  // others of that code too.
  int32_t WaitForMessage(int32_t code, int32_t* statistics = nullptr) {
    for (;;) {
      int32_t found = 0;
      int32_t queued = 0;
      intptr_t parameter = 0;
      uint32_t cycle = 0;
      while (CLWAgent::Dequeue(agent.get(), &queued, &parameter, &cycle) == 1) {
        if (queued == code) ++found;
        if (statistics != nullptr && queued == AM_CAPTURE_STATS) ++*statistics;
      }
      if (found > 0) return found;
      if (agent->wakeUpEvent.Wait(30000) != 1) return 0;
    }
  }

  // The rig's own frame, bottom-up as the grabber delivers it.
  std::vector<uint8_t> RigFrameBottomUp(const std::vector<cv::Mat>& shown = {}) {
    cv::Mat frame = lwos::rig::test::Capture(*rig, shown);
    cv::Mat flipped;
    cv::flip(frame, flipped, 0);
    return std::vector<uint8_t>(flipped.datastart, flipped.dataend);
  }

  std::vector<uint8_t> Plane(int32_t index) {
    SLWDataSetHold hold(image.get(), false, agent.get(), kTestTimeout);
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image->image, index);
    if (plane == nullptr || plane->state != 1) return {};
    return std::vector<uint8_t>(plane->data, plane->data + plane->size);
  }

  std::shared_ptr<lwos::rig::VirtualRig> rig;
  std::unique_ptr<TestAgent> agent;
  std::unique_ptr<CLWDS_DSHCamera> image;
};

TEST_F(RigCameraCapture, AThreePlaneImageTakesThreeFramesEqualToTheRigsThenMessage50) {
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(camera.State(), 1);
  EXPECT_EQ(camera.Capabilities() & kCapPagesScanned, kCapPagesScanned);
  ASSERT_EQ(camera.modes.count, 1);
  EXPECT_EQ(camera.sourceDesc.Width, 160);
  EXPECT_EQ(camera.sourceDesc.tOrientate, 1) << "the grabber's RGB is bottom-up";
  DescribeImage(3);
  ASSERT_EQ(camera.StartCapture(image.get(), image.get(), kTestTimeout, 0), 1);
  ASSERT_EQ(WaitForMessage(AM_CAPTURE_DONE), 1);
  EXPECT_EQ(camera.capturing.load(), 0) << "the frames after the burst go nowhere";
  camera.Stop();
  EXPECT_EQ(camera.FrameCount(), 3);
  lw::SLWImgMediaCtrl media;
  ASSERT_EQ(camera.FillMediaCtrl(&media), 1);
  EXPECT_EQ(media.header.kind, 2);
  EXPECT_EQ(media.header.width, 160);
  EXPECT_EQ(media.header.stateA, 1);
  EXPECT_EQ(media.header.values[1], 3.0) << "planes";
  EXPECT_EQ(media.header.values[2], 3.0) << "frames";
  EXPECT_EQ(media.header.values[3], 1.0) << "one completed burst";
  EXPECT_EQ(media.header.flag, 1);
  EXPECT_EQ(media.modes.count, 1);
  const std::vector<uint8_t> expected = RigFrameBottomUp();
  for (int32_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t> plane = Plane(i);
    ASSERT_EQ(plane.size(), expected.size()) << i;
    EXPECT_TRUE(plane == expected) << "plane " << i;
  }
}

TEST_F(RigCameraCapture, AOnePlaneImageEndsEachFrameWithMessage50AndShortSamplesAreDropped) {
  ASSERT_EQ(Build(), 1);
  DescribeImage(1);
  ASSERT_EQ(camera.StartCapture(image.get(), image.get(), kTestTimeout, 0), 1);
  ASSERT_EQ(WaitForMessage(AM_CAPTURE_DONE), 1);
  camera.Stop();
  EXPECT_EQ(camera.FrameCount(), 1);
  EXPECT_EQ(camera.capturing.load(), 0);
  lw::SLWImgMediaCtrl media;
  ASSERT_EQ(camera.FillStats(&media), 1);
  EXPECT_EQ(media.header.values[3], media.header.values[2]) << "one-plane bursts: every frame";

  // With the stream stopped, a short sample and no sample go nowhere.
  camera.capturing = 1;
  const std::vector<uint8_t> shortSample(100, 7);
  EXPECT_EQ(camera.SampleCB(0, shortSample.data(), shortSample.size()), lwos::S_OK);
  EXPECT_EQ(camera.FrameCount(), 1);
  EXPECT_NE(Plane(0)[0], 7);
  camera.capturing = 1;
  EXPECT_NE(camera.SampleCB(0, nullptr, 0), lwos::S_OK);
}

// A frame's age is the time from its device's stamp of its exposure to its fill: what a step
// needs to know whether the frame can show what a display presented at some moment.
TEST_F(RigCameraCapture, EachFrameKeepsItsAgeSinceItsDevicesStampOfItsExposure) {
  ASSERT_EQ(Build(), 1);
  DescribeImage(1);
  EXPECT_EQ(image->qFrameAgeMs.load(), kFrameAgeUnknown) << "before the first frame";
  ASSERT_EQ(camera.StartCapture(image.get(), image.get(), kTestTimeout, 0), 1);
  ASSERT_EQ(WaitForMessage(AM_CAPTURE_DONE), 1);
  camera.Stop();
  const lwos::rig::CameraModel& model = rig->model().camera;
  const uint32_t interval = 1000 / model.fps;
  EXPECT_EQ(image->qFrameIntervalMs.load(), interval);
  // The rig's frame shows the displays of latencyFrames frame times before it was taken.
  const uint32_t age = image->qFrameAgeMs.load();
  EXPECT_GE(age + 1, model.latencyFrames * interval);
  EXPECT_LT(age, 10'000u);

  const std::vector<uint8_t> sample(static_cast<size_t>(camera.sourceDesc.BytPerBm), 9);
  const auto deliver = [&](int64_t stamp) {
    camera.capturing = 1;
    EXPECT_EQ(camera.SampleCB(stamp, sample.data(), sample.size()), lwos::S_OK);
    return image->qFrameAgeMs.load();
  };
  constexpr int64_t kPerMs = 10'000;  // stamps in 100 ns units
  const auto now = static_cast<int64_t>(lwos::GetTickCount64());
  const uint32_t stamped = deliver((now - 250) * kPerMs);
  EXPECT_GE(stamped, 250u);
  EXPECT_LT(stamped, 250u + 5'000u);
  // Stamps that cannot be an exposure on the tick count's clock tell nothing.
  EXPECT_EQ(deliver(0), kFrameAgeUnknown) << "no stamp";
  EXPECT_EQ(deliver((now + 60'000) * kPerMs), kFrameAgeUnknown) << "in the future";
  EXPECT_EQ(deliver((now - 3'600'000) * kPerMs), kFrameAgeUnknown) << "an hour old";
}

TEST_F(RigCameraCapture, StatisticsComeEveryNotifyPeriodFramesAndFramesReachTheContentCache) {
  lw::RegisterContentCacheStore();
  auto cache = MakeDataSet<CLWDS_ContentCache>(agent.get(), "CURRENT_CONTENTCACHE");
  ASSERT_EQ(cache->Start(nullptr), 1);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(camera.notifyPeriod, 61);
  camera.notifyPeriod = 2;  // statistics every second frame
  lw::SLWContentCacheRequest create;
  create.tOp = lw::kCacheCreateEntry;
  create.idSource = agent->entityId;
  create.qRing = 2;
  create.timeout = kTestTimeout;
  {
    SLWDataSetHold hold(cache.get(), false, agent.get(), kTestTimeout);
    ASSERT_EQ(cache->WriteCacheChannel(agent.get(), &create), 1);
  }
  DescribeImage(1);
  ASSERT_EQ(camera.StartCapture(image.get(), cache.get(), kTestTimeout, 1), 1);
  EXPECT_EQ(camera.toCache, 1);
  ASSERT_GE(WaitForMessage(AM_CAPTURE_STATS), 1);
  camera.Stop();
  EXPECT_GE(camera.FrameCount(), 2);

  lw::SLWImage out;
  lw::SLWContentCacheRequest read;
  read.tOp = lw::kCacheReadImage;
  read.idSource = agent->entityId;
  read.tTransfer = lw::kTransferCopy;
  read.timeout = kTestTimeout;
  read.pImage = &out;
  {
    SLWDataSetHold hold(cache.get(), false, agent.get(), kTestTimeout);
    ASSERT_EQ(cache->WriteCacheChannel(agent.get(), &read), 1) << read.err;
  }
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&out, 0);
  ASSERT_NE(plane, nullptr);
  // The cache hands the frame back top-down, as the rig took it.
  ASSERT_EQ(out.desc.tOrientate, 0);
  const cv::Mat frame = lwos::rig::test::Capture(*rig, {});
  ASSERT_EQ(plane->size, frame.total() * frame.elemSize());
  EXPECT_TRUE(std::equal(frame.datastart, frame.dataend, plane->data));
}

TEST_F(RigCameraCapture, FramesAreUndistortedWithTheIntrinsicsOfTheNamedSet) {
  // A checkerboard that stays on, so every frame shows it.
  const cv::Mat board = lwos::rig::test::Checkerboard(rig->model().projectors[0], 64);
  lwos::rig::test::Capture(*rig, {board});
  std::snprintf(desc.info.extParamSetName, sizeof desc.info.extParamSetName, "%s", "lens");
  ASSERT_EQ(Build(), 1);
  lw::SLWIntrinsicParameter intrinsic{160, 120, {140, 140}, {80, 60}, {-0.3f, 0.05f, 0}, {0, 0}};
  ASSERT_EQ(camera.intrinsics.StoreIntrinsics("lens", intrinsic), 1);
  DescribeImage(1);
  ASSERT_EQ(camera.StartCapture(image.get(), image.get(), kTestTimeout, 0), 1);
  EXPECT_NE(camera.Capabilities() & kCapUndistortion, 0);
  ASSERT_EQ(WaitForMessage(AM_CAPTURE_DONE), 1);
  camera.Stop();
  EXPECT_STREQ(camera.paramSetName, "lens");

  std::vector<uint8_t> frame = RigFrameBottomUp({board});
  lw::SLWUndistortMaps maps;
  ASSERT_EQ(lw::InitUndistortMaps(&camera.sourceDesc, &maps, &intrinsic, &camera.sourceDesc), 1);
  ASSERT_EQ(lw::UndistortImage(&maps, frame.data()), 1);
  const lw::SLWImageBuffer* corrected = lw::SLWImage::GetPlane(&maps.imgOutput, 0);
  const std::vector<uint8_t> expected(corrected->data, corrected->data + corrected->size);
  EXPECT_TRUE(Plane(0) == expected);
  EXPECT_FALSE(expected == frame) << "the lens correction changes the picture";
  lw::SLWUndistortMaps::Reset(&maps);
}

TEST_F(RigCameraCapture, BuildAndModeErrors) {
  int err = 0;
  SLWDSHGraph none;
  EXPECT_EQ(camera.BuildGraph(&desc, &err, &none, nullptr, agent.get()), -1);
  EXPECT_EQ(err, 13) << "graph record not created";
  lw::SLWCameraDeviceDesc nothing;
  EXPECT_EQ(camera.BuildGraph(&nothing, &err, &graph, nullptr, agent.get()), -1);
  EXPECT_EQ(err, 13) << "no device named";
  lw::SLWCameraDeviceDesc missing;
  const std::u16string other = u"@device:pnp:\\\\?\\usb#vid_0000&pid_0000#gone#{x}\\global";
  std::copy(other.begin(), other.end(), missing.path);
  missing.kind = 1;
  EXPECT_EQ(camera.BuildGraph(&missing, &err, &graph, nullptr, agent.get()), -1);
  EXPECT_EQ(err, 39);
  EXPECT_EQ(camera.SetMode(0, &err), 0);
  EXPECT_EQ(err, 9);

  for (const int32_t value : {-1, -2, -3, -5, 0, 7}) {
    desc.info.iMode = value;
    ASSERT_EQ(Build(), 1) << value;
    EXPECT_EQ(camera.BuildGraph(&desc, &err, &graph, nullptr, agent.get()), 0);
    EXPECT_EQ(err, 9) << "built already";
    EXPECT_EQ(camera.SetMode(value, &err), 1) << value;
    EXPECT_EQ(camera.Mode(), 0) << "the one mode, whatever the value";
    camera.Teardown();
  }
  // A stored custom format the device refuses falls back to the preferred format's mode.
  desc.info.iMode = kModeCustom;
  desc.info.mode.Clear();
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(camera.Mode(), kModePreferredFormat);
  lw::SLWCaptureDeviceInfo info;
  ASSERT_EQ(camera.ReadDeviceInfo(&info), 1);
  EXPECT_EQ(info.iMode, kModePreferredFormat);
  EXPECT_EQ(info.mode.iDevMode, 1) << "outside the table: the mode count";
  EXPECT_EQ(info.mode.tImage, 0) << "RGB24";
  EXPECT_EQ(info.dsh.bFilled, 1);
  uint8_t header[88] = {};
  EXPECT_EQ(camera.CopyVideoHeader(header), 1);
  EXPECT_EQ(camera.ShowFilterPages(nullptr), -1);
  camera.Teardown();
  EXPECT_EQ(camera.ReadDeviceInfo(&info), 0);
  EXPECT_EQ(camera.DeviceClass(), 4);
  EXPECT_EQ(camera.ShowFilterPages(nullptr), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
