#include "core/imaging/records/calib_record_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace lw {
namespace {

TEST(CalibRecordResets, HeadAndCompoundPart) {
  SLWCalibData record;
  record.index = 4;
  record.compoundID = 3;
  record.superCompoundID = 2;
  record.colorAdjustment.red = 0.0f;
  record.PrjInfo.resID = 9;
  ResetCalibDataHead(&record);
  EXPECT_EQ(record.index, -1);
  EXPECT_EQ(record.compoundID, -1);
  EXPECT_EQ(record.superCompoundID, -1);
  EXPECT_EQ(record.PrjInfo.resID, -1);
  EXPECT_EQ(
      std::memcmp(&record.colorAdjustment, &SLWColorParams::Defaults(), sizeof(SLWColorParams)), 0);
  EXPECT_EQ(record.MethDesc.tTexMapping, 1);
  EXPECT_FLOAT_EQ(record.MethDesc.fGeomCorrAreaSz, 1.2f);
  EXPECT_FLOAT_EQ(record.EdgeBlend.plateau, 0.5f);

  auto transfer = std::make_unique<SLWTransferCalib>();
  transfer->iReserved[0] = 5;
  transfer->compound.compoundID = 8;
  transfer->compound.PrjInfo.resID = 8;
  transfer->colorFactors.lod = 0.0f;
  ResetCompoundPart(transfer.get());
  EXPECT_EQ(transfer->iReserved[0], 0);
  EXPECT_EQ(transfer->compound.compoundID, -1);
  EXPECT_EQ(transfer->compound.superCompoundID, -1);
  EXPECT_EQ(transfer->compound.uidCompoundDS, -1);
  EXPECT_EQ(transfer->compound.PrjInfo.resID, -1);
  EXPECT_EQ(transfer->compound.CamInfo.resID, -1);
  EXPECT_EQ(transfer->colorFactors.lod, 1.0f);

  SLWColorParams source = SLWColorParams::Defaults();
  source.blue = 0.5f;
  CopyColorParamsToSet(&record, &source);
  EXPECT_EQ(record.colorAdjustment.blue, 0.5f);
  CopyColorParamsToSet(&record, nullptr);
  EXPECT_EQ(record.colorAdjustment.blue, 1.0f);
  CopyColorParamsToTransfer(transfer.get(), &source);
  EXPECT_EQ(transfer->colorFactors.blue, 0.5f);
}

TEST(CalibRecordResets, MethodDefaultsAndTripleDeviceNode) {
  SLWCalibStepParams params;
  std::memset(&params, 0x5A, sizeof params);
  ResetCalibMethodDefaults(&params);
  EXPECT_EQ(params.fRequest, 7u);
  EXPECT_EQ(params.colorFactors.primBlue, 1.0f);

  auto node = std::make_unique<SLWDisplayCalibTemp>();
  node->iWord0 = 3;
  node->paths[1][0] = 'p';
  node->partBits = 0xFF;
  node->values[1] = 9;
  node->devices[2].resID = 4;
  std::memset(node->colors, 0x5A, sizeof node->colors);
  ResetTripleDeviceNode(node.get());
  EXPECT_EQ(node->iWord0, 0);
  EXPECT_EQ(node->paths[1][0], 0);
  EXPECT_EQ(node->partBits, 0u);
  EXPECT_EQ(node->values[1], 0u);
  EXPECT_EQ(node->devices[2].resID, -1);
  const float expected[11] = {0, 0, 0, 1.0f, 0, 0.5f, 1.0f, 0, 0, 1.0f, 0};
  EXPECT_EQ(std::memcmp(node->colors[0], expected, sizeof expected), 0);
  EXPECT_EQ(std::memcmp(node->colors[1], expected, sizeof expected), 0);
}

SLWMaskLayer* AddEntry(SLWMaskLayerList* list, int32_t id, int32_t kind, const char* name,
                       uint32_t state, uint32_t pending) {
  auto* e = new SLWMaskLayer;
  e->displayId = id;
  e->kind = kind;
  std::strncpy(e->coreName, name, sizeof e->coreName - 1);
  e->stateBits = state;
  e->changeBits = pending;
  list->PushBack(e);
  return e;
}

TEST(CorrectionEntries, FlagsUnionsAndLookups) {
  SLWMaskLayerList list;
  EXPECT_EQ(CorrectionStateUnion(&list), 0u);
  EXPECT_EQ(FirstPendingCorrection(&list), nullptr);
  SLWMaskLayer* a = AddEntry(&list, 1, 0, "core-a", 0, 0);
  SLWMaskLayer* b = AddEntry(&list, 2, 3, "core-b", 8, 2 | 4);
  SLWMaskLayer* c = AddEntry(&list, 2, 4, "core-c", 1, 1);
  EXPECT_EQ(CorrectionStateUnion(&list), 9u);
  EXPECT_EQ(CorrectionPendingUnion(&list), 7u);
  EXPECT_EQ(FirstPendingCorrection(&list), b);
  EXPECT_EQ(FirstFlaggedCorrection(&list), b);

  EXPECT_EQ(FindCorrectionById(&list, 2, 4), c);
  EXPECT_EQ(FindCorrectionById(&list, 2, 0), nullptr);
  EXPECT_EQ(FindCorrectionById(&list, -1, 0), nullptr);
  EXPECT_EQ(FindCorrectionRecord(&list, 2, nullptr), b);
  EXPECT_EQ(FindCorrectionRecord(&list, 2, "core-c"), c);
  EXPECT_EQ(FindCorrectionRecord(&list, 2, "core"), nullptr);
  EXPECT_EQ(FindCorrectionRecord(&list, 1, "core-a"), a);
  EXPECT_EQ(FindCorrectionRecord(&list, -2, nullptr), nullptr);
  const std::string longName(100, 'x');
  std::memset(a->coreName, 'x', sizeof a->coreName - 1);
  EXPECT_EQ(FindCorrectionRecord(&list, 1, longName.c_str()), nullptr);

  CommitCorrectionFlags(&list);
  EXPECT_EQ(b->stateBits, 8u | 4u);  // the blend value is not kept
  EXPECT_EQ(c->stateBits, 1u);
  EXPECT_EQ(CorrectionPendingUnion(&list), 0u);
  EXPECT_EQ(FirstPendingCorrection(&list), nullptr);

  SLWMaskLayer single;
  single.stateBits = 2;
  single.changeBits = 2 | 8;
  CommitCorrectionEntryFlags(&single);
  EXPECT_EQ(single.stateBits, 8u);
  EXPECT_EQ(single.changeBits, 0u);
}

TEST(DisplayNodes, FindByResId) {
  SLWCalibDisplayNodeList list;
  for (int32_t id : {5, 7, 7}) {
    auto* n = new SLWCalibDisplayNode;
    n->srcPrjInfo.resID = id;
    list.PushBack(n);
  }
  int32_t index = 9;
  EXPECT_EQ(FindDisplayNodeByResId(&index, &list, 7), list.head->next);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(FindDisplayNodeByResId(&index, &list, 6), nullptr);
  EXPECT_EQ(index, -1);
}

}  // namespace
}  // namespace lw
