#pragma once
// The blocks of a waited behaviour request, by category, as the core's own copies: taken when
// the request is sent (the record then points at the copies), given back into the caller's
// blocks when the request was answered in time.
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/request_hand_over.h"

namespace lw {

// Copies the caller's blocks into handOver and points request at the copies; false when memory
// runs out or a stream cannot be duplicated (request and hand-over then unusable).
bool TakeRequestBlocks(LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request,
                       LWRunTimeEnvironement::SLWRequestHandOver* handOver);
// Copies what the serving side wrote into the copies back into the blocks of the caller's
// record (which still points at the caller's blocks).
void GiveRequestBlocksBack(const LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request,
                           LWRunTimeEnvironement::SLWRequestHandOver* handOver);

}  // namespace lw
