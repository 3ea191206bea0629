/*
 * Moves a capture device record between memory and its XML element, keeping the large format block
 * outside the text as a data block. Writing runs from WriteImageDeviceModeDefinition through
 * WriteMode and WriteEntry. Reading runs through ReadMode and ReadControls, whose failures
 * ReadImageDeviceModeDefinition turns into a fallback state instead of reporting them. Both
 * directions share the table from CapsSizes, so the names of the capability sizes cannot drift
 * apart. Reading an explicit mode takes its block out of the caller's BinSectionMap, so the same
 * map does not serve a second read.
 */
#include "core/formats/capture_mode_xml.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/files/record_xml.h"
#include "platform/os/guid_text.h"
#include "platform/os/utf_text.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

// Selects the mode path in both directions: the capture mode is written, or looked for on reading,
// only with this iMode.
constexpr int32_t kModeExplicit = -4;
constexpr int32_t kModeUnreadable = -3;
constexpr uint64_t kFormatBlockBytes = sizeof(SLWCaptureMode::formatBlock);
constexpr size_t kNameBytes = sizeof(SLWCaptureDeviceInfo::extParamSetName);
// ReadEntry checks iParam against these two counts alone before it indexes, so they must not
// exceed the lengths of procAmp and camCtrl in SLWDSHParam.
constexpr int32_t kProcAmpEntries = 10;
constexpr int32_t kCamCtrlEntries = 7;

// GuidText and ReadGuid copy the bytes of one type over the other, which needs equal sizes.
static_assert(sizeof(SLWGuid) == sizeof(lwos::GUID));

std::u16string GuidText(const SLWGuid& guid) {
  lwos::GUID g;
  std::memcpy(&g, &guid, sizeof(g));
  return lwos::StringFromGuid(g);
}

// Parses into a local first, so guid keeps its old value when the attribute is missing or its text
// does not parse.
bool ReadGuid(const Node& element, const char* name, SLWGuid* guid) {
  const std::optional<std::u16string> text = ReadRecordText(element, name);
  lwos::GUID g;
  if (!text || !lwos::GuidFromString(*text, &g)) return false;
  std::memcpy(guid, &g, sizeof(g));
  return true;
}

// strnlen stops at the end of the field, so a name that fills the whole array without a terminator
// is not read past it.
std::u16string NameText(const SLWCaptureDeviceInfo& info) {
  return lwos::Utf8ToUtf16(
      std::string(info.extParamSetName, strnlen(info.extParamSetName, kNameBytes)));
}

// Ties an attribute name to the field that holds its value. The pointer leads into the caller's
// structure, so an entry must not outlive that structure.
struct I4Field {
  const char* name;
  int32_t* value;
  bool vtInt;  // written as VT_INT rather than VT_I4 (the same text)
};

// The order here is the order in which WriteMode sets the attributes. A changed name would no
// longer match stored files, since ReadMode looks the values up by these same strings. The names
// end in .x and .y although the fields are cx and cy.
std::vector<I4Field> CapsSizes(SLWStreamConfigCaps* c) {
  return {
      {"InputSize.x", &c->InputSize.cx, false},
      {"InputSize.y", &c->InputSize.cy, false},
      {"MinCroppingSize.x", &c->MinCroppingSize.cx, false},
      {"MinCroppingSize.y", &c->MinCroppingSize.cy, false},
      {"MaxCroppingSize.x", &c->MaxCroppingSize.cx, false},
      {"MaxCroppingSize.y", &c->MaxCroppingSize.cy, false},
      {"CropGranularityX", &c->CropGranularityX, true},
      {"CropGranularityY", &c->CropGranularityY, true},
      {"CropAlignX", &c->CropAlignX, true},
      {"CropAlignY", &c->CropAlignY, true},
      {"MinOutputSize.x", &c->MinOutputSize.cx, false},
      {"MinOutputSize.y", &c->MinOutputSize.cy, false},
      {"MaxOutputSize.x", &c->MaxOutputSize.cx, false},
      {"MaxOutputSize.y", &c->MaxOutputSize.cy, false},
      {"OutputGranularityX", &c->OutputGranularityX, true},
      {"OutputGranularityY", &c->OutputGranularityY, true},
      {"StretchTapsX", &c->StretchTapsX, true},
      {"StretchTapsY", &c->StretchTapsY, true},
      {"ShrinkTapsX", &c->ShrinkTapsX, true},
      {"ShrinkTapsY", &c->ShrinkTapsY, true},
  };
}

// The available flag is not stored: the caller passes only entries that have it set, and ReadEntry
// sets it again for an element it accepts.
void WriteEntry(Node parent, const char* name, const SLWDSHParamEntry& entry) {
  Node element = AppendRecordElement(parent, name);
  SetRecordAttribute(element, "iParam", RecordValue::I4(entry.iParam));
  SetRecordAttribute(element, "actV", RecordValue::I4(entry.actV));
  SetRecordAttribute(element, "defV", RecordValue::I4(entry.defV));
  SetRecordAttribute(element, "fSet", RecordValue::I4(entry.fSet));
}

// pUnk and pbFormat are left out because they are pointer fields with no meaning in a file;
// ReadMode sets both to 0.
void WriteMode(const SLWCaptureMode& mode, Node element) {
  SetRecordAttribute(element, "bSupported", RecordValue::Int(mode.bSupported));
  SetRecordAttribute(element, "iDevMode", RecordValue::Int(mode.iDevMode));
  SetRecordAttribute(element, "qAMMediaFormatI", RecordValue::UI4(mode.qAMMediaFormatI));
  SetRecordAttribute(element, "tAMMediaFormatI", RecordValue::Int(mode.tAMMediaFormatI));
  SetRecordAttribute(element, "tImage", RecordValue::Int(mode.tImage));
  AppendDataBlock(element, mode.formatBlock, kFormatBlockBytes);
  const SLWStoredMediaType& m = mode.mediaType;
  SetRecordAttribute(element, "majortype", RecordValue::Text(GuidText(m.majortype)));
  SetRecordAttribute(element, "subtype", RecordValue::Text(GuidText(m.subtype)));
  SetRecordAttribute(element, "bFixedSizeSamples", RecordValue::Int(m.bFixedSizeSamples));
  SetRecordAttribute(element, "bTemporalCompression", RecordValue::Int(m.bTemporalCompression));
  SetRecordAttribute(element, "lSampleSize", RecordValue::UI4(m.lSampleSize));
  SetRecordAttribute(element, "formattype", RecordValue::Text(GuidText(m.formattype)));
  SetRecordAttribute(element, "cbFormat", RecordValue::UI4(m.cbFormat));
  // CapsSizes hands out pointers to non-const fields, so it gets a copy of the capabilities of the
  // const mode.
  SLWStreamConfigCaps caps = mode.caps;
  SetRecordAttribute(element, "guid", RecordValue::Text(GuidText(caps.guid)));
  SetRecordAttribute(element, "VideoStandard", RecordValue::UI4(caps.VideoStandard));
  for (const I4Field& f : CapsSizes(&caps)) {
    SetRecordAttribute(element, f.name,
                       f.vtInt ? RecordValue::Int(*f.value) : RecordValue::I4(*f.value));
  }
  SetRecordAttribute(element, "MinFrameInterval", RecordValue::I8(caps.MinFrameInterval));
  SetRecordAttribute(element, "MaxFrameInterval", RecordValue::I8(caps.MaxFrameInterval));
  SetRecordAttribute(element, "MinBitsPerSecond", RecordValue::I4(caps.MinBitsPerSecond));
  SetRecordAttribute(element, "MaxBitsPerSecond", RecordValue::I4(caps.MaxBitsPerSecond));
}

// The format block: compressed, it must inflate without fault into the 10240 bytes (a shorter
// result is taken); raw, it must be exactly 10240 bytes. The block is taken either way.
bool ReadFormatBlock(const Node& element, SLWCaptureMode* mode, BinSectionMap* blocks) {
  const Node data = FindRecordChild(element, "data");
  if (data.IsEmpty()) return false;
  uint64_t binSize = 0;
  // The result is not checked: binSize starts at 0, a size that the test for raw blocks rejects.
  ReadRecordAttribute(data, "binSize", &binSize);
  const std::optional<DataBlockInfo> block = FindDataBlock(data, blocks);
  if (!block) return false;
  // Both the stated and the stored size must match, so a raw block of 10239 bytes is refused even
  // when the two agree with each other.
  if (!block->compressed &&
      (binSize != kFormatBlockBytes || block->storedBytes != kFormatBlockBytes)) {
    // With no destination this only takes the block out of the map, so a refused block is not left
    // behind there.
    TakeDataBlock(data, blocks, nullptr, 0);
    return false;
  }
  // Inflates into a local, so a block that fails halfway does not touch mode. It starts zeroed so
  // that bytes a shorter result does not reach are zero instead of stack contents.
  uint8_t bytes[kFormatBlockBytes] = {};
  const DataBlockResult taken = TakeDataBlock(data, blocks, bytes, sizeof(bytes));
  if (!taken.complete) return false;
  std::memcpy(mode->formatBlock, bytes, sizeof(bytes));
  return true;
}

// Fills mode in place and may stop halfway, so after false the caller must clear it. Only the
// format block and the four GUIDs decide the result; the return values of the other attributes are
// ignored.
bool ReadMode(const Node& element, SLWCaptureMode* mode, BinSectionMap* blocks) {
  ReadRecordAttribute(element, "bSupported", &mode->bSupported);
  ReadRecordAttribute(element, "iDevMode", &mode->iDevMode);
  ReadRecordAttribute(element, "qAMMediaFormatI", &mode->qAMMediaFormatI);
  ReadRecordAttribute(element, "tAMMediaFormatI", &mode->tAMMediaFormatI);
  ReadRecordAttribute(element, "tImage", &mode->tImage);
  // Comes before the GUIDs so that the block is taken from the map even if a GUID then turns out
  // to be missing.
  if (!ReadFormatBlock(element, mode, blocks)) return false;
  SLWStoredMediaType& m = mode->mediaType;
  if (!ReadGuid(element, "majortype", &m.majortype) || !ReadGuid(element, "subtype", &m.subtype)) {
    return false;
  }
  ReadRecordAttribute(element, "bFixedSizeSamples", &m.bFixedSizeSamples);
  ReadRecordAttribute(element, "bTemporalCompression", &m.bTemporalCompression);
  ReadRecordAttribute(element, "lSampleSize", &m.lSampleSize);
  if (!ReadGuid(element, "formattype", &m.formattype)) return false;
  ReadRecordAttribute(element, "cbFormat", &m.cbFormat);
  m.pUnk = 0;
  m.pbFormat = 0;
  // Starts from the values already in mode and is stored back only once the GUID has been read.
  SLWStreamConfigCaps caps = mode->caps;
  if (!ReadGuid(element, "guid", &caps.guid)) return false;
  ReadRecordAttribute(element, "VideoStandard", &caps.VideoStandard);
  for (const I4Field& f : CapsSizes(&caps)) ReadRecordAttribute(element, f.name, f.value);
  ReadRecordAttribute(element, "MinFrameInterval", &caps.MinFrameInterval);
  ReadRecordAttribute(element, "MaxFrameInterval", &caps.MaxFrameInterval);
  ReadRecordAttribute(element, "MinBitsPerSecond", &caps.MinBitsPerSecond);
  ReadRecordAttribute(element, "MaxBitsPerSecond", &caps.MaxBitsPerSecond);
  mode->caps = caps;
  return true;
}

// One paramProcAmp or paramCamCtrl child; false for a missing value or an index out of range.
bool ReadEntry(const Node& element, SLWDSHParamEntry* entries, int32_t count) {
  // Since -1 is out of range, an index that was never read cannot pass the check. With a count of
  // 10, iParam 9 is the last one accepted.
  int32_t index = -1;
  if (!ReadRecordAttribute(element, "iParam", &index) || index < 0 || index >= count) return false;
  // The leading 1 marks the entry as available; the XML has no attribute for it.
  SLWDSHParamEntry entry{1, index, 0, 0, 0};
  if (!ReadRecordAttribute(element, "actV", &entry.actV) ||
      !ReadRecordAttribute(element, "defV", &entry.defV) ||
      !ReadRecordAttribute(element, "fSet", &entry.fSet)) {
    return false;
  }
  // The entry is stored only when complete, at the slot named by iParam and not by element order.
  // A repeated iParam overwrites the earlier entry.
  entries[index] = entry;
  return true;
}

// The control block, all or nothing: false leaves it for the caller to clear.
bool ReadControls(const Node& element, SLWDSHParam* dsh) {
  if (!ReadRecordAttribute(element, "bFilled", &dsh->bFilled)) return false;
  // A block that is not filled is valid by itself; flags and entries are not looked at and keep
  // what the caller's reset left.
  if (dsh->bFilled == 0) return true;
  if (!ReadRecordAttribute(element, "fVideoCtrlModesSet", &dsh->fVideoCtrlModesSet) ||
      !ReadRecordAttribute(element, "fVideoCtrlModesAvailable", &dsh->fVideoCtrlModesAvailable)) {
    return false;
  }
  for (const Node& entry : FindRecordChildren(element, "paramProcAmp")) {
    if (!ReadEntry(entry, dsh->procAmp, kProcAmpEntries)) return false;
  }
  for (const Node& entry : FindRecordChildren(element, "paramCamCtrl")) {
    if (!ReadEntry(entry, dsh->camCtrl, kCamCtrlEntries)) return false;
  }
  return true;
}

}  // namespace

int WriteImageDeviceModeDefinition(const SLWCaptureDeviceInfo* info, Node parent) {
  // Tested before info, so an empty parent gives 0 even with a null info, while a null info under
  // a usable parent throws.
  if (parent.IsEmpty() || parent.OwnerDocument().IsEmpty()) return 0;
  if (info == nullptr) throw DomError(lwos::xml::E_POINTER);
  Node element = AppendRecordElement(parent, "ImageDeviceModeDefinition");
  SetRecordAttribute(element, "iMode", RecordValue::Int(info->iMode));
  SetRecordAttribute(element, "tPrefCaptFormat", RecordValue::Int(info->tPrefCaptFormat));
  SetRecordAttribute(element, "extParamSetName", RecordValue::Text(NameText(*info)));
  if (info->iMode == kModeExplicit) WriteMode(info->mode, element);
  Node controls = AppendRecordElement(element, "paramDSH");
  const SLWDSHParam& dsh = info->dsh;
  SetRecordAttribute(controls, "bFilled", RecordValue::Int(dsh.bFilled));
  // An unfilled block still gets its paramDSH element, but with bFilled alone.
  if (dsh.bFilled != 0) {
    SetRecordAttribute(controls, "fVideoCtrlModesSet", RecordValue::I4(dsh.fVideoCtrlModesSet));
    SetRecordAttribute(controls, "fVideoCtrlModesAvailable",
                       RecordValue::I4(dsh.fVideoCtrlModesAvailable));
    for (const SLWDSHParamEntry& entry : dsh.procAmp) {
      if (entry.available != 0) WriteEntry(controls, "paramProcAmp", entry);
    }
    for (const SLWDSHParamEntry& entry : dsh.camCtrl) {
      if (entry.available != 0) WriteEntry(controls, "paramCamCtrl", entry);
    }
  }
  return 1;
}

int ReadImageDeviceModeDefinition(const Node& parent, SLWCaptureDeviceInfo* info,
                                  BinSectionMap* blocks) {
  // Returns before the reset, so the record is left untouched here.
  if (parent.IsEmpty()) return 0;
  if (info == nullptr) throw DomError(lwos::xml::E_POINTER);
  info->Reset();
  const Node element = FindRecordChild(parent, "ImageDeviceModeDefinition");
  if (element.IsEmpty()) return 1;
  ReadRecordAttribute(element, "iMode", &info->iMode);
  ReadRecordAttribute(element, "tPrefCaptFormat", &info->tPrefCaptFormat);
  std::string name;
  const std::optional<std::u16string> wide = ReadRecordText(element, "extParamSetName");
  // The size test is strict to leave room for the terminator. A name that is too long, is not
  // valid UTF-16 or contains a NUL is dropped whole instead of being cut.
  if (wide && lwos::Utf16ToUtf8Strict(*wide, &name) && name.size() < kNameBytes &&
      name.find('\0') == std::string::npos) {
    // Copies no terminator; the end of the string comes from what Reset left in the field.
    std::memcpy(info->extParamSetName, name.data(), name.size());
  }
  // A failed mode does not end the read: the name is kept and the device controls below are still
  // read.
  if (info->iMode == kModeExplicit && !ReadMode(element, &info->mode, blocks)) {
    info->mode.Clear();
    info->iMode = kModeUnreadable;
  }
  if (const Node controls = FindRecordChild(element, "paramDSH")) {
    // ReadControls may already have stored some entries before it failed, so the whole block is
    // wiped.
    if (!ReadControls(controls, &info->dsh)) std::memset(&info->dsh, 0, sizeof(info->dsh));
  }
  return 1;
}

}  // namespace lw
