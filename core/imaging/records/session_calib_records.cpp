#include "core/imaging/records/session_calib_records.h"

#include <new>

#include "core/runtime/calib_session_records.h"

namespace lw {

SLWManualMPState::SLWManualMPState() {
  devices.Init();
  names.Init();
}

void SLWManualMPState::Clear(SLWManualMPState* state) {
  if (state == nullptr) return;
  for (int32_t& word : state->iWords) word = 0;
  SLWWarpGrid::Clear(&state->grid);
  state->devices.Reserve(0, false);
  state->names.Reserve(0, false);
}

int SLWManualMPState::Assign(SLWManualMPState* destination, const SLWManualMPState* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  for (int i = 0; i < 4; ++i) destination->iWords[i] = source->iWords[i];
  if (SLWWarpGrid::CopyFrom(&destination->grid, &source->grid) != 1) return 0;
  if (AssignArray(&destination->devices, &source->devices) != 1) return 0;
  return AssignArray(&destination->names, &source->names);
}

}  // namespace lw
