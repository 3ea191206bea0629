/*
 * Finds the device an output has been lent and holds it for the lifetime of a scope object.
 */
#include "core/output/lent_device_scope.h"

#include "core/output/dx_display_agent.h"
#include "core/output/dx_render_context.h"
#include "core/output/gl_device.h"

namespace LWRunTimeEnvironement {

lw::SLWGlDevice* SLWLentDeviceScope::LentDevice(CLWIA_DxDisplay* output) {
  if (output == nullptr || output->bOwnWindow != 0) return nullptr;
  lw::SLWDxRenderContext* context = output->Context();
  return context != nullptr && context->bOwnDevice == 0 ? context->pDevice : nullptr;
}

SLWLentDeviceScope::SLWLentDeviceScope(CLWIA_DxDisplay* output) : output_(output) {
  // The taken device is remembered, so the destructor gives back this very one without asking the
  // output again.
  taken_ = LentDevice(output_);
  if (taken_ != nullptr) taken_->Take();
}

SLWLentDeviceScope::~SLWLentDeviceScope() {
  if (taken_ != nullptr) {
    taken_->Give();
    // Without this return the device would be released a second time below.
    return;
  }
  // Made inside the scope: current here since its creation, given back now.
  if (lw::SLWGlDevice* made = LentDevice(output_); made != nullptr) made->Release();
}

}  // namespace LWRunTimeEnvironement
