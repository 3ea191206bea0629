/*
 * Carries a session start record to the front end and takes the chosen options back. The forward
 * call checks the block before it frees or writes anything, and sends a requested mask of 0. The
 * reverse call acts on a request bit only if the permitted mask in the same block has it too.
 */
#include "core/agents/session_start_ctrl_data.h"

#include "core/runtime/records/gui_converters.h"

namespace lw {

int SessionStartToCtrlData(SLWUMA_GUICtrlData* block, const SLWSessionStart* record) {
  const int check = CheckConverterBlock(block, 37);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  if (block->initSize < sizeof(SLWUMA_SessionStartInit)) return -1;
  DestroyGUICtrlWorkBuffer(block);
  WriteCtrlInit(block, SLWUMA_SessionStartInit{record->ownerId, record->processKind,
                                               record->tOrigin, 0, record->permittedOptions,
                                               record->fOptions, record->bAccepted});
  return 1;
}

int CtrlDataToSessionStart(const SLWUMA_GUICtrlData* block, int32_t* accepted,
                           SLWSessionStart* target) {
  SLWUMA_SessionStartInit init;
  if (CheckConverterBlock(block, 37) != 1 || target == nullptr || !ReadCtrlInit(*block, &init)) {
    if (accepted != nullptr) *accepted = 0;
    return -1;
  }
  int32_t flag = 1;
  const int32_t granted = init.requestedMask & init.permittedMask;
  bool changed = false;
  // Compared after masking to 5 bits: 0x2A counts as 0x0A, so bits above the fifth never reach the
  // record.
  if ((granted & 0x1) != 0 && (init.fOptions & 0x1F) != target->fOptions) {
    target->fOptions = init.fOptions & 0x1F;
    changed = true;
  }
  if ((granted & 0x2) != 0) flag = 0;
  if (!changed) flag = 0;
  if (accepted != nullptr) *accepted = flag;
  return changed ? 1 : 0;
}

}  // namespace lw
