#pragma once
// Network blend variants for cores of different brightness: a factor image in camera space,
// built from the blend measures (plane 1) of this core (coverage entry 0) and the cores of the
// second group, smoothed, and applied to the weights (plane 0) of a base result of
// ComputeNetBlendWeights through the core's point map.
//
// Arguments: point map P (float, more than 2 channels), base result R (float, more than 2
// channels, P's size; plane 0 changed in place), coverage list C (pixel format 8, at least two
// planes, one size), brightness list F (one mean brightness per entry of C). 1 done (also when C
// holds only entry 0: nothing changes), 0 refused, -1 the factor image could not be made.
#include <cstdint>

#include "core/imaging/analysis/analysis_conventions.h"

namespace lw {

using SLWFloatList = SLWArray<float>;

// Factor of the brighter core's ramp against each darker overlapping core; r = r x s^1.3.
int ApplyNetBlendPairRamp(const SLWImage* pointMap, SLWImage* result, const SLWImageList* coverages,
                          const SLWFloatList* brightness);
// Distance ramp over each overlap's own measure, scaled by factor (kept within 0.01..1);
// r = r x s^1.3.
int ApplyNetBlendDistanceRamp(const SLWImage* pointMap, SLWImage* result,
                              const SLWImageList* coverages, const SLWFloatList* brightness,
                              float factor);
// own / (smallest positive other + own); r = r x s. The brightness list is not used.
int ApplyNetBlendRatio(const SLWImage* pointMap, SLWImage* result, const SLWImageList* coverages,
                       const SLWFloatList* brightness);
// The ratio factor mixed by the brightness of the other cores: r = r x s + s (1 - s) J.
int ApplyNetBlendBrightnessMix(const SLWImage* pointMap, SLWImage* result,
                               const SLWImageList* coverages, const SLWFloatList* brightness);

// Merges a second brightness group (coverages: entry 0 the display's own blend data, then the
// group's) into a base result by the option iUseAlternativeAutoStripBlending: 1 the pair ramp, 2
// the distance ramp with factor (maxBlendDistanceCorrectionFactor), 4 the brightness mix, any
// other value the ratio. The variant's result.
int MergeBlendGroup(int mode, const SLWImage* pointMap, SLWImage* result,
                    const SLWImageList* coverages, const SLWFloatList* brightness, float factor);

}  // namespace lw
