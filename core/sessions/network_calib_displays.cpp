/*
 * Turns the display lists answered by cores into one list of usable entries, applies a task's
 * chosen displays to it, and builds the messages that result. ReadDisplayListAnswer unpacks an
 * answer into a control block, CollectUsableDisplays flattens such blocks into entries, and
 * MakeDisplayListBlock packs entries into a block again. ChooseTaskDisplays marks entries in a
 * choice whose vectors run parallel to the entry list, so BuildSelectionChanges needs the same
 * entries in the same order. GroupSelectionChanges then cuts the changes into payloads by agent
 * and core. Nothing is kept between calls.
 */
#include "core/sessions/network_calib_displays.h"

#include <algorithm>
#include <cstring>

namespace LWRunTimeEnvironement {
namespace {

// A field filled to its last byte has no terminator, so the length is bounded by the field's size.
std::string NameOf(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

std::u16string WideOf(const char16_t* field, size_t size) {
  size_t length = 0;
  while (length < size && field[length] != u'\0') ++length;
  return std::u16string(field, length);
}

// Widening character by character is enough, as a decimal number consists of ASCII characters.
std::u16string WideNumber(int32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// An element that fails this test, for instance with zero split rows, stands for the whole display
// with all its parts.
bool NamesOnePart(const SLWTaskDisplayElement& element) {
  return element.splitRow >= 0 && element.splitCol >= 0 && element.splitRows >= 1 &&
         element.splitCols >= 1;
}

bool IsSplit(const lw::SLWRemoteDisplayEntry& entry) {
  return entry.splitRowQ > 0 || entry.splitColQ > 0;
}

// Position and grid size must both agree: part 0,1 of a 1 by 2 split is not part 0,1 of a 2 by 2
// split.
bool SamePart(const lw::SLWRemoteDisplayEntry& entry, const SLWTaskDisplayElement& element) {
  return entry.splitRow == element.splitRow && entry.splitCol == element.splitCol &&
         entry.splitRowQ == element.splitRows && entry.splitColQ == element.splitCols;
}

// The copy's title: the element's name (a part's with its position); kept only when it differs
// from the entry's own.
void TitleChosen(const lw::SLWRemoteDisplayEntry& entry, const std::u16string& name, size_t at,
                 SLWDisplayChoice* choice) {
  // Marked before the name is looked at, so an element without a name still selects its display.
  choice->chosen[at] = 1;
  if (name.empty()) return;
  std::u16string title = name;
  if (IsSplit(entry)) {
    // An element named "Left" gives the part in row 0, column 1 the title "Left  [ 0,1 ]".
    title += u"  [ " + WideNumber(entry.splitRow) + u"," + WideNumber(entry.splitCol) + u" ]";
  }
  // Cut to what the entry's field holds beside a terminator, and cut before the comparison, so a
  // long name already stored in shortened form does not count as a change.
  title.resize(std::min<size_t>(title.size(), std::size(entry.descStr) - 1));
  if (title == WideOf(entry.descStr, std::size(entry.descStr))) return;
  choice->titles[at] = std::move(title);
  choice->namesChanged = true;
}

}  // namespace

// Unpacks an answer made of a 108-byte query, a 20-byte head, the init bytes and the work bytes.
// Returns 1 when read, 0 when the answer is too short or of another type, and -1 when memory runs
// out; the block is left freed unless the result is 1.
int ReadDisplayListAnswer(const uint8_t* answer, uint32_t size, lw::SLWUMA_GUICtrlData* block) {
  block->Free();
  constexpr uint32_t kQuerySize = 108;
  constexpr uint32_t kHeadSize = 20;
  if (answer == nullptr || size < kQuerySize + kHeadSize) return 0;
  uint32_t head[5];
  std::memcpy(head, answer + kQuerySize, sizeof head);
  const uint64_t initSize = head[1];
  const uint64_t workSize = head[3];
  // Both sizes come from the answer, so they are added in 64 bits; a 32-bit sum could wrap and
  // pass the check.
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
  block->type = lw::kGUICtrlTypeRemoteDisplays;
  block->initSize = static_cast<uint32_t>(initSize);
  block->workSize = static_cast<uint32_t>(workSize);
  return 1;
}

std::vector<SLWTaskDisplayElement> TaskMemberDisplays(const lw::SLWUMA_GUICtrlData& member) {
  std::vector<SLWTaskDisplayElement> elements;
  if (member.workBuffer == nullptr) return elements;
  // The division drops a trailing piece smaller than one element.
  const uint32_t count = member.workSize / sizeof(SLWTaskDisplayElement);
  elements.resize(count);
  if (count != 0) std::memcpy(elements.data(), member.workBuffer, count * sizeof elements[0]);
  return elements;
}

bool IsUsableDisplayEntry(const lw::SLWRemoteDisplayEntry& entry) {
  return entry.resID >= 0 && entry.tKind == 0;
}

// Joins the lists in the order given, skipping null ones, other control types and those without a
// work buffer. The resulting index is what a choice refers to later.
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
      // Copied out rather than cast, so the byte buffer need not be aligned for the entry type.
      std::memcpy(&entry, list->workBuffer + i * sizeof entry, sizeof entry);
      if (IsUsableDisplayEntry(entry)) entries.push_back(entry);
    }
  }
  return entries;
}

// An empty entry list is valid: the block then has its two init words, the start flag and a count
// of 0, and no work buffer. Returns 0 with the block freed when an allocation fails.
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

// Returns 0, or an error at the first element whose core is not among the given cores or whose
// display matches no entry. Marks made by earlier elements stay in the choice on an error, so its
// content counts only when 0 is returned.
int ChooseTaskDisplays(const std::vector<SLWTaskDisplayElement>& elements,
                       const std::vector<lw::SLWRemoteDisplayEntry>& entries,
                       const std::vector<std::string>& cores, SLWDisplayChoice* choice) {
  choice->chosen.assign(entries.size(), 0);
  choice->titles.assign(entries.size(), std::u16string());
  choice->namesChanged = false;
  // Displays already chosen as a whole, by handle and core, since the same handle value may occur
  // on two cores. The first whole element decides the title; a repeat changes nothing.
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
      // Set on the handle and core alone, so a part element whose position fits no entry selects
      // nothing but is not reported as a missing display.
      matched = true;
      if (onePart) {
        // Exactly that part, under the entry's own title.
        if (SamePart(entries[i], element)) choice->chosen[i] = 1;
        continue;
      }
      // Breaks after the match was noted, so a repeated element does not end in the missing
      // display error.
      if (taken) break;
      // The display, and every part of it when it is split.
      TitleChosen(entries[i], name, i, choice);
      // An unsplit display has a single entry to mark; for a split one the loop goes on to its
      // other parts.
      if (!IsSplit(entries[i])) break;
    }
    if (!matched) return kErrChoiceNoDisplay;
    // Part elements are not recorded, so two parts of one display can be listed one after the
    // other.
    if (!onePart && !taken) handlesTaken.push_back(handle);
  }
  return 0;
}

// Lists just the entries whose selection differs from the choice. An entry that is selected now
// but not chosen yields a change with bSelect 0, so displays left out of the choice are
// deselected.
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
    std::memcpy(change.szCore, entry.szName, sizeof change.szCore);
    change.bChange = 1;
    change.bSelect = chosen ? 1 : 0;
    changes.push_back(change);
  }
  return changes;
}

// Joins neighbouring changes only, without sorting. Agents 3, 3, 5 on one core give two messages
// with counts 2 and 1, while the order 3, 5, 3 gives three.
std::vector<SLWSelectionMessage> GroupSelectionChanges(
    const std::vector<SLWDisplaySelChange>& changes) {
  std::vector<SLWSelectionMessage> messages;
  for (size_t i = 0; i < changes.size();) {
    const std::string core = NameOf(changes[i].szCore, sizeof changes[i].szCore);
    size_t end = i;
    // The first change matches itself, so each group has at least one member and the outer loop
    // moves on.
    while (end < changes.size() && changes[end].agentId == changes[i].agentId &&
           NameOf(changes[end].szCore, sizeof changes[end].szCore) == core) {
      ++end;
    }
    // The payload opens with four words: agent type, agent id, number of changes and 0. The type
    // is taken from the group's first change.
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

namespace {

void PutWord(std::vector<uint8_t>* bytes, size_t at, int32_t value) {
  std::memcpy(bytes->data() + at, &value, sizeof value);
}

// The layout's sizes fit together: the 132-byte head is the query, a 20-byte block head and one
// count word, and a 128-character title from byte 808 ends at 1064, where an entry's last word
// sits.
constexpr size_t kTitleQuerySize = 108;
constexpr size_t kTitleHeadSize = 132;
constexpr size_t kTitleEntrySize = 1068;
constexpr size_t kTitleTextAt = 808;
constexpr size_t kTitleTextLength = 128;
constexpr int32_t kTitleCtrlType = 14;

}  // namespace

// Pairs displays with titles by index and ignores the surplus of the longer list. Returns an empty
// message when no pair is left or the query is not 108 bytes long. Two titles make 132 + 2 * 1068
// = 2268 bytes.
std::vector<uint8_t> BuildDisplayTitleMessage(const std::vector<uint8_t>& query, int32_t value,
                                              int32_t entryId,
                                              const std::vector<int32_t>& displays,
                                              const std::vector<std::u16string>& titles) {
  const size_t count = std::min(displays.size(), titles.size());
  if (count == 0 || query.size() != kTitleQuerySize) return {};
  // Zero-filled, so unset words read as 0 and a short title is terminated without a further write.
  std::vector<uint8_t> bytes(kTitleHeadSize + count * kTitleEntrySize, 0);
  std::memcpy(bytes.data(), query.data(), kTitleQuerySize);
  PutWord(&bytes, 4, value);
  PutWord(&bytes, 8, entryId);
  PutWord(&bytes, 24, 2);
  // From byte 108 on this is the block layout ReadDisplayListAnswer takes apart: type, init size
  // at 112, work size at 120, then the init bytes at 128, here the entry count.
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
    std::memcpy(bytes.data() + at + kTitleTextAt, titles[i].data(), length * sizeof(char16_t));
    PutWord(&bytes, at + 1064, 1);
  }
  return bytes;
}

}  // namespace LWRunTimeEnvironement
