// The session records and their conversions: remote display entries into device information and
// mapping-point entries, device matching, entity names, method overrides, the feature-bit
// mapping between the method description and the front end's options, and the adjustment-value
// mappings with their clamps.
#include "core/runtime/records/session_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/runtime/records/manual_mp_records.h"
#include "core/runtime/records/round_cave_record.h"

namespace lw {
namespace {

SLWRemoteDisplayEntry Display(int32_t kind, int32_t width, int32_t height) {
  SLWRemoteDisplayEntry e;
  e.resID = 7;
  e.iDeviceWord0 = 0x51;
  e.tKind = kind;
  e.iSysEnum = 3;
  e.iDeviceWord = 44;
  e.fDeviceValue = -2.9f;
  e.tDevClass = 2;
  e.width = width;
  e.height = height;
  e.splitRow = 1;
  e.splitCol = 2;
  e.splitRowQ = 3;
  e.splitColQ = 4;
  e.splitOrgDispW = 3840;
  e.splitOrgDispH = 2160;
  std::strcpy(e.szName, "REMOTE_A");
  const std::u16string desc = u"Wall left";
  std::memcpy(e.descStr, desc.c_str(), (desc.size() + 1) * sizeof(char16_t));
  e.bSelected = 1;
  return e;
}

TEST(RemoteDisplayEntry, DefaultsAndCompactCopy) {
  SLWRemoteDisplayEntry e;
  EXPECT_EQ(e.resID, -1);
  EXPECT_EQ(e.iSysEnum, -1);
  EXPECT_EQ(e.tDevClass, 2);
  EXPECT_EQ(e.processKind, 39);
  EXPECT_EQ(e.iIndex, -1);
  EXPECT_EQ(e.tKind, 0);
  EXPECT_EQ(e.szName[0], 0);

  SLWRemoteDisplayRef ref;
  EXPECT_EQ(SLWRemoteDisplayRef::FromEntry(nullptr, &e), nullptr);
  const SLWRemoteDisplayEntry full = Display(0, 1920, 1080);
  ASSERT_EQ(SLWRemoteDisplayRef::FromEntry(&ref, &full), &ref);
  EXPECT_EQ(ref.resID, 7);
  EXPECT_EQ(ref.iDeviceWord0, 0x51);
  EXPECT_EQ(ref.processKind, 39);
  EXPECT_STREQ(ref.szName, "REMOTE_A");
}

TEST(RemoteDisplayEntry, FillsDeviceInfoOnlyForDisplaysOfTheRemoteCore) {
  SLWDeviceInfo info;
  info.uidStr[0] = u'u';
  info.rDimX = 99;
  const SLWRemoteDisplayEntry e = Display(0, 1920, -5);
  DeviceInfoFromRemoteDisplay(&info, &e);
  EXPECT_EQ(info.iWord0, 0x51);
  EXPECT_EQ(std::u16string(info.descStr), u"Wall left");
  EXPECT_EQ(std::u16string(info.orgDescStr), u"Wall left");
  EXPECT_EQ(info.uidStr[0], u'u') << "fields not named stay";
  EXPECT_EQ(info.iSysEnum, 3);
  EXPECT_EQ(info.resID, 7);
  EXPECT_EQ(info.tDevClass, 2);
  EXPECT_EQ(DeviceInfoWord(info, kDeviceWordSet), 1);
  EXPECT_EQ(DeviceInfoWord(info, kDeviceWordValue), 44);
  EXPECT_EQ(DeviceInfoWord(info, kDeviceWordFloat), -2) << "truncated toward zero";
  EXPECT_EQ(DeviceInfoWord(info, kDeviceWordSelected), 1);
  EXPECT_EQ(info.rDimX, 0);
  EXPECT_EQ(info.rDimW, 1920);
  EXPECT_EQ(info.rDimH, 0) << "a negative size becomes 0";
  EXPECT_EQ(info.splitRowQ, 3);
  EXPECT_EQ(info.splitOrgDispH, 2160);

  // Another kind leaves the record untouched, but the mapping-point entry still takes the size.
  SLWDeviceInfo untouched;
  untouched.resID = 123;
  const SLWRemoteDisplayEntry other = Display(4, 800, 600);
  SLWDeviceInfo before = untouched;
  DeviceInfoFromRemoteDisplay(&untouched, &other);
  EXPECT_EQ(std::memcmp(&before, &untouched, sizeof(before)), 0);

  SLWManualMPEntry entry;
  SLWManualMPEntry::InitFromRemoteDisplay(5, &other, &entry, "NAME");
  EXPECT_EQ(entry.iIndex, 5);
  EXPECT_EQ(entry.area[0], 0.0f);
  EXPECT_EQ(entry.area[2], 800.0f);
  EXPECT_EQ(entry.area[3], 600.0f);
  EXPECT_EQ(entry.device.resID, -1) << "cleared and not filled";
  EXPECT_STREQ(entry.szName, "NAME");
  EXPECT_EQ(entry.processKind, 39);
  EXPECT_EQ(entry.iIndex2, -1);

  SLWManualMPEntry::InitFromRemoteDisplay(1, nullptr, &entry, nullptr);
  EXPECT_EQ(entry.area[2], 0.0f);
  EXPECT_EQ(entry.szName[0], 0);
  // A name of 72 characters or more is cut to 71 and stays terminated.
  const std::string longName(100, 'n');
  SLWManualMPEntry::InitFromRemoteDisplay(1, &e, &entry, longName.c_str());
  EXPECT_EQ(std::string(entry.szName), std::string(71, 'n'));
  EXPECT_EQ(entry.device.resID, 7);
}

TEST(ManualMPEntry, InitFromAreaAndSwap) {
  const int32_t area[4] = {10, 20, 640, 480};
  SLWDeviceInfo source;
  source.resID = 9;
  SLWManualMPEntry entry;
  std::strcpy(entry.szName, "old");
  SLWManualMPEntry::InitFromArea(2, area, &entry, &source);
  EXPECT_EQ(entry.iIndex, 2);
  EXPECT_EQ(entry.area[1], 20.0f);
  EXPECT_EQ(entry.area[3], 480.0f);
  EXPECT_EQ(entry.device.resID, 9);
  EXPECT_EQ(entry.szName[0], 0);
  SLWManualMPEntry::InitFromArea(3, area, &entry, nullptr);
  EXPECT_EQ(entry.device.resID, -1);
  EXPECT_EQ(entry.device.iSysEnum, -1);
  EXPECT_EQ(entry.device.tDevClass, -1);
  EXPECT_EQ(entry.device.iIndex, -1);

  SLWManualMPEntryArray entries;
  entries.Init();
  for (int32_t i = 0; i < 3; ++i) {
    SLWManualMPEntry* e = entries.AddNew();
    ASSERT_NE(e, nullptr);
    e->iIndex = i;
    e->device.resID = 100 + i;
  }
  EXPECT_EQ(SwapManualMPEntries(0, 2, &entries), 1);
  EXPECT_EQ(entries.data[0].iIndex, 2);
  EXPECT_EQ(entries.data[0].device.resID, 102);
  EXPECT_EQ(entries.data[2].iIndex, 0);
  for (auto [a, b] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{-1, 0}, std::pair{0, -1}}) {
    EXPECT_EQ(SwapManualMPEntries(a, b, &entries), 0) << a << " " << b;
  }
  EXPECT_EQ(SwapManualMPEntries(0, 1, nullptr), 0);
  EXPECT_EQ(entries.data[0].iIndex, 2) << "refused swaps change nothing";
}

TEST(DeviceInfo, SameDeviceComparesTheIdentityFieldsOnly) {
  SLWDeviceInfo a;
  a.iWord0 = 1;
  a.resID = 4;
  a.tDevClass = 2;
  a.rDimW = 1920;
  std::memcpy(a.uidStr, u"UID", 8);
  SetDeviceInfoWord(&a, kDeviceWordSet, 1);
  SetDeviceInfoWord(&a, kDeviceWordValue, 5);

  SLWDeviceInfo b = a;
  b.descStr[0] = u'x';
  b.iSysEnum = 8;
  b.splitRow = 2;
  SetDeviceInfoWord(&b, kDeviceWordFloat, 3);
  b.uidStr[10] = u'z';  // after the terminator
  EXPECT_EQ(SLWDeviceInfo::SameDevice(&a, &b), 1);

  struct Case {
    const char* what;
    void (*change)(SLWDeviceInfo*);
  };
  const Case cases[] = {
      {"first word", [](SLWDeviceInfo* d) { d->iWord0 = 2; }},
      {"uid", [](SLWDeviceInfo* d) { d->uidStr[1] = u'X'; }},
      {"original description", [](SLWDeviceInfo* d) { d->orgDescStr[0] = u'o'; }},
      {"resource id", [](SLWDeviceInfo* d) { d->resID = 5; }},
      {"device class", [](SLWDeviceInfo* d) { d->tDevClass = 1; }},
      {"word after the class", [](SLWDeviceInfo* d) { SetDeviceInfoWord(d, kDeviceWordSet, 0); }},
      {"device word", [](SLWDeviceInfo* d) { SetDeviceInfoWord(d, kDeviceWordValue, 6); }},
      {"rectangle", [](SLWDeviceInfo* d) { d->rDimY = 1; }},
      {"word after the rectangle", [](SLWDeviceInfo* d) { d->refreshRate = 1; }},
  };
  for (const Case& c : cases) {
    SLWDeviceInfo changed = a;
    c.change(&changed);
    EXPECT_EQ(SLWDeviceInfo::SameDevice(&a, &changed), 0) << c.what;
  }
  EXPECT_EQ(SLWDeviceInfo::SameDevice(&a, nullptr), 0);

  const int32_t r1[4] = {0, 0, 800, 600};
  const int32_t r2[4] = {10, 20, 800, 600};
  const int32_t r3[4] = {0, 0, 800, 601};
  EXPECT_EQ(SameDisplaySize(r1, r2), 1);
  EXPECT_EQ(SameDisplaySize(r1, r3), 0);
}

TEST(EntityName, SetTakesNamesThatFitWithTheirTerminator) {
  SLWEntityName entry;
  EXPECT_EQ(entry.id, -1);
  EXPECT_EQ(entry.processKind, 39);
  EXPECT_EQ(SLWEntityName::Set("PA_MANUALMP", &entry, 12), 1);
  EXPECT_STREQ(entry.szName, "PA_MANUALMP");
  EXPECT_EQ(entry.processKind, 22);
  EXPECT_EQ(entry.id, 12);

  const std::string fits(71, 'a');
  EXPECT_EQ(SLWEntityName::Set(fits.c_str(), &entry, 3), 1);
  EXPECT_EQ(std::string(entry.szName), fits);

  const std::string tooLong(72, 'b');
  EXPECT_EQ(SLWEntityName::Set(tooLong.c_str(), &entry, 4), 0);
  EXPECT_EQ(entry.id, -1);
  EXPECT_EQ(entry.processKind, 39);
  EXPECT_EQ(entry.szName[0], 0);

  EXPECT_EQ(SLWEntityName::Set(nullptr, &entry, 6), 1);
  EXPECT_EQ(entry.szName[0], 0);
  EXPECT_EQ(entry.id, 6);
  EXPECT_EQ(SLWEntityName::Set("x", nullptr, 6), 0);
}

TEST(MethodOverride, MergeCopiesTheFieldsTheSourceCarries) {
  SLWMethodOverride dst;
  dst.fMask = 0xFFFFFFFFu;
  dst.iWordA = 1;
  dst.fGeomCorrAreaSz = 1.5f;
  SLWMethodOverride src;
  src.fMask = 0x0001;
  src.iWordA = 99;
  src.fGeomCorrAreaSz = 3.0f;
  SLWMethodOverride::Merge(&dst, &src);
  EXPECT_EQ(dst.fMask, 0xFFFFFFFFu & ~kOverrideFieldMask);
  EXPECT_EQ(dst.iWordA, 1);
  EXPECT_EQ(dst.fGeomCorrAreaSz, 1.5f);

  src.fMask = kOverrideGeomCorrArea | kOverrideFeatureBits | kOverrideWordD | 0x1 | 0x10000;
  src.fExtCalib = 0x80;
  src.iWordD = 4;
  SLWMethodOverride::Merge(&dst, &src);
  EXPECT_EQ(dst.fMask, (0xFFFFFFFFu & ~kOverrideFieldMask) | kOverrideGeomCorrArea |
                           kOverrideFeatureBits | kOverrideWordD);
  EXPECT_EQ(dst.fGeomCorrAreaSz, 3.0f);
  EXPECT_EQ(dst.fExtCalib, 0x80u);
  EXPECT_EQ(dst.iWordD, 4);
  EXPECT_EQ(dst.iWordA, 1);

  SLWExtCalibOptions options;
  options.bFeature1 = 1;   // bit 7
  options.bFeature11 = 1;  // bit 20
  options.patternPadding = 8;
  options.defCntRatio = 1.25f;
  SLWMethodOverride ov;
  ov.fMask = kOverrideFeatureBits | kOverridePatternPadding;
  ov.fExtCalib = 0x1 | (1u << 6);
  SLWMethodOverride::TakeOptions(&ov, &options);
  EXPECT_EQ(ov.fExtCalib, 0x1u | (1u << 7) | (1u << 20));
  EXPECT_EQ(ov.patternPadding, 8);
  EXPECT_EQ(ov.defCntRatio, 0.0f) << "a field outside the mask stays";
}

TEST(ExtCalibOptions, FeatureBitRoundTripKeepsEveryOtherBit) {
  const uint32_t tableBits = (1u << 7) | (1u << 6) | (1u << 5) | (1u << 13) | (1u << 14) |
                             (1u << 4) | (1u << 3) | (1u << 9) | (1u << 18) | (1u << 16) |
                             (1u << 20) | (1u << 17);
  for (uint32_t bits : {0u, 0xFFFFFFFFu, tableBits, ~tableBits, 0xA5A5A5A5u, 0x5A5A5A5Au}) {
    SLWMethDesc method;
    method.fExtCalib = bits;
    SLWExtCalibOptions options;
    ExtCalibOptionsFromMethDesc(&options, &method);
    MethDescFromExtCalibOptions(&method, &options);
    EXPECT_EQ(method.fExtCalib, bits) << std::hex << bits;
  }

  // Each flag reads its own bit.
  SLWMethDesc method;
  method.fExtCalib = 1u << 18;  // flag 9
  SLWExtCalibOptions options;
  ExtCalibOptionsFromMethDesc(&options, &method);
  EXPECT_EQ(options.bFeature9, 1);
  EXPECT_EQ(options.bFeature1 + options.bFeature8 + options.bFeature10 + options.bFeature12, 0);

  // Clearing a flag clears exactly its bit.
  method.fExtCalib = 0xFFFFFFFFu;
  ExtCalibOptionsFromMethDesc(&options, &method);
  options.bFeature4 = 0;  // bit 13
  MethDescFromExtCalibOptions(&method, &options);
  EXPECT_EQ(method.fExtCalib, ~(1u << 13));
}

TEST(ExtCalibOptions, ValuesComeFromTheMethodAndAreClamped) {
  SLWMethDesc method;
  method.fGeomCorrAreaSz = 0.01f;
  method.patternPadding = -4;
  method.defCntRatio = -1.0f;
  method.fEdgeBlendLinearize = 0.7f;
  method.tCamSpaceConvert = 5;
  SLWExtCalibOptions options;
  options.qCount = -3;
  ExtCalibOptionsFromMethDesc(&options, &method);
  EXPECT_EQ(options.fGeomCorrAreaSz, 0.1f);
  EXPECT_EQ(options.patternPadding, 0);
  EXPECT_EQ(options.defCntRatio, 0.0f);
  EXPECT_EQ(options.fEdgeBlendLinearize, 0.7f);
  EXPECT_EQ(options.tCamSpaceConvert, 0);
  EXPECT_EQ(options.qCount, 1);

  method.tCamSpaceConvert = 1;
  method.fGeomCorrAreaSz = 2.5f;
  ExtCalibOptionsFromMethDesc(&options, &method);
  EXPECT_EQ(options.tCamSpaceConvert, 1);
  EXPECT_EQ(options.fGeomCorrAreaSz, 2.5f);

  options.fGeomCorrAreaSz = std::numeric_limits<float>::quiet_NaN();
  SLWExtCalibOptions::Clamp(&options);
  EXPECT_EQ(options.fGeomCorrAreaSz, 0.1f);

  SLWMethDesc back;
  options.patternPadding = 12;
  MethDescFromExtCalibOptions(&back, &options);
  EXPECT_EQ(back.patternPadding, 12);
  EXPECT_EQ(back.tCamSpaceConvert, 1);
  EXPECT_EQ(back.fEdgeBlendLinearize, 0.7f);
}

TEST(AdjustRanges, DefaultsAndGuiMappings) {
  SLWAdjustRanges ranges;
  EXPECT_EQ(ranges.groups[0].maximum, 300);
  EXPECT_EQ(ranges.groups[0].defaultValue, 100);
  EXPECT_EQ(ranges.groups[1].minimum, -200);
  EXPECT_EQ(ranges.groups[2].step, 30);
  EXPECT_EQ(ranges.groups[3].minimum, -100);
  EXPECT_EQ(ranges.values[8], 0.0f);

  // 0.5 maps to the middle of each display range and back.
  for (float& v : ranges.values) v = 0.5f;
  ranges.iWords[0] = 7;
  ranges.iWords[1] = -2;
  SLWAdjustGuiValues gui;
  ASSERT_EQ(AdjustValuesToGui(&ranges, &gui), 1);
  const float middles[9] = {1.5f, 1.5f, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(gui.values[i], middles[i]) << i;
  EXPECT_EQ(gui.iWords[0], 7);
  EXPECT_EQ(gui.iWords[1], -2);
  SLWAdjustRanges back;
  back.groups[0].maximum = 1;
  ASSERT_EQ(AdjustValuesFromGui(&back, &gui), 1);
  EXPECT_EQ(back.groups[0].maximum, 300) << "defaults first";
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(back.values[i], 0.5f) << i;
  EXPECT_EQ(back.iWords[0], 7);

  // Ends and clamps of each range: {normalised in, display out} and display values outside.
  ranges.values[0] = 1.0f;   // 3
  ranges.values[1] = 2.0f;   // 6 -> 3
  ranges.values[2] = 0.0f;   // -1
  ranges.values[3] = -1.0f;  // -3 -> -1
  ranges.values[4] = 0.25f;  // -1.5
  ranges.values[5] = 1.5f;   // 6 -> 3
  ranges.values[6] = -0.5f;  // -6 -> -3
  ranges.values[7] = 1.0f;   // 0.5
  ranges.values[8] = 2.0f;   // 1.5 -> 0.5
  ASSERT_EQ(AdjustValuesToGui(&ranges, &gui), 1);
  const float expected[9] = {3, 3, -1, -1, -1.5f, 3, -3, 0.5f, 0.5f};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(gui.values[i], expected[i]) << i;

  SLWAdjustGuiValues outside;
  const float display[9] = {4.0f, -1.0f, 2.0f, -1.0f, 1.5f, -9.0f, 3.0f, 0.25f, -0.5f};
  std::memcpy(outside.values, display, sizeof(display));
  ASSERT_EQ(AdjustValuesFromGui(&back, &outside), 1);
  const float normalised[9] = {1.0f, 0.0f, 1.0f, 0.0f, 0.75f, 0.0f, 1.0f, 0.75f, 0.0f};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(back.values[i], normalised[i]) << i;

  outside.values[0] = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(AdjustValuesFromGui(&back, &outside), 1);
  EXPECT_EQ(back.values[0], 0.0f);

  EXPECT_EQ(AdjustValuesToGui(nullptr, &gui), 0);
  EXPECT_EQ(AdjustValuesFromGui(nullptr, &gui), 0);
  EXPECT_EQ(AdjustValuesFromGui(&back, nullptr), 0);
}

TEST(RoundCaveAdjust, ClampBoundsEveryValueAndFloorsTheLastThree) {
  SLWRoundCaveRecord record;
  RoundCaveDefaults(&record);
  float* values = &record.adjust.HPos;
  const float in[15] = {-2, -1, -0.5f, 0, 0.99f, 1, 5, 0.25f, -0.25f, 0, 0, 0, -0.5f, 2, -3};
  const float out[15] = {-1, -1, -0.5f, 0, 0.99f, 1, 1, 0.25f, -0.25f, 0, 0, 0, 0, 1, 0};
  std::memcpy(values, in, sizeof(in));
  ClampRoundCaveAdjust(&record);
  for (int i = 0; i < 15; ++i) EXPECT_FLOAT_EQ(values[i], out[i]) << i;
  EXPECT_EQ(record.geometry.Radius, 3000.0f) << "the geometry block is not touched";
}

}  // namespace
}  // namespace lw
