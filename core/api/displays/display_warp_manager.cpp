/*
 * Keeps two flag words, what is available and what is active, behind one reader-writer lock, and
 * builds the display layout from the list the GUI relay publishes. Operations that change the
 * words take the lock exclusively, while the getters and the layout share it. UnderLock turns a
 * missing or refused lock into a result and error word before the body runs. Nothing here sets a
 * bit of activeFlags, so the branches that depend on an active interface are not entered.
 */
#include "core/api/displays/display_warp_manager.h"

#include <memory>
#include <vector>

#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/display/display_mode_items.h"

namespace lw {

namespace {

constexpr int32_t kGuiRelayDisplayMember = 0;

// The display list the GUI relay publishes: the items of member 0's control data. False when
// the block is not a readable control-data block (error 75).
bool ReadDisplayList(LWRunTimeEnvironement::SLWDataSetRegistry* registry,
                     LWRunTimeEnvironement::CLWAgent* reader, int32_t id, uint32_t timeout,
                     std::vector<SLWUMA_GUIDisplayModeItem>* items) {
  SLWUMA_GUICtrlData block;
  LWRunTimeEnvironement::SLWGuiMemberAccess access{kGuiRelayDisplayMember, &block, 1};
  // The detailed read error stays here; the caller reports kErrCopyOrReadFailed whatever the
  // cause.
  int readError = 0;
  const int read = registry == nullptr
                       ? 0
                       : registry->ReadById(id, reader, LWRunTimeEnvironement::kChannelGuiMember,
                                            &access, timeout, &readError);
  const bool readable = read == 1 && IsValidGUICtrlData(block);
  if (readable) ReadDisplayModeItems(block, items);
  // Freed on every path, and only after the items have been taken out of the block.
  block.Free();
  return readable;
}

// An attached display of the list as the layout takes it over (its monitor handle is the
// first of its device words).
IdentifiedDisplay AsIdentified(const SLWUMA_GUIDisplayModeItem& item) {
  IdentifiedDisplay d;
  d.idDisplay = item.deviceWords[0];
  d.x = item.x, d.y = item.y, d.width = item.cx, d.height = item.cy;
  // The values count split lines, not cells: a horizontal split of 2 on a 1920 wide display ends
  // up as 3 columns of 640.
  d.qSplitColumns = item.qSplitHorizontal;
  d.qSplitRows = item.qSplitVertical;
  size_t n = 0;
  while (n < kDisplayIdLength && item.szMonitorPath[n] != 0) ++n;
  d.deviceName = std::u16string_view(item.szMonitorPath, n);
  return d;
}

}  // namespace

SLWDisplayWarpManager::SLWDisplayWarpManager(LWRunTimeEnvironement::SLWDataSetRegistry* registry)
    : dataSets(registry) {
  // If Init fails the object still exists, but its locked operations answer kStatusFailed.
  bLockReady = lock.Init(nullptr) == 1 ? 1 : 0;
}

// Takes no lock, so no other thread may still be using the manager; the lock itself is closed
// last.
SLWDisplayWarpManager::~SLWDisplayWarpManager() {
  uint32_t active = activeFlags;
  // Deactivate clears bits in the request and in activeFlags, so it gets a copy rather than the
  // member itself.
  Deactivate(&active);
  availableFlags = 0;
  activeFlags = 0;
  lock.Close();
}

void SLWDisplayWarpManager::CheckAvailability(uint32_t skipMask) {
  // The checked bit makes later calls return at once, even with another skipMask, until Terminate
  // clears the word.
  if ((availableFlags & kDWChecked) != 0) return;
  availableFlags = kDWChecked;
  // NVAPI (skipped for 0xa0) and the AMD Display Library (skipped for 0x140) have no form on
  // this platform: neither starts, neither is present.
  (void)skipMask;
}

// Gives 1 when all that remains of the request is usable, 0 when nothing was requested or
// available, and -1 when a needed interface is not active.
int SLWDisplayWarpManager::ValidateAvailability(int* error, uint32_t requested) {
  if (requested == 0) {
    SetError(error, kErrBadArgument);
    return 0;
  }
  // Drops the checked bit too: with 0x10020 requested and available, 0x20 remains.
  requested &= availableFlags & 0x1ff;
  if (requested == 0) {
    SetError(error, kErrNotSupported);
    return 0;
  }
  // An interface that is available but not active cannot be started here, and a warping bit
  // needs its interface active.
  if (((requested & kDWNvidia) != 0 && (activeFlags & kDWNvidia) == 0) ||
      ((requested & kDWNvidiaWarping) != 0 && (activeFlags & kDWNvidia) == 0) ||
      ((requested & kDWAmdWarping) != 0 && (activeFlags & kDWAmd) == 0)) {
    SetError(error, kErrStartFailed);
    return -1;
  }
  SetError(error, 0);
  return 1;
}

// The request is both input and output: released bits are cleared from it, so 0 afterwards means
// that all of it was handled. For 0xa0 the warping bit 0x80 goes first, then the interface bit
// 0x20.
void SLWDisplayWarpManager::Deactivate(uint32_t* request) {
  uint32_t& r = *request;
  if ((r & (kDWNvidia | kDWNvidiaWarping)) != 0)
    r &= ~kDWNvidiaWarping, activeFlags &= ~kDWNvidiaWarping;
  if ((r & (kDWAmd | kDWAmdWarping)) != 0) r &= ~kDWAmdWarping, activeFlags &= ~kDWAmdWarping;
  if ((r & 0x1) != 0) r &= ~0x1u, activeFlags &= ~0x1u;
  if ((r & 0x1e) != 0) r &= ~0x1eu, activeFlags &= ~0x1eu;
  if ((r & kDWNvidia) != 0) {
    r &= ~kDWNvidia;
    activeFlags &= ~(kDWNvidia | kDWNvidiaWarping);
  }
  if ((r & kDWAmd) != 0) {
    r &= ~kDWAmd;
    activeFlags &= ~(kDWAmd | kDWAmdWarping);
  }
}

// The hold lasts until body has returned. Only lock failures set the error word here; body must
// write it for its own outcomes.
template <typename Body>
int SLWDisplayWarpManager::UnderLock(bool exclusive, uint32_t timeout, int* error, Body body) {
  if (bLockReady == 0) {
    SetError(error, kErrNotInitialised);
    return kStatusFailed;
  }
  SLWDisplayWarpHold hold(&lock, exclusive, timeout);
  if (!hold.held()) {
    SetError(error, kErrLockTimeout);
    return hold.result();
  }
  return body();
}

int SLWDisplayWarpManager::AvailabilityCheck(uint32_t skipMask, int* error, uint32_t timeout) {
  return UnderLock(true, timeout, error, [&] {
    CheckAvailability(skipMask);
    // The word is never 0 after a check because of the checked bit, so the test has to mask it.
    if ((availableFlags & kDWVisibleFlags) == 0) {
      SetError(error, 1);  // no method available
      return 1;
    }
    return ValidateAvailability(error, availableFlags) == 1 ? 1 : kStatusFailed;
  });
}

int SLWDisplayWarpManager::GetAvailabilityFlags(int* error, uint32_t* flags, uint32_t timeout) {
  if (flags != nullptr) *flags = 0;
  return UnderLock(false, timeout, error, [&] {
    if (flags != nullptr) *flags = availableFlags;
    SetError(error, 0);
    return 1;
  });
}

int SLWDisplayWarpManager::GetActiveFlags(uint32_t* flags) {
  if (flags != nullptr) *flags = 0;
  return UnderLock(false, kDWWaitForever, nullptr, [&] {
    if (flags != nullptr) *flags = activeFlags;
    return 1;
  });
}

int SLWDisplayWarpManager::ResetOverlap(uint32_t timeout, int* error) {
  // The body leaves the error word alone; only a lock failure sets it.
  return UnderLock(true, timeout, error, [] { return -1; });  // no driver overlap to reset
}

int SLWDisplayWarpManager::DeactivateAll() {
  if (bLockReady == 0) return kStatusFailed;
  SLWDisplayWarpHold hold(&lock, true, kDWWaitForever);
  if (!hold.held()) return hold.result();
  uint32_t value = activeFlags & 0x101ff;
  if (value == 0) return kStatusFailed;
  Deactivate(&value);
  return value == 0 ? 1 : kStatusFailed;
}

// The second release runs even when DeactivateAll gave up for want of a lock. Zeroing
// availableFlags also removes the checked bit.
void SLWDisplayWarpManager::Terminate() {
  DeactivateAll();
  uint32_t active = activeFlags;
  Deactivate(&active);
  availableFlags = 0;
  activeFlags = 0;
}

int SLWDisplayWarpManager::GetDisplayLayout(int* error, SLWUMA_GUICtrlData* block,
                                            int32_t dataSetId, uint32_t timeout) {
  if (bLockReady == 0) {
    SetError(error, kErrNotInitialised);
    return kStatusFailed;
  }
  if (dataSetId == -1) {
    SetError(error, 4);  // no data set to read the display list from
    return kStatusFailed;
  }
  auto layout = std::make_unique<SLWDisplayLayout>();
  return UnderLock(false, timeout, error, [&] {
    // Only an active interface's builder runs, and its filter counts only with result 1; the AMD
    // branch is tried when the NVIDIA one gave nothing.
    if ((activeFlags & kDWNvidia) != 0 && BuildNvidiaDisplayLayout(layout.get()) == 1) {
      layout->header.fFilter = activeFlags & 0xa0;
    } else if ((activeFlags & kDWAmd) != 0 && BuildAmdDisplayLayout(layout.get()) == 1) {
      layout->header.fFilter = activeFlags & 0x140;
    }
    // The whole word goes out, checked bit included: 0 before a check, 0x10000 after it.
    layout->header.fState = availableFlags;
    std::vector<SLWUMA_GUIDisplayModeItem> items;
    // The manager reads under its own identity, as the front-end object does (never
    // dereferenced).
    auto* reader = reinterpret_cast<LWRunTimeEnvironement::CLWAgent*>(this);
    // The timeout is spent anew on this read after the wait for the lock, so the call as a whole
    // can take longer than timeout.
    if (!ReadDisplayList(dataSets, reader, dataSetId, timeout, &items)) {
      SetError(error, kErrCopyOrReadFailed);
      return kStatusFailed;
    }
    // At most 16 displays with 16 cells each fit: further ones are left out.
    for (const SLWUMA_GUIDisplayModeItem& item : items) {
      if (item.bAttached != 0) layout->AddIdentifiedDisplay(AsIdentified(item));
    }
    if (block == nullptr || layout->CopyToCtrlData(block) != 1) {
      SetError(error, kErrCopyOrReadFailed);
      return kStatusFailed;
    }
    // Success leaves the error word as the caller had it; the result is what tells.
    return 1;
  });
}

// Clears the layout, so it must run before the displays of the list are added. The 0 tells the
// caller that no displays came from here.
int BuildNvidiaDisplayLayout(SLWDisplayLayout* layout) {
  if (layout != nullptr) {
    layout->Clear();
    layout->header.fFilter = kDWNvidiaWarping;
  }
  return 0;
}

int BuildAmdDisplayLayout(SLWDisplayLayout* layout) {
  if (layout != nullptr) {
    layout->Clear();
    layout->header.fFilter = kDWAmdWarping;
  }
  return 0;
}

}  // namespace lw
