// The reduced camera image of a display's stored record, and cloning a compound's results into
// the other compounds of the same displays.
#include "core/sessions/multi/multi_display_result.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/transport_scaling.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/time_stamp.h"
#include "core/sessions/compound/compound_blend.h"
#include "core/sessions/compound/content_area.h"

namespace LWRunTimeEnvironement {
namespace {

// Finishes, caches and copies calibration results held in records. AddDisplayRecordParts fills a
// single record and ends by calling ReduceRecordCameraImage, so the image is reduced after the
// other parts are in place. CacheDisplayResult and ReloadDisplayResult form a pair linked by
// paths[0]: the first moves the maps to a file and leaves its name there, the second uses that
// name to bring them back. CloneResultsIntoSets works on the store instead, changing records in
// place under one exclusive hold.
constexpr uint32_t kReduceFree = 0x1;
constexpr uint32_t kReduceScale = 0x2;

}  // namespace

int ReduceRecordCameraImage(lw::SLWCalibData* record, uint32_t reducedCalibSet, int32_t minWidth,
                            int32_t minHeight) {
  if (record == nullptr) return 1;
  // Freeing is tested first and wins: with both bits set (value 3) the image is dropped and no
  // scaling is tried.
  if ((reducedCalibSet & kReduceFree) != 0) {
    lw::SLWImage::Reset(&record->CamBmp);
    return 1;
  }
  // A record without a valid camera image counts as done, so -1 is left to mean that the scaling
  // itself failed.
  if ((reducedCalibSet & kReduceScale) == 0 || lw::IsValidImageDesc(&record->CamBmp.desc) != 1) {
    return 1;
  }
  // The same reduction as the calibration set's own when it is saved reduced.
  return lw::ScaleImageForTransport(&record->CamBmp, minWidth, minHeight) < 0 ? -1 : 1;
}

bool MaskHasData(const lw::SLWMask& mask) {
  // A nonzero state alone is not enough; there must also be a bitmap or at least one definition.
  return mask.state != 0 && (lw::SLWMask::HasBitmap(&mask) == 1 || mask.qMaskDef() > 0);
}

// The record's PrjInfo must be filled in beforehand, because its rDimW and rDimH size the cleared
// mask. A -1 from a mask step returns at once: the pattern and capture parts are already written
// by then, but the camera image has not been reduced.
int AddDisplayRecordParts(lw::SLWCalibData* record, const SLWDisplayRecordParts& parts) {
  if (record == nullptr) return -1;
  lw::SLWPatternParam& pattern = record->AdditionalCalibParam.pattern;
  // The block mixes values from both sources, so if either is missing all of it, including
  // bFilled0, stays as it was.
  if (parts.threshold != nullptr && parts.method != nullptr) {
    pattern.bFilled0 = 1;
    pattern.thresholdLnW0 = parts.threshold->settings[3];
    pattern.areaSize0 = parts.method->fGeomCorrAreaSz;
    pattern.patternPadding0 = parts.method->patternPadding;
    pattern.vPatternCropL0 = parts.method->vPatternCropL;
    pattern.vPatternCropT0 = parts.method->vPatternCropT;
    pattern.vPatternCropR0 = parts.method->vPatternCropR;
    pattern.vPatternCropB0 = parts.method->vPatternCropB;
  }
  if (parts.capture != nullptr) record->AdditionalCalibParam.CamDevice = *parts.capture;
  // The order sets the priority: the kept mask, then the stencil, then an empty mask. A kept mask
  // may consist of definitions only, whereas a stencil counts only with a bitmap; one without it
  // falls through to Init.
  if (parts.keptMask != nullptr && MaskHasData(*parts.keptMask)) {
    if (lw::SLWMask::CopyFrom(&record->PrjMask, parts.keptMask) != 1) return -1;
  } else if (parts.stencilMask != nullptr && lw::SLWMask::HasBitmap(parts.stencilMask) == 1) {
    if (lw::SLWMask::CopyFrom(&record->PrjMask, parts.stencilMask) != 1) return -1;
  } else if (lw::SLWMask::Init(&record->PrjMask, record->PrjInfo.rDimW, record->PrjInfo.rDimH, 1,
                               1) < 0) {
    return -1;
  }
  return ReduceRecordCameraImage(record, parts.reducedCalibSet, parts.minWidth, parts.minHeight);
}

namespace {

// Both bits must be set for a result to count as having its maps; one map alone does not do.
constexpr uint32_t kResultMaps = lw::kCalibTempImage1 | lw::kCalibTempImage2;

}  // namespace

// With prefix "disp" and index 3 the name is "disp3.tmp". A name that would not fit in paths[0] is
// refused rather than cut short, since a shortened name could belong to another display's file.
int CacheDisplayResult(lw::SLWDisplayCalibTemp* result, const char* prefix, int32_t index) {
  if (result == nullptr || prefix == nullptr || prefix[0] == '\0') return 0;
  char path[sizeof result->paths[0]];
  const int n = std::snprintf(path, sizeof path, "%s%i.tmp", prefix, index);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;
  std::memcpy(result->paths[0], path, sizeof path);
  if (lw::SLWDisplayCalibTemp::WriteFile(result, path) != 1) {
    // An empty name tells ReloadDisplayResult that there is no file to read.
    result->paths[0][0] = '\0';
    return 0;
  }
  // The maps are released only after the write succeeded, so at each moment they exist in memory
  // or in the file.
  lw::SLWDisplayCalibTemp::ClearParts(result);
  return 1;
}

int ReloadDisplayResult(lw::SLWDisplayCalibTemp* result) {
  if (result == nullptr) return 0;
  if ((result->partBits & kResultMaps) == kResultMaps) return 1;
  if (result->paths[0][0] == '\0') return 0;
  // ReadFile fills the same record that holds the name, so it is given a copy of the path instead
  // of a pointer into its own target.
  char path[sizeof result->paths[0]];
  std::memcpy(path, result->paths[0], sizeof path);
  // The record keeps its devices and the file's name; a short file leaves it without maps.
  return lw::SLWDisplayCalibTemp::ReadFile(result, path) == 1 &&
                 (result->partBits & kResultMaps) == kResultMaps
             ? 1
             : 0;
}

namespace {

// The part of a display name after its last blank.
std::u16string NameTail(const lw::SLWDeviceInfo& d) {
  // The search stops at the 128th character, so a name that fills the array without a terminator
  // is still read within bounds. "Display 3" gives "3", a name without a blank is returned whole,
  // and one ending in a blank gives an empty tail.
  const std::u16string name(d.descStr, std::find(d.descStr, d.descStr + 128, u'\0'));
  const size_t blank = name.rfind(u' ');
  return blank == std::u16string::npos ? name : name.substr(blank + 1);
}

bool SameDisplay(const lw::SLWDeviceInfo& a, const lw::SLWDeviceInfo& b) {
  return NameTail(a) == NameTail(b) && lw::SLWDeviceInfo::SameDevice(&a, &b) == 1;
}

bool IsCompound(const lw::SLWCalibData& r) {
  return (r.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0;
}

// A record with only the super compound flag is neither single nor compound to these two tests, so
// the cloning passes it over.
bool IsSingle(const lw::SLWCalibData& r) {
  return (r.MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) == 0;
}

// A display's calibration into another: the images, colour parameters and time.
int CopyCalibration(lw::SLWCalibData* to, const lw::SLWCalibData& from, uint64_t now) {
  // The colour parameters and times follow only when all three images were copied. The time stamp
  // becomes the time of the cloning, while the creation time is taken from the source.
  if (lw::CopyImage(&from.PrjBmp, &to->PrjBmp) != 1 ||
      lw::CopyImage(&from.CamBmp, &to->CamBmp) != 1 ||
      lw::CopyImage(&from.Map3DBmp, &to->Map3DBmp) != 1) {
    return 0;
  }
  to->colorAdjustment = from.colorAdjustment;
  to->timeStamp = now;
  to->tmCreated = from.tmCreated;
  return 1;
}

}  // namespace

int CloneResultsIntoSets(CLWAgent* agent, CLWDataSet* store, uint32_t timeout, int32_t compoundID) {
  SLWDataSetHold hold;
  if (store == nullptr || hold.Lock(store, true, agent, timeout) != 1) return 0;
  std::vector<lw::SLWCalibData*> records;
  // The store is read by rising index until a read fails or yields no record. The collected
  // pointers lead to the store's own records, so they may be used only while the hold lasts.
  for (int32_t i = 0;; ++i) {
    SLWCalibEntryAccess access;
    access.index = i;
    if (store->ReadLocked(agent, kChannelCalibEntryAddress, &access) != 1 ||
        access.pRecord == nullptr) {
      break;
    }
    records.push_back(access.pRecord);
  }
  const auto found = std::find_if(records.begin(), records.end(), [&](const lw::SLWCalibData* r) {
    return IsCompound(*r) && r->compoundID == compoundID;
  });
  if (found == records.end()) return 0;
  const lw::SLWCalibData& source = **found;
  const auto singleOf = [&](const lw::SLWDeviceInfo& display) -> lw::SLWCalibData* {
    for (lw::SLWCalibData* r : records) {
      if (IsSingle(*r) && SameDisplay(r->PrjInfo, display)) return r;
    }
    return nullptr;
  };
  // Taken once, so that all records changed in one run carry the same time.
  const uint64_t now = lw::GetTimeStamp100ns();
  bool copied = false;
  for (lw::SLWCalibData* target : records) {
    // Unequal display counts rule a compound out before any names are compared.
    if (target == &source || !IsCompound(*target) || target->compoundID == compoundID ||
        target->ScatterCalib.count != source.ScatterCalib.count) {
      continue;
    }
    // Every display of the new compound must be one of the other's.
    std::vector<std::pair<const lw::SLWCalibDisplayNode*, lw::SLWCalibDisplayNode*>> pairs;
    for (const auto* n = source.ScatterCalib.head; n != nullptr; n = n->next) {
      lw::SLWCalibDisplayNode* match = nullptr;
      for (auto* m = target->ScatterCalib.head; m != nullptr && match == nullptr; m = m->next) {
        if (SameDisplay(n->srcPrjInfo, m->srcPrjInfo)) match = m;
      }
      if (match == nullptr) break;
      pairs.emplace_back(n, match);
    }
    // The search above stops at the first display without a partner, which leaves the list short.
    // With two source displays of which the target has only the first, one pair stands against a
    // count of 2 and the target is skipped before anything in it is changed.
    if (pairs.size() != static_cast<size_t>(source.ScatterCalib.count)) continue;
    for (const auto& [from, to] : pairs) {
      const lw::SLWCalibData* single = singleOf(from->srcPrjInfo);
      lw::SLWCalibData* targetSingle = nullptr;
      for (lw::SLWCalibData* r : records) {
        // The target's single-display record is the one that shares its compoundID as well as the
        // display; with several such records the last in store order is used.
        if (IsSingle(*r) && r->compoundID == target->compoundID &&
            SameDisplay(r->PrjInfo, from->srcPrjInfo)) {
          targetSingle = r;
        }
      }
      // Both lookups can land on the same record, which must not be copied onto itself.
      if (single != nullptr && targetSingle != nullptr && targetSingle != single) {
        CopyCalibration(targetSingle, *single, now);
      }
      lw::CopyImage(&from->calibBMP, &to->calibBMP);
      std::copy(std::begin(from->measuredPrimColor), std::end(from->measuredPrimColor),
                to->measuredPrimColor);
      std::copy(std::begin(from->primColor), std::end(from->primColor), to->primColor);
      std::copy(std::begin(from->topLevelPrimColor), std::end(from->topLevelPrimColor),
                to->topLevelPrimColor);
      to->timeStamp = now;
    }
    CopyCalibration(target, source, now);
    copied = true;
  }
  // Unlock is told whether a matching compound was processed. The result is 1 even when there was
  // none, because 0 is kept for a failed hold or an unknown compoundID.
  hold.Unlock(copied);
  return 1;
}

}  // namespace LWRunTimeEnvironement
