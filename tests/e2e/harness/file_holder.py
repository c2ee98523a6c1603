"""Another program that has files in use: file_holder.exe under Wine opens
them with no sharing, so that Horix can neither read nor write them, until
it is released."""
import os
import subprocess

from .spawn import end_with, spawn, wine_path


def holder_exe():
    """file_holder.exe is built beside probe.exe."""
    return os.path.join(os.path.dirname(os.environ["HORIX_PROBE"]), "file_holder.exe")


class FileHolder:
    def __init__(self, *paths):
        self.paths = paths
        self._proc = spawn(
            holder_exe(), *(wine_path(p) for p in paths),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True, encoding="utf-8")
        answers = [self._proc.stdout.readline().strip() for _ in paths]
        if not all(a.startswith("held ") for a in answers):
            self.release()
            raise AssertionError(f"could not hold {paths}: {answers}")

    def release(self):
        end_with(self._proc, "\n")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()
