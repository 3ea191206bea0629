/*
 * Fills calibration and display records with stray values, calls their reset or defaults method
 * and checks what is left. NonZeroWords backs the field checks in three of the four tests: it
 * counts every non-zero word, so a leftover in a field that no line names still fails. Some
 * offsets are pinned as well, so that a layout change shows up here.
 */
#include "core/runtime/records/calibration_defaults.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

// Counts the 32-bit words of a record that are not zero.
template <typename T>
int NonZeroWords(const T& record) {
  // The division drops up to three trailing bytes of a record whose size is not a multiple of 4.
  // The memcpy below lets any record type be read as integers without breaking aliasing rules.
  int32_t words[sizeof(T) / 4];
  std::memcpy(words, &record, sizeof(words));
  int n = 0;
  for (int32_t w : words) n += w != 0;
  return n;
}

TEST(MethDesc, FreshRecordHoldsOnlyTheListedDefaults) {
  SLWMethDesc m;
  // These three fields are not among the defaults, so they must be zero again for the count of ten
  // to hold.
  m.tCorrGeom = 3;
  m.minCamCtrlDiff = 9;
  m.fFixParam = 0xFF;
  m.SetDefaults();
  EXPECT_EQ(m.tTexMapping, 1);
  EXPECT_FLOAT_EQ(m.defCntRatio, 4.0f / 3.0f);
  EXPECT_EQ(m.bOrthogonalCnt, 1);
  EXPECT_EQ(m.bKeepCntRatio, 1);
  EXPECT_EQ(m.bSkipMPCamAdjust, 1);
  EXPECT_EQ(m.vDefBgColor3, 1.0f);
  EXPECT_EQ(m.vP2CMapBoundR, 1.0f);
  EXPECT_EQ(m.vP2CMapBoundB, 1.0f);
  EXPECT_FLOAT_EQ(m.fGeomCorrAreaSz, 1.2f);
  EXPECT_EQ(m.tDisplayArrangement, 1);
  // Those ten words and nothing else (padding included).
  EXPECT_EQ(NonZeroWords(m), 10);
  EXPECT_EQ(offsetof(SLWMethDesc, tDisplayArrangement), 152u);
}

TEST(DeviceInfo, ResetLeavesNoTextBehind) {
  SLWDeviceInfo d;
  const char16_t text[] = u"Projector 1";
  std::memcpy(d.descStr, text, sizeof(text));
  std::memcpy(d.uidStr, text, sizeof(text));
  d.interfaceName.Parse(u"\\\\?\\DISPLAY#ABC#1&2#{guid}");
  d.rDimW = 1920;
  d.splitColQ = 2;
  d.resID = 4;
  d.Reset();
  EXPECT_EQ(d.iSysEnum, -1);
  EXPECT_EQ(d.resID, -1);
  EXPECT_EQ(d.tDevClass, -1);
  EXPECT_EQ(d.iIndex, -1);
  EXPECT_EQ(offsetof(SLWDeviceInfo, iIndex), 1352u);
  // The four words are the -1 values checked above; one character left in descStr, uidStr or
  // interfaceName would raise the count.
  EXPECT_EQ(NonZeroWords(d), 4);
}

TEST(DisplaySplit, ResetKeepsOnlyTheAdapterNone) {
  SLWDisplaySplit s;
  s.qHorizontal = 2;
  s.strDispID[0] = u'X';
  s.qDispIDLength = 1;
  s.interfaceName.bValid = 1;
  s.Reset();
  EXPECT_EQ(s.iAdapter, -1);
  EXPECT_EQ(NonZeroWords(s), 1);
  EXPECT_EQ(offsetof(SLWDisplaySplit, interfaceName), 528u);
}

TEST(AutoBrightParam, Defaults) {
  SLWAutoBrightParam p;
  p.minCamPxActivation = 7;
  p.SetDefaults();
  EXPECT_EQ(p.iReserved[0], 0);
  EXPECT_EQ(p.fFullPrjBrightness, 1.0f);
  EXPECT_EQ(p.fStartBrightness, 0.0f);
  EXPECT_EQ(p.fSessionValue, 0.5f);
  EXPECT_EQ(p.maxCamBright, 1.0f);
  EXPECT_EQ(p.minPrjBrightness, 0.0f);
  EXPECT_EQ(p.highlightCompensationFactor, 1.0f);
  EXPECT_EQ(p.minCamPxActivation, 0);
  EXPECT_EQ(offsetof(SLWAutoBrightParam, maxCamBright), 24u);
}

}  // namespace
}  // namespace lw
