#pragma once
// Converters between core records and control-data blocks (the front end's form of an interaction
// member). A forward converter fills a block's init buffer, and its work buffer where the type has
// one, from a record; a reverse converter copies the values the front end may change back into a
// record, clamped. The init and work layouts below are an interface format shared with the front
// ends: fields in order, naturally aligned.
//
// Results: 0 for a null block or a block without its init buffer (or without the work buffer a
// reverse converter reads), -1 for a control type the converter does not take, a buffer shorter
// than what is read or written, or exhausted memory; 1 done. Converters take no lock.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/content_space_info.h"
#include "core/runtime/records/display_enumeration.h"
#include "core/runtime/records/manual_mp_records.h"
#include "core/runtime/records/model_treat_records.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/pose_record.h"
#include "core/runtime/records/round_cave_record.h"

namespace lw {

// 1 when block has type typeA or typeB and an init buffer; 0 for a null block or no init buffer;
// -1 for another type.
int CheckConverterBlock(const SLWUMA_GUICtrlData* block, ELWUMA_GUICtrlTyp typeA,
                        ELWUMA_GUICtrlTyp typeB);
inline int CheckConverterBlock(const SLWUMA_GUICtrlData* block, ELWUMA_GUICtrlTyp type) {
  return CheckConverterBlock(block, type, type);
}

// A front end's value clamped into [low, high]; a value that is no number (NaN, infinite) takes
// the lower bound, which std::clamp would hand on unchanged.
inline float ClampFinite(float value, float low, float high) {
  if (!std::isfinite(value)) return low;
  return value < low ? low : value > high ? high : value;
}

// The init buffer as a layout: read whole and written back whole, so bytes a converter does not
// set keep what they held. false (nothing read or written) when the buffer is shorter.
template <typename Layout>
bool ReadCtrlInit(const SLWUMA_GUICtrlData& block, Layout* out) {
  static_assert(std::is_trivially_copyable_v<Layout>);
  if (block.initBuffer == nullptr || block.initSize < sizeof(Layout)) return false;
  std::memcpy(out, block.initBuffer, sizeof(Layout));
  return true;
}
template <typename Layout>
bool WriteCtrlInit(SLWUMA_GUICtrlData* block, const Layout& layout) {
  static_assert(std::is_trivially_copyable_v<Layout>);
  if (block->initBuffer == nullptr || block->initSize < sizeof(Layout)) return false;
  std::memcpy(block->initBuffer, &layout, sizeof(Layout));
  return true;
}
// Reads the first sizeof(Layout) bytes of the work buffer; false when it is shorter or absent.
template <typename Layout>
bool ReadCtrlWork(const SLWUMA_GUICtrlData& block, Layout* out) {
  static_assert(std::is_trivially_copyable_v<Layout>);
  if (block.workBuffer == nullptr || block.workSize < sizeof(Layout)) return false;
  std::memcpy(out, block.workBuffer, sizeof(Layout));
  return true;
}

// ---- Type 16: calibration method description (39 words; the unnamed word before the display
// arrangement is not sent).
struct SLWUMA_MethDescInit {
  int32_t tCorrGeom, tCorrColor, tCorrAmb, tTexMapping, tCamSpaceConvert;
  uint32_t fExtCorrColor, fExtCalib, fDefRenderFeature;
  int32_t bKeepCntRatio, qImgToB;
  float brightDlt, defCntRatio;
  int32_t bOrthogonalCnt;
  uint8_t minCamCtrlDiff;  // low byte of its word; the other three bytes are left as they were
  uint8_t minCamCtrlDiffRest[3];
  float fCamColorCut, fCamKell, fPrjKell;
  int32_t bUseVignetteEffectFilter, bExtCamOptions, bAWBCamUsed, bSkipMPCamAdjust;
  float vDefBgColor[4];
  float vP2CMapBound[4];  // L, T, R, B
  float fGeomCorrAreaSz;
  int32_t patternPadding;
  int32_t vPatternCrop[4];  // L, T, R, B
  float fEdgeBlendLinearize;
  uint32_t fFixParam;
  int32_t tDisplayArrangement;
  int32_t iAfterArrangement;
};
static_assert(sizeof(SLWUMA_MethDescInit) == 156);
static_assert(offsetof(SLWUMA_MethDescInit, bOrthogonalCnt) == 48);
static_assert(offsetof(SLWUMA_MethDescInit, minCamCtrlDiff) == 52);
static_assert(offsetof(SLWUMA_MethDescInit, fCamColorCut) == 56);
static_assert(offsetof(SLWUMA_MethDescInit, vDefBgColor) == 84);
static_assert(offsetof(SLWUMA_MethDescInit, fGeomCorrAreaSz) == 116);
static_assert(offsetof(SLWUMA_MethDescInit, patternPadding) == 120);
static_assert(offsetof(SLWUMA_MethDescInit, fEdgeBlendLinearize) == 140);
static_assert(offsetof(SLWUMA_MethDescInit, tDisplayArrangement) == 148);

// Frees the work buffer and writes the method description (a negative padding as 0).
int MethDescToCtrlData(SLWUMA_GUICtrlData* block, const SLWMethDesc* record);
// The reverse for the same fields (padding at least 0), except the word after the display
// arrangement.
int CtrlDataToMethDesc(SLWMethDesc* record, const SLWUMA_GUICtrlData* block);

// ---- Type 8: one 64-bit value.
struct SLWCtrlValue8 {
  int32_t iWord0 = 0;
  uint8_t value[8] = {};
};
struct SLWUMA_Value8Init {
  int32_t words[5];  // {3, 0, 4, 0, 2}
};
static_assert(sizeof(SLWUMA_Value8Init) == 20);

// Init {3, 0, 4, 0, 2}; work = the 8-byte value.
int ValueToCtrlData8(SLWUMA_GUICtrlData* block, const SLWCtrlValue8* record);
// Needs a work buffer of at least 8 bytes; copies them into the record.
int CtrlDataToValue8(SLWCtrlValue8* record, const SLWUMA_GUICtrlData* block);

// ---- Type 38: file and name selection.
struct SLWFileNameSel {
  uint32_t fFlags = 0;  // 0x1 path sent, 0x4 name sent
  char path[260] = {};
  char secondPath[260] = {};
  char16_t name[128] = {};
};
struct SLWUMA_FileNameSelInit {
  uint32_t fFlags;
  int32_t iWord1;
  char path[260];
  char16_t name[128];
};
static_assert(sizeof(SLWUMA_FileNameSelInit) == 524);
static_assert(offsetof(SLWUMA_FileNameSelInit, path) == 8);
static_assert(offsetof(SLWUMA_FileNameSelInit, name) == 268);

// Frees the work buffer, zeroes the init block, then flags, path (flag 0x1) and name (flag 0x4).
int FileNameSelToCtrlData(SLWUMA_GUICtrlData* block, const SLWFileNameSel* record);

// ---- Type 39: mode and size, the setup of a 3D-model calibration: the mode word, the first
// marker id and the number of markers.
struct SLW3DCalibSetup {
  int32_t mode = 0;  // 0..2
  int32_t count = 0;
  int32_t size = 0;
};
struct SLWUMA_ModeSizeInit {
  int32_t mode, count, size;
};
static_assert(sizeof(SLWUMA_ModeSizeInit) == 12);

// Frees the work buffer; init {mode, count, size}.
int ModeSizeToCtrlData(SLWUMA_GUICtrlData* block, const SLW3DCalibSetup* record);
// Takes the three values: a mode outside 0..2 becomes 0, a negative count 0, a size of 0..3
// becomes 4 and a size above limit (unsigned, so a negative size too) becomes limit. *valid is 1
// unless a value was corrected (0) or the block was refused (0).
int CtrlDataToModeSize(SLW3DCalibSetup* record, const SLWUMA_GUICtrlData* block, int32_t* valid,
                       uint32_t limit);

// ---- Type 42: perspective pose. The init block leads with the pose as the front end reads it
// (SLWUMA_PerspViewProjectPoseParam, 260 bytes), then three words.
// Frees the work buffer, zeroes the pose part and the block's last-but-one word, then exports the
// pose into it (left zero when the pose is not valid).
int PoseParamToCtrlData(SLWUMA_GUICtrlData* block, const SLWPoseRecord* pose);

// ---- Types 43 and 44: model file selection.
struct SLWModelFileSel {
  int32_t firstKind = 0;  // 0..1
  int32_t secondId = 0;
  char firstPath[260] = {};
  char secondPath[260] = {};
  uint32_t options = 0;
  uint32_t fFlags = 0;   // 9 bits
  int32_t atLeast8 = 8;  // at least 8
  int32_t notZero = 1;   // not 0
  int32_t atLeast1 = 1;  // at least 1
};
struct SLWUMA_ModelFileSelInit43 {
  int32_t firstKind;
  char firstPath[260];
};
static_assert(sizeof(SLWUMA_ModelFileSelInit43) == 264);
struct SLWUMA_ModelFileSelInit44 {
  int32_t secondId;
  char secondPath[260];
  uint32_t options;
  uint32_t fFlags;
  int32_t atLeast8;
  int32_t atLeast1;
  int32_t notZero;
};
static_assert(sizeof(SLWUMA_ModelFileSelInit44) == 284);
static_assert(offsetof(SLWUMA_ModelFileSelInit44, options) == 264);
static_assert(offsetof(SLWUMA_ModelFileSelInit44, notZero) == 280);

// Frees the work buffer; type 43 {kind, first path}, type 44 {id, second path, options, flags,
// at-least-8, at-least-1, not-0}.
int ModelFileSelToCtrlData(SLWUMA_GUICtrlData* block, const SLWModelFileSel* record);
// Type 43 takes kind (outside 0..1 becomes 0 and *valid 0) and path; type 44 takes the path,
// options, flags (9 bits), at-least-8 (0..7 become 8, unsigned test), not-0 (0 becomes 1),
// at-least-1 (0 and below become 1), and *valid is 0 when the block's id differs from the
// record's.
int CtrlDataToModelFileSel(const SLWUMA_GUICtrlData* block, int32_t* valid,
                           SLWModelFileSel* record);
// The fields of the treatment parameters that the selection shows (type 43: the set's kind and
// path; type 44: the model's id, path, flag, option bits, hole contour limit, detection angle
// and search size), and the fields a selection block of that type gives back.
SLWModelFileSel ModelFileSelOf(const SLW3DModelTreatParam& param);
void TakeModelFileSel(SLW3DModelTreatParam* param, const SLWModelFileSel& selection, int32_t type);

// ---- Type 45: choice. *value takes the init block's first word when it is 0..2 (result 1,
// *valid 1); otherwise result 0 and *valid 0.
int CtrlDataToChoice(int32_t* valid, const SLWUMA_GUICtrlData* block, int32_t* value);

// ---- Types 19 (geometry) and 20 (adjustment): round cave. Init = the twelve range limits.
static_assert(sizeof(SLWViewParamRanges) == 48);
// Type 19: work = the 14-word geometry block; type 20: work = the 15-float adjustment block.
int RoundCaveToCtrlData(SLWUMA_GUICtrlData* block, const SLWRoundCaveRecord* record);
// Type 19 replaces the geometry block, its first six values clamped to the init block's ranges;
// type 20 replaces the adjustment block and clamps it (ClampRoundCaveAdjust).
int CtrlDataToRoundCave(SLWRoundCaveRecord* record, const SLWUMA_GUICtrlData* block);

// ---- Types 4 (size slider only) and 61 (size, padding and crop): pattern area parameters.
struct SLWPatternAreaParam {
  uint32_t permittedMask = 0;    // 0x1 size factor, 0x2 crop values, 0x4 padding
  float fGeomCorrAreaSz = 1.2f;  // 0.5..10
  int32_t patternPadding = 0;    // at least 0
  int32_t vPatternCropL = 0, vPatternCropT = 0, vPatternCropR = 0, vPatternCropB = 0;
};
// The slider {5, 100, 5, s, s} with s = (int32)(f x 95 + 5).
struct SLWUMA_PatternAreaSlider {
  int32_t minimum, maximum, step, value, defaultValue;
};
struct SLWUMA_PatternAreaInit4 {
  SLWUMA_PatternAreaSlider slider;
  int32_t iWord5;
};
static_assert(sizeof(SLWUMA_PatternAreaInit4) == 24);
struct SLWUMA_PatternAreaInit61 {
  SLWUMA_PatternAreaSlider slider;
  int32_t iWord5;
  uint32_t permittedMask;
  uint32_t requestedMask;
  float fraction;  // the size factor as f
  int32_t patternPadding;
  int32_t vPatternCrop[4];  // L, T, R, B
};
static_assert(sizeof(SLWUMA_PatternAreaInit61) == 56);
static_assert(offsetof(SLWUMA_PatternAreaInit61, permittedMask) == 24);
static_assert(offsetof(SLWUMA_PatternAreaInit61, fraction) == 32);

// The size factor's fraction: min(1, max(0, factor - 0.5) / 9.5); and back: f x 9.5 + 0.5 in
// [0.5, 10].
float AreaSizeToFraction(float factor);
float FractionToAreaSize(float fraction);

// Type 4: the slider and a 4-byte work buffer holding f. Type 61: the slider, then permitted mask
// (record mask and 7), requested 0, f, padding (negative as 0) and the crop values; no work part.
int PatternAreaToCtrlData(SLWUMA_GUICtrlData* block, const SLWPatternAreaParam* record);
// *changed is 0 once block and init buffer are there (left alone otherwise). Type 4 takes the
// size factor from a work buffer of at least 4 bytes (bit 0x1); type 61 applies the bits set in
// requested, permitted and the record's own mask: 0x1 size factor, 0x4 padding, 0x2 crop values
// (negatives to 0), and reports them in *changed.
int CtrlDataToPatternArea(SLWPatternAreaParam* record, const SLWUMA_GUICtrlData* block,
                          uint32_t* changed);

// ---- Type 56: content spaces. Init = {entry count}; work = the entries as stored. An empty list
// frees the work buffer; a failed allocation sets the count to 0 (-1).
int ContentSpacesToCtrlData(SLWUMA_GUICtrlData* block, const SLWContentSpaceInfoList* list);

// ---- Type 27: manual mapping-point set. The init block has the layout of
// SLWManualMPPresetParam: {1, the preset's words 1 to 11, entry count}.
static_assert(sizeof(SLWManualMPPresetParam) == 52);
static_assert(offsetof(SLWManualMPPresetParam, presetTyp) == 12);
static_assert(offsetof(SLWManualMPPresetParam, iReserved1) == 48);
// One work item per entry.
struct SLWUMA_ManualMPItem {
  int32_t iIndex;
  int32_t iSysEnum;
  int32_t rDimW;
  int32_t rDimH;
  uint32_t deviceWordAfterRect;   // the device's second word after its rectangle
  uint32_t deviceWordAfterClass;  // the third of the four device words after its class
  int32_t tDevClass;
  char16_t descStr[260];
  char szName[72];
};
static_assert(sizeof(SLWUMA_ManualMPItem) == 620);
static_assert(offsetof(SLWUMA_ManualMPItem, descStr) == 28);
static_assert(offsetof(SLWUMA_ManualMPItem, szName) == 548);

// A valid set (first word not 0): the init block and one item per entry (no entries free the work
// buffer); an invalid set: the parameter defaults and no work buffer. 1; 0 null block, no init
// buffer or another type; -1 a short init buffer or exhausted memory.
int ManualMPSetToCtrlData(SLWUMA_GUICtrlData* block, const SLWManualMPPreset* preset);
// Needs type 27, an init block whose first word is not 0 and a preset type of 0..3; then the
// preset's first twelve words become {1, word 1, word 2, preset type, six floats, two counts}
// and the result is 1; otherwise 0.
int CtrlDataToManualMPPreset(SLWManualMPPreset* preset, const SLWUMA_GUICtrlData* block);

// ---- Type 15: the GUI service's display state. Init = {record word 0, 0, record words 1..6}.
struct SLWUMA_DisplayStateInit {
  int32_t tmRebuilt;
  int32_t iReserved;
  int32_t iWords[6];
};
static_assert(sizeof(SLWUMA_DisplayStateInit) == 32);

// Fills the init block from the record and drops the work buffer. 1; 0 null block, no init
// buffer or null record; -1 another type or a short init buffer.
int DisplayStateToCtrlData(SLWUMA_GUICtrlData* block, const SLWDisplayStateInfo* record);

}  // namespace lw
