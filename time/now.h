// The current local time, whole seconds.
#pragma once

#include "time/target_time.h"

// Invalid with 0.0 when the clock is before 1970, after the year 3000, or
// cannot be converted to local time.
TargetTime Now();
