/*
 * Brings up, resets and tears down the GL device one output renders through, and fills the records
 * and flags that describe it. Create borrows a lent device or makes its own from param, fills the
 * presentation, capability and adapter records, then starts the optional workers, converter and
 * present thread. When the device or the display mode cannot be had it goes through Release, which
 * leaves the context ready for another Create. bCreated gates ApplyRenderStates, SetProjection and
 * SupportsTextureFormat, so it is set before Create calls them. ResetDevice, ClearAndBeginScene
 * and Release make the device current before their GL calls, while ApplyRenderStates relies on its
 * caller for that.
 */
#include "core/output/render/dx_render_context.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/output/render/gl_present_device.h"
#include "core/runtime/base/d3d_matrix.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/display/randr_displays.h"
#include "platform/os/messages.h"
#include "platform/os/utf_text.h"
#include "platform/os/window_input.h"

namespace lw {
namespace {

constexpr int32_t kOffscreenDefaultWidth = 640;
constexpr int32_t kOffscreenDefaultHeight = 480;
constexpr uint32_t kAllFeatures = 0x7FFFF;
// The top bit is set, so the value is negative as an int32_t; callers compare it with 0 for
// success.
constexpr int32_t kDeviceNotReady = static_cast<int32_t>(0x88760827u);

// The current mode of the monitor that holds the window's centre, as the X server reports it.
bool MonitorModeOfWindow(lwos::HWND window, SLWDisplayMode* out) {
  lwos::RECT r{};
  if (!lwos::GetWindowRect(window, &r)) return false;
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  lwos::display::RandrDisplays displays;
  if (!displays.Open()) return false;
  for (const lwos::display::DisplayDevice& d : displays.Snapshot().devices) {
    // Right and bottom are exclusive, so a centre on a shared edge belongs to one monitor: with
    // monitors at 0..1920 and 1920..3840, a window from 1900 to 1940 has its centre at 1920 and
    // takes the second.
    if (!d.attached || cx < d.bounds.left || cx >= d.bounds.right || cy < d.bounds.top ||
        cy >= d.bounds.bottom || d.Width() <= 0 || d.Height() <= 0) {
      continue;
    }
    const uint32_t hz = d.currentMode.RefreshHz();
    *out = {static_cast<uint32_t>(d.Width()), static_cast<uint32_t>(d.Height()), hz != 0 ? hz : 60u,
            kD3DFmtX8R8G8B8};
    return true;
  }
  return false;
}

// Tries the monitor first, then the client area. A window with an empty client area fails here
// instead of falling back to the offscreen size, and Create then reports kErrAdapterUnreadable.
bool DefaultDisplayMode(lwos::HWND window, const void*, int32_t offscreenWidth,
                        int32_t offscreenHeight, SLWDisplayMode* out) {
  int32_t w = offscreenWidth, h = offscreenHeight;
  if (window != nullptr && MonitorModeOfWindow(window, out)) return true;
  if (window != nullptr) {
    lwos::RECT r{};
    if (!lwos::GetClientRect(window, &r)) return false;
    w = r.right - r.left;
    h = r.bottom - r.top;
  }
  if (w <= 0 || h <= 0) return false;
  *out = {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 60, kD3DFmtX8R8G8B8};
  return true;
}

// Shared by all contexts and never null, because SetDisplayModeSource turns null into the default;
// Create therefore calls it without a check.
DisplayModeSource CurrentModeSource = DefaultDisplayMode;

// Clearing the whole field first and copying at most 511 bytes keeps the text terminated: a
// 600-byte text is cut to its first 511, and no bytes of an earlier text remain behind a shorter
// one.
void CopyText(char (&field)[512], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

void StoreError(int* err, int value) {
  if (err != nullptr) *err = value;
}

// Position at 0 and a three-component texture coordinate at 12 (24 bytes), or position, a
// colour word at 12 and the texture coordinate at 16 (28 bytes).
uint32_t MakeVertexLayout(bool withColour) {
  GLuint array = 0;
  glGenVertexArrays(1, &array);
  if (array == 0) return 0;
  // The binding found here is put back at the end, so making a layout does not disturb a caller's
  // vertex array. Only the attribute switches are recorded in the new array; no pointers or
  // strides are set.
  GLint previous = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
  glBindVertexArray(array);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  if (withColour) glEnableVertexAttribArray(2);
  glBindVertexArray(static_cast<GLuint>(previous));
  return array;
}

// The text font of a font description: its face, the height in pixels (a negative height is
// the characters' own), weight and slant.
lwos::gfx::OverlayFontDesc TextFontOf(const SLWLogFont& font) {
  lwos::gfx::OverlayFontDesc desc;
  const std::u16string_view face(font.lfFaceName,
                                 std::char_traits<char16_t>::length(font.lfFaceName));
  // An empty face leaves the family that OverlayFontDesc starts with; a longer one is limited to
  // 32 UTF-16 units.
  if (!face.empty()) desc.family = lwos::Utf16ToUtf8(face.substr(0, 32));
  // The sign is dropped, so -12 and 12 both give 12 pixels, and 0 becomes 16. A weight of 0 or
  // below likewise becomes 400.
  desc.pixelHeight = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  if (desc.pixelHeight == 0) desc.pixelHeight = 16;
  desc.weight = font.lfWeight > 0 ? font.lfWeight : 400;
  desc.italic = font.lfItalic != 0;
  return desc;
}

}  // namespace

SLWOverlayFont::SLWOverlayFont(const SLWLogFont& font) : desc(font), text(TextFontOf(font)) {}

// Takes effect at the next Create; a context that already exists keeps the displayMode it has
// read.
void SetDisplayModeSource(DisplayModeSource source) {
  CurrentModeSource = source != nullptr ? source : DefaultDisplayMode;
}

SLWDxRenderContext::SLWDxRenderContext() {
  param.Reset();
  texFmtFloat16.Reset();
  texFmtFloat32.Reset();
}

SLWDxRenderContext::~SLWDxRenderContext() {
  Release();
}

int SLWDxRenderContext::Create(lwos::HWND window, const void* monitor, int32_t externalKind,
                               SLWGlDevice* externalDevice, int* err) {
  // Release clears presentParams but leaves param alone. The tests for a zero back buffer size
  // further down depend on the first, and creating again with the same settings depends on the
  // second.
  if (pDevice != nullptr || bCreated != 0) Release();
  const int32_t offscreenW = param.outputWidth > 0 ? param.outputWidth : kOffscreenDefaultWidth;
  const int32_t offscreenH = param.outputHeight > 0 ? param.outputHeight : kOffscreenDefaultHeight;
  if (externalDevice != nullptr) {
    // Refused before any member is changed, so there is nothing to release.
    if (externalKind != 0) {
      StoreError(err, kErrWrongDeviceKind);
      return 0;
    }
    pDevice = externalDevice;
    // The serial is kept with the pointer so that DeviceLive can later tell whether the host still
    // has this very device.
    lentSerial = externalDevice->serial();
    bOwnDevice = 0;
    bOwnD3D = 1;
    // The display is asked for after MakeCurrent because EGL reports the display of the current
    // context. A lent device that fails here gives 0, whereas a failure to make an own device
    // gives -1.
    if (!pDevice->MakeCurrent() || (pD3D = eglGetCurrentDisplay()) == EGL_NO_DISPLAY) {
      Release();
      StoreError(err, kErrDeviceNotMade);
      return 0;
    }
    param.adapterOrdinal = AdapterOfWindow(pDevice->window(), this);
    // The lent device's back buffer size stands in as the offscreen size, which the default source
    // uses when the device has no window. The mode that results overwrites outputWidth and
    // outputHeight in param.
    if (!CurrentModeSource(pDevice->window(), nullptr, pDevice->backBufferWidth(),
                           pDevice->backBufferHeight(), &displayMode)) {
      Release();
      StoreError(err, kErrAdapterUnreadable);
      return -1;
    }
    presentParams.backBufferWidth = displayMode.width;
    presentParams.backBufferHeight = displayMode.height;
    param.outputWidth = static_cast<int32_t>(displayMode.width);
    param.outputHeight = static_cast<int32_t>(displayMode.height);
    presentParams.backBufferFormat = displayMode.format;
    presentParams.deviceWindow = pDevice->window();
  } else {
    // A null window is valid and leads to an offscreen device; only a handle that names no window
    // is an error.
    if (window != nullptr && !lwos::IsWindow(window)) {
      Release();
      StoreError(err, kErrNoWindow);
      return -1;
    }
    bOwnD3D = 1;
    param.adapterOrdinal =
        monitor != nullptr ? AdapterOfMonitor(this, monitor) : AdapterOfWindow(window, this);
    if (!CurrentModeSource(window, monitor, offscreenW, offscreenH, &displayMode)) {
      Release();
      StoreError(err, kErrAdapterUnreadable);
      return -1;
    }
    presentParams.swapEffect = 1;
    presentParams.backBufferCount = static_cast<uint32_t>(std::max(param.qBackBuffer, 1));
    presentParams.backBufferFormat = displayMode.format;
    presentParams.deviceWindow = window;
    // Full screen and stereo mode 1 take the whole display mode. Otherwise the back buffer size
    // stays 0 for now, and the made device supplies it below.
    if (param.bFullScreen != 0 || param.stereoMode == 1) {
      presentParams.backBufferWidth = displayMode.width;
      presentParams.backBufferHeight = displayMode.height;
      param.outputWidth = static_cast<int32_t>(displayMode.width);
      param.outputHeight = static_cast<int32_t>(displayMode.height);
      presentParams.windowed = 0;
      presentParams.fullScreenRefreshRateInHz = 60;
    } else {
      presentParams.windowed = 1;
    }
    presentParams.presentationInterval =
        param.bWaitForVSync != 0 ? kPresentIntervalOne : kPresentIntervalImmediate;
    presentParams.flags = param.bExperimental != 0 ? 0x10u : 0u;
    std::string why;
    if (window != nullptr) {
      ownDevice_ = SLWGlDevice::CreateForWindow(window, &why);
    } else {
      // The size is non-zero here only after the full-screen branch above; a windowed request
      // without a window uses param's size or 640 x 480.
      const int32_t w = presentParams.backBufferWidth != 0
                            ? static_cast<int32_t>(presentParams.backBufferWidth)
                            : offscreenW;
      const int32_t h = presentParams.backBufferHeight != 0
                            ? static_cast<int32_t>(presentParams.backBufferHeight)
                            : offscreenH;
      ownDevice_ = SLWGlDevice::CreateOffscreen(w, h, &why);
    }
    bOwnDevice = 1;
    // pDevice is still null at this point, so Release skips its GL deletions and just drops
    // ownDevice_.
    if (ownDevice_ == nullptr || (pD3D = eglGetCurrentDisplay()) == EGL_NO_DISPLAY) {
      Release();
      StoreError(err, kErrDeviceNotMade);
      return -1;
    }
    pDevice = ownDevice_.get();
    // The depth buffer: a format the context accepts, unless one is configured.
    if (param.depthFormat == 0) param.depthFormat = ChooseDepthFormat(this);
    if (param.bAutoDepthStencil != 0 && param.depthFormat != 0) {
      presentParams.enableAutoDepthStencil = 1;
      presentParams.autoDepthStencilFormat = param.depthFormat;
    } else {
      // Without a usable depth format the request is withdrawn in param too, since
      // ClearAndBeginScene reads that flag to decide whether to clear depth and stencil.
      param.bAutoDepthStencil = 0;
    }
    // A windowed device takes the window's client size.
    if (presentParams.backBufferWidth == 0 || presentParams.backBufferHeight == 0) {
      presentParams.backBufferWidth = static_cast<uint32_t>(pDevice->backBufferWidth());
      presentParams.backBufferHeight = static_cast<uint32_t>(pDevice->backBufferHeight());
    }
  }
  // Apart from the largest texture size these are fixed values, not driver answers:
  // bHwVertexProcessing and bNonPow2Textures therefore both come out as 1.
  caps.devCaps = kDevCapsHwTransformAndLight;
  caps.textureCaps = 0;
  caps.maxTextureWidth = caps.maxTextureHeight = pDevice->maxTextureSize();
  bHwVertexProcessing = (caps.devCaps & kDevCapsHwTransformAndLight) != 0 ? 1 : 0;
  CopyText(adapterId.driver, pDevice->vendor());
  CopyText(adapterId.description, pDevice->renderer());
  adapterId.vendorId = VendorIdOfGlVendor(pDevice->vendor().c_str());

  lastDeviceStatus = 0;
  // Must precede the calls below: with bCreated at 0 ApplyRenderStates would return at once,
  // SetProjection would fail and every SupportsTextureFormat query would answer 0.
  bCreated = 1;
  ApplyRenderStates(this, param);
  if (bOwnDevice != 0 && param.bOverlayFonts != 0) {
    pFont = new SLWOverlayFont(param.overlayFont);
    SLWLogFont large = param.overlayFont;
    // A fifteenth of the back buffer height but at least 40: 1080 rows give 72, while 480 rows
    // would give 32 and are raised to 40.
    large.lfHeight =
        std::max<int32_t>(40, static_cast<int32_t>(presentParams.backBufferHeight) / 15);
    pFontLarge = new SLWOverlayFont(large);
  }
  if (bOwnDevice != 0) {
    pSprite = new SLWOverlaySprite{};
    pLine = new SLWOverlayLine{};
  }
  if (!SetProjection(false, nullptr)) {
    Release();
    return -1;
  }
  pDeclPosTex = MakeVertexLayout(false);
  pDeclPosColTex = MakeVertexLayout(true);
  featureMask = kAllFeatures;
  vendorClass = GpuVendorClass(adapterId.vendorId);
  bNonPow2Textures = (caps.textureCaps & kTextureCapsPow2) == 0 ? 1 : 0;
  bTexFloat32 = SupportsTextureFormat(this, kD3DFmtA32B32G32R32F);
  bTexFloat16 = SupportsTextureFormat(this, kD3DFmtA16B16G16R16F);
  bTexX1R5G5B5 = SupportsTextureFormat(this, kD3DFmtX1R5G5B5);
  bTexR5G6B5 = SupportsTextureFormat(this, kD3DFmtR5G6B5);
  // The description is kept only if the format is supported and Describe returns 1; otherwise it
  // is reset, so no half-filled description stays behind. The 16-bit one below follows the same
  // rule.
  if (bTexFloat32 == 0 ||
      SLWTextureDesc::Describe(0, &texFmtFloat32, 6, vendorClass, 0, nullptr, 6) != 1) {
    texFmtFloat32.Reset();
  }
  if (bTexFloat16 == 0 ||
      SLWTextureDesc::Describe(0, &texFmtFloat16, 3, vendorClass, 0, nullptr, 3) != 1) {
    texFmtFloat16.Reset();
  }
  // The companions when configured, each off when it does not start.
  if (bOwnDevice != 0 && param.qTexFillThreads > 0) {
    bFillWorkers =
        StartFillWorkers(pDevice, &fillPool, param.qTexFillThreads, param.tmOutAccessDefault) == 1
            ? 1
            : 0;
  }
  if (param.bUseTexFmtConvertShader != 0 && bOwnDevice != 0) {
    bFormatConverter = formatConverter.Create(pDevice) == 1 ? 1 : 0;
  }
  // Comes last, when the device, its states and its objects are complete. Offscreen and lent
  // devices get no present thread, and a failed start leaves bPresentThread at 0 while Create
  // still succeeds.
  if (bOwnDevice != 0 && window != nullptr && param.qPresentThreadBuffer > 0) StartPresenting();
  StoreError(err, 0);
  return 1;
}

int SLWDxRenderContext::ResetDevice() {
  if (bCreated == 0) return 0;
  // A context that was never created counts as success above, but one whose device cannot be made
  // current reports the not-ready code.
  if (pDevice == nullptr || !pDevice->MakeCurrent()) return kDeviceNotReady;
  ApplyRenderStates(this, param);
  SetProjection(false, nullptr);
  // A reset restarts the present thread (with fresh buffers of the back buffer's size).
  if (bPresentThread != 0) {
    StopPresentThread(&presentQueue);
    pDevice->SetSurfaceElsewhere(false);
    // Cleared before the restart because StartPresenting can return early without writing the
    // flag, which would then still claim a running thread.
    bPresentThread = 0;
    StartPresenting();
  }
  lastDeviceStatus = 0;
  return 0;
}

bool SLWDxRenderContext::SetProjection(bool resetFirst, const SLWDxRenderState* view) {
  if (bCreated == 0) return false;
  if (resetFirst) {
    // Negative sizes are raised to 0 before the cast; -1 would otherwise become 4294967295.
    presentParams.backBufferWidth = static_cast<uint32_t>(std::max(param.outputWidth, 0));
    presentParams.backBufferHeight = static_cast<uint32_t>(std::max(param.outputHeight, 0));
    // ResetDevice calls back with resetFirst false, so the recursion ends after one step and the
    // projection is rebuilt on the way.
    return ResetDevice() == 0;
  }
  const SLWDxRenderState& v = view != nullptr ? *view : param.viewParams;
  // Words are counted from 1, so word(13) reads fWords[12].
  const auto word = [&v](int k) { return v.fWords[k - 1]; };
  if ((param.contentFlags & 1) != 0) {
    // Bit 0 of contentFlags selects perspective from words 21, 22, 18 and 19. The orthographic
    // branch takes its box from words 13 to 16 and its depth range from 18 and 19, and needs each
    // pair to differ because the matrix divides by the differences.
    d3d::ToFloats(d3d::PerspectiveFovLH(word(21), word(22), word(18), word(19)), projection);
  } else if (word(13) != word(14) && word(15) != word(16) && word(18) != word(19)) {
    d3d::ToFloats(d3d::OrthoOffCenterLH(word(13), word(14), word(15), word(16), word(18), word(19)),
                  projection);
  } else {
    // View words that span no box (the zeroed defaults among them) would make every vertex
    // infinite: the content is shown over the whole output instead.
    d3d::ToFloats(d3d::OrthoOffCenterLH(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0), projection);
  }
  // A lent device keeps its host's projection; the matrix is then held only in this context.
  if (bOwnDevice != 0 && pDevice != nullptr)
    std::copy(projection, projection + 16, pDevice->projection);
  return true;
}

void SLWDxRenderContext::StartPresenting() {
  std::shared_ptr<SLWPresentDevice> presenter = MakeGlPresentDevice(pDevice);
  // The window surface is given up before the thread starts, so that the presenter's context can
  // take it. If there is no presenter, the surface cannot be given up or the thread does not
  // start, it is taken back.
  if (presenter == nullptr || !pDevice->SetSurfaceElsewhere(true)) {
    pDevice->SetSurfaceElsewhere(false);
    return;
  }
  bPresentThread =
      StartPresentThread(&presentQueue, this, param.qPresentThreadBuffer, param.qVBlankScanLines,
                         param.qIntervalWindow, param.tmOutAccessDefault, std::move(presenter)) == 1
          ? 1
          : 0;
  if (bPresentThread == 0) pDevice->SetSurfaceElsewhere(false);
}

bool SLWDxRenderContext::DeviceLive() const {
  // A lent pointer cannot be judged by its address alone, as a new device may be allocated where a
  // destroyed one was; the serial settles it. Own devices live as long as ownDevice_, and a null
  // pointer counts as live.
  return bOwnDevice != 0 || pDevice == nullptr || SLWGlDevice::IsLive(pDevice, lentSerial);
}

void SLWDxRenderContext::Release() {
  // Comes before any use of pDevice: a lent device its host destroyed must not be called, not even
  // to make it current.
  if (!DeviceLive()) pDevice = nullptr;
  if (bPresentThread != 0 && pDevice != nullptr && pDevice->MakeCurrent()) {
    // The present thread stops first, since it works with the queue and the surface that are about
    // to go.
    StopPresentThread(&presentQueue);
    pDevice->SetSurfaceElsewhere(false);
  }
  // GL names can be deleted only in their own context, so this block is skipped when the device
  // cannot be made current. ReleaseObjects still runs and frees the CPU side.
  if (pDevice != nullptr && pDevice->MakeCurrent()) {
    if (pDeclPosTex != 0) glDeleteVertexArrays(1, &pDeclPosTex);
    if (pDeclPosColTex != 0) glDeleteVertexArrays(1, &pDeclPosColTex);
    formatConverter.Release();
    keptJobTextures.Clear();
    for (SLWOverlayFont* font : {pFont, pFontLarge}) {
      if (font != nullptr) font->text.Release();
    }
    if (pSprite != nullptr) pSprite->batch.Release();
    if (pLine != nullptr) pLine->batch.Release();
  }
  ReleaseObjects();
}

// Needs no current context and may run on an empty one, as deleting null does nothing. The fill
// pool is reset before ownDevice_ is destroyed because its workers were started on that device.
// param is left as it is.
void SLWDxRenderContext::ReleaseObjects() {
  fillPool.Reset();
  keptJobTextures.Clear();
  delete pLine;
  delete pFont;
  delete pFontLarge;
  delete pSprite;
  pLine = nullptr;
  pFont = pFontLarge = nullptr;
  pSprite = nullptr;
  pDeclPosTex = pDeclPosColTex = 0;
  ownDevice_.reset();
  SLWImage::Reset(&scratchImage);
  pDevice = nullptr;
  pD3D = EGL_NO_DISPLAY;
  bCreated = bOwnDevice = bOwnD3D = 0;
  featureMask = 0;
  bPresentThread = bFillWorkers = bFormatConverter = 0;
  lastDeviceStatus = 0;
  presentParams = {};
  caps = {};
  adapterId = {};
  displayMode = {};
  // 4 is also what GpuVendorClass gives for an unknown vendor id.
  vendorClass = 4;
  bHwVertexProcessing = bNonPow2Textures = 0;
  bTexFloat32 = bTexFloat16 = bTexX1R5G5B5 = bTexR5G6B5 = 0;
  std::fill(projection, projection + 16, 0.0f);
  texFmtFloat16.Reset();
  texFmtFloat32.Reset();
  formatConverter = SLWFormatConverter();
}

int32_t GpuVendorClass(uint32_t vendorId) {
  switch (vendorId) {
    case 0x10DE:
      return 0;
    case 0x1002:
      return 1;
    case 0x8086:
      return 2;
    default:
      return 4;
  }
}

uint32_t VendorIdOfGlVendor(const char* vendor) {
  if (vendor == nullptr) return 0;
  const std::string v(vendor);
  if (v.find("NVIDIA") != std::string::npos) return 0x10DE;
  // The search is case-sensitive for a reason: the common word "Corporation" contains "ati", so
  // ignoring case would give 0x1002 to unrelated vendors.
  if (v.find("ATI") != std::string::npos || v.find("AMD") != std::string::npos) return 0x1002;
  if (v.find("Intel") != std::string::npos) return 0x8086;
  return 0;
}

int32_t AdapterOfMonitor(const SLWDxRenderContext*, const void*) {
  return 0;
}
int32_t AdapterOfWindow(lwos::HWND, const SLWDxRenderContext*) {
  return 0;
}

int SupportsTextureFormat(const SLWDxRenderContext* context, int32_t d3dFormat) {
  if (context == nullptr || context->bCreated == 0 || context->pDevice == nullptr) return 0;
  const SLWGlFormat* f = FindGlFormat(d3dFormat);
  // Answers from the format table without asking the driver. A depth format is in the table but
  // has upload format 0, so it yields 0 here.
  return f != nullptr && f->format != 0 ? 1 : 0;
}

int32_t ChooseDepthFormat(const SLWDxRenderContext* context) {
  // bCreated is not tested because Create calls this before setting it.
  if (context == nullptr || context->pDevice == nullptr) return 0;
  for (int32_t f : {kD3DFmtD32FLockable, kD3DFmtD32, kD3DFmtD24X8, kD3DFmtD16}) {
    if (FindGlFormat(f) != nullptr) return f;
  }
  return 0;
}

void ApplyRenderStates(SLWDxRenderContext* context, const SLWDxDisplayParam& param) {
  if (context == nullptr || context->bCreated == 0 || context->pDevice == nullptr) return;
  SLWGlDevice& device = *context->pDevice;
  // Lighting is stored even when a negative cull mode ends the function on the next line.
  device.lighting = param.bLighting;
  if (param.cullMode < 0) return;
  device.cullMode = param.cullMode;
  if (param.cullMode == 2 || param.cullMode == 3) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Clockwise culling keeps counter-clockwise faces, and the other way round.
    glFrontFace(param.cullMode == 2 ? GL_CCW : GL_CW);
  } else {
    glDisable(GL_CULL_FACE);
  }
}

int ClearAndBeginScene(SLWDxRenderContext* context) {
  if (context == nullptr || context->pDevice == nullptr || !context->pDevice->MakeCurrent()) {
    return 0;
  }
  // Stays in scope until the function returns, so it spans the clear and the error check.
  SLWGlDevice::RenderSerial serial;
  const uint32_t c = context->param.bgColorPacked;
  // The packed colour holds alpha in the top byte, then red, green and blue: 0xFF336699 gives red
  // 51/255 = 0.2, green 0.4, blue 0.6 and alpha 1.
  glClearColor(static_cast<float>((c >> 16) & 0xFF) / 255.0f,
               static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f,
               static_cast<float>((c >> 24) & 0xFF) / 255.0f);
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  if (context->param.bAutoDepthStencil != 0) {
    glClearDepth(1.0);
    glClearStencil(0);
    mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  }
  glClear(mask);
  // GL keeps an error until it is read, so one left by an earlier call also makes this return 0.
  return glGetError() == GL_NO_ERROR ? 1 : 0;
}

int32_t CheckDeviceLost(SLWDxRenderContext* context) {
  if (context == nullptr) return kDeviceNotReady;
  // A lent device its host destroyed is lost for good.
  context->lastDeviceStatus =
      context->pDevice != nullptr && context->DeviceLive() ? 0 : kDeviceNotReady;
  return context->lastDeviceStatus;
}

int ReadBackBufferImage(SLWDxRenderContext* context, SLWImage* image) {
  if (context == nullptr || image == nullptr || context->pDevice == nullptr) return 0;
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (!context->pDevice->ReadBackBuffer(&pixels, &w, &h) || w <= 0 || h <= 0) return 0;
  int32_t tImage = kTexImageNone;
  D3DToImageFormat(kD3DFmtA8R8G8B8, &tImage);
  // An image that already has the right size, format and a plane is reused, so repeated reads of
  // an unchanged output do not allocate again.
  if (image->desc.Width != w || image->desc.Height != h || image->desc.tImage != tImage ||
      SLWImage::GetFirstPlane(image) == nullptr) {
    SLWImageDesc desc;
    if (SLWImageDesc::Set(&desc, nullptr, w, h, tImage, 1, 0, 0, 0) != 1 ||
        SLWImage::Create(image, &desc, 0) != 1) {
      return 0;
    }
  }
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  if (plane == nullptr || plane->data == nullptr) return 0;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  // An image line may be longer than its pixels but not shorter. At a width of 639 a row is 2556
  // bytes; rows are copied one at a time so that any padding after them is stepped over and left
  // untouched.
  if (static_cast<size_t>(image->desc.BytPerLn) < rowBytes) return 0;
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(plane->data + static_cast<size_t>(y) * image->desc.BytPerLn,
                pixels.data() + static_cast<size_t>(y) * w, rowBytes);
  }
  return 1;
}

void CopyCapabilityWords(int32_t* target, const SLWDxRenderContext* context) {
  if (target == nullptr) return;
  if (context == nullptr || context->bCreated == 0) {
    // The target must have room for five words in either case; a released context reports zeros
    // just as a null one does.
    std::fill(target, target + 5, 0);
    return;
  }
  target[0] = context->bNonPow2Textures;
  target[1] = context->bTexFloat32;
  target[2] = context->bTexFloat16;
  target[3] = context->bTexX1R5G5B5;
  target[4] = context->bTexR5G6B5;
}

}  // namespace lw
