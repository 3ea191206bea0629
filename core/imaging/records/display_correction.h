#pragma once
// What a correction agent, the presenter and the network calibration keep per display: the
// display's compound record and render parameters (one fixed block), its warp grid, two
// correction lists, an image and a byte array. Only construction, clearing and the deep copy
// are here.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/array.h"
#include "core/runtime/correction_records.h"

namespace lw {

struct SLWDisplayCorrection {
  int32_t iWord0 = 0;
  int32_t iReserved = 0;
  SLWCalibCompound compound;
  SLWCorrectionRenderParam renderParam;
  int32_t headerSize = 103740;
  SLWWarpGrid grid;
  SLWMaskLayerList corrections;
  SLWMaskLayerList secondCorrections;
  SLWImage image;
  SLWArray<uint8_t> bytes;
  SLWDisplayCorrection* next = nullptr;
  SLWDisplayCorrection* previous = nullptr;

  SLWDisplayCorrection();
  SLWDisplayCorrection(const SLWDisplayCorrection&) = delete;
  SLWDisplayCorrection& operator=(const SLWDisplayCorrection&) = delete;

  // Word 0, compound as constructed, render parameters at their defaults.
  void ResetHeader();
  // Grid, both lists, image and byte array freed; the header reset.
  static void Clear(SLWDisplayCorrection* correction);
  // The fixed part, grid, both lists, image and byte array of source. 1; 0 at the first copy
  // that fails (the parts copied so far stay).
  static int Assign(SLWDisplayCorrection* destination, const SLWDisplayCorrection* source);
  // A null source clears (1); otherwise Assign.
  static int AssignOrClear(SLWDisplayCorrection* destination, const SLWDisplayCorrection* source);
};

}  // namespace lw
