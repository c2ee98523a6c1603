"""Files another program holds: a real second program (file_holder.exe)
opens T.dat or a settings file as a sync client, a virus scanner or a
locking program would, with each sharing: reading, writing and deletion
(what sync clients and scanners share), reading and writing, reading alone,
nothing. Judged by the bytes of every file, the numbers on the screen and
the message boxes.

- At start-up a holder that lets others read never keeps the saved target
  or a number's place from being read. One that does not, past the bound,
  leaves the default target (or the number's defaults) standing in for the
  saved one in memory, with no box: the file keeps its bytes, through an
  untouched OK or a click too, and the saved settings count once the holder
  lets go.
- A confirmation or a drag whose write meets a holder waits it out for a
  second; a holder that lets go meanwhile costs nothing, one that does not
  makes the write report as any failed write does, the old bytes whole."""
import datetime

import pytest
from wine_deviations import RENAME_OVER_AN_OPEN_FILE

from harness.constants import DATE_PICKER
from harness.dialog import open_settings
from harness.file_holder import (SHARES_EVERYTHING, SHARES_NOTHING, SHARES_READING,
                                 SHARES_READING_AND_WRITING, FileHolder, shares_reading)
from harness.file_watch import DELETE, FolderWatch
from harness.records import (SAVE_FAILED_TEXT, SETTINGS_FILE, SHARING_VIOLATION_TEXT, UNITS,
                             build_settings, parse_settings, parse_target, target_text)
from harness.spawn import wine_path
from harness.time_model import time_left
from harness.waiting import wait_until


def rename_replaces_it(share):
    """Whether a write of T.dat replaces it while a holder with `share` has
    it open. Windows 10 from version 1607 does where the holder shares
    deletion; Wine refuses it whatever the holder shares."""
    if "d" in share:
        RENAME_OVER_AN_OPEN_FILE.use()
    return False


SAVED = "2031-5-17-9:41:7"
# The numbers 300 pixels apart, so that no four-digit Days number runs
# under the next one.
APART = {unit: build_settings((100 + 300 * i, 300, 200 + 300 * i, 360))
         for i, unit in enumerate(reversed(UNITS))}
SHARES = [SHARES_EVERYTHING, SHARES_READING_AND_WRITING, SHARES_READING, SHARES_NOTHING]


def days_to(target_text_):
    """The Days numbers a target gives from now to a minute later (a day
    may turn meanwhile)."""
    target = parse_target(target_text_)
    now = datetime.datetime.now()
    return {time_left(target, now + datetime.timedelta(seconds=s))[0] for s in (0, 60)}


def wait_days(run, days, what):
    seen = []

    def shown():
        seen[:] = [run.number("Days")]
        return seen[0] in days
    try:
        wait_until(shown, 15, what)
    except AssertionError as e:
        raise AssertionError(f"{e}: the Days number reads {seen}, not one of {days}") from None


def dismiss_write_report(run, owner, name):
    """The report of a failed write of `name`: the program's message, then
    the file error's own report (a sharing violation naming the file), both
    owned by `owner`."""
    first = run.wait_message_box()
    assert first.text == SAVE_FAILED_TEXT, first
    assert first.window.owner == owner, first
    run.dismiss(first)
    second = run.wait_message_box()
    assert second.text.lower() == SHARING_VIOLATION_TEXT.format(
        wine_path(run.path(name))).lower(), second
    assert second.window.owner == owner, second
    run.dismiss(second)


@pytest.mark.parametrize("share", [SHARES_EVERYTHING, SHARES_READING_AND_WRITING,
                                   SHARES_READING])
def test_a_holder_that_lets_others_read_never_keeps_the_saved_target_from_start_up(
        horix, desktop, share):
    run = horix.seeded(target=SAVED, settings=APART)
    with FileHolder(run.path("T.dat"), share=share, access="r") as holder:
        run.start().wait_started()
        run.assert_no_message_box(during=1.0)
        wait_days(run, days_to(SAVED), "the saved target's days on the screen")
        assert run.read_bytes("T.dat") == SAVED.encode()

        # An OK that changes nothing writes the same bytes again. Under Wine
        # the rename is refused while the holder has T.dat open, whatever it
        # shares, and the write reports; where the system replaces an open
        # file, a holder that shares deletion does not stop it.
        dialog = open_settings(run, desktop, "Hours")
        refused = not rename_replaces_it(share)
        dialog.click_ok(reports=refused)
        if refused:
            dismiss_write_report(run, dialog.owner.hwnd, "T.dat")
            dialog.wait_owner_enabled()
        run.assert_no_message_box(during=0.5)
        assert run.read_bytes("T.dat") == SAVED.encode()
        # The holder reads what it opened, whole.
        assert holder.read()[run.path("T.dat")] == SAVED.encode()
    wait_days(run, days_to(SAVED), "the saved target's days on the screen")


def test_a_holder_that_shares_nothing_at_start_up_leaves_the_saved_target_to_come(
        horix, desktop):
    run = horix.seeded(target=SAVED, settings=APART)
    started = datetime.datetime.now()
    holder = FileHolder(run.path("T.dat"), share=SHARES_NOTHING)
    try:
        run.start().wait_started()
        # The default stands in, in memory only, and nothing is reported.
        stand_in = target_text(started.replace(microsecond=0) + datetime.timedelta(days=3))
        wait_days(run, days_to(stand_in), "the stand-in's days on the screen")
        run.assert_no_message_box(during=1.0)
        assert run.read_bytes("T.dat") == SAVED.encode()

        # An OK that leaves the pickers alone is no choice of the user's: it
        # writes nothing over the saved target (and so reports nothing).
        dialog = open_settings(run, desktop, "Minutes")
        dialog.click_ok()
        run.assert_no_message_box(during=1.5)
        assert run.read_bytes("T.dat") == SAVED.encode()
        assert sorted(n for n in run.files() if n.startswith("T.dat")) == ["T.dat"]
    finally:
        holder.release()
    # Once the holder has let go, the saved target counts.
    wait_days(run, days_to(SAVED), "the saved target's days once the holder let go")
    run.assert_no_message_box(during=0.5)
    assert run.read_bytes("T.dat") == SAVED.encode()


@pytest.mark.parametrize("share", SHARES)
def test_a_confirmation_while_another_program_holds_t_dat(horix, desktop, share):
    run = horix.seeded(target=SAVED, settings=APART).start().wait_started()
    with FileHolder(run.path("T.dat"), share=share,
                    access="r" if shares_reading(share) else "rw") as holder:
        dialog = open_settings(run, desktop, "Days")
        chosen = dialog.step_picker(DATE_PICKER, "Up")
        written = rename_replaces_it(share)
        dialog.click_ok(reports=not written)
        if not written:
            dismiss_write_report(run, dialog.owner.hwnd, "T.dat")
            dialog.wait_owner_enabled()
        run.assert_no_message_box(during=0.5)
        assert run.read_bytes("T.dat") == (target_text(chosen) if written else SAVED).encode()
        if shares_reading(share):
            assert holder.read()[run.path("T.dat")] == SAVED.encode()
    # In memory the windows go on with the target chosen, either way.
    wait_days(run, days_to(target_text(chosen)), "the chosen target's days on the screen")
    assert sorted(n for n in run.files() if n.startswith("T.dat")) == ["T.dat"]


def test_a_hold_let_go_within_the_bound_costs_a_confirmation_nothing(horix, desktop):
    run = horix.seeded(target=SAVED, settings=APART).start().wait_started()
    holder = FileHolder(run.path("T.dat"), share=SHARES_NOTHING)
    watch = FolderWatch(run.folder)
    watch.start()
    try:
        dialog = open_settings(run, desktop, "Seconds")
        chosen = dialog.step_picker(DATE_PICKER, "Up")
        dialog.click_ok(reports=True)
        # The write's first attempt meets the hold and takes its temporary
        # file away again; the holder lets go then, as a scanner would.
        wait_until(lambda: any(e.name == "T.dat.tmp" and e.mask & DELETE
                               for e in watch.events()), 10,
                   "the write to meet the hold")
        holder.release()
        dialog.wait_owner_enabled()
        run.assert_no_message_box(during=1.0)
    finally:
        holder.release()
        watch.stop()
    assert run.read_bytes("T.dat") == target_text(chosen).encode()
    assert sorted(n for n in run.files() if n.startswith("T.dat")) == ["T.dat"]


@pytest.mark.parametrize("share", SHARES)
def test_a_settings_file_held_at_start_up_is_kept_until_the_number_is_moved(
        horix, desktop, share):
    place = (640, 420)
    saved = build_settings((place[0], place[1], place[0] + 300, place[1] + 700))
    run = horix.seeded(target=SAVED, settings={**APART, "Minutes": saved})
    holder = FileHolder(run.settings_path("Minutes"), share=share,
                        access="r" if shares_reading(share) else "rw")
    try:
        run.start()
        run.wait_display_windows(4)
        run.wait_drawn()
        # A holder that lets others read changes nothing. One that does not
        # leaves the Minutes number at the top-left corner, with the
        # defaults; the other three come up at their places.
        first = place if shares_reading(share) else (0, 0)
        corners = sorted(w.rect.top_left for w in run.display_windows())
        assert corners == sorted([first] + [parse_settings(APART[u]).rect.top_left
                                            for u in ("Seconds", "Hours", "Days")])
        minutes = next(w for w in run.display_windows() if w.rect.top_left == first)
        run.unit_hwnd["Minutes"] = minutes.hwnd
        run.assert_no_message_box(during=1.0)
        if not shares_reading(share):
            # A click that moves nothing writes nothing over the user's file
            # (a save would meet the hold and report).
            run.focus_by_click("Minutes")
            run.assert_no_message_box(during=1.5)
        assert run.read_bytes(SETTINGS_FILE["Minutes"]) == saved
    finally:
        holder.release()
    # Once let go, the number takes its place from its file.
    wait_until(lambda: run.window("Minutes").rect.top_left == place, 15,
               "the Minutes number to take its saved place")
    run.assert_no_message_box(during=0.5)
    assert run.read_bytes(SETTINGS_FILE["Minutes"]) == saved


@pytest.mark.parametrize("share", SHARES)
def test_a_drag_while_another_program_holds_the_numbers_file(horix, desktop, share):
    run = horix.seeded(target=SAVED, settings=APART).start().wait_started()
    before = run.read_bytes(SETTINGS_FILE["Hours"])
    saves = "w" in share  # a save writes in place: the holder must share writing
    with FileHolder(run.settings_path("Hours"), share=share,
                    access="r" if shares_reading(share) else "rw"):
        window, move = run.drag("Hours", 80, 240, saves=saves)
        if not saves:
            # Waited out for the bound, then reported: the Hours number
            # shows the program's message alone.
            box = run.wait_message_box()
            assert box.text == SAVE_FAILED_TEXT and box.window.owner == window.hwnd, box
            run.dismiss(box)
        run.assert_no_message_box(during=1.0)
        assert run.window("Hours").rect.top_left == (window.rect.left + move[0],
                                                     window.rect.top + move[1])
    if not saves:
        assert run.read_bytes(SETTINGS_FILE["Hours"]) == before
