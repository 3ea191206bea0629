#pragma once
// Where the output's display is in its refresh cycle: a reference counter value at a vertical
// blank and the refresh period (counter units) give the whole periods and the phase of any later
// counter value; the raster position, when it can be read, corrects an off-by-one period near
// the blank.

#include <cstdint>

namespace lw {

struct SLWVSyncPhase {
  int32_t bAvailable;  // a period was measured
  int32_t bEnabled;    // a reference is set
  int32_t state;       // 0 cleared, 1 reference set, 2 settled (a period count was corrected)
  double tolerance;    // in periods
  double period;       // counter units per refresh
  int32_t parity;      // of the whole-period count
  int64_t reference;
  double frequency;  // counter units per second
  int64_t periods;   // whole periods since the reference (last update)
  double phase;      // 0..1 within the period (last update)

  SLWVSyncPhase() { Reset(this, 0.0); }

  // Everything 0 with the tolerance.
  static void Reset(SLWVSyncPhase* p, double tolerance);
  // Reference at counter, state 1, parity 0, enabled.
  static void SetReference(SLWVSyncPhase* p, int64_t counter);
  // Whole periods and phase of stamp since the reference; with ratio >= 0 (the raster's scan
  // line over the back-buffer height) a phase more than half a period off the ratio moves the
  // count by one. 1; 0 when disabled, without a period or for a stamp before the reference.
  static int Update(SLWVSyncPhase* p, int64_t stamp, double ratio);
  // Update with ratio, then, once settled with an even count, the reference moves forward by
  // that many periods.
  static int Correct(SLWVSyncPhase* p, int64_t stamp, double ratio);
  // 1 when the count has the wanted parity; with the other one (and a reference set) sleeps to
  // the next period (1 - phase + tolerance periods) and gives 1; else 0.
  static int WaitParity(SLWVSyncPhase* p, int32_t wanted);
  // Resets (keeping the tolerance) and sets the period to the mean of the intervals within 1.5
  // sample standard deviations of their mean (of all when none is). 1; 0 without intervals or
  // frequency.
  static int Calibrate(SLWVSyncPhase* p, const int64_t* intervals, int32_t count, double frequency);
};

}  // namespace lw
