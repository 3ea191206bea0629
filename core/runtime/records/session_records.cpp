#include "core/runtime/records/session_records.h"

#include <algorithm>
#include <cstring>

namespace lw {

// SLWRemoteDisplayEntry, SLWRemoteDisplayRef

void SLWRemoteDisplayEntry::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  resID = -1;
  iSysEnum = -1;
  tDevClass = 2;
  processKind = 39;
  iIndex = -1;
}

SLWRemoteDisplayRef* SLWRemoteDisplayRef::FromEntry(SLWRemoteDisplayRef* ref,
                                                    const SLWRemoteDisplayEntry* entry) {
  if (ref == nullptr) return nullptr;
  const SLWRemoteDisplayEntry defaults;
  const SLWRemoteDisplayEntry& e = entry != nullptr ? *entry : defaults;
  ref->resID = e.resID;
  ref->iDeviceWord0 = e.iDeviceWord0;
  ref->tKind = e.tKind;
  ref->processKind = e.processKind;
  ref->iIndex = e.iIndex;
  std::memcpy(ref->szName, e.szName, sizeof(ref->szName));
  return ref;
}

namespace {

int32_t* DeviceWordAt(SLWDeviceInfo* info, int index) {
  switch (index) {
    case 0:
      return &info->bPresent;
    case 1:
      return &info->bOffFrontend;
    case 2:
      return &info->bPrimary;
    default:
      return &info->bHeld;
  }
}

}  // namespace

int32_t DeviceInfoWord(const SLWDeviceInfo& info, int index) {
  return *DeviceWordAt(const_cast<SLWDeviceInfo*>(&info), index);
}

void SetDeviceInfoWord(SLWDeviceInfo* info, int index, int32_t value) {
  *DeviceWordAt(info, index) = value;
}

void DeviceInfoFromRemoteDisplay(SLWDeviceInfo* info, const SLWRemoteDisplayEntry* entry) {
  if (info == nullptr || entry == nullptr || entry->tKind != 0) return;
  info->iWord0 = entry->iDeviceWord0;
  std::memcpy(info->descStr, entry->descStr, sizeof(entry->descStr));
  std::memcpy(info->orgDescStr, entry->descStr, sizeof(entry->descStr));
  info->iSysEnum = entry->iSysEnum;
  info->resID = entry->resID;
  info->tDevClass = entry->tDevClass;
  SetDeviceInfoWord(info, kDeviceWordSet, 1);
  SetDeviceInfoWord(info, kDeviceWordValue, entry->iDeviceWord);
  SetDeviceInfoWord(info, kDeviceWordFloat, static_cast<int32_t>(entry->fDeviceValue));
  SetDeviceInfoWord(info, kDeviceWordSelected, entry->bSelected);
  info->rDimX = 0;
  info->rDimY = 0;
  info->rDimW = std::max(entry->width, 0);
  info->rDimH = std::max(entry->height, 0);
  info->splitRow = entry->splitRow;
  info->splitCol = entry->splitCol;
  info->splitRowQ = entry->splitRowQ;
  info->splitColQ = entry->splitColQ;
  info->splitOrgDispW = entry->splitOrgDispW;
  info->splitOrgDispH = entry->splitOrgDispH;
}

int SameDisplaySize(const int32_t* a, const int32_t* b) {
  if (a == nullptr || b == nullptr) return 0;
  return a[2] == b[2] && a[3] == b[3] ? 1 : 0;
}

// SLWEntityName

void SLWEntityName::Reset() {
  id = -1;
  processKind = 39;
  std::memset(szName, 0, sizeof(szName));
}

int SLWEntityName::Set(const char* name, SLWEntityName* entry, int32_t id) {
  if (entry == nullptr) return 0;
  if (name == nullptr || name[0] == 0) {
    std::memset(entry->szName, 0, sizeof(entry->szName));
  } else {
    const size_t length = strnlen(name, sizeof(entry->szName));
    if (length >= sizeof(entry->szName)) {
      entry->Reset();
      return 0;
    }
    std::memset(entry->szName, 0, sizeof(entry->szName));
    std::memcpy(entry->szName, name, length);
  }
  entry->processKind = 22;
  entry->id = id;
  return 1;
}

// SLWMethodOverride

void SLWMethodOverride::Merge(SLWMethodOverride* destination, const SLWMethodOverride* source) {
  if (destination == nullptr || source == nullptr) return;
  const uint32_t taken = source->fMask & kOverrideFieldMask;
  destination->fMask = taken | (destination->fMask & ~kOverrideFieldMask);
  if (taken & kOverrideWordA) destination->iWordA = source->iWordA;
  if (taken & kOverrideCamSpaceConvert) destination->tCamSpaceConvert = source->tCamSpaceConvert;
  if (taken & kOverrideWordB) destination->iWordB = source->iWordB;
  if (taken & kOverrideContentRatio) destination->defCntRatio = source->defCntRatio;
  if (taken & kOverrideGeomCorrArea) destination->fGeomCorrAreaSz = source->fGeomCorrAreaSz;
  if (taken & kOverridePatternPadding) destination->patternPadding = source->patternPadding;
  if (taken & kOverrideEdgeBlendLinearize) {
    destination->fEdgeBlendLinearize = source->fEdgeBlendLinearize;
  }
  if (taken & kOverrideFeatureBits) destination->fExtCalib = source->fExtCalib;
  if (taken & kOverrideWordC) destination->iWordC = source->iWordC;
  if (taken & kOverrideWordD) destination->iWordD = source->iWordD;
}

namespace {

// Sets or clears each flag's bit of bits; the other bits stay.
uint32_t FeatureBitsFromOptions(uint32_t bits, const SLWExtCalibOptions& options) {
  const int32_t* flags[12];
  SLWExtCalibOptions::Flags(&options, flags);
  for (int i = 0; i < 12; ++i) {
    const uint32_t bit = 1u << kExtCalibFeatureBits[i];
    bits = *flags[i] != 0 ? bits | bit : bits & ~bit;
  }
  return bits;
}

}  // namespace

void SLWMethodOverride::TakeOptions(SLWMethodOverride* override,
                                    const SLWExtCalibOptions* options) {
  if (override == nullptr || options == nullptr) return;
  const uint32_t mask = override->fMask;
  if (mask & kOverrideGeomCorrArea) override->fGeomCorrAreaSz = options->fGeomCorrAreaSz;
  if (mask & kOverridePatternPadding) override->patternPadding = options->patternPadding;
  if (mask & kOverrideEdgeBlendLinearize) {
    override->fEdgeBlendLinearize = options->fEdgeBlendLinearize;
  }
  if (mask & kOverrideContentRatio) override->defCntRatio = options->defCntRatio;
  if (mask & kOverrideCamSpaceConvert) override->tCamSpaceConvert = options->tCamSpaceConvert;
  if (mask & kOverrideFeatureBits) {
    override->fExtCalib = FeatureBitsFromOptions(override->fExtCalib, *options);
  }
}

// SLWExtCalibOptions

void SLWExtCalibOptions::Clamp(SLWExtCalibOptions* options) {
  if (options == nullptr) return;
  if (!(options->fGeomCorrAreaSz >= 0.1f)) options->fGeomCorrAreaSz = 0.1f;
  if (options->patternPadding < 0) options->patternPadding = 0;
  if (!(options->defCntRatio >= 0.0f)) options->defCntRatio = 0.0f;
  if (options->qCount < 1) options->qCount = 1;
  if (options->tCamSpaceConvert != 0 && options->tCamSpaceConvert != 1) {
    options->tCamSpaceConvert = 0;
  }
}

void SLWExtCalibOptions::Flags(SLWExtCalibOptions* o, int32_t* flags[12]) {
  int32_t* all[12] = {&o->bFeature1, &o->bFeature2,  &o->bFeature3,  &o->bFeature4,
                      &o->bFeature5, &o->bFeature6,  &o->bFeature7,  &o->bFeature8,
                      &o->bFeature9, &o->bFeature10, &o->bFeature11, &o->bFeature12};
  std::copy(all, all + 12, flags);
}

void SLWExtCalibOptions::Flags(const SLWExtCalibOptions* o, const int32_t* flags[12]) {
  int32_t* all[12];
  Flags(const_cast<SLWExtCalibOptions*>(o), all);
  std::copy(all, all + 12, flags);
}

void ExtCalibOptionsFromMethDesc(SLWExtCalibOptions* options, const SLWMethDesc* method) {
  if (options == nullptr || method == nullptr) return;
  int32_t* flags[12];
  SLWExtCalibOptions::Flags(options, flags);
  for (int i = 0; i < 12; ++i) {
    *flags[i] = (method->fExtCalib >> kExtCalibFeatureBits[i]) & 1u;
  }
  options->fGeomCorrAreaSz = method->fGeomCorrAreaSz;
  options->patternPadding = method->patternPadding;
  options->fEdgeBlendLinearize = method->fEdgeBlendLinearize;
  options->defCntRatio = method->defCntRatio;
  options->tCamSpaceConvert = method->tCamSpaceConvert;
  SLWExtCalibOptions::Clamp(options);
}

void MethDescFromExtCalibOptions(SLWMethDesc* method, const SLWExtCalibOptions* options) {
  if (method == nullptr || options == nullptr) return;
  method->fGeomCorrAreaSz = options->fGeomCorrAreaSz;
  method->patternPadding = options->patternPadding;
  method->fEdgeBlendLinearize = options->fEdgeBlendLinearize;
  method->defCntRatio = options->defCntRatio;
  method->tCamSpaceConvert = options->tCamSpaceConvert;
  method->fExtCalib = FeatureBitsFromOptions(method->fExtCalib, *options);
}

// SLWAdjustRanges

void SLWAdjustRanges::SetDefaults() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  groups[0] = {300, 0, 20, 100};
  groups[1] = {200, -200, 20, 0};
  groups[2] = {300, -300, 30, 0};
  groups[3] = {100, -100, 10, 0};
}

namespace {

// Display value g = scale x a + offset, clamped to [offset, scale + offset].
struct AdjustMapping {
  double scale;
  double offset;
};
constexpr AdjustMapping kAdjustMappings[9] = {{3, 0},  {3, 0},  {2, -1},   {2, -1},  {6, -3},
                                              {6, -3}, {6, -3}, {1, -0.5}, {1, -0.5}};

// A value that is not a number goes to the low end.
float ClampTo(double value, double low, double high) {
  if (!(value >= low)) return static_cast<float>(low);
  return static_cast<float>(std::min(value, high));
}

}  // namespace

int AdjustValuesToGui(const SLWAdjustRanges* ranges, SLWAdjustGuiValues* gui) {
  if (ranges == nullptr || gui == nullptr) return 0;
  gui->iWords[0] = ranges->iWords[0];
  gui->iWords[1] = ranges->iWords[1];
  for (int i = 0; i < 9; ++i) {
    const AdjustMapping& m = kAdjustMappings[i];
    gui->values[i] = ClampTo(m.scale * ranges->values[i] + m.offset, m.offset, m.scale + m.offset);
  }
  return 1;
}

static_assert(sizeof(SLWAdjustGuiValues) == sizeof(SLWIntrinsicParameter));

int IntrinsicFromGuiForm(const SLWAdjustRanges* ranges, SLWIntrinsicParameter* intrinsic) {
  SLWAdjustGuiValues gui;
  if (intrinsic == nullptr || AdjustValuesToGui(ranges, &gui) != 1) return 0;
  std::memcpy(intrinsic, &gui, sizeof gui);
  return 1;
}

int IntrinsicToGuiForm(const SLWIntrinsicParameter* intrinsic, SLWAdjustRanges* ranges) {
  if (intrinsic == nullptr) return 0;
  SLWAdjustGuiValues gui;
  std::memcpy(static_cast<void*>(&gui), intrinsic, sizeof gui);
  return AdjustValuesFromGui(ranges, &gui);
}

int AdjustValuesFromGui(SLWAdjustRanges* ranges, const SLWAdjustGuiValues* gui) {
  if (ranges == nullptr || gui == nullptr) return 0;
  ranges->SetDefaults();
  ranges->iWords[0] = gui->iWords[0];
  ranges->iWords[1] = gui->iWords[1];
  for (int i = 0; i < 9; ++i) {
    const AdjustMapping& m = kAdjustMappings[i];
    ranges->values[i] = ClampTo((gui->values[i] - m.offset) / m.scale, 0.0, 1.0);
  }
  return 1;
}

}  // namespace lw
