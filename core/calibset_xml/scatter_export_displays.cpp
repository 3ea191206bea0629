/*
 * Turns the scatter entries of a display or super compound into a list of export displays. The
 * entries are collected first, directly or through the member compounds a super compound names,
 * and each is then matched to the plain compound of its source projector and given one of its
 * three colours. The collected pointers refer to the caller's compounds, which must stay unchanged
 * during the call, while the export receives copies. bValid is set only at the very end, so an
 * export from a refused or failed call is not marked valid.
 */
#include "core/calibset_xml/scatter_export_displays.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {

namespace {

constexpr uint32_t kExtCalibTopLevelColour = 0x400;

uint32_t Kind(const SLWCalibCompound& compound) {
  return compound.MethDesc.fExtCalib;
}

// The entries from the first while they are in use (at most 32) whose source projector is
// known.
void CollectOwnEntries(const SLWCalibCompound& compound,
                       std::vector<const SLWScatterCalibInfo*>* entries) {
  for (const SLWScatterCalibInfo& entry : compound.ScatterCalibInfo) {
    // The first entry with bSuitable 0 ends the list; used entries behind it are ignored.
    if (entry.bSuitable == 0) break;
    if (entry.srcPrjInfo.resID >= 0) entries->push_back(&entry);
  }
}

// A super compound's member entries stand for its display compounds: their own entries count.
void CollectMemberEntries(const SLWCalibCompound& super, int32_t superId,
                          const SLWCalibCompound* compounds, int32_t count,
                          std::vector<const SLWScatterCalibInfo*>* entries) {
  for (const SLWScatterCalibInfo& entry : super.ScatterCalibInfo) {
    if (entry.bSuitable == 0) break;
    // Here tileID holds the compoundID of a member, so a negative one can match nothing useful.
    if (entry.tScatterCorr != kScatterCorrMemberCompound || entry.tileID < 0) continue;
    for (int32_t i = 0; i < count; ++i) {
      const SLWCalibCompound& member = compounds[i];
      // All three conditions are needed: the id alone could also match a plain compound or a
      // member of another super compound.
      if ((Kind(member) & kExtCalibDisplayCompound) != 0 && member.superCompoundID == superId &&
          member.compoundID == entry.tileID) {
        CollectOwnEntries(member, entries);
        // Only the first match counts. Two entries naming the same member still collect its
        // entries twice, as nothing removes duplicates.
        break;
      }
    }
  }
}

// The first plain compound (neither display nor super compound) of the projector.
const SLWCalibCompound* PlainCompoundOf(int32_t resId, const SLWCalibCompound* compounds,
                                        int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if ((Kind(compounds[i]) & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) == 0 &&
        compounds[i].PrjInfo.resID == resId)
      return &compounds[i];
  }
  return nullptr;
}

}  // namespace

int BuildScatterExportDisplays(const char* name, const SLWCalibCompound* compound,
                               SLWExportCalib* exportCalib, const SLWCalibCompound* compounds,
                               int32_t count, int32_t useMeasuredColour, int32_t* error) {
  if (exportCalib == nullptr) return Fail(error, kErrBadRequest, 0);
  // Comes before the other checks so that a refused call leaves no displays of an earlier export
  // behind. The compound argument must therefore not lie inside this export.
  SLWExportCalib::Clear(exportCalib);
  if (name == nullptr || compound == nullptr || compounds == nullptr || count <= 0 ||
      (Kind(*compound) & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) == 0)
    return Fail(error, kErrBadRequest, 0);
  std::vector<const SLWScatterCalibInfo*> entries;
  try {
    // Only a first guess at the size: a single display compound can yield up to 32 entries
    // whatever the count, so collecting may still allocate and has its own handler.
    entries.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return Fail(error, kErrArrayGrowFailed, -1);
  }
  exportCalib->compound = *compound;
  // Copies no terminator; it relies on the bytes behind the name being zero after the clear.
  std::memcpy(exportCalib->name, name, strnlen(name, sizeof(exportCalib->name) - 1));
  const bool super = (Kind(*compound) & kExtCalibSuperCompound) != 0;
  // A super compound is identified by superCompoundID, the value its members also carry, and a
  // display compound by its own compoundID.
  const int32_t id = super ? compound->superCompoundID : compound->compoundID;
  if (id < 0) return Fail(error, kErrBadRequest, 0);
  try {
    if (super) {
      CollectMemberEntries(*compound, id, compounds, count, &entries);
    } else {
      CollectOwnEntries(*compound, &entries);
    }
  } catch (const std::bad_alloc&) {
    SLWExportCalib::Clear(exportCalib);
    return Fail(error, kErrArrayGrowFailed, -1);
  }
  // This choice matters only without useMeasuredColour, which takes precedence below. A display
  // compound with fExtCalib 0x402 uses the top-level colour, one with 0x2 the primary colour.
  const bool topLevel = super || (Kind(*compound) & kExtCalibTopLevelColour) != 0;
  for (const SLWScatterCalibInfo* entry : entries) {
    const SLWCalibCompound* own = PlainCompoundOf(entry->srcPrjInfo.resID, compounds, count);
    // A projector without a plain compound is skipped and is not an error, so the result can be
    // valid with no displays.
    if (own == nullptr) continue;
    auto* display = new (std::nothrow) SLWExportDisplay();
    if (display == nullptr) {
      SLWExportCalib::Clear(exportCalib);
      return Fail(error, kErrWindowOrThreadCreateFailed, -1);
    }
    display->compound = *own;
    const float* colour = useMeasuredColour != 0 ? entry->measuredPrimColor
                          : topLevel             ? entry->topLevelPrimColor
                                                 : entry->primColor;
    std::memcpy(display->colorFactors, colour, sizeof(display->colorFactors));
    if (AddExportDisplay(display, exportCalib) != 1) {
      // A display that was not added still belongs to this function; once added it is left to the
      // export.
      delete display;
      SLWExportCalib::Clear(exportCalib);
      return Fail(error, kErrWindowOrThreadCreateFailed, -1);
    }
  }
  exportCalib->bValid = 1;
  return Fail(error, kErrNone, 1);
}

}  // namespace lw
