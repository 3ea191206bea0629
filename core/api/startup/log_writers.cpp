/*
 * Formats the core's log lines with a local time stamp and hands them to SLWLogFile, gated by one
 * process-wide level. OpenCoreLog picks the path at start and sets the level to 0 when that path
 * is refused, which silences the other writers. LWLogString is the exported entry: it formats the
 * caller's arguments and passes the result to LogCommonInfo.
 */
#include "core/api/startup/log_writers.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/api/startup/export_guard.h"
#include "core/api/startup/frontend_object.h"
#include "core/runtime/process/core_files.h"
#include "platform/os/clock.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

std::atomic<int32_t> g_logFileLevel{0};
// Owner tag of the writers' lock holds.
constexpr char kLogWriterTag = 0;

// Returns snprintf's count, the length the whole line needs. It can exceed size, so a caller whose
// text may be long has to compare the two.
int FormatTimestamp(char* buffer, size_t size, const char* format, const char* text) {
  lwos::SYSTEMTIME t{};
  lwos::GetLocalTime(&t);
  return std::snprintf(buffer, size, format, t.wYear % 100, t.wMonth, t.wDay, t.wHour, t.wMinute,
                       t.wSecond, t.wMilliseconds, text);
}

}  // namespace

void SetLogFileLevel(int32_t level) {
  g_logFileLevel.store(level < 0 ? 0 : level);
}

int32_t GetLogFileLevel() {
  return g_logFileLevel.load();
}

int LogCommonInfo(const char* text, uint32_t lockTimeoutMs) {
  if (GetLogFileLevel() == 0) return 0;
  char line[1024];
  const int n = FormatTimestamp(
      line, sizeof line, "--- (%.2i%.2i%.2i %.2i:%.2i:%.2i:%.3i) Common Information \"%s\" ---\n",
      text ? text : "");
  if (n <= 0) return 0;
  // A text too long for the line buffer is cut, but the line still ends with its line end.
  size_t length = static_cast<size_t>(n);
  // With n = 1500 the buffer holds 1023 characters and the terminator; length becomes 1023 and
  // line[1022] is turned into the line end.
  if (length >= sizeof line) {
    length = sizeof line - 1;
    line[length - 1] = '\n';
  }
  return SLWLogFile::Append(&GlobalCoreFiles, static_cast<uint32_t>(length), &kLogWriterTag, line,
                            lockTimeoutMs) == 1
             ? 1
             : 0;
}

int LogTimestampedText(const char* text) {
  if (GetLogFileLevel() == 0 || !text) return 0;
  char prefix[256];
  // The text slot stays empty: the caller's text goes to the append separately and is not bound by
  // this buffer's size.
  const int n =
      FormatTimestamp(prefix, sizeof prefix, "--- (%.2i%.2i%.2i %.2i:%.2i:%.2i:%.3i)  %s", "");
  if (n <= 0) return 0;
  return SLWLogFile::AppendCoreLog(prefix, static_cast<uint32_t>(n),
                                   static_cast<uint32_t>(std::strlen(text)), &kLogWriterTag,
                                   text) == 1
             ? 1
             : 0;
}

int OpenCoreLog(SLWFrontendObject* frontend) {
  if (GetLogFileLevel() == 0) return 0;
  char folder[260] = {};
  if (!frontend || frontend->GetDataFolder(folder, sizeof folder, nullptr, lwos::INFINITE) != 1) {
    folder[0] = '\0';
  }
  char path[sizeof folder + sizeof "Lumacore.log"];
  std::snprintf(path, sizeof path, "%sLumacore.log", folder);
  if (SLWLogFile::SetLogPath(path, nullptr) == 1) return 1;
  SetLogFileLevel(0);
  return 0;
}

}  // namespace lw

LW_API int LWLogString(int level, const char* format, ...) {
  // Tested before the format, so a null format above the log level still returns 1.
  if (level > lw::GetLogFileLevel()) return 1;
  if (!format) return 0;
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n <= 0) return -1;
  return lw::GuardExport(nullptr, -1,
                         [&]() -> int { return lw::LogCommonInfo(text, lwos::INFINITE); });
}
