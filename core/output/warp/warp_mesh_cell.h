#pragma once
// One cell of a warp mesh: the piece of a regular warp grid (topology 2) between four
// neighbouring grid points, with its edges as curves (straight, Catmull-Rom or a perspective
// map), its corners, its subdivision into columns and rows, the parameter tables from which its
// vertices are evaluated column by column, and the point queries that turn it back into grid
// points.
//
// Curves: linear and perspective cells: A the top edge (top-left -> top-right), B the bottom edge;
// cubic cells: A the grid row above the cell, B the top edge, C the bottom edge, D the row below.
// Results: 1 done, 0 refused, -1 failed.
#include <cstdint>

#include "core/imaging/geometry/homography_fit.h"
#include "core/imaging/images/image.h"
#include "core/output/warp/warp_edge_curve.h"
#include "core/output/warp/warp_extrapolation.h"

namespace lw {

struct SLWRenderTexture;

inline constexpr int32_t kCellEmpty = 0;
inline constexpr int32_t kCellBuilt = 1;
inline constexpr int32_t kCellSubdivided = 2;

inline constexpr int32_t kInterpLinear = 0;
inline constexpr int32_t kInterpCubic = 1;
inline constexpr int32_t kInterpPerspective = 2;

// Excluded grid points: a cell touching one flagged 0x80 is refused, one flagged 0x40 fails.
inline constexpr int32_t kGridPointSkipped = 0x80;
inline constexpr int32_t kGridPointInvalid = 0x40;

// Grid points outside this distance from the output's centre (in output widths), or not finite,
// make a cell refuse to build: they come from files, and every subdivision count grows with the
// distance between them.
inline constexpr float kMaxCellCoordinate = 16.0f;
// The most columns or rows one cell is subdivided into.
inline constexpr int32_t kMaxCellSubdivision = 4096;
// The pixels one subdivision step stands for.
inline constexpr float kCellSubdivisionSize = 32.0f;

// A cell corner copied from a grid point.
struct SLWWarpCorner {
  int32_t fFlags = 0;
  int32_t fUse = 0;
  SLWVCTangent tangentX{1.0f, 0.0f};
  SLWVCTangent tangentY{1.0f, 0.0f};
  SLWVCVector texture{0.0f, 0.0f, 0.0f};

  // The point's fPos, fUse, tangents and texture; null gives the defaults.
  static void FromPoint(SLWWarpCorner* corner, const SLWVCPoint* point);
  // fPos, texture and tangents back into the point with fUse 0; null for a null point.
  static SLWVCPoint* ToPoint(SLWVCPoint* point, const SLWWarpCorner* corner);
};

// A vertex of eight words: a word, x, y, z, a word, u, v, w.
struct SLWWarpVertex {
  int32_t word0;
  float x, y, z;
  int32_t word1;
  float u, v, w;
};
static_assert(sizeof(SLWWarpVertex) == 32);
using SLWWarpVertexArray = SLWArray<SLWWarpVertex>;

struct SLWWarpMeshCell {
  int32_t state = kCellEmpty;
  int32_t tInterp = kInterpLinear;
  SLWEdgeCurve curveA{}, curveB{}, curveC{}, curveD{};
  SLWCellHomography homography{};
  SLWEdgeCurve texBottom{};
  SLWEdgeCurve work{};
  SLWEdgeCurve workTex{};
  int32_t cellRow = 0, cellCol = 0;
  int32_t qCols = 0, qRows = 0;
  int32_t qTop = 0, qBottom = 0, qLeft = 0, qRight = 0;
  int32_t qQuads = 0;
  SLWWarpCorner cornerTL, cornerTR, cornerBL, cornerBR;
  SLWCurveParamTable uTable;
  SLWCurveParamTable vTable;
  SLWImageBuffer scratch;  // the work buffer of the outer-row extrapolation
  SLWWarpMeshCell* next = nullptr;
  SLWWarpMeshCell* prev = nullptr;

  SLWWarpMeshCell();
  ~SLWWarpMeshCell();
  SLWWarpMeshCell(const SLWWarpMeshCell&) = delete;
  SLWWarpMeshCell& operator=(const SLWWarpMeshCell&) = delete;

  // Curves, state, position and counts zero; corners to their defaults.
  static void Reset(SLWWarpMeshCell* cell);
  // Table counts 0, scratch freed, then Reset.
  static void ClearForInit(SLWWarpMeshCell* cell);
  // ClearForInit and the tables' storage freed.
  static void Free(SLWWarpMeshCell* cell);

  // Builds the cell whose top-left grid point is pTL (row, col of the grid; stride points a row)
  // and estimates its subdivision for a width x height output. grid: the grid's points, which
  // bound every neighbour read (null: the points' edge flags alone). 1 built (state 1); 0 refused
  // (no point, stride < 2, an unknown interpolation, a corner flagged 0x80, a corner position,
  // texture or tangent not finite or beyond kMaxCellCoordinate, a point outside the grid); -1
  // failed (the cell freed).
  static int Init(int32_t stride, SLWWarpMeshCell* cell, const SLWGridEntry* pTL, int32_t row,
                  int32_t col, int32_t tInterp, int32_t extrapolate, int32_t bTexMetric,
                  float width, float height, SLWLocalHomography* solver,
                  const SLWGridEntryArray* grid = nullptr);

  // The parameter tables for cols x rows (each 1..kMaxCellSubdivision) and their texture
  // coordinates (from rt's coordinate kind when given). 1 (state 2); 0 refused; -1 failed (state
  // back to 1).
  static int SetSubdivision(SLWWarpMeshCell* cell, int32_t cols, int32_t rows, int32_t bTexDriven,
                            const SLWRenderTexture* rt, int32_t bHalfTexel);
  // The vertices of column col into out, which must hold exactly vTable's count. 1; 0 refused;
  // -1 when a perspective map meets W = 0.
  static int EvaluateColumn(int32_t col, SLWWarpMeshCell* cell, SLWWarpVertexArray* out,
                            int32_t bTexDriven);
  // The cell's perspective map from its four corners (positions as texture-style coordinates to
  // texture coordinates). 1; 0 when the solver fails.
  static int SetHomography(const SLWGridEntry* topLeft, const SLWGridEntry* bottomLeft,
                           SLWCellHomography* homography, SLWLocalHomography* solver);

  // The straight outer edge (curve A with top, else D) of a border cell, extrapolated by the rule
  // from the edge's corner entries (c0, c1) and the entries two rows away (f0, f1). 1; 0 for an
  // unknown rule.
  static int BuildOuterEdge(int32_t rule, SLWWarpMeshCell* cell, int32_t top,
                            const SLWGridEntry* c0, const SLWGridEntry* c1, const SLWGridEntry* f0,
                            const SLWGridEntry* f1);
  // Turns a straight outer edge of a cubic cell into a Catmull-Rom through its row neighbours'
  // outer edges. 1 done or nothing to do; 0 not possible.
  static int CurveOuterRow(SLWWarpMeshCell* cell, int32_t top, int32_t rule);

  // Sides for EdgePointSide: `work` becomes the left (right) side. 0 when a cubic evaluation
  // fails.
  static int BuildLeftSide(SLWWarpMeshCell* cell);
  static int BuildRightSide(SLWWarpMeshCell* cell);
};

// Subdivision estimates (counts into qTop .. qRight, qCols, qRows and the outs); 1, 0 when the
// cell has no usable curves or a count is not finite.
int EstimateSubdivisionPos(SLWWarpMeshCell* cell, int32_t* outCols, int32_t* outRows,
                           float cellSize, float sx, float sy);
int EstimateSubdivisionTex(SLWWarpMeshCell* cell, int32_t* outCols, int32_t* outRows,
                           float cellSize, float sx, float sy);

// Texture coordinates of the u table (bU) or the v table from texStart to texEnd, in rt's
// coordinate kind. 1; 0 for an empty table.
int FillParamTex(const SLWRenderTexture* rt, SLWWarpMeshCell* cell, float texStart, int32_t bU,
                 float texEnd, int32_t bHalfTexel);

// For a cell in the first and the last grid row: the missing outer row (curve A with bTop, else
// D) displaced from the cell's edge along the Y tangents of point and the next grid point.
int BuildMirroredEdge(SLWWarpMeshCell* cell, int32_t bTop, const SLWGridEntry* point);

// Start and end of curve i (0..3: A..D) of a cell in state 1..2; 0 otherwise.
int CurveStartPoint(int32_t i, SLWCurvePoint* out, const SLWWarpMeshCell* cell);
int CurveEndPoint(int32_t i, SLWCurvePoint* out, const SLWWarpMeshCell* cell);

// Point queries (each 1, or 0 for a cell not in state 1..2 or a null target).
int CornerPointTL(const SLWWarpMeshCell* cell, SLWVCPoint* out);
int CornerPointTR(const SLWWarpMeshCell* cell, SLWVCPoint* out);
int CornerPointBL(const SLWWarpMeshCell* cell, SLWVCPoint* out);
int CornerPointBR(const SLWWarpMeshCell* cell, SLWVCPoint* out);
int EdgePointTop(const SLWWarpMeshCell* cell, float t, SLWVCPoint* out);
int EdgePointBottom(const SLWWarpMeshCell* cell, float t, SLWVCPoint* out);
// After BuildLeftSide (bLeft) or BuildRightSide.
int EdgePointSide(const SLWWarpMeshCell* cell, SLWVCPoint* out, float t, int32_t bLeft);

}  // namespace lw
