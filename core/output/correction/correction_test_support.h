#pragma once
// The fixtures of the correction tests, on the GL device of an output window on the X server: a
// display's camera-map calibration, a content pattern, the same correction on the CPU (OpenCV's
// remap through the same maps, times blend and mask), the present hooks that read frames back on
// the agent thread, and outputs of one display, of a display compound and of a compound over two
// monitors of an X server of the test's own. Include after GoogleTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/agents/agent_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_output_test_support.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "platform/display/x_server_test_support.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement::correction_testing {

using output_testing::kWait;

constexpr int32_t kW = 160;  // display 1 of the fixture
constexpr int32_t kH = 120;

// The camera position each projector pixel sees: mirrored in x with a wave, inside the grid.
inline cv::Vec4f Camera(int x, int y, int w = kW, int h = kH) {
  const float cx = 0.88f - 0.76f * (x + 0.5f) / w + 0.01f * std::sin(y / 10.0f);
  const float cy = 0.12f + 0.76f * (y + 0.5f) / h;
  return cv::Vec4f(cx, cy, 1.0f, 0.0f);
}

// A four-point grid over the camera from low to high that shows the whole content, in the
// positions a calibration gives it (the camera's 0..1 centred on 0, y up).
inline void CornerGrid(lw::SLWWarpGrid* grid, float low = 0.1f, float high = 0.9f) {
  const float corners[4][4] = {
      {low, low, 0, 0}, {high, low, 1, 0}, {high, high, 1, 1}, {low, high, 0, 1}};
  grid->qPtCols = 4;
  grid->qPtRows = 1;
  for (const auto& c : corners) {
    lw::SLWGridEntry entry;
    lw::InitGridEntry(&entry);
    entry.Position = {c[0] - 0.5f, 0.5f - c[1], 0.0f};  // centred, y grows upwards
    entry.Texture = {c[2], c[3], 1.0f};
    ASSERT_EQ(grid->points.PushBack(entry), 1);
  }
}

// The display's calibration: a float camera map of width x height, the corner grid.
inline void CameraCalibration(lw::SLWCalibData* record, int32_t width, int32_t height,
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

inline cv::Mat Pattern() {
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
// expansion (unless expand is false, as in the bicubic program) and the 256-texel gamma lookup
// read with linear filtering.
inline float Tone(float c, bool expand = true) {
  const float e = expand ? std::max(1.0627f * c - 0.0627f, 0.0f) : c;
  const float u = (e + 0.00197f) * 256.0f - 0.5f;
  const int i = static_cast<int>(std::floor(u));
  const float f = u - static_cast<float>(i);
  const auto at = [](int k) { return static_cast<float>(std::clamp(k, 0, 255)) / 255.0f; };
  return std::min(at(i) * (1.0f - f) + at(i + 1) * f, 1.0f);
}

// What multiplies the toned content of output pixel (x, y) in channel k (0 blue): blend times
// mask.
using Factor = std::function<float(int x, int y, int k, cv::Vec2f s)>;

// The camera position output pixel (x, y) of a w x h output sees.
using CameraAt = std::function<cv::Vec4f(int x, int y, int w, int h)>;

// Each pixel of frame (w x h) against the pattern drawn through the camera map (camera, else the
// fixture's) and the grid on the CPU, times factor: within 2 code values. The grid spans the
// camera from low to low + span; expand: the program's black expansion.
inline void ExpectCorrected(const cv::Mat& pattern, const std::vector<uint32_t>& frame,
                            float low = 0.1f, float span = 0.8f, int w = kW, int h = kH,
                            const Factor& factor = nullptr, const CameraAt& camera = nullptr,
                            bool expand = true) {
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
        const int d = std::abs(
            g - static_cast<int>(std::lround(std::min(Tone(e[k], expand) * f, 1.0f) * 255.0f)));
        worst = std::max(worst, d);
        if (d > 2 && ++bad <= 5) ADD_FAILURE() << "pixel " << x << ", " << y << " off by " << d;
      }
    }
  }
  EXPECT_EQ(bad, 0) << "worst difference " << worst;
  ::testing::Test::RecordProperty("worst_difference", worst);
}

inline std::vector<uint32_t> gFrame;  // the last presented back buffer, written on the agent thread
inline void KeepFrame(CLWIA_DxDisplay* agent) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (agent->device->RenderContext()->pDevice->ReadBackBuffer(&pixels, &w, &h) && w == kW) {
    gFrame = std::move(pixels);
  }
}

// The direct render the present hook makes once: the lent texture's pattern, result, error.
inline cv::Mat gLent;
inline std::atomic<int32_t> gDirect{0};
inline int32_t gDirectResult = -9;
inline int32_t gDirectError = -9;

// On the agent thread, with the output's context current: a texture of gLent is lent to the
// direct-render request, and the back buffer it drew is read back.
inline void DirectRenderAtPresent(CLWIA_DxDisplay* agent) {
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
  // The render-option word taken up by a new selection: the content record names calibration
  // id calibId, which the output has not shown yet.
  void Reselect(CLWIA_DxDisplay* output, int32_t options, int32_t calibId) {
    output->renderOptions = options;
    SLWDxContent select;
    select.fChanged = kContentGeometryChanged;
    select.fGeometry = kGeometryCalibId;
    select.calibId = calibId;
    ASSERT_NO_FATAL_FAILURE(Write(output->pOwnLink->pDataSet, owner.get(), select));
    int32_t rect[4];
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  }
  // The pattern written into the output's own data set as live content; the frame it presented
  // in gFrame.
  void PresentPattern(CLWIA_DxDisplay* output, const cv::Mat& pattern) {
    // Cleared before the hook is set: a frame the agent draws meanwhile can only write after.
    gFrame.clear();
    output->presentHook = &KeepFrame;
    SLWDxContent content;
    ASSERT_NO_FATAL_FAILURE(
        WritePattern(output->pOwnLink->pDataSet, owner.get(), pattern, &content));
    int32_t rect[4];
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
    output->presentHook = nullptr;
  }
  // The direct-render request with the output's own device, made at its next present: a lent
  // texture of the pattern mirrored left to right (into *mirrored) is drawn through the content
  // job; the frame it drew in gFrame.
  void DirectRenderMirrored(CLWIA_DxDisplay* output, const cv::Mat& pattern, cv::Mat* mirrored) {
    cv::flip(pattern, *mirrored, 1);
    gLent = *mirrored;
    gFrame.clear();
    gDirect = 1;
    output->presentHook = &DirectRenderAtPresent;
    ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
    int32_t rect[4];
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
    output->presentHook = nullptr;
    EXPECT_EQ(gDirectResult, 1);
    EXPECT_EQ(gDirectError, 0);
    ASSERT_EQ(gFrame.size(), static_cast<size_t>(kW * kH));
  }
  static void Write(CLWDataSet* dataSet, CLWAgent* writer, const SLWDxContent& content) {
    ASSERT_EQ(dataSet->Lock(true, writer, kWait), 1);
    ASSERT_EQ(dataSet->WriteLocked(writer, kChannelCalibStateA, &content), 1);
    CLWDataSet::UnlockAndNotify(writer, dataSet, nullptr, true);
  }
};

inline std::atomic<uint32_t> gColourCentre{0};
// After each present: the centre texel of the camera-map job's colour image.
inline void ReadColourImage(CLWIA_DxDisplay* agent) {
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
  // The member and the compound, adjusted by adjust (optional) before they are planted.
  void PlantCompound(const std::function<void(lw::SLWCalibData* member,
                                              lw::SLWCalibData* compound)>& adjust = nullptr) {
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
    if (adjust) {
      ASSERT_NO_FATAL_FAILURE(adjust(&member, &compound));
    }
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

// The blend curve of the colour image's pass on an 8-bit grey value: pivot, log-exponent and
// gamma of the content geometry (curve[1..3]), as an 8-bit value.
inline int Curve(uint8_t grey, const float* curve) {
  const float c = static_cast<float>(grey) / 255.0f, p = curve[1], e = std::exp(curve[2]);
  const float v =
      c < 0.5f ? p * std::pow(2.0f * c, e) : 1.0f - (1.0f - p) * std::pow(2.0f * (1.0f - c), e);
  return static_cast<int>(std::lround(std::pow(std::max(v, 0.0f), curve[3]) * 255.0f));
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
  // The pattern on both monitors, each display through its own camera map, the compound's
  // colour-map blend and its mask.
  void ExpectOnBothMonitors(const cv::Mat& pattern) {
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
  lwos::display::test::OwnXServer server{"360x150x24"};
};

}  // namespace LWRunTimeEnvironement::correction_testing
