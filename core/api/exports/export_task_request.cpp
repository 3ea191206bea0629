// The root scheduler's export and conversion requests: the task goes into the export scheduler's
// data set, which is created when none runs, and the export scheduler runs it at once.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/export_task.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/export_data_sets.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/runtime/records/runtime_option_values.h"

namespace LWRunTimeEnvironement {

// Answers 0 for a request that is refused, -1 for a failure and kRequestDeferred while the running
// export scheduler is ending; otherwise the answer is the export scheduler's own, or a code passed
// up from reading the presenter. The entries are collected first, then the task is written to the
// data set, then the scheduler is stepped. *exporter is set once the agent is known, so it can be
// non-null beside -1.
int CLWSA_IdleScheduler::BuildExportTask(const SLWUMA_BehaviourRequest& request,
                                         CLWAgent** exporter) {
  *exporter = nullptr;
  const int32_t code = request.code;
  if (ExportTaskKind(code) == 0) return 0;
  if (core == nullptr) return -1;
  int error = 0;
  if (code == 25) {
    CLWAgent* presenter = core->agentRegistry.FindById(request.target, timeout, &error);
    if (presenter == nullptr || presenter->type != kPresenterSchedulerType) return 0;
  }
  if (code == 26 && (request.extra[2] < 0 || request.extra[2] > 4 || request.extra[3] < 0)) {
    return 0;
  }
  const bool selection = code == 33 && request.extra[1] == kExportCompoundSelection;
  if (selection && request.extra[2] != 3 && request.extra[2] != 4) return 0;
  // The checks that need only the request and the presenter's type come before this, so a request
  // they refuse stores no device parameters.
  if (StoreDeviceParams() != 1) return -1;
  std::vector<SLWExportEntry> entries;
  if (code == 25) {
    SLWExportEntry entry;
    const int read = ReadPresenterExportEntry(request.target, &entry);
    if (read != 1) return read;
    entries.push_back(entry);
  } else if (code == 26) {
    entries.push_back(SLWExportEntry{request.extra[2], request.extra[3], {0, 0}, 0});
  } else if (selection) {
    CLWDataSet* abs =
        pLinks[kAbsResources] != nullptr ? pLinks[kAbsResources]->GetDataSet() : nullptr;
    SLWDataSetHold absHold;
    if (abs == nullptr || absHold.Lock(abs, false, this, timeout) != 1) return -1;
    auto compounds = std::make_unique<SLWCalibCompoundArray>();
    compounds->Init();
    const int read = abs->ReadLocked(this, kChannelCalibCompounds, compounds.get());
    absHold.Unlock(false);
    if (read != 1) return -1;
    // Built after the lock is released, from the array read under it, so the shared resources are
    // held only for the read.
    entries = CompoundSelectionEntries(compounds.get(), request.extra[2]);
    // A selection exports several compounds together; one alone is no selection.
    if (entries.size() < 2) return 0;
  }

  CLWAgent* agent = core->agentRegistry.FindByType(kExportSchedulerType, timeout, &error);
  // A scheduler that has reported its end takes no more requests; its report is queued here.
  if (agent != nullptr && std::atomic_ref<int32_t>(agent->bEndReported).load() != 0) {
    return kRequestDeferred;
  }
  if (agent == nullptr) {
    CLWSAP_CalibCommerce param;
    if (CreateScheduler(kExportSchedulerClass, &param, &agent) != 1 || agent == nullptr) return -1;
  }
  *exporter = agent;
  CLWDataSet* dataSet = nullptr;
  SLWDataSetHold dataSetHold;
  // A data set that already has a writer is not waited for: the request fails with -1.
  if (core->dataSetRegistry.FindByName(kExportSchedulerName, &dataSet, timeout, &error) != 1 ||
      dataSet == nullptr || dataSet->pWriter.load() != nullptr ||
      dataSetHold.Lock(dataSet, true, this, timeout) != 1) {
    return -1;
  }
  lw::SLWUMA_GUICtrlData block;
  lw::SLWExportTask task;
  char exportFolder[260] = {};
  // A missing export folder is no failure: with an empty one, FillExportTask drops the keep-name
  // bit if the path has no folder either.
  if (core->frontend.GetExportFolder(exportFolder, nullptr, timeout) != 1) exportFolder[0] = '\0';
  // Reading, refilling and writing back happen under the same hold, so the block written is the
  // one that was read, with its buffers replaced.
  int result = dataSet->ReadLocked(this, kChannelExportRequest, &block) == 1 ? 1 : -1;
  if (result == 1) {
    FillExportTask(request, exportFolder, &task);
    // The grid goes into the global options, not into the task. Options of (7 << 16) | 5 set 5
    // rows and 7 columns.
    if (code == 32) {
      ConversionGrid(static_cast<uint32_t>(request.extra[0]),
                     &lw::GlobalRuntimeOptions.convertToManualCalibGridRowQ,
                     &lw::GlobalRuntimeOptions.convertToManualCalibGridColQ);
    }
    result = ExportTaskToCtrlData(task, entries, &block) == 1 &&
                     dataSet->WriteLocked(this, kChannelExportRequest, &block) == 1
                 ? 1
                 : -1;
  }
  block.Free();
  // The hold ends before the message is sent: the export scheduler takes its task from this data
  // set while this thread waits for its answer, so holding on could leave each waiting for the
  // other.
  dataSetHold.Unlock(result == 1);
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

int CLWSA_IdleScheduler::ReadPresenterExportEntry(int32_t presenter, SLWExportEntry* entry) {
  char name[96];
  // Presenter 17 gives "SA_PRESENTER_17".
  std::snprintf(name, sizeof name, "%s_%i", kPresenterSchedulerName, presenter);
  int error = 0;
  CLWDataSet* dataSet = nullptr;
  const int found = core->dataSetRegistry.FindByName(name, &dataSet, timeout, &error);
  // A lookup result other than 1 is passed up as it is; only success without a data set becomes
  // -1.
  if (found != 1 || dataSet == nullptr) return found == 1 ? -1 : found;
  SLWDataSetHold dataSetHold;
  const int locked = dataSetHold.Lock(dataSet, false, this, timeout);
  if (locked != 1) return locked;
  lw::SLWResourceParam record;
  const int read = dataSet->ReadLocked(this, kChannelStartParams, &record);
  // Released before read is tested, so a failed read does not keep the hold.
  dataSetHold.Unlock(false);
  if (read != 1) return read;
  *entry = PresenterExportEntry(record, presenter);
  return 1;
}

}  // namespace LWRunTimeEnvironement
