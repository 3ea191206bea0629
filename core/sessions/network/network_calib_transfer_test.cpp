// The headers and the blend data's corner search of the bulk data sent to remote cores.
#include "core/sessions/network/network_calib_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/transfer_records.h"

namespace LWRunTimeEnvironement {
namespace {

// The header's twelve words as the remote core reads them.
std::vector<int32_t> Words(const SLWRemoteEntry& entry) {
  // Twelve words of 4 bytes give 48 bytes, the room the copy below relies on: it writes sizeof
  // entry bytes, so a header that grew past 48 would overrun the vector.
  std::vector<int32_t> words(12);
  std::memcpy(words.data(), &entry, sizeof entry);
  return words;
}

// Words are counted from 0. Word 0 and word 4 differ by kind of block. The addressing sits in
// words 1 to 3, where -1 means not set: BlendImagesEntry(1, 7, 2) puts 1 in word 1, 7 in word 2
// and its last argument in word 10. CorrectionResultEntry puts its argument in word 11, with 1 in
// word 10.
TEST(NetCalibTransfer, EachBlockHeaderCarriesItsKindAndAddressing) {
  const struct {
    const char* what;
    SLWRemoteEntry entry;
    std::vector<int32_t> words;
  } cases[] = {
      {"display calibrations", DisplayCalibrationsEntry(2, 5),
       {3, -1, 2, -1, 15, 0, 0, 0, 0, 0, 5, 0}},
      {"blend images", BlendImagesEntry(1, 7, 2), {3, 1, 7, -1, 1, 0, 0, 0, 0, 0, 2, 0}},
      {"correction result", CorrectionResultEntry(103700),
       {4, -1, -1, -1, 16, 0, 0, 0, 0, 0, 1, 103700}},
      {"release of a super compound", ReleaseSuperCompoundEntry(3),
       {4, -1, -1, 3, 17, 0, 0, 0, 0, 0, 0, 0}},
      {"reset", SLWRemoteEntry{}, {0, -1, -1, -1, 20, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(Words(c.entry), c.words) << c.what;
}

// The search includes the start index itself, so starting at 3 gives 3. When no core from there on
// qualifies, the result is the list's size: 4 from index 4, and 0 for an empty list. A caller must
// compare the result with the size before using it as an index.
TEST(NetCalibTransfer, TheNextCoreTakesPartAndHasAChosenDisplay) {
  std::vector<SLWNetCalibCoreNode> cores(4);
  cores[0].bConnected = 1;  // no display chosen
  cores[1].vDisplays = {0};  // not taking part
  cores[2].bConnected = 1;
  cores[2].vDisplays = {0, 1};
  cores[3].bConnected = 1;
  cores[3].vDisplays = {2};
  EXPECT_EQ(NextCoreWithDisplays(cores, 0), 2u);
  EXPECT_EQ(NextCoreWithDisplays(cores, 3), 3u);
  EXPECT_EQ(NextCoreWithDisplays(cores, 4), 4u);
  EXPECT_EQ(NextCoreWithDisplays({}, 0), 0u);
}

// A float RGB image whose listed pixels are valid (third channel 1), the others not (0.5).
std::vector<float> BlendData(int32_t width, int32_t height,
                             const std::vector<std::pair<int32_t, int32_t>>& valid) {
  std::vector<float> rgb(static_cast<size_t>(width * height) * 3, 0.5f);
  // Three floats per pixel, rows one after the other: in an image 6 wide, pixel (3, 2) is number 2
  // * 6 + 3 = 15, and its third channel is float 47.
  for (const auto& [column, row] : valid) rgb[(static_cast<size_t>(row * width + column)) * 3 + 2] = 1;
  return rgb;
}

// Corners come in the order top-left, top-right, bottom-left, bottom-right. Here (1, 0) is one
// column from the top-left, (4, 1) is one column and one row from the top-right, (0, 4) is the
// bottom-left pixel itself, and (5, 3) is one row above the bottom-right.
TEST(NetCalibTransfer, TheCornersAreTheValidPixelsNearestToTheImagesCorners) {
  // A skewed quadrilateral of valid pixels inside a 6 x 5 image, and one pixel apart.
  const auto rgb = BlendData(6, 5, {{1, 0}, {2, 0}, {4, 1}, {1, 2}, {2, 2}, {3, 2}, {0, 4}, {5, 3}});
  // Starts at zero and has the size of the blend data, so a value still zero after the search
  // shows that the pixel was not marked.
  std::vector<float> mark(rgb.size(), 0.0f);
  SLWBlendCorners corners;
  // The result is the number of valid pixels found, not of corners: the list above has eight.
  EXPECT_EQ(FindBlendCorners(rgb.data(), 6, 5, &corners, mark.data()), 8u);
  const int32_t columns[4] = {1, 4, 0, 5};
  const int32_t rows[4] = {0, 1, 4, 3};
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(corners.column[corner], columns[corner]) << corner;
    EXPECT_EQ(corners.row[corner], rows[corner]) << corner;
  }
  // Only the valid pixels are marked in the super compound's image.
  EXPECT_FLOAT_EQ(mark[(2 * 6 + 3) * 3 + 1], 0.9f);
  EXPECT_FLOAT_EQ(mark[(0 * 6 + 0) * 3 + 1], 0.0f);
}

TEST(NetCalibTransfer, ATieKeepsThePixelFoundFirstInRowOrder) {
  // (1, 0) and (0, 1) are both at distance 1 from the top-left corner.
  const auto rgb = BlendData(3, 3, {{1, 0}, {0, 1}});
  SLWBlendCorners corners;
  ASSERT_EQ(FindBlendCorners(rgb.data(), 3, 3, &corners), 2u);
  // Row 0 is scanned before row 1, so (1, 0) is met first. A later pixel must be strictly nearer
  // to replace it; accepting an equal distance would give column 0, row 1 here.
  EXPECT_EQ(corners.column[0], 1);
  EXPECT_EQ(corners.row[0], 0);
}

TEST(NetCalibTransfer, BlendDataWithoutAValidPixelLeavesTheCornersAsTheyWere) {
  const auto rgb = BlendData(4, 4, {});  // every third channel exactly 0.5: none valid
  SLWBlendCorners corners;
  // 7 lies outside a 4 x 4 image, so no search result could be mistaken for the untouched value.
  for (int corner = 0; corner < 4; ++corner) corners.column[corner] = corners.row[corner] = 7;
  std::vector<float> mark(rgb.size(), 0.0f);
  EXPECT_EQ(FindBlendCorners(rgb.data(), 4, 4, &corners, mark.data()), 0u);
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(corners.column[corner], 7);
    EXPECT_EQ(corners.row[corner], 7);
  }
  EXPECT_EQ(mark, std::vector<float>(rgb.size(), 0.0f));
  // Null data and a zero width count as no valid pixels; neither is reported in another way than
  // the result 0.
  EXPECT_EQ(FindBlendCorners(nullptr, 4, 4, &corners), 0u);
  EXPECT_EQ(FindBlendCorners(rgb.data(), 0, 4, &corners), 0u);
}

// The super compound goes to every connected core in turn; a core the run let go is passed over.
TEST(NetCalibTransfer, TheSuperCompoundGoesToEachConnectedCoreInTurn) {
  std::vector<SLWNetCalibCoreNode> cores(3);
  cores[0].name = "PC-A";
  cores[1].name = "PC-GONE";
  cores[2].name = "PC-C";
  cores[0].bConnected = cores[2].bConnected = 1;
  // A block of the header's 48 bytes and 4 bytes of content. The sender below compares it whole,
  // so the block has to arrive unchanged.
  const std::vector<uint8_t> buffer(48 + 4, 1);
  std::vector<std::string> sent;
  bool refuse = false;
  // A sender answers 1 when it took the block and 0 when it did not. A refusal returns before the
  // name is recorded.
  const SLWNetBlockSender send = [&](const char* core, const std::vector<uint8_t>& block) {
    if (refuse) return 0;
    EXPECT_EQ(block, buffer);
    sent.push_back(core);
    return 1;
  };
  size_t index = 0;
  int err = -1;
  ASSERT_EQ(SendSuperCompound(cores, &index, buffer, send, &err), 0);
  EXPECT_EQ(index, 0u);
  // The index is left on the core that was sent to, not behind it, so the caller moves it on
  // between calls. From 1 the call passes over the unconnected core and leaves 2.
  index = 1;
  ASSERT_EQ(SendSuperCompound(cores, &index, buffer, send, &err), 0);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(sent, (std::vector<std::string>{"PC-A", "PC-C"}));
  // Running out of cores is told apart from a failure: the result is 1 with error 21, while an
  // empty buffer (81) and a refused block (74) give -1.
  index = 3;
  EXPECT_EQ(SendSuperCompound(cores, &index, buffer, send, &err), 1);
  EXPECT_EQ(err, 21);
  index = 0;
  EXPECT_EQ(SendSuperCompound(cores, &index, {}, send, &err), -1);
  EXPECT_EQ(err, 81);
  refuse = true;
  EXPECT_EQ(SendSuperCompound(cores, &index, buffer, send, &err), -1);
  EXPECT_EQ(err, 74);
}

// --- a core's calibration data ----------------------------------------------------------------

// Three cores: PC-A left, PC-B without a chosen display, PC-C with displays.
std::vector<SLWNetCalibCoreNode> ThreeCores() {
  std::vector<SLWNetCalibCoreNode> cores(3);
  const char* names[] = {"PC-A", "PC-B", "PC-C"};
  for (size_t i = 0; i < cores.size(); ++i) {
    cores[i].name = names[i];
    // PC-A has a display but is not connected, and PC-B is connected but has no display. Each
    // fails one of the two conditions, which leaves PC-C as the core to be found.
    cores[i].bConnected = i > 0 ? 1 : 0;
  }
  cores[0].vDisplays = {0};
  cores[2].vDisplays = {0, 1};
  // Stands for an earlier answer of the core; the bytes have no meaning beyond being there, so
  // that a test can see whether they were dropped.
  cores[2].compounds.assign(16, 7);
  cores[2].qCompounds = 1;
  return cores;
}

// Both the step and the one before it decide what happens around the same request. In these rows
// the old compounds are dropped at step 15, and the step tables are asked to let go at step 43.
// The core is shown when step 15 follows itself or step 43 follows 44, but not when step 15
// follows 14.
TEST(NetCalibCoreData, TheNextCoreWithDisplaysIsAskedForItsCompounds) {
  const struct {
    const char* what;
    int32_t step, previous;
    int released;    // the step tables' answer; -1 not asked
    int handedOver;  // the sender's answer
    int result, error;
    bool shown, cleared, releaseAsked;
  } cases[] = {
      {"the first ask", 15, 14, -1, 1, 0, 0, false, true, false},
      {"the first ask after another core", 15, 15, -1, 1, 0, 0, true, true, false},
      {"the gathering", 45, 44, -1, 1, 0, 0, false, false, false},
      {"back from the results", 43, 44, 1, 1, 0, 0, true, false, true},
      {"back, the tables not let go", 43, 45, 0, 1, -1, 50, false, false, true},
      {"not handed over", 46, 45, -1, 0, -1, 75, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SLWNetCalibCoreNode> cores = ThreeCores();
    std::vector<std::pair<int32_t, std::string>> sent;
    std::vector<std::string> shown;
    bool releaseAsked = false;
    SLWCoreDataRequest request;
    request.step = c.step;
    request.previousStep = c.previous;
    request.releaseStepTables = [&] {
      releaseAsked = true;
      return c.released;
    };
    request.showCore = [&](const SLWNetCalibCoreNode& core) { shown.push_back(core.name); };
    request.send = [&](int32_t code, const char* core, const std::vector<uint8_t>& payload) {
      // The request is a bare command: code 12 with no payload, sent to the core the index ends
      // on.
      EXPECT_TRUE(payload.empty());
      sent.emplace_back(code, core);
      return c.handedOver;
    };
    size_t index = 0;
    int err = -1;
    EXPECT_EQ(RequestCoreData(&cores, &index, request, &err), c.result);
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(releaseAsked, c.releaseAsked);
    // When the tables are not let go, the call ends before anything is sent, so the checks on the
    // sent request below do not apply to this row.
    if (c.error == 50) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    // This also holds for the row whose sender refuses: the index has moved to PC-C and the sender
    // was called, although the result is -1.
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(sent, (std::vector<std::pair<int32_t, std::string>>{{12, "PC-C"}}));
    EXPECT_EQ(shown, c.shown ? std::vector<std::string>{"PC-C"} : std::vector<std::string>{});
    EXPECT_EQ(cores[2].compounds.empty(), c.cleared);
  }
  std::vector<SLWNetCalibCoreNode> cores = ThreeCores();
  // One past the last core: the end of the list gives 1 and error 21, as it does for the super
  // compound.
  size_t index = 3;
  int err = -1;
  SLWCoreDataRequest request;
  request.step = 45;
  request.send = [](int32_t, const char*, const std::vector<uint8_t>&) { return 1; };
  EXPECT_EQ(RequestCoreData(&cores, &index, request, &err), 1) << "no core left";
  EXPECT_EQ(err, 21);
}

// A manual adjustment across cores of three displays, the second on another core: content
// grids of 3 x 3 points (outside rectangle mode) or the four corners of the display's part of
// the content (rectangle mode).
struct AdjustedState {
  lw::SLWManualMPState state;
  explicit AdjustedState(bool rectangles) {
    state.bValid = 1;
    state.bRectMode = rectangles ? 1 : 0;
    // 4 x 5 points, which is where the 20 points expected in the grid record come from.
    EXPECT_EQ(lw::SLWWarpGrid::InitRegular(&state.grid, 1.5f, lw::kGridTopoRegular, 0, 4, 5), 1);
    const char* cores[] = {"PC-A", "PC-B", "PC-A"};
    // Entry i of the devices, names and content grids describes one display, so the lists must
    // grow together; a differing length is refused with error 13. The ids 40, 41 and 42 let a test
    // tell which entry a record was made from.
    for (int32_t i = 0; i < 3; ++i) {
      lw::SLWDeviceInfo device;
      device.resID = 40 + i;
      device.rDimW = 1920;
      device.rDimH = 1080;
      EXPECT_EQ(state.devices.PushBack(device), 1);
      lw::SLWEntityName entry;
      EXPECT_EQ(lw::SLWEntityName::Set(cores[i], &entry, 3), 1);
      EXPECT_EQ(state.names.PushBack(entry), 1);
      auto* content = new lw::SLWWarpGrid();
      if (rectangles) {
        EXPECT_EQ(lw::SLWWarpGrid::InitRegular(content, 1.5f, lw::kGridTopoRegular, 0, 2, 2), 1);
        const float left = 0.1f * static_cast<float>(i), right = left + 0.4f;
        const int32_t edges[4] = {6, 10, 20, 24};
        for (int k = 0; k < 4; ++k) {
          lw::SLWGridEntry& p = content->points.data[k];
          p.fPos = edges[k];
          // Grid positions have their origin in the middle with Y upwards, while content positions
          // run from 0 to 1 from the top-left. For i = 2 the left and right edges 0.2 and 0.6
          // become X -0.3 and 0.1, and the top and bottom edges 0.2 and 0.9 become Y 0.3 and -0.4.
          p.Position.X = (k % 2 == 0 ? left : right) - 0.5f;
          p.Position.Y = 0.5f - (k < 2 ? 0.2f : 0.9f);
        }
        auto* own = new lw::SLWWarpGrid();
        // The row count differs by display (2, 3 and 4), so a record that carried another
        // display's warp grid would be noticed.
        EXPECT_EQ(lw::SLWWarpGrid::InitRegular(own, 1.5f, lw::kGridTopoRegular, 0, 2 + i, 3), 1);
        state.warpGrids.PushBack(own);
      } else {
        EXPECT_EQ(lw::SLWWarpGrid::InitRegular(content, 1.5f, lw::kGridTopoRegular, 1, 3, 3), 1);
        // Point 4 is the middle of the 3 x 3 grid. Its shift of 0.01, 0.02 or 0.03 marks which
        // display the grid belongs to.
        content->points.data[4].Position.X = 0.01f * static_cast<float>(i + 1);
      }
      state.contentGrids.PushBack(content);
      state.contentChanged.push_back(0);
    }
  }
};

std::vector<SLWNetCalibCoreNode> CoresOfTheAdjustment(int32_t remoteIndex) {
  std::vector<SLWNetCalibCoreNode> cores(2);
  // The order is not that of the adjustment's entries: PC-A is at index 1 here, which is why the
  // tests below start there. Entries are matched to a core by name.
  cores[0].name = "PC-B";
  cores[1].name = "PC-A";
  for (auto& core : cores) {
    core.bConnected = 1;
    core.vDisplays = {0};
    core.vRemoteIndices = {remoteIndex};
  }
  return cores;
}

// The records of a sent block, read back with the transfer reader.
std::vector<std::unique_ptr<lw::SLWTransferCalib>> ReadRecords(const std::vector<uint8_t>& block,
                                                               int32_t count) {
  std::vector<std::unique_ptr<lw::SLWTransferCalib>> records;
  const uint8_t* cursor = block.data() + sizeof(SLWRemoteEntry);
  for (int32_t i = 0; i < count; ++i) {
    auto record = std::make_unique<lw::SLWTransferCalib>();
    // Reading moves the cursor behind the record, so the next pass starts where this one ended;
    // the block's end is handed over as the limit.
    EXPECT_EQ(lw::SLWTransferCalib::ReadFromMemory(&cursor, record.get(),
                                                   block.data() + block.size()),
              1);
    records.push_back(std::move(record));
  }
  EXPECT_EQ(cursor, block.data() + block.size()) << "nothing follows the records";
  return records;
}

TEST(NetCalibDisplayCalibrations, ACoreIsSentTheGridAndItsOwnDisplaysWhichTheAdjustmentReads) {
  for (const bool rectangles : {false, true}) {
    SCOPED_TRACE(rectangles ? "rectangle mode" : "content grids");
    AdjustedState adjusted(rectangles);
    const std::vector<SLWNetCalibCoreNode> cores = CoresOfTheAdjustment(6);
    std::string core;
    std::vector<uint8_t> sent;
    const SLWNetBlockSender send = [&](const char* to, const std::vector<uint8_t>& block) {
      core = to;
      sent = block;
      return 1;
    };
    size_t index = 1;
    int err = -1;
    std::vector<uint8_t> buffer;
    ASSERT_EQ(SendDisplayCalibrations(cores, &index, &adjusted.state, send, &buffer, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(core, "PC-A");
    ASSERT_GE(sent.size(), sizeof(SLWRemoteEntry));
    SLWRemoteEntry head;
    std::memcpy(&head, sent.data(), sizeof head);
    // Word 2 is the remote index and word 10 the number of records that follow: the grid and the
    // two displays of PC-A make 3.
    EXPECT_EQ(Words(head), (std::vector<int32_t>{3, -1, 6, -1, 15, 0, 0, 0, 0, 0, 3, 0}));
    const auto records = ReadRecords(sent, 3);
    ASSERT_EQ(records.size(), 3u);
    // Rectangle mode is a flag added to the record's kind, and it is expected on the grid record
    // as well as on the display records.
    const int32_t mode = rectangles ? 0x100 : 0;
    EXPECT_EQ(records[0]->iReserved[0], 5);
    EXPECT_EQ(records[0]->iReserved[1], 0x2 | mode) << "the grid record";
    EXPECT_EQ(records[0]->compound.compoundID, 6) << "the remote index";
    EXPECT_EQ(records[0]->grid.points.count, 20);
    // The displays of PC-A only (entries 0 and 2), as the receiving adjustment takes them.
    lw::SLWManualMPState received;
    received.bRectMode = adjusted.state.bRectMode;
    for (int k = 1; k <= 2; ++k) {
      // Record 0 is the grid, so records 1 and 2 are displays. They stand for entries 0 and 2,
      // because entry 1 belongs to PC-B and must be left out.
      const int32_t entry = k == 1 ? 0 : 2;
      const lw::SLWTransferCalib& record = *records[static_cast<size_t>(k)];
      EXPECT_EQ(record.iReserved[0], 5);
      EXPECT_EQ(record.iReserved[1], 0x1 | mode);
      EXPECT_EQ(record.compound.PrjInfo.resID, 40 + entry);
      ASSERT_EQ(lw::SLWManualMPState::AddTransferCalib(&received, &record, 1.5f, nullptr), 1);
      const lw::SLWPartCntInfo& part = record.compound.PartCntInfo;
      if (rectangles) {
        EXPECT_EQ(part.bAvailable, 1);
        // The corner points come back as left, top, right and bottom from 0 to 1: for entry 2 that
        // is 0.2, 0.2, 0.6 and 0.9, the reverse of the shift made in AdjustedState.
        EXPECT_NEAR(part.vRelPartCntPos0, 0.1f * static_cast<float>(entry), 1e-6f);
        EXPECT_NEAR(part.vRelPartCntPos1, 0.2f, 1e-6f);
        EXPECT_NEAR(part.vRelPartCntPos2, 0.1f * static_cast<float>(entry) + 0.4f, 1e-6f);
        EXPECT_NEAR(part.vRelPartCntPos3, 0.9f, 1e-6f);
        EXPECT_EQ(record.grid.qPtRows, static_cast<uint32_t>(2 + entry)) << "its own warp grid";
      } else {
        // Outside rectangle mode the part reaches to the full width, and the content grid itself
        // travels as the record's first image.
        EXPECT_EQ(part.vRelPartCntPos2, 1.0f);
        EXPECT_EQ(record.image1.desc.tImage, lw::LW_PF_WARP_GRID);
        EXPECT_EQ(record.image1.desc.Width, 3);
        // The receiver's list has no gap for the display left out: entry 2 of the sender is at
        // index 1 here, and its middle point must still be 0.03.
        const lw::SLWWarpGrid* back = received.contentGrids.GetAt(k - 1);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->points.count, 9);
        EXPECT_FLOAT_EQ(back->points.data[4].Position.X, 0.01f * static_cast<float>(entry + 1))
            << "the content grid comes back as the adjustment made it";
      }
    }
  }
}

TEST(NetCalibDisplayCalibrations, WhatCannotBeSentSaysWhy) {
  const SLWNetBlockSender handed = [](const char*, const std::vector<uint8_t>&) { return 1; };
  const SLWNetBlockSender refused = [](const char*, const std::vector<uint8_t>&) { return 0; };
  const struct {
    const char* what;
    // -2 is a marker of this table alone; the loop below turns it into an empty list.
    int32_t remoteIndex;  // -2: the core has none
    void (*change)(lw::SLWManualMPState*);
    bool handOver;
    int error;
  } cases[] = {
      {"no remote index", -2, nullptr, true, 81},
      {"a negative remote index", -1, nullptr, true, 13},
      {"no valid state", 6, [](lw::SLWManualMPState* s) { s->bValid = 0; }, true, 5},
      {"lists of different lengths", 6, [](lw::SLWManualMPState* s) { s->devices.count = 2; },
       true, 13},
      {"no entry of the core", 6,
       [](lw::SLWManualMPState* s) {
         // Every entry is renamed to a core that is not in the list, so the state stays valid but
         // has nothing for PC-A.
         for (int32_t i = 0; i < s->names.count; ++i) lw::SLWEntityName::Set("PC-Z", &s->names.data[i], 3);
       },
       true, 5},
      {"not handed over", 6, nullptr, false, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AdjustedState adjusted(false);
    if (c.change != nullptr) c.change(&adjusted.state);
    std::vector<SLWNetCalibCoreNode> cores = CoresOfTheAdjustment(c.remoteIndex);
    // Without this the -2 would stay in the list as a negative index, and the case would test
    // error 13 instead of 81.
    if (c.remoteIndex == -2) cores[1].vRemoteIndices.clear();
    size_t index = 1;
    int err = -1;
    std::vector<uint8_t> buffer;
    EXPECT_EQ(SendDisplayCalibrations(cores, &index, &adjusted.state,
                                      c.handOver ? handed : refused, &buffer, &err),
              -1);
    EXPECT_EQ(err, c.error);
  }
  AdjustedState adjusted(false);
  // The state is valid and the sender would accept, so the end of the core list alone decides the
  // result: 1, not the -1 of the failures above.
  size_t index = 2;
  int err = -1;
  std::vector<uint8_t> buffer;
  EXPECT_EQ(SendDisplayCalibrations(CoresOfTheAdjustment(6), &index, &adjusted.state, handed,
                                    &buffer, &err),
            1);
  EXPECT_EQ(err, 21) << "no core left";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
