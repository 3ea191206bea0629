// CLWPA_ManualMPAdjust in its adjust mode: the compound's displays show the test pattern through
// their own grids, the user edits the grids with mouse and keys on the projection or through the
// wizard's commands, and on confirmation the edits go back into the compound's records.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <opencv2/imgproc.hpp>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/runtime_services.h"
#include "core/api/core_runtime.h"
#include "core/imaging/analysis/compound_blend_weights.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/map_render_request.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/resource_pictures.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/manual_mp_channels.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/display/uci_data_set.h"
#include "core/runtime/base/time_stamp.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/manual/manual_mp_adjust_step.h"
#include "core/steps/manual/manual_mp_commands.h"
#include "core/steps/manual/manual_mp_store.h"

namespace LWRunTimeEnvironement {
namespace {

// These codes go to StepFailure. One code can serve several checks: kErrNotFound stands for a
// compound that is gone, a display without its record and a state that is not valid, so the code
// alone does not tell which check failed.
constexpr int kErrNotFound = 7;
constexpr int kErrChanged = 8;
constexpr int kErrRefused = 13;
constexpr int kErrUnknownInput = 21;
constexpr int kErrDisplayLink = 32;
constexpr int kErrImage = 40;
constexpr int kErrShow = 48;
constexpr int kErrInputRules = 72;
constexpr int kErrWrite = 74;
constexpr int kErrNothing = 75;
constexpr int kErrRender = 89;
constexpr int32_t kCorrGeomGrid = 5;
constexpr uint32_t kRenderRectangleMode = 0x02;
constexpr uint32_t kExtCalibMarkers = 0x100;
constexpr uint32_t kExtCalibDisplay = 0x01;
// The flag separates the two kinds of record: FindAdjustedCompound demands it, and both passes of
// FindDisplayCalib refuse a record that has it.
constexpr uint32_t kExtCalibDisplayCompound = 0x02;
constexpr uint32_t kRenderTimeout = 60000;  // ms; a render of the display output
// The wizard picture's background, in channel order.
constexpr uint8_t kWizardBackground[3] = {32, 128, 164};

// The display's own record in the compound array: the same owner, the same display, a grid
// calibration of one display.
int32_t FindDisplayCalib(const lw::SLWCalibCompoundArray& compounds, const lw::SLWDeviceInfo& owner,
                         int32_t resId) {
  // The flagged records are searched completely before the unflagged ones. With an unflagged
  // record at index 2 and a flagged one of this owner at index 5, both for the same display, the
  // result is 5; a single merged loop would give 2.
  for (int32_t i = 0; i < compounds.count; ++i) {
    const lw::SLWCalibCompound& c = compounds[i];
    if (c.PrjInfo.resID == resId && c.MethDesc.tCorrGeom == kCorrGeomGrid &&
        (c.MethDesc.fExtCalib & kExtCalibDisplayCompound) == 0 &&
        (c.MethDesc.fExtCalib & kExtCalibDisplay) != 0 && c.CamInfo.resID == owner.resID) {
      return i;
    }
  }
  // Records stored without the display flag are single-display records too.
  for (int32_t i = 0; i < compounds.count; ++i) {
    const lw::SLWCalibCompound& c = compounds[i];
    if (c.PrjInfo.resID == resId && c.MethDesc.tCorrGeom == kCorrGeomGrid &&
        (c.MethDesc.fExtCalib & (kExtCalibDisplayCompound | 0x800u)) == 0) {
      return i;
    }
  }
  return -1;
}

// The compound's display compound record index, or -1.
int32_t FindAdjustedCompound(const lw::SLWCalibCompoundArray& compounds, int32_t id) {
  // The index is good only for the array passed in. Callers therefore read the array under the
  // store's lock and search by id again instead of keeping an index from an earlier read.
  int32_t index = -1;
  if (lw::FindCalibSet(&index, &compounds, id, lw::kCalibKindDisplayCompound) != 1) return -1;
  return (compounds[index].MethDesc.fExtCalib & kExtCalibDisplayCompound) != 0 ? index : -1;
}

// The caller must hold the set's lock, and may use the returned pointer only while it does: it
// leads to the set's own record, so writing through it changes the set. A failed read gives null.
SLWDxContent* RecordOf(CLWDataSet* set, CLWAgent* reader, LWDataSetChannel channel) {
  SLWDxContent* record = nullptr;
  if (set->ReadLocked(reader, channel, &record) != 1) return nullptr;
  return record;
}

// The grid's points' use words follow their handles' selection (0 beyond the handles).
void MarkSelection(lw::SLWWarpGrid* grid, const lw::SLWHandleSet* handles) {
  // Point i belongs to handle i. Null handles clear the whole marking; with 9 points and 4
  // handles, points 4 to 8 get 0.
  for (int32_t i = 0; i < grid->points.Count(); ++i) {
    const bool selected =
        handles != nullptr && i < handles->handles.count && handles->handles[i].selected != 0;
    grid->points[i].fUse = selected ? 1u : 0u;
  }
}

bool MakeFloatImage(lw::SLWImage* image, int32_t w, int32_t h) {
  lw::SLWImageDesc desc;
  return lw::SLWImageDesc::Set(&desc, "blend source", w, h, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0) ==
             1 &&
         lw::SLWImage::Create(image, &desc, 1) == 1;
}

// A render of the grid by the display output (a warp grid's map: coverage in the third channel;
// with second set, the display-sized form).
int RenderGrid(CLWAgent* output, const lw::SLWWarpGrid& grid, bool second, lw::SLWImage* image) {
  lw::SLWMapRenderRequest request;
  request.kind = lw::kImageJobWarpGridMap;
  request.params[1] = second ? 1.0f : 0.0f;
  request.plane = 0;
  request.image = image;
  // The request carries only the addresses of the grid and the image, so both must live until
  // SendRequest returns. Any answer but 1 becomes 0, so a timeout and a failed render look the
  // same to the caller.
  request.object = &grid;
  return CLWAgent::SendRequest(output, lw::kAgentMsgMapRender, &request, kRenderTimeout) == 1 ? 1
                                                                                               : 0;
}

// The owned images of one blending.
struct BlendImages {
  // Each image is allocated on its own, so a pointer from Add stays good while the vector grows.
  // The destructor releases the pixels on every way out, which lets callers return early without
  // cleaning up.
  std::vector<std::unique_ptr<lw::SLWImage>> owned;
  lw::SLWImage* Add() {
    owned.push_back(std::make_unique<lw::SLWImage>());
    return owned.back().get();
  }
  ~BlendImages() {
    for (auto& image : owned) lw::SLWImage::Reset(image.get());
  }
};

}  // namespace

// --- activation -----------------------------------------------------------------------------

int CLWPA_ManualMPAdjust::OnAdjustCycle(int* error) {
  // This has to come first: the members below point at channels of the step's own data set that
  // PrepareAdjust fills.
  if (PrepareAdjust(error) != 1) return -1;
  SLWGuiDataEntry members[3] = {
      MakeGuiMember(kCtrlManualMPCommand, pOwnSet, kChannelSelectionWords, true),
      MakeGuiMember(kCtrlAdjustState, pOwnSet, kChannelManualMPStateAddress, true),
      MakeGuiMember(kCtrlCamera, pOwnSet, kChannelImageDescriptor, false)};
  members[2].fLinkMask = 0;
  // With a camera data set, the camera member shows that set's image and follows its owner's
  // writes. With a negative id or a set that is not found, it stays on the own set's wizard
  // picture, with no link mask.
  if (CLWDataSet* camera = idCameraSet >= 0 ? FindDataSet(idCameraSet) : nullptr) {
    members[2] = MakeGuiMember(kCtrlCamera, camera, kChannelImageDescriptor, true);
    members[2].fLinkMask = kChangeMaskOwnerWrites;
  }
  return OpenInteraction(kInteractionAdjust, members, 3, 1, true, error) == 1 ? 1 : -1;
}

int CLWPA_ManualMPAdjust::PrepareAdjust(int* error) {
  // Links that are already there mean the preparation has run before. A second run would append to
  // the per-display arrays and break their common index.
  if (!displayLinks.empty() || idCompound < 0) return StepFailure(error, kErrRefused);
  lw::SLWCalibCompoundArray compounds;
  lw::SLWManualMPState state;
  {
    SLWLinkHold hold;
    // The lock covers the whole block: AddAdjustDisplays reads further record addresses through
    // the same link, and such an address may be used only while the lock is held.
    if (hold.Lock(pCompoundLink, 1, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    pCompoundLink->Read(kChannelCalibCompounds, &compounds);
    const int32_t index = FindAdjustedCompound(compounds, idCompound);
    if (index < 0 || compounds[index].uidCompoundDS < 0) return StepFailure(error, kErrNotFound);
    if (compounds[index].MethDesc.tCorrGeom != kCorrGeomGrid)
      return StepFailure(error, kErrChanged);
    SLWCalibEntryAccess access;
    access.index = index;
    if (pCompoundLink->Read(kChannelCalibEntryAddress, &access) != 1 || access.pRecord == nullptr)
      return StepFailure(error, kErrNothing);
    // From here the step works on this copy. The stored record is not touched until
    // WriteAdjustedCompound, so ending without confirmation leaves it as it was.
    if (!working.CopyFrom(*access.pRecord)) return StepFailure(error, kErrStepNoMemory);
    // Kept so that OnLinkChanged can tell whether another writer has changed the compound since
    // this read.
    stamp = compounds[index].timeStamp;
    if (AddAdjustDisplays(&state, compounds, error) != 1) return -1;
  }
  // The background takes the size of the compound's output, known from its record.
  if (LoadBackground() != 1) return StepFailure(error, kErrImage);
  // The blend maps from the record count as matching its grids until the first grid change, which
  // resets them and sets bMasksChanged.
  bBlendComputed = 1;
  bMasksChanged = 0;
  // The step's own method overrides the stored linearization. The tolerance keeps plain float
  // noise from counting as a change, and bMethodChanged makes the write-back store the new value.
  if (std::fabs(working.MethDesc.fEdgeBlendLinearize - methDesc.fEdgeBlendLinearize) > 1e-7f) {
    working.MethDesc.fEdgeBlendLinearize = methDesc.fEdgeBlendLinearize;
    bMethodChanged = 1;
  }
  state.bValid = 1;
  {
    SLWLinkHold own;
    if (LockLinkForWrite(pOwnLink) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    // The hold takes over the lock just obtained, so every return from this block releases it.
    own.Adopt(pOwnLink);
    lw::SLWImage picture;
    lw::SLWImageDesc desc;
    bool made = lw::SLWImageDesc::Set(&desc, "wizard", state.canvasW, state.canvasH,
                                      lw::LW_PF_BGR24, 1, 0, 0, 0) == 1 &&
                lw::SLWImage::Create(&picture, &desc, 1) == 1;
    if (made) {
      for (int32_t y = 0; y < desc.Height; ++y) {
        // Rows are found by BytPerLn and not by Width * 3, because a row may carry padding at its
        // end.
        uint8_t* row = picture.planes[0]->data + static_cast<size_t>(y) * desc.BytPerLn;
        for (int32_t x = 0; x < desc.Width; ++x) std::memcpy(row + x * 3, kWizardBackground, 3);
      }
      picture.planes[0]->state = 1;
    }
    lw::SLWImageDesc shown = desc;
    shown.tDesired = 1;
    // The chain stops at the first write that fails. The picture is released below in either case,
    // before the result is looked at.
    const bool written = made && pOwnLink->Write(kChannelManualMPState, &state) == 1 &&
                         pOwnLink->Write(kChannelSelectionWords, kSelectionWordDefaults) == 1 &&
                         pOwnLink->Write(kChannelImageDescriptor, &shown) == 1 &&
                         pOwnLink->Write(kChannelImagePlane, picture.planes[0]) == 1;
    lw::SLWImage::Reset(&picture);
    if (!written) return StepFailure(error, kErrWrite);
  }
  // The own link's lock is released by now. LinkAdjustSets also finds pOutputSet, without which
  // the two output calls below would return 1 and do nothing.
  if (LinkAdjustSets(state, error) != 1) return -1;
  // Preparing comes before showing, because it resets the record and clears the image-changed
  // flag; the other way round the background would not be announced.
  return PrepareCompoundOutput() == 1 && ShowCompoundOutput() == 1 ? 1
                                                                    : StepFailure(error, kErrShow);
}

// Needs the compound link locked by the caller. It fills displayAgents, displaySets, inputSets and
// the state's per-display lists in the order of the ScatterCalib nodes, so that one index means
// the same display in all of them. The other methods rely on that index.
int CLWPA_ManualMPAdjust::AddAdjustDisplays(lw::SLWManualMPState* state,
                                            const lw::SLWCalibCompoundArray& compounds,
                                            int* error) {
  state->canvasW = working.CamBmp.desc.Width;
  state->canvasH = working.CamBmp.desc.Height;
  // An empty canvas is refused here, before its height becomes a divisor below.
  if (state->canvasW <= 0 || state->canvasH <= 0) return StepFailure(error, kErrRefused);
  if (lw::SLWWarpGrid::CopyFrom(&state->grid, &working.VCDef) != 1)
    return StepFailure(error, kErrStepNoMemory);
  // Rectangle mode decides what is edited: the warp grids with their handles when it is on, the
  // content grids without handles when it is off.
  bRectMode = (methDesc.fDefRenderFeature & kRenderRectangleMode) != 0 ? 1 : 0;
  bMarkers = (methDesc.fExtCalib & kExtCalibMarkers) != 0 ? 1 : 0;
  state->bRectMode = bRectMode;
  lw::SLWDeviceInfoArray devices;
  {
    SLWLinkHold hold;
    if (hold.Lock(pResourceLink, 1, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    pResourceLink->Read(kChannelDisplayResources, &devices);
  }
  // The casts come before the division: a canvas of 3840 x 1080 gives about 3.56, where whole
  // numbers would give 3.
  const float ratio = static_cast<float>(state->canvasW) / static_cast<float>(state->canvasH);
  bool missing = false;
  for (lw::SLWCalibDisplayNode* node = working.ScatterCalib.head; node != nullptr;
       node = node->next) {
    const int32_t resId = node->srcPrjInfo.resID;
    const lw::SLWDeviceInfo* device = nullptr;
    for (int32_t k = 0; k < devices.count && device == nullptr; ++k) {
      if (devices[k].resID == resId && devices[k].bPresent != 0) device = &devices[k];
    }
    const int32_t calib = FindDisplayCalib(compounds, working.CamInfo, resId);
    // The way to a display goes from its resource id to a present device, by iIndex to its agent,
    // and by the agent's name to its data set. A break at any point leaves set null, and the
    // display counts as missing.
    CLWAgent* agent =
        device != nullptr && device->iIndex >= 0
            ? core->deviceAgentRegistry.FindById(device->iIndex, timeout, nullptr)
            : nullptr;
    CLWDataSet* set = nullptr;
    if (agent != nullptr) core->dataSetRegistry.FindByName(agent->name, &set, timeout, nullptr);
    CLWDataSet* input = nullptr;
    // The display's input set matters only when markers are shown. Without markers input stays
    // null, and that is no error.
    if (set != nullptr && bMarkers != 0) {
      int32_t inputId = -1;
      if (CLWAgent::SendRequest(agent, kAgentMsgUciId, &inputId, timeout) == 1 && inputId >= 0)
        input = FindDataSet(inputId);
    }
    SLWCalibEntryAccess access;
    access.index = calib;
    if (calib < 0 || set == nullptr || (bMarkers != 0 && input == nullptr) ||
        pCompoundLink->Read(kChannelCalibEntryAddress, &access) != 1 || access.pRecord == nullptr) {
      // The loop goes on, but one missing display fails the whole preparation afterwards, so
      // arrays with a gap are never used.
      missing = true;
      continue;
    }
    if (lw::SLWManualMPState::AddDisplayCalib(access.pRecord, state, device, ratio) != 1)
      return StepFailure(error, kErrStepNoMemory);
    // device cannot be null here: a set was found only through an agent, and the agent only
    // through a device.
    node->srcPrjInfo = *device;
    displayAgents.push_back(agent);
    displaySets.push_back(set);
    // Pushed even when null, so that the input sets keep the same index as the displays.
    inputSets.push_back(input);
  }
  if (missing || displaySets.empty()) return StepFailure(error, kErrNotFound);
  return 1;
}

int CLWPA_ManualMPAdjust::LinkAdjustSets(const lw::SLWManualMPState& state, int* error) {
  for (CLWDataSet* set : displaySets) {
    CLWInterOb* link = nullptr;
    if (LinkDataSet(set, 0, kLinkPlain, &link, error) != 1)
      return StepFailure(error, kErrDisplayLink);
    displayLinks.push_back(link);
  }
  // A compound without an output data set is accepted: the pointer stays null and the output
  // methods then report success without doing anything.
  pOutputSet = FindDataSet(working.uidCompoundDS);
  if (pOutputSet != nullptr && LinkDataSet(pOutputSet, 0, kLinkPlain, &pOutputLink, error) != 1)
    return StepFailure(error, kErrDisplayLink);
  // Without markers the displays show no grids and send no input, so no input links are made.
  if (bMarkers == 0) return 1;
  for (size_t i = 0; i < inputSets.size(); ++i) {
    CLWInterOb* link = nullptr;
    // The step's links are on already: this one starts and turns on now.
    if (LinkDataSet(inputSets[i], kChangeMaskOwnerWrites, kLinkPlain, &link, error) != 1 ||
        link->Start(error) != 1 || link->Activate() != 1) {
      return StepFailure(error, kErrDisplayLink);
    }
    inputLinks.push_back(link);
    // The same choice of grid as in OnDisplayInput, so the user sees the grid that the mouse and
    // keys will edit.
    const lw::SLWWarpGrid* grid = bRectMode != 0 ? state.warpGrids.GetAt(static_cast<int32_t>(i))
                                                 : state.contentGrids.GetAt(static_cast<int32_t>(i));
    const lw::SLWHandleSet* handles =
        bRectMode != 0 ? state.handleSets.GetAt(static_cast<int32_t>(i)) : nullptr;
    // Redraw without modified: the grid appears as an overlay, while the geometry the display
    // already uses stays.
    if (grid != nullptr) PushGridToDisplay(i, *grid, handles, true, false);
  }
  return 1;
}

int CLWPA_ManualMPAdjust::LoadBackground() {
  char path[260] = {};
  lw::SLWImage::Reset(&background);
  // The chain stops at the first step that fails, so a missing name, an empty name and a file that
  // does not load all lead to the built-in pattern below.
  bool loaded = core != nullptr &&
                FrontendOf(core).GetUserDefinedTestPatternFileName(path, nullptr, timeout) == 1 &&
                path[0] != 0 && lw::LoadImageFile(path, &background) == 1;
  if (!loaded) {
    const lw::SLWImageDesc* desc = nullptr;
    const uint8_t* pixels = nullptr;
    if (lw::LoadStdTestPatternWide(&desc, &pixels) != 1 || desc == nullptr || pixels == nullptr)
      return 0;
    lw::SLWImageDesc copy = *desc;
    if (lw::SLWImage::Create(&background, &copy, 1) != 1) return 0;
    // The image was created from a copy of the pattern's own description, so its plane has room
    // for the BytPerBm bytes copied.
    std::memcpy(background.planes[0]->data, pixels, static_cast<size_t>(copy.BytPerBm));
    background.planes[0]->state = 1;
  }
  // The task's resolution wins over the record's when it is known and both sides are positive: a
  // record of 3840 x 1080 and a task of 1920 x 1080 give 1920 x 1080.
  int32_t width = working.PrjInfo.rDimW, height = working.PrjInfo.rDimH;
  int32_t taskW = 0, taskH = 0;
  if (core != nullptr && core->processInterface.GetTaskResolution(&taskW, &taskH, timeout) == 1 &&
      taskW > 0 && taskH > 0) {
    width = taskW;
    height = taskH;
  }
  // With no usable size the background keeps its own, and this still counts as success.
  if (width <= 0 || height <= 0) return 1;
  return lw::ResizeImage(&background, width, height) == 1 ? 1 : 0;
}

int CLWPA_ManualMPAdjust::PrepareCompoundOutput() {
  if (pOutputSet == nullptr) return 1;
  SLWDataSetHold hold;
  if (hold.Lock(pOutputSet, true, this, timeout) != 1) return 0;
  SLWDxContent* record = DisplayContentOf(pOutputSet, this);
  if (record == nullptr) {
    hold.Unlock(false);
    return 0;
  }
  record->Reset();
  // The output keeps what it shows until the background comes.
  record->fChanged &= ~kContentImageChanged;
  record->fContent = methDesc.fDefRenderFeature | (bMarkers != 0 ? kContentShowOverlay : 0u);
  record->colorFactors = working.colorAdjustment;
  record->iUploadParam = 0;
  // With marker display the content fills the displays as the grids place it.
  record->bAspectFromCalib = bMarkers != 0 ? 0 : methDesc.bKeepCntRatio;
  // The displays' input goes to the adjustment while the markers are shown.
  SLWRenderClaim claim;
  if (bMarkers != 0) {
    claim.words[0] = 1;
    claim.words[1] = 7;
  }
  const uint32_t status = 0;
  // The claim is written with and without markers; only its words differ. The status write is
  // skipped when the claim could not be written.
  const bool written = pOutputSet->WriteLocked(this, kChannelRenderClaim, &claim) == 1 &&
                       pOutputSet->WriteLocked(this, kChannelStatus.number, &status) == 1;
  hold.Unlock(true);
  return written ? 1 : 0;
}

int CLWPA_ManualMPAdjust::ShowCompoundOutput(bool again) {
  if (pOutputSet == nullptr) return 1;
  SLWDataSetHold hold;
  if (hold.Lock(pOutputSet, true, this, timeout) != 1) return 0;
  SLWDxContent* record = DisplayContentOf(pOutputSet, this);
  // The background is copied into the output's record, so the step's own image can be replaced
  // later without touching what the output holds.
  if (record == nullptr || lw::CopyImage(&background, &record->image) != 1) {
    hold.Unlock(false);
    return 0;
  }
  record->tSource = kContentSourcePlanes;
  // again also marks the parameters as changed; ComputeBlending uses it once the new maps are out.
  record->fChanged |= kContentImageChanged | (again ? kContentParamsChanged : 0u);
  hold.Unlock(true);
  return 1;
}

int CLWPA_ManualMPAdjust::ShowBlendProgress(std::vector<uint32_t>* shownFlags) {
  progress.Resize(0);
  shownFlags->clear();
  int shown = 1;
  size_t i = 0;
  for (lw::SLWCalibDisplayNode* node = working.ScatterCalib.head;
       node != nullptr && i < displaySets.size(); node = node->next, ++i) {
    lw::SLWProgressState state;
    bool drawn = false;
    SLWDataSetHold hold;
    if (hold.Lock(displaySets[i], true, this, timeout) != 1) {
      // A value goes in even for a display that could not be locked. PushBlendMaps reads the flags
      // by display index, and a gap would shift those of the later displays.
      shownFlags->push_back(0u);
    } else {
      SLWDxContent* content = DisplayContentOf(displaySets[i], this);
      // Read before kContentStatic is added below, so that PushBlendMaps can put back the flags
      // from before the notice.
      shownFlags->push_back(content != nullptr ? content->fContent : 0u);
      drawn = content != nullptr &&
              lw::RenderProgressNotifyImage("calculating blending", &content->image, &state,
                                            node->srcPrjInfo.rDimW, node->srcPrjInfo.rDimH) == 1;
      if (drawn) {
        MarkDisplayContentShown(content);
        content->fContent |= kContentStatic;
      }
      hold.Unlock(drawn);
    }
    // Each display's ramp advances every picture by a step.
    if (!drawn ||
        lw::InitProgressState(working.ScatterCalib.count, displaySets[i], this, &state,
                              static_cast<int32_t>(timeout), node->srcPrjInfo.resID) != 1 ||
        progress.PushBack(state) != 1) {
      shown = 0;
    }
  }
  return shown;
}

// --- pushes to the displays -----------------------------------------------------------------

int CLWPA_ManualMPAdjust::PushGridToDisplay(size_t display, const lw::SLWWarpGrid& grid,
                                            const lw::SLWHandleSet* handles, bool redraw,
                                            bool modified) {
  // redraw and modified are independent. The first puts the grid into the overlay drawn on the
  // display, the second makes it the geometry that the display's content is shown through.
  if (display >= displaySets.size()) return 0;
  CLWDataSet* set = displaySets[display];
  SLWDataSetHold hold;
  if (hold.Lock(set, true, this, timeout) != 1) return 0;
  // The selection marks are written into a local copy, because the caller's grid is const and must
  // keep its own use words.
  lw::SLWWarpGrid marked;
  if (lw::SLWWarpGrid::CopyFrom(&marked, &grid) != 1) {
    hold.Unlock(false);
    return 0;
  }
  MarkSelection(&marked, handles);
  if (redraw) {
    SLWDxContent* overlay = RecordOf(set, this, kChannelCalibStateBEdit);
    SLWDxContent* content = DisplayContentOf(set, this);
    // Both records are checked before the overlay is flagged, so a failure leaves without
    // announcing an overlay that the display does not show.
    if (overlay == nullptr || content == nullptr ||
        lw::SLWWarpGrid::CopyFrom(&overlay->grid, &marked) != 1) {
      hold.Unlock(false);
      return 0;
    }
    overlay->tSource = kOverlaySourceGrid;
    overlay->secondRect[0] = 1.0f;  // the handles drawn with the grid
    overlay->fChanged |= kContentImageChanged;
    // The overlay is switched on only once. Later pushes find the flag set and announce just the
    // new overlay image, without a parameter change.
    if ((content->fContent & kContentShowOverlay) == 0) {
      content->fContent |= kContentShowOverlay;
      content->fChanged |= kContentParamsChanged;
    }
  }
  if (modified) {
    SLWDxContent* content = DisplayContentOf(set, this);
    if (content == nullptr || lw::SLWWarpGrid::CopyFrom(&content->grid, &marked) != 1) {
      hold.Unlock(false);
      return 0;
    }
    content->fGeometry = kGeometryWarpGrid;
    content->fChanged |= kContentGeometryChanged;
  }
  hold.Unlock(true);
  return 1;
}

int CLWPA_ManualMPAdjust::PushContentToDisplay(size_t display, const lw::SLWManualMPState& state) {
  // A null grid means that the state has none for this display. The second check guards the step's
  // own array, which is indexed right after it.
  const lw::SLWWarpGrid* grid = state.contentGrids.GetAt(static_cast<int32_t>(display));
  if (grid == nullptr || display >= displaySets.size()) return 0;
  CLWDataSet* set = displaySets[display];
  SLWDataSetHold hold;
  if (hold.Lock(set, true, this, timeout) != 1) return 0;
  SLWDxContent* content = DisplayContentOf(set, this);
  if (content == nullptr) {
    hold.Unlock(false);
    return 0;
  }
  // In rectangle mode the content grid is reduced to a rectangle and sent as a placement;
  // otherwise the grid itself goes over as the second grid. fGeometry must name the form that was
  // just filled.
  if (bRectMode != 0) {
    // The display's part of the content: left, top, right, bottom.
    lw::SLWPartCntInfo part{};
    ContentRectangleFromGrid(*grid, &part);
    content->placement.mode = part.bAvailable;
    const float rect[4] = {part.vRelPartCntPos0, part.vRelPartCntPos1, part.vRelPartCntPos2,
                           part.vRelPartCntPos3};
    std::memcpy(content->placement.values, rect, sizeof(rect));
    content->fGeometry = kGeometryPlacement;
  } else {
    if (lw::SLWWarpGrid::CopyFrom(&content->grid, grid) != 1) {
      hold.Unlock(false);
      return 0;
    }
    content->fGeometry = kGeometrySecondGrid;
  }
  content->fChanged |= kContentGeometryChanged;
  hold.Unlock(true);
  return 1;
}

// Needs the maps already in working's nodes. It stops at the first display that fails, and those
// before it keep their new maps. Without shownFlags the content flags stay as they are, which is
// how AfterGridChange uses it.
int CLWPA_ManualMPAdjust::PushBlendMaps(const std::vector<uint32_t>* shownFlags) {
  size_t i = 0;
  for (lw::SLWCalibDisplayNode* node = working.ScatterCalib.head;
       node != nullptr && i < displaySets.size(); node = node->next, ++i) {
    SLWDataSetHold hold;
    if (hold.Lock(displaySets[i], true, this, timeout) != 1) return 0;
    SLWDxContent* content = DisplayContentOf(displaySets[i], this);
    if (content == nullptr || lw::CopyImage(&node->calibBMP, &content->image) != 1) {
      hold.Unlock(false);
      return 0;
    }
    content->fGeometry = kGeometryColourMaps;
    content->fChanged |= kContentGeometryChanged;
    // The display refreshes its content again as it did before the progress picture; in the
    // same change as the maps, so that the output takes both.
    if (shownFlags != nullptr && i < shownFlags->size()) {
      content->fContent = (*shownFlags)[i];
      content->fChanged |= kContentParamsChanged;
    }
    hold.Unlock(true);
  }
  return 1;
}

// --- display input and wizard commands ------------------------------------------------------

bool CLWPA_ManualMPAdjust::Watches(const CLWInterOb* link) const {
  // Only links handled by OnLinkChanged are listed. The links to the displays and to the compound
  // output are left out: in this mode the step writes to those sets itself.
  return link != nullptr && (link == pCompoundLink || link == pResourceLink ||
                             std::find(inputLinks.begin(), inputLinks.end(), link) !=
                                 inputLinks.end());
}

// The link comes in locked. Each branch of the adjust mode reads what it needs and unlocks it
// before doing anything else; the preset mode leaves all of this to the base class.
int CLWPA_ManualMPAdjust::OnLinkChanged(CLWInterOb* link, int* error) {
  if (bPresetMode != 0) return CLWStepAgent::OnLinkChanged(link, error);
  if (link == pCompoundLink) {
    lw::SLWCalibCompoundArray compounds;
    link->Read(kChannelCalibCompounds, &compounds);
    link->Unlock();
    // Until this step stored, the compound must still be the one it read.
    const int changed = CheckAdjustedCompoundStamp(compounds, idCompound, stamp);
    // The step's own store passes this check too, because WriteAdjustedCompound sets stamp to the
    // time it writes into the record.
    return changed == 0 ? 1 : StepFailure(error, changed);
  }
  if (link == pResourceLink) {
    lw::SLWDeviceInfoArray devices;
    link->Read(kChannelDisplayResources, &devices);
    link->Unlock();
    for (lw::SLWCalibDisplayNode* node = working.ScatterCalib.head; node != nullptr;
         node = node->next) {
      bool found = false;
      for (int32_t k = 0; k < devices.count && !found; ++k) {
        if (devices[k].resID == node->srcPrjInfo.resID && devices[k].bPresent != 0) {
          // A device that is still present hands its fresh description to the node, from where the
          // later renders and progress pictures take the display's size.
          node->srcPrjInfo = devices[k];
          found = true;
        }
      }
      // A display that has vanished or is no longer present ends the step, since its grid could no
      // longer be shown.
      if (!found) return StepFailure(error, kErrNotFound);
    }
    return 1;
  }
  return OnDisplayInput(link, error);
}

int CLWPA_ManualMPAdjust::OnDisplayInput(CLWInterOb* link, int* error) {
  const auto at = std::find(inputLinks.begin(), inputLinks.end(), link);
  lw::SLWInputEvent event{};
  // The event is read and the link unlocked before the link is looked up, so the lock is also
  // given back for an unknown link.
  link->Read(kChannelInputEvent, &event);
  link->Unlock();
  if (at == inputLinks.end()) return StepFailure(error, kErrUnknownInput);
  // The position among the input links is the display index, since LinkAdjustSets added them in
  // the order of the displays.
  const auto display = static_cast<size_t>(at - inputLinks.begin());
  if (display >= displayLinks.size()) return StepFailure(error, kErrNotFound);
  SLWLinkHold own;
  if (LockLinkForWrite(pOwnLink) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  own.Adopt(pOwnLink);
  lw::SLWManualMPState* state = nullptr;
  if (pOwnLink->Read(kChannelManualMPStateAddress, &state) != 1 || state == nullptr ||
      state->bValid == 0) {
    return StepFailure(error, kErrNotFound);
  }
  lw::SLWWarpGrid* grid = bRectMode != 0 ? state->warpGrids.GetAt(static_cast<int32_t>(display))
                                         : state->contentGrids.GetAt(static_cast<int32_t>(display));
  lw::SLWHandleSet* handles =
      bRectMode != 0 ? state->handleSets.GetAt(static_cast<int32_t>(display)) : nullptr;
  // Handles are fetched only in rectangle mode, so in the other mode every event ends here with
  // the state unchanged.
  if (grid == nullptr || handles == nullptr) {
    pOwnLink->bNotifyOnUnlock = 0;
    return 1;  // without handles the display's grid takes no mouse or keys
  }
  const ManualMPInputResult result = ApplyInputEvent(grid, handles, event, &lastCursor);
  if (result == kInputFailed) return StepFailure(error, kErrInputRules);
  if (result == kInputModified) {
    // WriteAdjustedCompound stores only the displays marked here.
    state->contentChanged[display] = 1;
    // Blend maps fit one shape of the grids only. The first change resets them and clears
    // bBlendComputed, so the further events of a drag skip this.
    if (bBlendComputed != 0 && ResetBlendMaps(&working) >= 0) {
      bBlendComputed = 0;
      bMasksChanged = 1;
    }
  }
  pOwnLink->bNotifyOnUnlock = 0;
  // Each result other than kInputNothing redraws the overlay, for example after a new selection;
  // only kInputModified also changes the geometry of the display's content.
  if (result != kInputNothing &&
      PushGridToDisplay(display, *grid, handles, true, result == kInputModified) != 1) {
    return StepFailure(error, kErrWrite);
  }
  return 1;
}

// The caller holds the own link's write lock, as state lies in the step's own data set. A display
// index pushes that display's content; -1 with common set pushes the grid of the whole compound to
// its output instead.
int CLWPA_ManualMPAdjust::AfterGridChange(const lw::SLWManualMPState& state, int32_t display,
                                          bool common) {
  // Resets the maps for all displays at once and then turns itself off: for a command on all grids
  // of four displays, the first call resets and pushes the maps, and the other three go straight
  // to their content.
  if (bBlendComputed != 0) {
    ResetBlendMaps(&working);
    bBlendComputed = 0;
    bMasksChanged = 1;
    PushBlendMaps();
  }
  // A grid cell has four corners, so a common grid with three points or fewer is not pushed.
  if (common && pOutputSet != nullptr && state.grid.points.Count() > 3) {
    SLWDataSetHold hold;
    if (hold.Lock(pOutputSet, true, this, timeout) != 1) return 0;
    SLWDxContent* content = DisplayContentOf(pOutputSet, this);
    if (content == nullptr || lw::SLWWarpGrid::CopyFrom(&content->grid, &state.grid) != 1) {
      hold.Unlock(false);
      return 0;
    }
    content->fGeometry = kGeometryWarpGrid;
    content->fChanged |= kContentGeometryChanged;
    hold.Unlock(true);
  }
  return display >= 0 ? PushContentToDisplay(static_cast<size_t>(display), state) : 1;
}

// Applies one wizard command to the state under the own link's lock, then does the slow work,
// blending or loading a picture, after releasing it. A result of 0 from ApplyManualMPCommand is
// passed over as success, and any other value but 1 as failure.
int CLWPA_ManualMPAdjust::ApplyAdjustCommand(const lw::SLWUMA_GUICtrlData& data) {
  SLWManualMPCommandEffect effect;
  int applied = 0;
  {
    SLWLinkHold own;
    if (LockLinkForWrite(pOwnLink) != 1) return 0;
    own.Adopt(pOwnLink);
    lw::SLWManualMPState* state = nullptr;
    if (pOwnLink->Read(kChannelManualMPStateAddress, &state) != 1 || state == nullptr) return 0;
    applied = ApplyManualMPCommand(state, data, &effect);
    if (applied == 1) {
      const int32_t count = static_cast<int32_t>(state->contentChanged.size());
      const bool all = effect.command.command == kCommandAllGrids;
      // With kCommandAllGrids each display gets its content pushed, otherwise only the one the
      // command names, and none when the command changed no display.
      for (int32_t i = 0; i < count; ++i) {
        if (all || i == effect.command.display) {
          if (effect.changedDisplays > 0) AfterGridChange(*state, i, false);
        }
      }
      // The common grid goes to the compound's output only, hence the display index of -1.
      if (effect.bCommonChanged != 0) AfterGridChange(*state, -1, true);
    }
    // A grid the wizard already shows, or a command that changed nothing for the wizard's
    // readers, is not told back.
    if (applied != 1 || effect.bUnchanged != 0 || effect.command.command == kCommandBackground)
      pOwnLink->bNotifyOnUnlock = 0;
  }
  if (applied != 1) return applied == 0 ? 1 : 0;
  // This stays outside the block above, because ComputeBlending locks the own link itself.
  if (effect.command.command == kCommandBlend) {
    int error = 0;
    return ComputeBlending(&error) == 1 ? 1 : 0;
  }
  if (effect.command.command == kCommandBackground && data.workBuffer != nullptr) {
    // The path need not end in a zero byte: strnlen stops at workSize and so never reads past the
    // buffer.
    std::string path(reinterpret_cast<const char*>(data.workBuffer),
                     strnlen(reinterpret_cast<const char*>(data.workBuffer), data.workSize));
    // Loading into a separate image first keeps the current background when the file cannot be
    // read.
    lw::SLWImage loaded;
    if (lw::LoadImageFile(path.c_str(), &loaded) != 1) return 0;
    lw::SLWImage::Reset(&background);
    const int copied = lw::CopyImage(&loaded, &background);
    lw::SLWImage::Reset(&loaded);
    return copied == 1 && ShowCompoundOutput() == 1 ? 1 : 0;
  }
  return 1;
}

// --- blending and the write-back ------------------------------------------------------------

int CLWPA_ManualMPAdjust::ComputeBlending(int* error) {
  // The sets and the nodes are walked by a common index below, so their numbers must agree; the
  // same goes for the content grids checked further down.
  if (displayAgents.empty() || displaySets.size() != static_cast<size_t>(working.ScatterCalib.count))
    return StepFailure(error, kErrRefused);
  // The state is copied under a short lock, so that the renders, which can take up to a minute
  // each, run without holding the step's data set.
  lw::SLWManualMPState state;
  {
    SLWLinkHold own;
    if (own.Lock(pOwnLink, 1, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    if (pOwnLink->Read(kChannelManualMPState, &state) != 1) return StepFailure(error, kErrNothing);
  }
  if (state.contentGrids.count != working.ScatterCalib.count)
    return StepFailure(error, kErrRefused);
  // The first display's agent renders the grids of all displays; the sizes come from the images
  // handed to it and not from that display.
  CLWAgent* renderer = displayAgents.front();
  // The picture is only a notice: the blending goes on without it.
  std::vector<uint32_t> shownFlags;
  ShowBlendProgress(&shownFlags);
  BlendImages images;
  // Declared after images, so the lists are destroyed first and the images they were given last.
  lw::SLWImageList pointMaps, coverages;
  int32_t i = 0;
  for (lw::SLWCalibDisplayNode* node = working.ScatterCalib.head; node != nullptr;
       node = node->next, ++i) {
    const lw::SLWWarpGrid* grid = state.contentGrids.GetAt(i);
    lw::SLWImage* coverage = images.Add();
    lw::SLWImage* points = images.Add();
    // The two images differ in size: with a canvas of 3840 x 1080 and a display of 1920 x 1200,
    // the coverage is 3840 x 1080 and the point map 1920 x 1200.
    if (!MakeFloatImage(coverage, state.canvasW, state.canvasH) ||
        !MakeFloatImage(points, node->srcPrjInfo.rDimW, node->srcPrjInfo.rDimH)) {
      return StepFailure(error, kErrImage);
    }
    // The coverage is rendered from the grid itself, the point map from the grid turned into the
    // display's frame.
    lw::SLWWarpGrid inverse;
    if (grid == nullptr || !lw::DisplayFrameGrid(*grid, &inverse) ||
        RenderGrid(renderer, *grid, false, coverage) != 1 ||
        RenderGrid(renderer, inverse, false, points) != 1) {
      return StepFailure(error, kErrRender);
    }
    // Both lists grow by one for each node, so entry i of either belongs to display i.
    coverages.PushBack(coverage);
    pointMaps.PushBack(points);
  }
  // A stored arrangement outside the known range is pulled to its nearest end: -1 becomes 0 and 5
  // becomes 3.
  const int kind = std::clamp(working.MethDesc.tDisplayArrangement, 0, 3);
  const int computed = lw::ComputeBlendWeightMaps(&pointMaps, &progress, &working, &coverages, kind,
                                                 0, working.MethDesc.fEdgeBlendLinearize);
  // The progress states go before the result is checked, so a failed computation does not leave
  // them behind.
  progress.Resize(0);
  if (computed != 1) return StepFailure(error, kErrRender);
  bBlendComputed = 1;
  // Makes the write-back store the nodes with their new maps; without it the confirmed blending
  // would be lost.
  bMasksChanged = 1;
  if (PushBlendMaps(&shownFlags) != 1) return StepFailure(error, kErrWrite);
  ShowCompoundOutput(true);
  return 1;
}

// The results differ in weight for StoreAdjustedCompound: -1, when an image cannot be made, stops
// the store, while 0, when there is no display or a render fails, only means storing without a
// preview.
int CLWPA_ManualMPAdjust::RenderCoveragePreview(const lw::SLWManualMPState& state,
                                                lw::SLWImage* preview) {
  if (displayAgents.empty()) return 0;
  BlendImages images;
  std::vector<const lw::SLWImage*> coverages;
  for (const lw::SLWWarpGrid* grid = state.contentGrids.head; grid != nullptr; grid = grid->next) {
    lw::SLWImage* coverage = images.Add();
    if (!MakeFloatImage(coverage, state.canvasW, state.canvasH)) return -1;
    if (RenderGrid(displayAgents.front(), *grid, false, coverage) != 1) return 0;
    coverages.push_back(coverage);
  }
  return PaintCoveragePreview(preview, coverages);
}

int CLWPA_ManualMPAdjust::StoreAdjustedCompound(int* error) {
  // The state first, and the coverage preview rendered before the store is held: the display
  // output that renders it reads the store itself.
  lw::SLWManualMPState state;
  {
    SLWLinkHold own;
    if (LockLinkForWrite(pOwnLink) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    own.Adopt(pOwnLink);
    // The state is only read here, so releasing the write lock should tell nobody of a change.
    pOwnLink->bNotifyOnUnlock = 0;
    if (pOwnLink->Read(kChannelManualMPState, &state) != 1) return StepFailure(error, kErrNothing);
  }
  if (state.bValid == 0 || state.contentGrids.count != state.devices.count)
    return StepFailure(error, kErrRefused);
  lw::SLWImage preview;
  // Rectangle mode renders no preview, and the record then keeps the picture it has.
  const int painted = bRectMode == 0 ? RenderCoveragePreview(state, &preview) : 0;
  if (painted < 0) return StepFailure(error, kErrImage);
  SLWLinkHold store;
  if (LockLinkForWrite(pCompoundLink) != 1) {
    lw::SLWImage::Reset(&preview);
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  store.Adopt(pCompoundLink);
  // The write lock taken above stays with store until the return, so the compound and its
  // displays' records change under one lock.
  const int stored = WriteAdjustedCompound(state, painted == 1 ? &preview : nullptr, error);
  lw::SLWImage::Reset(&preview);
  return stored;
}

// The caller must hold the compound link's write lock, since the records are changed in place
// through their addresses. Only parts marked as changed are written; the rest of the stored
// compound stays as it is.
int CLWPA_ManualMPAdjust::WriteAdjustedCompound(const lw::SLWManualMPState& state,
                                                const lw::SLWImage* preview, int* error) {
  lw::SLWCalibCompoundArray compounds;
  if (pCompoundLink->Read(kChannelCalibCompounds, &compounds) != 1 || compounds.count == 0)
    return StepFailure(error, kErrNotFound);
  // Searched again by id, because the array may have changed since PrepareAdjust read it.
  const int32_t index = FindAdjustedCompound(compounds, idCompound);
  if (index < 0) return StepFailure(error, kErrNotFound);
  SLWCalibEntryAccess access;
  access.index = index;
  if (pCompoundLink->Read(kChannelCalibEntryAddress, &access) != 1 || access.pRecord == nullptr)
    return StepFailure(error, kErrNothing);
  lw::SLWCalibData* record = access.pRecord;
  if (bMethodChanged != 0) record->MethDesc.fEdgeBlendLinearize = methDesc.fEdgeBlendLinearize;
  if (bMasksChanged != 0 && !record->ScatterCalib.Assign(working.ScatterCalib))
    return StepFailure(error, kErrWrite);
  if (state.bGridChanged != 0 && lw::SLWWarpGrid::CopyFrom(&record->VCDef, &state.grid) != 1)
    return StepFailure(error, kErrWrite);
  if (preview != nullptr && lw::CopyImage(preview, &record->CamBmp) != 1)
    return StepFailure(error, kErrImage);
  const uint64_t now = lw::GetTimeStamp100ns();
  record->timeStamp = now;
  // The step remembers its own time stamp; otherwise OnLinkChanged would take this very store for
  // a change by someone else.
  stamp = now;
  bool missing = false;
  for (int32_t i = 0; i < state.contentGrids.count; ++i) {
    // An untouched display keeps both its record and its old time stamp; the changed ones get the
    // same stamp as the compound.
    if (state.contentChanged[i] == 0) continue;
    const int32_t calib = FindDisplayCalib(compounds, record->CamInfo, state.devices[i].resID);
    SLWCalibEntryAccess display;
    display.index = calib;
    if (calib < 0 || pCompoundLink->Read(kChannelCalibEntryAddress, &display) != 1 ||
        display.pRecord == nullptr) {
      // A display whose record is gone does not keep the others from being stored; the error
      // follows after the loop, when the compound's record is already written.
      missing = true;
      continue;
    }
    const lw::SLWWarpGrid* content = state.contentGrids.GetAt(i);
    // Warp grids are edited in rectangle mode only, so otherwise null is passed and just the
    // content grid is given.
    const lw::SLWWarpGrid* warp = bRectMode != 0 ? state.warpGrids.GetAt(i) : nullptr;
    if (content == nullptr || StoreAdjustedDisplay(display.pRecord, *content, warp,
                                                   bRectMode != 0, now) != 1) {
      return StepFailure(error, kErrWrite);
    }
  }
  if (missing) return StepFailure(error, kErrUnknownInput);
  return 1;
}

}  // namespace LWRunTimeEnvironement
