/*
 * Empties and deep-copies the state of the manual adjustment. Clear builds on Reset and then gives
 * back the storage that Reset keeps, and AssignOrClear chooses between Clear and Assign by whether
 * there is a source. Assign stops at the first part that fails, so the target is complete only
 * when it returns 1.
 */
#include "core/imaging/records/session_calib_records.h"

#include <new>

#include "core/runtime/records/calib_session_records.h"

namespace lw {

SLWManualMPState::SLWManualMPState() {
  devices.Init();
  names.Init();
}

void SLWManualMPState::Reset(SLWManualMPState* state) {
  if (state == nullptr) return;
  state->bValid = state->bRectMode = state->canvasW = state->canvasH = 0;
  InitWarpGrid(&state->grid);
  state->bGridChanged = 0;
  state->contentGrids.Clear();
  state->contentChanged.clear();
  state->warpGrids.Clear();
  state->handleSets.Clear();
  state->devices.count = 0;
  state->names.count = 0;
}

void SLWManualMPState::Clear(SLWManualMPState* state) {
  if (state == nullptr) return;
  Reset(state);
  SLWWarpGrid::Clear(&state->grid);
  // Reset has already set the count to 0, so no entry in use is dropped here.
  state->devices.Reserve(0, false);
  state->names.Reserve(0, false);
}

int SLWManualMPState::Assign(SLWManualMPState* destination, const SLWManualMPState* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  // next, previous and headerSize are not copied, so the target keeps its own links.
  destination->bValid = source->bValid;
  destination->bRectMode = source->bRectMode;
  destination->canvasW = source->canvasW;
  destination->canvasH = source->canvasH;
  if (SLWWarpGrid::CopyFrom(&destination->grid, &source->grid) != 1) return 0;
  destination->bGridChanged = source->bGridChanged;
  // Memory that runs out in here becomes a 0 for the caller instead of an exception.
  try {
    if (!destination->contentGrids.Assign(source->contentGrids)) return 0;
    destination->contentChanged = source->contentChanged;
    if (AssignArray(&destination->devices, &source->devices) != 1) return 0;
    if (!destination->warpGrids.Assign(source->warpGrids)) return 0;
    if (!destination->handleSets.Assign(source->handleSets)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return AssignArray(&destination->names, &source->names);
}

int SLWManualMPState::AssignOrClear(SLWManualMPState* destination, const SLWManualMPState* source) {
  if (destination == nullptr) return 0;
  if (source == nullptr) {
    Clear(destination);
    return 1;
  }
  return Assign(destination, source);
}

}  // namespace lw
