#pragma once
// An OpenGL 3.3 core context that renders into a native X11 window (platform/gfx/x11_window.h):
// EGL on the X11 platform of the window's X connection, with a double-buffered window surface.
//
// The context is made on the window's owner thread and used there (GL contexts belong to one
// thread at a time; see platform/gfx/headless_context.h for MakeCurrent and Release). It attaches
// itself to the window, so that reading the window's client pixels (ReadWindowClientPixels, and
// with it a window screenshot) reads the GL back buffer instead of asking the X server. The back
// buffer is kept over a swap where EGL can (EGL_BUFFER_PRESERVED): between frames it then holds
// the frame last shown, while a frame is drawn the frame so far. When the window is destroyed
// first, the context lets go of it and is lost: MakeCurrent fails from then on.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <epoxy/egl.h>

#include "platform/gfx/x11_window.h"
#include "platform/os/types.h"

struct _XDisplay;

namespace lwos::gfx {

// A second context that shares a window context's objects and shows frames on the window's
// surface from another thread (an output's present thread). While it has the surface, the window
// context renders without one (WindowContext::MakeCurrentWithoutSurface).
class WindowPresenter {
 public:
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;
  ~WindowPresenter();
  // On the presenting thread: the surface and this context current. False when refused.
  bool MakeCurrent();
  bool Release();
  // Shows the back buffer (this context current).
  bool SwapBuffers();
  int32_t width() const;
  int32_t height() const;

 private:
  friend class WindowContext;
  WindowPresenter(_XDisplay* x, EGLDisplay display, EGLContext context, EGLSurface surface)
      : x_(x), display_(display), context_(context), surface_(surface) {}
  _XDisplay* x_;
  EGLDisplay display_;
  EGLContext context_;
  EGLSurface surface_;
};

class WindowContext : private X11WindowAttachment {
 public:
  // For a native window whose visual an RGB8 OpenGL config renders in (the screen's default
  // visual does under Mesa). Null on failure, also for a window that has a context already;
  // error then says which step failed.
  static std::unique_ptr<WindowContext> Create(HWND window, std::string* error = nullptr);

  WindowContext(const WindowContext&) = delete;
  WindowContext& operator=(const WindowContext&) = delete;
  // On the owner thread; released first when current here.
  ~WindowContext() override;

  // Makes the context current on the calling thread with the window's surface and binds its
  // vertex array object. False when EGL refuses or the window is gone.
  bool MakeCurrent();
  bool Release();
  bool IsCurrent() const;
  // Shows the back buffer (the context must be current). False on failure or when lost.
  bool SwapBuffers();
  // Current on the calling thread without the window's surface (it is then free for a
  // presenter); the vertex array object bound. False when EGL refuses or the window is gone.
  bool MakeCurrentWithoutSurface();
  // A presenter sharing this context's objects; it must go before this context. Null on failure.
  std::unique_ptr<WindowPresenter> CreatePresenter(std::string* error = nullptr);

  // The back buffer, top-down, one 32-bit pixel per element (blue in the low byte, the high byte
  // 0), as big as the surface. Makes the context current for the read when it is not (and puts
  // back what was current); false when that is refused (another thread has the context) or the
  // window is gone. Leaves the GL read state as it was.
  bool ReadBackBuffer(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);

  // The lock under which another thread uses this context (a device lent to it takes the lock
  // for each piece of work): the window's end waits for it before the context goes.
  void SetUseLock(std::recursive_mutex* lock) { useLock_ = lock; }

  HWND window() const { return window_; }
  bool lost() const { return surface_ == EGL_NO_SURFACE; }
  // True when the back buffer survives a swap.
  bool preservesBackBuffer() const { return preserved_; }
  EGLDisplay display() const { return display_; }
  EGLContext context() const { return context_; }

 private:
  WindowContext(HWND window, _XDisplay* x, EGLDisplay display, EGLConfig config, EGLContext context,
                EGLSurface surface, bool preserved)
      : window_(window),
        x_(x),
        display_(display),
        config_(config),
        context_(context),
        surface_(surface),
        preserved_(preserved) {}

  bool ReadClientPixels(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) override;
  void WindowDestroying() override;
  // Destroys the surface and the context and lets go of the EGL display.
  void Teardown();

  HWND window_;
  _XDisplay* x_;
  EGLDisplay display_;
  EGLConfig config_;
  EGLContext context_;
  EGLSurface surface_;
  bool preserved_;
  unsigned int vertexArray_ = 0;
  std::recursive_mutex* useLock_ = nullptr;
};

}  // namespace lwos::gfx
