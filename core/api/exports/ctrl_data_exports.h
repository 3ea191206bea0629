#pragma once
// Exports that make, copy, free, save and load control-data blocks, and the library's buffer
// allocator. None needs the core started or takes the front-end lock: they work before LWInit
// and after LWTerminate. A block's buffers come from the library's allocator and go back
// through these exports only.
#include <cstdint>

#include "core/api/lw_api.h"
#include "core/runtime/base/gui_ctrl_data.h"

// Gives the block an init buffer of the type's fixed size, filled from source (at most length
// bytes; zeros without source). 1; 0 for a type outside 1..66 or type 2 (block unchanged); -1
// when memory is exhausted.
LW_API int32_t LWCreateInitBuffer(lw::SLWUMA_GUICtrlData& block, lw::ELWUMA_GUICtrlTyp type,
                                  const void* source, uint32_t length);
// Makes the work buffer at least size bytes (a larger one is kept with its size), copying size
// bytes from source when given. 1 (also for size 0, which changes nothing); -1 when memory is
// exhausted.
LW_API int32_t LWCreateWorkBuffer(lw::SLWUMA_GUICtrlData& block, uint32_t size, const void* source);
// Frees the work buffer, work size 0; type and init buffer stay.
LW_API void LWDestroyWorkBuffer(lw::SLWUMA_GUICtrlData& block);
// Deep copy of source into target. 1; 0 when memory runs out.
LW_API int32_t LWCopyData(lw::SLWUMA_GUICtrlData& target, const lw::SLWUMA_GUICtrlData& source);
// Frees both buffers and zeroes every field.
LW_API void LWDestroy(lw::SLWUMA_GUICtrlData& block);
// size bytes from the library's allocator (a buffer a caller may put into a block); null when
// memory is exhausted or for size 0.
LW_API void* LWAllocMem(uint32_t size);
// Releases a buffer from LWAllocMem; null does nothing.
LW_API void LWFreeMem(void* buffer);
// Stores the block in a control-data file. 1; 0 refused (bad type, a size without its buffer,
// no buffer at all, empty path); -1 file error (an existing file is then left as it was).
LW_API int32_t LWSaveData(const char* path, const lw::SLWUMA_GUICtrlData& block);
// Reads a control-data file into the block. 1; 0 empty path (block unchanged); -1 error (the
// block is empty).
LW_API int32_t LWLoadData(lw::SLWUMA_GUICtrlData& block, const char* path);
