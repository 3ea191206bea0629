// The image-source data sets of the camera, the file loader and the desktop grab: catalogue
// numbers and served channels, each class's own rules for the plane (42), the descriptor (44)
// and the plane selection (45), the status record, the control words and what halting and
// releasing keep.
#include "core/imaging/records/image_source_data_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/channel_table_test_support.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_slot_channels.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing_support::ScopedAllocationFailure;
using testing::DataSetTest;
using testing::TestAgent;

// The agents are declared before the data sets, so they are built first and destroyed last, and a
// set never outlives its owner. The second agent stands for any writer that does not own the sets.
class ImageSourceTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("IA_SOURCE");
  std::unique_ptr<TestAgent> other = MakeAgent("PA_STEP");
  std::unique_ptr<CLWDS_DSHCamera> camera = MakeDataSet<CLWDS_DSHCamera>(owner.get(), "IA_CAM");
  std::unique_ptr<CLWDS_FileLoader> loader = MakeDataSet<CLWDS_FileLoader>(owner.get(), "IA_FILE");
  std::unique_ptr<CLWDS_ImgDesktopGrab> grab =
      MakeDataSet<CLWDS_ImgDesktopGrab>(owner.get(), "IA_GRAB");
};

// One byte per pixel, so the 8 by 4 images used below have planes of 32 bytes in 4 rows, which is
// what a separate plane must match to be copied in.
lw::SLWImageDesc GreyDesc(int32_t width, int32_t height, int32_t planes) {
  lw::SLWImageDesc desc;
  EXPECT_EQ(lw::SLWImageDesc::Set(&desc, "frame", width, height, lw::LW_PF_GREY8, planes, 77, 0, 0),
            1);
  return desc;
}

// A separate plane of the given size filled with value.
struct Plane {
  lw::SLWImageBuffer buffer;
  // The state is set to 1 to mark the plane as filled; the ready word of the image state depends
  // on it after a copy.
  Plane(uint32_t size, int32_t rows, uint8_t value) {
    EXPECT_EQ(lw::SLWImageBuffer::Alloc(&buffer, size, rows, 1), 1);
    std::memset(buffer.data, value, size);
    buffer.state = 1;
  }
  // The buffer was allocated by hand, so it is freed here even when an assertion ends the test
  // early.
  ~Plane() { lw::SLWImageBuffer::Free(&buffer); }
};

lw::SLWImageSlotState State(CLWDataSet* dataSet) {
  lw::SLWImageSlotState state;
  // The channel cannot give a plane count of -7, so a read that left the record alone would show
  // up in the checks on the count.
  state.planeCount = -7;
  EXPECT_EQ(dataSet->ReadChannel(kChannelImageState, &state, nullptr), 1);
  return state;
}

int32_t CurrentIndex(CLWDS_DSHCamera* camera) {
  // The index channel gives -1 or a plane number, so -7 can only mean that nothing was written.
  int32_t index = -7;
  EXPECT_EQ(camera->ReadChannel(kChannelImagePlaneIndex, &index, nullptr), 1);
  return index;
}

TEST_F(ImageSourceTest, EachClassHasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  testing::ExpectCatalogueClassServing(camera.get(), "CLWDS_DSHCamera",
                                       {35, 36, 41, 42, 43, 44, 45, 125, 127}, owner.get());
  testing::ExpectCatalogueClassServing(loader.get(), "CLWDS_FileLoader", {35, 41, 42, 44, 117},
                                       owner.get());
  testing::ExpectCatalogueClassServing(grab.get(), "CLWDS_ImgDesktopGrab",
                                       {35, 36, 41, 42, 44, 117}, owner.get());
  // The read-only channels refuse writes; a read without destination: -1, the camera's 0.
  int32_t word = 0;
  for (CLWDataSet* dataSet :
       {static_cast<CLWDataSet*>(camera.get()), static_cast<CLWDataSet*>(loader.get()),
        static_cast<CLWDataSet*>(grab.get())}) {
    EXPECT_EQ(dataSet->WriteChannel(kChannelImageState, &word, owner.get()), -1);
    EXPECT_EQ(dataSet->WriteChannel(kChannelImageAddress, &word, owner.get()), -1);
    // The camera first checks that it serves the channel and then answers 0 for the missing
    // destination; the shared read of the other two refuses it at once with -1.
    const int expected = dataSet == camera.get() ? 0 : -1;
    // These are the four channels that all three classes serve for reading.
    for (LWDataSetChannel channel : {35u, 41u, 42u, 44u}) {
      EXPECT_EQ(dataSet->ReadChannel(channel, nullptr, owner.get()), expected) << channel;
    }
  }
  EXPECT_EQ(camera->WriteChannel(kChannelImagePlaneSlot, &word, owner.get()), -1);
  EXPECT_EQ(grab->ReadChannel(kChannelCaptureRequest, nullptr, owner.get()), -1);
  EXPECT_EQ(camera->ReadChannel(kChannelCaptureRequest, nullptr, owner.get()), 0);
}

TEST_F(ImageSourceTest, CameraSelectsPlanesWithinItsCountOnly) {
  const lw::SLWImageDesc desc = GreyDesc(8, 4, 2);
  ASSERT_EQ(camera->WriteChannel(kChannelImageDescriptor, &desc, owner.get()), 1);
  // Plane 1, the last of the two, is the starting point for the table below. The agent that does
  // not own the camera may select it.
  const int32_t one = 1;
  ASSERT_EQ(camera->WriteChannel(kChannelImagePlaneIndex, &one, other.get()), 1);
  struct Case {
    // False stands for a write without data, which asks for the next plane; the index is then
    // ignored.
    bool withSource;
    int32_t index;
    int result;
    // The plane expected to be current after the write, whether it was accepted or refused.
    int32_t current;
  };
  // The order matters, as each case starts from the plane the previous one left. From plane 1 of
  // two, 3 and 2 are refused, and so is the next plane, which would be 2. Then 0 is selected, a
  // write without data moves on to 1, -5 clears the selection to -1, and the next plane after -1
  // is 0.
  for (const Case& c :
       {Case{true, 3, 0, 1}, Case{true, 2, 0, 1}, Case{false, 0, 0, 1}, Case{true, 0, 1, 0},
        Case{false, 0, 1, 1}, Case{true, -5, 1, -1}, Case{false, 0, 1, 0}}) {
    const int result = camera->WriteChannel(kChannelImagePlaneIndex,
                                            c.withSource ? &c.index : nullptr, other.get());
    EXPECT_EQ(result, c.result) << c.withSource << " " << c.index;
    EXPECT_EQ(CurrentIndex(camera.get()), c.current) << c.withSource << " " << c.index;
  }
}

TEST_F(ImageSourceTest, CameraPlaneIsWrittenByItsOwnerIntoACompatibleCurrentPlane) {
  const lw::SLWImageDesc desc = GreyDesc(8, 4, 2);
  // The answer 0 alone could also mean a bad descriptor, so the plane count is checked to show
  // that the image was not touched; the same descriptor succeeds for the owner.
  EXPECT_EQ(camera->WriteChannel(kChannelImageDescriptor, &desc, other.get()), 0);
  EXPECT_EQ(camera->image.planes.count, 0);
  ASSERT_EQ(camera->WriteChannel(kChannelImageDescriptor, &desc, owner.get()), 1);
  ASSERT_EQ(camera->image.planes.count, 2);
  // Laying out an image selects no plane, so one has to be chosen before a frame can be written.
  const int32_t zero = 0;
  ASSERT_EQ(camera->WriteChannel(kChannelImagePlaneIndex, &zero, owner.get()), 1);

  Plane frame(32, 4, 0xAB);
  // The frame fits and a plane is current, so only the wrong writer can be the reason for the 0.
  EXPECT_EQ(camera->WriteChannel(kChannelImagePlane, &frame.buffer, other.get()), 0);
  EXPECT_EQ(camera->WriteChannel(kChannelImagePlane, &frame.buffer, owner.get()), 1);
  lw::SLWImageBuffer* current = nullptr;
  EXPECT_EQ(camera->ReadChannel(kChannelImagePlane, &current, other.get()), 1);
  // The channel gives the address of the plane inside the image, so the bytes checked next are the
  // camera's own and not those of the frame.
  ASSERT_EQ(current, camera->image.planes.data[0]);
  EXPECT_EQ(current->data[31], 0xAB);
  EXPECT_EQ(camera->WriteChannel(kChannelImagePlane, current, owner.get()), 1);  // itself
  lw::SLWImageBuffer** slot = nullptr;
  EXPECT_EQ(camera->ReadChannel(kChannelImagePlaneSlot, &slot, other.get()), 1);
  // The slot is the array element holding the plane pointer, not the plane itself.
  EXPECT_EQ(slot, &camera->image.planes.data[0]);

  // Each of the two planes differs from the 32 bytes in 4 rows in one figure only, so size and
  // rows are shown to be compared separately.
  Plane wrongSize(64, 4, 0x11);
  Plane wrongRows(32, 8, 0x11);
  EXPECT_EQ(camera->WriteChannel(kChannelImagePlane, &wrongSize.buffer, owner.get()), -1);
  EXPECT_EQ(camera->WriteChannel(kChannelImagePlane, &wrongRows.buffer, owner.get()), -1);
  EXPECT_EQ(camera->WriteChannel(kChannelImagePlane, nullptr, owner.get()), -1);
  // None of the three refused writes may have changed the pixels of the current plane.
  EXPECT_EQ(current->data[0], 0xAB);

  const int32_t none = -1;
  ASSERT_EQ(camera->WriteChannel(kChannelImagePlaneIndex, &none, owner.get()), 1);
  EXPECT_EQ(camera->WriteChannel(kChannelImagePlane, &frame.buffer, owner.get()), -1);
  // The slot still holds the address from the earlier read, so the null checked next must have
  // been written by this one.
  EXPECT_EQ(camera->ReadChannel(kChannelImagePlaneSlot, &slot, other.get()), 1);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(ImageSourceTest, CameraDescriptorZeroFillsThePlanesAndReadsBack) {
  const lw::SLWImageDesc desc = GreyDesc(16, 2, 1);
  ASSERT_EQ(camera->WriteChannel(kChannelImageDescriptor, &desc, owner.get()), 1);
  lw::SLWImageBuffer* plane = camera->image.planes.data[0];
  // The pixels are made non-zero so that the zeros found afterwards can only come from writing the
  // descriptor again, even though its layout is the same.
  std::memset(plane->data, 0x7F, plane->size);
  ASSERT_EQ(camera->WriteChannel(kChannelImageDescriptor, &desc, owner.get()), 1);
  for (uint32_t i = 0; i < plane->size; ++i) ASSERT_EQ(camera->image.planes.data[0]->data[i], 0);

  lw::SLWImageDesc copy;
  EXPECT_EQ(camera->ReadChannel(kChannelImageDescriptor, &copy, other.get()), 1);
  EXPECT_EQ(std::memcmp(&copy, &camera->image.desc, sizeof(copy)), 0);
  lw::SLWImage* image = nullptr;
  EXPECT_EQ(camera->ReadChannel(kChannelImageAddress, &image, other.get()), 1);
  EXPECT_EQ(image, &camera->image);

  lw::SLWImageDesc invalid = desc;
  invalid.Width = -3;
  // An invalid descriptor is refused before the old layout is given up, so the width stays 16;
  // only the write without data below empties the image.
  EXPECT_EQ(camera->WriteChannel(kChannelImageDescriptor, &invalid, owner.get()), 0);
  EXPECT_EQ(camera->image.desc.Width, 16);
  EXPECT_EQ(camera->WriteChannel(kChannelImageDescriptor, nullptr, owner.get()), 1);
  EXPECT_EQ(camera->image.planes.count, 0);
}

TEST_F(ImageSourceTest, LoaderAndGrabCopyOnlyCompatiblePlanesAndClearWithoutSource) {
  // Both classes pass these channels to the same shared functions, so they must follow the same
  // rules.
  for (CLWDataSet* dataSet :
       {static_cast<CLWDataSet*>(loader.get()), static_cast<CLWDataSet*>(grab.get())}) {
    lw::SLWImage& image = dataSet == loader.get() ? loader->image : grab->image;
    lw::SLWImageBuffer* first = nullptr;
    EXPECT_EQ(dataSet->ReadChannel(kChannelImagePlane, &first, other.get()), 1);
    EXPECT_EQ(first, nullptr);  // no plane yet
    // Without a current plane there is nothing to clear, which gives -1 and not 0.
    EXPECT_EQ(dataSet->WriteChannel(kChannelImagePlane, nullptr, other.get()), -1);

    const lw::SLWImageDesc desc = GreyDesc(8, 4, 1);
    ASSERT_EQ(dataSet->WriteChannel(kChannelImageDescriptor, &desc, other.get()), 1);  // anyone
    // The plane is selected directly on the image because neither class serves the index channel.
    ASSERT_EQ(lw::SLWImage::SelectPlane(&image, 0), 1);
    Plane frame(32, 4, 0x42);
    EXPECT_EQ(dataSet->WriteChannel(kChannelImagePlane, &frame.buffer, other.get()), 1);
    EXPECT_EQ(State(dataSet).ready, 1);
    EXPECT_EQ(State(dataSet).planeCount, 1);

    // The size is the same 32 bytes but in 2 rows instead of 4, and the rows alone make it
    // incompatible. The answer here is 0 where the camera gives -1.
    Plane other32(32, 2, 0x55);
    EXPECT_EQ(dataSet->WriteChannel(kChannelImagePlane, &other32.buffer, owner.get()), 0);
    EXPECT_EQ(image.planes.data[0]->data[0], 0x42);  // left as it was
    // The current plane handed back to its own image is accepted without a copy.
    EXPECT_EQ(dataSet->WriteChannel(kChannelImagePlane, image.planes.data[0], owner.get()), 1);
    EXPECT_EQ(dataSet->ReadChannel(kChannelImagePlane, &first, other.get()), 1);
    EXPECT_EQ(first, image.planes.data[0]);

    // Clearing the current plane: not ready any more.
    EXPECT_EQ(dataSet->WriteChannel(kChannelImagePlane, nullptr, owner.get()), 1);
    EXPECT_EQ(image.planes.data[0]->data[0], 0);
    EXPECT_EQ(State(dataSet).ready, 0);

    // No current plane.
    image.currentPlane = -1;
    // The frame fits the layout, so the 0 comes from the missing selection alone; clearing in the
    // same situation gives -1.
    EXPECT_EQ(dataSet->WriteChannel(kChannelImagePlane, &frame.buffer, owner.get()), 0);
    EXPECT_EQ(dataSet->WriteChannel(kChannelImagePlane, nullptr, owner.get()), -1);
  }
}

TEST_F(ImageSourceTest, StatusResetsACurrentIndexBeyondThePlanes) {
  const lw::SLWImageDesc desc = GreyDesc(8, 4, 2);
  ASSERT_EQ(camera->WriteChannel(kChannelImageDescriptor, &desc, owner.get()), 1);
  // The index and the plane's state are set directly on the image, which makes plane 1 count as
  // filled without copying a frame.
  camera->image.currentPlane = 1;
  camera->image.planes.data[1]->state = 1;
  EXPECT_EQ(State(camera.get()).ready, 1);
  EXPECT_EQ(State(camera.get()).planeCount, 2);
  // The index channel would refuse 5 for two planes, so this stale value can only be set up on the
  // member itself.
  camera->image.currentPlane = 5;
  const lw::SLWImageSlotState state = State(camera.get());
  EXPECT_EQ(state.ready, 0);
  EXPECT_EQ(state.reserved0, 0);
  EXPECT_EQ(state.reserved2, 0);
  // Reading the state changes the image: the index out of range is reset as part of the read and
  // stays at -1.
  EXPECT_EQ(camera->image.currentPlane, -1);
}

TEST_F(ImageSourceTest, ControlWordsAndCaptureRequestsKeepTheirDefaults) {
  lw::SLWCaptureRequest request;
  // Two separate fields are set, so that both can be found again in the copy read back.
  request.iWords[1] = 9;
  request.bCapture = 1;
  // The file loader is left out because it does not serve the capture request channel.
  for (CLWDataSet* dataSet :
       {static_cast<CLWDataSet*>(camera.get()), static_cast<CLWDataSet*>(grab.get())}) {
    EXPECT_EQ(dataSet->WriteChannel(kChannelCaptureRequest, &request, other.get()), 1);
    lw::SLWCaptureRequest copy;
    EXPECT_EQ(dataSet->ReadChannel(kChannelCaptureRequest, &copy, owner.get()), 1);
    EXPECT_EQ(copy.iWords[1], 9);
    EXPECT_EQ(copy.bCapture, 1);
    EXPECT_EQ(dataSet->WriteChannel(kChannelCaptureRequest, nullptr, other.get()), 1);
    // The copy still has bCapture 1 from the previous read, so the 0 shows that the request was
    // cleared in the set and read back.
    EXPECT_EQ(dataSet->ReadChannel(kChannelCaptureRequest, &copy, owner.get()), 1);
    EXPECT_EQ(copy.bCapture, 0);
  }
  for (LWDataSetChannel channel : {kChannelCameraWordA, kChannelCameraWordB}) {
    // Zero differs from the default of -1, so the first check proves that the read filled the
    // word.
    int32_t word = 0;
    EXPECT_EQ(camera->ReadChannel(channel, &word, other.get()), 1);
    EXPECT_EQ(word, -1) << channel;
    const int32_t value = 12;
    EXPECT_EQ(camera->WriteChannel(channel, &value, other.get()), 1);
    EXPECT_EQ(camera->ReadChannel(channel, &word, other.get()), 1);
    EXPECT_EQ(word, 12);
    // Without data a camera word goes back to -1, unlike the status word of the other two classes,
    // which goes to 0.
    EXPECT_EQ(camera->WriteChannel(channel, nullptr, other.get()), 1);
    EXPECT_EQ(camera->ReadChannel(channel, &word, other.get()), 1);
    EXPECT_EQ(word, -1);
  }
  for (CLWDataSet* dataSet :
       {static_cast<CLWDataSet*>(loader.get()), static_cast<CLWDataSet*>(grab.get())}) {
    const int32_t value = 3;
    EXPECT_EQ(dataSet->WriteChannel(kChannelStatus, &value, other.get()), 1);  // no owner rule
    int32_t word = 0;
    EXPECT_EQ(dataSet->ReadChannel(kChannelStatus, &word, other.get()), 1);
    EXPECT_EQ(word, 3);
    EXPECT_EQ(dataSet->WriteChannel(kChannelStatus, nullptr, other.get()), 1);
    EXPECT_EQ(dataSet->ReadChannel(kChannelStatus, &word, other.get()), 1);
    EXPECT_EQ(word, 0);
  }
}

TEST_F(ImageSourceTest, HaltAndReleaseKeepOrClearAsEachClassDoes) {
  const lw::SLWImageDesc desc = GreyDesc(8, 4, 1);
  lw::SLWCaptureRequest request;
  request.bCapture = 1;
  const int32_t value = 5;
  ASSERT_EQ(camera->WriteChannel(kChannelImageDescriptor, &desc, owner.get()), 1);
  camera->WriteChannel(kChannelCaptureRequest, &request, owner.get());
  camera->WriteChannel(kChannelCameraWordA, &value, owner.get());
  // The camera has no halt handling of its own, so image, request and words must all come through
  // unchanged.
  EXPECT_EQ(camera->OnHalt(0), 1);
  EXPECT_EQ(camera->image.planes.count, 1);
  EXPECT_EQ(camera->captureRequest.bCapture, 1);
  EXPECT_EQ(camera->iWordA, 5);
  EXPECT_EQ(camera->OnRelease(), 1);
  EXPECT_EQ(camera->image.planes.count, 0);
  EXPECT_EQ(camera->image.desc.Width, 0);
  EXPECT_EQ(camera->image.currentPlane, -1);
  EXPECT_EQ(camera->captureRequest.bCapture, 0);
  // This word was set to 5 above, so it shows a real reset; the other word was never written and
  // must merely still be -1.
  EXPECT_EQ(camera->iWordA, -1);
  EXPECT_EQ(camera->iWordB, -1);

  for (CLWDataSet* dataSet :
       {static_cast<CLWDataSet*>(loader.get()), static_cast<CLWDataSet*>(grab.get())}) {
    lw::SLWImage& image = dataSet == loader.get() ? loader->image : grab->image;
    ASSERT_EQ(dataSet->WriteChannel(kChannelImageDescriptor, &desc, owner.get()), 1);
    dataSet->WriteChannel(kChannelStatus, &value, owner.get());
    EXPECT_EQ(dataSet->OnHalt(0), 1);
    // A start value other than 0 makes sure that the 0 checked next was written by the read.
    int32_t word = -1;
    dataSet->ReadChannel(kChannelStatus, &word, owner.get());
    EXPECT_EQ(word, 0);
    EXPECT_EQ(image.planes.count, 1);
    // The halt has already cleared the word, so it is set again to let the release show that it
    // clears the word as well.
    dataSet->WriteChannel(kChannelStatus, &value, owner.get());
    EXPECT_EQ(dataSet->OnRelease(), 1);
    dataSet->ReadChannel(kChannelStatus, &word, owner.get());
    EXPECT_EQ(word, 0);
    EXPECT_EQ(image.planes.count, 0);
    EXPECT_EQ(image.desc.Width, 0);
  }
  // The request is checked for the grab alone, since the loader holds none.
  grab->WriteChannel(kChannelCaptureRequest, &request, owner.get());
  grab->OnRelease();
  EXPECT_EQ(grab->captureRequest.bCapture, 0);
}

TEST_F(ImageSourceTest, ACopyThatRunsOutOfMemoryIsReported) {
  // The loader is given a plane first, so that the check at the end can show what a failed layout
  // does to an image already in use.
  const lw::SLWImageDesc small = GreyDesc(8, 4, 1);
  ASSERT_EQ(loader->WriteChannel(kChannelImageDescriptor, &small, owner.get()), 1);
  const lw::SLWImageDesc large = GreyDesc(256, 256, 3);
  {
    // The failure is confined to this block, so the checks and the clean-up after it run with
    // normal allocation.
    ScopedAllocationFailure failing;
    EXPECT_EQ(loader->WriteChannel(kChannelImageDescriptor, &large, owner.get()), 0);
    // The camera takes another path than the loader, through WriteImageSlot, and must also turn
    // the exception into 0.
    EXPECT_EQ(camera->WriteChannel(kChannelImageDescriptor, &large, owner.get()), 0);
  }
  // The small plane is gone as well: running out of memory leaves an empty image and not the
  // former one.
  EXPECT_EQ(loader->image.planes.count, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
