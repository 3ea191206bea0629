#pragma once
// The order of a network calibration as a whole: which end state and end report each failing
// step gives, where the user's answer to an end report goes on, how the run's progress grows
// and how the step loops over cores and display nodes are formed. The session's step machine
// and its answer handlers take these rules from here.
//
// Steps of the whole run: 0 start, 1 the remote-core selection, 2-7 each selected core added,
// 8-13 the session registered at the cores and the displays chosen, 14-20 each core's
// calibration, 21-34 the external-3D-model road, 35-43 the manual adjustment across cores,
// 44-66 the results collected and the super compound built, 67-86 distributed and saved, 87
// finished; 88-90 end states, 91 a step agent done while the session ended.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/sessions/network/network_calib_session.h"

namespace LWRunTimeEnvironement {

// End states: the user may go on from the display choice (88), from the choice of the cores
// (89), or the session ends on the user's answer (90).
inline constexpr int32_t kNetEndResumeDisplays = 88;
inline constexpr int32_t kNetEndRestart = 89;
inline constexpr int32_t kNetEndFatal = 90;
inline constexpr int32_t kNetStepAgentDoneAtEnd = 91;
inline constexpr int32_t kNetStepFinished = 87;
// Out words of a work function: the user aborted, an expected item was missing.
inline constexpr int kNetOutUserAbort = 81;
inline constexpr int kNetOutMissing = 21;

// What a failing step does: the step it goes to (an end state, the step itself when it stays,
// or a further step for failures that do not stop the run) and the end report (kind
// kNetStateUserEnd for an end the user caused or can resume, kNetStateErrorEnd for an error,
// 0 for none).
struct SLWNetStepEnd {
  int32_t step = kNetEndFatal;
  int32_t kind = kNetStateErrorEnd;
  int32_t code = 23;
};

// A core refused a request of the run or its answer could not be used: the run may start again
// at the choice of the cores.
inline constexpr SLWNetStepEnd kNetAnswerRefused{kNetEndRestart, kNetStateUserEnd, 11};
// A core refused the connection: the cores may be chosen again.
inline constexpr SLWNetStepEnd kNetConnectRefused{kNetEndRestart, kNetStateUserEnd, 9};
// A core failed the session's registration (request 2): the cores may be chosen again.
inline constexpr SLWNetStepEnd kNetRegisterRefused{kNetEndRestart, kNetStateUserEnd, 14};
// A compound answer from a core the run does not have: the cores may be chosen again.
inline constexpr SLWNetStepEnd kNetAnswerNoCore{kNetEndRestart, kNetStateUserEnd, 22};
// A core's save wrote no set (or never finished): the run may go on from the display choice.
inline constexpr SLWNetStepEnd kNetSaveFailed{kNetEndResumeDisplays, kNetStateUserEnd, 15};

// The end an answer's failure leads to, by its end state and the report's code: the user may go
// on from the display choice (88) or the choice of the cores (89); an error ends the session
// (90).
SLWNetStepEnd NetAnswerEnd(int32_t endStep, int32_t code);
// The end of an answer that should name the compound a core made: a header that names none
// (kErrNetDataMalformed) resumes at the display choice, memory ends the session, anything else
// lets the cores be chosen again.
SLWNetStepEnd NetIndexAnswerEnd(int err);

// The end of a failure at step with the work function's out word.
SLWNetStepEnd NetStepFailureEnd(int32_t step, int outWord);
// Where the run goes on after the user answered the report of an end state: the display choice
// (10), the choice of the cores (1); -1 the session ends. Any other step: -1.
int32_t NetStepAfterEndReport(int32_t endStep);
// The user's "back" in the front end at step: at 0 the run starts (0), at 15 the display choice
// is offered again (13), after an end state as its report says, elsewhere the choice of the
// cores (1); -1 the session ends.
int32_t NetStepAfterBack(int32_t step);
// Where a step agent's "back" leads from step: from the display choice (13) to the choice of the
// cores (1); from the correction parameters' choice (25) and the manual adjustment's start (35)
// to the display lists (10); from the external display parameters (26) to their choice (25);
// from the manual adjustment (41) to its start (35); from a core's calibration choice (16) and
// the choice of the results (47, and the correction preview, 75) to a core's calibration choice
// again (15) when there is a core to go back to (coreLeft), else to the display lists (10). -1
// from any other step: the run ends.
int32_t NetStepAgentBack(int32_t step, bool coreLeft);
// The core a step agent's back goes to, by position: from a core's calibration choice the
// nearest before index that takes part, otherwise (fromLast) the last that does; -1 none.
// takesPart[i]: core i takes part with selected displays.
int32_t NetBackCore(const std::vector<bool>& takesPart, size_t index, bool fromLast);

// Whether an answer of the network controller with that request code is one the step waits for
// (every other answer is dropped and the session stays).
bool NetAnswerExpected(int32_t code, int32_t step);
// The end report's code when an expected answer carries an error (its result word not 0): 0 when
// such an answer is dropped instead.
int32_t NetAnswerAbortCode(int32_t code, int32_t step);

// The run's percentage grows by each step's share up to that step's ceiling
// (CLWSA_NetCalib::AdvanceProgress). The share of the index-th of count parts (from 0) of a
// stage that spans span after base:
// (index + 1) * span / count + base; base alone without parts.
int32_t NetStageProgress(size_t index, size_t count, int32_t span, int32_t base);

// The number of stages the progress images count: display nodes + 2 when display poses are
// used, otherwise cores + display nodes * 2 + 3.
int32_t NetProgressStages(bool usesDisplayPoses, size_t cores, size_t displayNodes);

// After the results are collected (step 48): the road of the run (49 display poses, 53 the
// projector boundaries and the blend, 64 the super compound at once) and the text the progress
// images announce it with.
struct SLWNetRoad {
  int32_t step = 64;
  const char* text = "create super compound";
};
SLWNetRoad NetRoadAfterCollect(bool usesDisplayPoses, uint32_t netFlags, int32_t netWord15);
inline constexpr uint32_t kNetFlagBlendBoundaries = 0x800;
// The run flag that has an interactive run skip the correction preview of its result.
inline constexpr int32_t kNetRunSkipsPreview = 0x10;
// The method record's option bits (valid with flag 0x40) and their display-pose bit; the flag
// that makes its calibration type valid.
inline constexpr int kNetGeoFieldOptions = 7;
inline constexpr uint32_t kNetGeoOptionsValid = 0x40;
inline constexpr int32_t kNetGeoDisplayPoses = 0x10000;
inline constexpr uint32_t kNetGeoTypeValid = 0x2;
// The calibration type of the external-3D-model road and the role of the correction's choice.
inline constexpr int32_t kNetTypeExternalModel = 9;
// The calibration type of the manual adjustment across cores and the first step of its road.
inline constexpr int32_t kNetTypeManual = 7;
inline constexpr int32_t kNetManualRoadStep = 35;
inline constexpr int32_t kNetRoleCorrection = 6;
// The progress pictures' texts.
inline constexpr const char* kNetTextRemoteData = "processing remote data";
inline constexpr const char* kNetTextBlending = "calculating blending";
inline constexpr const char* kNetTextSynchronizing = "synchronizing calibration data";
inline constexpr const char* kNetTextSavingRemote = "saving remote settings";
inline constexpr const char* kNetTextSaving =
    "Optimizing, compressing and saving. This takes several minutes.";

// The steps of the results' main line that wait for the cores' answers: their compounds (45,
// 70), the super compound (65), their display lists (67, 69), the present requests (86).
bool NetResultAnswerStep(int32_t step);

// One turn of a loop over count items: the index grows; true while it is below count (the loop's
// first step runs again), false when it reached count (the index is 0 again and the run goes on).
bool NetLoopNext(size_t* index, size_t count);

}  // namespace LWRunTimeEnvironement
