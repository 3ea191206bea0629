#pragma once
// The presentation start parameters of a calibration set: one `PresentStartParam` element per
// pipe under the set's `lumacore` element, each with one `ResourceParam` child per resource.
// Pipes are written whatever their use; the reader also takes a pipe whose resources lie in a
// `data` block of 1056-byte entries (no writer of this system produces that form).
#include "core/runtime/files/bin_section_map.h"
#include "core/runtime/records/resource_param.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Writes one `ResourceParam` element: the entry's identity always, each parameter group only
// when it is both set and available. Index is the entry's position in its pipe.
void WritePresentResource(const SLWPresentResource& entry, uint32_t index, lwos::xml::Node element);
// Reads one `ResourceParam` element into an entry that holds the new-entry values: the groups
// named by fParamSet and fParamAvailable, the capture-card block's apply flags, the content
// cache's minimum of two frames, and what a capture card offers.
void ReadPresentResource(const lwos::xml::Node& element, SLWPresentResource* entry);

// Appends one `PresentStartParam` element per pipe of the list to parent. 1 (also for an empty
// list); 0 for no list, an empty parent or one without owner document (nothing written); -1
// when an element cannot be made (what was written stays).
int WritePresentStartParams(const SLWPresentStartParamList* list, lwos::xml::Node parent);
// Empties the list (first word 0) and reads every "/orvane/lumacore/PresentStartParam" of
// node's document in document order. A pipe whose resources cannot be read (a count without
// `ResourceParam` children or `data` block, a `data` block of size 0) is dropped; a block that
// is missing, of the wrong size or does not inflate leaves the pipe without resources. 1; 0 for
// an empty node (the list untouched).
int ReadPresentStartParams(SLWPresentStartParamList* list, const lwos::xml::Node& node,
                           BinSectionMap* blocks);

}  // namespace lw
