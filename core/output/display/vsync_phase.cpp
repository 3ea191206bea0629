/*
 * Turns counter stamps into a count of whole refresh periods and a phase, and sleeps towards a
 * period of wanted parity. Calibrate supplies period and frequency but clears the reference, so
 * SetReference has to follow it before Update or Correct can succeed. WaitParity works from the
 * parity and phase that the last update left behind.
 */
#include "core/output/display/vsync_phase.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace lw {

void SLWVSyncPhase::Reset(SLWVSyncPhase* p, double tolerance) {
  if (p == nullptr) return;
  p->bAvailable = p->bEnabled = p->state = p->parity = 0;
  p->tolerance = tolerance;
  p->period = p->frequency = p->phase = 0.0;
  p->reference = p->periods = 0;
}

void SLWVSyncPhase::SetReference(SLWVSyncPhase* p, int64_t counter) {
  if (p == nullptr) return;
  p->reference = counter;
  p->state = 1;
  p->parity = 0;
  p->bEnabled = 1;
}

int SLWVSyncPhase::Update(SLWVSyncPhase* p, int64_t stamp, double ratio) {
  if (p == nullptr || !p->bEnabled || p->period <= 0.0 || stamp < p->reference) return 0;
  const double elapsed = static_cast<double>(stamp - p->reference) / p->period;
  double whole = std::floor(elapsed);
  double phase = elapsed - whole;
  if (ratio >= 0.0) {
    // With reference 1000 and period 100, stamp 1395 gives 3 periods and phase 0.95; a ratio of
    // 0.02 makes that 4 and -0.05. The phase can therefore leave 0..1, while count plus phase
    // stays equal to the elapsed periods.
    if (phase - ratio > 0.5) {
      whole += 1.0;
      phase -= 1.0;
    } else if (ratio - phase > 0.5 && whole >= 1.0) {
      // The guard on whole keeps the count from becoming negative in the first period.
      whole -= 1.0;
      phase += 1.0;
    }
  }
  p->periods = static_cast<int64_t>(whole);
  p->phase = phase;
  p->parity = static_cast<int32_t>(p->periods & 1);
  return 1;
}

int SLWVSyncPhase::Correct(SLWVSyncPhase* p, int64_t stamp, double ratio) {
  if (Update(p, stamp, ratio) != 1) return 0;
  // Only an even count may be folded into the reference: an odd one would swap the parity of all
  // later periods.
  if (p->state == 2 && p->periods > 0 && (p->periods & 1) == 0) {
    p->reference += static_cast<int64_t>(std::llround(static_cast<double>(p->periods) * p->period));
    p->periods = 0;
    p->parity = 0;
  }
  p->state = 2;
  return 1;
}

int SLWVSyncPhase::WaitParity(SLWVSyncPhase* p, int32_t wanted) {
  if (p == nullptr) return 0;
  if (p->parity == (wanted & 1)) return 1;
  if (p->state < 1 || p->period <= 0.0 || p->frequency <= 0.0) return 0;
  const double periods = 1.0 - p->phase + p->tolerance;
  // The phase is not measured again, so time spent since the last update lengthens the wait. The
  // stored parity stays unchanged too.
  const double ms = periods * p->period / p->frequency * 1000.0;
  if (ms > 0.0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
  return 1;
}

int SLWVSyncPhase::Calibrate(SLWVSyncPhase* p, const int64_t* intervals, int32_t count,
                             double frequency) {
  if (p == nullptr || intervals == nullptr || count < 1 || frequency <= 0.0) return 0;
  Reset(p, p->tolerance);
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) sum += static_cast<double>(intervals[i]);
  const double mean = sum / count;
  double var = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(intervals[i]) - mean;
    var += d * d;
  }
  const double sd = count > 1 ? std::sqrt(var / (count - 1)) : 0.0;
  double kept = 0.0;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The comparison includes equality, so identical intervals, or a single one, pass with a
    // deviation of 0.
    if (std::fabs(static_cast<double>(intervals[i]) - mean) <= 1.5 * sd) {
      kept += static_cast<double>(intervals[i]);
      ++n;
    }
  }
  p->period = n > 0 ? kept / n : mean;
  p->frequency = frequency;
  p->bAvailable = 1;
  return 1;
}

}  // namespace lw
