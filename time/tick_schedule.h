// When a display window ticks: about ten times a second, each tick just
// after a tenth of a second of the clock it reads, so that its number
// changes a few milliseconds after the second it belongs to, whenever the
// window started and whatever the clock did. Pure: no windows.h.
#pragma once

#include <cstdint>
#include <optional>

// The time between two ticks in step.
inline constexpr int32_t kTickMilliseconds = 100;
// Where a tick is aimed: this long after a tenth of a second of the clock.
// Timers are set and the clock is read here in whole milliseconds, and a
// timer fires once it is due, never before (Windows on the first system
// tick after, Wine within a millisecond); a tick aimed 2 ms past the
// boundary thus reads the clock past it, whatever either's rounding.
inline constexpr int32_t kTickMarginMilliseconds = 2;
// How far after its mark a tick may land, and its timer be left repeating
// every kTickMilliseconds as it is. A timer that fires on time stays
// within it; one that lands later, sooner, or drifts is set again.
inline constexpr int32_t kTickSlackMilliseconds = 3;

// Milliseconds from a reading of the clock (milliseconds since 1970-01-01
// 00:00 UTC, negative before) to kTickMarginMilliseconds past the next
// tenth of a second: margin + 1 to kTickMilliseconds + margin. A reading
// on a boundary is a whole tenth from the next.
int32_t MillisecondsToNextTick(int64_t clockMilliseconds);

// What a tick that read `clockMilliseconds` sets its timer to, the timer
// repeating every `periodMilliseconds` as it is set now (0: not set);
// nothing when it stays as it is. A tick that landed on its mark (up to
// kTickSlackMilliseconds after) keeps, or sets, a timer of
// kTickMilliseconds; any other tick aims the next one at its mark
// (MillisecondsToNextTick), from its own reading. Each answer comes from
// the reading alone, so after the clock jumped (forward, back, by any
// fraction of a second) the tick after next is in step again.
std::optional<int32_t> TickTimerToSet(int64_t clockMilliseconds,
                                      int32_t periodMilliseconds);
