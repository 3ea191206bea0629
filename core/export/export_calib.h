#pragma once
// The calibration of one compound prepared for export and its per-display records, as far as
// the export's shared helpers use them: the export holds its displays in a list that owns them,
// and each display names the export it belongs to.
#include <cstdint>

#include "core/runtime/list.h"

namespace lw {

struct SLWExportCalib;

struct SLWExportDisplay {
  float validBounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom of the warp map
  float colorFactors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  SLWExportCalib* owner = nullptr;
  char coreName[72] = {};
  SLWExportDisplay* next = nullptr;
  SLWExportDisplay* previous = nullptr;
};

struct SLWExportCalib {
  int32_t bValid = 0;
  SLWList<SLWExportDisplay> displays;  // owns its displays
};

// Links the display at the end of the export's list and makes the export its owner: 1; 1 and
// nothing changed when it is in that list already. 0 for a null argument and for a display
// that another export's list holds (it must leave that list first).
int AddExportDisplay(SLWExportDisplay* display, SLWExportCalib* exportCalib);

// Unlinks the display from the export's list (it then belongs to the caller), clears its owner
// and its links: 1. 0 when it is not in the list or an argument is null.
int RemoveExportDisplay(SLWExportDisplay* display, SLWExportCalib* exportCalib);

}  // namespace lw
