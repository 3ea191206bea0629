// The compound of displays placed without a camera: its displays' records of regular grids and
// the display compound over them.
#include "core/imaging/records/manual_compound.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

#include <opencv2/core.hpp>

#include "core/agents/data_set_hold.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/time_stamp.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

namespace {

constexpr uint32_t kExtCalibFill = 0x100;
constexpr uint32_t kRenderContentBorder = 0x10;
constexpr uint32_t kRenderBlendWeights = 0x40;
constexpr int32_t kManualColour = 3;
constexpr int kErrNoMemory = 43;
constexpr int kErrRefused = 75;

// Also the way out on success: with kErrNone and an explicit result it clears the caller's error
// number and passes the result on.
int Fail(int* error, int number, int result = -1) {
  if (error != nullptr) *error = number;
  return result;
}

// A zeroed float image of three floats per pixel with that many planes, each holding its lines.
bool FloatImage(lw::SLWImage* image, int32_t w, int32_t h, int32_t planes) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, nullptr, w, h, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(image, &desc, 1) != 1) {
    return false;
  }
  // A plane without pixel memory counts as a failure, so callers can write to the planes without
  // checking them again.
  for (int32_t i = 0; i < planes; ++i) {
    if (lw::PlaneMat(image, i).empty()) return false;
  }
  return true;
}

// A float map of the display's size, three floats per pixel, plane 0 at 1.0 (plane 1, when
// asked, 0).
bool FullMap(lw::SLWImage* image, int32_t w, int32_t h, int32_t planes) {
  if (!FloatImage(image, w, h, planes)) return false;
  // Only plane 0 is written; a second plane keeps the zeros it was created with, yet both are
  // marked with state 1.
  lw::PlaneMat(image, 0).setTo(cv::Scalar::all(1.0));
  for (int32_t i = 0; i < planes; ++i) lw::SLWImage::GetPlane(image, i)->state = 1;
  return true;
}

// Four mapping points (a 2 x 2 grid image) on the rectangle (canvas units), texture 0..1.
bool RectanglePoints(lw::SLWImage* image, const float* area, int32_t content) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, nullptr, 2, 2, lw::LW_PF_WARP_GRID, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(image, &desc, 1) != 1) {
    return false;
  }
  image->desc.tContent = content;
  auto* points = reinterpret_cast<lw::SLWGridEntry*>(lw::SLWImage::GetPlane(image, 0)->data);
  // Matched with the points by index, so the order must stay that of the loop: upper left, upper
  // right, lower left, lower right.
  const int32_t flags[4] = {6, 10, 20, 24};
  for (int i = 0; i < 4; ++i) {
    // Comes before the assignments below, so that the fields they leave alone hold defined values.
    lw::InitGridEntry(&points[i]);
    const float u = static_cast<float>(i % 2), v = static_cast<float>(i / 2);
    points[i].fPos = flags[i];
    // Centred positions with y up, as every grid of the view.
    points[i].Position = {area[0] + u * area[2] - 0.5f, 0.5f - (area[1] + v * area[3]), 0.0f};
    points[i].Texture = {u, v, 1.0f};
  }
  lw::SLWImage::GetPlane(image, 0)->state = 1;
  return true;
}

// The content rectangle (canvas units) as a four-corner grid, centred, y up.
bool ContentCornerGrid(lw::SLWWarpGrid* grid, const float* area, float ratio) {
  // Clearing first drops whatever the grid held, which matters because the compound's grid reuses
  // the one of the last display. The corners follow the same formula as RectanglePoints, so the
  // compound and its displays share one frame.
  lw::SLWWarpGrid::Clear(grid);
  if (grid->points.Resize(4) != 1) return false;
  grid->tPtTopo = lw::kGridTopoFourCorners;
  grid->viewRatio = ratio;
  const int32_t flags[4] = {6, 10, 20, 24};
  for (int i = 0; i < 4; ++i) {
    lw::SLWGridEntry& e = grid->points.data[i];
    lw::InitGridEntry(&e);
    const float u = static_cast<float>(i % 2), v = static_cast<float>(i / 2);
    e.fPos = flags[i];
    e.Position = {area[0] + u * area[2] - 0.5f, 0.5f - (area[1] + v * area[3]), 0.0f};
    e.Texture = {u, v, 1.0f};
  }
  return true;
}

}  // namespace

bool ManualCompoundGrid(const lw::SLWManualMPPreset& preset, int32_t gridParameter,
                        lw::SLWWarpGrid* grid) {
  // Outside fill mode gridParameter has no effect, as the four corners carry no interpolation
  // taken from it.
  if (PresetFillMode(preset) != 0) {
    return lw::SLWWarpGrid::InitRegular(grid, preset.contentRatio, lw::kGridTopoRegular,
                                        static_cast<uint32_t>(gridParameter), 2, 2) == 1;
  }
  return ContentCornerGrid(grid, preset.entry.area, preset.contentRatio);
}

int StoreManualCompound(CLWAgent* agent, CLWDataSet* store, uint32_t timeout,
                        const SLWManualCompoundRequest& request, int* error) {
  if (request.entries == nullptr || request.preset == nullptr || request.entries->count < 1 ||
      request.compoundID < 0) {
    return Fail(error, lw::kErrBadRequest);
  }
  SLWDataSetHold hold;
  // The hold is exclusive and spans all the writes, so no other holder sees displays whose
  // compound is still to come.
  if (store == nullptr || hold.Lock(store, true, agent, timeout) != 1) {
    return Fail(error, lw::kErrDataSetBusy);
  }
  int32_t stored = 0;
  const int result = StoreManualCompoundLocked(agent, store, request, error, &stored);
  // A result of 0 passes here too: the compound was refused, but the records of its displays are
  // already in the store.
  if (result >= 0) hold.Unlock(true);
  return result;
}

int StoreManualCompoundLocked(CLWAgent* agent, CLWDataSet* store,
                              const SLWManualCompoundRequest& request, int* error,
                              int32_t* stored) {
  int32_t taken = 0;
  // A local counter stands in for a null pointer, so the count can be kept and compared below
  // without further checks.
  if (stored == nullptr) stored = &taken;
  *stored = 0;
  const lw::SLWManualMPEntryArray* entries = request.entries;
  const lw::SLWManualMPPreset* preset = request.preset;
  if (store == nullptr || entries == nullptr || preset == nullptr || entries->count < 1 ||
      request.compoundID < 0) {
    return Fail(error, lw::kErrBadRequest);
  }
  const bool fill = PresetFillMode(*preset) != 0;
  const int32_t arrangement = PresetArrangement(*preset);
  // One record serves every display in turn and then the compound. Whatever one use fills must be
  // overwritten or reset before the next write, or it would be stored with the wrong owner.
  auto record = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
  if (record == nullptr) return Fail(error, kErrNoMemory);
  // A reference into the record: the bounds and flags changed further down go directly into what
  // is stored next.
  lw::SLWMethDesc& method = record->MethDesc;
  method = request.method;
  // Arrangement 0 becomes 2, 1 becomes 3, and any other value 1.
  method.tDisplayArrangement = arrangement == 0 ? 2 : arrangement == 1 ? 3 : 1;
  method.tCorrColor = kManualColour;
  method.tCamSpaceConvert = 0;
  // Both branches settle the fill bit, since the session's method may arrive with it set or clear.
  // The border feature is touched only in fill mode.
  if (fill) {
    method.fExtCalib |= kExtCalibFill;
    method.fDefRenderFeature &= ~kRenderContentBorder;
  } else {
    method.fExtCalib &= ~kExtCalibFill;
  }
  record->timeStamp = lw::GetTimeStamp100ns();
  lwos::GetLocalTime(&record->tmCreated);
  record->EdgeBlend = request.edgeBlend;
  record->compoundID = request.compoundID;
  record->CamInfo.Reset();
  record->CamInfo.resID = kNoCameraId;
  const int32_t content = request.gridParameter == 1 ? 16 : request.gridParameter == 2 ? 17 : 18;
  for (int32_t i = 0; i < entries->count; ++i) {
    const lw::SLWManualMPEntry& e = entries->data[i];
    const int32_t w = e.device.rDimW, h = e.device.rDimH;
    // Skipped entries are not counted, so the comparison after the loop turns even one of them
    // into an error, and no compound is written.
    if (w <= 0 || h <= 0) continue;
    // In fill mode the grid takes the display's own aspect, 1920 x 1080 giving about 1.78;
    // otherwise the content's.
    const float ratio = fill ? static_cast<float>(w) / static_cast<float>(h) : preset->contentRatio;
    // The array is indexed like the entries, so when it is given it must have a pointer, possibly
    // null, for each of them.
    const lw::SLWWarpGrid* given = request.grids != nullptr ? request.grids[i] : nullptr;
    if (given != nullptr && given->points.count > 0) {
      if (lw::SLWWarpGrid::CopyFrom(&record->VCDef, given) != 1) return Fail(error, kErrNoMemory);
    } else if (lw::SLWWarpGrid::InitRegular(&record->VCDef, ratio, lw::kGridTopoRegular,
                                            static_cast<uint32_t>(request.gridParameter), 2,
                                            2) != 1) {
      continue;
    }
    record->PrjInfo = e.device;
    if (!FullMap(&record->PrjBmp, w, h, 1)) continue;
    if (fill) {
      // Width and height become right and bottom: the area {0.25, 0, 0.5, 1} is stored as 0.25, 0,
      // 0.75, 1.
      record->PartCntInfo = {1, e.area[0], e.area[1], e.area[0] + e.area[2], e.area[1] + e.area[3]};
    } else {
      if (!RectanglePoints(&record->CamBmp, e.area, content)) return Fail(error, kErrNoMemory);
      // The same rectangle as the mapping points above, here as left, top, right and bottom; the
      // compound sets it back to the full canvas.
      method.vP2CMapBoundL = e.area[0];
      method.vP2CMapBoundT = e.area[1];
      method.vP2CMapBoundR = e.area[0] + e.area[2];
      method.vP2CMapBoundB = e.area[1] + e.area[3];
    }
    if (lw::SLWMask::Init(&record->PrjMask, w, h, 1, 1) != 1) return Fail(error, kErrNoMemory);
    // The store keeps single displays by name: each display's record is named after it (its
    // description, else its device path, as a measured display's record is).
    const char16_t* label = e.device.descStr[0] != 0 ? e.device.descStr : e.device.uidStr;
    // Wiping the name removes the rest of a longer one from the display before. The copy stops one
    // short of the array, so the last character stays zero.
    std::fill(std::begin(record->name), std::end(record->name), u'\0');
    std::copy(label,
              label + std::min<size_t>(std::size(e.device.descStr), std::size(record->name) - 1),
              record->name);
    if (store->WriteLocked(agent, kChannelCalibEntry, record.get()) < 0) {
      return Fail(error, kErrRefused);
    }
    ++*stored;
  }
  // Past this line each entry has a stored record and therefore a positive size, which the node
  // maps below rely on.
  if (*stored != entries->count) return Fail(error, lw::kErrBadRequest);
  // The compound over them.
  record->PrjInfo.Reset();
  std::fill(std::begin(record->name), std::end(record->name), u'\0');
  if (request.name != nullptr) {
    // Stops at the terminator or one character before the end, so a long name is cut and still
    // ends in zero.
    for (size_t i = 0; i + 1 < std::size(record->name) && request.name[i] != u'\0'; ++i) {
      record->name[i] = request.name[i];
    }
  }
  // These still hold the last display's images, which must not go into the compound.
  lw::SLWImage::Reset(&record->PrjBmp);
  lw::SLWImage::Reset(&record->CamBmp);
  method.vP2CMapBoundL = method.vP2CMapBoundT = 0.0f;
  method.vP2CMapBoundR = method.vP2CMapBoundB = 1.0f;
  // The compound is not a member of one, so the member bit that the session's method may bring is
  // cleared while the compound bit is set.
  method.fExtCalib =
      (method.fExtCalib & ~lw::kExtCalibCompoundMember) | lw::kExtCalibDisplayCompound;
  method.fDefRenderFeature |= kRenderBlendWeights;
  for (int32_t i = 0; i < entries->count; ++i) {
    const lw::SLWManualMPEntry& e = entries->data[i];
    lw::SLWCalibDisplayNode* node =
        AppendCompoundNode(record.get(), e.device, e.device.resID, 1.0f);
    if (node == nullptr) return Fail(error, kErrNoMemory);
    // Replaces the node's own stamp, so that all nodes agree with the record and its displays.
    node->timeStamp = record->timeStamp;
    if (!FullMap(&node->calibBMP, e.device.rDimW, e.device.rDimH, 2)) {
      return Fail(error, kErrNoMemory);
    }
  }
  // A canvas size of zero or less is raised to 1, so that an image can still be created.
  const int32_t cw = std::max(PresetCanvasWidth(*preset), 1);
  const int32_t ch = std::max(PresetCanvasHeight(*preset), 1);
  if (!FloatImage(&record->CamBmp, cw, ch, 1)) return Fail(error, kErrNoMemory);
  // Byte values scaled to the 0..1 range of a float image, about 0.13, 0.50 and 0.64.
  lw::PlaneMat(&record->CamBmp, 0).setTo(cv::Scalar(32 / 255.0, 128 / 255.0, 164 / 255.0));
  lw::SLWImage::GetPlane(&record->CamBmp, 0)->state = 1;
  if (!ManualCompoundGrid(*preset, request.gridParameter, &record->VCDef)) {
    return Fail(error, kErrNoMemory);
  }
  // A compound made again keeps the data set id of the one before.
  if (request.previous != nullptr) record->uidCompoundDS = request.previous->uidCompoundDS;
  // The mask covers the used area in whole pixels, rounded down: half of a canvas 1921 wide gives
  // 960. In fill mode the whole canvas is taken instead.
  const int32_t mw = static_cast<int32_t>(preset->entry.area[2] * cw);
  const int32_t mh = static_cast<int32_t>(preset->entry.area[3] * ch);
  if (lw::SLWMask::Init(&record->PrjMask, fill ? cw : mw, fill ? ch : mh, 1, 1) != 1) {
    return Fail(error, kErrNoMemory);
  }
  record->PrjMask.state = 1;
  // Written last, when all its displays are in the store. A refusal is reported as 0 without an
  // error number, unlike that of a display.
  const int32_t index = store->WriteLocked(agent, kChannelCalibEntry, record.get());
  if (index >= 0) ++*stored;
  return Fail(error, lw::kErrNone, index >= 0 ? 1 : 0);
}

// The group must have room for four floats; the fourth stays 1 whatever the factor.
void SetColourGroup(float* colour, float f) {
  colour[0] = colour[1] = colour[2] = f;
  colour[3] = 1.0f;
}

lw::SLWCalibDisplayNode* AppendCompoundNode(lw::SLWCalibData* compound,
                                            const lw::SLWDeviceInfo& display, int32_t tileID,
                                            float f) {
  auto* node = new (std::nothrow) lw::SLWCalibDisplayNode;
  if (node == nullptr) return nullptr;
  // The node joins the list before it is filled. The pointer returned is for completing it in
  // place, as the store function does with the stamp and the map.
  compound->ScatterCalib.PushBack(node);
  node->timeStamp = lw::GetTimeStamp100ns();
  node->tScatterCorr = 1;
  node->dstPrjInfo.Reset();
  node->srcPrjInfo = display;
  node->tileID = tileID;
  SetColourGroup(node->measuredPrimColor, f);
  SetColourGroup(node->primColor, f);
  SetColourGroup(node->topLevelPrimColor, f);
  return node;
}

}  // namespace LWRunTimeEnvironement
