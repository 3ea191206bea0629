/*
 * Puts the agents' working states and the playback table back to their starting values. Each Init
 * overwrites every member in place, so it serves a new state and a used one alike, and fetches the
 * cache options anew on each call.
 */
#include "core/input/input_agent_states.h"

#include <algorithm>

namespace LWRunTimeEnvironement {

void SLWDesktopGrabState::Init() {
  bGrabActive = 1;
  view.Reset();
  std::fill(std::begin(timeWords), std::end(timeWords), 0);
  std::fill(std::begin(indices), std::end(indices), -1);
  iFlag = 1;
  std::fill(std::begin(furtherIndices), std::end(furtherIndices), -1);
  bUseContentCache = 0;
  contentCache = CurrentContentCacheOptions();
}

void SLWFileLoaderState::Init() {
  idContentSet = -1;
  // The pointers are only set to null here; nothing they point to is released.
  pOwnLink = nullptr;
  pControlLink = nullptr;
  pMediaControlLink = nullptr;
  pContentCache = nullptr;
  iCurrentItem = -1;
  for (lw::SLWImgMediaCtrl& control : mediaCtrl) control.Clear();
  cameraCtrl.Reset();
  std::fill(std::begin(stepBlock), std::end(stepBlock), 0);
  stepBlock[0] = stepBlock[1] = -1;
  bUseContentCache = 0;
  contentCache = CurrentContentCacheOptions();
  std::fill(std::begin(clearedWords), std::end(clearedWords), 0);
  iLastIndex = -1;
  loadRequest.Reset();
  iLoadWord = 0;
}

void InitPlaybackEntry(SLWPlaybackEntry& entry) {
  entry = SLWPlaybackEntry{-1, 0, 1.0};
}

int PreparePlaybackEntries(SLWPlaybackEntryArray* entries) {
  if (entries == nullptr) return 0;
  // New storage of exactly five fresh entries: the player reads the table by its byte size.
  if (entries->Reserve(kPlaybackEntryCount, false) != 1) {
    entries->Reserve(0, false);
    return 0;
  }
  // Only the count is set here; the entries' values come from the array's element policy,
  // InitPlaybackEntry.
  entries->count = kPlaybackEntryCount;
  return 1;
}

}  // namespace LWRunTimeEnvironement
