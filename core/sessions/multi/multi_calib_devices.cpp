// The preparation and the devices of the multi-projector calibration: defaults and file names,
// the display and camera lists the device selection shows, the selection turned into the
// displays to calibrate, one display output per display, and each display's set-up before it is
// measured.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/interface_agent_params.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/api/requests/gui_service.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "core/runtime/process/core_files.h"
#include "core/runtime/records/manual_mp_records.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_devices;

// The display output is made in its own window of 640 x 480 before it goes full screen.
constexpr int32_t kOutputWidth = 640;
constexpr int32_t kOutputHeight = 480;
// The capture words the display outputs are made with: the view flags and the show mode
// (activated, visible, no cursor); the content word of an output showing the compound.
constexpr uint32_t kCaptureViewFlags = 3;
constexpr int32_t kCaptureViewMode = 11;
// The show mode 11 is 8 + 2 + 1, so clearing this bit for the manual adjustment leaves 3 and keeps
// the cursor visible on the output.
constexpr int32_t kShowCursorHiddenBit = 0x8;
constexpr int32_t kCompoundContent = 3;
constexpr int32_t kMethodManualAdjust = 5;
constexpr int kErrNothingSelected = 5;
constexpr int kErrNoOutputs = 7;
constexpr int kErrNotReadable = 18;
constexpr int kErrWriteFailed = 74;
constexpr int kErrReuseFailed = 48;
// Words of the option block (after its flag word).
constexpr int kWordHide = 0;
constexpr int kWordMethodClass = 1;
constexpr int kWordConversion = 2;
constexpr int kWordArrangement = 3;
constexpr int kWordPadding = 1;  // of the second group
constexpr int kWordBlend = 2;
constexpr int kWordExtCalib = 3;
constexpr uint32_t kExtCalibOptionBits = 0x1F63F8;
constexpr int32_t kBusPci = 1;
// The keep option of the request block and its word.
constexpr uint32_t kOptionKeep = 0x400;
// Used as it stands, so the keep word is iWords7[3]. The padding, blend and extended words of the
// same group are read one place below their constants, at iWords7[0] to iWords7[2].
constexpr int kWordKeep = 3;  // of the second group
constexpr uint32_t kLastSetLockMs = 5000;
// A scaled measurement: one of the extended kinds together with the scaling flag, into the map
// of image slot 7.
constexpr uint32_t kExtScaledFlag = 0x8;
constexpr LWDataSetChannel kChannelScaledMap = ImageSlotChannelNumber(7, 2);
// The camera-size grey image of slot 1 and the display's mask image of slot 8.
constexpr LWDataSetChannel kChannelCameraGrey = ImageSlotChannelNumber(1, 2);
// Within an image slot, number 2 takes the image descriptor, 3 the plane index, and 1 hands back
// the plane's buffer. WriteDisplayMask uses them in the order 2, 3, 1, because the buffer can only
// be asked for once the descriptor has given it a shape.
constexpr LWDataSetChannel kChannelMaskPlane = ImageSlotChannelNumber(8, 1);
constexpr LWDataSetChannel kChannelMaskImage = ImageSlotChannelNumber(8, 2);
constexpr LWDataSetChannel kChannelMaskIndex = ImageSlotChannelNumber(8, 3);
// The camera still image of slot 6.
constexpr LWDataSetChannel kChannelCameraStillPlane = ImageSlotChannelNumber(6, 1);
constexpr LWDataSetChannel kChannelCameraStill = ImageSlotChannelNumber(6, 2);
constexpr LWDataSetChannel kChannelCameraStillIndex = ImageSlotChannelNumber(6, 3);
// The camera's answer with the capture record it captures with now.
constexpr int32_t kAgentMsgCaptureRecord = 38;
// A stencil entry whose mask belongs to the display's calibration.
constexpr uint32_t kStencilMaskBit = lw::kLayerStateMask;
// The GUI service's standing interaction takes names of resources in member 2; a write from
// inside the core.
constexpr int32_t kGuiMemberNames = 2;
constexpr int32_t kInsideCore = 0;
// The displays a compound lists at most.
constexpr int32_t kMostCompoundDisplays = 32;

bool IsDummy(int32_t id) {
  return id >= CLWSA_MultiCalib::kFirstDummyDisplay;
}

// The range is half open: 0 is a valid camera, kFirstInvalidCamera itself is not.
// ApplyDeviceSelection drops the entries of a measuring method whose camera fails this test.
bool KnownCamera(int32_t id) {
  return id >= 0 && id < CLWSA_MultiCalib::kFirstInvalidCamera;
}

// The measuring values a method of another class leaves behind, back to the camera method's.
void ResetMeasuringValues(lw::SLWMethDesc* method) {
  method->brightDlt = 0.1f;
  method->fCamColorCut = 2.0f;
  method->fCamKell = 1.1f;
  method->fPrjKell = 1.6f;
  method->tCorrColor = 0;
  method->fExtCorrColor = 0;
  method->tCorrAmb = 4;
  method->tCamSpaceConvert = 0;
  method->qImgToB = 3;
  method->minCamCtrlDiff = 10;
  method->bExtCamOptions = 1;
}

// MatchExistingSet compares methods through this class rather than by tCorrGeom alone, because
// flag bits of fExtCalib take part in it: two methods with tCorrGeom 2 can differ by 0x4 or
// 0x8000.
int32_t MethodClassOf(const lw::SLWMethDesc& method) {
  return GetCalibMethodClass(method.fExtCalib, method.tCorrGeom);
}

// Whether the compound's displays are exactly ids (in any order).
bool HoldsExactly(const lw::SLWCalibData& compound, std::vector<int32_t> ids) {
  // The equal counts and the removal of each id once matched make this a comparison with
  // duplicates respected. A compound of displays 1 and 1 fails against the ids 1 and 2, as the
  // second 1 finds nothing left. The ids come by value because the loop uses them up.
  if (compound.ScatterCalib.count != static_cast<int32_t>(ids.size())) return false;
  for (const lw::SLWCalibDisplayNode* n = compound.ScatterCalib.head; n != nullptr; n = n->next) {
    const auto found = std::find(ids.begin(), ids.end(), n->srcPrjInfo.resID);
    if (found == ids.end()) return false;
    ids.erase(found);
  }
  return ids.empty();
}

}  // namespace

// The values of a request's option block its flag bits name, laid over the method description
// (only the bits of mask count). fFixParam records the bits applied. false when the method class
// was refused (everything else is still applied).
bool ApplyCalibRequestOptions(const SLWCalibRequestOptions& block, uint32_t mask,
                              lw::SLWMethDesc* method) {
  // Bits outside the mask are ignored even when the request sets them, so the caller decides which
  // values may replace those already in the method. fFixParam starts again from zero and ends up
  // holding just the bits that took effect.
  const uint32_t flags = block.fFlags & mask;
  bool accepted = true;
  method->fFixParam = 0;
  const auto applied = [&](uint32_t bit) { method->fFixParam |= bit; };
  if ((flags & 0x2) != 0) {
    // The request's class number is folded into a kind and up to one flag bit. Classes 0 to 2 are
    // kinds 0 to 2, class 3 is kind 2 with 0x4, class 4 is kind 2 with 0x8000, and 5 to 9 become
    // kinds 3 to 7. Class 8, for example, gives tCorrGeom 6. Other numbers leave the kind at -1
    // and the method's geometry unchanged.
    const int32_t methodClass = block.iWords1[kWordMethodClass];
    int32_t kind = -1;
    uint32_t bits = 0;
    if (methodClass >= 0 && methodClass <= 2) {
      kind = methodClass;
    } else if (methodClass == 3) {
      kind = 2;
      bits = 0x4;
    } else if (methodClass == 4) {
      kind = 2;
      bits = 0x8000;
    } else if (methodClass >= 5 && methodClass <= 9) {
      kind = methodClass - 2;
    }
    if (kind < 0) {
      accepted = false;
    } else {
      method->tCorrGeom = kind;
      // Both class bits go before the new one is set, otherwise changing from class 3 to class 4
      // would leave 0x4 standing beside 0x8000.
      method->fExtCalib = (method->fExtCalib & ~0x8004u) | bits;
      applied(0x2);
    }
  }
  if ((flags & 0x2000) != 0) {
    method->tCamSpaceConvert = block.iWords1[kWordConversion];
    applied(0x2000);
  }
  if ((flags & 0x4) != 0) {
    method->tDisplayArrangement = block.iWords1[kWordArrangement];
    applied(0x4);
  }
  if ((flags & 0x8) != 0) {
    method->defCntRatio = block.fDefCntRatio;
    applied(0x8);
  }
  if ((flags & 0x10) != 0) {
    method->fGeomCorrAreaSz = block.fGeomCorrAreaSz;
    applied(0x10);
  }
  if ((flags & 0x1000) != 0) {
    method->patternPadding = block.iWords7[kWordPadding - 1];
    applied(0x1000);
  }
  if ((flags & 0x20) != 0) {
    // The word carries the bit pattern of a float, so the bytes are copied. A cast would turn the
    // integer's numeric value into a float instead.
    std::memcpy(&method->fEdgeBlendLinearize, &block.iWords7[kWordBlend - 1], sizeof(float));
    applied(0x20);
  }
  if ((flags & 0x40) != 0) {
    const auto value = static_cast<uint32_t>(block.iWords7[kWordExtCalib - 1]);
    // Bits outside kExtCalibOptionBits keep their values. Neither 0x4 nor 0x8000 lies in that
    // mask, so the class bits set further up survive this step, while the scaling flag 0x8 lies in
    // it and follows the request.
    method->fExtCalib = (method->fExtCalib & ~kExtCalibOptionBits) | (value & kExtCalibOptionBits);
    applied(0x40);
  }
  return accepted;
}

// Finds the size of the enlarged measuring image, keeping the camera's aspect ratio. Two outputs
// ask for a width of 3000, and a 1920 x 1080 camera then gives 1687.5, rounded to 1688. On false,
// width and height are left untouched, so the caller must not rely on them.
bool ScaledMeasuringSize(int32_t outputs, int32_t cameraWidth, int32_t cameraHeight, int32_t* width,
                         int32_t* height) {
  // One output, or a count of zero, is lifted to 2000, and three or more are held at 3072. A
  // camera at least as wide as the result gains nothing from scaling and is refused.
  const int32_t wide = std::clamp(1500 * std::max(outputs, 1), 2000, 3072);
  if (cameraWidth <= 0 || cameraHeight <= 0 || cameraWidth >= wide) return false;
  auto high = static_cast<int32_t>(
      std::lround(static_cast<double>(wide) * cameraHeight / static_cast<double>(cameraWidth)));
  // The height is made even by adding a row: 2000 wide from a 1920 x 1080 camera gives 1125, which
  // becomes 1126.
  high += high % 2;
  *width = wide;
  *height = high;
  return true;
}

// --- preparation ---------------------------------------------------------------------------------

namespace {

// The calibration set this core loaded or saved last: its folder (with the separator) and its
// name. Nothing when there was none.
void TakeLastSetFile(lw::SLWFileNameSel* info) {
  // The address of this static serves as the key for both Lock and Unlock, so the two calls must
  // pass the same object.
  static constexpr char kTag = 0;
  // The path is copied under the lock and taken apart only after it is released, so the lock is
  // held for no more than the copy. When the lock cannot be had within kLastSetLockMs, info stays
  // as the caller gave it.
  char path[sizeof lw::GlobalCoreFiles.strCurrentSetPath] = {};
  if (lw::SLWLogFile::Lock(kLastSetLockMs, &lw::GlobalCoreFiles, &kTag) != 1) return;
  if (lw::GlobalCoreFiles.bCurrentSet != 0) {
    std::memcpy(path, lw::GlobalCoreFiles.strCurrentSetPath, sizeof path);
    path[sizeof path - 1] = '\0';
  }
  lw::SLWLogFile::Unlock(&lw::GlobalCoreFiles, &kTag);
  const char* slash = nullptr;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') slash = c;
  }
  // The split is after the last separator of either kind: "sets\a.lws" gives the folder "sets\"
  // and the name "a.lws". A path without a separator gives an empty folder, which makes
  // PrepareSession ask the front end for its data folder.
  const char* name = slash != nullptr ? slash + 1 : path;
  std::snprintf(info->path, sizeof info->path, "%s", name);
  const auto folder = static_cast<size_t>(name - path);
  // A folder that does not fit is left out altogether, since a shortened one would name a
  // different place.
  if (folder < sizeof info->secondPath) {
    std::memcpy(info->secondPath, path, folder);
    info->secondPath[folder] = '\0';
  }
}

}  // namespace

// The manual adjustment's preset as the front end's defaults give it: their words, ratios,
// margins and grid in the preset's header, in the order the two records share.
void PresetFromDefaults(const lw::SLWManualMPPresetParam& defaults, lw::SLWManualMPPreset* preset) {
  preset->bValid = defaults.iReserved0[0];
  preset->iWords[0] = defaults.iReserved0[1];
  preset->iWords[1] = defaults.iReserved0[2];
  preset->iWords[2] = defaults.presetTyp;
  // The two records are paired by position and not by field name, which is why virtualCameraRatio
  // lands in contentRatio and virtualCanvasRatio in cameraRatio.
  preset->contentRatio = defaults.virtualCameraRatio;
  preset->cameraRatio = defaults.virtualCanvasRatio;
  preset->margins[0] = defaults.virtualCameraMarginX;
  preset->margins[1] = defaults.virtualCameraMarginY;
  preset->margins[2] = defaults.contentOverlapX;
  preset->margins[3] = defaults.contentOverlapY;
  preset->gridColumns = defaults.qFixedCounts[0];
  preset->gridRows = defaults.qFixedCounts[1];
  preset->iWords2[0] = defaults.iReserved1;
}

// Takes one of two routes. Coming back from a later step, it only stops the agents and lets the
// devices go, and the linked data set keeps what it holds. Otherwise it fills that data set with
// the starting values, lists, method and file name. Both routes then reset the run's state and end
// in TakeDisplayParamAndOpenDialog.
int CLWSA_MultiCalib::PrepareSession(int* error) {
  for (int32_t& counter : stepCounters) counter = 0;
  if (previousStep > 0 && LoadStep() < previousStep) {
    // Back from a later step: the run starts again from the devices.
    processAgents.StopAll(timeout);
    ReleaseDeviceAgents();
  } else {
    if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    SLWLinkHold hold;
    // The hold takes over the lock taken just above, so the returns inside this branch carry no
    // unlock of their own. BuildDeviceLists below works under the same lock.
    hold.Adopt(linkOwnDs);
    const lw::SLWThresholdCtrl threshold = InitialThresholdCtrl();
    linkOwnDs->Write(kChannelThresholdCtrl, &threshold);
    lw::SLWAutoBrightParam bright;
    bright.iReserved[1] = 0;
    bright.fFullPrjBrightness = 0.0f;
    bright.fStartBrightness = 0.0f;
    FillAutoBrightFromOptions(&bright);
    linkOwnDs->Write(kChannelAutoBrightParam, &bright);
    lw::SLWManualMPPreset preset;
    lw::SLWManualMPPresetParam defaults;
    int presetError = 0;
    // The preset is written whether or not the front end answers. Without an answer it goes out as
    // it was constructed.
    if (core != nullptr &&
        core->frontend.GetManualMPPresetParam(&defaults, &presetError, timeout) == 1) {
      PresetFromDefaults(defaults, &preset);
    }
    linkOwnDs->Write(kChannelManualMPPreset, &preset);
    // This has to come before the request's options are applied: they are laid over the method the
    // run continues with, and the mask chosen below depends on whether there is such a compound.
    const bool continued = SelectStoredCompound() == 1;
    if (!continued) methDesc.iReserved1 = 0;
    // A continued compound keeps its own measuring values unless the request asks to keep the
    // request's: then only the method, the arrangement and the conversion kind are laid over.
    const bool keepRequest = (options.fFlags & kOptionKeep) != 0 && options.iWords7[kWordKeep] != 0;
    // 0x2006 lets through the method class (0x2), the arrangement (0x4) and the conversion
    // (0x2000). 0x307E lets through all eight bits ApplyCalibRequestOptions tests. The result is
    // not looked at: a refused class leaves the geometry kind the method already had, and the
    // other values still count.
    ApplyCalibRequestOptions(options, continued && !keepRequest ? 0x2006 : 0x307E, &methDesc);
    methDesc.iReserved0 = 0;
    // The result is examined only at the end of the branch, so the method, the file name and the
    // session start are written even when the lists could not be built. The call also changes
    // methDesc, which is why the method is written after it.
    const int built = BuildDeviceLists(error, true);
    // The set's file name: the last one this core used, else one of today.
    fileInfo = lw::SLWFileNameSel{};
    TakeLastSetFile(&fileInfo);
    // The fallback name has two digits each for the year, the month and the day, so two runs on
    // one day that both need it get the same name.
    if (NormaliseSetFileName(fileInfo.path) != 1) {
      lwos::SYSTEMTIME now{};
      lwos::GetLocalTime(&now);
      std::snprintf(fileInfo.path, sizeof fileInfo.path, "Calib_%.2i%.2i%.2i.lws", now.wYear % 100,
                    now.wMonth, now.wDay);
    }
    int err = 0;
    // The front end is asked only when the last set brought no folder. If it fails to answer,
    // secondPath stays empty and the preparation goes on.
    if (core != nullptr && fileInfo.secondPath[0] == '\0') {
      char folder[sizeof fileInfo.secondPath] = {};
      if (core->frontend.GetDataFolder(folder, sizeof folder, &err, timeout) == 1) {
        std::snprintf(fileInfo.secondPath, sizeof fileInfo.secondPath, "%s", folder);
      }
    }
    if (tOrigin == kOriginTask) fileInfo.fFlags |= 0x1;
    fileInfo.fFlags |= 0x4;
    linkOwnDs->Write(kChannelMethod, &methDesc);
    linkOwnDs->Write(kChannelFileNameSelection, &fileInfo);
    linkOwnDs->Write(kChannelSessionStart, &sessionInfo);
    lw::SLWSessionEntryArray first;
    if (first.PushBack(lw::SLWSessionEntry{}) == 1)
      linkOwnDs->Write(kChannelSessionEntries, &first);
    if (built != 1) return -1;
  }
  // Both routes meet here with the linked data set no longer held by this method.
  ResetRunState();
  char temp[260] = {};
  int err = 0;
  // A failed query may have left part of a path behind, so the buffer is emptied. The prefix then
  // begins directly with "_SC_".
  if (core != nullptr && core->frontend.GetTempFolder(temp, &err, timeout) != 1) temp[0] = '\0';
  // A folder too long for the prefix leaves the per-display sets without one.
  char prefix[sizeof temp + 16] = {};
  // The tick count tells the sets of different runs apart. The 16 extra bytes are exactly enough
  // for "_SC_" (4), a 32-bit count of at most 10 digits, the last underscore and the terminator,
  // so nothing is cut here and the length test below sees the full prefix.
  std::snprintf(prefix, sizeof prefix, "%s_SC_%u_", temp, lwos::GetTickCount());
  if (std::strlen(prefix) >= sizeof displaySetPrefix) prefix[0] = '\0';
  std::memcpy(displaySetPrefix, prefix, sizeof displaySetPrefix);
  camera.Reset();
  return TakeDisplayParamAndOpenDialog(error);
}

// --- lists ---------------------------------------------------------------------------------------

int CLWSA_MultiCalib::BuildDeviceLists(int* error, bool preparation) {
  // Serves the first filling of the lists and later refreshes. The first filling works out which
  // displays and which camera are marked, while a refresh carries over the marks found in the
  // lists. Afterwards the lists are filled from the devices present now, and the stored displays
  // without a device are appended.
  SLWDeviceInfoArray displays;
  SLWDeviceInfoArray inputs;
  if (ReadDeviceResources(&displays, &inputs, error) != 1) return -1;
  lw::SLWSessionDeviceArray* displayList = nullptr;
  lw::SLWSessionOutputArray* cameraList = nullptr;
  // These are the addresses of the lists inside linkOwnDs, and the calls below change them in
  // place. The link therefore has to be held for writing during the whole method, as
  // PrepareSession does.
  if (!OwnLists(linkOwnDs, &displayList, &cameraList)) {
    return StepFailure(error, kErrListUnreadable);
  }
  methDesc.fFixParam &= ~0x1u;
  std::vector<int32_t> chosenDisplays;
  std::vector<int32_t> chosenCameras;
  std::vector<SLWDisplayNameItem> displayNames;
  // A refresh before the selection of a task's run: the task still names the displays.
  const bool taskRefresh = !preparation && LoadStep() == 1 && tOrigin == kOriginTask &&
                           piMember.type == lw::kIpcMemberOutputRequest;
  // The marks must be read before FillOwnLists, which writes the lists anew.
  if (!preparation) {
    SelectedInLists(*displayList, *cameraList, &chosenDisplays, &chosenCameras);
    // Only the displays are chosen again from the task. The camera marked in the list stays
    // chosen.
    if (taskRefresh) chosenDisplays.clear();
  }
  if ((preparation || taskRefresh) &&
      PreselectDisplays(displays, &chosenDisplays, &displayNames, error) != 1) {
    return -1;
  }
  // Only geometry kinds 1 and 2 get a camera marked in advance, and only in the preparation.
  // PreselectedCamera can also make the run interactive, so it is not a plain lookup.
  if (preparation && (methDesc.tCorrGeom == 1 || methDesc.tCorrGeom == 2)) {
    const lw::SLWDeviceInfo* chosen = PreselectedCamera(inputs);
    if (chosen != nullptr) chosenCameras.push_back(chosen->resID);
  }
  if (FillOwnLists(displays, inputs, chosenDisplays, chosenCameras, displayList, cameraList,
                   error) != 1) {
    return -1;
  }
  // Comes after FillOwnLists because it looks through the finished list for displays already there
  // and numbers its own entries on from displays.count.
  if (AddStoredDummyDisplays(chosenDisplays, displays.count, displayList, error) != 1) return -1;
  // The names the host gives its displays become theirs; without the GUI service they stay.
  if (!displayNames.empty()) SendDisplayNames(displayNames);
  // In the preparation PrepareSession writes the method itself. In a task's refresh it has to be
  // written here for the change to reach the linked data set.
  if (taskRefresh && linkOwnDs->Write(kChannelMethod, &methDesc) != 1) {
    return StepFailure(error, kErrListUnreadable);
  }
  return 1;
}

// A task's run takes the displays of the compound it named, or else the displays it listed, and
// fails when one of those cannot be found. Other runs try the preselected ids, then the displays
// of the stored compound, then a single display as a fallback. With no usable display they end
// with nothing chosen and still return 1.
int CLWSA_MultiCalib::PreselectDisplays(const SLWDeviceInfoArray& displays,
                                        std::vector<int32_t>* chosen,
                                        std::vector<SLWDisplayNameItem>* names, int* error) {
  if (tOrigin == kOriginTask) {
    if (bTaskNamedCompound != 0 && previousCalibration.Adopted()) {
      // The task named the compound by its creation time: its displays are the run's.
      int32_t listed = 0;
      for (const lw::SLWCalibDisplayNode* n = previousCalibration.displays.head;
           n != nullptr && listed < kMostCompoundDisplays; n = n->next, ++listed) {
        const lw::SLWDeviceInfo* device = FindDevice(displays, n->srcPrjInfo.resID);
        if (device != nullptr && Usable(*device)) chosen->push_back(device->resID);
      }
    } else if (!MatchTaskDisplays(TaskDisplays(), displays, chosen, names)) {
      return StepFailure(error, kErrNoOutputs);
    }
  } else {
    // Ids that are missing or not usable are passed over without an error. Only when none is left
    // do the later sources get their turn.
    for (int32_t id : vPreselected) {
      const lw::SLWDeviceInfo* device = FindDevice(displays, id);
      if (device != nullptr && Usable(*device)) chosen->push_back(id);
    }
    if (chosen->empty() && previousCalibration.Adopted()) {
      // The displays of the compound the run continues.
      int32_t stored = 0;
      for (const lw::SLWCalibDisplayNode* n = previousCalibration.displays.head; n != nullptr;
           n = n->next, ++stored) {
        const lw::SLWDeviceInfo* device = FindDevice(displays, n->srcPrjInfo.resID);
        if (device != nullptr && Usable(*device)) chosen->push_back(device->resID);
      }
      // Some of them are gone: the user chooses.
      if (static_cast<int32_t>(chosen->size()) != stored) MakeInteractive();
    }
    // The fallback marks one display: the first usable one away from the front end's monitor, or
    // the first usable one if they are all on it. With displays on monitors 1, 1 and 2 and the
    // front end on 1, the third is taken.
    if (chosen->empty()) {
      const uint32_t monitor = FrontendMonitor(this);
      const lw::SLWDeviceInfo* first = nullptr;
      const lw::SLWDeviceInfo* other = nullptr;
      for (int32_t i = 0; i < displays.count; ++i) {
        if (!Usable(displays[i])) continue;
        if (first == nullptr) first = &displays[i];
        if (other == nullptr && static_cast<uint32_t>(displays[i].iWord0) != monitor) {
          other = &displays[i];
        }
      }
      if (other != nullptr) {
        chosen->push_back(other->resID);
      } else if (first != nullptr) {
        chosen->push_back(first->resID);
      }
    }
  }
  return 1;
}

// Every entry must match at least one usable display, otherwise the result is false. By then
// chosen and names may already hold the matches of earlier entries, so a caller must not use them
// after false.
bool MatchTaskDisplays(const std::vector<SLWTaskDisplay>& named,
                       const SLWDeviceInfoArray& displays, std::vector<int32_t>* chosen,
                       std::vector<SLWDisplayNameItem>* names) {
  for (const SLWTaskDisplay& entry : named) {
    // The four numbers are the part's row and column and the counts of rows and columns. A
    // negative position or a count below 1 means the whole monitor, and then all its usable
    // displays match. With 0, 1, 1, 2 only the display in row 0, column 1 of a 1 by 2 split does.
    const bool wholeMonitor =
        entry.split[0] < 0 || entry.split[1] < 0 || entry.split[2] < 1 || entry.split[3] < 1;
    bool matched = false;
    for (int32_t i = 0; i < displays.count; ++i) {
      const lw::SLWDeviceInfo& device = displays[i];
      if (!Usable(device) || static_cast<uint32_t>(device.iWord0) != entry.monitor) continue;
      if (!wholeMonitor &&
          (device.splitRow != entry.split[0] || device.splitCol != entry.split[1] ||
           device.splitRowQ != entry.split[2] || device.splitColQ != entry.split[3])) {
        continue;
      }
      // Set before the test for duplicates, so two entries that name the same display are not a
      // failure. The second adds neither the id nor a name.
      matched = true;
      if (Contains(*chosen, device.resID)) continue;
      chosen->push_back(device.resID);
      if (names != nullptr && entry.name[0] != 0) {
        SLWDisplayNameItem item = TaskDisplayName(entry, device);
        // A name the display already has is not sent again. When nothing differs the list stays
        // empty and BuildDeviceLists does not call the GUI service.
        if (std::u16string_view(item.name) != std::u16string_view(device.descStr)) {
          names->push_back(item);
        }
      }
    }
    if (!matched) return false;
  }
  return true;
}

// Builds the name shown for one display. "Hall" for the part in row 0, column 1 becomes "Hall  [
// 0,1 ]", so the parts of a split monitor that share one task name can be told apart.
SLWDisplayNameItem TaskDisplayName(const SLWTaskDisplay& entry, const lw::SLWDeviceInfo& device) {
  SLWDisplayNameItem item;
  item.displayId = device.resID;
  std::u16string name(entry.name, std::u16string_view(entry.name).size());
  // A split part is named with its position on the monitor.
  if (device.splitRowQ > 0 || device.splitColQ > 0) {
    char position[32];
    std::snprintf(position, sizeof position, "  [ %i,%i ]", device.splitRow, device.splitCol);
    name.append(position, position + std::strlen(position));
  }
  // The copy below writes no terminator, so one place is left free for it. With a very long name
  // it is the end that is cut, which can include the position.
  name.resize(std::min(name.size(), std::size(item.name) - 1));
  std::copy(name.begin(), name.end(), item.name);
  return item;
}

// Returns 0 when there is no core or no GUI relay to send to, -1 when the conversion or the
// sending failed, and 1 when the names went out. BuildDeviceLists ignores the result, as the lists
// are complete without the new names.
int CLWSA_MultiCalib::SendDisplayNames(const std::vector<SLWDisplayNameItem>& names) {
  CLWDataSet* relay = nullptr;
  if (core == nullptr ||
      core->dataSetRegistry.FindByName(kGuiServiceRelayName, &relay, timeout, nullptr) != 1 ||
      relay == nullptr) {
    return 0;
  }
  lw::SLWUMA_GUICtrlData block;
  int err = 0;
  const bool sent =
      DisplayNamesToCtrlData(names.data(), static_cast<int32_t>(names.size()), &block) == 1 &&
      core->frontend.SetInteractData(relay->entityId, kGuiMemberNames, &block, &err, timeout,
                                     kInsideCore) == 1;
  // Freed on both outcomes, because a conversion that failed halfway may already have put
  // something into the block.
  block.Free();
  return sent ? 1 : -1;
}

// The result points into inputs and is valid only as long as that array is. It is null when there
// are no inputs. The order of preference is the stored compound's camera, an input of class 3, an
// input not on the PCI bus, and finally the first one in the list.
const lw::SLWDeviceInfo* CLWSA_MultiCalib::PreselectedCamera(const SLWDeviceInfoArray& inputs) {
  // Every input the resources list can be used (class 0 is an ordinary camera). The camera the
  // continued compound was measured with comes first.
  if (previousCalibration.Adopted()) {
    const lw::SLWDeviceInfo* previous =
        FindDevice(inputs, previousCalibration.compound.CamInfo.resID);
    if (previous != nullptr) return previous;
    // That camera is gone: the user chooses.
    MakeInteractive();
  }
  for (int32_t i = 0; i < inputs.count; ++i) {
    if (inputs[i].tDevClass == 3) return &inputs[i];
  }
  // A camera on the PCI bus is a capture card more often than a camera.
  for (int32_t i = 0; i < inputs.count; ++i) {
    // Both values start at 0 for each input, so the bus number of the input before cannot decide
    // about this one.
    int32_t kind = 0;
    int32_t bus = 0;
    lw::ParseDevicePath(inputs[i].uidStr, &kind, &bus);
    if (bus != kBusPci) return &inputs[i];
  }
  return inputs.count > 0 ? &inputs[0] : nullptr;
}

int CLWSA_MultiCalib::AddStoredDummyDisplays(const std::vector<int32_t>& chosen, int32_t first,
                                             lw::SLWSessionDeviceArray* displayList, int* error) {
  auto* sets = dynamic_cast<CLWDS_AbstractResources*>(dsManageAbsResource);
  // Without a resource data set there are no stored displays to add, which is not an error.
  if (sets == nullptr) return 1;
  SLWDataSetHold hold;
  if (hold.Lock(sets, false, this, timeout) != 1) return StepFailure(error, kErrNotReadable);
  // Displays adjusted by hand without a device: numbered on after the output devices.
  int32_t index = first;
  for (const lw::SLWCalibData* r = sets->calibs.head; r != nullptr; r = r->next) {
    // Records of compounds and super compounds are passed over, since they stand for several
    // displays. Only a record of a single display can supply an entry here.
    const bool single =
        (r->MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) == 0;
    if (!single || !IsDummy(r->PrjInfo.resID)) continue;
    bool listed = false;
    // The search also covers entries added by this loop, so several stored records of the same
    // display give one entry.
    for (int32_t i = 0; i < displayList->count && !listed; ++i) {
      listed = (*displayList)[i].device.resID == r->PrjInfo.resID;
    }
    if (listed) continue;
    lw::SLWSessionDeviceEntry entry;
    entry.iWord0 = 0;
    // The number advances only for entries that are added, so there are no gaps: with three output
    // devices the first stored display gets 3 and the next one 4.
    entry.iIndex = index++;
    entry.device = r->PrjInfo;
    entry.iWord1 = Contains(chosen, r->PrjInfo.resID) ? 1 : 0;
    if (displayList->PushBack(entry) != 1) return StepFailure(error, kErrListNoMemory);
  }
  return 1;
}

// --- selection -----------------------------------------------------------------------------------

int CLWSA_MultiCalib::ApplyDeviceSelection(int* error) {
  // The selection comes from one of three sources: the stored compound, the marks in the lists, or
  // the entries the user confirmed. It is then matched with the devices present now to give
  // vTargets. After that a stored set to continue is looked for, and the previous camera image and
  // the correction entries are prepared for these targets.
  SLWDeviceInfoArray displays;
  SLWDeviceInfoArray inputs;
  if (ReadDeviceResources(&displays, &inputs, error) != 1) return -1;
  if (displays.count == 0) return StepFailure(error, kErrNoOutputs);
  lw::SLWSessionEntryArray selection;
  // Remembers that the selection was taken from the stored compound itself, in which case there is
  // no need to look for a matching one further down.
  bool fromPrevious = false;
  {
    if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    SLWLinkHold hold;
    // The hold ends with this block. FillCorrectionEntries, called at the end, locks linkOwnDs
    // again for itself.
    hold.Adopt(linkOwnDs);
    if (!Interactive() && previousCalibration.Adopted()) {
      // Without the selection step a run that continues measures the stored compound's
      // displays again with its camera (the manual and blending-only methods measure nothing:
      // their displays have no camera).
      fromPrevious = true;
      const int32_t cameraId = methDesc.tCorrGeom == 5 || methDesc.tCorrGeom == 6
                                   ? kNoCamera
                                   : previousCalibration.compound.CamInfo.resID;
      for (const lw::SLWCalibDisplayNode* n = previousCalibration.displays.head; n != nullptr;
           n = n->next) {
        // The four words are the display, its camera, the second input and the option. The loop
        // that builds vTargets reads them back in this order.
        if (selection.PushBack(lw::SLWSessionEntry{{n->srcPrjInfo.resID, cameraId, -1, 0}}) != 1) {
          return StepFailure(error, kErrListNoMemory);
        }
      }
      if (selection.count == 0) return StepFailure(error, kErrNothingSelected);
      // The selection made here is written back, so the linked data set shows the entries the run
      // works with just as it would after a choice by the user.
      if (linkOwnDs->Write(kChannelSessionEntries, &selection) != 1) {
        return StepFailure(error, kErrWriteFailed);
      }
    } else if (!Interactive()) {
      // Without the selection step and nothing to continue from, the lists' choice is
      // calibrated, every display with the chosen camera.
      lw::SLWSessionDeviceArray* displayList = nullptr;
      lw::SLWSessionOutputArray* cameraList = nullptr;
      if (!OwnLists(linkOwnDs, &displayList, &cameraList)) {
        return StepFailure(error, kErrNotReadable);
      }
      std::vector<int32_t> chosenDisplays;
      std::vector<int32_t> chosenCameras;
      SelectedInLists(*displayList, *cameraList, &chosenDisplays, &chosenCameras);
      // The manual and blending-only methods measure nothing: their displays have no camera.
      const bool withoutCamera = methDesc.tCorrGeom == 5 || methDesc.tCorrGeom == 6;
      const int32_t cameraId =
          withoutCamera || chosenCameras.empty() ? kNoCamera : chosenCameras[0];
      // An empty choice is not refused here. It leaves vTargets empty and is reported further down
      // with kErrNothingSelected.
      for (int32_t id : chosenDisplays) {
        if (selection.PushBack(lw::SLWSessionEntry{{id, cameraId, -1, 0}}) != 1) {
          return StepFailure(error, kErrListNoMemory);
        }
      }
      if (linkOwnDs->Write(kChannelSessionEntries, &selection) != 1) {
        return StepFailure(error, kErrWriteFailed);
      }
    } else if (linkOwnDs->Read(kChannelSessionEntries, &selection) != 1 ||
               linkOwnDs->Read(kChannelMethod, &methDesc) != 1 ||
               linkOwnDs->Read(kChannelFileNameSelection, &fileInfo) != 1) {
      return StepFailure(error, kErrNotReadable);
    }
  }
  // A file name the user left unusable is replaced by one that carries the time down to the
  // millisecond. Runs without the user keep the name the preparation chose.
  if (Interactive() && NormaliseSetFileName(fileInfo.path) != 1) {
    lwos::SYSTEMTIME now{};
    lwos::GetLocalTime(&now);
    std::snprintf(fileInfo.path, sizeof fileInfo.path,
                  "LWSet_XML_%.2i%.2i%.2i_%.2i%.2i%.2i_%.3i.lws", now.wYear % 100, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  }
  TakeLevelOfDetail();
  const bool manual = methDesc.tCorrGeom == 5 || methDesc.tCorrGeom == 6;
  vTargets.clear();
  // An entry that cannot be resolved is skipped and the others go on, so a display unplugged since
  // the selection simply drops out. Only when no target is left does the step fail.
  for (int32_t i = 0; i < selection.count; ++i) {
    const lw::SLWSessionEntry& entry = selection[i];
    const int32_t displayId = entry.words[0];
    const int32_t cameraId = entry.words[1];
    SLWCalibTargetNode node;
    node.iOption = entry.words[3];
    const lw::SLWDeviceInfo* display = FindDevice(displays, displayId);
    if (manual) {
      // The methods that measure nothing accept only entries without a camera, which is why the
      // automatic selections above put kNoCamera in for kinds 5 and 6. An entry with a camera
      // would be skipped here.
      if (cameraId != kNoCamera) continue;
      if (display != nullptr) {
        node.display = *display;
      } else if (IsDummy(displayId)) {
        // A display without a device has no description to copy, so the node carries its id and
        // otherwise cleared fields.
        node.display.Reset();
        node.display.resID = displayId;
      } else {
        continue;
      }
      node.cameraInfo.Reset();
      node.cameraInfo.resID = kNoCamera;
    } else {
      const lw::SLWDeviceInfo* cameraInfo = FindDevice(inputs, cameraId);
      if (display == nullptr || cameraInfo == nullptr || !KnownCamera(cameraId)) continue;
      node.display = *display;
      node.cameraInfo = *cameraInfo;
    }
    // The second input is optional: without a match its record is cleared and the target is kept.
    const lw::SLWDeviceInfo* second = FindDevice(inputs, entry.words[2]);
    if (second != nullptr) {
      node.secondInput = *second;
    } else {
      node.secondInput.Reset();
    }
    vTargets.push_back(node);
  }
  if (vTargets.empty()) return StepFailure(error, kErrNothingSelected);
  // The displays on the front end's monitor.
  vFrontendDisplays.clear();
  lw::SLWSessionValueArray frontendIds;
  const uint32_t monitor = FrontendMonitor(this);
  // A monitor value of 0 means the front end's monitor is not known. The loop then does not run,
  // and the empty list is still written below, replacing an earlier one.
  for (int32_t i = 0; monitor != 0 && i < displays.count; ++i) {
    if (static_cast<uint32_t>(displays[i].iWord0) == monitor) {
      vFrontendDisplays.push_back(displays[i].resID);
      if (frontendIds.PushBack(displays[i].resID) != 1) return StepFailure(error, kErrListNoMemory);
    }
  }
  // Must follow the building of vTargets, whose displays it compares. It can adopt another
  // compound or drop the present one, so the compound id and the camera image below are taken only
  // after it.
  if (!fromPrevious && MatchExistingSet() != 1) return StepFailure(error, kErrReuseFailed);
  // A run that continues a stored compound builds that compound again.
  if (previousCalibration.Adopted()) compoundId = previousCalibration.compound.compoundID;
  if (WriteOwn(kChannelValueList, &frontendIds) != 1) return StepFailure(error, kErrWriteFailed);
  if (KeepPreviousCameraImage(error) != 1) return -1;
  return FillCorrectionEntries(error);
}

// Having nothing to keep is a success: no stored compound, another camera or an empty image all
// return 1 without touching the session's data set. The camera is compared with that of the first
// target only.
int CLWSA_MultiCalib::KeepPreviousCameraImage(int* error) {
  const lw::SLWImage& stored = previousCalibration.compound.CamBmp;
  const lw::SLWImageBuffer* source = lw::SLWImage::GetFirstPlane(&stored);
  const bool sameCamera = previousCalibration.Adopted() && !vTargets.empty() &&
                          vTargets[0].cameraInfo.resID == previousCalibration.compound.CamInfo.resID;
  if (!sameCamera || source == nullptr || source->data == nullptr || stored.desc.Width <= 0 ||
      stored.desc.Height <= 0) {
    return 1;
  }
  SLWDataSetHold hold;
  if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  lw::SLWImageDesc still;
  // The order of the chain below matters: the descriptor shapes the still image, the index selects
  // its plane 0, and only then is the plane's buffer read and filled. The buffer belongs to the
  // data set and is used only under this hold.
  const int32_t first = 0;
  lw::SLWImageBuffer* plane = nullptr;
  // The camera's picture of the displays as the stored compound saw it, in floats.
  const bool kept =
      lw::SLWImageDesc::Set(&still, nullptr, stored.desc.Width, stored.desc.Height,
                            lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0) == 1 &&
      pOwnDs->WriteLocked(this, kChannelCameraStill, &still) == 1 &&
      pOwnDs->WriteLocked(this, kChannelCameraStillIndex, &first) == 1 &&
      pOwnDs->ReadLocked(this, kChannelCameraStillPlane, &plane) == 1 && plane != nullptr &&
      lw::ConvertImage(&still, plane, source->data, &stored.desc) == 1;
  return kept ? 1 : StepFailure(error, kErrWriteFailed);
}

int CLWSA_MultiCalib::FillCorrectionEntries(int* error) {
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  SLWLinkHold hold;
  hold.Adopt(linkOwnDs);
  lw::SLWMaskLayerList* list = nullptr;
  // The channel holds the address of the list and not a copy, so the entries are changed in place
  // while the link is held for writing.
  if (linkOwnDs->Read(kChannelCorrectionEntriesAddress, &list) != 1 || list == nullptr) {
    return StepFailure(error, kErrWriteFailed);
  }
  // Emptied before it is filled, so that no entries of an earlier selection remain. A failure
  // later in the method leaves the list empty or partly filled.
  lw::FreeMaskLayerList(list);
  // One entry per display to calibrate, with the mask of its stored record (the session's data
  // set is held before the store).
  auto* sets = dynamic_cast<CLWDS_AbstractResources*>(dsManageAbsResource);
  SLWDataSetHold store;
  if (sets == nullptr || store.Lock(sets, false, this, timeout) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  for (const SLWCalibTargetNode& node : vTargets) {
    const lw::SLWCalibData* stored = nullptr;
    // The first stored record of the display alone is taken, and records of compounds do not
    // count. A display without one passes null on, and its entry is made from the device
    // description.
    for (const lw::SLWCalibData* r = sets->calibs.head; r != nullptr && stored == nullptr;
         r = r->next) {
      const bool single = (r->MethDesc.fExtCalib &
                           (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) == 0;
      if (single && r->PrjInfo.resID == node.display.resID) stored = r;
    }
    if (lw::CorrectionFromDeviceInfo(list, &node.display, stored) < 0) {
      return StepFailure(error, kErrListNoMemory);
    }
  }
  return 1;
}

// --- reuse ---------------------------------------------------------------------------------------

int CLWSA_MultiCalib::MatchExistingSet() {
  // Finding nothing to continue returns 1, as the run can simply start fresh. Only a compound that
  // matched but could not be adopted makes the method return -1.
  const auto drop = [this] {
    previousCalibration.Clear();
    iStoredSet = -1;
    return 1;
  };
  auto* sets = dynamic_cast<CLWDS_AbstractResources*>(dsManageAbsResource);
  if (lw::GlobalMultiPrjCalibOptions.bReuseExisting == 0 || vTargets.empty() || sets == nullptr) {
    return drop();
  }
  std::vector<int32_t> ids;
  for (const SLWCalibTargetNode& node : vTargets) ids.push_back(node.display.resID);
  SLWDataSetHold hold;
  if (hold.Lock(sets, false, this, timeout) != 1) return drop();
  const lw::SLWCalibData* found = nullptr;
  // Counts every record of the store and not only the compounds, so iStoredSet is the place in the
  // whole list.
  int32_t position = 0;
  for (const lw::SLWCalibData* r = sets->calibs.head; r != nullptr; r = r->next, ++position) {
    // The first compound with a valid id and exactly these displays ends the search, even if its
    // method class turns out not to fit. Later ones with the same displays are not considered.
    if ((r->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 && r->compoundID >= 0 &&
        HoldsExactly(*r, ids)) {
      found = r;
      break;
    }
  }
  const bool previous = previousCalibration.Adopted();
  const int32_t ownClass = MethodClassOf(methDesc);
  // Normally the stored compound must have the method class of this run. Kind 6 accepts a compound
  // of any class.
  if (found != nullptr && (MethodClassOf(found->MethDesc) == ownClass || methDesc.tCorrGeom == 6)) {
    // The compound is already adopted, so it is not loaded a second time and only its place in the
    // store is noted.
    if (previous && previousCalibration.compound.compoundID == found->compoundID) {
      iStoredSet = position;
      return 1;
    }
    int err = 0;
    if (AdoptStoredCompound(found, &previousCalibration, &err) != 1) {
      iStoredSet = -1;
      return -1;
    }
    previousCalibration.position = position;
    iStoredSet = position;
    return 1;
  }
  // Nothing of this method to continue: the values a method of another class left go.
  if (previous &&
      (found != nullptr || MethodClassOf(previousCalibration.compound.MethDesc) != ownClass)) {
    // Reached when the displays have a compound of another class, or when the compound adopted
    // before was of another class. If only the displays differ and the class is the same, the
    // measuring values are kept. Either way the earlier compound is dropped below.
    ResetMeasuringValues(&methDesc);
  }
  return drop();
}

// --- display outputs -----------------------------------------------------------------------------

int CLWSA_MultiCalib::CreateDisplayAgent(int* error) {
  SLWCalibTargetNode* node = CurrentTarget();
  if (node == nullptr) return StepFailure(error, kErrNothingSelected);
  // A display without a device gets no output and no entry in vDisplays, which still counts as
  // success.
  if (IsDummy(node->display.resID)) return 1;
  if (tOutputMode != 2) return StepFailure(error, kErrNoOutputs);
  CLWIAP_DxDisplay param;
  param.iDeviceMode = CLWIAP_DxDisplay::kOwnWindowMode;
  const bool manual = methDesc.tCorrGeom == kMethodManualAdjust;
  param.view.fFlags = kCaptureViewFlags;
  // The manual adjustment keeps the cursor on the outputs and shows the compound's content.
  param.view.tMode = manual ? kCaptureViewMode & ~kShowCursorHiddenBit : kCaptureViewMode;
  param.view.iDisplay = node->display.resID;
  param.view.iWords[2] = kOutputWidth;
  param.view.iWords[3] = kOutputHeight;
  param.view.iWords[4] = manual ? kCompoundContent : 0;
  param.dxParam = dxParam;
  int32_t agentId = -1;
  const int made = CreateDxDisplayAgent(&param, dsManageResource, true, &agentId, error);
  if (made < 0 || agentId < 0) return -1;
  SLWDisplayAgentEntry entry;
  entry.displayId = node->display.resID;
  if (!FindDeviceAgent(agentId, &entry.agent, &entry.dataSet)) return -1;
  entry.agentId = agentId;
  entry.dataSetId = entry.dataSet->entityId;
  // Entered before the shared device is requested, so ReleaseDeviceAgents will detach the agent
  // even if that request fails.
  vDisplays.push_back(entry);
  // Marks once that the front end's own monitor is among the calibrated ones, unless option 0x200
  // is set. ReleaseDeviceAgents takes the mark back under the same option test, so the two must be
  // changed together.
  if (IsFrontendDisplay(entry.displayId) && (options.fFlags & 0x200) == 0 &&
      bFrontendOnCalibrated == 0) {
    bFrontendOnCalibrated = 1;
    WriteSessionMode(true);
  }
  // 1 means the output is complete. Another result that is not negative still needs the shared
  // device, and the outcome of that request becomes the outcome of this method.
  if (made == 1) return 1;
  return RequestSharedDevice(agentId, error);
}

// The stored pointers may outlive their agent, so they are only compared and not followed. The
// agent is looked up again by its id, and both pointers have to agree, which also catches an id
// that now belongs to another agent. Otherwise the pointers are cleared while the entry stays in
// vDisplays.
bool CLWSA_MultiCalib::KeepLiveDisplay(SLWDisplayAgentEntry* entry) {
  if (entry->agent == nullptr || entry->dataSet == nullptr) return false;
  CLWAgent* agent = nullptr;
  CLWDataSet* dataSet = nullptr;
  if (FindDeviceAgent(entry->agentId, &agent, &dataSet) && agent == entry->agent &&
      dataSet == entry->dataSet) {
    return true;
  }
  entry->agent = nullptr;
  entry->dataSet = nullptr;
  return false;
}

int CLWSA_MultiCalib::ConfigureDisplayOutput() {
  const SLWCalibTargetNode* node = CurrentTarget();
  SLWDisplayAgentEntry* entry = node != nullptr ? EntryOf(node->display.resID) : nullptr;
  // Returns 0 when there is no output to configure. KeepLiveDisplay has to come before the type is
  // read, because that read goes through the stored agent pointer.
  if (entry == nullptr || !KeepLiveDisplay(entry) ||
      (entry->agent->type != 3 && entry->agent->type != 4)) {
    return 0;
  }
  CLWDataSet* display = entry->dataSet;
  SLWDataSetHold hold;
  if (hold.Lock(display, true, this, timeout) != 1) return 0;
  SLWDisplayViewRecord record;
  if (display->ReadLocked(this, kChannelDisplayView, &record) == 1) {
    const SLWDisplayViewRecord before = record;
    record.initial.tMode = methDesc.tCorrGeom == 5 ? 3 : 0;
    // The view record is written back only when the mode really changed, so a display already set
    // up is not given a needless write.
    if (std::memcmp(&before, &record, sizeof(record)) != 0) {
      display->WriteLocked(this, kChannelDisplayView, &record);
    }
  }
  // The display's data set is still locked at this point, and the hold is handed over with it.
  return HandOverDisplayParam(display, &hold);
}

// --- display set-up ------------------------------------------------------------------------------

const lw::SLWMaskLayer* DisplayStencil(const lw::SLWMaskLayerList* list, int32_t displayId) {
  // The first entry for the display decides. If it has no calibration mask or its mask has no
  // bitmap, the answer is null and later entries are not tried. A null list also gives null.
  for (const lw::SLWMaskLayer* e = list != nullptr ? list->head : nullptr; e != nullptr;
       e = e->next) {
    if (e->displayId != displayId) continue;
    if ((e->stateBits & kStencilMaskBit) != 0 && lw::SLWMask::HasBitmap(&e->mask) == 1) return e;
    return nullptr;
  }
  return nullptr;
}

// Expects a current target, which SetupDisplayStep has checked before calling. The size given is
// that of the display's client area.
int CLWSA_MultiCalib::WriteDisplayMask(int32_t width, int32_t height) {
  // The session's data set is held exclusively by the caller.
  lw::SLWMaskLayerList* list = nullptr;
  pOwnDs->ReadLocked(this, kChannelCorrectionEntriesAddress, &list);
  const lw::SLWMaskLayer* stencil = DisplayStencil(list, CurrentTarget()->display.resID);
  // Without a stencil the mask channel is cleared, otherwise the mask of the display measured
  // before would still apply to this one.
  if (stencil == nullptr) return pOwnDs->WriteLocked(this, kChannelMaskImage, nullptr) == 1 ? 1 : -1;
  lw::SLWImageDesc maskDesc;
  const int32_t first = 0;
  if (lw::SLWImageDesc::Set(&maskDesc, nullptr, width, height, lw::LW_PF_GREY8, 1, 0, 0, 0) != 1 ||
      pOwnDs->WriteLocked(this, kChannelMaskImage, &maskDesc) != 1 ||
      pOwnDs->WriteLocked(this, kChannelMaskIndex, &first) != 1) {
    return -1;
  }
  lw::SLWImageBuffer* plane = nullptr;
  if (pOwnDs->ReadLocked(this, kChannelMaskPlane, &plane) != 1 || plane == nullptr) return -1;
  // The stencil was drawn at its own size: it is scaled onto the display's pixels.
  return lw::ResizeImagePlane(lw::SLWImage::GetFirstPlane(&stencil->mask.MaskBmp), plane,
                              &maskDesc, &stencil->mask.MaskBmp.desc) == 1
             ? 1
             : -1;
}


int CLWSA_MultiCalib::SetupDisplayStep(int* error) {
  // The processing agents are stopped before the images they might be using are given new shapes
  // further down.
  if (processAgents.StopAll(timeout) != 1) return -1;
  const SLWCalibTargetNode* node = CurrentTarget();
  SLWDisplayAgentEntry* entry = node != nullptr ? EntryOf(node->display.resID) : nullptr;
  if (entry == nullptr || entry->agent == nullptr) return StepFailure(error, kErrNothingSelected);
  // The third and fourth values are used as the width and height of the output. An output without
  // an area cannot be measured and is refused.
  int32_t rect[4] = {};
  if (SendRequest(entry->agent, kAgentMsgClientRect, rect, timeout) != 1 || rect[2] <= 0 ||
      rect[3] <= 0) {
    return StepFailure(error, kErrNotReadable);
  }
  std::copy(std::begin(rect), std::end(rect), displayRect);
  lw::SLWImageDesc cameraImage;
  {
    if (dsCamera == nullptr) return StepFailure(error, lw::kErrDataSetBusy);
    SLWDataSetHold hold;
    // The camera's data set is held just for reading its image description and is released before
    // the session's own data set is locked.
    if (hold.Lock(dsCamera, false, this, timeout) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    if (dsCamera->ReadLocked(this, kChannelImageDescriptor, &cameraImage) != 1) {
      return StepFailure(error, kErrNotReadable);
    }
  }
  if (cameraImage.Width <= 0 || cameraImage.Height <= 0) return StepFailure(error, kErrNotReadable);
  // The stored records of this run name the capture settings the camera has now.
  if (qDone == 0 && agentCamera != nullptr) {
    // The request starts from the record known so far, and camera.info is replaced only once the
    // camera has answered, so a failure leaves the old settings in place.
    lw::SLWCaptureDeviceInfo capture = camera.info;
    if (SendRequest(agentCamera, kAgentMsgCaptureRecord, &capture, timeout) != 1) {
      return StepFailure(error, kErrNotReadable);
    }
    camera.info = capture;
    const int found = FindCameraSpaceConversion(cameraImage, error);
    // The result is passed on unchanged, because here a value other than 1 need not be an error
    // the caller has already seen as -1.
    if (found != 1) return found;
  }
  if (methDesc.tCorrColor != 0 && methDesc.tCorrColor != 1) {
    return StepFailure(error, lw::kErrBadRequest);
  }
  const bool hypothesis = StencilForm();
  lw::SLWImageDesc cameraMap;
  lw::SLWImageDesc::Set(&cameraMap, nullptr, cameraImage.Width, cameraImage.Height,
                        lw::LW_PF_FLOAT_RGB, 4, 0, 0, 0);
  lw::SLWImageDesc cameraGrey;
  lw::SLWImageDesc::Set(&cameraGrey, nullptr, cameraImage.Width, cameraImage.Height,
                        lw::LW_PF_GREY8, 1, 0, 0, 0);
  lw::SLWImageDesc projectorMap;
  lw::SLWImageDesc::Set(&projectorMap, nullptr, rect[2], rect[3], lw::LW_PF_FLOAT_RGB,
                        hypothesis ? 5 : 3, 0, 0, 0);
  // A scaled measurement measures in an image wider than the camera's, by the outputs' count.
  lw::SLWImageDesc scaledMap;
  int32_t scaledWidth = 0;
  int32_t scaledHeight = 0;
  // The conditions are tested from left to right, so the sizes stay 0 unless a scaled measurement
  // was asked for. One output wants a width of 2000, so a camera 2448 wide is measured at its own
  // size even with the flag set.
  const bool scaled = ScaledForm() && (methDesc.fExtCalib & kExtScaledFlag) != 0 &&
                      ScaledMeasuringSize(static_cast<int32_t>(vDisplays.size()), cameraImage.Width,
                                          cameraImage.Height, &scaledWidth, &scaledHeight);
  bScaledMeasurement = scaled ? 1 : 0;
  if (scaled) {
    lw::SLWImageDesc::Set(&scaledMap, nullptr, scaledWidth, scaledHeight, lw::LW_PF_FLOAT_RGB, 1, 0,
                          0, 0);
  }
  SLWDataSetHold hold;
  if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  // The request may keep the pattern crop it gave; otherwise each display finds its own.
  if ((options.fFlags & kOptionKeep) == 0 || options.iWords7[kWordKeep] == 0) {
    methDesc.vPatternCropL = methDesc.vPatternCropT = methDesc.vPatternCropR =
        methDesc.vPatternCropB = 0;
  }
  // Needs the exclusive hold taken above, since it uses the locked reads and writes without
  // locking anything itself.
  if (WriteDisplayMask(rect[2], rect[3]) != 1) return StepFailure(error, kErrWriteFailed);
  bool written = pOwnDs->WriteLocked(this, ImageSlotChannelNumber(2, 2), &cameraMap) == 1 &&
                 pOwnDs->WriteLocked(this, kChannelCameraGrey, &cameraGrey) == 1 &&
                 pOwnDs->WriteLocked(this, ImageSlotChannelNumber(3, 2), &projectorMap) == 1;
  // Without scaling the channel is cleared, so a map left from another display is not taken for
  // this one. Having "&& written" at the end means the write is carried out even after an earlier
  // one failed. The writes below follow the same pattern, and the failure is reported once after
  // the unlock.
  written =
      pOwnDs->WriteLocked(this, kChannelScaledMap, scaled ? &scaledMap : nullptr) == 1 && written;
  for (LWDataSetChannel empty : {LWDataSetChannel{64}, kChannelWarpGrid, kChannelSecondWarpGrid}) {
    written = pOwnDs->WriteLocked(this, empty, nullptr) == 1 && written;
  }
  written = pOwnDs->WriteLocked(this, kChannelLevelOfDetail, &geomParam) == 1 && written;
  // Written after the crop was reset, so the data set does not keep the pattern crop of the
  // display before.
  written = pOwnDs->WriteLocked(this, kChannelMethod, &methDesc) == 1 && written;
  hold.Unlock(true);
  if (!written) return StepFailure(error, kErrWriteFailed);
  stepCounters[11] = stepCounters[12] = stepCounters[13] = 0;
  return 1;
}

// --- release -------------------------------------------------------------------------------------

bool CLWSA_MultiCalib::IsDeviceAgent(const CLWAgent* agent) const {
  // The test for null comes first because agentCamera or agentCameraView may be null themselves,
  // and a null argument would then count as a device agent.
  if (agent == nullptr) return false;
  if (agent == agentCamera || agent == agentCameraView) return true;
  return std::any_of(vDisplays.begin(), vDisplays.end(),
                     [agent](const SLWDisplayAgentEntry& e) { return e.agent == agent; });
}

// A failure is remembered and the release carries on, so one agent that cannot be detached does
// not keep the others. PrepareSession relies on this when the run goes back to the devices.
bool CLWSA_MultiCalib::ReleaseDeviceAgents() {
  bool released = true;
  if (agentCamera != nullptr) PostMessage(agentCamera, 50, 0, nullptr, timeout);
  for (const SLWDisplayAgentEntry& entry : vDisplays) {
    // Entries whose pointers KeepLiveDisplay cleared are skipped, as their agent is already gone.
    if (entry.agent != nullptr && peers.DetachAgent(entry.agent->entityId, timeout) != 1) {
      released = false;
    }
  }
  // The list is emptied even if detaching failed, so a later call does not try those agents again.
  vDisplays.clear();
  if (!ReleaseCameraAgents()) released = false;
  if ((options.fFlags & 0x200) == 0 && bFrontendOnCalibrated != 0) {
    bFrontendOnCalibrated = 0;
    WriteSessionMode(true);
  }
  // The front end is shown again on every path through this method, whether or not the release
  // succeeded.
  ShowFrontend(true);
  return released;
}

}  // namespace LWRunTimeEnvironement
