#pragma once
// An OpenGL 3.3 core context without a window: EGL on the surfaceless platform (or, failing that,
// on the first EGL device), rendering only into framebuffer objects. It is the context of tests,
// CI and virtual displays, and the render context that window contexts will share objects with.
//
// GL contexts belong to one thread at a time: MakeCurrent binds the OpenGL API and the context
// on the calling thread (eglBindAPI is per thread), Release unbinds it again. A core profile
// draws nothing without a bound vertex array object, so MakeCurrent binds one that the context
// owns. GL calls go through libepoxy: include <epoxy/gl.h> before any other GL header.
#include <memory>
#include <string>

#include <epoxy/egl.h>

namespace lwos::gfx {

class HeadlessContext {
 public:
  // Creates a context on the process's headless EGL display, which is initialised for the first
  // context and terminated after the last one is destroyed (the driver's threads end with it; a
  // later context initialises it anew). share: a context whose objects
  // (textures, buffers, programs) the new one shares, or null. Returns null on failure and, when
  // error is given, a text that says which step failed.
  static std::unique_ptr<HeadlessContext> Create(const HeadlessContext* share = nullptr,
                                                 std::string* error = nullptr);

  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;
  // The context must not be current on another thread any more; when it is current on this
  // thread it is released first.
  ~HeadlessContext();

  // Makes the context current on the calling thread (with no surface) and binds its vertex
  // array object. False when EGL refuses, e.g. because another thread has it current.
  bool MakeCurrent();
  // Makes no context current on the calling thread. False when EGL refuses.
  bool Release();
  // True when this context is the calling thread's current context.
  bool IsCurrent() const;

  EGLDisplay display() const { return display_; }
  EGLContext context() const { return context_; }
  // GL_RENDERER of the context (filled at the first MakeCurrent), e.g. to log the driver.
  const std::string& renderer() const { return renderer_; }

 private:
  HeadlessContext(EGLDisplay display, EGLContext context, EGLSurface fallbackSurface)
      : display_(display), context_(context), fallbackSurface_(fallbackSurface) {}
  static std::unique_ptr<HeadlessContext> CreateOn(EGLDisplay display, const HeadlessContext* share,
                                                   std::string* error);

  EGLDisplay display_;
  EGLContext context_;
  EGLSurface fallbackSurface_;  // 1x1 pbuffer when the display cannot go without a surface
  unsigned int vertexArray_ = 0;
  std::string renderer_;
};

}  // namespace lwos::gfx
