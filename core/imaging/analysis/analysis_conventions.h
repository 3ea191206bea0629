#pragma once
// What the calibration image analyses share: thresholds, the list of images they take, matrix
// headers over planes, and the two small analyses that callers use directly (the overlap count
// image and the threshold mask).
//
// Results: 1 done; 0 input refused (missing plane, size or format mismatch, too few channels);
// -1 scratch memory not available. The analyses keep no state, take no locks and release every
// scratch buffer before they return.
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "core/imaging/images/image.h"
#include "core/runtime/base/array.h"

namespace lw {

// A point, coverage or weight counts as valid or present above these.
inline constexpr float kValidityThreshold = 0.5f;
inline constexpr float kPositiveThreshold = 1e-7f;
inline constexpr float kNegativeThreshold = -1e-7f;
inline constexpr uint8_t kMaskOn = 255;

// Error numbers of the analyses that take an error out-parameter.
inline constexpr int kAnalysisDone = 0;
inline constexpr int kAnalysisNothingToDo = 1;
inline constexpr int kAnalysisNoCoverage = 5;
inline constexpr int kAnalysisInvalidInput = 13;
inline constexpr int kAnalysisNoContourStorage = 37;
inline constexpr int kAnalysisNoScratchImage = 40;

// The lists of images the analyses take (point maps, coverage images); entries may be null.
using SLWImageList = SLWArray<SLWImage*, ZeroFilledValues<SLWImage*>>;

// Plane index of the image when it is present and holds the image's lines; null otherwise.
SLWImageBuffer* AnalysisPlane(const SLWImage* image, int32_t index);
// A matrix header over that plane (no copy); empty when AnalysisPlane refuses or the format has
// no matrix type.
cv::Mat AnalysisPlaneMat(const SLWImage* image, int32_t index);
// Float image (channel type 3) with a usable plane at index and at least minChannels channels.
bool IsFloatImageWithPlane(const SLWImage* image, int32_t index, int32_t minChannels);
// Creates the image with planeCount planes of the format; 1, or 0 when it cannot be made.
int CreateAnalysisImage(SLWImage* image, int32_t width, int32_t height, int32_t format,
                        int32_t planeCount, int zero);
// The plane is present and the image has the size and format wanted.
bool HasPlaneOfLayout(const SLWImage* image, int32_t index, int32_t width, int32_t height,
                      int32_t format);
// Marks a present plane filled.
void MarkAnalysisPlaneFilled(SLWImage* image, int32_t index);

// Paints how many point maps of the list are valid (third channel above threshold) at each
// pixel into plane `plane` of the output: entry 0 of the colour table is the start colour
// (default 0, 0, 0, 1), entry j the end colour's red, green and blue times j / n with its alpha
// (default 1, 1, 1, 1), n the largest count. Colours are four floats; null takes the default.
// A non-float output gets nothing painted (1).
int BuildOverlapCountImage(SLWImage* output, const SLWImageList* pointMaps, int32_t plane,
                           const float* startColour, const float* endColour, float threshold);

// Mask (8-bit grey, lines padded to 4 bytes, made when absent or of another size or format) of
// the pixels whose channel of the float source exceeds the threshold: 255 there, 0 elsewhere.
int ThresholdChannelToMask(SLWImage* mask, const SLWImage* source, int32_t channel,
                           float threshold);

}  // namespace lw
