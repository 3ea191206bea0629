// The headers and the blend data's corner search of the bulk data sent to remote cores.
#include "core/sessions/network_calib_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

// The header's twelve words as the remote core reads them.
std::vector<int32_t> Words(const SLWRemoteEntry& entry) {
  std::vector<int32_t> words(12);
  std::memcpy(words.data(), &entry, sizeof entry);
  return words;
}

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
  for (const auto& [column, row] : valid) rgb[(static_cast<size_t>(row * width + column)) * 3 + 2] = 1;
  return rgb;
}

TEST(NetCalibTransfer, TheCornersAreTheValidPixelsNearestToTheImagesCorners) {
  // A skewed quadrilateral of valid pixels inside a 6 x 5 image, and one pixel apart.
  const auto rgb = BlendData(6, 5, {{1, 0}, {2, 0}, {4, 1}, {1, 2}, {2, 2}, {3, 2}, {0, 4}, {5, 3}});
  std::vector<float> mark(rgb.size(), 0.0f);
  SLWBlendCorners corners;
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
  EXPECT_EQ(corners.column[0], 1);
  EXPECT_EQ(corners.row[0], 0);
}

TEST(NetCalibTransfer, BlendDataWithoutAValidPixelLeavesTheCornersAsTheyWere) {
  const auto rgb = BlendData(4, 4, {});  // every third channel exactly 0.5: none valid
  SLWBlendCorners corners;
  for (int corner = 0; corner < 4; ++corner) corners.column[corner] = corners.row[corner] = 7;
  std::vector<float> mark(rgb.size(), 0.0f);
  EXPECT_EQ(FindBlendCorners(rgb.data(), 4, 4, &corners, mark.data()), 0u);
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(corners.column[corner], 7);
    EXPECT_EQ(corners.row[corner], 7);
  }
  EXPECT_EQ(mark, std::vector<float>(rgb.size(), 0.0f));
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
  const std::vector<uint8_t> buffer(48 + 4, 1);
  std::vector<std::string> sent;
  bool refuse = false;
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
  index = 1;
  ASSERT_EQ(SendSuperCompound(cores, &index, buffer, send, &err), 0);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(sent, (std::vector<std::string>{"PC-A", "PC-C"}));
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

}  // namespace
}  // namespace LWRunTimeEnvironement
