/*
 * Sets interaction and watcher slots field by field to their empty values and returns the pointer
 * it was given, so a null slot is passed over and comes back as null.
 */
#include "core/agents/status_entry_defaults.h"

#include <cstring>

namespace lw {

SLWOpenInteraction* InitOpenInteraction(SLWOpenInteraction* entry) {
  if (entry == nullptr) return nullptr;
  entry->interactionType = 44;
  entry->value = -1;
  entry->word0 = -1;
  entry->word1 = 0;
  return entry;
}

SLWStatusWatcher* InitStatusWatcher(SLWStatusWatcher* watcher) {
  if (watcher == nullptr) return nullptr;
  watcher->eventMask = 0;
  watcher->watchedId = -1;
  watcher->target.kind = 0;
  watcher->target.form = 4;
  std::memset(watcher->target.agentName, 0, sizeof(watcher->target.agentName));
  watcher->target.agentId = -1;
  return watcher;
}

}  // namespace lw
