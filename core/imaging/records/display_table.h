#pragma once
// The display table of a super compound (its Map3DBmp): an image of pixel format 35 whose first
// plane holds a 4-byte head and then columns x rows entries of 596 bytes, one per display, each
// naming the core that drives it and that core's calibration set.
#include <cstddef>
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/records/net_ctrl_records.h"

namespace lw {

// The 596-byte entry of a super compound's display table behind its row's reserved word: the
// calibration-set path and name of the core that drives the row's displays, and the display
// compounds of that core that the super compound takes in.
inline constexpr size_t kDisplayTableEntrySize = 596;
inline constexpr size_t kDisplayTableHead = 4;
inline constexpr int32_t kDisplayTableMaxReferences = 32;
struct SLWDisplayTableEntry {
  char szCalibSet[260];
  char szCore[kRemoteCoreNameLength];
  // The number of compound references; a row without any is not in use.
  int32_t bUsed;
  // {compound id, -1} per reference.
  int32_t references[kDisplayTableMaxReferences][2];
};
// The row's references that its table holds: its count within 0..32.
int32_t DisplayTableReferenceCount(const SLWDisplayTableEntry& entry);
// Entry i of the table's first plane when the table's sizes hold it (columns x rows rows of
// 596 bytes, each entry read behind its row's reserved head word); 1 and *entry, else 0.
int ReadDisplayTableEntry(const SLWImage* table, int32_t i, SLWDisplayTableEntry* entry);
// The number of entries the table announces, -1 when its layout does not hold them.
int32_t DisplayTableEntryCount(const SLWImage* table);

}  // namespace lw
