#pragma once
// Lookups over the calibrations the core holds (arrays of compound records, lists of calibration
// records), the small queries on a compound, and the front end's geometry-mode codes and
// method-change requests.
//
// Kinds: 0 single display (none of 0x2, 0x800, 0x1000; key: the display's resID; name: its
// description), 3 display compound (0x2 set, 0x1000 clear; key: compoundID; name: the compound
// name), 4 super compound (0x800 set, 0x1000 clear; key: superCompoundID; name: the compound
// name). A set with 0x1000 is withdrawn: only FindCalibData and NextDisplayCompound see it.
#include <cstdint>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/array.h"
#include "core/runtime/records/gui_converters.h"
#include "platform/os/clock.h"

namespace lw {

inline constexpr int32_t kCalibKindSingle = 0;
inline constexpr int32_t kCalibKindDisplayCompound = 3;
inline constexpr int32_t kCalibKindSuperCompound = 4;

using SLWCalibCompoundArray = SLWArray<SLWCalibCompound>;
using SLWDisplayIdArray = SLWArray<int32_t>;

// First compound of the kind whose key is number: 1 and its index; 0 and index -1 otherwise.
int FindCalibSet(int32_t* index, const SLWCalibCompoundArray* compounds, int32_t number,
                 int32_t kind);
// First compound of the kind (with a number of 0 or more) created at time; a zero time finds
// nothing. 1, or 0 and index -1.
int FindCalibSetByTime(const SLWCalibCompoundArray* compounds, int32_t kind, int32_t* index,
                       lwos::FILETIME time);
// First compound of the kind (with a number of 0 or more) whose name equals name
// (case-sensitive); an empty name finds nothing. 1, or 0 and index -1.
int FindCalibSetByName(int32_t kind, const SLWCalibCompoundArray* compounds, int32_t* index,
                       const char16_t* name);
// The newest set that is not withdrawn: later file time, then super over display compound over
// single display, then the earlier index. 1 with its index and time; 0, index -1 when none.
int FindNewestCalibSet(const SLWCalibCompoundArray* compounds, int32_t* index,
                       lwos::FILETIME* time);
// From *index on, the first compound with 0x2 and a number of 0 or more (withdrawn ones too):
// 1 with *index set and error 0; 0 with error 21 when none follows, 13 for a null array or
// index, a count of 0 or a start outside 0..count-1.
int NextDisplayCompound(int32_t* index, int32_t count, const SLWCalibCompound* compounds,
                        int32_t* error);
// The first super compound (number of 0 or more) created at time among count compounds. 1, or 0
// and index -1.
int FindSuperCompoundByTime(const SLWCalibCompound* compounds, int32_t* index, int32_t count,
                            lwos::FILETIME time);

// In a list of calibration records: kind 3 by bit 0x2 and compoundID, kind 0 by neither 0x2 nor
// 0x800 and the display's resID; withdrawn records are found. 1 and the record; 0 and null for
// another kind, a negative number or none.
int FindCalibData(const SLWCalibDataList* list, int32_t kind, int32_t number,
                  SLWCalibData** record);
// As FindCalibSetByTime and FindCalibSetByName over calibration records; 1, or 0 and null.
int FindCalibDataByTime(const SLWCalibDataList* list, int32_t kind, SLWCalibData** record,
                        lwos::FILETIME time);
int FindCalibDataByName(int32_t kind, const SLWCalibDataList* list, SLWCalibData** record,
                        const char16_t* name);

// The front end's request to change a set's method description. Bits name the fields it
// carries.
struct SLWMethodChange {
  uint32_t fChange;
  int32_t iWord;
  int32_t geometryMode;  // code 0..9
  int32_t tCamSpaceConvert;
  int32_t tDisplayArrangement;
  float defCntRatio;
  float fGeomCorrAreaSz;
  int32_t patternPadding;
  float fEdgeBlendLinearize;
  uint32_t fExtCalib;  // only the bits of kMethodChangeCalibFlags count
};
static_assert(sizeof(SLWMethodChange) == 40);

inline constexpr uint32_t kMethodChangeGeometryMode = 0x2;
inline constexpr uint32_t kMethodChangeDisplayArrangement = 0x4;
inline constexpr uint32_t kMethodChangeContentRatio = 0x8;
inline constexpr uint32_t kMethodChangeAreaSize = 0x10;
inline constexpr uint32_t kMethodChangeBlendLinearize = 0x20;
inline constexpr uint32_t kMethodChangeCalibFlags = 0x40;
inline constexpr uint32_t kMethodChangePatternPadding = 0x1000;
inline constexpr uint32_t kMethodChangeCamSpaceConvert = 0x2000;
// Calibration flags a change request may set.
inline constexpr uint32_t kMethodChangeCalibFlagMask = 0x1f63f8;
// Flag bits that refine geometry kind 2.
inline constexpr uint32_t kGeometryFlagSub3 = 0x4;
inline constexpr uint32_t kGeometryFlagSub4 = 0x8000;
inline constexpr int32_t kGeometryModeNone = 10;

// Code 0..9 to tCorrGeom and bits 0x4/0x8000 of flags (other bits kept). 1; 0 for another code
// (nothing written).
int GeometryModeToMethod(int32_t code, int32_t* tCorrGeom, uint32_t* flags);
// tCorrGeom and bits 0x4/0x8000 to code 0..9; 10 when tCorrGeom has no code.
int32_t MethodToGeometryMode(uint16_t flags, int32_t tCorrGeom);
// Sets code 1 when tCorrGeom differs from 1.
void ForceGeometryMode1(SLWMethDesc* method);
// Fills the fields the request's bits name from method. 1; 0 for null arguments or when the
// geometry mode has no code.
int MethodToChangeRequest(SLWMethodChange* request, const SLWMethDesc* method);
// Copies the fields both requested and allowed; fFixParam becomes the mask of the bits applied.
// 1; 0 (method unchanged) for null arguments or a requested and allowed geometry code above 9.
int ApplyChangeRequest(SLWMethDesc* method, const SLWMethodChange* request, uint16_t allowed);

// Pattern-area record from method: size factor, padding and the four crop values, and the
// permitted mask (size and padding always; the crop values only for geometry code 4, tCorrGeom 2
// with flag 0x8000). 1; 0 for null arguments.
int MethodToPatternArea(SLWPatternAreaParam* record, const SLWMethDesc* method);
// Back into method: size factor, padding and the four crop values (the mask is not stored).
// 1; 0 for null arguments.
int PatternAreaToMethod(const SLWPatternAreaParam* record, SLWMethDesc* method);
// The short form: the pattern block of a camera's additional calibration parameters, whose two
// leading words (filled flag, threshold line width) are left as they are. The same copies, no
// mask. 1; 0 for null arguments.
int MethodToPatternArea(SLWPatternParam* record, const SLWMethDesc* method);
int PatternAreaToMethod(const SLWPatternParam* record, SLWMethDesc* method);

// Display ids of a compound's used entries (the resID of each entry's source device).
// Sets every id of ids that a display of the display compound uses to -1. 1; 0 for a compound
// without 0x2 or an empty list.
int StrikeCompoundDisplays(const SLWCalibCompound* compound, SLWDisplayIdArray* ids);
// 1 when the compound is a display compound with a number of 0 or more and every used display
// of it is in ids (and, with a request carrying bit 0x2, its geometry code maps to the
// compound's tCorrGeom and bits 0x4/0x8000); 0 otherwise.
int CountSetDisplaysInList(const SLWCalibCompound* compound, const SLWDisplayIdArray* ids,
                           const SLWMethodChange* request);

// 3 when 0x2 is set, else 4 when 0x800 is set, else 0.
int32_t CompoundKind(const SLWCalibCompound* compound);
// (4, superCompoundID) when 0x800 is set, else (3, compoundID) when 0x2 is set, else (0, resID);
// 1, 0 for a null compound.
int CompoundKindAndNumber(const SLWCalibCompound* compound, int32_t* kind, int32_t* number);
// Kind 4: the super-compound number; kind 3: the display-compound number unless 0x800 is set;
// -1 for other kinds and for a compound with none of 0x1, 0x2, 0x800.
int32_t CompoundNumberOfKind(const SLWCalibCompound* compound, int32_t kind);
// tCorrGeom 1 or 2.
bool HasGeometryKind12(const SLWCalibCompound* compound);

// Whether the calibration carries the colour plane its colour kind reads from its second image
// (the camera-side map, whose plane count is the colour count: -1 while it has no descriptor):
// tCorrColor 0 or 1 needs more than 4 planes (plane 4), tCorrColor 3 more than 1 (plane 1);
// other kinds have none. False for a null compound.
bool HasColourCount(const SLWCalibCompound* compound);
// The map image (the first image: PrjBmp) of a display's calibration, as its compound record
// describes it or as a calibration record holds it: 1 with its width and height when both are
// positive and its pixel format is 0..8; else 0 with 0 and 0. Null outputs are skipped.
int GetMapImageSize(const SLWCalibCompound* compound, int32_t* width, int32_t* height);
int GetMapImageSize(const SLWCalibData* record, int32_t* width, int32_t* height);

// The compound is of kind 0, 3 or 4 as the lookups see it (withdrawn compounds are of none).
bool IsCompoundOfKind(const SLWCalibCompound* compound, int32_t kind);
// The compound's key for kind 0 (resID), 3 (compoundID) or another kind (superCompoundID).
int32_t CompoundKeyOfKind(const SLWCalibCompound* compound, int32_t kind);

}  // namespace lw
