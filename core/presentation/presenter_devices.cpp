// The presenter's devices: the display outputs of the selected output, the input agent of the
// selected source, the correction agent that renders the one through the other, and the answers
// of device agents that come later.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/process_agent_params.h"
#include "core/api/core_runtime.h"
#include "core/calibset_xml/dummy_camera_calib.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/input/desktop_grab_agent.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/presentation/display_output_setup.h"
#include "core/presentation/presenter.h"
#include "core/runtime/capture/capture_request.h"
#include "core/runtime/records/option_records.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

// Entity types of the input agents.
constexpr int32_t kTypeCamera = 5;
constexpr int32_t kTypeDesktopGrab = 7;
constexpr int32_t kTypeFileLoader = 8;
// Entity types of display outputs.
constexpr int32_t kTypeDxDisplay = 3;
constexpr int32_t kTypeImgDisplay = 4;
// The role of a slot in single-source mode and in a composition.
constexpr int32_t kRoleSingle = 3;
constexpr int32_t kRoleComposed = 0;
// The wait before a vanished agent is tried again.
constexpr uint32_t kRetryDelayMs = 100;
// The calibration content a display output shows (its view word 4): a display compound's.
constexpr int32_t kCalibContentDisplayCompound = 3;
// A display output opens in its own window of this size before it claims its display.
constexpr int32_t kOutputWidth = 640;
constexpr int32_t kOutputHeight = 480;
// The words of the camera-camera stop message.
constexpr int32_t kCameraStop = 24;

bool Holds(const std::vector<int32_t>& ids, int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

const lw::SLWDeviceInfo* PresentDisplay(const DeviceInfoArray& displays, int32_t resID) {
  for (int32_t i = 0; i < displays.count; ++i) {
    if (displays.data[i].resID == resID && displays.data[i].bPresent != 0) return &displays.data[i];
  }
  return nullptr;
}

// The cache size a source's mode entry gives (its content-cache group): the frames its cache
// entry keeps and how late a frame may be taken. A size the cache would refuse (fewer than two
// frames, a negative or undefined delay) leaves the defaults, so that the source still reaches
// the cache.
void TakeCacheSize(const lw::ResourceParam* entry, lw::SLWContentCacheParam* cache) {
  if (entry == nullptr || (entry->fParamSet & lw::kParamGroupContentCache) == 0) return;
  if (entry->qCntCacheFramesMin >= 2) cache->qFramesMin = entry->qCntCacheFramesMin;
  if (entry->fCntCacheFrameDelayGet >= 0.0f && std::isfinite(entry->fCntCacheFrameDelayGet)) {
    cache->fDelayTimeGet = entry->fCntCacheFrameDelayGet;
  }
}

}  // namespace

// --- display outputs -----------------------------------------------------------------------------

int CLWSA_Presenter::RetryVanished(std::vector<int32_t>* ids, int32_t agentId) {
  if (!Holds(*ids, agentId)) ids->push_back(agentId);
  lwos::Sleep(kRetryDelayMs);
  return PostMessage(this, kPresenterMsgAgentFailed, agentId, nullptr, timeout) == 1 ? 0 : -1;
}

void CLWSA_Presenter::RememberReleased(int32_t id) {
  constexpr size_t kKept = 64;
  if (id < 0 || Holds(releasedAgentIds, id)) return;
  if (releasedAgentIds.size() >= kKept) releasedAgentIds.erase(releasedAgentIds.begin());
  releasedAgentIds.push_back(id);
}

bool CLWSA_Presenter::StillGoingDown(int32_t id) {
  // About five seconds of retries (two delays each) before the holder counts as another's.
  constexpr int32_t kMaxWaits = 25;
  const auto found = std::find(releasedAgentIds.begin(), releasedAgentIds.end(), id);
  if (found == releasedAgentIds.end()) return false;
  if (++iReleaseWaits <= kMaxWaits) return true;
  releasedAgentIds.erase(found);
  iReleaseWaits = 0;
  return false;
}

int CLWSA_Presenter::RequestHandOver(int32_t agentId, int32_t role) {
  if (dsManageIntern == nullptr) return -1;
  SLWDataSetHold hold;
  if (hold.Lock(dsManageIntern, true, this, timeout) != 1) return -1;
  SLWHandOverRequest request;
  request.idAgent = agentId;
  request.pRequester = this;
  request.words[0] = role;
  request.words[1] = 1;
  if (dsManageIntern->WriteLocked(this, kChannelHandOverRequest, &request) != 1) return -1;
  hold.Unlock(true);
  bDefer = 1;
  return 0;
}

int CLWSA_Presenter::PrepareOutputs() {
  const SLWPresenterOutput* output = FirstSelectedOutput(vOutputs);
  if (output == nullptr || vDisplays.count == 0) return -1;
  vOutputDisplays.count = 0;
  auto add = [&](int32_t resID) {
    const lw::SLWDeviceInfo* display = PresentDisplay(vDisplays, resID);
    return display != nullptr && vOutputDisplays.PushBack(*display) == 1;
  };
  // The displays of one display compound (entries that refer to compounds are not displays).
  auto addCompound = [&](const lw::SLWCalibCompound& compound) {
    int32_t n = 0;
    for (const lw::SLWScatterCalibInfo& e : compound.ScatterCalibInfo) {
      if (e.bSuitable == 0 || n++ == lw::kCompoundMaxDisplays) break;
      if (e.tScatterCorr == 2) continue;
      if (!add(e.srcPrjInfo.resID)) return false;
    }
    return true;
  };
  switch (tOutputMode) {
    case kOutputSingle:
      if (!add(output->Id())) return -1;
      break;
    case kOutputCompound: {
      const int32_t index = FindOutputCompound(vCompounds, *output);
      if (index < 0 || !addCompound(vCompounds.data[index])) return -1;
      break;
    }
    case kOutputSuperCompound: {
      const int32_t index = FindOutputCompound(vCompounds, *output);
      if (index < 0) return -1;
      for (const lw::SLWScatterCalibInfo& e : vCompounds.data[index].ScatterCalibInfo) {
        if (e.bSuitable == 0) break;
        if (e.tScatterCorr != 2) continue;
        // A member compound's entry names the compound by its number; one this core does not
        // hold is another core's, shown by that core's network presenter.
        int32_t member = -1;
        if (lw::FindCalibSet(&member, &vCompounds, e.tileID, lw::kCalibKindDisplayCompound) != 1) {
          continue;
        }
        if (!addCompound(vCompounds.data[member])) return -1;
      }
      break;
    }
    default:
      return -1;
  }
  return vOutputDisplays.count > 0 ? 1 : -1;
}

int CLWSA_Presenter::CreateOutputAgent(int32_t displayIndex, int* error) {
  if (displayIndex < 0 || displayIndex >= vOutputDisplays.count) return -1;
  const lw::SLWDeviceInfo& display = vOutputDisplays.data[displayIndex];
  for (const SLWPresenterSlot& slot : outputSlots) {
    if (slot.agent != nullptr && slot.key == display.resID) return 1;
  }
  // Only display outputs of this platform can present.
  if (tOutputKind != 2) return -1;
  CLWIAP_DxDisplay param;
  param.view = viewRecord.initial;
  param.view.iWords[0] = 0;
  param.view.iWords[1] = 0;
  param.view.iWords[2] = kOutputWidth;
  param.view.iWords[3] = kOutputHeight;
  if (preferredMonitor != 0 && static_cast<uint32_t>(display.iWord0) == preferredMonitor) {
    param.view.tMode |= 0x1;
    param.view.fFlags |= 0x40u;
  }
  param.view.iDisplay = display.resID;
  param.view.iWords[4] = CalibContentShown();
  param.view.iWords[5] = 0;
  param.dxParam = dxParam;
  int32_t agentId = -1;
  const int made = CreateDxDisplayAgent(&param, linkResource, true, &agentId, error);
  if (made < 0 || agentId < 0) return -1;
  if (made == 0 && StillGoingDown(agentId)) {
    peers.DetachAgent(agentId, timeout);
    return RetryVanished(&outputAgentIds, agentId);
  }
  CLWAgent* agent = FindAgent(agentId);
  if (agent == nullptr) return RetryVanished(&outputAgentIds, agentId);
  SLWPresenterSlot slot{agent, agentId, FindDataSetOf(agent), display.resID, true};
  outputSlots.push_back(slot);
  if (tOutputMode == kOutputSingle && displayIndex == 0) {
    if (SendRequest(agent, kAgentMsgUciId, &contentSizeIndex, timeout) != 1) contentSizeIndex = -1;
  } else if (displayIndex == 0) {
    contentSizeIndex = -1;
  }
  if (made == 1) return ConfigureOutput(agent) == 1 ? 1 : -1;
  // A display output another agent holds: the root scheduler arbitrates.
  return RequestHandOver(agentId, kRoleSingle);
}

int32_t CLWSA_Presenter::CalibContentShown() const {
  return tOutputMode == kOutputCompound ? kCalibContentDisplayCompound : 0;
}

int CLWSA_Presenter::ConfigureOutput(CLWAgent* display) {
  SLWPresenterSlot* slot = nullptr;
  for (SLWPresenterSlot& s : outputSlots) {
    if (s.agent == display) slot = &s;
  }
  if (slot == nullptr || display == nullptr ||
      (display->type != kTypeDxDisplay && display->type != kTypeImgDisplay) ||
      slot->dataSet == nullptr) {
    return 0;
  }
  SLWDisplayOutputSetup setup;
  setup.view = viewRecord.initial;
  // The view's content words choose the content anew: they stay what the output was made with.
  setup.view.iWords[4] = CalibContentShown();
  setup.view.iWords[5] = 0;
  setup.viewWordsFromSetup = true;
  setup.dxParam = &dxParam;
  return ConfigureDisplayOutput(this, slot->dataSet, setup);
}

// --- inputs --------------------------------------------------------------------------------------

bool CLWSA_Presenter::InCompositionMode() const {
  return boundSources.size() > 1 && bUseContentCache != 0 &&
         (startParams.fixed.InDev_fExtDevState & 0xF) != 0;
}

const lw::ResourceParam* CLWSA_Presenter::SourceModeEntry(const SLWPresenterSource& source) const {
  for (int32_t i = 0; i < startParams.entries.count; ++i) {
    const lw::ResourceParam& e = startParams.entries.data[i];
    // The playlist is one source whatever number its entry gives it.
    if (e.tResource == lw::kResourceInput && e.tDevice == source.tKind &&
        (source.tKind == kSourcePlaylist || e.uid == source.resID)) {
      return &e;
    }
  }
  return nullptr;
}

int CLWSA_Presenter::BindInput(int* error) {
  const PresenterSourceList selected = SelectedSources(vSources);
  if (iLoopIndex == 0) {
    const bool matching =
        !inputSlots.empty() && boundSources.size() == selected.size() &&
        std::equal(selected.begin(), selected.end(), boundSources.begin(),
                   [](const SLWPresenterSource& a, const SLWPresenterSource& b) {
                     return a.tKind == b.tKind && a.resID == b.resID && b.bSelected != 0;
                   });
    if (matching) {
      iLoopIndex = static_cast<int32_t>(boundSources.size());
      return 1;
    }
    if (StopDevices(false, true, false) == -1) return -1;
    boundSources = selected;
    if (boundSources.empty()) return -1;
    inputSlots.assign(boundSources.size(), SLWPresenterSlot{});
    for (SLWPresenterSource& s : boundSources) s.bSelected = 0;
  }
  // A single source shows alone: only the first is bound. A composition binds each.
  const bool composed = InCompositionMode();
  const size_t index = static_cast<size_t>(iLoopIndex);
  if (index >= boundSources.size() || (!composed && index != 0)) return 1;
  if (inputSlots[index].agent != nullptr) return 1;
  SLWPresenterSource& source = boundSources[index];
  if (bUseContentCache != 0 && dsContentCache != nullptr) {
    const int reused = BindCachedInput(&source, index);
    if (reused != 2) return reused;
  }
  return CreateInputAgent(index, composed, error);
}

int CLWSA_Presenter::CreateInputAgent(size_t index, bool composed, int* error) {
  SLWPresenterSource& source = boundSources[index];
  // A class-1 capture input of a composition is served with the others of its class by one
  // camera agent of its own; every other source may share an agent that feeds it already.
  const bool grouped = composed && source.tKind == kSourceLiveInput && source.tClass == 1;
  const bool reuse = !grouped;
  // Only the one source of a single-source run answers the front end's media commands.
  const int32_t mediaCtrl = !composed && pMediaCtrl != nullptr ? pMediaCtrl->entityId : -1;
  std::vector<size_t> served{index};
  int32_t agentId = -1;
  int made = -1;
  switch (source.tKind) {
    case kSourceDesktop: {
      CLWIAP_ImgDesktopGrab param;
      param.view.iDisplay = source.resID;
      // The whole display: a grab of no size given shows nothing and ends.
      param.view.fFlags = kGrabWholeDisplay;
      param.iGrabSource = mediaCtrl;
      param.bUseContentCache = bUseContentCache;
      if (bUseContentCache != 0) TakeCacheSize(SourceModeEntry(source), &param.contentCache);
      made = CreateDesktopGrabAgent(&param, linkResource, &agentId, error);
      break;
    }
    case kSourcePlaylist: {
      CLWIAP_FileLoader param;
      param.idContentSet = pFiles != nullptr ? pFiles->entityId : -1;
      param.idNotifySet = mediaCtrl;
      param.bUseContentCache = bUseContentCache;
      if (bUseContentCache != 0) TakeCacheSize(SourceModeEntry(source), &param.contentCache);
      made = CreateFileLoaderAgent(&param, &agentId, error);
      break;
    }
    case kSourceLiveInput: {
      CLWIAP_DSHCamera param;
      param.bReuseExisting = reuse ? 1 : 0;
      if (grouped) {
        served.clear();
        for (size_t i = index; i < boundSources.size(); ++i) {
          const SLWPresenterSource& s = boundSources[i];
          if (s.tKind == kSourceLiveInput && s.tClass == 1 && inputSlots[i].agent == nullptr) {
            served.push_back(i);
          }
        }
      }
      for (const size_t i : served) {
        const SLWPresenterSource& s = boundSources[i];
        lw::SLWCaptureDevice* device = param.vDevices.AddNew();
        if (device == nullptr) return -1;
        device->iDeviceId = s.resID;
        device->bDeviceInfoValid = 1;
        device->iInputIndex = -3;
        device->info.tPrefCaptFormat = lw::GlobalVRGBapiOptions.iDefImageFormat;
        // The card input: the source's own number where one agent serves several.
        device->iSourceWord = reuse ? 0 : s.index;
        device->fCapture = static_cast<uint32_t>(startParams.fixed.InDev_fExtDevState & 0xF);
      }
      param.idImageCtrlSet = mediaCtrl;
      param.bUseContentCache = bUseContentCache;
      made = CreateDSHCameraAgent(&param, linkResource, &agentId, error);
      break;
    }
    default:
      return -1;
  }
  if (made < 0 || agentId < 0) return -1;
  if (made == 0 && StillGoingDown(agentId)) {
    peers.DetachAgent(agentId, timeout);
    return RetryVanished(&inputAgentIds, agentId);
  }
  CLWAgent* agent = FindAgent(agentId);
  if (agent == nullptr) return RetryVanished(&inputAgentIds, agentId);
  CLWDataSet* dataSet = FindDataSetOf(agent);
  for (const size_t i : served) {
    SLWPresenterSource& s = boundSources[i];
    inputSlots[i] = SLWPresenterSlot{agent, agentId, dataSet, s.resID, true};
    s.bSelected = 1;
    // The agent's own source numbers its frames from 0.
    if (reuse) s.index = 0;
  }
  if (made == 1) return 1;
  return RequestHandOver(agentId, composed ? kRoleComposed : kRoleSingle);
}

bool CLWSA_Presenter::MadeInput(int32_t agentId) const {
  return std::any_of(inputSlots.begin(), inputSlots.end(), [&](const SLWPresenterSlot& slot) {
    return slot.created && slot.id == agentId;
  });
}

int CLWSA_Presenter::BindCachedInput(SLWPresenterSource* source, size_t slot) {
  lw::SLWCaptureFormatParam request;
  request.tOp = lw::kCacheFindContent;
  request.idContent = source->tKind == kSourcePlaylist ? lw::kContentIdFilePlayback : source->resID;
  request.timeout = timeout;
  int found = -1;
  {
    SLWDataSetHold hold;
    if (hold.Lock(dsContentCache, false, this, timeout) != 1) return -1;
    found = dsContentCache->ReadLocked(this, kChannelContentCacheEntry, &request);
  }
  if (found != 1) return request.err == lw::kErrCacheNotFound ? 2 : -1;
  const int32_t agentId = request.idSource;
  CLWAgent* agent = FindAgent(agentId);
  if (agent == nullptr) return RetryVanished(&inputAgentIds, agentId);
  // Not the presenter's: it is neither configured nor stopped by it, and its data set is the
  // cache's business.
  inputSlots[slot] = SLWPresenterSlot{agent, agentId, nullptr, request.idContent, false};
  source->bSelected = 1;
  source->index = request.iSource;
  return 1;
}

int CLWSA_Presenter::ConfigureInput(const SLWPresenterSlot& slot, bool mediaControl) {
  if (!slot.created || slot.dataSet == nullptr) return 1;
  const int32_t type = slot.agent->type;
  if (type == kTypeFileLoader) return 1;
  if (type != kTypeDesktopGrab && type != kTypeCamera) return 0;
  SLWDataSetHold hold;
  if (hold.Lock(slot.dataSet, true, this, timeout) != 1) return 0;
  // The capture request record of channel 36 as its five words: two unused, the packed
  // conversion, one unused, the content cache.
  lw::SLWCaptureRequest options;
  options.iWords[1] = type == kTypeCamera ? lw::GlobalVRGBapiOptions.bConvertPacked : 0;
  options.bCapture = bUseContentCache;
  if (slot.dataSet->WriteLocked(this, 36, &options) != 1) return 0;
  if (type == kTypeCamera) {
    const int32_t none = -1;
    const int32_t media = mediaControl && pMediaCtrl != nullptr ? pMediaCtrl->entityId : -1;
    if (slot.dataSet->WriteLocked(this, 125, &none) != 1 ||
        slot.dataSet->WriteLocked(this, 127, &media) != 1) {
      return 0;
    }
  }
  hold.Unlock(true);
  return 1;
}

SLWPresenterLayer CLWSA_Presenter::LayerOf(const SLWPresenterSlot& slot,
                                           const SLWPresenterSource& source) const {
  SLWPresenterLayer layer;
  layer.id = slot.id;
  layer.iSource = source.index;
  layer.fLayerMode = static_cast<uint32_t>(startParams.fixed.InDev_fExtDevState & 0xF);
  if (lw::CurrentContentCacheOptions().bNotifyInterFrames != 0) {
    layer.fLayerMode |= lw::kArrangeKeepArrived;
  }
  layer.fFlags = 0;
  if (const lw::ResourceParam* entry = SourceModeEntry(source)) {
    layer.zOrder = entry->iOrderEnum;
    if ((entry->fParamSet & lw::kParamGroupCrop) != 0) {
      layer.fFlags = kLayerRectGiven;
      layer.rect[0] = entry->cropLeft;
      layer.rect[1] = entry->cropTop;
      layer.rect[2] = entry->cropRight;
      layer.rect[3] = entry->cropBottom;
    }
  }
  return layer;
}

int CLWSA_Presenter::ConnectInputs() {
  if (inputSlots.size() != boundSources.size() ||
      std::none_of(boundSources.begin(), boundSources.end(),
                   [](const SLWPresenterSource& s) { return s.bSelected != 0; })) {
    return 0;
  }
  const bool composed = InCompositionMode();
  PresenterItemArray layers;
  if (layers.Init() != 1) return 0;
  const SLWPresenterSlot* last = nullptr;
  // A grouped camera holds the slots of all its sources, not always next to each other.
  std::vector<int32_t> configured;
  bool first = true;
  for (size_t i = 0; i < boundSources.size(); ++i) {
    const SLWPresenterSource& source = boundSources[i];
    const SLWPresenterSlot& slot = inputSlots[i];
    if (source.bSelected == 0) continue;
    if (slot.agent == nullptr) return 0;
    if (composed && layers.PushBack(LayerOf(slot, source)) != 1) return 0;
    if (!Holds(inputAgentIds, slot.id)) inputAgentIds.push_back(slot.id);
    // The media commands go to the first source when it is a class-1 capture input or shown
    // alone; a grouped camera is configured once, by its first source, so that a later one
    // does not take the media commands away from it again.
    const bool media =
        first && (!composed || (source.tKind == kSourceLiveInput && source.tClass == 1));
    if (!Holds(configured, slot.id)) {
      if (ConfigureInput(slot, media) != 1) return 0;
      configured.push_back(slot.id);
    }
    first = false;
    last = &slot;
    if (!composed) break;
  }
  // The layers lowest first; equal ones keep their order.
  std::stable_sort(
      layers.data, layers.data + layers.count,
      [](const SLWPresenterLayer& a, const SLWPresenterLayer& b) { return a.zOrder < b.zOrder; });
  if (linkInOut == nullptr || LockLinkForWrite(linkInOut) != 1) return 0;
  SLWLinkHold hold;
  hold.Adopt(linkInOut);
  // A composition is drawn from the content cache, which composes the layers; a single source
  // from its agent's data set.
  int32_t source = -1;
  if (composed) {
    source = dsContentCache != nullptr ? dsContentCache->entityId : -1;
  } else if (last != nullptr && last->dataSet != nullptr) {
    source = last->dataSet->entityId;
  }
  return linkInOut->Write(kChannelContentSource, &source) == 1 &&
                 linkInOut->Write(kChannelPresenterItems, composed ? &layers : nullptr) == 1
             ? 1
             : 0;
}

int CLWSA_Presenter::StopDevices(bool outputs, bool inputs, bool synchronous) {
  int lowest = 1;
  if (outputs) {
    for (const SLWPresenterSlot& slot : outputSlots) {
      if (slot.agent == nullptr) continue;
      lowest = std::min(lowest, peers.DetachAgent(slot.id, timeout));
      RememberReleased(slot.id);
    }
    outputSlots.clear();
    outputAgentIds.clear();
    vOutputDisplays.count = 0;
    tOutputMode = kOutputNone;
    contentSizeIndex = -1;
  }
  if (inputs) {
    std::vector<int32_t> detached;
    for (const SLWPresenterSlot& slot : inputSlots) {
      if (slot.agent == nullptr || Holds(detached, slot.id)) continue;
      if (slot.agent->type == kTypeCamera && slot.created) {
        if (synchronous) {
          lw::SLWCompletion completion;
          if (completion.Create(this) == 1) {
            completion.timeout = timeout;
            PostMessage(slot.agent, kCameraStop, reinterpret_cast<intptr_t>(&completion), nullptr,
                        timeout);
          }
        } else {
          PostMessage(slot.agent, kPresenterMsgStop, 0, nullptr, timeout);
        }
      }
      if (slot.created) {
        lowest = std::min(lowest, peers.DetachAgent(slot.id, timeout));
        RememberReleased(slot.id);
      }
      detached.push_back(slot.id);
    }
    inputSlots.clear();
    inputAgentIds.clear();
    for (SLWPresenterSource& s : boundSources) s.bSelected = 0;
  }
  return lowest;
}

// --- correction ----------------------------------------------------------------------------------

int CLWSA_Presenter::StartCorrection(int* error) {
  // A super compound is shown through the network correction, across cores.
  if (tOutputMode == kOutputSuperCompound) return StartNetCorrection(error);
  if (outputSlots.empty() || inputSlots.empty()) return -1;
  CLWAgent* agent = nullptr;
  if (idCorrection >= 0 && processAgents.FindById(&agent, idCorrection) == 1) {
    // The correction goes on (only the inputs changed): it follows the new content source of
    // the in/out data set by itself; the new inputs start.
    return StartInputs(true) == 1 ? 1 : -1;
  }
  {
    const SLWPresenterOutput* output = FirstSelectedOutput(vOutputs);
    if (output == nullptr) return -1;
    CLWPAP_LWCorrection param;
    param.vOptions[kOptUseGui] = 1;
    const int32_t view = startParams.fixed.InOutDev_tStereo;  // the first view word
    param.vOptions[kOptOutputFlag] = view >= 1 && view <= 3 ? 1 : 0;
    param.tCalibSetKind = tOutputMode;
    if (tOutputMode == kOutputSingle) {
      for (const SLWPresenterSlot& slot : outputSlots) {
        if (slot.agent != nullptr && slot.dataSet != nullptr) {
          param.idDisplayDS = slot.dataSet->entityId;
          break;
        }
      }
      param.idDisplayAuxSet = contentSizeIndex;
    }
    param.idGuiDS = dsGui != nullptr ? dsGui->entityId : -1;
    param.idSessionSet = pInOut != nullptr ? pInOut->entityId : -1;
    param.iGeomOption = iCompoundOption;
    param.renderParam = correction;
    if (CreateCorrectionAgent(kPresenterCorrectionName, &param, &agent, error) != 1 ||
        agent == nullptr) {
      return -1;
    }
    idCorrection = agent->entityId;
  }
  const SLWAgentLinkEntry start{this, agent, this, 2, AM_TICK, 0, 1};
  if (processAgents.startMessages.PushBack(start) != 1) return -1;
  if (StartInputs(false) != 1) return -1;
  return processAgents.StartAll(timeout) == 1 ? 1 : -1;
}

int CLWSA_Presenter::StartInputs(bool correctionRuns) {
  for (const int32_t id : inputAgentIds) {
    CLWAgent* input = MadeInput(id) ? FindAgent(id) : nullptr;
    if (input == nullptr) continue;
    const int32_t code = input->type == kTypeCamera ? AM_TICK : AM_ACTIVATE;
    if (correctionRuns) {
      if (PostMessage(input, code, 0, nullptr, timeout) != 1) return 0;
      continue;
    }
    const SLWAgentLinkEntry message{this, input, this, 2, code, 0, 1};
    if (processAgents.startMessages.PushBack(message) != 1) return 0;
  }
  return 1;
}

int CLWSA_Presenter::ResumeAfterLink() {
  if (LoadStep() != kStepDevicesLent) return 0;
  SetStep(kStepPresenting);
  return processAgents.StartAll(timeout) == 1 ? 1 : -1;
}

int CLWSA_Presenter::SetupCorrection(const SLWPresenterOutput& output, int32_t width,
                                     int32_t height) {
  if (output.tKind == kOutputSingle &&
      (output.device.resID < 0 || output.device.uidStr[0] == 0 || output.device.rDimW < 1 ||
       output.device.rDimH < 1 || width < 1 || height < 1)) {
    return 0;
  }
  int32_t index = FindOutputCompound(vCompounds, output);
  if (index < 0 && output.tKind == kOutputSingle && linkAbsResource != nullptr) {
    // A display without a calibration gets a generated one that shows the content unwarped.
    lw::SLWCalibData record;
    if (lw::MakeDummyCameraCalib(&output.device, &record, 1, width, height, 0) == 1 &&
        LockLinkForWrite(linkAbsResource) == 1) {
      SLWLinkHold hold;
      hold.Adopt(linkAbsResource);
      // The write answers the record's position in the store.
      if (linkAbsResource->Write(kChannelCalibEntry, &record) >= 0) {
        vCompounds.count = 0;
        linkAbsResource->Read(kChannelCalibCompounds, &vCompounds);
        index = FindOutputCompound(vCompounds, output);
      }
    }
  }
  if (index < 0) {
    correction.fFeatures = 0;
    correction.iCalibSet = -1;
    return 1;
  }
  DeriveRenderParams(vCompounds.data[index], output.tKind, &correction);
  correction.iCalibSet = index;
  correction.iWord2 |= kCorrectionSetUp;
  return 1;
}

// --- device agents' answers ----------------------------------------------------------------------

int CLWSA_Presenter::OnAgentMessage(int32_t code, int32_t agentId, int* error) {
  bDefer = 0;
  const int32_t current = LoadStep();
  if (current <= kStepEvaluate) return code == kPresenterMsgAgentReady ? -1 : 1;
  auto restart = [&] {
    SetStep(kStepEvaluate);
    return RunSteps(code, error);
  };
  if (code == kPresenterMsgAgentFailed) {
    const bool display = current == kStepDisplays && Holds(outputAgentIds, agentId);
    const bool input = current == kStepInputs && Holds(inputAgentIds, agentId);
    if (!display && !input) return restart();
    std::vector<SLWPresenterSlot>& slots = display ? outputSlots : inputSlots;
    for (SLWPresenterSlot& slot : slots) {
      if (slot.id != agentId) continue;
      peers.DetachAgent(agentId, timeout);
      slot = SLWPresenterSlot{};
    }
    if (display) {
      outputSlots.erase(
          std::remove_if(outputSlots.begin(), outputSlots.end(),
                         [](const SLWPresenterSlot& s) { return s.agent == nullptr; }),
          outputSlots.end());
      if (tOutputMode == kOutputSingle) contentSizeIndex = -1;
    } else {
      for (SLWPresenterSource& s : boundSources) s.bSelected = 0;
    }
    lwos::Sleep(kRetryDelayMs);
    return RunSteps(code, error);
  }
  CLWAgent* agent = FindAgent(agentId);
  if (code == kPresenterMsgAgentCreated) {
    if (agent != nullptr && IsOutputAgent(agent)) {
      if (ConfigureOutput(agent) != 1) return restart();
      if (current == kStepDisplays) {
        NextStep();
        return RunSteps(code, error);
      }
      return ResumeAfterLink() == -1 ? restart() : 1;
    }
    if (agent != nullptr && IsInputAgent(agent)) {
      if (current == kStepInputs) {
        NextStep();
        return RunSteps(code, error);
      }
      return ResumeAfterLink() == -1 ? restart() : 1;
    }
    return restart();
  }
  // A peer is ready.
  if (current == kStepDisplays || current == kStepInputs) {
    MarkPeer(agentId);
    if (current == kStepInputs && agent != nullptr && IsInputAgent(agent)) {
      NextStep();
      return RunSteps(code, error);
    }
    return 1;
  }
  return restart();
}

int CLWSA_Presenter::OnAgentEnded(int* error) {
  const bool lost = (servedEntity.state & 1) != 0;
  servedEntity.state &= ~1;
  bDefer = 0;
  if (LoadStep() <= kStepEvaluate) return 1;
  SetStep(kStepEvaluate);
  const int result = RunSteps(kPresenterMsgAgentEnded, error);
  if (result == 1 && lost) {
    ++iRetries;
    // A display or input that keeps leaving is set up again at most twice by itself.
    if (iRetries <= 2 && PostMessage(this, AM_TICK, 0, nullptr, timeout) != 1) return -1;
  }
  return result;
}

int CLWSA_Presenter::CollectContentInfo(lw::SLWDisplayContentEntryArray* target) {
  if (target == nullptr || LoadStep() != kStepPresenting) return 0;
  for (const SLWPresenterSlot& slot : outputSlots) {
    if (slot.agent == nullptr) continue;
    lw::SLWDisplayContentEntry entry{};
    if (SendRequest(slot.agent, kAgentMsgContentInfo, &entry, timeout) != 1 ||
        target->PushBack(entry) != 1) {
      return -1;
    }
  }
  return target->count > 0 ? 1 : 0;
}

// --- lending devices -----------------------------------------------------------------------------

int CLWSA_Presenter::OnClientLinkRequest(int32_t* keepValue, int32_t interfaceAgentId, int* error) {
  const int32_t current = LoadStep();
  CLWAgent* requested = FindAgent(interfaceAgentId);
  const bool display = requested != nullptr && IsOutputAgent(requested);
  const bool input = requested != nullptr && IsInputAgent(requested);
  if (current <= kStepFinish || (!display && !input)) {
    if (error != nullptr) *error = kErrPresenterLinkRefused;
    return -1;
  }
  if (current == kStepPresenting) {
    for (const SLWPresenterSlot& slot : inputSlots) {
      if (slot.agent == nullptr) continue;
      const int32_t code = slot.agent->type == kTypeCamera ? kCameraStop : AM_DEACTIVATE_WAIT;
      lw::SLWCompletion completion;
      if (completion.Create(this) != 1 ||
          PostMessage(slot.agent, code, reinterpret_cast<intptr_t>(&completion), nullptr,
                      timeout) != 1) {
        PostMessage(this, kPresenterMsgStop, 0, nullptr, timeout);
        if (error != nullptr) *error = kErrPresenterLinkRefused;
        return -1;
      }
    }
    if (display && processAgents.DeactivateAll(timeout) != 1) {
      PostMessage(this, kPresenterMsgStop, 0, nullptr, timeout);
      if (error != nullptr) *error = kErrPresenterLinkRefused;
      return -1;
    }
  }
  if (keepValue != nullptr) *keepValue = 1;
  SetStep(kStepDevicesLent);
  if (error != nullptr) *error = 0;
  return 1;
}

int CLWSA_Presenter::OnClientLinked(int32_t peerIndex, int32_t) {
  CLWAgent* agent = nullptr;
  if (peerIndex >= 0 && peerIndex < peers.peers.count) {
    agent = static_cast<CLWAgent*>(peers.peers.data[peerIndex].entity);
  }
  const int32_t current = LoadStep();
  if (agent != nullptr && IsOutputAgent(agent)) {
    if (current == kStepDisplays) {
      PostMessage(this, kPresenterMsgAgentCreated, agent->entityId, nullptr, timeout);
      return 1;
    }
    if (current > kStepEvaluate) {
      ConfigureOutput(agent);
      if (ResumeAfterLink() == -1) PostMessage(this, kPresenterMsgStop, 0, nullptr, timeout);
    }
    return 1;
  }
  if (agent != nullptr && IsInputAgent(agent)) {
    if (current == kStepInputs) {
      PostMessage(this, kPresenterMsgAgentCreated, agent->entityId, nullptr, timeout);
      return 1;
    }
    if (current > kStepEvaluate) {
      ConnectInputs();
      if (ResumeAfterLink() == -1) PostMessage(this, kPresenterMsgStop, 0, nullptr, timeout);
    }
    return 1;
  }
  return -1;
}

}  // namespace LWRunTimeEnvironement
