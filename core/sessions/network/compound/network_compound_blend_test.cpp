// Blending across cores: displays of two remote cores side by side on one camera go through the
// blend-image exchange (every display's blend images from its overlapping parts) and the merge
// (every display's blend from the parts' blend data through its point map), and end with the
// weights a one-core compound of the same displays gives them. Here the remote cores' side of
// the exchange (keeping the blend image a display was sent and returning it as its blend data)
// is played by the fixture; network_blend_exchange_test.cpp runs it through a core's receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/imaging/analysis/analysis_test_support.h"
#include "core/imaging/analysis/compound_blend_weights.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/network_blend_test_support.h"
#include "core/sessions/network/network_calib_transfer.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::analysis_test::FloatAt;
using lw::analysis_test::Rig;

// Reads one 32-bit word of a message at a byte offset. The copy through memcpy keeps the read
// valid at an offset with no alignment. Nothing checks the range, so the block must hold at least
// at + 4 bytes.
int32_t WordAt(const std::vector<uint8_t>& block, size_t at) {
  int32_t word = 0;
  std::memcpy(&word, block.data() + at, sizeof word);
  return word;
}

// A float grey image of the camera blend block at offset at (descriptor, then the floats).
void ImageOfBlock(const std::vector<uint8_t>& block, size_t at, lw::SLWImage* image) {
  // The descriptor is copied out first because it gives Create the size of the plane that
  // SetPlaneBytes then fills. A failed ASSERT leaves just this helper, so the calling test runs on
  // with an incomplete image.
  lw::SLWImageDesc desc;
  std::memcpy(&desc, block.data() + at, sizeof desc);
  ASSERT_EQ(lw::SLWImage::Create(image, &desc, 1), 1);
  ASSERT_EQ(lw::SLWImage::SetPlaneBytes(image, 0, block.data() + at + sizeof desc), 1);
}

// The displays of a rig, display d on the core of cores[d], as the collection leaves them.
struct CrossCore {
  // cores[d] picks the node of display d, and displayIndex counts within that node. With cores {0,
  // 1, 0} the three displays get the indices 0, 0 and 1 while their places in vCompounds stay 0, 1
  // and 2, so an index identifies a display just together with its core.
  void Place(Rig& rig, const std::vector<int>& cores) {
    rig_ = &rig;
    for (const char* name : {"PC-A", "PC-B"}) {
      SLWNetCompoundNode& node = received_.emplace_back();
      node.takingPart = 1;
      std::strncpy(node.coreName, name, sizeof node.coreName - 1);
      // The size is read after the node was added, so the two compounds get the ids 41 and 42.
      node.compound.compoundID = 40 + static_cast<int32_t>(received_.size());
    }
    for (int d = 0; d < rig.Count(); ++d) {
      SLWNetCompoundNode& node = *std::next(received_.begin(), cores[static_cast<size_t>(d)]);
      SLWNetDisplayNode& display = node.displays.emplace_back();
      display.compound = &node;
      display.calibrationStamp = 1;
      display.displayIndex = static_cast<int32_t>(node.displays.size()) - 1;
      // The bounds are inclusive pixel positions, hence the - 1 on the right and bottom edges:
      // left 10 and width 50 give 10..59. Without it, displays that merely stand next to each
      // other would share a column and count as overlapping.
      display.bounds[0] = static_cast<float>(rig.left[static_cast<size_t>(d)]);
      display.bounds[1] = static_cast<float>(rig.top);
      display.bounds[2] = static_cast<float>(rig.left[static_cast<size_t>(d)] + rig.width - 1);
      display.bounds[3] = static_cast<float>(rig.top + rig.height - 1);
      set_.vCompounds.push_back(&display);
    }
    // The camera image has the size of the rig's camera, so the blend images step can mark a
    // display's valid pixels in it at the same coordinates as in the coverages.
    lw::SLWImageDesc camera;
    ASSERT_EQ(
        lw::SLWImageDesc::Set(&camera, "camera", rig.cameraWidth, rig.cameraHeight, 6, 1, 0, 0, 0),
        1);
    ASSERT_EQ(lw::SLWImage::Create(&set_.cameraImage, &camera, 1), 1);
  }

  // Place fills vCompounds in rig order, so this position is also the index into the rig's
  // coverages and point maps and into kept_ and weights_. An unknown display gives the size of
  // vCompounds, which is past the end of them.
  int Index(const SLWNetDisplayNode* display) const {
    return static_cast<int>(std::find(set_.vCompounds.begin(), set_.vCompounds.end(), display) -
                            set_.vCompounds.begin());
  }

  // Steps 55-58: every display's parts send their coverage (command 0), the display is sent its
  // blend image, which its core keeps (kept_).
  void ExchangeBlendImages(int32_t blendValue) {
    kept_.resize(set_.vCompounds.size());
    for (size_t u = 0; u < set_.vCompounds.size(); ++u) {
      // The error starts at -1 so that the later check for 0 shows that the call wrote it.
      int err = -1;
      ASSERT_EQ(CollectOverlaps(&set_, u, &err), 1);
      // The coverages are copied in again for each u, because SendBlendImages releases the blend
      // data of the parts it used. For two overlapping displays the parts are {0, 1} in the first
      // round and {1, 0} in the second, so Index is needed to find the right coverage.
      for (SLWNetDisplayNode* part : set_.vSuperParts)
        ASSERT_TRUE(part->blendData.CopyFrom(*rig_->coverages[Index(part)]));
      SLWNetBlendImagesRequest request;
      request.blendValue = blendValue;
      std::string core;
      std::vector<uint8_t> sent;
      // The sender copies the name and the block, so the checks below look at what was handed over
      // and not at the working buffer.
      request.send = [&](const char* to, const std::vector<uint8_t>& block) {
        core = to;
        sent = block;
        return 1;
      };
      std::vector<uint8_t> buffer;
      ASSERT_EQ(SendBlendImages(&set_, request, &buffer, &err), 0);
      EXPECT_EQ(err, 0);
      EXPECT_EQ(core, set_.vCompounds[u]->compound->coreName);
      // The 48-byte entry and the 128-byte descriptor must be there before the words at 4, 16 and
      // 40 and the image at 48 are read.
      ASSERT_GE(sent.size(), 48u + 128u);
      EXPECT_EQ(WordAt(sent, 16), kRemoteKindBlendImages);
      EXPECT_EQ(WordAt(sent, 4), set_.vCompounds[u]->displayIndex);
      EXPECT_EQ(WordAt(sent, 40), 1) << "one image";
      ImageOfBlock(sent, 48, &kept_[u]);
      for (SLWNetDisplayNode* part : set_.vSuperParts)
        EXPECT_EQ(lw::SLWImage::PlaneCount(&part->blendData), 0) << "released";
    }
  }

  // Steps 59-63: every display's parts return their kept blend image (command 1), the display its
  // point map (command 2), and the merged blend goes to its core; weights_[u] holds its plane 0.
  void MergeEveryDisplay(int32_t arrangement) {
    // Needs ExchangeBlendImages to have run on the same set, as the blend data of each part is its
    // image in kept_. Each round copies from kept_ and the rig's point maps, so the release inside
    // MergeBlends leaves the sources intact for the next display.
    weights_.resize(set_.vCompounds.size());
    for (size_t u = 0; u < set_.vCompounds.size(); ++u) {
      int err = -1;
      ASSERT_EQ(CollectOverlaps(&set_, u, &err), 1);
      for (SLWNetDisplayNode* part : set_.vSuperParts)
        ASSERT_TRUE(part->blendData.CopyFrom(kept_[static_cast<size_t>(Index(part))]));
      // The current display alone gets a point map, since the merge computes the weights in that
      // display's projector pixels.
      ASSERT_TRUE(set_.vCompounds[u]->blendImage.CopyFrom(*rig_->pointMaps[static_cast<int>(u)]));
      SLWNetMergeRequest request;
      request.arrangement = arrangement;
      std::vector<uint8_t> sent;
      request.send = [&](const char*, const std::vector<uint8_t>& block) {
        sent = block;
        return 1;
      };
      std::vector<uint8_t> message;
      ASSERT_EQ(MergeBlends(&set_, request, &message, &err), 0);
      EXPECT_EQ(err, 0);
      ASSERT_GT(sent.size(), 192u);
      EXPECT_EQ(WordAt(sent, 16), 4);
      EXPECT_EQ(lw::SLWImage::PlaneCount(&set_.vCompounds[u]->blendImage), 0) << "released";
      // In a merged blend the descriptor starts at 64, after the 48-byte entry and 16 bytes of
      // colour values, and plane 0 follows its 128 bytes at 192.
      lw::SLWImageDesc desc;
      std::memcpy(&desc, sent.data() + 64, sizeof desc);
      ASSERT_EQ(lw::SLWImage::Create(&weights_[u], &desc, 1), 1);
      ASSERT_EQ(lw::SLWImage::SetPlaneBytes(&weights_[u], 0, sent.data() + 192), 1);
    }
  }

  // Borrowed: the rig given to Place must live as long as the exchange and the merge are run.
  Rig* rig_ = nullptr;
  // A list keeps its nodes in place when another is added, which the compound pointers of the
  // displays rely on.
  std::list<SLWNetCompoundNode> received_;
  // Holds plain pointers to the displays inside received_, so those nodes must not be removed
  // while the set is in use.
  SLWNetWorkingSet set_;
  std::vector<lw::SLWImage> kept_;
  std::vector<lw::SLWImage> weights_;
};

// Each TEST_F gets a new fixture, so Place starts from empty lists. The table test below builds
// its own CrossCore per case for the same reason.
class CrossCoreBlend : public testing::Test, public CrossCore {};

using blend_test::OneCoreCompound;

// left and cores run in parallel, one entry per display. kind serves as the blend value of the
// exchange, the arrangement of the merge and the kind of the one-core compound, so both sides
// blend by the same rule.
struct CrossCoreCase {
  const char* name;
  std::vector<int> left;
  std::vector<int> cores;
  int kind;
};

TEST(CrossCoreBlendCases, DisplaysOfTwoCoresBlendAsOneCoreBlendsThem) {
  // At width 200, lefts 10 and 130 give 10..209 and 130..329, which share 80 columns. In the row
  // 10, 150, 290 the outer displays do not meet, while with 10, 110, 200 they also share columns
  // 200..209 with each other, so three displays blend there.
  const CrossCoreCase cases[] = {
      {"two side by side, overlap order", {10, 130}, {0, 1}, 0},
      {"two side by side, by distance", {10, 130}, {0, 1}, 1},
      {"two side by side, left to right", {10, 130}, {0, 1}, 2},
      {"three in a row, the middle one on the other core", {10, 150, 290}, {0, 1, 0}, 2},
      {"three, the outer two overlapping the middle", {10, 110, 200}, {0, 1, 0}, 1},
  };
  for (const CrossCoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    CrossCore x;
    const int width = 200;
    Rig rig(c.left.back() + width + 10, 48, width, 36, 6, c.left);
    x.Place(rig, c.cores);
    // The order matters: the merge takes its input from the images the exchange kept.
    x.ExchangeBlendImages(c.kind);
    x.MergeEveryDisplay(c.kind);
    OneCoreCompound one(rig, c.kind);
    float worst = 0;
    double sum = 0;
    size_t n = 0;
    for (int d = 0; d < rig.Count(); ++d) {
      for (int py = 0; py < rig.height; ++py) {
        for (int px = 0; px < rig.width; ++px) {
          // The comparison runs over projector pixels, as both the merged blend and the one-core
          // map are laid out in the display's own pixels.
          const float across = FloatAt(&x.weights_[static_cast<size_t>(d)], 0, px, py, 0);
          const float single = FloatAt(one.Map(d), 0, px, py, 0);
          worst = std::max(worst, std::fabs(across - single));
          sum += static_cast<double>(across - single) * (across - single);
          ++n;
        }
      }
    }
    std::printf("[ blend across cores ] %s: %zu projector pixels, RMS %.6f, max %.6f\n", c.name, n,
                std::sqrt(sum / static_cast<double>(n)), worst);
    // The limit is one step of an 8-bit brightness scale at the worst pixel. The RMS is printed
    // for information and not checked.
    EXPECT_LE(worst, 1.0f / 255.0f);
  }
}

TEST_F(CrossCoreBlend, ADisplayAloneIsSentItsOwnCoverageAndItsCornersMarkTheCamera) {
  Rig rig(120, 40, 50, 30, 4, {10, 60});  // edges touch at no pixel: 10..59 and 60..109
  Place(rig, {0, 1});
  int err = -1;
  ASSERT_EQ(CollectOverlaps(&set_, 0, &err), 1);
  ASSERT_EQ(set_.vSuperParts.size(), 1u);
  SLWNetDisplayNode* display = set_.vSuperParts[0];
  ASSERT_TRUE(display->blendData.CopyFrom(*rig.coverages[0]));
  SLWNetBlendImagesRequest request;
  std::vector<uint8_t> sent;
  request.send = [&](const char*, const std::vector<uint8_t>& block) {
    sent = block;
    return 1;
  };
  std::vector<uint8_t> buffer;
  ASSERT_EQ(SendBlendImages(&set_, request, &buffer, &err), 0);
  // One image of 120 x 40 floats: 48 + 128 + 19200 = 19376 bytes.
  ASSERT_EQ(sent.size(), 48u + 128u + 120u * 40u * 4u);
  lw::SLWImage image;
  ImageOfBlock(sent, 48, &image);
  EXPECT_EQ(FloatAt(&image, 0, 10, 4, 0), 1.0f);
  EXPECT_EQ(FloatAt(&image, 0, 60, 4, 0), 0.0f);
  // Its grid: the corner pixels of its blend data; the camera image marked where it is valid.
  const lw::SLWWarpGrid& grid = display->warpGrid;
  ASSERT_EQ(grid.points.count, 4);
  EXPECT_EQ(grid.tPtTopo, lw::kGridTopoFourCorners);
  EXPECT_EQ(grid.qPtRows, 2u);
  // The corners come row by row, left before right. The display covers 50 x 30 pixels from (10,
  // 4), so its last column is 59 and its last row 33.
  const float expected[4][2] = {{10, 4}, {59, 4}, {10, 33}, {59, 33}};
  const int32_t flags[4] = {6, 10, 20, 24};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(grid.points.data[k].Position.X, expected[k][0]) << k;
    EXPECT_EQ(grid.points.data[k].Position.Y, expected[k][1]) << k;
    EXPECT_EQ(grid.points.data[k].fPos, flags[k]);
  }
  // This equals the camera's 120 / 40, not the display's own 50 / 30.
  EXPECT_FLOAT_EQ(grid.viewRatio, 3.0f);
  EXPECT_EQ(FloatAt(&set_.cameraImage, 0, 10, 4, 1), 0.9f);
  EXPECT_EQ(FloatAt(&set_.cameraImage, 0, 60, 4, 1), 0.0f);
}

TEST_F(CrossCoreBlend, WithBlendValueZeroAndTheSeparateImageTheDisplaysOwnImageGoesFirst) {
  Rig rig(260, 40, 120, 30, 4, {10, 100});
  Place(rig, {0, 1});
  int err = -1;
  ASSERT_EQ(CollectOverlaps(&set_, 0, &err), 1);
  ASSERT_EQ(set_.vSuperParts.size(), 2u);
  // Display 0 is the current one and heads vSuperParts, so here the position of a part equals its
  // rig index.
  for (int d = 0; d < 2; ++d)
    ASSERT_TRUE(set_.vSuperParts[d]->blendData.CopyFrom(*rig.coverages[d]));
  SLWNetBlendImagesRequest request;
  request.blendValue = 0;
  request.separateImage = true;
  std::vector<uint8_t> sent;
  request.send = [&](const char*, const std::vector<uint8_t>& block) {
    sent = block;
    return 1;
  };
  std::vector<uint8_t> buffer;
  ASSERT_EQ(SendBlendImages(&set_, request, &buffer, &err), 0);
  EXPECT_EQ(WordAt(sent, 40), 2);
  // One block is the descriptor and the floats, 128 + 41600 = 41728 bytes, and the second image
  // follows the first without a gap.
  const size_t block = 128u + 260u * 40u * 4u;
  ASSERT_EQ(sent.size(), 48u + 2 * block);
  lw::SLWImage own, combined;
  ImageOfBlock(sent, 48, &own);
  ImageOfBlock(sent, 48 + block, &combined);
  // In the overlap the display's own image is plain coverage, the combination its ramp.
  EXPECT_EQ(FloatAt(&own, 0, 120, 10, 0), 1.0f);
  EXPECT_GT(FloatAt(&combined, 0, 120, 10, 0), 1.0f);
}

TEST_F(CrossCoreBlend, FailuresReleaseThePartsBlendDataAndSayWhy) {
  Rig rig(260, 40, 120, 30, 4, {10, 100});
  Place(rig, {0, 1});
  struct Row {
    const char* name;
    bool uncalibrated, otherSize, refuse;
    int err;
  } rows[] = {
      {"a display without calibration", true, false, false, 81},
      {"blend data of another size", false, true, false, 13},
      {"a block the controller does not take", false, false, true, 74},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int err = -1;
    ASSERT_EQ(CollectOverlaps(&set_, 0, &err), 1);
    // Set in both directions because the rows share one fixture: the first row leaves a 0 that
    // would make the later rows fail with 81.
    set_.vSuperParts[0]->calibrationStamp = row.uncalibrated ? 0 : 1;
    ASSERT_TRUE(set_.vSuperParts[0]->blendData.CopyFrom(*rig.coverages[0]));
    // The first part keeps the camera-sized coverage and the second gets a 10 x 10 image, so the
    // sizes disagree within one blend.
    if (row.otherSize) {
      lw::SLWImageDesc desc;
      ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "other", 10, 10, 6, 1, 0, 0, 0), 1);
      ASSERT_EQ(lw::SLWImage::Create(&set_.vSuperParts[1]->blendData, &desc, 1), 1);
    } else {
      ASSERT_TRUE(set_.vSuperParts[1]->blendData.CopyFrom(*rig.coverages[1]));
    }
    SLWNetBlendImagesRequest request;
    int sends = 0;
    request.send = [&](const char*, const std::vector<uint8_t>&) {
      return ++sends, row.refuse ? 0 : 1;
    };
    std::vector<uint8_t> buffer;
    EXPECT_EQ(SendBlendImages(&set_, request, &buffer, &err), -1);
    EXPECT_EQ(err, row.err);
    // The first two failures must be found before anything is handed over; just the refused block
    // counts one send.
    EXPECT_EQ(sends, row.refuse ? 1 : 0);
    for (SLWNetDisplayNode* part : set_.vSuperParts)
      EXPECT_EQ(lw::SLWImage::PlaneCount(&part->blendData), 0);
  }
  // No parts at all gives the same error as a missing calibration, and the empty sender of the
  // default request must not be reached.
  set_.vSuperParts.clear();
  int err = -1;
  std::vector<uint8_t> buffer;
  EXPECT_EQ(SendBlendImages(&set_, SLWNetBlendImagesRequest(), &buffer, &err), -1);
  EXPECT_EQ(err, 81);
}

TEST_F(CrossCoreBlend, APartOfOtherBrightnessIsMergedInAndTheDisplaysFactorsBecomeOne) {
  Rig rig(260, 40, 120, 30, 4, {10, 100});
  Place(rig, {0, 1});
  ExchangeBlendImages(0);
  set_.vCompounds[0]->colourFactors[0] = 0.5f;  // mean 0.83 against the other's 1.0: one group
  for (const float other : {1.0f, 0.3f}) {
    SCOPED_TRACE(other);
    // All three factors are set so that the mean equals the value: |0.83 - 1.0| = 0.17 stays
    // within the allowed difference, |0.83 - 0.3| = 0.53 exceeds it and moves the part to the
    // second group.
    set_.vCompounds[1]->colourFactors[0] = set_.vCompounds[1]->colourFactors[1] =
        set_.vCompounds[1]->colourFactors[2] = other;
    int err = -1;
    ASSERT_EQ(CollectOverlaps(&set_, 0, &err), 1);
    for (SLWNetDisplayNode* part : set_.vSuperParts)
      ASSERT_TRUE(part->blendData.CopyFrom(kept_[static_cast<size_t>(Index(part))]));
    // The merge of a second group reads each part's blend measure in plane 1.
    for (SLWNetDisplayNode* part : set_.vSuperParts) {
      ASSERT_EQ(lw::SLWImage::SetPlaneCount(&part->blendData, 2), 1);
      ASSERT_EQ(lw::SLWImage::SetPlaneBytes(&part->blendData, 1, part->blendData.planes[0]->data),
                1);
    }
    ASSERT_TRUE(set_.vCompounds[0]->blendImage.CopyFrom(*rig.pointMaps[0]));
    SLWNetMergeRequest request;
    // Grouping by brightness needs both this alternative mode and arrangement 0, which the request
    // keeps by default.
    request.options.iUseAlternativeAutoStripBlending = 3;
    std::vector<uint8_t> sent;
    request.send = [&](const char*, const std::vector<uint8_t>& block) {
      sent = block;
      return 1;
    };
    std::vector<uint8_t> message;
    ASSERT_EQ(MergeBlends(&set_, request, &message, &err), 0);
    // The first colour factor follows the 48-byte entry. One group sends the display's own 0.5, a
    // second group resets it to 1.0.
    float first = 0;
    std::memcpy(&first, sent.data() + 48, sizeof first);
    EXPECT_EQ(first, other == 1.0f ? 0.5f : 1.0f);
  }
}

TEST_F(CrossCoreBlend, AMergeThatCannotBeSentOrHasNoDisplayFails) {
  Rig rig(260, 40, 120, 30, 4, {10, 100});
  Place(rig, {0, 1});
  ExchangeBlendImages(1);
  int err = -1;
  ASSERT_EQ(CollectOverlaps(&set_, 0, &err), 1);
  for (SLWNetDisplayNode* part : set_.vSuperParts)
    ASSERT_TRUE(part->blendData.CopyFrom(kept_[static_cast<size_t>(Index(part))]));
  ASSERT_TRUE(set_.vCompounds[0]->blendImage.CopyFrom(*rig.pointMaps[0]));
  SLWNetMergeRequest request;
  request.send = [](const char*, const std::vector<uint8_t>&) { return 0; };
  std::vector<uint8_t> message;
  EXPECT_EQ(MergeBlends(&set_, request, &message, &err), -1);
  EXPECT_EQ(err, 74);
  for (SLWNetDisplayNode* part : set_.vSuperParts)
    EXPECT_EQ(lw::SLWImage::PlaneCount(&part->blendData), 0);
  EXPECT_EQ(lw::SLWImage::PlaneCount(&set_.vCompounds[0]->blendImage), 0);
  // Without its point map the group blend refuses the display.
  ASSERT_TRUE(set_.vSuperParts[0]->blendData.CopyFrom(kept_[0]));
  EXPECT_EQ(MergeBlends(&set_, request, &message, &err), -1);
  EXPECT_EQ(err, 13);
  // The point map is still missing here, so getting 81 instead of 13 shows that the compound is
  // checked before the blend.
  set_.vSuperParts[0]->compound = nullptr;
  EXPECT_EQ(MergeBlends(&set_, request, &message, &err), -1);
  EXPECT_EQ(err, 81);
}

TEST(NetBlendValue, TheMethodsValueWhenValidElseTheCompoundsArrangement) {
  SLWNetCompoundNode compound;
  // The two sources hold different values, 3 here and 2 in the method, so each result tells which
  // one was used.
  compound.compound.MethDesc.tDisplayArrangement = 3;
  SLWNetGeoMethod geo;
  geo.fields[kNetGeoFieldBlend] = 2;
  EXPECT_EQ(NetBlendValue(geo, &compound), 3);
  // Bit 0x4 makes the method's blend field count. The field holds 2 throughout, yet without the
  // bit the compound's 3 is taken, and 0 when there is no compound either.
  geo.fFlags = 0x4;
  EXPECT_EQ(NetBlendValue(geo, &compound), 2);
  geo.fFlags = 0;
  EXPECT_EQ(NetBlendValue(geo, nullptr), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
