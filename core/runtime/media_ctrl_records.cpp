/*
 * Clears, frees and copies media-control records, each a flat header with three arrays beside it.
 * Assign and CopyFrom both overwrite an existing record but treat a null source and a failed copy
 * differently, so they are not interchangeable.
 */
#include "core/runtime/media_ctrl_records.h"

#include <cstring>

#include "core/runtime/calib_session_records.h"

namespace lw {

void SLWImgMediaCtrlHeader::Clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  // Must follow the memset: 0 would read as an item or mode, while -1 means none.
  itemId = -1;
  currentMode = -1;
}

SLWImgMediaCtrl::SLWImgMediaCtrl() {
  header.Clear();
  modes.Init();
  inputs.Init();
  setNames.Init();
}

void SLWImgMediaCtrl::Clear() {
  modes.count = 0;
  inputs.count = 0;
  setNames.count = 0;
  header.Clear();
}

void SLWImgMediaCtrl::Release() {
  modes.Reserve(0, false);
  inputs.Reserve(0, false);
  setNames.Reserve(0, false);
  header.Clear();
}

int SLWImgMediaCtrl::Assign(SLWImgMediaCtrl* destination, const SLWImgMediaCtrl* source) {
  if (destination == nullptr) return 0;
  if (source == nullptr) {
    destination->Clear();
    return 1;
  }
  if (destination == source) return 1;
  // Stops at the first array that fails; Release then drops those already copied, so a failure
  // leaves an empty record and not a mix of two.
  if (AssignArray(&destination->modes, &source->modes) != 1 ||
      AssignArray(&destination->inputs, &source->inputs) != 1 ||
      AssignArray(&destination->setNames, &source->setNames) != 1) {
    destination->Release();
    return 0;
  }
  destination->header = source->header;
  return 1;
}

int SLWImgMediaCtrl::CopyFrom(SLWImgMediaCtrl* destination, const SLWImgMediaCtrl* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  destination->header = source->header;
  // Each copy runs even after an earlier one failed, because the results are combined only at the
  // return.
  const int modes = AssignArray(&destination->modes, &source->modes);
  const int inputs = AssignArray(&destination->inputs, &source->inputs);
  const int names = AssignArray(&destination->setNames, &source->setNames);
  return modes == 1 && inputs == 1 && names == 1 ? 1 : 0;
}

void SLWCameraCtrlParam::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  targetId = -1;
  formatIndex = -1;
}

}  // namespace lw
