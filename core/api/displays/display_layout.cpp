/*
 * Keeps a fixed table of displays with their split regions and lends that memory out as a
 * control-data block. AddIdentifiedDisplay fills the next free entry and then raises
 * header.qDisplays, which bounds both the lookup and the size of the lent work buffer. AsCtrlData
 * hands out pointers into the object, so DetachCtrlData must run before such a block is released;
 * CopyToCtrlData borrows, copies and detaches in one call. Nothing here takes a lock.
 */
#include "core/api/displays/display_layout.h"

#include <algorithm>
#include <cstring>

namespace lw {
namespace {

constexpr uint32_t kEntryBytes = sizeof(SLWDisplayLayoutEntry);
constexpr char16_t kLocalHost[] = u"localhost";

void ClearCell(SLWDisplayLayoutCell& cell) {
  cell = SLWDisplayLayoutCell{};
  cell.iIndex = -1;
}

void ClearEntry(SLWDisplayLayoutEntry& entry) {
  std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
  // The zero fill leaves iIndex at 0, so each region needs its -1 set afterwards.
  for (SLWDisplayLayoutCell& cell : entry.regions) ClearCell(cell);
}

// Copies the name into the fixed field; a name that fills the field exactly keeps no
// terminator, as the stored field allows.
void CopyFixedText(char16_t* field, size_t units, std::u16string_view text) {
  // Nothing here checks the length: text must not exceed units. The callers test the device name
  // first, and the host name is a short constant. Filling first removes the tail of a longer
  // earlier name.
  std::fill(field, field + units, u'\0');
  std::copy(text.begin(), text.end(), field);
}

// Grid size from a stored split count (cells - 1): at least 1, at most what fits in 32 bits.
int32_t GridCount(int32_t storedSplits) {
  // Adding in 64 bits keeps INT32_MAX from overflowing. A stored 2 gives 3 cells; -7 gives -6 and
  // is raised to 1, so the result can serve as a divisor.
  const int64_t cells = int64_t{storedSplits} + 1;
  return static_cast<int32_t>(std::clamp<int64_t>(cells, 1, INT32_MAX));
}

}  // namespace

// The constructor calls this too; the member initializer has already set the buffer pointers to
// null by then.
void SLWDisplayLayout::Init() {
  for (auto& entryBuffers : regionBuffers) {
    for (auto& pair : entryBuffers) {
      for (uint8_t*& buffer : pair) {
        FreeCtrlDataBuffer(buffer);
        buffer = nullptr;
      }
    }
  }
  header = SLWDisplayLayoutHeader{};
  for (SLWDisplayLayoutEntry& entry : entries) ClearEntry(entry);
}

void SLWDisplayLayout::Free() {
  // Walks the whole table, not just qDisplays entries, because a buffer may hang on an entry
  // beyond the count.
  for (int32_t e = 0; e < kDisplayLayoutMaxDisplays; ++e) {
    for (int32_t r = 0; r < kDisplayLayoutMaxRegions; ++r) {
      for (uint8_t*& buffer : regionBuffers[e][r]) {
        FreeCtrlDataBuffer(buffer);
        // Without this the destructor, which calls Free again, would release the buffer twice.
        buffer = nullptr;
      }
      ClearCell(entries[e].regions[r]);
    }
  }
  header = SLWDisplayLayoutHeader{};
}

int SLWDisplayLayout::AsCtrlData(SLWUMA_GUICtrlData* view) {
  if (view == nullptr) return 0;
  const int32_t count = header.qDisplays;
  if (count < 0 || count > kDisplayLayoutMaxDisplays) return 0;
  uint8_t* const init = reinterpret_cast<uint8_t*>(&header);
  uint8_t* const work = reinterpret_cast<uint8_t*>(entries);
  // A block holding buffers of its own would lose them; a view of this layout may be renewed.
  const bool ownInit = view->initBuffer == nullptr || view->initBuffer == init;
  const bool ownWork = view->workBuffer == nullptr || view->workBuffer == work;
  if (!ownInit || !ownWork) return 0;
  view->type = kGUICtrlTypeDisplayLayout;
  view->initSize = sizeof(SLWDisplayLayoutHeader);
  view->initBuffer = init;
  // The count is at most 16 here, so the product stays within 39104 bytes.
  view->workSize = static_cast<uint32_t>(count) * kEntryBytes;
  view->workBuffer = count > 0 ? work : nullptr;
  return 1;
}

int SLWDisplayLayout::DetachCtrlData(SLWUMA_GUICtrlData* view) {
  if (view == nullptr) return 0;
  const uint8_t* const init = reinterpret_cast<const uint8_t*>(&header);
  const uint8_t* const work = reinterpret_cast<const uint8_t*>(entries);
  if ((view->initBuffer != nullptr && view->initBuffer != init) ||
      (view->workBuffer != nullptr && view->workBuffer != work)) {
    return 0;
  }
  // The pointers are dropped, not freed, since they point into this object. The block's type stays
  // set.
  view->initBuffer = nullptr;
  view->initSize = 0;
  view->workBuffer = nullptr;
  view->workSize = 0;
  return 1;
}

int SLWDisplayLayout::CopyToCtrlData(SLWUMA_GUICtrlData* target) {
  if (target == nullptr) return 0;
  SLWUMA_GUICtrlData view;
  if (AsCtrlData(&view) != 1) return 0;
  // The result is kept so that the detach runs whether or not the copy succeeded.
  const int result = AssignGUICtrlData(target, &view);
  DetachCtrlData(&view);
  return result;
}

SLWDisplayLayoutEntry* SLWDisplayLayout::FindDisplay(int32_t idDisplay) {
  // header is public, so the count may hold anything: a negative one searches nothing, and one
  // above 16 stops at the table's end.
  const int32_t count = std::clamp(header.qDisplays, 0, kDisplayLayoutMaxDisplays);
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].idDisplay == idDisplay) return &entries[i];
  }
  return nullptr;
}

int SLWDisplayLayout::AddIdentifiedDisplay(const IdentifiedDisplay& display) {
  // Tested before either path writes, so a refused name leaves a known entry unchanged too.
  if (display.deviceName.size() > kDisplayLayoutDeviceChars) return 0;
  if (SLWDisplayLayoutEntry* known = FindDisplay(display.idDisplay)) {
    CopyFixedText(known->szDevice, kDisplayLayoutDeviceChars, display.deviceName);
    return 1;
  }
  if (header.qDisplays < 0 || header.qDisplays >= kDisplayLayoutMaxDisplays) return 0;

  SLWDisplayLayoutEntry& entry = entries[header.qDisplays];
  ClearEntry(entry);
  entry.idDisplay = display.idDisplay;
  CopyFixedText(entry.szHost, kDisplayLayoutHostChars, kLocalHost);
  // 32-bit coordinates wrap as the stored form does.
  const auto add = [](int32_t a, int64_t b) { return static_cast<int32_t>(int64_t{a} + b); };
  entry.rcDisplay = {display.x, display.y, add(display.x, display.width),
                     add(display.y, display.height)};
  entry.szWidth = display.width;
  entry.szHeight = display.height;
  CopyFixedText(entry.szDevice, kDisplayLayoutDeviceChars, display.deviceName);

  const int32_t columns = GridCount(display.qSplitColumns);
  const int32_t rows = GridCount(display.qSplitRows);
  entry.qColumns = columns;
  entry.qRows = rows;
  // The division drops the remainder: 1920 over 7 columns gives 274 each, leaving 2 units at the
  // right edge outside the regions.
  const uint32_t cellWidth = static_cast<uint32_t>(display.width) / static_cast<uint32_t>(columns);
  const uint32_t cellHeight = static_cast<uint32_t>(display.height) / static_cast<uint32_t>(rows);
  // The product is formed in 64 bits because both counts can reach INT32_MAX.
  const int64_t cells = std::min<int64_t>(int64_t{columns} * rows, kDisplayLayoutMaxRegions);
  for (int32_t k = 0; k < cells; ++k) {
    SLWDisplayLayoutCell& cell = entry.regions[k];
    // With 5 columns, k = 7 lands in column 2 of row 1. iIndex is left at the -1 from ClearEntry.
    cell.iColumn = k % columns;
    cell.iRow = k / columns;
    cell.bUsed = 1;
    const int32_t left = add(display.x, int64_t{cell.iColumn} * cellWidth);
    const int32_t top = add(display.y, int64_t{cell.iRow} * cellHeight);
    cell.rcRegion = {left, top, add(left, cellWidth), add(top, cellHeight)};
  }
  // Raised last, once the entry is complete, because the count is what makes it visible to
  // FindDisplay and AsCtrlData.
  ++header.qDisplays;
  return 1;
}

}  // namespace lw
