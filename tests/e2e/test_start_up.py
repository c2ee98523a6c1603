"""Start-up. When no display thread can be started: the process reads or
creates T.dat as always, then, with no thread to wait for, ends at once
with exit code 0, showing nothing and waiting for nothing.

No switch of the system refuses a program its threads, so the exe is made
to meet a refusal: a copy whose import of the C runtime's _beginthreadex,
the one call that creates the display threads, names _heapmin instead.
That function of the same runtime ignores the arguments, does nothing of
note and returns 0, which is what _beginthreadex returns when the system
refuses a thread. The rest of the exe is the one under test.

And before the display threads start, start-up makes ready what their
message boxes need (the last test)."""
import datetime
import os
import re

import pe_image

from harness.records import SAVE_FAILED_TEXT, SETTINGS_FILE, UNITS, parse_target, target_text
from harness.spawn import run_program

THREAD_START = "_beginthreadex"
NO_THREAD = "_heapmin"


def exe_without_threads(exe, folder):
    with open(exe, "rb") as f:
        data = bytearray(f.read())
    starts = [i for i in pe_image.imports(bytes(data))
              if i.name == THREAD_START and i.dll.lower() == "msvcrt.dll"]
    assert len(starts) == 1, "the exe imports _beginthreadex from msvcrt.dll once"
    at = starts[0].name_offset
    data[at:at + len(THREAD_START)] = NO_THREAD.encode().ljust(len(THREAD_START), b"\0")
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, "Horix.exe")
    with open(copy, "wb") as f:
        f.write(data)
    return copy


def test_no_display_thread_ends_the_process_at_once_with_exit_code_0(horix_exe, tmp_path):
    folder = str(tmp_path / "Horix")
    exe = exe_without_threads(horix_exe, folder)
    # A message box, or a wait for threads that never ran, would hold the
    # process up until this runs out.
    started = datetime.datetime.now().replace(microsecond=0)
    code, output = run_program(exe, cwd=str(tmp_path), timeout=60)
    assert code == 0, output[-2000:]

    ended = datetime.datetime.now()
    # Start-up ran up to the threads: the first run's T.dat is there, the
    # moment of the start plus three days, in the exact form.
    with open(os.path.join(folder, "T.dat"), "rb") as f:
        text = f.read().decode("ascii")
    target = parse_target(text)
    assert text == target_text(target)
    assert started + datetime.timedelta(days=3) <= target <= ended + datetime.timedelta(days=3)
    # No display window ever came up: none made its settings file.
    assert not [u for u in UNITS if os.path.exists(os.path.join(folder, SETTINGS_FILE[u]))]
    assert sorted(os.listdir(folder)) == ["Horix.exe", "T.dat"]


# Start-up makes what a message box needs ready on the main thread before
# the display threads start (win/message_box_warm_up.h): the box's Button
# and Static classes, which Wine registers, in their versioned form, on
# their first lookup in the process, and the shared warning icon. Wine's
# own trace of the run shows which thread did each first: +class logs each
# class registration, +cursor each icon load, +pid puts the process and
# thread ids before every line.
TRACE = "+pid,+class,+cursor"
_TRACE_LINE = re.compile(r"^([0-9a-f]{4,8}):([0-9a-f]{4,8}):trace:(\w+):(.*)$", re.MULTILINE)
FIRST_USES = {
    "the message box's Button class": ("class", re.compile(r'registering L"[^"!]*!Button"')),
    "the message box's Static class": ("class", re.compile(r'registering L"[^"!]*!Static"')),
    "the shared warning icon": ("cursor", re.compile(r"^LoadIconW 00000000, #7f03$")),
}


def test_start_up_makes_message_boxes_ready_before_the_display_threads_start(horix):
    # T.dat can be read, so start-up itself shows no box; the folder cannot
    # be written, so each of the four display threads reports at once that
    # it cannot create its settings file (the seconds window's file error's
    # own report follows its message).
    run = horix.seeded(target="2031-5-6-7:8:9", name="ReadOnlyFolder",
                       extra_env={"WINEDEBUG": TRACE})
    os.chmod(run.folder, 0o555)
    run.start()
    seen = run.answer_every_box(lambda _: len(run.display_windows()) == 4)
    texts = [text for _, text in seen]
    assert texts.count(SAVE_FAILED_TEXT) == 4 and len(texts) == 5, seen

    process = f"{run.pid:04x}"
    lines = [m.groups()[1:] for m in _TRACE_LINE.finditer(run.log())
             if int(m.group(1), 16) == run.pid]
    assert lines, f"no trace of process {process} in {run.log_path}"
    main = lines[0][0]  # the process's first thread
    display = {f"{w.tid:04x}" for w in run.display_windows()}
    assert main not in display, (main, display)
    first_display_line = next(i for i, (tid, _, _) in enumerate(lines) if tid in display)
    for what, (channel, pattern) in FIRST_USES.items():
        first = next(((i, tid) for i, (tid, ch, text) in enumerate(lines)
                      if ch == channel and pattern.search(text)), None)
        assert first is not None, f"{what}: never made ready in process {process} " \
                                  f"(trace: {run.log_path})"
        at, tid = first
        assert tid == main and at < first_display_line, (
            f"{what} was first made ready on thread {tid}"
            f"{' (a display thread)' if tid in display else ''}, not on the main thread "
            f"{main} before the display threads {sorted(display)} started: start-up did "
            "not make message boxes ready (app/application.cpp, WarmUpMessageBoxes)")
