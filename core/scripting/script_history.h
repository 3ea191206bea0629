#pragma once
// The script history that front ends read as control data (control type 65): an init buffer
// of two int32 (the newest entry's index, -1 when empty, and the number of entries, 0..100) and
// a work buffer of 100 entries of 2368 bytes that form a ring.
#include <cstdint>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/script_progress.h"

namespace lw {

inline constexpr ELWUMA_GUICtrlTyp kCtrlTypeScriptHistory = 65;

// The entry of a record: the first twelve fields at their offsets, all zero for a record that
// is not active.
void WriteScriptHistoryEntry(const SLWSWS_ScriptProgress& record, uint8_t* entry);
// Appends the record as the newest entry, over the oldest once 100 are held. 1; 0 without a
// block or init buffer; -1 for another control type, a work buffer shorter than its count says
// or no memory.
int AppendScriptHistory(SLWUMA_GUICtrlData* block, const SLWSWS_ScriptProgress& record);

}  // namespace lw
