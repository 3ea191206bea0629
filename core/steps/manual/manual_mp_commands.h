#pragma once
// The wizard's commands of the manual multi-projector adjustment (control type 26, member 1 of
// the adjust interaction): a display's content grid or the common grid replaced by grids the
// wizard sends, all of them at once, a grid rebuilt, reduced to its corners or its interpolation
// switched off; the blending and a new background, which the step itself carries out.
#include <cstdint>
#include <vector>

#include "core/imaging/records/session_calib_records.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace LWRunTimeEnvironement {

inline constexpr lw::ELWUMA_GUICtrlTyp kCtrlManualMPCommand = 26;

// The init buffer of a command block: the command 1..6, the display's index, the count of grids
// (command 3), a picture's width and height (command 5).
struct SLWManualMPCommand {
  int32_t command;
  int32_t display;
  int32_t gridCount;
  int32_t width;
  int32_t height;
};
static_assert(sizeof(SLWManualMPCommand) == 20);

enum ManualMPCommandCode : int32_t {
  kCommandContentGrid = 1,
  kCommandCommonGrid = 2,
  kCommandAllGrids = 3,
  kCommandBlend = 4,
  kCommandBackground = 5,
  kCommandGridOperation = 6,
};

// What a command did to the state.
struct SLWManualMPCommandEffect {
  SLWManualMPCommand command{};
  int32_t changedDisplays = 0;  // content grids replaced or edited (their changed flags set)
  int32_t bCommonChanged = 0;   // the common grid replaced (its changed flag set)
  // A grid block that asked for no change of the grid (the conversion's own flag): the wizard
  // already shows it, so the state's readers need not hear of it.
  int32_t bUnchanged = 0;
};

// Applies a command block to the state: commands 1, 2, 3 and 6 change it, 4 and 5 leave it to
// the step (effect->command tells which). 1 applied; 0 refused with the state unchanged (not a
// command block, a command outside 1..6, a display index outside the state, a work buffer that
// does not hold the grids it names, command 2 or the common grid of command 3 in rectangle mode,
// a count of grids below the state's displays, an operation other than 0..2, a rebuild below
// 2 x 2 or with a side beyond 1024, a grid operation on a grid that is not regular or has fewer
// than 4 points, command 5 without a picture size); -1 when a grid could not be built (memory, a
// homography that does not fit): the grids changed so far keep their changed flags.
int ApplyManualMPCommand(lw::SLWManualMPState* state, const lw::SLWUMA_GUICtrlData& block,
                         SLWManualMPCommandEffect* effect);

// The grid's type-7 block (its 260-byte header in that edit mode, then its records) appended to
// a command's work buffer, as the wizard sends it. False (bytes untouched) when the grid's
// block cannot be made.
bool AppendManualMPGridBlock(std::vector<uint8_t>* bytes, const lw::SLWWarpGrid& grid,
                             int32_t editMode);

}  // namespace LWRunTimeEnvironement
