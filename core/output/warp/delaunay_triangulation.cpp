// The one translation unit that holds the computational-geometry library: its Delaunay
// triangulation with exact predicates, each vertex carrying the index of its input point.
#include "core/output/warp/delaunay_triangulation.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace lw {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;

}  // namespace

int TriangulatePoints(SLWTriangulateIO* io) {
  if (io == nullptr || io->pointlist == nullptr || io->numberofpoints <= 0) return 0;
  std::free(io->trianglelist);
  io->trianglelist = nullptr;
  io->numberoftriangles = 0;
  const int32_t n = io->numberofpoints;
  try {
    std::vector<std::pair<Kernel::Point_2, int32_t>> points;
    points.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      const double x = io->pointlist[2 * static_cast<size_t>(i)];
      const double y = io->pointlist[2 * static_cast<size_t>(i) + 1];
      if (!std::isfinite(x) || !std::isfinite(y)) return 0;
      points.emplace_back(Kernel::Point_2(x, y), i);
    }
    // Inserting the points in index order keeps the first of several at one position: a
    // repeated position adds no vertex.
    Delaunay triangulation;
    for (const auto& [point, index] : points) {
      const size_t before = triangulation.number_of_vertices();
      const Delaunay::Vertex_handle v = triangulation.insert(point);
      if (triangulation.number_of_vertices() != before) v->info() = index;
    }
    const size_t faces = triangulation.number_of_faces();
    if (faces == 0 || faces > static_cast<size_t>(INT32_MAX / 3)) return 0;
    auto* list = static_cast<int32_t*>(std::malloc(faces * 3 * sizeof(int32_t)));
    if (list == nullptr) return -1;
    size_t k = 0;
    for (auto f = triangulation.finite_faces_begin(); f != triangulation.finite_faces_end(); ++f) {
      for (int corner = 0; corner < 3; ++corner) list[k++] = f->vertex(corner)->info();
    }
    io->trianglelist = list;
    io->numberoftriangles = static_cast<int32_t>(faces);
    io->numberofcorners = 3;
    return 1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace lw
