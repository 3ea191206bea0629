#pragma once
// The render context of one display output: the device the output renders through (its own, on
// the output window or offscreen, or one a caller lends), what was learnt about the adapter when
// it was made (capabilities, identification, display mode, which texture formats work), the
// overlay text objects, the two vertex layouts and the content projection. Used only on the
// output agent's thread. The present thread (window devices only), the texture-fill workers and
// the format converter are started when the parameters ask for them.
#include <cstdint>
#include <memory>

#include "core/agents/dx_display_param.h"
#include "core/imaging/images/image.h"
#include "core/output/render/format_converter.h"
#include "core/output/render/gl_device.h"
#include "core/output/render/present_queue.h"
#include "core/output/render/render_texture.h"
#include "core/output/render/texture_fill_workers.h"
#include "platform/gfx/overlay_batch.h"
#include "platform/gfx/overlay_text.h"
#include "platform/os/types.h"

namespace lw {

// The presentation parameters in the layout of the device's records.
struct SLWPresentParams {
  uint32_t backBufferWidth;
  uint32_t backBufferHeight;
  int32_t backBufferFormat;
  uint32_t backBufferCount;
  int32_t multiSampleType;
  uint32_t multiSampleQuality;
  int32_t swapEffect;  // 1 discard
  lwos::HWND deviceWindow;
  int32_t windowed;
  int32_t enableAutoDepthStencil;
  int32_t autoDepthStencilFormat;
  uint32_t flags;  // 0x10 video
  uint32_t fullScreenRefreshRateInHz;
  uint32_t presentationInterval;  // 1 one, 0x80000000 immediate
};

inline constexpr uint32_t kPresentIntervalOne = 0x1;
inline constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;
inline constexpr uint32_t kDevCapsHwTransformAndLight = 0x10000;
inline constexpr uint32_t kTextureCapsPow2 = 0x2;
inline constexpr int32_t kErrWrongDeviceKind = 79;
inline constexpr int32_t kErrAdapterUnreadable = 75;
inline constexpr int32_t kErrNoWindow = 5;
inline constexpr int32_t kErrDeviceNotMade = 37;

struct SLWDeviceCaps {
  uint32_t devCaps;
  uint32_t textureCaps;
  int32_t maxTextureWidth;
  int32_t maxTextureHeight;
};

struct SLWAdapterIdentifier {
  char driver[512];
  char description[512];
  uint32_t vendorId;
  uint32_t deviceId;
};

struct SLWDisplayMode {
  uint32_t width;
  uint32_t height;
  uint32_t refreshRate;
  int32_t format;
};

// Where the display mode of the output's monitor comes from: (window, monitor, out) -> true when
// read. The default gives the current mode of the X server's monitor that holds the window's
// centre (its size, refresh, X8R8G8B8), the window's client size at 60 Hz when the server tells
// none, and the offscreen size without a window (the seam of virtual displays).
using DisplayModeSource = bool (*)(lwos::HWND window, const void* monitor, int32_t offscreenWidth,
                                   int32_t offscreenHeight, SLWDisplayMode* out);
void SetDisplayModeSource(DisplayModeSource source);  // null: the default

// An overlay text object: the font description it was made from and its texts' layouts and
// atlas.
struct SLWOverlayFont {
  explicit SLWOverlayFont(const SLWLogFont& font);
  SLWLogFont desc;
  lwos::gfx::OverlayText text;
};
// The sprite and line objects: screen-space batches of quads.
struct SLWOverlaySprite {
  lwos::gfx::OverlayBatch batch;
};
struct SLWOverlayLine {
  lwos::gfx::OverlayBatch batch;
};

// Textures kept from one off-screen image job to the next of the same size and format (the
// warped image's input and its target), so that a job does not pay for making them: a new
// texture of the size of a display costs a software device about as much as the draw itself.
struct SLWKeptJobTextures {
  SLWRenderTexture input;
  SLWRenderTexture target;
  void Clear() {
    input.Clear();
    target.Clear();
  }
};

class SLWDxRenderContext {
 public:
  SLWDxRenderContext();
  ~SLWDxRenderContext();
  SLWDxRenderContext(const SLWDxRenderContext&) = delete;
  SLWDxRenderContext& operator=(const SLWDxRenderContext&) = delete;

  // window: the output window or null (a device rendering offscreen at outputWidth x
  // outputHeight of param, 640 x 480 when those are 0); monitor: where the output appears (one
  // adapter: never searched); externalDevice: a device to borrow (kind 0 only). 1 created,
  // 0 refused, -1 failed (the context then empty); err receives 0 on success.
  int Create(lwos::HWND window, const void* monitor, int32_t externalKind,
             SLWGlDevice* externalDevice, int* err);
  // 0; without a device 0 without effect. A GL device is never lost: the reset re-applies the
  // render states and the projection.
  int ResetDevice();
  // With resetFirst the back buffer takes outputWidth x outputHeight and the device is reset;
  // otherwise the content projection from the view block (null: param.viewParams).
  bool SetProjection(bool resetFirst, const SLWDxRenderState* view);
  // Releases everything and clears the record. The objects of a lent device its host destroyed
  // went with it: they are only forgotten.
  void Release();
  // False when the device is a lent one that its host has destroyed meanwhile (pDevice then
  // names nothing); true for any other.
  bool DeviceLive() const;

  int32_t bCreated = 0;
  int32_t bOwnDevice = 0;
  uint64_t lentSerial = 0;  // the lent device's serial (SLWGlDevice::serial)
  int32_t bOwnD3D = 0;
  uint32_t featureMask = 0;
  EGLDisplay pD3D = EGL_NO_DISPLAY;
  SLWGlDevice* pDevice = nullptr;
  SLWOverlayFont* pFont = nullptr;
  SLWOverlayFont* pFontLarge = nullptr;
  SLWOverlaySprite* pSprite = nullptr;
  SLWOverlayLine* pLine = nullptr;
  int32_t bPresentThread = 0;
  int32_t bFillWorkers = 0;
  int32_t bFormatConverter = 0;
  uint32_t pDeclPosTex = 0;     // vertex array: position, 3-component texture coordinate
  uint32_t pDeclPosColTex = 0;  // vertex array: position, colour word, texture coordinate
  int32_t lastDeviceStatus = 0;
  SLWPresentParams presentParams = {};
  SLWDeviceCaps caps = {};
  SLWAdapterIdentifier adapterId = {};
  SLWDisplayMode displayMode = {};
  int32_t vendorClass = 4;
  int32_t bHwVertexProcessing = 0;
  int32_t bNonPow2Textures = 0;
  int32_t bTexFloat32 = 0;
  int32_t bTexFloat16 = 0;
  int32_t bTexX1R5G5B5 = 0;
  int32_t bTexR5G6B5 = 0;
  SLWImage scratchImage;  // zero-filled image new textures are cleared from
  SLWDxDisplayParam param;
  float projection[16] = {};
  SLWTextureDesc texFmtFloat16 = {};
  SLWTextureDesc texFmtFloat32 = {};
  SLWKeptJobTextures keptJobTextures;
  // Off (bFormatConverter 0) until the unpacking program is made; empty again after Release.
  SLWFormatConverter formatConverter;
  // The texture-fill workers, started when the parameters ask for qTexFillThreads of them.
  SLWFillPool fillPool;
  // The present queue and thread of a window device whose parameters ask for
  // qPresentThreadBuffer buffers: frames are then rendered into its buffers and committed.
  SLWPresentQueue presentQueue;

 private:
  void ReleaseObjects();
  // The present thread on a shared context that takes the window's surface.
  void StartPresenting();
  std::unique_ptr<SLWGlDevice> ownDevice_;
};

// 0x10DE -> 0, 0x1002 -> 1, 0x8086 -> 2, anything else 4.
int32_t GpuVendorClass(uint32_t vendorId);
// The vendor id a GL vendor text stands for (0 for none of the three).
uint32_t VendorIdOfGlVendor(const char* vendor);
// One adapter: always 0.
int32_t AdapterOfMonitor(const SLWDxRenderContext* context, const void* monitor);
int32_t AdapterOfWindow(lwos::HWND window, const SLWDxRenderContext* context);
// 1 when the context is valid and the format can be held as a texture.
int SupportsTextureFormat(const SLWDxRenderContext* context, int32_t d3dFormat);
// The first depth format of D32F_LOCKABLE, D32, D24X8, D16 the context accepts; 0 when none.
int32_t ChooseDepthFormat(const SLWDxRenderContext* context);
// Lighting and cull mode of param (cull mode kept when negative); nothing without a device.
void ApplyRenderStates(SLWDxRenderContext* context, const SLWDxDisplayParam& param);
// Clears the back buffer (and depth with bAutoDepthStencil) to bgColorPacked and begins the
// scene: 1, or 0 without a device.
int ClearAndBeginScene(SLWDxRenderContext* context);
// The cooperative level, also stored in the context: 0 with a device (GL is never lost),
// 0x88760827 without one.
int32_t CheckDeviceLost(SLWDxRenderContext* context);
// The back buffer into image (re-laid-out as 32-bit RGBA, format 1, when its size or format
// differ). 1, or 0 on any failure.
int ReadBackBufferImage(SLWDxRenderContext* context, SLWImage* image);

// The five capability words of the context (non-power-of-two textures, then float32, float16,
// X1R5G5B5 and R5G6B5 textures) into target[0..4]; zeros without a context.
void CopyCapabilityWords(int32_t* target, const SLWDxRenderContext* context);

}  // namespace lw
