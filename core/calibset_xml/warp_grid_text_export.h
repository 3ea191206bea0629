#pragma once
// Two operations on the warp grid a front end edits as a control-data block of type 7: its
// export as a plain text file of pixel coordinates for other tools, and its reset to a fresh or
// resampled grid from a grid settings record.
#include <cstdint>

namespace lw {

struct SLWUMA_GUICtrlData;

// The front end's export request.
struct SLWWarpGridTextExportParam {
  uint32_t mode;  // must be 0
  int32_t width;  // target size in pixels; below 1 counts as 1
  int32_t height;
  int32_t rows;  // a regular grid is resampled to these when at least 2
  int32_t columns;
  char path[260];
  SLWUMA_GUICtrlData* block;  // the type-7 edit block
};

// Writes the block's grid (resampled as asked) as eleven header numbers and one "x\ty" line
// per point, whole or not at all. The block is left as it was. 1 written; 0 for a missing
// record, path or block, mode not 0, or a block that is not a type-7 block with its buffers;
// -1 when the grid cannot be built or resampled or the file not written.
int ExportWarpGridText(const SLWWarpGridTextExportParam* param);

// A four-point or five-point grid stays; a regular grid is resampled to the settings'
// rows and columns; anything else (or a failed resampling) becomes a new grid from the
// settings (a 260-byte type-7 init block). 1; 0 for a null pointer; -1 on failure.
int ResetWarpGridCtrlData(SLWUMA_GUICtrlData* block, const void* settings);

}  // namespace lw
