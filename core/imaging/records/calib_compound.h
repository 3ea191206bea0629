#pragma once
// The compound record: the fixed-size, pointer-free form of one calibration (a single display, a
// display compound or a super compound). Front ends receive it, calibration-set lists hold it and
// the transfer form of a calibration carries it ahead of the payload, so it is copied byte for
// byte and its layout (checked below) is part of every stored and transferred form.
#include <cstddef>
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/records/calibration_defaults.h"
#include "platform/os/clock.h"

namespace lw {

// Edge blend of a display: defaults {0, 0.5, 0.2, 0.5}.
struct SLWEdgeBlendParam {
  int32_t bAvailable;
  float plateau;
  float gradient;
  float gamma;

  void SetDefaults() { *this = SLWEdgeBlendParam{0, 0.5f, 0.2f, 0.5f}; }
};
static_assert(sizeof(SLWEdgeBlendParam) == 16);
// The earlier name, kept for the code that still uses it.
using SLWEdgeBlend = SLWEdgeBlendParam;

// The part of the content a calibration shows (relative left, top, right, bottom); defaults
// {0, 0, 0, 1.0, 1.0}.
struct SLWPartCntInfo {
  int32_t bAvailable;
  float vRelPartCntPos0;
  float vRelPartCntPos1;
  float vRelPartCntPos2;
  float vRelPartCntPos3;

  void SetDefaults() { *this = SLWPartCntInfo{0, 0.0f, 0.0f, 1.0f, 1.0f}; }
};
static_assert(sizeof(SLWPartCntInfo) == 20);

// One display (or, in a super compound, one member display compound) of a compound.
struct SLWScatterCalibInfo {
  int32_t bSuitable;  // 1 used; the first entry with 0 ends the list
  int32_t iReserved0;
  uint64_t timeStamp;    // the display node's stamp (100 ns units)
  int32_t tScatterCorr;  // 2: the entry stands for a member display compound
  float measuredPrimColor[4];
  float primColor[4];
  float topLevelPrimColor[4];
  SLWDeviceInfo dstPrjInfo;
  SLWDeviceInfo srcPrjInfo;  // resID: the display index
  int32_t fDstPrjPos;
  int32_t fSrcPrjPos;
  int32_t iReserved1;
  SLWImageDesc calibBMPDef;  // descriptor of the node's calibration bitmap
  int32_t tileID;            // kind 2: the member compound's compoundID
  int32_t szDynData;         // bytes of the node's part of the calibration payload

  // Zero, resID -1 in both devices, descriptor zero with plane count -1, tileID -1, twelve
  // factors 1.0.
  void Reset();
};
static_assert(sizeof(SLWScatterCalibInfo) == 3112);
static_assert(offsetof(SLWScatterCalibInfo, timeStamp) == 8);
static_assert(offsetof(SLWScatterCalibInfo, tScatterCorr) == 16);
static_assert(offsetof(SLWScatterCalibInfo, measuredPrimColor) == 20);
static_assert(offsetof(SLWScatterCalibInfo, primColor) == 36);
static_assert(offsetof(SLWScatterCalibInfo, topLevelPrimColor) == 52);
static_assert(offsetof(SLWScatterCalibInfo, dstPrjInfo) == 68);
static_assert(offsetof(SLWScatterCalibInfo, srcPrjInfo) == 1516);
static_assert(offsetof(SLWScatterCalibInfo, fDstPrjPos) == 2964);
static_assert(offsetof(SLWScatterCalibInfo, calibBMPDef) == 2976);
static_assert(offsetof(SLWScatterCalibInfo, tileID) == 3104);
static_assert(offsetof(SLWScatterCalibInfo, szDynData) == 3108);

inline constexpr int32_t kCompoundMaxDisplays = 32;

struct SLWCalibCompound {
  uint64_t timeStamp;  // of the calibration record (100 ns units)
  lwos::SYSTEMTIME tmCreated;
  SLWDeviceInfo PrjInfo;
  SLWDeviceInfo CamInfo;
  SLWImageDesc PrjBmp;
  SLWImageDesc CamBmp;
  SLWImageDesc Map3DBmp;
  SLWMethDesc MethDesc;
  SLWEdgeBlendParam EdgeBlend;
  SLWPartCntInfo PartCntInfo;
  int32_t iReserved0;
  SLWScatterCalibInfo ScatterCalibInfo[kCompoundMaxDisplays];
  int32_t prjMaskKindOf;  // _fKindOf of the projector mask
  int32_t uidCompoundDS;
  int32_t compoundID;
  int32_t superCompoundID;
  char16_t name[260];
  int32_t listIndex;    // set by the list filters; 0 when made
  int32_t bytPerCalib;  // bytes of the calibration payload that follows the record

  // All zero except uidCompoundDS, compoundID, superCompoundID and the resID of both devices,
  // which are -1: method description, edge blend and entry factors are zero until the record is
  // filled.
  SLWCalibCompound();
};
static_assert(sizeof(SLWCalibCompound) == 103632);
static_assert(offsetof(SLWCalibCompound, tmCreated) == 8);
static_assert(offsetof(SLWCalibCompound, PrjInfo) == 24);
static_assert(offsetof(SLWCalibCompound, CamInfo) == 1472);
static_assert(offsetof(SLWCalibCompound, PrjBmp) == 2920);
static_assert(offsetof(SLWCalibCompound, CamBmp) == 3048);
static_assert(offsetof(SLWCalibCompound, Map3DBmp) == 3176);
static_assert(offsetof(SLWCalibCompound, MethDesc) == 3304);
static_assert(offsetof(SLWCalibCompound, EdgeBlend) == 3464);
static_assert(offsetof(SLWCalibCompound, PartCntInfo) == 3480);
static_assert(offsetof(SLWCalibCompound, ScatterCalibInfo) == 3504);
static_assert(offsetof(SLWCalibCompound, prjMaskKindOf) == 103088);
static_assert(offsetof(SLWCalibCompound, uidCompoundDS) == 103092);
static_assert(offsetof(SLWCalibCompound, name) == 103104);
static_assert(offsetof(SLWCalibCompound, listIndex) == 103624);
static_assert(offsetof(SLWCalibCompound, bytPerCalib) == 103628);

}  // namespace lw
