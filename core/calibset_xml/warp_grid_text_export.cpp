/*
 * Takes the grid out of an editor's control-data block and either prints it as pixel text or gives
 * the block a reset grid. Both paths go through GridFromBlock and, where the size is to change,
 * through Resample; the export then writes a file, the reset converts the result back into the
 * block. The conversion acts on the edit mode inside the init buffer, so GridFromBlock swaps that
 * mode for one call and Resample sets it in a copy.
 */
#include "core/calibset_xml/warp_grid_text_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/files/atomic_file.h"
#include "platform/xml/text_template.h"

namespace lw {
namespace {

constexpr uint32_t kInitSize = sizeof(SLWWarpGridCtrlInit);
// 48 bytes for a point, so a 3 x 4 grid needs 576 bytes of work buffer.
constexpr uint32_t kRecordSize = sizeof(SLWWarpGridCtrlRecord);
// The block's four-point topology (the front end's quad of corners).
constexpr int32_t kFourPointTopo = 0;

// Call this only after IsEditBlock has passed: the cast relies on an init buffer of exactly
// kInitSize bytes.
SLWWarpGridCtrlInit* InitOf(SLWUMA_GUICtrlData* block) {
  return reinterpret_cast<SLWWarpGridCtrlInit*>(block->initBuffer);
}

// The work buffer is not looked at here; both callers test it themselves.
bool IsEditBlock(const SLWUMA_GUICtrlData* block) {
  return block != nullptr && block->type == kGUICtrlTypeWarpGrid && block->initSize == kInitSize &&
         block->initBuffer != nullptr;
}

// The block's grid as a whole (edit mode 5, the block's own mode put back).
int GridFromBlock(SLWUMA_GUICtrlData* block, SLWWarpGrid* grid) {
  SLWWarpGridCtrlInit* init = InitOf(block);
  // The block is changed for the length of the call, so nothing else may use it meanwhile.
  const int32_t mode = init->editMode;
  init->editMode = kWarpGridEditReplace;
  const int result = CtrlDataToWarpGrid(nullptr, grid, nullptr, block);
  init->editMode = mode;
  return result;
}

// Resamples the grid to the rows and columns of init (edit mode 3) through a block that lends
// the caller's points; the caller's init block is never touched.
int Resample(SLWWarpGrid* grid, const SLWWarpGridCtrlInit& init, const SLWUMA_GUICtrlData& points) {
  SLWWarpGridCtrlInit copy = init;
  copy.editMode = kWarpGridEditRowsCols;
  SLWUMA_GUICtrlData lent;
  lent.type = kGUICtrlTypeWarpGrid;
  lent.initSize = kInitSize;
  lent.initBuffer = reinterpret_cast<uint8_t*>(&copy);
  lent.workSize = points.workSize;
  lent.workBuffer = points.workBuffer;
  const int result = CtrlDataToWarpGrid(nullptr, grid, nullptr, &lent);
  lent = SLWUMA_GUICtrlData{};  // the buffers are borrowed: never freed here
  return result;
}

// Coordinates are rounded to four decimals before they are printed with six.
double Rounded(double v) {
  // For example, 1.23456 becomes 1.2346 and is printed as 1.234600.
  return std::round(v * 10000.0) / 10000.0;
}

std::string GridText(const SLWWarpGrid& grid, int32_t width, int32_t height) {
  std::string text;
  char line[64];
  // A 2 x 3 grid at 1920 x 1080 gives 0, 2, 3, 1920, 1080, 1920, 1080 and four ones. The casts
  // keep the values, as the caller passes sizes of at least 1.
  const unsigned header[] = {0u,
                             grid.qPtRows,
                             grid.qPtCols,
                             unsigned(width),
                             unsigned(height),
                             unsigned(width),
                             unsigned(height),
                             1u,
                             1u,
                             1u,
                             1u};
  for (const unsigned v : header) {
    std::snprintf(line, sizeof line, "%u\n", v);
    text += line;
  }
  for (int32_t i = 0; i < grid.points.count; ++i) {
    const SLWVCVector& p = grid.points.data[i].Position;
    // Positions are centred with y upwards, pixels start at the top left with y downwards. At
    // width 1920, X = -0.5 gives 0 and X = 0 gives 960; Y = 0.5 gives 0.
    const double x = Rounded((double(p.X) + 0.5) * width);
    const double y = Rounded((0.5 - double(p.Y)) * height);
    // The text must not follow the locale: with a decimal comma the coordinates would differ from
    // machine to machine.
    lwos::xml::AppendTemplate(text, "%8.6f\t%8.6f\n", {x, y});
  }
  return text + "\n";
}

}  // namespace

int ExportWarpGridText(const SLWWarpGridTextExportParam* param) {
  if (param == nullptr || param->path[0] == 0 || param->mode != 0) return 0;
  SLWUMA_GUICtrlData* block = param->block;
  if (!IsEditBlock(block) || block->workBuffer == nullptr) return 0;
  SLWWarpGrid grid;
  if (GridFromBlock(block, &grid) != 1) return -1;
  // Other topologies ignore the requested rows and columns and are exported as they are.
  if (grid.tPtTopo == kGridTopoRegular) {
    SLWWarpGridCtrlInit wanted = *InitOf(block);
    bool changed = false;
    // Each size is judged alone: a request for 1 row and 5 columns keeps the rows and changes only
    // the columns.
    if (param->rows >= 2 && uint32_t(param->rows) != wanted.rows) {
      wanted.rows = uint32_t(param->rows);
      changed = true;
    }
    if (param->columns >= 2 && uint32_t(param->columns) != wanted.cols) {
      wanted.cols = uint32_t(param->columns);
      changed = true;
    }
    if (changed && Resample(&grid, wanted, *block) != 1) return -1;
  }
  // strnlen stops at the end of the field, so a path that fills all 260 bytes without a terminator
  // is not read past it.
  const std::string path(param->path, strnlen(param->path, sizeof param->path));
  const std::string text = GridText(grid, std::max(param->width, 1), std::max(param->height, 1));
  AtomicFile file(path.c_str());
  // Commit comes last, so a short write ends in -1 without it.
  if (file.stream() == nullptr ||
      std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size() || !file.Commit()) {
    return -1;
  }
  return 1;
}

int ResetWarpGridCtrlData(SLWUMA_GUICtrlData* block, const void* settings) {
  if (block == nullptr || settings == nullptr) return 0;
  SLWWarpGridCtrlInit wanted;
  // Copied as bytes because settings is untyped and may be unaligned. It must offer a full init
  // record.
  std::memcpy(&wanted, settings, sizeof wanted);
  const bool valid = IsEditBlock(block) && block->workBuffer != nullptr;
  if (valid) {
    const SLWWarpGridCtrlInit& init = *InitOf(block);
    const uint64_t have = block->workSize;
    // A corner grid stays only if its work buffer really holds the points, 192 bytes for four or
    // 240 for five; otherwise a new grid replaces it.
    if ((init.tPtTopo == kFourPointTopo && init.recordCount == 4 && have >= 4 * kRecordSize) ||
        (init.tPtTopo == kGridTopoPointList && init.recordCount == 5 && have >= 5 * kRecordSize)) {
      return 1;
    }
    // Widened before the product, so 70000 x 70000 gives 4900000000 and cannot wrap to a number
    // that a small buffer would satisfy.
    const uint64_t points = uint64_t(init.rows) * init.cols;
    if (init.tPtTopo == kGridTopoRegular && points != 0 && have >= points * kRecordSize) {
      SLWWarpGrid grid;
      if (GridFromBlock(block, &grid) == 1 && Resample(&grid, wanted, *block) == 1) {
        return WarpGridToCtrlData(block, &grid);
      }
    }
  }
  SLWWarpGrid fresh;
  // Built before the block is changed, so settings that give no grid return -1 and leave the block
  // alone.
  if (SLWWarpGrid::InitRegular(&fresh, wanted.viewRatio, wanted.tPtTopo,
                               uint32_t(wanted.tPtInterpolate), wanted.rows, wanted.cols) != 1) {
    return -1;
  }
  if (!valid) {
    if (CreateGUICtrlInitBuffer(block, kGUICtrlTypeWarpGrid, nullptr, 0) != 1) {
      FreeGUICtrlData(block);
      return -1;
    }
  }
  return WarpGridToCtrlData(block, &fresh);
}

}  // namespace lw
