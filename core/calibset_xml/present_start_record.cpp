#include "core/calibset_xml/present_start_record.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>

#include "core/runtime/base/fixed_text.h"
#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

// The capture-card block in pair order: attribute, the pair's byte offset in the block and
// whether its value is unsigned.
struct CardValue {
  const char* name;
  size_t offset;
  bool isUnsigned;
};
#define LW_CARD_PAIR(field, isUnsigned) \
  { "VRGB_" #field, offsetof(SLWVRGBParams, field) + 4, isUnsigned }
constexpr CardValue kCardValues[] = {
    LW_CARD_PAIR(HorPos, false),      LW_CARD_PAIR(HorScale, true),
    LW_CARD_PAIR(VertPos, false),     LW_CARD_PAIR(CaptWidth, true),
    LW_CARD_PAIR(CaptHeight, true),   LW_CARD_PAIR(Brightness, false),
    LW_CARD_PAIR(Contrast, false),    LW_CARD_PAIR(BlackLevel, false),
    LW_CARD_PAIR(Phase, false),       LW_CARD_PAIR(RedGain, false),
    LW_CARD_PAIR(GreenGain, false),   LW_CARD_PAIR(BlueGain, false),
    LW_CARD_PAIR(RedOffset, false),   LW_CARD_PAIR(GreenOffset, false),
    LW_CARD_PAIR(BlueOffset, false),  LW_CARD_PAIR(Saturation, false),
    LW_CARD_PAIR(Hue, false),         LW_CARD_PAIR(VideoStandard, true),
    LW_CARD_PAIR(Equalisation, true), LW_CARD_PAIR(CropTop, false),
    LW_CARD_PAIR(CropLeft, false),    LW_CARD_PAIR(CropWidth, true),
    LW_CARD_PAIR(CropHeight, true),   LW_CARD_PAIR(OutputWidth, true),
    LW_CARD_PAIR(OutputHeight, true),
};
#undef LW_CARD_PAIR
static_assert(std::size(kCardValues) == 25);

uint32_t CardValueBits(const SLWVRGBParams& card, size_t offset) {
  uint32_t bits = 0;
  std::memcpy(&bits, reinterpret_cast<const uint8_t*>(&card) + offset, sizeof(bits));
  return bits;
}

// The stored words that the record keeps signed but that are unsigned numbers in the document.
uint32_t AsUnsigned(int32_t value) {
  return static_cast<uint32_t>(value);
}
void ReadUnsigned(const Node& element, const char* name, int32_t* field) {
  uint32_t value = 0;
  if (ReadRecordAttribute(element, name, &value)) *field = static_cast<int32_t>(value);
}

int32_t OpenGroups(const SLWPresentResource& entry) {
  return entry.fParamSet & entry.fParamAvailable;
}

// The first resources read from a `data` block: count entries of 1056 bytes. False when the
// block's size is 0 (the pipe is dropped); otherwise the pipe keeps what the block gives, or no
// resources when the block is missing, of the wrong size or does not inflate.
bool ReadResourceBlock(const Node& data, uint32_t count, BinSectionMap* blocks,
                       SLWPresentStartParam* node) {
  uint64_t binSize = 0;
  uint64_t binOffset = 0;
  ReadRecordAttribute(data, "binSize", &binSize);
  ReadRecordAttribute(data, "binOffset", &binOffset);
  if (binSize == 0) return false;
  const uint64_t wanted = uint64_t{count} * static_cast<uint64_t>(kResourceParamEntrySize);
  const std::optional<DataBlockInfo> block = FindDataBlock(data, blocks);
  // Room for the entries is made only when the block can give them: a count that lies costs no
  // memory.
  const bool fits = block && block->storedBytes == binSize && count <= INT32_MAX &&
                    (block->compressed ? DataBlockCanFill(*block, wanted) : binSize == wanted);
  bool filled = false;
  if (fits && node->entries.Extend(static_cast<int32_t>(count)) == 1) {
    for (int32_t i = 0; i < node->entries.count; ++i)
      InitResourceParamEntry(&node->entries.data[i]);
    const DataBlockResult taken = TakeDataBlock(data, blocks, node->entries.data, wanted);
    filled = taken.complete;
  }
  if (!filled) node->entries.count = 0;
  if (blocks != nullptr) blocks->erase(binOffset);
  return true;
}

}  // namespace

void WritePresentResource(const SLWPresentResource& entry, uint32_t index, Node element) {
  SetRecordAttribute(element, "no", RecordValue::UI4(index));
  SetRecordAttribute(element, "bUsed", RecordValue::Int(entry.bUsed));
  SetRecordAttribute(element, "tResource", RecordValue::Int(entry.tResource));
  SetRecordAttribute(element, "tDevice", RecordValue::Int(entry.tDevice));
  SetRecordAttribute(element, "tDevClass", RecordValue::Int(entry.tDevClass));
  SetRecordAttribute(element, "iDevClassEnum", RecordValue::Int(entry.iDevClassEnum));
  SetRecordAttribute(element, "iOrderEnum", RecordValue::Int(entry.iOrderEnum));
  SetRecordAttribute(element, "uid", RecordValue::I4(entry.uid));
  SetRecordAttribute(element, "uidStr", RecordValue::Text(FieldView(entry.uidStr)));
  SetRecordAttribute(element, "desc", RecordValue::Text(FieldView(entry.desc)));
  SetRecordAttribute(element, "fParamSet", RecordValue::Int(entry.fParamSet));
  SetRecordAttribute(element, "fParamAvailable", RecordValue::Int(entry.fParamAvailable));
  const int32_t groups = OpenGroups(entry);
  if ((groups & kParamGroupCrop) != 0) {
    SetRecordAttribute(element, "cropLeft", RecordValue::UI4(AsUnsigned(entry.cropLeft)));
    SetRecordAttribute(element, "cropTop", RecordValue::UI4(AsUnsigned(entry.cropTop)));
    SetRecordAttribute(element, "cropRight", RecordValue::UI4(AsUnsigned(entry.cropRight)));
    SetRecordAttribute(element, "cropBottom", RecordValue::UI4(AsUnsigned(entry.cropBottom)));
  }
  if ((groups & kParamGroupUpscaling) != 0) {
    SetRecordAttribute(element, "dimMaxX", RecordValue::UI4(AsUnsigned(entry.dimMaxX)));
    SetRecordAttribute(element, "dimMaxY", RecordValue::UI4(AsUnsigned(entry.dimMaxY)));
    SetRecordAttribute(element, "bAllowUpscaling", RecordValue::Int(entry.bAllowUpscaling));
  }
  if ((groups & kParamGroupPartial) != 0) {
    SetRecordAttribute(element, "fPartialParamSel", RecordValue::Int(entry.fPartialParamSel));
  }
  if ((groups & kParamGroupCaptureCard) != 0) {
    for (const CardValue& value : kCardValues) {
      const uint32_t bits = CardValueBits(entry.captureCard, value.offset);
      SetRecordAttribute(
          element, value.name,
          value.isUnsigned ? RecordValue::UI4(bits) : RecordValue::I4(static_cast<int32_t>(bits)));
    }
    SetRecordAttribute(element, "VRGB_iChannel", RecordValue::Int(entry.captureCard.iChannel));
  }
  if ((groups & kParamGroupContentCache) != 0) {
    SetRecordAttribute(element, "qCntCacheFramesMin",
                       RecordValue::UI4(AsUnsigned(entry.qCntCacheFramesMin)));
    SetRecordAttribute(element, "fCntCacheFrameDelayGet",
                       RecordValue::Float(entry.fCntCacheFrameDelayGet));
  }
}

void ReadPresentResource(const Node& element, SLWPresentResource* entry) {
  ReadRecordAttribute(element, "bUsed", &entry->bUsed);
  ReadRecordAttribute(element, "tResource", &entry->tResource);
  ReadRecordAttribute(element, "tDevice", &entry->tDevice);
  ReadRecordAttribute(element, "tDevClass", &entry->tDevClass);
  ReadRecordAttribute(element, "iDevClassEnum", &entry->iDevClassEnum);
  ReadRecordAttribute(element, "iOrderEnum", &entry->iOrderEnum);
  ReadRecordAttribute(element, "uid", &entry->uid);
  ReadRecordTextField(element, "uidStr", entry->uidStr);
  ReadRecordTextField(element, "desc", entry->desc);
  ReadRecordAttribute(element, "fParamSet", &entry->fParamSet);
  ReadRecordAttribute(element, "fParamAvailable", &entry->fParamAvailable);
  const int32_t groups = OpenGroups(*entry);
  if ((groups & kParamGroupCrop) != 0) {
    ReadUnsigned(element, "cropLeft", &entry->cropLeft);
    ReadUnsigned(element, "cropTop", &entry->cropTop);
    ReadUnsigned(element, "cropRight", &entry->cropRight);
    ReadUnsigned(element, "cropBottom", &entry->cropBottom);
  }
  if ((groups & kParamGroupUpscaling) != 0) {
    ReadUnsigned(element, "dimMaxX", &entry->dimMaxX);
    ReadUnsigned(element, "dimMaxY", &entry->dimMaxY);
    ReadRecordAttribute(element, "bAllowUpscaling", &entry->bAllowUpscaling);
  }
  if ((groups & kParamGroupPartial) != 0) {
    ReadRecordAttribute(element, "fPartialParamSel", &entry->fPartialParamSel);
  }
  if ((groups & kParamGroupCaptureCard) != 0) {
    auto* card = reinterpret_cast<uint8_t*>(&entry->captureCard);
    for (const CardValue& value : kCardValues) {
      uint32_t bits = 0;
      bool taken = false;
      if (value.isUnsigned) {
        taken = ReadRecordAttribute(element, value.name, &bits);
      } else {
        int32_t signedValue = 0;
        taken = ReadRecordAttribute(element, value.name, &signedValue);
        bits = static_cast<uint32_t>(signedValue);
      }
      if (taken) std::memcpy(card + value.offset, &bits, sizeof(bits));
    }
    ReadRecordAttribute(element, "VRGB_iChannel", &entry->captureCard.iChannel);
    SetStoredApplyFlags(&entry->captureCard);
  }
  if ((groups & kParamGroupContentCache) != 0) {
    uint32_t frames = 0;
    if (ReadRecordAttribute(element, "qCntCacheFramesMin", &frames)) {
      entry->qCntCacheFramesMin = static_cast<int32_t>(frames < 2 ? 2 : frames);
    } else {
      entry->fParamSet &= ~kParamGroupContentCache;
    }
    float delay = 0.0f;
    if (ReadRecordAttribute(element, "fCntCacheFrameDelayGet", &delay)) {
      entry->fCntCacheFrameDelayGet = delay < 0.0f ? 0.0f : delay;
    } else {
      entry->fParamSet &= ~kParamGroupContentCache;
    }
  }
  if (entry->tDevice == kResourceDeviceCapture && entry->tDevClass == 1) {
    entry->fParamAvailable |= kParamGroupPartial | kParamGroupCaptureCard | kParamGroupUpscaling;
  }
}

int WritePresentStartParams(const SLWPresentStartParamList* list, Node parent) {
  if (list == nullptr || parent.IsEmpty() || parent.OwnerDocument().IsEmpty()) return 0;
  uint32_t index = 0;
  for (const SLWPresentStartParam* node = list->nodes.head; node != nullptr;
       node = node->next, ++index) {
    Node element = AppendRecordElement(parent, "PresentStartParam");
    if (element.IsEmpty()) return -1;
    const SLWResourceParamFixed& pipe = node->fixed;
    SetRecordAttribute(element, "no", RecordValue::UI4(index));
    SetRecordAttribute(element, "bUsed", RecordValue::Int(pipe.bUsed));
    SetRecordAttribute(element, "uidPipe", RecordValue::I4(pipe.uidPipe));
    SetRecordAttribute(element, "InDev_bAlwaysUsePreferedFormat",
                       RecordValue::Int(pipe.InDev_bAlwaysUsePreferedFormat));
    SetRecordAttribute(element, "InDev_tPrefCaptFormat",
                       RecordValue::Int(pipe.InDev_tPrefCaptFormat));
    SetRecordAttribute(element, "InDev_fExtDevState", RecordValue::Int(pipe.InDev_fExtDevState));
    SetRecordAttribute(element, "InOutDev_UseContentCache",
                       RecordValue::Int(pipe.InOutDev_UseContentCache));
    SetRecordAttribute(element, "InOutDev_tStereo", RecordValue::Int(pipe.InOutDev_tStereo));
    SetRecordAttribute(element, "OutDev_bSwapEyes", RecordValue::Int(pipe.OutDev_bSwapEyes));
    SetRecordAttribute(element, "OutDev_bFullScreen3D",
                       RecordValue::Int(pipe.OutDev_bFullScreen3D));
    SetRecordAttribute(element, "OutDev_bCompVSync", RecordValue::Int(pipe.OutDev_bCompVSync));
    SetRecordAttribute(element, "Common_Desc", RecordValue::Text(FieldView(pipe.Common_Desc)));
    SetRecordAttribute(element, "bStartOutput", RecordValue::Int(pipe.bStartOutput));
    SetRecordAttribute(element, "bRestart", RecordValue::Int(pipe.bRestart));
    SetRecordAttribute(element, "tmDelay", RecordValue::UI4(AsUnsigned(pipe.tmDelay)));
    const int32_t count = node->entries.count > 0 ? node->entries.count : 0;
    SetRecordAttribute(element, "qResourceParam", RecordValue::UI4(AsUnsigned(count)));
    for (int32_t j = 0; j < count; ++j) {
      Node child = AppendRecordElement(element, "ResourceParam");
      if (child.IsEmpty()) return -1;
      WritePresentResource(node->entries.data[j], static_cast<uint32_t>(j), child);
    }
  }
  return 1;
}

int ReadPresentStartParams(SLWPresentStartParamList* list, const Node& node,
                           BinSectionMap* blocks) {
  if (list == nullptr || node.IsEmpty()) return 0;
  list->Free();
  const lwos::xml::NodeList elements = node.SelectNodes("/orvane/lumacore/PresentStartParam");
  for (const Node& element : elements) {
    auto pipe = std::make_unique<SLWPresentStartParam>();
    if (element.IsEmpty()) continue;
    SLWResourceParamFixed& fixed = pipe->fixed;
    ReadRecordAttribute(element, "bUsed", &fixed.bUsed);
    ReadRecordAttribute(element, "uidPipe", &fixed.uidPipe);
    ReadRecordAttribute(element, "InDev_bAlwaysUsePreferedFormat",
                        &fixed.InDev_bAlwaysUsePreferedFormat);
    ReadRecordAttribute(element, "InDev_tPrefCaptFormat", &fixed.InDev_tPrefCaptFormat);
    ReadRecordAttribute(element, "InDev_fExtDevState", &fixed.InDev_fExtDevState);
    ReadRecordAttribute(element, "InOutDev_UseContentCache", &fixed.InOutDev_UseContentCache);
    ReadRecordAttribute(element, "InOutDev_tStereo", &fixed.InOutDev_tStereo);
    ReadRecordAttribute(element, "OutDev_bSwapEyes", &fixed.OutDev_bSwapEyes);
    ReadRecordAttribute(element, "OutDev_bFullScreen3D", &fixed.OutDev_bFullScreen3D);
    ReadRecordAttribute(element, "OutDev_bCompVSync", &fixed.OutDev_bCompVSync);
    ReadRecordTextField(element, "Common_Desc", fixed.Common_Desc);
    ReadRecordAttribute(element, "bStartOutput", &fixed.bStartOutput);
    ReadRecordAttribute(element, "bRestart", &fixed.bRestart);
    ReadUnsigned(element, "tmDelay", &fixed.tmDelay);
    uint32_t count = 0;
    if (!ReadRecordAttribute(element, "qResourceParam", &count)) count = 0;
    bool keep = true;
    if (count != 0) {
      const Node data = FindRecordChild(element, "data");
      if (!data.IsEmpty()) {
        keep = ReadResourceBlock(data, count, blocks, pipe.get());
      } else {
        // The children decide the number of resources; the count only says there are some, so
        // no room is made for a count the children do not back.
        const lwos::xml::NodeList children = FindRecordChildren(element, "ResourceParam");
        keep =
            !children.empty() && pipe->entries.Extend(static_cast<int32_t>(children.size())) == 1;
        for (size_t j = 0; keep && j < children.size(); ++j) {
          SLWPresentResource& entry = pipe->entries.data[j];
          InitResourceParamEntry(&entry);
          if (!children[j].IsEmpty()) ReadPresentResource(children[j], &entry);
        }
        if (!children.empty() && !keep) throw std::bad_alloc();
      }
    }
    if (keep && list->nodes.PushBack(pipe.get())) pipe.release();
  }
  return 1;
}

}  // namespace lw
