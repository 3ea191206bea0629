#pragma once
// The warp grid: points that tie a position in a display's projector space to a texture
// coordinate in content space, with the grid's topology, interpolation and extrapolation kinds,
// two aspect ratios and an optional intrinsic camera model.
//
// Coordinates: a normalised point (u, v), u to the right and v downward (0..1), has position
// (u - 0.5, 0.5 - v) and, in a generated grid, texture (u, v, 1). Regular grids (topology 2)
// store rows x columns points row by row, the top row first. Edge flags (fPos): 2 top row,
// 16 bottom row, 4 left column, 8 right column; corners carry two.
//
// Results: 1 done, 0 refused (bad arguments or a precondition not met), -1 out of memory or a
// transfer buffer that ended early. Grids are plain values: whoever owns one guards it.
#include <cstdint>
#include <cstdio>

#include "core/runtime/base/array.h"

namespace lw {

struct SLWImage;
struct SLWImageDesc;

// Topologies (tPtTopo).
inline constexpr int32_t kGridTopoPointList = 1;
inline constexpr int32_t kGridTopoRegular = 2;
inline constexpr int32_t kGridTopoFourCorners = 4;
inline constexpr int32_t kGridTopoEmpty = 7;

// Edge flags (fPos).
inline constexpr int32_t kGridEdgeTop = 2;
inline constexpr int32_t kGridEdgeLeft = 4;
inline constexpr int32_t kGridEdgeRight = 8;
inline constexpr int32_t kGridEdgeBottom = 16;

// Bytes of the grid header that copies, transfers and stores move as one block.
inline constexpr uint32_t kWarpGridHeaderBytes = 180;

// Intrinsic camera model inside the grid header (128 bytes).
struct SLWIntrinsicCamModel {
  int32_t bUseIC;
  int32_t ICImgW;
  int32_t ICImgH;
  float ICFocal0, ICFocal1;
  float ICPrincipal0, ICPrincipal1;
  float ICRadial0, ICRadial1, ICRadial2;
  float ICTangential0, ICTangential1;
  float ICPolarParam[4][4];  // ICPolarParam00 .. ICPolarParam33, row by row
  float ICPolarRadius;
  float ICPolarObserver[3];
};
static_assert(sizeof(SLWIntrinsicCamModel) == 128);

// Sets the camera model to its unit values: bUseIC 0, image 1 x 1, focal lengths 1.0, polar
// radius 1.0, everything else 0.
void InitTransformRecord(SLWIntrinsicCamModel* model);

struct SLWVCVector {
  float X, Y, Z;
};

struct SLWVCTangent {
  float distance;
  float degree;
};

// One grid point (48 bytes).
struct SLWVCPoint {
  int32_t fUse = 0;  // bit 0: the point is used (selected by handle sets)
  int32_t fPos = 0;  // edge flags
  SLWVCVector Position{0.0f, 0.0f, 0.0f};
  SLWVCVector Texture{0.0f, 0.0f, 0.0f};
  SLWVCTangent TangenteX{1.0f, 0.0f};  // tangent handle along the row
  SLWVCTangent TangenteY{1.0f, 0.0f};  // tangent handle along the column

  // Copies all 48 bytes into destination.
  static void CopyTo(const SLWVCPoint* source, SLWVCPoint* destination);
  // Copies all 48 bytes; a null source resets destination to the constructor values.
  static void Assign(SLWVCPoint* destination, const SLWVCPoint* source);
  // Copies fUse, fPos and both tangents only (position and texture stay); a null source sets
  // fUse 0, fPos 0, distances 1.0 and angles 0.
  static void CopyUseAndTangents(SLWVCPoint* destination, const SLWVCPoint* source);
  // Exchanges the position and the texture coordinate (the geometry estimation measures some
  // points in texture space); nothing for a null point.
  static void SwapPositionTexture(SLWVCPoint* point);
};
static_assert(sizeof(SLWVCPoint) == 48);

// A grid entry: a point and one reserved word (52 bytes), the element of grid point arrays and
// the pixel of grid images (pixel format 34). No operation reads the reserved word; generated
// entries hold 0 there.
struct SLWGridEntry : SLWVCPoint {
  float reserved = 0.0f;
};
static_assert(sizeof(SLWGridEntry) == 52);
static_assert(std::is_trivially_copyable_v<SLWGridEntry>);

// Sets an entry to the point constructor values and its reserved word to 0; returns it.
SLWGridEntry* InitGridEntry(SLWGridEntry* entry);

using SLWGridEntryArray = SLWArray<SLWGridEntry>;

struct SLWWarpGrid {
  // The 180-byte header (offsets are part of the transfer form).
  int32_t bKeepRatio = 0;
  int32_t bCWOrientate = 0;
  int32_t bDummyVC = 0;  // 1 in every grid InitRegular makes
  int32_t bAsGUIDefault = 0;
  int32_t bPrjAlignedWS = 0;
  int32_t bVolatileState = 0;
  float viewRatio = 1.0f;  // content view width / height
  float prjRatio = 1.0f;   // display width / height
  int32_t tPtTopo = kGridTopoEmpty;
  int32_t tPtInterpolate = 0;  // 0, 1 or 2
  int32_t tPtExtrapolate = 0;  // 0, 1 or 2
  uint32_t qPtRows = 0;        // regular grids only
  uint32_t qPtCols = 0;
  SLWIntrinsicCamModel camModel{};
  // End of the header.
  int32_t headerSize = static_cast<int32_t>(kWarpGridHeaderBytes);
  SLWGridEntryArray points;
  // Links of the lists that hold grids.
  SLWWarpGrid* next = nullptr;
  SLWWarpGrid* previous = nullptr;

  // Empty grid: header zero, tPtTopo 7, both ratios 1.0, room for 5 points.
  SLWWarpGrid();
  SLWWarpGrid(const SLWWarpGrid&) = delete;
  SLWWarpGrid& operator=(const SLWWarpGrid&) = delete;
  ~SLWWarpGrid() = default;  // the point array frees its storage

  // For lists of grids (SLWList::Assign): a deep copy, links kept.
  bool CopyFrom(const SLWWarpGrid& other) { return CopyFrom(this, &other) == 1; }

  // Frees the points, header zero, tPtTopo 7, ratios 1.0.
  static void Clear(SLWWarpGrid* grid);
  // Header then points; a null source clears the destination (1). 0 when the points cannot be
  // copied (the header is then already copied).
  static int Assign(SLWWarpGrid* destination, const SLWWarpGrid* source);
  // As Assign with a source that must be given (0 for a null one).
  static int CopyFrom(SLWWarpGrid* destination, const SLWWarpGrid* source);

  // A generated grid. kind 2: a regular grid of max(rows, 2) x max(cols, 2) points spanning the
  // whole content; any other kind: the five-point list (four corners and the centre).
  // viewRatio is taken when above 1e-7, interpolation when 0..2 (else 0). bDummyVC 1, camera
  // model at its unit values. 1, or 0 when the points cannot be allocated (grid cleared).
  static int InitRegular(SLWWarpGrid* grid, float viewRatio, int32_t kind, uint32_t interpolate,
                         uint32_t rows, uint32_t cols);

  // Regular grid from the pixels of a grid image (format 34, one entry per pixel, at least
  // 2 x 2): pixel (r, c) becomes point r x width + c. Interpolation from the content word
  // (16: 1, 17: 2, else 0); ratios taken when above 1e-7, else 1.0. 1; 0 refused (grid
  // untouched); -1 out of memory.
  static int SetFromImageData(SLWWarpGrid* grid, const SLWImageDesc* desc, const void* data,
                              float viewRatio, float prjRatio);

  // Binary transfer form: the 180 header bytes, an int32 point count n, n x 52 entry bytes.
  // Memory: *cursor advances over what was read. 0 for missing arguments or a cursor not before
  // the end; -1 when the buffer ends early. A count whose entries the buffer cannot hold is
  // refused before any storage is taken or any entry read: the grid then holds the header alone,
  // without points, and the cursor stays behind the count.
  static int ReadFromMemory(SLWWarpGrid* grid, const uint8_t** cursor, const uint8_t* end);
  // File: 1 read, 0 for no file, a short read or no memory. A count whose entries are not left
  // in the file (or exceed kMaxUnsizedReadBytes where the file's size is unknown) is refused
  // before any storage is taken; the grid never keeps points whose entries were not read.
  static int ReadFromFile(SLWWarpGrid* grid, FILE* file);

  // Shape edits of a regular grid (topology 2, at least 4 points); all refuse (0) other grids.
  // Crop removes whole columns and rows off the borders (negative counts count as 0) and gives
  // the new border points fresh edge flags: 1 (also when nothing is removed); 0 when fewer than
  // 2 rows or columns would remain; -1 (grid untouched) when the new storage cannot be had.
  static int Crop(SLWWarpGrid* grid, int32_t left, int32_t top, int32_t right, int32_t bottom);
  // A 2 x 2 grid (interpolation 2) of the corners flagged 6, 10, 20 and 24, in that order; a
  // corner that is not found becomes a default point. The ratios stay; the six flags and the
  // camera model become 0. 1; -1 (grid untouched) when the new storage cannot be had.
  static int ReduceToCorners(SLWWarpGrid* grid);
  // An evenly spaced grid of max(rows, 2) x max(cols, 2) points through the homography of the
  // four corners, spaced in projector space (positions) or in content space (texture
  // coordinates). The ratios stay; the six flags and the camera model become 0. 1; 0 (grid
  // unchanged) unless there are exactly the four corners 6, 10, 20 and 24; -1 (grid cleared)
  // when the homography cannot be fitted, maps a point to infinity or memory runs out. They fit
  // through the homography fitter and are built with it, in core/imaging/geometry.
  static int ResamplePositionSpace(SLWWarpGrid* grid, uint32_t rows, uint32_t cols);
  static int ResampleTextureSpace(SLWWarpGrid* grid, uint32_t rows, uint32_t cols);
};

// Empties a grid for refilling: point count 0 with the storage kept, header zero, tPtTopo 7,
// ratios 1.0.
void InitWarpGrid(SLWWarpGrid* grid);

// Grid from plane 0 of a grid image (SetFromImageData); 0 when the image has no plane 0.
int ImageToWarpGrid(const SLWImage* image, SLWWarpGrid* grid, float viewRatio, float prjRatio);

// Writers of the transfer form. Memory: 0 for missing arguments or a cursor not before the end,
// -1 when header, count or entries would pass the end (nothing past it is written), else 1 with
// the cursor advanced. File: 1, or 0 for no file or a short write.
int WarpGridToMemory(uint8_t** cursor, const uint8_t* end, const SLWWarpGrid* grid);
int WarpGridToFile(FILE* file, const SLWWarpGrid* grid);
// Bytes of a grid's transfer form: 184 + 52 x points (0 for no grid).
uint64_t WarpGridTransferSize(const SLWWarpGrid* grid);
// The same, under the name the record writers size their buffers with.
uint64_t WarpGridSize(const SLWWarpGrid* grid);

// The calibration steps' name for cropping a regular grid (SLWWarpGrid::Crop).
inline int CropWarpGrid(SLWWarpGrid* grid, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) {
  return SLWWarpGrid::Crop(grid, left, top, right, bottom);
}

}  // namespace lw
