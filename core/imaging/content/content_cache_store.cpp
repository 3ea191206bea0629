/*
 * Passes each request and each purge straight to the member cache and, once registered, supplies
 * the factory from which data sets obtain their store.
 */
#include "core/imaging/content/content_cache_store.h"

#include <new>

namespace lw {

int SLWContentCacheStore::Execute(SLWCaptureFormatParam* request,
                                  LWRunTimeEnvironement::CLWAgent* requester) {
  return SLWContentCache::HandleRequest(&cache, request, requester);
}

void SLWContentCacheStore::RemoveAgentContent(LWRunTimeEnvironement::CLWAgent* agent) {
  cache.PurgeAgent(agent);
}

std::unique_ptr<LWRunTimeEnvironement::LWContentCacheStore> MakeContentCacheStore() {
  // With nothrow, a failed allocation yields an empty pointer instead of an exception.
  return std::unique_ptr<LWRunTimeEnvironement::LWContentCacheStore>(new (std::nothrow)
                                                                         SLWContentCacheStore);
}

int RegisterContentCacheStore() {
  LWRunTimeEnvironement::SetContentCacheStoreFactory(&MakeContentCacheStore);
  return 1;
}

}  // namespace lw
