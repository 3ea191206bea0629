// The round-cave file ("roundcave.lwx"), as the round-cave calibration reads it: a file it takes
// gives finite values within their limits, one it refuses leaves the defaults.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/steps/round_cave/round_cave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWRoundCaveRecord record;
  const int read = lw::ParseRoundCaveText(reinterpret_cast<const char*>(data), size, &record);
  if (read != 1) {
    lw::SLWRoundCaveRecord defaults;
    lw::RoundCaveDefaults(&defaults);
    if (read != -1 || std::memcmp(&record, &defaults, sizeof record) != 0) std::abort();
    return 0;
  }
  lw::SLWViewParamRanges ranges;
  lw::SetViewParamRanges(&ranges);
  const float measured[6] = {record.geometry.Radius,   record.geometry.HeightCenter85,
                             record.geometry.Height85, record.geometry.ChordWidth,
                             record.geometry.Angle,    record.geometry.AxisY};
  for (int i = 0; i < 6; ++i) {
    if (!(measured[i] >= ranges.range[i][0] && measured[i] <= ranges.range[i][1])) std::abort();
  }
  const float* adjust = &record.adjust.HPos;
  for (int i = 0; i < 15; ++i) {
    if (!std::isfinite(adjust[i]) || adjust[i] > 1.0f || (i < 12 && adjust[i] < -1.0f))
      std::abort();
  }
  if (record.adjust.Blacklevel < 0.0f || record.adjust.LeftEdge < 0.0f ||
      record.adjust.RightEdge < 0.0f) {
    std::abort();
  }
  // The view of what was taken is finite or plainly undefined, never a crash.
  (void)lw::DeriveRoundCaveView(record);
  return 0;
}
