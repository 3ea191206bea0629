/*
 * Runs a manual step in one of two modes, fixed when the step is created. In preset mode it
 * matches the session's display entries to present, held devices, builds a grid arrangement with
 * one entry per display, draws a number on each display and then opens an interaction on the
 * arrangement. In adjust mode the cycle, the commands and the storing of the compound go to the
 * adjustment methods, and only the branching is done here. Edits from the interaction change the
 * arrangement in place in the step's own data set, and it is copied from there to the session. The
 * lists of display sets, agents and links run in parallel by position, and deactivation removes
 * the links before it empties them.
 */
#include "core/steps/manual/manual_mp_adjust_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <opencv2/imgproc.hpp>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/runtime/records/gui_converters.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/manual/manual_mp_commands.h"

namespace LWRunTimeEnvironement {
namespace {

// These codes go to StepFailure while a preset is prepared, so each one tells which stage stopped.
constexpr int kErrNotFound = 7;
constexpr int kErrRefused = 13;
constexpr int kErrDisplayLink = 32;
constexpr int kErrShow = 48;
constexpr int kErrWrite = 74;
constexpr int32_t kArrangementCompounds = 3;
constexpr int32_t kNumberSide = 512;
constexpr int32_t kWizardWidth = 720;
constexpr int32_t kWizardHeight = 576;
constexpr uint8_t kNumberGrey = 0xE6;
// The wizard picture's background, in channel order.
constexpr uint8_t kWizardBackground[3] = {32, 128, 164};

// Whether every display is a part of one split display.
bool OneSplitDisplay(const std::vector<lw::SLWDeviceInfo>& displays) {
  // Reads the front element, so the list must not be empty; PresetGridLayout returns early for an
  // empty one.
  const lw::SLWDeviceInfo& first = displays.front();
  if (first.splitRowQ == 0 || first.splitColQ == 0) return false;
  return std::all_of(displays.begin(), displays.end(), [&](const lw::SLWDeviceInfo& d) {
    return d.iWord0 == first.iWord0 && d.splitRowQ == first.splitRowQ &&
           d.splitColQ == first.splitColQ;
  });
}

}  // namespace

// A split display keeps its physical grid; other displays get a near-square grid with at least as
// many cells as displays. An empty list gives 0 by 0.
void PresetGridLayout(const std::vector<lw::SLWDeviceInfo>& displays, int32_t* rows,
                      int32_t* columns) {
  const auto n = static_cast<int32_t>(displays.size());
  if (n == 0) {
    *rows = *columns = 0;
    return;
  }
  if (OneSplitDisplay(displays)) {
    // The grid spans the parts in use, not the whole split. Parts in split rows 1 and 2 give 2 - 1
    // + 1 = 2 rows, even if the split has more.
    const auto [rowLow, rowHigh] =
        std::minmax_element(displays.begin(), displays.end(),
                            [](const lw::SLWDeviceInfo& a, const lw::SLWDeviceInfo& b) {
                              return a.splitRow < b.splitRow;
                            });
    const auto [colLow, colHigh] =
        std::minmax_element(displays.begin(), displays.end(),
                            [](const lw::SLWDeviceInfo& a, const lw::SLWDeviceInfo& b) {
                              return a.splitCol < b.splitCol;
                            });
    *rows = rowHigh->splitRow - rowLow->splitRow + 1;
    *columns = colHigh->splitCol - colLow->splitCol + 1;
    return;
  }
  // The root is at least 1 here because n is not 0, so the division below is valid. Five displays
  // give r = 2, 5 / 2 = 2 columns and a remainder of 1, hence 3 rows; three displays give r = 1, 3
  // columns and 1 row.
  const auto r = static_cast<int32_t>(std::floor(std::sqrt(static_cast<double>(n))));
  *columns = n / r;
  *rows = static_cast<double>(n - *columns * r) > 1e-7 ? r + 1 : r;
}

// Draws the number centred on a black square and returns 1, or 0 if the image cannot be described
// or created.
int DrawDisplayNumber(lw::SLWImage* image, int32_t number) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "number", kNumberSide, kNumberSide, lw::LW_PF_BGR24, 1, 0, 0,
                            0) != 1) {
    return 0;
  }
  // An image that is already valid with the same description is drawn over; anything else is
  // created anew.
  if ((lw::SLWImage::IsValid(image) != 1 || lw::SLWImageDesc::Differs(&image->desc, &desc) != 0) &&
      lw::SLWImage::Create(image, &desc, 1) != 1) {
    return 0;
  }
  // The matrix wraps the plane's memory without copying, so drawing lands directly in the image.
  // It needs the plane's own line length as its step.
  cv::Mat picture(kNumberSide, kNumberSide, CV_8UC3, image->planes[0]->data, desc.BytPerLn);
  picture.setTo(cv::Scalar(0, 0, 0));
  char text[16];
  std::snprintf(text, sizeof text, "%d", number);
  // Digits 384 pixels high, centred.
  constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
  constexpr int kThickness = 36;
  int baseline = 0;
  // Measures the text at scale 1 first, to derive the scale from its height. The max guards the
  // division against a zero height.
  const cv::Size unit = cv::getTextSize(text, kFont, 1.0, kThickness, &baseline);
  const double scale = 384.0 / std::max(unit.height, 1);
  const int thickness = std::max(1, static_cast<int>(kThickness * scale / 8));
  const cv::Size size = cv::getTextSize(text, kFont, scale, thickness, &baseline);
  // A wide number is shrunk to leave 8 pixels on either side: a width of 992 gives a factor of 496
  // / 992 = 0.5. The text is then measured again, because the stroke thickness stays the same and
  // the size does not shrink exactly in proportion.
  const double fit = size.width > kNumberSide - 16 ? (kNumberSide - 16.0) / size.width : 1.0;
  const cv::Size placed = cv::getTextSize(text, kFont, scale * fit, thickness, &baseline);
  // putText takes the bottom left corner of the text, so half the height is added vertically while
  // half the width is taken off horizontally. A text 384 high starts at y = (512 + 384) / 2 = 448.
  cv::putText(picture, text, {(kNumberSide - placed.width) / 2, (kNumberSide + placed.height) / 2},
              kFont, scale * fit, cv::Scalar(kNumberGrey, kNumberGrey, kNumberGrey), thickness,
              cv::LINE_AA);
  image->planes[0]->state = 1;
  return 1;
}

CLWPA_ManualMPAdjust::CLWPA_ManualMPAdjust() : CLWStepAgent(kAgentType) {
  answerForm = AnswerForm::kMessage;
  methDesc.SetDefaults();
}

CLWPA_ManualMPAdjust::~CLWPA_ManualMPAdjust() = default;

// Returns null when memory runs out, since the allocation does not throw.
CLWAgent* CLWPA_ManualMPAdjust::Make() {
  return new (std::nothrow) CLWPA_ManualMPAdjust;
}

// Puts the run's fields back to their starting values. The link lists are only emptied here; the
// links themselves are removed in OnStepDeactivate.
void CLWPA_ManualMPAdjust::ReleaseRun() {
  exitWords[0] = -1;
  exitWords[1] = 7;
  displaySets.clear();
  displayLinks.clear();
  displayAgents.clear();
  inputSets.clear();
  inputLinks.clear();
  methDesc.SetDefaults();
  idCompound = idCameraSet = -1;
  bRectMode = bMarkers = bBlendComputed = bMasksChanged = bMethodChanged = 0;
  lastCursor = 0;
  stamp = 0;
  lw::SLWCalibData::Clear(&working);
  lw::SLWImage::Reset(&background);
  progress.Resize(0);
}

int CLWPA_ManualMPAdjust::OnCreate(CLWParam* p) {
  // The cast also yields null for parameters of another type. No error is written on this path, as
  // there may be no object to write it to.
  auto* params = dynamic_cast<CLWPAP_ManualMPAdjust*>(p);
  if (params == nullptr || params->CheckFields() != 1) return -1;
  bPresetMode = params->bContinue != 0 ? 1 : 0;
  // Preset mode arranges the session's displays from the defaults; adjust mode works on the
  // compound with the session's method.
  if (bPresetMode != 0) {
    methDesc.SetDefaults();
  } else {
    methDesc = params->methDesc;
    idCompound = params->idPresetOwner;
  }
  idCameraSet = params->idAuxSet;
  CLWDataSet* resources = nullptr;
  CLWDataSet* compounds = nullptr;
  core->dataSetRegistry.FindByName(kDataSetNameLimitedResources, &resources, timeout, nullptr);
  core->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &compounds, timeout, nullptr);
  // The lookup results are judged by the pointers alone, which start as null.
  if (resources == nullptr || compounds == nullptr) {
    params->error = lw::kErrDataSetBusy;
    return -1;
  }
  // The session is bound in preset mode only, where PreparePreset reads the selection and the last
  // arrangement from it.
  if (LinkDataSet(resources, kChangeMaskOwnerWrites, kLinkPlain, &pResourceLink, &params->error) !=
          1 ||
      LinkDataSet(compounds, kChangeMaskExclusiveWrites, kLinkPlain, &pCompoundLink,
                  &params->error) != 1 ||
      (bPresetMode != 0 && BindSession(params->idSessionSet, &params->error) != 1)) {
    return -1;
  }
  if (CreateOwnDataSet(new (std::nothrow) CLWDS_ManualMPAdjust, params, &pOwnSet, &pOwnLink) != 1)
    return -1;
  if (BindGui(params->idGuiSet, &params->error) != 1) return -1;
  // A successful bind can still leave no GUI link, and this step cannot go on without one.
  if (pGuiLink == nullptr) {
    params->error = lw::kErrDataSetBusy;
    return -1;
  }
  // Comes last, once the links and the own data set that the cycles use are in place.
  BeginCycles();
  return 1;
}

int CLWPA_ManualMPAdjust::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                        intptr_t parameter) {
  // The parameter carries the id of the ending agent. The exit words are set before the base class
  // handles the message.
  if (newCycle == 0 && code == AM_OWNER_ENDING && ReliesOn(static_cast<int32_t>(parameter))) {
    exitWords[0] = 2;
    exitWords[1] = 4;
  }
  return CLWStepAgent::HandleMessage(error, result, newCycle, code, parameter);
}

// Answers -1 when the ended agent drives one of the arranged displays, and 1 for any other.
int CLWPA_ManualMPAdjust::OnLinkedAgentEnded(CLWAgent* agent) {
  return std::find(displayAgents.begin(), displayAgents.end(), agent) != displayAgents.end() ? -1
                                                                                             : 1;
}

// Extends the base check with the display agents. The stored pointers are dereferenced, so an
// agent must leave the list before it is destroyed.
bool CLWPA_ManualMPAdjust::ReliesOn(int32_t agentId) const {
  if (CLWStepAgent::ReliesOn(agentId)) return true;
  return std::any_of(displayAgents.begin(), displayAgents.end(),
                     [agentId](const CLWAgent* a) { return a->entityId == agentId; });
}

int CLWPA_ManualMPAdjust::OnCycle(int* error) {
  if (LoadStep() != 0) return 1;
  if (bPresetMode == 0) return OnAdjustCycle(error);
  // The arrangement must be written and the numbers drawn before the interaction opens on them.
  if (PreparePreset(error) != 1) return -1;
  const SLWGuiDataEntry member =
      MakeGuiMember(kCtrlPreset, pOwnSet, kChannelManualMPPresetAddress, true);
  return OpenInteraction(kInteractionPreset, &member, 1, 1, true, error) == 1 ? 1 : -1;
}

// Builds the arrangement in stages: copy the inputs under short locks, match displays to agents,
// write the own data set, link the displays and draw their numbers. A failing stage ends the step
// through StepFailure.
int CLWPA_ManualMPAdjust::PreparePreset(int* error) {
  // Existing links mean the displays were already prepared; a second pass would append them to the
  // lists again.
  if (!displayLinks.empty()) return StepFailure(error, kErrRefused);
  SLWDeviceInfoArray devices;
  {
    SLWLinkHold hold;
    if (hold.Lock(pResourceLink, 1, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    pResourceLink->Read(kChannelDisplayResources, &devices);
  }
  lw::SLWSessionEntryArray selection;
  lw::SLWManualMPPreset preset;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, false, this, timeout) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    pSessionSet->ReadLocked(this, kChannelSessionEntries, &selection);
    pSessionSet->ReadLocked(this, kChannelManualMPPreset, &preset);
  }
  // The entries of the last arrangement keep what the user gave each display.
  std::vector<lw::SLWManualMPEntry> old(static_cast<size_t>(preset.entries.count));
  // The copy has to be made before the count is reset, because the new entries are pushed into the
  // same array.
  for (int32_t i = 0; i < preset.entries.count; ++i) old[i].CopyFrom(preset.entries[i]);
  preset.entries.count = 0;
  std::vector<lw::SLWDeviceInfo> listed;
  bool missing = false;
  for (int32_t i = 0; i < selection.count; ++i) {
    if (selection[i].words[1] != kDisplayEntry) continue;
    const int32_t id = selection[i].words[0];
    const lw::SLWDeviceInfo* device = nullptr;
    for (int32_t k = 0; k < devices.count && device == nullptr; ++k) {
      const lw::SLWDeviceInfo& d = devices[k];
      // The entry's id must match a device that is present, held and has an index of 0 or more,
      // since that index is used below to find the agent.
      if (d.resID == id && d.bPresent != 0 && d.bHeld != 0 && d.iIndex >= 0) device = &d;
    }
    CLWAgent* agent = device != nullptr
                          ? core->deviceAgentRegistry.FindById(device->iIndex, timeout, nullptr)
                          : nullptr;
    CLWDataSet* set = nullptr;
    // The display's data set is registered under the name of its agent.
    if (agent != nullptr) core->dataSetRegistry.FindByName(agent->name, &set, timeout, nullptr);
    if (set == nullptr) {
      // One display that cannot be resolved fails the whole preparation after the loop, so a
      // partial arrangement is never written.
      missing = true;
      continue;
    }
    lw::SLWManualMPEntry entry;
    for (const lw::SLWManualMPEntry& was : old) {
      if (was.device.resID == id) entry.CopyFrom(was);
    }
    // The device data is refreshed after the old entry is copied, so user settings survive but
    // stale device data does not. The index is the position in the new list: the third display
    // gets 2 and shows the number 3.
    entry.device = *device;
    entry.iIndex = static_cast<int32_t>(listed.size());
    if (preset.entries.PushBack(entry) != 1) return StepFailure(error, kErrStepNoMemory);
    listed.push_back(*device);
    displaySets.push_back(set);
    displayAgents.push_back(agent);
  }
  if (missing || listed.empty()) return StepFailure(error, kErrNotFound);
  preset.bValid = 1;
  if (preset.iWords[1] != 0) preset.iWords[2] = kArrangementCompounds;
  PresetGridLayout(listed, &preset.gridRows, &preset.gridColumns);
  {
    SLWLinkHold own;
    if (LockLinkForWrite(pOwnLink) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    own.Adopt(pOwnLink);
    lw::SLWImage picture;
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "wizard", kWizardWidth, kWizardHeight, lw::LW_PF_BGR24, 1, 0, 0,
                          0);
    const bool made = lw::SLWImage::Create(&picture, &desc, 1) == 1;
    if (made) {
      uint8_t* data = picture.planes[0]->data;
      for (int32_t y = 0; y < kWizardHeight; ++y) {
        for (int32_t x = 0; x < kWizardWidth; ++x) {
          // Lines are addressed by the image's own line length, which may exceed 720 * 3 bytes.
          std::memcpy(data + static_cast<size_t>(y) * desc.BytPerLn + x * 3, kWizardBackground, 3);
        }
      }
      picture.planes[0]->state = 1;
    }
    lw::SLWImageDesc shown = desc;
    shown.tDesired = 1;
    // The chain stops at the first failure, and the plane is not touched when the picture could
    // not be created. The picture is released below in either case.
    const bool written = made && pOwnLink->Write(kChannelManualMPPreset, &preset) == 1 &&
                         pOwnLink->Write(kChannelImageDescriptor, &shown) == 1 &&
                         pOwnLink->Write(kChannelImagePlane, picture.planes[0]) == 1;
    lw::SLWImage::Reset(&picture);
    if (!written) return StepFailure(error, kErrWrite);
  }
  for (CLWDataSet* set : displaySets) {
    CLWInterOb* link = nullptr;
    if (LinkDataSet(set, 0, kLinkPlain, &link, error) != 1)
      return StepFailure(error, kErrDisplayLink);
    // Each link is recorded as soon as it exists, so deactivation can remove those made before a
    // later one fails.
    displayLinks.push_back(link);
  }
  return ShowDisplayNumbers() == 1 ? 1 : StepFailure(error, kErrShow);
}

// Locks one display at a time and numbers it by list position plus one. On failure it returns 0 at
// once, and displays already drawn keep their number.
int CLWPA_ManualMPAdjust::ShowDisplayNumbers() {
  for (size_t i = 0; i < displaySets.size(); ++i) {
    SLWDataSetHold hold;
    if (hold.Lock(displaySets[i], true, this, timeout) != 1) return 0;
    SLWDisplayContentRecord* content = DisplayContentOf(displaySets[i], this);
    if (content == nullptr ||
        DrawDisplayNumber(&content->image, static_cast<int32_t>(i) + 1) != 1) {
      hold.Unlock(false);
      return 0;
    }
    MarkDisplayContentShown(content);
    hold.Unlock(true);
  }
  return 1;
}

// Returns 1 when the change was applied and 0 when it was not. Only member 0 with the control type
// of the current mode is accepted.
int CLWPA_ManualMPAdjust::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                            CLWDataSet*) {
  if (bPresetMode == 0) {
    return member == 0 && data.type == kCtrlManualMPCommand ? ApplyAdjustCommand(data) : 0;
  }
  if (member != 0 || data.type != kCtrlPreset) return 0;
  SLWLinkHold own;
  if (LockLinkForWrite(pOwnLink) != 1) return 0;
  own.Adopt(pOwnLink);
  lw::SLWManualMPPreset* preset = nullptr;
  // This channel yields the address of the stored arrangement, not a copy, so the pointer may be
  // used only while the lock is held.
  if (pOwnLink->Read(kChannelManualMPPresetAddress, &preset) != 1 || preset == nullptr) return 0;
  if (lw::CtrlDataToManualMPPreset(preset, &data) != 1) return 0;
  // The wizard already shows what it changed.
  pOwnLink->bNotifyOnUnlock = 0;
  return 1;
}

// Copies the edited arrangement to the session. The session is written with the locked call, so
// the caller must already hold its lock.
int CLWPA_ManualMPAdjust::WriteResults(CLWDataSet* session) {
  SLWLinkHold own;
  if (LockLinkForWrite(pOwnLink) != 1) return -1;
  own.Adopt(pOwnLink);
  lw::SLWManualMPPreset* preset = nullptr;
  if (pOwnLink->Read(kChannelManualMPPresetAddress, &preset) != 1 || preset == nullptr) return -1;
  // Must be set before the lock is released at the end of the scope; the arrangement is only read
  // here.
  pOwnLink->bNotifyOnUnlock = 0;
  return session->WriteLocked(this, kChannelManualMPPreset, preset) == 1 ? 1 : -1;
}

int CLWPA_ManualMPAdjust::OnAnswer(int32_t notify, int* error) {
  if (bPresetMode != 0 || notify != LW_NOTIFY_NEXT) return CLWStepAgent::OnAnswer(notify, error);
  // Next before any blending was computed computes it first; its failure does not stop the
  // write-back.
  if (bBlendComputed == 0) {
    // A separate variable takes the error, so a failed computation leaves the caller's error
    // untouched.
    int ignored = 0;
    ComputeBlending(&ignored);
  }
  return StoreAdjustedCompound(error) == 1 ? 0 : -1;
}

// Undoes the step's hold on the displays, then removes input, output and display links. Failures
// to remove a link are ignored so that the remaining ones are still handled.
int CLWPA_ManualMPAdjust::OnStepDeactivate(int*) {
  if (pOutputSet != nullptr && pOutputLink != nullptr) {
    // Must run before the output link is removed and the set pointer is cleared below.
    ShowDisplayLevel(pOutputSet, this, background.desc, 0.0f, nullptr, timeout);
    // The displays' input no longer goes to the adjustment.
    SLWDataSetHold hold;
    if (bMarkers != 0 && hold.Lock(pOutputSet, true, this, timeout) == 1) {
      pOutputSet->WriteLocked(this, kChannelRenderClaim, nullptr);
      hold.Unlock(true);
    }
  }
  for (CLWInterOb* link : inputLinks) {
    int error = 0;
    // RemoveLink takes the address of a pointer, so it gets a copy and the list being walked stays
    // unchanged.
    CLWInterOb* removed = link;
    links.RemoveLink(&removed, timeout, &error);
  }
  inputLinks.clear();
  inputSets.clear();
  if (pOutputLink != nullptr) {
    int error = 0;
    links.RemoveLink(&pOutputLink, timeout, &error);
    pOutputLink = nullptr;
  }
  pOutputSet = nullptr;
  lw::SLWCalibData::Clear(&working);
  for (CLWInterOb* link : displayLinks) {
    int error = 0;
    CLWInterOb* removed = link;
    links.RemoveLink(&removed, timeout, &error);
  }
  // The three lists are emptied together to keep their positions matched; from here on ReliesOn
  // and OnLinkedAgentEnded no longer match any display agent.
  displayLinks.clear();
  displaySets.clear();
  displayAgents.clear();
  return 1;
}

}  // namespace LWRunTimeEnvironement
