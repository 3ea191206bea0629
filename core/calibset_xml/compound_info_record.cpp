/*
 * Moves the descriptive half of a compound between its structure and a CalibSet element.
 * WriteCompoundInfo stores the ids and the time as attributes and appends one child per part,
 * leaving the contents of each child to that part's own record functions; ReadCompoundInfo looks
 * the children up by name and skips those that are absent. The creation time passes through
 * CreationFileTime and ReadCreationTime, which share the convention that 0 means no time.
 */
#include "core/calibset_xml/compound_info_record.h"

#include <algorithm>

#include "core/calibset_xml/compound_part_records.h"
#include "core/calibset_xml/device_info_record.h"
#include "core/calibset_xml/meth_desc_record.h"
#include "core/calibset_xml/scatter_calib_info_record.h"
#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

// Counts steps of 100 ns since 1601 without any time zone shift. A date that does not convert
// gives 0, which ReadCreationTime treats like a missing attribute.
uint64_t CreationFileTime(const lwos::SYSTEMTIME& time) {
  lwos::FILETIME fileTime{};
  if (!lwos::SystemTimeToFileTime(&time, &fileTime)) return 0;
  return lwos::FileTimeToUint64(fileTime);
}

// The stored creation time, or nothing when it is absent, 0 or no time.
bool ReadCreationTime(const Node& element, lwos::SYSTEMTIME* time) {
  uint64_t value = 0;
  if (!ReadRecordAttribute(element, "tmCreated", &value) || value == 0) return false;
  // The low 32 bits come first in a FILETIME, then the high ones.
  const lwos::FILETIME fileTime{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
  lwos::SYSTEMTIME converted{};
  // Converts into a local value, so a failure leaves the caller's time as it was. The largest
  // 64-bit number, for example, is no valid time and ends here.
  if (!lwos::FileTimeToSystemTime(&fileTime, &converted)) return false;
  *time = converted;
  return true;
}

}  // namespace

// A null compound or an empty element throws before anything is written. The children are appended
// in a fixed order, which the tests check.
int WriteCompoundInfo(const SLWCalibCompound* compound, Node element, int32_t scatterCount) {
  if (compound == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  SetRecordAttribute(element, "uidCompoundDS", RecordValue::I4(compound->uidCompoundDS));
  SetRecordAttribute(element, "compoundID", RecordValue::I4(compound->compoundID));
  SetRecordAttribute(element, "superCompoundID", RecordValue::I4(compound->superCompoundID));
  SetRecordAttribute(element, "bytPerCalib", RecordValue::I4(compound->bytPerCalib));
  SetRecordAttribute(element, "tmCreated",
                     RecordValue::UInt64(CreationFileTime(compound->tmCreated)));
  WriteDeviceInfoRecord(AppendRecordElement(element, "PrjInfo"), &compound->PrjInfo);
  WriteDeviceInfoRecord(AppendRecordElement(element, "CamInfo"), &compound->CamInfo);
  WriteMethDescRecord(&compound->MethDesc, AppendRecordElement(element, "MethDesc"));
  WriteEdgeBlendRecord(&compound->EdgeBlend, AppendRecordElement(element, "EdgeBlend"));
  WritePartContentRecord(&compound->PartCntInfo, AppendRecordElement(element, "PartCntInfo"));
  // A count of 0 writes none; one above 32, or negative, writes all 32.
  for (int32_t i = 0; i != scatterCount && i < kCompoundMaxDisplays; ++i) {
    WriteScatterCalibInfoRecord(&compound->ScatterCalibInfo[i],
                                AppendRecordElement(element, "ScatterCalibInfo"));
  }
  return 1;
}

int ReadCompoundInfo(SLWCalibCompound* compound, const Node& element,
                     const SLWFileVersion& version) {
  if (compound == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  // Neither the list index nor the name is stored, so both are reset here and do not keep what the
  // compound held before.
  compound->listIndex = 0;
  ReadRecordAttribute(element, "uidCompoundDS", &compound->uidCompoundDS);
  ReadRecordAttribute(element, "compoundID", &compound->compoundID);
  ReadRecordAttribute(element, "superCompoundID", &compound->superCompoundID);
  ReadRecordAttribute(element, "bytPerCalib", &compound->bytPerCalib);
  // The fallback is local time, not UTC, in line with the stored count of local wall-clock time.
  if (!ReadCreationTime(element, &compound->tmCreated)) lwos::GetLocalTime(&compound->tmCreated);
  if (const Node child = FindRecordChild(element, "PrjInfo")) {
    ReadDeviceInfoRecord(&compound->PrjInfo, child);
  }
  if (const Node child = FindRecordChild(element, "CamInfo")) {
    ReadDeviceInfoRecord(&compound->CamInfo, child);
  }
  if (const Node child = FindRecordChild(element, "MethDesc")) {
    ReadMethDescRecord(&compound->MethDesc, child);
  }
  // The check is needed because ReadEdgeBlendRecord throws on an empty node. It also means that
  // without this child the blend factors are not nudged.
  if (const Node child = FindRecordChild(element, "EdgeBlend")) {
    ReadEdgeBlendRecord(&compound->EdgeBlend, child);
  }
  if (const Node child = FindRecordChild(element, "PartCntInfo")) {
    ReadPartContentRecord(&compound->PartCntInfo, child);
  }
  compound->name[0] = u'\0';
  const lwos::xml::NodeList entries = FindRecordChildren(element, "ScatterCalibInfo");
  // Limits the loop to the entry array: 40 children fill 32 entries, and with two children entries
  // 2 to 31 keep their values.
  const size_t n = std::min<size_t>(entries.size(), kCompoundMaxDisplays);
  for (size_t i = 0; i < n; ++i) {
    ReadScatterCalibInfoRecord(version, &compound->ScatterCalibInfo[i], entries[i]);
  }
  return 1;
}

}  // namespace lw
