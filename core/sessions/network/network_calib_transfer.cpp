/*
 * Builds the data blocks the network calibration hands to remote cores and walks the core list to
 * deliver them. The free functions work on plain arguments and sender callbacks; the
 * CLWSA_NetCalib methods at the end supply the session's core list, its core index, the hold on
 * its own data set and SendRemoteRequest. Functions that take an index move it to the core they
 * serve and leave it there, so calling again with the same index serves the same core again. A
 * sender returns 0 for sent, 1 when no core is left and -1 on failure. The correction result is
 * packed once by PackCorrectionResult, and SendCorrectionRecord then readdresses that same block
 * for one core per call.
 */
#include "core/sessions/network/network_calib_transfer.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/imaging/analysis/compound_blend_weights.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/imaging/records/transfer_records.h"
#include "core/network/controller/network_controller.h"
#include "core/network/link/nci_correction_items.h"
#include "core/sessions/network/compound/network_compound_super.h"
#include "core/steps/manual/manual_mp_store.h"

namespace LWRunTimeEnvironement {

namespace {

// Sets the three fields the four headers share; the callers add the index or size their kind
// needs. Despite its prefix, bPayload holds a count: the number of items behind the header, 0 for
// the release header, which has none.
SLWRemoteEntry Entry(int32_t type, int32_t kind, int32_t count) {
  SLWRemoteEntry entry;
  entry.tAddressing = type;
  entry.iKind = kind;
  entry.bPayload = count;
  return entry;
}

}  // namespace

SLWRemoteEntry DisplayCalibrationsEntry(int32_t remoteIndex, int32_t count) {
  SLWRemoteEntry entry = Entry(3, kRemoteKindDisplayCalibs, count);
  entry.iCompound = remoteIndex;
  return entry;
}

SLWRemoteEntry BlendImagesEntry(int32_t display, int32_t compound, int32_t count) {
  SLWRemoteEntry entry = Entry(3, kRemoteKindBlendImages, count);
  entry.iDisplay = display;
  entry.iCompound = compound;
  return entry;
}

// iEntry is not set here: SendCorrectionRecord writes it for each core, so the block need not be
// packed again.
SLWRemoteEntry CorrectionResultEntry(int32_t itemSize) {
  SLWRemoteEntry entry = Entry(4, kRemoteKindCorrection, 1);
  entry.qPayloadSize = itemSize;
  return entry;
}

SLWRemoteEntry ReleaseSuperCompoundEntry(int32_t entryIndex) {
  SLWRemoteEntry entry = Entry(4, kRemoteKindReleaseSuper, 0);
  entry.iEntry = entryIndex;
  return entry;
}

size_t NextCoreWithDisplays(const std::vector<SLWNetCalibCoreNode>& cores, size_t from) {
  // The search includes from itself, so an index already on a fitting core comes back unchanged. A
  // from at or past the end falls through to cores.size().
  for (size_t i = from; i < cores.size(); ++i) {
    if (cores[i].bConnected != 0 && !cores[i].vDisplays.empty()) return i;
  }
  return cores.size();
}

size_t FindBlendCorners(const float* rgb, int32_t width, int32_t height, SLWBlendCorners* corners,
                        float* mark) {
  if (rgb == nullptr || corners == nullptr || width <= 0 || height <= 0) return 0;
  // Starting at the maximum lets the first valid pixel take all four corners. An image with a
  // single valid pixel therefore gives four equal corners.
  int64_t best[4];
  for (int64_t& b : best) b = std::numeric_limits<int64_t>::max();
  size_t valid = 0;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      // Widened before multiplying, so that the offset of a large image is not computed in 32
      // bits. A pixel is three consecutive floats, and rows follow each other without padding,
      // which the caller has to ensure.
      const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(width) +
                         static_cast<size_t>(column)) * 3;
      // Written as a negated comparison so that a NaN in the third channel counts as not valid; a
      // plain test for <= 0.5 would let it through.
      if (!(rgb[at + 2] > 0.5f)) continue;
      ++valid;
      if (mark != nullptr) mark[at] = mark[at + 1] = mark[at + 2] = 0.9f;
      const int64_t left = column;
      const int64_t right = int64_t{width} - 1 - column;
      const int64_t top = row;
      const int64_t bottom = int64_t{height} - 1 - row;
      // Squared distances are enough for comparing and need no root. In a 4 x 3 image the pixel at
      // column 1, row 0 has left 1, right 2, top 0 and bottom 2, which gives 1, 4, 5 and 8 for the
      // four corners. The 64-bit operands keep the squares from overflowing.
      const int64_t distance[4] = {left * left + top * top, right * right + top * top,
                                   left * left + bottom * bottom, right * right + bottom * bottom};
      for (int corner = 0; corner < 4; ++corner) {
        // Strictly nearer only: a tie keeps the pixel found first in row order.
        if (distance[corner] >= best[corner]) continue;
        best[corner] = distance[corner];
        corners->column[corner] = column;
        corners->row[corner] = row;
      }
    }
  }
  return valid;
}

int SendSuperCompound(const std::vector<SLWNetCalibCoreNode>& cores, size_t* index,
                      const std::vector<uint8_t>& sendBuffer, const SLWNetBlockSender& send,
                      int* err) {
  // A connection is all that counts here; unlike in NextCoreWithDisplays, a core without a chosen
  // display is served too.
  size_t at = *index;
  while (at < cores.size() && cores[at].bConnected == 0) ++at;
  *index = at;
  if (at >= cores.size()) {
    *err = 21;
    return 1;
  }
  // Tested after the core search, so an empty buffer is an error only while a core is left to
  // receive it; past the last core the result is 1.
  if (sendBuffer.empty()) {
    *err = 81;
    return -1;
  }
  if (!send || send(cores[at].name.c_str(), sendBuffer) != 1) {
    *err = 74;
    return -1;
  }
  *err = 0;
  return 0;
}

int32_t NetBlendValue(const SLWNetGeoMethod& geo, const SLWNetCompoundNode* compound) {
  // The flag decides, not the value: a method value of 0 that is flagged valid still wins over the
  // compound's arrangement. Without flag and compound the value is 0.
  if ((geo.fFlags & lw::kNetCalibValueFlags[kNetGeoFieldBlend]) != 0)
    return geo.fields[kNetGeoFieldBlend];
  return compound != nullptr ? compound->compound.MethDesc.tDisplayArrangement : 0;
}

namespace {

// True for an image whose first plane can be walked as one unbroken float array: 12 bytes are
// three 4-byte floats, so a width of 640 needs exactly 7680 bytes per line. FindBlendCorners
// depends on this, as it knows nothing of line padding.
bool FloatRgbPlane(const lw::SLWImage& image) {
  return image.desc.tImage == lw::LW_PF_FLOAT_RGB && image.planes.count > 0 &&
         lw::PlaneMatchesDesc(image.desc, image.planes[0]) &&
         image.desc.BytPerLn == image.desc.Width * 12;
}

// Falls back to 1 for a height that is not positive and for a ratio that is negative or close to
// zero, so the result is always positive. 1920 x 1080 gives about 1.78, 1920 x 0 gives 1.
float Aspect(int32_t width, int32_t height) {
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
  return aspect < 1e-7f ? 1.0f : aspect;
}

// The display's warp grid: the corners of its valid blend data, marked in the camera image.
int CornerGridOfBlendData(SLWNetDisplayNode* display, lw::SLWImage* camera, int* err) {
  // Cleared ahead of the checks, so images that do not fit leave the display with a cleared grid
  // rather than the one of an earlier run. That case still returns 1, and the blend images are
  // sent without a new grid.
  lw::SLWWarpGrid::Clear(&display->warpGrid);
  const lw::SLWImage& data = display->blendData;
  // Equal sizes are required because the camera image is marked at offsets computed from the blend
  // data's width and height.
  if (!FloatRgbPlane(data) || !FloatRgbPlane(*camera) || data.desc.Width != camera->desc.Width ||
      data.desc.Height != camera->desc.Height) {
    return 1;
  }
  SLWBlendCorners corners;
  // The number of valid pixels is not used. With none, the corners keep their zero defaults and
  // FourCornerGrid is given four points at (0, 0).
  FindBlendCorners(reinterpret_cast<const float*>(data.planes[0]->data), data.desc.Width,
                   data.desc.Height, &corners, reinterpret_cast<float*>(camera->planes[0]->data));
  double at[4][2];
  for (int k = 0; k < 4; ++k) at[k][0] = corners.column[k], at[k][1] = corners.row[k];
  lw::SLWWarpGrid* grid = &display->warpGrid;
  if (!FourCornerGrid(at, grid)) {
    *err = 37;
    return -1;
  }
  // Two rows of two points match the corner order in at: both top corners first, then both bottom
  // ones.
  grid->qPtRows = 2;
  grid->qPtCols = 2;
  grid->viewRatio = Aspect(data.desc.Width, data.desc.Height);
  // The projection ratio comes from the compound's own camera bitmap description, not from the
  // camera image marked above.
  const lw::SLWImageDesc& cameraDesc = display->compound->compound.CamBmp;
  grid->prjRatio = Aspect(cameraDesc.Width, cameraDesc.Height);
  return 1;
}

// The blend images behind the header: the combination of every part, after the display's own
// image when it goes apart. The number of images, or -1 with the combiner's error.
int32_t CombineParts(const std::vector<SLWNetDisplayNode*>& parts,
                     const SLWNetBlendImagesRequest& request, lw::SLWArray<uint8_t>* bytes,
                     int* err) {
  lw::SLWImageList all;
  for (SLWNetDisplayNode* part : parts) all.PushBack(&part->blendData);
  int32_t count = 0;
  // Both combine calls are given the same bytes array, so the own image has to be handled before
  // the combination to come first.
  if (request.blendValue == 0 && request.separateImage) {
    lw::SLWImageList own;
    own.PushBack(&parts[0]->blendData);
    if (lw::CombineBlendImages(&own, 0, bytes, request.dilation, err) != 1) return -1;
    ++count;
  }
  if (lw::CombineBlendImages(&all, request.blendValue, bytes, request.dilation, err) != 1)
    return -1;
  // 2 with the separate image, otherwise 1. This becomes the item count in the block's header, so
  // it must match the number of combine calls made.
  return count + 1;
}

}  // namespace

int SendBlendImages(SLWNetWorkingSet* set, const SLWNetBlendImagesRequest& request,
                    std::vector<uint8_t>* buffer, int* err) {
  // The parts' blend data serve this display's images alone.
  const auto release = [&](int outcome) {
    // Every return below goes through here, early failures included, so a repeated call needs the
    // parts' blend data filled again. Null parts are skipped.
    for (SLWNetDisplayNode* part : set->vSuperParts)
      if (part != nullptr) lw::SLWImage::Reset(&part->blendData);
    return outcome;
  };
  SLWNetDisplayNode* display = set->vSuperParts.empty() ? nullptr : set->vSuperParts[0];
  // The compound is needed throughout: the corner grid reads its camera bitmap, the header its
  // compoundID, and the send its core name.
  if (display == nullptr || display->calibrationStamp == 0 || display->compound == nullptr) {
    *err = 81;
    return release(-1);
  }
  // The new warp grid and the marks in the camera image stay in place when a later step fails;
  // release resets the blend data only.
  if (CornerGridOfBlendData(display, &set->cameraImage, err) != 1) return release(-1);
  lw::SLWArray<uint8_t> bytes;
  int combineErr = 0;
  const int32_t count = CombineParts(set->vSuperParts, request, &bytes, &combineErr);
  if (count < 0) {
    *err = combineErr;
    return release(-1);
  }
  const SLWRemoteEntry entry =
      BlendImagesEntry(display->displayIndex, display->compound->compound.compoundID, count);
  // Sized for header and images together, replacing whatever the buffer held before.
  buffer->assign(sizeof entry + static_cast<size_t>(bytes.count), 0);
  std::memcpy(buffer->data(), &entry, sizeof entry);
  // Skipped for an empty array, since memcpy must not be given a null source even for zero bytes.
  if (bytes.count > 0) std::memcpy(buffer->data() + sizeof entry, bytes.data, bytes.count);
  if (!request.send || request.send(display->compound->coreName, *buffer) != 1) {
    *err = 74;
    return release(-1);
  }
  *err = 0;
  return release(0);
}

// --- a core's calibration data ----------------------------------------------------------------

int RequestCoreData(std::vector<SLWNetCalibCoreNode>* cores, size_t* index,
                    const SLWCoreDataRequest& request, int* err) {
  constexpr int32_t kResults = 44;
  // Going from step 45 back to 15 lets the tables go, from 46 to 45 does not. The test looks at
  // the two steps alone and runs before the core search, so the callback is called again for each
  // further core asked with the same pair of steps. A missing callback counts as a failure.
  if (request.step < kResults && request.previousStep >= kResults &&
      (!request.releaseStepTables || request.releaseStepTables() != 1)) {
    *err = 50;
    return -1;
  }
  *index = NextCoreWithDisplays(*cores, *index);
  if (*index >= cores->size()) {
    *err = 21;
    return 1;
  }
  SLWNetCalibCoreNode& core = (*cores)[*index];
  constexpr int32_t kPreparedStep = 14;
  // showCore is optional, while a missing send is an error below.
  if (request.previousStep != kPreparedStep && request.step < kResults && request.showCore) {
    request.showCore(core);
  }
  constexpr int32_t kFirstAsk = 15;
  // This happens before the send, so when the send fails at this step the core's earlier compounds
  // are already gone.
  if (request.step == kFirstAsk) {
    // Asked afresh: what the core sent before is not its answer.
    core.compounds.clear();
    core.qCompounds = -1;
  }
  if (!request.send || request.send(kNetRequestListCompounds, core.name.c_str(), {}) != 1) {
    *err = 75;
    return -1;
  }
  *err = 0;
  return 0;
}

namespace {

// The comparison is limited to the size of szName, so a name that fills the array without a
// terminator is not read past its end; it then matches on those characters alone.
bool NamedAs(const lw::SLWEntityName& entry, const std::string& name) {
  return std::strncmp(entry.szName, name.c_str(), sizeof entry.szName) == 0;
}

// The display record of state entry i: its grid, image, content rectangle and device record.
int MakeDisplayRecord(const lw::SLWManualMPState& state, int32_t i, int32_t flags,
                      lw::SLWTransferCalib* record) {
  record->iReserved[0] = kTransferKindDisplayCalib;
  record->iReserved[1] = kTransferDisplayRecord | flags;
  lw::SLWCalibCompound& compound = record->compound;
  const lw::SLWDeviceInfo* device = i < state.devices.count ? &state.devices.data[i] : nullptr;
  if (device != nullptr) {
    compound.PrjInfo = *device;
  } else {
    compound.PrjInfo.Reset();
  }
  const lw::SLWWarpGrid* content = state.contentGrids.GetAt(i);
  // Fewer than four points cannot give the corners of a rectangle, so such a grid is treated like
  // a missing one in both modes.
  const bool points = content != nullptr && content->points.count >= 4;
  if (state.bRectMode != 0) {
    const lw::SLWWarpGrid* own = state.warpGrids.GetAt(i);
    // A missing own grid is no error: the record then goes out with the grid it was created with.
    // Only a failed copy returns -1.
    if (own != nullptr && lw::SLWWarpGrid::CopyFrom(&record->grid, own) != 1) return -1;
    if (points) {
      ContentRectangleFromGrid(*content, &compound.PartCntInfo);
    } else {
      compound.PartCntInfo.SetDefaults();
    }
    return 1;
  }
  // Outside rectangle mode the shape of the content travels as a grid image in image1, so the
  // rectangle itself stays the whole content.
  compound.PartCntInfo = lw::SLWPartCntInfo{1, 0.0f, 0.0f, 1.0f, 1.0f};
  if (points && WarpGridToGridImage(*content, 0, &record->image1) != 1) return -1;
  return 1;
}

// Appends the records' transfer forms to buffer.
bool AppendRecords(const std::vector<std::unique_ptr<lw::SLWTransferCalib>>& records,
                   std::vector<uint8_t>* buffer, int* err) {
  // The sizes are summed first so that the buffer grows once, before any pointer into it is taken;
  // growing it while writing could move the storage away from under the cursor. With records of
  // 100 and 60 bytes behind a header of h bytes, the cursor goes from h to h + 100 and ends at h +
  // 160.
  uint64_t bytes = 0;
  for (const auto& record : records) bytes += lw::SLWTransferCalib::GetBinarySize(record.get());
  const size_t start = buffer->size();
  try {
    buffer->resize(start + static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    *err = 43;
    return false;
  }
  uint8_t* cursor = buffer->data() + start;
  for (const auto& record : records) {
    // Each write moves the cursor on to the next record's place, and the end pointer bounds it.
    // After a failure the buffer holds an incomplete block, which the caller does not send.
    if (lw::SLWTransferCalib::WriteToMemory(record.get(), &cursor,
                                            buffer->data() + buffer->size()) != 1) {
      *err = 75;
      return false;
    }
  }
  return true;
}

}  // namespace

int SendDisplayCalibrations(const std::vector<SLWNetCalibCoreNode>& cores, size_t* index,
                            const lw::SLWManualMPState* state, const SLWNetBlockSender& send,
                            std::vector<uint8_t>* buffer, int* err) {
  *index = NextCoreWithDisplays(cores, *index);
  if (*index >= cores.size()) {
    *err = 21;
    return 1;
  }
  const SLWNetCalibCoreNode& core = cores[*index];
  if (core.vRemoteIndices.empty()) {
    *err = 81;
    return -1;
  }
  // Only the first remote index is used, both in the header and in the grid record.
  const int32_t remoteIndex = core.vRemoteIndices.front();
  if (remoteIndex < 0) {
    *err = 13;
    return -1;
  }
  if (state == nullptr || state->bValid == 0) {
    *err = 5;
    return -1;
  }
  const int32_t count = state->names.count;
  // One index i is used across these lists, so they must be equally long before the loop below may
  // read them in parallel.
  if (state->devices.count != count || state->contentGrids.count != count) {
    *err = 13;
    return -1;
  }
  int32_t first = 0;
  while (first < count && !NamedAs(state->names.data[first], core.name)) ++first;
  if (first >= count) {
    *err = 5;
    return -1;
  }
  // Combined into every record's flags: in rectangle mode the grid record carries 0x102 and a
  // display record 0x101, otherwise 0x2 and 0x1.
  const int32_t mode = state->bRectMode != 0 ? kTransferRectangleMode : 0;
  // Held by unique_ptr, so the early returns below free the records built so far.
  std::vector<std::unique_ptr<lw::SLWTransferCalib>> records;
  try {
    auto grid = std::make_unique<lw::SLWTransferCalib>();
    grid->iReserved[0] = kTransferKindDisplayCalib;
    grid->iReserved[1] = kTransferGridRecord | mode;
    grid->compound.compoundID = remoteIndex;
    if (lw::SLWWarpGrid::CopyFrom(&grid->grid, &state->grid) != 1) {
      *err = 43;
      return -1;
    }
    // The grid record has to be the first in the block; the display records follow in the order of
    // the state's lists.
    records.push_back(std::move(grid));
    // Entries of other cores may lie in between. For core A and the names A, B, A, first is 0,
    // entries 0 and 2 are taken and 1 is skipped, which makes three records with the grid.
    for (int32_t i = first; i < count; ++i) {
      if (!NamedAs(state->names.data[i], core.name)) continue;
      auto display = std::make_unique<lw::SLWTransferCalib>();
      if (MakeDisplayRecord(*state, i, mode, display.get()) != 1) {
        *err = 43;
        return -1;
      }
      records.push_back(std::move(display));
    }
  } catch (const std::bad_alloc&) {
    *err = 43;
    return -1;
  }
  // Built only now because the record count, grid record included, is known once the loop is done.
  const SLWRemoteEntry entry =
      DisplayCalibrationsEntry(remoteIndex, static_cast<int32_t>(records.size()));
  const auto* head = reinterpret_cast<const uint8_t*>(&entry);
  buffer->assign(head, head + sizeof entry);
  if (!AppendRecords(records, buffer, err)) return -1;
  if (!send || send(core.name.c_str(), *buffer) != 1) {
    *err = 75;
    return -1;
  }
  *err = 0;
  return 0;
}

// --- the correction preview's result ----------------------------------------------------------

namespace {

// The parts of the record the preview changed, in the transfer record: false when one is not
// copied.
bool TakeChangedParts(const lw::SLWDisplayCorrection& record, int32_t parts,
                      lw::SLWTransferCalib* result) {
  result->iReserved[0] = lw::kTransferKindCorrectionResult;
  // Tells the receiver which parts to take from the record; the parts left out keep what the new
  // record was created with.
  result->iReserved[1] = parts;
  // Has to come before the render words below, which overwrite two fields of this copy's method;
  // copied later, the compound would undo them.
  result->compound = record.compound;
  if ((parts & lw::kCorrectionPartGrid) != 0 &&
      lw::SLWWarpGrid::CopyFrom(&result->grid, &record.grid) != 1) {
    return false;
  }
  if ((parts & lw::kCorrectionPartColour) != 0)
    result->colorFactors = record.renderParam.colorFactors;
  if ((parts & lw::kCorrectionPartRenderWords) != 0) {
    // As the one-core correction writes them back: the flags in force and the kept ratio.
    result->compound.MethDesc.fDefRenderFeature = record.renderParam.fFeaturesAvail;
    result->compound.MethDesc.bKeepCntRatio = record.renderParam.iModeValue;
  }
  // Without the displays bit there is nothing left that can fail. For parts 0x5 the grid and the
  // colour factors are copied and the result is true without touching the correction entries.
  return (parts & lw::kCorrectionPartDisplays) == 0 ||
         lw::CopyMaskLayerList(&record.corrections, &result->corrections) == 1;
}

}  // namespace

int PackCorrectionResult(const lw::SLWDisplayCorrection* record, std::vector<uint8_t>* buffer,
                         int* err) {
  // Emptied first and again after a failed write, so this function leaves either a complete block
  // or an empty buffer. SendCorrectionRecord refuses an empty one by its size.
  buffer->clear();
  // Bits of the change word outside the known parts are masked off, so a record with only such
  // bits set counts as unchanged.
  const int32_t parts = record != nullptr ? record->iWord0 & lw::kCorrectionParts : 0;
  if (record == nullptr || record->remoteCores.head == nullptr || parts == 0) {
    *err = 1;
    return 1;
  }
  const lw::SLWTransferCalibPtr result = lw::MakeTransferCalib();
  if (result == nullptr) {
    *err = 43;
    return -1;
  }
  if (!TakeChangedParts(*record, parts, result.get())) {
    *err = 37;
    return -1;
  }
  const uint64_t size = lw::SLWTransferCalib::GetBinarySize(result.get());
  // The header stores the size as int32_t, so header and record together are kept within that
  // range; the cast below then cannot overflow.
  if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - sizeof(SLWRemoteEntry)) {
    *err = 43;
    return -1;
  }
  const SLWRemoteEntry entry = CorrectionResultEntry(static_cast<int32_t>(size));
  try {
    buffer->resize(sizeof entry + static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    *err = 43;
    return -1;
  }
  std::memcpy(buffer->data(), &entry, sizeof entry);
  uint8_t* cursor = buffer->data() + sizeof entry;
  if (lw::SLWTransferCalib::WriteToMemory(result.get(), &cursor, buffer->data() + buffer->size()) !=
      1) {
    buffer->clear();
    *err = 37;
    return -1;
  }
  *err = 0;
  return 1;
}

int SendCorrectionRecord(const std::vector<SLWNetCalibCoreNode>& cores, size_t* index,
                         const lw::SLWDisplayCorrection* record, std::vector<uint8_t>* buffer,
                         const SLWNetBlockSender& send, int* err) {
  // A block must be longer than its header, which rules out the empty buffer of a run with nothing
  // to send. The index is not moved in this case. Error 21 also means that no core is left, so
  // only the result, -1 or 1, tells the two apart.
  if (buffer->size() <= sizeof(SLWRemoteEntry)) {
    *err = 21;
    return -1;
  }
  size_t at = *index;
  while (at < cores.size() && cores[at].bConnected == 0) ++at;
  *index = at;
  if (at >= cores.size()) {
    *err = 21;
    return 1;
  }
  if (record == nullptr) {
    *err = 5;
    return -1;
  }
  const SLWNetCalibCoreNode& core = cores[at];
  const lw::SLWRemoteCoreDisplays* entry = record->remoteCores.head;
  while (entry != nullptr &&
         std::strncmp(entry->coreName, core.name.c_str(), sizeof entry->coreName) != 0) {
    entry = entry->next;
  }
  // The entry's first target word: the core's number of the run's super compound.
  const int32_t number = entry != nullptr ? entry->stateWords[1] : -1;
  // A core without an entry and an entry with a negative number end the same way; 0 is a valid
  // number.
  if (number < 0) {
    *err = 21;
    return -1;
  }
  // Copied out and back because the byte buffer holds no header object to write through. Only
  // iEntry changes, so one packed block serves core after core: with the numbers 2 and then 0, the
  // second call overwrites the 2 and the record behind the header stays as packed.
  SLWRemoteEntry header;
  std::memcpy(&header, buffer->data(), sizeof header);
  header.iEntry = number;
  std::memcpy(buffer->data(), &header, sizeof header);
  if (!send || send(core.name.c_str(), *buffer) != 1) {
    *err = 75;
    return -1;
  }
  *err = 0;
  return 0;
}

// --- at the session --------------------------------------------------------------------------------

int CLWSA_NetCalib::RequestCoreData(int32_t step, int32_t previousStep, int* error) {
  SLWCoreDataRequest request;
  request.step = step;
  request.previousStep = previousStep;
  // The session keeps no step tables of its own to let go.
  request.releaseStepTables = [] { return 1; };
  request.showCore = [this](const SLWNetCalibCoreNode& node) { SetProgressRowForCore(&node); };
  request.send = [this](int32_t code, const char* name, const std::vector<uint8_t>& payload) {
    return SendRemoteRequest(code, name, 1, static_cast<uint32_t>(payload.size()),
                             payload.empty() ? nullptr : payload.data());
  };
  // The free functions write their error without a null check, while callers of these methods may
  // pass a null error; the local variable stands between the two.
  int err = 0;
  // The namespace has to be spelled out, as the member function of the same name hides the free
  // one here.
  const int result = LWRunTimeEnvironement::RequestCoreData(&remoteCores, &qCoreIndex, request, &err);
  if (error != nullptr) *error = err;
  return result;
}

int CLWSA_NetCalib::SendDisplayCalibrations(int* error) {
  int err = 0;
  int result = -1;
  {
    // state points into the data set, so the hold lasts until the block has been built and sent.
    // It ends with this inner scope, before the error is handed out.
    SLWDataSetHold hold(pOwnDs, false, this, timeout);
    lw::SLWManualMPState* state = nullptr;
    if (!hold.IsHeld()) {
      err = kErrNetOwnSetNotHeld;
    } else {
      // A failed read becomes a null state, which the free function reports as error 5, though
      // only if a core is left to serve.
      if (pOwnDs->ReadLocked(this, kChannelManualMPStateAddress, &state) != 1) state = nullptr;
      std::vector<uint8_t> buffer;
      const SLWNetBlockSender send = [this](const char* name, const std::vector<uint8_t>& block) {
        return SendRemoteRequest(kNetCtrlChangeCompounds, name, 1,
                                 static_cast<uint32_t>(block.size()), block.data());
      };
      result = LWRunTimeEnvironement::SendDisplayCalibrations(remoteCores, &qCoreIndex, state,
                                                              send, &buffer, &err);
    }
  }
  if (error != nullptr) *error = err;
  return result;
}

namespace {

// The display-correction record under the own data set's shared hold, to work.
template <typename Work>
int WithCorrectionRecord(CLWSA_NetCalib* session, int* err, Work work) {
  // The hold ends when this function returns, so work must finish with the record and not keep the
  // pointer.
  SLWDataSetHold hold(session->pOwnDs, false, session, session->timeout);
  if (!hold.IsHeld()) {
    *err = kErrNetOwnSetNotHeld;
    return -1;
  }
  lw::SLWDisplayCorrection* record = nullptr;
  // What a null record means is left to work: the packer takes it as nothing to send (1 with error
  // 1), the sender as a failure (-1 with error 5).
  if (session->pOwnDs->ReadLocked(session, kChannelDisplayCorrectionAddress, &record) != 1)
    record = nullptr;
  return work(record);
}

}  // namespace

int CLWSA_NetCalib::PackCorrectionResult(std::vector<uint8_t>* buffer, int* error) {
  int err = 0;
  int result = -1;
  constexpr int kErrAgentsNotStopped = 65;
  // The agents must have stopped before the record is read. If they do not, or if the data set is
  // not held, the buffer keeps its former contents, so the result and not the buffer's size tells
  // whether anything was packed.
  if (processAgents.StopAll(timeout) != 1) {
    err = kErrAgentsNotStopped;
  } else {
    result = WithCorrectionRecord(this, &err, [&](const lw::SLWDisplayCorrection* record) {
      return LWRunTimeEnvironement::PackCorrectionResult(record, buffer, &err);
    });
  }
  if (error != nullptr) *error = err;
  return result;
}

int CLWSA_NetCalib::SendCorrectionRecord(std::vector<uint8_t>* buffer, int* error) {
  int err = 0;
  const SLWNetBlockSender send = [this](const char* name, const std::vector<uint8_t>& block) {
    return SendRemoteRequest(kNetCtrlChangeCompounds, name, 1, static_cast<uint32_t>(block.size()),
                             block.data());
  };
  // One call serves one core under its own hold; the record is needed again here to look up that
  // core's number, although the block itself was packed earlier.
  const int result = WithCorrectionRecord(this, &err, [&](const lw::SLWDisplayCorrection* record) {
    return LWRunTimeEnvironement::SendCorrectionRecord(remoteCores, &qCoreIndex, record, buffer,
                                                       send, &err);
  });
  if (error != nullptr) *error = err;
  return result;
}

}  // namespace LWRunTimeEnvironement
