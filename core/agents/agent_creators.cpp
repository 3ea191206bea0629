// The named creation methods of the schedulers and agents: one per agent class, each a thin
// layer over the agent factory that fixes the class, builds or takes the parameter and, for the
// interface agents that drive a shared resource, first asks the resource data set whether an
// agent already serves that resource.
#include <cstring>

#include "core/agents/agent.h"
#include "core/agents/agent_factory.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/resource_access.h"
#include "core/agents/runtime_services.h"
#include "core/agents/scheduler_agent.h"
#include "core/agents/subscription_link.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SetError;

// Result and error of a creation step.
int Fail(int* error, int number, int result = -1) {
  // The default of -1 marks a failed step. The process-agent creators pass 0 instead when they
  // refuse a name or parameter, and AskResource passes -2, so the result tells these cases apart
  // while the error number carries the reason.
  SetError(error, number);
  return result;
}

// The factory refuses a class without constructor before it allocates anything; to the named
// creators that is the allocation failing.
int FromFactory(int result, int* error) {
  // Only the pair of result 0 and kErrNotImplemented becomes -1 with kErrAgentOutOfMemory; other
  // factory results pass through as they are. The number behind error is read here, which is why
  // both shared routines put a local int in place of a null error first.
  if (result == 0 && error != nullptr && *error == lw::kErrNotImplemented) {
    return Fail(error, kErrAgentOutOfMemory);
  }
  return result;
}

// The steps every process-agent creator shares, in order: the base name (the class's own or the
// caller's, refused when missing), the older agent of that name stopped and deleted, the class's
// refusals of the parameter, prepare (which builds the parameter; 1 to go on, else that
// result), the allocation and the factory's creation and placement.
template <typename Prepare>
int CreateProcessAgent(CLWSchedulerAgent* scheduler, const char* className, const char* callerName,
                       CLWAgentCreateParam* param, Prepare prepare, CLWAgent** agent, int* error) {
  // Stands in for a null error, so that the steps below can write and read the number without
  // testing the pointer again.
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  *error = lw::kErrNone;
  // Cleared before the first step that can fail, so that none of the early returns below leaves an
  // old pointer with the caller.
  if (agent != nullptr) *agent = nullptr;
  SLWAgentClass cls;
  if (!FindAgentClass(className, &cls)) return Fail(error, lw::kErrBadRequest);
  // The class's own base name wins over the caller's. Creators without a name argument pass null,
  // so for them the class entry has to supply one. A missing or empty name ends here with 0, while
  // the older agent is still untouched.
  const char* base = cls.baseName != nullptr ? cls.baseName : callerName;
  if (base == nullptr || base[0] == '\0') return Fail(error, lw::kErrBadRequest, 0);

  lw::AgentPlacementAccess* placement = lw::GetAgentPlacementAccess();
  if (placement == nullptr) return Fail(error, lw::kErrNotInitialised);
  int stepError = 0;
  // The older agent goes before the parameter is built and checked, and nothing here brings it
  // back if a later step fails. Any result but 1 stops the creation, with kErrBadRequest filling
  // in when the step gave no error number.
  if (placement->ReplaceProcessAgent(scheduler, base, scheduler->timeout, &stepError) != 1) {
    return Fail(error, stepError != 0 ? stepError : lw::kErrBadRequest);
  }
  // This has to run before the check: param may point at a local of the creator that still holds
  // its defaults until prepare fills it in.
  const int prepared = prepare();
  if (prepared != 1) return Fail(error, lw::kErrBadRequest, prepared);
  if (cls.check != nullptr && cls.check(base, param, &stepError) != 1) {
    return Fail(error, stepError != 0 ? stepError : lw::kErrBadRequest, 0);
  }
  // Tested after the check, so a refused argument wins over a missing constructor. For
  // CLWPA_AutoBright without constructor, a = -1 gives 0 with kErrBadRequest, while a = 1 reaches
  // this line and gives -1 with kErrAgentOutOfMemory.
  if (cls.construct == nullptr) return Fail(error, kErrAgentOutOfMemory);
  const SLWAgentSelector which{className, -1};
  return FromFactory(
      CreateAgent(which, base, param, scheduler, scheduler->timeout, agent, nullptr, error), error);
}

// Used where the caller hands over a finished parameter: the answer 1 sends CreateProcessAgent
// straight on to the class's check.
int NothingToPrepare() {
  return 1;
}

// The measuring steps built from values: camera set a, display set b, session set c, GUI set d.
template <typename P>
void FillMeasureStep(P* param, int32_t a, int32_t b, int32_t c, int32_t d) {
  // The last two values cross over against the field order: c is the session set and d the GUI
  // set. The values 1, 2, 3, 4 give camera 1, display 2, GUI 4 and session 3.
  param->idCameraSet = a;
  param->idDisplaySet = b;
  param->idGuiSet = d;
  param->idSessionSet = c;
}

// --- interface agents ---------------------------------------------------------------------------

// What a creator with reuse asks of the resource data set.
struct ReuseQuery {
  bool bAsked = false;       // the parameter asks for reuse
  bool bWantHolder = false;  // a holder may be shared
  LWDataSetChannel channel = kChannelDisplayResource;
  // Keeps -1 when there is no parameter to read a number from; bAsked is false then as well, so
  // the query is not sent.
  int32_t resource = -1;
};

// Reads the holder query from a data set (locked shared for the creator) or through a link. The
// channel's answer, or -2 with the error set when it could not be asked.
int AskResource(CLWAgent* creator, CLWEntity* resources, LWDataSetChannel channel,
                SLWResourceAccess* access, int* error) {
  // The entity may be the data set itself or a link to it, and its dynamic type decides the way of
  // reading. Only the direct way takes a hold here.
  if (auto* dataSet = dynamic_cast<CLWDataSet*>(resources)) {
    SLWDataSetHold hold;
    if (hold.Lock(dataSet, false, creator, creator->timeout) != 1) {
      return Fail(error, lw::kErrDataSetBusy, -2);
    }
    // The answer and the holder fields of access are filled in under the hold, which is released
    // before the caller acts on them.
    const int answer = dataSet->ReadLocked(creator, channel, access);
    hold.Unlock(true);
    return answer;
  }
  if (auto* link = dynamic_cast<CLWInterOb*>(resources)) {
    return ReadThroughLink(link, channel, access);
  }
  // An entity that is neither data set nor link, such as an agent, cannot be asked.
  return Fail(error, lw::kErrBadRequest, -2);
}

// The shared part of the interface-agent creators: the reuse query, then the factory's creation,
// placement as peer and activation.
int CreateInterfaceAgent(CLWAgent* creator, const char* className, const char* callerName,
                         CLWAgentCreateParam* param, const ReuseQuery& reuse, CLWEntity* resources,
                         int32_t* agentId, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  *error = lw::kErrNone;
  // Reset ahead of the argument checks, so that a refused call does not leave an earlier id with
  // the caller.
  if (agentId != nullptr) *agentId = -1;
  if (param == nullptr) return Fail(error, lw::kErrBadRequest);
  if (reuse.bAsked) {
    // A data set is required only when reuse is asked for; creators that never reuse pass null for
    // it.
    if (resources == nullptr) return Fail(error, lw::kErrBadArgument);
    SLWResourceAccess access;
    // Tells the resource channel whether naming a holder is of use to the creator. With 0, a
    // channel can answer for a held resource with a refusal instead of the holder.
    access.bAnswer = reuse.bWantHolder ? 1 : 0;
    access.tOperation = kResourceQueryHolder;
    access.iResource = reuse.resource;
    const int answer = AskResource(creator, resources, reuse.channel, &access, error);
    // AskResource could not put the question, so its error number is kept and not replaced by
    // kErrStartFailed.
    if (answer == -2) return -1;
    if (answer == 0 && access.idHolder >= 0) {
      // Another interface agent serves the resource already: share it.
      if (agentId != nullptr) *agentId = access.idHolder;
      // Sharing means making the holder a peer of the creator, with the controller flags of the
      // parameter that would have created a new agent. An id without an agent pointer cannot be
      // added and counts as a failure.
      if (access.agent == nullptr || creator->peers.AddPeer(access.agent, param->fControllerFlags,
                                                            creator->timeout, error) != 1) {
        if (*error == lw::kErrNone) SetError(error, lw::kErrStartFailed);
        return -1;
      }
      // The result 0 tells the caller that an existing agent was shared, whereas 1 means that a
      // new one was created. It is no failure, so the error is cleared with it.
      SetError(error, lw::kErrNone);
      return 0;
    }
    // Only the answer 1, a free resource, lets the creation go on. A held resource that may not be
    // shared and an unknown resource number end alike, with -1 and kErrStartFailed.
    if (answer != 1) return Fail(error, lw::kErrStartFailed);
  }
  const SLWAgentSelector which{className, -1};
  return FromFactory(
      CreateAgent(which, callerName, param, creator, creator->timeout, nullptr, agentId, error),
      error);
}

}  // namespace

// --- process agents -----------------------------------------------------------------------------

int CLWSchedulerAgent::CreateManageIdleAgent(CLWPAP_ManageIdleDS* param, CLWAgent** agent,
                                             int* error) {
  // No name can be given by the caller, so the base name has to come from the class entry.
  return CreateProcessAgent(this, "CLWPA_ManageIdleDS", nullptr, param, NothingToPrepare, agent,
                            error);
}

int CLWSchedulerAgent::CreateModelComputationAgent(const char* name,
                                                   CLWPAP_3DModelComputation* param,
                                                   CLWAgent** agent, int* error) {
  return CreateProcessAgent(this, "CLWPA_3DModelComputation", name, param, NothingToPrepare, agent,
                            error);
}

int CLWSchedulerAgent::CreateModelMeasureAgent(CLWPAP_3DModelMeasure* param, CLWAgent** agent,
                                               int* error) {
  return CreateProcessAgent(this, "CLWPA_3DModelMeasure", nullptr, param, NothingToPrepare, agent,
                            error);
}

int CLWSchedulerAgent::CreateBubbleInspectAgent(CLWPAP_BubbleInspect* param, CLWAgent** agent,
                                                int* error) {
  return CreateProcessAgent(this, "CLWPA_BubbleInspect", nullptr, param, NothingToPrepare, agent,
                            error);
}

int CLWSchedulerAgent::CreateEstimateColorAgent(const char* name, int32_t a, int32_t b, int32_t c,
                                                int32_t d, CLWAgent** agent, int* error) {
  // The parameter lives on this stack frame. Its address goes to CreateProcessAgent while it still
  // holds its defaults, and the lambda fills the same object through its reference capture before
  // the check looks at it.
  CLWPAP_EstimateColor param;
  return CreateProcessAgent(
      this, "CLWPA_EstimateColor", name, &param,
      [&] {
        FillMeasureStep(&param, a, b, c, d);
        return 1;
      },
      agent, error);
}

int CLWSchedulerAgent::CreateEstimateGeomAgent(const char* name, int32_t a, int32_t b, int32_t c,
                                               int32_t d, int32_t e, CLWAgent** agent, int* error) {
  CLWPAP_EstimateGeom param;
  return CreateProcessAgent(
      this, "CLWPA_EstimateGeom", name, &param,
      [&] {
        FillMeasureStep(&param, a, b, c, d);
        // The fifth value has no place among the four shared fields, so it is set separately.
        param.iGeomOption = e;
        return 1;
      },
      agent, error);
}

int CLWSchedulerAgent::CreateRoundCaveAdjustAgent(CLWPAP_CalibRoundCaveMeasure* param,
                                                  CLWAgent** agent, int* error) {
  // Adjustment and measurement take the same parameter type; the class name alone decides which
  // agent is made.
  return CreateProcessAgent(this, "CLWPA_CalibRoundCaveAdjust", nullptr, param, NothingToPrepare,
                            agent, error);
}

int CLWSchedulerAgent::CreateRoundCaveMeasureAgent(CLWPAP_CalibRoundCaveMeasure* param,
                                                   CLWAgent** agent, int* error) {
  return CreateProcessAgent(this, "CLWPA_CalibRoundCaveMeasure", nullptr, param, NothingToPrepare,
                            agent, error);
}

int CLWSchedulerAgent::CreateNetManualMPAdjustAgent(const char* name,
                                                    CLWPAP_NetManualMPAdjust* param,
                                                    CLWAgent** agent, int* error) {
  return CreateProcessAgent(this, "CLWPA_NetManualMPAdjust", name, param, NothingToPrepare, agent,
                            error);
}

int CLWSchedulerAgent::CreateCalibDevConcAgent(const char* name, CLWPAP_CalibDevConc* param,
                                               CLWAgent** agent, int* error) {
  return CreateProcessAgent(this, "CLWPA_CalibDevConc", name, param, NothingToPrepare, agent,
                            error);
}

int CLWSchedulerAgent::CreateClearfitAgent(const char* name, CLWPAP_Clearfit* param,
                                           CLWAgent** agent, int* error) {
  return CreateProcessAgent(this, "CLWPA_Clearfit", name, param, NothingToPrepare, agent, error);
}

int CLWSchedulerAgent::CreateCalibHelperAgent(const char* name, CLWPAP_CalibHelper* param,
                                              CLWAgent** agent, int* error) {
  return CreateProcessAgent(this, "CLWPA_CalibHelper", name, param, NothingToPrepare, agent, error);
}

int CLWSchedulerAgent::CreateRemoteCoreSelAgent(const char* name, int32_t a, int32_t b, int32_t c,
                                                int32_t d, int32_t e, CLWAgent** agent,
                                                int* error) {
  CLWPAP_RemoteCoreSel param;
  return CreateProcessAgent(
      this, "CLWPA_RemoteCoreSel", name, &param,
      [&] {
        // The first two values change places: b becomes the first set and a the second. The values
        // 1, 2, 3, 4, 5 give first 2, second 1, GUI 3, kind 4 and parameter 5.
        param.idFirstSet = b;
        param.idSecondSet = a;
        param.idGuiSet = c;
        param.tSelectKind = d;
        param.iSelectParam = e;
        return 1;
      },
      agent, error);
}

int CLWSchedulerAgent::Create3DCalibDevSelAgent(const char* name, int32_t a, int32_t b, int32_t c,
                                                int32_t d, CLWAgent** agent, int* error) {
  CLWPAP_3DCalibDevSel param;
  return CreateProcessAgent(
      this, "CLWPA_3DCalibDevSel", name, &param,
      [&] {
        // Here a is the mode and not a set. The values 1, 2, 3, 4 give session 3, resource 2, GUI
        // 4 and mode 1.
        param.idSessionSet = c;
        param.idResourceSet = b;
        param.idGuiSet = d;
        param.tSelectMode = a;
        return 1;
      },
      agent, error);
}

int CLWSchedulerAgent::CreateCalibDevSelAgent(const char* name, int32_t a, int32_t b, int32_t c,
                                              CLWAgent** agent, int* error) {
  CLWPAP_CalibDevSel param;
  return CreateProcessAgent(
      this, "CLWPA_CalibDevSel", name, &param,
      [&] {
        // Unlike in the 3D variant there is no mode, and a is the resource set. The values 1, 2, 3
        // give session 2, resource 1 and GUI 3.
        param.idSessionSet = b;
        param.idResourceSet = a;
        param.idGuiSet = c;
        return 1;
      },
      agent, error);
}

int CLWSchedulerAgent::CreateAutoThresholdAgent(const char* name, int32_t a, int32_t b, int32_t c,
                                                int32_t d, CLWAgent** agent, int* error) {
  CLWPAP_AutoThreshold param;
  return CreateProcessAgent(
      this, "CLWPA_AutoThreshold", name, &param,
      [&] {
        FillMeasureStep(&param, a, b, c, d);
        return 1;
      },
      agent, error);
}

int CLWSchedulerAgent::CreateAutoBrightAgent(const char* name, int32_t a, int32_t b, int32_t c,
                                             int32_t d, CLWAgent** agent, int* error) {
  CLWPAP_AutoBright param;
  return CreateProcessAgent(
      this, "CLWPA_AutoBright", name, &param,
      [&] {
        FillMeasureStep(&param, a, b, c, d);
        return 1;
      },
      agent, error);
}

int CLWSchedulerAgent::CreateNetCorrectionAgent(const char* name, CLWPAP_LWNetCorrection* param,
                                                CLWAgent** agent, int* error) {
  return CreateProcessAgent(this, "CLWPA_LWNetCorrection", name, param, NothingToPrepare, agent,
                            error);
}

int CLWSchedulerAgent::CreateCorrectionAgent(const char* name, CLWPAP_LWCorrection* param,
                                             CLWAgent** agent, int* error) {
  return CreateProcessAgent(this, "CLWPA_LWCorrection", name, param, NothingToPrepare, agent,
                            error);
}

int CLWSchedulerAgent::CreateManualMPAdjustAgent(const char* name, CLWPAP_ManualMPAdjust* param,
                                                 CLWAgent** agent, int* error) {
  return CreateProcessAgent(this, "CLWPA_ManualMPAdjust", name, param, NothingToPrepare, agent,
                            error);
}

int CLWSchedulerAgent::CreateIntrinsicCalibAgent(CLWPAP_IntrinsicPrjCalib* param, CLWAgent** agent,
                                                 int* error) {
  return CreateProcessAgent(this, "CLWPA_IntrinsicPrjCalib", nullptr, param, NothingToPrepare,
                            agent, error);
}

int CLWSchedulerAgent::CreateCalibCommerceTaskAgent(int32_t a, int32_t b,
                                                    const lw::SLWUMA_GUICtrlData* taskData,
                                                    CLWAgent** agent, int* error) {
  // The two failures differ in their result: a null taskData skips the copy and gets 0 from the
  // class's check, while a block that cannot be copied makes prepare answer -1, which is returned
  // as it is.
  CLWPAP_CalibCommerceTask param;
  return CreateProcessAgent(
      this, "CLWPA_CalibCommerceTask", nullptr, &param,
      [&] {
        param.idDeviceAgent = a;
        param.idOwnerAgent = b;
        // Without a block the class refuses the parameter; a copy that fails ends the creation.
        return taskData == nullptr || param.SetTaskData(taskData) == 1 ? 1 : -1;
      },
      agent, error);
}

// --- interface agents ---------------------------------------------------------------------------

int CLWAgent::CreateFileLoaderAgent(CLWIAP_FileLoader* param, int32_t* agentId, int* error) {
  // The default query asks for no reuse, so no resource data set is needed.
  return CreateInterfaceAgent(this, "CLWIA_FileLoader", nullptr, param, ReuseQuery{}, nullptr,
                              agentId, error);
}

int CLWAgent::CreateDesktopGrabAgent(CLWIAP_ImgDesktopGrab* param, CLWEntity* resources,
                                     int32_t* agentId, int* error) {
  ReuseQuery reuse;
  // The query is read from the parameter, hence the test for null. The refusal of a null parameter
  // itself is left to CreateInterfaceAgent.
  if (param != nullptr) {
    reuse = {param->WantsReuse(), true, kChannelDisplayResource, param->ResourceNumber()};
  }
  return CreateInterfaceAgent(this, "CLWIA_ImgDesktopGrab", nullptr, param, reuse, resources,
                              agentId, error);
}

int CLWAgent::CreateImgDisplayAgent(CLWIAP_ImgDisplay* param, CLWEntity* resources,
                                    int32_t* agentId, int* error) {
  ReuseQuery reuse;
  if (param != nullptr) {
    // The false means that a holder is not wanted: a display in use makes the creation fail
    // instead of being shared, unlike for the desktop grabber.
    reuse = {param->WantsReuse(), false, kChannelDisplayResource, param->ResourceNumber()};
  }
  return CreateInterfaceAgent(this, "CLWIA_ImgDisplay", nullptr, param, reuse, resources, agentId,
                              error);
}

int CLWAgent::CreateDSHCameraAgent(CLWIAP_DSHCamera* param, CLWEntity* resources, int32_t* agentId,
                                   int* error) {
  ReuseQuery reuse;
  if (param != nullptr && param->WantsReuse()) {
    // The first device names the resource to ask for, so reuse needs at least one. This return
    // comes before CreateInterfaceAgent, which would reset agentId, so the reset is repeated here.
    if (param->vDevices.count < 1) {
      if (agentId != nullptr) *agentId = -1;
      return Fail(error, lw::kErrBadArgument);
    }
    reuse = {true, true, kChannelCaptureResource, param->vDevices[0].iDeviceId};
  }
  return CreateInterfaceAgent(this, "CLWIA_DSHCamera", nullptr, param, reuse, resources, agentId,
                              error);
}

int CLWAgent::CreateDxDisplayAgent(CLWIAP_DxDisplay* param, CLWEntity* resources, bool shareHolder,
                                   int32_t* agentId, int* error) {
  ReuseQuery reuse;
  if (param != nullptr) {
    // Whether a display in use is shared or refused is left to the caller through shareHolder; it
    // has no effect when the parameter does not ask for reuse.
    reuse = {param->WantsReuse(), shareHolder, kChannelDisplayResource, param->ResourceNumber()};
  }
  return CreateInterfaceAgent(this, "CLWIA_DxDisplay", nullptr, param, reuse, resources, agentId,
                              error);
}

int CLWSchedulerAgent::CreateOSInfoAgent(int32_t* agentId, int* error) {
  CLWIAP_OSInfo param;
  return CreateInterfaceAgent(this, "CLWIA_OSInfo", nullptr, &param, ReuseQuery{}, nullptr, agentId,
                              error);
}

int CLWSchedulerAgent::CreateGuiTransceiver(const char* name, int32_t* agentId, int* error) {
  CLWIAP_GUITransceiver param;
  return CreateInterfaceAgent(this, "CLWIA_GUITransceiver", name, &param, ReuseQuery{}, nullptr,
                              agentId, error);
}

int CLWSchedulerAgent::LinkGuiTransceiver(const char* name, uint32_t mask, CLWAgent** relay,
                                          CLWInterOb** link, int* error) {
  // The steps build on each other: create the relay, find it by its id, find the data set
  // registered under the relay's own name, then connect and start a link to that set. Both relay
  // and link must point to storage.
  int32_t relayId = -1;
  if (CreateGuiTransceiver(name, &relayId, error) != 1) return -1;
  *relay = DeviceAgentRegistryOf(core).FindById(relayId, timeout, nullptr);
  CLWDataSet* relaySet = nullptr;
  if (*relay != nullptr) {
    DataSetRegistryOf(core).FindByName((*relay)->name, &relaySet, timeout, nullptr);
  }
  // The relay exists but has no data set to link to, or could not be found by its id. The relay
  // that was created stays in place, and link is not written.
  if (relaySet == nullptr) return 0;
  SLWNotifyParam notify;
  notify.fMask = mask;
  if (links.Connect(error, relaySet, &notify, kLinkPlain) != 1) return -1;
  // Connect hands back no pointer, so the new link is taken from the end of the list. This has to
  // come directly after Connect, before another link can be appended.
  auto* made = static_cast<CLWInterOb*>(links.links.tail);
  // The caller gets the link only once it has started; Activate is not called on it here.
  if (made->Start(error) != 1) return -1;
  *link = made;
  return 1;
}

}  // namespace LWRunTimeEnvironement
