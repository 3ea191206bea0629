/*
 * Tests the resets, clamps, mappings and copies of the render and export records. Records are
 * first overwritten with a recognisable byte, so that a default found afterwards must have been
 * written by the function under test. The clamp tests are tables whose rows set one thing wrong,
 * or leave it at a limit, and then check what Clamp made of it. One test changes the process-wide
 * 3D-model options and puts them back, because other code in the same process shares them.
 */
#include "core/runtime/records/export_render_records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>

namespace lw {
namespace {

// Overwrites the whole record, pointers included, without releasing anything, so it suits records
// that own no memory. With the default byte a 32-bit field reads 0x5A5A5A5A, which is none of the
// expected defaults.
template <class Record>
void Scribble(Record* record, unsigned char byte = 0x5A) {
  std::memset(static_cast<void*>(record), byte, sizeof(*record));
}

TEST(ExportRequestEntry, InitAndResetGiveTheDefaultsAndResetTheTask) {
  SLWExportRequestEntry entry;
  Scribble(&entry);
  // The five bytes include the terminator; without it the string comparison below would run on
  // into the 0x5A filling.
  std::memcpy(entry.task.szName, "kept", 5);
  entry.Reset();
  EXPECT_EQ(entry.id, -1);
  EXPECT_EQ(entry.secondId, -1);
  for (int32_t w : entry.words0) EXPECT_EQ(w, 0);
  EXPECT_EQ(entry.word1, 0);
  EXPECT_EQ(entry.index0, -1);
  for (int32_t w : entry.words2) EXPECT_EQ(w, 0);
  EXPECT_EQ(entry.index1, -1);
  // The task is reset as the export task's own reset does: grids 21, reference reset, texts kept.
  EXPECT_EQ(entry.task.def.qGridDimX, 21);
  EXPECT_EQ(entry.task.def.qGridDimY, 21);
  EXPECT_EQ(entry.task.def.cntSpaceRef.iIndex, -1);
  EXPECT_EQ(entry.task.def.cntSpaceRef.iRefVersion, 4);
  EXPECT_EQ(entry.task.def.iCategory, 0);
  EXPECT_STREQ(entry.task.szName, "kept");

  // The array's element initialiser gives every new slot the same defaults.
  SLWExportRequestArray requests;
  ASSERT_EQ(requests.Init(), 1);
  // The pointer is used just until the next AddNew, so the test does not rely on earlier slots
  // staying in place when the array grows.
  for (int i = 0; i < 7; ++i) {
    SLWExportRequestEntry* slot = requests.AddNew();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->id, -1);
    EXPECT_EQ(slot->index1, -1);
    EXPECT_EQ(slot->task.def.qGridDimX, 21);
  }
}

TEST(DirectRenderTarget, DefaultsAfterInitAndReset) {
  SLWDirectRenderTarget slot;
  Scribble(&slot);
  slot.Init();
  EXPECT_EQ(slot.displayAgentId, -1);
  EXPECT_EQ(slot.relayDataSetId, -1);
  EXPECT_EQ(slot.displayAgent, nullptr);
  EXPECT_EQ(slot.relay, nullptr);
  EXPECT_EQ(slot.correctionAgent, nullptr);
  EXPECT_EQ(slot.targetWord, 0);
  EXPECT_EQ(slot.displayIndex, -1);
  for (char16_t c : slot.displayString) EXPECT_EQ(c, 0);
  EXPECT_EQ(slot.compoundId, -1);
  EXPECT_EQ(slot.bCompound, 0);
  EXPECT_EQ(slot.bCompoundOnly, 0);
  EXPECT_EQ(slot.qReferences, 0);
  // A second, different fill separates the two checks: Reset cannot pass on values that Init left
  // behind.
  Scribble(&slot, 0x11);
  slot.Reset();
  EXPECT_EQ(slot.compoundId, -1);
  EXPECT_EQ(slot.qReferences, 0);
}

TEST(ResourceRef, ClearedWithThreeMinusOnes) {
  SLWResourceRefArray refs;
  ASSERT_EQ(refs.Init(), 1);
  SLWResourceRef* ref = refs.AddNew();
  ASSERT_NE(ref, nullptr);
  // AddNew has already given the slot its defaults, so it is dirtied here; otherwise the checks
  // would hold even if Reset did nothing.
  Scribble(ref);
  ref->Reset();
  EXPECT_EQ(ref->fFlags, 0u);
  EXPECT_EQ(ref->id, -1);
  EXPECT_EQ(ref->iDisplayNameWord, -1);
  EXPECT_EQ(ref->iNameWord, -1);
  for (char16_t c : ref->displayName) EXPECT_EQ(c, 0);
  for (char16_t c : ref->name) EXPECT_EQ(c, 0);
}

TEST(ExportTaskProcessKind, MapsTheThreeTransferKinds) {
  struct Case {
    int32_t transfer, process, result;
  };
  // Besides the three mapped kinds, the table tries both neighbours, a negative value and the
  // lowest integer. Kind 24 shows that a process kind is not taken as a transfer kind.
  const Case cases[] = {{1, 24, 1}, {2, 27, 1},  {3, 33, 1},  {0, 39, 0},
                        {4, 39, 0}, {-1, 39, 0}, {24, 39, 0}, {INT32_MIN, 39, 0}};
  for (const Case& c : cases) {
    // The starting value matches no expected process kind, so an output that was not written is
    // noticed, also where the result is 0.
    int32_t process = 12345;
    EXPECT_EQ(ExportTaskProcessKind(c.transfer, &process), c.result) << c.transfer;
    EXPECT_EQ(process, c.process) << c.transfer;
  }
  // Without an output pointer the result still tells whether the kind is mapped.
  EXPECT_EQ(ExportTaskProcessKind(2, nullptr), 1);
}

// Preset types outside 0 to 3 become 0, ratios of 0 or less return to 16:9 for the camera and 4:3
// for the canvas, negative margins and overlaps become 0, and fixed counts below 2 become 2.
TEST(ManualMPPresetParam, ClampTable) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to plain function pointers, so the rows can stay in a
    // constant array.
    void (*set)(SLWManualMPPresetParam&);
    bool (*check)(const SLWManualMPPresetParam&);
  };
  const Case cases[] = {
      {"preset 4", [](SLWManualMPPresetParam& p) { p.presetTyp = 4; },
       [](const SLWManualMPPresetParam& p) { return p.presetTyp == 0; }},
      {"preset -1", [](SLWManualMPPresetParam& p) { p.presetTyp = -1; },
       [](const SLWManualMPPresetParam& p) { return p.presetTyp == 0; }},
      {"preset 3", [](SLWManualMPPresetParam& p) { p.presetTyp = 3; },
       [](const SLWManualMPPresetParam& p) { return p.presetTyp == 3; }},
      {"camera ratio 0.5", [](SLWManualMPPresetParam& p) { p.virtualCameraRatio = 0.5f; },
       [](const SLWManualMPPresetParam& p) { return p.virtualCameraRatio == 0.5f; }},
      {"camera ratio 0", [](SLWManualMPPresetParam& p) { p.virtualCameraRatio = 0.0f; },
       [](const SLWManualMPPresetParam& p) { return p.virtualCameraRatio == 16.0f / 9.0f; }},
      {"camera ratio -1", [](SLWManualMPPresetParam& p) { p.virtualCameraRatio = -1.0f; },
       [](const SLWManualMPPresetParam& p) { return p.virtualCameraRatio == 16.0f / 9.0f; }},
      {"canvas ratio 0", [](SLWManualMPPresetParam& p) { p.virtualCanvasRatio = 0.0f; },
       [](const SLWManualMPPresetParam& p) { return p.virtualCanvasRatio == 4.0f / 3.0f; }},
      {"margins and overlaps below 0",
       [](SLWManualMPPresetParam& p) {
         p.virtualCameraMarginX = -1.0f;
         p.virtualCameraMarginY = -0.5f;
         p.contentOverlapX = -200.0f;
         // A value barely below 0 has to be raised as well, which shows that the limit has no
         // tolerance.
         p.contentOverlapY = -1e-6f;
       },
       [](const SLWManualMPPresetParam& p) {
         return p.virtualCameraMarginX == 0.0f && p.virtualCameraMarginY == 0.0f &&
                p.contentOverlapX == 0.0f && p.contentOverlapY == 0.0f;
       }},
      {"margin 0 stays", [](SLWManualMPPresetParam& p) { p.virtualCameraMarginX = 0.0f; },
       [](const SLWManualMPPresetParam& p) { return p.virtualCameraMarginX == 0.0f; }},
      {"counts 0 and 1",
       [](SLWManualMPPresetParam& p) {
         p.qFixedCounts[0] = 0;
         p.qFixedCounts[1] = 1;
       },
       [](const SLWManualMPPresetParam& p) {
         return p.qFixedCounts[0] == 2 && p.qFixedCounts[1] == 2;
       }},
      {"counts 2 and 9",
       [](SLWManualMPPresetParam& p) {
         p.qFixedCounts[0] = 2;
         p.qFixedCounts[1] = 9;
       },
       [](const SLWManualMPPresetParam& p) {
         return p.qFixedCounts[0] == 2 && p.qFixedCounts[1] == 9;
       }},
      // The counts are unsigned: a word with the top bit set is a large count.
      {"count 0x80000000", [](SLWManualMPPresetParam& p) { p.qFixedCounts[0] = INT32_MIN; },
       [](const SLWManualMPPresetParam& p) { return p.qFixedCounts[0] == INT32_MIN; }},
  };
  for (const Case& c : cases) {
    SLWManualMPPresetParam p;
    // Marker values in two words that have no limit; Clamp must hand them through in every row.
    p.iReserved0[1] = 77;
    p.iReserved1 = 78;
    c.set(p);
    // Clamp works in place and returns the same object, so calls can be chained.
    SLWManualMPPresetParam& same = p.Clamp();
    EXPECT_EQ(&same, &p);
    EXPECT_TRUE(c.check(p)) << c.what;
    EXPECT_EQ(p.iReserved0[1], 77) << c.what;
    EXPECT_EQ(p.iReserved1, 78) << c.what;
  }
  // The defaults are inside every limit.
  SLWManualMPPresetParam defaults;
  // Compares raw bytes, so a default that Clamp would alter in any field is caught, not just in
  // the fields named in the table.
  SLWManualMPPresetParam clamped = defaults;
  clamped.Clamp();
  EXPECT_EQ(std::memcmp(&defaults, &clamped, sizeof(defaults)), 0);
}

// Checks the written fields by byte offset and not by name, which also pins the layout of the
// record: moving a field fails the test even if the code still compiles.
TEST(InitDeviceUsageParams, SetsItsWordsAndKeepsEveryOtherByte) {
  SLWMethDesc block;
  Scribble(&block, 0xA5);
  ASSERT_EQ(InitDeviceUsageParams(&block, 7), &block);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
  auto word = [&](size_t offset) {
    // Copying the bytes out avoids alignment and aliasing problems that a cast pointer could
    // bring.
    int32_t w;
    std::memcpy(&w, bytes + offset, 4);
    return w;
  };
  auto real = [&](size_t offset) {
    float f;
    std::memcpy(&f, bytes + offset, 4);
    return f;
  };
  EXPECT_EQ(word(4), 7);
  EXPECT_EQ(word(8), 4);
  EXPECT_EQ(word(16), 0);
  EXPECT_EQ(word(20), 0);
  EXPECT_EQ(word(28), 3);
  EXPECT_FLOAT_EQ(real(32), 0.1f);
  // This field is a single byte, unlike the 4-byte fields around it, so bytes 45 to 47 must keep
  // the filling.
  EXPECT_EQ(bytes[44], 10);
  EXPECT_FLOAT_EQ(real(48), 2.0f);
  EXPECT_FLOAT_EQ(real(52), 1.1f);
  EXPECT_FLOAT_EQ(real(56), 1.6f);
  EXPECT_EQ(word(72), 1);
  std::set<size_t> written;
  // Ten 4-byte fields and the one byte at 44 make 41 written bytes; the loop below expects 0xA5 in
  // the others.
  for (size_t offset : {4, 8, 16, 20, 28, 32, 48, 52, 56, 72}) {
    for (size_t k = 0; k < 4; ++k) written.insert(offset + k);
  }
  written.insert(44);
  for (size_t i = 0; i < sizeof(block); ++i) {
    if (written.count(i) == 0) {
      EXPECT_EQ(bytes[i], 0xA5) << "byte " << i;
    }
  }
  EXPECT_EQ(InitDeviceUsageParams(nullptr, 1), nullptr);
}

TEST(CopyModel3DOptions, CopiesTheProcessWideOptions) {
  // Taken before the options are changed. The checks up to the restore are EXPECTs, which let the
  // test run on after a failure, so the saved values are put back in any case.
  const SLWModel3DOptions saved = GlobalModel3DOptions;
  GlobalModel3DOptions.maxVertexPerSubMeshQ = 12345;
  GlobalModel3DOptions.edgeDiff = 0.25f;
  GlobalModel3DOptions.bFillAbsentDisplValues = 0;
  SLWModel3DOptions record;
  Scribble(&record);
  EXPECT_EQ(CopyModel3DOptions(&record), &record);
  EXPECT_EQ(std::memcmp(&record, &GlobalModel3DOptions, sizeof(record)), 0);
  // Six 8-byte units make 48 bytes, which is what the comparison above covers.
  EXPECT_EQ(sizeof(record), 6 * sizeof(int64_t));
  EXPECT_EQ(CopyModel3DOptions(nullptr), nullptr);
  GlobalModel3DOptions = saved;
  // Until the options file is read, the process-wide record holds the defaults.
  EXPECT_EQ(GlobalModel3DOptions.maxVertexPerSubMeshQ, 200000);
}

// The area factor is raised to at least 0.1, the word after it and the aspect ratio to at least 0,
// and the images per sample to at least 1. A conversion kind other than 0 or 1 becomes 0 and is
// not moved to the nearest limit.
TEST(GeometricCorrectionParam, ClampTable) {
  struct Case {
    const char* what;
    void (*set)(SLWGeometricCorrectionParam&);
    bool (*check)(const SLWGeometricCorrectionParam&);
  };
  const Case cases[] = {
      {"area 0.05", [](SLWGeometricCorrectionParam& p) { p.AreaSizeFactor = 0.05f; },
       [](const SLWGeometricCorrectionParam& p) { return p.AreaSizeFactor == 0.1f; }},
      {"area 0.1 stays", [](SLWGeometricCorrectionParam& p) { p.AreaSizeFactor = 0.1f; },
       [](const SLWGeometricCorrectionParam& p) { return p.AreaSizeFactor == 0.1f; }},
      {"word after the area -3", [](SLWGeometricCorrectionParam& p) { p.iReserved1 = -3; },
       [](const SLWGeometricCorrectionParam& p) { return p.iReserved1 == 0; }},
      {"aspect ratio -0.5", [](SLWGeometricCorrectionParam& p) { p.fCntAspectRatio = -0.5f; },
       [](const SLWGeometricCorrectionParam& p) { return p.fCntAspectRatio == 0.0f; }},
      {"aspect ratio 1.5 stays", [](SLWGeometricCorrectionParam& p) { p.fCntAspectRatio = 1.5f; },
       [](const SLWGeometricCorrectionParam& p) { return p.fCntAspectRatio == 1.5f; }},
      {"images per sample 0", [](SLWGeometricCorrectionParam& p) { p.CameraImagePerSampleQ = 0; },
       [](const SLWGeometricCorrectionParam& p) { return p.CameraImagePerSampleQ == 1; }},
      {"conversion kind 2", [](SLWGeometricCorrectionParam& p) { p.tCamSpaceConvert = 2; },
       [](const SLWGeometricCorrectionParam& p) { return p.tCamSpaceConvert == 0; }},
      {"conversion kind -1", [](SLWGeometricCorrectionParam& p) { p.tCamSpaceConvert = -1; },
       [](const SLWGeometricCorrectionParam& p) { return p.tCamSpaceConvert == 0; }},
      {"conversion kind 1 stays", [](SLWGeometricCorrectionParam& p) { p.tCamSpaceConvert = 1; },
       [](const SLWGeometricCorrectionParam& p) { return p.tCamSpaceConvert == 1; }},
  };
  for (const Case& c : cases) {
    SLWGeometricCorrectionParam p;
    c.set(p);
    EXPECT_EQ(&p.Clamp(), &p);
    EXPECT_TRUE(c.check(p)) << c.what;
    // A field that no row touches must keep its default of 32 through the clamp.
    EXPECT_EQ(p.qPtsPerQuarter, 32) << c.what;
  }
  // Content ratio and conversion kind sit where the record's layout puts them.
  EXPECT_EQ(offsetof(SLWGeometricCorrectionParam, fCntAspectRatio), 46 * 4u);
  // In bytes the three offsets are 184, 188 and 192, so the fields follow one another without a
  // gap.
  EXPECT_EQ(offsetof(SLWGeometricCorrectionParam, CameraImagePerSampleQ), 47 * 4u);
  EXPECT_EQ(offsetof(SLWGeometricCorrectionParam, tCamSpaceConvert), 48 * 4u);
}

}  // namespace
}  // namespace lw
