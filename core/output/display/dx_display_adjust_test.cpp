// What re-renders parts of an output's correction job: a new content grid, the display's
// adjustment entry (brightness, caption, colour-map image), the content record's curve and
// colour maps, and their re-render left pending in external mode until the next direct render.
#include <gtest/gtest.h>

#include "core/output/correction/correction_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace correction_testing;
using output_testing::kWait;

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
  gFrame.clear();
  output->presentHook = &KeepFrame;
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

}  // namespace
}  // namespace LWRunTimeEnvironement
