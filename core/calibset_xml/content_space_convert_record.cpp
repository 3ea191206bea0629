/*
 * Keeps the two sizes as attributes and hands the grid and the bitmap to their own record
 * functions. Both directions test the element before the record, so an empty element gives 0 even
 * with a null record. The parts are handled in a fixed order, sizes, grid, bitmap, and the first
 * failure ends the call with the earlier parts left in place.
 */
#include "core/calibset_xml/content_space_convert_record.h"

#include "core/calibset_xml/warp_grid_record.h"
#include "core/imaging/images/image_xml.h"
#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

int WriteCntSpace3DConvert(const SLWContentSpace3DConvert* record, Node element) {
  if (element.IsEmpty()) return 0;
  if (record == nullptr) throw DomError(lwos::xml::E_POINTER);
  SetRecordAttribute(element, "cntSpaceW", RecordValue::I4(record->cntSpaceW));
  SetRecordAttribute(element, "cntSpaceH", RecordValue::I4(record->cntSpaceH));
  if (WriteWarpGridRecord(&record->TransVC, AppendRecordElement(element, "TransVC")) != 1) {
    return -1;
  }
  return WriteImageToXml(&record->CamBm, AppendRecordElement(element, "CamBm")) == 1 ? 1 : -1;
}

int ReadCntSpace3DConvert(SLWContentSpace3DConvert* record, const Node& element,
                          BinSectionMap* blocks) {
  if (element.IsEmpty()) return 0;
  if (record == nullptr) throw DomError(lwos::xml::E_POINTER);
  // Clearing comes before the first read, so an early -1 leaves the later parts empty instead of
  // holding the previous contents.
  SLWContentSpace3DConvert::Clear(record);
  if (!ReadRecordAttribute(element, "cntSpaceW", &record->cntSpaceW)) return -1;
  if (!ReadRecordAttribute(element, "cntSpaceH", &record->cntSpaceH)) return -1;
  if (const Node grid = FindRecordChild(element, "TransVC")) {
    if (ReadWarpGridRecord(&record->TransVC, grid, blocks) != 1) return -1;
  } else {
    SLWWarpGrid::Clear(&record->TransVC);
  }
  const Node bitmap = FindRecordChild(element, "CamBm");
  if (bitmap.IsEmpty()) {
    SLWImage::Reset(&record->CamBm);
    return 1;
  }
  return ReadImageFromXml(blocks, &record->CamBm, bitmap) == 1 ? 1 : -1;
}

}  // namespace lw
