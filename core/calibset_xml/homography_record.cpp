#include "core/calibset_xml/homography_record.h"

#include <string>

#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

struct IntField {
  const char* name;
  int32_t SLWHomography::*field;
};

constexpr IntField kIntFields[] = {
    {"_PrjW", &SLWHomography::PrjW},
    {"_PrjH", &SLWHomography::PrjH},
    {"_CamW", &SLWHomography::CamW},
    {"_CamH", &SLWHomography::CamH},
};

std::string CoefficientName(int index) {
  return "_HomoMat3x3" + std::to_string(index);
}

}  // namespace

int WriteHomographyRecord(const SLWHomography* homography, Node element) {
  if (homography == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  SetRecordAttribute(element, "_bFilled", RecordValue::Int(homography->bFilled));
  for (const IntField& f : kIntFields) {
    SetRecordAttribute(element, f.name, RecordValue::I4(homography->*f.field));
  }
  for (int i = 0; i < 9; ++i) {
    SetRecordAttribute(element, CoefficientName(i), RecordValue::Float(homography->HomoMat3x3[i]));
  }
  return 1;
}

int ReadHomographyRecord(SLWHomography* homography, const Node& element) {
  if (homography == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  ReadRecordAttribute(element, "_bFilled", &homography->bFilled);
  for (const IntField& f : kIntFields)
    ReadRecordAttribute(element, f.name, &(homography->*f.field));
  for (int i = 0; i < 9; ++i) {
    ReadRecordAttribute(element, CoefficientName(i), &homography->HomoMat3x3[i]);
  }
  return 1;
}

}  // namespace lw
