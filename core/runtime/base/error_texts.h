#pragma once
// The core's texts for error numbers and request states, the words the HTTP pages and the
// script host print next to a failure, and the English day and month names of HTTP dates.
#include <cstdint>

namespace lw {

// The highest error number with a text of its own; every number outside 0..it reads as it
// ("Undefined error.").
inline constexpr int kLastErrorTextNumber = 113;

// The text of an error number; numbers outside 0..113, and those without a text of their own,
// read "Undefined error.".
const char* ErrorText(int number);
// The text of a request's status word: -2 "Error", -1 "Terminated", 0 "Timed out",
// 1 "Permitted", anything else "Unknown".
const char* RequestStateText(int status);
// "Sun" .. "Sat" for 0..6; other values "UNK".
const char* WeekdayName(int weekday);
// "Jan" .. "Dec" for 1..12; other values "UNK".
const char* MonthName(int month);

}  // namespace lw
