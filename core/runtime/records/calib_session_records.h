#pragma once
// Plain records of the calibration sessions' and steps' data sets: the lists of entries a session
// works on, the parameters it hands to its threshold and dot-detection steps, the scatter
// parameters, the intrinsic projector-calibration set-up and the network-calibration parameters.
// Layouts are fixed: the records are copied whole between agents.
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/gui_converters.h"
#include "core/runtime/records/session_entries.h"
#include "core/runtime/records/session_progress_record.h"
#include "core/runtime/records/session_records.h"

namespace lw {

// A 16-byte entry of the session's entry list (four words, zero when new).
struct SLWSessionEntry {
  int32_t words[4];
};
static_assert(sizeof(SLWSessionEntry) == 16);

using SLWSessionOutputArray = SLWArray<SLWSessionOutputEntry>;
using SLWSessionDeviceArray = SLWArray<SLWSessionDeviceEntry>;
using SLWSessionEntryArray = SLWArray<SLWSessionEntry, DefaultElements<SLWSessionEntry>>;
using SLWSessionValueArray = SLWArray<int32_t, ZeroFilledValues<int32_t>>;

// Threshold settings handed to the threshold steps.
struct SLWThresholdCtrl {
  int32_t settings[8] = {};
  int32_t bEnable = 1;
  float factor = 1.0f;

  void Reset() { *this = SLWThresholdCtrl{}; }
};
static_assert(sizeof(SLWThresholdCtrl) == 40);

// Blob detection of the dot-detection, colour, bubble-inspection and auto-threshold steps.
struct SLWBlobDetectParam {
  float greyFraction = 7.0f / 255.0f;
  int32_t minArea = 2500;
  int32_t maxArea = 35000;
};
static_assert(sizeof(SLWBlobDetectParam) == 12);

// The pattern area record (13 words): six leading words, then the pattern area parameters the
// front end edits. Zero when reset (not the parameters' own defaults).
struct SLWPatternAreaRecord {
  // Message first, show dialog, two words, grey level, threshold of the bubble inspection.
  int32_t leading[6] = {};
  SLWPatternAreaParam area;

  void Clear();
};
static_assert(sizeof(SLWPatternAreaRecord) == 52);

// Parameters of the scatter calibration (15 words).
struct SLWScatterCalibParam {
  float factor = 1.0f;
  float distance = 1000.0f;
  float factors[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int32_t countA = 5;
  int32_t countB = 4;
  int32_t bFlag = 0;

  void SetDefaults() { *this = SLWScatterCalibParam{}; }
};
static_assert(sizeof(SLWScatterCalibParam) == 60);

// The set-up of the intrinsic projector calibration. Zero as a whole when cleared (the step
// fills the ranges; their defaults are not applied here).
struct SLWIntrinsicPrjSetup {
  int32_t iWords[2];
  SLWAdjustRanges ranges;
  int32_t iFurther[15];

  SLWIntrinsicPrjSetup() { Clear(); }
  void Clear();
};
static_assert(sizeof(SLWIntrinsicPrjSetup) == 176);

// One remote core of a network calibration (336 bytes): a word, the core's name and the file
// name of its calibration set.
struct SLWNetCalibCore {
  int32_t iWord;
  char szName[72];
  char szCalibSet[260];
};
static_assert(sizeof(SLWNetCalibCore) == 336);

// Control type of the network-calibration parameters' front-end form.
inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypeNetCalibParam = 30;

// Validity bits of the network-calibration parameters, one per value in value order, and the
// path's.
inline constexpr uint32_t kNetCalibValueFlags[10] = {0x2,    0x2000, 0x4,  0x8,   0x10,
                                                     0x1000, 0x20,   0x40, 0x400, 0x800};
inline constexpr uint32_t kNetCalibPathFlag = 0x100;  // also: save the result as a super set
inline constexpr int kNetCalibValueCount = 10;
// The value (0-based) that is never below 0.
inline constexpr int kNetCalibNonNegativeValue = 5;

// The fixed block of the network-calibration parameters (324 bytes): five words, the validity
// word, ten 32-bit values whose meaning belongs to the sessions (the fourth is the content
// aspect, the fifth a factor), and the path of the super set.
struct SLWNetCalibBlock {
  int32_t words[5];
  uint32_t fValid;      // which values (and the path) a front end's block may change
  int32_t values0[3];   // values 1-3
  float contentAspect;  // value 4; 4:3 when reset
  float factor;         // value 5; 1.2 when reset
  int32_t values5[5];   // values 6-10 (value 6 never below 0)
  char szSuperSet[260];
};
static_assert(sizeof(SLWNetCalibBlock) == 324);
static_assert(offsetof(SLWNetCalibBlock, fValid) == 20);
static_assert(offsetof(SLWNetCalibBlock, contentAspect) == 36);

// Value i (0-based) of the block as its 32-bit word.
int32_t NetCalibValue(const SLWNetCalibBlock& block, int i);
void SetNetCalibValue(SLWNetCalibBlock* block, int i, int32_t word);

// The init buffer of control type 30.
struct SLWNetCalibCtrlInit {
  uint32_t fValid;
  int32_t values[10];
  char szPath[260];
  int32_t count;
};
static_assert(sizeof(SLWNetCalibCtrlInit) == 308);

using SLWNetCalibCoreArray = SLWArray<SLWNetCalibCore, DefaultElements<SLWNetCalibCore>>;

struct SLWNetCalibParam {
  SLWNetCalibBlock block;
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWNetCalibBlock));
  SLWNetCalibCoreArray cores;

  SLWNetCalibParam() { Reset(); }
  SLWNetCalibParam(const SLWNetCalibParam&) = delete;
  SLWNetCalibParam& operator=(const SLWNetCalibParam&) = delete;

  // Block zero with aspect 4:3 and factor 1.2; the core descriptors freed.
  void Reset();
  // Block and descriptors of source. 1; 0 for a null argument, descriptors of another size or
  // exhausted memory (the block is then already copied).
  static int CopyFrom(SLWNetCalibParam* destination, const SLWNetCalibParam* source);
  // CopyFrom, or Reset for a null source (1).
  int AssignOrReset(const SLWNetCalibParam* source);
  // Fills a type-30 block: init buffer cleared, then the validity word, the values (the sixth
  // raised to 0), the path and the descriptor count; the descriptors into the work buffer (freed
  // for none). 1; 0 for another type or no init buffer; -1 when the work buffer cannot be sized.
  int ToControlData(SLWUMA_GUICtrlData* ctrl) const;
  // Takes a type-30 block: the descriptors from the work buffer (none for a count without work
  // buffer), then each value and the path whose bit is set in this record's own validity word
  // (the sixth raised to 0). 1; 0 for another type, an init buffer short of the type's size or
  // a count the work buffer does not hold (nothing changed); -1 when memory runs out.
  int FromControlData(const SLWUMA_GUICtrlData* ctrl);
};

}  // namespace lw
