#pragma once
// The session progress of the calibration session schedulers. Each session scheduler keeps a
// subscription link to its own session data set and the session start block; its ResetProgress
// and AdvanceProgress move the position of the progress channel through that link with the
// helpers below, under the link's write lock, so that unlocking after a change wakes the other
// subscribers (the GUI relay) and an unchanged position wakes nobody. A session that runs as a
// task of the host program's process interface (origin 3) also mirrors its progress into the
// host's header, whether or not it reports into the data set.
//
// The helpers run on the scheduler's thread and use its default lock time-out and runtime
// object. They have no result: a link that cannot be locked in time simply skips the data-set
// update.
#include <cstdint>
#include <functional>

#include "core/agents/agent_status.h"
#include "core/agents/entity.h"
#include "core/agents/subscription_link.h"
#include "core/runtime/records/session_progress_record.h"

namespace LWRunTimeEnvironement {

// Session option bit 0: progress is reported into the session data set.
inline constexpr int32_t kSessionOptionReportProgress = 0x1;
// Session origin: the session runs as a task of the process interface.
inline constexpr int32_t kSessionOriginProcessInterface = 3;

// How AdvanceProgress treats its limit.
enum class ELWProgressRule : int32_t {
  // The limit caps the new position from above, whatever the sign of the step.
  kCapAlways,
  // A step of 0 does nothing at all. A positive step stops at the limit; for a negative step
  // the limit is a floor.
  kFloorIgnoringZeroStep,
  // A negative limit counts as 0. A positive step stops at the limit; for a step of 0 or less
  // the limit is a floor.
  kFloorFromZero,
};

// The progress operations of one session scheduler class.
struct SLWProgressForm {
  bool bAdvances;        // the class has AdvanceProgress
  ELWProgressRule rule;  // its rule
  bool bMirrors;         // mirrors into the process interface when the origin is 3
};

inline constexpr SLWProgressForm kSingleCalibProgress{true, ELWProgressRule::kCapAlways, false};
inline constexpr SLWProgressForm kMultiCalibProgress{true, ELWProgressRule::kCapAlways, true};
inline constexpr SLWProgressForm kScatterCalibProgress{true, ELWProgressRule::kCapAlways, false};
inline constexpr SLWProgressForm kNetCalibProgress{true, ELWProgressRule::kFloorIgnoringZeroStep,
                                                   true};
inline constexpr SLWProgressForm kRoundCaveCalibProgress{true, ELWProgressRule::kFloorFromZero,
                                                         false};
// The 3D-model treatment only resets its progress.
inline constexpr SLWProgressForm k3DModelTreatingProgress{false, ELWProgressRule::kCapAlways, true};

// The position after a step from current under rule, capped by maximum, for a limit already
// adjusted by the rule (AdvanceSessionProgress does that). Rule B's step 0 is the caller's.
int32_t NextProgressPosition(ELWProgressRule rule, int32_t current, int32_t maximum, int32_t step,
                             int32_t limit);

// Position back to 0 through progressLink when start's option bit 0 is set (nothing written, and
// no subscriber woken, when it is 0 already); then, for a form that mirrors and origin 3, the
// process interface's step 1 and percent 0. scheduler gives the time-out and the runtime object.
void ResetSessionProgress(CLWEntity* scheduler, CLWInterOb* progressLink,
                          const lw::SLWSessionStart& start, const SLWProgressForm& form);
// Position moved by step under the form's rule, never above the record's maximum; then, for a
// form that mirrors and origin 3, the process interface's percent moved by step towards limit.
// Nothing for a form without AdvanceProgress.
void AdvanceSessionProgress(CLWEntity* scheduler, CLWInterOb* progressLink,
                            const lw::SLWSessionStart& start, const SLWProgressForm& form,
                            int32_t step, int32_t limit);

// The one way progress moves through a link, for the schedulers above and the step agents: the
// progress record read under the link's write lock (a link that cannot read leaves it zero),
// next's position written back only when it differs, otherwise the unlock wakes nobody. The
// position the record holds afterwards; -1 (nothing read or written) when the link is missing
// or cannot be locked within timeout.
int32_t UpdateProgressPosition(CLWInterOb* progressLink, uint32_t timeout,
                               const std::function<int32_t(const lw::SLWSessionProgress&)>& next);

}  // namespace LWRunTimeEnvironement
