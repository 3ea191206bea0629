// A stored record's camera image reduced by the calibration-set option, and a compound's results
// cloned into the other stored compounds of the same displays, in a real calibration-set store.
#include "core/sessions/multi/multi_display_result.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/sessions/compound/content_area.h"
#include "core/sessions/multi/multi_result_test_support.h"
#include "platform/rig/rig_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::SetText;
using testing::TestAgent;

// Option bit 0x2 shrinks the image by one whole factor on both axes, 0x1 frees it and 0 leaves it
// alone. The call returns 1 in all three cases, so only the image itself shows which of them
// happened.
TEST(ReduceRecordCameraImageTest, FreesOrShrinksLargeImagesByAWholeFactor) {
  struct Case {
    uint32_t option;
    int32_t width, height, minW, minH;
    int32_t wantW, wantH;  // 0: freed
  } cases[] = {
      {0x2, 1920, 1080, 0, 0, 640, 360},  // min(1920 / 400, 1080 / 300) = 3
      {0x2, 1080, 1920, 0, 0, 540, 960},  // portrait: min(1080 / 400, 1920 / 300) = 2
      {0x2, 500, 400, 0, 0, 500, 400},    // e = 1: kept as it is
      {0x1, 1920, 1080, 0, 0, 0, 0},      // freed
      {0x0, 1920, 1080, 0, 0, 1920, 1080},
  };
  for (const Case& c : cases) {
    // The last digit of the trace number is the option: 19202, 19201 and 19200 are the three
    // 1920-wide cases.
    SCOPED_TRACE(c.width * 10 + c.option);
    lw::SLWCalibData record;
    testing::SetFloatImage(&record.CamBmp, c.width, c.height, 2);
    // This is a view into the record's own pixels, so the loop fills plane 1 in place. The
    // reduction may replace that memory, which is why the check at the end fetches the plane
    // again.
    cv::Mat plane = lw::PlaneMat(&record.CamBmp, 1);
    for (int32_t y = 0; y < plane.rows; ++y) {
      for (int32_t x = 0; x < plane.cols; ++x) plane.at<cv::Vec3f>(y, x) = {float(x), float(y), 1};
    }
    ASSERT_EQ(ReduceRecordCameraImage(&record, c.option, c.minW, c.minH), 1);
    // A freed image has no planes, so the size and validity checks below must be skipped for it.
    if (c.wantW == 0) {
      EXPECT_EQ(lw::SLWImage::PlaneCount(&record.CamBmp), 0);
      continue;
    }
    ASSERT_EQ(record.CamBmp.desc.Width, c.wantW);
    ASSERT_EQ(record.CamBmp.desc.Height, c.wantH);
    ASSERT_EQ(lw::SLWImage::PlaneCount(&record.CamBmp), 2);
    // The validity of a fully valid plane stays whole.
    EXPECT_FLOAT_EQ(lw::PlaneMat(&record.CamBmp, 1).at<cv::Vec3f>(c.wantH - 1, c.wantW - 1)[2],
                    1.0f);
  }
}

// Compounds go in through the store's write channel and are read back straight from its calibs
// list. The base fixture has already started the store and supplies the owner the writes are made
// under.
class StoredCompoundsTest : public testing::StoreTest {
 protected:
  // Both texts derive from the id alone, so two compounds built from the same ids name identical
  // displays. The 8 x 4 size matches the bitmaps StoreCompound gives its nodes.
  static lw::SLWDeviceInfo Display(int32_t id) {
    lw::SLWDeviceInfo d;
    d.Reset();
    d.resID = id;
    SetText(d.uidStr, 260, "DISPLAY" + std::to_string(id));
    SetText(d.descStr, 128, "Projector " + std::to_string(id));
    d.rDimW = 8;
    d.rDimH = 4;
    return d;
  }
  // A compound of displays 0 and 1 whose nodes' colours and bitmaps carry level.
  void StoreCompound(int32_t compoundID, float level, int32_t displays = 2) {
    // This record is local and gone when the helper returns; tests must look up the stored one
    // with Compound().
    lw::SLWCalibData c;
    c.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;
    c.compoundID = compoundID;
    c.colorAdjustment.red = level;
    for (int32_t i = 0; i < displays; ++i) {
      // The node is handed to the record's list below and is not deleted here.
      auto* n = new lw::SLWCalibDisplayNode;
      n->srcPrjInfo = Display(i);
      n->tScatterCorr = 1;
      n->primColor[0] = level;
      testing::SetFloatImage(&n->calibBMP, 8, 4, 2);
      // All three channels of plane 0 get the level, the third included; plane 1 stays as created.
      lw::PlaneMat(&n->calibBMP, 0).setTo(cv::Scalar::all(level));
      c.ScatterCalib.PushBack(n);
    }
    // A fatal assertion needs a function returning void, so a caller gets no result from this
    // helper. A negative channel result means the write failed.
    ASSERT_GE(store.WriteChannel(kChannelCalibEntry, &c, owner.get()), 0);
  }
  // The id alone is not enough: records of single displays can carry their compound's id too, as
  // the manual compound test shows, so the compound flag is checked as well. The result points
  // into the store's list and is null when nothing matches.
  const lw::SLWCalibData* Compound(int32_t compoundID) {
    for (const lw::SLWCalibData* r = store.calibs.head; r != nullptr; r = r->next) {
      if (r->compoundID == compoundID &&
          (r->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) {
        return r;
      }
    }
    return nullptr;
  }
};

TEST_F(StoredCompoundsTest, CopiesIntoCompoundsOfTheSameDisplaysOnly) {
  StoreCompound(7, 0.5f);
  StoreCompound(9, 0.9f);
  StoreCompound(11, 0.8f, 1);  // another set of displays
  ASSERT_EQ(CloneResultsIntoSets(owner.get(), &store, testing::kTestTimeout, 7), 1);
  // Looked up only after the cloning, so the pointer is to the record as the store holds it now.
  // Its level was 0.9 and must have become the source's 0.5.
  const lw::SLWCalibData* nine = Compound(9);
  ASSERT_NE(nine, nullptr);
  EXPECT_FLOAT_EQ(nine->colorAdjustment.red, 0.5f);
  for (const auto* n = nine->ScatterCalib.head; n != nullptr; n = n->next) {
    EXPECT_FLOAT_EQ(n->primColor[0], 0.5f);
    EXPECT_FLOAT_EQ(lw::PlaneMat(&n->calibBMP, 0).at<cv::Vec3f>(1, 1)[0], 0.5f);
  }
  // Compound 11 has display 0 only. Sharing one display with the source is not enough, so it keeps
  // its 0.8.
  EXPECT_FLOAT_EQ(Compound(11)->colorAdjustment.red, 0.8f);
  // No compound 8 was stored, so there is no source to clone and the call returns 0.
  EXPECT_EQ(CloneResultsIntoSets(owner.get(), &store, testing::kTestTimeout, 8), 0);
}

// ArrangeDisplays turns the displays and the preset into entries, and StoreManualCompound writes
// one record per display plus the compound. The entries then serve as the expected values for the
// stored display records.
TEST_F(StoredCompoundsTest, ManualCompoundStoresEveryDisplayAndTheCompoundOverThem) {
  for (const int32_t arrangement : {0, 1}) {
    SCOPED_TRACE(arrangement);
    std::vector<SLWContentSource> nodes(2);
    std::vector<lw::SLWDeviceInfo> displays;
    for (int32_t i = 0; i < 2; ++i) {
      nodes[i].displayId = i;
      nodes[i].cameraId = kNoCameraId;
      lw::SLWDeviceInfo d = Display(i);
      // Each display is 8 pixels wide, so the two stand side by side, at x = 0 and x = 8.
      d.rDimX = i * 8;
      displays.push_back(d);
    }
    lw::SLWManualMPPreset preset;
    preset.iWords[0] = arrangement == 0 ? 1 : 0;  // a filled row, a kept column
    preset.iWords[2] = arrangement;
    lw::SLWManualMPEntryArray entries;
    ASSERT_EQ(ArrangeDisplays(&entries, &preset, nodes, displays), 1);
    SLWManualCompoundRequest request;
    // The request only points at the entries and the preset, so both must outlive the store call.
    request.entries = &entries;
    request.preset = &preset;
    request.method.tCorrGeom = 5;
    // Both passes write to the same store; the ids 20 and 21 keep their records apart.
    request.compoundID = 20 + arrangement;
    int error = -1;
    ASSERT_EQ(StoreManualCompound(owner.get(), &store, testing::kTestTimeout, request, &error), 1)
        << error;
    const lw::SLWCalibData* compound = Compound(20 + arrangement);
    ASSERT_NE(compound, nullptr);
    EXPECT_NE(compound->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound, 0u);
    EXPECT_EQ(compound->MethDesc.tDisplayArrangement, arrangement == 0 ? 2 : 3);
    EXPECT_EQ(compound->ScatterCalib.count, 2);
    EXPECT_EQ(compound->CamBmp.desc.Width, PresetCanvasWidth(preset));
    EXPECT_EQ(compound->CamInfo.resID, kNoCameraId);
    // Each display's own record: its map in full, and where the arrangement put it.
    for (const lw::SLWCalibData* r = store.calibs.head; r != nullptr; r = r->next) {
      // Records of the other pass are passed over by id, and the compound by its address, since it
      // shares the id with its display records.
      if (r->compoundID != 20 + arrangement || r == compound) continue;
      // Indexing by display id works because the ids 0 and 1 equal the positions at which the
      // displays were given to ArrangeDisplays.
      const lw::SLWManualMPEntry& e = entries[r->PrjInfo.resID];
      EXPECT_FLOAT_EQ(lw::PlaneMat(&r->PrjBmp, 0).at<cv::Vec3f>(1, 1)[0], 1.0f);
      if (arrangement == 0) {
        EXPECT_EQ(r->PartCntInfo.bAvailable, 1);
        EXPECT_FLOAT_EQ(r->PartCntInfo.vRelPartCntPos2, e.area[0] + e.area[2]);
      } else {
        EXPECT_EQ(r->CamBmp.desc.tImage, lw::LW_PF_WARP_GRID);
        EXPECT_FLOAT_EQ(r->MethDesc.vP2CMapBoundT, e.area[1]);
      }
    }
  }
  // Nothing arranged: nothing stored.
  lw::SLWManualMPEntryArray none;
  lw::SLWManualMPPreset preset;
  SLWManualCompoundRequest request;
  request.entries = &none;
  request.preset = &preset;
  request.compoundID = 30;
  // The store still holds the records of both passes above, so the check compares against this
  // count and not against zero.
  const int32_t before = store.calibs.count;
  int error = -1;
  EXPECT_EQ(StoreManualCompound(owner.get(), &store, testing::kTestTimeout, request, &error), -1);
  EXPECT_EQ(store.calibs.count, before);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

TEST(DisplayRecordPartsTest, PatternValuesCaptureMaskAndReduction) {
  // The masks differ in width so that the width of the record's mask tells which one was taken:
  // 320 for the drawn one, 200 for the stencil's, and 160, the projector's own width, when neither
  // applies.
  lw::SLWMask drawn;
  ASSERT_EQ(lw::SLWMask::Init(&drawn, 320, 180, 1, 1), 1);
  drawn.state = 1;  // the user drew it
  // Its state is not set here, unlike the drawn mask's. A width of 64 in the result would show
  // that it had been kept by mistake.
  lw::SLWMask untouched;
  ASSERT_EQ(lw::SLWMask::Init(&untouched, 64, 64, 1, 1), 1);
  lw::SLWThresholdCtrl threshold;
  // This entry is the one expected back as the pattern's line width, 7.
  threshold.settings[3] = 7;
  lw::SLWMethDesc method;
  // The four values differ from one another, so a mix-up between the pattern fields would show.
  method.fGeomCorrAreaSz = 1.5f;
  method.patternPadding = 3;
  method.vPatternCropL = 1;
  method.vPatternCropB = 4;
  lw::SLWMask stencil;  // the display's stencil entry with a mask of its own
  ASSERT_EQ(lw::SLWMask::Init(&stencil, 200, 90, 0, 1), 1);
  lw::SLWCaptureDeviceInfo capture;
  std::snprintf(capture.extParamSetName, sizeof capture.extParamSetName, "RigCam");
  struct Case {
    const char* name;
    const lw::SLWThresholdCtrl* threshold;
    const lw::SLWMask* kept;
    uint32_t reduce;
    int32_t filled, lineWidth, maskW, cameraW;
    // Defaults to null, so the first three rows can leave it out.
    const lw::SLWMask* stencil = nullptr;
  } cases[] = {
      {"threshold read, drawn mask kept", &threshold, &drawn, 0, 1, 7, 320, 1600},
      {"no threshold, a mask without data is not kept", nullptr, &untouched, 0, 0, 0, 160, 1600},
      {"no earlier mask, camera image reduced", &threshold, nullptr, 2, 1, 7, 160, 400},
      {"no earlier mask, the stencil's", &threshold, nullptr, 0, 1, 7, 200, 1600, &stencil},
      {"the earlier mask before the stencil's", &threshold, &drawn, 0, 1, 7, 320, 1600, &stencil},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lw::SLWCalibData record;
    record.PrjInfo.rDimW = 160;
    record.PrjInfo.rDimH = 90;
    // With option 2 the factor is min(1600 / 400, 1200 / 300) = 4, which gives the expected camera
    // width of 400; with option 0 it stays 1600.
    testing::SetFloatImage(&record.CamBmp, 1600, 1200, 1);
    SLWDisplayRecordParts parts;
    parts.threshold = c.threshold;
    parts.method = &method;
    parts.capture = &capture;
    parts.keptMask = c.kept;
    parts.stencilMask = c.stencil;
    parts.reducedCalibSet = c.reduce;
    ASSERT_EQ(AddDisplayRecordParts(&record, parts), 1);
    const lw::SLWPatternParam& p = record.AdditionalCalibParam.pattern;
    EXPECT_EQ(p.bFilled0, c.filled);
    EXPECT_EQ(p.thresholdLnW0, c.lineWidth);
    // Without a threshold the pattern is marked as not filled, and its remaining values are not
    // checked.
    if (c.filled == 1) {
      EXPECT_FLOAT_EQ(p.areaSize0, 1.5f);
      EXPECT_EQ(p.patternPadding0, 3);
      EXPECT_EQ(p.vPatternCropL0, 1);
      EXPECT_EQ(p.vPatternCropB0, 4);
    }
    EXPECT_STREQ(record.AdditionalCalibParam.CamDevice.extParamSetName, "RigCam");
    EXPECT_EQ(record.PrjMask._ViewW, c.maskW);
    EXPECT_EQ(record.CamBmp.desc.Width, c.cameraW);
  }
}

// What a measured display leaves for the compound, from the rig's truth.
std::unique_ptr<lw::SLWDisplayCalibTemp> RigResult(const testing::RigDisplay& d) {
  auto r = std::make_unique<lw::SLWDisplayCalibTemp>();
  r->devices[0] = d.record->PrjInfo;
  // The images are copied, so two results made from one display are independent: one can be
  // emptied into a file while the other serves as the reference.
  lw::CopyImage(&d.record->CamBmp, &r->images[0]);
  lw::CopyImage(&d.record->PrjBmp, &r->images[1]);
  // The bits declare which parts are filled. Their names count from 1 and the arrays from 0: image
  // bits 1 and 2 stand for images[0] and images[1], colour bit 2 for colors[1].
  r->partBits = lw::kCalibTempImage1 | lw::kCalibTempImage2 | lw::kCalibTempValues |
                lw::kCalibTempColor2;
  r->colors[1][3] = 0.75f;
  r->values[0] = 42;
  return r;
}

class DisplayCacheTest : public ::testing::Test {
 protected:
  std::shared_ptr<lwos::rig::VirtualRig> rig_ = lwos::rig::test::MakeRig(testing::SmallDefaultRig());
  // The process id keeps test processes running at the same time out of each other's folder.
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("lw_display_cache_" + std::to_string(::getpid()));
  // Built from folder_, which must stay declared before it, since members are initialised in
  // declaration order.
  std::string prefix_ = folder_.string() + "/DC_1_";

  void SetUp() override { std::filesystem::create_directories(folder_); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
};

// Compares exactly, without a tolerance. Sizes are checked first because cv::norm cannot compare
// matrices of different sizes; the infinity norm is the largest difference, so 0 means every value
// matches. Two images without planes count as the same.
bool SamePlanes(const lw::SLWImage& a, const lw::SLWImage& b) {
  if (lw::SLWImage::PlaneCount(&a) != lw::SLWImage::PlaneCount(&b)) return false;
  for (int32_t i = 0; i < lw::SLWImage::PlaneCount(&a); ++i) {
    const cv::Mat x = lw::PlaneMat(&a, i), y = lw::PlaneMat(&b, i);
    if (x.size() != y.size() || cv::norm(x, y, cv::NORM_INF) != 0.0) return false;
  }
  return true;
}

TEST_F(DisplayCacheTest, TheMapsGoToTheFileAndComeBackWhole) {
  const testing::RigDisplay display = testing::MakeRigDisplay(*rig_, 1);
  auto result = RigResult(display);
  auto original = RigResult(display);
  // The file name is the prefix followed by the index and .tmp, so DC_1_ with index 1 becomes
  // DC_1_1.tmp.
  ASSERT_EQ(CacheDisplayResult(result.get(), prefix_.c_str(), 1), 1);
  EXPECT_TRUE(std::filesystem::exists(prefix_ + "1.tmp"));
  EXPECT_EQ(std::string(result->paths[0]), prefix_ + "1.tmp");
  EXPECT_EQ(lw::SLWImage::PlaneCount(&result->images[1]), 0);  // let go of
  ASSERT_EQ(ReloadDisplayResult(result.get()), 1);
  EXPECT_EQ(result->devices[0].resID, 1);
  EXPECT_EQ(result->partBits, original->partBits);
  EXPECT_FLOAT_EQ(result->colors[1][3], 0.75f);
  EXPECT_EQ(result->values[0], 42u);
  EXPECT_TRUE(SamePlanes(result->images[0], original->images[0]));
  EXPECT_TRUE(SamePlanes(result->images[1], original->images[1]));
  // Maps in memory need no file.
  EXPECT_EQ(ReloadDisplayResult(original.get()), 1);
}

TEST_F(DisplayCacheTest, AFolderThatCannotBeWrittenKeepsTheMapsInMemory) {
  // A plain file stands where the path needs a folder, so creating anything below it fails
  // whatever permissions the test runs with.
  const std::filesystem::path blocked = folder_ / "file";
  std::ofstream(blocked) << "x";
  const std::string bad = blocked.string() + "/DC_";
  auto result = RigResult(testing::MakeRigDisplay(*rig_, 0));
  // A failed write gives 0 and loses nothing: the path stays empty, the projector map keeps its 4
  // planes, and a later reload succeeds from memory.
  EXPECT_EQ(CacheDisplayResult(result.get(), bad.c_str(), 0), 0);
  EXPECT_EQ(result->paths[0][0], '\0');
  EXPECT_EQ(lw::SLWImage::PlaneCount(&result->images[1]), 4);
  EXPECT_EQ(ReloadDisplayResult(result.get()), 1);
  // No prefix: nothing asked.
  EXPECT_EQ(CacheDisplayResult(result.get(), "", 0), 0);
}

TEST_F(DisplayCacheTest, AShortFileLeavesTheDisplayWithoutMaps) {
  auto result = RigResult(testing::MakeRigDisplay(*rig_, 0));
  ASSERT_EQ(CacheDisplayResult(result.get(), prefix_.c_str(), 0), 1);
  const std::string path = prefix_ + "0.tmp";
  // Half the file is left, so it still exists and can be opened but ends before the maps are
  // complete.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  EXPECT_EQ(ReloadDisplayResult(result.get()), 0);
  EXPECT_EQ(lw::SLWImage::PlaneCount(&result->images[1]), 0);
  // The image bits must go along with the planes, or a reader of partBits would expect maps that
  // are no longer there.
  EXPECT_EQ(result->partBits & (lw::kCalibTempImage1 | lw::kCalibTempImage2), 0u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
