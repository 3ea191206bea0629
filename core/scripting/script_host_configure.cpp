// The script host's configure task: a script fills the open interaction of a scheduler it
// created as a user would, by selecting entries of its list members and committing the change.
// The device selection of a single-client calibration takes the script's displays and cameras; a
// presenter's interaction takes the script's source and output, and a refresh renews the
// playlist entry the presenter shows.
#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

#include "core/agents/agent_registry.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/network/controller/playlist_edit_calls.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/file_names.h"
#include "core/runtime/playlist/playlist_context.h"
#include "core/runtime/records/export_records.h"
#include "core/runtime/records/gui_converters.h"
#include "core/scripting/script_host.h"
#include "core/scripting/script_params.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;

constexpr int kErrMissing = 5;
constexpr int kErrNotOpen = 7;
constexpr int kErrAgentState = 10;
constexpr int kErrLock = 18;
constexpr int kErrNotFound = 21;
constexpr int kErrMember = 74;
constexpr int kErrMode = 79;
constexpr int kErrSignal = 59;
constexpr int kErrNoMemory = 43;
constexpr int kErrNoName = 77;

constexpr int32_t kInteractionDeviceSelection = 12;
constexpr int kErrNotConnected = 9;

// The presenter's interaction: its source list, output list and playlist.
constexpr const char* kPresenterRelayPrefix = "IA_GUICTRLSTD_PRESENT";
constexpr int32_t kInteractionPresenter = 0;
constexpr int32_t kSourceMember = 0;
constexpr int32_t kOutputMember = 1;
constexpr int32_t kPlaylistMember = 3;
constexpr int32_t kSourceFile = 1;
// A file the script shows starts at once, selected, with no display time of its own.
constexpr int32_t kScriptFileAttributes = 58;
constexpr int32_t kStopMessage = 50;

// The export's interaction: member 1 holds its task, which runs once its first word is set.
constexpr int32_t kInteractionExport = 5;
constexpr int32_t kExportTaskMember = 1;
constexpr int32_t kCtrlExportTask = 35;
constexpr int32_t kExportIdle = 0;
constexpr int32_t kExportRun = 1;
constexpr int32_t kExportReady = 1;
// Member 2 lists the calibrations the export may cover; a selected entry carries bit 0x4 in its
// state word.
constexpr int32_t kExportCalibListMember = 2;
constexpr int32_t kCtrlCalibList = 21;
constexpr int32_t kCalibEntrySelected = 0x4;

constexpr int32_t kCtrlList = 6;
constexpr int32_t kScriptDeviceSd = 0;
constexpr int32_t kDisplayMember = 1;
constexpr int32_t kCameraMember = 2;
constexpr int32_t kOptionsMember = 3;
constexpr int32_t kNamesMember = 4;
constexpr int32_t kCtrlMethod = 16;
constexpr int32_t kCtrlSetName = 38;
// The fields of the set-name member: offered in its flags, marked as set in its second word.
constexpr uint32_t kSetNameFile = 0x1;
constexpr uint32_t kSetNameDescription = 0x4;

// One entry of a list member: its selected word, the device id, its wide name, and its kind.
constexpr uint32_t kListEntrySize = 536;
constexpr uint32_t kListEntryNameAt = 8;
constexpr uint32_t kListEntryNameChars = 260;
constexpr uint32_t kListEntryKindAt = 532;
// The presenter's source and output lists carry the entry's kind one word earlier (the word at
// 532 holds a source's class or handle, an output's device word).
constexpr uint32_t kPresenterEntryKindAt = 528;

bool SameWideNameNoCase(const char16_t* a, const char16_t* b, size_t bChars) {
  for (size_t i = 0; i < bChars; ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) {
      return false;
    }
    if (a[i] == u'\0') return true;
  }
  return true;
}

uint32_t ListCount(const lw::SLWUMA_GUICtrlData& list) {
  if (list.initBuffer == nullptr || list.initSize < 8 || list.workBuffer == nullptr) return 0;
  int32_t count = 0;
  std::memcpy(&count, list.initBuffer + 4, sizeof count);
  if (count <= 0) return 0;
  const uint32_t fits = list.workSize / kListEntrySize;
  return static_cast<uint32_t>(count) < fits ? static_cast<uint32_t>(count) : fits;
}

// Clears every selection of the list and selects, for each reference in order, the entry of its
// kind and name. References of kind sd pass over when skipSd is set. False when a reference has
// no entry, or when nothing was selected.
bool SelectReferences(lw::SLWUMA_GUICtrlData* list, const lw::ScriptDeviceList& references,
                      bool skipSd) {
  const uint32_t count = ListCount(*list);
  for (uint32_t i = 0; i < count; ++i) {
    std::memset(list->workBuffer + size_t{i} * kListEntrySize, 0, sizeof(int32_t));
  }
  bool any = false;
  for (int32_t r = 0; r < references.count; ++r) {
    const lw::SLWSWS_ScriptDeviceRef& reference = references.data[r];
    if (skipSd && reference.tDevice == kScriptDeviceSd) continue;
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
      uint8_t* entry = list->workBuffer + size_t{i} * kListEntrySize;
      int32_t kind = 0;
      std::memcpy(&kind, entry + kListEntryKindAt, sizeof kind);
      char16_t name[kListEntryNameChars];
      std::memcpy(name, entry + kListEntryNameAt, sizeof name);
      name[kListEntryNameChars - 1] = u'\0';
      if (kind != reference.tDevice ||
          !SameWideNameNoCase(name, reference.name, sizeof reference.name / sizeof(char16_t))) {
        continue;
      }
      const int32_t selected = 1;
      std::memcpy(entry, &selected, sizeof selected);
      found = true;
    }
    if (!found) return false;
    any = true;
  }
  return any;
}

// The member n of a locked interaction data set, when it is of the control type.
lw::SLWUMA_GUICtrlData* TypedMember(CLWDataSet* dataSet, int32_t n, int32_t type,
                                    CLWAgent* reader) {
  lw::SLWUMA_GUICtrlData* member = nullptr;
  SLWGuiMemberAddress address{n, &member};
  if (dataSet->ReadChannel(kChannelGuiMemberAddress, &address, reader) != 1 || member == nullptr ||
      member->type != type || member->initBuffer == nullptr) {
    return nullptr;
  }
  return member;
}

// The member n of a locked interaction data set, when it is a list with both buffers.
lw::SLWUMA_GUICtrlData* ListMember(CLWDataSet* dataSet, int32_t n, CLWAgent* reader) {
  lw::SLWUMA_GUICtrlData* member = TypedMember(dataSet, n, kCtrlList, reader);
  return member != nullptr && member->workBuffer != nullptr ? member : nullptr;
}

uint8_t* ListEntry(lw::SLWUMA_GUICtrlData* list, uint32_t i) {
  return list->workBuffer + size_t{i} * kListEntrySize;
}

int32_t EntryWord(const uint8_t* entry, uint32_t at) {
  int32_t word = 0;
  std::memcpy(&word, entry + at, sizeof word);
  return word;
}

bool EntryNamed(const uint8_t* entry, const char16_t* name, size_t nameChars) {
  char16_t text[kListEntryNameChars];
  std::memcpy(text, entry + kListEntryNameAt, sizeof text);
  text[kListEntryNameChars - 1] = u'\0';
  return SameWideNameNoCase(text, name, nameChars);
}

void SetSelected(uint8_t* entry, int32_t selected) {
  std::memcpy(entry, &selected, sizeof selected);
}

// Selects only the presenter list entry of the kind (and, when name is given, of that name); the
// first entry stays selected when none matches. False for an empty list or when none matches.
bool SelectOnly(lw::SLWUMA_GUICtrlData* list, int32_t kind, const char16_t* name,
                size_t nameChars) {
  const uint32_t count = ListCount(*list);
  if (count == 0) return false;
  for (uint32_t i = 0; i < count; ++i) SetSelected(ListEntry(list, i), 0);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = ListEntry(list, i);
    if (EntryWord(entry, kPresenterEntryKindAt) != kind) continue;
    if (name != nullptr && !EntryNamed(entry, name, nameChars)) continue;
    SetSelected(entry, 1);
    return true;
  }
  SetSelected(ListEntry(list, 0), 1);
  return false;
}

// An edit document of one operation, as control data of type 60 in the member: the writer adds
// the operation to an edit context. False when the presentation library's edits are not there
// or a step fails.
template <typename Write>
bool FillEditDocument(lw::SLWUMA_GUICtrlData* member, const Write& write) {
  const lw::SLWPlaylistEditCalls* calls = lw::PlaylistEditCalls();
  if (calls == nullptr) return false;
  lw::SLWPlaylistContext context;
  if (context.Open(0) != 1) return false;
  const bool filled = context.WriteDocument() == 1 && write(*calls, &context) == 1 &&
                      calls->toCtrlData(&context, member) == 1;
  context.Close();
  return filled;
}

// The script's calibration method and options over the calibration's own (member 3): the method
// with its geometry bits, the option bits the script gives, and each parameter it gives.
void ApplyCalibOptions(const lw::SLWSWS_ScriptCalibParam& param, lw::SLWUMA_MethDescInit* m) {
  if (param.fOptionsGiven != 0) {
    m->fExtCalib = (m->fExtCalib & ~param.fOptionsGiven) | (param.fOptions & param.fOptionsGiven);
  }
  int32_t method = m->tCorrGeom;
  if (lw::GeometryModeToMethod(param.tCalib, &method, &m->fExtCalib) == 1) m->tCorrGeom = method;
  const auto given = [&](int32_t bit) { return (param.fGiven & bit) != 0; };
  if (given(lw::kCalibGivenArrangement)) m->tDisplayArrangement = param.tArrangement;
  if (given(lw::kCalibGivenCamSpaceConvert)) m->tCamSpaceConvert = param.tCamSpaceConvert;
  if (given(lw::kCalibGivenContentRatio)) m->defCntRatio = param.contentRatio;
  if (given(lw::kCalibGivenScanSize)) m->fGeomCorrAreaSz = param.geometricScanSize;
  if (given(lw::kCalibGivenLinearizeSize)) m->fEdgeBlendLinearize = param.blendingLinearizeSz;
  if (given(lw::kCalibGivenAWBCamera)) m->bAWBCamUsed = param.bAWBCamera;
  if (given(lw::kCalibGivenVignetteFilter)) m->bUseVignetteEffectFilter = param.bVignetteFilter;
}

// The set's file and description names (member 4), each where the calibration offers it.
void ApplySetNames(const lw::SLWSWS_ScriptCalibParam& param, lw::SLWUMA_FileNameSelInit* names) {
  auto marks = static_cast<uint32_t>(names->iWord1);
  if ((param.fGiven & lw::kCalibGivenFileName) != 0 && (names->fFlags & kSetNameFile) != 0) {
    std::snprintf(names->path, sizeof names->path, "%s", param.fileName);
    marks |= kSetNameFile;
  }
  if ((param.fGiven & lw::kCalibGivenCalibName) != 0 &&
      (names->fFlags & kSetNameDescription) != 0) {
    std::memcpy(names->name, param.calibName, sizeof names->name);
    names->name[std::size(names->name) - 1] = u'\0';
    marks |= kSetNameDescription;
  }
  names->iWord1 = static_cast<int32_t>(marks);
}

template <size_t N>
void CopyField(char (&to)[N], const char* from) {
  std::snprintf(to, N, "%s", from);
}

// The task of member 1, when the export waits for it (idle and ready).
lw::SLWExportOpDef* IdleExportTask(CLWDataSet* dataSet, CLWAgent* reader) {
  lw::SLWUMA_GUICtrlData* member = TypedMember(dataSet, kExportTaskMember, kCtrlExportTask, reader);
  if (member == nullptr || member->initSize < sizeof(lw::SLWExportOpDef)) return nullptr;
  auto* task = reinterpret_cast<lw::SLWExportOpDef*>(member->initBuffer);
  return task->iCategory == kExportIdle && task->iKind == kExportReady ? task : nullptr;
}

// Clears every selection of the export's calibration list and selects, for each reference, the
// entry of its kind (a single display, a display compound or a super compound) and wide name.
// False when a reference names no entry.
bool SelectCalibrations(lw::SLWUMA_GUICtrlData* list, const lw::ScriptDeviceList& references) {
  constexpr auto kEntryBytes = static_cast<uint32_t>(sizeof(lw::SLWCalibSetChangeInfo));
  const uint32_t count = list->workBuffer != nullptr ? list->workSize / kEntryBytes : 0;
  auto* entries = reinterpret_cast<lw::SLWCalibSetChangeInfo*>(list->workBuffer);
  for (uint32_t i = 0; i < count; ++i) entries[i].state &= ~kCalibEntrySelected;
  for (int32_t r = 0; r < references.count; ++r) {
    const lw::SLWSWS_ScriptDeviceRef& reference = references.data[r];
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
      lw::SLWCalibSetChangeInfo& entry = entries[i];
      entry.name[std::size(entry.name) - 1] = u'\0';
      if (entry.kind != reference.tDevice ||
          !SameWideNameNoCase(entry.name, reference.name, std::size(reference.name))) {
        continue;
      }
      entry.state |= kCalibEntrySelected;
      found = true;
    }
    if (!found) return false;
  }
  return true;
}

// The script's export parameters over the task: each group the script gives replaces the
// task's.
void ApplyExportParam(const lw::SLWSWS_ScriptExportParam& param, lw::SLWExportOpDef* task) {
  task->tFormat = param.tConvert;
  if (param.fOptionsGiven != 0) {
    task->fCommonParam =
        (task->fCommonParam & ~param.fOptionsGiven) | (param.fOptions & param.fOptionsGiven);
  }
  const auto given = [&](int32_t bit) { return (param.fGiven & bit) != 0; };
  if (given(lw::kExportGivenPath)) CopyField(task->szFolder, param.path);
  if (given(lw::kExportGivenName)) CopyField(task->szFileName, param.name);
  if (given(lw::kExportGivenContentSpace)) {
    CopyField(task->customCntSpaceName, param.customContentSpace);
  }
  if (given(lw::kExportGivenTemplate)) CopyField(task->templateFileName, param.templateFile);
  if (given(lw::kExportGivenGrid)) {
    task->qGridDimX = static_cast<int32_t>(param.gridColumns);
    task->qGridDimY = static_cast<int32_t>(param.gridRows);
  }
  if (given(lw::kExportGivenEyePoint)) std::copy_n(param.eyePoint, 3, task->vEyePoint);
  if (given(lw::kExportGivenParam0)) std::copy_n(param.param0, 4, task->vParam0);
  if (given(lw::kExportGivenParam1)) std::copy_n(param.param1, 4, task->vParam1);
}

}  // namespace

int CLWSA_ScriptHost::TaskConfigure(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  lw::SLWSWS_ScriptObject* object = nullptr;
  if (lw::FindScriptObjectByName(&object, header.name, objects.head) != 1 || object == nullptr ||
      object->header.type != lw::LWSWS_TYPE_BEHAVIOUR) {
    return Fail(error, kErrNotFound, kTaskDone);
  }
  switch (object->header.subtype) {
    case lw::LWSWS_SUBTYPE_SINGLECLIENTCALIB:
      if (header.state != lw::LWSWS_STATE_DEVICESEL) return Fail(error, kErrMode, kTaskDone);
      if (ObjectAtStep(*object, 1) != 1) return Fail(error, kErrAgentState, kTaskWait);
      return ConfigureDeviceSelection(task, *object, error);
    case lw::LWSWS_SUBTYPE_PRESENTER:
      if (header.state != lw::LWSWS_STATE_VALIDATE) return Fail(error, kErrMode, kTaskDone);
      return ConfigurePresenter(task, object, error);
    case lw::LWSWS_SUBTYPE_EXPORT:
      if (header.state != lw::LWSWS_STATE_EXPORTCONFIG) return Fail(error, kErrMode, kTaskDone);
      if (ObjectAtStep(*object, 1) != 1) return Fail(error, kErrAgentState, kTaskWait);
      return ConfigureExport(task, *object, error);
    case lw::LWSWS_SUBTYPE_3DMODELTREAT:
      if (header.state != lw::LWSWS_STATE_BASEMETHOD) return Fail(error, kErrMode, kTaskDone);
      if (ObjectAtStep(*object, 1) != 1) return Fail(error, kErrAgentState, kTaskWait);
      return ConfigureModelTreatment(task, *object, error);
    default:
      return Fail(error, kErrNotFound, kTaskDone);
  }
}

int CLWSA_ScriptHost::ConfigureDeviceSelection(CLWSWS_XmlScriptTask* task,
                                               const lw::SLWSWS_ScriptObject& object, int* error) {
  lw::SLWSWS_ScriptCalibParam param;
  if (ParamNode(*task)->ReadCalibParam(&param) != 1) return Fail(error, kErrMissing, kTaskDone);
  // The calibration's first step must be showing its selection; without it the script cannot
  // choose what the calibration runs on, and ends.
  CLWDataSet* dataSet = nullptr;
  if (IsRemoteHeader(object.header)) {
    const int locked =
        LockRemoteInteraction(object, kInteractionDeviceSelection, kTaskFailed, &dataSet, error);
    if (locked != 1) return locked;
  } else {
    SLWOpenInteraction open;
    int lookError = 0;
    if (core->agentRegistry.GetInteraction(object.id, kInteractionDeviceSelection, &open, timeout,
                                           &lookError) != 1) {
      return Fail(error, lookError == kErrNotFound ? kErrNotOpen : lookError, kTaskFailed);
    }
    int lockError = 0;
    if (core->dataSetRegistry.LockById(open.value, this, true, &dataSet, timeout, &lockError) !=
        1) {
      return Fail(error, lockError == kErrNotFound ? kErrNotOpen : kErrLock, kTaskFailed);
    }
  }
  SLWDataSetHold hold;
  hold.Adopt(dataSet, this);
  uint32_t mask = 0;
  if (param.displays.count > 0) {
    lw::SLWUMA_GUICtrlData* displays = ListMember(dataSet, kDisplayMember, this);
    if (displays == nullptr || !SelectReferences(displays, param.displays, true)) {
      return Fail(error, kErrMember, kTaskFailed);
    }
    mask |= 1u << kDisplayMember;
  }
  if (param.cameras.count > 0) {
    lw::SLWUMA_GUICtrlData* cameras = ListMember(dataSet, kCameraMember, this);
    if (cameras == nullptr || !SelectReferences(cameras, param.cameras, false)) {
      return Fail(error, kErrMember, kTaskFailed);
    }
    mask |= 1u << kCameraMember;
  }
  lw::SLWUMA_GUICtrlData* options = TypedMember(dataSet, kOptionsMember, kCtrlMethod, this);
  if (options == nullptr || options->initSize < sizeof(lw::SLWUMA_MethDescInit)) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  ApplyCalibOptions(param, reinterpret_cast<lw::SLWUMA_MethDescInit*>(options->initBuffer));
  mask |= 1u << kOptionsMember;
  if ((param.fGiven & (lw::kCalibGivenFileName | lw::kCalibGivenCalibName)) != 0) {
    lw::SLWUMA_GUICtrlData* names = TypedMember(dataSet, kNamesMember, kCtrlSetName, this);
    if (names == nullptr || names->initSize < sizeof(lw::SLWUMA_FileNameSelInit)) {
      return Fail(error, kErrMember, kTaskFailed);
    }
    ApplySetNames(param, reinterpret_cast<lw::SLWUMA_FileNameSelInit*>(names->initBuffer));
    mask |= 1u << kNamesMember;
  }
  if (dataSet->WriteLocked(this, kChannelGuiSetBits, &mask) != 1) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  hold.Unlock(true);
  return Fail(error, 0, kTaskDone);
}

// --- interactions on a linked core -------------------------------------------------------------

int CLWSA_ScriptHost::LockRemoteInteraction(const lw::SLWSWS_ScriptObject& object, int32_t type,
                                            int notOpen, CLWDataSet** dataSet, int* error) {
  *dataSet = nullptr;
  lw::SLWInteractionDesc record;
  int lookError = 0;
  const int found = RemoteInteractionOfType(object, type, &record, &lookError);
  if (found == -1) return Fail(error, lookError, kTaskFailed);
  if (found == 0) return Fail(error, kErrNotConnected, notOpen);
  CLWDataSet* mirror = RemoteInteractionMirror(object, record);
  if (mirror == nullptr) return Fail(error, kErrNotOpen, kTaskFailed);
  if (core->dataSetRegistry.LockById(mirror->entityId, this, true, dataSet, timeout, nullptr) !=
      1) {
    return Fail(error, kErrLock, kTaskFailed);
  }
  return 1;
}

// --- presenters ---------------------------------------------------------------------------------

int CLWSA_ScriptHost::LockPresenterInteraction(const lw::SLWSWS_ScriptObject& object,
                                               SLWDataSetHold* hold, CLWDataSet** dataSet,
                                               int* error) {
  *dataSet = nullptr;
  // A remote presenter without its interaction is done, one with it is changed in this core's
  // mirror of it.
  if (IsRemoteHeader(object.header)) {
    const int locked =
        LockRemoteInteraction(object, kInteractionPresenter, kTaskDone, dataSet, error);
    if (locked == 1) hold->Adopt(*dataSet, this);
    return locked;
  }
  CLWAgent* presenter = core->agentRegistry.FindById(object.id, timeout, nullptr);
  char name[72] = {};
  if (presenter == nullptr ||
      core->deviceAgentRegistry.FindNameByPrefix(name, sizeof name, kPresenterRelayPrefix,
                                                 presenter, timeout, nullptr) != 1 ||
      name[0] == '\0') {
    return Fail(error, kErrNotOpen, kTaskFailed);
  }
  int lockError = 0;
  if (core->dataSetRegistry.LockByName(name, this, true, dataSet, timeout, &lockError) != 1) {
    return Fail(error, lockError == kErrNotFound ? kErrNotOpen : kErrLock, kTaskFailed);
  }
  hold->Adopt(*dataSet, this);
  return 1;
}

int CLWSA_ScriptHost::ConfigurePresenter(CLWSWS_XmlScriptTask* task,
                                         lw::SLWSWS_ScriptObject* object, int* error) {
  if (object->status[4] == kActivityActive && object->status[5] > 1) {
    // A presenter that presents is stopped first; its next report runs the task again.
    if (IsRemoteHeader(object->header)) {
      if (SignalRemoteObject(*object, kStopMessage, error) == kTaskFailed) return kTaskFailed;
    } else if (core->agentRegistry.PostById(object->id, kStopMessage, 0, timeout, nullptr) != 1) {
      return Fail(error, kErrSignal, kTaskFailed);
    }
    return Fail(error, kErrAgentState, kTaskWait);
  }
  if (ObjectAtStep(*object, 1) != 1) return Fail(error, kErrAgentState, kTaskWait);
  lw::SLWSWS_ScriptSourceTarget target;
  if (ParamNode(*task)->ReadSourceTarget(&target) != 1) return Fail(error, kErrMissing, kTaskDone);
  if (lw::IsScriptVariable(target.externVar, std::strlen(target.externVar))) {
    size_t cursor = 0;
    char installation[72];
    const size_t length = std::strlen(target.externVar);
    CLWSWS_INI_FileParserBase* file = lw::NextVariableToken(&cursor, target.externVar, length,
                                                            installation, sizeof installation) != 0
                                          ? FindInstallationFile(installation)
                                          : nullptr;
    auto* quav = dynamic_cast<CLWSWS_QUAV_FileParser*>(file);
    if (quav == nullptr || lw::FillSourceTargetFromAssignment(quav, target.externVar + cursor,
                                                              length - cursor, &target) != 1) {
      return Fail(error, kErrMissing, kTaskFailed);
    }
  }
  CLWDataSet* dataSet = nullptr;
  SLWDataSetHold hold;
  const int locked = LockPresenterInteraction(*object, &hold, &dataSet, error);
  if (locked != 1) return locked;
  lw::SLWUMA_GUICtrlData* outputs = ListMember(dataSet, kOutputMember, this);
  if (outputs == nullptr ||
      !SelectOnly(outputs, target.targetDevice, target.targetName, std::size(target.targetName))) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  lw::SLWUMA_GUICtrlData* sources = ListMember(dataSet, kSourceMember, this);
  const bool file = target.sourceDevice == kSourceFile;
  if (sources == nullptr ||
      !SelectOnly(sources, target.sourceDevice, file ? nullptr : target.sourceName,
                  std::size(target.sourceName))) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  uint32_t mask = (1u << kSourceMember) | (1u << kOutputMember);
  if (file) {
    lw::SLWUMA_GUICtrlData* playlist =
        TypedMember(dataSet, kPlaylistMember, lw::kGUICtrlTypePlaylist, this);
    const bool filled =
        playlist != nullptr && FillEditDocument(playlist, [&](const lw::SLWPlaylistEditCalls& calls,
                                                              lw::SLWPlaylistContext* context) {
          return calls.insertFile(context, target.sourceFile, kScriptFileAttributes, -1);
        });
    if (!filled) return Fail(error, kErrMember, kTaskFailed);
    mask |= 1u << kPlaylistMember;
  }
  if (dataSet->WriteLocked(this, kChannelGuiSetBits, &mask) != 1) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  hold.Unlock(true);
  return Fail(error, 0, kTaskDone);
}

int CLWSA_ScriptHost::RefreshPresenter(lw::SLWSWS_ScriptObject* object, int* error) {
  if (object->kind != lw::SchedulerKindOfSubtype(lw::LWSWS_SUBTYPE_PRESENTER)) {
    return Fail(error, kErrMode, kTaskDone);
  }
  if (object->status[4] != kActivityActive || object->status[5] < 1) {
    return Fail(error, kErrAgentState, kTaskDone);
  }
  CLWDataSet* dataSet = nullptr;
  SLWDataSetHold hold;
  const int locked = LockPresenterInteraction(*object, &hold, &dataSet, error);
  if (locked != 1) return locked;
  lw::SLWUMA_GUICtrlData* sources = ListMember(dataSet, kSourceMember, this);
  if (sources == nullptr) return Fail(error, kErrMember, kTaskFailed);
  bool showsFiles = false;
  for (uint32_t i = 0; i < ListCount(*sources); ++i) {
    const uint8_t* entry = ListEntry(sources, i);
    if (EntryWord(entry, 0) != 0 && EntryWord(entry, kPresenterEntryKindAt) == kSourceFile) {
      showsFiles = true;
    }
  }
  lw::SLWUMA_GUICtrlData* playlist =
      TypedMember(dataSet, kPlaylistMember, lw::kGUICtrlTypePlaylist, this);
  int32_t current = -1;
  if (playlist != nullptr && playlist->initSize >= sizeof(lw::SLWPlaylistCtrlInit)) {
    lw::SLWPlaylistCtrlInit init;
    std::memcpy(&init, playlist->initBuffer, sizeof init);
    current = init.state.SelectID;
  }
  // Nothing to refresh: the presenter shows no file, or no entry is current.
  if (!showsFiles || current < 0) return Fail(error, 0, kTaskDone);
  if (!FillEditDocument(
          playlist, [&](const lw::SLWPlaylistEditCalls& calls, lw::SLWPlaylistContext* context) {
            return calls.refreshItem(context, current);
          })) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  const uint32_t mask = 1u << kPlaylistMember;
  if (dataSet->WriteLocked(this, kChannelGuiSetBits, &mask) != 1) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  hold.Unlock(true);
  return Fail(error, 0, kTaskDone);
}

// --- exports ------------------------------------------------------------------------------------

int CLWSA_ScriptHost::LockExportInteraction(const lw::SLWSWS_ScriptObject& object,
                                            CLWDataSet** dataSet, int* error) {
  *dataSet = nullptr;
  // An export that has not opened its interaction yet is done: the script goes on.
  if (IsRemoteHeader(object.header)) {
    return LockRemoteInteraction(object, kInteractionExport, kTaskDone, dataSet, error);
  }
  SLWOpenInteraction open;
  int lookError = 0;
  if (core->agentRegistry.GetInteraction(object.id, kInteractionExport, &open, timeout,
                                         &lookError) != 1) {
    if (lookError == kErrNotFound) return Fail(error, kErrNotOpen, kTaskDone);
    return Fail(error, lookError, kTaskFailed);
  }
  int lockError = 0;
  if (core->dataSetRegistry.LockById(open.value, this, true, dataSet, timeout, &lockError) != 1) {
    return Fail(error, lockError == kErrNotFound ? kErrNotOpen : kErrLock, kTaskFailed);
  }
  return 1;
}

int CLWSA_ScriptHost::ConfigureExport(CLWSWS_XmlScriptTask* task,
                                      const lw::SLWSWS_ScriptObject& object, int* error) {
  lw::SLWSWS_ScriptExportParam param;
  if (ParamNode(*task)->ReadExportParam(&param) != 1) return Fail(error, kErrMissing, kTaskDone);
  CLWDataSet* dataSet = nullptr;
  const int locked = LockExportInteraction(object, &dataSet, error);
  if (locked != 1) return locked;
  SLWDataSetHold hold;
  hold.Adopt(dataSet, this);
  lw::SLWExportOpDef* exportTask = IdleExportTask(dataSet, this);
  if (exportTask == nullptr) return Fail(error, kErrMember, kTaskFailed);
  // A relative folder lies behind the core's data folder, as the script's other files do, not
  // behind whatever folder the host process happens to work in.
  char folder[sizeof param.path] = {};
  if ((param.fGiven & lw::kExportGivenPath) != 0 && !lw::IsAbsolutePath(param.path) &&
      PathForWriting(param.path, folder)) {
    std::memcpy(param.path, folder, sizeof param.path);
  }
  ApplyExportParam(param, exportTask);
  // The script's displays are the calibrations the export covers (a usable record names some).
  lw::SLWUMA_GUICtrlData* calibrations =
      TypedMember(dataSet, kExportCalibListMember, kCtrlCalibList, this);
  if (calibrations == nullptr || !SelectCalibrations(calibrations, param.displays)) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  const uint32_t mask = (1u << kExportTaskMember) | (1u << kExportCalibListMember);
  if (dataSet->WriteLocked(this, kChannelGuiSetBits, &mask) != 1) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  hold.Unlock(true);
  return Fail(error, 0, kTaskDone);
}

int CLWSA_ScriptHost::StartExport(const lw::SLWSWS_ScriptObject& object, int* error) {
  if (ObjectAtStep(object, 1) != 1) return Fail(error, kErrAgentState, kTaskWait);
  CLWDataSet* dataSet = nullptr;
  const int locked = LockExportInteraction(object, &dataSet, error);
  if (locked != 1) return locked;
  SLWDataSetHold hold;
  hold.Adopt(dataSet, this);
  lw::SLWExportOpDef* exportTask = IdleExportTask(dataSet, this);
  if (exportTask == nullptr) return Fail(error, kErrMember, kTaskFailed);
  exportTask->iCategory = kExportRun;
  // Nobody sits at this dialog: a failed run ends the export and its error comes back here. An
  // export on another core answers through that core, where this host's id means nothing.
  if (!IsRemoteHeader(object.header)) lw::MarkUnattendedRun(exportTask, entityId);
  const uint32_t mask = 1u << kExportTaskMember;
  if (dataSet->WriteLocked(this, kChannelGuiSetBits, &mask) != 1) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  hold.Unlock(true);
  return Fail(error, 0, kTaskDone);
}

// --- 3D-model treatments -------------------------------------------------------------------------

int CLWSA_ScriptHost::ResolveViewAssignments(const char* variable,
                                             std::vector<lw::SLWViewAssignment>* views,
                                             int* error) {
  const size_t length = std::strlen(variable);
  size_t cursor = 0;
  char installation[72];
  CLWSWS_INI_FileParserBase* file =
      lw::NextVariableToken(&cursor, variable, length, installation, sizeof installation) != 0
          ? FindInstallationFile(installation)
          : nullptr;
  const void* resolved = nullptr;
  if (file == nullptr ||
      file->ResolveVariable(&resolved, variable + cursor, length - cursor) != 1 ||
      resolved == nullptr) {
    return Fail(error, kErrMissing, 0);
  }
  // "$assigns$" names the whole list, any other variable one assignment.
  constexpr const char kAll[] = "$assigns$";
  const size_t rest = length - cursor;
  const bool all = rest + 1 >= sizeof kAll &&
                   strncasecmp(variable + length - (sizeof kAll - 1), kAll, sizeof kAll - 1) == 0;
  const auto add = [views](const lw::SLWQUAV_Assign& assign) {
    lw::SLWViewAssignment view;
    std::snprintf(view.viewName, sizeof view.viewName, "%s", assign.view.name);
    std::snprintf(view.posePath, sizeof view.posePath, "%s", assign.view.pose);
    std::snprintf(view.secondText, sizeof view.secondText, "%s", assign.view.content);
    std::memcpy(view.targetName, assign.targetName, sizeof view.targetName);
    view.targetName[std::size(view.targetName) - 1] = u'\0';
    view.targetKind = assign.targetKind;
    std::snprintf(view.unitName, sizeof view.unitName, "%s", assign.unit.name);
    views->push_back(view);
  };
  if (all) {
    for (const lw::SLWQUAV_Assign& assign :
         *static_cast<const lw::SLWArray<lw::SLWQUAV_Assign>*>(resolved)) {
      add(assign);
    }
  } else {
    add(*static_cast<const lw::SLWQUAV_Assign*>(resolved));
  }
  return 1;
}

int CLWSA_ScriptHost::ConfigureModelTreatment(CLWSWS_XmlScriptTask* task,
                                              const lw::SLWSWS_ScriptObject& object, int* error) {
  lw::SLWSWS_ScriptModelTreatParam param;
  if (ParamNode(*task)->ReadModelTreatParam(&param) != 1) {
    return Fail(error, kErrMissing, kTaskDone);
  }
  CLWAgent* treatment = core->agentRegistry.FindById(object.id, timeout, nullptr);
  if (treatment == nullptr) return Fail(error, kErrNoName, kTaskFailed);
  CLWDataSet* found = nullptr;
  if (core->dataSetRegistry.FindByName(treatment->name, &found, timeout, nullptr) != 1 ||
      found == nullptr) {
    return Fail(error, kErrNotOpen, kTaskFailed);
  }
  const bool assigned = lw::IsScriptVariable(param.externAssigns, std::strlen(param.externAssigns));
  std::vector<lw::SLWViewAssignment> views;
  if (assigned && ResolveViewAssignments(param.externAssigns, &views, error) != 1) {
    return kTaskFailed;
  }
  char file[260] = {};
  if (param.file[0] != '\0') {
    if (lw::IsAbsolutePath(param.file)) {
      std::snprintf(file, sizeof file, "%s", param.file);
    } else if (core->frontend.FindFileA(file, param.file, nullptr, timeout) != 1) {
      return Fail(error, kErrNotFound, kTaskFailed);
    }
  }
  CLWDataSet* dataSet = nullptr;
  if (core->dataSetRegistry.LockById(found->entityId, this, true, &dataSet, timeout, nullptr) !=
      1) {
    return Fail(error, kErrLock, kTaskFailed);
  }
  SLWDataSetHold hold;
  hold.Adopt(dataSet, this);
  lw::SLW3DModelTreatParam treat;
  if (dataSet->ReadLocked(this, kChannelModelTreatParam, &treat) != 1) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  if (file[0] != '\0') std::memcpy(treat.firstPath, file, sizeof treat.firstPath);
  if (param.model[0] != '\0') {
    std::snprintf(treat.secondPath, sizeof treat.secondPath, "%s", param.model);
  }
  if (param.tMethod == 0 || param.tMethod == 1) treat.firstKind = param.tMethod;
  treat.fFlags = param.OptionBits();
  if (param.qSmallHoleContourMax > 0) treat.model.maxSmallHoleContourQ = param.qSmallHoleContourMax;
  if (param.qSmallHoleSearchSz > 0) treat.model.smallHoleSearchSz = param.qSmallHoleSearchSz;
  if (param.smallHoleAngle > 0) treat.model.smallHoleDetectAngle = param.smallHoleAngle;
  // Without a variable the treatment's view assignments are emptied.
  ViewAssignmentArray assignments;
  assignments.Init();
  for (const lw::SLWViewAssignment& view : views) {
    if (assignments.PushBack(view) != 1) return Fail(error, kErrNoMemory, kTaskFailed);
  }
  if (dataSet->WriteLocked(this, kChannelViewAssignments, assigned ? &assignments : nullptr) != 1 ||
      dataSet->WriteLocked(this, kChannelModelTreatParam, &treat) != 1) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  hold.Unlock(true);
  return Fail(error, 0, kTaskDone);
}

}  // namespace LWRunTimeEnvironement
