#pragma once
// The render textures of the display output and their descriptions: how a texture was (or is
// to be) created and sampled, the image-format to device-format maps, and the small operations on
// render textures (adopting a texture, copying contents, quad vertex buffers, sub-rectangle
// arithmetic and the two lookup textures).
#include <cstdint>

#include "core/output/render/device_texture.h"
#include "core/runtime/display/display_helpers.h"

namespace lw {

class SLWDxRenderContext;

inline constexpr int32_t kTexImageNone = 47;

struct SLWTextureDesc {
  int32_t bValid;
  int32_t tImage;       // image pixel format (0..46, 47 none)
  int32_t vendorClass;  // 0 NVIDIA, 1 AMD/ATI, 2 Intel, 4 any other
  int32_t pool;
  uint32_t usage;
  int32_t qChannels;
  int32_t qBits;
  int32_t bYUV;
  uint32_t borderColor;  // ARGB
  int32_t filter;        // 1 point, 2 linear
  int32_t tKind;         // creation kind 0..5

  // A description for a pixel format (tImageSwitch picks the row of the format table, normally
  // tImage). borderRGBA: four floats or null. 1; 0 for an unsupported format.
  static int Describe(int32_t kind, SLWTextureDesc* desc, int32_t tImage, int32_t vendorClass,
                      int32_t bPointFilter, const float* borderRGBA, int32_t tImageSwitch);
  // All zero, then no format, vendor class 4, pool 1 and linear filtering.
  void Reset();
  void CopyFrom(const SLWTextureDesc& source) { *this = source; }
};
static_assert(sizeof(SLWTextureDesc) == 44);

struct SLWRenderTexture {
  SLWDeviceTexture* texture;  // owned reference
  SLWDeviceTexture* surface;  // optional upload companion, owned
  void* wrappedMemory;        // caller's memory a system-memory texture was made over; not owned
  int32_t tImage;
  int32_t tConvert;  // companion kind: 0 none, 1 surface, 3 staging texture, 5 converted texture
  int32_t tImageSurface;
  SLWTextureDesc desc;
  int32_t bPixelCoords;  // texture coordinates in pixels instead of 0..scale
  int32_t bHalfTexel;
  float contentWidth;
  float contentHeight;
  float scaleU;
  float scaleV;
  float subRect[4];      // left, top, right, bottom in 0..1 of the content
  float uvTransform[4];  // offset u, v, factor u, v
  float uvInset[4];
  float halfTexelU;
  float halfTexelV;
  int32_t userWord1;
  int32_t userWord2;

  SLWRenderTexture() : texture(nullptr), surface(nullptr) { Clear(); }
  ~SLWRenderTexture() { Clear(); }
  SLWRenderTexture(const SLWRenderTexture&) = delete;
  SLWRenderTexture& operator=(const SLWRenderTexture&) = delete;

  // Releases both textures; every field zero, formats 47, subRect and uvTransform 0, 0, 1, 1.
  void Clear();
  // The texture transform back to its defaults: sub-rectangle and uvTransform 0, 0, 1, 1, the
  // inset and both user words 0.
  void ResetTextureTransform();

  // Takes an existing texture into an empty record (the record then owns the reference given).
  // 0 when the record holds one, an argument is null, the size is 0 or the format has no image
  // format; -1 when the level cannot be described.
  static int Adopt(SLWRenderTexture* rt, int32_t vendorClass, SLWDeviceTexture* texture);
  // Copies the used content of src into dst: 1 copied, -1 a read or write failed or a default-pool
  // render target was to be copied into anything but system memory, 0 bad arguments.
  static int CopyContents(SLWRenderTexture* dst, SLWDxRenderContext* context,
                          const SLWRenderTexture* src);
};

// Image pixel format <-> Direct3D format: 1, or 0 with D3DFMT_UNKNOWN / 47 for none.
int ImageFormatToD3D(int32_t tImage, int32_t* d3dFormat);
int D3DToImageFormat(int32_t d3dFormat, int32_t* tImage);

// Words per row = ceil(width * bytes per pixel / 4), height passed on; 0 (both 0) for a width or
// height not above 0 or a format without a pixel size.
int RowWordsForFormat(int32_t* outHeight, int32_t tImage, int32_t width, int32_t* outWords,
                      int32_t height);

// A vertex buffer of the output: a GL buffer object of the current context.
struct SLWVertexBuffer {
  uint32_t glName = 0;
  void Release();
  // A new buffer object of the current context holding the bytes (static draw); the context's
  // array-buffer binding is kept. false without a current context or on a GL error.
  bool Upload(const void* data, size_t size);
};
// Counts the vertex buffers released in the process, so that state remembered about a buffer
// name is known to be stale once the name may have been given to another buffer.
uint32_t VertexBufferGeneration();

// The texture-coordinate part of a render texture that a quad's coordinates come from.
struct SLWQuadTexCoords {
  int32_t bPixelCoords;
  int32_t bHalfTexel;
  float contentWidth;
  float contentHeight;
  float scaleU;
  float scaleV;
};
inline SLWQuadTexCoords QuadTexCoordsOf(const SLWRenderTexture& rt) {
  return {rt.bPixelCoords, rt.bHalfTexel, rt.contentWidth, rt.contentHeight, rt.scaleU, rt.scaleV};
}

// Whether a job of kind that draws content over the output takes the half texel in its own
// texture coordinates. The draws put pixel centres on whole numbers, so an output pixel meets its
// content texel's centre only half a texel further: the plain textured draws (kinds 2, 3, 14,
// 16) read their coordinates as they are and need it there (without it a content pixel reaches
// the output as a 2 x 2 block); the programs that place the content themselves add the content
// texture's half texel (ComputeContentPlacement) and must not get a second one. 1 or 0.
int32_t ContentQuadHalfTexel(int32_t kind);
// The texture coordinates of content drawn by a job of kind over the whole width x height
// output, with the half texel where the kind's draw needs it.
inline SLWQuadTexCoords ContentQuadTexCoords(int32_t kind, int32_t width, int32_t height) {
  return {
      0,   ContentQuadHalfTexel(kind), static_cast<float>(width), static_cast<float>(height), 1.0f,
      1.0f};
}

// The full-output strip top-left, top-right, bottom-left, bottom-right (position and a
// three-component texture coordinate, 24 bytes a vertex). 1; 0 (buffer released, description
// cleared) on failure.
int BuildQuadVertexBuffer(SLWVertexBuffer* vb, SLWVertexBufferDesc* vbDesc,
                          const SLWQuadTexCoords* block);
// The same strip with position and colour 0x00FFFFFF (16 bytes a vertex).
int BuildColourQuadVertexBuffer(SLWVertexBufferDesc* vbDesc, SLWVertexBuffer* vb);
// The 24-byte vertices BuildQuadVertexBuffer writes, for callers and tests that need them.
void QuadVertices(const SLWQuadTexCoords* block, float out[4][6]);

// Letter- or pillar-boxes content of aspect aspectA into aspectB, then insets by margin.
int FitSubRect(SLWRenderTexture* rt, float aspectA, float aspectB, float margin);
// Scales the sub-rectangle, re-centred on centre (x, y) when given, else keeping left and top.
int ScaleSubRect(SLWRenderTexture* rt, const float* centre, float factor);
// Rectangles as left, top, right, bottom. Intersects src with clip (null: none); rel is the
// part's place inside src as fractions, or whole cells when both cell counts are positive (out
// then follows the cells). 1 for a non-empty part; 0 with rel and out cleared otherwise.
int ClipRect(const float* src, const float* clip, float* rel, float* out, int32_t cellsX,
             int32_t cellsY);
// The union of two sub-rectangles, clipped; outPixels at the larger pixel density of the two,
// limited to limits (width, height) when given. 1 for a non-empty result; 0, all zero, otherwise.
int UnionViewRect(const SLWRenderTexture* a, const float* clip, float* out, int32_t* outPixels,
                  const SLWRenderTexture* b, const int32_t* limits);

// 0 when the texture record already has the image format tImage and the description's pool,
// usage and creation kind; else 1. A texture is reused only for 0.
int TextureDescDiffers(const SLWRenderTexture* rt, const SLWTextureDesc* desc, int32_t tImage);

// A screen-space quad: a buffer of four pretransformed vertices (x, y, z, rhw, u, v; 24 bytes)
// and the rectangle and mode last written.
struct SLWScreenQuad {
  SLWVertexBuffer vb;
  int32_t mode = -1;
  float left = 0, top = 0, right = 0, bottom = 0;
};
// 0 unless all four values are positive and the quad has a buffer; 1 when values and mode are
// those stored. Otherwise stores them; mode 0 writes the corners (left - 0.5, top - 0.5, right,
// bottom: the rasteriser's half-pixel rule) into the strip and gives 1, any other mode writes
// nothing and gives 0 (as does a buffer that cannot be mapped).
int UpdateScreenQuad(int32_t mode, SLWScreenQuad* quad, float left, float top, float right,
                     float bottom);

// Lookup textures: cubic filter weights (float RGBA, content width n + 1) and a gamma curve
// (float single channel, at least 256 texels). 1; -1 when the texture cannot be written; 0 for a
// wrong record.
int FillCubicWeights(SLWRenderTexture* rt, float B, float C);
int FillGammaCurve(SLWRenderTexture* rt, float gamma);

// Where the shaders find the used part of rt: position (sub-rectangle left and top, then the
// texture offset: inset + transform offset + half a texel) and dim (texture extent per unit of
// the sub-rectangle in x and y, scaled by the transform factors, then the sub-rectangle's width
// and height), so that t = (p - position.xy) * dim.xy + position.zw. 0 for a null pointer.
int ComputeContentPlacement(const SLWRenderTexture* rt, float dim[4], float position[4]);

}  // namespace lw
