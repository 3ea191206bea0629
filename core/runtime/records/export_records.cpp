/*
 * Sets export definitions and tasks to their defaults, marks and recognises runs started by an
 * agent, and checks that a transfer task has the targets its kind needs. The agent's id is kept in
 * the definition's content-space reference, so resetting the definition loses it.
 */
#include "core/runtime/records/export_records.h"

#include <cstring>

namespace lw {

void InitContentSpaceRef(SLWContentSpaceRef* ref) {
  if (ref == nullptr) return;
  ref->tRefKind = 0;
  ref->iRefVersion = 4;
  std::memset(ref->szName, 0, sizeof(ref->szName));
  ref->iIndex = -1;
}

void InitExportOpDef(SLWExportOpDef* def) {
  if (def == nullptr) return;
  std::memset(def, 0, sizeof(*def));
  // Must follow the memset, which would wipe version 4 and index -1.
  InitContentSpaceRef(&def->cntSpaceRef);
  def->qGridDimX = kExportDefaultGridDim;
  def->qGridDimY = kExportDefaultGridDim;
}

void MarkUnattendedRun(SLWExportOpDef* def, int32_t requester) {
  if (def == nullptr) return;
  // The other flags stay, but the reference is replaced, so a content space named earlier is lost.
  def->fCommonParam |= kExportUnattendedRun;
  InitContentSpaceRef(&def->cntSpaceRef);
  def->cntSpaceRef.tRefKind = 1;
  def->cntSpaceRef.iIndex = requester;
}

int32_t UnattendedRequester(const SLWExportOpDef& def) {
  // Flag and reference kind are both required, since an id of 0 is a valid answer and cannot
  // itself mean none.
  if ((def.fCommonParam & kExportUnattendedRun) == 0 || def.cntSpaceRef.tRefKind == 0) return -1;
  return def.cntSpaceRef.iIndex >= 0 ? def.cntSpaceRef.iIndex : -1;
}

SLWExportTask::SLWExportTask() {
  InitContentSpaceRef(&def.cntSpaceRef);
  Reset();
  std::memset(szText, 0, sizeof(szText));
  std::memset(szName, 0, sizeof(szName));
}

void SLWExportTask::Reset() {
  InitExportOpDef(&def);
}

int SLWExportTransferTask::IsValid(const SLWExportTransferTask* task) {
  if (task == nullptr || task->iCategory != kExportTransferCategory) return 0;
  switch (task->iKind) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 7:
      return task->szDestFileName[0] != 0 ? 1 : 0;
    case 6:
      return task->szDestCore[0] != 0 && task->szDevice[0] != 0 ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace lw
