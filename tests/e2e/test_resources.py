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

GDI objects, handles, windows and private bytes are counted by the probe
from outside the process (test_probe.py shows that those counts follow real
objects), and judged by the one leak verdict (harness/leaks.py): none may
grow, but the GDI objects by the one window surface Wine's DC cache may
hold (dc_cache_surface), and the private bytes by the window surfaces
that grew and a step of Wine's heap (window_surfaces, heap_commit_step). The Linux process's resident memory is printed
beside them and not judged: it holds Wine's Unix side and, emulated,
qemu's translated code."""
import os
import time

from harness import leaks
from harness.constants import GDI_TYPE_NAMES
from harness.records import UNITS

STEP_SECONDS = 90061  # 1 d 1 h 1 min 1 s: every component changes each step
STEP_INTERVAL = 0.05
RENDER_SECONDS = float(os.environ.get("HORIX_E2E_RENDER_SECONDS", "60"))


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
    """A few samples, taken while the clock stands still (the seconds
    window still renders once a second, and a render of the last step may
    still be under way at the first)."""
    samples = []
    for _ in range(5):
        resources = leaks.all_counted(run.probe.resources(run.pid), "a sample")
        samples.append(dict(resources, surface_bytes=leaks.surface_bytes(run.windows())))
        time.sleep(0.15)
    return samples


def verdicts(before, after):
    gdi_types = [min(samples, key=lambda s: s["gdi"])["gdi_types"] for samples in (before, after)]
    return [
        leaks.judge("GDI objects", leaks.lowest(before, "gdi"), leaks.lowest(after, "gdi"),
                    [leaks.dc_cache_surface(*gdi_types)]),
        leaks.judge("Handles", leaks.lowest(before, "handles"), leaks.lowest(after, "handles")),
        leaks.judge("USER objects", leaks.lowest(before, "user_objects"),
                    leaks.lowest(after, "user_objects")),
        leaks.judge("Private bytes", leaks.median(before, "private_bytes"),
                    leaks.median(after, "private_bytes"),
                    [leaks.window_surfaces(leaks.median(before, "surface_bytes"),
                                           leaks.median(after, "surface_bytes")),
                     leaks.heap_commit_step()]),
    ]


def test_thousands_of_number_changes_leave_gdi_objects_and_handles_as_they_were(
        horix, desktop, fake_clock):
    run = horix.start(extra_env=fake_clock.env())
    days_width = run.window("Days").rect.width
    rects_before = {unit: run.window(unit).rect for unit in UNITS}

    warm_steps = step(fake_clock, 3.0, 0)  # warm-up: caches of fonts and glyphs fill here
    before, rss_before = measure(run), rss_kb(run.proc.pid)
    steps = step(fake_clock, RENDER_SECONDS, warm_steps) - warm_steps
    after, rss_after = measure(run), rss_kb(run.proc.pid)

    print(f"\n{steps} clock steps in {RENDER_SECONDS:.0f} s (up to "
          f"{int(RENDER_SECONDS * 10) * 4} renders over four windows)")
    results = verdicts(before, after)
    for verdict in results:
        print(verdict)
    types = [min(samples, key=lambda s: s["gdi"])["gdi_types"] or {} for samples in (before, after)]
    print("GDI objects by type where they differ:",
          {GDI_TYPE_NAMES.get(int(t), t): (types[0].get(t, 0), types[1].get(t, 0))
           for t in set(types[0]) | set(types[1]) if types[0].get(t, 0) != types[1].get(t, 0)})
    print(f"the Linux process's resident memory (not judged): {rss_before} -> {rss_after} KiB")
    # The numbers did change: the day count, far below zero now, needs more
    # digits than at the start, and the days window grew with it.
    assert run.window("Days").rect.width > days_width, (
        f"the Days window kept its width over {steps} steps of the clock: windows "
        f"{rects_before} at the start, {dict((u, run.window(u).rect) for u in UNITS)} now; "
        f"the Days number on the screen reads {run.number('Days')}; the clock file holds "
        f"{open(fake_clock.path).read().strip()!r}")
    shot = desktop.screenshot("after-many-changes")
    assert shot.count((255, 255, 255)) == 0, shot.path

    assert len(run.display_windows()) == 4
    grew = [str(v) for v in results if not v.ok]
    assert not grew, "counts grew over the number changes: " + "; ".join(grew)
    for unit in UNITS:
        assert run.window(unit) is not None
