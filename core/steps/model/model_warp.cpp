/*
 * Renders a model from a display's pose into a view widened by margins, then resamples that view
 * into the display's own pixel grid. WarpModelDisplay runs the chain: margins, rendering K,
 * coverage mask L, displacement map M, then positions P and S and, when asked, texture coordinates
 * T, each step reading the images made before it. BuildDisplayMesh turns such a P into a mesh, and
 * AddCoveragePlane can render another display's mesh to record which pixels it covers. A result of
 * 1 means done, and failures go through StepFailure with an error code; the two mesh and coverage
 * builders also answer 0 for an empty result.
 */
#include "core/steps/model/model_warp.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/agents/agent.h"
#include "core/imaging/analysis/hole_masks.h"
#include "core/imaging/images/float_map_pictures.h"
#include "core/imaging/images/map_render_request.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/model3d/generated_meshes.h"
#include "core/output/display/dx_display_requests.h"
#include "core/runtime/base/request_block.h"
#include "core/steps/frame/step_agent.h"
#include "core/steps/model/model_compute_maps.h"
#include "core/steps/model/model_pose_file_images.h"

namespace LWRunTimeEnvironement {
namespace {

// The comparison is strict, so a validity of exactly 0.5 counts as invalid.
constexpr float kValidAbove = 0.5f;
constexpr int kErrWarpInputs = 13;
// The mesh builder's answer for a map without a valid pixel.
constexpr int kErrNothingToBuild = 21;

// image := w x h of format, planes planes (zeroed). False when it cannot be made.
bool MakeImage(lw::SLWImage* image, int32_t w, int32_t h, int32_t format, int32_t planes) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, nullptr, w, h, format, planes, 0, 0, 0) != 1) return false;
  if (lw::SLWImage::Create(image, &desc, 1) != 1) return false;
  // Row and the loops below write through plane pointers without checking them, so every plane
  // must prove to have storage here.
  for (int32_t i = 0; i < planes; ++i) {
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, i);
    if (plane == nullptr || plane->data == nullptr) return false;
  }
  return true;
}

// Steps by BytPerLn rather than width times pixel size, so padded lines work too. The plane must
// exist and hold data.
float* Row(lw::SLWImage* image, int32_t plane, int32_t y) {
  return reinterpret_cast<float*>(lw::SLWImage::GetPlane(image, plane)->data +
                                  static_cast<size_t>(y) * image->desc.BytPerLn);
}

// The content plane's third value made its coverage: the job writes the mesh's texture w there
// and the coverage into the fourth value, while the display's maps read the third.
void CoverageIntoThirdValue(lw::SLWImage* K) {
  const int32_t n = K->desc.ChnPerPx;
  for (int32_t y = 0; y < K->desc.Height; ++y) {
    float* p = Row(K, 1, y);
    for (int32_t x = 0; x < K->desc.Width; ++x, p += n) p[2] = p[3];
  }
}

// L := 255 where plane 0 of K is valid, else 0.
bool CoverageMask(const lw::SLWImage& K, lw::SLWImage* L) {
  // L has K's size, margins included, so a pixel of K and its mask value share the same
  // coordinates.
  if (!MakeImage(L, K.desc.Width, K.desc.Height, lw::LW_PF_GREY8, 1)) return false;
  const int32_t n = K.desc.ChnPerPx;
  const lw::SLWImageBuffer* source = lw::SLWImage::GetPlane(&K, 0);
  uint8_t* mask = lw::SLWImage::GetPlane(L, 0)->data;
  for (int32_t y = 0; y < K.desc.Height; ++y) {
    const auto* p = reinterpret_cast<const float*>(source->data +
                                                   static_cast<size_t>(y) * K.desc.BytPerLn);
    uint8_t* m = mask + static_cast<size_t>(y) * L->desc.BytPerLn;
    for (int32_t x = 0; x < K.desc.Width; ++x, p += n) m[x] = p[3] > kValidAbove ? 255 : 0;
  }
  return true;
}

// M := the given displacement map, or zero displacements valid everywhere, (w + 1) x (h + 1).
bool DisplacementMap(const lw::SLWImage* given, int32_t w, int32_t h, lw::SLWImage* M) {
  if (given != nullptr) return M->CopyFrom(*given);
  if (!MakeImage(M, w + 1, h + 1, lw::LW_PF_FLOAT_RGB, 1)) return false;
  // The bounds are inclusive because the map has one more row and column than the display. Only
  // validity is written; dx and dy keep the zeros from MakeImage.
  for (int32_t y = 0; y <= h; ++y) {
    float* p = Row(M, 0, y);
    for (int32_t x = 0; x <= w; ++x, p += 3) p[2] = 1.0f;
  }
  return true;
}

}  // namespace

bool MakeDisplacementMap(const lw::SLWImage* given, int32_t w, int32_t h, lw::SLWImage* M) {
  return M != nullptr && DisplacementMap(given, w, h, M);
}

int RenderDisplayView(const SLWModelWarpInput& in, const float* margins, lw::SLWImage* K,
                      int* error) {
  if (in.renderer == nullptr) return StepFailure(error, kErrWarpNoRenderer);
  if (in.mesh == nullptr || in.pose == nullptr || K == nullptr || in.width <= 0 ||
      in.height <= 0) {
    return StepFailure(error, kErrWarpInputs);
  }
  // Opposite margins add up to the extra size: with margins of 1 on all sides, a 480 x 270 display
  // gets a K of 482 x 272. The caller must pass four values.
  const auto columns = static_cast<int32_t>(margins[0] + margins[2]);
  const auto rows = static_cast<int32_t>(margins[1] + margins[3]);
  if (!MakeImage(K, in.width + columns, in.height + rows, lw::LW_PF_FLOAT_RGBA,
                 in.contentCoordinates ? 2 : 1)) {
    return StepFailure(error, kErrWarpImages);
  }
  alignas(8) lw::SLWAgentRequest block;
  lw::InitRequestBlock(&block);
  auto* job = lw::PlaceRequest<lw::SLWMapRenderRequest>(&block);
  job->kind = lw::kImageJobModelMaps;
  job->params[0] = in.drawWord;
  job->params[1] = 0.0f;  // the mesh's vertices are in the model's space already
  job->params[2] = in.useVertexBuffer ? 1.0f : 0.0f;
  job->paramBlock = margins;
  job->paramCount = lw::kModelMapMarginWords;
  job->plane = 0;
  // -1 stands for no second plane, matching the single plane K was made with.
  job->secondPlane = in.contentCoordinates ? 1 : -1;
  job->image = K;
  job->object = in.mesh;
  job->extra = in.pose;
  if (CLWAgent::SendRequest(in.renderer, kAgentMsgImageJob, &block, in.timeout) != 1) {
    return StepFailure(error, kErrWarpRender);
  }
  // Plane 1 exists only in this case, and CoverageIntoThirdValue addresses it unchecked.
  if (in.contentCoordinates) CoverageIntoThirdValue(K);
  return 1;
}

namespace {

// The rendering's pictures before and after its small holes are repaired.
void DumpBlankMap(const SLWModelWarpInput& in, lw::SLWImage* K) {
  // Without a base name the hole repair is skipped along with the pictures, so naming one can also
  // change the positions the warp goes on to use. Failures in here do not stop the warp.
  if (in.blankMapBase == nullptr || in.blankMapBase[0] == '\0') return;
  const std::string base = std::string(in.blankMapBase) + "_BlankMap";
  lw::SaveFloatBgraPicture(K, (base + ".bmp").c_str());
  int repaired = -1;
  if (lw::FillSmallPointMapHoles(base.c_str(), in.options, K, 0.5f, &repaired) == 1 &&
      repaired == 0) {
    lw::SaveFloatBgraPicture(K, (base + ".Fixed.bmp").c_str());
  }
}

}  // namespace

int WarpModelDisplay(const SLWModelWarpInput& in, SLWModelWarp* out, int* error) {
  if (out == nullptr || in.width <= 0 || in.height <= 0 ||
      lw::SLWPoseRecord::IsValid(in.pose) == 0) {
    return StepFailure(error, kErrWarpInputs);
  }
  for (int i = 0; i < 4; ++i) {
    out->margins[i] = ModelViewMargin(in.storedMargins[i], in.minExpand, in.maxExpand);
    // Written as a negated comparison so that NaN is refused as well as negative margins.
    if (!(out->margins[i] >= 0.0f)) return StepFailure(error, kErrWarpInputs);
  }
  // Works on a copy because the observer case needs positions only, while the caller's input must
  // stay unchanged.
  SLWModelWarpInput render = in;
  if (in.observer != nullptr) render.contentCoordinates = false;
  if (RenderDisplayView(render, out->margins, &out->K, error) != 1) return -1;
  // Must come before CoverageMask, so that L is taken from K after any repair.
  DumpBlankMap(in, &out->K);
  const int32_t w = in.width, h = in.height;
  if (!CoverageMask(out->K, &out->L) || !DisplacementMap(in.displacement, w, h, &out->M) ||
      !MakeImage(&out->P, w + 1, h + 1, lw::LW_PF_FLOAT_RGBA, 1) ||
      !MakeImage(&out->S, w, h, lw::LW_PF_FLOAT_RGB, 1)) {
    return StepFailure(error, kErrWarpImages);
  }
  // The left and top margins shift display coordinates into K: with both at 1 and no displacement,
  // display pixel (0, 0) reads K at (1, 1).
  const float e0 = out->margins[0], e1 = out->margins[1];
  if (ResampleThroughDisplacement(&out->P, 0, out->K, 0, out->M, &out->L, e0, e1, error) != 1 ||
      ResampleThroughDisplacement(&out->S, 0, out->K, 0, out->M, &out->L, e0, e1, error) != 1) {
    return -1;
  }
  if (in.userMask != nullptr) {
    ApplyUserMask(&out->P, *in.userMask);
    ApplyUserMask(&out->S, *in.userMask);
  }
  // P and S are all that was asked for, so T is not built.
  if (!in.contentCoordinates && in.observer == nullptr) return 1;
  // Through an observer the model positions, else the content coordinates.
  const bool seen = in.observer != nullptr;
  lw::SLWImage content;
  if (!MakeImage(&content, w, h, seen ? lw::LW_PF_FLOAT_RGBA : lw::LW_PF_FLOAT_RGB, 1))
    return StepFailure(error, kErrWarpImages);
  // Plane 1 is present whenever it is chosen: without an observer, the return above has already
  // left unless content coordinates were rendered. Its third value now holds validity, which is
  // why three floats are enough for content.
  if (ResampleThroughDisplacement(&content, 0, out->K, seen ? 0 : 1, out->M, &out->L, e0, e1,
                                  error) != 1) {
    return -1;
  }
  if (in.userMask != nullptr) ApplyUserMask(&content, *in.userMask);
  return BuildTextureCoordinateMap(content, in.observer, &out->T, error);
}

int AddCoveragePlane(const SLWModelWarpInput& in, const float* margins, lw::SLWImage* K,
                     lw::SLWImage* coverage, int32_t* plane, int* error) {
  SLWModelWarpInput positions = in;
  positions.contentCoordinates = false;
  if (coverage == nullptr || plane == nullptr) return StepFailure(error, kErrWarpInputs);
  if (RenderDisplayView(positions, margins, K, error) != 1) return -1;
  const int32_t w = K->desc.Width, h = K->desc.Height;
  // A coverage image of another size is made anew, which drops the planes gathered so far; the
  // next index is then 0.
  if (coverage->desc.Width != w || coverage->desc.Height != h) {
    lw::SLWImageDesc desc;
    if (lw::SLWImageDesc::Set(&desc, "coverage", w, h, lw::LW_PF_FLOAT_GREY, 0, 0, 0, 0) != 1 ||
        lw::SLWImage::Create(coverage, &desc, 0) != 1) {
      return StepFailure(error, kErrWarpImages);
    }
    lw::SLWImage::FreePlanes(coverage);
  }
  // The new plane goes at the end, so indices handed out earlier stay valid: with two planes
  // present it becomes index 2.
  const int32_t index = lw::SLWImage::PlaneCount(coverage);
  if (lw::SLWImage::SetPlaneCount(coverage, index + 1) != 1) {
    return StepFailure(error, kErrWarpImages);
  }
  int64_t covered = 0;
  for (int32_t y = 0; y < h; ++y) {
    const float* p = Row(K, 0, y);
    float* c = Row(coverage, index, y);
    for (int32_t x = 0; x < w; ++x, p += 4) {
      c[x] = p[3] > kValidAbove ? 1.0f : 0.0f;
      covered += c[x] > 0.0f ? 1 : 0;
    }
  }
  // Takes the plane just added off again, leaving the earlier ones and *plane as they were.
  if (covered == 0) {
    lw::SLWImage::SetPlaneCount(coverage, index);
    return 0;
  }
  *plane = index;
  return 1;
}

int BuildDisplayMesh(const lw::SLWImage& P, bool bands, int32_t maxVertices,
                     lw::SLWModelMesh* mesh, int* error) {
  const lw::SLWImageBuffer* source = lw::SLWImage::GetPlane(&P, 0);
  // A cell needs two rows and two columns of corners, so anything smaller cannot give a triangle.
  if (mesh == nullptr || source == nullptr || source->data == nullptr || P.desc.Width < 2 ||
      P.desc.Height < 2) {
    return StepFailure(error, kErrWarpInputs);
  }
  mesh->Clear();
  lw::SLWImage indices;
  int indexPlane = 0, err = 0;
  if (!bands) {
    // On failure *error is set in both cases, but a map without valid pixels answers 0 and
    // anything else -1.
    if (lw::BuildMeshFromImageMaps(&err, mesh, &indices, &indexPlane, &P, 0, 1) == 1) return 1;
    *error = err;
    return err == kErrNothingToBuild ? 0 : -1;
  }
  lw::SLWImage band;
  // The band image has P's full size, so that each vertex keeps its place in the whole P and the
  // texture coordinates agree across bands.
  if (!MakeImage(&band, P.desc.Width, P.desc.Height, P.desc.tImage, 1)) {
    return StepFailure(error, kErrWarpImages);
  }
  uint8_t* rows = lw::SLWImage::GetPlane(&band, 0)->data;
  const size_t line = static_cast<size_t>(P.desc.BytPerLn);
  const int32_t height = SubMeshBandRows(P.desc.Width - 1, maxVertices);
  // Advancing by height - 1 repeats the edge row, so no row of cells is lost between bands. With
  // 271 rows and a height of 40, bands cover rows 0 to 39, 39 to 78 and so on, the seventh being
  // 234 to 270. The height must be at least 2 to move on.
  for (int32_t first = 0; first < P.desc.Height - 1; first += height - 1) {
    const int32_t last = std::min(first + height - 1, P.desc.Height - 1);
    // Zeroing clears the previous band's rows; left in place, they would be valid and be meshed
    // again. The same line length serves both images, which share width and format.
    std::fill(rows, rows + line * P.desc.Height, uint8_t{0});
    std::copy(source->data + line * first, source->data + line * (last + 1), rows + line * first);
    lw::SLWModelMesh part;
    if (lw::BuildMeshFromImageMaps(&err, &part, &indices, &indexPlane, &band, 0, 1) != 1) {
      // An empty band is no failure, since other bands may still hold valid corners.
      if (err == kErrNothingToBuild) continue;
      // A failure midway leaves an empty mesh rather than the bands joined so far.
      mesh->Clear();
      return StepFailure(error, err);
    }
    // The first band that yields vertices starts the mesh, which need not be the topmost one;
    // later bands are appended.
    if ((mesh->vertices.count == 0 ? mesh->Assign(part) : mesh->Append(part)) != 1) {
      mesh->Clear();
      return StepFailure(error, kErrStepNoMemory);
    }
  }
  // If every band was empty, the answer is the same 0 and error as for the unbanded mesh.
  if (mesh->vertices.count > 0) return 1;
  *error = kErrNothingToBuild;
  return 0;
}

}  // namespace LWRunTimeEnvironement
