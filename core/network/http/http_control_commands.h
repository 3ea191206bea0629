#pragma once
// The control commands of the HTTP control server (presentation, presets and settings,
// calibration start and stop, saving, closing the front end, running a program of the
// exchange folder's "Execute" folder, shutting the machine down, the display hooking) and the
// two option pages whose forms post them.
#include <cstddef>

#include "core/network/http/http_server.h"

namespace lw {

// Arguments of this many characters or more count as missing.
inline constexpr size_t kCommandArgumentLimit = 10240;

// Writes the "HTTP control interface" page with the command's message: 1 (also when the command
// failed: the page says so), -2 with err 12 or 37.
int ExecuteControlCommand(const SLWHttpPageCall& call, ELWRemoteControlKey command,
                          const char* argument, size_t argumentLength, int* err);
// GET control.htm: the first known key of the query is the command, its value the argument.
int WriteControlCommandPage(const SLWHttpPageCall& call, int* err);
int WriteSysControlPage(const SLWHttpPageCall& call, int* err);
int WriteExtOutControlPage(const SLWHttpPageCall& call, int* err);

// Percent escapes decoded ("%XX" a byte), '+' a blank when asked. False when the text does not
// fit (size with terminator) or holds a zero byte.
bool DecodeUrlText(const char* text, size_t length, bool plusAsBlank, char* out, size_t size);

// The name a calibration set is saved to: a given name (1..10239 characters) as it stands,
// else the last calibration set's path, else "LWSet_Xml_yymmdd_hhmmss.lws" of the arrival
// time; ".lws" appended unless it ends so; a bare name put into the data exchange folder.
// A given name with a folder part ('/', '\', ':' or "..") is refused: a remote request names
// files of the exchange folder only. 1, or 0 when no name results.
int MakeCalibSetFileName(const SLWHttpPageCall& call, const char* name, size_t length,
                         char (&path)[260]);

}  // namespace lw
