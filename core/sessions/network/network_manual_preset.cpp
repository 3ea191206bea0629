/*
 * Places the displays of a manual adjustment on one canvas, packs the result into a byte block and
 * hands it to the connected cores. LayoutManualPreset turns display sizes into fractions of the
 * canvas, PackManualPreset serialises that copy, and PrepareManualPreset runs both or, with
 * compounds chosen per core, only picks an existing compound id for each connected core.
 * SendManualPreset and FinishManualPreset serve one core per call, at an index the caller keeps
 * and has to move on. The list receivedIds links the steps: sending empties it, finishing needs
 * its first id. The session methods at the end bind these functions to the session's own members.
 */
#include "core/sessions/network/network_manual_preset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/manual_compound.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/network_controller.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/calib_part_forms.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/sessions/network/network_calib_transfer.h"
#include "core/sessions/network/network_step_agents.h"

namespace LWRunTimeEnvironement {
namespace {

// A content or camera ratio at or below this counts as not given, which also keeps the divisions
// by a ratio away from zero.
constexpr float kTiny = 1e-7f;

int Fail(int* err, int code) {
  *err = code;
  return 0;
}

// The entries in rows as the arrangement places them: one row, one row per entry (a column), or
// rows of `perRow` entries.
std::vector<std::vector<lw::SLWManualMPEntry*>> Rows(lw::SLWManualMPEntryArray* entries,
                                                     int32_t arrangement, int32_t perRow) {
  // The rows hold pointers into entries->data, so the array must not grow or move while they are
  // in use.
  std::vector<std::vector<lw::SLWManualMPEntry*>> rows;
  for (int32_t i = 0; i < entries->count; ++i) {
    // The empty test comes first because rows.back() needs a row. With perRow 2, four entries give
    // rows of 2 and 2; a row arrangement opens a row for the first entry only.
    const bool newRow = rows.empty() || arrangement == kPresetColumn ||
                        (arrangement == kPresetGrid &&
                         static_cast<int32_t>(rows.back().size()) == perRow);
    if (newRow) rows.emplace_back();
    rows.back().push_back(&entries->data[i]);
  }
  return rows;
}

// Width and Height read display units only until the layout overwrites the area; after that the
// same fields are fractions of the canvas.
float Width(const lw::SLWManualMPEntry* e) { return e->area[2]; }
float Height(const lw::SLWManualMPEntry* e) { return e->area[3]; }

float RowWidth(const std::vector<lw::SLWManualMPEntry*>& row) {
  float sum = 0.0f;
  for (const auto* e : row) sum += Width(e);
  return sum;
}

float RowHeight(const std::vector<lw::SLWManualMPEntry*>& row) {
  float most = 0.0f;
  for (const auto* e : row) most = std::max(most, Height(e));
  return most;
}

// Neighbours overlap by one gap: every inner side of an entry grows by half of it.
void WidenIntoNeighbours(float* start, float* size, size_t i, size_t count, float gap) {
  if (count < 2) return;
  // The outer edges stay put, so the whole still spans 0..1. Three entries of 1/3 with a gap of
  // 1/15 become 0..0.367, 0.3..0.7 and 0.633..1: the ends grow by 1/30, the middle one by 1/15.
  if (i > 0) *start -= gap / 2.0f, *size += gap / 2.0f;
  if (i + 1 < count) *size += gap / 2.0f;
}

}  // namespace

int LayoutManualPreset(lw::SLWManualMPPreset* out, const lw::SLWManualMPPreset* in, int* err) {
  if (out == nullptr || in == nullptr) return Fail(err, 5);
  out->ResetHeader();
  // The source is the first argument here. From this point on a refusal leaves *out already
  // changed, so callers must not use it after a 0.
  if (lw::SLWManualMPPreset::AssignFrom(in, out) != 1) return Fail(err, 43);
  // The per-core arrangement is refused below along with unknown values, as it has nothing to lay
  // out; PrepareManualPreset branches off before it gets here.
  const int32_t arrangement = PresetSecondMode(*out);
  const bool fill = PresetFillMode(*out) != 0;
  if (arrangement != kPresetRow && arrangement != kPresetColumn && arrangement != kPresetGrid) {
    return Fail(err, 13);
  }
  // gridColumns counts the rows, gridRows the entries of a row.
  const int32_t rowsMost = out->gridColumns;
  const int32_t perRow = out->gridRows;
  if (arrangement == kPresetGrid) {
    if (rowsMost <= 0 || perRow <= 0) return Fail(err, 13);
    // The product is formed in 64 bits so that two large counts cannot overflow. Only the count
    // drops: five entries in a 2 x 2 grid become four, and the last one takes no part in the
    // extent.
    out->entries.count = static_cast<int32_t>(
        std::min<int64_t>(out->entries.count, int64_t{rowsMost} * perRow));
  }
  if (out->entries.count < 1) return Fail(err, 13);
  const auto rows = Rows(&out->entries, arrangement, perRow);
  const float mx = fill ? 0.0f : out->margins[0];
  const float my = fill ? 0.0f : out->margins[1];
  float width = 0.0f;
  float height = 0.0f;
  for (const auto& row : rows) {
    // The extent is the widest row by the sum of the row heights, each row being as tall as its
    // tallest entry.
    width = std::max(width, RowWidth(row));
    height += RowHeight(row);
  }
  width += 2.0f * mx;
  height += 2.0f * my;
  // Written as negated comparisons so that a NaN extent is refused too. Later steps divide by both
  // sides.
  if (!(width > 0.0f) || !(height > 0.0f)) return Fail(err, 13);
  // The canvas: the extent widened or heightened to the content ratio.
  const float ratio = fill ? 0.0f : out->contentRatio;
  float canvasW = width;
  float canvasH = height;
  if (ratio <= kTiny) {
    out->contentRatio = width / height;
  } else {
    // The canvas never gets smaller than the extent. At 16:9 an extent of 4040 x 1280 gives 4040 x
    // 2272.5; one of 1200 x 1700 would get a height of only 675, so the height stays at 1700 and
    // the width becomes 3022.2.
    canvasH = width / ratio;
    if (height > canvasH) canvasH = height, canvasW = ratio * height;
  }
  if (!fill) {
    // The part of the canvas a camera of its ratio sees of the extent.
    float areaW = width;
    float areaH = height;
    const float camera = out->cameraRatio;
    if (camera > kTiny) {
      // Cuts the extent down to the camera's ratio on the side that is too long. For 4040 x 1280
      // and a 4:3 camera, 3.16 is above 1.33, so the width shrinks to 1706.7 and the height stays.
      if (areaW / areaH > camera) {
        areaW = areaH * camera;
      } else {
        areaH = areaW / camera;
      }
    }
    float* used = out->entry.area;
    used[0] = (canvasW - areaW) / 2.0f / canvasW;
    used[1] = (canvasH - areaH) / 2.0f / canvasH;
    used[2] = areaW / canvasW;
    used[3] = areaH / canvasH;
  }
  // Every row starts at this same left edge, taken from the widest row, so a shorter row is
  // left-aligned and not centred. For an extent as wide as its canvas of 4040 with margin 100 it
  // is 100 / 4040.
  const float startX = fill ? 0.0f : ((canvasW - width) / 2.0f + mx) / canvasW;
  float y = fill ? 0.0f : ((canvasH - height) / 2.0f + my) / canvasH;
  // The gaps matter only without margins, where they set the overlap; with margins the entries
  // touch.
  const float gapX = out->margins[2] / canvasW;
  const float gapY = out->margins[3] / canvasH;
  for (size_t r = 0; r < rows.size(); ++r) {
    // Must be read before the inner loop, which replaces the heights of this row by fractions of
    // the canvas.
    const float rowH = RowHeight(rows[r]) / canvasH;
    float x = startX;
    for (size_t i = 0; i < rows[r].size(); ++i) {
      float* area = rows[r][i]->area;
      // Both sizes are taken out before area is overwritten, since Width and Height read the same
      // four floats.
      const float w = Width(rows[r][i]) / canvasW;
      const float h = Height(rows[r][i]) / canvasH;
      area[0] = x;
      area[1] = y;
      area[2] = w;
      area[3] = h;
      if (fill) {
        // Only the stored area grows. The running x and y advance by the plain sizes, so the
        // overlap does not shift later entries.
        WidenIntoNeighbours(&area[0], &area[2], i, rows[r].size(), gapX);
        WidenIntoNeighbours(&area[1], &area[3], r, rows.size(), gapY);
      }
      x += w;
    }
    // A column's rows are its entries, each as tall as itself.
    y += rowH;
  }
  // The limit applies to the stored pixel size alone: the areas are already relative and stay as
  // they are. A canvas of 4040 x 2272.5 is scaled by 3072 / 4040 to 3072 x 1728. Without margins
  // the extent is kept at any size.
  if (!fill && std::max(canvasW, canvasH) > kPresetCanvasMost) {
    const float scale = kPresetCanvasMost / std::max(canvasW, canvasH);
    canvasW *= scale;
    canvasH *= scale;
  }
  out->iWords2[0] = static_cast<int32_t>(std::lround(canvasW));
  out->iWords2[1] = static_cast<int32_t>(std::lround(canvasH));
  *err = 0;
  return 1;
}

namespace {

// The display arrangement of the method (2 a row, 3 a column, 1 a grid).
int32_t MethodArrangement(int32_t presetArrangement) {
  return presetArrangement == kPresetRow ? 2 : presetArrangement == kPresetColumn ? 3 : 1;
}

// The next connected core from index on; cores.size() when none is left.
size_t NextConnected(const std::vector<SLWNetCalibCoreNode>& cores, size_t index) {
  while (index < cores.size() && cores[index].bConnected == 0) ++index;
  // The core at index itself is a candidate, so a caller that does not step past a served core
  // gets the same one again.
  return index;
}

// The first display compound adjusted by hand among the core's compounds whose used displays
// are all chosen on the core; -1 when none.
int32_t ManualCompoundOf(const SLWNetCalibCoreNode& core) {
  constexpr size_t kRecord = sizeof(lw::SLWCalibCompound);
  constexpr int32_t kManualGeometry = 5;
  // The compounds are a plain byte buffer of records end to end; each is copied into a real object
  // before its fields are read, which avoids misaligned access.
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  const auto chosen = [&](int32_t id) {
    return std::any_of(core.selected.begin(), core.selected.end(),
                       [id](const lw::SLWRemoteDisplayEntry& d) { return d.resID == id; });
  };
  // The bound admits whole records only, so trailing bytes shorter than a record are ignored.
  for (size_t at = 0; at + kRecord <= core.compounds.size(); at += kRecord) {
    std::memcpy(static_cast<void*>(compound.get()), core.compounds.data() + at, kRecord);
    // Negative ids are passed over as well, which keeps -1 free to mean that nothing was found.
    if (compound->MethDesc.tCorrGeom != kManualGeometry ||
        (compound->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0 ||
        compound->compoundID < 0) {
      continue;
    }
    bool all = true;
    for (const lw::SLWScatterCalibInfo& member : compound->ScatterCalibInfo) {
      // Slots with bSuitable 0 are unused and their resID is not looked at.
      if (member.bSuitable != 0 && !chosen(member.srcPrjInfo.resID)) all = false;
    }
    if (all) return compound->compoundID;
  }
  return -1;
}

}  // namespace

int PackManualPreset(const lw::SLWManualMPPreset& preset, const SLWNetGeoMethod& geo,
                     std::vector<uint8_t>* buffer, int* err) {
  const uint64_t size = lw::ManualMPSetSize(&preset);
  SLWRemoteEntry entry;
  entry.tAddressing = 0;
  entry.iKind = kRemoteKindManualLayout;
  entry.bPayload = 1;
  // Counts the preset only. Two entries give 4704 bytes here, while 4880 follow the header because
  // the method block comes behind the preset.
  entry.qPayloadSize = static_cast<int32_t>(size);
  lw::SLWMethDesc method;
  constexpr int32_t kManualGeometry = 5;
  constexpr uint32_t kManualRenderFlags = 83;
  method.tCorrGeom = kManualGeometry;
  method.fDefRenderFeature = kManualRenderFlags;
  method.bKeepCntRatio = 0;
  method.tDisplayArrangement = MethodArrangement(PresetArrangement(preset));
  // Without the blend flag tCamSpaceConvert keeps its default.
  if ((geo.fFlags & lw::kNetCalibValueFlags[kNetGeoFieldBlend]) != 0)
    method.tCamSpaceConvert = method.tDisplayArrangement;
  const float blend[4] = {1.0f, 0.5f, 0.2f, 0.5f};
  // Ties the buffer size below to what is really copied; a change to SLWMethDesc stops the build
  // here instead of shifting the block.
  static_assert(sizeof method + sizeof blend == kManualMethodBlockSize);
  try {
    buffer->assign(sizeof entry + static_cast<size_t>(size) + kManualMethodBlockSize, 0);
  } catch (const std::bad_alloc&) {
    *err = lw::kErrArrayGrowFailed;
    return 0;
  }
  std::memcpy(buffer->data(), &entry, sizeof entry);
  uint8_t* cursor = buffer->data() + sizeof entry;
  // The writer moves cursor past the preset, and the method block is then copied to wherever it
  // stopped.
  if (size == 0 || lw::ManualMPSetToMemory(&cursor, cursor + size, &preset) != 1) {
    // Emptied so that a half-written block cannot go out: SendManualPreset refuses an empty buffer
    // with 81.
    buffer->clear();
    *err = lw::kErrArrayGrowFailed;
    return 0;
  }
  std::memcpy(cursor, &method, sizeof method);
  std::memcpy(cursor + sizeof method, blend, sizeof blend);
  *err = 0;
  return 1;
}

int PrepareManualPreset(std::vector<SLWNetCalibCoreNode>* cores,
                        const lw::SLWManualMPPreset* preset, bool previousSuperCompound,
                        const SLWNetGeoMethod& geo, std::vector<uint8_t>* buffer, int* err,
                        lw::SLWManualMPPreset* laidOut) {
  const auto fail = [err](int code) {
    *err = code;
    return -1;
  };
  if (preset == nullptr) return fail(75);
  if (preset->bValid == 0) return fail(13);
  if (PresetArrangement(*preset) == kPresetPerCore) {
    if (!previousSuperCompound) return fail(13);
    // The cores are filled one after another, so a failure at a later core leaves the earlier ones
    // with their new id. The buffer is not touched on this path.
    for (SLWNetCalibCoreNode& core : *cores) {
      if (core.bConnected == 0) continue;
      core.receivedIds.clear();
      const int32_t id = ManualCompoundOf(core);
      if (id < 0) return fail(5);
      core.receivedIds.push_back(id);
    }
    *err = 1;
    return 1;
  }
  lw::SLWManualMPPreset laid;
  if (LayoutManualPreset(&laid, preset, err) != 1) return -1;
  if (PackManualPreset(laid, geo, buffer, err) != 1) return -1;
  if (laidOut != nullptr && lw::SLWManualMPPreset::Assign(&laid, laidOut) != 1) return fail(43);
  *err = 0;
  return 1;
}

int PrepareManualCanvas(const lw::SLWManualMPPreset* laid, const lw::SLWCalibData& previous,
                        lw::SLWManualMPState* state, int* err) {
  // Cleared before anything is checked, so the old state is gone even when -1 is returned.
  lw::SLWManualMPState::Clear(state);
  // The grid interpolation a core gives the compound it makes of a layout.
  constexpr int32_t kCoreGridParameter = 1;
  const bool grid = laid != nullptr
                        ? ManualCompoundGrid(*laid, kCoreGridParameter, &state->grid)
                        : lw::SLWWarpGrid::CopyFrom(&state->grid, &previous.VCDef) == 1;
  // A very small extent can pass the layout and still fail here: 0.4 rounds to a canvas of 0 and
  // gives 13. A failed grid is reported first, as 43.
  state->canvasW = laid != nullptr ? PresetCanvasWidth(*laid) : previous.CamBmp.desc.Width;
  state->canvasH = laid != nullptr ? PresetCanvasHeight(*laid) : previous.CamBmp.desc.Height;
  *err = !grid ? 43 : state->canvasW <= 0 || state->canvasH <= 0 ? 13 : 0;
  return *err == 0 ? 1 : -1;
}

int SendManualPreset(std::vector<SLWNetCalibCoreNode>* cores, size_t* index,
                     const std::vector<uint8_t>& buffer, const SLWNetBlockSender& send, int* err) {
  *index = NextConnected(*cores, *index);
  // The index is left on the core found, not behind it; the caller has to add one before the next
  // call.
  if (*index >= cores->size()) {
    *err = 21;
    return 1;
  }
  SLWNetCalibCoreNode& core = (*cores)[*index];
  // Done before the buffer is checked, so ids from an earlier round cannot reach
  // FinishManualPreset.
  core.receivedIds.clear();
  if (buffer.empty()) {
    *err = 81;
    return -1;
  }
  if (!send || send(core.name.c_str(), buffer) != 1) {
    *err = 75;
    return -1;
  }
  *err = 0;
  return 0;
}

int FinishManualPreset(const std::vector<SLWNetCalibCoreNode>& cores, size_t* index,
                       const SLWNetCommandSender& send, int* err) {
  *index = NextConnected(cores, *index);
  if (*index >= cores.size()) {
    *err = 21;
    return 1;
  }
  const SLWNetCalibCoreNode& core = cores[*index];
  // An empty list and a negative id are told apart, as 81 and 13, and nothing is sent for either.
  if (core.receivedIds.empty()) {
    *err = 81;
    return -1;
  }
  if (core.receivedIds.front() < 0) {
    *err = 13;
    return -1;
  }
  const SLWRemoteEntry entry =
      RemoteCommandEntry(3, 0, core.receivedIds.front(), kRemoteCommandTakeCompound);
  if (!send || send(core.name.c_str(), entry) != 1) {
    *err = 75;
    return -1;
  }
  *err = 0;
  return 0;
}

// --- at the session --------------------------------------------------------------------------------

int CLWSA_NetCalib::PrepareManualPreset(std::vector<uint8_t>* buffer, int* error) {
  int err = 0;
  int result = -1;
  {
    SLWDataSetHold hold(pOwnDs, true, this, timeout);
    lw::SLWManualMPPreset* preset = nullptr;
    lw::SLWManualMPState* state = nullptr;
    if (!hold.IsHeld()) {
      err = kErrNetOwnSetNotHeld;
    } else {
      // A failed read is turned into a null preset, which the function below reports as 75.
      if (pOwnDs->ReadLocked(this, kChannelManualMPPresetAddress, &preset) != 1) preset = nullptr;
      const bool previous = HoldsCalibration(extCompound);
      lw::SLWManualMPPreset laid;
      // The namespace has to be spelled out, since the plain name would find this member function.
      // The same holds in the two methods below.
      result = LWRunTimeEnvironement::PrepareManualPreset(&remoteCores, preset, previous,
                                                          geoParam, buffer, &err, &laid);
      // The cores give their displays without the canvas they were laid out on.
      int canvasErr = 0;
      // The order of the tests matters: state is set by the read and checked before use. err 1
      // marks compounds chosen per core, where laid was not filled, so null is passed.
      if (result == 1 &&
          (pOwnDs->ReadLocked(this, kChannelManualMPStateAddress, &state) != 1 ||
           state == nullptr ||
           PrepareManualCanvas(err == 1 ? nullptr : &laid, extCompound, state, &canvasErr) != 1)) {
        result = -1;
        // canvasErr is still 0 when the state could not be read, as PrepareManualCanvas sets a
        // code on each failure.
        err = canvasErr != 0 ? canvasErr : kErrNetOwnSetNotHeld;
      }
      hold.Unlock(result == 1);
    }
  }
  if (error != nullptr) *error = err;
  return result;
}

int CLWSA_NetCalib::SendManualPreset(const std::vector<uint8_t>& buffer, int* error) {
  int err = 0;
  const SLWNetBlockSender send = [this](const char* name, const std::vector<uint8_t>& block) {
    return SendRemoteRequest(kNetCtrlChangeCompounds, name, 1, static_cast<uint32_t>(block.size()),
                             block.data());
  };
  // qCoreIndex is shared with FinishManualPreset. Once sending has run past the last core it must
  // be set back, or finishing ends at once with 21.
  const int result =
      LWRunTimeEnvironement::SendManualPreset(&remoteCores, &qCoreIndex, buffer, send, &err);
  if (error != nullptr) *error = err;
  return result;
}

int CLWSA_NetCalib::FinishManualPreset(int* error) {
  int err = 0;
  const SLWNetCommandSender send = [this](const char* name, const SLWRemoteEntry& entry) {
    // The command entry is the entire payload here, unlike the block above, where the entry is
    // only the head.
    return SendRemoteRequest(kNetCtrlReadCalibItem, name, 1, sizeof entry, &entry);
  };
  const int result = LWRunTimeEnvironement::FinishManualPreset(remoteCores, &qCoreIndex, send, &err);
  if (error != nullptr) *error = err;
  return result;
}

}  // namespace LWRunTimeEnvironement
