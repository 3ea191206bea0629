// The colour-layer content of a calibration with colour kind 2, on the GL device of an output
// window on the X server: the set-up fails in own-window mode (its ramp pass has no program) and
// the output takes another path; in external mode it builds the kind-16 job with one layer per
// display node, subscribes the layers' board slots, and a board change reaches the layer passes,
// which change no slot (they have no programs either).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_output_test_support.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/render/stand_in_device_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using output_testing::kWait;

constexpr int32_t kW = 160;  // display 1 of the fixture
constexpr int32_t kH = 120;
constexpr int32_t kMapW = 16;  // the colour maps
constexpr int32_t kMapH = 12;

// A display node of display id with two colour maps (the first of value first) and its two ramp
// parameter sets.
lw::SLWCalibDisplayNode* ColourNode(int32_t id, uint8_t first, int32_t planes = 2) {
  auto* node = new lw::SLWCalibDisplayNode();
  node->srcPrjInfo.resID = id;
  node->primColor[0] = 0.5f;
  lw::SLWImageDesc desc;
  EXPECT_EQ(
      lw::SLWImageDesc::Set(&desc, "colour maps", kMapW, kMapH, lw::LW_PF_BGRA32, planes, 0, 0, 0),
      1);
  EXPECT_EQ(lw::SLWImage::Create(&node->calibBMP, &desc, 1), 1);
  std::memset(lw::SLWImage::GetPlane(&node->calibBMP, 0)->data, first, desc.BytPerBm);
  for (int32_t i = 0; i < 2; ++i) {
    const lw::SLWScatterPoint ramp{3 + i, {1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(node->scatterCalib.points.PushBack(ramp), 1);
  }
  return node;
}

// Display 1's calibration: colour kind 2 with the colour-layer flag, two display nodes.
void ColourLayerCalibration(lw::SLWCalibData* record, int32_t secondPlanes = 2) {
  const std::u16string name = u"colour layers";
  std::copy(name.begin(), name.end(), record->name);
  record->timeStamp = 131000000000000000ull;
  record->PrjInfo.resID = 1;
  record->PrjInfo.uidStr[0] = u'D';
  record->MethDesc.tCorrColor = 2;
  record->MethDesc.tCorrGeom = 0;
  record->MethDesc.fExtCorrColor = 0x01;
  record->ScatterCalib.PushBack(ColourNode(1, 0x40));
  record->ScatterCalib.PushBack(ColourNode(2, 0x60, secondPlanes));
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", kW, kH, lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&record->PrjBmp, &desc, 1), 1);
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "camera", 8, 8, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&record->CamBmp, &desc, 1), 1);
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&record->VCDef, 4.0f / 3.0f, 2, 0, 2, 2), 1);
}

// What the layer passes leave, read back on the agent thread at a present: the sum (slot 1),
// the first layer (slot 7) and the results of the calls.
struct LayerReadBack {
  std::vector<uint8_t> before[2], after[2];
  int withImage = -9, without = -9, belowSlots = -9, beyondSlots = -9;
};
LayerReadBack gRead;
std::atomic<int> gReadPending{0};

std::vector<uint8_t> SlotBytes(CLWIA_DxDisplay* agent, int32_t slot) {
  lw::SLWImage image;
  if (lw::ReadRenderTexture(&image, agent->device->RenderContext(),
                            agent->contentJob.Texture(slot)) != 1) {
    return {};
  }
  const uint8_t* bytes = lw::SLWImage::GetFirstPlane(&image)->data;
  return std::vector<uint8_t>(bytes, bytes + image.desc.BytPerBm);
}

void RunLayerPasses(CLWIA_DxDisplay* agent) {
  if (gReadPending.exchange(0) != 1) return;
  gRead.before[0] = SlotBytes(agent, 1);
  gRead.before[1] = SlotBytes(agent, 7);
  lw::SLWImage layer;
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "layer", kMapW, kMapH, lw::LW_PF_BGRA32, 1, 0, 0, 0) == 1 &&
      lw::SLWImage::Create(&layer, &desc, 0) == 1) {
    std::memset(lw::SLWImage::GetFirstPlane(&layer)->data, 0xFF, desc.BytPerBm);
    gRead.withImage = agent->RenderColourLayer(&layer, 6);
  }
  gRead.without = agent->RenderColourLayer(nullptr, 6);
  gRead.belowSlots = agent->RenderColourLayer(nullptr, 3);
  gRead.beyondSlots = agent->RenderColourLayer(nullptr, 12);
  gRead.after[0] = SlotBytes(agent, 1);
  gRead.after[1] = SlotBytes(agent, 7);
}

class DxDisplayColourLayerTest : public output_testing::DxDisplayAgentTest {
 protected:
  void PlantCalibration(int32_t secondPlanes = 2) {
    lw::SLWCalibData record;
    ASSERT_NO_FATAL_FAILURE(ColourLayerCalibration(&record, secondPlanes));
    ASSERT_EQ(lw::SLWCalibData::IsComplete(&record), 1);
    ASSERT_EQ(compounds.Lock(true, owner.get(), kWait), 1);
    ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, &record), 0);
    CLWDataSet::UnlockAndNotify(owner.get(), &compounds, nullptr, true);
  }
  // The output's window stays hidden: a shown window's expose asks for a frame from the
  // window's thread whenever the X server sends it, and that frame reads the output's mode on
  // the agent's thread while External changes it. Hidden, the output handles only what the test
  // sends it.
  CLWIA_DxDisplay* MakeOutput() {
    lw::SetDxOutputDeviceMaker(nullptr);
    return MakeClaimingOutput(1, false);
  }
  // The output as if it drew into a lent device: the ramp pass then reports success without
  // drawing. Set while the agent waits for its next message, which comes from this thread.
  static void External(CLWIA_DxDisplay* output, int32_t external) {
    ASSERT_EQ(Sync(output), 1);
    output->bOwnWindow = external != 0 ? 0 : 1;
  }
  // The board's subscriptions of agent, by content id.
  std::vector<int32_t> Subscribed(CLWAgent* agent) {
    std::vector<int32_t> ids;
    EXPECT_EQ(board.Lock(false, owner.get(), kWait), 1);
    for (const SLWContentBoardSlot* slot = board.board.slots.head; slot != nullptr;
         slot = slot->next) {
      for (int32_t i = 0; i < slot->vSubscribers.count; ++i) {
        if (slot->vSubscribers.data[i].agent == agent) ids.push_back(slot->idContent);
      }
    }
    CLWDataSet::UnlockAndNotify(owner.get(), &board, nullptr, false);
    return ids;
  }
  void WriteBoard(LWDataSetChannel channel, const void* record) {
    ASSERT_EQ(board.Lock(true, owner.get(), kWait), 1);
    ASSERT_EQ(board.WriteLocked(owner.get(), channel, record), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), &board, nullptr, true);
  }
};

TEST_F(DxDisplayColourLayerTest, InItsOwnWindowTheOutputFallsBackWithoutLayers) {
  ASSERT_NO_FATAL_FAILURE(PlantCalibration());
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  ASSERT_EQ(Sync(output), 1);
  EXPECT_NE(output->contentJob.tKind, kContentKindColourLayers);
  EXPECT_NE(output->contentJob.tKind, 0) << "the reduced or plain path";
  EXPECT_EQ(output->colourLayerIds.count, 0);
  EXPECT_TRUE(Subscribed(output).empty());
}

TEST_F(DxDisplayColourLayerTest, ANodeWithOneColourMapEndsTheSetUp) {
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  ASSERT_NO_FATAL_FAILURE(External(output, 1));
  ASSERT_NO_FATAL_FAILURE(PlantCalibration(1));
  ASSERT_EQ(Sync(output), 1);
  EXPECT_NE(output->contentJob.tKind, kContentKindColourLayers);
  EXPECT_EQ(output->colourLayerIds.count, 0);
  EXPECT_TRUE(Subscribed(output).empty());
  ASSERT_NO_FATAL_FAILURE(External(output, 0));
}

TEST_F(DxDisplayColourLayerTest, ExternallyTheLayersAreBuiltSubscribedAndFollowTheBoard) {
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  ASSERT_NO_FATAL_FAILURE(External(output, 1));
  ASSERT_NO_FATAL_FAILURE(PlantCalibration());
  ASSERT_EQ(Sync(output), 1);
  const lw::SLWRenderJob& job = output->contentJob;
  ASSERT_EQ(job.tKind, kContentKindColourLayers);
  EXPECT_EQ(job.tSubMode, 2);
  EXPECT_EQ(job.tMode, 0);
  ASSERT_EQ(job.TextureCount(), 6 + 3 * 2);
  float mean = 0, gain = 0;
  std::memcpy(&mean, &job.passParams[0], sizeof mean);
  std::memcpy(&gain, &job.passParams[1], sizeof gain);
  // The summed first maps are 0x40 + 0x60 = 160 everywhere.
  EXPECT_NEAR(mean, 160.0f / 255.0f, 1e-5f);
  EXPECT_NEAR(gain, 160.0f / 255.0f, 1e-5f) << "the largest value, below 1";
  ASSERT_EQ(output->colourLayerIds.count, 2);
  EXPECT_EQ(output->colourLayerIds.data[0], 1);
  EXPECT_EQ(output->colourLayerIds.data[1], 2);
  auto& slots = const_cast<lw::SLWRenderJob&>(job);
  EXPECT_EQ(slots.Texture(0)->texture, nullptr) << "the content comes with each frame";
  EXPECT_EQ(slots.Texture(2)->texture, nullptr) << "a layer's image comes with its board slot";
  for (int32_t i : {1, 3, 4, 6, 7, 8, 9, 10, 11}) {
    ASSERT_NE(slots.Texture(i)->texture, nullptr) << i;
    EXPECT_EQ(slots.Texture(i)->texture->width(), kMapW) << i;
  }
  EXPECT_EQ(slots.Texture(5)->desc.pool, lw::kPoolSystemMemory);
  EXPECT_NE(slots.Texture(8)->texture->usage() & lw::kUsageRenderTarget, 0u);
  EXPECT_NE(job.vertexBuffer.glName, 0u);
  EXPECT_EQ(Subscribed(output), (std::vector<int32_t>{1, 2}));

  // The layer passes by read-back: none has a program, so each call gives 0 and no slot changes.
  ASSERT_NO_FATAL_FAILURE(External(output, 0));
  output->presentHook = &RunLayerPasses;
  gReadPending = 1;
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Sync(output), 1);
  output->presentHook = nullptr;
  ASSERT_EQ(gReadPending.load(), 0) << "a frame was presented";
  EXPECT_EQ(gRead.withImage, 0);
  EXPECT_EQ(gRead.without, 0);
  EXPECT_EQ(gRead.belowSlots, 0);
  EXPECT_EQ(gRead.beyondSlots, 0);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(gRead.before[k].size(), static_cast<size_t>(kMapW * kMapH * 4)) << k;
    EXPECT_TRUE(std::all_of(gRead.before[k].begin(), gRead.before[k].end(),
                            [](uint8_t b) { return b == 0; }))
        << "cleared slot " << k;
    EXPECT_EQ(gRead.after[k], gRead.before[k]) << k;
  }

  // Display 1's content on the board: message 80 reaches the output, whose layer draw fails at
  // its first pass; the job and its subscription stay.
  SLWContentSelection claim;
  claim.operation = kContentClaim;
  claim.idContent = 1;
  claim.pAgent = owner.get();
  ASSERT_NO_FATAL_FAILURE(WriteBoard(kChannelContentSelection, &claim));
  lw::SLWImage picture;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "picture", kMapW, kMapH, lw::LW_PF_BGR24, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&picture, &desc, 0), 1);
  std::memset(lw::SLWImage::GetFirstPlane(&picture)->data, 0x80, desc.BytPerBm);
  ASSERT_NO_FATAL_FAILURE(WriteBoard(kChannelContentImage, &picture));
  ASSERT_EQ(Sync(output), 1);
  EXPECT_EQ(job.tKind, kContentKindColourLayers);
  EXPECT_EQ(Subscribed(output), (std::vector<int32_t>{1, 2}));
  const std::vector<uint8_t> sum = gRead.after[0];
  output->presentHook = &RunLayerPasses;
  gReadPending = 1;
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Sync(output), 1);
  output->presentHook = nullptr;
  EXPECT_EQ(gRead.before[0], sum) << "the board's picture changed no slot";

  // The calibration leaves the list: the layers' slots are let go.
  const int32_t index = 0;
  ASSERT_EQ(compounds.Lock(true, owner.get(), kWait), 1);
  ASSERT_EQ(compounds.WriteLocked(owner.get(), kChannelRemoveCalibEntry, &index), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), &compounds, nullptr, true);
  ASSERT_EQ(Sync(output), 1);
  EXPECT_EQ(output->colourLayerIds.count, 0);
  EXPECT_TRUE(Subscribed(output).empty());
}

}  // namespace
}  // namespace LWRunTimeEnvironement
