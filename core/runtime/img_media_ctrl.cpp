/*
 * Manages a record made of a plain header and three arrays. Clearing only drops the counts, while
 * releasing reserves zero capacity, and the two copy methods differ in what a failed array copy
 * leaves behind.
 */
#include "core/runtime/img_media_ctrl.h"

#include <cstring>
#include <new>

namespace lw {

namespace {

// Turns an allocation exception into false, so callers handle one form of failure.
template <typename T>
bool CopyArray(SLWArray<T>* target, const SLWArray<T>& source) {
  try {
    return target->Assign(source) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

void SLWCaptureInputEntry::Clear(SLWCaptureInputEntry* entry) {
  if (entry != nullptr) std::memset(entry, 0, sizeof *entry);
}

SLWImgMediaCtrl::SLWImgMediaCtrl() {
  ClearHeader();
  modes.Init();
  inputs.Init();
  setNames.Init();
}

void SLWImgMediaCtrl::ClearHeader() {
  // Has to come first, since it would wipe the two -1 values.
  std::memset(&header, 0, sizeof(header));
  header.itemId = -1;
  header.currentMode = -1;
}

void SLWImgMediaCtrl::Clear() {
  modes.count = 0;
  inputs.count = 0;
  setNames.count = 0;
  ClearHeader();
}

void SLWImgMediaCtrl::Release() {
  modes.Reserve(0, false);
  inputs.Reserve(0, false);
  setNames.Reserve(0, false);
  ClearHeader();
}

int SLWImgMediaCtrl::Assign(const SLWImgMediaCtrl* source) {
  if (source == this) return 1;
  if (source == nullptr) {
    Clear();
    return 1;
  }
  // Stops at the first failure and empties the target, so a result of 0 leaves no partial copy.
  if (!CopyArray(&modes, source->modes) || !CopyArray(&inputs, source->inputs) ||
      !CopyArray(&setNames, source->setNames)) {
    Release();
    return 0;
  }
  header = source->header;
  return 1;
}

int SLWImgMediaCtrl::CopyFrom(const SLWImgMediaCtrl& source) {
  if (&source == this) return 1;
  header = source.header;
  // Separate flags let the later arrays be copied even after a failure; what was copied stays.
  const bool modesCopied = CopyArray(&modes, source.modes);
  const bool inputsCopied = CopyArray(&inputs, source.inputs);
  const bool namesCopied = CopyArray(&setNames, source.setNames);
  return modesCopied && inputsCopied && namesCopied ? 1 : 0;
}

}  // namespace lw
