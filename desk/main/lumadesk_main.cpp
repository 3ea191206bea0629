// lumadesk: the desktop program of the calibration system.
#include <unistd.h>

#include <QApplication>
#include <clocale>
#include <memory>

#include "desk/main/main_window.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/shell/run_report.h"
#include "platform/os/messages.h"

namespace {

// A stop signal closes the main window as the core's close message does: without the question,
// stopping the core. Before the window exists there is nothing to stop cleanly.
void CloseMainWindows() {
  bool found = false;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<lumadesk::CLumacoreClientDlg*>(widget)) {
      lwos::PostMessage(window->FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
      found = true;
    }
  }
  if (!found) _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  lumadesk::CloseOnStopSignals(&CloseMainWindows);
  // Qt sets the C locale from the environment; every number the program writes to a file or
  // reads from one goes through locale-free routines.
  lumadesk::CLumacoreClientApp app;
  app.makeMainWindow = [](lumadesk::CLumacoreClientApp& a) -> std::unique_ptr<QDialog> {
    return std::make_unique<lumadesk::CLumacoreClientDlg>(a);
  };
  app.InitInstance(argc, argv);
  return app.ExitInstance();
}
