// The correction jobs an output builds from its calibration, on the GL device of an output window
// on the X server: the camera-map correction draws the content through the calibration's camera
// map and the canvas map of its warp grid (compared with the same maths on the CPU), a
// calibration of another size falls back to the plain path, and the direct-render request draws
// a lent texture through the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <epoxy/gl.h>
#include <opencv2/imgproc.hpp>

#include "core/agents/agent_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display_data_sets.h"
#include "core/output/dx_display_agent.h"
#include "core/output/dx_output_test_support.h"
#include "core/output/dx_render_context.h"
#include "core/output/gl_present_device.h"
#include "core/output/render_texture_upload.h"
#include "core/output/stand_in_device_test_support.h"
#include "platform/display/x_server_test_support.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

using output_testing::kWait;

constexpr int32_t kW = 160;  // display 1 of the fixture
constexpr int32_t kH = 120;

// The camera position each projector pixel sees: mirrored in x with a wave, inside the grid.
cv::Vec4f Camera(int x, int y, int w = kW, int h = kH) {
  const float cx = 0.88f - 0.76f * (x + 0.5f) / w + 0.01f * std::sin(y / 10.0f);
  const float cy = 0.12f + 0.76f * (y + 0.5f) / h;
  return cv::Vec4f(cx, cy, 1.0f, 0.0f);
}

// A four-point grid over the camera from low to high that shows the whole content.
void CornerGrid(lw::SLWWarpGrid* grid, float low = 0.1f, float high = 0.9f) {
  const float corners[4][4] = {
      {low, low, 0, 0}, {high, low, 1, 0}, {high, high, 1, 1}, {low, high, 0, 1}};
  grid->qPtCols = 4;
  grid->qPtRows = 1;
  for (const auto& c : corners) {
    lw::SLWGridEntry entry;
    lw::InitGridEntry(&entry);
    entry.Position = {c[0], -c[1], 0.0f};  // content units: y grows upwards
    entry.Texture = {c[2], c[3], 1.0f};
    ASSERT_EQ(grid->points.PushBack(entry), 1);
  }
}

// The display's calibration: a float camera map of width x height, the corner grid.
void CameraCalibration(lw::SLWCalibData* record, int32_t width, int32_t height,
                       int32_t displayId = 1) {
  const std::u16string name = displayId == 1 ? u"camera calibration" : u"camera calibration 0";
  std::copy(name.begin(), name.end(), record->name);
  record->timeStamp = 131000000000000000ull;  // a calibration made at some time
  record->PrjInfo.resID = displayId;
  record->PrjInfo.uidStr[0] = u'D';
  record->ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
  record->MethDesc.tCorrColor = 0;
  record->MethDesc.tCorrGeom = 0;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", width, height, lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0),
            1);
  ASSERT_EQ(lw::SLWImage::Create(&record->PrjBmp, &desc, 1), 1);
  auto* map = reinterpret_cast<float*>(lw::SLWImage::GetFirstPlane(&record->PrjBmp)->data);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const cv::Vec4f c = Camera(x, y, width, height);
      std::copy(&c[0], &c[0] + 4, map + (static_cast<size_t>(y) * width + x) * 4);
    }
  }
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "camera", 8, 8, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&record->CamBmp, &desc, 1), 1);
  ASSERT_NO_FATAL_FAILURE(CornerGrid(&record->VCDef));
}

cv::Mat Pattern() {
  cv::Mat content(kH, kW, CV_8UC4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      content.at<cv::Vec4b>(y, x) =
          cv::Vec4b(static_cast<uint8_t>(40 + 200 * x / kW), static_cast<uint8_t>(30 + 3 * y / 2),
                    static_cast<uint8_t>(128 + 100 * std::sin(x / 30.0 + y / 40.0)), 255);
    }
  }
  return content;
}

// The colour path of the job with its default factors, gamma 1 and a white blend: the black
// expansion and the 256-texel gamma lookup read with linear filtering.
float Tone(float c) {
  const float e = std::max(1.0627f * c - 0.0627f, 0.0f);
  const float u = (e + 0.00197f) * 256.0f - 0.5f;
  const int i = static_cast<int>(std::floor(u));
  const float f = u - static_cast<float>(i);
  const auto at = [](int k) { return static_cast<float>(std::clamp(k, 0, 255)) / 255.0f; };
  return std::min(at(i) * (1.0f - f) + at(i + 1) * f, 1.0f);
}

// What multiplies the toned content of output pixel (x, y) in channel k (0 blue): blend times
// mask.
using Factor = std::function<float(int x, int y, int k, cv::Vec2f s)>;

// Each pixel of frame (w x h) against the pattern drawn through the camera map and the grid on
// the CPU, times factor: within 2 code values. The grid spans the camera from low to low + span.
// The camera position output pixel (x, y) of a w x h output sees.
using CameraAt = std::function<cv::Vec4f(int x, int y, int w, int h)>;

void ExpectCorrected(const cv::Mat& pattern, const std::vector<uint32_t>& frame, float low = 0.1f,
                     float span = 0.8f, int w = kW, int h = kH, const Factor& factor = nullptr,
                     const CameraAt& camera = nullptr) {
  ASSERT_EQ(frame.size(), static_cast<size_t>(w * h));
  cv::Mat source, remapped;
  pattern.convertTo(source, CV_32FC4, 1.0 / 255.0);
  cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const cv::Vec4f c = camera ? camera(x, y, w, h) : Camera(x, y, w, h);
      // The content texture is placed half a texel further: content position p is texel p x size.
      mapX.at<float>(y, x) = (c[0] - low) / span * pattern.cols;
      mapY.at<float>(y, x) = (c[1] - low) / span * pattern.rows;
    }
  }
  cv::remap(source, remapped, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  int bad = 0, worst = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const cv::Vec4f e = remapped.at<cv::Vec4f>(y, x);
      const cv::Vec2f s(mapX.at<float>(y, x) / pattern.cols, mapY.at<float>(y, x) / pattern.rows);
      const uint32_t got = frame[static_cast<size_t>(y) * w + x];
      for (int k = 0; k < 3; ++k) {
        const float f = factor ? factor(x, y, k, s) : 1.0f;
        const int g = static_cast<int>((got >> (8 * k)) & 0xFF);
        const int d =
            std::abs(g - static_cast<int>(std::lround(std::min(Tone(e[k]) * f, 1.0f) * 255.0f)));
        worst = std::max(worst, d);
        if (d > 2 && ++bad <= 5) ADD_FAILURE() << "pixel " << x << ", " << y << " off by " << d;
      }
    }
  }
  EXPECT_EQ(bad, 0) << "worst difference " << worst;
  ::testing::Test::RecordProperty("worst_difference", worst);
}

std::vector<uint32_t> gFrame;  // the last presented back buffer, written on the agent thread
void KeepFrame(CLWIA_DxDisplay* agent) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (agent->device->RenderContext()->pDevice->ReadBackBuffer(&pixels, &w, &h) && w == kW) {
    gFrame = std::move(pixels);
  }
}

// The direct render the present hook makes once: the lent texture's pattern, result, error.
cv::Mat gLent;
std::atomic<int32_t> gDirect{0};
int32_t gDirectResult = -9;
int32_t gDirectError = -9;

// On the agent thread, with the output's context current: a texture of gLent is lent to the
// direct-render request, and the back buffer it drew is read back.
void DirectRenderAtPresent(CLWIA_DxDisplay* agent) {
  if (gDirect.exchange(0) != 1) return;
  lw::SLWDeviceTexture* texture =
      lw::SLWDeviceTexture::Create(kW, kH, lw::kD3DFmtA8R8G8B8, lw::kPoolDefault, 0);
  if (texture == nullptr || !texture->WriteRows(gLent.data, kW * 4)) return;
  SLWUMA_GUIDirectRenderRequest request{};
  request.agentId = agent->entityId;
  request.contentTexture = texture->glName();
  request.device = agent->device->DeviceHandle();
  gDirectResult = agent->DirectRender(&request);
  gDirectError = DirectRenderWord(request, kDirectRenderErrorOffset);
  int32_t w = 0, h = 0;
  agent->device->RenderContext()->pDevice->ReadBackBuffer(&gFrame, &w, &h);
  texture->Release();
}

class DxDisplayCorrectionTest : public output_testing::DxDisplayAgentTest {
 protected:
  void PlantCalibration(int32_t width, int32_t height, bool withMask = false,
                        const std::function<void(lw::SLWCalibData*)>& adjust = nullptr) {
    lw::SLWCalibData record;
    ASSERT_NO_FATAL_FAILURE(CameraCalibration(&record, width, height));
    if (adjust) {
      ASSERT_NO_FATAL_FAILURE(adjust(&record));
    }
    if (withMask) {
      ASSERT_EQ(lw::SLWMask::Init(&record.PrjMask, width, height, 0, 1), 1);
      record.PrjMask.state = 1;
    }
    ASSERT_EQ(lw::SLWCalibData::IsComplete(&record), 1)
        << lw::SLWImage::IsValid(&record.PrjBmp) << lw::SLWImage::IsValid(&record.CamBmp)
        << record.VCDef.points.count;
    ASSERT_EQ(compounds.Lock(true, owner.get(), kWait), 1);
    ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, &record), 0);
    CLWDataSet::UnlockAndNotify(owner.get(), &compounds, nullptr, false);
  }
  CLWIA_DxDisplay* MakeOutput() {
    lw::SetDxOutputDeviceMaker(nullptr);
    return MakeClaimingOutput(1, true);
  }
  // An output on display 1 with its camera-map calibration, its correction job built.
  void MakeCameraOutput(CLWIA_DxDisplay** output) {
    ASSERT_NO_FATAL_FAILURE(PlantCalibration(kW, kH));
    *output = MakeOutput();
    ASSERT_NE(*output, nullptr);
    int32_t rect[4];
    ASSERT_EQ(Send(*output, kAgentMsgClientRect, rect), 1);
    ASSERT_EQ((*output)->contentJob.tKind, 4) << "status " << (*output)->correctionStatus;
  }
  // The pattern as a content record's image, with the content parameters changed (live
  // content), written into data set by writer.
  void WritePattern(CLWDataSet* dataSet, CLWAgent* writer, const cv::Mat& pattern,
                    SLWDxContent* content) {
    lw::SLWImageDesc desc{};
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, kW, kH, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&content->image, &desc, 1), 1);
    std::memcpy(lw::SLWImage::GetFirstPlane(&content->image)->data, pattern.data, kW * kH * 4);
    content->fChanged |= kContentImageChanged | kContentParamsChanged;
    content->tSource = kContentSourcePlanes;
    Write(dataSet, writer, *content);
  }
  static void Write(CLWDataSet* dataSet, CLWAgent* writer, const SLWDxContent& content) {
    ASSERT_EQ(dataSet->Lock(true, writer, kWait), 1);
    ASSERT_EQ(dataSet->WriteLocked(writer, kChannelCalibStateA, &content), 1);
    CLWDataSet::UnlockAndNotify(writer, dataSet, nullptr, true);
  }
};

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
  cv::flip(pattern, mirrored, 1);
  gLent = mirrored;
  gFrame.clear();
  gDirect = 1;
  output->presentHook = &DirectRenderAtPresent;
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  EXPECT_EQ(gDirectResult, 1);
  EXPECT_EQ(gDirectError, 0);
  ASSERT_EQ(gFrame.size(), static_cast<size_t>(kW * kH));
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
  output->presentHook = &KeepFrame;
  gFrame.clear();
  const cv::Mat pattern = Pattern();
  SLWDxContent content;
  ASSERT_NO_FATAL_FAILURE(WritePattern(own, owner.get(), pattern, &content));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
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

TEST_F(DxDisplayCorrectionTest, ANewGridAndTheDisplaysBrightnessReachTheCameraMapJob) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  int32_t rect[4];
  output->presentHook = &KeepFrame;
  const cv::Mat pattern = Pattern();
  SLWDxContent content;
  content.fChanged = kContentGeometryChanged;
  content.fGeometry = kGeometryWarpGrid;
  ASSERT_NO_FATAL_FAILURE(CornerGrid(&content.grid, 0.05f, 0.95f));
  CLWDataSet* own = output->pOwnLink->pDataSet;
  ASSERT_NO_FATAL_FAILURE(WritePattern(own, owner.get(), pattern, &content));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ExpectCorrected(pattern, gFrame, 0.05f, 0.9f);

  // A grid with a point that is no number is refused: the previous grid stays drawn.
  content.fChanged = kContentGeometryChanged;
  content.grid.points[2].Position.X = NAN;
  ASSERT_NO_FATAL_FAILURE(Write(own, owner.get(), content));
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ExpectCorrected(pattern, gFrame, 0.05f, 0.9f);

  // The display's adjustment entry: brightness clamped to 0..1 (no number counts as 0).
  lw::SLWMaskLayerList entries;
  auto* entry = new lw::SLWMaskLayer();
  entry->displayId = 1;
  entry->changeBits = lw::kLayerChangedColor;
  const float colour[4] = {0.5f, 1.7f, NAN, 0.25f};
  std::copy(colour, colour + 4, entry->color);
  entries.PushBack(entry);
  ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
  ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCorrectionEntries, &entries), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  const float expected[4] = {0.5f, 1.0f, 0.0f, 0.25f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(output->contentJob.finalScale[i], expected[i]) << i;
  lw::FreeMaskLayerList(&entries);
}

// The display's adjustment entry, set up by fill, written into the output's data set.
void WriteEntry(CLWDataSet* dataSet, CLWAgent* writer,
                const std::function<void(lw::SLWMaskLayer*)>& fill) {
  lw::SLWMaskLayerList entries;
  auto* entry = new lw::SLWMaskLayer();
  entry->displayId = 1;
  fill(entry);
  entries.PushBack(entry);
  ASSERT_EQ(dataSet->Lock(true, writer, kWait), 1);
  EXPECT_EQ(dataSet->WriteLocked(writer, kChannelCorrectionEntries, &entries), 1);
  CLWDataSet::UnlockAndNotify(writer, dataSet, nullptr, true);
  lw::FreeMaskLayerList(&entries);
}

TEST_F(DxDisplayCorrectionTest, TheDisplaysEntryShowsItsCaptionAndItsColourMapImage) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  CLWDataSet* own = output->pOwnLink->pDataSet;
  int32_t rect[4];
  // The entry's value switches the caption on: its core name over its description.
  ASSERT_NO_FATAL_FAILURE(WriteEntry(own, owner.get(), [](lw::SLWMaskLayer* entry) {
    entry->changeBits = lw::kLayerChangedValue;
    entry->value = 1;
    std::strcpy(entry->coreName, "core A");
    const std::u16string desc = u"left projector";
    std::copy(desc.begin(), desc.end(), entry->descStr);
  }));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(output->overlayJob.tKind, lw::kOverlayCaption);
  EXPECT_EQ(std::u16string(output->overlayJob.spriteItems.data[0].text), u"core A\nleft projector");
  EXPECT_EQ(output->bOverlayInUse, 1);
  ASSERT_NO_FATAL_FAILURE(WriteEntry(own, owner.get(), [](lw::SLWMaskLayer* entry) {
    entry->changeBits = lw::kLayerChangedValue;
    entry->value = 0;
  }));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(output->overlayJob.tKind, 0);
  EXPECT_EQ(output->bOverlayInUse, 0);

  // The entry's colour-map image takes the first job's place; content waits until it is dropped.
  output->presentHook = &KeepFrame;
  gFrame.clear();
  ASSERT_NO_FATAL_FAILURE(WriteEntry(own, owner.get(), [](lw::SLWMaskLayer* entry) {
    entry->changeBits = lw::kLayerChangedImage;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "colour map", 16, 8, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&entry->image, &desc, 0), 1);
    auto* texels = reinterpret_cast<uint32_t*>(lw::SLWImage::GetFirstPlane(&entry->image)->data);
    std::fill(texels, texels + 16 * 8, 0xFF3060C0u);
  }));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(output->firstJob.tKind, 3);
  ASSERT_EQ(gFrame.size(), static_cast<size_t>(kW * kH));
  EXPECT_EQ(gFrame[(kH / 2) * kW + kW / 2] & 0xFFFFFFu, 0x3060C0u)
      << std::hex << gFrame[(kH / 2) * kW + kW / 2];
  SLWDxContent content;
  ASSERT_NO_FATAL_FAILURE(WritePattern(own, owner.get(), Pattern(), &content));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(output->firstJob.tKind, 3) << "the content waits";
  ASSERT_NO_FATAL_FAILURE(WriteEntry(own, owner.get(), [](lw::SLWMaskLayer* entry) {
    entry->changeBits = lw::kLayerChangedImage;
  }));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  EXPECT_EQ(output->firstJob.tKind, 0) << "an entry without an image drops it";
  ASSERT_NO_FATAL_FAILURE(WritePattern(own, owner.get(), Pattern(), &content));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(output->firstJob.tKind, 2);
}

TEST_F(DxDisplayCorrectionTest, APublishedFrameBecomesTheOwnSlotsPictureOnTheBoard) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  // A viewer follows display 1's content, so the board keeps a slot for it; the output claims it.
  SLWContentSelection follow;
  follow.operation = kContentSubscribe;
  follow.idContent = 77;
  follow.pAgent = owner.get();
  ASSERT_EQ(follow.vIds.PushBack(1), 1);
  ASSERT_EQ(board.Lock(true, owner.get(), kWait), 1);
  ASSERT_EQ(board.WriteLocked(owner.get(), kChannelContentSelection, &follow), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), &board, nullptr, false);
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
  // The picture, as the board's readers see it under its lock.
  // With mark, its first pixel is then overwritten.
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

std::atomic<uint32_t> gColourCentre{0};
// After each present: the centre texel of the camera-map job's colour image.
void ReadColourImage(CLWIA_DxDisplay* agent) {
  lw::SLWImage image;
  if (lw::ReadRenderTexture(&image, agent->device->RenderContext(), agent->contentJob.Texture(8)) ==
          1 &&
      image.desc.tImage == lw::LW_PF_BGRA32) {
    uint32_t texel = 0;
    std::memcpy(&texel,
                lw::SLWImage::GetFirstPlane(&image)->data +
                    static_cast<size_t>(image.desc.Height / 2) * image.desc.BytPerLn +
                    (image.desc.Width / 2) * 4,
                4);
    gColourCentre = texel;
  }
}

// A display compound of display 1: the member's calibration and the compound's, whose content
// comes through a display data set of the compound.
class DxDisplayCompoundTest : public DxDisplayCorrectionTest {
 protected:
  void TearDown() override {
    StopOutputs([this] {
      CLWDataSet* removed = nullptr;
      int error = 0;
      runtime.dataSetRegistry.RemoveByName("COMPOUND_7", &removed, kWait, &error);
    });
  }
  // Compound 7, complete, fed by the source data set, over the corner grid.
  void CompoundRecord(lw::SLWCalibData* compound) {
    const std::u16string name = u"compound 7";
    std::copy(name.begin(), name.end(), compound->name);
    compound->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;
    compound->compoundID = 7;
    compound->uidCompoundDS = source.entityId;
    ASSERT_NO_FATAL_FAILURE(CornerGrid(&compound->VCDef));
  }
  // The first calibration (the member) leaves the list; the output has let its source go.
  void RemoveMember(CLWIA_DxDisplay* output) {
    const int32_t index = 0;
    ASSERT_EQ(compounds.Lock(true, owner.get(), kWait), 1);
    ASSERT_EQ(compounds.WriteLocked(owner.get(), kChannelRemoveCalibEntry, &index), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), &compounds, nullptr, true);
    int32_t rect[4];
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
    EXPECT_EQ(output->pSourceLink, nullptr);
  }
  void PlantCompound() {
    ASSERT_NO_FATAL_FAILURE(AddDataSet(&source, "COMPOUND_7"));
    lw::SLWCalibData member;
    ASSERT_NO_FATAL_FAILURE(CameraCalibration(&member, kW, kH));
    member.MethDesc.fExtCalib = lw::kExtCalibCompoundMember;
    member.compoundID = 7;
    lw::SLWCalibData compound;
    ASSERT_NO_FATAL_FAILURE(CompoundRecord(&compound));
    // The member's node: two grey colour maps and its measured brightness.
    auto* node = new lw::SLWCalibDisplayNode();
    node->srcPrjInfo.resID = 1;
    const float bright[4] = {0.8f, 1.5f, 0.6f, 2.0f};
    std::copy(bright, bright + 4, node->measuredPrimColor);
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "colour maps", 8, 8, lw::LW_PF_BGRA32, 2, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&node->calibBMP, &desc, 0), 1);
    for (int32_t plane = 0; plane < 2; ++plane) {
      std::memset(lw::SLWImage::GetPlane(&node->calibBMP, plane)->data, 0xC0, desc.BytPerBm);
    }
    compound.ScatterCalib.PushBack(node);
    ASSERT_EQ(compounds.Lock(true, owner.get(), kWait), 1);
    ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, &member), 0);
    ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, &compound), 0);
    CLWDataSet::UnlockAndNotify(owner.get(), &compounds, nullptr, false);
  }
  CLWIA_DxDisplay* MakeCompoundOutput() {
    lw::SetDxOutputDeviceMaker(nullptr);
    return MakeClaimingOutput(1, true, 3);  // the display compound's content
  }
  CLWDS_DxDisplay source;
};

TEST_F(DxDisplayCompoundTest, WithFillWorkersTheOutputRegistersItsExchangeSlotWithTheSource) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  lw::SetDxOutputDeviceMaker(nullptr);
  CLWIA_DxDisplay* output = MakeClaimingOutput(1, true, 3, 0, 1);  // with a texture-fill worker
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_NE(output->pSourceLink, nullptr);
  ASSERT_EQ(output->device->RenderContext()->bFillWorkers, 1);
  ASSERT_EQ(source.vAgents.count, 1) << "registered with its frame event and slot";
  EXPECT_EQ(source.vAgents.data[0], output);
  // The compound leaves the list: the registration goes with the link.
  ASSERT_NO_FATAL_FAILURE(RemoveMember(output));
  EXPECT_EQ(source.vAgents.count, 0);
}

TEST_F(DxDisplayCompoundTest, TheCompoundsContentSourceIsLinkedAndItsColourMapsMadeTheColourImage) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  CLWIA_DxDisplay* output = MakeCompoundOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(output->idSource, source.entityId);
  ASSERT_NE(output->pSourceLink, nullptr);
  EXPECT_EQ(source.vAgents.count, 0) << "without texture filling the registration is refused";
  ASSERT_EQ(output->contentJob.tKind, 4) << "status " << output->correctionStatus;
  const lw::SLWRenderTexture* colour = output->contentJob.Texture(8);
  ASSERT_NE(colour->texture, nullptr);
  EXPECT_EQ(colour->texture->width(), 8) << "the node's colour map through the blend curve";
  const float expected[4] = {0.8f, 1.0f, 0.6f, 2.0f};  // measured brightness, three clamped
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(output->contentJob.finalScale[i], expected[i]);

  // The display's colour-map mask darkens the colour image it is drawn from.
  output->presentHook = &ReadColourImage;
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  const uint32_t before = gColourCentre.load();
  lw::SLWMaskLayerList entries;
  auto* entry = new lw::SLWMaskLayer();
  entry->displayId = 1;
  entry->changeBits = lw::kLayerChangedMask;
  lw::SLWImageDesc maskDesc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&maskDesc, "mask", 16, 16, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&entry->mask.MaskBmp, &maskDesc, 0), 1);
  std::memset(lw::SLWImage::GetFirstPlane(&entry->mask.MaskBmp)->data, 0x80, maskDesc.BytPerBm);
  entries.PushBack(entry);
  CLWDataSet* own = output->pOwnLink->pDataSet;
  ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
  ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCorrectionEntries, &entries), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  lw::FreeMaskLayerList(&entries);
  ASSERT_NE(output->calibCopy, nullptr);
  EXPECT_EQ(output->calibCopy->PrjCalibMask.MaskBmp.desc.tImage, lw::LW_PF_FLOAT_RGB);
  EXPECT_EQ(output->calibCopy->PrjCalibMask.MaskBmp.desc.Width, 8) << "the colour map's size";
  EXPECT_LT(gColourCentre.load() & 0xFF, before & 0xFF) << std::hex << before;

  // The compound leaves the list: the content source goes with it.
  ASSERT_NO_FATAL_FAILURE(RemoveMember(output));
  EXPECT_EQ(output->idSource, -1);
}

// The blend curve of the colour image's pass on an 8-bit grey value: pivot, log-exponent and
// gamma of the content geometry (curve[1..3]), as an 8-bit value.
int Curve(uint8_t grey, const float* curve) {
  const float c = static_cast<float>(grey) / 255.0f, p = curve[1], e = std::exp(curve[2]);
  const float v =
      c < 0.5f ? p * std::pow(2.0f * c, e) : 1.0f - (1.0f - p) * std::pow(2.0f * (1.0f - c), e);
  return static_cast<int>(std::lround(std::pow(std::max(v, 0.0f), curve[3]) * 255.0f));
}

// Two 8 x 8 colour-map planes of one grey value.
void GreyMaps(lw::SLWImage* maps, uint8_t grey) {
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "colour maps", 8, 8, lw::LW_PF_BGRA32, 2, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(maps, &desc, 0), 1);
  for (int32_t plane = 0; plane < 2; ++plane) {
    std::memset(lw::SLWImage::GetPlane(maps, plane)->data, grey, desc.BytPerBm);
  }
}

// At a present: the output in external mode; new colour maps in its calibration copy and their
// re-render asked for, which external mode only marks pending; then a direct render, which
// carries it out first. The colour image's centre before and after the direct render.
std::atomic<int32_t> gPendingCurve{0};
uint32_t gPendingCentre[2] = {};
int32_t gPendingWords[2] = {};
void ColourCurveThroughTheDirectRender(CLWIA_DxDisplay* agent) {
  if (gPendingCurve.exchange(0) != 1) return;
  agent->bOwnWindow = 0;
  lw::SLWCalibDisplayNode* node = agent->calibCopy->ScatterCalib.head;
  for (int32_t plane = 0; plane < 2; ++plane) {
    std::memset(lw::SLWImage::GetPlane(&node->calibBMP, plane)->data, 0x40,
                node->calibBMP.desc.BytPerBm);
  }
  lw::SLWRenderJob& job = agent->contentJob;
  agent->RenderColourCurveImage(job.Texture(8), job.Texture(10), agent->contentGeometry, &job, 1);
  gPendingWords[0] = agent->colourCurvePending;
  ReadColourImage(agent);
  gPendingCentre[0] = gColourCentre;
  gLent = Pattern();
  gDirect = 1;
  DirectRenderAtPresent(agent);
  gPendingWords[1] = agent->colourCurvePending;
  ReadColourImage(agent);
  gPendingCentre[1] = gColourCentre;
  agent->bOwnWindow = 1;
}

TEST_F(DxDisplayCompoundTest, TheContentRecordsCurveAndColourMapsRedrawTheColourImage) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  CLWIA_DxDisplay* output = MakeCompoundOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(output->contentJob.tKind, 4) << "status " << output->correctionStatus;
  output->presentHook = &ReadColourImage;
  CLWDataSet* own = output->pOwnLink->pDataSet;
  const auto centre = [&](const SLWDxContent& content) {
    gColourCentre = 0;
    Write(own, owner.get(), content);
    EXPECT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
    EXPECT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
    return static_cast<int>(gColourCentre.load() & 0xFF);
  };
  // A new geometry record: the colour maps (0xC0) drawn through its curve.
  SLWDxContent content;
  content.fChanged = kContentGeometryChanged;
  content.fGeometry = kGeometryRecord;
  const float curve[4] = {0.0f, 0.3f, 0.5f, 1.0f};
  std::copy(curve, curve + 4, content.geometry);
  EXPECT_NEAR(centre(content), Curve(0xC0, curve), 1);
  // New colour maps through the same curve.
  content.fChanged = kContentGeometryChanged;
  content.fGeometry = kGeometryColourMaps;
  ASSERT_NO_FATAL_FAILURE(GreyMaps(&content.image, 0x60));
  EXPECT_NEAR(centre(content), Curve(0x60, curve), 1);
  // One plane is not a pair of colour maps: the image stays.
  content.fChanged = kContentGeometryChanged;
  lw::SLWImage::Reset(&content.image);
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "one map", 8, 8, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&content.image, &desc, 0), 1);
  std::memset(lw::SLWImage::GetFirstPlane(&content.image)->data, 0xFF, desc.BytPerBm);
  EXPECT_NEAR(centre(content), Curve(0x60, curve), 1);

  // In external mode the re-render waits for the next direct render, which carries it out.
  gPendingCurve = 1;
  output->presentHook = &ColourCurveThroughTheDirectRender;
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  ASSERT_EQ(gPendingCurve.load(), 0) << "no frame was presented";
  EXPECT_EQ(gPendingWords[0], 1);
  EXPECT_NEAR(static_cast<int>(gPendingCentre[0] & 0xFF), Curve(0x60, curve), 1)
      << "nothing drawn in external mode";
  EXPECT_EQ(gDirectResult, 1);
  EXPECT_EQ(gDirectError, 0);
  EXPECT_EQ(gPendingWords[1], 0);
  EXPECT_NEAR(static_cast<int>(gPendingCentre[1] & 0xFF), Curve(0x40, curve), 1);
}

TEST_F(DxDisplayCompoundTest, ASuperCompoundTakesTheDisplaysColourMapPairsFromItsDisplayCompound) {
  ASSERT_NO_FATAL_FAILURE(AddDataSet(&source, "COMPOUND_7"));
  lw::SLWCalibData member, display, super;
  ASSERT_NO_FATAL_FAILURE(CameraCalibration(&member, kW, kH));
  member.MethDesc.fExtCalib = lw::kExtCalibCompoundMember;
  member.compoundID = 7;
  member.superCompoundID = 9;
  ASSERT_NO_FATAL_FAILURE(CompoundRecord(&display));
  display.superCompoundID = 9;
  // The display's node in its display compound: two pairs of colour maps and both brightness
  // sets; the super compound's second set is the one it takes.
  auto* node = new lw::SLWCalibDisplayNode();
  node->srcPrjInfo.resID = 1;
  const float measured[4] = {0.8f, 0.9f, 1.0f, 1.0f}, second[4] = {0.5f, 1.6f, 0.7f, 3.0f};
  std::copy(measured, measured + 4, node->measuredPrimColor);
  std::copy(second, second + 4, node->primColor);
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "colour maps", 8, 8, lw::LW_PF_BGRA32, 4, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&node->calibBMP, &desc, 0), 1);
  for (int32_t plane = 0; plane < 4; ++plane) {
    std::memset(lw::SLWImage::GetPlane(&node->calibBMP, plane)->data, plane < 2 ? 0x60 : 0xA0,
                desc.BytPerBm);
  }
  display.ScatterCalib.PushBack(node);
  const std::u16string name = u"super compound 9";
  std::copy(name.begin(), name.end(), super.name);
  super.MethDesc.fExtCalib = lw::kExtCalibSuperCompound | lw::kExtCalibCompleteCompound;
  super.superCompoundID = 9;
  super.uidCompoundDS = source.entityId;
  ASSERT_NO_FATAL_FAILURE(CornerGrid(&super.VCDef));
  ASSERT_EQ(compounds.Lock(true, owner.get(), kWait), 1);
  for (lw::SLWCalibData* record : {&member, &display, &super}) {
    ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, record), 0);
  }
  CLWDataSet::UnlockAndNotify(owner.get(), &compounds, nullptr, false);
  lw::SetDxOutputDeviceMaker(nullptr);
  CLWIA_DxDisplay* output = MakeClaimingOutput(1, true, 4);  // the super compound's content
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(output->contentJob.tKind, 4) << "status " << output->correctionStatus;
  const float expected[4] = {0.5f, 1.0f, 0.7f, 3.0f};  // the second set, three clamped
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(output->contentJob.finalScale[i], expected[i]) << i;
  ASSERT_NE(output->calibCopy->ScatterCalib.head, nullptr);
  EXPECT_EQ(lw::SLWImage::PlaneCount(&output->calibCopy->ScatterCalib.head->calibBMP), 4)
      << "both pairs";
  output->presentHook = &ReadColourImage;
  gColourCentre = 0;
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  EXPECT_NEAR(static_cast<int>(gColourCentre.load() & 0xFF), Curve(0x60, SLWDxContent().geometry),
              1)
      << "the first pair's colour map through the curve";
}

// The compound over two monitors of an X server of the test's own: display 0 at (0, 0) of
// 200 x 150 and display 1 at (200, 0) of 160 x 120, each output through its own camera map, the
// compound's colour-map blend and its content mask.
class DxDisplayTwoMonitorTest : public DxDisplayCompoundTest {
 protected:
  static constexpr int32_t kW0 = 200, kH0 = 150;
  void SetUp() override {
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    const char* shared = std::getenv("DISPLAY");
    if (shared != nullptr) sharedDisplay = shared;
    ::setenv("DISPLAY", server.name().c_str(), 1);
    DxDisplayCompoundTest::SetUp();
  }
  void TearDown() override {
    DxDisplayCompoundTest::TearDown();
    if (!sharedDisplay.empty()) ::setenv("DISPLAY", sharedDisplay.c_str(), 1);
  }
  std::string sharedDisplay;
  // The blend ramp of display id's colour map, falling from 1 at the left to 0.4 at the right.
  static uint8_t Ramp(int x, int w) { return static_cast<uint8_t>(255 - 153 * x / (w - 1)); }
  // The blend curve of the default content geometry (pivot 0.5, log-exponent 0.2, gamma 0.5),
  // drawn into an 8-bit image.
  static float Blend(int x, int w) {
    const float c = static_cast<float>(Ramp(x, w)) / 255.0f, e = std::exp(0.2f);
    const float v =
        c < 0.5f ? 0.5f * std::pow(2.0f * c, e) : 1.0f - 0.5f * std::pow(2.0f * (1.0f - c), e);
    return std::round(std::pow(std::max(v, 0.0f), 0.5f) * 255.0f) / 255.0f;
  }
  // The mask in content space: full on top, half at the bottom.
  static float Mask(float t) { return (255.0f - 127.0f * std::clamp(t, 0.0f, 1.0f)) / 255.0f; }
  void AddNode(lw::SLWCalibData* compound, int32_t displayId, int32_t w, int32_t h) {
    auto* node = new lw::SLWCalibDisplayNode();
    node->srcPrjInfo.resID = displayId;
    const float bright[4] = {1.0f, 0.9f, 0.8f, 1.0f};
    std::copy(bright, bright + 4, node->measuredPrimColor);
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "colour maps", w, h, lw::LW_PF_BGRA32, 2, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&node->calibBMP, &desc, 0), 1);
    for (int32_t plane = 0; plane < 2; ++plane) {
      uint8_t* p = lw::SLWImage::GetPlane(&node->calibBMP, plane)->data;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) std::memset(p + (y * w + x) * 4, Ramp(x, w), 4);
      }
    }
    compound->ScatterCalib.PushBack(node);
  }
  void PlantTwoDisplays() {
    ASSERT_NO_FATAL_FAILURE(AddDataSet(&source, "COMPOUND_7"));
    lw::SLWCalibData members[2];
    ASSERT_NO_FATAL_FAILURE(CameraCalibration(&members[0], kW0, kH0, 0));
    ASSERT_NO_FATAL_FAILURE(CameraCalibration(&members[1], kW, kH, 1));
    lw::SLWCalibData compound;
    ASSERT_NO_FATAL_FAILURE(CompoundRecord(&compound));
    ASSERT_NO_FATAL_FAILURE(AddNode(&compound, 0, kW0, kH0));
    ASSERT_NO_FATAL_FAILURE(AddNode(&compound, 1, kW, kH));
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "mask", 64, 64, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&compound.PrjMask.MaskBmp, &desc, 0), 1);
    uint8_t* mask = lw::SLWImage::GetFirstPlane(&compound.PrjMask.MaskBmp)->data;
    for (int y = 0; y < 64; ++y) {
      std::memset(mask + y * desc.BytPerLn,
                  static_cast<int>(std::lround(Mask((y + 0.5f) / 64) * 255)), 64);
    }
    compound.PrjMask.state = 1;
    ASSERT_EQ(compounds.Lock(true, owner.get(), kWait), 1);
    for (lw::SLWCalibData& member : members) {
      member.MethDesc.fExtCalib = lw::kExtCalibCompoundMember;
      member.compoundID = 7;
      ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, &member), 0);
    }
    ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, &compound), 0);
    CLWDataSet::UnlockAndNotify(owner.get(), &compounds, nullptr, false);
  }
  CLWIA_DxDisplay* MakeOn(int32_t displayId) {
    lw::SetDxOutputDeviceMaker(nullptr);
    return MakeClaimingOutput(displayId, true, 3);
  }
  // What the server shows in the rectangle, once its centre pixel is no longer black (5 s).
  std::vector<uint32_t> Shown(Display* d, int x0, int y0, int w, int h) {
    const uint64_t deadline = lwos::GetTickCount64() + 5000;
    std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
    do {
      XSync(d, False);
      XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, w, h, AllPlanes, ZPixmap);
      if (image == nullptr) break;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          pixels[y * w + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
        }
      }
      XDestroyImage(image);
    } while (pixels[(h / 2) * w + w / 2] == 0 && lwos::GetTickCount64() < deadline);
    return pixels;
  }
  lwos::display::test::OwnXServer server{"360x150x24"};
};

TEST_F(DxDisplayTwoMonitorTest, AnImageWrittenIntoTheCompoundAppearsOnBothMonitorsAsTheCpuSays) {
  ASSERT_NO_FATAL_FAILURE(PlantTwoDisplays());
  CLWIA_DxDisplay* outputs[2] = {MakeOn(0), MakeOn(1)};
  int32_t rect[4];
  for (CLWIA_DxDisplay* output : outputs) {
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
    ASSERT_EQ(output->contentJob.tKind, 4) << "status " << output->correctionStatus;
    EXPECT_EQ(output->idSource, source.entityId);
  }
  // The compound's content, written by an agent other than the data set's owner.
  const cv::Mat pattern = Pattern();
  SLWDxContent content;
  ASSERT_NO_FATAL_FAILURE(WritePattern(&source, scheduler.get(), pattern, &content));
  for (CLWIA_DxDisplay* output : outputs) ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);

  Display* d = XOpenDisplay(server.name().c_str());
  ASSERT_NE(d, nullptr);
  const int32_t sizes[2][2] = {{kW0, kH0}, {kW, kH}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const int w = sizes[i][0], h = sizes[i][1];
    const float bright[3] = {0.8f, 0.9f, 1.0f};  // blue, green, red
    ExpectCorrected(
        pattern, Shown(d, i == 0 ? 0 : kW0, 0, w, h), 0.1f, 0.8f, w, h,
        [&](int x, int, int k, cv::Vec2f s) { return Blend(x, w) * bright[k] * Mask(s[1]); });
  }
  XCloseDisplay(d);
}

// What the present threads show, read by the hook at their swap: per frame, the output's width
// and the probe pixel (a quarter across, half down) as 0xAARRGGBB.
std::mutex gSwapMutex;
std::condition_variable gSwapped;
std::vector<std::pair<int32_t, uint32_t>> gSwaps;
void ReadAtSwap(int32_t width, int32_t height) {
  uint32_t pixel = 0;
  glReadBuffer(GL_BACK);
  glReadPixels(width / 4, height - 1 - height / 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
  std::lock_guard<std::mutex> hold(gSwapMutex);
  gSwaps.emplace_back(width, pixel);
  gSwapped.notify_all();
}

// The grey of numbered frame n, and what the correction of a w x h display makes of it at the
// probe pixel in channel k (0 blue).
uint8_t FrameGrey(int n) {
  return static_cast<uint8_t>(20 + 12 * n);
}

TEST_F(DxDisplayTwoMonitorTest, NumberedFramesThroughTheSlotsArePresentedOnceAndInOrder) {
  ASSERT_NO_FATAL_FAILURE(PlantTwoDisplays());
  lw::SetDxOutputDeviceMaker(nullptr);
  CLWIA_DxDisplay* outputs[2] = {};
  for (int32_t display = 0; display < 2; ++display) {
    CLWIAP_DxDisplay p;
    Request(&p, lw::kViewClaimDisplay, lw::kShowVisible, display);
    p.view.iWords[4] = 3;                     // the display compound's content
    p.view.iWords[5] = display == 0 ? 1 : 0;  // display 0 is the content clock
    p.dxParam.qPresentThreadBuffer = 2;
    p.dxParam.qTexFillThreads = 1;
    int32_t id = -2;
    int error = -1;
    ASSERT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
    if (scheduler->LoadActivity() != kActivityActive) {
      ASSERT_EQ(ActivateWait(scheduler.get(), AM_ACTIVATE_WAIT), 1);
    }
    outputs[display] = Output(id);
    ASSERT_NE(outputs[display], nullptr);
    int32_t rect[4];
    ASSERT_EQ(Send(outputs[display], kAgentMsgClientRect, rect), 1);
    ASSERT_EQ(outputs[display]->device->RenderContext()->bPresentThread, 1);
    ASSERT_EQ(outputs[display]->contentJob.tKind, 4)
        << "status " << outputs[display]->correctionStatus;
  }
  ASSERT_EQ(source.vAgents.count, 2) << "both outputs registered their slots";
  CLWDataSet* clock = outputs[0]->pTimeSyncLink->pDataSet;
  const int32_t sizes[2][2] = {{kW0, kH0}, {kW, kH}};
  // The number a probe pixel of display i shows: the frame whose corrected grey matches within
  // 2 code values in every channel, else 0.
  const auto number = [&](int i, uint32_t pixel) {
    const int w = sizes[i][0], h = sizes[i][1], x = w / 4, y = h / 2;
    const float bright[3] = {0.8f, 0.9f, 1.0f};
    const float s = (Camera(x, y, w, h)[1] - 0.1f) / 0.8f;
    for (int n = 1; n <= 15; ++n) {
      bool all = true;
      for (int k = 0; k < 3; ++k) {
        const float f = Blend(x, w) * bright[k] * Mask(s);
        const int e =
            static_cast<int>(std::lround(std::min(Tone(FrameGrey(n) / 255.0f) * f, 1.0f) * 255.0f));
        all = all && std::abs(static_cast<int>((pixel >> (8 * k)) & 0xFF) - e) <= 2;
      }
      if (all) return n;
    }
    return 0;
  };
  // The frames each display presented, by number; black frames before the first are skipped.
  const auto presented = [&](int i) {
    std::vector<int> numbers;
    std::lock_guard<std::mutex> hold(gSwapMutex);
    for (const auto& [width, pixel] : gSwaps) {
      if (width != sizes[i][0] || (numbers.empty() && (pixel & 0xFFFFFFu) == 0)) continue;
      numbers.push_back(number(i, pixel));
    }
    return numbers;
  };
  lw::SetGlPresentHook(&ReadAtSwap);
  constexpr int kFrames = 12;
  std::vector<int64_t> ticks;
  std::thread producer([&] {
    CLWAgent* writer = scheduler.get();
    for (int n = 1; n <= kFrames; ++n) {
      // At most the benchmark's 20 frames a second.
      const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
      ASSERT_EQ(source.Lock(true, writer, kWait), 1);
      DisplayWordArray* targets = nullptr;
      SLWDxContent* layer = nullptr;
      ASSERT_EQ(source.ReadLocked(writer, kChannelRenderTargetsAddress, &targets), 1);
      ASSERT_EQ(source.ReadLocked(writer, kChannelCalibStateAEdit, &layer), 1);
      // Each slot's texture filled with the frame's grey, in rows of the texture's format.
      for (int32_t i = 0; i < targets->count; ++i) {
        auto* slot = static_cast<lw::SLWContentExchangeSlot*>(targets->data[i]);
        int32_t pitch = 0, tImage = -1, rect[4] = {};
        uint8_t* bits = nullptr;
        ASSERT_EQ(lw::SLWContentExchangeSlot::BeginFill(slot, &pitch, &bits, &tImage, rect,
                                                        writer->entityId, kWait),
                  1);
        ASSERT_EQ(tImage, lw::LW_PF_BGRA32);
        for (int32_t y = 0; y < rect[3]; ++y) {
          std::memset(bits + static_cast<ptrdiff_t>(y) * pitch, FrameGrey(n),
                      static_cast<size_t>(rect[2]) * 4);
        }
        ASSERT_EQ(lw::SLWContentExchangeSlot::EndFill(writer->entityId, slot, n, 0), 1);
      }
      // The first frame also starts live content (continuous refresh).
      layer->fChanged =
          n == 1 ? kContentImageChanged | kContentParamsChanged : kContentImageChanged;
      layer->tSource = kContentSourcePlanes;
      layer->bDelivered = 1;
      CLWDataSet::UnlockAndNotify(writer, &source, nullptr, true);
      // Frame n is shown on both displays before the next follows.
      std::unique_lock<std::mutex> hold(gSwapMutex);
      const bool shown = gSwapped.wait_for(hold, std::chrono::seconds(10), [&] {
        hold.unlock();
        const bool both = !presented(0).empty() && presented(0).back() == n &&
                          !presented(1).empty() && presented(1).back() == n;
        hold.lock();
        return both;
      });
      hold.unlock();
      ASSERT_TRUE(shown) << "frame " << n;
      // The clock's tick of the frame: written before the frame was handed to the present
      // thread, or by its retry, which a round trip waits for.
      ASSERT_EQ(Sync(outputs[0]), 1);
      int64_t tick = 0;
      ASSERT_EQ(clock->Lock(false, owner.get(), kWait), 1);
      EXPECT_EQ(clock->ReadLocked(owner.get(), kChannelContentTime, &tick), 1);
      CLWDataSet::UnlockAndNotify(owner.get(), clock, nullptr, false);
      ticks.push_back(tick);
      std::this_thread::sleep_until(due);
    }
  });
  producer.join();
  lw::SetGlPresentHook(nullptr);
  std::vector<int> expected(kFrames);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(presented(0), expected) << "each frame once, in order";
  EXPECT_EQ(presented(1), expected);
  ASSERT_EQ(ticks.size(), static_cast<size_t>(kFrames));
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]) << i;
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
  output->presentHook = &KeepFrame;
  gFrame.clear();
  const cv::Mat pattern = Pattern();
  ASSERT_NO_FATAL_FAILURE(WritePattern(own, owner.get(), pattern, &frame));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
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
  // The render options' warp-map form, taken up by the next selection (another calibration id).
  output->renderOptions = 0x08;
  SLWDxContent content;
  content.fChanged = kContentGeometryChanged;
  content.fGeometry = kGeometryCalibId;
  content.calibId = 9;
  CLWDataSet* own = output->pOwnLink->pDataSet;
  ASSERT_NO_FATAL_FAILURE(Write(own, owner.get(), content));
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(output->contentJob.tKind, 5) << "status " << output->correctionStatus;
  ASSERT_EQ(Send(output, kAgentMsgContentInfo, &info), 1);
  EXPECT_EQ(info.bCoverageValid, 1);
  EXPECT_EQ(info.coverage[6], static_cast<float>(kW * kH)) << "every map point is valid";
  // The warp map holds the content position each output pixel shows: the camera map composed
  // with the content grid's canvas map.
  output->presentHook = &KeepFrame;
  gFrame.clear();
  const cv::Mat pattern = Pattern();
  SLWDxContent frame;
  ASSERT_NO_FATAL_FAILURE(WritePattern(own, owner.get(), pattern, &frame));
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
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

}  // namespace
}  // namespace LWRunTimeEnvironement
