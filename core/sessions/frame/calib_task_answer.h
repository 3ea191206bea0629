#pragma once
// The answer record a calibration started by a process-interface task gives back to the task
// (control-data type 50, 536 bytes): the calibration set saved, the warp/blend files made from
// it, and the compound's state and creation time.
#include <cstdint>

namespace LWRunTimeEnvironement {

struct SLWMultiCalibTaskAnswer {
  char savedSet[260] = {};
  char warpBlendFile[260] = {};
  int32_t iWord = 0;
  int32_t iState = 5;
  uint32_t created[2] = {};  // the compound's creation time as a file time
};
static_assert(sizeof(SLWMultiCalibTaskAnswer) == 536);

}  // namespace LWRunTimeEnvironement
