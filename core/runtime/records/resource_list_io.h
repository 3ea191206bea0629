#pragma once
// The binary form of a presentation start list, the same bytes in memory and in a file: the
// count of used pipes, then per used pipe its 660-byte fixed part, its entry count n and n
// entries of 1056 bytes. Presenters and the network calibration exchange lists in this form,
// and calibration-content files carry it as their resource-list section.
#include <cstdint>
#include <cstdio>

#include "core/runtime/records/resource_param.h"

namespace lw {

// Bytes of the form: 4 + the sum over used pipes of 664 + 1056 x entry count.
uint64_t GetResourceListSize(const SLWPresentStartList* list);

// Writes the form at *cursor, refreshing each used pipe's entries-size word first. 1; 0 for a
// null list or a cursor that is null or not below end; -1 as soon as the next field would pass
// end (the cursor stays behind the last complete field).
int WriteResourceList(SLWPresentStartList* list, uint8_t** cursor, const uint8_t* end);
// Empties the list (first word 0) and reads the form from *cursor, one pipe node at a time. 1;
// 0 for bad arguments; -1 when the input ends early, holds a negative count or memory runs out:
// the pipes read completely stay in the list, the one being read is freed.
int ReadResourceList(SLWPresentStartList* list, const uint8_t** cursor, const uint8_t* end);

// The same form written to and read from an open file. 1; 0 without list or file; -1 for a
// failed or short write or read.
int WriteResourceListFile(SLWPresentStartList* list, FILE* file);
int ReadResourceListFile(SLWPresentStartList* list, FILE* file);

}  // namespace lw
