#pragma once
// The display-warping manager: which graphics-driver interface could warp and blend the outputs
// (checked once until the core stops), the display layout the front end asks for, and the
// display identification documents of the warp files.
//
// Neither driver interface exists on this platform: the check finds none (error 1, flags 0), no
// interface ever becomes active, both layout builders and both identification builders give 0.
// The layout then holds the displays of the GUI relay's display list with their split cells.
//
// Results: 1 done; -2 refused or failed (with the error word); a lock failure gives the lock's
// own result (0 time-out, -1 close or halt event) with error 17.
#include <cstdint>

#include "core/api/displays/display_layout.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/rw_lock.h"

namespace LWRunTimeEnvironement {
struct SLWDataSetRegistry;
}

namespace lw {

// Flag bits of availableFlags and activeFlags.
inline constexpr uint32_t kDWChecked = 0x10000;
inline constexpr uint32_t kDWNvidia = 0x20;
inline constexpr uint32_t kDWAmd = 0x40;
inline constexpr uint32_t kDWNvidiaWarping = 0x80;
inline constexpr uint32_t kDWAmdWarping = 0x100;
// What the flag export shows of the available word (not the checked bit).
inline constexpr uint32_t kDWVisibleFlags = 0x19f;

inline constexpr uint32_t kDWWaitForever = 0xFFFFFFFFu;

// A hold of the manager's lock for one operation, released with the object.
class SLWDisplayWarpHold {
 public:
  SLWDisplayWarpHold(SLWRWLock* lock, bool exclusive, uint32_t timeout)
      : lock_(lock), result_(lock->Lock(exclusive, timeout)) {}
  ~SLWDisplayWarpHold() {
    if (result_ == 1) lock_->Unlock();
  }
  SLWDisplayWarpHold(const SLWDisplayWarpHold&) = delete;
  SLWDisplayWarpHold& operator=(const SLWDisplayWarpHold&) = delete;
  bool held() const { return result_ == 1; }
  int result() const { return result_; }

 private:
  SLWRWLock* lock_;
  int result_;
};

struct SLWDisplayWarpManager {
  SLWRWLock lock;
  int32_t bLockReady = 0;
  LWRunTimeEnvironement::SLWDataSetRegistry* dataSets = nullptr;
  uint32_t availableFlags = 0;
  uint32_t activeFlags = 0;
  // The AMD Display Library binding has no form on this platform: there is no library to load.

  explicit SLWDisplayWarpManager(LWRunTimeEnvironement::SLWDataSetRegistry* registry);
  ~SLWDisplayWarpManager();
  SLWDisplayWarpManager(const SLWDisplayWarpManager&) = delete;
  SLWDisplayWarpManager& operator=(const SLWDisplayWarpManager&) = delete;

  // Checks once (until Terminate) which interfaces are usable, skipping NVIDIA for a mask with
  // a bit of 0xa0 and AMD for one of 0x140. 1 (error 1 when none is available), -2 when what
  // is available cannot be activated.
  int AvailabilityCheck(uint32_t skipMask, int* error, uint32_t timeout);
  // *flags = availableFlags: 1 (error 0), -2 (error 12) or the lock's result (error 17).
  int GetAvailabilityFlags(int* error, uint32_t* flags, uint32_t timeout);
  // *flags = activeFlags (0 on failure): 1, -2 without lock, or the lock's result.
  int GetActiveFlags(uint32_t* flags);
  // Nothing to reset: -1, or -2 (error 12) or the lock's result (error 17).
  int ResetOverlap(uint32_t timeout, int* error);
  // Releases the active interfaces: 1 when something was active, -2 when nothing was (or no
  // lock), or the lock's result.
  int DeactivateAll();
  // LWTerminate's part: DeactivateAll, the active word released once more, both words 0, so
  // that the next check runs anew.
  void Terminate();
  // The layout into block (control type 40): the builders' displays, then every attached
  // display of the display list that the data set dataSetId (the GUI relay's) publishes as
  // member 0 of channel 104. 1; -2 with error 12 (no lock), 4 (id -1, before any lock) or 75
  // (the list was not readable; block untouched); the lock's result with error 17.
  int GetDisplayLayout(int* error, SLWUMA_GUICtrlData* block, int32_t dataSetId, uint32_t timeout);

 private:
  // Runs body under the lock: error 12 and -2 without lock, error 17 and the lock's result when
  // it is not had in time.
  template <typename Body>
  int UnderLock(bool exclusive, uint32_t timeout, int* error, Body body);
  void CheckAvailability(uint32_t skipMask);
  int ValidateAvailability(int* error, uint32_t requested);
  void Deactivate(uint32_t* request);
};

// The driver builders of the layout: no driver interface on this platform, 0.
int BuildNvidiaDisplayLayout(SLWDisplayLayout* layout);
int BuildAmdDisplayLayout(SLWDisplayLayout* layout);

}  // namespace lw
