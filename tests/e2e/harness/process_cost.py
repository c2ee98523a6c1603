"""What a running process costs, read from /proc: CPU time and memory.

Under Wine every Windows process is one Linux process (all its threads
included), so these figures are the Windows program's own; the work Wine's
server does on its behalf is counted separately by the caller.
"""

import collections
import ctypes
import os
import struct
import time
from pathlib import Path

_TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def _normalise(path: str) -> str:
    path = path.strip().rstrip("\0 ").replace("\\", "/").lower()
    return path[2:] if path.startswith("z:") else path


def _process_entries():
    """The /proc folder of every process, lowest pid first."""
    return sorted((e for e in Path("/proc").iterdir() if e.name.isdigit()),
                  key=lambda e: int(e.name))


def find_process(exe_path: str, exclude=()):
    """Pid of the process running `exe_path`, or None; never one of the
    pids in `exclude`."""
    return next(iter(find_processes(exe_path, exclude)), None)


def find_processes(exe_path: str, exclude=()) -> list:
    """Pids of the processes running `exe_path`; never one of the pids in
    `exclude`. Wine rewrites the
    process's argv[0] to the program's path (as a Unix or a Z: path), which
    tells it apart from the wine launcher and the runuser around it. A
    32-bit Wine under qemu-i386 rewrites only the emulated program's
    arguments: there the path is among the emulator's own arguments."""
    wanted = _normalise(exe_path)
    found = []
    for entry in _process_entries():
        if int(entry.name) in exclude:
            continue
        try:
            argv = (entry / "cmdline").read_bytes().rstrip(b"\0").split(b"\0")
        except OSError:
            continue
        programs = argv[:1]
        if os.path.basename(argv[0]).startswith(b"qemu-"):
            programs = argv[1:]
        if any(_normalise(p.decode(errors="replace")) == wanted for p in programs):
            found.append(int(entry.name))
    return found


def find_by_name(name: str) -> list:
    """Pids whose command name (comm) is `name`."""
    pids = []
    for entry in _process_entries():
        try:
            if (entry / "comm").read_text().strip() == name:
                pids.append(int(entry.name))
        except OSError:
            pass
    return pids


def cpu_seconds(pid: int) -> float:
    """User plus system CPU time of all threads of `pid` so far."""
    stat = Path(f"/proc/{pid}/stat").read_text()
    fields = stat[stat.rindex(")") + 2:].split()
    # fields[0] is the state (field 3); utime and stime are fields 14 and 15.
    return (int(fields[11]) + int(fields[12])) / _TICKS_PER_SECOND


def run_seconds(pid: int) -> float:
    """The time the threads of `pid` that live now have run on a CPU so
    far, as the scheduler counts it (schedstat, nanoseconds): the same CPU
    time as cpu_seconds, counted exactly rather than sampled at the
    kernel's ticks. A thread that ended takes its time with it."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total / 1e9


def _kib_fields(path: Path) -> dict:
    values = {}
    for line in path.read_text().splitlines():
        name, _, rest = line.partition(":")
        parts = rest.split()
        if len(parts) == 2 and parts[1] == "kB":
            values[name] = int(parts[0])
    return values


def private_kib(pid: int) -> int:
    """Memory only this process holds: its resident pages that no other
    process shares, plus whatever of it is swapped out."""
    rollup = _kib_fields(Path(f"/proc/{pid}/smaps_rollup"))
    return rollup.get("Private_Clean", 0) + rollup.get("Private_Dirty", 0) + rollup.get("Swap", 0)


def peak_resident_kib(pid: int) -> int:
    """The kernel's high-water mark of the resident set (VmHWM)."""
    return _kib_fields(Path(f"/proc/{pid}/status")).get("VmHWM", 0)


class MemoryWatch:
    """Samples private memory and keeps the highest value seen."""

    def __init__(self, pid: int):
        self.pid = pid
        self.peak_private_kib = 0
        self.peak_resident_kib = 0

    def sample(self):
        try:
            self.peak_private_kib = max(self.peak_private_kib, private_kib(self.pid))
            self.peak_resident_kib = max(self.peak_resident_kib, peak_resident_kib(self.pid))
        except OSError:
            pass  # the process has ended; keep what was seen


def _thread_wait(task: Path, fds: Path) -> str:
    """Where a thread waits: its kernel wait channel, and for a blocking
    read or write the file it waits on (a pipe's inode names both its
    ends, so the process at the other end can be found in the listing)."""
    wchan = (task / "wchan").read_text() or "-"
    try:
        call = (task / "syscall").read_text().split()
    except OSError:
        return wchan
    # read, write and their vector forms take the file first; for other
    # calls the number is enough. The numbers are x86-64's: an emulated
    # 32-bit program's calls are made by its 64-bit emulator.
    if len(call) > 1 and call[0] in {"0", "1", "19", "20"}:
        try:
            return f"{wchan} fd {int(call[1], 16)}={os.readlink(fds / str(int(call[1], 16)))}"
        except (OSError, ValueError):
            pass
    return f"{wchan} call {call[0]}"


def _wine_prefix(entry: Path) -> str:
    for item in (entry / "environ").read_bytes().split(b"\0"):
        if item.startswith(b"WINEPREFIX="):
            return " prefix=" + item[len("WINEPREFIX="):].decode(errors="replace")
    return ""


_PTRACE_GETREGS, _PTRACE_DETACH, _PTRACE_SEIZE, _PTRACE_INTERRUPT = 12, 17, 0x4206, 0x4207
_RIP = 16  # its place among x86-64's user_regs_struct, 27 words


def _mapping_of(pid: int, address: int) -> str:
    """`address` as the file it is mapped from and the offset in that file."""
    for line in Path(f"/proc/{pid}/maps").read_text().splitlines():
        fields = line.split(maxsplit=5)
        start, end = (int(x, 16) for x in fields[0].split("-"))
        if start <= address < end:
            name = os.path.basename(fields[5]) if len(fields) > 5 else "anonymous"
            return f"{name}+{address - start + int(fields[2], 16):#x}"
    return f"{address:#x}"


def instruction_pointers(pid: int, samples: int = 5) -> str:
    """Where a single-threaded process that keeps a core busy runs: its
    instruction pointer at a few moments, as file and offset (a Wine
    server that loops answers no one; the offsets name the loop in its
    binary). Stops it for a moment each time (ptrace, as its own user)."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
    found = []
    for _ in range(samples):
        if libc.ptrace(_PTRACE_SEIZE, pid, None, None) != 0:
            return f"(no ptrace: {os.strerror(ctypes.get_errno())})"
        try:
            # No stop to wait for where the interrupt was refused.
            if libc.ptrace(_PTRACE_INTERRUPT, pid, None, None) != 0:
                return f"(no ptrace stop: {os.strerror(ctypes.get_errno())})"
            os.waitpid(pid, 0x40000000)  # __WALL
            regs = ctypes.create_string_buffer(27 * 8)
            if libc.ptrace(_PTRACE_GETREGS, pid, None, regs) == 0:
                found.append(_mapping_of(pid, struct.unpack_from("27Q", regs.raw)[_RIP]))
        except OSError as e:
            found.append(f"({e})")
        finally:
            libc.ptrace(_PTRACE_DETACH, pid, None, None)
        time.sleep(0.05)
    return ", ".join(found)


def own_processes(sample_seconds: float = 1.0) -> str:
    """A line for each process of this user: its pid, its state, the CPU it
    used over `sample_seconds` (a server that spins, or one that sleeps),
    its arguments and Wine prefix, and where each of its threads waits in
    the kernel (what a hung run's processes wait for: a Wine server's
    reply, a pipe and which)."""
    uid = os.getuid()
    mine = []
    for entry in _process_entries():
        try:
            if entry.stat().st_uid == uid:
                mine.append((entry, cpu_seconds(int(entry.name))))
        except OSError:
            continue
    time.sleep(sample_seconds)
    lines = []
    for entry, cpu_before in mine:
        try:
            used = (cpu_seconds(int(entry.name)) - cpu_before) / sample_seconds
            args = (entry / "cmdline").read_bytes().rstrip(b"\0").replace(b"\0", b" ")
            state = (entry / "stat").read_text().rsplit(")", 1)[1].split()[0]
            waits = collections.Counter(_thread_wait(task, entry / "fd")
                                        for task in (entry / "task").iterdir())
            prefix = _wine_prefix(entry)
        except OSError:
            continue
        where = ", ".join(f"{n}x {w}" for w, n in sorted(waits.items()))
        lines.append(f"{entry.name} {state} cpu {used:.0%} [{where}] "
                     f"{args.decode(errors='replace')[:160]}{prefix}")
        if used >= 0.5 and args.split(b" ")[0].endswith(b"wineserver64"):
            lines.append(f"  running at: {instruction_pointers(int(entry.name))}")
    return ("The test user's processes (CPU use over "
            f"{sample_seconds:g} s), and where their threads wait:\n" + "\n".join(lines))
