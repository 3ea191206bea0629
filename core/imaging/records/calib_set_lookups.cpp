#include "core/imaging/records/calib_set_lookups.h"

#include <iterator>

#include "core/runtime/base/error_numbers.h"

namespace lw {

namespace {

// Compound records and calibration records share the fields the lookups read.
template <typename R>
uint32_t Flags(const R& r) {
  return r.MethDesc.fExtCalib;
}

template <typename R>
bool IsOfKind(const R& r, int32_t kind) {
  const uint32_t f = Flags(r);
  if ((f & kExtCalibNotListed) != 0) return false;
  switch (kind) {
    case kCalibKindSingle:
      return (f & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) == 0;
    case kCalibKindDisplayCompound:
      return (f & kExtCalibDisplayCompound) != 0;
    case kCalibKindSuperCompound:
      return (f & kExtCalibSuperCompound) != 0;
    default:
      return false;
  }
}

template <typename R>
int32_t KeyOfKind(const R& r, int32_t kind) {
  switch (kind) {
    case kCalibKindSingle:
      return r.PrjInfo.resID;
    case kCalibKindDisplayCompound:
      return r.compoundID;
    default:
      return r.superCompoundID;
  }
}

bool WideEquals(const char16_t* a, size_t capacity, const char16_t* b) {
  size_t i = 0;
  for (; i < capacity && a[i] != 0; ++i) {
    if (a[i] != b[i]) return false;
  }
  return b[i] == 0;
}

template <typename R>
bool NameMatches(const R& r, int32_t kind, const char16_t* name) {
  if (kind == kCalibKindSingle) {
    return WideEquals(r.PrjInfo.descStr, std::size(r.PrjInfo.descStr), name);
  }
  return WideEquals(r.name, std::size(r.name), name);
}

template <typename R>
bool TimeMatches(const R& r, lwos::FILETIME time) {
  lwos::FILETIME created{};
  return lwos::SystemTimeToFileTime(&r.tmCreated, &created) &&
         created.dwLowDateTime == time.dwLowDateTime &&
         created.dwHighDateTime == time.dwHighDateTime;
}

bool IsZero(lwos::FILETIME time) {
  return time.dwLowDateTime == 0 && time.dwHighDateTime == 0;
}

bool IsNamed(const char16_t* name) {
  return name != nullptr && name[0] != 0;
}

// Index of the first of count records that pred accepts, or -1.
template <typename R, typename Pred>
int32_t FindFirst(const R* records, int32_t count, Pred pred) {
  if (records == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (pred(records[i])) return i;
  }
  return -1;
}

int SetIndex(int32_t* index, int32_t found) {
  if (index != nullptr) *index = found;
  return found >= 0 ? 1 : 0;
}

template <typename Pred>
int FindInArray(int32_t* index, const SLWCalibCompoundArray* compounds, Pred pred) {
  if (compounds == nullptr) return SetIndex(index, -1);
  return SetIndex(index, FindFirst(compounds->data, compounds->count, pred));
}

template <typename Pred>
int FindInList(const SLWCalibDataList* list, SLWCalibData** record, Pred pred) {
  SLWCalibData* found = nullptr;
  if (list != nullptr) {
    for (SLWCalibData* r = list->head; r != nullptr; r = r->next) {
      if (pred(*r)) {
        found = r;
        break;
      }
    }
  }
  if (record != nullptr) *record = found;
  return found != nullptr ? 1 : 0;
}

// Runs f(id) on the display id of every used entry of a compound (at most 32).
template <typename F>
void ForEachUsedDisplay(const SLWCalibCompound& compound, F f) {
  for (const SLWScatterCalibInfo& entry : compound.ScatterCalibInfo) {
    if (entry.bSuitable == 0) break;
    f(entry.srcPrjInfo.resID);
  }
}

bool ListHolds(const SLWDisplayIdArray& ids, int32_t id) {
  for (int32_t i = 0; i < ids.count; ++i) {
    if (ids.data[i] == id) return true;
  }
  return false;
}

}  // namespace

int FindCalibSet(int32_t* index, const SLWCalibCompoundArray* compounds, int32_t number,
                 int32_t kind) {
  return FindInArray(index, compounds, [&](const SLWCalibCompound& c) {
    return IsOfKind(c, kind) && KeyOfKind(c, kind) == number;
  });
}

int FindCalibSetByTime(const SLWCalibCompoundArray* compounds, int32_t kind, int32_t* index,
                       lwos::FILETIME time) {
  if (IsZero(time)) return SetIndex(index, -1);
  return FindInArray(index, compounds, [&](const SLWCalibCompound& c) {
    return IsOfKind(c, kind) && KeyOfKind(c, kind) >= 0 && TimeMatches(c, time);
  });
}

int FindCalibSetByName(int32_t kind, const SLWCalibCompoundArray* compounds, int32_t* index,
                       const char16_t* name) {
  if (!IsNamed(name)) return SetIndex(index, -1);
  return FindInArray(index, compounds, [&](const SLWCalibCompound& c) {
    return IsOfKind(c, kind) && KeyOfKind(c, kind) >= 0 && NameMatches(c, kind, name);
  });
}

int FindNewestCalibSet(const SLWCalibCompoundArray* compounds, int32_t* index,
                       lwos::FILETIME* time) {
  int32_t best = -1;
  uint64_t bestTime = 0;
  uint32_t bestRank = 0;
  lwos::FILETIME bestFileTime{};
  if (compounds != nullptr && compounds->data != nullptr) {
    for (int32_t i = 0; i < compounds->count; ++i) {
      const SLWCalibCompound& c = compounds->data[i];
      if ((Flags(c) & kExtCalibNotListed) != 0) continue;
      lwos::FILETIME created{};
      if (!lwos::SystemTimeToFileTime(&c.tmCreated, &created)) continue;
      const uint64_t t = lwos::FileTimeToUint64(created);
      const uint32_t rank = Flags(c) & (kExtCalibDisplayCompound | kExtCalibSuperCompound);
      if (best < 0 || t > bestTime || (t == bestTime && rank > bestRank)) {
        best = i;
        bestTime = t;
        bestRank = rank;
        bestFileTime = created;
      }
    }
  }
  if (best >= 0 && time != nullptr) *time = bestFileTime;
  return SetIndex(index, best);
}

int NextDisplayCompound(int32_t* index, int32_t count, const SLWCalibCompound* compounds,
                        int32_t* error) {
  auto fail = [&](int32_t code) {
    if (error != nullptr) *error = code;
    return 0;
  };
  if (index == nullptr || compounds == nullptr || count <= 0 || *index < 0 || *index >= count) {
    return fail(kErrBadRequest);
  }
  for (int32_t i = *index; i < count; ++i) {
    const SLWCalibCompound& c = compounds[i];
    if ((Flags(c) & kExtCalibDisplayCompound) != 0 && c.compoundID >= 0) {
      *index = i;
      if (error != nullptr) *error = kErrNone;
      return 1;
    }
  }
  return fail(kErrNotFound);
}

int FindSuperCompoundByTime(const SLWCalibCompound* compounds, int32_t* index, int32_t count,
                            lwos::FILETIME time) {
  if (IsZero(time)) return SetIndex(index, -1);
  return SetIndex(index, FindFirst(compounds, count, [&](const SLWCalibCompound& c) {
                    return IsOfKind(c, kCalibKindSuperCompound) && c.superCompoundID >= 0 &&
                           TimeMatches(c, time);
                  }));
}

int FindCalibData(const SLWCalibDataList* list, int32_t kind, int32_t number,
                  SLWCalibData** record) {
  if (number < 0 || (kind != kCalibKindSingle && kind != kCalibKindDisplayCompound)) {
    list = nullptr;
  }
  return FindInList(list, record, [&](const SLWCalibData& r) {
    const uint32_t f = Flags(r);
    if (kind == kCalibKindDisplayCompound) {
      return (f & kExtCalibDisplayCompound) != 0 && r.compoundID == number;
    }
    return (f & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) == 0 &&
           r.PrjInfo.resID == number;
  });
}

int FindCalibDataByTime(const SLWCalibDataList* list, int32_t kind, SLWCalibData** record,
                        lwos::FILETIME time) {
  if (IsZero(time)) list = nullptr;
  return FindInList(list, record, [&](const SLWCalibData& r) {
    return IsOfKind(r, kind) && KeyOfKind(r, kind) >= 0 && TimeMatches(r, time);
  });
}

int FindCalibDataByName(int32_t kind, const SLWCalibDataList* list, SLWCalibData** record,
                        const char16_t* name) {
  if (!IsNamed(name)) list = nullptr;
  return FindInList(list, record, [&](const SLWCalibData& r) {
    return IsOfKind(r, kind) && KeyOfKind(r, kind) >= 0 && NameMatches(r, kind, name);
  });
}

namespace {

struct GeometryStorage {
  int32_t tCorrGeom;
  uint32_t flags;  // of kGeometryFlagSub3 | kGeometryFlagSub4
};

// Front-end code (the index) to its storage.
constexpr GeometryStorage kGeometryModes[] = {
    {0, 0}, {1, 0}, {2, 0}, {2, kGeometryFlagSub3}, {2, kGeometryFlagSub4}, {3, 0}, {4, 0},
    {5, 0}, {6, 0}, {7, 0},
};
constexpr uint32_t kGeometryFlags = kGeometryFlagSub3 | kGeometryFlagSub4;

}  // namespace

int GeometryModeToMethod(int32_t code, int32_t* tCorrGeom, uint32_t* flags) {
  if (code < 0 || code >= static_cast<int32_t>(std::size(kGeometryModes)) || tCorrGeom == nullptr ||
      flags == nullptr) {
    return 0;
  }
  *tCorrGeom = kGeometryModes[code].tCorrGeom;
  *flags = (*flags & ~kGeometryFlags) | kGeometryModes[code].flags;
  return 1;
}

int32_t MethodToGeometryMode(uint16_t flags, int32_t tCorrGeom) {
  if (tCorrGeom < 0 || tCorrGeom > 7) return kGeometryModeNone;
  if (tCorrGeom < 2) return tCorrGeom;
  if (tCorrGeom > 2) return tCorrGeom + 2;
  if ((flags & kGeometryFlagSub3) != 0) return 3;
  if ((flags & kGeometryFlagSub4) != 0) return 4;
  return 2;
}

void ForceGeometryMode1(SLWMethDesc* method) {
  if (method == nullptr || method->tCorrGeom == 1) return;
  GeometryModeToMethod(1, &method->tCorrGeom, &method->fExtCalib);
}

int MethodToChangeRequest(SLWMethodChange* request, const SLWMethDesc* method) {
  if (request == nullptr || method == nullptr) return 0;
  const uint32_t bits = request->fChange;
  if ((bits & kMethodChangeGeometryMode) != 0) {
    const int32_t code =
        MethodToGeometryMode(static_cast<uint16_t>(method->fExtCalib), method->tCorrGeom);
    if (code == kGeometryModeNone) return 0;
    request->geometryMode = code;
  }
  if ((bits & kMethodChangeCamSpaceConvert) != 0) {
    request->tCamSpaceConvert = method->tCamSpaceConvert;
  }
  if ((bits & kMethodChangeDisplayArrangement) != 0) {
    request->tDisplayArrangement = method->tDisplayArrangement;
  }
  if ((bits & kMethodChangeContentRatio) != 0) request->defCntRatio = method->defCntRatio;
  if ((bits & kMethodChangeAreaSize) != 0) request->fGeomCorrAreaSz = method->fGeomCorrAreaSz;
  if ((bits & kMethodChangePatternPadding) != 0) {
    request->patternPadding = method->patternPadding;
  }
  if ((bits & kMethodChangeBlendLinearize) != 0) {
    request->fEdgeBlendLinearize = method->fEdgeBlendLinearize;
  }
  if ((bits & kMethodChangeCalibFlags) != 0) {
    request->fExtCalib = method->fExtCalib & kMethodChangeCalibFlagMask;
  }
  return 1;
}

int ApplyChangeRequest(SLWMethDesc* method, const SLWMethodChange* request, uint16_t allowed) {
  if (method == nullptr || request == nullptr) return 0;
  const uint32_t bits = request->fChange & allowed;
  // A refused code changes nothing, so a half-applied request never reaches a stored set.
  if ((bits & kMethodChangeGeometryMode) != 0 &&
      (request->geometryMode < 0 ||
       request->geometryMode >= static_cast<int32_t>(std::size(kGeometryModes)))) {
    return 0;
  }
  method->fFixParam = 0;
  auto applied = [&](uint32_t bit) {
    if ((bits & bit) == 0) return false;
    method->fFixParam |= bit;
    return true;
  };
  if (applied(kMethodChangeGeometryMode)) {
    GeometryModeToMethod(request->geometryMode, &method->tCorrGeom, &method->fExtCalib);
  }
  if (applied(kMethodChangeCamSpaceConvert)) method->tCamSpaceConvert = request->tCamSpaceConvert;
  if (applied(kMethodChangeDisplayArrangement)) {
    method->tDisplayArrangement = request->tDisplayArrangement;
  }
  if (applied(kMethodChangeContentRatio)) method->defCntRatio = request->defCntRatio;
  if (applied(kMethodChangeAreaSize)) method->fGeomCorrAreaSz = request->fGeomCorrAreaSz;
  if (applied(kMethodChangePatternPadding)) method->patternPadding = request->patternPadding;
  if (applied(kMethodChangeBlendLinearize)) {
    method->fEdgeBlendLinearize = request->fEdgeBlendLinearize;
  }
  if (applied(kMethodChangeCalibFlags)) {
    method->fExtCalib = (method->fExtCalib & ~kMethodChangeCalibFlagMask) |
                        (request->fExtCalib & kMethodChangeCalibFlagMask);
  }
  return 1;
}

int MethodToPatternArea(SLWPatternAreaParam* record, const SLWMethDesc* method) {
  if (record == nullptr || method == nullptr) return 0;
  const bool cropAllowed = method->tCorrGeom == 2 && (method->fExtCalib & kGeometryFlagSub4) != 0;
  record->permittedMask = cropAllowed ? 0x7u : 0x5u;
  record->fGeomCorrAreaSz = method->fGeomCorrAreaSz;
  record->patternPadding = method->patternPadding;
  record->vPatternCropL = method->vPatternCropL;
  record->vPatternCropT = method->vPatternCropT;
  record->vPatternCropR = method->vPatternCropR;
  record->vPatternCropB = method->vPatternCropB;
  return 1;
}

int PatternAreaToMethod(const SLWPatternAreaParam* record, SLWMethDesc* method) {
  if (record == nullptr || method == nullptr) return 0;
  method->fGeomCorrAreaSz = record->fGeomCorrAreaSz;
  method->patternPadding = record->patternPadding;
  method->vPatternCropL = record->vPatternCropL;
  method->vPatternCropT = record->vPatternCropT;
  method->vPatternCropR = record->vPatternCropR;
  method->vPatternCropB = record->vPatternCropB;
  return 1;
}

int MethodToPatternArea(SLWPatternParam* record, const SLWMethDesc* method) {
  if (record == nullptr || method == nullptr) return 0;
  record->areaSize0 = method->fGeomCorrAreaSz;
  record->patternPadding0 = method->patternPadding;
  record->vPatternCropL0 = method->vPatternCropL;
  record->vPatternCropT0 = method->vPatternCropT;
  record->vPatternCropR0 = method->vPatternCropR;
  record->vPatternCropB0 = method->vPatternCropB;
  return 1;
}

int PatternAreaToMethod(const SLWPatternParam* record, SLWMethDesc* method) {
  if (record == nullptr || method == nullptr) return 0;
  method->fGeomCorrAreaSz = record->areaSize0;
  method->patternPadding = record->patternPadding0;
  method->vPatternCropL = record->vPatternCropL0;
  method->vPatternCropT = record->vPatternCropT0;
  method->vPatternCropR = record->vPatternCropR0;
  method->vPatternCropB = record->vPatternCropB0;
  return 1;
}

int StrikeCompoundDisplays(const SLWCalibCompound* compound, SLWDisplayIdArray* ids) {
  if (compound == nullptr || ids == nullptr || ids->data == nullptr || ids->count <= 0 ||
      (Flags(*compound) & kExtCalibDisplayCompound) == 0) {
    return 0;
  }
  ForEachUsedDisplay(*compound, [&](int32_t id) {
    for (int32_t i = 0; i < ids->count; ++i) {
      if (ids->data[i] == id) ids->data[i] = -1;
    }
  });
  return 1;
}

int CountSetDisplaysInList(const SLWCalibCompound* compound, const SLWDisplayIdArray* ids,
                           const SLWMethodChange* request) {
  if (compound == nullptr || ids == nullptr || ids->data == nullptr || ids->count <= 0 ||
      (Flags(*compound) & kExtCalibDisplayCompound) == 0 || compound->compoundID < 0) {
    return 0;
  }
  bool all = true;
  ForEachUsedDisplay(*compound, [&](int32_t id) { all = all && ListHolds(*ids, id); });
  if (!all) return 0;
  if (request != nullptr && (request->fChange & kMethodChangeGeometryMode) != 0) {
    int32_t tCorrGeom = 0;
    uint32_t flags = 0;
    if (GeometryModeToMethod(request->geometryMode, &tCorrGeom, &flags) != 1) return 0;
    if (tCorrGeom != compound->MethDesc.tCorrGeom) return 0;
    if ((flags & kGeometryFlags) != (Flags(*compound) & kGeometryFlags)) return 0;
  }
  return 1;
}

int32_t CompoundKind(const SLWCalibCompound* compound) {
  if (compound == nullptr) return kCalibKindSingle;
  const uint32_t f = Flags(*compound);
  if ((f & kExtCalibDisplayCompound) != 0) return kCalibKindDisplayCompound;
  if ((f & kExtCalibSuperCompound) != 0) return kCalibKindSuperCompound;
  return kCalibKindSingle;
}

int CompoundKindAndNumber(const SLWCalibCompound* compound, int32_t* kind, int32_t* number) {
  if (compound == nullptr) return 0;
  const uint32_t f = Flags(*compound);
  int32_t k = kCalibKindSingle;
  if ((f & kExtCalibSuperCompound) != 0) {
    k = kCalibKindSuperCompound;
  } else if ((f & kExtCalibDisplayCompound) != 0) {
    k = kCalibKindDisplayCompound;
  }
  if (kind != nullptr) *kind = k;
  if (number != nullptr) *number = KeyOfKind(*compound, k);
  return 1;
}

int32_t CompoundNumberOfKind(const SLWCalibCompound* compound, int32_t kind) {
  if (compound == nullptr) return -1;
  const uint32_t f = Flags(*compound);
  if ((f & (kExtCalibCompoundMember | kExtCalibDisplayCompound | kExtCalibSuperCompound)) == 0) {
    return -1;
  }
  if (kind == kCalibKindSuperCompound) return compound->superCompoundID;
  if (kind == kCalibKindDisplayCompound && (f & kExtCalibSuperCompound) == 0) {
    return compound->compoundID;
  }
  return -1;
}

bool HasGeometryKind12(const SLWCalibCompound* compound) {
  return compound != nullptr &&
         (compound->MethDesc.tCorrGeom == 1 || compound->MethDesc.tCorrGeom == 2);
}

bool HasColourCount(const SLWCalibCompound* compound) {
  if (compound == nullptr) return false;
  const int32_t colourCount = compound->CamBmp.tDesired;
  switch (compound->MethDesc.tCorrColor) {
    case 0:
    case 1:
      return colourCount > 4;
    case 3:
      return colourCount > 1;
    default:
      return false;
  }
}

namespace {

int MapImageSize(const SLWImageDesc& map, int32_t* width, int32_t* height) {
  constexpr int32_t kLastMapFormat = 8;
  const bool usable =
      map.Width > 0 && map.Height > 0 && map.tImage >= 0 && map.tImage <= kLastMapFormat;
  if (width != nullptr) *width = usable ? map.Width : 0;
  if (height != nullptr) *height = usable ? map.Height : 0;
  return usable ? 1 : 0;
}

}  // namespace

int GetMapImageSize(const SLWCalibCompound* compound, int32_t* width, int32_t* height) {
  return MapImageSize(compound != nullptr ? compound->PrjBmp : SLWImageDesc(), width, height);
}

int GetMapImageSize(const SLWCalibData* record, int32_t* width, int32_t* height) {
  return MapImageSize(record != nullptr ? record->PrjBmp.desc : SLWImageDesc(), width, height);
}

bool IsCompoundOfKind(const SLWCalibCompound* compound, int32_t kind) {
  return compound != nullptr && IsOfKind(*compound, kind);
}

int32_t CompoundKeyOfKind(const SLWCalibCompound* compound, int32_t kind) {
  return compound != nullptr ? KeyOfKind(*compound, kind) : -1;
}

}  // namespace lw
