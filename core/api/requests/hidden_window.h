#pragma once
// The core's hidden network window as the core interface sees it: the root scheduler posts its
// agent notifications there. The window belongs to the network services, a higher layer; they
// install an access here when they start and remove it when they stop. Without one, there is no
// hidden window and nothing is posted.
#include "platform/os/types.h"

namespace lw {

class HiddenWindowAccess {
 public:
  virtual ~HiddenWindowAccess() = default;
  // The window handle, read under the network services' own lock; null when there is none.
  virtual lwos::HWND GetWindow() = 0;
};

// Installs (or, with null, removes) the access; returns the previous one.
HiddenWindowAccess* SetHiddenWindowAccess(HiddenWindowAccess* access);
// The current hidden window; null without access or window.
lwos::HWND CurrentHiddenWindow();

}  // namespace lw
