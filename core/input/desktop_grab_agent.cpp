/*
 * Runs the desktop grabber as an agent. OnCreate looks up the data sets it works with, OnActivate
 * works out the rectangle, opens the desktop and settles where frames go, and HandleMessage then
 * turns each cycle into one grab and one publication. The destination is the content cache or the
 * agent's own image, chosen by useContentCache. Timing passes from cycle to cycle through
 * previousTick and decodeTime, and firstFramePending starts it afresh after an activation or a
 * display change.
 */
#include "core/input/desktop_grab_agent.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/resource_access.h"
#include "core/agents/runtime_services.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/input/own_data_set.h"
#include "core/runtime/capture/capture_request.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kMaskOwnerWrites = 8;
constexpr int32_t kMsgDataSetChanged = 53;
constexpr int32_t kMsgTick = 48;
constexpr const char* kCursorFile = "res/virtual.cur";

// Stores the number when the caller wants one and passes the result through, so a failure is a
// single return. GrabFrame also uses it with number 0 to report success.
int Fail(int* error, int number, int result) {
  if (error != nullptr) *error = number;
  return result;
}

CLWAgent* MakeDesktopGrab() {
  return new (std::nothrow) CLWIA_ImgDesktopGrab();
}

}  // namespace

CLWIA_ImgDesktopGrab::CLWIA_ImgDesktopGrab() {
  type = kDesktopGrabType;
  role = kRoleInterfaceAgent;
  cacheRequest.Init();
}

CLWIA_ImgDesktopGrab::~CLWIA_ImgDesktopGrab() {
  // An agent destroyed without a release still closes its desktop this way.
  CLWIA_ImgDesktopGrab::OnRelease();
}

int CLWIA_ImgDesktopGrab::OnCreate(CLWParam* base) {
  // The type tag is compared before the cast, so a parameter block of another kind is refused with
  // error 3 and not read as this one.
  auto* p = base != nullptr && base->paramType == CLWIAP_ImgDesktopGrab::kType
                ? static_cast<CLWIAP_ImgDesktopGrab*>(base)
                : nullptr;
  if (p == nullptr) {
    if (base != nullptr) base->error = 3;
    return -1;
  }
  ownLink = CreateOwnDataSet(this, new (std::nothrow) CLWDS_ImgDesktopGrab(), &p->error);
  if (ownLink == nullptr) return -1;
  int lookupError = 0;
  if (DataSetRegistryOf(core).FindByName(kDataSetNameLimitedResources, &resources, timeout,
                                         &lookupError) != 1 ||
      resources == nullptr) {
    // The lookup can come back without a data set and without an error of its own; 5 then stands
    // in, so the failure never carries 0.
    p->error = lookupError != 0 ? lookupError : 5;
    return -1;
  }
  SLWNotifyParam notify;
  notify.fMask = kMaskOwnerWrites;
  if (links.Connect(&p->error, resources, &notify, kLinkPlain) != 1) return -1;
  // The new link is picked up as the tail of the list, so nothing may connect another link between
  // these two statements.
  resourceLink = links.links.tail;
  CLWDataSet* cache = nullptr;
  // The cache is optional, so the lookup's result is not checked: a missing cache only turns its
  // use off.
  DataSetRegistryOf(core).FindByName(kDataSetNameContentCache, &cache, timeout, &lookupError);
  useContentCache = p->bUseContentCache != 0 && cache != nullptr;
  contentCache = useContentCache ? cache : nullptr;
  contentCacheParams = p->contentCache;
  claimDisplay = p->bReuseExisting != 0;
  view = p->view;
  capturePeriod = static_cast<int32_t>(lw::GlobalRuntimeOptions.tmFrameDelay);
  // Kept because activation replaces the idle interval with the capture period, and deactivation
  // has to put it back.
  defaultIdleInterval = idleInterval;
  std::fill(std::begin(rcDisplay), std::end(rcDisplay), 0);
  std::fill(std::begin(rcCapture), std::end(rcCapture), 0);
  cycle.StoreFlags(1);
  return 1;
}

int CLWIA_ImgDesktopGrab::OnStart(int*) {
  return 1;
}

// With locked set, the caller already holds the resource data set, as OnActivate does, and the
// read goes to it directly. Otherwise it goes through resourceLink, which HandleMessage has found
// locked before it calls UpdateDisplayRect.
int CLWIA_ImgDesktopGrab::ReadDisplay(SLWOutputWindowDef* definition, bool locked) {
  definition->Reset();
  SLWResourceAccess access;
  access.tOperation = kResourceCopy;
  access.iResource = view.iDisplay;
  access.idHolder = entityId;
  access.agent = this;
  access.data = definition;
  if (locked) return resources->ReadLocked(this, kChannelDisplayResource, &access) == 1 ? 1 : 0;
  return resourceLink->Read(kChannelDisplayResource, &access) == 1 ? 1 : 0;
}

void CLWIA_ImgDesktopGrab::SetCaptureRect() {
  if ((view.fFlags & kGrabWholeDisplay) != 0) {
    std::copy(std::begin(rcDisplay), std::end(rcDisplay), rcCapture);
  } else {
    // The view's position is relative to the display: 100 on a display that starts at 1920 gives
    // 2020. Width and height are taken over unchanged.
    rcCapture[0] = view.iWords[0] + rcDisplay[0];
    rcCapture[1] = view.iWords[1] + rcDisplay[1];
    rcCapture[2] = view.iWords[2];
    rcCapture[3] = view.iWords[3];
  }
}

int CLWIA_ImgDesktopGrab::OnActivate(int* error) {
  // The display is read and, if wanted, claimed under one lock, so it cannot change hands between
  // the two steps.
  SLWDataSetHold hold;
  if (resources == nullptr || hold.Lock(resources, true, this, timeout) != 1) {
    return Fail(error, 18, -1);
  }
  SLWOutputWindowDef definition;
  if (ReadDisplay(&definition, true) != 1) {
    hold.Unlock(false);
    return Fail(error, 74, -1);
  }
  rcDisplay[0] = definition.rDimX;
  rcDisplay[1] = definition.rDimY;
  rcDisplay[2] = definition.rDimW;
  rcDisplay[3] = definition.rDimH;
  SetCaptureRect();
  if (claimDisplay) {
    SLWDisplayViewRecord record;
    record.initial = view;
    SLWResourceAccess access;
    access.tOperation = kResourceAcquire;
    access.iResource = view.iDisplay;
    access.idHolder = entityId;
    access.agent = this;
    access.data = &record;
    if (resources->WriteLocked(this, kChannelDisplayResource, &access) != 1) {
      hold.Unlock(false);
      return Fail(error, 49, -1);
    }
  }
  hold.Unlock(claimDisplay);
  lw::SLWCaptureRequest request;
  if (LockLinkForRead(ownLink) != 1) return Fail(error, 18, -1);
  const bool asked = ownLink->Read(kChannelCaptureRequest, &request) == 1;
  ownLink->Unlock();
  // The cache is used only when the capture request could be read, asks for capture, and OnCreate
  // found a cache. The contentCache pointer is kept either way, so a later activation can decide
  // anew.
  useContentCache = asked && contentCache != nullptr && request.bCapture != 0;
  char folder[260] = {};
  int folderError = 0;
  std::string cursorPath;
  // Without a data folder the path stays empty and the desktop is opened with no cursor file,
  // which leaves the server's picture or the cross.
  if (core != nullptr &&
      FrontendOf(core).GetDataFolder(folder, sizeof folder, &folderError, timeout) == 1) {
    cursorPath = std::string(folder) + kCursorFile;
  }
  if (!desktop.Open(nullptr, rcCapture[0], rcCapture[1], rcCapture[2], rcCapture[3],
                    cursorPath.empty() ? nullptr : cursorPath.c_str())) {
    return Fail(error, 36, -1);
  }
  desktopOpen = true;
  // The description has the capture's size and BGRA format. Both publishing paths depend on it,
  // one to describe the pixels and the other for the byte count it copies.
  if (lw::SLWImageDesc::Set(&frameDesc, "desktop", rcCapture[2], rcCapture[3], lw::LW_PF_BGRA32, 1,
                            0, 0, 0) != 1) {
    return Fail(error, 40, -1);
  }
  // A refused registration falls back to the own data set, with its image prepared, so that
  // the cycles have somewhere to put their frames.
  if (useContentCache && RegisterWithCache() != 1) useContentCache = false;
  if (!useContentCache && PrepareOwnImage(error) != 1) return -1;
  // The idle tick opens the cycles, so from here the capture period sets the frame rate.
  idleInterval = capturePeriod;
  firstFramePending = true;
  // This is a floor: the first frame can raise the latency through std::max but not lower it.
  startupLatency = 1000;
  return 1;
}

int CLWIA_ImgDesktopGrab::PrepareOwnImage(int* error) {
  if (LockLinkForWrite(ownLink) != 1) return Fail(error, 18, -1);
  lw::SLWImage* image = nullptr;
  if (ownLink->Read(kChannelImageAddress, &image) != 1 || image == nullptr) {
    ownLink->Unlock();
    return Fail(error, 75, -1);
  }
  // An image of the right size, format and orientation that already has its plane is kept.
  // Anything else is created anew from frameDesc.
  const bool differs =
      image->desc.Width != frameDesc.Width || image->desc.Height != frameDesc.Height ||
      image->desc.tImage != frameDesc.tImage || image->desc.tOrientate != frameDesc.tOrientate ||
      lw::SLWImage::GetPlane(image, 0) == nullptr;
  const bool made = !differs || lw::SLWImage::Create(image, &frameDesc, 1) == 1;
  ownLink->Unlock();
  return made ? 1 : Fail(error, 40, -1);
}

// Returns 0 and sets no error number, because a refusal is no failure of the activation: the
// caller goes on with the own image.
int CLWIA_ImgDesktopGrab::RegisterWithCache() {
  SLWDataSetHold hold;
  if (hold.Lock(contentCache, true, this, timeout) != 1) return 0;
  cacheRequest.Init();
  cacheRequest.tOp = lw::kCacheCreateEntry;
  cacheRequest.idSource = entityId;
  cacheRequest.iSource = 0;
  cacheRequest.idContent = view.iDisplay;
  cacheRequest.tKind = 0;
  cacheRequest.qRing = static_cast<uint32_t>(contentCacheParams.qFramesMin);
  cacheRequest.qCandidates = static_cast<uint32_t>(contentCacheParams.qContentCandidates);
  cacheRequest.fLateFactor = contentCacheParams.fDelayTimeGet;
  cacheRequest.fSyncFactor = contentCacheParams.fMaxFrameDifference;
  // Two answers count: the channel has to accept the write and the request has to come back with
  // err 0.
  const bool registered =
      contentCache->WriteCacheChannel(this, &cacheRequest) == 1 && cacheRequest.err == 0;
  hold.Unlock(registered);
  return registered ? 1 : 0;
}

void CLWIA_ImgDesktopGrab::FreeDesktop() {
  desktop.Close();
  desktopOpen = false;
}

int CLWIA_ImgDesktopGrab::OnDeactivate(int* error) {
  // The interval and the desktop are dealt with first, so capturing has ended even when a lock
  // below cannot be had.
  idleInterval = defaultIdleInterval;
  FreeDesktop();
  int result = 1;
  if (claimDisplay && resources != nullptr) {
    SLWDataSetHold hold;
    if (hold.Lock(resources, true, this, timeout) != 1) return Fail(error, 18, -1);
    SLWResourceAccess access;
    access.tOperation = kResourceRelease;
    access.iResource = view.iDisplay;
    access.idHolder = entityId;
    access.agent = this;
    if (resources->WriteLocked(this, kChannelDisplayResource, &access) != 1) {
      // A refused release is remembered but does not end the function, so the cache entry is still
      // deleted. A lock that cannot be had does end it.
      result = Fail(error, 50, -1);
    }
    hold.Unlock(true);
  }
  // After an activation the flag holds the final choice, so no entry is deleted for a registration
  // that was refused.
  if (useContentCache && contentCache != nullptr) {
    SLWDataSetHold hold;
    if (hold.Lock(contentCache, true, this, timeout) != 1) return Fail(error, 50, -1);
    cacheRequest.tOp = lw::kCacheDeleteEntry;
    cacheRequest.idSource = entityId;
    cacheRequest.iSource = 0;
    if (contentCache->WriteCacheChannel(this, &cacheRequest) != 1) result = Fail(error, 50, -1);
    hold.Unlock(true);
  }
  return result;
}

int CLWIA_ImgDesktopGrab::OnHalt(uint32_t) {
  if (resources != nullptr) {
    SLWDataSetHold hold;
    if (hold.Lock(resources, true, this, timeout) == 1) {
      resources->WriteLocked(this, kChannelDropAgent, this);
      hold.Unlock(true);
    }
  }
  return 1;
}

int CLWIA_ImgDesktopGrab::OnRelease() {
  FreeDesktop();
  // An interval of -1 is not copied back; idleInterval then keeps its present value.
  if (defaultIdleInterval != -1) idleInterval = defaultIdleInterval;
  view = SLWInitialView{};
  std::fill(std::begin(rcDisplay), std::end(rcDisplay), 0);
  std::fill(std::begin(rcCapture), std::end(rcCapture), 0);
  // The pointers are only dropped; nothing is deleted here.
  ownLink = resourceLink = nullptr;
  resources = contentCache = nullptr;
  useContentCache = false;
  return 1;
}

int CLWIA_ImgDesktopGrab::PublishToCache(int64_t start, int* error) {
  SLWDataSetHold hold;
  if (contentCache == nullptr || hold.Lock(contentCache, false, this, timeout) != 1) {
    return Fail(error, 18, -1);
  }
  // The request still carries the source and content numbers set by RegisterWithCache, so only the
  // fields of this frame are filled in.
  cacheRequest.tOp = lw::kCacheWriteImage;
  cacheRequest.tTransfer = lw::kTransferCopy;
  cacheRequest.pDesc = &frameDesc;
  cacheRequest.pImage = desktop.Pixels();
  cacheRequest.tmStamp = static_cast<uint64_t>(start);
  // The previous tick goes in and the new one is read back from the same field after the write.
  // The duration is that of the cycle before, since this one has not ended yet.
  cacheRequest.tmTick = previousTick;
  cacheRequest.tmDuration = static_cast<uint64_t>(decodeTime);
  if (contentCache->WriteCacheChannel(this, &cacheRequest) != 1 || cacheRequest.err != 0) {
    hold.Unlock(false);
    return Fail(error, 74, -1);
  }
  hold.Unlock(true);
  previousTick = cacheRequest.tmTick;
  return 1;
}

int CLWIA_ImgDesktopGrab::PublishToOwn(int* error) {
  if (LockLinkForWrite(ownLink) != 1) return Fail(error, 18, -1);
  SLWLinkHold held;
  // From here held carries the lock, which is why none of the returns below unlocks by hand.
  held.Adopt(ownLink);
  lw::SLWImage* image = nullptr;
  lw::SLWImageBuffer* plane = nullptr;
  if (ownLink->Read(kChannelImageAddress, &image) == 1 && image != nullptr) {
    plane = lw::SLWImage::GetPlane(image, 0);
  }
  // The copy takes frameDesc.BytPerBm bytes, so the plane must match its description and that
  // description must have the same byte count. Otherwise the copy could run past the plane.
  if (plane == nullptr || plane->data == nullptr || desktop.Pixels() == nullptr ||
      !lw::PlaneMatchesDesc(image->desc, plane) || image->desc.BytPerBm != frameDesc.BytPerBm) {
    ownLink->DiscardNotify();
    return Fail(error, 75, -1);
  }
  std::memcpy(plane->data, desktop.Pixels(), static_cast<size_t>(frameDesc.BytPerBm));
  plane->state = 1;
  const uint32_t before = previousTick;
  previousTick = lw::StampImageBuffer(previousTick, plane);
  if (firstFramePending) {
    // For the first frame, before is the tick at which the grab began, so the difference is the
    // time from grab to stamp.
    startupLatency = std::max<int32_t>(startupLatency, static_cast<int32_t>(previousTick - before));
  }
  return 1;
}

int CLWIA_ImgDesktopGrab::GrabFrame(int* error) {
  int64_t start = 0;
  stopwatch.Start();
  stopwatch.Read(&start);
  const uint32_t grabTick = lwos::GetTickCount();
  // The first frame has no predecessor, so its own tick and a duration of 0 take the place of the
  // earlier values.
  if (firstFramePending) {
    previousTick = grabTick;
    decodeTime = 0;
  }
  if (!desktopOpen || !desktop.GrabFrame(grabTick)) return Fail(error, 75, -1);
  if (useContentCache) {
    if (PublishToCache(start, error) != 1) return -1;
    if (firstFramePending) {
      startupLatency =
          std::max<int32_t>(startupLatency, static_cast<int32_t>(previousTick - grabTick));
    }
  } else if (PublishToOwn(error) != 1) {
    return -1;
  }
  // Cleared only after the frame was published. A failed first grab is therefore treated as the
  // first one again on the next cycle.
  firstFramePending = false;
  int64_t now = 0;
  stopwatch.Read(&now);
  // Covers grab and publication, and goes out with the next frame sent to the cache.
  decodeTime = now - start;
  return Fail(error, 0, 1);
}

// Expects resourceLink to be locked and unlocks it on both paths. A display that cannot be read or
// is no longer present ends the grabbing with an announcement and not with an error.
int CLWIA_ImgDesktopGrab::UpdateDisplayRect(int*) {
  SLWOutputWindowDef definition;
  if (ReadDisplay(&definition, false) != 1 || definition.bPresent == 0) {
    resourceLink->Unlock();
    idleInterval = defaultIdleInterval;
    CLWAgent::AnnounceEnd(this, kDesktopGrabGone, false);
    return 1;
  }
  resourceLink->Unlock();
  const int32_t fresh[4] = {definition.rDimX, definition.rDimY, definition.rDimW, definition.rDimH};
  if (!std::equal(std::begin(fresh), std::end(fresh), rcDisplay)) {
    std::copy(std::begin(fresh), std::end(fresh), rcDisplay);
    // The copy keeps its size: only the whole-display grab follows the display's place.
    if ((view.fFlags & kGrabWholeDisplay) != 0) {
      rcCapture[0] = rcDisplay[0];
      rcCapture[1] = rcDisplay[1];
    }
  }
  idleInterval = capturePeriod;
  // Set even when the rectangle is unchanged, so timing restarts after every such notice.
  firstFramePending = true;
  startupLatency = 1000;
  return 1;
}

// The return value is 1 for any message; how the grab went is told only through result.
int CLWIA_ImgDesktopGrab::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                        intptr_t parameter) {
  int handled = 1;
  // The idle tick (48) with the capture period as idle interval opens each cycle.
  if (newCycle != 0 || code == kMsgTick) {
    handled = GrabFrame(error);
  } else if (code == kMsgDataSetChanged) {
    auto* link = reinterpret_cast<CLWInterOb*>(parameter);
    // The change message brings a link that is already locked, so each one has to be released:
    // UpdateDisplayRect does it for the resource link, and the other branch for the rest.
    if (link != nullptr && link->IsLocked() && !link->IsTrigger()) {
      if (link == resourceLink) {
        UpdateDisplayRect(error);
      } else {
        link->Unlock();
      }
    }
  } else if (code == kMsgCaptureRect) {
    // Synchronous: the caller's buffer travels with the completion.
    auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
    if (completion != nullptr && completion->payload != nullptr) {
      // The payload must have room for the whole rectangle, as no size comes with it.
      std::memcpy(completion->payload, rcCapture, sizeof rcCapture);
    }
  }
  if (result != nullptr) *result = handled;
  return 1;
}

int RegisterDesktopGrabAgent(int* error) {
  SLWAgentClass registered{};
  // A repeated registration succeeds without a second entry, but only if the name already belongs
  // to this constructor. Otherwise the answer comes from RegisterAgentConstructor.
  if (FindAgentClass("CLWIA_ImgDesktopGrab", &registered) &&
      registered.construct == &MakeDesktopGrab) {
    if (error != nullptr) *error = 0;
    return 1;
  }
  return RegisterAgentConstructor("CLWIA_ImgDesktopGrab", &MakeDesktopGrab, nullptr, error);
}

}  // namespace LWRunTimeEnvironement
