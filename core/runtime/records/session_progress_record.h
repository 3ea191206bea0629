#pragma once
// The progress bar of a calibration session: the value of the progress channel of every session
// data set, which the GUI relay hands to the front end's progress control.
#include <cstdint>

namespace lw {

struct SLWSessionProgress {
  int32_t maximum = 100;  // the position never exceeds it
  int32_t initWord = 0;   // carried to the progress control's init block
  int32_t stepWord = 10;  // carried to the progress control's init block
  int32_t position = 0;   // the progress control's work word

  void Reset() { *this = SLWSessionProgress{}; }
};
static_assert(sizeof(SLWSessionProgress) == 16);

}  // namespace lw
