// The images behind a display pose file's record: the displacement map widened to the display's
// corners, the user's mask brought to the display's size, both found behind the images before
// them, and files that do not hold what their descriptors say.
#include "core/steps/model/model_pose_file_images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/records/display_pose_record.h"

namespace LWRunTimeEnvironement {
namespace {

lw::SLWImageDesc Desc(int32_t w, int32_t h, int32_t format) {
  lw::SLWImageDesc desc;
  EXPECT_EQ(lw::SLWImageDesc::Set(&desc, "stored", w, h, format, 1, 0, 0, 0), 1);
  return desc;
}

class PoseFileImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (lw::SLWImageDesc& d : images) lw::SLWImageDesc::Reset(&d);
  }
  void TearDown() override { std::filesystem::remove(path); }

  // The record's bytes, then each image's bytes as given.
  void Write(const std::vector<std::vector<uint8_t>>& parts, size_t cut = 0) {
    std::vector<uint8_t> bytes(lw::kDisplayPoseSize, 0);
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    bytes.resize(bytes.size() - cut);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  // A displacement of w x h whose pixel (x, y) is (x, 10 y, 1).
  static std::vector<uint8_t> Displacement(const lw::SLWImageDesc& desc) {
    std::vector<uint8_t> bytes(static_cast<size_t>(desc.BytPerBm), 0);
    for (int32_t y = 0; y < desc.Height; ++y) {
      auto* row = reinterpret_cast<float*>(bytes.data() + static_cast<size_t>(y) * desc.BytPerLn);
      for (int32_t x = 0; x < desc.Width; ++x) {
        row[3 * x] = static_cast<float>(x);
        row[3 * x + 1] = 10.0f * static_cast<float>(y);
        row[3 * x + 2] = 1.0f;
      }
    }
    return bytes;
  }
  static const float* Pixel(const lw::SLWImage& image, int32_t x, int32_t y) {
    return reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&image, 0)->data +
                                          static_cast<size_t>(y) * image.desc.BytPerLn) +
           3 * x;
  }

  std::string path = (std::filesystem::temp_directory_path() /
                      ("model_pose_file_images_test_" + std::to_string(getpid()) + ".dpp"))
                         .string();
  lw::SLWImageDesc images[3];
};

TEST_F(PoseFileImagesTest, TheDisplacementIsWidenedToTheDisplaysCorners) {
  images[kPoseFileDisplacement] = Desc(3, 2, lw::LW_PF_FLOAT_RGB);
  Write({Displacement(images[kPoseFileDisplacement])});
  lw::SLWImage M;
  ASSERT_EQ(ReadPoseFileDisplacement(path.c_str(), images, 4, 3, &M), 1);
  ASSERT_EQ(M.desc.Width, 5);
  ASSERT_EQ(M.desc.Height, 4);
  EXPECT_EQ(Pixel(M, 1, 1)[0], 1.0f);
  EXPECT_EQ(Pixel(M, 1, 1)[1], 10.0f);
  EXPECT_EQ(Pixel(M, 4, 0)[0], 2.0f) << "the last pixel repeated";
  EXPECT_EQ(Pixel(M, 0, 3)[1], 10.0f) << "the last row repeated";
  EXPECT_EQ(Pixel(M, 4, 3)[2], 1.0f);
}

TEST_F(PoseFileImagesTest, ADisplacementThatDoesNotFitOrIsNotThereIsNotUsed) {
  struct Case {
    const char* what;
    lw::SLWImageDesc desc;
    size_t cut;
  } cases[] = {
      {"larger than the corners", Desc(6, 2, lw::LW_PF_FLOAT_RGB), 0},
      {"not three floats", Desc(3, 2, lw::LW_PF_FLOAT_RGBA), 0},
      {"cut short", Desc(3, 2, lw::LW_PF_FLOAT_RGB), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    images[kPoseFileDisplacement] = c.desc;
    Write({Displacement(c.desc)}, c.cut);
    lw::SLWImage M;
    EXPECT_EQ(ReadPoseFileDisplacement(path.c_str(), images, 4, 3, &M), 0);
    EXPECT_EQ(M.desc.Width, 0) << "left untouched";
  }
  // A descriptor whose sizes do not agree with its layout is not trusted.
  images[kPoseFileDisplacement] = Desc(3, 2, lw::LW_PF_FLOAT_RGB);
  images[kPoseFileDisplacement].BytPerBm = 1 << 30;
  lw::SLWImage M;
  EXPECT_EQ(ReadPoseFileDisplacement(path.c_str(), images, 4, 3, &M), 0);
  EXPECT_EQ(ReadPoseFileDisplacement("/nonexistent/x.dpp", images, 4, 3, &M), 0);
}

TEST_F(PoseFileImagesTest, TheUserMaskBehindTheMapsIsBroughtToTheDisplaysSize) {
  images[kPoseFileDisplacement] = Desc(3, 2, lw::LW_PF_FLOAT_RGB);
  images[kPoseFileSecondMap] = Desc(2, 2, lw::LW_PF_FLOAT_RGB);
  images[kPoseFileUserMask] = Desc(8, 2, lw::LW_PF_GREY8);
  // The mask's left half open, its right half closed.
  std::vector<uint8_t> mask(static_cast<size_t>(images[2].BytPerBm), 0);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 4; ++x) mask[static_cast<size_t>(y) * images[2].BytPerLn + x] = 255;
  }
  Write({Displacement(images[0]), std::vector<uint8_t>(static_cast<size_t>(images[1].BytPerBm), 7),
         mask});
  lw::SLWImage N;
  ASSERT_EQ(ReadPoseFileUserMask(path.c_str(), images, 4, 1, &N), 1);
  ASSERT_EQ(N.desc.Width, 4);
  const uint8_t* row = lw::SLWImage::GetPlane(&N, 0)->data;
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[1], 255);
  EXPECT_EQ(row[2], 0);
  EXPECT_EQ(row[3], 0);

  // The mask clears a float map's pixels where it is closed; pixels beyond it stay.
  lw::SLWImage map;
  const lw::SLWImageDesc mapDesc = Desc(5, 2, lw::LW_PF_FLOAT_RGB);
  ASSERT_EQ(lw::SLWImage::Create(&map, &mapDesc, 1), 1);
  ASSERT_EQ(lw::SLWImage::FillPlaneValue(&map, 0, 1.0f), 1);
  ApplyUserMask(&map, N);
  EXPECT_EQ(Pixel(map, 1, 0)[0], 1.0f);
  EXPECT_EQ(Pixel(map, 2, 0)[0], 0.0f);
  EXPECT_EQ(Pixel(map, 4, 0)[0], 1.0f) << "beyond the mask";
  EXPECT_EQ(Pixel(map, 2, 1)[0], 1.0f) << "beyond the mask";

  // Without a mask descriptor there is none.
  lw::SLWImageDesc::Reset(&images[kPoseFileUserMask]);
  lw::SLWImage none;
  EXPECT_EQ(ReadPoseFileUserMask(path.c_str(), images, 4, 1, &none), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
