// The clock count as local time under an explicit time zone (Windows).
#pragma once

#include <windows.h>

#include <cstdint>

#include "time/local_clock.h"

// Under the zone's standard and daylight-saving rules; under the zone in
// force when `zone` is null (LocalTimeFromClock(seconds) does that).
TargetTime LocalTimeFromClock(int64_t seconds,
                              const TIME_ZONE_INFORMATION* zone);
