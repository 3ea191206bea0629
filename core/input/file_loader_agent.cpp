#include "core/input/file_loader_agent.h"

#include <cstring>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/runtime_services.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/input/dsh_video_player.h"
#include "core/input/image_sequence_player.h"
#include "core/input/own_data_set.h"
#include "core/input/vlc_video_player.h"
#include "core/runtime/base/window_classes.h"
#include "core/runtime/records/runtime_option_values.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kMaskOwnerWrites = 8;
constexpr LWDataSetChannel kChannelMediaCtrlRecord = 37;
constexpr LWDataSetChannel kChannelMediaCommand = 39;
constexpr int32_t kDefaultWidth = 800;
constexpr int32_t kDefaultHeight = 600;
constexpr int32_t kFormatBgra32 = 1;
constexpr int32_t kMsgTick = 48;
constexpr int32_t kMsgDataSetChanged = 53;
constexpr const char* kVideoWindowClass = "LWDSHVIDWD";

int Fail(int* error, int number, int result) {
  if (error != nullptr) *error = number;
  return result;
}

CLWAgent* MakeFileLoader() {
  return new (std::nothrow) CLWIA_FileLoader();
}

// Links agent to the data set with that entity id; the new link.
CLWInterOb* LinkById(CLWAgent* agent, int32_t id, int* error) {
  CLWDataSet* dataSet = nullptr;
  int lookupError = 0;
  if (DataSetRegistryOf(agent->core).FindById(id, &dataSet, agent->timeout, &lookupError) != 1 ||
      dataSet == nullptr) {
    Fail(error, lookupError != 0 ? lookupError : 5, -1);
    return nullptr;
  }
  SLWNotifyParam notify;
  notify.fMask = kMaskOwnerWrites;
  if (agent->links.Connect(error, dataSet, &notify, kLinkPlain) != 1) return nullptr;
  return agent->links.links.tail;
}

bool OwnsLinkedSet(const CLWInterOb* link, const CLWAgent* agent) {
  return link != nullptr && link->pDataSet != nullptr && link->pDataSet->pOwner == agent;
}

bool IsOwnLink(const CLWAgent* agent, const CLWInterOb* link) {
  for (const CLWInterOb* l = agent->links.links.head; l != nullptr;
       l = static_cast<const CLWInterOb*>(l->next)) {
    if (l == link) return true;
  }
  return false;
}

}  // namespace

CLWIA_FileLoader::CLWIA_FileLoader() {
  type = kFileLoaderType;
  role = kRoleInterfaceAgent;
  cacheRequest.Init();
}

CLWIA_FileLoader::~CLWIA_FileLoader() {
  CLWIA_FileLoader::OnRelease();
}

int CLWIA_FileLoader::SelectPlayer(CLWOSS_ImgStreamRenderer_Super** slot, int32_t playerType) {
  if (slot == nullptr || playerType > kPlayerImageSequence) return 0;
  if (*slot != nullptr && (*slot)->tPlayer == playerType) return 1;
  if (*slot != nullptr) {
    (*slot)->Close();
    delete *slot;
    *slot = nullptr;
  }
  if (playerType == kPlayerDirectShow) *slot = new (std::nothrow) CLWOSS_DSH_Video();
  if (playerType == kPlayerVlc) *slot = new (std::nothrow) CLWOSS_VLC_Video();
  if (playerType == kPlayerImageSequence) *slot = new (std::nothrow) CLWOSS_ImgSequenceRenderer();
  return *slot != nullptr ? 1 : 0;
}

CLWDataSet* CLWIA_FileLoader::Target() const {
  if (loader.bUseContentCache != 0 && loader.pContentCache != nullptr) return loader.pContentCache;
  return loader.pOwnLink != nullptr ? loader.pOwnLink->pDataSet : nullptr;
}

void CLWIA_FileLoader::DeletePlayer() {
  if (player == nullptr) return;
  player->Close();
  delete player;
  player = nullptr;
}

// --- creation and life cycle -----------------------------------------------------------------

int CLWIA_FileLoader::OnCreate(CLWParam* base) {
  auto* p = base != nullptr && base->paramType == CLWIAP_FileLoader::kType
                ? static_cast<CLWIAP_FileLoader*>(base)
                : nullptr;
  if (p == nullptr) {
    if (base != nullptr) base->error = 3;
    return -1;
  }
  if (p->idContentSet < 0) {
    p->error = 5;
    return -1;
  }
  loader.pOwnLink = CreateOwnDataSet(this, new (std::nothrow) CLWDS_FileLoader(), &p->error);
  if (loader.pOwnLink == nullptr) return -1;
  loader.idContentSet = p->idContentSet;
  loader.pControlLink = LinkById(this, p->idContentSet, &p->error);
  if (loader.pControlLink == nullptr) return -1;
  if (p->idNotifySet >= 0) {
    loader.pMediaControlLink = LinkById(this, p->idNotifySet, &p->error);
    if (loader.pMediaControlLink == nullptr) return -1;
  }
  lwos::HINSTANCE instance = nullptr;
  int instanceError = 0;
  if (FrontendOf(core).GetInstanceHandle(&instance, &instanceError, timeout) != 1 ||
      instance == nullptr) {
    p->error = 6;
    return -1;
  }
  hInstance = instance;
  CLWDataSet* cache = nullptr;
  int lookupError = 0;
  DataSetRegistryOf(core).FindByName(kDataSetNameContentCache, &cache, timeout, &lookupError);
  loader.bUseContentCache = p->bUseContentCache != 0 && cache != nullptr ? 1 : 0;
  loader.pContentCache = loader.bUseContentCache != 0 ? cache : nullptr;
  if (loader.bUseContentCache != 0) loader.contentCache = p->contentCache;
  ResetStep();
  defaultIdleInterval = idleInterval;
  // The loader runs in cycles: a tick (48) opens one and steps the playlist.
  cycle.StoreFlags(1);
  return 1;
}

int CLWIA_FileLoader::OnStart(int* error) {
  lw::SLWWindowClassEntry entry{};
  int classError = 0;
  if (FrontendOf(core).RegisterWindowClassKind(lw::kWindowClassVideo, &entry, &classError,
                                               timeout) != 1 &&
      classError == 12) {
    return Fail(error, 12, -1);
  }
  return 1;
}

int CLWIA_FileLoader::CreateImages(int* error) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "", kDefaultWidth, kDefaultHeight, kFormatBgra32, 1, 0, 0, 0) !=
      1) {
    return Fail(error, 40, -1);
  }
  for (lw::SLWImage* image : {&defaultImage, &idleImage}) {
    if (lw::SLWImage::Create(image, &desc, 1) != 1) return Fail(error, 40, -1);
  }
  return 1;
}

int CLWIA_FileLoader::RegisterWithCache() {
  CLWDataSet* cache = loader.pContentCache;
  if (cache == nullptr) return 0;
  SLWDataSetHold hold;
  bool registered = false;
  if (hold.Lock(cache, true, this, timeout) == 1) {
    cacheRequest.Init();
    cacheRequest.tOp = lw::kCacheCreateEntry;
    cacheRequest.idSource = entityId;
    cacheRequest.iSource = 0;
    cacheRequest.idContent = lw::kContentIdFilePlayback;
    cacheRequest.tKind = 1;
    cacheRequest.iInfo = 0;
    cacheRequest.qRing = static_cast<uint32_t>(loader.contentCache.qFramesMin);
    cacheRequest.qCandidates = static_cast<uint32_t>(loader.contentCache.qContentCandidates);
    cacheRequest.fLateFactor = loader.contentCache.fDelayTimeGet;
    cacheRequest.fSyncFactor = loader.contentCache.fMaxFrameDifference;
    registered = cache->WriteCacheChannel(this, &cacheRequest) == 1 && cacheRequest.err == 0;
    hold.Unlock(registered);
  }
  if (!registered) {
    // Frames then go to the own data set.
    loader.bUseContentCache = 0;
    loader.pContentCache = nullptr;
  }
  return registered ? 1 : 0;
}

void CLWIA_FileLoader::UnregisterFromCache() {
  CLWDataSet* cache = loader.pContentCache;
  if (cache == nullptr || loader.bUseContentCache == 0) return;
  SLWDataSetHold hold;
  if (hold.Lock(cache, true, this, timeout) != 1) return;
  cacheRequest.tOp = lw::kCacheDeleteEntry;
  cacheRequest.idSource = entityId;
  cacheRequest.iSource = 0;
  cache->WriteCacheChannel(this, &cacheRequest);
  hold.Unlock(true);
}

int CLWIA_FileLoader::OnActivate(int* error) {
  if (LoadStep() == 0) {
    if (CreateImages(error) != 1) return -1;
    if (LockLinkForRead(loader.pControlLink) != 1) return Fail(error, 19, -1);
    int readError = 0;
    if (ReadPlaylistControl(true, &readError) == 1) {
      int postError = 0;
      CLWAgent::PostMessage(this, kMsgTick, 0, &postError, timeout);
    }
  }
  if (loader.bUseContentCache != 0) RegisterWithCache();
  playlistNumber = -1;
  if (parent != nullptr &&
      AgentRegistryOf(core).GetTypeOrdinal(&playlistNumber, parent, timeout) != 1) {
    playlistNumber = -1;
  }
  char address[lw::kHostAddressSize];
  bNotify = lw::GlobalRuntimeOptions.bUseNbi != 0 && core != nullptr &&
            core->networkServices.GetOwnHostAddress(address, timeout) == 1;
  return 1;
}

int CLWIA_FileLoader::OnDeactivate(int*) {
  if (player != nullptr) {
    WritePlaylistState(true);
    DeletePlayer();
  }
  writeBack = SLWPlaylistWriteBack{};
  UnregisterFromCache();
  idleInterval = defaultIdleInterval;
  return 1;
}

void CLWIA_FileLoader::ForgetState() {
  playlist.Clear();
  bRunning = false;
  lw::SLWImage::Reset(&defaultImage);
  lw::SLWImage::Reset(&idleImage);
  lw::SLWImage::Reset(&loadedImage);
  idleInterval = defaultIdleInterval;
  loader.Init();
  writeBack = SLWPlaylistWriteBack{};
  bMediaCtrlWritePending = false;
  playlistNumber = -1;
}

int CLWIA_FileLoader::OnHalt(uint32_t) {
  DeletePlayer();
  const int released =
      core != nullptr ? FrontendOf(core).ReleaseWindowClass(kVideoWindowClass, timeout) : -1;
  ForgetState();
  return released == 1 ? 1 : -1;
}

int CLWIA_FileLoader::OnRelease() {
  DeletePlayer();
  ForgetState();
  return 1;
}

int CLWIA_FileLoader::OnBeforeDetach(CLWAgent* agent) {
  if (player != nullptr && OwnsLinkedSet(loader.pControlLink, agent)) {
    WritePlaylistState(true);
    writeBack = SLWPlaylistWriteBack{};
    DeletePlayer();
  }
  if (OwnsLinkedSet(loader.pMediaControlLink, agent) &&
      LockLinkForWrite(loader.pMediaControlLink) == 1) {
    loader.pMediaControlLink->Write(kChannelMediaCtrlRecord, nullptr);
    loader.pMediaControlLink->Write(kChannelMediaCommand, nullptr);
    loader.pMediaControlLink->Unlock();
  }
  return 1;
}

int CLWIA_FileLoader::OnLinkedAgentEnded(CLWAgent*) {
  if (loader.pControlLink != nullptr && !IsOwnLink(this, loader.pControlLink)) {
    loader.pControlLink = nullptr;
  }
  if (loader.pMediaControlLink != nullptr && !IsOwnLink(this, loader.pMediaControlLink)) {
    loader.pMediaControlLink = nullptr;
  }
  return 1;
}

// --- publication of still images ---------------------------------------------------------------

int CLWIA_FileLoader::PublishToCache(const lw::SLWImage* image, const void* pixels, int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(loader.pContentCache, false, this, timeout) != 1) return Fail(error, 18, 0);
  int64_t now = 0;
  stopwatch.Read(&now);
  cacheRequest.tOp = lw::kCacheWriteImage;
  cacheRequest.idSource = entityId;
  cacheRequest.iSource = 0;
  cacheRequest.tTransfer = lw::kTransferCopy;
  cacheRequest.pDesc = const_cast<lw::SLWImageDesc*>(&image->desc);
  cacheRequest.pImage = const_cast<void*>(pixels);
  cacheRequest.tmStamp = static_cast<uint64_t>(now);
  cacheRequest.tmTick = lastTick;
  cacheRequest.tmDuration = static_cast<uint64_t>(decodeTime);
  if (loader.pContentCache->WriteCacheChannel(this, &cacheRequest) != 1 || cacheRequest.err != 0) {
    hold.Unlock(false);
    return Fail(error, 74, 0);
  }
  hold.Unlock(true);
  lastTick = cacheRequest.tmTick;
  return 1;
}

int CLWIA_FileLoader::PublishToOwn(const lw::SLWImage* image, const void* pixels, int* error) {
  CLWInterOb* link = loader.pOwnLink;
  if (LockLinkForWrite(link) != 1) return Fail(error, 19, 0);
  auto fail = [&](int number) {
    link->DiscardNotify();
    link->Unlock();
    return Fail(error, number, 0);
  };
  lw::SLWImage* target = nullptr;
  if (link->Read(kChannelImageAddress, &target) != 1 || target == nullptr) return fail(81);
  const lw::SLWImageDesc& d = image->desc;
  if (target->desc.Width != d.Width || target->desc.Height != d.Height ||
      target->desc.tImage != d.tImage || target->desc.tOrientate != 0 ||
      lw::SLWImage::GetPlane(target, 0) == nullptr) {
    lw::SLWImageDesc desc = d;
    desc.tOrientate = 0;
    desc.tDesired = 1;
    if (lw::SLWImage::Create(target, &desc, 0) != 1) return fail(40);
  }
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(target, 0);
  if (plane == nullptr || plane->data == nullptr) return fail(40);
  if (pixels != nullptr) {
    std::memcpy(plane->data, pixels,
                std::min<size_t>(plane->size, static_cast<size_t>(d.BytPerBm)));
  } else {
    std::memset(plane->data, 0, plane->size);
  }
  lastTick = lw::StampImageBuffer(lastTick, plane);
  link->Unlock();
  return 1;
}

int CLWIA_FileLoader::ShowImage(const lw::SLWImage* image, const void* pixels, int* error) {
  stopwatch.Start();
  if (image == nullptr) return Fail(error, 5, 0);
  if (pixels == nullptr) {
    image = &defaultImage;
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, 0);
    if (plane == nullptr || plane->data == nullptr) return Fail(error, 5, 0);
    pixels = plane->data;
  }
  const lw::SLWImageBuffer* source = lw::SLWImage::GetPlane(image, 0);
  if (source == nullptr || source->size < static_cast<uint32_t>(image->desc.BytPerBm)) {
    return Fail(error, 40, 0);
  }
  const int shown = loader.bUseContentCache != 0 && loader.pContentCache != nullptr
                        ? PublishToCache(image, pixels, error)
                        : PublishToOwn(image, pixels, error);
  if (shown != 1) return 0;
  int64_t now = 0;
  stopwatch.Read(&now);
  decodeTime = now - stopwatch.startTime;
  return Fail(error, 0, 1);
}

// --- the playlist and media-control data sets ---------------------------------------------------

int ApplyPlaylistControl(SLWPlaylistItemList* state, int32_t* changed,
                         const lw::SLWPlaylistContext* block, int32_t force, bool* running) {
  const int synced = SLWPlaylistItemList::SyncFromContext(state, changed, block, force);
  if (synced < 0) return -1;
  if (state->bSelectChanged != 0) {
    state->bSelectChanged = 0;
    if (running != nullptr) *running = true;
  }
  return synced;
}

void CLWIA_FileLoader::TakeOptions(const lw::SLWPlaylistState& state) {
  // A loader that starts on a playlist the front end already set running plays it, as one
  // that was there when the option was set does; the option's later change is then no news.
  playlist.state.fExtAttrib = state.fExtAttrib;
  if ((state.fExtAttrib & kPlaylistOptionRun) != 0) bRunning = true;
}

int CLWIA_FileLoader::ReadPlaylistControl(bool force, int* error) {
  CLWInterOb* link = loader.pControlLink;
  if (link == nullptr) return Fail(error, 5, 0);
  lw::SLWPlaylistContext* context = nullptr;
  int result = 1;
  if (link->Read(kChannelPlaylistAddress, &context) != 1 || context == nullptr) {
    result = Fail(error, 5, 0);
  } else {
    int32_t changed = 0;
    const bool rebuilt = force || context->state.tKind == kPlaylistText;
    lastPlaylistDocument = context->docPlaylist.get();
    if (ApplyPlaylistControl(&playlist, &changed, context, force ? 1 : 0, &bRunning) < 0) {
      result = Fail(error, 75, 0);
    } else if (force) {
      TakeOptions(context->state);
    }
    if (result == 1 && rebuilt && changed == 0) {
      // A playlist without a usable item replaced the old one: step, so that the default image
      // replaces what the old playlist showed.
      playlist.state.fChanged |= 1;
      changed = 1;
    }
    if (result == 1 && changed > 0) {
      if (playlist.state.fChanged != 0) writeBack = SLWPlaylistWriteBack{};
      int postError = 0;
      CLWAgent::PostMessage(this, kMsgTick, 0, &postError, timeout);
    }
  }
  link->Unlock();
  return result;
}

int CLWIA_FileLoader::WritePlaylistState(bool forWrite) {
  CLWInterOb* link = loader.pControlLink;
  if (link == nullptr || writeBack.fMask == 0) return 0;
  const int locked = forWrite ? LockLinkForWrite(link) : link->Lock(3, 0);
  if (locked != 1) {
    if (!forWrite && locked == 0) {
      bPlaylistMayBeMissed = true;
      int postError = 0;
      CLWAgent::PostMessage(this, kMsgRetryPlaylistState, 0, &postError, timeout);
    }
    return 0;
  }
  lw::SLWPlaylistContext* context = nullptr;
  if (link->Read(kChannelPlaylistAddress, &context) == 1 && context != nullptr) {
    const bool replaced =
        bPlaylistMayBeMissed && context->docPlaylist.get() != lastPlaylistDocument;
    bPlaylistMayBeMissed = false;
    if (replaced) {
      // A new playlist arrived while the loader's lock attempt kept the link busy: apply it
      // instead of writing over its state.
      link->DiscardNotify();
      int error = 0;
      return ReadPlaylistControl(false, &error);
    }
    lw::SLWPlaylistState& s = context->state;
    if ((writeBack.fMask & 1) != 0) s.SelectID = writeBack.SelectID;
    if ((writeBack.fMask & 2) != 0) s.fExtAttrib = writeBack.fExtAttrib;
    if ((writeBack.fMask & 4) != 0) {
      s.tmPerImgDefault = writeBack.tmPerImgDefault;
      s.bInfiniteTmPerImgDefault = writeBack.bInfiniteTmPerImgDefault;
    }
    if ((writeBack.fMask & 8) != 0) s.globalAudioLevel = writeBack.globalAudioLevel;
    s.fChanged = writeBack.fMask;
    s.tKind = kPlaylistStateUpdate;
    writeBack = SLWPlaylistWriteBack{};
  } else {
    link->DiscardNotify();
  }
  link->Unlock();
  return 1;
}

int CLWIA_FileLoader::WriteMediaCtrl() {
  CLWInterOb* link = loader.pMediaControlLink;
  if (bMediaCtrlWritePending || link == nullptr) return 0;
  const bool busy = link->IsLocked();
  if (!busy && link->Lock(3, 0) == 1) {
    link->Write(kChannelMediaCtrlRecord, &MediaCtrl());
    lw::SLWCameraCtrlParam command;
    const bool missed = bCommandMayBeMissed && link->Read(kChannelMediaCommand, &command) == 1 &&
                        std::memcmp(&command, &Command(), sizeof command) != 0;
    bCommandMayBeMissed = false;
    link->Unlock();
    if (missed) {
      Command() = command;
      int error = 0;
      ExecuteMediaCommand(command, &error);
    }
    return 1;
  }
  if (!busy) bCommandMayBeMissed = true;
  bMediaCtrlWritePending = true;
  int postError = 0;
  CLWAgent::PostMessage(this, kMsgRetryMediaCtrl, 0, &postError, timeout);
  return 0;
}

int CLWIA_FileLoader::ReadMediaCtrlCommand(int* error) {
  CLWInterOb* link = loader.pMediaControlLink;
  if (link == nullptr) return Fail(error, 5, 0);
  lw::SLWCameraCtrlParam command;
  const bool read = link->Read(kChannelMediaCommand, &command) == 1;
  link->Unlock();
  if (!read) return Fail(error, 5, 0);
  Command() = command;
  ExecuteMediaCommand(command, error);
  return 1;
}

// --- messages ------------------------------------------------------------------------------------

int CLWIA_FileLoader::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                    intptr_t parameter) {
  int handled = 1;
  if (newCycle != 0 || code == kMsgTick) {
    handled = Step(-1, error);
  } else if (code == kMsgEndOfItem) {
    handled = EndOfItem(parameter, error);
  } else if (code == kMsgDataSetChanged) {
    auto* link = reinterpret_cast<CLWInterOb*>(parameter);
    if (link != nullptr && IsOwnLink(this, link) && link->IsLocked() && !link->IsTrigger()) {
      if (link == loader.pControlLink) {
        ReadPlaylistControl(false, error);
      } else if (link == loader.pMediaControlLink) {
        ReadMediaCtrlCommand(error);
      } else {
        link->Unlock();
      }
    }
  } else if (code == kMsgRetryMediaCtrl) {
    if (bMediaCtrlWritePending) {
      bMediaCtrlWritePending = false;
      WriteMediaCtrl();
    }
  } else if (code == kMsgRetryPlaylistState) {
    WritePlaylistState(false);
  } else if (code == kMsgFrameRefresh) {
    if (MediaCtrl().header.itemId >= 0 && PlayerPlays(MediaCtrl().header.itemId)) {
      loader.mediaCtrl[1].CopyFrom(MediaCtrl());
      RefreshMediaCtrl(player, &MediaCtrl());
      WriteMediaCtrl();
    }
  }
  if (result != nullptr) *result = handled;
  if (handled == 0) {
    ResetStep();
    AgentRegistryOf(core).ReportStep(0, entityId, timeout);
  }
  return 1;
}

int RegisterFileLoaderAgent(int* error) {
  SLWAgentClass registered{};
  if (FindAgentClass("CLWIA_FileLoader", &registered) && registered.construct == &MakeFileLoader) {
    if (error != nullptr) *error = 0;
    return 1;
  }
  return RegisterAgentConstructor("CLWIA_FileLoader", &MakeFileLoader, nullptr, error);
}

}  // namespace LWRunTimeEnvironement
