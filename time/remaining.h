// The time left until the target, split into the four displayed numbers.
#pragma once

#include <cstdint>
#include <string>

#include "time/target_time.h"

struct RemainingParts {
  int32_t days = 0;
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
};

RemainingParts ComputeRemaining(const TargetTime& target,
                                const TargetTime& now);

// " %02d ": the text a display window draws for one number.
std::wstring FormatValue(int32_t value);
