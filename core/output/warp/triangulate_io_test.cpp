/*
 * Fills a mesher record with separately allocated lists, releases it and compares it byte by byte
 * with a zeroed one. The release is then repeated on the cleared record and tried with null.
 */
#include "core/output/warp/triangulate_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace lw {
namespace {

template <typename T>
T* List(size_t n) {
  // Must come from malloc, because the record's lists are released with free.
  return static_cast<T*>(std::malloc(n * sizeof(T)));
}

// Every list filled (the sanitizer build reports any list left behind), then freed twice: the
// zeroed record must be safe to free again.
TEST(FreeTriangulateIO, FreesEveryListAndZeroesTheRecord) {
  SLWTriangulateIO io;
  // memset also clears padding bytes, which the memcmp below compares.
  std::memset(&io, 0, sizeof(io));
  // Four points of x and y take 8 doubles.
  io.pointlist = List<double>(8);
  io.pointattributelist = List<double>(4);
  io.pointmarkerlist = List<int32_t>(4);
  io.numberofpoints = 4;
  io.numberofpointattributes = 1;
  // Two triangles of three corners take 6 indices.
  io.trianglelist = List<int32_t>(6);
  io.triangleattributelist = List<double>(2);
  io.trianglearealist = List<double>(2);
  io.neighborlist = List<int32_t>(6);
  io.numberoftriangles = 2;
  io.numberofcorners = 3;
  io.segmentlist = List<int32_t>(8);
  io.segmentmarkerlist = List<int32_t>(4);
  io.numberofsegments = 4;
  io.holelist = List<double>(2);
  io.numberofholes = 1;
  io.regionlist = List<double>(4);
  io.numberofregions = 1;
  io.edgelist = List<int32_t>(10);
  io.edgemarkerlist = List<int32_t>(5);
  io.normlist = List<double>(10);
  io.numberofedges = 5;

  FreeTriangulateIO(&io);
  SLWTriangulateIO zero;
  std::memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(std::memcmp(&io, &zero, sizeof(io)), 0);
  FreeTriangulateIO(&io);
  EXPECT_EQ(std::memcmp(&io, &zero, sizeof(io)), 0);
  FreeTriangulateIO(nullptr);
}

}  // namespace
}  // namespace lw
