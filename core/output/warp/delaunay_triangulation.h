#pragma once
// The Delaunay triangulation of scattered points: positions in, the triangles that cover their
// convex hull out, in the mesher's input/output record.
#include "core/output/warp/triangulate_io.h"

namespace lw {

// Triangulates io's numberofpoints positions (pointlist: x, y pairs) and fills trianglelist
// (three indices per triangle, numbered from zero, malloc'ed and owned by the record),
// numberoftriangles and numberofcorners (3); every other output list stays null. Points at the
// same position share the first of them. 1; 0 for no points, positions that are not finite or
// span no triangle (fewer than three or all on a line: no triangles); -1 without memory.
int TriangulatePoints(SLWTriangulateIO* io);

}  // namespace lw
