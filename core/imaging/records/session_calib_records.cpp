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

SLWDisplayCorrection::SLWDisplayCorrection() {
  renderParam.SetDefaults();
}

void SLWDisplayCorrection::Clear(SLWDisplayCorrection* correction) {
  if (correction == nullptr) return;
  correction->iWord = 0;
  correction->iReserved = 0;
  correction->renderParam.SetDefaults();
  SLWWarpGrid::Clear(&correction->grid);
  correction->corrections.Clear();
  SLWImage::Reset(&correction->image);
}

int SLWDisplayCorrection::Assign(SLWDisplayCorrection* destination,
                                 const SLWDisplayCorrection* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  destination->iWord = source->iWord;
  destination->iReserved = source->iReserved;
  destination->renderParam = source->renderParam;
  if (SLWWarpGrid::CopyFrom(&destination->grid, &source->grid) != 1) return 0;
  if (CopyMaskLayerList(&source->corrections, &destination->corrections) != 1) return 0;
  try {
    return CopyImage(&source->image, &destination->image) == 1 ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void SLW3DMeasureList::Clear(SLW3DMeasureList* list) {
  if (list == nullptr) return;
  list->iWord = 0;
  list->records.Clear();
}

int SLW3DMeasureList::Assign(SLW3DMeasureList* destination, const SLW3DMeasureList* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  destination->iWord = source->iWord;
  try {
    return destination->records.Assign(source->records) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace lw
