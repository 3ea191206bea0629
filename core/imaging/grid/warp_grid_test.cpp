/*
 * Exercises warp grids from construction through generation, copying, import from images and
 * transfer through memory and files. Most expectations rest on one layout: a 180-byte header, a
 * 4-byte count and 52 bytes for each entry. Damaged input is made by cutting or patching bytes
 * that ToBytes wrote from a valid grid, and the grid read back must then hold no points.
 * ExpectEmpty and ExpectUnitCamModel state the two header conditions that several tests share.
 */
#include "core/imaging/grid/warp_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/imaging/images/hostile_image_test_support.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/base/list.h"

namespace lw {
namespace {

// The camera model that InitRegular leaves: image size, focal lengths and radius are 1 and the
// other checked fields 0. A cleared or image-made grid has an image width of 0 instead.
void ExpectUnitCamModel(const SLWIntrinsicCamModel& m) {
  EXPECT_EQ(m.bUseIC, 0);
  EXPECT_EQ(m.ICImgW, 1);
  EXPECT_EQ(m.ICImgH, 1);
  EXPECT_EQ(m.ICFocal0, 1.0f);
  EXPECT_EQ(m.ICFocal1, 1.0f);
  EXPECT_EQ(m.ICPolarRadius, 1.0f);
  EXPECT_EQ(m.ICPrincipal0, 0.0f);
  EXPECT_EQ(m.ICPolarParam[3][3], 0.0f);
}

// Says nothing about storage, because InitWarpGrid and Clear both satisfy it and differ just
// there.
void ExpectEmpty(const SLWWarpGrid& g) {
  EXPECT_EQ(g.tPtTopo, kGridTopoEmpty);
  EXPECT_EQ(g.viewRatio, 1.0f);
  EXPECT_EQ(g.prjRatio, 1.0f);
  EXPECT_EQ(g.points.count, 0);
  EXPECT_EQ(g.bDummyVC, 0);
  EXPECT_EQ(g.qPtRows, 0u);
  EXPECT_EQ(g.camModel.ICImgW, 0);
}

TEST(WarpGrid, ConstructedAndClearedGridsAreEmpty) {
  SLWWarpGrid grid;
  ExpectEmpty(grid);
  EXPECT_EQ(grid.headerSize, 180);
  EXPECT_EQ(grid.points.capacity, 5u);
  EXPECT_EQ(grid.points.elementSize, 52);
  EXPECT_EQ(grid.next, nullptr);
  // Nine points need more than the initial capacity of 5, so the storage has grown before the
  // reset.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.5f, 2, 1, 3, 3), 1);
  InitWarpGrid(&grid);
  ExpectEmpty(grid);
  EXPECT_GE(grid.points.capacity, 9u) << "InitWarpGrid keeps the storage";
  SLWWarpGrid::Clear(&grid);
  ExpectEmpty(grid);
  EXPECT_EQ(grid.points.data, nullptr) << "Clear frees the storage";
}

TEST(WarpGrid, RegularTwoByTwoFromDegenerateSizes) {
  const float kPositions[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
  const float kTextures[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const int32_t kEdges[4] = {6, 10, 20, 24};
  // Row counts of 0 and 1 and the column count of 1 are raised to 2, so each pass must give the
  // same 2 x 2 grid.
  for (uint32_t rows : {0u, 1u, 2u}) {
    SLWWarpGrid grid;
    ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.25f, 2, 2, rows, 1), 1);
    EXPECT_EQ(grid.tPtTopo, 2);
    EXPECT_EQ(grid.qPtRows, 2u);
    EXPECT_EQ(grid.qPtCols, 2u);
    EXPECT_EQ(grid.bDummyVC, 1);
    EXPECT_EQ(grid.tPtInterpolate, 2);
    EXPECT_EQ(grid.tPtExtrapolate, 0);
    EXPECT_EQ(grid.viewRatio, 1.25f);
    EXPECT_EQ(grid.prjRatio, 1.0f);
    ExpectUnitCamModel(grid.camModel);
    ASSERT_EQ(grid.points.count, 4);
    for (int k = 0; k < 4; ++k) {
      const SLWGridEntry& p = grid.points.data[k];
      EXPECT_EQ(p.fPos, kEdges[k]) << k;
      EXPECT_EQ(p.fUse, 0);
      EXPECT_EQ(p.Position.X, kPositions[k][0]) << k;
      EXPECT_EQ(p.Position.Y, kPositions[k][1]) << k;
      EXPECT_EQ(p.Position.Z, 0.0f);
      EXPECT_EQ(p.Texture.X, kTextures[k][0]) << k;
      EXPECT_EQ(p.Texture.Y, kTextures[k][1]) << k;
      EXPECT_EQ(p.Texture.Z, 1.0f);
      EXPECT_EQ(p.TangenteX.distance, 1.0f);
      EXPECT_EQ(p.TangenteY.degree, 0.0f);
      EXPECT_EQ(p.reserved, 0.0f);
    }
  }
}

TEST(WarpGrid, RegularGridParametersAndEdges) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 0.0f, 2, 1, 3, 5), 1);
  ASSERT_EQ(grid.points.count, 15);
  // Edge flags add up: top 2, left 4, right 8, bottom 16. The corners are therefore 6, 10, 20 and
  // 24, and inner points have 0.
  const int32_t kEdges[3][5] = {{6, 2, 2, 2, 10}, {4, 0, 0, 0, 8}, {20, 16, 16, 16, 24}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 5; ++j) {
      const SLWGridEntry& p = grid.points.data[i * 5 + j];
      EXPECT_EQ(p.fPos, kEdges[i][j]) << i << "," << j;
      // The divisor is the number of gaps, not of points: five columns have four gaps, so j = 4
      // lands exactly on 1.0. The same holds for three rows and two gaps below.
      EXPECT_EQ(p.Texture.X, static_cast<float>(j) / 4.0f);
      EXPECT_EQ(p.Texture.Y, static_cast<float>(i) / 2.0f);
      // Positions put the view's centre at the origin with y upward, so texture (0, 0) sits at
      // (-0.5, 0.5).
      EXPECT_EQ(p.Position.X, p.Texture.X - 0.5f);
      EXPECT_EQ(p.Position.Y, 0.5f - p.Texture.Y);
    }
  }
}

TEST(WarpGrid, RatioAndInterpolationFallbacks) {
  struct Case {
    float ratio;
    uint32_t interpolate;
    float expectedRatio;
    int32_t expectedInterpolate;
  };
  // A ratio that is zero, negative, tiny (1e-8) or NaN falls back to 1, while 2e-7 is kept.
  // Interpolation modes above 2 become 0, including 0xFFFFFFFF, which must not slip through as -1.
  const Case cases[] = {{0.0f, 3, 1.0f, 0},  {-2.0f, 0xFFFFFFFFu, 1.0f, 0},
                        {1e-8f, 1, 1.0f, 1}, {2e-7f, 0, 2e-7f, 0},
                        {NAN, 2, 1.0f, 2},   {1.7777778f, 1, 1.7777778f, 1}};
  for (const Case& c : cases) {
    SLWWarpGrid grid;
    ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, c.ratio, 2, c.interpolate, 2, 2), 1);
    EXPECT_EQ(grid.viewRatio, c.expectedRatio) << c.ratio;
    EXPECT_EQ(grid.tPtInterpolate, c.expectedInterpolate) << c.interpolate;
  }
}

TEST(WarpGrid, OtherKindsGiveTheFivePointList) {
  // Unlike the row-major regular grid, this list runs round the rectangle from the bottom left
  // corner and ends with the centre point.
  const float kExpected[5][4] = {{-0.5f, -0.5f, 0, 1},
                                 {0.5f, -0.5f, 1, 1},
                                 {0.5f, 0.5f, 1, 0},
                                 {-0.5f, 0.5f, 0, 0},
                                 {0, 0, 0.5f, 0.5f}};
  // Any kind here other than 2 ends as topology 1. The requested interpolation 2 and the 9 x 9
  // size are dropped, while the view ratio is still taken.
  for (int32_t kind : {1, 0, 4, 7, -1}) {
    SLWWarpGrid grid;
    ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 2.0f, kind, 2, 9, 9), 1);
    EXPECT_EQ(grid.tPtTopo, 1);
    EXPECT_EQ(grid.tPtInterpolate, 0);
    EXPECT_EQ(grid.qPtRows, 0u);
    EXPECT_EQ(grid.qPtCols, 0u);
    EXPECT_EQ(grid.viewRatio, 2.0f);
    EXPECT_EQ(grid.bDummyVC, 1);
    ExpectUnitCamModel(grid.camModel);
    ASSERT_EQ(grid.points.count, 5);
    for (int k = 0; k < 5; ++k) {
      const SLWGridEntry& p = grid.points.data[k];
      EXPECT_EQ(p.Position.X, kExpected[k][0]);
      EXPECT_EQ(p.Position.Y, kExpected[k][1]);
      EXPECT_EQ(p.Texture.X, kExpected[k][2]);
      EXPECT_EQ(p.Texture.Y, kExpected[k][3]);
      EXPECT_EQ(p.Texture.Z, 1.0f);
      // List points carry no edge flags, so corners can't be recognised by fPos here.
      EXPECT_EQ(p.fPos, 0);
    }
  }
}

TEST(WarpGrid, HugeRegularGridIsRefusedAndCleared) {
  SLWWarpGrid grid;
  // Filling the grid first makes the clearing visible: a refused size must not leave the nine old
  // points behind.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, 2, 0, 3, 3), 1);
  // The product is close to 2 to the 64th, far beyond a signed 32-bit point count.
  EXPECT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, 2, 0, 0xFFFFFFFFu, 0xFFFFFFFFu), 0);
  ExpectEmpty(grid);
  EXPECT_EQ(SLWWarpGrid::InitRegular(nullptr, 1.0f, 2, 0, 2, 2), 0);
}

TEST(WarpGrid, AssignCopiesHeaderAndPointsDeeply) {
  SLWWarpGrid source;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&source, 1.5f, 2, 1, 4, 3), 1);
  // Fields that generation leaves at other values are changed, so a copy that merely regenerated
  // the grid would fail the byte comparisons.
  source.bKeepRatio = 1;
  source.camModel.ICPolarParam[2][1] = 0.25f;
  source.points.data[5].reserved = 3.0f;
  SLWWarpGrid copy;
  ASSERT_EQ(SLWWarpGrid::Assign(&copy, &source), 1);
  EXPECT_EQ(std::memcmp(&copy, &source, kWarpGridHeaderBytes), 0);
  ASSERT_EQ(copy.points.count, 12);
  // The copy must own separate entries, or a later change to one grid would show in the other.
  EXPECT_NE(copy.points.data, source.points.data);
  EXPECT_EQ(std::memcmp(copy.points.data, source.points.data, 12 * 52), 0);

  EXPECT_EQ(SLWWarpGrid::CopyFrom(&copy, nullptr), 0);
  EXPECT_EQ(copy.points.count, 12) << "CopyFrom with no source changes nothing";
  // Assign and CopyFrom treat a null source differently: Assign empties the destination and
  // reports 1.
  EXPECT_EQ(SLWWarpGrid::Assign(&copy, nullptr), 1);
  ExpectEmpty(copy);
}

TEST(WarpGrid, PointHelpers) {
  SLWVCPoint a;
  a.fUse = 1;
  a.fPos = 6;
  a.Position = {1, 2, 3};
  a.TangenteX = {2.0f, 45.0f};
  SLWVCPoint b;
  SLWVCPoint::CopyUseAndTangents(&b, &a);
  EXPECT_EQ(b.fPos, 6);
  EXPECT_EQ(b.TangenteX.degree, 45.0f);
  EXPECT_EQ(b.Position.X, 0.0f) << "position stays";
  SLWVCPoint::Assign(&b, &a);
  EXPECT_EQ(b.Position.Z, 3.0f);
  // A null source resets the point to its defaults, in which a tangent's distance is 1, not 0.
  SLWVCPoint::Assign(&b, nullptr);
  EXPECT_EQ(b.fUse, 0);
  EXPECT_EQ(b.TangenteY.distance, 1.0f);
  SLWGridEntry e;
  e.reserved = 9.0f;
  e.fUse = 5;
  EXPECT_EQ(InitGridEntry(&e), &e);
  EXPECT_EQ(e.reserved, 0.0f);
  EXPECT_EQ(e.fUse, 0);
}

// A grid image of format 34 with entries whose fUse is their index.
struct GridImage {
  // The descriptor describes tightly packed lines of width * 52 bytes, matching the vector that
  // holds the pixels. Tests break a single field of it to get a refused image.
  SLWImageDesc desc;
  std::vector<SLWGridEntry> pixels;
  GridImage(int32_t width, int32_t height, int32_t content) {
    desc.Width = width;
    desc.Height = height;
    desc.tImage = LW_PF_WARP_GRID;
    desc.BytPerLn = width * 52;
    desc.BytPerBm = width * 52 * height;
    desc.tContent = content;
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t k = 0; k < pixels.size(); ++k) {
      // Index and a nonzero reserved word make each entry distinct, so the byte comparison notices
      // reordered or partly copied entries.
      pixels[k].fUse = static_cast<int32_t>(k);
      pixels[k].reserved = 7.0f;
    }
  }
};

TEST(WarpGrid, SetFromImageData) {
  // Content 16 selects interpolation 1 and content 17 selects 2; the neighbouring 18 and plain 0
  // both fall back to 0.
  for (auto [content, interpolate] : {std::pair{16, 1}, {17, 2}, {0, 0}, {18, 0}}) {
    GridImage image(3, 2, content);
    SLWWarpGrid grid;
    // The view ratio of 0 is replaced by 1, while the projection ratio of 1.6 is kept.
    ASSERT_EQ(SLWWarpGrid::SetFromImageData(&grid, &image.desc, image.pixels.data(), 0.0f, 1.6f),
              1);
    EXPECT_EQ(grid.tPtInterpolate, interpolate);
    EXPECT_EQ(grid.tPtTopo, 2);
    EXPECT_EQ(grid.qPtRows, 2u);
    EXPECT_EQ(grid.qPtCols, 3u);
    EXPECT_EQ(grid.viewRatio, 1.0f);
    EXPECT_EQ(grid.prjRatio, 1.6f);
    EXPECT_EQ(grid.camModel.ICImgW, 0);
    ASSERT_EQ(grid.points.count, 6);
    EXPECT_EQ(std::memcmp(grid.points.data, image.pixels.data(), 6 * 52), 0);
  }
}

TEST(WarpGrid, SetFromImageDataRefusals) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, 2, 0, 3, 3), 1);
  // The first two images have a single column or a single row, which is too small for a regular
  // grid.
  GridImage thin(1, 5, 0);
  GridImage flat(5, 1, 0);
  GridImage other(3, 3, 0);
  other.desc.tImage = 6;
  GridImage shortPlane(3, 3, 0);
  // One byte less than the three lines of 156 bytes need.
  shortPlane.desc.BytPerBm -= 1;
  GridImage shortLine(3, 3, 0);
  // 152 bytes a line, 4 short of the 156 that three entries take.
  shortLine.desc.BytPerLn = 3 * 52 - 4;
  for (GridImage* image : {&thin, &flat, &other, &shortPlane, &shortLine}) {
    EXPECT_EQ(SLWWarpGrid::SetFromImageData(&grid, &image->desc, image->pixels.data(), 1, 1), 0);
  }
  EXPECT_EQ(SLWWarpGrid::SetFromImageData(&grid, nullptr, thin.pixels.data(), 1, 1), 0);
  EXPECT_EQ(SLWWarpGrid::SetFromImageData(&grid, &other.desc, nullptr, 1, 1), 0);
  // Nine points from the InitRegular call above: refusals here come before any change, unlike a
  // refused InitRegular, which clears the grid.
  EXPECT_EQ(grid.points.count, 9) << "a refused call leaves the grid untouched";
  EXPECT_EQ(grid.bDummyVC, 1);
}

TEST(WarpGrid, ImageToWarpGridUsesPlaneZero) {
  SLWImage image;
  SLWWarpGrid grid;
  EXPECT_EQ(ImageToWarpGrid(&image, &grid, 1, 1), 0) << "no plane";
  EXPECT_EQ(ImageToWarpGrid(nullptr, &grid, 1, 1), 0);

  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "grid", 3, 2, LW_PF_WARP_GRID, 1, 0, 0, 0), 1);
  desc.tContent = 17;
  ASSERT_EQ(SLWImage::Create(&image, &desc, 1), 1);
  auto* entries = reinterpret_cast<SLWGridEntry*>(image.planes.data[0]->data);
  // Writes six entries in a row across both image lines, so the check on point 5 also depends on
  // lines without padding.
  for (int k = 0; k < 6; ++k) entries[k].fPos = k + 1;
  ASSERT_EQ(ImageToWarpGrid(&image, &grid, 1.25f, 0.0f), 1);
  EXPECT_EQ(grid.qPtCols, 3u);
  EXPECT_EQ(grid.qPtRows, 2u);
  EXPECT_EQ(grid.tPtInterpolate, 2);
  EXPECT_EQ(grid.viewRatio, 1.25f);
  // As with the view ratio, a projection ratio of 0 becomes 1.
  EXPECT_EQ(grid.prjRatio, 1.0f);
  ASSERT_EQ(grid.points.count, 6);
  EXPECT_EQ(grid.points.data[5].fPos, 6);
}

// Serialises into a buffer of exactly the announced size. The cursor has to end at the buffer's
// end, so WarpGridTransferSize and WarpGridToMemory are held to the same length.
std::vector<uint8_t> ToBytes(const SLWWarpGrid& grid) {
  std::vector<uint8_t> bytes(WarpGridTransferSize(&grid));
  uint8_t* cursor = bytes.data();
  EXPECT_EQ(WarpGridToMemory(&cursor, bytes.data() + bytes.size(), &grid), 1);
  EXPECT_EQ(cursor, bytes.data() + bytes.size());
  return bytes;
}

TEST(WarpGridTransfer, MemoryRoundTripIsByteIdentical) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.5f, 2, 1, 3, 4), 1);
  // Values set in the header, deep in the camera model and in one entry show that these parts
  // travel too, not just what generation fills in.
  grid.bVolatileState = 1;
  grid.camModel.ICPolarObserver[2] = -4.0f;
  grid.points.data[7].reserved = 12.5f;
  const std::vector<uint8_t> bytes = ToBytes(grid);
  ASSERT_EQ(bytes.size(), 180u + 4u + 12u * 52u);

  SLWWarpGrid back;
  const uint8_t* cursor = bytes.data();
  ASSERT_EQ(SLWWarpGrid::ReadFromMemory(&back, &cursor, bytes.data() + bytes.size()), 1);
  EXPECT_EQ(cursor, bytes.data() + bytes.size());
  EXPECT_EQ(std::memcmp(&back, &grid, kWarpGridHeaderBytes), 0);
  ASSERT_EQ(back.points.count, 12);
  EXPECT_EQ(std::memcmp(back.points.data, grid.points.data, 12 * 52), 0);
  EXPECT_EQ(back.points.data[7].reserved, 12.5f) << "the reserved word travels unchanged";
}

TEST(WarpGridTransfer, EveryTruncationIsReportedAndNothingIsReadPastTheEnd) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.5f, 2, 1, 2, 2), 1);
  const std::vector<uint8_t> bytes = ToBytes(grid);
  // The full transfer is 180 + 4 + 4 * 52 = 392 bytes, so this tries the lengths 1 to 391. Length
  // 0 is left out because a write with its cursor already at the end gives 0, not -1.
  for (size_t length = 1; length < bytes.size(); ++length) {
    // A heap block of exactly the cut length, so that a read past it shows under a sanitizer.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length));
    SLWWarpGrid back;
    const uint8_t* cursor = cut.data();
    EXPECT_EQ(SLWWarpGrid::ReadFromMemory(&back, &cursor, cut.data() + cut.size()), -1) << length;
    EXPECT_LE(cursor, cut.data() + cut.size());
    EXPECT_EQ(back.points.count, 0) << "no entries that were never read, length " << length;
    uint8_t* out = cut.data();
    // The size has to be checked before the first byte goes out, since the cursor may not move
    // even when the header alone would fit.
    EXPECT_EQ(WarpGridToMemory(&out, cut.data() + cut.size(), &grid), -1) << length;
    EXPECT_EQ(out, cut.data()) << "a write that does not fit writes nothing";
  }
  // The header alone: the cursor stays after a short header and moves past a whole one.
  const uint8_t* cursor = bytes.data();
  SLWWarpGrid back;
  // One byte short of the header, so nothing is consumed.
  EXPECT_EQ(SLWWarpGrid::ReadFromMemory(&back, &cursor, bytes.data() + 179), -1);
  EXPECT_EQ(cursor, bytes.data());
  // The header is complete but the count has 3 of its 4 bytes, so the cursor stops between the
  // two.
  EXPECT_EQ(SLWWarpGrid::ReadFromMemory(&back, &cursor, bytes.data() + 183), -1);
  EXPECT_EQ(cursor, bytes.data() + 180);
  EXPECT_EQ(back.tPtTopo, 2) << "the header already read stays";
}

TEST(WarpGridTransfer, CountsZeroNegativeAndHuge) {
  SLWWarpGrid grid;
  std::vector<uint8_t> bytes = ToBytes(grid);  // empty grid: header and count 0
  ASSERT_EQ(bytes.size(), 184u);
  SLWWarpGrid back;
  // Four old points in the target prove that reading a count of 0 really empties it.
  SLWWarpGrid::InitRegular(&back, 1.0f, 2, 0, 2, 2);
  const uint8_t* cursor = bytes.data();
  EXPECT_EQ(SLWWarpGrid::ReadFromMemory(&back, &cursor, bytes.data() + bytes.size()), 1);
  EXPECT_EQ(back.points.count, 0);
  EXPECT_EQ(back.tPtTopo, 7);

  // A negative count reads as an empty grid and counts as success, unlike a positive count the
  // buffer can't satisfy.
  for (int32_t count : {-1, std::numeric_limits<int32_t>::min()}) {
    std::memcpy(bytes.data() + 180, &count, 4);
    cursor = bytes.data();
    EXPECT_EQ(SLWWarpGrid::ReadFromMemory(&back, &cursor, bytes.data() + bytes.size()), 1);
    EXPECT_EQ(back.points.count, 0);
  }
  // 82595524 entries take 4294967248 bytes, 48 below 2 to the 32nd. Adding the 184 bytes of header
  // and count would wrap a 32-bit sum round to 136, which could pass for a size that fits.
  for (int32_t count : {1, 82595524, std::numeric_limits<int32_t>::max()}) {
    std::memcpy(bytes.data() + 180, &count, 4);
    cursor = bytes.data();
    EXPECT_EQ(SLWWarpGrid::ReadFromMemory(&back, &cursor, bytes.data() + bytes.size()), -1);
    EXPECT_EQ(back.points.count, 0);
    EXPECT_EQ(back.points.data, nullptr) << "no storage taken for a count the buffer lacks";
  }
  uint8_t* out = bytes.data();
  // An empty range gives 0, which sets it apart from the -1 of a buffer that is too small.
  EXPECT_EQ(WarpGridToMemory(&out, bytes.data(), &grid), 0) << "cursor at the end";
  EXPECT_EQ(WarpGridToMemory(nullptr, bytes.data(), &grid), 0);
  EXPECT_EQ(SLWWarpGrid::ReadFromMemory(&back, nullptr, bytes.data()), 0);
}

TEST(WarpGridTransfer, FileRoundTripAndShortFiles) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 0.75f, 2, 2, 3, 3), 1);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(WarpGridToFile(file, &grid), 1);
  const long size = std::ftell(file);
  ASSERT_EQ(size, 180 + 4 + 9 * 52);
  // Reading has to start at the beginning again, and C streams need a reposition between writing
  // and reading.
  std::rewind(file);
  SLWWarpGrid back;
  ASSERT_EQ(SLWWarpGrid::ReadFromFile(&back, file), 1);
  EXPECT_EQ(std::memcmp(&back, &grid, kWarpGridHeaderBytes), 0);
  ASSERT_EQ(back.points.count, 9);
  EXPECT_EQ(std::memcmp(back.points.data, grid.points.data, 9 * 52), 0);
  std::fclose(file);

  const std::vector<uint8_t> bytes = ToBytes(grid);
  // The cuts fall before the header, inside it, inside the count, right after the count and one
  // byte before the end. The file reader reports each as 0, where the memory reader gives -1.
  for (size_t length : {size_t{0}, size_t{100}, size_t{182}, size_t{184}, bytes.size() - 1}) {
    FILE* cut = std::tmpfile();
    ASSERT_NE(cut, nullptr);
    std::fwrite(bytes.data(), 1, length, cut);
    std::rewind(cut);
    EXPECT_EQ(SLWWarpGrid::ReadFromFile(&back, cut), 0) << length;
    // The target still held points from the successful read above, so even an empty file has to
    // clear them.
    EXPECT_EQ(back.points.count, 0) << length;
    std::fclose(cut);
  }
  EXPECT_EQ(SLWWarpGrid::ReadFromFile(&back, nullptr), 0);
  EXPECT_EQ(WarpGridToFile(nullptr, &grid), 0);
}

TEST(WarpGridTransfer, CountsBeyondWhatAPipeMayCarryTakeNoStorage) {
  // Through a pipe the reader cannot see how much follows: a count of entries above the limit
  // of reads taken on trust is refused before any storage is taken; one below it is read.
  for (const int32_t count : {30000000, 3}) {
    SCOPED_TRACE(count);
    SLWWarpGrid grid;
    // The single row is raised to two, so six entries are written. With the count patched to 3,
    // half of them stay unread in the pipe and the read still succeeds.
    ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, 2, 0, 1, 3), 1);
    std::vector<uint8_t> bytes = ToBytes(grid);
    // Overwrites the count right behind the header; 30000000 entries would claim 1560000000 bytes
    // that never arrive.
    std::memcpy(bytes.data() + kWarpGridHeaderBytes, &count, sizeof(count));
    SLWWarpGrid back;
    const int result =
        test::ReadThroughPipe(bytes, [&](FILE* f) { return SLWWarpGrid::ReadFromFile(&back, f); });
    if (count == 3) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(back.points.count, 3);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(back.points.data, nullptr);
    }
  }
}

TEST(WarpGridList, GridsAreListNodes) {
  SLWList<SLWWarpGrid> list;
  auto* a = new SLWWarpGrid;
  SLWWarpGrid::InitRegular(a, 1.0f, 2, 0, 2, 3);
  list.PushBack(a);
  SLWList<SLWWarpGrid> copy;
  // Copying the list has to copy each grid's points as well: the 2 x 3 grid arrives with its 6
  // entries in storage of its own.
  ASSERT_TRUE(copy.Assign(list));
  ASSERT_EQ(copy.count, 1);
  EXPECT_EQ(copy.head->points.count, 6);
  EXPECT_NE(copy.head->points.data, a->points.data);
}

TEST(GridPoint, SwapPositionTextureExchangesOnlyTheTwoCoordinates) {
  SLWVCPoint point;
  point.fUse = 1;
  point.fPos = 6;
  point.Position = SLWVCVector{1.0f, 2.0f, 3.0f};
  point.Texture = SLWVCVector{0.25f, 0.5f, -1.0f};
  point.TangenteX = SLWVCTangent{2.0f, 30.0f};
  point.TangenteY = SLWVCTangent{3.0f, 60.0f};
  // The snapshot is needed because the swap works in place. Fields hold different values, so an
  // exchange of the wrong pair would show.
  const SLWVCPoint before = point;

  SLWVCPoint::SwapPositionTexture(&point);
  EXPECT_EQ(std::memcmp(&point.Position, &before.Texture, sizeof(SLWVCVector)), 0);
  EXPECT_EQ(std::memcmp(&point.Texture, &before.Position, sizeof(SLWVCVector)), 0);
  EXPECT_EQ(point.fUse, 1);
  EXPECT_EQ(point.fPos, 6);
  EXPECT_EQ(std::memcmp(&point.TangenteX, &before.TangenteX, sizeof(SLWVCTangent)), 0);
  EXPECT_EQ(std::memcmp(&point.TangenteY, &before.TangenteY, sizeof(SLWVCTangent)), 0);

  // A second swap must restore the point bit for bit, which also shows that neither vector was
  // altered on the way.
  SLWVCPoint::SwapPositionTexture(&point);
  EXPECT_EQ(std::memcmp(&point, &before, sizeof point), 0) << "twice is no change";
  SLWVCPoint::SwapPositionTexture(nullptr);
}

}  // namespace
}  // namespace lw
