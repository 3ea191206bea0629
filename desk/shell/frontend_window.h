#pragma once
// The front end's window: the window the core posts its messages to, a window of the platform
// layer owned by the GUI thread, whose queue wakes Qt's event loop (a socket notifier on the
// queue's descriptor); each message reaches the handler on the GUI thread.
#include <QObject>
#include <cstdint>
#include <functional>

#include "platform/os/types.h"

class QSocketNotifier;

namespace lumadesk {

class FrontendWindow : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(uint32_t message, lwos::WPARAM wParam, lwos::LPARAM lParam)>;
  explicit FrontendWindow(Handler handler, QObject* parent = nullptr);
  ~FrontendWindow() override;
  // Null when the window could not be made.
  lwos::HWND Handle() const { return window_; }

 private:
  static lwos::LRESULT Procedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                 lwos::LPARAM lParam);
  void Drain();

  Handler handler_;
  lwos::HWND window_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace lumadesk
