// The root scheduler's request dispatcher: one behaviour request at a time, on the root
// scheduler's thread, by category and code; then the answer to the request's origin, the
// current calibration set and the window messages to the hidden network window and the front
// end. The file, transfer, device and export operations are served by their own parts of the
// root scheduler as they join the core; until then their rows answer -1.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/request_hand_over.h"
#include "core/agents/scheduler_params.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/hidden_window.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/startup/export_guard.h"
#include "core/calibset_xml/warp_grid_text_export.h"
#include "core/imaging/records/color_adjust_ctrl_data.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/display/display_content_info.h"
#include "core/runtime/process/core_files.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kFirstCategory = kFirstBehaviourCategory;
constexpr int32_t kLastCategory = kLastBehaviourCategory;
constexpr int32_t kFileCode = 15;
constexpr int32_t kClearCode = 18;
constexpr int32_t kLastStartCode = 38;

// Agent messages the dispatcher sends beyond those of the agent base.
constexpr int32_t AM_OPERATING_MODE_SET = 79;
constexpr int32_t AM_REQUEST_ANSWER = 41;
constexpr int32_t AM_STOP_FLAG = 49;
// A presenter saves its inputs' current pictures.
constexpr int32_t AM_SAVE_INPUT_SNAPSHOTS = 98;
// A scheduler's display content info: collected (synchronous, into the completion's entries),
// then published by the scheduler itself.
constexpr int32_t AM_COLLECT_CONTENT_INFO = 39;
constexpr int32_t AM_PUBLISH_CONTENT_INFO = 99;
constexpr int32_t AM_CALIB_SET_SAVED = 91;
constexpr int32_t AM_CALIB_SET_LOADED = 92;
constexpr int32_t AM_CONVERSION_REFUSED = 96;

// Process kinds of the category-1 creations.
constexpr int32_t kKindPresenter = 14;
constexpr int32_t kKindDirectRenderer = 17;
constexpr int32_t kKindScriptHost = 13;
constexpr int32_t kKindNetworkController = 21;

// Entity types of the calibration sessions.
constexpr int32_t kFirstSessionType = 22;
constexpr int32_t kLastSessionType = 27;
// ServeStop reads this answer of AgentTypeOfProcessKind as a code that has no schedulers to stop.
constexpr int32_t kNoSchedulerType = 53;

// Error numbers written into the result field of an answer to a core agent.
constexpr int32_t kAnswerStartRefused = 49;
constexpr int32_t kAnswerStopFailed = 50;
constexpr int32_t kAnswerStopTargetMissing = 22;
constexpr int32_t kAnswerSaveFailed = 108;
constexpr int32_t kAnswerLoadFailed = 109;
constexpr int32_t kAnswerLoadOrSaveNothing = 1;

// The network controller is started with a presentation or script mode when its server is on.
bool NetworkControllerWanted() {
  return lw::GlobalNciParam.IsValid() == 1;
}

// Length of a fixed text field: up to its terminator, never past the field.
template <size_t Size>
size_t FieldLength(const char (&field)[Size]) {
  // strnlen stops at the field's size, so a field without terminator yields its full size instead
  // of a read past its end.
  return strnlen(field, Size);
}

// True when the field holds a terminated text; an unterminated field is not a path.
template <size_t Size>
bool TerminatedText(const char (&field)[Size]) {
  // A char[8] holding eight non-zero characters has length 8, which is not below 8, so it is
  // refused; seven characters and a terminator pass.
  return FieldLength(field) < Size;
}

// The range takes in loads and saves alike, and the display-file import (12). Categories 17, 22
// and 23 lie outside it, so they leave the remembered calibration set as it was.
bool IsFileCategory(int32_t category) {
  return category >= 8 && category <= 16;
}

}  // namespace

// --- creators ----------------------------------------------------------------------------------

int CLWSA_IdleScheduler::CreateScheduler(const char* className, CLWAgentCreateParam* param,
                                         CLWAgent** agent) {
  *agent = nullptr;
  int error = 0;
  CLWAgent* created = nullptr;
  // The factory picks the class by name; the -1 leaves the selector's second field unset. Success
  // needs both a result of 1 and an agent, and only then is *agent filled, so a caller may take a
  // non-null pointer as a created scheduler.
  const int result = CreateAgent(SLWAgentSelector{className, -1}, nullptr, param, this, timeout,
                                 &created, nullptr, &error);
  if (result != 1 || created == nullptr) return -1;
  *agent = created;
  return 1;
}

namespace {

// Works on the parameter classes by their field names, so a class used here must have all five.
// The run flags come from params[3] and the start mode from the request's origin.
template <typename P>
void FillSession(P* param, const SLWUMA_BehaviourRequest& request, int32_t presenterMode,
                 int32_t frontendFlag) {
  param->fRunFlags = request.params[3];
  param->tOutputMode = presenterMode;
  param->bShowStream = lw::GlobalDebugOptions.bShowStreamDuringCalib;
  param->iInterpolation = frontendFlag;
  param->tStartMode = request.origin;
}

// The third word differs by scheduler: the origin for the scatter and 3D model sessions, the
// front-end flag for the presenter, and an adjusted origin for the network presenter.
template <typename P>
void FillShort(P* param, int32_t first, int32_t presenterMode, int32_t third) {
  param->fRunFlags = first;
  param->tOutputMode = presenterMode;
  param->iThirdWord = third;
}

}  // namespace

int CLWSA_IdleScheduler::CreateSingleCalibScheduler(const SLWUMA_BehaviourRequest& request,
                                                    CLWAgent** agent) {
  // The presenter mode and front-end flag are the root scheduler's members as they stand when the
  // request is served. ServeStartMode sets the presenter mode for its code 1, so a session started
  // later takes it over.
  CLWSAP_SingleCalib param;
  FillSession(&param, request, tPresenterMode, bFrontendFlag);
  return CreateScheduler("CLWSA_SingleCalib", &param, agent);
}

int CLWSA_IdleScheduler::CreateRoundCaveCalibScheduler(const SLWUMA_BehaviourRequest& request,
                                                       CLWAgent** agent) {
  CLWSAP_RoundCaveCalib param;
  FillSession(&param, request, tPresenterMode, bFrontendFlag);
  return CreateScheduler("CLWSA_RoundCaveCalib", &param, agent);
}

int CLWSA_IdleScheduler::CreateNetCalibScheduler(const SLWUMA_BehaviourRequest& request,
                                                 CLWAgent** agent) {
  CLWSAP_NetCalib param;
  FillSession(&param, request, tPresenterMode, bFrontendFlag);
  return CreateScheduler("CLWSA_NetCalib", &param, agent);
}

int CLWSA_IdleScheduler::CreateScatterCalibScheduler(const SLWUMA_BehaviourRequest& request,
                                                     CLWAgent** agent) {
  CLWSAP_ScatterCalib param;
  FillShort(&param, request.params[3], tPresenterMode, request.origin);
  return CreateScheduler("CLWSA_ScatterCalib", &param, agent);
}

int CLWSA_IdleScheduler::Create3DModelCalibScheduler(const SLWUMA_BehaviourRequest& request,
                                                     CLWAgent** agent) {
  CLWSAP_3DModelCalib param;
  FillShort(&param, request.params[3], tPresenterMode, request.origin);
  return CreateScheduler("CLWSA_3DModelCalib", &param, agent);
}

int CLWSA_IdleScheduler::CreateMultiCalibScheduler(const SLWUMA_BehaviourRequest& request,
                                                   CLWAgent** agent) {
  *agent = nullptr;
  // *agent is cleared above because a failed id append returns before CreateScheduler, which would
  // otherwise clear it.
  CLWSAP_MultiCalib param;
  FillSession(&param, request, tPresenterMode, bFrontendFlag);
  static_assert(sizeof(SLWCalibRequestOptions) <= kBehaviourRequestPathSize);
  // For this session the path field carries a binary option block, not a text. It is copied
  // bytewise because a character array need not be aligned for the block's type, and the assertion
  // above ensures that the field is long enough.
  std::memcpy(&param.startBlock, request.path, sizeof(param.startBlock));
  // Bit 0 of the block's flags says that a list of ids follows it in the path field.
  if ((param.startBlock.fFlags & 1u) != 0) {
    // The ids run on from the block's 14th word to the end of the path field, never past it.
    constexpr int32_t kFirstIdWord = 13;
    // Id 0 lies at byte 13 * 4 = 52, id 1 at byte 56. If the field had 260 bytes, 65 words less 13
    // would leave room for 52 ids.
    constexpr int32_t kMaxIds = kBehaviourRequestPathSize / 4 - kFirstIdWord;
    // The count comes from the request, so it is forced into range: -5 becomes 0, and a count
    // beyond the limit becomes kMaxIds.
    const int32_t count = std::clamp(param.startBlock.qIds, 0, kMaxIds);
    for (int32_t i = 0; i < count; ++i) {
      int32_t id = -1;
      std::memcpy(&id, request.path + (kFirstIdWord + i) * 4, sizeof(id));
      // An id that cannot be stored fails the whole request, so no session starts with a shortened
      // list.
      if (param.vIds.PushBack(id) != 1) return -1;
    }
    // The ids now travel in vIds, so the block goes on with its list bit cleared.
    param.startBlock.fFlags &= ~1u;
  }
  return CreateScheduler("CLWSA_MultiCalib", &param, agent);
}

int CLWSA_IdleScheduler::CreatePresenterScheduler(const SLWUMA_BehaviourRequest& request,
                                                  CLWAgent** agent) {
  CLWSAP_Presenter param;
  FillShort(&param, request.params[3], tPresenterMode, bFrontendFlag);
  return CreateScheduler("CLWSA_Presenter", &param, agent);
}

int CLWSA_IdleScheduler::CreateNetPresenterScheduler(const SLWUMA_BehaviourRequest& request,
                                                     CLWAgent** agent) {
  CLWSAP_NetPresenter param;
  // Origin 2 is turned into 0 when the first extra word is 1; with any other extra word, or
  // another origin such as 3, the origin goes through unchanged.
  const int32_t origin = request.extra[0] == 1 && request.origin == 2 ? 0 : request.origin;
  FillShort(&param, request.params[3], tPresenterMode, origin);
  return CreateScheduler("CLWSA_NetPresenter", &param, agent);
}

int CLWSA_IdleScheduler::CreateNetworkControllerScheduler(CLWAgent** agent) {
  CLWSAP_NetworkController param;
  // The flags are fixed and nothing is read from a request, which lets ServeStartMode create the
  // controller in the same way for codes 1 and 3.
  param.fFlags = 1;
  return CreateScheduler("CLWSA_NetworkController", &param, agent);
}

int CLWSA_IdleScheduler::CreateDirectRendererScheduler(const SLWUMA_BehaviourRequest& request,
                                                       CLWAgent** agent) {
  CLWSAP_DirectRenderer param;
  param.fFlags = static_cast<int32_t>(request.params[3]);
  return CreateScheduler("CLWSA_DirectRenderer", &param, agent);
}

int CLWSA_IdleScheduler::Create3DModelTreatingScheduler(const SLWUMA_BehaviourRequest& request,
                                                        CLWAgent** agent) {
  CLWSAP_3DModelTreating param;
  param.fRunFlags = request.params[3];
  param.tOutputMode = tPresenterMode;
  param.tStartMode = request.origin;
  param.iExtra = request.extra[0];
  return CreateScheduler("CLWSA_3DModelTreating", &param, agent);
}

int CLWSA_IdleScheduler::CreateScriptHostScheduler(const SLWUMA_BehaviourRequest& request,
                                                   CLWAgent** agent) {
  *agent = nullptr;
  // *agent is cleared above because a refused script path returns before CreateScheduler.
  // ServeStartMode passes the variable that still holds the network controller, and without the
  // clearing it would list the controller's id as the script host's.
  CLWSAP_ScriptHost param;
  // Keeps the lower five bits: 0x25 becomes 0x05.
  param.fScriptFlags = request.params[3] & 0x1F;
  // An unterminated path field names no script.
  if (TerminatedText(request.path) && request.path[0] != '\0' &&
      !param.SetScriptPath(request.path)) {
    return -1;
  }
  return CreateScheduler("CLWSA_ScriptHost", &param, agent);
}

// --- the categories ------------------------------------------------------------------------------

int CLWSA_IdleScheduler::ServeStartMode(SLWUMA_BehaviourRequest* request,
                                        std::vector<StartedScheduler>* started) {
  // A mode can be started only while none is set; a second request answers 0 and starts nothing.
  // The mode is stored at the end and only on success, so after a failed start the request can be
  // made again.
  if (tOperatingMode != 0) return 0;
  const int32_t code = request->code;
  if (code < 1 || code > 3) return -1;
  // Lists failed creations too, with id -1. PostDispatchMessages turns such an entry into a
  // message without the success bit, so the windows learn which kind did not start.
  auto list = [&](int32_t kind, CLWAgent* agent) {
    started->push_back(StartedScheduler{kind, agent != nullptr ? agent->entityId : -1});
  };
  int result = 1;
  CLWAgent* agent = nullptr;
  switch (code) {
    case 1:
      // Must be set before the presenters are created, because their creator reads the member.
      tPresenterMode = request->params[2] != 0 ? 1 : 2;
      if (NetworkControllerWanted()) {
        result = CreateNetworkControllerScheduler(&agent);
        list(kKindNetworkController, agent);
      }
      // For this code the request's flags word is the number of presenters. The loop ends at the
      // first failure: with 3 wanted and the second failing, two entries are listed, the second
      // with id -1. A count of 0 leaves the result at 1, and a failed network controller skips the
      // loop.
      for (uint32_t i = 0; result == 1 && i < request->fFlags; ++i) {
        result = CreatePresenterScheduler(*request, &agent);
        list(kKindPresenter, agent);
      }
      break;
    case 2:
      result = CreateDirectRendererScheduler(*request, &agent);
      list(kKindDirectRenderer, agent);
      break;
    case 3:
      if (NetworkControllerWanted()) {
        // The script host runs without the network controller when it cannot start.
        CreateNetworkControllerScheduler(&agent);
        list(kKindNetworkController, agent);
      }
      result = CreateScriptHostScheduler(*request, &agent);
      list(kKindScriptHost, agent);
      break;
    default:
      break;
  }
  // The mode is stored before the GUI service is told, so the service is not told of a mode that
  // is not yet set. The outcome of the post does not change the result.
  if (result == 1) {
    tOperatingMode = code;
    if (pGuiService != nullptr) {
      CLWAgent::PostMessage(pGuiService, AM_OPERATING_MODE_SET, 0, nullptr, timeout);
    }
  }
  return result;
}

int CLWSA_IdleScheduler::ServeStart(SLWUMA_BehaviourRequest* request,
                                    std::vector<StartedScheduler>* started) {
  const int32_t code = request->code;
  if (code == 0) {
    // Code 0 of this category stops instead of starting. Any outcome but -1 counts as success, and
    // no entry is added to the started list.
    return StopAllSchedulers(timeout) == -1 ? -1 : 1;
  }
  using Creator = int (CLWSA_IdleScheduler::*)(const SLWUMA_BehaviourRequest&, CLWAgent**);
  Creator creator = nullptr;
  // Set for codes 5 to 10, the calibration sessions, which exclude one another in the check below
  // and not just their own kind.
  bool session = false;
  switch (code) {
    case 5:
      creator = &CLWSA_IdleScheduler::CreateSingleCalibScheduler;
      session = true;
      break;
    case 6:
      creator = &CLWSA_IdleScheduler::CreateMultiCalibScheduler;
      session = true;
      break;
    case 7:
      creator = &CLWSA_IdleScheduler::CreateRoundCaveCalibScheduler;
      session = true;
      break;
    case 8:
      creator = &CLWSA_IdleScheduler::CreateScatterCalibScheduler;
      session = true;
      break;
    case 9:
      creator = &CLWSA_IdleScheduler::CreateNetCalibScheduler;
      session = true;
      break;
    case 10:
      creator = &CLWSA_IdleScheduler::Create3DModelCalibScheduler;
      session = true;
      break;
    case 12:
      creator = &CLWSA_IdleScheduler::Create3DModelTreatingScheduler;
      break;
    case 14:
      creator = &CLWSA_IdleScheduler::CreatePresenterScheduler;
      break;
    case 22:
      creator = &CLWSA_IdleScheduler::CreateNetPresenterScheduler;
      break;
    default:
      // Codes that pass the dispatcher's range check but have no creator end here, for example 11.
      return -1;
  }
  // The check runs only when params[0] is set; with 0 a further scheduler of the same kind may
  // start.
  if (request->params[0] != 0) {
    // Only one of its kind: a failed check counts as one running.
    auto running = [&](int32_t agentType) {
      int error = 0;
      if (core->agentRegistry.FindByType(agentType, timeout, &error) != nullptr) return true;
      // Not finding the type is the one error that proves none is running. A lookup that failed
      // otherwise, for instance because of the timeout, leaves that open and therefore refuses the
      // start.
      return error != lw::kErrAgentNotFound;
    };
    if (session) {
      // Walks types 22 to 27, so a single session is refused while a multi session runs. Codes 12,
      // 14 and 22 look only for the agent type that belongs to their own code.
      for (int32_t agentType = kFirstSessionType; agentType <= kLastSessionType; ++agentType) {
        if (running(agentType)) return -1;
      }
    } else if (running(AgentTypeOfProcessKind(code))) {
      return -1;
    }
  }
  CLWAgent* agent = nullptr;
  const int result = (this->*creator)(*request, &agent);
  // Unlike ServeStartMode, a failed creation is not listed. AnswerOrigin relies on that: an empty
  // list together with a failure is answered as a refused start.
  if (result == 1 && agent != nullptr) started->push_back(StartedScheduler{code, agent->entityId});
  return result == 1 ? 1 : -1;
}

int CLWSA_IdleScheduler::ServeStop(SLWUMA_BehaviourRequest* request,
                                   std::vector<StartedScheduler>* started) {
  // Asks for the end by a message to the root scheduler itself, with the agent as parameter. A
  // result of 1 therefore means that the stop was requested, not that the scheduler has ended.
  auto stop = [&](CLWAgent* agent) {
    // The id is noted before the post, so that it is already on the list when the message is
    // handled; a failed post takes the same entry off again.
    vStopsPosted.push_back(agent->entityId);
    if (CLWAgent::PostMessage(this, kReportSchedulerEnded, reinterpret_cast<intptr_t>(agent),
                              nullptr, timeout) != 1) {
      vStopsPosted.pop_back();
      return -1;
    }
    started->push_back(StartedScheduler{ProcessKindOfAgentType(agent->type), agent->entityId});
    return 1;
  };
  // A target id takes precedence over the code. An unknown id, or the root scheduler's own,
  // answers 0, so the root scheduler cannot be made to stop itself this way.
  if (request->target >= 0) {
    int error = 0;
    CLWAgent* agent = core->agentRegistry.FindById(request->target, timeout, &error);
    if (agent == nullptr || agent == this) return 0;
    return stop(agent);
  }
  const int32_t agentType = AgentTypeOfProcessKind(request->code);
  if (agentType == kNoSchedulerType) return 0;
  AgentIdArray ids;
  ids.Init();
  int error = 0;
  if (core->agentRegistry.ListByType(agentType, &ids, timeout, &error) != 1) {
    // Having none of that type is a plain 0; any other failure of the listing is an error.
    return error == lw::kErrAgentNotFound ? 0 : -1;
  }
  // With ids 7, 8 and 9 where 8 has gone meanwhile, 7 and 9 are still asked to stop, but the
  // result is 0. A failed post makes it -1, and that stays: a missing agent lowers only a 1, and a
  // later success does not raise the result.
  int result = ids.count > 0 ? 1 : 0;
  for (int32_t i = 0; i < ids.count; ++i) {
    // Looked up again by id, because an agent may have ended since the list was made.
    CLWAgent* agent = core->agentRegistry.FindById(ids.data[i], timeout, &error);
    if (agent == nullptr || agent == this) {
      if (result == 1) result = 0;
      continue;
    }
    if (stop(agent) != 1) result = -1;
  }
  return result;
}

int CLWSA_IdleScheduler::ServeStep(SLWUMA_BehaviourRequest* request) {
  int error = 0;
  CLWAgent* target = request->target >= 0
                         ? core->agentRegistry.FindById(request->target, timeout, &error)
                         : nullptr;
  if (target == nullptr || target == this) return 0;
  // Index into the two message tables below. Category 5 gives 1, which is message 24 when somebody
  // waits for the answer and message 50 otherwise.
  const int32_t offset = request->category - 4;  // 0, 1, 2
  // The request's completion only shows that somebody waits; the step uses a completion of its
  // own. If that cannot be created, the request falls through to the posted form, where 1 means
  // delivered and not carried out.
  if (request->pCompletion != nullptr) {
    lw::SLWCompletion completion;
    if (completion.Create(this) == 1) {
      completion.timeout = timeout;
      constexpr int32_t kSynchronous[] = {23, 24, 25};
      // The completion lives on this stack frame, so this depends on the codes 23 to 25 being
      // synchronous: the target must be done with it when the post returns, and only then is its
      // result read.
      if (CLWAgent::PostMessage(target, kSynchronous[offset],
                                reinterpret_cast<intptr_t>(&completion), nullptr, timeout) != 1) {
        return -1;
      }
      return completion.result;
    }
  }
  // Without a waiting requester the step is posted, and params[1] goes along reduced to 0 or 1.
  constexpr int32_t kPosted[] = {48, 50, 51};
  return CLWAgent::PostMessage(target, kPosted[offset], request->params[1] != 0 ? 1 : 0, nullptr,
                               timeout) == 1
             ? 1
             : -1;
}

int CLWSA_IdleScheduler::ServeMessageRelay(SLWUMA_BehaviourRequest* request) {
  switch (request->code) {
    case 34: {
      const int32_t code = request->extra[0];
      // The parameter sent below is the address of a local completion. A code that is not
      // synchronous could be handled after this method has returned, so it is refused with 0.
      if (!IsSynchronousCode(code)) return 0;
      auto* ids = static_cast<const AgentIdArray*>(request->pWidePath);
      // Relaying to a list of ids needs a requester that waits; the relay to everyone does not.
      if (ids != nullptr && request->pCompletion == nullptr) return 0;
      lw::SLWCompletion completion;
      if (completion.Create(this) != 1) return -1;
      completion.timeout = timeout;
      const intptr_t parameter = reinterpret_cast<intptr_t>(&completion);
      // With a list the message goes to the agents named there; without one it goes to all but the
      // root scheduler, which is busy serving this request.
      const int posted =
          ids != nullptr
              ? core->agentRegistry.PostToAgents(code, *ids, parameter, timeout, nullptr)
              : core->agentRegistry.PostToAllExcept(code, parameter, this, timeout, nullptr);
      // Both must hold: the messages were delivered, and no negative result was left in the shared
      // completion.
      return posted == 1 && completion.result >= 0 ? 1 : -1;
    }
    case 35: {
      const int posted = core->deviceAgentRegistry.PostToDisplays(timeout, nullptr);
      return posted == 1 ? 1 : posted;
    }
    case 36:
      // A request without a target answers 0, while a target that cannot be reached answers -1.
      if (request->target < 0) return 0;
      return core->agentRegistry.PostById(request->target, AM_SAVE_INPUT_SNAPSHOTS, 0, timeout,
                                          nullptr) == 1
                 ? 1
                 : -1;
    case 37: {
      if (request->target < 0) return 0;
      int error = 0;
      CLWAgent* target = core->agentRegistry.FindById(request->target, timeout, &error);
      if (target == nullptr || target == this) return 0;
      lw::SLWDisplayContentEntryArray entries;
      lw::SLWCompletion completion;
      if (completion.Create(this) != 1) return -1;
      // The payload and timeout must be in place before the post, since the target works with them
      // while this method waits. The entries are local and end with this case.
      completion.payload = &entries;
      completion.timeout = timeout;
      if (CLWAgent::PostMessage(target, AM_COLLECT_CONTENT_INFO,
                                reinterpret_cast<intptr_t>(&completion), nullptr, timeout) != 1 ||
          completion.result < 0) {
        return -1;
      }
      // Published only after a successful collection. The target is addressed by id again rather
      // than through the pointer found earlier.
      return core->agentRegistry.PostById(request->target, AM_PUBLISH_CONTENT_INFO, 0, timeout,
                                          nullptr) == 1
                 ? 1
                 : -1;
    }
    case 38:
      // Without a list there is nothing to resolve: the result word becomes 5 and the request
      // answers 0.
      if (request->pWidePath == nullptr) {
        request->result = 5;
        return 0;
      }
      return ResolveDisplayIdList(static_cast<lw::SLWUMA_GUICtrlData*>(request->pWidePath),
                                  request->extra[0], request->extra[1], &request->result);
    default:
      return 0;
  }
}

// --- the request
// ----------------------------------------------------------------------------------

// --- calibration content
// ---------------------------------------------------------------------------------------------

int CLWSA_IdleScheduler::ServeCalibContent(SLWUMA_BehaviourRequest* request, bool* report) {
  // The category picks the operation. Where both forms exist, an open stream in the wide path wins
  // over the path field. Loads set the report flag before they run, so a failed load is reported
  // to the windows as well; saves and the size query leave it false.
  const int32_t category = request->category;
  const uint32_t flags = request->fFlags;
  const int32_t* selection = request->extra;
  auto* changes = static_cast<lw::SLWUMA_GUICtrlData*>(request->pData);
  if (category == 18) {
    // The clear has its own code, 18, while the others need 15. It is reported only when bit 0 or
    // bit 4 of the flags is set: flags 0x10 are reported, flags 0x02 are not.
    if (request->code != kClearCode) return 0;
    *report = (flags & 0x11u) != 0;
    return ClearCalibContent(flags, selection);
  }
  if (request->code != kFileCode) return 0;
  switch (category) {
    case 8:
      *report = true;
      return request->pWidePath != nullptr
                 ? ReadCalibContentFile(static_cast<FILE*>(request->pWidePath), flags, changes)
                 : TransferCalibContentFile(request->path, false, flags, selection, changes);
    case 9:
      return request->pWidePath != nullptr
                 ? WriteCalibContentFile(static_cast<FILE*>(request->pWidePath), flags, selection)
                 : TransferCalibContentFile(request->path, true, flags, selection, nullptr);
    case 13:
      *report = true;
      return ReadCalibContentMemory(request->pWidePath, request->extra[0], flags, changes);
    case 14:
      return WriteCalibContentMemory(request->pWidePath, request->extra[0], flags, selection);
    case 17: {
      int32_t size = 0;
      const int result = GetCalibContentSize(&size, flags, selection);
      if (request->pWidePath != nullptr) {
        // The margin is added in 64 bits and the sum capped at INT32_MAX, since a size near that
        // limit would overflow in 32 bits. The number is written whatever the result, so the
        // caller must look at the result too.
        const int32_t reported = static_cast<int32_t>(
            std::min<int64_t>(int64_t{size} + kCalibContentSizeMargin, INT32_MAX));
        std::memcpy(request->pWidePath, &reported, sizeof(reported));
      }
      return result;
    }
    case 10:
    case 23:
      *report = true;
      return request->pWidePath != nullptr
                 ? ReadCalibSetFile(static_cast<FILE*>(request->pWidePath), flags, changes)
                 : TransferCalibSetFile(request->path, false, flags, selection, changes);
    case 11:
    case 22: {
      if (request->pWidePath == nullptr) {
        return TransferCalibSetFile(request->path, true, flags, selection, nullptr);
      }
      auto* file = static_cast<FILE*>(request->pWidePath);
      // The core's own temporary of a save by wide path needs no second one.
      const SLWRequestHandOver* handOver = SLWRequestHandOver::Of(request->pCompletion);
      // Only a stream that the hand-over claims as its own save stream is written directly.
      // Without a hand-over, or with another stream, the save goes through WriteCalibSetFile.
      return handOver != nullptr && handOver->OwnsSaveStream(file)
                 ? WriteCalibSetFileDirect(file, flags, selection)
                 : WriteCalibSetFile(file, flags, selection);
    }
    case 15:
      *report = true;
      return ReadCalibSetXmlText(request->pWidePath, request->extra[0], flags, changes);
    case 16:
      return GetCalibSetXmlText(request->pWidePath, request->extra, flags);
    default:
      return 0;
  }
}

int CLWSA_IdleScheduler::DispatchRequest(SLWUMA_BehaviourRequest* request) {
  // A null request or a category out of range returns before the follow-ups, so it brings neither
  // an answer to the origin nor a window message.
  if (request == nullptr) return -1;
  const int32_t category = request->category;
  if (category < kFirstCategory || category > kLastCategory) return -1;
  const int32_t code = request->code;
  // Cleared for each request, so that an error left by the one before is not taken for this one's.
  requestError = 0;
  std::vector<StartedScheduler> started;
  bool report = false;
  int result = 1;
  try {
    // Inside the try block, so that running out of memory here also ends as a failed request that
    // still gets its answer.
    started.reserve(4);
    switch (category) {
      case 1:
        result = ServeStartMode(request, &started);
        break;
      case 2:
        // Codes outside 0 to 38 are refused before ServeStart sees them: 39 answers -1.
        result = code < 0 || code > kLastStartCode ? -1 : ServeStart(request, &started);
        break;
      case 3:
        result = ServeStop(request, &started);
        break;
      case 4:
      case 5:
      case 6:
        result = ServeStep(request);
        break;
      case 7: {
        int error = 0;
        // Passes params[1] on unchanged as the flag's value. A missing target and a failed post
        // both answer -1.
        result = request->target >= 0 &&
                         core->agentRegistry.PostById(request->target, AM_STOP_FLAG,
                                                      request->params[1], timeout, &error) == 1
                     ? 1
                     : -1;
        break;
      }
      case 12:
        // The display-file import, from an open file or by path.
        report = code == kFileCode;
        if (code != kFileCode) {
          result = 0;
        } else if (request->pWidePath != nullptr) {
          result = ImportDisplayFiles(static_cast<FILE*>(request->pWidePath), request->fFlags,
                                      static_cast<lw::SLWUMA_GUICtrlData*>(request->pData));
        } else {
          result = ImportDisplayFilesByName(request->path, request->fFlags,
                                            static_cast<lw::SLWUMA_GUICtrlData*>(request->pData));
        }
        break;
      // A core agent's load of the calibration set is a category-10 load; its target hears the
      // result afterwards.
      case 23:
      // The calibration set's text forms: load from a text (15), the text (16).
      case 15:
      case 16:
      // Calibration content: files, memory forms and the clear.
      case 8:
      case 9:
      case 13:
      case 14:
      case 17:
      case 18:
      // The calibration-set file: load (10), save (11, 22).
      case 10:
      case 11:
      case 22:
        result = ServeCalibContent(request, &report);
        break;
      case 19:
        if (code == 19) {
          result = lw::ResetWarpGridCtrlData(
              static_cast<lw::SLWUMA_GUICtrlData*>(request->pWidePath), request->pData);
        } else if (code == 20) {
          // The defaults of the mode in the flags; modes above 3 have none.
          result = request->fFlags > 3
                       ? 0
                       : lw::BuildColorAdjustCtrlDataDefaults(
                             static_cast<lw::SLWUMA_GUICtrlData*>(request->pWidePath),
                             static_cast<int32_t>(request->fFlags));
        } else {
          result = 0;
        }
        break;
      case 20:
      case 21: {
        CLWAgent* exporter = nullptr;
        result = BuildExportTask(*request, &exporter);
        // A deferred request leaves at once and skips everything after the switch: no answer, no
        // remembered path and no window message, because its result is not known yet.
        if (result == kRequestDeferred) return result;
        // Listing the exporter lets AnswerOrigin name it as the target of a category-20 request.
        if (exporter != nullptr) {
          started.push_back(
              StartedScheduler{ProcessKindOfAgentType(exporter->type), exporter->entityId});
        }
        break;
      }
      case 24:
        result = ServeDeviceRequest(request);
        break;
      case 25:
        // Nothing runs without a completion object, whatever the code.
        if (request->pCompletion == nullptr) {
          result = 0;
        } else {
          // Code 19 writes the export; other codes answer 1 without doing anything.
          result = code != 19
                       ? 1
                       : lw::ExportWarpGridText(
                             static_cast<const lw::SLWWarpGridTextExportParam*>(request->pData));
        }
        break;
      case 26:
      case 27:
        // Needs the file code, a completion and a data block; if one is missing the answer is 0.
        // Categories 26 and 27 differ only in the last argument.
        result = code == kFileCode && request->pCompletion != nullptr && request->pData != nullptr
                     ? TransferDesktopWarpFile(request->path,
                                               static_cast<lw::SLWUMA_GUICtrlData*>(request->pData),
                                               category == 27)
                     : 0;
        break;
      case 28:
        result = ServeMessageRelay(request);
        break;
      default:
        result = -1;
        break;
    }
  } catch (...) {
    // Memory that ran out, or a DOM error of a record writer under a save: the request fails.
    requestError = lw::CaughtExceptionError();
    result = -1;
  }
  if (request->origin == 0) {
    // Follow-ups for the core agents that asked: the target of a load or save of the calibration
    // set, the requester of a conversion that did not start.
    int error = 0;
    // Loads and saves report to their target whether they succeeded or not, with the result as
    // parameter; a conversion reports only when it did not succeed. A target that is gone is
    // ignored.
    if (category == 23 && request->target >= 0) {
      core->agentRegistry.PostById(request->target, AM_CALIB_SET_LOADED, result, timeout, &error);
    } else if (category == 22 && request->target >= 0) {
      core->agentRegistry.PostById(request->target, AM_CALIB_SET_SAVED, result, timeout, &error);
    } else if (category == 21 && result != 1 && request->idRequester >= 0) {
      core->agentRegistry.PostById(request->idRequester, AM_CONVERSION_REFUSED, result, timeout,
                                   &error);
    }
  }
  // Comes after the follow-ups by target, because it may overwrite the request's target and
  // result. The steps below see the changed record.
  AnswerOrigin(request, started, result);
  if (result == 1) RememberCurrentCalibSet(*request);
  PostDispatchMessages(*request, started, report, result);
  ReportToController(*request, started, result);
  return result;
}

bool ProcessInterfaceTaskAnswer(const SLWUMA_BehaviourRequest& request, int result,
                                SLWInterfaceTaskAnswer* answer) {
  // Answers true with the task and value to finish, or false when the running task must go on. The
  // first three cases finish a fixed task whatever the result.
  if (request.category == 1 && request.code == 1) {
    *answer = {1, result == 1 ? 0 : kAnswerStartRefused};
    return true;
  }
  // A load that succeeded gives value 0, one that did nothing (0) gives 1, and a failed one (-1)
  // gives 109.
  if (request.code == kFileCode && request.category == 10) {
    *answer = {7, result == 0 ? 1 : result == -1 ? kAnswerLoadFailed : 0};
    return true;
  }
  // The same scheme for the clear: 1 becomes 0, 0 becomes 1 and -1 becomes 113.
  if (request.code == kClearCode && request.category == 18) {
    *answer = {8, result == 0 ? 1 : result == -1 ? 113 : 0};
    return true;
  }
  // A request that somebody waits for gets its result through its completion, so it leaves the
  // task alone unless it has the file or clear code. Category 2 with code 5, no completion and
  // result -1 goes on and finishes task 11 with value 49.
  if (request.pCompletion != nullptr && request.code != kFileCode && request.code != kClearCode) {
    return false;
  }
  // Any other request that failed finishes whatever task runs. One that succeeded started or
  // stopped a session, which runs on and finishes the task itself (or the core's stop does).
  if (result == 1) return false;
  *answer = {11, kAnswerStartRefused};
  return true;
}

void CLWSA_IdleScheduler::FinishProcessInterfaceTask(int32_t task, int32_t value) {
  if (core != nullptr) core->processInterface.FinishTask(task, value, timeout);
}

void CLWSA_IdleScheduler::AnswerOrigin(SLWUMA_BehaviourRequest* request,
                                       const std::vector<StartedScheduler>& started, int result) {
  // Origin 0 stands for the core's own agents and is the only one that reaches the answer message
  // below; origin 3 finishes a process interface task instead.
  switch (request->origin) {
    case 2:
      // Network peers are answered by the network services, once they are part of the core.
      return;
    case 3: {
      SLWInterfaceTaskAnswer answer;
      if (ProcessInterfaceTaskAnswer(*request, result, &answer)) {
        FinishProcessInterfaceTask(answer.task, answer.value);
      }
      return;
    }
    case 0:
      break;
    default:
      return;
  }
  // An agent that gave no id cannot be answered.
  if (request->idRequester < 0) return;
  switch (request->category) {
    case 2:
    case 20:
      // A request that started nothing is refused, or its requester would wait for ever; one
      // that started several schedulers names no single target and stays unanswered.
      if (started.empty() && result != 1) {
        request->result = kAnswerStartRefused;
        break;
      }
      // Also reached by a successful code 0, which stops schedulers and lists none; it too stays
      // unanswered.
      if (started.size() != 1) return;
      request->target = started.front().id;
      request->result = result == 1 ? 0 : kAnswerStartRefused;
      break;
    case 3:
      // Result 1 becomes 0, -1 becomes 50, and 0, where no scheduler or not each of them was
      // found, becomes 22.
      request->result = result == 1    ? 0
                        : result == -1 ? kAnswerStopFailed
                                       : kAnswerStopTargetMissing;
      break;
    case 10:
    case 11:
      // Result 1 becomes 0 and 0 becomes 1. A failure becomes 109 for the load (10) and 108 for
      // the save (11).
      request->result = result == 1               ? 0
                        : result == 0             ? kAnswerLoadOrSaveNothing
                        : request->category == 10 ? kAnswerLoadFailed
                                                  : kAnswerSaveFailed;
      break;
    // Other categories keep the result word as the serving method left it.
    default:
      break;
  }
  lw::SLWCompletion completion;
  if (completion.Create(this) != 1) return;
  completion.timeout = timeout;
  // The requester gets the request record itself, so the target and result must be filled in
  // before this point.
  completion.payload = request;
  int error = 0;
  // The requester may have ended while its request was served; then there is nobody to answer.
  CLWAgent* requester = core->agentRegistry.FindById(request->idRequester, timeout, &error);
  if (requester == nullptr) return;
  CLWAgent::PostMessage(requester, AM_REQUEST_ANSWER, reinterpret_cast<intptr_t>(&completion),
                        nullptr, timeout);
}

void CLWSA_IdleScheduler::RememberCurrentCalibSet(const SLWUMA_BehaviourRequest& request) {
  // Called after a result of 1 only, so a failed load or save keeps the earlier path. The code
  // check leaves out requests in this range that are not file operations.
  if (!IsFileCategory(request.category) || request.code != kFileCode) return;
  // A load from an open stream or from memory with an empty path field has length 0 and changes
  // nothing. The upper limit keeps one byte of the destination free for the terminator.
  const size_t length = FieldLength(request.path);
  // An empty path, or one without terminator, names no set to remember.
  if (length == 0 || length >= sizeof(lw::GlobalCoreFiles.strCurrentSetPath)) return;
  // Path, request flags and the valid mark change together under the lock, so that another user of
  // the lock does not see a new path with old flags. If the lock cannot be taken in time, the
  // former set stays remembered.
  if (lw::SLWLogFile::Lock(timeout, &lw::GlobalCoreFiles, this) != 1) return;
  std::memcpy(lw::GlobalCoreFiles.strCurrentSetPath, request.path, length);
  lw::GlobalCoreFiles.strCurrentSetPath[length] = '\0';
  lw::GlobalCoreFiles.tCurrentSetRequest = static_cast<int32_t>(request.fFlags);
  lw::GlobalCoreFiles.bCurrentSet = 1;
  lw::SLWLogFile::Unlock(&lw::GlobalCoreFiles, this);
}

lwos::HWND CLWSA_IdleScheduler::FrontendWindow() {
  lwos::HWND window = nullptr;
  // No link, or a read that fails, both give a null window, which the caller skips when posting.
  if (pLinks[kApp] == nullptr) return nullptr;
  if (ReadThroughLink(pLinks[kApp], kChannelFrontendWindow, &window) != 1) return nullptr;
  return window;
}

void CLWSA_IdleScheduler::ReportToController(const SLWUMA_BehaviourRequest& request,
                                             const std::vector<StartedScheduler>& started,
                                             int result) {
  // Only requests of origin 2 are reported here; AnswerOrigin leaves those unanswered.
  if (request.origin != 2 || core == nullptr) return;
  std::vector<int32_t> agents;
  // A stop names the target of the request, which is negative when it went by kind. Other
  // categories name the schedulers they started.
  if (request.category == 3) {
    agents.push_back(request.target);
  } else {
    for (const StartedScheduler& entry : started) {
      // Entries with id -1 are creations that failed; the result passed below tells of the
      // failure.
      if (entry.id >= 0) agents.push_back(entry.id);
    }
  }
  core->networkServices.ReportRemoteRequest(
      request, agents.data(), static_cast<int32_t>(agents.size()), 0, result, timeout);
}

void CLWSA_IdleScheduler::PostDispatchMessages(const SLWUMA_BehaviourRequest& request,
                                               const std::vector<StartedScheduler>& started,
                                               bool report, int result) {
  const lwos::HWND hidden = lw::CurrentHiddenWindow();
  const lwos::HWND frontend = FrontendWindow();
  const int32_t category = request.category;
  // Failed posts are ignored: the windows may be gone.
  auto post = [](lwos::HWND window, uint32_t message, uint32_t wParam, int32_t lParam) {
    if (window != nullptr) lwos::PostMessage(window, message, wParam, lParam);
  };
  if (report) {
    // The high word holds the success flag and the low word the category: a successful load of
    // category 10 gives 0x1000A. Result 0 also counts as success here, since only -1 clears the
    // flag.
    post(hidden, lw::WM_LW_REQUEST_DONE,
         (result != -1 ? 1u : 0u) << 16 | static_cast<uint32_t>(category), -1);
    // A load that did nothing sends the front end a message of its own, with 0 in place of flag
    // and category.
    if (result == 0) post(frontend, lw::WM_LW_REQUEST_DONE, 0, -1);
  }
  // The scheduler messages below are sent only when params[1] asks for them. The report above does
  // not depend on it.
  if (request.params[1] == 0 || (hidden == nullptr && frontend == nullptr)) return;
  for (lwos::HWND window : {hidden, frontend}) {
    if (window == nullptr) continue;
    const uint32_t code = static_cast<uint32_t>(request.code);
    switch (category) {
      case 1:
        // One message for each scheduler, then a closing one with the request's code and id -1. If
        // the controller starts as id 12 and the only presenter fails, the window gets kind 21
        // with success and 12, kind 14 with -1, and last code 1 without success and -1.
        for (const StartedScheduler& entry : started) {
          const uint32_t kind = static_cast<uint32_t>(entry.kind);
          if (entry.id >= 0) {
            post(window, lw::WM_LW_AGENT_STARTED, kAgentMessageSuccess | kind, entry.id);
          } else {
            post(window, lw::WM_LW_AGENT_STARTED, kind, -1);
          }
        }
        post(window, lw::WM_LW_AGENT_STARTED, (result == 1 ? kAgentMessageSuccess : 0) | code, -1);
        break;
      case 2: {
        // Code 0 creates none: its success carries no id.
        const bool made = result == 1 && !started.empty();
        // Carries the request's code rather than the scheduler's kind, and the id only when a
        // scheduler was made; a failure and code 0 both send -1.
        post(window, lw::WM_LW_AGENT_STARTED, (result == 1 ? kAgentMessageSuccess : 0) | code,
             made ? started.front().id : -1);
        break;
      }
      case 3:
        // Sent when the stop has been requested, which may be before the scheduler has ended. The
        // id is the request's target, negative for a stop by kind.
        post(window, lw::WM_LW_AGENT_ENDED, (result == 1 ? kAgentMessageSuccess : 0) | code,
             request.target);
        break;
      default:
        break;
    }
  }
}

}  // namespace LWRunTimeEnvironement
