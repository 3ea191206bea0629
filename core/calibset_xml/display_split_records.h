#pragma once
// The display splits and the display adapters of a calibration set: the split list with its
// comparison and its re-binding to the displays of the PC that loads the set, the DisplaySplit
// elements (written into the set's SplitInformation element, read back from the document), the
// DisplayAdapterDef elements that record the displays present when the set was saved, and the
// lookup of an adapter of the OS-information agent's list by a monitor's name.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/device_list_records.h"
#include "core/runtime/records/display_enumeration.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// The split list: a valid flag (it holds splits), its size word and the splits.
struct SLWDisplaySplitList {
  int32_t bValid = 0;
  int32_t iSize = 4;
  DisplaySplitArray vSplits;

  // An empty list with room for 5 splits.
  SLWDisplaySplitList() { vSplits.Init(); }
  SLWDisplaySplitList(const SLWDisplaySplitList&) = delete;
  SLWDisplaySplitList& operator=(const SLWDisplaySplitList&) = delete;
  // Frees the splits; the list is empty afterwards.
  void Release() {
    vSplits.Reserve(0, false);
    bValid = 0;
  }
};

// The adapter list of "DEVINFO_OUT" (channel 83).
using DisplayAdapterList = SLWList<SLWOutDevice>;

// 1 when both hold the same number of splits and every split of b equals one of a's
// (DisplaySplitEqual with a's split first), whatever their order; else 0.
int SplitListsEqual(const DisplaySplitArray& a, const DisplaySplitArray& b);
inline int SplitListsEqual(const SLWDisplaySplitList& a, const SLWDisplaySplitList& b) {
  return SplitListsEqual(a.vSplits, b.vSplits);
}

// Binds a loaded split list to this PC's displays: leading splits whose display id no adapter
// definition names, or whose definition did not resolve to a display, are removed; the first one
// a resolved definition names takes that display's monitor id, interface name and index, and
// the splits behind it stay as loaded. 1; 0 without list.
int RebindSplitList(SLWDisplaySplitList* list, const DisplayAdapterDefArray& definitions);

// Appends one "DisplaySplit" element per usable split (IsUsableDisplaySplit) to parent, in list
// order: iAdapter, strDispID (when it has a length), interfaceName (when parsed), qHorizontal,
// qVertical. 1 (also when no split qualified), -1 when the DOM fails (the elements appended so
// far stay), 0 without parent.
int WriteDisplaySplits(const SLWDisplaySplitList& list, lwos::xml::Node parent);

// Empties the list and reads every "/orvane/lumacore/SplitInformation/DisplaySplit" element of
// document into it; an attribute that is missing or does not convert leaves its field at the
// reset value, and a split that is not usable is dropped. bValid = the list holds splits. 1
// (also when nothing was found), 0 without document or when memory runs out.
int ReadDisplaySplits(SLWDisplaySplitList* list, const lwos::xml::Document* document);

// Appends one "DisplayAdapterDef" element to parent for each adapter that has a monitor record
// and a present monitor entry (the first one): strDispID (the entry's device id), interfaceName
// (when parsed), monX, monY, monW, monH and wrkX, wrkY, wrkW, wrkH. 1; -1 when the DOM fails;
// 0 without parent or list.
int WriteDisplayAdapterDefs(lwos::xml::Node parent, const DisplayAdapterList* adapters);

// The first adapter (in list order) with a present monitor entry whose interface-name text
// (respectively device id) equals name exactly, with that entry's index in *entry; null with
// *entry -1 when there is none.
const SLWOutDevice* FindAdapterByInterfaceName(const DisplayAdapterList* adapters,
                                               const char16_t* name, int32_t* entry);
const SLWOutDevice* FindAdapterByMonitorId(const DisplayAdapterList* adapters, const char16_t* name,
                                           int32_t* entry);

}  // namespace lw
