#include "core/output/display/lent_device_scope.h"

#include "core/output/display/dx_display_agent.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/gl_device.h"
#include "platform/gfx/headless_context.h"

namespace LWRunTimeEnvironement {

bool SLWLentDeviceScope::LentDeviceGone(CLWIA_DxDisplay* output) {
  if (output == nullptr || output->bOwnWindow != 0) return false;
  const lw::SLWDxRenderContext* context = output->Context();
  return context != nullptr && context->bOwnDevice == 0 && !context->DeviceLive();
}

lw::SLWGlDevice* SLWLentDeviceScope::LentDevice(CLWIA_DxDisplay* output) {
  if (output == nullptr || output->bOwnWindow != 0 || LentDeviceGone(output)) return nullptr;
  lw::SLWDxRenderContext* context = output->Context();
  return context != nullptr && context->bOwnDevice == 0 ? context->pDevice : nullptr;
}

void SLWLentDeviceScope::StandIn() {
  standIn_ = lwos::gfx::HeadlessContext::Create();
  if (standIn_ != nullptr && !standIn_->MakeCurrent()) standIn_.reset();
}

SLWLentDeviceScope::SLWLentDeviceScope(CLWIA_DxDisplay* output) : output_(output) {
  if (LentDeviceGone(output_)) {
    StandIn();
    return;
  }
  lw::SLWGlDevice* lent = LentDevice(output_);
  if (lent == nullptr) return;
  // The host may destroy its device at any moment: the check and the take are one step.
  if (!lw::SLWGlDevice::TakeIfLive(lent, output_->Context()->lentSerial)) {
    StandIn();
    return;
  }
  taken_ = lent;
  // A device whose window is gone cannot be made current.
  if (!taken_->IsCurrent()) StandIn();
}

SLWLentDeviceScope::~SLWLentDeviceScope() {
  if (standIn_ != nullptr) {
    standIn_->Release();
    standIn_.reset();
  }
  if (taken_ != nullptr) {
    taken_->Give();
    return;
  }
  // Made inside the scope: current here since its creation, given back now.
  if (lw::SLWGlDevice* made = LentDevice(output_); made != nullptr) made->Release();
}

}  // namespace LWRunTimeEnvironement
