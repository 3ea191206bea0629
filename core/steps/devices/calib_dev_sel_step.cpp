/*
 * Lets the user pick displays, a camera and the method in a dialog and turns the answer into the
 * session's entries {display, camera, -1, role}. The first cycle reads the session's records and
 * opens the dialog, or makes one fixed entry when there is no front end. Changes made in the
 * dialog are applied to the session as they arrive; next starts a check that reads the lists again
 * and rebuilds the selection. A failed check opens a message, whose answer either ends the step or
 * begins it again. The finish writes the selection and those method fields that differ.
 */
#include "core/steps/devices/calib_dev_sel_step.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/session_data_sets.h"
#include "platform/display/monitor_from_window.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kCtrlWord = 1;
constexpr int32_t kCtrlList = 6;
constexpr int32_t kCtrlMethod = 16;
constexpr int32_t kCtrlSetName = 38;
// Layout of one list item in bytes: two words at its start, the role at 528, and the next item 536
// further on.
constexpr uint32_t kGuiListItemSize = 536;
constexpr uint32_t kGuiListItemRoleAt = 528;
constexpr int32_t kMessageKind = 3;
// Message codes of the check.
constexpr int32_t kMessageNoDisplay = 1;
constexpr int32_t kMessageNoCamera = 2;
constexpr int32_t kMessageNothing = 3;
constexpr int32_t kMessageDisplayInUse = 8;
// Display states of the check.
constexpr int32_t kDisplaysNone = 0;
// The order of the values counts: CheckDisplays lowers a state only when it is above this one.
constexpr int32_t kDisplaysInUse = 1;
constexpr int32_t kDisplaysUsable = 4;
// Set-name fields.
constexpr uint32_t kSetNameFile = 0x1;
constexpr uint32_t kSetNameDescription = 0x4;

// For these methods the check demands no camera selection, and no mark for the front end's display
// is added.
bool NeedsNoCamera(const lw::SLWMethDesc& method) {
  return method.tCorrGeom >= 4 && method.tCorrGeom <= 6;
}

// Marks the selected items' entries in a session list; false when a selected item has no entry.
template <typename Array, typename Selected, typename ResId>
bool MarkSelected(Array* entries, const lw::SLWUMA_GUICtrlData& list, Selected selected,
                  ResId resId) {
  // All marks are cleared first, so an entry the user deselected loses its mark. Entries sharing
  // an id are all marked, and marks already set stay even when the result is false.
  for (int32_t i = 0; i < entries->count; ++i) selected((*entries)[i]) = 0;
  bool all = true;
  for (uint32_t i = 0; i < GuiListCount(list); ++i) {
    const GuiListItem item = GuiListAt(list, i);
    if (item.use == 0) continue;
    bool found = false;
    for (int32_t e = 0; e < entries->count; ++e) {
      if (resId((*entries)[e]) == item.resId) {
        selected((*entries)[e]) = 1;
        found = true;
      }
    }
    all = all && found;
  }
  return all;
}

// The pointer leads into the given array, so it must not outlive it.
const lw::SLWDeviceInfo* FindDevice(const SLWDeviceInfoArray& devices, int32_t resId) {
  for (int32_t i = 0; i < devices.count; ++i) {
    if (devices[i].resID == resId) return &devices[i];
  }
  return nullptr;
}

// A display may be used when its first status value is clear (no agent holds it), or when it is
// of kind 2 with a state from 2 to 4.
bool Qualifies(const lw::SLWDeviceInfo& device) {
  const int64_t state = device.StatusValue(4);
  return device.StatusValue(0) == 0 || (device.StatusValue(1) == 2 && state >= 2 && state <= 4);
}

// NaN counts as different even from NaN, so such a value is written again and not taken for
// unchanged.
bool Differs(float a, float b) {
  return std::isnan(a) || std::isnan(b) || static_cast<double>(a) != static_cast<double>(b);
}

}  // namespace

// --- the front end's lists -----------------------------------------------------------------------

uint32_t GuiListCount(const lw::SLWUMA_GUICtrlData& list) {
  // The count is the word at byte 4 of the init buffer, but no more items are reported than fit
  // whole in the work buffer: with a count of 5 and 1100 bytes, 1100 / 536 gives 2.
  if (list.initBuffer == nullptr || list.initSize < 8 || list.workBuffer == nullptr) return 0;
  int32_t count = 0;
  std::memcpy(&count, list.initBuffer + 4, 4);
  if (count <= 0) return 0;
  const uint32_t fits = list.workSize / kGuiListItemSize;
  return static_cast<uint32_t>(count) < fits ? static_cast<uint32_t>(count) : fits;
}

// There is no range check here; i must be below GuiListCount of the same list. The words are
// copied out because the buffer need not be aligned for them.
GuiListItem GuiListAt(const lw::SLWUMA_GUICtrlData& list, uint32_t i) {
  const uint8_t* at = list.workBuffer + size_t{i} * kGuiListItemSize;
  int32_t words[2];
  int32_t role = 0;
  std::memcpy(words, at, sizeof words);
  std::memcpy(&role, at + kGuiListItemRoleAt, 4);
  return {words[0], words[1], role};
}

bool IsGuiList(const lw::SLWUMA_GUICtrlData& data) {
  return data.type == kCtrlList && data.initBuffer != nullptr && data.workBuffer != nullptr;
}

// --- the set name --------------------------------------------------------------------------------

int ApplySetNameCtrlData(lw::SLWFileNameSel* record, const lw::SLWUMA_GUICtrlData& block) {
  lw::SLWUMA_FileNameSelInit init{};
  if (record == nullptr || block.type != kCtrlSetName || block.initBuffer == nullptr ||
      block.initSize < sizeof(init)) {
    return -1;
  }
  std::memcpy(&init, block.initBuffer, sizeof(init));
  const auto asked = static_cast<uint32_t>(init.iWord1);
  // Only fields that are both asked for and permitted by the record's flags are taken. Asked 0x5
  // with flags 0x4 takes the description alone, and the refused file bit makes the result 0.
  const uint32_t taken = asked & record->fFlags & (kSetNameFile | kSetNameDescription);
  int applied = (asked & ~taken) == 0 ? 1 : 0;
  if ((taken & kSetNameFile) != 0) {
    // The path comes from outside and may lack its end, so it is terminated before it is read as a
    // string.
    init.path[sizeof(init.path) - 1] = '\0';
    std::snprintf(record->path, sizeof(record->path), "%s", init.path);
    // An empty path is replaced by a name made from the local time down to milliseconds; the 0
    // says that the record no longer matches what was sent.
    if (record->path[0] == '\0') {
      lwos::SYSTEMTIME now{};
      lwos::GetLocalTime(&now);
      std::snprintf(record->path, sizeof(record->path),
                    "LWSet_XML_%.2i%.2i%.2i_%.2i%.2i%.2i_%.3i.lws", now.wYear % 100, now.wMonth,
                    now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
      applied = 0;
    } else {
      const char* dot = std::strrchr(record->path, '.');
      // The comparison ignores case: set.LWS stays, set.xml becomes set.xml.lws. The suffix needs
      // five bytes with its terminator, and a path without that room is left as it is.
      if (dot == nullptr || strcasecmp(dot, ".lws") != 0) {
        const size_t length = std::strlen(record->path);
        if (length + 4 < sizeof(record->path)) std::memcpy(record->path + length, ".lws", 5);
        applied = 0;
      }
    }
  }
  if ((taken & kSetNameDescription) != 0) {
    std::memcpy(record->name, init.name, sizeof(record->name));
    // The copy may fill the whole field, so this caps the description at 127 characters.
    record->name[127] = u'\0';
  }
  return applied;
}

// --- the step ------------------------------------------------------------------------------------

CLWPA_CalibDevSel::CLWPA_CalibDevSel() : CLWStepAgent(kAgentType) {
  // The answers come as notifications of the GUI link: through cycles a quick series of the
  // front end's writes could lose one.
  answerForm = AnswerForm::kMessage;
}

CLWPA_CalibDevSel::~CLWPA_CalibDevSel() {
  ReleaseRun();
}

CLWAgent* CLWPA_CalibDevSel::Make() {
  return new (std::nothrow) CLWPA_CalibDevSel;
}

// Empties the selection and forgets the resource set's pointer, so a later run has to bind it
// again.
void CLWPA_CalibDevSel::ReleaseRun() {
  vSelection.Reserve(0, false);
  qOpened = 0;
  pResourceSet = nullptr;
}

// A parameter of another type fails without an error code, as there is no known record to put it
// in. Cycles begin only after every binding has succeeded, because the first cycle already uses
// the sets.
int CLWPA_CalibDevSel::OnCreate(CLWParam* param) {
  auto* p = dynamic_cast<CLWPAP_CalibDevSel*>(param);
  if (p == nullptr) return -1;
  if (p->idSessionSet < 0 || p->idResourceSet < 0) {
    p->error = lw::kErrBadRequest;
    return -1;
  }
  if (BindSession(p->idSessionSet, &p->error) != 1 ||
      BindDataSet(p->idResourceSet, true, &pResourceSet, &p->error) != 1 ||
      BindGui(p->idGuiSet, &p->error) != 1) {
    return -1;
  }
  BeginCycles();
  return 1;
}

int CLWPA_CalibDevSel::OnCycle(int* error) {
  // Only step 0 has work to do in a cycle; once a dialog is open the step waits for OnAnswer.
  if (LoadStep() != 0) return 1;
  return Begin(error);
}

int CLWPA_CalibDevSel::Begin(int* error) {
  {
    // The hold ends with this block, before the dialog is opened on members of the same set.
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, false, this, timeout) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    pSessionSet->ReadLocked(this, kChannelSessionEntries, &vSelection);
    pSessionSet->ReadLocked(this, kChannelMethod, &methDesc);
    // A session data set without a set-name channel leaves it unread and unwritten.
    bSetName = pSessionSet->ReadLocked(this, kChannelFileNameSelection, &setName) == 1 ? 1 : 0;
  }
  // Without a front end nobody can choose, so the selection becomes display 1 with camera 2 in
  // role 0.
  if (pGuiLink == nullptr) {
    vSelection.count = 0;
    const lw::SLWSessionEntry only{{1, 2, -1, 0}};
    if (vSelection.PushBack(only) != 1) return StepFailure(error, kErrStepNoMemory);
    return 0;  // the finish writes it
  }
  SLWGuiDataEntry resourceState = MakeGuiMember(kCtrlWord, pResourceSet, 5, true);
  resourceState.fLinkMask = kChangeMaskOwnerWrites;
  // The position in this array is the member number used elsewhere: ApplyMemberChange switches on
  // 1 to 4, and Check reads 1, 2 and 3. Reordering the array means changing those as well.
  const SLWGuiDataEntry members[] = {
      resourceState, MakeGuiMember(kCtrlList, pSessionSet, kChannelDeviceEntries, true),
      MakeGuiMember(kCtrlList, pSessionSet, kChannelOutputEntries, true),
      MakeGuiMember(kCtrlMethod, pSessionSet, kChannelMethod, false),
      MakeGuiMember(kCtrlSetName, pSessionSet, kChannelFileNameSelection, true)};
  if (OpenInteraction(kInteractionDevices, members, 5, 1, true, error) != 1) return -1;
  ++qOpened;
  return 1;
}

// The result is 1 when the change stands as sent, or is ignored on purpose, and 0 when it could
// not be taken in full.
int CLWPA_CalibDevSel::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                         CLWDataSet* session) {
  switch (member) {
    case 1: {
      if ((methDesc.fFixParam & 0x1) != 0) return 1;  // the displays are fixed
      // This channel hands out the address of the session's own array, so the marks are set in
      // place and no write follows. The session must stay locked meanwhile.
      lw::SLWSessionDeviceArray* displays = nullptr;
      if (!IsGuiList(data) ||
          session->ReadLocked(this, kChannelDeviceEntriesAddress, &displays) != 1 ||
          displays == nullptr) {
        return 0;
      }
      return MarkSelected(
                 displays, data, [](lw::SLWSessionDeviceEntry& e) -> int32_t& { return e.iWord1; },
                 [](const lw::SLWSessionDeviceEntry& e) { return e.device.resID; })
                 ? 1
                 : 0;
    }
    case 2: {
      lw::SLWSessionOutputArray* cameras = nullptr;
      if (!IsGuiList(data) ||
          session->ReadLocked(this, kChannelOutputEntriesAddress, &cameras) != 1 ||
          cameras == nullptr) {
        return 0;
      }
      // In a camera entry word 3 is the selection mark and word 4 the resource id.
      return MarkSelected(
                 cameras, data,
                 [](lw::SLWSessionOutputEntry& e) -> int32_t& { return e.iWords[3]; },
                 [](const lw::SLWSessionOutputEntry& e) { return e.iWords[4]; })
                 ? 1
                 : 0;
    }
    case 3:
      // The converted method is also kept in methDesc, which the check and WriteResults use later.
      if (data.type != kCtrlMethod || lw::CtrlDataToMethDesc(&methDesc, &data) != 1) return 0;
      return session->WriteLocked(this, kChannelMethod, &methDesc) == 1 ? 1 : 0;
    case 4: {
      if (bSetName == 0) return 0;
      const int applied = ApplySetNameCtrlData(&setName, data);
      if (applied < 0) return 0;
      // The record is written for a result of 0 too, since it may then hold a completed or
      // generated path that the session needs.
      session->WriteLocked(this, kChannelFileNameSelection, &setName);
      return applied;
    }
    default:
      return 1;
  }
}

// --- the answer ----------------------------------------------------------------------------------

int CLWPA_CalibDevSel::OnAnswer(int32_t notify, int* error) {
  // Step 2 means the message of a failed check is open. Next accepts the selection as the check
  // left it and ends the step; any other answer goes back to the device dialog.
  if (LoadStep() == 2) {
    if (notify == LW_NOTIFY_NEXT) return 0;
    ResetStep();
    return Begin(error);  // back: the session's records are read again
  }
  // In the device dialog any answer but next aborts the step.
  if (notify != LW_NOTIFY_NEXT) return StepFailure(error, kErrStepAborted);
  return Check(error);
}

// Adopting the lock already taken lets the hold release it on return. The caller frees the data,
// as Check does on each of its paths.
bool CLWPA_CalibDevSel::ReadMember(int32_t index, lw::SLWUMA_GUICtrlData* data) {
  if (pGuiLink == nullptr || LockLinkForRead(pGuiLink) != 1) return false;
  SLWLinkHold hold;
  hold.Adopt(pGuiLink);
  SLWGuiMemberAccess access{index, data, 0};
  return pGuiLink->Read(kChannelGuiMember, &access) == 1;
}

int CLWPA_CalibDevSel::Check(int* error) {
  lw::SLWUMA_GUICtrlData method;
  // The method is taken from the link once more, because it decides just below whether a camera is
  // needed.
  if (ReadMember(3, &method)) lw::CtrlDataToMethDesc(&methDesc, &method);
  method.Free();
  // The camera.
  int32_t camera = -1;
  bool cameraFound = false;
  if (NeedsNoCamera(methDesc)) {
    camera = kSelectionNoCamera;
    cameraFound = true;
  } else {
    lw::SLWUMA_GUICtrlData cameras;
    if (ReadMember(2, &cameras)) {
      int selected = 0;
      for (uint32_t i = 0; i < GuiListCount(cameras); ++i) {
        const GuiListItem item = GuiListAt(cameras, i);
        // The first selected id is kept, but the count goes on: with two cameras selected, camera
        // holds the first while cameraFound stays false.
        if (item.use != 0 && ++selected == 1) camera = item.resId;
      }
      if (selected == 1) {
        SLWDeviceInfoArray inputs;
        SLWDataSetHold hold;
        if (hold.Lock(pResourceSet, false, this, timeout) != 1) {
          cameras.Free();
          return StepFailure(error, lw::kErrDataSetBusy);
        }
        pResourceSet->ReadLocked(this, kChannelCaptureResources, &inputs);
        hold.Unlock(true);
        // The id must also be among the capture devices listed now, so a camera that has since
        // gone from the list does not pass.
        cameraFound = FindDevice(inputs, camera) != nullptr;
      }
    }
    cameras.Free();
  }
  // The displays.
  lw::SLWUMA_GUICtrlData displays;
  ReadMember(1, &displays);
  // The camera goes in even if it was not found, so the entries are built in either case; the
  // tests below decide whether they are accepted at once.
  const int32_t state = CheckDisplays(displays, camera, error);
  displays.Free();
  if (state < 0) return -1;
  if (state == kDisplaysUsable && cameraFound) return 0;
  // A display in use is reported before a missing camera. Otherwise a found camera with no display
  // gives code 1, a usable display without camera 2, and neither of them 3.
  if (state == kDisplaysInUse) return ShowMessage(kMessageDisplayInUse, error);
  if (cameraFound) return ShowMessage(kMessageNoDisplay, error);
  return ShowMessage(state == kDisplaysUsable ? kMessageNoCamera : kMessageNothing, error);
}

int32_t CLWPA_CalibDevSel::CheckDisplays(const lw::SLWUMA_GUICtrlData& displays, int32_t camera,
                                         int* error) {
  // The selection is rebuilt from nothing, so pressing next again after a message does not add the
  // entries twice.
  vSelection.count = 0;
  uint32_t selected = 0;
  for (uint32_t i = 0; i < GuiListCount(displays); ++i)
    selected += (GuiListAt(displays, i).use != 0);
  if (selected == 0) return kDisplaysNone;
  SLWDeviceInfoArray outputs;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pResourceSet, false, this, timeout) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    pResourceSet->ReadLocked(this, kChannelDisplayResources, &outputs);
    hold.Unlock(true);
  }
  // A single display starts as none and has to prove usable, whereas several start as usable and
  // each can only lower the state.
  int32_t state = selected == 1 ? kDisplaysNone : kDisplaysUsable;
  for (uint32_t i = 0; i < GuiListCount(displays); ++i) {
    const GuiListItem item = GuiListAt(displays, i);
    if (item.use == 0) continue;
    // A display selected alone gets role 0, whatever role the list gives it.
    const int32_t role = selected == 1 ? 0 : item.role;
    const lw::SLWDeviceInfo* device = FindDevice(outputs, item.resId);
    bool append = false;
    // Ids from kFirstSpecialDisplay on need no entry in the device list, but they count only as
    // part of a multiple selection.
    if (selected > 1 && item.resId >= kFirstSpecialDisplay) {
      append = true;
    } else if (device == nullptr) {
      // Among several displays an unknown one outweighs one in use, in either order: it overwrites
      // that state, and the branch for displays in use leaves none unchanged.
      if (selected > 1) state = kDisplaysNone;
    } else if (Qualifies(*device)) {
      append = true;
      if (selected == 1) state = kDisplaysUsable;
    } else if (selected == 1 || state > kDisplaysInUse) {
      state = kDisplaysInUse;
    }
    if (append && vSelection.PushBack(lw::SLWSessionEntry{{item.resId, camera, -1, role}}) != 1) {
      return StepFailure(error, kErrStepNoMemory);
    }
  }
  // Only an entry whose camera id lies in this range may be moved to the front places.
  auto cameraOk = [](int32_t id) { return id >= 0 && id <= 0x7FFFFFEF; };
  if (methDesc.tCorrGeom == 4) {
    // This method works with one display, so only the first entry is kept.
    if (vSelection.count > 1) vSelection.count = 1;
  } else if (vSelection.count >= 2 && vSelection[0].words[3] != 0) {
    // An entry of role 0 is swapped to the front, then one of role 4 to second place. Roles 4, 1,
    // 0 become 0, 1, 4 and then 0, 4, 1. Swapping moves just two entries and leaves the others
    // where they are.
    for (int32_t i = 1; i < vSelection.count; ++i) {
      if (vSelection[i].words[3] == 0 && cameraOk(vSelection[i].words[1])) {
        vSelection.SwapElements(0, i);
        break;
      }
    }
    if (vSelection.count >= 3 && vSelection[1].words[3] != 4) {
      for (int32_t i = 2; i < vSelection.count; ++i) {
        if (vSelection[i].words[3] == 4 && cameraOk(vSelection[i].words[1])) {
          vSelection.SwapElements(1, i);
          break;
        }
      }
    }
  }
  // The display the front end lies on, marked when every selected display can be used.
  if (!NeedsNoCamera(methDesc) && state == kDisplaysUsable && core != nullptr) {
    lwos::HWND window = nullptr;
    // If no window is delivered, monitor stays 0 and the loop below does not run; the selection is
    // then valid without a mark.
    core->frontend.GetFrontendWindow(&window, nullptr, timeout);
    const uint32_t monitor =
        window != nullptr
            ? lwos::display::MonitorFromWindow(window, lwos::display::MONITOR_DEFAULTTONEAREST)
            : 0;
    for (int32_t i = 0; monitor != 0 && i < outputs.count; ++i) {
      if (static_cast<uint32_t>(outputs[i].iWord0) != monitor) continue;
      // The mark repeats the display's id with kSelectionFrontendMark in the camera word, which
      // tells it from a real pairing.
      const lw::SLWSessionEntry mark{{outputs[i].resID, kSelectionFrontendMark, -1, 0}};
      if (vSelection.PushBack(mark) != 1) return StepFailure(error, kErrStepNoMemory);
      break;
    }
  }
  return state;
}

int CLWPA_CalibDevSel::ShowMessage(int32_t code, int* error) {
  if (bInteractionOpen != 0) return 1;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    // The dialog's member refers to this channel, so the code must be stored, and the write hold
    // released, before the interaction opens.
    const SLWCommandPair message{code, kMessageKind};
    pSessionSet->WriteLocked(this, kChannelCommandCode, &message);
    hold.Unlock(true);
  }
  SLWGuiDataEntry member = MakeGuiMember(kCtrlWord, pSessionSet, kChannelCommandCode, false);
  member.fLinkMask = 0;
  // The 2 is the step by which OnAnswer recognises the answer to this message.
  return OpenInteraction(9, &member, 1, 2, true, error);
}

// --- the end -------------------------------------------------------------------------------------

int CLWPA_CalibDevSel::WriteResults(CLWDataSet* session) {
  if (session->WriteLocked(this, kChannelSessionEntries, &vSelection) != 1) return -1;
  lw::SLWMethDesc stored;
  session->ReadLocked(this, kChannelMethod, &stored);
  uint32_t changes = 0;
  // The caller passes the comparison in, because floats need Differs while integers compare
  // directly.
  auto take = [&changes](auto* field, auto value, uint32_t bit, bool differs) {
    if (!differs) return;
    *field = value;
    changes |= bit;
  };
  take(&stored.tCorrGeom, methDesc.tCorrGeom, 0x2, stored.tCorrGeom != methDesc.tCorrGeom);
  // These two flags are compared as a pair and reported under 0x2, the same change bit as the
  // correction method.
  constexpr uint32_t kPair = 0x8004;
  if ((stored.fExtCalib & kPair) != (methDesc.fExtCalib & kPair)) {
    stored.fExtCalib = (stored.fExtCalib & ~kPair) | (methDesc.fExtCalib & kPair);
    changes |= 0x2;
  }
  // Each listed flag is carried over singly and reported as 0x40. Stored 0x28 against a chosen 0x8
  // clears 0x20 and leaves 0x8; flags outside the list and the pair stay as stored.
  for (uint32_t bit : {0x20u, 0x8u, 0x80u, 0x10u, 0x40u, 0x200u, 0x2000u, 0x4000u, 0x10000u,
                       0x100000u, 0x20000u, 0x40000u}) {
    if ((stored.fExtCalib & bit) == (methDesc.fExtCalib & bit)) continue;
    stored.fExtCalib = (stored.fExtCalib & ~bit) | (methDesc.fExtCalib & bit);
    changes |= 0x40;
  }
  take(&stored.defCntRatio, methDesc.defCntRatio, 0x8,
       Differs(stored.defCntRatio, methDesc.defCntRatio));
  take(&stored.fGeomCorrAreaSz, methDesc.fGeomCorrAreaSz, 0x10,
       Differs(stored.fGeomCorrAreaSz, methDesc.fGeomCorrAreaSz));
  take(&stored.tCamSpaceConvert, methDesc.tCamSpaceConvert, 0x2000,
       stored.tCamSpaceConvert != methDesc.tCamSpaceConvert);
  take(&stored.tDisplayArrangement, methDesc.tDisplayArrangement, 0x4,
       stored.tDisplayArrangement != methDesc.tDisplayArrangement);
  take(&stored.fEdgeBlendLinearize, methDesc.fEdgeBlendLinearize, 0x20,
       Differs(stored.fEdgeBlendLinearize, methDesc.fEdgeBlendLinearize));
  // The camera options are taken only if the stored record has them enabled, and all three share
  // change bit 0x80.
  if (stored.bExtCamOptions != 0) {
    take(&stored.bAWBCamUsed, methDesc.bAWBCamUsed, 0x80,
         stored.bAWBCamUsed != methDesc.bAWBCamUsed);
    take(&stored.bSkipMPCamAdjust, methDesc.bSkipMPCamAdjust, 0x80,
         stored.bSkipMPCamAdjust != methDesc.bSkipMPCamAdjust);
    take(&stored.bUseVignetteEffectFilter, methDesc.bUseVignetteEffectFilter, 0x80,
         stored.bUseVignetteEffectFilter != methDesc.bUseVignetteEffectFilter);
  }
  // Without a difference the method is not written, so its change word stays as it was; the
  // selection has been stored already.
  if (changes == 0) return 1;
  // The word after the display arrangement is the record's change word.
  stored.iReserved1 = static_cast<int32_t>(static_cast<uint32_t>(stored.iReserved1) | changes);
  return session->WriteLocked(this, kChannelMethod, &stored) == 1 ? 1 : -1;
}

}  // namespace LWRunTimeEnvironement
