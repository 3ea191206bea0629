#pragma once
// Whole-image operations: resizing images and planes, shrinking every plane for previews,
// fitting a picture into a rectangle, gamma and unit clamping, statistics over the planes of an
// image (captured frames held as planes and averaged), and applying a camera's undistortion
// maps. Pixel work runs in OpenCV on matrix headers laid over the plane bytes, without copies.
//
// Results: 1 done, 0 refused (bad arguments, layout or state), -1 failure after allocation.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/imaging/images/ipl_header.h"

namespace lw {

// Undistortion record of a camera: the x and y remap planes built for one resolution and the
// vision-library headers of the pictures remapped through them. hdrOutput is bound to plane 0 of
// imgOutput, hdrMapX and hdrMapY to planes 0 and 1 of imgMaps (float, one value per pixel);
// hdrInput and hdrDest carry the layout of the caller's source and destination pictures, whose
// bytes each remap call attaches.
struct SLWUndistortMaps {
  int32_t bReady = 0;  // 1 once the maps are set up
  int32_t width = 0;
  int32_t height = 0;
  SLWIplHeader hdrOutput{};
  SLWIplHeader hdrMapX{};
  SLWIplHeader hdrMapY{};
  SLWIplHeader hdrInput{};
  SLWIplHeader hdrDest{};
  uint32_t recordSize = kRecordSize;
  SLWImage imgOutput;  // the corrected picture, in the source's layout
  SLWImage imgMaps;    // two float planes: the x map and the y map
  int32_t trailing[2] = {0, 0};

  // The size word of the record as every producer and reader of it knows it.
  static constexpr uint32_t kRecordSize = 572;

  SLWUndistortMaps() = default;
  SLWUndistortMaps(const SLWUndistortMaps&) = delete;
  SLWUndistortMaps& operator=(const SLWUndistortMaps&) = delete;

  // Frees both images and clears everything before the size word (bReady 0).
  static void Reset(SLWUndistortMaps* record);
};

// Resizes the picture srcBytes (laid out as srcDesc) into dstBuffer (laid out as dstDesc) with
// area interpolation, converting it into the destination's format first where they differ;
// equal sizes only convert. Formats 0, 1, 2, 6, 7, 8. The destination's state becomes 1.
int ResizeImageBuffer(const SLWImageDesc* srcDesc, SLWImageBuffer* dstBuffer,
                      const SLWImageDesc* dstDesc, const uint8_t* srcBytes);
// ResizeImageBuffer with the source plane's bytes; 0 for a plane without data.
int ResizeImagePlane(const SLWImageBuffer* srcPlane, SLWImageBuffer* dstPlane,
                     const SLWImageDesc* dstDesc, const SLWImageDesc* srcDesc);
// Resizes a one-plane image in place; the resized image has no name, is top-down and has time
// stamp 0 (an unchanged size keeps everything).
int ResizeImage(SLWImage* image, int32_t width, int32_t height);
// Shrinks every plane of an image by the integer preview factor for maxWidth x maxHeight
// (below 1: 400 x 300); null plane entries stay null. 1 shrunk, 0 nothing to do or refused, -1
// allocation or copy failure (the image is then unchanged).
int MakePreviewImage(SLWImage* image, int32_t maxWidth, int32_t maxHeight);

// Shrinks and centres rect {x, y, width, height} to the aspect ratio width : height.
int FitRectToAspect(int32_t width, int32_t height, int32_t* rect);

// Every element of a plane raised to gamma (8-bit: ((v / 255) ^ gamma) x 255, truncated).
int ApplyGamma(SLWImage* image, int32_t plane, float gamma);

// Float elements below 0 become 0 and above 1 become 1; other element types stay (1).
int ClampPlaneToUnit(SLWImageBuffer* plane, const SLWImageDesc* desc);

// Statistics over the planes of src into the float image dst; mode (also stored in dst's
// tContent): 1 mean, 2 mean and standard deviation, 3 maximum, 4 maximum and deviation from it.
int ComputePlaneStatistics(const SLWImage* src, SLWImage* dst, int32_t mode);

// Pixel-wise operation of two planes laid out as desc into the plane of dstSlot, by mode:
// 5 dst = src + ref, 7 |src - ref|, 8 max(src - ref, 0), 9 dst masked by src (weighted when
// parameter is above 1e-7), 10 threshold and 11 normalisation of src (less the optional float
// reference ref) at the level parameter (clamped to 0..1). An empty slot gets a new plane,
// which is freed again when the operation fails. 1, 0.
int ApplyImageOperation(const SLWImageDesc* desc, SLWImageBuffer** dstSlot, int32_t mode,
                        const SLWImageBuffer* src, const SLWImageBuffer* ref, float parameter);

// The names the calibration steps call these by. CombineImagePlanes is ComputePlaneStatistics
// (kinds 1..4). ApplyImageOp is ApplyImageOperation, except that its operation 11 thresholds
// against a one-value-per-pixel reference (a pixel is lit when its channels' mean less the
// reference reaches the level), which is ApplyImageOperation's operation 10 with a reference;
// ApplyImageOperation's 11 normalises. MaskImage is ApplyMaskPlane (the scale flag weights).
// SLWImage::PowPlane is ApplyGamma.
int CombineImagePlanes(const SLWImage* src, SLWImage* dst, int32_t kind);
inline constexpr int32_t kImageOpThresholdPerPixel = 11;
int ApplyImageOp(const SLWImageDesc* desc, SLWImageBuffer** dstSlot, int32_t operation,
                 const SLWImageBuffer* src, const SLWImageBuffer* ref, float value);
int MaskImage(const SLWImageDesc* desc, uint8_t* dst, const uint8_t* mask, int scale);

// Remaps the picture src (laid out as hdrInput) through the maps into imgOutput (hdrOutput) with
// bilinear interpolation, outside samples 0. The pictures must have the maps' size and the same
// pixel format.
int UndistortImage(SLWUndistortMaps* record, const uint8_t* src);
// The same into the caller's bytes dst, laid out as hdrDest.
int UndistortImageInto(const uint8_t* src, SLWUndistortMaps* record, uint8_t* dst);

}  // namespace lw
