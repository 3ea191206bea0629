#pragma once
// Links of the presentation schedulers to the core's shared data sets, and the reads of their
// device and compound lists through those links.
#include "core/agents/agent.h"
#include "core/agents/subscription_link.h"

namespace LWRunTimeEnvironement {

// Finds the registered data set of that name and links agent to it with a plain link. 1; -1 with
// the parameter's error 23 when it is not registered, or the link's error.
int LinkSharedDataSet(CLWAgent* agent, const char* dataSetName, CLWInterOb** link,
                      CLWParam* param);

// Reads one array channel of a shared data set under a read lock of the agent's link. 1, or -1
// when the link is missing, cannot be locked or the read fails.
template <typename Channel, typename Array>
int ReadSharedArray(CLWAgent* agent, CLWInterOb* link, const Channel& channel, Array* target) {
  if (link == nullptr || agent->LockLinkForRead(link) != 1) return -1;
  target->count = 0;
  const int read = link->Read(channel, target) == 1 ? 1 : -1;
  link->Unlock();
  return read;
}

}  // namespace LWRunTimeEnvironement
