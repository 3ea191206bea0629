#pragma once
// Conversions between calibration records, correction entries and front-end control data: the
// correction entries (one per display) made from remote display lists, compound records,
// calibration records, device descriptions and display nodes; the front end's correction and
// mask changes (control types 18 and 31) applied to the entries; the merge of changed entries
// between lists; their write-back into the calibration records; and the grid points as arrays.
//
// Entries are matched by display id and, where a name is given, core name. Change bits of an
// entry (kLayerChanged...) say what a sender changed; state bits (1 colour, 4 mask) what must
// still be written back into the calibration record. Results: 1 done (or something made), 0
// nothing or refused, -1 out of memory. Nothing here locks.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

// State bits of an entry.
inline constexpr uint32_t kLayerStateColor = 1;
inline constexpr uint32_t kLayerStateMask = 4;

// Control type of the front end's correction changes and its 392-byte entries.
inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypeCorrectionChanges = 18;
inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypeMaskChange = 31;
inline constexpr uint32_t kCorrectionChangeBytes = 392;

// Bits of a mask change (type 31, init word 0).
inline constexpr int32_t kMaskCtrlData = 1;
inline constexpr int32_t kMaskCtrlRecreate = 2;
inline constexpr int32_t kMaskCtrlKind = 4;
inline constexpr int32_t kMaskCtrlChanged = 8;
inline constexpr uint32_t kMaskCtrlInitBytes = 28;

// The first entry of that id and kind word; null for a negative id.
SLWCorrectionEntry* FindCorrectionRecordByKind(const SLWMaskLayerList* list, int32_t id,
                                               int32_t kind);

// One entry per display of a remote core's list (entries with an index >= 0 and kind 0): id,
// description, core name (when given) and size; its mask reset to the view. 1 when any entry
// was made or updated, 0 none, -1 out of memory.
int CorrectionsFromDisplayList(const SLWDisplayDescArray* displays, const char* coreName,
                               SLWMaskLayerList* list);
// The entry of one display of a compound: colour and base colour from topLevelPrimColor (super
// compound kind bits) or primColor (display compound). 0 for no entry or a negative display.
int CorrectionFromCompoundEntry(const char* coreName, SLWMaskLayerList* list,
                                const SLWScatterCalibInfo* entry, uint32_t kindBits);
// Every display of a display compound, or of the member compounds (found in compounds by
// compoundID = tileID) of a super compound. 1 when any, 0 none, -1 (list freed).
int CorrectionsFromCompound(const SLWCalibCompound* compound, SLWMaskLayerList* list,
                            const SLWCalibCompoundArray* compounds, const char* coreName);
// The entry of a calibration record itself (kind 4 super compound, 3 display compound, 0 single
// display), its mask a copy of PrjMask. 1, 0 for a negative id, -1.
int CorrectionFromCalibData(SLWMaskLayerList* list, const SLWCalibData* record);
// The entry of a display description, its mask from the display's calibration record when one
// is given. 1, 0 for a negative resID, -1.
int CorrectionFromDeviceInfo(SLWMaskLayerList* list, const SLWDeviceInfo* device,
                             const SLWCalibData* record);
// The entry of a display node, its mask from record's PrjMask when record is that display's.
int CorrectionFromDisplayNode(SLWMaskLayerList* list, const SLWCalibDisplayNode* node,
                              uint32_t kindBits, const SLWCalibData* record);
// The entries of a compound record's display nodes (for a super compound, of its member
// compounds' nodes, found in the record's calibration list), masks taken from the first record
// of that list. 1 when any, 0 none, -1 (list freed).
int CorrectionsFromCalibData(const SLWCalibData* record, SLWMaskLayerList* list);
// Writes the entries' pending colours into the compound's nodes (primColor, or
// topLevelPrimColor through a super compound) and pending masks into the PrjMask of the
// displays' single-display records, clearing the state bits written. 1; 0 for missing
// arguments, no nodes or entries, or a record that is no compound.
int WriteBackCorrections(SLWCalibData* record, const SLWMaskLayerList* list);

// Applies the changes of the source entries to the destination entries of the same id and core
// name and clears the applied change bits in the source. 1 when anything was merged.
int MergeCorrectionChanges(SLWMaskLayerList* source, SLWMaskLayerList* destination);
// Copies the parts the source's change bits name into the destination entry of the same id and
// core name (setting the same change bits there), or appends a full copy. 1 merged or added.
int MergeCorrectionEntry(SLWMaskLayerList* destination, const SLWCorrectionEntry* source);
int MergeCorrectionList(SLWMaskLayerList* destination, const SLWMaskLayerList* source);

// Applies a type-18 block of correction changes. onlyImage (optional) stays 1 when nothing but
// images changed. 1 when at least one entry changed; 0 none or a block without buffers; -1 a
// block of another type. Entries, blobs and bitmaps that do not lie inside the work buffer are
// skipped.
int CtrlDataToCorrections(SLWMaskLayerList* list, int* onlyImage, const SLWUMA_GUICtrlData* block,
                          int copyToImage);
// Applies a type-31 mask change; changeBits (optional) receives the mask's change bits. 1
// applied; 0 refused or a bitmap that does not lie inside the work buffer; -1 out of memory.
// A bitmap that cannot be read leaves the mask as it was.
int MaskFromCtrlData(const SLWUMA_GUICtrlData* block, int32_t* changeBits, SLWMask* mask);

// Positions (x, y, z) and texture coordinates (u, v) of the grid's points as doubles. 1 and
// the count; 0 for a missing or empty grid or when an array cannot grow.
int GridToPointArrays(SLWArray<double>* positions, int32_t* count, SLWArray<double>* textures,
                      const SLWWarpGrid* grid);

// Control type of the manual adjustment's state: a 20-byte init buffer {1, the state's three
// words after its mode word, number of adjustment grids}; the work buffer holds the state's own
// grid and then each adjustment grid as a type-7 block (its 260-byte init part, then its 48-byte
// point records), one after another.
inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypeManualMPState = 25;
inline constexpr uint32_t kManualMPStateInitBytes = 20;

// The adjustment state as a type-25 block. In grid-image mode (mode word 0) or without
// adjustment grids the init buffer is zeroed, the work buffer freed and 1 returned. 1 written;
// 0 for a null state, a block of another type or without its init buffer; -1 when the work
// buffer cannot be made or a grid cannot be converted (the work buffer is then freed).
int ManualMPStateToCtrlData(SLWUMA_GUICtrlData* block, const SLWManualMPState* state);

}  // namespace lw
