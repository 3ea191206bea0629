#include "core/runtime/base/error_texts.h"

namespace lw {
namespace {

struct NumberedText {
  int number;
  const char* text;
};

constexpr NumberedText kErrorTexts[] = {
    {0, "OK."},
    {1, "OK. (nothing to do)."},
    {5, "Reqired parameter missing."},
    {7, "Reqired ressource missing."},
    {9, "Entitiy has wrong state due to this action."},
    {10, "Agent has wrong state due to this action."},
    {13, "Parameter doesn't fit the action."},
    {18, "No access to required data collection."},
    {21, "Could not find the requested object."},
    {43, "Could not create dynamic list."},
    {49, "Couldn't register entity."},
    {50, "Couldn't deregister entity."},
    {55, "Agent not alive."},
    {59, "signal could not be send to agent."},
    {74, "Error apppeared on setting data."},
    {75, "Error apppeared on getting data."},
    {76, "Entity destroyed via HardKill."},
    {79, "Could not set usable mode."},
    {81, "Could not calculate due to empty list."},
    {105, "A network connection failed."},
    {108, "Data couldn't be saved to file."},
    {109, "Data couldn't be load from file."},
    {112, "Script execution was aborted."},
};

constexpr const char* kUndefined = "Undefined error.";
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

const char* ErrorText(int number) {
  for (const NumberedText& entry : kErrorTexts) {
    if (entry.number == number) return entry.text;
  }
  return kUndefined;
}

const char* RequestStateText(int status) {
  switch (status) {
    case -2:
      return "Error";
    case -1:
      return "Terminated";
    case 0:
      return "Timed out";
    case 1:
      return "Permitted";
    default:
      return "Unknown";
  }
}

const char* WeekdayName(int weekday) {
  return weekday >= 0 && weekday <= 6 ? kWeekdays[weekday] : "UNK";
}

const char* MonthName(int month) {
  return month >= 1 && month <= 12 ? kMonths[month - 1] : "UNK";
}

}  // namespace lw
