#pragma once
// The calibration state the renderer applies to one output, in the least form the display data
// set needs: the leading block of words whose first and third words carry update requests for
// the display agent, the size word and the trailing words. The state's image, warp grid and mask
// are added where those records live; the display data set copies the state as a whole.
#include <cstdint>

namespace LWRunTimeEnvironement {

inline constexpr int32_t kCalibStateLeadWords = 40;
// Request bits the display agent finds in a freshly reset state: everything to be rebuilt.
inline constexpr uint32_t kCalibStateResetRequests = 7;

struct SLWDisplayCalibState {
  uint32_t words[kCalibStateLeadWords] = {kCalibStateResetRequests};
  int32_t size = 0;
  int32_t trailing[2] = {0, 0};

  uint32_t& OwnerRequests() { return words[0]; }
  uint32_t& FurtherRequests() { return words[2]; }
  // The empty state: requests 7 and 0, everything else 0.
  void Reset() { *this = SLWDisplayCalibState{}; }
  // What a copy handed to an agent other than the display agent carries: no requests.
  void ClearRequests() {
    words[0] = 0;
    words[2] = 0;
  }
};

}  // namespace LWRunTimeEnvironement
