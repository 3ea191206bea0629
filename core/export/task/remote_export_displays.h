#pragma once
// The displays of an export that live on other cores: the records the export adds for the
// single displays of a super compound that other cores calibrated (step 6), what the item
// requests need to know of a record, and the answers that fill a record's export image (warp map,
// 3D map, blend map) and its mask.
#include <cstddef>
#include <cstdint>

#include "core/export/task/export_op_defs.h"
#include "core/export/task/remote_export_steps.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/export_calib.h"

namespace lw {

// The word of an export display record that marks a display from another core.
inline constexpr int32_t kExportDisplayRemote = 1;

// Steps of the items: the item each of them asks for.
inline constexpr int32_t kStepWarpMap = 7;
inline constexpr int32_t kStep3DMap = 8;
inline constexpr int32_t kStepBlendMap = 9;
inline constexpr int32_t kStepMask = 10;

// The remote marker, display id (the display's resID), the compound numbers of its compound and
// its core name.
SLWRemoteDisplayView RemoteDisplayViewOf(const SLWExportDisplay& display);

// Step 6, only for a super compound (flag 0x800; otherwise error 1, 1): for every connected
// remote core whose compounds arrived, the super compound created at the local one's time must
// be among them (else error 5, -1; also for a time that does not convert); each of its single
// displays gets a record in the export calibration with the remote core's name, the remote
// marker, and an export image of the display's size in format 6 with 2 planes (4 with use3D),
// cleared, plane 0 tagged 1 and plane 1 tagged 3 (error 43 no memory, 40 no image; -1). Else
// error 0, 1.
int AddRemoteSuperCompoundDisplays(SLWRemoteExportState* state, const SLWCalibCompound& local,
                                   SLWExportCalib* exportCalib, bool use3D, int32_t* error);

// Stores a remote core's answer to an item request (command 13) in the current display record,
// when the task stands in the item's step and the record's core is the answering one: a warp
// map of the export image's format and plane size into plane 0, a 3D map into plane 3 (four
// planes), a float blend map of the blend plane's size through the compound's blend curve and
// colour factors (with bUseMeasuredBright the four measured colours behind the data, taken as the
// local export takes a node's) into plane 1, a
// mask into the record's mask image (cleared when the answer holds none). 1 stored; 0 ignored
// (another step or core, an answer that does not fit).
int StoreRemoteItem(SLWExportDisplay* display, int32_t step, const char* answeringCore,
                    const uint8_t* payload, size_t size);

// Takes a remote core's compound list (a whole number of 103632-byte records; none is a list
// too) into the node. 1; 0 for a payload of another size or no memory (the node's list as it
// was).
int TakeRemoteCompounds(SLWRemoteCore* node, const uint8_t* payload, size_t size);

// What the task does with one of the network controller's results, the result's data taken
// into the task: for a connect in step 3 the id of the core's feature data set ("<core>_RCFEAT",
// looked up in the core's registry; a core without one is no longer in use), for the compound
// list in step 4 the compounds (the node then wants none), for an item in steps 7 to 10 the
// answer stored in the current display record (StoreRemoteItem). The result stays the caller's.
NetResultAction TakeNetResult(SLWRemoteExportState* state, const SLWNetCtrlRequest& result,
                              int32_t step, SLWCoreRuntime* core, SLWExportDisplay* current,
                              uint32_t timeout);

}  // namespace lw
