/*
 * Resets display mode and adapter records, copies mode lists, computes display scales and ties
 * split settings to displays. The mode record resets zero everything first and then set size words
 * and other non-zero defaults, so that order must stay. GlobalUseStringID is shared by the
 * usability check and the matching functions, which keeps them agreed on whether an id text
 * counts. Failed allocations while copying a mode list or appending a split are caught here and do
 * not reach the caller.
 */
#include "core/runtime/records/display_enumeration.h"

#include <cstring>
#include <new>

namespace lw {

SLWDisplaySplit GlobalExtDisplaySplit;
int32_t GlobalUseStringID = 1;

namespace {

// Sizes and ratios up to this value count as missing, which also keeps the divisions in
// ComputeScale away from zero.
constexpr double kNoSize = 1e-7;

template <typename T>
void Zero(T* record) {
  // Fits only records for which all zero bytes are a valid state; one that owned memory would lose
  // its pointer here.
  std::memset(static_cast<void*>(record), 0, sizeof(T));
}

void ClearDisplayMode(SLWOSDisplayMode* mode) {
  Zero(mode);
  mode->dmSize = kOSDisplayModeSize;
}

bool HasText(const char16_t* text) {
  return text[0] != u'\0';
}

// Exact comparison of two texts of at most n characters each, up to their terminators.
bool SameText(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == u'\0') return true;
  }
  // No terminator within n characters: two fields filled to their end with the same text are
  // equal.
  return true;
}

bool IsNeitherZeroNorOne(int32_t mode) {
  return mode != 0 && mode != 1;
}

}  // namespace

void ResetMonitorModeRecord(SLWMonitorModeRecord* record) {
  Zero(record);
  record->monitor.cbSize = kOSMonitorInfoSize;
  record->mode.dmSize = kOSDisplayModeSize;
  record->iWordA = 2;
  record->iWordB = 10;
  record->iIndex = -1;
}

void ClearDisplayAdapterDef(SLWDisplayAdapterDef* definition) {
  std::memset(definition->szDevicePath, 0, sizeof(definition->szDevicePath));
  definition->pathName.Clear();
  std::memset(definition->expectedArea, 0, sizeof(definition->expectedArea));
  definition->iOsDisplay = -1;
  definition->device.Init();
  definition->device.interfaceName.Clear();
  ResetMonitorModeRecord(&definition->monitor);
}

void ResetDisplayModeEntry(SLWDisplayModeEntry* entry) {
  Zero(entry);
  ClearDisplayMode(&entry->mode);
  entry->iOsDisplay = -1;
  entry->iWordA = 2;
  entry->iWordB = 10;
}

void InitDisplayModeEntry(SLWDisplayModeEntry& entry) {
  ResetDisplayModeEntry(&entry);
  entry.deviceId.Clear();
  std::memset(entry.outputState, 0, sizeof(entry.outputState));
}

void SLWDisplayModeList::Release() {
  vEntries.Reserve(0, false);
}

void SLWDisplayModeList::ResetHeader() {
  // Drops the entries by count alone; giving up storage is left to Release, which Assign calls
  // first on failure.
  vEntries.count = 0;
  std::memset(header, 0, sizeof(header));
  header[0] = 4;
  header[11] = 4;
  iHeaderSize = static_cast<int32_t>(sizeof(header));
}

int SLWDisplayModeList::Assign(const SLWDisplayModeList& source) {
  // Besides saving work, this keeps the memcpy below from getting the same header as source and
  // target.
  if (&source == this) return 1;
  bool copied = false;
  // The copy can fail by its result or by an exception; both end in the same flag and the same
  // cleanup.
  try {
    copied = vEntries.Assign(source.vEntries) == 1;
  } catch (const std::bad_alloc&) {
    copied = false;
  }
  if (!copied) {
    // A failed copy leaves an empty list with the default header, never entries of one list under
    // the header of another.
    Release();
    ResetHeader();
    return 0;
  }
  std::memcpy(header, source.header, sizeof(header));
  iHeaderSize = static_cast<int32_t>(sizeof(header));
  return 1;
}

// Uses the wanted size, or the matched monitor's rectangle when either wanted side is missing.
// With neither available it returns 0 and leaves the scales as they were.
int SLWDisplayIdentEntry::ComputeScale() {
  double w = static_cast<float>(cxWanted);
  double h = static_cast<float>(cyWanted);
  if (w <= kNoSize || h <= kNoSize) {
    if (bMatched == 0) return 0;
    w = static_cast<float>(rcMonitor[2] - rcMonitor[0]);
    h = static_cast<float>(rcMonitor[3] - rcMonitor[1]);
    if (w <= kNoSize || h <= kNoSize) return 0;
  }
  const bool ratios = rRatioX > kNoSize && rRatioY > kNoSize;
  const bool plainModes = !IsNeitherZeroNorOne(tScaleX) && !IsNeitherZeroNorOne(tScaleY);
  if (!ratios || plainModes) {
    // Each axis is scaled on its own: 1920 by 1080 gives 1/1920 and 1/1080.
    rScaleX = static_cast<float>(1.0 / w);
    rScaleY = static_cast<float>(1.0 / h);
  } else if (IsNeitherZeroNorOne(tScaleX) && tScaleY == 1) {
    // The width leads and the height follows the ratio: width 1920 with ratios 16 and 9 gives
    // 1/1920 across and 1/1920 * 9/16 down.
    const double x = 1.0 / w;
    rScaleX = static_cast<float>(x);
    rScaleY = static_cast<float>(x * rRatioY / rRatioX);
  } else if (tScaleX == 1 && IsNeitherZeroNorOne(tScaleY)) {
    // The mirrored case: height 1080 with ratios 16 and 9 gives 1/1080 down and 1/1080 * 16/9
    // across.
    const double y = 1.0 / h;
    rScaleY = static_cast<float>(y);
    rScaleX = static_cast<float>(y * rRatioX / rRatioY);
  } else {
    // Reached when both modes are other than 0 and 1, or one is and the other is 0. The ratios are
    // then the scales themselves and the size plays no part.
    rScaleX = rRatioX;
    rScaleY = rRatioY;
  }
  return 1;
}

void SLWDisplayIdentEntry::ClearMatch() {
  // Zeroes from bMatched to the end of the object, so member order matters: a field that must
  // survive belongs before bMatched, and one added behind it is cleared too.
  auto* from = reinterpret_cast<unsigned char*>(&bMatched);
  std::memset(from, 0, sizeof(*this) - offsetof(SLWDisplayIdentEntry, bMatched));
}

int IsUsableDisplaySplit(const SLWDisplaySplit& split) {
  // With GlobalUseStringID at 0, a split that has an id text but a negative iAdapter names no
  // display.
  const bool named = split.iAdapter >= 0 || (GlobalUseStringID != 0 && HasText(split.strDispID));
  const bool cut = split.qHorizontal != 0 || split.qVertical != 0;
  return named && cut ? 1 : 0;
}

namespace {

// By id text when the option allows it and the split has one, else by display index.
int MatchesDisplay(int32_t index, const char16_t (&id)[kDisplayIdLength],
                   const SLWDisplaySplit& split) {
  if (GlobalUseStringID == 0 || !HasText(split.strDispID)) {
    return split.iAdapter == index ? 1 : 0;
  }
  static_assert(sizeof(split.strDispID) == sizeof(id));
  // The index is no fallback here: a split with an id text that differs does not match, even if
  // its iAdapter equals the display's index.
  return SameText(split.strDispID, id, kDisplayIdLength) ? 1 : 0;
}

}  // namespace

int MatchesDisplaySplit(const SLWDisplayModeEntry* record, const SLWDisplaySplit& split) {
  if (record == nullptr) return 0;
  return MatchesDisplay(record->iOsDisplay, record->szDisplayId, split);
}

int MatchesDisplaySplit(const SLWUMA_GUIDisplayModeItem* record, const SLWDisplaySplit& split) {
  if (record == nullptr) return 0;
  return MatchesDisplay(record->iDisplay, record->szMonitorPath, split);
}

int MatchesDisplaySplit(const SLWDisplayAdapterDef* record, const SLWDisplaySplit& split) {
  if (record == nullptr) return 0;
  return MatchesDisplay(record->iOsDisplay, record->szDevicePath, split);
}

int BuildSplitFromConfigEntry(const SLWUMA_GUIDisplayModeItem* entry, SLWDisplaySplit* split) {
  if (entry == nullptr || split == nullptr || entry->iDisplay < 0) return 0;
  if (entry->qSplitHorizontal == 0 && entry->qSplitVertical == 0) return 0;
  // Comes after the checks, so a refused entry leaves the caller's split untouched.
  split->Reset();
  int32_t length = 0;
  while (length < kDisplayIdLength && entry->szMonitorPath[length] != u'\0') ++length;
  static_assert(sizeof(split->strDispID) == sizeof(entry->szMonitorPath));
  // A path that fills the whole field is copied without a terminator, which SameText can handle.
  std::memcpy(split->strDispID, entry->szMonitorPath, sizeof(char16_t) * length);
  split->qDispIDLength = length;
  // The item carries the interface name only as text (at most its 128 characters are read).
  split->interfaceName.Parse(entry->szInterfaceName);
  // The parse result is not consulted: the split is built even when the interface name has too few
  // marks.
  split->iAdapter = entry->iDisplay;
  split->qHorizontal = entry->qSplitHorizontal;
  split->qVertical = entry->qSplitVertical;
  return 1;
}

void PushExtDisplaySplit(DisplaySplitArray* splits) {
  if (splits == nullptr) return;
  try {
    // Running out of memory is not reported, so a caller can notice it only by the unchanged
    // count.
    splits->PushBack(GlobalExtDisplaySplit);
  } catch (const std::bad_alloc&) {
    // Nothing appended.
  }
}

}  // namespace lw
