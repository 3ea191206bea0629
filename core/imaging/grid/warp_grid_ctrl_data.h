#pragma once
// The warp grid as a control-data block of type 7: the form in which a front end shows a
// display's grid and hands it back edited, and the camera model's control form inside it.
//
// Init buffer (260 bytes, SLWWarpGridCtrlInit): the six header flags, the view ratio, the edit
// mode, the three kinds, the record count, rows and columns, and the camera model in its
// 192-byte control form. Work buffer: one 48-byte SLWWarpGridCtrlRecord per point, in the grid's
// storage order. The projector ratio does not travel in the block.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/runtime/records/shared_record_helpers.h"

namespace lw {

struct SLWUMA_GUICtrlData;

inline constexpr int32_t kGUICtrlTypeWarpGrid = 7;

// The camera model as the front end's sliders show it: bUseIC, the intrinsic-calibration set-up
// (the GUI's four default range groups, then ICImgW, ICImgH and the nine lens values normalised
// to 0..1 in the model's order), then the 80 polar bytes unchanged.
struct SLWCamModelCtrlForm {
  int32_t bUseIC;
  SLWIntrinsicCalibSetup setup;
  float polar[20];  // ICPolarParam00 .. ICPolarParam33, ICPolarRadius, ICPolarObserver0..2
};
static_assert(sizeof(SLWCamModelCtrlForm) == 192);

// Control form of a camera model: focal lengths / 3, (principal + 1) / 2, (radial + 3) / 6,
// tangential + 0.5, each clamped to 0..1 (a value that is not a number becomes 0). 0 for a null
// model or form, else 1.
int CamModelToCtrlForm(const SLWIntrinsicCamModel* model, SLWCamModelCtrlForm* form);
// The inverse: focal lengths x 3 in 0..3, principal x 2 - 1 in -1..1, radial x 6 - 3 in -3..3,
// tangential - 0.5 in -0.5..0.5 (a value that is not a number becomes the lower bound). 0 for a
// null form or model, else 1.
int CamModelFromCtrlForm(const SLWCamModelCtrlForm* form, SLWIntrinsicCamModel* model);

// The edit modes of a type-7 block.
enum : int32_t {
  kWarpGridEditPositions = 0,  // positions and tangents from the records
  kWarpGridEditTextures = 1,   // texture coordinates from the records
  kWarpGridEditUse = 2,        // use flags from the records
  kWarpGridEditRowsCols = 3,   // another number of rows and columns
  kWarpGridEditKinds = 4,      // interpolation kinds, or a freshly generated grid
  kWarpGridEditReplace = 5,    // the whole grid from the block
  kWarpGridEditCamModel = 6,   // the camera model from the control form
};
// Mode out of CtrlDataToWarpGrid for a block that is not a type-7 block.
inline constexpr int32_t kWarpGridEditNone = 7;

// The 260-byte init buffer of a type-7 block.
struct SLWWarpGridCtrlInit {
  int32_t flags[6];  // bKeepRatio, bCWOrientate, bDummyVC, bAsGUIDefault, bPrjAlignedWS,
                     // bVolatileState
  float viewRatio;
  int32_t unused[3];
  int32_t editMode;
  int32_t tPtTopo;
  int32_t tPtInterpolate;
  int32_t tPtExtrapolate;
  uint32_t recordCount;
  uint32_t rows;
  uint32_t cols;
  SLWCamModelCtrlForm camModel;
};
static_assert(sizeof(SLWWarpGridCtrlInit) == 260);

// One point in the work buffer (48 bytes).
struct SLWWarpGridCtrlRecord {
  SLWVCVector Position;
  SLWVCVector Texture;
  SLWVCTangent TangenteX;
  SLWVCTangent TangenteY;
  int32_t fUse;
  int32_t fPos;
};
static_assert(sizeof(SLWWarpGridCtrlRecord) == 48);

// Fills a type-7 block from the grid: one record per point (none for a grid of fewer than 4
// points), the record count, rows and columns (regular grids only, else 0), the view ratio, the
// kinds, edit mode 0, the six flags and the camera model's control form. 1; 0 for a null block
// or grid, a block without its 260-byte init buffer or of another type; -1 when the work buffer
// cannot be made.
int WarpGridToCtrlData(SLWUMA_GUICtrlData* block, const SLWWarpGrid* grid);

// Applies an edited type-7 block to the grid in the block's edit mode. modeOut (may be null)
// receives the mode, or 7 for a null block, one without its init buffer or of another type.
// unchangedOut (may be null) is set to 1 on entry and to 0 when modes 3 to 6 finish. The block
// is not const: mode 3 writes the raised rows and columns back into it.
//
// 1 applied (the grid then takes the six flags); 0 refused with the grid unchanged: a topology
// or mode above 6 (compared unsigned), a record count that the work buffer does not hold or that
// differs from the grid's point count (modes 0 to 2), a record value or view ratio that is not a
// number, a mode-5 regular grid whose rows x columns differ from its record count, and a mode-3
// change of rows or columns beyond 1024, or that the warp mesh cannot rebuild (no resampler
// registered, a grid the mesh refuses, more cells than a mesh takes). -1 out of memory: mode 4
// leaves an empty grid, mode 5 a reset header without points; a failed mode-3 rebuild leaves the
// grid as it was.
int CtrlDataToWarpGrid(int32_t* modeOut, SLWWarpGrid* grid, int32_t* unchangedOut,
                       SLWUMA_GUICtrlData* block);

// Mode 3 rebuilds a grid with other rows and columns through the warp mesh, which the display
// output owns: it registers the rebuild (delta columns with bColumns, else delta rows added; 1
// done, 0 refused with the grid unchanged, -1 failed) when the core's classes are registered.
using WarpGridLineResampler = int (*)(SLWWarpGrid* grid, int32_t bColumns, int32_t delta);
void SetWarpGridLineResampler(WarpGridLineResampler resampler);

// The camera model of a type-7 block into the grid header: bUseIC, the normalised intrinsic
// values (converted back) and the polar block. 0 for a null grid or a block that is not a
// type-7 block with its init buffer, else 1.
int WarpGridHeaderFromCtrlData(const SLWUMA_GUICtrlData* block, SLWWarpGrid* grid);
// The reverse: the grid's camera model into the block's control form. 0 without a control block
// (or grid, or init buffer of type 7), else 1.
int WarpGridHeaderToCtrlData(const SLWWarpGrid* grid, SLWUMA_GUICtrlData* block);

}  // namespace lw
