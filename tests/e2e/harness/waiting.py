"""Every wait of the end-to-end tests: a poll of a condition until it holds
or a deadline passes. Nothing sleeps for a fixed time to let Wine act."""
import time


def wait_until(condition, timeout, what, interval=0.05):
    """Polls `condition` until it returns something true; returns that. An
    AssertionError naming `what` once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def hold(check, during, what, interval=0.1):
    """Polls `check` (which raises an AssertionError when it finds a fault)
    for `during` seconds: that `what` holds the whole time."""
    end = time.monotonic() + during

    def over():
        check()
        return time.monotonic() >= end
    wait_until(over, during + 10, what, interval)
