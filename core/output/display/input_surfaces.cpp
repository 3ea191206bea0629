// Input-image surfaces as device textures of the host's lent SLWGlDevice, and the lent devices
// by the handles hosts name them by.
#include "core/output/display/input_surfaces.h"

#include "core/api/exports/input_images.h"
#include "core/api/requests/direct_renderer.h"
#include "core/output/render/device_texture.h"
#include "core/output/render/gl_device.h"

namespace lw {
namespace {

// GL calls act on the context current on the calling thread, so it is made current before the
// texture is created, once the device and format are accepted. Null when there is no device, no GL
// format for the number or no current context.
void* Create(void* device, int32_t width, int32_t height, int32_t format) {
  auto* gl = static_cast<SLWGlDevice*>(device);
  if (gl == nullptr || FindGlFormat(format) == nullptr || !gl->MakeCurrent()) return nullptr;
  return SLWDeviceTexture::Create(width, height, format, kPoolDefault, kUsageDynamic);
}

// The checks run left to right, so the texture is written only with both pointers set and the
// context current.
bool Write(void* device, void* surface, const void* rows, int32_t pitch, int32_t width,
           int32_t height) {
  auto* gl = static_cast<SLWGlDevice*>(device);
  auto* texture = static_cast<SLWDeviceTexture*>(surface);
  return gl != nullptr && texture != nullptr && gl->MakeCurrent() &&
         texture->WriteRegion(rows, pitch, width, height);
}

void Release(void* device, void* surface) {
  auto* gl = static_cast<SLWGlDevice*>(device);
  if (surface == nullptr || gl == nullptr || !gl->MakeCurrent()) return;
  static_cast<SLWDeviceTexture*>(surface)->Release();
}

// Static storage keeps the address handed to SetInputSurfaceOps valid for the program's whole run.
constexpr SLWInputSurfaceOps kOps{&Create, &Write, &Release};

void* LentDevice(uint32_t handle) {
  return SLWGlDevice::FromHandle(handle);
}

}  // namespace

void InstallInputSurfaceOps() {
  SetInputSurfaceOps(&kOps);
  LWRunTimeEnvironement::SetLentDeviceLookup(&LentDevice);
}

}  // namespace lw
