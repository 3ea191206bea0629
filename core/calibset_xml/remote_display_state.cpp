/*
 * Keeps one display record current: Reset zeroes the state part and then copies in the shared
 * defaults, and UpdateFromStatus later overwrites the reported values.
 */
#include "core/calibset_xml/remote_display_state.h"

#include <cstring>

namespace lw {

// Built on the first call and handed out as a mutable reference, so a change here reaches later
// resets but not records already filled.
SLWRemoteAdjustDefaults& GlobalRemoteAdjustDefaults() {
  static SLWRemoteAdjustDefaults defaults;
  return defaults;
}

void SLWRemoteDisplayState::Reset(SLWRemoteDisplayState* record) {
  if (record == nullptr) return;
  SLWRemoteDisplayStatePart& s = record->state;
  std::memset(&s, 0, sizeof s);
  // Must follow the memset, which would otherwise leave these at 0, a usable index.
  s.index0 = s.index1 = s.index2 = s.displayIndex = -1;
  s.adjustIndex = -1;
  ApplyDefaultAdjustment(record);
}

void SLWRemoteDisplayState::ApplyDefaultAdjustment(SLWRemoteDisplayState* record) {
  if (record == nullptr) return;
  const SLWRemoteAdjustDefaults& defaults = GlobalRemoteAdjustDefaults();
  std::memcpy(record->state.adjustValues, defaults.values, sizeof defaults.values);
  record->state.adjustWord = defaults.word;
}

int SLWRemoteDisplayState::UpdateFromStatus(SLWRemoteDisplayState* record,
                                            const SLWRemoteDisplayStatus* status) {
  if (record == nullptr || status == nullptr) return 0;
  SLWRemoteDisplayStatePart& s = record->state;
  std::memcpy(s.statusValues, status->statusValues, sizeof s.statusValues);
  std::memcpy(s.adjustValues, status->adjustValues, sizeof s.adjustValues);
  s.adjustWord = status->adjustWord;
  // Compared before the next line stores the new code. After a reset the stored code is 0, so a
  // first message with code 0 leaves the flag alone.
  if (status->statusCode != s.statusCode) s.changed = 1;
  s.statusCode = status->statusCode;
  std::memcpy(s.statusWords, status->statusWords, sizeof s.statusWords);
  return 1;
}

}  // namespace lw
