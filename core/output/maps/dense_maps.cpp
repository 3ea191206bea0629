/*
 * Turns scattered points, or the valid pixels of an existing map, into a float map by drawing a
 * triangle mesh on the GPU and reading the target back. Both point routes validate their
 * arguments, collect MapPoint values and meet in DrawPoints, which triangulates, filters, uploads,
 * draws and copies the texels to the caller's buffer. The ramp route builds its own quad job but
 * shares the layout check and the readback. The caller's buffer is written by the readback as the
 * last step, apart from the clearing in RenderPointsToMap, so a failed draw leaves the earlier
 * contents in place.
 */
#include "core/output/maps/dense_maps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_job.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/render/shader_set.h"
#include "core/output/warp/delaunay_triangulation.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {

namespace {

constexpr uint32_t kTriangleList = 4;
constexpr int32_t kCoordPassKind = 6;

// One scattered point: its position and its three values.
struct MapPoint {
  // Doubles, since the triangulation takes its coordinates as doubles; they are narrowed to float
  // only for the vertex buffer.
  double x, y;
  float value[3];
};

// The map's float layout: W x H pixels of C floats, rows BytPerLn apart inside the buffer.
struct FloatLayout {
  int32_t width = 0, height = 0, channels = 0;
  size_t pitch = 0;
  // The pitch counts bytes, so the offset is added to the byte pointer before the cast; a row may
  // be longer than width x channels floats.
  float* Row(const SLWImageBuffer* b, int32_t y) const {
    return reinterpret_cast<float*>(b->data + static_cast<size_t>(y) * pitch);
  }
};

// Gate for the entry points that touch a caller's buffer: the layout is filled in only when
// descriptor and buffer agree exactly, and Row relies on that for its bounds.
bool LayoutOf(const SLWImageBuffer* buffer, const SLWImageDesc* desc, FloatLayout* layout) {
  if (buffer == nullptr || desc == nullptr || buffer->data == nullptr) return false;
  if (desc->Width <= 0 || desc->Height <= 0 || desc->ChnPerPx < 1 || desc->ChnPerPx > 4) {
    return false;
  }
  // The pixel size stands in for an element type check: a four-channel 8-bit image has 32 bits per
  // pixel, not 128, and is refused. A line size divisible by 4 keeps the floats of later rows
  // aligned.
  if (desc->BitPerPx != 32 * desc->ChnPerPx || desc->BytPerLn < desc->Width * desc->BitPerPx / 8 ||
      desc->BytPerLn % 4 != 0) {
    return false;
  }
  // Multiplied in 64 bits, as line size times height can pass the 32-bit range.
  const uint64_t bytes = static_cast<uint64_t>(desc->BytPerLn) * desc->Height;
  if (bytes != buffer->size || buffer->rowCount != desc->Height ||
      static_cast<uint64_t>(desc->BytPerBm) != bytes) {
    return false;
  }
  *layout = {desc->Width, desc->Height, desc->ChnPerPx, static_cast<size_t>(desc->BytPerLn)};
  return true;
}

bool Usable(SLWDxRenderContext* context, SLWShaderSet* set) {
  return context != nullptr && context->pDevice != nullptr && set != nullptr &&
         FloatMapTextureDesc(context) != nullptr;
}

void ClearBuffer(SLWImageBuffer* buffer) {
  if (buffer != nullptr && buffer->data != nullptr) std::memset(buffer->data, 0, buffer->size);
}

// Left squared so that the comparison with the squared limit needs no root. Lengths are in
// unit-square coordinates, so on a map that is not square the same limit spans different pixel
// counts across and down.
float SquaredLength(const MapPoint& a, const MapPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return static_cast<float>(dx * dx + dy * dy);
}

// The triangles of the points with every edge of at most maxEdge (all with maxEdge <= 1e-7),
// three point indices each. 1; 0 when none is left; -1 without memory.
int KeptTriangles(const std::vector<MapPoint>& points, float maxEdge, std::vector<int32_t>* kept) {
  SLWTriangulateIO io{};
  io.numberofpoints = static_cast<int32_t>(points.size());
  // Allocated with malloc because FreeTriangulateIO releases this list together with the
  // triangulation's own output.
  io.pointlist = static_cast<double*>(std::malloc(points.size() * 2 * sizeof(double)));
  if (io.pointlist == nullptr) return -1;
  for (size_t i = 0; i < points.size(); ++i) {
    io.pointlist[2 * i] = points[i].x;
    io.pointlist[2 * i + 1] = points[i].y;
  }
  const int triangulated = TriangulatePoints(&io);
  // Any result other than 1 is handed on unchanged, so the caller can tell points without a
  // triangle (0) from a failure.
  int result = triangulated == 1 ? 0 : triangulated;
  if (triangulated == 1) {
    // Zero, negative and NaN limits fail this comparison and switch the edge rule off.
    const bool limit = maxEdge > 1e-7f;
    const float limit2 = maxEdge * maxEdge;
    kept->reserve(static_cast<size_t>(io.numberoftriangles) * 3);
    for (int32_t t = 0; t < io.numberoftriangles; ++t) {
      const int32_t* c = io.trianglelist + static_cast<size_t>(t) * 3;
      const MapPoint &p0 = points[c[0]], &p1 = points[c[1]], &p2 = points[c[2]];
      // One long edge is enough to drop a triangle. With maxEdge 0.1 the squared limit is 0.01: an
      // edge of 0.11 (0.0121) is dropped, one of 0.0707 (0.005) is kept.
      if (limit && (SquaredLength(p0, p1) > limit2 || SquaredLength(p1, p2) > limit2 ||
                    SquaredLength(p2, p0) > limit2)) {
        continue;
      }
      kept->insert(kept->end(), c, c + 3);
    }
    // Triangles found but all dropped count the same as none found.
    result = kept->empty() ? 0 : 1;
  }
  FreeTriangulateIO(&io);
  return result;
}

// The kept triangles as the mesh job's vertex buffer: position (x, y, 0) and the values as
// texture coordinate.
bool FillMeshJob(SLWRenderJob* job, const std::vector<MapPoint>& points,
                 const std::vector<int32_t>& corners) {
  // Six packed floats, 24 bytes, uploaded as they lie in memory, so the order of the members is
  // the vertex layout.
  struct Vertex {
    float x, y, z, u, v, w;
  };
  std::vector<Vertex> vertices;
  vertices.reserve(corners.size());
  for (int32_t i : corners) {
    const MapPoint& p = points[i];
    vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y), 0.0f, p.value[0],
                        p.value[1], p.value[2]});
  }
  job->tKind = kCoordPassKind;
  job->vbDesc.Set(static_cast<uint32_t>(vertices.size()), 2, kTriangleList,
                  static_cast<uint32_t>(vertices.size() / 3));
  // On failure the description is reset along with the buffer, so the job never announces vertices
  // it does not hold.
  if (!job->vertexBuffer.Upload(vertices.data(), vertices.size() * sizeof(Vertex))) {
    job->vertexBuffer.Release();
    job->vbDesc = SLWVertexBufferDesc{};
    return false;
  }
  return true;
}

// Triangulates, draws and reads back. 1; 0 when no triangle is left; -1 on a failure of memory
// or of the device.
int DrawPoints(const std::vector<MapPoint>& points, SLWDxRenderContext* context, SLWShaderSet* set,
               const FloatLayout& layout, const SLWImageDesc& layoutDesc, SLWImageBuffer* out,
               float maxEdge) {
  std::vector<int32_t> corners;
  const int triangles = KeptTriangles(points, maxEdge, &corners);
  // Leaves before any device work, passing 0 and -1 through with their different meanings.
  if (triangles != 1) return triangles;
  context->pDevice->MakeCurrent();
  // A copy, because the description belongs to the context and pool, usage and filter are changed
  // here. The pointer is not null: the callers have checked Usable.
  SLWTextureDesc desc = *FloatMapTextureDesc(context);
  desc.pool = kPoolDefault;
  desc.usage = kUsageRenderTarget;
  desc.filter = 1;
  SLWRenderJob target, mesh;
  target.tKind = 2;
  if (CreateRenderTexture(context, &desc, layout.width, layout.height, 0, target.AddTexture()) !=
          1 ||
      !FillMeshJob(&mesh, points, corners)) {
    return -1;
  }
  // (0, 0) the map's top-left corner, (1, 1) its bottom-right one.
  float projection[16];
  // Bottom is 1 and top is 0, so y grows downwards like the map's rows. The mesh lies at z = 0,
  // inside the thin depth range; points shifted outside 0..1 are clipped.
  d3d::ToFloats(d3d::OrthoOffCenterLH(0.0, 1.0, 1.0, 0.0, -0.01, 0.01), projection);
  // The cull mode is state shared with other drawing on this device, so it is saved and put back
  // before the result is looked at, on a failed draw too.
  const int32_t cull = context->pDevice->cullMode;
  context->pDevice->cullMode = 1;
  const int drawn = RenderJobIntoTarget(&target, set, &mesh, projection);
  context->pDevice->cullMode = cull;
  if (drawn != 1) return -1;
  return ReadFloatTarget(target.Texture(0), out, &layoutDesc, false) ? 1 : -1;
}

}  // namespace

const SLWTextureDesc* FloatMapTextureDesc(const SLWDxRenderContext* context) {
  if (context == nullptr) return nullptr;
  // Both the capability flag and a valid description are required. The returned pointer points
  // into the context and lives no longer than it does.
  if (context->bTexFloat32 != 0 && context->texFmtFloat32.bValid != 0) {
    return &context->texFmtFloat32;
  }
  if (context->bTexFloat16 != 0 && context->texFmtFloat16.bValid != 0) {
    return &context->texFmtFloat16;
  }
  return nullptr;
}

bool ReadFloatTarget(const SLWRenderTexture* rt, SLWImageBuffer* out, const SLWImageDesc* desc,
                     bool bMask) {
  FloatLayout layout;
  if (rt == nullptr || rt->texture == nullptr || !LayoutOf(out, desc, &layout)) return false;
  const SLWDeviceTexture* texture = rt->texture;
  const bool half = texture->d3dFormat() == kD3DFmtA16B16G16R16F;
  if (!half && texture->d3dFormat() != kD3DFmtA32B32G32R32F) return false;
  // A larger target is accepted; its top-left part of the map's size is used.
  if (texture->width() < layout.width || texture->height() < layout.height) return false;
  try {
    // Holds the whole texture at its own pitch, which may differ from the map's. Both allocations
    // and the read come before the first write to out, which is what keeps out untouched on
    // failure.
    std::vector<uint8_t> rows(static_cast<size_t>(texture->pitch()) * texture->height());
    if (!texture->ReadRows(rows.data(), texture->pitch())) return false;
    std::vector<float> texels(static_cast<size_t>(layout.width) * 4);
    for (int32_t y = 0; y < layout.height; ++y) {
      const uint8_t* row = rows.data() + static_cast<size_t>(y) * texture->pitch();
      if (half) {
        // Counts values, not pixels: width x 4 halves are widened for a row.
        d3d::Float16To32Array(texels.data(), reinterpret_cast<const uint16_t*>(row), texels.size());
      } else {
        std::memcpy(texels.data(), row, texels.size() * sizeof(float));
      }
      float* dst = layout.Row(out, y);
      for (int32_t x = 0; x < layout.width; ++x) {
        const float* t = &texels[static_cast<size_t>(x) * 4];
        if (bMask) {
          for (int32_t c = 0; c < layout.channels; ++c) {
            // The third texel value decides even for a one-channel map, and the result goes into
            // each channel. Exactly 0.5 and NaN give 0.
            dst[x * layout.channels + c] = t[2] > 0.5f ? 1.0f : 0.0f;
          }
        } else {
          for (int32_t c = 0; c < layout.channels; ++c) dst[x * layout.channels + c] = t[c];
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int RenderPointsToMap(const SLWGridEntryArray* points, SLWDxRenderContext* context,
                      SLWImageBuffer* out, const SLWImageDesc* desc, SLWShaderSet* set,
                      float maxEdge) {
  FloatLayout layout;
  if (points == nullptr || !Usable(context, set) || !LayoutOf(out, desc, &layout)) return 0;
  // Comes after the layout check, since clearing needs a buffer known to be good. Too many points
  // clear the map just as an empty list does.
  if (points->count <= 0 || points->count > kDenseMapMaxPoints || points->data == nullptr) {
    ClearBuffer(out);
    return 0;
  }
  try {
    std::vector<MapPoint> list;
    list.reserve(static_cast<size_t>(points->count));
    for (int32_t i = 0; i < points->count; ++i) {
      const SLWVCPoint& p = points->data[i];
      // A point that is no number is refused before anything is written.
      if (!std::isfinite(p.Position.X) || !std::isfinite(p.Position.Y) ||
          !std::isfinite(p.Texture.X) || !std::isfinite(p.Texture.Y) ||
          !std::isfinite(p.Texture.Z)) {
        return 0;
      }
      list.push_back({p.Position.X, p.Position.Y, {p.Texture.X, p.Texture.Y, p.Texture.Z}});
    }
    const int drawn = DrawPoints(list, context, set, layout, *desc, out, maxEdge);
    // Only "no triangle" clears the map; a failure of memory or device (-1) leaves it as it was.
    if (drawn == 0) ClearBuffer(out);
    // Reports the number of points given, not those in drawn triangles: six points with one of two
    // triangles dropped still return 6.
    return drawn == 1 ? points->count : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int FillMapByTriangulation(SLWDxRenderContext* context, SLWImageBuffer* buffer,
                           const SLWImageDesc* desc, SLWShaderSet* set, int32_t mode, float a,
                           float b, float maxEdge) {
  FloatLayout layout;
  if ((mode != 0 && mode != 1) || !Usable(context, set) || !LayoutOf(buffer, desc, &layout)) {
    return 0;
  }
  // Checked in mode 0 as well, although the offsets are not used there.
  if (!std::isfinite(a) || !std::isfinite(b)) return 0;
  const bool offsets = mode == 1;
  const double da = offsets ? a : 0.0, db = offsets ? b : 0.0;
  try {
    std::vector<MapPoint> points;
    // The product is taken in 64 bits and capped: a 4096 x 4096 map reserves room for 1000000
    // points, not 16.7 million.
    points.reserve(static_cast<size_t>(
        std::min<int64_t>(int64_t{layout.width} * layout.height, kDenseMapMaxPoints)));
    for (int32_t i = 0; i < layout.height; ++i) {
      const float* row = layout.Row(buffer, i);
      for (int32_t j = 0; j < layout.width; ++j) {
        const float* px = row + static_cast<size_t>(j) * layout.channels;
        const bool three = layout.channels >= 3;
        // NaN fails these comparisons, so a pixel with NaN in a tested value is dropped in either
        // mode.
        const bool keep =
            offsets ? (three ? px[2] > 0.5f : px[0] > 0.5f)
                    : (three ? px[0] >= 0.0f && px[1] >= 0.0f && px[2] >= 0.0f : px[0] >= 0.0f);
        if (!keep) continue;
        // Exactly kDenseMapMaxPoints are allowed; one more gives up before anything is drawn, with
        // the map unchanged.
        if (points.size() >= static_cast<size_t>(kDenseMapMaxPoints)) return 0;
        // The position is the pixel's corner, not its centre. In a map 64 wide, column 10 stands
        // at 0.15625; an offset of 0.5 moves it to 0.65625, which is column 42.
        MapPoint p{static_cast<double>(j) / layout.width + da,
                   static_cast<double>(i) / layout.height + db,
                   {1.0f, 1.0f, 1.0f}};
        if (three) std::copy(px, px + 3, p.value);
        points.push_back(p);
      }
    }
    if (points.size() < 3) return 0;
    // The buffer is source and destination at once, which works because its values were copied
    // into the points first. Unlike RenderPointsToMap, a map without triangles is not cleared.
    return DrawPoints(points, context, set, layout, *desc, buffer, maxEdge) == 1
               ? static_cast<int32_t>(points.size())
               : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int RenderRampToImage(SLWDxRenderContext* context, SLWImageBuffer* buffer, const SLWImageDesc* desc,
                      SLWShaderSet* set, const int32_t* entries, int32_t entryCount, float a,
                      float b, int32_t word) {
  FloatLayout layout;
  // Needs the 32-bit float format; there is no fallback to 16 bits as in FloatMapTextureDesc.
  if (context == nullptr || context->pDevice == nullptr || context->bTexFloat32 == 0 ||
      set == nullptr || entries == nullptr || entryCount < 2 || !LayoutOf(buffer, desc, &layout)) {
    return 0;
  }
  context->pDevice->MakeCurrent();
  SLWTextureDesc targetDesc = context->texFmtFloat32;
  targetDesc.pool = kPoolDefault;
  targetDesc.usage = kUsageRenderTarget;
  SLWRenderJob target, ramp;
  target.tKind = 2;
  ramp.tKind = 18;
  ramp.finalScale[0] = a;
  ramp.finalScale[1] = b;
  ramp.passParams[0] = word;
  // The entry's words fill the parameter blocks from the second one on.
  static_assert(offsetof(SLWRenderJobSettings, param4) - offsetof(SLWRenderJobSettings, param1) ==
                12 * sizeof(int32_t));
  // Twelve words run on from param1 up to param4, which the assertion above guarantees to be
  // contiguous, and two more go into param4: 14 in all, one entry. Later entries are not read.
  std::memcpy(ramp.param1, entries, 12 * sizeof(int32_t));
  std::memcpy(ramp.param4, entries + 12, 2 * sizeof(int32_t));
  const SLWQuadTexCoords quad{
      0, 0, static_cast<float>(layout.width), static_cast<float>(layout.height), 1.0f, 1.0f};
  if (CreateRenderTexture(context, &targetDesc, layout.width, layout.height, 0,
                          target.AddTexture()) != 1 ||
      BuildQuadVertexBuffer(&ramp.vertexBuffer, &ramp.vbDesc, &quad) != 1) {
    return 0;
  }
  // The pass gets the same rectangle twice, as the quad's vertices and as parameters, so both must
  // come from this one value.
  std::memcpy(ramp.quadParams, &quad, sizeof(ramp.quadParams));
  float projection[16];
  // A unit square centred on the origin with y upwards, unlike the point mesh's projection.
  d3d::ToFloats(d3d::OrthoOffCenterLH(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0), projection);
  // A ramp that is not drawn ends here, before the readback, so the caller's image keeps its
  // contents.
  if (RenderJobIntoTarget(&target, set, &ramp, projection) != 1) return 0;
  return ReadFloatTarget(target.Texture(0), buffer, desc, false) ? 1 : 0;
}

}  // namespace lw
