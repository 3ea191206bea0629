// Device records and device lists from a remote core merged into the front-end object's lists.
#include <gtest/gtest.h>

#include <cstring>

#include "core/api/startup/frontend_object.h"

namespace lw {
namespace {

// The path is copied over the record's first bytes and the rest stays zero, so the pose file name
// has to be what the record starts with. PoseFileOf reads the same bytes back from a stored node,
// which keeps both helpers free of field names.
SLWExternParameter Record(const char* poseFile) {
  SLWExternParameter r{};
  std::strcpy(reinterpret_cast<char*>(&r), poseFile);
  return r;
}

const char* PoseFileOf(const SLWOutputDeviceParam* node) {
  return reinterpret_cast<const char*>(&node->externParam);
}

// Null and "" as second key address the same entry: the third call turns "/a.xml" into "/c.xml"
// instead of adding a node, so three stores leave two entries.
TEST(DeviceMergesTest, SetDeviceRecordFindsByNameAndSecondKeyOrAppends) {
  SLWFrontendObject f;
  int err = -1;
  ASSERT_EQ(f.SetDeviceRecord("D1", nullptr, Record("/a.xml"), &err, 1000), 1);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(f.SetDeviceRecord("D1", "core B", Record("/b.xml"), &err, 1000), 1);
  ASSERT_EQ(f.SetDeviceRecord("D1", "", Record("/c.xml"), &err, 1000), 1);
  ASSERT_EQ(f.outputDevices.list.Count(), 2);
  EXPECT_STREQ(PoseFileOf(f.outputDevices.FindDisplay("D1", nullptr)), "/c.xml");
  const SLWOutputDeviceParam* remote = f.outputDevices.FindDisplay("D1", "core B");
  ASSERT_NE(remote, nullptr);
  // A remote core's file names are kept as sent: they name files of that core.
  EXPECT_STREQ(PoseFileOf(remote), "/b.xml");

  // A name that is empty or null is a bad request (13) and must not create an entry.
  EXPECT_EQ(f.SetDeviceRecord("", nullptr, Record("/d.xml"), &err, 1000), kStatusFailed);
  EXPECT_EQ(err, 13);
  EXPECT_EQ(f.SetDeviceRecord(nullptr, nullptr, Record("/d.xml"), &err, 1000), kStatusFailed);
  // Any call on an object that is not initialised reports 12. The flag goes back to 1 so that the
  // object is torn down in its normal state.
  f.initialised = 0;
  EXPECT_EQ(f.SetDeviceRecord("D2", nullptr, Record("/d.xml"), &err, 1000), kStatusFailed);
  EXPECT_EQ(err, 12);
  f.initialised = 1;
}

TEST(DeviceMergesTest, ListsMergeMatchingEntriesAndMoveTheOthers) {
  SLWFrontendObject f;
  SLWIntrinsicParameter k{1920, 1080, {1000.0f, 1001.0f}, {960.0f, 540.0f}, {0.1f, 0, 0}, {0, 0}};
  ASSERT_EQ(f.inputDevices.StoreIntrinsics("CamA", k), 1);
  SLWInputDeviceParamList cameras;
  // k2 keeps CamA's name and 1920 x 1080, so its focal length of 2000 has to replace the stored
  // 1000. With the width changed to 640 it then serves for CamB, which the front end does not know
  // yet.
  SLWIntrinsicParameter k2 = k;
  k2.vFocalLength[0] = 2000.0f;
  ASSERT_EQ(cameras.StoreIntrinsics("CamA", k2), 1);
  k2.width = 640;
  ASSERT_EQ(cameras.StoreIntrinsics("CamB", k2), 1);
  int err = -1;
  ASSERT_EQ(f.MergeIntrinsicList(&cameras, &err, 1000), 1);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(f.inputDevices.list.Count(), 2);
  SLWIntrinsicParameter out{};
  ASSERT_EQ(f.inputDevices.GetIntrinsics("CamA", 1920, 1080, &out, &err), 1);
  EXPECT_EQ(out.vFocalLength[0], 2000.0f);
  ASSERT_EQ(f.inputDevices.GetIntrinsics("CamB", 640, 1080, &out, &err), 1);

  // D1 of core B has no counterpart in the front end, so its node changes lists and the source
  // ends up empty.
  SLWOutputDeviceParamList displays;
  ASSERT_EQ(displays.StoreIntrinsics("D1", "core B", k), 1);
  ASSERT_EQ(f.MergeDeviceList(&displays, &err, 1000), 1);
  ASSERT_NE(f.outputDevices.FindDisplay("D1", "core B"), nullptr);
  EXPECT_EQ(displays.list.Count(), 0);  // moved over

  f.initialised = 0;
  EXPECT_EQ(f.MergeDeviceList(&displays, &err, 1000), kStatusFailed);
  EXPECT_EQ(err, 12);
  f.initialised = 1;
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

TEST(SerializeDeviceListTest, AppendsEitherListInItsTransferForm) {
  SLWFrontendObject f;
  SLWIntrinsicParameter k{640, 480, {600, 600}, {320, 240}, {0, 0, 0}, {0, 0}};
  ASSERT_EQ(f.inputDevices.StoreIntrinsics("CamA", k), 1);
  ASSERT_EQ(f.outputDevices.StoreIntrinsics("D1", "core B", k), 1);
  // The 0xAB byte stands for data already in the block; serializing must leave it at index 0.
  SLWArray<uint8_t> block;
  block.Init();
  ASSERT_EQ(block.PushBack(0xAB), 1);
  int err = -1;
  ASSERT_EQ(f.SerializeDeviceList(2, &block, &err, 1000), 1);
  EXPECT_EQ(err, 0);
  // This count is where the camera part ends and the display part begins, and it serves as the end
  // limit of the first Deserialize.
  const int32_t afterCameras = block.Count();
  ASSERT_EQ(f.SerializeDeviceList(0, &block, &err, 1000), 1);
  EXPECT_EQ(block.data[0], 0xAB);  // appended behind what the block held

  SLWInputDeviceParamList cameras;
  // The cursor starts behind the marker byte and is moved on by each Deserialize, so the display
  // list is read from where the camera list stopped. Ending exactly at the block's end shows that
  // no byte is left over.
  const uint8_t* cursor = block.data + 1;
  ASSERT_EQ(cameras.Deserialize(&cursor, block.data + afterCameras), 1);
  ASSERT_NE(cameras.Find("CamA"), nullptr);
  SLWOutputDeviceParamList displays;
  ASSERT_EQ(displays.Deserialize(&cursor, block.data + block.Count()), 1);
  EXPECT_NE(displays.FindDisplay("D1", "core B"), nullptr);
  EXPECT_EQ(cursor, block.data + block.Count());

  // Kind 1 is neither the display list (0) nor the camera list (2). The refused calls must not
  // leave a partial list in the block.
  const int32_t before = block.Count();
  EXPECT_EQ(f.SerializeDeviceList(1, &block, &err, 1000), kStatusFailed);
  EXPECT_EQ(err, 13);
  EXPECT_EQ(f.SerializeDeviceList(2, nullptr, &err, 1000), kStatusFailed);
  EXPECT_EQ(block.Count(), before);
}

}  // namespace
}  // namespace lw
