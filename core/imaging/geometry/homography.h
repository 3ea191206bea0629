#pragma once
// Homographies: the 3 x 3 projective transforms between two planes. A calibration record keeps
// one SLWHomography from a projector's normalised image to the camera's; grid code estimates the
// transform that carries warp-grid positions to their texture coordinates; point maps and single
// points are mapped through a stored homography.
//
// Estimation is a plain least-squares fit over all given pairs (no outlier rejection), done by
// the fitter of homography_fit.h. Pairs from grid entries: source = Position (X, Y), target =
// Texture (X, Y). When the pairs do not determine a transform (all on one line, not finite) the
// fit reports failure instead of leaving an arbitrary matrix behind. This header holds the
// record and plain functions only, so that the records that hold a homography do not include
// the vision library.
//
// Results: 1 done, 0 refused, -1 failure (see each function).
#include <cstdint>
#include <cstdio>

#include "core/imaging/grid/warp_grid.h"

namespace lw {

struct SLWImage;
struct SLWImageDesc;
struct SLWImageBuffer;

// 56 bytes; its byte image is also its binary transfer form.
struct SLWHomography {
  int32_t bFilled;  // 1 when the matrix is valid
  int32_t PrjW;     // projector image size in pixels
  int32_t PrjH;
  int32_t CamW;  // camera image (point map) size
  int32_t CamH;
  float HomoMat3x3[9];  // row by row

  // Maps in (x, y, w) to out = H x in, then divides out's x and y by its w and sets w to 1.
  // 0 when the homography is not filled or the mapped w is exactly 0 (out then unnormalised).
  static int MapPoint(const SLWHomography* homography, const float in[3], float out[3]);

  // 1 with the record read and *cursor advanced by 56; 0 for no cursor or end or a cursor not
  // before the end; -1 when fewer than 56 bytes are left (record zeroed, cursor kept).
  static int ReadFromMemory(const uint8_t** cursor, const uint8_t* end, SLWHomography* record);
  // 1 read; -1 short read (record zeroed); 0 no stream (record untouched).
  static int ReadFromFile(SLWHomography* record, FILE* file);
};
static_assert(sizeof(SLWHomography) == 56);

// Fits the homography of the entries into the record: an unfilled record keeps its sizes, a
// filled one is zeroed first; bFilled 1. 0 for fewer than 4 entries or pairs that determine no
// transform (record untouched); -1 when working memory cannot be had.
int EstimateHomography(const SLWGridEntryArray* entries, SLWHomography* homography);

// Homography from the projector's normalised image coordinates to the camera's, sampled from
// camera point maps (pixel format 6; maps[0] is the projector's own). Valid pixels (validity
// strictly above the threshold and finite coordinates) in overlaps, at the projector's 20-pixel
// border or the map's 5-pixel border are candidates, every 101st is taken; with fewer than 4
// samples every valid pixel (or every 101st of 10,000 or more) is used. 1 estimated; 0 for no
// maps or a non-positive projector size; -1 for a map of the wrong format or smaller than the
// first, fewer than 4 valid pixels, pairs that determine no transform or no memory.
int EstimateHomographyFromMaps(const SLWImage* const* maps, int32_t mapCount,
                               SLWHomography* homography, int32_t prjW, int32_t prjH,
                               float threshold);

// Collects the used (fUse bit 0) points of a grid image (format 34) outside its first row and
// first column into out as fresh entries with their position and texture. 1 with at least one
// point; 0 when refused or none is used (out is emptied in every case).
int CollectInteriorGridPoints(const SLWImageDesc* desc, const SLWImageBuffer* plane,
                              SLWGridEntryArray* out);

// For every destination pixel (i, j) whose source pixel of the same index has a validity of at
// least the threshold: (x, y, w) = H x (j / width, i / height, 1), written as
// (x / w + offsetX, y / w + offsetY, 1) ((1, 1) + offset when w is 0); other pixels (0, 0, 0).
// Both maps: float images of at least 3 channels, packed rows; the source must have at least as
// many pixels as the destination. 1; 0 refused (nothing written); -1 no memory.
int MapPlaneByHomography(const SLWImageDesc* dstDesc, const SLWHomography* homography,
                         float* dstData, const SLWImageDesc* srcDesc, const float* srcData,
                         float threshold, float offsetX, float offsetY);

// MapPlaneByHomography from plane srcPlane of src into plane dstPlane of dst; the destination
// plane's state becomes 1 on success and 0 otherwise. 0 when the homography is not filled or a
// plane is missing or too small for its descriptor.
int TransformMapByHomography(int32_t dstPlane, int32_t srcPlane, const SLWImage* src,
                             const SLWHomography* homography, SLWImage* dst, float threshold,
                             float offsetX, float offsetY);

}  // namespace lw
