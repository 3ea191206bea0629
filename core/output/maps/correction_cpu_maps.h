#pragma once
// The CPU forms of the correction texture conversions: alpha from a float plane, base plus a
// weighted delta map, the blend curve, and the working sizes of off-screen maps. Values written
// as 8-bit channels are truncated from v x 255 after clamping to 0..1 (NaN gives 0), so that no
// calibration value makes the float-to-integer conversion undefined.
#include <cstdint>

#include "core/imaging/geometry/homography.h"
#include "core/imaging/images/image.h"

namespace lw {

// Element types of image channels used here.
inline constexpr int32_t kChannel8 = 0;
inline constexpr int32_t kChannelFloat = 3;
inline constexpr int32_t kChannelHalf = 4;

// trunc(v x 255) of v clamped to 0..1; 0 for NaN.
uint8_t TruncToByte(float v);

// The first float of each source pixel into the fourth channel of the destination (half float or
// 8 bits). 0 for a source that is not float, a destination with fewer than 4 channels, another
// size or element type; else 1.
int SetAlphaFromFloatPlane(const SLWImageDesc* source, const SLWImageDesc* destination,
                           void* destinationPixels, const void* sourcePlane);

// Per pixel: where base value 2 is above 0.5, (delta 0 x w + base 0, delta 1 x w + base 1, 1)
// with w = delta 2 x gain (gain clamped to 0..1); elsewhere all destination channels 0. Both
// descriptions float with at least 3 channels and one size; base pixels are the delta's channel
// count apart with baseStrideOfDelta, else the destination's. 1, or 0 for bad input.
int ComposeBaseDeltaMap(const SLWImageDesc* delta, const SLWImageDesc* destination,
                        float* destinationPixels, const float* base, const float* deltaPixels,
                        int32_t baseStrideOfDelta, float gain);

// The camera map of a camera-map calibration's projector image whose delta plane (its plane 0)
// holds the displacement from a second mapping: the fourth plane's positions where it is given,
// else the homography's mapping of the delta plane's valid pixels; composed by
// ComposeBaseDeltaMap into composed, made one float RGBA plane of the map's size. false for bad
// input or a mapping that fails.
bool ComposeSecondMapping(const SLWImage& map, const SLWImageBuffer* delta,
                          const SLWImageBuffer* fourth, const SLWHomography& homography,
                          SLWImage* composed);

// The blend curve: pivot curve[1], exponent exp(curve[2]), gamma curve[3]; each of the first
// channels of a float source becomes w^g, w = t (2v)^u below 0.5, else 1 - (1 - t)(2(1 - v))^u,
// written as half float, float or 8 bits. 1, or 0 for bad input.
int ApplyBlendCurve(const SLWImageDesc* destination, void* destinationPixels,
                    const SLWImageDesc* source, const void* sourcePixels, const float curve[4]);

// The working size of an off-screen map of width x height for a reference of refWidth x
// refHeight: capped at limit (lowered to the device's maximum texture size) when larger or with
// flag bit 0, the reference itself when the aspect matches, an integer multiple of a much smaller
// request. 0 for a side below 1, else 1.
int ChooseWorkingSize(int32_t width, int32_t height, int32_t limit, int32_t maxTextureWidth,
                      int32_t maxTextureHeight, int32_t* outWidth, int32_t* outHeight,
                      int32_t refWidth, int32_t refHeight, uint32_t flags);

// Halves both sides until the area is at most about 500000 pixels. 0 for a height below 1.
int LimitImageArea(int32_t* width, int32_t* height);

}  // namespace lw
