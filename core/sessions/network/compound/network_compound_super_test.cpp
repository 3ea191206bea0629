// The super compound's display table built from the compounds two remote cores sent.
#include "core/sessions/network/compound/network_compound_super.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/export/task/remote_export_steps.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_transfer.h"

namespace LWRunTimeEnvironement {
namespace {

// The tests exercise the building of a super compound in stages: its display table, its warp grid,
// the message packed for the cores, the method record laid over a description, and then the whole
// build. Each fixture holds the inputs (descriptors and received compounds), which its helpers
// fill before the call under test, and the output object, which other helpers decode afterwards.
// The fixture of the whole build derives from the display table's, so both describe cores and
// compounds in the same way. The test framework makes a new fixture object for each test, so state
// carries over between the cases of one test but not between tests.
class SuperDisplayTable : public testing::Test {
 protected:
  // The returned reference points into a vector, so the next call may invalidate it. The copies
  // leave the last byte of each text field as the new descriptor has it, which must be zero for a
  // name that fills the field.
  SLWNetCoreDescriptor& Core(const char* name, const char* setFile, int32_t inUse = 1) {
    SLWNetCoreDescriptor& descriptor = descriptors_.emplace_back();
    std::strncpy(descriptor.coreName, name, sizeof(descriptor.coreName) - 1);
    std::strncpy(descriptor.setFile, setFile, sizeof(descriptor.setFile) - 1);
    descriptor.inUse = inUse;
    return descriptor;
  }
  // Nodes are appended in call order, whatever the order of the descriptors, and the core's name
  // is what links the two. A takingPart of 0 stands for a compound that was received but not
  // chosen.
  void Compound(const char* core, int32_t id, int32_t takingPart = 1) {
    SLWNetCompoundNode& node = received_.emplace_back();
    std::strncpy(node.coreName, core, sizeof(node.coreName) - 1);
    node.compound.compoundID = id;
    node.takingPart = takingPart;
  }
  // Needs a table that was built successfully, since plane 0 is dereferenced unchecked. Rows are
  // taken as packed without padding: row 1 starts at byte 596.
  const uint8_t* Row(int i) const {
    return table_.planes[0]->data + static_cast<size_t>(i) * kSuperTableRowSize;
  }
  // The value is copied out of the byte plane, so the read depends on no pointer cast or
  // alignment.
  int32_t Word(int row, size_t at) const {
    int32_t value = 0;
    std::memcpy(&value, Row(row) + at, 4);
    return value;
  }
  // Reads up to the first zero byte, so the field has to be terminated: a full path field at +4
  // would run on into the core name at +264.
  std::string Text(int row, size_t at) const {
    return reinterpret_cast<const char*>(Row(row) + at);
  }

  std::vector<SLWNetCoreDescriptor> descriptors_;
  std::list<SLWNetCompoundNode> received_;
  lw::SLWImage table_;
};

TEST_F(SuperDisplayTable, TwoCoresWithOneCompoundEachGiveTwoRows) {
  Core("core-a", "/sets/a.lws");
  Core("core-idle", "/sets/idle.lws", 0);
  Core("core-b", "");
  // The compounds arrive in the opposite order to the descriptors, so rows that followed arrival
  // would put core-b first. The idle core sends nothing, and must be skipped rather than refused
  // for having no compound.
  Compound("core-b", 7);
  Compound("core-a", 3);
  Compound("core-a", 4, 0);  // received but not chosen
  int err = -1;
  ASSERT_EQ(BuildSuperDisplayTable(descriptors_, received_, "/sets/super.lws", &table_, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(table_.desc.tImage, lw::LW_PF_RECORD596);
  EXPECT_EQ(table_.desc.BytPerLn, static_cast<int32_t>(kSuperTableRowSize));
  // The product is the number of rows, whichever way the entries are laid out.
  ASSERT_EQ(table_.desc.Width * table_.desc.Height, 2);
  EXPECT_EQ(Text(0, kSuperTableCoreNameAt), "core-a");
  EXPECT_EQ(Text(0, kSuperTableSetPathAt), "/sets/a.lws");
  EXPECT_EQ(Word(0, kSuperTableCountAt), 1);
  EXPECT_EQ(Word(0, kSuperTableReferencesAt), 3);
  EXPECT_EQ(Word(0, kSuperTableReferencesAt + 4), -1);
  // References take 8 bytes each, so +348 is where a second compound id would stand. Compound 4
  // must leave no trace there.
  EXPECT_EQ(Word(0, kSuperTableReferencesAt + 8), 0) << "one reference only";
  EXPECT_EQ(Text(1, kSuperTableCoreNameAt), "core-b");
  EXPECT_EQ(Text(1, kSuperTableSetPathAt), "/sets/super.lws") << "the super set's name";
  EXPECT_EQ(Word(1, kSuperTableReferencesAt), 7);
  EXPECT_EQ(Word(1, 0), 0);
}

// The export reads the cores of a stored super compound from this table.
TEST_F(SuperDisplayTable, TheExportReadsEveryRowsSetAndCore) {
  Core("core-a", "/sets/a.lws");
  Core("core-b", "/sets/b.lws");
  Compound("core-a", 3);
  Compound("core-b", 7);
  int err = -1;
  ASSERT_EQ(BuildSuperDisplayTable(descriptors_, received_, "", &table_, &err), 1);
  ASSERT_EQ(lw::DisplayTableEntryCount(&table_), 2);
  for (int i = 0; i < 2; ++i) {
    lw::SLWDisplayTableEntry entry{};
    ASSERT_EQ(lw::ReadDisplayTableEntry(&table_, i, &entry), 1) << i;
    EXPECT_EQ(std::string(entry.szCalibSet), i == 0 ? "/sets/a.lws" : "/sets/b.lws");
    EXPECT_EQ(std::string(entry.szCore), i == 0 ? "core-a" : "core-b");
    EXPECT_NE(entry.bUsed, 0);
  }
  // The table has rows 0 and 1, so index 2 is the first one past the end and must give 0.
  lw::SLWDisplayTableEntry past{};
  EXPECT_EQ(lw::ReadDisplayTableEntry(&table_, 2, &past), 0);
}

TEST_F(SuperDisplayTable, ACoreCountsAtMost32Compounds) {
  Core("core-a", "a.lws");
  for (int32_t id = 0; id < 40; ++id) Compound("core-a", id);
  int err = -1;
  ASSERT_EQ(BuildSuperDisplayTable(descriptors_, received_, "", &table_, &err), 1);
  EXPECT_EQ(Word(0, kSuperTableCountAt), 32);
  // The last id slot lies at 596 - 8 = 588, which is 340 + 31 * 8. Id 31 there shows that the
  // first 32 compounds are kept in arrival order and that ids 32 to 39 are dropped.
  EXPECT_EQ(Word(0, kSuperTableRowSize - 8), 31);
}

TEST_F(SuperDisplayTable, TheTableNeedsACoreInUseAndACompoundForEach) {
  int err = -1;
  Core("core-a", "a.lws", 0);
  EXPECT_EQ(BuildSuperDisplayTable(descriptors_, received_, "", &table_, &err), -1);
  EXPECT_EQ(err, 21);
  // With core-a switched on, the build gets past the first refusal. core-a has its compound, so
  // the second refusal can come from core-b alone.
  descriptors_[0].inUse = 1;
  Core("core-b", "b.lws");
  Compound("core-a", 1);
  EXPECT_EQ(BuildSuperDisplayTable(descriptors_, received_, "", &table_, &err), -1);
  EXPECT_EQ(err, 81) << "core-b is in use but sent no compound";
}

// Two displays side by side on a 200 x 100 camera, their grids' corners in camera pixels.
class SuperCompoundGrid : public testing::Test {
 protected:
  void SetUp() override {
    AddCompound(200, 100, {{10, 5}, {110, 5}, {10, 95}, {110, 95}});
    AddCompound(200, 100, {{90, 8}, {190, 8}, {90, 92}, {190, 92}});
  }
  // A failed assertion in here leaves this helper but not its caller. The view ratio of 1.5
  // differs from the camera's 200 / 100, so a test can tell which of the two a fitted ratio came
  // from.
  void AddCompound(int32_t width, int32_t height,
                   std::initializer_list<std::pair<float, float>> p) {
    SLWNetCompoundNode& node = received_.emplace_back();
    node.takingPart = 1;
    ASSERT_EQ(lw::SLWImageDesc::Set(&node.compound.CamBmp, "cam", width, height, 6, 1, 0, 0, 0), 1);
    SLWNetDisplayNode& display = node.displays.emplace_back();
    display.warpGrid.viewRatio = 1.5f;
    ASSERT_EQ(display.warpGrid.points.Resize(static_cast<int32_t>(p.size())), 1);
    int i = 0;
    for (const auto& [x, y] : p) display.warpGrid.points.data[i++].Position = {x, y, 0.0f};
  }
  // The grid's corners back in camera pixels.
  std::vector<std::pair<float, float>> Corners() const {
    // Positions run from 0 at the first pixel to 1 at the last, so the factors are 199 and 99, the
    // camera's size less one. An X of 190 / 199 comes back as 190.
    std::vector<std::pair<float, float>> corners;
    for (int32_t i = 0; i < grid_.points.count; ++i)
      corners.emplace_back(grid_.points.data[i].Position.X * 199.0f,
                           grid_.points.data[i].Position.Y * 99.0f);
    return corners;
  }
  // Sets the first channel of a rectangle whose bounds are all inclusive; the other channels stay
  // as they are.
  void Coverage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float value = 1.0f) {
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "coverage", 200, 100, 6, 1, 0, 0, 0), 1);
    // The image is made by the first call and later calls paint over it, so a test can layer
    // rectangles and the order of its calls matters.
    if (coverage_.planes.count == 0) {
      ASSERT_EQ(lw::SLWImage::Create(&coverage_, &desc, 1), 1);
    }
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x)
        std::memcpy(coverage_.planes[0]->data + y * desc.BytPerLn + x * 12, &value, 4);
  }
  // Corners are compared in the grid's point order: top left, top right, bottom left, bottom
  // right. The tolerance absorbs the rounding of scaling to 0..1 and back.
  void ExpectCorners(std::vector<std::pair<float, float>> expected) {
    const auto corners = Corners();
    ASSERT_EQ(corners.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(corners[i].first, expected[i].first, 1e-3) << "corner " << i;
      EXPECT_NEAR(corners[i].second, expected[i].second, 1e-3) << "corner " << i;
    }
  }

  std::list<SLWNetCompoundNode> received_;
  lw::SLWImage coverage_;
  lw::SLWWarpGrid grid_;
};

TEST_F(SuperCompoundGrid, TheGridSpansTheInnermostCornersOfAllCores) {
  // The points nearest the camera's corners are (10, 5), (190, 8), (10, 95) and (190, 92). The
  // rectangle inside all four takes the lower of the two tops, 8, and the higher of the two
  // bottoms, 92.
  ASSERT_EQ(FitSuperCompoundGrid(received_, nullptr, 0.0, &grid_), 1);
  ExpectCorners({{10, 8}, {190, 8}, {10, 92}, {190, 92}});
  EXPECT_FLOAT_EQ(grid_.viewRatio, 1.5f);
  EXPECT_FLOAT_EQ(grid_.prjRatio, 2.0f);
  EXPECT_EQ(grid_.points.data[3].fPos, 24);
}

TEST_F(SuperCompoundGrid, TheCoverageTrimsTheRectangleToWhatIsCoveredWholly) {
  // Rows 20 and 80 are the first wholly covered ones from the top and the bottom; between them
  // the columns left of 30 are not covered.
  Coverage(0, 20, 199, 80);
  // 0.5 is below the 0.9 that counts as covered. Rows 20 and 80 keep their full cover, and column
  // 30 becomes the left edge because 29 is the last one painted over.
  Coverage(0, 21, 29, 79, 0.5f);
  ASSERT_EQ(FitSuperCompoundGrid(received_, &coverage_, 0.0, &grid_), 1);
  ExpectCorners({{30, 20}, {190, 20}, {30, 80}, {190, 80}});
  // Covered only between columns 30 and 170, no row of the rectangle is wholly covered.
  Coverage(0, 0, 199, 99, 0.0f);
  // The untrimmed rectangle spans columns 10 to 190, so every row has gaps at 10..29 and 171..190.
  // The fit then keeps the untrimmed corners and still counts as fitted.
  Coverage(30, 0, 170, 99);
  ASSERT_EQ(FitSuperCompoundGrid(received_, &coverage_, 0.0, &grid_), 1);
  ExpectCorners({{10, 8}, {190, 8}, {10, 92}, {190, 92}});
}

TEST_F(SuperCompoundGrid, ACoverageWithNothingCoveredIsNotTrimmed) {
  // The empty range makes the coverage image without painting a pixel. The test relies on a new
  // plane holding no value of 0.9 or more.
  Coverage(0, 0, -1, -1);
  ASSERT_EQ(FitSuperCompoundGrid(received_, &coverage_, 0.0, &grid_), 1);
  ExpectCorners({{10, 8}, {190, 8}, {10, 92}, {190, 92}});
}

TEST_F(SuperCompoundGrid, CamerasOfDifferentSizesGiveARegularGridOfAspectOne) {
  // One camera of another width is enough to give up the fit. With no common camera size there is
  // no aspect to take, hence the ratio of 1 instead of 2.
  AddCompound(320, 100, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  EXPECT_EQ(FitSuperCompoundGrid(received_, nullptr, 0.0, &grid_), 0);
  EXPECT_EQ(grid_.points.count, 4);
  EXPECT_EQ(grid_.tPtTopo, lw::kGridTopoRegular);
  EXPECT_FLOAT_EQ(grid_.prjRatio, 1.0f);
}

TEST_F(SuperCompoundGrid, DisplaysWithoutGridsGiveARegularGridOfTheCameraAspect) {
  // Cleared grids leave no points to fit, but the cameras still agree in size, so the regular grid
  // keeps their aspect of 200 / 100.
  for (SLWNetCompoundNode& node : received_)
    lw::SLWWarpGrid::Clear(&node.displays.front().warpGrid);
  EXPECT_EQ(FitSuperCompoundGrid(received_, nullptr, 0.0, &grid_), 0);
  EXPECT_FLOAT_EQ(grid_.prjRatio, 2.0f);
}

// The cores read the super compound message as its header, its compound record, the size of the
// calibration that record describes and that calibration.
TEST(SuperCompoundMessage, TheCoresReadTheCompoundRecordAndTheCalibrationItDescribes) {
  lw::SLWCalibData super;
  super.MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  super.compoundID = 5;
  super.superCompoundID = 9;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&super.VCDef, 1.5f, lw::kGridTopoRegular, 1, 2, 2), 1);
  std::vector<uint8_t> buffer;
  int err = -1;
  ASSERT_EQ(PackSuperCompound(super, &buffer, &err), 1);
  EXPECT_EQ(err, 0);
  const uint64_t m = lw::CalibDataMemorySize(&super);
  // 52 is the 48-byte entry of twelve words plus the 4-byte size word behind the compound record;
  // the final 1 is the spare byte.
  ASSERT_EQ(buffer.size(), 52u + sizeof(lw::SLWCalibCompound) + m + 1);
  int32_t words[12];
  std::memcpy(words, buffer.data(), sizeof words);
  const std::vector<int32_t> head(words, words + 12);
  EXPECT_EQ(head, (std::vector<int32_t>{0, -1, -1, -1, 12, 0, 0, 0, 0, 0, 1,
                                        static_cast<int32_t>(m + 103636)}));
  lw::SLWCalibCompound compound;
  std::memcpy(&compound, buffer.data() + 48, sizeof compound);
  int32_t size = -1;
  std::memcpy(&size, buffer.data() + 48 + sizeof compound, sizeof size);
  EXPECT_EQ(size, static_cast<int32_t>(m)) << "the calibration's size behind the record";
  EXPECT_EQ(compound.compoundID, 5);
  EXPECT_EQ(compound.superCompoundID, 9);
  EXPECT_NE(compound.MethDesc.fExtCalib & lw::kExtCalibSuperCompound, 0u);
  lw::SLWCalibData back;
  // The calibration starts behind the entry, the record and the size word. The reader advances the
  // cursor, so where it ends shows how many bytes were consumed.
  const uint8_t* cursor = buffer.data() + 52 + sizeof compound;
  ASSERT_EQ(lw::ReadCalibDataFromMemory(&back, &cursor, buffer.data() + buffer.size(), &compound),
            1);
  EXPECT_EQ(cursor, buffer.data() + buffer.size() - 1) << "one spare byte behind the calibration";
  EXPECT_EQ(back.VCDef.points.count, super.VCDef.points.count);
  EXPECT_EQ(back.VCDef.viewRatio, 1.5f);
}

// The method record's values go over a method description as a request's option block does:
// only the valid fields of the selection, the calibration type as a method class.
TEST(NetGeoMethodCopy, OnlyTheValidFieldsOfTheSelectionReachTheDescription) {
  SLWNetGeoMethod geo;
  geo.SetCreationDefaults();  // calibration type 3, blend value 1, ratio 4:3, factor 1.2
  const float ratio = 16.0f / 9.0f;
  std::memcpy(&geo.fields[kNetGeoFieldAspect], &ratio, sizeof ratio);
  lw::SLWMethDesc method{};
  // 9 differs from the record's blend value of 1, so an overwritten field can be told from one
  // left alone.
  method.tDisplayArrangement = 9;
  ASSERT_TRUE(ApplyNetGeoMethod(geo, kNetGeoMethodMask, &method));
  EXPECT_EQ(method.tCorrGeom, 2);
  EXPECT_NE(method.fExtCalib & 0x4u, 0u) << "class 3: camera-based geometry with its bit";
  EXPECT_EQ(method.tDisplayArrangement, 1);
  EXPECT_FLOAT_EQ(method.defCntRatio, ratio);
  EXPECT_FLOAT_EQ(method.fGeomCorrAreaSz, 1.2f);
  EXPECT_EQ(method.fFixParam & 0x307Eu, method.fFixParam) << "nothing outside the selection";
  // A field whose bit is not valid leaves the description's value.
  geo.fFlags &= ~0x4u;
  // The first call set this field to 1. It is put back to 9 so that the second call shows whether
  // the field was skipped.
  method.tDisplayArrangement = 9;
  ASSERT_TRUE(ApplyNetGeoMethod(geo, kNetGeoMethodMask, &method));
  EXPECT_EQ(method.tDisplayArrangement, 9);
  // A calibration type that names no method kind is refused.
  geo.fields[kNetGeoFieldCalibType] = 42;
  EXPECT_FALSE(ApplyNetGeoMethod(geo, kNetGeoMethodMask, &method));
}

class SuperCompoundBuild : public SuperDisplayTable {
 protected:
  SuperCompoundBuild() {
    geo_.SetCreationDefaults();
    start_.wYear = 2026;
    start_.wMonth = 12;
    start_.wDay = 30;
    start_.wHour = 18;
  }
  // core-b has no set file, so its row depends on the request's super set file. The displays lists
  // stay empty, which leaves the grid fit without points.
  void TwoCores() {
    Core("core-a", "a.lws");
    Core("core-b", "");
    for (const auto& [core, id] : {std::pair{"core-a", 3}, std::pair{"core-b", 7}}) {
      Compound(core, id);
      lw::SLWCalibCompound& c = received_.back().compound;
      ASSERT_EQ(lw::SLWImageDesc::Set(&c.CamBmp, "cam", 40, 30, lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0),
                1);
      // 0x403 are bits the build has to clear from the first compound's description, and 0x200000
      // is one it has to keep.
      c.MethDesc.fExtCalib = 0x403 | 0x200000;
      c.MethDesc.tCorrGeom = 2;
    }
  }
  // The request points at the fixture's containers, so later changes to them are seen by the
  // build. The method record is copied, so a change to geo_ after this call is not.
  SLWNetSuperRequest Request() {
    SLWNetSuperRequest request;
    request.descriptors = &descriptors_;
    request.receivedSets = &received_;
    request.superSetFile = "hall.lws";
    request.geo = geo_;
    request.startTime = start_;
    return request;
  }
  SLWNetGeoMethod geo_;
  lwos::SYSTEMTIME start_{};
  SLWNetWorkingSet set_;
  lw::SLWCalibData super_;
  std::vector<uint8_t> buffer_;
  SLWNetSuperStamp stamp_;
};

// Two cores with a compound each, no previous super compound: the coverage image made in the
// mark colour, a display table of two rows, the run's start, the method description of the
// first compound made a super compound's, the default edge blend and a mask of the camera's size.
TEST_F(SuperCompoundBuild, TwoCoresGiveACompleteSuperCompoundWithTheDefaults) {
  TwoCores();
  int err = -1;
  ASSERT_EQ(BuildSuperCompound(Request(), &set_, &super_, &buffer_, &stamp_, &err), 1) << err;
  EXPECT_EQ(err, 0);
  EXPECT_EQ(super_.CamBmp.desc.Width, 40);
  ASSERT_GT(super_.CamBmp.planes.count, 0);
  // The working set holds no camera image, so the build makes one in which nothing is covered, and
  // its first pixel already shows the mark colour.
  const auto* px = reinterpret_cast<const float*>(super_.CamBmp.planes[0]->rows[0]);
  EXPECT_NEAR(px[2], 200.0f / 255.0f, 1e-3) << "uncovered: the mark colour";
  EXPECT_EQ(super_.Map3DBmp.desc.Width * super_.Map3DBmp.desc.Height, 2);
  EXPECT_EQ(super_.tmCreated.wYear, 2026);
  EXPECT_NE(super_.timeStamp, 0u);
  EXPECT_EQ(super_.MethDesc.fExtCalib & 0x403u, 0u) << "cleared";
  EXPECT_NE(super_.MethDesc.fExtCalib & 0x4u, 0u) << "class 3's bit";
  EXPECT_NE(super_.MethDesc.fExtCalib & lw::kExtCalibSuperCompound, 0u);
  EXPECT_NE(super_.MethDesc.fExtCalib & 0x200000u, 0u) << "the compound's other bits kept";
  EXPECT_EQ(super_.EdgeBlend.bAvailable, 1);
  EXPECT_FLOAT_EQ(super_.EdgeBlend.plateau, 0.5f);
  EXPECT_FLOAT_EQ(super_.EdgeBlend.gradient, 0.2f);
  EXPECT_FLOAT_EQ(super_.EdgeBlend.gamma, 0.5f);
  EXPECT_EQ(super_.PrjMask._ViewW, 40);
  EXPECT_EQ(super_.PrjMask._ViewH, 30);
  EXPECT_NE(super_.PrjMask._fKindOf & 0x1, 0);
  EXPECT_GT(super_.VCDef.points.count, 0) << "a grid (regular: the displays have none)";
  EXPECT_FALSE(buffer_.empty());
  EXPECT_EQ(stamp_.state, kNetSuperStampState);
  EXPECT_NE(lwos::FileTimeToUint64(stamp_.created), 0u);
}

// A run continuing a stored super compound takes its grid, edge blend, colour and mask.
TEST_F(SuperCompoundBuild, APreviousSuperCompoundGivesItsGridBlendColourAndMask) {
  TwoCores();
  lw::SLWCalibData previous;
  // 3 x 3 gives 9 points where a regular default grid has 4, so the count alone shows which grid
  // was taken. The blend values below differ from the defaults for the same reason.
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&previous.VCDef, 1.5f, lw::kGridTopoRegular, 1, 3, 3), 1);
  previous.EdgeBlend = lw::SLWEdgeBlendParam{1, 0.3f, 0.4f, 0.7f};
  previous.colorAdjustment.red = 0.8f;
  ASSERT_EQ(lw::SLWMask::Init(&previous.PrjMask, 40, 30, 1, 1), 1);
  SLWNetSuperRequest request = Request();
  request.previous = &previous;
  int err = -1;
  ASSERT_EQ(BuildSuperCompound(request, &set_, &super_, &buffer_, &stamp_, &err), 1) << err;
  EXPECT_EQ(super_.VCDef.points.count, 9);
  EXPECT_FLOAT_EQ(super_.EdgeBlend.plateau, 0.3f);
  EXPECT_FLOAT_EQ(super_.colorAdjustment.red, 0.8f);
  EXPECT_EQ(lw::SLWMask::HasBitmap(&super_.PrjMask), 1);
}

// The build's refusals: no core in use (21), no compound taking part or a core without any
// (81), a method record whose calibration type names no method (79); nothing is packed.
TEST_F(SuperCompoundBuild, TheBuildRefusesWhatCannotMakeASuperCompound) {
  const struct {
    const char* what;
    int setup;
    int err;
  } cases[] = {{"no core in use", 0, 21},
               {"no compound taking part", 1, 81},
               {"a core without compounds", 2, 81},
               {"an unknown calibration type", 3, 79}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so the descriptors and compounds of the case before must go
    // first.
    descriptors_.clear();
    received_.clear();
    SLWNetSuperRequest request;
    if (c.setup == 0) {
      // No compound is added either, so this case also shows that the missing core is reported
      // (21) ahead of the missing compounds (81).
      Core("core-a", "a.lws", 0);
    } else {
      TwoCores();
    }
    if (c.setup == 1) {
      for (auto& node : received_) node.takingPart = 0;
    }
    // Removes core-b's compound, the last one added. core-a's still takes part, so the refusal is
    // about a single core without compounds.
    if (c.setup == 2) received_.pop_back();
    request = Request();
    // Changes the request's own copy of the method record, so geo_ stays valid for any case added
    // after this one.
    if (c.setup == 3) request.geo.fields[kNetGeoFieldCalibType] = 42;
    lw::SLWCalibData super;
    SLWNetWorkingSet set;
    SLWNetSuperStamp stamp;
    // Stale bytes are put in beforehand, so an empty buffer afterwards proves that the refused
    // build cleared it.
    buffer_.assign(3, 0);
    int err = 0;
    EXPECT_EQ(BuildSuperCompound(request, &set, &super, &buffer_, &stamp, &err), -1);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(stamp.state, 0);
    EXPECT_TRUE(buffer_.empty()) << "no message of an earlier build is left to send";
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
