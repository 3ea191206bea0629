#include "core/input/card_params.h"

#include <cstring>

#include "core/runtime/records/capture_records.h"

namespace lw {
namespace {

using lwos::capture::CardDriver;
using lwos::capture::CardHandle;
using lwos::capture::CardValueKind;
using lwos::capture::CurrentCardDriver;
using lwos::capture::kCardNoHandle;

// Groups of pairs that one driver call sets or reads together.
constexpr int kBalanceFirst = 9;  // gains 9..11, offsets 12..14
constexpr int kBalanceLast = 14;
constexpr int kCropFirst = 19;
constexpr int kCropLast = 22;
constexpr int kOutputWidth = 23;
constexpr int kOutputHeight = 24;
constexpr int kVideoStandard = 17;
constexpr int kCaptWidth = 3;
constexpr int kCaptHeight = 4;
constexpr int32_t kOutputMinimum = 1;
constexpr int32_t kOutputMaximum = 4096;

template <typename Pairs>
bool AnyFlagged(const Pairs& pairs, int first, int last) {
  for (int i = first; i <= last; ++i) {
    if (pairs(i).bApply != 0) return true;
  }
  return false;
}

// The balance in the driver's order: offsets red, green, blue, then gains red, green, blue.
void BalanceOrder(const SLWVRGBSigned* pairs, int32_t values[6]) {
  for (int i = 0; i < 3; ++i) {
    values[i] = pairs[12 + i].value;
    values[3 + i] = pairs[9 + i].value;
  }
}

// Stores read values; for current values the flags of the group tell whether any changed.
void StoreGroup(SLWVRGBReadParams* params, const int* indices, const int32_t* values, int n,
                bool current) {
  bool changed = false;
  for (int i = 0; i < n; ++i) changed |= params->Pair(indices[i]).value != values[i];
  for (int i = 0; i < n; ++i) {
    params->Pair(indices[i]).value = values[i];
    if (current) params->Pair(indices[i]).bApply = changed ? 1 : 0;
  }
}

uint32_t ReadBalance(const CardDriver& driver, CardHandle handle, CardValueKind kind,
                     SLWVRGBReadParams* params) {
  int32_t values[6] = {};
  const uint32_t result = driver.getColourBalance(handle, kind, values);
  if (result != 0) return result;
  // Back from the driver's order into the table's (gains 9..11, offsets 12..14).
  static constexpr int kIndices[6] = {12, 13, 14, 9, 10, 11};
  StoreGroup(params, kIndices, values, 6, kind == CardValueKind::Current);
  return result;
}

uint32_t ReadCropping(const CardDriver& driver, CardHandle handle, CardValueKind kind,
                      SLWVRGBReadParams* params) {
  int32_t values[4] = {};
  const uint32_t result = driver.getCropping(handle, kind, values);
  if (result != 0) return result;
  static constexpr int kIndices[4] = {19, 20, 21, 22};
  StoreGroup(params, kIndices, values, 4, kind == CardValueKind::Current);
  return result;
}

uint32_t ReadOutputSize(const CardDriver& driver, CardHandle handle, CardValueKind kind,
                        SLWVRGBReadParams* params) {
  int32_t values[2] = {};
  uint32_t result = 0;
  if (kind == CardValueKind::Current) {
    result = driver.getOutputSize(handle, &values[0], &values[1]);
  } else if (kind == CardValueKind::Default) {
    // The output size defaults to the capture size.
    result = driver.getValue(handle, kind, kCaptWidth, &values[0]);
    if (result == 0) result = driver.getValue(handle, kind, kCaptHeight, &values[1]);
  } else {
    // The interface gives the output size no range.
    values[0] = values[1] = kind == CardValueKind::Minimum ? kOutputMinimum : kOutputMaximum;
  }
  if (result != 0) return result;
  static constexpr int kIndices[2] = {kOutputWidth, kOutputHeight};
  bool changed[2];
  for (int i = 0; i < 2; ++i) changed[i] = params->Pair(kIndices[i]).value != values[i];
  for (int i = 0; i < 2; ++i) {
    params->Pair(kIndices[i]).value = values[i];
    if (kind != CardValueKind::Default) params->Pair(kIndices[i]).bApply = changed[i] ? 1 : 0;
  }
  return result;
}

}  // namespace

SLWVRGBReadParams::SLWVRGBReadParams() {
  for (SLWVRGBSigned& pair : pairs) pair = SLWVRGBSigned{1, 0};
}

SLWVRGBSigned* ParamPairs(SLWVRGBSettings* params) {
  static_assert(sizeof(SLWVRGBSettings) == kCardParamPairs * sizeof(SLWVRGBSigned) + 4);
  return reinterpret_cast<SLWVRGBSigned*>(params);
}

const SLWVRGBSigned* ParamPairs(const SLWVRGBSettings* params) {
  return reinterpret_cast<const SLWVRGBSigned*>(params);
}

void ToApplyForm(const SLWVRGBReadParams& read, SLWVRGBSettings* params) {
  SLWVRGBSigned* pairs = ParamPairs(params);
  for (int i = 0; i < kCardParamPairs; ++i) pairs[i] = read.Pair(i);
}

uint32_t ApplyParams(const SLWVRGBSettings* params, CardHandle handle) {
  if (handle == 0) return kCardNoHandle;
  if (params == nullptr) return kCardBadArgument;
  const CardDriver& driver = CurrentCardDriver();
  const SLWVRGBSigned* pairs = ParamPairs(params);
  auto pair = [pairs](int i) -> const SLWVRGBSigned& { return pairs[i]; };
  for (int i = 0; i < kCardParamPairs; ++i) {
    uint32_t result = 0;
    if (i >= kBalanceFirst && i <= kBalanceLast) {
      if (i != kBalanceFirst || !AnyFlagged(pair, kBalanceFirst, kBalanceLast)) continue;
      int32_t values[6];
      BalanceOrder(pairs, values);
      result = driver.setColourBalance(handle, values);
    } else if (i >= kCropFirst && i <= kCropLast) {
      if (i != kCropFirst || !AnyFlagged(pair, kCropFirst, kCropLast)) continue;
      const int32_t values[4] = {pairs[19].value, pairs[20].value, pairs[21].value,
                                 pairs[22].value};
      result = driver.setCropping(handle, values);
    } else if (i >= kOutputWidth) {
      if (i != kOutputWidth || !AnyFlagged(pair, kOutputWidth, kOutputHeight)) continue;
      result = driver.setOutputSize(handle, pairs[23].value, pairs[24].value);
    } else if (pairs[i].bApply != 0) {
      result = driver.setValue(handle, i, pairs[i].value);
    }
    if (result != 0) return result;
  }
  return 0;
}

uint32_t ReadParams(int32_t kind, int32_t signal, SLWVRGBReadParams* params, CardHandle handle) {
  if (kind < 0 || kind > 3 || params == nullptr) return kCardBadArgument;
  if (kind <= 1 && signal == 0) return kCardBadArgument;
  if (handle == 0) return kCardNoHandle;
  const CardDriver& driver = CurrentCardDriver();
  const auto valueKind = static_cast<CardValueKind>(kind);
  const bool current = valueKind == CardValueKind::Current;
  auto pair = [params](int i) -> const SLWVRGBSigned& { return params->Pair(i); };
  uint32_t result = 0;
  for (int i = 0; i < kCardParamPairs; ++i) {
    if (i >= kBalanceFirst && i <= kBalanceLast) {
      if (i == kBalanceFirst && AnyFlagged(pair, kBalanceFirst, kBalanceLast)) {
        result = ReadBalance(driver, handle, valueKind, params);
      }
    } else if (i >= kCropFirst && i <= kCropLast) {
      if (i == kCropFirst && AnyFlagged(pair, kCropFirst, kCropLast)) {
        result = ReadCropping(driver, handle, valueKind, params);
      }
    } else if (i >= kOutputWidth) {
      if (i == kOutputWidth && AnyFlagged(pair, kOutputWidth, kOutputHeight)) {
        result = ReadOutputSize(driver, handle, valueKind, params);
      }
    } else if (params->Pair(i).bApply != 0) {
      int32_t value = 0;
      // The video standard has no default and no range.
      if (i != kVideoStandard || current) result = driver.getValue(handle, valueKind, i, &value);
      if (result == 0) {
        SLWVRGBSigned& p = params->Pair(i);
        if (current) p.bApply = p.value != value ? 1 : 0;
        p.value = value;
      }
    }
  }
  return result;
}

int SelectParamGroups(SLWVRGBSettings* params, uint32_t mask) {
  if (params == nullptr) return 0;
  static_assert(sizeof(SLWVideoControlSlot) == sizeof(SLWVRGBSigned));
  return ExpandVideoControlGroups(mask, reinterpret_cast<SLWVideoControlSlot*>(params));
}

}  // namespace lw
