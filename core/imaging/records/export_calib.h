#pragma once
// The calibration of one compound prepared for export and its per-display records, as far as
// the export's shared helpers use them: the export holds its displays in a list that owns them,
// and each display names the export it belongs to.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/map_coverage.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/export_records.h"

namespace lw {

struct SLWExportCalib;

// Bytes of an export calibration's leading block (two words and the colour factors).
inline constexpr int32_t kExportCalibHeaderBytes = 52;

// The edge-blend block of an export calibration: a flag and three values.
struct SLWEdgeBlendBlock {
  int32_t flag = 0;
  float values[3] = {0.5f, 0.2f, 0.5f};
};
static_assert(sizeof(SLWEdgeBlendBlock) == 16);

// Bytes of an export display's header in the stored layout, its size word.
inline constexpr int32_t kExportDisplayHeaderBytes = 180;

// One display of an export: a header (valid bounds of its warp map, four colour factors, the
// export it belongs to, its core name), its compound record, three warp grids, three images, a
// byte array and a word array.
struct SLWExportDisplay {
  float validBounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom of the warp map
  float colorFactors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  SLWExportCalib* owner = nullptr;
  int32_t word = 0;
  char coreName[72] = {};        // empty: a display of this core
  SLWMapCoverage coverage = {};  // of the display's warp map
  int32_t headerSize = kExportDisplayHeaderBytes;
  SLWCalibCompound compound;  // PrjInfo describes the display
  SLWWarpGrid grids[3];
  SLWImage images[3];
  SLWArray<uint8_t> bytes;
  SLWArray<int32_t> words;
  SLWExportDisplay* next = nullptr;
  SLWExportDisplay* previous = nullptr;

  // Both arrays with room for 5.
  SLWExportDisplay();
  SLWExportDisplay(const SLWExportDisplay&) = delete;
  SLWExportDisplay& operator=(const SLWExportDisplay&) = delete;

  // The three grids, the three images and both arrays freed.
  static void Clear(SLWExportDisplay* display);
};

// The calibration of one compound prepared for an export: its compound record, edge blend,
// warp grid and mask, and the displays of the export, which the export moves between its
// calibrations (Assign does not copy them).
struct SLWExportCalib {
  int32_t bValid = 0;  // set once the export's displays are built
  int32_t iWord = 0;
  SLWColorFactors colorFactors = SLWColorFactors::Defaults();
  int32_t headerSize = kExportCalibHeaderBytes;
  SLWCalibCompound compound;  // the copy of the compound prepared for export
  SLWEdgeBlendBlock edgeBlend;
  SLWWarpGrid grid;
  SLWMask mask;
  SLWList<SLWExportDisplay> displays;  // owns its displays
  char name[72] = {};
  SLWExportCalib* next = nullptr;
  SLWExportCalib* previous = nullptr;

  SLWExportCalib() = default;
  SLWExportCalib(const SLWExportCalib&) = delete;
  SLWExportCalib& operator=(const SLWExportCalib&) = delete;

  // Deletes the displays, clears the mask and the grid, zeroes the compound copy (its three ids
  // and both resIDs -1), empties the name and resets the edge blend and the leading block.
  static void Clear(SLWExportCalib* exportCalib);
  // Clears destination, then copies the leading block, the compound, the edge blend, the name,
  // the mask and the grid; the displays are not copied. 1; 0 when the mask or the grid points
  // cannot be copied (or an argument is null).
  static int Assign(SLWExportCalib* destination, const SLWExportCalib* source);
};

// Links the display at the end of the export's list and makes the export its owner: 1; 1 and
// nothing changed when it is in that list already. 0 for a null argument and for a display
// that another export's list holds (it must leave that list first).
int AddExportDisplay(SLWExportDisplay* display, SLWExportCalib* exportCalib);

// The export's display at that position of its list, null beyond its end.
SLWExportDisplay* ExportDisplayAt(SLWExportCalib* exportCalib, int32_t index);

// Unlinks the display from the export's list (it then belongs to the caller), clears its owner
// and its links: 1. 0 when it is not in the list or an argument is null.
int RemoveExportDisplay(SLWExportDisplay* display, SLWExportCalib* exportCalib);

// Moves the displays of source that the device filter (a complete transfer task, IsValid)
// names into destination, in list order: its display name, when not empty, must equal the
// description of the display's PrjInfo; a filter core name takes the displays of that core (a
// display without core name counting as one of localCore); without one the displays of this
// core (no core name, or localCore's). Comparisons are exact; an empty or missing local name
// matches nothing. The number moved; 0 for an incomplete filter or a missing export.
int MoveExportDisplays(const SLWExportTransferTask* filter, SLWExportCalib* destination,
                       SLWExportCalib* source, const char* localCore);

// Clears the marks that tie a display record to an export: its owner and both links, for a
// record copied from a listed display (whose marks name its original's list). 1; 0 and nothing
// changed for null and for a display that its owner's list holds (clearing its links would cut
// that list; RemoveExportDisplay takes it out).
int ClearExportDisplayMarks(SLWExportDisplay* display);

// Copies the coverage record of a display's warp map (valid word and its sixteen values) into
// the display: 1; 0 for a null argument.
int CopyViewBlock(SLWExportDisplay* display, const SLWMapCoverage* coverage);

}  // namespace lw
