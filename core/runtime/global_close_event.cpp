/*
 * Holds one shared event handle that a static object creates at load and closes at unload. Both
 * functions test the handle for null first, so a repeated call in sequence does nothing more.
 */
#include "core/runtime/global_close_event.h"

#include "platform/os/sync.h"

namespace lw {

lwos::HANDLE GlobalCloseEvent = nullptr;

bool CreateGlobalCloseEvent() {
  if (GlobalCloseEvent != nullptr) return true;
  // Manual reset keeps the event signalled after a waiter is released, so later waiters see it
  // too.
  GlobalCloseEvent = lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/false);
  return GlobalCloseEvent != nullptr;
}

void CloseGlobalCloseEvent() {
  if (GlobalCloseEvent == nullptr) return;
  lwos::CloseHandle(GlobalCloseEvent);
  GlobalCloseEvent = nullptr;
}

namespace {

// Creates the event at library load and closes it at unload.
struct GlobalCloseEventLifetime {
  GlobalCloseEventLifetime() { CreateGlobalCloseEvent(); }
  ~GlobalCloseEventLifetime() { CloseGlobalCloseEvent(); }
  GlobalCloseEventLifetime(const GlobalCloseEventLifetime&) = delete;
  GlobalCloseEventLifetime& operator=(const GlobalCloseEventLifetime&) = delete;
};

GlobalCloseEventLifetime globalCloseEventLifetime;

}  // namespace

}  // namespace lw
