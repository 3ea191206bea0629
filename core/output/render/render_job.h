#pragma once
// The render job: one drawable unit of a display output (which pass or overlay it is, its colour
// factors, a quad or a model mesh, and the render textures, geometry parts and overlay primitives
// the pass uses), its validity per kind, the fixed texture slots of the passes, and drawing a job
// into a render texture.
#include <cstdint>
#include <deque>

#include "core/imaging/geometry/model_mesh.h"
#include "core/output/render/render_texture.h"
#include "core/runtime/base/array.h"
#include "core/runtime/display/display_helpers.h"
#include "core/runtime/records/correction_records.h"
#include "platform/os/types.h"

namespace lw {

struct SLWShaderSet;
struct SLWViewport;

// A geometry part of a job: its own buffers, cull mode (0 leaves the device's), transform, and
// the bytes of one index (4; 2 or 0 for 16-bit indices).
struct SLWGeometryPart {
  SLWVertexBuffer vertexBuffer;
  SLWVertexBuffer indexBuffer;
  int32_t cullMode;
  int32_t bTransform;
  float transform[16];
  SLWVertexBufferDesc vbDesc;
  int32_t indexBytes;
  int32_t reserved[5];
  // Both buffers released, words zero, transform identity.
  void Clear();
};

struct SLWLinePoint {
  float x;
  float y;
};
// A run of pointCount points of linePoints; a non-zero selector draws it in lineColorAlt.
struct SLWLineStrip {
  int32_t pointCount;
  int32_t colorSelector;
};
// An overlay item: a picture (one of the job's render textures; an index outside them draws
// none) at a screen position, with an optional label.
struct SLWOverlayItem {
  int32_t textureIndex;
  float position[3];
  int32_t bHasText;
  lwos::RECT textRect;
  char16_t text[72];
  uint32_t textColor;
};
static_assert(sizeof(SLWOverlayItem) == 184);
using SLWSpriteItem = SLWOverlayItem;

// The settings part of a job (CopySettings copies it; the buffers stay the destination's).
struct SLWRenderJobSettings {
  int32_t tKind;
  int32_t tPrevKind;
  int32_t tMode;
  int32_t tSubMode;
  int32_t flags;
  SLWColorFactors colorFactors;
  int32_t passParams[4];
  float finalScale[4];  // param0 of the dispatcher
  int32_t param1[4];
  float extAdjust0;
  float maskParam;
  int32_t param2Rest[2];
  int32_t param3[4];
  float param4[4];  // with finalScale .. param3: the view records of the dome pass
  SLWVertexBuffer vertexBuffer;
  SLWVertexBuffer indexBuffer;
  SLWVertexBufferDesc vbDesc;
  int32_t quadParams[6];
  SLWModelMesh* modelMesh;  // not owned
  int32_t lineAntialias;
  float lineWidth;
  uint32_t lineColor;
  uint32_t lineColorAlt;
  int32_t bPartCull;
  // The tilted plane: viewing distance, tilt angle in degrees and height offset, and the matrix
  // SetTiltMatrix makes of them (row-vector convention, rows one after the other).
  float tiltDistance;
  float tiltAngle;
  float tiltHeight;
  float tiltMatrix[16];
  int32_t bTiltMatrixSet;
  // The matrix the camera-matrix pass (kind 27) applies to the screen positions, when set.
  int32_t bCamMatrix;
  float camMatrix[16];
};

struct SLWRenderJob : SLWRenderJobSettings {
  // The five arrays.
  SLWArray<SLWLinePoint> linePoints;
  SLWArray<SLWLineStrip> lineStrips;
  SLWArray<SLWSpriteItem> spriteItems;
  std::deque<SLWRenderTexture> textures;
  SLWArray<SLWGeometryPart> items;

  SLWRenderJob() : SLWRenderJobSettings{} {}
  ~SLWRenderJob() { Clear(this); }
  SLWRenderJob(const SLWRenderJob&) = delete;
  SLWRenderJob& operator=(const SLWRenderJob&) = delete;

  // Counts of the arrays 0 and the settings zeroed (nothing released).
  static void Init(SLWRenderJob* job);
  // Both buffers released, every render texture and geometry part cleared, counts 0, settings
  // zeroed.
  static void Clear(SLWRenderJob* job);
  // The settings of src into dst, keeping dst's buffers. 0 for a null dst (or src), else 1.
  static int CopySettings(SLWRenderJob* dst, const SLWRenderJob* src);
  // src (the built-in defaults for null) into the job's colour factors.
  static void SetColorFactors(const SLWColorFactors* src, SLWRenderJob* job);
  static void ResetColorFactors(SLWRenderJob* job) { SetColorFactors(nullptr, job); }
  // The job's tilt matrix for the point (x, y, z) from its distance, angle and height; marks
  // it as set. 1; 0 for a null job.
  static int SetTiltMatrix(SLWRenderJob* job, float x, float y, float z);
  // 1 when the job can be drawn by its kind, else 0.
  static int IsDrawable(const SLWRenderJob* job);
  // 0 for the kinds that draw through a correction or filter program with their own texture
  // set (4, 5, 12, 13, 16, 26, 27), 1 for the others.
  static int IsPlainKind(const SLWRenderJob* job);

  // The fixed texture slots of the passes: null unless the job holds enough textures.
  static SLWRenderTexture* ContentTexture(SLWRenderJob* job);
  static SLWRenderTexture* MapTexture(SLWRenderJob* job);
  static SLWRenderTexture* SecondMapTexture(SLWRenderJob* job);
  static SLWRenderTexture* AuxTextureA(SLWRenderJob* job);
  static SLWRenderTexture* AuxTextureB(SLWRenderJob* job);
  static SLWRenderTexture* LastTexture(SLWRenderJob* job);
  static SLWRenderTexture* MaskTexture(SLWRenderJob* job);
  static SLWRenderTexture* GammaTexture(SLWRenderJob* job);

  // The render texture in slot i; null outside the job's textures.
  SLWRenderTexture* Texture(int32_t i);
  int32_t TextureCount() const { return static_cast<int32_t>(textures.size()); }
  // Appends an empty render texture and gives it.
  SLWRenderTexture* AddTexture() { return &textures.emplace_back(); }
};

// Three channel levels (0..2, above 1 the channel at full strength with the others lowered) as
// an opaque colour word; null gives opaque black.
uint32_t LevelsToColor(const float* levels);

// Writes the colour word after the position of every vertex of a 28-byte (position, colour,
// texture) or 16-byte (position, colour) buffer. 1; 0 for another stride or a missing buffer.
int SetVertexColours(SLWVertexBuffer* vb, uint32_t colour, const SLWVertexBufferDesc* vbDesc);

// Lends from's record (its textures included) to into for one pass; ForgetLentTexture empties
// into again without releasing what it borrowed.
void LendTexture(SLWRenderTexture* into, const SLWRenderTexture* from);
void ForgetLentTexture(SLWRenderTexture* rt);

// Draws job into targetTexture, a render texture the caller keeps: a temporary kind-2 target job
// borrows it for the pass (RenderJobIntoTarget's results).
int RenderJobIntoTexture(SLWRenderTexture* targetTexture, SLWShaderSet* set, SLWRenderJob* job,
                         const float* projection);

// Begins drawing into the first render texture of job when job is of kind 2 and holds one:
// SLWShaderSet::BeginRenderToTexture with the depth buffer of depthFormat (0 none), cleared to
// clearColor when bClear is set, with matrix and the optional viewport. That begin's result;
// 0 for another kind or a job without textures.
int BeginRenderJobTarget(SLWRenderJob* job, uint32_t clearColor, SLWShaderSet* set, int32_t bClear,
                         const float* matrix, int32_t depthFormat,
                         const SLWViewport* viewport = nullptr);

// Draws a drawable job into slot 0 of target (a kind-2 job): the target cleared to opaque black,
// projection installed, the job drawn by the dispatcher, whose result is returned; state 5
// afterwards. 0 when the set is busy, the job not drawable, the target not kind 2 or without a
// texture; -1 when the bracket fails before the draw.
int RenderJobIntoTarget(SLWRenderJob* target, SLWShaderSet* set, SLWRenderJob* job,
                        const float* projection);

}  // namespace lw
