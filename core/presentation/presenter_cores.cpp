// The presenter's cores of a super compound: the nodes built from the compound's display table,
// each remote core connected and asked for its compounds through the network controller, the
// controller's answers, and the teardown that lets every core go again.
#include <cstring>
#include <new>
#include <string>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/api/core_runtime.h"
#include "core/export/task/remote_export_steps.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/process/core_files.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrNoNodes = 81;
constexpr int kErrUnreadable = 75;
constexpr int kErrNotConnected = 9;
constexpr int kErrNotSent = 105;
constexpr int kErrNoFeature = 23;
constexpr int kErrRegistration = 49;
constexpr int kErrLoadRefused = 48;
// The role word of a request a process agent of the presenter sent through the controller.
constexpr int32_t kRequestOfProcessAgent = 2;
// What the presenter's record in a core's mirror collects: the requests served there (with and
// without their request record) and, for a confirmed core, the agents started for it.
constexpr int32_t kWatchConfirmedCore =
    kWatchOwnRequesters | kWatchPayloadRequests | kWatchRequests;
constexpr int32_t kWatchOtherCore = kWatchPayloadRequests | kWatchRequests;

// Returns -1 so that a caller can set the error word and leave in one statement; a null error
// pointer just drops the code.
int Fail(int* error, int code) {
  if (error != nullptr) *error = code;
  return -1;
}

// The field is cleared first and at most N - 1 characters are copied, so the last byte stays zero
// whatever the length. A longer name is cut, and a null source gives an empty name.
template <size_t N>
void CopyName(char (&target)[N], const char* source) {
  std::memset(target, 0, N);
  if (source != nullptr) std::strncpy(target, source, N - 1);
}

// Takes both kinds of separator, since a path may come from another core: "a\b/c.x" gives "c.x". A
// path that ends in a separator gives an empty name.
const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

// The file-name part of the core's last loaded or saved set; empty when none is recorded.
std::string LastSetFileName(uint32_t timeout) {
  static constexpr char kTag = 0;
  std::string name;
  // A lock that is not granted gives the same empty name as no recorded set, and BuildCoreNodes
  // then falls back to the path in the display table.
  if (lw::SLWLogFile::Lock(timeout, &lw::GlobalCoreFiles, &kTag) != 1) return name;
  if (lw::GlobalCoreFiles.bCurrentSet != 0) {
    const char* path = lw::GlobalCoreFiles.strCurrentSetPath;
    // FileNamePart walks to the terminating zero, so a path that fills its whole field without one
    // is passed over.
    if (strnlen(path, sizeof lw::GlobalCoreFiles.strCurrentSetPath) <
        sizeof lw::GlobalCoreFiles.strCurrentSetPath) {
      name = FileNamePart(path);
    }
  }
  lw::SLWLogFile::Unlock(&lw::GlobalCoreFiles, &kTag);
  return name;
}

}  // namespace

// A 1 says only that the request was handed to the controller. What the core made of it comes
// later through OnNetworkReply, so a caller that must wait notes the command in the node's
// pendingCommand.
int CLWSA_Presenter::SendCoreRequest(int32_t command, const char* coreName, int32_t wantsAnswer,
                                     const void* payload, uint32_t size) {
  if (dsNetworkConfig == nullptr) return 0;
  return QueueNetCtrlRequest(dsNetworkConfig, this, command, wantsAnswer, coreName, payload, size,
                             timeout) == 1
             ? 1
             : 0;
}

// The pointer leads into the coreNodes vector and is void once the vector grows or is cleared.
// Names are compared with case, over the field's full width.
SLWPresenterCoreNode* CLWSA_Presenter::FindCoreNode(const char* name) {
  if (name == nullptr) return nullptr;
  for (SLWPresenterCoreNode& node : coreNodes) {
    if (std::strncmp(node.name, name, sizeof node.name) == 0) return &node;
  }
  return nullptr;
}

// Result 1 does not mean there are nodes: a run whose output is no super compound also ends with 1
// and an empty list, after the teardown of what an earlier run left.
int CLWSA_Presenter::BuildCoreNodes(int* error) {
  // The old nodes are the only record of which cores are linked and what was started there, so
  // EndRemoteParts must walk them before the list is rebuilt. Without the network data set nothing
  // can be sent, and the lists are just cleared.
  if (dsNetworkConfig != nullptr) {
    EndRemoteParts();
  } else {
    coreNodes.clear();
    remoteDisplayIds.clear();
  }
  if (tOutputMode != kOutputSuperCompound) return 1;
  if (dsNetworkConfig == nullptr) return Fail(error, kErrPresenterNoNetwork);
  const SLWPresenterOutput* output = FirstSelectedOutput(vOutputs);
  if (output == nullptr) return Fail(error, lw::kErrBadArgument);
  const int32_t index = FindOutputCompound(vCompounds, *output);
  if (index < 0) return Fail(error, lw::kErrNotFound);
  const int32_t superId = vCompounds.data[index].superCompoundID;
  const std::string lastSet = LastSetFileName(timeout);

  CLWDataSet* found = nullptr;
  if (core != nullptr) {
    core->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &found, timeout, nullptr);
  }
  auto* store = static_cast<CLWDS_AbstractResources*>(found);
  SLWDataSetHold hold;
  if (store == nullptr || hold.Lock(store, false, this, timeout) != 1) {
    return Fail(error, lw::kErrDataSetBusy);
  }
  const lw::SLWCalibData* record = nullptr;
  // The number alone does not settle it: a record must also carry the super compound flag. The
  // record found stays inside the store's list, so the hold has to last until its table rows have
  // been read.
  for (const lw::SLWCalibData* r = store->calibs.head; r != nullptr; r = r->next) {
    if ((r->MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0 &&
        r->superCompoundID == superId) {
      record = r;
      break;
    }
  }
  if (record == nullptr) return Fail(error, lw::kErrNotFound);
  const int32_t rows = lw::DisplayTableEntryCount(&record->Map3DBmp);
  // The record's creation time becomes every node's setStamp. CoreSetCompound later finds the set
  // in a core's own list by this time, because that core may hold it under another number.
  lwos::FILETIME stamp{};
  if (rows <= 0 || !lwos::SystemTimeToFileTime(&record->tmCreated, &stamp)) {
    return Fail(error, kErrUnreadable);
  }
  // The name is passed apart from the row because this core's node may be made from another core's
  // row.
  const auto addNode = [&](const lw::SLWDisplayTableEntry& entry, const char* name) {
    SLWPresenterCoreNode node;
    CopyName(node.name, name);
    node.setStamp = stamp;
    // With a last set known, its bare file name is tried first and the table's path is kept in
    // setPath for the second try in ApplyCoreLoadReports. Otherwise the table's path is itself the
    // first try, and setPath is not filled.
    if (!lastSet.empty()) {
      CopyName(node.setFile, lastSet.c_str());
      CopyName(node.setPath, entry.szCalibSet);
    } else {
      CopyName(node.setFile, entry.szCalibSet);
    }
    node.bConfirmed = 1;
    node.fGuiFlags = fGuiFlags;
    // Without a known name of its own no node counts as local. A local node is passed over when
    // cores are connected, registered at and torn down.
    node.bLocal = bCoreName != 0 && std::strncmp(name, coreName, sizeof coreName) == 0 ? 1 : 0;
    coreNodes.push_back(std::move(node));
  };
  // The first used row is kept as the source of the set's path for this core, should the table not
  // name it.
  lw::SLWDisplayTableEntry first{};
  bool haveFirst = false;
  bool haveLocal = false;
  try {
    // Rows for A, B and A again on a core named C give the nodes A, B and C, with C taking A's set
    // path. Unreadable and unused rows are skipped without an error.
    for (int32_t i = 0; i < rows; ++i) {
      lw::SLWDisplayTableEntry entry;
      if (lw::ReadDisplayTableEntry(&record->Map3DBmp, i, &entry) != 1 || entry.bUsed == 0) {
        continue;
      }
      // A core named twice is one core.
      if (FindCoreNode(entry.szCore) != nullptr) continue;
      if (!haveFirst) {
        first = entry;
        haveFirst = true;
      }
      addNode(entry, entry.szCore);
      haveLocal = haveLocal || coreNodes.back().bLocal != 0;
    }
    // This core takes part even when the table names only the others.
    if (haveFirst && !haveLocal && bCoreName != 0) addNode(first, coreName);
  } catch (const std::bad_alloc&) {
    // A half-built list would let later steps work with only some of the cores, so it is dropped
    // whole.
    coreNodes.clear();
    return Fail(error, lw::kErrArrayGrowFailed);
  }
  if (coreNodes.empty()) return Fail(error, kErrNoNodes);
  if (FillNetPresentation(vCompounds.data[index], error) != 1) return -1;
  hold.Unlock(false);
  return 1;
}

// Result 1 means there is nothing to wait for, 0 that the request is out and the run must wait for
// its answer, and -1 that it failed. ListCoreCompounds answers in the same way.
int CLWSA_Presenter::ConnectCore(int* error) {
  if (iLoopIndex < 0 || iLoopIndex >= static_cast<int32_t>(coreNodes.size())) return 1;
  SLWPresenterCoreNode& node = coreNodes[iLoopIndex];
  // The presenter's own core needs no link to itself.
  if (node.bLocal != 0) return 1;
  if (SendCoreRequest(kCoreCmdConnect, node.name, 1, nullptr, 0) != 1) {
    return Fail(error, kErrNotSent);
  }
  // Set on sending, before the core has answered, so a teardown in between still sends the
  // disconnect. ApplyCoreReply takes it back when the link fails.
  node.bConnected = 1;
  // Together with iLoopIndex this is how ApplyCoreReply tells the awaited answer from a late or
  // unrelated one.
  node.pendingCommand = kCoreCmdConnect;
  return 0;
}

int CLWSA_Presenter::ListCoreCompounds(int* error) {
  if (iLoopIndex < 0 || iLoopIndex >= static_cast<int32_t>(coreNodes.size())) return 1;
  SLWPresenterCoreNode& node = coreNodes[iLoopIndex];
  if (node.bLocal != 0 || node.bConfirmed == 0) return 1;
  // A confirmed core without a link is an error here, not a core to skip: its compounds are needed
  // to find the run's set there.
  if (node.bConnected == 0) return Fail(error, kErrNotConnected);
  if (SendCoreRequest(kCoreCmdCompounds, node.name, 1, nullptr, 0) != 1) {
    return Fail(error, lw::kErrDataSetWriteFailed);
  }
  node.pendingCommand = kCoreCmdCompounds;
  return 0;
}

// Needs the mirror's id, which the connect answer stores in the node, so it can run only after the
// cores have answered. It stops at the first failure; cores registered before that keep
// bRegistered and are undone by the teardown.
int CLWSA_Presenter::RegisterAtCores(int* error) {
  for (SLWPresenterCoreNode& node : coreNodes) {
    if (node.bConnected == 0 || node.bLocal != 0) continue;
    if (node.idFeatureDataSet < 0) return Fail(error, kErrPresenterNoNetwork);
    CLWDataSet* feature = nullptr;
    int err = 0;
    if (core == nullptr || core->dataSetRegistry.LockById(node.idFeatureDataSet, this, true,
                                                          &feature, timeout, &err) != 1) {
      return Fail(error, err == lw::kErrDataSetNotFound || core == nullptr ? kErrNoFeature
                                                                           : lw::kErrDataSetBusy);
    }
    const int32_t bits = node.bConfirmed != 0 ? kWatchConfirmedCore : kWatchOtherCore;
    // The presenter may have a record in this mirror already. Its flags are then widened rather
    // than replaced, so bits set earlier survive.
    SLWFeatureWatcher* own = ReadFeatureWatcher(feature, this);
    bool done = own != nullptr;
    if (done) {
      own->fFlags |= bits;
    } else {
      auto* made = new (std::nothrow) SLWFeatureWatcher;
      if (made == nullptr) {
        CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
        return Fail(error, lw::kErrArrayGrowFailed);
      }
      made->pAgent = this;
      made->fFlags = bits;
      SLWFeatureQuery query;
      query.operation = kFeatureQueryWatcher;
      query.bufferSize = sizeof made;
      // The buffer holds the pointer, not the record, hence a size of one pointer. Once the write
      // succeeds the record is no longer freed here; it is deleted only when the write is refused.
      query.pBuffer = &made;
      done = feature->WriteLocked(this, kChannelFeatureQuery, &query) == 1;
      if (!done) delete made;
    }
    CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
    if (!done) return Fail(error, kErrRegistration);
    node.bRegistered = 1;
  }
  return 1;
}

// Sends the same query as the registration, but with a null record pointer, to withdraw the
// presenter's record.
int CLWSA_Presenter::UnregisterAtCore(const SLWPresenterCoreNode& node) {
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core == nullptr || core->dataSetRegistry.LockById(node.idFeatureDataSet, this, true, &feature,
                                                        timeout, &err) != 1) {
    // A mirror gone with its core's link holds no record any more.
    return err == lw::kErrDataSetNotFound ? 1 : -1;
  }
  SLWFeatureWatcher* none = nullptr;
  SLWFeatureQuery query;
  query.operation = kFeatureQueryWatcher;
  query.bufferSize = sizeof none;
  query.pBuffer = &none;
  const bool written = feature->WriteLocked(this, kChannelFeatureQuery, &query) == 1;
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  return written ? 1 : -1;
}

// Takes answers one by one until none is left, which gives 1. Any other result from applying an
// answer ends the loop at once, and answers still waiting are left for the next call.
int CLWSA_Presenter::OnNetworkReply(int* error) {
  for (;;) {
    lw::SLWNetCtrlRequest* answer = nullptr;
    {
      // The hold covers only the taking of the answer. Applying it may run further steps that
      // queue new requests on this same data set.
      SLWDataSetHold hold(dsNetworkConfig, true, this, timeout);
      if (!hold.IsHeld()) return 1;
      const int taken = dsNetworkConfig->ReadLocked(this, kChannelNetReply, &answer);
      hold.Unlock(false);
      if (taken != 1 || answer == nullptr) return 1;
    }
    const uint32_t size = static_cast<uint32_t>(answer->payload.count);
    // Bounded by the field's size, as the name may fill it without a terminating zero.
    std::string name(answer->remoteCore, strnlen(answer->remoteCore, sizeof answer->remoteCore));
    // A presentation message one of the presenter's process agents sent (its id and role 2 in
    // the request's words) answers to that agent, not to the set-up.
    const bool fromAgent =
        answer->command == kNetCtrlAgentMessage && answer->words[1] == kRequestOfProcessAgent;
    const int applied =
        fromAgent ? OnProcessAgentDelivery(answer->words[0], answer->words[2], answer->error, error)
                  : ApplyCoreReply(answer->command, answer->error, name.c_str(),
                                   answer->payload.data, size, error);
    // The answer belongs to this loop once taken. Its payload is handed on as a bare pointer, so a
    // handler has to copy what it keeps before this point, as the compound list does.
    answer->Release();
    delete answer;
    if (applied != 1) return applied;
  }
}

int CLWSA_Presenter::ApplyCoreReply(int32_t command, int32_t status, const char* coreName,
                                    const uint8_t* payload, uint32_t size, int* error) {
  const int32_t step = LoadStep();
  SLWPresenterCoreNode* node = FindCoreNode(coreName);
  // Awaited means that the answer comes from the core the loop stands at and is for the command
  // noted there. Other answers may still update their node, but they must not move the run's step.
  const bool awaited = node != nullptr && iLoopIndex >= 0 &&
                       iLoopIndex < static_cast<int32_t>(coreNodes.size()) &&
                       node == &coreNodes[iLoopIndex] && node->pendingCommand == command;
  switch (command) {
    case kCoreCmdConnect: {
      if (node == nullptr) return 1;
      CLWDataSet* feature = nullptr;
      if (status == 0 && core != nullptr) {
        const std::string featureName = std::string(node->name) + kRemoteCoreFeatureSuffix;
        core->dataSetRegistry.FindByName(featureName.c_str(), &feature, timeout, nullptr);
      }
      // A status of 0 is not enough: without the core's mirror in the registry the link counts as
      // failed, and the error word then gets kErrPresenterNoNetwork in place of the status.
      if (feature == nullptr) {
        node->bConnected = 0;
        node->pendingCommand = -1;
        if (!awaited || step != kStepCoreNodes) return 1;
        if (error != nullptr) *error = status != 0 ? status : kErrPresenterNoNetwork;
        // The run gives up; the teardown of the next run or of the presenter's end lets the
        // other cores go.
        SetStep(kStepEvaluate);
        return 1;
      }
      // The id is kept rather than the pointer, as the mirror can go with its link; later users
      // lock it by id and notice when it is gone.
      node->idFeatureDataSet = feature->entityId;
      if (!awaited || step != kStepCoreNodes) return 1;
      node->pendingCommand = -1;
      SetStep(kStepCoreCompounds);
      return RunSteps(AM_NETQUEUE, error);
    }
    case kCoreCmdCompounds: {
      // A failed answer leaves the node's earlier compound list as it was.
      if (node == nullptr || status != 0) {
        if (node != nullptr && awaited) node->pendingCommand = -1;
        if (awaited && step == kStepCoreCompounds) {
          if (error != nullptr) *error = status;
          SetStep(kStepEvaluate);
        }
        return 1;
      }
      // A trailing part of a record is cut off: two records and 5 bytes more are stored as two
      // records, with qCompounds 2. An empty answer gives a count of 0, which CoreSetCompound
      // reads as no set.
      const uint32_t whole = size - size % kCoreCompoundRecordSize;
      try {
        node->compounds.assign(payload, payload + whole);
      } catch (const std::bad_alloc&) {
        return Fail(error, lw::kErrArrayGrowFailed);
      }
      node->qCompounds = static_cast<int32_t>(whole / kCoreCompoundRecordSize);
      // The list is also asked for again after a set was loaded. Such an answer refreshes the node
      // above and ends here.
      if (!awaited || step != kStepCoreCompounds) return 1;
      node->pendingCommand = -1;
      SetStep(kStepNextCore);
      return RunSteps(AM_NETQUEUE, error);
    }
    case kNetCtrlLoadCalibSet:
    case kNetCtrlForwardRequest3: {
      // A core that could not take its end action is done with it. The set save is waited for
      // on that core, so its answer is also its completion; the final action is only handed
      // over there and reports its end itself.
      const bool done = status != 0 || command == kNetCtrlLoadCalibSet;
      // The second argument tells EndCoreAction whether the core failed the action; the steps go
      // on only when it returns 1.
      if (node != nullptr && done && EndCoreAction(node, status != 0) == 1) {
        return RunSteps(AM_NETQUEUE, error);
      }
      return 1;
    }
    case kNetCtrlForwardRequest:
      // A core that cannot start the network presenter fails the set-up.
      if (status == 0) return 1;
      if (node != nullptr) node->pendingCommand = -1;
      return Fail(error, status);
    case kNetCtrlReadCalibItem:
      return node != nullptr ? OnCalibItem(node, status, payload, size, error) : 1;
    case kNetCtrlDeviceFiles:
      return OnContentInfo(node, status, payload, size, error);
    // Answers meant for process agents were split off in OnNetworkReply, so what arrives here
    // concerns the display links.
    case kNetCtrlAgentMessage:
      return node != nullptr ? OnDisplaysAssigned(node, status, error) : 1;
    case kNetCtrlReadInteraction:
      return node != nullptr ? OnNetPresenterDisplays(node, status, payload, size, error) : 1;
    case kNetCtrlLoadExchangeFile:
      if (node == nullptr) return 1;
      if (status != 0) {
        // A core that cannot load the run's set fails the set-up.
        node->bLoading = 0;
        return Fail(error, kErrLoadRefused);
      }
      // The load is waited for on that core: its answer is its completion.
      return OnCoreSetLoaded(node, error);
    case kCoreCmdBrowse:
      OnBrowseReply(command, status, coreName, payload, size);
      return 1;
    default:
      return 1;  // the presenter waits for no other answer yet
  }
}

// A failure turns the result to -1 but stops nothing: the remaining requests and cores still get
// their turn. No answers are asked for, since the nodes they would belong to are gone at the end.
int CLWSA_Presenter::EndRemoteParts() {
  int result = 1;
  for (SLWPresenterCoreNode& node : coreNodes) {
    if (node.bConnected == 0 || node.bLocal != 0) continue;
    if (node.bRegistered != 0 && UnregisterAtCore(node) != 1) result = -1;
    const auto send = [&](int32_t command, const void* payload, uint32_t size) {
      if (SendCoreRequest(command, node.name, 0, payload, size) != 1) result = -1;
    };
    for (const auto& [id, kind] : node.remoteAgents) {
      uint8_t stop[lw::kRemoteStopRequestSize];
      lw::BuildRemoteStopRequest(stop, kind, id);
      send(kCoreCmdStopAgent, stop, sizeof stop);
    }
    for (const int32_t kind : node.followedKinds) {
      const int32_t unfollow[2] = {kind, 0};
      send(kCoreCmdUnfollow, unfollow, sizeof unfollow);
    }
    // Sent last, because the stop and unfollow requests before it need the link.
    send(kCoreCmdDisconnect, nullptr, 0);
  }
  // Cleared even after a failure, so a second call finds nothing to do and sends nothing twice.
  coreNodes.clear();
  remoteDisplayIds.clear();
  return result;
}

}  // namespace LWRunTimeEnvironement
