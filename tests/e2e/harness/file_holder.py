"""Another program that has files in use: file_holder.exe under Wine opens
them as a sync client, a virus scanner or a locking program would, with the
access and sharing it is given (by default reading and writing, sharing
nothing), until it is released."""
import os
import subprocess

from .spawn import end_with, spawn, wine_path

# How other programs hold the files next to Horix: the sharing they give
# others, as file_holder.exe's --share takes it.
SHARES_EVERYTHING = "rwd"  # a sync client, a virus scanner, the indexer
SHARES_READING_AND_WRITING = "rw"
SHARES_READING = "r"
SHARES_NOTHING = "none"


def holder_exe():
    """file_holder.exe is built beside probe.exe."""
    return os.path.join(os.path.dirname(os.environ["HORIX_PROBE"]), "file_holder.exe")


def shares_reading(share):
    return "r" in share and share != SHARES_NOTHING


class FileHolder:
    def __init__(self, *paths, share=SHARES_NOTHING, access="rw"):
        self.paths = paths
        self.share = share
        self._proc = spawn(
            holder_exe(), "--access", access, "--share", share,
            *(wine_path(p) for p in paths),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True, encoding="utf-8")
        answers = [self._proc.stdout.readline().strip() for _ in paths]
        if not all(a.startswith("held ") for a in answers):
            self.release()
            raise AssertionError(f"could not hold {paths}: {answers}")

    def read(self):
        """What the holder reads through its own handles now: {path: bytes}."""
        self._proc.stdin.write("read\n")
        self._proc.stdin.flush()
        seen = {}
        for path in self.paths:
            _, hex_bytes, _ = self._proc.stdout.readline().strip().split(" ", 2)
            seen[path] = (None if hex_bytes == "?" else b"" if hex_bytes == "-"
                          else bytes.fromhex(hex_bytes))
        return seen

    def release(self):
        if self._proc.poll() is None:
            end_with(self._proc, "\n")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()
