/*
 * Runs one export or conversion as a machine of numbered steps. OnCreate copies the request and
 * links the data sets, OnActivate reads the compounds, and the first tick runs Setup, which opens
 * a dialog or sets a start step directly. RunSteps then carries the run: a step that gives 2 is
 * followed at once by the next, while one that waits is resumed by a message, mostly AM_CONTINUE.
 * The request in taskBlock and the step number are the state the methods share. Failed runs meet
 * in FallBack, which decides whether the dialog, a requesting agent or nobody but the log hears of
 * it.
 */
#include "core/export/task/export_task_agent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/device_agent_registry.h"
#include "core/agents/gui_data_entry.h"
#include "core/agents/process_agent_params.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/export_task.h"
#include "core/api/requests/registered_links.h"
#include "core/api/startup/log_writers.h"
#include "core/export/task/export_op_defs.h"
#include "core/export/writers/export_writers.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/export_data_sets.h"
#include "core/runtime/base/error_texts.h"
#include "core/runtime/files/file_names.h"
#include "core/runtime/process/common_res.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// The same number the scheduler demands of a request; Task and ApplyDialogTask refuse a block of
// another type.
constexpr int32_t kTaskControlType = 35;
constexpr int32_t kProgressControlType = 3;
constexpr int32_t kListControlType = 21;
constexpr int32_t kContentSpaceControlType = 56;
constexpr int32_t kCalibSetsChanged = 84;
constexpr int32_t kNetworkResult = 89;
constexpr const char* kNetworkConfigName = "NETWORK_CONFIG";

// A compound's kind, from its method description.
constexpr uint32_t kFlagDisplayCompound = 0x2;
constexpr uint32_t kFlagSuperCompound = 0x800;
// The mark of a selected entry of the calibration-set list.
constexpr int32_t kEntrySelected = 0x4;
// Target kinds of a request.
constexpr int32_t kTargetDisplay = 0;
constexpr int32_t kTargetDisplayCompound = 3;
constexpr int32_t kTargetSuperCompound = 4;

// Task flags besides those of the header.
constexpr uint32_t kExportSeparatedSplit = 0x20;
constexpr uint32_t kExportSplitRemap = 0x400;
constexpr uint32_t kExportExactName = 0x100;
constexpr uint32_t kExportBlankUnused = 0x4000;
constexpr uint32_t kExportFromDefinitions = 0x8000;

constexpr int32_t kBrandingBlankUnused = 2;
constexpr int32_t kBrandingNoFormats = 7;

// Steps of the machine.
constexpr int32_t kStepSetup = 0;
constexpr int32_t kStepStart = 1;
constexpr int32_t kStepCompound = 2;
// The steps after this one up to 11 have no names here: RunExportStep hands 3 to 11 to
// RunRemoteStep.
constexpr int32_t kStepCores = 3;
constexpr int32_t kStepDisplayMaps = 12;
constexpr int32_t kStepDefinitions = 13;
constexpr int32_t kStepExport = 16;
constexpr int32_t kStepTransfer = 17;
constexpr int32_t kStepTransferNext = 18;
constexpr int32_t kStepNextCompound = 19;
constexpr int32_t kStepManualStart = 20;
constexpr int32_t kStepManual = 21;
constexpr int32_t kStepConvertStart = 22;
constexpr int32_t kStepConvert = 23;
constexpr int32_t kStepConvertCompound = 24;
// A continue message or a rebuild of the list counts only while the step lies between 1 and this
// number.
constexpr int32_t kLastStep = 59;

// Results of the machine to the message handler.
constexpr int kKeep = 1;
constexpr int kEnd = 0;

int Fail(int* error, int number) {
  if (error != nullptr) *error = number;
  return -1;
}

// Two bits give three kinds: neither bit is a single display, 0x2 alone a display compound, and
// 0x800, with or without 0x2, a super compound. Hence the callers test 0x800 as a bit but compare
// 0x2 as the whole value.
uint32_t CompoundKind(const lw::SLWCalibCompound& c) {
  return c.MethDesc.fExtCalib & (kFlagDisplayCompound | kFlagSuperCompound);
}

// Whether the compound is the one a target names.
bool Names(const lw::SLWCalibCompound& c, int32_t kind, int32_t id) {
  // An unset target must not match a compound whose own number is negative as well.
  if (id < 0) return false;
  switch (kind) {
    case kTargetSuperCompound:
      return (CompoundKind(c) & kFlagSuperCompound) != 0 && c.superCompoundID == id;
    case kTargetDisplayCompound:
      return CompoundKind(c) == kFlagDisplayCompound && c.compoundID == id;
    case kTargetDisplay:
      return CompoundKind(c) == 0 && c.PrjInfo.resID == id;
    default:
      return false;
  }
}

// Whether two compounds are the same by their kind's number.
bool SameCompound(const lw::SLWCalibCompound& a, const lw::SLWCalibCompound& b) {
  // The kinds are compared first because each has its own numbering: a display with resID 3 and a
  // display compound with compoundID 3 are different things.
  if (CompoundKind(a) != CompoundKind(b)) return false;
  if ((CompoundKind(a) & kFlagSuperCompound) != 0) return a.superCompoundID == b.superCompoundID;
  if (CompoundKind(a) == kFlagDisplayCompound) return a.compoundID == b.compoundID;
  return a.PrjInfo.resID == b.PrjInfo.resID;
}

}  // namespace

CLWPA_CalibCommerceTask::CLWPA_CalibCommerceTask() {
  type = kExportTaskAgentType;
  vAvailable.Init();
  vSelected.Init();
}

CLWPA_CalibCommerceTask::~CLWPA_CalibCommerceTask() {
  taskBlock.Free();
  listBlock.Free();
  lw::SLWExportCalib::Clear(&exportCalib);
  lw::ReleaseExportFileEntries(&vExported);
}

// Gives a pointer into taskBlock, not a copy, so edits through it change the block itself. Fetch
// it again after the block has been replaced, as ApplyDialogTask does.
lw::SLWExportOpDef* CLWPA_CalibCommerceTask::Task() const {
  if (taskBlock.type != kTaskControlType || taskBlock.initBuffer == nullptr ||
      taskBlock.initSize < sizeof(lw::SLWExportOpDef)) {
    return nullptr;
  }
  return reinterpret_cast<lw::SLWExportOpDef*>(taskBlock.initBuffer);
}

// --- life --------------------------------------------------------------------------------------

int CLWPA_CalibCommerceTask::OnCreate(CLWParam* param) {
  auto* own = AcceptParam<CLWPAP_CalibCommerceTask>(param);
  if (own == nullptr) return -1;
  if (own->taskData.type != kTaskControlType) return RefuseParam(*param, kErrTaskBadBlock);
  // The scheduler frees its block as soon as StartTask returns, so the task has to work from a
  // copy.
  if (lw::CopyGUICtrlData(&taskBlock, &own->taskData) != 1) {
    return RefuseParam(*param, kErrTaskCopy);
  }
  // The parameter's idOwnerAgent carries the display agent here, and its idDeviceAgent, read
  // further down, the relay.
  idDisplayAgent = own->idOwnerAgent;
  displayAgent = nullptr;
  if (idDisplayAgent >= 0 && core != nullptr) {
    displayAgent = core->deviceAgentRegistry.FindById(idDisplayAgent, timeout, nullptr);
  }
  // The task's data set and its helper (progress), named after the task.
  const std::string helpName = std::string(name) + "_HLP";
  CLWDataSet* sets[2] = {new (std::nothrow) CLWDS_CalibCommerceTask(),
                         new (std::nothrow) CLWDS_CalibCommerceTaskHlp()};
  const char* setNames[2] = {name, helpName.c_str()};
  CLWInterOb* setLinks[2] = {};
  // Takes back whatever creation has reached. A data set with a link goes through DestroyDataSet,
  // one without is still owned here and deleted; for a set that was never allocated the pointer is
  // null and delete does nothing. The member pointers are cleared because they may already refer
  // to these sets.
  const auto undo = [&](int number) {
    for (int i = 0; i < 2; ++i) {
      if (setLinks[i] != nullptr) {
        links.DestroyDataSet(sets[i]->entityId, timeout, nullptr);
      } else {
        delete sets[i];
      }
    }
    pOwnSet = pHelpSet = nullptr;
    pOwnLink = pProgressLink = pResourceLink = pNetworkLink = pRelayLink = nullptr;
    return RefuseParam(*param, number);
  };
  for (int i = 0; i < 2; ++i) {
    if (sets[i] == nullptr) return undo(kErrTaskDataSetMemory);
    CLWDataSetCreateParam dataParam;
    if (InitDataSetParam(setNames[i], &dataParam, this) != 1) return undo(kErrTaskBadBlock);
    int error = 0;
    if (sets[i]->Create(&dataParam) != 1) {
      return undo(dataParam.error != 0 ? dataParam.error : kErrTaskDataSetMemory);
    }
    if (links.Connect(&error, sets[i], nullptr, kLinkPlain) != 1) return undo(kErrTaskLink);
    // Stored right after Connect, while the new link is still the tail. From this moment undo
    // treats the set as linked.
    setLinks[i] = links.links.tail;
  }
  pOwnSet = sets[0];
  pOwnLink = setLinks[0];
  pHelpSet = sets[1];
  pProgressLink = setLinks[1];
  if (!LinkRegisteredDataSet(this, kDataSetNameAbstractResources, &pResourceLink)) {
    return undo(kErrTaskNoResources);
  }
  // Without the network controller's data set the task has no remote cores.
  if (!LinkRegisteredDataSet(this, kNetworkConfigName, &pNetworkLink)) pNetworkLink = nullptr;
  relay = nullptr;
  pRelaySet = nullptr;
  // A missing relay does not refuse the creation. Such a task can still run silently, but
  // OpenDialog ends it at once because there is no way to ask the front end.
  if (own->idDeviceAgent >= 0 && core != nullptr) {
    relay = core->deviceAgentRegistry.FindById(own->idDeviceAgent, timeout, nullptr);
    if (relay != nullptr &&
        core->dataSetRegistry.FindByName(relay->name, &pRelaySet, timeout, nullptr) == 1 &&
        pRelaySet != nullptr) {
      SLWNotifyParam notify;
      notify.fMask = kChangeMaskExclusiveWrites;
      int error = 0;
      if (links.Connect(&error, pRelaySet, &notify, kLinkPlain) != 1) return undo(kErrTaskLink);
      pRelayLink = links.links.tail;
    } else {
      relay = nullptr;
      pRelaySet = nullptr;
    }
  }
  bInteractionPending = 0;
  // Its first tick opens a cycle, which runs step 0.
  cycle.StoreFlags(kCycleNeedsTick);
  return 1;
}

int CLWPA_CalibCommerceTask::OnRelease() {
  taskBlock.Free();
  listBlock.Free();
  vAvailable.Reserve(0, false);
  vSelected.Reserve(0, false);
  lw::SLWExportCalib::Clear(&exportCalib);
  lw::ReleaseExportFileEntries(&vExported);
  lw::SLWCalibCommerceTaskDef::Clear(&taskDef);
  vTransfers.Reserve(0, false);
  contentSpace.reset();
  state.Init();
  iCompound = iDisplay = qProgressIncrement = 0;
  pOwnSet = pHelpSet = pRelaySet = nullptr;
  pOwnLink = pProgressLink = pResourceLink = pNetworkLink = pRelayLink = nullptr;
  relay = displayAgent = nullptr;
  return 1;
}

int CLWPA_CalibCommerceTask::OnActivate(int* error) {
  if (pResourceLink == nullptr || LockLinkForRead(pResourceLink) != 1) {
    return Fail(error, kErrTaskLock);
  }
  pResourceLink->Read(kChannelCalibCompounds, &vAvailable);
  pResourceLink->Unlock();
  const lw::SLWExportOpDef* task = Task();
  if (task == nullptr || task->iCategory < kExportKindExport ||
      task->iCategory > kExportKindManual) {
    return Fail(error, kErrTaskBadBlock);
  }
  if (displayAgent == nullptr) return Fail(error, kErrTaskNoDisplayAgent);
  state.Init();
  state.idOwnerAgent = ParentId();
  state.fProgress = SLWCalibCommerceTaskState::kReportsProgress;
  if ((task->fCommonParam & kExportToProcessInterface) != 0) {
    state.fProgress |= SLWCalibCommerceTaskState::kReportsToProcessInterface;
  }
  // This core's name, which the transfers compare their targets' with.
  remote.localCore[0] = '\0';
  if (core != nullptr && core->frontend.GetNetworkInterfaceName(
                             remote.localCore, sizeof remote.localCore, nullptr, timeout) != 1) {
    // An unknown name is left empty, which makes networked false below, so the run goes on without
    // remote cores and without a sender.
    remote.localCore[0] = '\0';
  }
  // Ends the name even if the front end has filled the buffer up to its last byte.
  remote.localCore[sizeof remote.localCore - 1] = '\0';
  remote.transferIndex = 0;
  remote.networked = pNetworkLink != nullptr && remote.localCore[0] != '\0';
  remote.send = remote.networked ? lw::LinkSender(pNetworkLink, this, timeout) : nullptr;
  lw::SLWCalibCommerceTaskDef::Clear(&taskDef);
  vTransfers.Reserve(0, false);
  iCompound = 0;
  ResetStep();
  return 1;
}

int CLWPA_CalibCommerceTask::OnDeactivate(int*) {
  if (bInteractionPending != 0) {
    // Cleared before the interaction is ended, so OnDialogChanged passes over any change of the
    // relay that still arrives.
    bInteractionPending = 0;
    EndOpenInteraction(this, pRelayLink, relay);
  }
  ReleaseRemote();
  return 1;
}

// --- messages ----------------------------------------------------------------------------------

int CLWPA_CalibCommerceTask::HandleMessage(int* error, int32_t*, int32_t newCycle, int32_t code,
                                           intptr_t parameter) {
  int result = kKeep;
  if (newCycle != 0) {
    // Only a tick that finds the machine untouched runs Setup. A later one, or one that comes
    // while the dialog is open, must not start the work over.
    if (LoadStep() != kStepSetup || previousStep != kStepSetup || bInteractionPending != 0) {
      return kKeep;
    }
    result = RunSteps(error);
  } else if (code == AM_CONTINUE) {
    const int32_t step = LoadStep();
    if (step < 1 || step > kLastStep) return kKeep;
    // A continue message says that the current step is finished, so the number goes up before the
    // machine runs. That is how the start steps lead into the work: 1 to 2 for an export, 20 to 21
    // for a manual conversion and 22 to 23 for a conversion.
    NextStep();
    result = RunSteps(error);
  } else if (code == AM_DATASET_CHANGED) {
    auto* link = reinterpret_cast<CLWInterOb*>(parameter);
    if (link == nullptr || !link->IsLocked() || link->IsTrigger()) return kKeep;
    // The relay's link stays locked here, since OnDialogChanged still reads from it and unlocks it
    // on each of its paths.
    if (link != pRelayLink) {
      link->Unlock();
      return kKeep;
    }
    result = OnDialogChanged(link, error);
  } else if (code == kCalibSetsChanged) {
    // RefreshCompounds expects this lock to be held and gives it back itself.
    if (pResourceLink == nullptr || LockLinkForRead(pResourceLink) != 1) {
      return Fail(error, kErrTaskLock);
    }
    result = RefreshCompounds(error);
  } else if (code == kNetworkResult) {
    result = OnNetworkResult(error);
  }
  // Step 0 without an earlier step is the state in which the tick above would run Setup again.
  if (result == kEnd) {
    StoreStep(0);
    previousStep = 0;
  }
  return result;
}

// --- progress and lists ------------------------------------------------------------------------

void CLWPA_CalibCommerceTask::AddProgress(int32_t amount, int32_t cap) {
  state.AdvanceProgress(this, pProgressLink, amount, cap);
}

int CLWPA_CalibCommerceTask::Continue(int* error) {
  // The agent posts the next step to itself and does not call RunSteps, so the current handler
  // returns first.
  return PostMessage(this, AM_CONTINUE, 0, nullptr, timeout) == 1 ? 1
                                                                  : Fail(error, kErrTaskContinue);
}

// Edits made through Task stay private to the agent until this writes the block into its data set,
// the one OpenDialog offers to the front end.
int CLWPA_CalibCommerceTask::WriteTaskBlock(int* error) {
  if (pOwnLink == nullptr || LockLinkForWrite(pOwnLink) != 1) return Fail(error, kErrTaskLock);
  const int written = pOwnLink->Write(kChannelExportRequest, &taskBlock);
  pOwnLink->Unlock();
  return written == 1 ? 1 : Fail(error, kErrTaskWrite);
}

int CLWPA_CalibCommerceTask::BuildCalibSetList(lw::SLWCalibSetList* list, bool fromTask) {
  if (list == nullptr) return -1;
  // The marks are gathered before the list is cleared, because without fromTask the old list is
  // their only source. They are kept by the index in vAvailable, which is also the order of the
  // new entries.
  std::vector<bool> marked(static_cast<size_t>(std::max(vAvailable.count, 0)), false);
  for (int32_t i = 0; i < vAvailable.count; ++i) {
    const lw::SLWCalibCompound& c = vAvailable.data[i];
    if (!fromTask) {
      for (const lw::SLWCalibSetListEntry* e = list->entries.head; e != nullptr; e = e->next) {
        if ((e->stateFlags & kEntrySelected) != 0 && SameCompound(e->compound, c)) marked[i] = true;
      }
      continue;
    }
    if (taskBlock.type == kTaskControlType && taskBlock.workBuffer != nullptr) {
      // Only whole entries count; the division drops an incomplete one at the end of the buffer.
      const uint32_t targets = taskBlock.workSize / sizeof(SLWExportEntry);
      const auto* entries = reinterpret_cast<const SLWExportEntry*>(taskBlock.workBuffer);
      for (uint32_t t = 0; t < targets; ++t) {
        if (Names(c, entries[t].tResource, entries[t].iResource)) marked[i] = true;
      }
    } else {
      // Without a list of targets, each display compound with a positive number is selected.
      marked[i] = CompoundKind(c) == kFlagDisplayCompound && c.compoundID > 0;
    }
  }
  lw::ClearCalibSetList(list);
  for (int32_t i = 0; i < vAvailable.count; ++i) {
    if (lw::AddCalibSetListEntry(&vAvailable.data[i], list, i, 0, 0, marked[i] ? kEntrySelected : 0,
                                 0) != 1) {
      return -1;
    }
  }
  return 1;
}

int CLWPA_CalibCommerceTask::RefreshCompounds(int* error) {
  pResourceLink->Read(kChannelCalibCompounds, &vAvailable);
  // The new compounds are taken over even when no run is active; only the rebuilding of the list
  // below depends on the step.
  pResourceLink->Unlock();
  const int32_t step = LoadStep();
  if (step < 1 || step > kLastStep) return kKeep;
  if (LockLinkForWrite(pOwnLink) != 1) return Fail(error, kErrTaskLock);
  lw::SLWCalibSetList* list = nullptr;
  // With fromTask false, compounds that were marked and still exist stay marked, so a change of
  // the sets does not undo the user's selection.
  const bool rebuilt = pOwnLink->Read(kChannelTaskCalibSetsAddress, &list) == 1 &&
                       BuildCalibSetList(list, false) == 1;
  if (!rebuilt) pOwnLink->DiscardNotify();
  pOwnLink->Unlock();
  return rebuilt ? kKeep : Fail(error, kErrTaskWrite);
}

// Copies the marked compounds into vSelected and returns their number. An empty selection gives 0
// and is no error, so a caller has to tell 0 from a negative result.
int CLWPA_CalibCommerceTask::CollectSelected(int* error) {
  if (pOwnLink == nullptr || LockLinkForRead(pOwnLink) != 1) return Fail(error, kErrTaskLock);
  lw::SLWCalibSetList* list = nullptr;
  const int read = pOwnLink->Read(kChannelTaskCalibSetsAddress, &list);
  vSelected.count = 0;
  int result = 0;
  if (read != 1 || list == nullptr) {
    result = Fail(error, kErrTaskRead);
  } else {
    for (const lw::SLWCalibSetListEntry* e = list->entries.head; e != nullptr; e = e->next) {
      if ((e->stateFlags & kEntrySelected) == 0) continue;
      if (vSelected.PushBack(e->compound) != 1) {
        result = Fail(error, kErrTaskListMemory);
        break;
      }
      ++result;
    }
  }
  pOwnLink->Unlock();
  if (result >= 0 && error != nullptr) *error = 0;
  return result;
}

// --- step 0 ------------------------------------------------------------------------------------

int CLWPA_CalibCommerceTask::Setup(int* error) {
  lw::SLWExportOpDef* task = Task();
  if (task == nullptr) return Fail(error, kErrTaskBadBlock);
  iBranding = lw::GetBrandingOptionSupportTyp();
  // Remembered because iCategory is set to none while the dialog waits, and OpenDialog needs the
  // kind to choose between the dialogs.
  iKindAtSetup = task->iCategory;
  listBlock.Free();
  vSelected.count = 0;
  lw::SLWExportCalib::Clear(&exportCalib);
  contentSpace.reset();
  iDisplay = 0;
  qProgressIncrement = 0;
  ReleaseRemote();
  const int32_t kind = task->iCategory;
  uint32_t& flags = task->fCommonParam;
  if (kind == kExportKindExport) {
    // Has to be settled before the desktop warp format is replaced by warp blend further down;
    // after that only these flags still tell the two apart.
    if (task->tFormat == lw::kExportFormatDesktopWarp) {
      flags |= kExportSplitRemap;
      flags &= ~kExportSeparatedSplit;
    } else if (task->tFormat == 4 || task->tFormat == 5) {
      flags |= kExportSeparatedSplit | kExportSplitRemap;
    }
  }
  const bool targets = task->iWord > 0 && taskBlock.workBuffer != nullptr;
  // A silent run cannot ask for what is missing, so the flag survives only with a complete
  // request: an export needs a format from 1 to 7 and at least one target, a conversion needs
  // format 17, a work buffer and an iWord of 2 or more.
  const bool silentAllowed =
      (kind == kExportKindExport && task->tFormat >= 1 && task->tFormat <= 7 && targets) ||
      (kind == kExportKindConvert && taskBlock.workBuffer != nullptr && task->tFormat == 17 &&
       task->iWord >= 2);
  if (!silentAllowed) flags &= ~kExportSilent;
  // Comes after the test for silence on purpose: a conversion asking for format 30 has lost its
  // silent flag above and does not regain it by being set to 17 here.
  if (kind == kExportKindConvert && (task->tFormat < 9 || task->tFormat > 22)) task->tFormat = 17;
  if (kind == kExportKindExport) {
    if (iBranding == kBrandingBlankUnused) flags |= kExportBlankUnused;
    // Tested while an empty name is still empty. Once the prefix has been filled in below, a
    // generated name would pass for an exact one.
    if (task->tFormat != lw::kExportFormatWarpBlend || task->szFileName[0] == '\0') {
      flags &= ~kExportExactName;
    }
    if (task->tFormat < 1 || task->tFormat > 7)
      task->tFormat = lw::GetPreferedCalibrationExportTyp();
    // Follows the choice of the preferred format, so a desktop warp that comes from there is
    // replaced too.
    if (task->tFormat == lw::kExportFormatDesktopWarp) {
      task->tFormat = lw::kExportFormatWarpBlend;
      flags &= ~kExportSilent;
    }
    if (task->szFolder[0] == '\0' && core != nullptr) {
      char folder[260] = {};
      // An export folder that exists but cannot be written is passed over in favour of the data
      // folder.
      if (core->frontend.GetExportFolder(folder, nullptr, timeout) != 1 ||
          !lw::IsAccessibleDirectory(folder, lw::kDirectoryWritable)) {
        // Drops the unusable folder first, so it does not remain in the task if the data folder
        // cannot be had either.
        folder[0] = '\0';
        core->frontend.GetDataFolder(folder, sizeof folder, nullptr, timeout);
      }
      std::snprintf(task->szFolder, sizeof task->szFolder, "%s", folder);
    }
    if (task->szFileName[0] == '\0' &&
        lw::MakeCalibExportFilePrefix(task->szFileName, nullptr, timeout) != 1) {
      return Fail(error, kErrTaskBadBlock);
    }
  }
  state.ResetProgress(this, pProgressLink);
  if (LockLinkForWrite(pOwnLink) != 1) return Fail(error, kErrTaskLock);
  lw::SLWCalibSetList* list = nullptr;
  if (pOwnLink->Read(kChannelTaskCalibSetsAddress, &list) != 1 ||
      BuildCalibSetList(list, true) != 1) {
    pOwnLink->DiscardNotify();
    pOwnLink->Unlock();
    return Fail(error, kErrTaskWrite);
  }
  int32_t selected = 0;
  for (const lw::SLWCalibSetListEntry* e = list->entries.head; e != nullptr; e = e->next) {
    if ((e->stateFlags & kEntrySelected) != 0) ++selected;
  }
  pOwnLink->Unlock();
  if (kind == kExportKindConvert) {
    ListContentSpaces(task);
    // The same starting values ApplyDialogTask sets for formats 15 and 16.
    const float params[4] = {-180.0f, 180.0f, 0.0f, 90.0f};
    std::memcpy(task->vParam0, params, sizeof params);
    task->vParam1[0] = 1000.0f;
  }
  // With iCategory at none, the task waits: OnDialogChanged starts a run only once the front end
  // has sent a kind. A silent task without a single selected compound loses its flag and waits for
  // the user as well.
  if ((flags & kExportSilent) == 0) {
    task->iCategory = kExportKindNone;
  } else if (selected == 0) {
    flags &= ~kExportSilent;
    task->iCategory = kExportKindNone;
  }
  if (WriteTaskBlock(error) != 1) return -1;
  // A manual conversion needs neither dialog nor selection; StartRun lets step 20 pass before it
  // looks for either.
  if (iKindAtSetup == kExportKindManual) {
    SetStep(kStepManualStart);
    return 1;
  }
  if ((flags & kExportSilent) != 0) {
    SetStep(kind == kExportKindConvert ? kStepConvertStart : kStepStart);
    return 1;
  }
  task->iCategory = kExportKindNone;
  return OpenDialog(error);
}

void CLWPA_CalibCommerceTask::ListContentSpaces(lw::SLWExportOpDef* task) {
  if (pOwnLink == nullptr || LockLinkForWrite(pOwnLink) != 1) return;
  lw::SLWContentSpaceInfoList* list = nullptr;
  if (pOwnLink->Read(kChannelContentSpaceListAddress, &list) != 1 || list == nullptr) {
    pOwnLink->DiscardNotify();
    pOwnLink->Unlock();
    return;
  }
  lw::SLWUMA_GUICtrlData block;
  int err = 0;
  const bool fetched =
      core != nullptr && core->frontend.GetCustomCntSpaceListInfo(&block, &err, timeout) == 1;
  const uint32_t count = fetched && block.workBuffer != nullptr
                             ? block.workSize / sizeof(lw::SLWContentSpaceEntry)
                             : 0;
  const auto* entries = reinterpret_cast<const lw::SLWContentSpaceEntry*>(block.workBuffer);
  list->entries.count = 0;
  bool listed = fetched;
  for (uint32_t i = 0; listed && i < count; ++i) listed = list->entries.PushBack(entries[i]) == 1;
  // All or nothing: if fetching or copying fails, the list is emptied, so the dialog never shows
  // only a part of the spaces.
  if (!listed) {
    list->entries.Reserve(0, false);
  } else if (count > 0 && task->customCntSpaceName[0] == '\0') {
    // A conversion into a content space starts from the first space it can use: one with a
    // model for the camera-space conversions, one with an observer's pose for the observer's.
    for (uint32_t i = 0; i < count; ++i) {
      // Format 10 needs a valid first pose, 9 and 13 a model text. For other formats no space is
      // picked and the name stays empty.
      const bool usable = task->tFormat == 10 ? entries[i].bHasValidFirstPose != 0
                          : task->tFormat == 9 || task->tFormat == 13
                              ? entries[i].bHasModelText != 0
                              : false;
      if (!usable) continue;
      std::snprintf(task->customCntSpaceName, sizeof task->customCntSpaceName, "%s",
                    entries[i].name);
      break;
    }
  }
  list->iWord0 = listed && count > 0 ? 1 : 0;
  block.Free();
  pOwnLink->Unlock();
}

int CLWPA_CalibCommerceTask::OpenDialog(int* error) {
  // Without a relay nobody can be asked, so the task ends instead of waiting for an answer that
  // cannot come.
  if (relay == nullptr || pRelayLink == nullptr) return kEnd;
  const int32_t interaction = iKindAtSetup == kExportKindExport    ? lw::kInteractionExport
                              : iKindAtSetup == kExportKindConvert ? lw::kInteractionConvert
                                                                   : -1;
  if (bInteractionPending != 0) {
    // A run the open dialog started failed: the dialog shows the task back and waits for the
    // front end again (ending here would answer the failed run as done).
    SetStep(interaction == lw::kInteractionConvert ? kStepConvertStart : kStepStart);
    return kKeep;
  }
  const int32_t notify = ReadNotifyWord(pRelayLink);
  if (notify == kNotifyUnread) return Fail(error, kErrTaskLock);
  // The relay already serves an open dialog, which must not be overwritten with a second request.
  if (notify == LW_NOTIFY_OPEN) return Fail(error, kErrTaskDialogOpen);
  if (interaction < 0) return Fail(error, kErrTaskBadBlock);
  SLWGuiDataRequest request;
  request.iIndex = ParentId();
  lwos::HWND window = nullptr;
  if (core != nullptr) core->frontend.GetFrontendWindow(&window, nullptr, timeout);
  request.hwndFrontend = window;
  request.tInteraction = interaction;
  // The order is part of the exchange with OnDialogChanged, which finds the task under index 1
  // with bit 0x2 and the list under index 2 with bit 0x4. The content spaces come last so that an
  // export can leave them out by its count of 3.
  const SLWGuiDataEntry members[4] = {
      MakeGuiMember(kProgressControlType, pHelpSet, kChannelProgress, true),
      MakeGuiMember(kTaskControlType, pOwnSet, kChannelExportRequestAddress, true),
      MakeGuiMember(kListControlType, pOwnSet, kChannelTaskCalibSetsAddress, true),
      MakeGuiMember(kContentSpaceControlType, pOwnSet, kChannelContentSpaceListAddress, true)};
  const int count = interaction == lw::kInteractionConvert ? 4 : 3;
  for (int i = 0; i < count; ++i) {
    if (request.vEntries.PushBack(members[i]) != 1) return Fail(error, kErrTaskListMemory);
  }
  if (LockLinkForWrite(pRelayLink) != 1) return Fail(error, kErrTaskLock);
  const int written = pRelayLink->Write(kChannelGuiRequest, &request);
  pRelayLink->Unlock();
  if (written == 1 && PostMessage(relay, AM_TICK, 0, nullptr, timeout) == 1) {
    // The start step is set although nothing runs yet, because OnDialogChanged takes a task from
    // the front end in the start steps only. Step and flag change only once the relay has the
    // request and its tick.
    SetStep(interaction == lw::kInteractionExport ? kStepStart : kStepConvertStart);
    bInteractionPending = 1;
    return kKeep;
  }
  return Fail(error, kErrTaskDialogOpen);
}

// --- the dialog --------------------------------------------------------------------------------

int CLWPA_CalibCommerceTask::ApplyDialogTask(const lw::SLWUMA_GUICtrlData& block) {
  if (block.type != kTaskControlType || block.initBuffer == nullptr ||
      block.initSize < sizeof(lw::SLWExportOpDef)) {
    return 0;
  }
  lw::SLWExportOpDef* task = Task();
  // Noted before the copy replaces the block, since afterwards a change of format could not be
  // recognised.
  const int32_t heldFormat = task != nullptr ? task->tFormat : 0;
  if (lw::CopyGUICtrlData(&taskBlock, &block) != 1 || (task = Task()) == nullptr) return 0;
  if (task->iCategory < 0 || task->iCategory > kExportKindManual) task->iCategory = 0;
  // The defaults go in only when the format has changed; otherwise each message from the dialog
  // would overwrite the values the user has entered. The kind is taken from iKind because
  // iCategory may be none while the dialog waits.
  if (task->iKind == kExportKindConvert && task->tFormat != heldFormat) {
    const auto set = [task](std::initializer_list<float> p0, float p1x) {
      std::copy(p0.begin(), p0.end(), task->vParam0);
      task->vParam1[0] = p1x;
    };
    switch (task->tFormat) {
      // Passing vParam1[0] back in leaves it as the dialog sent it, so only vParam0 changes for
      // this format.
      case 10:
        set({1.0f, 0.0f, 1.0f, 0.0f}, task->vParam1[0]);
        break;
      case 14:
        set({1600.0f, 0.0f, 900.0f, 0.0f}, 1000.0f);
        break;
      case 15:
      case 16:
        set({-180.0f, 180.0f, 0.0f, 90.0f}, 1000.0f);
        break;
      case 21:
        task->vParam1[0] = 8.0f;
        task->vParam1[1] = 0.0f;
        break;
      case 22:
        task->vParam1[0] = 2.0f;
        task->vParam1[1] = 0.0f;
        break;
      default:
        break;
    }
  }
  // Done after the defaults and for the same reason as in Setup: the run itself knows this format
  // as warp blend.
  if (task->tFormat == lw::kExportFormatDesktopWarp) task->tFormat = lw::kExportFormatWarpBlend;
  return 1;
}

int CLWPA_CalibCommerceTask::OnDialogChanged(CLWInterOb* link, int* error) {
  if (bInteractionPending == 0) {
    link->Unlock();
    return kKeep;
  }
  int32_t notify = kNotifyUnread;
  link->Read(kChannelGuiNotify, &notify);
  // The dialog is no longer open. Closed with NEXT, the task ends normally; any other state fails
  // it, and BACK has an error number of its own.
  if (notify != LW_NOTIFY_OPEN) {
    bInteractionPending = 0;
    link->Unlock();
    if (notify == LW_NOTIFY_NEXT) return kEnd;
    return Fail(error, notify == LW_NOTIFY_BACK ? kErrTaskDialogBack : kErrTaskDialogOpen);
  }
  const int32_t step = LoadStep();
  // A change that arrives during a run is dropped, so the task the run works from is not replaced
  // under it.
  if (step != kStepStart && step != kStepConvertStart) {
    link->Unlock();
    return kKeep;
  }
  // The members the front end changed, by their bits in the status word.
  uint32_t changed = 0;
  link->Read(kChannelStatus, &changed);
  lw::SLWUMA_GUICtrlData member;
  bool applied = false;
  // Each bit is 1 shifted by the member's index, so 0x2 stands for member 1, the task, and 0x4 for
  // member 2, the list.
  if ((changed & 0x2u) != 0) {
    SLWGuiMemberAccess access;
    access.index = 1;
    access.pData = &member;
    if (link->Read(kChannelGuiMember, &access) == 1) applied = ApplyDialogTask(member) == 1;
    member.Free();
  }
  if ((changed & 0x4u) != 0) {
    SLWGuiMemberAccess access;
    access.index = 2;
    access.pData = &listBlock;
    link->Read(kChannelGuiMember, &access);
  }
  // The relay's link is given back before the own link is locked, so this method never holds both.
  link->Unlock();
  if ((changed & 0x4u) != 0 && listBlock.workBuffer != nullptr && LockLinkForWrite(pOwnLink) == 1) {
    // The dialog's list gives the selection: entries in the order of the own list.
    lw::SLWCalibSetList* list = nullptr;
    if (pOwnLink->Read(kChannelTaskCalibSetsAddress, &list) == 1 && list != nullptr) {
      const uint32_t n = listBlock.workSize / sizeof(lw::SLWCalibSetChangeInfo);
      const auto* infos = reinterpret_cast<const lw::SLWCalibSetChangeInfo*>(listBlock.workBuffer);
      uint32_t i = 0;
      // Dialog and list are matched by position alone, so their order must not differ. If the
      // dialog sent fewer states than there are entries, the rest keep their marks.
      for (lw::SLWCalibSetListEntry* e = list->entries.head; e != nullptr && i < n;
           e = e->next, ++i) {
        e->stateFlags = (infos[i].state & kEntrySelected) != 0 ? e->stateFlags | kEntrySelected
                                                               : e->stateFlags & ~kEntrySelected;
      }
    }
    pOwnLink->DiscardNotify();
    pOwnLink->Unlock();
  }
  // A new selection by itself starts nothing; it is kept in the list until a task arrives with a
  // kind.
  if (!applied) return kKeep;
  if (WriteTaskBlock(error) != 1) return -1;
  const lw::SLWExportOpDef* task = Task();
  if (task == nullptr || task->iCategory == kExportKindNone) return kKeep;
  return RunSteps(error);
}

// --- steps 1, 20 and 22 ------------------------------------------------------------------------

int CLWPA_CalibCommerceTask::StartRun(int* error) {
  lw::SLWExportOpDef* task = Task();
  if (task == nullptr) return Fail(error, kErrTaskBadBlock);
  iBranding = lw::GetBrandingOptionSupportTyp();
  const int32_t step = LoadStep();
  // The start work is done only when the machine has not come back from a later step. A return,
  // such as FallBack's from step 16 to step 1, goes straight to the reset at the end.
  if (step >= previousStep) {
    lw::ReleaseExportFileEntries(&vExported);
    vTransfers.Reserve(0, false);
    // A silent task whose definitions cannot be had would wait unseen and unanswered: it asks
    // the front end instead, as a silent task does whose run fails.
    if (!LoadTaskDefinition(task) && (task->fCommonParam & kExportSilent) != 0) {
      return FallBack(error);
    }
    // These formats may start without a content space. Others, such as 9, 10 and 13, are collected
    // only when customCntSpaceName is filled.
    const bool formatNeedsNoSpace = task->tFormat == 11 || task->tFormat == 12 ||
                                    (task->tFormat >= 14 && task->tFormat <= 19) ||
                                    task->tFormat == 21 || task->tFormat == 22;
    const bool collect = (step == kStepStart && task->iCategory == kExportKindExport) ||
                         (step == kStepConvertStart && task->iCategory == kExportKindConvert &&
                          (formatNeedsNoSpace || task->customCntSpaceName[0] != '\0'));
    if (step == kStepManualStart) return Continue(error);
    if (collect) {
      const int n = CollectSelected(error);
      if (n < 0) return -1;
      if (n > 0) {
        // Under this branding only the separated format may run; another one drops through to the
        // end of the run although compounds are selected.
        if (!(iBranding == kBrandingNoFormats && task->tFormat != lw::kExportFormatSeparated)) {
          // Spreads 90 points over three shares for each compound, the first 10 being given in
          // step 2. The division rounds down: two compounds give shares of 15, four give 7, and
          // more than thirty give 0.
          qProgressIncrement = 90 / (3 * n);
          return Continue(error);
        }
      }
    }
  }
  // The end of a run: the dialog may start another.
  if (task->iCategory != kExportKindNone) {
    state.ResetProgress(this, pProgressLink);
    task->iCategory = kExportKindNone;
    if (WriteTaskBlock(error) != 1) return -1;
  }
  return 0;
}

bool CLWPA_CalibCommerceTask::LoadTaskDefinition(lw::SLWExportOpDef* task) {
  if ((task->fCommonParam & kExportFromDefinitions) == 0) {
    // Definitions left from an earlier run must not act on a task that does not ask for them.
    lw::SLWCalibCommerceTaskDef::Clear(&taskDef);
    return true;
  }
  const lw::SLWExportOpDef requested = *task;
  if (core != nullptr &&
      lw::LoadExportTaskDefinition(&taskDef, requested, &core->frontend, timeout) == 1) {
    *task = taskDef.mainTask;
    // The definition states its kind in iKind, while StartRun and the machine go by iCategory.
    task->iCategory = taskDef.mainTask.iKind;
    return true;
  }
  // No kind a run knows: the run ends.
  *task = requested;
  // 5 lies beyond the kinds StartRun collects compounds for, so the run drops to its end there,
  // where iCategory goes back to none.
  task->iCategory = 5;
  return false;
}

// --- the machine -------------------------------------------------------------------------------

int CLWPA_CalibCommerceTask::FallBack(int* error) {
  lw::SLWExportOpDef* task = Task();
  if (task == nullptr) return Fail(error, kErrTaskNoBlock);
  LogFailedRun(*task, error != nullptr ? *error : 0);
  // A silent task gets a second chance: it goes back to Setup, which now tries to open the dialog.
  // The flag is cleared first, so this branch cannot be taken again for the same failure.
  if ((task->fCommonParam & kExportSilent) != 0) {
    task->fCommonParam &= ~kExportSilent;
    // Setup reads the kind from iCategory, which holds 5 if the definitions could not be loaded;
    // iKind still has the real one.
    task->iCategory = task->iKind;
    SetStep(kStepSetup);
    return RunSteps(error);
  }
  // Kept in the agent because the scheduler's ReplyUnattendedFailure reads it there after the task
  // has failed.
  idUnattendedRequester = lw::UnattendedRequester(*task);
  if (idUnattendedRequester >= 0) {
    // No user waits at the dialog of a run an agent started: the task fails with the run's
    // error, and its scheduler answers that agent.
    if (error != nullptr && *error == 0) *error = kErrTaskNothing;
    return -1;
  }
  SetStep(kStepStart);
  StartRun(error);
  return kKeep;
}

// A failed run says why in the log: nothing else tells a user whose export was started without
// its dialog (a script, a definitions file) that no file was written.
void CLWPA_CalibCommerceTask::LogFailedRun(const lw::SLWExportOpDef& task, int number) {
  // The length is bounded by the field, so a folder name that fills it without a terminator is not
  // read past its end.
  const std::string folder(task.szFolder, strnlen(task.szFolder, sizeof task.szFolder));
  // An empty folder counts as writable, so the line blames the folder only when one is named and
  // cannot be used.
  const bool writable = folder.empty() || lw::IsAccessibleDirectory(folder, lw::kDirectoryWritable);
  char line[640];
  std::snprintf(line, sizeof line, "Export: the run of %s failed (error %d: %s)%s%s%s\r\n", name,
                number, lw::ErrorText(number), writable ? "" : ": the folder \"",
                writable ? "" : folder.c_str(),
                writable ? "" : "\" does not exist or cannot be written");
  lw::LogTimestampedText(line);
}

int CLWPA_CalibCommerceTask::FallBack(int* error, int number) {
  if (error != nullptr) *error = number;
  return FallBack(error);
}

int CLWPA_CalibCommerceTask::Done(int*) {
  AddProgress(qProgressIncrement, 100);
  return kEnd;
}

int32_t CLWPA_CalibCommerceTask::ExportDisplayCount() const {
  int32_t n = 0;
  for (const lw::SLWExportDisplay* d = exportCalib.displays.head; d != nullptr; d = d->next) ++n;
  return n;
}

int CLWPA_CalibCommerceTask::RunSteps(int* error) {
  for (;;) {
    const int32_t step = LoadStep();
    if (step == kStepSetup) {
      const int set = Setup(error);
      if (set != 1) return set;
      // With the dialog open the run starts when the front end starts it: going on into the
      // start now would load a task's definitions and run it unasked.
      const lw::SLWExportOpDef* task = Task();
      // A silent or a manual task has no dialog open and goes round the loop into its start step
      // at once.
      if (bInteractionPending != 0 && task != nullptr &&
          (task->fCommonParam & kExportSilent) == 0) {
        return kKeep;
      }
      continue;
    }
    if (step == kStepStart || step == kStepConvertStart || step == kStepManualStart) {
      const int started = StartRun(error);
      // Whether a run has begun or not, the agent stays and waits for a message; only a failure
      // goes to FallBack.
      if (started < 0) return FallBack(error);
      return kKeep;
    }
    // Steps from 21 up are conversions. Step 22 lies among them but is a start step and has been
    // dealt with above.
    const int result = step >= kStepManual && step != kStepConvertStart
                           ? RunConversionStep(step, error)
                           : RunExportStep(step, error);
    if (result != 2) return result;
  }
}

// An export step: 2 to run the step now set, else the machine's result.
int CLWPA_CalibCommerceTask::RunExportStep(int32_t step, int* error) {
  switch (step) {
    case kStepCompound: {
      AddProgress(10, 10);
      // Only the first compound comes through here. Later ones are prepared in kStepNextCompound,
      // because passing this line again would set the run back to the first.
      iCompound = 0;
      const int prepared = PrepareCompound(error);
      if (prepared < 0) return FallBack(error);
      // 0 means that the step waits. The continue message then raises the step from 2 to 3, which
      // is the step set below when nothing has to be waited for, so both ways meet.
      if (prepared == 0) return kKeep;
      SetStep(kStepCores);
      return 2;
    }
    case kStepDisplayMaps: {
      const int prepared = PrepareDisplayMaps(error);
      if (prepared < 0) return FallBack(error);
      if (prepared == 0) return kKeep;
      SetStep(kStepDefinitions);
      return 2;
    }
    case kStepDefinitions:
      // Steps 13 to 15: the definitions' extended tasks for this display, run at once.
      if (RunDefinitionTasks(error) < 0) return FallBack(error);
      SetStep(kStepExport);
      // Steps 12 and 13 repeat for each display before anything is exported: with three displays
      // the machine returns to step 12 for iDisplay 1 and 2, and ExportCore runs after the third.
      if (iDisplay + 1 < ExportDisplayCount()) {
        ++iDisplay;
        SetStep(kStepDisplayMaps);
        return 2;
      }
      AddProgress(qProgressIncrement, 100);
      remote.transferIndex = 0;
      {
        const int exported = ExportCore(error);
        if (exported < 0) return FallBack(error);
        if (exported == 0) return kKeep;
      }
      SetStep(kStepTransfer);
      return 2;
    case kStepTransfer: {
      // Waiting, the continue message or the other core's answer moves on to the next record.
      const int delivered = TransferFile(error);
      if (delivered < 0) return FallBack(error);
      if (delivered == 0) return kKeep;
      SetStep(kStepTransferNext);
      return 2;
    }
    case kStepTransferNext:
      // Steps 17 and 18 take turns, one record each time, until the index reaches the number of
      // transfers.
      if (++remote.transferIndex < vTransfers.count) {
        SetStep(kStepTransfer);
        return 2;
      }
      // Displays left in the list belong to cores not yet exported. The list has to be empty
      // before the machine can go on to the next compound.
      if (exportCalib.displays.head != nullptr) {
        // The next core's displays (this core's come last); their transfers follow those
        // delivered.
        remote.transferIndex = vTransfers.count;
        SetStep(kStepExport);
        // The index was set before this call, so it points at the place of the first new record:
        // after two delivered transfers it is 2.
        const int exported = ExportCore(error);
        if (exported < 0) return FallBack(error);
        if (exported == 0) return kKeep;
        SetStep(kStepTransfer);
        return 2;
      }
      AddProgress(qProgressIncrement, 100);
      SetStep(kStepNextCompound);
      return 2;
    case kStepNextCompound: {
      if (iCompound + 1 >= vSelected.count) return Done(error);
      ++iCompound;
      // The step is set to 2 before the preparation, so that a wait inside it continues with step
      // 3, just as for the first compound.
      SetStep(kStepCompound);
      const int prepared = PrepareCompound(error);
      if (prepared < 0) return FallBack(error);
      if (prepared == 0) return kKeep;
      SetStep(kStepCores);
      return 2;
    }
    default:
      if (step >= kStepCores && step < kStepDisplayMaps) return RunRemoteStep(step, error);
      return Fail(error, kErrTaskUnknownStep);
  }
}

int CLWPA_CalibCommerceTask::RunConversionStep(int32_t step, int* error) {
  lw::SLWExportOpDef* task = Task();
  if (task == nullptr) return FallBack(error);
  if (step == kStepManual) {
    return ManualConversion(error) < 0 ? FallBack(error) : Done(error);
  }
  if (step == kStepConvert) {
    int32_t format = 0;
    const int started = StartConversion(&format, error);
    const lw::SLWExportFormatEntry* entry = lw::FindExportFormat(format);
    // A format without an entry or without an init hook cannot be converted; this is no failure
    // unless StartConversion itself reported one.
    if (started != 1 || entry == nullptr || entry->init == nullptr) {
      // Nothing to convert, or a format without conversion: the run ends.
      if (started < 0) return FallBack(error);
      SetStep(kStepConvertStart);
      return RunSteps(error);
    }
    AddProgress(qProgressIncrement, 100);
    iCompound = 0;
    SetStep(kStepConvertCompound);
    return 2;
  }
  // Looked up again from the task's own format, since the entry found in step 23 is local to that
  // branch.
  const lw::SLWExportFormatEntry* entry = lw::FindExportFormat(task->tFormat);
  if (step != kStepConvertCompound || entry == nullptr || entry->init == nullptr) {
    return Fail(error, kErrTaskUnknownStep);
  }
  // A format with neither hook is converted in one go, one with either of them through
  // RunConversion.
  const bool whole = entry->perDisplay == nullptr && entry->writeBack == nullptr;
  const int converted = whole ? RunWholeConversion(*entry, error) : RunConversion(*entry, error);
  // Neither conversion can wait: any result that is not negative finishes the run and ends the
  // task.
  if (converted < 0) return FallBack(error);
  return Done(error);
}

}  // namespace LWRunTimeEnvironement
