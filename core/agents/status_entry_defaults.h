#pragma once
// The element initialisers of the agent registry's interaction and watcher arrays (and of the
// script host's interaction array): what a fresh slot holds before an entry is copied in.
#include "core/agents/agent_status.h"
#include "core/runtime/base/element_policies.h"

namespace lw {

// Interaction type 44 (none), value -1, first word -1, second word 0. Returns entry.
SLWOpenInteraction* InitOpenInteraction(SLWOpenInteraction* entry);
// Event mask 0, watched id -1, an empty target (kind 0, form 4, no name, agent id -1). Returns
// watcher.
SLWStatusWatcher* InitStatusWatcher(SLWStatusWatcher* watcher);

inline void InitOpenInteractionSlot(SLWOpenInteraction& entry) {
  InitOpenInteraction(&entry);
}
inline void InitStatusWatcherSlot(SLWStatusWatcher& watcher) {
  InitStatusWatcher(&watcher);
}

using InitialisedInteractionArray =
    SLWArray<SLWOpenInteraction,
             ElementsInitializedBy<SLWOpenInteraction, &InitOpenInteractionSlot>>;
using InitialisedWatcherArray =
    SLWArray<SLWStatusWatcher, ElementsInitializedBy<SLWStatusWatcher, &InitStatusWatcherSlot>>;

}  // namespace lw
