#include "platform/os/diagnostics.h"

#include "platform/os/kernel_object.h"

namespace lwos {

uint32_t GetLiveObjectCount() {
  return KernelObject::liveObjects.load(std::memory_order_relaxed);
}

}  // namespace lwos
