// The running script host's progress record (core/runtime/records/script_progress.h) and the history
// its GUI relay keeps of it (script_history.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/subscription_link.h"
#include "core/runtime/records/script_progress.h"
#include "core/scripting/script_history.h"
#include "core/scripting/xml_script_parser.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

constexpr size_t kTextUnits = sizeof(SLWSWS_ScriptProgress::text) / sizeof(char16_t);

// Cuts the text to leave room for the terminator. The whole field is cleared first, so no tail of
// a longer, earlier text is published.
void SetText(SLWSWS_ScriptProgress* record, std::u16string_view text) {
  const size_t n = std::min(text.size(), kTextUnits - 1);
  std::memset(record->text, 0, sizeof(record->text));
  std::memcpy(record->text, text.data(), n * sizeof(char16_t));
}

// The element as the DOM writes its start tag, without the angle brackets and closing slash:
// "task type="behaviour" action="start"".
std::string StartTag(const lwos::xml::Node& element) {
  // The copy takes the name and attributes but no children, so the written document is a single
  // tag: <task action="start"/> is trimmed to task action="start".
  lwos::xml::Document document;
  lwos::xml::Node copy = document.AppendElement(element.Name());
  for (const std::string& name : element.AttributeNames()) {
    copy.SetAttribute(name, *element.Attribute(name));
  }
  const std::string xml = document.ToUtf8();
  const size_t close = xml.find('>');
  if (close == std::string::npos) return xml;
  size_t end = close;
  if (end > 0 && xml[end - 1] == '/') --end;
  while (end > 0 && xml[end - 1] == ' ') --end;
  size_t begin = 0;
  if (begin < end && xml[begin] == '<') ++begin;
  while (begin < end && xml[begin] == ' ') ++begin;
  return begin < end ? xml.substr(begin, end - begin) : xml;
}

}  // namespace

// Starts a new record from a step count, a path or a message. With none of them the record is
// published inactive and 0 is returned, and the later step calls refuse until a Begin succeeds.
// The result does not tell whether publishing worked.
int SLWSWS_ScriptProgress::Begin(int32_t steps, const char* path,
                                 LWRunTimeEnvironement::CLWInterOb* link, uint32_t lockTimeout,
                                 const char16_t* message, int32_t loadError) {
  Reset();
  int things = 0;
  if (steps != 0) {
    qSteps = steps;
    ++things;
  }
  if (path != nullptr && path[0] != 0) {
    std::strncpy(scriptPath, path, sizeof(scriptPath) - 1);
    ++things;
  }
  if (message != nullptr && message[0] != 0) {
    SetText(this, message);
    ++things;
  }
  // Must be set after the reset and before publishing, which sends through this link.
  pLink = link;
  timeout = lockTimeout;
  errLoad = loadError;
  if (things == 0) {
    Publish();
    return 0;
  }
  bActive = 1;
  Publish();
  return 1;
}

int SLWSWS_ScriptProgress::SetStep(int32_t index,
                                   const LWRunTimeEnvironement::CLWSWS_XmlScriptNode* task) {
  if (bActive == 0 || bFinished != 0) return 0;
  // Repeating the current index succeeds without publishing again or reopening a step that has
  // ended.
  if (index == iStep) return 1;
  iStep = index;
  outcome = 0;
  code = 1;
  bStepPending = 1;
  if (task != nullptr && !task->Element().IsEmpty()) {
    SetText(this, lwos::Utf8ToUtf16(StartTag(task->Element())));
  } else {
    SetText(this, u"");
  }
  Publish();
  return 1;
}

int SLWSWS_ScriptProgress::EndStep(int32_t taskOutcome, int32_t taskCode) {
  if (bActive == 0 || bFinished != 0) return 0;
  // Only the first end after SetStep is recorded; a further call returns 1 and changes nothing.
  if (bStepPending != 0) {
    outcome = taskOutcome;
    code = taskCode;
    bStepPending = 0;
    Publish();
  }
  return 1;
}

int SLWSWS_ScriptProgress::Finish(int32_t endCode) {
  if (bActive == 0 || bFinished != 0) return 0;
  iStep = qSteps;
  bFinished = 1;
  outcome = 1;
  code = endCode;
  SetText(this, u"");
  Publish();
  return 1;
}

int SLWSWS_ScriptProgress::Publish() {
  if (pLink == nullptr) return 0;
  lwos::SYSTEMTIME now{};
  lwos::GetLocalTime(&now);
  lwos::FILETIME fileTime{};
  if (!lwos::SystemTimeToFileTime(&now, &fileTime)) return 0;
  std::memcpy(localTime, &now, sizeof(localTime));
  const uint64_t time = lwos::FileTimeToUint64(fileTime);
  // Keeps the stamp rising even when the clock stands still or is set back: after 1000, a time of
  // 990 gives 1001. It advances even if the link cannot be locked afterwards.
  stamp = time > stamp ? time : stamp + 1;
  LWRunTimeEnvironement::SLWLinkHold hold(pLink, 2, timeout);
  if (!hold) return 0;
  return pLink->Write(LWRunTimeEnvironement::kChannelScriptProgress, this) == 1 ? 1 : 0;
}

// Writes fixed offsets byte by byte, lowest byte first, so the layout does not depend on the
// struct's padding. An inactive record gives an entry of zeros.
void WriteScriptHistoryEntry(const SLWSWS_ScriptProgress& record, uint8_t* entry) {
  std::memset(entry, 0, kScriptHistoryEntryBytes);
  if (record.bActive == 0) return;
  auto put32 = [entry](size_t offset, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) entry[offset + k] = static_cast<uint8_t>(bits >> (8 * k));
  };
  put32(0, record.bActive);
  put32(4, record.errLoad);
  put32(8, record.bFinished);
  put32(12, record.qSteps);
  std::memcpy(entry + 16, record.scriptPath, sizeof(record.scriptPath) - 1);
  put32(276, record.bStepPending);
  put32(280, record.iStep);
  put32(284, record.outcome);
  put32(288, record.code);
  // Leaves out the last unit, so the cleared entry always ends the text with a zero.
  for (size_t k = 0; k + 1 < kTextUnits; ++k) {
    entry[292 + 2 * k] = static_cast<uint8_t>(record.text[k]);
    entry[293 + 2 * k] = static_cast<uint8_t>(record.text[k] >> 8);
  }
  for (size_t k = 0; k < 8; ++k) {
    entry[2340 + 2 * k] = static_cast<uint8_t>(record.localTime[k]);
    entry[2341 + 2 * k] = static_cast<uint8_t>(record.localTime[k] >> 8);
  }
  // The local time ends at 2356; the four bytes up to 2360 stay zero and put the stamp on a
  // multiple of eight.
  for (int k = 0; k < 8; ++k) entry[2360 + k] = static_cast<uint8_t>(record.stamp >> (8 * k));
}

// Returns 0 without a usable header buffer, and -1 for another control type or when the entries
// cannot be stored. The header is changed in a local copy and written back last, so a refused call
// leaves the stored one as it was.
int AppendScriptHistory(SLWUMA_GUICtrlData* block, const SLWSWS_ScriptProgress& record) {
  if (block == nullptr || block->initBuffer == nullptr || block->initSize < 8) return 0;
  if (block->type != kCtrlTypeScriptHistory) return -1;
  int32_t ring[2];  // the newest entry's index, the number of entries
  std::memcpy(ring, block->initBuffer, sizeof(ring));
  constexpr uint32_t kWorkBytes = kScriptHistoryEntryBytes * kScriptHistoryEntries;
  // A header that is empty or out of range starts the ring afresh; index -1 makes the first entry
  // land at 0.
  if (ring[1] < 1 || ring[1] > kScriptHistoryEntries || ring[0] < 0 || ring[0] >= ring[1]) {
    ring[0] = -1;
    ring[1] = 0;
  }
  if (block->workBuffer == nullptr || block->workSize < kWorkBytes) {
    const uint32_t kept = static_cast<uint32_t>(ring[1]) * kScriptHistoryEntryBytes;
    // The header claims more entries than the buffer holds, so copying them would read past its
    // end.
    if (kept > block->workSize || (kept > 0 && block->workBuffer == nullptr)) return -1;
    // Saved before the buffer is created anew, then copied back into the larger one.
    std::string entries(reinterpret_cast<const char*>(block->workBuffer), kept);
    if (CreateGUICtrlWorkBuffer(block, kWorkBytes, nullptr) != 1) return -1;
    std::memcpy(block->workBuffer, entries.data(), kept);
  }
  if (ring[1] < kScriptHistoryEntries) ++ring[1];
  // An empty ring goes from index -1, count 0 to index 0, count 1. Once full, the index wraps from
  // the last place to 0 and the oldest entry is overwritten.
  ring[0] = ring[0] + 1 >= ring[1] ? 0 : ring[0] + 1;
  WriteScriptHistoryEntry(record, block->workBuffer + uint32_t(ring[0]) * kScriptHistoryEntryBytes);
  std::memcpy(block->initBuffer, ring, sizeof(ring));
  return 1;
}

}  // namespace lw
