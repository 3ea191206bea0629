/*
 * Keeps the names, identities and capture settings of resources in one array and exchanges them
 * with the front end as type-14 blocks. The add methods look an entry up by identification text or
 * number, append one when there is none, and set bChanged; while that word is 0, ToCtrlData sends
 * an empty block. Two flag words per entry, fIdentify and fParam, tell which of its fields hold a
 * value, so a field is set together with its flag. strDesc is the name in use, orgDesc the one
 * that returns when a rename is empty or taken back.
 */
#include "core/agents/data_sets/custom_resource_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/agents/create_params.h"
#include "core/runtime/base/fixed_text.h"

namespace LWRunTimeEnvironement {

namespace {

constexpr uint32_t kExtDisplayCompound = 0x2;
constexpr uint32_t kExtSuperCompound = 0x800;

// Copies a zero-terminated text into a field of N units, cut and terminated.
template <size_t N>
void CopyField(char16_t (&target)[N], const char16_t* source, size_t sourceUnits) {
  size_t n = 0;
  if (source != nullptr) {
    while (n < sourceUnits && n + 1 < N && source[n] != 0) ++n;
    std::memcpy(target, source, n * sizeof(char16_t));
  }
  // Zeroes the whole rest of the field, not just one unit: ClearCustomizations compares names with
  // memcmp over the full field, where leftovers behind the terminator would count as a difference.
  std::fill(target + n, target + N, u'\0');
}

// Exact, case-sensitive comparison that ends at the first common terminator. Units past textUnits
// count as zero, so the text is not read beyond its length. A field "AB" against "ABC" fails at
// index 2, where 0 meets C.
template <size_t N>
bool SameText(const char16_t (&field)[N], const char16_t* text, size_t textUnits) {
  for (size_t i = 0; i < N; ++i) {
    const char16_t other = i < textUnits ? text[i] : u'\0';
    if (field[i] != other) return false;
    if (other == 0) return true;
  }
  // Reached only when all N units agree without a terminator; such a pair does not count as equal.
  return false;
}

std::u16string Numbered(const char* prefix, int32_t number) {
  const std::string text = std::string(prefix) + std::to_string(number);
  return std::u16string(text.begin(), text.end());
}

// Adds an entry at the end and gives its index as count - 1. When no slot can be had, the index is
// -1 and the result null, so callers must test it before they touch the entry.
SLWCustomResource* Append(CustomResourceArray* entries, int32_t* index) {
  SLWCustomResource* slot = nullptr;
  if (!CopyOrFail([&] {
        slot = entries->AddNew();
        return slot != nullptr;
      })) {
    slot = nullptr;
  }
  if (slot == nullptr) {
    *index = -1;
    return nullptr;
  }
  slot->Init();
  *index = entries->count - 1;
  return slot;
}

// The entry of kind with the id at *at, appended (identified by the id) when there is none:
// 1 found, 2 appended, -1 out of memory (*at -1).
int FindOrAppendById(SLWCustomResourceList* list, int32_t kind, int32_t id, int32_t* at) {
  // FindByUid refuses a negative id and a kind outside 0..3, so such a pair is never found and
  // would append another entry at each call. AddCompound and AddDevice check their ids before they
  // come here.
  if (list->FindByUid(at, id, kind) == 1) return 1;
  SLWCustomResource* slot = Append(&list->vEntries, at);
  if (slot == nullptr) return -1;
  slot->tResource = kind;
  slot->uid = id;
  slot->fIdentify = kCustomIdentifyId;
  return 2;
}

// The item of a type-14 block, as it lies in the work buffer.
struct CustomResourceItem {
  int32_t bActive;
  int32_t tResource;
  uint32_t fIdentify;
  uint32_t fParam;
  int32_t uid;
  char16_t uidStr[260];
  int32_t iDeviceWord;
  int32_t iSysEnum;
  char16_t orgDesc[128];
  int32_t tDevClass;
  char16_t strDesc[128];
  uint32_t fChanged;
};
// The front end reads the items by byte offset, so the layout must not move. Five words take 20
// bytes, uidStr 520 (up to 540), two words 8 (548), orgDesc 256 (804), the class 4 (808), strDesc
// 256 (1064) and fChanged 4, which makes 1068.
static_assert(sizeof(CustomResourceItem) == kCustomResourceItemSize);
static_assert(offsetof(CustomResourceItem, iDeviceWord) == 540);
static_assert(offsetof(CustomResourceItem, orgDesc) == 548);
static_assert(offsetof(CustomResourceItem, strDesc) == 808);
static_assert(offsetof(CustomResourceItem, fChanged) == 1064);

}  // namespace

int SLWCustomResourceList::CopyFrom(const SLWCustomResourceList& source) {
  if (&source == this) return 1;
  // The entries go first: if they cannot be copied, bChanged still has its old value and matches
  // the old entries. iWord is not carried over.
  if (!CopyOrFail([&] { return vEntries.Assign(source.vEntries) == 1; })) return 0;
  bChanged = source.bChanged;
  return 1;
}

void SLWCustomResourceList::Release() {
  vEntries.Reserve(0, false);
}

void SLWCustomResourceList::Reset() {
  Release();
  bChanged = 0;
}

int SLWCustomResourceList::FindByDesc(int32_t* index, const char16_t* text, int32_t kind) const {
  *index = -1;
  if (text == nullptr || text[0] == 0 || kind < 0 || kind > 3) return 0;
  const size_t units = std::char_traits<char16_t>::length(text);
  for (int32_t i = 0; i < vEntries.count; ++i) {
    const SLWCustomResource& entry = vEntries.data[i];
    if (entry.tResource != kind) continue;
    // units + 1 takes in the terminator, so a mere beginning of a name does not match. Each text
    // is compared only under its own flag, because an unflagged field holds no valid name.
    if (((entry.fParam & kCustomResourceName) != 0 && SameText(entry.strDesc, text, units + 1)) ||
        ((entry.fIdentify & kCustomIdentifyDisplayName) != 0 &&
         SameText(entry.orgDesc, text, units + 1))) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

// Starts a new round of marking: AddCompound, AddDevice and FindOrAdd set bInUse again on what
// they meet, so an entry still at 0 afterwards was not met. With bChanged 0 the old marks stay.
int SLWCustomResourceList::ClearInUse() {
  if (vEntries.count <= 0 || bChanged == 0) return 0;
  for (int32_t i = 0; i < vEntries.count; ++i) vEntries.data[i].bInUse = 0;
  return 1;
}

int SLWCustomResourceList::RemapCompoundIds(lw::SLWArray<lw::ValueIdPair>* pairs, int32_t offset) {
  for (int32_t i = 0; i < vEntries.count; ++i) {
    SLWCustomResource& entry = vEntries.data[i];
    if (entry.tResource != kCustomKindCompound) continue;
    // Only a number that is flagged as identity and not negative can be mapped; without pairs,
    // each compound entry ends at -1. With an empty pair list and offset 100, id 3 becomes 103.
    const int32_t mapped =
        (entry.fIdentify & kCustomIdentifyId) != 0 && entry.uid >= 0 && pairs != nullptr
            ? pairs->MapIdWithOffset(entry.uid, offset)
            : -1;
    if (mapped < 0) {
      // The entry is emptied in place and not removed, so the indexes of the entries behind it
      // stay valid.
      entry.Reset();
    } else {
      entry.uid = mapped;
    }
  }
  return 1;
}

// Compares uid alone and does not ask for kCustomIdentifyId, so an entry identified by text is
// also found by a number it carries.
int SLWCustomResourceList::FindByUid(int32_t* index, int32_t uid, int32_t kind) const {
  *index = -1;
  if (uid < 0 || kind < 0 || kind > 3) return 0;
  for (int32_t i = 0; i < vEntries.count; ++i) {
    if (vEntries.data[i].tResource == kind && vEntries.data[i].uid == uid) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

int SLWCustomResourceList::FindByUidStr(int32_t* index, const char16_t* uidStr,
                                        int32_t kind) const {
  *index = -1;
  if (uidStr == nullptr || uidStr[0] == 0 || kind < 0 || kind > 3) return 0;
  for (int32_t i = 0; i < vEntries.count; ++i) {
    if (vEntries.data[i].tResource == kind &&
        SameText(vEntries.data[i].uidStr, uidStr, kResourcePathLength)) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

int SLWCustomResourceList::AddCompound(int32_t* index, uint32_t fExtCalib, int32_t compoundID,
                                       int32_t superCompoundID, int32_t uidCompoundDS,
                                       const char16_t* compoundName) {
  int32_t local = -1;
  int32_t& at = index != nullptr ? *index : local;
  at = -1;
  // A super compound goes before a display compound. Flags 0x802 with compound 3 and super
  // compound 1 give id 1; with super compound -1 they give the display compound 3.
  const bool super = (fExtCalib & kExtSuperCompound) != 0 && superCompoundID >= 0;
  const bool display = !super && (fExtCalib & kExtDisplayCompound) != 0 && compoundID >= 0;
  if (!super && !display) return 0;
  const int32_t id = super ? superCompoundID : compoundID;
  const int found = FindOrAppendById(this, kCustomKindCompound, id, &at);
  if (found < 0) return -1;
  const bool fresh = found == 2;
  SLWCustomResource& entry = vEntries.data[at];
  entry.bActive = uidCompoundDS >= 0 ? 1 : 0;
  // The name is written at each call, also over one that is already there; 260 only bounds the
  // reading, as CopyField stops earlier at the field's own size.
  if (compoundName != nullptr && compoundName[0] != 0) {
    CopyField(entry.strDesc, compoundName, 260);
  } else {
    const std::u16string text = Numbered(super ? "Super Compound " : "Display Compound ", id);
    CopyField(entry.strDesc, text.c_str(), text.size());
  }
  entry.fParam |= kCustomResourceName;
  // Only a new entry takes its first name as display name. Later calls may change strDesc, while
  // orgDesc keeps the name to fall back to.
  if (fresh && (entry.fIdentify & kCustomIdentifyDisplayName) == 0) {
    lw::CopyFixedField(entry.orgDesc, entry.strDesc);
    entry.fIdentify |= kCustomIdentifyDisplayName;
  }
  entry.bInUse = 1;
  bChanged = 1;
  return 1;
}

int SLWCustomResourceList::AddDevice(int32_t* index, const lw::SLWDeviceInfo& device,
                                     int32_t kind) {
  int32_t local = -1;
  int32_t& at = index != nullptr ? *index : local;
  at = -1;
  if (kind != kCustomKindInput && kind != kCustomKindDisplay) return 0;
  // The identification text decides when the device has one; resID is then not used for the
  // search, only stored further down. Without a text, resID must be 0 or more, or the device has
  // no identity and nothing is added.
  if (device.uidStr[0] != 0) {
    if (FindByUidStr(&at, device.uidStr, kind) != 1) {
      SLWCustomResource* slot = Append(&vEntries, &at);
      if (slot == nullptr) return -1;
      slot->tResource = kind;
      lw::CopyFixedField(slot->uidStr, device.uidStr);
    }
    vEntries.data[at].fIdentify |= kCustomIdentifyUidStr;
  } else {
    if (device.resID < 0) return 0;
    if (FindOrAppendById(this, kind, device.resID, &at) < 0) return -1;
    vEntries.data[at].fIdentify |= kCustomIdentifyId;
  }
  SLWCustomResource& entry = vEntries.data[at];
  // The word after the class: the device's active word.
  entry.bActive = device.bPresent;
  if (device.resID >= 0) {
    entry.uid = device.resID;
    entry.fIdentify |= kCustomIdentifyId;
  }
  // From here a value is taken over only when the device really gives one (word not 0, number not
  // negative, text not empty), so a sparse report does not wipe out what an earlier one brought.
  if (device.iWord0 != 0) {
    entry.iDeviceWord = device.iWord0;
    entry.fIdentify |= kCustomIdentifyDeviceWord;
  }
  if (device.iSysEnum >= 0) {
    entry.iSysEnum = device.iSysEnum;
    entry.fIdentify |= kCustomIdentifySysEnum;
  }
  if (device.orgDescStr[0] != 0) {
    lw::CopyFixedField(entry.orgDesc, device.orgDescStr);
    entry.fIdentify |= kCustomIdentifyDisplayName;
  }
  if (device.tDevClass >= 0) {
    entry.tDevClass = device.tDevClass;
    entry.fIdentify |= kCustomIdentifyClass;
  }
  // A name that is already set wins, so a rename by the front end survives the next device report.
  // A device first seen as "Cam A" keeps that name when it later comes with "Cam B".
  if ((entry.fParam & kCustomResourceName) == 0 && device.descStr[0] != 0) {
    lw::CopyFixedField(entry.strDesc, device.descStr);
    entry.fParam |= kCustomResourceName;
  }
  // Without an original description the name serves as display name, so that an empty rename has
  // something to return to.
  if ((entry.fParam & kCustomResourceName) != 0 &&
      (entry.fIdentify & kCustomIdentifyDisplayName) == 0) {
    lw::CopyFixedField(entry.orgDesc, entry.strDesc);
    entry.fIdentify |= kCustomIdentifyDisplayName;
  }
  entry.bInUse = 1;
  bChanged = 1;
  return 1;
}

int SLWCustomResourceList::ToCtrlData(lw::SLWUMA_GUICtrlData* block) const {
  if (block == nullptr || block->type != kCtrlTypeCustomResources || block->initBuffer == nullptr ||
      block->initSize < sizeof(int32_t)) {
    return 0;
  }
  // Counted beforehand because the work buffer is made in one piece: three entries with two active
  // need 2136 bytes, the items lying at 0 and 1068.
  int32_t active = 0;
  for (int32_t i = 0; i < vEntries.count; ++i) {
    if (vEntries.data[i].bActive != 0) ++active;
  }
  int32_t written = 0;
  if (bChanged != 0 && active != 0) {
    if (lw::CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(active) * kCustomResourceItemSize,
                                    nullptr) != 1) {
      return -1;
    }
    for (int32_t i = 0; i < vEntries.count; ++i) {
      const SLWCustomResource& entry = vEntries.data[i];
      if (entry.bActive == 0) continue;
      // Zeroed for each entry, so texts without their flag go out empty and fChanged stays 0.
      // Numbers without their flag go out as -1, the device word as 0.
      CustomResourceItem item{};
      item.bActive = entry.bActive;
      item.tResource = entry.tResource;
      item.fIdentify = entry.fIdentify;
      item.fParam = entry.fParam;
      item.uid = (entry.fIdentify & kCustomIdentifyId) != 0 ? entry.uid : -1;
      if ((entry.fIdentify & kCustomIdentifyUidStr) != 0)
        lw::CopyFixedField(item.uidStr, entry.uidStr);
      item.iDeviceWord = (entry.fIdentify & kCustomIdentifyDeviceWord) != 0 ? entry.iDeviceWord : 0;
      item.iSysEnum = (entry.fIdentify & kCustomIdentifySysEnum) != 0 ? entry.iSysEnum : -1;
      if ((entry.fIdentify & kCustomIdentifyDisplayName) != 0) {
        lw::CopyFixedField(item.orgDesc, entry.orgDesc);
      }
      item.tDevClass = (entry.fIdentify & kCustomIdentifyClass) != 0 ? entry.tDevClass : -1;
      if ((entry.fParam & kCustomResourceName) != 0)
        lw::CopyFixedField(item.strDesc, entry.strDesc);
      std::memcpy(block->workBuffer + static_cast<size_t>(written) * kCustomResourceItemSize, &item,
                  sizeof(item));
      ++written;
    }
  } else {
    lw::DestroyGUICtrlWorkBuffer(block);
  }
  // Written last, so after a failed work buffer the init buffer still has its former count.
  std::memcpy(block->initBuffer, &written, sizeof(written));
  return 1;
}

int DisplayNamesToCtrlData(const SLWDisplayNameItem* names, int32_t count,
                           lw::SLWUMA_GUICtrlData* block) {
  // Null names are accepted with a count of 0, which gives a block with count 0 and no work
  // buffer.
  if (block == nullptr || count < 0 || (count > 0 && names == nullptr)) return -1;
  if (lw::CreateGUICtrlInitBuffer(block, kCtrlTypeCustomResources, &count, sizeof count) != 1) {
    return -1;
  }
  if (count == 0) {
    lw::DestroyGUICtrlWorkBuffer(block);
    return 1;
  }
  if (lw::CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(count) * kCustomResourceItemSize,
                                  nullptr) != 1) {
    return -1;
  }
  std::memset(block->workBuffer, 0, block->workSize);
  for (int32_t i = 0; i < count; ++i) {
    CustomResourceItem item{};
    item.bActive = 1;
    item.tResource = kCustomKindDisplay;
    // Identified by number only, so ApplyCtrlDataNames searches with FindByUid and kind 1; an
    // input with the same id is not renamed.
    item.fIdentify = kCustomIdentifyId;
    item.fParam = kCustomResourceName;
    item.uid = names[i].displayId;
    item.iSysEnum = -1;
    item.tDevClass = -1;
    lw::CopyFixedField(item.strDesc, names[i].name);
    item.fChanged = 0x1;
    std::memcpy(block->workBuffer + static_cast<size_t>(i) * kCustomResourceItemSize, &item,
                sizeof(item));
  }
  return 1;
}

int SLWCustomResourceList::ApplyCtrlDataNames(const lw::SLWUMA_GUICtrlData& block,
                                              int32_t* unchanged) {
  int32_t local = 1;
  int32_t& same = unchanged != nullptr ? *unchanged : local;
  same = 1;
  if (!lw::IsValidGUICtrlData(block) || block.initBuffer == nullptr ||
      block.initSize < sizeof(int32_t) || block.type != kCtrlTypeCustomResources) {
    return 0;
  }
  int32_t count = 0;
  std::memcpy(&count, block.initBuffer, sizeof(count));
  if (block.workBuffer == nullptr || count <= 0) return 1;
  // Never more items than the work buffer holds.
  const uint32_t items =
      std::min(static_cast<uint32_t>(count), block.workSize / kCustomResourceItemSize);
  bool renamed = false;
  for (uint32_t i = 0; i < items; ++i) {
    CustomResourceItem item;
    std::memcpy(&item, block.workBuffer + static_cast<size_t>(i) * kCustomResourceItemSize,
                sizeof(item));
    if ((item.fChanged & 0x1) == 0) continue;
    int32_t at = -1;
    // The texts may come without terminator: they are compared within their fields only.
    item.uidStr[259] = 0;
    item.strDesc[127] = 0;
    // The text goes before the number, and a text that is not found does not fall back to the
    // number.
    if ((item.fIdentify & kCustomIdentifyUidStr) != 0) {
      FindByUidStr(&at, item.uidStr, item.tResource);
    } else if ((item.fIdentify & kCustomIdentifyId) != 0) {
      FindByUid(&at, item.uid, item.tResource);
    }
    if (at < 0) continue;
    SLWCustomResource& entry = vEntries.data[at];
    if (item.strDesc[0] == 0 && (entry.fIdentify & kCustomIdentifyDisplayName) != 0) {
      lw::CopyFixedField(entry.strDesc, entry.orgDesc);
    } else {
      lw::CopyFixedField(entry.strDesc, item.strDesc);
    }
    // Set for an empty name too, so AddDevice will not put the device's description over it.
    // bChanged is left alone; the caller learns of the rename through *unchanged.
    entry.fParam |= kCustomResourceName;
    renamed = true;
  }
  if (renamed) same = 0;
  return 1;
}

int SLWCustomResourceList::FindOrAdd(int32_t kind, int32_t* index, int32_t id) {
  int32_t local = -1;
  int32_t& at = index != nullptr ? *index : local;
  if (FindOrAppendById(this, kind, id, &at) < 0) return -1;
  SLWCustomResource& entry = vEntries.data[at];
  entry.bActive = 1;
  entry.bInUse = 1;
  bChanged = 1;
  return 1;
}

// Kind, ids and in-use state of the entry stay as they are. The last unit of each text is forced
// to zero, as a loaded name may fill its field. bChanged is set even when the loaded entry brings
// nothing.
int SLWCustomResourceList::ApplyUpdate(int32_t index, const SLWCustomResource& loaded,
                                       bool displayName) {
  if (index < 0 || index >= vEntries.count) return 0;
  SLWCustomResource& entry = vEntries.data[index];
  if ((loaded.fParam & kCustomResourceName) != 0) {
    std::memcpy(entry.strDesc, loaded.strDesc, sizeof(entry.strDesc));
    entry.strDesc[kResourceNameLength - 1] = 0;
    entry.fParam |= kCustomResourceName;
  }
  if ((loaded.fParam & kCustomResourceCaptureInfo) != 0) {
    entry.info = loaded.info;
    entry.fParam |= kCustomResourceCaptureInfo;
  }
  if (displayName && (loaded.fIdentify & kCustomIdentifyDisplayName) != 0) {
    std::memcpy(entry.orgDesc, loaded.orgDesc, sizeof(entry.orgDesc));
    entry.orgDesc[kResourceNameLength - 1] = 0;
    entry.fIdentify |= kCustomIdentifyDisplayName;
  }
  bChanged = 1;
  return 1;
}

bool SLWCustomResourceList::ClearCustomizations() {
  bool changed = false;
  for (int32_t i = 0; i < vEntries.count; ++i) {
    SLWCustomResource& entry = vEntries.data[i];
    // Only real differences count, so a second call in a row returns false. The name flag stays
    // set, and bChanged is raised here but never cleared.
    if ((entry.fParam & kCustomResourceName) != 0 &&
        std::memcmp(entry.strDesc, entry.orgDesc, sizeof(entry.strDesc)) != 0) {
      std::memcpy(entry.strDesc, entry.orgDesc, sizeof(entry.strDesc));
      changed = true;
    }
    if ((entry.fParam & kCustomResourceCaptureInfo) != 0) {
      const lw::SLWCaptureDeviceInfo before = entry.info;
      entry.info.Reset();
      if (std::memcmp(&before, &entry.info, sizeof(before)) != 0) changed = true;
    }
  }
  if (changed) bChanged = 1;
  return changed;
}

}  // namespace LWRunTimeEnvironement
