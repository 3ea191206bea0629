// The presenter interaction (type 0) through the standard relay: its members, the front end's
// changes of sources, outputs, correction settings, playlist and start parameters, and the end
// report (type 9).
#include <algorithm>
#include <cstring>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/gui_relay.h"
#include "core/api/requests/gui_relay_members.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/imaging/records/color_adjust_ctrl_data.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/presentation/presenter.h"
#include "core/runtime/records/present_start_ctrl_data.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kInteractionPresenter = 0;
constexpr int32_t kInteractionEndReport = 9;
// Control types of the members.
constexpr int32_t kCtrlList = 6;
constexpr int32_t kCtrlPlaylist = 60;
constexpr int32_t kCtrlMediaCtrl = 11;
constexpr int32_t kCtrlCameraCommand = 12;
constexpr int32_t kCtrlStartParams = 23;
constexpr int32_t kCtrlPair = 1;
constexpr int32_t kCtrlFileBrowse = 28;
// Members.
constexpr int kMemberSources = 0;
constexpr int kMemberOutputs = 1;
constexpr int kMemberCorrection = 2;
constexpr int kMemberPlaylist = 3;
constexpr int kMemberCameraCommand = 5;
constexpr int kMemberStartParams = 6;
constexpr int kMemberCount = 7;
constexpr int kMemberFileBrowse = 7;
// Relay modes of the members (the relay's change mask).
constexpr uint32_t kRelayModeList = 8;
constexpr uint32_t kRelayModeValue = 10;
// Bit 3 of the correction's feature word: the single display's own correction path.
constexpr uint32_t kFeatureSingleDisplay = 0x8;

SLWGuiDataEntry Member(int32_t ctrl, CLWDataSet* source, LWDataSetChannel channel, bool linked,
                       uint32_t mode) {
  return SLWGuiDataEntry::From(ctrl, source, channel, linked, mode);
}

// The selected flag the front end gives entry i of a list member: the first word of the relay's
// list entry, or the i-th word of a plain flag array.
bool FlagOf(const lw::SLWUMA_GUICtrlData& member, size_t i, size_t count) {
  if (member.workBuffer == nullptr) return false;
  int32_t flag = 0;
  if (member.workSize >= count * kGuiListEntrySize) {
    std::memcpy(&flag, member.workBuffer + i * kGuiListEntrySize, sizeof(flag));
  } else if (member.workSize >= (i + 1) * sizeof(int32_t)) {
    std::memcpy(&flag, member.workBuffer + i * sizeof(int32_t), sizeof(flag));
  }
  return flag != 0;
}

int ReadMemberOf(CLWInterOb* link, int index, lw::SLWUMA_GUICtrlData* block) {
  block->Free();
  SLWGuiMemberAccess access;
  access.index = index;
  access.pData = block;
  return link->Read(kChannelGuiMember, &access) == 1 ? 1 : -1;
}

}  // namespace

int CLWSA_Presenter::OpenInteraction() {
  if (linkGuiStd == nullptr || bInteractionOpen != 0) return -1;
  const int32_t notify = ReadNotifyWord(linkGuiStd);
  if (notify == kNotifyUnread || notify == LW_NOTIFY_OPEN) return -1;
  SLWGuiDataRequest request;
  request.iIndex = entityId;
  request.hwndFrontend = hwndFrontend;
  request.tInteraction = kInteractionPresenter;
  const SLWGuiDataEntry members[kMemberCount] = {
      Member(kCtrlList, pInOut, kChannelOutputEntries, true, kRelayModeList),
      Member(kCtrlList, pInOut, kChannelDeviceEntries, true, kRelayModeList),
      Member(kCtrlList, pInOut, kChannelRenderParam, true, kRelayModeList),
      Member(kCtrlPlaylist, pFiles, kChannelPlaylistAddress, true, kRelayModeValue),
      Member(kCtrlMediaCtrl, pMediaCtrl, kChannelImgMediaCtrl, true, kRelayModeValue),
      Member(kCtrlCameraCommand, pMediaCtrl, kChannelCameraCtrl, false, 0),
      Member(kCtrlStartParams, pInOut, kChannelStartParams, true, kRelayModeValue)};
  for (const SLWGuiDataEntry& member : members) {
    if (request.vEntries.PushBack(member) != 1) return -1;
  }
  // The file browse, while the core has a name: its block goes into the files data set (no one
  // else needs to hear of it) before the member is offered.
  if (fileBrowse.type == kCtrlFileBrowse && pFiles != nullptr) {
    SLWDataSetHold hold;
    if (hold.Lock(pFiles, true, this, timeout) == 1 &&
        pFiles->WriteLocked(this, kChannelFileBrowse, &fileBrowse) == 1) {
      hold.Unlock(false);
      const SLWGuiDataEntry browse =
          Member(kCtrlFileBrowse, pFiles, kChannelFileBrowse, true, kRelayModeList);
      if (request.vEntries.PushBack(browse) != 1) return -1;
    }
  }
  if (pMediaCtrl != nullptr) {
    SLWDataSetHold hold;
    if (hold.Lock(pMediaCtrl, true, this, timeout) == 1) {
      pMediaCtrl->WriteLocked(this, kChannelImgMediaCtrl, nullptr);
      pMediaCtrl->WriteLocked(this, kChannelCameraCtrl, nullptr);
    }
  }
  if (LockLinkForWrite(linkGuiStd) != 1) return -1;
  const int written = linkGuiStd->Write(kChannelGuiRequest, &request);
  linkGuiStd->Unlock();
  if (written != 1 || PostMessage(agentGuiStd, AM_TICK, 0, nullptr, timeout) != 1) return -1;
  bInteractionOpen = 1;
  return 1;
}

int CLWSA_Presenter::CloseInteraction() {
  if (bInteractionOpen == 0 || linkGuiStd == nullptr) return 1;
  bInteractionOpen = 0;
  EndOpenInteraction(this, linkGuiStd, agentGuiStd);
  return 1;
}

int CLWSA_Presenter::ReleaseGuiRelays() {
  // A relay that ended took the link to its data set with it.
  links.ForgetIfDropped(&linkGuiStd);
  int lowest = 1;
  if (agentGui != nullptr)
    lowest = std::min(lowest, peers.DetachAgent(agentGui->entityId, timeout));
  agentGui = nullptr;
  dsGui = nullptr;
  CloseInteraction();
  if (linkGuiStd != nullptr) links.RemoveLink(&linkGuiStd, timeout, nullptr);
  linkGuiStd = nullptr;
  if (agentGuiStd != nullptr) {
    lowest = std::min(lowest, peers.DetachAgent(agentGuiStd->entityId, timeout));
  }
  agentGuiStd = nullptr;
  return lowest;
}

int CLWSA_Presenter::ReportEnd(int32_t code) {
  if (agentGuiStd == nullptr || linkGuiStd == nullptr) return -1;
  processAgents.StopAll(timeout);
  if (ReadNotifyWord(linkGuiStd) == LW_NOTIFY_OPEN &&
      (bInteractionOpen == 0 ||
       PostMessage(agentGuiStd, AM_RELAY_END_ALT, 0, nullptr, timeout) != 1)) {
    return -1;
  }
  const SLWCommandPair report{code, 5};
  if (linkInOut == nullptr || LockLinkForWrite(linkInOut) != 1) return -1;
  const int reported = linkInOut->Write(kChannelCommandCode, &report);
  linkInOut->Unlock();
  if (reported != 1) return -1;
  SLWGuiDataRequest request;
  request.iIndex = entityId;
  request.hwndFrontend = hwndFrontend;
  request.tInteraction = kInteractionEndReport;
  if (request.vEntries.PushBack(Member(kCtrlPair, pInOut, kChannelCommandCode, false, 0)) != 1 ||
      LockLinkForWrite(linkGuiStd) != 1) {
    return -1;
  }
  const int written = linkGuiStd->Write(kChannelGuiRequest, &request);
  linkGuiStd->Unlock();
  if (written != 1 || PostMessage(agentGuiStd, AM_TICK, 0, nullptr, timeout) != 1) return -1;
  bInteractionOpen = 1;
  return 1;
}

// --- the front end's changes ---------------------------------------------------------------------

int CLWSA_Presenter::ApplySourceMember(lw::SLWUMA_GUICtrlData* member, bool runUp) {
  PresenterSourceList& sources = EditedSources();
  const size_t count = sources.size();
  int32_t changedOn = -1;
  bool changed = false;
  size_t wanted = 0, capture = 0;
  for (size_t i = 0; i < count; ++i) {
    const bool flag = FlagOf(*member, i, count);
    changed = changed || flag != (sources[i].bSelected != 0);
    if (flag != (sources[i].bSelected != 0) && flag && changedOn < 0) {
      changedOn = static_cast<int32_t>(i);
    }
    if (flag) {
      ++wanted;
      if (sources[i].tKind == kSourceLiveInput && sources[i].tClass == 1) ++capture;
    }
  }
  if (!changed) return 0;
  // Several sources are composed through the content cache, of one sort only: capture inputs of
  // class 1 (one camera serves them) or none of those. Any other selection keeps one source, the
  // newly selected one; a selection that would leave none stays.
  const bool composable = startParams.fixed.InOutDev_UseContentCache != 0 &&
                          (capture == 0 || capture == wanted);
  if (wanted == 1 || (wanted > 1 && composable)) {
    for (size_t i = 0; i < count; ++i) sources[i].bSelected = FlagOf(*member, i, count) ? 1 : 0;
  } else {
    if (changedOn < 0) return 0;
    for (size_t i = 0; i < count; ++i) sources[i].bSelected = static_cast<int32_t>(i) == changedOn;
  }
  PresenterOutputList& outputs = EditedOutputs();
  const SLWPresenterOutput* before = FirstSelectedOutput(outputs);
  const int32_t kind = before != nullptr ? before->tKind : -1;
  const int32_t id = before != nullptr ? before->Id() : -1;
  if (SelectOutputFor(&outputs, SelectedSources(sources), kind, id) != 1) {
    if (!runUp) ResetCorrection();
    return 1;
  }
  const SLWPresenterOutput* chosen = FirstSelectedOutput(outputs);
  const bool same = chosen->tKind == kind && chosen->Id() == id;
  if (!runUp && !same) {
    const bool compound = chosen->tKind != kOutputSingle;
    if (SetupCorrection(*chosen, compound ? 720 : chosen->device.rDimW,
                        compound ? 576 : chosen->device.rDimH) != 1) {
      ResetCorrection();
    }
  }
  // The start parameters follow: the sources' z order is their order among the selected ones,
  // and the composition word's layer mode is on with more than one.
  if (FillSourceModeEntries(sources, true) != 1 || FillOutputModeEntries(outputs) != 1) return -1;
  return 1;
}

int CLWSA_Presenter::ApplyOutputMember(lw::SLWUMA_GUICtrlData* member, bool runUp) {
  PresenterOutputList& outputs = EditedOutputs();
  const size_t count = outputs.size();
  if (count == 0) return 0;
  int32_t changedOn = -1;
  for (size_t i = 0; i < count; ++i) {
    const bool flag = FlagOf(*member, i, count);
    if (flag != (outputs[i].bSelected != 0) && flag && changedOn < 0) {
      changedOn = static_cast<int32_t>(i);
    }
  }
  const SLWPresenterOutput* before = FirstSelectedOutput(outputs);
  int32_t keep = changedOn;
  if (keep < 0) keep = before != nullptr ? static_cast<int32_t>(before - outputs.data()) : 0;
  const bool same = before != nullptr && keep == static_cast<int32_t>(before - outputs.data());
  for (size_t i = 0; i < count; ++i) outputs[i].bSelected = static_cast<int32_t>(i) == keep;
  if (!runUp && !same) {
    const SLWPresenterOutput& chosen = outputs[keep];
    const bool compound = chosen.tKind != kOutputSingle;
    if (SetupCorrection(chosen, compound ? 720 : chosen.device.rDimW,
                        compound ? 576 : chosen.device.rDimH) != 1) {
      ResetCorrection();
    }
  }
  return same ? 0 : 1;
}

int CLWSA_Presenter::ApplyPlaylistMember(lw::SLWUMA_GUICtrlData* member) {
  if (pFiles == nullptr) return -1;
  SLWDataSetHold hold;
  if (hold.Lock(pFiles, true, this, timeout) != 1) return -1;
  lw::SLWPlaylistContext* context = nullptr;
  int applied = 0;
  int32_t unchanged = 1;
  if (pFiles->ReadLocked(this, kChannelPlaylistAddress, &context) == 1 && context != nullptr) {
    applied =
        context->ApplyCtrlData(member, &unchanged, bContentFolder != 0 ? contentFolder : nullptr);
  }
  // A block the context refused or that changed nothing does not wake the file loader.
  hold.Unlock(applied == 1 && unchanged == 0);
  return applied == 1 ? 1 : 0;
}

int CLWSA_Presenter::ApplyCorrectionMember(const lw::SLWUMA_GUICtrlData* member) {
  if (lw::ApplyColorAdjustCtrlData(member, &correction) != 1) return 0;
  const uint32_t shared = correction.fFeatures & correction.fFeaturesAvail;
  const SLWPresenterOutput* output = FirstSelectedOutput(EditedOutputs());
  if ((shared & 0x2u) != 0 || (shared & 0x1u) == 0 || correction.tMode == 1) {
    correction.fFeatures &= ~kFeatureSingleDisplay;
  } else if (output != nullptr && output->tKind == kOutputSingle) {
    correction.fFeatures |= kFeatureSingleDisplay;
  }
  return 1;
}

int CLWSA_Presenter::ApplyCameraCommandMember(const lw::SLWUMA_GUICtrlData* member) {
  lw::SLWCameraCtrlParam command;
  if (pMediaCtrl == nullptr || lw::UnpackCameraCtrlCommand(member, &command) != 1) return 0;
  SLWDataSetHold hold;
  if (hold.Lock(pMediaCtrl, true, this, timeout) != 1) return 0;
  const bool written = pMediaCtrl->WriteLocked(this, kChannelCameraCtrl, &command) == 1;
  // The input agent hears the command through the data set's notification.
  hold.Unlock(written);
  return written ? 1 : 0;
}

int CLWSA_Presenter::ApplyStartParamsMember(lw::SLWUMA_GUICtrlData* member) {
  int32_t listChanged = 0;
  return lw::CtrlDataToPresentStart(&startParams, member, &listChanged) == 1 ? 1 : 0;
}

int CLWSA_Presenter::OnGuiDataChanged(CLWInterOb* link, int* error) {
  if (link == nullptr || !link->IsLocked() || link->IsTrigger()) return 1;
  if (link != linkGuiStd || bInteractionOpen == 0) {
    link->Unlock();
    return 1;
  }
  int32_t notify = kNotifyUnread;
  link->Read(kChannelGuiNotify, &notify);
  if (notify != LW_NOTIFY_OPEN) {
    // The front end closed the channel window: the presenter ends.
    bInteractionOpen = 0;
    link->Unlock();
    if (notify == LW_NOTIFY_NEXT) return 0;
    if (error != nullptr)
      *error = notify == LW_NOTIFY_BACK ? kErrPresenterGuiBack : kErrPresenterGuiAborted;
    return -1;
  }
  uint32_t changes = 0;
  link->Read(kChannelStatus, &changes);
  const bool runUp = LoadStep() >= kStepCoreNodes;
  if ((changes & 0x3u) != 0 && runUp && bPendingInUse == 0) {
    vPendingSources = vSources;
    vPendingOutputs = vOutputs;
    bPendingInUse = 1;
  }
  bool sourcesChanged = false;
  bool outputsChanged = false;
  lw::SLWUMA_GUICtrlData& outputMember = vMembers[kMemberOutputs];
  if ((changes & (1u << kMemberOutputs)) != 0 &&
      ReadMemberOf(link, kMemberOutputs, &outputMember) == 1) {
    outputsChanged = ApplyOutputMember(&outputMember, runUp) == 1;
  }
  lw::SLWUMA_GUICtrlData& sourceMember = vMembers[kMemberSources];
  if ((changes & (1u << kMemberSources)) != 0 &&
      ReadMemberOf(link, kMemberSources, &sourceMember) == 1) {
    sourcesChanged = ApplySourceMember(&sourceMember, runUp) == 1;
  }
  // The other members are read while the relay's lock is held and applied after it is given
  // back.
  auto readMember = [&](int index) {
    return (changes & (1u << index)) != 0 && ReadMemberOf(link, index, &vMembers[index]) == 1;
  };
  const bool correctionRead = readMember(kMemberCorrection);
  const bool playlist = readMember(kMemberPlaylist);
  const bool commandRead = readMember(kMemberCameraCommand);
  const bool startRead = readMember(kMemberStartParams);
  const bool browseRead = readMember(kMemberFileBrowse);
  link->Unlock();
  if (playlist) ApplyPlaylistMember(&vMembers[kMemberPlaylist]);
  if (commandRead) ApplyCameraCommandMember(&vMembers[kMemberCameraCommand]);
  std::vector<LWDataSetChannel> channels;
  if (correctionRead && ApplyCorrectionMember(&vMembers[kMemberCorrection]) == 1) {
    channels.push_back(kChannelRenderParam);
  }
  if (startRead && ApplyStartParamsMember(&vMembers[kMemberStartParams]) == 1) {
    channels.push_back(kChannelStartParams);
  }
  if (!channels.empty() && WriteInOut(channels) != 1) {
    if (error != nullptr) *error = kErrPresenterNotLocked;
    return -1;
  }
  // A browse that failed is answered too: its block carries the error in its status word.
  int browseError = 0;
  if (browseRead && (BrowseFiles(&vMembers[kMemberFileBrowse], &browseError) == 1 ||
                     vMembers[kMemberFileBrowse].type == kCtrlFileBrowse) &&
      WriteFileBrowse(vMembers[kMemberFileBrowse]) != 1) {
    if (error != nullptr) *error = kErrPresenterNotLocked;
    return -1;
  }
  if (sourcesChanged || outputsChanged) {
    if (PublishSelection(sourcesChanged, true, !runUp) != 1) {
      if (error != nullptr) *error = kErrPresenterNotLocked;
      return -1;
    }
    // A changed selection takes effect at once: a running presentation is set up again, an idle
    // one starts when it can.
    if (runUp)
      return PostMessage(this, kPresenterMsgApplySelection, 0, nullptr, timeout) == 1 ? 1 : -1;
    if (LoadStep() == kStepEvaluate && ReadyToStart()) return RunSteps(AM_DATASET_CHANGED, error);
  }
  if (error != nullptr) *error = 0;
  return 1;
}

}  // namespace LWRunTimeEnvironement
