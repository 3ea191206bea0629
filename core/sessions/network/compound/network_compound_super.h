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
#include "core/sessions/network/compound/network_compound_collect.h"
#include "core/sessions/network/network_calib_prepare.h"
#include "platform/os/clock.h"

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
// ..., 1, M + 103,636}, the compound record made from the super compound, the word M, its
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

// The values of the method record whose flag bits are set (only the bits of mask count) laid
// over a method description, as a calibration request's option block is (the record's fields
// are that block's values in the order of lw::kNetCalibValueFlags); fFixParam records the bits
// applied. false when the calibration type maps to no method kind (the other values are still
// applied).
bool ApplyNetGeoMethod(const SLWNetGeoMethod& geo, uint32_t mask, lw::SLWMethDesc* method);
// The selection the network calibration applies its method record with.
inline constexpr uint32_t kNetGeoMethodMask = 0x307E;
inline constexpr int32_t kNetCalibTypeManual = 7;

// What the super compound is built from.
struct SLWNetSuperRequest {
  const std::vector<SLWNetCoreDescriptor>* descriptors = nullptr;
  const std::list<SLWNetCompoundNode>* receivedSets = nullptr;
  std::string superSetFile;  // for a descriptor without a set file
  SLWNetGeoMethod geo;
  lwos::SYSTEMTIME startTime{};
  const lw::SLWCalibData* previous = nullptr;  // a previous super compound the run continues
  bool displayPoses = false;
  // In a manual run (calibration type 7): the manual adjustment's result grid; used when it
  // has more than 3 points.
  const lw::SLWWarpGrid* manualGrid = nullptr;
};

// The session's record that a super compound was built: state 4 and its creation time.
struct SLWNetSuperStamp {
  int32_t state = 0;
  lwos::FILETIME created{};
};
inline constexpr int32_t kNetSuperStampState = 4;

// The super compound of a run in *superCompound and packed in *sendBuffer (data kind 12): the
// coverage image (set->cameraImage, its uncovered pixels marked, or made from the camera
// descriptor), the warp grid (the manual result, the previous super compound's of the same point
// size, a regular 2 x 2 grid in a display-pose run, else FitSuperCompoundGrid), the display
// table, the run's start as its creation time, the first compound's method description with
// the method record applied, edge blend, colour and mask (the previous super compound's, else
// defaults). 1 with err 0 and *stamp set; -1 with err 21 (no descriptor in use), 81 (no compound
// taking part, a flat aspect, a core without compounds), 40 (an image not made), 37 (no grid),
// 79 (the method record refused), 43 or 75 (not packed).
int BuildSuperCompound(const SLWNetSuperRequest& request, SLWNetWorkingSet* set,
                       lw::SLWCalibData* superCompound, std::vector<uint8_t>* sendBuffer,
                       SLWNetSuperStamp* stamp, int* err);

}  // namespace LWRunTimeEnvironement
