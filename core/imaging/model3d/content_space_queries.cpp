/*
 * Answers questions about content spaces without changing them, and condenses them into summary
 * entries. IsValidContentSpace is the base: the usability test and the entry builder ask it first,
 * and the list conversions leave out a space that the builder refuses. FindContentSpaceIndex
 * compares names alone, so it also finds a space that is not valid.
 */
#include "core/imaging/model3d/content_space_queries.h"

#include <cstring>

#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/fixed_text.h"

namespace lw {

int FindContentSpaceIndex(int32_t* index, const SLWContentSpaceList* list, const char* name) {
  // Written before the arguments are checked, so a caller that ignores the return value reads -1
  // and not an old position.
  if (index != nullptr) *index = -1;
  if (list == nullptr || name == nullptr || name[0] == 0) return 0;
  int32_t position = 0;
  for (const SLWContentSpaceNode* n = list->spaces.head; n != nullptr; n = n->next, ++position) {
    if (FixedTextEquals(n->space.header.name, name)) {
      if (index != nullptr) *index = position;
      return 1;
    }
  }
  return 0;
}

int IsValidContentSpace(const SLWContentSpace* space) {
  if (space == nullptr) return 0;
  const SLWContentSpaceHeader& h = space->header;
  return h.width > 0 && h.height > 0 &&
                 (h.kind == kContentSpaceTexture || h.kind == kContentSpacePose) && h.name[0] != 0
             ? 1
             : 0;
}

int HasValidFirstPose(const SLWContentSpace* space) {
  if (space == nullptr || space->poses.count <= 0 || space->poses.data == nullptr) return 0;
  return SLWPoseRecord::IsValid(&space->poses.data[0]);
}

int IsUsableContentSpace(const SLWContentSpace* space) {
  // The order matters: IsValidContentSpace gives 0 for null, so the header is read only for a
  // space that exists.
  if (IsValidContentSpace(space) == 0 || space->header.kind != kContentSpaceTexture) return 0;
  if (!space->mesh.HasGeometry()) return 0;
  return SLWPoseRecord::IsValid(&space->header.modelPose);
}

int MakeContentSpaceEntry(SLWContentSpaceEntry* entry, const SLWContentSpace* space) {
  if (entry == nullptr) return 0;
  // Clearing comes before the validity check, so a refused space leaves no data of an earlier one
  // in the entry.
  std::memset(static_cast<void*>(entry), 0, sizeof(*entry));
  if (IsValidContentSpace(space) == 0) return 0;
  const SLWContentSpaceHeader& h = space->header;
  entry->width = h.width;
  entry->height = h.height;
  entry->kind = h.kind;
  CopyFixedField(entry->name, h.name);
  entry->bHasModelText = space->model.name[0] != 0 ? 1 : 0;
  entry->bHasValidFirstPose = HasValidFirstPose(space);
  CopyFixedField(entry->modelText, space->model.name);
  const float rect[4] = {h.defaultModelLeft, h.defaultModelTop, h.defaultModelRight,
                         h.defaultModelBottom};
  // The rectangle is copied as bytes, so a field of another size has to stop the build.
  static_assert(sizeof(entry->defaultModelRect) == sizeof(rect));
  std::memcpy(entry->defaultModelRect, rect, sizeof(rect));
  return 1;
}

namespace {

int SpacesToEntries(const SLWContentSpaceList* list, SLWArray<SLWContentSpaceEntry>* entries,
                    int* err, bool texturesOnly) {
  if (entries == nullptr) {
    SetError(err, kErrBadRequest);
    return 0;
  }
  // Only the count is reset; the capacity stays, and a later call with a list no longer than it
  // skips Reserve.
  entries->count = 0;
  const int32_t total = list != nullptr ? list->spaces.count : 0;
  // The length of the list is an upper bound, since spaces may be skipped below.
  if (total > 0 && static_cast<int64_t>(entries->capacity) < total &&
      entries->Reserve(static_cast<uint32_t>(total), false) != 1) {
    SetError(err, kErrArrayGrowFailed);
    return -1;
  }
  if (list != nullptr) {
    for (const SLWContentSpaceNode* n = list->spaces.head; n != nullptr; n = n->next) {
      if (texturesOnly && n->space.header.kind != kContentSpaceTexture) continue;
      SLWContentSpaceEntry entry;
      if (MakeContentSpaceEntry(&entry, &n->space) != 1) continue;
      if (entries->PushBack(entry) != 1) {
        SetError(err, kErrArrayGrowFailed);
        return -1;
      }
    }
  }
  // Reached with no entries for a null list, an empty list and a list whose spaces were all
  // skipped.
  if (entries->count == 0) {
    SetError(err, kErrEmptyFile);
    return 0;
  }
  SetError(err, kErrNone);
  return 1;
}

}  // namespace

int ContentSpacesToEntries(const SLWContentSpaceList* list, SLWArray<SLWContentSpaceEntry>* entries,
                           int* err) {
  return SpacesToEntries(list, entries, err, true);
}

int AllContentSpacesToEntries(const SLWContentSpaceList* list,
                              SLWArray<SLWContentSpaceEntry>* entries, int* err) {
  return SpacesToEntries(list, entries, err, false);
}

}  // namespace lw
