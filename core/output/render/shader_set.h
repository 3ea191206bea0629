#pragma once
// The output's shader set: the programs compiled at run time (GLSL linked per slot, each
// constant's uniform location as its handle, -1 the null handle), what the last build made, the
// render-to-texture state, the framebuffer that stands in for the render-to-surface object with
// the description it was made for, the saved depth-test and projection state, and the projection
// of the vertex programs.
#include <cstdint>

#include "core/output/render/gl_device.h"
#include "core/output/render/render_texture.h"

namespace lw {

inline constexpr int32_t kTargetIdle = 5;
inline constexpr int32_t kTargetDrawing = 4;

struct SLWSurfaceDesc {
  int32_t format;
  int32_t width;
  int32_t height;
};

struct SLWViewport {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  float minZ;
  float maxZ;
};

// The program slots of the set, filled when the programs are compiled (empty until then).
enum SLWShaderSlot : int32_t {
  kShaderTransformVS,
  kShaderCamBlendMask,
  kShaderCamBlendMaskCC,
  kShaderCamBlendMaskCCAlt,
  kShaderWarpBlendMask,
  kShaderWarpBlendMaskCC,
  kShaderCoordPassThrough,
  kShaderFisheyeViews,
  kShaderTranslateMap,
  kShaderLensDistortionVS,
  kShaderLensDistortionMap,
  kShaderCoordTexVS,
  kShaderCoordToColor,
  kShaderGammaContent,
  kShaderCanvasWarp,
  kShaderCanvasLookup,
  kShaderPureGammaCurve,
  kShaderCamToCanvasMap,
  kShaderBaseDeltaMap,
  kShaderSmoothBorderPass,
  kShaderBicubicCam,
  kShaderCamMatrix,
  kShaderAugmentOverlay,
  kShaderMeshLookup,  // made on demand by the warped image: content at a mesh's coordinates
  kShaderMeshCopy,    // the same without a colour adjustment
  kShaderSlotCount
};

struct SLWOverlaySprite;
struct SLWOverlayLine;
struct SLWOverlayFont;
class SLWDxRenderContext;

inline constexpr int32_t kShaderHandles = 18;
// The feature bits a build accepts, the vertex-program bits and the correction group's bit.
inline constexpr uint32_t kShaderAcceptedBits = 0x7F0BEu;
inline constexpr uint32_t kShaderVertexBits = 0x7FFFCu;

// The four words of the set that the output's render-capability record reports.
struct SLWRenderCaps {
  int32_t correctionLevel;
  int32_t bGammaContent;
  int32_t capsWordA;
  int32_t capsWordB;
};

// A GL sampler object made for one set of sampler states.
struct SLWSamplerState {
  uint32_t name;
  int32_t filter;
  int32_t address;
  uint32_t borderColor;
};
inline constexpr int32_t kSamplerStates = 16;

struct SLWShaderSet {
  uint32_t compileFlags = 0;
  uint32_t builtMask = 0;        // the feature bits the last build made (and accepted)
  int32_t correctionLevel = 0;   // 2 with all five correction programs
  int32_t capsWordA = 0;         // 16 after a build; only reported
  int32_t capsWordB = 0;         // 4 after a build; only reported
  int32_t targetState = 0;       // 0 initially, 4 while drawing into a texture, 5 afterwards
  int32_t bGammaContent = 0;     // 1 with GammaContent
  uint32_t renderToSurface = 0;  // framebuffer object
  uint32_t rtsDepthBuffer = 0;   // renderbuffer of rtsDepthFormat, 0 without
  SLWSurfaceDesc rtsDesc = {};
  uint32_t savedZEnable = 0;
  int32_t rtsDepthFormat = 0;
  SLWDeviceTexture* targetSurface = nullptr;  // one reference while drawing
  float savedProjection[16] = {};
  float projection[16] = {};  // of the vertex programs, transposed
  float savedVsProjection[16] = {};
  int32_t bVertexShaders = 0;          // the programs take the projection, not the device
  SLWGlDevice* device = nullptr;       // not owned
  uint32_t borderColor = 0xFF000000u;  // default colour packed ARGB, the sampler border colour
  float defaultColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t programs[kShaderSlotCount] = {};  // GL programs, 0 for an empty slot
  // Per slot the uniform location of each constant in the program's order (-1: none), and of
  // the vertex stage's matProj, viewport and flip.
  int32_t handles[kShaderSlotCount][kShaderHandles] = {};
  int32_t stageUniforms[kShaderSlotCount][3] = {};
  SLWSamplerState samplers[kSamplerStates] = {};
  int32_t samplerCount = 0;
  uint32_t declPosTex = 0;  // vertex arrays of the render context, not owned
  uint32_t declPosColTex = 0;
  uint32_t fixedProgram = 0;      // the program that stands in for the fixed-function draws
  int32_t fixedUniforms[8] = {};  // uniform locations of fixedProgram
  // The values last given to fixedProgram's uniforms, so that a draw sets only what changed.
  struct FixedValues {
    float viewport[2];
    float projection[16];
    int32_t flipY;
    int32_t colorOp;
    int32_t pretransformed;
    int32_t worldIdentity;
  } fixedValues = {};
  bool fixedValuesKnown = false;
  // Per vertex array (declPosTex, declPosColTex, fixedVertexArray) the buffer, format and stride
  // its attributes were last pointed at.
  struct LayoutState {
    uint32_t array;
    uint32_t buffer;
    uint32_t fvf;
    uint32_t stride;
    uint32_t generation;  // of the vertex buffers (a deleted name may come back as another)
  } layouts[3] = {};
  uint32_t fixedVertexArray = 0;  // the vertex array of every other vertex format
  uint32_t streamBuffer = 0;      // vertices drawn from memory (meshes, overlay)
  uint32_t streamIndexBuffer = 0;
  int32_t stageColorOp = 0;            // stage 0: 0 no texture, 1 the texture's colour, 2 modulated
  SLWOverlaySprite* sprite = nullptr;  // overlay objects of the render context, not owned
  SLWOverlayLine* line = nullptr;
  SLWOverlayFont* font = nullptr;
  SLWOverlayFont* fontLarge = nullptr;

  bool HasProgram(SLWShaderSlot slot) const { return programs[slot] != 0; }
  // The handle of constant i of slot's program; -1 without the program or the constant.
  int32_t Handle(SLWShaderSlot slot, int32_t i) const {
    return programs[slot] != 0 && i >= 0 && i < kShaderHandles ? handles[slot][i] : -1;
  }

  // (Re)builds the programs the render context's feature mask asks for, with the default colour
  // from bgColor (four floats, null: opaque black). 1 when no counted compilation failed, else
  // 0; 0 at once, changing nothing, while a drawing into a texture runs (states 1..4).
  int Build(SLWDxRenderContext* context, const float* bgColor);
  // Compiles the slot's program into its empty slot: 1 when it exists afterwards, 0 on failure
  // (the slot stays empty). The simple programs return 1 at once for a filled slot.
  int CompileProgram(SLWShaderSlot slot);
  // Releases the slot's program and clears its handles (TransformVS also clears the projections).
  void ReleaseProgram(SLWShaderSlot slot);
  // The correction level, the gamma flag and the two capability words into caps (null: nothing).
  void PublishCaps(SLWRenderCaps* caps) const;
  // Sets the vertex layout of the vertex format fvf for the bound vertex buffer of the stride.
  static void SetVertexLayout(SLWShaderSet* set, uint32_t fvf, uint32_t stride);
  // Releases the framebuffer, every program and the set's own buffers; the set is cleared.
  static void ReleaseAll(SLWShaderSet* set);
  // The slots of the two programs the GPU image jobs make on demand.
  static void ReleaseCoordTexVS(SLWShaderSet* set);
  static void ReleaseCoordToColor(SLWShaderSet* set);
  // Hands the set's projection (as stored) to the "matProj" matrix of the coordinate-texture
  // vertex program. 1 done; 0 without that program or when it has no such matrix.
  static int SetCoordTexProjection(SLWShaderSet* set);

  // Zeroes the set (nothing released) with the default colour opaque black.
  void Clear() { *this = SLWShaderSet{}; }
  // Each component clamped to 0..1 into defaultColor and packed into borderColor (each x 255,
  // truncated); null gives opaque black.
  void SetDefaultColor(const float* rgba);

  // Stores m transposed as the vertex programs' projection, keeping the previous one.
  void SetProjection(const float* m);
  // Makes sure the framebuffer (with a depth buffer of depthFormat, 0 none) fits desc. 1, or -1.
  int EnsureRenderToSurface(const SLWSurfaceDesc& desc, int32_t depthFormat);

  // Draws the following passes into rt. 0 while busy (states 1..4) or without a texture that
  // can be drawn into; 1 begun; -1 on a failure (state 5 again, everything restored).
  static int BeginRenderToTexture(int32_t depthFormat, SLWShaderSet* set, SLWRenderTexture* rt,
                                  int32_t bClear, const float* projection,
                                  const SLWViewport* viewport, uint32_t clearColor);
  // Ends the drawing (only in states 1..4, else 0), restores depth test and, with bRestore, the
  // projection; copies the result into dstSurface when given (a render target only into system
  // memory of its size; otherwise rows of the destination's pitch, -1 when that pitch exceeds the
  // rendered one). State 5; 1 or -1.
  static int EndRenderToTexture(SLWShaderSet* set, SLWDeviceTexture* dstSurface, int32_t bRestore,
                                int32_t bRestoreProjection);
  // The saved vertex-program projection back: 1 with vertex programs, else 0.
  static int RestoreShaderMatrix(SLWShaderSet* set);
  // Releases the framebuffer unless a drawing is in progress (0 then, and when there is none).
  static int ReleaseRenderToSurface(SLWShaderSet* set);
};

}  // namespace lw
