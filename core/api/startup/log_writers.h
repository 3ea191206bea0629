#pragma once
// The core's log writers. Every line goes through the core file record's lock, so lines from
// different threads never interleave; each write opens and closes the file, so the log can be
// read at any time. Level 0 switches logging off: nothing is written and no file is opened.
#include <cstdint>

#include "core/api/lw_api.h"

namespace lw {

struct SLWFrontendObject;

// The configured log level (option LogFileLevel; negative values count as 0). A message of
// level n is written when n is not above it.
void SetLogFileLevel(int32_t level);
int32_t GetLogFileLevel();

// One information line: 1 written; 0 when logging is off or the append failed.
int LogCommonInfo(const char* text, uint32_t lockTimeoutMs);
// A time-stamp prefix followed by the text unchanged (it carries its own line end).
int LogTimestampedText(const char* text);

// The log of a start of the core: with a level above 0, the log is the data folder as it stands
// (the bare file name when the front-end object cannot be read) + "Lumacore.log", checked by
// opening it for appending. When that fails, logging is off (level 0) for the rest of the run.
// 1 when logging is on afterwards.
int OpenCoreLog(SLWFrontendObject* frontend);

}  // namespace lw

// printf-style log call of front ends: 1 when the level is above the log level (nothing
// written), -1 when the formatted text is empty, 0 for a null format, else LogCommonInfo's result.
LW_API int LWLogString(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
