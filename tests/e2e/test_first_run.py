"""The first start in an empty folder: T.dat gets now plus three days in
its exact form, each window creates its 112-byte settings file with the
defaults and its unit's first-run place, and the four windows come up there
and shrink to their text. One run, judged on what it left right after it
came up; nothing here touches it."""
import datetime
import os

import pytest

from harness.constants import (LWA_COLORKEY, WS_CAPTION, WS_EX_APPWINDOW, WS_EX_LAYERED,
                               WS_EX_TOPMOST, WS_POPUP, WS_THICKFRAME, WS_VISIBLE)
from harness.records import (DEFAULT_COLOUR, DEFAULT_FACE, FIRST_RUN_OFFSET, KEY_COLOUR,
                             SETTINGS_FILE, SETTINGS_SIZE, UNITS, default_font_height,
                             parse_settings, parse_target, target_text)

class FirstRun:
    pass


@pytest.fixture(scope="module")
def first(module_horix, probe):
    snap = FirstRun()
    snap.before = datetime.datetime.now()
    run = module_horix.start()
    snap.after = datetime.datetime.now()
    snap.run = run
    snap.screen = probe.screen()
    snap.target = run.read_bytes("T.dat")
    snap.files = {u: run.read_bytes(SETTINGS_FILE[u]) for u in UNITS}
    snap.windows = {u: run.window(u) for u in run.unit_hwnd}
    return snap


def test_target_file_holds_now_plus_three_days_in_exact_form(first):
    text = first.target.decode("ascii")
    target = parse_target(text)
    # "%i-%i-%i-%i:%i:%i": no leading zeros, nothing after the seconds.
    assert text == target_text(target)
    earliest = first.before.replace(microsecond=0) + datetime.timedelta(days=3)
    latest = first.after + datetime.timedelta(days=3)
    assert earliest <= target <= latest, (text, earliest, latest)


@pytest.mark.parametrize("unit", UNITS)
def test_settings_file_holds_defaults_and_first_run_place(first, unit):
    data = first.files[unit]
    assert len(data) == SETTINGS_SIZE
    record = parse_settings(data)
    ox, oy = FIRST_RUN_OFFSET[unit]
    width, height = first.screen["width"], first.screen["height"]
    # The rectangle before the first drawing: the offset window of screen
    # width by half the screen's height.
    assert tuple(record.rect) == (ox, oy, ox + width, oy + height // 2)
    assert record.colour == DEFAULT_COLOUR
    font = record.font
    assert font.height == default_font_height(first.screen["dpi"])
    assert font.face == DEFAULT_FACE
    assert font.char_set == 1
    assert (font.width, font.escapement, font.orientation, font.weight, font.italic,
            font.underline, font.strike_out, font.out_precision, font.clip_precision,
            font.quality, font.pitch_and_family) == (0,) * 11


def test_each_window_is_known_by_its_first_run_place(first):
    # Each window came up at the corner its own file gives: that is how the
    # harness tells the units apart, and it must hold for all four.
    assert sorted(first.windows) == sorted(UNITS)
    assert len({w.hwnd for w in first.windows.values()}) == 4


@pytest.mark.parametrize("unit", UNITS)
def test_window_starts_at_its_place_and_shrinks_to_its_text(first, unit):
    window = first.windows[unit]
    assert window.rect.top_left == FIRST_RUN_OFFSET[unit]
    # The first tick has drawn the number: the window is the text's size
    # now, far from the half screen it was created with.
    assert 10 < window.rect.height < first.screen["height"] // 4
    assert 10 < window.rect.width < first.screen["width"] // 4
    assert window.visible and not window.minimised


@pytest.mark.parametrize("unit", UNITS)
def test_window_is_a_captionless_topmost_colour_keyed_popup(first, unit):
    window = first.windows[unit]
    assert window.style & (WS_POPUP | WS_VISIBLE) == WS_POPUP | WS_VISIBLE
    assert window.style & (WS_CAPTION | WS_THICKFRAME) == 0
    assert window.exstyle & (WS_EX_LAYERED | WS_EX_APPWINDOW | WS_EX_TOPMOST) == \
        WS_EX_LAYERED | WS_EX_APPWINDOW | WS_EX_TOPMOST
    assert window.layered == {"key": KEY_COLOUR, "alpha": 0, "flags": LWA_COLORKEY}
    # No frame: the client area is the whole window.
    assert window.client == window.rect


def test_four_windows_of_one_process_on_four_threads(first):
    windows = list(first.windows.values())
    assert {w.pid for w in windows} == {first.run.pid}
    assert len({w.tid for w in windows}) == 4
    assert first.run.running()


def test_files_go_into_the_program_folder_whatever_its_name(horix):
    # The folder is the exe's path up to its last backslash: dots, spaces
    # and Chinese in the folders on the way change nothing.
    folder = horix.folder(os.path.join("v1.2 副本", "Horix 2.0.beta"))
    run = horix.start(folder=folder)
    assert sorted(os.listdir(folder)) == sorted(
        ["Horix.exe", "T.dat"] + [SETTINGS_FILE[u] for u in UNITS])
    assert os.listdir(os.path.dirname(folder)) == ["Horix 2.0.beta"]
