#pragma once
// Small services of the core towards the machine: its shutdown or restart on a remote request,
// the start script that the next start of the host program runs (patched so that it loads a
// calibration set that arrived from the network), and the union of the monitors' rectangles.
// The front-end object's methods behind them are declared with the object
// (core/api/startup/frontend_object.h) and built in system_services.cpp.
#include <cstdint>
#include <string>

#include "platform/os/types.h"

namespace lw {

struct SLWFrontendObject;

// A request to shut the machine down or restart it, as the remote-control handlers fill it.
struct SLWShutdownRequest {
  int32_t timeout;  // seconds before the shutdown; 0 at once
  char message[1024];
  int32_t bForceAppsClosed;
  int32_t bRebootAfterShutdown;
  uint32_t reason;  // the Windows shutdown reason code
};
static_assert(sizeof(SLWShutdownRequest) == 1040);

// How a start-script name without a folder is found: the core's file search for read access
// (called without the front-end lock held). Fills *found with the full path and returns true, or
// false when no search folder holds it. The default looks the name up from the working folder.
using StartScriptFinder = bool (*)(SLWFrontendObject* frontend, const std::u16string& name,
                                   std::u16string* found);
// Null restores the default.
void SetStartScriptFinder(StartScriptFinder finder);

// The start-script patch on the script's bytes. isVbScript: a VBScript, else a command script.
// Returns false when the script starts no "lwdevelop" (left unchanged), else true with *patched
// the whole new script.
bool PatchStartScriptText(const std::string& script, bool isVbScript, const std::string& fileName,
                          std::string* patched);

// True when the file name can be written into the script in quotes without ending them or the
// line: no double quote, no line break, and in a command script (a /bin/sh script here) no '$',
// backquote or backslash either, which the shell would read inside double quotes.
bool FileNameFitsStartScript(const std::string& fileName, bool isVbScript);

// A monitor-enumeration callback: unites the monitor's rectangle into the rectangle that data
// points to (an empty rectangle takes the monitor's). 1 to go on; 0 (stop) for a null data.
int32_t UnionMonitorRects(void* monitor, void* deviceContext, lwos::RECT* monitorRect,
                          lwos::LPARAM data);

}  // namespace lw
