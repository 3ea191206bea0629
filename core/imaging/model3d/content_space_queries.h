#pragma once
// Queries on content spaces and their summary entries for the front end (control type 56):
// which spaces are complete, which can be rendered, and the lookup by name.
#include <cstdint>

#include "core/imaging/model3d/content_space.h"
#include "core/runtime/records/content_space_info.h"

namespace lw {

// The position of the first content space named exactly name: 1. Index -1 and 0 for an empty
// or missing name, a missing list or no match.
int FindContentSpaceIndex(int32_t* index, const SLWContentSpaceList* list, const char* name);

// Width and height above 0, kind 1 or 2 and a name: 1; else 0 (also for null).
int IsValidContentSpace(const SLWContentSpace* space);
// The pose list is not empty and its first pose is valid (SLWPoseRecord::IsValid).
int HasValidFirstPose(const SLWContentSpace* space);
// A valid space of kind 1 whose mesh has parts and vertices and whose own model pose is valid:
// what the render operations need.
int IsUsableContentSpace(const SLWContentSpace* space);

// Fills the summary entry of a valid content space (1); for any other space the entry is
// zeroed (0). 0 without an entry.
int MakeContentSpaceEntry(SLWContentSpaceEntry* entry, const SLWContentSpace* space);

// The summary entries of the spaces of kind 1 (ContentSpacesToEntries) or of every space
// (AllContentSpacesToEntries), in list order; spaces that are not valid are left out. 1 with
// error 0 when an entry was made; 0 with error 81 when none was; -1 with error 43 when the array
// cannot grow. The array is emptied first.
int ContentSpacesToEntries(const SLWContentSpaceList* list, SLWArray<SLWContentSpaceEntry>* entries,
                           int* err);
int AllContentSpacesToEntries(const SLWContentSpaceList* list,
                              SLWArray<SLWContentSpaceEntry>* entries, int* err);

}  // namespace lw
