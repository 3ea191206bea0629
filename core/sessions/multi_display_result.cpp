// The reduced camera image of a display's stored record, and cloning a compound's results into
// the other compounds of the same displays.
#include "core/sessions/multi_display_result.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/transport_scaling.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/error_numbers.h"
#include "core/runtime/time_stamp.h"
#include "core/sessions/compound_blend.h"
#include "core/sessions/content_area.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kReduceFree = 0x1;
constexpr uint32_t kReduceScale = 0x2;

}  // namespace

// The free bit is tested before the scale bit and wins over it: with reducedCalibSet 3 the image
// is reset and never scaled. A null record, no bit set, or an image without a valid descriptor
// counts as done and gives 1.
int ReduceRecordCameraImage(lw::SLWCalibData* record, uint32_t reducedCalibSet, int32_t minWidth,
                            int32_t minHeight) {
  if (record == nullptr) return 1;
  if ((reducedCalibSet & kReduceFree) != 0) {
    lw::SLWImage::Reset(&record->CamBmp);
    return 1;
  }
  if ((reducedCalibSet & kReduceScale) == 0 || lw::IsValidImageDesc(&record->CamBmp.desc) != 1) {
    return 1;
  }
  // The same reduction as the calibration set's own when it is saved reduced.
  return lw::ScaleImageForTransport(&record->CamBmp, minWidth, minHeight) < 0 ? -1 : 1;
}

// A mask counts only with a non-zero state and something to apply, either a bitmap or at least one
// mask definition.
bool MaskHasData(const lw::SLWMask& mask) {
  return mask.state != 0 && (lw::SLWMask::HasBitmap(&mask) == 1 || mask.qMaskDef() > 0);
}

// Completes a record whose PrjInfo is already filled: the fallback mask takes its size from
// PrjInfo.rDimW and rDimH. Null parts are skipped rather than refused. The camera image is reduced
// last, and that step's result becomes the return value; a mask that can't be copied or created
// returns -1 before it.
int AddDisplayRecordParts(lw::SLWCalibData* record, const SLWDisplayRecordParts& parts) {
  if (record == nullptr) return -1;
  lw::SLWPatternParam& pattern = record->AdditionalCalibParam.pattern;
  // The pattern block needs both sources, the threshold settings and the method; with only one of
  // them bFilled0 is left as it was.
  if (parts.threshold != nullptr && parts.method != nullptr) {
    pattern.bFilled0 = 1;
    pattern.thresholdLnW0 = parts.threshold->settings[3];
    pattern.areaSize0 = parts.method->fGeomCorrAreaSz;
    pattern.patternPadding0 = parts.method->patternPadding;
    pattern.vPatternCropL0 = parts.method->vPatternCropL;
    pattern.vPatternCropT0 = parts.method->vPatternCropT;
    pattern.vPatternCropR0 = parts.method->vPatternCropR;
    pattern.vPatternCropB0 = parts.method->vPatternCropB;
  }
  if (parts.capture != nullptr) record->AdditionalCalibParam.CamDevice = *parts.capture;
  // The first mask with content wins: the kept mask, then the stencil mask if it has a bitmap, and
  // otherwise a newly initialised mask of the display's size.
  if (parts.keptMask != nullptr && MaskHasData(*parts.keptMask)) {
    if (lw::SLWMask::CopyFrom(&record->PrjMask, parts.keptMask) != 1) return -1;
  } else if (parts.stencilMask != nullptr && lw::SLWMask::HasBitmap(parts.stencilMask) == 1) {
    if (lw::SLWMask::CopyFrom(&record->PrjMask, parts.stencilMask) != 1) return -1;
  } else if (lw::SLWMask::Init(&record->PrjMask, record->PrjInfo.rDimW, record->PrjInfo.rDimH, 1,
                               1) < 0) {
    return -1;
  }
  return ReduceRecordCameraImage(record, parts.reducedCalibSet, parts.minWidth, parts.minHeight);
}

namespace {

// Both bits must be present for a result to count as loaded; one map alone isn't enough.
constexpr uint32_t kResultMaps = lw::kCalibTempImage1 | lw::kCalibTempImage2;

}  // namespace

// Moves a result's parts out of memory into a file named from prefix and index, for example
// "calib" and 2 give "calib2.tmp". ReloadDisplayResult brings them back through the name kept in
// paths[0]. Returns 1 when written and 0 otherwise.
int CacheDisplayResult(lw::SLWDisplayCalibTemp* result, const char* prefix, int32_t index) {
  if (result == nullptr || prefix == nullptr || prefix[0] == '\0') return 0;
  char path[sizeof result->paths[0]];
  const int n = std::snprintf(path, sizeof path, "%s%i.tmp", prefix, index);
  // snprintf returns the length it needed, so a value of the buffer size or more means the name
  // was cut off. Such a name is refused, as it could point to a different file.
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;
  std::memcpy(result->paths[0], path, sizeof path);
  if (lw::SLWDisplayCalibTemp::WriteFile(result, path) != 1) {
    // The emptied name tells ReloadDisplayResult that there is no file. The parts are cleared only
    // after a successful write, so a failed one leaves the maps in memory.
    result->paths[0][0] = '\0';
    return 0;
  }
  lw::SLWDisplayCalibTemp::ClearParts(result);
  return 1;
}

int ReloadDisplayResult(lw::SLWDisplayCalibTemp* result) {
  if (result == nullptr) return 0;
  // Maps still in memory are used as they are, without touching the file, so calling this
  // repeatedly is cheap.
  if ((result->partBits & kResultMaps) == kResultMaps) return 1;
  if (result->paths[0][0] == '\0') return 0;
  // The name is copied out first because ReadFile fills the very record that holds it.
  char path[sizeof result->paths[0]];
  std::memcpy(path, result->paths[0], sizeof path);
  // The record keeps its devices and the file's name; a short file leaves it without maps.
  return lw::SLWDisplayCalibTemp::ReadFile(result, path) == 1 &&
                 (result->partBits & kResultMaps) == kResultMaps
             ? 1
             : 0;
}

namespace {

// The part of a display name after its last blank.
std::u16string NameTail(const lw::SLWDeviceInfo& d) {
  // The search for the terminator stops at 128 characters, so a full descStr is handled too.
  // "Projector 2" gives "2", a name without a blank is returned whole, and a name ending in a
  // blank gives an empty tail.
  const std::u16string name(d.descStr, std::find(d.descStr, d.descStr + 128, u'\0'));
  const size_t blank = name.rfind(u' ');
  return blank == std::u16string::npos ? name : name.substr(blank + 1);
}

bool SameDisplay(const lw::SLWDeviceInfo& a, const lw::SLWDeviceInfo& b) {
  return NameTail(a) == NameTail(b) && lw::SLWDeviceInfo::SameDevice(&a, &b) == 1;
}

bool IsCompound(const lw::SLWCalibData& r) {
  return (r.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0;
}

// The member bit isn't tested, so a display record that belongs to a compound still counts as
// single; CloneResultsIntoSets relies on this to find the members.
bool IsSingle(const lw::SLWCalibData& r) {
  return (r.MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) == 0;
}

// A display's calibration into another: the images, colour parameters and time.
int CopyCalibration(lw::SLWCalibData* to, const lw::SLWCalibData& from, uint64_t now) {
  // The copies stop at the first failure. Images copied before it stay replaced, while the colour
  // parameters and times keep their old values.
  if (lw::CopyImage(&from.PrjBmp, &to->PrjBmp) != 1 ||
      lw::CopyImage(&from.CamBmp, &to->CamBmp) != 1 ||
      lw::CopyImage(&from.Map3DBmp, &to->Map3DBmp) != 1) {
    return 0;
  }
  to->colorAdjustment = from.colorAdjustment;
  to->timeStamp = now;
  to->tmCreated = from.tmCreated;
  return 1;
}

}  // namespace

// Collects the addresses of the stored records, finds the source compound, and for each other
// compound of the same displays copies the singles, then the display nodes, then the compound
// itself. The pointers are used only while the store is held. The result is 1 even when no other
// compound matched.
int CloneResultsIntoSets(CLWAgent* agent, CLWDataSet* store, uint32_t timeout, int32_t compoundID) {
  SLWDataSetHold hold;
  if (store == nullptr || hold.Lock(store, true, agent, timeout) != 1) return 0;
  std::vector<lw::SLWCalibData*> records;
  for (int32_t i = 0;; ++i) {
    SLWCalibEntryAccess access;
    access.index = i;
    // There is no count to ask for; the first index that can't be read marks the end of the list.
    if (store->ReadLocked(agent, kChannelCalibEntryAddress, &access) != 1 ||
        access.pRecord == nullptr) {
      break;
    }
    records.push_back(access.pRecord);
  }
  const auto found = std::find_if(records.begin(), records.end(), [&](const lw::SLWCalibData* r) {
    return IsCompound(*r) && r->compoundID == compoundID;
  });
  if (found == records.end()) return 0;
  const lw::SLWCalibData& source = **found;
  // Gives the first single record of the display in store order, or null when there is none.
  const auto singleOf = [&](const lw::SLWDeviceInfo& display) -> lw::SLWCalibData* {
    for (lw::SLWCalibData* r : records) {
      if (IsSingle(*r) && SameDisplay(r->PrjInfo, display)) return r;
    }
    return nullptr;
  };
  const uint64_t now = lw::GetTimeStamp100ns();
  bool copied = false;
  for (lw::SLWCalibData* target : records) {
    if (target == &source || !IsCompound(*target) || target->compoundID == compoundID ||
        target->ScatterCalib.count != source.ScatterCalib.count) {
      continue;
    }
    // Every display of the new compound must be one of the other's.
    std::vector<std::pair<const lw::SLWCalibDisplayNode*, lw::SLWCalibDisplayNode*>> pairs;
    // The walk stops at the first source display without a partner, which leaves pairs shorter
    // than the source list. With three displays and no match for the third, pairs holds two, and
    // the size check below skips this target before anything in it has changed.
    for (const auto* n = source.ScatterCalib.head; n != nullptr; n = n->next) {
      lw::SLWCalibDisplayNode* match = nullptr;
      for (auto* m = target->ScatterCalib.head; m != nullptr && match == nullptr; m = m->next) {
        if (SameDisplay(n->srcPrjInfo, m->srcPrjInfo)) match = m;
      }
      if (match == nullptr) break;
      pairs.emplace_back(n, match);
    }
    if (pairs.size() != static_cast<size_t>(source.ScatterCalib.count)) continue;
    for (const auto& [from, to] : pairs) {
      const lw::SLWCalibData* single = singleOf(from->srcPrjInfo);
      lw::SLWCalibData* targetSingle = nullptr;
      // The target's single must carry the target's compoundID; if several do, the last in store
      // order is used.
      for (lw::SLWCalibData* r : records) {
        if (IsSingle(*r) && r->compoundID == target->compoundID &&
            SameDisplay(r->PrjInfo, from->srcPrjInfo)) {
          targetSingle = r;
        }
      }
      // Source and target may resolve to the same record, and then there is nothing to copy.
      if (single != nullptr && targetSingle != nullptr && targetSingle != single) {
        CopyCalibration(targetSingle, *single, now);
      }
      lw::CopyImage(&from->calibBMP, &to->calibBMP);
      std::copy(std::begin(from->measuredPrimColor), std::end(from->measuredPrimColor),
                to->measuredPrimColor);
      std::copy(std::begin(from->primColor), std::end(from->primColor), to->primColor);
      std::copy(std::begin(from->topLevelPrimColor), std::end(from->topLevelPrimColor),
                to->topLevelPrimColor);
      to->timeStamp = now;
    }
    CopyCalibration(target, source, now);
    copied = true;
  }
  // The hold is told whether anything was changed, so a run without a matching compound ends with
  // false.
  hold.Unlock(copied);
  return 1;
}

namespace {

constexpr uint32_t kExtCalibFill = 0x100;
constexpr uint32_t kRenderContentBorder = 0x10;
constexpr uint32_t kRenderBlendWeights = 0x40;
constexpr int32_t kManualColour = 3;
constexpr int kErrNoMemory = 43;
constexpr int kErrRefused = 75;

// Sets the number if the caller gave a place for it and returns result, which lets a failure be
// reported in one return statement. The last line of StoreManualCompound uses it for the regular
// outcome as well.
int Fail(int* error, int number, int result = -1) {
  if (error != nullptr) *error = number;
  return result;
}

// A float map of the display's size, three floats per pixel, plane 0 at 1.0 (plane 1, when
// asked, 0).
bool FullMap(lw::SLWImage* image, int32_t w, int32_t h, int32_t planes) {
  if (lw::CreateAnalysisImage(image, w, h, lw::LW_PF_FLOAT_RGB, planes, 1) != 1) return false;
  lw::PlaneMat(image, 0).setTo(cv::Scalar::all(1.0));
  for (int32_t i = 0; i < planes; ++i) lw::MarkAnalysisPlaneFilled(image, i);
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
  const int32_t flags[4] = {6, 10, 20, 24};
  for (int i = 0; i < 4; ++i) {
    lw::InitGridEntry(&points[i]);
    // The points run row by row: top left, top right, bottom left, bottom right. For the area
    // {0.25, 0.25, 0.5, 0.5} (left, top, width, height) the first lands at (-0.25, 0.25) and the
    // last at (0.25, -0.25).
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
  // The same corner arithmetic as RectanglePoints, written into a warp grid: the full canvas {0,
  // 0, 1, 1} gives corners at plus and minus 0.5. The grid is cleared before it is resized, so
  // nothing of an earlier one remains.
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

// Works with a single record object in two passes. It is first refilled and written once per
// display, then stripped of its display parts and turned into the compound. The order matters: the
// compound is only built when every entry has been stored.
int StoreManualCompound(CLWAgent* agent, CLWDataSet* store, uint32_t timeout,
                        const SLWManualCompoundRequest& request, int* error) {
  const lw::SLWManualMPEntryArray* entries = request.entries;
  const lw::SLWManualMPPreset* preset = request.preset;
  if (entries == nullptr || preset == nullptr || entries->count < 1 || request.compoundID < 0) {
    return Fail(error, lw::kErrBadRequest);
  }
  const bool fill = PresetFillMode(*preset) != 0;
  const int32_t arrangement = PresetArrangement(*preset);
  SLWDataSetHold hold;
  if (store == nullptr || hold.Lock(store, true, agent, timeout) != 1) {
    return Fail(error, lw::kErrDataSetBusy);
  }
  auto record = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
  if (record == nullptr) return Fail(error, kErrNoMemory);
  lw::SLWMethDesc& method = record->MethDesc;
  method = request.method;
  // Arrangement 0 becomes 2, 1 becomes 3, and other values become 1.
  method.tDisplayArrangement = arrangement == 0 ? 2 : arrangement == 1 ? 3 : 1;
  method.tCorrColor = kManualColour;
  method.tCamSpaceConvert = 0;
  // The request's method may already carry the fill bit, so it is set or cleared explicitly to
  // follow the preset.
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
  int32_t stored = 0;
  for (int32_t i = 0; i < entries->count; ++i) {
    const lw::SLWManualMPEntry& e = entries->data[i];
    const int32_t w = e.device.rDimW, h = e.device.rDimH;
    // A skipped display isn't counted, so the comparison after the loop ends the call with
    // kErrBadRequest instead of storing a compound that lacks it.
    if (w <= 0 || h <= 0) continue;
    // In fill mode each display keeps its own shape, 1920 x 1080 giving about 1.78; otherwise all
    // of them share the preset's content ratio.
    const float ratio = fill ? static_cast<float>(w) / static_cast<float>(h) : preset->contentRatio;
    if (lw::SLWWarpGrid::InitRegular(&record->VCDef, ratio, lw::kGridTopoRegular,
                                     static_cast<uint32_t>(request.gridParameter), 2, 2) != 1) {
      continue;
    }
    record->PrjInfo = e.device;
    if (!FullMap(&record->PrjBmp, w, h, 1)) continue;
    if (fill) {
      // The area is left, top, width and height, while the record wants edges: {0.5, 0, 0.5, 1}
      // becomes 0.5, 0, 1, 1.
      record->PartCntInfo = {1, e.area[0], e.area[1], e.area[0] + e.area[2], e.area[1] + e.area[3]};
    } else {
      if (!RectanglePoints(&record->CamBmp, e.area, content)) return Fail(error, kErrNoMemory);
      method.vP2CMapBoundL = e.area[0];
      method.vP2CMapBoundT = e.area[1];
      method.vP2CMapBoundR = e.area[0] + e.area[2];
      method.vP2CMapBoundB = e.area[1] + e.area[3];
    }
    if (lw::SLWMask::Init(&record->PrjMask, w, h, 1, 1) != 1) return Fail(error, kErrNoMemory);
    // The store keeps single displays by name: each display's record is named after it.
    std::copy(std::begin(e.device.descStr), std::end(e.device.descStr), record->name);
    if (store->WriteLocked(agent, kChannelCalibEntry, record.get()) < 0) {
      return Fail(error, kErrRefused);
    }
    ++stored;
  }
  if (stored != entries->count) return Fail(error, lw::kErrBadRequest);
  // The compound over them.
  record->PrjInfo.Reset();
  // From here the record describes no single display, so the last display's name, device and
  // images must go before the compound's own are set.
  record->name[0] = 0;
  lw::SLWImage::Reset(&record->PrjBmp);
  lw::SLWImage::Reset(&record->CamBmp);
  method.vP2CMapBoundL = method.vP2CMapBoundT = 0.0f;
  method.vP2CMapBoundR = method.vP2CMapBoundB = 1.0f;
  // The display bit set here is what IsCompound looks for when results are cloned later.
  method.fExtCalib =
      (method.fExtCalib & ~lw::kExtCalibCompoundMember) | lw::kExtCalibDisplayCompound;
  method.fDefRenderFeature |= kRenderBlendWeights;
  for (int32_t i = 0; i < entries->count; ++i) {
    const lw::SLWManualMPEntry& e = entries->data[i];
    lw::SLWCalibDisplayNode* node =
        AppendCompoundNode(record.get(), e.device, e.device.resID, 1.0f);
    if (node == nullptr) return Fail(error, kErrNoMemory);
    node->timeStamp = record->timeStamp;
    if (!FullMap(&node->calibBMP, e.device.rDimW, e.device.rDimH, 2)) {
      return Fail(error, kErrNoMemory);
    }
  }
  // At least one pixel each way, so that a preset without a canvas size still gives an image that
  // can be created.
  const int32_t cw = std::max(PresetCanvasWidth(*preset), 1);
  const int32_t ch = std::max(PresetCanvasHeight(*preset), 1);
  if (lw::CreateAnalysisImage(&record->CamBmp, cw, ch, lw::LW_PF_FLOAT_RGB, 1, 0) != 1) {
    return Fail(error, kErrNoMemory);
  }
  lw::PlaneMat(&record->CamBmp, 0).setTo(cv::Scalar(32 / 255.0, 128 / 255.0, 164 / 255.0));
  lw::MarkAnalysisPlaneFilled(&record->CamBmp, 0);
  // Fill mode spans a regular grid at the content ratio; otherwise the grid is the four corners of
  // the preset's content rectangle.
  const bool grid =
      fill
          ? lw::SLWWarpGrid::InitRegular(&record->VCDef, preset->contentRatio, lw::kGridTopoRegular,
                                         static_cast<uint32_t>(request.gridParameter), 2, 2) == 1
          : ContentCornerGrid(&record->VCDef, preset->entry.area, preset->contentRatio);
  if (!grid) return Fail(error, kErrNoMemory);
  // Taking over the previous compound's uidCompoundDS keeps that value when a compound is made
  // anew.
  if (request.previous != nullptr) record->uidCompoundDS = request.previous->uidCompoundDS;
  // The content's share of the canvas in whole pixels, rounded down: width 0.5 on a canvas of 1920
  // gives 960. Fill mode ignores these and masks the full canvas.
  const int32_t mw = static_cast<int32_t>(preset->entry.area[2] * cw);
  const int32_t mh = static_cast<int32_t>(preset->entry.area[3] * ch);
  if (lw::SLWMask::Init(&record->PrjMask, fill ? cw : mw, fill ? ch : mh, 1, 1) != 1) {
    return Fail(error, kErrNoMemory);
  }
  record->PrjMask.state = 1;
  const int32_t index = store->WriteLocked(agent, kChannelCalibEntry, record.get());
  hold.Unlock(true);
  // A refused compound gives 0 with the error at kErrNone; -1 is kept for the failures above.
  return Fail(error, lw::kErrNone, index >= 0 ? 1 : 0);
}

}  // namespace LWRunTimeEnvironement
