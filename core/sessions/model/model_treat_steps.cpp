// The 3D-model treating's work on the calibration set, the remote cores, the model and the
// computation.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/dx_display_param.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/process_agent_params.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/model3d/generated_meshes.h"
#include "core/imaging/model3d/model_import.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/display_pose_files.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/files/file_names.h"
#include "core/sessions/frame/camera_session.h"
#include "core/sessions/model/model_treat_session.h"
#include "core/steps/frame/step_agent.h"
#include "core/steps/model/model_map_messages.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kCategoryLoad = 23;
constexpr int32_t kFileCode = 15;
// The same selection goes into the local request of RequestSetLoad and into the words SendSetLoad
// puts behind the path, so this core and the remote ones load the same parts of the set.
constexpr int32_t kSelectCalibSet = 175;
constexpr int32_t kNetCmdLoadFile = 10;
// Tells apart the records whose Map3DBmp is read as a display table. CollectRemoteCores passes
// over a super compound without it.
constexpr int32_t kFlagNetworkSet = 0x10000;
constexpr int kErrNoRecord = 21;
constexpr int kErrBadPath = 13;
constexpr int kErrNoPath = 5;
constexpr int kErrNoList = 75;
constexpr int kErrNoEntry = 81;
constexpr int kErrNotConnected = 9;
constexpr int kErrNotSent = 74;
constexpr int kErrNoOutput = 7;
constexpr int kErrNoAgent = 22;
constexpr int kErrOutput = 29;
constexpr int kErrModel = 75;
constexpr int kErrComputation = 59;
constexpr int kErrLoadRefused = 48;
constexpr int32_t kRelayCategory = 28;
constexpr int32_t kRelayToAgents = 34;
constexpr int32_t kPresenterAgentType = 12;
// The message that tells a presenter that the model it shows is computed anew.
constexpr int32_t kPresenterModelNotice = 33;
constexpr int32_t kModelViewWidth = 640;
constexpr int32_t kModelViewHeight = 480;

// The record of the set that was loaded last: a super compound the load left listed.
bool IsLoadedSuperCompound(const lw::SLWCalibCompound& c) {
  // MarkStoredSets sets kExtCalibNotListed on the super compounds stored before a load, so a
  // record without that flag is one that came in afterwards. CollectRemoteCores and MarkStoredSets
  // test store records by the same rule, and the three places have to agree.
  const uint32_t flags = c.MethDesc.fExtCalib;
  return (flags & lw::kExtCalibSuperCompound) != 0 && (flags & lw::kExtCalibNotListed) == 0 &&
         c.superCompoundID >= 0;
}

// The super compound flag rules a record out here, so no record can satisfy both this test and
// IsLoadedSuperCompound, even if it carries both compound flags.
bool IsListedDisplayCompound(const lw::SLWCalibCompound& c) {
  const uint32_t flags = c.MethDesc.fExtCalib;
  return (flags & lw::kExtCalibDisplayCompound) != 0 && (flags & lw::kExtCalibNotListed) == 0 &&
         (flags & lw::kExtCalibSuperCompound) == 0 && c.compoundID >= 0;
}

// Joins the two halves into one number so that times can be compared with == and >. A high part of
// 1 and a low part of 2 give 0x100000002. A time that cannot be converted gives 0, which sorts
// before every real one.
uint64_t FileTimeOf(const lwos::SYSTEMTIME& t) {
  lwos::FILETIME converted{};
  if (!lwos::SystemTimeToFileTime(&t, &converted)) return 0;
  return (static_cast<uint64_t>(converted.dwHighDateTime) << 32) | converted.dwLowDateTime;
}

// Two times that both fail to convert would each give 0 and look equal. The test of a against 0
// keeps such records from matching.
bool SameCreation(const lw::SLWCalibCompound& c, const lwos::SYSTEMTIME& t) {
  const uint64_t a = FileTimeOf(c.tmCreated);
  return a != 0 && a == FileTimeOf(t);
}

// The core's compound of the set's calibration: listed, of the set's creation time.
bool HoldsSetCalibration(const lw::SLWRemoteCore& node) {
  // Needs both the record's state and its time: a listed super compound of another creation time
  // is a different calibration and does not spare the core the load.
  for (const lw::SLWCalibCompound& c : node.compounds) {
    if (IsLoadedSuperCompound(c) && SameCreation(c, node.header.timeStamp)) return true;
  }
  return false;
}

// Every part in use carries texture coordinates.
bool HasTextureCoordinates(const lw::SLWModelMesh& mesh) {
  // An empty mesh has no coordinates to offer and fails. Parts not in use are passed over, so they
  // need none.
  if (mesh.parts.count == 0) return false;
  for (const lw::SLWModelMeshPart& part : mesh.parts) {
    if (part.bUse != 0 && part.bTexCoords == 0) return false;
  }
  return true;
}

// The part of a path after its last separator.
std::string BareName(const char* path) {
  return lw::AfterLastSeparator(path);
}

}  // namespace

// --- the set -------------------------------------------------------------------------------------

int CLWSA_3DModelTreating::CheckSetPath(int* error) {
  // The running agents are stopped before the assembled set is emptied. The set and its folder are
  // cleared before the path is looked at, so an empty path, which is no error, leaves nothing of
  // an earlier set behind.
  if (processAgents.StopAll(timeout) != 1) return StepFailure(error, 106);
  if (ReadTreatParam(error) != 1) return -1;
  assembled.Clear();
  setFolder.clear();
  // The length is bounded by the field, so a path that fills all 260 characters without a
  // terminator is still read correctly.
  const std::string path(treatParam.firstPath, strnlen(treatParam.firstPath, 260));
  if (path.empty()) return 1;
  // Five characters are the least that leave a name before the ending: "a.lws" passes and ".lws"
  // does not. The case of the ending does not matter.
  if (path.size() < 5 || strcasecmp(path.c_str() + path.size() - 4, ".lws") != 0)
    return StepFailure(error, kErrBadPath);
  // A set keeps its files in the folder of its name.
  const std::string folder = path.substr(0, path.size() - 4);
  // The process must be able to read, write and enter the folder. For "/sets/hall.lws" that is
  // "/sets/hall", kept as "/sets/hall/" because AssembleCalibSet copies it as the path of the
  // assembled set.
  if (access(folder.c_str(), R_OK | W_OK | X_OK) != 0) return StepFailure(error, kErrBadPath);
  setFolder = folder + "/";
  return 1;
}

// Takes every super compound now in the store off the list, so that the next load's record is the
// one still listed. This has to happen before the load is posted; afterwards it would hide the new
// record too.
void CLWSA_3DModelTreating::MarkStoredSets() {
  auto* store = static_cast<CLWDS_AbstractResources*>(dsManageAbsResource);
  SLWDataSetHold hold;
  if (store == nullptr || hold.Lock(store, true, this, timeout) != 1) return;
  bool changed = false;
  for (lw::SLWCalibData* r = store->calibs.head; r != nullptr; r = r->next) {
    const uint32_t flags = r->MethDesc.fExtCalib;
    if ((flags & lw::kExtCalibSuperCompound) != 0 && (flags & lw::kExtCalibNotListed) == 0 &&
        r->superCompoundID >= 0) {
      r->MethDesc.fExtCalib |= lw::kExtCalibNotListed;
      changed = true;
    }
  }
  // Hands over whether a record was altered, so a pass that found nothing to mark does not count
  // as a change.
  hold.Unlock(changed);
}

// Returns 1 when no set is named and there is nothing to wait for, and 0 when the load has been
// posted and its outcome is still open. Failures go through StepFailure, with the error of the
// post if it gave one.
int CLWSA_3DModelTreating::RequestSetLoad(int* error) {
  if (treatParam.firstPath[0] == '\0') return 1;
  MarkStoredSets();
  SLWUMA_BehaviourRequest request;
  request.category = kCategoryLoad;
  request.code = kFileCode;
  request.target = entityId;
  request.params[0] = kSelectCalibSet;
  request.params[1] = 0;
  // The parts of the set IDLE's load reads are the request's flags: without them it reads none.
  request.fFlags = kSelectCalibSet;
  std::snprintf(request.path, sizeof request.path, "%s", treatParam.firstPath);
  int err = 0;
  if (core == nullptr || core->frontend.PostBehaviourRequest(&request, &err, false, timeout) != 1)
    return StepFailure(error, err != 0 ? err : kErrComputation);
  return 0;
}

// --- the remote cores ----------------------------------------------------------------------------

int CLWSA_3DModelTreating::CollectRemoteCores(int* error) {
  // Cores of an earlier run are released first, because their connections belong to the list that
  // is about to be filled again. Without a network the result is 1 with no cores, and the treating
  // goes on with the local displays alone.
  if (remote.remoteCores.count > 0) ReleaseRemoteCores();
  coreStates.clear();
  if (!bNetworkUsable) return 1;
  // The network set the load stored: its display table names every core that took part.
  auto* store = static_cast<CLWDS_AbstractResources*>(dsManageAbsResource);
  SLWDataSetHold hold;
  if (store == nullptr || hold.Lock(store, false, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  // The pointer leads into the store's own list, so the hold has to last until the display table
  // has been read for the last time below.
  const lw::SLWCalibData* found = nullptr;
  for (const lw::SLWCalibData* r = store->calibs.head; r != nullptr; r = r->next) {
    const uint32_t flags = r->MethDesc.fExtCalib;
    if (r->PrjInfo.resID >= 0 && r->superCompoundID >= 0 &&
        (flags & lw::kExtCalibSuperCompound) != 0 && (flags & lw::kExtCalibNotListed) == 0 &&
        (flags & kFlagNetworkSet) != 0) {
      found = r;
      break;
    }
  }
  if (found == nullptr) return StepFailure(error, kErrNoRecord);
  int32_t failure = 0;
  if (lw::CollectRemoteCores(&remote, &found->Map3DBmp, &found->tmCreated, &failure) != 1)
    return StepFailure(error, failure);
  const std::string bare = BareName(treatParam.firstPath);
  // Only entries that can be read and are marked as used count. A table without one names no core
  // to work with and ends the step with an error.
  int32_t used = 0;
  for (int32_t i = 0, n = lw::DisplayTableEntryCount(&found->Map3DBmp); i < n; ++i) {
    lw::SLWDisplayTableEntry entry;
    if (lw::ReadDisplayTableEntry(&found->Map3DBmp, i, &entry) == 1 && entry.bUsed != 0) ++used;
  }
  if (used == 0) return StepFailure(error, kErrNoEntry);
  // One state is added per core in list order, so coreStates[i] belongs to the i-th node. Other
  // methods rely on that index, and both lists must be changed together. The alternative name
  // stays empty when it equals the core's path, since a second try would then send the same name.
  for (lw::SLWRemoteCore* node = remote.remoteCores.head; node != nullptr; node = node->next) {
    SLWTreatCoreState state;
    if (bare != node->header.szPath) state.alternativeName = bare;
    coreStates.push_back(state);
  }
  return 1;
}

int CLWSA_3DModelTreating::ConnectRemoteCore(int* error) {
  // iLoop picks the core this pass deals with. A negative result is a failure; any other is handed
  // on as it is, and the core's answer arrives later in ApplyReply.
  remote.remoteIndex = iLoop;
  int32_t failure = 0;
  const int sent = lw::ConnectRemoteCore(&remote, &failure);
  if (sent < 0) return StepFailure(error, failure);
  return sent;
}

int CLWSA_3DModelTreating::RequestRemoteCompounds(int* error) {
  remote.remoteIndex = iLoop;
  lw::SLWRemoteCore* node = remote.RemoteCore(iLoop);
  if (node == nullptr) return StepFailure(error, kErrNoRecord);
  if (node->header.bConnected == 0) return StepFailure(error, kErrNotConnected);
  // Set before the request goes out and cleared by ApplyReply once the list has been stored.
  node->header.bWantsCompounds = 1;
  int32_t failure = 0;
  const int sent = lw::ListRemoteCompounds(&remote, &failure);
  if (sent < 0) return StepFailure(error, failure);
  return sent;
}

int CLWSA_3DModelTreating::RequestRemoteSetLoads(int* error) {
  int32_t i = 0;
  for (lw::SLWRemoteCore* node = remote.remoteCores.head; node != nullptr;
       node = node->next, ++i) {
    SLWTreatCoreState& state = coreStates[static_cast<size_t>(i)];
    // Cleared before the checks, so a core that is skipped, being unconnected or already holding
    // the calibration, cannot keep AllRemoteSetsLoaded waiting.
    state.bLoadPending = false;
    if (node->header.bConnected == 0) continue;
    // The core holds that calibration already.
    if (HoldsSetCalibration(*node)) continue;
    if (node->header.szPath[0] == '\0') return StepFailure(error, kErrNoPath);
    if (SendSetLoad(*node) != 1) return StepFailure(error, kErrNotSent);
    // Set only after the request was sent. ApplyReply clears it when a compound list shows the
    // calibration, not when the core merely accepts the file.
    state.bLoadPending = true;
  }
  return 1;
}

bool CLWSA_3DModelTreating::AllRemoteSetsLoaded() const {
  // With no cores at all the answer is true, so a purely local set has nothing to wait for.
  for (const SLWTreatCoreState& state : coreStates) {
    if (state.bLoadPending) return false;
  }
  return true;
}

int CLWSA_3DModelTreating::OnNetworkReply(int* error) {
  // Takes replies until none is left, since one call may find several waiting. Each reply belongs
  // to this loop and is released and deleted before its result is judged, so an early return does
  // not leak it. Replies behind a failed one stay queued.
  for (;;) {
    lw::SLWNetCtrlRequest* reply = nullptr;
    int32_t failure = 0;
    if (lw::TakeNetCtrlResult(linkNetwork, &reply, &failure, timeout) < 0)
      return StepFailure(error, failure);
    if (reply == nullptr) return 1;
    const int applied = ApplyReply(*reply, error);
    reply->Release();
    delete reply;
    if (applied != 1) return applied;
  }
}

int CLWSA_3DModelTreating::ApplyReply(const lw::SLWNetCtrlRequest& reply, int* error) {
  // Most replies count only in the step that expects them; a late one returns 1 and changes
  // nothing. The number given to RunFrom is the step at which the treating goes on.
  const int32_t current = LoadStep();
  lw::SLWRemoteCore* node = remote.FindRemoteCore(reply.remoteCore);
  switch (reply.command) {
    case lw::kNetCmdConnect: {
      if (current != 5) return 1;
      // A refused connection is not treated as an error of the session: the core is marked
      // unconnected and the steps are resumed at 1. The same happens below when the core's feature
      // data set cannot be found.
      if (node == nullptr || reply.error != 0) {
        if (node != nullptr) node->header.bConnected = 0;
        return RunFrom(1, error);
      }
      CLWDataSet* features = nullptr;
      // The data set is looked up by the core's name with a fixed ending: a core named "left"
      // needs "left_RCFEAT". Its id is kept in the node for later use.
      const std::string featureName = std::string(node->header.szName) + "_RCFEAT";
      core->dataSetRegistry.FindByName(featureName.c_str(), &features, timeout, nullptr);
      if (features == nullptr) {
        node->header.bConnected = 0;
        return RunFrom(1, error);
      }
      node->header.idFeatureDataSet = features->entityId;
      return RunFrom(6, error);
    }
    case kNetCmdLoadFile: {
      if (reply.error != 0) return RetryRemoteSetLoad(node, error);
      // The core took the file: its compound list, asked for again, shows the set's calibration.
      if (node == nullptr || !remote.send ||
          remote.send(0, nullptr, lw::kNetCmdListCompounds, node->header.szName, 1) != 1) {
        return StepFailure(error, kErrNotSent);
      }
      return 1;
    }
    case kNetRequestDataBlock:
      // A map of the running computation that its display's core did not take (the core is
      // gone or refused it): the computation cannot deliver what it computes and is ended.
      if (current != 17 || reply.error == 0) return 1;
      return RunFrom(18, error);
    case lw::kNetCmdCalibItem:
      if (current != 15) return 1;
      // The mask is stored only if the reply carries no error. A reply with an error or a mask
      // that could not be stored leads to step 18 instead of 16.
      return RunFrom(reply.error == 0 && StoreDisplayMask(reply) == 1 ? 16 : 18, error);
    case lw::kNetCmdListCompounds: {
      if (current < 6) return 1;
      if (node == nullptr || reply.error != 0) return RunFrom(1, error);
      // The payload is counted in bytes, and the division drops an incomplete record at its end.
      // If a record took 100 bytes, 250 bytes would give 2 records.
      const int32_t count =
          reply.payload.count / static_cast<int32_t>(sizeof(lw::SLWCalibCompound));
      if (node->compounds.Resize(count) != 1) return RunFrom(1, error);
      if (count > 0) {
        std::memcpy(static_cast<void*>(node->compounds.data), reply.payload.data,
                    static_cast<size_t>(count) * sizeof(lw::SLWCalibCompound));
      }
      node->header.bWantsCompounds = 0;
      // Counts the nodes before this one to get its index in coreStates. The walk ends because the
      // node was found in this same list.
      int32_t i = 0;
      for (lw::SLWRemoteCore* n = remote.remoteCores.head; n != node; n = n->next) ++i;
      if (HoldsSetCalibration(*node)) coreStates[static_cast<size_t>(i)].bLoadPending = false;
      // Step 6 has its list and moves on to 7, while step 10 is run again now that a pending load
      // may be done. In other steps the list is only stored.
      if (current == 6) return RunFrom(7, error);
      if (current == 10) return RunFrom(10, error);
      return 1;
    }
    default:
      return 1;
  }
}

int CLWSA_3DModelTreating::RetryRemoteSetLoad(lw::SLWRemoteCore* node, int* error) {
  // A refused load can be repeated only while step 10 is active and the core is known. In any
  // other case the refusal is final.
  if (node == nullptr || LoadStep() != 10) return StepFailure(error, kErrLoadRefused);
  int32_t i = 0;
  for (lw::SLWRemoteCore* n = remote.remoteCores.head; n != node; n = n->next) ++i;
  SLWTreatCoreState& state = coreStates[static_cast<size_t>(i)];
  // Once more under the name of this core's set: the cores may keep it under that name.
  if (!state.bLoadPending || state.alternativeName.empty() ||
      state.alternativeName == node->header.szPath) {
    return StepFailure(error, kErrLoadRefused);
  }
  // Overwriting the path also limits the retry to one. If "hall_b.lws" is refused, "hall.lws" is
  // sent; a second refusal finds both names equal above and fails. The load stays marked as
  // pending throughout.
  std::snprintf(node->header.szPath, sizeof node->header.szPath, "%s",
                state.alternativeName.c_str());
  return SendSetLoad(*node) == 1 ? 1 : StepFailure(error, kErrNotSent);
}

int CLWSA_3DModelTreating::SendSetLoad(const lw::SLWRemoteCore& node) {
  // The file, then the words the remote core's load takes unchanged.
  uint8_t payload[272] = {};
  // The path takes bytes 0 to 259 and the three words follow at 260, 264 and 268, which makes 272
  // bytes in all. The receiver finds the words by position, so the path always takes its full
  // width.
  std::memcpy(payload, node.header.szPath, 260);
  const int32_t words[3] = {kSelectCalibSet, 0, 1};
  std::memcpy(payload + 260, words, sizeof words);
  return remote.send && remote.send(sizeof payload, payload, kNetCmdLoadFile, node.header.szName,
                                    1) == 1
             ? 1
             : 0;
}

int CLWSA_3DModelTreating::ReleaseRemoteCores() {
  int released = 1;
  if (remote.remoteCores.count > 0 && bNetworkUsable) {
    // A core that never took the connection has nothing to let go.
    for (lw::SLWRemoteCore* node = remote.remoteCores.head; node != nullptr; node = node->next) {
      if (node->header.bConnected == 0) node->header.bValid = 0;
    }
    released = lw::ReleaseRemoteCores(&remote, core, this, timeout);
  }
  // The two lists go together and even after a failed release, so no state is left without its
  // core. The failure is still reported through the result.
  remote.remoteCores.Clear();
  coreStates.clear();
  return released;
}

// --- the assembled set ---------------------------------------------------------------------------

int CLWSA_3DModelTreating::AddLocalCompound(int* error) {
  SLWCalibCompoundArray compounds;
  {
    SLWDataSetHold hold;
    if (dsManageAbsResource == nullptr || hold.Lock(dsManageAbsResource, false, this, timeout) != 1 ||
        dsManageAbsResource->ReadLocked(this, kChannelCalibCompounds, &compounds) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
  }
  // The set the load left listed; a core that calibrated its displays alone has a display
  // compound instead, the newest one counts.
  const lw::SLWCalibCompound* chosen = nullptr;
  for (const lw::SLWCalibCompound& c : compounds) {
    if (IsLoadedSuperCompound(c)) {
      chosen = &c;
      break;
    }
  }
  if (chosen == nullptr) {
    // Reached only without a loaded super compound. Of equally old display compounds the first one
    // stays chosen, because only a later time replaces it.
    for (const lw::SLWCalibCompound& c : compounds) {
      if (IsListedDisplayCompound(c) &&
          (chosen == nullptr || FileTimeOf(c.tmCreated) > FileTimeOf(chosen->tmCreated))) {
        chosen = &c;
      }
    }
  }
  if (chosen == nullptr) return StepFailure(error, kErrNoRecord);
  int32_t failure = 0;
  // The whole compound list goes along with the chosen record. An empty local core name is
  // replaced by "local", so the displays are never added under an empty name.
  if (lw::SLWCalibSetContent::AddCompound(&assembled, chosen, remote.localCore[0] != '\0'
                                                                  ? remote.localCore
                                                                  : "local",
                                          compounds.data, compounds.count, &failure) != 1) {
    return StepFailure(error, failure);
  }
  return 1;
}

int CLWSA_3DModelTreating::AssembleCalibSet(int* error) {
  // Starts from an empty set, so a repeated run does not add displays twice. The local compound
  // comes first, then that of each connected core.
  assembled.Clear();
  std::snprintf(assembled.path, sizeof assembled.path, "%s", setFolder.c_str());
  if (AddLocalCompound(error) != 1) return -1;
  for (lw::SLWRemoteCore* node = remote.remoteCores.head; node != nullptr; node = node->next) {
    if (node->header.bConnected == 0) continue;
    const lw::SLWCalibCompound* chosen = nullptr;
    for (const lw::SLWCalibCompound& c : node->compounds) {
      if (IsLoadedSuperCompound(c) && SameCreation(c, node->header.timeStamp)) chosen = &c;
    }
    // A connected core without the set's calibration ends the assembly, since its displays would
    // be missing from the computation. Unconnected cores were passed over above.
    if (chosen == nullptr) return StepFailure(error, kErrNoRecord);
    int32_t failure = 0;
    if (lw::SLWCalibSetContent::AddCompound(&assembled, chosen, node->header.szName,
                                            node->compounds.data, node->compounds.count,
                                            &failure) != 1) {
      return StepFailure(error, failure);
    }
  }
  // A set without displays leaves nothing to compute.
  if (assembled.displays.count == 0) return StepFailure(error, kErrNoRecord);
  int err = 0;
  if (lw::ReadDisplayPoseFiles(&assembled, &err) != 1) return StepFailure(error, kErrNoRecord);
  // Every display needs its pose for the computation.
  for (lw::SLWCalibSetDisplay* d : assembled.displays) {
    lw::SLWPoseRecord pose{};
    std::memcpy(&pose, d->pose, sizeof pose);
    if (d->poseFilePath[0] == '\0' || lw::SLWPoseRecord::IsValid(&pose) != 1)
      return StepFailure(error, kErrNoPath);
  }
  // The spaces are made from the assembled displays, so this follows the assembly. It precedes the
  // write below, so a failure here leaves the exchange without the new set.
  if ((treatParam.fFlags & kFlagContentSpacePerDisplay) != 0 && MakeDisplaySpaces(error) != 1)
    return -1;
  if (linkExchange == nullptr || LockLinkForWrite(linkExchange) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  // Takes over the lock obtained just above, so that every return from here on gives it back.
  SLWLinkHold hold;
  hold.Adopt(linkExchange);
  if (linkExchange->Write(kChannelCalibSetContent, &assembled) != 1)
    return StepFailure(error, kErrNotSent);
  return 1;
}

// --- the model view output -----------------------------------------------------------------------

int CLWSA_3DModelTreating::CreateModelView(int* error) {
  // An existing view is kept, so the step can be run again without opening a second output.
  if (pModelView != nullptr) return 1;
  SLWDeviceInfoArray outputs;
  {
    SLWDataSetHold hold;
    if (dsManageResource == nullptr || hold.Lock(dsManageResource, false, this, timeout) != 1 ||
        dsManageResource->ReadLocked(this, kChannelDisplayResources, &outputs) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
  }
  // The output on the front end's monitor, else the first one.
  const uint32_t monitor = session_devices::FrontendMonitor(this);
  const lw::SLWDeviceInfo* device = outputs.count > 0 ? &outputs[0] : nullptr;
  // A monitor of 0 means that none is known; the search is then skipped and the first output stays
  // chosen.
  for (int32_t i = 0; monitor != 0 && i < outputs.count; ++i) {
    if (static_cast<uint32_t>(outputs[i].iWord0) == monitor) {
      device = &outputs[i];
      break;
    }
  }
  if (device == nullptr) return StepFailure(error, kErrNoOutput);
  CLWIAP_DxDisplay param;
  param.iDeviceMode = CLWIAP_DxDisplay::kOwnWindowMode;
  param.view.fFlags = 3;
  param.view.tMode = 10;
  param.view.iDisplay = device->resID;
  param.view.iWords[2] = kModelViewWidth;
  param.view.iWords[3] = kModelViewHeight;
  param.dxParam = dxParam;
  int32_t agentId = -1;
  const int made = CreateDxDisplayAgent(&param, dsManageResource, true, &agentId, error);
  if (made < 0 || agentId < 0) return StepFailure(error, kErrOutput);
  pModelView = core->deviceAgentRegistry.FindById(agentId, timeout, nullptr);
  if (pModelView == nullptr) return StepFailure(error, kErrNoAgent);
  // Cleared before the lookup by the agent's name, so that a failed lookup cannot pass for the
  // data set of an earlier view.
  dsModelView = nullptr;
  core->dataSetRegistry.FindByName(pModelView->name, &dsModelView, timeout, nullptr);
  if (dsModelView == nullptr) return StepFailure(error, kErrNoAgent);
  iModelViewDisplay = device->resID;
  // A display output another agent holds is handed over first (AM_DEVICE_GRANTED).
  return made == 1 ? 1 : 0;
}

bool CLWSA_3DModelTreating::ReleaseModelView() {
  bool released = true;
  if (pModelView != nullptr && peers.DetachAgent(pModelView->entityId, timeout) != 1)
    released = false;
  // The members are cleared even if the detaching failed, so that the next CreateModelView makes a
  // new view instead of keeping this one.
  pModelView = nullptr;
  dsModelView = nullptr;
  iModelViewDisplay = -1;
  return released;
}

// --- the model -----------------------------------------------------------------------------------

int CLWSA_3DModelTreating::LoadModel(int* error) {
  if (linkExchange == nullptr || LockLinkForWrite(linkExchange) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  SLWLinkHold hold;
  hold.Adopt(linkExchange);
  lw::SLWModelMesh& mesh = pExchange->mesh;
  // Vertices without a file path mark a mesh that came from no model file. If no content space is
  // named either, such a mesh is kept as it is.
  const bool built = mesh.vertices.count > 0 && mesh.header.path[0] == '\0';
  int err = 0;
  int loaded = 1;
  if (treatParam.secondPath[0] != '\0') {
    lw::SLWContentSpace space;
    if (core->frontend.GetContentSpace(treatParam.secondPath, &space, &err, timeout) != 1)
      return StepFailure(error, err);
    const char* file = space.model.name;
    if (file[0] != '\0') {
      // A mesh already built from this file is used again, which saves reading the model. The bit
      // 0x40 of the space forces a new build even for the same file.
      const bool same = mesh.vertices.count > 0 && std::strcmp(mesh.header.path, file) == 0;
      if (!same || (space.header.iWord & 0x40) != 0) {
        loaded = lw::BuildModel3DMesh(&space.model, &mesh, &err);
      }
      // A space of texture coordinates names the content by the model's own coordinates.
      if (loaded == 1 && space.header.kind == lw::kContentSpaceTexture &&
          !HasTextureCoordinates(mesh)) {
        loaded = 0;
        err = kErrModel;
      }
    } else {
      const lw::SLWContentSpaceHeader& h = space.header;
      const float rect[4] = {h.defaultModelLeft, h.defaultModelTop, h.defaultModelRight,
                             h.defaultModelBottom};
      mesh.Clear();
      // The rectangle is left, top, right, bottom with top above bottom, so both steps are
      // positive. With the extents MakeDisplaySpaces writes, (1000 + 1000) / 10 gives a step of
      // 200 in each direction.
      loaded = lw::BuildFlatGridMesh(&mesh, rect, (rect[2] - rect[0]) / 10.0f,
                                     (rect[1] - rect[3]) / 10.0f, &err);
    }
  } else if (!built) {
    mesh.Clear();
    const float* r = treatParam.rect;
    loaded = lw::BuildFlatGridMesh(&mesh, r, (r[2] - r[0]) / 10.0f, (r[1] - r[3]) / 10.0f, &err);
  }
  // The computation takes the model when it starts: nobody is told of it now.
  linkExchange->DiscardNotify();
  hold.Unlock();
  if (loaded != 1) return StepFailure(error, err != 0 ? err : kErrModel);
  return 1;
}

void CLWSA_3DModelTreating::ResetDisplayMasks() {
  const auto reset = [](lw::SLWCalibSetContent* content) {
    for (lw::SLWCalibSetDisplay* d : content->displays) {
      for (float& f : d->factors) f = 1.0f;
    }
  };
  // Both copies are reset: the session's own set and the published one, which needs the link's
  // write lock. If the published set has no displays nothing was changed there, and the
  // notification is dropped.
  reset(&assembled);
  if (linkExchange == nullptr || LockLinkForWrite(linkExchange) != 1) return;
  SLWLinkHold hold;
  hold.Adopt(linkExchange);
  reset(&pExchange->content);
  if (pExchange->content.displays.count == 0) linkExchange->DiscardNotify();
}

// --- per-display masks ---------------------------------------------------------------------------

int CLWSA_3DModelTreating::RequestDisplayMask(int* error) {
  lw::SLWCalibSetDisplay* d =
      iLoop < assembled.displays.count ? assembled.displays.data[iLoop] : nullptr;
  // This core's displays keep the masks they have: only another core serves its displays'.
  if (d == nullptr || d->name[0] == '\0' || std::strcmp(d->name, remote.localCore) == 0 ||
      !bNetworkUsable) {
    return 1;
  }
  lw::SLWCalibItemSelector selector{0, d->displayId, -1, -1, lw::kItemMask, 0, 0, {}};
  if (!remote.send ||
      remote.send(sizeof selector, &selector, lw::kNetCmdCalibItem, d->name, 1) != 1) {
    return StepFailure(error, kErrModel);
  }
  // 0 means that the mask is on its way. iLoop must stay on this display until then, because
  // StoreDisplayMask compares the answer with the display at iLoop.
  return 0;
}

int CLWSA_3DModelTreating::StoreDisplayMask(const lw::SLWNetCtrlRequest& reply) {
  lw::SLWCalibItemAnswer answer;
  if (lw::ParseCalibItemAnswer(reply.payload.data, static_cast<size_t>(reply.payload.count),
                               &answer) != 1 ||
      answer.selector.kind != lw::kItemMask) {
    return 0;
  }
  lw::SLWCalibSetDisplay* d =
      iLoop < assembled.displays.count ? assembled.displays.data[iLoop] : nullptr;
  // An answer for another display changes nothing.
  if (d == nullptr || d->poseFilePath[0] == '\0' || std::strcmp(d->name, reply.remoteCore) != 0 ||
      answer.selector.displayId != d->displayId) {
    return 1;
  }
  // The answer holds the mask plane and, if exactly 16 bytes follow it, four factors. A plane of
  // 307200 bytes with 307216 bytes of data brings both; a plane size of 0 with 16 bytes brings the
  // factors alone, and no file is written.
  const uint32_t planeSize = static_cast<uint32_t>(answer.head.BytPerBm);
  if (answer.dataSize == planeSize + 4 * sizeof(float)) {
    std::memcpy(d->factors, answer.data + planeSize, sizeof d->factors);
  }
  if (planeSize == 0) return 1;
  lw::SLWImage mask;
  mask.desc = answer.head;
  auto* plane = new (std::nothrow) lw::SLWImageBuffer();
  if (plane == nullptr ||
      lw::SLWImageBuffer::Alloc(plane, planeSize, std::max(answer.head.Height, 1), 0) != 1) {
    delete plane;
    return 0;
  }
  std::memcpy(plane->data, answer.data, planeSize);
  mask.planes.PushBack(plane);
  // Written whole under a temporary name, so that no half mask is ever beside the pose file.
  const std::string path = std::string(d->poseFilePath) + ".umsk";
  const std::string temporary = path + ".tmp";
  // The temporary file lies in the same folder as the final one, so the rename replaces an older
  // mask in one step. If saving or renaming fails, the temporary file is removed.
  if (lw::SaveImagePlaneBmp(&mask, 0, temporary.c_str(), 0) != 1 ||
      std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return 0;
  }
  return 1;
}

// --- the computation -----------------------------------------------------------------------------

void CLWSA_3DModelTreating::NotifyPresenters() {
  AgentIdArray ids;
  ids.Init();
  int err = 0;
  if (core == nullptr ||
      core->agentRegistry.ListByType(kPresenterAgentType, &ids, timeout, &err) != 1 ||
      ids.count <= 0) {
    return;
  }
  // IDLE hands the message to each of them and waits for them; what they answer is theirs.
  SLWUMA_BehaviourRequest request;
  request.category = kRelayCategory;
  request.code = kRelayToAgents;
  request.extra[0] = kPresenterModelNotice;
  // The request only points to the local id list, so the post below has to wait: the list must
  // live until the message has been handed out. RequestSetLoad, which points to nothing local,
  // does not wait.
  request.pWidePath = &ids;
  core->frontend.PostBehaviourRequest(&request, &err, true, timeout);
}

int CLWSA_3DModelTreating::StartComputation(bool interactiveUpdate, int* error) {
  // The previous computation is stopped before anything else, even when an interactive update then
  // turns out to have nothing to do and returns 1. Presenters are told only of a full computation,
  // not of an interactive update.
  if (processAgents.StopAll(timeout) != 1) return StepFailure(error, kErrComputation);
  if (interactiveUpdate && (!Interactive() || dsGui == nullptr)) return 1;
  if (!interactiveUpdate) NotifyPresenters();
  CLWPAP_3DModelComputation param;
  // An id of -1 stands for an input that does not exist, so the computation can start without a
  // model view or a network configuration.
  param.idInputSet1 = dsModelView != nullptr ? dsModelView->entityId : -1;
  param.idInputSet2 = OwnDataSetId();
  param.idInputSet3 = pExchange != nullptr ? pExchange->entityId : -1;
  param.idInputSet4 = dsNetworkConfig != nullptr ? dsNetworkConfig->entityId : -1;
  param.idNotifySet = interactiveUpdate ? GuiDataSetId() : -1;
  param.tComputeMode = modelMode == 2 ? 2 : 1;
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateModelComputationAgent("PA_MODELCOMPUTE_3DT", &param, agent, e);
      },
      nullptr, nullptr, error);
}

int CLWSA_3DModelTreating::EndComputation(int* error) {
  if (processAgents.StopAll(timeout) != 1) return StepFailure(error, kErrComputation);
  // The parameters are published after the computation has been stopped, and only if they were
  // marked as changed.
  if (bTreatParamDirty && PublishTreatParam() != 1) return StepFailure(error, lw::kErrDataSetBusy);
  return 1;
}

}  // namespace LWRunTimeEnvironement
