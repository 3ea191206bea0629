#pragma once
// The input/output record of the Delaunay mesher: point positions in, triangle lists out. Every
// list is a malloc'ed block the mesher (or its caller) made; the record owns them all.

#include <cstdint>

namespace lw {

struct SLWTriangulateIO {
  double* pointlist;
  double* pointattributelist;
  int32_t* pointmarkerlist;
  int32_t numberofpoints;
  int32_t numberofpointattributes;

  int32_t* trianglelist;
  double* triangleattributelist;
  double* trianglearealist;
  int32_t* neighborlist;
  int32_t numberoftriangles;
  int32_t numberofcorners;
  int32_t numberoftriangleattributes;

  int32_t* segmentlist;
  int32_t* segmentmarkerlist;
  int32_t numberofsegments;

  double* holelist;
  int32_t numberofholes;

  double* regionlist;
  int32_t numberofregions;

  int32_t* edgelist;
  int32_t* edgemarkerlist;
  double* normlist;
  int32_t numberofedges;
};

// Frees every list of the record (null lists are skipped) and zeroes it. Nothing for null.
void FreeTriangulateIO(SLWTriangulateIO* record);

}  // namespace lw
