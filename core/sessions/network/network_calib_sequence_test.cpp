// The order of a network calibration: each failing step's end state and report, where the
// user's answers lead, which answers each step waits for, and how the progress grows.
#include "core/sessions/network/network_calib_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/sessions/network/network_calib_answers.h"

namespace LWRunTimeEnvironement {
namespace {

TEST(NetCalibSequence, EachFailingStepGivesItsEndStateAndReport) {
  struct Case {
    int32_t step;
    int outWord;
    SLWNetStepEnd end;
  };
  const Case cases[] = {
      {0, 0, {90, 5, 2}},     // preparing the run
      {1, 0, {90, 5, 23}},
      {2, 81, {89, 3, 18}},   // no core named: the user aborted while cores were added
      {2, 4, {90, 5, 23}},
      {2, kErrNetNoCore, {89, 3, 18}},  // no core chosen: as the user's abort
      {7, kErrNetNoCore, {90, 5, 23}},
      {7, 81, {89, 3, 18}},   // adding a further core
      {3, 0, {89, 3, 11}},    // a core answered with an error
      {6, 0, {89, 3, 11}},
      {10, 7, {90, 5, 25}},   // the task's displays match nothing
      {11, 3, {90, 5, 23}},
      {14, 81, {14, 3, 17}},  // an aborted set selection stays at its step
      {14, 3, {90, 5, 23}},
      {36, 0, {88, 5, 23}},   // the manual adjustment can be resumed
      {44, 0, {90, 5, 24}},   // the local output
      {81, 0, {90, 5, 24}},
      {71, 0, {90, 5, 24}},   // the outputs not let go before the preview
      {47, 21, {89, 3, 22}},
      {47, 5, {88, 3, 21}},
      {48, 13, {88, 3, 20}},  // the compounds' cameras differ
      {48, 1, {88, 3, 19}},   // no display to collect
      {48, 21, {89, 3, 22}},
      {51, 81, {88, 3, 22}},
      {51, 0, {90, 5, 23}},
      {56, 81, {88, 3, 22}},
      {62, 81, {88, 3, 22}},
      {64, 81, {88, 3, 22}},
      {64, 21, {89, 3, 22}},
      {66, 81, {88, 3, 22}},
      {68, 0, {70, 0, 0}},    // the previous super compound is not waited for
      {75, 0, {76, 0, 0}},    // no correction preview: the run goes on
      {79, 21, {88, 3, 22}},
      {80, 4, {90, 5, 23}},
      {84, 81, {88, 3, 22}},
      {85, 81, {90, 5, 23}},
      {53, 81, {90, 5, 23}},  // the boundaries' requests know no user abort
  };
  for (const Case& c : cases) {
    const SLWNetStepEnd end = NetStepFailureEnd(c.step, c.outWord);
    const std::string at = "step " + std::to_string(c.step) + " out " + std::to_string(c.outWord);
    EXPECT_EQ(end.step, c.end.step) << at;
    EXPECT_EQ(end.kind, c.end.kind) << at;
    EXPECT_EQ(end.code, c.end.code) << at;
  }
}

// The end of an answer's failure: where it leads and what the report names. A compound answer
// whose header names no compound is an invalid remote index (88, 13); memory any other failure
// (90, 23, an error); anything else a core's refusal (89, 11).
TEST(NetCalibSequence, AnAnswersFailureGivesItsEndStateAndReport) {
  const struct {
    int err;
    SLWNetStepEnd end;
  } indexCases[] = {
      {kErrNetDataMalformed, {88, 3, 13}},
      {kErrNetDataMemory, {90, 5, 23}},
      {75, {89, 3, 11}},
  };
  for (const auto& c : indexCases) {
    const SLWNetStepEnd end = NetIndexAnswerEnd(c.err);
    EXPECT_EQ(end.step, c.end.step) << c.err;
    EXPECT_EQ(end.kind, c.end.kind) << c.err;
    EXPECT_EQ(end.code, c.end.code) << c.err;
  }
  // By the end state: 88 and 89 may be gone on from, 90 is an error.
  for (const auto& [step, kind] : {std::pair{88, 3}, std::pair{89, 3}, std::pair{90, 5}}) {
    const SLWNetStepEnd end = NetAnswerEnd(step, 15);
    EXPECT_EQ(end.step, step);
    EXPECT_EQ(end.kind, kind) << step;
    EXPECT_EQ(end.code, 15) << step;
  }
}

TEST(NetCalibSequence, TheUsersAnswersLeadBackToTheirSteps) {
  EXPECT_EQ(NetStepAfterEndReport(kNetEndResumeDisplays), 10);
  EXPECT_EQ(NetStepAfterEndReport(kNetEndRestart), 1);
  EXPECT_EQ(NetStepAfterEndReport(kNetEndFatal), -1);
  EXPECT_EQ(NetStepAfterEndReport(12), -1);
  struct Case {
    int32_t step, back;
  };
  for (const Case c : {Case{0, 0}, Case{15, 13}, Case{88, 10}, Case{90, -1}, Case{89, 1},
                       Case{3, 1}, Case{64, 1}, Case{87, 1}}) {
    EXPECT_EQ(NetStepAfterBack(c.step), c.back) << c.step;
  }
}

// A step agent's back: the fixed ways back, the ways to a core's calibration choice that need a
// core to go back to, and the steps without a way back.
TEST(NetCalibSequence, AStepAgentsBackLeadsWhereTheRunsOrderSays) {
  struct Case {
    int32_t step;
    bool coreLeft;
    int32_t back;
  };
  for (const Case c : {Case{13, false, 1}, Case{25, true, 10}, Case{35, false, 10},
                       Case{26, false, 25}, Case{41, true, 35}, Case{16, true, 15},
                       Case{16, false, 10}, Case{47, true, 15}, Case{47, false, 10},
                       Case{75, true, 15}, Case{75, false, 10}, Case{1, true, -1},
                       Case{14, true, -1}, Case{48, true, -1}, Case{90, true, -1}}) {
    EXPECT_EQ(NetStepAgentBack(c.step, c.coreLeft), c.back) << c.step << " " << c.coreLeft;
  }
  const std::vector<bool> cores{true, false, true, false};
  EXPECT_EQ(NetBackCore(cores, 3, false), 2) << "the nearest before";
  EXPECT_EQ(NetBackCore(cores, 2, false), 0);
  EXPECT_EQ(NetBackCore(cores, 0, false), -1) << "none before the first";
  EXPECT_EQ(NetBackCore(cores, 0, true), 2) << "the last that takes part";
  EXPECT_EQ(NetBackCore({false, false}, 1, true), -1);
  EXPECT_EQ(NetBackCore(cores, 9, false), 2) << "an index past the end counts from the end";
}

TEST(NetCalibSequence, AnAnswerIsTakenOnlyAtTheStepsThatWaitForIt) {
  struct Case {
    int32_t code, step;
    bool expected;
    int32_t abortCode;
  };
  const Case cases[] = {
      {0, 2, true, 9},    {0, 3, false, 0},   {2, 40, true, 14},  {6, 86, true, 11},
      {6, 85, false, 0},  {9, 83, true, 11},  {9, 84, false, 0},  {12, 2, true, 11},
      {12, 90, true, 11}, {12, 1, false, 0},  {13, 22, true, 11}, {13, 50, true, 11},
      {13, 23, false, 0}, {14, 69, true, 11}, {14, 70, false, 0}, {15, 16, true, 0},
      {15, 17, false, 0}, {18, 12, true, 0},  {21, 4, true, 11},  {21, 5, false, 0},
      {22, 5, true, 11},  {23, 30, true, 11}, {23, 31, true, 0},  {7, 2, false, 0},
  };
  for (const Case& c : cases) {
    const std::string at = "code " + std::to_string(c.code) + " step " + std::to_string(c.step);
    EXPECT_EQ(NetAnswerExpected(c.code, c.step), c.expected) << at;
    EXPECT_EQ(NetAnswerAbortCode(c.code, c.step), c.abortCode) << at;
  }
}

TEST(NetCalibSequence, TheStagesOfTheProgress) {
  // The blend of the second of four display nodes: (1 + 1) * 25 / 4 + 25.
  EXPECT_EQ(NetStageProgress(1, 4, 25, 25), 37);
  EXPECT_EQ(NetStageProgress(3, 4, 25, 25), 50);
  EXPECT_EQ(NetStageProgress(0, 0, 25, 50), 50);
  EXPECT_EQ(NetProgressStages(true, 3, 4), 6);
  EXPECT_EQ(NetProgressStages(false, 3, 4), 14);
}

TEST(NetCalibSequence, TheRoadAfterTheCollectionAndTheLoops) {
  EXPECT_EQ(NetRoadAfterCollect(true, kNetFlagBlendBoundaries, 1).step, 49);
  EXPECT_EQ(NetRoadAfterCollect(false, 0, 1).step, 53);
  EXPECT_EQ(NetRoadAfterCollect(false, kNetFlagBlendBoundaries, 0).step, 53);
  const SLWNetRoad road = NetRoadAfterCollect(false, kNetFlagBlendBoundaries, 2);
  EXPECT_EQ(road.step, 64);
  EXPECT_STREQ(road.text, "create super compound");
  size_t index = 0;
  EXPECT_TRUE(NetLoopNext(&index, 3));
  EXPECT_TRUE(NetLoopNext(&index, 3));
  EXPECT_FALSE(NetLoopNext(&index, 3));
  EXPECT_EQ(index, 0u);
  EXPECT_FALSE(NetLoopNext(&index, 0));
  EXPECT_EQ(index, 0u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
