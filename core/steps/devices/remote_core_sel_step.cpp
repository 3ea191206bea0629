/*
 * Runs the dialogs of a calibration spread over several cores, one of six roles per run. The first
 * cycle copies the session records the role needs, or prepares the mask preview of role 6, and
 * opens the role's interaction. While it is open, ApplyMemberChange turns edits into messages for
 * other cores or, in role 5, into device records. On next, TakeNext reads the final members and
 * WriteResults stores them or finishes the role's work. The message builders never touch the
 * network; SendToCore queues what they return.
 */
#include "core/steps/devices/remote_core_sel_step.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/formats/displacement_file.h"
#include "core/formats/extern_param_xml.h"
#include "core/formats/projector_pose_file.h"

namespace LWRunTimeEnvironement {
namespace {

// Control types of the members.
constexpr int32_t kCtrlMemberList = 6;
constexpr int32_t kCtrlCoreRequest = 28;
constexpr int32_t kCtrlSelection = 32;
constexpr int32_t kCtrlDisplaySelection = 33;
constexpr int32_t kCtrlRemoteDisplays = 34;
constexpr int32_t kCtrlCorrections = 18;
constexpr int32_t kCtrlExternParams = 59;
// The wizard member of role 4, which has no content in the data set.
constexpr LWDataSetChannel kChannelDisplaySelectionMember = 197;
// Indexed by the role itself; slot 0 is a filler, as OnCreate refuses roles outside 1 to 6.
constexpr int32_t kInteractionOfRole[7] = {0, 29, 30, 31, 32, 36, 37};

// Layout of one display entry: 100 bytes, with a word at 8, the display index at 12 and the core
// name in bytes 16 to 87.
constexpr uint32_t kDisplayEntrySize = 100;
constexpr uint32_t kDisplayEntryWordA = 8;
constexpr uint32_t kDisplayEntryIndex = 12;
constexpr uint32_t kDisplayEntryName = 16;
constexpr uint32_t kCoreNameSize = 72;
constexpr int32_t kRequestCompound = 10;
constexpr int32_t kRequestRelease = 15;
constexpr uint32_t kCompoundRequestSize = 272;
constexpr int32_t kCorrectionKindEntry = 7;
constexpr int32_t kSelectionWordDefault = 3;
constexpr int32_t kDeviceDisplay = 0;

// Copies the bytes because the offset need not be aligned. There is no length check here: the
// caller makes sure that offset + 4 lies within the buffer.
int32_t WordAt(const uint8_t* bytes, uint32_t offset) {
  int32_t word = 0;
  std::memcpy(&word, bytes + offset, sizeof word);
  return word;
}

// A word beyond the block reads as 0, so callers cannot tell it from a stored 0. Index 2, for
// example, needs at least 12 bytes.
int32_t InitWord(const lw::SLWUMA_GUICtrlData& block, uint32_t index) {
  if (block.initBuffer == nullptr || block.initSize < (index + 1) * 4) return 0;
  return WordAt(block.initBuffer, index * 4);
}

// The core name of a 72-character field; empty for a name that fills the field without its end
// (cut off, it would address another core).
std::string NameAt(const uint8_t* bytes) {
  const char* text = reinterpret_cast<const char*>(bytes);
  const size_t length = strnlen(text, kCoreNameSize);
  // The terminator has to lie within the field, which makes 71 characters the longest name
  // accepted.
  return length < kCoreNameSize ? std::string(text, length) : std::string();
}

void Append(std::vector<uint8_t>* out, const void* bytes, size_t size) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  out->insert(out->end(), from, from + size);
}

// An image counts as present when it has a first plane with data and a size above zero in both
// directions; both ends of the preview use this test before they touch a picture.
bool HasPlane(const lw::SLWImage& image) {
  return image.planes.count > 0 && image.planes[0] != nullptr && image.planes[0]->size > 0 &&
         image.desc.Width > 0 && image.desc.Height > 0;
}

const lw::SLWRemoteCoreDisplays* FindCore(const lw::SLWRemoteCoreDisplaysList& cores,
                                          const std::string& name) {
  // Both names pass through NameAt, so bytes after the terminator play no part in the comparison.
  for (const lw::SLWRemoteCoreDisplays* core = cores.head; core != nullptr; core = core->next) {
    if (NameAt(reinterpret_cast<const uint8_t*>(core->coreName)) == name) return core;
  }
  return nullptr;
}

}  // namespace

// --- messages ------------------------------------------------------------------------------------

std::vector<SLWRemoteCoreMessage> BuildDisplaySelectionMessages(
    const lw::SLWUMA_GUICtrlData& block) {
  // Groups the entries by core name and display index, one message per group. Entries A/0, B/0,
  // A/0 give two messages: A with a count of 2 and 16 + 200 = 216 bytes, then B with a count of 1
  // and 116 bytes. A block of another type or without entries gives none.
  std::vector<SLWRemoteCoreMessage> messages;
  if (block.type != kCtrlDisplaySelection || block.workBuffer == nullptr) return messages;
  const int32_t asked = InitWord(block, 2);
  if (asked <= 0) return messages;
  // The count the block claims is limited by the bytes it has: 5 entries asked with 250 bytes
  // gives 2.
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(asked),
                                            block.workSize / kDisplayEntrySize);
  // The grouping marks entries as taken by clearing their names, so it works on a copy and leaves
  // the front end's block as it is.
  std::vector<uint8_t> entries(block.workBuffer, block.workBuffer + count * kDisplayEntrySize);
  auto at = [&](uint32_t i) { return entries.data() + i * kDisplayEntrySize; };
  for (uint32_t i = 0; i < count; ++i) {
    const std::string name = NameAt(at(i) + kDisplayEntryName);
    const int32_t index = WordAt(at(i), kDisplayEntryIndex);
    // This also passes over the entries an earlier group has taken, since their names are now
    // empty.
    if (name.empty() || index < 0) continue;
    std::vector<uint8_t> collected;
    int32_t together = 0;
    for (uint32_t j = i; j < count; ++j) {
      if (WordAt(at(j), kDisplayEntryIndex) != index || NameAt(at(j) + kDisplayEntryName) != name) {
        continue;
      }
      Append(&collected, at(j), kDisplayEntrySize);
      ++together;
      // Taken: not sent a second time.
      if (j != i) std::memset(at(j) + kDisplayEntryName, 0, kCoreNameSize);
    }
    // The header's first word comes from the group's first entry; those of later entries travel in
    // the entries themselves.
    const int32_t header[4] = {WordAt(at(i), kDisplayEntryWordA), index, together, 0};
    SLWRemoteCoreMessage message{name, {}};
    Append(&message.payload, header, sizeof header);
    Append(&message.payload, collected.data(), collected.size());
    messages.push_back(std::move(message));
  }
  return messages;
}

std::vector<SLWRemoteCoreMessage> BuildPendingCorrectionMessages(
    lw::SLWMaskLayerList* list, const lw::SLWRemoteCoreDisplaysList& cores) {
  // Collects the entries with change bits into one message per core: header, then one record per
  // entry, then the entries' data in the same order. Changed entries of A, B, A give a message for
  // A with two records and one for B. Building a message also clears the change bits, so a second
  // call without new changes returns nothing.
  std::vector<SLWRemoteCoreMessage> messages;
  if (list == nullptr) return messages;
  for (lw::SLWCorrectionEntry* first = list->head; first != nullptr; first = first->next) {
    if (first->changeBits == 0) continue;
    const std::string name = NameAt(reinterpret_cast<const uint8_t*>(first->coreName));
    const lw::SLWRemoteCoreDisplays* core = FindCore(cores, name);
    if (core == nullptr) continue;  // stays pending until its core is known
    // Gathering starts at the current entry, because the outer loop has already dealt with those
    // before it.
    std::vector<lw::SLWCorrectionEntry*> taken;
    for (lw::SLWCorrectionEntry* e = first; e != nullptr; e = e->next) {
      if (e->changeBits != 0 && NameAt(reinterpret_cast<const uint8_t*>(e->coreName)) == name) {
        taken.push_back(e);
      }
    }
    std::vector<uint8_t> records;
    std::vector<uint8_t> attached;
    int32_t built = 0;
    for (lw::SLWCorrectionEntry* e : taken) {
      const uint64_t size = lw::CorrectionEntryMemorySize(e);
      const size_t at = attached.size();
      attached.resize(at + size);
      // The cursor is taken after the resize, which may move the buffer.
      uint8_t* cursor = attached.data() + at;
      if (lw::CorrectionEntryToMemory(&cursor, attached.data() + attached.size(), e) != 1) {
        // Dropping the partly written bytes keeps the attached data in step with the records: an
        // entry without a record leaves nothing behind.
        attached.resize(at);  // stays pending
        continue;
      }
      lw::SLWNetCorrectionState record;
      record.tCode = core->kind;
      record.iDisplay = core->stateWords[0];
      std::memcpy(record.szName, e->coreName, sizeof record.szName);
      record.szName[sizeof record.szName - 1] = '\0';
      record.tCommand = kCorrectionKindEntry;
      record.iValue2 = e->displayId;
      // The entries' data follow one another without separators, so this length is what tells
      // where the next one begins.
      record.iWord424 = static_cast<int32_t>(size);
      Append(&records, &record, sizeof record);
      ++built;
      // The changes become part of the entry's state, except for the value bit, which is not kept.
      // PrepareCorrectionPreview and WriteResults later look at these state bits to find entries
      // with a mask or an image.
      e->stateBits = (e->stateBits | e->changeBits) & ~lw::kLayerChangedValue;
      e->changeBits = 0;
    }
    // When no entry could be converted, the core gets no message and the entries keep their change
    // bits.
    if (built == 0) continue;
    const SLWNetCorrectionHeader header{core->kind, core->stateWords[0], 0, built};
    SLWRemoteCoreMessage message{name, {}};
    Append(&message.payload, &header, sizeof header);
    Append(&message.payload, records.data(), records.size());
    Append(&message.payload, attached.data(), attached.size());
    messages.push_back(std::move(message));
  }
  return messages;
}

bool BuildCoreRequest(const lw::SLWUMA_GUICtrlData& block, SLWRemoteCoreMessage* message,
                      int32_t* code) {
  // The init buffer holds the code in its first 4 bytes and the core name in the next 72, so 76
  // bytes are the least accepted.
  if (block.type != kCtrlCoreRequest || block.initBuffer == nullptr ||
      block.initSize < 4 + kCoreNameSize) {
    return false;
  }
  *code = InitWord(block, 0);
  message->core = NameAt(block.initBuffer + 4);
  message->payload.clear();
  if (message->core.empty()) return false;
  // A release request is complete with its code and core; the payload stays empty.
  if (*code == kRequestRelease) return true;
  // A compound request needs its full 272 bytes, and the first of them must not be zero. Other
  // codes are refused here as well.
  if (*code != kRequestCompound || block.workBuffer == nullptr ||
      block.workSize < kCompoundRequestSize || block.workBuffer[0] == 0) {
    return false;
  }
  // Exactly 272 bytes are sent, even if the work buffer is longer.
  Append(&message->payload, block.workBuffer, kCompoundRequestSize);
  return true;
}

// --- the step ------------------------------------------------------------------------------------

CLWPA_RemoteCoreSel::CLWPA_RemoteCoreSel() : CLWStepAgent(kAgentType) {
  // Answers come as notifications of the GUI link, as the device selection's do: a quick series
  // of the front end's edits is then never folded into one cycle.
  answerForm = AnswerForm::kMessage;
  selection[20] = kSelectionWordDefault;
}

CLWPA_RemoteCoreSel::~CLWPA_RemoteCoreSel() {
  ReleaseRun();
}

CLWAgent* CLWPA_RemoteCoreSel::Make() {
  return new (std::nothrow) CLWPA_RemoteCoreSel;
}

// Puts the members back to what a new run expects. The default in word 20 has to follow the
// memset, which would wipe it.
void CLWPA_RemoteCoreSel::ReleaseRun() {
  bDevicesChanged = 0;
  netParam.Reset();
  memberData.Free();
  std::memset(selection, 0, sizeof selection);
  selection[20] = kSelectionWordDefault;
  qOpened = 0;
}

int CLWPA_RemoteCoreSel::OnCreate(CLWParam* param) {
  auto* p = dynamic_cast<CLWPAP_RemoteCoreSel*>(param);
  if (p == nullptr) return -1;
  // Both data sets are required and the role must be from 1 to 6, since it later indexes the
  // interaction table. A missing GUI is no error at this point.
  if (p->idFirstSet < 0 || p->idSecondSet < 0 || p->tSelectKind < 1 || p->tSelectKind > 6) {
    p->error = lw::kErrBadRequest;
    return -1;
  }
  if (BindSession(p->idFirstSet, &p->error) != 1 ||
      BindDataSet(p->idSecondSet, true, &pResourceSet, &p->error) != 1 ||
      BindGui(p->idGuiSet, &p->error) != 1) {
    return -1;
  }
  // The network data set is optional: if it is not found, the link stays null and creation goes
  // on. A set that is found but cannot be linked is a failure.
  pNetworkSet = nullptr;
  pNetworkLink = nullptr;
  if (core != nullptr && core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &pNetworkSet,
                                                          timeout, nullptr) == 1 &&
      pNetworkSet != nullptr &&
      LinkDataSet(pNetworkSet, 0, kLinkPlain, &pNetworkLink, &p->error) != 1) {
    return -1;
  }
  // The role has to be known before the cycles begin, as the first one already chooses its work by
  // it.
  tRole = p->tSelectKind;
  iModeWord = p->iSelectParam;
  // Roles 3-6 give every other answer than next and back a meaning of their own (113).
  bTakesEveryAnswer = tRole >= 3 ? 1 : 0;
  BeginCycles();
  return 1;
}

int CLWPA_RemoteCoreSel::OnCycle(int* error) {
  // The role serves as the step number while the dialog is open, so the stage is opened once and
  // later cycles just wait.
  if (LoadStep() != 0 || bInteractionOpen != 0) return 1;
  return OpenStage(error);
}

int CLWPA_RemoteCoreSel::OpenStage(int* error) {
  // Roles 4 and 6 exist to send to other cores and fail without the network. Role 3 may still
  // open, and its requests are then dropped in SendToCore.
  if ((tRole == 4 || tRole == 6) && pNetworkLink == nullptr) return StepFailure(error, kErrNoNetwork);
  if (tRole == 6) {
    if (PrepareCorrectionPreview(error) != 1) return -1;
  } else if (CopyStage(error) != 1) {
    return -1;
  }
  // Without a front end the stage ends with what it copied.
  if (pGuiLink == nullptr) return 0;
  return OpenRoleInteraction(error);
}

int CLWPA_RemoteCoreSel::CopyStage(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, false, this, timeout) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  // One failed read does not stop the others; the result is kept so that the hold is released in a
  // single place before the failure is reported.
  int read = 1;
  if (tRole == 1 || tRole == 2 || tRole == 4) {
    read = pSessionSet->ReadLocked(this, kChannelNetCalibParam, &netParam) == 1 ? read : 0;
  }
  if (tRole == 2 || tRole == 3 || tRole == 5) {
    // The block may still own buffers from before, so they are freed before the read fills it.
    memberData.Free();
    read = pSessionSet->ReadLocked(this, kChannelNetMemberCtrlData, &memberData) == 1 ? read : 0;
  }
  if (tRole == 3) {
    read = pSessionSet->ReadLocked(this, kChannelRemoteCoreSelection, selection) == 1 ? read : 0;
  }
  // Role 4 shows the session's own display list and keeps no copy of it, so nothing old may stay
  // in this block.
  if (tRole == 4) memberData.Free();
  hold.Unlock(true);
  return read == 1 ? 1 : StepFailure(error, lw::kErrDataSetBusy);
}

// A mapping of an entry in use is shown as its mask while the dialog is open.
int CLWPA_RemoteCoreSel::PrepareCorrectionPreview(int* error) {
  SLWDataSetHold hold;
  // The hold is for writing, because the loop changes images and change bits in the session's own
  // list.
  if (hold.Lock(pSessionSet, true, this, timeout) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  // Stays null if the read gives nothing, in which case the loop has no entry to visit.
  lw::SLWMaskLayerList* list = nullptr;
  pSessionSet->ReadLocked(this, kChannelCorrectionEntriesAddress, &list);
  bool any = false;
  for (lw::SLWCorrectionEntry* e = list != nullptr ? list->head : nullptr; e != nullptr;
       e = e->next) {
    if ((e->stateBits & lw::kLayerChangedMask) == 0 || !HasPlane(e->mask.MaskBmp)) continue;
    if (e->image.CopyFrom(e->mask.MaskBmp)) {
      // The change bit makes SendPendingCorrections pick the entry up. Once its message is built,
      // the bit moves to the state bits, where WriteResults finds it to take the preview away
      // again.
      e->changeBits |= lw::kLayerChangedImage;
      any = true;
    }
  }
  // Sent before the hold is released, since the list still belongs to the session data set and is
  // read and changed while messages are built.
  if (any) SendPendingCorrections(pSessionSet);
  hold.Unlock(false);
  return 1;
}

int CLWPA_RemoteCoreSel::OpenRoleInteraction(int* error) {
  // The order of the members is a contract: ApplyMemberChange and TakeNext address them by index.
  // In role 3, for instance, index 0 is the selection, 1 the member list and 2 the core request,
  // so a member moved here must be moved there too.
  CLWDataSet* s = pSessionSet;
  std::vector<SLWGuiDataEntry> members;
  auto tracked = [&](int32_t ctrl, LWDataSetChannel channel, uint32_t mask) {
    SLWGuiDataEntry entry = MakeGuiMember(ctrl, s, channel, true);
    entry.fLinkMask = mask;
    return entry;
  };
  // A member the relay does not follow carries no change mask.
  auto untracked = [&](int32_t ctrl, LWDataSetChannel channel) {
    SLWGuiDataEntry entry = MakeGuiMember(ctrl, s, channel, false);
    entry.fLinkMask = 0;
    return entry;
  };
  switch (tRole) {
    case 1:
      members = {untracked(lw::kGUICtrlTypeNetCalibParam, kChannelNetCalibParamAddress)};
      break;
    case 2:
      members = {untracked(kCtrlMemberList, kChannelNetMemberCtrlDataAddress),
                 untracked(lw::kGUICtrlTypeNetCalibParam, kChannelNetCalibParamAddress)};
      break;
    case 3:
      members = {tracked(kCtrlSelection, kChannelRemoteCoreSelection, kChangeMaskOwnerWrites),
                 tracked(kCtrlMemberList, kChannelNetMemberCtrlDataAddress, kChangeMaskOwnerWrites),
                 tracked(kCtrlCoreRequest, kChannelNetCtrlData, kChangeMaskOwnerWrites)};
      break;
    case 4:
      members = {
          tracked(kCtrlDisplaySelection, kChannelDisplaySelectionMember, kChangeMaskOwnerWrites),
          tracked(kCtrlRemoteDisplays, kChannelNetMemberCtrlDataAddress, kChangeMaskOwnerWrites),
          untracked(lw::kGUICtrlTypeNetCalibParam, kChannelNetCalibParamAddress)};
      break;
    case 5:
      members = {tracked(kCtrlExternParams, kChannelNetMemberCtrlDataAddress,
                         kChangeMaskExclusiveWrites)};
      break;
    default:
      members = {tracked(kCtrlCorrections, kChannelCorrectionEntriesAddress,
                         kChangeMaskExclusiveWrites)};
      break;
  }
  // Passing the role as step number works because it is never zero, which is the value OnCycle
  // reads as no stage opened yet.
  if (OpenInteraction(kInteractionOfRole[tRole], members.data(),
                      static_cast<int32_t>(members.size()), tRole, true, error) != 1) {
    return -1;
  }
  ++qOpened;
  return 1;
}

// --- while the dialog is open --------------------------------------------------------------------

int CLWPA_RemoteCoreSel::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                           CLWDataSet* session) {
  // The core request is a command and not a setting: it is sent on the spot and leaves the session
  // unchanged. A request that BuildCoreRequest refuses is ignored and the dialog stays open.
  if (tRole == 3 && member == 2) {
    SLWRemoteCoreMessage message;
    int32_t code = 0;
    if (BuildCoreRequest(data, &message, &code)) SendToCore(code, message);
    return 1;
  }
  // Past this point the first member is the one that counts; changes to the others are picked up
  // in TakeNext where the role needs them.
  if (member != 0 || !Forwards()) return 1;
  if (tRole == 4 && data.type == kCtrlDisplaySelection) {
    for (const auto& message : BuildDisplaySelectionMessages(data)) {
      SendToCore(kNetRequestCorrectionState, message);
    }
    return 1;
  }
  if (tRole == 5 && data.type == kCtrlExternParams) return ApplyExternalDisplayParams(data, session);
  if (tRole == 6 && data.type == kCtrlCorrections) {
    lw::SLWMaskLayerList* list = nullptr;
    if (session->ReadLocked(this, kChannelCorrectionEntriesAddress, &list) != 1 || list == nullptr) {
      return 1;
    }
    int onlyImage = 1;
    // The edits go into the session's own list first; the entries that then carry change bits are
    // sent to their cores.
    if (lw::CtrlDataToCorrections(list, &onlyImage, &data, 1) != 1) return 1;
    SendPendingCorrections(session);
    // A changed colour or mapping is told to the session's other readers.
    return onlyImage != 0 ? 1 : 2;
  }
  return 1;
}

// --- external display parameters ---------------------------------------------------------------

int CLWPA_RemoteCoreSel::ApplyExternalDisplayParams(const lw::SLWUMA_GUICtrlData& data,
                                                    CLWDataSet* session) {
  // This points at the session's own block, which is edited in place. Both blocks must hold the
  // five header words (20 bytes), or nothing is applied.
  lw::SLWUMA_GUICtrlData* own = nullptr;
  if (session->ReadLocked(this, kChannelNetMemberCtrlDataAddress, &own) != 1 || own == nullptr ||
      own->type != kCtrlExternParams || own->initBuffer == nullptr || own->initSize < 20 ||
      data.initBuffer == nullptr || data.initSize < 20) {
    return 1;
  }
  bool changed = false;
  int32_t words[5];
  std::memcpy(words, data.initBuffer, sizeof words);
  // Bit 0 of the incoming word 1 says that words 2 and 3 are to be taken over. The session's block
  // notes it in bit 0 of word 0, and values below 1 are raised to 1.
  if ((words[1] & 0x1) != 0) {
    int32_t ownWords[5];
    std::memcpy(ownWords, own->initBuffer, sizeof ownWords);
    ownWords[0] |= 0x1;
    ownWords[2] = std::max(words[2], 1);
    ownWords[3] = std::max(words[3], 1);
    std::memcpy(own->initBuffer, ownWords, sizeof ownWords);
    changed = true;
  }
  // Word 4 is the number of entries, limited to those that fit in the work buffer; zero or a
  // negative number means none.
  const uint32_t count = data.workBuffer == nullptr || words[4] <= 0
                             ? 0
                             : std::min<uint32_t>(static_cast<uint32_t>(words[4]),
                                                  data.workSize / sizeof(SLWExternDisplayEntry));
  for (uint32_t i = 0; i < count; ++i) {
    SLWExternDisplayEntry entry;
    std::memcpy(&entry, data.workBuffer + i * sizeof entry, sizeof entry);
    if (entry.changed == 0) continue;
    // The result is 2 even if this was the first entry, so the session's readers also hear of
    // entries stored before the failure.
    if (!ApplyExternalEntry(&entry)) return 2;  // a failed store ends the changes
    changed = true;
    // The session's entry of that display shows what was stored.
    const uint32_t owned = own->workBuffer == nullptr ? 0 : own->workSize / sizeof entry;
    // The search goes on after a match, so each entry with the same display and core name is
    // updated. Display names are compared over the full field, core names up to the terminator.
    for (uint32_t k = 0; k < owned; ++k) {
      SLWExternDisplayEntry mine;
      std::memcpy(&mine, own->workBuffer + k * sizeof mine, sizeof mine);
      if (std::memcmp(mine.name, entry.name, sizeof mine.name) != 0 ||
          std::strncmp(mine.coreName, entry.coreName, sizeof mine.coreName) != 0) {
        continue;
      }
      // What ApplyExternalEntry left in the entry is copied, so a file it could not read appears
      // as an empty name. The other fields of the session's entry stay.
      std::memcpy(mine.poseFile, entry.poseFile, sizeof mine.poseFile);
      std::memcpy(mine.intrinsicFile, entry.intrinsicFile, sizeof mine.intrinsicFile);
      std::memcpy(mine.displacementX, entry.displacementX, sizeof mine.displacementX);
      std::memcpy(mine.displacementY, entry.displacementY, sizeof mine.displacementY);
      mine.mirror = entry.mirror;
      mine.changed = 0;
      std::memcpy(own->workBuffer + k * sizeof mine, &mine, sizeof mine);
    }
  }
  return changed ? 2 : 1;
}

// The files the entry names for its display, each taken only when it can be read; what is kept
// is stored as the display's device record. False when it cannot be stored.
bool CLWPA_RemoteCoreSel::ApplyExternalEntry(SLWExternDisplayEntry* entry) {
  if (core == nullptr) return false;
  // The display name is turned into plain ASCII with room for 128 characters and the terminator; a
  // character from 0x80 up becomes a question mark.
  char name[129] = {};
  for (size_t i = 0; i < 128 && entry->name[i] != 0; ++i) {
    name[i] = entry->name[i] < 0x80 ? static_cast<char>(entry->name[i]) : '?';
  }
  entry->coreName[sizeof entry->coreName - 1] = '\0';
  const char* coreName = entry->coreName[0] != '\0' ? entry->coreName : nullptr;
  lw::SLWExternParameter record{};
  int err = 0;
  // A display without a record yet starts from an empty one.
  if (core->frontend.GetDeviceInfo(name, coreName, &record, &err, timeout) != 1) record = {};
  // Terminates the text before copying, so at most 259 characters of a path are kept.
  auto take = [](char* to, char* from, size_t size) {
    from[size - 1] = '\0';
    std::memcpy(to, from, size);
  };
  // Each bit of the change word releases one field: 0x12, for example, takes the pose file and the
  // mirror word and leaves the intrinsic and displacement files as they were stored.
  if ((entry->changed & 0x2) != 0) take(record.strPoseFile, entry->poseFile, 260);
  if ((entry->changed & 0x1) != 0) take(record.strIntrinsicFile, entry->intrinsicFile, 260);
  if ((entry->changed & 0x4) != 0) take(record.strDisplacementFileX, entry->displacementX, 260);
  if ((entry->changed & 0x8) != 0) take(record.strDisplacementFileY, entry->displacementY, 260);
  if ((entry->changed & 0x10) != 0) record.fExtParam = entry->mirror;
  // The readers below get a width and height of at least 1, even when the entry brings zero or
  // less.
  const int32_t width = std::max(entry->width, 1);
  const int32_t height = std::max(entry->height, 1);
  lw::SLWIntrinsicParameter intrinsics{};
  bool haveIntrinsics = false;
  // The intrinsics come before the pose because the pose reader is given them. An empty path is
  // not read: it simply removes the file from the record.
  if ((entry->changed & 0x1) != 0 && record.strIntrinsicFile[0] != '\0') {
    haveIntrinsics =
        lw::ReadProjectorPoseFileIntrinsics(&intrinsics, record.strIntrinsicFile, width, height) == 1;
    if (haveIntrinsics) {
      core->frontend.SetDeviceIntrinsics(intrinsics, name, kDeviceDisplay, coreName, timeout);
    } else {
      // A file that cannot be read loses its place in the record, but the other changes of the
      // entry still go ahead.
      record.strIntrinsicFile[0] = '\0';
    }
  }
  if ((entry->changed & 0x2) != 0 && record.strPoseFile[0] != '\0') {
    lw::SLWPoseRecord pose{};
    // The pose reader gets intrinsics when this same change brought a readable file, and null
    // otherwise.
    if (lw::ReadProjectorPoseFilePose(&pose, record.strPoseFile, width, height,
                                      haveIntrinsics ? &intrinsics : nullptr) == 1) {
      core->frontend.SetDevicePose(pose, kDeviceDisplay, name, coreName, &err, timeout);
    } else {
      record.strPoseFile[0] = '\0';
    }
  }
  // The first pass handles the X file and the second the Y file. The map is read just to see
  // whether the file can be used and is then discarded.
  for (int32_t isX : {1, 0}) {
    char* file = isX != 0 ? record.strDisplacementFileX : record.strDisplacementFileY;
    if ((entry->changed & (isX != 0 ? 0x4 : 0x8)) == 0 || file[0] == '\0') continue;
    lw::SLWImage map;
    if (lw::ReadDisplacementFile(&record, &map, width, height, isX, 0, 0) != 1) file[0] = '\0';
  }
  // The record is stored after the checks, so a newly named file that failed them is not in it. On
  // failure the entry keeps its change word.
  if (core->frontend.SetDeviceRecord(name, coreName, record, &err, timeout) != 1) return false;
  // The caller copies these fields into the session's block, so they are set to what was really
  // stored, including names emptied above.
  std::memcpy(entry->poseFile, record.strPoseFile, sizeof entry->poseFile);
  std::memcpy(entry->intrinsicFile, record.strIntrinsicFile, sizeof entry->intrinsicFile);
  std::memcpy(entry->displacementX, record.strDisplacementFileX, sizeof entry->displacementX);
  std::memcpy(entry->displacementY, record.strDisplacementFileY, sizeof entry->displacementY);
  entry->mirror = record.fExtParam;
  entry->changed = 0;
  // Tells WriteResults that the devices file has to be saved at the end of the run.
  bDevicesChanged = 1;
  return true;
}

bool CLWPA_RemoteCoreSel::SendToCore(int32_t code, const SLWRemoteCoreMessage& message) {
  // The name must leave room for its terminator in the request's field, because the copy below
  // takes size() + 1 bytes.
  if (pNetworkLink == nullptr || message.core.empty() ||
      message.core.size() >= sizeof(lw::SLWNetCtrlRequest::remoteCore)) {
    return false;
  }
  auto* request = new (std::nothrow) lw::SLWNetCtrlRequest;
  if (request == nullptr) return false;
  request->command = code;
  request->bWantsResult = 1;
  // The session hears the cores' answers.
  CLWAgent* owner = parent;
  request->pRequester = owner != nullptr ? owner : this;
  std::memcpy(request->remoteCore, message.core.c_str(), message.core.size() + 1);
  // A release request arrives here with an empty payload, so a length of zero is normal.
  return QueueNetRequest(this, pNetworkLink, request, message.payload.data(),
                         message.payload.size());
}

void CLWPA_RemoteCoreSel::SendPendingCorrections(CLWDataSet* session) {
  // The caller must hold the session data set, since the list and the known cores are read in
  // place and the entries' bits change. If either address is missing, nothing is sent and the
  // entries stay pending.
  lw::SLWMaskLayerList* list = nullptr;
  lw::SLWDisplayCorrection* correction = nullptr;
  if (session->ReadLocked(this, kChannelCorrectionEntriesAddress, &list) != 1 ||
      session->ReadLocked(this, kChannelDisplayCorrectionAddress, &correction) != 1 ||
      list == nullptr || correction == nullptr) {
    return;
  }
  for (const auto& message : BuildPendingCorrectionMessages(list, correction->remoteCores)) {
    SendToCore(kNetRequestCorrectionState, message);
  }
}

// --- the end -------------------------------------------------------------------------------------

bool CLWPA_RemoteCoreSel::ReadMember(int32_t index, lw::SLWUMA_GUICtrlData* data) {
  if (pGuiLink == nullptr || LockLinkForRead(pGuiLink) != 1) return false;
  SLWLinkHold hold;
  // The lock is already held at this point; the hold takes it over so that it is released when the
  // function returns.
  hold.Adopt(pGuiLink);
  SLWGuiMemberAccess access{index, data, 0};
  return pGuiLink->Read(kChannelGuiMember, &access) == 1;
}

// Without a link or its lock the status is 0, which callers cannot tell from a status with no bits
// set.
uint32_t CLWPA_RemoteCoreSel::ReadStatus() {
  uint32_t status = 0;
  if (pGuiLink == nullptr || LockLinkForRead(pGuiLink) != 1) return 0;
  SLWLinkHold hold;
  hold.Adopt(pGuiLink);
  pGuiLink->Read(kChannelStatus, &status);
  return status;
}

int CLWPA_RemoteCoreSel::OnAnswer(int32_t notify, int* error) {
  if (notify == LW_NOTIFY_NEXT) return TakeNext(error);
  if (notify == LW_NOTIFY_BACK) return StepFailure(error, kErrStepBack);
  // From role 3 on, any other answer counts as the dialog having ended; in roles 1 and 2 it is an
  // abort.
  return StepFailure(error, tRole >= 3 ? kErrEnded : kErrStepAborted);
}

int CLWPA_RemoteCoreSel::TakeNext(int* error) {
  // Both blocks are shared by the cases. A failure sets the result instead of returning, so the
  // two Free calls at the end are reached on each path.
  lw::SLWUMA_GUICtrlData first;
  lw::SLWUMA_GUICtrlData second;
  int result = 0;
  switch (tRole) {
    case 1:
      // A member that cannot be read is no failure in roles 1 and 2: the copy made in CopyStage
      // stays and is written back.
      if (ReadMember(0, &first)) netParam.FromControlData(&first);
      break;
    case 2:
      if (ReadMember(0, &first)) lw::CopyGUICtrlData(&memberData, &first);
      if (ReadMember(1, &second)) netParam.FromControlData(&second);
      break;
    case 3:
      if (ReadMember(0, &first) && first.type == kCtrlSelection) {
        // The low five bits are kept, so 0x23 becomes 3. The rest of the selection stays as it was
        // copied from the session.
        selection[20] = InitWord(first, 0) & 0x1F;
      }
      // Role 3 cannot go on without the member list, unlike role 2, which falls back on its copy.
      if (!ReadMember(1, &second) || lw::CopyGUICtrlData(&memberData, &second) != 1) {
        result = StepFailure(error, kErrStepListEmpty);
      }
      break;
    case 4:
      // The parameters are read back when status bit 0x4 is set; otherwise the copy from CopyStage
      // is what WriteResults stores.
      if ((ReadStatus() & 0x4) != 0 &&
          (!ReadMember(2, &first) || netParam.FromControlData(&first) != 1)) {
        result = StepFailure(error, kErrStepListEmpty);
      }
      break;
    case 5:
      // Role 5 has stored its edits while the dialog was open, so next just checks that the block
      // copied at the start held at least one display entry.
      if (memberData.type != kCtrlExternParams || InitWord(memberData, 4) < 1) {
        result = StepFailure(error, kErrNoParams);
      }
      break;
    default:
      break;
  }
  first.Free();
  second.Free();
  return result;
}

// Runs with the session data set held. Where a role writes two records, a failure of the first
// leaves the second unwritten.
int CLWPA_RemoteCoreSel::WriteResults(CLWDataSet* session) {
  switch (tRole) {
    case 1:
    case 4:
      return session->WriteLocked(this, kChannelNetCalibParam, &netParam) == 1 ? 1 : -1;
    case 2:
      return session->WriteLocked(this, kChannelNetMemberCtrlData, &memberData) == 1 &&
                     session->WriteLocked(this, kChannelNetCalibParam, &netParam) == 1
                 ? 1
                 : -1;
    case 3:
      return session->WriteLocked(this, kChannelRemoteCoreSelection, selection) == 1 &&
                     session->WriteLocked(this, kChannelNetMemberCtrlData, &memberData) == 1
                 ? 1
                 : -1;
    case 5: {
      // The stored display parameters outlive the run in the devices file.
      if (bDevicesChanged == 0 || core == nullptr) return 1;
      int err = 0;
      return core->frontend.WriteDevicesFile(&err, timeout) == 1 ? 1 : -1;
    }
    case 6: {
      // The preview shown as mask goes: the cores show the real state again.
      lw::SLWMaskLayerList* list = nullptr;
      session->ReadLocked(this, kChannelCorrectionEntriesAddress, &list);
      bool any = false;
      for (lw::SLWCorrectionEntry* e = list != nullptr ? list->head : nullptr; e != nullptr;
           e = e->next) {
        // The image bit is in the state since the preview was sent; entries whose picture is
        // already gone are passed over.
        if ((e->stateBits & lw::kLayerChangedImage) == 0 || !HasPlane(e->image)) continue;
        lw::SLWImage::Reset(&e->image);
        // Marked as changed after the reset, so the message that follows carries the entry without
        // its picture.
        e->changeBits |= lw::kLayerChangedImage;
        any = true;
      }
      if (any) SendPendingCorrections(session);
      return 1;
    }
    default:
      return 1;
  }
}

int RegisterRemoteCoreSelClass() {
  SLWAgentClass registered{};
  // A repeated call finds the same constructor and succeeds without registering again. If the name
  // is unknown or belongs to another constructor, the registration below decides the result.
  if (FindAgentClass("CLWPA_RemoteCoreSel", &registered) &&
      registered.construct == &CLWPA_RemoteCoreSel::Make) {
    return 1;
  }
  return RegisterAgentConstructor("CLWPA_RemoteCoreSel", &CLWPA_RemoteCoreSel::Make, nullptr,
                                  nullptr) == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
