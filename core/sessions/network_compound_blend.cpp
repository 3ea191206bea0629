/*
 * Decides which displays are blended together and in which groups. The overlaps of one display are
 * collected with that display in front, and the grouping measures every other part against the
 * first one, so this order must be kept. The brightness limit used for grouping is among the
 * options that the clamping brings into range.
 */
#include "core/sessions/network_compound_blend.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace LWRunTimeEnvironement {
namespace {

// The bounds are read as low x, low y, high x, high y. Touching edges count as overlap: {0, 0, 10,
// 10} and {10, 5, 20, 15} overlap.
bool Overlap(const float* a, const float* b) {
  return a[0] <= b[2] && a[2] >= b[0] && a[1] <= b[3] && a[3] >= b[1];
}

float MeanFactor(const SLWNetDisplayNode* display) {
  return (display->colourFactors[0] + display->colourFactors[1] + display->colourFactors[2]) / 3.0f;
}

}  // namespace

lw::SLWCalibSetHandlingOptions ClampNetBlendOptions(lw::SLWCalibSetHandlingOptions options) {
  options.iUseAlternativeAutoStripBlending =
      std::clamp(options.iUseAlternativeAutoStripBlending, 0, 4);
  options.maxPrjBrightBlendingDifference =
      std::clamp(options.maxPrjBrightBlendingDifference, 0.01f, 1.0f);
  options.maxBlendDistanceCorrectionFactor =
      std::clamp(options.maxBlendDistanceCorrectionFactor, 0.01f, 1.0f);
  return options;
}

int CollectOverlaps(SLWNetWorkingSet* set, size_t u, int* err) {
  if (set->vCompounds.empty() || u >= set->vCompounds.size()) {
    *err = 81;
    return -1;
  }
  try {
    // Room for every compound is the most any display can need, so it is reserved once, with the
    // first display.
    if (u == 0) set->vSuperParts.reserve(set->vCompounds.size());
    // Replaces the parts of the previous display. The current one goes in front, and the loop
    // skips it so that it is not listed twice.
    set->vSuperParts.assign(1, set->vCompounds[u]);
    const float* bounds = set->vCompounds[u]->bounds;
    for (size_t i = 0; i < set->vCompounds.size(); ++i) {
      if (i != u && Overlap(bounds, set->vCompounds[i]->bounds))
        set->vSuperParts.push_back(set->vCompounds[i]);
    }
  } catch (const std::bad_alloc&) {
    // A list cut short by lack of memory is dropped, so no partial set of overlaps is left behind.
    set->vSuperParts.clear();
    *err = 43;
    return -1;
  }
  return 1;
}

SLWNetBlendGroups GroupBlendParts(const std::vector<SLWNetDisplayNode*>& parts, int32_t arrangement,
                                  const lw::SLWCalibSetHandlingOptions& options) {
  SLWNetBlendGroups groups;
  if (parts.empty()) return groups;
  groups.group1.push_back(parts[0]);
  // Brightness counts only for arrangement 0 with the option switched on; otherwise all parts form
  // group 1 and group 2 stays empty.
  const bool byBrightness = arrangement == 0 && options.iUseAlternativeAutoStripBlending != 0;
  if (!byBrightness) {
    groups.group1.insert(groups.group1.end(), parts.begin() + 1, parts.end());
    return groups;
  }
  const float m0 = MeanFactor(parts[0]);
  // The first part belongs to both groups. With means 1.0, 0.95 and 0.6 and a limit of 0.1, group
  // 1 holds parts 0 and 1, and group 2 holds parts 0 and 2.
  groups.group2.push_back(parts[0]);
  groups.group2Means.push_back(m0);
  for (size_t i = 1; i < parts.size(); ++i) {
    const float m = MeanFactor(parts[i]);
    if (std::fabs(m0 - m) <= options.maxPrjBrightBlendingDifference) {
      groups.group1.push_back(parts[i]);
    } else {
      groups.group2.push_back(parts[i]);
      groups.group2Means.push_back(m);
    }
  }
  // Group 2 holds the first part in any case, so more than one entry means that some part differed
  // too much in brightness.
  groups.resetFactors = groups.group2.size() > 1;
  return groups;
}

}  // namespace LWRunTimeEnvironement
