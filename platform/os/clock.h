#pragma once
// Clocks: the performance counter (100 ns, monotonic), the 32-bit millisecond tick count that
// wraps like Windows', local and UTC calendar time, and the Windows time records.
#include <cstdint>

namespace lwos {

// 16 bytes, copied whole inside records.
struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// 100 ns intervals since 1601-01-01 (UTC, or local where a function says so).
struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

// Counter in 100 ns units of CLOCK_MONOTONIC; frequency 10,000,000.
bool QueryPerformanceCounter(int64_t* counter);
bool QueryPerformanceFrequency(int64_t* frequency);

uint32_t GetTickCount();     // milliseconds since an arbitrary start, wraps after 49.7 days
uint64_t GetTickCount64();

void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
void GetSystemTimeAsFileTime(FILETIME* time);
// False for fields out of range (month 13, day 32, ...); wDayOfWeek is ignored on input.
bool SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime);
bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time);

inline uint64_t FileTimeToUint64(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace lwos
