#pragma once
// The frame-phase lock of a display output: measures the display's real frame period from
// present-to-present intervals (outliers beyond 1.5 standard deviations rejected), derives frame
// number and phase from the counter and the raster position, and holds a wanted frame parity
// (stereo outputs present the left and right image on alternating frames).
//
// Cleared -> measured (Measure) -> armed (Arm) -> updated once per presented frame by its owner,
// which writes currentCounter before each update and presentedParity after each present.
#include <cstdint>

#include "core/runtime/frame/frame_clock.h"

namespace lw {

// The stereo options the lock takes its match tolerance from.
struct FrameSyncOptions {
  int32_t bNoneWaitSync = 0;
  double maxMatchDiffTime = 0.001;  // seconds
};

struct SLWFrameSync {
  int32_t initialised = 0;  // 1 once measured
  int32_t active = 0;       // 1 once armed
  int32_t bNoneWaitSync = 0;
  double maxMatchDiffTime = 0.001;  // seconds
  int32_t mode = 0;                 // 1 once armed
  int32_t lastSleep = 0;            // milliseconds
  int64_t elapsed = 0;              // counts, current minus base
  int64_t currentCounter = 0;       // written by the owner before each update
  int32_t frameNumber = 0;          // whole frames since the base
  double phase = 0.0;               // position within the current frame, 0 to 0.9999999
  double distance = 0.0;            // the last wrap-around distance between phases
  double tolerance = 0.0;           // maximum match difference as a fraction of a frame
  double millisecondsPerCount = 0.0;
  int64_t shortestInterval = 0;
  int64_t longestInterval = 0;
  int64_t meanPeriod = 0;  // counts
  double meanPeriodDouble = 0.0;
  int64_t outlierThreshold = 0;  // counts, 1.5 standard deviations
  int64_t acceptedCount = 0;
  int32_t sampleCount = 0;
  int32_t reserved0 = 0;
  int32_t nextSample = 0;  // sample count + 1
  int32_t reserved1 = 0;
  int32_t presentedParity = 0;  // set by the owner after each present
  int64_t startCounter = 0;
  int64_t baseCounter = 0;

  static constexpr double kMaxPhase = 0.9999999;
  static constexpr double kMinMatchDiffTime = 0.0000001;
  static constexpr double kMinFrequency = 0.0000001;

  // Clears the record and takes the statistics of count present-to-present intervals (counts).
  // The options' match tolerance applies when above 0.0000001 (otherwise 0.001 s and waiting).
  // 1; 0 for no intervals, count 0, a frequency not above 0.0000001 or intervals whose mean is
  // not a positive period.
  int Measure(const int64_t* intervals, int32_t count, double counterFrequency,
              const FrameSyncOptions& options = {});
  // Starts counting frames from base. 0 unless measured or for a base not above 0; 1.
  int Arm(int64_t base);
  // Frame number and phase of currentCounter. *rasterPhase: the raster position as a fraction of
  // the frame, negative when none is available (then it receives the computed phase). A raster
  // phase that wrapped around within the tolerance moves the frame number. 1; 0 when not armed
  // or the counter is below the base.
  int Update(double* rasterPhase);
  // As Update, but the phase stays the computed one, a wrap-around beyond the tolerance gives 0,
  // and on an even frame the base moves to the current counter. 1 on frame 0 or after moving the
  // base; 0 otherwise.
  int UpdateAndRebase(double rasterPhase);
  // Holds the wanted parity: 1 when the frame number has it or after sleeping into the next frame;
  // 0 when not armed, or with the wrong parity when waiting is off or the presented parity
  // differs from the wanted one.
  int WaitParity(int32_t wanted, const FrameTimeSource& time = RealFrameTime());

 private:
  // Frame number and phase from currentCounter; false when not armed or below the base.
  bool ComputeFrame();
};

}  // namespace lw
