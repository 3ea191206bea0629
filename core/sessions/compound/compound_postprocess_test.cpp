// The survey files: their names, the displacement tables' layout, the difference picture, the
// report's last line, and an unwritable folder that is left as it was.
#include "core/sessions/compound/compound_postprocess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/error_numbers.h"
#include "core/sessions/multi/multi_result_test_support.h"
#include "platform/rig/rig_truth.h"

namespace LWRunTimeEnvironement {
namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SurveyFilesTest : public ::testing::Test {
 protected:
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_survey_" + std::to_string(::getpid()));
  std::string prefix = folder.string() + "/";
  lw::SLWImage displacement;

  void SetUp() override {
    std::filesystem::create_directories(folder);
    testing::SetFloatImage(&displacement, 2, 2, 1);
    cv::Mat d = lw::PlaneMat(&displacement, 0);
    d.at<cv::Vec3f>(0, 0) = {0.5f, 0.25f, 2.0f};
    d.at<cv::Vec3f>(0, 1) = {-0.5f, 0.0f, 2.0f};
    d.at<cv::Vec3f>(1, 0) = {0.0f, 1.0f, 0.5f};  // weight 0.5: not counted in the tables
    d.at<cv::Vec3f>(1, 1) = {1.0f, 0.5f, 1.0f};
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(SurveyFilesTest, TablesHoldWhereEachPixelLands) {
  const std::string x = SurveyFileName(prefix, "%sDisplacement_[%s]_X.txt", "Projector 1");
  const std::string y = SurveyFileName(prefix, "%sDisplacement_[%s]_Y.txt", "Projector 1");
  EXPECT_EQ(x, prefix + "Displacement_[Projector 1]_X.txt");
  EXPECT_EQ(PoseMatchReportName(prefix, "P1", "Cam"),
            prefix + "PoseMatch [P1] with Camera [Cam].txt");
  ASSERT_EQ(WriteDisplacementTables(&displacement, x, y), 1);
  EXPECT_EQ(Read(x), "2\r\n2\r\n0.250000000 0.250000000 \r\n-1 1.000000000 \r\n");
  EXPECT_EQ(Read(y), "2\r\n2\r\n0.125000000 0.000000000 \r\n-1 0.750000000 \r\n");

  const std::filesystem::path bmp = folder / "DisplacementDiff_[Projector 1].bmp";
  ASSERT_EQ(WriteDisplacementDiffBitmap(&displacement, bmp.string()), 1);
  cv::Mat picture;
  ASSERT_TRUE(lw::DecodeImageFile(bmp.c_str(), lw::ImageDecoding::kColour, &picture));
  ASSERT_EQ(picture.size(), cv::Size(2, 2));
  // Weighted values -1 .. 1 (value times weight): -1 gives 0, 0 gives 128, 1 gives 255; the
  // third byte is 0.
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 128, 0));
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 191, 0));
}

TEST_F(SurveyFilesTest, AFolderThatCannotBeWrittenKeepsNothing) {
  // Below a plain file no file can be made, whoever runs the test.
  const std::filesystem::path blocked = folder / "file";
  std::ofstream(blocked) << "x";
  const std::string bad = blocked.string() + "/";
  EXPECT_EQ(WriteDisplacementTables(&displacement, bad + "X.txt", bad + "Y.txt"), 0);
  EXPECT_EQ(WriteDisplacementDiffBitmap(&displacement, bad + "D.bmp"), 0);
  // The X table is not left behind when the Y table fails.
  std::filesystem::create_directories(folder / "ok");
  EXPECT_EQ(
      WriteDisplacementTables(&displacement, (folder / "ok" / "X.txt").string(), bad + "Y.txt"), 0);
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 1u);  // the blocking file alone
}

// The measured results of the rig's displays as the session keeps them: the camera-side map
// (coverage) and the display-side map, with brightness factor w and level b.
struct Measured {
  testing::RigDisplay display;
  lw::SLWDisplayCalibTemp result;
  Measured(const lwos::rig::VirtualRig& rig, size_t p, float w, float b)
      : display(testing::MakeRigDisplay(rig, p)) {
    result.devices[0] = display.record->PrjInfo;
    result.devices[1] = display.record->CamInfo;
    lw::CopyImage(display.cameraMap.get(), &result.images[0]);
    lw::SLWImageDesc desc = display.record->PrjBmp.desc;
    desc.tDesired = 1;
    lw::SLWImage::Create(&result.images[1], &desc, 0);
    lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetPlane(&result.images[1], 0),
                                 lw::SLWImage::GetPlane(&display.record->PrjBmp, 0));
    result.colors[1][3] = w;
    result.colors[0][3] = b;
    result.partBits =
        lw::kCalibTempImage1 | lw::kCalibTempImage2 | lw::kCalibTempColor1 | lw::kCalibTempColor2;
  }
};

// Where a display shows a camera position: the projector pixel whose map value (bilinear, as
// the output samples it) is that position, found by Newton steps from the nearest valid pixel.
bool ProjectorPixelOf(const cv::Mat& map, cv::Point2d camera, cv::Point2d* pixel) {
  const auto sample = [&](cv::Point2d p, cv::Point2d* v) {
    const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
    if (x < 0 || y < 0 || x + 1 >= map.cols || y + 1 >= map.rows) return false;
    const double fx = p.x - x, fy = p.y - y;
    cv::Vec3d s(0, 0, 0);
    for (int k = 0; k < 4; ++k) {
      const cv::Vec3f c = map.at<cv::Vec3f>(y + k / 2, x + k % 2);
      if (!(c[2] > 0.5f)) return false;
      s += cv::Vec3d(c) * ((k % 2 ? fx : 1 - fx) * (k / 2 ? fy : 1 - fy));
    }
    *v = {s[0], s[1]};
    return true;
  };
  double best = 1e9;
  for (int y = 0; y < map.rows; y += 4) {
    for (int x = 0; x < map.cols; x += 4) {
      const cv::Vec3f c = map.at<cv::Vec3f>(y, x);
      const double d = c[2] > 0.5f ? cv::norm(cv::Point2d(c[0], c[1]) - camera) : 1e9;
      if (d < best) {
        best = d;
        *pixel = {double(x), double(y)};
      }
    }
  }
  for (int i = 0; i < 20; ++i) {
    cv::Point2d v, vx, vy;
    if (!sample(*pixel, &v) || !sample(*pixel + cv::Point2d(0.5, 0), &vx) ||
        !sample(*pixel + cv::Point2d(0, 0.5), &vy)) {
      return false;
    }
    const cv::Matx22d j((vx.x - v.x) / 0.5, (vy.x - v.x) / 0.5, (vx.y - v.y) / 0.5,
                        (vy.y - v.y) / 0.5);
    const cv::Vec2d step = j.inv() * cv::Vec2d(camera.x - v.x, camera.y - v.y);
    *pixel += cv::Point2d(step[0], step[1]);
    if (std::hypot(step[0], step[1]) < 1e-4) return true;
  }
  return false;
}

class PostProcessTest : public testing::StoreTest {};

// The post-process's request over the measured displays (compound 4, the rig camera's size), and
// the displays as the session hands them over: their results without their stored records.
SLWPostProcessRequest RequestOver(const lwos::rig::VirtualRig& rig,
                                  const std::vector<std::unique_ptr<Measured>>& measured,
                                  std::vector<SLWMeasuredDisplay>* displays) {
  SLWPostProcessRequest request;
  request.compoundID = 4;
  request.camera = measured[0]->display.record->CamInfo;
  request.cameraWidth = rig.model().camera.intrinsics.width;
  request.cameraHeight = rig.model().camera.intrinsics.height;
  for (const auto& m : measured) {
    displays->push_back({&m->result, nullptr});
    request.contentSources.push_back(m->display.Source());
  }
  return request;
}

TEST_F(PostProcessTest, MeasuredDisplaysBecomeACompoundWhoseContentBothShowAlike) {
  const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig(2));
  ASSERT_NE(rig, nullptr);
  std::vector<std::unique_ptr<Measured>> measured;
  measured.push_back(std::make_unique<Measured>(*rig, 0, 0.9f, 0.6f));
  measured.push_back(std::make_unique<Measured>(*rig, 1, 1.0f, 0.8f));
  std::vector<SLWMeasuredDisplay> displays;
  SLWPostProcessRequest request = RequestOver(*rig, measured, &displays);
  request.method.tDisplayArrangement = 0;
  int32_t index = -1;
  int error = -1;
  ASSERT_EQ(StoreMeasuredCompound(owner.get(), &store, testing::kTestTimeout, displays, request,
                                  &index, &error),
            1)
      << error;
  SLWCalibEntryAccess access;
  access.index = index;
  ASSERT_EQ(store.ReadChannel(kChannelCalibEntryAddress, &access, owner.get()), 1);
  const lw::SLWCalibData& compound = *access.pRecord;
  EXPECT_NE(compound.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound, 0u);
  EXPECT_EQ(compound.CamBmp.desc.Width, request.cameraWidth);
  ASSERT_EQ(compound.ScatterCalib.count, 2);
  const lw::SLWCalibDisplayNode* first = compound.ScatterCalib.head;
  EXPECT_FLOAT_EQ(first->measuredPrimColor[0], 0.9f);
  EXPECT_FLOAT_EQ(first->primColor[0], 0.8f);  // 0.6 lifted by 1 - 0.8
  EXPECT_FLOAT_EQ(first->next->primColor[0], 1.0f);
  // The content grid is the displays' content area.
  lw::SLWWarpGrid expected;
  ASSERT_EQ(ComputeContentGrid({}, request.contentSources, &expected, request.cameraWidth,
                               request.cameraHeight),
            1);
  ASSERT_EQ(compound.VCDef.points.count, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(compound.VCDef.points[i].Position.X, expected.points[i].Position.X);
  }

  // A checkerboard's corners through the compound: each content pixel goes through the content
  // grid to its camera position, each display shows it at the projector pixel its map puts
  // there, and the rig says where on the screen that pixel lands. Where both displays show it,
  // the two landings agree, and each lands where the content area puts it.
  const int32_t w = request.cameraWidth, h = request.cameraHeight;
  const auto corner = [&](int i) {
    const auto& p = compound.VCDef.points[i].Position;
    return cv::Point2d((p.X + 0.5) * (w - 1), (0.5 - p.Y) * (h - 1));
  };
  const cv::Point2d tl = corner(0), tr = corner(1), bl = corner(2), br = corner(3);
  const double contentPerCamera = 1920.0 / cv::norm(tr - tl);
  const lwos::rig::RigGeometry& g = rig->geometry();
  double worstApart = 0, worstPlace = 0;
  size_t shared = 0;
  for (double v = 0.05; v < 1; v += 0.1) {
    for (double u = 0.02; u < 1; u += 0.02) {
      const cv::Point2d at = (tl * (1 - u) + tr * u) * (1 - v) + (bl * (1 - u) + br * u) * v;
      const cv::Point2d wanted((at.x + 0.5) / w, (at.y + 0.5) / h);
      std::vector<cv::Point2d> landings;
      for (size_t p = 0; p < 2; ++p) {
        const cv::Mat map = lw::PlaneMat(&measured[p]->result.images[1], 0);
        cv::Point2d pixel, seen;
        cv::Vec3d surface;
        if (!ProjectorPixelOf(map, wanted, &pixel) ||
            !g.ProjectorPixelToSurface(p, pixel, &surface) || !g.SurfaceToCamera(surface, &seen)) {
          continue;
        }
        landings.push_back(seen);
        worstPlace = std::max(worstPlace, cv::norm(seen - at) * contentPerCamera);
      }
      if (landings.size() == 2) {
        ++shared;
        worstApart = std::max(worstApart, cv::norm(landings[0] - landings[1]) * contentPerCamera);
      }
    }
  }
  std::printf(
      "checkerboard corners: %zu in the overlap, copies apart at most %.3f content px, "
      "off their place at most %.3f content px\n",
      shared, worstApart, worstPlace);
  EXPECT_GT(shared, 20u);
  EXPECT_LT(worstApart, 0.5);
  EXPECT_LT(worstPlace, 0.5);
}

TEST_F(PostProcessTest, ADisplayWithoutItsMapStoresNothing) {
  const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig());
  ASSERT_NE(rig, nullptr);
  Measured a(*rig, 0, 1, 1), b(*rig, 1, 1, 1);
  b.result.partBits &= ~lw::kCalibTempImage2;
  SLWPostProcessRequest request;
  request.compoundID = 4;
  int32_t index = 5;
  int error = -1;
  EXPECT_EQ(
      StoreMeasuredCompound(owner.get(), &store, testing::kTestTimeout,
                            {{&a.result, nullptr}, {&b.result, nullptr}}, request, &index, &error),
      -1);
  EXPECT_EQ(error, lw::kErrNotFound);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(store.calibs.count, 0);
  // With the weights from elsewhere every display is drawn in full.
  b.result.partBits |= lw::kCalibTempImage2;
  request.uniformWeights = true;
  lw::SLWCalibData compound;
  ASSERT_EQ(BuildMeasuredCompound({{&a.result, nullptr}, {&b.result, nullptr}}, request, &compound,
                                  &error),
            1);
  double low = 0, high = 0;
  cv::minMaxLoc(lw::PlaneMat(&compound.ScatterCalib.head->calibBMP, 0).reshape(1), &low, &high);
  EXPECT_EQ(low, 1.0);
}

// The output corrections the options ask for use each display's own stored record, which the
// session does not hand over with its measured results: display 0's measured brightness rises
// from left to right, and its highlight compensation brings the brightest part of its weights
// down to the mean of the values above the mean; without the option the weights stay as the
// blend made them.
TEST_F(PostProcessTest, HighlightCompensationTakesTheDisplaysStoredRecord) {
  const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig(2));
  ASSERT_NE(rig, nullptr);
  std::vector<std::unique_ptr<Measured>> measured;
  measured.push_back(std::make_unique<Measured>(*rig, 0, 1.0f, 1.0f));
  measured.push_back(std::make_unique<Measured>(*rig, 1, 1.0f, 1.0f));
  cv::Mat brightness = lw::PlaneMat(&measured[0]->display.record->PrjBmp, 2);
  for (int32_t y = 0; y < brightness.rows; ++y) {
    for (int32_t x = 0; x < brightness.cols; ++x) {
      const float b = 1.0f + static_cast<float>(x) / static_cast<float>(brightness.cols);
      brightness.at<cv::Vec3f>(y, x) = {b, b, b};
    }
  }
  for (const auto& m : measured) {
    lw::SLWCalibData copy;
    ASSERT_EQ(lw::SLWCalibData::Assign(&copy, m->display.record.get()), 1);
    ASSERT_GE(store.WriteChannel(kChannelCalibEntry, &copy, owner.get()), 0);
  }
  std::vector<SLWMeasuredDisplay> displays;
  SLWPostProcessRequest request = RequestOver(*rig, measured, &displays);
  // The first display's weights as the compound of each run stores them.
  const auto weights = [&](bool compensated) {
    request.settings.bOutputHighlightCompensation = compensated ? 1 : 0;
    int32_t index = -1;
    int error = -1;
    cv::Mat first;
    EXPECT_EQ(StoreMeasuredCompound(owner.get(), &store, testing::kTestTimeout, displays, request,
                                    &index, &error),
              1)
        << error;
    SLWCalibEntryAccess access;
    access.index = index;
    if (store.ReadChannel(kChannelCalibEntryAddress, &access, owner.get()) == 1 &&
        access.pRecord != nullptr && access.pRecord->ScatterCalib.head != nullptr) {
      first = lw::PlaneMat(&access.pRecord->ScatterCalib.head->calibBMP, 0).clone();
    }
    return first;
  };
  const cv::Mat plain = weights(false), compensated = weights(true);
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain.size(), compensated.size());
  const cv::Mat map = lw::PlaneMat(&measured[0]->result.images[1], 0);
  size_t lowered = 0, kept = 0;
  for (int32_t y = 0; y < plain.rows; y += 4) {
    for (int32_t x = 0; x < plain.cols; x += 4) {
      const float before = plain.at<cv::Vec3f>(y, x)[0], after = compensated.at<cv::Vec3f>(y, x)[0];
      EXPECT_LE(after, before + 1e-6f) << x << ", " << y;
      if (!(map.at<cv::Vec3f>(y, x)[2] > 0.5f) || before < 0.01f) continue;
      const float b = brightness.at<cv::Vec3f>(y, x)[0];
      if (b > 1.9f) {
        EXPECT_LT(after, before * 0.95f) << x << ", " << y;
        ++lowered;
      } else if (b < 1.5f) {
        EXPECT_FLOAT_EQ(after, before) << x << ", " << y;
        ++kept;
      }
    }
  }
  EXPECT_GT(lowered, 100u);
  EXPECT_GT(kept, 100u);
}

// A continued compound keeps the earlier compound's grid; when the maps went through a stored
// camera-space conversion that grid belongs to the earlier camera, and the compound starts from
// a regular 2 x 2 grid over its own view instead (weights uniform, as the conversion asks).
TEST_F(PostProcessTest, AStoredConversionGivesAContinuedCompoundARegularGridOverItsView) {
  const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig(2));
  ASSERT_NE(rig, nullptr);
  Measured a(*rig, 0, 1, 1), b(*rig, 1, 1, 1);
  lw::SLWCalibData previous;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&previous.VCDef, 1.0f, lw::kGridTopoRegular, 1, 3, 3), 1);
  SLWPostProcessRequest request;
  request.compoundID = 4;
  request.previous = &previous;
  request.cameraWidth = rig->model().camera.intrinsics.width;
  request.cameraHeight = rig->model().camera.intrinsics.height;
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "a stored conversion" : "no conversion");
    request.storedConversion = stored;
    request.uniformWeights = stored;
    lw::SLWCalibData compound;
    int error = -1;
    ASSERT_EQ(BuildMeasuredCompound({{&a.result, nullptr}, {&b.result, nullptr}}, request,
                                    &compound, &error),
              1)
        << error;
    if (!stored) {
      EXPECT_EQ(compound.VCDef.points.count, 9) << "the earlier compound's grid";
      continue;
    }
    lw::SLWWarpGrid expected;
    const float aspect = static_cast<float>(compound.CamBmp.desc.Width) /
                         static_cast<float>(compound.CamBmp.desc.Height);
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&expected, aspect, lw::kGridTopoRegular, 1, 2, 2), 1);
    ASSERT_EQ(compound.VCDef.points.count, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(compound.VCDef.points[i].Position.X, expected.points[i].Position.X) << i;
      EXPECT_FLOAT_EQ(compound.VCDef.points[i].Position.Y, expected.points[i].Position.Y) << i;
    }
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
