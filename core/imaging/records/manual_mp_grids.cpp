// Adding a display's calibration to the manual multi-projector adjustment state.
#include <memory>
#include <new>
#include <utility>

#include "core/imaging/geometry/screen_handles.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/imaging/records/transfer_records.h"

namespace lw {

namespace {

// What an added display brings, from a calibration of this PC or from a remote one.
struct DisplaySource {
  // All four pointers are borrowed from the caller's record and are used only during the call;
  // what the state keeps is copied.
  const SLWDeviceInfo* device;
  const SLWWarpGrid* grid;
  // Read only when bRectMode is 0; the grid and the part above and below serve the rectangle mode.
  const SLWImage* gridImage;
  const SLWPartCntInfo* part;
};

float ProjectorRatio(const SLWDeviceInfo& device) {
  // Without a valid size the ratio falls back to 1, which also avoids a division by zero.
  if (device.rDimW > 0 && device.rDimH > 0) {
    return static_cast<float>(device.rDimW) / static_cast<float>(device.rDimH);
  }
  return 1.0f;
}

// The 2 x 2 grid over the part rectangle of the content (left, top, right, bottom in 0..1,
// v downward).
int MakePartGrid(SLWWarpGrid* grid, const SLWPartCntInfo& part, float viewRatio, float prjRatio) {
  InitWarpGrid(grid);
  if (grid->points.Extend(4) != 1) return -1;
  grid->qPtRows = 2;
  grid->qPtCols = 2;
  // A ratio that is zero, negative or not a number fails this comparison and becomes 1.
  grid->viewRatio = viewRatio > 1e-7f ? viewRatio : 1.0f;
  grid->prjRatio = prjRatio;
  grid->tPtTopo = kGridTopoRegular;
  grid->tPtInterpolate = 0;
  grid->tPtExtrapolate = 0;
  grid->bAsGUIDefault = 0;
  const float l = part.vRelPartCntPos0;
  const float t = part.vRelPartCntPos1;
  const float r = part.vRelPartCntPos2;
  const float b = part.vRelPartCntPos3;
  struct Corner {
    int32_t fPos;
    float x, y, u, v;
  };
  // Row by row, as a grid of 2 x 2 expects. The part 0.25, 0, 0.75, 1 gives x from -0.25 to 0.25
  // and y from 0.5 down to -0.5, while the texture spans the full 0..1.
  const Corner corners[4] = {{kGridEdgeTop | kGridEdgeLeft, l - 0.5f, 0.5f - t, 0.0f, 0.0f},
                             {kGridEdgeTop | kGridEdgeRight, r - 0.5f, 0.5f - t, 1.0f, 0.0f},
                             {kGridEdgeBottom | kGridEdgeLeft, l - 0.5f, 0.5f - b, 0.0f, 1.0f},
                             {kGridEdgeBottom | kGridEdgeRight, r - 0.5f, 0.5f - b, 1.0f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    SLWGridEntry* point = InitGridEntry(&grid->points.data[i]);
    point->fUse = 0;
    point->fPos = corners[i].fPos;
    point->Position = {corners[i].x, corners[i].y, 0.0f};
    point->Texture = {corners[i].u, corners[i].v, 1.0f};
  }
  return 1;
}

// Answers 1 when the display was added and -1 otherwise. The device, the change mark and the
// content grid are appended together, one each per display, so their indices match; warp grids and
// handle sets are added in rectangle mode only.
int AddDisplay(SLWManualMPState* state, const DisplaySource& source, float viewRatio) {
  const SLWDeviceInfo& device = *source.device;
  const float prjRatio = ProjectorRatio(device);
  try {
    auto adjust = std::make_unique<SLWWarpGrid>();
    if (state->bRectMode == 0) {
      const SLWImage* image = source.gridImage;
      if (image == nullptr || SLWImage::IsValid(image) != 1 ||
          image->desc.tImage != LW_PF_WARP_GRID) {
        return -1;
      }
      if (ImageToWarpGrid(image, adjust.get(), viewRatio, prjRatio) != 1) return -1;
      adjust->bAsGUIDefault = 0;
      adjust->tPtExtrapolate = 0;
    } else {
      if (source.part == nullptr || source.part->bAvailable == 0) return -1;
      if (MakePartGrid(adjust.get(), *source.part, viewRatio, prjRatio) != 1) return -1;

      // The state gets a grid of its own, so that later changes to it leave the calibration as it
      // was.
      auto copy = std::make_unique<SLWWarpGrid>();
      if (SLWWarpGrid::CopyFrom(copy.get(), source.grid) != 1) return -1;
      copy->bAsGUIDefault = 0;
      state->warpGrids.PushBack(copy.release());

      auto handles = std::make_unique<SLWHandleSet>();
      const int placed =
          WarpGridToHandles(source.grid, handles.get(), device.rDimW, device.rDimH, 0);
      if (placed == -1) return -1;
      // Any result besides 1 and -1 adds no handle set, but the display itself is still taken.
      if (placed == 1) state->handleSets.PushBack(handles.release());
    }
    if (state->devices.PushBack(device) != 1) return -1;
    state->contentChanged.push_back(0);
    state->contentGrids.PushBack(adjust.release());
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

}  // namespace

int SLWManualMPState::AddDisplayCalib(const SLWCalibData* calib, SLWManualMPState* state,
                                      const SLWDeviceInfo* device, float viewRatio) {
  if (calib == nullptr || state == nullptr || device == nullptr) return 0;
  // A calibration of another display is turned down with 0 before the state is touched, which sets
  // it apart from the -1 of a failed addition.
  if (calib->PrjInfo.resID != device->resID) return 0;
  const DisplaySource source{device, &calib->VCDef, &calib->CamBmp, &calib->PartCntInfo};
  return AddDisplay(state, source, viewRatio);
}

int SLWManualMPState::AddTransferCalib(SLWManualMPState* state, const SLWTransferCalib* record,
                                       float viewRatio, const SLWEntityName* entry) {
  if (state == nullptr || record == nullptr) return 0;
  const DisplaySource source{&record->compound.PrjInfo, &record->grid, &record->image1,
                             &record->compound.PartCntInfo};
  const int added = AddDisplay(state, source, viewRatio);
  // The name follows only a display that was really added, so a failure does not leave a name
  // without one.
  if (added != 1) return added;
  SLWEntityName empty;
  try {
    // Without an entry an empty name is stored, so that the display still takes its place in the
    // list.
    return state->names.PushBack(entry != nullptr ? *entry : empty) == 1 ? 1 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Exchanges the two frames of a grid: texture becomes centred positions with y up, and positions
// become texture with v down. A point at (-0.25, 0.25) with texture (0, 0) moves to (-0.5, 0.5)
// with texture (0.25, 0.25). Apart from rounding, a second call restores the grid.
bool DisplayFrameGrid(const SLWWarpGrid& grid, SLWWarpGrid* swapped) {
  if (SLWWarpGrid::CopyFrom(swapped, &grid) != 1) return false;
  std::swap(swapped->viewRatio, swapped->prjRatio);
  for (int32_t i = 0; i < swapped->points.Count(); ++i) {
    SLWGridEntry& p = swapped->points[i];
    // Saved first, because the position is overwritten before the texture is computed from it.
    const float x = p.Position.X, y = p.Position.Y;
    p.Position.X = p.Texture.X - 0.5f;
    p.Position.Y = 0.5f - p.Texture.Y;
    p.Texture.X = x + 0.5f;
    p.Texture.Y = 0.5f - y;
  }
  return true;
}

void IntoContentPart(SLWWarpGrid* grid, const SLWPartCntInfo& part) {
  const float w = part.vRelPartCntPos2 - part.vRelPartCntPos0;
  const float h = part.vRelPartCntPos3 - part.vRelPartCntPos1;
  // Written as negated comparisons so that a width or height that is not a number also leaves the
  // grid unchanged.
  if (part.bAvailable == 0 || !(w > 1e-7f) || !(h > 1e-7f)) return;
  for (int32_t i = 0; i < grid->points.count; ++i) {
    SLWVCVector& t = grid->points.data[i].Texture;
    // Scales, then shifts: with a part from 0.25 to 0.75, texture 0 becomes 0.25 and 1 becomes
    // 0.75. A second call would shrink the texture again.
    t.X = part.vRelPartCntPos0 + t.X * w;
    t.Y = part.vRelPartCntPos1 + t.Y * h;
  }
}

}  // namespace lw
