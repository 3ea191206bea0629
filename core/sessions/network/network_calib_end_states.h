#pragma once
// The end states of a network calibration (88 the display choice may follow, 89 the choice of
// the cores may follow, 90 only the session's end may). A failed run lets its cores go and
// writes its end report; so does an interactive run that finished well, at step 0. With the
// front end's dialog open the session then rests in the end state until the user answers the
// report: finish (or a closed dialog) ends the session with the run's error (0 after a run that
// finished well) as its exit code, back starts the next run where the end allows it (a further
// run from its beginning after one that finished well). Without a front end to answer, a
// failure ends the session at once.
#include <cstdint>

namespace LWRunTimeEnvironement {

// The end report's word of a run that finished well and stays for a further run (kind 3, at
// step 0); the error of a finished run whose report could not be written.
inline constexpr int32_t kNetEndCodeFinished = 10;
inline constexpr int kErrNetReportNotWritten = 72;

// Where the user's "back" to an end report goes on. After a run that finished well (0) a further
// run starts from its beginning (0). The end let the run's cores go, so the way
// back to the display choice (88, by the display lists at 10) connects them again first (2);
// 89 the choice of the cores (1); 90 nowhere (-1: the session ends); any other step an end
// report left the run at (an aborted set selection stays at 14) the choice of the cores (1).
int32_t NetStepAfterEndBack(int32_t endStep);

// Whether a message is one the session takes in its own way while it rests in an end state:
// the front end's answer on the standard interaction, a step agent's end, a lost link.
bool NetEndStateTakes(int32_t code, bool onStandardLink);

}  // namespace LWRunTimeEnvironement
