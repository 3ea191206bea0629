/*
 * Stores a scatter entry as attributes and children of an XML element and reads it back, filling
 * gaps left by older or sparser sets. The reader works in dependency order: the primary colour is
 * settled first because the other two colours fall back on it, and the repairs for old sets come
 * last because they need the source projector. An absent attribute leaves the entry's value as it
 * was, so callers should pass an entry in a known state.
 */
#include "core/calibset_xml/scatter_calib_info_record.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/calibset_xml/device_info_record.h"
#include "core/imaging/images/image_xml.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/variant.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

constexpr const char* kColourNames[4] = {"red", "green", "blue", "alpha"};

void WriteColour(Node element, const char* name, const float (&colour)[4]) {
  Node child = AppendRecordElement(element, name);
  for (int i = 0; i < 4; ++i) {
    SetRecordAttribute(child, kColourNames[i], RecordValue::Float(colour[i]));
  }
}

// Reads the colour child when it is there; false when it is not.
bool ReadColour(const Node& element, const char* name, float (&colour)[4]) {
  const Node child = FindRecordChild(element, name);
  if (child.IsEmpty()) return false;
  // The result tells only that the child exists, not that all four channels were read; a channel
  // without a usable attribute is not replaced by white here.
  for (int i = 0; i < 4; ++i) ReadRecordAttribute(child, kColourNames[i], &colour[i]);
  return true;
}

// compBright as a checked float: nothing when absent, empty or not a number.
std::optional<float> CompoundBrightness(const Node& element) {
  // The text is checked first so that an empty attribute counts as absent and falls back to the
  // primColor child.
  const std::optional<std::u16string> text = ReadRecordText(element, "compBright");
  if (!text || text->empty()) return std::nullopt;
  float value = 0.0f;
  if (!ReadRecordAttribute(element, "compBright", &value)) return std::nullopt;
  return value;
}

}  // namespace

bool IsLegacyScatterSet(const SLWFileVersion& version) {
  // 2.9 and 3.0.9 are legacy, 3.1 and 4.0 are not; parts of the version below minor play no role.
  return version.major < 3 || (version.major == 3 && version.minor < 1);
}

int WriteScatterCalibInfoRecord(const SLWScatterCalibInfo* entry, Node element) {
  if (entry == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  SetRecordAttribute(element, "bSuitable", RecordValue::Int(entry->bSuitable));
  SetRecordAttribute(element, "tScatterCorr", RecordValue::Int(entry->tScatterCorr));
  SetRecordAttribute(element, "fDstPrjPos", RecordValue::Int(entry->fDstPrjPos));
  SetRecordAttribute(element, "fSrcPrjPos", RecordValue::Int(entry->fSrcPrjPos));
  SetRecordAttribute(element, "tileID", RecordValue::I4(entry->tileID));
  SetRecordAttribute(element, "szDynData", RecordValue::I4(entry->szDynData));
  WriteColour(element, "measuredPrimColor", entry->measuredPrimColor);
  WriteColour(element, "primColor", entry->primColor);
  WriteColour(element, "topLevelPrimColor", entry->topLevelPrimColor);
  WriteDeviceInfoRecord(AppendRecordElement(element, "dstPrjInfo"), &entry->dstPrjInfo);
  WriteDeviceInfoRecord(AppendRecordElement(element, "srcPrjInfo"), &entry->srcPrjInfo);
  WriteImageDescToXml(&entry->calibBMPDef, AppendRecordElement(element, "calibBMPDef"));
  return 1;
}

int ReadScatterCalibInfoRecord(const SLWFileVersion& version, SLWScatterCalibInfo* entry,
                               const Node& element) {
  if (entry == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  const bool legacy = IsLegacyScatterSet(version);
  ReadRecordAttribute(element, "bSuitable", &entry->bSuitable);
  ReadRecordAttribute(element, "tScatterCorr", &entry->tScatterCorr);
  ReadRecordAttribute(element, "tileID", &entry->tileID);
  // Only one of the two names is looked up: a 3.1 set that carries bytPerCalib keeps the entry's
  // old size.
  ReadRecordAttribute(element, legacy ? "bytPerCalib" : "szDynData", &entry->szDynData);

  // A usable brightness wins over a primColor child, which is then not read at all. 1.7 is clamped
  // to 1 and -0.5 to 0, while alpha becomes 1 in either case.
  if (const std::optional<float> brightness = CompoundBrightness(element)) {
    const float b = std::clamp(*brightness, 0.0f, 1.0f);
    entry->primColor[0] = b;
    entry->primColor[1] = b;
    entry->primColor[2] = b;
    entry->primColor[3] = 1.0f;
  } else if (!ReadColour(element, "primColor", entry->primColor)) {
    std::fill(std::begin(entry->primColor), std::end(entry->primColor), 1.0f);
  }
  // Runs after the primary colour is final, so a brightness of 0.25 also reaches the measured and
  // top-level colours when they have no child of their own.
  if (!ReadColour(element, "measuredPrimColor", entry->measuredPrimColor)) {
    std::copy(std::begin(entry->primColor), std::end(entry->primColor), entry->measuredPrimColor);
  }
  if (!ReadColour(element, "topLevelPrimColor", entry->topLevelPrimColor)) {
    std::copy(std::begin(entry->primColor), std::end(entry->primColor), entry->topLevelPrimColor);
  }

  if (const Node dst = FindRecordChild(element, "dstPrjInfo")) {
    ReadDeviceInfoRecord(&entry->dstPrjInfo, dst);
  }
  if (const Node src = FindRecordChild(element, "srcPrjInfo")) {
    ReadDeviceInfoRecord(&entry->srcPrjInfo, src);
  }
  ReadRecordAttribute(element, "fDstPrjPos", &entry->fDstPrjPos);
  ReadRecordAttribute(element, "fSrcPrjPos", &entry->fSrcPrjPos);
  if (const Node desc = FindRecordChild(element, "calibBMPDef")) {
    // Leaves before the legacy repairs below, so after -1 an old entry may still have bSuitable 0
    // and a negative tile id.
    if (ReadImageDescFromXml(&entry->calibBMPDef, desc) != 1) return -1;
  }

  if (legacy) {
    // A payload size other than 0 marks an old entry as in use: size 4096 with bSuitable 0 gives
    // 1. Readers of the entry list stop at the first 0, so this decides whether the entry is seen.
    if (entry->bSuitable == 0 && entry->szDynData != 0) entry->bSuitable = 1;
    // Needs srcPrjInfo to be read already: tile id -1 with source projector 9 becomes 9. A member
    // compound is left out because its tile id names a compound, not a projector.
    if (entry->tileID < 0 && entry->tScatterCorr != kScatterCorrMemberCompound) {
      entry->tileID = entry->srcPrjInfo.resID;
    }
  }
  return 1;
}

}  // namespace lw
