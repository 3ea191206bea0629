#pragma once
// The end of this core's part in a network run, as the hidden window's process mirror shows it:
// a controller's run (a calibration or a presentation across cores) presents here through a
// network presenter it starts, and stops it when it lets the core go, also after a failed run;
// a lost link has the receiver stop it. The memory the run's later phases freed (the results
// read, the compounds built, the set saved) can then go back to the system at once.
#include <cstdint>

#include "core/agents/data_sets/mirror_records.h"
#include "core/runtime/base/list.h"

namespace lw {

// Whether the end of a process of endedKind (the low word of its end message), with the mirror
// already without it, ends this core's part in a network run: a network presenter ended, no other
// is left, and no session of this core (a calibration or a treatment) still works, which would
// only take the pages back at once. A stop whose requester asked for its report tells of the end
// twice, when it is asked for and when the agent is gone: the second release, after the
// presenter's own memory was freed too, finds little left.
bool EndsNetworkPart(const SLWList<LWRunTimeEnvironement::SLWRemoteTaskNode>& mirror,
                     int32_t endedKind);

}  // namespace lw
