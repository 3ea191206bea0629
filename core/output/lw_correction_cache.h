#pragma once
// The content cache as a correction agent's source (both correction agents): the registration
// of the agent's content entries as a wait (the cache then sends message 72 per new frame), its
// removal, and the request that renders the entries' frame due at a time.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/agents/data_set.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/records/presenter_data_sets.h"

namespace LWRunTimeEnvironement {

// The entries (an entry's id and its first word name a source) into sources, registered with the
// cache under its exclusive hold. 1; -1 without entries or when the cache refuses.
int RegisterWithContentCache(CLWAgent* agent, CLWDataSet* cache, const PresenterItemArray& entries,
                             lw::SLWContentSourceArray* sources);
void UnregisterFromContentCache(CLWAgent* agent, CLWDataSet* cache);
// The read of the sources' frame due at stamp (the producers' stopwatch): one source by its ids,
// several composed; copied into the image the caller then names in request->pImage.
void PrepareCacheRender(CLWAgent* agent, lw::SLWContentSourceArray* sources,
                        lw::SLWImageDesc* scratch, int64_t stamp,
                        lw::SLWCaptureFormatParam* request);

}  // namespace LWRunTimeEnvironement
