/*
 * Checks homography fitting, point mapping, record reading and map transforms against answers
 * known in advance. FillMap and FillGridImage build small images from a formula, so each expected
 * pixel or entry can be worked out by hand. For the map fits, one camera-to-projector matrix
 * produces the input and ExpectCameraFromProjector confirms that the fitted record maps back the
 * other way. Several tests reuse a record or an output between calls on purpose, so the order of
 * calls inside a test matters: a later check may depend on the state an earlier call left behind.
 */
#include "core/imaging/geometry/homography.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/imaging/geometry/homography_test_support.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

using homography_test::Add;
using homography_test::Apply;

TEST(Homography, UnitSquareCornersToTextureCorners) {
  SLWGridEntryArray entries;
  Add(&entries, -0.5f, 0.5f, 0, 0);
  Add(&entries, 0.5f, 0.5f, 1, 0);
  Add(&entries, -0.5f, -0.5f, 0, 1);
  Add(&entries, 0.5f, -0.5f, 1, 1);
  SLWHomography h{};
  // Sizes are set before the first fit so that the two fits can be told apart: bFilled is still 0
  // here, but 1 when the same record is passed in again below.
  h.PrjW = 800;
  h.CamW = 640;
  ASSERT_EQ(EstimateHomography(&entries, &h), 1);
  EXPECT_EQ(h.bFilled, 1);
  EXPECT_EQ(h.PrjW, 800) << "an unfilled record keeps its sizes";
  // The four pairs imply u = x + 0.5 and v = 0.5 - y. For (0.5, -0.5) this gives (1, 1), the
  // texture corner added with it.
  const float expected[9] = {1, 0, 0.5f, 0, -1, 0.5f, 0, 0, 1};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(h.HomoMat3x3[k], expected[k], 1e-5f) << k;
  const float in[3] = {-0.5f, 0.5f, 1.0f};
  float out[3];
  ASSERT_EQ(SLWHomography::MapPoint(&h, in, out), 1);
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
  EXPECT_NEAR(out[1], 0.0f, 1e-6f);
  EXPECT_EQ(out[2], 1.0f);

  // A filled record is zeroed before the new fit: its sizes go.
  ASSERT_EQ(EstimateHomography(&entries, &h), 1);
  EXPECT_EQ(h.PrjW, 0);
  EXPECT_EQ(h.CamW, 0);
}

TEST(Homography, MapPointRefusals) {
  SLWHomography h{};
  const float in[3] = {1, 2, 1};
  float out[3];
  EXPECT_EQ(SLWHomography::MapPoint(&h, in, out), 0) << "not filled";
  h.bFilled = 1;
  // With a zero third row, (1, 2, 1) maps to (1, 2, 0). There is no third coordinate to divide by,
  // so the call returns 0 but still leaves the raw products in out.
  const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
  std::memcpy(h.HomoMat3x3, m, sizeof(m));
  EXPECT_EQ(SLWHomography::MapPoint(&h, in, out), 0) << "last row zero";
  EXPECT_EQ(out[0], 1.0f) << "left unnormalised";
  EXPECT_EQ(out[2], 0.0f);
}

TEST(Homography, ReadFromMemoryAndFile) {
  SLWHomography h{};
  h.bFilled = 1;
  h.CamH = 480;
  h.HomoMat3x3[8] = 1.0f;
  // The record travels as a raw 56-byte copy of the struct, so reader and writer must agree on its
  // memory layout byte for byte.
  std::vector<uint8_t> bytes(56);
  std::memcpy(bytes.data(), &h, 56);

  SLWHomography back{};
  const uint8_t* cursor = bytes.data();
  ASSERT_EQ(SLWHomography::ReadFromMemory(&cursor, bytes.data() + 56, &back), 1);
  EXPECT_EQ(cursor, bytes.data() + 56);
  EXPECT_EQ(std::memcmp(&back, &h, 56), 0);

  // One byte short of a record counts as a failure (-1) and zeroes the target, whereas an empty
  // range returns 0.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 55);
  cursor = cut.data();
  EXPECT_EQ(SLWHomography::ReadFromMemory(&cursor, cut.data() + 55, &back), -1);
  EXPECT_EQ(cursor, cut.data()) << "the cursor does not move";
  EXPECT_EQ(back.bFilled, 0);
  EXPECT_EQ(back.CamH, 0) << "zeroed";
  // Cursor and end are equal here: having nothing left to read is reported as 0, not as an error.
  EXPECT_EQ(SLWHomography::ReadFromMemory(&cursor, cut.data(), &back), 0);

  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Only 40 of the 56 bytes are in the stream for the first read, so it must end early.
  std::fwrite(bytes.data(), 1, 40, file);
  std::rewind(file);
  // Starts from a filled record so that bFilled dropping to 0 shows that the failed read cleared
  // it.
  back = h;
  EXPECT_EQ(SLWHomography::ReadFromFile(&back, file), -1);
  EXPECT_EQ(back.bFilled, 0);
  // The short read ran into the end of the file at byte 40, so these 16 bytes are appended there
  // and complete the record. C allows a write directly after a read only when that read reached
  // the end of the file.
  std::fwrite(bytes.data() + 40, 1, 16, file);
  std::rewind(file);
  EXPECT_EQ(SLWHomography::ReadFromFile(&back, file), 1);
  EXPECT_EQ(std::memcmp(&back, &h, 56), 0);
  std::fclose(file);
  // 5 is neither the zero of a cleared record nor the 480 of the stored one, so it survives only
  // if the call writes nothing.
  back.CamH = 5;
  EXPECT_EQ(SLWHomography::ReadFromFile(&back, nullptr), 0);
  EXPECT_EQ(back.CamH, 5) << "no stream: untouched";
}

// A float point map (format 6) whose pixel (r, c) holds the projector point that the truth
// homography (camera -> projector) gives for (c / W, r / H), valid where valid(r, c).
template <typename Valid>
void FillMap(SLWImage* map, int32_t w, int32_t h, const double truth[9], Valid valid) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "map", w, h, LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(map, &desc, 1), 1);
  // Indexing below treats the plane as packed rows of w x 3 floats, without padding at the row
  // ends.
  auto* px = reinterpret_cast<float*>(map->planes.data[0]->data);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      double x, y;
      Apply(truth, static_cast<double>(c) / w, static_cast<double>(r) / h, &x, &y);
      float* p = px + (static_cast<size_t>(r) * w + c) * 3;
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      // The third channel carries validity. With the 0.5 limit used by the tests, 1 counts as
      // valid and 0 as invalid.
      p[2] = valid(r, c) ? 1.0f : 0.0f;
    }
  }
}

// The inverse of the camera -> projector truth, checked on a few projector points.
void ExpectCameraFromProjector(const SLWHomography& h, const double truth[9], double tolerance) {
  // Each camera point goes forward through the truth, and h has to bring it back. For example
  // (0.1, 0.2) has w = 1.02 and becomes about (0.1863, 0.2235), from which h must return (0.1,
  // 0.2).
  for (double cu : {0.1, 0.5, 0.8}) {
    for (double cv : {0.2, 0.6}) {
      double x, y;
      Apply(truth, cu, cv, &x, &y);
      const float in[3] = {static_cast<float>(x), static_cast<float>(y), 1.0f};
      float out[3];
      ASSERT_EQ(SLWHomography::MapPoint(&h, in, out), 1);
      EXPECT_NEAR(out[0], cu, tolerance);
      EXPECT_NEAR(out[1], cv, tolerance);
    }
  }
}

// The last row is not (0, 0, 1), so the mapping is truly projective and an affine fit would not
// pass. Over the unit square w = 0.1x + 0.05y + 1 stays between 1 and 1.15, so Apply does not
// divide by zero.
const double kCameraToProjector[9] = {0.8, 0.05, 0.1, -0.02, 0.9, 0.05, 0.1, 0.05, 1.0};

TEST(HomographyFromMaps, FiftyValidPixelsAreAllUsed) {
  SLWImage map;
  // Rows 10 to 14 and columns 10 to 19 are valid: 5 x 10 = 50 pixels out of 1200.
  FillMap(&map, 40, 30, kCameraToProjector,
          [](int32_t r, int32_t c) { return r >= 10 && r < 15 && c >= 10 && c < 20; });
  const SLWImage* maps[] = {&map};
  SLWHomography h{};
  ASSERT_EQ(EstimateHomographyFromMaps(maps, 1, &h, 1024, 768, 0.5f), 1);
  EXPECT_EQ(h.bFilled, 1);
  // The projector sizes come from the arguments, the camera sizes from the map's own width and
  // height.
  EXPECT_EQ(h.PrjW, 1024);
  EXPECT_EQ(h.PrjH, 768);
  EXPECT_EQ(h.CamW, 40);
  EXPECT_EQ(h.CamH, 30);
  ExpectCameraFromProjector(h, kCameraToProjector, 1e-3);
}

TEST(HomographyFromMaps, SamplesLargeMapsAndUsesOverlaps) {
  SLWImage own;
  FillMap(&own, 200, 150, kCameraToProjector, [](int32_t, int32_t) { return true; });
  SLWImage neighbour;
  // Columns 121 to 199 are valid, which gives 79 x 150 = 11850 pixels beside the 30000 of the
  // first map. Both maps follow the same truth, so the expected result does not depend on which
  // pixels get sampled.
  FillMap(&neighbour, 200, 150, kCameraToProjector, [](int32_t, int32_t c) { return c > 120; });
  const SLWImage* maps[] = {&own, &neighbour};
  SLWHomography h{};
  ASSERT_EQ(EstimateHomographyFromMaps(maps, 2, &h, 1920, 1080, 0.5f), 1);
  ExpectCameraFromProjector(h, kCameraToProjector, 1e-3);
}

TEST(HomographyFromMaps, RefusalsAndFailures) {
  SLWImage few;
  // Three pairs give six equations, too few for the eight unknowns of a homography.
  FillMap(&few, 10, 10, kCameraToProjector, [](int32_t r, int32_t c) { return r == 0 && c < 3; });
  SLWImage good;
  FillMap(&good, 10, 10, kCameraToProjector, [](int32_t, int32_t) { return true; });
  SLWImage small;
  FillMap(&small, 5, 5, kCameraToProjector, [](int32_t, int32_t) { return true; });
  SLWImage noPlanes;
  SLWImage nan;
  FillMap(&nan, 10, 10, kCameraToProjector, [](int32_t, int32_t) { return true; });
  // Only the x coordinate becomes NaN. The validity channel stays 1, so the pixels pass the
  // validity limit and the failure has to come from the coordinates.
  for (int k = 0; k < 100; ++k) reinterpret_cast<float*>(nan.planes.data[0]->data)[k * 3] = NAN;
  SLWImage grey;
  SLWImageDesc greyDesc;
  ASSERT_EQ(SLWImageDesc::Set(&greyDesc, "g", 10, 10, LW_PF_FLOAT_GREY, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&grey, &greyDesc, 1), 1);

  SLWHomography h{};
  const SLWImage* one[] = {&good};
  // Bad arguments (no maps, or a projector size that is not positive) return 0. The unusable maps
  // in the table below return -1 instead.
  EXPECT_EQ(EstimateHomographyFromMaps(one, 0, &h, 100, 100, 0.5f), 0);
  EXPECT_EQ(EstimateHomographyFromMaps(one, 1, &h, 0, 100, 0.5f), 0);
  EXPECT_EQ(EstimateHomographyFromMaps(one, 1, &h, 100, -1, 0.5f), 0);
  struct Case {
    const char* what;
    std::vector<const SLWImage*> maps;
  };
  const Case cases[] = {{"three valid pixels", {&few}},
                        {"no plane", {&noPlanes}},
                        {"other format", {&grey}},
                        {"second map smaller than the first", {&good, &small}},
                        {"second map missing", {&good, nullptr}},
                        {"coordinates not finite", {&nan}}};
  for (const Case& c : cases) {
    // Set again for each case, because the previous failure has cleared it and the check below
    // would otherwise prove nothing.
    h.bFilled = 1;
    EXPECT_EQ(EstimateHomographyFromMaps(c.maps.data(), static_cast<int32_t>(c.maps.size()), &h,
                                         100, 100, 0.5f),
              -1)
        << c.what;
    EXPECT_EQ(h.bFilled, 0) << c.what;
  }
}

// A grid image of format 34: w x h entries, fUse set where used(r, c).
template <typename Used>
void FillGridImage(SLWImage* image, int32_t w, int32_t h, Used used) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "grid", w, h, LW_PF_WARP_GRID, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  auto* entries = reinterpret_cast<SLWGridEntry*>(image->planes.data[0]->data);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      SLWGridEntry* e = InitGridEntry(&entries[r * w + c]);
      // 3 and 2 differ only in bit 0, so a reader that tested fUse for non-zero would wrongly take
      // every entry as used.
      e->fUse = used(r, c) ? 3 : 2;
      // Position and texture must survive collection, while fPos and the tangents get values that
      // differ from the defaults so that a reset is visible in the output.
      e->fPos = 6;
      e->Position = {static_cast<float>(c), static_cast<float>(r), 0.5f};
      e->Texture = {0.1f * c, 0.1f * r, 1.0f};
      e->TangenteX = {5.0f, 5.0f};
    }
  }
}

TEST(CollectInteriorGridPoints, SkipsFirstRowAndColumn) {
  SLWImage twoByTwo;
  // All four entries are used, but only (1, 1) lies outside row 0 and column 0.
  FillGridImage(&twoByTwo, 2, 2, [](int32_t, int32_t) { return true; });
  SLWGridEntryArray out;
  ASSERT_EQ(CollectInteriorGridPoints(&twoByTwo.desc, twoByTwo.planes.data[0], &out), 1);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(out[0].Position.X, 1.0f);
  EXPECT_EQ(out[0].Position.Y, 1.0f);
  EXPECT_EQ(out[0].Position.Z, 0.5f);
  EXPECT_EQ(out[0].Texture.X, 0.1f);
  EXPECT_EQ(out[0].fUse, 0);
  EXPECT_EQ(out[0].fPos, 0);
  EXPECT_EQ(out[0].TangenteX.distance, 1.0f);

  SLWImage grid;
  FillGridImage(&grid, 4, 3, [](int32_t r, int32_t c) { return (r + c) % 2 == 0; });
  // out still holds the point of the previous call. A count of 3 rather than 4 shows that the call
  // replaces the contents instead of appending.
  ASSERT_EQ(CollectInteriorGridPoints(&grid.desc, grid.planes.data[0], &out), 1);
  ASSERT_EQ(out.count, 3);  // (1,1), (1,3), (2,2) in row-major order
  EXPECT_EQ(out[1].Position.X, 3.0f);
  EXPECT_EQ(out[2].Position.Y, 2.0f);

  SLWImage unused;
  // Used entries exist only in the skipped row and column, so nothing is collected and the array
  // ends up empty.
  FillGridImage(&unused, 3, 3, [](int32_t r, int32_t c) { return r == 0 || c == 0; });
  EXPECT_EQ(CollectInteriorGridPoints(&unused.desc, unused.planes.data[0], &out), 0);
  EXPECT_EQ(out.count, 0);
  SLWImageDesc wrong = grid.desc;
  wrong.tImage = LW_PF_FLOAT_RGB;
  EXPECT_EQ(CollectInteriorGridPoints(&wrong, grid.planes.data[0], &out), 0);
  SLWImageDesc tall = grid.desc;
  tall.Height = 30;
  // The byte total grows by the same factor as the height (3 to 30 rows), which keeps the
  // descriptor consistent in itself. Only its comparison with the real plane can then fail.
  tall.BytPerBm *= 10;
  EXPECT_EQ(CollectInteriorGridPoints(&tall, grid.planes.data[0], &out), 0)
      << "a descriptor larger than its plane";
  EXPECT_EQ(CollectInteriorGridPoints(&grid.desc, nullptr, &out), 0);
}

TEST(TransformMapByHomography, MapsDestinationPixelsWhereTheSourceIsValid) {
  SLWImage source;
  FillMap(&source, 4, 2, kCameraToProjector, [](int32_t r, int32_t c) { return r == 1 || c == 0; });
  SLWImage destination;
  // The destination starts with no valid pixel, so each 1 found in its third channel below was
  // written by the transform.
  FillMap(&destination, 4, 2, kCameraToProjector, [](int32_t, int32_t) { return false; });
  SLWHomography h{};
  h.bFilled = 1;
  const float m[9] = {2, 0, 0.5f, 0, 1, 0, 0, 0, 1};
  std::memcpy(h.HomoMat3x3, m, sizeof(m));
  ASSERT_EQ(TransformMapByHomography(0, 0, &source, &h, &destination, 0.5f, 0.25f, -1.0f), 1);
  EXPECT_EQ(destination.planes.data[0]->state, 1);
  const auto* px = reinterpret_cast<const float*>(destination.planes.data[0]->data);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) {
      const float* p = px + (r * 4 + c) * 3;
      if (r == 1 || c == 0) {
        // The input point is the pixel's own place (c / 4, r / 2); the source contributes only its
        // validity. Pixel (1, 3) gives x = 2 * 0.75 + 0.5 + 0.25 = 2.25 and y = 0.5 - 1 = -0.5.
        EXPECT_FLOAT_EQ(p[0], 2.0f * c / 4.0f + 0.5f + 0.25f) << r << "," << c;
        EXPECT_FLOAT_EQ(p[1], r / 2.0f - 1.0f);
        EXPECT_EQ(p[2], 1.0f);
      } else {
        EXPECT_EQ(p[0], 0.0f);
        EXPECT_EQ(p[2], 0.0f);
      }
    }
  }

  // w = 0 gives (1, 1) plus the offset.
  const float flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
  // The first pixel is valid in the source, so it reaches the division and shows the fallback for
  // w = 0.
  std::memcpy(h.HomoMat3x3, flat, sizeof(flat));
  ASSERT_EQ(TransformMapByHomography(0, 0, &source, &h, &destination, 0.5f, 0.0f, 0.0f), 1);
  EXPECT_EQ(px[0], 1.0f);
  EXPECT_EQ(px[1], 1.0f);

  h.bFilled = 0;
  EXPECT_EQ(TransformMapByHomography(0, 0, &source, &h, &destination, 0.5f, 0, 0), 0);
  EXPECT_EQ(destination.planes.data[0]->state, 0) << "an unfilled homography unmarks the plane";
  h.bFilled = 1;
  // Marked by hand, since the refusal before has already unmarked the plane and a second unmarking
  // would not show.
  destination.planes.data[0]->state = 1;
  EXPECT_EQ(TransformMapByHomography(0, 3, &source, &h, &destination, 0.5f, 0, 0), 0);
  EXPECT_EQ(destination.planes.data[0]->state, 0) << "missing source plane";
  EXPECT_EQ(TransformMapByHomography(2, 0, &source, &h, &destination, 0.5f, 0, 0), 0);

  SLWImage smallSource;
  // 2 x 2 = 4 source pixels cannot cover the 4 x 2 = 8 of the destination.
  FillMap(&smallSource, 2, 2, kCameraToProjector, [](int32_t, int32_t) { return true; });
  EXPECT_EQ(TransformMapByHomography(0, 0, &smallSource, &h, &destination, 0.5f, 0, 0), 0)
      << "a source with fewer pixels than the destination";
  EXPECT_EQ(destination.planes.data[0]->state, 0);
}

}  // namespace
}  // namespace lw
