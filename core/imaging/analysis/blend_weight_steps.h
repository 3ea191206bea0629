#pragma once
// Steps that the blend weights of a compound, the display blend weights and the network blend
// weights share: painting overlap codes, dilating them, sampling weights through a point map and
// growing weights into pixels where none could be sampled.
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "core/imaging/images/image.h"

namespace lw {

// Region codes painted besides the ramp codes of blend_ramps.h.
inline constexpr uint8_t kCodeUncovered = 128;
inline constexpr uint8_t kCodeOwnOnly = 250;

// Status of a projector pixel while its weight is sampled.
inline constexpr float kStatusWeighed = 1.0f;
inline constexpr float kStatusNotSampled = 0.8f;
inline constexpr float kStatusOutside = 0.6f;
inline constexpr float kStatusInvalid = 0.0f;

// Where otherCovered is set: the code where ownCovered is set too, else 0 (8-bit masks).
void PaintOverlapCodes(cv::Mat& codes, const cv::Mat& ownCovered, const cv::Mat& otherCovered,
                       uint8_t code);
// Dilates the code image in place (3 x 3 maximum) by the dilation count truncated, when it is
// above 1e-7. More passes than the image is wide or high change nothing, so they are not run.
void DilateCodes(cv::Mat& codes, float dilation);
// 255 where channel `channel` of the float matrix is above the threshold and finite.
cv::Mat CoverageMask(const cv::Mat& image, int channel, float threshold);

// Channel `channel` of the float matrix where it is above the threshold and finite, else 0.
cv::Mat FiniteCoverage(const cv::Mat& image, int channel, float threshold);

// What a projector pixel samples at its camera position: attenuation (plain bilinear), then the
// masked bilinear samples of sum and numerator (one float channel each) with the mask (one float
// channel, inside above threshold). All of the camera size.
struct WeightSources {
  cv::Mat attenuation;
  cv::Mat sum;
  cv::Mat numerator;
  cv::Mat mask;
  float threshold;
};

// For every pixel of the point map (float, at least 3 channels, plane 0): status 0.8 (fill) or 0
// for an invalid point, 0.6 outside the camera image; inside, result plane 1 = the attenuation
// sample in every channel, and where both masked samples succeed and the sum is not 0, result
// plane 0 = numerator / sum in every channel (status 1), else status 0.8. Every other value of
// result planes 0 and 1 is written 0. status is a float matrix of the point map's size. The
// result has the point map's size, float, planes 0 and 1.
void SampleWeightsThroughMap(const SLWImage* pointMap, const WeightSources& sources,
                             SLWImage* result, cv::Mat& status, int fill);

// Grows weights (float, n channels) from pixels with status above 0.9 into four-neighbours whose
// status lies in (0.5, 0.9], one pixel per pass, until a pass changes nothing: status above 0.7
// takes the mean of the confident pixels of its 3 x 3 neighbourhood, each channel raised to the
// power 1.2; status at or below 0.7 takes 1 in every channel. The grown pixels get status 1 in
// z0 and, when given, in z1 (which starts as a copy of z0).
void GrowConfidentWeights(cv::Mat& weights, cv::Mat& z0, cv::Mat* z1);

}  // namespace lw
