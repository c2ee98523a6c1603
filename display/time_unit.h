// Which number a display window shows, and everything that differs between
// the four windows. Pure: no windows.h.
#pragma once

#include <cstdint>

#include "time/remaining.h"

enum class TimeUnit { Seconds, Minutes, Hours, Days };

// The four units in the order the program starts their windows.
inline constexpr TimeUnit kStartOrder[] = {TimeUnit::Seconds, TimeUnit::Minutes,
                                           TimeUnit::Hours, TimeUnit::Days};

struct TimeUnitTraits {
  const wchar_t* settingsFile;  // joined to the program folder
  int32_t firstRunOffsetX;      // where a new settings file puts the window
  int32_t firstRunOffsetY;
  bool reportsFileError;  // a file error's own report follows/precedes ours
};

constexpr TimeUnitTraits TraitsOf(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Seconds:
      return {L"Miao.dat", 400, 100, true};
    case TimeUnit::Minutes:
      return {L"Fen.dat", 300, 100, false};
    case TimeUnit::Hours:
      return {L"Shi.dat", 200, 100, false};
    case TimeUnit::Days:
      break;
  }
  return {L"Tian.dat", 100, 100, false};
}

// The component of the time left that a window of `unit` draws.
constexpr int32_t ComponentOf(const RemainingParts& parts, TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Seconds:
      return parts.seconds;
    case TimeUnit::Minutes:
      return parts.minutes;
    case TimeUnit::Hours:
      return parts.hours;
    case TimeUnit::Days:
      break;
  }
  return parts.days;
}
