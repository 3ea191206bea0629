/*
 * Reports the vendor interface as absent and frees malloc blocks through their variable, nulling
 * it so that a repeated call does nothing.
 */
#include "core/runtime/display/display_driver_glue.h"

#include <cstdlib>

namespace lw {

int IsNvApiAvailable() {
  return 0;
}

void FreeAndClear(void** variable) {
  if (variable == nullptr || *variable == nullptr) return;
  std::free(*variable);
  *variable = nullptr;
}

}  // namespace lw
