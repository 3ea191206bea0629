/*
 * Runs the manual multi-projector step for displays driven by remote cores: it opens the wizard's
 * interaction, applies what the wizard changes to the session's records, and tells the cores what
 * to show. The free functions build messages without sending them; Send queues them on the network
 * link. OnCreate binds the data sets, the first OnCycle activates the step, ApplyMemberChange
 * handles the wizard's input, and OnStepDeactivate returns the displays to normal. bPresetMode
 * selects the preset or the adjustment variant throughout, and bActivated records that the cores
 * were addressed and must be released again.
 */
#include "core/steps/manual/net_manual_mp_step.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/records/gui_converters.h"
#include "core/steps/manual/manual_mp_commands.h"

namespace LWRunTimeEnvironement {
namespace {

// Kinds and sub-kinds of the records.
constexpr int32_t kKindView = 1;
constexpr int32_t kViewNormal = 0;
constexpr int32_t kViewNumber = 3;
constexpr int32_t kViewTestPattern = 4;
constexpr int32_t kViewImage = 5;
constexpr int32_t kKindDisplayGrid = 2;
constexpr int32_t kKindCommonGrid = 3;
constexpr int32_t kKindAdjustment = 4;
constexpr int32_t kAdjustmentOn = 3;
constexpr int32_t kAdjustmentOff = 0;
constexpr int32_t kPictureWord = 19;

constexpr int32_t kCtrlPreset = 27;
constexpr int32_t kCtrlState = 25;
constexpr int32_t kCtrlPicture = 5;
// Bytes in the order they are stored, copied unchanged into a BGR24 picture, so the first one is
// blue.
constexpr uint8_t kWizardBackground[3] = {32, 128, 164};
constexpr int kErrNotValid = 13;
constexpr int kErrNotWritten = 74;
constexpr int kErrPicture = 40;

// The name fields have a fixed size and may be filled to the last byte, so the search for the
// terminator stops at the field's end.
std::string NameOf(const char* text, size_t size) {
  return std::string(text, strnlen(text, size));
}

// Copies raw memory, so the layout of the structs passed in is also the layout of the message.
void Append(std::vector<uint8_t>* out, const void* bytes, size_t size) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  out->insert(out->end(), from, from + size);
}

// Walks the linked list from its head and returns null when i lies past its end. Callers use the
// same i for devices and names, so the list must keep their order.
const lw::SLWWarpGrid* ContentGrid(const lw::SLWManualMPState& state, size_t i) {
  const lw::SLWWarpGrid* grid = state.contentGrids.head;
  for (size_t k = 0; grid != nullptr && k < i; ++k) grid = grid->next;
  return grid;
}

std::vector<uint8_t> GridBytes(const lw::SLWWarpGrid* grid) {
  std::vector<uint8_t> bytes(lw::WarpGridTransferSize(grid));
  uint8_t* cursor = bytes.data();
  // The empty test comes first, so no buffer without storage is written to. A grid that cannot be
  // written gives an empty attachment.
  if (bytes.empty() || lw::WarpGridToMemory(&cursor, bytes.data() + bytes.size(), grid) != 1) {
    bytes.clear();
  }
  return bytes;
}

// One message per core, its records made per display by make.
template <typename Make>
std::vector<SLWRemoteCoreMessage> PerDisplay(const std::vector<SLWCoreTarget>& targets,
                                             Make make) {
  std::vector<SLWRemoteCoreMessage> messages;
  for (const SLWCoreDisplayGroup& group : GroupDisplaysByCore(targets)) {
    std::vector<SLWCoreRecord> records;
    // The index handed to make is the display's place in targets, not in its group, so make can
    // use it on the preset's entries or the state's devices.
    for (size_t display : group.displays) make(group.core, display, &records);
    messages.push_back(BuildCorrectionMessage(group.core, std::move(records)));
  }
  return messages;
}

// One message per core with one record for the whole core.
std::vector<SLWRemoteCoreMessage> PerCore(const std::vector<SLWCoreTarget>& targets,
                                          const SLWCoreRecord& record) {
  std::vector<SLWRemoteCoreMessage> messages;
  for (const SLWCoreDisplayGroup& group : GroupDisplaysByCore(targets)) {
    // Each core gets its own copy of the record, attachment included. Callers build the shared
    // record with an empty core, and the code and name words are filled in here.
    SLWCoreRecord own = record;
    own.state.tCode = group.core.wordA;
    own.state.iDisplay = group.core.wordB;
    std::snprintf(own.state.szName, sizeof own.state.szName, "%s", group.core.name.c_str());
    messages.push_back(BuildCorrectionMessage(group.core, {own}));
  }
  return messages;
}

}  // namespace

// --- messages ------------------------------------------------------------------------------------

std::vector<SLWCoreDisplayGroup> GroupDisplaysByCore(const std::vector<SLWCoreTarget>& perDisplay) {
  // Groups appear in the order in which their cores first occur: the names A, B, A give A with
  // displays 0 and 2, then B with display 1.
  std::vector<SLWCoreDisplayGroup> groups;
  std::vector<bool> sent(perDisplay.size(), false);
  for (size_t first = 0; first < perDisplay.size(); ++first) {
    // Displays without a core name end up in no group, so nothing is sent for them.
    if (sent[first] || perDisplay[first].name.empty()) continue;
    // The core's words come from the first display that names it. The display list starts empty
    // because the loop below begins at that same display and adds it.
    SLWCoreDisplayGroup group{perDisplay[first], {}};
    for (size_t i = first; i < perDisplay.size(); ++i) {
      if (sent[i] || perDisplay[i].name != group.core.name) continue;
      group.displays.push_back(i);
      sent[i] = true;
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

SLWRemoteCoreMessage BuildCorrectionMessage(const SLWCoreTarget& core,
                                            std::vector<SLWCoreRecord> records) {
  // The payload is the header, then all the records, then all the attachments in the order of
  // their records. The header's last word is the number of records.
  SLWRemoteCoreMessage message{core.name, {}};
  const SLWNetCorrectionHeader header{core.wordA, core.wordB, 0,
                                      static_cast<int32_t>(records.size())};
  Append(&message.payload, &header, sizeof header);
  for (SLWCoreRecord& record : records) {
    // The length must be in the record before its bytes are appended, because Append takes a copy.
    // It is what tells where one attachment ends and the next begins.
    record.state.iWord424 = static_cast<int32_t>(record.attached.size());
    Append(&message.payload, &record.state, sizeof record.state);
  }
  // A second pass, so that the records lie together with no attachment between them.
  for (const SLWCoreRecord& record : records) {
    Append(&message.payload, record.attached.data(), record.attached.size());
  }
  return message;
}

// Fills the words the record kinds share and leaves the further values to the caller. PerCore
// replaces the core's words and name later, which is why some callers pass an empty core.
lw::SLWNetCorrectionState CoreRecord(const SLWCoreTarget& core, int32_t targetId, int32_t kind,
                                     int32_t subKind) {
  lw::SLWNetCorrectionState record;
  record.tCode = core.wordA;
  record.iDisplay = core.wordB;
  std::snprintf(record.szName, sizeof record.szName, "%s", core.name.c_str());
  record.iValue1 = 0;
  record.iValue2 = targetId;
  record.tCommand = kind;
  record.iCommandParam = subKind;
  return record;
}

std::vector<SLWCoreTarget> PresetTargets(const lw::SLWManualMPPreset& preset) {
  std::vector<SLWCoreTarget> targets;
  // Entries without a name are kept, so that an index into the targets is also an index into
  // preset.entries.
  for (int32_t i = 0; i < preset.entries.count; ++i) {
    const lw::SLWManualMPEntry& entry = preset.entries[i];
    targets.push_back({NameOf(entry.szName, sizeof entry.szName), entry.processKind,
                       entry.iIndex2});
  }
  return targets;
}

std::vector<SLWCoreTarget> StateTargets(const lw::SLWManualMPState& state) {
  std::vector<SLWCoreTarget> targets;
  // Names and devices are parallel arrays. If their counts differ no name can be matched to a
  // device, so the list stays empty and no message is built from it.
  if (state.devices.count != state.names.count) return targets;
  for (int32_t i = 0; i < state.names.count; ++i) {
    const lw::SLWEntityName& entry = state.names[i];
    targets.push_back({NameOf(entry.szName, sizeof entry.szName), entry.processKind, entry.id});
  }
  return targets;
}

std::vector<SLWRemoteCoreMessage> ShowNumberMessages(const lw::SLWManualMPPreset& preset) {
  return PerDisplay(PresetTargets(preset), [&](const SLWCoreTarget& core, size_t i,
                                               std::vector<SLWCoreRecord>* records) {
    const lw::SLWManualMPEntry& entry = preset.entries[static_cast<int32_t>(i)];
    SLWCoreRecord record{CoreRecord(core, entry.device.resID, kKindView, kViewNumber), {}};
    // Numbers start at 1 and follow the preset's order across all cores: if the second core's only
    // display is entry 2, it shows 3.
    record.state.iValue3 = static_cast<int32_t>(i) + 1;
    records->push_back(std::move(record));
  });
}

std::vector<SLWRemoteCoreMessage> NormalDisplayMessages(const lw::SLWManualMPPreset& preset) {
  // One record per core is enough here; target -1 stands in place of a single display's resID.
  return PerCore(PresetTargets(preset),
                 SLWCoreRecord{CoreRecord({}, -1, kKindView, kViewNormal), {}});
}

std::vector<SLWRemoteCoreMessage> AdjustmentOnMessages(const lw::SLWManualMPState& state) {
  return PerDisplay(StateTargets(state), [&](const SLWCoreTarget& core, size_t i,
                                             std::vector<SLWCoreRecord>* records) {
    // Indexing devices by i is in range because StateTargets returns targets only when both counts
    // agree.
    SLWCoreRecord record{
        CoreRecord(core, state.devices[static_cast<int32_t>(i)].resID, kKindAdjustment, 0), {}};
    record.state.iValue3 = kAdjustmentOn;
    records->push_back(std::move(record));
  });
}

std::vector<SLWRemoteCoreMessage> TestPatternMessages(const lw::SLWManualMPState& state,
                                                      int32_t width, int32_t height) {
  return PerDisplay(StateTargets(state), [&](const SLWCoreTarget& core, size_t i,
                                             std::vector<SLWCoreRecord>* records) {
    SLWCoreRecord record{CoreRecord(core, state.devices[static_cast<int32_t>(i)].resID, kKindView,
                                    kViewTestPattern),
                         {}};
    record.state.iValue4 = kPictureWord;
    record.state.iValue5 = 0;
    // Carries the size given by the caller, which ActivateAdjust takes from the task resolution.
    record.state.iWord416 = width;
    record.state.iWord420 = height;
    records->push_back(std::move(record));
  });
}

std::vector<SLWRemoteCoreMessage> AdjustmentOffMessages(const lw::SLWManualMPState& state) {
  return PerDisplay(StateTargets(state), [&](const SLWCoreTarget& core, size_t i,
                                             std::vector<SLWCoreRecord>* records) {
    const int32_t resId = state.devices[static_cast<int32_t>(i)].resID;
    // Two records per display, the normal view first and then the adjustment switched off. A core
    // with two displays gets four records in one message.
    records->push_back({CoreRecord(core, resId, kKindView, kViewNormal), {}});
    SLWCoreRecord off{CoreRecord(core, resId, kKindAdjustment, 0), {}};
    off.state.iValue3 = kAdjustmentOff;
    records->push_back(std::move(off));
  });
}

std::vector<SLWRemoteCoreMessage> DisplayGridMessages(const lw::SLWManualMPState& state,
                                                      size_t i) {
  const std::vector<SLWCoreTarget> targets = StateTargets(state);
  const lw::SLWWarpGrid* grid = ContentGrid(state, i);
  // The index is tested before it is used on targets and devices. A negative display number cast
  // to size_t becomes huge, so it ends here with no message.
  if (i >= targets.size() || targets[i].name.empty() || grid == nullptr) return {};
  SLWCoreRecord record{
      CoreRecord(targets[i], state.devices[static_cast<int32_t>(i)].resID, kKindDisplayGrid, 0),
      GridBytes(grid)};
  record.state.iValue5 = 0;
  // Only the core that drives this display is addressed, so no grouping is needed.
  return {BuildCorrectionMessage(targets[i], {std::move(record)})};
}

std::vector<SLWRemoteCoreMessage> CommonGridMessages(const lw::SLWManualMPState& state) {
  // The common grid belongs to the state as a whole, so it is written out once and the same bytes
  // go to each core.
  return PerCore(StateTargets(state),
                 SLWCoreRecord{CoreRecord({}, -1, kKindCommonGrid, 0), GridBytes(&state.grid)});
}

std::vector<SLWRemoteCoreMessage> ImageMessages(const lw::SLWManualMPState& state,
                                                const char* path, const lw::SLWImage& image) {
  SLWCoreRecord record{CoreRecord({}, -1, kKindView, kViewImage), {}};
  record.state.iValue4 = kPictureWord;
  // The path is cut to the size of block if it is longer, and a null path is sent as an empty one.
  std::snprintf(reinterpret_cast<char*>(record.state.block), sizeof record.state.block, "%s",
                path != nullptr ? path : "");
  Append(&record.attached, &image.desc, sizeof image.desc);
  // The attachment is the descriptor followed by the bytes of plane 0. An image without planes is
  // sent as its descriptor alone.
  if (image.planes.count > 0 && image.planes[0] != nullptr) {
    Append(&record.attached, image.planes[0]->data, image.planes[0]->size);
  }
  return PerCore(StateTargets(state), record);
}

// --- the step ------------------------------------------------------------------------------------

CLWPA_NetManualMPAdjust::CLWPA_NetManualMPAdjust() : CLWStepAgent(kAgentType) {
  answerForm = AnswerForm::kMessage;
}

CLWPA_NetManualMPAdjust::~CLWPA_NetManualMPAdjust() = default;

CLWAgent* CLWPA_NetManualMPAdjust::Make() {
  // Gives null instead of throwing when memory runs out.
  return new (std::nothrow) CLWPA_NetManualMPAdjust;
}

void CLWPA_NetManualMPAdjust::ReleaseRun() {
  // With bActivated cleared, the next OnCycle activates the step again and OnStepDeactivate has
  // nothing to undo.
  taskWidth = taskHeight = 0;
  bActivated = 0;
}

int CLWPA_NetManualMPAdjust::OnCreate(CLWParam* param) {
  auto* p = dynamic_cast<CLWPAP_NetManualMPAdjust*>(param);
  if (p == nullptr || p->CheckFields() != 1) return -1;
  bPresetMode = p->bContinue != 0 ? 1 : 0;
  // The session is required. A negative id never reaches BindSession, so the error is filled in
  // below; an error that BindSession reported itself is kept.
  if (p->idSessionSet < 0 || BindSession(p->idSessionSet, &p->error) != 1) {
    if (p->error == 0) p->error = lw::kErrBadRequest;
    return -1;
  }
  // The network set is optional. Without it there is no link, Send returns at once, and the step
  // still runs with the wizard alone.
  if (p->idRemoteSet >= 0) {
    if (BindDataSet(p->idRemoteSet, true, &pNetworkSet, &p->error) != 1 ||
        LinkDataSet(pNetworkSet, 0, kLinkPlain, &pNetworkLink, &p->error) != 1) {
      return -1;
    }
  }
  if (BindGui(p->idGuiSet, &p->error) != 1) return -1;
  // BindGui can succeed without giving a link, but this step works through its interactions and
  // cannot do without one.
  if (pGuiLink == nullptr) {
    p->error = lw::kErrBadRequest;
    return -1;
  }
  BeginCycles();
  return 1;
}

int CLWPA_NetManualMPAdjust::OnLinkedAgentEnded(CLWAgent*) {
  return 1;
}

void CLWPA_NetManualMPAdjust::Send(const std::vector<SLWRemoteCoreMessage>& messages) {
  if (pNetworkLink == nullptr) return;
  for (const SLWRemoteCoreMessage& message : messages) {
    // The name needs room for its terminator, so one as long as the field is already too long.
    // Such a message is skipped and the others still go out.
    if (message.core.empty() || message.core.size() >= sizeof(lw::SLWNetCtrlRequest::remoteCore)) {
      continue;
    }
    auto* request = new (std::nothrow) lw::SLWNetCtrlRequest;
    // Out of memory ends the whole batch, and the messages already queued stay queued.
    if (request == nullptr) return;
    request->command = kNetRequestCorrectionState;
    request->bWantsResult = 1;
    // Results go to the parent agent when there is one, and otherwise to this step.
    CLWAgent* owner = parent;
    request->pRequester = owner != nullptr ? owner : this;
    // The extra byte is the terminator, for which the length check above made room.
    std::memcpy(request->remoteCore, message.core.c_str(), message.core.size() + 1);
    // A message that cannot be written is dropped: the wizard's state still changes.
    QueueNetRequest(this, pNetworkLink, request, message.payload.data(), message.payload.size());
  }
}

int CLWPA_NetManualMPAdjust::OnCycle(int* error) {
  // Nothing happens while the step is still loading or the wizard's interaction is open, so there
  // is one interaction at a time.
  if (LoadStep() != 0 || bInteractionOpen != 0) return 1;
  if (bActivated == 0) {
    // Runs until it succeeds once. Later cycles skip it and only open the interaction again, so
    // the cores are not sent the start messages twice.
    if ((bPresetMode != 0 ? ActivatePreset(error) : ActivateAdjust(error)) != 1) return -1;
    bActivated = 1;
  }
  if (bPresetMode != 0) {
    const SLWGuiDataEntry member =
        MakeGuiMember(kCtrlPreset, pSessionSet, kChannelManualMPPresetAddress, true);
    return OpenInteraction(kInteractionPreset, &member, 1, 1, true, error) == 1 ? 1 : -1;
  }
  // The order matters: ApplyMemberChange accepts changes of member 0 only, so the command has to
  // stay first.
  const SLWGuiDataEntry members[] = {
      MakeGuiMember(kCtrlManualMPCommand, pSessionSet, kChannelSelectionWords, true),
      MakeGuiMember(kCtrlState, pSessionSet, kChannelManualMPStateAddress, true),
      MakeGuiMember(kCtrlPicture, pSessionSet, kChannelImageDescriptor, false)};
  return OpenInteraction(kInteractionAdjust, members, 3, 1, true, error) == 1 ? 1 : -1;
}

int CLWPA_NetManualMPAdjust::ActivatePreset(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, false, this, timeout) != 1) {
    return StepFailure(error, kErrStepNotifyUnread);
  }
  lw::SLWManualMPPreset* preset = nullptr;
  // The pointer leads to the session's own preset, so it is used only while hold keeps the set
  // locked, and that includes building the messages.
  if (pSessionSet->ReadLocked(this, kChannelManualMPPresetAddress, &preset) != 1 ||
      preset == nullptr || preset->bValid == 0) {
    return StepFailure(error, kErrNotValid);
  }
  Send(ShowNumberMessages(*preset));
  return 1;
}

int CLWPA_NetManualMPAdjust::ActivateAdjust(int* error) {
  SLWDataSetHold hold;
  // Locked with true because channels are written below; the paths that only read pass false.
  if (hold.Lock(pSessionSet, true, this, timeout) != 1) {
    return StepFailure(error, kErrStepNotifyUnread);
  }
  lw::SLWManualMPState* state = nullptr;
  if (pSessionSet->ReadLocked(this, kChannelManualMPStateAddress, &state) != 1 ||
      state == nullptr || state->bValid == 0) {
    return StepFailure(error, kErrNotValid);
  }
  // Replaces the command words before OnCycle opens the interaction, so the wizard does not start
  // with those of an earlier run.
  const int32_t emptyCommand[5] = {0, -1, 0, 0, 0};
  if (pSessionSet->WriteLocked(this, kChannelSelectionWords, emptyCommand) != 1) {
    return StepFailure(error, kErrNotWritten);
  }
  // The wizard's picture: the canvas in the wizard's background colour.
  lw::SLWImageDesc desc;
  lw::SLWImage picture;
  // A canvas of 0 x 0 still gives a picture of 1 x 1, because the wizard needs an image to show.
  if (lw::SLWImageDesc::Set(&desc, "wizard", std::max(state->canvasW, 1),
                            std::max(state->canvasH, 1), lw::LW_PF_BGR24, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(&picture, &desc, 1) != 1) {
    return StepFailure(error, kErrPicture);
  }
  uint8_t* data = picture.planes[0]->data;
  for (int32_t y = 0; y < desc.Height; ++y) {
    for (int32_t x = 0; x < desc.Width; ++x) {
      std::memcpy(data + static_cast<size_t>(y) * desc.BytPerLn + x * 3, kWizardBackground, 3);
    }
  }
  picture.planes[0]->state = 1;
  lw::SLWImageDesc shown = desc;
  shown.tDesired = 1;
  if (pSessionSet->WriteLocked(this, kChannelImageDescriptor, &shown) != 1 ||
      pSessionSet->WriteLocked(this, kChannelImagePlane, picture.planes[0]) != 1) {
    return StepFailure(error, kErrPicture);
  }
  // Cleared first, so that without a core the test pattern messages carry 0 x 0 and not the size
  // of an earlier run.
  taskWidth = taskHeight = 0;
  if (core != nullptr) core->processInterface.GetTaskResolution(&taskWidth, &taskHeight, timeout);
  // The cores are addressed only after everything that can fail has succeeded, so a failed
  // activation leaves the displays as they were. Adjustment is switched on before the patterns are
  // sent.
  Send(AdjustmentOnMessages(*state));
  Send(TestPatternMessages(*state, taskWidth, taskHeight));
  return 1;
}

int CLWPA_NetManualMPAdjust::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                               CLWDataSet* session) {
  // Only the first member carries input from the wizard; changes to the others are accepted
  // without effect.
  if (member != 0) return 1;
  if (bPresetMode != 0) {
    if (data.type != kCtrlPreset) return 1;
    lw::SLWManualMPPreset* preset = nullptr;
    if (session->ReadLocked(this, kChannelManualMPPresetAddress, &preset) != 1 ||
        preset == nullptr) {
      return 0;
    }
    // The wizard already shows the preset it changed.
    return lw::CtrlDataToManualMPPreset(preset, &data) == 1 ? 1 : 0;
  }
  return data.type == kCtrlManualMPCommand ? RunCommand(data, session) : 1;
}

// A command of the wizard run on the state and what it changed sent to the cores. 1 when the
// state's readers need not hear of it.
int CLWPA_NetManualMPAdjust::RunCommand(const lw::SLWUMA_GUICtrlData& data, CLWDataSet* session) {
  lw::SLWManualMPState* state = nullptr;
  if (session->ReadLocked(this, kChannelManualMPStateAddress, &state) != 1 || state == nullptr ||
      state->bValid == 0) {
    return 0;
  }
  // Starts at zero, so a missing or short buffer leaves a zero command and not stray memory. The
  // bytes are copied because the buffer need not be aligned for the struct.
  SLWManualMPCommand command{};
  if (data.initBuffer != nullptr && data.initSize >= sizeof command) {
    std::memcpy(&command, data.initBuffer, sizeof command);
  }
  const bool rectangles = state->bRectMode != 0;
  // No blending across cores; in rectangle mode only the content grids may be replaced.
  if (command.command == kCommandBlend) return 1;
  if (rectangles && command.command != kCommandContentGrid) return 1;
  SLWManualMPCommandEffect effect;
  // The state is changed before any message is built, so the cores receive the new grids and not
  // the old ones.
  if (ApplyManualMPCommand(state, data, &effect) != 1) return 0;
  switch (command.command) {
    case kCommandContentGrid:
    case kCommandGridOperation:
      // In rectangle mode the new content grid is kept in the state and not sent.
      if (!rectangles) Send(DisplayGridMessages(*state, static_cast<size_t>(command.display)));
      break;
    case kCommandCommonGrid:
      Send(CommonGridMessages(*state));
      break;
    case kCommandAllGrids:
      // The common grid goes out only if it changed, while the grids of all displays are sent in
      // either case. Displays without a core name or a grid yield no message.
      if (effect.bCommonChanged != 0) Send(CommonGridMessages(*state));
      for (int32_t i = 0; i < state->devices.count; ++i) {
        Send(DisplayGridMessages(*state, static_cast<size_t>(i)));
      }
      break;
    case kCommandBackground: {
      if (data.workBuffer == nullptr ||
          data.workSize < static_cast<uint64_t>(command.width) * static_cast<uint64_t>(command.height)) {
        return 1;
      }
      // The search for the terminator is bounded by workSize, since the buffer need not contain
      // one.
      const std::string path(reinterpret_cast<const char*>(data.workBuffer),
                             strnlen(reinterpret_cast<const char*>(data.workBuffer), data.workSize));
      lw::SLWImage image;
      // The file is read here and its pixels travel with the path. If it cannot be loaded nothing
      // is sent, and the command still counts as handled.
      if (lw::LoadImageFile(path.c_str(), &image) == 1) Send(ImageMessages(*state, path.c_str(), image));
      return 1;
    }
    default:
      return 1;
  }
  // A grid operation returns 2 even when the effect says nothing changed; the other commands that
  // get here return 1 in that case. The background command has returned 1 already.
  return effect.bUnchanged != 0 && command.command != kCommandGridOperation ? 1 : 2;
}

int CLWPA_NetManualMPAdjust::OnStepDeactivate(int*) {
  // Without a successful activation the cores were told nothing, so there is nothing to take back.
  if (bActivated == 0 || pSessionSet == nullptr) return 1;
  SLWDataSetHold hold;
  // Failing to lock does not fail the deactivation. bActivated stays set, so a later call tries
  // again.
  if (hold.Lock(pSessionSet, false, this, timeout) != 1) return 1;
  if (bPresetMode != 0) {
    lw::SLWManualMPPreset* preset = nullptr;
    if (pSessionSet->ReadLocked(this, kChannelManualMPPresetAddress, &preset) == 1 &&
        preset != nullptr) {
      // Undoes the numbers that ActivatePreset put on the displays.
      Send(NormalDisplayMessages(*preset));
    }
  } else {
    lw::SLWManualMPState* state = nullptr;
    if (pSessionSet->ReadLocked(this, kChannelManualMPStateAddress, &state) == 1 &&
        state != nullptr) {
      // Sent while the lock is held, since the messages are built from the session's own state.
      Send(AdjustmentOffMessages(*state));
    }
  }
  bActivated = 0;
  return 1;
}

int RegisterNetManualMPClass() {
  SLWAgentClass registered{};
  // May be called more than once: if the name is already registered with this constructor, it
  // returns 1 without registering again. Under another constructor, the result of
  // RegisterAgentConstructor decides.
  if (FindAgentClass("CLWPA_NetManualMPAdjust", &registered) &&
      registered.construct == &CLWPA_NetManualMPAdjust::Make) {
    return 1;
  }
  return RegisterAgentConstructor("CLWPA_NetManualMPAdjust", &CLWPA_NetManualMPAdjust::Make,
                                  nullptr, nullptr) == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
