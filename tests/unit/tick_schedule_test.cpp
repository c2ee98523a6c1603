// When a display window ticks: the delay from a reading of the clock to
// just after the next tenth of a second, and what a tick sets its timer to.
// Readings are milliseconds since 1970 (UTC); kSecond is a whole second.
#include "time/tick_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// 2025-06-15 08:20:30 UTC, a whole second.
constexpr int64_t kSecond = 1749975630000;

TEST(TickSchedule, DelayToJustAfterTheNextTenthOfASecond) {
  struct Case {
    const char* name;
    int64_t reading;
    int32_t delay;
  };
  const Case cases[] = {
      {"exactly on a whole second: a whole tenth to the next", kSecond, 102},
      {"exactly on a tenth within the second", kSecond + 300, 102},
      {"the epoch itself", 0, 102},
      {"just before a whole second", kSecond - 1, 3},
      {"just before a tenth", kSecond + 399, 3},
      {"just after a whole second", kSecond + 1, 101},
      {"on the mark the tick aims at", kSecond + 2, 100},
      {"just after the mark", kSecond + 5, 97},
      {"halfway through a tenth", kSecond + 650, 52},
      // A clock set back before 1970 reads a negative count; its tenths
      // count from the boundary below, as after 1970.
      {"set back to just before 1970", -1, 3},
      {"set back to a tenth before 1970", -100, 102},
      {"set back to halfway through a tenth before 1970", -150, 52},
      {"set back to the first second there is", -62135596800000 + 7, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MillisecondsToNextTick(c.reading), c.delay);
  }
}

TEST(TickSchedule, TimerSetOnlyWhenItWouldNotLandInStep) {
  struct Case {
    const char* name;
    int64_t reading;
    int32_t period;  // the timer as it repeats now; 0: not set
    std::optional<int32_t> set;
  };
  const std::optional<int32_t> kKept;
  const Case cases[] = {
      {"the first tick, mid-tenth, aims at the next mark", kSecond + 650, 0,
       52},
      {"the first tick, on its mark, repeats every tenth", kSecond + 2, 0, 100},
      {"every tenth, landed on the mark: kept", kSecond + 102, 100, kKept},
      {"every tenth, landed as late as the slack allows: kept", kSecond + 105,
       100, kKept},
      {"every tenth, landed later than the slack: aimed again", kSecond + 106,
       100, 96},
      {"every tenth, landed just after a boundary, before its mark",
       kSecond + 101, 100, 101},
      {"every tenth, landed exactly on a whole second", kSecond, 100, 102},
      {"every tenth, landed just before a whole second", kSecond - 1, 100, 3},
      {"aimed with a short delay and landed on its mark: every tenth again",
       kSecond + 2, 95, 100},
      {"a clock that stands still: aimed again from each reading",
       kSecond + 650, 52, 52},
      {"a clock that stands on its mark: every tenth, kept", kSecond + 2, 100,
       kKept},
      // A timer repeats from when it was due: kept at 96 after a tick that
      // came 4 ms late, it would bring the next tick 4 ms early.
      {"aimed at its mark and late by more than the slack again", kSecond + 106,
       96, 96},
      // The clock set back by 1 hour 37.25 seconds since the last tick,
      // which landed on its mark: the reading alone decides.
      {"set back by a fraction of a second too", kSecond + 2 - 3637250, 100,
       50},
      {"set forward by 0.7 s", kSecond + 2 + 700, 100, kKept},
      {"set forward by 0.73 s", kSecond + 2 + 730, 100, 70},
      // Daylight saving moves local time by whole hours, the count not at
      // all; a time-zone jump of whole hours neither.
      {"moved by whole hours", kSecond + 2 - 3600000, 100, kKept},
      {"set back to just before 1970", -1, 100, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TickTimerToSet(c.reading, c.period), c.set);
  }
}

// From any reading and any timer: every tick after the first lands on
// a mark, no later after it than the slack and the timer's own lateness,
// and never waits more than a tenth and the margin. Two kinds of timer:
// Wine's, which repeat from when they were due and whose ticks come late
// by a varying few milliseconds (the delays below, in turn); and one that
// counts on from when its tick came, late by the same each time, as a
// Windows timer on a 15 ms system tick can be. A timer that fires when it
// is due is set twice at the most: the ticks cost nothing beyond the
// floor's then.
TEST(TickSchedule, InStepFromTheSecondTickWhateverTheTimer) {
  struct Timer {
    const char* name;
    bool fromDue;  // repeats from when it was due, not from its tick
    std::vector<int32_t> late;  // how late its ticks come, in turn
  };
  const Timer timers[] = {
      {"on time", true, {0}},
      {"late by a varying few ms", true, {0, 1, 4, 4, 0, 6, 6, 2, 8, 0}},
      {"counting from its tick, 1 ms late", false, {1}},
      {"counting from its tick, 3 ms late", false, {3}},
      {"counting from its tick, 15 ms late", false, {15}},
  };
  const int32_t periods[] = {0, 10, 52, 95, 96, 99, 100, 101, 102, 1000};
  for (int32_t phase = 0; phase < 1000; ++phase) {
    for (const int32_t start : periods) {
      for (const Timer& timer : timers) {
        SCOPED_TRACE(testing::Message()
                     << "reading " << phase << " ms into a "
                     << "second, timer " << start << ", " << timer.name);
        int32_t mostLate = 0;
        for (const int32_t late : timer.late)
          mostLate = std::max(mostLate, late);
        int64_t reading = kSecond + phase;
        int64_t due = reading;  // this tick came when it was due
        int32_t period = start;
        int sets = 0;
        for (int tick = 1; tick <= 40; ++tick) {
          if (const std::optional<int32_t> set =
                  TickTimerToSet(reading, period)) {
            period = *set;
            due = reading + period;
            ++sets;
          } else {
            due = (timer.fromDue ? due : reading) + period;
          }
          ASSERT_GT(period, 0);
          ASSERT_LE(period, kTickMilliseconds + kTickMarginMilliseconds);
          const int32_t late = timer.late[tick % timer.late.size()];
          reading = std::max(reading, due + late);
          const int64_t pastMark =
              (reading - kSecond) % kTickMilliseconds - kTickMarginMilliseconds;
          ASSERT_GE(pastMark, 0) << "tick " << tick + 1;
          ASSERT_LE(pastMark, kTickSlackMilliseconds + mostLate)
              << "tick " << tick + 1;
        }
        if (timer.late == std::vector<int32_t>{0}) {
          EXPECT_LE(sets, 2);
        }
      }
    }
  }
}

}  // namespace
