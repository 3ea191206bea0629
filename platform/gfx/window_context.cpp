/*
 * Gives an X11 window an OpenGL 3.3 core context through EGL and can add a presenter, a second
 * context that shares its objects and draws to the same surface. Create takes a count on the
 * connection's EGL display, picks a config for the window's visual, makes context and surface, and
 * attaches the result to the window. Each context and presenter holds one such count, and the last
 * release terminates the display. Teardown runs from the destructor or from WindowDestroying and
 * clears the surface, so a second run does nothing.
 */
#include "platform/gfx/window_context.h"

#include "platform/gfx/driver_modules.h"

#include <X11/Xlib.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace lwos::gfx {
namespace {

// One EGL display per X connection, shared by the contexts on it and terminated with the last of
// them: a connection closes with its thread's last window, and an EGL display must not outlive
// the connection it was made on.
struct EglDisplays {
  struct Entry {
    EGLDisplay display = EGL_NO_DISPLAY;
    // Contexts and presenters that hold the display; at 0 it is terminated and the entry erased.
    int users = 0;
  };
  // Held across eglInitialize and eglTerminate as well as the map access, so one thread cannot
  // start a display while another is ending it.
  std::mutex lock;
  std::map<Display*, Entry> byConnection;
};

EglDisplays& Displays() {
  static EglDisplays* displays = new EglDisplays;  // outlives every thread's clean-up
  return *displays;
}

// eglGetError also resets the thread's error, so this must run right after the failed step, before
// any clean-up call to EGL.
std::string EglErrorText(const char* step) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s failed (EGL error 0x%04X)", step,
                static_cast<unsigned>(eglGetError()));
  return buffer;
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Each success must be paired with one ReleaseDisplay; a failure takes no count.
EGLDisplay AcquireDisplay(Display* x, std::string* error) {
  EglDisplays& all = Displays();
  std::lock_guard<std::mutex> hold(all.lock);
  EglDisplays::Entry& entry = all.byConnection[x];
  if (entry.users == 0) {
    // The core eglGetPlatformDisplay must not be used under libepoxy: only the EXT form works.
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, x, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
      SetError(error, EglErrorText("the EGL display of the X connection"));
      // The lookup above created the entry; it is removed so that the map keeps only connections
      // in use.
      all.byConnection.erase(x);
      return EGL_NO_DISPLAY;
    }
    entry.display = display;
    KeepDriversLoaded();
  }
  ++entry.users;
  return entry.display;
}

void ReleaseDisplay(Display* x) {
  EglDisplays& all = Displays();
  std::lock_guard<std::mutex> hold(all.lock);
  auto it = all.byConnection.find(x);
  // The count drops inside this condition: from 2 to 1 the function returns here, from 1 to 0 it
  // goes on to terminate.
  if (it == all.byConnection.end() || --it->second.users > 0) return;
  eglTerminate(it->second.display);
  all.byConnection.erase(it);
}

// An RGB8 OpenGL window config that renders in the visual; one that keeps the back buffer over
// a swap where there is one.
bool ChooseWindowConfig(EGLDisplay display, VisualID visual, EGLConfig* out, bool* preservable) {
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT,
                               EGL_SURFACE_TYPE,
                               EGL_WINDOW_BIT,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_NONE};
  // Room for 256 configs; eglChooseConfig returns no more than that, and count is the number it
  // wrote.
  EGLConfig configs[256];
  EGLint count = 0;
  if (eglChooseConfig(display, attributes, configs, 256, &count) != EGL_TRUE) return false;
  bool found = false;
  for (EGLint i = 0; i < count; ++i) {
    EGLint id = 0;
    EGLint surfaceType = 0;
    eglGetConfigAttrib(display, configs[i], EGL_NATIVE_VISUAL_ID, &id);
    eglGetConfigAttrib(display, configs[i], EGL_SURFACE_TYPE, &surfaceType);
    if (static_cast<VisualID>(id) != visual) continue;
    const bool keeps = (surfaceType & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) != 0;
    // The first match is taken and gives way only to the first one that preserves. With matches
    // keeping no, yes, yes, the second is chosen. *preservable is read only after a match has set
    // it.
    if (!found || (keeps && !*preservable)) {
      *out = configs[i];
      *preservable = keeps;
      found = true;
    }
  }
  return found;
}

// The GL state a read-back changes, put back afterwards.
struct ReadState {
  GLint readFramebuffer = 0;
  GLint readBuffer = GL_BACK;
  GLint packBuffer = 0;
  GLint alignment = 4;
  GLint rowLength = 0;
  GLint skipRows = 0;
  GLint skipPixels = 0;

  void Save() {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    // GL_READ_BUFFER belongs to the bound read framebuffer, so the window's framebuffer is bound
    // before the query. It stays bound for the read that follows.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);  // the window framebuffer's own
  }
  void Restore() const {
    // Comes first, while the window's framebuffer is still bound; after the next line it would
    // change the caller's framebuffer instead.
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
  }
};

}  // namespace

std::unique_ptr<WindowContext> WindowContext::Create(HWND window, std::string* error) {
  Display* x = GetX11Display(window);
  const ::Window xWindow = GetX11Window(window);
  if (!x || !xWindow) {
    SetError(error, "not a native X11 window");
    return nullptr;
  }
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x, xWindow, &attributes)) {
    SetError(error, "the X window's attributes cannot be read");
    return nullptr;
  }
  // The surface's config has to match the visual the window was created with, so the visual is
  // looked up before any config is chosen.
  const VisualID visual = XVisualIDFromVisual(attributes.visual);
  EGLDisplay display = AcquireDisplay(x, error);
  if (display == EGL_NO_DISPLAY) return nullptr;

  EGLConfig config = nullptr;
  bool preservable = false;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  // Names the EGL call that failed. It stays null when no config matched, as that message is set
  // directly and has no EGL error code.
  const char* step = nullptr;
  if (!ChooseWindowConfig(display, visual, &config, &preservable)) {
    SetError(error, "no RGB8 OpenGL window config renders in the window's visual");
  } else if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    step = "eglBindAPI(EGL_OPENGL_API)";
  } else {
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
      step = "eglCreateContext (OpenGL 3.3 core)";
    } else {
      ::Window native = xWindow;
      surface = eglCreatePlatformWindowSurfaceEXT(display, config, &native, nullptr);
      if (surface == EGL_NO_SURFACE) step = "eglCreatePlatformWindowSurfaceEXT";
    }
  }
  // Every failure above ends without a surface, so this one branch undoes them all. The error text
  // is made before the clean-up calls can replace the EGL error.
  if (surface == EGL_NO_SURFACE) {
    if (step) SetError(error, EglErrorText(step));
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    ReleaseDisplay(x);
    return nullptr;
  }
  bool preserved = false;
  if (preservable &&
      eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) == EGL_TRUE) {
    // The value is read back, so preserved tells what the surface does and not merely that the
    // request was accepted.
    EGLint behaviour = 0;
    eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour);
    preserved = behaviour == EGL_BUFFER_PRESERVED;
  }
  std::unique_ptr<WindowContext> made(
      new WindowContext(window, x, display, config, context, surface, preserved));
  if (!AttachToX11Window(window, made.get())) {
    SetError(error, "the window has a context already");
    // This object never got attached, so only its EGL side has to be undone.
    made->Teardown();
    return nullptr;
  }
  return made;
}

WindowContext::~WindowContext() {
  if (lost()) return;
  // Detached first, so that the window no longer refers to this object while its EGL handles are
  // being destroyed.
  DetachFromX11Window(window_, this);
  Teardown();
}

void WindowContext::Teardown() {
  if (surface_ == EGL_NO_SURFACE) return;
  // GL deletes from whichever context is current, so the vertex array is deleted only when that is
  // this one; otherwise it goes with its context. Release is needed because EGL puts off
  // destroying a context that is still current.
  if (IsCurrent()) {
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    Release();
  }
  eglDestroySurface(display_, surface_);
  eglDestroyContext(display_, context_);
  surface_ = EGL_NO_SURFACE;
  context_ = EGL_NO_CONTEXT;
  vertexArray_ = 0;
  // After the surface and context are destroyed, since this may terminate the display they live
  // on. display_ is cleared last for the same reason.
  ReleaseDisplay(x_);
  display_ = EGL_NO_DISPLAY;
}

// With a lock set, waits until the thread using the context lets go of it. The lock is recursive,
// so a thread that holds it already can destroy the window without blocking itself.
void WindowContext::WindowDestroying() {
  if (useLock_ == nullptr) {
    Teardown();
    return;
  }
  std::lock_guard<std::recursive_mutex> inUse(*useLock_);
  Teardown();
}

bool WindowContext::MakeCurrent() {
  if (lost() || eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return false;
  if (eglMakeCurrent(display_, surface_, surface_, context_) != EGL_TRUE) return false;
  // A core profile context cannot draw without a vertex array bound, so one is made at the first
  // use and bound each time.
  if (vertexArray_ == 0) glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  return true;
}

// A surface can be current on one thread at a time, so this leaves it free for a WindowPresenter
// on another thread. There is no window framebuffer in this state; drawing has to go to
// framebuffer objects.
bool WindowContext::MakeCurrentWithoutSurface() {
  if (lost() || eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return false;
  if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) return false;
  if (vertexArray_ == 0) glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  return true;
}

std::unique_ptr<WindowPresenter> WindowContext::CreatePresenter(std::string* error) {
  if (lost()) {
    SetError(error, "the window is gone");
    return nullptr;
  }
  // The presenter takes a count of its own, so the EGL display stays initialised until both it and
  // this context have released it.
  if (AcquireDisplay(x_, error) == EGL_NO_DISPLAY) return nullptr;
  eglBindAPI(EGL_OPENGL_API);
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               3,
                               EGL_CONTEXT_MINOR_VERSION,
                               3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  // Passing context_ shares textures and buffers. Framebuffer objects and vertex arrays are not
  // shared and must be made again in the presenter's context.
  const EGLContext shared = eglCreateContext(display_, config_, context_, attributes);
  if (shared == EGL_NO_CONTEXT) {
    SetError(error, EglErrorText("eglCreateContext (shared)"));
    ReleaseDisplay(x_);
    return nullptr;
  }
  // The surface is only lent: the presenter's destructor destroys its context and leaves the
  // surface to WindowContext.
  return std::unique_ptr<WindowPresenter>(new WindowPresenter(x_, display_, shared, surface_));
}

WindowPresenter::~WindowPresenter() {
  eglBindAPI(EGL_OPENGL_API);
  // Looks at the calling thread only; a context current on another thread is destroyed by EGL once
  // that thread lets it go.
  if (eglGetCurrentContext() == context_) {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display_, context_);
  ReleaseDisplay(x_);
}

// Binds no vertex array, unlike WindowContext::MakeCurrent, so code that draws here must bring its
// own.
bool WindowPresenter::MakeCurrent() {
  return eglBindAPI(EGL_OPENGL_API) == EGL_TRUE &&
         eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

bool WindowPresenter::Release() {
  eglBindAPI(EGL_OPENGL_API);
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

bool WindowPresenter::SwapBuffers() {
  // Call after MakeCurrent on the same thread: EGL swaps a surface that is bound to the calling
  // thread's context.
  return eglSwapBuffers(display_, surface_) == EGL_TRUE;
}

int32_t WindowPresenter::width() const {
  // Asked anew on each call, so it follows a resized window; it stays 0 when the query fails.
  EGLint w = 0;
  eglQuerySurface(display_, surface_, EGL_WIDTH, &w);
  return w;
}

int32_t WindowPresenter::height() const {
  EGLint h = 0;
  eglQuerySurface(display_, surface_, EGL_HEIGHT, &h);
  return h;
}

bool WindowContext::Release() {
  if (lost()) return false;
  eglBindAPI(EGL_OPENGL_API);
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

bool WindowContext::IsCurrent() const {
  // Without this check a context already torn down would count as current on a thread that has
  // none, as both sides would be EGL_NO_CONTEXT.
  if (context_ == EGL_NO_CONTEXT) return false;
  eglBindAPI(EGL_OPENGL_API);
  return eglGetCurrentContext() == context_;
}

bool WindowContext::SwapBuffers() {
  return !lost() && eglSwapBuffers(display_, surface_) == EGL_TRUE;
}

// Reads through this window's context even when another one is current, then gives the thread its
// former context back. The three outputs are written only on success.
bool WindowContext::ReadBackBuffer(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  if (lost() || !pixels || !width || !height) return false;
  // Saved because the bound API is per-thread state that the caller may rely on; it is put back at
  // the end.
  const EGLenum api = eglQueryAPI();
  eglBindAPI(EGL_OPENGL_API);
  const EGLDisplay previousDisplay = eglGetCurrentDisplay();
  const EGLContext previousContext = eglGetCurrentContext();
  const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
  const EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
  const bool switched = previousContext != context_;
  bool done = false;
  if (!switched || eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE) {
    EGLint w = 0;
    EGLint h = 0;
    eglQuerySurface(display_, surface_, EGL_WIDTH, &w);
    eglQuerySurface(display_, surface_, EGL_HEIGHT, &h);
    if (w > 0 && h > 0) {
      // Clears old errors so that the check after the read is about the read; the limit of 16 ends
      // the loop even if errors keep coming.
      for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
      }
      ReadState state;
      state.Save();
      glReadBuffer(GL_BACK);
      // With no pack buffer bound, the pointer given to glReadPixels is a memory address.
      glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      glPixelStorei(GL_PACK_SKIP_ROWS, 0);
      glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
      const size_t rowPixels = static_cast<size_t>(w);
      std::vector<uint32_t> bottomUp(rowPixels * static_cast<size_t>(h));
      // BGRA bytes read as a little-endian word give 0xAARRGGBB, the layout the mask below
      // expects.
      glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bottomUp.data());
      done = glGetError() == GL_NO_ERROR;
      state.Restore();
      if (done) {
        // GL keeps the bottom row first; the client area starts with the top row.
        pixels->resize(bottomUp.size());
        for (EGLint row = 0; row < h; ++row) {
          // With h = 3, rows 0, 1, 2 are taken from GL rows 2, 1, 0. The mask clears the alpha
          // byte, so 0xFF112233 is stored as 0x00112233.
          const uint32_t* from = bottomUp.data() + static_cast<size_t>(h - 1 - row) * rowPixels;
          uint32_t* to = pixels->data() + static_cast<size_t>(row) * rowPixels;
          for (size_t column = 0; column < rowPixels; ++column)
            to[column] = from[column] & 0xFFFFFFu;
        }
        *width = w;
        *height = h;
      }
    }
    if (switched) {
      if (previousContext != EGL_NO_CONTEXT) {
        eglMakeCurrent(previousDisplay, previousDraw, previousRead, previousContext);
      } else {
        // The thread had no context before, so it is left without one.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
    }
  }
  eglBindAPI(api);
  return done;
}

bool WindowContext::ReadClientPixels(std::vector<uint32_t>* pixels, int32_t* width,
                                     int32_t* height) {
  return ReadBackBuffer(pixels, width, height);
}

}  // namespace lwos::gfx
