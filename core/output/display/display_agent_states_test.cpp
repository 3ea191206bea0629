/*
 * Checks the starting values of the display records, the placement copy between surfaces and the
 * test for a ready source. The checks on defaults are lambdas handed to
 * ExpectDefaultsFreshAndReinitialised, so each must hold for whatever object that helper passes in
 * and may not depend on what an earlier check did. The surface test reads the entry as 32 raw
 * words instead, which also pins the order of its fields.
 */
#include "core/output/display/display_agent_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/runtime/base/working_state_test_support.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing::ExpectDefaultsFreshAndReinitialised;
using lw::testing::SpoilBytes;

// The array is taken by reference so that N is deduced and the whole length is checked, not just
// the text up to its first terminator.
template <typename T, size_t N>
bool AllZero(const T (&values)[N]) {
  return std::all_of(std::begin(values), std::end(values), [](T v) { return v == T{}; });
}

void ExpectClearedView(const SLWInitialView& view) {
  EXPECT_EQ(view.fFlags, 0u);
  EXPECT_EQ(view.tMode, 0);
  EXPECT_EQ(view.iDisplay, -1);
  EXPECT_TRUE(AllZero(view.iWords));
}

TEST(DxDisplayState, DefaultsHoldForANewAndAReleasedAgent) {
  int64_t frequency = 0;
  // Same rule as in Init: 0.0 when the counter cannot be queried. The exact comparison below holds
  // because the counter's frequency stays fixed while the system runs.
  const double expectedFrequency =
      lwos::QueryPerformanceFrequency(&frequency) ? static_cast<double>(frequency) : 0.0;
  ExpectDefaultsFreshAndReinitialised<SLWDxDisplayState>([&](const SLWDxDisplayState& s) {
    EXPECT_EQ(s.pOwnDataSet, nullptr);
    for (CLWInterOb* link : {s.pOwnLink, s.pUciLink, s.pCntTimeSyncLink, s.pResourceLink,
                             s.pAbsResourceLink, s.pImgCntBoardLink}) {
      EXPECT_EQ(link, nullptr);
    }
    EXPECT_EQ(s.idUciSet, -1);
    EXPECT_EQ(s.idCntTimeSyncSet, -1);
    ExpectClearedView(s.view);
    EXPECT_EQ(s.displayDevice.iSysEnum, -1);
    EXPECT_EQ(s.displayDevice.resID, -1);
    EXPECT_EQ(s.displayDevice.tDevClass, -1);
    EXPECT_EQ(s.displayDevice.iIndex, -1);
    EXPECT_EQ(s.displayDevice.descStr[0], u'\0');
    EXPECT_EQ(s.tDeviceMode, 2);
    EXPECT_EQ(s.pExtDevice, nullptr);
    EXPECT_EQ(s.bOwnWindow, 1);
    EXPECT_EQ(s.performanceFrequency, expectedFrequency);
    EXPECT_DOUBLE_EQ(s.frameClock.fps, 29.97);
    EXPECT_EQ(s.frameClock.referenceCounter, 0);
    EXPECT_EQ(s.iPendingImage, -1);
    EXPECT_EQ(s.edgeBlend.bAvailable, 0);
    EXPECT_FLOAT_EQ(s.edgeBlend.plateau, 0.5f);
    EXPECT_FLOAT_EQ(s.edgeBlend.gradient, 0.2f);
    EXPECT_FLOAT_EQ(s.edgeBlend.gamma, 0.5f);
    EXPECT_EQ(s.statsRect.left, 5);
    EXPECT_EQ(s.statsRect.top, 5);
    EXPECT_EQ(s.statsRect.right, 560);
    EXPECT_EQ(s.statsRect.bottom, 130);
    EXPECT_EQ(s.frameIntervals.qLimit, 59);
    EXPECT_EQ(s.frameIntervals.qSamples, 0);
    EXPECT_EQ(s.frameIntervals.meanInterval, 0);
    EXPECT_EQ(s.fillSpans.qLimit, 59);
    EXPECT_EQ(s.fillSpans.qSamples, 0);
    EXPECT_EQ(s.fillSpans.maxSpan, 0);
    EXPECT_TRUE(AllZero(s.statsText));
    const int32_t options[] = {0, 1, 0, 0, 1, 1};
    EXPECT_TRUE(std::equal(std::begin(options), std::end(options), s.optionWords));
  });
}

TEST(DxDisplayState, ReleasedStatisticsAverageOverFiftyNineFramesAgain) {
  SLWDxDisplayState state;
  // A limit of 2 and ten stamps leave qSamples at 2, which shows that the count stops at the
  // limit. Init then has to bring back both the limit of 59 and an empty history, or the figures
  // below would not come out.
  state.frameIntervals.SetLimit(2);
  for (int64_t stamp = 1; stamp <= 10; ++stamp) state.frameIntervals.AddSample(stamp * 100);
  ASSERT_EQ(state.frameIntervals.qSamples, 2);
  state.Init();
  // 80 frames 10 counts apart, then one 1000 counts late: over 59 frames the mean moves by
  // about (1000 - 10) / 59, far from what a 22-frame window would give.
  for (int64_t i = 0; i <= 80; ++i) state.frameIntervals.AddSample(1000 + i * 10);
  // The loop ends at stamp 1000 + 80 * 10 = 1800, so this stamp of 2800 makes one interval of
  // 1000.
  state.frameIntervals.AddSample(1000 + 800 + 1000);
  EXPECT_EQ(state.frameIntervals.qSamples, 59);
  // The expected mean is 10 + 990 / 60 = 26.5. The tolerance of 1.5 also admits division by 59,
  // which gives about 26.8, while a window of 22 would give 55 and fail.
  EXPECT_NEAR(static_cast<double>(state.frameIntervals.meanInterval), 10.0 + 990.0 / 60.0, 1.5);
}

TEST(SurfaceEntry, NewEntryHasItsFormatWordsAndUnitFactors) {
  SurfaceEntry entry;
  SpoilBytes(&entry);
  entry.Init();
  // Runs the same checks on an entry reset by Init and on one fresh from its constructor.
  for (SurfaceEntry* e : {&entry, new SurfaceEntry}) {
    const int32_t* words = reinterpret_cast<const int32_t*>(e);
    for (int i = 0; i < 32; ++i) {
      const int word = i + 1;  // counted from 1
      if (word == 4 || word == 6) {
        EXPECT_EQ(words[i], 47) << "word " << word;
      } else if (word == 26 || word == 27 || word == 30 || word == 31) {
        float value = 0.0f;
        // The bytes are copied into a float because the bit pattern of 1.0f, read as an integer,
        // would not compare equal to 1.
        std::memcpy(&value, &words[i], sizeof value);
        EXPECT_EQ(value, 1.0f) << "word " << word;
      } else {
        EXPECT_EQ(words[i], 0) << "word " << word;
      }
    }
    if (e != &entry) delete e;
  }
}

TEST(SurfaceEntry, CopyPlacementTakesThePlacementAndTheTwoWordsAfterIt) {
  SurfaceEntry source;
  // Values above 32 bits show up a copy that keeps only the low half: 2^40 + 3 would arrive as 3.
  for (int i = 0; i < 6; ++i) source.placement[i] = (int64_t{1} << 40) + i;
  source.placementTail[0] = 7;
  source.placementTail[1] = 8;
  // These three fields lie outside the placement and differ from the destination's values, so a
  // copy that reached too far would be noticed below.
  source.headWords[0] = 99;
  source.middleWords[0] = 98;
  source.factorsA[0] = 3.0f;

  SurfaceEntry destination;
  destination.headWords[0] = 11;
  SurfaceEntry::CopyPlacement(&destination, &source);
  EXPECT_TRUE(
      std::equal(std::begin(source.placement), std::end(source.placement), destination.placement));
  EXPECT_EQ(destination.placementTail[0], 7);
  EXPECT_EQ(destination.placementTail[1], 8);
  EXPECT_EQ(destination.headWords[0], 11);
  EXPECT_EQ(destination.headWords[3], 47);
  EXPECT_EQ(destination.middleWords[0], 0);
  EXPECT_EQ(destination.factorsA[0], 1.0f);

  // A missing side or a copy onto itself has to leave the destination as it was, so the tail word
  // is still 8 afterwards.
  SurfaceEntry::CopyPlacement(nullptr, &source);
  SurfaceEntry::CopyPlacement(&destination, nullptr);
  SurfaceEntry::CopyPlacement(&destination, &destination);
  EXPECT_EQ(destination.placementTail[1], 8);
}

TEST(ColourBlock, FourGroupsEndingInOneAndClearedWords) {
  ExpectDefaultsFreshAndReinitialised<SLWColourBlock>([](const SLWColourBlock& block) {
    for (const auto& group : block.groups) {
      EXPECT_EQ(group[0], 0.0f);
      EXPECT_EQ(group[1], 0.0f);
      EXPECT_EQ(group[2], 0.0f);
      EXPECT_EQ(group[3], 0.0f);
      EXPECT_EQ(group[4], 1.0f);
    }
    EXPECT_TRUE(AllZero(block.words));
  });
}

TEST(ReadySource, OnlyKindTwoWithBothBuffers) {
  int a = 0;
  int b = 0;
  struct Case {
    int32_t kind;
    const void* first;
    const void* second;
    bool ready;
  } cases[] = {
      {2, &a, &b, true},       {2, nullptr, &b, false},
      {2, &a, nullptr, false}, {2, nullptr, nullptr, false},
      {1, &a, &b, false},      {3, &a, &b, false},
      {0, &a, &b, false},      {-2, &a, &b, false},
  };
  for (const Case& c : cases) {
    SLWReadySourceRecord record;
    record.tKind = c.kind;
    record.pBuffers[0] = c.first;
    record.pBuffers[1] = c.second;
    EXPECT_EQ(IsReadySource(&record), c.ready)
        << "kind " << c.kind << " buffers " << (c.first != nullptr) << (c.second != nullptr);
  }
  EXPECT_FALSE(IsReadySource(nullptr));
}

TEST(ImgDisplayState, DefaultsHoldForANewAndAReleasedAgent) {
  ExpectDefaultsFreshAndReinitialised<SLWImgDisplayState>([](const SLWImgDisplayState& s) {
    ExpectClearedView(s.view);
    EXPECT_TRUE(AllZero(s.frameCounters));
    EXPECT_TRUE(AllZero(s.statusText));
  });
}

}  // namespace
}  // namespace LWRunTimeEnvironement
