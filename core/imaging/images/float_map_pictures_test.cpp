// Float maps written as stretched 8-bit bitmaps: the range per channel, the pixels that count,
// and the inputs refused.
#include "core/imaging/images/float_map_pictures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// Gives each test its own folder, named after the process and the test so that parallel runs do
// not collide, and removes it with everything in it afterwards.
class FloatMapPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("lw_floatmap_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const char* name) const { return (folder_ / name).string(); }
  // The pixel bytes of a written bitmap (after its 54-byte headers).
  static std::vector<uint8_t> Pixels(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A missing or header-only file yields an empty vector, which the size assertions catch before
    // bytes are indexed.
    return bytes.size() > 54 ? std::vector<uint8_t>(bytes.begin() + 54, bytes.end())
                             : std::vector<uint8_t>();
  }
  std::filesystem::path folder_;
};

// Builds an image one line high and fills plane 0 only. Each inner vector should hold as many
// floats as the format has channels, because pixel i starts at float i x ChnPerPx.
void MakeMap(SLWImage* map, int32_t format, int32_t w, std::vector<std::vector<float>> pixels,
             int32_t planes = 1) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, nullptr, w, 1, format, planes, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(map, &desc, 1), 1);
  float* row = reinterpret_cast<float*>(SLWImage::GetPlane(map, 0)->rows[0]);
  for (size_t i = 0; i < pixels.size(); ++i) {
    std::copy(pixels[i].begin(), pixels[i].end(), row + i * desc.ChnPerPx);
  }
}

TEST_F(FloatMapPictures, PointMapStretchedOverTheValidPixels) {
  SLWImage map;
  // Blue runs from 0.2 to 0.6, giving 0 and 255. If the third pixel counted, its products of 0
  // would lower the minimum and turn the first blue into about 85.
  MakeMap(&map, LW_PF_FLOAT_RGB, 3, {{0.2f, 0.5f, 1}, {0.6f, 0.5f, 1}, {9, 9, 0}});
  ASSERT_EQ(SaveFloatMapPicture(&map, Path("map.bmp").c_str()), 1);
  const std::vector<uint8_t> px = Pixels(Path("map.bmp"));
  ASSERT_GE(px.size(), 9u);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[3], 255) << "blue spans x";
  EXPECT_EQ(px[1], 0) << "equal y values: range 0.01, everything 0";
  EXPECT_EQ(px[6], 0) << "the invalid pixel stays black";
  SLWImage none;
  // Weights of 0 and below are both refused.
  MakeMap(&none, LW_PF_FLOAT_RGB, 2, {{1, 1, 0}, {1, 1, -1}});
  EXPECT_EQ(SaveFloatMapPicture(&none, Path("none.bmp").c_str()), 0) << "no pixel counts";
}

TEST_F(FloatMapPictures, BgrPlaneAndBgraPictures) {
  SLWImage bgr;
  // Blue spans 0 to 1, so the second pixel, at bytes 4 to 7, has blue 255.
  MakeMap(&bgr, LW_PF_FLOAT_RGB, 2, {{0, 1, 2}, {1, 3, 2}});
  ASSERT_EQ(SaveFloatBgrPlanePicture(&bgr, Path("bgr.bmp").c_str(), 0), 1);
  const std::vector<uint8_t> px = Pixels(Path("bgr.bmp"));
  ASSERT_GE(px.size(), 8u);
  EXPECT_EQ(px[4], 255);
  EXPECT_EQ(px[7], 255) << "alpha";
  EXPECT_EQ(SaveFloatBgrPlanePicture(&bgr, Path("x.bmp").c_str(), 1), 0) << "plane count";
  // Three channels already fail the minimum of four, before the format is compared.
  EXPECT_EQ(SaveFloatBgraPicture(&bgr, Path("x.bmp").c_str()), 0) << "format 6";

  SLWImage bgra;
  // The only counting pixel has equal limits in each channel, so its colours come out 0 like those
  // of the skipped one. Only alpha tells them apart, which is why byte 3 is checked.
  MakeMap(&bgra, LW_PF_FLOAT_RGBA, 2, {{0, 0, 0, 0.5f}, {1, 1, 1, 0.6f}});
  ASSERT_EQ(SaveFloatBgraPicture(&bgra, Path("bgra.bmp").c_str()), 1)
      << "one pixel counts (0.5 does not)";
  EXPECT_EQ(Pixels(Path("bgra.bmp"))[3], 0) << "the pixel at 0.5 stays black";
  EXPECT_EQ(SaveFloatBgraPicture(&bgra, nullptr), 0);
}

}  // namespace
}  // namespace lw
