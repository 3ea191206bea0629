// The root scheduler's export and conversion requests: the task goes into the export scheduler's
// data set, which is created when none runs, and the export scheduler runs it at once.
#include <cstring>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/export_task.h"
#include "core/api/idle_scheduler.h"
#include "core/runtime/runtime_option_values.h"

namespace LWRunTimeEnvironement {

int CLWSA_IdleScheduler::BuildExportTask(const SLWUMA_BehaviourRequest& request,
                                         CLWAgent** exporter) {
  *exporter = nullptr;
  const int32_t code = request.code;
  if (ExportTaskKind(code) == 0) return 0;
  if (core == nullptr) return -1;
  int error = 0;
  if (code == 25) {
    // The presenter's resource record is read with the presenters; until then none qualifies.
    return 0;
  }
  if (code == 26 && (request.extra[2] < 0 || request.extra[2] > 4 || request.extra[3] < 0)) {
    return 0;
  }
  if (code == 33 && request.extra[1] == kExportCompoundSelection) {
    if (request.extra[2] != 3 && request.extra[2] != 4) return 0;
    // The compound selection comes with the compounds' export; refused until then.
    return 0;
  }
  if (StoreDeviceParams() != 1) return -1;
  std::vector<SLWExportEntry> entries;
  if (code == 26) entries.push_back(SLWExportEntry{request.extra[2], request.extra[3], {0, 0}, 0});

  CLWAgent* agent = core->agentRegistry.FindByType(kExportSchedulerType, timeout, &error);
  if (agent == nullptr) {
    CLWSAP_CalibCommerce param;
    if (CreateScheduler(kExportSchedulerClass, &param, &agent) != 1 || agent == nullptr) return -1;
  }
  *exporter = agent;
  CLWDataSet* dataSet = nullptr;
  if (core->dataSetRegistry.FindByName(kExportSchedulerName, &dataSet, timeout, &error) != 1 ||
      dataSet == nullptr || dataSet->pWriter.load() != nullptr ||
      dataSet->Lock(true, this, timeout) != 1) {
    return -1;
  }
  lw::SLWUMA_GUICtrlData block;
  lw::SLWExportTask task;
  std::string exportFolder;
  int result = dataSet->ReadLocked(this, kChannelExportTask, &block) == 1 ? 1 : -1;
  if (result == 1) {
    FillExportTask(request, exportFolder, &task);
    if (code == 32) {
      ConversionGrid(static_cast<uint32_t>(request.extra[0]),
                     &lw::GlobalRuntimeOptions.convertToManualCalibGridRowQ,
                     &lw::GlobalRuntimeOptions.convertToManualCalibGridColQ);
    }
    result = ExportTaskToCtrlData(task, entries, &block) == 1 &&
                     dataSet->WriteLocked(this, kChannelExportTask, &block) == 1
                 ? 1
                 : -1;
  }
  block.Free();
  CLWDataSet::UnlockAndNotify(this, dataSet, nullptr, result == 1);
  if (result != 1) return -1;
  lw::SLWCompletion completion;
  if (completion.Create(this) != 1) return -1;
  completion.timeout = timeout;
  if (CLWAgent::PostMessage(agent, AM_STEP, reinterpret_cast<intptr_t>(&completion), nullptr,
                            timeout) != 1) {
    return -1;
  }
  return completion.result;
}

}  // namespace LWRunTimeEnvironement
