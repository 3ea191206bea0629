/*
 * Checks the start values of a new compound record, of an entry after Reset and of the two small
 * records with SetDefaults.
 */
#include "core/imaging/records/calib_compound.h"

#include <gtest/gtest.h>

#include <cstring>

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
  // Index 31 is the last of the 32 entries, so the zeroing has reached the end of the array.
  EXPECT_EQ(compound.ScatterCalibInfo[31].bSuitable, 0);
  // Zero and not 1.0, because the constructor does not call Reset on its entries; code that wants
  // neutral factors has to do so itself.
  EXPECT_EQ(compound.ScatterCalibInfo[0].primColor[0], 0.0f);
  EXPECT_EQ(compound.ScatterCalibInfo[0].tileID, 0) << "the constructor zeroes prepared entries";
  EXPECT_EQ(compound.bytPerCalib, 0);
}

TEST(CalibCompound, EntryResetAndDefaults) {
  SLWScatterCalibInfo entry;
  // Filled with a non-zero pattern, so a field that Reset left out would not pass as zero by
  // chance.
  std::memset(static_cast<void*>(&entry), 0x5a, sizeof(entry));
  entry.Reset();
  EXPECT_EQ(entry.bSuitable, 0);
  EXPECT_EQ(entry.timeStamp, 0u);
  EXPECT_EQ(entry.tScatterCorr, 0);
  EXPECT_EQ(entry.srcPrjInfo.resID, -1);
  EXPECT_EQ(entry.dstPrjInfo.resID, -1);
  EXPECT_EQ(entry.srcPrjInfo.iSysEnum, 0);
  EXPECT_EQ(entry.calibBMPDef.tDesired, -1);
  EXPECT_EQ(entry.calibBMPDef.TmPerBm, 0u);
  // A prepared entry names no display, so readers that pass over entries with a negative
  // reference skip it whatever its kind.
  EXPECT_EQ(entry.tileID, -1);
  EXPECT_EQ(entry.szDynData, 0);
  EXPECT_EQ(entry.fDstPrjPos, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entry.measuredPrimColor[i], 1.0f);
    EXPECT_EQ(entry.primColor[i], 1.0f);
    EXPECT_EQ(entry.topLevelPrimColor[i], 1.0f);
  }
  // Zeroed first, so the gradient of 0.2 can only come from SetDefaults.
  SLWEdgeBlendParam blend{};
  blend.SetDefaults();
  EXPECT_EQ(blend.gradient, 0.2f);
  SLWPartCntInfo part{};
  part.SetDefaults();
  EXPECT_EQ(part.vRelPartCntPos3, 1.0f);
  EXPECT_EQ(part.vRelPartCntPos0, 0.0f);
}

}  // namespace
}  // namespace lw
