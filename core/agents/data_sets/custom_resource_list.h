#pragma once
// The custom resource list of the display settings: the names and capture-device settings that
// the front end gave resources, with a changed word. The GUI service's data set keeps one; the
// root scheduler and the sessions copy it in and out.
#include <cstdint>

#include "core/agents/data_sets/resource_records.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calibration_defaults.h"

namespace LWRunTimeEnvironement {

using CustomResourceArray = lw::SLWArray<SLWCustomResource>;

struct SLWCustomResourceList {
  int32_t bChanged = 0;
  int32_t iWord = 4;
  CustomResourceArray vEntries;  // room for 5

  SLWCustomResourceList() { vEntries.Init(); }
  // The changed word and the entries of source. 1; 0 when the entries cannot be copied
  // (another element size, memory exhausted), and then the list is unchanged.
  int CopyFrom(const SLWCustomResourceList& source);
  // Assign: the changed word and the entries of source; no source resets the list. 1; 0 when
  // the entries cannot be copied (the list is then unchanged).
  int Assign(const SLWCustomResourceList* source) {
    if (source == nullptr) {
      Reset();
      return 1;
    }
    return CopyFrom(*source);
  }
  // Entries freed; Release keeps the changed word, Reset clears it.
  void Release();
  void Reset();

  // Look-ups: 1 with the index of the first entry of that kind (0..3), else 0 with index -1.
  // FindByUid needs an id of 0 or more, FindByUidStr a text that is not empty.
  int FindByUid(int32_t* index, int32_t uid, int32_t kind) const;
  int FindByUidStr(int32_t* index, const char16_t* uidStr, int32_t kind) const;
  // The first entry of that kind whose name (with its name flag) or whose original description
  // (with its identity flag) equals a text that is not empty.
  int FindByDesc(int32_t* index, const char16_t* text, int32_t kind) const;
  // Finds or adds the compound resource (kind 2) of a display compound (flag 0x2 and a compound
  // number of 0 or more) or a super compound (flag 0x800 and a super-compound number of 0 or
  // more). It is active while the compound has a data set; it takes the compound's name, or
  // "Display Compound %i" / "Super Compound %i" when the compound has none, and a new one keeps
  // that first name as its display name. 1; 0 for another record (index -1); -1 when memory
  // runs out.
  int AddCompound(int32_t* index, uint32_t fExtCalib, int32_t compoundID, int32_t superCompoundID,
                  int32_t uidCompoundDS, const char16_t* compoundName);
  // Finds (by uidStr, else by resID) or adds the resource of an input device (kind 0) or a
  // display (kind 1) and fills what the device gives: ids, device word, system index, original
  // description as display name, class, and its description as name unless a name is set.
  // 1; 0 for a device without identity (index -1); -1 when memory runs out.
  int AddDevice(int32_t* index, const lw::SLWDeviceInfo& device, int32_t kind);

  // Finds or appends the entry of that kind and id, marked active and in use, the list changed.
  // 1 with its index; -1 when memory runs out (index -1).
  int FindOrAdd(int32_t kind, int32_t* index, int32_t id);
  // What a loaded entry brings onto entry index: its name (with its name flag), its capture
  // information (with that flag) and, with displayName, its display name when it has one. 1; 0
  // for a bad index.
  int ApplyUpdate(int32_t index, const SLWCustomResource& loaded, bool displayName);
  // Takes back what the front end set: a named entry's name becomes its display name (empty
  // without one), capture-device information goes back to unset. True when an entry changed.
  bool ClearCustomizations();
  // Clears every entry's in-use word. 0 when the list is empty or its changed word is 0, else 1.
  int ClearInUse();
  // Gives every compound resource (kind 2) identified by a number its transfer number through
  // the pairs (SLWArray::MapIdWithOffset); an entry whose number cannot be mapped, or that has
  // none, is reset. Other kinds stay. Always 1.
  int RemapCompoundIds(lw::SLWArray<lw::ValueIdPair>* pairs, int32_t offset);

  // The active entries as a control-data block of type 14 (count in the init buffer, 1068-byte
  // items in the work buffer; empty when the changed word is 0). 1; 0 for another block or no
  // init buffer; -1 when the work buffer cannot be made.
  int ToCtrlData(lw::SLWUMA_GUICtrlData* block) const;
  // Renames the entries that the front end's type-14 block marked (change bit 0x1), found by
  // uidStr or id; an empty name falls back to the display name. *unchanged is 0 when a name was
  // taken, else 1. 1; 0 for a bad block. Items beyond the work buffer are not read.
  int ApplyCtrlDataNames(const lw::SLWUMA_GUICtrlData& block, int32_t* unchanged);
};

// One item of a type-14 block.
inline constexpr uint32_t kCustomResourceItemSize = 1068;
inline constexpr int32_t kCtrlTypeCustomResources = 14;

// A name a display resource is to take (its device id and the name).
struct SLWDisplayNameItem {
  int32_t displayId = -1;
  char16_t name[128] = {};
};
// The names as a type-14 block whose items rename display resources (kind 1, found by id, the
// change bit set), as ApplyCtrlDataNames takes them: the count in the init buffer, one 1068-byte
// item each. 1; -1 when memory runs out.
int DisplayNamesToCtrlData(const SLWDisplayNameItem* names, int32_t count,
                           lw::SLWUMA_GUICtrlData* block);

}  // namespace LWRunTimeEnvironement
