#include "platform/gfx/gl_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/window_input.h"

namespace lw {
namespace {

struct LiveDevices {
  std::mutex mutex;
  std::vector<SLWGlDevice*> devices;
  uint64_t made = 0;  // devices made so far: the serial of the next one
};

LiveDevices& Live() {
  static LiveDevices* live = new LiveDevices;  // never destroyed: devices may outlive exit()
  return *live;
}

bool IsListed(const LiveDevices& live, const SLWGlDevice* device, uint64_t serial) {
  // Only a listed device is read: the one asked about may be gone.
  return std::any_of(live.devices.begin(), live.devices.end(),
                     [&](const SLWGlDevice* d) { return d == device && d->serial() == serial; });
}

}  // namespace

// Which device presented last on each display of a display back-end. A display whose output
// window closes shows what lies under the window (on a projector, nothing the outputs drew): a
// device that goes leaves its display dark, unless another device presented there since.
struct SLWGlDevice::DisplayPresenter {
  std::mutex mutex;  // held from the check to the hand-over of a frame
  uint64_t serial = 0;
};

namespace {

using DisplayPresenter = SLWGlDevice::DisplayPresenter;

// The entry of a back-end's display, made at its first device and kept (its address with it).
DisplayPresenter& PresenterOf(const lwos::display::DisplayBackend* backend, uint32_t display) {
  struct Table {
    std::mutex mutex;
    std::map<std::pair<const void*, uint32_t>, std::unique_ptr<DisplayPresenter>> displays;
  };
  static Table* table = new Table;  // never destroyed, like the list of live devices
  std::lock_guard<std::mutex> lock(table->mutex);
  std::unique_ptr<DisplayPresenter>& entry = table->displays[{backend, display}];
  if (entry == nullptr) entry = std::make_unique<DisplayPresenter>();
  return *entry;
}

}  // namespace

SLWGlDevice::SLWGlDevice() {
  LiveDevices& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.devices.push_back(this);
  serial_ = ++live.made;
}

bool SLWGlDevice::IsLive(const SLWGlDevice* device, uint64_t serial) {
  if (device == nullptr) return false;
  LiveDevices& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  return IsListed(live, device, serial);
}

bool SLWGlDevice::TakeIfLive(SLWGlDevice* device, uint64_t serial) {
  if (device == nullptr) return false;
  LiveDevices& live = Live();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(live.mutex);
      if (!IsListed(live, device, serial)) return false;
      // Listed, so its destructor has not begun: once held, the destructor waits for the Give.
      // Never waited for under the list's lock, which the holder may need meanwhile.
      if (device->lendMutex_.try_lock()) break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (device->takenDepth_++ == 0) device->MakeCurrent();
  return true;
}

SLWGlDevice* SLWGlDevice::FromHandle(uint32_t handle) {
  LiveDevices& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  SLWGlDevice* found = nullptr;
  for (SLWGlDevice* device : live.devices) {
    if (device->Handle() != handle) continue;
    if (found != nullptr) return nullptr;  // ambiguous: named by neither
    found = device;
  }
  return found;
}

std::unique_ptr<SLWGlDevice> SLWGlDevice::CreateForWindow(lwos::HWND window, std::string* error) {
  if (auto backend = lwos::display::ActiveDisplayBackend(); backend != nullptr) {
    lwos::RECT r{};
    const uint32_t number = lwos::GetWindowRect(window, &r)
                                ? backend->DeviceAt((r.left + r.right) / 2, (r.top + r.bottom) / 2)
                                : 0;
    const lwos::display::DisplaySnapshot displays = backend->Read();
    if (const lwos::display::DisplayDevice* d = displays.FindDevice(number); d != nullptr) {
      std::unique_ptr<SLWGlDevice> device = CreateOffscreen(d->Width(), d->Height(), error);
      if (device == nullptr) return nullptr;
      device->window_ = window;
      device->backend_ = std::move(backend);
      device->backendDisplay_ = number;
      device->presenter_ = &PresenterOf(device->backend_.get(), number);
      return device;
    }
  }
  std::unique_ptr<SLWGlDevice> device(new SLWGlDevice());
  device->window_ = window;
  device->windowContext_ = lwos::gfx::WindowContext::Create(window, error);
  if (device->windowContext_ == nullptr) return nullptr;
  device->windowContext_->SetUseLock(&device->lendMutex_);
  if (!device->ReadIdentity()) return nullptr;
  return device;
}

std::unique_ptr<SLWGlDevice> SLWGlDevice::CreateOffscreen(int32_t width, int32_t height,
                                                          std::string* error) {
  std::unique_ptr<SLWGlDevice> device(new SLWGlDevice());
  device->headless_ = lwos::gfx::HeadlessContext::Create(nullptr, error);
  if (device->headless_ == nullptr || !device->headless_->MakeCurrent()) return nullptr;
  device->target_ = lwos::gfx::OffscreenTarget::Create(width, height, error);
  if (device->target_ == nullptr || !device->ReadIdentity()) return nullptr;
  return device;
}

SLWGlDevice::~SLWGlDevice() {
  {
    LiveDevices& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.devices.erase(std::remove(live.devices.begin(), live.devices.end(), this),
                       live.devices.end());
  }
  // Unlisted, so no one takes it any more; one who took it before finishes first.
  { std::lock_guard<std::recursive_mutex> taken(lendMutex_); }
  if (backend_ != nullptr && target_ != nullptr) PresentBlackIfLast();
  // The target's GL objects go while its context is current.
  if (headless_ != nullptr && headless_->MakeCurrent()) target_.reset();
  target_.reset();
  headless_.reset();
  windowContext_.reset();
}

void SLWGlDevice::PresentBlackIfLast() {
  std::lock_guard<std::mutex> lock(presenter_->mutex);
  if (presenter_->serial != serial_) return;
  presenter_->serial = 0;
  const int32_t w = target_->width(), h = target_->height();
  const std::vector<uint32_t> black(static_cast<size_t>(w) * h, 0xFF000000u);
  backend_->Present(backendDisplay_, black.data(), w, h);
}

namespace {

std::recursive_mutex& RenderLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Set once a device of the process reads a software rasteriser's name.
std::atomic<bool>& SoftwareRasteriser() {
  static std::atomic<bool> seen{false};
  return seen;
}

bool IsSoftwareRasteriser(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
    if (renderer.find(name) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool SLWGlDevice::ReadIdentity() {
  if (!MakeCurrent()) return false;
  const auto text = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s != nullptr ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  vendor_ = text(GL_VENDOR);
  renderer_ = text(GL_RENDERER);
  if (IsSoftwareRasteriser(renderer_)) SoftwareRasteriser().store(true, std::memory_order_release);
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  maxTextureSize_ = size;
  return true;
}

bool SLWGlDevice::MakeCurrent() {
  bool current = false;
  if (windowContext_ != nullptr && surfaceElsewhere_) {
    current = windowContext_->IsCurrent() || windowContext_->MakeCurrentWithoutSurface();
  } else if (windowContext_ != nullptr) {
    current = windowContext_->IsCurrent() || windowContext_->MakeCurrent();
  } else if (headless_ != nullptr) {
    current = headless_->IsCurrent() || headless_->MakeCurrent();
  }
  if (current) BindBackBuffer();
  return current;
}

bool SLWGlDevice::IsCurrent() const {
  if (windowContext_ != nullptr) return windowContext_->IsCurrent();
  return headless_ != nullptr && headless_->IsCurrent();
}

bool SLWGlDevice::Release() {
  if (windowContext_ != nullptr) return !windowContext_->IsCurrent() || windowContext_->Release();
  if (headless_ != nullptr) return !headless_->IsCurrent() || headless_->Release();
  return false;
}

SLWGlDevice::RenderSerial::RenderSerial() {
  if (!SoftwareRasteriser().load(std::memory_order_acquire)) return;
  RenderLock().lock();
  held_ = true;
}

SLWGlDevice::RenderSerial::~RenderSerial() {
  Unlock();
}

void SLWGlDevice::RenderSerial::Unlock() {
  if (!held_) return;
  held_ = false;
  RenderLock().unlock();
}

void SLWGlDevice::Take() {
  lendMutex_.lock();
  if (takenDepth_++ == 0) MakeCurrent();
}

void SLWGlDevice::Give() {
  if (--takenDepth_ == 0) Release();
  lendMutex_.unlock();
}

void SLWGlDevice::BindBackBuffer() {
  if (target_ != nullptr) {
    target_->Bind();
    drawn_ = true;
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, backBufferWidth(), backBufferHeight());
}

std::unique_ptr<lwos::gfx::WindowPresenter> SLWGlDevice::CreatePresenter(std::string* error) {
  if (windowContext_ == nullptr) return nullptr;
  return windowContext_->CreatePresenter(error);
}

bool SLWGlDevice::SetSurfaceElsewhere(bool elsewhere) {
  surfaceElsewhere_ = elsewhere;
  if (windowContext_ == nullptr) return MakeCurrent();
  const bool current =
      elsewhere ? windowContext_->MakeCurrentWithoutSurface() : windowContext_->MakeCurrent();
  if (current) BindBackBuffer();
  return current;
}

bool SLWGlDevice::Present() {
  RenderSerial serial;
  if (windowContext_ != nullptr) return windowContext_->SwapBuffers();
  if (target_ != nullptr) {
    glFlush();
    // A display back-end takes each newly drawn frame (presenting the same one again is free).
    if (backend_ != nullptr && drawn_) {
      drawn_ = false;
      std::vector<uint32_t> pixels;
      int32_t w = 0, h = 0;
      if (!ReadBackBuffer(&pixels, &w, &h)) return false;
      serial.Unlock();  // the back-end's present is no GL work
      std::lock_guard<std::mutex> lock(presenter_->mutex);
      presenter_->serial = serial_;
      return backend_->Present(backendDisplay_, pixels.data(), w, h);
    }
    return true;
  }
  return false;
}

bool SLWGlDevice::ReadBackBuffer(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  if (pixels == nullptr || width == nullptr || height == nullptr) return false;
  RenderSerial serial;
  if (windowContext_ != nullptr) return windowContext_->ReadBackBuffer(pixels, width, height);
  if (target_ == nullptr) return false;
  std::vector<uint8_t> rgba(target_->byteSize());
  if (!target_->ReadPixels(rgba.data(), rgba.size())) return false;
  const int32_t w = target_->width(), h = target_->height();
  pixels->assign(static_cast<size_t>(w) * h, 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = rgba.data() + static_cast<size_t>(h - 1 - y) * w * 4;  // bottom-up
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + x * 4;
      (*pixels)[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(p[3]) << 24 |
                                                  static_cast<uint32_t>(p[0]) << 16 |
                                                  static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
  }
  *width = w;
  *height = h;
  return true;
}

int32_t SLWGlDevice::backBufferWidth() const {
  if (target_ != nullptr) return target_->width();
  lwos::RECT r{};
  return lwos::GetClientRect(window_, &r) ? r.right - r.left : 0;
}

int32_t SLWGlDevice::backBufferHeight() const {
  if (target_ != nullptr) return target_->height();
  lwos::RECT r{};
  return lwos::GetClientRect(window_, &r) ? r.bottom - r.top : 0;
}

}  // namespace lw
