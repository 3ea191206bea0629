// Rectangle fitting, image loading with fitting and EXIF orientations, and the availability
// words.
#include "core/api/exports/image_exports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "core/api/exports/ctrl_data_exports.h"
#include "core/formats/temp_folder_test_support.h"
#include "core/imaging/images/hostile_image_test_support.h"

namespace lw {
namespace {

// The first row traces as 4:3 inside 1920 x 1080: the full height gives a width of 1440, and the
// 480 left over puts 240 on either side, so the result runs from 240 to 1680.
TEST(ScaleCenteredTest, FitsTheAspectRatioCentred) {
  // The 9:16 row pins the rounding: 1080 * 9 / 16 = 607.5 becomes a width of 607, and (1920 - 607)
  // / 2 = 656.5 becomes a left edge of 656. The last three rows are refusals and expect the
  // rectangle back unchanged.
  struct Case {
    lwos::RECT in;
    int32_t a, b;
    int result;
    lwos::RECT out;
  } cases[] = {
      {{0, 0, 1920, 1080}, 4, 3, 1, {240, 0, 1680, 1080}},
      {{0, 0, 1000, 1000}, 2, 1, 1, {0, 250, 1000, 750}},
      {{10, 20, 110, 220}, 1, 1, 1, {10, 70, 110, 170}},
      {{0, 0, 1920, 1080}, 9, 16, 1, {656, 0, 1263, 1080}},
      {{0, 0, 1920, 1080}, 0, 3, 0, {0, 0, 1920, 1080}},
      {{0, 0, 1920, 1080}, 4, -3, 0, {0, 0, 1920, 1080}},
      {{5, 5, 5, 100}, 4, 3, 0, {5, 5, 5, 100}},
  };
  for (const Case& c : cases) {
    lwos::RECT r = c.in;
    EXPECT_EQ(LWScaleCentered(r, c.a, c.b), c.result);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
}

// The fixture owns whatever buffer bitmap_ points to. A test that loads more than once frees and
// clears the record between loads, and TearDown deals with what is left.
class LoadImageTest : public TempFolderTest {
 protected:
  // A picture whose every pixel tells its position: blue x, green y, red 7.
  std::string WritePicture(const std::string& name, int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
      // Each channel is one byte, so positions past 255 wrap. The tests that read pixels through
      // this pattern use a 4 x 3 picture; the larger ones are checked for size only.
      for (int x = 0; x < width; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(x, y, 7);
    }
    const std::string path = PathOf(name);
    cv::imwrite(path, image);
    return path;
  }
  BITMAP bitmap_{};
  void TearDown() override {
    // Matters for a refusal test whose load succeeds against expectation and leaves a buffer in
    // the record.
    LWFreeMem(bitmap_.bmBits);
    TempFolderTest::TearDown();
  }
  // Row 0 is the first row in memory, which is the top one because the loader returns top-down
  // rows. Byte 0 of the result is blue and byte 1 is green; stepping by bmWidthBytes keeps this
  // right for padded rows too.
  const uint8_t* Pixel(int x, int y) const {
    return static_cast<const uint8_t*>(bitmap_.bmBits) + y * bitmap_.bmWidthBytes + 3 * x;
  }
};

TEST_F(LoadImageTest, FitsTheBoxOnlyWhenItFitsOrIsAskedTo) {
  const std::string small = WritePicture("small.png", 100, 50);
  const std::string large = WritePicture("large.png", 1000, 500);
  const std::string tall = WritePicture("tall.png", 50, 100);
  // A 100 x 50 picture fits the 400 box and is enlarged four times to 400 x 200. The 1000 x 500
  // one does not fit, so it keeps its size unless fitAlways is set. A zero side switches fitting
  // off even with fitAlways.
  struct Case {
    const std::string* path;
    int32_t w, h, fitAlways;
    int32_t width, height;
  } cases[] = {
      {&small, 400, 400, 0, 400, 200}, {&large, 400, 400, 0, 1000, 500},
      {&large, 400, 400, 1, 400, 200}, {&tall, 400, 400, 0, 200, 400},
      {&small, 0, 400, 1, 100, 50},    {&small, 100, 50, 1, 100, 50},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(LWLoadImage(&bitmap_, c.path->c_str(), 1, c.w, c.h, c.fitAlways, 0), 1);
    EXPECT_EQ(bitmap_.bmWidth, c.width);
    EXPECT_EQ(bitmap_.bmHeight, -c.height);  // top-down rows
    // The widths here give rows of 300, 600, 1200 and 3000 bytes, all multiples of 4, so this
    // equality says nothing about padding at other widths.
    EXPECT_EQ(bitmap_.bmWidthBytes, c.width * 3);
    EXPECT_EQ(bitmap_.bmBitsPixel, 24);
    EXPECT_EQ(bitmap_.bmPlanes, 1);
    EXPECT_EQ(bitmap_.bmType, 0);
    // The record holds the only pointer to the buffer, so it is freed before the next round loads
    // into the same record.
    LWFreeMem(bitmap_.bmBits);
    bitmap_ = {};
  }
}

TEST_F(LoadImageTest, TurnsByTheExifOrientationCode) {
  const std::string path = WritePicture("o.png", 4, 3);
  // Where the source pixel (x, y) lands, for a 4 x 3 picture; codes 5..8 swap the sides.
  struct Case {
    int32_t code;
    int32_t width, height;
    // One corner is enough: size and corner together differ for each of the codes 1 to 8. Code 6,
    // for example, brings the bottom-left pixel (0, 2) to the top left, a quarter turn clockwise.
    int sx, sy;  // the source pixel found at the result's (0, 0)
  } cases[] = {
      {0, 4, 3, 0, 0}, {1, 4, 3, 0, 0}, {2, 4, 3, 3, 0},  {3, 4, 3, 3, 2},
      {4, 4, 3, 0, 2}, {5, 3, 4, 0, 0}, {6, 3, 4, 0, 2},  {7, 3, 4, 3, 2},
      {8, 3, 4, 3, 0}, {9, 4, 3, 0, 0}, {-1, 4, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A zero box means no scaling, so the pixel values still name their source positions exactly.
    ASSERT_EQ(LWLoadImage(&bitmap_, path.c_str(), c.code, 0, 0, 0, 0), 1);
    EXPECT_EQ(bitmap_.bmWidth, c.width);
    EXPECT_EQ(bitmap_.bmHeight, -c.height);
    EXPECT_EQ(Pixel(0, 0)[0], c.sx);
    EXPECT_EQ(Pixel(0, 0)[1], c.sy);
    LWFreeMem(bitmap_.bmBits);
    bitmap_ = {};
  }
}

// A JPEG of the picture with an EXIF block that gives the orientation tag the value code.
std::vector<uint8_t> JpegWithOrientation(const cv::Mat& picture, uint8_t code) {
  std::vector<uint8_t> jpeg;
  cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 100});
  // APP1 "Exif": a little-endian TIFF header and one directory with the orientation entry.
  const uint8_t exif[] = {0xFF, 0xE1, 0, 34, 'E',  'x', 'i', 'f', 0,    0,    'I', 'I',
                          42,   0,    8, 0,  0,    0,   1,   0,   0x12, 0x01, 3,   0,
                          1,    0,    0, 0,  code, 0,   0,   0,   0,    0,    0,   0};
  // A JPEG opens with a two-byte start-of-image marker, and the EXIF block has to follow it, hence
  // the offset of 2.
  jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
  return jpeg;
}

TEST_F(LoadImageTest, TheFilesOwnOrientationTagIsNotApplied) {
  cv::Mat picture(24, 40, CV_8UC3, cv::Scalar(0, 0, 0));
  picture(cv::Rect(0, 0, 8, 8)).setTo(cv::Scalar(255, 255, 255));  // a white top-left corner
  const std::vector<uint8_t> jpeg = JpegWithOrientation(picture, 6);
  const std::string path = PathOf("turned.jpg");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  struct Case {
    int32_t code;
    int32_t width, height;
    // Code 6 moves source (x, y) to (23 - y, x) in this 24-row picture, so (2, 2) inside the white
    // corner lands at (21, 2). Had the tag been applied as well, codes 0 and 1 would give 24 x 40.
    int x, y;  // where the white corner lands
  } cases[] = {{0, 40, 24, 2, 2}, {1, 40, 24, 2, 2}, {6, 24, 40, 21, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(LWLoadImage(&bitmap_, path.c_str(), c.code, 0, 0, 0, 0), 1);
    EXPECT_EQ(bitmap_.bmWidth, c.width);
    EXPECT_EQ(bitmap_.bmHeight, -c.height);
    // JPEG is lossy, so the white is tested against a threshold and not for exactly 255.
    EXPECT_GT(Pixel(c.x, c.y)[0], 200) << "turned once, by the code alone";
    LWFreeMem(bitmap_.bmBits);
    bitmap_ = {};
  }
}

TEST_F(LoadImageTest, FifosAndHugeDeclaredSizesAreRefused) {
  const std::string fifo = PathOf("fifo.png");
  // A plain blocking open of a FIFO for reading waits until a writer appears, so the loader has to
  // refuse the path without waiting.
  EXPECT_TRUE(test::ReturnsWithoutFifoWriter(
      fifo, [&] { EXPECT_EQ(LWLoadImage(&bitmap_, fifo.c_str(), 1, 0, 0, 0, 0), -1); }));
  std::vector<uint8_t> small;
  ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC1, cv::Scalar(0)), small));
  // As 24-bit colour the declared size would need 12545 * 30255 * 3 = 1,138,646,925 bytes, far
  // over the 128 MiB peak allowed below, so the refusal has to come before pixels are allocated.
  const std::vector<uint8_t> huge = test::JpegDeclaring(small, 12545, 30255);
  const std::string path = PathOf("huge.jpg");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));
  EXPECT_TRUE(test::PassesWithinPeak(
      [&] {
        BITMAP bitmap{};
        return LWLoadImage(&bitmap, path.c_str(), 1, 0, 0, 0, 0) == -1 && bitmap.bmBits == nullptr;
      },
      uint64_t{128} << 20));
}

TEST_F(LoadImageTest, RefusesWhatDoesNotLoadOrFit) {
  const std::string path = WritePicture("p.png", 200, 100);
  const std::string junk = Write("junk.png", "not a picture");
  EXPECT_EQ(LWLoadImage(nullptr, path.c_str(), 1, 0, 0, 0, 0), -1);
  EXPECT_EQ(LWLoadImage(&bitmap_, nullptr, 1, 0, 0, 0, 0), -1);
  EXPECT_EQ(LWLoadImage(&bitmap_, PathOf("missing.png").c_str(), 1, 0, 0, 0, 0), -1);
  EXPECT_EQ(LWLoadImage(&bitmap_, junk.c_str(), 1, 0, 0, 0, 0), -1);
  // 100,000 wide is a bitmap of more bytes than its record can count: refused, nothing made.
  EXPECT_EQ(LWLoadImage(&bitmap_, path.c_str(), 1, 100000, 100000, 1, 0), -1);
  EXPECT_EQ(bitmap_.bmBits, nullptr);
}

TEST(AvailabilityTest, AnswersTheFixedWords) {
  EXPECT_EQ(LWIsExternMeshImportAPIAvailable(), 1);
  EXPECT_EQ(LWIsExternMediaInfoAPIAvailable(), 1);
  EXPECT_EQ(LWIsExternVLCAPIAvailable(), 1);
  EXPECT_EQ(LWInstallHooks(3), 1);
  EXPECT_EQ(LWIsRoundCaveAvailable(), 0);
}

}  // namespace
}  // namespace lw
