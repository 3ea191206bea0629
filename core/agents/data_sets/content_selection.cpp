/*
 * Sets up, empties and copies content selections. Only InitContentSelection touches the next and
 * previous links; resetting, clearing and copying leave them alone, so a linked selection keeps
 * its place in its list.
 */
#include "core/agents/data_sets/content_selection.h"

#include <new>

namespace LWRunTimeEnvironement {

SLWContentSelection::SLWContentSelection() {
  InitContentSelection(this);
}

bool SLWContentSelection::CopyFrom(const SLWContentSelection& source) {
  return CopyContentSelection(&source, this) == 1;
}

int InitContentSelection(SLWContentSelection* selection) {
  if (selection == nullptr) return 0;
  selection->operation = kContentNoOperation;
  selection->idContent = -1;
  selection->pAgent = nullptr;
  selection->next = nullptr;
  selection->previous = nullptr;
  try {
    return selection->vIds.Init() == 1 ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void ResetContentSelection(SLWContentSelection* selection) {
  if (selection == nullptr) return;
  selection->operation = kContentNoOperation;
  selection->idContent = -1;
  selection->pAgent = nullptr;
  // Only the count drops, so the id array stays in place for the next use.
  selection->vIds.count = 0;
}

void ClearContentSelection(SLWContentSelection* selection) {
  if (selection == nullptr) return;
  selection->vIds.Reserve(0, false);
  ResetContentSelection(selection);
}

void FreeContentSelection(SLWContentSelection* selection) {
  if (selection == nullptr) return;
  // The other fields keep their values, unlike in ClearContentSelection.
  selection->vIds.Reserve(0, false);
}

int CopyContentSelection(const SLWContentSelection* source, SLWContentSelection* target) {
  if (target == nullptr) return 0;
  if (source == nullptr) {
    ResetContentSelection(target);
    return 1;
  }
  if (source == target) return 1;
  int copied;
  try {
    // The ids go first because only this step can fail. On failure the target is emptied, so it
    // never pairs old ids with new fields.
    copied = target->vIds.Assign(source->vIds);
  } catch (const std::bad_alloc&) {
    copied = 0;
  }
  if (copied != 1) {
    ClearContentSelection(target);
    return 0;
  }
  target->operation = source->operation;
  target->idContent = source->idContent;
  target->pAgent = source->pAgent;
  return 1;
}

int AssignContentSelection(const SLWContentSelection& source, SLWContentSelection* target) {
  return CopyContentSelection(&source, target);
}

}  // namespace LWRunTimeEnvironement
