/*
 * Tests how members of a GUI interaction are built from a data set and later refreshed. A fake
 * source hands out bytes or records that the test has put under a channel number; a request names
 * that source, a channel and a control type per entry. The tests then either build a whole
 * interaction through BuildMembers, which needs the source in the registry, or fill one member
 * with InitMemberFromEntry, and check the raw init and work buffers. For updates the source is
 * changed after the first fill and UpdateMemberFromChannel runs on the same member. Standalone
 * members are freed by the test that made them, the shared array by TearDown.
 */
#include "core/api/requests/gui_relay_members.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "core/agents/agent_status.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/formats/file_lists.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/gui_converters.h"
#include "core/runtime/records/step_tree.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SLWUMA_GUICtrlData;
using testing::DataSetTest;

// A source whose channels the test fills: each channel copies its bytes into the destination.
class SourceDataSet : public CLWDataSet {
 public:
  // Raw bytes by channel number. For channels that deliver a pointer the bytes are the pointer
  // itself, so the object behind it must live as long as the channel is read.
  std::map<uint32_t, std::vector<uint8_t>> channels;
  // List channels, handing out copies of their records in the array type of the data sets.
  std::map<uint32_t, std::function<int(void*)>> lists;
  std::vector<uint32_t> reads;

  // The bytes are captured by value, so the caller's vector may go away. They must be a whole
  // number of records: the array is sized in records, but the copy takes the full byte size. With
  // no bytes the array is resized to 0 and the copy is skipped.
  template <typename Array>
  void SetList(uint32_t channel, const std::vector<uint8_t>& bytes) {
    lists[channel] = [bytes](void* destination) {
      auto* array = static_cast<Array*>(destination);
      const auto n = static_cast<int32_t>(bytes.size() / sizeof(*array->data));
      if (array->Resize(n) != 1) return -1;
      if (n > 0) std::memcpy(static_cast<void*>(array->data), bytes.data(), bytes.size());
      return 1;
    };
  }
  // Picks the array type the reader of that channel passes as destination, because the stored
  // function casts an untyped pointer to it. Channels other than 8 and 10 are treated as device
  // info lists.
  void SetList(uint32_t channel, const std::vector<uint8_t>& bytes) {
    if (channel == 8) return SetList<lw::SLWSessionOutputArray>(channel, bytes);
    if (channel == 10) return SetList<lw::SLWSessionDeviceArray>(channel, bytes);
    SetList<SLWDeviceInfoArray>(channel, bytes);
  }

  // Takes a snapshot of the value's bytes, so a later change to the variable needs another Set. If
  // T is a pointer only the address is copied, and changes to the object behind it show at the
  // next read.
  template <typename T>
  void Set(uint32_t channel, const T& value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    channels[channel] = bytes;
  }
  // Succeeds only for a channel the test has filled. The stored size is copied without asking the
  // destination for its own, so a test must Set exactly the type that the conversion reads from
  // this channel.
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) override {
    reads.push_back(channel);
    // A list entry wins over raw bytes set for the same channel.
    if (const auto list = lists.find(channel); list != lists.end()) {
      return destination != nullptr ? list->second(destination) : -1;
    }
    const auto found = channels.find(channel);
    if (found == channels.end() || destination == nullptr) return -1;
    std::memcpy(destination, found->second.data(), found->second.size());
    return 1;
  }
  int WriteChannel(LWDataSetChannel, const void*, CLWAgent*) override { return -1; }
};

// The index counts 4-byte words, not bytes: the word at byte 288 is index 288 / 4 = 72. The copy
// avoids reading a byte buffer through an int pointer.
int32_t InitWord(const SLWUMA_GUICtrlData& member, int index) {
  int32_t value = 0;
  std::memcpy(&value, member.initBuffer + index * 4, 4);
  return value;
}

// The order of the fields matters: the source is made with the relay, so the relay has to be
// constructed first, and it is destroyed after the source.
class GuiRelayMembersTest : public DataSetTest {
 protected:
  std::unique_ptr<testing::TestAgent> relay = MakeAgent("relay");
  std::unique_ptr<SourceDataSet> source = MakeDataSet<SourceDataSet>(relay.get(), "source");
  SLWMemberBuildContext context;
  GUICtrlDataArray members;

  void SetUp() override {
    // Sources are read only while the registry holds them.
    ASSERT_EQ(core.dataSetRegistry.Add(source.get(), testing::kTestTimeout, nullptr), 1);
    context.reader = relay.get();
    members.Init();
  }
  // Runs before the fixture's fields are destroyed, so the source leaves the registry while it
  // still exists. The result of the removal is not checked, because a test may have removed the
  // source itself.
  void TearDown() override {
    FreeGUICtrlDataArray(&members);
    core.dataSetRegistry.RemoveByName("source", nullptr, testing::kTestTimeout, nullptr);
  }

  // A request of type with one entry per control type, all reading channel of the source.
  std::unique_ptr<SLWGuiDataRequest> Request(int32_t type, std::vector<int32_t> ctrlTypes,
                                             uint32_t channel = 197) {
    auto request = std::make_unique<SLWGuiDataRequest>();
    request->tInteraction = type;
    // Entries keep the order of ctrlTypes, so a test can address an entry by its position in that
    // list.
    for (int32_t ctrl : ctrlTypes) {
      SLWGuiDataEntry entry;
      entry.tCtrl = ctrl;
      entry.pSource = source.get();
      entry.iChannel = channel;
      request->vEntries.PushBack(entry);
    }
    return request;
  }
};

// The source has no bytes for channel 197, the default of Request, so these members are built
// without a value from it. That leaves the interaction type, the number of entries and the control
// types as the only inputs under test.
TEST_F(GuiRelayMembersTest, MemberCountsAndModeWordsFollowTheInteractionType) {
  struct Case {
    int32_t type;
    std::vector<int32_t> ctrl;
    int result;
    int32_t count;                                   // members made
    int32_t built;                                   // members with a type
    std::vector<std::pair<int32_t, int32_t>> init0;  // member, init word 0
  };
  // Type 14 shows how the entry count decides: four entries give four members, five or one give a
  // single member. The expected init word 0 is the mode word; in type 0 it is 0 for members 0 and
  // 1 but 1 for member 2. The last case fails at its third entry: three members exist by then, and
  // the two already built stay in the array.
  const std::vector<Case> cases = {
      {14, {5, 11, 12, 5}, 1, 4, 4, {{0, 1}}},
      {14, {5, 11, 12, 5, 5}, 1, 1, 1, {{0, 1}}},
      {14, {5}, 1, 1, 1, {{0, 1}}},
      {0, {5, 5, 5, 5, 5, 5, 5}, 1, 7, 7, {{0, 0}, {1, 0}, {2, 1}}},
      {0, {5, 5, 5, 5, 5, 5, 5, 28}, 1, 8, 8, {{2, 1}}},
      {12, {5, 5, 5, 5, 5}, 1, 5, 5, {{1, 0}, {2, 0}}},
      {20, {5, 5, 5, 5, 5, 5}, 1, 6, 6, {{1, 1}, {5, 1}}},
      {23, {5, 5, 5}, 1, 3, 3, {{0, 1}, {2, 1}}},
      {1, {5, 5, 5, 5, 5, 6}, 1, 6, 6, {{1, 1}, {5, 1}}},
      {1, {5, 5, 5, 5, 5, 18}, 1, 6, 6, {{1, 1}}},
      {7, {5}, 0, 0, 0, {}},
      {44, {5}, 0, 0, 0, {}},
      {26, {}, -1, 0, 0, {}},
      {2, {5, 5}, -1, 3, 2, {}},  // entry 2 missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto request = Request(c.type, c.ctrl);
    ASSERT_EQ(BuildMembers(&context, *request, &members), c.result);
    // Types without a build are checked by their result alone; the zero counts in their table rows
    // are not compared.
    if (c.result == 0) continue;
    EXPECT_EQ(members.count, c.count);
    // A member can have a place in the array without having been filled; its type is then 0, which
    // is why count and built are compared separately.
    int32_t built = 0;
    for (int32_t i = 0; i < members.count; ++i) built += members[i].type != 0 ? 1 : 0;
    EXPECT_EQ(built, c.built);
    for (auto [index, word] : c.init0) EXPECT_EQ(InitWord(members[index], 0), word) << index;
    // The array is shared by the cases, so each one that built members frees them before the next.
    FreeGUICtrlDataArray(&members);
  }
}

TEST_F(GuiRelayMembersTest, ASourceItsOwnerRemovedIsNeverRead) {
  // The requester ended between its request and the build: its data set left the registry
  // and was freed. The build fails without touching it (under ASan a read would show).
  auto request = Request(14, {5});
  ASSERT_EQ(core.dataSetRegistry.RemoveByName("source", nullptr, testing::kTestTimeout, nullptr),
            1);
  // The request still holds the raw pointer to the destroyed source, so the build has to find out
  // from the registry, not from the object, that it is gone.
  source.reset();
  EXPECT_EQ(BuildMembers(&context, *request, &members), -1);
}

// In interaction type 8 the fourth member is special: with control type 22 it gets a 12-byte init
// block of its own, and its entry is not used as a source. The null pointer set below would make
// the build fail if it were.
TEST_F(GuiRelayMembersTest, EmptyType22MemberNeedsNoSourceRead) {
  auto request = Request(8, {5, 5, 5, 22});
  request->vEntries[3].pSource = nullptr;  // never read
  ASSERT_EQ(BuildMembers(&context, *request, &members), 1);
  EXPECT_EQ(members[3].type, 22);
  EXPECT_EQ(members[3].initSize, 12u);
  EXPECT_EQ(InitWord(members[3], 0), 0);

  // The array is not freed in between, so type 0 at the end also shows that the second build does
  // not leave the earlier type 22 in place.
  auto other = Request(8, {5, 5, 5, 6});
  ASSERT_EQ(BuildMembers(&context, *other, &members), 1);
  EXPECT_EQ(members[3].type, 0) << "member 3 of another type stays empty";
}

// Both failures give -1 from BuildMembers, whether the entry has no data set or has one with a
// channel number that the conversions do not know.
TEST_F(GuiRelayMembersTest, BuildFailsForAMissingOrStoppedSource) {
  auto request = Request(9, {5});
  request->vEntries[0].pSource = nullptr;
  EXPECT_EQ(BuildMembers(&context, *request, &members), -1);
  auto unknown = Request(9, {5}, 150);
  EXPECT_EQ(BuildMembers(&context, *unknown, &members), -1) << "unknown channel";
}

// Both members read channel 86, yet they get different init words: member 0 is a slider from 0 to
// 100 whose position is 0.456 * 100 = 45.6 cut to 45, while member 1 has 1 in its word 0.
TEST_F(GuiRelayMembersTest, ThresholdSlidersOfType17AndTheCountSlider) {
  source->Set(86, SLWThresholdControl{0.456f, 3, 0});
  auto request = Request(17, {8, 8}, 86);
  ASSERT_EQ(BuildMembers(&context, *request, &members), 1);
  const int32_t expected[5] = {0, 100, 10, 0, 45};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(InitWord(members[0], i), expected[i]) << i;
  EXPECT_EQ(InitWord(members[1], 0), 1);

  SLWUMA_GUICtrlData slider;
  // The entry is copied out because the request it comes from is a temporary that ends with this
  // statement. Channel 87 itself is never set in the source: its conversion reads the record of
  // channel 86 and uses count and total instead of the fraction.
  SLWGuiDataEntry entry = Request(9, {8}, 87)->vEntries[0];
  ASSERT_EQ(InitMemberFromEntry(&context, &slider, entry), 1);
  float work = -1.0f;
  ASSERT_EQ(slider.workSize, 4u);
  std::memcpy(&work, slider.workBuffer, 4);
  // The work float is count / total. Here that would be 3 / 0, and the expected result is 0 rather
  // than an infinite value.
  EXPECT_EQ(work, 0.0f) << "a total of 0";
  EXPECT_EQ(InitWord(slider, 1), 0);
  EXPECT_EQ(InitWord(slider, 3), 3);
  // 1 / 4 gives 0.25 in the work buffer, while init word 3 keeps the 3 from the first fill.
  source->Set(86, SLWThresholdControl{0.0f, 1, 4});
  ASSERT_EQ(UpdateMemberFromChannel(&context, source.get(), 87, &slider), 1);
  std::memcpy(&work, slider.workBuffer, 4);
  EXPECT_FLOAT_EQ(work, 0.25f);
  EXPECT_EQ(InitWord(slider, 3), 3) << "an update changes the work float only";
  // This member is not part of the fixture's array, so TearDown does not free it.
  slider.Free();
}

TEST_F(GuiRelayMembersTest, ListEntriesTakeTheFieldsOfEachChannel) {
  // Each at field is the offset in the source record of the word that must land at that offset of
  // the 536-byte list entry; text is where the record's name starts, which lands at 8.
  struct Case {
    uint32_t channel;
    uint32_t recordSize;
    uint32_t at0, at4, text, at528, at532;
  };
  // The record size must equal the element size of the array type that SetList picks, otherwise
  // the number of records would come out wrong.
  constexpr uint32_t kInfo = sizeof(lw::SLWDeviceInfo);
  const Case cases[] = {{8, 800, 12, 16, 544, 0, 540},
                        {10, 1460, 1456, 1336, 12, 0, 8},
                        {16, kInfo, 1340, 1328, 4, 0, 0},
                        {17, kInfo, 1340, 1328, 4, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    std::vector<uint8_t> records(2 * c.recordSize, 0);
    // Two records with different numbers let the checks below look at the second entry, which is
    // right only if the source stride and the 536-byte target stride are both right.
    for (uint32_t r = 0; r < 2; ++r) {
      uint8_t* record = records.data() + r * c.recordSize;
      auto put = [&](uint32_t at, int32_t v) { std::memcpy(record + at, &v, 4); };
      put(c.at0, 100 + r);
      put(c.at4, 200 + r);
      // Channels 16 and 17 have no source word for offset 528, and the entry is expected to hold 0
      // there. Their word for 532 already sits at record offset 0, the offset given for at528 in
      // the table.
      if (c.channel != 16 && c.channel != 17) put(c.at528, 1);  // kind 1
      put(c.at532, 500 + r);
      const char16_t name[] = u"cam";
      std::memcpy(record + c.text, name, sizeof(name));
    }
    source->SetList(c.channel, records);
    SLWUMA_GUICtrlData list;
    // The temporary request lives until the call returns, so passing its entry by reference is
    // valid here.
    ASSERT_EQ(InitMemberFromEntry(&context, &list, Request(9, {6}, c.channel)->vEntries[0]), 1);
    ASSERT_EQ(list.workSize, 2 * kGuiListEntrySize);
    EXPECT_EQ(InitWord(list, 1), 2);
    const uint8_t* second = list.workBuffer + kGuiListEntrySize;
    int32_t v;
    std::memcpy(&v, second, 4);
    EXPECT_EQ(v, 101);
    std::memcpy(&v, second + 4, 4);
    EXPECT_EQ(v, 201);
    std::memcpy(&v, second + 528, 4);
    EXPECT_EQ(v, c.channel <= 10 ? 1 : 0);
    std::memcpy(&v, second + 532, 4);
    EXPECT_EQ(v, 501);
    EXPECT_EQ(std::memcmp(second + 8, u"cam", 8), 0);

    // After the empty update the entry count in init word 1 is 0 but the work buffer still has its
    // old size. A reader must therefore take the number of entries from the init word, not from
    // workSize.
    source->SetList(c.channel, {});
    ASSERT_EQ(UpdateMemberFromChannel(&context, source.get(), c.channel, &list), 1);
    EXPECT_EQ(InitWord(list, 1), 0);
    EXPECT_EQ(list.workSize, 2 * kGuiListEntrySize) << "an empty update keeps the work buffer";
    list.Free();
  }
  // A kind-2 record of channel 8 takes its word at 4.
  std::vector<uint8_t> record(800, 0);
  // For channel 8 the kind in the record's first word decides which word goes to offset 532: kind
  // 1 took the one at 540 in the loop above, kind 2 takes the one at 4.
  const int32_t kind = 2, word4 = 77;
  std::memcpy(record.data(), &kind, 4);
  std::memcpy(record.data() + 4, &word4, 4);
  source->SetList(8, record);
  SLWUMA_GUICtrlData list;
  ASSERT_EQ(InitMemberFromEntry(&context, &list, Request(9, {6}, 8)->vEntries[0]), 1);
  int32_t v;
  std::memcpy(&v, list.workBuffer + 532, 4);
  EXPECT_EQ(v, 77);
  list.Free();

  // The session data set's own display list, as the steps' dialogs show it.
  CLWDS_SingleCalib session;
  lw::SLWSessionDeviceEntry* display = session.devices.AddNew();
  ASSERT_NE(display, nullptr);
  display->iWord1 = 1;
  display->device.resID = 7;
  SLWGuiDataEntry entry = Request(9, {6}, 10)->vEntries[0];
  // This data set is not in the registry. InitMemberFromEntry reads the source it is given and
  // leaves holding it to the caller, so a local object will do.
  entry.pSource = &session;
  ASSERT_EQ(InitMemberFromEntry(&context, &list, entry), 1);
  EXPECT_EQ(InitWord(list, 1), 1);
  std::memcpy(&v, list.workBuffer, 4);
  EXPECT_EQ(v, 1) << "selected";
  std::memcpy(&v, list.workBuffer + 4, 4);
  EXPECT_EQ(v, 7) << "resID";
  list.Free();
}

// An image of format in the source's channels 44/42 (or 68/67).
struct SourceImage {
  lw::SLWImageDesc desc;
  lw::SLWImageBuffer plane;
  SourceImage(int32_t w, int32_t h, int32_t format) {
    lw::SLWImageDesc::Set(&desc, "img", w, h, format, 1, 0, 0, 0);
    lw::SLWImageBuffer::Alloc(&plane, static_cast<uint32_t>(desc.BytPerBm), h, 1);
    // The pattern gives neighbouring bytes different values, so a copy that starts at the wrong
    // byte or skips wrongly fails the comparison. It repeats after 256 bytes.
    for (uint32_t i = 0; i < plane.size; ++i) plane.data[i] = static_cast<uint8_t>(i * 7);
    plane.state = 1;
  }
  // The source keeps only the address of the plane, so an image must outlive the last read of the
  // channels it was put into.
  ~SourceImage() { lw::SLWImageBuffer::Free(&plane); }
  // The description is copied but the plane goes in as a pointer. After a change to desc the test
  // has to call Into again; changed pixels are seen without it.
  void Into(SourceDataSet* source, uint32_t descChannel, uint32_t planeChannel) {
    source->Set(descChannel, desc);
    source->Set(planeChannel, &plane);
  }
};

TEST_F(GuiRelayMembersTest, ImageMembersCarryHeaderAndPixels) {
  SourceImage grey(640, 480, lw::LW_PF_GREY8);
  grey.Into(source.get(), 44, 42);
  SLWUMA_GUICtrlData image;
  ASSERT_EQ(InitMemberFromEntry(&context, &image, Request(9, {5}, 44)->vEntries[0]), 1);
  // A one-channel image carries a 256-colour table after the 40-byte header: 40 + 256 * 4 = 1064
  // bytes before the first pixel.
  EXPECT_EQ(image.workSize, 1064u + 640u * 480u);
  EXPECT_EQ(InitWord(image, 2), 640);
  EXPECT_EQ(InitWord(image, 3), 480);
  EXPECT_EQ(std::memcmp(image.workBuffer + 1064, grey.plane.data, grey.plane.size), 0);

  // Within 30 ms of the last refresh an update is skipped and reports no change (the refresh is
  // stamped now, not when the member was built: building it may take longer than that).
  const int32_t now = static_cast<int32_t>(lwos::GetTickCount());
  // Init word 1 holds the tick of the last refresh. Writing it by hand makes the 30 ms limit
  // testable without waiting.
  std::memcpy(image.initBuffer + 4, &now, 4);
  ASSERT_EQ(UpdateMemberFromChannel(&context, source.get(), 44, &image), 1);
  EXPECT_FALSE(context.changed);
  // Past it the update runs.
  const int32_t old = static_cast<int32_t>(lwos::GetTickCount() - 40);
  std::memcpy(image.initBuffer + 4, &old, 4);
  ASSERT_EQ(UpdateMemberFromChannel(&context, source.get(), 44, &image), 1);
  // The test does not reset the flag after the skipped update, so it is the update itself that
  // sets it to true again.
  EXPECT_TRUE(context.changed);
  image.Free();

  // Downscaled by an integer factor with bDownScale: 1920 x 1080 towards 640 x 480 is half.
  SourceImage colour(1920, 1080, lw::LW_PF_BGR24);
  colour.Into(source.get(), 44, 42);
  context.imageTransport.bDownScale = 1;
  ASSERT_EQ(InitMemberFromEntry(&context, &image, Request(9, {5}, 44)->vEntries[0]), 1);
  lw::BitmapInfoHeader header;
  std::memcpy(&header, image.workBuffer, sizeof(header));
  EXPECT_EQ(header.biWidth, 960);
  // Three channels need no colour table, so the pixels start right after the 40-byte header.
  EXPECT_EQ(image.workSize, 40u + 960u * 540u * 3u);
  // Output pixel 1 begins 3 bytes into the pixels and must equal source pixel 2, which begins at
  // byte 6: pixels are picked, not averaged.
  EXPECT_EQ(std::memcmp(image.workBuffer + 40 + 3, colour.plane.data + 6, 3), 0)
      << "every second pixel";
  EXPECT_EQ(InitWord(image, 2), 1920) << "the member tells the image's own size";
  image.Free();
}

TEST_F(GuiRelayMembersTest, CameraImagesOfFloatsBecomeBytes) {
  SourceImage floats(4, 2, lw::LW_PF_FLOAT_GREY);
  floats.desc.tContent = 13;
  const float values[8] = {0.0f, 0.5f, 1.0f, 2.0f, 0.25f, 0.1f, 0.2f, 0.3f};
  // Rows are copied one at a time because the line length in bytes comes from the description and
  // may be more than the 16 bytes of four floats.
  for (int r = 0; r < 2; ++r)
    std::memcpy(floats.plane.data + r * floats.desc.BytPerLn, values + r * 4, 16);
  floats.Into(source.get(), 68, 67);
  SLWUMA_GUICtrlData image;
  ASSERT_EQ(InitMemberFromEntry(&context, &image, Request(9, {5}, 68)->vEntries[0]), 1);
  ASSERT_GE(image.workSize, 1064u + 8u);
  // 0.5 * 255 = 127.5 is cut to 127, and the value 2.0, above the range, ends at 255.
  EXPECT_EQ(image.workBuffer[1064 + 1], 127);
  EXPECT_EQ(image.workBuffer[1064 + 3], 255);
  image.Free();

  // Another content word (the lit area, a stored camera picture) is no mask to show: the
  // member is built without an image, so that the interaction still opens, and an update
  // reports it as not converted.
  for (const int32_t content : {12, 14, 0}) {
    floats.desc.tContent = content;
    floats.Into(source.get(), 68, 67);
    EXPECT_EQ(InitMemberFromEntry(&context, &image, Request(9, {5}, 68)->vEntries[0]), 1)
        << content;
    EXPECT_EQ(image.workBuffer, nullptr) << content;
    // With a fresh stamp the update would be skipped and return 1, which would hide the failed
    // conversion that this line is there to reach. The init block exists even though the member
    // has no image.
    const int32_t old = static_cast<int32_t>(lwos::GetTickCount() - 40);
    std::memcpy(image.initBuffer + 4, &old, 4);
    EXPECT_EQ(UpdateMemberFromChannel(&context, source.get(), 68, &image), 0) << content;
    image.Free();
  }
}

TEST_F(GuiRelayMembersTest, ValueChannelsAndUnknownChannels) {
  const int32_t value[2] = {7, 9};
  source->Set(1, value);
  SLWUMA_GUICtrlData member;
  ASSERT_EQ(InitMemberFromEntry(&context, &member, Request(9, {1}, 1)->vEntries[0]), 1);
  EXPECT_EQ(InitWord(member, 1), 9);
  // The first fill tells two failures apart: 0 for a known channel that the source cannot deliver,
  // -1 for a channel number without a conversion. The update has only 0 for failure.
  EXPECT_EQ(InitMemberFromEntry(&context, &member, Request(9, {1}, 2)->vEntries[0]), 0)
      << "unreadable channel";
  EXPECT_EQ(InitMemberFromEntry(&context, &member, Request(9, {1}, 150)->vEntries[0]), -1);
  EXPECT_EQ(UpdateMemberFromChannel(&context, source.get(), 150, &member), 0);
  member.Free();

  // The value record (a word, then an 8-byte value) becomes a type-8 value block of its value;
  // a block of another type fails.
  const double number = 2.5;
  lw::SLWCtrlValue8 record;
  record.iWord0 = 1;
  std::memcpy(record.value, &number, sizeof number);
  source->Set(84, record);
  ASSERT_EQ(InitMemberFromEntry(&context, &member, Request(9, {8}, 84)->vEntries[0]), 1);
  EXPECT_EQ(InitWord(member, 0), 3);
  // The init block shows 2.5 as the whole number 2, while the work buffer keeps the 8-byte value
  // exactly.
  EXPECT_EQ(InitWord(member, 4), 2);
  ASSERT_EQ(member.workSize, 8u);
  double back = 0;
  std::memcpy(&back, member.workBuffer, 8);
  EXPECT_EQ(back, 2.5);
  member.Free();
  EXPECT_EQ(InitMemberFromEntry(&context, &member, Request(9, {5}, 84)->vEntries[0]), -1);
  member.Free();
}

// The session's method description, set name and session state reach the front end whole.
// A session's progress log (channel 3 hands out its tree) becomes the step-tree member, built
// and kept up to date: the network session's standard interaction (type 28) tracks it, and an
// update that could not be converted would end that interaction.
TEST_F(GuiRelayMembersTest, AProgressLogBecomesItsStepTreeMemberAndFollowsItsChanges) {
  lw::SLWBehaviourLog log;
  lw::SetBehaviourLogKind(&log, 2);
  lw::SLWStepNode* row = nullptr;
  const lw::SLWStepTable table = lw::GetStepTable(2);
  ASSERT_EQ(lw::BuildStepNode(&log, &row, 0, &table, 0), 1);
  // The channel delivers the address of the log, so the row added further down is visible to the
  // update without another Set.
  const lw::SLWBehaviourLog* address = &log;
  source->Set(3, address);
  // Only entry 3, of control type 36, is filled here; the others give it the position it has in
  // this interaction.
  auto request = Request(28, {3, 1, 37, 36, 22}, 3);
  SLWUMA_GUICtrlData member;
  ASSERT_EQ(InitMemberFromEntry(&context, &member, request->vEntries[3]), 1);
  EXPECT_EQ(member.type, 36);
  EXPECT_EQ(InitWord(member, 0), 2) << "the log's kind";
  EXPECT_EQ(InitWord(member, 3), 1) << "one row";
  // The second row makes the work buffer too small for the tree, so the update has to grow the
  // existing member, not just rewrite it.
  ASSERT_EQ(lw::BuildStepNode(&log, &row, 1, &table, 0), 1);
  ASSERT_EQ(UpdateMemberFromChannel(&context, source.get(), 3, &member), 1);
  EXPECT_EQ(InitWord(member, 3), 2) << "the row added since";
  EXPECT_EQ(member.workSize, 2u * sizeof(lw::SLWUMA_StepNodeItem));
  member.Free();
  lw::SLWBehaviourLog::Clear(&log);
}

TEST_F(GuiRelayMembersTest, SessionRecordsBecomeTheirMembers) {
  lw::SLWMethDesc method;
  method.tCorrGeom = 5;
  source->Set(95, method);
  lw::SLWFileNameSel setName;
  setName.fFlags = 0x5;
  std::strcpy(setName.path, "calib.lws");
  source->Set(97, setName);
  const lw::SLWSessionStart state{12, 6, 3, 1, 0x3, 0};
  source->Set(180, state);
  SLWUMA_GUICtrlData member;
  ASSERT_EQ(InitMemberFromEntry(&context, &member, Request(9, {16}, 95)->vEntries[0]), 1);
  // The block is converted back instead of being read by offsets, so this check does not depend on
  // the layout of the method block.
  lw::SLWMethDesc back;
  ASSERT_EQ(lw::CtrlDataToMethDesc(&back, &member), 1);
  EXPECT_EQ(back.tCorrGeom, 5);
  member.Free();
  ASSERT_EQ(InitMemberFromEntry(&context, &member, Request(9, {38}, 97)->vEntries[0]), 1);
  lw::SLWUMA_FileNameSelInit init{};
  std::memcpy(&init, member.initBuffer, sizeof init);
  EXPECT_EQ(init.fFlags, 0x5u);
  EXPECT_STREQ(init.path, "calib.lws");
  member.Free();
  ASSERT_EQ(InitMemberFromEntry(&context, &member, Request(9, {37}, 180)->vEntries[0]), 1);
  // The six fields are read as a row of 32-bit words starting at ownerId, so their order in the
  // record is also the order of init words 0 to 5.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(InitWord(member, i), (&state.ownerId)[i]) << i;
  member.Free();
}

TEST_F(GuiRelayMembersTest, AFileListReachesTheFrontEndAsATypeTenMember) {
  lw::SLWFileList list;
  list.items.Init();
  lw::SLWFileInfo entry;
  ASSERT_EQ(lw::InitFileInfo(&entry, "/media/clip.avi", 0), 1);
  entry.entryState = 4;
  ASSERT_EQ(list.items.PushBack(entry), 1);
  const lw::SLWFileList* pointer = &list;
  source->Set(13, pointer);
  const auto request = Request(26, {lw::kCtrlTypeFileList}, 13);
  ASSERT_EQ(BuildMembers(&context, *request, &members), 1);
  ASSERT_EQ(members.count, 1);
  const SLWUMA_GUICtrlData& member = members.data[0];
  EXPECT_EQ(member.type, lw::kCtrlTypeFileList);
  EXPECT_EQ(InitWord(member, 1), 1);
  ASSERT_EQ(member.workSize, lw::kFileListItemBytes);
  // The item holds the name without folder and extension as wide text; 10 bytes are the four
  // letters and the terminator.
  EXPECT_EQ(std::memcmp(member.workBuffer + 540, u"clip", 10), 0);
  // An update of the states only.
  list.mode = 1;
  // PushBack stored a copy, so the state is changed in the list's own item; changing entry would
  // have no effect.
  list.items.data[0].entryState = 9;
  ASSERT_EQ(UpdateMemberFromChannel(&context, source.get(), 13, &members.data[0]), 1);
  int32_t state = 0;
  std::memcpy(&state, members.data[0].workBuffer + 8, 4);
  EXPECT_EQ(state, 9);
  // A null list or a block of another type fails.
  pointer = nullptr;
  // The channel holds a copy of the pointer's value, so setting the variable to null is not enough
  // without this second Set.
  source->Set(13, pointer);
  SLWUMA_GUICtrlData other;
  EXPECT_EQ(InitMemberFromEntry(&context, &other, Request(9, {10}, 13)->vEntries[0]), -1);
  other.Free();
  source->Set(13, &list);
  EXPECT_EQ(InitMemberFromEntry(&context, &other, Request(9, {11}, 13)->vEntries[0]), -1);
  other.Free();
}

TEST_F(GuiRelayMembersTest, RenderParametersReachTheFrontEndAsSwitchesOrSliders) {
  lw::SLWCorrectionRenderParam param;
  param.SetDefaults();
  param.iWord4 = 1;  // kind 1: linear sliders
  param.colorFactors.red = 1.5f;
  param.fFeatures = 0x1;
  param.fFeaturesAvail = 0x1;
  source->Set(22, param);
  SLWUMA_GUICtrlData sliders;
  ASSERT_EQ(InitMemberFromEntry(&context, &sliders, Request(9, {9}, 22)->vEntries[0]), 1);
  ASSERT_EQ(sliders.workSize, 44u);
  float red = 0;
  std::memcpy(&red, sliders.workBuffer, 4);
  // With linear sliders a factor of 1.5 stands at 0.75, half of its value.
  EXPECT_FLOAT_EQ(red, 0.75f);
  EXPECT_EQ(InitWord(sliders, 24), 1);
  sliders.Free();

  // The same channel gives two kinds of member, and the entry's control type decides: 9 makes
  // sliders, 6 makes a list of switches.
  SLWUMA_GUICtrlData switches;
  ASSERT_EQ(InitMemberFromEntry(&context, &switches, Request(9, {6}, 22)->vEntries[0]), 1);
  // 8040 bytes are 15 list entries of 536 bytes. In the first one, the word at 0 comes from bit 0
  // of fFeatures and the word at 528 from bit 0 of fFeaturesAvail.
  ASSERT_EQ(switches.workSize, 8040u);
  int32_t value = 0, offered = 0;
  std::memcpy(&value, switches.workBuffer, 4);
  std::memcpy(&offered, switches.workBuffer + 528, 4);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(offered, 1);
  switches.Free();
}

TEST_F(GuiRelayMembersTest, ACameraRecordAndItsCommandReachTheFrontEndAndBack) {
  auto media = MakeDataSet<CLWDS_ImgMediaCtrl>(relay.get(), "SC_IMGCTRL");
  ASSERT_EQ(core.dataSetRegistry.Add(media.get(), testing::kTestTimeout, nullptr), 1);
  lw::SLWImgMediaCtrl record;
  record.header.kind = 2;
  record.header.subKind = 2;
  record.header.currentMode = 0;
  record.modes.AddNew();
  std::strcpy(record.header.currentSetName, "night");
  ASSERT_EQ(media->WriteChannel(37, &record, relay.get()), 1);
  lw::SLWCameraCtrlParam command;
  command.code = 21;
  command.targetId = 4;
  ASSERT_EQ(media->WriteChannel(39, &command, relay.get()), 1);

  const auto entry = [&](int32_t type, uint32_t channel) {
    auto request = Request(9, {type}, channel);
    request->vEntries.data[0].pSource = media.get();
    return request;
  };
  // The two channels must lead to the same member from the one record written through channel 37.
  for (const uint32_t channel : {37u, 38u}) {
    SLWUMA_GUICtrlData member;
    ASSERT_EQ(InitMemberFromEntry(&context, &member, entry(11, channel)->vEntries[0]), 1)
        << channel;
    EXPECT_EQ(InitWord(member, 0), 2);
    EXPECT_EQ(InitWord(member, 288 / 4), 1);  // one mode summary
    EXPECT_EQ(member.workSize, 48u);
    member.Free();
  }
  SLWUMA_GUICtrlData sent;
  ASSERT_EQ(InitMemberFromEntry(&context, &sent, entry(12, 39)->vEntries[0]), 1);
  EXPECT_EQ(InitWord(sent, 0), 21);
  // The command was written without a set name; the text comes from currentSetName of the media
  // record, so this conversion combines two records of the data set.
  EXPECT_STREQ(reinterpret_cast<const char*>(sent.workBuffer), "night");

  // The front end's answer goes back into the command channel.
  lw::SLWCameraCtrlParam answer;
  ASSERT_EQ(lw::UnpackCameraCtrlCommand(&sent, &answer), 1);
  ASSERT_EQ(media->WriteChannel(39, &answer, relay.get()), 1);
  lw::SLWCameraCtrlParam stored;
  ASSERT_EQ(media->ReadChannel(39, &stored, relay.get()), 1);
  // The target id has made the whole trip from command to member to answer and back into the
  // channel.
  EXPECT_EQ(stored.targetId, 4);
  EXPECT_STREQ(stored.setName, "night");
  sent.Free();
  // The data set is a local of this test, so it has to leave the registry before the end of the
  // scope destroys it.
  core.dataSetRegistry.RemoveByName("SC_IMGCTRL", nullptr, testing::kTestTimeout, nullptr);
}

// The measurement dialog's four members from the measuring step's own data set: the pose
// command, the entry's pose (invalid until computed, then the pose the step stored), the
// camera's media control and the camera command.
TEST_F(GuiRelayMembersTest, TheMeasurementDialogShowsTheEntrysPose) {
  auto own = MakeDataSet<CLWDS_3DModelMeasure>(relay.get(), "PA_GEOMETRICS_3DC");
  ASSERT_EQ(core.dataSetRegistry.Add(own.get(), testing::kTestTimeout, nullptr), 1);
  // Pairs of control type and channel, in the order in which interaction type 24 expects its
  // members.
  const std::pair<int32_t, uint32_t> entries[4] = {{41, 197}, {42, 186}, {11, 38}, {12, 39}};
  SLWGuiDataRequest request;
  request.tInteraction = 24;
  for (const auto& [ctrl, channel] : entries) {
    SLWGuiDataEntry entry;
    entry.tCtrl = ctrl;
    entry.pSource = own.get();
    entry.iChannel = channel;
    request.vEntries.PushBack(entry);
  }
  ASSERT_EQ(BuildMembers(&context, request, &members), 1);
  ASSERT_EQ(members.count, 4);
  EXPECT_EQ(members.data[1].type, 42);
  ASSERT_EQ(members.data[1].initSize, 272u);
  EXPECT_EQ(InitWord(members.data[1], 0), 0) << "no pose yet";

  lw::SLWPoseRecord pose{};
  pose.bValid = 1;
  pose.width = 480;
  pose.height = 270;
  pose.vEyePoint[0] = -900;
  pose.vViewSize[0] = 1.1;
  pose.vViewSize[1] = 0.6;
  // The pose is put straight into the data set's storage, as raw bytes and without a channel
  // write, so the update has to fetch it from there.
  std::memcpy(own->measurement.pose, &pose, sizeof pose);
  ASSERT_EQ(UpdateMemberFromChannel(&context, own.get(), 186, &members.data[1]), 1);
  EXPECT_EQ(InitWord(members.data[1], 0), 1);
  double eyeX = 0;
  // The pose travels in the 272-byte init block, not in the work buffer; the first coordinate of
  // the eye point is the double at byte 24.
  std::memcpy(&eyeX, members.data[1].initBuffer + 24, sizeof eyeX);
  EXPECT_EQ(eyeX, -900);
  // A member of another type is refused.
  SLWUMA_GUICtrlData other;
  // Only the control type differs from the entry that worked above, so the failure must come from
  // the mismatch between channel 186 and type 41.
  SLWGuiDataEntry wrong = request.vEntries.data[1];
  wrong.tCtrl = 41;
  EXPECT_EQ(InitMemberFromEntry(&context, &other, wrong), -1);
  other.Free();
  core.dataSetRegistry.RemoveByName("PA_GEOMETRICS_3DC", nullptr, testing::kTestTimeout, nullptr);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
