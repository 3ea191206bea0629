// The scatter calibration on real threads: a recording IDLE, the real resource and calibration
// stores, stand-in display outputs and camera, and a stand-in device selection that leaves the
// pair table a test gives. The session relates every ordered pair of displays with a camera and
// stores one record per source display with a scatter node per target.
#include "core/sessions/scatter/scatter_session.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/scheduler_params.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/steps/round_cave/round_cave_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;
using lw::round_cave_testing::TempFile;

// --- the maps and the node ---------------------------------------------------------------------

struct Plane {
  lw::SLWImage image;
  Plane(int32_t w, int32_t h) {
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, nullptr, w, h, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0);
    EXPECT_EQ(lw::SLWImage::Create(&image, &desc, 1), 1);
  }
  ~Plane() { lw::SLWImage::FreePlanes(&image); }
  lw::SLWImageBuffer* buffer() { return lw::SLWImage::GetPlane(&image, 0); }
  const float* Cell(int32_t x, int32_t y) {
    return reinterpret_cast<const float*>(buffer()->rows[y]) + 3 * x;
  }
};

TEST(ScatterMaps, TheCameraMapHoldsCellCornersAndTheDisplayMapCellCentres) {
  Plane plane(4, 2);
  ASSERT_TRUE(FillScatterMapCells(plane.buffer(), 4, 2, false));
  EXPECT_FLOAT_EQ(plane.Cell(0, 0)[0], 0.0f);
  EXPECT_FLOAT_EQ(plane.Cell(3, 1)[0], 0.75f);
  EXPECT_FLOAT_EQ(plane.Cell(3, 1)[1], 0.5f);
  EXPECT_FLOAT_EQ(plane.Cell(3, 1)[2], 1.0f);
  ASSERT_TRUE(FillScatterMapCells(plane.buffer(), 4, 2, true));
  EXPECT_FLOAT_EQ(plane.Cell(0, 0)[0], 0.125f);
  EXPECT_FLOAT_EQ(plane.Cell(0, 0)[1], 0.25f);
  EXPECT_FLOAT_EQ(plane.Cell(3, 1)[0], 0.875f);
  EXPECT_FLOAT_EQ(plane.Cell(3, 1)[1], 0.75f);
}

TEST(ScatterMaps, APlaneSmallerThanTheMapIsLeftAlone) {
  Plane plane(2, 2);
  EXPECT_FALSE(FillScatterMapCells(plane.buffer(), 3, 2, false));
  EXPECT_FALSE(FillScatterMapCells(plane.buffer(), 2, 3, true));
  EXPECT_FALSE(FillScatterMapCells(nullptr, 2, 2, true));
  EXPECT_FLOAT_EQ(plane.Cell(1, 1)[2], 0.0f);
}

TEST(ScatterNode, ANodeNeedsBothReferencePoints) {
  Plane map(3, 2);
  lw::SLWDeviceInfo a;
  lw::SLWDeviceInfo b;
  a.resID = 4;
  b.resID = 7;
  lw::SLWScatterCalibParam param;
  param.factor = 2.5f;
  param.factors[8] = 0.7f;
  param.factors[9] = 0.4f;  // beyond the eleven words a node keeps
  lw::SLWScatterPointArray points;
  points.PushBack(lw::SLWScatterPoint{11, {1, 2, 3}, {4, 5, 6}});
  lw::SLWCalibDisplayNode node;
  EXPECT_EQ(BuildScatterNode(a, b, param, points, map.image, &node), -1);
  EXPECT_EQ(node.scatterCalib.points.count, 0);
  points.PushBack(lw::SLWScatterPoint{12, {1, 2, 3}, {4, 5, 6}});
  ASSERT_EQ(BuildScatterNode(a, b, param, points, map.image, &node), 1);
  EXPECT_EQ(node.srcPrjInfo.resID, 4);
  EXPECT_EQ(node.dstPrjInfo.resID, 7);
  EXPECT_FLOAT_EQ(node.scatterCalib.header[0], 2.5f);
  EXPECT_FLOAT_EQ(node.scatterCalib.header[10], 0.7f);
  ASSERT_EQ(node.scatterCalib.points.count, 2);
  EXPECT_EQ(node.scatterCalib.points[1].id, 12);
  EXPECT_EQ(node.calibBMP.desc.Width, 3);
  EXPECT_NE(lw::SLWImage::GetPlane(&node.calibBMP, 0), nullptr);
  lw::SLWCalibDisplayNode::Clear(&node);
}

TEST(ScatterSessionSetup, AMissingPointFileStopsTheSessionAtActivation) {
  CLWSA_ScatterCalib session;
  session.pointFileName = "/nonexistent/CaveLB.pts";
  int error = 0;
  EXPECT_EQ(session.OnActivate(&error), -1);
}

TEST(ScatterSessionSetup, TheRootSchedulersSessionClassesIncludeTheScatterCalibration) {
  ASSERT_EQ(RegisterSessionClasses(), 1);
  SLWAgentClass registered{};
  ASSERT_TRUE(FindAgentClass("CLWSA_ScatterCalib", &registered));
  EXPECT_EQ(registered.construct, &CLWSA_ScatterCalib::Make);
}

// --- the session -------------------------------------------------------------------------------

// The pair table the stand-in device selection leaves: {display, camera, 0, point-set id} with
// the camera number as the session's camera list names the first camera.
std::vector<lw::SLWSessionEntry>* gPairs = nullptr;

class PairSelection : public CLWStepAgent {
 public:
  PairSelection() : CLWStepAgent(30) { ++gLiveSteps; }
  ~PairSelection() override { --gLiveSteps; }
  static CLWAgent* Make() { return new PairSelection; }
  int OnCreate(CLWParam*) override {
    BeginCycles();
    return 1;
  }

 protected:
  int OnCycle(int*) override {
    gScript->Take("PA_CALIBDEVSEL_SS");
    CLWDataSet* session = gScript->session;
    SLWDataSetHold hold(session, true, this, kWait);
    lw::SLWSessionEntryArray table;
    for (const auto& entry : *gPairs) table.PushBack(entry);
    session->WriteLocked(this, kChannelSessionEntries, &table);
    return 0;
  }
};

class ScatterSessionTest : public CalibSessionTest {
 protected:
  void SetUp() override {
    CalibSessionTest::SetUp();
    UnregisterAgentClass("CLWPA_CalibDevSel");
    int error = 0;
    ASSERT_EQ(RegisterAgentConstructor("CLWPA_CalibDevSel", &PairSelection::Make, nullptr, &error),
              1);
    FillResources(3, 1);
    gPairs = &pairs;
    ReadIds();
    points.Write("[3]\n[1] [10 20 0] [100 200 0]\n[2] [30 40 0] [300 400 0]\n"
                 "[3] [50 60 0] [500 600 0]\n[2.5] [800]\n");
  }
  void TearDown() override {
    if (session != nullptr) RemoveSession();
    CalibSessionTest::TearDown();
    gPairs = nullptr;
  }
  // The resource numbers the store gave the displays and the camera, as the session reads them.
  void ReadIds() {
    SLWDataSetHold hold(resources, false, frontend.get(), kWait);
    SLWDeviceInfoArray displays;
    SLWDeviceInfoArray cameras;
    ASSERT_EQ(resources->ReadLocked(frontend.get(), kChannelDisplayResources, &displays), 1);
    ASSERT_EQ(resources->ReadLocked(frontend.get(), kChannelCaptureResources, &cameras), 1);
    ASSERT_EQ(displays.count, 3);
    ASSERT_GE(cameras.count, 1);
    for (int32_t i = 0; i < 3; ++i) display[i] = displays[i].resID;
    camera = cameras[0].resID;
    cameraIds.clear();
    for (int32_t i = 0; i < cameras.count; ++i) cameraIds.push_back(cameras[i].resID);
  }
  // The pair table of the given displays (by position), each with the camera and a point set.
  std::vector<lw::SLWSessionEntry> Pairs(std::initializer_list<std::array<int32_t, 3>> rows) {
    std::vector<lw::SLWSessionEntry> table;
    for (const auto& row : rows)
      table.push_back(lw::SLWSessionEntry{{display[row[0]], row[1] < 0 ? camera : row[1], 0, row[2]}});
    return table;
  }
  static constexpr int32_t kCamera = -1;  // the rig's camera in Pairs
  int32_t display[3] = {-1, -1, -1};
  size_t Position(int32_t id) const {
    for (size_t i = 0; i < 3; ++i)
      if (display[i] == id) return i;
    return 0;
  }
  int32_t camera = -1;
  std::vector<int32_t> cameraIds;  // every listed camera, the first being camera
  void Start(int32_t kind = 2) {
    CLWSAP_ScatterCalib param;
    param.fRunFlags = 0;
    param.tOutputMode = kind;
    session = StartSessionAgent<CLWSA_ScatterCalib>(
        &param,
        [this](CLWSA_ScatterCalib* made) {
          script.session = made->pOwnDs;
          made->pointFileName = points.path.c_str();
        },
        "SA_SCATTERCALIB");
    ASSERT_NE(session, nullptr);
  }
  // A copy of every stored record's nodes: {source, target, first point id, second, grey}.
  struct NodeSeen {
    int32_t source, target, first, second;
    bool grey;
  };
  std::vector<std::vector<NodeSeen>> StoredNodes() {
    std::vector<std::vector<NodeSeen>> records;
    ForEachStoredRecord([&records](const lw::SLWCalibData& record) {
      std::vector<NodeSeen> nodes;
      for (const lw::SLWCalibDisplayNode* n = record.ScatterCalib.head; n != nullptr;
           n = n->next) {
        bool grey = true;
        const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&n->calibBMP, 0);
        grey = plane != nullptr && plane->size > 0;
        for (uint32_t i = 0; grey && i < plane->size / 4; ++i)
          grey = reinterpret_cast<const float*>(plane->data)[i] == 0.3f;
        nodes.push_back({n->srcPrjInfo.resID, n->dstPrjInfo.resID,
                         n->scatterCalib.points.count > 0 ? n->scatterCalib.points[0].id : -1,
                         n->scatterCalib.points.count > 1 ? n->scatterCalib.points[1].id : -1,
                         grey});
      }
      records.push_back(nodes);
    });
    return records;
  }

  std::vector<lw::SLWSessionEntry> pairs;
  TempFile points;
  CLWSA_ScatterCalib* session = nullptr;
};

TEST_F(ScatterSessionTest, ThreePairsGiveSixNodesInThreeRecords) {
  pairs = Pairs({{0, kCamera, 1}, {1, kCamera, 2}, {2, kCamera, 3}});
  Start();
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  const auto records = StoredNodes();
  ASSERT_EQ(records.size(), 3u);
  const int32_t ids[3] = {1, 2, 3};
  for (size_t r = 0; r < records.size(); ++r) {
    ASSERT_EQ(records[r].size(), 2u) << r;
    for (const NodeSeen& node : records[r]) {
      EXPECT_EQ(node.source, display[r]);
      EXPECT_NE(node.target, node.source);
      EXPECT_EQ(node.first, ids[r]);
      EXPECT_EQ(node.second, ids[Position(node.target)]);
      // Nothing wrote the display map between the grey fill and the store.
      EXPECT_TRUE(node.grey);
    }
  }
  EXPECT_EQ(script.Runs("PA_CALIBDEVSEL_SS"), 1);
  // The lists an interactive selection offers: every display and the camera.
  SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
  lw::SLWSessionDeviceArray* displays = nullptr;
  lw::SLWSessionOutputArray* cameras = nullptr;
  session->pOwnDs->ReadLocked(frontend.get(), kChannelDeviceEntriesAddress, &displays);
  session->pOwnDs->ReadLocked(frontend.get(), kChannelOutputEntriesAddress, &cameras);
  ASSERT_NE(displays, nullptr);
  ASSERT_NE(cameras, nullptr);
  EXPECT_EQ(displays->count, 3);
  EXPECT_EQ(cameras->count, 1);
}

TEST_F(ScatterSessionTest, AReferenceEntryTakesNoPartAndGetsNoDisplay) {
  pairs = Pairs({{0, kCamera, 1}, {1, kScatterReferenceCamera, 0}, {2, kCamera, 3}});
  Start();
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  const auto records = StoredNodes();
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(records[0].size(), 1u);
  EXPECT_EQ(records[0][0].target, display[2]);
  EXPECT_EQ(records[1][0].target, display[0]);
}

TEST_F(ScatterSessionTest, APointSetIdNotInTheFileFailsThePair) {
  pairs = Pairs({{0, kCamera, 1}, {1, kCamera, 99}});
  Start();
  EXPECT_EQ(WaitForEnd(), kReportSchedulerFailed);
  EXPECT_TRUE(StoredNodes().empty());
}

TEST_F(ScatterSessionTest, ATableWithoutCamerasGoesBackToTheSelectionThenEnds) {
  pairs = Pairs({{0, 0x7FFFFFF5, 1}, {1, 0x7FFFFFF5, 2}});
  Start();
  EXPECT_EQ(WaitForEnd(), kReportSchedulerFailed);
  EXPECT_EQ(script.Runs("PA_CALIBDEVSEL_SS"), 2);
  EXPECT_TRUE(StoredNodes().empty());
}

TEST_F(ScatterSessionTest, CalibrationKindsOutsideOneAndTwoAreTakenAsTwo) {
  for (int32_t kind : {0, 3}) {
    pairs = Pairs({{0, kCamera, 1}, {1, kCamera, 2}});
    Start(kind);
    EXPECT_EQ(session->tCalibKind, 2) << kind;
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << kind;
    RemoveSession();
    session = nullptr;
    ClearRecords();
  }
}

TEST_F(ScatterSessionTest, KindOneOpensNoDisplayOutputAndStoresSinglePointGrids) {
  pairs = Pairs({{0, kCamera, 1}, {1, kCamera, 2}});
  Start(1);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  EXPECT_EQ(session->tCalibKind, 1);
  EXPECT_TRUE(session->vDisplays.empty());
  ASSERT_EQ(StoredNodes().size(), 2u);
  SLWDataSetHold hold(compounds, false, frontend.get(), kWait);
  SLWCalibEntryAccess access{0, nullptr};
  ASSERT_EQ(compounds->ReadLocked(frontend.get(), kChannelCalibEntryAddress, &access), 1);
  ASSERT_NE(access.pRecord, nullptr);
  EXPECT_EQ(access.pRecord->VCDef.tPtTopo, 1);
  // The display map is the display's own size when no output gives one.
  EXPECT_EQ(access.pRecord->PrjBmp.desc.Width, kDisplayWidth);
}

// Two displays no camera view shows together: each pair names the camera that sees its display
// (two cameras, or one camera at two places, which the list shows as two). The session opens the
// camera of the table's first entry alone and takes no picture with it; each display's record
// names the camera of its own pair, and each holds the node towards the other display.
TEST_F(ScatterSessionTest, DisplaysSeenByCamerasOfTheirOwnEachRecordTheirPairsCamera) {
  {
    SLWDataSetHold hold(resources, true, idle, kWait);
    SLWCaptureResourceList cameras;
    for (const std::u16string& path :
         {std::u16string(u"CAMERA-LEFT"), std::u16string(u"CAMERA-RIGHT")}) {
      auto* c = new SLWCaptureResource();
      std::memcpy(c->plain.devicePath, path.data(), path.size() * 2);
      c->plain.bPresent = 1;
      c->plain.tDevClass = 2;
      cameras.PushBack(c);
    }
    ASSERT_EQ(resources->WriteLocked(idle, kChannelCaptureResources, &cameras), 1);
  }
  ReadIds();
  ASSERT_EQ(cameraIds.size(), 2u);
  pairs = Pairs({{0, cameraIds[0], 1}, {1, cameraIds[1], 2}});
  Start();
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  const auto records = StoredNodes();
  ASSERT_EQ(records.size(), 2u);
  for (size_t r = 0; r < 2; ++r) {
    ASSERT_EQ(records[r].size(), 1u) << r;
    EXPECT_EQ(records[r][0].source, display[r]);
    EXPECT_EQ(records[r][0].target, display[1 - r]);
  }
  SLWDataSetHold hold(compounds, false, frontend.get(), kWait);
  for (int32_t index = 0; index < 2; ++index) {
    SLWCalibEntryAccess access{index, nullptr};
    ASSERT_EQ(compounds->ReadLocked(frontend.get(), kChannelCalibEntryAddress, &access), 1);
    ASSERT_NE(access.pRecord, nullptr);
    EXPECT_EQ(access.pRecord->CamInfo.resID, cameraIds[static_cast<size_t>(index)]) << index;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
