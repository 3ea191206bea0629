/*
 * Turns the displays and display compounds a script names into a flat list of display ids, and
 * writes such a list into the path field of a request. Resolving is all or nothing: one unknown
 * name, an empty result or too many ids leaves the list empty.
 */
#include "core/scripting/script_calib_displays.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <cwctype>

#include "core/agents/scheduler_params.h"
#include "core/imaging/records/calib_set_lookups.h"

namespace lw {
namespace {

constexpr int32_t kScriptDeviceSd = 0;
constexpr int32_t kScriptDeviceDc = 3;
// An entry of a compound that stands for a member compound, not a display.
constexpr int32_t kScatterMemberCompound = 2;

// Stops at the shorter field's size, so a field without a terminator is not overrun. Names that
// agree over that whole size count as equal.
bool SameNoCase(const char16_t* a, size_t aChars, const char16_t* b, size_t bChars) {
  for (size_t i = 0; i < aChars && i < bChars; ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) {
      return false;
    }
    if (a[i] == u'\0') return true;
  }
  return true;
}

}  // namespace

bool ResolveCalibDisplays(const ScriptDeviceList& references,
                          const LWRunTimeEnvironement::SLWDeviceInfoArray& displays,
                          const SLWArray<SLWCalibCompound>& compounds, std::vector<int32_t>* ids) {
  ids->clear();
  const auto stop = [ids] {
    ids->clear();
    return false;
  };
  for (int32_t r = 0; r < references.count; ++r) {
    const SLWSWS_ScriptDeviceRef& reference = references.data[r];
    if (reference.tDevice == kScriptDeviceSd) {
      const SLWDeviceInfo* found = nullptr;
      for (int32_t i = 0; i < displays.count && found == nullptr; ++i) {
        const SLWDeviceInfo& display = displays.data[i];
        // Displays that are not present are passed over, and the first match wins.
        if (display.bPresent != 0 &&
            SameNoCase(display.descStr, std::size(display.descStr), reference.name,
                       std::size(reference.name))) {
          found = &display;
        }
      }
      if (found == nullptr) return stop();
      ids->push_back(found->resID);
    } else if (reference.tDevice == kScriptDeviceDc) {
      int32_t index = -1;
      if (FindCalibSetByName(kCalibKindDisplayCompound, &compounds, &index, reference.name) != 1 ||
          index < 0) {
        return stop();
      }
      int32_t n = 0;
      for (const SLWScatterCalibInfo& entry : compounds.data[index].ScatterCalibInfo) {
        // The first unsuitable entry ends the list. Member compounds are skipped below but still
        // count towards the limit.
        if (entry.bSuitable == 0 || n++ == kCompoundMaxDisplays) break;
        if (entry.tScatterCorr == kScatterMemberCompound) continue;
        ids->push_back(entry.srcPrjInfo.resID);
      }
    } else {
      return stop();
    }
  }
  // Ids are not made unique, so a display named twice counts twice here.
  if (ids->empty() || ids->size() > static_cast<size_t>(kCalibRequestMostDisplays)) return stop();
  return true;
}

void WriteCalibDisplayList(const std::vector<int32_t>& ids, char (&path)[260]) {
  LWRunTimeEnvironement::SLWCalibRequestOptions block;
  // Copying in and out avoids reading the char array through a struct pointer and keeps the fields
  // not set here.
  std::memcpy(&block, path, sizeof block);
  block.fFlags |= 1u;
  block.qIds = static_cast<int32_t>(ids.size());
  // Only the part before idFirst is written back; the ids start there and run on through the
  // array, so the caller must keep their number within its 260 bytes.
  std::memcpy(path, &block, offsetof(LWRunTimeEnvironement::SLWCalibRequestOptions, idFirst));
  std::memcpy(path + offsetof(LWRunTimeEnvironement::SLWCalibRequestOptions, idFirst), ids.data(),
              ids.size() * sizeof(int32_t));
}

}  // namespace lw
