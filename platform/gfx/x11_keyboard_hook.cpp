// The desktop's key events for low-level keyboard hooks (platform/os/keyboard_hook.h): XInput2 raw
// key events selected on the root window, which the X server reports whichever window has the
// focus, typed or injected.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/gfx/x11_window.h"
#include "platform/os/clock.h"
#include "platform/os/keyboard_hook.h"
#include "platform/os/thread_wait_fds.h"
#include "platform/os/win_values.h"
#include "platform/os/x_connection_trap.h"

namespace lwos::gfx {
namespace {

// X key codes are the kernel's key codes plus 8; those equal the PC scan codes of the main keys.
constexpr unsigned kX11KeycodeOffset = 8;

class XInputKeyboardSource : public KeyboardEventSource {
 public:
  ~XInputKeyboardSource() override { Stop(); }

  bool Start(KeyEventSink sink) override {
    Display* display = OpenTrappedXConnection(nullptr, &lost_, nullptr);
    if (display == nullptr) return false;
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    int major = 2;
    int minor = 2;  // raw events reach every client that selects them from 2.1 on
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2) {
      CloseTrappedXConnection(display);
      return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{};
    // Master devices only: each key event once, however many keyboards are attached.
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    display_ = display;
    watching_ = true;
    opcode_ = opcode;
    sink_ = std::move(sink);
    if (!RegisterThreadWaitFd(
            ConnectionNumber(display), [this] { ReadEvents(); },
            [this] {
              return display_ != nullptr && !lost_ && XEventsQueued(display_, QueuedAlready) > 0;
            })) {
      CloseTrappedXConnection(display);
      display_ = nullptr;
      watching_ = false;
      sink_ = nullptr;
      return false;
    }
    return true;
  }

  void Stop() override {
    if (display_ == nullptr) return;
    if (watching_) UnregisterThreadWaitFd(ConnectionNumber(display_));
    watching_ = false;
    CloseTrappedXConnection(display_);
    display_ = nullptr;
    sink_ = nullptr;
  }

 private:
  struct KeyEvent {
    uint32_t message;
    KBDLLHOOKSTRUCT record;
  };

  void ReadEvents() {
    std::vector<KeyEvent> events;
    if (display_ != nullptr) MarkIfServerHungUp(display_);
    while (display_ != nullptr && !lost_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != opcode_ ||
          !XGetEventData(display_, cookie)) {
        continue;
      }
      if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        events.push_back(
            Translate(static_cast<unsigned>(raw->detail), cookie->evtype == XI_RawKeyPress));
      }
      XFreeEventData(display_, cookie);
    }
    if (lost_ && watching_) {
      // The server is gone: its descriptor stays readable, and no key comes any more.
      UnregisterThreadWaitFd(ConnectionNumber(display_));
      watching_ = false;
    }
    // The sink may unhook and so stop and release this source: deliver from copies only.
    KeyEventSink sink = sink_;
    for (const KeyEvent& event : events) {
      if (!sink) break;
      sink(event.message, event.record);
    }
  }

  KeyEvent Translate(unsigned keycode, bool down) {
    const KeySym symbol = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(keycode), 0, 0);
    const uint32_t vk = VirtualKeyOfKeySym(symbol);
    KeyEvent out{};
    out.record.vkCode = vk;
    out.record.scanCode = keycode >= kX11KeycodeOffset ? keycode - kX11KeycodeOffset : 0;
    out.record.time = GetTickCount();
    bool system = false;
    if (vk == VK_MENU) {
      // Alt itself: its press is a system key, its release an ordinary one.
      altDown_ = down;
      system = down;
    } else {
      system = altDown_ || vk == VK_F10;
    }
    if (altDown_) out.record.flags |= LLKHF_ALTDOWN;
    if (!down) out.record.flags |= LLKHF_UP;
    out.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    return out;
  }

  Display* display_ = nullptr;
  std::atomic<bool> lost_{false};
  bool watching_ = false;  // the descriptor is among the thread's wait descriptors
  int opcode_ = 0;
  bool altDown_ = false;
  KeyEventSink sink_;
};

std::unique_ptr<KeyboardEventSource> MakeXInputKeyboardSource() {
  return std::make_unique<XInputKeyboardSource>();
}

// Keyboard hooks read the X server from the moment the platform library is loaded.
const bool kInstalledAtLoad = (SetKeyboardEventSourceFactory(&MakeXInputKeyboardSource), true);

}  // namespace

void InstallX11KeyboardHooks() {
  SetKeyboardEventSourceFactory(&MakeXInputKeyboardSource);
}

}  // namespace lwos::gfx
