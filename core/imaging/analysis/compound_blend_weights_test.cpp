/*
 * Exercises the blend weight functions on synthetic rigs whose displays are axis-aligned
 * rectangles in a camera image, so that expected weights can be computed from column and row
 * numbers. CheckRig looks up each display's projector pixel for a camera position and tests that
 * the weights there sum to 1. Smaller cases paint coverage by hand and compare overlap codes,
 * statistics, byte blocks and status values exactly. Refusals (0) and failures (-1) are told
 * apart, and in several cases the output is checked to be unchanged. The last part lets a compound
 * drive a progress picture through a data set and two agents.
 */
#include "core/imaging/analysis/compound_blend_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/agents/data_set_test_support.h"
#include "core/imaging/analysis/analysis_test_support.h"
#include "core/imaging/analysis/display_blend_weights.h"
#include "core/imaging/analysis/overlap_codes.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/dx_content.h"

namespace lw {
namespace {

using analysis_test::FloatAt;
using analysis_test::ImageList;
using analysis_test::MakeImage;
using analysis_test::Rig;

// A compound record with n display nodes.
struct Compound {
  // The maps under test end up in the display nodes of this record, not in a separate result, so a
  // test that needs untouched maps has to build a new Compound.
  SLWCalibData record;
  explicit Compound(int n) {
    for (int i = 0; i < n; ++i) record.ScatterCalib.PushBack(new SLWCalibDisplayNode());
  }
  // Walks the list from its head, so i must be below the node count: at i = n the walk ends on a
  // null node.
  SLWImage* Map(int i) {
    SLWCalibDisplayNode* node = record.ScatterCalib.head;
    for (int k = 0; k < i; ++k) node = node->next;
    return &node->calibBMP;
  }
};

// The weight that display d gives camera position (cx, cy): its projector pixel landing there.
float WeightAt(Compound& c, const Rig& rig, int d, int cx, int cy, int plane = 0) {
  // In a rig a projector pixel lands at its own position plus the display's left and top, so the
  // subtraction inverts the point map. With left 70, camera column 75 is projector column 5. The
  // camera position must lie inside display d, otherwise the index falls outside its map.
  return FloatAt(c.Map(d), plane, cx - rig.left[d], cy - rig.top, 0);
}

// Checks the blend weights of a rig: sums of 1 inside the coverage (2 pixels from every edge),
// smooth ramps inside pair overlaps and the attenuation plane.
void CheckRig(Compound& c, const Rig& rig, int kind, bool checkSmooth) {
  // The assertions in here end only this helper when they fail; the calling test carries on with
  // its next kind.
  const int n = rig.Count();
  int checked = 0;
  for (int cy = 0; cy < rig.cameraHeight; ++cy) {
    for (int cx = 0; cx < rig.cameraWidth; ++cx) {
      int covering = 0;
      // Positions close to a rectangle edge are left out, because the sampled coverage is not
      // clear-cut there. A position counts as close when moving the edge by 2 pixels one way or
      // the other changes whether it is inside.
      bool clear = true;
      for (int d = 0; d < n; ++d) {
        const bool lit = rig.Inside(d, cx, cy, 0);
        covering += lit ? 1 : 0;
        if (rig.Inside(d, cx, cy, -2) != rig.Inside(d, cx, cy, 2)) clear = false;
      }
      if (covering == 0 || !clear) continue;
      float sum = 0;
      for (int d = 0; d < n; ++d) {
        if (rig.Inside(d, cx, cy, 0)) sum += WeightAt(c, rig, d, cx, cy);
      }
      // The sum runs over covering displays only, which also keeps WeightAt within each map.
      ASSERT_NEAR(1.0f, sum, 1e-4f) << "kind " << kind << " at " << cx << "," << cy;
      for (int d = 0; d < n; ++d) {
        if (!rig.Inside(d, cx, cy, 0)) continue;
        const float a = WeightAt(c, rig, d, cx, cy, 1);
        // With two displays the attenuation is 1 where one display is alone and 0 where both meet.
        // Where two displays of a larger rig meet, the value is not checked.
        if (covering == 1) {
          ASSERT_NEAR(1.0f, a, 1e-6f);
        }
        if (covering == 2 && n == 2) {
          ASSERT_NEAR(0.0f, a, 1e-6f);
        }
      }
      ++checked;
      if (!checkSmooth || covering != 2 || n != 2) continue;
      // Number of shared columns: left edges 10 and 70 with width 124 give 10 + 124 - 70 = 64. A
      // straight ramp would change by 1/64 per column, and the limit of 2/64 allows twice that, so
      // a jump in the ramp fails while mild curvature passes.
      const int overlap = rig.left[0] + rig.width - rig.left[1];
      for (int d = 0; d < n; ++d) {
        // The step to the right neighbour is measured only if that neighbour passes the same
        // margin test for both displays. 1 - d names the other display, which is why this part
        // needs exactly two.
        if (rig.Inside(d, cx + 1, cy, 2) && rig.Inside(1 - d, cx + 1, cy, 2)) {
          const float step =
              std::fabs(WeightAt(c, rig, d, cx + 1, cy) - WeightAt(c, rig, d, cx, cy));
          ASSERT_LE(step, 2.0f / static_cast<float>(overlap)) << "kind " << kind << " at " << cx;
        }
        // The same limit applies downwards, although the ramp runs across: neighbouring rows must
        // not differ by more than a ramp step either.
        if (rig.Inside(d, cx, cy + 1, 2) && rig.Inside(1 - d, cx, cy + 1, 2)) {
          const float step =
              std::fabs(WeightAt(c, rig, d, cx, cy + 1) - WeightAt(c, rig, d, cx, cy));
          ASSERT_LE(step, 2.0f / static_cast<float>(overlap));
        }
      }
    }
  }
  // Keeps the test from passing with nothing compared, as would happen if no position were both
  // covered and clear.
  EXPECT_GT(checked, 0);
  if (n != 2) return;
  // The weights ramp across a pair overlap: near a half in its middle, small near the far edge.
  const int l = rig.left[1], r = rig.left[0] + rig.width - 1, cy = rig.top + rig.height / 2;
  // For overlap 64 the shared columns are 70 to 133, so the middle is column 101. Display 0 ends
  // at column 133 and must be faint at 130; display 1 begins at 70 and must be faint at 73.
  EXPECT_NEAR(0.5f, WeightAt(c, rig, 0, (l + r) / 2, cy), 0.1f) << "kind " << kind;
  EXPECT_LT(WeightAt(c, rig, 0, r - 3, cy), 0.15f) << "kind " << kind;
  EXPECT_LT(WeightAt(c, rig, 1, l + 3, cy), 0.15f) << "kind " << kind;
}

TEST(ComputeBlendWeightMaps, TwoSideBySideDisplaysSumToOneAndRampSmoothly) {
  // The camera is sized to leave 10 dark columns on either side. Overlap 64 gives width 124 and a
  // camera of 2 * 124 - 64 + 20 = 204 columns, with the displays at 10..133 and 70..193, so each
  // keeps 60 columns to itself.
  for (const int overlap : {64, 150, 300}) {
    const int width = overlap + 60;
    Rig rig(2 * width - overlap + 20, 48, width, 36, 6, {10, 10 + width - overlap});
    for (const int kind : {0, 1, 2}) {
      // A new compound for each kind, so that weights left by the kind before cannot satisfy the
      // checks.
      Compound c(2);
      ASSERT_EQ(1, ComputeBlendWeightMaps(&rig.pointMaps.list, nullptr, &c.record,
                                          &rig.coverages.list, kind, 0, 0.0f));
      SCOPED_TRACE("overlap " + std::to_string(overlap) + " kind " + std::to_string(kind));
      EXPECT_EQ(LW_PF_FLOAT_RGB, c.Map(0)->desc.tImage);
      EXPECT_EQ(2, SLWImage::PlaneCount(c.Map(0)));
      EXPECT_EQ(width, c.Map(1)->desc.Width);
      CheckRig(c, rig, kind, true);
    }
  }
}

// The displays cover columns 10..209, 110..309 and 200..399. Columns 200..209 therefore carry
// three weights, 110..199 and 210..309 two, and the rest one, and the sum has to be 1 in each of
// these zones.
TEST(ComputeBlendWeightMaps, ThreeDisplaysInARowSumToOne) {
  Rig rig(420, 40, 200, 30, 5, {10, 110, 200});  // 110..209 covered by all three
  for (const int kind : {0, 1, 2}) {
    Compound c(3);
    ASSERT_EQ(1, ComputeBlendWeightMaps(&rig.pointMaps.list, nullptr, &c.record,
                                        &rig.coverages.list, kind, 0, 0.0f));
    // With three displays CheckRig tests the sums and the attenuation of singly covered positions,
    // then returns before the pair ramp checks.
    CheckRig(c, rig, kind, false);
  }
}

TEST(ComputeBlendWeightMaps, SingleDisplayAndRefusedInputs) {
  Rig rig(60, 20, 40, 10, 5, {10});
  Compound one(1);
  ASSERT_EQ(1, ComputeBlendWeightMaps(&rig.pointMaps.list, nullptr, &one.record,
                                      &rig.coverages.list, 1, 0, 0.0f));
  // A lone display has weight 1 throughout, yet its attenuation is 0, unlike the singly covered
  // part of a pair, where CheckRig expects 1. The highest overlap here is 1, so every pixel
  // already has the full number of displays.
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(1.0f, FloatAt(one.Map(0), 0, x, y, 2));
      ASSERT_EQ(0.0f, FloatAt(one.Map(0), 1, x, y, 0));
    }
  }
  Rig two(100, 20, 60, 10, 5, {5, 35});
  Compound none(0), three(3), c(2);
  // The number of display nodes must equal the number of point maps: two maps are refused for no
  // node as well as for three.
  EXPECT_EQ(0, ComputeBlendWeightMaps(&two.pointMaps.list, nullptr, &none.record,
                                      &two.coverages.list, 1, 0, 0.0f));
  EXPECT_EQ(0, ComputeBlendWeightMaps(&two.pointMaps.list, nullptr, &three.record,
                                      &two.coverages.list, 1, 0, 0.0f));
  // Kind 4 lies beyond the last arrangement and is refused here, whereas CombineBlendImages takes
  // the nearest valid one.
  EXPECT_EQ(0, ComputeBlendWeightMaps(&two.pointMaps.list, nullptr, &c.record, &two.coverages.list,
                                      4, 0, 0.0f));
  // A coverage image of another size, a point map of grey floats: refused, nothing made.
  ImageList coverages;
  // Only the pointer is put into this list; the image still belongs to the rig.
  coverages.list.PushBack(two.coverages[0]);
  coverages.Add(90, 20, LW_PF_FLOAT_RGB);
  EXPECT_EQ(0, ComputeBlendWeightMaps(&two.pointMaps.list, nullptr, &c.record, &coverages.list, 1,
                                      0, 0.0f));
  ImageList maps;
  maps.list.PushBack(two.pointMaps[0]);
  maps.Add(60, 10, LW_PF_FLOAT_GREY);
  EXPECT_EQ(
      0, ComputeBlendWeightMaps(&maps.list, nullptr, &c.record, &two.coverages.list, 1, 0, 0.0f));
  // The same compound went through the refused calls above, so a map without planes shows that
  // none of them wrote to it.
  EXPECT_EQ(0, SLWImage::PlaneCount(c.Map(0)));
  // No display with coverage: the overlap analysis fails.
  ImageList dark;
  dark.Add(100, 20, LW_PF_FLOAT_RGB);
  dark.Add(100, 20, LW_PF_FLOAT_RGB);
  // These images have the right layout and size and differ only in having nothing lit, so the call
  // gets past its input checks and then fails with -1 instead of refusing with 0.
  EXPECT_EQ(
      -1, ComputeBlendWeightMaps(&two.pointMaps.list, nullptr, &c.record, &dark.list, 1, 0, 0.0f));
}

TEST(ComputeBlendWeightMaps, PointsOutsideInvalidOrNotFiniteAreExtendedOrLeft) {
  Rig rig(100, 20, 60, 10, 5, {5, 35});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Display 0: column 0 lands outside the camera, (1, 2) is invalid, (2, 2) has a NaN
  // coordinate, (3, 2) an infinite one; (59, 9) is invalid and far from the others.
  SLWImage* map = rig.pointMaps[0];
  // A fraction of 1.5 is beyond the camera's right edge while the third channel still marks the
  // point valid: valid but outside, which is handled differently from invalid.
  for (int y = 0; y < 10; ++y) FloatAt(map, 0, 0, y)[0] = 1.5f;
  FloatAt(map, 0, 1, 2)[2] = 0.0f;
  FloatAt(map, 0, 2, 2)[0] = nan;
  FloatAt(map, 0, 3, 2)[1] = inf;
  // A NaN validity compares false with any threshold, so this pixel is expected to behave like the
  // invalid one at (1, 2).
  FloatAt(map, 0, 4, 2)[2] = nan;
  for (const int fill : {0, 1}) {
    Compound c(2);
    ASSERT_EQ(1, ComputeBlendWeightMaps(&rig.pointMaps.list, nullptr, &c.record,
                                        &rig.coverages.list, 1, fill, 0.0f));
    SLWImage* b = c.Map(0);
    // Outside the camera next to confident pixels: 1 after extension.
    EXPECT_EQ(1.0f, FloatAt(b, 0, 0, 5, 0));
    // Outside coordinates (NaN, infinite) take 1 as well; invalid points only with the fill flag,
    // as the mean of their confident neighbours raised to 1.2.
    EXPECT_EQ(1.0f, FloatAt(b, 0, 2, 2, 0));
    EXPECT_EQ(1.0f, FloatAt(b, 0, 3, 2, 0));
    if (fill) {
      // The neighbours land on camera columns that display 0 covers alone and have weight 1; their
      // mean is 1, and 1 raised to 1.2 is still 1.
      EXPECT_NEAR(1.0f, FloatAt(b, 0, 1, 2, 0), 1e-6f);
      EXPECT_NEAR(1.0f, FloatAt(b, 0, 4, 2, 0), 1e-6f);
    } else {
      EXPECT_EQ(0.0f, FloatAt(b, 0, 1, 2, 0));
      EXPECT_EQ(0.0f, FloatAt(b, 0, 4, 2, 0));
    }
  }
}

// Coverage images of two rectangles (camera columns and rows, inclusive-exclusive).
void TwoRects(ImageList& list, int w, int h, cv::Rect a, cv::Rect b, int extra = 0) {
  // Each rectangle is painted into an image of its own, so the two may overlap freely. An empty
  // rectangle still adds an image, with nothing lit, and extra appends more of these; that is how
  // tests get displays without coverage.
  for (const cv::Rect& r : {a, b}) {
    SLWImage* c = list.Add(w, h, LW_PF_FLOAT_RGB);
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) FloatAt(c, 0, x, y)[2] = 1.0f;
    }
  }
  for (int i = 0; i < extra; ++i) list.Add(w, h, LW_PF_FLOAT_RGB);
}

// Reads the code of the row's display towards the column's display. In the cases below 2 and 3
// mean that the column's display lies to the right or left, 4 and 5 below or above, 1 that the
// centres nearly coincide, and 0 that no pixel is shared.
uint8_t Relation(const SLWOverlapOrder& order, int row, int column) {
  return SLWImage::GetPlane(&order.relations, 0)->rows[row][column];
}

TEST(AnalyzeDisplayOverlaps, CodesMirrorsStatisticsAndMissingCoverage) {
  struct Case {
    cv::Rect a, b;
    uint8_t ab, ba;
    int maxOverlap;
  };
  // The larger centre difference picks the axis: (50, 3) gives the horizontal pair 2 and 3, (2,
  // 30) the vertical pair 4 and 5. Swapping the rectangles must swap the two codes.
  const Case cases[] = {
      {{0, 0, 100, 20}, {50, 3, 100, 20}, 2, 3, 2},  // centres differ by (50, 3)
      {{50, 3, 100, 20}, {0, 0, 100, 20}, 3, 2, 2},
      {{0, 0, 20, 60}, {2, 30, 20, 60}, 4, 5, 2},
      {{0, 30, 20, 60}, {1, 0, 20, 60}, 5, 4, 2},
      {{0, 0, 40, 40}, {1, 1, 40, 40}, 1, 1, 2},   // centres within one pixel
      {{0, 0, 40, 40}, {60, 0, 40, 40}, 0, 0, 1},  // no common pixel
  };
  for (const Case& k : cases) {
    ImageList list;
    TwoRects(list, 200, 100, k.a, k.b, 1);  // a third image without coverage
    SLWOverlapOrder order;
    ASSERT_EQ(1, AnalyzeDisplayOverlaps(&order, &list.list, 0.85f));
    EXPECT_EQ(k.maxOverlap, order.maxOverlap);
    // The unlit third image gets no entry but keeps its row and column in the relation matrix, all
    // 0. Matrix positions are therefore image numbers, and an entry names its image through index.
    ASSERT_EQ(2, order.entries.count);
    EXPECT_EQ(3, order.relations.desc.Width);
    EXPECT_EQ(3, order.relations.desc.Height);
    EXPECT_EQ(k.ab, Relation(order, 0, 1));
    EXPECT_EQ(k.ba, Relation(order, 1, 0));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(0, Relation(order, 2, i));
      EXPECT_EQ(0, Relation(order, i, 2));
    }
    const SLWOverlapStats& s = order.entries.data[0];
    EXPECT_EQ(0, s.index);
    EXPECT_EQ(k.a.area(), s.count);
    EXPECT_EQ(k.a.x, s.minColumn);
    // Last column and last row are inclusive, and the mean is that of pixel indices: a rectangle
    // from 0 with width 100 has last column 99 and mean 49.5.
    EXPECT_EQ(k.a.x + k.a.width - 1, s.maxColumn);
    EXPECT_EQ(k.a.y, s.firstRow);
    EXPECT_EQ(k.a.y + k.a.height - 1, s.lastRow);
    EXPECT_FLOAT_EQ(k.a.x + (k.a.width - 1) / 2.0f, s.meanColumn);
    EXPECT_FLOAT_EQ(k.a.y + (k.a.height - 1) / 2.0f, s.meanRow);
  }
  // One display with coverage: maximum overlap 1; none: 0 and the order left reset.
  ImageList one;
  TwoRects(one, 50, 50, {0, 0, 10, 10}, {0, 0, 0, 0});
  SLWOverlapOrder order;
  ASSERT_EQ(1, AnalyzeDisplayOverlaps(&order, &one.list, 0.85f));
  EXPECT_EQ(1, order.maxOverlap);
  EXPECT_EQ(1, order.entries.count);
  ImageList dark;
  TwoRects(dark, 50, 50, {0, 0, 0, 0}, {0, 0, 0, 0});
  // The order still holds the result of the call before, so the empty entries and relations show
  // that it is reset even when the analysis returns 0.
  EXPECT_EQ(0, AnalyzeDisplayOverlaps(&order, &dark.list, 0.85f));
  EXPECT_EQ(0, order.entries.count);
  EXPECT_EQ(0, SLWImage::PlaneCount(&order.relations));
  // Images that are not float or of another size are skipped; NaN never counts as covered.
  ImageList mixed;
  TwoRects(mixed, 50, 50, {0, 0, 10, 10}, {5, 0, 10, 10});
  mixed.Add(40, 50, LW_PF_FLOAT_RGB);
  // The image of the wrong size gets a lit pixel, so that it is skipped for its size and not for
  // lack of coverage.
  FloatAt(mixed[2], 0, 1, 1)[2] = 1.0f;
  mixed.Add(50, 50, LW_PF_GREY8);
  FloatAt(mixed[0], 0, 20, 20)[2] = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(1, AnalyzeDisplayOverlaps(&order, &mixed.list, 0.85f));
  EXPECT_EQ(2, order.entries.count);
  // 10 x 10 lit pixels and no more: the NaN at (20, 20) is not counted. The relation matrix still
  // has 4 columns, as skipped images keep their place.
  EXPECT_EQ(100, order.entries.data[0].count);
  EXPECT_EQ(4, order.relations.desc.Width);
}

TEST(GetOverlapRampCodeByPosition, KindsAndMissingDisplays) {
  ImageList list;
  // The rectangles share no pixel (rows 0..19 and 30..49), so the codes have to come from where
  // the displays lie and not from a measured overlap.
  TwoRects(list, 200, 100, {0, 0, 100, 20}, {50, 30, 100, 20});
  SLWOverlapOrder order;
  ASSERT_EQ(1, AnalyzeDisplayOverlaps(&order, &list.list, 0.85f));
  int32_t code = 0;
  EXPECT_EQ(1, GetOverlapRampCodeByPosition(&order, 0, &code, 1, 1));
  EXPECT_EQ(255, code);
  EXPECT_EQ(1, GetOverlapRampCodeByPosition(&order, 0, &code, 1, 2));
  // Kind 2 looks at the horizontal order and kind 3 at the vertical one. Exchanging the two
  // displays exchanges 252 with 251 and 254 with 253, while kind 1 gives 255 without regard to
  // direction.
  EXPECT_EQ(252, code);
  EXPECT_EQ(1, GetOverlapRampCodeByPosition(&order, 1, &code, 0, 2));
  EXPECT_EQ(251, code);
  EXPECT_EQ(1, GetOverlapRampCodeByPosition(&order, 0, &code, 1, 3));
  EXPECT_EQ(254, code);
  EXPECT_EQ(1, GetOverlapRampCodeByPosition(&order, 1, &code, 0, 3));
  EXPECT_EQ(253, code);
  // Cleared first, so that the 255 below must have been written by the failing call: an unknown
  // display or kind 0 returns 0 but still sets a code.
  code = 0;
  EXPECT_EQ(0, GetOverlapRampCodeByPosition(&order, 0, &code, 5, 2));
  EXPECT_EQ(255, code);
  code = 0;
  EXPECT_EQ(0, GetOverlapRampCodeByPosition(&order, 0, &code, 1, 0));
  EXPECT_EQ(255, code);
  EXPECT_EQ(0, GetOverlapRampCodeByPosition(nullptr, 0, &code, 1, 2));
}

const float* BlockFloats(const SLWArray<uint8_t>& bytes, int32_t at) {
  // The offset is that of the block's descriptor; the floats begin right behind it. The pointer
  // goes into the array's own storage and must not be kept once the array grows.
  return reinterpret_cast<const float*>(bytes.data + at + sizeof(SLWImageDesc));
}

TEST(ComputeCameraBlendMap, BlockWithAndWithoutOverlapOnly) {
  // Display 0 covers columns 0..19, display 1 columns 10..29, rows 0..3 of a 32 x 4 camera.
  ImageList list;
  TwoRects(list, 32, 4, {0, 0, 20, 4}, {10, 0, 20, 4});
  for (const int only : {0, 1}) {
    SLWArray<uint8_t> bytes;
    bytes.PushBack(7);  // the block is appended after what the array holds
    int error = -1;
    ASSERT_EQ(1, ComputeCameraBlendMap(&list.list, &bytes, 2, 0.0f, only, &error));
    EXPECT_EQ(0, error);
    // One byte from before, the 128-byte descriptor and 32 x 4 floats of 4 bytes: 1 + 128 + 512 =
    // 641.
    ASSERT_EQ(1 + 128 + 32 * 4 * 4, bytes.count);
    EXPECT_EQ(7, bytes.data[0]);
    SLWImageDesc desc;
    std::memcpy(&desc, bytes.data + 1, sizeof desc);
    EXPECT_EQ(32, desc.Width);
    EXPECT_EQ(4, desc.Height);
    EXPECT_EQ(LW_PF_FLOAT_GREY, desc.tImage);
    EXPECT_EQ(1, desc.ChnPerPx);
    EXPECT_EQ(32, desc.BitPerPx);
    EXPECT_EQ(128, desc.BytPerLn);
    float f[32];
    // With one byte in front of the block the floats start at offset 129, which is not a multiple
    // of 4, so the row is copied out before its values are read.
    std::memcpy(f, BlockFloats(bytes, 1) + 32, sizeof f);  // row 1
    // Own only: 1 (0 with the flag); the overlap ramps from the right edge: 1 at column 19 and
    // 18, then 2, 3, ... leftwards (row-wise smoothing keeps a linear ramp but lowers its top).
    for (int x = 0; x < 10; ++x) EXPECT_EQ(only ? 0.0f : 1.0f, f[x]) << x;
    EXPECT_EQ(1.0f, f[19]);
    EXPECT_EQ(1.0f, f[18]);
    // These are raw ramp values that grow with the distance from the edge. They are not scaled to
    // 0..1, unlike the weights in a display's map.
    EXPECT_EQ(2.0f, f[17]);
    // Inside the overlap only the direction is tested from here on, since smoothing changes the
    // exact values towards the top of the ramp.
    for (int x = 10; x < 19; ++x) EXPECT_GE(f[x], f[x + 1]) << x;
    for (int x = 20; x < 32; ++x) EXPECT_EQ(0.0f, f[x]) << x;
  }
  // One coverage image: 1 (0 with the flag) where covered.
  ImageList single;
  TwoRects(single, 8, 2, {0, 0, 3, 2}, {0, 0, 0, 0});
  // Shortens the list to its first image; the second remains owned by the ImageList and is
  // released with it.
  single.list.count = 1;
  SLWArray<uint8_t> bytes;
  int error = -1;
  ASSERT_EQ(1, ComputeCameraBlendMap(&single.list, &bytes, 1, 0.0f, 0, &error));
  EXPECT_EQ(1.0f, BlockFloats(bytes, 0)[2]);
  EXPECT_EQ(0.0f, BlockFloats(bytes, 0)[3]);
  // Setting the count to 0 makes the next block start at offset 0 again, which the offset given to
  // BlockFloats relies on.
  bytes.count = 0;
  ASSERT_EQ(1, ComputeCameraBlendMap(&single.list, &bytes, 1, 0.0f, 1, &error));
  EXPECT_EQ(0.0f, BlockFloats(bytes, 0)[2]);
}

// The blend value is the arrangement the ramps follow, as a compound's arrangement is for its
// own displays; values beyond the arrangements are the nearest one.
TEST(CombineBlendImages, TheBlendValueIsTheRampKindAndSizesMustAgree) {
  ImageList list;
  // The second rectangle is shifted both to the right and down, so the left-to-right and the
  // top-to-bottom arrangement each have a definite direction to follow.
  TwoRects(list, 40, 30, {0, 0, 24, 20}, {14, 8, 26, 22});
  // The last two rows test the limiting: -4 must act as 0 and 9 as 3.
  const struct { int blendValue, kind; } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-4, 0}, {9, 3}};
  for (const auto& row : rows) {
    SLWArray<uint8_t> combined, camera;
    int error = -1;
    ASSERT_EQ(1, CombineBlendImages(&list.list, row.blendValue, &combined, 0.0f, &error));
    EXPECT_EQ(0, error);
    ASSERT_EQ(1, ComputeCameraBlendMap(&list.list, &camera, row.kind, 0.0f, 0, &error));
    ASSERT_EQ(camera.count, combined.count);
    // Compares whole blocks, descriptor included, so both functions must write the same bytes and
    // not just similar weights.
    EXPECT_EQ(0, std::memcmp(camera.data, combined.data, camera.count)) << row.blendValue;
  }
  list.Add(41, 30, LW_PF_FLOAT_RGB);
  SLWArray<uint8_t> bytes;
  int error = 0;
  EXPECT_EQ(0, CombineBlendImages(&list.list, 1, &bytes, 0.0f, &error));
  EXPECT_EQ(13, error);
  EXPECT_EQ(0, bytes.count);
}

TEST(ComputeCameraBlendMap, RefusalsAndFailuresLeaveTheArrayAsItWas) {
  SLWArray<uint8_t> bytes;
  // One byte is put in first, so the count of 1 at the end proves that none of the calls below
  // appended anything or emptied the array.
  bytes.PushBack(1);
  int error = 0;
  ImageList empty;
  EXPECT_EQ(0, ComputeCameraBlendMap(&empty.list, &bytes, 1, 0.0f, 0, &error));
  EXPECT_EQ(5, error);
  SLWImage bare;
  empty.list.PushBack(&bare);
  // A first image without planes counts as no image at all (5), whereas a first image with a plane
  // of the wrong layout gives 13.
  EXPECT_EQ(0, ComputeCameraBlendMap(&empty.list, &bytes, 1, 0.0f, 0, &error));
  EXPECT_EQ(5, error);
  ImageList grey;
  grey.Add(8, 8, LW_PF_FLOAT_GREY);
  EXPECT_EQ(0, ComputeCameraBlendMap(&grey.list, &bytes, 1, 0.0f, 0, &error));
  EXPECT_EQ(13, error);
  ImageList sizes;
  TwoRects(sizes, 8, 8, {0, 0, 4, 4}, {2, 2, 4, 4});
  sizes.Add(9, 8, LW_PF_FLOAT_RGB);
  EXPECT_EQ(0, ComputeCameraBlendMap(&sizes.list, &bytes, 1, 0.0f, 0, &error));
  EXPECT_EQ(13, error);
  // A null entry behind usable images is reported like an image of another size, with 13.
  sizes.list.data[2] = nullptr;
  EXPECT_EQ(0, ComputeCameraBlendMap(&sizes.list, &bytes, 1, 0.0f, 0, &error));
  EXPECT_EQ(13, error);
  ImageList dark;
  TwoRects(dark, 8, 8, {0, 0, 0, 0}, {0, 0, 0, 0});
  // Here the images themselves are fine and the overlap analysis finds no coverage, so the result
  // is -1 with 37 and not a refusal.
  EXPECT_EQ(-1, ComputeCameraBlendMap(&dark.list, &bytes, 1, 0.0f, 0, &error));
  EXPECT_EQ(37, error);
  EXPECT_EQ(1, bytes.count);
}

TEST(ExtendBlendWeights, GrowsOnePixelPerPass) {
  SLWImage weights, status;
  MakeImage(&weights, 6, 1, LW_PF_FLOAT_RGB);
  MakeImage(&status, 6, 1, LW_PF_FLOAT_GREY, 2);
  // Pixel 0 is the only confident one. The 0.8 pixels can take a weight from confident neighbours,
  // 0 is never filled, and 0.6 stands for a point outside the camera.
  const float z[6] = {1.0f, 0.8f, 0.8f, 0.8f, 0.0f, 0.6f};
  for (int x = 0; x < 6; ++x) FloatAt(&status, 0, x, 0)[0] = z[x];
  for (int k = 0; k < 3; ++k) FloatAt(&weights, 0, 0, 0)[k] = 0.5f;
  ASSERT_EQ(1, ExtendBlendWeights(&weights, &status));
  // Each pass raises the mean of the confident neighbours to 1.2, so weights fall with the
  // distance from pixel 0: 0.5, then about 0.435, 0.369 and 0.302. The third exponent is 1.2 * 1.2
  // * 1.2 = 1.728.
  EXPECT_FLOAT_EQ(std::pow(0.5f, 1.2f), FloatAt(&weights, 0, 1, 0, 2));
  EXPECT_FLOAT_EQ(std::pow(std::pow(0.5f, 1.2f), 1.2f), FloatAt(&weights, 0, 2, 0, 0));
  EXPECT_NEAR(std::pow(0.5f, 1.728f), FloatAt(&weights, 0, 3, 0, 1), 1e-6f);
  EXPECT_EQ(0.0f, FloatAt(&weights, 0, 4, 0, 0));  // status 0 is never filled
  EXPECT_EQ(0.0f, FloatAt(&weights, 0, 5, 0, 0));  // no confident neighbour
  // Filled pixels become confident themselves, which is what lets the next pass go one pixel
  // further. Both status planes must end up equal.
  const float after[6] = {1, 1, 1, 1, 0, 0.6f};
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(after[x], FloatAt(&status, 0, x, 0, 0)) << x;
    EXPECT_EQ(after[x], FloatAt(&status, 1, x, 0, 0)) << x;
  }
  // Outside the camera (status at most 0.7) next to a confident pixel: 1.
  FloatAt(&status, 0, 4, 0)[0] = 1.0f;
  ASSERT_EQ(1, ExtendBlendWeights(&weights, &status));
  // Pixel 4 is confident now but its weight is 0, so the 1 in pixel 5 cannot be a neighbour's
  // mean: it is the fixed value for points outside the camera.
  EXPECT_EQ(1.0f, FloatAt(&weights, 0, 5, 0, 0));
  SLWImage small;
  MakeImage(&small, 5, 1, LW_PF_FLOAT_GREY, 2);
  EXPECT_EQ(0, ExtendBlendWeights(&weights, &small));
  SLWImage bare;
  EXPECT_EQ(0, ExtendBlendWeights(&bare, &status));
}

// The common-image-space pass of one display: every display's weight added to the sum, the
// calibrated one's raw weight kept in plane 0, then the finish.
void DisplayPass(Rig& rig, int calibrated, const SLWOverlapOrder* order, int kind,
                 SLWImage* result) {
  // Plane 0 holds the calibrated display's raw weight, plane 1 the sum over the displays and plane
  // 2 their count. The other displays are sent to plane 4 so that they do not overwrite plane 0.
  // The finish divides by the sum, so it may run only after the last display was added.
  SLWImage work, code;
  MakeImage(&work, rig.cameraWidth, rig.cameraHeight, LW_PF_FLOAT_GREY, 5);
  MakeImage(&code, rig.cameraWidth, rig.cameraHeight, LW_PF_GREY8);
  for (int d = 0; d < rig.Count(); ++d) {
    ASSERT_EQ(1, ComputeDisplayBlendWeight(d == calibrated ? 0 : 4, &rig.shared, &work, d, &code,
                                           kind, order, 0.0f));
  }
  ASSERT_EQ(1, FinishDisplayBlendWeight(result, &work));
}

TEST(ComputeDisplayBlendWeight, FinishedWeightsSumToOne) {
  for (const bool withOrder : {false, true}) {
    Rig rig(260, 30, 150, 20, 5, {5, 105});
    SLWOverlapOrder order;
    ASSERT_EQ(1, AnalyzeDisplayOverlaps(&order, &rig.coverages.list, 0.85f));
    for (const int kind : {0, 1, 2}) {
      SLWImage results[2];
      // One full pass per display, because a pass keeps the raw weight of a single display only.
      for (int d = 0; d < 2; ++d)
        DisplayPass(rig, d, withOrder ? &order : nullptr, kind, &results[d]);
      // The displays cover columns 5..154 and 105..254 in rows 5..24; the loops stay 2 pixels
      // inside the outer edges, and the two checks below skip the inner ones.
      for (int cy = 7; cy < 23; ++cy) {
        for (int cx = 7; cx < 253; ++cx) {
          if (cx >= 103 && cx <= 107) continue;  // the edges of the overlap
          if (cx >= 153 && cx <= 157) continue;
          const float sum = FloatAt(&results[0], 0, cx, cy, 1) + FloatAt(&results[1], 0, cx, cy, 1);
          ASSERT_NEAR(1.0f, sum, 1e-4f) << withOrder << " kind " << kind << " at " << cx;
          const bool both = cx > 105 && cx < 155;
          // One display of at most two gives sqrt(1 - 1/2), about 0.707, and two of two give 0.
          // This differs from the compound's maps, where CheckRig expects 1 for a display on its
          // own.
          EXPECT_NEAR(both ? 0.0f : std::sqrt(0.5f), FloatAt(&results[0], 1, cx, cy, 0), 1e-6f);
        }
      }
    }
  }
}

TEST(FinishDisplayBlendWeight, AttenuationAndNormalisation) {
  SLWImage work, result;
  MakeImage(&work, 3, 1, LW_PF_FLOAT_GREY, 3);
  // Pixel 0 is shared by two displays, pixel 1 has one, and pixel 2 has a raw weight but neither
  // sum nor count, so it must come out as 0 and not as a division by zero.
  const float raw[3] = {0.25f, 1.0f, 0.5f}, sum[3] = {1.0f, 1.0f, 0.0f}, count[3] = {2, 1, 0};
  for (int x = 0; x < 3; ++x) {
    FloatAt(&work, 0, x, 0)[0] = raw[x];
    FloatAt(&work, 1, x, 0)[0] = sum[x];
    FloatAt(&work, 2, x, 0)[0] = count[x];
  }
  ASSERT_EQ(1, FinishDisplayBlendWeight(&result, &work));
  EXPECT_EQ(LW_PF_FLOAT_RGB, result.desc.tImage);
  EXPECT_EQ(0.25f, FloatAt(&result, 0, 0, 0, 2));
  EXPECT_EQ(0.0f, FloatAt(&result, 1, 0, 0, 1));  // count 2 of 2
  EXPECT_FLOAT_EQ(std::sqrt(0.5f), FloatAt(&result, 1, 1, 0, 0));
  EXPECT_EQ(0.0f, FloatAt(&result, 0, 2, 0, 0));  // sum 0
  EXPECT_EQ(0.0f, FloatAt(&result, 1, 2, 0, 0));  // count 0
  SLWImage grey;
  MakeImage(&grey, 3, 1, LW_PF_GREY8, 3);
  EXPECT_EQ(0, FinishDisplayBlendWeight(&result, &grey));
  SLWImage twoPlanes;
  MakeImage(&twoPlanes, 3, 1, LW_PF_FLOAT_GREY, 2);
  EXPECT_EQ(0, FinishDisplayBlendWeight(&result, &twoPlanes));
}

TEST(ComputeDisplayBlendWeight, SingleDisplayAndRefusals) {
  Rig rig(40, 10, 20, 6, 2, {5});
  SLWImage work, code;
  MakeImage(&work, 40, 10, LW_PF_FLOAT_GREY, 5);
  MakeImage(&code, 40, 10, LW_PF_GREY8);
  // An infinite coordinate makes the pixel uncovered: weight 0 and code 128, the same as column 4
  // just outside the display.
  FloatAt(&rig.shared, 0, 6, 2)[0] = std::numeric_limits<float>::infinity();  // not covered
  ASSERT_EQ(1, ComputeDisplayBlendWeight(0, &rig.shared, &work, 0, &code, 1, nullptr, 0.0f));
  EXPECT_EQ(0.0f, FloatAt(&work, 0, 6, 2, 0));
  EXPECT_EQ(128, analysis_test::ByteAt(&code, 0, 6, 2));
  EXPECT_EQ(1.0f, FloatAt(&work, 0, 5, 2, 0));
  EXPECT_EQ(0.0f, FloatAt(&work, 0, 4, 2, 0));
  // With one display the sum equals its own weight and the count is 1.
  EXPECT_EQ(1.0f, FloatAt(&work, 1, 5, 2, 0));
  EXPECT_EQ(1.0f, FloatAt(&work, 2, 5, 2, 0));
  EXPECT_EQ(250, analysis_test::ByteAt(&code, 0, 5, 2));
  EXPECT_EQ(128, analysis_test::ByteAt(&code, 0, 4, 2));
  SLWImage smallCode, fewPlanes;
  MakeImage(&smallCode, 39, 10, LW_PF_GREY8);
  MakeImage(&fewPlanes, 40, 10, LW_PF_FLOAT_GREY, 3);
  // The rig has a single display, so display 1 is refused. The next calls change one argument
  // each: a code image one column too narrow, then a work image with 3 planes.
  EXPECT_EQ(0, ComputeDisplayBlendWeight(0, &rig.shared, &work, 1, &code, 1, nullptr, 0.0f));
  EXPECT_EQ(0, ComputeDisplayBlendWeight(0, &rig.shared, &work, 0, &smallCode, 1, nullptr, 0.0f));
  EXPECT_EQ(0, ComputeDisplayBlendWeight(0, &rig.shared, &fewPlanes, 0, &code, 1, nullptr, 0.0f));
  EXPECT_EQ(0, ComputeDisplayBlendWeight(0, &rig.coverages.owned[0].operator*(), &work, 0, &code, 1,
                                         nullptr, 0.0f));
}

}  // namespace
}  // namespace lw

namespace LWRunTimeEnvironement::testing {
namespace {

// A display's data set as far as the progress picture reaches it: the content record of
// channel 113.
class ContentDataSet : public CLWDataSet {
 public:
  SLWDxContent content;
  // Hands out the address of the content, not a copy, so whoever reads channel 113 changes this
  // data set's own picture. The address holds only as long as the data set lives.
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) override {
    if (channel != 113 || destination == nullptr) return -1;
    *static_cast<SLWDxContent**>(destination) = &content;
    return 1;
  }
};

class BlendProgress : public DataSetTest {};

TEST_F(BlendProgress, EachDisplayOfTheCompoundAdvancesTheRecords) {
  auto step = MakeAgent("STEP");
  auto owner = MakeAgent("DISPLAY");
  auto shown = MakeDataSet<ContentDataSet>(owner.get(), "SHOWN");
  ASSERT_EQ(shown->Start(nullptr), 1);
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "bar", 102, 10, lw::LW_PF_BGR24, 1, 0, 0, -1), 1);
  ASSERT_EQ(lw::SLWImage::Create(&shown->content.image, &desc, 1), 1);
  // Kept across the whole run and read again at the end, so the test depends on the picture being
  // faded in place and not replaced.
  uint8_t* first = lw::SLWImage::GetPlane(&shown->content.image, 0)->data;
  first[0] = 200;
  lw::SLWArray<lw::SLWProgressState> progress;
  progress.Init();
  lw::SLWProgressState state;
  ASSERT_EQ(lw::InitProgressState(4, shown.get(), step.get(), &state, 5000, 1), 1);
  ASSERT_EQ(progress.PushBack(state), 1);

  // Three displays mean three ramps, hence three progress steps for the single record.
  lw::analysis_test::Rig rig(420, 40, 200, 30, 5, {10, 110, 200});
  lw::SLWCalibData record;
  for (int i = 0; i < 3; ++i) record.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
  ASSERT_EQ(1, lw::ComputeBlendWeightMaps(&rig.pointMaps.list, &progress, &record,
                                          &rig.coverages.list, 1, 0, 0.0f));
  // Three displays, three fading steps of 63: 200 to 137, 74, then 11.
  EXPECT_NEAR(first[0], 11, 1);
  EXPECT_EQ(shown->content.fChanged, 1u);
  // No progress array counts as nothing left to advance and therefore as success.
  EXPECT_EQ(lw::ReportProgressStep(nullptr), 1);
  // A record whose target cannot be had is not advanced.
  progress.data[0].target = nullptr;
  // Unlike the null array, a record that is present but has no target makes the step report 0.
  EXPECT_EQ(lw::ReportProgressStep(&progress), 0);
  shown->Halt(kTestTimeout);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
