"""Fixtures of the end-to-end tests: the real Horix.exe under Wine in Xvfb.

Environment (scripts/test.sh sets it): HORIX_EXE, the exe under test;
HORIX_PROBE, probe.exe; HORIX_ROOT, the source tree; HORIX_WINE_DESCRIPTION,
which Wine runs them and how (reported at the end); HORIX_WINE_ROUTE, wow64
or emulated, the way the 32-bit exe runs. The tests run as an
unprivileged user, so that read-only files and folders mean what they mean
on Windows.
"""
import contextlib
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

import horix_process  # noqa: E402
from desktop import Desktop  # noqa: E402
from horix_process import HorixRun, pe_machine  # noqa: E402
from probe_client import Probe  # noqa: E402
from screen_check import BACKDROP_COLORREF  # noqa: E402


def _required_file(variable):
    path = os.environ.get(variable)
    if not path or not os.path.isfile(path):
        pytest.exit(f"{variable} must name an existing file (got {path!r}); "
                    "run the tests through scripts/test.sh", returncode=3)
    return path


def pytest_terminal_summary(terminalreporter):
    """Says what ran: the exe, its machine, the Wine that ran it and how,
    and whether its processes ran as WoW64 processes (32-bit processes of a
    64-bit Windows)."""
    exe = os.environ.get("HORIX_EXE")
    if not exe or not os.path.isfile(exe):
        return
    write = terminalreporter.write_line
    write(f"exe under test: {exe} (PE machine {pe_machine(exe)})")
    wine = os.environ.get("HORIX_WINE_DESCRIPTION")
    if wine:
        write(f"Wine: {wine}")
    runs = horix_process.STARTED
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

    def run(self, folder=None, extra_env=None):
        """A run in `folder` (a fresh one by default), not yet started."""
        run = HorixRun(self.probe, self.desktop, folder or self.folder(), self.exe, self.base,
                       extra_env)
        run.other_pids = {r.pid for r in self.runs if r.pid is not None and r.running()}
        self.runs.append(run)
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
            if run.proc is None:
                continue
            was_running = run.running()
            code = run.stop()
            print(f"Horix in {run.folder}: exit code {code}"
                  f"{' (ended at teardown)' if was_running else ''}"
                  f"{' (killed)' if run.killed else ''}")
            if run.killed:
                problems.append(f"Horix in {run.folder} had to be killed")
            elif code != 0:
                problems.append(f"Horix in {run.folder} ended with exit code {code}")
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
