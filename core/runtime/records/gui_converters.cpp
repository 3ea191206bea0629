/*
 * Carries values between runtime records and typed GUI control blocks, which hold an init buffer
 * and, for some types, a work buffer. Converters first check the block's presence and type; the
 * usual results are 1 for done, 0 for something missing and -1 for a wrong type or a buffer that
 * cannot be used. Towards a block, the init data is written and the work buffer is replaced or
 * destroyed, so that old work data does not stay beside new init data. Towards a record, data is
 * read into a local copy first, and depending on the type, bad values are corrected or the block
 * is refused.
 */
#include "core/runtime/records/gui_converters.h"

#include <algorithm>

namespace lw {
namespace {

// A reverse converter's refusal: the out flag 0 and the check's result.
int Refuse(int32_t* flag, int result) {
  if (flag != nullptr) *flag = 0;
  return result;
}

}  // namespace

// Gate for the converters: 0 for a missing block or init buffer, -1 for a type that matches
// neither argument, 1 otherwise. The null tests come first because the type is read through the
// pointer. Buffer sizes are not judged here; the converters do that when they read or write.
int CheckConverterBlock(const SLWUMA_GUICtrlData* block, ELWUMA_GUICtrlTyp typeA,
                        ELWUMA_GUICtrlTyp typeB) {
  if (block == nullptr || block->initBuffer == nullptr) return 0;
  if (block->type != typeA && block->type != typeB) return -1;
  return 1;
}

// ---- Type 16

int MethDescToCtrlData(SLWUMA_GUICtrlData* block, const SLWMethDesc* record) {
  const int check = CheckConverterBlock(block, 16);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  SLWUMA_MethDescInit init;
  // The present init data is read before it is overlaid, so a field without a counterpart in the
  // record survives the write-back. A failed read returns before the work buffer is destroyed.
  if (!ReadCtrlInit(*block, &init)) return -1;
  DestroyGUICtrlWorkBuffer(block);
  const SLWMethDesc& m = *record;
  init.tCorrGeom = m.tCorrGeom;
  init.tCorrColor = m.tCorrColor;
  init.tCorrAmb = m.tCorrAmb;
  init.tTexMapping = m.tTexMapping;
  init.tCamSpaceConvert = m.tCamSpaceConvert;
  init.fExtCorrColor = m.fExtCorrColor;
  init.fExtCalib = m.fExtCalib;
  init.fDefRenderFeature = m.fDefRenderFeature;
  init.bKeepCntRatio = m.bKeepCntRatio;
  init.qImgToB = m.qImgToB;
  init.brightDlt = m.brightDlt;
  init.defCntRatio = m.defCntRatio;
  init.bOrthogonalCnt = m.bOrthogonalCnt;
  init.minCamCtrlDiff = m.minCamCtrlDiff;
  init.fCamColorCut = m.fCamColorCut;
  init.fCamKell = m.fCamKell;
  init.fPrjKell = m.fPrjKell;
  init.bUseVignetteEffectFilter = m.bUseVignetteEffectFilter;
  init.bExtCamOptions = m.bExtCamOptions;
  init.bAWBCamUsed = m.bAWBCamUsed;
  init.bSkipMPCamAdjust = m.bSkipMPCamAdjust;
  // The record keeps the colour in four separate fields and the block in an array. Index order
  // must match CtrlDataToMethDesc, or a round trip would swap components; the same holds for the
  // bounds and crops, which run left, top, right, bottom.
  init.vDefBgColor[0] = m.vDefBgColor0;
  init.vDefBgColor[1] = m.vDefBgColor1;
  init.vDefBgColor[2] = m.vDefBgColor2;
  init.vDefBgColor[3] = m.vDefBgColor3;
  init.vP2CMapBound[0] = m.vP2CMapBoundL;
  init.vP2CMapBound[1] = m.vP2CMapBoundT;
  init.vP2CMapBound[2] = m.vP2CMapBoundR;
  init.vP2CMapBound[3] = m.vP2CMapBoundB;
  init.fGeomCorrAreaSz = m.fGeomCorrAreaSz;
  // A negative padding becomes 0 in this direction and in the reverse one.
  init.patternPadding = std::max(m.patternPadding, 0);
  init.vPatternCrop[0] = m.vPatternCropL;
  init.vPatternCrop[1] = m.vPatternCropT;
  init.vPatternCrop[2] = m.vPatternCropR;
  init.vPatternCrop[3] = m.vPatternCropB;
  init.fEdgeBlendLinearize = m.fEdgeBlendLinearize;
  init.fFixParam = m.fFixParam;
  init.tDisplayArrangement = m.tDisplayArrangement;
  // Goes one way: reading a block back leaves the record's iReserved1 as it was.
  init.iAfterArrangement = m.iReserved1;
  WriteCtrlInit(block, init);
  return 1;
}

// Mirrors MethDescToCtrlData. The record is written after the init data has been read
// successfully, so on a failure it keeps its old values. Apart from the padding, values are taken
// over without a range check.
int CtrlDataToMethDesc(SLWMethDesc* record, const SLWUMA_GUICtrlData* block) {
  const int check = CheckConverterBlock(block, 16);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  SLWUMA_MethDescInit init;
  if (!ReadCtrlInit(*block, &init)) return -1;
  SLWMethDesc& m = *record;
  m.tCorrGeom = init.tCorrGeom;
  m.tCorrColor = init.tCorrColor;
  m.tCorrAmb = init.tCorrAmb;
  m.tTexMapping = init.tTexMapping;
  m.tCamSpaceConvert = init.tCamSpaceConvert;
  m.fExtCorrColor = init.fExtCorrColor;
  m.fExtCalib = init.fExtCalib;
  m.fDefRenderFeature = init.fDefRenderFeature;
  m.bKeepCntRatio = init.bKeepCntRatio;
  m.qImgToB = init.qImgToB;
  m.brightDlt = init.brightDlt;
  m.defCntRatio = init.defCntRatio;
  m.bOrthogonalCnt = init.bOrthogonalCnt;
  m.minCamCtrlDiff = init.minCamCtrlDiff;
  m.fCamColorCut = init.fCamColorCut;
  m.fCamKell = init.fCamKell;
  m.fPrjKell = init.fPrjKell;
  m.bUseVignetteEffectFilter = init.bUseVignetteEffectFilter;
  m.bExtCamOptions = init.bExtCamOptions;
  m.bAWBCamUsed = init.bAWBCamUsed;
  m.bSkipMPCamAdjust = init.bSkipMPCamAdjust;
  m.vDefBgColor0 = init.vDefBgColor[0];
  m.vDefBgColor1 = init.vDefBgColor[1];
  m.vDefBgColor2 = init.vDefBgColor[2];
  m.vDefBgColor3 = init.vDefBgColor[3];
  m.vP2CMapBoundL = init.vP2CMapBound[0];
  m.vP2CMapBoundT = init.vP2CMapBound[1];
  m.vP2CMapBoundR = init.vP2CMapBound[2];
  m.vP2CMapBoundB = init.vP2CMapBound[3];
  m.fGeomCorrAreaSz = init.fGeomCorrAreaSz;
  m.patternPadding = std::max(init.patternPadding, 0);
  m.vPatternCropL = init.vPatternCrop[0];
  m.vPatternCropT = init.vPatternCrop[1];
  m.vPatternCropR = init.vPatternCrop[2];
  m.vPatternCropB = init.vPatternCrop[3];
  m.fEdgeBlendLinearize = init.fEdgeBlendLinearize;
  m.fFixParam = init.fFixParam;
  m.tDisplayArrangement = init.tDisplayArrangement;
  return 1;
}

// ---- Type 8

int ValueToCtrlData8(SLWUMA_GUICtrlData* block, const SLWCtrlValue8* record) {
  const int check = CheckConverterBlock(block, 8);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  // The init data is written first, so by the time the work buffer is made the block already
  // carries it, even if that second step then returns -1.
  if (!WriteCtrlInit(block, SLWUMA_Value8Init{{3, 0, 4, 0, 2}})) return -1;
  return CreateGUICtrlWorkBuffer(block, sizeof(record->value), record->value) == 1 ? 1 : -1;
}

int CtrlDataToValue8(SLWCtrlValue8* record, const SLWUMA_GUICtrlData* block) {
  const int check = CheckConverterBlock(block, 8);
  if (check != 1) return check;
  // A missing work buffer counts as missing input and gives 0, while one that cannot be read gives
  // -1.
  if (record == nullptr || block->workBuffer == nullptr) return 0;
  // The local copy keeps the record unchanged if the read fails.
  uint8_t value[8];
  if (!ReadCtrlWork(*block, &value)) return -1;
  std::memcpy(record->value, value, sizeof(value));
  return 1;
}

// ---- Type 38

int FileNameSelToCtrlData(SLWUMA_GUICtrlData* block, const SLWFileNameSel* record) {
  const int check = CheckConverterBlock(block, 38);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  // Tested before the work buffer is destroyed, so a block that is too small is returned as it
  // came.
  if (block->initSize < sizeof(SLWUMA_FileNameSelInit)) return -1;
  DestroyGUICtrlWorkBuffer(block);
  // Zeroed, so a path or name that its flag does not select goes out empty and not as leftover
  // text.
  SLWUMA_FileNameSelInit init{};
  init.fFlags = record->fFlags;
  // Bit 0x1 selects the path and bit 0x4 the name: flags 0x5 copy both, flags 0x2 copy neither.
  // The flags themselves are stored unfiltered.
  if ((record->fFlags & 0x1) != 0) std::memcpy(init.path, record->path, sizeof(init.path));
  if ((record->fFlags & 0x4) != 0) std::memcpy(init.name, record->name, sizeof(init.name));
  WriteCtrlInit(block, init);
  return 1;
}

// ---- Type 39

int ModeSizeToCtrlData(SLWUMA_GUICtrlData* block, const SLW3DCalibSetup* record) {
  const int check = CheckConverterBlock(block, 39);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  // Guards the later write, whose result is not looked at, and keeps the work buffer of a refused
  // block.
  if (block->initSize < sizeof(SLWUMA_ModeSizeInit)) return -1;
  DestroyGUICtrlWorkBuffer(block);
  WriteCtrlInit(block, SLWUMA_ModeSizeInit{record->mode, record->count, record->size});
  return 1;
}

int PoseParamToCtrlData(SLWUMA_GUICtrlData* block, const SLWPoseRecord* pose) {
  const int check = CheckConverterBlock(block, 42);
  if (check != 1) return check;
  if (pose == nullptr) return 0;
  constexpr size_t kPosePart = sizeof(SLWUMA_PerspViewProjectPoseParam);
  constexpr size_t kLastButOne = 264;
  // Asks for 264 + 8 = 272 bytes, room for the word that is cleared below and one more after it.
  if (block->initSize < kLastButOne + 8) return -1;
  DestroyGUICtrlWorkBuffer(block);
  SLWUMA_PerspViewProjectPoseParam exported;
  ExportPerspViewPose(&exported, pose);
  std::memcpy(block->initBuffer, &exported, kPosePart);
  std::memset(block->initBuffer + kLastButOne, 0, 4);
  return 1;
}

// Corrects bad values instead of refusing them: the result is 1 and *valid is 0 when something had
// to be changed. Mode 3 becomes 0, count -1 becomes 0 and size 2 becomes 4. Only a missing or
// unusable input gives another result, and then the record is not touched.
int CtrlDataToModeSize(SLW3DCalibSetup* record, const SLWUMA_GUICtrlData* block, int32_t* valid,
                       uint32_t limit) {
  const int check = CheckConverterBlock(block, 39);
  if (check != 1 || record == nullptr) return Refuse(valid, check == 1 ? 0 : check);
  SLWUMA_ModeSizeInit init;
  if (!ReadCtrlInit(*block, &init)) return Refuse(valid, -1);
  bool ok = true;
  if (init.mode < 0 || init.mode > 2) {
    init.mode = 0;
    ok = false;
  }
  if (init.count < 0) {
    init.count = 0;
    ok = false;
  }
  // Negative sizes are left for the unsigned comparison below.
  if (init.size >= 0 && init.size <= 3) {
    init.size = 4;
    ok = false;
  }
  // Read as unsigned, a negative size is very large, so -1 is brought down to the limit. This runs
  // after the raise to 4, so a smaller limit wins: size 2 with limit 3 goes to 4 and then to 3.
  if (static_cast<uint32_t>(init.size) > limit) {
    init.size = static_cast<int32_t>(limit);
    ok = false;
  }
  record->mode = init.mode;
  record->count = init.count;
  record->size = init.size;
  if (valid != nullptr) *valid = ok ? 1 : 0;
  return 1;
}

// ---- Types 43 and 44

int ModelFileSelToCtrlData(SLWUMA_GUICtrlData* block, const SLWModelFileSel* record) {
  const int check = CheckConverterBlock(block, 43, 44);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  // The two types share one record: 43 carries the first kind and path, 44 the second path with
  // the options and the small-hole values.
  if (block->type == 43) {
    SLWUMA_ModelFileSelInit43 init{};
    if (block->initSize < sizeof(init)) return -1;
    DestroyGUICtrlWorkBuffer(block);
    init.firstKind = record->firstKind;
    std::memcpy(init.firstPath, record->firstPath, sizeof(init.firstPath));
    WriteCtrlInit(block, init);
    return 1;
  }
  SLWUMA_ModelFileSelInit44 init{};
  // As for type 43, the size is tested while the work buffer still exists, so a refusal changes
  // nothing.
  if (block->initSize < sizeof(init)) return -1;
  DestroyGUICtrlWorkBuffer(block);
  init.secondId = record->secondId;
  std::memcpy(init.secondPath, record->secondPath, sizeof(init.secondPath));
  init.options = record->options;
  init.fFlags = record->fFlags;
  init.atLeast8 = record->atLeast8;
  init.atLeast1 = record->atLeast1;
  init.notZero = record->notZero;
  WriteCtrlInit(block, init);
  return 1;
}

// Fills just the half of the record that belongs to the block's type. An unterminated path refuses
// the block before anything is stored; other bad values are corrected, and some of those
// corrections leave *valid at 1.
int CtrlDataToModelFileSel(const SLWUMA_GUICtrlData* block, int32_t* valid,
                           SLWModelFileSel* record) {
  const int check = CheckConverterBlock(block, 43, 44);
  if (check != 1 || record == nullptr) return Refuse(valid, check == 1 ? 0 : check);
  bool ok = true;
  if (block->type == 43) {
    SLWUMA_ModelFileSelInit43 init;
    if (!ReadCtrlInit(*block, &init)) return Refuse(valid, -1);
    // A path must end inside its field.
    if (strnlen(init.firstPath, sizeof(init.firstPath)) == sizeof(init.firstPath)) {
      return Refuse(valid, 0);
    }
    // An unknown kind becomes 0 and clears the flag, but the path is still taken over.
    if (init.firstKind < 0 || init.firstKind > 1) {
      init.firstKind = 0;
      ok = false;
    }
    record->firstKind = init.firstKind;
    std::memcpy(record->firstPath, init.firstPath, sizeof(record->firstPath));
  } else {
    SLWUMA_ModelFileSelInit44 init;
    if (!ReadCtrlInit(*block, &init)) return Refuse(valid, -1);
    // strnlen returns the full field size when it finds no terminator, so equality means that the
    // text does not end inside the field.
    if (strnlen(init.secondPath, sizeof(init.secondPath)) == sizeof(init.secondPath)) {
      return Refuse(valid, 0);
    }
    std::memcpy(record->secondPath, init.secondPath, sizeof(record->secondPath));
    record->options = init.options;
    // Keeps the low nine bits and drops higher ones without clearing the flag.
    record->fFlags = init.fFlags & 0x1FFu;
    // The comparison is unsigned: 5 becomes 8, while -1 counts as a large number and stays.
    record->atLeast8 = static_cast<uint32_t>(init.atLeast8) < 8u ? 8 : init.atLeast8;
    record->notZero = init.notZero == 0 ? 1 : init.notZero;
    // Signed, unlike the limit of 8 above: here -1 becomes 1.
    record->atLeast1 = init.atLeast1 <= 0 ? 1 : init.atLeast1;
    // The id is compared and not taken over. A different id turns the flag to 0, though the other
    // fields have already been stored.
    if (init.secondId != record->secondId) ok = false;
  }
  if (valid != nullptr) *valid = ok ? 1 : 0;
  return 1;
}

// Flattens the treatment parameter into the form that the type 43 and 44 converters use. The three
// small-hole values come from the nested model part; TakeModelFileSel must map them back in the
// same way.
SLWModelFileSel ModelFileSelOf(const SLW3DModelTreatParam& param) {
  SLWModelFileSel selection;
  selection.firstKind = param.firstKind;
  selection.secondId = param.secondId;
  std::memcpy(selection.firstPath, param.firstPath, sizeof(selection.firstPath));
  std::memcpy(selection.secondPath, param.secondPath, sizeof(selection.secondPath));
  selection.options = param.options;
  selection.fFlags = param.fFlags;
  selection.atLeast8 = param.model.maxSmallHoleContourQ;
  selection.atLeast1 = param.model.smallHoleDetectAngle;
  selection.notZero = param.model.smallHoleSearchSz;
  return selection;
}

// Writes back the half that belongs to the type: 43 gives the first kind and path, any other value
// the second half. The second id is not written back, which fits the reverse converter, where it
// is only compared.
void TakeModelFileSel(SLW3DModelTreatParam* param, const SLWModelFileSel& selection, int32_t type) {
  if (type == 43) {
    param->firstKind = selection.firstKind;
    std::memcpy(param->firstPath, selection.firstPath, sizeof(param->firstPath));
    return;
  }
  std::memcpy(param->secondPath, selection.secondPath, sizeof(param->secondPath));
  param->options = selection.options;
  param->fFlags = selection.fFlags;
  param->model.maxSmallHoleContourQ = selection.atLeast8;
  param->model.smallHoleDetectAngle = selection.atLeast1;
  param->model.smallHoleSearchSz = selection.notZero;
}

// ---- Type 45

int CtrlDataToChoice(int32_t* valid, const SLWUMA_GUICtrlData* block, int32_t* value) {
  const int check = CheckConverterBlock(block, 45);
  if (check != 1) return Refuse(valid, check);
  int32_t choice = 0;
  if (!ReadCtrlInit(*block, &choice)) return Refuse(valid, -1);
  // A choice outside 0 to 2 is refused and not corrected, so *value keeps what the caller had in
  // it.
  if (choice < 0 || choice > 2) return Refuse(valid, 0);
  // The value pointer is optional, so a caller can ask merely whether the block holds a valid
  // choice.
  if (value != nullptr) *value = choice;
  if (valid != nullptr) *valid = 1;
  return 1;
}

// ---- Types 19 and 20

int RoundCaveToCtrlData(SLWUMA_GUICtrlData* block, const SLWRoundCaveRecord* record) {
  const int check = CheckConverterBlock(block, 19, 20);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  // Both types get the same ranges in the init data; the work buffer then holds the geometry for
  // type 19 and the adjustment for type 20.
  SLWViewParamRanges ranges;
  SetViewParamRanges(&ranges);
  if (!WriteCtrlInit(block, ranges)) return -1;
  const int made = block->type == 19
                       ? CreateGUICtrlWorkBuffer(block, sizeof(record->geometry), &record->geometry)
                       : CreateGUICtrlWorkBuffer(block, sizeof(record->adjust), &record->adjust);
  return made == 1 ? 1 : -1;
}

int CtrlDataToRoundCave(SLWRoundCaveRecord* record, const SLWUMA_GUICtrlData* block) {
  const int check = CheckConverterBlock(block, 19, 20);
  if (check != 1) return check;
  if (record == nullptr || block->workBuffer == nullptr) return 0;
  if (block->type == 19) {
    SLWViewParamRanges ranges;
    SLWRoundCaveGeometry geometry;
    // Ranges and geometry must both be readable before anything is changed in the record.
    if (!ReadCtrlInit(*block, &ranges) || !ReadCtrlWork(*block, &geometry)) return -1;
    SLWViewParamRanges own;
    SetViewParamRanges(&own);
    // The order has to match the rows of the range table: row 0 limits the radius, row 5 the Y
    // axis. Reordering one without the other would clamp values against foreign limits.
    float* values[6] = {&geometry.Radius,     &geometry.HeightCenter85, &geometry.Height85,
                        &geometry.ChordWidth, &geometry.Angle,          &geometry.AxisY};
    // A range is replaced as a pair, so one infinite or NaN bound is enough to fall back to the
    // core's two limits for that value.
    for (int i = 0; i < 6; ++i) {
      // A range that is no number is the core's own.
      const float* range = std::isfinite(ranges.range[i][0]) && std::isfinite(ranges.range[i][1])
                               ? ranges.range[i]
                               : own.range[i];
      *values[i] = ClampFinite(*values[i], range[0], range[1]);
    }
    record->geometry = geometry;
    return 1;
  }
  // For type 20 the ranges in the init data are not consulted. The adjustment is stored first and
  // then limited inside the record.
  SLWRoundCaveAdjust adjust;
  if (!ReadCtrlWork(*block, &adjust)) return -1;
  record->adjust = adjust;
  ClampRoundCaveAdjust(record);
  return 1;
}

// ---- Types 4 and 61

float AreaSizeToFraction(float factor) {
  // Maps the factor range 0.5 to 10 onto 0 to 1 and cuts off what lies outside: 5.25 gives 4.75 /
  // 9.5 = 0.5. The argument order matters for NaN: std::max keeps its first argument when the
  // comparison is false, so NaN ends up as 0.
  return std::min(1.0f, std::max(0.0f, factor - 0.5f) / 9.5f);
}

// Inverse of AreaSizeToFraction: 0.5 gives 4.75 + 0.5 = 5.25. A fraction of 2 would give 19.5 and
// is held at 10.
float FractionToAreaSize(float fraction) {
  return ClampFinite(fraction * 9.5f + 0.5f, 0.5f, 10.0f);
}

int PatternAreaToCtrlData(SLWUMA_GUICtrlData* block, const SLWPatternAreaParam* record) {
  const int check = CheckConverterBlock(block, 4, 61);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  const float f = AreaSizeToFraction(record->fGeomCorrAreaSz);
  // Maps the fraction onto 5 to 100 and truncates: 0 gives 5, 1 gives 100, and 0.5 gives 52.5 and
  // so 52. The exact fraction travels separately, so this rounding does not reach the record.
  const int32_t s = static_cast<int32_t>(f * 95.0f + 5.0f);
  const SLWUMA_PatternAreaSlider slider{5, 100, 5, s, s};
  // Type 4 passes the fraction in the work buffer, type 61 in the init data. The reverse converter
  // looks in the same places.
  if (block->type == 4) {
    SLWUMA_PatternAreaInit4 init;
    if (!ReadCtrlInit(*block, &init)) return -1;
    init.slider = slider;
    WriteCtrlInit(block, init);
    return CreateGUICtrlWorkBuffer(block, sizeof(f), &f) == 1 ? 1 : -1;
  }
  SLWUMA_PatternAreaInit61 init;
  if (!ReadCtrlInit(*block, &init)) return -1;
  DestroyGUICtrlWorkBuffer(block);
  init.slider = slider;
  // Bit 0x1 permits the area size, 0x2 the crop and 0x4 the padding. The request mask starts at 0,
  // so a block that comes back unedited changes nothing.
  init.permittedMask = record->permittedMask & 7u;
  init.requestedMask = 0;
  init.fraction = f;
  init.patternPadding = std::max(record->patternPadding, 0);
  init.vPatternCrop[0] = record->vPatternCropL;
  init.vPatternCrop[1] = record->vPatternCropT;
  init.vPatternCrop[2] = record->vPatternCropR;
  init.vPatternCrop[3] = record->vPatternCropB;
  WriteCtrlInit(block, init);
  return 1;
}

int CtrlDataToPatternArea(SLWPatternAreaParam* record, const SLWUMA_GUICtrlData* block,
                          uint32_t* changed) {
  // Stands before the flag is cleared: without a block or init buffer *changed keeps its value,
  // while a block of a wrong type sets it to 0.
  if (block == nullptr || block->initBuffer == nullptr) return 0;
  if (changed != nullptr) *changed = 0;
  const int check = CheckConverterBlock(block, 4, 61);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  if (block->type == 4) {
    if (block->workBuffer == nullptr) return 0;
    float f;
    if (!ReadCtrlWork(*block, &f)) return -1;
    record->fGeomCorrAreaSz = FractionToAreaSize(f);
    if (changed != nullptr) *changed = 0x1;
    return 1;
  }
  SLWUMA_PatternAreaInit61 init;
  if (!ReadCtrlInit(*block, &init)) return -1;
  // A field changes if it is requested and permitted by both the block and the record. Request 7
  // with block mask 5 and record mask 3 leaves 1, the area size alone. The record's own mask keeps
  // a block from widening its rights.
  const uint32_t granted = init.requestedMask & init.permittedMask & record->permittedMask & 7u;
  if ((granted & 0x1) != 0) record->fGeomCorrAreaSz = FractionToAreaSize(init.fraction);
  if ((granted & 0x4) != 0) record->patternPadding = std::max(init.patternPadding, 0);
  if ((granted & 0x2) != 0) {
    record->vPatternCropL = std::max(init.vPatternCrop[0], 0);
    record->vPatternCropT = std::max(init.vPatternCrop[1], 0);
    record->vPatternCropR = std::max(init.vPatternCrop[2], 0);
    record->vPatternCropB = std::max(init.vPatternCrop[3], 0);
  }
  // May be 0 with a result of 1: the block was read, but nothing was granted.
  if (changed != nullptr) *changed = granted;
  return 1;
}

// ---- Type 56

int ContentSpacesToCtrlData(SLWUMA_GUICtrlData* block, const SLWContentSpaceInfoList* list) {
  const int check = CheckConverterBlock(block, 56);
  if (check != 1) return check;
  if (block->initSize < sizeof(int32_t)) return -1;
  // A null list, a null data pointer and a count of 0 or less are treated alike, as an empty list
  // and not as an error.
  const int32_t count = list != nullptr && list->entries.data != nullptr && list->entries.count > 0
                            ? list->entries.count
                            : 0;
  if (count == 0) {
    DestroyGUICtrlWorkBuffer(block);
    WriteCtrlInit(block, int32_t{0});
    return 1;
  }
  // Computed in 64 bits, since the work buffer's size is passed as 32 bits and a wrapped product
  // would make a buffer too small for the entries.
  const uint64_t bytes = uint64_t{sizeof(SLWContentSpaceEntry)} * static_cast<uint32_t>(count);
  if (bytes > UINT32_MAX ||
      CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(bytes), list->entries.data) != 1) {
    // On failure the block is left reporting no entries, so its count does not promise data that
    // is not there.
    DestroyGUICtrlWorkBuffer(block);
    WriteCtrlInit(block, int32_t{0});
    return -1;
  }
  // Written after the entries are in place, so count and work buffer agree.
  WriteCtrlInit(block, count);
  return 1;
}

// ---- Type 27

namespace {

// Words 1 to 11 of a preset (its layout words up to the grid), as the init block carries them.
constexpr size_t kPresetWordsOffset = offsetof(SLWManualMPPreset, iWords);
// 11 words of 4 bytes make one run of 44 bytes, copied in both directions. The assertions tie the
// end of the run to gridRows in the preset and to iReserved1 in the init block, so a field
// inserted into either run stops the build.
constexpr size_t kPresetWordsBytes = 11 * sizeof(int32_t);
static_assert(offsetof(SLWManualMPPreset, gridRows) + sizeof(int32_t) ==
              kPresetWordsOffset + kPresetWordsBytes);
static_assert(offsetof(SLWManualMPPresetParam, iReserved1) == sizeof(int32_t) + kPresetWordsBytes);

}  // namespace

int ManualMPSetToCtrlData(SLWUMA_GUICtrlData* block, const SLWManualMPPreset* preset) {
  // A block of another type is not refused with -1 here.
  if (CheckConverterBlock(block, 27) != 1 || preset == nullptr) return 0;
  if (block->initSize < sizeof(SLWManualMPPresetParam)) return -1;
  // A preset that is not valid is no error: the block gets the defaults and no work buffer.
  if (preset->bValid == 0) {
    DestroyGUICtrlWorkBuffer(block);
    WriteCtrlInit(block, SLWManualMPPresetParam::Defaults());
    return 1;
  }
  const int32_t count =
      preset->entries.data != nullptr && preset->entries.count > 0 ? preset->entries.count : 0;
  // Built up as bytes: the first word is 1, the preset's 44 bytes follow from byte 4, and the
  // entry count goes to byte 48.
  uint8_t init[sizeof(SLWManualMPPresetParam)];
  const int32_t one = 1;
  std::memcpy(init, &one, sizeof(one));
  std::memcpy(init + sizeof(int32_t), reinterpret_cast<const uint8_t*>(preset) + kPresetWordsOffset,
              kPresetWordsBytes);
  std::memcpy(init + offsetof(SLWManualMPPresetParam, iReserved1), &count, sizeof(count));
  std::memcpy(block->initBuffer, init, sizeof(init));
  if (count == 0) {
    DestroyGUICtrlWorkBuffer(block);
    return 1;
  }
  // The 64-bit product shows a size that 32 bits could not hold. The buffer is then made without
  // source data, because the loop below converts the entries one by one.
  const uint64_t bytes = uint64_t{sizeof(SLWUMA_ManualMPItem)} * static_cast<uint32_t>(count);
  if (bytes > UINT32_MAX ||
      CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(bytes), nullptr) != 1) {
    DestroyGUICtrlWorkBuffer(block);
    return -1;
  }
  for (int32_t i = 0; i < count; ++i) {
    const SLWManualMPEntry& e = preset->entries.data[i];
    SLWUMA_ManualMPItem item{};
    item.iIndex = e.iIndex;
    item.iSysEnum = e.device.iSysEnum;
    item.rDimW = e.device.rDimW;
    item.rDimH = e.device.rDimH;
    item.deviceWordAfterRect = e.device.refreshRate;
    item.deviceWordAfterClass = static_cast<uint32_t>(e.device.bPrimary);
    item.tDevClass = e.device.tDevClass;
    // Copies the size of the source, so the item's field must be at least as large; what lies
    // beyond stays 0 from the initialisation.
    std::memcpy(item.descStr, e.device.descStr, sizeof(e.device.descStr));
    std::memcpy(item.szName, e.szName, sizeof(item.szName));
    // Copying a finished item into the byte buffer makes no demand on the buffer's alignment.
    std::memcpy(block->workBuffer + sizeof(item) * static_cast<uint32_t>(i), &item, sizeof(item));
  }
  return 1;
}

// Takes back the layout words alone; the preset's entries stay as they are and the work buffer is
// not read. Any refusal gives 0, including a wrong type or an init buffer that cannot be read.
int CtrlDataToManualMPPreset(SLWManualMPPreset* preset, const SLWUMA_GUICtrlData* block) {
  SLWManualMPPresetParam init;
  if (CheckConverterBlock(block, 27) != 1 || preset == nullptr || !ReadCtrlInit(*block, &init)) {
    return 0;
  }
  // The unsigned comparison also refuses negative types, as -1 reads as 0xFFFFFFFF. Unlike Clamp,
  // which turns such a type into 0, the converter rejects the block and leaves the preset alone.
  if (init.iReserved0[0] == 0 || static_cast<uint32_t>(init.presetTyp) > 3u) return 0;
  preset->bValid = 1;
  std::memcpy(reinterpret_cast<uint8_t*>(preset) + kPresetWordsOffset,
              reinterpret_cast<const uint8_t*>(&init) + sizeof(int32_t), kPresetWordsBytes);
  return 1;
}

// ---- Type 15

int DisplayStateToCtrlData(SLWUMA_GUICtrlData* block, const SLWDisplayStateInfo* record) {
  const int check = CheckConverterBlock(block, 15);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  SLWUMA_DisplayStateInit init{};
  init.tmRebuilt = record->tmRebuilt;
  std::memcpy(init.iWords, record->iWords, sizeof init.iWords);
  // Done before the work buffer is destroyed, so a failed write leaves that buffer in place.
  if (!WriteCtrlInit(block, init)) return -1;
  DestroyGUICtrlWorkBuffer(block);
  return 1;
}

}  // namespace lw
