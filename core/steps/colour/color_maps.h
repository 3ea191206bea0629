#pragma once
// The colour maps with which the colour step ends in its two-level and external methods: the
// averaged camera captures of white, of the projector level and of black turned into colour
// values per display pixel.
//
// The two-level map samples the captures at the camera position of every display pixel (the
// display-to-camera map), fills display pixels without a usable sample from their neighbours
// by breadth-first growth from the valid area and smooths the result; the external map
// accumulates camera pixels forward into display pixels (the camera-to-display map) and lets
// the display output complete the gaps.
//
// All images hold three float channels per pixel (pixel format 6); maps hold x and y in 0..1
// and a validity value (valid above 0.5).
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Planes of the two-level method's camera samples and display map.
inline constexpr int32_t kTwoLevelSampleWhite = 1;
inline constexpr int32_t kTwoLevelSampleLevel = 2;  // empty when the level was not measured
inline constexpr int32_t kTwoLevelSampleBlack = 3;
inline constexpr int32_t kTwoLevelDisplayToCamera = 3;
// Planes of the external method's camera samples.
inline constexpr int32_t kExternalSampleMap = 0;
inline constexpr int32_t kExternalSampleBlack = 1;
inline constexpr int32_t kExternalSampleWhite = 2;

// The progress of a filling: 20 ticks per filled plane and one after each, 42 in all.
inline constexpr int32_t kColorMapProgressTicks = 42;
inline constexpr int32_t kColorMapTicksPerPlane = 20;
// More holes than this show the progress picture.
inline constexpr int32_t kColorMapQuietHoles = 499;

// What the maps ask of the step that runs them: the progress picture on the display and the
// display output's completion of a plane. Called once per pass or plane, never per pixel.
class SLWColorMapHost {
 public:
  virtual ~SLWColorMapHost() = default;
  // Shows the progress picture with text and starts a progress of total ticks; false when it
  // cannot be shown (the progress stays off, the map is made all the same).
  virtual bool StartProgress(const char* text, int32_t total) = 0;
  virtual void AdvanceProgress(int32_t ticks) = 0;
  // The display output completes plane of image (holes marked by a negative first channel):
  // 1 done, 0 refused or failed, -1 no display output to ask.
  virtual int CompletePlane(SLWImage* image, int32_t plane) = 0;
};

// Every pixel whose mask is above 0.5 becomes the mean of the pixels within 3 pixels on every
// side (clipped) whose mask is above 0.5, when there are more than one of them; other pixels
// keep src. dst, src and mask (one float channel) have one size; dst and src are distinct
// planes of channels floats per pixel. 1; 0 for planes that do not fit.
int MaskedMean7x7(const SLWImageDesc& desc, SLWImageBuffer* dst, const SLWImageBuffer* src,
                  const SLWImageBuffer* mask, const SLWImageDesc& maskDesc);

// The sampling of the two-level map: display-map planes 0 (black) and 1 (bright less black) at
// the camera positions of display-map plane 3, bilinear, from the captures dark and bright
// (camera size); valid map entries marked 1 in the float plane valid, holes (a channel whose
// bright sample is not above the dark one, or a position outside the camera image) in holes
// (both one float channel at display size). Display pixels without a sample (not valid, or
// outside the camera image) get 0 in both planes. The number of holes; -1 for planes that do
// not fit.
int32_t SampleTwoLevelCaptures(const SLWImageDesc& cameraDesc, const SLWImageBuffer* dark,
                               const SLWImageBuffer* bright, SLWImage* displayMap,
                               SLWImageBuffer* valid, SLWImageBuffer* holes);

// The two-level map: display-map planes 0 (black) and 1 (bright minus black) from the camera
// samples (planes 1 white, 2 level or empty, 3 black) at the camera positions of display-map
// plane 3. Display pixels whose bright sample is not above the dark one in some channel, or
// whose position lies outside the camera image, are holes, filled from their neighbours; the
// planes are then smoothed. *holes gets the count and *progressShown whether the progress
// picture was shown (the caller shows black again after writing the results). 1; -1 when the
// working image cannot be made or the images do not fit.
int ComputeTwoLevelColorMap(const SLWImage& samples, SLWImage* displayMap, SLWColorMapHost* host,
                            int32_t* holes, bool* progressShown);

// Fills one display-map plane p from the pixels already filled (working plane 2 of work: the
// valid pixels without the holes), one ring of pixels per pass, each the mean of the filled
// pixels within 16 pixels on every side, then smooths it (MaskedMean7x7 with the final filled
// mask). Display-map plane 2 is the work copy. holes scales the progress; host may be null.
int FillColorMapPlane(SLWImage* displayMap, int32_t p, SLWImage* work, int32_t holes,
                      SLWColorMapHost* host);

// The external map: display-map plane 0 <- mean of max(0, white - black) over the camera
// pixels whose camera-to-display entry (sample plane 0) falls into each display pixel; pixels
// without samples get -1 in their first channel and are completed by the display output (its
// failure clamps the plane to 0..1; without one the plane stays). 1; -1 when the images do not
// fit or the counters cannot be had.
int ComputeExternalColorMap(const SLWImage& samples, SLWImage* displayMap, SLWColorMapHost* host);

}  // namespace lw
