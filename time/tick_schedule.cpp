#include "time/tick_schedule.h"

namespace {

// How far the reading is into its tenth of a second, 0 to 99; a reading
// before 1970 counts from the boundary below it too.
int32_t PhaseOf(int64_t clockMilliseconds) {
  const int64_t phase = clockMilliseconds % kTickMilliseconds;
  return static_cast<int32_t>(phase < 0 ? phase + kTickMilliseconds : phase);
}

}  // namespace

int32_t MillisecondsToNextTick(int64_t clockMilliseconds) {
  return kTickMilliseconds - PhaseOf(clockMilliseconds) +
         kTickMarginMilliseconds;
}

std::optional<int32_t> TickTimerToSet(int64_t clockMilliseconds,
                                      int32_t periodMilliseconds) {
  const int32_t late = PhaseOf(clockMilliseconds) - kTickMarginMilliseconds;
  if (late >= 0 && late <= kTickSlackMilliseconds) {
    if (periodMilliseconds == kTickMilliseconds) return std::nullopt;
    return kTickMilliseconds;
  }
  // Set from this reading even when the timer repeats at that delay
  // already: a timer repeats from when it was due, not from when its tick
  // came, and a tick that came late would leave the next one early.
  return MillisecondsToNextTick(clockMilliseconds);
}
