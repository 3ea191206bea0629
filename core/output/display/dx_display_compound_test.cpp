// Outputs of a display compound: the content source linked and registered, the colour maps and
// brightness of the compound's (or a super compound's display compound's) node, and the compound
// over two monitors of an X server of the test's own, with an image written into the compound
// and with numbered frames through the exchange slots and the present threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <epoxy/gl.h>

#include "core/imaging/images/image_files.h"
#include "core/output/correction/correction_test_support.h"
#include "core/output/render/gl_present_device.h"
#include "core/runtime/records/runtime_option_values.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace correction_testing;
using output_testing::kWait;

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

// Geometry kind 5: the compound's canvas image is a grid from the projector to the camera, here
// a 2 x 2 grid of the projector onto the camera's middle 90 percent, under a content grid over
// the whole camera; the colour maps (0xC0 through the blend curve) at full brightness. Render
// option 0x08: the warp-map job.
class DxDisplayCanvasGridTest : public DxDisplayCompoundTest,
                                public ::testing::WithParamInterface<int32_t> {};

TEST_P(DxDisplayCanvasGridTest, TheContentsCanvasGridGivesTheCameraMap) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound([](lw::SLWCalibData* member, lw::SLWCalibData* compound) {
    member->MethDesc.tCorrGeom = 5;
    lw::SLWWarpGrid::Clear(&compound->VCDef);
    ASSERT_NO_FATAL_FAILURE(CornerGrid(&compound->VCDef, 0.0f, 1.0f));
    std::fill_n(compound->ScatterCalib.head->measuredPrimColor, 4, 1.0f);
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "canvas", 2, 2, lw::LW_PF_WARP_GRID, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&compound->CamBmp, &desc, 0), 1);
    auto* entries =
        reinterpret_cast<lw::SLWGridEntry*>(lw::SLWImage::GetFirstPlane(&compound->CamBmp)->data);
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 2; ++c) {
        lw::SLWGridEntry& e = entries[r * 2 + c];
        lw::InitGridEntry(&e);
        // The output's projection: its centre at 0, one unit its width (height), y upwards.
        e.Position = {static_cast<float>(c) - 0.5f, 0.5f - static_cast<float>(r), 0.0f};
        e.Texture = {0.05f + 0.9f * static_cast<float>(c), 0.05f + 0.9f * static_cast<float>(r),
                     1.0f};
      }
    }
  }));
  CLWIA_DxDisplay* output = MakeCompoundOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_NO_FATAL_FAILURE(Reselect(output, GetParam(), 33));
  ASSERT_EQ(output->contentJob.tKind, GetParam() != 0 ? 5 : 4)
      << "status " << output->correctionStatus;
  const cv::Mat pattern = Pattern();
  ASSERT_NO_FATAL_FAILURE(PresentPattern(output, pattern));
  const float colour = static_cast<float>(Curve(0xC0, SLWDxContent().geometry)) / 255.0f;
  ExpectCorrected(
      pattern, gFrame, 0.0f, 1.0f, kW, kH, [&](int, int, int, cv::Vec2f) { return colour; },
      [](int x, int y, int w, int h) {
        return cv::Vec4f(0.05f + 0.9f * x / w, 0.05f + 0.9f * y / h, 1.0f, 0.0f);
      });
}

INSTANTIATE_TEST_SUITE_P(Jobs, DxDisplayCanvasGridTest, ::testing::Values(0, 0x08),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return std::string(info.param != 0 ? "WarpMap" : "CameraMap");
                         });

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
  ExpectOnBothMonitors(pattern);
}

// The compound holds its content before the outputs show it (a remote master's picture arrives
// before the displays are opened in that content): they show it without waiting for a change.
TEST_F(DxDisplayTwoMonitorTest, TheCompoundsContentFromBeforeTheOutputsShowItAppearsOnBoth) {
  ASSERT_NO_FATAL_FAILURE(PlantTwoDisplays());
  const cv::Mat pattern = Pattern();
  SLWDxContent content;
  ASSERT_NO_FATAL_FAILURE(WritePattern(&source, scheduler.get(), pattern, &content));
  CLWIA_DxDisplay* outputs[2] = {MakeOn(0), MakeOn(1)};
  int32_t rect[4];
  for (CLWIA_DxDisplay* output : outputs) {
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
    EXPECT_EQ(output->idSource, source.entityId);
    // Its first frame is drawn by the time the next message is answered.
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  }
  ExpectOnBothMonitors(pattern);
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

TEST_F(DxDisplayTwoMonitorTest, NumberedFramesThroughTheSlotsArePresentedInOrderWithoutGaps) {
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
  // A frame may be shown again: a repaint of the window (its first expose comes whenever the
  // server sends it) or a repeated change notification draws the slot's current frame once
  // more, so a repeat right after itself counts once.
  const auto presented = [&](int i) {
    std::vector<int> numbers;
    std::lock_guard<std::mutex> hold(gSwapMutex);
    for (const auto& [width, pixel] : gSwaps) {
      if (width != sizes[i][0] || (numbers.empty() && (pixel & 0xFFFFFFu) == 0)) continue;
      const int n = number(i, pixel);
      if (numbers.empty() || numbers.back() != n) numbers.push_back(n);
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
  EXPECT_EQ(presented(0), expected) << "every frame, in order";
  EXPECT_EQ(presented(1), expected);
  ASSERT_EQ(ticks.size(), static_cast<size_t>(kFrames));
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]) << i;
}

// The compound's second image carries an auxiliary plane (plane 3, colour kinds 0 and 1): it is
// the camera-map job's second canvas input (slot 13) and, with the option, the display's scene
// image in the data folder. Without the plane the slot stays empty.
TEST_F(DxDisplayCompoundTest, TheCompoundsAuxiliaryPlaneIsTheSecondCanvasInputAndTheSceneImage) {
  char folder[] = "/tmp/lw_scene_imageXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  int error = 0;
  ASSERT_EQ(runtime.frontend.SetDataFolder(folder, &error, kWait), 1) << error;
  const int32_t keptSave = lw::GlobalRuntimeOptions.bSaveDisplaySceneImage;
  lw::GlobalRuntimeOptions.bSaveDisplaySceneImage = 1;
  ASSERT_NO_FATAL_FAILURE(PlantCompound([](lw::SLWCalibData*, lw::SLWCalibData* compound) {
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "canvas", 16, 12, lw::LW_PF_FLOAT_RGB, 4, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&compound->CamBmp, &desc, 0), 1);
    auto* values = reinterpret_cast<float*>(lw::SLWImage::GetPlane(&compound->CamBmp, 3)->data);
    std::fill(values, values + 16 * 12 * 3, 0.5f);
  }));
  CLWIA_DxDisplay* output = MakeCompoundOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  lw::GlobalRuntimeOptions.bSaveDisplaySceneImage = keptSave;
  ASSERT_EQ(output->contentJob.tKind, 4) << "status " << output->correctionStatus;
  const lw::SLWRenderTexture* second = output->contentJob.Texture(13);
  ASSERT_NE(second->texture, nullptr);
  EXPECT_EQ(second->texture->width(), 16);
  EXPECT_EQ(second->texture->height(), 12);
  lw::SLWImage scene;
  ASSERT_EQ(lw::ReadBmpFile((std::string(folder) + "/Display1_SceneImg.bmp").c_str(), &scene), 1);
  EXPECT_EQ(scene.desc.Width, 16);
  EXPECT_EQ(scene.desc.Height, 12);
  std::remove((std::string(folder) + "/Display1_SceneImg.bmp").c_str());
  rmdir(folder);
}

TEST_F(DxDisplayCompoundTest, WithoutAnAuxiliaryPlaneTheSecondCanvasInputStaysEmpty) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound([](lw::SLWCalibData*, lw::SLWCalibData* compound) {
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "canvas", 16, 12, lw::LW_PF_FLOAT_RGB, 3, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&compound->CamBmp, &desc, 0), 1);
  }));
  CLWIA_DxDisplay* output = MakeCompoundOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(output->contentJob.tKind, 4) << "status " << output->correctionStatus;
  EXPECT_EQ(output->contentJob.Texture(13)->texture, nullptr);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
