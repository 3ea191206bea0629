#include "core/runtime/records/script_progress.h"

#include <cstring>

namespace lw {

void SLWSWS_ScriptProgress::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  iStep = -1;
  timeout = 0xFFFFFFFFu;
}

}  // namespace lw
