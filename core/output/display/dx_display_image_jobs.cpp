// The GPU image jobs of message 32: maps and images computed on the output's device and read
// back into a plane of the caller's image, and the off-screen renders of a warp grid.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/imaging/geometry/pose_view_matrices.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_display_round_cave.h"
#include "core/output/maps/content_rect_projection.h"
#include "core/output/maps/correction_cpu_maps.h"
#include "core/output/maps/dense_maps.h"
#include "core/output/maps/warped_image.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/generated_textures.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/render_texture.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/warp/curved_screen_map.h"
#include "core/runtime/records/runtime_option_values.h"

namespace LWRunTimeEnvironement {

namespace {

// Parameters arrive as floats, so a switch is on above one half: 1.0 gives true, 0.5 and 0.0 give
// false. Where the result is passed on as an integer argument, such as a content index, it can
// therefore be just 0 or 1.
bool Switch(float value) {
  return value > 0.5f;
}

// The plane and the image's description agree: the plane allocated and not invalid, its bytes
// and rows those the description gives.
lw::SLWImageBuffer* UsablePlane(lw::SLWImage* image, int32_t index) {
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, index);
  if (plane == nullptr || plane->data == nullptr || plane->state < 0) return nullptr;
  // The description and the buffer are kept separately, and the uploads and read-backs are handed
  // both. A mismatch would let one of them run past the allocated bytes, so it makes the plane
  // unusable here. The row product is taken in 64 bits because it can wrap in 32: 65536 bytes per
  // line times 65536 rows would come out as 0.
  const lw::SLWImageDesc& d = image->desc;
  if (d.Width <= 0 || d.Height <= 0 || d.BytPerLn <= 0 || d.BytPerBm <= 0 ||
      static_cast<uint32_t>(d.BytPerBm) != plane->size || d.Height != plane->rowCount ||
      static_cast<int64_t>(d.BytPerLn) * d.Height != d.BytPerBm) {
    return nullptr;
  }
  return plane;
}

bool FloatImage(const lw::SLWImage* image) {
  const int32_t t = image->desc.tImage;
  return t == lw::LW_PF_FLOAT_RGB || t == lw::LW_PF_FLOAT_RGBA || t == lw::LW_PF_FLOAT_GREY;
}

bool GridUsable(const lw::SLWWarpGrid* grid) {
  // At least four points are required; a null grid or one without data is refused before its
  // points are used.
  return grid != nullptr && grid->points.count > 3 && grid->points.data != nullptr;
}

// The parts of mesh (triangle lists) as geometry parts of job: each part's vertices in a buffer
// of its own and its indices, rebased onto them, in 32-bit form; each part's matrix with
// transforms; cull the cull mode of every part. False when a buffer cannot be made.
bool AddModelParts(const lw::SLWModelMesh& mesh, int32_t cull, bool transforms,
                   lw::SLWRenderJob* job) {
  // Kept outside the loop so that its storage is reused from part to part; it is resized for each
  // indexed part.
  std::vector<uint32_t> rebased;
  for (int32_t i = 0; i < mesh.parts.count; ++i) {
    const lw::SLWModelMeshPart& from = mesh.parts.data[i];
    // Unused and empty parts are skipped without failing the mesh; the count at the end decides
    // whether enough was left to draw.
    if (from.bUse == 0 || from.vertexCount <= 0) continue;
    const bool indexed = from.indexCount > 0;
    // The division drops an incomplete last triangle: 8 indices give 2 triangles, and 6 indices
    // are uploaded. A part without indices takes its triangles straight from its vertices in
    // order.
    const int32_t triangles = (indexed ? from.indexCount : from.vertexCount) / 3;
    if (triangles <= 0) continue;
    lw::SLWGeometryPart part{};
    part.cullMode = cull;
    part.bTransform = transforms ? 1 : 0;
    std::copy(from.matrix, from.matrix + 16, part.transform);
    part.vbDesc.Set(static_cast<uint32_t>(from.vertexCount), 2, 4,
                    static_cast<uint32_t>(triangles));
    bool made = part.vertexBuffer.Upload(
        mesh.vertices.data + from.firstVertex,
        static_cast<size_t>(from.vertexCount) * sizeof(lw::SLWModelVertex));
    if (made && indexed) {
      const int32_t* indices = mesh.indices.data + from.firstIndex;
      rebased.resize(static_cast<size_t>(triangles) * 3);
      for (size_t k = 0; k < rebased.size(); ++k) {
        // Mesh indices count from the start of the whole vertex array, while this part's buffer
        // starts at its own first vertex. With firstVertex 100, index 105 becomes 5.
        rebased[k] = static_cast<uint32_t>(indices[k] - from.firstVertex);
      }
      part.indexBytes = 4;
      made = part.indexBuffer.Upload(rebased.data(), rebased.size() * sizeof(uint32_t));
    }
    // A part that did not get into the job still owns whatever buffers were made, for example the
    // vertices when the index upload failed, so it is cleared here. A part that was taken over
    // must not be cleared, as the job draws from its buffers.
    if (!made || job->items.PushBack(part) != 1) {
      part.Clear();
      return false;
    }
  }
  // A mesh whose parts were all skipped counts as a failure, so the caller does not render an
  // empty target and report it as a map.
  return job->items.count > 0;
}

// The view-projection of the model job: the pose's, its far plane behind the mesh's bounds, its
// frustum widened by the margins (left, top, right, bottom, pixels of the pose; may be null); a
// pose that is not valid draws the unit square around the origin over the target (y up).
void ModelProjection(const lw::SLWPoseRecord* pose, const lw::SLWModelMesh& mesh,
                     const float* margins, float* out) {
  float view[16], projection[16];
  if (lw::PoseToViewAndProjection(&mesh.header.bounds, pose, projection, view, margins) != 1) {
    // Vertices are row vectors here, with the translation in the last row. The corner (0.5, -0.5,
    // z) becomes (1, -1, 0.5, 1), so the unit square fills the target and every point gets the
    // same depth of 0.5.
    const float square[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1};
    std::copy(square, square + 16, out);
    return;
  }
  // View times projection, row-major: with row vectors the view is applied first, so the factors
  // must not be swapped.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += view[r * 4 + k] * projection[k * 4 + c];
      out[r * 4 + c] = sum;
    }
  }
}

// Draws job into target's new float texture of w x h, cleared to 0, with a depth buffer where
// the context has one. 1, 0.
int DrawModelTarget(lw::SLWDxRenderContext* context, lw::SLWShaderSet* set, lw::SLWRenderJob* job,
                    const float* projection, int32_t w, int32_t h, lw::SLWRenderJob* target) {
  // The float format keeps map values unrounded and unclamped, and the clear to 0 is what pixels
  // without geometry read back as.
  target->tKind = 2;
  if (lw::AddRenderTarget(context, target, context->texFmtFloat32, w, h) != 1 ||
      lw::SLWShaderSet::BeginRenderToTexture(lw::ChooseDepthFormat(context), set,
                                             target->Texture(0), 1, projection, nullptr,
                                             0x00000000u) != 1) {
    return 0;
  }
  const int drawn = lw::DrawRenderJob(set, job);
  // The pass is ended whether or not the drawing succeeded, so the shader set is not left inside a
  // render-to-texture pass for the next job; the drawing's own result is what gets returned.
  lw::SLWShaderSet::EndRenderToTexture(set, nullptr, 1, 1);
  return drawn == 1 ? 1 : 0;
}

}  // namespace

// Checks the request, runs the one job it names and marks the plane valid on success. Returns 1
// when done, 0 when the request is refused or a step fails, and -1 when the device check reports a
// negative result. The handlers look the plane up again from its index, as they take the image
// rather than the buffer.
int CLWIA_DxDisplay::RunImageJob(lw::SLWMapRenderRequest* job) {
  lw::SLWDxRenderContext* context = Context();
  // The size test comes before the later fields are read: a caller with a shorter request
  // structure is turned away instead of having memory behind it read.
  if (context == nullptr || job == nullptr || job->size < static_cast<int32_t>(sizeof(*job)) ||
      job->kind < lw::kImageJobFillMap || job->kind > lw::kImageJobCurvedScreenMap ||
      job->image == nullptr) {
    return 0;
  }
  const int device = CheckDevice(nullptr);
  // A device check of 0 returns 1 without computing anything and leaves the plane's state as it
  // was. A caller that needs to know whether the map was made has to look at the plane's state as
  // well as at the result.
  if (device != 1) return device == 0 ? 1 : -1;
  if (context->pDevice == nullptr) return 0;
  lw::SLWImageBuffer* plane = UsablePlane(job->image, job->plane);
  if (plane == nullptr || !EnsureShaders()) return 0;
  // All parameters must be finite, even those the chosen kind ignores. A NaN would otherwise pass
  // as "off" in Switch and have no defined result when rounded to an integer.
  for (const float p : job->params) {
    if (!std::isfinite(p)) return 0;
  }
  context->pDevice->MakeCurrent();
  const float* p = job->params;
  // The object's real type depends on the kind. This pointer is just handed to the kinds that work
  // on a warp grid; the others cast the object to their own type.
  const auto* grid = static_cast<const lw::SLWWarpGrid*>(job->object);
  int done = 0;
  switch (job->kind) {
    case lw::kImageJobFillMap:
    case lw::kImageJobCompleteMap: {
      // Filling and completing share one routine: filling passes the two offsets in p[0] and p[1],
      // completing passes zeros for them, and both use p[2].
      const bool offsets = job->kind == lw::kImageJobFillMap;
      // These mark the plane themselves.
      const int used =
          lw::FillMapByTriangulation(context, plane, &job->image->desc, &shaders, offsets ? 1 : 0,
                                     offsets ? p[0] : 0.0f, offsets ? p[1] : 0.0f, p[2]);
      if (used <= 0) return 0;
      plane->state = 1;
      return 1;
    }
    case lw::kImageJobRenderPoints:
      // The renderer reports success as any positive number; it is reduced to 1 because the common
      // end of this function accepts nothing else.
      done = lw::RenderPointsToMap(static_cast<const lw::SLWGridEntryArray*>(job->object), context,
                                   plane, &job->image->desc, &shaders, p[2]) > 0
                 ? 1
                 : 0;
      break;
    case lw::kImageJobWarpGridMap:
      done =
          RenderWarpGridMap(job->plane, job->image, grid, Switch(p[0]), Switch(p[1]), Switch(p[2]));
      break;
    case lw::kImageJobCanvasMap:
      // The content rectangle in words 0..3; word 4 must be given.
      if (job->paramBlock == nullptr || job->paramCount < 5) return 0;
      for (int32_t i = 0; i < 4; ++i) {
        if (!std::isfinite(job->paramBlock[i])) return 0;
      }
      if (job->paramCount >= lw::kCanvasMapSizedWords) {
        // The canvas the grid is drawn on: words 5 and 6, whole and positive.
        int32_t canvas[2];
        for (int32_t i = 0; i < 2; ++i) {
          const float v = job->paramBlock[5 + i];
          // The range is tested before the conversion, so the cast is always defined. 1920.0 is
          // accepted; 1920.5, 0 and 65537 are refused rather than rounded, since a canvas of
          // another size would shift the map.
          if (!std::isfinite(v) || v < 1.0f || v > 65536.0f || v != std::floor(v)) return 0;
          canvas[i] = static_cast<int32_t>(v);
        }
        done = ComposeCanvasMap(job->plane, job->image, grid, Switch(p[0]), Switch(p[1]),
                                Switch(p[2]), job->paramBlock, canvas);
        break;
      }
      done = ComposeCanvasMap(job->plane, job->image, grid, Switch(p[0]), Switch(p[1]),
                              Switch(p[2]), job->paramBlock);
      break;
    case lw::kImageJobHomographyMap:
      done =
          HomographyMap(job->plane, job->image, static_cast<const lw::SLWHomography*>(job->object));
      break;
    case lw::kImageJobWarpedImage: {
      // Seven words are needed: 0 to 3 are the adjustment and 4 to 6 the working size request,
      // which is why the call passes the block twice, once offset by 4.
      if (job->paramBlock == nullptr || job->paramCount < 7) return 0;
      for (int32_t i = 0; i < 7; ++i) {
        if (!std::isfinite(job->paramBlock[i])) return 0;
      }
      done = RenderWarpedImage(job->paramBlock + 4, job->plane, job->image, grid, Switch(p[0]),
                               Switch(p[1]), Switch(p[2]), job->paramBlock);
      break;
    }
    case lw::kImageJobRamp:  // the entries in the parameter words; content index 0
      // These words are integers stored in the float block, so they are reinterpreted and not
      // tested for being finite. Words beyond the last complete entry are ignored by the division.
      done = lw::RenderRampToImage(context, plane, &job->image->desc, &shaders,
                                   reinterpret_cast<const int32_t*>(job->paramBlock),
                                   job->paramCount / lw::kRampParamWords, p[0], p[1], 0);
      break;
    case lw::kImageJobModelMaps:
      done = ModelMaps(job);
      break;
    // The range check at the top bounds what can arrive here: the curved screen job, or any other
    // kind inside the range that has no case of its own.
    default:
      done = CurvedScreenMap(job);
      break;
  }
  // The state is raised after the job has fully succeeded. On failure it keeps its earlier value,
  // even if a read-back had already changed some of the bytes.
  if (done != 1) return 0;
  plane->state = 1;
  return 1;
}

// Draws the mesh as seen by the pose in job->extra into a float target and reads the positions
// into the first plane; with a second plane, a second drawing gives the texture coordinates.
// Params 0 and 1 hold the cull mode and the switch for the part matrices.
int CLWIA_DxDisplay::ModelMaps(const lw::SLWMapRenderRequest* job) {
  lw::SLWDxRenderContext* context = Context();
  lw::SLWImage* image = job->image;
  lw::SLWImageBuffer* plane = UsablePlane(image, job->plane);
  const auto* mesh = static_cast<const lw::SLWModelMesh*>(job->object);
  const int32_t cullWord = static_cast<int32_t>(std::lround(job->params[0]));
  // The mesh ranges have to be checked before AddModelParts, which adds firstVertex and firstIndex
  // to the array pointers without bounds checks of its own.
  if (context == nullptr || context->bTexFloat32 == 0 || plane == nullptr || mesh == nullptr ||
      !mesh->HasGeometry() || !mesh->RangesValid() || cullWord < 0 || cullWord > 3 ||
      image->desc.ChnPerPx < 3 || !FloatImage(image)) {
    return 0;
  }
  lw::SLWImageBuffer* second = nullptr;
  // A negative index means that no texture coordinates are wanted. Naming the first plane again is
  // refused, because the coordinates would overwrite the positions.
  if (job->secondPlane >= 0) {
    second = UsablePlane(image, job->secondPlane);
    if (second == nullptr || second == plane) return 0;
  }
  // A cull word of 0 takes the mesh's own mode, raised to at least 1: word 0 with a header mode of
  // 0 gives 1, word 0 with 3 gives 3, and word 2 gives 2 whatever the header says.
  const int32_t cull = cullWord != 0 ? cullWord : std::max(mesh->header.cullMode, 1);
  lw::SLWRenderJob model;
  model.tKind = 11;
  model.bPartCull = 1;
  if (!AddModelParts(*mesh, cull, Switch(job->params[1]), &model)) return 0;
  // Both programs must compile before anything is drawn, even when just the positions are wanted.
  if (shaders.CompileProgram(lw::kShaderCoordToColor) != 1 ||
      shaders.CompileProgram(lw::kShaderCoordTexVS) != 1) {
    return 0;
  }
  // The view margins: where the pose's view lies inside the target and how far the target
  // reaches beyond its far edges; none, or four finite values not below 0.
  const float* margins = nullptr;
  // A null block or a count of 0 means no margins. A block that is present but too short is an
  // error and is not treated as absent.
  if (job->paramBlock != nullptr && job->paramCount > 0) {
    if (job->paramCount < lw::kModelMapMarginWords) return 0;
    for (int32_t i = 0; i < lw::kModelMapMarginWords; ++i) {
      if (!std::isfinite(job->paramBlock[i]) || job->paramBlock[i] < 0.0f) return 0;
    }
    margins = job->paramBlock;
  }
  float projection[16];
  ModelProjection(static_cast<const lw::SLWPoseRecord*>(job->extra), *mesh, margins, projection);
  // Positions (kind 11), then the texture coordinates (kind 6); the planes are read once both
  // drawings succeeded.
  const int32_t w = image->desc.Width, h = image->desc.Height;
  lw::SLWRenderJob positions, coordinates;
  if (DrawModelTarget(context, &shaders, &model, projection, w, h, &positions) != 1) return 0;
  if (second != nullptr) {
    // Only the kind changes between the two drawings. Geometry, projection and size stay the same,
    // so a pixel in one plane describes the same surface point as that pixel in the other.
    model.tKind = 6;
    if (DrawModelTarget(context, &shaders, &model, projection, w, h, &coordinates) != 1) return 0;
  }
  if (!lw::ReadFloatTarget(positions.Texture(0), plane, &image->desc, false)) return 0;
  if (second == nullptr) return 1;
  if (!lw::ReadFloatTarget(coordinates.Texture(0), second, &image->desc, false)) return 0;
  // RunImageJob marks job->plane alone, so the second plane has to be marked here, once its
  // read-back has succeeded.
  second->state = 1;
  return 1;
}

namespace {

constexpr int32_t kMaxUploadFormat = 17;
constexpr int32_t kGammaTexels = 256;
// The content flag a curved screen with a soft edge gives the output's content job.
constexpr int32_t kContentSoftEdge = 0x40;
// The slots of the camera-matrix pass (kind 27, sub-mode 4) that the curved-screen job fills.
enum CurvedScreenSlot : int32_t {
  kScreenInput = 0,
  kScreenGamma = 1,
  kScreenMap = 3,
  kScreenWarpMap = 4,
  kScreenBlend = 6,
  kScreenSlots = 7
};

bool DescribeFormat(lw::SLWTextureDesc* desc, int32_t tImage, int32_t vendorClass) {
  desc->Reset();
  return lw::SLWTextureDesc::Describe(0, desc, tImage, vendorClass, 0, nullptr, tImage) == 1;
}

}  // namespace

// Works in place: the plane's picture is uploaded as the pass's input, drawn through the screen
// map, warp map and blend, and read back into the same plane. Nothing is written to the plane
// before the final read-back.
int CLWIA_DxDisplay::CurvedScreenMap(const lw::SLWMapRenderRequest* job) {
  lw::SLWDxRenderContext* context = Context();
  lw::SLWImage* image = job->image;
  lw::SLWImageBuffer* plane = UsablePlane(image, job->plane);
  const auto* grid = static_cast<const lw::SLWWarpGrid*>(job->object);
  const float* p = job->paramBlock;
  const lw::SLWTextureDesc* floatDesc = lw::FloatMapTextureDesc(context);
  if (context == nullptr || context->bTexFloat32 == 0 || floatDesc == nullptr || plane == nullptr ||
      !GridUsable(grid) || p == nullptr || job->paramCount < lw::kCurvedScreenParamWords ||
      image->desc.tImage < 0 || image->desc.tImage > kMaxUploadFormat) {
    return 0;
  }
  const int32_t w = image->desc.Width, h = image->desc.Height;
  const bool softEdge = Switch(job->params[2]);
  int32_t workW = 0, workH = 0;
  std::vector<float> map;
  try {
    // Four floats per pixel, multiplied as size_t: 1920 x 1080 needs 8294400 floats, about 33 MB.
    // Running out of memory therefore has to end as a failed job, not as an exception leaving the
    // display agent.
    map.resize(static_cast<size_t>(w) * h * 4);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  lw::SLWTextureDesc inputDesc, gammaDesc;
  // The working size applies to the warp map and the blend; the input, the screen map and the
  // target keep the image's size.
  if (lw::ChooseWorkingSize(w, h, lw::GlobalRuntimeOptions.MaxMultiPrjVCWidth,
                            context->caps.maxTextureWidth, context->caps.maxTextureHeight, &workW,
                            &workH, w, h, 0) != 1 ||
      !lw::FillCurvedScreenMap(p, job->paramCount, w, h, map.data()) ||
      !DescribeFormat(&inputDesc, image->desc.tImage, context->vendorClass) ||
      !DescribeFormat(&gammaDesc, lw::LW_PF_FLOAT_GREY, context->vendorClass)) {
    return 0;
  }
  // This goes to the output's own content job, not to the local pass, so it outlasts this call and
  // also stays when a later step here fails.
  if (softEdge) contentJob.flags |= kContentSoftEdge;
  lw::SLWImageDesc mapDesc;
  lw::SLWImageDesc::Set(&mapDesc, nullptr, w, h, lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0);
  lw::SLWRenderJob pass, target;
  target.tKind = 2;
  pass.tKind = 27;
  pass.tSubMode = 4;
  // All slots are created up front because they are addressed by fixed index; slots 2 and 5 are
  // not filled by this job.
  for (int32_t i = 0; i < kScreenSlots; ++i) pass.AddTexture();
  lw::SLWRenderJob::ResetColorFactors(&pass);
  const float extAdj[4] = {1.0f, 1.0f, 0.0f, 0.0f};  // the map's positions as they are
  std::memcpy(pass.param1, extAdj, sizeof extAdj);
  const float linear = 1.0f;  // the content filtered linearly
  // Copies the bit pattern of 1.0f into the parameter word, without a numeric conversion.
  std::memcpy(&pass.passParams[1], &linear, sizeof linear);
  int32_t pending = 0;
  const lw::SLWQuadTexCoords quad{0, 1, static_cast<float>(w), static_cast<float>(h), 1.0f, 1.0f};
  if (lw::UploadImageToRenderTexture(pass.Texture(kScreenInput), &image->desc, plane->data, context,
                                     &inputDesc, 0.0f, 0, nullptr, 0.0f, 0) != 1 ||
      lw::CreateRenderTexture(context, &gammaDesc, kGammaTexels, 1, 1,
                              pass.Texture(kScreenGamma)) != 1 ||
      lw::FillGammaCurve(pass.Texture(kScreenGamma), 1.0f) != 1 ||
      lw::UploadImageToRenderTexture(pass.Texture(kScreenMap), &mapDesc, map.data(), context,
                                     floatDesc, 0.0f, 0, nullptr, 0.0f, 0) != 1 ||
      lw::FillCurvedScreenBlend(context, pass.Texture(kScreenBlend), floatDesc, workW, workH,
                                softEdge, p) != 1) {
    return 0;
  }
  // A copy, so that the shared float description stays unchanged. The warp map is rendered on the
  // device instead of uploaded, which needs the render-target usage and the default pool.
  lw::SLWTextureDesc warpDesc = *floatDesc;
  warpDesc.pool = lw::kPoolDefault;
  warpDesc.usage = lw::kUsageRenderTarget;
  if (lw::CreateRenderTexture(context, &warpDesc, workW, workH, 0, pass.Texture(kScreenWarpMap)) !=
          1 ||
      ApplyWarpGridToTexture(pass.Texture(kScreenWarpMap), &pending, grid, 0, 0, nullptr, 0) != 1 ||
      lw::BuildQuadVertexBuffer(&pass.vertexBuffer, &pass.vbDesc, &quad) != 1 ||
      lw::AddRenderTarget(context, &target, inputDesc, w, h) != 1) {
    return 0;
  }
  std::memcpy(pass.quadParams, &quad, sizeof(pass.quadParams));
  return lw::RenderJobIntoTarget(&target, &shaders, &pass, context->projection) == 1 &&
                 lw::ReadIntoPlane(context, target.Texture(0), image, plane)
             ? 1
             : 0;
}

// The plane is output only: the homography's mesh is drawn with texture coordinates as colours and
// read back. Of the float formats, the channel test leaves just those with three channels.
int CLWIA_DxDisplay::HomographyMap(int32_t planeIndex, lw::SLWImage* image,
                                   const lw::SLWHomography* homography) {
  lw::SLWDxRenderContext* context = Context();
  lw::SLWImageBuffer* plane = UsablePlane(image, planeIndex);
  if (context == nullptr || context->bTexFloat32 == 0 || plane == nullptr ||
      homography == nullptr || image->desc.ChnPerPx != 3 || !FloatImage(image)) {
    return 0;
  }
  const int32_t w = image->desc.Width, h = image->desc.Height;
  lw::SLWRenderJob mesh, target;
  mesh.tKind = 6;  // the coordinate pass: texture coordinates as colours
  const lw::SLWQuadTexCoords quad{0, 0, static_cast<float>(w), static_cast<float>(h), 1.0f, 1.0f};
  target.tKind = 2;
  if (BuildHomographyMesh(&mesh, homography, &quad) != 1 ||
      lw::AddRenderTarget(context, &target, context->texFmtFloat32, w, h) != 1) {
    return 0;
  }
  if (lw::RenderJobIntoTarget(&target, &shaders, &mesh, context->projection) != 1) return 0;
  return lw::ReadFloatTarget(target.Texture(0), plane, &image->desc, false) ? 1 : 0;
}

int CLWIA_DxDisplay::RenderWarpGridMap(int32_t planeIndex, lw::SLWImage* image,
                                       const lw::SLWWarpGrid* grid, int32_t contentIndex,
                                       int32_t flags, int32_t bSwitch) {
  lw::SLWDxRenderContext* context = Context();
  lw::SLWImageBuffer* plane = UsablePlane(image, planeIndex);
  const lw::SLWTextureDesc* floatDesc = lw::FloatMapTextureDesc(context);
  if (context == nullptr || plane == nullptr || floatDesc == nullptr || !FloatImage(image) ||
      grid == nullptr) {
    return 0;
  }
  const int32_t w = image->desc.Width, h = image->desc.Height;
  lw::SLWRenderJob model, target;
  target.tKind = 2;
  if (lw::AddRenderTarget(context, &target, *floatDesc, w, h) != 1 ||
      BuildModelJob(grid, &model, w, h, contentIndex, flags, bSwitch, nullptr) != 1) {
    return 0;
  }
  if (lw::RenderJobIntoTarget(&target, &shaders, &model, context->projection) != 1) return 0;
  // A one-channel image asks the read-back for the mask instead of the coordinates.
  const bool mask = image->desc.ChnPerPx == 1;
  return lw::ReadFloatTarget(target.Texture(0), plane, &image->desc, mask) ? 1 : 0;
}

// Chains two maps. The grid is first drawn into a canvas through the content rectangle's
// projection; the plane's existing map, uploaded as the pass's first texture, is then composed
// with that canvas, and the result replaces it. The plane must therefore hold a valid camera map
// on entry.
int CLWIA_DxDisplay::ComposeCanvasMap(int32_t planeIndex, lw::SLWImage* image,
                                      const lw::SLWWarpGrid* grid, int32_t contentIndex,
                                      int32_t flags, int32_t bSwitch, const float* rect,
                                      const int32_t* canvasSize) {
  lw::SLWDxRenderContext* context = Context();
  lw::SLWImageBuffer* plane = UsablePlane(image, planeIndex);
  const lw::SLWTextureDesc* floatDesc = lw::FloatMapTextureDesc(context);
  if (context == nullptr || plane == nullptr || floatDesc == nullptr || !FloatImage(image) ||
      !GridUsable(grid) || rect == nullptr) {
    return 0;
  }
  const int32_t w = image->desc.Width, h = image->desc.Height;
  // Without a given canvas size the canvas is as large as the image.
  const int32_t canvasW = canvasSize != nullptr ? canvasSize[0] : w;
  const int32_t canvasH = canvasSize != nullptr ? canvasSize[1] : h;
  if (canvasW < 1 || canvasH < 1) return 0;
  lw::SLWRenderJob pass, canvas, target, model;
  pass.tKind = 23;  // the camera-to-canvas composition
  canvas.tKind = 2;
  target.tKind = 2;
  float matrix[16], snapped[4];
  lw::ContentRectProjection(context, rect, matrix, snapped, canvasW, canvasH);
  if (lw::UploadImageToRenderTexture(pass.AddTexture(), &image->desc, plane->data, context,
                                     floatDesc, 0.0f, 0, nullptr, 0.0f, 0) != 1 ||
      lw::AddRenderTarget(context, &canvas, *floatDesc, canvasW, canvasH) != 1 ||
      lw::AddRenderTarget(context, &target, *floatDesc, w, h) != 1 ||
      BuildModelJob(grid, &model, canvasW, canvasH, contentIndex, flags, bSwitch, nullptr) != 1 ||
      lw::RenderJobIntoTarget(&canvas, &shaders, &model, matrix) != 1) {
    return 0;
  }
  // The model has been drawn into the canvas and is not needed again, so its resources are given
  // up before the second pass.
  lw::SLWRenderJob::Clear(&model);
  // The canvas map covers the snapped camera region; it is lent to the pass.
  std::copy(snapped, snapped + 4, canvas.Texture(0)->subRect);
  lw::LendTexture(pass.AddTexture(), canvas.Texture(0));
  const lw::SLWQuadTexCoords quad{0, 1, static_cast<float>(w), static_cast<float>(h), 1.0f, 1.0f};
  // From here failures are collected in ok instead of returned, because the lent texture has to be
  // taken back on every path.
  bool ok = lw::BuildQuadVertexBuffer(&pass.vertexBuffer, &pass.vbDesc, &quad) == 1;
  if (ok) std::memcpy(pass.quadParams, &quad, sizeof(pass.quadParams));
  ok = ok && lw::RenderJobIntoTarget(&target, &shaders, &pass, context->projection) == 1 &&
       lw::ReadFloatTarget(target.Texture(0), plane, &image->desc, false);
  // Slot 1 holds the canvas texture on loan, slot 0 the pass's own upload. The loan must end
  // before the jobs are destroyed, or two of them would hold the same texture.
  lw::ForgetLentTexture(pass.Texture(1));
  return ok ? 1 : 0;
}

int CLWIA_DxDisplay::RenderWarpedImage(const float* workingSize, int32_t planeIndex,
                                       lw::SLWImage* image, const lw::SLWWarpGrid* grid,
                                       int32_t contentIndex, int32_t flags, int32_t bSwitch,
                                       const float* adjust) {
  lw::SLWDxRenderContext* context = Context();
  lw::SLWImageBuffer* plane = UsablePlane(image, planeIndex);
  if (context == nullptr || plane == nullptr || lw::FloatMapTextureDesc(context) == nullptr ||
      !GridUsable(grid) || workingSize == nullptr || adjust == nullptr || image->desc.tImage > 17) {
    return 0;
  }
  const int32_t w = image->desc.Width, h = image->desc.Height;
  int32_t workW = 0, workH = 0;
  // Converting a float outside the integer range is undefined, so it is clamped first: 1279.9
  // becomes 1279 and 5e9 becomes 1000000000.
  const auto truncated = [](float v) { return static_cast<int32_t>(std::clamp(v, -1e9f, 1e9f)); };
  if (lw::ChooseWorkingSize(truncated(workingSize[0]), truncated(workingSize[1]),
                            lw::GlobalRuntimeOptions.MaxMultiPrjVCWidth,
                            context->caps.maxTextureWidth, context->caps.maxTextureHeight, &workW,
                            &workH, w, h, static_cast<uint32_t>(truncated(workingSize[2]))) != 1) {
    return 0;
  }
  lw::SLWRenderJob model;
  // The model is built at the working size, not the image's, and the same size is passed to the
  // warp below; the two have to agree.
  if (BuildModelJob(grid, &model, workW, workH, contentIndex, flags, bSwitch, nullptr) != 1) {
    return 0;
  }
  return lw::WarpImageThroughModel(context, &shaders, &model, workW, workH, image, plane, adjust);
}

}  // namespace LWRunTimeEnvironement
