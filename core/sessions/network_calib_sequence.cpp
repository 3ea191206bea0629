/*
 * Holds the decisions of the network calibration's step sequence: where a failed step leads, where
 * the run goes on after an end report or a step back, which answers a step accepts and how far the
 * progress is. A failure is first turned into an end step, and the report of that end then gives
 * the step to resume at, or -1 to stop. Only the two progress methods at the end touch the
 * session; the other functions work on their arguments alone.
 */
#include "core/sessions/network_calib_sequence.h"

#include <algorithm>

#include "core/agents/session_progress.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr SLWNetStepEnd kError{kNetEndFatal, kNetStateErrorEnd, 23};
constexpr SLWNetStepEnd kLocalOutput{kNetEndFatal, kNetStateErrorEnd, 24};
constexpr SLWNetStepEnd kUserAbortLater{kNetEndResumeDisplays, kNetStateUserEnd, 22};

bool Within(int32_t step, int32_t first, int32_t last) { return step >= first && step <= last; }

// The steps whose failure the user may have caused at a later stage: an abort can be resumed.
bool AbortsResumably(int32_t step) {
  return Within(step, 49, 52) || Within(step, 55, 63) || Within(step, 65, 67) ||
         Within(step, 72, 73) || Within(step, 83, 84);
}

}  // namespace

// The tests run from top to bottom and the first match decides; whatever matches none ends as
// kError. Step 50 with kNetOutUserAbort reaches the test near the end and can be resumed, while
// any other word there is fatal.
SLWNetStepEnd NetStepFailureEnd(int32_t step, int outWord) {
  if (step == 0) return {kNetEndFatal, kNetStateErrorEnd, 2};
  if (step == 2 || step == 7) {
    return outWord == kNetOutUserAbort ? SLWNetStepEnd{kNetEndRestart, kNetStateUserEnd, 18}
                                       : kError;
  }
  if (Within(step, 3, 6)) return {kNetEndRestart, kNetStateUserEnd, 11};
  if (step == 10 || step == 11) {
    return outWord == 7 ? SLWNetStepEnd{kNetEndFatal, kNetStateErrorEnd, 25} : kError;
  }
  // An aborted set selection is reported where it happened: the step stays.
  if (step == 14 && outWord == kNetOutUserAbort) return {14, kNetStateUserEnd, 17};
  // These steps end with an error state but not fatally: whatever the word, the run can be taken
  // up again at step 10.
  if (Within(step, 35, 43)) return {kNetEndResumeDisplays, kNetStateErrorEnd, 23};
  if (step == 44 || step == 81) return kLocalOutput;
  if (step == 47) {
    if (outWord == kNetOutMissing) return {kNetEndRestart, kNetStateUserEnd, 22};
    if (outWord == 5) return {kNetEndResumeDisplays, kNetStateUserEnd, 21};
    return kError;
  }
  if (step == 48) {
    if (outWord == 13) return {kNetEndResumeDisplays, kNetStateUserEnd, 20};
    if (outWord == 1) return {kNetEndResumeDisplays, kNetStateUserEnd, 19};
    if (outWord == kNetOutMissing) return {kNetEndRestart, kNetStateUserEnd, 22};
    return kError;
  }
  if (step == 64) {
    if (outWord == kNetOutUserAbort) return kUserAbortLater;
    if (outWord == kNetOutMissing) return {kNetEndRestart, kNetStateUserEnd, 22};
    return kError;
  }
  // A previous super compound that cannot be let go is not waited for; a correction preview
  // that does not start does not stop the run.
  if (step == 68) return {70, 0, 0};
  if (step == 75) return {76, 0, 0};
  if (step == 79 || step == 80) return outWord == kNetOutMissing ? kUserAbortLater : kError;
  if (AbortsResumably(step) && outWord == kNetOutUserAbort) return kUserAbortLater;
  return kError;
}

// Any step other than the two resumable ends gives -1, and that includes the step 14 which
// NetStepFailureEnd hands back for an aborted set selection.
int32_t NetStepAfterEndReport(int32_t endStep) {
  if (endStep == kNetEndResumeDisplays) return 10;
  if (endStep == kNetEndRestart) return 1;
  return -1;
}

// Here the default is step 1 and not -1: only kNetEndFatal stops the run.
int32_t NetStepAfterBack(int32_t step) {
  if (step == 0) return 0;
  if (step == 15) return 13;
  if (step == kNetEndResumeDisplays) return 10;
  if (step == kNetEndFatal) return -1;
  return 1;
}

// Codes 2, 18 and 23 are accepted at every step, the other known codes only at the steps listed,
// and an unknown code at none.
bool NetAnswerExpected(int32_t code, int32_t step) {
  auto among = [step](std::initializer_list<int32_t> steps) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
  };
  switch (code) {
    case 0:
      return step == 2;
    case 2:
    case 18:
    case 23:
      return true;
    case 6:
      return step == 86;
    case 9:
      return step == 83;
    case 12:
      return Within(step, 2, 90);
    case 13:
      return among({22, 39, 49, 50, 53, 56, 60, 61});
    case 14:
      return among({28, 31, 32, 37, 42, 51, 57, 62, 65, 69, 79});
    case 15:
      return step == 16;
    case 21:
      return step == 3 || step == 4;
    case 22:
      return step == 5;
    default:
      return false;
  }
}

// A result of 0 covers both an answer that is not expected and an expected one that does not
// abort. Code 13 gives 11 at step 22 but 0 at step 23, where it is not expected.
int32_t NetAnswerAbortCode(int32_t code, int32_t step) {
  if (!NetAnswerExpected(code, step)) return 0;
  switch (code) {
    case 0:
      return 9;  // the core refused the connection
    case 2:
      return 14;
    case 15:
    case 18:
      return 0;
    case 23:
      // Code 23 is accepted everywhere but aborts only step 30.
      return step == 30 ? 11 : 0;
    default:
      return 11;
  }
}

int32_t NetStageProgress(size_t index, size_t count, int32_t span, int32_t base) {
  if (count == 0) return base;
  // Multiplying before dividing keeps the fraction: index 1 of 4 with span 50 and base 10 gives 2
  // * 50 / 4 + 10 = 35. The last index gives span + base. The span must not be negative, as it is
  // converted to an unsigned type.
  return static_cast<int32_t>((index + 1) * static_cast<size_t>(span) / count) + base;
}

int32_t NetProgressStages(bool usesDisplayPoses, size_t cores, size_t displayNodes) {
  if (usesDisplayPoses) return static_cast<int32_t>(displayNodes + 2);
  // With 2 cores and 3 display nodes this is 2 + 6 + 3 = 11 stages.
  return static_cast<int32_t>(cores + displayNodes * 2 + 3);
}

// Display poses take precedence. Without them, the boundaries are skipped only when the flag is
// set and netWord15 is not 0 as well.
SLWNetRoad NetRoadAfterCollect(bool usesDisplayPoses, uint32_t netFlags, int32_t netWord15) {
  if (usesDisplayPoses) return {49, "create display pose files"};
  if ((netFlags & kNetFlagBlendBoundaries) == 0 || netWord15 == 0) {
    return {53, "get projector boundaries"};
  }
  return {64, "create super compound"};
}

// Index 2 of 3 becomes 3, is put back to 0 and ends the loop, so the next loop over the same index
// starts at the front. A count of 0 ends at once.
bool NetLoopNext(size_t* index, size_t count) {
  if (++*index < count) return true;
  *index = 0;
  return false;
}

void CLWSA_NetCalib::AdvanceProgress(int32_t step, int32_t limit) {
  AdvanceSessionProgress(this, linkOwnDs, sessionInfo, kNetCalibProgress, step, limit);
}

void CLWSA_NetCalib::ResetProgress() {
  // Uses the same kNetCalibProgress as AdvanceProgress, so that both act on the same progress.
  ResetSessionProgress(this, linkOwnDs, sessionInfo, kNetCalibProgress);
}

}  // namespace LWRunTimeEnvironement
