// The scatter calibration on the virtual rig: the real display output on each of the rig's two
// projectors, the real camera agent on the rig's camera, the pair table as the device selection
// leaves it (each display with the camera and a point set of the point file). The session takes
// nothing from the camera's frames: it opens and starts the camera, lays out its maps and stores,
// for each source display, a record whose nodes carry the point file's pairs and the maps as it
// initialised them. So the test holds the stored records to what the session's inputs make them,
// and shows that a camera that sees nothing leaves them as they are. Needs an X server (the
// outputs' windows).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/scheduler_params.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/input/dsh_camera_agent.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/sessions/scatter/scatter_session.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "platform/rig/rig_camera.h"
// Last: it brings the X headers, whose macros clash with names of the headers above.
#include "core/sessions/model/model_rig_session_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// The device selection as the user leaves it: the pair table the test gives.
class PairTable : public CLWStepAgent {
 public:
  PairTable() : CLWStepAgent(30) {}
  static CLWAgent* Make() { return new PairTable; }
  int OnCreate(CLWParam*) override {
    BeginCycles();
    return 1;
  }
  static CLWDataSet* sessionSet;
  static std::vector<lw::SLWSessionEntry> pairs;

 protected:
  int OnCycle(int*) override {
    SLWDataSetHold hold(sessionSet, true, this, kWait);
    lw::SLWSessionEntryArray table;
    for (const auto& entry : pairs) table.PushBack(entry);
    sessionSet->WriteLocked(this, kChannelSessionEntries, &table);
    return 0;
  }
};
CLWDataSet* PairTable::sessionSet = nullptr;
std::vector<lw::SLWSessionEntry> PairTable::pairs;

// What a stored record holds, its time stamps left out.
struct StoredRecord {
  int32_t display = -1, camera = -1;
  int32_t cameraWidth = 0, cameraHeight = 0, cameraPlanes = 0;
  int32_t displayWidth = 0, displayHeight = 0;
  std::vector<uint8_t> cameraMap;  // the camera-sized map's plane 1, byte for byte
  struct Node {
    int32_t source = -1, target = -1;
    std::vector<lw::SLWScatterPoint> points;
    int32_t mapWidth = 0, mapHeight = 0;
    std::vector<float> map;  // plane 0 of the display-sized map
    float header[lw::kScatterHeaderValues] = {};
  };
  std::vector<Node> nodes;
};

bool SamePoints(const std::vector<lw::SLWScatterPoint>& a, const std::vector<lw::SLWScatterPoint>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

class ScatterRigTest : public ModelRigSessionTest {
 protected:
  // Two projectors, each lighting a part of the box corner of its own.
  lwos::rig::RigModel RigToBuild() override { return step_testing::BoxCornerRig(); }

  void SetUp() override {
    ModelRigSessionTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    cameraBackend = std::make_shared<lwos::rig::RigCameraBackend>(rig);
    lwos::capture::RegisterCaptureBackend(cameraBackend);
    int error = 0;
    UnregisterAgentClass("CLWIA_DSHCamera");
    ASSERT_EQ(RegisterDSHCameraAgent(&error), 1) << error;
    UnregisterAgentClass("CLWPA_CalibDevSel");
    ASSERT_EQ(RegisterAgentConstructor("CLWPA_CalibDevSel", &PairTable::Make, nullptr, &error), 1);
    SLWDisplayResourceList displays;
    step_testing::RigDisplayResources(*rig, &displays);
    SLWCaptureResourceList cameras;
    step_testing::RigCameraResources(*cameraBackend, &cameras);
    SLWDataSetHold hold(resources, true, idle, kWait);
    ASSERT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &displays), 1);
    ASSERT_EQ(resources->WriteLocked(idle, kChannelCaptureResources, &cameras), 1);
    SLWDeviceInfoArray listedDisplays, listedCameras;
    ASSERT_EQ(resources->ReadLocked(idle, kChannelDisplayResources, &listedDisplays), 1);
    ASSERT_EQ(resources->ReadLocked(idle, kChannelCaptureResources, &listedCameras), 1);
    ASSERT_EQ(listedDisplays.count, 2);
    ASSERT_EQ(listedCameras.count, 1);
    for (int32_t i = 0; i < 2; ++i) displayIds[i] = listedDisplays[i].resID;
    cameraId = listedCameras[0].resID;
    WritePointFile();
  }
  void TearDown() override {
    if (rig == nullptr) return;
    if (scatter != nullptr) RemoveSession();
    scatter = nullptr;
    ModelRigSessionTest::TearDown();
    UnregisterAgentClass("CLWPA_CalibDevSel");
    PairTable::sessionSet = nullptr;
    PairTable::pairs.clear();
    if (cameraBackend != nullptr) lwos::capture::UnregisterCaptureBackend(cameraBackend.get());
  }

  // One point set a projector: the centre pixel of its image and the screen point it lights
  // there (mm), as the rig has them; then the header's first two values.
  void WritePointFile() {
    pointPath = folder + "/CaveLB.pts";
    std::ofstream file(pointPath);
    file << "[2]\n";
    for (size_t p = 0; p < 2; ++p) {
      const lwos::rig::Intrinsics& in = rig->model().projectors[p].intrinsics;
      const cv::Point2d pixel(in.width / 2, in.height / 2);
      cv::Vec3d lit;
      ASSERT_TRUE(rig->geometry().ProjectorPixelToSurface(p, pixel, &lit));
      lw::SLWScatterPoint point{static_cast<int32_t>(p + 1),
                                {static_cast<int32_t>(pixel.x), static_cast<int32_t>(pixel.y), 0},
                                {static_cast<int32_t>(std::lround(lit[0])),
                                 static_cast<int32_t>(std::lround(lit[1])),
                                 static_cast<int32_t>(std::lround(lit[2]))}};
      file << "[" << point.id << "] [" << point.a[0] << " " << point.a[1] << " " << point.a[2]
           << "] [" << point.b[0] << " " << point.b[1] << " " << point.b[2] << "]\n";
      filePoints.push_back(point);
    }
    file << "[2.5] [800]\n";
  }

  // The session on the pair table of both displays, each with the camera and its point set,
  // run to its end.
  void RunScatter() {
    PairTable::pairs = {lw::SLWSessionEntry{{displayIds[0], cameraId, 0, 1}},
                        lw::SLWSessionEntry{{displayIds[1], cameraId, 0, 2}}};
    CLWSAP_ScatterCalib param;
    param.fRunFlags = 0;
    param.tOutputMode = 2;
    scatter = StartSessionAgent<CLWSA_ScatterCalib>(
        &param,
        [this](CLWSA_ScatterCalib* made) {
          PairTable::sessionSet = made->pOwnDs;
          made->pointFileName = pointPath.c_str();
        },
        "SA_SCATTERCALIB");
    ASSERT_NE(scatter, nullptr);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
    // Both displays had their real output, and the camera its agent.
    EXPECT_EQ(scatter->vDisplays.size(), 2u);
  }

  std::vector<StoredRecord> ReadStored() {
    std::vector<StoredRecord> records;
    ForEachStoredRecord([&records](const lw::SLWCalibData& r) {
      StoredRecord s;
      s.display = r.PrjInfo.resID;
      s.camera = r.CamInfo.resID;
      s.cameraWidth = r.CamBmp.desc.Width;
      s.cameraHeight = r.CamBmp.desc.Height;
      s.cameraPlanes = r.CamBmp.planes.count;
      s.displayWidth = r.PrjBmp.desc.Width;
      s.displayHeight = r.PrjBmp.desc.Height;
      if (const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&r.CamBmp, 1)) {
        s.cameraMap.assign(plane->data, plane->data + plane->size);
      }
      for (const lw::SLWCalibDisplayNode* n = r.ScatterCalib.head; n != nullptr; n = n->next) {
        StoredRecord::Node node;
        node.source = n->srcPrjInfo.resID;
        node.target = n->dstPrjInfo.resID;
        node.points.assign(n->scatterCalib.points.data,
                           n->scatterCalib.points.data + n->scatterCalib.points.count);
        node.mapWidth = n->calibBMP.desc.Width;
        node.mapHeight = n->calibBMP.desc.Height;
        if (const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&n->calibBMP, 0)) {
          const auto* cells = reinterpret_cast<const float*>(plane->data);
          node.map.assign(cells, cells + plane->size / sizeof(float));
        }
        std::memcpy(node.header, n->scatterCalib.header, sizeof node.header);
        s.nodes.push_back(std::move(node));
      }
      records.push_back(std::move(s));
    });
    return records;
  }

  std::shared_ptr<lwos::rig::RigCameraBackend> cameraBackend;
  int32_t displayIds[2] = {-1, -1};
  int32_t cameraId = -1;
  std::string pointPath;
  std::vector<lw::SLWScatterPoint> filePoints;
  CLWSA_ScatterCalib* scatter = nullptr;
};

// Each display's record: the rig's camera, a camera-sized map of cell corners, one node towards
// the other display with both displays' point pairs of the file as they stand, a map of the
// projector's size (the output full-screen on it) grey (0.3) all over; the header's first values
// the file's. The same again with the
// camera seeing nothing (exposure 0): the session's result is made of its inputs alone, so the
// rig's truth has nothing to be held against.
TEST_F(ScatterRigTest, TwoProjectorsStoreTheFilesPairsAndTheInitialMapsWhateverTheCameraSees) {
  ASSERT_NO_FATAL_FAILURE(RunScatter());
  const std::vector<StoredRecord> seen = ReadStored();
  ASSERT_EQ(seen.size(), 2u);
  for (size_t r = 0; r < 2; ++r) {
    const StoredRecord& s = seen[r];
    SCOPED_TRACE("record " + std::to_string(r));
    EXPECT_EQ(s.display, displayIds[r]);
    EXPECT_EQ(s.camera, cameraId);
    EXPECT_EQ(s.cameraWidth, rig->model().camera.intrinsics.width);
    EXPECT_EQ(s.cameraHeight, rig->model().camera.intrinsics.height);
    EXPECT_EQ(s.cameraPlanes, 2);
    ASSERT_EQ(s.cameraMap.size(), size_t(s.cameraWidth) * s.cameraHeight * 3 * sizeof(float));
    const auto* cells = reinterpret_cast<const float*>(s.cameraMap.data());
    const size_t last = (size_t(s.cameraHeight) - 1) * s.cameraWidth + s.cameraWidth - 1;
    EXPECT_FLOAT_EQ(cells[3 * last], float(s.cameraWidth - 1) / float(s.cameraWidth));
    EXPECT_FLOAT_EQ(cells[3 * last + 1], float(s.cameraHeight - 1) / float(s.cameraHeight));
    EXPECT_FLOAT_EQ(cells[3 * last + 2], 1.0f);
    ASSERT_EQ(s.nodes.size(), 1u);
    const StoredRecord::Node& n = s.nodes[0];
    EXPECT_EQ(n.source, displayIds[r]);
    EXPECT_EQ(n.target, displayIds[1 - r]);
    EXPECT_TRUE(SamePoints(n.points, {filePoints[r], filePoints[1 - r]}));
    EXPECT_FLOAT_EQ(n.header[0], 2.5f);
    EXPECT_FLOAT_EQ(n.header[1], 800.0f);
    // The maps of the display's size: its output covers the projector's image.
    const lwos::rig::Intrinsics& projector = rig->model().projectors[r].intrinsics;
    EXPECT_EQ(s.displayWidth, projector.width);
    EXPECT_EQ(s.displayHeight, projector.height);
    EXPECT_EQ(n.mapWidth, s.displayWidth);
    EXPECT_EQ(n.mapHeight, s.displayHeight);
    EXPECT_GT(rig->PresentCount(r), 0u) << "the output presents on the projector";
    ASSERT_EQ(n.map.size(), size_t(n.mapWidth) * n.mapHeight * 3);
    size_t grey = 0;
    for (float v : n.map) grey += v == 0.3f ? 1 : 0;
    EXPECT_EQ(grey, n.map.size());
    std::printf(
        "[ figures  ] scatter calibration on the rig, display %zu: camera map %dx%d, display map "
        "%dx%d (projector %dx%d), node towards display %zu with the file's pairs {%d: [%d %d] "
        "[%d %d %d]} {%d: [%d %d] [%d %d %d]}\n",
        r + 1, s.cameraWidth, s.cameraHeight, n.mapWidth, n.mapHeight,
        rig->model().projectors[r].intrinsics.width, rig->model().projectors[r].intrinsics.height,
        2 - r, n.points[0].id, n.points[0].a[0], n.points[0].a[1], n.points[0].b[0],
        n.points[0].b[1], n.points[0].b[2], n.points[1].id, n.points[1].a[0], n.points[1].a[1],
        n.points[1].b[0], n.points[1].b[1], n.points[1].b[2]);
  }

  RemoveSession();
  scatter = nullptr;
  ClearRecords();
  lwos::rig::CameraSettings dark = rig->Settings();
  dark.exposureMs = 0;
  rig->SetSettings(dark);
  ASSERT_NO_FATAL_FAILURE(RunScatter());
  const std::vector<StoredRecord> blind = ReadStored();
  ASSERT_EQ(blind.size(), 2u);
  for (size_t r = 0; r < 2; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    EXPECT_EQ(blind[r].display, seen[r].display);
    EXPECT_EQ(blind[r].cameraMap, seen[r].cameraMap);
    ASSERT_EQ(blind[r].nodes.size(), 1u);
    EXPECT_TRUE(SamePoints(blind[r].nodes[0].points, seen[r].nodes[0].points));
    EXPECT_EQ(blind[r].nodes[0].map, seen[r].nodes[0].map);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
