#include "core/formats/displacement_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/formats/temp_folder_test_support.h"
#include "core/imaging/images/row_rasters.h"
#include "platform/xml/comma_locale_test_support.h"
#include "platform/xml/text_template.h"

namespace lw {
namespace {

class DisplacementFileTest : public TempFolderTest {
 protected:
  SLWExternParameter Files(const std::string& x, const std::string& y) const {
    SLWExternParameter files{};
    std::snprintf(files.strDisplacementFileX, sizeof(files.strDisplacementFileX), "%s",
                  x.empty() ? "" : PathOf(x).c_str());
    std::snprintf(files.strDisplacementFileY, sizeof(files.strDisplacementFileY), "%s",
                  y.empty() ? "" : PathOf(y).c_str());
    return files;
  }
  static const float* Pixel(const SLWImage& map, int column, int row) {
    return FloatRow(SLWImage::GetPlane(&map, 0)->rows, row) + 3 * column;
  }
};

// The displacement file form the post-processing writes: sizes, then per pixel the target
// position as a fraction, "-1" where the pixel is invalid; CR LF line ends.
std::string DisplacementText(int w, int h, bool isX, float (*dx)(int, int)) {
  std::string text;
  lwos::xml::AppendTemplate(text, "%i\r\n%i\r\n", {w, h});
  for (int j = 0; j < h; ++j) {
    for (int k = 0; k < w; ++k) {
      if ((k + j) % 5 == 0) {
        text += "-1 ";
        continue;
      }
      const double value = isX ? (k + dx(k, j)) / w : (j - dx(k, j)) / h;
      lwos::xml::AppendTemplate(text, "%1.9f ", {value});
    }
    text += "\r\n";
  }
  return text;
}

float Shift(int k, int j) {
  return 0.25f * static_cast<float>(k - j) / 7.0f;
}

TEST_F(DisplacementFileTest, XThenYRoundTripInTheCLocale) {
  const int w = 23, h = 17;
  Write("x.txt", DisplacementText(w, h, true, Shift));
  Write("y.txt", DisplacementText(w, h, false, Shift));
  const SLWExternParameter files = Files("x.txt", "y.txt");
  lw::testing::ScopedCommaLocale comma;
  SLWImage map;
  ASSERT_EQ(ReadDisplacementFile(&files, &map, w, h, 1, 1, 0), 1);
  ASSERT_EQ(ReadDisplacementFile(&files, &map, w, h, 0, 1, 0), 1);
  EXPECT_EQ(map.desc.Width, w);
  EXPECT_EQ(map.desc.ChnPerPx, 3);
  EXPECT_EQ(SLWImage::GetPlane(&map, 0)->state, 1);
  for (int j = 0; j < h; ++j) {
    for (int k = 0; k < w; ++k) {
      const float* p = Pixel(map, k, j);
      if ((k + j) % 5 == 0) {
        EXPECT_EQ(p[2], 0.0f);
        continue;
      }
      EXPECT_EQ(p[2], 2.0f);
      EXPECT_NEAR(p[0], Shift(k, j), 2e-5);
      EXPECT_NEAR(p[1], -Shift(k, j), 2e-5);
    }
  }
  // Without fill only the rows are counted; the map is not touched.
  SLWImage untouched;
  EXPECT_EQ(ReadDisplacementFile(&files, &untouched, w, h, 1, 0, 0), 1);
  EXPECT_EQ(untouched.desc.Width, 0);
}

TEST_F(DisplacementFileTest, RowAndTokenRules) {
  SLWImage map;
  // -1 markers leave columns empty; one value read as X of width 3 (a size line needs two
  // characters: "03").
  Write("a.txt", "03\r\n01\r\n-1 -1 0.5 \r\n");
  SLWExternParameter files = Files("a.txt", "a.txt");
  ASSERT_EQ(ReadDisplacementFile(&files, &map, 3, 1, 1, 1, 0), 1);
  EXPECT_EQ(Pixel(map, 0, 0)[2], 0.0f);
  EXPECT_EQ(Pixel(map, 1, 0)[2], 0.0f);
  EXPECT_EQ(Pixel(map, 2, 0)[0], -0.5f);
  EXPECT_EQ(Pixel(map, 2, 0)[2], 1.0f);
  // The same row as Y, mirrored: s - v s - i = 1 - 0.5 - 0; an existing map is not cleared.
  ASSERT_EQ(ReadDisplacementFile(&files, &map, 3, 1, 0, 1, kDisplacementMirroredRows), 1);
  EXPECT_EQ(Pixel(map, 2, 0)[1], 0.5f);
  EXPECT_EQ(Pixel(map, 2, 0)[2], 2.0f);
  EXPECT_EQ(Pixel(map, 2, 0)[0], -0.5f);
  // Long lines: values past the width are ignored; a one-character token fills nothing.
  Write("b.txt", "02\n02\n0.5 0.5 0.5 0.5 0.5\n7 0.5\n");
  files = Files("b.txt", "");
  SLWImage second;
  ASSERT_EQ(ReadDisplacementFile(&files, &second, 2, 2, 1, 1, 0), 1);
  EXPECT_EQ(Pixel(second, 1, 0)[0], 0.0f);
  EXPECT_EQ(Pixel(second, 0, 1)[2], 0.0f);
  EXPECT_EQ(Pixel(second, 1, 1)[2], 1.0f);
}

TEST_F(DisplacementFileTest, SizeLinesAndShortFiles) {
  struct Case {
    std::string text;
    int result;
  };
  const Case cases[] = {
      {"64\r\n10\r\n", 1},
      {"64\n10\n", 1},      // LF alone reads as CR LF
      {"6\r\n10\r\n", 0},   // a size line needs two characters besides its end
      {"65\r\n10\r\n", 0},  // another width
      {"64\r\n11\r\n", 0},  // another height
      {"64\r\n", 0},        // no height line
      {"", 0},
  };
  SLWImage map;
  for (const Case& c : cases) {
    Write("s.txt", c.text);
    const SLWExternParameter files = Files("s.txt", "");
    const std::string withRows = c.text + std::string(10, '\n');
    Write("s.txt", withRows);
    EXPECT_EQ(ReadDisplacementFile(&files, &map, 64, 10, 1, 0, 0), c.result) << c.text;
    // Rows missing: 0 with fill, and nothing allocated when the sizes differ.
    Write("s.txt", c.text);
    SLWImage fresh;
    EXPECT_EQ(ReadDisplacementFile(&files, &fresh, 64, 10, 1, 1, 0), 0) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(fresh.desc.Width, 0) << c.text;
    }
  }
  // Fewer rows than the height: 0, the rows read stay filled.
  Write("r.txt", "02\r\n03\r\n0.75 0.75\r\n");
  const SLWExternParameter files = Files("r.txt", "");
  EXPECT_EQ(ReadDisplacementFile(&files, &map, 2, 3, 1, 1, 0), 0);
  EXPECT_EQ(Pixel(map, 1, 0)[0], 0.5f);
  EXPECT_EQ(ReadDisplacementFile(&files, &map, 2, 3, 1, 0, 0), 0);
  // Bad arguments and missing files.
  EXPECT_EQ(ReadDisplacementFile(&files, &map, 0, 3, 1, 1, 0), 0);
  EXPECT_EQ(ReadDisplacementFile(&files, &map, 2, 3, 0, 1, 0), 0);  // no Y name
  const SLWExternParameter missing = Files("none.txt", "");
  EXPECT_EQ(ReadDisplacementFile(&missing, &map, 2, 3, 1, 1, 0), 0);
}

}  // namespace
}  // namespace lw
