#pragma once
// The own data set of an image-source agent, made in its OnCreate: registered under the agent's
// name and linked without notification.
#include "core/agents/agent.h"
#include "core/agents/data_set.h"

namespace LWRunTimeEnvironement {

// Creates fresh (allocated by the caller, null when that failed) and links it: the link, or
// null with the error (13 no data-set parameter, 30 no memory, the creation's or the link's
// error); fresh is deleted on every failure.
CLWInterOb* CreateOwnDataSet(CLWAgent* agent, CLWDataSet* fresh, int* error);

}  // namespace LWRunTimeEnvironement
