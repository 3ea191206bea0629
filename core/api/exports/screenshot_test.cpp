// Screenshots of an X server of the test's own: the picture equals the screen, a caption adds
// its colour, a part is taken as asked, and a file that cannot be written is a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "core/api/exports/image_exports.h"
#include "core/formats/temp_folder_test_support.h"
#include "platform/display/x_server_test_support.h"

// Xlib last: its macros would clash with the names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lw {
namespace {

// A screen of the test's own, with a known picture drawn on its root window.
class ScreenShotTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_FALSE(server_.name().empty());
    if (const char* d = std::getenv("DISPLAY"); d != nullptr) previous_ = d;
    setenv("DISPLAY", server_.name().c_str(), 1);
    x_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(x_, nullptr);
    const Window root = DefaultRootWindow(x_);
    GC gc = XCreateGC(x_, root, 0, nullptr);
    for (int i = 0; i < 8; ++i) {
      XSetForeground(x_, gc, 0x102030u * static_cast<unsigned>(i + 1));
      XFillRectangle(x_, root, gc, i * 40, (i % 3) * 30, 40, 200);
    }
    XFreeGC(x_, gc);
    XSync(x_, False);
  }
  void TearDown() override {
    if (x_ != nullptr) XCloseDisplay(x_);
    if (previous_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", previous_.c_str(), 1);
    }
    TempFolderTest::TearDown();
  }
  // The root window as the X server has it, as a BGR picture.
  cv::Mat Root() const {
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), 0, 0, 320, 200, AllPlanes, ZPixmap);
    cv::Mat bgr(200, 320, CV_8UC3);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
      }
    }
    XDestroyImage(image);
    return bgr;
  }
  static int CaptionPixels(const cv::Mat& bgr) {
    int n = 0;
    for (int y = 0; y < bgr.rows; ++y) {
      for (int x = 0; x < bgr.cols; ++x) n += bgr.at<cv::Vec3b>(y, x) == cv::Vec3b(100, 100, 255);
    }
    return n;
  }

  lwos::display::test::OwnXServer server_{"320x200x24"};
  std::string previous_;
  Display* x_ = nullptr;
};

TEST_F(ScreenShotTest, EqualsTheScreenAndACaptionAddsItsColour) {
  const std::string plain = PathOf("plain.png");
  ASSERT_EQ(LWMakeScreenShot(plain.c_str(), nullptr, nullptr), 1);
  const cv::Mat shot = cv::imread(plain, cv::IMREAD_COLOR);
  const cv::Mat root = Root();
  ASSERT_EQ(shot.size(), root.size());
  EXPECT_EQ(cv::norm(shot, root, cv::NORM_INF), 0.0);
  EXPECT_EQ(CaptionPixels(root), 0);

  // An empty caption draws nothing; a caption longer than the area is drawn all the same.
  const std::string empty = PathOf("empty.bmp");
  ASSERT_EQ(LWMakeScreenShot(empty.c_str(), nullptr, u""), 1);
  EXPECT_EQ(cv::norm(cv::imread(empty, cv::IMREAD_COLOR), root, cv::NORM_INF), 0.0);
  const std::string captioned = PathOf("caption.png");
  ASSERT_EQ(LWMakeScreenShot(captioned.c_str(), nullptr,
                             u"A caption far longer than the screen is wide, drawn once per row"),
            1);
  EXPECT_GT(CaptionPixels(cv::imread(captioned, cv::IMREAD_COLOR)), 0);
}

TEST_F(ScreenShotTest, TakesThePartAskedForAndFailsWithoutAFile) {
  const std::string part = PathOf("part.png");
  const lwos::RECT area{40, 30, 140, 90};
  ASSERT_EQ(LWMakeScreenShot(part.c_str(), &area, nullptr), 1);
  const cv::Mat shot = cv::imread(part, cv::IMREAD_COLOR);
  ASSERT_EQ(shot.cols, 100);
  ASSERT_EQ(shot.rows, 60);
  EXPECT_EQ(cv::norm(shot, Root()(cv::Rect(40, 30, 100, 60)), cv::NORM_INF), 0.0);

  // A file that cannot be written is a failure, not the success of a handed-over image.
  EXPECT_EQ(LWMakeScreenShot(PathOf("no/such/folder/x.png").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(LWMakeScreenShot(PathOf("x.unknown").c_str(), nullptr, nullptr), 0);
  const lwos::RECT outside{1000, 1000, 1100, 1100};
  EXPECT_EQ(LWMakeScreenShot(PathOf("outside.png").c_str(), &outside, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(PathOf("outside.png")));
}

}  // namespace
}  // namespace lw
