"""The one start of a Windows program under Wine: every program the tests
run (Horix.exe, probe.exe, file_holder.exe, Wine's own reg) starts here."""
import os
import resource
import signal
import subprocess

WINE = "wine"


def wine_path(unix_path):
    """The path as a Windows program sees it, through Wine's Z: drive."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def _file_size_limit(max_bytes):
    """In the child before it becomes Wine: files limited to `max_bytes`,
    so that a write beyond them writes only up to the limit, as on a full
    disk (the signal Linux would send for it is ignored)."""
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE,
                           (max_bytes, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    return limit


def spawn(exe, *args, env=None, launcher=(WINE,), max_file_bytes=None, **popen):
    """Starts `exe` with `args` under Wine (`launcher`, a command with its
    arguments) and returns its subprocess.Popen; `env` is added to this
    process's environment. Other keywords go to Popen."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    preexec = _file_size_limit(max_file_bytes) if max_file_bytes is not None else None
    return subprocess.Popen([*launcher, exe, *args], env=full_env, preexec_fn=preexec,
                            **popen)


def run_program(exe, *args, timeout=60, **keywords):
    """Runs `exe` to its end (see spawn); returns (exit code, its output
    and errors as text)."""
    proc = spawn(exe, *args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                 stdin=subprocess.DEVNULL, **keywords)
    try:
        out, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise AssertionError(f"{exe} {' '.join(map(str, args))} still running after "
                             f"{timeout} s") from None
    return proc.returncode, out.decode(errors="replace")


def end_with(proc, line, timeout=10):
    """Ends a program that serves its standard input (text mode) by writing
    `line` to it; kills it when it does not end within `timeout` s."""
    if proc.poll() is not None:
        return
    try:
        proc.stdin.write(line)
        proc.stdin.flush()
        proc.wait(timeout=timeout)
    except (OSError, subprocess.TimeoutExpired):
        proc.kill()
        proc.wait()
