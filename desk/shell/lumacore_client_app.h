#pragma once
// The application object of lumadesk (CLumacoreClientApp): everything that must exist before the
// main window is shown. It parses the command line, loads the core library from the program's
// folder, sets up the data folder and tells the core about it, finds (or installs from the
// program's Deploy folder) the start configuration, guards against a second running copy,
// chooses the language and runs the main window; when that closes, it writes the start
// configuration back. The core itself is started by the main window.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "desk/shell/command_line.h"
#include "desk/shell/startup_settings.h"

class QDialog;
class QWidget;

namespace lumadesk {

inline constexpr const char* kInstanceEventName = "OrvaneLumadesk_Instance_Identifier_Handle";

// Shows a message box (MB_ style bits) and returns the button pressed (IDOK, IDYES, IDNO...);
// the handler lumadesk installs for the core's boxes as well.
int32_t ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, uint32_t style);

class CLumacoreClientApp {
 public:
  CLumacoreClientApp();
  ~CLumacoreClientApp();

  // Start-up and the main window; false in every case (there is no message loop after it).
  bool InitInstance(int argc, char** argv);
  int ExitInstance();
  // The program's exit code: 0, or 1 when start-up failed.
  int ExitCode() const { return exitCode_; }

  // The program's folder (with a trailing '/'); read from the process unless set before
  // InitInstance.
  QString programFolder;
  // The per-machine data folder of the program; made from the user's data folder unless set.
  QString dataFolder;
  // Builds the main window, which runs modally (the program sets it; without one the start
  // ends after the preparations).
  std::function<std::unique_ptr<QDialog>(CLumacoreClientApp&)> makeMainWindow;

  LWCommandLine m_startArgs{};
  LWStartupSettings m_startupSettings{};
  bool dataFolderUsable = false;
  int32_t languageRequested = 0;

 private:
  bool FindStartConfiguration(std::string* path);
  bool TakeInstanceLock(bool* alreadyRunning);

  int exitCode_ = 0;
  int instanceFd_ = -1;
};

}  // namespace lumadesk
