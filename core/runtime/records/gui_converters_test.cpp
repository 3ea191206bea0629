/*
 * Checks the calls that turn core records into GUI control blocks and back. A block carries a type
 * number, an init buffer and sometimes a work buffer; the forward call fills these from a record,
 * and the reverse call reads them, corrects values and often reports through a valid flag or a
 * mask of changed parts. One table-driven test sends bad blocks through a shared list of calls.
 * The other tests mostly build a record with telltale values, convert it, compare the block at
 * byte or word level, then alter the block and convert it back. Blocks and records are often
 * reused from step to step inside a test, so the order of its steps matters.
 */
#include "core/runtime/records/gui_converters.h"
#include "core/runtime/records/gui_ctrl_data_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace lw {
namespace {

// A block that frees its buffers at the end of the test.
using Block = testing::CtrlBlock;

// Every converter call as one signature, for the shared bad-input table: returns the result and
// the out flag (1234 when the converter has none or left it).
struct Call {
  const char* name;
  int32_t type;   // the block type the converter takes
  // The block built with this type differs in its type from what the call takes.
  // ModelFileSelToCtrlData accepts both 43 and 44, so its entry needs 45 here, not the next
  // number.
  int32_t other;  // a type it refuses
  // Arguments are the block and the out flag. Wrappers of converters without a flag ignore the
  // second argument, which is why the flag is looked at only when flagZeroOnRefusal is set.
  std::function<int(SLWUMA_GUICtrlData*, int32_t*)> run;
  bool flagZeroOnRefusal;  // refusals write 0 into the out flag
  int wrongType = -1;      // result for a block of another type
  // Entries rely on the defaults of the last two fields. One that wants another shortInit has to
  // spell out wrongType first, as CtrlDataToValue8 does with -1, 1.
  int shortInit = -1;      // result for an init buffer shorter than the layout
};

// The records are static because the lambdas outlive this function: they are stored in the
// returned vector and run later. Static objects need no capture, and they are shared, so what one
// reverse call stores is still there for the calls after it.
std::vector<Call> AllCalls() {
  static SLWMethDesc meth;
  static SLWCtrlValue8 value8;
  static SLWFileNameSel fileSel;
  static SLW3DCalibSetup modeSize;
  static SLWModelFileSel modelSel;
  static SLWRoundCaveRecord cave;
  static SLWPatternAreaParam area;
  static SLWDisplayStateInfo displayState;
  static SLWPoseRecord pose;
  RoundCaveDefaults(&cave);
  return {
      {"MethDescToCtrlData", 16, 17, [](auto* b, int32_t*) { return MethDescToCtrlData(b, &meth); },
       false},
      {"CtrlDataToMethDesc", 16, 17, [](auto* b, int32_t*) { return CtrlDataToMethDesc(&meth, b); },
       false},
      {"ValueToCtrlData8", 8, 9, [](auto* b, int32_t*) { return ValueToCtrlData8(b, &value8); },
       false},
      // Reads only the work buffer.
      {"CtrlDataToValue8", 8, 9, [](auto* b, int32_t*) { return CtrlDataToValue8(&value8, b); },
       false, -1, 1},
      {"FileNameSelToCtrlData", 38, 39,
       [](auto* b, int32_t*) { return FileNameSelToCtrlData(b, &fileSel); }, false},
      {"ModeSizeToCtrlData", 39, 38,
       [](auto* b, int32_t*) { return ModeSizeToCtrlData(b, &modeSize); }, false},
      {"CtrlDataToModeSize", 39, 38,
       [](auto* b, int32_t* f) { return CtrlDataToModeSize(&modeSize, b, f, 64); }, true},
      {"ModelFileSelToCtrlData", 43, 45,
       [](auto* b, int32_t*) { return ModelFileSelToCtrlData(b, &modelSel); }, false},
      {"CtrlDataToModelFileSel", 44, 42,
       [](auto* b, int32_t* f) { return CtrlDataToModelFileSel(b, f, &modelSel); }, true},
      {"CtrlDataToChoice", 45, 44,
       [](auto* b, int32_t* f) {
         // The chosen value is thrown away here, as only the result and the flag matter to the
         // table. Note that this converter takes the flag before the block.
         int32_t v = 0;
         return CtrlDataToChoice(f, b, &v);
       },
       true},
      {"PatternAreaToCtrlData", 61, 60,
       [](auto* b, int32_t*) { return PatternAreaToCtrlData(b, &area); }, false},
      {"PatternAreaToCtrlData4", 4, 5,
       [](auto* b, int32_t*) { return PatternAreaToCtrlData(b, &area); }, false},
      // The changed mask is left alone without block or init buffer, 0 after that.
      {"CtrlDataToPatternArea", 61, 60,
       [](auto* b, int32_t* f) {
         // The mask is unsigned while the table's flag is signed, so it goes through a local and
         // is copied out afterwards. Starting at 1234 lets an untouched mask show up as 1234 in
         // the flag.
         uint32_t changed = 1234;
         const int r = CtrlDataToPatternArea(&area, b, &changed);
         *f = static_cast<int32_t>(changed);
         return r;
       },
       false},
      {"ContentSpacesToCtrlData", 56, 55,
       [](auto* b, int32_t*) { return ContentSpacesToCtrlData(b, nullptr); }, false},
      {"RoundCaveToCtrlData", 20, 21,
       [](auto* b, int32_t*) { return RoundCaveToCtrlData(b, &cave); }, false},
      {"CtrlDataToRoundCave", 19, 18,
       [](auto* b, int32_t*) { return CtrlDataToRoundCave(&cave, b); }, false},
      {"DisplayStateToCtrlData", 15, 16,
       [](auto* b, int32_t*) { return DisplayStateToCtrlData(b, &displayState); }, false},
      {"PoseParamToCtrlData", 42, 43,
       [](auto* b, int32_t*) { return PoseParamToCtrlData(b, &pose); }, false},
  };
}

// Runs four kinds of bad block through each table entry. A null block or a missing init buffer
// gives 0, while a wrong type or a short init buffer gives the entry's own result, usually -1.
// Where the entry says so, the flag must be 0 after each refusal; it is set back to 1234 before
// each call so that an old 0 cannot pass for a new one.
TEST(GUIConverters, NullBlockNoInitWrongTypeAndShortInitAreRefused) {
  for (const Call& c : AllCalls()) {
    SCOPED_TRACE(c.name);
    int32_t flag = 1234;
    EXPECT_EQ(c.run(nullptr, &flag), 0);
    if (c.flagZeroOnRefusal) {
      EXPECT_EQ(flag, 0);
    }

    // The type is set by hand to the one the converter accepts, so the missing init buffer alone
    // causes the refusal. The converter must not attach a work buffer on this path either.
    Block noInit;
    noInit.type = c.type;
    flag = 1234;
    EXPECT_EQ(c.run(&noInit, &flag), 0);
    EXPECT_EQ(noInit.workBuffer, nullptr);
    if (c.flagZeroOnRefusal) {
      EXPECT_EQ(flag, 0);
    }

    Block other(c.other);
    // Several forward converters drop the work buffer when they succeed. These four bytes show
    // that the type is checked before that happens.
    const uint8_t work[4] = {1, 2, 3, 4};
    other.SetWork(work, 4);
    flag = 1234;
    EXPECT_EQ(c.run(&other, &flag), c.wrongType);
    EXPECT_EQ(other.workSize, 4u) << "a refused block keeps its work buffer";
    if (c.flagZeroOnRefusal) {
      EXPECT_EQ(flag, 0);
    }

    // An init buffer shorter than the type's layout (a damaged block from a front end) is
    // neither read nor written past its end.
    const uint32_t full = GUICtrlInitSize(c.type);
    // Tries each length up to 8, then goes on in steps of 37 to keep the run short. For a 272-byte
    // layout that gives 1 to 8, 45, 82, 119, 156, 193, 230 and 267.
    for (uint32_t n = 1; n < full; n = n < 8 ? n + 1 : n + 37) {
      Block shortInit(c.type);
      // Sixty-four bytes cover the largest work layout in the table, the 60 bytes of type 20, so a
      // refusal here is due to the init buffer. The vector is a temporary that dies at the end of
      // this statement, so SetWork must have copied the bytes by then.
      shortInit.SetWork(std::vector<uint8_t>(64).data(), 64);
      shortInit.ShortenInit(n);
      flag = 1234;
      EXPECT_EQ(c.run(&shortInit, &flag), c.shortInit) << n;
      if (c.flagZeroOnRefusal) {
        EXPECT_EQ(flag, 0);
      }
    }
  }
}

// The layout is eight words: tmRebuilt, a zero, then the six iWords, so iWords[5] = 26 lands in
// word 7. A null record is refused with 0 even though the block itself is good.
TEST(GUIConverters, DisplayStateLayoutDropsTheWorkBuffer) {
  SLWDisplayStateInfo record;
  EXPECT_EQ(record.tmRebuilt, -1);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(record.iWords[i], 0);
  record.tmRebuilt = 11;
  for (int32_t i = 0; i < 6; ++i) record.iWords[i] = 21 + i;
  Block block(15);
  // Filling with 0xFF proves that the zero in word 1 is written by the converter and was not
  // simply there before.
  std::memset(block.initBuffer, 0xFF, block.initSize);
  const uint8_t work[8] = {};
  block.SetWork(work, 8);
  ASSERT_EQ(DisplayStateToCtrlData(&block, &record), 1);
  const int32_t expected[8] = {11, 0, 21, 22, 23, 24, 25, 26};
  ASSERT_EQ(block.initSize, sizeof expected);
  EXPECT_EQ(std::memcmp(block.initBuffer, expected, sizeof expected), 0);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);
  EXPECT_EQ(DisplayStateToCtrlData(&block, nullptr), 0);
}

// Separates three outcomes for calls that read the work buffer: none at all gives 0, any length
// from 1 to needed - 1 gives -1, and exactly needed bytes give 1.
TEST(GUIConverters, ShortWorkBuffersAreRefusedWithoutReadingPastThem) {
  struct Case {
    const char* name;
    int32_t type;
    // Smallest accepted work size in bytes. Type 19 needs 56, which is 14 four-byte geometry
    // values, and type 20 needs the 60 bytes of the adjustment block.
    uint32_t needed;
    std::function<int(SLWUMA_GUICtrlData*)> run;
  };
  SLWCtrlValue8 value8{};
  SLWPatternAreaParam area;
  uint32_t changed = 0;
  SLWRoundCaveRecord cave;
  RoundCaveDefaults(&cave);
  const Case cases[] = {
      {"Value8", 8, 8, [&](auto* b) { return CtrlDataToValue8(&value8, b); }},
      {"PatternArea4", 4, 4, [&](auto* b) { return CtrlDataToPatternArea(&area, b, &changed); }},
      {"RoundCave19", 19, 56, [&](auto* b) { return CtrlDataToRoundCave(&cave, b); }},
      {"RoundCave20", 20, 60, [&](auto* b) { return CtrlDataToRoundCave(&cave, b); }},
  };
  // Four bytes of 0x7F read as a float give about 3.4e38, which is huge but finite, so the floats
  // in these buffers are ordinary numbers to the clamping code. Only the result is checked, not
  // the values stored.
  const std::vector<uint8_t> bytes(64, 0x7F);
  for (const Case& c : cases) {
    Block block(c.type);
    // The reverse call for types 19 and 20 works with the ranges in the init buffer, so a proper
    // table is put there first. That leaves the work buffer as the only thing that varies.
    if (c.type == 19 || c.type == 20) {
      SLWViewParamRanges ranges;
      SetViewParamRanges(&ranges);
      block.SetInit(ranges);
    }
    // Has to come before the loop, because once SetWork has run the block no longer lacks a work
    // buffer.
    EXPECT_EQ(c.run(&block), 0) << c.name << ": no work buffer";
    for (uint32_t n = 1; n < c.needed; ++n) {
      block.SetWork(bytes.data(), n);
      EXPECT_EQ(c.run(&block), -1) << c.name << " " << n;
    }
    block.SetWork(bytes.data(), c.needed);
    EXPECT_EQ(c.run(&block), 1) << c.name;
  }
}

// Each field gets its word index plus 1, with an extra .5 on some floats, so a swapped or shifted
// field shows at once: qImgToB is word 9 and holds 10. The float checks also catch a value stored
// as an integer bit pattern.
TEST(GUIConverters, MethDescLayoutAndRoundTrip) {
  SLWMethDesc m;
  m.tCorrGeom = 1;
  m.tCorrColor = 2;
  m.tCorrAmb = 3;
  m.tTexMapping = 4;
  m.tCamSpaceConvert = 5;
  m.fExtCorrColor = 6;
  m.fExtCalib = 7;
  m.fDefRenderFeature = 8;
  m.bKeepCntRatio = 9;
  m.qImgToB = 10;
  m.brightDlt = 11.5f;
  m.defCntRatio = 12.5f;
  m.bOrthogonalCnt = 13;
  m.minCamCtrlDiff = 14;
  m.fCamColorCut = 15.5f;
  m.fCamKell = 16.5f;
  m.fPrjKell = 17.5f;
  m.bUseVignetteEffectFilter = 18;
  m.bExtCamOptions = 19;
  m.bAWBCamUsed = 20;
  m.bSkipMPCamAdjust = 21;
  m.vDefBgColor0 = 22;
  m.vDefBgColor1 = 23;
  m.vDefBgColor2 = 24;
  m.vDefBgColor3 = 25;
  m.vP2CMapBoundL = 26;
  m.vP2CMapBoundT = 27;
  m.vP2CMapBoundR = 28;
  m.vP2CMapBoundB = 29;
  m.fGeomCorrAreaSz = 30;
  m.patternPadding = 31;
  m.vPatternCropL = 32;
  m.vPatternCropT = 33;
  m.vPatternCropR = 34;
  m.vPatternCropB = 35;
  m.fEdgeBlendLinearize = 36;
  m.fFixParam = 37;
  // Breaks the numbering on purpose. This word is skipped when sending, so tDisplayArrangement
  // with 38 follows directly in word 37, and a 99 there would mean the skip was lost.
  m.iReserved0 = 99;
  m.tDisplayArrangement = 38;
  m.iReserved1 = 39;

  Block block(16);
  // The pattern marks bytes the converter does not write. It is what makes the check of bytes 53
  // and 55 below possible.
  std::memset(block.initBuffer, 0xAB, block.initSize);
  const uint8_t work[3] = {};
  block.SetWork(work, 3);
  ASSERT_EQ(MethDescToCtrlData(&block, &m), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);

  // Word k of the init buffer holds the k-th field; floats as floats.
  const auto word = [&](int k) {
    // Copying the bytes out avoids reading the byte buffer through a pointer of another type,
    // which would break aliasing rules and could be misaligned.
    int32_t w;
    std::memcpy(&w, block.initBuffer + 4 * k, 4);
    return w;
  };
  const auto real = [&](int k) {
    float f;
    std::memcpy(&f, block.initBuffer + 4 * k, 4);
    return f;
  };
  for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(word(k), k + 1) << k;
  EXPECT_EQ(real(10), 11.5f);
  EXPECT_EQ(real(11), 12.5f);
  EXPECT_EQ(word(12), 13);
  // Byte 52 is the start of word 13 (4 * 13). Only one byte is stored for minCamCtrlDiff, so the
  // rest of that word keeps whatever the buffer held.
  EXPECT_EQ(block.initBuffer[52], 14);
  EXPECT_EQ(block.initBuffer[53], 0xAB) << "the other bytes of the word are left as they were";
  EXPECT_EQ(block.initBuffer[55], 0xAB);
  for (int k = 14; k <= 16; ++k) EXPECT_EQ(real(k), k + 1.5f) << k;
  for (int k = 17; k <= 20; ++k) EXPECT_EQ(word(k), k + 1) << k;
  for (int k = 21; k <= 29; ++k) EXPECT_EQ(real(k), k + 1) << k;
  for (int k = 30; k <= 34; ++k) EXPECT_EQ(word(k), k + 1) << k;
  EXPECT_EQ(real(35), 36.0f);
  EXPECT_EQ(word(36), 37);
  EXPECT_EQ(word(37), 38) << "the word before the arrangement is not sent";
  EXPECT_EQ(word(38), 39);

  SLWMethDesc back;
  // Values that occur nowhere in the block, so they survive only if the reverse call leaves both
  // words alone. Word 38 does carry iReserved1 outward, but it is not read back.
  back.iReserved0 = 77;
  back.iReserved1 = 88;
  ASSERT_EQ(CtrlDataToMethDesc(&back, &block), 1);
  EXPECT_EQ(back.iReserved0, 77);
  EXPECT_EQ(back.iReserved1, 88) << "the word after the arrangement is not taken back";
  // These two words are known to differ and were checked above. Making them equal lets a single
  // memcmp compare the rest of the record.
  back.iReserved0 = m.iReserved0;
  back.iReserved1 = m.iReserved1;
  EXPECT_EQ(std::memcmp(&back, &m, sizeof m), 0) << "the other fields come back as sent";

  // A negative padding travels and comes back as 0.
  m.patternPadding = -5;
  ASSERT_EQ(MethDescToCtrlData(&block, &m), 1);
  EXPECT_EQ(word(30), 0);
  int32_t negative = -7;
  // Offset 120 is word 30, the padding. The forward call has already turned -5 into 0, so a
  // negative number must be planted in the buffer by hand to show that the reverse call corrects
  // it as well.
  std::memcpy(block.initBuffer + 120, &negative, 4);
  ASSERT_EQ(CtrlDataToMethDesc(&back, &block), 1);
  EXPECT_EQ(back.patternPadding, 0);
}

TEST(GUIConverters, Value8LayoutAndRoundTrip) {
  // The leading 5 is a marker: it appears in none of the five init words expected below, so the
  // record's first word does not travel. The eight value bytes go into the work buffer.
  SLWCtrlValue8 record{5, {1, 2, 3, 4, 5, 6, 7, 8}};
  Block block(8);
  ASSERT_EQ(ValueToCtrlData8(&block, &record), 1);
  const auto init = block.Init<SLWUMA_Value8Init>();
  const int32_t expected[5] = {3, 0, 4, 0, 2};
  EXPECT_EQ(std::memcmp(init.words, expected, sizeof expected), 0);
  ASSERT_EQ(block.workSize, 8u);
  EXPECT_EQ(std::memcmp(block.workBuffer, record.value, 8), 0);

  SLWCtrlValue8 back{};
  ASSERT_EQ(CtrlDataToValue8(&back, &block), 1);
  EXPECT_EQ(std::memcmp(back.value, record.value, 8), 0);
  EXPECT_EQ(back.iWord0, 0) << "only the value is taken back";
}

// Bit 0x1 selects the path and bit 0x4 the name; a part that is not selected must arrive as an
// empty string. The flags themselves are passed on in each case. With 0x7, where bit 0x2 is set
// too, path still holds the record's first path and not secondPath.
TEST(GUIConverters, FileNameSelCopiesWhatTheFlagsSelect) {
  SLWFileNameSel record;
  std::strcpy(record.path, "/data/sets/a.cal");
  std::strcpy(record.secondPath, "/never/sent");
  record.name[0] = u'N';
  // A code unit that does not fit into one byte, so a copy that narrows the name to bytes would
  // fail the comparison.
  record.name[1] = u'\x20AC';
  struct Case {
    uint32_t flags;
    bool path, name;
  } cases[] = {{0, false, false}, {0x1, true, false}, {0x4, false, true}, {0x7, true, true}};
  for (const Case& c : cases) {
    record.fFlags = c.flags;
    Block block(38);
    // With nonzero bytes underneath, an empty string or a zero in name[127] must have been written
    // by the converter.
    std::memset(block.initBuffer, 0xCD, block.initSize);
    ASSERT_EQ(FileNameSelToCtrlData(&block, &record), 1);
    const auto init = block.Init<SLWUMA_FileNameSelInit>();
    EXPECT_EQ(init.fFlags, c.flags);
    EXPECT_EQ(init.iWord1, 0);
    EXPECT_STREQ(init.path, c.path ? record.path : "") << c.flags;
    EXPECT_EQ(init.name[0], c.name ? u'N' : 0) << c.flags;
    EXPECT_EQ(init.name[1], c.name ? u'\x20AC' : 0) << c.flags;
    EXPECT_EQ(init.name[127], 0);
  }
}

// The forward call sends the numbers unchecked; the reverse call corrects them, and any correction
// clears valid while the result stays 1. Modes 3 and -1 become 0, and a negative count becomes 0.
// A size of 0 or 3 rises to 4, and one above the limit drops to it.
TEST(GUIConverters, ModeSizeClampsAndValidFlag) {
  struct Case {
    int32_t mode, count, size;
    // Upper bound for the size, compared unsigned: -1 counts as a huge number and becomes 64, not
    // 4. The limit also beats the minimum of 4, since size 2 with limit 3 ends as 3.
    uint32_t limit;
    SLW3DCalibSetup expected;
    int32_t valid;
  } cases[] = {
      {1, 5, 16, 64, {1, 5, 16}, 1},  {2, 0, 64, 64, {2, 0, 64}, 1},  {3, 5, 16, 64, {0, 5, 16}, 0},
      {-1, 5, 16, 64, {0, 5, 16}, 0}, {1, -2, 16, 64, {1, 0, 16}, 0}, {1, 5, 3, 64, {1, 5, 4}, 0},
      {1, 5, 0, 64, {1, 5, 4}, 0},    {1, 5, -1, 64, {1, 5, 64}, 0},  {1, 5, 65, 64, {1, 5, 64}, 0},
      {1, 5, 2, 3, {1, 5, 3}, 0},
  };
  for (const Case& c : cases) {
    Block block(39);
    SLW3DCalibSetup sent{c.mode, c.count, c.size};
    ASSERT_EQ(ModeSizeToCtrlData(&block, &sent), 1);
    const auto init = block.Init<SLWUMA_ModeSizeInit>();
    EXPECT_EQ(init.mode, c.mode);
    EXPECT_EQ(init.count, c.count);
    EXPECT_EQ(init.size, c.size);
    SLW3DCalibSetup back;
    int32_t valid = 1234;
    ASSERT_EQ(CtrlDataToModeSize(&back, &block, &valid, c.limit), 1);
    EXPECT_EQ(back.mode, c.expected.mode) << c.mode << " " << c.count << " " << c.size;
    EXPECT_EQ(back.count, c.expected.count) << c.mode << " " << c.count << " " << c.size;
    EXPECT_EQ(back.size, c.expected.size) << c.mode << " " << c.count << " " << c.size;
    EXPECT_EQ(valid, c.valid) << c.mode << " " << c.count << " " << c.size;
  }
}

// The pose block as the front end's measurement dialog reads it: the valid flag at 0, the eye at
// 24, the view direction at 56, the view size at 152, the centre at 168; an invalid pose leaves
// nothing of an earlier one, and the word at 264 is cleared.
TEST(GUIConverters, PoseParamCarriesAValidPoseAndClearsAnInvalidOne) {
  SLWPoseRecord pose{};
  pose.bValid = 1;
  pose.width = 480;
  pose.height = 270;
  const double eye[3] = {-900, 350, 4300}, dir[3] = {0.25, -0.08, -0.96};
  for (int k = 0; k < 3; ++k) {
    pose.vEyePoint[k] = eye[k];
    pose.vViewDir[k] = dir[k];
  }
  pose.vViewSize[0] = 1.13;
  pose.vViewSize[1] = 0.64;
  pose.vCenter[0] = pose.vCenter[1] = 0.5;
  Block block(42);
  ASSERT_EQ(block.initSize, 272u);
  // The filler makes sure that the zero expected at offset 264 was written and not left over from
  // a fresh buffer.
  std::memset(block.initBuffer, 0x5A, block.initSize);
  const uint8_t work[4] = {1, 2, 3, 4};
  block.SetWork(work, 4);
  ASSERT_EQ(PoseParamToCtrlData(&block, &pose), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  // Reads a double by plain byte offset instead of through a struct, so the test pins down the
  // positions the reader on the other side depends on.
  auto at = [&](size_t offset) {
    double v;
    std::memcpy(&v, block.initBuffer + offset, sizeof v);
    return v;
  };
  int32_t valid = 0, word264 = -1;
  std::memcpy(&valid, block.initBuffer, 4);
  std::memcpy(&word264, block.initBuffer + 264, 4);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(word264, 0);
  for (int k = 0; k < 3; ++k) {
    // The vectors are packed doubles, so the eye takes offsets 24, 32 and 40 and the direction 56,
    // 64 and 72.
    EXPECT_EQ(at(24 + 8 * k), eye[k]);
    EXPECT_EQ(at(56 + 8 * k), dir[k]);
  }
  EXPECT_EQ(at(152), 1.13);
  EXPECT_EQ(at(160), 0.64);
  EXPECT_EQ(at(168), 0.5);

  // The block is reused without refilling it, so it still holds the valid pose. Zeros after this
  // call therefore prove that the old numbers were wiped.
  pose.bValid = 0;
  ASSERT_EQ(PoseParamToCtrlData(&block, &pose), 1);
  // Bytes 260 to 263 and 268 to 271 are left out of the two loops, so this test promises nothing
  // about them.
  for (size_t i = 0; i < 260; ++i) ASSERT_EQ(block.initBuffer[i], 0) << i;
  for (size_t i = 264; i < 268; ++i) ASSERT_EQ(block.initBuffer[i], 0) << i;
}

// The two block types carry separate halves of one record: 43 has the first kind and path, 44 the
// second id and path, the options, the flags and the three bounded numbers. The record keeps its
// values throughout, because the later cases compare against it and start from copies of it.
TEST(GUIConverters, ModelFileSelLayoutsAndCorrections) {
  SLWModelFileSel record;
  record.firstKind = 1;
  record.secondId = 42;
  std::strcpy(record.firstPath, "/models/first.obj");
  std::strcpy(record.secondPath, "/models/second.obj");
  record.options = 0xABCD;
  record.fFlags = 0x1FF;
  record.atLeast8 = 12;
  record.notZero = 3;
  record.atLeast1 = 2;

  Block first(43);
  ASSERT_EQ(ModelFileSelToCtrlData(&first, &record), 1);
  const auto init43 = first.Init<SLWUMA_ModelFileSelInit43>();
  EXPECT_EQ(init43.firstKind, 1);
  EXPECT_STREQ(init43.firstPath, record.firstPath);

  Block second(44);
  ASSERT_EQ(ModelFileSelToCtrlData(&second, &record), 1);
  // Kept as a changeable copy, since the type 44 cases below overwrite single fields and send it
  // again. Its path and options stay valid through all of them.
  auto init44 = second.Init<SLWUMA_ModelFileSelInit44>();
  EXPECT_EQ(init44.secondId, 42);
  EXPECT_STREQ(init44.secondPath, record.secondPath);
  EXPECT_EQ(init44.options, 0xABCDu);
  EXPECT_EQ(init44.fFlags, 0x1FFu);
  EXPECT_EQ(init44.atLeast8, 12);
  EXPECT_EQ(init44.atLeast1, 2);
  EXPECT_EQ(init44.notZero, 3);

  // Round trips give the record back.
  for (Block* b : {&first, &second}) {
    // Starts as a copy of the record because each block holds only half of the fields. The half
    // that is not in the block has to stay untouched for the memcmp to match.
    SLWModelFileSel back = record;
    int32_t valid = 0;
    ASSERT_EQ(CtrlDataToModelFileSel(b, &valid, &back), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0) << b->type;
  }

  // Type 43: a kind outside 0..1 becomes 0 and clears valid.
  for (int32_t kind : {2, -1}) {
    auto bad = init43;
    bad.firstKind = kind;
    first.SetInit(bad);
    SLWModelFileSel back = record;
    int32_t valid = 1;
    ASSERT_EQ(CtrlDataToModelFileSel(&first, &valid, &back), 1);
    EXPECT_EQ(back.firstKind, 0);
    EXPECT_EQ(valid, 0);
  }

  // Type 44: flags masked, at-least-8 by an unsigned test, not-0, at-least-1, and another id
  // clears valid.
  struct Case {
    int32_t atLeast8, notZero, atLeast1, id;
    // Corrected numbers do not clear valid here, unlike a bad kind in type 43; only a foreign id
    // does. In the unsigned test -1 is far above 8 and stays -1, whereas 7 and 0 become 8. notZero
    // replaces just 0, so -4 stays, and atLeast1 turns -3 into 1. With id 41 the numbers are still
    // taken although valid is 0.
    int32_t want8, wantNot0, want1, valid;
  } cases[] = {
      {7, 0, 0, 42, 8, 1, 1, 1},   {0, -4, -3, 42, 8, -4, 1, 1}, {8, 1, 1, 42, 8, 1, 1, 1},
      {-1, 5, 5, 42, -1, 5, 5, 1}, {9, 2, 2, 41, 9, 2, 2, 0},
  };
  for (const Case& c : cases) {
    // All sixteen low bits are set, and the mask 0x1FF keeps the lowest nine.
    init44.fFlags = 0xFFFF;
    init44.atLeast8 = c.atLeast8;
    init44.notZero = c.notZero;
    init44.atLeast1 = c.atLeast1;
    init44.secondId = c.id;
    second.SetInit(init44);
    SLWModelFileSel back = record;
    int32_t valid = 1234;
    ASSERT_EQ(CtrlDataToModelFileSel(&second, &valid, &back), 1);
    EXPECT_EQ(back.fFlags, 0x1FFu);
    EXPECT_EQ(back.atLeast8, c.want8) << c.atLeast8;
    EXPECT_EQ(back.notZero, c.wantNot0) << c.notZero;
    EXPECT_EQ(back.atLeast1, c.want1) << c.atLeast1;
    EXPECT_EQ(back.secondId, 42) << "the id is compared, not taken";
    EXPECT_EQ(valid, c.valid) << c.id;
  }
}

// A word outside the range is refused, not clamped: the result and valid are both 0, and the
// caller's value keeps its earlier content, shown by the -9. The init buffer is a single word.
TEST(GUIConverters, ChoiceTakesOnlyZeroToTwo) {
  struct Case {
    int32_t word, result, valid, value;
  } cases[] = {{0, 1, 1, 0}, {2, 1, 1, 2}, {3, 0, 0, -9}, {-1, 0, 0, -9}};
  for (const Case& c : cases) {
    Block block(45);
    block.SetInit(c.word);
    int32_t valid = 1234, value = -9;
    EXPECT_EQ(CtrlDataToChoice(&valid, &block, &value), c.result) << c.word;
    EXPECT_EQ(valid, c.valid) << c.word;
    EXPECT_EQ(value, c.value) << c.word;
  }
}

// Covers both halves of the record, the geometry in type 19 and the adjustments in type 20. Each
// has its own work layout behind the same six pairs of ranges.
TEST(GUIConverters, RoundCaveDefaultsRangesAndClamp) {
  SLWRoundCaveRecord cave;
  RoundCaveDefaults(&cave);
  // The default geometry in field order. The checks below pick single positions from it: Radius is
  // index 0, Angle 4, TrackerPort 7, DefaultY 9 and ProjectorZ 13.
  const float geometry[14] = {3000, 3000, 2700, 1800, -25, 1500, 0, 900, 0, 1700, 0, 0, 0, 6000};
  const SLWRoundCaveGeometry& g = cave.geometry;
  EXPECT_EQ(g.Radius, geometry[0]);
  EXPECT_EQ(g.Angle, geometry[4]);
  EXPECT_EQ(g.TrackerPort, 900);
  EXPECT_EQ(g.DefaultY, geometry[9]);
  EXPECT_EQ(g.ProjectorZ, geometry[13]);
  EXPECT_EQ(cave.adjust.Blacklevel, 0.1f);
  EXPECT_EQ(cave.adjust.LeftEdge, 0.3f);
  EXPECT_EQ(cave.adjust.RightEdge, 0.3f);
  EXPECT_EQ(cave.adjust.HPos, 0.0f);
  EXPECT_EQ(cave.adjust.Rotation, 0.0f);

  // Type 19: the ranges, then the geometry block as work; round trip.
  Block geo(19);
  ASSERT_EQ(RoundCaveToCtrlData(&geo, &cave), 1);
  // Six pairs of minimum and maximum. Pair 0 limits Radius to 500..20000 and pair 4 limits Angle
  // to -180..180, so 25000 comes back as 20000 and -200 as -180.
  const float ranges[12] = {500, 20000, 500, 6000, 500, 6000, 500, 10000, -180, 180, 0, 10000};
  EXPECT_EQ(std::memcmp(geo.initBuffer, ranges, sizeof ranges), 0);
  ASSERT_EQ(geo.workSize, 56u);
  EXPECT_EQ(std::memcmp(geo.workBuffer, &cave.geometry, 56), 0);
  SLWRoundCaveRecord back{};
  ASSERT_EQ(CtrlDataToRoundCave(&back, &geo), 1);
  EXPECT_EQ(std::memcmp(&back.geometry, &cave.geometry, 56), 0);

  // Out-of-range values are clamped to the init block's pairs; later words are taken as sent.
  SLWRoundCaveGeometry sent = cave.geometry;
  sent.Radius = 25000;
  sent.HeightCenter85 = 100;
  sent.Angle = -200;
  sent.AxisY = 10001;
  // This field has no pair in the range table, so even an absurd value must pass unchanged.
  sent.ProjectorY = -99999;
  geo.SetWork(&sent, sizeof sent);
  ASSERT_EQ(CtrlDataToRoundCave(&back, &geo), 1);
  EXPECT_EQ(back.geometry.Radius, 20000.0f);
  EXPECT_EQ(back.geometry.HeightCenter85, 500.0f);
  EXPECT_EQ(back.geometry.Angle, -180.0f);
  EXPECT_EQ(back.geometry.AxisY, 10000.0f);
  EXPECT_EQ(back.geometry.ProjectorY, -99999.0f);
  // The ranges come from the block, not from the built-in table.
  SLWViewParamRanges narrow;
  SetViewParamRanges(&narrow);
  // The sent radius of 2500 lies inside the built-in 500..20000 but outside 1000..2000. A result
  // of 2000 is therefore only possible if the block's own pair was used.
  narrow.range[0][0] = 1000;
  narrow.range[0][1] = 2000;
  geo.SetInit(narrow);
  sent.Radius = 2500;
  geo.SetWork(&sent, sizeof sent);
  ASSERT_EQ(CtrlDataToRoundCave(&back, &geo), 1);
  EXPECT_EQ(back.geometry.Radius, 2000.0f);

  // Type 20: the same ranges, the adjustment block as work; clamp on the way back.
  Block adj(20);
  ASSERT_EQ(RoundCaveToCtrlData(&adj, &cave), 1);
  EXPECT_EQ(std::memcmp(adj.initBuffer, ranges, sizeof ranges), 0);
  ASSERT_EQ(adj.workSize, 60u);
  EXPECT_EQ(std::memcmp(adj.workBuffer, &cave.adjust, 60), 0);
  // The limits for these values are not among the pairs in the init block. Position and size
  // fields stay within -1..1, with the exact ends 1.0 and -1.0 kept, while Blacklevel and the
  // edges have 0 as their lower end.
  SLWRoundCaveAdjust a = cave.adjust;
  a.HPos = 1.0f;
  a.VPos = 1.5f;
  a.HSize = -1.5f;
  a.VSize = -1.0f;
  a.Rotation = 0.25f;
  a.Blacklevel = -0.5f;
  a.LeftEdge = -2.0f;
  a.RightEdge = 0.75f;
  adj.SetWork(&a, sizeof a);
  ASSERT_EQ(CtrlDataToRoundCave(&back, &adj), 1);
  EXPECT_EQ(back.adjust.HPos, 1.0f);
  EXPECT_EQ(back.adjust.VPos, 1.0f);
  EXPECT_EQ(back.adjust.HSize, -1.0f);
  EXPECT_EQ(back.adjust.VSize, -1.0f);
  EXPECT_EQ(back.adjust.Rotation, 0.25f);
  EXPECT_EQ(back.adjust.Blacklevel, 0.0f);
  EXPECT_EQ(back.adjust.LeftEdge, 0.0f);
  EXPECT_EQ(back.adjust.RightEdge, 0.75f);
}

TEST(GUIConverters, PatternAreaSliderAndFraction) {
  struct Case {
    float factor, fraction;
    int32_t slider;
  } cases[] = {
      {0.5f, 0.0f, 5}, {10.0f, 1.0f, 100}, {0.1f, 0.0f, 5}, {20.0f, 1.0f, 100}, {5.25f, 0.5f, 52}};
  for (const Case& c : cases) {
    SLWPatternAreaParam area;
    area.fGeomCorrAreaSz = c.factor;
    Block small(4);
    ASSERT_EQ(PatternAreaToCtrlData(&small, &area), 1);
    const auto init4 = small.Init<SLWUMA_PatternAreaInit4>();
    EXPECT_EQ(init4.slider.minimum, 5);
    EXPECT_EQ(init4.slider.maximum, 100);
    EXPECT_EQ(init4.slider.step, 5);
    EXPECT_EQ(init4.slider.value, c.slider) << c.factor;
    EXPECT_EQ(init4.slider.defaultValue, c.slider) << c.factor;
    // Type 4 hands the fraction over in the work buffer, while type 61 has it inside the init
    // buffer and ends up without a work buffer.
    ASSERT_EQ(small.workSize, 4u);
    float f;
    std::memcpy(&f, small.workBuffer, 4);
    EXPECT_FLOAT_EQ(f, c.fraction) << c.factor;

    Block full(61);
    ASSERT_EQ(PatternAreaToCtrlData(&full, &area), 1);
    EXPECT_EQ(full.workBuffer, nullptr);
    EXPECT_EQ(full.Init<SLWUMA_PatternAreaInit61>().slider.value, c.slider);
    EXPECT_FLOAT_EQ(full.Init<SLWUMA_PatternAreaInit61>().fraction, c.fraction);
  }
  // Read back: f = 2 is stored as 10, a negative f as 0.5; a round trip gives the factor back.
  struct Back {
    // The fraction is held to 0..1 before it is turned back with fraction * 9.5 + 0.5, so 2 counts
    // as 1 and gives 10. The factor 3.3 goes through a division and a multiplication, which is why
    // the comparison allows a small error.
    float fraction, factor;
  } backs[] = {{2.0f, 10.0f}, {-1.0f, 0.5f}, {AreaSizeToFraction(3.3f), 3.3f}};
  for (const Back& b : backs) {
    Block small(4);
    small.SetWork(&b.fraction, 4);
    SLWPatternAreaParam area;
    uint32_t changed = 0;
    ASSERT_EQ(CtrlDataToPatternArea(&area, &small, &changed), 1);
    EXPECT_NEAR(area.fGeomCorrAreaSz, b.factor, 1e-5) << b.fraction;
    EXPECT_EQ(changed, 0x1u);
  }
}

// The mask bits stand for parts: 0x1 the area size, 0x2 the four crops, 0x4 the padding. A part is
// taken over only if it is requested, permitted in the block and permitted in the record, and
// changed reports exactly those parts.
TEST(GUIConverters, PatternAreaType61AppliesGrantedParts) {
  SLWPatternAreaParam area;
  // Has one bit more than there are parts. The block must receive 7, so the extra bit is cut off
  // on the way out.
  area.permittedMask = 0xF;
  area.fGeomCorrAreaSz = 2.0f;
  area.patternPadding = -3;
  area.vPatternCropL = 1;
  area.vPatternCropT = 2;
  area.vPatternCropR = 3;
  area.vPatternCropB = 4;
  Block block(61);
  std::memset(block.initBuffer, 0x33, block.initSize);
  ASSERT_EQ(PatternAreaToCtrlData(&block, &area), 1);
  auto init = block.Init<SLWUMA_PatternAreaInit61>();
  EXPECT_EQ(init.iWord5, 0x33333333) << "word 5 is left as it was";
  EXPECT_EQ(init.permittedMask, 7u);
  EXPECT_EQ(init.requestedMask, 0u);
  EXPECT_FLOAT_EQ(init.fraction, 1.5f / 9.5f);
  EXPECT_EQ(init.patternPadding, 0);
  const int32_t crops[4] = {1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(init.vPatternCrop, crops, sizeof crops), 0);

  // Nothing requested: the record comes back unchanged.
  {
    // The record still holds the padding of -3 although the block carries 0. An equal memcmp shows
    // that a part nobody requested is not even corrected in the record.
    SLWPatternAreaParam back = area;
    uint32_t changed = 1234;
    ASSERT_EQ(CtrlDataToPatternArea(&back, &block, &changed), 1);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(std::memcmp(&back, &area, sizeof area), 0);
  }
  struct Case {
    // changed is the AND of the three masks: 0x7 & 0x5 & 0x7 = 0x5 applies size and padding but no
    // crops, and 0x4 & 0x3 = 0 applies nothing although something was requested.
    uint32_t requested, permitted, recordMask, changed;
  } cases[] = {{0x7, 0x7, 0x7, 0x7},
               {0x1, 0x7, 0x7, 0x1},
               {0x7, 0x5, 0x7, 0x5},
               {0x7, 0x7, 0x2, 0x2},
               {0x4, 0x3, 0x7, 0x0}};
  for (const Case& c : cases) {
    init.requestedMask = c.requested;
    init.permittedMask = c.permitted;
    // The new values differ from the record's in each part, so applied and skipped parts can be
    // told apart. The negative padding and crops also show that applied values are raised to 0.
    init.fraction = 1.0f;
    init.patternPadding = -8;
    init.vPatternCrop[0] = -1;
    init.vPatternCrop[1] = 20;
    init.vPatternCrop[2] = 30;
    init.vPatternCrop[3] = -40;
    block.SetInit(init);
    SLWPatternAreaParam back = area;
    // Not 0, because 0 is what an applied padding of -8 becomes. With 6 the two outcomes stay
    // distinct.
    back.patternPadding = 6;
    back.permittedMask = c.recordMask;
    uint32_t changed = 1234;
    ASSERT_EQ(CtrlDataToPatternArea(&back, &block, &changed), 1);
    EXPECT_EQ(changed, c.changed) << c.requested << " " << c.permitted << " " << c.recordMask;
    EXPECT_EQ(back.fGeomCorrAreaSz, (c.changed & 0x1) ? 10.0f : 2.0f);
    EXPECT_EQ(back.patternPadding, (c.changed & 0x4) ? 0 : 6);
    EXPECT_EQ(back.vPatternCropL, (c.changed & 0x2) ? 0 : 1);
    EXPECT_EQ(back.vPatternCropT, (c.changed & 0x2) ? 20 : 2);
    EXPECT_EQ(back.vPatternCropB, (c.changed & 0x2) ? 0 : 4);
  }

  // Without block or init buffer the mask is left alone; a wrong type clears it.
  uint32_t changed = 1234;
  EXPECT_EQ(CtrlDataToPatternArea(&area, nullptr, &changed), 0);
  EXPECT_EQ(changed, 1234u);
  Block other(5);
  EXPECT_EQ(CtrlDataToPatternArea(&area, &other, &changed), -1);
  EXPECT_EQ(changed, 0u);
}

// The init buffer is one word with the entry count, and the work buffer is the entry array copied
// byte for byte. An empty list, or a null one, is no error: the result is 1, the count is 0 and
// any old work buffer goes away.
TEST(GUIConverters, ContentSpacesCopyTheEntriesAsStored) {
  SLWContentSpaceInfoList list;
  EXPECT_EQ(list.iWord0, 0);
  EXPECT_EQ(list.iWord1, 4);
  EXPECT_EQ(list.entries.elementSize, 368);
  EXPECT_GE(list.entries.capacity, 5u);

  Block block(56);
  const uint8_t old[7] = {};
  block.SetWork(old, 7);
  ASSERT_EQ(ContentSpacesToCtrlData(&block, &list), 1);
  EXPECT_EQ(block.Init<int32_t>(), 0);
  EXPECT_EQ(block.workBuffer, nullptr) << "an empty list frees the work buffer";
  EXPECT_EQ(ContentSpacesToCtrlData(&block, nullptr), 1);

  for (int i = 0; i < 7; ++i) {
    SLWContentSpaceEntry entry{};
    entry.width = 1920 + i;
    entry.height = 1080;
    entry.kind = 1 + i % 2;
    std::snprintf(entry.name, sizeof entry.name, "space %d", i);
    entry.bHasModelText = 1;
    std::snprintf(entry.modelText, sizeof entry.modelText, "model %d", i);
    entry.defaultModelRect[0] = -i;
    // Needs more than 32 bits, from 2^40 for the first entry to 2^46 for the last, so the content
    // differs if the rectangle is ever cut to 32-bit values.
    entry.defaultModelRect[1] = int64_t{1} << (40 + i);
    ASSERT_EQ(list.entries.PushBack(entry), 1);
  }
  ASSERT_EQ(ContentSpacesToCtrlData(&block, &list), 1);
  EXPECT_EQ(block.Init<int32_t>(), 7);
  ASSERT_EQ(block.workSize, 7u * 368);
  EXPECT_EQ(std::memcmp(block.workBuffer, list.entries.data, 7 * 368), 0);

  // After the list is freed the same block is filled again. It still holds 7 * 368 = 2576 bytes
  // from before, and these must not remain beside a count of 0.
  FreeContentSpaceList(&list);
  EXPECT_EQ(list.entries.count, 0);
  ASSERT_EQ(ContentSpacesToCtrlData(&block, &list), 1);
  EXPECT_EQ(block.workSize, 0u);
}

// The preset's leading words go into the init buffer and its entries into the work buffer as
// 620-byte items. The reverse call brings back only the leading words. Unlike the calls in the
// shared table, both directions answer a wrong block type with 0 instead of -1.
TEST(GUIConverters, ManualMPSetItemsAndPresetWords) {
  SLWManualMPPreset preset;
  EXPECT_EQ(preset.headerSize, 1604);
  EXPECT_EQ(preset.entry.iIndex, -1);
  EXPECT_EQ(preset.entry.processKind, 39);
  EXPECT_EQ(preset.entry.device.resID, -1);
  // Must be nonzero for the preset to be sent at all; with 0 the converter writes parameter
  // defaults instead, as the end of this test shows.
  preset.bValid = 1;
  preset.iWords[0] = 11;
  preset.iWords[1] = 12;
  preset.iWords[2] = 2;  // lands in presetTyp
  preset.contentRatio = 1.5f;
  preset.margins[3] = 7.0f;
  preset.gridColumns = 4;
  preset.gridRows = 3;
  preset.iWords2[0] = 99;  // not sent
  for (int i = 0; i < 2; ++i) {
    // The pointer is used only before the next AddNew, so it does not matter whether adding an
    // element moves the array.
    SLWManualMPEntry* e = preset.entries.AddNew();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->processKind, 39) << "new elements are reset";
    e->iIndex = 5 + i;
    e->device.iSysEnum = 20 + i;
    e->device.rDimW = 1920;
    e->device.rDimH = 1080 + i;
    e->device.bitsPerPixel = 0xAAAA;
    // The values in these device fields tell where each one lands in the item: refreshRate arrives
    // in deviceWordAfterRect and bPrimary in deviceWordAfterClass.
    e->device.refreshRate = 0xBBBB + i;
    e->device.bPrimary = static_cast<int32_t>(0xCCCC + i);
    e->device.tDevClass = 3;
    e->device.descStr[0] = u'P';
    // Puts a character in unit 127 with no terminator after it. The item's text is longer, up to
    // index 259, and its unit 128 must be 0 so that the text ends there.
    e->device.descStr[127] = u'Z';
    std::snprintf(e->szName, sizeof e->szName, "entry %d", i);
  }

  Block block(27);
  ASSERT_EQ(ManualMPSetToCtrlData(&block, &preset), 1);
  const auto init = block.Init<SLWManualMPPresetParam>();
  EXPECT_EQ(init.iReserved0[0], 1);
  EXPECT_EQ(init.iReserved0[1], 11);
  EXPECT_EQ(init.iReserved0[2], 12);
  EXPECT_EQ(init.presetTyp, 2);
  EXPECT_EQ(init.virtualCameraRatio, 1.5f);
  EXPECT_EQ(init.virtualCanvasRatio, 4.0f / 3.0f);
  EXPECT_EQ(init.contentOverlapY, 7.0f);
  EXPECT_EQ(init.qFixedCounts[0], 4);
  EXPECT_EQ(init.qFixedCounts[1], 3);
  EXPECT_EQ(init.iReserved1, 2) << "the entry count in the last word";
  ASSERT_EQ(block.workSize, 2u * 620);
  for (int i = 0; i < 2; ++i) {
    SLWUMA_ManualMPItem item;
    std::memcpy(&item, block.workBuffer + 620 * i, sizeof item);
    EXPECT_EQ(item.iIndex, 5 + i);
    EXPECT_EQ(item.iSysEnum, 20 + i);
    EXPECT_EQ(item.rDimW, 1920);
    EXPECT_EQ(item.rDimH, 1080 + i);
    EXPECT_EQ(item.deviceWordAfterRect, 0xBBBBu + i);
    EXPECT_EQ(item.deviceWordAfterClass, 0xCCCCu + i);
    EXPECT_EQ(item.tDevClass, 3);
    EXPECT_EQ(item.descStr[0], u'P');
    EXPECT_EQ(item.descStr[127], u'Z');
    EXPECT_EQ(item.descStr[128], 0);
    EXPECT_EQ(item.descStr[259], 0);
    EXPECT_STREQ(item.szName, preset.entries.data[i].szName);
  }

  // Back: the first twelve words return, the rest of the preset stays.
  SLWManualMPPreset back;
  // Lies beyond the words that travel, so 55 must survive the reverse call. The entries are not
  // rebuilt from the work buffer either, and the count stays 0.
  back.iWords2[0] = 55;
  ASSERT_EQ(CtrlDataToManualMPPreset(&back, &block), 1);
  EXPECT_EQ(std::memcmp(&back, &preset, 12 * sizeof(int32_t)), 0);
  EXPECT_EQ(back.iWords2[0], 55);
  EXPECT_EQ(back.entries.count, 0);

  // Refusals of the reverse: first word 0, a preset type outside 0..3.
  for (int32_t typ : {4, -1}) {
    // The block still has its good work buffer and valid first word, so presetTyp alone causes the
    // refusal. The result is 0 with no correction, whereas a bad mode in type 39 is set to 0 and
    // accepted.
    auto bad = init;
    bad.presetTyp = typ;
    block.SetInit(bad);
    EXPECT_EQ(CtrlDataToManualMPPreset(&back, &block), 0) << typ;
  }
  auto notValid = init;
  notValid.iReserved0[0] = 0;
  block.SetInit(notValid);
  EXPECT_EQ(CtrlDataToManualMPPreset(&back, &block), 0);

  // No entries free the work buffer; an invalid set writes the parameter defaults.
  preset.FreeEntries();
  ASSERT_EQ(ManualMPSetToCtrlData(&block, &preset), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.Init<SLWManualMPPresetParam>().iReserved1, 0);
  // An invalid preset is not a failure of the call: it returns 1 and leaves a fully defined init
  // buffer, compared here over all its bytes.
  preset.bValid = 0;
  ASSERT_EQ(ManualMPSetToCtrlData(&block, &preset), 1);
  const SLWManualMPPresetParam defaults;
  EXPECT_EQ(std::memcmp(block.initBuffer, &defaults, sizeof defaults), 0);

  // Bad blocks: 0 for all of them, a short init buffer -1 forward.
  EXPECT_EQ(ManualMPSetToCtrlData(nullptr, &preset), 0);
  EXPECT_EQ(CtrlDataToManualMPPreset(&back, nullptr), 0);
  Block other(26);
  EXPECT_EQ(ManualMPSetToCtrlData(&other, &preset), 0);
  EXPECT_EQ(CtrlDataToManualMPPreset(&back, &other), 0);
  // Lengths 1, 6, 11 and so on up to 51, the last being one byte short of the 13-word layout. The
  // two directions differ here: -1 when sending, 0 when reading.
  for (uint32_t n = 1; n < 52; n += 5) {
    Block shortInit(27);
    shortInit.ShortenInit(n);
    EXPECT_EQ(ManualMPSetToCtrlData(&shortInit, &preset), -1) << n;
    EXPECT_EQ(CtrlDataToManualMPPreset(&back, &shortInit), 0) << n;
  }
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// Comparisons with a NaN are false, so a clamp made of plain less-than and greater-than tests
// would let it through into the record. These cases demand the lower bound instead; negative
// infinity ends there as well, through ordinary clamping.
TEST(GUIConverters, ValuesThatAreNoNumbersTakeTheLowerBound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  SLWRoundCaveRecord cave;
  RoundCaveDefaults(&cave);
  // Type 19: every clamped geometry value, and ranges that are no numbers.
  Block geo(19);
  ASSERT_EQ(RoundCaveToCtrlData(&geo, &cave), 1);
  SLWRoundCaveGeometry geometry = cave.geometry;
  geometry.Radius = nan;
  geometry.Angle = -std::numeric_limits<float>::infinity();
  geo.SetWork(&geometry, sizeof geometry);
  SLWViewParamRanges ranges = geo.Init<SLWViewParamRanges>();
  // Spoils the lower end of the pair for Height85, and the value itself is made NaN too. Neither
  // gives a usable number, so the expected 500 must come from the built-in table.
  ranges.range[2][0] = nan;
  geometry.Height85 = nan;
  geo.SetWork(&geometry, sizeof geometry);
  geo.SetInit(ranges);
  ASSERT_EQ(CtrlDataToRoundCave(&cave, &geo), 1);
  EXPECT_EQ(cave.geometry.Radius, 500.0f);
  EXPECT_EQ(cave.geometry.Angle, -180.0f);
  EXPECT_EQ(cave.geometry.Height85, 500.0f) << "the core's own range stands in";
  // Type 20: the adjustment block.
  Block adjust(20);
  ASSERT_EQ(RoundCaveToCtrlData(&adjust, &cave), 1);
  SLWRoundCaveAdjust values = cave.adjust;
  // The two fields have different lower ends, -1 and 0, so one fixed replacement for NaN would
  // fail one of the checks.
  values.HPos = nan;
  values.Blacklevel = nan;
  adjust.SetWork(&values, sizeof values);
  ASSERT_EQ(CtrlDataToRoundCave(&cave, &adjust), 1);
  EXPECT_EQ(cave.adjust.HPos, -1.0f);
  EXPECT_EQ(cave.adjust.Blacklevel, 0.0f);
  // Type 4: the pattern area's fraction.
  SLWPatternAreaParam area;
  // Starts away from the expected result, so the 0.5 at the end must have been stored by the
  // reverse call. It corresponds to fraction 0, since 0 * 9.5 + 0.5 = 0.5.
  area.fGeomCorrAreaSz = 5.0f;
  Block small(4);
  ASSERT_EQ(PatternAreaToCtrlData(&small, &area), 1);
  small.SetWork(&nan, sizeof nan);
  uint32_t changed = 0;
  ASSERT_EQ(CtrlDataToPatternArea(&area, &small, &changed), 1);
  EXPECT_EQ(area.fGeomCorrAreaSz, 0.5f);
}

// A path that fills its field completely has no end, and using it as a string would run on into
// the bytes behind it. Both types must refuse with result 0 and valid 0 and leave the paths in the
// record as they were.
TEST(GUIConverters, ModelFilePathsWithoutTerminatorAreRefused) {
  SLWModelFileSel record;
  std::strcpy(record.firstPath, "/kept");
  std::strcpy(record.secondPath, "/kept");
  for (int32_t type : {43, 44}) {
    Block block(type);
    // The block is filled properly first, so the kind or id in the first word is acceptable and
    // the path remains the only fault.
    ASSERT_EQ(ModelFileSelToCtrlData(&block, &record), 1);
    // The path field, right after the first word in both layouts, filled to its end.
    std::memset(block.initBuffer + 4, 'x', 260);
    int32_t valid = -1;
    SLWModelFileSel back = record;
    EXPECT_EQ(CtrlDataToModelFileSel(&block, &valid, &back), 0) << type;
    EXPECT_EQ(valid, 0) << type;
    EXPECT_STREQ(back.firstPath, "/kept");
    EXPECT_STREQ(back.secondPath, "/kept");
  }
}

}  // namespace
}  // namespace lw
