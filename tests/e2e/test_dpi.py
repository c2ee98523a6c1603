"""The system DPI and the settings files: the default font is 40 points at
the DPI of the moment (-53 pixels at 96, -67 at 120, -80 at 144), while a
font stored in a file keeps its height in pixels at any DPI. Under Wine the
system DPI is the LogPixels setting of the user's desktop, read by each
process as it starts; the tests set it for the runs they start and put it
back afterwards."""
import contextlib
import os
import re

import pytest

from wine_deviations import DPI_PER_PROCESS

from harness.probe_client import Probe
from harness.records import SETTINGS_FILE, UNITS, default_font_height, parse_settings
from harness.spawn import run_program

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def reg(*args):
    """Wine's reg with `args`: (exit code, output)."""
    return run_program("reg", *args)


@contextlib.contextmanager
def system_dpi(dpi):
    """Programs started inside run at `dpi` dots per inch."""
    old = reg("query", DESKTOP_KEY, "/v", "LogPixels")
    match = re.search(r"LogPixels\s+REG_DWORD\s+0x([0-9a-fA-F]+)", old[1])
    assert reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi),
               "/f")[0] == 0
    try:
        yield
    finally:
        if match:
            reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                str(int(match.group(1), 16)), "/f")
        else:
            reg("delete", DESKTOP_KEY, "/v", "LogPixels", "/f")


@pytest.mark.parametrize("dpi, height", [(120, -67), (144, -80)])
def test_default_font_height_follows_the_system_dpi(horix, dpi, height):
    assert default_font_height(dpi) == height
    with system_dpi(dpi):
        run = horix.start()
        run.wait_drawn()
    for unit in UNITS:
        assert parse_settings(run.read_bytes(SETTINGS_FILE[unit])).font.height == height, unit
    run.stop()
    assert run.exit_code == 0


def test_a_stored_font_keeps_its_height_at_another_dpi(horix, desktop):
    # Written at the usual 96 dots per inch.
    run = horix.start()
    run.wait_drawn()
    heights = {u: run.window(u).rect.height for u in UNITS}
    run.stop()
    assert parse_settings(run.read_bytes(SETTINGS_FILE["Hours"])).font.height == -53

    # Wine reads the DPI as each process starts (Windows has one for the
    # whole session), and Wine 10 scales the rectangles of a program's
    # windows for a program that runs at another DPI: this run is watched
    # through a probe started at its DPI, so both see the same pixels. X
    # shows the windows scaled to its 96 DPI there (Wine 8 does not scale):
    # the mouse goes where X shows the digits, and the program sees the
    # drag in its own pixels.
    usual_probe = horix.probe
    with system_dpi(144):
        DPI_PER_PROCESS.use()
        horix.probe = Probe(os.environ["HORIX_PROBE"])
        try:
            again = horix.start(folder=run.folder)
        finally:
            probe_144, horix.probe = horix.probe, usual_probe
    try:
        again.wait_drawn()
        # The digits come out the same size in pixels, and a save writes the
        # stored height back unchanged.
        for unit in UNITS:
            assert again.window(unit).rect.height == heights[unit], unit
        shown = again.shown_rect("Hours")
        print(f"144 DPI: the Hours window is {again.window('Hours').rect} for the program, "
              f"{shown} on the 96 DPI X screen")
        window, move = again.drag("Hours", 30, 40)
        saved = parse_settings(again.read_bytes(SETTINGS_FILE["Hours"]))
        assert saved.rect == again.window("Hours").rect
        assert saved.rect.top_left == (window.rect.left + move[0], window.rect.top + move[1])
        assert saved.font.height == -53
        again.stop()
        assert again.exit_code == 0
    finally:
        again.stop()
        probe_144.close()
