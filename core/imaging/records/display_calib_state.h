#pragma once
// The calibration state the renderer applies to one output: a leading block of words whose first
// and third words carry update requests for the display agent, a size word, the calibration
// image, the warp grid, a word, the mask and two trailing words.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t kCalibStateLeadWords = 40;
// Request bits the display agent finds in a freshly reset state: everything to be rebuilt.
inline constexpr uint32_t kCalibStateResetRequests = 7;

struct SLWDisplayCalibState {
  uint32_t words[kCalibStateLeadWords] = {kCalibStateResetRequests};
  int32_t size = 0;
  lw::SLWImage image;
  lw::SLWWarpGrid grid;
  int32_t word = 0;
  lw::SLWMask mask;
  int32_t trailing[2] = {0, 0};

  SLWDisplayCalibState() = default;
  SLWDisplayCalibState(const SLWDisplayCalibState&) = delete;
  SLWDisplayCalibState& operator=(const SLWDisplayCalibState&) = delete;

  uint32_t& OwnerRequests() { return words[0]; }
  uint32_t& FurtherRequests() { return words[2]; }
  // The empty state: image, grid and mask freed, requests 7 and 0, every other word 0.
  void Reset();
  // What a copy handed to an agent other than the display agent carries: no requests.
  void ClearRequests() {
    words[0] = 0;
    words[2] = 0;
  }
  // A deep copy of source (a null source resets). 1; 0 when memory runs out, the state then
  // left empty.
  int CopyFrom(const SLWDisplayCalibState* source);
};

}  // namespace LWRunTimeEnvironement
