// The correction jobs an output builds from its calibration: the camera-map and warp-map
// corrections draw the content as the CPU computes it for every geometry kind, a calibration of
// another size falls back to the reduced or plain path, the direct-render request draws a lent
// texture through the job, stereo, anti-aliasing and the present thread, and a published frame
// becomes the output's picture on the content board.
#include <gtest/gtest.h>

#include <atomic>

#include <iterator>

#include "core/output/correction/correction_test_support.h"
#include "core/runtime/records/runtime_option_values.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace correction_testing;
using output_testing::kWait;

TEST_F(DxDisplayCorrectionTest, TheCameraMapCorrectionDrawsTheContentAsTheCpuComputesIt) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  int32_t rect[4];
  EXPECT_EQ(output->correctionStatus, 0);
  EXPECT_EQ(output->contentJob.TextureCount(), 14);
  const lw::SLWRenderTexture* blend = output->contentJob.Texture(8);
  ASSERT_NE(blend->texture, nullptr);
  EXPECT_EQ(blend->texture->width(), 64) << "no content calibration: a white colour image";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(output->contentJob.finalScale[i], 1.0f);

  output->presentHook = &KeepFrame;
  const cv::Mat pattern = Pattern();
  SLWDxContent content;
  CLWDataSet* own = output->pOwnLink->pDataSet;
  ASSERT_NO_FATAL_FAILURE(WritePattern(own, owner.get(), pattern, &content));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  ASSERT_EQ(gFrame.size(), static_cast<size_t>(kW * kH));

  ExpectCorrected(pattern, gFrame);

  // The direct-render request with the output's own device: a lent texture of the mirrored
  // pattern is drawn through the same job.
  cv::Mat mirrored;
  ASSERT_NO_FATAL_FAILURE(DirectRenderMirrored(output, pattern, &mirrored));
  ExpectCorrected(mirrored, gFrame);

  // With anti-aliasing the corrected picture goes through the anti-aliasing job's target; its
  // smoothing pass draws the picture as it is where every sample is valid.
  EXPECT_EQ(output->antiAliasJob.tKind, 25);
  output->presentHook = &KeepFrame;
  content.fChanged = kContentImageChanged | kContentParamsChanged;
  content.fContent = kContentAntiAlias;
  gFrame.clear();
  ASSERT_NO_FATAL_FAILURE(Write(own, owner.get(), content));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  EXPECT_EQ(output->bAntiAlias, 1);
  ExpectCorrected(pattern, gFrame);
}

// The camera map by the calibration's geometry kind. Kind 2: a second mapping plus the delta
// map of plane 0; the second mapping is the linear part of the fixture's camera map,
// (0.88 - 0.76 x / w, 0.12 + 0.76 y / h), given as the zero-level homography or as the fourth
// plane, the delta carries the rest. Kind 5 in map mode: every output pixel sees its own
// position (x / w, y / h), under a grid over the whole camera.
enum class Geometry { kHomography, kFourthPlane, kMapMode };
void GeometryCalibration(lw::SLWCalibData* record, Geometry geometry) {
  if (geometry == Geometry::kMapMode) {
    record->MethDesc.tCorrGeom = 5;
    record->MethDesc.fExtCalib |= 0x100;
    lw::SLWWarpGrid::Clear(&record->VCDef);
    ASSERT_NO_FATAL_FAILURE(CornerGrid(&record->VCDef, 0.0f, 1.0f));
    return;
  }
  record->MethDesc.tCorrGeom = 2;
  const auto base = [](int x, int y) {
    return cv::Vec4f(0.88f - 0.76f * x / kW, 0.12f + 0.76f * y / kH, 1.0f, 0.0f);
  };
  lw::SLWImage& map = record->PrjBmp;
  const bool fourth = geometry == Geometry::kFourthPlane;
  if (fourth) {
    ASSERT_EQ(lw::SLWImage::SetPlaneCount(&map, 4), 1);
  }
  auto* delta = reinterpret_cast<float*>(lw::SLWImage::GetFirstPlane(&map)->data);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const cv::Vec4f d = Camera(x, y) - base(x, y);
      float* at = delta + (static_cast<size_t>(y) * kW + x) * 4;
      at[0] = d[0];
      at[1] = d[1];
      at[2] = 1.0f;  // valid, at full weight
      if (fourth) {
        const cv::Vec4f b = base(x, y);
        float* second = reinterpret_cast<float*>(lw::SLWImage::GetPlane(&map, 3)->data);
        std::copy(&b[0], &b[0] + 4, second + (static_cast<size_t>(y) * kW + x) * 4);
      }
    }
  }
  if (fourth) {
    lw::SLWImage::GetPlane(&map, 3)->state = 1;
  } else {
    record->LoD0Plane =
        lw::SLWHomography{1, kW, kH, 1, 1, {-0.76f, 0, 0.88f, 0, 0.76f, 0.12f, 0, 0, 1}};
  }
}

struct GeometryCase {
  Geometry geometry;
  int32_t renderOptions;  // 0x02: the fourth plane composed on the CPU; 0x08: the warp-map job
  const char* what;
};

class DxDisplayGeometryTest : public DxDisplayCorrectionTest,
                              public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(DxDisplayGeometryTest, TheCorrectionDrawsTheContentAsTheCpuComputesIt) {
  const GeometryCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlantCalibration(
      kW, kH, false, [&](lw::SLWCalibData* r) { GeometryCalibration(r, c.geometry); }));
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  // The render options are taken up by the next selection (another calibration id).
  output->renderOptions = c.renderOptions;
  CLWDataSet* own = output->pOwnLink->pDataSet;
  SLWDxContent select;
  select.fChanged = kContentGeometryChanged;
  select.fGeometry = kGeometryCalibId;
  select.calibId = 21;
  ASSERT_NO_FATAL_FAILURE(Write(own, owner.get(), select));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(output->contentJob.tKind, (c.renderOptions & 0x08) != 0 ? 5 : 4)
      << "status " << output->correctionStatus;
  const cv::Mat pattern = Pattern();
  ASSERT_NO_FATAL_FAILURE(PresentPattern(output, pattern));
  if (c.geometry != Geometry::kMapMode) {
    ExpectCorrected(pattern, gFrame);
    return;
  }
  ExpectCorrected(pattern, gFrame, 0.0f, 1.0f, kW, kH, nullptr, [](int x, int y, int w, int h) {
    return cv::Vec4f(static_cast<float>(x) / w, static_cast<float>(y) / h, 1.0f, 0.0f);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DxDisplayGeometryTest,
    ::testing::Values(GeometryCase{Geometry::kHomography, 0, "Homography"},
                      GeometryCase{Geometry::kFourthPlane, 0x02, "FourthPlaneOnTheCpu"},
                      GeometryCase{Geometry::kFourthPlane, 0, "FourthPlaneOnTheGpu"},
                      GeometryCase{Geometry::kMapMode, 0, "MapMode"},
                      GeometryCase{Geometry::kHomography, 0x08, "WarpMapOfTheHomography"},
                      GeometryCase{Geometry::kFourthPlane, 0x08, "WarpMapOfTheFourthPlane"},
                      GeometryCase{Geometry::kMapMode, 0x08, "WarpMapInMapMode"}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.what; });

std::atomic<bool> gCanvasRead{false};
std::atomic<bool> gCanvasCentreValid{false};
std::atomic<bool> gCoordinatesCentred{false};
// The middle texel of a 32-bit float slot of the bicubic job; false when it cannot be read.
bool MiddleFloatTexel(CLWIA_DxDisplay* agent, int32_t slot, float texel[4]) {
  lw::SLWImage image;
  if (lw::ReadRenderTexture(&image, agent->device->RenderContext(),
                            agent->contentJob.Texture(slot)) != 1 ||
      image.desc.tImage != lw::LW_PF_FLOAT_RGBA) {
    return false;
  }
  std::memcpy(texel,
              lw::SLWImage::GetFirstPlane(&image)->data +
                  static_cast<size_t>(image.desc.Height / 2) * image.desc.BytPerLn +
                  static_cast<size_t>(image.desc.Width / 2) * 4 * sizeof(float),
              4 * sizeof(float));
  return true;
}
// After each present: whether the middle of the bicubic job's canvas map (32-bit floats, also
// on the first selection) is valid, and whether its coordinate texture holds the middle's
// position.
void ReadBicubicCanvas(CLWIA_DxDisplay* agent) {
  float canvas[4], coordinates[4];
  if (!MiddleFloatTexel(agent, 6, canvas) || !MiddleFloatTexel(agent, 2, coordinates)) return;
  gCanvasCentreValid = canvas[2] == 1.0f;
  gCoordinatesCentred = coordinates[0] == 0.5f && coordinates[1] == 0.5f && coordinates[2] == 1.0f;
  gCanvasRead = true;
}

TEST_F(DxDisplayCorrectionTest, ColourAndGeometryKindsThreeTakeTheBicubicCorrection) {
  ASSERT_NO_FATAL_FAILURE(PlantCalibration(kW, kH, false, [](lw::SLWCalibData* record) {
    record->MethDesc.tCorrColor = 3;
    record->MethDesc.tCorrGeom = 3;
    record->MethDesc.tTexMapping = 2;
    record->MethDesc.vDefBgColor0 = 0.25f;
  }));
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  const lw::SLWRenderJob& job = output->contentJob;
  ASSERT_EQ(job.tKind, 26);
  EXPECT_EQ(job.tSubMode, 3);
  EXPECT_EQ(job.tMode, 3);
  ASSERT_EQ(job.TextureCount(), 8);
  float filterMode = 0;
  std::memcpy(&filterMode, &job.passParams[1], sizeof filterMode);
  EXPECT_EQ(filterMode, 2.0f) << "the texture mapping";
  EXPECT_EQ(job.finalScale[0], 0.25f) << "the background colour";
  auto& slots = const_cast<lw::SLWRenderJob&>(job);
  EXPECT_EQ(slots.Texture(0)->texture, nullptr) << "the content comes with each frame";
  for (int32_t i = 1; i < 8; ++i) EXPECT_NE(slots.Texture(i)->texture, nullptr) << i;
  EXPECT_EQ(slots.Texture(1)->desc.filter, 1) << "point-filtered coordinates";
  EXPECT_EQ(slots.Texture(4)->texture->width(), 256) << "the cubic weights";
  EXPECT_EQ(slots.Texture(6)->texture->width(), kW) << "the canvas map of the map's size";
  EXPECT_NE(slots.Texture(6)->texture->usage() & lw::kUsageRenderTarget, 0u);
  EXPECT_NE(job.vertexBuffer.glName, 0u);
  // The canvas map is drawn through the content rectangle: its middle lies on the grid.
  output->presentHook = &ReadBicubicCanvas;
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  ASSERT_TRUE(gCanvasRead);
  EXPECT_TRUE(gCanvasCentreValid);
  EXPECT_TRUE(gCoordinatesCentred) << "the coordinates filled in the 32-bit float format";

  // The content is drawn through the calibration's map and the canvas map, on the output and
  // through the direct-render request alike.
  const cv::Mat pattern = Pattern();
  ASSERT_NO_FATAL_FAILURE(PresentPattern(output, pattern));
  ExpectCorrected(pattern, gFrame, 0.1f, 0.8f, kW, kH, nullptr, nullptr, false);
  cv::Mat mirrored;
  ASSERT_NO_FATAL_FAILURE(DirectRenderMirrored(output, pattern, &mirrored));
  ExpectCorrected(mirrored, gFrame, 0.1f, 0.8f, kW, kH, nullptr, nullptr, false);

  // Content flags taken from the calibration (which has none) keep the job on its maps.
  output->bCalibContentFlags = 1;
  ASSERT_NO_FATAL_FAILURE(Reselect(output, 0, 21));
  ASSERT_EQ(output->contentJob.tKind, 26);
  ASSERT_NO_FATAL_FAILURE(PresentPattern(output, pattern));
  ExpectCorrected(pattern, gFrame, 0.1f, 0.8f, kW, kH, nullptr, nullptr, false);
}

TEST_F(DxDisplayCorrectionTest, APublishedFrameBecomesTheOwnSlotsPictureOnTheBoard) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  // A viewer follows display 1's content, so the board keeps a slot for it; the output claims it.
  ASSERT_NO_FATAL_FAILURE(FollowDisplayContent(1));
  int32_t rect[4];
  ASSERT_EQ(CLWAgent::PostMessage(output, kAgentMsgBoardCaptureOn, board.entityId, nullptr, kWait),
            1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_NE(output->boardCapture, nullptr);
  output->presentHook = &KeepFrame;
  SLWDxContent content;
  ASSERT_NO_FATAL_FAILURE(
      WritePattern(output->pOwnLink->pDataSet, owner.get(), Pattern(), &content));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  // The picture as the board's readers see it under its lock (with mark, its first pixel is then
  // overwritten).
  const auto picture = [&](uint32_t* first, bool mark) {
    ContentImageSlotArray slots;
    ASSERT_EQ(board.Lock(mark, owner.get(), kWait), 1);
    ASSERT_EQ(board.ReadLocked(owner.get(), kChannelContentImageSlots, &slots), 1);
    ASSERT_EQ(slots.count, 1);
    lw::SLWImage* image = slots.data[0].pImage;
    ASSERT_EQ(image->desc.Width, kW);
    ASSERT_EQ(image->desc.Height, kH);
    auto* pixels = reinterpret_cast<uint32_t*>(lw::SLWImage::GetFirstPlane(image)->data);
    ASSERT_EQ(image->desc.BytPerLn, kW * 4);
    EXPECT_EQ(std::memcmp(pixels, gFrame.data(), gFrame.size() * 4), 0) << "the presented frame";
    *first = pixels[0];
    if (mark) pixels[0] = 0x12345678u;
    CLWDataSet::UnlockAndNotify(owner.get(), &board, nullptr, false);
  };
  uint32_t first = 0;
  ASSERT_NO_FATAL_FAILURE(picture(&first, true));
  EXPECT_EQ(first, gFrame[0]);
  // A frame that is not published (a render request with a parameter) leaves the picture.
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 1, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(board.Lock(false, owner.get(), kWait), 1);
  ContentImageSlotArray slots;
  ASSERT_EQ(board.ReadLocked(owner.get(), kChannelContentImageSlots, &slots), 1);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(lw::SLWImage::GetFirstPlane(slots.data[0].pImage)->data)[0],
            0x12345678u);
  CLWDataSet::UnlockAndNotify(owner.get(), &board, nullptr, false);
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  ASSERT_NO_FATAL_FAILURE(picture(&first, false));
  EXPECT_EQ(first, gFrame[0]) << "a published frame replaces it";
}

uint32_t gStereoHeader[5] = {};
std::atomic<int32_t> gStereoFrames{0};
// After each present: the stereo job's header row, and a count of the frames.
void ReadStereoHeader(CLWIA_DxDisplay* agent) {
  lw::SLWImage image;
  if (agent->stereoJob.TextureCount() > 0 &&
      lw::ReadRenderTexture(&image, agent->device->RenderContext(), agent->stereoJob.Texture(0)) ==
          1 &&
      image.desc.Height == kH + 1) {
    std::memcpy(
        gStereoHeader,
        lw::SLWImage::GetFirstPlane(&image)->data + static_cast<size_t>(kH) * image.desc.BytPerLn,
        sizeof(gStereoHeader));
  }
  ++gStereoFrames;
}

TEST_F(DxDisplayCorrectionTest,
       SideBySideStereoDrawsBothEyesIntoTheStereoTargetAndModeThreeDrawsMono) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  CLWDataSet* own = output->pOwnLink->pDataSet;
  lw::SLWDxDisplayParam param;
  ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
  ASSERT_EQ(own->ReadLocked(owner.get(), kChannelDxDisplayParam, &param), 1);
  param.stereoMode = 1;
  param.stereoFlags = 1;
  ASSERT_EQ(own->WriteLocked(owner.get(), kChannelDxDisplayParam, &param), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
  // Another calibration id selects the calibration again, now with the stereo job.
  SLWDxContent content;
  content.fChanged = kContentGeometryChanged;
  content.fGeometry = kGeometryCalibId;
  content.calibId = 5;
  ASSERT_NO_FATAL_FAILURE(Write(own, owner.get(), content));
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(output->stereoJob.tKind, 25);
  ASSERT_NE(output->stereoJob.Texture(0)->texture, nullptr);
  EXPECT_EQ(output->stereoJob.Texture(0)->texture->width(), 2 * kW);
  EXPECT_EQ(output->stereoJob.Texture(0)->texture->height(), kH + 1);

  gStereoFrames = 0;
  output->presentHook = &ReadStereoHeader;
  SLWDxContent frame;
  ASSERT_NO_FATAL_FAILURE(WritePattern(own, owner.get(), Pattern(), &frame));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  EXPECT_GE(gStereoFrames.load(), 1);
  EXPECT_EQ(output->lastError, 0);
  const uint32_t header[5] = {0x4433564Eu, 2 * kW, kH, 32, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gStereoHeader[i], header[i]) << i;

  // Mode 3 draws exactly like mono.
  ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
  param.stereoMode = 3;
  ASSERT_EQ(own->WriteLocked(owner.get(), kChannelDxDisplayParam, &param), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
  const cv::Mat pattern = Pattern();
  ASSERT_NO_FATAL_FAILURE(PresentPattern(output, pattern));
  ExpectCorrected(pattern, gFrame);
}

TEST_F(DxDisplayCorrectionTest, TheReducedCorrectionTakesTheCalibrationsMask) {
  ASSERT_NO_FATAL_FAILURE(PlantCalibration(kW / 2, kH, true));
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(output->correctionStatus, 0);
  ASSERT_EQ(output->contentJob.tKind, 13);
  ASSERT_EQ(output->contentJob.TextureCount(), 4);
  EXPECT_NE(output->contentJob.Texture(2)->texture, nullptr) << "the warp map";
  EXPECT_NE(output->contentJob.Texture(3)->texture, nullptr) << "the mask";
  EXPECT_EQ(output->contentJob.maskParam, 1.0f);
}

TEST_F(DxDisplayCorrectionTest, GeometryContentTakesItsCanvasMapAndImageOneAtATime) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  CLWDataSet* own = output->pOwnLink->pDataSet;
  int32_t rect[4];
  const auto write = [&](int32_t tContent, int32_t format) {
    SLWDxContent content;
    content.fChanged = kContentImageChanged;
    content.tSource = kContentSourceGeometry;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, 16, 8, format, 1, 0, 0, 0), 1);
    desc.tContent = tContent;
    ASSERT_EQ(lw::SLWImage::Create(&content.image, &desc, 1), 1);
    ASSERT_NO_FATAL_FAILURE(Write(own, owner.get(), content));
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  };
  ASSERT_NO_FATAL_FAILURE(write(12, lw::LW_PF_FLOAT_RGBA));  // the canvas map
  ASSERT_EQ(output->firstJob.tKind, 17);
  EXPECT_EQ(output->firstJob.Texture(0)->texture, nullptr);
  EXPECT_NE(output->firstJob.Texture(1)->texture, nullptr);
  ASSERT_NO_FATAL_FAILURE(write(0, lw::LW_PF_BGRA32));  // then the content itself
  EXPECT_NE(output->firstJob.Texture(0)->texture, nullptr);
  EXPECT_NE(output->firstJob.Texture(1)->texture, nullptr) << "the canvas map stays";
  // Plain content afterwards replaces the lookup job.
  SLWDxContent plain;
  ASSERT_NO_FATAL_FAILURE(WritePattern(own, owner.get(), Pattern(), &plain));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(output->firstJob.tKind, 2);
}

TEST_F(DxDisplayCorrectionTest, TheWarpMapFormIsDrawnAndItsCoverageAnswersTheStatusRequest) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  SLWDisplayContentInfo info{};
  EXPECT_EQ(Send(output, kAgentMsgContentInfo, &info), 1);
  EXPECT_EQ(info.bCoverageValid, 0) << "the camera-to-canvas pass does not draw yet";
  ASSERT_NO_FATAL_FAILURE(Reselect(output, 0x08, 9));  // the render options' warp-map form
  ASSERT_EQ(output->contentJob.tKind, 5) << "status " << output->correctionStatus;
  ASSERT_EQ(Send(output, kAgentMsgContentInfo, &info), 1);
  EXPECT_EQ(info.bCoverageValid, 1);
  EXPECT_EQ(info.coverage[6], static_cast<float>(kW * kH)) << "every map point is valid";
  // The warp map holds the content position each output pixel shows: the camera map composed
  // with the content grid's canvas map.
  const cv::Mat pattern = Pattern();
  ASSERT_NO_FATAL_FAILURE(PresentPattern(output, pattern));
  ExpectCorrected(pattern, gFrame);
}

// The canvas map drawn at the calibration's own content space, not at the map's size, shows the
// same content positions.
TEST_F(DxDisplayCorrectionTest, TheWarpMapFormDrawsItsCanvasMapAtTheContentSpace) {
  ASSERT_NO_FATAL_FAILURE(PlantCalibration(kW, kH, false, [](lw::SLWCalibData* record) {
    record->cntSpace3DConvert.cntSpaceW = 3 * kW / 2;
    record->cntSpace3DConvert.cntSpaceH = 2 * kH;
  }));
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_NO_FATAL_FAILURE(Reselect(output, 0x08, 9));  // the warp-map form
  ASSERT_EQ(output->contentJob.tKind, 5) << "status " << output->correctionStatus;
  const cv::Mat pattern = Pattern();
  ASSERT_NO_FATAL_FAILURE(PresentPattern(output, pattern));
  ExpectCorrected(pattern, gFrame);
}

// The model jobs of a table of camera models, built on the agent thread at a present.
struct ModelCase {
  int32_t model;
  int32_t imageWidth;
  bool translation;
  int32_t result;
  int32_t kind;
};
constexpr ModelCase kModelCases[] = {
    {0, 1, false, 1, 6},    {1, 640, false, 1, 9}, {1, 0, false, 0, 0}, {2, 640, false, 1, 10},
    {3, 640, false, 1, 10}, {4, 1, false, 1, 7},   {5, 1, false, 1, 6}, {5, 1, true, 1, 8},
};
int32_t gModelResults[std::size(kModelCases)][2];
float gLensFocal[4];
std::atomic<int32_t> gBuildModels{0};

void BuildModelsAtPresent(CLWIA_DxDisplay* agent) {
  if (gBuildModels.exchange(0) != 1) return;
  lw::SLWRenderTexture translation;
  lw::SLWTextureDesc desc;
  desc.Reset();
  lw::SLWTextureDesc::Describe(0, &desc, lw::LW_PF_FLOAT_RGBA, 4, 1, nullptr, lw::LW_PF_FLOAT_RGBA);
  lw::CreateRenderTexture(agent->device->RenderContext(), &desc, 8, 8, 1, &translation);
  for (size_t i = 0; i < std::size(kModelCases); ++i) {
    const ModelCase& c = kModelCases[i];
    lw::SLWWarpGrid grid;
    CornerGrid(&grid);
    lw::InitTransformRecord(&grid.camModel);
    grid.camModel.bUseIC = c.model;
    grid.camModel.ICImgW = grid.camModel.ICImgH = c.imageWidth;
    grid.camModel.ICFocal0 = 0.0f;  // raised to the least focal length
    grid.camModel.ICPrincipal1 = 0.25f;
    lw::SLWRenderJob job;
    gModelResults[i][0] =
        agent->BuildModelJob(&grid, &job, kW, kH, 0, 0, 1, c.translation ? &translation : nullptr);
    gModelResults[i][1] = job.tKind;
    if (c.model == 1 && c.result == 1) std::memcpy(gLensFocal, job.param1, sizeof(gLensFocal));
    lw::SLWRenderJob::Clear(&job);
  }
}

TEST_F(DxDisplayCorrectionTest, ModelJobsByTheGridsCameraModel) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  gBuildModels = 1;
  output->presentHook = &BuildModelsAtPresent;
  int32_t rect[4];
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  ASSERT_EQ(gBuildModels.load(), 0) << "no frame was presented";
  for (size_t i = 0; i < std::size(kModelCases); ++i) {
    EXPECT_EQ(gModelResults[i][0], kModelCases[i].result) << i;
    EXPECT_EQ(gModelResults[i][1], kModelCases[i].kind) << i;
  }
  const float focal[4] = {0.001f, 1.0f, 0.0f, -0.25f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(gLensFocal[i], focal[i]) << i;
}

TEST_F(DxDisplayCorrectionTest, ThroughThePresentThreadTheContentIsCorrectedToo) {
  ASSERT_NO_FATAL_FAILURE(PlantCalibration(kW, kH));
  lw::SetDxOutputDeviceMaker(nullptr);
  CLWIAP_DxDisplay p;
  Request(&p, lw::kViewClaimDisplay, lw::kShowVisible, 1);
  p.dxParam.qPresentThreadBuffer = 2;
  int32_t id = -2;
  int error = -1;
  ASSERT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
  if (scheduler->LoadActivity() != kActivityActive) {
    ASSERT_EQ(ActivateWait(scheduler.get(), AM_ACTIVATE_WAIT), 1);
  }
  CLWIA_DxDisplay* output = Output(id);
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_NE(output->device->RenderContext(), nullptr);
  ASSERT_EQ(output->device->RenderContext()->bPresentThread, 1);
  ASSERT_EQ(output->contentJob.tKind, 4) << "status " << output->correctionStatus;
  const cv::Mat pattern = Pattern();
  SLWDxContent content;
  ASSERT_NO_FATAL_FAILURE(WritePattern(output->pOwnLink->pDataSet, owner.get(), pattern, &content));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  // The present thread shows the frame on the server: display 1 lies at (200, 0).
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const uint64_t deadline = lwos::GetTickCount64() + 5000;
  std::vector<uint32_t> shown(static_cast<size_t>(kW * kH));
  do {
    XSync(d, False);
    XImage* image = XGetImage(d, DefaultRootWindow(d), 200, 0, kW, kH, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        shown[y * kW + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
      }
    }
    XDestroyImage(image);
  } while (shown[(kH / 2) * kW + kW / 2] == 0 && lwos::GetTickCount64() < deadline);
  XCloseDisplay(d);
  ExpectCorrected(pattern, shown);
}

TEST_F(DxDisplayCorrectionTest, ACalibrationOfAnotherSizeFallsBackToTheReducedPath) {
  ASSERT_NO_FATAL_FAILURE(PlantCalibration(kW / 2, kH));
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  // The camera-map job refuses the size (1); the reduced correction needs a mask (1 again): the
  // content goes through the gamma texture over the content mesh.
  EXPECT_EQ(output->correctionStatus, 1);
  EXPECT_EQ(output->contentJob.tKind, 12);
  EXPECT_EQ(output->antiAliasJob.tKind, 25) << "the reduced path comes with anti-aliasing";
  ASSERT_NE(output->calibCopy, nullptr);
  // Without an overlay image there is nothing to compose: the content texture stays.
  lw::SLWRenderTexture* drawn = output->firstJob.Texture(0);
  EXPECT_EQ(output->ComposeLayers(&drawn), 0);
  EXPECT_EQ(drawn, output->firstJob.Texture(0));
}

// The size the warp-map correction draws its content grid's canvas map at, by geometry kind,
// map mode, the content calibration, its content space and view ratio, and the width limit.
TEST(WarpCanvasSize, ByGeometryKindContentSpaceAndViewRatio) {
  struct Case {
    int32_t geometry;
    bool mapMode, withContent;
    int32_t spaceW, spaceH;  // the content calibration's (or, without one, the own) space
    float ratio;             // the content calibration's, else the content grid's view ratio
    int32_t limit, w, h;
  };
  const Case cases[] = {
      {5, true, true, 800, 600, 2.0f, 2048, 64, 48},        // map mode: the map's size
      {5, false, true, 800, 600, 2.0f, 2048, 800, 600},     // the content space
      {5, false, true, 0, 600, 2.0f, 2048, 64, 48},         // none: the map's size
      {5, false, false, 0, 0, 2.0f, 2048, 2048, 1024},      // the limit at the grid's ratio
      {5, false, false, 0, 0, 0.0f, 2048, 64, 48},          // no ratio: the map's size
      {0, false, true, 800, 600, 1.6f, 100, 640, 400},      // the limit, at least 640
      {2, false, true, 0, 0, 0.5f, 1000, 1000, 2000},       // the content calibration's ratio
      {0, false, true, 0, 0, std::nanf(""), 1000, 64, 48},  // an unusable ratio
      {0, false, false, 320, 200, 2.0f, 2048, 320, 200},    // the own content space
      {1, false, false, 0, 0, 2.0f, 2048, 64, 48},          // the own map's size
  };
  const int32_t keptLimit = lw::GlobalRuntimeOptions.MaxMultiPrjVCWidth;
  for (const Case& c : cases) {
    CLWIA_DxDisplay agent;
    lw::SLWCalibData own, content;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, 64, 48, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
    own.PrjBmp.desc = desc;
    own.MethDesc.tCorrGeom = c.geometry;
    own.MethDesc.fExtCalib = c.mapMode ? 0x100u : 0u;
    lw::SLWCalibData& spaced = c.withContent ? content : own;
    spaced.cntSpace3DConvert.cntSpaceW = c.spaceW;
    spaced.cntSpace3DConvert.cntSpaceH = c.spaceH;
    content.VCDef.viewRatio = c.ratio;
    agent.contentGrid.viewRatio = c.ratio;
    lw::GlobalRuntimeOptions.MaxMultiPrjVCWidth = c.limit;
    int32_t size[2] = {-1, -1};
    agent.WarpCanvasSize(c.withContent ? &content : nullptr, own, size);
    EXPECT_EQ(size[0], c.w) << "geometry " << c.geometry << " content " << c.withContent
                            << " space " << c.spaceW << " ratio " << c.ratio;
    EXPECT_EQ(size[1], c.h) << "geometry " << c.geometry << " content " << c.withContent
                            << " space " << c.spaceW << " ratio " << c.ratio;
  }
  lw::GlobalRuntimeOptions.MaxMultiPrjVCWidth = keptLimit;
}

}  // namespace
}  // namespace LWRunTimeEnvironement
