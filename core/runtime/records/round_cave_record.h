#pragma once
// The round-cave record: the screen geometry and projector adjustment of a round cave, with the
// key names of the round-cave file. The geometry block (14 words) is also held by calibration
// records and stored as it is (56 bytes); the adjustment block is 15 floats.
#include <cstddef>
#include <cstdint>

namespace lw {

struct SLWRoundCaveGeometry {
  float Radius, HeightCenter85, Height85, ChordWidth, Angle, AxisY;
  int32_t Portrait, TrackerPort;
  float DefaultX, DefaultY, DefaultZ;
  int32_t RightEye;
  float ProjectorY, ProjectorZ;
};
static_assert(sizeof(SLWRoundCaveGeometry) == 56);
static_assert(offsetof(SLWRoundCaveGeometry, Portrait) == 24);
static_assert(offsetof(SLWRoundCaveGeometry, RightEye) == 44);

struct SLWRoundCaveAdjust {
  float HPos, VPos, HSize, VSize, HTrapezoid, VTrapezoid, HParallelogram, VParallelogram, HCushion,
      VCushion, VBarrel, Rotation, Blacklevel, LeftEdge, RightEdge;
};
static_assert(sizeof(SLWRoundCaveAdjust) == 60);
static_assert(offsetof(SLWRoundCaveAdjust, Blacklevel) == 48);

struct SLWRoundCaveRecord {
  SLWRoundCaveGeometry geometry;
  SLWRoundCaveAdjust adjust;
};

// The built-in round cave: geometry {3000, 3000, 2700, 1800, -25, 1500, 0, 900, 0, 1700, 0, 0, 0,
// 6000}; adjustment 0 except black level 0.1 and both edges 0.3.
void RoundCaveDefaults(SLWRoundCaveRecord* record);

// Brings every adjustment value into [-1, 1] (1 and above become 1), then black level and both
// edges to at least 0.
void ClampRoundCaveAdjust(SLWRoundCaveRecord* record);

// The editable ranges of the first six geometry values, {minimum, maximum} each.
struct SLWViewParamRanges {
  float range[6][2];
};
// Radius [500, 20000], HeightCenter85 [500, 6000], Height85 [500, 6000], ChordWidth [500, 10000],
// Angle [-180, 180], AxisY [0, 10000].
void SetViewParamRanges(SLWViewParamRanges* ranges);

}  // namespace lw
