#include "core/calibset_xml/mask_record.h"

#include <new>

#include "core/imaging/images/image_xml.h"
#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

int WriteMaskRecord(const SLWMask* mask, Node element) {
  if (mask == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  SetRecordAttribute(element, "_ViewW", RecordValue::I4(mask->_ViewW));
  SetRecordAttribute(element, "_ViewH", RecordValue::I4(mask->_ViewH));
  SetRecordAttribute(element, "_fKindOf", RecordValue::Int(mask->_fKindOf));
  WriteImageToXml(&mask->MaskBmp, AppendRecordElement(element, "MaskBmp"));
  Node definitions = AppendRecordElement(element, "MaskDef");
  const int32_t count = mask->MaskDef.count;
  SetRecordAttribute(definitions, "qMaskDef", RecordValue::I4(count));
  if (count > 0) {
    AppendDataBlock(definitions, mask->MaskDef.data, uint64_t{static_cast<uint32_t>(count)} * 2);
  }
  return 1;
}

int ReadMaskRecord(SLWMask* mask, const Node& element, BinSectionMap* blocks) {
  if (element.IsEmpty()) return 0;
  if (mask == nullptr) throw DomError(lwos::xml::E_POINTER);
  SLWMask::Clear(mask);
  ReadRecordAttribute(element, "_ViewW", &mask->_ViewW);
  ReadRecordAttribute(element, "_ViewH", &mask->_ViewH);
  ReadRecordAttribute(element, "_fKindOf", &mask->_fKindOf);
  mask->_fKindOf &= 1;
  if (const Node bitmap = FindRecordChild(element, "MaskBmp")) {
    ReadImageFromXml(blocks, &mask->MaskBmp, bitmap);
  }
  const Node definitions = FindRecordChild(element, "MaskDef");
  if (definitions.IsEmpty()) return 1;
  int32_t count = 0;
  if (!ReadRecordAttribute(definitions, "qMaskDef", &count) || count <= 0) return 1;
  const Node data = FindRecordChild(definitions, "data");
  if (data.IsEmpty()) return 1;
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(count)} * 2;
  const std::optional<DataBlockInfo> block = FindDataBlock(data, blocks);
  // A count its block cannot fill gets no room (and no entries).
  if (!block || !DataBlockCanFill(*block, bytes)) {
    TakeDataBlock(data, blocks, nullptr, 0);
    return 1;
  }
  try {
    if (!mask->MaskDef.Extend(count)) return 1;
  } catch (const std::bad_alloc&) {
    mask->MaskDef.count = 0;
    return 1;
  }
  TakeDataBlock(data, blocks, mask->MaskDef.data, bytes);
  return 1;
}

}  // namespace lw
