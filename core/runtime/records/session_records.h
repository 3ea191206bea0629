#pragma once
// Plain records the calibration sessions pass between themselves, their remote cores and the
// front end, with the conversions they share: the display entry a remote core reports, the
// entity name entry of the manual multi-projector state, the method-override record, the front
// end's extended calibration options (and their feature-bit mapping onto SLWMethDesc) and the
// adjustment ranges of a pattern with their front-end form. Nothing here allocates or locks.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

// The control type of a remote core's display list: its work buffer holds SLWRemoteDisplayEntry
// records.
inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypeRemoteDisplays = 34;

// One display of the display list a remote core reports (the work buffer of a type-34 control
// block). The block is copied byte for byte between cores, so the layout is fixed.
struct SLWRemoteDisplayEntry {
  int32_t resID;         // -1
  int32_t iDeviceWord0;  // first word of the device information
  int32_t tKind;         // 0: a display of the remote core
  int32_t iSysEnum;      // -1
  int32_t iDeviceWord;   // copied into the device information
  float fDeviceValue;    // copied, truncated toward zero, into the device information
  int32_t tDevClass;     // 2
  int32_t width;
  int32_t height;
  int32_t splitRow, splitCol, splitRowQ, splitColQ, splitOrgDispW, splitOrgDispH;
  uint8_t further[16];
  int32_t processKind;  // 39 none
  int32_t iIndex;       // -1
  char szName[72];
  char16_t descStr[128];
  int32_t bSelected;
  int32_t iFurther;

  SLWRemoteDisplayEntry() { Reset(); }
  // The defaults above, everything else zero.
  void Reset();
  // Element initialiser of the runtime arrays.
  static void Init(SLWRemoteDisplayEntry* entry) { entry->Reset(); }
};
static_assert(sizeof(SLWRemoteDisplayEntry) == 420);
static_assert(offsetof(SLWRemoteDisplayEntry, splitRow) == 36);
static_assert(offsetof(SLWRemoteDisplayEntry, further) == 60);
static_assert(offsetof(SLWRemoteDisplayEntry, processKind) == 76);
static_assert(offsetof(SLWRemoteDisplayEntry, szName) == 84);
static_assert(offsetof(SLWRemoteDisplayEntry, descStr) == 156);
static_assert(offsetof(SLWRemoteDisplayEntry, bSelected) == 412);

// The presenters' name of the same 420-byte display entry.
using SLWDisplayDesc = SLWRemoteDisplayEntry;

// A compact copy of a remote display entry kept by the network calibration.
struct SLWRemoteDisplayRef {
  int32_t resID;
  int32_t iDeviceWord0;
  int32_t tKind;
  int32_t processKind;
  int32_t iIndex;
  char szName[72];

  // Takes the five words and the name of entry; returns ref (null for a null ref; a null entry
  // gives the entry defaults).
  static SLWRemoteDisplayRef* FromEntry(SLWRemoteDisplayRef* ref,
                                        const SLWRemoteDisplayEntry* entry);
};
static_assert(sizeof(SLWRemoteDisplayRef) == 92);

// The four words of SLWDeviceInfo after tDevClass (bPresent .. bHeld) that the display
// conversions fill: a set flag, the device word, the device value and the selected flag.
inline constexpr int kDeviceWordSet = 0;
inline constexpr int kDeviceWordValue = 1;
inline constexpr int kDeviceWordFloat = 2;
inline constexpr int kDeviceWordSelected = 3;
int32_t DeviceInfoWord(const SLWDeviceInfo& info, int index);
void SetDeviceInfoWord(SLWDeviceInfo* info, int index, int32_t value);

// Fills the device information from a display of the remote core (kind word 0; any other kind
// leaves it untouched). Fields not taken stay as they were. Null arguments do nothing.
void DeviceInfoFromRemoteDisplay(SLWDeviceInfo* info, const SLWRemoteDisplayEntry* entry);

// {x, y, width, height} of a display rectangle in integers; 1 when width and height are equal.
int SameDisplaySize(const int32_t* a, const int32_t* b);

// One element of the manual multi-projector state's name array.
struct SLWEntityName {
  int32_t id;           // -1
  int32_t processKind;  // 39: no process
  char szName[72];

  SLWEntityName() { Reset(); }
  void Reset();
  // Copies name (72 units with the terminator at most); an empty or null name clears the name.
  // The process kind becomes 22 and the id the given one: 1. A name that does not fit leaves
  // the reset entry {-1, 39, empty}: 0. A null entry: 0.
  static int Set(const char* name, SLWEntityName* entry, int32_t id);
};
static_assert(sizeof(SLWEntityName) == 80);

// Mask bits of SLWMethodOverride: which fields a method override carries.
inline constexpr uint32_t kOverrideWordA = 0x2;
inline constexpr uint32_t kOverrideWordB = 0x4;
inline constexpr uint32_t kOverrideContentRatio = 0x8;
inline constexpr uint32_t kOverrideGeomCorrArea = 0x10;
inline constexpr uint32_t kOverrideEdgeBlendLinearize = 0x20;
inline constexpr uint32_t kOverrideFeatureBits = 0x40;
inline constexpr uint32_t kOverrideWordC = 0x400;
inline constexpr uint32_t kOverrideWordD = 0x800;
inline constexpr uint32_t kOverridePatternPadding = 0x1000;
inline constexpr uint32_t kOverrideCamSpaceConvert = 0x2000;
inline constexpr uint32_t kOverrideFieldMask = 0x3C7E;

struct SLWExtCalibOptions;

// A partial method description: the fields whose bit is set in fMask replace the session's.
struct SLWMethodOverride {
  uint32_t fMask = 0;
  int32_t iWord = 0;
  int32_t iWordA = 0;
  int32_t tCamSpaceConvert = 0;
  int32_t iWordB = 0;
  float defCntRatio = 0.0f;
  float fGeomCorrAreaSz = 0.0f;
  int32_t patternPadding = 0;
  float fEdgeBlendLinearize = 0.0f;
  uint32_t fExtCalib = 0;  // in the layout of SLWMethDesc::fExtCalib
  int32_t iWordC = 0;
  int32_t iWordD = 0;

  // dst's field bits become src's (bit 0x1 and bits outside kOverrideFieldMask kept), and each
  // field src carries is copied. Null arguments do nothing.
  static void Merge(SLWMethodOverride* destination, const SLWMethodOverride* source);
  // For the bits already set in the override's mask only: takes those fields from the options
  // (the feature bits rebuilt from the twelve option flags). Null arguments do nothing.
  static void TakeOptions(SLWMethodOverride* override, const SLWExtCalibOptions* options);
};
static_assert(sizeof(SLWMethodOverride) == 48);

// The front end's extended calibration options. Each feature flag is 0 or 1 and stands for one
// bit of SLWMethDesc::fExtCalib (kExtCalibFeatureBits, in flag order).
struct SLWExtCalibOptions {
  int32_t bFeature1 = 0, bFeature2 = 0;
  float fGeomCorrAreaSz = 0.0f;
  int32_t patternPadding = 0;
  int32_t bFeature3 = 0, bFeature4 = 0, bFeature5 = 0, bFeature6 = 0, bFeature7 = 0, bFeature8 = 0,
          bFeature9 = 0;
  float fEdgeBlendLinearize = 0.0f;
  int32_t bFeature10 = 0, bFeature11 = 0, bFeature12 = 0;
  float defCntRatio = 0.0f;
  int32_t qCount = 1;            // at least 1
  int32_t tCamSpaceConvert = 0;  // 0 or 1

  // Area at least 0.1, padding at least 0, ratio at least 0, count at least 1, conversion kind
  // 0 or 1 (anything else 0). A null record does nothing.
  static void Clamp(SLWExtCalibOptions* options);
  // The twelve flags in their order (pointers into the record).
  static void Flags(SLWExtCalibOptions* options, int32_t* flags[12]);
  static void Flags(const SLWExtCalibOptions* options, const int32_t* flags[12]);
};
static_assert(sizeof(SLWExtCalibOptions) == 72);

// The bit of fExtCalib that each option flag stands for, in flag order.
inline constexpr int kExtCalibFeatureBits[12] = {7, 6, 5, 13, 14, 4, 3, 9, 18, 16, 20, 17};

// The flags from their bits and the five values from the method description, then Clamp.
void ExtCalibOptionsFromMethDesc(SLWExtCalibOptions* options, const SLWMethDesc* method);
// The five values back and each flag's bit set or cleared; every other bit of fExtCalib kept.
void MethDescFromExtCalibOptions(SLWMethDesc* method, const SLWExtCalibOptions* options);

// Adjustment ranges of a pattern: four groups {maximum, minimum, step, default}, then two words
// and nine adjustment values normalised to 0..1.
struct SLWAdjustRange {
  int32_t maximum, minimum, step, defaultValue;
};
struct SLWAdjustRanges {
  SLWAdjustRange groups[4];
  int32_t iWords[2];
  float values[9];

  SLWAdjustRanges() { SetDefaults(); }
  // Groups (300, 0, 20, 100), (200, -200, 20, 0), (300, -300, 30, 0), (100, -100, 10, 0); the
  // rest zero.
  void SetDefaults();
};
static_assert(sizeof(SLWAdjustRanges) == 108);

// The front end's form of the last part of SLWAdjustRanges: the two words and the nine values
// in display ranges (0..3 twice, -1..1 twice, -3..3 three times, -0.5..0.5 twice).
struct SLWAdjustGuiValues {
  int32_t iWords[2] = {0, 0};
  float values[9] = {};
};
static_assert(sizeof(SLWAdjustGuiValues) == 44);

// Normalised values to display ranges (clamped). 1; 0 for a null argument.
int AdjustValuesToGui(const SLWAdjustRanges* ranges, SLWAdjustGuiValues* gui);
// The ranges get their defaults, then the two words and the nine values mapped back, each
// clamped to 0..1. 1; 0 for a null argument.
int AdjustValuesFromGui(SLWAdjustRanges* ranges, const SLWAdjustGuiValues* gui);

// Intrinsic parameters in the front end's adjustment form: the last 44 bytes of the ranges hold
// width, height and the nine values of SLWIntrinsicParameter normalised to 0..1. From the GUI
// form to the normalised record (focal lengths 0..3, principal point -1..1, radial -3..3,
// tangential -0.5..0.5) and back (the ranges get their defaults first). 1; 0 for a null one.
int IntrinsicFromGuiForm(const SLWAdjustRanges* ranges, SLWIntrinsicParameter* intrinsic);
int IntrinsicToGuiForm(const SLWIntrinsicParameter* intrinsic, SLWAdjustRanges* ranges);

}  // namespace lw
