#pragma once
// What the shell's tests share: the program's folders of a test run (runtime, config and data
// folders of their own, made by the test program's main), the core loaded as lumadesk loads it,
// waits on the Qt event loop, and screenshots kept as test artifacts.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "desk/shell/ctrl_data.h"
#include "desk/shell/lumacore_client_app.h"

class QLineEdit;
class QSpinBox;
class QWidget;

namespace lumadesk::testing_support {

// The folder every test of the program works in (removed when the program ends).
const std::string& TestBase();
// A new empty folder under TestBase().
std::string NewFolder(const std::string& name);
// Loads the built core; false with the reason as a test failure.
bool LoadTestCore();
// Runs the event loop until done() or timeoutMs pass; done()'s last answer.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
// Saves the widget's picture as <name>.png among the test artifacts; its path.
std::string SaveScreenshot(QWidget* widget, const std::string& name);
// Whether this is the fresh process RunInFreshProcess started.
bool InFreshProcess();
// Runs the tests that filter names in a fresh process of this program (with the extra
// environment variables "NAME=value") and expects them to pass: for what a process does once,
// such as loading the core.
void RunInFreshProcess(const std::string& filter, const std::vector<std::string>& environment);
// Calls act on the next modal dialog (a message box included) once it is shown.
void OnNextModal(std::function<void(QWidget*)> act);
// Types text over what the edit holds, as a person does (select, delete, type), then Enter.
void TypeOver(QLineEdit* edit, const QString& text);
// A click on the up arrow of a spin box.
void ClickSpinUp(QSpinBox* spin);

// A camera picture in a picture block (type 5) as the core sends one: a width x height bitmap
// of 8 (grey: the colour's green), 24 or 32 bits per pixel, top-down or bottom-up, each pixel
// colour(x, y); the block's init words 2 and 3 the mask size asked for. false when the core's
// buffers could not be made.
bool FillPictureBlock(SLWUMA_GUICtrlData& block, int width, int height, int bits, bool topDown,
                      const std::function<uint32_t(int x, int y)>& colour);

// The program object as lumadesk's start makes it for a main window: the command line's
// arguments after the program's name with a data folder of the test's own, and the start
// configuration's defaults.
struct MainWindowRun {
  CLumacoreClientApp app;
  std::string dataFolder;  // the data folder the run names (with its trailing slash)
  explicit MainWindowRun(std::vector<std::u16string> args = {});
  // A start-up calibration file in the start configuration.
  MainWindowRun& WithStartupFile(const std::u16string& name);
  // A start configuration read from a file that names the GUI profile.
  MainWindowRun& WithProfile(int32_t profile);
  // The calibration method the Calibration menu starts without asking (1 single client).
  MainWindowRun& WithCalibrationMethod(int32_t method);
};

}  // namespace lumadesk::testing_support
