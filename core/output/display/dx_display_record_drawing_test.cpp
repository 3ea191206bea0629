// The corrected output against a drawing of its own record on the CPU, at the size of a real
// projector: the record's camera map (a projector with keystone and roll) looked up through the
// record's content grid (the whole camera, as a single calibration makes it) into a chessboard,
// and the chessboard's corners located in both pictures. A position v in 0..1 of a map, a grid
// or the content counts v x size pixels from the first pixel's centre, as the output's maps do.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "core/output/correction/correction_test_support.h"
#include "core/runtime/display/view_plane.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace correction_testing;
using output_testing::DisplayNode;

constexpr int32_t kBigW = 1920;  // display 1 of this fixture
constexpr int32_t kBigH = 1080;

// The camera position projector pixel (x, y) sees: turned by roll (radians) about the image
// centre and keystoned (the far side shorter by keystone), over 0.8 of the camera.
cv::Vec2d KeystonedCamera(int32_t x, int32_t y, double roll, double keystone) {
  const double u = (x - (kBigW - 1) / 2.0) / kBigW, v = (y - (kBigH - 1) / 2.0) / kBigH;
  const double ur = std::cos(roll) * u - std::sin(roll) * v;
  const double vr = std::sin(roll) * u + std::cos(roll) * v;
  const double w = 1.0 + keystone * vr;
  return {0.5 + 0.8 * ur / w, 0.5 + 0.8 * vr / w};
}

// Squares of side pixels in two greys away from black and white (the output's black expansion
// and gamma keep both apart).
cv::Mat Chessboard(int32_t side) {
  cv::Mat board(kBigH, kBigW, CV_8UC4);
  for (int32_t y = 0; y < kBigH; ++y) {
    for (int32_t x = 0; x < kBigW; ++x) {
      const uint8_t v = (x / side + y / side) % 2 == 0 ? 230 : 25;
      board.at<cv::Vec4b>(y, x) = cv::Vec4b(v, v, v, 255);
    }
  }
  return board;
}

// The record drawn on the CPU: per projector pixel the camera position of plane 0 of its map,
// the content coordinate the grid (axis-aligned corners, positions centred with y up, the
// camera's 0..1 being -0.5..0.5) puts there, the content read bilinearly at it and toned as the
// output tones it. With a border the content covers the grid's rectangle less that share on
// each side.
cv::Mat DrawRecord(const lw::SLWCalibData& record, const cv::Mat& content, double border) {
  const lw::SLWWarpGrid& grid = record.VCDef;
  double left = 1e9, right = -1e9, top = -1e9, bottom = 1e9;
  for (int32_t i = 0; i < grid.points.count; ++i) {
    const lw::SLWVCVector& p = grid.points.data[i].Position;
    left = std::min<double>(left, p.X), right = std::max<double>(right, p.X);
    bottom = std::min<double>(bottom, p.Y), top = std::max<double>(top, p.Y);
  }
  const lw::SLWImage& map = record.PrjBmp;
  const auto* plane = reinterpret_cast<const float*>(lw::SLWImage::GetFirstPlane(&map)->data);
  const int32_t w = map.desc.Width, h = map.desc.Height;
  cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float* c = plane + (static_cast<size_t>(y) * w + x) * map.desc.ChnPerPx;
      const double u = (c[0] - 0.5 - left) / (right - left),
                   v = (top - (0.5 - c[1])) / (top - bottom);
      mapX.at<float>(y, x) = static_cast<float>((u - border) / (1 - 2 * border) * content.cols);
      mapY.at<float>(y, x) = static_cast<float>((v - border) / (1 - 2 * border) * content.rows);
    }
  }
  cv::Mat grey, drawn;
  cv::cvtColor(content, grey, cv::COLOR_BGRA2GRAY);
  cv::remap(grey, drawn, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  drawn.forEach<uint8_t>([](uint8_t& g, const int*) {
    g = static_cast<uint8_t>(std::lround(Tone(static_cast<float>(g) / 255.0f) * 255.0f));
  });
  return drawn;
}

struct Displacement {
  cv::Point2d mean;  // projector pixels
  double rms = 0;
  size_t corners = 0;
};

// Where the presented picture shows the chessboard's corners against the CPU drawing: the
// corners found in the drawing, each refined in both pictures from the same start.
Displacement CornersMoved(const cv::Mat& drawn, const cv::Mat& shown) {
  std::vector<cv::Point2f> found, inner;
  cv::goodFeaturesToTrack(drawn, found, 5000, 0.05, 12, cv::noArray(), 5);
  for (const cv::Point2f& p : found) {
    if (p.x > 16 && p.y > 16 && p.x < drawn.cols - 17 && p.y < drawn.rows - 17) {
      inner.push_back(p);
    }
  }
  std::vector<cv::Point2f> there = inner, here = inner;
  const cv::TermCriteria until(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 50, 1e-4);
  cv::cornerSubPix(drawn, there, cv::Size(5, 5), cv::Size(-1, -1), until);
  cv::cornerSubPix(shown, here, cv::Size(5, 5), cv::Size(-1, -1), until);
  Displacement d;
  double sum = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    const cv::Point2d moved = here[i] - there[i];
    d.mean += moved;
    sum += moved.dot(moved);
  }
  d.corners = inner.size();
  if (d.corners == 0) return d;
  d.mean /= static_cast<double>(d.corners);
  d.rms = std::sqrt(sum / static_cast<double>(d.corners));
  return d;
}

inline std::vector<uint32_t> gBigFrame;
void KeepBigFrame(CLWIA_DxDisplay* agent) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (agent->device->RenderContext()->pDevice->ReadBackBuffer(&pixels, &w, &h) && w == kBigW &&
      h == kBigH) {
    gBigFrame = std::move(pixels);
  }
}

struct DrawingCase {
  const char* name;
  double rollDegrees;
  double keystone;
  int32_t calibId;  // 0: the first selection of the calibration
  bool border;
};

void PrintTo(const DrawingCase& c, std::ostream* out) {
  *out << c.name;
}

class DxDisplayRecordDrawingTest : public DxDisplayCorrectionTest,
                                   public ::testing::WithParamInterface<DrawingCase> {
 protected:
  void ListDisplays(SLWDisplayResourceList* list) override {
    list->PushBack(DisplayNode("\\\\.\\DISPLAY1", 0, 0, 200, 150));
    list->PushBack(DisplayNode("\\\\.\\DISPLAY2", 0, 0, kBigW, kBigH));
  }
  // The output of display 1 as a calibration session makes it: the view plane's defaults.
  CLWIA_DxDisplay* MakeSessionOutput() {
    lw::SetDxOutputDeviceMaker(nullptr);
    CLWIAP_DxDisplay p;
    Request(&p, lw::kViewClaimDisplay, lw::kShowVisible, 1);
    lw::InitViewPlaneParams(&p.dxParam.viewParams);
    int32_t id = -2;
    int error = -1;
    EXPECT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
    if (scheduler->LoadActivity() != kActivityActive) {
      EXPECT_EQ(ActivateWait(scheduler.get(), AM_ACTIVATE_WAIT), 1);
    }
    return Output(id);
  }
};

TEST_P(DxDisplayRecordDrawingTest, TheOutputShowsItsRecordWithinATenthOfAProjectorPixel) {
  const DrawingCase& c = GetParam();
  const double roll = c.rollDegrees * CV_PI / 180.0;
  lw::SLWCalibData drawnRecord;
  ASSERT_NO_FATAL_FAILURE(PlantCalibration(kBigW, kBigH, false, [&](lw::SLWCalibData* r) {
    auto* map = reinterpret_cast<float*>(lw::SLWImage::GetFirstPlane(&r->PrjBmp)->data);
    for (int32_t y = 0; y < kBigH; ++y) {
      for (int32_t x = 0; x < kBigW; ++x) {
        const cv::Vec2d at = KeystonedCamera(x, y, roll, c.keystone);
        float* px = map + (static_cast<size_t>(y) * kBigW + x) * 4;
        px[0] = static_cast<float>(at[0]), px[1] = static_cast<float>(at[1]);
        px[2] = 1.0f, px[3] = 0.0f;
      }
    }
    lw::SLWWarpGrid::Clear(&r->VCDef);
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&r->VCDef, static_cast<float>(kBigW) / kBigH,
                                           lw::kGridTopoPointList, 0, 2, 2),
              1);
    ASSERT_TRUE(drawnRecord.CopyFrom(*r));
  }));
  CLWIA_DxDisplay* output = MakeSessionOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  if (c.calibId != 0) {
    ASSERT_NO_FATAL_FAILURE(Reselect(output, 0, c.calibId));
  }
  ASSERT_EQ(output->contentJob.tKind, 4) << "status " << output->correctionStatus;

  const cv::Mat board = Chessboard(24);
  SLWDxContent content;
  lw::SLWImageDesc desc{};
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, kBigW, kBigH, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&content.image, &desc, 1), 1);
  std::memcpy(lw::SLWImage::GetFirstPlane(&content.image)->data, board.data, desc.BytPerBm);
  content.fChanged |= kContentImageChanged | kContentParamsChanged;
  content.tSource = kContentSourcePlanes;
  if (c.border) content.fContent |= kContentBorder;
  gBigFrame.clear();
  output->presentHook = &KeepBigFrame;
  ASSERT_NO_FATAL_FAILURE(Write(output->pOwnLink->pDataSet, owner.get(), content));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  ASSERT_EQ(gBigFrame.size(), static_cast<size_t>(kBigW * kBigH));
  cv::Mat shown;
  cv::cvtColor(cv::Mat(kBigH, kBigW, CV_8UC4, gBigFrame.data()), shown, cv::COLOR_BGRA2GRAY);

  // The border the output leaves on each side of the content rectangle.
  constexpr double kBorderShare = 0.01;
  const Displacement d =
      CornersMoved(DrawRecord(drawnRecord, board, c.border ? kBorderShare : 0), shown);
  std::printf("%s: %zu corners, mean (%.3f, %.3f), %.3f projector px RMS\n", c.name, d.corners,
              d.mean.x, d.mean.y, d.rms);
  ASSERT_GT(d.corners, 1000u);
  EXPECT_LT(std::fabs(d.mean.x), 0.05);
  EXPECT_LT(std::fabs(d.mean.y), 0.05);
  EXPECT_LT(d.rms, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Projectors, DxDisplayRecordDrawingTest,
    ::testing::Values(DrawingCase{"Square", 0, 0, 0, false},
                      DrawingCase{"KeystoneAndRoll", 8, 0.3, 0, false},
                      DrawingCase{"KeystoneAndRollNamed", 8, 0.3, 9, false},
                      DrawingCase{"KeystoneAndRollWithBorder", 8, 0.3, 0, true}),
    [](const ::testing::TestParamInfo<DrawingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace LWRunTimeEnvironement
