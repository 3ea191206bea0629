#pragma once
// The summary of the custom content spaces that the front end gets (control type 56): one
// fixed-size entry per content space, stored as the front end reads it.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"

namespace lw {

struct SLWContentSpaceEntry {
  int32_t width;
  int32_t height;
  int32_t kind;  // 1 or 2
  char name[72];
  int32_t bHasModelText;
  int32_t bHasValidFirstPose;
  char modelText[260];
  int64_t defaultModelRect[2];  // the content space's default model rectangle, two 8-byte values
};
static_assert(sizeof(SLWContentSpaceEntry) == 368);
static_assert(offsetof(SLWContentSpaceEntry, modelText) == 92);
static_assert(offsetof(SLWContentSpaceEntry, defaultModelRect) == 352);
// The earlier name, kept for the code that still uses it.
using SLWContentSpaceInfo = SLWContentSpaceEntry;

struct SLWContentSpaceInfoList {
  int32_t iWord0 = 0;  // count or changed flag; 0 when built
  int32_t iWord1 = 4;
  SLWArray<SLWContentSpaceEntry> entries;

  SLWContentSpaceInfoList() { entries.Init(); }
  SLWContentSpaceInfoList(const SLWContentSpaceInfoList&) = delete;
  SLWContentSpaceInfoList& operator=(const SLWContentSpaceInfoList&) = delete;

  // Copies the first word and the entries. 1; 0 for another element size or exhausted memory
  // (the first word is then not taken).
  int Assign(const SLWContentSpaceInfoList& other);
};

// Frees the entries and sets the first word 0.
void FreeContentSpaceList(SLWContentSpaceInfoList* list);
// Frees the entries only.
void FreeContentSpaceEntries(SLWContentSpaceInfoList* list);

}  // namespace lw
