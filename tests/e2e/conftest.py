"""Fixtures of the end-to-end tests: the real Horix.exe under Wine in Xvfb.

Environment (scripts/tiers.sh sets it): HORIX_EXE, the exe under test;
HORIX_PROBE, probe.exe; HORIX_WINE_DESCRIPTION, which Wine runs them and how
(reported at the end). The tests run as an unprivileged user, so that
read-only files and folders mean what they mean on Windows. The rules of
the tier (no skip, no expected failure, a bound on every test) are every
pytest tier's: tests/common/tier_rules.py.
"""
import contextlib
import os
import shutil

import pytest

import pe_image
from harness import process, process_cost
from harness.clock import FAKETIME_64, ZONE, ZONE_FILE, FakeClock
from harness.desktop import Desktop
from harness.file_holder import holder_exe
from harness.ink import BACKDROP_COLORREF
from harness.probe_client import Probe
from harness.process import HorixRun
from harness.records import seed_folder

# Every test, its fixtures' set-up and tear-down included, ends within this
# many seconds or fails naming itself; the longest (the thousands of number
# changes, a minute of them) takes under two minutes emulated.
TEST_TIMEOUT = float(os.environ.get("HORIX_E2E_TEST_TIMEOUT", "300"))

# The soak runs only where its length is given: in a tier of its own
# (scripts/test.sh) and in scripts/soak.sh, not among the other tests.
collect_ignore = [] if os.environ.get("HORIX_SOAK_SECONDS") else ["test_soak.py"]


def _required_file(variable):
    path = os.environ.get(variable)
    if not path or not os.path.isfile(path):
        pytest.exit(f"{variable} must name an existing file (got {path!r}); "
                    "run the tests through scripts/test.sh", returncode=3)
    return path


def _requirements():
    """What every test of this tier needs of the machine, each named: none
    is skipped where one is missing, the run stops before it begins."""
    probe = os.environ.get("HORIX_PROBE", "")
    return [
        ("HORIX_EXE names the exe under test", os.path.isfile(os.environ.get("HORIX_EXE", ""))),
        ("HORIX_PROBE names probe.exe", os.path.isfile(probe)),
        ("file_holder.exe lies beside probe.exe",
         bool(probe) and os.path.isfile(holder_exe())),
        ("an X display (DISPLAY)", bool(os.environ.get("DISPLAY"))),
        ("an unprivileged user (as root Wine ignores read-only files)", os.geteuid() != 0),
        (f"libfaketime ({FAKETIME_64})", os.path.exists(FAKETIME_64)),
        (f"the time zone data ({ZONE_FILE})", os.path.exists(ZONE_FILE)),
        ("xdotool", shutil.which("xdotool") is not None),
        ("ImageMagick's convert", shutil.which("convert") is not None),
        ("xwininfo", shutil.which("xwininfo") is not None),
    ]


def pytest_sessionstart(session):
    missing = [name for name, present in _requirements() if not present]
    if missing:
        pytest.exit("the end-to-end tests need: " + "; ".join(missing)
                    + " (run them through scripts/test.sh)", returncode=3)


# Its bound and what a hang report adds (tests/common/tier_rules.py) -------------

def pytest_tier_test_timeout(item):
    return TEST_TIMEOUT


def pytest_tier_hang_report():
    """Where the test user's processes wait."""
    return process_cost.own_processes()


def pytest_terminal_summary(terminalreporter):
    """Says what ran: the exe, its machine, the Wine that ran it and how,
    and whether its processes ran as WoW64 processes (32-bit processes of a
    64-bit Windows)."""
    exe = os.environ.get("HORIX_EXE")
    if not exe or not os.path.isfile(exe):
        return
    write = terminalreporter.write_line
    write(f"exe under test: {exe} (PE machine {pe_image.machine_name(exe)})")
    wine = os.environ.get("HORIX_WINE_DESCRIPTION")
    if wine:
        write(f"Wine: {wine}")
    runs = process.STARTED
    if runs:
        wow64 = sum(1 for _, _, w in runs if w == 1)
        unknown = sum(1 for _, _, w in runs if w not in (0, 1))
        write(f"Horix processes started: {len(runs)}; WoW64 processes: {wow64}"
              f"{f'; not known: {unknown}' if unknown else ''}")


@pytest.fixture(scope="session")
def horix_exe():
    return _required_file("HORIX_EXE")


@pytest.fixture(scope="session")
def probe():
    p = Probe(_required_file("HORIX_PROBE"))
    yield p
    p.close()


@pytest.fixture(scope="session")
def desktop(tmp_path_factory):
    return Desktop(str(tmp_path_factory.mktemp("screenshots")))


@pytest.fixture(scope="session")
def backdrop(probe):
    """A window of one colour behind everything, opened before any Horix
    window exists; it records the clicks that reach it."""
    window = probe.open_backdrop(BACKDROP_COLORREF)
    yield window
    probe.close_backdrop()


class Launcher:
    """Starts Horix runs and ends every one of them at teardown."""

    def __init__(self, probe, desktop, exe, base):
        self.probe = probe
        self.desktop = desktop
        self.exe = exe
        self.base = base
        self.runs = []

    def folder(self, name="Horix"):
        path = os.path.join(self.base, name)
        os.makedirs(path, exist_ok=True)
        return path

    def run(self, folder=None, extra_env=None, max_file_bytes=None):
        """A run in `folder` (a fresh one by default), not yet started."""
        run = HorixRun(self.probe, self.desktop, folder or self.folder(), self.exe, self.base,
                       extra_env, max_file_bytes)
        run.other_pids = {r.pid for r in self.runs if r.pid is not None and r.running()}
        self.runs.append(run)
        return run

    def seeded(self, target=None, settings=None, name="Horix", extra_env=None):
        """A run, not yet started, in a fresh folder `name` that holds the
        exe, T.dat with `target` (unless None) and the settings file of
        each unit in `settings` ({unit: record bytes})."""
        run = self.run(self.folder(name), extra_env).install()
        seed_folder(run.folder, target, settings)
        return run

    def start(self, folder=None, extra_env=None, wait=True):
        run = self.run(folder, extra_env).start()
        if wait:
            run.wait_started()
        return run

    def finish(self):
        """Ends what still runs. Every run must end by WM_CLOSE, with exit
        code 0; a kill or another code is reported as an error."""
        problems = []
        for run in self.runs:
            if run.proc is None or run.killed_on_purpose:
                continue
            was_running = run.running()
            code = run.stop()
            print(f"Horix in {run.folder}: exit code {code}"
                  f"{' (ended at teardown)' if was_running else ''}"
                  f"{' (killed)' if run.killed else ''}")
            if run.killed:
                problems.append(f"Horix in {run.folder} had to be killed")
            elif code != 0:
                problems.append(f"Horix in {run.folder} ended with exit code {code}; "
                                f"the end of what Wine printed for it: {run.log_tail()!r}")
        self.runs = []
        return problems


@contextlib.contextmanager
def _launcher(probe, desktop, exe, base):
    launcher = Launcher(probe, desktop, exe, base)
    try:
        yield launcher
    finally:
        problems = launcher.finish()
    if problems:
        pytest.fail("; ".join(problems))


@pytest.fixture
def horix(probe, desktop, backdrop, horix_exe, tmp_path):
    """Starts Horix in fresh folders; ends every run at teardown."""
    # Restore the folders' write rights that a test may have taken away, so
    # that pytest can clean up.
    with _launcher(probe, desktop, horix_exe, str(tmp_path)) as launcher:
        yield launcher
    _make_writable(str(tmp_path))


@pytest.fixture(scope="module")
def module_horix(probe, desktop, backdrop, horix_exe, tmp_path_factory):
    """As `horix`, shared by the tests of one module that only look."""
    base = tmp_path_factory.mktemp("module")
    with _launcher(probe, desktop, horix_exe, str(base)) as launcher:
        yield launcher
    _make_writable(str(base))


def _make_writable(path):
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            try:
                os.chmod(os.path.join(root, name), 0o755)
            except OSError:
                pass
    os.chmod(path, 0o755)


@pytest.fixture
def fake_clock(tmp_path):
    """A clock for a run (its env()), set by the test (see FakeClock)."""
    return FakeClock(str(tmp_path / "clock"))


@pytest.fixture(scope="module")
def zoned_clock(tmp_path_factory):
    """A clock in the time zone ZONE, which has daylight saving, for the
    runs of one module."""
    return FakeClock(str(tmp_path_factory.mktemp("clock") / "now"), ZONE)
