"""Files that cannot be written. A settings file made read-only or deleted
while the program runs: the next drag reports, with two boxes for the
seconds window (the file error's own report naming the file, then the
program's message) and one for the others; the window stays where it was
dragged and the file is left as it is. A program folder that cannot be
written: the start-up report comes before any window. A first-run settings
file that cannot be written whole is removed again."""
import os

import pytest

from harness.records import (ACCESS_DENIED_TEXT, FIRST_RUN_OFFSET, NOT_FOUND_TEXT,
                             SAVE_FAILED_TEXT, SETTINGS_FILE, SETTINGS_SIZE, UNITS)
from harness.spawn import wine_path


def make_unwritable(run, unit, how):
    path = run.settings_path(unit)
    if how == "read-only":
        os.chmod(path, 0o444)
        return run.read_bytes(SETTINGS_FILE[unit])
    os.remove(path)
    return None


def assert_report(box, text, path):
    """The box shows `text` naming `path`, byte for byte but for the case
    of the path's letters."""
    assert box.text.lower() == text.format(wine_path(path)).lower(), box


def assert_file_left_alone(run, unit, how, content):
    path = run.settings_path(unit)
    if how == "read-only":
        assert run.read_bytes(SETTINGS_FILE[unit]) == content
    else:
        assert not os.path.exists(path), "a save created the deleted file again"


@pytest.mark.parametrize("cases", [
    (("Seconds", "read-only"), ("Minutes", "deleted")),
    (("Seconds", "deleted"), ("Days", "read-only")),
    (("Hours", "deleted"),),
], ids=lambda cases: "+".join(f"{u}-{h}" for u, h in cases))
def test_drag_after_settings_file_became_unwritable_reports(horix, desktop, cases):
    run = horix.start()
    for unit, how in cases:
        content = make_unwritable(run, unit, how)
        window, _ = run.drag(unit, 60, 250, saves=False)

        boxes = []
        if unit == "Seconds":
            report = run.wait_message_box()
            boxes.append(report)
            kind = ACCESS_DENIED_TEXT if how == "read-only" else NOT_FOUND_TEXT
            assert_report(report, kind, run.settings_path(unit))
            run.dismiss(report)
        message = run.wait_message_box()
        boxes.append(message)
        assert message.text == SAVE_FAILED_TEXT
        run.dismiss(message)
        run.assert_no_message_box(during=1.0)

        for box in boxes:
            assert box.window.owner == window.hwnd, box
        assert run.window(unit).rect.top_left == (window.rect.left + 60, window.rect.top + 250)
        assert_file_left_alone(run, unit, how, content)
    # The others never complained.
    assert len(run.display_windows()) == 4


def test_unwritable_folder_reports_at_start_before_any_window(horix):
    folder = horix.folder("ReadOnlyFolder")
    run = horix.run(folder).install()
    os.chmod(folder, 0o555)
    run.start()

    # Start-up: the program's message, then the file error's report on
    # T.dat; no owner, and no number window yet.
    first = run.wait_message_box(timeout=30)
    assert first.text == SAVE_FAILED_TEXT
    assert first.window.owner == 0
    assert run.display_windows() == []
    run.dismiss(first)
    second = run.wait_message_box()
    assert_report(second, ACCESS_DENIED_TEXT, run.path("T.dat"))
    assert second.window.owner == 0
    assert run.display_windows() == []
    run.dismiss(second)

    # Then each window fails to create its settings file: one message each,
    # and the seconds window adds the report naming its file.
    seen = run.answer_every_box(lambda _: len(run.display_windows()) == 4)
    run.assert_no_message_box(during=1.0)

    texts = sorted(text for _, text in seen)
    assert texts.count(SAVE_FAILED_TEXT) == 4, seen
    others = [t for t in texts if t != SAVE_FAILED_TEXT]
    assert len(others) == 1, seen
    assert others[0].lower() == ACCESS_DENIED_TEXT.format(
        wine_path(run.path("Miao.dat"))).lower(), seen
    # The seconds window shows its report after its message.
    seconds_owner = next(owner for owner, text in seen if text == others[0])
    own = [text for owner, text in seen if owner == seconds_owner]
    assert own == [SAVE_FAILED_TEXT, others[0]], seen

    # No file could be written: the windows go on with the defaults at the
    # top-left corner of the screen.
    assert sorted(os.listdir(folder)) == ["Horix.exe"]
    assert [w.rect.top_left for w in run.display_windows()] == [(0, 0)] * 4


def test_first_run_file_not_written_whole_is_removed(horix):
    # T.dat (at most 19 bytes) fits; a settings file does not.
    run = horix.run(max_file_bytes=SETTINGS_SIZE - 12).start()

    # Each window reports, the seconds window with the file error's own
    # report too, and goes on with the defaults at the top-left corner.
    # Between one report closing and the next one showing there may be no
    # box at all: the wait ends once the four windows' reports were seen.
    def settled(seen):
        return ([text for _, text in seen].count(SAVE_FAILED_TEXT) >= 4
                and len(run.display_windows()) == 4)
    texts = [text for _, text in run.answer_every_box(settled)]
    assert texts.count(SAVE_FAILED_TEXT) == 4, texts
    assert [w.rect.top_left for w in run.display_windows()] == [(0, 0)] * 4
    # The files were created but could not be filled: none is left to pass
    # for the user's own settings at the next start.
    assert sorted(os.listdir(run.folder)) == ["Horix.exe", "T.dat"]
    run.stop()
    assert run.exit_code == 0

    again = horix.start(folder=run.folder)
    for unit in UNITS:
        assert len(again.read_bytes(SETTINGS_FILE[unit])) == SETTINGS_SIZE, unit
    assert sorted(w.rect.top_left for w in again.display_windows()) == \
        sorted(FIRST_RUN_OFFSET[u] for u in UNITS)
