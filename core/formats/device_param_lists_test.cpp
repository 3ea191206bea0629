/*
 * Checks the camera and display parameter lists through their public calls: storing and looking up
 * by name and resolution, writing to and reading from flat buffers, merging and copying. Small
 * builders make entries of a given size with one recognisable number, and the tests follow that
 * number to tell which entry won. The buffer tests rely on exact byte offsets, so a change to a
 * record's size or field order breaks them on purpose. Steps within a test build on the lists left
 * by the steps before, so their order matters.
 */
#include "core/formats/device_param_lists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace lw {
namespace {

// The focal length serves as a marker: size is the key under which an entry is stored, so two
// entries of equal size can be told apart only by fx.
SLWIntrinsicParameter Intrinsic(int32_t w, int32_t h, float fx) {
  SLWIntrinsicParameter e{};
  e.width = w, e.height = h, e.vFocalLength[0] = fx, e.vFocalLength[1] = fx;
  return e;
}

// InitDefault fills the whole record for the view size first. The eye distance has to be set after
// it, or the default would replace the marker.
SLWPoseRecord Pose(int32_t w, int32_t h, double eyeZ) {
  SLWPoseRecord p;
  SLWPoseRecord::InitDefault(&p, w, h);
  p.vEyePoint[2] = eyeZ;
  return p;
}

// The record is cleared as raw bytes, so fields not set below are zero and the map name has zeros
// behind its terminator.
SLWCameraSpaceConvertParam Convert(int32_t w, int32_t h) {
  SLWCameraSpaceConvertParam e;
  std::memset(&e, 0, sizeof(e));
  e.tConvert = 1, e.width = w, e.height = h, e.widthDst = 10, e.heightDst = 10;
  std::strcpy(e.szMapFile, "map.tif");
  return e;
}

// The buffer is exactly as large as GetSerializedSize reports, and the cursor must stop at its
// end, so a disagreement between the size calculation and the writer shows up here. The checks are
// EXPECT because ASSERT needs a function that returns void.
std::vector<uint8_t> Serialize(const SLWInputDeviceParamList& list) {
  std::vector<uint8_t> buffer(list.GetSerializedSize());
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(list.Serialize(&cursor, buffer.data() + buffer.size()), 1);
  EXPECT_EQ(cursor, buffer.data() + buffer.size());
  return buffer;
}

TEST(InputDeviceParamList, StoreGetAndKeys) {
  SLWInputDeviceParamList list;
  ASSERT_EQ(list.StoreIntrinsics("cam", Intrinsic(1280, 720, 1000)), 1);
  ASSERT_EQ(list.StoreIntrinsics("cam", Intrinsic(1280, 720, 1100)), 1);  // overwrites
  ASSERT_EQ(list.StoreIntrinsics("cam", Intrinsic(640, 480, 500)), 1);
  EXPECT_EQ(list.StoreIntrinsics("cam", Intrinsic(0, 480, 500)), 0);
  EXPECT_EQ(list.StoreIntrinsics("", Intrinsic(640, 480, 500)), 0);
  // Five stores leave one node with two entries: the second 1280 x 720 replaced the first, and the
  // refused calls created neither a node nor an entry.
  ASSERT_EQ(list.list.count, 1);
  EXPECT_EQ(list.list.head->intrinsics.count, 2);
  SLWIntrinsicParameter got{};
  int error = -1;
  ASSERT_EQ(list.GetIntrinsics("cam", 1280, 720, &got, &error), 1);
  EXPECT_EQ(got.vFocalLength[0], 1100.0f);
  EXPECT_EQ(list.GetIntrinsics("Cam", 1280, 720, &got, &error), 0);  // case-sensitive
  EXPECT_EQ(error, 21);
  // A size that is not positive is a bad argument (13), reported differently from a valid key that
  // is not there (21).
  EXPECT_EQ(list.GetIntrinsics("cam", 0, 720, &got, &error), 0);
  EXPECT_EQ(error, 13);

  SLWPoseRecord pose;
  // The record is filled with junk so that the zeros expected below can only come from the failed
  // lookup, which must overwrite the caller's record and not leave it as it was.
  std::memset(&pose, 0x7f, sizeof(pose));
  EXPECT_EQ(list.GetPoseRecord("nobody", 1280, 720, &pose, &error), 0);
  EXPECT_EQ(error, 21);
  EXPECT_EQ(pose.bValid, 0);
  EXPECT_EQ(pose.vEyePoint[2], 0.0);
  SLWPoseRecord invalid = Pose(1280, 720, 1);
  // The view size is the key of a pose, so a zero width makes the record impossible to store.
  invalid.vViewSize[0] = 0;
  EXPECT_EQ(list.StorePoseRecord("cam", invalid, &error), 0);
  EXPECT_EQ(error, 13);
  ASSERT_EQ(list.StorePoseRecord("cam", Pose(1280, 720, 9), &error), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(list.GetPoseRecord("cam", 1280, 720, &pose, &error), 1);
  EXPECT_EQ(pose.vEyePoint[2], 9.0);

  ASSERT_EQ(list.StoreConvertParam("other", Convert(640, 480)), 1);
  SLWCameraSpaceConvertParam convert;
  ASSERT_EQ(list.GetConvertParam("other", 640, 480, &convert), 1);
  EXPECT_EQ(list.list.tail, list.Find("other"));  // a new name goes to the tail

  DeviceNameArray names;
  ASSERT_EQ(list.ListDevices(&names, 640, 480, &error), 1);
  ASSERT_EQ(names.count, 1);  // "other" has no intrinsic model
  EXPECT_STREQ(names.data[0].text, "cam");
  // names still holds "cam" from the call before. A list without a match counts as done (1) but
  // sets error 21, and the old names must be gone.
  SLWInputDeviceParamList empty;
  ASSERT_EQ(empty.ListDevices(&names, 640, 480, &error), 1);
  EXPECT_EQ(error, 21);
  EXPECT_EQ(names.count, 0);
}

TEST(InputDeviceParamList, TransferBufferLayoutAndCuts) {
  SLWInputDeviceParamList empty;
  // An empty list is still written, as its node count alone: four zero bytes.
  std::vector<uint8_t> bytes = Serialize(empty);
  EXPECT_EQ(bytes, std::vector<uint8_t>(4, 0));

  SLWInputDeviceParamList list;
  list.StoreIntrinsics("cam", Intrinsic(1280, 720, 1000));
  list.StoreIntrinsics("cam", Intrinsic(640, 480, 500));
  int error = 0;
  list.StorePoseRecord("cam", Pose(640, 480, 3), &error);
  bytes = Serialize(list);
  // 4 for the node count, 216 for the header, 4 + 2 x 44 for the intrinsic models, 4 + 432 for the
  // pose and 4 for the zero conversion count make 752.
  ASSERT_EQ(bytes.size(), 752u);
  int32_t word;
  // The intrinsic count follows the node count and header, at offset 220. Its two entries start at
  // 224 and take 88 bytes, which puts the pose count at 312.
  std::memcpy(&word, bytes.data() + 4 + 216, 4);
  EXPECT_EQ(word, 2);
  EXPECT_EQ(std::memcmp(bytes.data() + 4 + 220, list.list.head->intrinsics.data, 88), 0);
  std::memcpy(&word, bytes.data() + 4 + 220 + 88, 4);
  EXPECT_EQ(word, 1);

  SLWInputDeviceParamList back;
  const uint8_t* cursor = bytes.data();
  ASSERT_EQ(back.Deserialize(&cursor, bytes.data() + bytes.size()), 1);
  // Comparing the bytes of a second write covers the whole content without a field-by-field
  // comparison.
  EXPECT_EQ(Serialize(back), bytes);

  // Every cut: -1 and an empty list, never a read past the cut.
  for (size_t n = 1; n < bytes.size(); ++n) {
    // Each prefix gets an allocation of its own, so a memory checker can notice a read beyond the
    // cut. With the full buffer such a read would land on valid bytes.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
    // The list is filled before each attempt, so the count of 0 below proves that a failed read
    // discards the former content as well as the partly read nodes.
    back.StoreIntrinsics("stale", Intrinsic(1, 1, 1));
    const uint8_t* c = cut.data();
    ASSERT_EQ(back.Deserialize(&c, cut.data() + cut.size()), -1) << n;
    EXPECT_EQ(back.list.count, 0) << n;
  }
  // Writing into a buffer one byte short fails.
  std::vector<uint8_t> small(751);
  uint8_t* out = small.data();
  // Too little room is a failure (-1), while a missing cursor is a refused call (0).
  EXPECT_EQ(list.Serialize(&out, small.data() + small.size()), -1);
  EXPECT_EQ(list.Serialize(nullptr, small.data()), 0);
}

TEST(InputDeviceParamList, CountsThatLie) {
  for (int32_t lie : {int32_t{0x7FFFFFFF}, int32_t{-5}}) {
    // Room for one node without entries: node count, header and three array counts, 232 bytes.
    // After the false intrinsic count only 8 bytes are left, far fewer than 2147483647 entries of
    // 44 bytes need.
    std::vector<uint8_t> bytes(4 + 216 + 4 + 4 + 4, 0);
    const int32_t one = 1;
    std::memcpy(bytes.data(), &one, 4);
    std::memcpy(bytes.data() + 4 + 216, &lie, 4);  // intrinsic count
    SLWInputDeviceParamList list;
    const uint8_t* c = bytes.data();
    const int result = list.Deserialize(&c, bytes.data() + bytes.size());
    if (lie < 0) {
      EXPECT_EQ(result, 1);  // a negative count reads no entries
      ASSERT_EQ(list.list.count, 1);
      EXPECT_EQ(list.list.head->intrinsics.count, 0);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(list.list.count, 0);
    }
  }
  // The same false count one level up: 4 bytes remain for 2147483647 nodes.
  std::vector<uint8_t> nodes(8, 0);
  const int32_t many = 0x7FFFFFFF;
  std::memcpy(nodes.data(), &many, 4);
  SLWInputDeviceParamList list;
  const uint8_t* c = nodes.data();
  EXPECT_EQ(list.Deserialize(&c, nodes.data() + nodes.size()), -1);
  EXPECT_EQ(list.list.count, 0);
}

TEST(InputDeviceParamList, MergeMovesUnmatchedAndCopyFilters) {
  SLWInputDeviceParamList source, destination;
  int error = -1;
  source.StoreIntrinsics("a", Intrinsic(640, 480, 700));
  source.StorePoseRecord("b", Pose(640, 480, 1), &error);
  // The node is built by hand because the store calls refuse an empty name. It shows that merging
  // passes over nodes without a name.
  SLWInputDeviceParam* unnamed = new SLWInputDeviceParam();
  source.list.PushBack(unnamed);
  destination.StoreIntrinsics("a", Intrinsic(640, 480, 100));
  destination.StoreIntrinsics("a", Intrinsic(800, 600, 100));
  // The address is taken before the merge, so the comparison afterwards can tell a moved node from
  // a copied one.
  SLWInputDeviceParam* b = source.Find("b");
  ASSERT_EQ(SLWInputDeviceParamList::Merge(&source, &destination, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(destination.Find("b"), b);  // moved, not copied
  EXPECT_EQ(source.Find("b"), nullptr);
  EXPECT_EQ(source.list.count, 2);  // "a" (merged) and the unnamed node stay
  SLWIntrinsicParameter got{};
  ASSERT_EQ(destination.GetIntrinsics("a", 640, 480, &got, &error), 1);
  EXPECT_EQ(got.vFocalLength[0], 700.0f);
  EXPECT_EQ(destination.Find("a")->intrinsics.count, 2);

  SLWInputDeviceParamList copy;
  ASSERT_EQ(SLWInputDeviceParamList::CopyFrom(&copy, &destination, &error), 1);
  ASSERT_EQ(copy.list.count, 1);  // "b" holds only a pose
  EXPECT_STREQ(copy.list.head->name, "a");
  EXPECT_NE(copy.list.head, destination.Find("a"));

  // Merging single nodes requires equal names. A null source is no failure: it returns 1 and only
  // the error number says that nothing was given.
  SLWInputDeviceParam other;
  std::strcpy(other.name, "x");
  EXPECT_EQ(destination.Find("a")->Merge(&other, &error), 0);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(destination.Find("a")->Merge(nullptr, &error), 1);
  EXPECT_EQ(error, 1);
}

TEST(OutputDeviceParamList, CoreNamesAndTransfer) {
  SLWOutputDeviceParamList list;
  int error = -1;
  ASSERT_EQ(list.StoreIntrinsics("D1", nullptr, Intrinsic(1920, 1080, 2000)), 1);
  ASSERT_EQ(list.StorePoseRecord("D1", "PC2", Pose(1920, 1080, 4), &error), 1);
  // The same display with and without a core name makes two separate nodes, so the pose stored for
  // PC2 is invisible to a lookup without a core name.
  ASSERT_EQ(list.list.count, 2);
  SLWPoseRecord pose;
  EXPECT_EQ(list.GetPoseRecord("D1", "", 1920, 1080, &pose, &error), 0);  // only PC2 has one
  EXPECT_EQ(error, 21);
  ASSERT_EQ(list.GetPoseRecord("D1", "PC2", 1920, 1080, &pose, &error), 1);
  SLWExternParameter ext;
  EXPECT_EQ(list.GetExternParameter("D1", "pc2", &ext, &error), 0);
  EXPECT_EQ(error, 21);

  // An empty node: 1392 bytes. With the flag only core-named nodes are written.
  SLWOutputDeviceParamList one;
  SLWExtendedParameter extended{};
  ASSERT_EQ(one.StoreExternParameter("E", nullptr, &ext, &error), 1);
  // 4 for the node count, 1380 for the header and two zero array counts of 4 each.
  EXPECT_EQ(one.GetSerializedSize(0), 1392u);
  // Only the PC2 node counts: 1388 for its header and two counts, 432 for its one pose. The
  // intrinsic model belongs to the node without a core name and is left out.
  EXPECT_EQ(list.GetSerializedSize(1), 4u + 1388 + 432);
  std::vector<uint8_t> bytes(list.GetSerializedSize(1));
  uint8_t* cursor = bytes.data();
  ASSERT_EQ(list.Serialize(&cursor, bytes.data() + bytes.size(), 1), 1);
  int32_t n;
  std::memcpy(&n, bytes.data(), 4);
  EXPECT_EQ(n, 1);
  SLWOutputDeviceParamList back;
  const uint8_t* c = bytes.data();
  ASSERT_EQ(back.Deserialize(&c, bytes.data() + bytes.size()), 1);
  ASSERT_EQ(back.list.count, 1);
  EXPECT_STREQ(back.list.head->coreName, "PC2");
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    const uint8_t* cc = bytes.data();
    ASSERT_EQ(back.Deserialize(&cc, bytes.data() + cut), -1) << cut;
    EXPECT_EQ(back.list.count, 0);
  }
  EXPECT_EQ(one.GetExtendedParameter("E", nullptr, &extended, &error), 1);

  // The node without a core name becomes D1 with PC7, so a lookup without a core name no longer
  // finds one.
  ASSERT_EQ(list.SetMissingCoreNames("PC7"), 1);
  EXPECT_EQ(list.FindDisplay("D1", nullptr), nullptr);
  EXPECT_NE(list.FindDisplay("D1", "PC7"), nullptr);
}

TEST(OutputDeviceParamList, ExternFilesMergeAndCopy) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("lw_pose_" + std::to_string(::getpid()));
  // An empty file is enough, since storing only asks whether the named file can be read.
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  SLWExternParameter ext{};
  std::snprintf(ext.strPoseFile, 260, "%s", file.c_str());
  std::snprintf(ext.strIntrinsicFile, 260, "%s", "/nonexistent/intrinsics.xml");
  SLWOutputDeviceParamList source, destination;
  int error = -1;
  ASSERT_EQ(source.StoreExternParameter("D", "PC1", &ext, &error), 1);
  EXPECT_EQ(ext.strIntrinsicFile[0], 0);  // the caller's record is blanked too
  SLWExternParameter got;
  ASSERT_EQ(source.GetExternParameter("D", "PC1", &got, &error), 1);
  EXPECT_STREQ(got.strPoseFile, file.c_str());
  EXPECT_EQ(got.strIntrinsicFile[0], 0);
  // The file is deleted before the merge, yet the merged record below still names it: readability
  // is tested when a record is stored, not when it is merged.
  std::filesystem::remove(file);

  // PC1 exists in both lists and will be merged, its 800 x 600 entry joining the 1024 x 768 one.
  // PC9 exists only in the source and will be moved.
  source.StoreIntrinsics("D", "PC1", Intrinsic(800, 600, 1));
  source.StoreIntrinsics("D", "PC9", Intrinsic(800, 600, 1));
  destination.StoreIntrinsics("D", "PC1", Intrinsic(1024, 768, 1));
  ASSERT_EQ(SLWOutputDeviceParamList::Merge(&source, &destination, &error), 1);
  ASSERT_EQ(destination.list.count, 2);  // PC9 moved over
  EXPECT_STREQ(destination.FindDisplay("D", "PC1")->externParam.strPoseFile, file.c_str());
  EXPECT_EQ(destination.FindDisplay("D", "PC1")->intrinsics.count, 2);

  SLWOutputDeviceParamList copy;
  ASSERT_EQ(SLWOutputDeviceParamList::CopyFrom(&copy, &destination, &error), 1);
  EXPECT_EQ(copy.list.count, 0);  // intrinsics but no pose
  // The pose completes PC9, which already has an intrinsic model. PC1 still lacks a pose, so the
  // copy holds one node.
  destination.StorePoseRecord("D", "PC9", Pose(800, 600, 1), &error);
  ASSERT_EQ(SLWOutputDeviceParamList::CopyFrom(&copy, &destination, &error), 1);
  ASSERT_EQ(copy.list.count, 1);
  EXPECT_STREQ(copy.list.head->coreName, "PC9");
}

}  // namespace
}  // namespace lw
