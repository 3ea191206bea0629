/*
 * Serves two agent data sets through numbered channels: one holds the settings, commands and
 * progress of a 3D model treatment, the other passes a mesh and a calibration set content between
 * agents. A read either copies a member out or hands out its address, and a write copies in; a
 * channel without a case gives -1. The treatment phase is not stored: each read works it out from
 * the owner's status in the agent registry together with the progress held here. OnRelease empties
 * both sets.
 */
#include "core/imaging/records/model_treating_data_sets.h"

#include <cstring>

#include "core/agents/agent.h"
#include "core/agents/data_sets/channel_copies.h"
#include "core/agents/runtime_services.h"

namespace LWRunTimeEnvironement {

namespace {

// Folds the step number into a phase with a position and a maximum. Step 5 gives {2, 4, 12} and
// step 20 gives {5, 2, 2}. Steps 14 to 18 share one phase whose position comes from the session
// progress, because the step number does not tell how far it has got. A step outside 1 to 20 gives
// zeros.
SLWTreatmentPhase PhaseOfStep(int32_t step, const lw::SLWSessionProgress& progress) {
  if (step == 1) return {1, 0, 0};
  if (step >= 2 && step <= 12) return {2, step - 1, 12};
  if (step == 13) return {3, 0, 0};
  if (step >= 14 && step <= 18) return {4, progress.position, progress.maximum};
  if (step == 19 || step == 20) return {5, step - 18, 2};
  return {0, 0, 0};
}

}  // namespace

// --- treatment data ------------------------------------------------------------------------------

CLWDS_3DModelTreatingData::CLWDS_3DModelTreatingData() {
  type = kDataSetType3DModelTreatingData;
  values.Init();
  views.Init();
}

int CLWDS_3DModelTreatingData::OnCreate(CLWParam*) {
  // Only the progress is reset here; the other members keep what construction or the last
  // OnRelease left in them.
  progress.Reset();
  return 1;
}

int CLWDS_3DModelTreatingData::OnRelease() {
  treatParam.SetDefaults();
  modelMode = 0;
  sessionStart.Reset();
  values.Reserve(0, false);
  lw::FreeContentSpaceList(&contentSpaces);
  // Written after the list is freed, so the word ends at 4 whatever the free leaves in it.
  contentSpaces.iWord1 = 4;
  views.Reserve(0, false);
  progress.Reset();
  commands[0] = SLWCommandPair{};
  commands[1] = SLWCommandPair{};
  return 1;
}

// Without an owner, a core, an initialised registry or the lock within the timeout, the caller
// gets a default phase and no error. An agent found but not active gives zeros, whatever its step
// says.
SLWTreatmentPhase CLWDS_3DModelTreatingData::ReadTreatmentPhase() const {
  SLWTreatmentPhase result;
  if (pOwner == nullptr || core == nullptr) return result;
  SLWAgentRegistry& registry = AgentRegistryOf(core);
  // Any result other than 1 means the lock is not held, so this return must not pass the Unlock
  // below.
  if (registry.bInitialised == 0 || registry.lock.Lock(false, timeout) != 1) return result;
  // The pointer refers to a status in the registry's own list, so it is used only while the lock
  // is held; what leaves the method is a value.
  lw::SLWAgentStatus* status = nullptr;
  if (lw::FindStatusById(&status, pOwner->entityId, registry.statuses.head) == 1 &&
      status->summary.agentId >= 0 && status->summary.agentType == kAgentType3DModelTreating) {
    result = status->summary.activity != kActivityActive
                 ? SLWTreatmentPhase{0, 0, 0}
                 : PhaseOfStep(status->summary.step, progress);
  }
  registry.lock.Unlock();
  return result;
}

// The channel decides what type destination must point to, since nothing else describes it.
// Address channels give access to the member itself, so later writes and OnRelease show through
// such a pointer.
int CLWDS_3DModelTreatingData::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelCommandCode:
      return CopyOut(commands[0], destination);
    case kChannelCommandKind:
      return CopyOut(commands[1], destination);
    case kChannelProgress:
      return CopyOut(progress, destination);
    case kChannelValueList:
      return ReadArray(values, destination);
    case kChannelSessionStart:
      return CopyOut(sessionStart, destination);
    case kChannelModelTreatParam:
      return CopyOut(treatParam, destination);
    case kChannelModelMode:
      return CopyOut(modelMode, destination);
    case kChannelContentSpaceList:
      return ReadContentSpaces(contentSpaces, destination);
    case kChannelContentSpaceListAddress:
      return HandOutAddress(&contentSpaces, destination);
    case kChannelTreatmentPhase:
      // This read takes the registry lock and may wait for up to the timeout, unlike a plain copy
      // of a member.
      return CopyOut(ReadTreatmentPhase(), destination);
    case kChannelViewAssignments:
      return ReadArray(views, destination);
    case kChannelViewAssignmentsAddress:
      return HandOutAddress(&views, destination);
    default:
      return -1;
  }
}

// A null source is not refused here but passed on to the helpers, and the CopyIn calls also hand
// over a default value of the member's type. The phase and the address channels have no case, so
// they can only be read.
int CLWDS_3DModelTreatingData::WriteChannel(LWDataSetChannel channel, const void* source,
                                            CLWAgent*) {
  switch (channel) {
    case kChannelCommandCode:
      return CopyIn(&commands[0], source, SLWCommandPair{});
    case kChannelCommandKind:
      return CopyIn(&commands[1], source, SLWCommandPair{});
    case kChannelProgress:
      return CopyIn(&progress, source, lw::SLWSessionProgress{});
    case kChannelValueList:
      return WriteArray(&values, source);
    case kChannelSessionStart:
      return CopyIn(&sessionStart, source, lw::SLWSessionStart{});
    case kChannelModelTreatParam:
      return CopyIn(&treatParam, source, lw::SLW3DModelTreatParam{});
    case kChannelModelMode:
      return CopyIn(&modelMode, source, 0);
    case kChannelContentSpaceList:
      return WriteContentSpaces(&contentSpaces, source);
    case kChannelViewAssignments:
      return WriteArray(&views, source);
    default:
      return -1;
  }
}

// --- exchange ------------------------------------------------------------------------------------

int CLWDS_3DModelTreatingExchange::OnRelease() {
  mesh.AssignOrClear(nullptr);
  content.Clear();
  return 1;
}

int CLWDS_3DModelTreatingExchange::ReadChannel(LWDataSetChannel channel, void* destination,
                                               CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelModelMesh:
      // Assign is called on the caller's object, so destination must already be a constructed mesh
      // and not raw memory. Any result but 1 is turned into -1, the failure value of the other
      // channels.
      return static_cast<lw::SLWModelMesh*>(destination)->Assign(mesh) == 1 ? 1 : -1;
    case kChannelModelMeshAddress:
      return HandOutAddress(&mesh, destination);
    case kChannelCalibSetContent:
      return lw::SLWCalibSetContent::Assign(static_cast<lw::SLWCalibSetContent*>(destination),
                                            &content) == 1
                 ? 1
                 : -1;
    case kChannelCalibSetContentAddress:
      return HandOutAddress(&content, destination);
    default:
      return -1;
  }
}

int CLWDS_3DModelTreatingExchange::WriteChannel(LWDataSetChannel channel, const void* source,
                                                CLWAgent*) {
  switch (channel) {
    case kChannelModelMesh:
      // Null is handled apart because Assign takes the mesh by reference and there would be
      // nothing to refer to. The content channel below needs no such branch, as its Assign takes a
      // pointer.
      if (source == nullptr) {
        mesh.ReleaseArrays();
        return 1;
      }
      return mesh.Assign(*static_cast<const lw::SLWModelMesh*>(source)) == 1 ? 1 : -1;
    case kChannelCalibSetContent:
      return lw::SLWCalibSetContent::Assign(&content,
                                            static_cast<const lw::SLWCalibSetContent*>(source)) == 1
                 ? 1
                 : -1;
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
