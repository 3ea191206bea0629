#include "core/formats/grid_channel_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace lw {
namespace {

namespace fs = std::filesystem;

class GridChannelFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("lw_grid_channel_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static const float* Pixel(const SLWImage& image, int32_t row, int32_t column) {
    const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
    return reinterpret_cast<const float*>(plane->data + row * image.desc.BytPerLn) + column * 3;
  }
  fs::path folder_;
};

TEST_F(GridChannelFileTest, TwoFilesFillBothChannelsAndMarkTheThird) {
  SLWImage image;
  const std::string x = Write("x.txt", "2\r\n1\r\n0.5 -1\r\n");
  ASSERT_EQ(ReadGridChannelFile(x.c_str(), &image, 0), 1);
  EXPECT_EQ(image.desc.Width, 2);
  EXPECT_EQ(image.desc.tImage, 6);
  EXPECT_EQ(Pixel(image, 0, 0)[0], 0.5f);
  EXPECT_EQ(Pixel(image, 0, 0)[2], 0.6f);
  EXPECT_EQ(Pixel(image, 0, 1)[2], 0.0f);  // the hole stays as it was

  const std::string y = Write("y.txt", "2\n1\n\n0.25 0.75\n");  // a short line is skipped
  ASSERT_EQ(ReadGridChannelFile(y.c_str(), &image, 1), 1);
  EXPECT_EQ(Pixel(image, 0, 0)[0], 0.5f);  // the image was kept
  EXPECT_EQ(Pixel(image, 0, 0)[1], 0.25f);
  EXPECT_FLOAT_EQ(Pixel(image, 0, 0)[2], 1.2f);
  EXPECT_FLOAT_EQ(Pixel(image, 0, 1)[2], 0.6f);
}

TEST_F(GridChannelFileTest, BadFilesAreRefused) {
  SLWImage image;
  struct Case {
    const char* text;
    int result;
  };
  const Case cases[] = {
      {"0\n1\n", -1},           // no width
      {"2\n0\n", -1},           // no height
      {"2\n2\n1.0 2.0\n", -1},  // ends before the last row
      {"3\n1\n1.0 2.0\n", -1},  // a row with too few values
      {"abc\n1\n1.0 2.0\n", -1},
      // Sizes the file cannot hold are refused before the image is made.
      {"13000\n13000\n", -1},
      {"2000000000\n1\n1\n", -1},
  };
  for (const Case& c : cases) {
    const std::string path = Write("bad.txt", c.text);
    SLWImage fresh;
    EXPECT_EQ(ReadGridChannelFile(path.c_str(), &fresh, 0), c.result) << c.text;
    EXPECT_LE(static_cast<int64_t>(fresh.desc.Width) * fresh.desc.Height, 4) << c.text;
  }
  EXPECT_EQ(ReadGridChannelFile((folder_ / "none").c_str(), &image, 0), -1);
  EXPECT_EQ(ReadGridChannelFile(nullptr, &image, 0), 0);
  const std::string ok = Write("ok.txt", "1\n1\n1.0\n");
  EXPECT_EQ(ReadGridChannelFile(ok.c_str(), &image, 2), 0);
}

}  // namespace
}  // namespace lw
