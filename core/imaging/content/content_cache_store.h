#pragma once
// The content cache as the store of the "CURRENT_CONTENTCACHE" data set: the data set hands every
// channel-154 request and its calling agent to the cache, and the purge of an ending agent.
#include <memory>

#include "core/agents/data_sets/content_data_sets.h"
#include "core/imaging/content/content_cache.h"

namespace lw {

class SLWContentCacheStore : public LWRunTimeEnvironement::LWContentCacheStore {
 public:
  SLWContentCache cache;

  int Execute(SLWCaptureFormatParam* request, LWRunTimeEnvironement::CLWAgent* requester) override;
  void RemoveAgentContent(LWRunTimeEnvironement::CLWAgent* agent) override;
};

std::unique_ptr<LWRunTimeEnvironement::LWContentCacheStore> MakeContentCacheStore();

// Installs the cache as the store of every content-cache data set made from now on; 1.
int RegisterContentCacheStore();

}  // namespace lw
