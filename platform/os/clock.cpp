/*
 * Reads the POSIX clocks and converts between calendar fields and counts of 100 ns. The monotonic
 * clock feeds the performance counter and the tick counts, while the real-time clock feeds the
 * calendar and file-time getters. The two converters go through days and seconds relative to 1970
 * and shift by the 1601 offset at the file-time end. No state is kept between calls. A null
 * pointer makes the bool functions return false and the void ones return without writing.
 */
#include "platform/os/clock.h"

#include <ctime>

namespace lwos {
namespace {

// Both the counter's frequency and the unit of FILETIME, so the two cannot be changed apart.
constexpr int64_t kTicksPerSecond = 10'000'000;
// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 116'444'736'000'000'000;

int64_t MonotonicHundredNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, since it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so that a leap day is the last day of its year: 2000-02-29 belongs to
  // year 1999 here.
  y -= m <= 2;
  // Subtracting 399 first turns truncating division into rounding down for negative years, which
  // keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year. For 2000-02-29 the month index is 11, giving 337 + 28 = 365; with
  // era 4 and yoe 399 the result is day 11016.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* year, unsigned* month, unsigned* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this gives
  // 145999 / 365 = 399; without the last term it would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(y + (*month <= 2));
}

// tm counts years from 1900 and months from 0. Nanoseconds are cut to whole milliseconds, not
// rounded.
void FillFromTm(const tm& t, long nanoseconds, SYSTEMTIME* out) {
  out->wYear = static_cast<uint16_t>(t.tm_year + 1900);
  out->wMonth = static_cast<uint16_t>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
  out->wDay = static_cast<uint16_t>(t.tm_mday);
  out->wHour = static_cast<uint16_t>(t.tm_hour);
  out->wMinute = static_cast<uint16_t>(t.tm_min);
  out->wSecond = static_cast<uint16_t>(t.tm_sec);
  out->wMilliseconds = static_cast<uint16_t>(nanoseconds / 1'000'000);
}

}  // namespace

bool QueryPerformanceCounter(int64_t* counter) {
  if (!counter) return false;
  *counter = MonotonicHundredNs();
  return true;
}

bool QueryPerformanceFrequency(int64_t* frequency) {
  if (!frequency) return false;
  *frequency = kTicksPerSecond;
  return true;
}

// Keeps the low 32 bits. Unsigned differences stay right across the wrap: 5 - 0xFFFFFFFB is 10.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

uint64_t GetTickCount64() { return static_cast<uint64_t>(MonotonicHundredNs() / 10'000); }

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  FillFromTm(t, ts.tv_nsec, time);
}

void GetSystemTime(SYSTEMTIME* time) {
  if (!time) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  gmtime_r(&ts.tv_sec, &t);
  FillFromTm(t, ts.tv_nsec, time);
}

void GetSystemTimeAsFileTime(FILETIME* time) {
  if (!time) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Summed as signed, so a clock set before 1970 subtracts from the epoch offset before the cast.
  const uint64_t v = static_cast<uint64_t>(static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond +
                                           ts.tv_nsec / 100 + kUnixEpochInFileTime);
  time->dwLowDateTime = static_cast<uint32_t>(v);
  time->dwHighDateTime = static_cast<uint32_t>(v >> 32);
}

bool SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) {
  if (!time || !fileTime) return false;
  const SYSTEMTIME& s = *time;
  // The month is tested before DaysInMonth indexes with it. The year limits keep the result from 0
  // to below 2^63, which FileTimeToSystemTime accepts.
  if (s.wYear < 1601 || s.wYear > 30827 || s.wMonth < 1 || s.wMonth > 12 || s.wDay < 1 ||
      s.wDay > DaysInMonth(s.wYear, s.wMonth) || s.wHour > 23 || s.wMinute > 59 ||
      s.wSecond > 59 || s.wMilliseconds > 999) {
    return false;
  }
  const int64_t days = DaysFromCivil(s.wYear, s.wMonth, s.wDay);
  const int64_t seconds = days * 86400 + s.wHour * 3600 + s.wMinute * 60 + s.wSecond;
  const uint64_t v = static_cast<uint64_t>(seconds * kTicksPerSecond +
                                           static_cast<int64_t>(s.wMilliseconds) * 10'000 +
                                           kUnixEpochInFileTime);
  fileTime->dwLowDateTime = static_cast<uint32_t>(v);
  fileTime->dwHighDateTime = static_cast<uint32_t>(v >> 32);
  return true;
}

bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) {
  if (!fileTime || !time) return false;
  const uint64_t v = FileTimeToUint64(*fileTime);
  if (v >= 0x8000000000000000ull) return false;
  const int64_t sinceUnix = static_cast<int64_t>(v) - kUnixEpochInFileTime;
  int64_t seconds = sinceUnix / kTicksPerSecond;
  int64_t rest = sinceUnix % kTicksPerSecond;
  // Division truncates toward zero, so times before 1970 need a borrow here and again for the
  // days. One tick before 1970 becomes second -1 with rest 9,999,999, then day -1, second 86399:
  // 1969-12-31 23:59:59.999.
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  int64_t days = seconds / 86400;
  int64_t secondOfDay = seconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, &year, &month, &day);
  time->wYear = static_cast<uint16_t>(year);
  time->wMonth = static_cast<uint16_t>(month);
  time->wDay = static_cast<uint16_t>(day);
  // 1970-01-01 was a Thursday (4).
  time->wDayOfWeek = static_cast<uint16_t>(((days % 7) + 7 + 4) % 7);
  time->wHour = static_cast<uint16_t>(secondOfDay / 3600);
  time->wMinute = static_cast<uint16_t>(secondOfDay / 60 % 60);
  time->wSecond = static_cast<uint16_t>(secondOfDay % 60);
  // Ticks below a millisecond are dropped, so converting back can give a slightly earlier file
  // time.
  time->wMilliseconds = static_cast<uint16_t>(rest / 10'000);
  return true;
}

}  // namespace lwos
