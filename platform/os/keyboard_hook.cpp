#include "platform/os/keyboard_hook.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lwos {
namespace {

// What the sink of a hook's source needs; shared with the sink so that no cycle holds the source.
struct HookState {
  uintptr_t id = 0;
  HOOKPROC procedure = nullptr;
  uint32_t ownerThread = 0;
  std::atomic<bool> removed{false};
};

struct HookEntry {
  std::shared_ptr<HookState> state;
  std::shared_ptr<KeyboardEventSource> source;
};

struct HookTable {
  std::mutex mutex;
  // Handles are never reused, so a removed hook's handle stays no hook.
  uintptr_t lastId = 0;
  std::map<uintptr_t, HookEntry> entries;  // removed hooks stay until their owner stops them
  std::atomic<KeyboardEventSourceFactory> factory{nullptr};
};

HookTable& Table() {
  static HookTable* table = new HookTable();  // outlives every thread's last hook call
  return *table;
}

// Takes the entry out of the table; the caller stops its source on the owner thread.
std::shared_ptr<KeyboardEventSource> TakeSource(uintptr_t id) {
  HookTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  auto it = table.entries.find(id);
  if (it == table.entries.end()) return nullptr;
  std::shared_ptr<KeyboardEventSource> source = std::move(it->second.source);
  table.entries.erase(it);
  return source;
}

void Deliver(const std::shared_ptr<HookState>& state, uint32_t message,
             const KBDLLHOOKSTRUCT& event) {
  if (state->removed.load(std::memory_order_acquire)) {
    // Unhooked from another thread: the owner stops the source here, on its own thread.
    if (std::shared_ptr<KeyboardEventSource> source = TakeSource(state->id)) source->Stop();
    return;
  }
  KBDLLHOOKSTRUCT copy = event;
  state->procedure(HC_ACTION, message, reinterpret_cast<LPARAM>(&copy));
}

}  // namespace

HHOOK SetWindowsHookEx(int idHook, HOOKPROC procedure, HINSTANCE module, uint32_t threadId) {
  if (idHook != WH_KEYBOARD_LL) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (procedure == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (module == nullptr) {
    SetLastError(ERROR_HOOK_NEEDS_HMOD);
    return nullptr;
  }
  if (threadId != 0) {
    SetLastError(ERROR_GLOBAL_ONLY_HOOK);
    return nullptr;
  }
  HookTable& table = Table();
  const KeyboardEventSourceFactory factory = table.factory.load(std::memory_order_acquire);
  std::shared_ptr<KeyboardEventSource> source = factory != nullptr ? factory() : nullptr;
  if (!source) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto state = std::make_shared<HookState>();
  state->procedure = procedure;
  state->ownerThread = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> guard(table.mutex);
    state->id = ++table.lastId;
    table.entries[state->id] = HookEntry{state, source};
  }
  if (!source->Start([state](uint32_t message, const KBDLLHOOKSTRUCT& event) {
        Deliver(state, message, event);
      })) {
    TakeSource(state->id);
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return reinterpret_cast<HHOOK>(state->id);
}

bool UnhookWindowsHookEx(HHOOK hook) {
  const auto id = reinterpret_cast<uintptr_t>(hook);
  HookTable& table = Table();
  std::shared_ptr<HookState> state;
  {
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.entries.find(id);
    if (it == table.entries.end() || it->second.state->removed.load()) {
      SetLastError(ERROR_INVALID_HOOK_HANDLE);
      return false;
    }
    state = it->second.state;
    state->removed.store(true, std::memory_order_release);
  }
  if (state->ownerThread == GetCurrentThreadId()) {
    if (std::shared_ptr<KeyboardEventSource> source = TakeSource(id)) source->Stop();
  }
  return true;
}

LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) {
  return 0;
}

uint32_t InstalledHookCount() {
  HookTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  uint32_t count = 0;
  for (const auto& [id, entry] : table.entries) {
    if (!entry.state->removed.load()) ++count;
  }
  return count;
}

KeyboardEventSourceFactory SetKeyboardEventSourceFactory(KeyboardEventSourceFactory factory) {
  return Table().factory.exchange(factory, std::memory_order_acq_rel);
}

}  // namespace lwos
