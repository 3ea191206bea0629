#include "core/sessions/network/network_calib_runs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/agents/process_kinds.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/network_controller.h"
#include "core/sessions/network/network_calib_saving.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_core_calib_sets.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

struct SLWTypeMethod {
  int32_t method;
  uint32_t formBits;
};

// Types 0 singlemanual, 1 oldany, 2 any, 3 flat, 4 curved, 5 externp2c, 6 roundcave, 7 manual,
// 8 preceeding, 9 extern3dmodel.
constexpr SLWTypeMethod kTypeMethods[] = {{0, 0}, {1, 0}, {2, 0}, {2, kCalibFlagFlat},
                                          {2, kCalibFlagCurved}, {3, 0}, {4, 0}, {5, 0},
                                          {6, 0}, {7, 0}};
constexpr uint32_t kFormBits = kCalibFlagFlat | kCalibFlagCurved;
// The start block's flags: ids follow (0x1), the content values are valid (0x200).
constexpr uint32_t kRunBlockFlags = 0x201;
constexpr int32_t kOriginNetworkPeer = 2;

}  // namespace

int MapCalibTypeToMethod(int32_t type, uint32_t* flags, int32_t* method) {
  if (type < 0 || type >= static_cast<int32_t>(std::size(kTypeMethods)) || flags == nullptr ||
      method == nullptr) {
    return 0;
  }
  *method = kTypeMethods[type].method;
  *flags = (*flags & ~kFormBits) | kTypeMethods[type].formBits;
  return 1;
}

int32_t MapMethodToCalibType(int32_t method, uint32_t flags) {
  for (size_t type = 0; type < std::size(kTypeMethods); ++type) {
    if (kTypeMethods[type].method == method && kTypeMethods[type].formBits == (flags & kFormBits)) {
      return static_cast<int32_t>(type);
    }
  }
  return -1;
}

int ApplyMethodToGeoMethod(const lw::SLWMethDesc& method, SLWNetGeoMethod* geo) {
  auto selects = [geo](int field) { return (geo->fFlags & lw::kNetCalibValueFlags[field]) != 0; };
  if (selects(kNetGeoFieldBlend)) geo->fields[kNetGeoFieldBlend] = method.tDisplayArrangement;
  if (selects(kNetGeoFieldAspect)) {
    std::memcpy(&geo->fields[kNetGeoFieldAspect], &method.defCntRatio, sizeof method.defCntRatio);
  }
  if (selects(kNetGeoFieldFactor)) {
    std::memcpy(&geo->fields[kNetGeoFieldFactor], &method.fGeomCorrAreaSz,
                sizeof method.fGeomCorrAreaSz);
  }
  const int32_t type = MapMethodToCalibType(method.tCorrGeom, method.fExtCalib);
  if (type < 0) return 0;
  if (selects(kNetGeoFieldCalibType)) geo->fields[kNetGeoFieldCalibType] = type;
  return 1;
}

bool CompoundMatchesCalibType(int32_t type, int32_t compoundMethod, uint32_t compoundFlags) {
  uint32_t flags = 0;
  int32_t method = -1;
  if (MapCalibTypeToMethod(type, &flags, &method) != 1) return false;
  return compoundMethod == method && (compoundFlags & kFormBits) == flags;
}

std::vector<int32_t> CompoundDisplays(const lw::SLWCalibCompound& compound) {
  std::vector<int32_t> displays;
  for (const lw::SLWScatterCalibInfo& entry : compound.ScatterCalibInfo) {
    if (entry.bSuitable == 0) break;
    displays.push_back(entry.srcPrjInfo.resID);
  }
  return displays;
}

int32_t CoverWithChosenCompounds(std::vector<int32_t>* remote,
                                 const std::vector<const lw::SLWCalibCompound*>& chosen) {
  int32_t counted = 0;
  for (const lw::SLWCalibCompound* compound : chosen) {
    if (compound == nullptr) continue;
    const std::vector<int32_t> displays = CompoundDisplays(*compound);
    const bool fits = !displays.empty() && std::all_of(displays.begin(), displays.end(), [&](int32_t d) {
      return std::find(remote->begin(), remote->end(), d) != remote->end();
    });
    if (!fits) continue;
    ++counted;
    for (int32_t& index : *remote) {
      if (std::find(displays.begin(), displays.end(), index) != displays.end()) index = -1;
    }
  }
  return counted;
}

bool WaitsForCameraRelease(uint32_t waitMs, int32_t runFlags, bool anotherCoreFollows) {
  return waitMs > 0 && (runFlags & (kRunInteractive | kRunManualFine)) == 0 && anotherCoreFollows;
}

std::vector<int32_t> TakeRunDisplays(std::vector<int32_t>* remote, size_t from, bool single) {
  std::vector<int32_t> taken;
  for (size_t i = from; i < remote->size(); ++i) {
    if ((*remote)[i] < 0) continue;
    taken.push_back((*remote)[i]);
    (*remote)[i] = -1;
    if (single) break;
  }
  return taken;
}

int32_t BuildCoreRunRequest(const SLWCoreRunSpec& spec, std::vector<int32_t>* displays,
                            SLWUMA_BehaviourRequest* request) {
  *request = SLWUMA_BehaviourRequest{};
  request->category = 2;
  request->code = kProcessKindMultiCalib;
  request->target = -1;
  request->params[0] = 0;
  request->params[1] = 1;
  request->params[3] = spec.fRunFlags;
  SLWCalibRequestOptions block;
  block.fFlags = kRunBlockFlags;
  block.iWords1[0] = spec.displayChanged;
  block.fDefCntRatio = spec.contentAspect;
  block.fGeomCorrAreaSz = spec.contentFactor;
  const auto count = static_cast<int32_t>(
      std::min<size_t>(displays->size(), static_cast<size_t>(kMaxRunDisplays)));
  block.qIds = count;
  std::memcpy(request->path, &block, sizeof block);
  // The ids run on from the block's last word to the end of the path field.
  constexpr size_t kFirstId = offsetof(SLWCalibRequestOptions, idFirst);
  static_assert(kFirstId + kMaxRunDisplays * sizeof(int32_t) <= kBehaviourRequestPathSize);
  std::memcpy(request->path + kFirstId, displays->data(), count * sizeof(int32_t));
  displays->erase(displays->begin(), displays->begin() + count);
  request->origin = kOriginNetworkPeer;
  std::snprintf(request->originName, sizeof request->originName, "%s",
                spec.masterName != nullptr ? spec.masterName : "");
  request->idRequester = spec.idSession;
  return count;
}

}  // namespace LWRunTimeEnvironement

// --- the runs of the network calibration session -------------------------------------------------

namespace LWRunTimeEnvironement {
namespace {

// Requests of the network controller the runs use.
constexpr int32_t kForwardRequest = 2;
constexpr int32_t kFollowKind = 4;
constexpr int32_t kUnfollowKind = 5;
// The agent kinds of a core's calibration session and of its network presenter.
constexpr int32_t kCalibSessionKind = kProcessKindMultiCalib;
constexpr int32_t kPresenterKind = kProcessKindNetPresenter;
// The member of the presenter's interaction that holds its display list, as a member bit.
constexpr uint32_t kDisplayListMemberBit = 1u << 1;
// The interaction kind of the core's calibration dialogs.
constexpr int32_t kCalibDialogKind = 12;
constexpr uint32_t kCompoundBytes = sizeof(lw::SLWCalibCompound);
constexpr int32_t kCtrlChosenList = 6;
constexpr int kErrRunRefused = 14;

// The chosen entries of a type-6 block {use, index}: the indices in use.
std::vector<int32_t> ChosenIndices(const lw::SLWUMA_GUICtrlData& block) {
  std::vector<int32_t> chosen;
  if (block.type != kCtrlChosenList || block.initBuffer == nullptr || block.initSize < 8 ||
      block.workBuffer == nullptr) {
    return chosen;
  }
  int32_t count = 0;
  std::memcpy(&count, block.initBuffer + 4, 4);
  const uint32_t fits = block.workSize / 8;
  for (uint32_t i = 0; count > 0 && i < std::min<uint32_t>(static_cast<uint32_t>(count), fits);
       ++i) {
    int32_t entry[2];
    std::memcpy(entry, block.workBuffer + i * 8, sizeof entry);
    if (entry[0] != 0) chosen.push_back(entry[1]);
  }
  return chosen;
}

}  // namespace

namespace {

bool HasDisplaysLeft(const SLWNetCalibCoreNode& node) {
  return std::any_of(node.vRemoteIndices.begin(), node.vRemoteIndices.end(),
                     [](int32_t index) { return index >= 0; });
}

}  // namespace

int CLWSA_NetCalib::CheckCoreStep(int* error) {
  if (qCoreIndex >= remoteCores.size()) {
    iJumpStep = kCoreDoneStep;
    return 1;
  }
  SLWNetCalibCoreNode* node = &remoteCores[qCoreIndex];
  if (node->bConnected == 0) {
    iJumpStep = kCoreDoneStep;
    return 1;
  }
  if (node->bChecked == 0) {
    if (CheckCoreCalibrations(node, error) != 1) return -1;
    node->bChecked = 1;
    node->qRuns = 0;
    qPartIndex = 0;
    SetProgressRowForCore(node);
  }
  SetTaskState(kTaskStateRunning, static_cast<int32_t>(qCoreIndex));
  return 1;
}

int CLWSA_NetCalib::RunCoreStep(int* error) {
  if (qCoreIndex >= remoteCores.size()) {
    iJumpStep = kCoreDoneStep;
    return 1;
  }
  SLWNetCalibCoreNode* node = &remoteCores[qCoreIndex];
  if (node->bRunActive != 0) return 0;  // its session has not ended yet
  WriteGuiMode(kNetGuiRunning);
  const int started = StartCoreCalibration(node, error);
  node->bRunAsked = started == 0 ? 1 : 0;
  if (started < 0) return -1;
  if (started == 0) return 0;
  // Nothing left to ask the core for: it is done.
  iJumpStep = kCoreDoneStep;
  return 1;
}

int CLWSA_NetCalib::RunWaitStep() {
  if (qCoreIndex < remoteCores.size() && remoteCores[qCoreIndex].bRunActive != 0) return 0;
  return 1;
}

void CLWSA_NetCalib::NoteRunBegun() {
  if (LoadStep() != kRunStep || qCoreIndex >= remoteCores.size()) return;
  const SLWNetCalibCoreNode& node = remoteCores[qCoreIndex];
  if (node.bRunActive != 0 && node.bRunStarted != 0 && node.bPending == 0) SetStep(kRunWaitStep);
}

int CLWSA_NetCalib::CoreDoneStep(int* error) {
  if (qCoreIndex < remoteCores.size()) {
    SLWNetCalibCoreNode* node = &remoteCores[qCoreIndex];
    if (node->bConnected != 0 && node->bRunAsked != 0 && HasDisplaysLeft(*node)) {
      // The core's calibration session of the last run lets its camera and outputs go before
      // the next one starts (the session's thread waits; messages queue meanwhile).
      std::this_thread::sleep_for(std::chrono::milliseconds(kPauseBetweenRunsMs));
      iJumpStep = kRunStep;
      return 1;
    }
    node->bRunAsked = 0;
    if (EndCoreCalibration(node) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    AdvanceProgress(25, 25);
    if (++qCoreIndex < remoteCores.size()) {
      iJumpStep = 15;
      return 1;
    }
  }
  SetTaskState(kTaskStateRunning, -1);
  qCoreIndex = 0;
  iJumpStep = kCollectStep;
  return 1;
}

int CLWSA_NetCalib::CheckCoreCalibrations(SLWNetCalibCoreNode* node, int* error) {
  node->vRemoteIndices = node->vDisplays;
  lw::SLWUMA_GUICtrlData chosenBlock;
  {
    SLWDataSetHold hold(pOwnDs, false, this, timeout);
    if (!hold.IsHeld()) return StepFailure(error, lw::kErrDataSetBusy);
    pOwnDs->ReadLocked(this, kChannelNetMemberCtrlData, &chosenBlock);
  }
  std::vector<const lw::SLWCalibCompound*> chosen;
  std::vector<lw::SLWCalibCompound> copies(node->compounds.size() / kCompoundBytes);
  for (size_t i = 0; i < copies.size(); ++i) {
    std::memcpy(static_cast<void*>(&copies[i]), node->compounds.data() + i * kCompoundBytes,
                kCompoundBytes);
  }
  // With a calibration type, a compound of another kind stands for nothing of this run.
  const int32_t type = geoParam.CalibType();
  // The choice over the block, or the one made before the displays were offered over it.
  const lw::SLWUMA_GUICtrlData& choice =
      chosenBlock.type == kCtrlChosenList ? chosenBlock : chosenCompounds;
  for (int32_t index : ChosenIndices(choice)) {
    if (index < 0 || static_cast<size_t>(index) >= copies.size()) continue;
    const lw::SLWCalibCompound& compound = copies[index];
    if (type >= 0 && !CompoundMatchesCalibType(type, compound.MethDesc.tCorrGeom,
                                               compound.MethDesc.fExtCalib)) {
      continue;
    }
    chosen.push_back(&compound);
  }
  chosenBlock.Free();
  // The results take what was chosen for the core before its other compounds.
  node->chosenKeys.clear();
  for (const lw::SLWCalibCompound* compound : chosen) {
    node->chosenKeys.emplace_back(compound->compoundID, compound->tmCreated);
  }
  CoverWithChosenCompounds(&node->vRemoteIndices, chosen);
  return 1;
}

int CLWSA_NetCalib::FollowCoreRuns(SLWNetCalibCoreNode* node, bool follow) {
  if ((node->bFollowing != 0) == follow) return 1;
  // The controller is asked to follow the core's calibration sessions; the session's record in
  // the core's mirror (registered with the session) collects their starts and ends.
  const int32_t kind[2] = {kCalibSessionKind, 0};
  if (SendRemoteRequest(follow ? kFollowKind : kUnfollowKind, node->name.c_str(), 0, sizeof kind,
                        kind) != 1) {
    return -1;
  }
  node->bFollowing = follow ? 1 : 0;
  return 1;
}

bool CLWSA_NetCalib::CoreRunsCalibration(const SLWNetCalibCoreNode& node) {
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core == nullptr || node.idFeature < 0 ||
      core->dataSetRegistry.LockById(node.idFeature, this, false, &feature, timeout, &err) != 1) {
    return false;
  }
  int32_t running[8] = {};
  SLWFeatureQuery query;
  query.operation = kFeatureQueryAgentsOfType;
  query.agentType = kCalibSessionKind;
  query.bufferSize = sizeof running;
  query.pBuffer = running;
  const bool any = feature->ReadLocked(this, kChannelFeatureQuery, &query) == 1 && query.qResults > 0;
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  return any;
}

int CLWSA_NetCalib::StartCoreCalibration(SLWNetCalibCoreNode* node, int* error) {
  // A set of the core's displays calibrated together before is calibrated together again.
  std::vector<int32_t> displays;
  if (bSingleDisplayCompounds == 0) displays = TakeSetOfNextDisplay(node, qPartIndex);
  if (displays.empty()) {
    displays = TakeRunDisplays(&node->vRemoteIndices, qPartIndex, bSingleDisplayCompounds != 0);
  }
  if (displays.empty()) return 1;
  char master[72] = {};
  int err = 0;
  if (core != nullptr) core->frontend.GetNetworkInterfaceName(master, sizeof master, &err, timeout);
  SLWCoreRunSpec spec;
  spec.fRunFlags = netState.fRunFlags;
  spec.displayChanged = netState.displayChanged;
  spec.masterName = master;
  spec.idSession = entityId;
  spec.contentAspect = geoParam.FloatField(kNetGeoFieldAspect, spec.contentAspect);
  spec.contentFactor = geoParam.FloatField(kNetGeoFieldFactor, spec.contentFactor);
  SLWUMA_BehaviourRequest request;
  // More displays than one request holds go back for the next run.
  BuildCoreRunRequest(spec, &displays, &request);
  for (int32_t left : displays) node->vRemoteIndices.push_back(left);
  const bool followed = node->bFollowing != 0;
  if (FollowCoreRuns(node, true) != 1) return StepFailure(error, kErrNetNotWritten);
  // A core that already runs a calibration session (the subscription was there before) is not
  // asked for another: the displays of this run count as done.
  if (followed && CoreRunsCalibration(*node)) return 1;
  uint8_t wire[kWireRequestSize];
  BehaviourRequestToWire(request, wire);
  node->bRunStarted = 0;
  node->bRunActive = 1;
  ++node->qRuns;
  NotePending(node, kForwardRequest);
  iCoreError = 0;
  runAsked = std::chrono::steady_clock::now();
  if (SendRemoteRequest(kForwardRequest, node->name.c_str(), 1, sizeof wire, wire) != 1) {
    node->bRunActive = 0;
    node->bPending = 0;
    --qPending;
    return StepFailure(error, kErrNetNotWritten);
  }
  return 0;
}

bool CLWSA_NetCalib::CoreReportedRun(const SLWNetCalibCoreNode& node) {
  if (CoreRunsCalibration(node)) return true;
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core == nullptr || node.idFeature < 0 ||
      core->dataSetRegistry.LockById(node.idFeature, this, false, &feature, timeout, &err) != 1) {
    return false;
  }
  // A session that began and ended already is only in the events the session has yet to read.
  bool reported = false;
  if (const SLWFeatureWatcher* own = ReadFeatureWatcher(feature, this)) {
    for (const SLWFeatureAgentEvent* e = own->agentEvents.head; e != nullptr; e = e->next) {
      reported = reported || e->agentType == kCalibSessionKind;
    }
  }
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  return reported;
}

int CLWSA_NetCalib::AwaitRunStart(int* error) {
  if (qCoreIndex >= remoteCores.size()) return 1;
  SLWNetCalibCoreNode& node = remoteCores[qCoreIndex];
  // Once its session began, the run's end comes with the mirror's event, however long it takes.
  if (node.bRunStarted != 0 || node.bPending != 0 || CoreReportedRun(node)) return 1;
  if (std::chrono::steady_clock::now() - runAsked >= std::chrono::milliseconds(tmWaitRunStart)) {
    strFailedCore = node.name;
    node.bRunActive = 0;
    StepFailure(error, kErrRunRefused);
    return OnActionFailed(LoadStep(), error);
  }
  // The session's thread waits: the mirror's events queue meanwhile and are taken next.
  std::this_thread::sleep_for(std::chrono::milliseconds(tmSaveProbePause));
  if (CoreReportedRun(node)) return 1;
  // The core is asked whether it still answers: its answer comes back here.
  if (!ProbeCore(&node)) {
    strFailedCore = node.name;
    node.bRunActive = 0;
    StepFailure(error, kErrNetNotWritten);
    return OnActionFailed(LoadStep(), error);
  }
  return 1;
}

int CLWSA_NetCalib::EndCoreCalibration(SLWNetCalibCoreNode* node) {
  const int result = FollowCoreRuns(node, false);
  bool another = false;
  for (size_t i = qCoreIndex + 1; i < remoteCores.size(); ++i) {
    another = another || remoteCores[i].bConnected != 0;
  }
  // The session's thread waits: messages queue meanwhile.
  if (WaitsForCameraRelease(tmWaitReleaseCamera, netState.fRunFlags, another)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(tmWaitReleaseCamera));
  }
  return result;
}

bool CLWSA_NetCalib::NoteStartedAgent(CLWDataSet* feature, SLWNetCalibCoreNode* node,
                                      const SLWFeatureAgentEvent& event) {
  lw::SLWTaskEntry entry;
  SLWFeatureQuery read;
  read.operation = kFeatureQueryTaskEntry;
  read.agentNumber = event.agentNumber;
  read.bufferSize = sizeof entry;
  read.pBuffer = &entry;
  // Only what this session's requests started there counts: another master's or the core's own
  // sessions are none of its business.
  if (feature->ReadLocked(this, kChannelFeatureQuery, &read) != 1 ||
      !IsTaskStartedBy(entry, entityId, OwnCoreName().c_str())) {
    return false;
  }
  const std::pair<int32_t, int32_t> started{event.agentNumber, event.agentType};
  if (std::find(node->startedAgents.begin(), node->startedAgents.end(), started) ==
      node->startedAgents.end()) {
    node->startedAgents.push_back(started);
  }
  if (event.agentType == kPresenterKind && node->idPresenter < 0) {
    node->idPresenter = event.agentNumber;
  }
  return true;
}

int CLWSA_NetCalib::OnFeatureEvent(int32_t featureId, int* error) {
  SLWNetCalibCoreNode* node = nullptr;
  for (auto& each : remoteCores) {
    if (each.idFeature >= 0 && each.idFeature == featureId) node = &each;
  }
  if (node == nullptr || core == nullptr) return 1;
  bool ended = false;
  int32_t majorRows = 0;
  int32_t rows = 0;
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core->dataSetRegistry.LockById(featureId, this, true, &feature, timeout, &err) != 1) {
    // Gone with the core's link, the run ends; merely busy, the next event reads it.
    return MirrorGone(featureId) ? OnCoreMirrorLost(featureId, error) : 1;
  }
  const bool hadQuery = !node->displayQuery.empty();
  const bool hadPresenter = node->idPresenter >= 0;
  bool listChanged = false;  // the presenter's display list changed
  // While the core saves, the same record collects its save reports beside the agent events:
  // both are read here, so that neither takes the other away.
  const bool wasSaving = node->bSaving != 0;
  std::vector<SLWFeatureRequest> served;
  SLWFeatureWatcher* own = ReadFeatureWatcher(feature, this);
  if (own != nullptr) {
    if (node->bSaveWatched != 0) served = TakeServedRequests(own);
    for (SLWFeatureAgentEvent* e = own->agentEvents.head; e != nullptr; e = e->next) {
      const std::pair<int32_t, int32_t> agent{e->agentNumber, e->agentType};
      const auto listed = std::find(node->startedAgents.begin(), node->startedAgents.end(), agent);
      bool ours = listed != node->startedAgents.end();
      if (e->lastEvent == kFeatureAgentStarted && !ours) ours = NoteStartedAgent(feature, node, *e);
      // A start and end both before this read: the mirror keeps no entry of the ended agent, its
      // event still tells who asked for it.
      if (e->lastEvent == kFeatureAgentEnded && !ours) {
        ours = e->startWord == kOriginNetworkPeer && SameRemoteCoreName(e->text, OwnCoreName().c_str());
      }
      if (!ours) continue;
      if (e->lastEvent == kFeatureAgentEnded) {
        if (listed != node->startedAgents.end()) node->startedAgents.erase(listed);
        if (e->agentType == kPresenterKind && e->agentNumber == node->idPresenter) {
          // The presenter went away: its display list with it.
          node->idPresenter = -1;
          node->displayQuery.clear();
          node->displayList.clear();
        }
      }
      if (e->agentType == kPresenterKind && e->agentNumber == node->idPresenter) {
        for (const SLWInteractionEvent& interaction : e->interactions) {
          if (interaction.bChanged != 0 && (interaction.memberBits & kDisplayListMemberBit) != 0) {
            listChanged = true;
          }
        }
      }
      if (e->agentType == kCalibSessionKind) {
        // Both may have come before this read: an end tells the start as well.
        if (e->lastEvent == kFeatureAgentStarted || e->lastEvent == kFeatureAgentEnded) {
          node->bRunStarted = 1;
        }
        if (e->lastEvent == kFeatureAgentEnded) ended = true;
        // The core's calibration dialogs move the progress log: a new stage at each begin, the
        // next row at each end.
        for (const SLWInteractionEvent& interaction : e->interactions) {
          if (interaction.bChanged == 0 || interaction.interactionType != kCalibDialogKind) continue;
          if (interaction.lastEvent == kFeatureInteractionBegin) ++majorRows;
          if (interaction.lastEvent == kFeatureInteractionEnd) ++rows;
        }
      }
    }
    // What goes on (the session's agents) stays known for its later events.
    own->Clear();
  }
  // The presenter's display list becomes readable once its interaction is known.
  if (node->displayQuery.empty()) ReadPresenterQuery(feature, node);
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  ApplySaveReports(node, &served);
  // A presenter this session just started there shows, in an interactive run, that its
  // displays are being chosen.
  if (!hadPresenter && node->idPresenter >= 0 &&
      (netState.fRunFlags & (kRunInteractive | kRunManualFine)) != 0) {
    SendCorrectionState(kCorrectionChoosingDisplays, node);
  }
  for (int32_t i = 0; i < majorRows; ++i) NextMajorProgressRow();
  for (int32_t i = 0; i < rows; ++i) NextProgressRow();
  if (LoadStep() == kSaveStep || LoadStep() == kSaveLoopStep) {
    return SaveStepAfterReports(wasSaving, error);
  }
  if (!hadQuery && !node->displayQuery.empty() && LoadStep() == kRegisterStep && qPending == 0) {
    return RunStepMachine(error);
  }
  // While the user chooses, a core whose displays changed is asked for its list again: the
  // answer offers the displays anew.
  if (listChanged && LoadStep() == kChoiceStep && node->bConnected != 0 && node->bPending == 0 &&
      !node->displayQuery.empty()) {
    int ignored = 0;
    RequestDisplayList(node, &ignored);
    return 1;
  }
  // While the run waits for the presenters to take the displays chosen (each links them one
  // after the other, and its list changes with each), a core whose list changed is read again;
  // a change while its list is being read is read once that answer came.
  const int32_t listStep = LoadStep();
  if (listChanged && listStep == kConfirmStep) {
    if (node->bPending != 0) {
      node->bListStale = 1;
    } else {
      RereadDisplayList(node);
    }
    return 1;
  }
  // While the run waits for the cores to list the new super compound (or no longer list the
  // previous one, or to show or let go of it in the preview), a core whose list changed is read
  // again: its answer looks once more.
  const bool listWaited = listStep == 67 || listStep == 69 || listStep == 74 || listStep == 77;
  if (listChanged && listWaited && node->bPending == 0) {
    RereadDisplayList(node);
    return 1;
  }
  NoteRunBegun();
  if (!ended || node->bRunActive == 0) return 1;
  node->bRunActive = 0;
  const int32_t step = LoadStep();
  if ((step != kRunStep && step != kRunWaitStep) || qPending > 0) return 1;
  return RunFrom(kCoreDoneStep, error);
}

}  // namespace LWRunTimeEnvironement
