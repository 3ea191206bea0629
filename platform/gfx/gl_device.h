#pragma once
// The display output's device on OpenGL 3.3: a window surface on the output's X11 window, or a
// headless context rendering into an offscreen target (the seam through which virtual displays
// get their frames). The render context owns one, or borrows one a caller lends. There is no
// device loss on GL: the cooperative level is always "ready".
//
// It sits in the platform library, of which a process holds one copy, so that a host program
// that loads the core makes the device it lends with the same class, and the core finds it by
// its handle in the one table of live devices. It keeps the core's namespace, under which the
// outputs name it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/display_backend.h"
#include "platform/gfx/headless_context.h"
#include "platform/gfx/offscreen_target.h"
#include "platform/gfx/window_context.h"
#include "platform/os/types.h"

namespace lw {

class SLWGlDevice {
 public:
  // Which device presented last on a display of a display back-end (gl_device.cpp).
  struct DisplayPresenter;
  // A device whose back buffer is the window's surface. Null on failure (error says why). A
  // window on a display of a display back-end (the virtual rig's) gets an offscreen back
  // buffer of that display's size instead, and each presented frame goes to the back-end. When
  // the device goes the display is left black, as a closed window leaves a projector showing
  // nothing the outputs drew, unless another device presented there since.
  static std::unique_ptr<SLWGlDevice> CreateForWindow(lwos::HWND window, std::string* error);
  // A device whose back buffer is an offscreen target of width x height.
  static std::unique_ptr<SLWGlDevice> CreateOffscreen(int32_t width, int32_t height,
                                                      std::string* error);
  ~SLWGlDevice();

  // Makes the device's context current on the calling thread with its back buffer bound for
  // drawing. False when refused.
  bool MakeCurrent();
  // Lets go of the device's context on the calling thread, so that another thread can make it
  // current. False when refused.
  bool Release();
  // A device a host lends to an output is shared by two threads, and its context is current on
  // one at a time: each takes it for a piece of work (waiting while the other has it; the
  // context is then current here) and gives it back afterwards. A host gives it back before it
  // asks the output for anything. Take is re-entrant on one thread; each Take has its Give.
  void Take();
  void Give();
  // Take for a user who holds no share of the device (the output borrowing a host's device):
  // takes it only while it is still the live device of that serial, in one step with that
  // check, and a host that destroys it meanwhile waits for the Give. False when it is gone.
  static bool TakeIfLive(SLWGlDevice* device, uint64_t serial);
  // Whether the device's context is current on the calling thread.
  bool IsCurrent() const;

  // The 32-bit handle by which hosts name a lent device in the core's request records: the low
  // half of its address.
  uint32_t Handle() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }
  // The live device of that handle; null when none, or when two live devices share it.
  static SLWGlDevice* FromHandle(uint32_t handle);
  // A number no other device of the process had or will have: with the address it tells a
  // device from one made later in its place.
  uint64_t serial() const { return serial_; }
  // Whether device (which may have been destroyed) is still the live device of that serial.
  static bool IsLive(const SLWGlDevice* device, uint64_t serial);
  // Binds the back buffer (default framebuffer or the offscreen target) and its viewport.
  void BindBackBuffer();
  // Held by the outputs' draws, uploads and read-backs, which run on threads and contexts of
  // their own. Mesa's software rasteriser is not safe for separate contexts that work at once:
  // a context that maps a resource (an upload, a read-back, some draws) walks every context of
  // its screen under the screen's lock and reads their scenes, while each of those contexts bins
  // into and resets its scenes on its own thread without that lock, and so reads freed memory.
  // Only these calls are serialised, and only once a device of the process runs on a software
  // rasteriser (rasterising is shared by the screen's threads there anyway); hardware drivers
  // keep their contexts apart and draw unhindered. A leaf lock: held across GL calls only, never
  // while waiting for anything else; re-entrant.
  class RenderSerial {
   public:
    RenderSerial();
    ~RenderSerial();
    RenderSerial(const RenderSerial&) = delete;
    RenderSerial& operator=(const RenderSerial&) = delete;
    // Lets go before the end of the scope (nothing when not held).
    void Unlock();

   private:
    bool held_ = false;
  };
  // A window device's presenter for another thread (null offscreen or on failure); while
  // surfaceElsewhere is set the device is made current without its window surface, which the
  // presenter then holds.
  std::unique_ptr<lwos::gfx::WindowPresenter> CreatePresenter(std::string* error);
  // Switches and makes the device current the new way; false when that is refused.
  bool SetSurfaceElsewhere(bool elsewhere);
  bool surfaceElsewhere() const { return surfaceElsewhere_; }
  // Shows the back buffer (a swap on a window; nothing to do offscreen). False on failure.
  bool Present();
  // The back buffer top-down, one ARGB word per pixel (blue in the low byte).
  bool ReadBackBuffer(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);

  int32_t backBufferWidth() const;
  int32_t backBufferHeight() const;
  lwos::HWND window() const { return window_; }
  bool offscreen() const { return target_ != nullptr; }
  // GL_VENDOR and GL_RENDERER of the context.
  const std::string& vendor() const { return vendor_; }
  const std::string& renderer() const { return renderer_; }
  // The largest texture side the context accepts.
  int32_t maxTextureSize() const { return maxTextureSize_; }

  // Fixed-function state kept for the programs that stand in for it.
  float projection[16] = {};
  int32_t lighting = 0;
  int32_t cullMode = 1;  // 1 none, 2 clockwise, 3 counter-clockwise

 private:
  // Every device is listed while it lives, so that a handle finds it.
  SLWGlDevice();
  bool ReadIdentity();
  // A display back-end's display goes black when this device presented on it last.
  void PresentBlackIfLast();

  uint64_t serial_ = 0;
  lwos::HWND window_ = 0;
  // The display back-end and display number that presented frames go to (none: 0).
  std::shared_ptr<lwos::display::DisplayBackend> backend_;
  uint32_t backendDisplay_ = 0;
  // The device that presented last on that display (with a back-end only).
  DisplayPresenter* presenter_ = nullptr;
  bool drawn_ = false;  // the back buffer was bound for drawing since the last hand-over
  std::unique_ptr<lwos::gfx::WindowContext> windowContext_;
  std::unique_ptr<lwos::gfx::HeadlessContext> headless_;
  std::unique_ptr<lwos::gfx::OffscreenTarget> target_;
  std::string vendor_;
  std::string renderer_;
  int32_t maxTextureSize_ = 0;
  bool surfaceElsewhere_ = false;
  std::recursive_mutex lendMutex_;
  int32_t takenDepth_ = 0;  // Takes not yet given back, on the thread that holds lendMutex_
};

}  // namespace lw
