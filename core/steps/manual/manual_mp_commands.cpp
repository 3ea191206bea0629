/*
 * Applies one wizard command block to the state of the manual adjustment and reports in an effect
 * record what changed. A command replaces grids from the block's work buffer, runs an operation on
 * one content grid, or is merely checked and left to the caller, as with blending and the
 * background. Results are 1 for done, 0 for refused and, where a step failed, -1. The last
 * function goes the other way and appends a grid to a byte buffer in the layout that the grid
 * commands read.
 */
#include "core/steps/manual/manual_mp_commands.h"

#include <cstddef>
#include <cstring>

#include "core/imaging/grid/warp_grid_ctrl_data.h"

namespace LWRunTimeEnvironement {
namespace {

// The blocks are raw bytes, so the count's place is part of the format: 14 words, byte 56.
static_assert(offsetof(lw::SLWWarpGridCtrlInit, recordCount) == 14 * sizeof(int32_t));
constexpr uint32_t kGridHeader = sizeof(lw::SLWWarpGridCtrlInit);
constexpr uint32_t kGridRecord = sizeof(lw::SLWWarpGridCtrlRecord);
constexpr int32_t kLargestRebuildSide = 1024;

// Null when the list is shorter than index. A negative index never enters the loop and would yield
// the head, hence the check at the return.
lw::SLWWarpGrid* GridAt(lw::SLWWarpGridList* list, int32_t index) {
  lw::SLWWarpGrid* grid = list->head;
  for (int32_t i = 0; grid != nullptr && i < index; ++i) grid = grid->next;
  return index >= 0 ? grid : nullptr;
}

// The type-7 grid blocks of a work buffer, one after the other: each a 260-byte header whose
// record count n is followed by n 48-byte points.
class GridBlocks {
 public:
  explicit GridBlocks(const lw::SLWUMA_GUICtrlData& block)
      : data_(block.workBuffer), size_(block.workBuffer != nullptr ? block.workSize : 0) {}
  // The next block's bounds; false when the buffer holds no whole block there.
  bool Next(uint32_t* at, uint32_t* points) {
    // offset_ never passes size_, so the unsigned subtraction cannot wrap, as adding to the offset
    // could.
    if (size_ - offset_ < kGridHeader) return false;
    lw::SLWWarpGridCtrlInit header;
    std::memcpy(&header, data_ + offset_, sizeof header);
    // Multiplied in 64 bits because a count from 89478486 upward times 48 would overflow 32 bits
    // and pass the size check with a small value.
    const uint64_t bytes = uint64_t{header.recordCount} * kGridRecord;
    if (bytes > size_ - offset_ - kGridHeader) return false;
    *at = offset_;
    *points = header.recordCount;
    // A block of 4 points takes 260 + 4 * 48 = 452 bytes, so the next one starts 452 further on.
    offset_ += kGridHeader + static_cast<uint32_t>(bytes);
    return true;
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t offset_ = 0;
};

// The block at that offset applied to grid; 1, 0 refused, -1 failed. *unchanged as the
// conversion leaves it.
int ApplyGridBlock(const lw::SLWUMA_GUICtrlData& block, uint32_t at, uint32_t points,
                   lw::SLWWarpGrid* grid, int32_t* unchanged) {
  // The conversion takes a control block holding a single grid, so header and points go into one
  // of their own. A grid without points gets no work buffer. The block is freed on every path, and
  // result stays -1 when it could not be made.
  lw::SLWUMA_GUICtrlData one;
  const uint8_t* from = block.workBuffer + at;
  const bool made =
      lw::CreateGUICtrlInitBuffer(&one, lw::kGUICtrlTypeWarpGrid, from, kGridHeader) == 1 &&
      (points == 0 ||
       lw::CreateGUICtrlWorkBuffer(&one, points * kGridRecord, from + kGridHeader) == 1);
  int result = -1;
  if (made) {
    int32_t mode = 0;
    result = lw::CtrlDataToWarpGrid(&mode, grid, unchanged, &one);
  }
  lw::FreeGUICtrlData(&one);
  return result;
}

int32_t DisplayCount(const lw::SLWManualMPState& state) {
  return state.contentGrids.count;
}

// The counter goes up even when index has no flag in contentChanged.
void MarkContent(lw::SLWManualMPState* state, int32_t index, SLWManualMPCommandEffect* effect) {
  if (index >= 0 && static_cast<size_t>(index) < state->contentChanged.size())
    state->contentChanged[static_cast<size_t>(index)] = 1;
  ++effect->changedDisplays;
}

int ReplaceGrids(lw::SLWManualMPState* state, const lw::SLWUMA_GUICtrlData& block,
                 SLWManualMPCommandEffect* effect) {
  const SLWManualMPCommand& c = effect->command;
  GridBlocks blocks(block);
  uint32_t at = 0, points = 0;
  int32_t unchanged = 0;
  switch (c.command) {
    case kCommandContentGrid: {
      lw::SLWWarpGrid* grid = GridAt(&state->contentGrids, c.display);
      if (grid == nullptr || !blocks.Next(&at, &points)) return 0;
      const int applied = ApplyGridBlock(block, at, points, grid, &unchanged);
      // A refused or failed conversion returns before anything is marked as changed.
      if (applied != 1) return applied;
      MarkContent(state, c.display, effect);
      effect->bUnchanged = unchanged;
      return 1;
    }
    case kCommandCommonGrid: {
      // In rectangle mode the common grid is not replaced; the all-grids command below keeps the
      // same rule.
      if (state->bRectMode != 0 || !blocks.Next(&at, &points)) return 0;
      const int applied = ApplyGridBlock(block, at, points, &state->grid, &unchanged);
      if (applied != 1) return applied;
      state->bGridChanged = effect->bCommonChanged = 1;
      effect->bUnchanged = unchanged;
      return 1;
    }
    default: {  // all grids: the common one first when there is one more than the displays
      const int32_t n = DisplayCount(*state);
      // With 3 displays, 3 blocks are the content grids alone, while 4 blocks are the common grid
      // followed by the three.
      if (c.gridCount < n || (c.gridCount > n && state->bRectMode != 0)) return 0;
      // Every block must be there before any grid changes.
      GridBlocks check(block);
      // A second reader does the checking, so blocks still stands at the first block afterwards
      // and its Next calls need no test.
      for (int32_t i = 0; i < c.gridCount; ++i) {
        if (!check.Next(&at, &points)) return 0;
      }
      if (c.gridCount > n) {
        blocks.Next(&at, &points);
        const int applied = ApplyGridBlock(block, at, points, &state->grid, &unchanged);
        if (applied != 1) return applied;
        state->bGridChanged = effect->bCommonChanged = 1;
      }
      for (int32_t i = 0; i < n; ++i) {
        blocks.Next(&at, &points);
        const int applied =
            ApplyGridBlock(block, at, points, GridAt(&state->contentGrids, i), &unchanged);
        // The check covered only the sizes, so a conversion can still stop here. The grids before
        // this one then keep their new content and their marks.
        if (applied != 1) return applied;
        MarkContent(state, i, effect);
      }
      return 1;
    }
  }
}

// Operation {operation, a, b, flag} on display i's content grid.
int GridOperation(lw::SLWManualMPState* state, const lw::SLWUMA_GUICtrlData& block,
                  SLWManualMPCommandEffect* effect) {
  lw::SLWWarpGrid* grid = GridAt(&state->contentGrids, effect->command.display);
  int32_t words[4] = {};
  if (grid == nullptr || block.workBuffer == nullptr || block.workSize < sizeof words ||
      grid->tPtTopo != lw::kGridTopoRegular || grid->points.count < 4) {
    return 0;
  }
  // The guard above made sure of 16 bytes and of a regular grid with at least 4 points.
  std::memcpy(words, block.workBuffer, sizeof words);
  int done = 0;
  switch (words[0]) {
    case 0:
      grid->tPtInterpolate = 0;
      done = 1;
      break;
    case 1: {
      // As many lines as a grid edit of the wizard may ask for; a side beyond it would take
      // memory the grid never needs.
      if (words[1] < 2 || words[2] < 2 || words[1] > kLargestRebuildSide ||
          words[2] > kLargestRebuildSide) {
        return 0;
      }
      // Columns come before rows in the words: {1, 5, 3, 0} asks for 3 rows of 5 columns,
      // resampled in position space.
      const auto rows = static_cast<uint32_t>(words[2]), cols = static_cast<uint32_t>(words[1]);
      done = words[3] != 0 ? lw::SLWWarpGrid::ResampleTextureSpace(grid, rows, cols)
                           : lw::SLWWarpGrid::ResamplePositionSpace(grid, rows, cols);
      break;
    }
    case 2:
      done = lw::SLWWarpGrid::ReduceToCorners(grid);
      // Extrapolation is switched off only once the reduction has worked, so a failed one leaves
      // the setting alone.
      if (done == 1) grid->tPtExtrapolate = 0;
      break;
    default:
      return 0;
  }
  if (done != 1) return done;
  MarkContent(state, effect->command.display, effect);
  return 1;
}

}  // namespace

int ApplyManualMPCommand(lw::SLWManualMPState* state, const lw::SLWUMA_GUICtrlData& block,
                         SLWManualMPCommandEffect* effect) {
  // A block refused here leaves *effect untouched; past this check it is reset and carries the
  // command back even when the command is then refused.
  if (state == nullptr || effect == nullptr || block.type != kCtrlManualMPCommand ||
      block.initBuffer == nullptr || block.initSize < sizeof(SLWManualMPCommand)) {
    return 0;
  }
  *effect = SLWManualMPCommandEffect{};
  std::memcpy(&effect->command, block.initBuffer, sizeof(SLWManualMPCommand));
  switch (effect->command.command) {
    case kCommandContentGrid:
    case kCommandCommonGrid:
    case kCommandAllGrids:
      return ReplaceGrids(state, block, effect);
    // Nothing in the state changes for a blend or background command; the caller acts on
    // effect->command.
    case kCommandBlend:
      return 1;
    case kCommandBackground:
      return effect->command.width != 0 && effect->command.height != 0 ? 1 : 0;
    case kCommandGridOperation:
      return GridOperation(state, block, effect);
    default:
      return 0;
  }
}

bool AppendManualMPGridBlock(std::vector<uint8_t>* bytes, const lw::SLWWarpGrid& grid,
                             int32_t editMode) {
  lw::SLWUMA_GUICtrlData seven;
  bool made = lw::CreateGUICtrlInitBuffer(&seven, lw::kGUICtrlTypeWarpGrid, nullptr, 0) == 1 &&
              lw::WarpGridToCtrlData(&seven, &grid) == 1;
  if (made) {
    auto* header = reinterpret_cast<lw::SLWWarpGridCtrlInit*>(seven.initBuffer);
    header->editMode = editMode;
    const size_t records = size_t{header->recordCount} * kGridRecord;
    // Checked before the first insert, so bytes gets header and points together or stays as it
    // was.
    made = records == 0 || (seven.workBuffer != nullptr && seven.workSize >= records);
    if (made) {
      bytes->insert(bytes->end(), seven.initBuffer, seven.initBuffer + seven.initSize);
      // Only the counted points are copied, even if the work buffer is larger, because a reader
      // expects the next header right behind them.
      if (records != 0) bytes->insert(bytes->end(), seven.workBuffer, seven.workBuffer + records);
    }
  }
  lw::FreeGUICtrlData(&seven);
  return made;
}

}  // namespace LWRunTimeEnvironement
