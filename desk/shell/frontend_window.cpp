/*
 * Brings a platform-layer window's messages into the Qt event loop: a readable wake descriptor
 * triggers Drain, whose pump leads to Procedure, which finds the object through the window's user
 * data and calls its handler.
 */
#include "desk/shell/frontend_window.h"

#include <unistd.h>

#include <QSocketNotifier>

#include "platform/os/messages.h"
#include "platform/os/window_backend.h"

namespace lumadesk {
namespace {

constexpr const char* kClassName = "LumadeskFrontendWindow";

}  // namespace

FrontendWindow::FrontendWindow(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  lwos::WNDCLASS wc{};
  wc.lpfnWndProc = &FrontendWindow::Procedure;
  wc.hInstance = lwos::GetModuleHandle(nullptr);
  wc.lpszClassName = kClassName;
  // A second window of the process finds the class registered.
  lwos::RegisterClass(&wc);
  window_ = lwos::CreateWindowEx(0, kClassName, "lumadesk", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 wc.hInstance, nullptr);
  if (window_ == nullptr) return;
  // Until this is set Procedure finds no object, so messages sent during creation get the default
  // handling.
  lwos::SetWindowLongPtr(window_, lwos::GWLP_USERDATA, reinterpret_cast<lwos::LONG_PTR>(this));
  const int fd = lwos::GetMessageQueueWakeFd();
  if (fd >= 0) {
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FrontendWindow::Drain);
  }
}

FrontendWindow::~FrontendWindow() {
  if (window_ != nullptr) {
    // Cleared first, so that messages sent by the destruction no longer reach the handler.
    lwos::SetWindowLongPtr(window_, lwos::GWLP_USERDATA, 0);
    lwos::DestroyWindow(window_);
  }
}

void FrontendWindow::Drain() {
  uint64_t count = 0;
  // Read before pumping: left readable, the descriptor would keep firing the notifier, and a wake
  // arriving during the pump stays pending for the next call.
  [[maybe_unused]] const ssize_t n = read(lwos::GetMessageQueueWakeFd(), &count, sizeof count);
  lwos::PumpPendingMessages();
}

lwos::LRESULT FrontendWindow::Procedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                        lwos::LPARAM lParam) {
  auto* self =
      reinterpret_cast<FrontendWindow*>(lwos::GetWindowLongPtr(window, lwos::GWLP_USERDATA));
  if (self != nullptr && self->handler_) {
    // A handled message skips DefWindowProc and answers 0, whatever the handler does.
    self->handler_(message, wParam, lParam);
    return 0;
  }
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace lumadesk
