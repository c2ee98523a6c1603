// The current local time, whole seconds, and the clock a display window
// reads it from.
#pragma once

#include <functional>

#include "time/target_time.h"

// Invalid with 0.0 when the clock is before 1970, after the year 3000, or
// cannot be converted to local time.
TargetTime Now();

// Where a reader of the current time takes it from: Now in the program.
using Clock = std::function<TargetTime()>;
