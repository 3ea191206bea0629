// Exports that make, copy, free, save and load control-data blocks.
#include "core/api/exports/ctrl_data_exports.h"

#include "core/api/startup/export_guard.h"
#include "core/runtime/files/gui_ctrl_data_file.h"

// Forwards control-data calls from the library's boundary to the runtime functions that do the
// work. Each call runs inside GuardExport, and those that return something also give it a failure
// value. Blocks arrive by reference and go on as pointers, and the runtime's own result codes pass
// back unchanged. Nothing is stored between calls.
LW_API int32_t LWCreateInitBuffer(lw::SLWUMA_GUICtrlData& block, lw::ELWUMA_GUICtrlTyp type,
                                  const void* source, uint32_t length) {
  return lw::GuardExport(nullptr, int32_t{-1}, [&]() -> int32_t {
    return lw::CreateGUICtrlInitBuffer(&block, type, source, length);
  });
}

LW_API int32_t LWCreateWorkBuffer(lw::SLWUMA_GUICtrlData& block, uint32_t size,
                                  const void* source) {
  return lw::GuardExport(nullptr, int32_t{-1}, [&]() -> int32_t {
    return lw::CreateGUICtrlWorkBuffer(&block, size, source);
  });
}

LW_API void LWDestroyWorkBuffer(lw::SLWUMA_GUICtrlData& block) {
  lw::GuardExport([&] { lw::DestroyGUICtrlWorkBuffer(&block); });
}

LW_API int32_t LWCopyData(lw::SLWUMA_GUICtrlData& target, const lw::SLWUMA_GUICtrlData& source) {
  // Exhausted memory comes back as 0 from the assignment itself, not as the -1 given to the guard,
  // which differs from the create exports.
  return lw::GuardExport(nullptr, int32_t{-1},
                         [&]() -> int32_t { return lw::AssignGUICtrlData(&target, &source); });
}

LW_API void LWDestroy(lw::SLWUMA_GUICtrlData& block) {
  lw::GuardExport([&] { lw::FreeGUICtrlData(&block); });
}

LW_API void* LWAllocMem(uint32_t size) {
  // The cast makes the failure value a void*, the type the lambda returns; a bare nullptr has a
  // type of its own.
  return lw::GuardExport(nullptr, static_cast<void*>(nullptr),
                         [&]() -> void* { return lw::AllocCtrlDataBuffer(size); });
}

LW_API void LWFreeMem(void* buffer) {
  lw::GuardExport([&] { lw::FreeCtrlDataBuffer(buffer); });
}

LW_API int32_t LWSaveData(const char* path, const lw::SLWUMA_GUICtrlData& block) {
  return lw::GuardExport(nullptr, int32_t{-1},
                         [&]() -> int32_t { return lw::SaveGUICtrlData(path, &block); });
}

LW_API int32_t LWLoadData(lw::SLWUMA_GUICtrlData& block, const char* path) {
  return lw::GuardExport(nullptr, int32_t{-1},
                         [&]() -> int32_t { return lw::LoadGUICtrlData(&block, path); });
}
