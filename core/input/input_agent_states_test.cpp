/*
 * Checks that the states, the load request and the playback table come back to their starting
 * values after use. The state tests share a fixture that binds its own options record as the
 * process-wide source, so a copied cache block can be told from the built-in defaults. The file
 * loader is first spoiled field by field, then compared with expected values, while the table is
 * prepared from empty, larger and already prepared storage.
 */
#include "core/input/input_agent_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/runtime/base/working_state_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing::ExpectDefaultsFreshAndReinitialised;

// T is deduced from the array and from value, and both must agree: the 64-bit timeWords need
// int64_t{0}, as a plain 0 would not compile.
template <typename T, size_t N>
bool AllEqual(const T (&values)[N], T value) {
  return std::all_of(std::begin(values), std::end(values), [value](T v) { return v == value; });
}

// A process-wide options record that differs from the built-in defaults in every field, bound
// for the duration of a test.
class InputAgentStates : public ::testing::Test {
 protected:
  void SetUp() override {
    options.bUseIfAvailable = 1;
    options.qFramesMin = 9;
    options.qContentCandidates = 4;
    options.fDelayTimeGet = 7.5;
    options.fMaxFrameDifference = 0.25;
    options.bNotifyInterFrames = 1;
    // The source is bound by address, so options has to live until TearDown unbinds it.
    SetContentCacheOptionsSource(&options);
  }
  void TearDown() override { SetContentCacheOptionsSource(nullptr); }

  void ExpectOptionsCopied(const lw::SLWContentCacheParam& copy) const {
    EXPECT_EQ(copy.bUseIfAvailable, 1);
    EXPECT_EQ(copy.qFramesMin, 9);
    EXPECT_EQ(copy.qContentCandidates, 4);
    // 7.5 and 0.25 have exact binary forms, so comparing them with EXPECT_EQ needs no tolerance.
    EXPECT_EQ(copy.fDelayTimeGet, 7.5);
    EXPECT_EQ(copy.fMaxFrameDifference, 0.25);
    EXPECT_EQ(copy.bNotifyInterFrames, 1);
  }

  lw::SLWContentCacheParam options;
};

TEST_F(InputAgentStates, DesktopGrabberDefaults) {
  ExpectDefaultsFreshAndReinitialised<SLWDesktopGrabState>([&](const SLWDesktopGrabState& s) {
    EXPECT_EQ(s.bGrabActive, 1);
    EXPECT_EQ(s.view.iDisplay, -1);
    EXPECT_EQ(s.view.fFlags, 0u);
    EXPECT_TRUE(AllEqual(s.view.iWords, 0));
    EXPECT_TRUE(AllEqual(s.timeWords, int64_t{0}));
    EXPECT_TRUE(AllEqual(s.indices, -1));
    EXPECT_EQ(s.iFlag, 1);
    EXPECT_TRUE(AllEqual(s.furtherIndices, -1));
    EXPECT_EQ(s.bUseContentCache, 0);
    ExpectOptionsCopied(s.contentCache);
  });
}

// What a used loader leaves behind: every plain word overwritten, both media controls filled
// with a header and entries as an item's description gives them, the last command kept.
void SpoilFileLoader(SLWFileLoaderState& s) {
  s.idContentSet = 3;
  // These addresses point to no object; they only have to be non-null so that a pointer Init
  // forgot would show.
  s.pOwnLink = s.pControlLink = s.pMediaControlLink = reinterpret_cast<CLWInterOb*>(0x1000);
  s.pContentCache = reinterpret_cast<CLWDataSet*>(0x2000);
  s.iCurrentItem = 2;
  for (lw::SLWImgMediaCtrl& control : s.mediaCtrl) {
    std::memset(&control.header, 0x5A, sizeof control.header);
    // Room for seven modes is what lets ExpectClearedMediaCtrl find a capacity of at least 5 after
    // clearing.
    ASSERT_EQ(control.modes.Extend(7), 1);
    ASSERT_EQ(control.inputs.Extend(2), 1);
    ASSERT_EQ(control.setNames.Extend(3), 1);
  }
  lw::testing::SpoilBytes(&s.cameraCtrl);
  std::fill(std::begin(s.stepBlock), std::end(s.stepBlock), 8);
  s.bUseContentCache = 1;
  // The built-in defaults differ from the fixture's options (qFramesMin 6 against 9), so an Init
  // that skipped the copy would fail ExpectOptionsCopied.
  s.contentCache = lw::SLWContentCacheParam{};
  std::fill(std::begin(s.clearedWords), std::end(s.clearedWords), 9);
  s.iLastIndex = 4;
  lw::testing::SpoilBytes(&s.loadRequest);
  s.iLoadWord = 5;
}

void ExpectClearedMediaCtrl(const lw::SLWImgMediaCtrl& control) {
  lw::SLWImgMediaCtrlHeader expected;
  // Zeroing the whole record first gives any padding a known value too, since memcmp compares
  // every byte.
  std::memset(&expected, 0, sizeof expected);
  expected.itemId = -1;
  expected.currentMode = -1;
  EXPECT_EQ(std::memcmp(&control.header, &expected, sizeof expected), 0);
  EXPECT_EQ(control.modes.count, 0);
  EXPECT_EQ(control.inputs.count, 0);
  EXPECT_EQ(control.setNames.count, 0);
  // The storage stays for the next item's description.
  EXPECT_GE(control.modes.capacity, 5u);
  EXPECT_NE(control.modes.data, nullptr);
}

void ExpectEmptyCameraCtrl(const lw::SLWCameraCtrlParam& command) {
  lw::SLWCameraCtrlParam expected;
  std::memset(static_cast<void*>(&expected), 0, sizeof expected);
  expected.targetId = -1;
  expected.formatIndex = -1;
  EXPECT_EQ(std::memcmp(&command, &expected, sizeof expected), 0);
}

TEST_F(InputAgentStates, FileLoaderDefaults) {
  lw::testing::ExpectDefaults<SLWFileLoaderState>(
      SpoilFileLoader, [&](const SLWFileLoaderState& s) {
        EXPECT_EQ(s.idContentSet, -1);
        EXPECT_EQ(s.pOwnLink, nullptr);
        EXPECT_EQ(s.pControlLink, nullptr);
        EXPECT_EQ(s.pMediaControlLink, nullptr);
        EXPECT_EQ(s.pContentCache, nullptr);
        EXPECT_EQ(s.iCurrentItem, -1);
        for (const lw::SLWImgMediaCtrl& control : s.mediaCtrl) ExpectClearedMediaCtrl(control);
        ExpectEmptyCameraCtrl(s.cameraCtrl);
        // Init zeroes all four words and then sets the first two to -1, so this also guards that
        // order.
        EXPECT_EQ(s.stepBlock[0], -1);
        EXPECT_EQ(s.stepBlock[1], -1);
        EXPECT_EQ(s.stepBlock[2], 0);
        EXPECT_EQ(s.stepBlock[3], 0);
        EXPECT_EQ(s.bUseContentCache, 0);
        ExpectOptionsCopied(s.contentCache);
        EXPECT_TRUE(AllEqual(s.clearedWords, 0));
        EXPECT_EQ(s.iLastIndex, -1);
        EXPECT_EQ(s.loadRequest.iIndex, -1);
        EXPECT_EQ(s.loadRequest.iWaitWord, 10000);
        EXPECT_EQ(s.iLoadWord, 0);
      });
}

TEST_F(InputAgentStates, WithoutProcessWideOptionsTheBuiltInCacheDefaultsAreCopied) {
  // Undoes the binding made by SetUp, leaving no source for this test.
  SetContentCacheOptionsSource(nullptr);
  SLWFileLoaderState state;
  // Overwrites what the constructor copied, so the 6 expected below can only come from the second
  // Init.
  state.contentCache.qFramesMin = 77;
  state.Init();
  EXPECT_EQ(state.contentCache.qFramesMin, 6);
  EXPECT_EQ(state.contentCache.fDelayTimeGet, 2.0);
}

TEST(ContentLoadRequest, ResetGivesTheTwelveWordsOfAnEmptyRequest) {
  lw::SLWContentLoadRequest request;
  lw::testing::SpoilBytes(&request);
  request.Reset();
  const int32_t* words = reinterpret_cast<const int32_t*>(&request);
  // Read as 32-bit words, the request is zero except for -1 at position 2 and 10000 at position 8.
  const int32_t expected[12] = {0, 0, -1, 0, 0, 0, 0, 0, 10000, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), words));
}

TEST(PlaybackEntries, PreparedTableHasExactlyFiveFreshEntries) {
  SLWPlaybackEntryArray empty;
  SLWPlaybackEntryArray used;
  // Starts with room for twelve, so the table has to shrink to reach a capacity of exactly five.
  ASSERT_EQ(used.Reserve(12, false), 1);
  ASSERT_EQ(used.Extend(12), 1);
  for (SLWPlaybackEntry& entry : used) entry = SLWPlaybackEntry{3, 4, 0.5};
  SLWPlaybackEntryArray preparedTwice;
  ASSERT_EQ(PreparePlaybackEntries(&preparedTwice), 1);
  // This table already has the right size, so the 9.0 would survive if preparing it again merely
  // kept the fitting storage.
  preparedTwice[2].factor = 9.0;

  for (SLWPlaybackEntryArray* table : {&empty, &used, &preparedTwice}) {
    ASSERT_EQ(PreparePlaybackEntries(table), 1);
    EXPECT_EQ(table->count, 5);
    EXPECT_EQ(table->capacity, 5u);
    // Five entries of 16 bytes each.
    EXPECT_EQ(table->capacityBytes, 80u);
    for (const SLWPlaybackEntry& entry : *table) {
      EXPECT_EQ(entry.iIndex, -1);
      EXPECT_EQ(entry.iWord, 0);
      EXPECT_EQ(entry.factor, 1.0);
    }
  }
  EXPECT_EQ(PreparePlaybackEntries(nullptr), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
