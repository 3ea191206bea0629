#pragma once
// What the main window's tests share: the window shown until it takes commands, and closed as
// the core closes it.
#include "desk/main/main_window.h"

namespace lumadesk::testing_support {

// The window shown and bound to the core; it takes commands once the splash is gone: the core has
// set up its displays by then, so a set saved now holds them.
void ShowUntilReady(CLumacoreClientDlg& window);
// A message posted to the window the core posts to, as the core posts it.
void Post(CLumacoreClientDlg& window, uint32_t message, uint64_t wParam, int64_t lParam);
// The front end closed as the core closes it: the window goes.
void CloseFrontend(CLumacoreClientDlg& window);

}  // namespace lumadesk::testing_support
