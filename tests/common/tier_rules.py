"""The rules of every pytest tier (tests/release, tests/e2e), whoever runs
it: tests/conftest.py loads this plugin for every test under tests/, and
pytest.ini makes markers and options strict and expected failures strict.

- No hole: a skipped test, an expected failure (xfail) and an unexpected
  pass (xpass) each fail, in a test or in its collection; so does a run
  that collected no test. What a test needs of the machine is a
  requirement its tier checks before the run.
- A bound on every test, its fixtures' set-up and tear-down included: the
  seconds of its `timeout_seconds` mark, else its tier's
  (pytest_tier_test_timeout, answered by the tier's conftest.py), else
  DEFAULT_TIMEOUT. A test still running then fails naming itself; one
  whose tear-down hangs too in a call no signal interrupts ends the whole
  run HANG_GRACE seconds later, printing the failures so far, every
  thread's stack and what the tier adds (pytest_tier_hang_report).
- The Wine deviations the run used (tests/common/wine_deviations.py) end
  its output, and go where its tier sums them (HORIX_WINE_DEVIATIONS_LOG).
"""
import contextlib
import faulthandler
import os
import signal
import threading

import pytest

import wine_deviations

DEFAULT_TIMEOUT = 300.0
HANG_GRACE = 120


class TierHooks:
    @pytest.hookspec(firstresult=True)
    def pytest_tier_test_timeout(self, item):
        """The seconds `item` may take, unless its own mark says."""

    @pytest.hookspec(firstresult=True)
    def pytest_tier_hang_report(self):
        """What the tier adds to the report of a run ended by a hang."""


def pytest_addhooks(pluginmanager):
    pluginmanager.add_hookspecs(TierHooks)


# No holes -------------------------------------------------------------------

def _no_hole(report, nodeid):
    if not (report.skipped or hasattr(report, "wasxfail")):
        return
    if hasattr(report, "wasxfail"):
        kind = "an unexpected pass" if report.passed else "an expected failure"
        why = f"marked as an expected failure ({report.wasxfail or 'no reason'}): {kind}"
        del report.wasxfail
    else:
        longrepr = report.longrepr
        why = f"skipped: {longrepr[2] if isinstance(longrepr, tuple) else longrepr}"
    report.outcome = "failed"
    report.longrepr = (f"{nodeid} {why}. Nothing in a test tier is skipped or expected to "
                       "fail: a case that cannot run here is a requirement checked before "
                       "the run (tests/common/tier_rules.py).")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    _no_hole(outcome.get_result(), item.nodeid)


@pytest.hookimpl(hookwrapper=True)
def pytest_make_collect_report(collector):
    outcome = yield
    _no_hole(outcome.get_result(), collector.nodeid)


def pytest_collection_finish(session):
    if session.items or session.testsfailed or session.config.option.collectonly:
        return
    raise pytest.UsageError(
        f"no test was collected or selected from {' '.join(session.config.args)}: a run "
        "of nothing proves nothing (tests/common/tier_rules.py)")


# A bound on every test ---------------------------------------------------

class TestTimedOut(BaseException):
    """Raised in a test whose time ran out. Not an Exception: no wait of a
    harness, which may catch its own AssertionErrors, swallows it."""


# The run's own standard error, taken before pytest captures it: while a
# test runs, file descriptor 2 is pytest's capture file, and what the
# backstop writes there before it ends the process would be lost with it.
_run_stderr = None
_config = None


def pytest_configure(config):
    global _run_stderr, _config
    _config = config
    capture = config.pluginmanager.getplugin("capturemanager")
    with capture.global_and_fixture_disabled() if capture else contextlib.nullcontext():
        _run_stderr = os.fdopen(os.dup(2), "w", buffering=1)


def _timeout_of(item):
    mark = item.get_closest_marker("timeout_seconds")
    if mark:
        return float(mark.args[0])
    tier = item.config.hook.pytest_tier_test_timeout(item=item)
    return float(tier) if tier is not None else DEFAULT_TIMEOUT


def _hang_backstop(nodeid, timeout, done):
    """Ends the run naming the test when even its tear-down hangs past the
    time out in a call no signal interrupts."""
    if done.wait(timeout + HANG_GRACE):
        return
    out = _run_stderr
    # The run ends before its summary: the failures so far are told here.
    for report in _config.pluginmanager.getplugin("terminalreporter").stats.get("failed", []):
        out.write(f"\n{'_' * 20} {report.nodeid} ({report.when}) {'_' * 20}\n"
                  f"{report.longreprtext}\n")
        for section, content in report.sections:
            out.write(f"{'-' * 10} {section} {'-' * 10}\n{content}\n")
    out.write(f"\n{nodeid} still hangs {timeout + HANG_GRACE:.0f} s after "
              "it started; ending the run. Its threads:\n")
    out.flush()
    faulthandler.dump_traceback(file=out, all_threads=True)
    more = _config.hook.pytest_tier_hang_report()
    if more:
        out.write(more + "\n")
    out.write("\n".join(wine_deviations.summary()) + "\n")
    out.flush()
    _record_deviations()
    os._exit(4)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item, nextitem):
    fired = []
    timeout = _timeout_of(item)

    def out_of_time(signum, frame):
        if fired:
            return
        fired.append(True)
        raise TestTimedOut(f"{item.nodeid} ran out of time: still running after "
                           f"{timeout:.0f} s (its tier's bound, or its timeout_seconds mark)")
    done = threading.Event()
    threading.Thread(target=_hang_backstop, args=(item.nodeid, timeout, done),
                     daemon=True).start()
    old = signal.signal(signal.SIGALRM, out_of_time)
    signal.setitimer(signal.ITIMER_REAL, timeout)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
        done.set()


# The Wine deviations used -------------------------------------------------

def _record_deviations():
    folder = os.environ.get("HORIX_WINE_DEVIATIONS_LOG")
    if folder and os.path.isdir(folder):
        wine_deviations.record(folder)


@pytest.hookimpl(trylast=True)
def pytest_terminal_summary(terminalreporter):
    for line in wine_deviations.summary():
        terminalreporter.write_line(line)


def pytest_unconfigure(config):
    _record_deviations()
