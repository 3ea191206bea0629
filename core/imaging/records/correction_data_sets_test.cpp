// The correction, correction-entry and direct-render data sets: catalogue numbers, the channels
// each serves (every other number answers -1), per-channel owner rules and change bits, and bad
// input (missing buffers, foreign layouts, exhausted memory).
#include "core/imaging/records/correction_data_sets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing_support::ScopedAllocationFailure;
using testing::DataSetTest;
using testing::TestAgent;

// Every data set is made with the first agent as its owner, so passing one agent or the other to a
// channel call selects the owner or the foreign path.
class CorrectionDataSetTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("PA_CORRECTION");
  std::unique_ptr<TestAgent> other = MakeAgent("SA_SESSION");

  // Returns the concrete class, so tests can compare what a channel reports with the members
  // behind it.
  template <typename T>
  std::unique_ptr<T> Make(const char* name) {
    return MakeDataSet<T>(owner.get(), name);
  }
};

// Reads as no agent at all, which is not the owner, so looking at the status does not disturb the
// bits. The start value -7 would show up if the call wrote nothing.
uint32_t Status(CLWDataSet* dataSet) {
  int32_t status = -7;
  EXPECT_EQ(dataSet->ReadChannel(kChannelStatus, &status, nullptr), 1);
  return static_cast<uint32_t>(status);
}

// A list of n correction entries whose display ids are first, first + 1, ...
void FillEntries(lw::SLWMaskLayerList* list, int32_t n, int32_t first) {
  // Clearing first lets one test refill the same list with another length. A call with n = 4 and
  // first = 30 gives ids 30 to 33 with values 100 to 103.
  list->Clear();
  for (int32_t i = 0; i < n; ++i) {
    auto* entry = new lw::SLWCorrectionEntry();
    entry->displayId = first + i;
    entry->value = 100 + i;
    // Gives each entry a bitmap of its own, so a copy of the list has to go deeper than the nodes.
    // ASSERT_EQ leaves only this helper, which must return void for it; the calling test goes on.
    ASSERT_EQ(lw::SLWMask::Init(&entry->mask, 64, 32, 1, 1), 1);
    // The list takes the node over, so nothing is deleted here.
    list->PushBack(entry);
  }
}

// Follows the links and ignores the stored count, so comparing the two shows whether they still
// agree.
std::vector<int32_t> Ids(const lw::SLWMaskLayerList& list) {
  std::vector<int32_t> ids;
  for (const lw::SLWCorrectionEntry* n = list.head; n != nullptr; n = n->next)
    ids.push_back(n->displayId);
  return ids;
}

// The 77 is a time stamp that a test reads back to see that the descriptor is kept whole.
// EXPECT_EQ is used because ASSERT_EQ cannot stand in a function that returns a value.
lw::SLWImageDesc RgbDesc(int32_t width, int32_t height, int32_t planes) {
  lw::SLWImageDesc desc;
  EXPECT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, width, height, 0, planes, 77, 0, 0), 1);
  return desc;
}

TEST_F(CorrectionDataSetTest, EachClassHasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  // Holds its data set by unique_ptr, so cases can be moved into the vector but not copied.
  struct Case {
    std::unique_ptr<CLWDataSet> dataSet;
    const char* className;
    std::set<LWDataSetChannel> read;
    std::set<LWDataSetChannel> written;
  };
  // Plain numbers in place of the constants, so a changed constant makes the test fail. The sets
  // differ in two places: 142 takes entries in and can only be written, 143 hands out their
  // address and can only be read.
  const std::set<LWDataSetChannel> correctionRead{1, 22, 35, 42, 44, 99, 117, 141, 143, 173, 174};
  const std::set<LWDataSetChannel> correctionWritten{1, 22, 42, 44, 99, 117, 141, 142, 173};
  std::vector<Case> cases;
  cases.push_back({Make<CLWDS_LWCorrection>("PA_CORRECTION"), "CLWDS_LWCorrection", correctionRead,
                   correctionWritten});
  cases.push_back({Make<CLWDS_LWNetCorrection>("PA_NETCORRECTION"), "CLWDS_LWNetCorrection",
                   correctionRead, correctionWritten});
  cases.push_back({Make<CLWDS_LWCorrBigData>("PA_CORRECTION_BIGDATA"),
                   "CLWDS_LWCorrBigData",
                   {117, 144, 145},
                   {117, 144}});
  cases.push_back({Make<CLWDS_DirectRenderer>("SA_DIRECTRENDER"),
                   "CLWDS_DirectRenderer",
                   {1, 2, 22},
                   {1, 2, 22}});
  // A zeroed buffer, so an unserved channel gets a valid pointer and its -1 must come from the
  // channel number, not from a missing buffer.
  alignas(16) uint8_t buffer[4096] = {};
  for (Case& c : cases) {
    const SLWDataSetClassInfo* info = FindDataSetClass(c.dataSet->type);
    ASSERT_NE(info, nullptr) << c.className;
    EXPECT_STREQ(info->className, c.className);
    // Served channels are skipped because several would take the zero bytes for a grid, mask or
    // list object. The owner makes the calls, so no answer can be the 0 of the owner rule.
    for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
      if (c.read.count(channel) == 0) {
        EXPECT_EQ(c.dataSet->ReadChannel(channel, buffer, owner.get()), -1)
            << c.className << " read " << channel;
      }
      if (c.written.count(channel) == 0) {
        EXPECT_EQ(c.dataSet->WriteChannel(channel, buffer, owner.get()), -1)
            << c.className << " write " << channel;
      }
    }
    // Every channel read without a destination.
    for (LWDataSetChannel channel : c.read) {
      // A read of a served channel must check its destination before it writes or clears anything.
      EXPECT_EQ(c.dataSet->ReadChannel(channel, nullptr, owner.get()), -1)
          << c.className << " read " << channel << " without destination";
    }
  }
}

// The correction data set and its network twin behave alike; only the type number differs.
template <typename T>
class CorrectionRulesTest : public CorrectionDataSetTest {};
using CorrectionClasses = ::testing::Types<CLWDS_LWCorrection, CLWDS_LWNetCorrection>;
// Runs each TYPED_TEST of this suite once per class, so a rule that breaks in the derived class
// alone is seen too.
TYPED_TEST_SUITE(CorrectionRulesTest, CorrectionClasses);

TYPED_TEST(CorrectionRulesTest, OtherAgentsChangeOnlyCommandGridAndMask) {
  // The base class depends on the type parameter, so members need this-> and the member template
  // needs the template keyword.
  auto ds = this->template Make<TypeParam>("PA_CORRECTION");
  CLWAgent* other = this->other.get();
  lw::SLWCorrectionRenderParam param;
  // The default is -1, so a 9 that slipped through would be visible afterwards.
  param.iCalibSet = 9;
  lw::SLWEdgeBlendParam blend{1, 0.1f, 0.3f, 0.7f};
  lw::SLWMaskLayerList list;
  FillEntries(&list, 2, 5);
  const lw::SLWImageDesc desc = RgbDesc(4, 2, 1);
  // Lies outside both change bits, so a status accepted by mistake could not be taken for one of
  // them.
  int32_t status = 0x30;
  // Owner-only channels: refused, and nothing changes.
  EXPECT_EQ(ds->WriteChannel(kChannelRenderParam, &param, other), 0);
  // Without source the owner would get the defaults back; another agent has to be refused before
  // that happens.
  EXPECT_EQ(ds->WriteChannel(kChannelRenderParam, nullptr, other), 0);
  EXPECT_EQ(ds->WriteChannel(kChannelEdgeBlend, &blend, other), 0);
  EXPECT_EQ(ds->WriteChannel(kChannelCorrectionEntries, &list, other), 0);
  EXPECT_EQ(ds->WriteChannel(kChannelImageDescriptor, &desc, other), 0);
  EXPECT_EQ(ds->WriteChannel(kChannelImagePlane, nullptr, other), 0);
  EXPECT_EQ(ds->WriteChannel(kChannelStatus, &status, other), 0);
  // The members are checked directly, as a 0 alone would not prove that nothing was written before
  // the refusal.
  EXPECT_EQ(ds->renderParam.iCalibSet, -1);
  EXPECT_EQ(ds->edgeBlend.plateau, 0.5f);
  EXPECT_EQ(ds->entries.count, 0);
  EXPECT_EQ(ds->contentImage.planes.count, 0);
  EXPECT_EQ(Status(ds.get()), 0u);

  // The owner writes them without touching the bits.
  EXPECT_EQ(ds->WriteChannel(kChannelRenderParam, &param, this->owner.get()), 1);
  EXPECT_EQ(ds->WriteChannel(kChannelEdgeBlend, &blend, this->owner.get()), 1);
  // This channel copies the nodes, so the data set and the local list each free their own.
  EXPECT_EQ(ds->WriteChannel(kChannelCorrectionEntries, &list, this->owner.get()), 1);
  lw::SLWCorrectionRenderParam readParam;
  EXPECT_EQ(ds->ReadChannel(kChannelRenderParam, &readParam, other), 1);
  EXPECT_EQ(readParam.iCalibSet, 9);
  lw::SLWEdgeBlendParam readBlend{};
  EXPECT_EQ(ds->ReadChannel(kChannelEdgeBlend, &readBlend, other), 1);
  // An exact float comparison holds here because the bytes pass through unchanged from the same
  // literal 0.7f.
  EXPECT_EQ(readBlend.gamma, 0.7f);
  EXPECT_EQ(Ids(ds->entries), (std::vector<int32_t>{5, 6}));
  EXPECT_NE(ds->entries.head, list.head) << "a deep copy";
  // The channel fills in a pointer, so the address of the pointer variable is passed, not a list.
  lw::SLWMaskLayerList* address = nullptr;
  EXPECT_EQ(ds->ReadChannel(kChannelCorrectionEntriesAddress, &address, other), 1);
  EXPECT_EQ(address, &ds->entries);
  EXPECT_EQ(Status(ds.get()), 0u);

  // Without data: defaults back.
  EXPECT_EQ(ds->WriteChannel(kChannelRenderParam, nullptr, this->owner.get()), 1);
  // Both fields are checked because the defaults are not all zero: a reset that only cleared the
  // bytes would give 0 for each.
  EXPECT_EQ(ds->renderParam.iCalibSet, -1);
  EXPECT_EQ(ds->renderParam.iModeValue, 1);
  EXPECT_EQ(ds->WriteChannel(kChannelEdgeBlend, nullptr, this->owner.get()), 1);
  EXPECT_EQ(ds->edgeBlend.bAvailable, 0);
  EXPECT_EQ(ds->edgeBlend.gradient, 0.2f);
  EXPECT_EQ(ds->WriteChannel(kChannelCorrectionEntries, nullptr, this->owner.get()), 1);
  EXPECT_EQ(ds->entries.count, 0);
}

TYPED_TEST(CorrectionRulesTest, ForeignWritesSetTheirBitAndOnlyTheOwnersReadClearsIt) {
  auto ds = this->template Make<TypeParam>("PA_CORRECTION");
  CLWAgent* owner = this->owner.get();
  CLWAgent* other = this->other.get();
  const SLWCommandPair command{12, 3};
  lw::SLWWarpGrid grid;
  // 3 rows by 4 columns make the 12 points that are counted after the read below.
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.5f, 2, 1, 3, 4), 1);

  // The owner's own writes set nothing.
  EXPECT_EQ(ds->WriteChannel(kChannelCommandCode, &command, owner), 1);
  EXPECT_EQ(ds->WriteChannel(kChannelWarpGrid, &grid, owner), 1);
  EXPECT_EQ(Status(ds.get()), 0u);

  // The bits add up: the command write gives 0x2, and the grid write that follows makes it 0x3
  // without losing the first.
  EXPECT_EQ(ds->WriteChannel(kChannelCommandCode, &command, other), 1);
  EXPECT_EQ(Status(ds.get()), kCorrectionCommandChanged);
  EXPECT_EQ(ds->WriteChannel(kChannelWarpGrid, &grid, other), 1);
  EXPECT_EQ(Status(ds.get()), kCorrectionCommandChanged | kCorrectionGridChanged);

  // Another agent's reads leave the bits.
  SLWCommandPair readCommand;
  lw::SLWWarpGrid readGrid;
  EXPECT_EQ(ds->ReadChannel(kChannelCommandCode, &readCommand, other), 1);
  EXPECT_EQ(ds->ReadChannel(kChannelWarpGrid, &readGrid, other), 1);
  EXPECT_EQ(Status(ds.get()), kCorrectionCommandChanged | kCorrectionGridChanged);

  // The owner's read clears the bit of that channel only.
  EXPECT_EQ(ds->ReadChannel(kChannelWarpGrid, &readGrid, owner), 1);
  EXPECT_EQ(readGrid.points.count, 12u);
  EXPECT_EQ(readGrid.qPtCols, 4u);
  EXPECT_EQ(Status(ds.get()), kCorrectionCommandChanged);
  EXPECT_EQ(ds->ReadChannel(kChannelCommandCode, &readCommand, owner), 1);
  EXPECT_EQ(readCommand.code, 12);
  EXPECT_EQ(readCommand.kind, 3);
  EXPECT_EQ(Status(ds.get()), 0u);

  // Writes without data: the empty pair, an empty grid; the bits are set all the same.
  EXPECT_EQ(ds->WriteChannel(kChannelCommandCode, nullptr, other), 1);
  EXPECT_EQ(ds->WriteChannel(kChannelWarpGrid, nullptr, other), 1);
  EXPECT_EQ(ds->command.code, -1);
  EXPECT_EQ(ds->command.kind, 7);
  EXPECT_EQ(ds->warpGrid.points.count, 0u);
  EXPECT_EQ(ds->warpGrid.tPtTopo, lw::kGridTopoEmpty);
  EXPECT_EQ(Status(ds.get()), kCorrectionCommandChanged | kCorrectionGridChanged);

  // The status word: the owner sets it, no data gives 0.
  const int32_t value = 0x41;
  // The word holds 0x3 before this write. 0x41 has bit 0x1 but not 0x2, so the result shows that
  // the value replaces the old bits and is not merged with them.
  EXPECT_EQ(ds->WriteChannel(kChannelStatus, &value, owner), 1);
  EXPECT_EQ(Status(ds.get()), 0x41u);
  EXPECT_EQ(ds->WriteChannel(kChannelStatus, nullptr, owner), 1);
  EXPECT_EQ(Status(ds.get()), 0u);
}

TEST_F(CorrectionDataSetTest, OwnerReadsBesideEachOtherLoseNoClear) {
  // Shared readers run at once: the owner clearing the grid bit and the command bit from two
  // threads must leave neither bit set again.
  auto ds = Make<CLWDS_LWCorrection>("PA_CORRECTION");
  lw::SLWWarpGrid grid;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.0f, 0, 0, 2, 2), 1);
  // A lost clear depends on timing, so one pass would prove little; the rounds give the two reads
  // many chances to meet.
  for (int round = 0; round < 2000; ++round) {
    // Written by the other agent, so that each round starts with both bits set.
    ASSERT_EQ(ds->WriteChannel(kChannelCommandCode, nullptr, other.get()), 1);
    ASSERT_EQ(ds->WriteChannel(kChannelWarpGrid, &grid, other.get()), 1);
    // Starts at zero again in each round. Each thread counts itself in and spins until both are
    // there, so the reads start as close together as possible.
    std::atomic<int> ready{0};
    auto reader = [&](LWDataSetChannel channel, void* destination) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      ds->ReadChannel(channel, destination, owner.get());
    };
    // Each thread has its own destination, so the status word is what they both change. With a
    // separate load and store both could see 0x3, one store 0x1 and the other 0x2, and a cleared
    // bit would be back.
    SLWCommandPair command;
    lw::SLWWarpGrid copy;
    std::thread first(reader, kChannelCommandCode, &command);
    std::thread second(reader, kChannelWarpGrid, &copy);
    // Both threads must end before the status is read, and before the counter and destinations
    // they refer to go out of scope.
    first.join();
    second.join();
    ASSERT_EQ(Status(ds.get()), 0u) << "round " << round;
  }
}

TYPED_TEST(CorrectionRulesTest, MaskIsWrittenByAnyoneAndReadAsADeepCopy) {
  auto ds = this->template Make<TypeParam>("PA_CORRECTION");
  lw::SLWMask mask;
  // The odd size differs from the empty mask's 0, so width and height show which mask has arrived.
  ASSERT_EQ(lw::SLWMask::Init(&mask, 400, 300, 1, 1), 1);
  EXPECT_EQ(ds->WriteChannel(kChannelMask, &mask, this->other.get()), 1);
  EXPECT_EQ(ds->mask._ViewW, 400);
  EXPECT_EQ(lw::SLWMask::HasBitmap(&ds->mask), 1);
  // Different plane memory proves that the pixels were copied; a shared pointer would be freed
  // twice.
  EXPECT_NE(ds->mask.MaskBmp.planes.data[0], mask.MaskBmp.planes.data[0]);
  EXPECT_EQ(Status(ds.get()), 0u) << "the mask has no change bit";

  lw::SLWMask read;
  EXPECT_EQ(ds->ReadChannel(kChannelMask, &read, this->other.get()), 1);
  EXPECT_EQ(read._ViewH, 300);
  EXPECT_EQ(lw::SLWMask::HasBitmap(&read), 1);
  // The reader's copy is separate as well, so it stays valid when the data set's mask is written
  // again.
  EXPECT_NE(read.MaskBmp.planes.data[0], ds->mask.MaskBmp.planes.data[0]);
  lw::SLWMask* address = nullptr;
  EXPECT_EQ(ds->ReadChannel(kChannelMaskAddress, &address, this->other.get()), 1);
  EXPECT_EQ(address, &ds->mask);

  // An empty mask is a valid write, open to another agent as well, and takes the bitmap away.
  EXPECT_EQ(ds->WriteChannel(kChannelMask, nullptr, this->other.get()), 1);
  EXPECT_EQ(ds->mask._ViewW, 0);
  EXPECT_EQ(lw::SLWMask::HasBitmap(&ds->mask), 0);
}

TYPED_TEST(CorrectionRulesTest, ContentImageChannels) {
  auto ds = this->template Make<TypeParam>("PA_CORRECTION");
  CLWAgent* owner = this->owner.get();
  // Empty at start: no planes, no current plane.
  SLWImageState state{-1, -1, -1, -1};
  EXPECT_EQ(ds->ReadChannel(kChannelImageState, &state, owner), 1);
  EXPECT_EQ(state.reserved0, 0);
  EXPECT_EQ(state.planeCount, 0);
  EXPECT_EQ(state.currentFilled, 0);
  // A non-null start value that is not followed, so the nullptr below must have been written by
  // the channel.
  lw::SLWImageBuffer* plane = reinterpret_cast<lw::SLWImageBuffer*>(1);
  EXPECT_EQ(ds->ReadChannel(kChannelImagePlane, &plane, owner), 1);
  EXPECT_EQ(plane, nullptr);
  lw::SLWImageBuffer source;
  // The 24 matches the plane layout of the 4 x 2 descriptor used further down, so this buffer is
  // refused now for want of a current plane and accepted later.
  ASSERT_EQ(lw::SLWImageBuffer::Alloc(&source, 24, 2, 1), 1);
  EXPECT_EQ(ds->WriteChannel(kChannelImagePlane, &source, owner), 0) << "no current plane";

  // A descriptor creates zeroed planes; a bad one is refused.
  lw::SLWImageDesc bad = RgbDesc(4, 2, 2);
  // Spoils one field of an otherwise usable descriptor, so the refusal can be put down to the
  // negative line size.
  bad.BytPerLn = -1;
  EXPECT_EQ(ds->WriteChannel(kChannelImageDescriptor, &bad, owner), 0);
  const lw::SLWImageDesc desc = RgbDesc(4, 2, 2);
  EXPECT_EQ(ds->WriteChannel(kChannelImageDescriptor, &desc, owner), 1);
  ASSERT_EQ(ds->contentImage.planes.count, 2);
  // Index 23 closes the 24 bytes of the second plane, so zeroing has to reach its end.
  EXPECT_EQ(ds->contentImage.planes.data[1]->data[23], 0);
  lw::SLWImageDesc readDesc;
  EXPECT_EQ(ds->ReadChannel(kChannelImageDescriptor, &readDesc, owner), 1);
  EXPECT_EQ(readDesc.Width, 4);
  EXPECT_EQ(readDesc.TmPerBm, 77u) << "with its time stamp";

  // With a current plane: a plane of its layout is copied in, another layout is refused, no data
  // zeroes it.
  ds->contentImage.currentPlane = 1;
  // The planes are zero so far, so any 0x5c found in them later comes from this buffer.
  std::memset(source.data, 0x5c, source.size);
  // The filled mark travels with the pixels: the state channel reports currentFilled as 1 after
  // the copy.
  source.state = 1;
  EXPECT_EQ(ds->WriteChannel(kChannelImagePlane, &source, owner), 1);
  EXPECT_EQ(ds->contentImage.planes.data[1]->data[7], 0x5c);
  EXPECT_EQ(ds->ReadChannel(kChannelImageState, &state, owner), 1);
  EXPECT_EQ(state.planeCount, 2);
  EXPECT_EQ(state.currentFilled, 1);
  EXPECT_EQ(ds->ReadChannel(kChannelImagePlane, &plane, owner), 1);
  EXPECT_EQ(plane, ds->contentImage.planes.data[1]);
  // The pointer comes from the read above and is the current plane itself, so the write succeeds
  // without copying.
  EXPECT_EQ(ds->WriteChannel(kChannelImagePlane, plane, owner), 1) << "its own plane";
  lw::SLWImageBuffer wrong;
  // Made with 12 in place of 24, so the layouts differ and the copy must be refused before it
  // touches the plane.
  ASSERT_EQ(lw::SLWImageBuffer::Alloc(&wrong, 12, 2, 1), 1);
  EXPECT_EQ(ds->WriteChannel(kChannelImagePlane, &wrong, owner), 0);
  EXPECT_EQ(ds->contentImage.planes.data[1]->data[7], 0x5c);
  EXPECT_EQ(ds->WriteChannel(kChannelImagePlane, nullptr, owner), 1);
  // Only the pixels go; the plane stays allocated and current.
  EXPECT_EQ(ds->contentImage.planes.data[1]->data[7], 0);

  // An index beyond the planes counts as none.
  ds->contentImage.currentPlane = 5;
  // Index 5 with two planes is out of range. The read reports no filled plane and also puts the
  // index back to -1, so it changes the image.
  EXPECT_EQ(ds->ReadChannel(kChannelImageState, &state, owner), 1);
  EXPECT_EQ(state.currentFilled, 0);
  EXPECT_EQ(ds->contentImage.currentPlane, -1);

  // A missing descriptor is not an error: the image loses its planes and its current index.
  EXPECT_EQ(ds->WriteChannel(kChannelImageDescriptor, nullptr, owner), 1);
  EXPECT_EQ(ds->contentImage.planes.count, 0);
  EXPECT_EQ(ds->contentImage.currentPlane, -1);
  // These buffers are freed by hand. The data set copied the pixels and did not take the memory
  // over, so it is not affected.
  lw::SLWImageBuffer::Free(&source);
  lw::SLWImageBuffer::Free(&wrong);
}

TYPED_TEST(CorrectionRulesTest, ReleaseRestoresEveryDefault) {
  auto ds = this->template Make<TypeParam>("PA_CORRECTION");
  CLWAgent* owner = this->owner.get();
  const SLWCommandPair command{3, 1};
  lw::SLWWarpGrid grid;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.0f, 2, 0, 2, 2), 1);
  lw::SLWMaskLayerList list;
  FillEntries(&list, 1, 0);
  const lw::SLWImageDesc desc = RgbDesc(4, 2, 1);
  lw::SLWEdgeBlendParam blend{1, 0.0f, 0.0f, 0.0f};
  lw::SLWMask mask;
  ASSERT_EQ(lw::SLWMask::Init(&mask, 40, 30, 1, 1), 1);
  // Written by the other agent so that a change bit is pending when the release comes; the owner's
  // writes below would leave the status at 0.
  ASSERT_EQ(ds->WriteChannel(kChannelCommandCode, &command, this->other.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelWarpGrid, &grid, owner), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelCorrectionEntries, &list, owner), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelImageDescriptor, &desc, owner), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelEdgeBlend, &blend, owner), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelMask, &mask, owner), 1);
  // Set directly on the member, as the release has to undo any value however it got there.
  ds->renderParam.iCalibSet = 4;

  EXPECT_EQ(ds->OnRelease(), 1);
  // The command bit was 0x2 before, so 0 here shows that release drops news the owner had not
  // read.
  EXPECT_EQ(Status(ds.get()), 0u);
  EXPECT_EQ(ds->command.code, -1);
  EXPECT_EQ(ds->command.kind, 7);
  EXPECT_EQ(ds->warpGrid.points.count, 0u);
  EXPECT_EQ(ds->entries.count, 0);
  EXPECT_EQ(ds->contentImage.planes.count, 0);
  EXPECT_EQ(ds->contentImage.currentPlane, -1);
  // The blend written above has a plateau of 0, so 0.5 means that the defaults were restored and
  // not just zeroed.
  EXPECT_EQ(ds->edgeBlend.plateau, 0.5f);
  EXPECT_EQ(ds->renderParam.iCalibSet, -1);
  EXPECT_EQ(lw::SLWMask::HasBitmap(&ds->mask), 0);
}

TEST_F(CorrectionDataSetTest, NetCorrectionDiffersOnlyInItsType) {
  auto plain = Make<CLWDS_LWCorrection>("PA_CORRECTION");
  auto net = Make<CLWDS_LWNetCorrection>("PA_NETCORRECTION");
  // The type number selects the entry in the class catalogue, so plain numbers here catch a shift
  // of the constants.
  EXPECT_EQ(plain->type, 23);
  EXPECT_EQ(net->type, 24);
  // Equal sizes show that the derived class adds no data members, so both can be handled through
  // the base class.
  EXPECT_EQ(sizeof(CLWDS_LWNetCorrection), sizeof(CLWDS_LWCorrection));
}

TEST_F(CorrectionDataSetTest, BigDataCopiesEntriesReusingNodesInOrder) {
  auto ds = Make<CLWDS_LWCorrBigData>("PA_CORRECTION_BIGDATA");
  lw::SLWMaskLayerList list;
  FillEntries(&list, 3, 10);
  // Any writer.
  EXPECT_EQ(ds->WriteChannel(kChannelBigDataEntries, &list, other.get()), 1);
  EXPECT_EQ(Ids(ds->entries), (std::vector<int32_t>{10, 11, 12}));
  // The node addresses are kept to be compared after later writes, which shows whether nodes are
  // reused or made anew.
  const lw::SLWCorrectionEntry* first = ds->entries.head;
  const lw::SLWCorrectionEntry* second = first->next;
  EXPECT_EQ(lw::SLWMask::HasBitmap(&first->mask), 1);

  // Fewer entries: the first nodes are reused, the surplus freed.
  FillEntries(&list, 2, 20);
  EXPECT_EQ(ds->WriteChannel(kChannelBigDataEntries, &list, other.get()), 1);
  EXPECT_EQ(Ids(ds->entries), (std::vector<int32_t>{20, 21}));
  // Same address but id 20 in place of 10: the contents were overwritten in the old node.
  EXPECT_EQ(ds->entries.head, first);
  EXPECT_EQ(ds->entries.head->next, second);
  EXPECT_EQ(ds->entries.count, 2);
  // More entries: the missing ones are added behind.
  FillEntries(&list, 4, 30);
  EXPECT_EQ(ds->WriteChannel(kChannelBigDataEntries, &list, other.get()), 1);
  EXPECT_EQ(Ids(ds->entries), (std::vector<int32_t>{30, 31, 32, 33}));
  EXPECT_EQ(ds->entries.head, first);

  lw::SLWMaskLayerList read;
  // The destination already holds an entry with id 99, which must be gone after the read; a read
  // replaces the list and does not append to it.
  FillEntries(&read, 1, 99);
  EXPECT_EQ(ds->ReadChannel(kChannelBigDataEntries, &read, other.get()), 1);
  EXPECT_EQ(Ids(read), (std::vector<int32_t>{30, 31, 32, 33}));
  // The fourth entry has value 100 + 3, so values are copied along with ids and the tail pointer
  // is at the last node.
  EXPECT_EQ(read.tail->value, 103);
  EXPECT_NE(read.head, ds->entries.head);
  lw::SLWMaskLayerList* address = nullptr;
  EXPECT_EQ(ds->ReadChannel(kChannelBigDataEntriesAddress, &address, other.get()), 1);
  EXPECT_EQ(address, &ds->entries);

  // The status word belongs to the owner; entries carry no bit.
  EXPECT_EQ(Status(ds.get()), 0u);
  const int32_t value = 5;
  // In this data set the owner rule covers the status word alone; the same agent has just written
  // entries without being refused.
  EXPECT_EQ(ds->WriteChannel(kChannelStatus, &value, other.get()), 0);
  EXPECT_EQ(Status(ds.get()), 0u);
  EXPECT_EQ(ds->WriteChannel(kChannelStatus, &value, owner.get()), 1);
  EXPECT_EQ(Status(ds.get()), 5u);

  EXPECT_EQ(ds->WriteChannel(kChannelBigDataEntries, nullptr, other.get()), 1);
  EXPECT_EQ(ds->entries.count, 0);
  EXPECT_EQ(ds->entries.head, nullptr);
  FillEntries(&list, 1, 0);
  // Fills the list again, since a release of an empty list would show nothing.
  ASSERT_EQ(ds->WriteChannel(kChannelBigDataEntries, &list, other.get()), 1);
  EXPECT_EQ(ds->OnRelease(), 1);
  EXPECT_EQ(ds->entries.count, 0);
  EXPECT_EQ(Status(ds.get()), 0u);
}

TEST_F(CorrectionDataSetTest, ExhaustedMemoryFailsTheCopyAndKeepsTheBits) {
  auto ds = Make<CLWDS_LWCorrection>("PA_CORRECTION");
  auto big = Make<CLWDS_LWCorrBigData>("PA_CORRECTION_BIGDATA");
  lw::SLWMaskLayerList list;
  FillEntries(&list, 3, 1);
  const SLWCommandPair command{1, 1};
  ASSERT_EQ(ds->WriteChannel(kChannelCommandCode, &command, other.get()), 1);
  // One node is in place and three are to come, so reusing nodes cannot be enough and the copy has
  // to allocate.
  lw::SLWMaskLayerList held;
  FillEntries(&held, 1, 50);
  ASSERT_EQ(ds->WriteChannel(kChannelCorrectionEntries, &held, owner.get()), 1);
  // Any non-zero value will do; it has to survive the failed write.
  const int32_t bigStatus = 0x8;
  ASSERT_EQ(big->WriteChannel(kChannelStatus, &bigStatus, owner.get()), 1);
  lw::SLWMaskLayerList read;
  // Results are stored inside the failing scope and checked after it, because the test macros may
  // need memory themselves.
  int entriesResult = 0;
  int bigResult = 0;
  int readResult = 0;
  {
    ScopedAllocationFailure failing;
    // The owner writes here, as another agent would be refused with 0 before any memory is asked
    // for.
    entriesResult = ds->WriteChannel(kChannelCorrectionEntries, &list, owner.get());
    bigResult = big->WriteChannel(kChannelBigDataEntries, &list, other.get());
  }
  EXPECT_EQ(entriesResult, -1);
  EXPECT_EQ(bigResult, -1);
  // The list may hold the one reused node or none, so the exact count is left open. What must hold
  // is that the count matches the links.
  EXPECT_LE(ds->entries.count, 1) << "left cleared or partly copied";
  EXPECT_EQ(static_cast<size_t>(ds->entries.count), Ids(ds->entries).size())
      << "count and links agree";
  // This list was empty before, so there was no node to reuse and nothing can have been copied.
  EXPECT_EQ(big->entries.count, 0);
  EXPECT_EQ(Status(ds.get()), kCorrectionCommandChanged);
  EXPECT_EQ(Status(big.get()), 0x8u);

  // A read into a list when memory runs out.
  ASSERT_EQ(big->WriteChannel(kChannelBigDataEntries, &list, other.get()), 1);
  {
    ScopedAllocationFailure failing;
    // The destination is an empty list, so the first node already needs memory.
    readResult = big->ReadChannel(kChannelBigDataEntries, &read, other.get());
  }
  EXPECT_EQ(readResult, -1);
  EXPECT_EQ(Ids(big->entries), (std::vector<int32_t>{1, 2, 3})) << "the source stays";
}

TEST_F(CorrectionDataSetTest, DirectRendererHasNoOwnerRulesAndTwoCommandPairs) {
  auto ds = Make<CLWDS_DirectRenderer>("SA_DIRECTRENDER");
  SLWCommandPair read;
  EXPECT_EQ(ds->ReadChannel(kChannelCommandCode, &read, other.get()), 1);
  EXPECT_EQ(read.code, -1);
  EXPECT_EQ(read.kind, 7);
  // The two pairs differ in both fields, so a mix-up of the channels would be seen.
  const SLWCommandPair first{4, 0};
  const SLWCommandPair second{6, 2};
  EXPECT_EQ(ds->WriteChannel(kChannelCommandCode, &first, other.get()), 1);
  EXPECT_EQ(ds->WriteChannel(kChannelSecondCommand, &second, other.get()), 1);
  EXPECT_EQ(ds->ReadChannel(kChannelSecondCommand, &read, owner.get()), 1);
  EXPECT_EQ(read.code, 6);
  EXPECT_EQ(ds->ReadChannel(kChannelCommandCode, &read, owner.get()), 1);
  EXPECT_EQ(read.code, 4);
  // The same agent that does not own the data set writes the parameters, which the correction data
  // set would refuse with 0.
  lw::SLWCorrectionRenderParam param;
  param.tMode = 3;
  EXPECT_EQ(ds->WriteChannel(kChannelRenderParam, &param, other.get()), 1);
  lw::SLWCorrectionRenderParam readParam;
  EXPECT_EQ(ds->ReadChannel(kChannelRenderParam, &readParam, other.get()), 1);
  EXPECT_EQ(readParam.tMode, 3);

  EXPECT_EQ(ds->WriteChannel(kChannelSecondCommand, nullptr, other.get()), 1);
  EXPECT_EQ(ds->secondCommand.code, -1);
  EXPECT_EQ(ds->secondCommand.kind, 7);
  // Resetting the second pair must not reach the first, which still holds code 4.
  EXPECT_EQ(ds->firstCommand.code, 4);
  EXPECT_EQ(ds->WriteChannel(kChannelRenderParam, nullptr, other.get()), 1);
  EXPECT_EQ(ds->renderParam.tMode, 0);
  EXPECT_EQ(ds->renderParam.iCalibSet, -1);
  // The write without data has already brought the defaults back, so a value is set again for the
  // release to undo.
  ds->renderParam.tMode = 2;
  EXPECT_EQ(ds->OnRelease(), 1);
  EXPECT_EQ(ds->renderParam.tMode, 0);
  EXPECT_EQ(ds->firstCommand.code, -1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
