/*
 * Turns the DisplayAdapterDef children of one element into an array of definitions. The array is
 * emptied and given its room in one step, then one working record is cleared, filled from a child
 * and appended, child by child. A child without a usable strDispID is dropped before its other
 * attributes are looked at.
 */
#include "core/calibset_xml/display_adapter_def_record.h"

#include <new>
#include <optional>
#include <string>

#include "core/runtime/files/record_xml.h"

namespace lw {

namespace {

// A rectangle of four attributes into four words: only with a width and a height of at least 1.
void ReadRectangle(const lwos::xml::Node& child, const char* x, const char* y, const char* w,
                   const char* h, int32_t* words) {
  int32_t width = 0;
  if (!ReadRecordAttribute(child, w, &width) || width < 1) return;
  int32_t height = 0;
  if (!ReadRecordAttribute(child, h, &height) || height < 1) return;
  int32_t left = 0;
  int32_t top = 0;
  ReadRecordAttribute(child, x, &left);
  ReadRecordAttribute(child, y, &top);
  words[0] = left;
  words[1] = top;
  words[2] = width;
  words[3] = height;
}

}  // namespace

int ReadDisplayAdapterDefs(const lwos::xml::Node& element, DisplayAdapterDefArray* definitions) {
  if (definitions == nullptr) return 0;
  definitions->count = 0;
  if (!element) return 0;
  const lwos::xml::NodeList children = FindRecordChildren(element, "DisplayAdapterDef");
  if (children.empty()) return 0;
  const uint64_t wanted = children.size();
  // The sum is 64 bits wide, so the limit is checked before the cast narrows it. With 12 children
  // and too little room, 17 places are asked for.
  if (wanted > definitions->capacity &&
      (wanted + 5 > UINT32_MAX || definitions->Reserve(static_cast<uint32_t>(wanted + 5)) != 1)) {
    throw std::bad_alloc();
  }
  SLWDisplayAdapterDef working;
  for (const lwos::xml::Node& child : children) {
    if (!child) continue;
    // The same record serves the next child too: without this, a child lacking a rectangle or name
    // would inherit the previous one's.
    ClearDisplayAdapterDef(&working);
    if (ReadRecordTextField(child, "strDispID", working.szDevicePath) != RecordTextResult::kTaken ||
        working.szDevicePath[0] == 0) {
      continue;
    }
    if (const std::optional<std::u16string> name = ReadRecordText(child, "interfaceName")) {
      working.pathName.Parse(name->c_str());
    }
    ReadRectangle(child, "monX", "monY", "monW", "monH", working.expectedArea);
    ReadRectangle(child, "wrkX", "wrkY", "wrkW", "wrkH", working.expectedArea + 4);
    if (definitions->PushBack(working) != 1) throw std::bad_alloc();
  }
  return definitions->count >= 1 ? 1 : 0;
}

}  // namespace lw
