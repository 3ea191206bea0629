/*
 * Stores two small groups of compound settings as attributes and reads them back. Each of the four
 * functions first passes through Require, so a bad argument throws before the record or the
 * element is changed. The readers work in two steps, first taking over the attributes that are
 * present and then nudging the factors.
 */
#include "core/calibset_xml/compound_part_records.h"

#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

// A template, so that one check serves both record types, const or not. A null record and an empty
// element raise the same E_POINTER error.
template <typename Record>
void Require(const Record* record, const Node& element) {
  if (record == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
}

}  // namespace

int WriteEdgeBlendRecord(const SLWEdgeBlendParam* record, Node element) {
  Require(record, element);
  SetRecordAttribute(element, "bAvailable", RecordValue::Int(record->bAvailable));
  SetRecordAttribute(element, "plateau", RecordValue::Float(record->plateau));
  SetRecordAttribute(element, "gradient", RecordValue::Float(record->gradient));
  SetRecordAttribute(element, "gamma", RecordValue::Float(record->gamma));
  return 1;
}

int WritePartContentRecord(const SLWPartCntInfo* record, Node element) {
  Require(record, element);
  SetRecordAttribute(element, "bAvailable", RecordValue::Int(record->bAvailable));
  SetRecordAttribute(element, "vRelPartCntPos0", RecordValue::Float(record->vRelPartCntPos0));
  SetRecordAttribute(element, "vRelPartCntPos1", RecordValue::Float(record->vRelPartCntPos1));
  SetRecordAttribute(element, "vRelPartCntPos2", RecordValue::Float(record->vRelPartCntPos2));
  SetRecordAttribute(element, "vRelPartCntPos3", RecordValue::Float(record->vRelPartCntPos3));
  return 1;
}

// Expects a record that already holds sensible values, since an absent attribute leaves its member
// alone. The flag is not nudged; of the factors, 0.5 becomes 0.5000001 while 2 stays 2.
int ReadEdgeBlendRecord(SLWEdgeBlendParam* record, const Node& element) {
  Require(record, element);
  ReadRecordAttribute(element, "bAvailable", &record->bAvailable);
  ReadRecordAttribute(element, "plateau", &record->plateau);
  ReadRecordAttribute(element, "gradient", &record->gradient);
  ReadRecordAttribute(element, "gamma", &record->gamma);
  NudgeFraction(&record->plateau);
  NudgeFraction(&record->gradient);
  NudgeFraction(&record->gamma);
  return 1;
}

int ReadPartContentRecord(SLWPartCntInfo* record, const Node& element) {
  Require(record, element);
  ReadRecordAttribute(element, "bAvailable", &record->bAvailable);
  // Entry i of this array belongs to name i below, so the two lists must keep the same order.
  float* positions[] = {&record->vRelPartCntPos0, &record->vRelPartCntPos1,
                        &record->vRelPartCntPos2, &record->vRelPartCntPos3};
  const char* names[] = {"vRelPartCntPos0", "vRelPartCntPos1", "vRelPartCntPos2",
                         "vRelPartCntPos3"};
  for (int i = 0; i < 4; ++i) ReadRecordAttribute(element, names[i], positions[i]);
  // Runs over all four positions, whether or not their attribute was found.
  for (float* position : positions) NudgeFraction(position);
  return 1;
}

}  // namespace lw
