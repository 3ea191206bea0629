/*
 * Resolves a name through the core's registry, then connects the agent to that data set; either
 * failure leaves *link unwritten.
 */
#include "core/presentation/shared_links.h"

#include "core/api/core_runtime.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {

int LinkSharedDataSet(CLWAgent* agent, const char* dataSetName, CLWInterOb** link,
                      CLWParam* param) {
  CLWDataSet* shared = nullptr;
  // An agent without a core ends in the not-found error too.
  if (agent->core != nullptr) {
    agent->core->dataSetRegistry.FindByName(dataSetName, &shared, agent->timeout, nullptr);
  }
  if (shared == nullptr) {
    param->error = lw::kErrDataSetNotFound;
    return -1;
  }
  int error = 0;
  SLWNotifyParam notify;
  // The tail is read as the new link, so nothing may append in between.
  if (agent->links.Connect(&error, shared, &notify, kLinkPlain) != 1) {
    param->error = error;
    return -1;
  }
  *link = static_cast<CLWInterOb*>(agent->links.links.tail);
  return 1;
}

}  // namespace LWRunTimeEnvironement
