// The script host's configure task: a script fills the open interaction of a scheduler it
// created as a user would, by selecting entries of its list members and committing the change.
// The device selection of a single-client calibration takes the script's displays and cameras.
#include <cstring>
#include <cwctype>

#include "core/agents/agent_registry.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/runtime/error_numbers.h"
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

constexpr int32_t kInteractionDeviceSelection = 12;
constexpr int32_t kCtrlList = 6;
constexpr int32_t kScriptDeviceSd = 0;
constexpr int32_t kDisplayMember = 1;
constexpr int32_t kCameraMember = 2;

// One entry of a list member: its selected word, the device id, its wide name, and its kind.
constexpr uint32_t kListEntrySize = 536;
constexpr uint32_t kListEntryNameAt = 8;
constexpr uint32_t kListEntryNameChars = 260;
constexpr uint32_t kListEntryKindAt = 532;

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

// The member n of a locked interaction data set, when it is a list with both buffers.
lw::SLWUMA_GUICtrlData* ListMember(CLWDataSet* dataSet, int32_t n, CLWAgent* reader) {
  lw::SLWUMA_GUICtrlData* member = nullptr;
  SLWGuiMemberAddress address{n, &member};
  if (dataSet->ReadChannel(kChannelGuiMemberAddress, &address, reader) != 1 || member == nullptr ||
      member->type != kCtrlList || member->initBuffer == nullptr || member->workBuffer == nullptr) {
    return nullptr;
  }
  return member;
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
    case lw::LWSWS_SUBTYPE_3DMODELTREAT:
    case lw::LWSWS_SUBTYPE_EXPORT:
      // The presenter's sources and outputs, the treatment's parameters and the export's task
      // are not offered to scripts on this core yet: nothing is changed and the script goes on.
      return Fail(error, kErrMode, kTaskDone);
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
  SLWOpenInteraction open;
  int lookError = 0;
  if (core->agentRegistry.GetInteraction(object.id, kInteractionDeviceSelection, &open, timeout,
                                         &lookError) != 1) {
    return Fail(error, lookError == kErrNotFound ? kErrNotOpen : lookError, kTaskFailed);
  }
  CLWDataSet* dataSet = nullptr;
  int lockError = 0;
  if (core->dataSetRegistry.LockById(open.value, this, true, &dataSet, timeout, &lockError) != 1) {
    return Fail(error, lockError == kErrNotFound ? kErrNotOpen : kErrLock, kTaskFailed);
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
  // The method, options and names of members 3 and 4 keep what the calibration offered: their
  // records are not filled from a script on this core yet.
  if (mask == 0) return Fail(error, 0, kTaskDone);
  if (dataSet->WriteLocked(this, kChannelGuiSetBits, &mask) != 1) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  hold.Unlock(true);
  return Fail(error, 0, kTaskDone);
}

}  // namespace LWRunTimeEnvironement
