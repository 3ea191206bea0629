/*
 * Turns a device record into attributes and back: four texts one by one, and thirteen numbers
 * through a table that both directions walk, so names and fields stay paired. The reader resets
 * the record first, so whatever it does not take keeps its reset value. The description changes on
 * the way, since the writer spells out its umlauts.
 */
#include "core/calibset_xml/device_info_record.h"

#include <string>

#include "core/formats/text_helpers.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

// A pointer to member names a field without an object; info->*f.field then picks it from the
// record at hand.
struct IntField {
  const char* name;
  int32_t SLWDeviceInfo::*field;
};

// After the texts, in the order written.
constexpr IntField kIntFields[] = {
    {"resID", &SLWDeviceInfo::resID},
    {"iSysEnum", &SLWDeviceInfo::iSysEnum},
    {"tDevClass", &SLWDeviceInfo::tDevClass},
    {"rDimX", &SLWDeviceInfo::rDimX},
    {"rDimY", &SLWDeviceInfo::rDimY},
    {"rDimW", &SLWDeviceInfo::rDimW},
    {"rDimH", &SLWDeviceInfo::rDimH},
    {"splitRow", &SLWDeviceInfo::splitRow},
    {"splitCol", &SLWDeviceInfo::splitCol},
    {"splitRowQ", &SLWDeviceInfo::splitRowQ},
    {"splitColQ", &SLWDeviceInfo::splitColQ},
    {"splitOrgDispW", &SLWDeviceInfo::splitOrgDispW},
    {"splitOrgDispH", &SLWDeviceInfo::splitOrgDispH},
};

}  // namespace

int WriteDeviceInfoRecord(Node element, const SLWDeviceInfo* info) {
  if (info == nullptr) throw DomError(lwos::xml::E_POINTER);
  // The description may fill its field without a terminator: transliterate a terminated copy.
  char16_t description[sizeof(info->descStr) / sizeof(char16_t) + 1] = {};
  const std::u16string_view name = FieldView(info->descStr);
  // The copy adds no terminator; the extra zeroed unit of the array ends the text even when the
  // field is full.
  name.copy(description, name.size());
  char16_t stored[kTransliterateUnits];
  // The text can grow: 127 umlauts would need 254 characters, of which the output keeps 127.
  TransliterateUmlauts(stored, description);
  SetRecordAttribute(element, "descStr", RecordValue::Text(stored));
  SetRecordAttribute(element, "orgDescStr", RecordValue::Text(FieldView(info->orgDescStr)));
  SetRecordAttribute(element, "uidStr", RecordValue::Text(FieldView(info->uidStr)));
  SetRecordAttribute(element, "interfaceName",
                     RecordValue::Text(FieldView(info->interfaceName.szName)));
  for (const IntField& f : kIntFields) {
    const int32_t value = info->*f.field;
    // The device class is the one VT_INT among them; the text is the same.
    SetRecordAttribute(
        element, f.name,
        f.field == &SLWDeviceInfo::tDevClass ? RecordValue::Int(value) : RecordValue::I4(value));
  }
  return 1;
}

int ReadDeviceInfoRecord(SLWDeviceInfo* info, const Node& element) {
  if (info == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  info->Reset();
  ReadRecordTextField(element, "descStr", info->descStr);
  // The description must be read before this step because it is the fallback. The copy then
  // carries the spelt-out umlauts as well.
  if (ReadRecordTextField(element, "orgDescStr", info->orgDescStr) != RecordTextResult::kTaken &&
      info->descStr[0] != u'\0') {
    CopyFixedField(info->orgDescStr, info->descStr);
  }
  ReadRecordTextField(element, "uidStr", info->uidStr);
  // The string lives until the end of this block, so the pointer stays valid while it is parsed.
  if (const std::optional<std::u16string> path = ReadRecordText(element, "interfaceName")) {
    info->interfaceName.Parse(path->c_str());
  }
  for (const IntField& f : kIntFields) ReadRecordAttribute(element, f.name, &(info->*f.field));
  return 1;
}

}  // namespace lw
