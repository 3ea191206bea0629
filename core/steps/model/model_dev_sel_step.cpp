/*
 * Lets the user choose, in one of three modes, the calibration devices, a calibration set's path
 * or the model settings, through a dialog whose controls are bound to channels of the session set.
 * Begin loads the mode's values from the session and opens the dialog; ApplyMemberChange then
 * takes over the edits and writes them to the session, and OnAnswer decides what happens when the
 * dialog closes. An incomplete choice opens a message as a further step, from which the user can
 * accept the choice or return to the dialog. The session set is the shared state, and the methods
 * that lock it themselves do so for a short time each, never across an open dialog.
 */
#include "core/steps/model/model_dev_sel_step.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/steps/devices/calib_dev_sel_step.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kCtrlWord = 1;
constexpr int32_t kCtrlList = 6;
constexpr int32_t kCtrlModeSize = 39;
constexpr int32_t kCtrlCalibSet = 43;
constexpr int32_t kCtrlModel = 44;
constexpr int32_t kCtrlChoice = 45;
constexpr int32_t kCtrlContentSpaces = 56;
constexpr LWDataSetChannel kChannelBlankChoice = 197;
constexpr int32_t kMessageKind = 3;
constexpr int32_t kInteractionMessage = 9;
constexpr int32_t kInteractionCalibSetMessage = 40;
// Step number while a message is open. The three dialogs are opened with steps 1 to 3, and step 0
// means that nothing has been opened yet, so this value must stay distinct from those.
constexpr int32_t kStepMessage = 4;

// The ".lws" set whose path without the extension is a folder that can be read and written.
bool IsUsableSetFolder(const char* path) {
  // The path must have at least four characters, as CheckCalibSetPath ensures, or the unsigned
  // subtraction below wraps around. "/data/a.lws" gives the folder "/data/a"; a bare ".lws" gives
  // an empty name, which is refused.
  const size_t length = std::strlen(path);
  const std::string folder(path, length - 4);
  struct stat info {};
  return !folder.empty() && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         access(folder.c_str(), R_OK | W_OK) == 0;
}

}  // namespace

CLWPA_3DCalibDevSel::CLWPA_3DCalibDevSel() : CLWStepAgent(kAgentType) {
  // As the other selection steps: answers as notifications of the GUI link, so that a quick
  // series of the front end's writes loses none.
  answerForm = AnswerForm::kMessage;
  // The message's answers besides next and back end the step without an error number.
  bTakesEveryAnswer = 1;
}

CLWPA_3DCalibDevSel::~CLWPA_3DCalibDevSel() {
  // A virtual call from a destructor reaches this class's own version, so an override further down
  // would not run here.
  ReleaseRun();
}

CLWAgent* CLWPA_3DCalibDevSel::Make() {
  return new (std::nothrow) CLWPA_3DCalibDevSel;
}

// Puts the values read from the session back to their defaults, so that a later run does not start
// with those of the previous one.
void CLWPA_3DCalibDevSel::ReleaseRun() {
  setup = lw::SLW3DCalibSetup{0, 1, 4};
  viewOption = 0;
  treatParam.SetDefaults();
}

// A parameter object of another type fails without an error number, since there is no field to
// store it in. The mode is checked against the range from kModeCalib to kModeModel, because Begin
// treats whatever is neither of the first two modes as the model mode.
int CLWPA_3DCalibDevSel::OnCreate(CLWParam* param) {
  auto* p = dynamic_cast<CLWPAP_3DCalibDevSel*>(param);
  if (p == nullptr) return -1;
  if (p->tSelectMode < kModeCalib || p->tSelectMode > kModeModel || p->idSessionSet < 0 ||
      p->idResourceSet < 0) {
    p->error = lw::kErrBadRequest;
    return -1;
  }
  if (BindSession(p->idSessionSet, &p->error) != 1 ||
      BindDataSet(p->idResourceSet, true, &pSecondSet, &p->error) != 1 ||
      BindGui(p->idGuiSet, &p->error) != 1) {
    return -1;
  }
  tMode = p->tSelectMode;
  BeginCycles();
  return 1;
}

int CLWPA_3DCalibDevSel::OnCycle(int* error) {
  // Once a dialog or message is open the step is no longer 0, and further cycles leave it alone
  // instead of beginning again.
  if (LoadStep() != 0) return 1;
  return Begin(error);
}

// Loads the records that the mode edits. ApplyMemberChange later writes whole records back, so
// they have to be read before the dialog can deliver a change.
int CLWPA_3DCalibDevSel::ReadSession(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, false, this, timeout) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  if (tMode == kModeCalib) {
    pSessionSet->ReadLocked(this, kChannelModeSize, &setup);
  } else {
    pSessionSet->ReadLocked(this, kChannelModelTreatParam, &treatParam);
    if (tMode == kModeModel) pSessionSet->ReadLocked(this, kChannelModelMode, &viewOption);
  }
  return 1;
}

// Refreshes the session's list of content spaces before the model dialog shows it. The channel
// yields the address of the list, which is emptied and refilled in place; that is why a write lock
// is taken although just a pointer is read.
int CLWPA_3DCalibDevSel::FillContentSpaces(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  lw::SLWContentSpaceInfoList* list = nullptr;
  if (pSessionSet->ReadLocked(this, kChannelContentSpaceListAddress, &list) != 1 ||
      list == nullptr) {
    return StepFailure(error, kErrStepListEmpty);
  }
  lw::FreeContentSpaceList(list);
  int listError = 0;
  if (core == nullptr || core->frontend.ListTextureContentSpaces(&list->entries, &listError,
                                                                 timeout) != lw::kStatusDone) {
    return StepFailure(error, core == nullptr ? lw::kErrNotInitialised : listError);
  }
  hold.Unlock(true);
  return 1;
}

int CLWPA_3DCalibDevSel::Begin(int* error) {
  if (ReadSession(error) != 1) return -1;
  if (tMode == kModeCalib) {
    // Preset so that a null core reports kErrNotInitialised. If the call succeeds with a count of
    // zero and an error of 0, kErrEmptyFile is reported instead.
    int markerError = lw::kErrNotInitialised;
    if (core == nullptr ||
        core->frontend.GetMarkerCount(&qMarkers, &markerError, timeout) != lw::kStatusDone ||
        qMarkers == 0) {
      return StepFailure(error, markerError != 0 ? markerError : lw::kErrEmptyFile);
    }
  }
  if (tMode == kModeModel && FillContentSpaces(error) != 1) return -1;
  // Without a GUI link no dialog is opened and the session's values stand as they are.
  if (pGuiLink == nullptr || bInteractionOpen != 0) return 0;
  switch (tMode) {
    case kModeCalib: {
      // The position in this array is the member number that ApplyMemberChange receives: 0 the
      // output list, 1 the mode and size, 2 the device list. Reordering it means changing that
      // method too; the same holds for the other modes.
      const SLWGuiDataEntry members[] = {
          MakeGuiMember(kCtrlList, pSessionSet, kChannelOutputEntries, true),
          MakeGuiMember(kCtrlModeSize, pSessionSet, kChannelModeSize, true),
          MakeGuiMember(kCtrlList, pSessionSet, kChannelDeviceEntries, true)};
      return OpenInteraction(kInteractionCalib, members, 3, 1, true, error);
    }
    case kModeCalibSet: {
      const SLWGuiDataEntry member =
          MakeGuiMember(kCtrlCalibSet, pSessionSet, kChannelModelTreatParam, true);
      return OpenInteraction(kInteractionCalibSet, &member, 1, 2, true, error);
    }
    default: {
      const SLWGuiDataEntry members[] = {
          MakeGuiMember(kCtrlModel, pSessionSet, kChannelModelTreatParam, true),
          MakeGuiMember(kCtrlChoice, pSessionSet, kChannelBlankChoice, false),
          MakeGuiMember(kCtrlContentSpaces, pSessionSet, kChannelContentSpaceListAddress, true)};
      return OpenInteraction(kInteractionModel, members, 3, 3, true, error);
    }
  }
}

// --- the changes while the dialog is open --------------------------------------------------------

int CLWPA_3DCalibDevSel::ApplyDeviceList(const lw::SLWUMA_GUICtrlData& data, CLWDataSet* session,
                                         bool cameras) {
  if (!IsGuiList(data)) return 0;
  const uint32_t count = GuiListCount(data);
  bool changed = false;
  // Both lists share this matching by resource id; the two accessors tell it which words hold the
  // use flag and the id. It writes straight into the session's entries, so the caller must already
  // hold the set for writing.
  auto apply = [&](auto* entries, auto use, auto id) {
    if (entries == nullptr) return false;
    // A list of another length is out of date at the front end: it reads the session's anew.
    if (static_cast<uint32_t>(entries->count) != count) {
      changed = true;
      return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const GuiListItem item = GuiListAt(data, i);
      bool found = false;
      for (int32_t e = 0; e < entries->count; ++e) {
        if (id((*entries)[e]) != item.resId) continue;
        found = true;
        if (use((*entries)[e]) != item.use) {
          use((*entries)[e]) = item.use;
          changed = true;
        }
      }
      // An id the session does not know also marks the front end's list as out of date, while the
      // entries that did match keep their new flags.
      if (!found) changed = true;
    }
    return true;
  };
  bool listed = false;
  if (cameras) {
    lw::SLWSessionOutputArray* list = nullptr;
    session->ReadLocked(this, kChannelOutputEntriesAddress, &list);
    listed = apply(
        list, [](lw::SLWSessionOutputEntry& e) -> int32_t& { return e.iWords[3]; },
        [](const lw::SLWSessionOutputEntry& e) { return e.iWords[4]; });
  } else {
    lw::SLWSessionDeviceArray* list = nullptr;
    session->ReadLocked(this, kChannelDeviceEntriesAddress, &list);
    listed = apply(
        list, [](lw::SLWSessionDeviceEntry& e) -> int32_t& { return e.iWord1; },
        [](const lw::SLWSessionDeviceEntry& e) { return e.device.resID; });
  }
  // Returns 1 just when the received list already equals the session's. With session flags 1, 0
  // and received flags 1, 1 the second entry is updated and the result is 0.
  return listed && !changed ? 1 : 0;
}

// Starts from the current parameters and stores the converted selection even when it is judged not
// valid; the returned flag carries that verdict. A failed conversion stores nothing.
int CLWPA_3DCalibDevSel::ApplyModel(const lw::SLWUMA_GUICtrlData& data, CLWDataSet* session) {
  lw::SLWModelFileSel selection = lw::ModelFileSelOf(treatParam);
  int32_t valid = 0;
  if (lw::CtrlDataToModelFileSel(&data, &valid, &selection) != 1) return 0;
  lw::TakeModelFileSel(&treatParam, selection, data.type);
  session->WriteLocked(this, kChannelModelTreatParam, &treatParam);
  return valid;
}

int CLWPA_3DCalibDevSel::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                           CLWDataSet* session) {
  // While a message is open, changes are acknowledged without touching the session.
  if (LoadStep() == kStepMessage) return 1;
  if (tMode == kModeCalib) {
    if (member == 1) {
      int32_t valid = 0;
      if (data.type != kCtrlModeSize ||
          lw::CtrlDataToModeSize(&setup, &data, &valid, static_cast<uint32_t>(qMarkers)) != 1) {
        return 0;
      }
      session->WriteLocked(this, kChannelModeSize, &setup);
      return valid;
    }
    return member == 0 || member == 2 ? ApplyDeviceList(data, session, member == 0) : 1;
  }
  if (member == 0) {
    const int32_t expected = tMode == kModeCalibSet ? kCtrlCalibSet : kCtrlModel;
    return data.type == expected ? ApplyModel(data, session) : 0;
  }
  if (tMode == kModeModel && member == 1) {
    int32_t valid = 0;
    int32_t choice = 0;
    // A choice out of range is neither kept nor told to the session.
    if (lw::CtrlDataToChoice(&valid, &data, &choice) != 1) return 1;
    viewOption = choice;
    session->WriteLocked(this, kChannelModelMode, &viewOption);
    // Sent after the session has been written, so that a parent reading the channel on this
    // message finds the new choice.
    if (parent != nullptr) PostMessage(parent, AM_VIEW_OPTION_CHANGED, 0, nullptr, timeout);
    return 1;
  }
  return 1;
}

// --- the answer ----------------------------------------------------------------------------------

int CLWPA_3DCalibDevSel::OnAnswer(int32_t notify, int* error) {
  if (LoadStep() == kStepMessage) {
    if (notify == LW_NOTIFY_NEXT) return 0;  // the incomplete choice is accepted
    if (notify == LW_NOTIFY_BACK) {
      // The dialog is opened again from the session, which already holds the edits, so the user
      // continues from the last choice.
      ResetStep();
      return Begin(error);
    }
    return -1;
  }
  if (notify == LW_NOTIFY_NEXT) return Check(error);
  // Only the model mode tells going back apart from aborting; in the other modes back ends the
  // step as aborted.
  return StepFailure(
      error, tMode == kModeModel && notify == LW_NOTIFY_BACK ? kErrStepBack : kErrStepAborted);
}

int CLWPA_3DCalibDevSel::CheckDevices(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, false, this, timeout) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  lw::SLWSessionOutputArray* cameras = nullptr;
  lw::SLWSessionDeviceArray* displays = nullptr;
  pSessionSet->ReadLocked(this, kChannelOutputEntriesAddress, &cameras);
  pSessionSet->ReadLocked(this, kChannelDeviceEntriesAddress, &displays);
  if (cameras == nullptr || displays == nullptr) return StepFailure(error, kErrStepListEmpty);
  int32_t camerasUsed = 0;
  int32_t displaysUsed = 0;
  for (int32_t i = 0; i < cameras->count; ++i) camerasUsed += (*cameras)[i].iWords[3] != 0;
  for (int32_t i = 0; i < displays->count; ++i) displaysUsed += (*displays)[i].iWord1 != 0;
  // Released before ShowMessage, which takes its own write lock on the same set.
  hold.Unlock(false);
  // At least one camera is always needed, a display just in mode 0. Two cameras and no display
  // pass in mode 1 but bring up kMessageNoDisplay in mode 0.
  if (camerasUsed > 0 && (setup.mode != 0 || displaysUsed > 0)) return 0;
  return ShowMessage(camerasUsed == 0 ? kMessageNoCamera : kMessageNoDisplay, error);
}

// Returns 0 for an acceptable path, otherwise the code of the message to show. An empty path is
// accepted, and the extension is compared without regard to case.
int32_t CLWPA_3DCalibDevSel::CheckCalibSetPath() const {
  const char* path = treatParam.firstPath;
  const size_t length = strnlen(path, sizeof(treatParam.firstPath));
  if (length == 0) return 0;
  // The length test comes first, because with fewer than four characters the pointer would lie
  // before the start of the path.
  if (length < 4 || strcasecmp(path + length - 4, ".lws") != 0) return kMessageBadExtension;
  return IsUsableSetFolder(path) ? 0 : kMessageNoFolder;
}

int CLWPA_3DCalibDevSel::Check(int* error) {
  if (tMode == kModeCalib) return CheckDevices(error);
  if (tMode == kModeCalibSet) {
    const int32_t message = CheckCalibSetPath();
    return message == 0 ? 0 : ShowMessage(message, error);
  }
  return 0;
}

// Puts the code into the session's command channel, then opens an interaction bound to that
// channel. The write must be finished and the lock released first, as the message takes its
// content from there.
int CLWPA_3DCalibDevSel::ShowMessage(int32_t code, int* error) {
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    const SLWCommandPair message{code, kMessageKind};
    pSessionSet->WriteLocked(this, kChannelCommandCode, &message);
    hold.Unlock(true);
  }
  const SLWGuiDataEntry member = MakeGuiMember(kCtrlWord, pSessionSet, kChannelCommandCode, true);
  const int32_t type = tMode == kModeCalibSet ? kInteractionCalibSetMessage : kInteractionMessage;
  return OpenInteraction(type, &member, 1, kStepMessage, true, error);
}

}  // namespace LWRunTimeEnvironement
