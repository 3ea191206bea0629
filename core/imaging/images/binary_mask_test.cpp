// The clean-up of binarised camera frames and the pre-filter, on small drawn masks.
#include "core/imaging/images/binary_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A float grey image from rows of '#' (1) and '.' (0), and back.
SLWImage FromRows(const std::vector<std::string>& rows) {
  SLWImage image;
  SLWImageDesc desc;
  // The width comes from the first row, so a picture needs at least one row and no later row may
  // be shorter than the first.
  const auto w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot stand
  // in a function that returns an image.
  EXPECT_EQ(SLWImageDesc::Set(&desc, "mask", w, h, LW_PF_FLOAT_GREY, 1, 0, 0, 0), 1);
  EXPECT_EQ(SLWImage::Create(&image, &desc, 1), 1);
  for (int32_t y = 0; y < h; ++y) {
    // BytPerLn counts bytes, so the offset is added to the byte pointer before the cast to float.
    auto* row = reinterpret_cast<float*>(image.planes[0]->data + y * desc.BytPerLn);
    for (int32_t x = 0; x < w; ++x) row[x] = rows[y][x] == '#' ? 1.0f : 0.0f;
  }
  return image;
}

std::vector<std::string> ToRows(const SLWImage& image) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < image.desc.Height; ++y) {
    const auto* row =
        reinterpret_cast<const float*>(image.planes[0]->data + y * image.desc.BytPerLn);
    std::string text;
    // Uses the same 0.5 threshold as the clean-up, so the cases compare lit against unlit and not
    // exact pixel values.
    for (int32_t x = 0; x < image.desc.Width; ++x) text += row[x] > 0.5f ? '#' : '.';
    rows.push_back(text);
  }
  return rows;
}

TEST(CleanBinaryMask, DropsSpecksAndSpursFillsHolesAndTheAreaVariantClosesRowGaps) {
  struct Case {
    const char* what;
    int32_t variant;
    std::vector<std::string> in, out;
  };
  // In the first case the hole at column 4, row 4 has four lit neighbours and fills in the first
  // pass. The spur below the shape takes two passes: its tip in row 7 has one lit neighbour and
  // goes dark, which leaves the pixel in row 6 with only one for the next pass.
  const std::vector<Case> cases = {
      {"a speck and a spur go, a hole fills, the solid shape stays",
       kCleanMaskLine,
       {"........", ".#......", "........", "...####.", "...#.##.", "...####.", "......#.",
        "......#.", "........"},
       {"........", "........", "........", "...####.", "...####.", "...####.", "........",
        "........", "........"}},
      // A line across the image keeps its ends on the border, which counts as lit.
      {"a line through the image stays",
       kCleanMaskLine,
       {"..#..", "..#..", "..#..", "..#.."},
       {"..#..", "..#..", "..#..", "..#.."}},
      // Beside a corner the border lights two neighbours: a shape there grows into it.
      {"a shape at a corner fills it",
       kCleanMaskLine,
       {".##..", "###..", ".....", "....."},
       {"###..", "###..", ".....", "....."}},
      {"the area variant closes gaps of two",
       kCleanMaskArea,
       {"........", ".##..##.", ".##..##.", "........"},
       {"........", ".######.", ".######.", "........"}},
      {"but not of three",
       kCleanMaskArea,
       {".........", ".##...##.", ".##...##.", "........."},
       {".........", ".##...##.", ".##...##.", "........."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SLWImage image = FromRows(c.in);
    ASSERT_EQ(CleanBinaryMask(&image, c.variant), 1);
    EXPECT_EQ(ToRows(image), c.out);
  }
  // This image is valid and has its plane, so the refusals below come from the pixel format alone.
  SLWImage grey;
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "g", 4, 4, LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&grey, &desc, 1), 1);
  EXPECT_EQ(CleanBinaryMask(&grey, kCleanMaskLine), 0) << "a float grey image only";
  EXPECT_EQ(PrefilterCameraImage(&grey), 0);
}

TEST(PrefilterCameraImage, SmoothsOverThreeByThreeAndKeepsTheSize) {
  SLWImage image = FromRows({".....", ".....", "..#..", ".....", "....."});
  ASSERT_EQ(PrefilterCameraImage(&image), 1);
  EXPECT_EQ(image.desc.Width, 5);
  const auto at = [&](int32_t x, int32_t y) {
    return reinterpret_cast<const float*>(image.planes[0]->data + y * image.desc.BytPerLn)[x];
  };
  // The box spreads the single lit pixel evenly over nine cells. The box around (1, 1) covers 0 to
  // 2 both ways and still holds it, hence the same 1/9 as at the centre; the box around (0, 0)
  // reaches only to 1, and the replicated border adds nothing but dark pixels.
  EXPECT_FLOAT_EQ(at(2, 2), 1.0f / 9);
  EXPECT_FLOAT_EQ(at(1, 1), 1.0f / 9);
  EXPECT_FLOAT_EQ(at(0, 0), 0.0f);
}

}  // namespace
}  // namespace lw
