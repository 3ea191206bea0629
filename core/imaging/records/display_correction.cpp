/*
 * Sets up, clears and copies the correction data of a display and the entries for remote cores.
 * Plain header values are handled apart from the arrays, lists, grid and image, whose copies can
 * fail. The Assign functions return 1 on success and 0 on a null argument or a failed copy.
 */
#include "core/imaging/records/display_correction.h"

#include <cstring>
#include <new>

namespace lw {

SLWRemoteCoreDisplays::SLWRemoteCoreDisplays() {
  std::memset(coreName, 0, sizeof(coreName));
  kind = 39;
  stateWords[0] = -1;
  stateWords[1] = -1;
  word = 5;
  displays.Init();
  bytes.Init();
}

int SLWRemoteCoreDisplays::Assign(SLWRemoteCoreDisplays* destination,
                                  const SLWRemoteCoreDisplays* source) {
  // The null test comes before the identity test, so two null pointers give 0 and not 1.
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  *static_cast<SLWRemoteCoreDisplaysHeader*>(destination) = *source;
  // The header part is already copied at this point, so a 0 from either array leaves the
  // destination partly updated.
  if (AssignArray(&destination->displays, &source->displays) != 1) return 0;
  return AssignArray(&destination->bytes, &source->bytes);
}

void SLWRemoteCoreDisplays::FreeArrays(SLWRemoteCoreDisplays* entry) {
  if (entry == nullptr) return;
  entry->bytes.Reserve(0, false);
  entry->displays.Reserve(0, false);
}

SLWDisplayCorrection::SLWDisplayCorrection() {
  bytes.Init();
  ResetHeader();
}

// Touches only plain values and render defaults, so the constructor and Clear can share it; the
// containers are left to the caller.
void SLWDisplayCorrection::ResetHeader() {
  iWord0 = 0;
  iReserved = 0;
  compound = SLWCalibCompound();
  renderParam.SetDefaults();
}

void SLWDisplayCorrection::Clear(SLWDisplayCorrection* correction) {
  if (correction == nullptr) return;
  SLWWarpGrid::Clear(&correction->grid);
  correction->corrections.Clear();
  correction->secondCorrections.Clear();
  SLWImage::Reset(&correction->image);
  correction->remoteCores.Clear();
  correction->bytes.Reserve(0, false);
  correction->ResetHeader();
}

int SLWDisplayCorrection::Assign(SLWDisplayCorrection* destination,
                                 const SLWDisplayCorrection* source) {
  if (destination == nullptr || source == nullptr) return 0;
  // Self-assignment ends here, before any member is copied onto itself.
  if (destination == source) return 1;
  destination->iWord0 = source->iWord0;
  destination->iReserved = source->iReserved;
  destination->compound = source->compound;
  destination->renderParam = source->renderParam;
  try {
    // The chain stops at the first failed step and nothing is rolled back: after a 0 the
    // destination holds new header values and possibly some new members. Callers should clear or
    // reassign it before use.
    if (SLWWarpGrid::Assign(&destination->grid, &source->grid) != 1 ||
        AssignMaskLayerList(&source->corrections, &destination->corrections) != 1 ||
        AssignMaskLayerList(&source->secondCorrections, &destination->secondCorrections) != 1 ||
        CopyImage(&source->image, &destination->image) != 1 ||
        !destination->remoteCores.Assign(source->remoteCores) ||
        destination->bytes.Assign(source->bytes) != 1) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    // An allocation failure thrown by a member copy becomes the same 0 as a reported one.
    return 0;
  }
  return 1;
}

// Unlike Assign, this takes a null source as a request to empty the destination and reports
// success. Clear ignores a null destination, so two null pointers also give 1.
int SLWDisplayCorrection::AssignOrClear(SLWDisplayCorrection* destination,
                                        const SLWDisplayCorrection* source) {
  if (source == nullptr) {
    Clear(destination);
    return 1;
  }
  return Assign(destination, source);
}

}  // namespace lw
