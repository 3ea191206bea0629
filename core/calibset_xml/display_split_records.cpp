/*
 * Carries display splits and display-adapter definitions between memory and a set's XML, and ties
 * loaded splits to the displays now attached. ReadDisplaySplits fills a list from a document;
 * RebindSplitList works on such a list and needs definitions whose iOsDisplay is already resolved,
 * since it drops leading splits until a definition with an index of 0 or more names one. Both
 * writers append to an element the caller supplies and turn a DOM failure into -1. The two adapter
 * lookups share one walk over the device list and differ only in the text they compare.
 */
#include "core/calibset_xml/display_split_records.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/runtime/base/fixed_text.h"
#include "core/runtime/files/record_xml.h"
#include "core/runtime/records/record_helpers.h"

namespace lw {

namespace {

using lwos::xml::Node;

// The text of an interface name as far as its length word and field allow.
std::u16string_view NameText(const SLWDeviceInterfaceName& name) {
  return FieldView(name.szName);
}

// The split's id text as its length word gives it, never past the field.
std::u16string_view SplitIdText(const SLWDisplaySplit& split) {
  // With the text ABCDE, a length word of 3 gives ABC, 9 gives all five characters and -1 gives an
  // empty view.
  const std::u16string_view field = FieldView(split.strDispID);
  const size_t length = split.qDispIDLength < 0 ? 0 : static_cast<size_t>(split.qDispIDLength);
  return field.substr(0, std::min(length, field.size()));
}

// Walks the adapters in list order and the monitor entries of each by index, so the first present
// match wins when a text occurs twice. The comparison is exact, case included.
const SLWOutDevice* FindAdapter(const DisplayAdapterList* adapters, const char16_t* name,
                                int32_t* entry, bool byInterfaceName) {
  // Comes before the argument checks, so a caller that reuses its variable reads -1 on every
  // failing path and not the index of an earlier lookup.
  if (entry != nullptr) *entry = -1;
  if (adapters == nullptr || name == nullptr) return nullptr;
  const std::u16string_view wanted(name);
  for (const SLWOutDevice* adapter = adapters->head; adapter != nullptr; adapter = adapter->next) {
    for (int32_t i = 0; i < adapter->monitorDevices.count; ++i) {
      const OSDisplayDevice& monitor = adapter->monitorDevices.data[i];
      if (monitor.iState == 0) continue;
      const std::u16string_view text =
          byInterfaceName ? NameText(monitor.interfaceName) : FieldView(monitor.desc.DeviceID);
      if (text != wanted) continue;
      if (entry != nullptr) *entry = i;
      return adapter;
    }
  }
  return nullptr;
}

}  // namespace

int SplitListsEqual(const DisplaySplitArray& a, const DisplaySplitArray& b) {
  if (a.count != b.count) return 0;
  for (int32_t i = 0; i < b.count; ++i) {
    bool found = false;
    for (int32_t k = 0; k < a.count && !found; ++k) {
      // The split of a has to stay the first argument: the comparison is one-sided, as an
      // interface name counts only when the first split has one.
      found = DisplaySplitEqual(&a.data[k], &b.data[i]) == 1;
    }
    if (!found) return 0;
  }
  return 1;
}

int RebindSplitList(SLWDisplaySplitList* list, const DisplayAdapterDefArray& definitions) {
  if (list == nullptr) return 0;
  // The first definition of each identification text, looked up once per split: a set file
  // holds as many of both as its text allows.
  std::unordered_map<std::u16string_view, const SLWDisplayAdapterDef*> byPath;
  byPath.reserve(static_cast<size_t>(std::max(definitions.count, 0)));
  for (int32_t d = 0; d < definitions.count; ++d) {
    // The keys are views into the definitions' own text, so the map must not outlive them. For a
    // repeated id, emplace keeps the earlier entry, and a later duplicate is not consulted.
    byPath.emplace(FieldView(definitions.data[d].szDevicePath), &definitions.data[d]);
  }
  int32_t bound = 0;
  const SLWDisplayAdapterDef* named = nullptr;
  // When no split is bound the loop ends with bound equal to the count, named stays null, and the
  // step below removes the whole list.
  for (; bound < list->vSplits.count; ++bound) {
    const auto found = byPath.find(SplitIdText(list->vSplits.data[bound]));
    if (found != byPath.end() && found->second->iOsDisplay >= 0) {
      named = found->second;
      break;
    }
  }
  // The splits ahead of the bound one go in one step (one at a time costs a copy of the list
  // each).
  if (bound > 0) {
    // A forward copy suits the overlap because the target starts ahead of the source. With 5
    // splits and bound at 2, the last 3 move to the front and the count becomes 3.
    std::copy(list->vSplits.data + bound, list->vSplits.data + list->vSplits.count,
              list->vSplits.data);
    list->vSplits.count -= bound;
  }
  if (named == nullptr) {
    list->bValid = list->vSplits.count > 0 ? 1 : 0;
    return 1;
  }
  SLWDisplaySplit& first = list->vSplits.data[0];
  CopyWideText(first.strDispID, named->device.desc.DeviceID,
               std::size(named->device.desc.DeviceID));
  // Taken from the field after the copy, because SplitIdText cuts the text at this length: the old
  // id's length would shorten or misstate the new one.
  first.qDispIDLength = static_cast<int32_t>(FieldView(first.strDispID).size());
  // The display the split now names is this PC's monitor: its interface name, or the one the set
  // recorded when the monitor reports none.
  const SLWDeviceInterfaceName& source =
      named->device.interfaceName.szName[0] != 0 ? named->device.interfaceName : named->pathName;
  // Parse wants a terminated string, which a view into a fixed field does not promise, hence the
  // copy.
  const std::u16string name(NameText(source));
  first.interfaceName.Parse(name.c_str());
  first.iAdapter = named->iOsDisplay;
  list->bValid = 1;
  return 1;
}

int WriteDisplaySplits(const SLWDisplaySplitList& list, Node parent) {
  if (!parent) return 0;
  try {
    for (int32_t i = 0; i < list.vSplits.count; ++i) {
      const SLWDisplaySplit& split = list.vSplits.data[i];
      if (IsUsableDisplaySplit(split) != 1) continue;
      Node element = AppendRecordElement(parent, "DisplaySplit");
      SetRecordAttribute(element, "iAdapter", RecordValue::Int(split.iAdapter));
      if (split.qDispIDLength != 0) {
        SetRecordAttribute(element, "strDispID", RecordValue::Text(SplitIdText(split)));
      }
      if (split.interfaceName.bValid != 0) {
        SetRecordAttribute(element, "interfaceName",
                           RecordValue::Text(NameText(split.interfaceName)));
      }
      // The counts are written unsigned and ReadDisplaySplits casts them back from uint32_t, so
      // both sides have to change together.
      SetRecordAttribute(element, "qHorizontal",
                         RecordValue::UI4(static_cast<uint32_t>(split.qHorizontal)));
      SetRecordAttribute(element, "qVertical",
                         RecordValue::UI4(static_cast<uint32_t>(split.qVertical)));
    }
  } catch (const lwos::xml::DomError&) {
    // Only a DomError becomes -1; another exception passes on to the caller.
    return -1;
  }
  return 1;
}

int ReadDisplaySplits(SLWDisplaySplitList* list, const lwos::xml::Document* document) {
  if (list == nullptr) return 0;
  // The list is emptied ahead of the document check, so a call without a document leaves no old
  // splits behind.
  list->vSplits.count = 0;
  list->bValid = 0;
  if (document == nullptr) return 0;
  const lwos::xml::NodeList nodes =
      document->SelectNodes("/orvane/lumacore/SplitInformation/DisplaySplit");
  // Room for every element at once: growing a few splits at a time copies the list each time.
  try {
    // The size is tested against INT32_MAX before the cast, since splits are counted and indexed
    // as int32_t.
    if (nodes.size() > list->vSplits.capacity &&
        (nodes.size() > INT32_MAX ||
         list->vSplits.Reserve(static_cast<uint32_t>(nodes.size()), false) != 1)) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (const Node& node : nodes) {
    // Built anew for each element, so an attribute that is missing or does not convert leaves the
    // reset value and not the previous element's. For iAdapter that value is -1.
    SLWDisplaySplit split;
    ReadRecordAttribute(node, "iAdapter", &split.iAdapter);
    // The length word is set only for text that was taken; an id too long for the field leaves it
    // at its reset value.
    if (ReadRecordTextField(node, "strDispID", split.strDispID) == RecordTextResult::kTaken) {
      split.qDispIDLength = static_cast<int32_t>(FieldView(split.strDispID).size());
    }
    if (const std::optional<std::u16string> name = ReadRecordText(node, "interfaceName")) {
      split.interfaceName.Parse(name->c_str());
    }
    uint32_t count = 0;
    if (ReadRecordAttribute(node, "qHorizontal", &count)) {
      split.qHorizontal = static_cast<int32_t>(count);
    }
    count = 0;
    if (ReadRecordAttribute(node, "qVertical", &count))
      split.qVertical = static_cast<int32_t>(count);
    // Comes after all attributes are read because usability hangs on several of them together: the
    // part counts, the index and, when GlobalUseStringID allows it, the id.
    if (IsUsableDisplaySplit(split) != 1) continue;
    // Memory that runs out leaves the splits read so far and reports the list as not read.
    if (list->vSplits.PushBack(split) != 1) {
      list->bValid = list->vSplits.count > 0 ? 1 : 0;
      return 0;
    }
  }
  list->bValid = list->vSplits.count > 0 ? 1 : 0;
  return 1;
}

int WriteDisplayAdapterDefs(Node parent, const DisplayAdapterList* adapters) {
  if (!parent || adapters == nullptr) return 0;
  try {
    for (const SLWOutDevice* adapter = adapters->head; adapter != nullptr;
         adapter = adapter->next) {
      // Without a monitor record there are no rectangles to write, so the adapter gets no element
      // even if a monitor entry is present.
      if (adapter->pMonitor == nullptr) continue;
      const OSDisplayDevice* present = nullptr;
      for (int32_t i = 0; i < adapter->monitorDevices.count && present == nullptr; ++i) {
        if (adapter->monitorDevices.data[i].iState != 0) present = &adapter->monitorDevices.data[i];
      }
      if (present == nullptr) continue;
      Node element = AppendRecordElement(parent, "DisplayAdapterDef");
      SetRecordAttribute(element, "strDispID",
                         RecordValue::Text(FieldView(present->desc.DeviceID)));
      if (present->interfaceName.bValid != 0) {
        SetRecordAttribute(element, "interfaceName",
                           RecordValue::Text(NameText(present->interfaceName)));
      }
      // The records hold edges (left, top, right, bottom) while the element holds position and
      // size. Edges -1920, 0, 0, 1080 become x -1920, y 0, width 1920, height 1080, the form
      // ReadDisplayAdapterDefs expects.
      const auto rectangle = [&element](const char* x, const char* y, const char* w, const char* h,
                                        const int32_t(&r)[4]) {
        SetRecordAttribute(element, x, RecordValue::I4(r[0]));
        SetRecordAttribute(element, y, RecordValue::I4(r[1]));
        // The difference is formed in 64 bits because two int32_t edges of opposite sign can lie
        // further apart than int32_t reaches.
        SetRecordAttribute(element, w, RecordValue::I4(static_cast<int32_t>(int64_t{r[2]} - r[0])));
        SetRecordAttribute(element, h, RecordValue::I4(static_cast<int32_t>(int64_t{r[3]} - r[1])));
      };
      rectangle("monX", "monY", "monW", "monH", adapter->pMonitor->monitor.rcMonitor);
      rectangle("wrkX", "wrkY", "wrkW", "wrkH", adapter->pMonitor->monitor.rcWork);
    }
  } catch (const lwos::xml::DomError&) {
    return -1;
  }
  return 1;
}

const SLWOutDevice* FindAdapterByInterfaceName(const DisplayAdapterList* adapters,
                                               const char16_t* name, int32_t* entry) {
  return FindAdapter(adapters, name, entry, true);
}

const SLWOutDevice* FindAdapterByMonitorId(const DisplayAdapterList* adapters, const char16_t* name,
                                           int32_t* entry) {
  return FindAdapter(adapters, name, entry, false);
}

}  // namespace lw
