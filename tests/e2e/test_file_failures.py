"""Files that cannot be written. A settings file made read-only or deleted
while the program runs: the next drag reports, with two boxes for the
seconds window (the file error's own report naming the file, then the
program's message) and one for the others; the window stays where it was
dragged and the file is left as it is. A program folder that cannot be
written: the start-up report comes before any window. A first-run settings
file that cannot be written whole is removed again."""
import os
import shutil

import pytest

from horix_process import wait_until, wine_path
from records import (ACCESS_DENIED_TEXT, FIRST_RUN_OFFSET, NOT_FOUND_TEXT,
                     SAVE_FAILED_TEXT, SETTINGS_FILE, UNITS)
from test_drag import drag_window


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
        window, _ = drag_window(run, desktop, unit, 60, 250, saves=False)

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
    # and the seconds window adds the report naming its file. Boxes of
    # different windows may be up together, all in one place; each is
    # noted when it first shows and dismissed in turn.
    noted = {}  # box window -> (owner, text), in the order they came up

    def look():
        boxes = run.message_boxes()  # topmost first
        for box in boxes:
            noted.setdefault(box.window.hwnd, (box.window.owner, box.text))
        return boxes

    def settled():
        boxes = look()
        if not boxes:
            return len(run.display_windows()) == 4
        # Under Wine 8 with no window manager each window's next box comes
        # up two seconds after its last one closed, the same two seconds a
        # closed box stays on the X screen (Wine 10 takes it away within a
        # fraction of a second, so boxes follow each other faster still): a
        # click would often land on a box in the moment it comes up, before
        # it was seen. Close the topmost box seen with a close request
        # instead.
        box = boxes[0]
        run.probe.post_close(box.window.hwnd)
        wait_until(lambda: box.window.hwnd not in {b.window.hwnd for b in look()}, 10,
                   f"{box} to close")
        return False

    wait_until(settled, 60, "the four windows after their reports", interval=0.2)
    run.assert_no_message_box(during=1.0)
    seen = list(noted.values())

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


def limited_wine(folder, max_file_bytes):
    """A "wine" command, first on a PATH, that starts the real one with
    files limited to `max_file_bytes`: a write beyond that writes only up
    to the limit, as on a full disk (the signal Linux would send for it is
    ignored)."""
    real = shutil.which("wine")
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, "wine")
    with open(script, "w") as f:
        f.write(f"""#!/usr/bin/python3
import os, resource, signal, sys
resource.setrlimit(resource.RLIMIT_FSIZE,
                   ({max_file_bytes}, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
os.execv({real!r}, [{real!r}] + sys.argv[1:])
""")
    os.chmod(script, 0o755)
    return {"PATH": folder + os.pathsep + os.environ.get("PATH", "")}


def test_first_run_file_not_written_whole_is_removed(horix, tmp_path):
    # T.dat (at most 19 bytes) fits; a 112-byte settings file does not.
    env = limited_wine(str(tmp_path / "limited"), 100)
    run = horix.run(extra_env=env).start()

    # Each window reports, the seconds window with the file error's own
    # report too, and goes on with the defaults at the top-left corner.
    # Between one report closing and the next one showing there may be no
    # box at all: the wait ends once the four windows' reports were seen.
    texts = []

    def settled():
        boxes = run.message_boxes()
        if not boxes:
            return (texts.count(SAVE_FAILED_TEXT) >= 4
                    and len(run.display_windows()) == 4)
        box = boxes[0]
        texts.append(box.text)
        run.probe.post_close(box.window.hwnd)
        wait_until(lambda: box.window.hwnd not in {b.window.hwnd for b in run.message_boxes()},
                   10, f"{box} to close")
        return False

    wait_until(settled, 60, "the four windows after their reports", interval=0.2)
    assert texts.count(SAVE_FAILED_TEXT) == 4, texts
    assert [w.rect.top_left for w in run.display_windows()] == [(0, 0)] * 4
    # The files were created but could not be filled: none is left to pass
    # for the user's own settings at the next start.
    assert sorted(os.listdir(run.folder)) == ["Horix.exe", "T.dat"]
    run.stop()
    assert run.exit_code == 0

    again = horix.start(folder=run.folder)
    for unit in UNITS:
        assert len(again.read_bytes(SETTINGS_FILE[unit])) == 112, unit
    assert sorted(w.rect.top_left for w in again.display_windows()) == \
        sorted(FIRST_RUN_OFFSET[u] for u in UNITS)
