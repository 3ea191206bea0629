#pragma once
// The display pairs of a scatter calibration: which entries of the pair table take part (those
// with a camera), the order in which the session goes through sources and their targets (every
// source display with every other display that has a camera), and the two reference points of a
// pair taken from the point file's set.
//
// A pair-table entry is {display number, camera number, a word the session does not use, the
// point-set id}; camera number 0x7FFFFFFF marks the reference entry.
#include <cstdint>

#include "core/formats/scatter_point_set.h"
#include "core/runtime/records/calib_session_records.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t kScatterReferenceCamera = 0x7FFFFFFF;
inline constexpr int32_t kScatterLastCamera = 0x7FFFFFEF;

// Whether the entry has a camera (a camera number in 0..0x7FFFFFEF).
bool ScatterPairHasCamera(const lw::SLWSessionEntry& entry);

// The first entry from index from on that has a camera and is not exclude; -1 when none.
int32_t NextScatterPair(const lw::SLWSessionEntryArray& table, int32_t from, int32_t exclude);

// The walk over the pairs: source is the display being calibrated, target the display whose
// scatter relation to it is measured next.
struct SLWScatterPairWalk {
  int32_t source = -1;
  int32_t target = -1;

  // The first source and its first target; false without an entry that has a camera.
  bool Begin(const lw::SLWSessionEntryArray& table);
  // After a stored pair: the source's next target (true, the source stays), else the next source
  // with the first target from the table's start (true), else both -1 (false: all done).
  bool Advance(const lw::SLWSessionEntryArray& table);
};

// The pair's two reference points: the set's point whose id is the source's point-set id, then
// the target's. 1; -1 when the set holds fewer than 2 points or an id is not found (pair
// emptied), or memory runs out.
int SelectPairPoints(const lw::SLWScatterPointSet& set, int32_t sourceId, int32_t targetId,
                     lw::SLWScatterPointArray* pair);

}  // namespace LWRunTimeEnvironement
