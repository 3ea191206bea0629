// Images drawn into a window picture: fitted, framed, turned upright and clipped; refusals.
#include "core/imaging/images/picture_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A picture over its own pixels, filled with 0x123456 so that untouched pixels can be told from
// drawn ones. The picture points into the vector, so a Canvas is used in place: a copy would still
// draw into the first one's pixels.
struct Canvas {
  std::vector<uint32_t> pixels;
  SLWPicture picture;
  Canvas(int32_t w, int32_t h) : pixels(static_cast<size_t>(w) * h, 0x123456) {
    picture = SLWPicture{reinterpret_cast<uint8_t*>(pixels.data()), w, h, w * 4};
  }
  uint32_t At(int32_t x, int32_t y) const {
    // Drops the high byte, which carries no colour; fills set it to 0.
    return pixels[static_cast<size_t>(y) * picture.width + x] & 0xFFFFFF;
  }
};

// A grey image of width x height whose lines in memory hold the given values, one per line.
struct GreyImage {
  SLWImage image;
  GreyImage(int32_t width, std::vector<uint8_t> lines, int32_t orientation) {
    SLWImageDesc desc;
    SLWImageDesc::Set(&desc, "grey", width, static_cast<int32_t>(lines.size()), LW_PF_GREY8, 1, 0,
                      orientation, 0);
    SLWImage::Create(&image, &desc, 1);
    SLWImageBuffer* plane = SLWImage::GetPlane(&image, 0);
    for (size_t y = 0; y < lines.size(); ++y) {
      // Steps by BytPerLn, not width, so that padding at a line's end cannot shift the next line.
      for (int32_t x = 0; x < width; ++x) plane->data[y * desc.BytPerLn + x] = lines[y];
    }
    // Marks the plane as filled, as ConvertImage does after writing; DrawImageToDC first asks
    // IsValid about the plane.
    plane->state = 1;
  }
  SLWImageBuffer* plane() { return SLWImage::GetPlane(&image, 0); }
};

TEST(PictureDrawing, FitsFramesAndTurnsABottomUpImageUpright) {
  // Lines in memory: 10 then 200; bottom-up, so 200 is the top line.
  GreyImage grey(4, {10, 200}, 1);
  Canvas canvas(16, 16);
  ASSERT_EQ(DrawImageToDC(&grey.image.desc, &canvas.picture, grey.plane(), 0, 0, 16, 16), 1);
  // 4 x 2 fitted into 16 x 16: 16 x 8 from row 4; the rest untouched.
  EXPECT_EQ(canvas.At(8, 2), 0x123456u);
  EXPECT_EQ(canvas.At(8, 13), 0x123456u);
  EXPECT_EQ(canvas.At(8, 4), 0xFFFFFFu) << "the frame's top";
  EXPECT_EQ(canvas.At(0, 8), 0xFFFFFFu) << "the frame's left";
  EXPECT_EQ(canvas.At(15, 8), 0xFFFFFFu) << "the frame's right";
  EXPECT_EQ(canvas.At(8, 11), 0xFFFFFFu) << "the frame's bottom";
  // Scaled by 4, each source line covers four rows: 200 (0xC8) rows 4 to 7 and 10 (0x0A) rows 8 to
  // 11. Rows 6 and 9 lie clear of the frame.
  EXPECT_EQ(canvas.At(8, 6), 0xC8C8C8u) << "the top half shows the image's top line";
  EXPECT_EQ(canvas.At(8, 9), 0x0A0A0Au);
}

TEST(PictureDrawing, ARectanglePartlyOutsideIsClipped) {
  GreyImage grey(2, {90, 90}, 0);
  Canvas canvas(8, 8);
  // The square image fills the whole rectangle, columns -4 to 3 and rows 4 to 11. Only columns 0
  // to 3 and rows 4 to 7 are inside the picture, so the stretched copy is clipped and the frame's
  // left and bottom edges vanish.
  ASSERT_EQ(DrawImageToDC(&grey.image.desc, &canvas.picture, grey.plane(), -4, 4, 8, 8), 1);
  EXPECT_EQ(canvas.At(0, 6), 0x5A5A5Au);
  EXPECT_EQ(canvas.At(3, 4), 0xFFFFFFu) << "the frame's right edge at x = 3";
  EXPECT_EQ(canvas.At(4, 6), 0x123456u);
  EXPECT_EQ(canvas.At(0, 3), 0x123456u);
}

TEST(PictureDrawing, ACameraFrameInYuvIsShownInItsColours) {
  // UYVY of 4 x 2 pixels, all of one mid grey (Y 128, U and V 128).
  SLWImage image;
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "camera", 4, 2, LW_PF_UYVY, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&image, &desc, 1), 1);
  SLWImageBuffer* plane = SLWImage::GetPlane(&image, 0);
  std::fill(plane->data, plane->data + plane->size, uint8_t{128});
  plane->state = 1;
  Canvas canvas(8, 4);
  ASSERT_EQ(DrawImageToDC(&image.desc, &canvas.picture, plane, 0, 0, 8, 4), 1);
  const uint32_t centre = canvas.At(4, 2);
  // UYVY has no direct conversion to 32 bits, so this goes through BGR24. With U and V at 128 the
  // colour terms are zero, and each channel is (128 - 16) x 1.164 = 130.4, truncated to 130.
  for (int shift : {0, 8, 16}) {
    EXPECT_NEAR(static_cast<int>((centre >> shift) & 0xFF), 130, 6) << std::hex << centre;
  }
}

TEST(PictureDrawing, RefusesWhatItCannotDraw) {
  GreyImage grey(2, {90, 90}, 0);
  Canvas canvas(8, 8);
  SLWImageBuffer empty;
  SLWImageDesc wrong = grey.image.desc;
  wrong.Height = 5;  // the plane holds two lines
  struct Case {
    const SLWImageDesc* desc;
    SLWPicture* dc;
    const SLWImageBuffer* plane;
    int32_t w, h;
  };
  // Each case spoils one argument and keeps the others usable, so a failure points to a single
  // check.
  const Case cases[] = {
      {&grey.image.desc, nullptr, grey.plane(), 8, 8},
      {&grey.image.desc, &canvas.picture, nullptr, 8, 8},
      {&grey.image.desc, &canvas.picture, &empty, 8, 8},
      {&wrong, &canvas.picture, grey.plane(), 8, 8},
      {&grey.image.desc, &canvas.picture, grey.plane(), 0, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawImageToDC(c.desc, c.dc, c.plane, 0, 0, c.w, c.h), 0);
  }
  EXPECT_EQ(canvas.At(1, 1), 0x123456u) << "nothing drawn";
}

TEST(PictureDrawing, TextLandsInItsColour) {
  Canvas canvas(120, 24);
  ASSERT_TRUE(DrawPictureText(&canvas.picture, 10, 2, "1: | 640 x 480", 0xF5BEC8));
  int coloured = 0;
  for (int32_t y = 0; y < 24; ++y) {
    // Smoothed glyph edges blend with the background and miss the exact colour. How many pixels
    // match depends on the font found, hence only a low bound below.
    for (int32_t x = 0; x < 120; ++x) coloured += canvas.At(x, y) == 0xF5BEC8u;
  }
  EXPECT_GT(coloured, 5);
  // Empty text counts as success with nothing to draw, whereas a missing picture is refused.
  EXPECT_TRUE(DrawPictureText(&canvas.picture, 0, 0, "", 0));
  EXPECT_FALSE(DrawPictureText(nullptr, 0, 0, "x", 0));
}

}  // namespace
}  // namespace lw
