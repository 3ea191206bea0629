// The 3D-model treating's watch on the remote cores: its watcher in each core's feature data set
// and what the cores report through it (the processes they started for the session, the loads
// of their calibration sets, changed compound lists).
#include <cstring>
#include <new>
#include <string>

#include "core/agents/data_sets/remote_core_feature.h"
#include "core/api/core_runtime.h"
#include "core/runtime/files/file_names.h"
#include "core/sessions/model/model_treat_session.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// A network peer's request; the watcher's flags: started processes and served requests.
constexpr int32_t kOriginPeer = 2;
constexpr int32_t kWatchFlags = kWatchOwnRequesters | kWatchPayloadRequests | kWatchRequests;
constexpr int kErrNoFeatureId = 7;
constexpr int kErrNoFeatureSet = 23;
constexpr int kErrFeatureBusy = 18;
constexpr int kErrWatcher = 49;
constexpr int kErrMemory = 37;

// The requests that load a file on the core.
bool IsLoadCategory(int32_t category) {
  return category == 8 || category == 10 || category == 12 || category == 13 || category == 15;
}

// The part of a request's path after its last separator.
const char* RequestFileName(const char* path) {
  return lw::AfterLastSeparator(path);
}

// What the watcher collected, as the session acts on it after the data set is let go.
struct SLWCoreReport {
  bool loadDone = false;
  bool loadRefused = false;
  bool refresh = false;
};

}  // namespace

int32_t CLWSA_3DModelTreating::IndexOfCore(const lw::SLWRemoteCore* node) const {
  int32_t i = 0;
  for (const lw::SLWRemoteCore* n = remote.remoteCores.head; n != nullptr; n = n->next, ++i) {
    if (n == node) return i;
  }
  return -1;
}

int CLWSA_3DModelTreating::RegisterRemoteFeatures(int* error) {
  int32_t i = 0;
  for (lw::SLWRemoteCore* node = remote.remoteCores.head; node != nullptr; node = node->next, ++i) {
    if (node->header.bConnected == 0 || node->header.bValid == 0) continue;
    if (RegisterWithFeatures(node, &coreStates[static_cast<size_t>(i)], error) != 1) return -1;
  }
  return 1;
}

int CLWSA_3DModelTreating::RegisterWithFeatures(lw::SLWRemoteCore* node, SLWTreatCoreState* state,
                                                int* error) {
  if (node->header.idFeatureDataSet <= 0) return StepFailure(error, kErrNoFeatureId);
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core->dataSetRegistry.FindById(node->header.idFeatureDataSet, &feature, timeout, &err) != 1 ||
      feature == nullptr) {
    return StepFailure(error, kErrNoFeatureSet);
  }
  feature = nullptr;
  if (core->dataSetRegistry.LockById(node->header.idFeatureDataSet, this, true, &feature, timeout,
                                     &err) != 1 ||
      feature == nullptr) {
    return StepFailure(error, kErrFeatureBusy);
  }
  bool written = true;
  int failure = 0;
  if (SLWFeatureWatcher* own = ReadFeatureWatcher(feature, this); own != nullptr) {
    own->fFlags |= kWatchFlags;
  } else {
    auto* record = new (std::nothrow) SLWFeatureWatcher;
    if (record == nullptr) {
      written = false;
      failure = kErrMemory;
    } else {
      record->pAgent = this;
      record->fFlags = kWatchFlags;
      SLWFeatureQuery query;
      query.operation = kFeatureQueryWatcher;
      query.bufferSize = sizeof record;
      query.pBuffer = &record;
      // Once written the data set owns the record.
      if (feature->WriteLocked(this, kChannelFeatureQuery, &query) != 1) {
        delete record;
        written = false;
        failure = kErrWatcher;
      }
    }
  }
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, written);
  if (!written) return StepFailure(error, failure);
  state->bRegistered = true;
  return 1;
}

int CLWSA_3DModelTreating::OnRemoteNotification(int32_t featureId, int* error) {
  lw::SLWRemoteCore* node = nullptr;
  for (lw::SLWRemoteCore* n = remote.remoteCores.head; n != nullptr; n = n->next) {
    if (n->header.idFeatureDataSet > 0 && n->header.idFeatureDataSet == featureId) node = n;
  }
  // A report queued before the session let the core go (or of a core it never followed)
  // changes nothing of the run.
  if (node == nullptr) return 1;
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core == nullptr || core->dataSetRegistry.FindById(featureId, &feature, timeout, &err) != 1 ||
      feature == nullptr)
    return StepFailure(error, kErrNoFeatureSet);
  feature = nullptr;
  if (core->dataSetRegistry.LockById(featureId, this, true, &feature, timeout, &err) != 1 ||
      feature == nullptr) {
    return StepFailure(error, kErrFeatureBusy);
  }
  SLWFeatureWatcher* own = ReadFeatureWatcher(feature, this);
  if (own == nullptr) {
    CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
    return StepFailure(error, kErrWatcher);
  }
  const int32_t index = IndexOfCore(node);
  SLWTreatCoreState& state = coreStates[static_cast<size_t>(index)];
  SLWCoreReport report;
  if ((own->fFlags & (kWatchAgentTypes | kWatchOwnRequesters)) != 0) {
    for (SLWFeatureAgentEvent* e = own->agentEvents.head; e != nullptr; e = e->next) {
      if (e->bChanged == 0) continue;
      if (e->lastEvent == kFeatureAgentStarted) {
        lw::SLWTaskEntry entry;
        SLWFeatureQuery read;
        read.operation = kFeatureQueryTaskEntry;
        read.agentNumber = e->agentNumber;
        read.bufferSize = sizeof entry;
        read.pBuffer = &entry;
        // Only the processes this session's requests started on the core, for this core.
        if (feature->ReadLocked(this, kChannelFeatureQuery, &read) != 1 ||
            !IsTaskStartedBy(entry, entityId, remote.localCore)) {
          continue;
        }
        lw::SLWTaskEntry* listed = nullptr;
        node->FindTaskByAgent(&listed, entry.agentNumber);
        if (listed == nullptr) node->tasks.PushBack(entry);
      } else if (e->lastEvent == kFeatureAgentEnded) {
        int32_t at = -1;
        if (node->IndexOfTaskByAgent(&at, e->agentNumber) == 1) node->tasks.RemoveAt(at);
      }
    }
  }
  if ((own->fFlags & (kWatchPayloadRequests | kWatchRequests)) != 0) {
    for (const SLWFeatureRequest& r : own->requests) {
      if (r.code != kFeatureRequest) continue;
      const SLWUMA_BehaviourRequest& request = r.request;
      const bool ours = IsLoadCategory(request.category) && request.origin == kOriginPeer &&
                        SameRemoteCoreName(request.originName, remote.localCore);
      if (!ours) {
        // Something else changed on the core: its compound list may have, too.
        if (r.word == 1) report.refresh = true;
        continue;
      }
      // The core keeps its own folders: the file names alone are compared, byte for byte.
      const std::string asked(node->header.szPath,
                              strnlen(node->header.szPath, sizeof node->header.szPath));
      if (!state.bLoadPending ||
          std::strcmp(RequestFileName(request.path), RequestFileName(asked.c_str())) != 0) {
        continue;
      }
      if (r.word == 1) {
        report.loadDone = true;
      } else {
        report.loadRefused = true;
      }
    }
  }
  own->Clear();
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, true);

  if (report.loadRefused && !report.loadDone) {
    if (RetryRemoteSetLoad(node, error) != 1) {
      // No other name left to ask under.
      if (error != nullptr && *error == 48) *error = kErrNoFeatureId;
      return -1;
    }
  } else if (report.loadDone) {
    state.bLoadPending = false;
    // The loaded calibration shows in the core's compound list, asked for again.
    report.refresh = true;
  }
  if (report.refresh && (!remote.send || remote.send(0, nullptr, lw::kNetCmdListCompounds,
                                                     node->header.szName, 1) != 1)) {
    return StepFailure(error, kErrWatcher);
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
