#include "core/imaging/records/calib_compound.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(CalibCompound, NewRecordIsZeroExceptItsIds) {
  SLWCalibCompound compound;
  EXPECT_EQ(compound.uidCompoundDS, -1);
  EXPECT_EQ(compound.compoundID, -1);
  EXPECT_EQ(compound.superCompoundID, -1);
  EXPECT_EQ(compound.PrjInfo.resID, -1);
  EXPECT_EQ(compound.CamInfo.resID, -1);
  EXPECT_EQ(compound.PrjInfo.iSysEnum, 0) << "the other device indexes stay 0";
  EXPECT_EQ(compound.EdgeBlend.plateau, 0.0f);
  EXPECT_EQ(compound.MethDesc.tTexMapping, 0);
  EXPECT_EQ(compound.name[0], 0);
  EXPECT_EQ(compound.ScatterCalibInfo[31].bSuitable, 0);
  EXPECT_EQ(compound.ScatterCalibInfo[0].primColor[0], 0.0f);
  EXPECT_EQ(compound.bytPerCalib, 0);
}

TEST(CalibCompound, EntryResetAndDefaults) {
  SLWScatterCalibInfo entry;
  entry.Reset();
  EXPECT_EQ(entry.bSuitable, 0);
  EXPECT_EQ(entry.srcPrjInfo.resID, -1);
  EXPECT_EQ(entry.dstPrjInfo.resID, -1);
  EXPECT_EQ(entry.calibBMPDef.tDesired, -1);
  EXPECT_EQ(entry.topLevelPrimColor[3], 1.0f);
  SLWEdgeBlend blend{};
  blend.SetDefaults();
  EXPECT_EQ(blend.gradient, 0.2f);
  SLWPartCntInfo part{};
  part.SetDefaults();
  EXPECT_EQ(part.vRelPartCntPos3, 1.0f);
  EXPECT_EQ(part.vRelPartCntPos0, 0.0f);
}

}  // namespace
}  // namespace lw
