"""The measuring instrument itself: the probe's counts of GDI objects and
handles follow objects really created and destroyed. Without this the
resource test below could pass by counting nothing. And what runs: a
32-bit exe must run as a WoW64 process, a 64-bit one natively."""

import pe_image


def test_probe_counts_gdi_objects_and_handles_it_creates_and_deletes(probe):
    check = probe.ask("gdi-selfcheck", 50)
    before, during, after = check["before"], check["during"], check["after"]
    assert before["gdi"] is not None and before["handles"] is not None, check
    # 50 brushes (type 0x10 in the table), 50 event handles.
    assert during["gdi"] - before["gdi"] >= 50, check
    assert during["handles"] - before["handles"] >= 50, check
    assert after["gdi"] <= during["gdi"] - 50, check
    assert after["handles"] <= during["handles"] - 50, check


def test_backdrop_lies_under_the_whole_screen(probe, backdrop):
    screen = probe.screen()
    assert tuple(backdrop.rect) == (0, 0, screen["width"], screen["height"])
    assert backdrop.visible and not backdrop.topmost


def test_the_exe_runs_in_the_mode_its_machine_asks_for(horix):
    run = horix.start()
    machine = pe_image.machine_name(run.exe)
    assert machine in ("i386", "x86-64"), machine
    assert run.wow64 == (1 if machine == "i386" else 0), \
        f"{run.exe} ({machine}): IsWow64Process says {run.wow64}"
