#pragma once
// Records of the calibration data model that are built in many places (data sets, sessions, file
// readers, the network calibration), with the constructors and resets that give every place the
// same defaults. Layouts are fixed: the records are copied whole and stored in calibration sets.
#include <cstddef>
#include <cstdint>

#include "core/runtime/records/display_devices.h"

namespace lw {

// The calibration method description of a display compound.
struct SLWMethDesc {
  int32_t tCorrGeom;
  int32_t tCorrColor;
  int32_t tCorrAmb;
  int32_t tTexMapping;
  int32_t tCamSpaceConvert;
  uint32_t fExtCorrColor;
  uint32_t fExtCalib;
  int32_t qImgToB;
  float brightDlt;
  float defCntRatio;
  int32_t bOrthogonalCnt;
  uint8_t minCamCtrlDiff;
  float fCamColorCut;
  float fCamKell;
  float fPrjKell;
  int32_t bUseVignetteEffectFilter;
  uint32_t fDefRenderFeature;
  int32_t bKeepCntRatio;
  int32_t bExtCamOptions;
  int32_t bAWBCamUsed;
  int32_t bSkipMPCamAdjust;
  float vDefBgColor0, vDefBgColor1, vDefBgColor2, vDefBgColor3;
  float vP2CMapBoundL, vP2CMapBoundT, vP2CMapBoundR, vP2CMapBoundB;
  float fGeomCorrAreaSz;
  int32_t patternPadding;
  int32_t vPatternCropL, vPatternCropT, vPatternCropR, vPatternCropB;
  float fEdgeBlendLinearize;
  uint32_t fFixParam;
  int32_t iReserved0;
  int32_t tDisplayArrangement;
  int32_t iReserved1;

  SLWMethDesc() { SetDefaults(); }
  // Clears the record, then the defaults: texture mapping 1, content ratio 4/3, orthogonal
  // content, kept ratio, skipped camera adjustment, opaque black background, the unit map bounds,
  // area factor 1.2 and display arrangement 1.
  void SetDefaults();
};
static_assert(sizeof(SLWMethDesc) == 160);
static_assert(offsetof(SLWMethDesc, fExtCalib) == 24);
static_assert(offsetof(SLWMethDesc, fCamColorCut) == 48);

// Identification of one input or output device.
struct SLWDeviceInfo {
  int32_t iWord0;
  char16_t descStr[128];
  char16_t orgDescStr[128];
  char16_t uidStr[260];
  SLWDeviceInterfaceName interfaceName;
  int32_t iSysEnum;
  int32_t resID;  // display index, -1 none
  int32_t tDevClass;
  // The four words after the class: present (a capture record's set flag), off the front end
  // (a capture device: the default device), primary, held by an agent.
  int32_t bPresent;
  int32_t bOffFrontend;
  int32_t bPrimary;
  int32_t bHeld;
  int32_t iIndex;
  int32_t rDimX, rDimY, rDimW, rDimH;
  // A display's current mode: bits per pixel and refresh rate; then four words kept as they are.
  uint32_t bitsPerPixel;
  uint32_t refreshRate;
  uint32_t afterRate[4];
  uint32_t reserved1[6];
  int32_t splitRow, splitCol, splitRowQ, splitColQ, splitOrgDispW, splitOrgDispH;
  uint32_t reserved2;

  SLWDeviceInfo() { Reset(); }
  // Clears the whole record (no text is left behind), then the four indexes -1.
  void Reset();
  // The whole record.
  void CopyFrom(const SLWDeviceInfo& other) { *this = other; }
  // 1 when both name the same device: first word, uidStr and orgDescStr, resID, tDevClass, the
  // two words after tDevClass, the rectangle and the two words after it are equal (descStr,
  // iSysEnum and the split fields may differ); else 0, also for a null record.
  static int SameDevice(const SLWDeviceInfo* a, const SLWDeviceInfo* b);
  // True when resID is a usable resource number (0..0x7FFFFFEF; the numbers above are kept for
  // placeholders).
  bool IsValid() const { return resID >= 0 && resID <= 0x7FFFFFEF; }
  // The five status values the display configuration copies into a display's record: the ten
  // words from afterRate on, read as five 64-bit values (index 0..4; 0 outside).
  static constexpr int kStatusValues = 5;
  int64_t StatusValue(int index) const;
  void SetStatusValue(int index, int64_t value);
};
static_assert(sizeof(SLWDeviceInfo) == 1448);
static_assert(offsetof(SLWDeviceInfo, descStr) == 4);
static_assert(offsetof(SLWDeviceInfo, orgDescStr) == 260);
static_assert(offsetof(SLWDeviceInfo, uidStr) == 516);
static_assert(offsetof(SLWDeviceInfo, interfaceName) == 1036);
static_assert(offsetof(SLWDeviceInfo, iSysEnum) == 1324);
static_assert(offsetof(SLWDeviceInfo, resID) == 1328);
static_assert(offsetof(SLWDeviceInfo, tDevClass) == 1332);
static_assert(offsetof(SLWDeviceInfo, bHeld) == 1348);
static_assert(offsetof(SLWDeviceInfo, bitsPerPixel) == 1372);
static_assert(offsetof(SLWDeviceInfo, rDimX) == 1356);
static_assert(offsetof(SLWDeviceInfo, splitRow) == 1420);
static_assert(offsetof(SLWDeviceInfo, afterRate) + 8 * SLWDeviceInfo::kStatusValues ==
              offsetof(SLWDeviceInfo, splitRow));
static_assert(offsetof(SLWDeviceInfo, splitOrgDispH) == 1440);

// One DisplaySplit element of the split information.
struct SLWDisplaySplit {
  int32_t iAdapter;
  char16_t strDispID[260];
  int32_t qDispIDLength;
  SLWDeviceInterfaceName interfaceName;
  int32_t qHorizontal;
  int32_t qVertical;

  SLWDisplaySplit() { Reset(); }
  // iAdapter -1, everything else cleared.
  void Reset();
};
static_assert(sizeof(SLWDisplaySplit) == 824);

// Parameters of the brightness steps; the session fills most of them from
// GlobalMultiPrjCalibOptions.
struct SLWAutoBrightParam {
  int32_t iReserved[3];
  float fFullPrjBrightness;  // 1.0 when minPrjBrightness of the options is (about) 1.0, else 0.0
  float fStartBrightness;
  float fSessionValue;  // set by the session
  float maxCamBright;
  float minPrjBrightness;
  int32_t bUseHighlightCompensation;
  float highlightCompensationFactor;
  uint8_t minCamPxActivation;

  SLWAutoBrightParam() { SetDefaults(); }
  void SetDefaults();
};

}  // namespace lw
