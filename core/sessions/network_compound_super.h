#pragma once
// The super compound of a network calibration names, in its display table, every core that took
// part, the calibration set the core saves the result under and the compounds it contributed.
// The table is stored in calibration sets, so the layout of its rows is fixed.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/sessions/network_compound_collect.h"

namespace LWRunTimeEnvironement {

// One row of the display table (596 bytes): +0 reserved, +4 calibration-set path, +264 core
// name, +336 count of compound references, +340 up to 32 {compound id, -1}.
inline constexpr size_t kSuperTableRowSize = 596;
inline constexpr size_t kSuperTableSetPathAt = 4;
inline constexpr size_t kSuperTableCoreNameAt = 264;
inline constexpr size_t kSuperTableCountAt = 336;
inline constexpr size_t kSuperTableReferencesAt = 340;
inline constexpr int32_t kSuperTableMaxReferences = 32;

// The display table: one row per descriptor in use, in descriptor order, each naming the
// taking-part compounds of its core (at most 32). A descriptor without a set file name gets
// superSetFile. 1 with err 0; -1 with err 21 (no descriptor in use), 81 (a core in use that sent
// no compound) or 40 (the image not made; it is then empty).
int BuildSuperDisplayTable(const std::vector<SLWNetCoreDescriptor>& descriptors,
                           const std::list<SLWNetCompoundNode>& receivedSets,
                           const std::string& superSetFile, lw::SLWImage* table, int* err);

// The super compound message for the cores (data kind 12): the remote entry {0, -1, -1, -1, 12,
// ..., 1, M + 103,636}, the word 1, the compound record made from the super compound, its
// serialised form (M bytes) and one spare byte, in *buffer. 1 with err 0; -1 with err 43 (out of
// memory) or 75 (not serialised), the buffer then empty.
int PackSuperCompound(const lw::SLWCalibData& superCompound, std::vector<uint8_t>* buffer,
                      int* err);

// A grid of the four corner points (top left, top right, bottom left, bottom right; edge flags
// 6, 10, 20, 24) at the given positions, the grid cleared first. false when out of memory.
bool FourCornerGrid(const double corners[4][2], lw::SLWWarpGrid* grid);

// The super compound's warp grid: the four points of the displays' grids (positions in camera
// pixels) nearest to the camera's corners, trimmed to the rows and columns the coverage image
// (when it has the camera's size, float channels and a plane; covered: first channel 0.9 or
// more) covers wholly, fitted as an inscribed rectangle of contentRatio and scaled to 0..1.
// 1 fitted; 0 a regular 2 x 2 grid instead (cameras of different sizes, no grid of more than 3
// points, a fit that fails); -1 not even that could be made.
int FitSuperCompoundGrid(const std::list<SLWNetCompoundNode>& receivedSets,
                         const lw::SLWImage* coverage, double contentRatio, lw::SLWWarpGrid* grid);

}  // namespace LWRunTimeEnvironement
