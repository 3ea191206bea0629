// Window classes, the window handle table, creation and destruction, window longs and the
// default procedure.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "platform/os/internal/process_broadcasts.h"
#include "platform/os/internal/window_system.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"

namespace lwos {
namespace detail {

// Goes through unsigned char because std::tolower is undefined for negative values other than EOF,
// which a plain char can hold. Null gives an empty string.
std::string LowerAscii(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

namespace {

// --- classes -------------------------------------------------------------------------------------

struct ClassRegistry {
  // Guards the names and the atom counter, and also the windows count of each class, which
  // creation and RetireWindow change under it.
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<WindowClass>> byName;  // lower-case names
  ATOM nextAtom = 0xC000;
};

ClassRegistry& Classes() {
  static ClassRegistry* registry = new ClassRegistry;  // never destroyed (threads outlive exit())
  return *registry;
}

// A class name may also be an atom in the low word, as Windows' MAKEINTATOM makes it.
bool IsAtomName(const char* name) { return reinterpret_cast<uintptr_t>(name) <= 0xFFFF; }

// The caller holds r.lock. Null is turned away first because it would also pass as atom 0. The map
// is keyed by name, so an atom is found by walking the classes.
std::shared_ptr<WindowClass> FindClassLocked(ClassRegistry& r, const char* name) {
  if (!name) return nullptr;
  if (IsAtomName(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& [key, c] : r.byName) {
      if (c->atom == atom) return c;
    }
    return nullptr;
  }
  auto it = r.byName.find(LowerAscii(name));
  return it == r.byName.end() ? nullptr : it->second;
}

// --- the handle table ----------------------------------------------------------------------------
// A handle is generation << 16 | slot index: never null, never HWND_BROADCAST or HWND_MESSAGE,
// and within 32 bits like a Windows handle. A slot is reused only after many others were freed,
// and its generation changes on every reuse, so a stale handle finds nothing.

constexpr uint32_t kMaxSlots = 0xFFFF;
// Fifteen bits keep bit 31 of a handle clear, so the largest handle is 0x7FFFFFFF.
constexpr uint32_t kGenerationLimit = 0x7FFF;
constexpr size_t kReuseAfter = 1024;  // free slots kept before the oldest is reused

// Generations start at 1 because SlotOf rejects 0; the slot is in use while window is set.
struct Slot {
  uint32_t generation = 1;
  std::shared_ptr<Window> window;
};

// The lock guards both containers. A Slot pointer is good only while it is held, since growing the
// vector may move the slots.
struct WindowTable {
  std::mutex lock;
  std::vector<Slot> slots = std::vector<Slot>(1);  // index 0 is never used
  std::deque<uint32_t> freeSlots;
};

WindowTable& Table() {
  static WindowTable* table = new WindowTable;
  return *table;
}

// Index 5 in generation 2 gives 0x20005. With both parts at least 1 the smallest handle is
// 0x10001, above any 16-bit value.
HWND MakeHandle(uint32_t index, uint32_t generation) {
  return reinterpret_cast<HWND>((static_cast<uintptr_t>(generation) << 16) | index);
}

// Slot of a live handle, under the table lock; null for anything else.
Slot* SlotOf(WindowTable& t, HWND handle) {
  const auto v = reinterpret_cast<uintptr_t>(handle);
  const uint32_t index = static_cast<uint32_t>(v & 0xFFFF);
  // Kept at pointer width, so on a 64-bit platform stray high bits fail the range test below
  // instead of being cut off and matching a live slot.
  const uintptr_t generation = v >> 16;
  if (index == 0 || index >= t.slots.size() || generation == 0 || generation > kGenerationLimit) {
    return nullptr;
  }
  Slot& s = t.slots[index];
  // A freed slot already carries its next generation but has no window, so both tests are needed.
  return s.generation == generation && s.window ? &s : nullptr;
}

// Grows the table until more than kReuseAfter slots are free, then takes the one freed longest
// ago. A full table reuses a free slot at once, and null comes back only when none is free. The
// handle is written under the lock, before another thread can find the window.
HWND AddToTable(const std::shared_ptr<Window>& window) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t index = 0;
  if (!t.freeSlots.empty() && (t.freeSlots.size() > kReuseAfter || t.slots.size() > kMaxSlots)) {
    index = t.freeSlots.front();
    t.freeSlots.pop_front();
  } else if (t.slots.size() <= kMaxSlots) {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  } else {
    return nullptr;
  }
  Slot& s = t.slots[index];
  s.window = window;
  window->handle = MakeHandle(index, s.generation);
  return window->handle;
}

void RemoveFromTable(HWND handle) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  Slot* s = SlotOf(t, handle);
  if (!s) return;
  // Drops only the table's reference; the caller of RetireWindow still holds one, so the Window is
  // not destructed under the table lock.
  s->window.reset();
  // The generation moves on at release, so old handles go stale at once; after 0x7FFF it returns
  // to 1, skipping the invalid 0.
  s->generation = s->generation >= kGenerationLimit ? 1 : s->generation + 1;
  t.freeSlots.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) & 0xFFFF));
}

// Collects the matches under the lock and returns them as owning pointers, so callers can run
// window procedures that create or destroy windows. The predicate runs with the lock held and must
// not call FindWindow or anything else that takes it.
template <typename Pred>
std::vector<std::shared_ptr<Window>> WindowsWhere(Pred pred) {
  WindowTable& t = Table();
  std::vector<std::shared_ptr<Window>> out;
  std::lock_guard<std::mutex> guard(t.lock);
  for (const Slot& s : t.slots) {
    if (s.window && pred(*s.window)) out.push_back(s.window);
  }
  return out;
}

// The owner thread's window, or null (with the last error set) for another thread's or none.
std::shared_ptr<Window> OwnWindow(HWND handle) {
  std::shared_ptr<Window> w = FindWindow(handle);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->ownerThread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

}  // namespace

// The returned pointer keeps the Window object alive even after its handle has left the table, so
// a holder may be looking at a window that is already retired.
std::shared_ptr<Window> FindWindow(HWND window) {
  if (!window) return nullptr;
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  Slot* s = SlotOf(t, window);
  return s ? s->window : nullptr;
}

std::vector<std::shared_ptr<Window>> TopLevelWindows() {
  return WindowsWhere([](const Window& w) { return w.parent == nullptr; });
}

std::vector<std::shared_ptr<Window>> WindowsOfThread(uint32_t threadId) {
  return WindowsWhere([threadId](const Window& w) { return w.ownerThread == threadId; });
}

// Call once for each window, since the class count drops unconditionally. The handle leaves the
// table first, so no new lookup succeeds while queued messages are dropped; the back-end hears
// last, when IsWindow is already false for the handle it is given.
void RetireWindow(const std::shared_ptr<Window>& window) {
  RemoveFromTable(window->handle);
  DropQueuedFor(*window);
  {
    ClassRegistry& r = Classes();
    std::lock_guard<std::mutex> guard(r.lock);
    --window->windowClass->windows;
  }
  if (window->backend) window->backend->Destroyed(window->handle);
}

LRESULT CallProcedure(const Window& window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // One load serves both the test and the call, as SetWindowLongPtr may swap the procedure from
  // another thread. No lock is held during the call, so the procedure may call back into the
  // window functions.
  WNDPROC procedure = window.procedure.load(std::memory_order_acquire);
  if (!procedure) return DefWindowProc(window.handle, message, wParam, lParam);
  return procedure(window.handle, message, wParam, lParam);
}

}  // namespace detail

using detail::Window;

// --- classes -------------------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* windowClass) {
  // IsAtomName must come before the name is dereferenced, because an atom is a small number and
  // not a readable address.
  if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
      detail::IsAtomName(windowClass->lpszClassName) || !*windowClass->lpszClassName ||
      windowClass->cbWndExtra < 0 || windowClass->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto c = std::make_shared<detail::WindowClass>();
  c->description = *windowClass;
  c->name = windowClass->lpszClassName;
  // The copied description is pointed at the class's own strings, so the caller's buffers need not
  // outlive this call. A menu name that is an atom holds no text and stays as it was copied.
  c->description.lpszClassName = c->name.c_str();
  if (windowClass->lpszMenuName && !detail::IsAtomName(windowClass->lpszMenuName)) {
    c->menuName = windowClass->lpszMenuName;
    c->description.lpszMenuName = c->menuName.c_str();
  }
  detail::ClassRegistry& r = detail::Classes();
  std::lock_guard<std::mutex> guard(r.lock);
  // Nothing is inserted when the lower-case name is taken, so "Edit" and "EDIT" collide. The atom
  // is drawn only after success, still under the lock, so lookups never meet a class without one.
  auto [it, inserted] = r.byName.emplace(detail::LowerAscii(c->name.c_str()), c);
  if (!inserted) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  c->atom = r.nextAtom++;
  // After 0xFFFF the counter wraps to 0, which would mean failure to callers of RegisterClass.
  if (r.nextAtom == 0) r.nextAtom = 0xC000;
  return c->atom;
}

bool UnregisterClass(const char* className, HINSTANCE /*instance*/) {
  detail::ClassRegistry& r = detail::Classes();
  std::lock_guard<std::mutex> guard(r.lock);
  std::shared_ptr<detail::WindowClass> c = detail::FindClassLocked(r, className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  // Creation counts its window under this same lock, so no window can join the class between this
  // test and the erase.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return false;
  }
  // Erases by the stored name, since className may be an atom rather than text.
  r.byName.erase(detail::LowerAscii(c->name.c_str()));
  return true;
}

bool GetClassInfo(HINSTANCE /*instance*/, const char* className, WNDCLASS* out) {
  detail::ClassRegistry& r = detail::Classes();
  std::lock_guard<std::mutex> guard(r.lock);
  std::shared_ptr<detail::WindowClass> c = detail::FindClassLocked(r, className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  // A null out makes this a plain existence test. The copied name pointers refer to strings owned
  // by the class, so they must not be used once it is gone.
  if (out) *out = c->description;
  return true;
}

// --- windows -------------------------------------------------------------------------------------

HWND CreateWindowWithBackend(std::shared_ptr<WindowBackend> backend, uint32_t exStyle,
                             const char* className, const char* windowName, uint32_t style,
                             int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                             void* menu, HINSTANCE instance, void* param) {
  // A message-only window is kept as one without parent, so TopLevelWindows lists it too.
  if (parent == HWND_MESSAGE) parent = nullptr;
  if (parent && !detail::FindWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto w = std::make_shared<Window>();
  {
    detail::ClassRegistry& r = detail::Classes();
    std::lock_guard<std::mutex> guard(r.lock);
    w->windowClass = detail::FindClassLocked(r, className);
    if (!w->windowClass) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // Counted in the same locked section as the lookup, which keeps UnregisterClass from removing
    // the class in between. A failure after this point has to give the count back, directly or
    // through RetireWindow.
    ++w->windowClass->windows;
  }
  const WNDCLASS& c = w->windowClass->description;
  w->ownerThread = GetCurrentThreadId();
  w->queue = detail::CurrentQueue();
  w->backend = std::move(backend);
  w->parent = parent;
  w->name = windowName ? windowName : "";
  w->procedure.store(c.lpfnWndProc);
  w->style.store(style);
  w->exStyle.store(exStyle);
  w->instance.store(instance ? instance : c.hInstance);
  // For a child window the menu argument carries its id; for others it is only passed on in the
  // CREATESTRUCT.
  if (style & WS_CHILD) w->id.store(reinterpret_cast<LONG_PTR>(menu));
  w->extra.assign(static_cast<size_t>(c.cbWndExtra), 0);
  // From here on other threads can find the window, so the fields they may read are filled in
  // above.
  const HWND handle = detail::AddToTable(w);
  if (!handle) {
    detail::ClassRegistry& r = detail::Classes();
    std::lock_guard<std::mutex> guard(r.lock);
    --w->windowClass->windows;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The back-end learns the handle before the first message, because the procedure may already
  // make calls on the window in WM_NCCREATE.
  if (w->backend) w->backend->Attached(handle);

  // Position and size are only reported to the procedure here; the Window does not record them.
  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = w->instance.load();
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = static_cast<int32_t>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  const auto csParam = reinterpret_cast<LPARAM>(&cs);
  // Zero refuses the window: it gets WM_NCDESTROY but no WM_DESTROY. A -1 from WM_CREATE takes the
  // full DestroyWindow path instead, which sends both.
  if (!detail::CallProcedure(*w, WM_NCCREATE, 0, csParam)) {
    detail::CallProcedure(*w, WM_NCDESTROY, 0, 0);
    detail::RetireWindow(w);
    return nullptr;
  }
  if (detail::CallProcedure(*w, WM_CREATE, 0, csParam) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // From its first top-level window on, the process receives other processes' broadcasts.
  if (!parent) detail::SubscribeToProcessBroadcasts();
  return handle;
}

HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* windowName, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, void* menu,
                    HINSTANCE instance, void* param) {
  return CreateWindowWithBackend(nullptr, exStyle, className, windowName, style, x, y, width,
                                 height, parent, menu, instance, param);
}

// Null means either no such window or one without a back-end; callers that must tell them apart
// ask IsWindow as well.
std::shared_ptr<WindowBackend> GetWindowBackend(HWND window) {
  std::shared_ptr<Window> w = detail::FindWindow(window);
  return w ? w->backend : nullptr;
}

// Works only on the owner thread, so the procedure runs there. The local pointer keeps the Window
// alive through the messages, and the handle stays valid until RetireWindow, so the procedure can
// still use it in WM_DESTROY and WM_NCDESTROY.
bool DestroyWindow(HWND window) {
  std::shared_ptr<Window> w = detail::OwnWindow(window);
  if (!w) return false;
  if (w->destroying) return true;  // called again from its own WM_DESTROY
  w->destroying = true;
  detail::CallProcedure(*w, WM_DESTROY, 0, 0);
  // Children go after their parent's WM_DESTROY and before its WM_NCDESTROY, as on Windows.
  const uint32_t self = w->ownerThread;
  // The list is a snapshot taken before any child goes. If one child's procedure destroys a
  // sibling, the sibling's handle is stale when its turn comes and the nested call just returns
  // false. Grandchildren go through the same recursion. Children of other threads are left out, as
  // OwnWindow would refuse them here.
  for (const auto& child : detail::WindowsWhere(
           [window, self](const Window& c) { return c.parent == window && c.ownerThread == self; })) {
    DestroyWindow(child->handle);
  }
  detail::CallProcedure(*w, WM_NCDESTROY, 0, 0);
  detail::RetireWindow(w);
  return true;
}

bool IsWindow(HWND window) { return detail::FindWindow(window) != nullptr; }

uint32_t GetWindowThreadProcessId(HWND window, uint32_t* processId) {
  std::shared_ptr<Window> w = detail::FindWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The table holds only windows created in this process, so the process id is its own.
  if (processId) *processId = static_cast<uint32_t>(getpid());
  return w->ownerThread;
}

namespace {

// The window-memory bytes of an index, or null when the index is outside them.
uint8_t* ExtraBytes(Window& w, int index) {
  // The caller holds extraLock. A whole LONG_PTR must fit: with 16 extra bytes and 8-byte values,
  // index 8 is the last valid one. Negative indices are tested first because -4 cast to size_t
  // plus 8 would wrap to 4 and pass.
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w.extra.size()) return nullptr;
  return w.extra.data() + index;
}

}  // namespace

LONG_PTR GetWindowLongPtr(HWND window, int index) {
  std::shared_ptr<Window> w = detail::FindWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The named values are atomics and are read without a lock; any other index is taken as a byte
  // offset into the extra memory.
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->procedure.load());
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance.load());
    case GWLP_ID: return w->id.load();
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style.load());
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle.load());
    case GWLP_USERDATA: return w->userData.load();
    default: break;
  }
  std::lock_guard<std::mutex> guard(w->extraLock);
  const uint8_t* bytes = ExtraBytes(*w, index);
  if (!bytes) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR value = 0;
  // Copied bytewise because the index need not be aligned for a LONG_PTR.
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  std::shared_ptr<Window> w = detail::FindWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC:
      // A null procedure is refused and the current one stays. Otherwise the old one is returned,
      // which a subclassing caller can hand to CallWindowProc.
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      return reinterpret_cast<LONG_PTR>(w->procedure.exchange(reinterpret_cast<WNDPROC>(value)));
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance.exchange(reinterpret_cast<HINSTANCE>(value)));
    case GWLP_ID: return w->id.exchange(value);
    // Only the stored bits change here; a native frame follows when SetWindowPos is called with
    // SWP_FRAMECHANGED, which reads them back.
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style.exchange(static_cast<uint32_t>(value)));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle.exchange(static_cast<uint32_t>(value)));
    case GWLP_USERDATA: return w->userData.exchange(value);
    default: break;
  }
  std::lock_guard<std::mutex> guard(w->extraLock);
  uint8_t* bytes = ExtraBytes(*w, index);
  if (!bytes) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR old = 0;
  // Read and write happen under one lock, so two threads setting the same index each get the value
  // they replaced.
  std::memcpy(&old, bytes, sizeof old);
  std::memcpy(bytes, &value, sizeof value);
  return old;
}

bool GetClassName(HWND window, char* buffer, int32_t bufferSize) {
  std::shared_ptr<Window> w = detail::FindWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!buffer || bufferSize <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::string& name = w->windowClass->name;
  // A long name is cut and still succeeds: "Button" into 4 bytes gives "But" and the terminator.
  const size_t n = std::min(name.size(), static_cast<size_t>(bufferSize - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return true;
}

LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = detail::FindWindow(window);
  if (w && w->backend) {
    LRESULT result = 0;
    // The back-end goes first, and true from it means its result is final; otherwise the common
    // defaults below apply.
    if (w->backend->DefaultProcedure(window, message, wParam, lParam, &result)) return result;
  }
  switch (message) {
    // Must not be 0, since CreateWindowWithBackend abandons the window on that answer.
    case WM_NCCREATE: return 1;
    case WM_CLOSE: DestroyWindow(window); return 0;
    default: return 0;
  }
}

// Calls the given procedure as it is, without looking up the window, so a subclass can pass a
// message on to the procedure it replaced. A null procedure gives 0.
LRESULT CallWindowProc(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam,
                       LPARAM lParam) {
  if (!procedure) return 0;
  return procedure(window, message, wParam, lParam);
}

}  // namespace lwos
