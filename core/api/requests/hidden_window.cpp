#include "core/api/requests/hidden_window.h"

#include <atomic>

namespace lw {

namespace {
std::atomic<HiddenWindowAccess*> gAccess{nullptr};
}

HiddenWindowAccess* SetHiddenWindowAccess(HiddenWindowAccess* access) {
  return gAccess.exchange(access);
}

lwos::HWND CurrentHiddenWindow() {
  HiddenWindowAccess* access = gAccess.load();
  return access != nullptr ? access->GetWindow() : nullptr;
}

}  // namespace lw
