/*
 * Walks the ordered pairs of entries that have a camera and fetches a pair's two reference points.
 * Begin finds the first pair and Advance moves on from the stored source and target; both search
 * with NextScatterPair, so the table should stay unchanged during a walk.
 */
#include "core/sessions/scatter/scatter_pairs.h"

namespace LWRunTimeEnvironement {
namespace {

const lw::SLWScatterPoint* FindPoint(const lw::SLWScatterPointSet& set, int32_t id) {
  for (int32_t i = 0; i < set.points.count; ++i) {
    if (set.points.data[i].id == id) return &set.points.data[i];
  }
  return nullptr;
}

}  // namespace

bool ScatterPairHasCamera(const lw::SLWSessionEntry& entry) {
  // The reference entry's 0x7FFFFFFF lies above the last camera number and so drops out here.
  return entry.words[1] >= 0 && entry.words[1] <= kScatterLastCamera;
}

int32_t NextScatterPair(const lw::SLWSessionEntryArray& table, int32_t from, int32_t exclude) {
  for (int32_t i = from < 0 ? 0 : from; i < table.count; ++i) {
    if (i != exclude && ScatterPairHasCamera(table.data[i])) return i;
  }
  return -1;
}

bool SLWScatterPairWalk::Begin(const lw::SLWSessionEntryArray& table) {
  source = NextScatterPair(table, 0, -1);
  // With a single camera there is a source but no target: target is -1 and the result still true.
  target = source < 0 ? -1 : NextScatterPair(table, 0, source);
  return source >= 0;
}

bool SLWScatterPairWalk::Advance(const lw::SLWSessionEntryArray& table) {
  if (source < 0) return false;
  // With cameras in entries 0, 1 and 2 the pairs run 0-1, 0-2, 1-0, 1-2, 2-0, 2-1.
  target = NextScatterPair(table, target + 1, source);
  if (target >= 0) return true;
  source = NextScatterPair(table, source + 1, -1);
  if (source < 0) {
    target = -1;
    return false;
  }
  target = NextScatterPair(table, 0, source);
  return true;
}

int SelectPairPoints(const lw::SLWScatterPointSet& set, int32_t sourceId, int32_t targetId,
                     lw::SLWScatterPointArray* pair) {
  if (pair == nullptr) return -1;
  // Emptied before the lookups, so an unknown id leaves no points of an earlier pair.
  pair->count = 0;
  const lw::SLWScatterPoint* a = FindPoint(set, sourceId);
  const lw::SLWScatterPoint* b = FindPoint(set, targetId);
  if (set.points.count < 2 || a == nullptr || b == nullptr) return -1;
  const lw::SLWScatterPoint first = *a;
  const lw::SLWScatterPoint second = *b;
  return pair->PushBack(first) == 1 && pair->PushBack(second) == 1 ? 1 : -1;
}

}  // namespace LWRunTimeEnvironement
