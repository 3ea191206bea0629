/*
 * Converts one additional calibration record to and from an XML element. The writer and the reader
 * walk the same kIntFields table, so the attribute names of the padding and crop values cannot
 * drift apart. In both directions bFilled0 is the gate for the other pattern values, and the
 * device mode definition is handled before the mask. A failure of either of those two parts ends
 * the call with -1.
 */
#include "core/calibset_xml/additional_calib_param_record.h"

#include "core/formats/capture_mode_xml.h"
#include "core/imaging/images/image_xml.h"
#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

struct CropField {
  const char* name;
  int32_t SLWPatternParam::*field;
};

constexpr CropField kIntFields[] = {
    {"patternPadding0", &SLWPatternParam::patternPadding0},
    {"vPatternCropL0", &SLWPatternParam::vPatternCropL0},
    {"vPatternCropT0", &SLWPatternParam::vPatternCropT0},
    {"vPatternCropR0", &SLWPatternParam::vPatternCropR0},
    {"vPatternCropB0", &SLWPatternParam::vPatternCropB0},
};

}  // namespace

int WriteAdditionalCalibParam(const SLWAdditionalCalibParam* record, Node element) {
  // An empty element is tested before the null record, so a null record with an empty element
  // returns 0 instead of throwing.
  if (element.IsEmpty()) return 0;
  if (record == nullptr) throw DomError(lwos::xml::E_POINTER);
  if (WriteImageDeviceModeDefinition(&record->CamDevice, element) != 1) return -1;
  const SLWPatternParam& p = record->pattern;
  if (p.bFilled0 != 0) {
    SetRecordAttribute(element, "bFilled0", RecordValue::Int(p.bFilled0));
    SetRecordAttribute(element, "thresholdLnW0", RecordValue::Int(p.thresholdLnW0));
    SetRecordAttribute(element, "areaSize0", RecordValue::Float(p.areaSize0));
    for (const CropField& f : kIntFields)
      SetRecordAttribute(element, f.name, RecordValue::I4(p.*f.field));
  }
  return WriteImageToXml(&record->CamMask, AppendRecordElement(element, "CamMask")) == 1 ? 1 : -1;
}

int ReadAdditionalCalibParam(SLWAdditionalCalibParam* record, const Node& element,
                             BinSectionMap* blocks) {
  if (element.IsEmpty()) return 0;
  if (record == nullptr) throw DomError(lwos::xml::E_POINTER);
  SLWAdditionalCalibParam::Clear(record);
  if (ReadImageDeviceModeDefinition(element, &record->CamDevice, blocks) != 1) return -1;
  SLWPatternParam& p = record->pattern;
  // A missing or zero bFilled0 leaves the remaining pattern fields as Clear set them, even when
  // their attributes are present.
  if (ReadRecordAttribute(element, "bFilled0", &p.bFilled0) && p.bFilled0 != 0) {
    ReadRecordAttribute(element, "thresholdLnW0", &p.thresholdLnW0);
    ReadRecordAttribute(element, "areaSize0", &p.areaSize0);
    for (const CropField& f : kIntFields) ReadRecordAttribute(element, f.name, &(p.*f.field));
  }
  // A missing mask is not a failure: the image stays as Clear left it.
  if (const Node mask = FindRecordChild(element, "CamMask")) {
    if (ReadImageFromXml(blocks, &record->CamMask, mask) != 1) return -1;
  }
  return 1;
}

}  // namespace lw
