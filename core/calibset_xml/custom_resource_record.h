#pragma once
// The custom resources of a calibration set: one `CostumResourceParam` element per entry of the
// list under the set's `lumacore` element, with the entry's capture-device information as an
// `ImageDeviceModeDefinition` child when it carries one.
#include "core/agents/data_sets/custom_resource_list.h"
#include "core/runtime/files/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// One element per entry in array order, none skipped. 1 (also for an empty list); 0 for no list
// or an empty parent; -1 when an element cannot be made or a capture-device writer fails.
int AppendCostumResourceParams(const LWRunTimeEnvironement::SLWCustomResourceList* list,
                               lwos::xml::Node parent);
// Empties the list and reads every "/orvane/lumacore/CostumResourceParam" of the document in
// document order into reset entries; blocks gives the capture devices' format blocks. The
// changed word says whether an entry was read. 1; 0 for an empty document node or no list; -1
// when a capture-device reader fails or memory runs out.
int ReadCostumResourceParams(const lwos::xml::Node& document,
                             LWRunTimeEnvironement::SLWCustomResourceList* list,
                             BinSectionMap* blocks);

}  // namespace lw
