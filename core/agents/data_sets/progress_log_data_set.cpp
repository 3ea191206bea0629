/*
 * Keeps one step tree inside the data set and serves it through a single channel. Reading hands
 * out the address of the tree itself, while writing copies a whole tree in or clears it, for the
 * owner alone.
 */
#include "core/agents/data_sets/progress_log_data_set.h"

#include "core/agents/data_sets/data_set_catalogue.h"

namespace LWRunTimeEnvironement {

CLWDS_BehaviourProgressLog::CLWDS_BehaviourProgressLog() {
  type = kDataSetTypeBehaviourProgressLog;
}

int CLWDS_BehaviourProgressLog::OnCreate(CLWParam*) {
  return 1;
}

int CLWDS_BehaviourProgressLog::OnRelease() {
  lw::SLWBehaviourLog::Clear(&log);
  return 1;
}

int CLWDS_BehaviourProgressLog::ReadChannel(LWDataSetChannel channel, void* destination,
                                            CLWAgent*) {
  if (channel != kChannelProgressLog || destination == nullptr) return -1;
  *static_cast<lw::SLWBehaviourLog**>(destination) = &log;
  return 1;
}

int CLWDS_BehaviourProgressLog::WriteChannel(LWDataSetChannel channel, const void* source,
                                             CLWAgent* writer) {
  if (channel != kChannelProgressLog) return -1;
  if (writer != pOwner) return 0;
  const lw::SLWBehaviourLog* tree =
      source != nullptr ? *static_cast<const lw::SLWBehaviourLog* const*>(source) : nullptr;
  // A writer may pass back the address it got from ReadChannel; the tree is then already in place
  // and needs no copy.
  if (tree == &log) return 1;
  if (tree == nullptr) {
    lw::SLWBehaviourLog::Clear(&log);
    return 1;
  }
  // Assign's other results are folded into -1, the channel's failure answer.
  return lw::SLWBehaviourLog::Assign(&log, tree) == 1 ? 1 : -1;
}

}  // namespace LWRunTimeEnvironement
