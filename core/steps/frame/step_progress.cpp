#include "core/steps/frame/step_progress.h"

#include <algorithm>

#include "core/agents/session_progress.h"

namespace LWRunTimeEnvironement {

int32_t AdvanceProgress(CLWEntity* agent, CLWInterOb* progressLink, int32_t delta) {
  if (agent == nullptr) return -1;
  return UpdateProgressPosition(
      progressLink, agent->timeout, [delta](const lw::SLWSessionProgress& record) {
        // Taken wide: the record comes from the session and may hold any words.
        const int64_t moved = int64_t{record.position} + delta;
        const int64_t ceiling = std::max<int64_t>(record.maximum, 0);
        return static_cast<int32_t>(std::clamp<int64_t>(moved, 0, ceiling));
      });
}

}  // namespace LWRunTimeEnvironement
