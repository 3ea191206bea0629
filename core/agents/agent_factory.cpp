#include "core/agents/agent_factory.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <list>
#include <mutex>
#include <new>
#include <string>

#include "core/agents/agent_messages.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/runtime_services.h"
#include "core/agents/scheduler_agent.h"
#include "core/runtime/base/events.h"

namespace LWRunTimeEnvironement {
namespace {

// One class of the table; the texts are owned here so that registrations may pass temporaries.
struct ClassRecord {
  std::string className;
  std::string baseName;
  bool bFixedBase = false;
  bool bCatalogued = false;
  AgentArgumentCheck catalogueCheck = nullptr;  // the catalogued class's own refusals
  SLWAgentClass entry;

  void Bind() {
    entry.className = className.c_str();
    entry.baseName = bFixedBase ? baseName.c_str() : nullptr;
  }
};

struct CatalogueRow {
  const char* className;
  int32_t agentType;
  const char* baseName;
  AgentNaming naming;
  int32_t paramType;
  AgentActivation activation;
  bool bReplaceSameName;
};

constexpr AgentNaming kKept = AgentNaming::kKept;
constexpr AgentNaming kInstance = AgentNaming::kInstance;
constexpr AgentActivation kNoActivation = AgentActivation::kNone;
constexpr AgentActivation kActivateWait = AgentActivation::kActivateAndWait;
constexpr AgentActivation kActivateStep = AgentActivation::kActivateThenStep;

// Every agent class of the core; a null base name means that the caller names the agent.
constexpr CatalogueRow kCatalogue[] = {
    // Interface agents.
    {"CLWIA_OSInfo", 1, "IA_OS_INFO", kKept, 22, kActivateStep, true},
    {"CLWIA_ImgDisplay", 2, "IA_IMG_DISP", kInstance, 20, kActivateWait, false},
    {"CLWIA_DxDisplay", 4, "DX_Projektor", kInstance, 19, kActivateWait, false},
    {"CLWIA_DSHCamera", 5, "IA_DSH_CAM", kInstance, 21, kActivateWait, false},
    {"CLWIA_GUITransceiver", 6, nullptr, kInstance, 23, kActivateWait, true},
    {"CLWIA_ImgDesktopGrab", 7, "IA_IMG_DESKGRAB", kInstance, 24, kNoActivation, false},
    {"CLWIA_FileLoader", 8, "IA_FILE_LOADER", kInstance, 25, kNoActivation, false},
    // Schedulers.
    {"CLWSA_IdleScheduler", 11, "IDLE", kKept, 1, kNoActivation, false},
    {"CLWSA_Presenter", 12, "SA_PRESENTER", kInstance, 9, kNoActivation, false},
    {"CLWSA_NetPresenter", 13, "SA_NETPRESENTER", kInstance, 10, kNoActivation, false},
    {"CLWSA_GUIService", 14, "SA_GUIService", kKept, 11, kNoActivation, false},
    {"CLWSA_DirectRenderer", 15, "SA_DIRECTRENDERER", kInstance, 14, kNoActivation, false},
    {"CLWSA_CalibCommerce", 16, "SA_CalibCommerce", kKept, 15, kNoActivation, false},
    {"CLWSA_InterfaceStorage", 17, "SA_IA_STORAGE", kKept, 13, kNoActivation, false},
    {"CLWSA_NetworkController", 18, "SA_NetworkController", kKept, 12, kNoActivation, false},
    {"CLWSA_3DModelTreating", 19, "SA_3DMODELTREATING", kInstance, 16, kNoActivation, false},
    {"CLWSA_ScriptHost", 20, "SA_SCRIPTHOST", kInstance, 17, kNoActivation, false},
    {"CLWSA_SingleCalib", 22, "SA_SINGLECALIB", kInstance, 3, kNoActivation, false},
    {"CLWSA_MultiCalib", 23, "SA_MULTICALIB", kInstance, 5, kNoActivation, false},
    {"CLWSA_3DModelCalib", 24, "SA_3DMODELCALIB", kInstance, 6, kNoActivation, false},
    {"CLWSA_RoundCaveCalib", 25, "SA_ROUNDCAVECALIB", kInstance, 7, kNoActivation, false},
    {"CLWSA_ScatterCalib", 26, "SA_SCATTERCALIB", kInstance, 4, kNoActivation, false},
    {"CLWSA_NetCalib", 27, "SA_NETCALIB", kInstance, 8, kNoActivation, false},
    // Process agents.
    {"CLWPA_CalibDevSel", 30, nullptr, kKept, 28, kNoActivation, false},
    {"CLWPA_3DCalibDevSel", 31, nullptr, kKept, 29, kNoActivation, false},
    {"CLWPA_AutoBright", 32, nullptr, kKept, 30, kNoActivation, false},
    {"CLWPA_AutoThreshold", 33, nullptr, kKept, 34, kNoActivation, false},
    {"CLWPA_EstimateGeom", 34, nullptr, kKept, 36, kNoActivation, false},
    {"CLWPA_EstimateColor", 35, nullptr, kKept, 37, kNoActivation, false},
    {"CLWPA_CalibDevConc", 36, nullptr, kInstance, 31, kNoActivation, false},
    {"CLWPA_ManualMPAdjust", 37, nullptr, kInstance, 32, kNoActivation, false},
    {"CLWPA_NetManualMPAdjust", 38, nullptr, kInstance, 33, kNoActivation, false},
    {"CLWPA_BubbleInspect", 39, "PA_BUBBLEINSPECT_MC", kInstance, 35, kNoActivation, false},
    {"CLWPA_CalibRoundCaveAdjust", 40, "PA_ADJUST_RCC", kInstance, -1, kNoActivation, false},
    {"CLWPA_CalibRoundCaveMeasure", 40, "PA_MEASURE_RCC", kInstance, 44, kNoActivation, false},
    {"CLWPA_CalibHelper", 41, nullptr, kKept, 38, kNoActivation, false},
    {"CLWPA_RemoteCoreSel", 42, nullptr, kKept, 45, kNoActivation, false},
    {"CLWPA_Clearfit", 43, nullptr, kKept, 39, kNoActivation, false},
    {"CLWPA_LWCorrection", 44, nullptr, kInstance, 40, kNoActivation, false},
    {"CLWPA_LWNetCorrection", 45, nullptr, kInstance, 41, kNoActivation, false},
    {"CLWPA_ManageIdleDS", 47, "PA_MANAGEDS_IDLE", kInstance, 43, kNoActivation, false},
    {"CLWPA_CalibCommerceTask", 48, "PA_CALIBCOMMERCE_TASK", kInstance, 46, kNoActivation, false},
    {"CLWPA_3DModelMeasure", 49, "PA_GEOMETRICS_3DC", kKept, 47, kNoActivation, false},
    {"CLWPA_3DModelComputation", 50, nullptr, kKept, 48, kNoActivation, false},
    {"CLWPA_IntrinsicPrjCalib", 51, "PA_INTRINSICCALIB_3DC", kKept, 49, kNoActivation, false},
};

// The creators' own refusals of a parameter's fields, before anything is created. A parameter
// of another class passes here and is refused with error 3 by the type test that follows.
bool AnyNegative(std::initializer_list<int32_t> fields) {
  for (int32_t field : fields) {
    if (field < 0) return true;
  }
  return false;
}

int Refuse(int* error) {
  *error = lw::kErrBadRequest;
  return 0;
}

// The measuring steps refuse a negative camera, display or session set.
template <typename P>
int CheckMeasureStep(const char*, CLWAgentCreateParam* param, int* error) {
  const P* p = ParamOfType<P>(param);
  return p != nullptr && AnyNegative({p->idCameraSet, p->idDisplaySet, p->idSessionSet})
             ? Refuse(error)
             : 1;
}

// The device selections refuse a negative session or resource set.
template <typename P>
int CheckDeviceSelection(const char*, CLWAgentCreateParam* param, int* error) {
  const P* p = ParamOfType<P>(param);
  return p != nullptr && AnyNegative({p->idSessionSet, p->idResourceSet}) ? Refuse(error) : 1;
}

int CheckRemoteCoreSel(const char*, CLWAgentCreateParam* param, int* error) {
  const auto* p = ParamOfType<CLWPAP_RemoteCoreSel>(param);
  return p != nullptr && AnyNegative({p->idFirstSet, p->idSecondSet}) ? Refuse(error) : 1;
}

int CheckCalibHelper(const char*, CLWAgentCreateParam* param, int* error) {
  const auto* p = ParamOfType<CLWPAP_CalibHelper>(param);
  if (p == nullptr) return 1;
  return (p->tHelperMode != 1 && p->tHelperMode != 2) || p->idTargetSet < 0 ? Refuse(error) : 1;
}

int CheckModelComputation(const char*, CLWAgentCreateParam* param, int* error) {
  const auto* p = ParamOfType<CLWPAP_3DModelComputation>(param);
  return p != nullptr && AnyNegative({p->idInputSet1, p->idInputSet2, p->idInputSet3})
             ? Refuse(error)
             : 1;
}

int CheckModelMeasure(const char*, CLWAgentCreateParam* param, int* error) {
  const auto* p = ParamOfType<CLWPAP_3DModelMeasure>(param);
  return p != nullptr && AnyNegative({p->idCameraSet, p->idSessionSet, p->idAuxSet}) ? Refuse(error)
                                                                                     : 1;
}

int CheckIntrinsicCalib(const char*, CLWAgentCreateParam* param, int* error) {
  const auto* p = ParamOfType<CLWPAP_IntrinsicPrjCalib>(param);
  return p != nullptr && AnyNegative({p->idCameraSet, p->idDisplaySet, p->idSessionSet,
                                      p->idAuxSet1, p->idAuxSet2})
             ? Refuse(error)
             : 1;
}

// The export task needs its task block.
int CheckCommerceTask(const char*, CLWAgentCreateParam* param, int* error) {
  const auto* p = ParamOfType<CLWPAP_CalibCommerceTask>(param);
  return p != nullptr && p->taskData.type == 0 ? Refuse(error) : 1;
}

struct CatalogueCheck {
  const char* className;
  AgentArgumentCheck check;
};

const CatalogueCheck kCatalogueChecks[] = {
    {"CLWPA_CalibDevSel", &CheckDeviceSelection<CLWPAP_CalibDevSel>},
    {"CLWPA_3DCalibDevSel", &CheckDeviceSelection<CLWPAP_3DCalibDevSel>},
    {"CLWPA_AutoBright", &CheckMeasureStep<CLWPAP_AutoBright>},
    {"CLWPA_AutoThreshold", &CheckMeasureStep<CLWPAP_AutoThreshold>},
    {"CLWPA_EstimateGeom", &CheckMeasureStep<CLWPAP_EstimateGeom>},
    {"CLWPA_EstimateColor", &CheckMeasureStep<CLWPAP_EstimateColor>},
    {"CLWPA_CalibHelper", &CheckCalibHelper},
    {"CLWPA_RemoteCoreSel", &CheckRemoteCoreSel},
    {"CLWPA_3DModelMeasure", &CheckModelMeasure},
    {"CLWPA_3DModelComputation", &CheckModelComputation},
    {"CLWPA_IntrinsicPrjCalib", &CheckIntrinsicCalib},
    {"CLWPA_CalibCommerceTask", &CheckCommerceTask},
};

class ClassTable {
 public:
  ClassTable() {
    for (const CatalogueRow& row : kCatalogue) {
      ClassRecord& record = records_.emplace_back();
      record.className = row.className;
      record.bFixedBase = row.baseName != nullptr;
      if (record.bFixedBase) record.baseName = row.baseName;
      record.bCatalogued = true;
      record.entry.agentType = row.agentType;
      record.entry.naming = row.naming;
      record.entry.paramType = row.paramType;
      record.entry.activation = row.activation;
      record.entry.bReplaceSameName = row.bReplaceSameName;
      record.Bind();
    }
    for (const CatalogueCheck& row : kCatalogueChecks) {
      ClassRecord* record = FindLocked(row.className);
      if (record == nullptr) continue;
      record->catalogueCheck = row.check;
      record->entry.check = row.check;
    }
  }

  int Register(const SLWAgentClass& entry, int* error) {
    if (entry.className == nullptr || entry.className[0] == '\0' ||
        AgentFamilyOfType(entry.agentType) == AgentFamily::kNone) {
      *error = lw::kErrBadRequest;
      return 0;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    if (FindLocked(entry.className) != nullptr) {
      *error = lw::kErrAlreadyRegistered;
      return 0;
    }
    ClassRecord& record = records_.emplace_back();
    record.className = entry.className;
    record.bFixedBase = entry.baseName != nullptr;
    if (record.bFixedBase) record.baseName = entry.baseName;
    record.entry = entry;
    record.Bind();
    *error = lw::kErrNone;
    return 1;
  }

  int SetConstructor(const char* className, AgentConstructor construct, AgentArgumentCheck check,
                     int* error) {
    std::lock_guard<std::mutex> hold(mutex_);
    ClassRecord* record = FindLocked(className);
    if (record == nullptr || construct == nullptr) {
      *error = lw::kErrBadRequest;
      return 0;
    }
    if (record->entry.construct != nullptr) {
      *error = lw::kErrAlreadyRegistered;
      return 0;
    }
    record->entry.construct = construct;
    if (check != nullptr) record->entry.check = check;
    *error = lw::kErrNone;
    return 1;
  }

  int Unregister(const char* className) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      if (it->className != className) continue;
      if (it->bCatalogued) {
        it->entry.construct = nullptr;
        it->entry.check = it->catalogueCheck;
      } else {
        records_.erase(it);
      }
      return 1;
    }
    return 0;
  }

  // Copies the record found by name (when given) or by type.
  bool Copy(const char* className, int32_t agentType, ClassRecord* copy) {
    std::lock_guard<std::mutex> hold(mutex_);
    const ClassRecord* record = className != nullptr ? FindLocked(className) : nullptr;
    if (className == nullptr) record = FindTypeLocked(agentType);
    if (record == nullptr) return false;
    *copy = *record;
    copy->Bind();
    return true;
  }

  bool Find(const char* className, int32_t agentType, SLWAgentClass* entry) {
    std::lock_guard<std::mutex> hold(mutex_);
    const ClassRecord* record =
        className != nullptr ? FindLocked(className) : FindTypeLocked(agentType);
    if (record == nullptr) return false;
    *entry = record->entry;
    return true;
  }

 private:
  ClassRecord* FindLocked(const char* className) {
    if (className == nullptr) return nullptr;
    for (ClassRecord& record : records_) {
      if (record.className == className) return &record;
    }
    return nullptr;
  }

  // The first class of the type that has a constructor, else the first of the type.
  const ClassRecord* FindTypeLocked(int32_t agentType) {
    const ClassRecord* first = nullptr;
    for (const ClassRecord& record : records_) {
      if (record.entry.agentType != agentType) continue;
      if (record.entry.construct != nullptr) return &record;
      if (first == nullptr) first = &record;
    }
    return first;
  }

  std::mutex mutex_;
  std::list<ClassRecord> records_;  // a list: entries keep their address while others come and go
};

ClassTable& Table() {
  static ClassTable table;
  return table;
}

std::atomic<lw::AgentPlacementAccess*> gPlacement{nullptr};

// Result and error of a creation step.
int Fail(int* error, int number, int result = -1) {
  *error = number;
  return result;
}

// Sends the activation messages that follow a new interface agent's placement. 1, or -1 with
// error 24, 52 or 53.
int ActivateInterfaceAgent(AgentActivation activation, CLWAgent* agent, CLWAgent* creator,
                           uint32_t timeout, int* error) {
  if (activation == AgentActivation::kNone) return 1;
  // The completion lives on the heap: when the wait times out, the agent may still answer it
  // later, so it is then left alive instead of being freed under the agent's hands.
  auto* done = new (std::nothrow) lw::SLWCompletion;
  if (done == nullptr || done->Create(creator) != 1) {
    delete done;
    return Fail(error, kErrCompletionNotCreated);
  }
  done->timeout = timeout;
  int postError = 0;
  int32_t code = AM_ACTIVATE_WAIT;
  int failure = lw::kErrActivationFailed;
  if (activation == AgentActivation::kActivateThenStep) {
    CLWAgent::PostMessage(agent, AM_ACTIVATE, 0, &postError, timeout);
    code = AM_STEP;
    failure = kErrFirstStepFailed;
  }
  const int waited =
      CLWAgent::PostMessage(agent, code, reinterpret_cast<intptr_t>(done), &postError, timeout);
  const bool answered = waited == 1 && done->result == 1;
  // Freed once answered or never queued; a wait that ended otherwise (its time-out) may still
  // be answered, so the object is then left alive.
  const bool neverQueued = postError == lw::kErrAgentNotStarted ||
                           postError == lw::kErrQueueLockNotObtained ||
                           postError == lw::kErrQueueNotGrown || postError == lw::kErrBadArgument;
  if (waited == 1 || neverQueued) delete done;
  return answered ? 1 : Fail(error, failure);
}

}  // namespace

AgentFamily AgentFamilyOfType(int32_t agentType) {
  if (agentType >= 1 && agentType <= 8 && agentType != 3) return AgentFamily::kInterface;
  if (agentType >= 11 && agentType <= 27 && agentType != 21) return AgentFamily::kScheduler;
  if (agentType >= 30 && agentType <= 51) return AgentFamily::kProcess;
  return AgentFamily::kNone;
}

int32_t RoleOfFamily(AgentFamily family) {
  switch (family) {
    case AgentFamily::kInterface:
      return kRoleInterfaceAgent;
    case AgentFamily::kScheduler:
      return kRoleScheduler;
    case AgentFamily::kProcess:
      return kRoleProcessAgent;
    case AgentFamily::kNone:
      break;
  }
  return kRoleNone;
}

int RegisterAgentClass(const SLWAgentClass& entry, int* error) {
  int ignored = 0;
  return Table().Register(entry, error != nullptr ? error : &ignored);
}

int RegisterAgentConstructor(const char* className, AgentConstructor construct,
                             AgentArgumentCheck check, int* error) {
  int ignored = 0;
  return Table().SetConstructor(className, construct, check, error != nullptr ? error : &ignored);
}

int UnregisterAgentClass(const char* className) {
  return className == nullptr ? 0 : Table().Unregister(className);
}

bool FindAgentClass(const char* className, SLWAgentClass* entry) {
  return className != nullptr && entry != nullptr && Table().Find(className, -1, entry);
}

bool FindAgentClassByType(int32_t agentType, SLWAgentClass* entry) {
  return entry != nullptr && Table().Find(nullptr, agentType, entry);
}

int CreateAgent(const SLWAgentSelector& which, const char* baseName, CLWAgentCreateParam* param,
                CLWAgent* creator, uint32_t timeout, CLWAgent** agent, int32_t* agentId,
                int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  *error = lw::kErrNone;
  if (agent != nullptr) *agent = nullptr;
  if (agentId != nullptr) *agentId = -1;

  ClassRecord found;
  if (!Table().Copy(which.className, which.agentType, &found)) {
    // A type of an agent family that no class has (yet) is not implemented; anything else is a
    // bad request.
    const bool familyType =
        which.className == nullptr && AgentFamilyOfType(which.agentType) != AgentFamily::kNone;
    return Fail(error, familyType ? lw::kErrNotImplemented : lw::kErrBadRequest, 0);
  }
  const SLWAgentClass& cls = found.entry;
  if (cls.construct == nullptr) return Fail(error, lw::kErrNotImplemented, 0);
  if (creator == nullptr) return Fail(error, lw::kErrBadArgument, 0);
  if (param == nullptr) return Fail(error, lw::kErrBadRequest, 0);
  const AgentFamily family = AgentFamilyOfType(cls.agentType);
  if (family == AgentFamily::kProcess && creator->role != kRoleScheduler) {
    return Fail(error, lw::kErrBadRequest, 0);
  }
  const char* base = cls.baseName != nullptr ? cls.baseName : baseName;
  if (base == nullptr || base[0] == '\0') return Fail(error, lw::kErrBadRequest, 0);

  lw::AgentPlacementAccess* placement = gPlacement.load(std::memory_order_acquire);
  const bool needsPlacement = family != AgentFamily::kInterface || cls.bReplaceSameName;
  if (needsPlacement && placement == nullptr) return Fail(error, lw::kErrNotInitialised);

  // An older process agent of exactly that name makes room for the new one.
  if (family == AgentFamily::kProcess) {
    int replaceError = 0;
    if (placement->ReplaceProcessAgent(creator, base, timeout, &replaceError) != 1) {
      return Fail(error, replaceError != 0 ? replaceError : lw::kErrBadRequest);
    }
  }
  if (cls.check != nullptr) {
    int checkError = 0;
    if (cls.check(base, param, &checkError) != 1) {
      return Fail(error, checkError != 0 ? checkError : lw::kErrBadRequest, 0);
    }
  }
  if (cls.paramType != -1 && param->paramType != cls.paramType) {
    param->error = lw::kErrWrongParameterType;
    return Fail(error, lw::kErrWrongParameterType);
  }
  if (family == AgentFamily::kInterface && cls.bReplaceSameName) {
    int replaceError = 0;
    if (placement->ReplaceDeviceAgent(base, timeout, &replaceError) != 1) {
      return Fail(error, replaceError != 0 ? replaceError : lw::kErrBadRequest);
    }
  }

  CLWAgent* created = nullptr;
  try {
    created = cls.construct();
  } catch (const std::bad_alloc&) {
    created = nullptr;
  }
  if (created == nullptr) return Fail(error, kErrAgentOutOfMemory);
  auto discard = [&](int number) {
    delete created;
    return Fail(error, number);
  };
  if (CLWAgent::InitAgentParam(base, param, creator) != 1) return discard(lw::kErrBadRequest);
  if (cls.naming == AgentNaming::kInstance && NameInstance(param, base, param->entityId) != 1) {
    return discard(lw::kErrBadRequest);
  }
  if (created->Create(param) != 1) {
    return discard(param->error != 0 ? param->error : lw::kErrBadRequest);
  }

  int placeError = 0;
  switch (family) {
    case AgentFamily::kProcess:
      if (placement->AddAndStartProcessAgent(creator, created, timeout, &placeError) != 1) {
        return discard(placeError != 0 ? placeError : lw::kErrStartFailed);
      }
      break;
    case AgentFamily::kScheduler:
      if (placement->AddScheduler(created, timeout, &placeError) != 1) {
        return discard(placeError != 0 ? placeError : lw::kErrStartFailed);
      }
      // The new scheduler activates itself and takes its first tick on its own thread; once
      // registered, it belongs to the registry even when a post fails.
      if (CLWAgent::PostMessage(created, AM_ACTIVATE, 0, &placeError, timeout) != 1 ||
          CLWAgent::PostMessage(created, AM_TICK, 0, &placeError, timeout) != 1) {
        return Fail(error, placeError != 0 ? placeError : lw::kErrPostFailed);
      }
      break;
    case AgentFamily::kInterface:
      if (creator->peers.AddPeer(created, param->fControllerFlags, timeout, &placeError) != 1) {
        return discard(placeError != 0 ? placeError : lw::kErrThreadStartFailed);
      }
      // Registered and attached from here on: a failed activation leaves it there.
      if (ActivateInterfaceAgent(cls.activation, created, creator, timeout, error) != 1) return -1;
      break;
    case AgentFamily::kNone:
      return discard(lw::kErrBadRequest);
  }
  *error = lw::kErrNone;
  if (agent != nullptr) *agent = created;
  if (agentId != nullptr) *agentId = created->entityId;
  return 1;
}

}  // namespace LWRunTimeEnvironement

namespace lw {

AgentPlacementAccess* SetAgentPlacementAccess(AgentPlacementAccess* access) {
  return LWRunTimeEnvironement::gPlacement.exchange(access, std::memory_order_acq_rel);
}

AgentPlacementAccess* GetAgentPlacementAccess() {
  return LWRunTimeEnvironement::gPlacement.load(std::memory_order_acquire);
}

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWSchedulerAgent;

RuntimeAgentPlacement::RuntimeAgentPlacement(SLWCoreRuntime* runtime)
    : runtime_(runtime), previous_(SetAgentPlacementAccess(this)) {}

RuntimeAgentPlacement::~RuntimeAgentPlacement() {
  SetAgentPlacementAccess(previous_);
}

namespace {
CLWSchedulerAgent* AsScheduler(CLWAgent* agent, int* error) {
  auto* scheduler = dynamic_cast<CLWSchedulerAgent*>(agent);
  if (scheduler == nullptr && error != nullptr) *error = kErrBadRequest;
  return scheduler;
}
}  // namespace

int RuntimeAgentPlacement::ReplaceProcessAgent(CLWAgent* scheduler, const char* name,
                                               uint32_t timeout, int* error) {
  CLWSchedulerAgent* owner = AsScheduler(scheduler, error);
  if (owner == nullptr) return -1;
  CLWAgent* old = nullptr;
  int lookupError = 0;
  if (owner->processAgents.FindByName(name, &old, &lookupError) != 1) {
    if (lookupError == kErrAgentNotFound) return 1;
    if (error != nullptr) *error = lookupError;
    return -1;
  }
  // The list no longer holds it once StopAgent returned, whatever the stop's result.
  int stopError = 0;
  owner->processAgents.StopAgent(old, timeout, &stopError);
  delete old;
  return 1;
}

int RuntimeAgentPlacement::AddAndStartProcessAgent(CLWAgent* scheduler, CLWAgent* agent, uint32_t,
                                                   int* error) {
  CLWSchedulerAgent* owner = AsScheduler(scheduler, error);
  return owner != nullptr ? owner->processAgents.AddAndStart(error, agent) : -1;
}

int RuntimeAgentPlacement::AddScheduler(CLWAgent* scheduler, uint32_t timeout, int* error) {
  return LWRunTimeEnvironement::AgentRegistryOf(runtime_).Add(scheduler, 0, timeout, error);
}

int RuntimeAgentPlacement::ReplaceDeviceAgent(const char* name, uint32_t timeout, int* error) {
  int lookupError = 0;
  CLWAgent* old = LWRunTimeEnvironement::DeviceAgentRegistryOf(runtime_).FindByName(name, timeout,
                                                                                    &lookupError);
  if (old == nullptr) {
    if (lookupError == kErrAgentNotFound) return 1;
    if (error != nullptr) *error = lookupError;
    return -1;
  }
  if (LWRunTimeEnvironement::DeviceAgentRegistryOf(runtime_).RemoveAndStop(old, timeout, error) !=
      1)
    return -1;
  delete old;
  return 1;
}

}  // namespace lw
