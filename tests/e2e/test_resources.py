"""Thousands of number changes leave the program's GDI objects, handles and
windows where they were.

How the numbers are made to change: the real exe runs with libfaketime
preloaded (Linux side, under Wine), reading its clock offset from a file.
The test moves that clock forward by 1 day 1 hour 1 minute 1 second every
50 ms, so that on nearly every 100 ms tick all four windows see a new
number and render it: a new image, a font selected and released, a window
resized and repainted. Timers and everything else in Wine keep real time;
only the wall clock the program reads jumps. Over the default 60 seconds
that is up to 2,400 renders.

GDI objects and handles are counted by the probe from outside the process
(test_probe.py shows that those counts follow real objects)."""
import os
import time

from harness.records import UNITS

STEP_SECONDS = 90061  # 1 d 1 h 1 min 1 s: every component changes each step
STEP_INTERVAL = 0.05
RENDER_SECONDS = float(os.environ.get("HORIX_E2E_RENDER_SECONDS", "60"))
# A render holds at most an image, a drawing context and a selected font
# for a moment; a sample may fall inside one.
GDI_SLACK = 4
HANDLE_SLACK = 4
RSS_SLACK_KB = 16 * 1024


def step(clock, seconds, steps):
    """Moves `clock` on by STEP_SECONDS every STEP_INTERVAL for `seconds`
    (the pace of the load, not a wait); returns the steps made so far."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        steps += 1
        clock.offset(steps * STEP_SECONDS)
        time.sleep(STEP_INTERVAL)
    return steps


def rss_kb(linux_pid):
    with open(f"/proc/{linux_pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return None


def measure(run):
    """The lowest of a few samples, taken while the clock stands still (the
    seconds window still renders once a second, and a render of the last
    step may still be under way at the first)."""
    samples = []
    for _ in range(5):
        samples.append(run.probe.resources(run.pid))
        time.sleep(0.15)
    return {
        "gdi": min(s["gdi"] for s in samples),
        "handles": min(s["handles"] for s in samples),
        "windows": min(s["windows"] for s in samples),
        "rss_kb": rss_kb(run.proc.pid),
        "gdi_types": samples[-1]["gdi_types"],
    }


def test_thousands_of_number_changes_leave_gdi_objects_and_handles_as_they_were(
        horix, desktop, fake_clock):
    run = horix.start(extra_env=fake_clock.env())
    days_width = run.window("Days").rect.width

    warm_steps = step(fake_clock, 3.0, 0)  # warm-up: caches of fonts and glyphs fill here
    before = measure(run)
    steps = step(fake_clock, RENDER_SECONDS, warm_steps) - warm_steps
    after = measure(run)

    print(f"\n{steps} clock steps in {RENDER_SECONDS:.0f} s (up to "
          f"{int(RENDER_SECONDS * 10) * 4} renders over four windows)")
    print(f"before: {before}\nafter:  {after}")
    # The numbers did change: the day count, far below zero now, needs more
    # digits than at the start, and the days window grew with it.
    assert run.window("Days").rect.width > days_width
    shot = desktop.screenshot("after-many-changes")
    assert shot.count((255, 255, 255)) == 0, shot.path

    assert len(run.display_windows()) == 4
    assert after["windows"] == before["windows"]
    assert after["gdi"] - before["gdi"] <= GDI_SLACK, (before, after)
    assert after["handles"] - before["handles"] <= HANDLE_SLACK, (before, after)
    assert after["rss_kb"] - before["rss_kb"] <= RSS_SLACK_KB, (before, after)
    for unit in UNITS:
        assert run.window(unit) is not None
