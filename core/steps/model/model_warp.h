#pragma once
// The warp of one display in the 3D-model computation: the model rendered as the display sees it
// (by a display output, message 32, image job 9, into a view enlarged by the rendering margins),
// its coverage mask, and the rendering brought into the display's own pixels through the
// display's displacement map: the position map of the display's mesh (one more column and row
// than the display: its pixel corners), the 3D position map and the content coordinates.
#include <cstdint>

#include "core/imaging/geometry/model_mesh.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/pose_record.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

// Errors of the warp: no render agent; the rendering failed or did not complete; an image not
// made.
inline constexpr int kErrWarpNoRenderer = 5;
inline constexpr int kErrWarpRender = 89;
inline constexpr int kErrWarpImages = 40;

// What one display's warp needs.
struct SLWModelWarpInput {
  CLWAgent* renderer = nullptr;  // the display output that renders (message 32)
  const lw::SLWModelMesh* mesh = nullptr;
  const lw::SLWPoseRecord* pose = nullptr;  // the display's pose
  int32_t width = 0;                        // the display's size
  int32_t height = 0;
  float storedMargins[4] = {};  // the display record's view margins m0..m3
  float minExpand = 1.0f;       // the expansion of the margins (ModelViewMargin)
  float maxExpand = 1.0f;
  float drawWord = 0.0f;  // the mesh's draw word (the job's cull mode; 0 the mesh's own)
  bool useVertexBuffer = true;
  bool contentCoordinates = true;  // render and resample the content coordinates too
  // An observer's pose: the texture coordinates are where the observer sees each model point
  // (the rendering then holds positions only, whatever contentCoordinates says).
  const lw::SLWPoseRecord* observer = nullptr;
  // With a base name, the rendering is written as base + "_BlankMap.bmp", its small holes are
  // repaired (with these options) and, when that repaired any, it is written again as
  // base + "_BlankMap.Fixed.bmp".
  const char* blankMapBase = nullptr;
  const lw::SLWModel3DOptions* options = nullptr;
  // The display's displacement map ((width + 1) x (height + 1) or larger, three floats a pixel:
  // dx, dy, validity), or null: every pixel then reads the rendering where it lies.
  const lw::SLWImage* displacement = nullptr;
  // The user's mask (8-bit, the display's size): positions, 3D positions and content
  // coordinates are cleared where it is 128 or below.
  const lw::SLWImage* userMask = nullptr;
  uint32_t timeout = 10000;  // ms for the render request
};

// The images of one display's warp.
struct SLWModelWarp {
  float margins[4] = {};  // e0..e3: where display pixel (0, 0) lies in K, and K's extra size
  lw::SLWImage K;  // the rendering: plane 0 positions (X, Y, Z, validity), plane 1 content
                   // coordinates (u, v, validity, validity)
  lw::SLWImage L;  // K's coverage: 255 where plane 0 is valid, else 0
  lw::SLWImage M;  // the displacement map used ((width + 1) x (height + 1))
  lw::SLWImage P;  // (width + 1) x (height + 1) positions (X, Y, Z, validity): the mesh's corners
  lw::SLWImage S;  // width x height, three floats: the model positions of the display's pixels
  lw::SLWImage T;  // width x height, three floats: the content coordinates (u, v, 1), or empty

  SLWModelWarp() = default;
  SLWModelWarp(const SLWModelWarp&) = delete;
  SLWModelWarp& operator=(const SLWModelWarp&) = delete;
};

// M := the given displacement map, or zero displacements valid everywhere, (w + 1) x (h + 1)
// (three floats a pixel). False when M cannot be made.
bool MakeDisplacementMap(const lw::SLWImage* given, int32_t w, int32_t h, lw::SLWImage* M);

// Sends the kind-9 render of mesh through pose into K (K made at the display's size plus the
// margins, four floats a pixel, two planes with content coordinates) and waits for it; the
// content plane's third value becomes its coverage (the fourth), whatever texture w the mesh
// carries. 1; -1 with kErrWarpNoRenderer, kErrWarpImages or kErrWarpRender.
int RenderDisplayView(const SLWModelWarpInput& in, const float* margins, lw::SLWImage* K,
                      int* error);

// The whole warp of one display: margins, rendering, coverage mask, displacement map (the given
// one, or zero displacements valid everywhere), P, S and, with content coordinates, T. 1; -1 with
// the errors above, 13 for a display size or pose that is not usable, or the resampling's error.
int WarpModelDisplay(const SLWModelWarpInput& in, SLWModelWarp* out, int* error);

// The coverage of another display's mesh in this display's view, for the blend: mesh (in.mesh,
// the other display's) rendered from in.pose into K (positions only, at the display's size plus
// margins), and a plane appended to coverage (K's size, one float a pixel; made when it has
// another size) holding 1 where K is valid and 0 elsewhere. 1 with the new plane's index in
// *plane; 0 when no pixel is covered (no plane added); -1 with the rendering's errors or
// kErrWarpImages.
int AddCoveragePlane(const SLWModelWarpInput& in, const float* margins, lw::SLWImage* K,
                     lw::SLWImage* coverage, int32_t* plane, int* error);

// The display's mesh from the corner positions P (plane 0): with bands, P's rows in bands of
// SubMeshBandRows(P's width - 1, maxVertices) rows, each band starting on the last row of the
// one before, every band's mesh appended to the display's; without, one indexed mesh of P. The
// texture coordinates are the corners' places in P. 1; 0 with error 21 when no pixel of P is
// valid (the mesh empty); -1 with error 13, 40 or 43.
int BuildDisplayMesh(const lw::SLWImage& P, bool bands, int32_t maxVertices,
                     lw::SLWModelMesh* mesh, int* error);

}  // namespace LWRunTimeEnvironement
