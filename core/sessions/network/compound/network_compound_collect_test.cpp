// Collecting the compounds of two remote cores and finding the parts of each cross-core blend:
// three displays in a row on one camera (two on core A, one on core B), their overlaps, the
// brightness scale and the camera image of the super compound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/compound/network_compound_collect.h"

namespace LWRunTimeEnvironement {
namespace {

// The values that differ between test displays; AddCompound derives the rest from the camera size
// and the position in the list.
struct DisplaySpec {
  float left, right;
  float factors[3];
};

// Holds the input and the result of a collection together. set_ keeps plain pointers into
// received_, so a test must not follow them once received_ has been cleared.
class NetworkCompounds : public testing::Test {
 protected:
  SLWNetCompoundNode& AddCompound(const char* core, int32_t width, int32_t height,
                                  std::initializer_list<DisplaySpec> displays) {
    // A std::list leaves existing nodes in place when it grows, so the returned reference and the
    // compound pointers stored in the displays survive further calls.
    SLWNetCompoundNode& node = received_.emplace_back();
    node.takingPart = 1;
    std::strncpy(node.coreName, core, sizeof(node.coreName) - 1);
    EXPECT_EQ(lw::SLWImageDesc::Set(&node.compound.CamBmp, "camera", width, height, 1, 1, 0, 0, 0),
              1);
    int32_t index = 0;
    for (const DisplaySpec& spec : displays) {
      SLWNetDisplayNode& display = node.displays.emplace_back();
      display.bounds[0] = spec.left;
      display.bounds[2] = spec.right;
      // bounds[1] keeps its default 0, so each display spans the full camera height, 0 to 359 for
      // a height of 360, and overlaps are decided by left and right alone.
      display.bounds[3] = static_cast<float>(height - 1);
      std::memcpy(display.colourFactors, spec.factors, sizeof(spec.factors));
      display.compound = &node;
      display.displayIndex = index++;
      display.calibrationStamp = 1;
    }
    return node;
  }

  void AddDescriptor(const char* core) {
    SLWNetCoreDescriptor& descriptor = descriptors_.emplace_back();
    std::strncpy(descriptor.coreName, core, sizeof(descriptor.coreName) - 1);
  }

  // The agents pointer stays null and both reuse flags stay false, so nothing has to be stopped
  // and the factors go through normalisation.
  int Collect(int* err, bool poses = false) {
    SLWNetCollectRequest request;
    request.receivedSets = &received_;
    request.descriptors = &descriptors_;
    request.displayPoses = poses;
    return CollectCompoundDisplays(request, &set_, err);
  }

  std::list<SLWNetCompoundNode> received_;
  std::vector<SLWNetCoreDescriptor> descriptors_;
  SLWNetWorkingSet set_;
};

TEST_F(NetworkCompounds, TwoCoresGiveOneRowOfDisplaysOnOneCamera) {
  AddDescriptor("core-a");
  AddDescriptor("core-b");
  AddDescriptor("core-c");  // not among the senders
  AddCompound("core-a", 640, 360, {{0, 260, {0.8f, 0.7f, 0.6f}}, {200, 460, {0.8f, 0.8f, 0.8f}}});
  AddCompound("core-b", 640, 360, {{400, 639, {0.5f, 0.5f, 0.5f}}});
  // Starting from -1 shows that a successful collection really writes 0.
  int err = -1;
  ASSERT_EQ(Collect(&err), 1);
  EXPECT_EQ(err, 0);
  // The array follows the order of the received list, and within a compound that of its displays:
  // the two of core-a, then the one of core-b.
  ASSERT_EQ(set_.vCompounds.size(), 3u);
  EXPECT_EQ(set_.vCompounds[2]->compound->coreName, std::string("core-b"));
  EXPECT_EQ(descriptors_[0].inUse, 1);
  EXPECT_EQ(descriptors_[1].inUse, 1);
  EXPECT_EQ(descriptors_[2].inUse, 0);
  // The brightest factor (0.8) becomes 1: every factor of every core times 1.25.
  EXPECT_FLOAT_EQ(set_.vCompounds[0]->colourFactors[2], 0.75f);
  // 0.5 times 1.25 gives 0.625. The scale comes from core-a's maximum but applies to core-b as
  // well, which keeps the brightness ratio between the cores.
  EXPECT_FLOAT_EQ(set_.vCompounds[2]->colourFactors[0], 0.625f);
  EXPECT_EQ(set_.vCompounds[2]->factorsNormalised, 1);
  // The camera image is the compounds' camera, filled with 255.
  ASSERT_EQ(set_.cameraImage.desc.Width, 640);
  ASSERT_EQ(set_.cameraImage.desc.Height, 360);
  const uint8_t* plane = set_.cameraImage.planes[0]->data;
  EXPECT_EQ(plane[0], 255);
  EXPECT_EQ(plane[set_.cameraImage.desc.BytPerBm - 1], 255);

  // Overlaps cross the cores; the outer displays do not meet.
  const std::vector<std::vector<int>> expected = {{0, 1}, {1, 0, 2}, {2, 1}};
  // The display asked about comes first, then the others it meets in array order. For display 1,
  // the span 200 to 460 meets 0 to 260 and 400 to 639, which gives 1, 0, 2. Display 0 ends at 260,
  // well before display 2 begins at 400.
  for (size_t u = 0; u < 3; ++u) {
    ASSERT_EQ(CollectOverlaps(&set_, u, &err), 1);
    std::vector<int> parts;
    for (SLWNetDisplayNode* part : set_.vSuperParts)
      parts.push_back(
          static_cast<int>(std::find(set_.vCompounds.begin(), set_.vCompounds.end(), part) -
                           set_.vCompounds.begin()));
    EXPECT_EQ(parts, expected[u]) << "display " << u;
  }
  // With three displays the valid indices are 0 to 2, so 3 has to be refused.
  EXPECT_EQ(CollectOverlaps(&set_, 3, &err), -1);
  EXPECT_EQ(err, 81);
}

TEST_F(NetworkCompounds, ClearingTheCompoundsLeavesNoDisplayPointingIntoThem) {
  AddCompound("PC-A", 640, 480, {{0, 300, {1, 1, 1}}});
  AddCompound("PC-B", 640, 480, {{280, 639, {1, 1, 1}}});
  AddDescriptor("PC-A");
  AddDescriptor("PC-B");
  int err = -1;
  ASSERT_EQ(Collect(&err), 1);
  // This fills the second pointer array. The displays share the range 280 to 300, so both are
  // parts, and clearing then has two arrays to empty.
  ASSERT_EQ(CollectOverlaps(&set_, 0, &err), 1);
  ASSERT_EQ(set_.vSuperParts.size(), 2u);
  ClearCompounds(&set_, &received_);
  EXPECT_TRUE(set_.vCompounds.empty());
  EXPECT_TRUE(set_.vSuperParts.empty());
  EXPECT_TRUE(received_.empty());
  // A null list is accepted, and clearing a set that is already empty does no harm.
  ClearCompounds(&set_, nullptr);  // nothing left to let go
}

TEST_F(NetworkCompounds, EdgesThatTouchCountAsOverlap) {
  AddDescriptor("core-a");
  AddDescriptor("core-b");
  AddCompound("core-a", 100, 100, {{0, 50, {1, 1, 1}}});
  AddCompound("core-b", 100, 100, {{50, 99, {1, 1, 1}}, {51, 99, {1, 1, 1}}});
  int err = -1;
  ASSERT_EQ(Collect(&err), 1);
  ASSERT_EQ(CollectOverlaps(&set_, 0, &err), 1);
  ASSERT_EQ(set_.vSuperParts.size(), 2u);  // 50 touches 50; 51 stays apart
  // Part 0 is the display itself, so part 1 has to be the neighbour that starts at 50.
  EXPECT_EQ(set_.vSuperParts[1], set_.vCompounds[1]);
}

TEST_F(NetworkCompounds, CamerasOfDifferentSizesMeetOnlyInADisplayPoseRun) {
  AddDescriptor("core-a");
  AddCompound("core-a", 1280, 720, {{0, 10, {1, 1, 1}}});
  AddCompound("core-a", 1920, 1080, {{0, 10, {1, 1, 1}}});
  int err = -1;
  // 1280 by 720 becomes the reference and 1920 by 1080 differs from it. The first display is
  // already in the array when the collection fails; the next collection begins by emptying it.
  EXPECT_EQ(Collect(&err), -1);
  EXPECT_EQ(err, 13);
  // The areas are 921600 and 2073600 pixels, so the second camera replaces the first although it
  // came later.
  ASSERT_EQ(Collect(&err, true), 1);
  EXPECT_EQ(set_.cameraDesc.Width, 1920);
  EXPECT_EQ(set_.cameraImage.desc.Height, 1080);
  EXPECT_EQ(set_.cameraImage.planes[0]->data[0], 0);  // no grey fill in a pose run
}

TEST_F(NetworkCompounds, TheCollectionRefusesWhatItCannotWorkOn) {
  int err = -1;
  // Compounds are missing here too, but the descriptors are checked first, so the code is 21 and
  // not 1.
  EXPECT_EQ(Collect(&err), -1);
  EXPECT_EQ(err, 21);  // no descriptor
  AddDescriptor("core-a");
  AddCompound("core-a", 64, 64, {{0, 10, {1, 1, 1}}}).takingPart = 0;
  EXPECT_EQ(Collect(&err), -1);
  EXPECT_EQ(err, 1);  // nothing taking part
  // The name matches, yet a compound that takes no part is skipped before its core is marked.
  EXPECT_EQ(descriptors_[0].inUse, 0);
}

TEST(NetworkDisplayFactors, OnlyAScaleBelowOneIsRaised) {
  struct Case {
    float factors[2][3];
    float expectedFirst;
    int normalised;
  };
  const Case cases[] = {
      {{{0.8f, 0.4f, 0.2f}, {0.5f, 0.5f, 0.5f}}, 1.0f, 1},
      {{{1.0f, 0.4f, 0.2f}, {0.5f, 0.5f, 0.5f}}, 1.0f, 0},
      {{{1.2f, 0.4f, 0.2f}, {0.5f, 0.5f, 0.5f}}, 1.2f, 0},
      {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, 0.0f, 0},
  };
  // a shows the scaled value and b shows that the flag is set for the whole group. In the first
  // row the largest factor is 0.8, so the scale is 1.25 and 0.8 becomes 1. Rows two and three
  // already reach 1, and the all-zero row has nothing to divide by, so these three stay unchanged.
  for (const Case& c : cases) {
    SLWNetDisplayNode a, b;
    std::memcpy(a.colourFactors, c.factors[0], sizeof(a.colourFactors));
    std::memcpy(b.colourFactors, c.factors[1], sizeof(b.colourFactors));
    NormaliseDisplayFactors({&a, &b});
    EXPECT_FLOAT_EQ(a.colourFactors[0], c.expectedFirst);
    EXPECT_EQ(b.factorsNormalised, c.normalised);
  }
}

TEST_F(NetworkCompounds, KeptPowerValuesStayWithAPreviousSuperCompound) {
  AddDescriptor("core-a");
  AddCompound("core-a", 64, 64, {{0, 10, {0.5f, 0.5f, 0.5f}}});
  // Built by hand because Collect leaves both reuse flags false.
  SLWNetCollectRequest request;
  request.receivedSets = &received_;
  request.descriptors = &descriptors_;
  request.reusePowerValues = true;
  request.previousSuperCompound = true;
  int err = -1;
  ASSERT_EQ(CollectCompoundDisplays(request, &set_, &err), 1);
  EXPECT_FLOAT_EQ(set_.vCompounds[0]->colourFactors[0], 0.5f);
  // Keeping the factors needs both flags. With one of them gone the same compound is normalised:
  // the largest factor is 0.5, the scale 2 and the result 1.
  request.previousSuperCompound = false;
  ASSERT_EQ(CollectCompoundDisplays(request, &set_, &err), 1);
  EXPECT_FLOAT_EQ(set_.vCompounds[0]->colourFactors[0], 1.0f);
}

TEST(NetworkBlendGroups, BrightnessSplitsThePartsOnlyWithoutArrangement) {
  SLWNetDisplayNode first, near, far;
  for (float& f : first.colourFactors) f = 1.0f;
  for (float& f : near.colourFactors) f = 0.8f;
  for (float& f : far.colourFactors) f = 0.5f;
  const std::vector<SLWNetDisplayNode*> parts = {&first, &near, &far};
  lw::SLWCalibSetHandlingOptions options;
  // far lies 0.5 below first and near only 0.2, so near stays with first while far moves to the
  // second group. first is in both groups, as the part the others are blended against.
  options.iUseAlternativeAutoStripBlending = 2;
  SLWNetBlendGroups groups = GroupBlendParts(parts, 0, ClampNetBlendOptions(options));
  EXPECT_EQ(groups.group1, (std::vector<SLWNetDisplayNode*>{&first, &near}));
  EXPECT_EQ(groups.group2, (std::vector<SLWNetDisplayNode*>{&first, &far}));
  EXPECT_TRUE(groups.resetFactors);
  groups = GroupBlendParts(parts, 2, options);  // a row: one group
  EXPECT_EQ(groups.group1, parts);
  EXPECT_FALSE(groups.resetFactors);
  options.iUseAlternativeAutoStripBlending = -3;  // clamped to off
  groups = GroupBlendParts(parts, 0, ClampNetBlendOptions(options));
  EXPECT_EQ(groups.group1, parts);
  options.iUseAlternativeAutoStripBlending = 9;
  options.maxPrjBrightBlendingDifference = 5.0f;  // clamped to 1: everything in one group
  // The widest gap, 1.0 to 0.5, is below the clamped limit of 1, so nothing is split off and the
  // factors are not reset.
  groups = GroupBlendParts(parts, 0, ClampNetBlendOptions(options));
  EXPECT_EQ(groups.group1, parts);
  EXPECT_FALSE(groups.resetFactors);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

// Checks the byte layout: a 48-byte entry, 16 bytes holding three factors and the normalised flag,
// a 128-byte image descriptor, then the planes one after the other. The first three add up to the
// 192 bytes in the size check.
TEST(NetworkBlendMessages, TheMergedBlendCarriesItsDisplayFactorsDescriptorAndPlanes) {
  SLWNetCompoundNode compound;
  compound.compound.compoundID = 9;
  SLWNetDisplayNode display;
  display.compound = &compound;
  display.displayIndex = 2;
  display.colourFactors[0] = 0.5f;
  display.factorsNormalised = 1;
  lw::SLWImage image;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "blend", 4, 2, 6, 2, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&image, &desc, 1), 1);
  ASSERT_EQ(image.planes.count, 2);
  // Marks the start of the second plane, which must turn up one plane size after byte 192.
  image.planes[1]->data[0] = 0x5a;
  // With reset the message carries factors of 1 while the flag stays as it was. The display keeps
  // its own 0.5, as the values message further down confirms.
  for (bool reset : {false, true}) {
    std::vector<uint8_t> message;
    ASSERT_EQ(PackMergedBlend(display, image, reset, &message), 1);
    ASSERT_EQ(message.size(), 192u + 2u * static_cast<size_t>(desc.BytPerBm));
    lw::SLWRemoteEntry entry;
    std::memcpy(&entry, message.data(), sizeof entry);
    EXPECT_EQ(entry.addressing, 3);
    EXPECT_EQ(entry.displayIndex, 2);
    EXPECT_EQ(entry.compoundId, 9);
    EXPECT_EQ(entry.entryIndex, -1);
    EXPECT_EQ(entry.kind, 4);
    EXPECT_EQ(entry.payloadWord, 2);
    EXPECT_EQ(entry.payloadBytes, desc.BytPerBm);
    float first = 0;
    int32_t normalised = 0;
    std::memcpy(&first, message.data() + 48, 4);
    std::memcpy(&normalised, message.data() + 60, 4);
    EXPECT_EQ(first, reset ? 1.0f : 0.5f);
    EXPECT_EQ(normalised, 1);
    EXPECT_EQ(std::memcmp(message.data() + 64, &image.desc, 128), 0);
    EXPECT_EQ(message[192 + static_cast<size_t>(desc.BytPerBm)], 0x5a) << "the second plane";
  }
  lw::SLWImage empty;
  std::vector<uint8_t> message;
  EXPECT_EQ(PackMergedBlend(display, empty, false, &message), 0);

  PackDisplayValues(display, &message);
  // The 48-byte entry plus 16 bytes of values; payloadBytes counts the values without the entry.
  ASSERT_EQ(message.size(), 64u);
  lw::SLWRemoteEntry entry;
  std::memcpy(&entry, message.data(), sizeof entry);
  EXPECT_EQ(entry.kind, 5);
  EXPECT_EQ(entry.payloadWord, 1);
  EXPECT_EQ(entry.payloadBytes, 16);
  float first = 0;
  std::memcpy(&first, message.data() + 48, 4);
  EXPECT_EQ(first, 0.5f);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
