#include "core/runtime/records/round_cave_record.h"

#include <algorithm>
#include <cmath>

namespace lw {

void RoundCaveDefaults(SLWRoundCaveRecord* record) {
  if (record == nullptr) return;
  record->geometry =
      SLWRoundCaveGeometry{3000, 3000, 2700, 1800, -25, 1500, 0, 900, 0, 1700, 0, 0, 0, 6000};
  record->adjust = SLWRoundCaveAdjust{};
  record->adjust.Blacklevel = 0.1f;
  record->adjust.LeftEdge = 0.3f;
  record->adjust.RightEdge = 0.3f;
}

void ClampRoundCaveAdjust(SLWRoundCaveRecord* record) {
  if (record == nullptr) return;
  SLWRoundCaveAdjust& a = record->adjust;
  float* values[] = {&a.HPos,       &a.VPos,       &a.HSize,          &a.VSize,
                     &a.HTrapezoid, &a.VTrapezoid, &a.HParallelogram, &a.VParallelogram,
                     &a.HCushion,   &a.VCushion,   &a.VBarrel,        &a.Rotation,
                     &a.Blacklevel, &a.LeftEdge,   &a.RightEdge};
  for (float* v : values) {
    if (!std::isfinite(*v) || *v < -1.0f) *v = -1.0f;  // a value that is no number: the bound
    if (*v >= 1.0f) *v = 1.0f;
  }
  for (float* v : {&a.Blacklevel, &a.LeftEdge, &a.RightEdge}) {
    if (*v < 0.0f) *v = 0.0f;
  }
}

void SetViewParamRanges(SLWViewParamRanges* ranges) {
  if (ranges == nullptr) return;
  *ranges = SLWViewParamRanges{
      {{500, 20000}, {500, 6000}, {500, 6000}, {500, 10000}, {-180, 180}, {0, 10000}}};
}

}  // namespace lw
