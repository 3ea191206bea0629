/*
 * Finds the GUI service's data set, runs the caller's edit on its custom resource list while the
 * set is held, and messages the root scheduler if the edit reports a change. The function returns
 * nothing, so a caller that must know whether its edit ran has to note that inside the callback.
 */
#include "core/sessions/frame/custom_resources_edit.h"

#include "core/agents/agent.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/custom_resource_list.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/gui_service.h"
#include "core/api/requests/idle_scheduler.h"

namespace LWRunTimeEnvironement {

void EditCustomResources(CLWAgent* owner,
                         const std::function<bool(SLWCustomResourceList* custom)>& edit) {
  CLWDataSet* service = nullptr;
  if (owner->core == nullptr ||
      owner->core->dataSetRegistry.FindByName(kGuiServiceName, &service, owner->timeout, nullptr) !=
          1 ||
      service == nullptr) {
    return;
  }
  bool changed = false;
  {
    SLWDataSetHold hold;
    if (hold.Lock(service, true, owner, owner->timeout) != 1) return;
    SLWCustomResourceList* custom = nullptr;
    if (service->ReadLocked(owner, kChannelCustomResourcesAddress, &custom) != 1 ||
        custom == nullptr) {
      return;
    }
    changed = edit(custom);
    // The hold ends before the scheduler is looked up and messaged, so neither wait lengthens the
    // exclusive lock.
    hold.Unlock(changed);
  }
  CLWAgent* idle =
      changed ? owner->core->agentRegistry.FindByName(kRootSchedulerName, owner->timeout, nullptr)
              : nullptr;
  if (idle != nullptr) {
    CLWAgent::PostMessage(idle, AM_CUSTOM_NAMES_CHANGED, 0, nullptr, owner->timeout);
  }
}

}  // namespace LWRunTimeEnvironement
