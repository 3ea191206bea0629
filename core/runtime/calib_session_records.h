#pragma once
// Plain records of the calibration sessions' and steps' data sets: the lists of entries a session
// works on, the parameters it hands to its threshold and dot-detection steps, the scatter
// parameters, the intrinsic projector-calibration set-up and the network-calibration parameters.
// Layouts are fixed: the records are copied whole between agents.
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/runtime/array.h"
#include "core/runtime/calibration_defaults.h"
#include "core/runtime/element_policies.h"
#include "core/runtime/gui_converters.h"
#include "core/runtime/session_entries.h"
#include "core/runtime/session_progress_record.h"
#include "core/runtime/session_records.h"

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

// The pattern area record (13 words): the pattern area parameters the front end edits, then
// further words. Zero when reset (not the parameters' own defaults).
struct SLWPatternAreaRecord {
  SLWPatternAreaParam area;
  int32_t further[6] = {};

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

// The fixed block of the network-calibration parameters (324 bytes).
struct SLWNetCalibBlock {
  uint32_t fChangeable;   // word 0: which fields the front end may change
  uint16_t startTime[8];  // words 1-4: a SYSTEMTIME
  int32_t words[7];       // words 5-11
  uint32_t fFlags;        // word 12; 0x100 save the result as a super set
  float contentAspect;    // 4:3 when reset
  float factor;           // 1.2 when reset
  int32_t iWord15;
  char szSuperSet[260];
};
static_assert(sizeof(SLWNetCalibBlock) == 324);

using SLWNetCalibCoreArray = SLWArray<SLWNetCalibCore, DefaultElements<SLWNetCalibCore>>;

struct SLWNetCalibParam {
  SLWNetCalibBlock block;
  SLWNetCalibCoreArray cores;

  SLWNetCalibParam() { Reset(); }
  SLWNetCalibParam(const SLWNetCalibParam&) = delete;
  SLWNetCalibParam& operator=(const SLWNetCalibParam&) = delete;

  // Block zero with aspect 4:3 and factor 1.2; the core descriptors freed.
  void Reset();
  // Block and descriptors of source. 1; 0 for a null argument, descriptors of another size or
  // exhausted memory (the block is then already copied).
  static int CopyFrom(SLWNetCalibParam* destination, const SLWNetCalibParam* source);
};

}  // namespace lw
