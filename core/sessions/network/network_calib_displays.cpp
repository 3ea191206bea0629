/*
 * Finds the displays that the connected cores offer, settles which take part in the calibration
 * and tells the cores so. The free functions turn lists, tasks and choices into blocks and message
 * bytes without touching session state. The CLWSA_NetCalib methods register at each core's mirror,
 * read its display list, publish the merged offer, apply a choice and send back selections and
 * titles. What is known of a core is kept in its node in remoteCores. The step methods return 1
 * when finished, 0 while an answer is awaited, and fail through StepFailure; after a 0 they are
 * meant to be called again, so flags and qPending keep them from repeating requests.
 */
#include "core/sessions/network/network_calib_displays.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/runtime/records/correction_records.h"

namespace LWRunTimeEnvironement {
namespace {

// The length is bounded by the field, so a name that fills it to the last byte without a
// terminator is still read correctly.
std::string NameOf(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

std::u16string WideOf(const char16_t* field, size_t size) {
  size_t length = 0;
  while (length < size && field[length] != u'\0') ++length;
  return std::u16string(field, length);
}

std::u16string WideNumber(int32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// An element names one part only when its position is not negative and both grid counts are at
// least 1. Row 0, column 1 of a 1 by 2 grid names a part; with any of the four values below its
// limit the element stands for the whole display.
bool NamesOnePart(const SLWTaskDisplayElement& element) {
  return element.splitRow >= 0 && element.splitCol >= 0 && element.splitRows >= 1 &&
         element.splitCols >= 1;
}

bool IsSplit(const lw::SLWRemoteDisplayEntry& entry) {
  return entry.splitRowQ > 0 || entry.splitColQ > 0;
}

// The grid has to agree as well as the position: part 0,0 of a 1 by 2 split is not part 0,0 of a 2
// by 2 split.
bool SamePart(const lw::SLWRemoteDisplayEntry& entry, const SLWTaskDisplayElement& element) {
  return entry.splitRow == element.splitRow && entry.splitCol == element.splitCol &&
         entry.splitRowQ == element.splitRows && entry.splitColQ == element.splitCols;
}

// The copy's title: the element's name (a part's with its position); kept only when it differs
// from the entry's own.
void TitleChosen(const lw::SLWRemoteDisplayEntry& entry, const std::u16string& name, size_t at,
                 SLWDisplayChoice* choice) {
  choice->chosen[at] = 1;
  // The entry is already marked as chosen here; an empty title in the choice means that the
  // display keeps its own.
  if (name.empty()) return;
  std::u16string title = name;
  if (IsSplit(entry)) {
    title += u"  [ " + WideNumber(entry.splitRow) + u"," + WideNumber(entry.splitCol) + u" ]";
  }
  // Cut to one character less than descStr holds, so that the copy made in ApplyDisplaySelection
  // keeps a terminator. The cut comes before the comparison below, because the entry's own title
  // is bounded by the same field.
  title.resize(std::min<size_t>(title.size(), std::size(entry.descStr) - 1));
  if (title == WideOf(entry.descStr, std::size(entry.descStr))) return;
  choice->titles[at] = std::move(title);
  choice->namesChanged = true;
}

}  // namespace

// Unpacks an answer laid out as the 108-byte query, a head of five words, the init bytes and the
// work bytes. Word 0 of the head is the control type, word 1 the init size and word 3 the work
// size. Returns 1 with the block filled, 0 when the answer is missing, short or of another type,
// and -1 when memory runs out. The caller frees the block.
int ReadDisplayListAnswer(const uint8_t* answer, uint32_t size, lw::SLWUMA_GUICtrlData* block) {
  block->Free();
  constexpr uint32_t kQuerySize = 108;
  constexpr uint32_t kHeadSize = 20;
  if (answer == nullptr || size < kQuerySize + kHeadSize) return 0;
  uint32_t head[5];
  std::memcpy(head, answer + kQuerySize, sizeof head);
  const uint64_t initSize = head[1];
  const uint64_t workSize = head[3];
  // The sum is made in 64 bits so that two sizes near the 32-bit limit cannot wrap to a small
  // total. With 8 init bytes and 100 work bytes the answer must hold at least 108 + 20 + 8 + 100 =
  // 236 bytes; a longer one is accepted.
  if (head[0] != static_cast<uint32_t>(lw::kGUICtrlTypeRemoteDisplays) ||
      uint64_t{kQuerySize} + kHeadSize + initSize + workSize > size) {
    return 0;
  }
  const uint8_t* init = answer + kQuerySize + kHeadSize;
  if (initSize != 0) {
    block->initBuffer = lw::AllocCtrlDataBuffer(static_cast<uint32_t>(initSize));
    if (block->initBuffer == nullptr) return -1;
    std::memcpy(block->initBuffer, init, initSize);
  }
  if (workSize != 0) {
    block->workBuffer = lw::AllocCtrlDataBuffer(static_cast<uint32_t>(workSize));
    if (block->workBuffer == nullptr) {
      block->Free();
      return -1;
    }
    std::memcpy(block->workBuffer, init + initSize, workSize);
  }
  // Type and sizes are written last, once both buffers are filled, so they describe data that is
  // really there.
  block->type = lw::kGUICtrlTypeRemoteDisplays;
  block->initSize = static_cast<uint32_t>(initSize);
  block->workSize = static_cast<uint32_t>(workSize);
  return 1;
}

// Copies the whole elements in the work buffer; bytes left over after the last whole one are
// ignored. A missing buffer and an empty one both give an empty list, so a caller that must tell
// them apart looks at workBuffer itself, as ApplyDisplaySelection does.
std::vector<SLWTaskDisplayElement> TaskMemberDisplays(const lw::SLWUMA_GUICtrlData& member) {
  std::vector<SLWTaskDisplayElement> elements;
  if (member.workBuffer == nullptr) return elements;
  const uint32_t count = member.workSize / sizeof(SLWTaskDisplayElement);
  elements.resize(count);
  if (count != 0) std::memcpy(elements.data(), member.workBuffer, count * sizeof elements[0]);
  return elements;
}

// The one test of what may be offered or chosen: the published list and the displays taken from
// the user's choice both pass through it, so a change here moves both together.
bool IsUsableDisplayEntry(const lw::SLWRemoteDisplayEntry& entry) {
  return entry.resID >= 0 && entry.tKind == 0;
}

// Joins the lists in the order given. A null list, one of another control type or one without a
// work buffer is passed over and does not fail the rest.
std::vector<lw::SLWRemoteDisplayEntry> CollectUsableDisplays(
    const std::vector<const lw::SLWUMA_GUICtrlData*>& lists) {
  std::vector<lw::SLWRemoteDisplayEntry> entries;
  for (const lw::SLWUMA_GUICtrlData* list : lists) {
    if (list == nullptr || list->type != lw::kGUICtrlTypeRemoteDisplays ||
        list->workBuffer == nullptr) {
      continue;
    }
    const uint32_t count = list->workSize / sizeof(lw::SLWRemoteDisplayEntry);
    for (uint32_t i = 0; i < count; ++i) {
      lw::SLWRemoteDisplayEntry entry;
      std::memcpy(&entry, list->workBuffer + i * sizeof entry, sizeof entry);
      if (IsUsableDisplayEntry(entry)) entries.push_back(entry);
    }
  }
  return entries;
}

// Builds the block the front end is offered: two init words, the task-start flag and the entry
// count, then the entries as raw bytes. An empty list is valid and gives the init words 0 or 1 and
// 0, with no work buffer. Returns 0 only when memory runs out; otherwise the caller owns the
// buffers.
int MakeDisplayListBlock(const std::vector<lw::SLWRemoteDisplayEntry>& entries, bool taskStart,
                         lw::SLWUMA_GUICtrlData* block) {
  block->Free();
  const int32_t init[2] = {taskStart ? 1 : 0, static_cast<int32_t>(entries.size())};
  const auto bytes = static_cast<uint32_t>(entries.size() * sizeof(lw::SLWRemoteDisplayEntry));
  block->initBuffer = lw::AllocCtrlDataBuffer(sizeof init);
  block->workBuffer = bytes != 0 ? lw::AllocCtrlDataBuffer(bytes) : nullptr;
  if (block->initBuffer == nullptr || (bytes != 0 && block->workBuffer == nullptr)) {
    block->Free();
    return 0;
  }
  block->type = lw::kGUICtrlTypeRemoteDisplays;
  block->initSize = sizeof init;
  std::memcpy(block->initBuffer, init, sizeof init);
  block->workSize = bytes;
  if (bytes != 0) std::memcpy(block->workBuffer, entries.data(), bytes);
  return 1;
}

// Marks the entries a task's elements name, with chosen and titles running parallel to entries.
// Returns 0, or an error at the first element whose core is not in cores or whose display is not
// listed; the choice may then be partly filled. For a display split 1 by 2 and named "Left" as a
// whole, both part entries are chosen, titled "Left  [ 0,0 ]" and "Left  [ 0,1 ]".
int ChooseTaskDisplays(const std::vector<SLWTaskDisplayElement>& elements,
                       const std::vector<lw::SLWRemoteDisplayEntry>& entries,
                       const std::vector<std::string>& cores, SLWDisplayChoice* choice) {
  choice->chosen.assign(entries.size(), 0);
  choice->titles.assign(entries.size(), std::u16string());
  choice->namesChanged = false;
  // Displays already chosen as a whole, by handle and core together, since two cores may use the
  // same handle number. A repeated element must still match an entry but changes nothing, so the
  // first element's name stays.
  std::vector<std::pair<int32_t, std::string>> handlesTaken;
  for (const SLWTaskDisplayElement& element : elements) {
    const std::string core = NameOf(element.szCore, sizeof element.szCore);
    if (std::find(cores.begin(), cores.end(), core) == cores.end()) return kErrChoiceUnknownCore;
    const std::u16string name = WideOf(element.szName, std::size(element.szName));
    auto matches = [&](const lw::SLWRemoteDisplayEntry& entry) {
      return entry.iDeviceWord0 == element.hDisplay && entry.tKind == 0 &&
             NameOf(entry.szName, sizeof entry.szName) == core;
    };
    bool matched = false;
    const bool onePart = NamesOnePart(element);
    const std::pair<int32_t, std::string> handle{element.hDisplay, core};
    const bool taken =
        std::find(handlesTaken.begin(), handlesTaken.end(), handle) != handlesTaken.end();
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!matches(entries[i])) continue;
      // The match is on the display, not on its part: an element naming a part that is not in the
      // list chooses nothing and is no error.
      matched = true;
      if (onePart) {
        // Exactly that part, under the entry's own title.
        if (SamePart(entries[i], element)) choice->chosen[i] = 1;
        continue;
      }
      if (taken) break;
      // The display, and every part of it when it is split.
      TitleChosen(entries[i], name, i, choice);
      // An unsplit display has one entry to choose, so the search ends here; for a split one the
      // loop goes on to its further parts.
      if (!IsSplit(entries[i])) break;
    }
    if (!matched) return kErrChoiceNoDisplay;
    // Elements that name a part are not noted, so several parts of one display can be chosen by
    // separate elements.
    if (!onePart && !taken) handlesTaken.push_back(handle);
  }
  return 0;
}

// Gives one change for each entry whose wanted state differs from what its presenter reported, in
// entry order. With bSelected 1, 0, 1 and a choice of 1, 1, 0 the first entry is left out, the
// second is selected and the third deselected. When nothing differs the result is empty and no
// message follows.
std::vector<SLWDisplaySelChange> BuildSelectionChanges(
    const std::vector<lw::SLWRemoteDisplayEntry>& entries, const SLWDisplayChoice& choice) {
  std::vector<SLWDisplaySelChange> changes;
  for (size_t i = 0; i < entries.size() && i < choice.chosen.size(); ++i) {
    const lw::SLWRemoteDisplayEntry& entry = entries[i];
    const bool chosen = choice.chosen[i] != 0;
    if (chosen == (entry.bSelected != 0)) continue;
    SLWDisplaySelChange change{};
    change.iDisplay = entry.resID;
    change.iMonitor = entry.iDeviceWord0;
    change.tKind = entry.tKind;
    change.agentType = entry.processKind;
    change.agentId = entry.iIndex;
    // The name field is copied whole, bytes after the terminator included; this needs szName to be
    // at least as long as szCore.
    std::memcpy(change.szCore, entry.szName, sizeof change.szCore);
    change.bChange = 1;
    change.bSelect = chosen ? 1 : 0;
    changes.push_back(change);
  }
  return changes;
}

// Packs neighbouring changes for the same agent and core into one message: a 16-byte head of agent
// type, agent id, count and zero, then the change records as raw bytes. The changes are not
// sorted, so agents 5, 5, 7, 5 give three messages with counts 2, 1 and 1. The order of the
// changes is kept.
std::vector<SLWSelectionMessage> GroupSelectionChanges(
    const std::vector<SLWDisplaySelChange>& changes) {
  std::vector<SLWSelectionMessage> messages;
  for (size_t i = 0; i < changes.size();) {
    const std::string core = NameOf(changes[i].szCore, sizeof changes[i].szCore);
    size_t end = i;
    while (end < changes.size() && changes[end].agentId == changes[i].agentId &&
           NameOf(changes[end].szCore, sizeof changes[end].szCore) == core) {
      ++end;
    }
    const int32_t header[4] = {changes[i].agentType, changes[i].agentId,
                               static_cast<int32_t>(end - i), 0};
    SLWSelectionMessage message{core, {}};
    const auto* head = reinterpret_cast<const uint8_t*>(header);
    message.payload.assign(head, head + sizeof header);
    const auto* body = reinterpret_cast<const uint8_t*>(&changes[i]);
    message.payload.insert(message.payload.end(), body, body + (end - i) * sizeof changes[i]);
    messages.push_back(std::move(message));
    i = end;
  }
  return messages;
}

// Choosing none of the entries turns each one marked as selected into a deselection. Entries whose
// bSelected is zero differ in nothing and yield no release, so the result may be empty.
std::vector<SLWSelectionMessage> SelectionReleases(
    const std::vector<lw::SLWRemoteDisplayEntry>& selected) {
  SLWDisplayChoice none;
  none.chosen.assign(selected.size(), 0);
  return GroupSelectionChanges(BuildSelectionChanges(selected, none));
}

namespace {

// Copied bytewise, so the offset needs no alignment. There is no bounds check: the caller sizes
// the buffer for at + 4 bytes beforehand.
void PutWord(std::vector<uint8_t>* bytes, size_t at, int32_t value) {
  std::memcpy(bytes->data() + at, &value, sizeof value);
}

// Layout of the title message in bytes. The numbers hang together: the text starts at 808 and
// takes 128 characters of 2 bytes, so it ends at 1064, where one last word completes the entry of
// 1068.
constexpr size_t kTitleQuerySize = 108;
constexpr size_t kTitleHeadSize = 132;
constexpr size_t kTitleEntrySize = 1068;
constexpr size_t kTitleTextAt = 808;
constexpr size_t kTitleTextLength = 128;
constexpr int32_t kTitleCtrlType = 14;

}  // namespace

// Builds the message that renames displays, pairing displays[i] with titles[i] as far as the
// shorter list goes. Two pairs give 132 + 2 * 1068 = 2268 bytes, with 2136 in the word at 120 and
// 2 in the word at 128. The result is empty when there is no pair or the query does not have the
// expected size, and the caller then sends nothing.
std::vector<uint8_t> BuildDisplayTitleMessage(const std::vector<uint8_t>& query, int32_t value,
                                              int32_t entryId,
                                              const std::vector<int32_t>& displays,
                                              const std::vector<std::u16string>& titles) {
  const size_t count = std::min(displays.size(), titles.size());
  if (count == 0 || query.size() != kTitleQuerySize) return {};
  std::vector<uint8_t> bytes(kTitleHeadSize + count * kTitleEntrySize, 0);
  std::memcpy(bytes.data(), query.data(), kTitleQuerySize);
  // The words at 4, 8 and 24 lie inside the query just copied and replace what it held there, so
  // they must be written after the copy.
  PutWord(&bytes, 4, value);
  PutWord(&bytes, 8, entryId);
  PutWord(&bytes, 24, 2);
  PutWord(&bytes, 108, kTitleCtrlType);
  PutWord(&bytes, 112, 4);
  PutWord(&bytes, 120, static_cast<int32_t>(count * kTitleEntrySize));
  PutWord(&bytes, 128, static_cast<int32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kTitleHeadSize + i * kTitleEntrySize;
    for (size_t word = 0; word < 4; ++word) PutWord(&bytes, at + word * 4, 1);
    PutWord(&bytes, at + 16, displays[i]);
    // The title keeps its terminator: at most 127 characters.
    const size_t length = std::min(titles[i].size(), kTitleTextLength - 1);
    // The terminator is not written: it is one of the zeros the buffer was filled with.
    std::memcpy(bytes.data() + at + kTitleTextAt, titles[i].data(), length * sizeof(char16_t));
    PutWord(&bytes, at + 1064, 1);
  }
  return bytes;
}

// Adds a node that notes which compound is a core's part of the previous super compound. It is no
// display's node: its kind is kPreviousPartNodeKind, tileID holds the compound's id and uidStr the
// core's name. Returns 1 when added, 0 for a null record or a name that is empty or longer than 71
// characters, and -1 without memory.
int AppendPreviousPartNode(lw::SLWCalibData* record, const std::string& core, int32_t compoundId) {
  constexpr size_t kCoreNameLength = 71;
  if (record == nullptr || core.empty() || core.size() > kCoreNameLength) return 0;
  auto* node = new (std::nothrow) lw::SLWCalibDisplayNode();
  if (node == nullptr) return -1;
  node->tScatterCorr = kPreviousPartNodeKind;
  node->tileID = compoundId;
  node->srcPrjInfo.resID = -1;
  for (size_t i = 0; i < core.size(); ++i) {
    // Each byte of the name becomes one character, and PreviousPartCore narrows it back. Going
    // through unsigned char keeps byte 0xE9 as 0x00E9 instead of a sign-extended 0xFFE9.
    node->srcPrjInfo.uidStr[i] = static_cast<char16_t>(static_cast<unsigned char>(core[i]));
  }
  record->ScatterCalib.PushBack(node);
  return 1;
}

// Reads back the name AppendPreviousPartNode stored. A node of another kind gives an empty string,
// which lets FindPreviousPartNode compare names without testing the kind itself.
std::string PreviousPartCore(const lw::SLWCalibDisplayNode& node) {
  std::string core;
  if (node.tScatterCorr != kPreviousPartNodeKind) return core;
  for (const char16_t c : node.srcPrjInfo.uidStr) {
    if (c == u'\0') break;
    core.push_back(static_cast<char>(c & 0xFF));
  }
  return core;
}

// Returns the first node noted for that core and compound, or null. The node still belongs to the
// record's list.
lw::SLWCalibDisplayNode* FindPreviousPartNode(lw::SLWCalibData* record, const std::string& core,
                                              int32_t compoundId) {
  if (record == nullptr) return nullptr;
  for (lw::SLWCalibDisplayNode* node = record->ScatterCalib.head; node != nullptr;
       node = node->next) {
    if (node->tileID == compoundId && PreviousPartCore(*node) == core) return node;
  }
  return nullptr;
}

}  // namespace LWRunTimeEnvironement

// --- the displays of the network calibration's cores -------------------------------------------

#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/agents/process_kinds.h"
#include "core/api/core_runtime.h"
#include "core/export/task/remote_export_steps.h"
#include "core/formats/device_param_lists.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/network_controller.h"
#include "core/runtime/process/core_files.h"
#include "core/sessions/network/network_calib_runs.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_core_calib_sets.h"
#include "core/sessions/network/network_remote_commands.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// The agent kind of a core's network presenter and of its calibration session, the network
// presenter's display-list interaction and the member that holds the list.
constexpr int32_t kPresenterKind = kProcessKindNetPresenter;
constexpr int32_t kCalibSessionKind = kProcessKindMultiCalib;
// The agent kind of a core's GUI service, which keeps the names of its displays.
constexpr int32_t kGuiServiceKind = kProcessKindGuiService;
constexpr int32_t kDisplayListInteraction = 32;
constexpr int32_t kDisplayListMember = 1;
// The request that stops a core's agent (category 3) and its code for a calibration session.
constexpr int32_t kStopSessionCode = 39;
constexpr int kErrNoMirror = 23;
// Besides a refused watcher record, this code is also reported when a selection or a title message
// could not be sent.
constexpr int kErrRegistration = 49;
// Upper bound of the calibration sessions read from one core's mirror in a single registration.
constexpr uint32_t kMostSessions = 64;
// The display choice: its instance name and its role.
constexpr int32_t kRoleChooseDisplays = 4;
// The control type of the compounds the front end chose.
constexpr lw::ELWUMA_GUICtrlTyp kCtrlChosenCompounds = static_cast<lw::ELWUMA_GUICtrlTyp>(6);


}  // namespace

// Prepares the request that reads the presenter's display list and keeps it in the node as raw
// bytes. False means that the presenter or its interaction is not known yet, and displayQuery is
// left as it was. A filled displayQuery is what RegisterAtCore takes as the sign that the core is
// ready. The caller holds the lock on feature.
bool CLWSA_NetCalib::ReadPresenterQuery(CLWDataSet* feature, SLWNetCalibCoreNode* node) {
  lw::SLWInteractionDesc desc;
  if (node->idPresenter < 0 ||
      !FindRemoteInteraction(feature, this, node->idPresenter, kDisplayListInteraction, &desc)) {
    return false;
  }
  SLWNetMirrorHeader query;
  query.interactionType = desc.tInteraction;
  query.remoteInteraction = desc.iInteraction;
  query.remoteOwner = desc.idAgent;
  query.memberCount = desc.qMembers;
  query.memberIndex = kDisplayListMember;
  query.memberType = lw::kGUICtrlTypeRemoteDisplays;
  std::snprintf(query.remoteCore, sizeof query.remoteCore, "%s", node->name.c_str());
  const auto* bytes = reinterpret_cast<const uint8_t*>(&query);
  node->displayQuery.assign(bytes, bytes + sizeof query);
  return true;
}

// Makes the session known at one core: reads its sessions and presenters from the mirror, leaves a
// watcher record there, stops the other calibration sessions and asks for a presenter if this
// session has none. Returns 1 once the display list can be read, 0 while the presenter or its
// interaction is awaited, and a failure otherwise.
int CLWSA_NetCalib::RegisterAtCore(SLWNetCalibCoreNode* node, int* error) {
  // Registered: the display list can be read once the presenter's interaction is known.
  if (node->bRegistered != 0) return node->displayQuery.empty() ? 0 : 1;
  CLWDataSet* feature = nullptr;
  int err = 0;
  const std::string mirror = node->name + kRemoteCoreFeatureSuffix;
  if (core == nullptr ||
      core->dataSetRegistry.LockByName(mirror.c_str(), this, true, &feature, timeout, &err) != 1) {
    return StepFailure(error, err == lw::kErrDataSetNotFound || core == nullptr
                                  ? kErrNoMirror
                                  : lw::kErrDataSetBusy);
  }
  const std::string own = OwnCoreName();
  // The core's calibration sessions: none may run beside this session's.
  int32_t sessions[kMostSessions] = {};
  SLWFeatureQuery listed;
  listed.operation = kFeatureQuerySessionAgents;
  listed.bufferSize = sizeof sessions;
  listed.pBuffer = sessions;
  const int32_t others =
      feature->ReadLocked(this, kChannelFeatureQuery, &listed) == 1
          ? std::min<int32_t>(listed.qResults, static_cast<int32_t>(kMostSessions))
          : 0;
  // A presenter this session started there before (a repeated registration) is used again.
  std::vector<lw::SLWTaskEntry> presenters(8);
  SLWFeatureQuery entries;
  entries.operation = kFeatureQueryTaskEntriesOfType;
  entries.agentType = kPresenterKind;
  entries.bufferSize = static_cast<uint32_t>(presenters.size() * sizeof(lw::SLWTaskEntry));
  entries.pBuffer = presenters.data();
  if (feature->ReadLocked(this, kChannelFeatureQuery, &entries) == 1) {
    for (int32_t i = 0; i < std::min<int32_t>(entries.qResults, 8); ++i) {
      if (IsTaskStartedBy(presenters[i], entityId, own.c_str())) {
        node->idPresenter = presenters[i].agentNumber;
        // Stopped with the others the session started there when it lets the core go.
        const std::pair<int32_t, int32_t> started{node->idPresenter, kPresenterKind};
        if (std::find(node->startedAgents.begin(), node->startedAgents.end(), started) ==
            node->startedAgents.end()) {
          node->startedAgents.push_back(started);
        }
        break;
      }
    }
  }
  if (node->idPresenter >= 0) ReadPresenterQuery(feature, node);
  // The session's record hears of the agents its requests start there and of the core's
  // calibration sessions.
  bool registered = ReadFeatureWatcher(feature, this) != nullptr;
  // A record already present from an earlier registration is kept. A new one passes to the mirror
  // once the write succeeds; until then it belongs to this method and is deleted on failure.
  if (!registered) {
    auto* record = new (std::nothrow) SLWFeatureWatcher;
    if (record != nullptr) {
      record->pAgent = this;
      record->fFlags = kWatchAgentTypes | kWatchOwnRequesters;
      if (record->types.PushBack(kCalibSessionKind) == 1) {
        SLWFeatureQuery query;
        query.operation = kFeatureQueryWatcher;
        query.bufferSize = sizeof record;
        query.pBuffer = &record;
        registered = feature->WriteLocked(this, kChannelFeatureQuery, &query) == 1;
      }
      if (!registered) delete record;
    }
  }
  // Noted while the mirror is held: UnregisterAtCore and ReadTitleQuery find the mirror again by
  // this id.
  node->idFeature = feature->entityId;
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  if (!registered) return StepFailure(error, kErrRegistration);
  // From here on a repeated call returns at the top, so the stop requests and the presenter's
  // start are not issued again.
  node->bRegistered = 1;
  // The stops are sent from the copied list after the mirror was unlocked, so no request goes out
  // while it is held.
  for (int32_t i = 0; i < others; ++i) {
    // On this core itself (linked to itself) the session is one of them: it stays.
    if (node->name == own && sessions[i] == entityId) continue;
    uint8_t stop[lw::kRemoteStopRequestSize];
    lw::BuildRemoteStopRequest(stop, kStopSessionCode, sessions[i]);
    if (SendRemoteRequest(kNetCtrlForwardRequest2, node->name.c_str(), 0, sizeof stop, stop) != 1) {
      return StepFailure(error, kErrNetNotWritten);
    }
  }
  if (!node->displayQuery.empty()) return 1;
  if (node->idPresenter >= 0) return 0;  // its interaction is still to come
  // No presenter of this session there yet: one is asked for, its start comes to the record.
  SLWUMA_BehaviourRequest start;
  start.category = 2;
  start.code = kPresenterKind;
  start.target = -1;
  start.params[1] = 1;
  // The session's own id goes with the request: the record left above watches for agents its own
  // requests started, and a later registration recognises the presenter by the same id.
  start.idRequester = entityId;
  uint8_t wire[kWireRequestSize];
  BehaviourRequestToWire(start, wire);
  if (SendRemoteRequest(kNetCtrlForwardRequest, node->name.c_str(), 1, sizeof wire, wire) != 1) {
    return StepFailure(error, kErrNetNotWritten);
  }
  node->bPresenterAsked = 1;
  NotePending(node, kNetCtrlForwardRequest);
  return 0;
}

// Takes the session's record out of the core's mirror. The node counts as unregistered even when
// the mirror can no longer be locked, and a second call does nothing.
void CLWSA_NetCalib::UnregisterAtCore(SLWNetCalibCoreNode* node) {
  if (node->bRegistered == 0) return;
  node->bRegistered = 0;
  CLWDataSet* feature = nullptr;
  int err = 0;
  // A mirror gone with its core's link holds no record any more.
  if (core == nullptr || node->idFeature < 0 ||
      core->dataSetRegistry.LockById(node->idFeature, this, true, &feature, timeout, &err) != 1) {
    return;
  }
  // The same query that placed the record is written with a null pointer in its place; the size is
  // that of the pointer, not of the record.
  SLWFeatureWatcher* none = nullptr;
  SLWFeatureQuery query;
  query.operation = kFeatureQueryWatcher;
  query.bufferSize = sizeof none;
  query.pBuffer = &none;
  feature->WriteLocked(this, kChannelFeatureQuery, &query);
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
}

int CLWSA_NetCalib::SendDisplayQuery(SLWNetCalibCoreNode* node) {
  return SendRemoteRequest(kNetCtrlReadInteraction, node->name.c_str(), 1,
                           static_cast<uint32_t>(node->displayQuery.size()),
                           node->displayQuery.data());
}

// Asks for the list anew as part of a step. The old selection and the answered flag are cleared
// before the request goes out, so an earlier answer is not taken for the new one.
int CLWSA_NetCalib::RequestDisplayList(SLWNetCalibCoreNode* node, int* error) {
  node->selected.clear();
  node->bListAnswered = 0;
  if (SendDisplayQuery(node) != 1) {
    return StepFailure(error, kErrNetNotWritten);
  }
  NotePending(node, kNetCtrlReadInteraction);
  return 0;
}

// Refreshes the list outside the steps' own requests. Unlike RequestDisplayList it leaves the
// selection and the answered flag alone and does not fail the run: 0 just says that nothing was
// asked. The stale mark is cleared first, so a request that cannot be sent is not tried again on
// its account.
int CLWSA_NetCalib::RereadDisplayList(SLWNetCalibCoreNode* node) {
  node->bListStale = 0;
  if (node->bConnected == 0 || node->displayQuery.empty() ||
      SendDisplayQuery(node) != 1) {
    return 0;
  }
  AwaitAnswerOf(node, kNetCtrlReadInteraction);
  return 1;
}

// Registers at all connected cores in one pass instead of waiting for each in turn. If three cores
// give 1, 0 and 1 the step waits; on the next pass the first and third answer 1 at once from their
// nodes. The first failure ends the pass and names its core in strFailedCore.
int CLWSA_NetCalib::RegisterAtCores(int* error) {
  if (qPending > 0) return 0;
  iCoreError = 0;
  strFailedCore.clear();
  bool waiting = false;
  for (auto& node : remoteCores) {
    if (node.bConnected == 0) continue;
    const int registered = RegisterAtCore(&node, error);
    if (registered < 0) {
      strFailedCore = node.name;
      return -1;
    }
    waiting = waiting || registered == 0;
  }
  return waiting ? 0 : 1;
}

// The first pass asks each connected core that has not answered and waits. A later pass, with no
// request pending and each of those lists answered, finds nothing left to ask and goes on to
// publish.
int CLWSA_NetCalib::ReadDisplayLists(int* error) {
  if (qPending > 0) return 0;
  iCoreError = 0;
  strFailedCore.clear();
  bool waiting = false;
  for (auto& node : remoteCores) {
    if (node.bConnected == 0 || node.bListAnswered != 0) continue;
    if (RequestDisplayList(&node, error) != 0) return -1;
    waiting = true;
  }
  if (waiting) return 0;
  return PublishDisplayList(error);
}

// Copies the path of the set this core last noted into superSet. On false, because the lock was
// not obtained, no set is noted or the path does not fit with its terminator, superSet keeps what
// it held.
bool CLWSA_NetCalib::TakeNotedSetName(char (&superSet)[kSetFileNameSize]) {
  bool taken = false;
  if (lw::SLWLogFile::Lock(timeout, &lw::GlobalCoreFiles, this) != 1) return false;
  const char* noted = lw::GlobalCoreFiles.strCurrentSetPath;
  const size_t length = strnlen(noted, sizeof lw::GlobalCoreFiles.strCurrentSetPath);
  // A path without its terminator names no set.
  if (lw::GlobalCoreFiles.bCurrentSet != 0 && length > 0 && length < kSetFileNameSize) {
    // The whole field is cleared first, so nothing of a longer earlier name remains and the copy
    // ends in a terminator.
    std::memset(superSet, 0, sizeof superSet);
    std::memcpy(superSet, noted, length);
    taken = true;
  }
  lw::SLWLogFile::Unlock(&lw::GlobalCoreFiles, this);
  return taken;
}

// Brings the run's parameters up to date: which cores are connected, the geometry method and the
// super set's name. Read and write happen under one hold, so a change made by another agent in
// between cannot be lost.
int CLWSA_NetCalib::PublishRunParam(bool selectionChanged, int* error) {
  SLWDataSetHold hold(pOwnDs, true, this, timeout);
  lw::SLWNetCalibParam param;
  if (!hold.IsHeld() || pOwnDs->ReadLocked(this, kChannelNetCalibParam, &param) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  for (int32_t i = 0; i < param.cores.count; ++i) {
    lw::SLWNetCalibCore& descriptor = param.cores.data[i];
    const std::string name(descriptor.szName, strnlen(descriptor.szName, sizeof descriptor.szName));
    descriptor.iWord = std::any_of(remoteCores.begin(), remoteCores.end(),
                                   [&name](const SLWNetCalibCoreNode& node) {
                                     return node.bConnected != 0 && node.name == name;
                                   })
                           ? 1
                           : 0;
  }
  CopyGeoMethodToNetParam(geoParam, &param.block);
  if (geoParam.SavesSuperSet()) {
    // A choice that changed what the cores calibrate takes the name of the set this core last
    // loaded or saved; the super set is saved under a usable name either way.
    char (&superSet)[kSetFileNameSize] = param.block.szSuperSet;
    if (selectionChanged) TakeNotedSetName(superSet);
    // A name that passes the check is kept, whether it was there before or has just been taken
    // over; otherwise one is made from the run's start time. Only if that fails too does the step
    // fail.
    if (CheckSetFileName(superSet) != 1 &&
        MakeSuperSetName(&startTime, superSet, sizeof superSet) != 1) {
      return StepFailure(error, kErrNetNoSuperSetName);
    }
    strSuperSetFile.assign(superSet, strnlen(superSet, sizeof superSet));
  }
  if (pOwnDs->WriteLocked(this, kChannelNetCalibParam, &param) != 1) {
    hold.Unlock(false);
    return StepFailure(error, kErrNetNotWritten);
  }
  hold.Unlock(true);
  return 1;
}

// Offers the usable displays of the connected cores, then applies the choice in a fixed order:
// mark the chosen ones, tell the presenters, write the run's parameters, send changed titles and
// fill each node's vDisplays. Outside kDisplayStep it ends after the offer. The parameters follow
// the messages because they depend on whether any selection changed.
int CLWSA_NetCalib::PublishDisplayList(int* error) {
  // Each offered entry with the node whose presenter listed it: the core is the node, whatever
  // name the core gives itself in its entries.
  std::vector<lw::SLWRemoteDisplayEntry> entries;
  // Runs parallel to entries: entries[i] came from remoteCores[owners[i]]. Both are filled
  // together and must stay the same length.
  std::vector<size_t> owners;
  for (size_t n = 0; n < remoteCores.size(); ++n) {
    if (remoteCores[n].bConnected == 0) continue;
    for (const lw::SLWRemoteDisplayEntry& entry : remoteCores[n].displayList) {
      if (!IsUsableDisplayEntry(entry)) continue;
      entries.push_back(entry);
      owners.push_back(n);
    }
  }
  SLWDisplayChoice choice;
  {
    SLWDataSetHold hold(pOwnDs, true, this, timeout);
    if (!hold.IsHeld()) return StepFailure(error, lw::kErrDataSetBusy);
    // A choice of compounds made before the displays are offered over the same block is kept
    // for the runs.
    lw::SLWUMA_GUICtrlData before;
    if (pOwnDs->ReadLocked(this, kChannelNetMemberCtrlData, &before) == 1 &&
        before.type == kCtrlChosenCompounds) {
      // The assignment takes over the buffers of before, which is why before is freed only in the
      // other branch. The choice held until now is released first.
      chosenCompounds.Free();
      chosenCompounds = before;
    } else {
      before.Free();
    }
    lw::SLWUMA_GUICtrlData block;
    const bool made = MakeDisplayListBlock(entries, netState.startMode == kStartModeProcessInterface,
                                           &block) == 1;
    const bool written = made && pOwnDs->WriteLocked(this, kChannelNetMemberCtrlData, &block) == 1;
    block.Free();
    if (!made) return StepFailure(error, lw::kErrArrayGrowFailed);
    if (!written) return StepFailure(error, kErrNetNotWritten);
    hold.Unlock(true);
  }
  // A list offered again while the user chooses only shows the displays as the cores now list
  // them: the choice is the user's.
  if (LoadStep() != kDisplayStep) return 1;
  // With no display offered there is nothing to choose, and the run goes on to write its
  // parameters with an empty choice.
  if (!entries.empty() && ApplyDisplaySelection(entries, owners, &choice, error) != 1) {
    WriteNetState();
    return -1;
  }
  // Each core is told which of its displays take part, through the presenter that lists them.
  bool selectionChanged = false;
  // Changes are built core by core, so entries of two cores that give themselves the same name are
  // never grouped into one message. The message is addressed by the node's name, not by the name
  // inside the entries.
  for (size_t n = 0; n < remoteCores.size(); ++n) {
    std::vector<lw::SLWRemoteDisplayEntry> own;
    SLWDisplayChoice ownChoice;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (owners[i] != n) continue;
      own.push_back(entries[i]);
      ownChoice.chosen.push_back(choice.chosen[i]);
    }
    const std::vector<SLWDisplaySelChange> changes = BuildSelectionChanges(own, ownChoice);
    selectionChanged = selectionChanged || !changes.empty();
    for (const SLWSelectionMessage& message : GroupSelectionChanges(changes)) {
      if (SendRemoteRequest(kNetCtrlAgentMessage, remoteCores[n].name.c_str(), 0,
                            static_cast<uint32_t>(message.payload.size()),
                            message.payload.data()) != 1) {
        return StepFailure(error, kErrRegistration);
      }
    }
  }
  if (PublishRunParam(selectionChanged, error) != 1) return -1;
  if (choice.namesChanged && SendDisplayTitles(error) != 1) return -1;
  // Makes TakeChosenDisplays ask the cores for their lists afresh instead of relying on an earlier
  // round.
  bChosenAsked = 0;
  for (auto& node : remoteCores) {
    node.vDisplays.clear();
    for (const lw::SLWRemoteDisplayEntry& entry : node.selected) node.vDisplays.push_back(entry.resID);
  }
  return 1;
}

int CLWSA_NetCalib::StartDisplayChoice(int* error) {
  return StartMultiCalibSel(kRoleChooseDisplays, error);
}

// Takes over the output devices a core sent. Returns 1 when applied, 0 when the core sent no list
// or an empty one, and -1 on failure; error receives a code in each case, 0 on success. The file
// is written only after the list was applied, so a failed write leaves the new devices in place in
// memory.
int CLWSA_NetCalib::ApplyCoreDeviceList(const std::string& coreName, const SLWDeviceAnswer& read,
                                        int* error) {
  auto fail = [error](int code, int value) {
    if (error != nullptr) *error = code;
    return value;
  };
  if (read.data == nullptr) return fail(1, 0);  // the core sent no list
  lw::SLWOutputDeviceParamList list;
  const uint8_t* cursor = read.data;
  if (list.Deserialize(&cursor, read.data + read.dataSize) != 1) return fail(75, -1);
  if (list.list.head == nullptr) return fail(1, 0);
  // The displays are that core's, whatever name they carried there.
  for (lw::SLWOutputDeviceParam* node = list.list.head; node != nullptr; node = node->next) {
    std::memset(node->coreName, 0, sizeof node->coreName);
    std::memcpy(node->coreName, coreName.data(), std::min(coreName.size(), sizeof node->coreName - 1));
  }
  if (core == nullptr) return fail(lw::kErrDataSetBusy, -1);
  int err = 0;
  // Replacing takes that core's displays anew; this core's own and the other cores' stay.
  const int applied = read.replace != 0
                          ? core->frontend.ReplaceCoreDeviceList(&list, coreName.c_str(), &err, timeout)
                          : core->frontend.MergeDeviceList(&list, &err, timeout);
  // A failure that brought no code of its own gets a general one, so error is not left at 0 beside
  // a result of -1.
  if (applied != 1) return fail(err != 0 ? err : lw::kErrArrayGrowFailed, -1);
  if (read.writeFile != 0 && core->frontend.WriteDevicesFile(&err, timeout) != 1) {
    return fail(err != 0 ? err : lw::kErrFileWriteFailed, -1);
  }
  return fail(0, 1);
}

// Sends the state to one core's presenter. 0 means that nothing went out: no node, no connection,
// no record for that presenter or state, or a refused request.
int CLWSA_NetCalib::SendCorrectionState(int32_t state, SLWNetCalibCoreNode* node) {
  if (node == nullptr || node->bConnected == 0) return 0;
  const std::vector<uint8_t> record = CorrectionStateRecord(node->idPresenter, state);
  if (record.empty()) return 0;
  return SendRemoteRequest(kNetRequestAgentRecord, node->name.c_str(), 1,
                           static_cast<uint32_t>(record.size()), record.data()) == 1
             ? 1
             : 0;
}

int CLWSA_NetCalib::BroadcastCorrectionState(int32_t state) {
  // The namespace is spelled out because the method hides the free function of the same name. The
  // function walks the cores and builds the records; the lambda only sends, reducing the result to
  // 1 or 0.
  return LWRunTimeEnvironement::BroadcastCorrectionState(
      remoteCores, state,
      [this](int32_t code, const char* name, const std::vector<uint8_t>& record) {
        return SendRemoteRequest(code, name, 1, static_cast<uint32_t>(record.size()),
                                 record.data()) == 1
                   ? 1
                   : 0;
      });
}

// Turns what the user chose into each node's selected and vDisplays. The first call asks the cores
// for their lists, the next gathers the selected entries and sends the releases, and the one after
// the releases are answered returns 1. A run without the user returns at once and keeps what
// PublishDisplayList stored.
int CLWSA_NetCalib::TakeChosenDisplays(int* error) {
  if ((netState.fRunFlags & (kRunInteractive | kRunManualFine)) == 0) return 1;
  if (qPending > 0) return 0;
  if (bChosenAsked == 0) {
    // What the user chose went to the cores' presenters as it was edited: their lists tell it.
    bChosenAsked = 1;
    // A new round of lists needs a new round of releases, so the mark of the last one is cleared
    // with it.
    bChosenReleased = 0;
    iCoreError = 0;
    for (auto& node : remoteCores) {
      if (node.bConnected == 0) continue;
      if (RequestDisplayList(&node, error) != 0) return -1;
    }
    if (qPending > 0) return 0;
  }
  for (auto& node : remoteCores) {
    // This part runs again after the releases are answered, so both lists are emptied first;
    // otherwise each display would be entered twice.
    node.selected.clear();
    node.vDisplays.clear();
    for (const lw::SLWRemoteDisplayEntry& entry : node.displayList) {
      if (!IsUsableDisplayEntry(entry) || entry.bSelected == 0) continue;
      node.selected.push_back(entry);
      node.vDisplays.push_back(entry.resID);
    }
  }
  // Displays were there to choose and none takes part: a run that calibrates nothing is no
  // success (the user chose none, or the cores did not take the choice).
  const auto offers = [](const SLWNetCalibCoreNode& node) {
    return node.bConnected != 0 &&
           std::any_of(node.displayList.begin(), node.displayList.end(), IsUsableDisplayEntry);
  };
  const auto takesPart = [](const SLWNetCalibCoreNode& node) { return !node.vDisplays.empty(); };
  // Two cores that list three displays with none selected fail here. If no connected core lists a
  // usable display the run passes on, since there was nothing to choose.
  if (std::any_of(remoteCores.begin(), remoteCores.end(), offers) &&
      std::none_of(remoteCores.begin(), remoteCores.end(), takesPart)) {
    return StepFailure(error, kErrNoDisplayTakesPart);
  }
  return ReleaseChosenDisplays(error);
}

// Frees the chosen displays at their presenters before the runs. Returns 1 at once when there is
// nothing to release, 0 while answers are awaited, and 1 on the next call. The mark is set before
// sending, so that next call does not release again.
int CLWSA_NetCalib::ReleaseChosenDisplays(int* error) {
  if (bChosenReleased != 0) return 1;
  bChosenReleased = 1;
  // The presenters let go of the chosen displays, then each is asked a message it answers once
  // it served the releases (it serves its messages in order): the runs find the displays free.
  for (auto& node : remoteCores) {
    const std::vector<SLWSelectionMessage> releases = SelectionReleases(node.selected);
    if (node.bConnected == 0 || releases.empty()) continue;
    for (const SLWSelectionMessage& release : releases) {
      if (SendRemoteRequest(kNetCtrlAgentMessage, node.name.c_str(), 0,
                            static_cast<uint32_t>(release.payload.size()),
                            release.payload.data()) != 1) {
        return StepFailure(error, kErrNetNotWritten);
      }
    }
    // The first release's head without its changes: an empty message to the same presenter.
    std::vector<uint8_t> probe(releases.front().payload.begin(),
                               releases.front().payload.begin() + 16);
    // Clears the count and the last word of the head and keeps the agent type and id. A head of
    // type, id, 3, 0 becomes type, id, 0, 0: no changes, but an answer is asked for, which the
    // releases above do not do.
    std::fill(probe.begin() + 8, probe.end(), 0);
    if (SendRemoteRequest(kNetCtrlAgentMessage, node.name.c_str(), 1,
                          static_cast<uint32_t>(probe.size()), probe.data()) != 1) {
      return StepFailure(error, kErrNetNotWritten);
    }
    NotePending(&node, kNetCtrlAgentMessage);
  }
  return qPending > 0 ? 0 : 1;
}

// Finds where a core's display names can be written, following the mirror from the first agent of
// the GUI service kind to its first interaction and that interaction's description. The outputs
// are set only when true is returned. Each buffer has room for one result, so the first one listed
// is used.
bool CLWSA_NetCalib::ReadTitleQuery(const SLWNetCalibCoreNode& node, std::vector<uint8_t>* query,
                                    int32_t* value, int32_t* entryId) {
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core == nullptr || node.idFeature < 0 ||
      core->dataSetRegistry.LockById(node.idFeature, this, false, &feature, timeout, &err) != 1) {
    return false;
  }
  bool found = false;
  lw::SLWTaskEntry service;
  SLWFeatureQuery entries;
  entries.operation = kFeatureQueryTaskEntriesOfType;
  entries.agentType = kGuiServiceKind;
  entries.bufferSize = sizeof service;
  entries.pBuffer = &service;
  int32_t interaction = -1;
  SLWFeatureQuery interactions;
  interactions.operation = kFeatureQueryInteractions;
  interactions.bufferSize = sizeof interaction;
  interactions.pBuffer = &interaction;
  lw::SLWInteractionDesc desc;
  SLWFeatureQuery one;
  one.operation = kFeatureQueryInteraction;
  one.bufferSize = sizeof desc;
  one.pBuffer = &desc;
  if (feature->ReadLocked(this, kChannelFeatureQuery, &entries) == 1 && entries.qResults > 0) {
    interactions.agentNumber = service.agentNumber;
    if (feature->ReadLocked(this, kChannelFeatureQuery, &interactions) == 1 &&
        interactions.qResults > 0) {
      one.interactionNumber = interaction;
      found = feature->ReadLocked(this, kChannelFeatureQuery, &one) == 1;
    }
  }
  // The description is a local copy by now, so the mirror is released before the header is built,
  // whether or not the search succeeded.
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  if (!found) return false;
  SLWNetMirrorHeader header;
  header.interactionType = desc.tInteraction;
  header.remoteInteraction = desc.iInteraction;
  header.remoteOwner = desc.idAgent;
  header.memberCount = desc.qMembers;
  std::snprintf(header.remoteCore, sizeof header.remoteCore, "%s", node.name.c_str());
  const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
  query->assign(bytes, bytes + sizeof header);
  *value = desc.iInteraction;
  *entryId = service.agentNumber;
  return true;
}

// Sends each core the new names of its chosen displays. In selected, descStr holds the title the
// choice gave, and an empty one means that the display keeps its own: of three displays with one
// empty title, two are sent. No answer is awaited.
int CLWSA_NetCalib::SendDisplayTitles(int* error) {
  for (const auto& node : remoteCores) {
    std::vector<int32_t> displays;
    std::vector<std::u16string> titles;
    for (const lw::SLWRemoteDisplayEntry& entry : node.selected) {
      std::u16string title;
      for (const char16_t c : entry.descStr) {
        if (c == u'\0') break;
        title.push_back(c);
      }
      if (title.empty()) continue;
      displays.push_back(entry.resID);
      titles.push_back(std::move(title));
    }
    if (displays.empty()) continue;
    std::vector<uint8_t> query;
    int32_t value = -1;
    int32_t entryId = -1;
    // A core whose display names cannot be reached keeps its own.
    if (!ReadTitleQuery(node, &query, &value, &entryId)) continue;
    const std::vector<uint8_t> message =
        BuildDisplayTitleMessage(query, value, entryId, displays, titles);
    if (!message.empty() &&
        SendRemoteRequest(kNetCtrlWriteInteraction, node.name.c_str(), 0,
                          static_cast<uint32_t>(message.size()), message.data()) != 1) {
      return StepFailure(error, kErrRegistration);
    }
  }
  return 1;
}

namespace {

// Joins the two 32-bit halves into one number that can be compared directly: high 1 and low 5 give
// 4294967301. A time that cannot be converted gives 0.
uint64_t CreationTicks(const lwos::SYSTEMTIME& time) {
  lwos::FILETIME file{};
  if (!lwos::SystemTimeToFileTime(&time, &file)) return 0;
  return (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
}

// Chooses the entries of the displays the core's part of the super compound created at created
// calibrated: the display compounds its super-compound entry references. False when the core
// holds no such entry or one of its references names no display compound of the core.
bool ChooseStoredPart(const SLWNetCalibCoreNode& node, size_t index, uint64_t created,
                      const std::vector<lw::SLWRemoteDisplayEntry>& entries,
                      const std::vector<size_t>& owners, SLWDisplayChoice* choice) {
  // The choice is only added to, never cleared, so the caller can run this for one core after
  // another over the same entries. If the core lists several super-compound entries with this
  // creation time, the last one counts.
  const std::vector<lw::SLWCalibCompound> compounds = CoreCompounds(node);
  const lw::SLWCalibCompound* part = nullptr;
  for (const lw::SLWCalibCompound& c : compounds) {
    if ((c.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0 && c.compoundID >= 0 &&
        CreationTicks(c.tmCreated) == created) {
      part = &c;
    }
  }
  if (part == nullptr) return false;
  bool complete = true;
  for (const lw::SLWScatterCalibInfo& reference : part->ScatterCalibInfo) {
    // The references in use stand at the front of the array; the first unsuitable one ends them.
    if (reference.bSuitable == 0) break;
    const lw::SLWCalibCompound* member = nullptr;
    for (const lw::SLWCalibCompound& c : compounds) {
      if ((c.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 && reference.tScatterCorr == 2 &&
          reference.tileID >= 0 && c.compoundID == reference.tileID) {
        member = &c;
      }
    }
    // A missing display compound makes the result false, but the remaining references are still
    // followed. If the entry refers to compounds 6 and 9 and the core holds only 6, the displays
    // of 6 are chosen and false is returned.
    if (member == nullptr) {
      complete = false;
      continue;
    }
    for (const int32_t display : CompoundDisplays(*member)) {
      bool found = false;
      for (size_t i = 0; i < entries.size(); ++i) {
        // The owner is compared too, because two cores may number their displays alike. The loop
        // does not stop at the first hit, so several entries with the same number are chosen
        // together.
        if (entries[i].resID == display && entries[i].tKind == 0 && owners[i] == index) {
          choice->chosen[i] = 1;
          found = true;
        }
      }
      complete = complete && found;
    }
  }
  return complete;
}

}  // namespace

// Looks in the store for a super compound that fits the connected cores and the geometry method's
// type. On 1, extCompound holds a copy of it with one node per core, and created its creation
// time. Once the search has begun, a 0 leaves extCompound cleared, so no part of an earlier record
// is continued.
int CLWSA_NetCalib::FindPreviousSuperCompound(lwos::SYSTEMTIME* created) {
  auto* store = static_cast<CLWDS_AbstractResources*>(dsManageAbsResource);
  if (store == nullptr) return 0;
  std::vector<std::vector<lw::SLWCalibCompound>> held;
  // Each view in cores keeps a pointer to an element of held. Reserving room for all nodes
  // beforehand keeps the vector from growing and moving the elements those pointers refer to.
  held.reserve(remoteCores.size());
  std::vector<SLWPreviousCoreView> cores;
  for (const auto& node : remoteCores) {
    if (node.bConnected == 0) continue;
    held.push_back(CoreCompounds(node));
    cores.push_back(SLWPreviousCoreView{node.name, &held.back(), node.vDisplays});
  }
  lw::SLWCalibData::Clear(&extCompound);
  SLWDataSetHold hold(store, false, this, timeout);
  if (!hold.IsHeld()) return 0;
  const lw::SLWCalibData* found = FindPreviousSuperCompoundRecord(store->calibs, cores,
                                                                  geoParam.CalibType());
  if (found == nullptr) return 0;
  if (created != nullptr) *created = found->tmCreated;
  // The run continues it: a copy of the record, with one node per core for that core's part.
  if (!extCompound.CopyFrom(*found)) {
    lw::SLWCalibData::Clear(&extCompound);
    return 0;
  }
  // The record found lies in the store, so the hold is given back only after its time and contents
  // were copied.
  hold.Unlock(false);
  // The copied record's own nodes are dropped and replaced below by one note per core. If one core
  // has no part or its node cannot be added, the whole copy is discarded instead of being
  // continued without that core.
  extCompound.ScatterCalib.Clear();
  const uint64_t ticks = CreationTicksOf(extCompound.tmCreated);
  for (const SLWPreviousCoreView& view : cores) {
    const lw::SLWCalibCompound* part = FindCorePart(view, ticks);
    if (part == nullptr || AppendPreviousPartNode(&extCompound, view.name, part->compoundID) != 1) {
      lw::SLWCalibData::Clear(&extCompound);
      return 0;
    }
  }
  // A run without the user calibrates as the previous one did; the user sets the method.
  if ((netState.fRunFlags & (kRunInteractive | kRunManualFine)) == 0) {
    ApplyMethodToGeoMethod(extCompound.MethDesc, &geoParam);
  }
  return 1;
}

// Decides which entries take part and fills each node's selected. A run started by a task follows
// the task, either through a stored super compound named by its time stamp or through a list of
// displays; another run repeats the newest fitting super compound. If none of these decides, all
// entries take part. owners must run parallel to entries.
int CLWSA_NetCalib::ApplyDisplaySelection(const std::vector<lw::SLWRemoteDisplayEntry>& entries,
                                          const std::vector<size_t>& owners,
                                          SLWDisplayChoice* choice, int* error) {
  choice->chosen.assign(entries.size(), 0);
  choice->titles.assign(entries.size(), std::u16string());
  choice->namesChanged = false;
  for (auto& node : remoteCores) node.selected.clear();
  std::vector<std::string> cores;
  for (const auto& node : remoteCores) {
    if (node.bConnected != 0) cores.push_back(node.name);
  }
  bool chosenByRule = false;
  if (netState.startMode == kStartModeProcessInterface) {
    lw::SLWUMA_GUICtrlData member;
    if (!ReadTaskMember(&member)) return StepFailure(error, kErrChoiceNoDisplay);
    const lwos::FILETIME stamp = TaskMemberTimeStamp(member);
    // Any non-zero half means that the task names a stored super compound by its creation time; an
    // all-zero stamp means that the member's own display list is used.
    if (stamp.dwLowDateTime != 0 || stamp.dwHighDateTime != 0) {
      const uint64_t created = (static_cast<uint64_t>(stamp.dwHighDateTime) << 32) | stamp.dwLowDateTime;
      for (size_t n = 0; n < remoteCores.size(); ++n) {
        if (remoteCores[n].bConnected != 0) {
          ChooseStoredPart(remoteCores[n], n, created, entries, owners, choice);
        }
      }
      member.Free();
      // One chosen display is enough here: whether a core's part was complete is not asked, but a
      // choice that stays empty fails.
      if (std::none_of(choice->chosen.begin(), choice->chosen.end(), [](uint8_t c) { return c != 0; })) {
        return StepFailure(error, kErrChoiceUnknownCore);
      }
      chosenByRule = true;
    } else {
      const int chosen = ChooseTaskDisplays(TaskMemberDisplays(member), entries, cores, choice);
      // Read before the member is freed. A task without a work buffer names no displays, so all
      // take part further down; one with a buffer that holds no element counts as a list, and
      // nothing is chosen.
      const bool listed = member.workBuffer != nullptr;
      member.Free();
      if (chosen != 0) return StepFailure(error, chosen);
      chosenByRule = listed;
    }
  } else {
    // The newest stored super compound over these cores chooses again what it calibrated.
    lwos::SYSTEMTIME created{};
    if (FindPreviousSuperCompound(&created) == 1) {
      bool complete = true;
      for (size_t n = 0; n < remoteCores.size(); ++n) {
        if (remoteCores[n].bConnected == 0) continue;
        // The call stands before complete in the condition, so it runs for each connected core.
        // The other way round, one incomplete core would keep the cores after it from having their
        // displays chosen.
        complete = ChooseStoredPart(remoteCores[n], n, CreationTicks(created), entries, owners,
                                    choice) &&
                   complete;
      }
      if (!complete) WriteNetState();
      // The stored compound decides even when parts of it are missing: displays that were not
      // found stay out, and the run does not fall back to taking all of them.
      chosenByRule = true;
    }
  }
  // Nothing names the displays (no task, no stored super compound): every offered display
  // takes part, as the cores reported them.
  if (!chosenByRule) choice->chosen.assign(entries.size(), 1);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (choice->chosen[i] == 0) continue;
    // A chosen copy's title is the name the choice gives the display: empty when it keeps its
    // own.
    lw::SLWRemoteDisplayEntry copy = entries[i];
    // The field is cleared before the title goes in, and TitleChosen keeps titles one character
    // shorter than the field, so the text ends in a terminator. SendDisplayTitles depends on an
    // untitled display having an empty field here.
    std::fill(std::begin(copy.descStr), std::end(copy.descStr), u'\0');
    std::copy(choice->titles[i].begin(), choice->titles[i].end(), copy.descStr);
    remoteCores[owners[i]].selected.push_back(copy);
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
