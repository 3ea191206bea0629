#pragma once
// The local-homography mesh: the projector image cut into sectors along the lines of a measured
// grid, with one homography per sector fitted from the measured points around it (choosing among
// hypotheses of growing neighbourhood), optionally checked for surface orientation against its
// neighbours; and the dense projector-to-camera map rendered from it, every projector pixel the
// Gaussian-weighted mean of where the nearby sectors' homographies carry it.
//
// Grid images (input): element type 7 (pixel format 34), plane 0 holding width x height 52-byte
// grid entries reached through the plane's row table; an entry takes part when bit 0 of its
// fUse is set. Position (X, Y): normalised projector coordinate (0..1, y downward); texture
// (X, Y): normalised camera coordinate. Row 0 and column 0 are never sampled.
#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/option_records.h"

namespace lw {

// The progress of the calling step, as far as the mesh needs it.
class SLWMeshProgress {
 public:
  virtual ~SLWMeshProgress() = default;
  virtual bool IsActive() const = 0;
  virtual int32_t StepCount() const = 0;
  virtual void ReportSteps(int32_t steps) = 0;
};

// One sector. Kept in the mesh's sector buffer only; the buffer holds rows x columns of them.
struct SLWMeshSector {
  int32_t valid;              // 1 when the sector has a homography
  int32_t mark;               // 255 when the sector took part in the normal check
  cv::Mat* homography;        // 3 x 3 single precision, normalised projector -> camera; owned
  float radius;               // centre to the sector's top-left grid point
  float centreX, centreY;     // mean of the four grid points (normalised projector units)
  int32_t x0, y0, x1, y1;     // pixel rectangle [x0, x1) x [y0, y1)
  int32_t hypothesis;         // index of the chosen hypothesis
  float meanAngle, maxAngle;  // radians, against the valid neighbours' normals
  float normal[3];            // unit normal in projector space; (0, 0, 1) without an estimate
};

struct SLWLocalHomographyMesh {
  int32_t valid = 0;
  int32_t columns = 0;  // the grid width
  int32_t rows = 0;     // the grid height
  int32_t sectorCount = 0;
  int32_t prjW = 0;
  int32_t prjH = 0;
  int32_t hypotheses = 0;  // per sector
  SLWImageBuffer sectors;  // rows x (columns x sizeof(SLWMeshSector)), one row per grid row

  SLWLocalHomographyMesh() = default;
  SLWLocalHomographyMesh(const SLWLocalHomographyMesh&) = delete;
  SLWLocalHomographyMesh& operator=(const SLWLocalHomographyMesh&) = delete;
  ~SLWLocalHomographyMesh();

  // Sector (r, c); null outside the mesh or without storage.
  SLWMeshSector* Sector(int32_t r, int32_t c) const;
};

// Builds the mesh (releasing an earlier one first). Camera sizes at or below 1e-7 count as 1.
// 1 built; 0 bad arguments (a size, qHomoHypothesis or qStagePerSector not positive, a grid
// image that is not valid, of another element type, smaller than 2 x 2 or without plane 0);
// -1 out of memory (the mesh freed). Sectors whose points are not all used, whose hypotheses
// cannot be fitted (too few, collinear or non-finite points) or whose homography sends a corner
// to infinity stay invalid with their rectangle.
int BuildLocalHomographyMesh(SLWLocalHomographyMesh* mesh, const SLWImage* gridImage, int32_t prjW,
                             int32_t prjH, float camW, float camH, SLWMeshProgress* progress,
                             SLWGeometricCorrectionParam param);

// Adds references to the used entries of `rings` growing rings around the block of rows
// top..bottom and columns left..right (row and column 0 never; not past lastRow, lastCol).
// 1, or 0 when the list cannot grow.
int CollectSectorPoints(std::vector<const SLWGridEntry*>* list, int32_t rings,
                        uint8_t* const* gridRows, int32_t top, int32_t bottom, int32_t left,
                        int32_t right, int32_t lastRow, int32_t lastCol);

// Writes each referenced entry's position (X, Y) into row *row of source and its texture (X, Y)
// into the same row of destination (the finder's n x 2 layout, single precision), advancing
// *row by one per entry. 1; 0 (nothing written) for missing arguments or matrices too small.
int FillPointPairMatrices(cv::Mat* source, cv::Mat* destination, int32_t* row,
                          const SLWGridEntry* const* entries, int32_t count);

// Largest and mean angle between the normal of sector (row, column) and those of its valid
// neighbours (the rows above and below at columns column - 1 .. column + 1, and the left and right
// sectors of its row). 1; 0 with both angles 0 when no neighbour is valid.
int CompareNeighbourNormals(int32_t lastColumn, float* maxAngle, float* meanAngle, int32_t column,
                            int32_t row, uint8_t* const* sectorRows, int32_t lastRow);

// Marks every valid sector (255) and gives it its angles to its valid neighbours, then erases
// those whose mean angle exceeds the limit. 1; 0 for a mesh that is not valid or a negative
// angle.
int EraseBadSectors(float maxAngleDegrees, SLWLocalHomographyMesh* mesh);

// Renders the dense projector-to-camera map into the first three channels of plane 0 of a float
// map of the mesh's projector size: (x, y, 1) per pixel, or (0, 0, 0) where no valid sector
// within n sectors carries it (and, with clip, where the result leaves [0, 1)). 1; 0 refused
// (mesh not valid, n < 1, sigma not positive, map not float, of another size, without plane 0
// or with fewer than 3 channels); -1 out of memory.
int LocalHomographyMeshToMap(SLWImage* map, const SLWLocalHomographyMesh* mesh, int32_t n,
                             float sigma, int clip, SLWMeshProgress* progress);

// Releases every sector's homography, zeroes the sectors, frees the sector storage and clears
// the header words. FreeLocalHomographyMesh is the mesh's own name for it.
void ReleaseCellHomographies(SLWLocalHomographyMesh* mesh);
void FreeLocalHomographyMesh(SLWLocalHomographyMesh* mesh);

// The geometry step's name for the map rendering: plane 0 of the projector-to-camera map from the
// mesh, n sectors around each pixel, with clip (the outside-camera detection switch).
inline int GenerateP2CMapFromMesh(SLWImage* map, int32_t n, const SLWLocalHomographyMesh* mesh,
                                  float sigma, int clip, SLWMeshProgress* progress) {
  return LocalHomographyMeshToMap(map, mesh, n, sigma, clip, progress);
}

}  // namespace lw
