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
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/session_records.h"

namespace lw {

// The 420-byte display entries a remote core reports, under the name the presenters use.
using SLWDisplayDescArray = SLWArray<SLWDisplayDesc>;

// The network calibration's entry of one remote core: its name, kind and state words, the
// displays it reported and a byte block.
struct SLWRemoteCoreDisplaysHeader {
  char coreName[72];
  int32_t kind;           // 39
  int32_t stateWords[2];  // -1
  int32_t word;           // 5
};
static_assert(sizeof(SLWRemoteCoreDisplaysHeader) == 88);

struct SLWRemoteCoreDisplays : SLWRemoteCoreDisplaysHeader {
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWRemoteCoreDisplaysHeader));
  SLWDisplayDescArray displays;
  SLWArray<uint8_t> bytes;
  SLWRemoteCoreDisplays* next = nullptr;
  SLWRemoteCoreDisplays* previous = nullptr;

  // Name empty, kind 39, state words -1, word 5, both arrays with room for 5.
  SLWRemoteCoreDisplays();
  SLWRemoteCoreDisplays(const SLWRemoteCoreDisplays&) = delete;
  SLWRemoteCoreDisplays& operator=(const SLWRemoteCoreDisplays&) = delete;

  bool CopyFrom(const SLWRemoteCoreDisplays& other) { return Assign(this, &other) == 1; }

  // The 88-byte header and both arrays. 1; 0 for a null argument or when an array cannot be
  // copied.
  static int Assign(SLWRemoteCoreDisplays* destination, const SLWRemoteCoreDisplays* source);
  // Both arrays freed (counts and capacities 0).
  static void FreeArrays(SLWRemoteCoreDisplays* entry);
};

using SLWRemoteCoreDisplaysList = SLWList<SLWRemoteCoreDisplays>;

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
  SLWRemoteCoreDisplaysList remoteCores;
  SLWArray<uint8_t> bytes;
  SLWDisplayCorrection* next = nullptr;
  SLWDisplayCorrection* previous = nullptr;

  SLWDisplayCorrection();
  SLWDisplayCorrection(const SLWDisplayCorrection&) = delete;
  SLWDisplayCorrection& operator=(const SLWDisplayCorrection&) = delete;

  // Word 0, compound as constructed, render parameters at their defaults.
  void ResetHeader();
  // Grid, both lists, image, remote-core list and byte array freed; the header reset.
  static void Clear(SLWDisplayCorrection* correction);
  // The fixed part, grid, both lists, image, remote-core list and byte array of source. 1; 0 at the
  // first copy that fails (the parts copied so far stay).
  static int Assign(SLWDisplayCorrection* destination, const SLWDisplayCorrection* source);
  // A null source clears (1); otherwise Assign.
  static int AssignOrClear(SLWDisplayCorrection* destination, const SLWDisplayCorrection* source);
};

}  // namespace lw
