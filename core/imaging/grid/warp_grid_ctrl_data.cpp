/*
 * Carries warp grids to and from the control block a GUI editor works on: a fixed init record plus
 * a work buffer with one record per point. WarpGridToCtrlData fills both; CtrlDataToWarpGrid reads
 * the edit mode from the init record and hands over to the step for that mode, and a step that
 * uses point records checks them before it writes to the grid. Camera values travel as control
 * positions from 0 to 1 and are scaled on the way. Row and column changes go through a
 * process-wide resampler that has to be registered with SetWarpGridLineResampler first; without
 * one they are refused.
 */
#include "core/imaging/grid/warp_grid_ctrl_data.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/gui_converters.h"

namespace lw {

static_assert(offsetof(SLWCamModelCtrlForm, setup) == 4);
static_assert(offsetof(SLWCamModelCtrlForm, setup) + offsetof(SLWIntrinsicCalibSetup, intrinsics) ==
              68);
static_assert(offsetof(SLWCamModelCtrlForm, polar) == 112);
static_assert(offsetof(SLWWarpGridCtrlInit, viewRatio) == 24);
static_assert(offsetof(SLWWarpGridCtrlInit, editMode) == 40);
static_assert(offsetof(SLWWarpGridCtrlInit, tPtTopo) == 44);
static_assert(offsetof(SLWWarpGridCtrlInit, tPtExtrapolate) == 52);
static_assert(offsetof(SLWWarpGridCtrlInit, recordCount) == 56);
static_assert(offsetof(SLWWarpGridCtrlInit, cols) == 64);
static_assert(offsetof(SLWWarpGridCtrlInit, camModel) == 68);
static_assert(offsetof(SLWWarpGridCtrlRecord, TangenteX) == 24);
static_assert(offsetof(SLWWarpGridCtrlRecord, fUse) == 40);
// The matrix starts at 48 and the model ends at 128, so polar is 80 bytes: 16 matrix floats, the
// radius and three observer floats. This equality is what permits the single memcpy in both
// conversions.
static_assert(offsetof(SLWIntrinsicCamModel, ICPolarParam) + sizeof(SLWCamModelCtrlForm::polar) ==
              sizeof(SLWIntrinsicCamModel));

namespace {

constexpr uint32_t kRecordBytes = sizeof(SLWWarpGridCtrlRecord);
// The most rows or columns an editor offers for a warp grid; a block asking for more is no
// edit of a real grid.
constexpr uint32_t kLargestEditGridSide = 1024;

// Clamps to lo..hi; a value that is not a number becomes lo.
float Clamp(float value, float lo, float hi) {
  if (!(value >= lo)) return lo;
  return value > hi ? hi : value;
}

void* PolarBytes(SLWIntrinsicCamModel* model) {
  return &model->ICPolarParam[0][0];
}
const void* PolarBytes(const SLWIntrinsicCamModel* model) {
  return &model->ICPolarParam[0][0];
}

// Has to hold before ReadCtrlInit or WriteCtrlInit is called on a block, since the size test shows
// that initBuffer holds a whole init record.
bool IsWarpGridBlock(const SLWUMA_GUICtrlData* block) {
  return block != nullptr && block->initBuffer != nullptr && block->type == kGUICtrlTypeWarpGrid &&
         block->initSize >= sizeof(SLWWarpGridCtrlInit);
}

bool Finite(const SLWVCVector& v) {
  return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}
bool Finite(const SLWVCTangent& t) {
  return std::isfinite(t.distance) && std::isfinite(t.degree);
}

// The records of a block, checked against its work buffer before any is read.
class Records {
 public:
  Records(const SLWUMA_GUICtrlData* block, uint32_t count) : block_(block), count_(count) {}
  // The buffer is there and holds count records.
  bool Present() const {
    if (block_->workBuffer == nullptr) return false;
    // The product is 64-bit, so a huge count cannot wrap to a small size. Get and All do no check
    // of their own and rely on this having returned true.
    return uint64_t{count_} * kRecordBytes <= block_->workSize;
  }
  SLWWarpGridCtrlRecord Get(uint32_t i) const {
    SLWWarpGridCtrlRecord record;
    std::memcpy(&record, block_->workBuffer + uint64_t{i} * kRecordBytes, kRecordBytes);
    return record;
  }
  // Every record's fields that a mode takes are numbers.
  template <typename Check>
  bool All(Check check) const {
    for (uint32_t i = 0; i < count_; ++i) {
      if (!check(Get(i))) return false;
    }
    return true;
  }

 private:
  const SLWUMA_GUICtrlData* block_;
  uint32_t count_;
};

// Runs after the mode's step, since InitRegular and ApplyReplace reset the header and would wipe
// flags taken earlier.
void TakeFlags(SLWWarpGrid* grid, const SLWWarpGridCtrlInit& init) {
  grid->bKeepRatio = init.flags[0];
  grid->bCWOrientate = init.flags[1];
  grid->bDummyVC = init.flags[2];
  grid->bAsGUIDefault = init.flags[3];
  grid->bPrjAlignedWS = init.flags[4];
  grid->bVolatileState = init.flags[5];
}

// Modes 0 to 2: one field group of every point from its record.
int ApplyPointField(SLWWarpGrid* grid, const SLWUMA_GUICtrlData* block,
                    const SLWWarpGridCtrlInit& init, int32_t mode) {
  const Records records(block, init.recordCount);
  if (!records.Present()) return 0;
  // The negative test comes first because the cast would turn such a count into a large positive
  // one. Records match points by index alone, so the counts must agree exactly.
  if (grid->points.count < 0 || init.recordCount != static_cast<uint32_t>(grid->points.count)) {
    return 0;
  }
  if (mode == kWarpGridEditPositions && !records.All([](const SLWWarpGridCtrlRecord& r) {
        return Finite(r.Position) && Finite(r.TangenteX) && Finite(r.TangenteY);
      })) {
    return 0;
  }
  if (mode == kWarpGridEditTextures &&
      !records.All([](const SLWWarpGridCtrlRecord& r) { return Finite(r.Texture); })) {
    return 0;
  }
  for (uint32_t i = 0; i < init.recordCount; ++i) {
    const SLWWarpGridCtrlRecord record = records.Get(i);
    SLWGridEntry& point = grid->points.data[i];
    if (mode == kWarpGridEditPositions) {
      point.Position = record.Position;
      point.TangenteX = record.TangenteX;
      point.TangenteY = record.TangenteY;
    } else if (mode == kWarpGridEditTextures) {
      point.Texture = record.Texture;
    } else {
      // Edge flags are not taken in any of these modes; the record's fPos counts only in a full
      // replacement.
      point.fUse = record.fUse;
    }
  }
  return 1;
}

// Mode 4: the kinds when the size matches, else a freshly generated grid (unless the block
// interpolates with kind 2, which keeps the grid as it is).
int ApplyKinds(SLWWarpGrid* grid, const SLWWarpGridCtrlInit& init) {
  // A point list made by InitRegular has 0 rows and 0 columns, and so does the block
  // WarpGridToCtrlData fills from it, so it matches here and takes only the kinds.
  if (grid->qPtRows == init.rows && grid->qPtCols == init.cols) {
    grid->tPtInterpolate = init.tPtInterpolate;
    grid->tPtExtrapolate = init.tPtExtrapolate;
    return 1;
  }
  if (init.tPtInterpolate == 2) return 1;
  // A fresh grid is made of the block's sizes alone: sizes no editor offers are refused before
  // anything is allocated.
  if (init.rows < 2 || init.cols < 2 || init.rows > kLargestEditGridSide ||
      init.cols > kLargestEditGridSide) {
    return 0;
  }
  // viewRatio is passed by value and so outlives the header reset inside InitRegular; prjRatio
  // returns to 1.0 and the old points are replaced by generated ones. A negative interpolation
  // becomes a large unsigned number there and ends up as 0.
  if (SLWWarpGrid::InitRegular(grid, grid->viewRatio, init.tPtTopo,
                               static_cast<uint32_t>(init.tPtInterpolate), init.rows,
                               init.cols) != 1) {
    SLWWarpGrid::Clear(grid);
    return -1;
  }
  return 1;
}

// Null until a resampler is registered. Atomic, so registration may happen while another thread
// applies an edit; ApplyLineChange loads it once and uses that one function throughout.
std::atomic<WarpGridLineResampler> lineResampler{nullptr};

// Mode 3 with other rows or columns: the columns, then the rows, rebuilt through the warp mesh
// on a copy that replaces the grid only when every step succeeded.
int ApplyLineChange(SLWWarpGrid* grid, const SLWWarpGridCtrlInit& init) {
  const WarpGridLineResampler resample = lineResampler.load();
  if (resample == nullptr || init.rows > kLargestEditGridSide || init.cols > kLargestEditGridSide ||
      grid->tPtTopo != kGridTopoRegular) {
    return 0;
  }
  SLWWarpGrid copy;
  if (SLWWarpGrid::CopyFrom(&copy, grid) != 1) return -1;
  copy.tPtInterpolate = init.tPtInterpolate;
  copy.tPtExtrapolate = init.tPtExtrapolate;
  // Signed and wider than the counts, so shrinking comes out negative: from 5 columns to 3 the
  // resampler gets -2.
  const int64_t addCols = int64_t{init.cols} - copy.qPtCols;
  if (addCols != 0) {
    const int result = resample(&copy, 1, static_cast<int32_t>(addCols));
    if (result != 1) return result;
  }
  // Taken from the copy after the column pass, whose result is the input of the row pass; the
  // argument 0 selects rows where 1 selected columns.
  const int64_t addRows = int64_t{init.rows} - copy.qPtRows;
  if (addRows != 0) {
    const int result = resample(&copy, 0, static_cast<int32_t>(addRows));
    if (result != 1) return result;
  }
  // The rebuilt header (its first kWarpGridHeaderBytes) and points; the grid's links stay.
  grid->points.Swap(copy.points);
  std::memcpy(static_cast<void*>(grid), static_cast<const void*>(&copy), kWarpGridHeaderBytes);
  return 1;
}

int32_t KindOrZero(int32_t kind) {
  return kind >= 0 && kind <= 2 ? kind : 0;
}

// Mode 5: the whole grid from the block. Everything is checked before the grid is touched.
int ApplyReplace(SLWWarpGrid* grid, const SLWUMA_GUICtrlData* block,
                 const SLWWarpGridCtrlInit& init) {
  const Records records(block, init.recordCount);
  if (!records.Present()) return 0;
  if (init.recordCount == 0) return ApplyKinds(grid, init);
  if (init.recordCount > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return 0;
  if (std::isnan(init.viewRatio) || std::isinf(init.viewRatio)) return 0;
  // A regular grid whose points do not fill its rows would be read past its points.
  if (init.tPtTopo == kGridTopoRegular &&
      uint64_t{init.rows} * init.cols != uint64_t{init.recordCount}) {
    return 0;
  }
  if (!records.All([](const SLWWarpGridCtrlRecord& r) {
        return Finite(r.Position) && Finite(r.Texture) && Finite(r.TangenteX) &&
               Finite(r.TangenteY);
      })) {
    return 0;
  }
  // Comes after the last check, so a refused block leaves the grid alone. The header reset also
  // leaves rows and columns at 0 for a topology that is not regular.
  InitWarpGrid(grid);
  bool extended = false;
  try {
    extended = grid->points.Extend(static_cast<int32_t>(init.recordCount)) == 1;
  } catch (const std::bad_alloc&) {
    extended = false;
  }
  if (!extended) {
    grid->points.count = 0;
    return -1;
  }
  for (uint32_t i = 0; i < init.recordCount; ++i) {
    const SLWWarpGridCtrlRecord record = records.Get(i);
    SLWGridEntry& point = *InitGridEntry(&grid->points.data[i]);
    point.Position = record.Position;
    point.Texture = record.Texture;
    point.TangenteX = record.TangenteX;
    point.TangenteY = record.TangenteY;
    point.fUse = record.fUse;
    point.fPos = record.fPos;
  }
  if (init.tPtTopo == kGridTopoRegular) {
    grid->qPtRows = init.rows;
    grid->qPtCols = init.cols;
  }
  grid->tPtTopo = init.tPtTopo;
  grid->tPtInterpolate = KindOrZero(init.tPtInterpolate);
  grid->tPtExtrapolate = KindOrZero(init.tPtExtrapolate);
  // Zero and negative ratios become 1.0. A ratio that is not a number would fail this comparison
  // and be stored, which is why it is refused above.
  grid->viewRatio = static_cast<double>(init.viewRatio) < 1e-7 ? 1.0f : init.viewRatio;
  CamModelFromCtrlForm(&init.camModel, &grid->camModel);
  return 1;
}

}  // namespace

int CamModelToCtrlForm(const SLWIntrinsicCamModel* model, SLWCamModelCtrlForm* form) {
  if (model == nullptr || form == nullptr) return 0;
  form->bUseIC = model->bUseIC;
  InitIntrinsicCalibSetup(&form->setup, nullptr);
  SLWIntrinsicParameter& p = form->setup.intrinsics;
  p.width = model->ICImgW;
  p.height = model->ICImgH;
  p.vFocalLength[0] = Clamp(model->ICFocal0 / 3.0f, 0.0f, 1.0f);
  p.vFocalLength[1] = Clamp(model->ICFocal1 / 3.0f, 0.0f, 1.0f);
  p.vPrincipalPoint[0] = Clamp((model->ICPrincipal0 + 1.0f) / 2.0f, 0.0f, 1.0f);
  p.vPrincipalPoint[1] = Clamp((model->ICPrincipal1 + 1.0f) / 2.0f, 0.0f, 1.0f);
  p.vRadialDistorsion[0] = Clamp((model->ICRadial0 + 3.0f) / 6.0f, 0.0f, 1.0f);
  p.vRadialDistorsion[1] = Clamp((model->ICRadial1 + 3.0f) / 6.0f, 0.0f, 1.0f);
  p.vRadialDistorsion[2] = Clamp((model->ICRadial2 + 3.0f) / 6.0f, 0.0f, 1.0f);
  p.vTangentialDistorsion[0] = Clamp(model->ICTangential0 + 0.5f, 0.0f, 1.0f);
  p.vTangentialDistorsion[1] = Clamp(model->ICTangential1 + 0.5f, 0.0f, 1.0f);
  std::memcpy(form->polar, PolarBytes(model), sizeof(form->polar));
  return 1;
}

// The inverse of CamModelToCtrlForm: 0.25 gives a radial term of 0.25 x 6 - 3 = -1.5. The clamp
// turns a value that is not a number into the low end of its range, -3 for a radial term. Image
// size and the polar part cross unscaled.
int CamModelFromCtrlForm(const SLWCamModelCtrlForm* form, SLWIntrinsicCamModel* model) {
  if (form == nullptr || model == nullptr) return 0;
  const SLWIntrinsicParameter& p = form->setup.intrinsics;
  model->bUseIC = form->bUseIC;
  model->ICImgW = p.width;
  model->ICImgH = p.height;
  model->ICFocal0 = Clamp(p.vFocalLength[0] * 3.0f, 0.0f, 3.0f);
  model->ICFocal1 = Clamp(p.vFocalLength[1] * 3.0f, 0.0f, 3.0f);
  model->ICPrincipal0 = Clamp(p.vPrincipalPoint[0] * 2.0f - 1.0f, -1.0f, 1.0f);
  model->ICPrincipal1 = Clamp(p.vPrincipalPoint[1] * 2.0f - 1.0f, -1.0f, 1.0f);
  model->ICRadial0 = Clamp(p.vRadialDistorsion[0] * 6.0f - 3.0f, -3.0f, 3.0f);
  model->ICRadial1 = Clamp(p.vRadialDistorsion[1] * 6.0f - 3.0f, -3.0f, 3.0f);
  model->ICRadial2 = Clamp(p.vRadialDistorsion[2] * 6.0f - 3.0f, -3.0f, 3.0f);
  model->ICTangential0 = Clamp(p.vTangentialDistorsion[0] - 0.5f, -0.5f, 0.5f);
  model->ICTangential1 = Clamp(p.vTangentialDistorsion[1] - 0.5f, -0.5f, 0.5f);
  std::memcpy(PolarBytes(model), form->polar, sizeof(form->polar));
  return 1;
}

int WarpGridToCtrlData(SLWUMA_GUICtrlData* block, const SLWWarpGrid* grid) {
  if (grid == nullptr || !IsWarpGridBlock(block)) return 0;
  const int32_t count =
      grid->points.count >= 4 && grid->points.data != nullptr ? grid->points.count : 0;
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(count)} * kRecordBytes;
  // The work buffer's size is a 32-bit number, so the 64-bit product is compared before it is
  // narrowed.
  if (bytes > std::numeric_limits<uint32_t>::max() ||
      CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(bytes), nullptr) != 1) {
    return -1;
  }
  for (int32_t i = 0; i < count; ++i) {
    const SLWGridEntry& point = grid->points.data[i];
    // Built field by field, because the record puts the flags last while the point has them first.
    SLWWarpGridCtrlRecord record{point.Position,  point.Texture, point.TangenteX,
                                 point.TangenteY, point.fUse,    point.fPos};
    std::memcpy(block->workBuffer + uint64_t{static_cast<uint32_t>(i)} * kRecordBytes, &record,
                kRecordBytes);
  }
  SLWWarpGridCtrlInit init;
  // Read before it is changed, so that the fields not set below keep the block's values through
  // WriteCtrlInit.
  ReadCtrlInit(*block, &init);
  const bool regular = count > 0 && grid->tPtTopo == kGridTopoRegular;
  init.rows = regular ? grid->qPtRows : 0;
  init.cols = regular ? grid->qPtCols : 0;
  init.recordCount = static_cast<uint32_t>(count);
  init.viewRatio = grid->viewRatio;
  init.tPtTopo = grid->tPtTopo;
  init.tPtInterpolate = grid->tPtInterpolate;
  init.tPtExtrapolate = grid->tPtExtrapolate;
  init.editMode = kWarpGridEditPositions;
  init.flags[0] = grid->bKeepRatio;
  init.flags[1] = grid->bCWOrientate;
  init.flags[2] = grid->bDummyVC;
  init.flags[3] = grid->bAsGUIDefault;
  init.flags[4] = grid->bPrjAlignedWS;
  init.flags[5] = grid->bVolatileState;
  CamModelToCtrlForm(&grid->camModel, &init.camModel);
  WriteCtrlInit(block, init);
  return 1;
}

int CtrlDataToWarpGrid(int32_t* modeOut, SLWWarpGrid* grid, int32_t* unchangedOut,
                       SLWUMA_GUICtrlData* block) {
  // Stays 1 on every failure and also for modes 0 to 2, even when these wrote new point values;
  // only a successful mode 3 to 6 sets it to 0.
  if (unchangedOut != nullptr) *unchangedOut = 1;
  if (!IsWarpGridBlock(block)) {
    if (modeOut != nullptr) *modeOut = kWarpGridEditNone;
    return 0;
  }
  SLWWarpGridCtrlInit init;
  ReadCtrlInit(*block, &init);
  if (modeOut != nullptr) *modeOut = init.editMode;
  if (grid == nullptr) return 0;
  // As unsigned numbers negative values are huge, so one comparison covers both ends. The empty
  // topology 7 is refused too.
  if (static_cast<uint32_t>(init.tPtTopo) > 6 || static_cast<uint32_t>(init.editMode) > 6) {
    return 0;
  }
  int result = 0;
  switch (init.editMode) {
    case kWarpGridEditPositions:
    case kWarpGridEditTextures:
    case kWarpGridEditUse:
      result = ApplyPointField(grid, block, init, init.editMode);
      break;
    case kWarpGridEditRowsCols:
      init.rows = init.rows < 2 ? 2 : init.rows;
      init.cols = init.cols < 2 ? 2 : init.cols;
      // The raised sizes go back into the block before the change is tried, so they stay there
      // even when it is refused: a request for 1 row reads 2 afterwards.
      WriteCtrlInit(block, init);
      // When grid and block both have interpolation 2, the size request is ignored and counts as
      // done; the flags are still taken and *unchangedOut still becomes 0.
      if (grid->tPtInterpolate == 2 && init.tPtInterpolate == 2) {
        result = 1;
      } else if (grid->qPtRows == init.rows && grid->qPtCols == init.cols) {
        result = ApplyKinds(grid, init);
      } else {
        result = ApplyLineChange(grid, init);
      }
      break;
    case kWarpGridEditKinds:
      result = ApplyKinds(grid, init);
      break;
    case kWarpGridEditReplace:
      result = ApplyReplace(grid, block, init);
      break;
    default:  // kWarpGridEditCamModel
      result = CamModelFromCtrlForm(&init.camModel, &grid->camModel);
      break;
  }
  if (result != 1) return result;
  if (init.editMode >= kWarpGridEditRowsCols && unchangedOut != nullptr) *unchangedOut = 0;
  TakeFlags(grid, init);
  return 1;
}

// Null is accepted and switches row and column changes off, as ApplyLineChange then returns 0.
void SetWarpGridLineResampler(WarpGridLineResampler resampler) {
  lineResampler.store(resampler);
}

// Only the camera model is taken; ratios, kinds, flags and points of the grid stay.
int WarpGridHeaderFromCtrlData(const SLWUMA_GUICtrlData* block, SLWWarpGrid* grid) {
  if (grid == nullptr || !IsWarpGridBlock(block)) return 0;
  SLWWarpGridCtrlInit init;
  ReadCtrlInit(*block, &init);
  return CamModelFromCtrlForm(&init.camModel, &grid->camModel);
}

// Reads the record, replaces the camera form and writes it back, so the block's other settings
// survive.
int WarpGridHeaderToCtrlData(const SLWWarpGrid* grid, SLWUMA_GUICtrlData* block) {
  if (grid == nullptr || !IsWarpGridBlock(block)) return 0;
  SLWWarpGridCtrlInit init;
  ReadCtrlInit(*block, &init);
  CamModelToCtrlForm(&grid->camModel, &init.camModel);
  WriteCtrlInit(block, init);
  return 1;
}

}  // namespace lw
