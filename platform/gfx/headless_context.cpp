#include "platform/gfx/headless_context.h"

#include "platform/gfx/driver_modules.h"

#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace lwos::gfx {
namespace {

struct DisplayState {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

// The headless display and the contexts that use it. The display is initialised for the first
// context and terminated after the last: the driver's threads (rasteriser pools, the shader
// cache's writer) end with it, and nothing of the driver stays running in a process that no
// longer renders, e.g. after the core was stopped and unloaded.
struct DisplayUsers {
  std::mutex lock;
  EGLDisplay display = EGL_NO_DISPLAY;  // guarded by lock
  int contexts = 0;                     // guarded by lock
};

DisplayUsers& Users() {
  static DisplayUsers users;
  return users;
}

bool HasClientExtension(const char* name) {
  // Client extensions are listed on EGL_NO_DISPLAY; older EGLs answer null there.
  const char* list = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (list == nullptr) return false;
  const size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool startsWord = p == list || p[-1] == ' ';
    const bool endsWord = p[length] == '\0' || p[length] == ' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

// Whether a loaded object is one of Mesa's drivers, which its loader opens at eglInitialize.
bool IsDriverModule(const char* path) {
  return std::strstr(path, "_dri.so") != nullptr || std::strstr(path, "libgallium") != nullptr;
}

}  // namespace

void KeepDriversLoaded() {
  // Each display initialised may have loaded another driver; taking one again changes nothing.
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        if (info->dlpi_name != nullptr && IsDriverModule(info->dlpi_name)) {
          static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
        }
        return 0;
      },
      &drivers);
  // Only loaded objects are taken (no load happens here), never to be unloaded again.
  for (const std::string& path : drivers) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

namespace {

bool Initialise(EGLDisplay display) {
  EGLint major = 0;
  EGLint minor = 0;
  if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) return false;
  KeepDriversLoaded();
  return true;
}

DisplayState OpenHeadlessDisplay() {
  DisplayState state;
  // The core eglGetPlatformDisplay must not be used under libepoxy: only the EXT form works.
  if (!HasClientExtension("EGL_EXT_platform_base")) {
    state.error = "EGL has no EGL_EXT_platform_base";
    return state;
  }
  if (HasClientExtension("EGL_MESA_platform_surfaceless")) {
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (Initialise(display)) {
      state.display = display;
      return state;
    }
  }
  if (HasClientExtension("EGL_EXT_platform_device") &&
      (HasClientExtension("EGL_EXT_device_enumeration") ||
       HasClientExtension("EGL_EXT_device_base"))) {
    constexpr EGLint kMaxDevices = 16;
    EGLDeviceEXT devices[kMaxDevices] = {};
    EGLint count = 0;
    if (eglQueryDevicesEXT(kMaxDevices, devices, &count) == EGL_TRUE) {
      for (EGLint i = 0; i < count; ++i) {
        EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (Initialise(display)) {
          state.display = display;
          return state;
        }
      }
    }
  }
  state.error = "neither the surfaceless nor a device EGL platform could be initialised";
  return state;
}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The display for one more context; EGL_NO_DISPLAY (and *error why) when no headless platform
// works.
EGLDisplay AcquireDisplay(std::string* error) {
  DisplayUsers& users = Users();
  std::lock_guard<std::mutex> hold(users.lock);
  if (users.contexts == 0) {
    const DisplayState state = OpenHeadlessDisplay();
    if (state.display == EGL_NO_DISPLAY) {
      SetError(error, state.error);
      return EGL_NO_DISPLAY;
    }
    users.display = state.display;
  }
  ++users.contexts;
  return users.display;
}

// A context of AcquireDisplay is gone; after the last one the display is terminated.
void ReleaseDisplay() {
  DisplayUsers& users = Users();
  std::lock_guard<std::mutex> hold(users.lock);
  if (users.contexts == 0 || --users.contexts > 0) return;
  eglTerminate(users.display);
  users.display = EGL_NO_DISPLAY;
}

std::string EglErrorText(const char* step) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s failed (EGL error 0x%04X)", step,
                static_cast<unsigned>(eglGetError()));
  return buffer;
}

bool ChooseConfig(EGLDisplay display, EGLint surfaceType, EGLConfig* config) {
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT,
                               EGL_SURFACE_TYPE,
                               surfaceType,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_ALPHA_SIZE,
                               8,
                               EGL_NONE};
  EGLint count = 0;
  return eglChooseConfig(display, attributes, config, 1, &count) == EGL_TRUE && count > 0;
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::Create(const HeadlessContext* share,
                                                         std::string* error) {
  EGLDisplay display = AcquireDisplay(error);
  if (display == EGL_NO_DISPLAY) return nullptr;
  std::unique_ptr<HeadlessContext> made = CreateOn(display, share, error);
  if (!made) ReleaseDisplay();
  return made;
}

std::unique_ptr<HeadlessContext> HeadlessContext::CreateOn(EGLDisplay display,
                                                           const HeadlessContext* share,
                                                           std::string* error) {
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    SetError(error, EglErrorText("eglBindAPI(EGL_OPENGL_API)"));
    return nullptr;
  }
  EGLConfig config = nullptr;
  if (!ChooseConfig(display, EGL_PBUFFER_BIT, &config) && !ChooseConfig(display, 0, &config)) {
    SetError(error, "no RGBA8 OpenGL config on the headless display");
    return nullptr;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(
      display, config, share != nullptr ? share->context_ : EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    SetError(error, EglErrorText("eglCreateContext (OpenGL 3.3 core)"));
    return nullptr;
  }
  EGLSurface fallback = EGL_NO_SURFACE;
  if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context")) {
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    fallback = eglCreatePbufferSurface(display, config, pbufferAttributes);
    if (fallback == EGL_NO_SURFACE) {
      SetError(error, EglErrorText("eglCreatePbufferSurface"));
      eglDestroyContext(display, context);
      return nullptr;
    }
  }
  return std::unique_ptr<HeadlessContext>(new HeadlessContext(display, context, fallback));
}

HeadlessContext::~HeadlessContext() {
  if (IsCurrent()) {
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    Release();
  }
  if (fallbackSurface_ != EGL_NO_SURFACE) eglDestroySurface(display_, fallbackSurface_);
  // Frees everything the context still owns (also its vertex array when it was not current here).
  eglDestroyContext(display_, context_);
  ReleaseDisplay();
}

bool HeadlessContext::MakeCurrent() {
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return false;
  if (eglMakeCurrent(display_, fallbackSurface_, fallbackSurface_, context_) != EGL_TRUE) {
    return false;
  }
  if (vertexArray_ == 0) {
    glGenVertexArrays(1, &vertexArray_);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    if (renderer != nullptr) renderer_ = reinterpret_cast<const char*>(renderer);
  }
  glBindVertexArray(vertexArray_);
  return true;
}

bool HeadlessContext::Release() {
  eglBindAPI(EGL_OPENGL_API);
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

bool HeadlessContext::IsCurrent() const {
  eglBindAPI(EGL_OPENGL_API);
  return eglGetCurrentContext() == context_;
}

}  // namespace lwos::gfx
