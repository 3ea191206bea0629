#pragma once
// Measured correspondences against the pinhole pose model: the pose of a camera or projector
// from image and world point pairs, and the displacement map of a projector (how far each of
// its pixels lands from the ideal pinhole projection of the estimated pose).
#include <cstdint>
#include <string>

#include "core/formats/extern_param_xml.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

// Error number of a pose whose rotation cannot be turned into matrices.
inline constexpr int32_t kErrPoseRotation = 107;

// The pose (zeroed first, direction form) from n pairs of world points (X, Y, Z) and image
// points (x, y) of a width x height image: the camera matrix of intrinsics of that size, else
// the focal length max(width, height) with the principal point of the options (bit 0) or the
// centre; with option bit 1 the eye slides along the view to the device height. errorMax is
// the largest reprojection distance, errorAvg sqrt(sum of squared distances) / n. With a text
// the report is appended to it. 1 with error 0; 0 with error 5 (no points, n < 1, a size below
// 1, or points the estimation cannot use) or 107.
int EstimatePose(XmlTextBuffer* text, int32_t* error, SLWPoseRecord* pose, const double* world,
                 const double* image, int32_t n, const SLWExtendedParameter* options,
                 const SLWIntrinsicParameter* intrinsics, double width, double height);

// The error figures of n reprojected points against the measured ones: the largest distance
// and sqrt(sum of squared distances) / n (not the root mean square).
void PoseReprojectionErrors(const double* projected, const double* measured, int32_t n,
                            double* errorAvg, double* errorMax);

// The projector pose (zeroed first) and its displacement map from a point map (w x h, float,
// at least 3 channels: where the camera of the reference pose saw each projector pixel, as
// fractions of its image, and a validity) into map ((w + 1) x (h + 1), float, at least 3
// channels: x and y displacement in pixels and validity 2). With a report path the estimation
// report and the displacement ranges are written there. 1 done; 0 otherwise.
int ComputeDisplacementMap(const SLWExtendedParameter* options,
                           const SLWIntrinsicParameter* intrinsics, SLWPoseRecord* pose,
                           SLWImage* map, const SLWPoseRecord* reference, const SLWImage* pointMap,
                           int32_t planeIndex, const char* reportPath);

// A display's pose and displacement map recomputed for new intrinsics (its lens record as the
// estimation's options): the second pose is the camera's, the image (plane planeIndex) where
// that camera saw each display pixel; map must be one column and one row larger than the image,
// float with at least three channels. *line, when given, receives the displacement ranges
// ("Displacement min/max differences (in pixel): ..."). 1 done; 0 otherwise (pose cleared).
int RecomputeDisplayPose(const SLWExtendedParameter* lens, const SLWIntrinsicParameter* intrinsics,
                         SLWPoseRecord* pose, SLWImage* map, const SLWPoseRecord* second,
                         const SLWImage* image, int32_t planeIndex, std::string* line);

}  // namespace lw
