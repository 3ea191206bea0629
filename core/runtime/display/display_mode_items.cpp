/*
 * Converts display mode lists into the items of a control data block and back, and supplies the
 * arithmetic around them: resolution presets, the bounding box of the displays, placement beside
 * that box and the choice of the closest mode. ComputeDisplayListBounds leaves the edges and the
 * entries that own them in the list header, so it has to run before PlaceRelativeToBounds, which
 * reads both. Items travel as plain bytes in the block's work buffer, with their count in the init
 * buffer.
 */
#include "core/runtime/display/display_mode_items.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lw {

namespace {

struct Preset {
  uint32_t width;
  uint32_t height;
};

// A preset's id is its position plus one, so 720x480 is 1, 1920x1080 is 18 and 2560x2048 is 22.
// Inserting or reordering rows would change the meaning of ids already in use.
constexpr Preset kPresets[] = {
    {720, 480},   {768, 576},   {800, 600},   {854, 480},   {1024, 768},  {1280, 720},
    {1280, 768},  {1360, 768},  {1280, 800},  {1280, 854},  {1280, 960},  {1280, 1024},
    {1400, 1050}, {1440, 900},  {1440, 960},  {1600, 1200}, {1680, 1050}, {1920, 1080},
    {1920, 1200}, {2048, 1536}, {2560, 1600}, {2560, 2048},
};
constexpr int32_t kPresetCount = static_cast<int32_t>(std::size(kPresets));

// Overwrites the last unit whatever it holds, so a text that fills its array loses one character
// and a shorter one is unchanged.
template <size_t N>
void Terminate(char16_t (&text)[N]) {
  text[N - 1] = u'\0';
}

// A display without a size is refused because its inclusive right and bottom edges would fall
// before its origin.
bool IsPrimaryWithSize(const SLWDisplayModeEntry& e) {
  return e.bPresent != 0 && e.bFlag != 0 && e.mode.dmPelsWidth != 0 && e.mode.dmPelsHeight != 0;
}

// The edge is inclusive: position 1920 with width 1280 gives 3199, the last column covered.
int32_t Right(const SLWDisplayModeEntry& e) {
  return e.mode.dmPositionX + static_cast<int32_t>(e.mode.dmPelsWidth) - 1;
}
int32_t Bottom(const SLWDisplayModeEntry& e) {
  return e.mode.dmPositionY + static_cast<int32_t>(e.mode.dmPelsHeight) - 1;
}

}  // namespace

bool ResolutionPresetSize(int32_t id, uint32_t* width, uint32_t* height) {
  // An id outside 1 to 22 leaves both outputs unwritten, which is why SetResolutionPreset starts
  // its own at 0.
  if (id < 1 || id > kPresetCount) return false;
  *width = kPresets[id - 1].width;
  *height = kPresets[id - 1].height;
  return true;
}

// Only an exact match of both dimensions counts; 0 means no preset and is itself refused by
// ResolutionPresetSize.
int32_t ResolutionPresetId(uint32_t width, uint32_t height) {
  for (int32_t i = 0; i < kPresetCount; ++i) {
    if (kPresets[i].width == width && kPresets[i].height == height) return i + 1;
  }
  return 0;
}

bool SetResolutionPreset(SLWOSDisplayMode* mode, int32_t id) {
  uint32_t width = 0;
  uint32_t height = 0;
  if (!ResolutionPresetSize(id, &width, &height)) {
    // Only the field bits are dropped; the width and height already in the mode keep their values
    // but are no longer marked as set.
    mode->dmFields &= ~(kModeWidth | kModeHeight);
    return false;
  }
  mode->dmPelsWidth = width;
  mode->dmPelsHeight = height;
  mode->dmFields |= kModeWidth | kModeHeight;
  return true;
}

void ComputeDisplayListBounds(SLWDisplayModeList* list) {
  int32_t* h = list->header;
  // The end of std::fill is exclusive, hence the + 1 to include kListBottomEntry. Without a usable
  // primary entry these zeros are the result.
  std::fill(h + kListLeft, h + kListBottomEntry + 1, 0);
  const DisplayModeEntryArray& entries = list->vEntries;
  int32_t first = -1;
  for (int32_t i = 0; i < entries.count && first < 0; ++i) {
    if (IsPrimaryWithSize(entries.data[i])) first = i;
  }
  if (first < 0) return;
  const SLWDisplayModeEntry& p = entries.data[first];
  h[kListLeft] = p.mode.dmPositionX;
  h[kListTop] = p.mode.dmPositionY;
  h[kListRight] = Right(p);
  h[kListBottom] = Bottom(p);
  // The primary owns all four edges at first; an entry takes one over only by reaching further
  // out.
  std::fill(h + kListLeftEntry, h + kListBottomEntry + 1, first);
  for (int32_t i = 0; i < entries.count; ++i) {
    const SLWDisplayModeEntry& e = entries.data[i];
    // Only present entries whose bFlag is 0 can widen the box.
    if (i == first || e.bPresent == 0 || e.bFlag != 0) continue;
    // The comparisons are strict, so of several entries on the same edge the earliest to reach it
    // remains the owner, and the primary wins a tie.
    if (e.mode.dmPositionX < h[kListLeft]) {
      h[kListLeft] = e.mode.dmPositionX;
      h[kListLeftEntry] = i;
    }
    if (e.mode.dmPositionY < h[kListTop]) {
      h[kListTop] = e.mode.dmPositionY;
      h[kListTopEntry] = i;
    }
    // With a primary covering columns 0 to 1919, an entry at 1920 of width 1280 moves the right
    // edge to 3199 and becomes its owner.
    if (Right(e) > h[kListRight]) {
      h[kListRight] = Right(e);
      h[kListRightEntry] = i;
    }
    if (Bottom(e) > h[kListBottom]) {
      h[kListBottom] = Bottom(e);
      h[kListBottomEntry] = i;
    }
  }
}

bool PlaceRelativeToBounds(const SLWDisplayModeList& list, int32_t self, int32_t code,
                           SLWOSDisplayMode* mode) {
  // An unknown code leaves the mode entirely alone, whereas an unusable edge entry below also
  // clears the mode's position bit.
  if (code < 1 || code > 4) return false;
  const int32_t* h = list.header;
  // Codes 1..4 use the left, right, top and bottom edges.
  static constexpr int kEdgeWord[] = {kListLeftEntry, kListRightEntry, kListTopEntry,
                                      kListBottomEntry};
  const int32_t edgeEntry = h[kEdgeWord[code - 1]];
  // A display cannot be placed beside itself, and the index has to be checked against the list
  // before it is used to read an entry.
  if (edgeEntry == self || edgeEntry < 0 || edgeEntry >= list.vEntries.count) {
    mode->dmFields &= ~kModePosition;
    return false;
  }
  const SLWOSDisplayMode& other = list.vEntries.data[edgeEntry].mode;
  const auto width = static_cast<int32_t>(mode->dmPelsWidth);
  const auto height = static_cast<int32_t>(mode->dmPelsHeight);
  switch (code) {
    case 1:
      // With the left edge at 0, a 1280 wide mode goes to -1280 and ends at column -1, directly
      // beside the box. The other coordinate is taken from the edge's owner, so the two displays
      // line up.
      mode->dmPositionX = h[kListLeft] - width;
      mode->dmPositionY = other.dmPositionY;
      break;
    case 2:
      // The stored edge is the last covered column, so 1919 + 1 = 1920 is the first free one.
      mode->dmPositionX = h[kListRight] + 1;
      mode->dmPositionY = other.dmPositionY;
      break;
    case 3:
      mode->dmPositionX = other.dmPositionX;
      mode->dmPositionY = h[kListTop] - height;
      break;
    default:
      mode->dmPositionX = other.dmPositionX;
      mode->dmPositionY = h[kListBottom] + 1;
      break;
  }
  mode->dmFields |= kModePosition;
  return true;
}

// Narrows the list in three passes: the closest size, then the colour depth available at that
// size, then the closest frequency for that size and depth. Size therefore outranks frequency: a
// mode with the exact frequency but a less close size is not chosen.
SLWOSDisplayMode ChooseDisplayMode(const std::vector<SLWDisplayModeChoice>& modes, uint32_t width,
                                   uint32_t height, int32_t frequency) {
  SLWOSDisplayMode chosen{};
  chosen.dmSize = kOSDisplayModeSize;
  chosen.dmFields = kModeWidth | kModeHeight | kModeBitsPerPixel | kModeFrequency;
  const auto distance = [](uint32_t a, uint32_t b) {
    // Subtracting the smaller from the larger avoids unsigned wraparound, and 64 bits leave room
    // for the sum of two distances.
    return a > b ? uint64_t{a} - b : uint64_t{b} - a;
  };
  const SLWDisplayModeChoice* sized = nullptr;
  uint64_t best = UINT64_MAX;
  for (const SLWDisplayModeChoice& m : modes) {
    // A mode with any zero value is incomplete and must not win on size alone.
    if (m.width == 0 || m.height == 0 || m.bitsPerPixel == 0 || m.frequency == 0) continue;
    const uint64_t d = distance(m.width, width) + distance(m.height, height);
    // For a wish of 1900x1000, 1920x1080 scores 20 + 80 = 100 and beats 1680x1050 with 220 + 50 =
    // 270. On equal scores the mode listed first stays.
    if (d < best) {
      best = d;
      sized = &m;
      if (d == 0) break;
    }
  }
  // With no complete mode to pick from, the requested size is returned as it is with 32 bits, and
  // a frequency of 0 or -1 becomes 60.
  if (sized == nullptr) {
    chosen.dmPelsWidth = width;
    chosen.dmPelsHeight = height;
    chosen.dmBitsPerPel = 32;
    chosen.dmDisplayFrequency = frequency == 0 || frequency == -1 ? 60 : frequency;
    return chosen;
  }
  uint32_t bits = 0;
  // Depths are tried in order of preference, so the first one found at the chosen size ends the
  // search.
  for (uint32_t wanted : {32u, 24u, 16u, 8u}) {
    for (const SLWDisplayModeChoice& m : modes) {
      if (m.width == sized->width && m.height == sized->height && m.bitsPerPixel == wanted &&
          m.frequency != 0) {
        bits = wanted;
        break;
      }
    }
    if (bits != 0) break;
  }
  // Reached when the size is offered only in depths outside the four tried, such as 30 bits; the
  // size winner's own depth is used.
  if (bits == 0) bits = sized->bitsPerPixel;
  const SLWDisplayModeChoice* timed = nullptr;
  uint64_t nearest = UINT64_MAX;
  // A negative wish counts as 0, and the nearest frequency to 0 is the lowest one offered.
  const auto wish = static_cast<uint32_t>(std::max(frequency, 0));
  for (const SLWDisplayModeChoice& m : modes) {
    if (m.width != sized->width || m.height != sized->height || m.bitsPerPixel != bits ||
        m.frequency == 0) {
      continue;
    }
    const uint64_t d = distance(m.frequency, wish);
    if (d < nearest) {
      nearest = d;
      timed = &m;
      if (d == 0) break;
    }
  }
  if (timed == nullptr) timed = sized;
  chosen.dmPelsWidth = timed->width;
  chosen.dmPelsHeight = timed->height;
  chosen.dmBitsPerPel = timed->bitsPerPixel;
  chosen.dmDisplayFrequency = timed->frequency;
  return chosen;
}

// Flattens one list entry into the item layout. Zeroing the whole item first also clears its
// padding and the words that are filled only under a condition.
void DisplayModeEntryToItem(const SLWDisplayModeEntry& entry, SLWUMA_GUIDisplayModeItem* item) {
  std::memset(static_cast<void*>(item), 0, sizeof(*item));
  item->bAttached = entry.bPresent;
  item->bPrimary = entry.bFlag;
  std::memcpy(item->szDeviceName, entry.szName, sizeof(item->szDeviceName));
  // Copied names may fill their arrays completely, so each copy is followed by a forced
  // terminator.
  item->szDeviceName[kDisplayNameLength - 1] = '\0';
  std::memcpy(item->szLabel, entry.szLabel, sizeof(item->szLabel));
  Terminate(item->szLabel);
  std::memcpy(item->szMonitorPath, entry.szDisplayId, sizeof(item->szMonitorPath));
  Terminate(item->szMonitorPath);
  std::memcpy(item->szInterfaceName, entry.deviceId.szName, sizeof(item->szInterfaceName));
  Terminate(item->szInterfaceName);
  item->iDisplay = entry.iOsDisplay;
  item->deviceWords[0] = entry.iDisplay;
  item->deviceWords[1] = entry.iWords[0];
  item->deviceWords[2] = entry.iWords[1];
  item->deviceWords[3] = entry.iWordA;
  item->iReserved = entry.iWordB;
  // Reduces the field mask to 0 or 1; which fields were set is not carried over.
  item->bModeFields = entry.mode.dmFields != 0 ? 1 : 0;
  item->x = entry.mode.dmPositionX;
  item->y = entry.mode.dmPositionY;
  item->cx = static_cast<int32_t>(entry.mode.dmPelsWidth);
  item->cy = static_cast<int32_t>(entry.mode.dmPelsHeight);
  item->iBitsPerPixel = static_cast<int32_t>(entry.mode.dmBitsPerPel);
  item->iFrequency = static_cast<int32_t>(entry.mode.dmDisplayFrequency);
  int32_t state[10];
  static_assert(sizeof(state) == sizeof(entry.outputState));
  std::memcpy(state, entry.outputState, sizeof(state));
  // The output words stay 0 together with bOutputState when the first state word is 0.
  if (state[0] != 0) {
    item->bOutputState = 1;
    item->outputWords[0] = state[1] == 2 ? 1 : 0;
    item->outputWords[1] = state[2] == 1 ? 1 : 0;
    item->outputWords[2] = state[4] == 3 ? 1 : 0;
    item->outputWords[3] = state[4] == 2 ? 1 : 0;
    item->outputWords[4] = state[5];
    // The last two are crossed: state word 7 goes to output word 5 and state word 6 to output word
    // 6.
    item->outputWords[5] = state[7];
    item->outputWords[6] = state[6];
  }
  item->iResolutionPreset = ResolutionPresetId(entry.mode.dmPelsWidth, entry.mode.dmPelsHeight);
  item->qSplitHorizontal = entry.qSplitHorizontal;
  item->qSplitVertical = entry.qSplitVertical;
}

// Returns 0 for a missing block, list or init buffer, -1 for a block of the wrong type or size or
// when no work buffer can be made, and 1 when the items are stored.
int DisplayModeListToCtrlData(SLWUMA_GUICtrlData* block, const SLWDisplayModeList* list) {
  if (block == nullptr || list == nullptr || block->initBuffer == nullptr) return 0;
  if (block->type != kCtrlTypeDisplayModeList ||
      block->initSize < sizeof(SLWDisplayModeItemsInit)) {
    return -1;
  }
  SLWDisplayModeItemsInit init;
  // Works on a copy of the init record, so fields not set below keep their previous values,
  // including iTopology while the topology is unknown.
  std::memcpy(&init, block->initBuffer, sizeof(init));
  const int32_t n = std::max(list->vEntries.count, 0);
  init.iUsageMode = list->header[kListUsageMode];
  init.bTopologyKnown = list->header[kListTopologyKnown];
  if (init.bTopologyKnown != 0) init.iTopology = list->header[kListTopology];
  init.qItems = n;
  // An empty list reports no attached displays, whatever its header says.
  init.qAttached = n == 0 ? 0 : list->header[kListAttached];
  if (n == 0) {
    DestroyGUICtrlWorkBuffer(block);
  } else {
    if (CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(n) * kDisplayModeItemSize, nullptr) !=
        1) {
      return -1;
    }
    for (int32_t i = 0; i < n; ++i) {
      SLWUMA_GUIDisplayModeItem item;
      DisplayModeEntryToItem(list->vEntries.data[i], &item);
      std::memcpy(block->workBuffer + static_cast<size_t>(i) * kDisplayModeItemSize, &item,
                  sizeof(item));
    }
  }
  // Written back last, so this function does not announce a new item count when creating the work
  // buffer has failed.
  std::memcpy(block->initBuffer, &init, sizeof(init));
  return 1;
}

bool ReadDisplayModeItems(const SLWUMA_GUICtrlData& block,
                          std::vector<SLWUMA_GUIDisplayModeItem>* items) {
  // Clearing first means that every false return leaves the caller with no items, not with those
  // of an earlier call.
  items->clear();
  if (block.type != kCtrlTypeDisplayModeList || block.initBuffer == nullptr ||
      block.workBuffer == nullptr || block.initSize < sizeof(SLWDisplayModeItemsInit)) {
    return false;
  }
  SLWDisplayModeItemsInit init;
  std::memcpy(&init, block.initBuffer, sizeof(init));
  // Must come before the casts to unsigned below, where -1 would turn into 4294967295 items.
  if (init.qItems < 0) return false;
  // Compared in 64 bits: a huge count cannot wrap into a small size.
  if (uint64_t{block.workSize} <
      uint64_t{static_cast<uint32_t>(init.qItems)} * kDisplayModeItemSize) {
    return false;
  }
  // The count has been checked against the work buffer by now, so the allocation is bounded by the
  // data actually present.
  try {
    items->resize(static_cast<size_t>(init.qItems));
  } catch (const std::bad_alloc&) {
    items->clear();
    return false;
  }
  for (int32_t i = 0; i < init.qItems; ++i) {
    SLWUMA_GUIDisplayModeItem& item = (*items)[static_cast<size_t>(i)];
    std::memcpy(&item, block.workBuffer + static_cast<size_t>(i) * kDisplayModeItemSize,
                sizeof(item));
    // The device name stays as it came: a name without terminator names no display.
    Terminate(item.szLabel);
    // These texts come from outside the function and may lack a terminator, so their last unit is
    // forced to zero before a caller reads them as strings.
    Terminate(item.szMonitorPath);
    Terminate(item.szInterfaceName);
  }
  return true;
}

}  // namespace lw
