#include "core/runtime/capture/camera_ctrl_param.h"

#include <cstring>

namespace lw {

void SLWCameraCtrlParam::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  targetId = -1;
  formatIndex = -1;
}

}  // namespace lw
