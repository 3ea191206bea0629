/*
 * Runs a correction agent that sends levels, grid, edge blend and flags over its network link
 * rather than correcting a local output. Creation makes the agent's own data sets and links it to
 * the network, control and GUI sets. Activation reads the correction from the control set, links
 * the source, fills the own sets, sends the state and posts a render to itself. After that,
 * messages drive the work: a source change takes a frame and tries to send it, a control change
 * merges the requested parameters, and a finished send slot lets the pending frame go. The
 * correction member is the shared state, and WriteBack returns it to the control set once its
 * iWord0 is nonzero.
 */
#include "core/output/correction/lw_net_correction_agent.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/runtime_services.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/correction/lw_correction_shared.h"
#include "core/output/display/agent_link_helpers.h"

namespace LWRunTimeEnvironement {
namespace {

using output_links::Fail;

constexpr uint32_t kMaskNone = 0;
constexpr uint32_t kMaskOwnerWrites = 8;
constexpr int32_t kContentCacheType = kDataSetTypeContentCache;
constexpr int32_t kNetCorrectionEntityType = 45;

CLWAgent* MakeNetCorrection() {
  // With nothrow a failed allocation gives the factory null instead of an exception.
  return new (std::nothrow) CLWPA_LWNetCorrection();
}

}  // namespace

CLWPA_LWNetCorrection::CLWPA_LWNetCorrection() {
  type = kNetCorrectionEntityType;
  role = kRoleProcessAgent;
}

CLWPA_LWNetCorrection::~CLWPA_LWNetCorrection() {
  lw::SLWDisplayCorrection::Clear(&correction);
}

int CLWPA_LWNetCorrection::OnRelease() {
  std::memset(vOptions, 0, sizeof(vOptions));
  // Ids use -1 for "none" because 0 counts as a valid id in the checks of this class (below 0
  // means absent).
  idGuiDS = idControlSet = idContentSet = idNetworkSet = -1;
  tGridInterpolate = 0;
  // The links are only forgotten here, not removed, so they must have been cleared before this
  // runs; UndoCorrectionCreation does it in that order.
  pOwnLink = pBigDataLink = pNetworkLink = pControlLink = pGuiLink = pSourceLink = nullptr;
  pContentSet = nullptr;
  idSourceSet = -1;
  bCacheRegistered = 0;
  lw::SLWDisplayCorrection::Clear(&correction);
  requestedParam.SetDefaults();
  calibFlags = 0;
  lw::SLWImage::Reset(&frame);
  bPending = 0;
  sendSlots[0] = sendSlots[1] = 0;
  hwndFrontend = nullptr;
  taskWidth = taskHeight = 0;
  contentEntries.Reserve(0, false);
  cacheSources.Reserve(0, false);
  lw::SLWImageDesc::Reset(&descScratch);
  resultWord = 0;
  return 1;
}

// --- creation ----------------------------------------------------------------------------------

namespace {

// Stops at the first refusal and leaves the links made so far in place; OnCreate then hands them
// to UndoCorrectionCreation, so nothing is undone here.
int CreateAndLink(CLWPA_LWNetCorrection* agent, int* error) {
  if (MakeCorrectionDataSets(agent, true, &agent->pOwnLink, &agent->pBigDataLink, error) != 1) {
    return -1;
  }
  if (output_links::LinkById(agent, agent->idNetworkSet, kMaskNone, &agent->pNetworkLink, error) !=
      1) {
    return -1;
  }
  // The control set is optional: an id below 0 leaves pControlLink null, which ControlChanged and
  // WriteBack test for. The network set is required, and OnCreate has already refused an id below
  // 0.
  if (agent->idControlSet >= 0 &&
      output_links::LinkById(agent, agent->idControlSet, kMaskOwnerWrites, &agent->pControlLink,
                             error) != 1) {
    return -1;
  }
  if (LinkCorrectionGui(agent, agent->idGuiDS, agent->vOptions, &agent->pGuiLink, error) != 1) {
    return -1;
  }
  // The content data set is only looked up; without it the content is not announced.
  int lookupError = 0;
  agent->pContentSet = output_links::FindById(agent, agent->idContentSet, &lookupError);
  if (agent->pContentSet == nullptr) agent->vOptions[kNetOptNotifyContent] = 0;
  return 1;
}

}  // namespace

int CLWPA_LWNetCorrection::OnCreate(CLWParam* base) {
  auto* p = CorrectionParamOf<CLWPAP_LWNetCorrection>(base);
  if (p == nullptr) return -1;
  std::memcpy(vOptions, p->vOptions, sizeof(vOptions));
  idGuiDS = p->idGuiDS;
  idControlSet = p->idRemoteSet;
  idContentSet = p->idWatchSet;
  idNetworkSet = p->idSessionSet;
  tGridInterpolate = p->iGeomOption;
  if (idNetworkSet < 0) {
    p->error = kErrNetBadRequest;
    return -1;
  }
  int error = 0;
  if (CreateAndLink(this, &error) != 1) return UndoCorrectionCreation(this, p, error);
  cycle.StoreFlags(1u);
  return 1;
}

// --- activation --------------------------------------------------------------------------------

namespace {

// The own image: the content data set's (found and started), else the display correction's when
// valid, else 256 x 256 RGB. Own data set held for writing. The image's width / height, or 0
// when the content data set's image could not be copied.
float PrepareOwnImage(CLWPA_LWNetCorrection* agent) {
  CLWInterOb* own = agent->pOwnLink;
  lw::SLWImageDesc desc;
  const lw::SLWImageBuffer* source = nullptr;
  CLWDataSet* content = agent->pContentSet;
  bool held = false;
  // Once the content set is locked, the correction's own image is no longer considered: a plane
  // that does not match its descriptor leads straight to the 256 x 256 fallback.
  if (content != nullptr && content->IsStarted() &&
      content->Lock(false, agent, agent->timeout) == 1) {
    held = true;
    lw::SLWImageBuffer* plane = nullptr;
    if (content->ReadLocked(agent, kChannelImageDescriptor, &desc) == 1 &&
        content->ReadLocked(agent, kChannelImagePlane, &plane) == 1 &&
        lw::PlaneMatchesDesc(desc, plane)) {
      // This points into the content set's own plane without copying it, so that set has to stay
      // locked until CopyFrom below is done.
      source = plane;
    }
  } else if (lw::SLWImage::IsValid(&agent->correction.image)) {
    desc = agent->correction.image.desc;
    source = lw::SLWImage::GetFirstPlane(&agent->correction.image);
  }
  if (source == nullptr) {
    lw::SLWImageDesc::Set(&desc, nullptr, 256, 256, lw::LW_PF_BGR24, 1, 0, 0, 0);
  }
  float ratio = desc.Height >= 1 ? static_cast<float>(desc.Width) / desc.Height : 1.0f;
  lw::SLWImageBuffer* target = nullptr;
  // The descriptor goes first and the target plane is read after it, so the pixels are copied into
  // the plane that belongs to the new descriptor. Without a source only the descriptor is written.
  if (own->Write(kChannelImageDescriptor, &desc) == 1 && source != nullptr &&
      (own->Read(kChannelImagePlane, &target) != 1 || target == nullptr ||
       lw::SLWImageBuffer::CopyFrom(target, source) != 1)) {
    ratio = held ? 0.0f : ratio;
  }
  if (held) CLWDataSet::UnlockAndNotify(agent, content, nullptr, false);
  return ratio;
}

}  // namespace

int CLWPA_LWNetCorrection::OnActivate(int* error) {
  lw::SLWDisplayCorrection::Clear(&correction);
  lw::SLWImage::Reset(&frame);
  bPending = 0;
  sendSlots[0] = sendSlots[1] = 0;
  hwndFrontend = nullptr;
  if (core != nullptr) {
    int frontendError = 0;
    FrontendOf(core).GetFrontendWindow(&hwndFrontend, &frontendError, timeout);
  }
  if (pSourceLink != nullptr) return Fail(error, kErrNetSourceLinked);
  int32_t sourceId = -1;
  if (pControlLink != nullptr) {
    // This read has to come before LinkSource, which registers with a content cache using the
    // contentEntries filled here.
    if (LockLinkForRead(pControlLink) != 1) return Fail(error, kErrNetNotLockable);
    pControlLink->Read(kChannelContentSource, &sourceId);
    pControlLink->Read(kChannelDisplayCorrection, &correction);
    pControlLink->Read(kChannelPresenterItems, &contentEntries);
    pControlLink->Unlock();
  }
  if (sourceId >= 0 && LinkSource(sourceId, error) != 1) return -1;
  taskWidth = taskHeight = 0;
  if (core != nullptr) core->processInterface.GetTaskResolution(&taskWidth, &taskHeight, timeout);
  const int32_t level = vOptions[kNetOptRemoteLevel];
  // Without a remote core there is nobody to send to, and of the level option only 0, 3 and 4 are
  // accepted.
  if (correction.remoteCores.head == nullptr || (level != 0 && level != 3 && level != 4)) {
    return Fail(error, kErrNetBadRequest);
  }
  if (SendLevels(true, level, error) != 1) return -1;
  if (LockLinkForWrite(pOwnLink) != 1) return Fail(error, kErrNetNotLockable);
  const float ratio = PrepareOwnImage(this);
  lw::SLWWarpGrid& grid = correction.grid;
  // A grid of three points or fewer is replaced by a regular one made with 2 and 2 as its size,
  // while a grid of four or more is kept as the control set delivered it.
  if (grid.points.count <= 3 &&
      lw::SLWWarpGrid::InitRegular(&grid, ratio > 0.0f ? ratio : 1.0f, lw::kGridTopoRegular,
                                   static_cast<uint32_t>(tGridInterpolate), 2, 2) != 1) {
    // The notification is discarded before the unlock, since the release is what would wake the
    // readers, here for a set that was only partly written.
    pOwnLink->DiscardNotify();
    pOwnLink->Unlock();
    return Fail(error, kErrNetNoGrid);
  }
  grid.bAsGUIDefault = 1;
  grid.bVolatileState = 0;
  grid.bPrjAlignedWS = (FlagsInForce(Params()) & 0x02) != 0 ? 1 : 0;
  // The chain stops at the first refused write, so later channels may be untouched when written is
  // false.
  const bool written = pOwnLink->Write(kChannelWarpGrid, &grid) == 1 &&
                       pOwnLink->Write(kChannelRenderParam, &Params()) == 1 &&
                       pOwnLink->Write(kChannelEdgeBlend, &correction.compound.EdgeBlend) == 1 &&
                       pOwnLink->Write(kChannelCorrectionEntries, &correction.corrections) == 1;
  if (!written) pOwnLink->DiscardNotify();
  pOwnLink->Unlock();
  if (!written) return Fail(error, kErrNetRefused);
  if (LockLinkForWrite(pBigDataLink) != 1) return Fail(error, kErrNetNotLockable);
  const bool big = pBigDataLink->Write(kChannelBigDataEntries, &correction.secondCorrections) == 1;
  if (!big) pBigDataLink->DiscardNotify();
  pBigDataLink->Unlock();
  if (!big) return Fail(error, kErrNetRefused);
  if (SendGrid(false, error) != 1 || SendEdgeBlend(error) != 1) return -1;
  // The first render is posted, not called, so it runs as a message of its own after activation
  // has returned.
  if (PostSelf(kCorrMsgRenderNow, error) != 1) return -1;
  calibFlags = Params().fFeatures;
  return 1;
}

// A missing remote core gives 0 and a failed send gives -1, but neither ends the function early:
// the source is still dropped and the interaction closed.
int CLWPA_LWNetCorrection::OnDeactivate(int* error) {
  int result = 1;
  if (correction.remoteCores.head == nullptr) {
    if (error != nullptr) *error = kErrNetBadRequest;
    result = 0;
  } else if (SendLevels(false, 0, error) != 1) {
    result = -1;
  }
  DropSource();
  // The correction is written back only after an orderly end (exit code 0) of an agent whose step
  // had passed 1.
  if (exitCode == 0 && LoadStep() > 1) WriteBack();
  CloseCorrectionInteraction(Gui());
  return result;
}

// --- source, control, write-back -----------------------------------------------------------------

int CLWPA_LWNetCorrection::LinkSource(int32_t id, int* error) {
  int lookupError = 0;
  CLWDataSet* dataSet = output_links::FindById(this, id, &lookupError);
  if (dataSet == nullptr) return Fail(error, kErrNetSourceMissing);
  const bool cache = dataSet->type == kContentCacheType;
  // Registration comes before linking, so each failure after it has to take the registration back.
  if (cache && RegisterWithContentCache(this, dataSet, contentEntries, &cacheSources) != 1) {
    return Fail(error, kErrNetSourceRefused);
  }
  // Set before the link is started, because DropSource reads it to decide whether to unregister.
  bCacheRegistered = cache ? 1 : 0;
  int linkError = 0;
  // A cache gets mask 0 because it announces new frames to registered agents by message; other
  // sources get mask 8 so that their writes notify through the link.
  if (output_links::Connect(this, dataSet, cache ? 0 : 8, &pSourceLink, &linkError) != 1) {
    // DropSource cannot do this here, as it unregisters only through an existing pSourceLink.
    if (cache) UnregisterFromContentCache(this, dataSet);
    bCacheRegistered = 0;
    return Fail(error, kErrNetLinkFailed);
  }
  int startError = 0;
  if (pSourceLink->Start(&startError) != 1 || pSourceLink->Activate() != 1) {
    DropSource();
    return Fail(error, kErrNetSourceRefused);
  }
  idSourceSet = id;
  return 1;
}

// Can be called without a source. The cache registration goes first because it needs the data set
// that the link still names, and the member is cleared before the link is removed.
void CLWPA_LWNetCorrection::DropSource() {
  if (pSourceLink != nullptr) {
    if (bCacheRegistered != 0) UnregisterFromContentCache(this, pSourceLink->pDataSet);
    int error = 0;
    CLWInterOb* link = pSourceLink;
    pSourceLink = nullptr;
    links.RemoveLink(&link, timeout, &error);
  }
  bCacheRegistered = 0;
  idSourceSet = -1;
}

// In the GUI path the control set is not read again: requestedParam is used as it already stands,
// and the source stays linked.
int CLWPA_LWNetCorrection::ControlChanged(bool inGuiPath, int* error) {
  if (!inGuiPath) {
    int32_t newSource = -1;
    ReadCorrectionControl(pControlLink, &requestedParam, &newSource, &contentEntries);
    // A failed LinkSource leaves idSourceSet at -1, so the next control change tries the same id
    // again. Its error stays local, and the agent carries on without a source.
    if (newSource != idSourceSet) {
      DropSource();
      int linkError = 0;
      if (newSource >= 0) LinkSource(newSource, &linkError);
    }
  }
  lw::SLWCorrectionRenderParam& p = Params();
  const SLWRequestedChange c = TakeRequestedParams(requestedParam, &p, &correction.grid);
  // The own set gets the parameters when the colour factors changed form, when no control set
  // exists, or in test-image mode.
  const bool writeParams = c.colourConverted || pControlLink == nullptr || TestImageMode();
  // Marks the correction as changed; WriteBack does nothing while iWord0 is 0.
  if (c.changedFlags != 0 || c.keepRatioChanged) correction.iWord0 |= kNetChangedFlags;
  if ((writeParams || c.gridAligned) && LockLinkForWrite(pOwnLink) == 1) {
    if (writeParams) pOwnLink->Write(kChannelRenderParam, &p);
    if (c.gridAligned) pOwnLink->Write(kChannelWarpGrid, &correction.grid);
    pOwnLink->Unlock();
  }
  const bool sendFlags = c.changedFlags != 0 || c.keepRatioChanged || c.showChanged;
  // The receiver is told of the new flags before the render is posted, so a refused send ends the
  // change without a new render.
  if (sendFlags && SendFlags(error) != 1) return -1;
  if (c.rerender) return PostSelf(kCorrMsgRenderNow, error) == 1 ? 1 : -1;
  return 1;
}

int CLWPA_LWNetCorrection::WriteBack() {
  // Nothing changed, or no control set to write to, counts as success. Callers therefore see 0
  // only when the lock or the write failed.
  if (correction.iWord0 == 0 || pControlLink == nullptr) return 1;
  if (LockLinkForWrite(pControlLink) != 1) return 0;
  const bool written = pControlLink->Write(kChannelDisplayCorrection, &correction) == 1;
  if (!written) pControlLink->DiscardNotify();
  pControlLink->Unlock();
  return written ? 1 : 0;
}

int CLWPA_LWNetCorrection::PostSelf(int32_t code, int* error) {
  int postError = 0;
  if (CLWAgent::PostMessage(this, code, 0, &postError, timeout) != 1) {
    return Fail(error, kErrNetNotPosted);
  }
  return 1;
}

// --- messages ----------------------------------------------------------------------------------

int CLWPA_LWNetCorrection::HandleMessage(int* error, int32_t* result, int32_t newCycle,
                                         int32_t code, intptr_t parameter) {
  // A result of 1 keeps the agent running and anything else ends its steps. On 0 the correction is
  // also written back, and a failure there turns the 0 into -1; a -1 from the handler skips the
  // write-back.
  int handled = 1;
  if (newCycle != 0) {
    handled = LoadStep() == 0 ? OnStep(error) : 1;
  } else {
    handled = HandleCode(error, result, code, parameter);
  }
  if (handled == 1) return 1;
  EndCorrectionSteps(this);
  if (handled == 0 && WriteBack() != 1) handled = -1;
  return handled;
}

int CLWPA_LWNetCorrection::HandleCode(int* error, int32_t* result, int32_t code,
                                      intptr_t parameter) {
  int handled = 1;
  switch (code) {
    case kCorrMsgWriteBack: {
      const int written = WriteBack();
      auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
      if (completion != nullptr && completion->payload != nullptr) {
        *static_cast<int32_t*>(completion->payload) = written;
      }
      if (result != nullptr) *result = written;
      break;
    }
    case AM_DATASET_CHANGED: {
      auto* link = reinterpret_cast<CLWInterOb*>(parameter);
      // The notification is expected to arrive with its link locked. Whichever branch takes it
      // must see to the release: the control branch does so inside ReadCorrectionControl, and an
      // unknown link is unlocked here.
      if (link == nullptr || !link->IsLocked() || link->IsTrigger()) return 1;
      if (IsLink(parameter, pSourceLink)) {
        handled = TakeFrame(true, error) < 0 ? -1 : SendPending(true, error);
      } else if (IsLink(parameter, pControlLink)) {
        // Nonnegative results are folded to 1, since a plain 0 would make HandleMessage end the
        // steps.
        handled = ControlChanged(false, error) < 0 ? -1 : 1;
      } else if (IsLink(parameter, pGuiLink)) {
        handled = InteractionChanged(error);
      } else {
        link->Unlock();
      }
      break;
    }
    case AM_OWNER_ENDING:
      handled = Fail(error, kErrNetOwnerEnding);
      break;
    case kCorrMsgPushPending:
      handled = SendPending(false, error);
      break;
    case kCorrMsgRenderNow:
      handled = RenderNow(error) < 0 ? -1 : 1;
      break;
    case kNetCorrMsgSlotDone:
      // The parameter is the slot's index, so it is checked before it is used on the two-element
      // array. With a count of 2, the first message leaves 1 and sends nothing, the second reaches
      // 0 and sends what is pending. A message for a slot already at 0 is ignored, so the count
      // cannot go negative.
      if (parameter >= 0 && parameter < 2 && sendSlots[parameter] > 0 &&
          --sendSlots[parameter] == 0) {
        handled = SendPending(false, error);
      }
      break;
    default:
      break;
  }
  return handled;
}

int RegisterNetCorrectionAgent(int* error) {
  return RegisterCorrectionClass("CLWPA_LWNetCorrection", &MakeNetCorrection, error);
}

}  // namespace LWRunTimeEnvironement
