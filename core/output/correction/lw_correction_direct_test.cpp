// The correction agent's frames straight into its outputs' render textures (the exchange slots
// the outputs publish in channel 130), from a file loader and from the content cache, and its
// calibration taken from the display compound or super compound a display belongs to.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/output/correction/lw_correction_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using correction_testing::SolidFrame;
using output_testing::kWait;
using output_testing::ScreenPixelOnce;

constexpr uint32_t kBackground = 0xFF112233u;

// The render-texture list an output data set publishes, as the agent reads it.
std::vector<void*> RenderTargets(CLWDataSet* set, CLWAgent* reader) {
  SLWDataSetHold hold(set, false, reader, kWait);
  DisplayWordArray* list = nullptr;
  std::vector<void*> targets;
  if (hold.IsHeld() && set->ReadLocked(reader, kChannelRenderTargetsAddress, &list) == 1 &&
      list != nullptr) {
    targets.assign(list->data, list->data + list->count);
  }
  return targets;
}

// The picture waiting in (or last taken from) an exchange slot, read under its gate.
std::vector<uint8_t> SlotPicture(lw::SLWContentExchangeSlot* slot) {
  std::vector<uint8_t> rows;
  if (slot->gate.Wait(kWait) != 1) return rows;
  rows = slot->pictureRows;
  slot->gate.Set();
  return rows;
}

class CorrectionDirectTest : public correction_testing::CorrectionAgentFixture {
 protected:
  void SetUp() override {
    CorrectionAgentFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    lw::GlobalRuntimeOptions.presenterTransport.bUseDirectCntOnSingleDisp = 1;
    lw::GlobalRuntimeOptions.presenterTransport.bUseDirectCntOnMultiDisp = 1;
    lw::GlobalRuntimeOptions.presenterTransport.bWithoutDuplicates = 0;
    screen = XOpenDisplay(nullptr);
    ASSERT_NE(screen, nullptr);
  }

  // An agent on output (its display link) showing the source's frames: null when it failed.
  CLWPA_LWCorrection* StartShowing(CLWIA_DxDisplay* output, int32_t sourceId, int32_t calibSet = -1,
                                   int32_t level = 5) {
    lw::SLWCorrectionRenderParam param;
    param.iCalibSet = calibSet;
    WriteControl(param, sourceId);
    CLWPAP_LWCorrection p;
    ParamsFor(output, &p);
    p.tCalibSetKind = level;
    int error = 0;
    CLWPA_LWCorrection* agent = StartAgent(output, &p, &error);
    EXPECT_NE(agent, nullptr) << error;
    return agent;
  }
};

// With texture filling the output publishes its exchange slot; the frame is uploaded into it (the
// source keeps its buffer) and the output draws the slot.
TEST_F(CorrectionDirectTest, AFrameGoesStraightIntoTheOutputsRenderTexture) {
  CLWIA_DxDisplay* output = MakeClaimingOutput(1, true, 0, kBackground, 1);
  ASSERT_NE(output, nullptr);
  const std::vector<void*> targets = RenderTargets(output->pOwnLink->pDataSet, owner.get());
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0], &output->exchangeSlot);
  CLWPA_LWCorrection* agent = StartShowing(output, source.entityId);
  ASSERT_NE(agent, nullptr);
  for (const uint32_t colour : {0x20C040u, 0xA01030u}) {
    const lw::SLWImageBuffer* sent =
        PublishFrame(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF);
    Settle(agent);
    EXPECT_EQ(ScreenPixelOnce(screen, 280, 60, colour), colour);
    SLWDxContent layer;
    ReadLayer(output, kChannelCalibStateA, &layer);
    EXPECT_EQ(layer.bDelivered, 1);
    EXPECT_EQ(layer.tSource, kContentSourcePlanes);
    SLWDataSetHold hold(&source, false, owner.get(), kWait);
    EXPECT_EQ(lw::SLWImage::GetFirstPlane(&source.image), sent) << "uploaded, not exchanged";
  }
  ASSERT_EQ(Sync(output), 1);
  EXPECT_EQ(output->bContentThroughSlot, 1);
}

// Without texture filling the list is empty: the option changes nothing, frames are copied into
// the layer (the source keeps its picture).
TEST_F(CorrectionDirectTest, WithoutRenderTexturesFramesAreCopiedIntoTheLayer) {
  CLWIA_DxDisplay* output = MakeClaimingOutput(1, true, 0, kBackground, 0);
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(RenderTargets(output->pOwnLink->pDataSet, owner.get()).empty());
  CLWPA_LWCorrection* agent = StartShowing(output, source.entityId);
  ASSERT_NE(agent, nullptr);
  const lw::SLWImageBuffer* sent = PublishFrame(0x30, 0x60, 0x90);
  Settle(agent);
  EXPECT_EQ(ScreenPixelOnce(screen, 280, 60, 0x306090u), 0x306090u);
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateA, &layer);
  EXPECT_EQ(layer.bDelivered, 0);
  correction_testing::ExpectSourceKeepsItsFrame(&source, owner.get(), sent, 0x30, 0x60, 0x90,
                                                "after the frame");
}

// The content cache is read for the frame due on the stopwatch: of a frame 2 s old and one
// stamped 100 s ahead the old one is shown, through the render texture.
TEST_F(CorrectionDirectTest, TheContentCacheGivesTheFrameDueOnTheStopwatch) {
  ASSERT_EQ(lw::RegisterContentCacheStore(), 1);
  cache = std::make_unique<CLWDS_ContentCache>();
  AddDataSet(cache.get(), kDataSetNameContentCache);
  ASSERT_NO_FATAL_FAILURE(
      correction_testing::PlantCacheEntry(cache.get(), &control, owner.get(), 7));
  CLWIA_DxDisplay* output = MakeClaimingOutput(1, true, 0, kBackground, 1);
  ASSERT_NE(output, nullptr);
  CLWPA_LWCorrection* agent = StartShowing(output, cache->entityId);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(agent->bCacheRegistered, 1);
  lw::SLWStopwatch stopwatch;
  int64_t now = 0;
  stopwatch.Read(&now);
  struct Frame {
    uint32_t colour;
    int64_t stamp;
  };
  lw::SLWImage frame;
  for (const Frame& f :
       {Frame{0x7020B0u, now - 20'000'000}, Frame{0x10E010u, now + 1'000'000'000}}) {
    SolidFrame(&frame, f.colour >> 16, (f.colour >> 8) & 0xFF, f.colour & 0xFF);
    ASSERT_NO_FATAL_FAILURE(correction_testing::WriteCacheFrame(cache.get(), owner.get(), 7, &frame,
                                                                static_cast<uint64_t>(f.stamp)));
  }
  Settle(agent);
  EXPECT_EQ(ScreenPixelOnce(screen, 280, 60, 0x7020B0u), 0x7020B0u);
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateA, &layer);
  EXPECT_EQ(layer.bDelivered, 1);
}

// A display compound of displays 0 and 1 (compound 7) inside a super compound (9), each with its
// own output data set; the compound's and the super compound's grids differ from the displays'.
class CorrectionCompoundTest : public CorrectionDirectTest {
 protected:
  void SetUp() override {
    CorrectionDirectTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AddDataSet(&compoundSet, "MULTIPRJ_COMPOUND_DS_7");
    AddDataSet(&superSet, "SUPER_COMPOUND_DS_9");
    for (int32_t display : {0, 1}) {
      lw::SLWCalibData member;
      ASSERT_NO_FATAL_FAILURE(
          Record(&member, display == 0 ? u"display 0" : u"display 1", kMember, 3));
      member.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
      member.PrjInfo.resID = display;
      member.PrjInfo.uidStr[0] = u'D';
      ASSERT_NO_FATAL_FAILURE(Plant(&member));
    }
    lw::SLWCalibData compound;
    ASSERT_NO_FATAL_FAILURE(Record(&compound, u"compound 7", lw::kExtCalibDisplayCompound, 4));
    compound.uidCompoundDS = compoundSet.entityId;
    for (int32_t display : {0, 1}) {
      auto* node = new lw::SLWCalibDisplayNode();
      node->srcPrjInfo.resID = display;
      compound.ScatterCalib.PushBack(node);
    }
    compound.EdgeBlend = lw::SLWEdgeBlend{1, 0.4f, 0.3f, 0.6f};
    ASSERT_NO_FATAL_FAILURE(Plant(&compound));
    lw::SLWCalibData super;
    ASSERT_NO_FATAL_FAILURE(Record(&super, u"super 9", lw::kExtCalibSuperCompound, 5));
    super.uidCompoundDS = superSet.entityId;
    auto* tile = new lw::SLWCalibDisplayNode();
    tile->tileID = 7;
    super.ScatterCalib.PushBack(tile);
    ASSERT_NO_FATAL_FAILURE(Plant(&super));
  }

  void TearDown() override {
    if (scheduler) scheduler->processAgents.StopAll(kWait);
    for (CLWDataSet* set :
         {static_cast<CLWDataSet*>(&compoundSet), static_cast<CLWDataSet*>(&superSet)}) {
      CLWDataSet* removed = nullptr;
      int error = 0;
      if (set->entityId >= 0)
        runtime.dataSetRegistry.RemoveById(set->entityId, &removed, kWait, &error);
    }
    CorrectionDirectTest::TearDown();
  }

  static constexpr uint32_t kMember = lw::kExtCalibCompoundMember;
  static constexpr int32_t kCompoundIndex = 2;
  static constexpr int32_t kSuperIndex = 3;

  // A record of the compounds 7 and 9 with a sides x sides grid and a black reference image.
  static void Record(lw::SLWCalibData* record, const std::u16string& name, uint32_t kinds,
                     uint32_t sides) {
    std::copy(name.begin(), name.end(), record->name);
    record->MethDesc.fExtCalib = kinds;
    record->MethDesc.tCorrColor = 2;
    record->MethDesc.fExtCorrColor = 1;
    record->compoundID = 7;
    record->superCompoundID = 9;
    record->timeStamp = 131000000000000000ull + sides;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", 16, 12, 2, 1, 77, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&record->PrjBmp, &desc, 1), 1);
    ASSERT_EQ(
        lw::SLWWarpGrid::InitRegular(&record->VCDef, 1.0f, lw::kGridTopoRegular, 0, sides, sides),
        1);
  }
  void Plant(lw::SLWCalibData* record) {
    SLWDataSetHold hold(&compounds, true, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, record), 0);
  }
  // The grid side of the stored record at index.
  int32_t StoredColumns(int32_t index) {
    SLWDataSetHold hold(&compounds, false, owner.get(), kWait);
    int32_t i = 0;
    for (const lw::SLWCalibData* r = compounds.calibs.head; r != nullptr; r = r->next, ++i) {
      if (i == index) return static_cast<int32_t>(r->VCDef.qPtCols);
    }
    return -1;
  }

  CLWDS_DxDisplay compoundSet;
  CLWDS_DxDisplay superSet;
};

// Display 1 at level 3 shows and edits the compound's grid on the compound's output data set, at
// level 4 the super compound's on its own, at level 5 its own grid on its own output.
TEST_F(CorrectionCompoundTest, TheCompoundLevelChoosesWhatIsShownAndWhere) {
  CLWIA_DxDisplay* output = MakeClaimingOutput(1, false, 0, kBackground, 0);
  ASSERT_NE(output, nullptr);
  struct Case {
    int32_t level;
    CLWDataSet* shownOn;
    int32_t columns;
    int32_t resId;
  };
  const Case cases[] = {{3, &compoundSet, 4, 1}, {4, &superSet, 5, 1}, {5, nullptr, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    CLWPA_LWCorrection* agent = StartShowing(output, source.entityId, 1, c.level);
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->selectedResId, c.resId);
    EXPECT_EQ(static_cast<int32_t>(agent->grid.qPtCols), c.columns);
    EXPECT_EQ(agent->bCompoundOutput, c.shownOn != nullptr ? 1 : 0);
    CLWDataSet* shown = c.shownOn != nullptr ? c.shownOn : output->pOwnLink->pDataSet;
    EXPECT_EQ(agent->pOutputLink->pDataSet, shown);
    if (c.level == 3) {
      EXPECT_EQ(agent->edgeBlend.bAvailable, 1) << "the compound's edge blend";
      EXPECT_FLOAT_EQ(agent->edgeBlend.plateau, 0.4f);
    }
    // The frame reaches the layer of the output data set the level chose.
    PublishFrame(0x40, 0x50, 0x60);
    Settle(agent);
    SLWDxContent layer;
    {
      SLWDataSetHold hold(shown, false, owner.get(), kWait);
      ASSERT_EQ(shown->ReadLocked(owner.get(), kChannelCalibStateA, &layer), 1);
    }
    ASSERT_NE(lw::SLWImage::GetFirstPlane(&layer.image), nullptr);
    EXPECT_EQ(lw::SLWImage::GetFirstPlane(&layer.image)->data[0], 0x60);
    ASSERT_EQ(scheduler->processAgents.StopAll(kWait), 1);
  }
}

// At level 3 the write-back goes into the compound's record, whose grid the agent edits: the
// member's record keeps its own grid. A list change that makes the compound the selection keeps
// editing the same record.
TEST_F(CorrectionCompoundTest, AMemberAtTheCompoundLevelWritesBackIntoTheCompound) {
  CLWIA_DxDisplay* output = MakeClaimingOutput(1, false, 0, kBackground, 0);
  ASSERT_NE(output, nullptr);
  CLWPA_LWCorrection* agent = StartShowing(output, -1, 1, 3);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(agent->bCompoundOutput, 1);
  // Bit 0x02 into the mask turns the grid display-aligned: an edit of the grid.
  lw::SLWCorrectionRenderParam param;
  param.iCalibSet = 1;
  param.fFeatures = 0x03;
  param.fFeaturesAvail = 0x03;
  WriteControl(param, -1);
  Settle(agent);
  EXPECT_EQ(agent->grid.bPrjAlignedWS, 1);
  EXPECT_EQ(Settle(agent), 0) << "written back";
  {
    SLWDataSetHold hold(&compounds, false, owner.get(), kWait);
    int32_t i = 0;
    for (const lw::SLWCalibData* r = compounds.calibs.head; r != nullptr; r = r->next, ++i) {
      EXPECT_EQ(r->VCDef.bPrjAlignedWS, i == kCompoundIndex ? 1 : 0) << i;
    }
  }
  EXPECT_EQ(StoredColumns(1), 3) << "the member's own grid";
  EXPECT_EQ(StoredColumns(kCompoundIndex), 4);
  // The list changes (a new stamp on the compound): the compound becomes the selection.
  {
    SLWDataSetHold hold(&compounds, true, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    lw::SLWCalibData* r = compounds.calibs.head;
    for (int32_t i = 0; i < kCompoundIndex; ++i) r = r->next;
    r->timeStamp += 10;
    hold.Unlock(true);
  }
  Settle(agent);
  EXPECT_EQ(agent->renderParam.iCalibSet, kCompoundIndex);
  EXPECT_EQ(agent->bCompoundOutput, 1);
  EXPECT_EQ(Settle(agent), 0);
  EXPECT_EQ(StoredColumns(1), 3);
}

// Two outputs of compound 7 with texture filling register their slots with the compound's data
// set; the agent uploads the frame into the first and copies it into the second, and both draw it
// from their slots.
TEST_F(CorrectionCompoundTest, BothOutputsOfTheCompoundGetTheFrameInTheirRenderTextures) {
  CLWIA_DxDisplay* first = MakeClaimingOutput(0, true, 3, kBackground, 1);
  ASSERT_NE(first, nullptr);
  CLWIA_DxDisplay* second = MakeClaimingOutput(1, true, 3, kBackground, 1);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(Sync(first), 1);
  ASSERT_EQ(Sync(second), 1);
  const std::vector<void*> targets = RenderTargets(&compoundSet, owner.get());
  ASSERT_EQ(targets.size(), 2u) << "both members registered their slots";
  CLWPA_LWCorrection* agent = StartShowing(second, source.entityId, 1, 3);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(agent->bCompoundOutput, 1);
  PublishFrame(0x20, 0x80, 0xE0);
  Settle(agent);
  SLWDxContent layer;
  {
    // Read as another agent than the data set's owner, whose read would clear the change bit
    // before the outputs have seen it.
    SLWDataSetHold hold(&compoundSet, false, scheduler.get(), kWait);
    ASSERT_EQ(compoundSet.ReadLocked(scheduler.get(), kChannelCalibStateA, &layer), 1);
  }
  EXPECT_EQ(layer.bDelivered, 1);
  for (CLWIA_DxDisplay* output : {first, second}) {
    const std::vector<uint8_t> rows = SlotPicture(&output->exchangeSlot);
    ASSERT_EQ(rows.size(), 32u * 24u * 4u);
    EXPECT_EQ(rows[0], 0xE0);
    EXPECT_EQ(rows[rows.size() - 2], 0x20);
    ASSERT_EQ(Sync(output), 1);
    EXPECT_EQ(output->bContentThroughSlot, 1)
        << "drawn from the slot: " << (output == first ? "first" : "second") << " "
        << output->entityId;
  }
  // An output that stops withdraws its slot before resetting it: the next frame goes into the
  // other one only.
  ASSERT_EQ(Send(first, AM_DEACTIVATE_WAIT, nullptr), 1);
  ASSERT_EQ(RenderTargets(&compoundSet, owner.get()).size(), 1u);
  PublishFrame(0x70, 0x10, 0x90);
  Settle(agent);
  EXPECT_TRUE(SlotPicture(&first->exchangeSlot).empty()) << "reset";
  const std::vector<uint8_t> rows = SlotPicture(&second->exchangeSlot);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], 0x90);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
