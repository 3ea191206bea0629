/*
 * Checks FillGridImageHoles on small synthetic grids whose textures are an affine function of
 * position, so the right value of a filled hole is known in advance. GridImage builds the image
 * and punches holes where a predicate says so, and Expected gives the texture each hole should
 * receive. The tests cover the accuracy of the fill, the limit on passes and the inputs that must
 * leave the grid unchanged.
 */
#include "core/imaging/geometry/grid_hole_filling.h"

#include <gtest/gtest.h>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A grid image whose entries have positions (x, y) / 10 and the affine textures
// (0.5 x + 0.1 y + 0.2, 0.3 y - 0.05 x); entries for which hole(x, y) holds are holes (use
// bit clear, bit 1 set, texture (9, 9, 9)).
struct GridImage {
  SLWImage image;
  // A plain function pointer is enough for the hole predicate because the lambdas passed by the
  // tests capture nothing.
  GridImage(int32_t w, int32_t h, bool (*hole)(int32_t, int32_t)) {
    SLWImageDesc desc;
    EXPECT_EQ(SLWImageDesc::Set(&desc, nullptr, w, h, LW_PF_WARP_GRID, 1, 0, 0, -1), 1);
    EXPECT_EQ(SLWImage::Create(&image, &desc, 1), 1);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        SLWGridEntry& e = At(x, y);
        InitGridEntry(&e);
        e.Position = {x / 10.0f, y / 10.0f, 0.0f};
        if (hole(x, y)) {
          e.fUse = 2;
          e.Texture = {9.0f, 9.0f, 9.0f};
        } else {
          e.fUse = 1;
          e.Texture = Expected(x, y);
        }
      }
    }
  }
  static SLWVCVector Expected(int32_t x, int32_t y) {
    const float px = x / 10.0f, py = y / 10.0f;
    // The third component is 0.5 while a filled hole gets 0, so Z tells a written texture from a
    // measured one.
    return {0.5f * px + 0.1f * py + 0.2f, 0.3f * py - 0.05f * px, 0.5f};
  }
  SLWGridEntry& At(int32_t x, int32_t y) {
    return reinterpret_cast<SLWGridEntry*>(SLWImage::GetPlane(&image, 0)->rows[y])[x];
  }
};

TEST(GridHoleFilling, HolesOfAnAffineGridGetTheAffineTexture) {
  GridImage grid(8, 8,
                 [](int32_t x, int32_t y) { return (x == 4 && y == 4) || (x == 2 && y == 6); });
  FillGridImageHoles(&grid.image, 4, 3);
  for (const auto& [x, y] : {std::pair{4, 4}, std::pair{2, 6}}) {
    const SLWGridEntry& e = grid.At(x, y);
    EXPECT_EQ(e.fUse, 3) << "the other bits stay";
    EXPECT_NEAR(e.Texture.X, GridImage::Expected(x, y).X, 1e-4) << x << "," << y;
    EXPECT_NEAR(e.Texture.Y, GridImage::Expected(x, y).Y, 1e-4) << x << "," << y;
    EXPECT_EQ(e.Texture.Z, 0.0f);
  }
}

TEST(GridHoleFilling, HolesAreFilledFromTheOutsideInOnePassAtATime) {
  // Columns 1..3 measured, the rest holes: pass 0 fills column 4, pass 1 column 5.
  GridImage grid(10, 8, [](int32_t x, int32_t) { return x >= 4; });
  // A maxPass of 1 gives two passes, numbered 0 and 1. Column 6 touches a valid entry only after
  // pass 1, so it keeps its marker texture of 9.
  FillGridImageHoles(&grid.image, 6, 1);
  // Row 0 takes no part in the filling, so its holes stay and the check starts at row 1.
  for (int32_t y = 1; y < 8; ++y) {
    EXPECT_EQ(grid.At(4, y).fUse & 1, 1) << y;
    EXPECT_EQ(grid.At(5, y).fUse & 1, 1) << y;
    EXPECT_EQ(grid.At(6, y).fUse & 1, 0) << y;
    EXPECT_EQ(grid.At(6, y).Texture.X, 9.0f);
  }
  EXPECT_NEAR(grid.At(5, 3).Texture.X, GridImage::Expected(5, 3).X, 1e-4);
}

TEST(GridHoleFilling, NothingCollectedOrNothingToFillChangesNothing) {
  GridImage none(6, 6, [](int32_t x, int32_t y) { return x == 3 && y == 3; });
  FillGridImageHoles(&none.image, 0, 3);  // no quarter collects anything
  // The hole is tried, but with no entries the fit is refused before the entry is written, so even
  // the use bits stay at 2.
  EXPECT_EQ(none.At(3, 3).fUse, 2);
  EXPECT_EQ(none.At(3, 3).Texture.X, 9.0f);

  GridImage whole(5, 5, [](int32_t, int32_t) { return false; });
  FillGridImageHoles(&whole.image, 4, 3);
  EXPECT_EQ(whole.At(2, 2).Texture.X, GridImage::Expected(2, 2).X);
  FillGridImageHoles(&none.image, 4, 0);  // no pass allowed
  EXPECT_EQ(none.At(3, 3).fUse, 2);
  FillGridImageHoles(nullptr, 4, 3);
}

}  // namespace
}  // namespace lw
