/*
 * Tests the default values that resets leave in the export records, the checks that accept or
 * refuse a record, and the way a display number is found. Several records are filled with a byte
 * pattern or with real values before a reset, so a field that the reset misses shows up as a
 * mismatch. Two helpers hold the expected defaults of a content-space reference and of an
 * operation definition, the second building on the first. The display test passes names to its
 * lookup function through a pointer at namespace level, which has to be set before the call that
 * should find the name.
 */
#include "core/runtime/records/export_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/runtime/display/display_number.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/pose_record.h"
#include "core/runtime/records/record_words.h"
#include "core/runtime/records/request_headers.h"

namespace lw {
namespace {

// Walks the whole name rather than its first character, so a reset that merely ends the string
// early would fail here.
void ExpectRefDefaults(const SLWContentSpaceRef& ref) {
  EXPECT_EQ(ref.tRefKind, 0);
  EXPECT_EQ(ref.iRefVersion, 4);
  for (char c : ref.szName) EXPECT_EQ(c, 0);
  EXPECT_EQ(ref.iIndex, -1);
}

// The bytes of an operation definition other than its reference and grid dimensions are 0.
void ExpectOpDefDefaults(const SLWExportOpDef& def) {
  ExpectRefDefaults(def.cntSpaceRef);
  EXPECT_EQ(def.qGridDimX, 21);
  EXPECT_EQ(def.qGridDimY, 21);
  // Works on a copy: the parts with non-zero defaults are blanked, then the rest is compared with
  // a zeroed record in one go. A new field with a non-zero default has to be blanked here as well.
  SLWExportOpDef zeroed = def;
  std::memset(&zeroed.cntSpaceRef, 0, sizeof(zeroed.cntSpaceRef));
  zeroed.qGridDimX = zeroed.qGridDimY = 0;
  const SLWExportOpDef zero{};
  EXPECT_EQ(std::memcmp(&zeroed, &zero, sizeof(zero)), 0);
}

// Dirties fields of the definition and both texts, then checks that Reset restores the first and
// leaves the second alone.
TEST(ExportRecords, TaskDefaultsAndReset) {
  SLWExportTask task;
  ExpectOpDefDefaults(task.def);
  EXPECT_EQ(task.szText[0], 0);
  EXPECT_EQ(task.szName[0], 0);

  // Reset clears what the reader filled in, keeps the texts.
  task.def.iCategory = 1;
  task.def.iKind = 1;
  task.def.fCommonParam = 0x2000;
  std::strcpy(task.def.szFolder, "C:\\export\\");
  // Fills the name to its last byte, without a terminator, so the reset has to clear the full
  // array.
  std::memset(task.def.customCntSpaceName, 'x', sizeof(task.def.customCntSpaceName));
  task.def.cntSpaceRef.iIndex = 3;
  std::memset(task.def.cntSpaceRef.szName, 'n', sizeof(task.def.cntSpaceRef.szName));
  task.def.qGridDimX = 2;
  task.def.vParam1[3] = 1.5f;
  task.szText[0] = u'D';
  std::memset(task.szName, 'c', sizeof(task.szName));
  task.Reset();
  ExpectOpDefDefaults(task.def);
  EXPECT_EQ(task.szText[0], u'D');
  // A character deep inside the name shows that the text is kept as a whole and not just at its
  // start.
  EXPECT_EQ(task.szName[71], 'c');

  // An operation definition embedded elsewhere gets the same start.
  SLWExportOpDef def;
  std::memset(&def, 0x5A, sizeof(def));
  InitExportOpDef(&def);
  ExpectOpDefDefaults(def);
  SLWContentSpaceRef ref;
  std::memset(&ref, 0x5A, sizeof(ref));
  InitContentSpaceRef(&ref);
  ExpectRefDefaults(ref);
  // The null calls carry no expectation; the test passes if they return.
  InitExportOpDef(nullptr);
  InitContentSpaceRef(nullptr);
}

// In category 5, kinds 1, 2, 4, 5 and 7 need the destination file name, while kind 6 needs the
// destination core and the device together. Other kinds and categories are refused even with
// everything filled.
TEST(ExportRecords, TransferTaskValidityPerKind) {
  // The values are bits, so a row can combine them: kBox | kDevice is 6.
  enum Fill { kNone = 0, kTarget = 1, kBox = 2, kDevice = 4 };
  struct Case {
    int32_t category;
    int32_t kind;
    int fill;
    int valid;
  };
  const Case cases[] = {
      {5, 1, kTarget, 1},
      {5, 2, kTarget, 1},
      {5, 4, kTarget, 1},
      {5, 5, kTarget, 1},
      {5, 7, kTarget, 1},
      {5, 1, kBox | kDevice, 0},
      {5, 7, kNone, 0},
      {5, 6, kBox | kDevice, 1},
      {5, 6, kBox, 0},
      {5, 6, kDevice | kTarget, 0},
      {5, 3, kTarget | kBox | kDevice, 0},
      {5, 0, kTarget | kBox | kDevice, 0},
      {5, 8, kTarget | kBox | kDevice, 0},
      {5, -1, kTarget, 0},
      {4, 1, kTarget | kBox | kDevice, 0},
      {6, 6, kTarget | kBox | kDevice, 0},
      {0, 2, kTarget, 0},
  };
  for (const Case& c : cases) {
    SLWExportTransferTask task{};
    task.iCategory = c.category;
    task.iKind = c.kind;
    // The core name beside the device and the paths' later units never count.
    std::strcpy(task.szCore, "CORE");
    task.szDestFileName[1] = u'x';
    // Setting the first unit is enough to make a text count as filled. Fill 6 therefore leaves
    // szDestFileName empty, although its second unit is set.
    if (c.fill & kTarget) task.szDestFileName[0] = u'f';
    if (c.fill & kBox) task.szDestCore[0] = 'b';
    if (c.fill & kDevice) task.szDevice[0] = u'd';
    EXPECT_EQ(SLWExportTransferTask::IsValid(&task), c.valid)
        << "category " << c.category << " kind " << c.kind << " fill " << c.fill;
  }
  EXPECT_EQ(SLWExportTransferTask::IsValid(nullptr), 0);
}

TEST(ExportRecords, RequestHeaderAndChannelRequestDefaults) {
  SLWRemoteMsgHeader header;
  std::memset(static_cast<void*>(&header), 0x5A, sizeof(header));
  header.Reset();
  EXPECT_EQ(header.iWord0, 0);
  for (int32_t index : header.iIndex) EXPECT_EQ(index, -1);
  EXPECT_EQ(header.requestCode, 20);
  EXPECT_EQ(header.iWord5, 0);
  for (uint8_t b : header.reserved) EXPECT_EQ(b, 0);
  EXPECT_EQ(header.bPayload, 0);
  EXPECT_EQ(header.payloadSize, 0);

  // A const object without an initialiser compiles only if its type sets up its own members, so
  // these checks cover construction and not a call of Reset.
  const SLWChannelRequest request;
  EXPECT_EQ(request.tKind, 0);
  EXPECT_EQ(request.processKind, 39);
  EXPECT_EQ(request.iIndex0, -1);
  EXPECT_EQ(request.iIndex1, -1);
  EXPECT_EQ(request.channel, 0);
  EXPECT_EQ(request.bufferSize, 0u);
  EXPECT_EQ(request.buffer, nullptr);
}

TEST(ExportRecords, PoseValidityUsesTheSinglePrecisionLimit) {
  // Widened to double, 1e-7f is about 1.0000000117e-7, a little more than the double 1e-7. The
  // assertion below makes sure that this gap exists, as one table row lies inside it.
  const double limit = static_cast<double>(1e-7f);
  ASSERT_GT(limit, 1e-7);
  auto pose = [](int32_t valid, double w, double h, double sx, double sy) {
    SLWPoseRecord p{};
    p.bValid = valid;
    p.width = w;
    p.height = h;
    p.vViewSize[0] = sx;
    p.vViewSize[1] = sy;
    return p;
  };
  struct Case {
    SLWPoseRecord pose;
    int valid;
  };
  // Any tested non-zero bValid passes, width and height must be above 0, and the view sizes count
  // by magnitude, so -1.0 passes and -limit does not. NaN must be refused too: ordered comparisons
  // with it are false, so a check phrased as "too small" would let it through.
  const Case cases[] = {
      {pose(1, 640, 480, 1.0, 0.75), 1},
      {pose(2, 1, 1, -1.0, -0.75), 1},
      {pose(0, 640, 480, 1.0, 0.75), 0},
      {pose(1, 0, 480, 1.0, 0.75), 0},
      {pose(1, 640, -1, 1.0, 0.75), 0},
      {pose(1, 640, 480, 0.0, 0.75), 0},
      // Above the double 1e-7 but not above the single-precision one.
      {pose(1, 640, 480, 1.0, 1.00000001e-7), 0},
      {pose(1, 640, 480, -limit, 0.75), 0},
      {pose(1, 640, 480, 1.0, 1.0000001e-7 * 1.2), 1},
      {pose(1, 640, 480, 1.0, std::nan("")), 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(SLWPoseRecord::IsValid(&cases[i].pose), cases[i].valid) << i;
  }
  EXPECT_EQ(SLWPoseRecord::IsValid(nullptr), 0);
}

TEST(ExportRecords, IntrinsicResolutionAndCopy) {
  struct Case {
    int32_t w, h;
    int has;
  };
  for (const Case& c :
       {Case{1, 1, 1}, Case{640, 480, 1}, Case{0, 480, 0}, Case{640, 0, 0}, Case{-1, -1, 0}}) {
    SLWIntrinsicParameter p{};
    p.width = c.w;
    p.height = c.h;
    EXPECT_EQ(SLWIntrinsicParameter::HasResolution(&p), c.has) << c.w << "x" << c.h;
  }
  EXPECT_EQ(SLWIntrinsicParameter::HasResolution(nullptr), 0);
  // The eleven values differ from one another, so two swapped fields would show in the byte
  // comparison.
  SLWIntrinsicParameter source{640,  480,  500.0f, 501.0f, 320.0f, 240.0f,
                               0.1f, 0.2f, 0.3f,   0.4f,   0.5f};
  SLWIntrinsicParameter target{};
  SLWIntrinsicParameter::CopyTo(&source, &target);
  EXPECT_EQ(std::memcmp(&source, &target, sizeof(target)), 0);
  // A null on either side must leave the target as the first copy made it, which the last field
  // confirms.
  SLWIntrinsicParameter::CopyTo(nullptr, &target);
  SLWIntrinsicParameter::CopyTo(&source, nullptr);
  EXPECT_EQ(target.vTangentialDistorsion[1], 0.5f);

  SLWModelCamera model{source};
  SLWIntrinsicParameter extracted{};
  EXPECT_EQ(ExtractIntrinsics(&model, &extracted), 1);
  EXPECT_EQ(std::memcmp(&source, &extracted, sizeof(extracted)), 0);
  EXPECT_EQ(ExtractIntrinsics(nullptr, &extracted), 0);
  EXPECT_EQ(ExtractIntrinsics(&model, nullptr), 0);
}

TEST(ExportRecords, ExtentAndResourceWords) {
  struct Words {
    int32_t w[4];
  };
  struct Case {
    Words record;
    bool extent, resource;
  };
  // Extent asks for words 2 and 3 to be non-zero, not positive: -5 and 7 pass. The resource word,
  // word 1, is valid from 0 up to 0x7FFFFFEF; -1 and 0x7FFFFFF0 are refused.
  for (const Case& c :
       {Case{{0, 0, 1, 1}, true, true}, Case{{0, 0, 0, 1}, false, true},
        Case{{0, 0, 1, 0}, false, true}, Case{{0, -1, -5, 7}, true, false},
        Case{{0, 0x7FFFFFEF, 1, 1}, true, true}, Case{{0, 0x7FFFFFF0, 1, 1}, true, false}}) {
    EXPECT_EQ(HasExtent(c.record), c.extent) << c.record.w[2] << "," << c.record.w[3];
    EXPECT_EQ(IsResourceWordValid(c.record), c.resource) << c.record.w[1];
  }
}

// The lookup has no context parameter, so the test hands it the name here; null makes the lookup
// fail.
const char* g_monitorName = nullptr;
bool LookupTestMonitor(int32_t handle, char* name, size_t capacity) {
  if (handle != 0x1234 || g_monitorName == nullptr) return false;
  std::snprintf(name, capacity, "%s", g_monitorName);
  return true;
}

TEST(ExportRecords, DisplayNumberFromTheMonitorDeviceNameElseTheEnumerationIndex) {
  SLWDeviceInfo info;
  // The resource number of a display is no display number: it never shows through.
  info.resID = 40;
  info.iSysEnum = 4;
  info.iWord0 = 0;  // no monitor: the enumeration index as it stands
  EXPECT_EQ(GetDisplayNumber(info, LookupTestMonitor), 4);
  info.iWord0 = 0x1234;
  struct Case {
    const char* name;
    int32_t number;
  };
  // With iSysEnum 4 the fallback for a known monitor is 4 + 1 = 5, which differs from the names'
  // own numbers. A number of 0, no digits, trailing text, a missing prefix and a value too large
  // for 32 bits all end in that fallback.
  for (const Case& c :
       {Case{"\\\\.\\DISPLAY3", 3}, Case{"\\\\.\\DISPLAY12", 12}, Case{"\\\\.\\DISPLAY0", 5},
        Case{"\\\\.\\DISPLAY", 5}, Case{"\\\\.\\DISPLAY3x", 5}, Case{"MONITOR", 5},
        Case{"\\\\.\\DISPLAY99999999999", 5}, Case{nullptr, 5}}) {
    g_monitorName = c.name;
    EXPECT_EQ(GetDisplayNumber(info, LookupTestMonitor), c.number) << (c.name ? c.name : "none");
  }
  info.iWord0 = 0x999;  // a monitor the lookup does not know: the enumeration index + 1
  g_monitorName = "\\\\.\\DISPLAY3";
  EXPECT_EQ(GetDisplayNumber(info, LookupTestMonitor), 5);
  EXPECT_EQ(GetDisplayNumber(info, nullptr), 5);
}

}  // namespace
}  // namespace lw
