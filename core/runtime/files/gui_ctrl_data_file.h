#pragma once
// One control-data block stored in a file (the control-data file of the save and load exports):
// little-endian, no header, no padding:
//   0       4  type, signed, 1..66
//   4       4  init size n, unsigned
//   8       4  work size m, unsigned
//   12      n  init buffer
//   12 + n  m  work buffer
// The sizes are stored as the block holds them; they are not held against the type table.
#include <cstdint>

#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

inline constexpr uint32_t kCtrlDataFileHeaderSize = 12;

// Writes the block to path. 0 (nothing written) for a null block, a type outside 1..66, a
// nonzero size without its buffer, a block with neither buffer, or an empty path; -1 when the
// file cannot be written. The file is replaced only once the new one is complete: the bytes go
// to a temporary file in the same folder that is flushed to disk and renamed over path, so a
// failed write leaves the old file as it was.
int SaveGUICtrlData(const char* path, const SLWUMA_GUICtrlData* block);

// Reads a control-data file into the block. 0 for an empty path or a null block (block
// unchanged). Otherwise the block is freed and emptied first; -1 when the file does not open,
// is shorter than its header, names a type outside 1..66, or announces sizes its remaining bytes
// do not hold (checked before anything is allocated for them): the block is then empty. 1 done.
// Bytes after the work buffer are ignored.
int LoadGUICtrlData(SLWUMA_GUICtrlData* block, const char* path);

}  // namespace lw
