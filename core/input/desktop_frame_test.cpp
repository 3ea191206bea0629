// The desktop grabber's frames on the test's X server: the exact pixels of a rectangle, the part
// outside the screen black, the cursor cross where no picture is given, and the cursor files it
// reads (and the damaged ones it refuses).
#include "core/input/desktop_frame.h"

#include <gtest/gtest.h>
// After GoogleTest: the X headers define names it uses.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "core/input/x_window_test_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace lw {
namespace {

// A cursor file of one 32-bit image (w x h, every pixel colour, alpha 255) with its mask.
std::string CursorBytes(int w, int h, int bits, int hotX, int hotY, uint32_t colour) {
  // Builds the file by hand and not with EncodeCursorFile, so the parser is checked against an
  // independent writer and at depths the encoder does not produce.
  std::string b;
  auto put16 = [&](uint32_t v) { b.push_back(char(v & 0xFF)), b.push_back(char(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  const size_t colourRow = (size_t(w) * bits + 31) / 32 * 4, maskRow = (size_t(w) + 31) / 32 * 4;
  // The 1-bit form gets two palette entries, black and then the wanted colour. Depths above 8
  // carry no palette.
  const uint32_t palette = bits <= 8 ? 2 : 0;
  const uint32_t length = 40 + palette * 4 + uint32_t(colourRow + maskRow) * h;
  put16(0), put16(2), put16(1);
  b.push_back(char(w)), b.push_back(char(h)), b.push_back(0), b.push_back(0);
  // The image starts at byte 22, after the 6-byte directory header and the single 16-byte entry.
  put16(hotX), put16(hotY), put32(length), put32(22);
  put32(40), put32(w), put32(2 * h), put16(1), put16(bits), put32(0), put32(0), put32(0), put32(0),
      put32(palette), put32(0);
  if (palette != 0) put32(0), put32(colour);
  for (int y = 0; y < h; ++y) {
    std::string row(colourRow, '\0');
    for (int x = 0; x < w; ++x) {
      if (bits == 32) std::memcpy(&row[size_t(x) * 4], &colour, 4);
      // Setting every pixel's bit selects palette entry 1 throughout, the leftmost pixel being bit
      // 0x80.
      if (bits == 1) row[size_t(x) / 8] = char(row[size_t(x) / 8] | (0x80 >> (x % 8)));
    }
    b += row;
  }
  // An all-zero mask leaves every pixel opaque.
  b += std::string(maskRow * h, '\0');
  return b;
}

int Parse(const std::string& bytes, SLWCursorImage* image) {
  return ParseCursorFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image);
}

TEST(CursorFile, ReadsImagesAndRefusesDamagedFiles) {
  SLWCursorImage image;
  // The colour is copied as a little-endian word, so 0xFF102030 lies in memory as 30 20 10 FF:
  // blue, green, red, alpha.
  ASSERT_EQ(Parse(CursorBytes(4, 3, 32, 1, 2, 0xFF102030u), &image), 1);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 3);
  EXPECT_EQ(image.hotspotX, 1);
  EXPECT_EQ(image.hotspotY, 2);
  EXPECT_EQ(image.bgra[0], 0x30);
  EXPECT_EQ(image.bgra[2], 0x10);
  EXPECT_EQ(image.bgra[3], 0xFF);
  ASSERT_EQ(Parse(CursorBytes(8, 8, 1, 9, 9, 0x00FFFFFFu), &image), 1);
  EXPECT_EQ(image.bgra[0], 0xFF) << "palette entry 1";
  EXPECT_EQ(image.hotspotX, 7) << "a hotspot outside the image is held inside";
  const std::string good = CursorBytes(4, 3, 32, 1, 2, 0xFF102030u);
  // The good file has 22 + 40 + (16 + 4) * 3 = 122 bytes. The cuts leave nothing, one byte less
  // than the directory and entry need, and an image one byte short of its stated length.
  std::vector<std::string> damaged = {"", good.substr(0, 21), good.substr(0, good.size() - 1)};
  // Each pair changes one byte. In order they give a wrong type, no images, zero width, an odd
  // doubled height of 7, 16 bits per pixel, a compressed bitmap, an offset of 127 past the 122
  // bytes, and a width of 4 + 512 = 516, over the limit of 256.
  for (const auto& [at, value] : std::vector<std::pair<size_t, char>>{{2, 1},
                                                                      {4, 0},
                                                                      {22 + 4, 0},
                                                                      {22 + 8, 7},
                                                                      {22 + 14, 16},
                                                                      {22 + 16, 1},
                                                                      {18, char(0x7F)},
                                                                      {22 + 5, 2}}) {
    std::string bad = good;
    bad[at] = value;
    damaged.push_back(bad);
  }
  // The same image object is reused after a successful parse, so the empty result shows that a
  // refusal clears the old picture.
  for (const std::string& bytes : damaged) {
    EXPECT_EQ(Parse(bytes, &image), 0) << bytes.size();
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.bgra.empty());
  }
  EXPECT_EQ(ReadCursorFile("/nonexistent/virtual.cur", &image), 0);
  EXPECT_EQ(ReadCursorFile("/dev/zero", &image), 0) << "no regular file";
}

class DesktopFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
  }
  void TearDown() override {
    if (window != 0) XDestroyWindow(x, window);
    XCloseDisplay(x);
  }
  void ShowWindow(int left, int top, int w, int h, unsigned long pixel) {
    window = input_testing::ShowColourWindow(x, left, top, w, h, pixel);
  }
  // XSync waits until the server has handled the motion, so the next grab sees the new position.
  void MovePointer(int px, int py) {
    XTestFakeMotionEvent(x, DefaultScreen(x), px, py, 0);
    XSync(x, False);
  }
  // Coordinates are relative to the frame. The top byte is masked off because only the colour is
  // compared.
  uint32_t PixelAt(SLWDesktopFrame& frame, int px, int py) {
    uint32_t value = 0;
    std::memcpy(&value, frame.Pixels() + py * frame.Stride() + px * 4, 4);
    return value & 0xFFFFFFu;
  }
  Display* x = nullptr;
  Window window = 0;
};

TEST_F(DesktopFrameTest, GrabsExactlyTheRectangleWithTheCrossWhereThePointerIs) {
  ShowWindow(1100, 50, 640, 480, 0x336699);
  // Relative to the capture origin this is (-1095, -45), so the whole cross is clipped away.
  MovePointer(5, 5);
  SLWDesktopFrame frame;
  frame.ignoreServerCursor = true;
  ASSERT_TRUE(frame.Open(nullptr, 1100, 50, 640, 480, nullptr));
  EXPECT_TRUE(frame.Capture().UsesSharedMemory());
  ASSERT_TRUE(frame.GrabFrame(1000));
  size_t wrong = 0;
  for (int py = 0; py < 480; ++py) {
    for (int px = 0; px < 640; ++px) wrong += PixelAt(frame, px, py) != 0x336699u;
  }
  EXPECT_EQ(wrong, 0u) << "a pointer outside the rectangle draws nothing into it";
  MovePointer(1100 + 200, 50 + 100);
  ASSERT_TRUE(frame.GrabFrame(2000));
  EXPECT_EQ(PixelAt(frame, 200, 100), 0xDC283Cu) << "RGB(220, 40, 60)";
  // The horizontal bar covers columns 190 to 209 and rows 99 and 100, so this is its upper left
  // corner and column 210 is just outside.
  EXPECT_EQ(PixelAt(frame, 190, 99), 0xDC283Cu);
  EXPECT_EQ(PixelAt(frame, 210, 100), 0x336699u) << "the line leaves out its end point";
  // The vertical bar covers columns 199 and 200 and rows 90 to 109. The point (205, 105) checked
  // next lies in neither bar.
  EXPECT_EQ(PixelAt(frame, 200, 92), 0xDC283Cu);
  EXPECT_EQ(PixelAt(frame, 205, 105), 0x336699u);
  // Still for more than 10 s: left out until it moves.
  ASSERT_TRUE(frame.GrabFrame(2000 + kCursorHideAfter + 1));
  EXPECT_EQ(PixelAt(frame, 200, 100), 0x336699u);
  // A move of a single pixel is enough to bring the cursor back.
  MovePointer(1100 + 201, 50 + 100);
  ASSERT_TRUE(frame.GrabFrame(2000 + kCursorHideAfter + 2));
  EXPECT_EQ(PixelAt(frame, 201, 100), 0xDC283Cu);
}

TEST_F(DesktopFrameTest, TheServersCursorOrTheFilesIsDrawnAndOffScreenPartsStayBlack) {
  ShowWindow(0, 0, 300, 200, 0x00FF00);
  MovePointer(2000, 2000);
  SLWDesktopFrame frame;
  ASSERT_TRUE(frame.Open(nullptr, -50, -20, 200, 100, nullptr));
  EXPECT_FALSE(frame.Capture().UsesSharedMemory()) << "partly off the screen";
  ASSERT_TRUE(frame.GrabFrame(1000));
  // Frame pixel (10, 10) is root position (-40, -10), while (60, 30) is root (10, 10), inside the
  // green window.
  EXPECT_EQ(PixelAt(frame, 10, 10), 0u) << "off the screen";
  EXPECT_EQ(PixelAt(frame, 60, 30), 0x00FF00u);
  lwos::display::CursorPicture picture;
  // The check runs only where the server hands out a cursor picture, as not every server does.
  if (frame.Capture().Cursor(&picture)) {
    MovePointer(100, 60);
    ASSERT_TRUE(frame.GrabFrame(2000));
    bool changed = false;
    for (int py = 0; py < 100 && !changed; ++py) {
      // The scan keeps to the part on the screen, from column 50 and row 20 on. The black border
      // would otherwise count as a change.
      for (int px = 50; px < 200; ++px) changed |= PixelAt(frame, px, py) != 0x00FF00u && py >= 20;
    }
    EXPECT_TRUE(changed) << "the server's cursor picture is drawn";
  }
  SLWDesktopFrame none;
  // A rectangle of zero width must be refused.
  EXPECT_FALSE(none.Open(nullptr, 0, 0, 0, 10, nullptr));
}

}  // namespace
}  // namespace lw
