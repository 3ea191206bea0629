#include "core/input/dsh_camera_agent.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/resource_access.h"
#include "core/agents/runtime_services.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/input/card_capture.h"
#include "core/runtime/base/window_classes.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrParamType = 3;
constexpr int kErrNoInstance = 6;
constexpr int kErrNoDevice = 7;
constexpr int kErrNotStarted = 12;
constexpr int kErrDataSetParam = 13;
constexpr int kErrLock = 18;
constexpr int kErrNoMemory = 30;
constexpr int kErrAlreadyActive = 41;
constexpr int kErrCopy = 43;
constexpr int kErrUnavailable = 49;
constexpr int kErrNoCardDriver = 39;
constexpr int kErrUndo = 50;
constexpr int kErrViewerSubscribe = 58;
constexpr int kErrViewerUnsubscribe = 59;
constexpr int kErrResourceQuery = 75;
constexpr uint32_t kMaskOwnerWrites = 8;
constexpr uint32_t kMaskTarget = 10;
constexpr LWDataSetChannel kChannelMediaCtrlRecord = 37;
constexpr LWDataSetChannel kChannelMediaCommand = 39;
constexpr int32_t kCardClass = 1;
constexpr int32_t kCacheSourceKind = 2;
constexpr int kErrCacheUnknownSource = 21;

int Fail(int* error, int number, int result) {
  if (error != nullptr) *error = number;
  return result;
}

CLWAgent* MakeCamera() {
  return new (std::nothrow) CLWIA_DSHCamera();
}

bool IsLinkOf(const CLWAgent* agent, const CLWInterOb* link) {
  for (const CLWInterOb* l = agent->links.links.head; l != nullptr;
       l = static_cast<const CLWInterOb*>(l->next)) {
    if (l == link) return true;
  }
  return false;
}

// Clears what the camera published in the target data set.
void ClearTarget(CLWIA_DSHCamera* agent, CLWInterOb* link) {
  SLWLinkHold hold = agent->HoldForWrite(link);
  if (!hold) return;
  link->Write(kChannelMediaCtrlRecord, nullptr);
  link->Write(kChannelMediaCommand, nullptr);
}

CLWInterOb* ConnectTo(CLWAgent* agent, CLWDataSet* dataSet, uint32_t mask, int32_t kind,
                      int* error) {
  SLWNotifyParam notify;
  notify.fMask = mask;
  if (agent->links.Connect(error, dataSet, &notify, kind) != 1) return nullptr;
  return agent->links.links.tail;
}

}  // namespace

CLWIA_DSHCamera::CLWIA_DSHCamera() {
  type = kDSHCameraType;
  role = kRoleInterfaceAgent;
  requested.Init();
  reserved.Init();
  frameClock.Reset();
  cacheEntry.Init();
  cacheEntry.idSource = -1;
  cacheEntry.idContent = -1;
}

CLWIA_DSHCamera::~CLWIA_DSHCamera() {
  lw::agent_kind_steps::Dispose(this);
  CLWIA_DSHCamera::OnRelease();
}

SLWLinkHold CLWIA_DSHCamera::HoldForWrite(CLWInterOb* link) {
  SLWLinkHold hold;
  if (link != nullptr && LockLinkForWrite(link) == 1) hold.Adopt(link);
  return hold;
}

CLWDataSet* CLWIA_DSHCamera::OwnDataSet() const {
  return ownLink != nullptr ? ownLink->GetDataSet() : nullptr;
}

CLWDataSet* CLWIA_DSHCamera::FrameTarget() const {
  return publishToCache != 0 && cacheSet != nullptr ? cacheSet : OwnDataSet();
}

// --- creation and life cycle -----------------------------------------------------------------

int CLWIA_DSHCamera::OnCreate(CLWParam* base) {
  auto* p = base != nullptr && base->paramType == CLWIAP_DSHCamera::kType
                ? static_cast<CLWIAP_DSHCamera*>(base)
                : nullptr;
  if (p == nullptr) {
    if (base != nullptr) base->error = kErrParamType;
    return -1;
  }
  CLWDataSetCreateParam dsParam;
  if (CLWAgent::InitDataSetParam(name, &dsParam, this) != 1)
    return Fail(&p->error, kErrDataSetParam, -1);
  auto* own = new (std::nothrow) CLWDS_DSHCamera();
  if (own == nullptr) return Fail(&p->error, kErrNoMemory, -1);
  if (own->Create(&dsParam) != 1) {
    p->error = dsParam.error;
    delete own;
    return -1;
  }
  ownLink = ConnectTo(this, own, 0, kLinkTimed, &p->error);
  if (ownLink == nullptr) {
    delete own;
    return -1;
  }
  int lookupError = 0;
  if (DataSetRegistryOf(core).FindByName(kLimitedResourcesName, &resourceSet, timeout,
                                         &lookupError) != 1 ||
      resourceSet == nullptr) {
    return Fail(&p->error, lookupError != 0 ? lookupError : lw::kErrBadArgument, -1);
  }
  resourceLink = ConnectTo(this, resourceSet, kMaskOwnerWrites, kLinkPlain, &p->error);
  if (resourceLink == nullptr) return -1;
  cacheSet = nullptr;
  DataSetRegistryOf(core).FindByName(kDataSetNameContentCache, &cacheSet, timeout, &lookupError);
  targetId = p->idImageCtrlSet;
  targetLink = nullptr;
  if (FrontendOf(core).GetInstanceHandle(&instance, nullptr, timeout) != 1 || instance == nullptr) {
    return Fail(&p->error, kErrNoInstance, -1);
  }
  try {
    if (requested.Assign(p->vDevices) != 1) return Fail(&p->error, kErrCopy, -1);
  } catch (const std::bad_alloc&) {
    return Fail(&p->error, kErrCopy, -1);
  }
  viewerId = p->idViewAgent;
  notifyMode = p->iCaptureOption;
  publishToCache = p->bUseContentCache != 0 && cacheSet != nullptr ? 1 : 0;
  if (publishToCache != 0) cacheParams = p->contentCache;
  cycle.StoreFlags(1);
  return 1;
}

int CLWIA_DSHCamera::OnStart(int* error) {
  lw::SLWWindowClassEntry entry{};
  int classError = 0;
  if (core == nullptr || FrontendOf(core).initialised != 1 ||
      FrontendOf(core).RegisterWindowClassKind(lw::kWindowClassCameraNotify, &entry, &classError,
                                               timeout) != 1) {
    return Fail(error, kErrNotStarted, -1);
  }
  reapplyPending = 0;
  return 1;
}

int CLWIA_DSHCamera::OnHalt(uint32_t haltTimeout) {
  const int released = core != nullptr
                           ? FrontendOf(core).ReleaseWindowClass(
                                 lw::WindowClassName(lw::kWindowClassCameraNotify), haltTimeout)
                           : -1;
  // Every reservation the agent still holds goes, also those of a failed activation.
  if (resourceSet != nullptr && resourceSet->lifeState == kLifeStarted &&
      (resourceSet->bOwnerOnlyWrite == 0 || resourceSet->pOwner == this)) {
    SLWDataSetHold hold;
    if (hold.Lock(resourceSet, true, this, haltTimeout) == 1) {
      resourceSet->WriteLocked(this, kChannelDropAgent, this);
      hold.Unlock(true);
    }
  }
  return released == 1 ? 1 : -1;
}

int CLWIA_DSHCamera::OnRelease() {
  SetGraphNotifyWindow(&graph, nullptr);
  camera.Teardown();
  if (graph.state == 1) UnrefGraph(&graph);
  lw::DestroyNotifyWindow(&notifyWindow);
  device.Clear();
  requested.count = 0;
  reserved.count = 0;
  mediaCtrl.Clear();
  command.Reset();
  resources.Reserve(0, false);
  viewerId = targetId = sequence = -1;
  viewer = nullptr;
  targetLink = nullptr;
  publishPending = 0;
  commandMayBeMissed = 0;
  isCard = 0;
  publishToCache = 0;
  reapplyPending = 0;
  initParam.SetDefaults();
  frameClock.Reset();
  cacheEntry.Init();
  cacheParams.SetDefaults();
  return 1;
}

int CLWIA_DSHCamera::OnBeforeDetach(CLWAgent* agent) {
  if (targetLink != nullptr && IsLinkOf(this, targetLink) && targetLink->GetAgent() == agent) {
    ClearTarget(this, targetLink);
  }
  return 1;
}

int CLWIA_DSHCamera::OnLinkedAgentEnded(CLWAgent* agent) {
  if (agent != nullptr && agent == viewer) {
    viewer = nullptr;
    viewerId = -1;
  }
  if (targetLink != nullptr && !IsLinkOf(this, targetLink)) {
    targetLink = nullptr;
    targetId = -1;
  }
  return 1;
}

int32_t CLWIA_DSHCamera::GetIdleInterval() {
  if (LoadLifeState() != kLifeStarted || LoadActivity() != kActivityActive) return 0;
  const uint32_t waitLimit = waitValue;
  const uint32_t frameInterval = camera.State() != 0 ? camera.maxInterval.load() : 0u;
  const double interval = static_cast<double>(std::min(waitLimit, frameInterval)) *
                          std::max(initParam.fImgLatency, 0.01f);
  return static_cast<int32_t>(std::min(interval, static_cast<double>(INT32_MAX)));
}

void CLWIA_DSHCamera::UpdateTickInterval() {
  const int32_t interval = camera.State() != 0 ? GetIdleInterval() : 0;
  idleInterval = interval > 0 ? interval : -1;
}

// --- viewer and target -----------------------------------------------------------------------

int CLWIA_DSHCamera::UnsubscribeViewer() {
  if (viewer == nullptr) return 0;
  CLWAgent* leaving = viewer;
  viewer = nullptr;
  lw::SLWCompletion done;
  if (done.Create(this) != 1) return -1;
  done.timeout = timeout;
  return CLWAgent::PostMessage(leaving, AM_UNSUBSCRIBE, reinterpret_cast<intptr_t>(&done), nullptr,
                               timeout) == 1
             ? 1
             : -1;
}

int CLWIA_DSHCamera::SubscribeViewer(bool wait) {
  if (viewerId < 0) return 0;
  if (viewer != nullptr) {
    if (viewer->entityId == viewerId) return 1;
    if (!wait) return 0;
    if (UnsubscribeViewer() == -1) return -1;
  }
  CLWAgent* found = AgentRegistryOf(core).FindById(viewerId, timeout, nullptr);
  if (found == nullptr) found = DeviceAgentRegistryOf(core).FindById(viewerId, timeout, nullptr);
  if (found == nullptr) return -1;
  CLWAgentCreateParam request;
  request.vSubscribeSets.PushBack(OwnDataSet());
  request.vNotifyParams.PushBack(SLWNotifyParam{kMaskOwnerWrites, 0, 0, 0});
  lw::SLWCompletion done;
  if (done.Create(this) != 1) return -1;
  done.timeout = timeout;
  done.payload = &request;
  if (CLWAgent::PostMessage(found, AM_SUBSCRIBE, reinterpret_cast<intptr_t>(&done), nullptr,
                            timeout) != 1 ||
      done.result != 1) {
    return -1;
  }
  viewer = found;
  return 1;
}

void CLWIA_DSHCamera::DropTarget() {
  if (targetLink == nullptr) return;
  if (IsLinkOf(this, targetLink)) {
    ClearTarget(this, targetLink);
    int error = 0;
    links.RemoveLink(&targetLink, timeout, &error);
  }
  targetLink = nullptr;
}

int CLWIA_DSHCamera::RelinkTarget(int32_t id) {
  if (id < 0) {
    DropTarget();
    targetId = -1;
    return 1;
  }
  if (targetLink != nullptr && id != targetId) DropTarget();
  if (targetLink != nullptr) return 1;
  targetId = -1;
  CLWDataSet* dataSet = nullptr;
  if (DataSetRegistryOf(core).FindById(id, &dataSet, timeout, nullptr) != 1 || dataSet == nullptr) {
    return 0;
  }
  int error = 0;
  targetLink = ConnectTo(this, dataSet, kMaskTarget, kLinkPlain, &error);
  if (targetLink == nullptr) return 0;
  if (targetLink->Start(&error) != 1 || targetLink->Activate() != 1) {
    links.RemoveLink(&targetLink, timeout, &error);
    targetLink = nullptr;
    return 0;
  }
  targetId = id;
  return 1;
}

// --- activation --------------------------------------------------------------------------------

int CLWIA_DSHCamera::ReserveDevice(int* error) {
  SLWDataSetHold hold;
  if (resourceSet == nullptr || resourceSet->lifeState != kLifeStarted ||
      (resourceSet->bOwnerOnlyWrite != 0 && resourceSet->pOwner != this) ||
      hold.Lock(resourceSet, true, this, timeout) != 1) {
    return Fail(error, kErrLock, -1);
  }
  if (resourceSet->ReadLocked(this, kChannelCaptureResources, &resources) != 1 ||
      resources.IsEmpty()) {
    return Fail(error, kErrNoDevice, -1);
  }
  const lw::SLWCaptureDevice& first = requested.data[0];
  SLWCaptureResource entry;
  entry.Init();
  SLWResourceAccess query;
  query.tOperation = kResourceCopy;
  query.iResource = first.iDeviceId;
  query.agent = this;
  query.data = &entry;
  const int queried = resourceSet->ReadLocked(this, kChannelCaptureResource, &query);
  if (queried == -1) return Fail(error, kErrResourceQuery, -1);
  if (queried != 1 || entry.plain.bPresent == 0 || entry.holder.bInUse != 0) {
    return Fail(error, kErrUnavailable, -1);
  }
  // A capture card opens through the card driver, which this system does not have: its answer
  // (39) fails the activation before anything is reserved.
  if (entry.plain.tDevClass == kCardClass) return RefuseCard(entry, error);
  isCard = 0;
  device.info = first.info;
  if (first.bDeviceInfoValid == 0 && entry.device.info.iMode >= kModeCustom) {
    device.info = entry.device.info;
  }
  device.flags = static_cast<int32_t>(first.fCapture);
  if ((first.fCapture & lw::kCaptureClearDeviceName) != 0) {
    std::memset(device.info.extParamSetName, 0, sizeof device.info.extParamSetName);
  }
  if (reserved.PushBack(first) != 1) return Fail(error, kErrCopy, -1);
  const bool all = WriteReserved(kResourceAcquire);
  hold.Unlock(true);
  if (!all) return Fail(error, kErrUnavailable, -1);
  if (FillFromResource(&device, entry) != 1) return Fail(error, kErrCopy, -1);
  return 1;
}

bool CLWIA_DSHCamera::WriteReserved(int32_t operation) {
  for (int32_t i = 0; i < reserved.count; ++i) {
    lw::SLWCaptureDevice& r = reserved.data[i];
    r.info = device.info;
    SLWResourceAccess access;
    access.tOperation = operation;
    access.iResource = r.iDeviceId;
    access.agent = this;
    access.data = &r;
    if (resourceSet->WriteLocked(this, kChannelCaptureResource, &access) != 1) return false;
  }
  return true;
}

int CLWIA_DSHCamera::OpenCamera(int* error) {
  if (camera.State() != 0) camera.Teardown();
  int buildError = 0;
  if (camera.BuildGraph(&device, &buildError, &graph, &initParam, this) != 1) {
    if (device.info.iMode >= kModeFastest) return Fail(error, buildError, -1);
    // A stored format or mode the device refuses: once more at the first mode with the
    // device's own properties.
    device.info.iMode = kModeFirst;
    device.info.dsh.bFilled = 0;
    if (camera.BuildGraph(&device, &buildError, &graph, &initParam, this) != 1) {
      return Fail(error, buildError, -1);
    }
  }
  if ((static_cast<uint32_t>(device.flags) & lw::kCaptureClearDeviceName) == 0) {
    FrontendOf(core).CopyInputDeviceList(&camera.intrinsics, nullptr, timeout);
  }
  return 1;
}

int CLWIA_DSHCamera::RegisterWithCache(bool registering) {
  SLWDataSetHold hold;
  if (cacheSet == nullptr || hold.Lock(cacheSet, true, this, timeout) != 1) return 0;
  bool all = true;
  for (int32_t i = 0; i < reserved.count && all; ++i) {
    const lw::SLWCaptureDevice& r = reserved.data[i];
    cacheEntry.Init();
    cacheEntry.tOp = registering ? lw::kCacheCreateEntry : lw::kCacheDeleteEntry;
    cacheEntry.idSource = entityId;
    cacheEntry.iSource = std::max(r.iInputIndex, 0);
    cacheEntry.idContent = r.iDeviceId;
    cacheEntry.tKind = kCacheSourceKind;
    cacheEntry.iInfo = device.deviceClass;
    cacheEntry.qRing = static_cast<uint32_t>(cacheParams.qFramesMin);
    cacheEntry.qCandidates = static_cast<uint32_t>(cacheParams.qContentCandidates);
    cacheEntry.fLateFactor = cacheParams.fDelayTimeGet;
    cacheEntry.fSyncFactor = cacheParams.fMaxFrameDifference;
    const bool done = cacheSet->WriteCacheChannel(this, &cacheEntry) == 1 && cacheEntry.err == 0;
    // Unregistering a source the cache does not know is no failure.
    all = done || (!registering && cacheEntry.err == kErrCacheUnknownSource);
  }
  hold.Unlock(true);
  return all ? 1 : -1;
}

int CLWIA_DSHCamera::OnActivate(int* error) {
  if (requested.IsEmpty()) return Fail(error, kErrNoDevice, -1);
  if (targetLink != nullptr) return Fail(error, kErrAlreadyActive, -1);
  if (viewerId >= 0 && viewer == nullptr && SubscribeViewer(false) != 1) {
    return Fail(error, kErrViewerSubscribe, -1);
  }
  if (targetId >= 0) {
    CLWDataSet* target = nullptr;
    if (DataSetRegistryOf(core).FindById(targetId, &target, timeout, error) != 1 ||
        target == nullptr) {
      return -1;
    }
    targetLink = ConnectTo(this, target, kMaskTarget, kLinkPlain, error);
    if (targetLink == nullptr || targetLink->Start(error) != 1) return -1;
  }
  if (SLWLinkHold own = HoldForWrite(ownLink)) {
    ownLink->Write(kChannelCameraWordB, &targetId);
    ownLink->DiscardNotify();
  }
  FrontendOf(core).GetFrameClockParam(&frameClock, nullptr, timeout);
  FrontendOf(core).GetExtDSHInputDevInitParam(&initParam, nullptr, timeout);
  if (ReserveDevice(error) != 1) return -1;
  if (CreateGraph(&graph, nullptr) != 1) return -1;
  // Events are routed before the graph is built, so that a device lost at once is heard of.
  if (lw::CreateNotifyWindow(&notifyWindow, instance, lw::kWindowClassCameraNotify, this, 0) == 1) {
    SetGraphNotifyWindow(&graph, notifyWindow.hWnd);
  }
  if (OpenCamera(error) != 1) return -1;
  camera.FillMediaCtrl(&mediaCtrl);
  if (SLWLinkHold target = HoldForWrite(targetLink)) {
    targetLink->Write(kChannelMediaCtrlRecord, &mediaCtrl);
  }
  if (publishToCache != 0 && RegisterWithCache(true) == -1) return Fail(error, kErrUnavailable, -1);
  UpdateTickInterval();
  return Fail(error, 0, 1);
}

int CLWIA_DSHCamera::ReleaseReservations(int* error) {
  if (reserved.IsEmpty()) return 1;
  SLWDataSetHold hold;
  if (resourceSet == nullptr || hold.Lock(resourceSet, true, this, timeout) != 1) {
    reserved.count = 0;
    return Fail(error, kErrLock, -1);
  }
  const bool all = WriteReserved(kResourceRelease);
  hold.Unlock(true);
  return all ? 1 : Fail(error, kErrUndo, -1);
}

int CLWIA_DSHCamera::OnDeactivate(int* error) {
  int result = 1;
  if (UnsubscribeViewer() == -1) result = Fail(error, kErrViewerUnsubscribe, -1);
  DropTarget();
  SetGraphNotifyWindow(&graph, nullptr);
  // The camera's last state survives in the description, so that the next activation reopens
  // the same mode and properties.
  if (camera.State() != 0) camera.ReadDeviceInfo(&device.info);
  camera.Teardown();
  if (graph.state == 1) UnrefGraph(&graph);
  lw::DestroyNotifyWindow(&notifyWindow);
  isCard = 0;
  if (ReleaseReservations(error) != 1) result = -1;
  if (publishToCache != 0) {
    const int unregistered = RegisterWithCache(false);
    if (unregistered != 1) result = Fail(error, unregistered == 0 ? kErrLock : kErrUndo, -1);
    publishToCache = 0;
  }
  reserved.count = 0;
  idleInterval = -1;
  return result;
}

int RegisterDSHCameraAgent(int* error) {
  lw::SetWindowClassProcedure(lw::kWindowClassCameraNotify, &DSHCameraWndProc);
  SLWAgentClass registered{};
  if (FindAgentClass("CLWIA_DSHCamera", &registered) && registered.construct == &MakeCamera) {
    if (error != nullptr) *error = 0;
    return 1;
  }
  return RegisterAgentConstructor("CLWIA_DSHCamera", &MakeCamera, nullptr, error);
}

int CLWIA_DSHCamera::RefuseCard(const SLWCaptureResource& entry, int* error) {
  lw::SLWVRGBCapture card;
  lw::SLWCameraDeviceDesc desc;
  FillFromResource(&desc, entry);
  const lw::SLWFrameClockParam clock{};
  int err = 0;
  if (lw::OpenCard(&card, &requested, &desc, this, &clock, lw::GlobalVRGBapiOptions.bConvertPacked,
                   lw::GlobalVRGBapiOptions.bRGBtoRGBA, timeout, timeout, &err) == 1) {
    // The frames of a card are not taken here: an open card is closed again.
    lw::CloseCard(&card, timeout);
    err = kErrNoCardDriver;
  }
  return Fail(error, err != 0 ? err : kErrNoCardDriver, -1);
}

}  // namespace LWRunTimeEnvironement
