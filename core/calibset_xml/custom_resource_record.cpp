/*
 * Stores a custom-resource list as repeated elements and rebuilds it from a whole document. The
 * bits of fParam steer both directions: they decide whether the description and the capture
 * information are written, and later whether they are looked for. Both functions stop at the first
 * failure and leave the elements or entries made so far in place.
 */
#include "core/calibset_xml/custom_resource_record.h"

#include <climits>
#include <new>

#include "core/formats/capture_mode_xml.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::Node;
using LWRunTimeEnvironement::kCustomResourceCaptureInfo;
using LWRunTimeEnvironement::kCustomResourceName;
using LWRunTimeEnvironement::SLWCustomResource;
using LWRunTimeEnvironement::SLWCustomResourceList;

int AppendCostumResourceParams(const SLWCustomResourceList* list, Node parent) {
  if (list == nullptr || parent.IsEmpty()) return 0;
  for (int32_t i = 0; i < list->vEntries.count; ++i) {
    const SLWCustomResource& entry = list->vEntries.data[i];
    Node element = AppendRecordElement(parent, "CostumResourceParam");
    if (element.IsEmpty()) return -1;
    // The number is the array index; the reader does not use it and takes the order from the
    // document.
    SetRecordAttribute(element, "no", RecordValue::UI4(static_cast<uint32_t>(i)));
    SetRecordAttribute(element, "bActive", RecordValue::Int(entry.bActive));
    SetRecordAttribute(element, "tResource", RecordValue::Int(entry.tResource));
    // The unsigned flag words are stored as signed numbers: 0xFFFFFFFF becomes -1, and the
    // reader's cast gives the same bits back.
    SetRecordAttribute(element, "fIdentify",
                       RecordValue::Int(static_cast<int32_t>(entry.fIdentify)));
    SetRecordAttribute(element, "fParam", RecordValue::Int(static_cast<int32_t>(entry.fParam)));
    SetRecordAttribute(element, "uid", RecordValue::I4(entry.uid));
    SetRecordAttribute(element, "uidStr", RecordValue::Text(FieldView(entry.uidStr)));
    SetRecordAttribute(element, "orgDesc", RecordValue::Text(FieldView(entry.orgDesc)));
    SetRecordAttribute(element, "tDevClass", RecordValue::Int(entry.tDevClass));
    if ((entry.fParam & kCustomResourceName) != 0) {
      SetRecordAttribute(element, "strDesc", RecordValue::Text(FieldView(entry.strDesc)));
    }
    if ((entry.fParam & kCustomResourceCaptureInfo) != 0 &&
        WriteImageDeviceModeDefinition(&entry.info, element) != 1) {
      return -1;
    }
  }
  return 1;
}

int ReadCostumResourceParams(const Node& document, SLWCustomResourceList* list,
                             BinSectionMap* blocks) {
  if (document.IsEmpty() || list == nullptr) return 0;
  list->Reset();
  const lwos::xml::NodeList elements = document.SelectNodes("/orvane/lumacore/CostumResourceParam");
  // Room for every element at once: growing a few entries at a time copies the list each time.
  try {
    // The size is compared with INT32_MAX before the cast to 32 bits, so the cast cannot cut it.
    if (elements.size() > list->vEntries.capacity &&
        (elements.size() > INT32_MAX ||
         list->vEntries.Reserve(static_cast<uint32_t>(elements.size()), false) != 1)) {
      return -1;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (const Node& element : elements) {
    SLWCustomResource* entry = nullptr;
    // AddNew can report a lack of memory by an exception or by null; both end as the same -1.
    try {
      entry = list->vEntries.AddNew();
    } catch (const std::bad_alloc&) {
      entry = nullptr;
    }
    if (entry == nullptr) return -1;
    // The defaults set here are what an absent attribute leaves behind.
    entry->Init();
    // Lowering the count takes back the entry just added.
    if (element.IsEmpty()) {
      --list->vEntries.count;
      continue;
    }
    // Both flag words pass through this one variable, so it is used only after a successful read;
    // otherwise a missing fParam would take over the value of fIdentify.
    int32_t word = 0;
    ReadRecordAttribute(element, "bActive", &entry->bActive);
    ReadRecordAttribute(element, "tResource", &entry->tResource);
    if (ReadRecordAttribute(element, "fIdentify", &word))
      entry->fIdentify = static_cast<uint32_t>(word);
    if (ReadRecordAttribute(element, "fParam", &word)) entry->fParam = static_cast<uint32_t>(word);
    ReadRecordAttribute(element, "uid", &entry->uid);
    // A text longer than its field leaves the field empty.
    ReadRecordTextField(element, "uidStr", entry->uidStr);
    ReadRecordTextField(element, "orgDesc", entry->orgDesc);
    ReadRecordAttribute(element, "tDevClass", &entry->tDevClass);
    // This test relies on fParam having been read above.
    if ((entry->fParam & kCustomResourceName) != 0) {
      ReadRecordTextField(element, "strDesc", entry->strDesc);
    }
    if ((entry->fParam & kCustomResourceCaptureInfo) != 0 &&
        ReadImageDeviceModeDefinition(element, &entry->info, blocks) != 1) {
      return -1;
    }
  }
  // Set only after the whole loop, so a failed read never gets here.
  list->bChanged = list->vEntries.count > 0 ? 1 : 0;
  return 1;
}

}  // namespace lw
