// The calibration session data sets: catalogue numbers, the channels each class serves (every
// other number answers -1), the values read fresh, after a write without data and after
// release (with what release keeps), image slots, array channels and the deep-copy channels of
// the 3D-model and network sessions, and bad input (foreign element sizes, arrays that claim
// more than they hold, missing buffers).
#include "core/imaging/records/session_data_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/imaging/records/image_slot_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing_support::ScopedAllocationFailure;
using testing::DataSetTest;
using testing::ImageSlotChannels;
using testing::TestAgent;

// Gives each test two agents that differ in what they may write: the owner, whose writes the
// reserved channels accept, and a step with the process agent role, which gets 0 there. Make
// creates every data set for that same owner under one name, so a test can hold several classes
// side by side and compare them under equal conditions.
class SessionDataSetTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("SA_SESSION");
  std::unique_ptr<TestAgent> step = MakeAgent("PA_STEP", kRoleProcessAgent);

  template <typename T>
  std::unique_ptr<T> Make() {
    return MakeDataSet<T>(owner.get(), "SA_SESSION_DS");
  }
};

// Copies the object as it lies in memory, padding included, so the result can be held against what
// a channel copies out as a block. The size of the vector is then the size of the record, which
// CheckBlockChannels relies on.
template <typename T>
std::vector<uint8_t> Bytes(const T& value) {
  std::vector<uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), static_cast<const void*>(&value), sizeof(T));
  return bytes;
}

// Four bytes per word in the byte order of the machine, so Words({-1, 7}) is the eight bytes of a
// command pair in its default state.
std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), std::data(words), bytes.size());
  return bytes;
}

// The channels a class serves, as the class table gives them.
struct Served {
  std::set<LWDataSetChannel> read;
  std::set<LWDataSetChannel> written;
};

// Turns one row of the class table into two sets. A read-only channel is left out of the written
// set and a write-only one out of the read set; a number in neither list goes into both. Slots are
// expanded by role: slot 3 gives 54 (state), 55 (plane), 56 (descriptor) and 57 (index). The state
// is never writable, and slotStates false drops it from the read set too, so 54 is then expected
// to answer -1.
Served ServedBy(std::initializer_list<LWDataSetChannel> vocabulary,
                std::initializer_list<int32_t> slots, bool slotStates,
                std::initializer_list<LWDataSetChannel> readOnly,
                std::initializer_list<LWDataSetChannel> writeOnly) {
  Served s;
  const std::set<LWDataSetChannel> ro(readOnly), wo(writeOnly);
  for (LWDataSetChannel c : vocabulary) {
    if (wo.count(c) == 0) s.read.insert(c);
    if (ro.count(c) == 0) s.written.insert(c);
  }
  for (int32_t slot : slots) {
    if (slotStates) s.read.insert(ImageSlotChannelNumber(slot, 0));
    for (int32_t role = 1; role < 4; ++role) {
      s.read.insert(ImageSlotChannelNumber(slot, role));
      s.written.insert(ImageSlotChannelNumber(slot, role));
    }
  }
  return s;
}

// One list serves all six classes, since ServedBy looks only at numbers the class names in its
// vocabulary. Most of these hand out addresses or a state. Channel 82 also hands out an address
// but is absent here, because it accepts a write: the source is then a pointer to the block to
// assign from.
const std::initializer_list<LWDataSetChannel> kReadOnly{9, 11, 35, 143, 158, 161, 165, 182, 184};
// Correction entries are written through 142 and read in place through the address that 143 gives,
// so 142 refuses reads.
const std::initializer_list<LWDataSetChannel> kWriteOnly{142};

TEST_F(SessionDataSetTest, EachClassHasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  struct Case {
    std::unique_ptr<CLWDataSet> dataSet;
    const char* className;
    Served served;
  };
  // Each row restates the class's profile by hand, apart from the production tables, so a channel
  // added to or dropped from a class has to be changed here as well. The network session has no
  // numbered slots; its single image sits on 35, 42, 44 and 45, which stand in its vocabulary
  // list.
  Case cases[] = {
      {Make<CLWDS_SingleCalib>(), "CLWDS_SingleCalib",
       ServedBy({1, 2, 8, 9, 10, 11, 20, 22, 84, 85, 86, 89, 90, 95, 98, 99, 100, 140, 148, 180},
                {1, 2, 3, 5, 6, 7}, true, kReadOnly, kWriteOnly)},
      {Make<CLWDS_MultiCalib>(), "CLWDS_MultiCalib",
       ServedBy({1,  2,  8,  9,  10,  11,  20,  22,  84,  85,  86,  88,  89, 90,
                 95, 97, 98, 99, 100, 140, 142, 143, 148, 160, 161, 179, 180},
                {1, 2, 3, 4, 5, 6, 7, 8}, true, kReadOnly, kWriteOnly)},
      {Make<CLWDS_ScatterCalib>(), "CLWDS_ScatterCalib",
       ServedBy({1, 2, 8, 9, 10, 11, 20, 85, 86, 90, 95, 98, 99, 180, 138, 139}, {2, 3}, true,
                kReadOnly, kWriteOnly)},
      {Make<CLWDS_RoundCaveCalib>(), "CLWDS_RoundCaveCalib",
       ServedBy({1, 2, 8, 9, 10, 11, 20, 95, 97, 98, 180, 91, 92}, {3}, false, kReadOnly,
                kWriteOnly)},
      {Make<CLWDS_3DModelCalib>(), "CLWDS_3DModelCalib",
       ServedBy({1, 2, 8, 9, 10, 11, 85, 90, 95, 98, 179, 180, 96, 183, 184}, {2, 6}, true,
                kReadOnly, kWriteOnly)},
      {Make<CLWDS_NetCalib>(), "CLWDS_NetCalib",
       ServedBy({1,  2,  3,   98,  160, 161, 180, 35,  42,  44,  45, 80,
                 81, 82, 143, 157, 158, 159, 164, 165, 176, 181, 182},
                {}, true, kReadOnly, kWriteOnly)},
  };
  alignas(8) uint8_t buffer[64] = {};
  for (Case& c : cases) {
    const SLWDataSetClassInfo* info = FindDataSetClass(c.dataSet->type);
    ASSERT_NE(info, nullptr) << c.className;
    EXPECT_STREQ(info->className, c.className);
    EXPECT_EQ(info->registeredName, nullptr) << "registered under the session's own name";
    // The sweep covers all numbers from 0 to 255, so a channel served by mistake fails here even
    // if no other test knows it.
    for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
      if (c.served.read.count(channel) == 0) {
        EXPECT_EQ(c.dataSet->ReadChannel(channel, buffer, owner.get()), -1)
            << c.className << " read " << channel;
      } else {
        // A served channel is probed only with a null destination. The call carries no size, and
        // what a channel writes may be longer than the 64 bytes of buffer or may need a
        // constructed array or list as its target.
        EXPECT_EQ(c.dataSet->ReadChannel(channel, nullptr, owner.get()), -1)
            << c.className << " read " << channel << " without destination";
      }
      // Only unserved writes are tried. For a served channel the zeroed buffer is not a valid
      // source for each record type, and a null source is no error there: block and array channels
      // take it as a request to go back to their defaults.
      if (c.served.written.count(channel) == 0) {
        EXPECT_EQ(c.dataSet->WriteChannel(channel, buffer, owner.get()), -1)
            << c.className << " write " << channel;
      }
    }
  }
}

// A channel copied as a block: its bytes fresh, after a write without data and after release.
struct BlockChannel {
  LWDataSetChannel channel;
  // Its length doubles as the block's size, since the read and pattern helpers size their buffers
  // from it. ReadChannel is told no length, so an entry shorter than the real record would let the
  // channel write past the end of the buffer.
  std::vector<uint8_t> defaults;
  bool kept = false;  // release leaves it as written
};

// Takes every entry through fresh, written, reset by a null source and written again, then
// releases the data set once and looks at all entries together. The writer must be an agent that
// may write all of them. The data set has to be fresh on entry, and it is still readable after
// OnRelease, which empties it without ending it.
void CheckBlockChannels(CLWDataSet* ds, CLWAgent* writer, const std::vector<BlockChannel>& table,
                        const char* className) {
  auto read = [&](const BlockChannel& b) {
    // The 0xEE fill makes a byte that the channel leaves untouched stand out from the expected
    // defaults, which a buffer of zeros would hide.
    std::vector<uint8_t> bytes(b.defaults.size(), 0xEE);
    EXPECT_EQ(ds->ReadChannel(b.channel, bytes.data(), writer), 1) << className << " " << b.channel;
    return bytes;
  };
  auto pattern = [](const BlockChannel& b) {
    std::vector<uint8_t> bytes(b.defaults.size());
    // Byte i is 0x31 + 7 * i modulo 256: 0x31, 0x38, 0x3F and so on. As 7 is odd, no value repeats
    // within 256 bytes, so shifted or swapped parts of a record show up. The pattern depends on
    // the length alone, so it can be rebuilt after the release instead of being stored.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x31 + i * 7);
    return bytes;
  };
  for (const BlockChannel& b : table) {
    EXPECT_EQ(read(b), b.defaults) << className << " fresh " << b.channel;
    const std::vector<uint8_t> written = pattern(b);
    ASSERT_EQ(ds->WriteChannel(b.channel, written.data(), writer), 1) << b.channel;
    EXPECT_EQ(read(b), written) << className << " written " << b.channel;
    ASSERT_EQ(ds->WriteChannel(b.channel, nullptr, writer), 1) << b.channel;
    EXPECT_EQ(read(b), b.defaults) << className << " no data " << b.channel;
    // The null write has just restored the defaults, so the block is filled again. Without this
    // the check after the release would pass even if the release did nothing, and a kept channel
    // would have nothing to keep.
    ASSERT_EQ(ds->WriteChannel(b.channel, written.data(), writer), 1) << b.channel;
  }
  ASSERT_EQ(ds->OnRelease(), 1);
  for (const BlockChannel& b : table) {
    EXPECT_EQ(read(b), b.kept ? pattern(b) : b.defaults) << className << " released " << b.channel;
  }
}

// The defaults of the block channels in the shared vocabulary, whichever class serves them.
// Several are not zero: the command pairs start at {-1, 7}, progress at {100, 0, 10, 0} and
// channel 180 at {-1, 39, 0, 0, 0, 0}. Channels copied by array, list, grid or image are missing,
// because a byte comparison cannot judge records that hold pointers.
std::vector<BlockChannel> SharedBlocks() {
  lw::SLWPatternAreaRecord pattern;
  // The expected bytes of channel 88 are those that Clear leaves, so the record is cleared before
  // its bytes are taken.
  pattern.Clear();
  return {
      {1, Words({-1, 7})},
      {2, Words({-1, 7})},
      {22, Bytes(lw::SLWCorrectionRenderParam{})},
      {84, std::vector<uint8_t>(sizeof(lw::SLWCtrlValue8), 0)},
      {85, Bytes(lw::SLWAutoBrightParam{})},
      {86, Bytes(lw::SLWThresholdCtrl{})},
      {88, Bytes(pattern)},
      {89, Bytes(lw::SLWGeometricCorrectionParam{})},
      {90, std::vector<uint8_t>(28, 0)},
      {95, Bytes(lw::SLWMethDesc{})},
      {97, std::vector<uint8_t>(sizeof(lw::SLWFileNameSel), 0)},
      {98, Words({100, 0, 10, 0})},
      {140, std::vector<uint8_t>(sizeof(lw::SLWHomography), 0)},
      {148, Bytes(lw::SLWBlobDetectParam{})},
      {180, Words({-1, 39, 0, 0, 0, 0})},
  };
}

// The shared blocks a class serves, with its own and what its release keeps.
std::vector<BlockChannel> BlocksOf(const CLWDS_CalibSession& ds,
                                   std::initializer_list<LWDataSetChannel> kept,
                                   std::vector<BlockChannel> own = {}) {
  std::vector<BlockChannel> table;
  for (BlockChannel& b : SharedBlocks()) {
    // Serves answers for the shared vocabulary only, so this picks the blocks of the class at
    // hand, while channels that a class handles in ReadOwn and WriteOwn have to come in through
    // own.
    if (ds.Serves(b.channel)) table.push_back(b);
  }
  for (BlockChannel& b : own) table.push_back(b);
  // Marking comes last so that it reaches the class's own blocks too, such as 91 of the round cave
  // session. A number in kept that is not in the table has no effect, so a misspelt one shows up
  // only as a failing check after the release.
  for (BlockChannel& b : table) b.kept = std::set<LWDataSetChannel>(kept).count(b.channel) != 0;
  return table;
}

// What survives a release differs by class: single keeps 84, multi keeps 84 and 88, round cave
// keeps 91 and 97, and the other three keep no block at all. Channel 97 shows that the rule
// belongs to the class and not to the channel, since multi serves it as well but resets it.
TEST_F(SessionDataSetTest, BlockChannelsFreshAfterWriteWithoutDataAndAfterRelease) {
  {
    auto ds = Make<CLWDS_SingleCalib>();
    CheckBlockChannels(ds.get(), owner.get(), BlocksOf(*ds, {84}), "single");
  }
  {
    auto ds = Make<CLWDS_MultiCalib>();
    // The step is the writer here, which shows that block channels are open to agents other than
    // the owner.
    CheckBlockChannels(ds.get(), step.get(), BlocksOf(*ds, {84, 88}), "multi");
  }
  {
    auto ds = Make<CLWDS_ScatterCalib>();
    CheckBlockChannels(ds.get(), owner.get(),
                       BlocksOf(*ds, {}, {{139, Bytes(lw::SLWScatterCalibParam{})}}), "scatter");
  }
  {
    auto ds = Make<CLWDS_RoundCaveCalib>();
    CheckBlockChannels(ds.get(), owner.get(),
                       BlocksOf(*ds, {91, 97}, {{91, std::vector<uint8_t>(116, 0)}}), "round cave");
  }
  {
    auto ds = Make<CLWDS_3DModelCalib>();
    CheckBlockChannels(ds.get(), owner.get(), BlocksOf(*ds, {}, {{96, Words({0, 1, 4})}}),
                       "3D model");
  }
  {
    auto ds = Make<CLWDS_NetCalib>();
    // The block of 176 is 21 words, 84 bytes, all zero but the last, so only the word at bytes 80
    // to 83 carries the default 3.
    std::vector<int32_t> selection(21, 0);
    selection[20] = 3;
    std::vector<uint8_t> selectionBytes(84);
    std::memcpy(selectionBytes.data(), selection.data(), 84);
    CheckBlockChannels(ds.get(), owner.get(),
                       BlocksOf(*ds, {}, {{159, Words({0, -1, 0, 0, 0})}, {176, selectionBytes}}),
                       "network");
  }
}

// Names the default values field by field, where the block test compares bytes taken from the same
// default constructors and would not notice a changed default. The locals are first set to other
// values, such as bEnable 0 against the expected 1, so a read that copies nothing cannot pass.
TEST_F(SessionDataSetTest, FreshMultiCalibAndItsDefaults) {
  auto ds = Make<CLWDS_MultiCalib>();
  SLWCommandPair pair{0, 0};
  ASSERT_EQ(ds->ReadChannel(kChannelCommandCode, &pair, owner.get()), 1);
  EXPECT_EQ(pair.code, -1);
  EXPECT_EQ(pair.kind, 7);
  lw::SLWSessionProgress progress{0, 0, 0, 5};
  ASSERT_EQ(ds->ReadChannel(kChannelProgress, &progress, step.get()), 1);
  EXPECT_EQ(progress.maximum, 100);
  EXPECT_EQ(progress.stepWord, 10);
  EXPECT_EQ(progress.position, 0);
  lw::SLWThresholdCtrl threshold;
  threshold.bEnable = 0;
  ASSERT_EQ(ds->ReadChannel(kChannelThresholdCtrl, &threshold, owner.get()), 1);
  EXPECT_EQ(threshold.bEnable, 1);
  EXPECT_EQ(threshold.factor, 1.0f);
  lw::SLWBlobDetectParam blob{0, 0, 0};
  ASSERT_EQ(ds->ReadChannel(kChannelBlobDetect, &blob, owner.get()), 1);
  EXPECT_FLOAT_EQ(blob.greyFraction, 0.0274509806f);
  EXPECT_EQ(blob.minArea, 2500);
  EXPECT_EQ(blob.maxArea, 35000);

  auto scatter = Make<CLWDS_ScatterCalib>();
  lw::SLWScatterCalibParam param;
  param.countA = 0;
  ASSERT_EQ(scatter->ReadChannel(kChannelScatterParam, &param, owner.get()), 1);
  EXPECT_EQ(param.distance, 1000.0f);
  EXPECT_EQ(param.factors[9], 1.0f);
  EXPECT_EQ(param.countA, 5);
  EXPECT_EQ(param.countB, 4);
  EXPECT_EQ(param.bFlag, 0);
}

// The object is built directly and not through Make, because the progress record has to be spoilt
// before Create runs. Finding 100 and 0 again proves that creation sets the record, and not just
// the constructor.
TEST_F(SessionDataSetTest, CreationPutsTheProgressRecordBack) {
  auto ds = std::make_unique<CLWDS_SingleCalib>();
  ds->progress = lw::SLWSessionProgress{5, 5, 5, 5};
  CLWDataSetCreateParam param;
  FillDataSetParam(&param, owner.get(), "SA_SINGLE");
  ASSERT_EQ(ds->Create(&param), 1);
  lw::SLWSessionProgress progress{};
  ASSERT_EQ(ds->ReadChannel(kChannelProgress, &progress, owner.get()), 1);
  EXPECT_EQ(progress.maximum, 100);
  EXPECT_EQ(progress.position, 0);
}

// Array channels: copies both ways, no data empties, another element size or an array that
// claims more elements than its storage holds is refused with nothing copied.
template <typename A>
void CheckArrayChannel(CLWDataSet* ds, LWDataSetChannel channel, CLWAgent* writer,
                       bool keptOnRelease, const char* what) {
  // Runs one array channel through its whole life. The data set's array must be empty on entry,
  // and on return it holds seven elements if the class keeps the channel on release and none
  // otherwise, which matters when a caller goes on to use the same data set.
  SCOPED_TRACE(what);
  A source;
  source.Init();
  for (int i = 0; i < 7; ++i) {
    auto* e = source.AddNew();
    ASSERT_NE(e, nullptr);
    // Each element gets its own fill, 0x40 for the first up to 0x46 for the last, so the
    // comparison of element 6 below also fails if the copy is short, in the wrong order or stepped
    // by a wrong element size.
    std::memset(static_cast<void*>(e), 0x40 + i, sizeof(*e));
  }
  A read;
  read.Init();
  ASSERT_EQ(ds->ReadChannel(channel, &read, writer), 1);
  EXPECT_EQ(read.count, 0) << "fresh";
  ASSERT_EQ(ds->WriteChannel(channel, &source, writer), 1);
  ASSERT_EQ(ds->ReadChannel(channel, &read, writer), 1);
  ASSERT_EQ(read.count, 7);
  EXPECT_EQ(std::memcmp(static_cast<void*>(read.data + 6), static_cast<void*>(source.data + 6),
                        sizeof(*read.data)),
            0);

  lw::SLWArray<uint8_t> foreign;
  foreign.Init();
  // Three elements of one byte each. The element size is the only thing by which a channel can
  // tell that an untyped pointer leads to the wrong kind of array, so it is checked in both
  // directions, and a refused read must leave the target's three elements alone.
  foreign.Extend(3);
  EXPECT_EQ(ds->WriteChannel(channel, &foreign, writer), -1) << "another element size";
  EXPECT_EQ(ds->ReadChannel(channel, &foreign, writer), -1) << "read into another element size";
  EXPECT_EQ(foreign.count, 3);
  A lying;
  lying.Init();
  // The count is raised with no storage behind it. The channel has to compare it with the capacity
  // before copying, or it would read far past the end of the source.
  lying.count = 1000;  // more than its storage holds
  EXPECT_EQ(ds->WriteChannel(channel, &lying, writer), -1);
  // Makes the array consistent again before it goes out of scope.
  lying.count = 0;
  ASSERT_EQ(ds->ReadChannel(channel, &read, writer), 1);
  EXPECT_EQ(read.count, 7) << "refused writes leave the elements";

  ASSERT_EQ(ds->WriteChannel(channel, nullptr, writer), 1);
  ASSERT_EQ(ds->ReadChannel(channel, &read, writer), 1);
  EXPECT_EQ(read.count, 0) << "no data empties";

  // Refills the array that the null write emptied, so the release has seven elements to drop or to
  // keep.
  ASSERT_EQ(ds->WriteChannel(channel, &source, writer), 1);
  ASSERT_EQ(ds->OnRelease(), 1);
  ASSERT_EQ(ds->ReadChannel(channel, &read, writer), 1);
  EXPECT_EQ(read.count, keptOnRelease ? 7 : 0) << "after release";
}

// Channel 20 is the one array that outlives a release, in each of the three classes tried here;
// outputs, devices, values and scatter entries are dropped. Both agents appear as writers, since
// no array channel is reserved for the owner.
TEST_F(SessionDataSetTest, ArrayChannelsTakeOnlyTheirElementSize) {
  auto single = Make<CLWDS_SingleCalib>();
  CheckArrayChannel<lw::SLWSessionOutputArray>(single.get(), 8, step.get(), false, "outputs");
  CheckArrayChannel<lw::SLWSessionDeviceArray>(single.get(), 10, step.get(), false, "devices");
  CheckArrayChannel<lw::SLWSessionEntryArray>(single.get(), 20, step.get(), true, "entries");
  auto multi = Make<CLWDS_MultiCalib>();
  CheckArrayChannel<lw::SLWSessionEntryArray>(multi.get(), 20, owner.get(), true, "entries");
  CheckArrayChannel<lw::SLWSessionValueArray>(multi.get(), 179, owner.get(), false, "values");
  auto cave = Make<CLWDS_RoundCaveCalib>();
  CheckArrayChannel<lw::SLWSessionEntryArray>(cave.get(), 20, owner.get(), true, "entries");
  auto model = Make<CLWDS_3DModelCalib>();
  CheckArrayChannel<lw::SLWSessionValueArray>(model.get(), 179, owner.get(), false, "values");
  auto scatter = Make<CLWDS_ScatterCalib>();
  CheckArrayChannel<lw::SLWScatterPointArray>(scatter.get(), 138, owner.get(), false,
                                              "scatter entries");

  // New elements and the address channels.
  lw::SLWSessionOutputArray outputs;
  outputs.Init();
  // AddNew hands back an element that already carries its defaults, and those are not all zero:
  // words 2 and 4 are -1 while word 3 is 0. Code that clears an element to zero would therefore
  // change its meaning.
  EXPECT_EQ(outputs.AddNew()->iWords[2], -1);
  EXPECT_EQ(outputs.data[0].iWords[4], -1);
  EXPECT_EQ(outputs.data[0].iWords[3], 0);
  lw::SLWSessionDeviceArray devices;
  devices.Init();
  EXPECT_EQ(devices.AddNew()->iIndex, -1);
  EXPECT_EQ(devices.data[0].device.resID, -1);
  // The address channels give the member itself and not a copy, so whoever uses the pointer works
  // on live data and has to hold the data set's lock for as long as it does.
  void* address = nullptr;
  ASSERT_EQ(single->ReadChannel(kChannelOutputEntriesAddress, &address, owner.get()), 1);
  EXPECT_EQ(address, &single->outputs);
  ASSERT_EQ(single->ReadChannel(kChannelDeviceEntriesAddress, &address, owner.get()), 1);
  EXPECT_EQ(address, &single->devices);
}

TEST_F(SessionDataSetTest, ImageSlotsFollowTheSlotRulesAndKeepOwnerDescriptors) {
  auto single = Make<CLWDS_SingleCalib>();
  // The single session leaves out slots 4 and 8, so the list skips them.
  for (int32_t slot : {1, 2, 3, 5, 6, 7}) {
    testing::CheckImageSlotRules(
        single.get(),
        ImageSlotChannels{ImageSlotChannelNumber(slot, 0), ImageSlotChannelNumber(slot, 1),
                          ImageSlotChannelNumber(slot, 2), ImageSlotChannelNumber(slot, 3)},
        owner.get());
  }
  auto cave = Make<CLWDS_RoundCaveCalib>();
  // The first number is 0 because this class does not serve 54, the state channel of slot 3.
  testing::CheckImageSlotRules(cave.get(), ImageSlotChannels{0, 55, 56, 57}, owner.get());
  auto net = Make<CLWDS_NetCalib>();
  testing::CheckImageSlotRules(net.get(), ImageSlotChannels{35, 42, 44, 45}, step.get());

  // Owner-only descriptors: a step gets 0 and the image stays; it delivers through the plane.
  struct Case {
    std::unique_ptr<CLWDS_CalibSession> ds;
    std::set<LWDataSetChannel> ownerOnly;
  };
  // With 46 as the first slot channel, the descriptor of slot n is 46 + 4 * (n - 1) + 2, so 52,
  // 56, 72 and 76 belong to slots 2, 3, 7 and 8. The 3D model session reserves none, so its steps
  // may lay out both of its images.
  Case cases[] = {{Make<CLWDS_SingleCalib>(), {52, 56, 72}},
                  {Make<CLWDS_MultiCalib>(), {56, 72, 76}},
                  {Make<CLWDS_ScatterCalib>(), {52, 56}},
                  {Make<CLWDS_RoundCaveCalib>(), {56}},
                  {Make<CLWDS_3DModelCalib>(), {}}};
  const lw::SLWImageDesc desc = testing::SlotDesc(8, 4, 1);
  for (Case& c : cases) {
    for (int32_t slot = 1; slot <= 8; ++slot) {
      const LWDataSetChannel channel = ImageSlotChannelNumber(slot, 2);
      if (!c.ds->Serves(channel)) continue;
      const bool ownerOnly = c.ownerOnly.count(channel) != 0;
      // A reserved descriptor answers 0 to the step, unlike the -1 of a channel that is not
      // served, so a caller can tell a refusal by role from a wrong number. The null write is
      // refused in the same way, as it would otherwise let a step empty an image that the session
      // laid out. The owner's write at the end succeeds in either case.
      EXPECT_EQ(c.ds->WriteChannel(channel, &desc, step.get()), ownerOnly ? 0 : 1)
          << c.ds->type << " " << channel;
      EXPECT_EQ(c.ds->images[slot - 1].planes.count, ownerOnly ? 0 : 1);
      EXPECT_EQ(c.ds->WriteChannel(channel, nullptr, step.get()), ownerOnly ? 0 : 1);
      EXPECT_EQ(c.ds->WriteChannel(channel, &desc, owner.get()), 1);
    }
  }

  // The step copies a plane of the same format into the image the session laid out.
  auto ds = Make<CLWDS_SingleCalib>();
  // Delivery takes two parties in a fixed order. The owner first writes the descriptor of slot 3,
  // which allocates the plane; the step then fills a plane of its own with the same descriptor and
  // writes it to 55. The reservation covers 56 only, so the plane channel stays open to the step.
  ASSERT_EQ(ds->WriteChannel(56, &desc, owner.get()), 1);
  EXPECT_EQ(testing::ReadSlotState(ds.get(), 54, step.get()).planeCount, 1);
  EXPECT_EQ(testing::ReadSlotIndex(ds.get(), 57, step.get()), 0) << "one plane is current";
  lw::SLWImage result;
  ASSERT_EQ(lw::SLWImage::Create(&result, &desc, 1), 1);
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&result, 0);
  std::memset(plane->data, 0x3C, plane->size);
  // The state travels with the pixels: it is set on the step's plane, and after the write the slot
  // reports ready as 1.
  plane->state = 1;
  EXPECT_EQ(ds->WriteChannel(55, plane, step.get()), 1);
  EXPECT_EQ(testing::ReadSlotState(ds.get(), 54, step.get()).ready, 1);
  EXPECT_EQ(ds->images[2].planes.data[0]->data[5], 0x3C);

  // Release empties every image.
  ASSERT_EQ(ds->OnRelease(), 1);
  // The index goes from 0 back to -1, which means that no plane is current.
  EXPECT_EQ(testing::ReadSlotIndex(ds.get(), 57, step.get()), -1);
  EXPECT_EQ(ds->images[2].planes.count, 0);
}

// Covers the multi session's channels whose records own memory. Each write has to copy deeply,
// because the writer's grid, list and preset stay its own, and each null write has to free what
// the data set held.
TEST_F(SessionDataSetTest, MultiCalibGridsCorrectionsAndPreset) {
  auto ds = Make<CLWDS_MultiCalib>();
  lw::SLWWarpGrid grid;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.5f, 2, 0, 3, 4), 1);
  for (LWDataSetChannel channel : {kChannelWarpGrid, kChannelSecondWarpGrid}) {
    ASSERT_EQ(ds->WriteChannel(channel, &grid, step.get()), 1);
    lw::SLWWarpGrid back;
    ASSERT_EQ(ds->ReadChannel(channel, &back, owner.get()), 1);
    EXPECT_EQ(back.points.count, grid.points.count);
    EXPECT_EQ(back.viewRatio, 1.5f);
    ASSERT_EQ(ds->WriteChannel(channel, nullptr, step.get()), 1);
    ASSERT_EQ(ds->ReadChannel(channel, &back, owner.get()), 1);
    EXPECT_EQ(back.points.count, 0) << "no data empties";
  }
  // The loop ended with a null write to both grids, so the first one is filled again to give the
  // release something to free.
  ASSERT_EQ(ds->WriteChannel(kChannelWarpGrid, &grid, step.get()), 1);

  lw::SLWMaskLayerList list;
  for (int32_t i = 0; i < 3; ++i) {
    auto* entry = new lw::SLWCorrectionEntry();
    entry->displayId = 10 + i;
    list.PushBack(entry);
  }
  // The list goes in through 142 and is looked at through 143, the only way to see it. The tail
  // must carry 12, the id of the third entry, which shows that the order is kept, and the head
  // must be a different node from the writer's.
  ASSERT_EQ(ds->WriteChannel(kChannelCorrectionEntries, &list, step.get()), 1);
  lw::SLWMaskLayerList* address = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelCorrectionEntriesAddress, &address, owner.get()), 1);
  ASSERT_EQ(address, &ds->corrections);
  EXPECT_EQ(address->count, 3);
  EXPECT_EQ(address->tail->displayId, 12);
  EXPECT_NE(address->head, list.head) << "a deep copy";

  lw::SLWManualMPPreset preset;
  preset.gridColumns = 5;
  preset.entries.Init();
  preset.entries.AddNew()->iIndex = 42;
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPPreset, &preset, step.get()), 1);
  lw::SLWManualMPPreset back;
  ASSERT_EQ(ds->ReadChannel(kChannelManualMPPreset, &back, owner.get()), 1);
  EXPECT_EQ(back.gridColumns, 5);
  ASSERT_EQ(back.entries.count, 1);
  EXPECT_EQ(back.entries.data[0].iIndex, 42);
  lw::SLWManualMPPreset* presetAddress = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelManualMPPresetAddress, &presetAddress, owner.get()), 1);
  EXPECT_EQ(presetAddress, &ds->preset);
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPPreset, nullptr, step.get()), 1);
  // A reset puts the columns back to their default of 2 and not to 0, and drops the entries.
  EXPECT_EQ(ds->preset.gridColumns, 2) << "no data resets";
  EXPECT_EQ(ds->preset.entries.count, 0);

  ASSERT_EQ(ds->WriteChannel(kChannelManualMPPreset, &preset, step.get()), 1);
  ASSERT_EQ(ds->OnRelease(), 1);
  EXPECT_EQ(ds->corrections.count, 0);
  EXPECT_EQ(ds->warpGrid.points.count, 0);
  EXPECT_EQ(ds->preset.gridColumns, 2);
  EXPECT_EQ(ds->preset.entries.count, 0);
}

// Writing through 91 and reading through 92, then clearing through 92 and reading through 91,
// shows that the two numbers share one storage and that neither is a read-only view of the other.
TEST_F(SessionDataSetTest, RoundCaveRecordIsOneRecordUnderTwoChannels) {
  auto ds = Make<CLWDS_RoundCaveCalib>();
  lw::SLWRoundCaveRecord record;
  lw::RoundCaveDefaults(&record);
  ASSERT_EQ(ds->WriteChannel(kChannelRoundCave, &record, owner.get()), 1);
  lw::SLWRoundCaveRecord back{};
  ASSERT_EQ(ds->ReadChannel(kChannelRoundCaveAlias, &back, step.get()), 1);
  EXPECT_EQ(std::memcmp(&back, &record, sizeof(record)), 0);
  ASSERT_EQ(ds->WriteChannel(kChannelRoundCaveAlias, nullptr, step.get()), 1);
  ASSERT_EQ(ds->ReadChannel(kChannelRoundCave, &back, step.get()), 1);
  EXPECT_EQ(back.geometry.Radius, 0.0f) << "a write without data clears the record";
  EXPECT_EQ(ds->ReadChannel(54, &back, step.get()), -1) << "slot 3 has no state channel";

  auto scatter = Make<CLWDS_ScatterCalib>();
  lw::SLWCorrectionRenderParam param;
  // Channel 22 belongs to the shared vocabulary, but the scatter session's profile leaves it out,
  // so a correct destination does not help.
  EXPECT_EQ(scatter->ReadChannel(kChannelRenderParam, &param, owner.get()), -1);
}

TEST_F(SessionDataSetTest, ModelCalibMeasurementListIsCopiedDeeply) {
  auto ds = Make<CLWDS_3DModelCalib>();
  lw::SLW3DMeasureList list;
  for (int32_t i = 0; i < 2; ++i) {
    auto* record = new lw::SLW3DMeasureRecord();
    record->id = 5 + i;
    // The two records get grids of different size, so a copy that mixed up the grids between nodes
    // would show in the point count of the tail.
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&record->grid, 1.0f, 2, 0, 2, 2 + i), 1);
    list.records.PushBack(record);
  }
  list.word = 9;
  ASSERT_EQ(ds->WriteChannel(kChannel3DMeasureList, &list, owner.get()), 1);
  lw::SLW3DMeasureList* address = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannel3DMeasureListAddress, &address, step.get()), 1);
  ASSERT_EQ(address, &ds->measurements);
  ASSERT_EQ(address->records.count, 2);
  EXPECT_NE(address->records.head, list.records.head);
  EXPECT_EQ(address->records.tail->id, 6);
  EXPECT_EQ(address->records.tail->grid.points.count, list.records.tail->grid.points.count);

  // Channel 183 fills a list of the reader's own with new nodes, while 184 above gave the address
  // of the live one. The copy stays usable once the lock is gone; the address does not.
  lw::SLW3DMeasureList copy;
  ASSERT_EQ(ds->ReadChannel(kChannel3DMeasureList, &copy, step.get()), 1);
  EXPECT_EQ(copy.word, 9);
  ASSERT_EQ(copy.records.count, 2);
  EXPECT_EQ(copy.records.head->id, 5);
  ASSERT_EQ(ds->WriteChannel(kChannel3DMeasureList, nullptr, owner.get()), 1);
  EXPECT_EQ(ds->measurements.records.count, 0) << "no data frees the nodes";
  ASSERT_EQ(ds->WriteChannel(kChannel3DMeasureList, &list, owner.get()), 1);
  ASSERT_EQ(ds->OnRelease(), 1);
  EXPECT_EQ(ds->measurements.records.count, 0);
}

// Channel 3 passes a tree by the address of a pointer to it, in both directions: a write copies
// the tree that the pointer leads to, and a read stores the address of the data set's own tree.
// Only the owner may write; a step gets 0 and the tree stays as it was.
TEST_F(SessionDataSetTest, NetCalibStepTreeIsCopiedFromTheTreeItsWriterPointsTo) {
  auto ds = Make<CLWDS_NetCalib>();
  lw::SLWBehaviourLog tree;
  tree.kind = 2;
  tree.tick = 77;
  for (int32_t i = 0; i < 3; ++i) {
    auto* node = new lw::SLWStepNode();
    node->tableIndex = 10 + i;
    tree.nodes.PushBack(node);
  }
  // The current node is a pointer into the tree's own list, so a plain copy of it would lead into
  // the writer's nodes. The data set has to find the node at the same position in its copy:
  // position 1 here, with table index 11.
  tree.current = tree.nodes.GetAt(1);
  const lw::SLWBehaviourLog* pointer = &tree;
  EXPECT_EQ(ds->WriteChannel(kChannelStepTree, &pointer, step.get()), 0) << "owner only";
  EXPECT_EQ(ds->stepTree.nodes.count, 0);
  ASSERT_EQ(ds->WriteChannel(kChannelStepTree, &pointer, owner.get()), 1);
  lw::SLWBehaviourLog* address = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelStepTree, &address, step.get()), 1);
  ASSERT_EQ(address, &ds->stepTree);
  EXPECT_EQ(address->kind, 2);
  ASSERT_EQ(address->nodes.count, 3);
  EXPECT_NE(address->nodes.head, tree.nodes.head) << "a copy";
  ASSERT_NE(address->current, nullptr);
  EXPECT_EQ(address->current->tableIndex, 11) << "the current node keeps its position";
  // Here the source is the tree held by the data set itself. A write that cleared the target
  // before copying would lose the three nodes, so this case has to be recognised first.
  EXPECT_EQ(ds->WriteChannel(kChannelStepTree, &address, owner.get()), 1) << "its own tree";
  EXPECT_EQ(ds->stepTree.nodes.count, 3);

  // Two forms of nothing are accepted: a valid source holding a null pointer, and a null source.
  // Both clear the tree, so the channel has to test the outer pointer before it looks at the inner
  // one.
  const lw::SLWBehaviourLog* none = nullptr;
  ASSERT_EQ(ds->WriteChannel(kChannelStepTree, &none, owner.get()), 1);
  EXPECT_EQ(ds->stepTree.nodes.count, 0) << "a null pointer clears";
  ASSERT_EQ(ds->WriteChannel(kChannelStepTree, &pointer, owner.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelStepTree, nullptr, owner.get()), 1);
  EXPECT_EQ(ds->stepTree.nodes.count, 0) << "no data clears";
  EXPECT_EQ(ds->stepTree.kind, 0);
  EXPECT_EQ(ds->stepTree.tick, 0u);
  ASSERT_EQ(ds->WriteChannel(kChannelStepTree, &pointer, owner.get()), 1);
  int result = 0;
  {
    // The failure is confined to the one call, and the result is checked only after the scope
    // ends, because the test framework may need memory itself to report a failed check.
    ScopedAllocationFailure failing;
    result = ds->WriteChannel(kChannelStepTree, &pointer, owner.get());
  }
  EXPECT_EQ(result, -1) << "a copy that runs out of memory";
  ASSERT_EQ(ds->WriteChannel(kChannelStepTree, &pointer, owner.get()), 1);
  ASSERT_EQ(ds->OnRelease(), 1);
  EXPECT_EQ(ds->stepTree.nodes.count, 0);
  EXPECT_EQ(ds->stepTree.current, nullptr);
}

// The network session answers 160 and 161 from manualPreset and not from the preset member that it
// inherits, so code that reaches past the channels has to pick the right one. The address channel
// refuses writes even from the owner.
TEST_F(SessionDataSetTest, NetCalibKeepsTheManualPresetOfTheAdjustmentAcrossCores) {
  auto ds = Make<CLWDS_NetCalib>();
  lw::SLWManualMPPreset preset;
  preset.gridRows = 3;
  preset.entries.Init();
  preset.entries.AddNew()->iIndex = 7;
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPPreset, &preset, step.get()), 1);
  lw::SLWManualMPPreset back;
  ASSERT_EQ(ds->ReadChannel(kChannelManualMPPreset, &back, owner.get()), 1);
  EXPECT_EQ(back.gridRows, 3);
  ASSERT_EQ(back.entries.count, 1);
  EXPECT_EQ(back.entries.data[0].iIndex, 7);
  lw::SLWManualMPPreset* address = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelManualMPPresetAddress, &address, owner.get()), 1);
  EXPECT_EQ(address, &ds->manualPreset);
  EXPECT_EQ(ds->WriteChannel(kChannelManualMPPresetAddress, &address, owner.get()), -1);
  ASSERT_EQ(ds->OnRelease(), 1);
  EXPECT_EQ(ds->manualPreset.entries.count, 0);
  EXPECT_EQ(ds->manualPreset.gridRows, 2);
}

TEST_F(SessionDataSetTest, NetCalibBlocksStateParametersAndDisplayCorrection) {
  auto ds = Make<CLWDS_NetCalib>();
  // Control-data blocks: 80 and 81 copy, 82 hands out the block behind 81 and assigns from an
  // address.
  lw::SLWUMA_GUICtrlData block;
  // The block carries two buffers, 12 bytes of init data and 8 bytes of work data. The 8 counts
  // the terminator of the seven letters, which is why the comparison below covers 8 bytes too.
  const int32_t init[3] = {1, 2, 3};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 12, init, sizeof(init)), 1);
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, 8, "workdat"), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelNetCtrlData, &block, step.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelNetMemberCtrlData, &block, step.get()), 1);
  EXPECT_NE(ds->ctrlData.initBuffer, block.initBuffer);
  lw::SLWUMA_GUICtrlData copy;
  ASSERT_EQ(ds->ReadChannel(kChannelNetCtrlData, &copy, owner.get()), 1);
  EXPECT_EQ(copy.type, 12);
  EXPECT_EQ(std::memcmp(copy.workBuffer, "workdat", 8), 0);
  lw::SLWUMA_GUICtrlData* address = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelNetMemberCtrlDataAddress, &address, owner.get()), 1);
  EXPECT_EQ(address, &ds->memberCtrlData);
  lw::SLWUMA_GUICtrlData other;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&other, 11, nullptr, 0), 1);
  const lw::SLWUMA_GUICtrlData* pointer = &other;
  // A write to 82 works like one to the step tree: the source is the address of a pointer, and the
  // block behind it is copied into the data set. Writing back the address that a read of 82 gave
  // is the self-assignment case and must leave the block intact.
  ASSERT_EQ(ds->WriteChannel(kChannelNetMemberCtrlDataAddress, &pointer, owner.get()), 1);
  EXPECT_EQ(ds->memberCtrlData.type, 11);
  EXPECT_EQ(ds->WriteChannel(kChannelNetMemberCtrlDataAddress, &address, owner.get()), 1)
      << "its own block";
  ASSERT_EQ(ds->WriteChannel(kChannelNetCtrlData, nullptr, step.get()), 1);
  EXPECT_EQ(ds->ctrlData.initBuffer, nullptr) << "no data frees the block";
  lw::SLWUMA_GUICtrlData broken;
  broken.type = 12;
  // A block whose size and buffer disagree is refused before anything is copied, as the copy would
  // otherwise read 64 bytes from a null pointer. The size is then put back to 0 so that the block
  // is consistent again.
  broken.initSize = 64;  // a size without its buffer
  EXPECT_EQ(ds->WriteChannel(kChannelNetCtrlData, &broken, step.get()), -1);
  broken.initSize = 0;
  // These blocks own their buffers and are freed by hand here; the data set's copies have their
  // own buffers and are not affected.
  copy.Free();
  other.Free();
  block.Free();

  // Manual adjustment state.
  lw::SLWManualMPState state;
  state.bValid = 1;
  state.names.AddNew()->id = 4;
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPState, &state, step.get()), 1);
  lw::SLWManualMPState back;
  ASSERT_EQ(ds->ReadChannel(kChannelManualMPState, &back, owner.get()), 1);
  EXPECT_EQ(back.bValid, 1);
  ASSERT_EQ(back.names.count, 1);
  EXPECT_EQ(back.names.data[0].id, 4);
  lw::SLWManualMPState* stateAddress = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelManualMPStateAddress, &stateAddress, owner.get()), 1);
  EXPECT_EQ(stateAddress, &ds->manualState);
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPState, nullptr, step.get()), 1);
  EXPECT_EQ(ds->manualState.names.count, 0);
  EXPECT_EQ(ds->manualState.bValid, 0);

  // Network parameters.
  lw::SLWNetCalibParam param;
  EXPECT_FLOAT_EQ(param.block.contentAspect, 4.0f / 3.0f);
  EXPECT_FLOAT_EQ(param.block.factor, 1.2f);
  param.block.fValid = 0x100;
  param.cores.Init();
  std::strcpy(param.cores.AddNew()->szName, "CORE_B");
  ASSERT_EQ(ds->WriteChannel(kChannelNetCalibParam, &param, step.get()), 1);
  lw::SLWNetCalibParam paramBack;
  ASSERT_EQ(ds->ReadChannel(kChannelNetCalibParam, &paramBack, owner.get()), 1);
  EXPECT_EQ(paramBack.block.fValid, 0x100u);
  ASSERT_EQ(paramBack.cores.count, 1);
  EXPECT_STREQ(paramBack.cores.data[0].szName, "CORE_B");
  // The array check also holds for an array nested in a record: a core list with the wrong element
  // size makes the whole write fail. The true size is restored at once, as param still has to be
  // cleaned up with it.
  param.cores.elementSize = 12;  // a foreign descriptor array
  EXPECT_EQ(ds->WriteChannel(kChannelNetCalibParam, &param, step.get()), -1);
  param.cores.elementSize = sizeof(lw::SLWNetCalibCore);
  ASSERT_EQ(ds->WriteChannel(kChannelNetCalibParam, nullptr, step.get()), 1);
  EXPECT_EQ(ds->netParam.cores.count, 0);
  EXPECT_EQ(ds->netParam.block.fValid, 0u);

  // Display correction: deep copies, and 143 hands out its correction entries.
  lw::SLWDisplayCorrection correction;
  correction.iWord0 = 3;
  auto* entry = new lw::SLWCorrectionEntry();
  entry->displayId = 77;
  correction.corrections.PushBack(entry);
  ASSERT_EQ(ds->WriteChannel(kChannelDisplayCorrection, &correction, step.get()), 1);
  // In this class 143 leads to the entries inside the display correction, while in the multi
  // session it leads to the corrections member. A reader can use the same channel for both without
  // knowing where the list lives.
  lw::SLWMaskLayerList* entries = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelCorrectionEntriesAddress, &entries, owner.get()), 1);
  ASSERT_EQ(entries, &ds->displayCorrection.corrections);
  ASSERT_EQ(entries->count, 1);
  EXPECT_EQ(entries->head->displayId, 77);
  lw::SLWDisplayCorrection correctionBack;
  ASSERT_EQ(ds->ReadChannel(kChannelDisplayCorrection, &correctionBack, owner.get()), 1);
  EXPECT_EQ(correctionBack.iWord0, 3);
  EXPECT_EQ(correctionBack.corrections.count, 1);
  lw::SLWDisplayCorrection* correctionAddress = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelDisplayCorrectionAddress, &correctionAddress, owner.get()), 1);
  EXPECT_EQ(correctionAddress, &ds->displayCorrection);

  // Release frees and resets all of it.
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPState, &state, step.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelNetMemberCtrlDataAddress, &pointer, owner.get()), 1);
  ASSERT_EQ(ds->OnRelease(), 1);
  EXPECT_EQ(ds->displayCorrection.corrections.count, 0);
  EXPECT_EQ(ds->displayCorrection.iWord0, 0);
  EXPECT_EQ(ds->manualState.names.count, 0);
  EXPECT_EQ(ds->memberCtrlData.initBuffer, nullptr);
  // Release restores these two to their defaults and not to plain zeros: the second command word
  // is -1 and the last selection word is 3.
  EXPECT_EQ(ds->commandWords[1], -1);
  EXPECT_EQ(ds->selection[20], 3);
}

// Uses the data set as agents do in operation, through links with locks and change notices instead
// of direct calls. The two links listen for opposite sides: the session for writes by others, the
// step for writes by the owner, so neither is woken by its own writes.
TEST_F(SessionDataSetTest, ProgressTravelsThroughALinkOfTheSession) {
  auto ds = Make<CLWDS_MultiCalib>();
  ASSERT_EQ(ds->Start(nullptr), 1);
  SLWAgentLinks sessionLinks, stepLinks;
  sessionLinks.Init(owner.get());
  stepLinks.Init(step.get());
  CLWInterOb* progressLink = testing::Subscribe(sessionLinks, ds.get(), kChangeOtherWrote);
  CLWInterOb* stepLink = testing::Subscribe(stepLinks, ds.get(), kChangeOwnerWrote);
  ASSERT_NE(progressLink, nullptr);
  ASSERT_NE(stepLink, nullptr);

  // The session moves its own progress record under the write lock of its link.
  ASSERT_EQ(progressLink->Lock(kModeReadWrite, testing::kTestTimeout), 1);
  lw::SLWSessionProgress progress{};
  ASSERT_EQ(progressLink->Read(kChannelProgress, &progress), 1);
  EXPECT_EQ(progress.maximum, 100);
  // The record is read, changed and written back inside one exclusive hold, so the other fields
  // keep their values and no other writer can come in between. The step later still sees stepWord
  // 10.
  progress.position = 40;
  ASSERT_EQ(progressLink->Write(kChannelProgress, &progress), 1);
  ASSERT_EQ(progressLink->Unlock(), 1);

  // The step (or a GUI relay) hears the owner's write and reads the new position.
  ASSERT_TRUE(stepLink->IsNotified());
  lw::SLWSessionProgress seen{};
  ASSERT_EQ(stepLink->Read(kChannelProgress, &seen), 1);
  EXPECT_EQ(seen.position, 40);
  EXPECT_EQ(seen.stepWord, 10);
  EXPECT_EQ(CountChanged(step.get(), stepLink), 1);
  ASSERT_EQ(stepLink->Unlock(), 1);

  // A step writing a slot the session reserved is refused through the link as well.
  ASSERT_EQ(stepLink->Lock(kModeReadWrite, testing::kTestTimeout), 1);
  const lw::SLWImageDesc desc = testing::SlotDesc(8, 4, 1);
  // Channel 56 is the descriptor of slot 3, reserved for the owner, and 48 that of slot 1, which
  // is not. The link passes on the data set's 0 unchanged.
  EXPECT_EQ(stepLink->Write(56, &desc), 0);
  EXPECT_EQ(stepLink->Write(48, &desc), 1);
  ASSERT_EQ(stepLink->Unlock(), 1);
  stepLinks.Clear();
  sessionLinks.Clear();
}

// Each deep copy is made to fail while memory is refused. The result has to be -1, and where the
// target is checked it must still be empty, so a failed copy leaves no half-filled record behind.
// The result is taken out of the scope first, so the checks run with memory available again.
TEST_F(SessionDataSetTest, ExhaustedMemoryFailsTheCopyWithMinusOne) {
  auto multi = Make<CLWDS_MultiCalib>();
  lw::SLWSessionOutputArray outputs;
  outputs.Init();
  for (int i = 0; i < 9; ++i) outputs.AddNew()->iWords[0] = i;  // more than the room for 5
  int result = 0;
  {
    ScopedAllocationFailure failing;
    result = multi->WriteChannel(kChannelOutputEntries, &outputs, step.get());
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(multi->outputs.count, 0) << "nothing taken";
  // The same write succeeds once memory is back, so the failure has not left the array unusable.
  ASSERT_EQ(multi->WriteChannel(kChannelOutputEntries, &outputs, step.get()), 1);

  lw::SLWWarpGrid grid;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.0f, 2, 0, 4, 4), 1);
  {
    ScopedAllocationFailure failing;
    result = multi->WriteChannel(kChannelWarpGrid, &grid, step.get());
  }
  EXPECT_EQ(result, -1);

  auto model = Make<CLWDS_3DModelCalib>();
  lw::SLW3DMeasureList list;
  list.records.PushBack(new lw::SLW3DMeasureRecord());
  {
    ScopedAllocationFailure failing;
    result = model->WriteChannel(kChannel3DMeasureList, &list, owner.get());
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(model->measurements.records.count, 0);

  auto net = Make<CLWDS_NetCalib>();
  auto* entry = new lw::SLWCorrectionEntry();
  entry->displayId = 1;
  // The entry is put straight into the member and not through the channel, so that the read is the
  // only call that has to allocate. This covers the failing direction out of the data set, where
  // the other cases cover writes.
  net->displayCorrection.corrections.PushBack(entry);
  lw::SLWDisplayCorrection copy;
  {
    ScopedAllocationFailure failing;
    result = net->ReadChannel(kChannelDisplayCorrection, &copy, owner.get());
  }
  EXPECT_EQ(result, -1);
  lw::SLWNetCalibParam param;
  param.cores.Init();
  for (int i = 0; i < 8; ++i) param.cores.AddNew();
  {
    ScopedAllocationFailure failing;
    result = net->WriteChannel(kChannelNetCalibParam, &param, owner.get());
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(net->netParam.cores.count, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
