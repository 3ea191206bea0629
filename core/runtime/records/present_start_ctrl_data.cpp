/*
 * Converts a presentation pipe to the front end's control block and applies the front end's edits
 * back to the pipe. The forward path counts the used entries, fills the init block with triples
 * and copies one item per exported entry into the work buffer. The reverse path checks the block
 * first, then takes the changed triples, writes the init block back with their changed words
 * cleared, and finally matches each edited item to its entry. Both directions offer the capture
 * format settings only while the first used input is a capture device.
 */
#include "core/runtime/records/present_start_ctrl_data.h"

#include <cstring>

#include "core/runtime/records/gui_converters.h"

namespace lw {

namespace {

// The first used input's device kind is a capture device: only then may the front end choose
// its format.
bool FirstInputIsCapture(const SLWResourceParam& node) {
  int32_t index = -1;
  // The index is valid only after a result of 1, so the order of the two conditions matters.
  return FindFirstResource(&index, &node, kResourceInput) == 1 &&
         node.entries[index].tDevice == kResourceDeviceCapture;
}

SLWCtrlTriple Editable(int32_t value) {
  return SLWCtrlTriple{1, 0, value};
}

// Any nonzero word from the front end is stored as 1, so -7 and 9 both become 1.
int32_t Flag(int32_t value) {
  return value != 0 ? 1 : 0;
}

// The item of one entry; groups travel only when offered and set.
SLWUMA_PresentStartItem MakeItem(const ResourceParam& entry, bool contentCache) {
  SLWUMA_PresentStartItem item;
  // Clearing everything leaves fChanged at 0 and makes groups that do not travel read as zeros.
  std::memset(&item, 0, sizeof(item));
  item.tResource = entry.tResource;
  item.tDevice = entry.tDevice;
  item.tDevClass = entry.tDevClass;
  item.uid = entry.uid;
  std::memcpy(item.uidStr, entry.uidStr, sizeof(item.uidStr));
  item.iDevClassEnum = entry.iDevClassEnum;
  item.iOrderEnum = entry.iOrderEnum;
  std::memcpy(item.desc, entry.desc, sizeof(item.desc));
  item.fParamSet = entry.fParamSet;
  item.fParamAvailable = entry.fParamAvailable;
  // Without the content cache these groups are withdrawn from the offer only; fParamSet is still
  // exported as the entry has it.
  if (!contentCache) {
    item.fParamAvailable &= ~(kParamGroupCrop | kParamGroupOrder | kParamGroupContentCache);
  }
  // Uses the reduced offer, not the entry's own: 0x37 offered and set becomes 0x16 without the
  // content cache, so the crop and cache fields stay zero.
  const int32_t travel = item.fParamAvailable & entry.fParamSet;
  if ((travel & kParamGroupCrop) != 0) {
    item.cropLeft = entry.cropLeft;
    item.cropTop = entry.cropTop;
    item.cropRight = entry.cropRight;
    item.cropBottom = entry.cropBottom;
  }
  if ((travel & kParamGroupUpscaling) != 0) {
    item.bAllowUpscaling = entry.bAllowUpscaling;
    item.dimMaxX = entry.dimMaxX;
    item.dimMaxY = entry.dimMaxY;
  }
  if ((travel & kParamGroupPartial) != 0) item.fPartialParamSel = entry.fPartialParamSel;
  if ((travel & kParamGroupCaptureCard) != 0) {
    item.captureCard = entry.captureCard;
  }
  if ((travel & kParamGroupContentCache) != 0) {
    item.qCntCacheFramesMin = entry.qCntCacheFramesMin;
    item.fCntCacheFrameDelayGet = entry.fCntCacheFrameDelayGet;
  }
  return item;
}

// Applies one triple when the front end changed it, clearing its changed word.
template <typename Apply>
void TakeTriple(SLWCtrlTriple* triple, Apply apply) {
  // Only the changed word decides; the available word is not looked at, so a caller must itself
  // guard a setting that may not be edited.
  if (triple->changed == 0) return;
  apply(triple->value);
  triple->changed = 0;
}

// The entry an edited item names: its entry kind, its device kind and its number. The number
// alone does not tell sources apart: the playlist, a display's desktop and a capture input may
// all carry 0 (and an output display the id of a compound). Null when none.
ResourceParam* EntryOfItem(SLWResourceParam* node, const SLWUMA_PresentStartItem& item) {
  // Unused entries are searched too, and the first full match wins.
  for (ResourceParam& entry : node->entries) {
    if (entry.uid == item.uid && entry.tResource == item.tResource &&
        entry.tDevice == item.tDevice) {
      return &entry;
    }
  }
  return nullptr;
}

// An edited item's groups and order into its entry; true when the order moved.
bool ApplyItem(SLWResourceParam* node, ResourceParam* entry, const SLWUMA_PresentStartItem& item) {
  const int32_t flags = item.fChanged;
  // Marks a group as set only if the entry offers it. The values themselves are copied either way.
  const auto offer = [entry](int32_t group) {
    if ((entry->fParamAvailable & group) != 0) entry->fParamSet |= group;
  };
  if ((flags & kParamGroupCrop) != 0) {
    entry->cropLeft = item.cropLeft;
    entry->cropTop = item.cropTop;
    entry->cropRight = item.cropRight;
    entry->cropBottom = item.cropBottom;
    offer(kParamGroupCrop);
  }
  if ((flags & kParamGroupPartial) != 0) {
    entry->fPartialParamSel = item.fPartialParamSel;
    offer(kParamGroupPartial);
  }
  if ((flags & kParamGroupUpscaling) != 0) {
    entry->bAllowUpscaling = item.bAllowUpscaling;
    entry->dimMaxX = item.dimMaxX;
    entry->dimMaxY = item.dimMaxY;
    offer(kParamGroupUpscaling);
  }
  if ((flags & kParamGroupContentCache) != 0) {
    entry->qCntCacheFramesMin = item.qCntCacheFramesMin;
    entry->fCntCacheFrameDelayGet = item.fCntCacheFrameDelayGet;
    offer(kParamGroupContentCache);
  }
  // Edits to the other groups are already stored here; they do not count as a moved order.
  if ((flags & kParamGroupOrder) == 0 || item.iOrderEnum == entry->iOrderEnum) return false;
  // The used entry of the same kind that holds the wanted position takes this one's.
  for (ResourceParam& other : node->entries) {
    if (&other != entry && other.bUsed != 0 && other.tResource == entry->tResource &&
        other.iOrderEnum == item.iOrderEnum) {
      // Must happen before the entry gets its new position, as its old one is handed over here.
      // With positions 0 and 1, moving the first entry to 1 gives the second 0.
      other.iOrderEnum = entry->iOrderEnum;
      break;
    }
  }
  entry->iOrderEnum = item.iOrderEnum;
  return true;
}

}  // namespace

// Formats outside the table become 0, so the code cannot restore them; such a format survives in
// the pipe as long as the triple comes back unchanged.
int32_t CaptureFormatToFrontendCode(int32_t format) {
  switch (format) {
    case 2:
      return 3;
    case 10:
      return 1;
    case 11:
      return 2;
    case 13:
      return 5;
    case 17:
      return 4;
    default:
      return 0;
  }
}

int32_t FrontendCodeToCaptureFormat(int32_t code) {
  switch (code) {
    case 1:
      return 10;
    case 2:
      return 11;
    case 3:
      return 2;
    case 4:
      return 17;
    case 5:
      return 13;
    default:
      return 0;
  }
}

int PresentStartToCtrlData(const SLWResourceParam* node, SLWUMA_GUICtrlData* block) {
  const int check = CheckConverterBlock(block, kGUICtrlTypePresentStart);
  if (check != 1) return check;
  if (node == nullptr) return 0;
  if (block->initSize < sizeof(SLWUMA_PresentStartInit)) return -1;
  const SLWResourceParamFixed& fixed = node->fixed;
  const bool contentCache = fixed.InOutDev_UseContentCache != 0;
  int32_t inputs = CountUsedInputs(node);
  const int32_t used = CountUsedEntries(node);
  int32_t items = used;
  if (!contentCache && inputs > 1) {
    // All used inputs but one drop out: two inputs and one output give 3 - 2 + 1 = 2 items.
    items = used - inputs + 1;
    inputs = 1;
  }

  SLWUMA_PresentStartInit init;
  std::memset(&init, 0, sizeof(init));
  // Uses the reduced input count, so this triple is never available while the content cache is
  // off.
  init.extDevState = SLWCtrlTriple{inputs > 1 ? 1 : 0, 0, fixed.InDev_fExtDevState & 0xF};
  if (FirstInputIsCapture(*node)) {
    init.alwaysUsePreferedFormat = Editable(fixed.InDev_bAlwaysUsePreferedFormat);
    init.prefCaptFormat = Editable(CaptureFormatToFrontendCode(fixed.InDev_tPrefCaptFormat));
  }
  init.useContentCache = Editable(fixed.InOutDev_UseContentCache);
  init.stereo = Editable(fixed.InOutDev_tStereo);
  init.swapEyes = Editable(fixed.OutDev_bSwapEyes);
  init.fullScreen3D = Editable(fixed.OutDev_bFullScreen3D);
  init.compVSync = Editable(fixed.OutDev_bCompVSync);
  init.available1 = 1;
  std::memcpy(init.Common_Desc, fixed.Common_Desc, sizeof(init.Common_Desc));
  init.inputCount = inputs;
  init.itemCount = items;

  if (items <= 0) {
    // Nothing to export, so a work buffer left from an earlier conversion must go.
    DestroyGUICtrlWorkBuffer(block);
  } else {
    const uint32_t bytes = static_cast<uint32_t>(items) * sizeof(SLWUMA_PresentStartItem);
    // Failing here leaves the init block as it was, because it is written last.
    if (CreateGUICtrlWorkBuffer(block, bytes, nullptr) != 1) return -1;
    int32_t written = 0;
    int32_t inputsWritten = 0;
    for (const ResourceParam& entry : node->entries) {
      // The bound on written keeps the copy inside the buffer sized above.
      if (entry.bUsed == 0 || written >= items) continue;
      if (entry.tResource == kResourceInput) {
        // Inputs past the limit are skipped in list order, while outputs behind them are still
        // exported.
        if (inputsWritten >= inputs) continue;
        ++inputsWritten;
      }
      const SLWUMA_PresentStartItem item = MakeItem(entry, contentCache);
      std::memcpy(block->workBuffer + written * sizeof(item), &item, sizeof(item));
      ++written;
    }
  }
  WriteCtrlInit(block, init);
  return 1;
}

int CtrlDataToPresentStart(SLWResourceParam* node, SLWUMA_GUICtrlData* block,
                           int32_t* listChanged) {
  // Cleared before any check, so a refused block also reports no list change.
  if (listChanged != nullptr) *listChanged = 0;
  const int check = CheckConverterBlock(block, kGUICtrlTypePresentStart);
  if (check != 1) return check;
  if (node == nullptr) return 0;
  SLWUMA_PresentStartInit init;
  if (!ReadCtrlInit(*block, &init)) return -1;
  // Without a work buffer the item count is ignored and only the triples apply.
  const bool withItems = block->workBuffer != nullptr;
  // Checked before anything is applied, so a refusal leaves the pipe untouched. The product is
  // formed in 64 bits because a large count would overflow 32.
  if (withItems && (init.itemCount < 0 || uint64_t{static_cast<uint32_t>(init.itemCount)} *
                                                  sizeof(SLWUMA_PresentStartItem) >
                                              block->workSize)) {
    return -1;
  }

  SLWResourceParamFixed& fixed = node->fixed;
  TakeTriple(&init.extDevState, [&](int32_t v) {
    // Replaces the low four bits and keeps the rest: 0x52 with a value of 0x13 becomes 0x53.
    fixed.InDev_fExtDevState = (fixed.InDev_fExtDevState & ~0xF) | (v & 0xF);
  });
  if (FirstInputIsCapture(*node)) {
    TakeTriple(&init.alwaysUsePreferedFormat,
               [&](int32_t v) { fixed.InDev_bAlwaysUsePreferedFormat = Flag(v); });
    TakeTriple(&init.prefCaptFormat,
               [&](int32_t v) { fixed.InDev_tPrefCaptFormat = FrontendCodeToCaptureFormat(v); });
  }
  TakeTriple(&init.useContentCache, [&](int32_t v) { fixed.InOutDev_UseContentCache = Flag(v); });
  // Stereo modes are 0..3; anything else the front end sends is taken as no stereo.
  TakeTriple(&init.stereo,
             [&](int32_t v) { fixed.InOutDev_tStereo = static_cast<uint32_t>(v) <= 3 ? v : 0; });
  TakeTriple(&init.swapEyes, [&](int32_t v) { fixed.OutDev_bSwapEyes = Flag(v); });
  TakeTriple(&init.fullScreen3D, [&](int32_t v) { fixed.OutDev_bFullScreen3D = Flag(v); });
  TakeTriple(&init.compVSync, [&](int32_t v) { fixed.OutDev_bCompVSync = Flag(v); });
  // The triples were handled in a local copy; this puts the cleared changed words into the block,
  // so a second call does not apply them again.
  WriteCtrlInit(block, init);

  if (!withItems) return 1;
  bool changed = false;
  for (int32_t i = 0; i < init.itemCount; ++i) {
    SLWUMA_PresentStartItem item;
    std::memcpy(&item, block->workBuffer + static_cast<size_t>(i) * sizeof(item), sizeof(item));
    if (item.fChanged == 0) continue;
    ResourceParam* entry = EntryOfItem(node, item);
    if (entry == nullptr) {
      // An unknown item is reported through the list flag and does not stop the items after it.
      changed = true;
      continue;
    }
    // ApplyItem stands on the left so that it still runs once changed is true; the other way
    // round, later edits would be skipped.
    changed = ApplyItem(node, entry, item) || changed;
  }
  if (listChanged != nullptr) *listChanged = changed ? 1 : 0;
  return 1;
}

}  // namespace lw
