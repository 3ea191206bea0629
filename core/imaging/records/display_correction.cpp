#include "core/imaging/records/display_correction.h"

#include <new>

namespace lw {

SLWDisplayCorrection::SLWDisplayCorrection() {
  bytes.Init();
  ResetHeader();
}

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
  correction->bytes.Reserve(0, false);
  correction->ResetHeader();
}

int SLWDisplayCorrection::Assign(SLWDisplayCorrection* destination,
                                 const SLWDisplayCorrection* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  destination->iWord0 = source->iWord0;
  destination->iReserved = source->iReserved;
  destination->compound = source->compound;
  destination->renderParam = source->renderParam;
  try {
    if (SLWWarpGrid::Assign(&destination->grid, &source->grid) != 1 ||
        AssignMaskLayerList(&source->corrections, &destination->corrections) != 1 ||
        AssignMaskLayerList(&source->secondCorrections, &destination->secondCorrections) != 1 ||
        CopyImage(&source->image, &destination->image) != 1 ||
        destination->bytes.Assign(source->bytes) != 1) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int SLWDisplayCorrection::AssignOrClear(SLWDisplayCorrection* destination,
                                        const SLWDisplayCorrection* source) {
  if (source == nullptr) {
    Clear(destination);
    return 1;
  }
  return Assign(destination, source);
}

}  // namespace lw
