// Continuing a multi-projector calibration from a stored display compound.
#include "core/sessions/multi/continue_calibration.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/sessions/compound/blend_sources.h"

namespace LWRunTimeEnvironement {
namespace {

// Numbers written through the error pointers of the functions below. kErrNone also accompanies a
// result of 0, when there was simply nothing to adopt, so callers must test the result and not the
// number alone.
constexpr int kErrNone = 0;
constexpr int kErrBadArgument = 5;
constexpr int kErrNoMatch = 7;
constexpr int kErrBadTask = 13;
constexpr int kErrNoMemory = 43;
constexpr int kErrCopy = 75;

bool IsUsableCompound(const lw::SLWCalibData& r) {
  return (r.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 && r.compoundID >= 0;
}

bool IsSingle(const lw::SLWCalibData& r) {
  return (r.MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) == 0;
}

// Joins both halves into one 64-bit value, so that creation times compare with a plain
// greater-than.
uint64_t FileTimeOf(const lw::SLWCalibData& r) {
  lwos::FILETIME t{};
  lwos::SystemTimeToFileTime(&r.tmCreated, &t);
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Compares at most size characters and stops at the first shared terminator, so what follows the
// terminator in a fixed-size field does not count. Fields that are equal over the full size
// without a terminator also match.
bool SameText(const char16_t* a, const char16_t* b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// Also used for success, with kErrNone, so that the number is set on each way out. A null error
// pointer is allowed.
int Fail(int* error, int number, int result) {
  if (error != nullptr) *error = number;
  return result;
}

}  // namespace

// Geometry 2 splits by its flags: 0x4 gives class 3 and wins over 0x8000, which gives 4; with
// neither it stays 2. Geometries 3 to 7 move up by two, so 5 becomes 7. Negative values and those
// above 7 end in class 10.
int GetCalibMethodClass(uint32_t fExtCalib, int32_t tCorrGeom) {
  switch (tCorrGeom) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      if ((fExtCalib & 0x4) != 0) return 3;
      return (fExtCalib & 0x8000) != 0 ? 4 : 2;
    default:
      return tCorrGeom >= 3 && tCorrGeom <= 7 ? tCorrGeom + 2 : 10;
  }
}

void SLWContinuation::Clear() {
  lw::SLWCalibData::Clear(&compound);
  displays.Clear();
  position = -1;
}

// The continuation is emptied before source is read, so source must not be the continuation's own
// compound. Position stays -1 here: Adopted() becomes true only once SelectStoredCompound has set
// it.
int AdoptStoredCompound(const lw::SLWCalibData* source, SLWContinuation* continuation, int* error) {
  if (continuation == nullptr) return Fail(error, kErrBadArgument, 0);
  continuation->Clear();
  if (source == nullptr) return Fail(error, kErrBadArgument, 0);
  lw::SLWCalibData& own = continuation->compound;
  if (lw::SLWWarpGrid::Assign(&own.VCDef, &source->VCDef) != 1 ||
      lw::SLWMask::Assign(&own.PrjMask, &source->PrjMask) != 1 ||
      lw::SLWAdditionalCalibParam::Assign(&own.AdditionalCalibParam,
                                          &source->AdditionalCalibParam) != 1 ||
      lw::CopyImage(&source->CamBmp, &own.CamBmp) != 1 ||
      lw::SLWContentSpace3DConvert::Assign(&own.cntSpace3DConvert, &source->cntSpace3DConvert) !=
          1) {
    continuation->Clear();
    return Fail(error, kErrCopy, 0);
  }
  own.LoD0Plane = source->LoD0Plane;
  // Assigns the header part only; the images, masks and lists outside it are either copied one by
  // one above or stay empty, as PrjBmp does.
  static_cast<lw::SLWCalibDataHeader&>(own) = *source;
  // The copy turns from a display compound into a compound member, so IsUsableCompound would no
  // longer accept it. The stored record keeps its flags.
  own.MethDesc.fExtCalib =
      (own.MethDesc.fExtCalib | lw::kExtCalibCompoundMember) & ~lw::kExtCalibDisplayCompound;
  for (const auto* n = source->ScatterCalib.head; n != nullptr; n = n->next) {
    auto* copy = new (std::nothrow) lw::SLWCalibDisplayNode;
    if (copy == nullptr) {
      continuation->Clear();
      return Fail(error, kErrNoMemory, 0);
    }
    static_cast<lw::SLWCalibDisplayNodeHeader&>(*copy) = *n;
    continuation->displays.PushBack(copy);
  }
  return Fail(error, kErrNone, 1);
}

int SelectStoredCompound(const lw::SLWCalibDataList* chain, const SLWContinueRequest& request,
                         uint32_t* modeBits, SLWContinuation* continuation, int* error) {
  if (continuation == nullptr || modeBits == nullptr) return Fail(error, kErrBadArgument, 0);
  continuation->Clear();
  const bool interactive = (*modeBits & (kModeInteractive | kModeInteractiveFull)) != 0;
  // Shared exit once the arguments are accepted: with nothing to continue from, a session that is
  // not yet interactive is switched to interactive with the front end following.
  const auto nothing = [&](int number) {
    if (!interactive) *modeBits |= kModeFrontEndFollows | kModeInteractive;
    return Fail(error, number, 0);
  };
  if (chain == nullptr || chain->head == nullptr) return nothing(kErrNone);
  std::vector<int32_t> wanted;
  bool byDisplays = false;
  if (request.origin == 3) {
    if (!request.taskUsable) return nothing(kErrBadTask);
    lw::SLWCalibData* timed = nullptr;
    // The record found by time only supplies its display ids. The search below then takes the
    // first compound in the chain with those displays, which need not be the timed record itself.
    // If the timed record has no displays, wanted stays empty and the search ends in kErrNoMatch.
    if (request.taskHasTime && lw::FindCalibDataByTime(chain, 3, &timed, request.taskTime) == 1 &&
        timed != nullptr) {
      for (const auto* n = timed->ScatterCalib.head; n != nullptr; n = n->next) {
        wanted.push_back(n->srcPrjInfo.resID);
      }
    } else {
      wanted = request.taskDisplays;
      if (wanted.empty()) return nothing(kErrNoMatch);
    }
    byDisplays = true;
  } else {
    for (int32_t id : request.preselected) {
      if (id >= 0) wanted.push_back(id);
    }
    byDisplays = !wanted.empty();
  }
  const lw::SLWCalibData* chosen = nullptr;
  // The position counts every record of the chain, including the skipped ones, so it is an index
  // into the whole set.
  int32_t position = -1, i = 0;
  for (const lw::SLWCalibData* r = chain->head; r != nullptr; r = r->next, ++i) {
    if (!IsUsableCompound(*r) || r->ScatterCalib.count < 1) continue;
    if (byDisplays) {
      // Equal counts plus every node being found make the two sets equal as long as no id repeats.
      // With 3 and 5 wanted, a compound of 5 and 3 matches in any order, while one of 3, 5 and 8
      // already fails on the count.
      if (r->ScatterCalib.count != static_cast<int32_t>(wanted.size())) continue;
      bool all = true;
      for (const auto* n = r->ScatterCalib.head; n != nullptr && all; n = n->next) {
        all = std::find(wanted.begin(), wanted.end(), n->srcPrjInfo.resID) != wanted.end();
      }
      if (all) {
        chosen = r;
        position = i;
        break;
      }
    } else if (chosen == nullptr || FileTimeOf(*r) > FileTimeOf(*chosen)) {
      chosen = r;
      position = i;
    }
  }
  if (chosen == nullptr) return nothing(byDisplays ? kErrNoMatch : kErrNone);
  int adoptError = kErrNone;
  if (AdoptStoredCompound(chosen, continuation, &adoptError) != 1) return nothing(adoptError);
  continuation->position = position;
  // An interactive session keeps its bits. Otherwise the stored geometry decides: 2 with a valid
  // camera changes nothing, 5 adds only the front-end bit, and 2 without a valid camera adds both.
  if (!interactive) {
    const int32_t geometry = chosen->MethDesc.tCorrGeom;
    if ((geometry == 1 || geometry == 2) && chosen->CamInfo.IsValid()) {
      // A camera calibration: the mode stays.
    } else if (geometry == 5) {
      *modeBits |= kModeFrontEndFollows;
    } else {
      *modeBits |= kModeFrontEndFollows | kModeInteractive;
    }
  }
  // The adopted method counts as the session's own (a word the method's XML form leaves out).
  continuation->compound.MethDesc.iReserved1 = 1;
  return Fail(error, kErrNone, 1);
}

namespace {

// The earlier camera positions of the stored record's projector pixels. A camera measurement
// keeps its map as a displacement field over a coarse mapping (the geometry's homography or its
// second mapping): composed again with the whole displacement. Other records keep positions in
// plane 0. 1, or 0 when the map cannot be made.
int EarlierProjectorMap(const lw::SLWCalibData& stored, lw::SLWImage* reference) {
  lw::SLWImage::Reset(reference);
  lw::SLWImageDesc desc = stored.PrjBmp.desc;
  desc.tDesired = 1;
  const lw::SLWMethDesc& method = stored.MethDesc;
  const bool measured = (method.tCorrColor == 0 || method.tCorrColor == 1) &&
                        (method.tCorrGeom == 1 || method.tCorrGeom == 2) &&
                        desc.tImage == lw::LW_PF_FLOAT_RGB;
  if (measured) {
    return lw::SLWImage::Create(reference, &desc, 1) == 1 &&
                   ComposeProjectorMap(&stored, reference, 1.0f) == 1
               ? 1
               : 0;
  }
  return lw::SLWImage::Create(reference, &desc, 0) == 1 &&
                 lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetPlane(reference, 0),
                                              lw::SLWImage::GetPlane(&stored.PrjBmp, 0)) == 1
             ? 1
             : 0;
}

}  // namespace

int MatchStoredDisplays(const lw::SLWCalibDataList* chain, const char16_t* currentCamera,
                        const char16_t* storedCamera, int32_t width, int32_t height,
                        std::vector<SLWReferenceTarget>* targets) {
  if (chain == nullptr || currentCamera == nullptr || storedCamera == nullptr ||
      currentCamera[0] == 0 || storedCamera[0] == 0 || width <= 0 || height <= 0 ||
      targets == nullptr) {
    return -1;
  }
  constexpr size_t kNameSize = 128;
  // Equal names mean the camera was not changed, so no target is touched.
  if (SameText(currentCamera, storedCamera, kNameSize)) return 0;
  // Targets are filled one after another. When a later one ends the loop with 0 or -1, the earlier
  // ones keep their map and hasReference, so the caller must look at the result first. Targets of
  // other cameras are skipped, and 1 is also returned when none uses the current camera.
  for (SLWReferenceTarget& t : *targets) {
    if (t.cameraName == nullptr || !SameText(t.cameraName, currentCamera, kNameSize)) continue;
    if (t.displayId < 0) return 0;
    const lw::SLWCalibData* stored = nullptr;
    // The first single-display record with this id decides. If its camera or image size differs,
    // later records of the same display are not tried.
    for (const lw::SLWCalibData* r = chain->head; r != nullptr && stored == nullptr; r = r->next) {
      if (IsSingle(*r) && r->PrjInfo.resID == t.displayId) stored = r;
    }
    if (stored == nullptr || !SameText(stored->CamInfo.descStr, storedCamera, kNameSize) ||
        stored->CamBmp.desc.Width != width || stored->CamBmp.desc.Height != height) {
      return 0;
    }
    if (EarlierProjectorMap(*stored, &t.referenceMap) != 1) return -1;
    t.hasReference = true;
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
