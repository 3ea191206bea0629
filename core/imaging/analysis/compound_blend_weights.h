#pragma once
// Blend weight maps of a display compound: where the displays lie in the camera image and which
// pairs overlap (the overlap order), every display's blend weight map in projector space, one
// display's blend map in camera space, and the growth of weights into projector pixels where
// none could be measured.
//
// Coverage images: float, at least 3 channels, all of one camera size; the third channel is the
// display's coverage, covered above 0.85. Point maps: float, at least 3 channels (camera x and y
// as fractions of the camera size, valid above 0.5 in the third).
#include <cstdint>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/overlap_order.h"
#include "core/imaging/images/progress_images.h"
#include "core/imaging/records/calib_records.h"

namespace lw {

inline constexpr float kCoverageThreshold = 0.85f;

// Resets the order and fills it from the coverage images (covered above threshold): the count
// image, one entry per display with coverage, the relation matrix (D x D for D images) and the
// maximum overlap. 1 when a display has coverage; 0 otherwise (the order left reset).
int AnalyzeDisplayOverlaps(SLWOverlapOrder* order, const SLWImageList* coverages, float threshold);

// Every display node of the compound gets its blend weight map in calibBMP: the size of its point
// map, pixel format 6, plane 0 the weight and plane 1 the overlap attenuation in every channel.
// Each display's ramp advances the progress records by one step (progress may be null). 1 done;
// 0 when the compound has no display, the counts differ or an image is unusable (nothing
// written); -1 when an image could not be made or a step failed.
int ComputeBlendWeightMaps(const SLWImageList* pointMaps, SLWArray<SLWProgressState>* progress,
                           SLWCalibData* compound, const SLWImageList* coverages, int kind,
                           int fill, float dilation);

// Appends the camera-space blend map of coverage entry 0 to bytes: a 128-byte descriptor (pixel
// format 8, one plane) and Wc x Hc floats. With overlapOnly only the ramp pixels carry values.
// 1 (error 0); 0 refused (5 no images or entry 0 without plane, 13 unusable images); -1 (40 no
// memory, 37 the overlap analysis failed), the array then as it was.
int ComputeCameraBlendMap(const SLWImageList* coverages, SLWArray<uint8_t>* bytes, int kind,
                          float dilation, int overlapOnly, int* error);

// The blend image of one display among the displays that overlap it, whichever core drives
// them: images holds their coverage images (entry 0 the display), all of one size; the blend value
// is the display arrangement the ramps follow (0 the overlap order, 1 by distance, 2 left to
// right, 3 top to bottom; values outside are taken as the nearest), as a one-core compound blends
// its displays by its arrangement. The camera-space blend map of entry 0 is appended to bytes as
// ComputeCameraBlendMap writes it (descriptor, then the floats), so that the same displays blend
// alike on one core and across cores. 1 (error 0); 0 refused (5 no image, 13 images of different
// sizes or unusable); -1 (40, 37), the array then as it was.
int CombineBlendImages(const SLWImageList* images, int blendValue, SLWArray<uint8_t>* bytes,
                       float dilation, int* error);

// One step of every progress record: its display's progress picture updated (UpdateProgressImage).
// 1 when every record advanced (also for none); 0 when one could not.
int ReportProgressStep(SLWArray<SLWProgressState>* progress);

// Grows the weights (plane 0) from confident projector pixels into neighbours whose weight could
// not be sampled; the status image (pixel format 8, the weight map's size) has planes 0 and 1.
// 1 done; 0 when the weight map has no plane 0 or the status image does not fit.
int ExtendBlendWeights(SLWImage* weights, SLWImage* status);

}  // namespace lw
