// The script host's remote cores: connect and control tasks, the requests the host hands to the
// network controller through "NETWORK_CONFIG", the controller's answers (message 89) and the
// release of every core the script linked. The controller answers each request the host asks an
// answer of in channel 167; a connect's answer is the connection's state, a control's answer
// whether the kind is followed.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <cstdio>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/api/core_runtime.h"
#include "core/runtime/error_numbers.h"
#include "core/runtime/net_ctrl_records.h"
#include "core/scripting/script_host.h"
#include "core/scripting/script_keywords.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;

constexpr int kErrConnected = 1;
constexpr int kErrNoNetwork = 7;
constexpr int kErrNotConnected = 9;
constexpr int kErrNotFitting = 13;
constexpr int kErrLock = 18;
constexpr int kErrNotFound = 21;
constexpr int kErrGone = 23;
constexpr int kErrNoRecord = 37;
constexpr int kErrKnown = 41;
constexpr int kErrNoMemory = 43;
constexpr int kErrNotWritten = 49;
constexpr int kErrNotSent = 105;

// Controller commands the host sends.
constexpr int32_t kCommandConnect = 0;
constexpr int32_t kCommandDisconnect = 1;
constexpr int32_t kCommandControl = 4;
constexpr int32_t kCommandRelease = 5;

// Controller events as the host reads them.
constexpr int32_t kEventConnection = 0;
constexpr int32_t kEventControl = 4;

// The feature data set's operation on the host's watcher record.
constexpr int32_t kQueryWatcher = 6;

bool SameName(const char* a, const char* b) {
  return std::strncmp(a, b, lw::kRemoteCoreNameLength) == 0;
}

void CopyName(char (&to)[72], const char* from) {
  std::strncpy(to, from, sizeof to - 1);
  to[sizeof to - 1] = '\0';
}

}  // namespace

SLWScriptRemoteCore* CLWSA_ScriptHost::FindRemoteCore(const char* name) const {
  for (const auto& node : remoteCores) {
    if (SameName(node->name, name)) return node.get();
  }
  return nullptr;
}

bool CLWSA_ScriptHost::CurrentTaskIs(int32_t action, const char* coreName) {
  const CLWSWS_XmlScriptTask* task = CurrentTask();
  if (task == nullptr || task->Action() != action) return false;
  return coreName == nullptr || SameName(task->Header().core, coreName);
}

int CLWSA_ScriptHost::SendToController(int32_t command, int32_t wantsResult, const char* coreName,
                                       const void* payload, uint32_t size) {
  if (core == nullptr) return 0;
  auto* request = new (std::nothrow) lw::SLWNetCtrlRequest();
  if (request == nullptr) return 0;
  request->command = command;
  request->bWantsResult = wantsResult;
  request->pRequester = this;
  std::snprintf(request->remoteCore, sizeof request->remoteCore, "%s", coreName);
  if (size != 0 && (request->payload.Reserve(size, false) != 1 || payload == nullptr)) {
    delete request;
    return 0;
  }
  if (size != 0) {
    std::memcpy(request->payload.data, payload, size);
    request->payload.count = static_cast<int32_t>(size);
  }
  // Looked up each time: the controller owns the data set and may have ended.
  CLWDataSet* config = nullptr;
  int lockError = 0;
  if (core->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, this, true, &config, timeout,
                                       &lockError) != 1) {
    delete request;
    return 0;
  }
  SLWDataSetHold hold;
  hold.Adopt(config, this);
  // The queue takes the node over and clears the pointer; a refused write leaves it here.
  const int written = config->WriteLocked(this, kChannelNetRequest, &request);
  hold.Unlock(written == 1);
  delete request;
  return written == 1 ? 1 : 0;
}

// --- connect ------------------------------------------------------------------------------------

int CLWSA_ScriptHost::TaskConnect(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  CLWDataSet* config = nullptr;
  if (core == nullptr ||
      core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &config, timeout, nullptr) != 1) {
    return Fail(error, kErrNoNetwork, kTaskDone);
  }
  SLWScriptRemoteCore* node = FindRemoteCore(header.core);
  if (node != nullptr && node->bActive != 0) return Fail(error, kErrConnected, kTaskDone);
  if (node == nullptr) {
    auto made = std::unique_ptr<SLWScriptRemoteCore>(new (std::nothrow) SLWScriptRemoteCore);
    if (made == nullptr) return Fail(error, kErrNoRecord, kTaskFailed);
    node = made.get();
    remoteCores.push_back(std::move(made));
  }
  // A node that was lost is used again with a clean state.
  const std::vector<int32_t> none;
  node->controlledKinds = none;
  node->idFeatureDataSet = -1;
  node->bRegistered = 0;
  node->interactionNumber = -1;
  CopyName(node->name, header.core);
  node->flags = fFlags;
  node->bSelf = bOwnAddress != 0 && SameName(node->name, ownAddress) ? 1 : 0;
  if (SendToController(kCommandConnect, 1, node->name, nullptr, 0) != 1) {
    return Fail(error, kErrNotSent, kTaskFailed);
  }
  node->bActive = 1;
  return Fail(error, 0, kTaskWait);
}

int CLWSA_ScriptHost::CheckConnect(CLWSWS_XmlScriptTask* task, int* error) {
  CLWDataSet* config = nullptr;
  if (core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &config, timeout, nullptr) != 1) {
    return Fail(error, kErrNoNetwork, 0);
  }
  SLWScriptRemoteCore* node = FindRemoteCore(task->Header().core);
  if (node == nullptr) return Fail(error, kErrNotFound, 0);
  if (node->bActive == 0) return Fail(error, kErrConnected, 0);
  if (node->idFeatureDataSet < 0) return Fail(error, kErrNoNetwork, -1);
  CLWDataSet* feature = nullptr;
  int lockError = 0;
  if (core->dataSetRegistry.LockById(node->idFeatureDataSet, this, true, &feature, timeout,
                                     &lockError) != 1) {
    return Fail(error, lockError == kErrNotFound ? kErrGone : kErrLock, -1);
  }
  SLWDataSetHold hold;
  hold.Adopt(feature, this);
  SLWFeatureWatcher* own = nullptr;
  SLWFeatureQuery query;
  query.operation = kQueryWatcher;
  query.bufferSize = sizeof own;
  query.pBuffer = &own;
  if (feature->ReadLocked(this, kChannelFeatureQuery, &query) != 1 || own == nullptr) {
    // The host watches the agents its own requests start there.
    auto* record = new (std::nothrow) SLWFeatureWatcher;
    if (record == nullptr) return Fail(error, kErrNoRecord, -1);
    record->pAgent = this;
    record->fFlags = kWatchOwnRequesters;
    SLWFeatureWatcher* slot = record;
    SLWFeatureQuery write;
    write.operation = kQueryWatcher;
    write.bufferSize = sizeof slot;
    write.pBuffer = &slot;
    if (feature->WriteLocked(this, kChannelFeatureQuery, &write) != 1) {
      delete record;
      return Fail(error, kErrNotWritten, -1);
    }
  }
  hold.Unlock(true);
  node->bRegistered = 1;
  return Fail(error, 0, 1);
}

// --- control ------------------------------------------------------------------------------------

int CLWSA_ScriptHost::TaskControl(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  if (header.type != lw::LWSWS_TYPE_BEHAVIOUR || (header.fPresent & lw::kScriptHasSubtype) == 0) {
    return Fail(error, kErrNotFitting, kTaskDone);
  }
  CLWDataSet* config = nullptr;
  if (core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &config, timeout, nullptr) != 1) {
    return Fail(error, kErrNoNetwork, kTaskDone);
  }
  const int32_t kind = lw::SchedulerKindOfSubtype(header.subtype);
  if (kind == lw::kSchedulerKindNone) return Fail(error, kErrNotFitting, kTaskDone);
  SLWScriptRemoteCore* node = FindRemoteCore(header.core);
  if (node == nullptr || node->bActive == 0) return Fail(error, kErrNotConnected, kTaskFailed);
  std::vector<int32_t>& kinds = node->controlledKinds;
  if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
    return Fail(error, kErrKnown, kTaskDone);
  }
  try {
    kinds.push_back(kind);
  } catch (const std::bad_alloc&) {
    return Fail(error, kErrNoMemory, kTaskFailed);
  }
  const int32_t payload[2] = {kind, 0};
  if (SendToController(kCommandControl, 1, node->name, payload, sizeof payload) != 1) {
    kinds.pop_back();
    return Fail(error, kErrNotSent, kTaskFailed);
  }
  return Fail(error, 0, kTaskWait);
}

// --- the controller's answers -------------------------------------------------------------------

int CLWSA_ScriptHost::OnNetworkReplies(int* error) {
  for (;;) {
    lw::SLWNetCtrlRequest* answer = nullptr;
    {
      CLWDataSet* config = nullptr;
      int lockError = 0;
      if (core == nullptr ||
          core->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, this, true, &config,
                                           timeout, &lockError) != 1) {
        // The controller's answers cannot be read: a running script ends.
        return EndScriptWith(kErrLock, error);
      }
      SLWDataSetHold hold;
      hold.Adopt(config, this);
      config->ReadLocked(this, kChannelNetReply, &answer);
    }
    if (answer == nullptr) return 1;
    std::unique_ptr<lw::SLWNetCtrlRequest> owned(answer);
    owned->remoteCore[sizeof owned->remoteCore - 1] = '\0';
    int32_t kind = -1;
    if (owned->payload.count >= static_cast<int32_t>(sizeof kind)) {
      std::memcpy(&kind, owned->payload.data, sizeof kind);
    }
    int handled = 1;
    switch (owned->command) {
      case kCommandConnect:
        handled = OnNetworkEvent(kEventConnection, owned->error, owned->remoteCore, -1, error);
        break;
      case kCommandControl:
        handled = OnNetworkEvent(kEventControl, owned->error, owned->remoteCore, kind, error);
        break;
      default:
        break;  // the host asks no answer of any other request
    }
    if (handled != 1) return handled;
  }
}

int CLWSA_ScriptHost::OnNetworkEvent(int32_t kind, int32_t value, const char* coreName,
                                     int32_t controlledKind, int* error) {
  SLWScriptRemoteCore* node = FindRemoteCore(coreName);
  const bool running = LoadStep() == kScriptStepRun;
  if (kind == kEventConnection) {
    CLWDataSet* feature = nullptr;
    if (value == 0 && node != nullptr) {
      std::string featureName = std::string(node->name) + kRemoteCoreFeatureSuffix;
      core->dataSetRegistry.FindByName(featureName.c_str(), &feature, timeout, nullptr);
    }
    if (feature == nullptr) {
      if (node != nullptr) node->bActive = 0;
      return EndScriptWith(value != 0 ? value : kErrNoNetwork, error);
    }
    node->idFeatureDataSet = feature->entityId;
    if (!running || !CurrentTaskIs(lw::LWSWS_ACTION_CONNECT, coreName)) return 1;
    taskError_ = 0;
    GoToStep(kScriptStepCheck, kScriptStepRun);
    return RunMachine(error, AM_NETQUEUE, 0);
  }
  if (kind == kEventControl) {
    if (value != 0) {
      if (node != nullptr) {
        std::vector<int32_t>& kinds = node->controlledKinds;
        kinds.erase(std::remove(kinds.begin(), kinds.end(), controlledKind), kinds.end());
      }
      return EndScriptWith(value, error);
    }
    if (!running || !CurrentTaskIs(lw::LWSWS_ACTION_CONTROL, coreName)) return 1;
    taskError_ = 0;
    GoToStep(kScriptStepCheck, kScriptStepRun);
    return RunMachine(error, AM_NETQUEUE, 0);
  }
  return 1;
}

int CLWSA_ScriptHost::EndScriptWith(int32_t value, int* error) {
  const int32_t current = LoadStep();
  if (current < kScriptStepLoad || current > kScriptStepFinish) return 1;
  StopTimer();
  progress.EndStep(-1, value);
  if (error != nullptr) *error = value;
  GoToStep(kScriptStepIdle, current);
  return RunMachine(error, AM_NETQUEUE, value);
}

// --- release ------------------------------------------------------------------------------------

int CLWSA_ScriptHost::ReleaseRemoteCores() {
  int result = 1;
  for (const auto& node : remoteCores) {
    if (node->bActive == 0) continue;
    if (node->bRegistered != 0 && core != nullptr) {
      CLWDataSet* feature = nullptr;
      int lockError = 0;
      if (core->dataSetRegistry.LockById(node->idFeatureDataSet, this, true, &feature, timeout,
                                         &lockError) == 1) {
        SLWDataSetHold hold;
        hold.Adopt(feature, this);
        SLWFeatureWatcher* none = nullptr;
        SLWFeatureQuery unregister;
        unregister.operation = kQueryWatcher;
        unregister.bufferSize = sizeof none;
        unregister.pBuffer = &none;
        const int written = feature->WriteLocked(this, kChannelFeatureQuery, &unregister);
        hold.Unlock(written == 1);
        if (written != 1) result = -1;
      } else {
        result = -1;
      }
    }
    for (const int32_t kind : node->controlledKinds) {
      const int32_t payload[2] = {kind, 0};
      if (SendToController(kCommandRelease, 0, node->name, payload, sizeof payload) != 1) {
        result = -1;
      }
    }
    if (SendToController(kCommandDisconnect, 0, node->name, nullptr, 0) != 1) result = -1;
  }
  remoteCores.clear();
  return result;
}

}  // namespace LWRunTimeEnvironement
