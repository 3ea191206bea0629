/*
 * Answers channel reads and writes for three data sets: media control, the content cache and the
 * script host. ReadChannel and WriteChannel switch on the channel number and give -1 for one they
 * don't serve. Media control takes writes without looking at the writer, the script host takes
 * them from its owner alone, and the content cache passes requests on to a store that a
 * process-wide factory makes at construction. The factory therefore has to be installed before the
 * cache data set is built.
 */
#include "core/agents/data_sets/content_data_sets.h"

#include <atomic>
#include <cstring>
#include <new>

#include "core/agents/data_sets/channel_copies.h"
#include "core/agents/data_sets/status_word.h"

namespace LWRunTimeEnvironement {

namespace {

// Shared by the whole process and read once per constructed cache data set, so a later change
// leaves existing stores as they are.
std::atomic<ContentCacheStoreFactory> gStoreFactory{nullptr};

}  // namespace

// ---- %s_IMGCTRL

int CLWDS_ImgMediaCtrl::OnHalt(uint32_t) {
  mediaCtrl.Clear();
  cameraCtrl.Reset();
  return 1;
}

int CLWDS_ImgMediaCtrl::OnRelease() {
  mediaCtrl.Clear();
  cameraCtrl.Reset();
  return 1;
}

int CLWDS_ImgMediaCtrl::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  switch (channel) {
    case kChannelImgMediaCtrl:
      if (destination == nullptr) return -1;
      try {
        // The destination must already be a constructed record, not raw bytes, because CopyFrom is
        // called on it. A refused copy and exhausted memory look the same to the reader: -1.
        return static_cast<lw::SLWImgMediaCtrl*>(destination)->CopyFrom(mediaCtrl) == 1 ? 1 : -1;
      } catch (const std::bad_alloc&) {
        return -1;
      }
    case kChannelImgMediaCtrlAddress:
      // The reader gets the live record, not a copy: later writes show through the pointer, which
      // must not outlive the data set.
      return HandOutAddress(&mediaCtrl, destination);
    case kChannelCameraCtrl:
      return CopyOut(cameraCtrl, destination);
    default:
      return -1;
  }
}

int CLWDS_ImgMediaCtrl::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) {
  switch (channel) {
    case kChannelImgMediaCtrl:
      if (source == nullptr) {
        mediaCtrl.Clear();
        return 1;
      }
      try {
        return mediaCtrl.Assign(static_cast<const lw::SLWImgMediaCtrl*>(source)) != 0 ? 1 : -1;
      } catch (const std::bad_alloc&) {
        // After an exception the previous record is not restored; it is released and the writer
        // gets -1.
        mediaCtrl.Release();
        return -1;
      }
    case kChannelCameraCtrl:
      if (source == nullptr) {
        cameraCtrl.Reset();
      } else {
        std::memcpy(&cameraCtrl, source, sizeof(cameraCtrl));
      }
      return 1;
    default:
      return -1;
  }
}

// ---- CURRENT_CONTENTCACHE

void SetContentCacheStoreFactory(ContentCacheStoreFactory factory) {
  gStoreFactory.store(factory);
}

CLWDS_ContentCache::CLWDS_ContentCache() {
  type = kDataSetTypeContentCache;
  // The pointer is loaded once into a local, so the null test and the call use the same factory
  // even if another thread replaces it in between.
  if (ContentCacheStoreFactory factory = gStoreFactory.load()) store = factory();
}

int CLWDS_ContentCache::OnHalt(uint32_t) {
  fStatus = 0;
  return 1;
}

int CLWDS_ContentCache::OnRelease() {
  fStatus = 0;
  return 1;
}

int CLWDS_ContentCache::RunRequest(lw::SLWContentCacheRequest* request, CLWAgent* requester) {
  // This test comes first because the no-store answer is written into the request itself.
  if (request == nullptr) return -1;
  if (store == nullptr) {
    request->err = kErrContentCacheNoStore;
    return 0;
  }
  return store->Execute(request, requester);
}

int CLWDS_ContentCache::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) {
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelContentCacheEntry:
      return RunRequest(static_cast<lw::SLWContentCacheRequest*>(destination), reader);
    default:
      return -1;
  }
}

int CLWDS_ContentCache::WriteChannel(LWDataSetChannel channel, const void* source,
                                     CLWAgent* writer) {
  switch (channel) {
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelDropAgent:
      // The owner is told 1 even without a store or an agent, since there is then nothing to
      // remove.
      if (writer != pOwner) return 0;
      if (store != nullptr && source != nullptr) {
        store->RemoveAgentContent(const_cast<CLWAgent*>(static_cast<const CLWAgent*>(source)));
      }
      return 1;
    case kChannelContentCacheEntry:
      // The store answers in the writer's request (its error number).
      return RunRequest(const_cast<lw::SLWContentCacheRequest*>(
                            static_cast<const lw::SLWContentCacheRequest*>(source)),
                        writer);
    default:
      return -1;
  }
}

// ---- script host

int CLWDS_ScriptHostBase::OnRelease() {
  progress.Reset();
  command = lw::SLWSWS_ScriptCommand{};
  return 1;
}

int CLWDS_ScriptHostBase::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  switch (channel) {
    case kChannelScriptProgress:
      return CopyOut(progress, destination);
    case kChannelScriptProgressAddress:
      return HandOutAddress(&progress, destination);
    case kChannelScriptCommand:
      return CopyOut(command, destination);
    case kChannelScriptCommandAddress:
      return HandOutAddress(&command, destination);
    default:
      return -1;
  }
}

int CLWDS_ScriptHostBase::WriteChannel(LWDataSetChannel channel, const void* source,
                                       CLWAgent* writer) {
  const lw::SLWSWS_ScriptProgress* state = nullptr;
  const lw::SLWSWS_ScriptCommand* block = nullptr;
  switch (channel) {
    case kChannelScriptProgress:
      state = static_cast<const lw::SLWSWS_ScriptProgress*>(source);
      break;
    // Here source points to a variable that holds the record's address, so the pointer itself is
    // copied out. A null source leaves state null, which leads to the reset below.
    case kChannelScriptProgressAddress:
      if (source != nullptr) {
        std::memcpy(&state, source, sizeof(state));
      }
      break;
    case kChannelScriptCommand:
      block = static_cast<const lw::SLWSWS_ScriptCommand*>(source);
      break;
    case kChannelScriptCommandAddress:
      if (source != nullptr) std::memcpy(&block, source, sizeof(block));
      break;
    default:
      return -1;
  }
  if (writer != pOwner) return 0;
  if (channel == kChannelScriptProgress || channel == kChannelScriptProgressAddress) {
    // A writer may pass back the address it read from channel 201. The copy is then skipped, as
    // memcpy must not work on overlapping memory, and only the link is cleared.
    if (state == nullptr) {
      progress.Reset();
    } else if (state != &progress) {
      std::memcpy(&progress, state, sizeof(progress));
    }
    // The stored state never hands out the writer's link.
    progress.pLink = nullptr;
  } else if (block == nullptr) {
    command = lw::SLWSWS_ScriptCommand{};
  } else if (block != &command) {
    std::memcpy(&command, block, sizeof(command));
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
