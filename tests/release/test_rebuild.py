"""Anyone can rebuild the release bit for bit.

Two clones of the checked-out commit (HEAD; changes not yet committed are
not part of it), in two folders of different names and depths, each build
the release with scripts/release.sh: the second a day later on a clock
moved by libfaketime, and as another-looking user (umask, home, user name,
locale and time zone). Both must give the same Horix-<VERSION>.zip and the
same SHA256SUMS, byte for byte, with no trace of either folder or user in
the exe.

Each build compiles only what the release holds (the win32 tree's Horix
target): 20 to 50 s apiece on two cores that other builds share.

A work tree with changes not committed is refused before anything is
built, whatever the change: a release holds what its commit holds.

Run: /usr/bin/python3 -m pytest -p no:cacheprovider -q tests/release
"""

import os
import subprocess
import time
import zipfile
from pathlib import Path

import pytest

import pe_image

ROOT = Path(__file__).resolve().parents[2]
FAKETIME = Path("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1")
DAY = 24 * 3600

# The two builders: the second lives a day later, elsewhere and otherwise.
BUILDERS = {
    "first": dict(umask="022", env={
        "LC_ALL": "C.UTF-8", "TZ": "UTC", "USER": "firstbuilder", "LOGNAME": "firstbuilder"}),
    "second": dict(umask="077", env={
        "LC_ALL": "zh_CN.UTF-8", "TZ": "Asia/Shanghai", "USER": "secondbuilder", "LOGNAME": "secondbuilder",
        "LD_PRELOAD": str(FAKETIME), "FAKETIME": "+1d", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}),
}
FOLDERS = {"first": "first-place/horix", "second": "second-place/deeper/horix-rebuilt"}


def git(*args, cwd=ROOT):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True,
                          text=True).stdout.strip()


def environment(builder, home):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LC_", "FAKETIME")) and k not in ("LANG", "LANGUAGE", "LD_PRELOAD")}
    env.update(BUILDERS[builder]["env"], HOME=str(home))
    return env


def clock_of(env):
    return int(subprocess.run(["date", "+%s"], env=env, check=True, capture_output=True,
                              text=True).stdout)


@pytest.fixture(scope="module")
def builds(tmp_path_factory):
    """{builder: (clone folder, zip path, its SHA256SUMS path)} of two
    release builds of HEAD."""
    assert FAKETIME.exists(), f"{FAKETIME} is missing (Debian package libfaketime)"
    head = git("rev-parse", "HEAD")
    base = tmp_path_factory.mktemp("rebuild")
    done = {}
    for builder in ("first", "second"):
        folder = base / FOLDERS[builder]
        folder.parent.mkdir(parents=True)
        git("clone", "--quiet", "--no-hardlinks", "--no-checkout", str(ROOT), str(folder))
        git("checkout", "--quiet", "--detach", head, cwd=folder)
        home = base / f"home-{builder}"
        home.mkdir()
        env = environment(builder, home)
        if builder == "second":
            moved = clock_of(env) - int(time.time())
            assert abs(moved - DAY) < 3600, f"libfaketime moved the clock by {moved} s, not a day"
        started = time.monotonic()
        run = subprocess.run(
            ["bash", "-c", f"umask {BUILDERS[builder]['umask']} && exec bash scripts/release.sh"],
            cwd=folder, env=env, capture_output=True, text=True)
        assert run.returncode == 0, f"{builder} build failed:\n{run.stderr[-4000:]}"
        print(f"{builder} build in {folder}: {time.monotonic() - started:.0f} s")
        zip_path = Path(run.stdout.strip().splitlines()[-1])
        done[builder] = (folder, zip_path, zip_path.parent / "SHA256SUMS")
    return done


def differences(first: bytes, second: bytes) -> str:
    if len(first) != len(second):
        return f"{len(first)} bytes against {len(second)}"
    at = [i for i, (a, b) in enumerate(zip(first, second)) if a != b]
    told = f"{len(at)} bytes differ, at offsets {', '.join(hex(i) for i in at[:16])}"
    if first[:2] == b"MZ":
        pe = int.from_bytes(first[0x3C:0x40], "little")
        told += (f" (the PE header's link time stamp is at {pe + 8:#x},"
                 f" its checksum at {pe + 24 + pe_image.CHECKSUM_OFFSET:#x})")
    return told


def test_two_builds_a_day_apart_in_two_folders_give_the_same_release(builds):
    (_, first_zip, first_sums), (_, second_zip, second_sums) = builds["first"], builds["second"]
    version = (ROOT / "VERSION").read_text().strip()
    assert first_zip.name == second_zip.name == f"Horix-{version}.zip"
    if first_zip.read_bytes() != second_zip.read_bytes():
        with zipfile.ZipFile(first_zip) as a, zipfile.ZipFile(second_zip) as b:
            members = {n: differences(a.read(n), b.read(n)) for n in a.namelist()
                       if n in b.namelist() and a.read(n) != b.read(n)}
        pytest.fail(f"the zips differ ({differences(first_zip.read_bytes(), second_zip.read_bytes())});"
                    f" members that differ: {members or 'none, only the zip entries'}")
    assert first_sums.exists() and second_sums.exists(), "no SHA256SUMS beside the zip"
    assert first_sums.read_bytes() == second_sums.read_bytes()


def test_the_exe_names_neither_build_folder_nor_user(builds):
    for builder, (folder, zip_path, _) in builds.items():
        with zipfile.ZipFile(zip_path) as z:
            exe = z.read("Horix.exe")
        for trace in (str(folder), FOLDERS[builder].split("/")[0],
                      BUILDERS[builder]["env"]["USER"]):
            for encoded in (trace.encode("utf-8"), trace.encode("utf-16-le")):
                assert encoded not in exe, f"the {builder} build's exe holds {trace!r}"


# Ways a work tree can differ from its commit: (description, shell command
# run in the clone, what git status names).
DIRTY = [
    ("a source file changed", "echo '// changed' >> app/main.cpp", "app/main.cpp"),
    ("a change staged", "echo '// staged' >> win/module.cpp && git add win/module.cpp",
     "win/module.cpp"),
    ("a new file git does not know", "echo '#pragma once' > win/stray.h", "win/stray.h"),
    ("a committed file removed", "rm README.md", "README.md"),
]


@pytest.fixture(scope="module")
def clone(tmp_path_factory):
    """A clone of HEAD, not built."""
    folder = tmp_path_factory.mktemp("dirty") / "horix"
    git("clone", "--quiet", "--no-hardlinks", "--no-checkout", str(ROOT), str(folder))
    git("checkout", "--quiet", "--detach", git("rev-parse", "HEAD"), cwd=folder)
    return folder


@pytest.mark.parametrize("what,change,named", DIRTY, ids=[d[0] for d in DIRTY])
def test_a_work_tree_with_changes_not_committed_is_refused(clone, what, change, named):
    git("reset", "--quiet", "--hard", cwd=clone)
    git("clean", "--quiet", "-fdx", cwd=clone)
    subprocess.run(["bash", "-c", change], cwd=clone, check=True)
    run = subprocess.run(["bash", "scripts/release.sh"], cwd=clone, capture_output=True,
                         text=True)
    assert run.returncode != 0, f"released with {what}:\n{run.stdout}"
    assert "not committed" in run.stderr and named in run.stderr, run.stderr
    assert run.stdout == ""
    # Refused before anything was built.
    assert not (clone / "build").exists()
