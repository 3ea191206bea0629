#pragma once
// The play parameters of a playlist item and of the stream player that plays it.
#include <cstdint>

namespace lw {

struct SLWPlayParams {
  int32_t iCurrAudioStream = -1;     // audio track; -1 the media's default (none)
  double currAudioLevel = 1.0;       // volume 0..1
  double effectiveAudioLevel = 1.0;  // level 0..1: the playlist's master level, 0 when muted
  double balance = 0.0;              // -1..1
};

}  // namespace lw
