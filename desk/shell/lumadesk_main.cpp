// lumadesk: the desktop program of the calibration system.
#include <QApplication>
#include <clocale>

#include "desk/shell/lumacore_client_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Qt sets the C locale from the environment; every number the program writes to a file or
  // reads from one goes through locale-free routines.
  lumadesk::CLumacoreClientApp app;
  app.InitInstance(argc, argv);
  return app.ExitInstance();
}
