// The wizard's command block of the manual multi-projector adjustment applied to a state of two
// displays: the first 20 bytes are the init block (the command words), the rest the work buffer
// (grid blocks one after the other, or the operation's words). An odd size asks for rectangle
// mode.
#include <cstring>

#include "core/imaging/records/session_calib_records.h"
#include "core/steps/manual/manual_mp_commands.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace LWRunTimeEnvironement;
  if (size < sizeof(SLWManualMPCommand)) return 0;
  lw::SLWManualMPState state;
  state.bValid = 1;
  state.bRectMode = (size & 1) != 0 ? 1 : 0;
  lw::SLWWarpGrid::InitRegular(&state.grid, 1.0f, lw::kGridTopoRegular, 0, 3, 3);
  for (int i = 0; i < 2; ++i) {
    auto* grid = new lw::SLWWarpGrid;
    lw::SLWWarpGrid::InitRegular(grid, 1.0f, lw::kGridTopoRegular, 0, i + 2, 3);
    state.contentGrids.PushBack(grid);
    state.contentChanged.push_back(0);
  }
  lw::SLWUMA_GUICtrlData block;
  if (lw::CreateGUICtrlInitBuffer(&block, kCtrlManualMPCommand, data, sizeof(SLWManualMPCommand)) !=
      1) {
    return 0;
  }
  if (size > sizeof(SLWManualMPCommand)) {
    lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(size - sizeof(SLWManualMPCommand)),
                                data + sizeof(SLWManualMPCommand));
  }
  SLWManualMPCommandEffect effect;
  ApplyManualMPCommand(&state, block, &effect);
  block.Free();
  return 0;
}
