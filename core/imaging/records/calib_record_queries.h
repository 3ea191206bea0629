#pragma once
// Resets, colour-parameter copies and queries over calibration records, their display nodes and
// the correction entries of a display (flags: 1 colour, 2 blend value, 4 mapping, 8 mask).
// Nothing here locks: callers hold their data set's lock.
#include <cstdint>

#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/transfer_records.h"
#include "core/runtime/records/record_queries.h"

namespace lw {

// The head of a calibration record at its defaults (ClearCalibDataHeader): everything zero,
// index -1, both devices reset, colour parameters, method description, edge blend and part
// content at their defaults, the compound and super-compound numbers -1.
void ResetCalibDataHead(SLWCalibDataHeader* header);

// The parameter block of a calibration step at its defaults (ResetCalibStepParams): request
// bits 7, colour parameters, factors, part content and edge blend at their defaults.
void ResetCalibMethodDefaults(SLWCalibStepParams* params);

// The compound part of a transferable calibration: both words 0, the compound as made (its three
// numbers and both device resource ids -1), colour parameters at their defaults.
void ResetCompoundPart(SLWTransferCalib* record);

// Copies the source's colour parameters, or the defaults for a null source, into a calibration
// record's head or a transferable calibration.
void CopyColorParamsToSet(SLWCalibDataHeader* header, const SLWColorParams* source);
void CopyColorParamsToTransfer(SLWTransferCalib* record, const SLWColorParams* source);

// state = (state | pending) & ~2 (the blend value is applied, not kept), pending = 0.
inline constexpr uint32_t kCorrectionBlendValue = 2;
void CommitCorrectionEntryFlags(SLWCorrectionEntry* entry);
// The same for every entry of the list.
void CommitCorrectionFlags(SLWMaskLayerList* list);
// OR of the state (pending) flags of all entries; 0 for an empty or missing list.
uint32_t CorrectionStateUnion(const SLWMaskLayerList* list);
uint32_t CorrectionPendingUnion(const SLWMaskLayerList* list);
// The first entry whose pending (state) flags are not 0, or null.
SLWCorrectionEntry* FirstPendingCorrection(const SLWMaskLayerList* list);
SLWCorrectionEntry* FirstFlaggedCorrection(const SLWMaskLayerList* list);
// The first entry with that id and that kind word; null for a negative id.
SLWCorrectionEntry* FindCorrectionById(const SLWMaskLayerList* list, int32_t id, int32_t kind);
// The first entry with that id and, when a name is given, exactly that name; null for a
// negative id.
SLWCorrectionEntry* FindCorrectionRecord(const SLWMaskLayerList* list, int32_t id,
                                         const char* name);

// The first display node whose display (srcPrjInfo.resID) is resID, and its index; index -1 and
// null otherwise.
SLWCalibDisplayNode* FindDisplayNodeByResId(int32_t* index, const SLWCalibDisplayNodeList* list,
                                            int32_t resID);

// The colour-correction map planes of a calibration record, chosen by tCorrColor of its method
// description (kind) and bit 0 of fExtCorrColor (flag). The first map image is PrjBmp, the
// second CamBmp. Each gives the plane and its index (optional out), or null and -1 when the kind
// has no such plane, the image has too few planes or the plane is missing.
//   GetSecondMapPlane  first:  kinds 0, 1 plane 1 (2 planes)
//   GetAuxMapPlane     first:  kinds 0, 1 plane 3 (4); kind 2 with the flag plane 1 (2)
//   GetMapPlane2       second: kind 0 plane 2 (3)
//   GetMapPlane4       second: kinds 0, 1 plane 4 (5); kind 3 plane 1 (2)
//   GetMapPlane3       second: kinds 0, 1 plane 3 (4)
//   GetMapPlane0       second: kinds 0, 1 plane 0 (1); kind 2 with the flag plane 1 (2)
SLWImageBuffer* GetSecondMapPlane(const SLWCalibData* record, int32_t* index = nullptr);
SLWImageBuffer* GetAuxMapPlane(const SLWCalibData* record, int32_t* index = nullptr);
SLWImageBuffer* GetMapPlane2(const SLWCalibData* record, int32_t* index = nullptr);
SLWImageBuffer* GetMapPlane4(const SLWCalibData* record, int32_t* index = nullptr);
SLWImageBuffer* GetMapPlane3(const SLWCalibData* record, int32_t* index = nullptr);
SLWImageBuffer* GetMapPlane0(const SLWCalibData* record, int32_t* index = nullptr);

// Folds the second half of a six-channel float map (width and height above 0, plane 0 holding
// every line) into its first, or plane 1 of a three- or four-channel float map into its plane 0:
// where the second triple's third value is above 0.5, x and y become x times the first triple's
// third value plus the second's x (y likewise) and the third value 1; elsewhere the first
// triple becomes 0. 1 done; 0 for any other image.
int MergeMappingPlanes(SLWImage* map);

// Plane 1 of an image of at least two planes when that plane is complete: filled (state 1), with
// its data block, size, rows and row pointers all set. Null otherwise.
SLWImageBuffer* GetCompletePlane1(const SLWImage* image);

}  // namespace lw
