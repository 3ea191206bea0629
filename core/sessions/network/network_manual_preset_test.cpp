/*
 * Checks the layout, the canvas state and the transfer of manual presets against figures worked
 * out by hand. MakePreset builds the input from display sizes and CoresWithCompounds two connected
 * cores, so no session or network is needed; lambdas stand for the senders and record what reached
 * which core. The layout tests rest on the values Reset leaves in a preset: margins and gaps of
 * 100, a content ratio of 16:9, a camera ratio of 4:3 and a 2 x 2 grid. The transfer tests move
 * the core index by hand, as the functions do not step past a served core.
 */
#include "core/sessions/network/network_manual_preset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/manual_compound.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/network/link/nci_payloads.h"
#include "core/runtime/records/calib_session_records.h"

namespace LWRunTimeEnvironement {
namespace {

// A preset of displays of the given sizes, in that arrangement.
void MakePreset(lw::SLWManualMPPreset* preset, int32_t arrangement,
                const std::vector<std::pair<float, float>>& sizes) {
  // The expected numbers below depend on the defaults set here; a change to them shows up as
  // failing layouts.
  preset->Reset();
  preset->bValid = 1;
  PresetSecondMode(*preset) = arrangement;
  for (const auto& [w, h] : sizes) {
    lw::SLWManualMPEntry entry;
    // Only the size is given, as the layout reads nothing else of an entry's area and writes all
    // four values itself.
    entry.area[2] = w;
    entry.area[3] = h;
    // A fatal assertion leaves this helper only, not the test that called it, which is why the
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(preset->entries.PushBack(entry), 1);
  }
}

TEST(LayoutManualPreset, ATwoDisplayRowGetsItsCanvasAtTheContentRatioAndLimited) {
  lw::SLWManualMPPreset in, out;
  ASSERT_NO_FATAL_FAILURE(MakePreset(&in, kPresetRow, {{1920, 1080}, {1920, 1080}}));
  int err = -1;
  ASSERT_EQ(LayoutManualPreset(&out, &in, &err), 1);
  EXPECT_EQ(err, 0);
  // Extent 4040 x 1280, canvas 4040 x 2272.5 at 16:9, limited to 3072 x 1728.
  EXPECT_EQ(PresetCanvasWidth(out), 3072);
  EXPECT_EQ(PresetCanvasHeight(out), 1728);
  ASSERT_EQ(out.entries.count, 2);
  // The height before the limit, 2272.5 and not 1728: the areas are fractions, so scaling the
  // canvas down does not change them.
  const float canvasH = 4040.0f / (16.0f / 9.0f);
  EXPECT_FLOAT_EQ(out.entries.data[0].area[0], 100.0f / 4040.0f);
  // 2020 is the margin of 100 plus the first display's 1920. The gap adds nothing, since with
  // margins the displays touch.
  EXPECT_FLOAT_EQ(out.entries.data[1].area[0], 2020.0f / 4040.0f);
  // The extent is centred in the taller canvas: (2272.5 - 1280) / 2 + 100 = 596.25, or about 0.262
  // of the height.
  EXPECT_FLOAT_EQ(out.entries.data[0].area[1], ((canvasH - 1280.0f) / 2.0f + 100.0f) / canvasH);
  EXPECT_FLOAT_EQ(out.entries.data[1].area[1], out.entries.data[0].area[1]);
  EXPECT_FLOAT_EQ(out.entries.data[0].area[2], 1920.0f / 4040.0f);
  EXPECT_FLOAT_EQ(out.entries.data[0].area[3], 1080.0f / canvasH);
  // The used area: the extent narrowed to 4:3 (1706.67 x 1280), centred.
  const float usedW = 1280.0f * 4.0f / 3.0f;
  EXPECT_FLOAT_EQ(out.entry.area[2], usedW / 4040.0f);
  EXPECT_FLOAT_EQ(out.entry.area[0], (4040.0f - usedW) / 2.0f / 4040.0f);
  // The height of the extent is used in full, as only its width was too long for the camera.
  EXPECT_FLOAT_EQ(out.entry.area[3], 1280.0f / canvasH);
}

// The state the cores' displays join: emptied, on the layout's canvas with the grid each core
// gives the compound it makes of that layout; with the compounds chosen per core, on the previous
// super compound's camera image with its grid.
TEST(PrepareManualCanvas, TheStateTakesTheCanvasAndGridTheCoresCompoundsAreMadeOn) {
  lw::SLWManualMPPreset in, laid;
  ASSERT_NO_FATAL_FAILURE(MakePreset(&in, kPresetRow, {{1920, 1080}, {1920, 1080}}));
  int err = -1;
  ASSERT_EQ(LayoutManualPreset(&laid, &in, &err), 1);
  lw::SLWCalibData none;
  lw::SLWManualMPState state;
  // Old values on purpose: a canvas of 5, a valid flag and a grid of 25 points would all show
  // through if the state were not emptied first.
  state.canvasW = 5;
  state.bValid = 1;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&state.grid, 1.0f, lw::kGridTopoRegular, 0, 5, 5), 1);
  ASSERT_EQ(PrepareManualCanvas(&laid, none, &state, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(state.bValid, 0) << "not valid before a core's displays joined";
  EXPECT_EQ(state.canvasW, 3072);
  EXPECT_EQ(state.canvasH, 1728);
  lw::SLWWarpGrid made;
  // The parameter 1 has to match the one PrepareManualCanvas passes, or the two grids need not
  // agree.
  ASSERT_TRUE(ManualCompoundGrid(laid, 1, &made));
  ASSERT_EQ(state.grid.points.count, 4) << "the used area's corners";
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(state.grid.points.data[i].Position.X, made.points.data[i].Position.X);
    EXPECT_FLOAT_EQ(state.grid.points.data[i].Position.Y, made.points.data[i].Position.Y);
  }
  // Per core: the previous super compound's.
  lw::SLWCalibData previous;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "camera", 1280, 720, 6, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&previous.CamBmp, &desc, 1), 1);
  // Three by three points, so the 9 expected below cannot be mistaken for the 4 left by the layout
  // or the 25 from the start.
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&previous.VCDef, 1.6f, lw::kGridTopoRegular, 0, 3, 3), 1);
  ASSERT_EQ(PrepareManualCanvas(nullptr, previous, &state, &err), 1);
  EXPECT_EQ(state.canvasW, 1280);
  EXPECT_EQ(state.canvasH, 720);
  EXPECT_EQ(state.grid.points.count, 9);
  // Nothing to lay the displays out on.
  EXPECT_EQ(PrepareManualCanvas(nullptr, none, &state, &err), -1);
  EXPECT_EQ(err, 13);
}

TEST(LayoutManualPreset, AGridKeepsRowsTimesColumnsAndStacksItsRows) {
  lw::SLWManualMPPreset in, out;
  // The second display is shorter than its neighbour, so the row height of 600 has to come from
  // the tallest entry and not from the last. The fifth display is one too many for the grid.
  ASSERT_NO_FATAL_FAILURE(MakePreset(&in, kPresetGrid, {{800, 600}, {800, 400}, {800, 600},
                                                        {800, 600}, {800, 600}}));
  int err = -1;
  ASSERT_EQ(LayoutManualPreset(&out, &in, &err), 1);
  // The extent of the four is 1800 x 1400 with margins; at 16:9 the canvas becomes 2488.9 x 1400,
  // which is below the limit and is not scaled.
  ASSERT_EQ(out.entries.count, 4) << "a 2 x 2 grid of five entries keeps four";
  // The second row starts below the first row's tallest entry.
  const float canvasH = static_cast<float>(PresetCanvasHeight(out));
  EXPECT_GT(canvasH, 0.0f);
  // The rows begin at 100 and 700 of 1400, a step of 600 / 1400 or about 0.429, which equals the
  // height of the first entry.
  const float rowStep = out.entries.data[2].area[1] - out.entries.data[0].area[1];
  EXPECT_NEAR(rowStep, out.entries.data[0].area[3], 1e-6);
  EXPECT_FLOAT_EQ(out.entries.data[2].area[0], out.entries.data[0].area[0]);
  // Entries of one row share their top edge, so the shorter one leaves its space below.
  EXPECT_FLOAT_EQ(out.entries.data[1].area[1], out.entries.data[0].area[1]);
}

TEST(LayoutManualPreset, WithoutMarginsTheDisplaysOverlapByOneGap) {
  lw::SLWManualMPPreset in, out;
  ASSERT_NO_FATAL_FAILURE(MakePreset(&in, kPresetColumn, {{1000, 500}, {1000, 500}, {1000, 500}}));
  // The fill word also drops the content ratio given by the preset, so the canvas takes the
  // extent's own shape.
  in.iWords[0] = 1;  // no margins
  int err = -1;
  ASSERT_EQ(LayoutManualPreset(&out, &in, &err), 1);
  // Canvas = extent 1000 x 1500 (its own ratio), gap 100 of 1500 in y.
  EXPECT_EQ(PresetCanvasWidth(out), 1000);
  EXPECT_EQ(PresetCanvasHeight(out), 1500);
  const float gap = 100.0f / 1500.0f;
  const lw::SLWManualMPEntry* e = out.entries.data;
  EXPECT_FLOAT_EQ(e[0].area[1], 0.0f);
  // 0.333 + 0.033 = 0.367 of the height.
  EXPECT_FLOAT_EQ(e[0].area[3], 1.0f / 3.0f + gap / 2.0f) << "the first grows at its end only";
  // The middle display starts at 0.3 and is 0.4 tall, having grown by half a gap on both sides.
  EXPECT_FLOAT_EQ(e[1].area[1], 1.0f / 3.0f - gap / 2.0f);
  EXPECT_FLOAT_EQ(e[1].area[3], 1.0f / 3.0f + gap);
  EXPECT_FLOAT_EQ(e[2].area[1] + e[2].area[3], 1.0f) << "the last grows at its start only";
  // Compared with a tolerance because the difference of nearly equal sums loses more precision
  // than EXPECT_FLOAT_EQ allows for: 0.367 - 0.3 = 0.067.
  EXPECT_NEAR(e[0].area[1] + e[0].area[3] - e[1].area[1], gap, 1e-6) << "neighbours overlap";
  EXPECT_FLOAT_EQ(e[0].area[0], 0.0f);
  // Each row of a column holds a single entry, so nothing is widened across.
  EXPECT_FLOAT_EQ(e[0].area[2], 1.0f);
}

TEST(LayoutManualPreset, WhatCannotBeLaidOutIsRefused) {
  // rows and perRow are filled in for every case but count only for the grid; the other refusals
  // do not depend on them.
  struct Case {
    const char* name;
    int32_t arrangement;
    int32_t rows, perRow;
    std::vector<std::pair<float, float>> sizes;
    int error;
  };
  const Case cases[] = {
      {"compounds chosen per core", kPresetPerCore, 2, 2, {{100, 100}}, 13},
      {"an unknown arrangement", 7, 2, 2, {{100, 100}}, 13},
      {"a grid without columns", kPresetGrid, 2, 0, {{100, 100}}, 13},
      {"no entries", kPresetRow, 2, 2, {}, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lw::SLWManualMPPreset in, out;
    ASSERT_NO_FATAL_FAILURE(MakePreset(&in, c.arrangement, c.sizes));
    // The names cross over: gridColumns takes the number of rows and gridRows the entries of a
    // row.
    in.gridColumns = c.rows;
    in.gridRows = c.perRow;
    int err = -1;
    EXPECT_EQ(LayoutManualPreset(&out, &in, &err), 0);
    EXPECT_EQ(err, c.error);
  }
  lw::SLWManualMPPreset out;
  int err = -1;
  // The null check comes before anything is copied, hence 5 and not 43.
  EXPECT_EQ(LayoutManualPreset(&out, nullptr, &err), 0);
  EXPECT_EQ(err, 5);
}


TEST(ManualPresetTransfer, ThePackedLayoutReadsBackAsTheCoresReadIt) {
  lw::SLWManualMPPreset in, laid;
  ASSERT_NO_FATAL_FAILURE(MakePreset(&in, kPresetColumn, {{1920, 1080}, {1920, 1080}}));
  int err = -1;
  ASSERT_EQ(LayoutManualPreset(&laid, &in, &err), 1);
  SLWNetGeoMethod geo;
  // Without this flag tCamSpaceConvert would keep its default, and the check for 3 further down
  // would not test the flagged branch.
  geo.fFlags |= lw::kNetCalibValueFlags[kNetGeoFieldBlend];
  std::vector<uint8_t> buffer;
  ASSERT_EQ(PackManualPreset(laid, geo, &buffer, &err), 1);
  SLWRemoteEntry entry;
  std::memcpy(&entry, buffer.data(), sizeof entry);
  EXPECT_EQ(entry.iKind, kRemoteKindManualLayout);
  EXPECT_EQ(entry.bPayload, 1);
  // 1608 is the 1604-byte header plus the 4-byte entry count, and each entry adds 1548: 4704 for
  // two. The method block is not part of this size, only of the buffer's.
  EXPECT_EQ(entry.qPayloadSize, 1608 + 2 * 1548);
  ASSERT_EQ(buffer.size(), sizeof entry + 1608 + 2 * 1548 + kManualMethodBlockSize);
  lw::SLWNciLayoutChange read;
  // The reader starts behind the remote entry and gets all the rest, so it must find the method
  // block right after the last display.
  ASSERT_TRUE(lw::ReadNciLayoutChange(buffer.data() + sizeof entry,
                                      static_cast<uint32_t>(buffer.size() - sizeof entry), &read));
  ASSERT_EQ(read.preset.entries.count, 2);
  // The second display is compared because its offset is right only if the first entry was read at
  // its full length.
  EXPECT_FLOAT_EQ(read.preset.entries.data[1].area[1], laid.entries.data[1].area[1]);
  EXPECT_EQ(PresetCanvasWidth(read.preset), PresetCanvasWidth(laid));
  ASSERT_TRUE(read.hasMethod);
  EXPECT_EQ(read.method.tCorrGeom, 5);
  EXPECT_EQ(read.method.fDefRenderFeature, 83u);
  EXPECT_EQ(read.method.bKeepCntRatio, 0);
  EXPECT_EQ(read.method.tDisplayArrangement, 3) << "a column";
  EXPECT_EQ(read.method.tCamSpaceConvert, 3) << "the method's blend value is valid";
  ASSERT_TRUE(read.hasBlend);
  EXPECT_FLOAT_EQ(read.blend[0], 1.0f);
  EXPECT_FLOAT_EQ(read.blend[2], 0.2f);
}

// Core PC-A chose displays 1 and 2; its compounds: one adjusted by hand over display 9 (not
// chosen), one of another geometry over 1, the one that fits (id 4 over 1 and 2).
std::vector<SLWNetCalibCoreNode> CoresWithCompounds() {
  std::vector<SLWNetCalibCoreNode> cores(2);
  cores[0].name = "PC-A";
  cores[1].name = "PC-B";
  for (auto& core : cores) core.bConnected = 1;
  for (int32_t id : {1, 2}) {
    lw::SLWRemoteDisplayEntry display;
    display.resID = id;
    cores[0].selected.push_back(display);
  }
  // Each compound before the last fails for a single reason: id 3 has the right geometry but a
  // display not chosen, id 5 a chosen display but another geometry. Dropping either check would
  // return the wrong id, as the first match wins.
  const struct {
    int32_t geometry, id;
    std::vector<int32_t> displays;
  } made[] = {{5, 3, {9}}, {1, 5, {1}}, {5, 4, {1, 2}}};
  for (const auto& m : made) {
    auto compound = std::make_unique<lw::SLWCalibCompound>();
    compound->MethDesc.tCorrGeom = m.geometry;
    compound->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
    compound->compoundID = m.id;
    for (size_t k = 0; k < m.displays.size(); ++k) {
      compound->ScatterCalibInfo[k].bSuitable = 1;
      compound->ScatterCalibInfo[k].srcPrjInfo.resID = m.displays[k];
    }
    // Appended as raw bytes, end to end, the form in which ManualCompoundOf walks them.
    const auto* bytes = reinterpret_cast<const uint8_t*>(compound.get());
    cores[0].compounds.insert(cores[0].compounds.end(), bytes, bytes + sizeof *compound);
  }
  // The second core fits as well, until a test changes its displays.
  cores[1].compounds = cores[0].compounds;
  cores[1].selected = cores[0].selected;
  return cores;
}

TEST(ManualPresetTransfer, CompoundsChosenPerCoreAreTakenUpAndFinishedOnEachCore) {
  lw::SLWManualMPPreset preset;
  ASSERT_NO_FATAL_FAILURE(MakePreset(&preset, kPresetPerCore, {{1920, 1080}}));
  auto cores = CoresWithCompounds();
  std::vector<uint8_t> buffer;
  int err = -1;
  // Refused before any core is looked at, so the second call starts from untouched lists.
  EXPECT_EQ(PrepareManualPreset(&cores, &preset, false, SLWNetGeoMethod{}, &buffer, &err), -1);
  EXPECT_EQ(err, 13) << "compounds per core need a previous super compound";
  ASSERT_EQ(PrepareManualPreset(&cores, &preset, true, SLWNetGeoMethod{}, &buffer, &err), 1);
  // 1 beside a result of 1 tells the caller that there is no block to send and that finishing can
  // follow directly.
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(buffer.empty()) << "nothing to lay out";
  ASSERT_EQ(cores[0].receivedIds, std::vector<int32_t>{4});
  std::vector<std::pair<std::string, SLWRemoteEntry>> sent;
  const SLWNetCommandSender send = [&](const char* core, const SLWRemoteEntry& entry) {
    sent.emplace_back(core, entry);
    return 1;
  };
  size_t index = 0;
  ASSERT_EQ(FinishManualPreset(cores, &index, send, &err), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "PC-A");
  EXPECT_EQ(sent[0].second.tAddressing, 3);
  EXPECT_EQ(sent[0].second.iDisplay, 0);
  EXPECT_EQ(sent[0].second.iCompound, 4);
  EXPECT_EQ(sent[0].second.iKind, kRemoteCommandTakeCompound);
  // Moved on by hand; calling again with the old index would ask PC-A a second time.
  index = 1;
  cores[1].receivedIds = {-2};
  EXPECT_EQ(FinishManualPreset(cores, &index, send, &err), -1);
  EXPECT_EQ(err, 13);
  cores[1].receivedIds.clear();
  EXPECT_EQ(FinishManualPreset(cores, &index, send, &err), -1);
  EXPECT_EQ(err, 81);
  index = 2;
  // An index equal to the number of cores is the normal end, so the result is 1 and not -1.
  EXPECT_EQ(FinishManualPreset(cores, &index, send, &err), 1);
  EXPECT_EQ(err, 21);
  // A core whose compounds do not cover its chosen displays.
  cores[1].selected[0].resID = 7;
  EXPECT_EQ(PrepareManualPreset(&cores, &preset, true, SLWNetGeoMethod{}, &buffer, &err), -1);
  EXPECT_EQ(err, 5);
}

TEST(ManualPresetTransfer, ALaidOutPresetGoesToEveryCore) {
  lw::SLWManualMPPreset preset;
  ASSERT_NO_FATAL_FAILURE(MakePreset(&preset, kPresetRow, {{1920, 1080}, {1280, 720}}));
  auto cores = CoresWithCompounds();
  cores[0].receivedIds = {4};
  std::vector<uint8_t> buffer;
  int err = -1;
  // A missing preset is told apart from one that is present but not valid, 75 against 13.
  EXPECT_EQ(PrepareManualPreset(&cores, nullptr, false, SLWNetGeoMethod{}, &buffer, &err), -1);
  EXPECT_EQ(err, 75);
  preset.bValid = 0;
  EXPECT_EQ(PrepareManualPreset(&cores, &preset, false, SLWNetGeoMethod{}, &buffer, &err), -1);
  EXPECT_EQ(err, 13);
  preset.bValid = 1;
  // No previous super compound is needed for a preset that is laid out.
  ASSERT_EQ(PrepareManualPreset(&cores, &preset, false, SLWNetGeoMethod{}, &buffer, &err), 1);
  EXPECT_EQ(err, 0);
  ASSERT_FALSE(buffer.empty());
  std::vector<std::string> reached;
  const SLWNetBlockSender send = [&](const char* core, const std::vector<uint8_t>& block) {
    // Every core gets the same bytes: the block is packed once and carries nothing of a single
    // core.
    EXPECT_EQ(block, buffer);
    reached.emplace_back(core);
    return 1;
  };
  size_t index = 0;
  ASSERT_EQ(SendManualPreset(&cores, &index, buffer, send, &err), 0);
  EXPECT_TRUE(cores[0].receivedIds.empty()) << "what it took up before is forgotten";
  index = 1;
  ASSERT_EQ(SendManualPreset(&cores, &index, buffer, send, &err), 0);
  index = 2;
  // This call must not reach the sender; the list of names checked below would otherwise hold a
  // third one.
  EXPECT_EQ(SendManualPreset(&cores, &index, buffer, send, &err), 1);
  EXPECT_EQ(err, 21);
  EXPECT_EQ(reached, (std::vector<std::string>{"PC-A", "PC-B"}));
  index = 0;
  // The index is back on a connected core, so 81 comes from the empty buffer and not from the end
  // of the list.
  EXPECT_EQ(SendManualPreset(&cores, &index, {}, send, &err), -1);
  EXPECT_EQ(err, 81);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
