/*
 * Puts request, render-target and resource records into their empty state, in which -1 marks an id
 * or index that names nothing. Constructors and array element initialisers both end in these
 * resets, so a slot added to an array starts like a fresh record. The remaining functions depend
 * on their arguments alone, except the options copy, which reads the process-wide record at the
 * time of the call.
 */
#include "core/runtime/records/export_render_records.h"

#include <cstring>

namespace lw {

void SLWExportRequestEntry::Reset() {
  id = -1;
  secondId = -1;
  std::memset(words0, 0, sizeof(words0));
  task.Reset();
  word1 = 0;
  index0 = -1;
  std::memset(words2, 0, sizeof(words2));
  index1 = -1;
}

void SLWDirectRenderTarget::Reset() {
  // The clear has to come first, or it would wipe the -1 values.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  displayAgentId = -1;
  relayDataSetId = -1;
  displayIndex = -1;
  compoundId = -1;
}

void SLWResourceRef::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  id = -1;
  iDisplayNameWord = -1;
  iNameWord = -1;
}

int ExportTaskProcessKind(int32_t transferKind, int32_t* processKind) {
  // 39 doubles as the mark for no process kind and decides the result below.
  int32_t kind = 39;
  switch (transferKind) {
    case 1:
      kind = 24;
      break;
    case 2:
      kind = 27;
      break;
    case 3:
      kind = 33;
      break;
    default:
      break;
  }
  if (processKind != nullptr) *processKind = kind;
  return kind != 39 ? 1 : 0;
}

SLWMethDesc* InitDeviceUsageParams(SLWMethDesc* block, int32_t kind) {
  if (block == nullptr) return nullptr;
  block->tCorrColor = kind;
  block->tCorrAmb = 4;
  block->tCamSpaceConvert = 0;
  block->fExtCorrColor = 0;
  block->qImgToB = 3;
  block->brightDlt = 0.1f;
  block->minCamCtrlDiff = 10;
  block->fCamColorCut = 2.0f;
  block->fCamKell = 1.1f;
  block->fPrjKell = 1.6f;
  block->bExtCamOptions = 1;
  return block;
}

SLWModel3DOptions* CopyModel3DOptions(SLWModel3DOptions* record) {
  if (record != nullptr) *record = GlobalModel3DOptions;
  return record;
}

}  // namespace lw
